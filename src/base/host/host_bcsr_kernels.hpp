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

// The inner rows of a block row are summed together, a chunk at a time, so
// that every block is read once; each row still sums its terms block by
// block and, inside a block, column by column.
constexpr int row_chunk = 8;

// f(row, sum) for every scalar row of block row bi.
template <typename T, typename I, typename J, typename F>
inline void block_row_sums(const MatrixBCSR<T, I, J>& A, I bi, const T* in, F f)
{
    const int b = A.blockdim;
    for(int r0 = 0; r0 < b; r0 += row_chunk)
    {
        const int rows = std::min(row_chunk, b - r0);
        T sum[row_chunk];
        std::fill(sum, sum + rows, T(0));
        for(J k = A.row_offset[bi]; k < A.row_offset[bi + 1]; ++k)
        {
            const T* block = A.val + block_at(k, b) + r0;
            const T* x = in + static_cast<int64_t>(A.col[k]) * b;
            for(int c = 0; c < b; ++c)
            {
                for(int r = 0; r < rows; ++r)
                {
                    sum[r] = sum[r] + block[r + c * b] * x[c];
                }
            }
        }
        for(int r = 0; r < rows; ++r)
        {
            f(static_cast<int64_t>(bi) * b + r0 + r, sum[r]);
        }
    }
}

// The same with the block dimension known at compile time, for the small
// blocks whose loops would otherwise cost more than their arithmetic.
template <int B, typename T, typename I, typename J, typename F>
inline void fixed_block_row_sums(const MatrixBCSR<T, I, J>& A, I bi, const T* in, F f)
{
    T sum[B] = {};
    for(J k = A.row_offset[bi]; k < A.row_offset[bi + 1]; ++k)
    {
        const T* block = A.val + block_at(k, B);
        const T* x = in + static_cast<int64_t>(A.col[k]) * B;
        for(int c = 0; c < B; ++c)
        {
            for(int r = 0; r < B; ++r)
            {
                sum[r] = sum[r] + block[r + c * B] * x[c];
            }
        }
    }
    for(int r = 0; r < B; ++r)
    {
        f(static_cast<int64_t>(bi) * B + r, sum[r]);
    }
}

// f(row, sum) for every scalar row of the matrix.
template <typename T, typename I, typename J, typename F>
void all_row_sums(const MatrixBCSR<T, I, J>& A, const T* in, F f)
{
    for(I bi = 0; bi < A.nrowb; ++bi)
    {
        switch(A.blockdim)
        {
        case 2:
            fixed_block_row_sums<2>(A, bi, in, f);
            break;
        case 3:
            fixed_block_row_sums<3>(A, bi, in, f);
            break;
        case 4:
            fixed_block_row_sums<4>(A, bi, in, f);
            break;
        default:
            block_row_sums(A, bi, in, f);
            break;
        }
    }
}

// out = A in: one running sum per scalar row.
template <typename T, typename I, typename J>
void spmv(const MatrixBCSR<T, I, J>& A, const T* in, T* out)
{
    all_row_sums(A, in, [out](int64_t row, T sum) { out[row] = sum; });
}

// out = out + scalar (A in): the finished row sum is scaled and added once.
template <typename T, typename I, typename J>
void spmv_add(const MatrixBCSR<T, I, J>& A, T scalar, const T* in, T* out)
{
    all_row_sums(A, in, [out, scalar](int64_t row, T sum) { out[row] = out[row] + scalar * sum; });
}
} // namespace bcsr_kernels
} // namespace velquin
