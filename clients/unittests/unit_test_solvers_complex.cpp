// Solvers of complex systems: Chebyshev bounds of complex type and the complex
// Givens rotations of GMRES and FGMRES.
#include "unit_test_amg_reference.hpp"
#include "unit_test_solvers_oracle.hpp"

#include "solvers/chebyshev.hpp"
#include "solvers/krylov/fgmres.hpp"
#include "solvers/krylov/gmres.hpp"

#include <gtest/gtest.h>

#include <complex>
#include <csignal>
#include <functional>
#include <memory>
#include <string>

using namespace velquin;
using namespace velquin_unit;
using namespace velquin_unit::solvers_test;

namespace
{
// Chebyshev on the diagonal matrix of lambda with the bounds given, from zero.
template <typename T>
void expect_chebyshev_solves_diagonal(Backend         backend,
                                      const Vec<T>&   lambda,
                                      T               lambda_min,
                                      T               lambda_max)
{
    using R     = typename real_of<T>::type;
    const int n = static_cast<int>(lambda.size());

    // The matrix is filled row by row: add gives column and value for the current row, and end_row
    // closes it, even though each row holds a single entry.
    Csr<T> D(n);
    Vec<T> b(n), x(n);
    for(int i = 0; i < n; ++i)
    {
        D.add(i, lambda[i]);
        D.end_row();
        // The right-hand side runs through 1, 1+i, 1+2i and repeats. Since the matrix is diagonal,
        // the exact solution is a plain division per entry; no lambda may therefore be zero.
        b[i] = T(R(1), R(i % 3));
        x[i] = b[i] / lambda[i];
    }

    auto A = make_local_matrix(backend, D);

    Chebyshev<LocalMatrix<T>, LocalVector<T>, T> solver;
    // The bounds go in before Build. A pair that Set refuses ends the process here, so callers of
    // this helper pass pairs that Set either accepts or replaces.
    solver.Set(lambda_min, lambda_max);
    // The absolute tolerance of 0.0 leaves the relative one, 1e-5, to end the solve, hence the
    // status 2 expected below. Hitting the limit of 100 iterations would give another status.
    solver.Init(0.0, 1e-5, 1e8, 100);
    solver.Verbose(0);
    solver.SetOperator(*A);
    solver.Build();

    auto rhs = make_local_vector(*A, b);
    auto out = make_local_vector(*A, Vec<T>(n, T(0)));
    solver.Solve(*rhs, out.get());

    EXPECT_EQ(solver.GetSolverStatus(), 2);
    const Vec<T> got = values_of(*out);
    for(int i = 0; i < n; ++i)
    {
        // The limit follows from the relative tolerance. For lambda = 1..10 the 2-norm of b is 5,
        // so the final residual is at most 5e-5, and dividing by the smallest |lambda|, 1, keeps
        // each error below 1e-4. For the 16 complex values the norm is about 6.4 and |lambda| is
        // at least 2, giving about 3.2e-5.
        EXPECT_LT(std::abs(got[i] - x[i]), 1e-4) << "i = " << i;
    }
}
} // namespace

using solvers_complex_types = testing::Types<VQ_H(std::complex<float>), VQ_H(std::complex<double>)>;
TYPED_TEST_SUITE(solvers_complex, solvers_complex_types, TypedName);

TYPED_TEST(solvers_complex, chebyshev_replaces_real_bounds_of_complex_type)
{
    using T = typename TypeParam::value_type;

    Vec<T> lambda;
    for(int i = 1; i <= 10; ++i)
    {
        lambda.push_back(T(i));
    }

    // Each pair holds one bound that is not positive: 0 as the lower one, then -1 as the upper
    // one, which also lies below its partner. The solver must report it and still converge on the
    // eigenvalues 1 to 10, so the bounds it puts in place have to suit that spectrum.
    for(const auto& bounds : {std::make_pair(0.0, 10.0), std::make_pair(10.0, -1.0)})
    {
        SCOPED_TRACE("Set(" + std::to_string(bounds.first) + ", " + std::to_string(bounds.second)
                     + ")");
        // The whole solve runs inside the capture because the message may come at any point from
        // Set onwards. Expectations that fail inside the lambda are still recorded by the test.
        const std::string out = logged([&] {
            expect_chebyshev_solves_diagonal<T>(
                Backend::Host, lambda, T(bounds.first), T(bounds.second));
        });
        EXPECT_NE(out.find("is not positive"), std::string::npos) << out;
    }
}

