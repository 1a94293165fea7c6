// Renumbering of distributed blocks: ranks of global columns, the combined
// local numbering of received entries and the split of a block into its
// interior and ghost parts.
#pragma once

#include "base/host/host_csr_amg_prolongation_kernels.hpp"

#include <algorithm>
#include <cstdint>

namespace velquin
{
namespace amg_kernels
{
// Ranks of 64-bit keys: perm (n) is sorted by key, rank[perm[k]] the index
// of the key's distinct value in ascending order. Returns the distinct count.
inline int rank_keys(int64_t n, const int64_t* key, int* perm, int* rank, int64_t* distinct)
{
    for(int64_t k = 0; k < n; ++k)
    {
        perm[k] = static_cast<int>(k);
    }
    std::sort(perm, perm + n, [&](int a, int b) { return key[a] < key[b]; });
    int runs = 0;
    for(int64_t k = 0; k < n; ++k)
    {
        if(k == 0 || key[perm[k]] != key[perm[k - 1]])
        {
            if(distinct != nullptr)
            {
                distinct[runs] = key[perm[k]];
            }
            ++runs;
        }
        rank[perm[k]] = runs - 1;
    }
    return runs;
}

// The global columns of this block's entries (through l2g) followed by the
// non-owned received columns; returns their count.
template <typename T>
int64_t combined_columns(const AmgRows<T>& A, const int64_t* l2g, int64_t ext_nnz,
                         const int64_t* ext, OwnedRange range, int64_t* gcols)
{
    int64_t n = 0;
    for(int64_t k = 0; k < A.nnz_; ++k)
    {
        gcols[n++] = l2g[A.col_[k]];
    }
    for(int64_t i = 0; i < ext_nnz; ++i)
    {
        if(!range.local(ext[i]))
        {
            gcols[n++] = ext[i];
        }
    }
    return n;
}

// Columns of the received entries in the combined local numbering.
inline void received_local_columns(int ncol, int64_t nnz, int64_t ext_nnz, const int64_t* ext,
                                   OwnedRange range, const int* merged, int* local_col)
{
    int64_t k = 0;
    for(int64_t i = 0; i < ext_nnz; ++i)
    {
        if(range.local(ext[i]))
        {
            local_col[i] = static_cast<int>(ext[i] - range.begin);
        }
        else
        {
            local_col[i] = ncol + merged[nnz + k++];
        }
    }
}

// Interior (column < nrow) and ghost (column - nrow) parts, counts first
// into offsets of nrow + 1 entries, then the entries in row order.
template <typename T>
void split_count(const AmgRows<T>& A, int* int_offset, int* gst_offset)
{
    int_offset[0] = 0;
    gst_offset[0] = 0;
    for(int i = 0; i < A.nrow_; ++i)
    {
        int n_int = 0;
        for(int j = A.row_[i]; j < A.row_[i + 1]; ++j)
        {
            n_int += A.col_[j] < A.nrow_ ? 1 : 0;
        }
        int_offset[i + 1] = int_offset[i] + n_int;
        gst_offset[i + 1] = gst_offset[i] + (A.row_[i + 1] - A.row_[i] - n_int);
    }
}

template <typename T>
void split_fill(const AmgRows<T>& A, MatrixCSR<T, int, int>& I, MatrixCSR<T, int, int>& G)
{
    for(int i = 0; i < A.nrow_; ++i)
    {
        int p = I.row_offset[i];
        int q = G.row_offset[i];
        for(int j = A.row_[i]; j < A.row_[i + 1]; ++j)
        {
            const int c = A.col_[j];
            if(c < A.nrow_)
            {
                I.col[p] = c;
                I.val[p++] = A.val_[j];
            }
            else
            {
                G.col[q] = c - A.nrow_;
                G.val[q++] = A.val_[j];
            }
        }
    }
}
} // namespace amg_kernels
} // namespace velquin
