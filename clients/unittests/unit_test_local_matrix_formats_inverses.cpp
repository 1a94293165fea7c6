// The per-format suite of the front-end matrix: the approximate inverses.
#include "unit_test_amg_reference.hpp"
#include "unit_test_local_matrix_formats.hpp"

#include "base/local_matrix.hpp"
#include "base/local_vector.hpp"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace velquin_unit
{
namespace local_matrix_data
{
namespace
{
// Row by row, the columns of A's entries.
template <typename T> std::vector<std::set<int>> columns_of(const Csr<T>& A)
{
    std::vector<std::set<int>> p(A.n);
    for(int i = 0; i < A.n; ++i)
    {
        p[i].insert(A.col.begin() + A.row_offset[i], A.col.begin() + A.row_offset[i + 1]);
    }
    return p;
}

template <typename T> Csr<T> ones(const Csr<T>& A)
{
    return transformed(A, [](int, int, const T&) { return T(1); });
}

// The structure of A * A.
template <typename T> Csr<T> square_structure(const Csr<T>& A)
{
    const int n = A.n;
    return from_dense(n, n, dense_product(dense(ones(A)), dense(ones(A)), n, n, n));
}

TEST_P(local_matrix_formats, fsai_gives_an_approximate_inverse_factor)
{
    for_each_type<float_and_double>([&](auto tag) {
        using T = typename decltype(tag)::type;
        const Csr<T> ref = spd<T>(12);
        const int n = ref.n;
        const Csr<T> stored = ones(csr_of(*this->make(ref)));

        auto expect_factor = [&](const velquin::LocalMatrix<T>& G, const Csr<T>& pattern) {
            EXPECT_EQ(velquin::_matrix_format_names[G.GetFormat()], format_name(this->format()));
            EXPECT_EQ(backend_of(G), backend_name(this->backend()));
            const Csr<T> g = csr_of(G);
            const std::vector<T> GA = dense_product(dense(g), dense(ref), n, n, n);
            const std::vector<T> GAG = dense_product(GA, dense(transposed(g)), n, n, n);
            EXPECT_EQ(columns_of(nonzeros(g)), columns_of(lower(pattern, true)));
            const std::vector<std::set<int>> strict = columns_of(lower(pattern, false));
            for(int i = 0; i < n; ++i)
            {
                EXPECT_NEAR(static_cast<double>(std::real(GAG[i * n + i])), 1.0, tol<T>())
                    << "at row " << i;
                EXPECT_NEAR(static_cast<double>(std::imag(GAG[i * n + i])), 0.0, tol<T>());
                for(int j : strict[i])
                {
                    EXPECT_NEAR(static_cast<double>(std::abs(GA[i * n + j])), 0.0, tol<T>())
                        << "at " << i << "," << j;
                }
            }
        };

        auto G = this->make(ref);
        G->FSAI(1, nullptr);
        expect_factor(*G, stored);

        G = this->make(ref);
        G->FSAI(2, nullptr);
        expect_factor(*G, square_structure(stored));

        G = this->make(ref);
        auto pattern = make_local_matrix<T>(this->backend(), ref, csr_format);
        G->FSAI(1, pattern.get());
        expect_factor(*G, ref);
    });
}

TEST_P(local_matrix_formats, spai_minimizes_the_residual_on_the_pattern)
{
    for_each_type<float_and_double>([&](auto tag) {
        using T = typename decltype(tag)::type;
        const Csr<T> ref = banded<T>(12);
        const int n = ref.n;
        auto M = this->make(ref);
        M->SPAI();
        EXPECT_EQ(velquin::_matrix_format_names[M->GetFormat()], format_name(this->format()));
        EXPECT_EQ(backend_of(*M), backend_name(this->backend()));

        const Csr<T> stored = csr_of(*this->make(ref));
        const Csr<T> m = csr_of(*M);
        const std::vector<T> AM = dense_product(dense(ref), dense(m), n, n, n);
        const std::vector<T> A = dense(ref);
        EXPECT_EQ(columns_of(nonzeros(m)), columns_of(stored));

        const std::vector<std::set<int>> columns = columns_of(transposed(stored));
        for(int i = 0; i < n; ++i)
        {
            for(int j : columns[i])
            {
                T dot = T(0);
                for(int k = 0; k < n; ++k)
                {
                    const T r = AM[k * n + i] - (k == i ? T(1) : T(0));
                    dot += r * A[k * n + j];
                }
                EXPECT_LE(static_cast<double>(std::abs(dot)), scaled_tol<T>(1e-12))
                    << "column " << i << ", pattern column " << j;
            }
        }
    });
}
} // namespace
} // namespace local_matrix_data
} // namespace velquin_unit
