// Stopping rules inside real solves, BiCGStab(l) far past convergence, and the
// residual norms a solver measures in.
#include "unit_test_solvers_oracle.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace velquin;
using namespace velquin_unit;
using namespace velquin_unit::solvers_test;

using solvers_types = testing::Types<VQ_HA(float), VQ_HA(double)>;
TYPED_TEST_SUITE(solvers, solvers_types, TypedName);

// The solver is kept iterating long after it has the solution, until its own residuals become too
// small to continue. It must then stop by itself, with a finite residual and the solution intact.
TYPED_TEST(solvers, bicgstabl_stops_when_its_residuals_underflow_far_past_convergence)
{
    using T          = typename TypeParam::value_type;
    const double tol = loose_tol<T>(1e-12);
    struct System
    {
        std::string name;
        Csr<T>      A;
    };
    struct Stop
    {
        std::string name;
        double      rel;
        int         min_iter;
    };
    const std::vector<System> systems = {
        {"nonsymmetric 8", nonsymmetric<T>(8)}, {"nonsymmetric 16", nonsymmetric<T>(16)}, {"spd 16", spd<T>(16)}};
    // The first rule has a reachable tolerance but may not use it before iteration 1000, which is
    // also the cap. The second has tolerances of zero, so ordinary convergence does not end it
    // either.
    const std::vector<Stop> stops = {{"minimum iteration count", tol, 1000}, {"zero tolerances", 0, 0}};

    for(const System& s : systems)
    {
        const int    n  = s.A.n;
        const Vec<T> D  = dense(s.A);
        const Vec<T> b  = rhs<T>(n);
        const Vec<T> x0 = start<T>(n);
        auto         A  = this->make(s.A);
        for(const Stop& stop : stops)
        {
            for(int l : {1, 2, 4})
            {
                const Method<T> m = bicgstabl<T>(l);
                for(bool precond : {false, true})
                {
                    SCOPED_TRACE(trace(m, precond, s.name + ", " + stop.name));
                    JacobiOf<T> jacobi;
                    auto        solver = m.make();
                    solver->Init(0, stop.rel, 1e8, stop.min_iter, 1000);
                    solver->SetResidualNorm(1);
                    set_up(*solver, m, *A, precond ? &jacobi : nullptr);
                    const Outcome<T> out = quietly([&] { return solve(*solver, *A, b, x0); });

                    // Status 0 means that none of the tolerances or the cap ended the solve;
                    // together with fewer than 1000 iterations it shows that the solver stopped on
                    // its own.
                    EXPECT_EQ(out.status, 0);
                    EXPECT_LT(out.iterations, 1000);
                    EXPECT_TRUE(std::isfinite(out.residual)) << out.residual;
                    // The error bound uses tol even for the zero-tolerance rule, where stop.rel
                    // would leave no room for rounding.
                    expect_near(out.x, dense_solve(D, b), solution_tol(D, b, x0, tol, 1, precond));
                }
            }
        }
    }
}

// A threshold is placed between the dense GMRES residuals of steps 2 and 3, so step 3 is the first
// to meet it. The cap is set to 3 as well, which lets all three rules share the same expected
// iterate count and residual.
TYPED_TEST(solvers, each_tolerance_stops_at_the_first_iteration_that_meets_it)
{
    using T                   = typename TypeParam::value_type;
    const Csr<T>           ref = nonsymmetric<T>(8);
    const GmresSequence<T> s   = gmres_sequence(ref, 5);
    for(int j = 1; j <= 5; ++j)
    {
        // Each step must cut the residual by more than a tenth, otherwise the threshold below
        // could lie within rounding of a neighbouring step.
        EXPECT_LT(s.res[j], 0.9 * s.res[j - 1]) << "step " << j;
    }
    auto            A = this->make(ref);
    const Method<T> m = with_basis<GMRES, T>("GMRES", 30);

    // The geometric mean is equally far from both residuals in ratio: 0.04 and 0.01 would give
    // 0.02, a factor of two from each.
    const double between = static_cast<double>(T(std::sqrt(s.res[2] * s.res[3])));
    struct Rule
    {
        std::string name;
        double      abs;
        double      rel;
        int         max_iter;
        int         status;
        std::string report;
    };
    // Each rule disables the others with zeros or a large cap. The relative threshold is divided
    // by the starting residual, since that is its reference: 0.02 with a start of 2 becomes 0.01.
    const std::vector<Rule> rules = {
        {"absolute", between, 0, 100, 1, "ABSOLUTE criteria"},
        {"relative", 0, between / static_cast<double>(s.res[0]), 100, 2, "RELATIVE criteria"},
        {"maximum iterations", 0, 0, 3, 4, "MAX ITER criteria"},
    };

    for(const Rule& rule : rules)
    {
        SCOPED_TRACE(rule.name);
        auto solver = m.make();
        solver->InitTol(rule.abs, rule.rel, 1e8);
        solver->InitMaxIter(rule.max_iter);
        set_up(*solver, m, *A, nullptr);
        // solve_reporting looks for the rule's message on standard output, so the solver has to be
        // verbose during the solve.
        solver->Verbose(1);
        const Outcome<T> out = solve_reporting(*solver, *A, s.b, rule.report);

        EXPECT_EQ(out.iterations, 3);
        EXPECT_EQ(out.status, rule.status);
        EXPECT_NEAR(out.residual, s.res[3], loose_tol<T>(1e-10) * s.res[3]);
    }
}

