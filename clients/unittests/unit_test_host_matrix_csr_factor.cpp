// The host CSR factorizations, solves and distributed-matrix helpers at the
// edges of their input: rows without a diagonal or without entries, levels
// beyond the level sentinel, solves without a fitting workspace, complex
// Hermitian factors, and the packing and merging of distributed parts.
#include "unit_test_reference.hpp"

#include "base/host/host_matrix_csr.hpp"
#include "base/host/host_sparse.hpp"
#include "base/host/host_vector.hpp"
#include "base/matrix_formats.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <csignal>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace velquin;
using namespace velquin_unit;

namespace
{
// re + i im for complex types, re for real ones.
template <typename T> struct entry_of
{
    static T make(double re, double) { return T(re); }
};

// This has to be a class template with a partial specialization, because a function template such
// as from_complex cannot be partially specialized for std::complex<R>.
template <typename R> struct entry_of<std::complex<R>>
{
    static std::complex<R> make(double re, double im) { return std::complex<R>(R(re), R(im)); }
};

template <typename T> T from_complex(double re, double im)
{
    return entry_of<T>::make(re, im);
}

// Diagonal 4 + i, off-diagonals -1 (Hermitian -1 -+ 0.5i for complex types).
template <typename T> Csr<T> hermitian_tridiagonal(int n)
{
    // The entry right of the diagonal in row i, (i, i + 1), is -1 + 0.5i and its mirror (i + 1, i)
    // is -1 - 0.5i, so the two are conjugates. Each diagonal entry exceeds the sum of the
    // magnitudes beside it (row 1: 5 against about 2.24), so the matrix is positive definite and
    // both LU without pivoting and Cholesky exist. Columns are added in ascending order within a
    // row.
    Csr<T> A(n);
    for(int i = 0; i < n; ++i)
    {
        if(i > 0)
        {
            A.add(i - 1, from_complex<T>(-1, -0.5));
        }
        A.add(i, T(4 + i));
        if(i + 1 < n)
        {
            A.add(i + 1, from_complex<T>(-1, 0.5));
        }
        A.end_row();
    }
    return A;
}

// Each call hands the caller a matrix of its own. The factorizations below overwrite the matrix
// they are called on, so the tests keep the Csr as the untouched reference and factor the copy.
template <typename T> std::unique_ptr<HostMatrixCSR<T>> host_of(const Csr<T>& A)
{
    return A.host_csr();
}
} // namespace

template <typename P> class host_matrix_csr_factor : public TypedBackendTest<P>
{
};

using host_matrix_csr_factor_cases = testing::Types<VQ_H(float), VQ_H(double)>;
// These cases are real only, so from_complex drops the imaginary parts here and the tridiagonal
// matrix is symmetric. The Hermitian values come into play in the std::complex<double> test
// further down.
TYPED_TEST_SUITE(host_matrix_csr_factor, host_matrix_csr_factor_cases, TypedName);

TYPED_TEST(host_matrix_csr_factor, ilup_with_a_level_beyond_the_sentinel_keeps_the_whole_pattern)
{
    using T = typename TypeParam::value_type;

    // A level this large must not drop any position of the pattern, so the result is expected to
    // have exactly the row offsets and columns that were passed in, including positions whose
    // value ends up as zero.
    const Csr<T> ref = hermitian_tridiagonal<T>(6);
    for(int p : {99999, 100000})
    {
        SCOPED_TRACE("level " + std::to_string(p));
        HostMatrixCSR<T> pattern(descriptor());
        pattern.CopyFrom(*ref.host_csr());
        ASSERT_TRUE(pattern.SymbolicPower(3));
        // The structure is recorded before the factorization, so the comparison does not depend on
        // what the call does with the pattern object.
        const Csr<T> P = csr_of(pattern);

        auto A = host_of(ref);
        ASSERT_TRUE(A->ILUpFactorizeNumeric(p, pattern));
        const Csr<T> F = csr_of(*A);
        EXPECT_EQ(F.row_offset, P.row_offset);
        EXPECT_EQ(F.col, P.col);

        // Complete LU factors of a tridiagonal matrix: no fill is needed.
        const std::vector<T> LU = dense(F);
        const int n = F.n;
        // Both factors share one matrix: U on and above the diagonal, L below it with its unit
        // diagonal implied. The sum stops at min(i, j) because L is zero right of its diagonal and
        // U is zero below its own. Where k == i the factor is 1, since the stored entry there
        // belongs to U. For (1, 1): (-0.25) * (-1) + 1 * 4.75 = 5.
        std::vector<T> product(n * n, T(0));
        for(int i = 0; i < n; ++i)
        {
            for(int j = 0; j < n; ++j)
            {
                for(int k = 0; k <= std::min(i, j); ++k)
                {
                    product[i * n + j] += (k == i ? T(1) : LU[i * n + k]) * LU[k * n + j];
                }
            }
        }
        expect_near(product, dense(ref), tol<T>());
    }
}

