// Double-precision defect correction around float solvers.
#include "unit_test_solvers_oracle.hpp"

#include "solvers/direct/lu.hpp"
#include "solvers/mixed_precision.hpp"

#include <gtest/gtest.h>

#include <csignal>

using namespace velquin;
using namespace velquin_unit;
using namespace velquin_unit::solvers_test;

namespace
{
using MixedPrecision = MixedPrecisionDC<LocalMatrix<double>,
                                        LocalVector<double>,
                                        double,
                                        LocalMatrix<float>,
                                        LocalVector<float>,
                                        float>;
using InnerLU        = LU<LocalMatrix<float>, LocalVector<float>, float>;
using InnerGMRES     = GMRES<LocalMatrix<float>, LocalVector<float>, float>;
using InnerJacobi    = Jacobi<LocalMatrix<float>, LocalVector<float>, float>;

Outcome<double> quiet_solve(SolverOf<double>&          solver,
                            const LocalMatrix<double>& A,
                            const Vec<double>&         b,
                            const Vec<double>&         x0)
{
    return quietly([&] { return solve(solver, A, b, x0); });
}

// The diagonal doubled.
Csr<double> doubled_diagonal(const Csr<double>& ref)
{
    return transformed(ref, [](int i, int j, double v) { return i == j ? v + v : v; });
}

// The initialisers run in the order of declaration: b may move, but x needs ref and b, and A needs
// ref, so these must come first.
struct Problem16
{
    Csr<double>                          ref = nonsymmetric<double>(16);
    Vec<double>                          b   = rhs<double>(16);
    Vec<double>                          x   = dense_solve(dense(ref), b);
    std::unique_ptr<LocalMatrix<double>> A   = make_local_matrix(Backend::Host, ref);
    Vec<double>                          zeros = Vec<double>(16, 0.0);
};

// A float GMRES with Jacobi, to 1e-4 in at most 100 iterations.
struct GmresInner
{
    // Declared before the GMRES that refers to it, so it is destroyed after it.
    InnerJacobi jacobi;
    InnerGMRES  inner;
    GmresInner()
    {
        inner.Verbose(0);
        // 1e-4 is coarse but within reach of float. If each outer correction reduces the residual
        // by that factor, four of them pass 1e-13, well inside the outer limit of 20.
        inner.Init(0.0, 1e-4, 1e8, 100);
        inner.SetPreconditioner(jacobi);
    }
};

// Sets up both solvers but does not build, so that a test can choose between Build, ReBuildNumeric
// and calls made before either. The inner solver stays with the caller, who has to keep it alive.
void configure(MixedPrecision& solver, const LocalMatrix<double>& A, InnerLU& inner)
{
    inner.Verbose(0);
    solver.Verbose(0);
    solver.Init(0.0, 1e-13, 1e8, 20);
    solver.SetOperator(A);
    solver.Set(inner);
}

// ReBuildNumeric of a built solver whose new operator B differs from A in its structure.
void expect_structure_refused(const Csr<double>& a, const Csr<double>& b, const char* pattern)
{
    auto           A = make_local_matrix(Backend::Host, a);
    auto           B = make_local_matrix(Backend::Host, b);
    InnerLU        inner;
    MixedPrecision solver;
    inner.Verbose(0);
    solver.Verbose(0);
    solver.SetOperator(*A);
    solver.Set(inner);
    // Built in the parent process with the matching operator, so that only ReBuildNumeric can
    // cause the expected exit.
    quietly([&] { solver.Build(); });
    solver.ResetOperator(*B);
    // The child inherits the built solver and the new operator. The pattern has to appear in the
    // text of the failed check, which shows which comparison refused the structure.
    EXPECT_EXIT(
        {
            death_test_watchdog();
            std::signal(SIGABRT, exit_on_abort);
            solver.ReBuildNumeric();
        },
        testing::ExitedWithCode(1),
        pattern);
}
} // namespace