TYPED_TEST(solvers_complex, chebyshev_keeps_complex_bounds_whose_segment_does_not_contain_0)
{
    using T = typename TypeParam::value_type;
    using R = typename real_of<T>::type;

    // The real part changes sign along this segment, but the imaginary part stays at 2, so the
    // segment passes 0 at a distance of 2. A check of the real parts alone would turn these bounds
    // down by mistake.
    const T   lambda_min(R(-0.1), R(2));
    const T   lambda_max(R(4), R(2));
    const int n = 16;

    Vec<T> lambda(n);
    for(int i = 0; i < n; ++i)
    {
        // Spaces 16 eigenvalues evenly along the segment with both ends included. The step is
        // 4.1/15, about 0.273, in the real part: i = 0 gives lambda_min and i = 15 gives
        // lambda_max, up to rounding.
        lambda[i] = lambda_min + (lambda_max - lambda_min) * T(R(i)) / T(R(n - 1));
    }

    expect_chebyshev_solves_diagonal<T>(Backend::Host, lambda, lambda_min, lambda_max);
}

TYPED_TEST(solvers_complex, chebyshev_rejects_complex_bounds_whose_segment_contains_0)
{
    using T = typename TypeParam::value_type;
    using R = typename real_of<T>::type;

    // The segment from a to b is (-1+3t) + (1-3t)i for t from 0 to 1, which is 0 at t = 1/3. Zero
    // lies inside it although neither end is zero.
    const T a(R(-1), R(1));
    const T b(R(2), R(-2));
    const T c(R(1), R(1));

    // The solver gets no operator and is never built: the rejection has to come from Set itself.
    Chebyshev<LocalMatrix<T>, LocalVector<T>, T> solver;

    // Naming the source file ties the exit to the check in chebyshev.cpp, so another fatal error
    // does not pass for it. The part [^;]* keeps the match within the file name, which ends at the
    // semicolon.
    const char* report = "Fatal error - the program will be terminated.*File: [^;]*chebyshev\\.cpp;";
    // The block runs in a child process, so the exit does not end the test program. EXPECT_EXIT
    // matches the pattern against standard error only, so stdout_to_stderr has to come before Set.
    EXPECT_EXIT(
        {
            death_test_watchdog();
            stdout_to_stderr();
            solver.Set(a, b);
        },
        testing::ExitedWithCode(1),
        report);
    // Here 0 is an end of the segment and not an inner point; that counts as containing it.
    EXPECT_EXIT(
        {
            death_test_watchdog();
            stdout_to_stderr();
            solver.Set(T(0), c);
        },
        testing::ExitedWithCode(1),
        report);
}

// Complex GMRES and FGMRES rotate with |t|^2: their iterates then minimise the
// residual, and both reach the solution of a complex nonsymmetric system,
// restarted or not.
template <typename P>
class complex_gmres : public TypedBackendTest<P>
{
};

using complex_gmres_types = testing::Types<VQ_HA(std::complex<float>), VQ_HA(std::complex<double>)>;
TYPED_TEST_SUITE(complex_gmres, complex_gmres_types, TypedName);

