// Preconditioners on the 3-D Laplacian: Build and one application of Jacobi,
// SGS, ILU(0), IC(0) and ILUT(1e-4, 10); the LocalMatrix calls an application
// wraps; CG and GMRES(30) solves with them; Eigen's incomplete factorizations
// and solvers beside them.
#include "bench_common.hpp"

#include "base/local_matrix.hpp"
#include "base/local_vector.hpp"
#include "solvers/krylov/cg.hpp"
#include "solvers/krylov/gmres.hpp"
#include "solvers/preconditioners/preconditioner.hpp"
#include "solvers/preconditioners/preconditioner_as.hpp"
#include "solvers/preconditioners/preconditioner_multicolored_gs.hpp"
#include "solvers/preconditioners/preconditioner_multicolored_ilu.hpp"

#include <Eigen/IterativeLinearSolvers>
#include <Eigen/Sparse>
#include <unsupported/Eigen/IterativeSolvers>

#include <functional>
#include <map>
#include <memory>

namespace velquin_bench
{
namespace
{
using M = velquin::LocalMatrix<double>;
using V = velquin::LocalVector<double>;
using Precond = velquin::Solver<M, V, double>;

using EigenCsc = Eigen::SparseMatrix<double, Eigen::ColMajor, int>;
using EigenCsr = Eigen::SparseMatrix<double, Eigen::RowMajor, int>;
using EigenVec = Eigen::VectorXd;
using EigenIC  = Eigen::IncompleteCholesky<double, Eigen::Lower, Eigen::NaturalOrdering<int>>;

// Passed to the solvers of both libraries, as is the limit of 10000 iterations, so that their
// times and iteration counts can be set side by side.
constexpr double rel_tol = 1e-8;
// A solve takes seconds: fewer repetitions than the other cases.
constexpr int solve_repetitions = 3;

// The problem and its right-hand side b = 1, made once for every case.
struct Problem
{
    CsrArrays<double> arrays;
    M                 A;
    V                 b;
    // Shared output vector of the cases: its content is whatever the last case left, so a solve
    // that starts from it must reset it first.
    V                 x;
    // The same matrix stored by columns, for the Eigen preconditioners and solvers.
    EigenCsc          eigen;
    EigenVec          eigen_b;
};

// Built on the first call, which comes from inside a running case and so after the library has
// been initialized. The object is never deleted, so its matrices and vectors aren't destroyed
// during static destruction, after main has stopped the library.
Problem& problem()
{
    static Problem* p = [] {
        auto* q   = new Problem;
        q->arrays = laplace3d<double>(100);
        const CsrArrays<double>& a = q->arrays;
        q->A.AllocateCSR("laplace3d", a.nnz(), a.nrow, a.ncol);
        q->A.CopyFromCSR(a.row_offset.data(), a.col.data(), a.val.data());
        q->b.Allocate("b", a.nrow);
        q->b.Ones();
        q->x.Allocate("x", a.nrow);
        q->x.Zeros();

        // The arrays are ordered by rows and the Eigen matrix by columns; going through triplets
        // leaves the reordering to setFromTriplets.
        std::vector<Eigen::Triplet<double, int>> t;
        t.reserve(a.nnz());
        for(int i = 0; i < a.nrow; ++i)
        {
            for(int k = a.row_offset[i]; k < a.row_offset[i + 1]; ++k)
            {
                t.emplace_back(i, a.col[k], a.val[k]);
            }
        }
        q->eigen.resize(a.nrow, a.ncol);
        q->eigen.setFromTriplets(t.begin(), t.end());
        q->eigen.makeCompressed();
        q->eigen_b = EigenVec::Ones(a.nrow);
        return q;
    }();
    return *p;
}

// Declared ahead because its types are defined further down, while make_precond already needs it.
std::unique_ptr<Precond> make_composite(const std::string& name);

// The preconditioners of the cases, configured.
std::unique_ptr<Precond> make_precond(const std::string& name)
{
    // Composite names are tried first; a null pointer means the name is not one of them and the
    // search goes on below.
    if(auto composite = make_composite(name))
    {
        return composite;
    }
    if(name == "Jacobi")
    {
        return std::make_unique<velquin::Jacobi<M, V, double>>();
    }
    if(name == "SGS")
    {
        return std::make_unique<velquin::SGS<M, V, double>>();
    }
    if(name == "ILU0")
    {
        return std::make_unique<velquin::ILU<M, V, double>>();
    }
    if(name == "IC0")
    {
        return std::make_unique<velquin::IC<M, V, double>>();
    }
    // The last branch takes every name not matched above, not only "ILUT", so a new preconditioner
    // needs its own test before this point.
    auto ilut = std::make_unique<velquin::ILUT<M, V, double>>();
    ilut->Set(1e-4, 10);
    return ilut;
}

// A built preconditioner per name, kept for the whole run.
Precond& built(const std::string& name)
{
    // The framework can call a case function several times, to settle the iteration count and for
    // each repetition; the cache keeps those calls from building the preconditioner again.
    static std::map<std::string, std::unique_ptr<Precond>> cache;
    auto it = cache.find(name);
    if(it == cache.end())
    {
        auto p = make_precond(name);
        // The operator has to be set before Build, which works on it.
        p->SetOperator(problem().A);
        p->Build();
        it = cache.emplace(name, std::move(p)).first;
    }
    return *it->second;
}

// Bytes of one triangular-solve pass over a factor with nnz entries, n rows.
double factor_bytes(int64_t nnz, int64_t n)
{
    // That is 12 bytes per entry and 20 per row: one row offset and two vector values. With the
    // 6,940,000 entries and 1,000,000 rows of the problem, one pass comes to 103,280,000 bytes.
    return static_cast<double>(nnz) * (sizeof(double) + sizeof(int))
           + static_cast<double>(n) * (sizeof(int) + 2 * sizeof(double));
}

// Times Build alone. Preconditioners whose name doesn't start with "MC" are built again and again
// on the same object, so from the second iteration on the time includes whatever a rebuild does
// with the earlier result.
void precond_build(benchmark::State& state, const std::string& name)
{
    Problem& pb = problem();
    auto     p  = make_precond(name);
    p->SetOperator(pb.A);
    // The multicolored preconditioners refuse a second Build: a new one each time.
    const bool refuses_rebuild = name.rfind("MC", 0) == 0;
    for(auto _ : state)
    {
        if(refuses_rebuild)
        {
            // Destroying the old preconditioner and making the new one both happen in the
            // assignment, so both stay out of the measured time. The object made before the loop
            // is replaced unused.
            state.PauseTiming();
            p = make_precond(name);
            p->SetOperator(pb.A);
            state.ResumeTiming();
        }
        p->Build();
    }
}

void precond_apply(benchmark::State& state, const std::string& name)
{
    Problem& pb = problem();
    // Fetched before the loop, so a first-time Build isn't measured.
    Precond& p  = built(name);
    for(auto _ : state)
    {
        p.Solve(pb.b, &pb.x);
        benchmark::ClobberMemory();
    }
}

// The factor matrices an application runs on, made as the preconditioners make theirs.
struct Factors
{
    // L and U packed in one matrix, solved together by LUSolve.
    M ilu0;
    M ic0;
    // Written by ICFactorize and handed to every LLSolve together with ic0.
    V ic0_inv_diag;
    // An unfactorized copy of the matrix: SGS sweeps over the entries themselves. The single "L"
    // and "U" cases use it too.
    M sgs;
    V sgs_diag;
    // Holds the intermediate result between the two SGS sweeps.
    V v;
    V inv_diag;
};

// Made once on first use and kept until the process ends, like the problem. Factorizations work on
// a clone or an extracted triangle, so the shared matrix keeps its values for the other cases.
Factors& factors()
{
    static Factors* f = [] {
        Problem& pb = problem();
        auto*    g  = new Factors;
        g->ilu0.CloneFrom(pb.A);
        g->ilu0.ILU0Factorize();
        // Each analysis follows the step that fixes the matrix values and comes before the first
        // solve with it.
        g->ilu0.LUAnalyse();
        pb.A.ExtractL(&g->ic0, true);
        g->ic0.ICFactorize(&g->ic0_inv_diag);
        g->ic0.LLAnalyse();
        g->sgs.CloneFrom(pb.A);
        g->sgs.LAnalyse(false);
        g->sgs.UAnalyse(false);
        g->sgs.ExtractDiagonal(&g->sgs_diag);
        g->v.Allocate("v", pb.A.GetM());
        pb.A.ExtractInverseDiagonal(&g->inv_diag);
        return g;
    }();
    return *f;
}

// The LocalMatrix and LocalVector calls one application wraps.
void wrapped_apply(benchmark::State& state, const std::string& name)
{
    // The names are compared inside the timed loop, which costs next to nothing against work on a
    // million rows.
    Problem& pb = problem();
    Factors& f  = factors();
    for(auto _ : state)
    {
        if(name == "Jacobi")
        {
            pb.x.PointWiseMult(f.inv_diag, pb.b);
        }
        else if(name == "SGS")
        {
            // The SGS matrix is (D + L) D^-1 (D + U), so its inverse is a lower solve, a product
            // with D and an upper solve, in this order. With a single entry 4 and b = 8: 8 / 4 =
            // 2, 2 * 4 = 8, 8 / 4 = 2, which is b / 4 as it should be.
            f.sgs.LSolve(pb.b, &f.v);
            f.v.PointWiseMult(f.sgs_diag);
            f.sgs.USolve(f.v, &pb.x);
        }
        else if(name == "ILU0")
        {
            f.ilu0.LUSolve(pb.b, &pb.x);
        }
        else if(name == "L")
        {
            f.sgs.LSolve(pb.b, &pb.x);
        }
        else if(name == "U")
        {
            f.sgs.USolve(pb.b, &pb.x);
        }
        else
        {
            // Reached for "IC0", the one remaining name that is registered with this function.
            f.ic0.LLSolve(pb.b, f.ic0_inv_diag, &pb.x);
        }
        benchmark::ClobberMemory();
    }
}

// Eigen's two sparse triangular solves on the same ILU(0) factors.
void eigen_ilu0_apply(benchmark::State& state)
{
    Factors&      f = factors();
    const int64_t n = f.ilu0.GetM();
    const int64_t z = f.ilu0.GetNnz();
    // CopyToCSR fills arrays supplied by the caller, so they get their full size first: one offset
    // more than rows, and z columns and values.
    std::vector<int> ro(n + 1), col(z);
    std::vector<double> val(z);
    f.ilu0.CopyToCSR(ro.data(), col.data(), val.data());
    // Only a view: ro, col and val must stay alive and unresized while LU is in use.
    const Eigen::Map<const EigenCsr> LU(n, n, z, ro.data(), col.data(), val.data());
    EigenVec                         x = problem().eigen_b;
    for(auto _ : state)
    {
        // The solves overwrite x, so every iteration starts from a fresh copy of b, and that copy
        // is timed.
        x = problem().eigen_b;
        LU.triangularView<Eigen::UnitLower>().solveInPlace(x);
        LU.triangularView<Eigen::Upper>().solveInPlace(x);
        benchmark::DoNotOptimize(x.data());
    }
    // Both passes are charged with the whole packed factor, as in apply_counters, so the GB/s of
    // this row and of the library's own rows rest on the same count.
    state.counters["bytes"]          = 2 * factor_bytes(z, n);
    state.counters["factor_entries"] = static_cast<double>(z);
}

// A new P in every iteration, so its construction, configuration and destruction are timed along
// with compute. Callers have to name P, since it can't be deduced from a plain function passed for
// the std::function.
template <typename P>
void eigen_build(benchmark::State& state, std::function<void(P&)> configure)
{
    Problem& pb = problem();
    for(auto _ : state)
    {
        P p;
        configure(p);
        p.compute(pb.eigen);
        benchmark::DoNotOptimize(&p);
    }
}

// Computes p on the problem and times its solve of b.
template <typename P>
void eigen_solve_loop(benchmark::State& state, P& p)
{
    // Serves preconditioners and iterative solvers alike, as both offer compute and solve. compute
    // runs before the loop, so only the solve is timed. The settings of p must be in place before
    // the call.
    Problem& pb = problem();
    p.compute(pb.eigen);
    EigenVec x(pb.eigen.rows());
    for(auto _ : state)
    {
        x = p.solve(pb.eigen_b);
        benchmark::DoNotOptimize(x.data());
    }
}

// entries is the number of factor entries, used only for the counters; 0 means unknown or not
// applicable and leaves both counters out.
template <typename P>
void eigen_apply(benchmark::State& state, std::function<void(P&)> configure, double entries)
{
    P p;
    configure(p);
    eigen_solve_loop(state, p);
    if(entries > 0)
    {
        const int64_t n                  = problem().eigen.rows();
        state.counters["bytes"]          = 2 * factor_bytes(static_cast<int64_t>(entries), n);
        state.counters["factor_entries"] = entries;
    }
}

void no_config(Eigen::DiagonalPreconditioner<double>&) {}
void ic_config(EigenIC&) {}
// Used for the build, the application and the GMRES solve with ILUT, so the three rows describe
// the same preconditioner. The drop tolerance equals the one set in make_precond.
void ilut_config(Eigen::IncompleteLUT<double, int>& p)
{
    p.setFillfactor(1);
    p.setDroptol(1e-4);
}

// Factor entries of Eigen's IC and ILUT of the problem (for the per-entry rows).
double eigen_ic_entries()
{
    // Factorizes once more just to count the entries. The caller evaluates this before eigen_apply
    // starts, so it isn't part of the measured time.
    EigenIC p;
    p.compute(problem().eigen);
    return static_cast<double>(p.matrixL().nonZeros());
}

// The factor entries of an application and the bytes it moves.
void apply_counters(benchmark::State& state, const std::string& name)
{
    Problem&      pb = problem();
    const int64_t n  = pb.A.GetM();
    if(name == "Jacobi")
    {
        // Reads the inverse diagonal and b and writes x: 3 x 1,000,000 x 8 = 24,000,000 bytes.
        // There is no index array to count.
        state.counters["bytes"] = 3.0 * n * sizeof(double);
        return;
    }
    Factors&      f   = factors();
    // ILU0 and SGS are charged with the full matrix in both passes, IC0 with its one triangle,
    // which serves as L and then as its transpose. ILUT has no matrix in Factors, so its cases
    // must not call this.
    const int64_t nnz = name == "ILU0" ? f.ilu0.GetNnz() : name == "IC0" ? f.ic0.GetNnz()
                                                                          : f.sgs.GetNnz();
    state.counters["bytes"]          = 2 * factor_bytes(nnz, n);
    state.counters["factor_entries"] = static_cast<double>(nnz);
}

template <typename S>
void velquin_solve(benchmark::State& state, const std::string& name)
{
    Problem& pb = problem();
    // Declared before the solver and therefore destroyed after it; the solver is given the object
    // itself and not ownership of it.
    auto     p  = make_precond(name);
    S        solver;
    solver.Verbose(0);
    solver.Init(0.0, rel_tol, 1e8, 10000);
    solver.SetOperator(pb.A);
    solver.SetPreconditioner(*p);
    // CG doesn't need a basis size, and the discarded branch isn't instantiated for it, so the
    // call needs to exist only in GMRES.
    if constexpr(std::is_same<S, velquin::GMRES<M, V, double>>::value)
    {
        solver.SetBasisSize(30);
    }
    // Build comes after the operator and the preconditioner are set, and before the loop, so the
    // timing covers the solves alone.
    solver.Build();
    for(auto _ : state)
    {
        // Without the reset the second iteration would start from the solution of the first and
        // finish almost at once.
        pb.x.Zeros();
        solver.Solve(pb.b, &pb.x);
    }
    // The count of the last solve; all of them start from zero with the same right-hand side.
    state.counters["iterations"] = solver.GetIterationCount();
    solver.Clear();
}

template <typename S>
void eigen_solve(benchmark::State& state, std::function<void(S&)> configure)
{
    S solver;
    solver.setTolerance(rel_tol);
    solver.setMaxIterations(10000);
    // Runs before eigen_solve_loop calls compute, because preconditioner settings have to be known
    // when it factorizes.
    configure(solver);
    eigen_solve_loop(state, solver);
    state.counters["iterations"] = static_cast<double>(solver.iterations());
}

using EigenCgJacobi = Eigen::ConjugateGradient<EigenCsc, Eigen::Lower | Eigen::Upper,
                                               Eigen::DiagonalPreconditioner<double>>;
using EigenCgIC     = Eigen::ConjugateGradient<EigenCsc, Eigen::Lower | Eigen::Upper, EigenIC>;
using EigenGmres    = Eigen::GMRES<EigenCsc, Eigen::IncompleteLUT<double, int>>;

// ---------------------------------------------------------------------------
// Composite preconditioners: Schwarz over ILU(0) blocks and the multicolored
// SGS and ILU(0), beside the natural-order SGS and ILU(0) above.

// Schwarz of 8 blocks with their own ILU(0) solvers.
template <class Schwarz>
struct SchwarzOfIlu0 : public Schwarz
{
    explicit SchwarzOfIlu0(int overlap)
    {
        std::vector<Precond*> pointers;
        for(int i = 0; i < 8; ++i)
        {
            local.emplace_back(new velquin::ILU<M, V, double>);
            pointers.push_back(local.back().get());
        }
        // The count must match the length of the pointer array filled by the loop above.
        this->Set(8, overlap, pointers.data());
    }
    // The blocks' solvers must outlive the base's clear.
    ~SchwarzOfIlu0()
    {
        // Members are destroyed before the base class destructor runs, so leaving the clean-up to
        // the base would come after local is gone. Clear runs here while the solvers still exist.
        this->Clear();
    }

