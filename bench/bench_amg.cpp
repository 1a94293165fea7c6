// CG preconditioned by one AMG V-cycle on the 3-D 7-point Laplacian: setup
// and solve time, iterations to a relative residual of 1e-8 and operator
// complexity, for smoothed aggregation, Ruge-Stueben, unsmoothed aggregation
// and pairwise aggregation, and at 50^3 smoothed aggregation cut to two
// levels, whose coarsest level is too large for an exact solve, also on the
// pure Neumann problem (free boundaries, singular); at 100^3 the pure Neumann
// problem plus s I, s = 1e-10, 1e-7 and 1e-3, for smoothed aggregation,
// Ruge-Stueben and pairwise aggregation, so that the setup time and peak
// memory of the nearly singular shifts stand beside those of the clearly
// nonsingular one (all three solved to 1e-4); with hypre
// found at configure time, BoomerAMG rows with the settings of the
// Ruge-Stueben row as the classical peer, and a pairwise row with its own
// default, the K-cycle. Every row checks that the true residual reached what
// the solver reported.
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
#include <cmath>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <memory>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#ifdef VELQUIN_BENCH_HYPRE
#include <HYPRE.h>
#include <HYPRE_parcsr_ls.h>
#endif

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

// Smoothed aggregation with its defaults cut to two levels: the coarsest
// level stays large, so its solve is the iterative one.
std::unique_ptr<AMG> make_sa_two_levels()
{
    auto amg = std::make_unique<velquin::SAAMG<Matrix, Vector, double>>();
    amg->SetMaxLevels(2);
    return amg;
}

// Pairwise aggregation with its own defaults: the K-cycle, whose second level
// is accelerated by two Krylov steps.
std::unique_ptr<AMG> make_pw_kcycle()
{
    return std::make_unique<velquin::PairwiseAMG<Matrix, Vector, double>>();
}

// The configuration of each method: one V-cycle (the last row: pairwise
// aggregation's K-cycle), the method's default smoothing steps (one before
// and one after; pairwise aggregation: two after) with the default smoothers
// (damped Jacobi, 2/3) or SGS.
const Method methods[] = {
    {"sa_pmis_eps0.08_sgs", make_sa, true},
    {"rs_pmis_extpi_max4_sgs", make_rs, true},
    {"ua_pmis", make_ua, false},
    {"pairwise", make_pw, false},
    {"pairwise_kcycle", make_pw_kcycle, false},
};

// Run at 50^3 only: a large coarsest level, also on the pure Neumann problem,
// whose coarsest operator is singular.
const Method two_levels = {"sa_two_levels", make_sa_two_levels, false};

double seconds_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// kB of a "Name:" line of /proc/self/status, -1 when there is none.
double status_kb(const std::string& key)
{
    std::ifstream status("/proc/self/status");
    std::string   line;
    while(std::getline(status, line))
    {
        if(line.compare(0, key.size(), key) == 0)
        {
            double kb = -1.0;
            std::istringstream(line.substr(key.size())) >> kb;
            return kb;
        }
    }
    return -1.0;
}

// Peak resident memory a phase adds (Linux): the high-water mark is reset to
// the resident size before the phase and read after it. Freed heap is handed
// back first so that an earlier repetition's leftovers do not hide the peak.
class SetupPeak
{
public:
    void start()
    {
        malloc_trim(0);
        std::ofstream clear("/proc/self/clear_refs");
        clear << "5";
        clear.flush();
        reset_ = static_cast<bool>(clear);
        base_  = status_kb("VmRSS:");
    }

    // Records the peak in MB as counter "setup_peak_mb"; nothing when the
    // mark could not be reset.
    void stop(benchmark::State& state) const
    {
        const double hwm = status_kb("VmHWM:");
        if(reset_ && base_ >= 0.0 && hwm >= 0.0)
        {
            state.counters["setup_peak_mb"] = (hwm - base_) / 1024.0;
        }
    }

private:
    bool   reset_ = false;
    double base_  = -1.0;
};

// The right-hand side: all ones on the Dirichlet problem. The pure Neumann
// problem (free boundaries, singular) gets one in its range: b = A y with
// y_i = (7919 i mod 1000) / 1000, or, as a user makes a source consistent,
// b_i = 1 + 0.5 sin(0.7 i) minus its mean. The shifted pure Neumann problem
// is nonsingular and takes that source as it is.
enum class Source
{
    dirichlet_ones,
    neumann_image,
    neumann_mean_free,
    neumann_wavy
};

