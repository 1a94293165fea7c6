// ReBuildNumeric takes new matrix values and builds a solver never built.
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

// The first loop compares a solver rebuilt after a change of values with a fresh one built
// directly on the changed matrix. The second loop calls ReBuildNumeric on solvers that never had a
// Build and expects them to converge.
TYPED_TEST(solvers, rebuild_numeric_takes_new_matrix_values)
{
    using T        = typename TypeParam::value_type;
    const int    n = 16;
    const Vec<T> b = rhs<T>(n);
    const Vec<T> zeros(n, T(0));

    for(const Problem<T>& p : problems<T>(n))
    {
        // Only the diagonal grows, by 1, 2, 3, 4 and then 1 again: row 3 gains 4 and row 4 gains
        // 1. The change is uneven and also alters what Jacobi divides by, so old values kept in
        // either place can show in the result.
        const Csr<T> changed = transformed(
            p.A, [](int i, int j, T v) { return i == j ? v + T((i % 4) + 1) : v; });

        for(bool precond : {false, true})
        {
            if(!precond && p.method.needs_preconditioner)
            {
                continue;
            }
            SCOPED_TRACE(trace(p.method, precond, ""));

            auto        fresh_A = this->make(changed);
            JacobiOf<T> fresh_jacobi;
            auto        fresh = p.method.make();
            // Zero tolerances and a cap of 3 make both solvers stop after the same few steps.
            // Unconverged iterates are compared because they depend on the whole setup, not just
            // on the system being solved.
            fresh->Init(0.0, 0.0, 1e8, 3);
            set_up<T>(*fresh, p.method, *fresh_A, precond ? &fresh_jacobi : nullptr);
            const Vec<T> expected = solve(*fresh, *fresh_A, b, zeros).x;

            auto        A = this->make(p.A);
            JacobiOf<T> jacobi;
            auto        solver = p.method.make();
            solver->Init(0.0, 0.0, 1e8, 3);
            set_up<T>(*solver, p.method, *A, precond ? &jacobi : nullptr);
            // The result is dropped; this solve makes sure the solver has already worked with the
            // old values before they change.
            solve(*solver, *A, b, zeros);

            // New values, same pattern; a host array on either backend.
            Vec<T> values = changed.val;
            // The values are replaced inside the matrix the solver already refers to, so
            // SetOperator is not repeated and ReBuildNumeric alone has to pick them up.
            A->UpdateValuesCSR(values.data());
            solver->ReBuildNumeric();

            expect_near(solve(*solver, *A, b, zeros).x, expected, loose_tol<T>(1e-12));
        }
    }

    for(const Problem<T>& p : problems<T>(n))
    {
        for(bool precond : {false, true})
        {
            if(!precond && p.method.needs_preconditioner)
            {
                continue;
            }
            SCOPED_TRACE(trace(p.method, precond, "not built before"));
            auto        A = this->make(p.A);
            JacobiOf<T> jacobi;
            auto        solver = p.method.make();
            // The steps of the setup are written out because set_up would build the solver, and
            // ReBuildNumeric must be the first build here.
            solver->Verbose(0);
            solver->Init(0.0, loose_tol<T>(1e-12), 1e8, 1000);
            solver->SetOperator(*A);
            // The prepare hook is optional, so it is tested before the call.
            if(p.method.prepare)
            {
                p.method.prepare(*solver);
            }
            if(precond)
            {
                solver->SetPreconditioner(jacobi);
            }
            solver->ReBuildNumeric();

            const Outcome<T> out = solve(*solver, *A, b, zeros);
            EXPECT_TRUE(out.status == 1 || out.status == 2) << "status " << out.status;
            const Vec<T> D = dense(p.A);
            expect_near(out.x,
                        dense_solve(D, b),
                        solution_tol(D, b, zeros, loose_tol<T>(1e-12), 2, precond));
        }
    }
}

// Here the solves run to convergence before and after the change, each checked against the dense
// solution of the matrix it was given.
TYPED_TEST(solvers, rebuild_numeric_keeps_idr_and_chebyshev_able_to_solve)
{
    using T         = typename TypeParam::value_type;
    const int    n  = 8;
    const Csr<T> ref = spd<T>(n);
    // The dense-side counterpart of AddScalarDiagonal(1) below; it raises every eigenvalue by one.
    const Csr<T> shifted = transformed(ref, [](int i, int j, T v) { return i == j ? v + T(1) : v; });
    const Vec<T> b  = rhs<T>(n);
    const Vec<T> zeros(n, T(0));
    const Vec<T> x  = dense_solve(dense(shifted), b);

    for(const Method<T>& m : {idr<T>(2), chebyshev<T>(n)})
    {
        for(bool precond : {false, true})
        {
            SCOPED_TRACE(trace(m, precond, ""));
            auto        A = this->make(ref);
            JacobiOf<T> jacobi;
            auto        solver = m.make();
            solver->Init(0.0, loose_tol<T>(1e-12), 1e8, 1000);
            set_up<T>(*solver, m, *A, precond ? &jacobi : nullptr);

            // Solving the original system first shows that the solver worked before the rebuild.
            expect_near(solve(*solver, *A, b, zeros).x,
                        dense_solve(dense(ref), b),
                        solution_tol(dense(ref), b, zeros, loose_tol<T>(1e-12), 2, precond));

            // The matrix changes in place under a built solver, which learns of it through
            // ReBuildNumeric.
            A->AddScalarDiagonal(T(1));
            solver->ReBuildNumeric();

            expect_near(solve(*solver, *A, b, zeros).x,
                        x,
                        solution_tol(dense(shifted), b, zeros, loose_tol<T>(1e-12), 2, precond));
        }
    }
}