TYPED_TEST(host_matrix_csr_factor, ilup_skips_the_pivot_of_a_row_without_a_diagonal)
{
    using T = typename TypeParam::value_type;

    // Row 1 has no diagonal: row 2 keeps its entry in column 1 as it is.
    const Csr<T> ref =
        from_dense<T>(3, 3, {T(4), T(-1), T(0), T(-1), T(0), T(-1), T(0), T(-1), T(4)});
    auto A = host_of(ref);
    auto P = host_of(ref);
    ASSERT_TRUE(A->ILUpFactorizeNumeric(1, *P));

    Csr<T> expected = ref;
    // val[2] is entry (1, 0), which becomes -1 / 4 from the pivot of row 0. The update this causes
    // at (1, 1), 0 - (-0.25) * (-1), has no stored position and is dropped. The remaining values
    // stay as they were, entry (2, 1) among them, because row 1 offers no pivot to divide by.
    expected.val[2] = T(-0.25);
    expect_near(csr_of(*A), expected, tol<T>());
}

TYPED_TEST(host_matrix_csr_factor, fsai_keeps_an_empty_pattern_row_empty)
{
    using T = typename TypeParam::value_type;

    const Csr<T> ref = hermitian_tridiagonal<T>(5);
    // Row 2 is closed without an entry, which gives the row offsets 0, 1, 2, 2, 3, 4.
    Csr<T> diagonal_without_row_2(5);
    for(int i = 0; i < 5; ++i)
    {
        if(i != 2)
        {
            diagonal_without_row_2.add(i, T(1));
        }
        diagonal_without_row_2.end_row();
    }

    auto A = host_of(ref);
    auto P = host_of(diagonal_without_row_2);
    // With at most the diagonal in each pattern row, each local system is 1 x 1 and the factor's
    // entry is 1 / sqrt(a_ii). The empty row has no system to solve at all.
    ASSERT_TRUE(A->FSAI(1, P.get()));

    const Csr<T> G = csr_of(*A);
    EXPECT_EQ(G.row_offset, diagonal_without_row_2.row_offset);
    const std::vector<T> D = dense(ref);
    for(int k = 0; k < static_cast<int>(G.nnz()); ++k)
    {
        // In a diagonal pattern the column index is also the row index, while k is not: after the
        // empty row 2, k = 2 is the entry of row 3, with the value 1 / sqrt(7).
        const int i = G.col[k];
        expect_near(G.val[k], T(1) / std::sqrt(D[i * 5 + i]), tol<T>());
    }
}

TYPED_TEST(host_matrix_csr_factor, spai_skips_a_column_without_entries)
{
    using T = typename TypeParam::value_type;

    // Row and column 1 hold nothing.
    const Csr<T> ref = from_dense<T>(3, 3, {T(2), T(0), T(0), T(0), T(0), T(0), T(0), T(0), T(4)});
    auto A = host_of(ref);
    ASSERT_TRUE(A->SPAI());
    // Columns 0 and 2 reduce to 2 * m = 1 and 4 * m = 1. Column 1 has neither unknowns nor rows to
    // fit, so the expected result stores nothing there.
    expect_near(csr_of(*A),
                from_dense<T>(3, 3, {T(0.5), T(0), T(0), T(0), T(0), T(0), T(0), T(0), T(0.25)}),
                tol<T>());
}