// The operator is the 3-D Laplacian plus shift times the identity, solved to
// the relative residual tolerance.
void amg_cg(benchmark::State& state, const Method& method, int n,
            Source source = Source::dirichlet_ones, double shift = 0.0, double tolerance = 1e-8)
{
    const bool        neumann = source != Source::dirichlet_ones;
    CsrArrays<double> ref     = laplace3d<double>(n, neumann);
    for(int i = 0; i < ref.nrow; ++i)
    {
        for(int k = ref.row_offset[i]; k < ref.row_offset[i + 1]; ++k)
        {
            if(ref.col[k] == i)
            {
                ref.val[k] += shift;
            }
        }
    }

    for(auto _ : state)
    {
        Matrix A;
        A.AllocateCSR("A", ref.nnz(), ref.nrow, ref.ncol);
        A.CopyFromCSR(ref.row_offset.data(), ref.col.data(), ref.val.data());

        Vector b;
        Vector x;
        b.Allocate("b", ref.nrow);
        x.Allocate("x", ref.nrow);
        if(source == Source::neumann_mean_free || source == Source::neumann_wavy)
        {
            std::vector<double> values(ref.nrow);
            for(int i = 0; i < ref.nrow; ++i)
            {
                values[i] = 1.0 + 0.5 * std::sin(0.7 * i);
            }
            if(source == Source::neumann_mean_free)
            {
                const double mean = std::accumulate(values.begin(), values.end(), 0.0) / ref.nrow;
                for(double& v : values)
                {
                    v -= mean;
                }
            }
            b.CopyFromHostData(values.data());
        }
        else if(neumann)
        {
            Vector y;
            y.Allocate("y", ref.nrow);
            std::vector<double> values(ref.nrow);
            for(int i = 0; i < ref.nrow; ++i)
            {
                values[i] = static_cast<double>((static_cast<int64_t>(i) * 7919) % 1000) / 1000.0;
            }
            y.CopyFromHostData(values.data());
            A.Apply(y, &b);
        }
        else
        {
            b.Ones();
        }

        SetupPeak peak;
        peak.start();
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
        cg.Init(0.0, tolerance, 1e8, 1000);
        cg.Verbose(0);
        cg.Build();
        const double setup = seconds_since(t0);
        peak.stop(state);

        const auto t1 = std::chrono::steady_clock::now();
        cg.Solve(b, &x);
        const double solve = seconds_since(t1);

        // the true residual, which the reported convergence must hold
        Vector r;
        r.Allocate("r", ref.nrow);
        A.Apply(x, &r);
        r.ScaleAdd(-1.0, b);
        const double relative = r.Norm() / b.Norm();
        if(!(relative <= tolerance))
        {
            std::ostringstream what;
            what << "CG did not reach the relative residual " << tolerance;
            state.SkipWithError(what.str().c_str());
            break;
        }

        state.SetIterationTime(setup + solve);
        state.counters["setup_s"]    = setup;
        state.counters["solve_s"]    = solve;
        state.counters["iterations"] = cg.GetIterationCount();
        state.counters["relative_residual"] = relative;
        state.counters["levels"]     = amg->GetNumLevels();
        state.counters["complexity"] = static_cast<double>(Levels::nnz_sum(*amg, A))
                                       / static_cast<double>(A.GetNnz());
        cg.Clear();
    }
}

#ifdef VELQUIN_BENCH_HYPRE
// A BoomerAMG configuration. Its row is named "hypre_" and the name of the
// Velquin row with the same settings, which the summary compares it with.
struct HypreMethod
{
    std::string name;
    // Levels of aggressive coarsening from the finest down (0: none).
    int agg_levels;
};

// The settings of the Ruge-Stueben row: PMIS (8), extended+i interpolation
// (6) truncated to 4 entries per row, strength threshold 0.25, one symmetric
// Gauss-Seidel sweep (6) before and after, and hypre's own aggressive
// coarsening of the first level as its fastest configuration of this kind.
// The coarsest level keeps hypre's default exact solve.
const HypreMethod hypre_methods[] = {
    {"hypre_rs_pmis_extpi_max4_sgs", 0},
    {"hypre_rs_pmis_extpi_max4_sgs_agg1", 1},
};

// The matrix and the right-hand side of one repetition in hypre's
// distributed format, one process owning every row.
struct HypreProblem
{
    HYPRE_IJMatrix     ij_A = nullptr;
    HYPRE_IJVector     ij_b = nullptr;
    HYPRE_IJVector     ij_x = nullptr;
    HYPRE_ParCSRMatrix A    = nullptr;
    HYPRE_ParVector    b    = nullptr;
    HYPRE_ParVector    x    = nullptr;

