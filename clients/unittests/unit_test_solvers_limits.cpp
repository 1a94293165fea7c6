// Stopping limits: a non-finite residual, a divergence tolerance below one and
// non-finite tolerances.
#include "unit_test_solvers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace velquin;
using namespace velquin_unit;
using namespace velquin_unit::solvers_test;

using solvers_types = testing::Types<VQ_HA(float), VQ_HA(double)>;
TYPED_TEST_SUITE(solvers, solvers_types, TypedName);

// Forces a division by zero in the first step. With A = diag(1, -1) and r = p = (1, 1), p'Ap = 1 -
// 1 = 0, so alpha = 2/0 is infinite and so is the new residual. The solve must end there instead
// of using up its 10 iterations.
TYPED_TEST(solvers, cg_stops_with_status_zero_when_the_residual_is_not_finite)
{
    using T = typename TypeParam::value_type;
    auto  A = this->make(diagonal<T>({T(1), T(-1)}));

    CG<LocalMatrix<T>, LocalVector<T>, T> solver;
    solver.Init(0.0, 1e-10, 1e8, 10);
    set_up<T>(solver, method<CG, T>("CG"), *A, nullptr);
    // The report checked below is printed to stdout, so the solver must not be silent.
    solver.Verbose(1);

    testing::internal::CaptureStdout();
    const Outcome<T>  out    = solve(solver, *A, Vec<T>{T(1), T(1)}, Vec<T>{T(0), T(0)});
    const std::string output = testing::internal::GetCapturedStdout();

    EXPECT_NE(output.find("Residual = "), std::string::npos) << output;
    EXPECT_NE(output.find("NO criteria"), std::string::npos) << output;
    EXPECT_EQ(out.iterations, 1);
    EXPECT_EQ(out.status, 0);
    EXPECT_FALSE(std::isfinite(out.residual));
}

// A divergence limit of 1e-3 times the initial residual is exceeded even while the residual falls.
// The iteration count then tells where each method checks first: BiCGStab(l) before any step,
// GMRES after one.
TYPED_TEST(solvers, divergence_tolerance_below_one_stops_at_the_first_check)
{
    using T = typename TypeParam::value_type;
    auto  A = this->make(nonsymmetric<T>(8));

    for(const Method<T>& m : {with_basis<GMRES, T>("GMRES", 30), bicgstabl<T>(2)})
    {
        SCOPED_TRACE(m.name);
        auto solver = m.make();
        solver->Init(0.0, 0.0, 1e-3, 100);
        set_up<T>(*solver, m, *A, nullptr);

        const Outcome<T> out = solve(*solver, *A, rhs<T>(8), Vec<T>(8, T(0)));
        // Tests for a prefix. The open parenthesis keeps a plain BiCGStab from matching.
        const bool       is_bicgstabl = m.name.rfind("BiCGStab(", 0) == 0;
        EXPECT_EQ(out.status, 3);
        EXPECT_EQ(out.iterations, is_bicgstabl ? 0 : 1);
    }
}

TYPED_TEST(solvers, non_finite_tolerances_are_reported)
{
    using T          = typename TypeParam::value_type;
    // fabs clears the sign bit, so the value cannot print as "-nan".
    const double nan = std::fabs(std::numeric_limits<double>::quiet_NaN());
    const double inf = std::numeric_limits<double>::infinity();
    auto         A   = this->make(spd<T>(8));

    CG<LocalMatrix<T>, LocalVector<T>, T> solver;
    // The nan texts can only come from Init and the inf text only from InitTol, so both calls have
    // to report their values.
    const std::string text = logged([&] {
        solver.Init(nan, 0.0, nan, 3);
        solver.InitTol(0.0, inf, 1e8);
    });
    EXPECT_NE(text.find("Abs tol = nan"), std::string::npos) << text;
    EXPECT_NE(text.find("Rel tol = inf"), std::string::npos) << text;
    EXPECT_NE(text.find("Div tol = nan"), std::string::npos) << text;

    const Outcome<T> out = quietly([&] {
        // InitTol leaves the limit of 3 from Init in place. Comparisons with NaN are false, so
        // neither convergence nor divergence is detected and the limit ends the solve with status
        // 4.
        solver.InitTol(nan, 0.0, nan);
        set_up<T>(solver, method<CG, T>("CG"), *A, nullptr);
        return solve(solver, *A, rhs<T>(8), Vec<T>(8, T(0)));
    });
    EXPECT_EQ(out.iterations, 3);
    EXPECT_EQ(out.status, 4);
}
