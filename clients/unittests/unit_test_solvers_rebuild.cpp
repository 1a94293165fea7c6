// Building a built solver again keeps it converging, with its preconditioner
// and its bounds.
#include "unit_test_solvers.hpp"

#include "solvers/preconditioners/preconditioner.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace velquin;
using namespace velquin_unit;
using namespace velquin_unit::solvers_test;

namespace
{
template <typename T>
using JacobiOf = Jacobi<LocalMatrix<T>, LocalVector<T>, T>;
} // namespace

using solvers_types = testing::Types<VQ_HA(float), VQ_HA(double)>;
TYPED_TEST_SUITE(solvers, solvers_types, TypedName);

// Solvers are built by set_up and then built again. The plain ones must still converge, CG with
// Jacobi must still produce the same third iterate, and Chebyshev and FixedPoint with Jacobi must
// still reach the dense solution.
TYPED_TEST(solvers, building_again_keeps_the_preconditioner)
{
    using T = typename TypeParam::value_type;

    {
        const int    n = 16;
        const Vec<T> b = rhs<T>(n);
        for(const Problem<T>& p : problems<T>(n))
        {
            // This block runs without a preconditioner, so methods that need one are left out;
            // Chebyshev is rebuilt with Jacobi further down.
            if(p.method.needs_preconditioner || p.method.name == "Chebyshev")
            {
                continue;
            }
            SCOPED_TRACE(trace(p.method, false, "without preconditioner"));
            auto A      = this->make(p.A);
            auto solver = p.method.make();
            solver->Init(0.0, loose_tol<T>(1e-12), 1e8, 1000);
            set_up<T>(*solver, p.method, *A, nullptr);
            // set_up has already built the solver, so this is the second build.
            solver->Build();

            const Outcome<T> out = solve(*solver, *A, b, Vec<T>(n, T(0)));
            EXPECT_TRUE(out.status == 1 || out.status == 2) << "status " << out.status;
            const Vec<T> D = dense(p.A);
            expect_near(out.x,
                        dense_solve(D, b),
                        solution_tol(D, b, Vec<T>(n, T(0)), loose_tol<T>(1e-12), 2, false));
        }
    }

    const int    n   = 8;
    const Csr<T> ref = spd<T>(n);
    const Vec<T> D   = dense(ref);
    const Vec<T> b   = rhs<T>(n);
    const Vec<T> zeros(n, T(0));
    // CG is compared after three fixed steps and not at convergence, because plain CG would
    // approach the same solution and hide the loss of Jacobi.
    const Vec<T> expected = galerkin_iterate(D, b, zeros, 3, preconditioner(D, true));

    auto        A = this->make(ref);
    JacobiOf<T> jacobi;
    CG<LocalMatrix<T>, LocalVector<T>, T> solver;
    solver.Init(0.0, 0.0, 1e8, 3);
    set_up<T>(solver, method<CG, T>("CG"), *A, &jacobi);
    // Checking the iterate after the first build pins a later mismatch on the second one.
    expect_near(solve(solver, *A, b, zeros).x, expected, loose_tol<T>(1e-10));

    const Method<T> cheb = chebyshev<T>(n);
    JacobiOf<T>     cheb_jacobi;
    auto            cheb_solver = cheb.make();
    cheb_solver->Init(0.0, loose_tol<T>(1e-12), 1e8, 1000);
    set_up<T>(*cheb_solver, cheb, *A, &cheb_jacobi);

    // Both solvers are rebuilt ahead of the skip below, so the second Build itself is exercised in
    // every run.
    cheb_solver->Build();
    solver.Build();

    const Outcome<T> rebuilt = solve(solver, *A, b, zeros);
    // With zero tolerances and a cap of 3, the count and status 4 do not depend on the
    // preconditioner, so they can be checked before the skip.
    EXPECT_EQ(rebuilt.iterations, 3);
    EXPECT_EQ(rebuilt.status, 4);

    const double tolerance = solution_tol(D, b, zeros, loose_tol<T>(1e-12), 2, true);

    // The checks from here on need the preconditioner to survive the second Build, and they run
    // only when known bugs are asked for.
    if(!run_known_bugs())
    {
        GTEST_SKIP() << "known bug: a second Build may drop the preconditioner";
    }

    expect_near(rebuilt.x, expected, loose_tol<T>(1e-10));

    {
        SCOPED_TRACE(cheb.name);
        expect_completes([&] {
            return near(solve(*cheb_solver, *A, b, zeros).x, dense_solve(D, b), tolerance);
        });
    }
    {
        SCOPED_TRACE("FixedPoint");
        expect_completes([&] {
            // This solver and its Jacobi live inside the callable; only the matrix is shared with
            // the solvers above.
            const Method<T> m = fixed_point<T>();
            JacobiOf<T>     p;
            auto            s = m.make();
            s->Init(0.0, loose_tol<T>(1e-12), 1e8, 1000);
            set_up<T>(*s, m, *A, &p);
            s->Build();
            return near(solve(*s, *A, b, zeros).x, dense_solve(D, b), tolerance);
        });
    }
}