    explicit HypreProblem(const CsrArrays<double>& ref)
    {
        const HYPRE_BigInt last = ref.nrow - 1;
        HYPRE_IJMatrixCreate(MPI_COMM_WORLD, 0, last, 0, last, &ij_A);
        HYPRE_IJMatrixSetObjectType(ij_A, HYPRE_PARCSR);
        std::vector<HYPRE_Int>    ncols(ref.nrow);
        std::vector<HYPRE_BigInt> rows(ref.nrow);
        for(int i = 0; i < ref.nrow; ++i)
        {
            ncols[i] = ref.row_offset[i + 1] - ref.row_offset[i];
            rows[i]  = i;
        }
        const std::vector<HYPRE_BigInt> cols(ref.col.begin(), ref.col.end());
        HYPRE_IJMatrixSetRowSizes(ij_A, ncols.data());
        HYPRE_IJMatrixInitialize(ij_A);
        HYPRE_IJMatrixSetValues(ij_A, ref.nrow, ncols.data(), rows.data(), cols.data(),
                                ref.val.data());
        HYPRE_IJMatrixAssemble(ij_A);
        HYPRE_IJMatrixGetObject(ij_A, reinterpret_cast<void**>(&A));

        const std::vector<double> ones(ref.nrow, 1.0);
        const std::vector<double> zeros(ref.nrow, 0.0);
        b = vector(ij_b, rows, ones);
        x = vector(ij_x, rows, zeros);
    }

    ~HypreProblem()
    {
        HYPRE_IJVectorDestroy(ij_x);
        HYPRE_IJVectorDestroy(ij_b);
        HYPRE_IJMatrixDestroy(ij_A);
    }

    HypreProblem(const HypreProblem&) = delete;
    HypreProblem& operator=(const HypreProblem&) = delete;

private:
    static HYPRE_ParVector vector(HYPRE_IJVector&                  ij,
                                  const std::vector<HYPRE_BigInt>& rows,
                                  const std::vector<double>&       values)
    {
        const HYPRE_BigInt last = static_cast<HYPRE_BigInt>(rows.size()) - 1;
        HYPRE_IJVectorCreate(MPI_COMM_WORLD, 0, last, &ij);
        HYPRE_IJVectorSetObjectType(ij, HYPRE_PARCSR);
        HYPRE_IJVectorInitialize(ij);
        HYPRE_IJVectorSetValues(ij, static_cast<HYPRE_Int>(rows.size()), rows.data(),
                                values.data());
        HYPRE_IJVectorAssemble(ij);
        HYPRE_ParVector v = nullptr;
        HYPRE_IJVectorGetObject(ij, reinterpret_cast<void**>(&v));
        return v;
    }
};

