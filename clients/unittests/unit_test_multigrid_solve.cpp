// Algebraic multigrid solves against the dense reference cycle on the built
// hierarchy, default smoothers, default coarse solves and level formats,
// numeric rebuilds, repeated builds, and a deep hierarchy's level warnings.
#include "unit_test_multigrid_amg.hpp"

#include "solvers/krylov/bicgstabl.hpp"
#include "solvers/krylov/fgmres.hpp"
#include "solvers/krylov/gmres.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace velquin_unit
{
namespace
{
template <typename P> class multigrid_hierarchy : public TypedBackendTest<P>
{
};
using multigrid_hierarchy_types = testing::Types<VQ_H(float), VQ_H(double)>;
TYPED_TEST_SUITE(multigrid_hierarchy, multigrid_hierarchy_types, TypedName);

template <typename T> Csr<T> isotropic()
{
    return grid<T>(8, 8, 1.0, 1.0, true);
}

std::string format_of(unsigned int f)
{
    return format_name(Format{f, 1});
}

TYPED_TEST(multigrid_amg, cycle_matches_the_dense_cycle_on_the_built_hierarchy)
{
    using T          = typename TypeParam::value_type;
    const Csr<T> ref = isotropic<T>();
    const Vec<T> b   = rhs<T>(64);
    const Vec<T> x0  = initial_guess<T>(64);

    for(const AmgCase<T>& c : amg_classes<T>())
    {
        for(int pre : {1, 2})
        {
            SCOPED_TRACE(c.name + ", " + std::to_string(pre) + " pre-smoothing steps");
            CycleOptions o = c.cycle;
            o.pre          = pre;

            ManualAmg<T> m(TypeParam::backend, ref, c, 4);
            set_cycle(*m.amg, o);
            m.amg->Build();

            const Hierarchy<T> h = hierarchy_of(*m.amg, ref);
            REQUIRE_OR_CONTINUE(h.levels() >= 3);
            expect_near(solve(*m.amg, *m.A, b, x0, 2), cycled(DenseCycle<T>(h, o), b, x0, 2), tol<T>());
        }
    }
}

TYPED_TEST(multigrid_amg, default_smoothers_and_coarse_solver)
{
    using T          = typename TypeParam::value_type;
    const Csr<T> ref = isotropic<T>();
    const Vec<T> b   = rhs<T>(64);
    const Vec<T> x0  = initial_guess<T>(64);
    const double eps = std::is_same<T, float>::value ? 1e-5 : 1e-10;

    for(const AmgCase<T>& c : amg_classes<T>())
    {
        for(unsigned int f : {velquin::CSR, velquin::ELL})
        {
            SCOPED_TRACE(c.name + ", smoother format " + format_of(f));
            auto A   = make_local_matrix(TypeParam::backend, ref, Format{velquin::CSR, 1});
            auto amg = c.make();
            amg->SetOperator(*A);
            amg->SetCoarsestLevel(2);
            amg->SetDefaultSmootherFormat(f);
            amg->Verbose(0);
            amg->Build();

            const Hierarchy<T> h = hierarchy_of(*amg, ref);
            REQUIRE_OR_CONTINUE(h.A.back().n <= 2);
            for(int l = 1; l < h.levels(); ++l)
            {
                EXPECT_EQ(Peek<T>::op(*amg, l).GetFormat(), static_cast<unsigned int>(velquin::CSR))
                    << "level " << l;
            }

            CycleOptions o = c.cycle;
            o.omega        = static_cast<double>(2.0f / 3.0f);
            expect_near(solve(*amg, *A, b, x0, 1), cycled(DenseCycle<T>(h, o), b, x0, 1), eps);
        }
    }
}

// A default AMG preconditions a method that is not flexible: its cycle is one
// fixed operator (the coarsest level solved exactly, or iteratively to near
// rounding where it is too large for a dense factor), so the convergence the
// method reports is that of the true residual, on a convection-diffusion
// problem with Peclet number 10: a 20 x 20 grid with every class at its
// default depth, and a 64 x 64 grid with Ruge-Stueben cut to two levels,
// whose coarsest level is above the bound of the exact solve.
TYPED_TEST(multigrid_amg, default_amg_preconditioned_methods_reach_the_true_residual_they_report)
{
    using T       = typename TypeParam::value_type;
    using Krylov  = velquin::IterativeLinearSolver<Matrix<T>, Vector<T>, T>;
    const double rel = std::is_same<T, float>::value ? 1e-5 : 1e-8;

    struct Outer
    {
        std::string                              name;
        std::function<std::unique_ptr<Krylov>()> make;
    };
    const std::vector<Outer> outers = {
        {"BiCGStab(2)",
         [] {
             auto s = new velquin::BiCGStabl<Matrix<T>, Vector<T>, T>;
             s->SetOrder(2);
             return std::unique_ptr<Krylov>(s);
         }},
        {"GMRES(30)", [] { return std::unique_ptr<Krylov>(new velquin::GMRES<Matrix<T>, Vector<T>, T>); }},
    };

    struct Depth
    {
        std::string                name;
        int                        m;
        int                        max_levels;
        std::vector<DefaultAmg<T>> classes;
    };
    const std::vector<DefaultAmg<T>> all    = default_amg_classes<T>();
    const std::vector<Depth>         depths = {
        {"default depth", 20, 0, all},
        {"two levels", 64, 2, {all[2]}},
    };

    for(const Depth& d : depths)
    {
        const int    m = d.m;
        const int    n = m * m;
        const double c = 10.0 / (2.0 * (m + 1)); // Peclet number times half the mesh width

        Csr<T> ref(n);
        for(int i = 0; i < n; ++i)
        {
            const int ix = i % m;
            const int iy = i / m;
            if(iy > 0)
            {
                ref.add(i - m, T(-1));
            }
            if(ix > 0)
            {
                ref.add(i - 1, static_cast<T>(-1.0 - c));
            }
            ref.add(i, T(4));
            if(ix < m - 1)
            {
                ref.add(i + 1, static_cast<T>(-1.0 + c));
            }
            if(iy < m - 1)
            {
                ref.add(i + m, T(-1));
            }
            ref.end_row();
        }
        const Vec<T> b = rhs<T>(n);

        auto A = make_local_matrix(TypeParam::backend, ref, Format{velquin::CSR, 1});
        for(const DefaultAmg<T>& a : d.classes)
        {
            for(const Outer& o : outers)
            {
                SCOPED_TRACE(o.name + " with " + a.name + ", " + d.name);
                std::unique_ptr<AMG<T>> amg = a.make();
                amg->Verbose(0);
                if(d.max_levels > 0)
                {
                    amg->SetMaxLevels(d.max_levels);
                }
                std::unique_ptr<Krylov> solver = o.make();
                solver->Verbose(0);
                solver->Init(0.0, rel, 1e8, 200);
                solver->SetOperator(*A);
                solver->SetPreconditioner(*amg);
                auto rhs_vec = make_local_vector(*A, b);
                auto x       = make_local_vector(*A, Vec<T>(n, T(0)));
                // The accelerator's host fall-backs of the coarsening warn.
                testing::internal::CaptureStdout();
                solver->Build();
                solver->Solve(*rhs_vec, x.get());
                testing::internal::GetCapturedStdout();

                const double res = static_cast<double>(norm(residual(ref, b, values_of(*x))));
                EXPECT_EQ(solver->GetSolverStatus(), 2);
                EXPECT_LE(res, 10 * rel * static_cast<double>(norm(b)));
                if(d.max_levels > 0)
                {
                    EXPECT_GT(Peek<T>::op(*amg, amg->GetNumLevels() - 1).GetM(), 2000);
                }
            }
        }
    }
}

// What a CG preconditioned by amg did on A x = b from x = 0: its status and
// the true residual relative to b.
struct CgOutcome
{
    int    status;
    int    iterations;
    double relative;
};

// The CG clears its preconditioner when it goes, so it lives as long as the
// caller wants to look at the built AMG.
template <typename T> struct AmgCg
{
    CG<T> cg;

    CgOutcome run(AMG<T>& amg, const Matrix<T>& A, const Csr<T>& ref, const Vec<T>& b, double rel,
                  int max_iter)
    {
        cg.Verbose(0);
        cg.Init(0.0, rel, 1e8, max_iter);
        cg.SetOperator(A);
        cg.SetPreconditioner(amg);
        auto rhs_vec = make_local_vector(A, b);
        auto x       = make_local_vector(A, Vec<T>(b.size(), T(0)));
        // The accelerator's host fall-backs of the coarsening warn.
        testing::internal::CaptureStdout();
        cg.Build();
        cg.Solve(*rhs_vec, x.get());
        testing::internal::GetCapturedStdout();

        return CgOutcome{cg.GetSolverStatus(), cg.GetIterationCount(),
                         static_cast<double>(norm(residual(ref, b, values_of(*x))))
                             / static_cast<double>(norm(b))};
    }
};

// A pure Neumann problem: the coarsest operators are singular as well, and the
// right-hand side is in the range, so the coarse solve must pick a solution of
// a consistent singular system instead of dividing by a vanishing pivot.
TYPED_TEST(multigrid_amg, default_amg_preconditioned_cg_solves_a_consistent_neumann_problem)
{
    using T          = typename TypeParam::value_type;
    const int    m   = 14;
    const Csr<T> ref = grid3d<T>(m, false);
    const Vec<T> b   = ref.apply(rhs<T>(ref.n));
    const double rel = std::is_same<T, float>::value ? 1e-5 : 1e-8;

    auto A = make_local_matrix(TypeParam::backend, ref, Format{velquin::CSR, 1});
    for(const DefaultAmg<T>& a : default_amg_classes<T>())
    {
        SCOPED_TRACE(a.name);
        std::unique_ptr<AMG<T>> amg = a.make();
        amg->Verbose(0);
        AmgCg<T>        cg;
        const CgOutcome r = cg.run(*amg, *A, ref, b, rel, 300);
        EXPECT_EQ(r.status, 2) << r.iterations << " iterations";
        EXPECT_LE(r.relative, 10 * rel);
    }
}

// The coarse solve follows the coarsest level's size: exact while it is small,
// iterative once SetMaxLevels leaves it far above what a dense factor should
// hold, also for the consistent singular system of a Neumann problem; either
// way CG reaches the true residual it reports.
TYPED_TEST(multigrid_amg, coarse_solve_is_exact_on_a_small_coarsest_level_and_iterative_on_a_large_one)
{
    using T          = typename TypeParam::value_type;
    const double rel = std::is_same<T, float>::value ? 1e-5 : 1e-8;

    struct Case
    {
        std::string name;
        bool        dirichlet;
        int         max_levels;
        bool        large;
        std::string coarse_solver;
    };
    const std::vector<Case> cases = {
        {"default depth", true, 0, false, "Pivoted dense LU coarse solver"},
        {"two levels", true, 2, true, "FGMRES solver, with preconditioner:"},
        {"two levels, Neumann", false, 2, true, "FGMRES solver, with preconditioner:"},
    };

    for(const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Csr<T> ref = grid3d<T>(20, c.dirichlet);
        const Vec<T> b   = c.dirichlet ? rhs<T>(ref.n) : ref.apply(rhs<T>(ref.n));
        auto         A   = make_local_matrix(TypeParam::backend, ref, Format{velquin::CSR, 1});

        RSAMG<T> amg;
        amg.Verbose(0);
        amg.SetOperator(*A);
        if(c.max_levels > 0)
        {
            amg.SetMaxLevels(c.max_levels);
        }
        AmgCg<T>        cg;
        const CgOutcome r = cg.run(amg, *A, ref, b, rel, 100);
        EXPECT_EQ(r.status, 2) << r.iterations << " iterations";
        EXPECT_LE(r.relative, 10 * rel);

        const int64_t coarsest = Peek<T>::op(amg, amg.GetNumLevels() - 1).GetM();
        if(c.large)
        {
            EXPECT_GT(coarsest, 3000);
        }
        else
        {
            EXPECT_LE(coarsest, 300);
        }
        const std::string out = printed(amg);
        EXPECT_NE(out.find("with coarse solver:\n" + c.coarse_solver), std::string::npos) << out;
    }
}

// An AMG of class A that adds up the iterations of its coarse solves (one a
// cycle with two levels); a coarse solve that is not iterative fails.
template <typename T, class A> struct CoarseCounting : A
{
    int coarse_iterations = 0;

    void Solve(const Vector<T>& rhs, Vector<T>* x) override
    {
        A::Solve(rhs, x);
        auto* coarse = dynamic_cast<velquin::IterativeLinearSolver<Matrix<T>, Vector<T>, T>*>(
            this->solver_coarse_);
        if(coarse == nullptr)
        {
            ADD_FAILURE() << "the coarse solve is not iterative";
            return;
        }
        this->coarse_iterations += coarse->GetIterationCount();
    }
};

// Above the bound the coarse solve is iterative. On the consistent singular
// coarsest operator of a pure Neumann problem its right-hand side is
// consistent only up to rounding, so once the outer residual is small its
// relative tolerance would be out of reach: the coarse solve must remove that
// part instead of running to its iteration limit. CG then reaches the true
// residual it reports, with about as many coarse iterations as on the same
// grid with Dirichlet rows. Smoothed aggregation cut to two levels leaves
// 2,262 coarsest rows of the 26^3 grid, the smallest grid above the bound.
TYPED_TEST(multigrid_amg, coarse_solve_above_the_bound_of_a_singular_operator_costs_about_a_nonsingular_one)
{
    using T          = typename TypeParam::value_type;
    const double rel = std::is_same<T, float>::value ? 1e-5 : 1e-8;

    int coarse_iterations[2] = {0, 0};
    for(const bool dirichlet : {true, false})
    {
        SCOPED_TRACE(dirichlet ? "Dirichlet" : "Neumann");
        const Csr<T> ref = grid3d<T>(26, dirichlet);
        const Vec<T> b   = ref.apply(rhs<T>(ref.n));
        auto         A   = make_local_matrix(TypeParam::backend, ref, Format{velquin::CSR, 1});

        CoarseCounting<T, SAAMG<T>> amg;
        amg.Verbose(0);
        amg.SetOperator(*A);
        amg.SetMaxLevels(2);
        AmgCg<T>        cg;
        const CgOutcome r = cg.run(amg, *A, ref, b, rel, 50);
        EXPECT_EQ(r.status, 2) << r.iterations << " iterations";
        EXPECT_LE(r.relative, 10 * rel);
        EXPECT_GT(Peek<T>::op(amg, amg.GetNumLevels() - 1).GetM(), 2000);
        coarse_iterations[dirichlet ? 0 : 1] = amg.coarse_iterations;
    }
    EXPECT_GT(coarse_iterations[0], 0);
    EXPECT_LE(coarse_iterations[1], 2 * coarse_iterations[0])
        << "Neumann " << coarse_iterations[1] << ", Dirichlet " << coarse_iterations[0];
}

// Diffusion on an m^3 grid with Dirichlet boundaries, its coefficient 1e4 and
// 1 alternating over cells of 4^3 nodes; each face takes the harmonic mean of
// its two nodes' coefficients (a boundary face the node's own). Row order and
// entry order as in grid3d.
template <typename T> Csr<T> checkerboard3d(int m)
{
    auto k = [](int x, int y, int z) { return (x / 4 + y / 4 + z / 4) % 2 == 0 ? 1e4 : 1.0; };
    return seven_point3d<T>(m, [&](int x, int y, int z, int, int nx, int ny, int nz, bool inside) {
        const double own   = k(x, y, z);
        const double other = inside ? k(nx, ny, nz) : own;
        const double face  = 2 * own * other / (own + other);
        return Face{face, face};
    });
}

template <typename T> using FGMRES = velquin::FGMRES<Matrix<T>, Vector<T>, T>;
template <typename T> using ILU    = velquin::ILU<Matrix<T>, Vector<T>, T>;

// FGMRES with ILU(0) to the iterative coarse solve's tolerance and limit,
// with nothing else done to its right-hand side.
template <typename T> struct PlainCoarse
{
    ILU<T>    ilu;
    FGMRES<T> fgmres;

    PlainCoarse()
    {
        fgmres.Verbose(0);
        fgmres.Init(0.0, coarse_tolerance<T>(), 1e8, 1000);
        fgmres.SetPreconditioner(ilu);
    }
};

// On a nonsingular coarsest operator the default coarse solve is a plain
// FGMRES with ILU(0) to its tolerance: CG preconditioned by a two-level AMG
// takes as many iterations with either, also where the coarse residual stays
// flat for a while before it falls (strongly varying coefficients) and where
// the operator is only a small shift away from a singular one. On a singular
// Neumann operator, where the plain solve runs to its limit, the default one
// needs at most about as many outer iterations.
TYPED_TEST(multigrid_amg, coarse_solve_above_the_bound_of_a_nonsingular_operator_is_a_plain_fgmres_solve)
{
    using T          = typename TypeParam::value_type;
    const bool   flt = std::is_same<T, float>::value;
    const double rel = flt ? 1e-5 : 1e-8;

    // In float the coefficient jumps and the shifts are beyond what CG can
    // resolve to its tolerance: there the table keeps the Laplacians.
    struct Case
    {
        std::string             name;
        std::function<Csr<T>()> op;
        std::string             amg;
        bool                    singular;
        bool                    in_float;
    };
    const std::vector<Case> all = {
        {"checkerboard 24^3, UA", [] { return checkerboard3d<T>(24); }, "UA", false, false},
        {"checkerboard 24^3, RS", [] { return checkerboard3d<T>(24); }, "RS", false, false},
        {"Neumann 26^3 + 1e-6 I, SA", [] { return shifted(grid3d<T>(26, false), 1e-6); }, "SA", false, false},
        {"Neumann 26^3 + 1e-6 I, RS", [] { return shifted(grid3d<T>(26, false), 1e-6); }, "RS", false, false},
        {"Neumann 26^3 + 1e-4 I, SA", [] { return shifted(grid3d<T>(26, false), 1e-4); }, "SA", false, false},
        {"Neumann 26^3 + 1e-4 I, RS", [] { return shifted(grid3d<T>(26, false), 1e-4); }, "RS", false, false},
        {"Neumann 26^3 + 0.1 I, SA", [] { return shifted(grid3d<T>(26, false), 0.1); }, "SA", false, true},
        {"Dirichlet 26^3, SA", [] { return grid3d<T>(26, true); }, "SA", false, true},
        {"Neumann 26^3, SA", [] { return grid3d<T>(26, false); }, "SA", true, true},
    };
    std::vector<Case> cases;
    std::copy_if(all.begin(), all.end(), std::back_inserter(cases),
                 [&](const Case& c) { return c.in_float || !flt; });

    for(const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Csr<T> ref = c.op();
        const Vec<T> b   = c.singular ? ref.apply(wavy<T>(ref.n)) : wavy<T>(ref.n);
        auto         A   = make_local_matrix(TypeParam::backend, ref, Format{velquin::CSR, 1});

        CgOutcome outcome[2];
        int64_t   coarsest = 0;
        for(const bool plain : {false, true})
        {
            PlainCoarse<T> coarse;
            std::unique_ptr<AMG<T>> amg;
            for(const DefaultAmg<T>& a : default_amg_classes<T>())
            {
                if(a.name == c.amg)
                {
                    amg = a.make();
                }
            }
            amg->Verbose(0);
            amg->SetOperator(*A);
            amg->SetMaxLevels(2);
            if(plain)
            {
                testing::internal::CaptureStdout();
                amg->BuildHierarchy();
                testing::internal::GetCapturedStdout();
                amg->SetManualSolver(true);
                amg->SetSolver(coarse.fgmres);
            }
            AmgCg<T> cg;
            outcome[plain] = cg.run(*amg, *A, ref, b, rel, 300);
            coarsest       = Peek<T>::op(*amg, amg->GetNumLevels() - 1).GetM();
        }
        EXPECT_GT(coarsest, 2000);
        EXPECT_EQ(outcome[0].status, 2) << outcome[0].iterations << " iterations";
        EXPECT_LE(outcome[0].relative, 10 * rel);
        if(c.singular)
        {
            EXPECT_LE(outcome[0].iterations, 1.2 * outcome[1].iterations + 1)
                << "plain coarse solve: " << outcome[1].iterations;
        }
        else
        {
            EXPECT_EQ(outcome[0].iterations, outcome[1].iterations);
            EXPECT_EQ(outcome[0].relative, outcome[1].relative);
        }
    }
}

// An AMG of class A whose coarse solver the test can reach.
template <typename T, class A> struct CoarseHolder : A
{
    velquin::IterativeLinearSolver<Matrix<T>, Vector<T>, T>* coarse()
    {
        return dynamic_cast<velquin::IterativeLinearSolver<Matrix<T>, Vector<T>, T>*>(
            this->solver_coarse_);
    }
};

// The operator of an m^3 grid with its rows scaled by 1 + 0.5 sin(0.3 i). With
// Neumann rows every row sums to zero, the columns do not, so the constant is
// in its null space but not in its left null space.
template <typename T> Csr<T> row_scaled(int m, bool dirichlet)
{
    Csr<T> A = grid3d<T>(m, dirichlet);
    for(int i = 0; i < A.n; ++i)
    {
        for(int32_t e = A.row_offset[i]; e < A.row_offset[i + 1]; ++e)
        {
            A.val[e] *= static_cast<T>(1.0 + 0.5 * std::sin(0.3 * i));
        }
    }
    return A;
}

// The default coarse solve above the bound, on its own: it reports convergence
// only where its true residual reached its tolerance; it removes the constant
// component of the right-hand side exactly where the operator's columns sum to
// zero, and the component along the left null vector it finds where only the
// rows do (then the rest is solved to its tolerance); on a nonsingular
// operator it does what a plain FGMRES with ILU(0) does, bit for bit.
TYPED_TEST(multigrid_amg, coarse_solve_above_the_bound_reports_convergence_only_at_its_tolerance)
{
    using T          = typename TypeParam::value_type;
    const double tol = coarse_tolerance<T>();

    // A default coarse solver above the bound (4,000 coarsest rows).
    const Csr<T> fine = grid3d<T>(20, false);
    auto         F    = make_local_matrix(TypeParam::backend, fine, Format{velquin::CSR, 1});
    CoarseHolder<T, RSAMG<T>> amg;
    amg.Verbose(0);
    amg.SetOperator(*F);
    amg.SetMaxLevels(2);
    testing::internal::CaptureStdout();
    amg.Build();
    testing::internal::GetCapturedStdout();
    velquin::IterativeLinearSolver<Matrix<T>, Vector<T>, T>* coarse = amg.coarse();
    ASSERT_NE(coarse, nullptr);
    ASSERT_GT(Peek<T>::op(amg, 1).GetM(), 2000);
    const Csr<T> neumann_coarse = csr_of(Peek<T>::op(amg, 1));

    struct Case
    {
        std::string name;
        Csr<T>      op;
        bool        projected;  // the columns sum to zero
        bool        consistent; // b = A y
        bool        singular;
    };
    const std::vector<Case> cases = {
        // Float resolves the 100^2 grid's residual only to about 5e-5.
        {"2-D Dirichlet Laplacian", five_point<T>(std::is_same<T, float>::value ? 40 : 100), false,
         false, false},
        {"the Neumann coarsest operator, inconsistent by a constant", neumann_coarse, true, false,
         true},
        {"Neumann 14^3 with scaled rows", row_scaled<T>(14, false), false, true, true},
        {"Dirichlet 14^3 with scaled rows", row_scaled<T>(14, true), false, false, false},
    };

    for(const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto   A = make_local_matrix(TypeParam::backend, c.op, Format{velquin::CSR, 1});
        Vec<T> b = wavy<T>(c.op.n);
        if(c.consistent)
        {
            b = c.op.apply(b);
        }
        auto rhs = make_local_vector(*A, b);

        auto solve_with = [&](velquin::IterativeLinearSolver<Matrix<T>, Vector<T>, T>& s) {
            auto x = make_local_vector(*A, Vec<T>(c.op.n, T(0)));
            s.Clear();
            s.SetOperator(*A);
            s.Build();
            s.SolveZeroSol(*rhs, x.get());
            return std::make_pair(s.GetSolverStatus(), values_of(*x));
        };
        const auto mine = solve_with(*coarse);

        // The system it solved: with the constant component of b removed
        // where the columns sum to zero.
        Vec<T> target = b;
        if(c.projected)
        {
            double mean = 0;
            for(const T& v : b)
            {
                mean += static_cast<double>(v);
            }
            mean /= c.op.n;
            for(T& v : target)
            {
                v = static_cast<T>(static_cast<double>(v) - mean);
            }
        }
        const double relative = static_cast<double>(norm(residual(c.op, target, mine.second)))
                                / static_cast<double>(norm(target));
        if(mine.first == 2)
        {
            EXPECT_LE(relative, 2 * tol);
        }
        EXPECT_EQ(mine.first, 2) << "relative residual " << relative;
        if(!c.singular)
        {
            PlainCoarse<T> plain;
            const auto     other = solve_with(plain.fgmres);
            EXPECT_EQ(mine.first, other.first);
            EXPECT_EQ(mine.second, other.second);
        }
    }
}

// The iterative coarse solve is accurate: one cycle of a default Ruge-Stueben
// AMG cut to two levels (4,000 coarsest rows of the 20^3 grid) from zero is
// that of the same hierarchy with a coarse CG to rounding.
TYPED_TEST(multigrid_amg, coarse_solve_above_the_bound_matches_a_tight_coarse_solve)
{
    using T          = typename TypeParam::value_type;
    const Csr<T> ref = grid3d<T>(20, true);
    const Vec<T> b   = rhs<T>(ref.n);
    const Vec<T> x0(ref.n, T(0));
    auto         A = make_local_matrix(TypeParam::backend, ref, Format{velquin::CSR, 1});

    // One cycle of a two-level RS AMG, with its default coarse solve or with
    // coarse as its manual one.
    auto cycle = [&](CG<T>* coarse) {
        RSAMG<T> amg;
        amg.Verbose(0);
        amg.SetOperator(*A);
        amg.SetMaxLevels(2);
        testing::internal::CaptureStdout();
        if(coarse != NULL)
        {
            amg.BuildHierarchy();
            amg.SetManualSolver(true);
            amg.SetSolver(*coarse);
        }
        amg.Build();
        const Vec<T> x = solve(amg, *A, b, x0, 1);
        testing::internal::GetCapturedStdout();
        EXPECT_GT(Peek<T>::op(amg, 1).GetM(), 2000);
        return x;
    };

    CG<T> tight;
    tight.Verbose(0);
    tight.Init(0.0, std::is_same<T, float>::value ? 1e-7 : 1e-15, 1e8, 1000);
    const Vec<T> x     = cycle(NULL);
    const Vec<T> ref_x = cycle(&tight);

    Vec<T> d(ref.n);
    for(int i = 0; i < ref.n; ++i)
    {
        d[i] = x[i] - ref_x[i];
    }
    const double difference = static_cast<double>(norm(d)) / static_cast<double>(norm(ref_x));
    EXPECT_LE(difference, (std::is_same<T, float>::value ? 1e-4 : 1e-8));
}

// The bound is inclusive: 2,000 uncoupled pairs ((2, -1), (-1, 2)) make a
// coarsest level of exactly 2,000 rows, which is factored; 2,001 pairs make
// 2,001, which is solved iteratively.
TYPED_TEST(multigrid_amg, coarse_solve_is_exact_up_to_2000_coarsest_rows)
{
    using T = typename TypeParam::value_type;

    struct Case
    {
        int         pairs;
        std::string coarse_solver;
    };
    const std::vector<Case> cases = {
        {2000, "Pivoted dense LU coarse solver"},
        {2001, "FGMRES solver, with preconditioner:"},
    };
    for(const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.pairs) + " pairs");
        auto A = make_local_matrix(TypeParam::backend, uncoupled_pairs<T>(c.pairs),
                                   Format{velquin::CSR, 1});

        UAAMG<T> amg;
        amg.Verbose(0);
        amg.SetOperator(*A);
        amg.SetMaxLevels(2);
        testing::internal::CaptureStdout();
        amg.Build();
        testing::internal::GetCapturedStdout();

        ASSERT_EQ(amg.GetNumLevels(), 2);
        EXPECT_EQ(Peek<T>::op(amg, 1).GetM(), c.pairs);
        const std::string out = printed(amg);
        EXPECT_NE(out.find("with coarse solver:\n" + c.coarse_solver), std::string::npos) << out;
    }
}

