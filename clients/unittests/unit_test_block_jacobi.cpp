// Block-Jacobi on distributed matrices: every rank's result equals its
// interior block preconditioned alone by the same local solver.
#include "unit_test_distributed.hpp"

#include "solvers/krylov/cg.hpp"
#include "solvers/preconditioners/preconditioner.hpp"
#include "solvers/preconditioners/preconditioner_blockjacobi.hpp"

#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace velquin_unit;
using velquin::GlobalMatrix;
using velquin::GlobalVector;
using velquin::LocalMatrix;
using velquin::LocalVector;
using velquin::ParallelManager;

using GlobalBlockJacobi = velquin::BlockJacobi<GlobalMatrix<double>, GlobalVector<double>, double>;
using LocalSolver = velquin::Solver<LocalMatrix<double>, LocalVector<double>, double>;

using LocalSGS = velquin::SGS<LocalMatrix<double>, LocalVector<double>, double>;
using LocalCG = velquin::CG<LocalMatrix<double>, LocalVector<double>, double>;

// Holds the preconditioner of the CG below: a base, so it outlives the CG.
struct SGSHolder
{
    LocalSGS sgs;
};

// A local solver with a preconditioner of its own, which a rebuild must keep.
struct PreconditionedCG : SGSHolder, LocalCG
{
    // Base classes are built in the order they are listed, so sgs already exists when its address
    // or reference is handed to the CG here. Listing LocalCG first would reverse that and also
    // destroy sgs before the CG.
    PreconditionedCG()
    {
        this->Verbose(0);
        // With both tolerances at zero, the limit of 3 ends the iteration in general, so the
        // distributed run and the reference run do the same amount of work and can be compared bit
        // for bit.
        this->Init(0.0, 0.0, 1e8, 3);
        this->SetPreconditioner(this->sgs);
    }
};

// The local solvers under test, made fresh for each use.
struct LocalKind
{
    std::string name;
    // Returns a new solver per call, owned by the caller through the base type, so the
    // block-Jacobi run and its reference share no solver state.
    std::function<std::unique_ptr<LocalSolver>()> make;
};

std::vector<LocalKind> local_kinds()
{
    return {{"Jacobi",
             []
             {
                 return std::unique_ptr<LocalSolver>(
                     new velquin::Jacobi<LocalMatrix<double>, LocalVector<double>, double>());
             }},
            {"three CG steps", []
             {
                 auto cg = new velquin::CG<LocalMatrix<double>, LocalVector<double>, double>();
                 cg->Verbose(0);
                 cg->Init(0.0, 0.0, 1e8, 3);
                 return std::unique_ptr<LocalSolver>(cg);
             }},
            {"three CG steps with SGS",
             [] { return std::unique_ptr<LocalSolver>(new PreconditionedCG()); }}};
}

// Each cut list starts at 0, ends at the matrix size and has one entry more than there are ranks.
// For example, {0, 5, 8} splits 8 rows into blocks of 5 and 3, so unequal blocks are covered too.
std::vector<SplitCase> cases()
{
    return {{"one rank", Tridiagonal<double>(6), {0, 6}},
            {"two ranks", Tridiagonal<double>(8), {0, 5, 8}},
            {"three ranks", band<double>(9, 2), {0, 3, 6, 9}}};
}

// Gives whole numbers from -3 to 3, which doubles hold exactly and which vary from row to row: for
// i = 0, 1, 2, 3 the results are -3, 2, 0, -2, and the pattern repeats after 7 entries.
std::vector<double> sample(int n)
{
    std::vector<double> b;
    for(int i = 0; i < n; ++i)
    {
        b.push_back(static_cast<double>((5 * i) % 7) - 3.0);
    }
    return b;
}

