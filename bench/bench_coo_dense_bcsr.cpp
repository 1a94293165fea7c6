// Products of the host COO, BCSR and DENSE matrices beside the host CSR
// product and Eigen's row-major sparse product of the same matrices.
#include "bench_common.hpp"

#include "base/backend_manager.hpp"
#include "base/host/host_matrix_csr.hpp"
#include "base/host/host_vector.hpp"

#include <Eigen/Sparse>

#include <map>
#include <memory>

namespace velquin_bench
{
namespace
{
using velquin::BaseMatrix;
using velquin::HostMatrixCSR;
using velquin::HostVector;

// Every scalar entry of A widened to a dense b x b block (the diagonal of a
// block is the entry, the rest a tenth of it): a block Laplacian.
template <typename T>
CsrArrays<T> blocked(const CsrArrays<T>& A, int b)
{
    CsrArrays<T> B;
    B.nrow = A.nrow * b;
    B.ncol = A.ncol * b;
    B.row_offset.push_back(0);
    for(int i = 0; i < A.nrow; ++i)
    {
        for(int r = 0; r < b; ++r)
        {
            for(int k = A.row_offset[i]; k < A.row_offset[i + 1]; ++k)
            {
                for(int c = 0; c < b; ++c)
                {
                    B.col.push_back(A.col[k] * b + c);
                    B.val.push_back(r == c ? A.val[k] : A.val[k] / T(10));
                }
            }
            B.row_offset.push_back(static_cast<int>(B.col.size()));
        }
    }
    return B;
}

// n x n, every entry stored: 4 on the diagonal, small values elsewhere.
template <typename T>
CsrArrays<T> full(int n)
{
    CsrArrays<T> A;
    A.nrow = A.ncol = n;
    A.row_offset.push_back(0);
    for(int i = 0; i < n; ++i)
    {
        for(int j = 0; j < n; ++j)
        {
            A.col.push_back(j);
            A.val.push_back(i == j ? T(4) : T((i + 3 * j) % 7) / T(100));
        }
        A.row_offset.push_back(static_cast<int>(A.col.size()));
    }
    return A;
}

template <typename T>
const CsrArrays<T>& problem(const std::string& name)
{
    static std::map<std::string, CsrArrays<T>> cache;
    auto                                       it = cache.find(name);
    if(it == cache.end())
    {
        CsrArrays<T> A = name == "laplace2d"   ? laplace2d<T>(1000)
                         : name == "laplace3d" ? laplace3d<T>(100)
                         : name == "random"    ? random_rows<T>(200000)
                         : name == "block2"    ? blocked(laplace2d<T>(500), 2)
                         : name == "block4"    ? blocked(laplace2d<T>(250), 4)
                                               : full<T>(2000);
        it = cache.emplace(name, std::move(A)).first;
    }
    return it->second;
}

// The problem in format f (block dimension b) on the host.
template <typename T>
std::unique_ptr<BaseMatrix<T>> host_matrix(const CsrArrays<T>& A, unsigned f, int b)
{
    const auto& backend = *velquin::_get_backend_descriptor();
    auto        csr     = std::make_unique<HostMatrixCSR<T>>(backend);
    csr->AllocateCSR(A.nnz(), A.nrow, A.ncol);
    csr->CopyFromCSR(A.row_offset.data(), A.col.data(), A.val.data());
    if(f == velquin::CSR)
    {
        return csr;
    }

    std::unique_ptr<BaseMatrix<T>> M(velquin::_velquin_init_base_host_matrix<T>(backend, f, b));
    if(!M->ConvertFrom(*csr))
    {
        return nullptr;
    }
    return M;
}

template <typename T>
void velquin_apply(benchmark::State& state, const std::string& name, unsigned f, int b)
{
    const CsrArrays<T>&            A = problem<T>(name);
    std::unique_ptr<BaseMatrix<T>> M = host_matrix(A, f, b);
    if(M == nullptr)
    {
        state.SkipWithError("conversion refused");
        return;
    }

    HostVector<T> in(*velquin::_get_backend_descriptor());
    HostVector<T> out(*velquin::_get_backend_descriptor());
    in.Allocate(A.ncol);
    in.SetValues(T(1));
    out.Allocate(A.nrow);
    for(auto _ : state)
    {
        M->Apply(in, &out);
        benchmark::ClobberMemory();
    }
    // the bytes of the CSR form, so that formats compare by time
    state.counters["bytes"] = csr_bytes(A);
}

template <typename T>
void eigen_apply(benchmark::State& state, const std::string& name)
{
    const CsrArrays<T>&                          A = problem<T>(name);
    Eigen::SparseMatrix<T, Eigen::RowMajor, int> M(A.nrow, A.ncol);
    std::vector<Eigen::Triplet<T, int>>          t;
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

    Eigen::Matrix<T, Eigen::Dynamic, 1> in(A.ncol), out(A.nrow);
    in.setOnes();
    for(auto _ : state)
    {
        out.noalias() = M * in;
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.counters["bytes"] = csr_bytes(A);
}

template <typename T>
void register_type()
{
    const auto add = [](const std::string& name, const std::string& impl, unsigned f, int b)
    {
        benchmark::RegisterBenchmark(case_name("Apply", type_label<T>(), name, impl).c_str(),
                                     velquin_apply<T>, name, f, b);
    };

    // COO on the CSR rows' matrices (their CSR and Eigen rows are in bench_csr)
    for(const std::string name : {"laplace2d", "laplace3d", "random"})
    {
        add(name, "velquin_coo", velquin::COO, 1);
    }

    // block matrices and a dense one, each with its own CSR and Eigen rows
    for(const std::string name : {"block2", "block4", "dense2000"})
    {
        add(name, "velquin", velquin::CSR, 1);
        benchmark::RegisterBenchmark(case_name("Apply", type_label<T>(), name, "eigen").c_str(),
                                     eigen_apply<T>, name);
    }
    add("block2", "velquin_bcsr2", velquin::BCSR, 2);
    add("block4", "velquin_bcsr4", velquin::BCSR, 4);
    add("dense2000", "velquin_dense", velquin::DENSE, 1);
    add("dense2000", "velquin_coo", velquin::COO, 1);
}

[[maybe_unused]] const bool registered = []
{
    register_type<double>();
    register_type<float>();
    return true;
}();
} // namespace
} // namespace velquin_bench