// A pair whose couplings inside sum to zero and three ordinary pairs, each
// pair weakly coupled to the next: unsmoothed aggregation makes every pair an
// aggregate, so the coarse operator is nonsingular with a zero leading entry,
// which an elimination without row exchanges divides by.
TYPED_TEST(multigrid_amg, coarsest_operator_with_a_zero_leading_entry_gives_finite_corrections)
{
    using T = typename TypeParam::value_type;
    Csr<T> ref(8);
    for(int i = 0; i < 8; ++i)
    {
        const int pair = i / 2;
        for(int j = 0; j < 8; ++j)
        {
            if(j == i)
            {
                ref.add(j, pair == 0 ? T(1) : T(2 + pair));
            }
            else if(j == (i ^ 1))
            {
                ref.add(j, pair == 0 ? T(-1) : T(-2));
            }
            else if(j == (i + 2) % 8 || (j + 2) % 8 == i)
            {
                ref.add(j, T(0.25));
            }
        }
        ref.end_row();
    }
    const Vec<T> b  = rhs<T>(8);
    const Vec<T> x0 = Vec<T>(8, T(0));

    auto     A = make_local_matrix(TypeParam::backend, ref, Format{velquin::CSR, 1});
    UAAMG<T> amg;
    amg.Verbose(0);
    amg.SetOperator(*A);
    amg.SetCouplingStrength(T(0.25));
    amg.SetCoarsestLevel(4);
    amg.SetMaxLevels(2);
    testing::internal::CaptureStdout();
    amg.Build();
    testing::internal::GetCapturedStdout();

    const Hierarchy<T> h = hierarchy_of(amg, ref);
    ASSERT_EQ(h.levels(), 2);
    ASSERT_EQ(h.A[1].n, 4);
    ASSERT_EQ(entry(h.A[1], 0, 0), T(0));

    const Vec<T> x = solve(amg, *A, b, x0, 1);
    for(int i = 0; i < 8; ++i)
    {
        EXPECT_TRUE(std::isfinite(static_cast<double>(x[i]))) << "entry " << i << ": " << x[i];
    }
    CycleOptions o;
    o.omega = static_cast<double>(2.0f / 3.0f);
    expect_near(x, cycled(DenseCycle<T>(h, o), b, x0, 1), std::is_same<T, float>::value ? 1e-4 : 1e-10);
}