    // Owns the block solvers; the base class gets only raw pointers to them.
    std::vector<std::unique_ptr<velquin::ILU<M, V, double>>> local;
};

// One grid plane of laplace3d(100).
constexpr int plane = 100 * 100;

std::unique_ptr<Precond> make_composite(const std::string& name)
{
    if(name == "AS8-ov0" || name == "AS8-ov1plane")
    {
        // The overlap is either none or 10,000 rows, the points that share one k in the numbering
        // of laplace3d.
        return std::make_unique<SchwarzOfIlu0<velquin::AS<M, V, double>>>(
            name == "AS8-ov0" ? 0 : plane);
    }
    if(name == "RAS8-ov0" || name == "RAS8-ov1plane")
    {
        return std::make_unique<SchwarzOfIlu0<velquin::RAS<M, V, double>>>(
            name == "RAS8-ov0" ? 0 : plane);
    }
    if(name == "MCSGS" || name == "MCSGS-nodecomp")
    {
        auto p = std::make_unique<velquin::MultiColoredSGS<M, V, double>>();
        // True for "MCSGS" and false for "MCSGS-nodecomp"; the two are otherwise set up alike.
        p->SetDecomposition(name == "MCSGS");
        return p;
    }
    if(name == "MCILU0")
    {
        return std::make_unique<velquin::MultiColoredILU<M, V, double>>();
    }
    // Not an error: make_precond takes this as the sign to try the plain preconditioners.
    return nullptr;
}

// Takes the naming function of register_cases, so these names have the same form and the summary
// groups them the same way.
void register_composite_cases(
    const std::function<std::string(const std::string&, const std::string&, const std::string&)>& name)
{
    using CG    = velquin::CG<M, V, double>;
    using GMRES = velquin::GMRES<M, V, double>;

    const std::vector<std::string> schwarz = {"AS8-ov0", "AS8-ov1plane", "RAS8-ov0", "RAS8-ov1plane"};
    const std::vector<std::string> colored = {"MCSGS", "MCSGS-nodecomp", "MCILU0"};
    for(const std::vector<std::string>* list : {&schwarz, &colored})
    {
        for(const std::string& p : *list)
        {
            benchmark::RegisterBenchmark(name("PrecondBuild", p, "local").c_str(), precond_build, p)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(name("PrecondApply", p, "local").c_str(), precond_apply, p)
                ->Unit(benchmark::kMillisecond);
        }
    }
    // CG needs a symmetric preconditioner, which restricted Schwarz in general is not; the Schwarz
    // cases are solved with GMRES only.
    for(const std::string& p : schwarz)
    {
        benchmark::RegisterBenchmark(name("GMRES30", p, "local").c_str(), velquin_solve<GMRES>, p)
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(solve_repetitions);
    }
    for(const std::string p : {"MCSGS", "MCSGS-nodecomp", "MCILU0"})
    {
        benchmark::RegisterBenchmark(name("CG", p, "local").c_str(), velquin_solve<CG>, p)
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(solve_repetitions);
    }
    benchmark::RegisterBenchmark(name("GMRES30", "MCILU0", "local").c_str(), velquin_solve<GMRES>,
                                 std::string("MCILU0"))
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(solve_repetitions);
}

void register_cases()
{
    const std::string problem_name = "laplace3d";
    auto name = [&](const std::string& kernel, const std::string& precond, const std::string& impl) {
        // Joining problem and preconditioner with a dash keeps four slash-separated parts, as in
        // "PrecondApply/double/laplace3d-ILU0/local", so each preconditioner forms its own group
        // in the summary.
        return case_name(kernel, "double", problem_name + "-" + precond, impl);
    };

    for(const std::string p : {"Jacobi", "SGS", "ILU0", "IC0", "ILUT"})
    {
        benchmark::RegisterBenchmark(name("PrecondBuild", p, "local").c_str(), precond_build, p)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(
            name("PrecondApply", p, "local").c_str(),
            [p](benchmark::State& s) {
                // p is captured by value because the lambda runs long after the loop variable is
                // gone.
                precond_apply(s, p);
                if(p != "ILUT")
                {
                    apply_counters(s, p);
                }
            })
            ->Unit(benchmark::kMillisecond);
        if(p != "ILUT")
        {
            // These rows carry the name "velquin", so the summary divides the "local" time of the
            // same preconditioner by them and shows what the wrapping adds.
            benchmark::RegisterBenchmark(
                name("PrecondApply", p, "velquin").c_str(),
                [p](benchmark::State& s) {
                    wrapped_apply(s, p);
                    apply_counters(s, p);
                })
                ->Unit(benchmark::kMillisecond);
        }
    }

    // The two exact sweeps of SGS alone, on the matrix itself. Rows of a few
    // entries share their cache lines, so either sweep streams the whole
    // matrix once, with the two vectors.
    for(const std::string t : {"L", "U"})
    {
        benchmark::RegisterBenchmark(name("TriSolve", t, "velquin").c_str(),
                                     [t](benchmark::State& s) {
                                         wrapped_apply(s, t);
                                         // One sweep is one pass, so factor_bytes counts once here
                                         // and not twice as for a full application.
                                         s.counters["bytes"] = factor_bytes(
                                             factors().sgs.GetNnz(), problem().A.GetM());
                                     })
            ->Unit(benchmark::kMillisecond);
    }

    benchmark::RegisterBenchmark(name("PrecondBuild", "Jacobi", "eigen").c_str(),
                                 eigen_build<Eigen::DiagonalPreconditioner<double>>, no_config)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(
        name("PrecondBuild", "IC0", "eigen").c_str(), eigen_build<EigenIC>, ic_config)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(name("PrecondBuild", "ILUT", "eigen").c_str(),
                                 eigen_build<Eigen::IncompleteLUT<double, int>>, ilut_config)
        ->Unit(benchmark::kMillisecond);

    benchmark::RegisterBenchmark(
        name("PrecondApply", "Jacobi", "eigen").c_str(),
        [](benchmark::State& s) {
            eigen_apply<Eigen::DiagonalPreconditioner<double>>(s, no_config, 0);
            // Set here because eigen_apply was given 0 entries and wrote no counters; the amount
            // matches the Jacobi case of apply_counters.
            s.counters["bytes"] = 3.0 * problem().eigen.rows() * sizeof(double);
        })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(name("PrecondApply", "ILU0", "eigen").c_str(), eigen_ilu0_apply)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(
        name("PrecondApply", "IC0", "eigen").c_str(),
        [](benchmark::State& s) { eigen_apply<EigenIC>(s, ic_config, eigen_ic_entries()); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(
        name("PrecondApply", "ILUT", "eigen").c_str(),
        [](benchmark::State& s) {
            eigen_apply<Eigen::IncompleteLUT<double, int>>(s, ilut_config, 0);
        })
        ->Unit(benchmark::kMillisecond);

    using CG    = velquin::CG<M, V, double>;
    using GMRES = velquin::GMRES<M, V, double>;
    for(const std::string p : {"Jacobi", "SGS", "IC0", "ILU0"})
    {
        benchmark::RegisterBenchmark(name("CG", p, "local").c_str(), velquin_solve<CG>, p)
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(solve_repetitions);
    }
    for(const std::string p : {"ILU0", "ILUT"})
    {
        benchmark::RegisterBenchmark(name("GMRES30", p, "local").c_str(), velquin_solve<GMRES>, p)
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(solve_repetitions);
    }
    benchmark::RegisterBenchmark(name("CG", "Jacobi", "eigen").c_str(), eigen_solve<EigenCgJacobi>,
                                 [](EigenCgJacobi&) {})
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(solve_repetitions);
    benchmark::RegisterBenchmark(
        name("CG", "IC0", "eigen").c_str(), eigen_solve<EigenCgIC>, [](EigenCgIC&) {})
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(solve_repetitions);
    benchmark::RegisterBenchmark(name("GMRES30", "ILUT", "eigen").c_str(), eigen_solve<EigenGmres>,
                                 [](EigenGmres& s) {
                                     // The same restart length as the basis size in velquin_solve.
                                     s.set_restart(30);
                                     ilut_config(s.preconditioner());
                                 })
        ->Unit(benchmark::kMillisecond)
        // Several minutes a solve: once.
        ->Repetitions(1);

    register_composite_cases(name);
}

// Runs during static initialization and only registers names and functions; the problem and the
// factors are made when the first case that needs them runs.
[[maybe_unused]] const bool registered = [] {
    register_cases();
    return true;
}();
} // namespace
} // namespace velquin_bench
