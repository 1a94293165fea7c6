// DIA kernels over the storage records, shared by the host and the emulated
// accelerator DIA matrices. They allocate nothing: scratch tables and the
// target arrays come from the caller.
//
// Diagonal d keeps the entry of row i at val[d * nrow + i], column i + offset[d].
#pragma once

#include "base/host/host_csr_kernels.hpp"
#include "base/backend_manager.hpp"
#include "base/matrix_formats.hpp"
#include "utils/def.hpp"

#include <cstdint>
#include <limits>
#include <algorithm>

namespace velquin
{
namespace dia_kernels
{
inline int64_t slot(int64_t d, int nrow, int i)
{
    return d * nrow + i;
}

// Marks every occupied diagonal in table (nrow + ncol zeroed entries, indexed
// by column - row + nrow) and returns their number; stored zeros count.
template <typename T, typename I, typename J>
int count_diagonals(int nrow, const MatrixCSR<T, I, J>& src, int* table)
{
    int num_diag = 0;
    for(int i = 0; i < nrow; ++i)
    {
        for(J k = src.row_offset[i]; k < src.row_offset[i + 1]; ++k)
        {
            int& mark = table[src.col[k] - i + nrow];
            if(mark == 0)
            {
                mark = 1;
                ++num_diag;
            }
        }
    }
    return num_diag;
}

// Numbers the marked diagonals by ascending offset into offset[], leaving
// each diagonal's number in its table slot; then adds every entry into its
// zero-filled slot, so entries at the same place add up, as in the CSR product.
template <typename T, typename I, typename J, typename K>
void fill_from_csr(int nrow, int ncol, const MatrixCSR<T, I, J>& src, int* table,
                   MatrixDIA<T, I, K>* dst)
{
    int d = 0;
    for(int s = 0; s < nrow + ncol; ++s)
    {
        if(table[s] != 0)
        {
            dst->offset[d] = s - nrow;
            table[s] = d++;
        }
    }

    for(int i = 0; i < nrow; ++i)
    {
        for(J k = src.row_offset[i]; k < src.row_offset[i + 1]; ++k)
        {
            T& v = dst->val[slot(table[src.col[k] - i + nrow], nrow, i)];
            v = v + src.val[k];
        }
    }
}

// order[0 .. num_diag-1]: the diagonals by ascending offset (insertion sort;
// diagonals are few, and it runs once per conversion).
template <typename I> void ascending_order(int num_diag, const I* offset, int* order)
{
    for(int d = 0; d < num_diag; ++d)
    {
        int p = d;
        while(p > 0 && offset[order[p - 1]] > offset[d])
        {
            order[p] = order[p - 1];
            --p;
        }
        order[p] = d;
    }
}

// Whether slot (d, i), in range, becomes a CSR entry: a value not equal to
// zero, or any value of the main diagonal, whose positions the diagonal
// operations of the CSR form (which change stored entries only) must see.
template <typename T, typename I, typename K>
inline bool kept_in_csr(const MatrixDIA<T, I, K>& src, int64_t d, const T& v)
{
    return src.offset[d] == 0 || !csr_kernels::is_zero(v);
}

// The row offsets of the CSR form: the kept in-range slots.
template <typename T, typename I, typename K, typename J>
int64_t count_csr(int nrow, int ncol, const MatrixDIA<T, I, K>& src, J* row_offset)
{
    int64_t total = 0;
    row_offset[0] = 0;
    for(int i = 0; i < nrow; ++i)
    {
        for(int64_t d = 0; d < src.num_diag; ++d)
        {
            const int64_t c = static_cast<int64_t>(i) + src.offset[d];
            if(c >= 0 && c < ncol && kept_in_csr(src, d, src.val[slot(d, nrow, i)]))
            {
                ++total;
            }
        }
        row_offset[i + 1] = static_cast<J>(total);
    }
    return total;
}

// The counted slots of every row, diagonals visited in the given ascending
// order, so the columns of every row ascend.
template <typename T, typename I, typename K, typename J>
void fill_csr(int nrow, int ncol, const MatrixDIA<T, I, K>& src, const int* order,
              MatrixCSR<T, I, J>* dst)
{
    for(int i = 0; i < nrow; ++i)
    {
        J pos = dst->row_offset[i];
        for(int64_t n = 0; n < src.num_diag; ++n)
        {
            const int d = order[n];
            const int64_t c = static_cast<int64_t>(i) + src.offset[d];
            const T v = src.val[slot(d, nrow, i)];
            if(c >= 0 && c < ncol && kept_in_csr(src, d, v))
            {
                dst->col[pos] = static_cast<I>(c);
                dst->val[pos] = v;
                ++pos;
            }
        }
    }
}

// The rows lo .. hi-1 of [i0, i1) whose column i + offset lies inside the matrix.
inline void rows_in_range(int64_t i0, int64_t i1, int64_t offset, int ncol, int64_t* lo,
                          int64_t* hi)
{
    *lo = std::max<int64_t>(i0, -offset);
    *hi = std::min<int64_t>(i1, ncol - offset);
}

// out = A in, each row summed over the diagonals in stored order. Blocks of
// rows go diagonal by diagonal over contiguous slots; every row still adds
// its terms in diagonal order, from zero, and is stored once.
template <typename T, typename I, typename K>
void spmv(int nrow, int ncol, const MatrixDIA<T, I, K>& A, const T* in, T* out)
{
    constexpr int64_t block = 256;
    T sum[block];

    for(int64_t i0 = 0; i0 < nrow; i0 += block)
    {
        const int64_t i1 = std::min<int64_t>(nrow, i0 + block);
        for(int64_t i = i0; i < i1; ++i)
        {
            sum[i - i0] = static_cast<T>(0);
        }
        for(int64_t d = 0; d < A.num_diag; ++d)
        {
            const int64_t offset = A.offset[d];
            const T* val = A.val + slot(d, nrow, 0);
            int64_t lo = 0;
            int64_t hi = 0;
            rows_in_range(i0, i1, offset, ncol, &lo, &hi);
            for(int64_t i = lo; i < hi; ++i)
            {
                sum[i - i0] = sum[i - i0] + val[i] * in[i + offset];
            }
        }
        for(int64_t i = i0; i < i1; ++i)
        {
            out[i] = sum[i - i0];
        }
    }
}

// out = out + scalar A in, term by term in diagonal order.
template <typename T, typename I, typename K>
void spmv_add(int nrow, int ncol, const MatrixDIA<T, I, K>& A, T scalar, const T* in, T* out)
{
    for(int64_t d = 0; d < A.num_diag; ++d)
    {
        const int64_t offset = A.offset[d];
        const T* val = A.val + slot(d, nrow, 0);
        int64_t lo = 0;
        int64_t hi = 0;
        rows_in_range(0, nrow, offset, ncol, &lo, &hi);
        for(int64_t i = lo; i < hi; ++i)
        {
            out[i] = out[i] + (scalar * val[i]) * in[i + offset];
        }
    }
}

// Conversions, written once over the memory space that holds the arrays.

// DIA from CSR: refused (false, nothing kept but num_diag and *nnz_dia) when
// the diagonals exceed 5 * (nnz / max(nrow, ncol)) or the values would not
// fit 32-bit positions.
template <typename Space, typename T, typename I, typename J, typename K>
bool from_csr(const Velquin_Backend_Descriptor& backend, int64_t nnz, int nrow, int ncol,
              const MatrixCSR<T, I, J>& src, MatrixDIA<T, I, K>* dst, int64_t* nnz_dia)
{
    velquin_assert(nnz > 0);
    velquin_assert(nrow > 0);
    velquin_assert(ncol > 0);

    int* table = NULL;
    Space::allocate(static_cast<int64_t>(nrow) + ncol, &table);

    int num_diag = 0;
    Space::run(backend, [&] { num_diag = count_diagonals(nrow, src, table); });

    const int64_t size = std::max(nrow, ncol);
    dst->num_diag = num_diag;
    *nnz_dia = static_cast<int64_t>(num_diag) * size;

    if(num_diag > 5 * (nnz / size) || *nnz_dia >= (int64_t(1) << 31))
    {
        Space::release(&table);
        return false;
    }

    Space::allocate(num_diag, &dst->offset);
    Space::allocate(*nnz_dia, &dst->val);
    Space::run(backend, [&] { fill_from_csr(nrow, ncol, src, table, dst); });

    Space::release(&table);

    return true;
}

// CSR from DIA: in-range values not equal to zero and the whole main
// diagonal, columns ascending.
template <typename Space, typename T, typename I, typename K, typename J>
bool to_csr(const Velquin_Backend_Descriptor& backend, int64_t nnz, int nrow, int ncol,
            const MatrixDIA<T, I, K>& src, MatrixCSR<T, I, J>* dst, int64_t* nnz_csr)
{
    velquin_assert(nnz > 0);
    velquin_assert(nrow > 0);
    velquin_assert(ncol > 0);

    Space::allocate(static_cast<int64_t>(nrow) + 1, &dst->row_offset);
    Space::run(backend, [&] { *nnz_csr = count_csr(nrow, ncol, src, dst->row_offset); });

    // the row offsets are 32-bit
    velquin_assert(*nnz_csr <= std::numeric_limits<int>::max());

    int* order = NULL;
    Space::allocate(src.num_diag, &order);
    Space::allocate(*nnz_csr, &dst->col);
    Space::allocate(*nnz_csr, &dst->val);
    Space::run(backend,
               [&]
               {
                   ascending_order(src.num_diag, src.offset, order);
                   fill_csr(nrow, ncol, src, order, dst);
               });
    Space::release(&order);

    return true;
}
} // namespace dia_kernels
} // namespace velquin