TYPED_TEST(complex_gmres, gmres_and_fgmres_solve_a_complex_nonsymmetric_system)
{
    using T      = typename TypeParam::value_type;
    using R      = typename real_of<T>::type;
    using Matrix = LocalMatrix<T>;
    using Vector = LocalVector<T>;
    using Base   = IterativeLinearSolver<Matrix, Vector, T>;

    const int    n   = 12;
    const Csr<T> ref = complex_nonsymmetric<T>(n);
    const Vec<T> D   = dense(ref);

    Vec<T> b(n);
    for(int i = 0; i < n; ++i)
    {
        // Real parts run through 1 to 4 and imaginary parts through -1 to 1; i = 5 gives 2+i, for
        // example. With such a mix b is not a real vector times a constant.
        b[i] = T(R(1 + i % 4), R(i % 3) - R(1));
    }
    const Vec<T> x   = dense_solve(D, b);
    const double rel = loose_tol<T>(1e-12);
    // Turns the relative residual tolerance, for a start from zero, into the error allowed in the
    // solution.
    const double bound = solution_tol(D, b, Vec<T>(n, T(0)), rel, 2, false);

    auto A = make_local_matrix(TypeParam::backend, ref);

    struct Case
    {
        std::string                          name;
        // A factory and not a solver, so each use starts from a fresh object; the loop over k
        // below calls the first two factories again.
        std::function<std::unique_ptr<Base>()> make;
    };
    // Two things depend on this table. The first two entries must stay GMRES and then FGMRES,
    // because the loop over k picks them by index. The text "(30)" in a name selects the check on
    // the iteration count, so it belongs only to cases whose basis holds at least n = 12 vectors.
    const std::vector<Case> cases = {
        {"GMRES(30)", [] { return std::unique_ptr<Base>(new GMRES<Matrix, Vector, T>); }},
        {"FGMRES(30)", [] { return std::unique_ptr<Base>(new FGMRES<Matrix, Vector, T>); }},
        {"GMRES(4)",
         [] {
             // A basis of 4 is smaller than n = 12, so this case can restart before the solution
             // is reached. The concrete type is needed for SetBasisSize; after that the pointer is
             // handed over as Base.
             auto s = new GMRES<Matrix, Vector, T>;
             s->SetBasisSize(4);
             return std::unique_ptr<Base>(s);
         }},
        {"FGMRES(4)",
         [] {
             auto s = new FGMRES<Matrix, Vector, T>;
             s->SetBasisSize(4);
             return std::unique_ptr<Base>(s);
         }},
    };

    for(const Case& cs : cases)
    {
        SCOPED_TRACE(cs.name);
        std::unique_ptr<Base> solver = cs.make();
        solver->Verbose(0);
        solver->Init(0.0, rel, 1e8, 500);
        solver->SetOperator(*A);
        solver->Build();

        auto rhs = make_local_vector(*A, b);
        auto out = make_local_vector(*A, Vec<T>(n, T(0)));
        solver->Solve(*rhs, out.get());

        EXPECT_EQ(solver->GetSolverStatus(), 2);
        expect_all_near(values_of(*out), x, bound);
        // Without restart the minimal residual is reached in at most n steps.
        if(cs.name.find("(30)") != std::string::npos)
        {
            EXPECT_LE(solver->GetIterationCount(), n);
        }
    }

    // Every iterate of an unrestarted cycle is the one of least residual.
    for(int k = 1; k <= 6; ++k)
    {
        for(int flexible = 0; flexible < 2; ++flexible)
        {
            SCOPED_TRACE(std::string(flexible ? "FGMRES" : "GMRES") + " after "
                         + std::to_string(k) + " steps");
            std::unique_ptr<Base> solver = cases[flexible].make();
            solver->Verbose(0);
            // Zero tolerances leave k as the stopping rule, so the solve returns the k-th iterate.
            // With k at most 6 the run stays within the first cycle.
            solver->Init(0.0, 0.0, 1e8, k);
            solver->SetOperator(*A);
            solver->Build();

            auto rhs = make_local_vector(*A, b);
            auto out = make_local_vector(*A, Vec<T>(n, T(0)));
            solver->Solve(*rhs, out.get());

            EXPECT_EQ(solver->GetIterationCount(), k);
            // The reference minimises the residual over the k-th Krylov space directly from the
            // dense matrix, so a wrong rotation shows up at the step where it happens and not
            // merely as slower convergence.
            expect_all_near(values_of(*out),
                            min_residual_iterate(D, b, Vec<T>(n, T(0)), k),
                            loose_tol<T>(1e-10) * 10);
        }
    }
}

// The bi-conjugate methods on a complex symmetric system (not Hermitian):
// BiCGStab(l) and QMRCGStab, whose inner products conjugate as BiCGStab's do,
// converge about as fast as BiCGStab, with and without a preconditioner.
template <typename P>
class complex_bicgstab : public TypedBackendTest<P>
{
};

using complex_bicgstab_types = testing::Types<VQ_HA(std::complex<float>), VQ_HA(std::complex<double>)>;
TYPED_TEST_SUITE(complex_bicgstab, complex_bicgstab_types, TypedName);

