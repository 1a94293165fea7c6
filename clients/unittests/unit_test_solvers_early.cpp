// Every solver configuration returns at once when there is nothing to do.
#include "unit_test_solvers.hpp"

#include "solvers/preconditioners/preconditioner.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

using namespace velquin;
using namespace velquin_unit;
using namespace velquin_unit::solvers_test;

namespace
{
template <typename T>
using JacobiOf = Jacobi<LocalMatrix<T>, LocalVector<T>, T>;

// The entries repeat -2, -1, 0, 1, 2, so n = 8 gives -2, -1, 0, 1, 2, -2, -1, 0. Small integers
// are exact in float and double, which keeps rounding out of the products with the matrix.
template <typename T>
Vec<T> exact_solution(int n)
{
    Vec<T> x(n);
    for(int i = 0; i < n; ++i)
    {
        x[i] = T((i % 5) - 2);
    }
    return x;
}
} // namespace

using solvers_types = testing::Types<VQ_HA(float), VQ_HA(double)>;
TYPED_TEST_SUITE(solvers, solvers_types, TypedName);

TYPED_TEST(solvers, solvers_return_at_once_when_the_initial_guess_solves_the_system)
{
    using T           = typename TypeParam::value_type;
    const int    n    = 8;
    const Vec<T> exact = exact_solution<T>(n);

    for(const Problem<T>& p : problems<T>(n))
    {
        auto         A = this->make(p.A);
        const Vec<T> b = multiply(dense(p.A), exact);

        for(bool jacobi : {false, true})
        {
            // A method that needs a preconditioner has no bare variant to test.
            if(!jacobi && p.method.needs_preconditioner)
            {
                continue;
            }
            for(bool zero : {true, false})
            {
                SCOPED_TRACE(trace(p.method, jacobi, zero ? "zero right-hand side" : "exact initial guess"));
                JacobiOf<T> precond;
                auto        solver = p.method.make();
                // With an absolute tolerance of 0.0, status 1 requires an initial residual of
                // exactly zero; nearly zero would not do.
                solver->Init(0.0, 1e-10, 1e8, 100);
                set_up<T>(*solver, p.method, *A, jacobi ? &precond : nullptr);

                // Both variants make b - A x0 vanish: zero for both vectors, or the exact solution
                // with its own right-hand side.
                const Vec<T> x0 = zero ? Vec<T>(n, T(0)) : exact;
                const Vec<T> r  = zero ? Vec<T>(n, T(0)) : b;
                const Outcome<T> out = quietly([&] { return solve(*solver, *A, r, x0); });

                // Compared without tolerance: the guess must come back untouched, not merely close
                // to the solution.
                EXPECT_EQ(out.x, x0);
                EXPECT_EQ(out.iterations, 0);
                EXPECT_EQ(out.status, 1);
            }
        }
    }
}

TYPED_TEST(solvers, solvers_return_at_once_when_the_initial_residual_is_nan_or_within_the_tolerance)
{
    using T            = typename TypeParam::value_type;
    const int    n     = 8;
    const Vec<T> exact = exact_solution<T>(n);
    Vec<T>       close = exact;
    // Entry 3 of the exact solution is 1, so the guess holds 1.001 there. The residual becomes
    // 0.001 times column 3 of the matrix: not zero, yet well below an absolute tolerance of 1.0.
    close[3]           = T(static_cast<double>(exact[3]) + 0.001);
    Vec<T> nan         = exact;
    // One NaN is enough, as it spreads through the product with the matrix into the residual norm.
    nan[3]             = std::numeric_limits<T>::quiet_NaN();

    for(const Problem<T>& p : problems<T>(n))
    {
        auto         A = this->make(p.A);
        const Vec<T> b = multiply(dense(p.A), exact);

        {
            const bool jacobi = p.method.needs_preconditioner;
            SCOPED_TRACE(trace(p.method, jacobi, "NaN in the initial guess"));
            JacobiOf<T> precond;
            auto        solver = p.method.make();
            solver->Init(0.0, 1e-10, 1e8, 100);
            set_up<T>(*solver, p.method, *A, jacobi ? &precond : nullptr);

            // A NaN compares false with any tolerance, so the usual stopping tests cannot catch
            // it. The solver has to say so in its output and stop with status 0, before the first
            // iteration.
            testing::internal::CaptureStdout();
            const Outcome<T>  out  = solve(*solver, *A, b, nan);
            const std::string text = testing::internal::GetCapturedStdout();

            EXPECT_NE(text.find("Residual = nan"), std::string::npos) << text;
            EXPECT_EQ(out.iterations, 0);
            EXPECT_EQ(out.status, 0);
        }

        for(bool jacobi : {false, true})
        {
            if(!jacobi && p.method.needs_preconditioner)
            {
                continue;
            }
            SCOPED_TRACE(trace(p.method, jacobi, "within the tolerance"));
            JacobiOf<T> precond;
            auto        solver = p.method.make();
            // The absolute tolerance of 1.0 is what ends this run. The relative one cannot, as the
            // initial residual measured against itself is 1, far above 1e-10.
            solver->Init(1.0, 1e-10, 1e8, 100);
            set_up<T>(*solver, p.method, *A, jacobi ? &precond : nullptr);

            const Outcome<T> out = solve(*solver, *A, b, close);
            EXPECT_EQ(out.x, close);
            EXPECT_EQ(out.iterations, 0);
            EXPECT_EQ(out.status, 1);
        }
    }
}
