// Cleared, reset and never-built solvers can be set up again; the root
// solver's own lifecycle.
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

// A solver that copies the right-hand side: the root class's lifecycle with probes.
template <typename T>
class CopySolver : public Solver<LocalMatrix<T>, LocalVector<T>, T>
{
public:
    virtual void Solve(const LocalVector<T>& rhs, LocalVector<T>* x)
    {
        x->CopyFrom(rhs);
    }
    virtual void Print() const {}

    // p passes to the solver.
    void Own(Solver<LocalMatrix<T>, LocalVector<T>, T>* p)
    {
        // Only the pointer is stored and nothing is copied, so p has to come from new and must not
        // be deleted by the caller.
        this->precond_ = p;
    }
    bool built() const
    {
        return this->build_;
    }
    bool has_preconditioner() const
    {
        return this->precond_ != NULL;
    }
    bool has_operator() const
    {
        return this->op_ != NULL;
    }
    int verbosity() const
    {
        return this->verb_;
    }

protected:
    // These four hooks are empty because the class has no data of its own to print or move; what
    // the tests see during a move is the work of the base class.
    virtual void PrintStart_() const {}
    virtual void PrintEnd_() const {}
    virtual void MoveToHostLocalData_() {}
    virtual void MoveToAcceleratorLocalData_() {}
};

// Adds 3 to each diagonal entry of spd<T>(n) and leaves the rest alone. The sum stays symmetric
// positive definite, so CG still applies, but its solution differs from that of spd<T>(n), which
// exposes a solver that still works with the first matrix.
template <typename T>
Csr<T> shifted(int n)
{
    return transformed(spd<T>(n), [](int i, int j, T v) { return i == j ? v + T(3) : v; });
}
} // namespace

using solvers_types = testing::Types<VQ_HA(float), VQ_HA(double)>;
TYPED_TEST_SUITE(solvers, solvers_types, TypedName);

TYPED_TEST(solvers, a_cleared_solver_can_be_set_up_for_another_system)
{
    using T         = typename TypeParam::value_type;
    const int    n  = 8;
    const Csr<T> second = shifted<T>(n);
    const Vec<T> D  = dense(second);
    const Vec<T> b  = rhs<T>(n);
    const Vec<T> zeros(n, T(0));

    auto A = this->make(spd<T>(n));
    auto B = this->make(second);

    JacobiOf<T>                           jacobi;
    CG<LocalMatrix<T>, LocalVector<T>, T> solver;
    // With both tolerances at zero the run ends at the limit of 3 iterations, so the test compares
    // the third iterate and not a converged solution. Stale data from the first system would show
    // up there, where a converged run could hide it.
    solver.Init(0.0, 0.0, 1e8, 3);
    set_up<T>(solver, method<CG, T>("CG"), *A, &jacobi);
    // The result is dropped on purpose: this solve only fills the solver with state that belongs
    // to A.
    solve(solver, *A, b, zeros);

    // The second call meets a solver that is already empty, so Clear has to tolerate being
    // repeated.
    solver.Clear();
    solver.Clear();

    // The same jacobi object is handed over again after serving A, so it has to pick up the
    // diagonal of B. The reference iterate is computed from D, the dense form of B.
    set_up<T>(solver, method<CG, T>("CG"), *B, &jacobi);
    expect_near(solve(solver, *B, b, zeros).x,
                galerkin_iterate(D, b, zeros, 3, preconditioner(D, true)),
                loose_tol<T>(1e-10));
}