// Column i of M is the least-squares solution of the dense problem of A on the
// rows I and columns J of that column, solved with the dense matrix's QR.
TYPED_TEST(host_matrix_csr_factor, spai_solves_each_column_with_the_dense_qr)
{
    using T = typename TypeParam::value_type;

    const int n = 7;
    Csr<T> ref(n);
    // The extra entries (6, 2) and (0, 5) break the band and the symmetry of the pattern, so the
    // local problems differ in size and a mix-up of rows and columns shows. They are added first
    // in row 6 and last in row 0 to keep the columns ascending.
    for(int i = 0; i < n; ++i)
    {
        if(i == 6)
        {
            ref.add(2, T(0.75));
        }
        if(i > 0)
        {
            ref.add(i - 1, T(-1.25));
        }
        ref.add(i, T(4 + i) / T(3));
        if(i + 1 < n)
        {
            ref.add(i + 1, T(-2) - T(i % 3) / T(7));
        }
        if(i == 0)
        {
            ref.add(5, T(1.5));
        }
        ref.end_row();
    }
    const std::vector<T> D = dense(ref);
    // Asks for the structure, not the value, since the local problems are defined by the stored
    // positions.
    auto stored = [&](int r, int c)
    {
        for(int k = ref.row_offset[r]; k < ref.row_offset[r + 1]; ++k)
        {
            if(ref.col[k] == c)
            {
                return true;
            }
        }
        return false;
    };

    auto A = host_of(ref);
    ASSERT_TRUE(A->SPAI());
    const std::vector<T> M = dense(csr_of(*A));

    for(int i = 0; i < n; ++i)
    {
        SCOPED_TRACE("column " + std::to_string(i));
        // J holds the rows in which column i of A has an entry, which are the positions that
        // column i of M may fill. For column 0 this is {0, 1}.
        std::vector<int> J;
        for(int r = 0; r < n; ++r)
        {
            if(stored(r, i))
            {
                J.push_back(r);
            }
        }
        std::vector<int> I;
        for(int j : J)
        {
            for(int r = 0; r < n; ++r)
            {
                if(stored(r, j) && std::find(I.begin(), I.end(), r) == I.end())
                {
                    I.push_back(r);
                }
            }
        }
        const int ni = static_cast<int>(I.size());
        const int nj = static_cast<int>(J.size());
        // Row-major, ni rows by nj columns. The right-hand side is the unit vector e_i restricted
        // to I; its single 1 is present because i is in J and therefore in I.
        std::vector<T> sub(ni * nj);
        std::vector<T> e(ni, T(0));
        for(int k = 0; k < ni; ++k)
        {
            for(int j = 0; j < nj; ++j)
            {
                sub[k * nj + j] = D[I[k] * n + J[j]];
            }
            e[k] = I[k] == i ? T(1) : T(0);
        }
        std::unique_ptr<BaseMatrix<T>> S =
            make_matrix<T>(Backend::Host, Format{DENSE, 1}, *from_dense<T>(ni, nj, sub).host_csr());
        std::unique_ptr<BaseVector<T>> in = make_vector(Backend::Host, e);
        std::unique_ptr<BaseVector<T>> out = make_vector(Backend::Host, std::vector<T>(nj));
        // The solve works on the factors, so the decomposition has to come first.
        ASSERT_TRUE(S->QRDecompose());
        ASSERT_TRUE(S->QRSolve(*in, out.get()));
        const std::vector<T> x = values_of(*out);
        for(int j = 0; j < nj; ++j)
        {
            // Exact equality, without a tolerance: both ways have to carry out the same arithmetic
            // in the same order.
            EXPECT_EQ(M[J[j] * n + i], x[j]) << "row " << J[j];
        }

        // Independent of the dense QR: the column lives on J and its residual
        // A m - e_i, over every row of A, is orthogonal to the columns J of A
        // (the normal equations of the least-squares fit).
        for(int r = 0; r < n; ++r)
        {
            if(std::find(J.begin(), J.end(), r) == J.end())
            {
                EXPECT_EQ(M[r * n + i], T(0)) << "row " << r << " is outside the pattern";
            }
        }
        std::vector<T> residual(n);
        for(int r = 0; r < n; ++r)
        {
            residual[r] = r == i ? T(-1) : T(0);
            for(int j : J)
            {
                residual[r] += D[r * n + j] * M[j * n + i];
            }
        }
        for(int j : J)
        {
            T normal = T(0);
            for(int r = 0; r < n; ++r)
            {
                normal += conj_of(D[r * n + j]) * residual[r];
            }
            EXPECT_TRUE(is_near(normal, T(0), tol<T>())) << "normal equation of row " << j;
        }
    }
}

