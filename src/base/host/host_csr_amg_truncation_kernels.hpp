// Truncation of interpolation rows by magnitude and by a limit of entries
// per row: the ordering, the selection of the kept entries and the two
// passes (rs_truncation_mark, rs_truncation_fill).
#pragma once

#include "base/host/host_csr_amg_aggregation_kernels.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace velquin
{
namespace amg_kernels
{
// Magnitude in the real type (the modulus for complex values).
template <typename T> inline auto rs_magnitude(const T& v) -> decltype(std::abs(v))
{
    return std::abs(v);
}

// Quicksort of (col, val)[left .. right]: magnitude decreasing, then column
// increasing; the second part is sorted by iteration.
template <typename T> void rs_sort_by_magnitude(int* col, T* val, int left, int right)
{
    while(left < right)
    {
        const int mid = (left + right) / 2;
        std::swap(col[left], col[mid]);
        std::swap(val[left], val[mid]);
        const auto pivot = rs_magnitude(val[left]);
        const int  pivot_col = col[left];
        int        last = left;
        for(int k = left + 1; k <= right; ++k)
        {
            const auto m = rs_magnitude(val[k]);
            if(m > pivot || (m == pivot && col[k] < pivot_col))
            {
                ++last;
                std::swap(col[last], col[k]);
                std::swap(val[last], val[k]);
            }
        }
        std::swap(col[left], col[last]);
        std::swap(val[left], val[last]);
        rs_sort_by_magnitude(col, val, left, last - 1);
        left = last + 1;
    }
}

// Longest kept list that rs_truncation_select handles.
constexpr int rs_truncation_select_max = 8;

// The first k (<= rs_truncation_select_max) kept entries of P's row
// [begin, end) in the order of rs_sort_by_magnitude, found by insertion into a
// short sorted list, into top_col/top_val (at most the kept count written);
// also the sum and the count of the kept entries, in row order. False where
// that order leaves those k open (two entries of equal magnitude and column,
// or a NaN magnitude): the quicksort's own placement decides there.
template <typename T>
bool rs_truncation_select(const MatrixCSR<T, int, int>& P, int begin, int end, const bool* keep,
                          int k, int* top_col, T* top_val, T& row_sum, int& remaining)
{
    using R = decltype(rs_magnitude(T(0)));
    R   top_mag[rs_truncation_select_max];
    int n = 0;
    row_sum = static_cast<T>(0);
    remaining = 0;
    for(int j = begin; j < end; ++j)
    {
        if(!keep[j])
        {
            continue;
        }
        const T   v = P.val[j];
        const int c = P.col[j];
        const R   m = rs_magnitude(v);
        row_sum += v;
        ++remaining;
        if(m != m)
        {
            return false;
        }
        int p = n;
        while(p > 0 && (m > top_mag[p - 1] || (m == top_mag[p - 1] && c < top_col[p - 1])))
        {
            --p;
        }
        if(p > 0 && m == top_mag[p - 1] && c == top_col[p - 1])
        {
            return false;
        }
        if(p == k)
        {
            continue;
        }
        for(int q = (n < k ? n : k - 1); q > p; --q)
        {
            top_mag[q] = top_mag[q - 1];
            top_col[q] = top_col[q - 1];
            top_val[q] = top_val[q - 1];
        }
        top_mag[p] = m;
        top_col[p] = c;
        top_val[p] = v;
        n += n < k ? 1 : 0;
    }
    return true;
}

// Truncation, first pass: marks the kept entries, rescales them in place and
// writes the kept count of row i at row_nnz[i + 1] (row_nnz[0] = 0). aux_col,
// aux_val and survivors hold the longest row.
template <typename T>
void rs_truncation_mark(int nrow, MatrixCSR<T, int, int>& P, float trunc_factor, int max_elmts,
                        bool* keep, int* row_nnz, int* aux_col, T* aux_val, int* survivors)
{
    using R = decltype(rs_magnitude(T(0)));
    const R factor = static_cast<R>(trunc_factor);

    row_nnz[0] = 0;
    for(int i = 0; i < nrow; ++i)
    {
        const int begin = P.row_offset[i];
        const int end = P.row_offset[i + 1];
        for(int j = begin; j < end; ++j)
        {
            keep[j] = true;
        }

        if(trunc_factor > 0.0f && end > begin)
        {
            R row_nrm = 0;
            for(int j = begin; j < end; ++j)
            {
                row_nrm = std::max(row_nrm, rs_magnitude(P.val[j]));
            }
            const R drop_coeff = factor * row_nrm;
            T       row_sum = static_cast<T>(0);
            T       scale = static_cast<T>(0);
            for(int j = begin; j < end; ++j)
            {
                row_sum += P.val[j];
                if(rs_magnitude(P.val[j]) < drop_coeff)
                {
                    keep[j] = false;
                }
                else
                {
                    scale += P.val[j];
                }
            }
            if(scale != static_cast<T>(0) && scale != row_sum)
            {
                const T f = row_sum / scale;
                for(int j = begin; j < end; ++j)
                {
                    if(keep[j])
                    {
                        P.val[j] *= f;
                    }
                }
            }
        }

        // A row no longer than max_elmts keeps all its entries.
        if(max_elmts > 0 && end - begin > max_elmts)
        {
            int        remaining = 0;
            T          row_sum = static_cast<T>(0);
            const bool selected = max_elmts <= rs_truncation_select_max
                                  && rs_truncation_select(P, begin, end, keep, max_elmts, aux_col,
                                                          aux_val, row_sum, remaining);
            if(!selected)
            {
                remaining = 0;
                row_sum = static_cast<T>(0);
                for(int j = begin; j < end; ++j)
                {
                    if(keep[j])
                    {
                        aux_col[remaining] = P.col[j];
                        aux_val[remaining] = P.val[j];
                        row_sum += P.val[j];
                        ++remaining;
                    }
                }
            }
            if(remaining > max_elmts)
            {
                if(!selected)
                {
                    rs_sort_by_magnitude(aux_col, aux_val, 0, remaining - 1);
                }
                T scale = static_cast<T>(0);
                for(int k = 0; k < max_elmts; ++k)
                {
                    scale += aux_val[k];
                    survivors[k] = aux_col[k];
                }
                // A few survivors are scanned, more are sorted and searched.
                const bool few = max_elmts <= rs_truncation_select_max;
                if(!few)
                {
                    std::sort(survivors, survivors + max_elmts);
                }
                const bool rescale = scale != static_cast<T>(0) && scale != row_sum;
                const T    f = rescale ? row_sum / scale : static_cast<T>(1);
                for(int j = begin; j < end; ++j)
                {
                    if(!keep[j])
                    {
                        continue;
                    }
                    const int c = P.col[j];
                    bool      survives = false;
                    if(few)
                    {
                        for(int k = 0; k < max_elmts; ++k)
                        {
                            survives |= survivors[k] == c;
                        }
                    }
                    else
                    {
                        survives = std::binary_search(survivors, survivors + max_elmts, c);
                    }
                    if(!survives)
                    {
                        keep[j] = false;
                    }
                    else if(rescale)
                    {
                        P.val[j] *= f;
                    }
                }
            }
        }

        int kept = 0;
        for(int j = begin; j < end; ++j)
        {
            kept += keep[j] ? 1 : 0;
        }
        row_nnz[i + 1] = row_nnz[i] + kept;
    }
}

// Truncation, second pass: the kept entries into the new arrays.
template <typename T>
void rs_truncation_fill(int nrow, const MatrixCSR<T, int, int>& P, const bool* keep,
                        MatrixCSR<T, int, int>& out)
{
    for(int i = 0; i < nrow; ++i)
    {
        int q = out.row_offset[i];
        for(int j = P.row_offset[i]; j < P.row_offset[i + 1]; ++j)
        {
            if(keep[j])
            {
                out.col[q] = P.col[j];
                out.val[q] = P.val[j];
                ++q;
            }
        }
    }
}
} // namespace amg_kernels
} // namespace velquin