TYPED_TEST(multigrid_amg, scaling_and_formats_of_the_levels)
{
    using T          = typename TypeParam::value_type;
    const Csr<T> ref = isotropic<T>();
    const Vec<T> b   = rhs<T>(64);
    const Vec<T> x0  = initial_guess<T>(64);

    for(const AmgCase<T>& c : amg_classes<T>())
    {
        Vec<T> csr_x;
        for(unsigned int f : {velquin::CSR, velquin::ELL})
        {
            SCOPED_TRACE(c.name + ", " + format_of(f));
            CycleOptions o = c.cycle;
            o.scaling      = true;

            ManualAmg<T> m(TypeParam::backend, ref, c, 4);
            set_cycle(*m.amg, o);
            m.amg->SetOperatorFormat(f, 1);
            m.amg->Build();

            for(int l = 1; l < m.amg->GetNumLevels(); ++l)
            {
                EXPECT_EQ(Peek<T>::op(*m.amg, l).GetFormat(), f) << "level " << l;
            }

            const Hierarchy<T> h = hierarchy_of(*m.amg, ref);
            const Vec<T>       x = solve(*m.amg, *m.A, b, x0, 2);
            expect_near(x, cycled(DenseCycle<T>(h, o), b, x0, 2), tol<T>());
            if(f == velquin::CSR)
            {
                csr_x = x;
            }
            else
            {
                expect_near(x, csr_x, tol<T>());
            }
        }
    }
}