TYPED_TEST(host_matrix_csr_factor, ilut_of_a_row_without_entries_gets_a_zero_diagonal)
{
    using T = typename TypeParam::value_type;

    // Row 1 holds nothing: its mean magnitude is that of a row of zeros.
    Csr<T> ref(3);
    ref.add(0, T(2));
    ref.end_row();
    // A second end_row without an add in between closes row 1 as an empty row.
    ref.end_row();
    ref.add(2, T(5));
    ref.end_row();

    auto A = host_of(ref);
    ASSERT_TRUE(A->ILUTFactorize(0.1, 3));

    // The result stores one entry more than the input, an explicit 0 at (1, 1). With no
    // off-diagonal entries there is nothing to eliminate, so 2 and 5 must come back unchanged,
    // which the tolerance of 0 checks.
    Csr<T> expected(3);
    expected.add(0, T(2));
    expected.end_row();
    expected.add(1, T(0));
    expected.end_row();
    expected.add(2, T(5));
    expected.end_row();
    expect_near(csr_of(*A), expected, 0);
}

TYPED_TEST(host_matrix_csr_factor, kernel_refuses_the_symmetric_and_hermitian_types)
{
    using T = typename TypeParam::value_type;

    const Csr<T> A = hermitian_tridiagonal<T>(4);
    const std::vector<T> x = rhs<T>(4);
    const T alpha = T(1);
    for(host_sparse_matrix_type type :
        {host_sparse_matrix_type_symmetric, host_sparse_matrix_type_hermitian})
    {
        SCOPED_TRACE(type == host_sparse_matrix_type_symmetric ? "symmetric" : "hermitian");
        size_t size = 0;
        // The size query accepts both types; the refusal is expected from the solve alone.
        ASSERT_TRUE(host_csritsv_buffer_size(host_sparse_operation_none, A.n,
                                             static_cast<int>(A.nnz()), host_sparse_fill_mode_lower,
                                             host_sparse_diag_type_non_unit, type, A.val.data(),
                                             A.row_offset.data(), A.col.data(), &size));
        // One byte extra keeps the buffer non-empty, so data() is a usable pointer even for a
        // reported size of 0.
        std::vector<char> buffer(size + 1);
        // The -7 entries and the iteration count of 10 are markers: a refused call must leave the
        // output vector and the counter as they were.
        std::vector<T> y(4, T(-7));
        int iterations = 10;
        int zero_pivot = -2;
        EXPECT_FALSE(host_csritsv_solve(
            &iterations, static_cast<const T*>(nullptr), static_cast<T*>(nullptr),
            host_sparse_operation_none, A.n, static_cast<int>(A.nnz()), &alpha,
            host_sparse_fill_mode_lower, host_sparse_diag_type_non_unit, type, A.val.data(),
            A.row_offset.data(), A.col.data(), x.data(), y.data(), buffer.data(), &zero_pivot));
        EXPECT_EQ(y, std::vector<T>(4, T(-7)));
        EXPECT_EQ(iterations, 10);
    }
}

// ---------------------------------------------------------------------------
// Complex incomplete Cholesky: A = L L^H

