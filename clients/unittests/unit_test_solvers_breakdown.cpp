// Residual norms and their history, and how the BiCGStab family and IDR stop
// at a breakdown.
#include "unit_test_amg_reference.hpp"
#include "unit_test_solvers_oracle.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>

using namespace velquin;
using namespace velquin_unit;
using namespace velquin_unit::solvers_test;

using solvers_types = testing::Types<VQ_HA(float), VQ_HA(double)>;
// The solvers tests run once with float and once with double values, so tolerances and limits
// inside them are derived from T instead of being fixed numbers.
TYPED_TEST_SUITE(solvers, solvers_types, TypedName);

using complex_solvers_types = testing::Types<VQ_HA(std::complex<float>), VQ_HA(std::complex<double>)>;
// Complex tests have a suite of their own because they read the real type from T::value_type,
// which float and double do not have.
TYPED_TEST_SUITE(complex_solvers, complex_solvers_types, TypedName);

namespace
{
// Real parts (i mod 7) - 3, imaginary parts of period 7.
template <typename T>
Vec<T> complex_rhs(int n)
{
    using R             = typename T::value_type;
    // The seven pairs repeat from i = 7 on: b[0] and b[7] are both -3 + 2i. No entry is zero,
    // since the imaginary part at i mod 7 = 3, where the real part vanishes, is 1.
    const int imag[7] = {2, -1, -2, 1, 2, -1, -2};
    Vec<T>    b(n);
    for(int i = 0; i < n; ++i)
    {
        b[i] = T(R(i % 7 - 3), R(imag[i % 7]));
    }
    return b;
}

// Reads whitespace-separated numbers up to the end or the first token that is not a number. A file
// that cannot be opened gives an empty vector, so callers check the size before they index.
std::vector<double> read_values(const std::string& file)
{
    std::ifstream       in(file);
    std::vector<double> values;
    double              v;
    while(in >> v)
    {
        values.push_back(v);
    }
    return values;
}

// Builds an n x n matrix from one inner list of (column, value) pairs per row, with columns
// counted from 0. The outer list needs n inner lists; end_row closes a row even when its list is
// empty.
template <typename T>
Csr<T> rows_of(int n, const std::vector<std::vector<std::pair<int, T>>>& rows)
{
    Csr<T> A(n, n);
    for(const auto& row : rows)
    {
        for(const auto& e : row)
        {
            A.add(e.first, e.second);
        }
        A.end_row();
    }
    return A;
}
} // namespace

// Norm type 3 is requested, but the solver has to announce that it supports only L2 and then
// report the Euclidean residual of the reference sequence.
TYPED_TEST(solvers, gmres_and_fgmres_switch_to_the_euclidean_norm)
{
    using T                    = typename TypeParam::value_type;
    const Csr<T>           ref = nonsymmetric<T>(8);
    const GmresSequence<T> s   = gmres_sequence(ref, 3);
    auto                   A   = this->make(ref);

    for(const Method<T>& m : {with_basis<GMRES, T>("GMRES", 30), with_basis<FGMRES, T>("FGMRES", 30)})
    {
        SCOPED_TRACE(m.name);
        auto solver = m.make();
        // Zero tolerances leave the iteration limit to end the solve, so exactly three steps are
        // compared with s.res[3]. The basis size of 30 is larger than that, so no restart
        // interferes.
        solver->Init(0, 0, 1e8, 3);
        solver->SetResidualNorm(3);
        // The capture starts after SetResidualNorm, so the message is expected from set_up and not
        // from the setter.
        testing::internal::CaptureStdout();
        set_up(*solver, m, *A, nullptr);
        const std::string text = testing::internal::GetCapturedStdout();
        EXPECT_NE(text.find("supports only L2 residual norm"), std::string::npos) << text;
        const Outcome<T> out = solve(*solver, *A, s.b, Vec<T>(8, T(0)));
        EXPECT_NEAR(out.residual, s.res[3], loose_tol<T>(1e-10) * s.res[3]);
    }
}

