// ELL kernels over the storage records, written once and run by the host ELL
// and HYB matrices and by the emulated accelerator's (whose device arrays live
// in host memory). Like the CSR kernels they allocate nothing: a conversion
// comes as a sizing pass and a filling pass around the caller's allocation.
//
// Slot n of row i sits at n * nrow + i; positions are formed in 64 bits.
#pragma once

#include "base/backend_manager.hpp"
#include "base/matrix_formats.hpp"
#include "utils/def.hpp"

#include <cstdint>
#include <limits>
#include <algorithm>

namespace velquin
{
namespace ell_kernels
{
inline int64_t slot(int64_t n, int nrow, int i)
{
    return n * nrow + i;
}

// The longest row of a CSR matrix.
template <typename J> int64_t max_row_length(int nrow, const J* row_offset)
{
    int64_t width = 0;
    for(int i = 0; i < nrow; ++i)
    {
        const int64_t len = static_cast<int64_t>(row_offset[i + 1]) - row_offset[i];
        width = len > width ? len : width;
    }
    return width;
}

// Writes the CSR rows into the first slots of every row (CSR order), and
// padding (column -1, value 0) into the rest of the dst->max_row slots.
template <typename T, typename I, typename J, typename K>
void fill_from_csr(int nrow, const MatrixCSR<T, I, J>& src, MatrixELL<T, I, K>* dst)
{
    const int64_t width = dst->max_row;
    for(int i = 0; i < nrow; ++i)
    {
        int64_t n = 0;
        for(J k = src.row_offset[i]; k < src.row_offset[i + 1]; ++k, ++n)
        {
            dst->col[slot(n, nrow, i)] = src.col[k];
            dst->val[slot(n, nrow, i)] = src.val[k];
        }
        for(; n < width; ++n)
        {
            dst->col[slot(n, nrow, i)] = -1;
            dst->val[slot(n, nrow, i)] = static_cast<T>(0);
        }
    }
}

// The row offsets of the CSR form: a row ends at its first padding
// (negative) column, as in the products; before it, every slot with a column
// inside the matrix counts and a larger column is skipped. Returns the entry
// count.
template <typename T, typename I, typename K, typename J>
int64_t count_csr(int nrow, int ncol, const MatrixELL<T, I, K>& src, J* row_offset)
{
    int64_t total = 0;
    row_offset[0] = 0;
    for(int i = 0; i < nrow; ++i)
    {
        for(int64_t n = 0; n < src.max_row; ++n)
        {
            const I c = src.col[slot(n, nrow, i)];
            if(c < 0)
            {
                break;
            }
            total += c < ncol ? 1 : 0;
        }
        row_offset[i + 1] = static_cast<J>(total);
    }
    return total;
}

// The counted slots of every row, in slot order, at dst's row offsets.
template <typename T, typename I, typename K, typename J>
void fill_csr(int nrow, int ncol, const MatrixELL<T, I, K>& src, MatrixCSR<T, I, J>* dst)
{
    for(int i = 0; i < nrow; ++i)
    {
        J pos = dst->row_offset[i];
        for(int64_t n = 0; n < src.max_row; ++n)
        {
            const I c = src.col[slot(n, nrow, i)];
            if(c < 0)
            {
                break;
            }
            if(c < ncol)
            {
                dst->col[pos] = c;
                dst->val[pos] = src.val[slot(n, nrow, i)];
                ++pos;
            }
        }
    }
}

// True when a row holds a slot other than -1 padding after its first padding
// (negative) column: the readers never see it.
template <typename T, typename I, typename K>
bool slots_after_padding(int nrow, const MatrixELL<T, I, K>& A)
{
    for(int i = 0; i < nrow; ++i)
    {
        bool padded = false;
        for(int64_t n = 0; n < A.max_row; ++n)
        {
            const I c = A.col[slot(n, nrow, i)];
            if(padded && c != -1)
            {
                return true;
            }
            padded = padded || c < 0;
        }
    }
    return false;
}

// The slots as the readers see them, into col and val (nrow * max_row each):
// from a row's first padding slot on, padding (column -1, value 0).
template <typename T, typename I, typename K>
void copy_up_to_padding(int nrow, const MatrixELL<T, I, K>& src, I* col, T* val)
{
    for(int i = 0; i < nrow; ++i)
    {
        bool padded = false;
        for(int64_t n = 0; n < src.max_row; ++n)
        {
            const int64_t s = slot(n, nrow, i);
            padded = padded || src.col[s] < 0;
            col[s] = padded ? -1 : src.col[s];
            val[s] = padded ? static_cast<T>(0) : src.val[s];
        }
    }
}

// out = A in; a row ends at its first negative column. Columns are trusted.
template <typename T, typename I, typename K>
void spmv(int nrow, const MatrixELL<T, I, K>& A, const T* in, T* out)
{
    for(int i = 0; i < nrow; ++i)
    {
        T sum = static_cast<T>(0);
        for(int64_t n = 0; n < A.max_row; ++n)
        {
            const I c = A.col[slot(n, nrow, i)];
            if(c < 0)
            {
                break;
            }
            sum = sum + A.val[slot(n, nrow, i)] * in[c];
        }
        out[i] = sum;
    }
}

// out = out + scalar A in, term by term, up to each row's first negative column.
template <typename T, typename I, typename K>
void spmv_add(int nrow, const MatrixELL<T, I, K>& A, T scalar, const T* in, T* out)
{
    for(int i = 0; i < nrow; ++i)
    {
        for(int64_t n = 0; n < A.max_row; ++n)
        {
            const I c = A.col[slot(n, nrow, i)];
            if(c < 0)
            {
                break;
            }
            out[i] = out[i] + (scalar * A.val[slot(n, nrow, i)]) * in[c];
        }
    }
}

// The ELL part of a HYB matrix, out = A in: every slot whose column lies
// inside the matrix is summed in slot order from zero, the others are skipped.
template <typename T, typename I, typename K>
void spmv_in_range(int nrow, int ncol, const MatrixELL<T, I, K>& A, const T* in, T* out)
{
    for(int i = 0; i < nrow; ++i)
    {
        T sum = static_cast<T>(0);
        for(int64_t n = 0; n < A.max_row; ++n)
        {
            const I c = A.col[slot(n, nrow, i)];
            if(c >= 0 && c < ncol)
            {
                sum = sum + A.val[slot(n, nrow, i)] * in[c];
            }
        }
        out[i] = sum;
    }
}

template <typename T, typename I, typename K>
void spmv_in_range_scaled_add(int nrow, int ncol, const MatrixELL<T, I, K>& A, T scalar,
                              const T* in, T* out)
{
    for(int i = 0; i < nrow; ++i)
    {
        for(int64_t n = 0; n < A.max_row; ++n)
        {
            const I c = A.col[slot(n, nrow, i)];
            if(c >= 0 && c < ncol)
            {
                out[i] = out[i] + (scalar * A.val[slot(n, nrow, i)]) * in[c];
            }
        }
    }
}

// Conversions, written once over the memory space that holds the arrays.
// Space is HostSpace or TorqSpace: it allocates (zeroed) and runs the passes.

// ELL from CSR: refused (false, nothing allocated; max_row and *nnz_ell keep
// the computed values) when the longest row exceeds 5 times the mean row
// length rounded down.
template <typename Space, typename T, typename I, typename J, typename K>
bool from_csr(const Velquin_Backend_Descriptor& backend, int64_t nnz, int nrow, int ncol,
              const MatrixCSR<T, I, J>& src, MatrixELL<T, I, K>* dst, int64_t* nnz_ell)
{
    velquin_assert(nnz > 0);
    velquin_assert(nrow > 0);
    velquin_assert(ncol > 0);

    int64_t width = 0;
    Space::run(backend, [&] { width = max_row_length(nrow, src.row_offset); });

    dst->max_row = static_cast<K>(std::min<int64_t>(width, std::numeric_limits<K>::max()));
    *nnz_ell = width * nrow;

    if(width > 5 * (nnz / nrow))
    {
        return false;
    }

    Space::allocate(*nnz_ell, &dst->val);
    Space::allocate(*nnz_ell, &dst->col);
    Space::run(backend, [&] { fill_from_csr(nrow, src, dst); });

    return true;
}

// CSR from ELL: each row's slots with a column inside the matrix up to its
// first padding slot, in slot order.
template <typename Space, typename T, typename I, typename K, typename J>
bool to_csr(const Velquin_Backend_Descriptor& backend, int64_t nnz, int nrow, int ncol,
            const MatrixELL<T, I, K>& src, MatrixCSR<T, I, J>* dst, int64_t* nnz_csr)
{
    velquin_assert(nnz > 0);
    velquin_assert(nrow > 0);
    velquin_assert(ncol > 0);

    Space::allocate(static_cast<int64_t>(nrow) + 1, &dst->row_offset);
    Space::run(backend, [&] { *nnz_csr = count_csr(nrow, ncol, src, dst->row_offset); });

    velquin_assert(*nnz_csr <= std::numeric_limits<int>::max());

    Space::allocate(*nnz_csr, &dst->col);
    Space::allocate(*nnz_csr, &dst->val);
    Space::run(backend, [&] { fill_csr(nrow, ncol, src, dst); });

    return true;
}
} // namespace ell_kernels
} // namespace velquin
