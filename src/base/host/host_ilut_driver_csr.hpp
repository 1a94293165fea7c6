// The row workspace of the threshold incomplete LU factorization: one row at
// a time, indexed by column through jr, so that finding or creating an entry
// costs constant time. The caller owns the buffer; the workspace frees nothing
// and cleans its column map incrementally, never by clearing m entries.
#pragma once

#include "utils/def.hpp"

#include <cmath>
#include <cstddef>

namespace velquin
{
// Builds one row of an incomplete LU factorization: lower entries fill from slot 0, the diagonal
// sits at diag_pos, upper entries follow it, and jr maps a column to its slot plus one, 0 meaning
// absent. After set_buffer, each row runs initialize, next_lower until it returns false, with
// save_lower and add_to_element in between, then trim, row_size and store_row. That order also
// returns jr to all zeros, which the next row relies on.
template <typename T, typename J> class ILUTDriverCSR
{
public:
    ILUTDriverCSR(int m, int bw) : m(m), bw(bw), w_size(m < bw ? m : bw) {}

    // A copy would share the buffer but keep its own counters, so the two would overwrite each
    // other's row.
    ILUTDriverCSR(const ILUTDriverCSR&) = delete;
    ILUTDriverCSR& operator=(const ILUTDriverCSR&) = delete;

    // jr, jw and w, each starting at a 256-byte boundary of the buffer.
    size_t buffer_size() const
    {
        return jr_bytes() + block_bytes(sizeof(J) * static_cast<size_t>(w_size)) +
               block_bytes(sizeof(T) * static_cast<size_t>(w_size));
    }

    void set_buffer(void* buffer)
    {
        char* b = static_cast<char*>(buffer);
        jr = reinterpret_cast<J*>(b);
        jw = reinterpret_cast<J*>(b + jr_bytes());
        w = reinterpret_cast<T*>(b + jr_bytes() +
                                 block_bytes(sizeof(J) * static_cast<size_t>(w_size)));
        for(int i = 0; i < m; ++i)
        {
            jr[i] = 0;
        }
    }

    void initialize(const T* val, const J* col, J size, int base, J row)
    {
        this->row = row;
        len_u = 0;
        len_l = 0;
        stored_size_l = 0;
        stored_size_u = 0;
        front_work_l = 0;
        norm = 0.0;
        // With bw == m the diagonal at slot row leaves exact room on both sides: m = 5, row = 2
        // gives lower slots 0-1 and upper slots 3-4.
        diag_pos = (bw == m) ? row : bw / 2;

        for(J k = 0; k < size; ++k)
        {
            // The columns index the column map.
            velquin_assert(col[k] - base >= 0 && col[k] - base < this->m);
            // Columns are zero-based from here on, also in store_row. add_element does not look
            // for an existing entry, so the row's columns must be distinct.
            add_element(col[k] - base, val[k]);
            // Ends as the mean magnitude: 3, -4 and 5 give 4.
            norm += static_cast<double>(std::abs(val[k]));
        }

        // A row without entries has the norm of a row of zeros.
        if(size > 0)
        {
            norm /= static_cast<double>(size);
        }
    }

    bool next_lower(J& col, T& val)
    {
        if(front_work_l == len_l)
        {
            return false;
        }

        // Searched afresh on each call, since add_to_element may have appended a smaller column
        // than those waiting. Columns 5, 2, 7 come out as 2, 5, 7.
        int smallest = front_work_l;
        for(int s = front_work_l + 1; s < len_l; ++s)
        {
            if(jw[s] < jw[smallest])
            {
                smallest = s;
            }
        }

        if(smallest != front_work_l)
        {
            const J c1 = jw[front_work_l];
            const J c2 = jw[smallest];
            swap(front_work_l, smallest);
            // swap leaves jr alone; without this exchange a later update of c1 would land in the
            // wrong slot.
            const J r = jr[c1];
            jr[c1] = jr[c2];
            jr[c2] = r;
        }

        col = jw[front_work_l];
        val = w[front_work_l];
        jr[col] = 0;
        ++front_work_l;
        return true;
    }

    // Reuses slots already handed out by next_lower, so call it at most once after each successful
    // next_lower; a lower entry not saved is dropped.
    void save_lower(T val)
    {
        jw[stored_size_l] = jw[front_work_l - 1];
        w[stored_size_l] = val;
        ++stored_size_l;
    }

    void add_to_element(J col, T val)
    {
        if(jr[col] != 0)
        {
            w[jr[col] - 1] += val;
        }
        else
        {
            add_element(col, val);
        }
    }

    void trim(double tol, int p)
    {
        const double t = std::abs(tol);

        // jr is tested first because w[diag_pos] may still hold an earlier row's value. The
        // replacement scales with the row: tol 0.01 and norm 4 give about 0.0404.
        if(jr[row] == 0 || w[diag_pos] == static_cast<T>(0))
        {
            jr[row] = diag_pos + 1;
            jw[diag_pos] = row;
            w[diag_pos] = static_cast<T>((t + static_cast<double>(1e-4f)) * norm);
        }

        const double r = t * norm;
        stored_size_u = 0;
        for(int s = diag_pos + 1; s <= diag_pos + len_u; ++s)
        {
            // Cleared before the swap moves the column, and for dropped entries too.
            jr[jw[s]] = 0;
            if(static_cast<double>(std::abs(w[s])) > r)
            {
                swap(s, diag_pos + 1 + stored_size_u);
                ++stored_size_u;
            }
        }

        partition(0, stored_size_l, p);
        stored_size_l = stored_size_l < p ? stored_size_l : p;

        // With the diagonal, at most p entries remain from here on; p must be at least 1, or the
        // count turns negative.
        partition(diag_pos + 1, stored_size_u, p - 1);
        stored_size_u = stored_size_u < p - 1 ? stored_size_u : p - 1;
    }

    // Call before store_row, which clears the diagonal's mark.
    int row_size() const { return stored_size_l + stored_size_u + (jr[row] != 0 ? 1 : 0); }

    // Columns need not ascend within the lower or upper part, as partition reorders them. diag_in
    // is a position within this row and is left untouched without a diagonal.
    bool store_row(T* val, J* col, J& diag_in)
    {
        int n = 0;
        for(int s = 0; s < stored_size_l; ++s, ++n)
        {
            val[n] = w[s];
            col[n] = jw[s];
        }

        const bool has_diag = (jr[row] != 0);
        if(has_diag)
        {
            diag_in = stored_size_l;
            val[n] = w[diag_pos];
            col[n] = jw[diag_pos];
            ++n;
            jr[row] = 0;
        }

        for(int s = diag_pos + 1; s < diag_pos + 1 + stored_size_u; ++s, ++n)
        {
            val[n] = w[s];
            col[n] = jw[s];
        }
        return has_diag;
    }

private:
    // Adds a whole block even to exact multiples, unlike jr_bytes: 256 gives 512.
    static size_t block_bytes(size_t bytes) { return (bytes / 256 + 1) * 256; }

    size_t jr_bytes() const
    {
        const size_t bytes = sizeof(J) * static_cast<size_t>(m);
        return (bytes + 255) / 256 * 256;
    }

    void add_element(J col, T val)
    {
        if(col < row)
        {
            velquin_assert(this->len_l < this->w_size);
            jw[len_l] = col;
            w[len_l] = val;
            ++len_l;
            jr[col] = len_l;
        }
        else if(col == row)
        {
            jw[diag_pos] = col;
            w[diag_pos] = val;
            jr[col] = diag_pos + 1;
        }
        else
        {
            const int at = diag_pos + 1 + len_u;
            velquin_assert(at < this->w_size);
            jw[at] = col;
            w[at] = val;
            jr[col] = at + 1;
            ++len_u;
        }
    }

    void swap(int index1, int index2)
    {
        const J c = jw[index1];
        jw[index1] = jw[index2];
        jw[index2] = c;
        const T v = w[index1];
        w[index1] = w[index2];
        w[index2] = v;
    }

    // Moves the p entries of largest magnitude among [begin, begin + size) to
    // the front of that range, in no particular order.
    void partition(int begin, int size, int p)
    {
        if(size <= p || p <= 0)
        {
            return;
        }

        // Quickselect, descending: magnitudes 3, 5, 1, 4 with p = 2 become 4, 5, 3, 1 around pivot
        // 3, which lands at position 2 and ends the search. jr needs no update, because these
        // columns were already cleared from it.
        int left = begin;
        int right = begin + size;
        while(left < right)
        {
            const double pivot = static_cast<double>(std::abs(w[left]));
            int part = left + 1;
            for(int i = left + 1; i < right; ++i)
            {
                if(static_cast<double>(std::abs(w[i])) > pivot)
                {
                    swap(part, i);
                    ++part;
                }
            }
            swap(left, part - 1);

            const int pos = part - 1;
            if(pos - begin == p)
            {
                return;
            }
            if(pos - begin > p)
            {
                right = pos;
            }
            else
            {
                left = pos + 1;
            }
        }
    }

    T* w = nullptr;
    J* jw = nullptr;
    J* jr = nullptr;
    int m;
    int row = 0;
    int bw;
    int w_size;
    int diag_pos = 0;
    int len_u = 0;
    int len_l = 0;
    int stored_size_l = 0;
    int stored_size_u = 0;
    int front_work_l = 0;
    double norm = 0.0;
};
} // namespace velquin
