// CSR kernels with which a process of a distributed matrix assembles its
// blocks from rows other processes sent it, and merges blocks of external
// rows into its own. Raw arrays only, so the host CSR matrix and the emulated
// accelerator's CSR matrix run the same bodies; callers check and cast the
// operands, and allocate every output and work array.
#pragma once

#include "utils/def.hpp"

#include <algorithm>
#include <cstdint>

namespace velquin
{
namespace receive_kernels
{
// Received rows in CSR form: received row r belongs to local row boundary[r].
template <typename T> struct Received
{
    int64_t        nrecv;
    const int*     boundary;
    const int*     row_ptr;
    const int64_t* col;
    const T*       val;

    // The rows come from other processes: every target row and every entry
    // range is checked against the arrays before anything is written.
    void check(int nrow, int64_t ptr_size, int64_t col_size, int64_t val_size) const
    {
        if(this->nrecv == 0)
        {
            return;
        }
        velquin_assert(ptr_size > this->nrecv);
        velquin_assert(this->row_ptr[0] >= 0);
        for(int64_t r = 0; r < this->nrecv; ++r)
        {
            velquin_assert(this->boundary[r] >= 0);
            velquin_assert(this->boundary[r] < nrow);
            velquin_assert(this->row_ptr[r] <= this->row_ptr[r + 1]);
        }
        velquin_assert(col_size >= this->row_ptr[this->nrecv]);
        velquin_assert(val_size >= this->row_ptr[this->nrecv]);
    }

    int64_t entries() const
    {
        return this->nrecv > 0 ? this->row_ptr[this->nrecv] - this->row_ptr[0] : 0;
    }
};

// Counts sit at [row + 1]; afterwards row_offset[row] is the start of row.
inline void running_sum(int nrow, int* row_offset)
{
    row_offset[0] = 0;
    for(int i = 0; i < nrow; ++i)
    {
        row_offset[i + 1] += row_offset[i];
    }
}

// The fill advanced row_offset[row] to the end of each row: one block move
// back restores the starts.
inline void restore_starts(int nrow, int* row_offset)
{
    std::copy_backward(row_offset, row_offset + nrow, row_offset + nrow + 1);
    row_offset[0] = 0;
}

// Every received entry into the rows of one block, keeping the order of
// arrival; the global columns go to global_col.
template <typename T> void ghost_count(const Received<T>& rv, int* row_offset)
{
    for(int64_t r = 0; r < rv.nrecv; ++r)
    {
        row_offset[rv.boundary[r] + 1] += rv.row_ptr[r + 1] - rv.row_ptr[r];
    }
}

template <typename T>
void ghost_fill(const Received<T>& rv, int* row_offset, T* val, int64_t* global_col)
{
    for(int64_t r = 0; r < rv.nrecv; ++r)
    {
        int& pos = row_offset[rv.boundary[r]];
        for(int j = rv.row_ptr[r]; j < rv.row_ptr[r + 1]; ++j)
        {
            global_col[pos] = rv.col[j];
            val[pos]        = rv.val[j];
            ++pos;
        }
    }
}

// Owned columns [begin, end) go to the interior block as local columns,
// every other one to the ghost block with its global column.
template <typename T>
void split_count(const Received<T>& rv, int64_t begin, int64_t end, int* int_offset,
                 int* gst_offset)
{
    for(int64_t r = 0; r < rv.nrecv; ++r)
    {
        const int row = rv.boundary[r];
        for(int j = rv.row_ptr[r]; j < rv.row_ptr[r + 1]; ++j)
        {
            const int64_t c = rv.col[j];
            if(c >= begin && c < end)
            {
                ++int_offset[row + 1];
            }
            else
            {
                ++gst_offset[row + 1];
            }
        }
    }
}

template <typename T>
void split_fill(const Received<T>& rv, int64_t begin, int64_t end, int* int_offset, int* int_col,
                T* int_val, int* gst_offset, T* gst_val, int64_t* global_col)
{
    for(int64_t r = 0; r < rv.nrecv; ++r)
    {
        const int row = rv.boundary[r];
        for(int j = rv.row_ptr[r]; j < rv.row_ptr[r + 1]; ++j)
        {
            const int64_t c = rv.col[j];
            if(c >= begin && c < end)
            {
                const int p = int_offset[row]++;
                int_col[p]  = static_cast<int>(c - begin);
                int_val[p]  = rv.val[j];
            }
            else
            {
                const int p   = gst_offset[row]++;
                gst_val[p]    = rv.val[j];
                global_col[p] = c;
            }
        }
    }
}

// The merge of a block and a block of external rows with the same rows. An
// entry's key is its column, or, with keys given, keys[column] for an entry
// of the block and ext_keys[position] for one of ext.
template <typename T> struct MergeRows
{
    int            nrow;
    const int*     row_offset;
    const int*     col;
    const T*       val;
    const int*     ext_row_offset;
    const int*     ext_col;
    const T*       ext_val;
    const int64_t* keys;     // null: plain columns
    const int64_t* ext_keys; // null: plain columns

    int row_length(int i) const
    {
        return (this->row_offset[i + 1] - this->row_offset[i])
               + (this->ext_row_offset[i + 1] - this->ext_row_offset[i]);
    }

    int max_row_length() const
    {
        int m = 0;
        for(int i = 0; i < this->nrow; ++i)
        {
            m = std::max(m, this->row_length(i));
        }
        return m;
    }

    // Keys of row i into key, the block's entries first, in storage order,
    // then ext's; order sorts them by key, equal keys in that order.
    int gather(int i, int64_t* key, int* order) const
    {
        int n = 0;
        for(int j = this->row_offset[i]; j < this->row_offset[i + 1]; ++j, ++n)
        {
            key[n] = this->keys != NULL ? this->keys[this->col[j]] : this->col[j];
        }
        for(int j = this->ext_row_offset[i]; j < this->ext_row_offset[i + 1]; ++j, ++n)
        {
            key[n] = this->ext_keys != NULL ? this->ext_keys[j] : this->ext_col[j];
        }
        for(int k = 0; k < n; ++k)
        {
            order[k] = k;
        }
        std::sort(order, order + n, [&](int a, int b) {
            return key[a] < key[b] || (key[a] == key[b] && a < b);
        });
        return n;
    }

    T value(int i, int k) const
    {
        const int own = this->row_offset[i + 1] - this->row_offset[i];
        return k < own ? this->val[this->row_offset[i] + k]
                       : this->ext_val[this->ext_row_offset[i] + k - own];
    }

    // Distinct keys per row at [i + 1] of new_offset.
    void count(int* new_offset, int64_t* key, int* order) const
    {
        new_offset[0] = 0;
        for(int i = 0; i < this->nrow; ++i)
        {
            const int n        = this->gather(i, key, order);
            int       distinct = 0;
            for(int k = 0; k < n; ++k)
            {
                if(k == 0 || key[order[k]] != key[order[k - 1]])
                {
                    ++distinct;
                }
            }
            new_offset[i + 1] = new_offset[i] + distinct;
        }
    }

    // Each row in ascending key; the value of a key sums from zero its
    // entries of the block, then those of ext, each in storage order. With
    // global_col the keys go there and new_col is left alone.
    void fill(const int* new_offset, int* new_col, T* new_val, int64_t* global_col, int64_t* key,
              int* order) const
    {
        for(int i = 0; i < this->nrow; ++i)
        {
            const int n = this->gather(i, key, order);
            int       p = new_offset[i] - 1;
            for(int k = 0; k < n; ++k)
            {
                const int64_t kk = key[order[k]];
                if(k == 0 || kk != key[order[k - 1]])
                {
                    ++p;
                    new_val[p] = static_cast<T>(0);
                    if(global_col != NULL)
                    {
                        global_col[p] = kk;
                    }
                    else
                    {
                        new_col[p] = static_cast<int>(kk);
                    }
                }
                new_val[p] += this->value(i, order[k]);
            }
        }
    }
};
} // namespace receive_kernels
} // namespace velquin