// Jacobi-preconditioned Richardson with relaxation 3 grows its residual on this matrix. The dense
// reference finds the first step whose relative residual reaches 100, and the divergence limit is
// set so that the solver should stop exactly there.
TYPED_TEST(solvers, divergence_tolerance_stops_a_diverging_iteration)
{
    using T             = typename TypeParam::value_type;
    const Csr<T> ref    = spd<T>(8);
    const Vec<T> D      = dense(ref);
    const Vec<T> b      = rhs<T>(8);
    const Op<T>  M      = preconditioner(D, true);
    const T      r0     = norm(b);
    const Vec<T> zeros(8, T(0));
    // The residual after j steps relative to the start; the start is zero, so the initial residual
    // is b. Every call repeats the iteration from the beginning.
    const auto   ratio  = [&](int j) {
        return norm(residual(D, b, richardson_iterate(D, b, zeros, j, M, T(3)))) / r0;
    };

    int    first = -1;
    double below = 0;
    // The search ends at the first ratio of 100 or more, while below keeps the largest ratio seen
    // before it, even if the growth is not monotonic. If 99 steps are not enough, first stays -1
    // and the assertion ends the test.
    for(int j = 1; j < 100 && first < 0; ++j)
    {
        const T r = ratio(j);
        if(r >= T(100))
        {
            first = j;
        }
        else
        {
            below = std::max(below, static_cast<double>(r));
        }
    }
    ASSERT_GT(first, 0);
    const double ratio_first = static_cast<double>(ratio(first));

    auto                                          A = this->make(ref);
    JacobiOf<T>                                   jacobi;
    FixedPoint<LocalMatrix<T>, LocalVector<T>, T> solver;
    solver.SetRelaxation(T(3));
    // The limit is the geometric mean of the two ratios, above the earlier steps and below the
    // first large one: 50 and 200 would give 100.
    solver.Init(0, 0, std::sqrt(below * ratio_first), 1000);
    set_up(solver, fixed_point<T>(), *A, &jacobi);
    solver.Verbose(1);
    const Outcome<T> out = solve_reporting<T>(solver, *A, b, "DIVERGENCE criteria");

    EXPECT_EQ(out.iterations, first);
    EXPECT_EQ(out.status, 3);
    expect_near(out.x, richardson_iterate(D, b, zeros, first, M, T(3)), loose_tol<T>(1e-10));
}