// Stops BiCGStab after two iterations, recomputes b - A x from the returned x and compares its
// norm with the one the solver reports. Type 1 is the sum of the moduli, type 3 the largest
// modulus.
TYPED_TEST(complex_solvers, current_residual_is_measured_in_the_chosen_norm)
{
    using T          = typename TypeParam::value_type;
    const int    n   = 12;
    const Csr<T> ref = complex_nonsymmetric<T>(n);
    const Vec<T> b   = complex_rhs<T>(n);
    auto         A   = this->make(ref);

    for(int type : {1, 3})
    {
        SCOPED_TRACE("norm " + std::to_string(type));
        BiCGStab<LocalMatrix<T>, LocalVector<T>, T> solver;
        solver.Init(0, 0, 1e8, 2);
        solver.SetResidualNorm(type);
        set_up<T>(solver, method<BiCGStab, T>("BiCGStab"), *A, nullptr);
        const Outcome<T> out = solve<T>(solver, *A, b, Vec<T>(n, T(0)));
        EXPECT_EQ(out.iterations, 2);
        EXPECT_EQ(out.status, 4);

        std::vector<double> moduli(n);
        for(int i = 0; i < n; ++i)
        {
            // The residual is accumulated in double precision for both value types, so the
            // reference adds little rounding of its own to the float result.
            std::complex<double> r(b[i]);
            for(int32_t k = ref.row_offset[i]; k < ref.row_offset[i + 1]; ++k)
            {
                r -= std::complex<double>(ref.val[k]) * std::complex<double>(out.x[ref.col[k]]);
            }
            moduli[i] = std::abs(r);
        }
        int64_t index = 0;
        double  sum   = 0.0;
        for(int i = 0; i < n; ++i)
        {
            sum += moduli[i];
            // The strict comparison keeps the first index among equal moduli.
            if(moduli[i] > moduli[index])
            {
                index = i;
            }
        }
        const double expected = type == 1 ? sum : moduli[index];
        EXPECT_NEAR(out.residual, expected, solvers_test::scaled_tol<T>(1e-12) * expected);
        if(type == 3)
        {
            // Counts the entries within one per cent of the largest modulus. Exactly one means
            // that the maximum stands clearly apart, so rounding cannot move it and the index
            // comparison below is meaningful.
            int close = 0;
            for(double m : moduli)
            {
                close += m >= 0.99 * moduli[index] ? 1 : 0;
            }
            EXPECT_EQ(close, 1);
            EXPECT_EQ(solver.GetAmaxResidualIndex(), index);
        }
    }
}

// Besides reporting these norms, the solvers have to stop by them: status 2 is the relative
// criterion, the only nonzero tolerance given to Init.
TYPED_TEST(complex_solvers, converge_with_the_l1_and_linf_residual_norms)
{
    using T          = typename TypeParam::value_type;
    const int    n   = 12;
    const Csr<T> ref = complex_nonsymmetric<T>(n);
    const Vec<T> b   = complex_rhs<T>(n);
    const double rel = std::is_same<T, std::complex<float>>::value ? 1e-5 : 1e-10;
    auto         A   = this->make(ref);

    for(const Method<T>& m : {method<BiCGStab, T>("BiCGStab"), method<QMRCGStab, T>("QMRCGStab")})
    {
        for(int type : {1, 3})
        {
            SCOPED_TRACE(m.name + ", norm " + std::to_string(type));
            auto solver = m.make();
            solver->Init(0, rel, 1e8, 100);
            solver->SetResidualNorm(type);
            set_up(*solver, m, *A, nullptr);
            const Outcome<T> out = solve(*solver, *A, b, Vec<T>(n, T(0)));
            EXPECT_EQ(out.status, 2);
            // With x0 = 0 the initial residual is b, so the stopping test is relative to the norm
            // of b. The factor 100 leaves room between that norm-wise bound and the check on the
            // entries of A x.
            expect_all_near(ref.apply(out.x), b, 100 * rel);
        }
    }
}