TEST(host_matrix_csr_hermitian, ic0_and_the_ll_solves_use_the_conjugate_transpose)
{
    using T = std::complex<double>;
    const int n = 6;

    const Csr<T> ref = hermitian_tridiagonal<T>(n);
    auto A = host_of(ref);
    auto inv_diag = host_vector(std::vector<T>(n));
    // Factors A in place and also fills inv_diag, which the second LLSolve overload below needs.
    ASSERT_TRUE(A->ICFactorize(inv_diag.get()));

    // IC(0) of a tridiagonal matrix is its complete Cholesky factor.
    const Csr<T> L = filtered(csr_of(*A), [](int i, int j, T) { return j <= i; });
    const std::vector<T> DL = dense(L);
    // The conjugate on the second factor is what this test is about. Here L(0, 0) = 2 and L(1, 0)
    // = -0.5 - 0.25i, so L(1, 1)^2 = 5 - 0.3125 = 4.6875. With a plain transpose, entry (1, 1) of
    // the product would be 4.875 + 0.25i instead of 5.
    std::vector<T> product(n * n, T(0));
    for(int i = 0; i < n; ++i)
    {
        for(int j = 0; j < n; ++j)
        {
            for(int k = 0; k < n; ++k)
            {
                product[i * n + j] += DL[i * n + k] * std::conj(DL[j * n + k]);
            }
        }
    }
    expect_all_near(product, dense(ref), 1e-12);

    const std::vector<T> b = rhs<T>(n);
    auto in = host_vector(b);
    auto out = host_vector(std::vector<T>(n));
    ASSERT_TRUE(A->LLSolve(*in, out.get()));
    // The solution is checked by multiplying it with the original matrix and comparing with b, so
    // no reference solution is needed.
    expect_all_near(ref.apply(values_of(*out)), b, 1e-12);

    auto out_inv = host_vector(std::vector<T>(n));
    ASSERT_TRUE(A->LLSolve(*in, *inv_diag, out_inv.get()));
    expect_all_near(ref.apply(values_of(*out_inv)), b, 1e-12);

    // The iterative solve needs its analysis first, and the clear may follow only after the solve.
    A->ItLLAnalyse();
    auto out_it = host_vector(std::vector<T>(n));
    // Allows 4 * 6 = 24 iterations. Jacobi sweeps on a triangular system of n rows reach its
    // solution after n sweeps, apart from rounding.
    ASSERT_TRUE(A->ItLLSolve(4 * n, 0.0, false, *in, out_it.get()));
    A->ItLLAnalyseClear();
    expect_all_near(ref.apply(values_of(*out_it)), b, 1e-12);
}

// ---------------------------------------------------------------------------
// Packing and merging the parts of a distributed matrix

TEST(host_matrix_csr_distributed, global_column_indices_and_external_row_counts)
{
    // Local columns 0, 2, 3, 4 with three own columns from global 100 and ghosts 7, 42.
    Csr<double> ref(2, 5);
    ref.add(0, 1.0);
    ref.add(2, 2.0);
    ref.end_row();
    ref.add(3, 3.0);
    ref.add(4, 4.0);
    ref.end_row();
    auto A = ref.host_csr();

    auto l2g = host_vector(std::vector<int64_t>{7, 42});
    auto global = host_vector(std::vector<int64_t>(4, -1));
    ASSERT_TRUE(A->ExtractGlobalColumnIndices(3, 100, *l2g, global.get()));
    // Local columns below 3 become 100 + c, so 0 and 2 give 100 and 102. The others look up l2g[c
    // - 3], so 3 and 4 give 7 and 42.
    EXPECT_EQ(values_of(*global), (std::vector<int64_t>{100, 102, 7, 42}));

    HostMatrixCSR<double> empty(descriptor());
    // Without entries there is nothing to write, so a null output is accepted.
    EXPECT_TRUE(empty.ExtractGlobalColumnIndices(3, 100, *l2g, nullptr));

    auto row_nnz = host_vector(std::vector<int>{-1, -1});
    // Counting starts at row 1, and its count goes to the front of the output. Only one row
    // remains, so the second slot keeps its -1.
    ASSERT_TRUE(A->ExtractExtRowNnz(1, row_nnz.get()));
    EXPECT_EQ(values_of(*row_nnz), (std::vector<int>{2, -1}));
    // An offset equal to the number of rows leaves no row to count: the call succeeds and the 2
    // from the call before stays.
    ASSERT_TRUE(A->ExtractExtRowNnz(2, row_nnz.get()));
    EXPECT_EQ(values_of(*row_nnz), (std::vector<int>{2, -1}));
}