// Tolerances are chosen that are met before step 4, with a minimum of four iterations, so a solver
// that ignores the minimum would stop too early. The iterates are checked as well, to show that
// the extra steps are really carried out.
TYPED_TEST(solvers, minimum_iteration_count_delays_convergence)
{
    using T                   = typename TypeParam::value_type;
    const Csr<T>           ref = nonsymmetric<T>(8);
    const GmresSequence<T> s   = gmres_sequence(ref, 4);
    // Just below the relative residual of step 1, so that step misses it and a later one meets it:
    // residuals of 1 and 0.5 would give 0.495.
    const double           rel = 0.99 * s.res[1] / s.res[0];
    const Vec<T>           zeros(8, T(0));
    const double           tol = loose_tol<T>(1e-10);
    auto                   A   = this->make(ref);

    {
        const Method<T> m = with_basis<GMRES, T>("GMRES", 30);
        SCOPED_TRACE(m.name);
        auto solver = m.make();
        // In the five-argument Init the minimum count comes before the maximum, here 4 and 100.
        solver->Init(0, rel, 1e8, 4, 100);
        set_up(*solver, m, *A, nullptr);
        const Outcome<T> out = solve(*solver, *A, s.b, zeros);
        EXPECT_EQ(out.iterations, 4);
        // The relative tolerance is still reported as the reason, although it was held back until
        // step 4.
        EXPECT_EQ(out.status, 2);
        expect_near(out.x, s.x[4], tol);
    }
    {
        SCOPED_TRACE("CG");
        const Method<T> m   = method<CG, T>("CG");
        const Csr<T>    sym = spd<T>(8);
        auto            S   = this->make(sym);
        auto            solver = m.make();
        // The minimum is set through InitMinIter this time, after an Init without one. The weak
        // tolerance of 0.999 leaves the minimum to decide when CG stops.
        solver->Init(0, 0.999, 1e8, 100);
        solver->InitMinIter(4);
        set_up(*solver, m, *S, nullptr);
        const Outcome<T> out = solve(*solver, *S, s.b, zeros);
        EXPECT_EQ(out.iterations, 4);
        expect_near(out.x, galerkin_iterate(dense(sym), s.b, zeros, 4, identity<T>), tol);
    }

    // The reference for a restarted method: four steps with a basis of 2 run as two cycles of two,
    // the second starting from the result of the first.
    const auto restarted_gmres = [&](int basis) {
        const Cycle<T> cycle = [&](const Vec<T>& x, int steps) {
            return min_residual_iterate(s.D, s.b, x, steps, identity<T>, identity<T>);
        };
        return restarted(cycle, zeros, 4, basis);
    };
    struct Case
    {
        Method<T> method;
        Vec<T>    x;
    };
    // BiCGStab(2) gets an empty vector, which means that only its iteration count is checked.
    const std::vector<Case> cases = {{with_basis<GMRES, T>("GMRES", 2), restarted_gmres(2)},
                                     {with_basis<FGMRES, T>("FGMRES", 2), restarted_gmres(2)},
                                     {bicgstabl<T>(2), {}}};
    for(const Case& c : cases)
    {
        SCOPED_TRACE(c.method.name);
        auto solver = c.method.make();
        solver->Init(0, rel, 1e8, 4, 100);
        set_up(*solver, c.method, *A, nullptr);
        const Outcome<T> out = solve(*solver, *A, s.b, zeros);
        EXPECT_EQ(out.iterations, 4);
        if(!c.x.empty())
        {
            expect_near(out.x, c.x, tol);
        }
    }
}

// With the matrix 2 I, a right-hand side of ones and a zero start, the first step lands exactly on
// 0.5. The solve must end there despite a minimum of 3, since a zero residual leaves nothing to
// build further steps from.
TYPED_TEST(solvers, an_exact_step_below_the_minimum_iteration_count_stops_the_solve)
{
    using T = typename TypeParam::value_type;
    auto A  = this->make(diagonal<T>({2, 2, 2, 2}));
    const std::vector<Method<T>> methods = {with_basis<GMRES, T>("GMRES", 1),
                                            with_basis<GMRES, T>("GMRES", 2),
                                            with_basis<FGMRES, T>("FGMRES", 1),
                                            with_basis<FGMRES, T>("FGMRES", 2),
                                            bicgstabl<T>(1),
                                            bicgstabl<T>(2),
                                            idr<T>(1),
                                            idr<T>(2)};
    for(const Method<T>& m : methods)
    {
        for(bool precond : {false, true})
        {
            SCOPED_TRACE(trace(m, precond, ""));
            JacobiOf<T> jacobi;
            auto        solver = m.make();
            solver->Init(0, 0, 1e8, 3, 10);
            set_up(*solver, m, *A, precond ? &jacobi : nullptr);
            Outcome<T>        out;
            const std::string log = logged([&] { out = solve(*solver, *A, Vec<T>(4, T(1)), Vec<T>(4, T(0))); });

            // The early end has to look like an ordinary finish, so the log may not contain
            // breakdown messages.
            EXPECT_EQ(log.find("rho == 0"), std::string::npos) << log;
            EXPECT_EQ(log.find("break down"), std::string::npos) << log;
            // Exact comparison works because 1, 2 and 0.5 are represented exactly in float and
            // double.
            EXPECT_EQ(out.x, Vec<T>(4, T(0.5)));
            // BiCGStab(l) reports 0 iterations when it ends inside its first cycle, while the
            // GMRES variants and IDR count the step.
            EXPECT_EQ(out.iterations, is_bicgstabl(m) ? 0 : 1);
            // Neither a tolerance nor the cap is credited, as the solve ended below the minimum
            // count.
            EXPECT_EQ(out.status, 0);
            EXPECT_EQ(out.residual, 0.0);
        }
    }
}