TYPED_TEST(multigrid_amg, verbose_solve_prints_the_class)
{
    using T                          = typename TypeParam::value_type;
    const Csr<T>                 ref = isotropic<T>();
    const std::vector<AmgCase<T>> table = amg_classes<T>();

    const std::vector<std::pair<AmgCase<T>, std::string>> cases = {
        {table[0], "SAAMG solver starts"},
        {{"UA", [] { return make_ua<T>(PMIS, 1.5); }, CycleOptions()}, "UAAMG solver starts"},
        {table[2], "AMG Ruge-Stuben using PMIS coarsening with Ext+i interpolation"},
        {table[3], "AMG using pairwise aggregation"},
    };

    for(const auto& c : cases)
    {
        SCOPED_TRACE(c.first.name);
        ManualAmg<T> m(TypeParam::backend, ref, c.first, 4);
        m.amg->Build();
        m.amg->Verbose(1);

        testing::internal::CaptureStdout();
        solve(*m.amg, *m.A, rhs<T>(64), initial_guess<T>(64), 1);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(c.second), std::string::npos);
    }
}

TYPED_TEST(multigrid_amg, rebuild_numeric_keeps_the_transfer_operators)
{
    using T           = typename TypeParam::value_type;
    const Csr<T> ref  = isotropic<T>();
    const Csr<T> next = transformed(ref, [](int i, int j, T v) {
        return i == j ? v + T(2) : v * (T(1) + T(0.5) * static_cast<T>((i + j) % 2));
    });
    const Vec<T> b    = rhs<T>(64);
    const Vec<T> x0   = initial_guess<T>(64);

    struct Variant
    {
        std::string  name;
        unsigned int operator_format;
        unsigned int level_format;
    };
    const std::vector<Variant> variants = {
        {"CSR", velquin::CSR, velquin::CSR},
        {"operator in ELL", velquin::ELL, velquin::CSR},
        {"levels in ELL", velquin::CSR, velquin::ELL},
    };

    for(const AmgCase<T>& c : amg_classes<T>())
    {
        for(const Variant& v : variants)
        {
            SCOPED_TRACE(c.name + ", " + v.name);
            ManualAmg<T> m(TypeParam::backend, ref, c, 4);
            m.amg->SetOperatorFormat(v.level_format, 1);
            m.amg->Build();
            const Hierarchy<T> before = hierarchy_of(*m.amg, ref);

            update_values(*m.A, next);
            m.A->ConvertTo(v.operator_format, 1);
            m.amg->ReBuildNumeric();

            const Hierarchy<T> after    = hierarchy_of(*m.amg, next);
            const Hierarchy<T> expected = with_finest(before, next, 1.0);
            const unsigned int format   = (c.name == "pairwise" && v.level_format == velquin::CSR)
                                              ? v.operator_format
                                              : v.level_format;

            REQUIRE_OR_CONTINUE(after.levels() == before.levels());
            for(int l = 0; l + 1 < after.levels(); ++l)
            {
                SCOPED_TRACE("level " + std::to_string(l));
                expect_near(after.R[l], before.R[l], 0);
                expect_near(after.P[l], before.P[l], 0);
                expect_dense_near(after.A[l + 1], expected.A[l + 1], tol<T>());
                EXPECT_EQ(Peek<T>::op(*m.amg, l + 1).GetFormat(), format);
            }
            expect_near(
                solve(*m.amg, *m.A, b, x0, 1), cycled(DenseCycle<T>(expected, c.cycle), b, x0, 1), tol<T>());
        }
    }
}