TYPED_TEST(solvers, clear_and_moves_before_the_build_leave_a_solver_to_set_up)
{
    using T        = typename TypeParam::value_type;
    const int    n = 16;
    const Vec<T> b = rhs<T>(n);
    const Vec<T> zeros(n, T(0));

    for(const Problem<T>& p : problems<T>(n))
    {
        SCOPED_TRACE(p.method.name);
        auto        A = this->make(p.A);
        JacobiOf<T> jacobi;
        auto        solver = p.method.make();

        // No operator has been set yet, so these calls find nothing built. The moves end on the
        // host whichever backend A is on, and set_up has to cope with that.
        solver->Clear();
        solver->MoveToAccelerator();
        solver->MoveToHost();

        solver->Init(0.0, loose_tol<T>(1e-12), 1e8, 1000);
        // Jacobi is passed just to the methods that cannot run without it; the others are tested
        // bare.
        set_up<T>(*solver, p.method, *A, p.method.needs_preconditioner ? &jacobi : nullptr);

        const Outcome<T> out = solve(*solver, *A, b, zeros);
        // Status 1 means the absolute tolerance was met and 2 the relative one. As the absolute
        // tolerance is 0.0, the usual end is 2, while 1 needs a residual of exactly zero. Running
        // out of the 1000 iterations gives neither.
        EXPECT_TRUE(out.status == 1 || out.status == 2) << "status " << out.status;
        const Vec<T> D = dense(p.A);
        expect_near(out.x,
                    dense_solve(D, b),
                    solution_tol(D, b, zeros, loose_tol<T>(1e-12), 2, p.method.needs_preconditioner));
    }
}

TYPED_TEST(solvers, the_defaults_of_solver_build_rebuild_and_clear_its_state)
{
    using T        = typename TypeParam::value_type;
    const int    n = 4;
    const Vec<T> b = rhs<T>(n);
    auto         A = this->make(spd<T>(n));

    CopySolver<T> solver;
    solver.Verbose(2);
    EXPECT_EQ(solver.verbosity(), 2);

    solver.SetOperator(*A);
    // The solver owns this Jacobi from here on, which is why the test keeps no pointer to it.
    solver.Own(new JacobiOf<T>);
    solver.Build();
    EXPECT_TRUE(solver.built());
    EXPECT_TRUE(solver.has_preconditioner());

    // The hooks behind the moves do nothing here; what matters is that the built solver still
    // works, which the solve below checks.
    solver.MoveToHost();
    solver.MoveToAccelerator();
    solver.Sync();

    auto rhs_vector = make_local_vector(*A, b);
    // x starts as ones, so finding b in it shows that the solve really wrote to it. Exact
    // comparison is fine because the values are copied, not computed.
    auto x          = make_local_vector(*A, Vec<T>(n, T(1)));
    solver.SolveZeroSol(*rhs_vector, x.get());
    EXPECT_EQ(values_of(*x), b);

    // This builds on top of an existing build, without a Clear in between.
    solver.Build();
    EXPECT_TRUE(solver.built());
    solver.ReBuildNumeric();
    EXPECT_TRUE(solver.built());
    // Recorded now because the Clear below removes the preconditioner; the value is checked at the
    // very end.
    const bool kept = solver.has_preconditioner() && solver.has_operator();

    solver.Clear();
    EXPECT_FALSE(solver.built());
    EXPECT_FALSE(solver.has_preconditioner());

    // GTEST_SKIP leaves the test body at once. Placing it after the other expectations lets them
    // run in either case, so that just the check of kept depends on the switch.
    if(!run_known_bugs())
    {
        GTEST_SKIP() << "known bug: a rebuild may drop the operator and the preconditioner";
    }
    EXPECT_TRUE(kept);
}

TYPED_TEST(solvers, reset_operator_solves_with_the_new_operator)
{
    using T             = typename TypeParam::value_type;
    const int    n      = 8;
    const Csr<T> second = shifted<T>(n);
    const Vec<T> D      = dense(second);
    const Vec<T> b      = rhs<T>(n);
    const Vec<T> zeros(n, T(0));

    auto A = this->make(spd<T>(n));
    auto B = this->make(second);

    CG<LocalMatrix<T>, LocalVector<T>, T> solver;
    solver.Init(0.0, loose_tol<T>(1e-12), 1e8, 100);
    set_up<T>(solver, method<CG, T>("CG"), *A, nullptr);
    // No Clear and no Build follow, so the solver must go on with B using what it set up for A.
    // Both matrices have 8 rows, so work vectors sized for A also fit B.
    solver.ResetOperator(*B);

    expect_near(solve(solver, *B, b, zeros).x,
                dense_solve(D, b),
                solution_tol(D, b, zeros, loose_tol<T>(1e-12), 2, false));
}
