// DENSE kernels over the column-major value array (entry (i, j) at
// val[i + j * nrow]), written once and run by the host dense matrix and by
// the emulated accelerator's dense matrix on its device array. Positions are
// formed in 64 bits. The kernels allocate nothing.
#pragma once

#include "base/host/host_csr_kernels.hpp"
#include "base/matrix_formats.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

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
// LU factorization with partial pivoting of the n x n array a, in place, to
// row-echelon form: P a = L U with the unit lower triangle L and U in
// row-echelon form. Column k either gets the next pivot row r (its multipliers
// below row r in column k, U's row r from column k on, and perm[k] the row
// exchanged with row r at that step) or, when its largest magnitude from row r
// down is at most tiny times the largest magnitude of its column in a, no
// pivot: perm[k] is -1, its entries from row r down become exact zeros and row
// r stays for the next column. The solve then leaves the unknown of such a
// column 0, so that every consistent singular system gets one of its
// solutions. colmax holds n reals of work. The columns are factored in panels:
// the trailing update then streams each column once per panel instead of once
// per step.
template <typename T, typename R> void lu_pivoted_factorize(int n, T* a, int* perm, R tiny, R* colmax)
{
    constexpr int panel = 64;

    for(int c = 0; c < n; ++c)
    {
        const T* column = a + at(0, c, n);
        R        m      = R(0);
        for(int i = 0; i < n; ++i)
        {
            m = std::max(m, static_cast<R>(std::abs(column[i])));
        }
        colmax[c] = m;
    }

    // the next pivot row
    int r = 0;
    for(int j0 = 0; j0 < n; j0 += panel)
    {
        const int j1 = std::min(n, j0 + panel);
        const int r0 = r;

        // the panel, column by column, its exchanges within its own columns
        for(int k = j0; k < j1; ++k)
        {
            T*  ck = a + at(0, k, n);
            int p  = r;
            R   pm = R(0);
            for(int i = r; i < n; ++i)
            {
                const R v = static_cast<R>(std::abs(ck[i]));
                if(v > pm)
                {
                    p  = i;
                    pm = v;
                }
            }

            if(!(pm > tiny * colmax[k]))
            {
                std::fill(ck + r, ck + n, T(0));
                perm[k] = -1;
                continue;
            }

            perm[k] = p;
            if(p != r)
            {
                for(int c = j0; c < j1; ++c)
                {
                    std::swap(a[at(r, c, n)], a[at(p, c, n)]);
                }
            }

            const T pivot = ck[r];
            for(int i = r + 1; i < n; ++i)
            {
                ck[i] = ck[i] / pivot;
            }
            for(int c = k + 1; c < j1; ++c)
            {
                T*      cc = a + at(0, c, n);
                const T t  = cc[r];
                if(t == T(0))
                {
                    continue;
                }
                for(int i = r + 1; i < n; ++i)
                {
                    cc[i] = cc[i] - ck[i] * t;
                }
            }
            ++r;
        }

        // the panel's exchanges in the columns left and right of it
        for(int k = j0, q = r0; k < j1; ++k)
        {
            const int p = perm[k];
            if(p < 0)
            {
                continue;
            }
            if(p != q)
            {
                for(int c = 0; c < j0; ++c)
                {
                    std::swap(a[at(q, c, n)], a[at(p, c, n)]);
                }
                for(int c = j1; c < n; ++c)
                {
                    std::swap(a[at(q, c, n)], a[at(p, c, n)]);
                }
            }
            ++q;
        }

        // each column right of the panel: its rows of U in the panel, then
        // the trailing update with the panel's columns of L
        for(int c = j1; c < n; ++c)
        {
            T* cc = a + at(0, c, n);
            for(int k = j0, q = r0; k < j1; ++k)
            {
                if(perm[k] < 0)
                {
                    continue;
                }
                const T t = cc[q];
                if(t != T(0))
                {
                    const T* ck = a + at(0, k, n);
                    for(int i = q + 1; i < n; ++i)
                    {
                        cc[i] = cc[i] - ck[i] * t;
                    }
                }
                ++q;
            }
        }
    }
}

// x = a solution y of A y = x with the factors of lu_pivoted_factorize: the
// unknown of a column without pivot is 0, and the rows without pivot, which
// the forward elimination of a consistent right-hand side leaves 0 (up to
// rounding), are not used.
template <typename T> void lu_pivoted_solve(int n, const T* a, const int* perm, T* x)
{
    int rank = 0;
    for(int k = 0; k < n; ++k)
    {
        if(perm[k] < 0)
        {
            continue;
        }
        if(perm[k] != rank)
        {
            std::swap(x[rank], x[perm[k]]);
        }
        ++rank;
    }

    for(int k = 0, r = 0; k < n; ++k)
    {
        if(perm[k] < 0)
        {
            continue;
        }
        const T t = x[r];
        if(t != T(0))
        {
            const T* ck = a + at(0, k, n);
            for(int i = r + 1; i < n; ++i)
            {
                x[i] = x[i] - ck[i] * t;
            }
        }
        ++r;
    }

    // Column k's unknown goes to x[k]: the rows there have had their turn
    // already (their pivot columns are right of k) or have no pivot.
    for(int k = n - 1, r = rank; k >= 0; --k)
    {
        if(perm[k] < 0)
        {
            x[k] = T(0);
            continue;
        }
        --r;
        const T* ck = a + at(0, k, n);
        const T  t  = x[r] / ck[r];
        for(int i = 0; i < r; ++i)
        {
            x[i] = x[i] - ck[i] * t;
        }
        x[k] = t;
    }
}
// x = the solution y of A^T y = x with the factors of lu_pivoted_factorize of
// a matrix of full rank (every perm[k] >= 0): P A = L U, so A^T = U^T L^T P;
// U^T and L^T are solved with the columns of the factors as dot products.
template <typename T> void lu_pivoted_solve_transposed(int n, const T* a, const int* perm, T* x)
{
    for(int j = 0; j < n; ++j)
    {
        const T* cj = a + at(0, j, n);
        T        s  = x[j];
        for(int i = 0; i < j; ++i)
        {
            s = s - cj[i] * x[i];
        }
        x[j] = s / cj[j];
    }
    for(int j = n - 1; j >= 0; --j)
    {
        const T* cj = a + at(0, j, n);
        T        s  = x[j];
        for(int i = j + 1; i < n; ++i)
        {
            s = s - cj[i] * x[i];
        }
        x[j] = s;
    }
    for(int k = n - 1; k >= 0; --k)
    {
        if(perm[k] != k)
        {
            std::swap(x[k], x[perm[k]]);
        }
    }
}

} // namespace dense_kernels
} // namespace velquin