TEST(host_matrix_csr_distributed, boundary_rows_pack_interior_entries_before_ghost_entries)
{
    Csr<double> interior(3);
    interior.add(0, 1.0);
    interior.end_row();
    interior.add(1, 2.0);
    interior.add(2, 3.0);
    interior.end_row();
    interior.end_row();
    Csr<double> ghost(3, 2);
    ghost.add(1, 10.0);
    ghost.end_row();
    ghost.end_row();
    ghost.add(0, 20.0);
    ghost.add(1, 30.0);
    ghost.end_row();
    auto A = interior.host_csr();
    auto G = ghost.host_csr();

    auto boundary = host_vector(std::vector<int>{2, 0, 1});
    auto row_nnz = host_vector(std::vector<int>(3, -1));
    ASSERT_TRUE(A->ExtractBoundaryRowNnz(row_nnz.get(), *boundary, *G));
    // Each count adds the interior and the ghost part of the row, in the order of the boundary
    // list: row 2 has 0 + 2, row 0 has 1 + 1, row 1 has 2 + 0.
    EXPECT_EQ(values_of(*row_nnz), (std::vector<int>{2, 2, 2}));

    // The running sum of the counts above; it tells where each packed row starts.
    auto row_ptr = host_vector(std::vector<int>{0, 2, 4, 6});
    auto cols = host_vector(std::vector<int64_t>(6, -1));
    auto vals = host_vector(std::vector<double>(6, -1.0));
    auto ghost_mapping = host_vector(std::vector<int64_t>{5, 1});
    ASSERT_TRUE(A->ExtractBoundaryRows(*row_ptr, cols.get(), vals.get(), 50, *boundary,
                                       *ghost_mapping, *G));
    // Interior columns are shifted by 50 and ghost columns go through ghost_mapping {5, 1}. Row 2
    // gives 5, 1; row 0 gives 50 and then 1; row 1 gives 51, 52. The packed columns are not sorted
    // by global index.
    EXPECT_EQ(values_of(*cols), (std::vector<int64_t>{5, 1, 50, 1, 51, 52}));
    EXPECT_EQ(values_of(*vals), (std::vector<double>{20, 30, 1, 10, 2, 3}));
}

TEST(host_matrix_csr_distributed, merge_appends_ghost_columns_and_external_rows)
{
    Csr<double> interior(2);
    interior.add(0, 1.0);
    interior.end_row();
    interior.add(1, 2.0);
    interior.end_row();
    Csr<double> ghost(2, 2);
    ghost.add(1, 3.0);
    ghost.end_row();
    ghost.add(0, 4.0);
    ghost.end_row();
    Csr<double> external(1, 4);
    external.add(3, 5.0);
    external.end_row();
    auto I = interior.host_csr();
    auto G = ghost.host_csr();
    auto E = external.host_csr();

    // Ghost columns follow the two interior ones, so ghost column c becomes 2 + c: 1 turns into 3
    // and 0 into 2. The external row is appended below with its columns taken as they are.
    Csr<double> expected(3, 4);
    expected.add(0, 1.0);
    expected.add(3, 3.0);
    expected.end_row();
    expected.add(1, 2.0);
    expected.add(2, 4.0);
    expected.end_row();
    expected.add(3, 5.0);
    expected.end_row();

    HostMatrixCSR<double> merged(descriptor());
    // The target must be allocated before the merge: 2 + 2 + 1 entries, 2 + 1 rows and 2 + 2
    // columns.
    merged.AllocateCSR(5, 3, 4);
    ASSERT_TRUE(merged.MergeToLocal(*I, *G, *E, *host_vector(std::vector<int>{})));
    expect_near(csr_of(merged), expected, 0);

    // Renumbered ghost columns, one per ghost entry.
    HostMatrixCSR<double> renumbered(descriptor());
    renumbered.AllocateCSR(5, 3, 4);
    // The numbers are looked up by the position of the ghost entry, not by its column: the first
    // entry gets 2 + 0 and the second 2 + 1, the reverse of the result above. Looked up by column,
    // {0, 1} would change nothing.
    ASSERT_TRUE(renumbered.MergeToLocal(*I, *G, *E, *host_vector(std::vector<int>{0, 1})));
    Csr<double> swapped = expected;
    swapped.col[1] = 2;
    swapped.col[3] = 3;
    expect_near(csr_of(renumbered), swapped, 0);
}

