// CSR kernels over the storage record, written once and called by the host
// CSR matrix and by the emulated accelerator's CSR matrix alike (whose device
// arrays live in host memory). The kernels allocate nothing: a kernel that
// builds a new structure comes as a counting pass and a filling pass, and the
// caller provides the output arrays from its own backend's allocator.
//
// A position stored more than once in a row stands for the sum of its
// entries, as in the product: the diagonal kernels read and scale the sum.
#pragma once

#include "base/matrix_formats.hpp"

#include <cmath>
#include <complex>
#include <cstdint>

namespace velquin
{
namespace csr_kernels
{
template <typename T>
inline bool is_zero(const T& v)
{
    return v == static_cast<T>(0);
}

template <typename T>
inline bool is_finite(const T& v)
{
    return std::isfinite(v);
}

template <typename T>
inline bool is_finite(const std::complex<T>& v)
{
    return std::isfinite(v.real()) && std::isfinite(v.imag());
}

// Real part, for the comparisons of real bounds.
template <typename T>
inline T real_part(const T& v)
{
    return v;
}

template <typename T>
inline T real_part(const std::complex<T>& v)
{
    return v.real();
}

// out = A in, summed in stored order.
template <typename T, typename I, typename J>
void spmv(int nrow, const MatrixCSR<T, I, J>& A, const T* in, T* out)
{
    const J* row_offset = A.row_offset;
    const I* col        = A.col;
    const T* val        = A.val;

    for(int i = 0; i < nrow; ++i)
    {
        T sum = static_cast<T>(0);
        for(J k = row_offset[i]; k < row_offset[i + 1]; ++k)
        {
            sum = sum + val[k] * in[col[k]];
        }
        out[i] = sum;
    }
}

// out = out + scalar A in, term by term: out[i] += (val * scalar) * in[col].
template <typename T, typename I, typename J>
void spmv_add(int nrow, const MatrixCSR<T, I, J>& A, T scalar, const T* in, T* out)
{
    const J* row_offset = A.row_offset;
    const I* col        = A.col;
    const T* val        = A.val;

    for(int i = 0; i < nrow; ++i)
    {
        T acc = out[i];
        for(J k = row_offset[i]; k < row_offset[i + 1]; ++k)
        {
            acc = acc + (val[k] * scalar) * in[col[k]];
        }
        out[i] = acc;
    }
}

// Value operations that keep the pattern.

template <typename T>
void scale(int64_t nnz, T* val, T alpha)
{
    for(int64_t k = 0; k < nnz; ++k)
    {
        val[k] = val[k] * alpha;
    }
}

template <typename T>
void add_scalar(int64_t nnz, T* val, T alpha)
{
    for(int64_t k = 0; k < nnz; ++k)
    {
        val[k] = val[k] + alpha;
    }
}

// Every stored (i, i) entry is scaled, so the diagonal that the product sees
// is scaled by alpha also where a row repeats it.
template <typename T, typename I, typename J>
void scale_diagonal(int nrow, MatrixCSR<T, I, J>& A, T alpha)
{
    for(int i = 0; i < nrow; ++i)
    {
        for(J k = A.row_offset[i]; k < A.row_offset[i + 1]; ++k)
        {
            if(A.col[k] == i)
            {
                A.val[k] = A.val[k] * alpha;
            }
        }
    }
}

// alpha goes to the first stored (i, i) entry only: the diagonal that the
// product sees grows by alpha once.
template <typename T, typename I, typename J>
void add_scalar_diagonal(int nrow, MatrixCSR<T, I, J>& A, T alpha)
{
    for(int i = 0; i < nrow; ++i)
    {
        for(J k = A.row_offset[i]; k < A.row_offset[i + 1]; ++k)
        {
            if(A.col[k] == i)
            {
                A.val[k] = A.val[k] + alpha;
                break;
            }
        }
    }
}

template <typename T, typename I, typename J>
void scale_offdiagonal(int nrow, MatrixCSR<T, I, J>& A, T alpha)
{
    for(int i = 0; i < nrow; ++i)
    {
        for(J k = A.row_offset[i]; k < A.row_offset[i + 1]; ++k)
        {
            if(A.col[k] != i)
            {
                A.val[k] = A.val[k] * alpha;
            }
        }
    }
}

template <typename T, typename I, typename J>
void add_scalar_offdiagonal(int nrow, MatrixCSR<T, I, J>& A, T alpha)
{
    for(int i = 0; i < nrow; ++i)
    {
        for(J k = A.row_offset[i]; k < A.row_offset[i + 1]; ++k)
        {
            if(A.col[k] != i)
            {
                A.val[k] = A.val[k] + alpha;
            }
        }
    }
}

// The entry d places after k, or last when that lies beyond it: where a
// kernel that fetches ahead looks, never past the end.
template <typename J> inline J ahead_of(J k, int d, J last)
{
    return last - k > d ? k + d : last;
}

// Whether the columns of every row increase strictly (sorted, no repeats).
template <typename I, typename J>
bool rows_strictly_ascending(int nrow, const J* row_offset, const I* col)
{
    for(int r = 0; r < nrow; ++r)
    {
        for(J k = row_offset[r] + 1; k < row_offset[r + 1]; ++k)
        {
            if(col[k - 1] >= col[k])
            {
                return false;
            }
        }
    }
    return true;
}

// The diagonal of row i: the sum of its stored (i, i) entries. Returns false
// when the row stores none.
template <typename T, typename I, typename J>
inline bool row_diagonal(const MatrixCSR<T, I, J>& A, int i, T& diag)
{
    bool found = false;
    T    sum   = static_cast<T>(0);
    for(J k = A.row_offset[i]; k < A.row_offset[i + 1]; ++k)
    {
        if(A.col[k] == i)
        {
            sum   = found ? sum + A.val[k] : A.val[k];
            found = true;
        }
    }
    diag = sum;
    return found;
}

// vec[i] = diagonal of row i; a row without a stored diagonal leaves vec[i].
template <typename T, typename I, typename J>
void extract_diagonal(int nrow, const MatrixCSR<T, I, J>& A, T* vec)
{
    for(int i = 0; i < nrow; ++i)
    {
        T d;
        if(row_diagonal(A, i, d))
        {
            vec[i] = d;
        }
    }
}

// vec[i] = 1 / diagonal of row i, 1 for a zero diagonal (-0 counts as zero);
// a row without a stored diagonal leaves vec[i]. Returns whether a zero was met.
template <typename T, typename I, typename J>
bool extract_inverse_diagonal(int nrow, const MatrixCSR<T, I, J>& A, T* vec)
{
    bool zero_found = false;
    for(int i = 0; i < nrow; ++i)
    {
        T d;
        if(row_diagonal(A, i, d))
        {
            if(d != static_cast<T>(0))
            {
                vec[i] = static_cast<T>(1) / d;
            }
            else
            {
                vec[i]     = static_cast<T>(1);
                zero_found = true;
            }
        }
    }
    return zero_found;
}

// Triangular parts. Keep decides per (row, column) which entries are kept.

struct keep_upper
{
    bool operator()(int i, int j) const { return j > i; }
};
struct keep_upper_diagonal
{
    bool operator()(int i, int j) const { return j >= i; }
};
struct keep_lower
{
    bool operator()(int i, int j) const { return j < i; }
};
struct keep_lower_diagonal
{
    bool operator()(int i, int j) const { return j <= i; }
};

template <typename Keep, typename T, typename I, typename J>
int64_t count_kept(int nrow, const MatrixCSR<T, I, J>& A, Keep keep)
{
    int64_t count = 0;
    for(int i = 0; i < nrow; ++i)
    {
        for(J k = A.row_offset[i]; k < A.row_offset[i + 1]; ++k)
        {
            if(keep(i, A.col[k]))
            {
                ++count;
            }
        }
    }
    return count;
}

// Fills out (nrow + 1 offsets and the counted entries), rows in stored order.
template <typename Keep, typename T, typename I, typename J>
void fill_kept(int nrow, const MatrixCSR<T, I, J>& A, Keep keep, MatrixCSR<T, I, J>& out)
{
    J pos             = 0;
    out.row_offset[0] = 0;
    for(int i = 0; i < nrow; ++i)
    {
        for(J k = A.row_offset[i]; k < A.row_offset[i + 1]; ++k)
        {
            if(keep(i, A.col[k]))
            {
                out.col[pos] = A.col[k];
                out.val[pos] = A.val[k];
                ++pos;
            }
        }
        out.row_offset[i + 1] = pos;
    }
}

// Sub-matrix of rows [row_offset, row_offset + row_size) and columns
// [col_offset, col_offset + col_size); the rows must lie inside the matrix.
template <typename T, typename I, typename J>
int64_t count_block(const MatrixCSR<T, I, J>& A,
                    int                       row_offset,
                    int                       col_offset,
                    int                       row_size,
                    int                       col_size)
{
    const int64_t col_end = static_cast<int64_t>(col_offset) + col_size;
    int64_t       count   = 0;
    for(int i = row_offset; i < row_offset + row_size; ++i)
    {
        for(J k = A.row_offset[i]; k < A.row_offset[i + 1]; ++k)
        {
            const I c = A.col[k];
            if(c >= col_offset && c < col_end)
            {
                ++count;
            }
        }
    }
    return count;
}

// Fills the block into out, whose row_size + 1 offsets and counted entries
// exist; returns the number of entries written.
template <typename T, typename I, typename J>
J fill_block(const MatrixCSR<T, I, J>& A,
             int                       row_offset,
             int                       col_offset,
             int                       row_size,
             int                       col_size,
             MatrixCSR<T, I, J>&       out)
{
    const int64_t col_end = static_cast<int64_t>(col_offset) + col_size;
    J             pos     = 0;
    out.row_offset[0]     = 0;
    for(int i = row_offset; i < row_offset + row_size; ++i)
    {
        for(J k = A.row_offset[i]; k < A.row_offset[i + 1]; ++k)
        {
            const I c = A.col[k];
            if(c >= col_offset && c < col_end)
            {
                out.col[pos] = c - col_offset;
                out.val[pos] = A.val[k];
                ++pos;
            }
        }
        out.row_offset[i - row_offset + 1] = pos;
    }
    out.row_offset[row_size] = pos;
    return pos;
}

// Gershgorin bounds; both start at 0, so the interval always holds 0. The
// centre of row i is its diagonal (the sum of its stored (i, i) entries, 0
// when none is stored), the radius the sum of the other entries' magnitudes.
// Complex values are compared by their real parts.
template <typename T, typename I, typename J>
void gershgorin(int nrow, const MatrixCSR<T, I, J>& A, T& lambda_min, T& lambda_max)
{
    lambda_min = static_cast<T>(0);
    lambda_max = static_cast<T>(0);

    for(int i = 0; i < nrow; ++i)
    {
        T diag = static_cast<T>(0);
        T sum  = static_cast<T>(0);
        for(J k = A.row_offset[i]; k < A.row_offset[i + 1]; ++k)
        {
            if(A.col[k] == i)
            {
                diag = diag + A.val[k];
            }
            else
            {
                sum = sum + static_cast<T>(std::abs(A.val[k]));
            }
        }

        const T upper = diag + sum;
        const T lower = diag - sum;
        if(real_part(upper) > real_part(lambda_max))
        {
            lambda_max = upper;
        }
        if(real_part(lower) < real_part(lambda_min))
        {
            lambda_min = lower;
        }
    }
}
} // namespace csr_kernels
} // namespace velquin
