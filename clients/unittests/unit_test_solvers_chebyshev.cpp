// Chebyshev iteration on real systems: convergence, bound repairs, refused
// bounds and the reference recurrence.
#include "unit_test_solvers.hpp"

#include "solvers/chebyshev.hpp"
#include "solvers/preconditioners/preconditioner.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>

using namespace velquin;
using namespace velquin_unit;
using namespace velquin_unit::solvers_test;

namespace
{
template <typename T>
using ChebyshevOf = Chebyshev<LocalMatrix<T>, LocalVector<T>, T>;
template <typename T>
using JacobiOf = Jacobi<LocalMatrix<T>, LocalVector<T>, T>;

// Serves as the relative stopping tolerance and again as input to solution_tol, so the allowed
// error follows the point at which the solver stopped.
template <typename T>
double tight_tol()
{
    return loose_tol<T>(1e-12);
}

// Bound for comparing iterates after a fixed number of steps, where only rounding separates solver
// and reference.
template <typename T>
double iterate_tol()
{
    return loose_tol<T>(1e-10);
}

std::string set_label(double lo, double hi)
{
    return "Set(" + std::to_string(lo) + ", " + std::to_string(hi) + ")";
}
} // namespace

using solvers_types = testing::Types<VQ_HA(float), VQ_HA(double)>;
TYPED_TEST_SUITE(solvers, solvers_types, TypedName);

// Scales one matrix by 0.01, 1 and 100 and expects convergence by the relative criterion, status
// 2, when the bounds are scaled along with it.
TYPED_TEST(solvers, chebyshev_converges_with_bounds_of_the_spectrum)
{
    using T      = typename TypeParam::value_type;
    const int n  = 8;
    const Vec<T> b = rhs<T>(n);
    const Vec<T> x0(n, T(0));

    for(double s : {0.01, 1.0, 100.0})
    {
        const Csr<T> ref = transformed(spd<T>(n), [s](int, int, T v) { return v * T(s); });
        auto         A   = this->make(ref);
        const Vec<T> D   = dense(ref);

        for(bool precond : {false, true})
        {
            SCOPED_TRACE(std::string(precond ? "with Jacobi" : "without preconditioner")
                         + ", scale " + std::to_string(s));
            JacobiOf<T>    jacobi;
            ChebyshevOf<T> solver;
            if(precond)
            {
                // These bounds do not depend on s: scaling A scales its diagonal too, so the
                // factor cancels in the Jacobi-preconditioned matrix. Without Jacobi the bounds
                // have to grow with s.
                solver.Set(T(1.0 / 3.0), T(5.0 / 3.0));
            }
            else
            {
                solver.Set(T(s), T(10.0 * s));
            }
            solver.Init(0.0, tight_tol<T>(), 1e8, 1000);
            set_up<T>(solver, *A, precond ? &jacobi : nullptr);

            const Outcome<T> out = solve(solver, *A, b, x0);
            EXPECT_EQ(out.status, 2);
            expect_near(out.x, dense_solve(D, b), solution_tol(D, b, x0, tight_tol<T>(), 2, precond));
        }
    }
}

// When one bound is zero or has the wrong sign, the other is kept and a thirtieth of it takes the
// place of the bad one. Solves with such bounds must match the reference run with the repaired
// pair.
TYPED_TEST(solvers, chebyshev_replaces_a_lower_bound_that_is_not_positive)
{
    using T       = typename TypeParam::value_type;
    const int n   = 8;
    const Vec<T> b  = rhs<T>(n);
    const Vec<T> x0 = start<T>(n);

    struct Run
    {
        // A reference, so the matrices must outlive the runs; pos and neg are named locals for
        // that reason.
        const Csr<T>&                         ref;
        std::vector<std::pair<double, double>> bounds;
        T                                     lo;
        T                                     hi;
    };
    const Csr<T> pos = spd<T>(n);
    const Csr<T> neg = transformed(pos, [](int, int, T v) { return -v; });
    // From 10 the repaired bound is 10/30 = 1/3, and from -10 it is -1/3. Both argument orders are
    // listed, since (10, 0) must act like (0, 10).
    const std::vector<Run> runs = {
        {pos, {{0, 10}, {-1, 10}, {10, 0}, {10, -1}}, T(1.0 / 3.0), T(10)},
        {neg, {{-10, 0}, {0, -10}}, T(-10), T(-1.0 / 3.0)},
    };

    for(const Run& run : runs)
    {
        auto         A = this->make(run.ref);
        const Vec<T> D = dense(run.ref);
        // Computed once per matrix, because all pairs of bounds in a run have to lead to the same
        // iterate.
        const Vec<T> expected = chebyshev_iterate(D, b, x0, 4, Op<T>(identity<T>), run.lo, run.hi);

        for(const auto& bounds : run.bounds)
        {
            SCOPED_TRACE(set_label(bounds.first, bounds.second));
            ChebyshevOf<T> solver;
            logged([&] { solver.Set(T(bounds.first), T(bounds.second)); });
            // Zero tolerances make the solver take exactly four steps, matching the count given to
            // the reference.
            solver.Init(0.0, 0.0, 1e8, 4);
            set_up<T>(solver, *A, nullptr);

            const Outcome<T> out = solve(solver, *A, b, x0);
            EXPECT_EQ(out.iterations, 4);
            expect_near(out.x, expected, iterate_tol<T>());
        }
    }
}

