// Solver descriptor, iteration control and the solvers on the matrix-free Laplace stencil.
#include "unit_test_solvers.hpp"

#include "base/local_stencil.hpp"
#include "base/stencil_types.hpp"
#include "solvers/chebyshev.hpp"
#include "solvers/iter_ctrl.hpp"
#include "solvers/krylov/bicgstab.hpp"
#include "solvers/krylov/cg.hpp"
#include "solvers/krylov/cr.hpp"
#include "solvers/krylov/fgmres.hpp"
#include "solvers/krylov/gmres.hpp"
#include "solvers/krylov/idr.hpp"
#include "solvers/solver.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>

using namespace velquin;
using namespace velquin_unit;
using namespace velquin_unit::solvers_test;

// Checks that solver settings survive copying, that the iteration control stops on non-finite
// residuals, and that iterative solvers on a small 2D Laplace operator agree with a direct dense
// solution. The solver tests keep one order: tolerances, operator and any preconditioner first,
// then Build, then Solve on vectors created from the operator. The last tests nest solvers inside
// each other and compare two runs bit for bit, which works because both runs must do the same
// arithmetic.
TEST(solver_descriptor, copies_and_assignments_take_every_setting)
{
    SolverDescr descr;
    descr.SetTriSolverAlg(TriSolverAlg_Iterative);
    descr.SetIterativeSolverMaxIteration(7);
    descr.SetIterativeSolverTolerance(1e-3);
    descr.EnableIterativeSolverTolerance();

    const SolverDescr copy(descr);
    SolverDescr       assigned;
    assigned                  = descr;
    // Assigning through this reference makes the next statement a self-assignment, which must
    // leave the settings as they were.
    const SolverDescr& itself = assigned;
    assigned                  = itself;

    // The cast gives both list elements the type const SolverDescr*; a braced list with mixed
    // pointer types would not compile in a range-for.
    for(const SolverDescr* d : {&copy, static_cast<const SolverDescr*>(&assigned)})
    {
        EXPECT_EQ(d->GetTriSolverAlg(), TriSolverAlg_Iterative);
        EXPECT_EQ(d->GetIterativeSolverMaxIteration(), 7);
        EXPECT_EQ(d->GetIterativeSolverTolerance(), 1e-3);
        EXPECT_TRUE(d->GetIterativeSolverUseTolerance());
    }
}

TEST(iteration_control, non_finite_values_are_reported_and_stop_the_iteration)
{
    const double inf = std::numeric_limits<double>::infinity();
    // fabs clears the sign bit, so the value prints as "nan" and not "-nan" on platforms that show
    // the sign.
    const double nan = std::fabs(std::numeric_limits<double>::quiet_NaN());

    IterationControl control;
    control.Verbose(0);

    // The arguments are the absolute, relative and divergence tolerances, then the minimum and
    // maximum iteration counts, as the checks below confirm.
    const std::string out = logged([&] { control.Init(inf, nan, inf, 2, 5); });
    EXPECT_NE(out.find("Abs tol = inf"), std::string::npos) << out;
    EXPECT_NE(out.find("Rel tol = nan"), std::string::npos) << out;
    EXPECT_NE(out.find("Div tol = inf"), std::string::npos) << out;

    EXPECT_EQ(control.GetMinimumIterations(), 2);
    EXPECT_EQ(control.GetMaximumIterations(), 5);

    for(double res : {inf, nan})
    {
        SCOPED_TRACE("residual " + std::to_string(res));
        // Only one stdout capture can be active at a time, so each pass must end its own before
        // the next begins. The checks in between are non-fatal EXPECTs, so a failure still reaches
        // that point.
        testing::internal::CaptureStdout();
        // The two results have opposite senses: false here means that iterating should not start,
        // true from CheckResidualNoCount means that it should stop.
        EXPECT_FALSE(control.InitResidual(res));
        EXPECT_TRUE(control.CheckResidualNoCount(res));
        const std::string text = testing::internal::GetCapturedStdout();
        EXPECT_NE(text.find("Residual = "), std::string::npos) << text;
        EXPECT_EQ(control.GetIterationCount(), 0);
    }
}

using solvers_stencil_types = testing::Types<VQ_H(float), VQ_H(double)>;
TYPED_TEST_SUITE(solvers_stencil, solvers_stencil_types, TypedName);

