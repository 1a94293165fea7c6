// COO kernels over raw arrays, written once and run by the host COO matrix
// and by the emulated accelerator's COO matrix on its device arrays. They
// allocate nothing: the caller owns every array, scratch included.
#pragma once

#include "base/matrix_formats.hpp"
#include "utils/def.hpp"

#include <algorithm>
#include <cstdint>

namespace velquin
{
namespace coo_kernels
{
// row[j] = i for every CSR position j of row i.
template <typename I, typename J> void rows_of_csr(int nrow, const J* row_offset, I* row)
{
    for(int i = 0; i < nrow; ++i)
    {
        for(J j = row_offset[i]; j < row_offset[i + 1]; ++j)
        {
            row[j] = i;
        }
    }
}

// The CSR row offsets of COO entries, which must be sorted by row; the
// first and the last row then bound every row to 0 .. nrow - 1.
template <typename T, typename I, typename J>
void csr_offsets_of_sorted_rows(int64_t nnz, int nrow, const MatrixCOO<T, I>& src, J* row_offset)
{
    for(int64_t i = 1; i < nnz; ++i)
    {
        velquin_assert(src.row[i] >= src.row[i - 1]);
    }
    velquin_assert(nnz == 0 || (src.row[0] >= 0 && src.row[nnz - 1] < nrow));

    std::fill(row_offset, row_offset + nrow + 1, J(0));
    for(int64_t k = 0; k < nnz; ++k)
    {
        ++row_offset[src.row[k] + 1];
    }
    for(int i = 0; i < nrow; ++i)
    {
        row_offset[i + 1] += row_offset[i];
    }
}

// Exchange sort of every CSR row by column: equal columns keep their order.
template <typename T, typename I, typename J>
void sort_csr_rows(int nrow, const J* row_offset, I* col, T* val)
{
    for(int i = 0; i < nrow; ++i)
    {
        const J begin = row_offset[i];
        const J end = row_offset[i + 1];
        // insertion sort: the same result as neighbour exchanges, fewer moves
        for(J k = begin + 1; k < end; ++k)
        {
            const I c = col[k];
            const T v = val[k];
            J p = k;
            while(p > begin && col[p - 1] > c)
            {
                col[p] = col[p - 1];
                val[p] = val[p - 1];
                --p;
            }
            col[p] = c;
            val[p] = v;
        }
    }
}

// Value operations on the stored entries; Diag selects the entries changed.
enum class Part
{
    all,
    diagonal,
    off_diagonal
};

template <typename T, typename I, typename F>
void update_values(int64_t nnz, const I* row, const I* col, T* val, Part part, F f)
{
    for(int64_t k = 0; k < nnz; ++k)
    {
        const bool diagonal = row[k] == col[k];
        if(part == Part::all || (part == Part::diagonal) == diagonal)
        {
            val[k] = f(val[k]);
        }
    }
}

// alpha goes to the first stored entry of each diagonal position only: a
// repeated (i, i) stands for the sum of its entries, as in every other format.
// seen (ndiag marks, zeroed here) records the positions already updated.
template <typename T, typename I>
void add_scalar_diagonal(int64_t nnz, const I* row, const I* col, T* val, T alpha, int64_t ndiag,
                         char* seen)
{
    std::fill(seen, seen + ndiag, char(0));
    for(int64_t k = 0; k < nnz; ++k)
    {
        if(row[k] == col[k] && row[k] >= 0 && row[k] < ndiag && seen[row[k]] == 0)
        {
            seen[row[k]] = 1;
            val[k]       = val[k] + alpha;
        }
    }
}

// perm receives the order of the entries sorted by (row, col).
template <typename I> void sort_order(int64_t nnz, const I* row, const I* col, int64_t* perm)
{
    for(int64_t k = 0; k < nnz; ++k)
    {
        perm[k] = k;
    }
    std::sort(perm, perm + nnz,
              [row, col](int64_t a, int64_t b)
              { return row[a] < row[b] || (row[a] == row[b] && col[a] < col[b]); });
}

// dst[k] = src[perm[k]] for the three arrays.
template <typename T, typename I>
void gather(int64_t nnz, const int64_t* perm, const I* src_row, const I* src_col, const T* src_val,
            I* row, I* col, T* val)
{
    for(int64_t k = 0; k < nnz; ++k)
    {
        row[k] = src_row[perm[k]];
        col[k] = src_col[perm[k]];
        val[k] = src_val[perm[k]];
    }
}

// Renumbers rows and columns in place: index i becomes p[i].
template <typename I> void renumber(int64_t nnz, const int* p, I* row, I* col)
{
    for(int64_t k = 0; k < nnz; ++k)
    {
        row[k] = p[row[k]];
        col[k] = p[col[k]];
    }
}

// pb[p[i]] = i: the inverse permutation.
inline void invert_permutation(int n, const int* p, int* pb)
{
    for(int i = 0; i < n; ++i)
    {
        pb[p[i]] = i;
    }
}

// True when p holds every index 0 .. n - 1 exactly once; seen is n scratch flags.
inline bool is_permutation(int n, const int* p, bool* seen)
{
    if(n < 0)
    {
        return false;
    }
    std::fill(seen, seen + n, false);
    for(int i = 0; i < n; ++i)
    {
        if(p[i] < 0 || p[i] >= n || seen[p[i]])
        {
            return false;
        }
        seen[p[i]] = true;
    }
    return true;
}

// out = A in; out has nrow entries and is cleared first.
template <typename T, typename I>
void spmv(int64_t nnz, int nrow, const I* row, const I* col, const T* val, const T* in, T* out)
{
    std::fill(out, out + nrow, T(0));
    for(int64_t k = 0; k < nnz; ++k)
    {
        out[row[k]] = out[row[k]] + val[k] * in[col[k]];
    }
}

// out = out + scalar A in, one scaled term at a time.
template <typename T, typename I>
void spmv_add(int64_t nnz, const I* row, const I* col, const T* val, T scalar, const T* in, T* out)
{
    for(int64_t k = 0; k < nnz; ++k)
    {
        out[row[k]] = out[row[k]] + (scalar * val[k]) * in[col[k]];
    }
}
} // namespace coo_kernels
} // namespace velquin
