// SolveZeroSol starts from zero; a Krylov solver as the variable
// preconditioner of FGMRES.
#include "unit_test_solvers.hpp"

#include "solvers/preconditioners/preconditioner.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace velquin;
using namespace velquin_unit;
using namespace velquin_unit::solvers_test;

using solvers_types = testing::Types<VQ_HA(float), VQ_HA(double)>;
TYPED_TEST_SUITE(solvers, solvers_types, TypedName);

TYPED_TEST(solvers, solve_zero_sol_starts_from_zero)
{
    using T        = typename TypeParam::value_type;
    const int    n = 8;
    const Csr<T> ref = spd<T>(n);
    const Vec<T> D   = dense(ref);
    const Vec<T> b   = rhs<T>(n);
    auto         A   = this->make(ref);

    Jacobi<LocalMatrix<T>, LocalVector<T>, T> jacobi;
    CG<LocalMatrix<T>, LocalVector<T>, T>     solver;
    // Both tolerances are zero, so the limit of 3 ends the run and the result can be compared with
    // the third iterate of the reference.
    solver.Init(0.0, 0.0, 1e8, 3);
    set_up<T>(solver, method<CG, T>("CG"), *A, &jacobi);

    auto rhs_vector = make_local_vector(*A, b);
    // If SolveZeroSol took x as its first guess, three steps from 1000 would miss the reference,
    // which starts from zeros.
    auto x          = make_local_vector(*A, Vec<T>(n, T(1000)));
    solver.SolveZeroSol(*rhs_vector, x.get());

    expect_near(values_of(*x),
                galerkin_iterate(D, b, Vec<T>(n, T(0)), 3, preconditioner(D, true)),
                loose_tol<T>(1e-10));
}

TYPED_TEST(solvers, a_krylov_solver_serves_as_variable_preconditioner_of_fgmres)
{
    using T        = typename TypeParam::value_type;
    using GMREST   = GMRES<LocalMatrix<T>, LocalVector<T>, T>;
    using FGMREST  = FGMRES<LocalMatrix<T>, LocalVector<T>, T>;
    const int    n = 16;
    const Csr<T> ref = nonsymmetric<T>(n);
    const Vec<T> D   = dense(ref);
    const Vec<T> b   = rhs<T>(n);
    const Vec<T> zeros(n, T(0));
    auto         A   = this->make(ref);

    {
        GMREST inner;
        inner.Verbose(0);
        // Two steps per call and no tolerance: the result does not depend linearly on the input,
        // so the outer method has to be the flexible one.
        inner.Init(0.0, 0.0, 1e8, 2);
        FGMREST solver;
        // The second argument is the only nonzero tolerance, and status 2 below is the stop that
        // belongs to it.
        solver.Init(0.0, loose_tol<T>(1e-12), 1e8, 100);
        set_up<T>(solver, method<FGMRES, T>("FGMRES"), *A, &inner);

        const Outcome<T> out = solve(solver, *A, b, zeros);
        EXPECT_EQ(out.status, 2);
        expect_near(out.x, dense_solve(D, b), solution_tol(D, b, zeros, loose_tol<T>(1e-12), 2, false));
    }

    // The inner solve in reference form: two minimal residual steps on D from zero, with r as the
    // right-hand side.
    const Op<T> inner_gmres = [&](const Vec<T>& r) { return min_residual_iterate(D, r, zeros, 2); };
    // Each k gets new solvers limited to k steps, so a wrong step shows at the first iterate it
    // touches and not just in the final solution.
    for(int k = 1; k <= 4; ++k)
    {
        SCOPED_TRACE(std::to_string(k) + " iterations");
        GMREST fixed_inner;
        fixed_inner.Verbose(0);
        fixed_inner.Init(0.0, 0.0, 1e8, 2);
        FGMREST fixed;
        fixed.Init(0.0, 0.0, 1e8, k);
        set_up<T>(fixed, method<FGMRES, T>("FGMRES"), *A, &fixed_inner);

        expect_near(solve(fixed, *A, b, start<T>(n)).x,
                    flexible_iterate(D, b, start<T>(n), k, inner_gmres),
                    loose_tol<T>(1e-10));
    }
}