// Some bounds cannot be repaired: a thirtieth of 0 is still 0, and NaN or infinity gives no usable
// segment. Set must then end the process with exit code 1.
TYPED_TEST(solvers, chebyshev_rejects_bounds_that_are_not_finite_or_whose_segment_contains_0)
{
    using T           = typename TypeParam::value_type;
    const double nan  = std::fabs(std::numeric_limits<double>::quiet_NaN());
    const double inf  = std::numeric_limits<double>::infinity();
    // The part [^;]* cannot cross a semicolon, so the source name has to stand in the File field
    // itself.
    const char*  report = "Fatal error - the program will be terminated.*File: [^;]*chebyshev\\.cpp;";

    for(const auto& bounds : std::vector<std::pair<double, double>>{
            {0, 0}, {nan, 10}, {1, nan}, {1, inf}, {-inf, inf}})
    {
        SCOPED_TRACE(set_label(bounds.first, bounds.second));
        ChebyshevOf<T> solver;
        // The statement runs in a child process, and its output is matched on stderr only, hence
        // the redirection. It must come before Set, which does not return.
        EXPECT_EXIT(
            {
                death_test_watchdog();
                stdout_to_stderr();
                solver.Set(T(bounds.first), T(bounds.second));
            },
            testing::ExitedWithCode(1),
            report);
    }
}

// Checks each of the first four iterates, with and without Jacobi. Every count starts a fresh
// solver from x0, so the first failing count shows the step at which the recurrence departs.
TYPED_TEST(solvers, chebyshev_iterates_follow_the_chebyshev_recurrence)
{
    using T        = typename TypeParam::value_type;
    const int n    = 8;
    const Csr<T> ref = spd<T>(n);
    const Vec<T> D   = dense(ref);
    const Vec<T> b   = rhs<T>(n);
    const Vec<T> x0  = start<T>(n);
    auto         A   = this->make(ref);

    struct Case
    {
        std::string name;
        Vec<T>      x;
        Vec<T>      expected;
    };
    std::vector<Case> cases;

    for(bool precond : {false, true})
    {
        // The solver and the reference get the same bounds, already rounded to T, so the choice of
        // bounds adds no difference between them.
        const T lo = precond ? T(1.0 / 3.0) : T(1);
        const T hi = precond ? T(5.0 / 3.0) : T(10);
        for(int k = 1; k <= 4; ++k)
        {
            const std::string name
                = std::string(precond ? "with Jacobi, " : "") + std::to_string(k) + " iterations";
            SCOPED_TRACE(name);
            JacobiOf<T>    jacobi;
            ChebyshevOf<T> solver;
            solver.Set(lo, hi);
            solver.Init(0.0, 0.0, 1e8, k);
            set_up<T>(solver, *A, precond ? &jacobi : nullptr);

            const Outcome<T> out = solve(solver, *A, b, x0);
            EXPECT_EQ(out.iterations, k);
            EXPECT_EQ(out.status, 4);
            cases.push_back(
                {name, out.x, chebyshev_iterate(D, b, x0, k, preconditioner(D, precond), lo, hi)});
        }
    }

    // Comparisons follow after all runs are done, with the name of the case restored in the trace.
    for(const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        expect_near(c.x, c.expected, iterate_tol<T>());
    }
}
