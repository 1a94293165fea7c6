// HYB kernels over the storage records, shared by the host and the emulated
// accelerator HYB matrices. The ELL part uses the ELL kernels; the COO part
// holds each row's entries beyond the ELL width, sorted by row.
#pragma once

#include "base/host/host_ell_kernels.hpp"
#include "base/backend_manager.hpp"
#include "base/matrix_formats.hpp"
#include "utils/def.hpp"

#include <cstdint>
#include <limits>

namespace velquin
{
namespace hyb_kernels
{
// The default ELL width: the mean row length rounded up.
inline int64_t default_width(int64_t nnz, int nrow)
{
    return (nnz - 1) / nrow + 1;
}

// coo_ptr (nrow + 1 entries): where each row's overflow starts in the COO
// part. Returns the COO entry count.
template <typename J>
int64_t coo_row_pointers(int nrow, int64_t width, const J* row_offset, int64_t* coo_ptr)
{
    coo_ptr[0] = 0;
    for(int i = 0; i < nrow; ++i)
    {
        const int64_t len = static_cast<int64_t>(row_offset[i + 1]) - row_offset[i];
        coo_ptr[i + 1] = coo_ptr[i] + (len > width ? len - width : 0);
    }
    return coo_ptr[nrow];
}

// The first ELL.max_row entries of every row into the ELL part (the rest of
// its slots padding), the others to the COO part at coo_ptr.
template <typename T, typename I, typename J, typename K>
void fill_from_csr(int nrow, const MatrixCSR<T, I, J>& src, const int64_t* coo_ptr,
                   MatrixHYB<T, I, K>* dst)
{
    const int64_t width = dst->ELL.max_row;
    for(int i = 0; i < nrow; ++i)
    {
        int64_t n = 0;
        int64_t pos = coo_ptr[i];
        for(J k = src.row_offset[i]; k < src.row_offset[i + 1]; ++k)
        {
            if(n < width)
            {
                dst->ELL.col[ell_kernels::slot(n, nrow, i)] = src.col[k];
                dst->ELL.val[ell_kernels::slot(n, nrow, i)] = src.val[k];
                ++n;
            }
            else
            {
                dst->COO.row[pos] = i;
                dst->COO.col[pos] = src.col[k];
                dst->COO.val[pos] = src.val[k];
                ++pos;
            }
        }
        for(; n < width; ++n)
        {
            dst->ELL.col[ell_kernels::slot(n, nrow, i)] = -1;
            dst->ELL.val[ell_kernels::slot(n, nrow, i)] = static_cast<T>(0);
        }
    }
}

// The row offsets of the CSR form: in-range ELL slots, then the row's COO
// entries (the COO part sorted by row). Returns the entry count.
template <typename T, typename I, typename K, typename J>
int64_t count_csr(int nrow, int ncol, int64_t nnz_coo, const MatrixHYB<T, I, K>& src, J* row_offset)
{
    int64_t total = 0;
    int64_t cursor = 0;
    row_offset[0] = 0;
    for(int i = 0; i < nrow; ++i)
    {
        for(int64_t n = 0; n < src.ELL.max_row; ++n)
        {
            const I c = src.ELL.col[ell_kernels::slot(n, nrow, i)];
            total += (c >= 0 && c < ncol) ? 1 : 0;
        }
        for(; cursor < nnz_coo && src.COO.row[cursor] == i; ++cursor)
        {
            ++total;
        }
        row_offset[i + 1] = static_cast<J>(total);
    }
    return total;
}

template <typename T, typename I, typename K, typename J>
void fill_csr(int nrow, int ncol, int64_t nnz_coo, const MatrixHYB<T, I, K>& src,
              MatrixCSR<T, I, J>* dst)
{
    int64_t cursor = 0;
    for(int i = 0; i < nrow; ++i)
    {
        J pos = dst->row_offset[i];
        for(int64_t n = 0; n < src.ELL.max_row; ++n)
        {
            const I c = src.ELL.col[ell_kernels::slot(n, nrow, i)];
            if(c >= 0 && c < ncol)
            {
                dst->col[pos] = c;
                dst->val[pos] = src.ELL.val[ell_kernels::slot(n, nrow, i)];
                ++pos;
            }
        }
        for(; cursor < nnz_coo && src.COO.row[cursor] == i; ++cursor, ++pos)
        {
            dst->col[pos] = src.COO.col[cursor];
            dst->val[pos] = src.COO.val[cursor];
        }
    }
}

// True when the COO part is sorted by row.
template <typename I> bool coo_rows_sorted(int64_t nnz_coo, const I* row)
{
    for(int64_t k = 1; k < nnz_coo; ++k)
    {
        if(row[k] < row[k - 1])
        {
            return false;
        }
    }
    return true;
}

// out = A in: the ELL part row by row from zero, then the COO part.
template <typename T, typename I, typename K>
void spmv(int nrow, int ncol, int64_t nnz_ell, int64_t nnz_coo, const MatrixHYB<T, I, K>& A,
          const T* in, T* out)
{
    if(nnz_ell > 0)
    {
        ell_kernels::spmv_in_range(nrow, ncol, A.ELL, in, out);
    }
    else
    {
        for(int i = 0; i < nrow; ++i)
        {
            out[i] = static_cast<T>(0);
        }
    }
    for(int64_t k = 0; k < nnz_coo; ++k)
    {
        out[A.COO.row[k]] = out[A.COO.row[k]] + A.COO.val[k] * in[A.COO.col[k]];
    }
}

// out = out + scalar A in, term by term: ELL part, then COO part.
template <typename T, typename I, typename K>
void spmv_add(int nrow, int ncol, int64_t nnz_ell, int64_t nnz_coo, const MatrixHYB<T, I, K>& A,
              T scalar, const T* in, T* out)
{
    if(nnz_ell > 0)
    {
        ell_kernels::spmv_in_range_scaled_add(nrow, ncol, A.ELL, scalar, in, out);
    }
    for(int64_t k = 0; k < nnz_coo; ++k)
    {
        out[A.COO.row[k]] = out[A.COO.row[k]] + (scalar * A.COO.val[k]) * in[A.COO.col[k]];
    }
}

// Conversions, written once over the memory space that holds the arrays.

// HYB from CSR. A width preset in dst->ELL.max_row is kept; 0 chooses the
// default width. Always true.
template <typename Space, typename T, typename I, typename J, typename K>
bool from_csr(const Velquin_Backend_Descriptor& backend, int64_t nnz, int nrow, int ncol,
              const MatrixCSR<T, I, J>& src, MatrixHYB<T, I, K>* dst, int64_t* nnz_hyb,
              int64_t* nnz_ell, int64_t* nnz_coo)
{
    velquin_assert(nnz > 0);
    velquin_assert(nrow > 0);
    velquin_assert(ncol > 0);

    if(dst->ELL.max_row == 0)
    {
        const int64_t max_row = default_width(nnz, nrow);
        velquin_assert(max_row <= std::numeric_limits<int>::max());
        dst->ELL.max_row = static_cast<K>(max_row);
    }
    velquin_assert(dst->ELL.max_row > 0);

    *nnz_ell = static_cast<int64_t>(dst->ELL.max_row) * nrow;

    int64_t* coo_ptr = NULL;
    Space::allocate(static_cast<int64_t>(nrow) + 1, &coo_ptr);
    Space::run(backend, [&]
               { *nnz_coo = coo_row_pointers(nrow, dst->ELL.max_row, src.row_offset, coo_ptr); });
    *nnz_hyb = *nnz_ell + *nnz_coo;

    Space::allocate(*nnz_ell, &dst->ELL.val);
    Space::allocate(*nnz_ell, &dst->ELL.col);
    Space::allocate(*nnz_coo, &dst->COO.row);
    Space::allocate(*nnz_coo, &dst->COO.col);
    Space::allocate(*nnz_coo, &dst->COO.val);
    Space::run(backend, [&] { fill_from_csr(nrow, src, coo_ptr, dst); });

    Space::release(&coo_ptr);

    return true;
}

// CSR from HYB: each row's in-range ELL slots, then its COO entries. The
// COO part must be sorted by row, or its entries would be lost.
template <typename Space, typename T, typename I, typename K, typename J>
bool to_csr(const Velquin_Backend_Descriptor& backend, int64_t nnz, int nrow, int ncol,
            int64_t nnz_ell, int64_t nnz_coo, const MatrixHYB<T, I, K>& src,
            MatrixCSR<T, I, J>* dst, int64_t* nnz_csr)
{
    velquin_assert(nnz > 0);
    velquin_assert(nnz == nnz_ell + nnz_coo);
    velquin_assert(nrow > 0);
    velquin_assert(ncol > 0);

    bool coo_rows_ascend = true;
    Space::run(backend, [&] { coo_rows_ascend = coo_rows_sorted(nnz_coo, src.COO.row); });
    velquin_assert(coo_rows_ascend);

    Space::allocate(static_cast<int64_t>(nrow) + 1, &dst->row_offset);
    Space::run(backend, [&] { *nnz_csr = count_csr(nrow, ncol, nnz_coo, src, dst->row_offset); });

    velquin_assert(*nnz_csr <= std::numeric_limits<int>::max());

    Space::allocate(*nnz_csr, &dst->col);
    Space::allocate(*nnz_csr, &dst->val);
    Space::run(backend, [&] { fill_csr(nrow, ncol, nnz_coo, src, dst); });

    return true;
}
} // namespace hyb_kernels
} // namespace velquin
