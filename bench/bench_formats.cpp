// Products of the host DIA, ELL and HYB matrices on the problems of the CSR
// cases; the summary compares them with Eigen's CSR product of the same case.
#include "bench_common.hpp"
#include "bench_local.hpp"

#include "base/host/host_matrix_csr.hpp"
#include "base/host/host_matrix_dia.hpp"
#include "base/host/host_matrix_ell.hpp"
#include "base/host/host_matrix_hyb.hpp"
#include "base/host/host_vector.hpp"

#include <map>
#include <stdexcept>
#include <memory>
#include <string>

namespace velquin_bench
{
namespace
{
using velquin::BaseMatrix;
using velquin::HostMatrixCSR;
using velquin::HostVector;

template <typename T> const CsrArrays<T>& format_problem(const std::string& name)
{
    static std::map<std::string, CsrArrays<T>> cache;
    auto it = cache.find(name);
    if(it == cache.end())
    {
        it =
            cache.emplace(name, name == "laplace2d" ? laplace2d<T>(1000) : laplace3d<T>(100)).first;
    }
    return it->second;
}

// The problem in the format of M (which must accept it).
template <typename T> void convert(const CsrArrays<T>& A, BaseMatrix<T>* M)
{
    HostMatrixCSR<T> csr(*velquin::_get_backend_descriptor());
    csr.AllocateCSR(A.nnz(), A.nrow, A.ncol);
    csr.CopyFromCSR(A.row_offset.data(), A.col.data(), A.val.data());
    if(!M->ConvertFrom(csr))
    {
        throw std::runtime_error("the format refuses the problem");
    }
}

// Values and indices actually read: DIA reads one value per stored slot and
// no column, ELL and HYB a value and a column per stored slot.
template <typename M, typename T> double format_bytes(const M& A, bool with_columns)
{
    const double per_slot = sizeof(T) + (with_columns ? sizeof(int) : 0);
    return static_cast<double>(A.GetNnz()) * per_slot +
           static_cast<double>(A.GetN() + A.GetM()) * sizeof(T);
}

template <typename M, typename T>
void format_apply(benchmark::State& state, const std::string& name, bool with_columns)
{
    const CsrArrays<T>& A = format_problem<T>(name);
    M mat(*velquin::_get_backend_descriptor());
    convert(A, &mat);
    HostVector<T> in(*velquin::_get_backend_descriptor());
    HostVector<T> out(*velquin::_get_backend_descriptor());
    in.Allocate(A.ncol);
    in.SetValues(T(1));
    out.Allocate(A.nrow);
    for(auto _ : state)
    {
        mat.Apply(in, &out);
        benchmark::ClobberMemory();
    }
    state.counters["bytes"] = format_bytes<M, T>(mat, with_columns);
}

// The DIA product through the front end, against the backend's DIA product
// (the "velquin" case of the same group).
template <typename T> void local_dia_apply(benchmark::State& state, const std::string& name)
{
    const CsrArrays<T>& A = format_problem<T>(name);
    velquin::LocalMatrix<T> mat;
    local_csr(A, mat);
    mat.ConvertTo(velquin::DIA, 1);
    if(mat.GetFormat() != velquin::DIA)
    {
        throw std::runtime_error("the format refuses the problem");
    }
    local_apply_loop(state, mat);
    state.counters["bytes"] = static_cast<double>(mat.GetNnz()) * sizeof(T)
                              + static_cast<double>(A.ncol + A.nrow) * sizeof(T);
}

template <typename T> void register_type()
{
    for(const std::string name : {"laplace2d", "laplace3d"})
    {
        benchmark::RegisterBenchmark(case_name("Apply", type_label<T>(), name, "DIA").c_str(),
                                     format_apply<velquin::HostMatrixDIA<T>, T>, name, false);
        benchmark::RegisterBenchmark(case_name("ApplyDIA", type_label<T>(), name, "velquin").c_str(),
                                     format_apply<velquin::HostMatrixDIA<T>, T>, name, false);
        benchmark::RegisterBenchmark(case_name("ApplyDIA", type_label<T>(), name, "local").c_str(),
                                     local_dia_apply<T>, name);
        benchmark::RegisterBenchmark(case_name("Apply", type_label<T>(), name, "ELL").c_str(),
                                     format_apply<velquin::HostMatrixELL<T>, T>, name, true);
        benchmark::RegisterBenchmark(case_name("Apply", type_label<T>(), name, "HYB").c_str(),
                                     format_apply<velquin::HostMatrixHYB<T>, T>, name, true);
    }
}

[[maybe_unused]] const bool registered = []
{
    register_type<double>();
    register_type<float>();
    return true;
}();
} // namespace
} // namespace velquin_bench
