// The front-end product case shared by the CSR and the format benchmarks.
#pragma once

#include "bench_common.hpp"

#include "base/local_matrix.hpp"
#include "base/local_vector.hpp"

namespace velquin_bench
{
// Times M.Apply(ones, out) through the front end (tracing off): checks, one
// trace record and one virtual call on top of the backend's product.
template <typename T>
void local_apply_loop(benchmark::State& state, const velquin::LocalMatrix<T>& M)
{
    velquin::LocalVector<T> in;
    velquin::LocalVector<T> out;
    in.Allocate("in", M.GetN());
    in.Ones();
    out.Allocate("out", M.GetM());
    for(auto _ : state)
    {
        M.Apply(in, &out);
        benchmark::ClobberMemory();
    }
}

// The problem as a front-end host matrix in CSR.
template <typename T>
void local_csr(const CsrArrays<T>& A, velquin::LocalMatrix<T>& M)
{
    M.AllocateCSR("A", A.nnz(), A.nrow, A.ncol);
    M.CopyFromCSR(A.row_offset.data(), A.col.data(), A.val.data());
}
} // namespace velquin_bench
