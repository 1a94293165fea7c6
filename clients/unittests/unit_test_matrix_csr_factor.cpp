// The backend CSR matrix: triangular solves, factorizations and the
// iterative ILU(0); the host's ends for a row without a diagonal.
#include "unit_test_matrix_csr.hpp"

#include "base/host/host_csr_solve_kernels.hpp"

#include <cstring>

using namespace velquin;
using namespace velquin_unit;

// Direct triangular solves: the matrix holds the factor data itself.

TYPED_TEST(matrix_csr, lu_solve)
{
    using T = typename TypeParam::value_type;
    const Backend backend = TypeParam::backend;

    // The diagonal is (value + 20) * 4, so row 0 holds 84 on the diagonal against 2 and 4 beside
    // it. The divisions stay well away from zero and rounding errors stay small enough for the
    // tight tolerance.
    const Csr<T> ref = dominant<T>(8);
    const int n = ref.n;
    const std::vector<T> b = rhs<T>(n);
    const std::vector<T> D = dense(ref);

    auto A = this->make(ref);
    ASSERT_NE(A, nullptr);
    auto in = make_vector(backend, b);
    auto out = make_vector(backend, std::vector<T>(n, T(0)));

    // The analysis comes before the solve, and its data is released only once the solve is done.
    A->LUAnalyse();
    ASSERT_TRUE(A->LUSolve(*in, out.get()));
    A->LUAnalyseClear();

    // No factorization runs first: the strictly lower entries of ref act as L with an implied unit
    // diagonal, and the rest, diagonal included, as U. The forward solve therefore passes unit =
    // true and the backward solve false.
    expect_near(values_of(*out), upper_solve(D, n, lower_solve(D, n, b, true), false),
                factor_tol<T>());
}

// Solves L L^T x = b twice after one analysis, without and with a vector of reciprocal diagonal
// entries; both overloads must give the same solution.
TYPED_TEST(matrix_csr, ll_solve)
{
    using T = typename TypeParam::value_type;
    const Backend backend = TypeParam::backend;

    // The lower triangle of the matrix serves as L directly; it is not the Cholesky factor of
    // spd(8), and the test does not need it to be.
    const Csr<T> L = filtered(spd<T>(8), [](int i, int j, T) { return j <= i; });
    const int n = L.n;
    const std::vector<T> b = rhs<T>(n);
    const std::vector<T> D = dense(L);
    // The backward half works on L^T, so the dense L is transposed before upper_solve reads its
    // upper triangle.
    const std::vector<T> expected
        = upper_solve(transpose_dense(D, n), n, lower_solve(D, n, b, false), false);

    auto A = this->make(L);
    ASSERT_NE(A, nullptr);
    auto in = make_vector(backend, b);
    // Reciprocals of the diagonal of L, as the second LLSolve overload takes them.
    auto inv = make_vector(backend, inverse_of_diagonal(D, n));

    A->LLAnalyse();

    auto out = make_vector(backend, std::vector<T>(n, T(0)));
    ASSERT_TRUE(A->LLSolve(*in, out.get()));
    expect_near(values_of(*out), expected, factor_tol<T>());

    auto out_inv = make_vector(backend, std::vector<T>(n, T(0)));
    ASSERT_TRUE(A->LLSolve(*in, *inv, out_inv.get()));
    expect_near(values_of(*out_inv), expected, factor_tol<T>());

    // Cleared only here because the second solve still relies on the analysis made before the
    // first.
    A->LLAnalyseClear();
}

TYPED_TEST(matrix_csr, triangular_solves)
{
    using T = typename TypeParam::value_type;
    const Backend backend = TypeParam::backend;

    const Csr<T> ref = dominant<T>(8);
    const int n = ref.n;
    const std::vector<T> b = rhs<T>(n);
    const std::vector<T> D = dense(ref);

    auto A = this->make(ref);
    ASSERT_NE(A, nullptr);
    auto in = make_vector(backend, b);

    // The unit flag is an argument of the analysis and not of the solve, so each pass analyses
    // anew and clears before the other flag is used. The matrix holds both triangles throughout,
    // so each solve has to leave the opposite one out.
    for(bool unit : {false, true})
    {
        SCOPED_TRACE(unit ? "unit diagonal" : "diagonal of the matrix");
        auto out = make_vector(backend, std::vector<T>(n, T(0)));

        A->LAnalyse(unit);
        EXPECT_OR_NEXT(A->LSolve(*in, out.get()));
        A->LAnalyseClear();
        expect_near(values_of(*out), lower_solve(D, n, b, unit), factor_tol<T>());

        // Into the vector that holds the lower solve's result.
        A->UAnalyse(unit);
        EXPECT_OR_NEXT(A->USolve(*in, out.get()));
        A->UAnalyseClear();
        expect_near(values_of(*out), upper_solve(D, n, b, unit), factor_tol<T>());
    }
}