TYPED_TEST(solvers, every_solver_reaches_the_solution_with_each_residual_norm)
{
    using T = typename TypeParam::value_type;
    for(const Problem<T>& p : problems<T>(16))
    {
        const Vec<T> x       = dense_solve(dense(p.A), rhs<T>(16));
        // The search matches FGMRES too; these methods are run only with norm 2.
        const bool   l2_only = p.method.name.find("GMRES") != std::string::npos;
        for(bool precond : {false, true})
        {
            if(!precond && p.method.needs_preconditioner)
            {
                continue;
            }
            for(int norm_type : {1, 2, 3})
            {
                if(l2_only && norm_type != 2)
                {
                    continue;
                }
                SCOPED_TRACE(trace(p.method, precond, "norm " + std::to_string(norm_type)));
                const Outcome<T> out = converge(this->backend(), p, precond, norm_type, 16);
                EXPECT_TRUE(out.status == 1 || out.status == 2) << "status " << out.status;
                // The bound is derived from the same start, tolerance and norm that converge used,
                // so it fits what the solver measured.
                expect_near(out.x, x, converged_tol(p, precond, norm_type, 16));
            }
        }
    }
}

// CG is stopped after exactly three steps, and its reported residual is compared with the residual
// of the dense Galerkin iterate in each norm. Norm 3 is the maximum norm, which also has to name
// the entry that attains it.
TYPED_TEST(solvers, current_residual_is_measured_in_the_chosen_norm)
{
    using T          = typename TypeParam::value_type;
    const Csr<T> ref = spd<T>(8);
    const Vec<T> D   = dense(ref);
    const Vec<T> b   = rhs<T>(8);
    const Vec<T> x0  = start<T>(8);
    const Vec<T> r   = residual(D, b, galerkin_iterate(D, b, x0, 3, identity<T>));
    auto         A   = this->make(ref);

    int64_t index = 0;
    for(size_t i = 1; i < r.size(); ++i)
    {
        if(std::abs(r[i]) > std::abs(r[index]))
        {
            index = static_cast<int64_t>(i);
        }
    }
    // Every other entry must be under 99% of the largest, for example below 1.98 when the largest
    // is 2, so that rounding in the solver cannot move the maximum to another index.
    for(size_t i = 0; i < r.size(); ++i)
    {
        ASSERT_TRUE(static_cast<int64_t>(i) == index
                    || std::abs(static_cast<double>(r[i])) < 0.99 * std::abs(static_cast<double>(r[index])));
    }

    for(int type : {1, 2, 3})
    {
        SCOPED_TRACE("norm " + std::to_string(type));
        // A new solver for each norm, so that no index or residual carries over from the previous
        // one.
        CG<LocalMatrix<T>, LocalVector<T>, T> solver;
        solver.Init(0, 0, 1e8, 3);
        solver.SetResidualNorm(type);
        set_up<T>(solver, method<CG, T>("CG"), *A, nullptr);
        const Outcome<T> out      = solve<T>(solver, *A, b, x0);
        const double     expected = norm_of_kind(r, type);
        EXPECT_NEAR(out.residual, expected, loose_tol<T>(1e-10) * expected);
        if(type == 3)
        {
            EXPECT_EQ(solver.GetAmaxResidualIndex(), index);
        }
        else
        {
            // Outside the maximum norm the index is -1 and a message is printed, so standard
            // output is captured around the call.
            testing::internal::CaptureStdout();
            EXPECT_EQ(solver.GetAmaxResidualIndex(), -1);
            const std::string text = testing::internal::GetCapturedStdout();
            EXPECT_NE(text.find("only available when using Linf"), std::string::npos);
        }
    }
}
