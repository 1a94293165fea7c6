// Solvers follow their data between the host and the accelerator.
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

// The matrix starts on the backend opposite to the one under test, the solver is set up against it
// there, and both are then moved to the tested backend before the solve. The host instantiation
// covers the accelerator-to-host direction and the accelerator instantiation the reverse.
TYPED_TEST(solvers, a_solver_built_on_one_backend_solves_after_moving_to_the_other)
{
    using T = typename TypeParam::value_type;
    // Either direction involves the accelerator, so the host instantiation is skipped as well when
    // there is none.
    if(!available(Backend::Accelerator))
    {
        GTEST_SKIP() << "no accelerator available";
    }
    const bool    to_host = TypeParam::backend == Backend::Host;
    const Backend other   = to_host ? Backend::Accelerator : Backend::Host;
    const int     n       = 16;
    const Vec<T>  b       = rhs<T>(n);
    const Vec<T>  zeros(n, T(0));

    for(const Problem<T>& p : problems<T>(n))
    {
        for(bool precond : {false, true})
        {
            if(!precond && p.method.needs_preconditioner)
            {
                continue;
            }
            SCOPED_TRACE(trace(p.method, precond, ""));
            auto        A = make_local_matrix(other, p.A);
            // Declared before the solver, so that it is destroyed after the solver that was given
            // its address.
            JacobiOf<T> jacobi;
            auto        solver = p.method.make();
            solver->Init(0.0, loose_tol<T>(1e-12), 1e8, 1000);
            // This first move reaches a solver that has no operator yet. set_up then builds it
            // with A still on the other backend, so the move after set_up is the one that has
            // built data to carry.
            to_host ? solver->MoveToHost() : solver->MoveToAccelerator();

            set_up<T>(*solver, p.method, *A, precond ? &jacobi : nullptr);
            if(to_host)
            {
                A->MoveToHost();
                solver->MoveToHost();
            }
            else
            {
                A->MoveToAccelerator();
                solver->MoveToAccelerator();
            }

            const Outcome<T> out = solve(*solver, *A, b, zeros);
            // Status 1 is the absolute and 2 the relative tolerance; ending by divergence (3) or
            // by the iteration cap (4) fails here.
            EXPECT_TRUE(out.status == 1 || out.status == 2) << "status " << out.status;
            const Vec<T> D = dense(p.A);
            expect_near(
                out.x, dense_solve(D, b), solution_tol(D, b, zeros, loose_tol<T>(1e-12), 2, precond));
        }
    }
}

TYPED_TEST(solvers, asynchronous_build_solves_on_the_accelerator_after_sync)
{
    using T = typename TypeParam::value_type;
    if(TypeParam::backend == Backend::Host)
    {
        GTEST_SKIP() << "the asynchronous build moves to the accelerator";
    }
    const int    n   = 8;
    const Csr<T> ref = spd<T>(n);
    const Vec<T> D   = dense(ref);
    const Vec<T> b   = rhs<T>(n);
    const Vec<T> zeros(n, T(0));

    for(const Method<T>& m : {method<CG, T>("CG"), with_basis<GMRES, T>("GMRES", 30)})
    {
        for(bool precond : {false, true})
        {
            SCOPED_TRACE(trace(m, precond, ""));
            auto        A = make_local_matrix(Backend::Host, ref);
            JacobiOf<T> jacobi;
            auto        solver = m.make();
            solver->Verbose(0);
            solver->Init(0.0, loose_tol<T>(1e-12), 1e8, 100);
            // The solver is wired by hand because set_up would already build it, and here the
            // asynchronous call has to do the first build.
            solver->SetOperator(*A);
            if(precond)
            {
                solver->SetPreconditioner(jacobi);
            }
            solver->BuildMoveToAcceleratorAsync();
            // The matrix is moved while the asynchronous build may still be pending. Sync has to
            // come before the solve, which needs the finished solver.
            A->MoveToAccelerator();
            solver->Sync();
            // Without a preconditioner the call is repeated on a solver that is already built and
            // moved, which must leave it just as able to solve.
            if(!precond)
            {
                solver->BuildMoveToAcceleratorAsync();
                solver->Sync();
            }

            const Outcome<T> out = solve(*solver, *A, b, zeros);
            EXPECT_EQ(out.status, 2);
            expect_near(
                out.x, dense_solve(D, b), solution_tol(D, b, zeros, loose_tol<T>(1e-12), 2, precond));
        }
    }
}
