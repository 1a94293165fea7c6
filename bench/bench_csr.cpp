// Sparse matrix-vector products of the host CSR matrix against Eigen's
// row-major sparse product and against the triad bandwidth.
#include "bench_common.hpp"
#include "bench_local.hpp"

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

// The value of make(name), made at the first request for name and kept for
// the whole run: one cache per type of value and maker.
template <typename V, typename Make>
V& cached(const std::string& name, Make make)
{
    static std::map<std::string, V> cache;
    auto it = cache.find(name);
    if(it == cache.end())
    {
        it = cache.emplace(name, make(name)).first;
    }
    return it->second;
}

// One product problem, built once and shared by its cases.
template <typename T>
const CsrArrays<T>& problem(const std::string& name)
{
    return cached<CsrArrays<T>>(name, [](const std::string& n) {
        return n == "laplace2d" ? laplace2d<T>(1000)
               : n == "laplace3d" ? laplace3d<T>(100)
                                  : random_rows<T>(200000);
    });
}

// The operands of one product, built once per problem and kept for every
// repetition of its cases, so that a repetition times the product alone.
template <typename T>
struct VelquinOperands
{
    std::unique_ptr<HostMatrixCSR<T>> M;
    std::unique_ptr<HostVector<T>>    in;
    std::unique_ptr<HostVector<T>>    out;
};

template <typename T>
struct EigenOperands
{
    Eigen::SparseMatrix<T, Eigen::RowMajor, int> M;
    Eigen::Matrix<T, Eigen::Dynamic, 1>          in;
    Eigen::Matrix<T, Eigen::Dynamic, 1>          out;
};

template <typename T>
VelquinOperands<T>& velquin_operands(const std::string& name)
{
    return cached<VelquinOperands<T>>(name, [](const std::string& n) {
        const CsrArrays<T>& A = problem<T>(n);
        return VelquinOperands<T>{
            host_csr(A), host_vector<T>(A.ncol, T(1)), host_vector<T>(A.nrow, T(0))};
    });
}

template <typename T>
EigenOperands<T>& eigen_operands(const std::string& name)
{
    return cached<EigenOperands<T>>(name, [](const std::string& n) {
        const CsrArrays<T>& A = problem<T>(n);
        EigenOperands<T>    o{eigen_csr(A), {}, {}};
        o.in.setOnes(A.ncol);
        o.out.setZero(A.nrow);
        return o;
    });
}

// Both implementations compute the same products on the same data: y = A x
// and y = y + 0.5 A x with x all ones, y starting at 0 and kept between
// calls, the matrix and both vectors in memory that was written before.
template <typename T, bool Add>
void velquin_apply(benchmark::State& state, const std::string& name)
{
    const CsrArrays<T>&  A = problem<T>(name);
    VelquinOperands<T>&  o = velquin_operands<T>(name);
    for(auto _ : state)
    {
        if constexpr(Add)
        {
            o.M->ApplyAdd(*o.in, T(0.5), o.out.get());
        }
        else
        {
            o.M->Apply(*o.in, o.out.get());
        }
        benchmark::ClobberMemory();
    }
    // ApplyAdd also reads y.
    state.counters["bytes"] = csr_bytes(A) + (Add ? A.nrow * sizeof(T) : 0.0);
}

template <typename T, bool Add>
void eigen_apply(benchmark::State& state, const std::string& name)
{
    const CsrArrays<T>& A = problem<T>(name);
    EigenOperands<T>&   o = eigen_operands<T>(name);
    for(auto _ : state)
    {
        if constexpr(Add)
        {
            o.out.noalias() += T(0.5) * (o.M * o.in);
        }
        else
        {
            o.out.noalias() = o.M * o.in;
        }
        benchmark::DoNotOptimize(o.out.data());
        benchmark::ClobberMemory();
    }
    state.counters["bytes"] = csr_bytes(A) + (Add ? A.nrow * sizeof(T) : 0.0);
}

// The product through the front end, against the backend's ("velquin").
template <typename T>
void local_apply(benchmark::State& state, const std::string& name)
{
    const CsrArrays<T>& A = problem<T>(name);
    velquin::LocalMatrix<T> M;
    local_csr(A, M);
    local_apply_loop(state, M);
    state.counters["bytes"] = csr_bytes(A);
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
        if(name != "random")
        {
            benchmark::RegisterBenchmark(case_name("Apply", type_label<T>(), name, "local").c_str(),
                                         local_apply<T>, name);
        }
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