// The same local solver on the interior block alone; with a scale, the block
// is scaled after the build and the solver rebuilt numerically, as above.
std::vector<double> alone(Backend b, const LocalKind& kind, const Csr<double>& interior,
                          const std::vector<double>& rhs, double scale = 1.0)
{
    auto A = make_local_matrix(b, interior);
    auto r = make_local_vector(b, rhs);
    // The start vector must be zero, as the CG kinds iterate from x; the distributed run starts
    // from zeros as well.
    auto x = make_local_vector(b, std::vector<double>(rhs.size(), 0.0));
    auto s = kind.make();
    s->SetOperator(*A);
    s->Build();
    // The default of 1.0 skips the rebuild. Any other scale is applied only after Build, so the
    // reference goes through the same build, scale and numeric rebuild sequence as the distributed
    // run.
    if(scale != 1.0)
    {
        A->Scale(scale);
        s->ReBuildNumeric();
    }
    s->Solve(*r, x.get());
    return values_of(*x);
}

TEST(block_jacobi, each_rank_equals_its_interior_block_alone)
{
    for(const SplitCase& c : cases())
    {
        for(const LocalKind& kind : local_kinds())
        {
            for(Backend b : {Backend::Host, Backend::Accelerator})
            {
                // Skips just this backend. REQUIRE_BACKEND would return from the whole test and
                // drop the remaining cases and kinds.
                if(!available(b))
                {
                    continue;
                }
                SCOPED_TRACE(c.name + ", " + kind.name + ", " + backend_name(b));
                const std::vector<double> rhs = sample(c.A.n);
                on_split_ranks(
                    c.A, c.cuts,
                    [&](int r, const ParallelManager& pm, const RankPart<double>& p)
                    {
                        auto A = make_global_matrix(b, pm, p);
                        auto f = make_global_vector(b, pm, c.A.n, part_of(rhs, c.cuts, r));
                        auto x = make_global_vector(b, pm, c.A.n,
                                                    std::vector<double>(p.interior.n, 0.0));

                        // Declared before bj, so it is destroyed after it; bj is given the solver
                        // by reference and does not receive the unique_ptr.
                        auto local = kind.make();
                        GlobalBlockJacobi bj;
                        bj.Set(*local);
                        bj.SetOperator(*A);
                        bj.Build();
                        // A second Build on an already built object must be harmless: the results
                        // compared below all come after it.
                        bj.Build();
                        bj.Solve(*f, x.get());

                        const std::vector<double> ref =
                            alone(b, kind, p.interior, part_of(rhs, c.cuts, r));
                        // Compared exactly, without a tolerance, because the same solver on the
                        // same block, right-hand side and backend should repeat the same
                        // arithmetic.
                        EXPECT_EQ(values_of(x->GetInterior()), ref);

                        // Fills x with a wrong start value. SolveZeroSol has to ignore it, or the
                        // CG kinds would iterate from 9.0 and miss ref.
                        x->SetValues(9.0);
                        bj.SolveZeroSol(*f, x.get());
                        EXPECT_EQ(values_of(x->GetInterior()), ref);

                        // New values of the same pattern reach the local solver.
                        A->Scale(2.0);
                        // Doubling the matrix doubles the diagonal that Jacobi divides by, which
                        // halves its result, so a local solver still holding the old values would
                        // fail the comparison below.
                        bj.ReBuildNumeric();
                        x->Zeros(); // the local CG starts from x
                        bj.Solve(*f, x.get());
                        EXPECT_EQ(values_of(x->GetInterior()),
                                  alone(b, kind, p.interior, part_of(rhs, c.cuts, r), 2.0));

                        // The moves run on a built preconditioner and are checked only for
                        // completing, as no solve follows.
                        bj.MoveToHost();
                        bj.MoveToAccelerator();
                        bj.Clear();
                        // Clearing again exercises the already cleared state.
                        bj.Clear();
                    });
            }
        }
    }
}

