// CSR kernels that build or reorder structure: transposes, sorts, the
// compression, the fingerprint, row and column vectors, the symmetric
// permutation, the orderings and colourings, the sparse products and sums.
// Like the kernels of host_csr_kernels.hpp they work on the storage record
// and raw arrays only, so the host CSR matrix and the emulated accelerator's
// CSR matrix call the same bodies. A kernel that builds a new structure
// comes as a counting pass and a filling pass; the caller allocates the
// output and every work array from its own backend and passes it in.
#pragma once

#include "base/host/host_csr_kernels.hpp"
#include "base/matrix_formats.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <map>
#include <utility>

namespace velquin
{
namespace csr_kernels
{
// |v| widened to double: float values and the modulus of complex float are
// taken in float first, as the drop tests and the fingerprint define them.
template <typename T> inline double magnitude(const T& v)
{
    return static_cast<double>(std::abs(v));
}

// The non-zero test of the dense-to-sparse steps: a NaN is stored, -0 is not.
template <typename T> inline bool is_nonzero(const T& v)
{
    return v != static_cast<T>(0);
}

// Position of the first entry of [from, end) with column c, -1 when none.
template <typename I, typename J> inline J find_column(const I* col, J from, J end, I c)
{
    for(J q = from; q < end; ++q)
    {
        if(col[q] == c)
        {
            return q;
        }
    }
    return -1;
}

// Stable in-place insertion sort of the entries [begin, end) by column: the
// order of a stable bubble sort, linear on nearly sorted rows.
template <typename T, typename I, typename J>
inline void sort_entries(I* col, T* val, J begin, J end)
{
    for(J k = begin + 1; k < end; ++k)
    {
        const I c = col[k];
        const T v = val[k];
        J j = k;
        while(j > begin && col[j - 1] > c)
        {
            col[j] = col[j - 1];
            val[j] = val[j - 1];
            --j;
        }
        col[j] = c;
        val[j] = v;
    }
}

// Sorts every row by column; row offsets unchanged.
template <typename T, typename I, typename J> void sort_rows(int nrow, MatrixCSR<T, I, J>& A)
{
    for(int i = 0; i < nrow; ++i)
    {
        sort_entries(A.col, A.val, A.row_offset[i], A.row_offset[i + 1]);
    }
}

// Transpose by a counting sort on the columns. At holds ncol + 1 zeroed
// offsets and nnz entries; every output row lists its source rows ascending.
// Returns the final offset, which equals nnz.
template <typename T, typename I, typename J>
J transpose(int nrow, int ncol, int64_t nnz, const MatrixCSR<T, I, J>& A, MatrixCSR<T, I, J>& At)
{
    if(nnz <= 0)
    {
        return 0;
    }

    for(int64_t k = 0; k < nnz; ++k)
    {
        ++At.row_offset[A.col[k] + 1];
    }

    for(int i = 0; i < ncol; ++i)
    {
        At.row_offset[i + 1] += At.row_offset[i];
    }

    for(int r = 0; r < nrow; ++r)
    {
        for(J k = A.row_offset[r]; k < A.row_offset[r + 1]; ++k)
        {
            const I c = A.col[k];
            const J p = At.row_offset[c];
            At.col[p] = r;
            At.val[p] = A.val[k];
            At.row_offset[c] = p + 1;
        }
    }

    // Offset c now ends row c: shift the offsets back by one place.
    J shift = 0;
    for(int i = 0; i < ncol; ++i)
    {
        const J end = At.row_offset[i];
        At.row_offset[i] = shift;
        shift = end;
    }
    At.row_offset[ncol] = shift;

    return shift;
}

// Compression: an entry stays when it is diagonal or |a| > drop_off (a NaN
// off the diagonal goes). new_offset receives nrow + 1 offsets.
template <typename T, typename I>
inline bool compress_keeps(int i, I j, const T& v, double drop_off)
{
    return j == i || magnitude(v) > drop_off;
}

template <typename T, typename I, typename J>
void compress_count(int nrow, const MatrixCSR<T, I, J>& A, double drop_off, J* new_offset)
{
    new_offset[0] = 0;
    for(int i = 0; i < nrow; ++i)
    {
        J kept = 0;
        for(J k = A.row_offset[i]; k < A.row_offset[i + 1]; ++k)
        {
            if(compress_keeps(i, A.col[k], A.val[k], drop_off))
            {
                ++kept;
            }
        }
        new_offset[i + 1] = new_offset[i] + kept;
    }
}

// out.row_offset holds the counted offsets; kept entries keep their order.
template <typename T, typename I, typename J>
void compress_fill(int nrow, const MatrixCSR<T, I, J>& A, double drop_off, MatrixCSR<T, I, J>& out)
{
    for(int i = 0; i < nrow; ++i)
    {
        J pos = out.row_offset[i];
        for(J k = A.row_offset[i]; k < A.row_offset[i + 1]; ++k)
        {
            if(compress_keeps(i, A.col[k], A.val[k], drop_off))
            {
                out.col[pos] = A.col[k];
                out.val[pos] = A.val[k];
                ++pos;
            }
        }
    }
}

// The fingerprint. All key arithmetic wraps modulo 2^64, so it runs on
// unsigned values; the shift is arithmetic (the sign propagates).
namespace key_detail
{
inline uint64_t fold(uint64_t key)
{
    const int64_t s = static_cast<int64_t>(key);
    // arithmetic right shift by 16, spelled out for negative values
    const int64_t shifted = s >= 0 ? (s >> 16) : ~((~s) >> 16);
    return key ^ static_cast<uint64_t>(shifted);
}

template <typename V> inline int sgn(V x)
{
    return (x > 0) - (x < 0);
}

inline uint64_t bits_of(double d)
{
    uint64_t b;
    std::memcpy(&b, &d, sizeof(b));
    return b;
}
} // namespace key_detail

// Complex values are compared with zero by their real parts, so no value
// type needs an ordering of complex numbers.
template <typename T, typename I, typename J>
void key(int nrow, const MatrixCSR<T, I, J>& A, int64_t& row_key, int64_t& col_key,
         int64_t& val_key)
{
    using key_detail::fold;
    using key_detail::sgn;

    uint64_t rk = 0;
    uint64_t ck = 0;
    uint64_t vk = 0;

    int32_t row_sign = 1;
    int32_t row_tmp = 0x12345678;
    const int32_t row_mask = 0x09876543;

    int32_t col_tmp = 0x23456789;
    const uint32_t col_mask = 0x98765432u;

    int32_t val_sign = 1;
    int32_t val_tmp = 0x34567890;
    const uint64_t val_mask = 0xFFFFFFFF87654321ull;

    for(int i = 0; i < nrow; ++i)
    {
        const int32_t m = static_cast<int32_t>(A.row_offset[i]) & row_mask;
        // sign times previous term in 32 bits (|row_tmp| < 2^31), then the
        // product with m in 64 bits
        const int32_t st = row_sign * row_tmp;
        rk += static_cast<uint64_t>(static_cast<int64_t>(st) * static_cast<int64_t>(m));
        rk = fold(rk);
        row_sign = sgn(row_tmp - m);
        row_tmp = m;

        for(J k = A.row_offset[i]; k < A.row_offset[i + 1]; ++k)
        {
            const int32_t t = static_cast<int32_t>(static_cast<uint32_t>(A.col[k]) | col_mask);
            ck += static_cast<uint64_t>(static_cast<int64_t>(col_tmp) * static_cast<int64_t>(t));
            ck = fold(ck);
            col_tmp = t;

            const uint64_t b = key_detail::bits_of(magnitude(A.val[k]));
            const uint64_t vu = b | val_mask;
            const int64_t v = static_cast<int64_t>(vu);
            // val_tmp always has bit 31 set after the first entry but is never
            // -2^31, so the 32-bit product cannot overflow
            const int32_t sv = val_sign * val_tmp;
            vk += static_cast<uint64_t>(static_cast<int64_t>(sv) * v);
            vk = fold(vk);
            if(real_part(A.val[k]) > 0)
            {
                vk ^= b;
            }
            else
            {
                vk |= b;
            }
            val_sign = sgn(static_cast<int64_t>(val_tmp) - v);
            val_tmp = static_cast<int32_t>(static_cast<uint32_t>(vu & 0xFFFFFFFFull));
        }
    }

    row_key = static_cast<int64_t>(rk);
    col_key = static_cast<int64_t>(ck);
    val_key = static_cast<int64_t>(vk);
}

// Row and column vectors.

// vec[i] = the first stored (i, idx), 0 when the row stores none.
template <typename T, typename I, typename J>
void extract_column(int nrow, const MatrixCSR<T, I, J>& A, int idx, T* vec)
{
    for(int i = 0; i < nrow; ++i)
    {
        vec[i] = static_cast<T>(0);
        for(J k = A.row_offset[i]; k < A.row_offset[i + 1]; ++k)
        {
            if(A.col[k] == idx)
            {
                vec[i] = A.val[k];
                break;
            }
        }
    }
}

// vec[c] = a for every entry (idx, c, a), in storage order (the last of a
// repeated column wins); vec is zeroed by the caller.
template <typename T, typename I, typename J>
void extract_row(const MatrixCSR<T, I, J>& A, int idx, T* vec)
{
    for(J k = A.row_offset[idx]; k < A.row_offset[idx + 1]; ++k)
    {
        vec[A.col[k]] = A.val[k];
    }
}

// Column idx replaced by the non-zeros of vec. A row keeps every entry of
// another column and gains one entry when vec[i] is non-zero; the count
// does not depend on the order of the row or on repeats of column idx.
template <typename T, typename I, typename J>
void replace_column_count(int nrow, const MatrixCSR<T, I, J>& A, int idx, const T* vec,
                          J* new_offset)
{
    new_offset[0] = 0;
    for(int i = 0; i < nrow; ++i)
    {
        J len = is_nonzero(vec[i]) ? 1 : 0;
        for(J k = A.row_offset[i]; k < A.row_offset[i + 1]; ++k)
        {
            if(A.col[k] != idx)
            {
                ++len;
            }
        }
        new_offset[i + 1] = new_offset[i] + len;
    }
}

// Every entry of column idx is skipped; the new entry goes before the first
// column greater than idx, or to the end of the row. With sorted rows that
// is its sorted place.
template <typename T, typename I, typename J>
void replace_column_fill(int nrow, const MatrixCSR<T, I, J>& A, int idx, const T* vec,
                         MatrixCSR<T, I, J>& out)
{
    for(int i = 0; i < nrow; ++i)
    {
        J pos = out.row_offset[i];
        bool insert = is_nonzero(vec[i]);
        for(J k = A.row_offset[i]; k < A.row_offset[i + 1]; ++k)
        {
            const I c = A.col[k];
            if(c == idx)
            {
                continue;
            }
            if(insert && c > idx)
            {
                out.col[pos] = idx;
                out.val[pos] = vec[i];
                ++pos;
                insert = false;
            }
            out.col[pos] = c;
            out.val[pos] = A.val[k];
            ++pos;
        }
        if(insert)
        {
            out.col[pos] = idx;
            out.val[pos] = vec[i];
        }
    }
}

// Row idx replaced by the non-zeros of vec (ncol values), in ascending
// column order; the rows after it shift by the change of its length.
template <typename T, typename I, typename J>
void replace_row_count(int nrow, int ncol, const MatrixCSR<T, I, J>& A, int idx, const T* vec,
                       J* new_offset)
{
    J k = 0;
    for(int j = 0; j < ncol; ++j)
    {
        if(is_nonzero(vec[j]))
        {
            ++k;
        }
    }

    const J shift = k - (A.row_offset[idx + 1] - A.row_offset[idx]);
    for(int i = 0; i <= nrow; ++i)
    {
        new_offset[i] = A.row_offset[i] + (i > idx ? shift : 0);
    }
}

template <typename T, typename I, typename J>
void replace_row_fill(int nrow, int ncol, const MatrixCSR<T, I, J>& A, int idx, const T* vec,
                      MatrixCSR<T, I, J>& out)
{
    for(int i = 0; i < nrow; ++i)
    {
        J pos = out.row_offset[i];
        if(i == idx)
        {
            for(int j = 0; j < ncol; ++j)
            {
                if(is_nonzero(vec[j]))
                {
                    out.col[pos] = j;
                    out.val[pos] = vec[j];
                    ++pos;
                }
            }
            continue;
        }
        for(J k = A.row_offset[i]; k < A.row_offset[i + 1]; ++k)
        {
            out.col[pos] = A.col[k];
            out.val[pos] = A.val[k];
            ++pos;
        }
    }
}

// Symmetric permutation, entry (i, j) to (perm[i], perm[j]).
//
// First pass: the new offsets (nrow + 1). Returns false, with only
// new_offset written, when perm is not a permutation of 0 .. nrow - 1: each
// target row stores its length plus one, so a position already taken shows
// as non-zero and serves as the marker of the repeat test.
template <typename T, typename I, typename J>
bool permute_offsets(int nrow, const MatrixCSR<T, I, J>& A, const int* perm, J* new_offset)
{
    for(int r = 0; r <= nrow; ++r)
    {
        new_offset[r] = 0;
    }

    for(int i = 0; i < nrow; ++i)
    {
        const int p = perm[i];
        if(p < 0 || p >= nrow || new_offset[p + 1] != 0)
        {
            return false;
        }
        new_offset[p + 1] = A.row_offset[i + 1] - A.row_offset[i] + 1;
    }

    for(int r = 0; r < nrow; ++r)
    {
        new_offset[r + 1] = new_offset[r] + (new_offset[r + 1] - 1);
    }

    return true;
}

// Second pass: the entries, through nnz columns and values of scratch. The
// matrix's own col and val are rewritten in place, every new row sorted by
// an insertion that keeps entries of equal columns in their order; the
// caller then installs new_offset as the row offsets.
template <typename T, typename I, typename J>
void permute_entries(int nrow, MatrixCSR<T, I, J>& A, const int* perm, const J* new_offset,
                     I* tmp_col, T* tmp_val)
{
    for(int i = 0; i < nrow; ++i)
    {
        J dst = new_offset[perm[i]];
        for(J k = A.row_offset[i]; k < A.row_offset[i + 1]; ++k)
        {
            tmp_col[dst] = A.col[k];
            tmp_val[dst] = A.val[k];
            ++dst;
        }
    }

    for(int r = 0; r < nrow; ++r)
    {
        const J base = new_offset[r];
        const J len = new_offset[r + 1] - base;
        for(J j = 0; j < len; ++j)
        {
            const I c = perm[tmp_col[base + j]];
            const T v = tmp_val[base + j];
            J k = j;
            while(k > 0 && A.col[base + k - 1] > c)
            {
                A.col[base + k] = A.col[base + k - 1];
                A.val[base + k] = A.val[base + k - 1];
                --k;
            }
            A.col[base + k] = c;
            A.val[base + k] = v;
        }
    }
}

// Orderings. perm[i] is the new index of old row i.

// Cuthill-McKee from row 0. work holds 4 nrow ints: degrees, markers, the
// current and the next level. The children of each parent are sorted
// stably by degree among themselves; an exhausted component restarts at the
// lowest unreached row, the scan resuming where it stopped.
template <typename T, typename I, typename J>
void cmk(int nrow, const MatrixCSR<T, I, J>& A, int* perm, int* work)
{
    int* degree = work;
    int* marker = work + nrow;
    int* current = work + 2 * static_cast<int64_t>(nrow);
    int* next = work + 3 * static_cast<int64_t>(nrow);

    for(int k = 0; k < nrow; ++k)
    {
        marker[k] = 0;
        int d = 0;
        for(J j = A.row_offset[k]; j < A.row_offset[k + 1]; ++j)
        {
            if(A.col[j] != k)
            {
                ++d;
            }
        }
        degree[k] = d;
    }

    if(nrow <= 0)
    {
        return;
    }

    current[0] = 0;
    perm[0] = 0;
    marker[0] = 1;
    int level_len = 1;
    int next_index = 1;
    int restart = 0;

    const auto by_degree = [degree](int a, int b) { return degree[a] < degree[b]; };

    while(next_index < nrow)
    {
        int next_len = 0;
        for(int l = 0; l < level_len; ++l)
        {
            const int h = current[l];
            const int first = next_len;
            for(J j = A.row_offset[h]; j < A.row_offset[h + 1]; ++j)
            {
                const int c = A.col[j];
                if(c != h && marker[c] == 0)
                {
                    next[next_len++] = c;
                    marker[c] = 1;
                }
            }

            // Both sorts are stable and give one order; insertion suits the
            // usual few children.
            if(next_len - first <= 16)
            {
                for(int q = first + 1; q < next_len; ++q)
                {
                    const int r = next[q];
                    int s = q;
                    while(s > first && degree[next[s - 1]] > degree[r])
                    {
                        next[s] = next[s - 1];
                        --s;
                    }
                    next[s] = r;
                }
            }
            else
            {
                std::stable_sort(next + first, next + next_len, by_degree);
            }

            for(int q = first; q < next_len; ++q)
            {
                perm[next[q]] = next_index++;
            }
        }

        if(next_len > 0)
        {
            std::swap(current, next);
            level_len = next_len;
            continue;
        }

        while(restart < nrow && marker[restart] != 0)
        {
            ++restart;
        }
        if(restart >= nrow)
        {
            // every marked row is numbered, so this cannot be reached while
            // rows remain; it guards the loop all the same
            break;
        }
        current[0] = restart;
        perm[restart] = next_index++;
        marker[restart] = 1;
        level_len = 1;
    }
}

// Rows by increasing number of stored entries, equal lengths in row order.
template <typename T, typename I, typename J>
void connectivity_order(int nrow, const MatrixCSR<T, I, J>& A, int* perm)
{
    std::multimap<int, int> by_length;
    for(int i = 0; i < nrow; ++i)
    {
        by_length.insert(
            std::make_pair(static_cast<int>(A.row_offset[i + 1] - A.row_offset[i]), i));
    }

    int k = 0;
    for(const auto& entry : by_length)
    {
        perm[entry.second] = k++;
    }
}

// Greedy first-fit colouring in row order; rows are coupled through entries
// in either direction. t_offset (nrow + 1) and t_row (nnz) receive the
// transpose pattern, color (nrow) the colours from 1, flags (nrow + 2) is
// scratch. Returns the number of colours.
template <typename T, typename I, typename J>
int multicoloring_colour(int nrow, int64_t nnz, const MatrixCSR<T, I, J>& A, J* t_offset, I* t_row,
                         int* color, char* flags)
{
    for(int i = 0; i <= nrow; ++i)
    {
        t_offset[i] = 0;
    }
    for(int64_t k = 0; k < nnz; ++k)
    {
        ++t_offset[A.col[k] + 1];
    }
    for(int i = 0; i < nrow; ++i)
    {
        t_offset[i + 1] += t_offset[i];
    }
    for(int r = 0; r < nrow; ++r)
    {
        for(J k = A.row_offset[r]; k < A.row_offset[r + 1]; ++k)
        {
            t_row[t_offset[A.col[k]]++] = r;
        }
    }
    // t_offset[c] now ends column c: shift back
    for(int c = nrow; c > 0; --c)
    {
        t_offset[c] = t_offset[c - 1];
    }
    t_offset[0] = 0;

    for(int i = 0; i < nrow; ++i)
    {
        color[i] = 0;
    }

    int num_colors = 0;
    for(int i = 0; i < nrow; ++i)
    {
        color[i] = 1;
        std::memset(flags, 0, static_cast<size_t>(num_colors) + 2);

        for(J k = A.row_offset[i]; k < A.row_offset[i + 1]; ++k)
        {
            if(A.col[k] != i)
            {
                flags[color[A.col[k]]] = 1;
            }
        }
        for(J k = t_offset[i]; k < t_offset[i + 1]; ++k)
        {
            if(t_row[k] != i)
            {
                flags[color[t_row[k]]] = 1;
            }
        }

        // uncoloured rows flag colour 0, which is never chosen; the search
        // ends at num_colors + 1 at the latest
        while(flags[color[i]] != 0)
        {
            ++color[i];
        }

        num_colors = std::max(num_colors, color[i]);
    }

    return num_colors;
}

// Rows per colour into sizes (num_colors), then perm: colour 1 first, rows
// ascending within a colour. offsets (num_colors) is scratch.
inline void multicoloring_permutation(int nrow, const int* color, int num_colors, int* sizes,
                                      int* offsets, int* perm)
{
    for(int c = 0; c < num_colors; ++c)
    {
        sizes[c] = 0;
    }
    for(int i = 0; i < nrow; ++i)
    {
        ++sizes[color[i] - 1];
    }

    if(num_colors > 0)
    {
        offsets[0] = 0;
    }
    for(int c = 1; c < num_colors; ++c)
    {
        offsets[c] = offsets[c - 1] + sizes[c - 1];
    }

    for(int i = 0; i < nrow; ++i)
    {
        perm[i] = offsets[color[i] - 1]++;
    }
}

// Greedy maximal independent set in row order, independent for couplings in
// either direction; state (nrow) is scratch. The set takes the first size
// positions, the other rows follow, both groups in row order. Returns size.
template <typename T, typename I, typename J>
int maximal_independent_set(int nrow, const MatrixCSR<T, I, J>& A, int* state, int* perm)
{
    for(int i = 0; i < nrow; ++i)
    {
        state[i] = 0;
    }

    int size = 0;
    for(int i = 0; i < nrow; ++i)
    {
        if(state[i] != 0)
        {
            continue;
        }

        bool excluded = false;
        for(J k = A.row_offset[i]; k < A.row_offset[i + 1]; ++k)
        {
            if(A.col[k] != i && state[A.col[k]] == 1)
            {
                excluded = true;
                break;
            }
        }

        if(excluded)
        {
            state[i] = -1;
            continue;
        }

        state[i] = 1;
        ++size;
        for(J k = A.row_offset[i]; k < A.row_offset[i + 1]; ++k)
        {
            if(A.col[k] != i)
            {
                state[A.col[k]] = -1;
            }
        }
    }

    int pos = 0;
    for(int i = 0; i < nrow; ++i)
    {
        if(state[i] == 1)
        {
            perm[i] = pos++;
        }
        else
        {
            perm[i] = size + i - pos;
        }
    }

    return size;
}

// Rows that store their diagonal first, the others after, both in row
// order. Returns the number of rows with a stored diagonal.
template <typename T, typename I, typename J>
int zero_block_permutation(int nrow, const MatrixCSR<T, I, J>& A, int* perm)
{
    const auto has_diagonal = [&A](int i)
    {
        for(J k = A.row_offset[i]; k < A.row_offset[i + 1]; ++k)
        {
            if(A.col[k] == i)
            {
                return true;
            }
        }
        return false;
    };

    int size = 0;
    for(int i = 0; i < nrow; ++i)
    {
        if(has_diagonal(i))
        {
            ++size;
        }
    }

    int k_nz = 0;
    int k_z = size;
    for(int i = 0; i < nrow; ++i)
    {
        perm[i] = has_diagonal(i) ? k_nz++ : k_z++;
    }

    return size;
}

// Sparse products C = L R.
//
// Counting pass of the full and the symbolic product: row_offset (n + 1)
// receives the offsets of the distinct columns of every product row. marker
// holds one int per column of R; it is left at -1. Returns the number of
// entries of the product, counted in 64 bits: when it exceeds what J holds,
// the offsets are not valid and the caller must refuse the product.
template <typename T, typename I, typename J>
int64_t matmat_count(int n, int m, const MatrixCSR<T, I, J>& L, const MatrixCSR<T, I, J>& R,
                  int* marker, J* row_offset)
{
    for(int c = 0; c < m; ++c)
    {
        marker[c] = -1;
    }

    row_offset[0] = 0;
    for(int ia = 0; ia < n; ++ia)
    {
        J count = 0;
        for(J ja = L.row_offset[ia]; ja < L.row_offset[ia + 1]; ++ja)
        {
            const I ca = L.col[ja];
            // without a branch: whether a column is new is hard to predict
            for(J jb = R.row_offset[ca]; jb < R.row_offset[ca + 1]; ++jb)
            {
                const I cb = R.col[jb];
                count += (marker[cb] != ia) ? 1 : 0;
                marker[cb] = ia;
            }
        }
        row_offset[ia + 1] = count;
    }

    for(int c = 0; c < m; ++c)
    {
        marker[c] = -1;
    }

    int64_t total = 0;
    for(int ia = 0; ia < n; ++ia)
    {
        total += row_offset[ia + 1];
        row_offset[ia + 1] = static_cast<J>(total);
    }
    return total;
}

// One row of the full product from position row_begin on; returns the end
// of the row. The marker holds the position of a column in the row being
// filled; a position before the row's start counts as absent, so the marker
// is never cleared between rows. Columns stand in the order in which they
// are first met, values are the plain products summed in the order of the
// left row; nothing is dropped. last is the left factor's last entry.
template <typename T, typename I, typename J>
inline J matmat_row(int ia, const MatrixCSR<T, I, J>& L, const MatrixCSR<T, I, J>& R, int* marker,
                    J row_begin, J last, MatrixCSR<T, I, J>& C)
{
    J row_end = row_begin;
    for(J ja = L.row_offset[ia]; ja < L.row_offset[ia + 1]; ++ja)
    {
        const I ca = L.col[ja];
        const T va = L.val[ja];
        // the right rows of the left entries a few places ahead are fetched
        // early, their offsets first
        __builtin_prefetch(R.row_offset + L.col[ahead_of(ja, 8, last)]);
        const J near = R.row_offset[L.col[ahead_of(ja, 4, last)]];
        __builtin_prefetch(R.col + near);
        __builtin_prefetch(R.val + near);
        for(J jb = R.row_offset[ca]; jb < R.row_offset[ca + 1]; ++jb)
        {
            const I cb = R.col[jb];
            const T vb = R.val[jb];
            if(marker[cb] < row_begin)
            {
                marker[cb] = row_end;
                C.col[row_end] = cb;
                C.val[row_end] = va * vb;
                ++row_end;
            }
            else
            {
                C.val[marker[cb]] = C.val[marker[cb]] + va * vb;
            }
        }
    }
    return row_end;
}

// Filling pass of the full product: C.row_offset holds the counted offsets,
// marker is at -1. The caller sorts the rows afterwards.
template <typename T, typename I, typename J>
void matmat_fill(int n, const MatrixCSR<T, I, J>& L, const MatrixCSR<T, I, J>& R, int* marker,
                 MatrixCSR<T, I, J>& C)
{
    for(int ia = 0; ia < n; ++ia)
    {
        matmat_row(ia, L, R, marker, C.row_offset[ia], L.row_offset[n] - 1, C);
    }
}

// The number of products the full product forms, a bound of its entries:
// the lengths of the right rows that the left entries name. The largest
// bound of a single row goes to *row_bound.
template <typename T, typename I, typename J>
int64_t matmat_bound(int n, const MatrixCSR<T, I, J>& L, const MatrixCSR<T, I, J>& R,
                     int64_t* row_bound)
{
    int64_t bound = 0;
    int64_t longest = 0;
    for(int ia = 0; ia < n; ++ia)
    {
        int64_t row = 0;
        for(J ja = L.row_offset[ia]; ja < L.row_offset[ia + 1]; ++ja)
        {
            row += R.row_offset[L.col[ja] + 1] - R.row_offset[L.col[ja]];
        }
        bound += row;
        longest = std::max(longest, row);
    }
    *row_bound = longest;
    return bound;
}

// Sorts the row [begin, end) of a product by column. Its columns are
// distinct and marker[c] is the place of column c in the row: when the
// columns span few 64-bit words, a bitmap of them (bits, all clear, left
// clear) lists them in order and the values follow through scratch (room
// for the row); otherwise, and for short rows, insertion sort.
template <typename T, typename I, typename J>
inline void sort_product_row(MatrixCSR<T, I, J>& C, J begin, J end, const int* marker,
                             uint64_t* bits, T* scratch)
{
    const J len = end - begin;
    if(len < 16)
    {
        sort_entries(C.col, C.val, begin, end);
        return;
    }
    I lo = C.col[begin];
    I hi = lo;
    for(J k = begin + 1; k < end; ++k)
    {
        lo = std::min(lo, C.col[k]);
        hi = std::max(hi, C.col[k]);
    }
    const int64_t first = static_cast<int64_t>(lo) >> 6;
    const int64_t last = static_cast<int64_t>(hi) >> 6;
    if(last - first + 1 > 8 * static_cast<int64_t>(len))
    {
        sort_entries(C.col, C.val, begin, end);
        return;
    }
    for(J k = begin; k < end; ++k)
    {
        const I c = C.col[k];
        bits[c >> 6] |= uint64_t(1) << (c & 63);
        scratch[k - begin] = C.val[k];
    }
    J q = begin;
    for(int64_t w = first; w <= last; ++w)
    {
        uint64_t word = bits[w];
        bits[w] = 0;
        while(word != 0)
        {
            const I c = static_cast<I>(w * 64 + __builtin_ctzll(word));
            word &= word - 1;
            C.col[q] = c;
            C.val[q] = scratch[marker[c] - begin];
            ++q;
        }
    }
}

// The full product in one pass, without counting first: C.col and C.val
// hold room for the bound, marker (one int per column of R) is at -1, bits
// holds (ncol(R) + 63) / 64 clear words and scratch room for the longest
// row. The rows are packed one after the other and each is sorted by column
// while it is at hand; the offsets are written as the rows end. Returns the
// number of entries. The values are those of the counted passes, bit for bit.
template <typename T, typename I, typename J>
int64_t matmat_fill_sorted(int n, const MatrixCSR<T, I, J>& L, const MatrixCSR<T, I, J>& R,
                           int* marker, uint64_t* bits, T* scratch, MatrixCSR<T, I, J>& C)
{
    C.row_offset[0] = 0;
    J row_end = 0;
    for(int ia = 0; ia < n; ++ia)
    {
        const J row_begin = row_end;
        row_end = matmat_row(ia, L, R, marker, row_begin, L.row_offset[n] - 1, C);
        sort_product_row(C, row_begin, row_end, marker, bits, scratch);
        C.row_offset[ia + 1] = row_end;
    }
    return row_end;
}

// Rows first, first + 1, ... of the full product L M into the block record
// B (row_offset room for max_rows + 1, col and val for room entries), each
// sorted as matmat_fill_sorted sorts it, as many as fit (at least one): a
// row is taken while room holds the longest row (longest) past the block's
// end, so room must hold it. marker (one int per column of M) is at -1 and
// is left so; bits and scratch as sort_product_row wants them; last is L's
// last entry. Returns the number of rows; B.row_offset holds their offsets.
template <typename T, typename I, typename J>
int matmat_block(int first, int n, const MatrixCSR<T, I, J>& L, const MatrixCSR<T, I, J>& M,
                 int* marker, J last, int max_rows, int64_t room, int64_t longest, uint64_t* bits,
                 T* scratch, MatrixCSR<T, I, J>& B)
{
    B.row_offset[0] = 0;
    J end = 0;
    int rows = 0;
    while((first + rows < n) && (rows < max_rows) && (end + longest <= room))
    {
        const J begin = end;
        end = matmat_row(first + rows, L, M, marker, begin, last, B);
        sort_product_row(B, begin, end, marker, bits, scratch);
        ++rows;
        B.row_offset[rows] = end;
    }
    for(J k = 0; k < end; ++k)
    {
        marker[B.col[k]] = -1;
    }
    return rows;
}

// The entries that row r of B forms with R: the lengths of the rows of R
// that it names, at most ncol, the columns of R.
template <typename T, typename I, typename J>
int64_t block_row_bound(int r, const MatrixCSR<T, I, J>& B, const MatrixCSR<T, I, J>& R, int ncol)
{
    int64_t bound = 0;
    for(J k = B.row_offset[r]; k < B.row_offset[r + 1]; ++k)
    {
        bound += R.row_offset[B.col[k] + 1] - R.row_offset[B.col[k]];
    }
    return std::min(bound, static_cast<int64_t>(ncol));
}

// Filling pass of the symbolic product: the distinct columns only; the
// values (zeroed by the caller) are not touched. The caller sorts the rows.
template <typename T, typename I, typename J>
void matmat_fill_pattern(int n, const MatrixCSR<T, I, J>& L, const MatrixCSR<T, I, J>& R,
                         int* marker, MatrixCSR<T, I, J>& C)
{
    for(int ia = 0; ia < n; ++ia)
    {
        const J row_begin = C.row_offset[ia];
        J row_end = row_begin;
        for(J ja = L.row_offset[ia]; ja < L.row_offset[ia + 1]; ++ja)
        {
            const I ca = L.col[ja];
            for(J jb = R.row_offset[ca]; jb < R.row_offset[ca + 1]; ++jb)
            {
                const I cb = R.col[jb];
                if(marker[cb] < row_begin)
                {
                    marker[cb] = row_end;
                    C.col[row_end] = cb;
                    ++row_end;
                }
            }
        }
    }
}

// Numeric product on a prepared pattern: every product a_ik b_kj is added to
// the first stored (i, j) of C; a product outside C's pattern is dropped.
// The stored values are not cleared first.
template <typename T, typename I, typename J>
void matmat_numeric(int n, const MatrixCSR<T, I, J>& A, const MatrixCSR<T, I, J>& B,
                    MatrixCSR<T, I, J>& C)
{
    for(int i = 0; i < n; ++i)
    {
        for(J j = A.row_offset[i]; j < A.row_offset[i + 1]; ++j)
        {
            const I ii = A.col[j];
            for(J k = B.row_offset[ii]; k < B.row_offset[ii + 1]; ++k)
            {
                for(J p = C.row_offset[i]; p < C.row_offset[i + 1]; ++p)
                {
                    if(C.col[p] == B.col[k])
                    {
                        C.val[p] = C.val[p] + A.val[j] * B.val[k];
                        break;
                    }
                }
            }
        }
    }
}

// Sums.

// this := alpha this + beta mat on this matrix's pattern; entries of mat
// outside it are ignored. An entry of this matrix takes the first entry of
// mat with its column at or after a cursor that follows the matches, so
// rows in one column order cost one comparison per entry. On a miss the
// rest of the row, before the cursor, is searched too, so that unsorted
// rows lose no term; a match found there is taken only by the first entry
// of this row with that column, so no term of mat is added twice. With
// sorted rows the second search never finds anything.
template <typename T, typename I, typename J>
void add_on_pattern(int nrow, MatrixCSR<T, I, J>& A, const MatrixCSR<T, I, J>& B, T alpha, T beta)
{
    for(int i = 0; i < nrow; ++i)
    {
        const J a_begin = A.row_offset[i];
        const J begin = B.row_offset[i];
        const J end = B.row_offset[i + 1];
        J cursor = begin;
        for(J p = a_begin; p < A.row_offset[i + 1]; ++p)
        {
            const I c = A.col[p];
            J q = find_column(B.col, cursor, end, c);
            if(q < 0)
            {
                q = find_column(B.col, begin, cursor, c);
                if(q >= 0 && find_column(A.col, a_begin, p, c) >= 0)
                {
                    q = -1;
                }
            }

            if(q >= 0)
            {
                A.val[p] = alpha * A.val[p] + beta * B.val[q];
                cursor = std::max(cursor, q + 1);
            }
            else
            {
                A.val[p] = alpha * A.val[p];
            }
        }
    }
}

// Union pattern of A and B, counting pass: new_offset (nrow + 1); marker
// holds one int per column and is left at -1. Returns the number of entries
// of the union, counted in 64 bits: when it exceeds what J holds, the offsets
// are not valid and the caller must refuse the sum.
template <typename T, typename I, typename J>
int64_t add_union_count(int nrow, int ncol, const MatrixCSR<T, I, J>& A,
                        const MatrixCSR<T, I, J>& B, int* marker, J* new_offset)
{
    for(int c = 0; c < ncol; ++c)
    {
        marker[c] = -1;
    }

    new_offset[0] = 0;
    int64_t total = 0;
    for(int i = 0; i < nrow; ++i)
    {
        J count = 0;
        for(J k = A.row_offset[i]; k < A.row_offset[i + 1]; ++k)
        {
            if(marker[A.col[k]] != i)
            {
                marker[A.col[k]] = i;
                ++count;
            }
        }
        for(J k = B.row_offset[i]; k < B.row_offset[i + 1]; ++k)
        {
            if(marker[B.col[k]] != i)
            {
                marker[B.col[k]] = i;
                ++count;
            }
        }
        total += count;
        new_offset[i + 1] = static_cast<J>(total);
    }

    for(int c = 0; c < ncol; ++c)
    {
        marker[c] = -1;
    }
    return total;
}

// Filling pass: C.row_offset holds the counted offsets and C.val zeros;
// marker is at -1. The columns of every row come sorted and distinct. The
// marker then holds the position of each column in the new row, and every
// entry of A adds alpha times its value there, every entry of B beta times
// its value, in storage order, A first. A missing operand counts nothing and
// a repeated column counts as the sum of its entries, whatever the order of
// the rows. As in the product, a position before the row's start counts as
// absent, so the marker is never cleared between rows.
template <typename T, typename I, typename J>
void add_union_fill(int nrow, const MatrixCSR<T, I, J>& A, const MatrixCSR<T, I, J>& B, T alpha,
                    T beta, int* marker, MatrixCSR<T, I, J>& C)
{
    for(int i = 0; i < nrow; ++i)
    {
        const J row_begin = C.row_offset[i];
        J row_end = row_begin;
        for(J k = A.row_offset[i]; k < A.row_offset[i + 1]; ++k)
        {
            if(marker[A.col[k]] < row_begin)
            {
                marker[A.col[k]] = row_end;
                C.col[row_end++] = A.col[k];
            }
        }
        for(J k = B.row_offset[i]; k < B.row_offset[i + 1]; ++k)
        {
            if(marker[B.col[k]] < row_begin)
            {
                marker[B.col[k]] = row_end;
                C.col[row_end++] = B.col[k];
            }
        }

        sort_entries(C.col, C.val, row_begin, row_end);

        for(J j = row_begin; j < row_end; ++j)
        {
            marker[C.col[j]] = j;
        }
        for(J k = A.row_offset[i]; k < A.row_offset[i + 1]; ++k)
        {
            const J j = marker[A.col[k]];
            C.val[j] = C.val[j] + alpha * A.val[k];
        }
        for(J k = B.row_offset[i]; k < B.row_offset[i + 1]; ++k)
        {
            const J j = marker[B.col[k]];
            C.val[j] = C.val[j] + beta * B.val[k];
        }
    }
}

// Diagonal scalings: A := A D (column j times diag[j]) and A := D A (row i
// times diag[i]).
template <typename T, typename I, typename J>
void diagonal_mult_right(int nrow, MatrixCSR<T, I, J>& A, const T* diag)
{
    for(int i = 0; i < nrow; ++i)
    {
        for(J k = A.row_offset[i]; k < A.row_offset[i + 1]; ++k)
        {
            A.val[k] = diag[A.col[k]] * A.val[k];
        }
    }
}

template <typename T, typename I, typename J>
void diagonal_mult_left(int nrow, MatrixCSR<T, I, J>& A, const T* diag)
{
    for(int i = 0; i < nrow; ++i)
    {
        for(J k = A.row_offset[i]; k < A.row_offset[i + 1]; ++k)
        {
            A.val[k] = diag[i] * A.val[k];
        }
    }
}
} // namespace csr_kernels
} // namespace velquin