// ---------------------------------------------------------------------------
// What the host refuses instead of reading or writing out of bounds

TEST(host_matrix_csr_factor_DeathTest, refusals)
{
    struct Case
    {
        std::string name;
        std::function<void()> statement;
        // A regular expression searched for in what the child process writes to stderr; here it is
        // text of the failed check.
        std::string message;
    };

    // Row 1 of the upper triangle has no diagonal entry.
    const Csr<double> upper = from_dense<double>(3, 3, {4, -1, 0, 0, 0, -1, 0, 0, 4});
    const Csr<double> ref = hermitian_tridiagonal<double>(4);

    const std::vector<Case> cases = {
        {"LUSolve of a row without a diagonal",
         [&]
         {
             auto A = upper.host_csr();
             // The temporaries live until the end of the full expression, so the pointer from
             // get() stays valid throughout the call.
             A->LUSolve(*host_vector(std::vector<double>(3, 1.0)),
                        host_vector(std::vector<double>(3)).get());
         },
         "aj >= 0"},
        {"USolve of a row without a diagonal",
         [&]
         {
             auto A = upper.host_csr();
             A->UAnalyse(false);
             A->USolve(*host_vector(std::vector<double>(3, 1.0)),
                       host_vector(std::vector<double>(3)).get());
         },
         "aj >= 0"},
        {"ItLSolve after its clear",
         [&]
         {
             auto A = ref.host_csr();
             A->ItLAnalyse(false);
             // The clear drops what the analysis prepared, so the solve has to stop at its buffer
             // check rather than run on.
             A->ItLAnalyseClear();
             A->ItLSolve(10, 0.0, false, *host_vector(std::vector<double>(4, 1.0)),
                         host_vector(std::vector<double>(4)).get());
         },
         "mat_buffer_size_"},
        {"ItLSolve after LAnalyse changed its diagonal",
         [&]
         {
             auto A = ref.host_csr();
             A->ItLAnalyse(true);
             // The second analysis uses the other diagonal setting, so the buffer prepared by
             // ItLAnalyse(true) no longer fits the solve.
             A->LAnalyse(false);
             A->ItLSolve(10, 0.0, false, *host_vector(std::vector<double>(4, 1.0)),
                         host_vector(std::vector<double>(4)).get());
         },
         "mat_buffer_size_"},
        {"FSAI with a pattern of another size",
         [&]
         {
             auto A = ref.host_csr();
             // The pattern has 3 rows and the matrix 4; the sizes must agree before any row is
             // visited.
             A->FSAI(1, upper.host_csr().get());
         },
         "cast_pattern->nrow_ == this->nrow_"},
    };

    for(const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The statement runs in a child process, so its end does not take the test program along.
        // The SIGABRT handler must be installed before the statement: a plain abort ends the child
        // by a signal, which ExitedWithCode(1) does not accept.
        EXPECT_EXIT(
            {
                death_test_watchdog();
                std::signal(SIGABRT, exit_on_abort);
                c.statement();
            },
            testing::ExitedWithCode(1), c.message);
    }
}