// Solves twice with one solver and reads the history file after each solve. The second file must
// hold only the second solve, which shows that the recorded residuals start afresh.
TYPED_TEST(solvers, residual_history_file_holds_the_residuals_of_the_last_solve)
{
    using T                      = typename TypeParam::value_type;
    const Csr<T>           ref   = nonsymmetric<T>(8);
    const GmresSequence<T> s     = gmres_sequence(ref, 3);
    auto                   A     = this->make(ref);
    const Method<T>        m     = with_basis<GMRES, T>("GMRES", 30);
    const std::string      file  = temp_file("txt");
    const double tolerance       = std::is_same<T, float>::value ? 1e-5 : 1e-6;

    auto solver = m.make();
    solver->Init(0, 0, 1e8, 3);
    // Recording is switched on before set_up and the first solve; it stays on for the second solve
    // without another call.
    solver->RecordResidualHistory();
    set_up(*solver, m, *A, nullptr);
    solve(*solver, *A, s.b, Vec<T>(8, T(0)));

    testing::internal::CaptureStdout();
    solver->RecordHistory(file);
    const std::string text = testing::internal::GetCapturedStdout();
    EXPECT_NE(text.find("Writing residual history"), std::string::npos) << text;
    const std::vector<double> written = read_values(file);
    // The same file name is used again below, so removing the file here keeps the second read from
    // picking up values of the first solve.
    std::remove(file.c_str());
    // An assertion that ends the test, because the loop below indexes three entries and a missing
    // file would have given none.
    ASSERT_GE(written.size(), 3u);
    for(int j = 0; j < 3; ++j)
    {
        EXPECT_NEAR(written[j], s.res[j], tolerance * s.res[j]) << "residual " << j;
    }

    // One more step from the iterate s.x[2]: the new history should begin with s.res[2] and hold
    // two values, the initial residual and the one after the step.
    solver->InitMaxIter(1);
    const Outcome<T> out = solve(*solver, *A, s.b, s.x[2]);
    EXPECT_EQ(out.iterations, 1);
    expect_near(out.x,
                min_residual_iterate(s.D, s.b, s.x[2], 1, identity<T>, identity<T>),
                loose_tol<T>(1e-10));

    testing::internal::CaptureStdout();
    solver->RecordHistory(file);
    testing::internal::GetCapturedStdout();
    const std::vector<double> second = read_values(file);
    std::remove(file.c_str());
    ASSERT_GE(second.size(), 1u);
    // Three iterations give four entries, because the residual before the first step is recorded
    // too.
    EXPECT_EQ(written.size(), 4u);
    EXPECT_NEAR(second[0], s.res[2], tolerance * s.res[2]);
    EXPECT_EQ(second.size(), 2u);
}

TYPED_TEST(solvers, bicgstabl_stops_without_an_update_when_its_first_step_breaks_down)
{
    using T          = typename TypeParam::value_type;
    // The matrix is skew-symmetric, so (A r, r) = 0 for every real r. Here A b = (2, -1, 8, -6),
    // and its product with b = (1, 2, 3, 4) is 2 - 2 + 24 - 24 = 0, exact in float as well.
    const Csr<T> ref = rows_of<T>(4, {{{1, T(1)}}, {{0, T(-1)}}, {{3, T(2)}}, {{2, T(-2)}}});
    auto         A   = this->make(ref);

    for(int l : {1, 2})
    {
        SCOPED_TRACE("l = " + std::to_string(l));
        const Method<T> m      = bicgstabl<T>(l);
        auto            solver = m.make();
        solver->Init(0, 1e-10, 1e8, 100);
        set_up(*solver, m, *A, nullptr);
        testing::internal::CaptureStdout();
        const Outcome<T>  out  = solve(*solver, *A, Vec<T>{1, 2, 3, 4}, Vec<T>(4, T(0)));
        const std::string text = testing::internal::GetCapturedStdout();
        EXPECT_NE(text.find("sigma == 0"), std::string::npos);
        // The comparison is exact: at a breakdown in the first step x must still be the start
        // vector, not merely close to it.
        EXPECT_EQ(out.x, Vec<T>(4, T(0)));
        EXPECT_EQ(out.iterations, 0);
        EXPECT_EQ(out.status, 0);
    }
}

// With Jacobi the outcome must match the plain solver: x keeps its start value, no iteration is
// counted and status 0 says that no stopping criterion was met.
TYPED_TEST(solvers, preconditioned_bicgstabl_stops_without_an_update_when_its_first_step_breaks_down)
{
    using T = typename TypeParam::value_type;
    auto A  = this->make(skew_with_zero_diagonal<T>());

    for(int l : {1, 2})
    {
        SCOPED_TRACE("l = " + std::to_string(l));
        const Method<T> m = bicgstabl<T>(l);
        JacobiOf<T>     jacobi;
        auto            solver = m.make();
        solver->Init(0, 1e-10, 1e8, 100);
        quietly([&] { set_up(*solver, m, *A, &jacobi); });
        const Outcome<T> out = solve_reporting(*solver, *A, Vec<T>{1, 2, 3, 4}, "sigma == 0");
        EXPECT_EQ(out.x, Vec<T>(4, T(0)));
        EXPECT_EQ(out.iterations, 0);
        EXPECT_EQ(out.status, 0);
    }
}

