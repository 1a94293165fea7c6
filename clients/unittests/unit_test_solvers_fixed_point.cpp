// FixedPoint: the relaxed Richardson iteration, its zero start and its need
// for a preconditioner.
#include "unit_test_solvers.hpp"

#include "solvers/preconditioners/preconditioner.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

using namespace velquin;
using namespace velquin_unit;
using namespace velquin_unit::solvers_test;

namespace
{
template <typename T>
using FixedPointOf = FixedPoint<LocalMatrix<T>, LocalVector<T>, T>;
template <typename T>
using JacobiOf = Jacobi<LocalMatrix<T>, LocalVector<T>, T>;
} // namespace

using solvers_types = testing::Types<VQ_HA(float), VQ_HA(double)>;
TYPED_TEST_SUITE(solvers, solvers_types, TypedName);

// Replays k steps x += omega M^-1 (b - A x) on a dense copy and compares them with the solver, for
// k = 0 to 3, as solver and as smoother. Solve is checked from the start vector x0, SolveZeroSol
// from zero.
TYPED_TEST(solvers, fixed_point_iterates_follow_the_relaxed_richardson_recurrence)
{
    using T         = typename TypeParam::value_type;
    const int    n  = 8;
    const Csr<T> ref = nonsymmetric<T>(n);
    const Vec<T> D   = dense(ref);
    const Vec<T> b   = rhs<T>(n);
    const Vec<T> x0  = start<T>(n);
    const Op<T>  M   = preconditioner(D, true);
    const double tol = loose_tol<T>(1e-12);
    auto         A   = this->make(ref);

    for(double omega : {1.0, 0.5})
    {
        for(bool smoother : {false, true})
        {
            // k = 0 is included on purpose: the expected vector is then the replay after no step
            // at all, so the solve must leave its start alone.
            for(int k = 0; k <= 3; ++k)
            {
                SCOPED_TRACE(std::string(smoother ? "smoother" : "solver") + ", omega "
                             + std::to_string(omega) + ", " + std::to_string(k) + " iterations");
                JacobiOf<T>     jacobi;
                FixedPointOf<T> solver;
                if(smoother)
                {
                    solver.FlagSmoother();
                }
                // With omega 1 the setter is not called, so this pass also holds the solver's
                // default relaxation to 1.
                if(omega != 1.0)
                {
                    solver.SetRelaxation(T(omega));
                }
                // Both convergence tolerances are zero, so the limit k decides how many steps are
                // compared.
                solver.Init(0.0, 0.0, 1e8, k);
                set_up<T>(solver, *A, &jacobi);

                const Outcome<T> out = solve(solver, *A, b, x0);
                expect_near(out.x, richardson_iterate(D, b, x0, k, M, T(omega)), tol);

                // Without an iteration the zero-start result is plain zero, which has its own test
                // below, and the status expected here would not apply.
                if(k != 0)
                {
                    // A solver stopped by its iteration limit reports 4; a smoother runs the same
                    // sweeps but leaves the status at 0.
                    EXPECT_EQ(out.status, smoother ? 0 : 4);

                    auto r = make_local_vector(*A, b);
                    // The old content 1000 must not enter the result. If SolveZeroSol read it as a
                    // start, the iterate would differ from the replay that begins at zero.
                    auto x = make_local_vector(*A, Vec<T>(n, T(1000)));
                    solver.SolveZeroSol(*r, x.get());
                    expect_near(
                        values_of(*x), richardson_iterate(D, b, Vec<T>(n, T(0)), k, M, T(omega)), tol);
                }
            }
        }
    }
}

// From x = 0 one step is omega M^-1 b, to the bit as the preconditioner's
// result scaled by omega (the plain iteration leaves that result unscaled).
TYPED_TEST(solvers, fixed_point_first_step_from_zero_is_the_scaled_preconditioner_result)
{
    using T         = typename TypeParam::value_type;
    const int    n  = 8;
    const Csr<T> ref = nonsymmetric<T>(n);
    auto         A   = this->make(ref);
    auto         r   = make_local_vector(*A, rhs<T>(n));

    // Scaling by 0.5 is exact in binary, so only 0.7 can expose a result that was rounded in
    // another order.
    for(double omega : {1.0, 0.5, 0.7})
    {
        for(bool smoother : {false, true})
        {
            SCOPED_TRACE(std::string(smoother ? "smoother" : "solver") + ", omega "
                         + std::to_string(omega));
            JacobiOf<T>     jacobi;
            FixedPointOf<T> solver;
            if(smoother)
            {
                solver.FlagSmoother();
            }
            solver.SetRelaxation(T(omega));
            solver.Init(0.0, 0.0, 1e8, 1);
            set_up<T>(solver, *A, &jacobi);

            auto expected = make_local_vector(*A, Vec<T>(n, T(0)));
            // Jacobi can be applied directly here because set_up has already built it together
            // with the solver.
            jacobi.Solve(*r, expected.get());
            expected->Scale(T(omega));

            auto x = make_local_vector(*A, Vec<T>(n, T(1000)));
            solver.SolveZeroSol(*r, x.get());
            // The comparison is exact, without a tolerance: any extra operation that changes the
            // rounding fails it.
            EXPECT_EQ(values_of(*x), values_of(*expected));
        }
    }
}

// SolveZeroSol has to write zeros itself when no step runs. The output vector starts at 1000, so a
// return that leaves it untouched is caught.
TYPED_TEST(solvers, fixed_point_solve_zero_sol_returns_zero_when_it_does_not_iterate)
{
    using T      = typename TypeParam::value_type;
    const int n  = 8;
    auto      A  = this->make(spd<T>(n));

    struct Case
    {
        std::string name;
        bool        smoother;
        int         max_iter;
        Vec<T>      b;
    };
    // The first case allows 10 iterations but has nothing to correct, as b = 0 is solved by x = 0.
    // The other two have a nonzero b and a limit of 0.
    const std::vector<Case> cases = {
        {"zero right-hand side", false, 10, Vec<T>(n, T(0))},
        {"no iterations", false, 0, rhs<T>(n)},
        {"smoother without sweeps", true, 0, rhs<T>(n)},
    };

    for(const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        JacobiOf<T>     jacobi;
        FixedPointOf<T> solver;
        if(c.smoother)
        {
            solver.FlagSmoother();
        }
        solver.Init(0.0, 0.0, 1e8, c.max_iter);
        set_up<T>(solver, *A, &jacobi);

        auto r = make_local_vector(*A, c.b);
        auto x = make_local_vector(*A, Vec<T>(n, T(1000)));
        solver.SolveZeroSol(*r, x.get());
        EXPECT_EQ(values_of(*x), Vec<T>(n, T(0)));
    }
}

TYPED_TEST(solvers, fixed_point_needs_a_preconditioner)
{
    using T = typename TypeParam::value_type;

    auto            A = this->make(spd<T>(4));
    FixedPointOf<T> solver;
    solver.SetOperator(*A);

    // The block runs in a child process. The SIGABRT handler turns the abort of the failed check
    // into a normal exit, which ExitedWithCode needs, since it does not match a death by signal.
    EXPECT_EXIT(
        {
            death_test_watchdog();
            std::signal(SIGABRT, exit_on_abort);
            solver.Build();
        },
        testing::ExitedWithCode(1),
        "precond_ != NULL");
}
