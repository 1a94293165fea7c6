// The per-format suite of the front-end matrix: the approximate inverses.
#include "unit_test_amg_reference.hpp"
#include "unit_test_local_matrix_formats.hpp"

#include "base/local_matrix.hpp"
#include "base/local_vector.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace velquin_unit
{
namespace local_matrix_data
{
namespace
{
// Sets every stored value to 1, so that a stored zero counts as a position when the expected
// pattern is built or squared.
template <typename T> Csr<T> ones(const Csr<T>& A)
{
    return transformed(A, [](int, int, const T&) { return T(1); });
}

TEST_P(local_matrix_formats, fsai_gives_an_approximate_inverse_factor)
{
    for_each_type<float_and_double>([&](auto tag) {
        using T = typename decltype(tag)::type;
        const Csr<T> ref = spd<T>(12);
        const int n = ref.n;
        // Read back from a matrix in the tested format instead of taken from ref, so that extra
        // positions the format stores belong to the expected pattern too.
        const Csr<T> stored = ones(csr_of(*this->make(ref)));

        // Checks the conditions that define the factor: G A G^T has a unit diagonal, and G A
        // vanishes on the strictly lower part of the pattern. Neither the full inverse nor the
        // off-diagonal entries of G A G^T are compared, as the inverse is approximate.
        auto expect_factor = [&](const velquin::LocalMatrix<T>& G, const Csr<T>& expected) {
            EXPECT_EQ(velquin::_matrix_format_names[G.GetFormat()], format_name(this->format()));
            EXPECT_EQ(backend_of(G), backend_name(this->backend()));
            const Csr<T> g = csr_of(G);
            const std::vector<T> GA = dense_product(dense(g), dense(ref), n, n, n);
            const std::vector<T> GAG = dense_product(GA, dense(transposed(g)), n, n, n);
            EXPECT_EQ(pattern(nonzeros(g)), pattern(lower(expected, true)));
            // The diagonal is left out because G A is not zero there. With the other pattern
            // entries of row i zero, the unit diagonal of G A G^T leaves (GA)_ii * G_ii = 1, so
            // (GA)_ii is 1 / G_ii.
            const std::vector<bool> strict = pattern(lower(expected, false));
            for(int i = 0; i < n; ++i)
            {
                EXPECT_NEAR(static_cast<double>(std::real(GAG[i * n + i])), 1.0, tol<T>())
                    << "at row " << i;
                EXPECT_NEAR(static_cast<double>(std::imag(GAG[i * n + i])), 0.0, tol<T>());
                for(int j = 0; j < n; ++j)
                {
                    if(!strict[i * n + j])
                    {
                        continue;
                    }
                    EXPECT_NEAR(static_cast<double>(std::abs(GA[i * n + j])), 0.0, tol<T>())
                        << "at " << i << "," << j;
                }
            }
        };

        auto G = this->make(ref);
        G->FSAI(1, nullptr);
        expect_factor(*G, stored);

        // FSAI replaces the matrix by its factor, so each variant starts from ref again. Power 2
        // takes the pattern of the squared structure.
        G = this->make(ref);
        G->FSAI(2, nullptr);
        expect_factor(*G, squared_pattern(stored));

        G = this->make(ref);
        // The given pattern is CSR whatever the tested format is, so the factor is held to the
        // pattern of ref, without the extra positions that stored may have.
        auto given = make_local_matrix<T>(this->backend(), ref, csr_format);
        G->FSAI(1, given.get());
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

        // A second matrix supplies the starting pattern, because SPAI has overwritten M.
        const Csr<T> stored = csr_of(*this->make(ref));
        const Csr<T> m = csr_of(*M);
        const std::vector<T> AM = dense_product(dense(ref), dense(m), n, n, n);
        const std::vector<T> A = dense(ref);
        EXPECT_EQ(pattern(nonzeros(m)), pattern(stored));

        // Column i of the residual is orthogonal to the columns of A that
        // column i of the pattern takes.
        const std::vector<bool> in_pattern = pattern(stored);
        for(int i = 0; i < n; ++i)
        {
            for(int j = 0; j < n; ++j)
            {
                // Row j, column i: the free entries of column i of M are the rows j found here,
                // and each one gives a condition on column j of A.
                if(!in_pattern[j * n + i])
                {
                    continue;
                }
                T dot = T(0);
                for(int k = 0; k < n; ++k)
                {
                    // Entry k of column i of A M - I; the identity is subtracted on the fly where
                    // k equals i.
                    const T r = AM[k * n + i] - (k == i ? T(1) : T(0));
                    dot += r * A[k * n + j];
                }
                // The bound is absolute, not relative to the size of the columns.
                EXPECT_LE(static_cast<double>(std::abs(dot)), scaled_tol<T>(1e-12))
                    << "column " << i << ", pattern column " << j;
            }
        }
    });
}
} // namespace
} // namespace local_matrix_data
} // namespace velquin_unit