// The data makes the first iteration exact in binary. Without Jacobi, r0 = b = (0, -2, 0) gives A
// r0 = (-2, -2, 0) and alpha = 4/4 = 1, so s = (2, 0, 0). Then A s = (-4, 0, -4), omega = -8/32 =
// -1/4 and r = (1, 0, -1), whose product with r0 is exactly 0.
TYPED_TEST(solvers, bicgstab_stops_when_the_residual_is_orthogonal_to_the_shadow_residual)
{
    using T        = typename TypeParam::value_type;
    const Vec<T> D = {-2, 1, 0, 0, 1, 0, -2, 0, -2};
    const Vec<T> b = {0, -2, 0};
    auto         A = this->make(from_dense(3, 3, D));

    for(bool precond : {false, true})
    {
        const Method<T> m = method<BiCGStab, T>("BiCGStab");
        SCOPED_TRACE(trace(m, precond, ""));
        JacobiOf<T> jacobi;
        auto        solver = m.make();
        solver->Init(0, 0, 1e8, 10);
        set_up(*solver, m, *A, precond ? &jacobi : nullptr);
        const Outcome<T> out = solve_reporting(*solver, *A, b, "rho == 0");
        // The completed first iteration must be kept, x = (-0.5, -2, 0). Exact equality is
        // possible because no value in the iteration needs rounding.
        EXPECT_EQ(out.x, bicgstab_iterate(D, b, Vec<T>(3, T(0)), 1, preconditioner(D, precond)));
        EXPECT_EQ(out.iterations, 1);
        EXPECT_EQ(out.status, 0);
    }
}

// Both matrices have a unit diagonal, so Jacobi changes nothing and one expected iterate serves
// the runs with and without it.
TYPED_TEST(solvers, qmrcgstab_stops_at_a_breakdown_of_its_second_iteration)
{
    using T                       = typename TypeParam::value_type;
    // With b = (-1, 0, -1) the first iteration leaves r = (0, -1, -1). The second direction is p =
    // (-0.5, -2, -1.5) with A p = (-0.5, 1, 0.5), whose product with r0 = b is 0.5 - 0.5 = 0. The
    // solver stops there with one iteration counted.
    const Vec<T> shadow_breakdown = {1, 0, 0, 0, 1, -2, 0, -1, 1};
    // With b = (2, 0, -2) the second iteration reaches s = (2, 0, 2) after its first half. This is
    // a null vector of the matrix, so A s = 0 and there is no second half step; the iteration is
    // still counted, giving 2.
    const Vec<T> step_breakdown   = {1, 1, -1, 1, 1, -1, -1, 0, 1};
    const Vec<T> zeros(3, T(0));
    struct Case
    {
        // Serves both as the trace label and as the text the solver has to report.
        std::string name;
        Vec<T>      D;
        Vec<T>      b;
        Vec<T>      x;
        int         iterations;
    };
    const std::vector<Case> cases = {
        {"rho_old == 0",
         shadow_breakdown,
         {-1, 0, -1},
         qmrcgstab_iterate(shadow_breakdown, Vec<T>{-1, 0, -1}, zeros, 1, identity<T>, false),
         1},
        {"omega == 0",
         step_breakdown,
         {2, 0, -2},
         qmrcgstab_iterate(step_breakdown, Vec<T>{2, 0, -2}, zeros, 2, identity<T>, true),
         2},
    };

    for(const Case& c : cases)
    {
        auto A = this->make(from_dense(3, 3, c.D));
        for(bool precond : {false, true})
        {
            const Method<T> m = method<QMRCGStab, T>("QMRCGStab");
            SCOPED_TRACE(trace(m, precond, c.name));
            JacobiOf<T> jacobi;
            auto        solver = m.make();
            solver->Init(0, 0, 1e8, 10);
            set_up(*solver, m, *A, precond ? &jacobi : nullptr);
            const Outcome<T> out = solve_reporting(*solver, *A, c.b, c.name);
            expect_near(out.x, c.x, loose_tol<T>(1e-12));
            EXPECT_EQ(out.iterations, c.iterations);
            EXPECT_EQ(out.status, 0);
        }
    }
}