// Gauss-Seidel smoothers of every level: the finest operator is the caller's,
// so its smoother keeps the values of the AMG's build when the caller changes
// them alone; the coarse operators are the AMG's, and its rebuild rebuilds
// their smoothers with their new values (the diagonal of SGS with them).
TYPED_TEST(multigrid_amg, gauss_seidel_smoothers_follow_the_operators_of_the_amg_build)
{
    using T          = typename TypeParam::value_type;
    using SGS        = velquin::SGS<Matrix<T>, Vector<T>, T>;
    const Csr<T> ref = isotropic<T>();
    const Csr<T> next = transformed(ref, [](int i, int j, T v) {
        return i == j ? v + T(2) : v * (T(1) + T(0.5) * static_cast<T>((i + j) % 2));
    });
    auto sgs_of = [](const Csr<T>& A, const Vec<T>& r) {
        const std::vector<T> M = dense(A);
        std::vector<T>       v = lower_solve(M, A.n, r, false);
        for(int i = 0; i < A.n; ++i)
        {
            v[i] *= M[static_cast<size_t>(i) * A.n + i];
        }
        return upper_solve(M, A.n, v, false);
    };

    for(const AmgCase<T>& c : amg_classes<T>())
    {
        SCOPED_TRACE(c.name);
        // The preconditioners outlive the AMG that releases them.
        std::vector<std::unique_ptr<SGS>> sgs;
        ManualAmg<T>                      m(TypeParam::backend, ref, c, 4);
        const int                         smoothed = m.amg->GetNumLevels() - 1;
        for(int l = 0; l < smoothed; ++l)
        {
            sgs.push_back(std::make_unique<SGS>());
            m.smoothers->fixed_point[l]->SetPreconditioner(*sgs.back());
        }
        m.amg->Build();

        // Each level's SGS applied to the kit's right-hand side, against the
        // sweep of that level's operator in h.
        auto expect_sweeps = [&](const Hierarchy<T>& h) {
            ASSERT_EQ(h.levels(), smoothed + 1);
            for(int l = 0; l < smoothed; ++l)
            {
                SCOPED_TRACE("level " + std::to_string(l));
                const Matrix<T>& op = l == 0 ? *m.A : Peek<T>::op(*m.amg, l);
                const Vec<T>     r  = rhs<T>(h.A[l].n);
                auto             in  = make_local_vector(op, r);
                auto             out = make_local_vector(op, Vec<T>(r.size(), T(0)));
                sgs[l]->Solve(*in, out.get());
                expect_near(values_of(*out), sgs_of(h.A[l], r), tol<T>());
            }
        };
        const Hierarchy<T> built = hierarchy_of(*m.amg, ref);
        expect_sweeps(built);

        update_values(*m.A, next);
        expect_sweeps(built);

        m.amg->ReBuildNumeric();
        expect_sweeps(hierarchy_of(*m.amg, next));
    }
}