// The exact sweeps against a reference written entry by entry in stored
// order, compared bit for bit. The rows of the fixtures come in every order
// the sweeps meet: ascending, shuffled, out of order only after the diagonal,
// empty, without a diagonal, with the diagonal or a neighbour twice.

namespace
{
// Builds an entry from a real and an imaginary part. The real types drop the second, so one set of
// formulas fills the fixtures for all four value types.
template <typename T> struct sweep_entry
{
    static T make(double re, double) { return T(re); }
};

template <typename R> struct sweep_entry<std::complex<R>>
{
    static std::complex<R> make(double re, double im) { return std::complex<R>(R(re), R(im)); }
};

// One sparsity pattern for the sweeps. Only columns are listed; sweep_matrix derives the values
// from the row, the column and the position in the row.
struct SweepFixture
{
    // Shown in the failure trace.
    const char* name;
    // The columns of each row, in stored order.
    std::vector<std::vector<int>> rows;
    // Every row holds its diagonal: the non-unit solves are defined.
    bool diagonal;
};

// Entries that round: the diagonal near 4, the others near -1/k.
template <typename T> Csr<T> sweep_matrix(const SweepFixture& f)
{
    const int n = static_cast<int>(f.rows.size());
    Csr<T> A(n);
    for(int i = 0; i < n; ++i)
    {
        // Counts the entries of the row from 1 and enters the value, so a repeated column gets two
        // different numbers. In row 0 of {0, 1, 1} the two entries of column 1 are -1/3.4 and
        // -1/4.4, and a sweep that took one of them twice would be noticed.
        int k = 0;
        for(int j : f.rows[i])
        {
            ++k;
            A.add(j, j == i ? sweep_entry<T>::make(4.0 + 0.37 * i + 0.11 * k, 0.3 * k)
                            : sweep_entry<T>::make(-1.0 / (1.3 + k + 0.1 * j), 0.07 * (j - i)));
        }
        // Reached for an empty row too, which still needs its end recorded in the row offsets.
        A.end_row();
    }
    return A;
}

// Fractions that binary floating point has to round, 1/1.7 in row 0 for instance, so that
// subtracting in another order can show in the last bits.
template <typename T> std::vector<T> sweep_rhs(int n)
{
    std::vector<T> b(n);
    for(int i = 0; i < n; ++i)
    {
        b[i] = sweep_entry<T>::make(1.0 / (i + 1.7), 0.5 - 1.0 / (i + 2.9));
    }
    return b;
}

// Columns i-3, i-1, i, i+1 and i+3 where they fit, as a stencil's rows have
// them; row 4 lacks i-1 and i+1, the neighbours the sweeps keep in a register.
std::vector<std::vector<int>> banded_rows(int n)
{
    std::vector<std::vector<int>> rows(n);
    for(int i = 0; i < n; ++i)
    {
        for(int j : {i - 3, i - 1, i, i + 1, i + 3})
        {
            // For n = 9 this gives row 0 the columns 0, 1, 3, row 4 the columns 1, 4, 7 and row 8
            // the columns 5, 7, 8.
            if(j >= 0 && j < n && !(i == 4 && (j == 3 || j == 5)))
            {
                rows[i].push_back(j);
            }
        }
    }
    return rows;
}

// Built on the first call and shared by the kernel test and the backend test, which loop over it
// by reference. The diagonal flag is set by hand and must agree with the rows: the kernel test
// compares it with the missing-diagonal reports, and the backend test uses it to choose which
// solves to run.
const std::vector<SweepFixture>& sweep_fixtures()
{
    static const std::vector<SweepFixture> fixtures = {
        {"ascending rows", banded_rows(9), true},
        // Entries below in any order before the diagonal, more after it.
        {"shuffled rows",
         {{0, 3, 1}, {0, 1, 4, 2}, {1, 0, 2, 5, 3}, {2, 0, 3, 5, 1}, {3, 1, 4, 5, 2}, {4, 2, 5, 0}},
         true},
        {"out of order after the diagonal",
         {{0, 2, 1}, {0, 1, 2, 0, 3}, {1, 2, 4, 0, 3}, {3, 5, 1}, {2, 3, 4, 5, 0}, {5, 1}},
         true},
        {"diagonal or neighbour twice",
         {{0, 1, 1}, {0, 1, 1, 2}, {1, 2, 3, 3}, {2, 2, 3, 4}, {3, 3, 4}},
         true},
        {"empty rows", {{}, {0, 1, 2}, {}, {1, 3}, {}, {4, 5}}, false},
        {"rows without a diagonal",
         {{0, 1}, {0, 2}, {1, 3}, {1, 2, 3}, {3}, {0, 4, 6}, {6}},
         false},
    };
    return fixtures;
}

// The missing-diagonal reports of a sweep: the row and the position offered.
struct missing_log
{
    // Not owned. The log is passed by value, and its copies append to the same vector, which must
    // outlive them.
    std::vector<std::pair<int, int>>* seen;

