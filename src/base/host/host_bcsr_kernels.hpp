// BCSR kernels over the storage record (square blocks of dimension b,
// column-major inside a block), written once and run by the host BCSR matrix
// and by the emulated accelerator's BCSR matrix. Value positions are formed
// in 64 bits. The kernels allocate nothing: scratch comes from the caller.
#pragma once

#include "base/matrix_formats.hpp"

#include <algorithm>
#include <cstdint>

namespace velquin
{
namespace bcsr_kernels
{
inline int64_t block_at(int64_t k, int b)
{
    return k * b * b;
}

// Counting pass: row_offset[I + 1] = the blocks of block row I, as running
// sums; flag holds nb zeros on entry and on return, list is nb scratch.
template <typename T, typename I, typename J>
int64_t count_blocks(int mb, int b, const MatrixCSR<T, I, J>& src, J* row_offset, bool* flag,
                     I* list)
{
    row_offset[0] = 0;
    int64_t total = 0;
    for(int bi = 0; bi < mb; ++bi)
    {
        int n = 0;
        for(int r = bi * b; r < (bi + 1) * b; ++r)
        {
            for(J k = src.row_offset[r]; k < src.row_offset[r + 1]; ++k)
            {
                const I bc = src.col[k] / b;
                if(!flag[bc])
                {
                    flag[bc] = true;
                    list[n++] = bc;
                }
            }
        }
        for(int l = 0; l < n; ++l)
        {
            flag[list[l]] = false;
        }
        total += n;
        row_offset[bi + 1] = static_cast<J>(total);
    }
    return total;
}

// Filling pass into a zero-filled val; blocks appear in the order of their
// first entry, and entries at the same place add up. pos holds nb entries
// of -1 on entry and on return.
template <typename T, typename I, typename J>
void fill_blocks(int mb, int b, const MatrixCSR<T, I, J>& src, const MatrixBCSR<T, I, J>& dst,
                 J* pos)
{
    for(int bi = 0; bi < mb; ++bi)
    {
        J next = dst.row_offset[bi];
        for(int i = 0; i < b; ++i)
        {
            const int r = bi * b + i;
            for(J k = src.row_offset[r]; k < src.row_offset[r + 1]; ++k)
            {
                const I bc = src.col[k] / b;
                const I bj = src.col[k] % b;
                if(pos[bc] == -1)
                {
                    pos[bc] = next;
                    dst.col[next] = bc;
                    ++next;
                }
                T& v = dst.val[block_at(pos[bc], b) + static_cast<int64_t>(bj) * b + i];
                v = v + src.val[k];
            }
        }
        for(J k = dst.row_offset[bi]; k < dst.row_offset[bi + 1]; ++k)
        {
            pos[dst.col[k]] = -1;
        }
    }
}

// Sorts every block row by block column, moving whole blocks (stable).
template <typename T, typename I, typename J>
void sort_blocks(int mb, int b, const MatrixBCSR<T, I, J>& A)
{
    const int64_t bb = static_cast<int64_t>(b) * b;
    for(int bi = 0; bi < mb; ++bi)
    {
        const J begin = A.row_offset[bi];
        const J end = A.row_offset[bi + 1];
        for(J k = begin + 1; k < end; ++k)
        {
            for(J p = k; p > begin && A.col[p - 1] > A.col[p]; --p)
            {
                std::swap(A.col[p - 1], A.col[p]);
                std::swap_ranges(A.val + (p - 1) * bb, A.val + p * bb, A.val + p * bb);
            }
        }
    }
}

// Fills a CSR record of nnzb * b^2 entries, block values zeros included.
template <typename T, typename I, typename J>
void to_csr(const MatrixBCSR<T, I, J>& src, const MatrixCSR<T, I, J>& dst)
{
    const int b = src.blockdim;
    J p = 0;
    dst.row_offset[0] = 0;
    for(I bi = 0; bi < src.nrowb; ++bi)
    {
        for(int r = 0; r < b; ++r)
        {
            for(J k = src.row_offset[bi]; k < src.row_offset[bi + 1]; ++k)
            {
                for(int c = 0; c < b; ++c)
                {
                    dst.col[p] = b * src.col[k] + c;
                    dst.val[p] = src.val[block_at(k, b) + static_cast<int64_t>(c) * b + r];
                    ++p;
                }
            }
            dst.row_offset[bi * b + r + 1] = p;
        }
    }
}

// Sum over the blocks of block row bi for its inner row r.
template <typename T, typename I, typename J>
inline T row_sum(const MatrixBCSR<T, I, J>& A, I bi, int r, const T* in)
{
    const int b = A.blockdim;
    T sum = T(0);
    for(J k = A.row_offset[bi]; k < A.row_offset[bi + 1]; ++k)
    {
        const T* block = A.val + block_at(k, b);
        const T* x = in + static_cast<int64_t>(A.col[k]) * b;
        for(int c = 0; c < b; ++c)
        {
            sum = sum + block[r + c * b] * x[c];
        }
    }
    return sum;
}

// out = A in: one running sum per scalar row.
template <typename T, typename I, typename J>
void spmv(const MatrixBCSR<T, I, J>& A, const T* in, T* out)
{
    for(I bi = 0; bi < A.nrowb; ++bi)
    {
        for(int r = 0; r < A.blockdim; ++r)
        {
            out[static_cast<int64_t>(bi) * A.blockdim + r] = row_sum(A, bi, r, in);
        }
    }
}

// out = out + scalar (A in): the finished row sum is scaled and added once.
template <typename T, typename I, typename J>
void spmv_add(const MatrixBCSR<T, I, J>& A, T scalar, const T* in, T* out)
{
    for(I bi = 0; bi < A.nrowb; ++bi)
    {
        for(int r = 0; r < A.blockdim; ++r)
        {
            T& y = out[static_cast<int64_t>(bi) * A.blockdim + r];
            y = y + scalar * row_sum(A, bi, r, in);
        }
    }
}
} // namespace bcsr_kernels
} // namespace velquin