// Takes one solver through a first use, a move to the accelerator and back, and a zero right-hand
// side. An error of 1e-11 is out of reach for a float solution, so it proves that the corrections
// are accumulated in double.
TEST(solvers_mixed_precision, defect_correction_reaches_double_accuracy_with_a_float_solver)
{
    Problem16   p;
    GmresInner     g;
    MixedPrecision solver;
    solver.Verbose(0);
    solver.Init(0.0, 1e-13, 1e8, 20);
    solver.SetOperator(*p.A);
    solver.Set(g.inner);

    // There has been no Build yet, so ReBuildNumeric has to do the complete build itself.
    quietly([&] { solver.ReBuildNumeric(); });
    const Outcome<double> out = quiet_solve(solver, *p.A, p.b, p.zeros);
    EXPECT_EQ(out.status, 2);
    expect_near(out.x, p.x, 1e-11);

    quietly([&] {
        solver.MoveToAccelerator();
        solver.MoveToHost();
        solver.ReBuildNumeric();
    });
    expect_near(quiet_solve(solver, *p.A, p.b, p.zeros).x, p.x, 1e-11);

    // The initial residual is exactly zero and meets even the absolute tolerance of 0, so the
    // solve ends with status 1 before any iteration.
    const Outcome<double> zero = quiet_solve(solver, *p.A, p.zeros, p.zeros);
    EXPECT_EQ(zero.x, p.zeros);
    EXPECT_EQ(zero.iterations, 0);
    EXPECT_EQ(zero.status, 1);
}

TEST(solvers_mixed_precision, build_of_a_built_solver_builds_it_again)
{
    if(!run_known_bugs())
    {
        GTEST_SKIP() << "known bug: a second Build of a built solver may fail";
    }
    const Csr<double> ref = nonsymmetric<double>(16);
    const Vec<double> b   = rhs<double>(16);
    // The callable creates its own matrix and solvers and returns one verdict that joins the
    // status with the accuracy.
    expect_completes([&] {
        auto           A = make_local_matrix(Backend::Host, ref);
        InnerLU        inner;
        MixedPrecision solver;
        configure(solver, *A, inner);
        quietly([&] { solver.Build(); });
        quietly([&] { solver.Build(); });
        const Outcome<double> out = quiet_solve(solver, *A, b, Vec<double>(16, 0.0));
        return out.status == 2 && near(out.x, dense_solve(dense(ref), b), 1e-11);
    });
}

// The matrix is changed in place, so the solver's operator stays the same object while its values
// are new. The float factors still belong to the old values until ReBuildNumeric runs.
TEST(solvers_mixed_precision, rebuild_numeric_takes_new_matrix_values)
{
    Problem16      p;
    InnerLU        inner;
    MixedPrecision solver;
    configure(solver, *p.A, inner);
    quietly([&] { solver.Build(); });
    quiet_solve(solver, *p.A, p.b, p.zeros);

    p.A->ScaleDiagonal(2.0);
    quietly([&] { solver.ReBuildNumeric(); });
    const Outcome<double> out = quiet_solve(solver, *p.A, p.b, p.zeros);
    EXPECT_EQ(out.status, 2);
    // p.ref and p.x still describe the old matrix, so the reference solution is computed anew from
    // the doubled diagonal.
    expect_near(out.x, dense_solve(dense(doubled_diagonal(p.ref)), p.b), 1e-11);
}

// Here the new values arrive in another matrix object of the same pattern. ResetOperator has to
// come before ReBuildNumeric, which would otherwise read the old operator again.
TEST(solvers_mixed_precision, rebuild_numeric_takes_the_values_of_a_reset_operator)
{
    Problem16         p;
    const Csr<double> changed = doubled_diagonal(p.ref);
    auto              B       = make_local_matrix(Backend::Host, changed);
    InnerLU           inner;
    MixedPrecision    solver;
    configure(solver, *p.A, inner);
    quietly([&] { solver.Build(); });

    solver.ResetOperator(*B);
    quietly([&] { solver.ReBuildNumeric(); });
    const Outcome<double> out = quiet_solve(solver, *B, p.b, p.zeros);
    EXPECT_EQ(out.status, 2);
    expect_near(out.x, dense_solve(dense(changed), p.b), 1e-11);
}

