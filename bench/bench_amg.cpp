// CG preconditioned by one AMG V-cycle on the 3-D 7-point Laplacian: setup
// and solve time, iterations to a relative residual of 1e-8 and operator
// complexity, for smoothed aggregation, Ruge-Stueben, unsmoothed aggregation
// and pairwise aggregation.
#include "bench_common.hpp"

#include "base/local_matrix.hpp"
#include "base/local_vector.hpp"
#include "solvers/krylov/cg.hpp"
#include "solvers/multigrid/pairwise_amg.hpp"
#include "solvers/multigrid/ruge_stueben_amg.hpp"
#include "solvers/multigrid/smoothed_amg.hpp"
#include "solvers/multigrid/unsmoothed_amg.hpp"
#include "solvers/preconditioners/preconditioner.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velquin_bench
{
namespace
{
using Matrix = velquin::LocalMatrix<double>;
using Vector = velquin::LocalVector<double>;
using AMG    = velquin::BaseAMG<Matrix, Vector, double>;
using Smooth = velquin::IterativeLinearSolver<Matrix, Vector, double>;

// Reads the level operators of a built AMG.
struct Levels : AMG
{
    static int64_t nnz_sum(const AMG& amg, const Matrix& A)
    {
        int64_t sum = A.GetNnz();
        for(int l = 0; l < amg.*(&Levels::levels_) - 1; ++l)
        {
            sum += (amg.*(&Levels::op_level_))[l]->GetNnz();
        }
        return sum;
    }
};

struct Method
{
    std::string                           name;
    std::function<std::unique_ptr<AMG>()> make;
    // One symmetric Gauss-Seidel sweep per smoothing step instead of the
    // default damped Jacobi.
    bool sgs;
};

using FixedPoint = velquin::FixedPoint<Matrix, Vector, double>;
using SGS        = velquin::SGS<Matrix, Vector, double>;

// Symmetric Gauss-Seidel smoothers for every level but the coarsest of a
// hierarchy already built.
struct SgsSmoothers
{
    std::vector<std::unique_ptr<SGS>>        sgs;
    std::vector<std::unique_ptr<FixedPoint>> fp;
    std::vector<Smooth*>                     levels;

    void attach(AMG& amg)
    {
        for(int l = 0; l < amg.GetNumLevels() - 1; ++l)
        {
            sgs.push_back(std::make_unique<SGS>());
            fp.push_back(std::make_unique<FixedPoint>());
            fp.back()->SetRelaxation(1.0);
            fp.back()->SetPreconditioner(*sgs.back());
            fp.back()->Verbose(0);
            levels.push_back(fp.back().get());
        }
        amg.SetManualSmoothers(true);
        amg.SetSmoother(levels.data());
    }
};

// Coupling strength 0.08, the usual threshold of smoothed aggregation: the
// default 0.01 keeps the 3-D Laplacian above 15 iterations at 100^3.
std::unique_ptr<AMG> make_sa()
{
    auto amg = std::make_unique<velquin::SAAMG<Matrix, Vector, double>>();
    amg->SetCoarseningStrategy(velquin::PMIS);
    amg->SetCouplingStrength(0.08);
    return amg;
}

std::unique_ptr<AMG> make_rs()
{
    auto amg = std::make_unique<velquin::RugeStuebenAMG<Matrix, Vector, double>>();
    amg->SetCoarseningStrategy(velquin::PMIS);
    amg->SetInterpolationType(velquin::ExtPI);
    amg->SetInterpolationMaxElmts(4);
    amg->SetStrengthThreshold(0.25f);
    return amg;
}

std::unique_ptr<AMG> make_ua()
{
    auto amg = std::make_unique<velquin::UAAMG<Matrix, Vector, double>>();
    amg->SetCoarseningStrategy(velquin::PMIS);
    return amg;
}

std::unique_ptr<AMG> make_pw()
{
    auto amg = std::make_unique<velquin::PairwiseAMG<Matrix, Vector, double>>();
    amg->SetCycle(velquin::Vcycle);
    return amg;
}

// The configuration of each method: one V-cycle, one pre- and one
// post-smoothing step; default smoothers (damped Jacobi, 2/3) or SGS.
const Method methods[] = {
    {"sa_pmis_eps0.08_sgs", make_sa, true},
    {"rs_pmis_extpi_max4_sgs", make_rs, true},
    {"ua_pmis", make_ua, false},
    {"pairwise", make_pw, false},
};

double seconds_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void amg_cg(benchmark::State& state, const Method& method, int n)
{
    const CsrArrays<double> ref = laplace3d<double>(n);

    for(auto _ : state)
    {
        Matrix A;
        A.AllocateCSR("A", ref.nnz(), ref.nrow, ref.ncol);
        A.CopyFromCSR(ref.row_offset.data(), ref.col.data(), ref.val.data());

        Vector b;
        Vector x;
        b.Allocate("b", ref.nrow);
        x.Allocate("x", ref.nrow);
        b.Ones();

        const auto           t0  = std::chrono::steady_clock::now();
        std::unique_ptr<AMG> amg = method.make();
        amg->SetOperator(A);
        amg->Verbose(0);
        SgsSmoothers smoothers;
        if(method.sgs)
        {
            amg->BuildHierarchy();
            smoothers.attach(*amg);
        }

        velquin::CG<Matrix, Vector, double> cg;
        cg.SetOperator(A);
        cg.SetPreconditioner(*amg);
        cg.Init(0.0, 1e-8, 1e8, 1000);
        cg.Verbose(0);
        cg.Build();
        const double setup = seconds_since(t0);

        const auto t1 = std::chrono::steady_clock::now();
        cg.Solve(b, &x);
        const double solve = seconds_since(t1);

        state.SetIterationTime(setup + solve);
        state.counters["setup_s"]    = setup;
        state.counters["solve_s"]    = solve;
        state.counters["iterations"] = cg.GetIterationCount();
        state.counters["levels"]     = amg->GetNumLevels();
        state.counters["complexity"] = static_cast<double>(Levels::nnz_sum(*amg, A))
                                       / static_cast<double>(A.GetNnz());
        cg.Clear();
    }
}

const int registered = [] {
    for(const Method& m : methods)
    {
        for(int n : {50, 100})
        {
            benchmark::RegisterBenchmark(
                case_name("AMG-CG", "double", "laplace3d_" + std::to_string(n), m.name).c_str(),
                [&m, n](benchmark::State& s) { amg_cg(s, m, n); })
                ->Iterations(1)
                ->Repetitions(3)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
    return 0;
}();
} // namespace
} // namespace velquin_bench