    void operator()(int row, int pos) const { this->seen->push_back({row, pos}); }
};

// Forward sweep that defines the expected bits. A row is read only up to its first entry with
// column >= i, so lower entries stored after that point do not count: for row 2 stored as {1, 2,
// 4, 0, 3}, column 1 is subtracted and column 0 is not. The subtractions follow stored order
// because another order may round differently.
template <typename T>
std::vector<T> reference_lower(const Csr<T>& F, std::vector<T> x, const std::vector<T>& b,
                               bool unit, missing_log missing)
{
    for(int i = 0; i < F.n; ++i)
    {
        // Up to the first entry on or right of the diagonal.
        T s = b[i];
        int k = F.row_offset[i];
        while(k < F.row_offset[i + 1] && F.col[k] < i)
        {
            s = s - F.val[k] * x[F.col[k]];
            ++k;
        }
        // Stored before the diagonal is looked at, so a row without one keeps the undivided sum,
        // and later rows go on with it.
        x[i] = s;
        if(!unit)
        {
            // The end-of-row test has to come first, as k may already point into the next row or
            // past the arrays. In the fixture without diagonals, row 1 {0, 2} stops at column 2
            // and reports position 3, while row 4 {3} runs to its end and reports -1.
            if(k == F.row_offset[i + 1] || F.col[k] != i)
            {
                missing(i, k == F.row_offset[i + 1] ? -1 : k);
                continue;
            }
            x[i] = s / F.val[k];
        }
    }
    return x;
}

// Backward sweep, from the last row up, so that x already holds the solution for every column
// right of the diagonal. Unlike the forward sweep it scans the whole row, since entries right of
// the diagonal may be stored anywhere in it.
template <typename T>
std::vector<T> reference_upper(const Csr<T>& F, std::vector<T> x, const std::vector<T>& b,
                               bool unit, missing_log missing)
{
    for(int i = F.n - 1; i >= 0; --i)
    {
        // Every entry right of the diagonal; the last diagonal entry divides.
        T s = b[i];
        int d = -1;
        for(int k = F.row_offset[i]; k < F.row_offset[i + 1]; ++k)
        {
            if(F.col[k] > i)
            {
                s = s - F.val[k] * x[F.col[k]];
            }
            if(F.col[k] == i)
            {
                // Overwritten by a repeated diagonal, so the last one counts, whereas the forward
                // sweep divides by the first. Row 1 of the fixture with duplicates, {0, 1, 1, 2},
                // has 4.59 and then 4.70 there: the forward sweep uses 4.59 and this one 4.70.
                d = k;
            }
        }
        x[i] = s;
        if(!unit)
        {
            if(d < 0)
            {
                // The position is -1 even when the row has entries right of the diagonal; the
                // forward sweep would offer the first of those.
                missing(i, -1);
                continue;
            }
            x[i] = s / F.val[d];
        }
    }
    return x;
}

// Forward sweep with unit diagonal, then backward sweep with the stored one. The unit sweep does
// not report, so each row without a diagonal is logged once, in descending row order.
template <typename T> std::vector<T> reference_lu(const Csr<T>& F, const std::vector<T>& b, missing_log missing)
{
    const std::vector<T> y = reference_lower(F, b, b, true, missing);
    return reference_upper(F, y, y, false, missing);
}

// Compares the bytes of each entry and not its value: 0.0 and -0.0 count as different, and a NaN
// matches a NaN of the same bits, both unlike ==.
template <typename T> void expect_same_bits(const std::vector<T>& got, const std::vector<T>& want)
{
    // Fatal, so the loop below does not index past the shorter vector.
    ASSERT_EQ(got.size(), want.size());
    for(size_t i = 0; i < got.size(); ++i)
    {
        EXPECT_EQ(std::memcmp(&got[i], &want[i], sizeof(T)), 0)
            << "entry " << i << ": " << got[i] << " against " << want[i];
    }
}
} // namespace

