// The precision suites of the front-end matrix: factorizations and solves in
// float and complex values, on the accelerator and the host IC(0).
#include "unit_test_local_matrix_formats.hpp"
#include "unit_test_local_matrix_precision.hpp"

#include "base/local_matrix.hpp"
#include "base/local_vector.hpp"

#include <gtest/gtest.h>

#include <complex>
#include <string>
#include <type_traits>
#include <vector>

namespace velquin_unit
{
namespace local_matrix_data
{
namespace
{
template <typename T> constexpr bool single_precision()
{
    // Complex values count by the precision of their parts; the tests use this to choose the wider
    // tolerances.
    return std::is_same<T, float>::value || std::is_same<T, std::complex<float>>::value;
}

TYPED_TEST_SUITE(local_matrix_precision, precision_types, PrecisionName);
// This fixture has no SetUp, so the host tests also run where there is no accelerator.
TYPED_TEST_SUITE(local_matrix_host_precision, precision_types, PrecisionName);

TYPED_TEST(local_matrix_precision, factorizes_and_solves_on_the_accelerator)
{
    using T = TypeParam;
    const Backend acc = Backend::Accelerator;
    const int n = 12;
    const Csr<T> ref = complex_valued<T>(banded<double>(n), false);
    // With true the symmetric matrix becomes Hermitian: entry (0,1) would get the imaginary part
    // 0.25 * 2 = 0.5, entry (1,0) gets -0.5, and the diagonal stays real. The Cholesky parts below
    // need that.
    const Csr<T> s = complex_valued<T>(spd<double>(n), true);
    const std::vector<T> b = complex_valued<T>(rhs<double>(n));
    const double direct_tol = single_precision<T>() ? 1e-5 : 1e-10;
    const double iterative_tol = single_precision<T>() ? 1e-5 : 1e-12;
    const double itilu0_tol = single_precision<T>() ? 1e-14 * 536870912.0 : 1e-14;
    // Twice the order. A Jacobi-type iteration on a triangular system with 12 unknowns is exact
    // after at most 12 sweeps apart from rounding, so 24 leaves a margin.
    const int sweeps = 2 * n;

    auto solution = [] { return make_local_vector(Backend::Accelerator, std::vector<T>(12, T(0))); };
    auto in = [&] { return make_local_vector(acc, b); };
    // Checks a solve by its residual: M times x has to give back b. M is a matrix kept by the
    // test, because the factorizations overwrite the library's own copy.
    auto check = [&](const Csr<T>& M, const velquin::LocalVector<T>& x, double tol) {
        expect_close(M.apply(values_of(x)), b, tol);
    };

    struct Solution
    {
        std::string solve;
        std::vector<T> x;
        double tolerance;
    };
    // The Cholesky results are collected and compared at the very end, because the skip there
    // leaves the test at once and would otherwise cut off the checks of the other solves.
    std::vector<Solution> cholesky_solutions;

    for(const Format f : {csr_format, Format{velquin::BCSR, 2}})
    {
        SCOPED_TRACE(format_name(f));
        auto A = make_local_matrix(acc, ref, f);
        // The factors replace the values of A, and the analysis has to follow the factorization
        // and precede the solve. Checking against ref itself relies on a pattern where elimination
        // creates no fill, so that ILU(0) is the full LU.
        A->ILU0Factorize();
        A->LUAnalyse();
        auto x = solution();
        A->LUSolve(*in(), x.get());
        check(ref, *x, direct_tol);
        A->LUAnalyseClear();

        // A fresh copy of ref that is not factorized: LSolve and USolve each read one triangle of
        // the same stored values. The false means the stored diagonal is used instead of ones,
        // which matches the triangles passed to check.
        auto T_ = make_local_matrix(acc, ref, f);
        T_->LAnalyse(false);
        T_->UAnalyse(false);
        auto y = solution();
        T_->LSolve(*in(), y.get());
        // This check has to come before USolve, which writes its result into the same vector.
        check(lower(ref, true), *y, direct_tol);
        T_->USolve(*in(), y.get());
        check(upper(ref, true), *y, direct_tol);
        T_->LAnalyseClear();
        T_->UAnalyseClear();

        // The factorization gets the lower triangle alone, while the final comparison uses the
        // full s. The vector for the inverse diagonal starts empty.
        auto S = make_local_matrix(acc, lower(s, true), f);
        auto inv = make_local_vector(acc, std::vector<T>{});
        S->ICFactorize(inv.get());
        S->LLAnalyse();
        auto z = solution();
        S->LLSolve(*in(), z.get());
        cholesky_solutions.push_back({"LLSolve in " + format_name(f), values_of(*z), direct_tol});
        S->LLAnalyseClear();
    }

    auto LU = make_local_matrix(acc, ref, csr_format);
    LU->ILU0Factorize();
    LU->ItLUAnalyse();
    auto x = solution();
    // The arguments 0.0 and false switch off the stop by tolerance, so the number of sweeps alone
    // ends the iteration.
    LU->ItLUSolve(sweeps, 0.0, false, *in(), x.get());
    check(ref, *x, iterative_tol);
    LU->ItLUAnalyseClear();

    // One unfactorized matrix serves both triangles. The lower analysis is cleared before the
    // upper one is made, and x is checked in between because both solves write to it.
    auto Tri = make_local_matrix(acc, ref, csr_format);
    Tri->ItLAnalyse(false);
    Tri->ItLSolve(sweeps, 0.0, false, *in(), x.get());
    check(lower(ref, true), *x, iterative_tol);
    Tri->ItLAnalyseClear();
    Tri->ItUAnalyse(false);
    Tri->ItUSolve(sweeps, 0.0, false, *in(), x.get());
    check(upper(ref, true), *x, iterative_tol);
    Tri->ItUAnalyseClear();

    auto S = make_local_matrix(acc, lower(s, true), csr_format);
    auto inv = make_local_vector(acc, std::vector<T>{});
    S->ICFactorize(inv.get());
    S->ItLLAnalyse();
    S->ItLLSolve(sweeps, 0.0, false, *in(), x.get());
    cholesky_solutions.push_back({"ItLLSolve", values_of(*x), iterative_tol});
    S->ItLLAnalyseClear();

    int niter = 0;
    auto It = make_local_matrix(acc, ref, csr_format);
    // The factors are computed by iteration, with at most 200 steps and the tolerance itilu0_tol,
    // but then used in the direct solve. That is why the result is held to direct_tol.
    It->ItILU0Factorize(velquin::Default, 0, 200, itilu0_tol, &niter, nullptr);
    It->LUAnalyse();
    It->LUSolve(*in(), x.get());
    check(ref, *x, direct_tol);
    It->LUAnalyseClear();

    // For float the conjugate transpose equals the transpose, so the comparison below always runs.
    // For complex types it runs only when the known bugs are asked for; the checks above have
    // already been made by then.
    if(is_complex<T>::value && !run_known_bugs())
    {
        GTEST_SKIP() << "known bug: the TORQ LLSolve and ItLLSolve solve L L^T x = b, but the "
                        "Lattix IC(0) factor L is the one of L L^H";
    }
    for(const Solution& computed : cholesky_solutions)
    {
        SCOPED_TRACE(computed.solve);
        expect_close(s.apply(computed.x), b, computed.tolerance);
    }
}

TYPED_TEST(local_matrix_host_precision, incomplete_cholesky_factorizes_and_solves_on_the_host)
{
    using T = TypeParam;
    const Backend h = Backend::Host;
    const int n = 12;
    const double tol = single_precision<T>() ? 1e-5 : 1e-10;
    const double unit_tol = single_precision<T>() ? 1e-5 : 1e-12;

    const Csr<T> s = complex_valued<T>(spd<double>(n), true);
    const Csr<T> sl = lower(s, true);
    const std::vector<T> b = complex_valued<T>(rhs<double>(n));
    // The reference factor is computed by the test's own dense code, stored by rows with entry (i,
    // j) at i * n + j.
    const std::vector<T> L = ic0_dense(s);
    std::vector<T> LH(L.size());
    for(int i = 0; i < n; ++i)
    {
        for(int j = 0; j < n; ++j)
        {
            // Conjugate transpose of L: LH[1], entry (0,1), is the conjugate of L[12], entry
            // (1,0).
            LH[i * n + j] = conj_entry(L[j * n + i]);
        }
    }
    // Two steps: the forward solve with L gives an intermediate vector, and the backward solve
    // with its conjugate transpose gives the solution.
    const std::vector<T> solution = upper_solve(LH, n, lower_solve(L, n, b, false), false);
    // Tests the reference itself before it is used to judge the library: it has to solve the full
    // system with s.
    expect_close(s.apply(solution), b, tol);

    auto S = make_local_matrix(h, sl, csr_format);
    auto inv = make_local_vector(h, std::vector<T>{});
    S->ICFactorize(inv.get());
    // The factorization has to leave the matrix in CSR and on the host, not converted or moved
    // along the way.
    EXPECT_EQ(velquin::_matrix_format_names[S->GetFormat()], format_name(csr_format));
    EXPECT_EQ(backend_of(*S), backend_name(h));

    const Csr<T> factor = csr_of(*S);
    // IC(0) allows no fill, so the factor keeps exactly the pattern of the lower triangle.
    EXPECT_EQ(factor.row_offset, sl.row_offset);
    EXPECT_EQ(factor.col, sl.col);
    const std::vector<T> F = dense(factor);
    const std::vector<T> inv_diag = values_of(*inv);
    // An ASSERT, not an EXPECT, because the loop below indexes inv_diag up to n - 1.
    ASSERT_EQ(inv_diag.size(), static_cast<size_t>(n));

    std::vector<T> diag_times_inverse;
    std::vector<T> first_column;
    std::vector<T> first_column_ref;
    for(int i = 0; i < n; ++i)
    {
        // Each stored inverse times its diagonal entry has to be 1, which can be tested without
        // the reference factor.
        diag_times_inverse.push_back(F[i * n + i] * inv_diag[i]);
        // Column 0 depends on no earlier column, since its entries are those of s divided by the
        // first pivot. A mismatch here therefore points at the pivot or the scaling, not at the
        // updates.
        first_column.push_back(F[i * n]);
        first_column_ref.push_back(L[i * n]);
    }
    expect_close(diag_times_inverse, std::vector<T>(n, T(1)), unit_tol);
    expect_close(first_column, first_column_ref, tol);

    auto x = make_local_vector(h, std::vector<T>(n, T(0)));
    auto y = make_local_vector(h, std::vector<T>(n, T(0)));
    S->LLAnalyse();
    S->LLSolve(*make_local_vector(h, b), x.get());
    // Both forms of the solve share one analysis, and the results go to separate vectors so that
    // each can be compared on its own.
    S->LLSolve(*make_local_vector(h, b), *inv, y.get());
    S->LLAnalyseClear();

    auto z = make_local_vector(h, std::vector<T>(n, T(0)));
    S->ItLLAnalyse();
    S->ItLLSolve(2 * n, 0.0, false, *make_local_vector(h, b), z.get());
    S->ItLLAnalyseClear();

    {
        // The comparisons come after the solves, each in its own block, so that a trace ends with
        // the block and a failure carries just the name of its step.
        SCOPED_TRACE("factor");
        expect_close(F, L, tol);
    }
    {
        SCOPED_TRACE("LLSolve");
        expect_close(values_of(*x), solution, tol);
    }
    {
        SCOPED_TRACE("LLSolve with the inverse diagonal");
        expect_close(values_of(*y), solution, tol);
    }
    {
        SCOPED_TRACE("ItLLSolve");
        expect_close(values_of(*z), solution, tol);
    }
}
} // namespace
} // namespace local_matrix_data
} // namespace velquin_unit