// With a zero matrix every product A u vanishes, so M(k,k), formed from it and a shadow vector, is
// 0 whatever the random shadow vectors are. The first step fails and the residual stays at the
// norm of b.
TYPED_TEST(solvers, idr_stops_when_the_shadow_space_breaks_down)
{
    using T        = typename TypeParam::value_type;
    auto         A = this->make(diagonal(Vec<T>(4, T(0))));
    const Vec<T> b = rhs<T>(4);

    IDR<LocalMatrix<T>, LocalVector<T>, T> solver;
    solver.Init(0, 1e-10, 1e8, 10);
    set_up<T>(solver, idr<T>(2), *A, nullptr);
    const Outcome<T> out = solve_reporting<T>(solver, *A, b, "M(k,k) == 0");
    EXPECT_EQ(out.x, Vec<T>(4, T(0)));
    EXPECT_EQ(out.iterations, 0);
    EXPECT_EQ(out.status, 0);
    const double nb = static_cast<double>(norm(b));
    EXPECT_NEAR(out.residual, nb, loose_tol<T>(1e-12) * nb);
}

// Drives IDR(1) into four kinds of breakdown. Each case states the message, the iterate, the
// iteration count and the residual vector left behind, whose norm must still be reported
// correctly.
TYPED_TEST(solvers, idr_reports_the_breakdown_and_stops)
{
    using T     = typename TypeParam::value_type;
    // Half the largest finite value: h itself is finite, but 10 h overflows to infinity in the
    // first matrix product.
    const T h   = std::numeric_limits<T>::max() / T(2);
    const Csr<T> zero     = rows_of<T>(2, {{{0, T(0)}}, {{1, T(0)}}});
    const Csr<T> huge     = rows_of<T>(2, {{{0, T(1)}, {1, h}}, {{0, h}, {1, T(1)}}});
    const Csr<T> rotation = rows_of<T>(2, {{{0, T(0)}, {1, T(1)}}, {{0, T(-1)}, {1, T(0)}}});

    // The expected values rest on the solver drawing the same shadow vector p, so seed,
    // distribution and backend here must agree with the solver's. Only the signs and the ratio of
    // its entries are used, so a positive scaling of p would not matter.
    auto shadow = make_local_vector(this->backend(), Vec<T>(2, T(0)));
    shadow->SetRandomNormal(12345ULL, T(0), T(1));
    const Vec<T> p     = values_of(*shadow);
    const T      sign0 = p[0] < T(0) ? T(-1) : T(1);
    const T      sign1 = p[1] < T(0) ? T(-1) : T(1);
    // For the rotation and b = (1, 0), the first direction is (1, 0) and its image g = (0, -1).
    // The step (p, b) / (p, g) is then p[0] / -p[1].
    const T      beta  = -p[0] / p[1];

    struct Case
    {
        const Csr<T>* A;
        Vec<T>        b;
        const char*   message;
        Vec<T>        x;
        int           iterations;
        Vec<T>        r;
    };
    // For b = (0, 10 sign0) the image is g = (sign0 inf, 10 sign0), so (p, g) is +inf, and -inf
    // for the opposite b. With b = (-10 sign1, 10 sign0) both entries of g overflow and (p, g)
    // becomes inf - inf = NaN. The rotation completes one step to r = (1, beta), where A r =
    // (beta, -1) is orthogonal to r; omega is then 0 times 0.7/0, which is NaN.
    const std::vector<Case> cases = {
        {&zero, {1, 2}, "M(k,k) == 0", {0, 0}, 0, {1, 2}},
        {&huge, {0, 10 * sign0}, "M(k,k) == inf", {0, 0}, 0, {0, 10 * sign0}},
        {&huge, {0, -10 * sign0}, "M(k,k) == inf", {0, 0}, 0, {0, -10 * sign0}},
        {&huge, {-10 * sign1, 10 * sign0}, "M(k,k) == NaN", {0, 0}, 0, {-10 * sign1, 10 * sign0}},
        {&rotation, {1, 0}, "w == NaN", {beta, 0}, 1, {1, beta}},
    };

    for(const Case& c : cases)
    {
        for(bool precond : {false, true})
        {
            SCOPED_TRACE(std::string(c.message) + " for b = (" + std::to_string(c.b[0]) + ", "
                         + std::to_string(c.b[1]) + ")" + (precond ? " with Jacobi" : ""));
            auto                                   A = this->make(*c.A);
            JacobiOf<T>                            jacobi;
            IDR<LocalMatrix<T>, LocalVector<T>, T> solver;
            solver.Init(0, 0, 1e8, 10);
            quietly([&] { set_up<T>(solver, idr<T>(1), *A, precond ? &jacobi : nullptr); });
            const Outcome<T> out = solve_reporting<T>(solver, *A, c.b, c.message);
            expect_near(out.x, c.x, loose_tol<T>(1e-12));
            EXPECT_EQ(out.iterations, c.iterations);
            EXPECT_EQ(out.status, 0);
            const double nr = static_cast<double>(norm(c.r));
            EXPECT_NEAR(out.residual, nr, loose_tol<T>(1e-12) * nr);
        }
    }
}