TEST(csr_solve_kernels, sweeps_match_the_stored_order_reference_bit_for_bit)
{
    for_each_type<testing::Types<float, double, std::complex<float>, std::complex<double>>>(
        [&](auto tag) {
            using T = typename decltype(tag)::type;
            for(const SweepFixture& f : sweep_fixtures())
            {
                SCOPED_TRACE(f.name);
                const Csr<T> F = sweep_matrix<T>(f);
                // A view onto the arrays of F without a copy, so F has to outlive it. The casts
                // are there because F is const while the view takes non-const pointers.
                const MatrixCSR<T, int, int> A{const_cast<int*>(F.row_offset.data()),
                                               const_cast<int*>(F.col.data()),
                                               const_cast<T*>(F.val.data())};
                const std::vector<T> b = sweep_rhs<T>(F.n);
                // What x held before: read only where a sweep should not look.
                const std::vector<T> before(F.n, sweep_entry<T>::make(7.0, -3.0));

                for(bool unit : {false, true})
                {
                    SCOPED_TRACE(unit ? "unit diagonal" : "diagonal of the matrix");
                    // With a shared array the kernel overwrites its right-hand side as it goes, so
                    // it must read b[i] before it stores x[i]. The result has to equal that of
                    // separate arrays bit for bit.
                    for(bool in_place : {false, true})
                    {
                        SCOPED_TRACE(in_place ? "b and x the same array" : "b and x apart");
                        // The lower, upper and LU sweeps below append to the same two logs. One
                        // comparison at the end thus checks rows, positions and order of all
                        // reports together.
                        std::vector<std::pair<int, int>> got_missing, want_missing;

                        std::vector<T> x = in_place ? b : before;
                        csr_solve_kernels::lower_solve(F.n, A, unit, in_place ? x.data() : b.data(),
                                                       x.data(), missing_log{&got_missing});
                        expect_same_bits(
                            x, reference_lower(F, in_place ? b : before, b, unit,
                                               missing_log{&want_missing}));

                        x = in_place ? b : before;
                        csr_solve_kernels::upper_solve(F.n, A, unit, in_place ? x.data() : b.data(),
                                                       x.data(), missing_log{&got_missing});
                        expect_same_bits(
                            x, reference_upper(F, in_place ? b : before, b, unit,
                                               missing_log{&want_missing}));

                        // The LU solve takes no unit flag, so it runs once per array arrangement,
                        // in the non-unit pass.
                        if(!unit)
                        {
                            x = in_place ? b : before;
                            csr_solve_kernels::lu_solve(F.n, A, in_place ? x.data() : b.data(),
                                                        x.data(), missing_log{&got_missing});
                            expect_same_bits(x, reference_lu(F, b, missing_log{&want_missing}));
                        }

                        // For the fixture with empty rows and a stored diagonal this is nine
                        // reports: rows 0, 2, 4 from the lower sweep, then 4, 2, 0 from the upper
                        // one and 4, 2, 0 again from the LU solve, each with position -1.
                        EXPECT_EQ(got_missing, want_missing);
                        // Also checks the fixture itself: a flag that disagrees with its rows
                        // fails here.
                        EXPECT_EQ(got_missing.empty(), f.diagonal || unit);
                    }
                }
            }
        });
}

// The same fixtures and references through the matrix interface of a backend, with b and x apart.
// No tolerance is allowed, so a backend has to subtract in the stored order, or at least round as
// if it did.
TYPED_TEST(matrix_csr, exact_solves_match_the_stored_order_reference_bit_for_bit)
{
    using T = typename TypeParam::value_type;
    const Backend backend = TypeParam::backend;

    for(const SweepFixture& f : sweep_fixtures())
    {
        SCOPED_TRACE(f.name);
        const Csr<T> F = sweep_matrix<T>(f);
        const std::vector<T> b = sweep_rhs<T>(F.n);
        std::vector<std::pair<int, int>> missing;

        auto A = this->make(F);
        ASSERT_NE(A, nullptr);
        auto in = make_vector(backend, b);

        for(bool unit : {false, true})
        {
            // These fixtures have rows with nothing to divide by; their unit solves still run.
            if(!unit && !f.diagonal)
            {
                continue;
            }
            SCOPED_TRACE(unit ? "unit diagonal" : "diagonal of the matrix");

            auto out = make_vector(backend, std::vector<T>(F.n, T(0)));
            A->LAnalyse(unit);
            EXPECT_OR_NEXT(A->LSolve(*in, out.get()));
            A->LAnalyseClear();
            // The reference starts from b while out started from zero. This makes no difference,
            // because a sweep reads only components of x that it has already set.
            expect_same_bits(values_of(*out), reference_lower(F, b, b, unit, missing_log{&missing}));

            out = make_vector(backend, std::vector<T>(F.n, T(0)));
            A->UAnalyse(unit);
            EXPECT_OR_NEXT(A->USolve(*in, out.get()));
            A->UAnalyseClear();
            expect_same_bits(values_of(*out), reference_upper(F, b, b, unit, missing_log{&missing}));
        }
        // The upper half of the LU solve divides by the stored diagonal.
        if(f.diagonal)
        {
            auto out = make_vector(backend, std::vector<T>(F.n, T(0)));
            A->LUAnalyse();
            ASSERT_TRUE(A->LUSolve(*in, out.get()));
            A->LUAnalyseClear();
            expect_same_bits(values_of(*out), reference_lu(F, b, missing_log{&missing}));
        }
        // The references were asked only for solves that need no absent diagonal, so a report here
        // means that a fixture's flag is wrong.
        EXPECT_TRUE(missing.empty());
    }
}

