// MCSR kernels over the storage record (diagonal in val[0 .. n-1], the
// off-diagonal entries of row i at row_offset[i] .. row_offset[i + 1] - 1),
// written once and run by the host MCSR matrix and by the emulated
// accelerator's MCSR matrix. They allocate nothing.
#pragma once

#include "base/matrix_formats.hpp"

#include <cstdint>

namespace velquin
{
namespace mcsr_kernels
{
// True when every row of the square CSR matrix holds exactly one entry on
// the diagonal: a missing diagonal cannot be hidden by a duplicate elsewhere.
template <typename T, typename I, typename J>
bool has_one_diagonal_per_row(int n, const MatrixCSR<T, I, J>& src)
{
    for(int i = 0; i < n; ++i)
    {
        int count = 0;
        for(J k = src.row_offset[i]; k < src.row_offset[i + 1]; ++k)
        {
            count += src.col[k] == i ? 1 : 0;
        }
        if(count != 1)
        {
            return false;
        }
    }
    return true;
}

// Fills the MCSR record from CSR; every row has exactly one diagonal entry.
template <typename T, typename I, typename J>
void from_csr(int n, const MatrixCSR<T, I, J>& src, const MatrixMCSR<T, I, J>& dst)
{
    for(int i = 0; i <= n; ++i)
    {
        dst.row_offset[i] = src.row_offset[i] + n - i;
    }
    for(int i = 0; i < n; ++i)
    {
        J shift = i;
        for(J k = src.row_offset[i]; k < src.row_offset[i + 1]; ++k)
        {
            if(src.col[k] == i)
            {
                dst.val[i] = src.val[k];
                ++shift;
            }
            else
            {
                dst.col[n + k - shift] = src.col[k];
                dst.val[n + k - shift] = src.val[k];
            }
        }
    }
}

// Fills a CSR record of nnz entries from MCSR: each row's off-diagonal
// entries, then its diagonal; the rows are sorted afterwards by the caller.
template <typename T, typename I, typename J>
void to_csr(int n, const MatrixMCSR<T, I, J>& src, const MatrixCSR<T, I, J>& dst)
{
    for(int i = 0; i <= n; ++i)
    {
        dst.row_offset[i] = src.row_offset[i] - n + i;
    }
    for(int i = 0; i < n; ++i)
    {
        for(J k = src.row_offset[i]; k < src.row_offset[i + 1]; ++k)
        {
            dst.col[k - n + i] = src.col[k];
            dst.val[k - n + i] = src.val[k];
        }
        const J d = src.row_offset[i + 1] - n + i;
        dst.col[d] = i;
        dst.val[d] = src.val[i];
    }
}

// out = A in, A square: diagonal term first, then the row in stored order.
template <typename T, typename I, typename J>
void spmv(int n, const MatrixMCSR<T, I, J>& A, const T* in, T* out)
{
    for(int i = 0; i < n; ++i)
    {
        T sum = A.val[i] * in[i];
        for(J k = A.row_offset[i]; k < A.row_offset[i + 1]; ++k)
        {
            sum = sum + A.val[k] * in[A.col[k]];
        }
        out[i] = sum;
    }
}

// out = out + scalar A in, one scaled term at a time.
template <typename T, typename I, typename J>
void spmv_add(int n, const MatrixMCSR<T, I, J>& A, T scalar, const T* in, T* out)
{
    for(int i = 0; i < n; ++i)
    {
        out[i] = out[i] + (scalar * A.val[i]) * in[i];
        for(J k = A.row_offset[i]; k < A.row_offset[i + 1]; ++k)
        {
            out[i] = out[i] + (scalar * A.val[k]) * in[A.col[k]];
        }
    }
}

// ILU(0) in place; diag_offset and nnz_entries are n scratch entries each,
// nnz_entries zero on entry and on return.
template <typename T, typename I, typename J>
void ilu0(int n, const MatrixMCSR<T, I, J>& A, J* diag_offset, J* nnz_entries)
{
    for(int i = 0; i < n; ++i)
    {
        const J s = A.row_offset[i];
        const J e = A.row_offset[i + 1];

        for(J aj = s; aj < e; ++aj)
        {
            nnz_entries[A.col[aj]] = aj;
        }
        nnz_entries[i] = i;

        J aj = s;
        for(; aj < e; ++aj)
        {
            const I c = A.col[aj];
            if(c >= i)
            {
                break;
            }
            A.val[aj] = A.val[aj] / A.val[c];
            for(J ak = diag_offset[c]; ak < A.row_offset[c + 1]; ++ak)
            {
                const J p = nnz_entries[A.col[ak]];
                if(p != 0)
                {
                    A.val[p] = A.val[p] - A.val[ak] * A.val[aj];
                }
            }
        }
        diag_offset[i] = aj;

        for(J k = s; k < e; ++k)
        {
            nnz_entries[A.col[k]] = 0;
        }
        nnz_entries[i] = 0;
    }
}

// Solves L U out = in with the factors of ilu0; in and out may be the same.
template <typename T, typename I, typename J>
void lu_solve(int n, const MatrixMCSR<T, I, J>& A, const T* in, T* out)
{
    for(int i = 0; i < n; ++i)
    {
        out[i] = in[i];
        for(J aj = A.row_offset[i]; aj < A.row_offset[i + 1] && A.col[aj] < i; ++aj)
        {
            out[i] = out[i] - A.val[aj] * out[A.col[aj]];
        }
    }
    for(int i = n - 1; i >= 0; --i)
    {
        for(J aj = A.row_offset[i]; aj < A.row_offset[i + 1]; ++aj)
        {
            if(A.col[aj] > i)
            {
                out[i] = out[i] - A.val[aj] * out[A.col[aj]];
            }
        }
        out[i] = out[i] / A.val[i];
    }
}
} // namespace mcsr_kernels
} // namespace velquin