// A = D + S, D = diag(0.2, 0.3, 0.4, 0.5), S skew and orthogonal (two
// blocks ((0, 1), (-1, 0))): (A r, r) = (D r, r) <= 0.5 |r|^2 and
// |A r| >= 0.95 |r|, so (A r, r) / (|A r| |r|) < 0.7 for every r, and each
// dimension reduction enlarges omega from (t, r) / (t, t) by 0.7 over that
// ratio. The iterates after two and three counted iterations of IDR(1),
// short of the exact solution, follow the method step by step.
TYPED_TEST(solvers, idr_enlarges_omega_when_the_residual_turns_too_far)
{
    using T = typename TypeParam::value_type;
    const int n = 4;
    const Csr<T> turn = rows_of<T>(n, {{{0, T(0.2)}, {1, T(1)}},
                                       {{0, T(-1)}, {1, T(0.3)}},
                                       {{2, T(0.4)}, {3, T(1)}},
                                       {{2, T(-1)}, {3, T(0.5)}}});
    const Vec<double> b = {1, 2, -1, 3};

    auto shadow = make_local_vector(this->backend(), Vec<T>(n, T(0)));
    // The reference needs the vector that the solver uses, so the seed must match. The length of p
    // cancels, because each step uses only quotients of products with p.
    shadow->SetRandomNormal(12345ULL, T(0), T(1));
    Vec<double> p(n);
    for(int i = 0; i < n; ++i)
    {
        p[i] = static_cast<double>(values_of(*shadow)[i]);
    }

    const auto dot = [&](const Vec<double>& u, const Vec<double>& v)
    {
        double d = 0;
        for(int i = 0; i < n; ++i)
        {
            d += u[i] * v[i];
        }
        return d;
    };
    const auto apply = [](const Vec<double>& v)
    {
        // the values of turn as T holds them
        const double d[4] = {static_cast<double>(T(0.2)), static_cast<double>(T(0.3)),
                             static_cast<double>(T(0.4)), static_cast<double>(T(0.5))};
        return Vec<double>{d[0] * v[0] + v[1], -v[0] + d[1] * v[1], d[2] * v[2] + v[3],
                           -v[2] + d[3] * v[3]};
    };
    // IDR(1) from x = 0 for the given number of counted iterations: each is a
    // step in the shadow space; all but the last end with the reduction.
    const auto reference = [&](int iterations)
    {
        Vec<double> x(n, 0.0);
        Vec<double> r = b;
        Vec<double> u(n, 0.0);
        Vec<double> g(n, 0.0);
        // The starting value of m has no effect, because u and g are zero and c is multiplied by
        // them in the first pass.
        double m = 1;
        double omega = 1;
        for(int it = 1;; ++it)
        {
            const double f = dot(p, r);
            const double c = f / m;
            for(int i = 0; i < n; ++i)
            {
                // Since m = (p, g), the vector r - c g has product f - (f / m) m = 0 with p. This
                // line needs the previous g, so it has to run before g is overwritten.
                u[i] = c * u[i] + omega * (r[i] - c * g[i]);
            }
            g = apply(u);
            m = dot(p, g);
            // Chosen so that the new residual is orthogonal to p: (p, r) - beta (p, g) = f - f =
            // 0.
            const double beta = f / m;
            for(int i = 0; i < n; ++i)
            {
                r[i] -= beta * g[i];
                x[i] += beta * u[i];
            }
            if(it == iterations)
            {
                return x;
            }
            const Vec<double> t = apply(r);
            const double rho = std::abs(dot(t, r)) / std::sqrt(dot(t, t) * dot(r, r));
            omega = dot(t, r) / dot(t, t);
            // Confirms that the data really takes the enlarging path; at 0.7 or above omega would
            // be left unchanged.
            EXPECT_LT(rho, 0.7);
            // Because rho is an absolute value, omega keeps its sign. A rho of 0.35, for example,
            // doubles it.
            omega *= 0.7 / rho;
            for(int i = 0; i < n; ++i)
            {
                x[i] += omega * r[i];
                r[i] -= omega * t[i];
            }
        }
    };

    auto A = this->make(turn);
    // Two iterations contain one enlarged reduction and three contain two, so the second run also
    // checks that the steps after an enlargement continue correctly.
    for(int iterations : {2, 3})
    {
        SCOPED_TRACE(std::to_string(iterations) + " iterations");
        IDR<LocalMatrix<T>, LocalVector<T>, T> solver;
        solver.Init(0, 0, 1e8, iterations);
        set_up<T>(solver, idr<T>(1), *A, nullptr);
        Vec<T> rhs(n);
        for(int i = 0; i < n; ++i)
        {
            rhs[i] = static_cast<T>(b[i]);
        }
        const Outcome<T> out = solve(solver, *A, rhs, Vec<T>(n, T(0)));
        EXPECT_EQ(out.iterations, iterations);
        Vec<T> expected(n);
        const Vec<double> x = reference(iterations);
        for(int i = 0; i < n; ++i)
        {
            expected[i] = static_cast<T>(x[i]);
        }
        // the shadow steps amplify rounding (to about 1e-8 in double); a
        // missed enlargement moves the iterates by about 20 per cent
        expect_near(out.x, expected, std::max(loose_tol<T>(1e-12), 1e-6));
    }
}

