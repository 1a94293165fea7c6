// DENSE kernels over the column-major value array (entry (i, j) at
// val[i + j * nrow]), written once and run by the host dense matrix and by
// the emulated accelerator's dense matrix on its device array. Positions are
// formed in 64 bits. The kernels allocate nothing.
#pragma once

#include "base/host/host_csr_kernels.hpp"
#include "base/matrix_formats.hpp"

#include <algorithm>
#include <cstdint>

namespace velquin
{
namespace dense_kernels
{
inline int64_t at(int i, int j, int nrow)
{
    return static_cast<int64_t>(i) + static_cast<int64_t>(j) * nrow;
}

// Scatters the CSR entries into a zero-filled dense array; entries at the
// same place add up, as they do in the CSR product.
template <typename T, typename I, typename J>
void from_csr(int nrow, const MatrixCSR<T, I, J>& src, T* val)
{
    for(int i = 0; i < nrow; ++i)
    {
        for(J k = src.row_offset[i]; k < src.row_offset[i + 1]; ++k)
        {
            T& v = val[at(i, src.col[k], nrow)];
            v = v + src.val[k];
        }
    }
}

// Whether (i, j) becomes a CSR entry: a value not equal to zero, or any
// value on the diagonal of a square matrix, whose positions the diagonal
// operations of the CSR form (which change stored entries only) must see.
// A CSR form that stands in for the dense matrix in an operation on its
// stored values keeps every entry.
template <typename T>
inline bool kept_in_csr(int nrow, int ncol, int i, int j, const T& v, bool every_entry)
{
    return every_entry || (i == j && nrow == ncol) || !csr_kernels::is_zero(v);
}

// Counting pass of the conversion to CSR: row_offset[i + 1] = the kept
// values of row i; returns their total.
template <typename T, typename J>
int64_t count_csr(int nrow, int ncol, const T* val, J* row_offset, bool every_entry)
{
    int64_t total = 0;
    row_offset[0] = 0;
    for(int i = 0; i < nrow; ++i)
    {
        int64_t n = 0;
        for(int j = 0; j < ncol; ++j)
        {
            if(kept_in_csr(nrow, ncol, i, j, val[at(i, j, nrow)], every_entry))
            {
                ++n;
            }
        }
        total += n;
        row_offset[i + 1] = static_cast<J>(total);
    }
    return total;
}

// Filling pass, with the offsets of the counting pass.
template <typename T, typename I, typename J>
void fill_csr(int nrow, int ncol, const T* val, const MatrixCSR<T, I, J>& dst, bool every_entry)
{
    for(int i = 0; i < nrow; ++i)
    {
        J p = dst.row_offset[i];
        for(int j = 0; j < ncol; ++j)
        {
            const T v = val[at(i, j, nrow)];
            if(kept_in_csr(nrow, ncol, i, j, v, every_entry))
            {
                dst.col[p] = j;
                dst.val[p] = v;
                ++p;
            }
        }
    }
}

// Rows are worked on in panels, so that the column-major array is read
// contiguously; each row still sums its terms in ascending column order.
constexpr int row_panel = 64;

// out = A in, one running sum per row.
template <typename T> void gemv(int nrow, int ncol, const T* val, const T* in, T* out)
{
    for(int i0 = 0; i0 < nrow; i0 += row_panel)
    {
        const int rows = std::min(row_panel, nrow - i0);
        T sum[row_panel];
        std::fill(sum, sum + rows, T(0));
        for(int j = 0; j < ncol; ++j)
        {
            const T* column = val + at(i0, j, nrow);
            const T x = in[j];
            for(int r = 0; r < rows; ++r)
            {
                sum[r] = sum[r] + column[r] * x;
            }
        }
        std::copy(sum, sum + rows, out + i0);
    }
}

// out = out + scalar A in, one scaled term at a time.
template <typename T> void gemv_add(int nrow, int ncol, const T* val, T scalar, const T* in, T* out)
{
    for(int i0 = 0; i0 < nrow; i0 += row_panel)
    {
        const int rows = std::min(row_panel, nrow - i0);
        for(int j = 0; j < ncol; ++j)
        {
            const T* column = val + at(i0, j, nrow);
            const T x = in[j];
            for(int r = 0; r < rows; ++r)
            {
                out[i0 + r] = out[i0 + r] + (scalar * column[r]) * x;
            }
        }
    }
}

// C = A B with A m x k and B k x n; C is m x n and overwritten.
template <typename T> void gemm(int m, int n, int k, const T* A, const T* B, T* C)
{
    for(int i = 0; i < m; ++i)
    {
        for(int j = 0; j < n; ++j)
        {
            T sum = T(0);
            for(int l = 0; l < k; ++l)
            {
                sum = sum + A[at(i, l, m)] * B[at(l, j, k)];
            }
            C[at(i, j, m)] = sum;
        }
    }
}

template <typename T> void extract_column(int nrow, int idx, const T* val, T* vec)
{
    std::copy(val + at(0, idx, nrow), val + at(0, idx, nrow) + nrow, vec);
}

template <typename T> void replace_column(int nrow, int idx, const T* vec, T* val)
{
    std::copy(vec, vec + nrow, val + at(0, idx, nrow));
}

template <typename T> void extract_row(int nrow, int ncol, int idx, const T* val, T* vec)
{
    for(int j = 0; j < ncol; ++j)
    {
        vec[j] = val[at(idx, j, nrow)];
    }
}

template <typename T> void replace_row(int nrow, int ncol, int idx, const T* vec, T* val)
{
    for(int j = 0; j < ncol; ++j)
    {
        val[at(idx, j, nrow)] = vec[j];
    }
}
} // namespace dense_kernels
} // namespace velquin