// An SGS that its holder let go of, set on a matrix B of the caller's own and
// built: scaling B without a rebuild leaves its result bitwise as built.
template <typename T>
void expect_sgs_keeps_its_own_build(velquin::SGS<Matrix<T>, Vector<T>, T>& sgs, Backend backend,
                                    const Csr<T>& ref)
{
    auto         B   = make_local_matrix(backend, ref);
    const Vec<T> b   = rhs<T>(ref.n);
    sgs.Clear();
    sgs.SetOperator(*B);
    sgs.Build();
    auto in  = make_local_vector(*B, b);
    auto out = make_local_vector(*B, Vec<T>(b.size(), T(0)));
    sgs.Solve(*in, out.get());
    const Vec<T> built = values_of(*out);

    B->Scale(T(2));
    sgs.Solve(*in, out.get());
    expect_near(values_of(*out), built, 0);
    sgs.Clear();
}

// An AMG lends its coarse operators to the solvers it holds. Once it no
// longer holds one (replaced, cleared or destroyed), the solver is the
// caller's again: an SGS built on the caller's own matrix keeps the values of
// that build when the caller scales the matrix without a rebuild.
TYPED_TEST(multigrid_amg, solvers_it_no_longer_holds_keep_the_operator_of_their_own_build)
{
    using T          = typename TypeParam::value_type;
    using SGS        = velquin::SGS<Matrix<T>, Vector<T>, T>;
    using Release    = std::function<void(std::unique_ptr<ManualAmg<T>>&, CG<T>&, Smoothers<T>&)>;
    const Csr<T> ref = isotropic<T>();

    enum class Held
    {
        coarse,
        smoother
    };
    struct Case
    {
        std::string name;
        Held        held;
        Release     release;
    };
    const std::vector<Case> cases = {
        {"coarse solver replaced", Held::coarse,
         [](auto& m, CG<T>& other, Smoothers<T>&) { m->amg->SetSolver(other); }},
        {"coarse solver replaced, rebuilt and cleared", Held::coarse,
         [](auto& m, CG<T>& other, Smoothers<T>&) {
             m->amg->SetSolver(other);
             m->amg->Build();
             m->amg->Clear();
         }},
        {"coarse solver, AMG cleared", Held::coarse,
         [](auto& m, CG<T>&, Smoothers<T>&) { m->amg->Clear(); }},
        {"coarse solver, AMG destroyed", Held::coarse,
         [](auto& m, CG<T>&, Smoothers<T>&) { m.reset(); }},
        {"smoothers replaced", Held::smoother,
         [](auto& m, CG<T>&, Smoothers<T>& other) { m->amg->SetSmoother(other.levels.data()); }},
        {"smoother, AMG cleared", Held::smoother,
         [](auto& m, CG<T>&, Smoothers<T>&) { m->amg->Clear(); }},
        {"smoother, AMG destroyed", Held::smoother,
         [](auto& m, CG<T>&, Smoothers<T>&) { m.reset(); }},
    };
    const double coarse_tol = std::is_same<T, float>::value ? 1e-6 : 1e-14;

    for(const AmgCase<T>& c : amg_classes<T>())
    {
        for(const Case& k : cases)
        {
            SCOPED_TRACE(c.name + ", " + k.name);
            // The solvers outlive the AMG.
            SGS   sgs;
            CG<T> held;
            CG<T> other;
            for(CG<T>* cg : {&held, &other})
            {
                cg->Init(0, coarse_tol, 1e8, 200);
                cg->Verbose(0);
            }
            std::unique_ptr<Smoothers<T>> other_smoothers;

            auto      m        = std::make_unique<ManualAmg<T>>(TypeParam::backend, ref, c, 4);
            const int smoothed = m->amg->GetNumLevels() - 1;
            REQUIRE_OR_CONTINUE(smoothed >= 2);
            other_smoothers = std::make_unique<Smoothers<T>>(smoothed, 0.5);
            if(k.held == Held::coarse)
            {
                held.SetPreconditioner(sgs);
                m->amg->SetSolver(held);
            }
            else
            {
                // Level 1's operator is the AMG's own, so it is lent.
                m->smoothers->fixed_point[1]->SetPreconditioner(sgs);
            }
            m->amg->Build();
            k.release(m, other, *other_smoothers);

            expect_sgs_keeps_its_own_build(sgs, TypeParam::backend, ref);
            // The AMG goes before the smoothers it may hold.
            m.reset();
        }
    }
}

// s set to A, built and run from zero on b, then cleared: what a caller gets
// from a solver of its own.
template <typename T>
Vec<T> solved_by(velquin::Solver<Matrix<T>, Vector<T>, T>& s, const Matrix<T>& A, const Vec<T>& b)
{
    s.SetOperator(A);
    s.Build();
    auto in  = make_local_vector(A, b);
    auto out = make_local_vector(A, Vec<T>(b.size(), T(0)));
    s.Solve(*in, out.get());
    s.Clear();
    return values_of(*out);
}

// Replacing the coarse solver or the smoothers of a built AMG reads and writes
// nothing of what they replace: the caller may have destroyed it first (the
// coarse solver, its preconditioner alone, or the smoothers with their array).
// Rebuilt, the AMG cycles on what replaced them as the dense reference does.
TYPED_TEST(multigrid_amg, solvers_it_replaces_may_be_destroyed_first)
{
    using T          = typename TypeParam::value_type;
    using SGS        = velquin::SGS<Matrix<T>, Vector<T>, T>;
    const Csr<T> ref = isotropic<T>();
    const Vec<T> b   = rhs<T>(ref.n);
    const Vec<T> x0  = initial_guess<T>(ref.n);

    // The caller's coarse solve, on the heap so that each part can go alone;
    // the solver goes before its preconditioner.
    struct Coarse
    {
        std::unique_ptr<SGS>   sgs;
        std::unique_ptr<CG<T>> cg;
    };
    struct Case
    {
        std::string                                                        name;
        std::function<void(ManualAmg<T>&, Coarse&, CG<T>&, Smoothers<T>&)> replace;
    };
    const std::vector<Case> cases = {
        {"coarse solver destroyed, then replaced",
         [](ManualAmg<T>& m, Coarse& held, CG<T>& other, Smoothers<T>&) {
             held.cg.reset();
             m.amg->SetSolver(other);
         }},
        {"its preconditioner destroyed, then the coarse solver replaced",
         [](ManualAmg<T>& m, Coarse& held, CG<T>& other, Smoothers<T>&) {
             held.sgs.reset();
             m.amg->SetSolver(other);
             // The coarse solver clears its preconditioner when it goes: a live one.
             held.sgs = std::make_unique<SGS>();
             held.cg->SetPreconditioner(*held.sgs);
         }},
        {"smoothers and their array destroyed, then replaced",
         [](ManualAmg<T>& m, Coarse&, CG<T>&, Smoothers<T>& other) {
             m.smoothers.reset();
             m.amg->SetSmoother(other.levels.data());
         }},
    };

    for(const AmgCase<T>& c : amg_classes<T>())
    {
        for(const Case& k : cases)
        {
            SCOPED_TRACE(c.name + ", " + k.name);
            CG<T> other;
            init_exact(other);
            Coarse held{std::make_unique<SGS>(), std::make_unique<CG<T>>()};
            init_exact(*held.cg);
            held.cg->SetPreconditioner(*held.sgs);

            ManualAmg<T> m(TypeParam::backend, ref, c, 4);
            Smoothers<T> other_smoothers(m.amg->GetNumLevels() - 1, 0.5);
            m.amg->SetSolver(*held.cg);
            m.amg->Build();
            k.replace(m, held, other, other_smoothers);

            m.amg->Build();
            const Hierarchy<T> h = hierarchy_of(*m.amg, ref);
            expect_near(solve(*m.amg, *m.A, b, x0, 2), cycled(DenseCycle<T>(h, c.cycle), b, x0, 2), tol<T>());
            // The AMG goes before the solvers it holds.
            m.amg.reset();
        }
    }
}