// The Neumann Laplacian is singular and e0 is not in its range: no iterate
// gets below the residual 1/4 of e0's part along the constant null vector.
// Each method ends without claiming convergence, and GMRES and FGMRES, whose
// space is exhausted with a zero column, end at that breakdown on their last
// finite iterate.
TYPED_TEST(solvers, no_method_reports_convergence_on_a_singular_system)
{
    using T     = typename TypeParam::value_type;
    const int n = 16;

    // A 16 x 1 grid without Dirichlet rows is the 1-D Neumann Laplacian.
    const Csr<T> ref = grid<T>(n, 1, 1.0, 1.0, false);
    const Vec<T> D  = dense(ref);
    Vec<T>       b(n, T(0));
    b[0]            = T(1);
    const Vec<T> x0(n, T(0));
    auto         A = this->make(ref);

    // The symmetric methods are included because the Neumann Laplacian is symmetric, though only
    // semidefinite.
    std::vector<Method<T>> methods = spd_methods<T>();
    for(const Method<T>& m : general_methods<T>())
    {
        methods.push_back(m);
    }

    for(const Method<T>& m : methods)
    {
        for(bool precond : {false, true})
        {
            if(m.needs_preconditioner && !precond)
            {
                continue;
            }
            SCOPED_TRACE(trace(m, precond, "Neumann Laplacian"));
            JacobiOf<T> jacobi;
            auto        solver = m.make();
            solver->Init(0, 1e-6, 1e8, 1000);
            set_up(*solver, m, *A, precond ? &jacobi : nullptr);
            const Outcome<T> out = quietly([&] { return solve(*solver, *A, b, x0); });

            // The residual is recomputed from the returned x, so the messages show the true value
            // and not the solver's own estimate.
            const double res = static_cast<double>(std::abs(norm(residual(D, b, out.x))));
            EXPECT_NE(out.status, 1) << "true residual " << res;
            EXPECT_NE(out.status, 2) << "true residual " << res;
            // The search for GMRES also matches the FGMRES names.
            if(m.name.find("GMRES") != std::string::npos)
            {
                // Restarted after 3 steps the space is never exhausted: the limit ends it.
                EXPECT_EQ(out.status, m.name.find("(30)") != std::string::npos ? 0 : 4);
                for(int i = 0; i < n; ++i)
                {
                    EXPECT_TRUE(std::isfinite(static_cast<double>(out.x[i]))) << "x[" << i << "]";
                }
                // The start residual is the norm of e0, which is 1; minimizing the residual must
                // not end above it.
                EXPECT_LE(res, 1.0);
            }
        }
    }
}