// Iterative triangular solves: 100 sweeps at most, tolerance 1e-14.

TYPED_TEST(matrix_csr, iterative_triangular_solves)
{
    using T = typename TypeParam::value_type;
    const Backend backend = TypeParam::backend;
    const int max_iter = 100;
    const double tol = 1e-14;

    const Csr<T> ref = dominant<T>(8);
    const int n = ref.n;
    const std::vector<T> b = rhs<T>(n);
    const std::vector<T> D = dense(ref);

    auto A = this->make(ref);
    ASSERT_NE(A, nullptr);
    auto in = make_vector(backend, b);
    auto out = make_vector(backend, std::vector<T>(n, T(0)));

    A->ItLUAnalyse();
    ASSERT_TRUE(A->ItLUSolve(max_iter, tol, true, *in, out.get()));
    A->ItLUAnalyseClear();
    // The reference is the direct dense solve, as in lu_solve; for double the tolerance is 1e-10
    // where the direct test asks for 1e-12.
    expect_near(values_of(*out), upper_solve(D, n, lower_solve(D, n, b, true), false),
                iterative_tol<T>());

    for(bool unit : {false, true})
    {
        SCOPED_TRACE(unit ? "unit diagonal" : "diagonal of the matrix");

        // A fresh zero vector for each solve, so that the previous result cannot pass for this one
        // or serve as its starting point.
        out = make_vector(backend, std::vector<T>(n, T(0)));
        A->ItLAnalyse(unit);
        EXPECT_OR_NEXT(A->ItLSolve(max_iter, tol, true, *in, out.get()));
        A->ItLAnalyseClear();
        expect_near(values_of(*out), lower_solve(D, n, b, unit), iterative_tol<T>());

        out = make_vector(backend, std::vector<T>(n, T(0)));
        A->ItUAnalyse(unit);
        EXPECT_OR_NEXT(A->ItUSolve(max_iter, tol, true, *in, out.get()));
        A->ItUAnalyseClear();
        expect_near(values_of(*out), upper_solve(D, n, b, unit), iterative_tol<T>());
    }
}

TYPED_TEST(matrix_csr, iterative_lu_solve_of_an_upper_triangular_matrix)
{
    using T = typename TypeParam::value_type;
    const Backend backend = TypeParam::backend;

    const Csr<T> U = filtered(dominant<T>(8), [](int i, int j, T) { return j >= i; });
    // Eight diagonal entries, seven right beside them, and (0, 3), (2, 5) and (4, 7). The wrapped
    // entry of row 6 is in column 1, below the diagonal, and is filtered out. The count guards the
    // premise that no lower entry is left.
    ASSERT_EQ(U.nnz(), 18);
    const std::vector<T> b = rhs<T>(U.n);

    auto A = this->make(U);
    ASSERT_NE(A, nullptr);
    auto in = make_vector(backend, b);
    auto out = make_vector(backend, std::vector<T>(U.n, T(0)));

    A->ItLUAnalyse();
    ASSERT_TRUE(A->ItLUSolve(100, 1e-14, true, *in, out.get()));
    A->ItLUAnalyseClear();

    // Without strictly lower entries the unit lower factor is the identity.
    expect_near(values_of(*out), upper_solve(dense(U), U.n, b, false), iterative_tol<T>());
}