// PCG preconditioned by one BoomerAMG V-cycle: the stopping test of the
// Velquin rows (two-norm of the residual relative to that of b, x0 = 0), and
// like them the conversion of the matrix outside the timed setup.
void hypre_cg(benchmark::State& state, const HypreMethod& method, int n)
{
    const CsrArrays<double> ref = laplace3d<double>(n);

    for(auto _ : state)
    {
        HypreProblem p(ref);

        SetupPeak peak;
        peak.start();
        const auto   t0  = std::chrono::steady_clock::now();
        HYPRE_Solver amg = nullptr;
        HYPRE_BoomerAMGCreate(&amg);
        HYPRE_BoomerAMGSetPrintLevel(amg, 0);
        HYPRE_BoomerAMGSetCoarsenType(amg, 8);
        HYPRE_BoomerAMGSetInterpType(amg, 6);
        HYPRE_BoomerAMGSetPMaxElmts(amg, 4);
        HYPRE_BoomerAMGSetStrongThreshold(amg, 0.25);
        HYPRE_BoomerAMGSetAggNumLevels(amg, method.agg_levels);
        HYPRE_BoomerAMGSetRelaxType(amg, 6);
        HYPRE_BoomerAMGSetCycleRelaxType(amg, 9, 3);
        HYPRE_BoomerAMGSetNumSweeps(amg, 1);
        HYPRE_BoomerAMGSetCycleType(amg, 1);
        HYPRE_BoomerAMGSetMaxIter(amg, 1);
        HYPRE_BoomerAMGSetTol(amg, 0.0);

        HYPRE_Solver pcg = nullptr;
        HYPRE_ParCSRPCGCreate(MPI_COMM_WORLD, &pcg);
        HYPRE_ParCSRPCGSetTol(pcg, 1e-8);
        HYPRE_ParCSRPCGSetMaxIter(pcg, 1000);
        HYPRE_ParCSRPCGSetTwoNorm(pcg, 1);
        HYPRE_ParCSRPCGSetPrintLevel(pcg, 0);
        HYPRE_ParCSRPCGSetPrecond(pcg, HYPRE_BoomerAMGSolve, HYPRE_BoomerAMGSetup, amg);
        HYPRE_ParCSRPCGSetup(pcg, p.A, p.b, p.x);
        const double setup = seconds_since(t0);
        peak.stop(state);

        const auto t1 = std::chrono::steady_clock::now();
        HYPRE_ParCSRPCGSolve(pcg, p.A, p.b, p.x);
        const double solve = seconds_since(t1);

        HYPRE_Int  iterations = 0;
        HYPRE_Real residual   = 0.0;
        HYPRE_ParCSRPCGGetNumIterations(pcg, &iterations);
        HYPRE_ParCSRPCGGetFinalRelativeResidualNorm(pcg, &residual);
        HYPRE_ParCSRPCGDestroy(pcg);
        HYPRE_BoomerAMGDestroy(amg);
        HYPRE_ClearAllErrors();
        if(!(residual <= 1e-8))
        {
            state.SkipWithError("hypre PCG did not converge");
            break;
        }

        state.SetIterationTime(setup + solve);
        state.counters["setup_s"]    = setup;
        state.counters["solve_s"]    = solve;
        state.counters["iterations"] = iterations;
    }
}
#endif

// Five repetitions, randomly interleaved with the other cases: the speed of
// a shared machine drifts over the minutes a run takes, and the medians of
// five keep one slow phase from deciding a ratio.
template <typename Run>
void register_amg(const std::string& name, const std::string& problem, int n, Run run)
{
    benchmark::RegisterBenchmark(
        case_name("AMG-CG", "double", problem + std::to_string(n), name).c_str(), run)
        ->Iterations(1)
        ->Repetitions(5)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

const int registered = [] {
    for(int n : {50, 100})
    {
        for(const Method& m : methods)
        {
            register_amg(m.name, "laplace3d_", n,
                         [&m, n](benchmark::State& s) { amg_cg(s, m, n); });
        }
#ifdef VELQUIN_BENCH_HYPRE
        for(const HypreMethod& m : hypre_methods)
        {
            register_amg(m.name, "laplace3d_", n,
                         [&m, n](benchmark::State& s) { hypre_cg(s, m, n); });
        }
#endif
    }
    register_amg(two_levels.name, "laplace3d_", 50,
                 [](benchmark::State& s) { amg_cg(s, two_levels, 50); });
    register_amg(two_levels.name, "laplace3d_neumann_", 50,
                 [](benchmark::State& s) { amg_cg(s, two_levels, 50, Source::neumann_image); });
    // The pure Neumann problem with a mean-free source under the default
    // hierarchies whose coarsest level is factored, beside their Dirichlet
    // rows of the same size.
    for(const Method& m : methods)
    {
        if(m.name == "sa_pmis_eps0.08_sgs" || m.name == "rs_pmis_extpi_max4_sgs")
        {
            register_amg(m.name, "laplace3d_neumann_mean_free_", 50, [&m](benchmark::State& s) {
                amg_cg(s, m, 50, Source::neumann_mean_free);
            });
        }
    }
    // The pure Neumann problem plus s I at 100^3 under the default hierarchies;
    // two exponent digits keep the shifts in order in the table. Condition
    // numbers of up to 1e11 keep the true residual well above 1e-8: these
    // rows are for the setup, and their solves stop at 1e-4.
    for(const char* shift : {"1e-10", "1e-07", "1e-03"})
    {
        for(const Method& m : methods)
        {
            if(m.name == "sa_pmis_eps0.08_sgs" || m.name == "rs_pmis_extpi_max4_sgs"
               || m.name == "pairwise")
            {
                register_amg(m.name, std::string("laplace3d_neumann_shift") + shift + "_", 100,
                             [&m, shift](benchmark::State& s) {
                                 amg_cg(s, m, 100, Source::neumann_wavy, std::stod(shift), 1e-4);
                             });
            }
        }
    }
    return 0;
}();
} // namespace
} // namespace velquin_bench