TYPED_TEST(complex_bicgstab, bicgstabl_and_qmrcgstab_solve_a_complex_symmetric_system_as_bicgstab_does)
{
    using T      = typename TypeParam::value_type;
    using R      = typename real_of<T>::type;
    using Matrix = LocalMatrix<T>;
    using Vector = LocalVector<T>;
    using Base   = IterativeLinearSolver<Matrix, Vector, T>;

    // The 5-point Laplacian of a 15 x 15 grid plus 0.5i I.
    const int m = 15;
    const int n = m * m;
    // The same imaginary shift on the diagonal keeps the matrix equal to its transpose, but no
    // longer to its conjugate transpose, since the diagonal is not real.
    const Csr<T> ref = transformed(grid<T>(m, m, 1.0, 1.0, true), [](int i, int j, T v)
                                   { return i == j ? v + T(R(0), R(0.5)) : v; });
    const Vec<T> D = dense(ref);
    Vec<T>       b(n);
    for(int i = 0; i < n; ++i)
    {
        b[i] = T(R(1 + i % 4), R(i % 3) - R(1));
    }
    const double rel = loose_tol<T>(1e-10);

    auto A = make_local_matrix(TypeParam::backend, ref);

    struct Case
    {
        std::string                            name;
        int                                    steps; // bi-conjugate steps per counted iteration
        std::function<std::unique_ptr<Base>()> make;
    };
    // Calling order(l) yields a factory. The inner lambda holds l by value because it runs long
    // after the call to order has returned.
    const auto order = [](int l) {
        return [l] {
            auto s = new BiCGStabl<Matrix, Vector, T>;
            s->SetOrder(l);
            return std::unique_ptr<Base>(s);
        };
    };
    // BiCGStab must come first: its step count is the yardstick for the entries after it. It is
    // recognised by its full name, so "BiCGStab(1)" does not replace the yardstick.
    const std::vector<Case> cases = {
        {"BiCGStab", 1, [] { return std::unique_ptr<Base>(new BiCGStab<Matrix, Vector, T>); }},
        {"BiCGStab(1)", 1, order(1)},
        {"BiCGStab(2)", 2, order(2)},
        {"BiCGStab(4)", 4, order(4)},
        {"QMRCGStab", 1, [] { return std::unique_ptr<Base>(new QMRCGStab<Matrix, Vector, T>); }},
    };

    for(bool precond : {false, true})
    {
        // Starts anew for each value of precond, so preconditioned runs are measured against
        // preconditioned BiCGStab.
        int bicgstab = 0;
        for(const Case& cs : cases)
        {
            SCOPED_TRACE(cs.name + (precond ? " with Jacobi" : ""));
            // Declared before the solver and therefore destroyed after it, so the solver never
            // outlives the preconditioner it was given.
            JacobiOf<T>               jacobi;
            std::unique_ptr<Base>     solver = cs.make();
            solver->Verbose(0);
            solver->Init(0.0, rel, 1e8, 1000);
            solver->SetOperator(*A);
            if(precond)
            {
                // Has to happen before Build, which sets up the preconditioner together with the
                // solver.
                solver->SetPreconditioner(jacobi);
            }
            solver->Build();

            auto rhs = make_local_vector(*A, b);
            auto out = make_local_vector(*A, Vec<T>(n, T(0)));
            solver->Solve(*rhs, out.get());

            // Puts the methods on one scale: 10 iterations of BiCGStab(4) count as 40 steps.
            const int steps = cs.steps * solver->GetIterationCount();
            if(cs.name == "BiCGStab")
            {
                bicgstab = steps;
            }
            EXPECT_EQ(solver->GetSolverStatus(), 2);
            // The residual is computed afresh from the returned x, not taken from the solver. The
            // factor of 10 leaves room for the gap between this value and the one the solver
            // updates as it goes.
            EXPECT_LE(std::abs(norm(residual(D, b, values_of(*out)))), 10 * rel * std::abs(norm(b)));
            // If BiCGStab needs 40 steps, the others may take 20 to 45. Part of the margin of 5 is
            // needed because BiCGStab(4) advances by 4 steps at a time and can overshoot by up to
            // 3.
            EXPECT_LE(steps, bicgstab + 5);
            EXPECT_GE(steps, bicgstab / 2);
        }
    }
}
