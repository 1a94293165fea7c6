// Conjugate gradients with the Jacobi preconditioner on the 3-D Laplacian
// against Eigen's ConjugateGradient with its diagonal preconditioner: the
// time per iteration of a whole solve (b = 1, x0 = 0, relative 1e-8), the
// iterations it takes and the set-up time.
#include "bench_common.hpp"

#include "base/local_matrix.hpp"
#include "base/local_vector.hpp"
#include "solvers/krylov/cg.hpp"
#include "solvers/preconditioners/preconditioner.hpp"

#include <Eigen/IterativeLinearSolvers>
#include <Eigen/Sparse>

#include <chrono>
#include <memory>

namespace velquin_bench
{
namespace
{
using Matrix = velquin::LocalMatrix<double>;
using Vector = velquin::LocalVector<double>;
using CGT    = velquin::CG<Matrix, Vector, double>;
using Jac    = velquin::Jacobi<Matrix, Vector, double>;
using EigenM = Eigen::SparseMatrix<double, Eigen::RowMajor, int>;
using EigenCG
    = Eigen::ConjugateGradient<EigenM, Eigen::Lower | Eigen::Upper, Eigen::DiagonalPreconditioner<double>>;

// The benchmark names are built from this number, so a grid of 100 registers as laplace3d-100 and
// another value yields names that no longer match earlier results.
constexpr int    grid      = 100;
// Both solvers receive this one value. With x0 = 0 the initial residual equals b, so a tolerance
// relative to either stands for the same residual.
constexpr double tolerance = 1e-8;

const CsrArrays<double>& problem()
{
    // Built on the first call and kept, so both libraries are filled from the same arrays and the
    // assembly is paid for once.
    static const CsrArrays<double> A = laplace3d<double>(grid);
    return A;
}

std::unique_ptr<Matrix> velquin_matrix()
{
    const CsrArrays<double>& A = problem();
    auto                     M = std::make_unique<Matrix>();
    M->AllocateCSR("laplace3d", A.nnz(), A.nrow, A.ncol);
    M->CopyFromCSR(A.row_offset.data(), A.col.data(), A.val.data());
    return M;
}

const EigenM& eigen_matrix()
{
    // The lambda runs once, on the first call, and expands the CSR arrays into triplets. Row i
    // owns the half-open range row_offset[i] to row_offset[i + 1]: offsets 0, 4, 8 would give row
    // 1 the entries 4 to 7.
    static const EigenM M = [] {
        const CsrArrays<double>&              A = problem();
        std::vector<Eigen::Triplet<double, int>> t;
        t.reserve(A.nnz());
        for(int i = 0; i < A.nrow; ++i)
        {
            for(int k = A.row_offset[i]; k < A.row_offset[i + 1]; ++k)
            {
                t.emplace_back(i, A.col[k], A.val[k]);
            }
        }
        EigenM E(A.nrow, A.ncol);
        E.setFromTriplets(t.begin(), t.end());
        E.makeCompressed();
        return E;
    }();
    return M;
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The operator, preconditioner and solver, built once and kept for every solve.
struct VelquinCG
{
    // The solver is declared after the matrix and the preconditioner it is given, so it is
    // destroyed before them.
    std::unique_ptr<Matrix> A = velquin_matrix();
    Jac                     jacobi;
    CGT                     solver;
    Vector                  b, x;

    // Used by the constructor and again by velquin_setup after Clear(), so it has to hand over the
    // operator, preconditioner and limits each time, not only call Build().
    void build()
    {
        solver.Verbose(0);
        solver.SetOperator(*A);
        solver.SetPreconditioner(jacobi);
        // The tolerance and the limit of 10000 iterations are the values eigen_cg() sets; change
        // them together or the two solves stop being comparable.
        solver.Init(0.0, tolerance, 1e8, 10000);
        solver.Build();
    }

    VelquinCG()
    {
        build();
        b.Allocate("b", A->GetM());
        b.Ones();
        x.Allocate("x", A->GetN());
    }
};

VelquinCG& velquin_cg()
{
    // One instance serves both velquin_solve and velquin_setup. The set-up benchmark ends each
    // pass with a built solver, so a solve may follow it.
    static VelquinCG cg;
    return cg;
}

EigenCG& eigen_cg()
{
    // The solver is not copyable: configured in place on first use.
    static EigenCG cg;
    // The initialiser of a static runs once, which makes this the one-time configuration of cg.
    // Eigen's solver keeps a reference to the matrix, so it must be given the long-lived one from
    // eigen_matrix(), not a temporary.
    static const bool ready = [] {
        cg.setTolerance(tolerance);
        cg.setMaxIterations(10000);
        cg.compute(eigen_matrix());
        return true;
    }();
    (void)ready;
    return cg;
}

// One solve per repetition; the reported time is the time per iteration.
void velquin_solve(benchmark::State& state)
{
    VelquinCG& cg = velquin_cg();
    for(auto _ : state)
    {
        // Reset before the clock starts: without it a later repetition would start from the
        // previous solution and need hardly any iterations.
        cg.x.Zeros();
        const auto start = std::chrono::steady_clock::now();
        cg.solver.Solve(cg.b, &cg.x);
        const double t = seconds_since(start);
        // A solve of 2 s with 200 iterations is reported as 10 ms. The lower bound of 1 avoids a
        // division by zero when no iteration was needed.
        state.SetIterationTime(t / std::max(1, cg.solver.GetIterationCount()));
    }
    state.counters["iterations"] = cg.solver.GetIterationCount();
}

void eigen_solve(benchmark::State& state)
{
    EigenCG&                        cg = eigen_cg();
    const Eigen::VectorXd           b  = Eigen::VectorXd::Ones(problem().nrow);
    Eigen::VectorXd                 x(problem().nrow);
    for(auto _ : state)
    {
        x.setZero();
        const auto start = std::chrono::steady_clock::now();
        // solveWithGuess only returns an expression; the solve runs during the assignment, which
        // therefore has to stay between the two clock readings.
        x = cg.solveWithGuess(b, x);
        const double t = seconds_since(start);
        benchmark::DoNotOptimize(x.data());
        state.SetIterationTime(t / std::max<Eigen::Index>(1, cg.iterations()));
    }
    state.counters["iterations"] = static_cast<double>(cg.iterations());
}

// The set-up of a built solver again: the preconditioner's diagonal and the work vectors.
void velquin_setup(benchmark::State& state)
{
    VelquinCG& cg = velquin_cg();
    for(auto _ : state)
    {
        // Clearing happens outside the timed interval, so only the rebuild is measured.
        cg.solver.Clear();
        const auto start = std::chrono::steady_clock::now();
        cg.build();
        state.SetIterationTime(seconds_since(start));
    }
}

void eigen_setup(benchmark::State& state)
{
    const EigenM& M = eigen_matrix();
    for(auto _ : state)
    {
        // A fresh solver each time, so compute() starts with nothing prepared. Eigen allocates its
        // CG work vectors during the solve, so this time covers the preconditioner but not those.
        EigenCG    s;
        const auto start = std::chrono::steady_clock::now();
        s.compute(M);
        state.SetIterationTime(seconds_since(start));
        benchmark::DoNotOptimize(&s);
    }
}

// The initialiser runs during static initialisation, which registers the cases without a call from
// elsewhere; the bool exists only to have something to initialise.
[[maybe_unused]] const bool registered = [] {
    const std::string p = "laplace3d-" + std::to_string(grid);
    // A solve takes seconds: three of each, interleaved with the peer's.
    for(auto* b : {benchmark::RegisterBenchmark(
                       case_name("CG+Jacobi per iteration", "double", p, "velquin").c_str(), velquin_solve),
                   benchmark::RegisterBenchmark(
                       case_name("CG+Jacobi per iteration", "double", p, "eigen").c_str(), eigen_solve),
                   benchmark::RegisterBenchmark(
                       case_name("CG+Jacobi setup", "double", p, "velquin").c_str(), velquin_setup),
                   benchmark::RegisterBenchmark(
                       case_name("CG+Jacobi setup", "double", p, "eigen").c_str(), eigen_setup)})
    {
        // Manual time makes the library report what SetIterationTime was given. The fixed count of
        // 1 stops it from repeating a solve to calibrate, so each repetition is one pass of the
        // loop.
        b->UseManualTime()->Iterations(1)->Repetitions(3);
    }
    return true;
}();
} // namespace
} // namespace velquin_bench