// The iterative counterpart of ll_solve: the same L and expected solution, with one analysis kept
// for both overloads and cleared after the second.
TYPED_TEST(matrix_csr, iterative_ll_solve)
{
    using T = typename TypeParam::value_type;
    const Backend backend = TypeParam::backend;

    const Csr<T> L = filtered(spd<T>(8), [](int i, int j, T) { return j <= i; });
    const int n = L.n;
    const std::vector<T> b = rhs<T>(n);
    const std::vector<T> D = dense(L);
    const std::vector<T> expected
        = upper_solve(transpose_dense(D, n), n, lower_solve(D, n, b, false), false);

    auto A = this->make(L);
    ASSERT_NE(A, nullptr);
    auto in = make_vector(backend, b);
    auto inv = make_vector(backend, inverse_of_diagonal(D, n));

    A->ItLLAnalyse();

    auto out = make_vector(backend, std::vector<T>(n, T(0)));
    ASSERT_TRUE(A->ItLLSolve(100, 1e-14, true, *in, out.get()));
    expect_near(values_of(*out), expected, iterative_tol<T>());

    auto out_inv = make_vector(backend, std::vector<T>(n, T(0)));
    ASSERT_TRUE(A->ItLLSolve(100, 1e-14, true, *in, *inv, out_inv.get()));
    expect_near(values_of(*out_inv), expected, iterative_tol<T>());

    A->ItLLAnalyseClear();
}

// Incomplete factorizations in place

TYPED_TEST(matrix_csr, ilu0_factorize)
{
    using T = typename TypeParam::value_type;

    const Csr<T> ref = dominant<T>(8);
    auto A = this->make(ref);
    ASSERT_NE(A, nullptr);
    ASSERT_TRUE(A->ILU0Factorize());

    // The factorization overwrites A, so the factors are read back from A and compared with those
    // computed from the untouched ref.
    expect_near(csr_of(*A), ilu0(ref), factor_tol<T>());
}

TYPED_TEST(matrix_csr, ic_factorize)
{
    using T = typename TypeParam::value_type;

    const Csr<T> ref = spd<T>(8);
    const Csr<T> L = ic0(ref);

    auto A = this->make(ref);
    ASSERT_NE(A, nullptr);
    // Filled by the factorization with the reciprocals of the diagonal of L; the zeros it starts
    // with could not pass the check below.
    auto inv_diag = make_vector(TypeParam::backend, std::vector<T>(ref.n, T(0)));
    ASSERT_TRUE(A->ICFactorize(inv_diag.get()));

    // The upper triangle is neither read nor written: only the factor is compared.
    expect_near(filtered(csr_of(*A), [](int i, int j, T) { return j <= i; }), L, factor_tol<T>());
    expect_near(values_of(*inv_diag), inverse_of_diagonal(dense(L), ref.n), factor_tol<T>());
}

TYPED_TEST(matrix_csr, ilut_factorize_without_dropping)
{
    using T = typename TypeParam::value_type;

    SKIP_UNLESS_NATIVE(TypeParam::backend, "ILUTFactorize");

    const Csr<T> ref = dominant<T>(8);
    auto A = this->make(ref);
    ASSERT_NE(A, nullptr);
    // With a drop tolerance of 0 and room for n entries per row nothing is discarded, so the
    // result is a complete LU factorization. That is why the product can be compared with ref
    // itself and not just on its pattern.
    ASSERT_TRUE(A->ILUTFactorize(0.0, ref.n));

    // (unit lower factor) (upper factor), read from the one stored matrix.
    const int n = ref.n;
    const std::vector<T> LU = dense(csr_of(*A));
    std::vector<T> product(n * n, T(0));
    for(int i = 0; i < n; ++i)
    {
        for(int j = 0; j < n; ++j)
        {
            // L has no entries with k > i and U none with k > j, so the sum ends at the smaller
            // index.
            for(int k = 0; k <= std::min(i, j); ++k)
            {
                // The stored diagonal belongs to U, and that of L is an implied 1. Row 0 of the
                // product is therefore row 0 of U.
                const T l = (k == i) ? T(1) : LU[i * n + k];
                product[i * n + j] += l * LU[k * n + j];
            }
        }
    }
    expect_near(product, dense(ref), factor_tol<T>());
}