TEST(block_jacobi, print_names_the_local_solver)
{
    LoopbackGroup group(2);
    group.Run(
        [&](int r)
        {
            velquin::Jacobi<LocalMatrix<double>, LocalVector<double>, double> jacobi;
            GlobalBlockJacobi bj;
            // Rank 0 alone prints, and without a local solver it prints just the header line; the
            // other rank must stay silent.
            EXPECT_EQ(logged([&] { bj.Print(); }), r == 0 ? "BlockJacobi preconditioner\n" : "");
            bj.Set(jacobi);
            EXPECT_EQ(logged([&] { bj.Print(); }),
                      r == 0 ? "BlockJacobi preconditioner\nJacobi preconditioner\n" : "");
        });
}

TEST(block_jacobi, refusals)
{
    using Call = std::function<void(GlobalBlockJacobi&, const GlobalMatrix<double>&,
                                    GlobalVector<double>&, GlobalVector<double>&)>;
    using LocalJacobi = velquin::Jacobi<LocalMatrix<double>, LocalVector<double>, double>;
    // Pairs a call that breaks one precondition with the text of the check that must stop it.
    struct Refusal
    {
        // Also serves as the regular expression matched against the child's error output, so
        // characters special to a pattern, such as parentheses, would need escaping.
        const char* expression;
        Call call;
    };
    const std::vector<Refusal> refusals = {
        {"this->local_precond_ == NULL",
         [](GlobalBlockJacobi& bj, const GlobalMatrix<double>&, GlobalVector<double>&,
            GlobalVector<double>&)
         {
             LocalJacobi a, b;
             bj.Set(a);
             bj.Set(b);
         }},
        {"this->op_ != NULL",
         [](GlobalBlockJacobi& bj, const GlobalMatrix<double>&, GlobalVector<double>&,
            GlobalVector<double>&)
         {
             LocalJacobi a;
             bj.Set(a);
             bj.Build();
         }},
        {"this->local_precond_ != NULL",
         [](GlobalBlockJacobi& bj, const GlobalMatrix<double>& A, GlobalVector<double>&,
            GlobalVector<double>&)
         {
             bj.SetOperator(A);
             bj.Build();
         }},
        {"this->local_precond_ != NULL",
         [](GlobalBlockJacobi& bj, const GlobalMatrix<double>&, GlobalVector<double>& f,
            GlobalVector<double>& x) { bj.Solve(f, &x); }},
        {"this->local_precond_ != NULL",
         [](GlobalBlockJacobi& bj, const GlobalMatrix<double>&, GlobalVector<double>& f,
            GlobalVector<double>& x) { bj.SolveZeroSol(f, &x); }},
        {"this->build_ == true",
         [](GlobalBlockJacobi& bj, const GlobalMatrix<double>&, GlobalVector<double>& f,
            GlobalVector<double>& x)
         {
             // The local solver is set but Build is never called, so the solve must stop at the
             // build check, past the check for a missing local solver.
             LocalJacobi a;
             bj.Set(a);
             bj.Solve(f, &x);
         }},
    };
    for(const Refusal& r : refusals)
    {
        SCOPED_TRACE(r.expression);
        // The statement runs in a child process, so the exit it provokes leaves the loop free to
        // go on to the next refusal.
        EXPECT_EXIT(
            violation(
                [&]
                {
                    const Csr<double> T = Tridiagonal<double>(3);
                    LoopbackGroup one(1);
                    one.Run(
                        [&](int)
                        {
                            // One rank owns all three rows, so its interior block is the whole
                            // matrix.
                            const RankPart<double> p = split(T, {0, 3}, {0, 3}, 0);
                            ParallelManager pm;
                            set_layout(&pm, one.comm(0), {0, 3}, {0, 3}, p, 0);
                            auto A = make_global_matrix(Backend::Host, pm, p);
                            auto f = make_global_vector<double>(Backend::Host, pm, 3, {1, 2, 3});
                            auto x = make_global_vector<double>(Backend::Host, pm, 3, {0, 0, 0});
                            // Fresh for each refusal, so the state it meets is made by the call
                            // alone.
                            GlobalBlockJacobi bj;
                            r.call(bj, *A, *f, *x);
                        });
                }),
            testing::ExitedWithCode(1), r.expression);
    }
}
} // namespace
