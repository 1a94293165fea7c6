// Sparse matrix-vector products of the host CSR matrix against Eigen's
// row-major sparse product and against the triad bandwidth.
#include "bench_common.hpp"

#include "base/host/host_matrix_csr.hpp"
#include "base/host/host_vector.hpp"

#include <Eigen/Sparse>

#include <functional>
#include <map>
#include <memory>

namespace velquin_bench
{
namespace
{
using velquin::HostMatrixCSR;
using velquin::HostVector;

template <typename T>
std::unique_ptr<HostMatrixCSR<T>> host_csr(const CsrArrays<T>& A)
{
    auto M = std::make_unique<HostMatrixCSR<T>>(*velquin::_get_backend_descriptor());
    M->AllocateCSR(A.nnz(), A.nrow, A.ncol);
    M->CopyFromCSR(A.row_offset.data(), A.col.data(), A.val.data());
    return M;
}

template <typename T>
std::unique_ptr<HostVector<T>> host_vector(int64_t n, T fill)
{
    auto v = std::make_unique<HostVector<T>>(*velquin::_get_backend_descriptor());
    v->Allocate(n);
    v->SetValues(fill);
    return v;
}

template <typename T>
Eigen::SparseMatrix<T, Eigen::RowMajor, int> eigen_csr(const CsrArrays<T>& A)
{
    Eigen::SparseMatrix<T, Eigen::RowMajor, int> M(A.nrow, A.ncol);
    M.reserve(A.nnz());
    std::vector<Eigen::Triplet<T, int>> t;
    t.reserve(A.nnz());
    for(int i = 0; i < A.nrow; ++i)
    {
        for(int k = A.row_offset[i]; k < A.row_offset[i + 1]; ++k)
        {
            t.emplace_back(i, A.col[k], A.val[k]);
        }
    }
    M.setFromTriplets(t.begin(), t.end());
    M.makeCompressed();
    return M;
}

// One product problem, built once and shared by its cases.
template <typename T>
const CsrArrays<T>& problem(const std::string& name)
{
    static std::map<std::string, CsrArrays<T>> cache;
    auto it = cache.find(name);
    if(it == cache.end())
    {
        CsrArrays<T> A = name == "laplace2d" ? laplace2d<T>(1000)
                         : name == "laplace3d" ? laplace3d<T>(100)
                                               : random_rows<T>(200000);
        it = cache.emplace(name, std::move(A)).first;
    }
    return it->second;
}

template <typename T, bool Add>
void velquin_apply(benchmark::State& state, const std::string& name)
{
    const CsrArrays<T>& A   = problem<T>(name);
    auto                M   = host_csr(A);
    auto                in  = host_vector<T>(A.ncol, T(1));
    auto                out = host_vector<T>(A.nrow, T(0));
    for(auto _ : state)
    {
        if constexpr(Add)
        {
            M->ApplyAdd(*in, T(0.5), out.get());
        }
        else
        {
            M->Apply(*in, out.get());
        }
        benchmark::ClobberMemory();
    }
    // ApplyAdd also reads y.
    state.counters["bytes"] = csr_bytes(A) + (Add ? A.nrow * sizeof(T) : 0.0);
}

template <typename T, bool Add>
void eigen_apply(benchmark::State& state, const std::string& name)
{
    const CsrArrays<T>&                          A = problem<T>(name);
    Eigen::SparseMatrix<T, Eigen::RowMajor, int> M = eigen_csr(A);
    Eigen::Matrix<T, Eigen::Dynamic, 1>          in(A.ncol), out(A.nrow);
    in.setOnes();
    out.setZero();
    for(auto _ : state)
    {
        if constexpr(Add)
        {
            out.noalias() += T(0.5) * (M * in);
        }
        else
        {
            out.noalias() = M * in;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.counters["bytes"] = csr_bytes(A) + (Add ? A.nrow * sizeof(T) : 0.0);
}

template <typename T>
void register_type()
{
    for(const std::string name : {"laplace2d", "laplace3d", "random"})
    {
        benchmark::RegisterBenchmark(case_name("Apply", type_label<T>(), name, "velquin").c_str(),
                                     velquin_apply<T, false>, name);
        benchmark::RegisterBenchmark(case_name("Apply", type_label<T>(), name, "eigen").c_str(),
                                     eigen_apply<T, false>, name);
        benchmark::RegisterBenchmark(
            case_name("ApplyAdd", type_label<T>(), name, "velquin").c_str(),
            velquin_apply<T, true>, name);
        benchmark::RegisterBenchmark(case_name("ApplyAdd", type_label<T>(), name, "eigen").c_str(),
                                     eigen_apply<T, true>, name);
    }
}

[[maybe_unused]] const bool registered = [] {
    register_type<double>();
    register_type<float>();
    return true;
}();
} // namespace
} // namespace velquin_bench