TYPED_TEST(matrix_csr, ilup_factorize_numeric)
{
    using T = typename TypeParam::value_type;
    const Backend backend = TypeParam::backend;

    SKIP_UNLESS_NATIVE(backend, "ILUpFactorizeNumeric");

    const Csr<T> ref = dominant<T>(8);
    // Level 8 is beyond any fill of an 8 x 8 matrix, where at most 7 earlier columns can lie
    // behind an entry, so that pass amounts to a complete LU factorization.
    for(int p : {1, 2, 8})
    {
        SCOPED_TRACE("level " + std::to_string(p));

        HostMatrixCSR<T> host_structure(descriptor());
        host_structure.CopyFrom(*ref.host_csr());
        // An entry of fill level p comes from a path of at most p + 1 entries of A, so the pattern
        // of A to the power p + 1 has room for all of them. Level 1, for example, needs the
        // pattern of A squared. The power is formed on the host and then handed to the backend.
        EXPECT_OR_NEXT(host_structure.SymbolicPower(p + 1));

        auto structure = make_matrix(backend, Format{CSR, 1}, host_structure);
        EXPECT_OR_NEXT(structure != nullptr);
        // Made anew for each level, since the factorization replaces the values of A.
        auto A = this->make(ref);
        EXPECT_OR_NEXT(A != nullptr);
        EXPECT_OR_NEXT(A->ILUpFactorizeNumeric(p, *structure));

        expect_near(csr_of(*A), ilup(ref, p), factor_tol<T>());
    }
}

// ---------------------------------------------------------------------------
// Iterative ILU(0) of either backend, for every algorithm

namespace
{
std::string itilu0_algorithm_name(_itilu0_alg alg)
{
    // Indexed by the value of the enumerator, so the order must follow that of the enum. The
    // strings become part of the test names, where only letters, digits and underscores are
    // allowed.
    static const char* const names[]
        = {"Default", "AsyncInPlace", "AsyncSplit", "SyncSplit", "SyncSplitFusion"};
    return alg < sizeof(names) / sizeof(names[0]) ? names[alg] : "unknown";
}
} // namespace

// Parameterized by backend and algorithm; the value types are looped over inside each test.
class matrix_csr_itilu0 : public testing::TestWithParam<std::tuple<Backend, _itilu0_alg>>
{
protected:
    void SetUp() override
    {
        // Without an accelerator its cases are skipped, but if a device is present and only the
        // initialization is lacking they fail, so that a broken setup does not pass as a skip.
        // Either way the test body does not run.
        if(std::get<0>(GetParam()) == Backend::Accelerator && !available(Backend::Accelerator))
        {
            if(torq_device_present())
            {
                FAIL() << "a TORQ device is present, but the accelerator is not initialized";
            }
            GTEST_SKIP() << "no accelerator available";
        }
    }
};

TEST_P(matrix_csr_itilu0, converges_to_the_ilu0)
{
    const Backend backend = std::get<0>(GetParam());

    for_each_type<testing::Types<float, double>>([&](auto tag) {
        using T = typename decltype(tag)::type;
        const double tol = iterative_tol<T>();

        // Kept in a lambda so that the same checks can run here or in a child process, where a
        // call that does not return cannot hold up the whole test program.
        auto checks = [&] {
            const Csr<T> ref = dominant<T>(8);
            auto A = make_matrix<T>(backend, Format{CSR, 1}, *ref.host_csr());
            ASSERT_NE(A, nullptr);

            int niter = -1;
            ASSERT_TRUE(A->ItILU0Factorize(std::get<1>(GetParam()), 0, 200, 1e-14, &niter, nullptr));
            expect_near(csr_of(*A), ilu0(ref), tol);
        };

        if(backend == Backend::Accelerator && std::get<1>(GetParam()) == AsyncSplit)
        {
            if(!run_known_bugs())
            {
                GTEST_SKIP() << "known bug: "
                             << "lattix_csritilu0_compute with async_split and no options does not "
                                "return for 20 or more iterations";
            }
            expect_in_child(checks, 60);
            return;
        }
        checks();
    });
}

