// Triangular solves with ILU(0) factors: the front-end LUSolve against the
// host CSR solve it wraps and against Eigen's two sparse triangular solves on
// the same factors.
#include "bench_common.hpp"

#include "base/host/host_matrix_csr.hpp"
#include "base/host/host_vector.hpp"
#include "base/local_matrix.hpp"
#include "base/local_vector.hpp"

#include <Eigen/Sparse>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace velquin_bench
{
namespace
{
using velquin::HostMatrixCSR;
using velquin::HostVector;
using velquin::LocalMatrix;
using velquin::LocalVector;

// The ILU(0) factors of a problem, computed once by the host CSR matrix; every
// implementation solves with these arrays.
template <typename T>
const CsrArrays<T>& factors(const std::string& name)
{
    // Each T has its own cache. Map nodes don't move when others are added, so the returned
    // reference holds for the rest of the run.
    static std::map<std::string, CsrArrays<T>> cache;
    auto it = cache.find(name);
    if(it == cache.end())
    {
        // Both problems have a million rows (1000 x 1000 and 100 x 100 x 100). Names other than
        // "laplace2d" give the 3-D one.
        CsrArrays<T> A = name == "laplace2d" ? laplace2d<T>(1000) : laplace3d<T>(100);
        HostMatrixCSR<T> M(*velquin::_get_backend_descriptor());
        M.AllocateCSR(A.nnz(), A.nrow, A.ncol);
        M.CopyFromCSR(A.row_offset.data(), A.col.data(), A.val.data());
        M.ILU0Factorize();
        // ILU(0) adds no fill, so the factors fit the arrays of A and overwrite them: L below the
        // diagonal, U on and above it.
        M.CopyToCSR(A.row_offset.data(), A.col.data(), A.val.data());
        it = cache.emplace(name, std::move(A)).first;
    }
    return it->second;
}

template <typename T>
std::vector<T> right_hand_side(int n)
{
    std::vector<T> b(n);
    for(int i = 0; i < n; ++i)
    {
        // The values run from 1 to 1.75 in steps of 1/8 and restart each seven rows; float and
        // double both hold them exactly.
        b[i] = T(1) + T(i % 7) / T(8);
    }
    return b;
}

// Bytes one solve moves: the factors once, the input, the output twice.
template <typename T>
double solve_bytes(const CsrArrays<T>& A)
{
    // For laplace2d in double: 4,996,000 entries x 12 + 1,000,001 offsets x 4 + 3 x 1,000,000 x 8
    // = 87,952,004 bytes.
    return static_cast<double>(A.nnz()) * (sizeof(T) + sizeof(int))
           + static_cast<double>(A.nrow + 1) * sizeof(int) + 3.0 * A.nrow * sizeof(T);
}

template <typename T>
void host_csr_solve(benchmark::State& state, const std::string& name)
{
    const CsrArrays<T>& F = factors<T>(name);
    HostMatrixCSR<T> M(*velquin::_get_backend_descriptor());
    M.AllocateCSR(F.nnz(), F.nrow, F.ncol);
    M.CopyFromCSR(F.row_offset.data(), F.col.data(), F.val.data());
    // The analysis must come before LUSolve; done here, its cost stays out of the timed loop.
    M.LUAnalyse();
    HostVector<T> b(*velquin::_get_backend_descriptor());
    HostVector<T> x(*velquin::_get_backend_descriptor());
    b.Allocate(F.nrow);
    x.Allocate(F.nrow);
    const std::vector<T> rhs = right_hand_side<T>(F.nrow);
    b.CopyFromData(rhs.data());
    for(auto _ : state)
    {
        M.LUSolve(b, &x);
        benchmark::ClobberMemory();
    }
    M.LUAnalyseClear();
    state.counters["bytes"] = solve_bytes(F);
}

// LocalMatrix::ILU0Factorize on the problem, then LUSolve: the solve checks
// and dispatches on top of the host CSR solve.
template <typename T>
void local_solve(benchmark::State& state, const std::string& name)
{
    // M factorizes its own entries. A keeps the unfactored values, which is enough for
    // solve_bytes, as it reads only the sizes and ILU(0) keeps those.
    CsrArrays<T> A = name == "laplace2d" ? laplace2d<T>(1000) : laplace3d<T>(100);
    LocalMatrix<T> M;
    M.AllocateCSR("A", A.nnz(), A.nrow, A.ncol);
    M.CopyFromCSR(A.row_offset.data(), A.col.data(), A.val.data());
    M.ILU0Factorize();
    M.LUAnalyse();
    LocalVector<T> b;
    LocalVector<T> x;
    b.Allocate("b", A.nrow);
    x.Allocate("x", A.nrow);
    const std::vector<T> rhs = right_hand_side<T>(A.nrow);
    b.CopyFromData(rhs.data());
    for(auto _ : state)
    {
        M.LUSolve(b, &x);
        benchmark::ClobberMemory();
    }
    M.LUAnalyseClear();
    state.counters["bytes"] = solve_bytes(A);
}

template <typename T>
void eigen_solve(benchmark::State& state, const std::string& name)
{
    const CsrArrays<T>& F = factors<T>(name);
    using Map = Eigen::Map<const Eigen::SparseMatrix<T, Eigen::RowMajor, int>>;
    // A view on the cached arrays, without a copy; they outlive it because the cache is static.
    const Map M(F.nrow, F.ncol, F.nnz(), F.row_offset.data(), F.col.data(), F.val.data());
    const std::vector<T> rhs = right_hand_side<T>(F.nrow);
    const Eigen::Matrix<T, Eigen::Dynamic, 1> b
        = Eigen::Map<const Eigen::Matrix<T, Eigen::Dynamic, 1>>(rhs.data(), F.nrow);
    Eigen::Matrix<T, Eigen::Dynamic, 1> x(F.nrow);
    for(auto _ : state)
    {
        // The solves work in place, so x has to be refilled each time; this copy is part of the
        // measured time.
        x = b;
        // L comes first, with its unit diagonal implied, then U with the stored diagonal. Both
        // read the same packed matrix, and swapping them would solve another system.
        M.template triangularView<Eigen::UnitLower>().solveInPlace(x);
        M.template triangularView<Eigen::Upper>().solveInPlace(x);
        benchmark::DoNotOptimize(x.data());
        benchmark::ClobberMemory();
    }
    state.counters["bytes"] = solve_bytes(F);
}

template <typename T>
void register_type()
{
    for(const std::string name : {"laplace2d", "laplace3d"})
    {
        // The three names differ only in their last part, which is how the summary finds the
        // "eigen" and "velquin" rows to compare with.
        benchmark::RegisterBenchmark(case_name("LUSolve", type_label<T>(), name, "velquin").c_str(),
                                     host_csr_solve<T>, name);
        benchmark::RegisterBenchmark(case_name("LUSolve", type_label<T>(), name, "local").c_str(),
                                     local_solve<T>, name);
        benchmark::RegisterBenchmark(case_name("LUSolve", type_label<T>(), name, "eigen").c_str(),
                                     eigen_solve<T>, name);
    }
}

// Initializing this constant registers the cases before main runs them; no problem is built until
// a case runs.
[[maybe_unused]] const bool registered = [] {
    register_type<double>();
    register_type<float>();
    return true;
}();
} // namespace
} // namespace velquin_bench