// A smoother replaced in place in the array the AMG holds, the array set
// again: the AMG holds the array, not the smoother it replaced, which is the
// caller's once the AMG lets go of the array's smoothers.
TYPED_TEST(multigrid_amg, smoother_replaced_in_its_array_keeps_the_operator_of_its_own_build)
{
    using T          = typename TypeParam::value_type;
    using SGS        = velquin::SGS<Matrix<T>, Vector<T>, T>;
    const Csr<T> ref = isotropic<T>();

    const std::vector<std::pair<std::string, std::function<void(std::unique_ptr<AMG<T>>&)>>> ends
        = {{"AMG cleared", [](std::unique_ptr<AMG<T>>& amg) { amg->Clear(); }},
           {"AMG rebuilt", [](std::unique_ptr<AMG<T>>& amg) { amg->Build(); }},
           {"AMG destroyed", [](std::unique_ptr<AMG<T>>& amg) { amg.reset(); }}};

    for(const AmgCase<T>& c : amg_classes<T>())
    {
        for(const auto& [end, release] : ends)
        {
            SCOPED_TRACE(c.name + ", " + end);
            // The preconditioner outlives the smoother that holds it.
            SGS          sgs;
            ManualAmg<T> m(TypeParam::backend, ref, c, 4);
            const int    smoothed = m.amg->GetNumLevels() - 1;
            REQUIRE_OR_CONTINUE(smoothed >= 2);
            Smoothers<T> other(smoothed, 0.5);
            // Level 1's operator is the AMG's own, so it is lent.
            m.smoothers->fixed_point[1]->SetPreconditioner(sgs);
            m.amg->Build();

            m.smoothers->levels[1] = other.levels[1];
            m.amg->SetSmoother(m.smoothers->levels.data());
            release(m.amg);

            expect_sgs_keeps_its_own_build(sgs, TypeParam::backend, ref);
            m.amg.reset();
        }
    }
}

// A coarse solver or smoothers set on a built AMG over its own defaults are
// the caller's: the AMG releases its defaults at once (else a leak, which the
// leak check reports at exit), keeps the caller's through a next Build, and
// never deletes them. Setting the one held again changes nothing. After the
// AMG is cleared or destroyed, they work as new ones of the caller's.
TYPED_TEST(multigrid_amg, solvers_set_over_its_defaults_are_the_callers)
{
    using T          = typename TypeParam::value_type;
    const Csr<T> ref = isotropic<T>();
    const Vec<T> b   = rhs<T>(ref.n);
    const Vec<T> x0  = initial_guess<T>(ref.n);

    const std::vector<std::pair<std::string, std::function<void(std::unique_ptr<AMG<T>>&)>>> ends
        = {{"AMG cleared", [](std::unique_ptr<AMG<T>>& amg) { amg->Clear(); }},
           {"AMG destroyed", [](std::unique_ptr<AMG<T>>& amg) { amg.reset(); }}};

    for(const AmgCase<T>& c : amg_classes<T>())
    {
        for(const bool coarse : {true, false})
        {
            for(const bool rebuilt : {false, true})
            {
                for(const auto& [end, release] : ends)
                {
                    SCOPED_TRACE(c.name + ", " + (coarse ? "coarse solver" : "smoothers")
                                 + (rebuilt ? ", AMG rebuilt" : "") + ", " + end);
                    auto A   = make_local_matrix(TypeParam::backend, ref);
                    auto amg = c.make();
                    amg->SetOperator(*A);
                    amg->SetCoarsestLevel(4);
                    set_cycle(*amg, c.cycle);
                    amg->Build();
                    const int smoothed = amg->GetNumLevels() - 1;

                    auto mine_cg        = std::make_unique<CountingCG<T>>();
                    auto mine_smoothers = std::make_unique<Smoothers<T>>(smoothed, 0.5);
                    init_exact(*mine_cg);
                    for(int twice = 0; twice < 2; ++twice)
                    {
                        if(coarse)
                        {
                            amg->SetSolver(*mine_cg);
                        }
                        else
                        {
                            amg->SetSmoother(mine_smoothers->levels.data());
                        }
                    }

                    if(rebuilt)
                    {
                        amg->Build();
                        // Beside the caller's, the AMG keeps its own default
                        // smoothers or its exact coarse solve.
                        CycleOptions o = c.cycle;
                        if(coarse)
                        {
                            o.omega = static_cast<double>(2.0f / 3.0f);
                        }
                        const Hierarchy<T> h = hierarchy_of(*amg, ref);
                        expect_near(
                            solve(*amg, *A, b, x0, 1), cycled(DenseCycle<T>(h, o), b, x0, 1), tol<T>());
                        if(coarse)
                        {
                            EXPECT_GT(mine_cg->solves, 0);
                        }
                    }
                    release(amg);

                    auto B = make_local_matrix(TypeParam::backend, ref);
                    if(coarse)
                    {
                        CountingCG<T> fresh;
                        init_exact(fresh);
                        expect_near(solved_by(*mine_cg, *B, b), solved_by(fresh, *B, b), 0);
                    }
                    else
                    {
                        Smoothers<T> fresh(smoothed, 0.5);
                        for(int l = 0; l < smoothed; ++l)
                        {
                            SCOPED_TRACE("smoother " + std::to_string(l));
                            for(Smoothers<T>* s : {mine_smoothers.get(), &fresh})
                            {
                                s->fixed_point[l]->Init(0, 0, 1e8, 3);
                            }
                            expect_near(solved_by(*mine_smoothers->fixed_point[l], *B, b),
                                        solved_by(*fresh.fixed_point[l], *B, b), 0);
                        }
                    }
                    mine_cg.reset();
                    mine_smoothers.reset();
                    amg.reset();
                }
            }
        }
    }
}

TYPED_TEST(multigrid_amg, unsmoothed_rebuild_numeric_keeps_the_over_interpolation)
{
    using T          = typename TypeParam::value_type;
    const Csr<T> ref = isotropic<T>();

    const AmgCase<T> c = {"UA", [] { return make_ua<T>(PMIS, 1.5); }, CycleOptions()};
    ManualAmg<T>     m(TypeParam::backend, ref, c, 4);
    m.amg->Build();

    const Hierarchy<T> h = hierarchy_of(*m.amg, ref);
    expect_galerkin_hierarchy(h, 4, static_cast<double>(T(1) / static_cast<T>(1.5)));

    m.amg->ReBuildNumeric();
    const Hierarchy<T> after = hierarchy_of(*m.amg, ref);
    for(int l = 1; l < after.levels(); ++l)
    {
        SCOPED_TRACE("level " + std::to_string(l));
        expect_dense_near(after.A[l], h.A[l], tol<T>());
    }
}

TYPED_TEST(multigrid_amg, build_after_clear_builds_the_same_hierarchy)
{
    using T          = typename TypeParam::value_type;
    const Csr<T> ref = isotropic<T>();

    for(const AmgCase<T>& c : amg_classes<T>())
    {
        SCOPED_TRACE(c.name);
        auto A   = make_local_matrix(TypeParam::backend, ref, Format{velquin::CSR, 1});
        auto amg = c.make();
        amg->SetOperator(*A);
        amg->SetCoarsestLevel(4);
        amg->Verbose(0);
        amg->Build();
        const Hierarchy<T> first = hierarchy_of(*amg, ref);

        amg->Build();
        const Hierarchy<T> second = hierarchy_of(*amg, ref);

        amg->Clear();
        amg->Build();
        const Hierarchy<T> third = hierarchy_of(*amg, ref);

        for(const Hierarchy<T>* h : {&second, &third})
        {
            REQUIRE_OR_CONTINUE(h->levels() == first.levels());
            for(int l = 0; l + 1 < h->levels(); ++l)
            {
                SCOPED_TRACE("level " + std::to_string(l));
                expect_near(h->P[l], first.P[l], 0);
                expect_near(h->A[l + 1], first.A[l + 1], 0);
            }
        }
    }
}