TEST_P(matrix_csr_itilu0, records_the_convergence_history)
{
    const Backend backend = std::get<0>(GetParam());

    for_each_type<testing::Types<float, double>>([&](auto tag) {
        using T = typename decltype(tag)::type;

        const Csr<T> ref = dominant<T>(8);
        auto A = make_matrix<T>(backend, Format{CSR, 1}, *ref.host_csr());
        ASSERT_NE(A, nullptr);

        const int option = StoppingCriteria | ComputeNrmResidual | ConvergenceHistory;
        const int max_iter = 200;
        // A residual norm is never negative, so -1 marks the slots that were not written.
        const double untouched = -1.0;
        int niter = -1;
        // Two values per iteration, hence room for twice the largest count. The residual norms
        // begin at index niter, the count actually done, and not at max_iter: with niter = 5 they
        // are in 5 to 9, and 10 to 399 must stay untouched.
        std::vector<double> history(2 * max_iter, untouched);

        ASSERT_TRUE(A->ItILU0Factorize(
            std::get<1>(GetParam()), option, max_iter, 1e-14, &niter, history.data()));
        expect_near(csr_of(*A), ilu0(ref), iterative_tol<T>());

        // The host leaves both the count and the history alone, whatever the options ask for. The
        // return leaves only the lambda, so the next value type still runs.
        if(backend == Backend::Host)
        {
            EXPECT_EQ(niter, -1);
            EXPECT_EQ(history, std::vector<double>(2 * max_iter, untouched));
            return;
        }

        // Fatal, because niter is used as an index from here on: 0 would make 2 * niter - 1
        // negative, and more than max_iter would run past the history.
        ASSERT_GE(niter, 1);
        ASSERT_LE(niter, max_iter);
        for(int i = niter; i < 2 * niter; ++i)
        {
            EXPECT_TRUE(std::isfinite(history[i])) << "residual norm " << i - niter;
            EXPECT_GE(history[i], 0.0) << "residual norm " << i - niter;
        }
        EXPECT_GT(history[niter], 0.0) << "the first residual norm";
        // Only the first and last norms are compared, so a rise in between is allowed. After a
        // single iteration they are the same element.
        EXPECT_LE(history[2 * niter - 1], history[niter]) << "the last residual norm";
        for(int i = 2 * niter; i < 2 * max_iter; ++i)
        {
            EXPECT_EQ(history[i], untouched) << "at " << i;
        }
    });
}

// Two backends by five algorithms, ten cases for each test above.
INSTANTIATE_TEST_SUITE_P(
    backends,
    matrix_csr_itilu0,
    testing::Combine(testing::Values(Backend::Host, Backend::Accelerator),
                     testing::Values(Default, AsyncInPlace, AsyncSplit, SyncSplit, SyncSplitFusion)),
    [](const testing::TestParamInfo<std::tuple<Backend, _itilu0_alg>>& info) {
        return backend_name(std::get<0>(info.param)) + "_"
               + itilu0_algorithm_name(std::get<1>(info.param));
    });

// ---------------------------------------------------------------------------
// The host CSR matrix ends the program for a row without a diagonal

namespace
{
// Row 1 has no diagonal entry: either an entry right of it or none after the left one.
std::unique_ptr<HostMatrixCSR<double>> without_diagonal_in_row_1(double upper)
{
    // Row by row: {4, -1, 0}, {-1, 0, upper}, {0, upper, 4}. With upper = -1 row 1 stores columns
    // 0 and 2, and with upper = 0 only column 0, so a search for the diagonal meets a larger
    // column in one case and the end of the row in the other.
    const std::vector<double> D = {4, -1, 0, -1, 0, upper, 0, upper, 4};
    return from_dense(3, 3, D).host_csr();
}
} // namespace

TEST(host_matrix_csr_DeathTest, ic_factorize_of_a_row_without_a_diagonal_ends_the_program)
{
    for(double upper : {-1.0, 0.0})
    {
        SCOPED_TRACE(upper != 0.0 ? "an entry above the diagonal" : "only an entry below it");
        auto A = without_diagonal_in_row_1(upper);
        auto inv_diag = host_vector(std::vector<double>(3, 0.0));
        // The block runs in a child process, and the pattern is matched against what the child
        // writes to stderr; stdout is redirected there so that a message printed to it is seen as
        // well.
        EXPECT_EXIT(
            {
                death_test_watchdog();
                stdout_to_stderr();
                A->ICFactorize(inv_diag.get());
            },
            testing::ExitedWithCode(1),
            "Fatal error - the program will be terminated.*File: [^;]*host_matrix_csr\\.cpp;");
    }
}

TEST(host_matrix_csr_DeathTest, ll_solve_of_a_row_without_a_diagonal_asserts)
{
    for(double upper : {-1.0, 0.0})
    {
        SCOPED_TRACE(upper != 0.0 ? "an entry above the diagonal" : "only an entry below it");
        auto A = without_diagonal_in_row_1(upper);
        auto in = host_vector(std::vector<double>(3, 1.0));
        auto out = host_vector(std::vector<double>(3, 0.0));
        // A failed assertion raises SIGABRT, which would end the child by signal and not by exit
        // code. The handler turns it into an ordinary exit, and the pattern finds the asserted
        // expression in the message, its brackets escaped for the regular expression.
        EXPECT_EXIT(
            {
                death_test_watchdog();
                std::signal(SIGABRT, exit_on_abort);
                A->LLSolve(*in, out.get());
            },
            testing::ExitedWithCode(1),
            "col\\[diag_idx\\] == ai");
    }
}