TYPED_TEST(solvers_stencil, krylov_solvers_and_chebyshev_solve_the_laplace_stencil)
{
    using T      = typename TypeParam::value_type;
    using Stencil = LocalStencil<T>;
    using Vector = LocalVector<T>;
    using Base   = IterativeLinearSolver<Stencil, Vector, T>;

    const int s = 3;
    const int n = s * s;

    Vec<T> D(n * n, T(0));
    for(int i = 0; i < s; ++i)
    {
        for(int j = 0; j < s; ++j)
        {
            // Grid point (i, j) becomes unknown i * s + j. For i = 1, j = 2 the row is 5, with
            // neighbours 2, 8 and 4; the guard on j keeps out column 6, which is the first point
            // of the next grid line.
            const int row      = i * s + j;
            D[row * n + row] = T(4);
            if(i > 0)
                D[row * n + row - s] = T(-1);
            if(i < s - 1)
                D[row * n + row + s] = T(-1);
            if(j > 0)
                D[row * n + row - 1] = T(-1);
            if(j < s - 1)
                D[row * n + row + 1] = T(-1);
        }
    }
    const Vec<T> b = {T(1), T(3), T(-2), T(5), T(0), T(-1), T(4), T(2), T(-3)};
    const Vec<T> x = dense_solve(D, b);

    Stencil L(Laplace2D);
    L.SetGrid(s);

    // The eigenvalues of the 3 x 3 grid operator are 4 - 2cos(p pi/4) - 2cos(q pi/4) for p, q =
    // 1..3. They run from 4 - 4c, about 1.17, to 4 + 4c, about 6.83.
    const double c = std::cos(M_PI / 4.0);

    struct Case
    {
        std::string                            name;
        std::function<std::unique_ptr<Base>()> make;
        // A value of -1 leaves the count unchecked.
        int                                    iterations;
    };
    // The nine eigenvalues take five distinct values: 4, 4 ± 2c and 4 ± 4c. In exact arithmetic
    // CG, CR and unrestarted GMRES therefore finish within five steps, which is where the expected
    // count comes from.
    const std::vector<Case> cases = {
        {"CG", [] { return std::unique_ptr<Base>(new CG<Stencil, Vector, T>); }, 5},
        {"CR", [] { return std::unique_ptr<Base>(new CR<Stencil, Vector, T>); }, 5},
        {"GMRES", [] { return std::unique_ptr<Base>(new GMRES<Stencil, Vector, T>); }, 5},
        {"FGMRES", [] { return std::unique_ptr<Base>(new FGMRES<Stencil, Vector, T>); }, 5},
        {"BiCGStab", [] { return std::unique_ptr<Base>(new BiCGStab<Stencil, Vector, T>); }, -1},
        {"IDR(2)", [] { return std::unique_ptr<Base>(new IDR<Stencil, Vector, T>); }, -1},
        {"Chebyshev",
         [c] {
             auto cheb = new Chebyshev<Stencil, Vector, T>;
             // Chebyshev needs bounds on the spectrum before it can run; these are the exact
             // extreme eigenvalues. Set is called on the concrete type before the pointer is
             // handed over as Base.
             cheb->Set(static_cast<T>(4.0 - 4.0 * c), static_cast<T>(4.0 + 4.0 * c));
             return std::unique_ptr<Base>(cheb);
         },
         -1},
    };

    const double tol = loose_tol<T>(1e-12);

    for(const Case& cs : cases)
    {
        SCOPED_TRACE(cs.name);

        std::unique_ptr<Base> solver = cs.make();
        solver->Verbose(0);
        // With a zero absolute tolerance, convergence rests on the relative one: 1e-5 for float,
        // 1e-12 for double.
        solver->Init(0.0, tol, 1e8, 1000);
        solver->SetOperator(L);
        // The shadow space is set after the operator, which it needs, and before Build. The fixed
        // seed keeps the random shadow vectors the same from run to run.
        if(auto idr = dynamic_cast<IDR<Stencil, Vector, T>*>(solver.get()))
        {
            idr->SetShadowSpace(2);
            idr->SetRandomSeed(12345);
        }
        solver->Build();

        auto rhs    = make_local_vector(L, b);
        auto result = make_local_vector(L, Vec<T>(n, T(0)));
        solver->Solve(*rhs, result.get());

        // The bound scales the permitted residual by the norm of the inverse of D and adds a
        // rounding term, since a small residual alone does not limit the error. The zero vector
        // passed here must match the start of the solve.
        expect_near(values_of(*result), x, solution_tol(D, b, Vec<T>(n, T(0)), tol, 2, false));
        if(cs.iterations > 0)
        {
            EXPECT_EQ(solver->GetIterationCount(), cs.iterations);
        }
    }
}