TEST(solvers_mixed_precision_DeathTest,
     rebuild_numeric_of_an_operator_with_another_number_of_entries_ends_the_program)
{
    // Both matrices have 16 rows, so the number of entries is the difference to be found: the
    // second has just its 16 diagonal entries.
    expect_structure_refused(nonsymmetric<double>(16), diagonal(Vec<double>(16, 1.0)), "GetLocalNnz");
}

TEST(solvers_mixed_precision_DeathTest, rebuild_numeric_of_an_operator_with_another_pattern_ends_the_program)
{
    Csr<double> reversal(16, 16);
    // Row i gets its single entry in column 15 - i. Like the diagonal matrix it has 16 entries,
    // one in each row, so neither the count nor the row offsets differ. Only the column indices
    // do, 15 against 0 in row 0.
    for(int c = 15; c >= 0; --c)
    {
        reversal.add(c, 1.0);
        reversal.end_row();
    }
    expect_structure_refused(diagonal(Vec<double>(16, 1.0)), reversal, "col_l");
}

TEST(solvers_mixed_precision, one_iteration_is_one_defect_correction)
{
    Problem16      p;
    InnerLU        inner;
    MixedPrecision solver;
    configure(solver, *p.A, inner);
    solver.Verbose(1);
    // Replaces the limits from configure: no tolerance can be met early, and exactly one
    // correction is allowed.
    solver.Init(0.0, 0.0, 1e8, 1);
    quietly([&] { solver.Build(); });

    testing::internal::CaptureStdout();
    const Outcome<double> out    = solve(solver, *p.A, p.b, p.zeros);
    const std::string     output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("MixedPrecisionDC [64bit-32bit] solver starts"), std::string::npos) << output;
    EXPECT_NE(output.find("LU solver"), std::string::npos) << output;
    EXPECT_EQ(out.status, 4);
    EXPECT_EQ(out.iterations, 1);
    // From a zero start one correction is just the float LU solution of the system, so float
    // accuracy is all that can be asked, against 1e-11 after several corrections.
    expect_near(out.x, p.x, 1e-5);
}

// Clear and the moves come between configure and Build, and nothing is set again afterwards. The
// build can only succeed if the operator and the inner solver survive all three calls.
TEST(solvers_mixed_precision, clear_and_moves_before_the_build_keep_the_inner_solver)
{
    Problem16      p;
    InnerLU        inner;
    MixedPrecision solver;
    configure(solver, *p.A, inner);
    solver.Clear();
    solver.MoveToAccelerator();
    solver.MoveToHost();

    quietly([&] { solver.Build(); });
    const Outcome<double> out = quiet_solve(solver, *p.A, p.b, p.zeros);
    EXPECT_EQ(out.status, 2);
    expect_near(out.x, p.x, 1e-11);
}

// A second Build releases the inner GMRES through its rebuild hook: it keeps its Jacobi.
TEST(solvers_mixed_precision, a_rebuilt_solver_keeps_the_preconditioner_of_its_inner_gmres)
{
    Problem16   p;
    GmresInner     g;
    MixedPrecision solver;
    solver.Verbose(0);
    solver.Init(0.0, 1e-13, 1e8, 20);
    solver.SetOperator(*p.A);
    solver.Set(g.inner);
    quietly([&] { solver.Build(); });
    quietly([&] { solver.Build(); });

    const Outcome<double> out = quiet_solve(solver, *p.A, p.b, p.zeros);
    EXPECT_EQ(out.status, 2);
    expect_near(out.x, p.x, 1e-11);
    // GMRES could converge without Jacobi too, so the accuracy above would not show its loss. The
    // printed description does.
    const std::string text = logged([&] { g.inner.Print(); });
    EXPECT_NE(text.find("with preconditioner"), std::string::npos) << text;
}
