// ILU(0) and the triangular solves of a BCSR matrix, written once over the
// storage record. Every scalar position of a stored block takes part, the
// explicit zeros included: the factorization is the scalar ILU(0) on the
// pattern of whole blocks. The block columns of every block row must be
// ascending. The kernels allocate nothing; b and x may be the same array.
#pragma once

#include "base/host/host_csr_factor_kernels.hpp"
#include "base/host/host_csr_kernels.hpp"
#include "base/matrix_formats.hpp"

#include <cstdint>

namespace velquin
{
namespace bcsr_solve_kernels
{
using csr_factor_kernels::conj_of;

// Position of the diagonal block of block row bi, -1 when it has none.
template <typename T, typename I, typename J>
inline J diagonal_block(const MatrixBCSR<T, I, J>& A, I bi)
{
    for(J k = A.row_offset[bi]; k < A.row_offset[bi + 1]; ++k)
    {
        if(A.col[k] == bi)
        {
            return k;
        }
    }
    return -1;
}

// True when every block row is ascending in its block columns and, with
// need_diagonal, holds its diagonal block.
template <typename T, typename I, typename J>
bool solvable(const MatrixBCSR<T, I, J>& A, bool need_diagonal)
{
    if(!csr_kernels::rows_strictly_ascending(A.nrowb, A.row_offset, A.col))
    {
        return false;
    }
    for(I bi = 0; need_diagonal && bi < A.nrowb; ++bi)
    {
        if(diagonal_block(A, bi) < 0)
        {
            return false;
        }
    }
    return true;
}

// Value of local row r, local column c of the block at position k.
template <typename T, typename I, typename J>
inline T& at(const MatrixBCSR<T, I, J>& A, J k, int r, int c)
{
    const int64_t b = A.blockdim;
    return A.val[static_cast<int64_t>(k) * b * b + c * b + r];
}

// x[i] = (b[i] - sum over j < i of a(i, j) x[j]) / diagonal, rows ascending;
// the diagonal is a(i, i), 1 when unit, or 1 / inv_diag[i] when given.
template <typename T, typename I, typename J>
void forward_sweep(const MatrixBCSR<T, I, J>& A, bool unit, const T* inv_diag, const T* b, T* x)
{
    const int d = A.blockdim;
    for(I bi = 0; bi < A.nrowb; ++bi)
    {
        const J dk = diagonal_block(A, bi);
        for(int r = 0; r < d; ++r)
        {
            const int64_t i = static_cast<int64_t>(bi) * d + r;
            T s = b[i];
            for(J k = A.row_offset[bi]; k < A.row_offset[bi + 1] && A.col[k] <= bi; ++k)
            {
                const int64_t c0 = static_cast<int64_t>(A.col[k]) * d;
                const int cols = A.col[k] < bi ? d : r;
                for(int c = 0; c < cols; ++c)
                {
                    s -= at(A, k, r, c) * x[c0 + c];
                }
            }
            if(inv_diag != NULL)
            {
                s *= inv_diag[i];
            }
            else if(!unit)
            {
                s /= at(A, dk, r, r);
            }
            x[i] = s;
        }
    }
}

// x[i] = (b[i] - sum over j > i of a(i, j) x[j]) / diagonal, rows descending.
template <typename T, typename I, typename J>
void backward_sweep(const MatrixBCSR<T, I, J>& A, bool unit, const T* b, T* x)
{
    const int d = A.blockdim;
    for(I bi = A.nrowb - 1; bi >= 0; --bi)
    {
        const J dk = diagonal_block(A, bi);
        for(int r = d - 1; r >= 0; --r)
        {
            const int64_t i = static_cast<int64_t>(bi) * d + r;
            T s = b[i];
            for(J k = A.row_offset[bi]; k < A.row_offset[bi + 1]; ++k)
            {
                if(A.col[k] < bi)
                {
                    continue;
                }
                const int64_t c0 = static_cast<int64_t>(A.col[k]) * d;
                for(int c = A.col[k] > bi ? 0 : r + 1; c < d; ++c)
                {
                    s -= at(A, k, r, c) * x[c0 + c];
                }
            }
            x[i] = unit ? s : s / at(A, dk, r, r);
        }
    }
}

// x = (L L^H)^-1 x with L the lower triangle and its diagonal, after the
// forward sweep: the transposed sweep scatters from the rows of L.
template <typename T, typename I, typename J>
void transposed_lower_sweep(const MatrixBCSR<T, I, J>& A, const T* inv_diag, T* x)
{
    const int d = A.blockdim;
    for(I bi = A.nrowb - 1; bi >= 0; --bi)
    {
        const J dk = diagonal_block(A, bi);
        for(int r = d - 1; r >= 0; --r)
        {
            const int64_t i = static_cast<int64_t>(bi) * d + r;
            const T s =
                inv_diag != NULL ? x[i] * conj_of(inv_diag[i]) : x[i] / conj_of(at(A, dk, r, r));
            for(J k = A.row_offset[bi]; k < A.row_offset[bi + 1] && A.col[k] <= bi; ++k)
            {
                const int64_t c0 = static_cast<int64_t>(A.col[k]) * d;
                const int cols = A.col[k] < bi ? d : r;
                for(int c = 0; c < cols; ++c)
                {
                    x[c0 + c] -= s * conj_of(at(A, k, r, c));
                }
            }
            x[i] = s;
        }
    }
}

// U^-1 L^-1 b with L unit lower (the entries left of the diagonal) and U the
// diagonal with the entries right of it.
template <typename T, typename I, typename J>
void lu_solve(const MatrixBCSR<T, I, J>& A, const T* b, T* x)
{
    forward_sweep(A, true, static_cast<const T*>(NULL), b, x);
    backward_sweep(A, false, x, x);
}

template <typename T, typename I, typename J>
void ll_solve(const MatrixBCSR<T, I, J>& A, const T* inv_diag, const T* b, T* x)
{
    forward_sweep(A, false, inv_diag, b, x);
    transposed_lower_sweep(A, inv_diag, x);
}

// ILU(0) in place, scalar rows ascending. diag_pos holds nrowb entries;
// marker holds ncolb zeros on entry and on return (position + 1 of the
// current block row's block in each block column). A zero pivot, or a block
// row without its diagonal block, is skipped as in the CSR ILU(0).
template <typename T, typename I, typename J>
void ilu0(const MatrixBCSR<T, I, J>& A, J* diag_pos, J* marker)
{
    const int d = A.blockdim;
    for(I bi = 0; bi < A.nrowb; ++bi)
    {
        const J begin = A.row_offset[bi];
        const J end = A.row_offset[bi + 1];
        for(J k = begin; k < end; ++k)
        {
            marker[A.col[k]] = k + 1;
        }
        const J dk = marker[bi] - 1;

        for(int r = 0; r < d; ++r)
        {
            for(J k = begin; k < end && A.col[k] <= bi; ++k)
            {
                const I bc = A.col[k];
                const J pk = bc == bi ? dk : diag_pos[bc];
                if(pk < 0)
                {
                    continue;
                }
                const int cols = bc < bi ? d : r;
                for(int c = 0; c < cols; ++c)
                {
                    const T pivot = at(A, pk, c, c);
                    if(pivot == static_cast<T>(0))
                    {
                        continue;
                    }
                    T& a = at(A, k, r, c);
                    a = a / pivot;
                    const T factor = a;

                    // Row bc d + c, right of its diagonal, where row bi d + r has entries.
                    for(J kk = A.row_offset[bc]; kk < A.row_offset[bc + 1]; ++kk)
                    {
                        const J m = A.col[kk] < bc ? 0 : marker[A.col[kk]];
                        if(m == 0)
                        {
                            continue;
                        }
                        for(int cc = A.col[kk] > bc ? 0 : c + 1; cc < d; ++cc)
                        {
                            at(A, m - 1, r, cc) -= factor * at(A, kk, c, cc);
                        }
                    }
                }
            }
        }

        diag_pos[bi] = dk;
        for(J k = begin; k < end; ++k)
        {
            marker[A.col[k]] = 0;
        }
    }
}
} // namespace bcsr_solve_kernels
} // namespace velquin