TYPED_TEST(solvers_stencil, clear_and_set_grid_resize_the_laplace_stencil)
{
    using T = typename TypeParam::value_type;

    LocalStencil<T> L(Laplace2D);
    L.SetGrid(3);

    EXPECT_EQ(L.GetNDim(), 2);
    EXPECT_EQ(L.GetM(), 9);
    EXPECT_EQ(L.GetN(), 9);
    // Info reports the grid edge, 3, and not the 9 unknowns.
    EXPECT_NE(logged([&] { L.Info(); }).find("size=3"), std::string::npos);

    L.Clear();
    EXPECT_EQ(L.GetM(), 0);
    EXPECT_EQ(L.GetN(), 0);
    EXPECT_NE(logged([&] { L.Info(); }).find("size=0"), std::string::npos);

    // The stencil type given at construction outlasts Clear, so a new grid size is enough to use
    // the operator again.
    L.SetGrid(2);
    EXPECT_EQ(L.GetM(), 4);

    auto x = make_local_vector(L, Vec<T>{T(1), T(2), T(3), T(4)});
    auto y = make_local_vector(L, Vec<T>(4, T(0)));
    L.Apply(*x, y.get());

    // On the 2 x 2 grid each point has two neighbours: 4*1 - 2 - 3 = -1, 4*2 - 1 - 4 = 3, 4*3 - 1
    // - 4 = 7 and 4*4 - 2 - 3 = 11.
    EXPECT_EQ(values_of(*y), (Vec<T>{T(-1), T(3), T(7), T(11)}));
}

// Solvers used as preconditioners: they start from zero when asked to, and a
// rebuild of the outer solver keeps the inner solver's own preconditioner.
namespace
{
using DStencil = LocalStencil<double>;
using DVector  = LocalVector<double>;

const Vec<double> stencil_rhs = {1, 3, -2, 5, 0, -1, 4, 2, -3};

std::unique_ptr<DStencil> laplace_3x3()
{
    auto L = std::make_unique<DStencil>(Laplace2D);
    L->SetGrid(3);
    return L;
}
} // namespace

TEST(solvers_as_preconditioners, fixed_point_solve_zero_sol_ignores_what_x_held)
{
    auto L = laplace_3x3();

    // Two CG steps are far from exact, so a start from x would show.
    CG<DStencil, DVector, double> inner;
    inner.Verbose(0);
    // Both tolerances are zero, so the cap of two steps is what ends the inner solve.
    inner.Init(0.0, 0.0, 1e8, 2);

    FixedPoint<DStencil, DVector, double> fp;
    fp.Verbose(0);
    fp.Init(0.0, 1e-14, 1e8, 3);
    fp.SetOperator(*L);
    fp.SetPreconditioner(inner);
    // The test never gives inner an operator or builds it; that is left to the outer Build, so the
    // preconditioner has to be set before this call.
    fp.Build();

    auto rhs  = make_local_vector(*L, stencil_rhs);
    auto zero = make_local_vector(*L, Vec<double>(9, 0.0));
    auto junk = make_local_vector(*L, Vec<double>{7, -3, 11, 2, -9, 4, 6, -1, 5});

    fp.SolveZeroSol(*rhs, zero.get());
    const int iterations = fp.GetIterationCount();
    fp.SolveZeroSol(*rhs, junk.get());

    // Exact equality is intended: once the start is zeroed, both runs perform identical
    // operations, and any trace of the old contents would alter the digits.
    EXPECT_EQ(values_of(*junk), values_of(*zero));
    EXPECT_EQ(fp.GetIterationCount(), iterations);
}

TEST(solvers_as_preconditioners, a_rebuilt_fgmres_keeps_the_preconditioner_of_its_inner_gmres)
{
    auto L = laplace_3x3();

    CG<DStencil, DVector, double> innermost;
    innermost.Verbose(0);
    innermost.Init(0.0, 0.0, 1e8, 1);

    // The nesting is FGMRES over GMRES over CG. An inner Krylov solve is not a fixed linear
    // operator, so the outer method has to be the flexible variant.
    GMRES<DStencil, DVector, double> inner;
    inner.Verbose(0);
    inner.Init(0.0, 0.0, 1e8, 1);
    inner.SetBasisSize(1);
    inner.SetPreconditioner(innermost);

    FGMRES<DStencil, DVector, double> outer;
    outer.Verbose(0);
    outer.Init(0.0, 1e-12, 1e8, 100);
    outer.SetOperator(*L);
    outer.SetPreconditioner(inner);
    outer.Build();

    // Fresh vectors on each call give both solves the same right-hand side and zero start, leaving
    // the rebuild as the only difference.
    const auto solve = [&] {
        auto rhs = make_local_vector(*L, stencil_rhs);
        auto x   = make_local_vector(*L, Vec<double>(9, 0.0));
        outer.Solve(*rhs, x.get());
        return std::make_pair(values_of(*x), outer.GetIterationCount());
    };

    const auto first = solve();
    // Nothing is set again before this second Build, so the operator and the whole preconditioner
    // chain must carry over.
    outer.Build();
    const auto again = solve();

    EXPECT_EQ(again.first, first.first);
    EXPECT_EQ(again.second, first.second);
    // The printed description shows directly that the inner GMRES still holds a preconditioner,
    // which matching numbers alone would not prove.
    const std::string text = logged([&] { inner.Print(); });
    EXPECT_NE(text.find("GMRES solver, with preconditioner:"), std::string::npos) << text;
}
