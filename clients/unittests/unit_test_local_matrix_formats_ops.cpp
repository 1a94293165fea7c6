// The per-format suite of the front-end matrix: matrix products, sums,
// diagonal scalings and the symbolic power.
#include "unit_test_amg_reference.hpp"
#include "unit_test_local_matrix_formats.hpp"

#include "base/local_matrix.hpp"
#include "base/local_vector.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velquin_unit
{
namespace local_matrix_data
{
namespace
{
using velquin::LocalMatrix;

// The entry-wise alpha x + beta y over the whole matrix.
template <typename T> Csr<T> add(const Csr<T>& x, T alpha, const Csr<T>& y, T beta)
{
    // D starts as x and is overwritten with the sum. Dy is read with the indices of D, so x and y
    // must have the same dimensions.
    std::vector<T> D = dense(x);
    const std::vector<T> Dy = dense(y);
    for(size_t k = 0; k < D.size(); ++k)
    {
        D[k] = alpha * D[k] + beta * Dy[k];
    }
    return from_dense(x.n, x.m, D);
}

// The structure of A * A (a stored zero connects), each position holding its number of paths.
template <typename T> Csr<T> structural_square(const Csr<T>& A)
{
    // With ones as values the dense product counts paths: if 0 reaches 2 through 1 and through 3,
    // entry (0, 2) is 2. Counts cannot cancel, whereas products of the real values could sum to
    // zero and hide a position.
    const std::vector<T> d = dense(transformed(A, [](int, int, T) { return T(1); }));
    return from_dense(A.n, A.n, dense_product(d, d, A.n, A.n, A.n));
}

TEST_P(local_matrix_formats, matrix_mult_takes_the_format_of_the_factors)
{
    for_each_type<float_and_double>([&](auto tag) {
        using T = typename decltype(tag)::type;
        const double tol = scaled_tol<T>(1e-14);
        const Csr<T> a = banded<T>(12);
        const Csr<T> b = two_diagonals<T>(12);

        // The factors are destroyed before the result is checked, so C may not depend on their
        // storage.
        const auto multiply_into = [&](LocalMatrix<T>& C) {
            auto A = this->make(a);
            auto B = this->make(b);
            C.MatrixMult(*A, *B);
            A.reset();
            B.reset();
            this->expect_kept(C, product(a, b), tol);
        };

        auto C = this->template empty<T>();
        multiply_into(*C);
        // The second call writes into a C that already holds a product, which has to be replaced
        // and not added to.
        multiply_into(*C);
    });
}

TEST_P(local_matrix_formats, matrix_add_scales_and_adds)
{
    for_each_type<float_and_double>([&](auto tag) {
        using T = typename decltype(tag)::type;
        const double tol = scaled_tol<T>(1e-14);
        const Csr<T> a = banded<T>(12);
        // Same positions as a with other values. They run from -1.5 to 2.5 in steps of 1 and are
        // never zero: (1, 2) gives 5 % 5 - 1.5 = -1.5.
        const Csr<T> b = transformed(a, [](int i, int j, T) { return T((i + 2 * j) % 5) - T(1.5); });
        const Csr<T> c = two_diagonals<T>(12);
        const Csr<T> part = lower(a, true);
        // A block dimension that always differs from the tested one: 3 if that is 2, otherwise 2.
        // It is used just for BCSR.
        const Format other{velquin::BCSR, this->format().blockdim == 2 ? 3 : 2};

        const auto add_to = [&](const Csr<T>& x, T alpha, const Csr<T>& y, T beta, bool structure) {
            auto A = this->make(x);
            A->MatrixAdd(*this->make(y), alpha, beta, structure);
            this->expect_kept(*A, add(x, alpha, y, beta), tol);
        };

        add_to(a, T(2), b, T(-1), false);
        // The structure flag is false where y has the positions of x or a subset of them, and true
        // for c, which is built independently of a.
        add_to(a, T(0.5), c, T(3), true);

        if(this->is(velquin::BCSR))
        {
            // Both operands are BCSR but with different block dimensions; the result has to keep
            // that of the matrix added to.
            auto A = this->make(a);
            A->MatrixAdd(*make_local_matrix<T>(this->backend(), b, other), T(2), T(-1), false);
            this->expect_kept(*A, add(a, T(2), b, T(-1)), tol);
        }

        auto A = this->make(a);
        // The second operand covers just part of the positions. As part is the lower triangle of
        // a, the result is 3a on and below the diagonal and 2a above it.
        A->MatrixAdd(*this->make(part), T(2), T(1), false);
        this->expect_kept(*A, add(a, T(2), part, T(1)), tol);
    });
}

TEST_P(local_matrix_formats, triple_matrix_product_in_csr)
{
    for_each_type<float_and_double>([&](auto tag) {
        using T = typename decltype(tag)::type;
        const double tol = scaled_tol<T>(1e-13);
        const Csr<T> r = rectangular<T>(6, 12);
        const Csr<T> a = banded<T>(12);
        // The transpose of r, so the product is 6 by 6: (6 x 12)(12 x 12)(12 x 6).
        const Csr<T> p = transposed(rectangular<T>(6, 12));
        const Csr<T> expected = product(product(r, a), p);

        // R and P always come in a format other than that of A, COO for CSR and CSR for the rest,
        // so the product has to cope with mixed operands.
        const Format other = this->is(velquin::CSR) ? Format{velquin::COO, 1} : csr_format;
        auto R = make_local_matrix<T>(this->backend(), r, other);
        auto A = this->make(a);
        auto P = make_local_matrix<T>(this->backend(), p, other);
        auto C = this->template empty<T>();

        C->TripleMatrixProduct(*R, *A, *P);

        const std::string name = velquin::_matrix_format_names[C->GetFormat()];
        // DIA and ELL may end up as CSR, so the entries are compared through csr_of instead of
        // with expect_kept.
        if(this->is(velquin::DIA) || this->is(velquin::ELL))
        {
            EXPECT_TRUE((name == format_name(this->format())) || (name == "CSR")) << name;
        }
        else
        {
            EXPECT_EQ(name, format_name(this->format()));
        }
        EXPECT_EQ(backend_of(*C), backend_name(this->backend()));
        expect_entries(csr_of(*C), expected, tol);

        if(this->is(velquin::CSR))
        {
            // In CSR the product is repeated with all three operands in the same format, which the
            // mixed case above does not cover.
            auto D = this->template empty<T>();
            D->TripleMatrixProduct(*make_local_matrix<T>(this->backend(), r, csr_format), *A,
                                   *make_local_matrix<T>(this->backend(), p, csr_format));
            this->expect_kept(*D, expected, tol);
        }
    });
}

TEST_P(local_matrix_formats, diagonal_matrix_mult_scales_rows_and_columns)
{
    for_each_type<float_and_double>([&](auto tag) {
        using T = typename decltype(tag)::type;
        const Csr<T> ref = banded<T>(12);
        std::vector<T> d(ref.n);
        for(int i = 0; i < ref.n; ++i)
        {
            // Distinct factors tell rows from columns: entry (0, 1) is scaled by d[0] = 1 from the
            // left and by d[1] = 2 from the right. Each result is a single multiplication, so the
            // comparison can be exact.
            d[i] = T(i + 1);
        }
        const Csr<T> rows = transformed(ref, [&](int i, int, T v) { return v * d[i]; });
        const Csr<T> columns = transformed(ref, [&](int, int j, T v) { return v * d[j]; });

        auto A = this->make(ref);
        A->DiagonalMatrixMultL(*this->vector_of(d));
        this->expect_kept(*A, rows, 0);

        // The scaling is done in place, so each variant starts again from ref.
        A = this->make(ref);
        A->DiagonalMatrixMultR(*this->vector_of(d));
        this->expect_kept(*A, columns, 0);

        A = this->make(ref);
        // The form without a suffix has to scale the columns, just as DiagonalMatrixMultR does.
        A->DiagonalMatrixMult(*this->vector_of(d));
        this->expect_kept(*A, columns, 0);
    });
}

TEST_P(local_matrix_formats, symbolic_power_gives_the_pattern_with_zero_values)
{
    for_each_type<float_and_double>([&](auto tag) {
        using T = typename decltype(tag)::type;
        const Csr<T> ref = banded<T>(12);
        auto A = this->make(ref);

        const std::string log = logged([&] { A->SymbolicPower(2); });
        expect_fallback_warning(log, "SymbolicPower", this->native("SymbolicPower"));
        EXPECT_EQ(velquin::_matrix_format_names[A->GetFormat()], format_name(this->format()));
        EXPECT_EQ(backend_of(*A), backend_name(this->backend()));

        const Csr<T> result = csr_of(*A);
        // Just the structure is computed, so the positions that were in ref must lose their values
        // too.
        for(const T& v : result.val)
        {
            EXPECT_EQ(static_cast<double>(v), 0.0);
        }
        // The exact pattern is compared for CSR and COO alone; the other formats are held to the
        // format, the backend and the zero values.
        if(this->is(velquin::CSR) || this->is(velquin::COO))
        {
            EXPECT_EQ(pattern_of(result), pattern_of(structural_square(ref)));
        }
    });
}
} // namespace
} // namespace local_matrix_data
} // namespace velquin_unit