TYPED_TEST(multigrid_hierarchy, deep_hierarchy_warns_about_its_number_of_levels)
{
    using T     = typename TypeParam::value_type;
    const int n = 786432;

    Csr<T> path(n);
    for(int i = 0; i < n; ++i)
    {
        if(i > 0)
        {
            path.add(i - 1, T(-1));
        }
        path.add(i, T(2));
        if(i + 1 < n)
        {
            path.add(i + 1, T(-1));
        }
        path.end_row();
    }
    auto A = make_local_matrix(Backend::Host, path);

    RSAMG<T> amg;
    amg.SetOperator(*A);
    amg.SetCoarsestLevel(2);
    amg.Verbose(0);

    testing::internal::CaptureStdout();
    amg.BuildHierarchy();
    const std::string out = testing::internal::GetCapturedStdout();

    const int levels = amg.GetNumLevels();
    ASSERT_GE(levels, 20);

    int64_t previous = n;
    for(int l = 1; l < levels; ++l)
    {
        const int64_t rows = Peek<T>::op(amg, l).GetM();
        EXPECT_LT(rows, previous);
        EXPECT_GE(3 * rows, previous);
        previous = rows;
    }
    EXPECT_LE(previous, 2);

    EXPECT_NE(out.find("Current number of levels: " + std::to_string(levels)), std::string::npos);
    EXPECT_NE(out.find("Current number of levels: 20"), std::string::npos);
    EXPECT_EQ(out.find("Current number of levels: 19"), std::string::npos);

    amg.Build();
}

// ---------------------------------------------------------------------------
// Complex systems

template <typename P> class multigrid_complex : public TypedBackendTest<P>
{
};
using multigrid_complex_types
    = testing::Types<VQ_HA(std::complex<float>), VQ_HA(std::complex<double>)>;
TYPED_TEST_SUITE(multigrid_complex, multigrid_complex_types, TypedName);

// The 32 x 32 grid with complex couplings: a phase on every coupling,
// conjugated across the diagonal (Hermitian), or a damped shift and complex
// couplings (complex symmetric).
template <typename T> Csr<T> complex_grid(bool hermitian)
{
    using R       = typename T::value_type;
    const T phase = std::polar(R(1), R(0.4));
    return transformed(grid<T>(32, 32, 1.0, 1.0, true), [=](int i, int j, T v) {
        if(i == j)
        {
            return hermitian ? v : v + T(R(0), R(0.5));
        }
        if(hermitian)
        {
            return j > i ? v * phase : v * std::conj(phase);
        }
        return v * T(R(1), R(0.2));
    });
}

// Solves A x = b from zero with FGMRES, preconditioned by amg when given;
// returns x, the iteration count in iterations.
template <typename T>
Vec<T> fgmres_solution(const Matrix<T>& A, const Vec<T>& b, double tol, AMG<T>* amg,
                       int* iterations)
{
    velquin::FGMRES<Matrix<T>, Vector<T>, T> solver;
    solver.SetOperator(A);
    if(amg != nullptr)
    {
        solver.SetPreconditioner(*amg);
    }
    solver.Init(0.0, tol, 1e8, 1000);
    solver.Verbose(0);
    solver.Build();
    auto bv = make_local_vector(A, b);
    auto xv = make_local_vector(A, Vec<T>(b.size(), T(0)));
    solver.Solve(*bv, xv.get());
    EXPECT_EQ(solver.GetSolverStatus(), 2);
    *iterations = solver.GetIterationCount();
    const Vec<T> x = values_of(*xv);
    solver.Clear();
    return x;
}

TYPED_TEST(multigrid_complex, every_amg_preconditions_hermitian_and_complex_symmetric_systems)
{
    using T        = typename TypeParam::value_type;
    using R        = typename T::value_type;
    const double t = std::is_same<R, float>::value ? 1e-4 : 1e-8;

    for(bool hermitian : {true, false})
    {
        SCOPED_TRACE(hermitian ? "Hermitian" : "complex symmetric");
        const Csr<T> ref = complex_grid<T>(hermitian);
        Vec<T>       b(ref.n);
        for(int i = 0; i < ref.n; ++i)
        {
            b[i] = T(R(1 + i % 3), R(i % 5) - R(2));
        }
        auto A     = make_local_matrix(TypeParam::backend, ref);
        int  plain = 0;
        fgmres_solution<T>(*A, b, t, nullptr, &plain);

        for(const AmgCase<T>& c : amg_classes<T>())
        {
            SCOPED_TRACE(c.name);
            auto amg = c.make();
            amg->SetCoarsestLevel(10);
            set_cycle(*amg, c.cycle);
            amg->Verbose(0);
            int          iterations = 0;
            const Vec<T> x          = fgmres_solution<T>(*A, b, t, amg.get(), &iterations);
            EXPECT_LT(2 * iterations, plain);

            // The true residual, not only the method's estimate.
            const Vec<T> r  = residual(ref, b, x);
            double       rr = 0, bb = 0;
            for(int i = 0; i < ref.n; ++i)
            {
                rr += std::norm(r[i]);
                bb += std::norm(b[i]);
            }
            EXPECT_LT(std::sqrt(rr / bb), 10 * t);
        }
    }
}

TYPED_TEST(multigrid_complex, zero_imaginary_parts_build_the_real_hierarchy)
{
    using T = typename TypeParam::value_type;
    using R = typename T::value_type;
    // Anisotropic, with some positive couplings, so that every rule meets
    // couplings of both signs.
    const auto values = [](int i, int j, auto v) {
        using V = decltype(v);
        return i != j && (i + 2 * j) % 7 == 0 ? V(0.2) : v;
    };
    const Csr<R> real = transformed(grid<R>(12, 12, 1.0, 0.3, true), values);
    const Csr<T> cplx = transformed(grid<T>(12, 12, 1.0, 0.3, true), values);

    const std::vector<AmgCase<R>> real_classes = amg_classes<R>();
    const std::vector<AmgCase<T>> complex_classes = amg_classes<T>();
    for(size_t k = 0; k < real_classes.size(); ++k)
    {
        SCOPED_TRACE(real_classes[k].name);
        auto Ar = make_local_matrix(TypeParam::backend, real);
        auto Ac = make_local_matrix(TypeParam::backend, cplx);
        auto ar = real_classes[k].make();
        auto ac = complex_classes[k].make();
        ar->SetOperator(*Ar);
        ar->SetCoarsestLevel(10);
        ar->BuildHierarchy();
        ac->SetOperator(*Ac);
        ac->SetCoarsestLevel(10);
        ac->BuildHierarchy();

        const Hierarchy<R> hr = hierarchy_of(*ar, real);
        const Hierarchy<T> hc = hierarchy_of(*ac, cplx);
        REQUIRE_OR_CONTINUE(hr.levels() >= 3);
        REQUIRE_OR_CONTINUE(hc.levels() == hr.levels());
        for(int l = 1; l < hr.levels(); ++l)
        {
            SCOPED_TRACE("level " + std::to_string(l));
            for(const auto& pair : {std::make_pair(&hr.A[l], &hc.A[l]),
                                    std::make_pair(&hr.P[l - 1], &hc.P[l - 1])})
            {
                const Csr<R>& a = *pair.first;
                const Csr<T>& b = *pair.second;
                EXPECT_EQ(b.row_offset, a.row_offset);
                EXPECT_EQ(b.col, a.col);
                std::vector<T> widened(a.val.begin(), a.val.end());
                EXPECT_EQ(b.val, widened);
            }
        }
    }
}
} // namespace
} // namespace velquin_unit
