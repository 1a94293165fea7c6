// Prolongations of aggregation multigrid: the tentative and the smoothed
// single-call prolongations, and the two-phase (count, fill) unsmoothed and
// smoothed prolongations of distributed levels, with the coarse numbering
// and the owned global range the interpolations share.
#pragma once

#include "base/host/host_csr_amg_aggregation_kernels.hpp"

#include <algorithm>
#include <cstdint>

namespace velquin
{
namespace amg_kernels
{
// Column count of the single-call prolongations: one more than the largest
// aggregate number, at least 1.
template <typename A> int aggregate_count(int64_t n, const A* aggregates)
{
    A largest = 0;
    for(int64_t i = 0; i < n; ++i)
    {
        largest = std::max(largest, aggregates[i]);
    }
    return static_cast<int>(largest) + 1;
}

// Tentative prolongation: offsets (nrow + 1) first, then the entries.
template <typename A> void tentative_count(int nrow, const A* aggregates, int* row_offset)
{
    row_offset[0] = 0;
    for(int i = 0; i < nrow; ++i)
    {
        row_offset[i + 1] = row_offset[i] + (aggregates[i] >= 0 ? 1 : 0);
    }
}

template <typename T, typename A>
void tentative_fill(int nrow, const A* aggregates, MatrixCSR<T, int, int>& P)
{
    for(int i = 0; i < nrow; ++i)
    {
        if(aggregates[i] >= 0)
        {
            P.col[P.row_offset[i]] = static_cast<int>(aggregates[i]);
            P.val[P.row_offset[i]] = static_cast<T>(1);
        }
    }
}

// Lumped diagonal and weight of row i of the smoothed prolongation. conn is
// nonzero for strong entries; the ghost row is lumped when given.
template <typename T, typename F>
T smoothing_weight(const AmgRows<T>& A, const F* conn, const Ghost<T>& g, bool with_ghost, int i,
                   int lumping_strat, T relax)
{
    T dia = static_cast<T>(0);
    for(int j = A.row_[i]; j < A.row_[i + 1]; ++j)
    {
        if(A.col_[j] == i)
        {
            dia += A.val_[j];
        }
        else if(conn[j] == F(0))
        {
            if(lumping_strat == 0)
            {
                dia += A.val_[j];
            }
            else
            {
                dia -= A.val_[j];
            }
        }
    }
    if(with_ghost)
    {
        for(int k = g.row_offset[i]; k < g.row_offset[i + 1]; ++k)
        {
            if(conn[A.nnz_ + k] == F(0))
            {
                if(lumping_strat == 0)
                {
                    dia += g.val[k];
                }
                else
                {
                    dia -= g.val[k];
                }
            }
        }
    }
    return (static_cast<T>(1) / dia) * (-relax);
}

// Single-call smoothed prolongation, counting pass: counts in
// row_offset[i + 1] (zeroed by the caller); marker holds ncoarse entries.
template <typename T>
void smoothed_count(const AmgRows<T>& A, const int* aggregates, const int* conn, int ncoarse,
                    int* marker, int* row_offset)
{
    std::fill(marker, marker + ncoarse, -1);
    for(int i = 0; i < A.nrow_; ++i)
    {
        for(int j = A.row_[i]; j < A.row_[i + 1]; ++j)
        {
            const int c = A.col_[j];
            A.check_column(c);
            if(c != i && conn[j] == 0)
            {
                continue;
            }
            const int g = aggregates[c];
            if(g >= 0 && marker[g] != i)
            {
                marker[g] = i;
                ++row_offset[i + 1];
            }
        }
    }
    std::fill(marker, marker + ncoarse, -1);
    for(int i = 0; i < A.nrow_; ++i)
    {
        row_offset[i + 1] += row_offset[i];
    }
}

// Filling pass into the counted offsets; rows sorted by aggregate after.
template <typename T>
void smoothed_fill(const AmgRows<T>& A, const int* aggregates, const int* conn, T relax,
                   int lumping_strat, int* marker, MatrixCSR<T, int, int>& P)
{
    const Ghost<T> none{0, 0, nullptr, nullptr, nullptr};
    for(int i = 0; i < A.nrow_; ++i)
    {
        const T   w = smoothing_weight(A, conn, none, false, i, lumping_strat, relax);
        const int row_begin = P.row_offset[i];
        int       row_end = row_begin;
        for(int j = A.row_[i]; j < A.row_[i + 1]; ++j)
        {
            const int c = A.col_[j];
            if(c != i && conn[j] == 0)
            {
                continue;
            }
            const int g = aggregates[c];
            if(g < 0)
            {
                continue;
            }
            const T v = c == i ? static_cast<T>(1) - relax : A.val_[j] * w;
            if(marker[g] < row_begin)
            {
                marker[g] = row_end;
                P.col[row_end] = g;
                P.val[row_end] = v;
                ++row_end;
            }
            else
            {
                P.val[marker[g]] += v;
            }
        }
    }
    csr_kernels::sort_rows(A.nrow_, P);
}

// f2c (n + 1 entries) from coarse marks to their exclusive sum: the coarse
// index of each marked point, the coarse count last.
inline void coarse_numbering(int n, int* f2c)
{
    int sum = 0;
    for(int i = 0; i <= n; ++i)
    {
        const int cur = f2c[i];
        f2c[i] = sum;
        sum += cur;
    }
}

// The two-phase prolongations. A root is local when it lies in the owned
// global range.
struct OwnedRange
{
    int64_t begin;
    int64_t end;

    bool local(int64_t g) const
    {
        return g >= this->begin && g < this->end;
    }
};

// Unsmoothed counting pass: counts at [i + 1] of the zeroed offsets, f2c
// marks of the local roots, then f2c's exclusive sum. pg_offset may be null
// only when every root is local.
template <typename T>
void unsmoothed_prolong_nnz(const AmgRows<T>& A, OwnedRange range, const int64_t* aggregates,
                            const int64_t* roots, int* f2c, int* pi_offset, int* pg_offset)
{
    for(int i = 0; i < A.nrow_; ++i)
    {
        if(aggregates[i] < 0)
        {
            continue;
        }
        const int64_t global_node = roots[i];
        velquin_assert(global_node != -1);
        if(range.local(global_node))
        {
            pi_offset[i + 1] = 1;
            f2c[global_node - range.begin] = 1;
        }
        else
        {
            // without a ghost part every root must be owned here
            velquin_assert(pg_offset != NULL);
            pg_offset[i + 1] = 1;
        }
    }
    coarse_numbering(A.nrow_, f2c);
}

// Counts at [i + 1] into offsets; returns the total.
inline int64_t counts_to_offsets(int nrow, int* row_offset)
{
    row_offset[0] = 0;
    for(int i = 0; i < nrow; ++i)
    {
        row_offset[i + 1] += row_offset[i];
    }
    return row_offset[nrow];
}

template <typename T>
void unsmoothed_prolong_fill(const AmgRows<T>& A, OwnedRange range, const int64_t* aggregates,
                             const int64_t* roots, const int* f2c, MatrixCSR<T, int, int>& Pi,
                             MatrixCSR<T, int, int>* Pg, int64_t* global_ghost_col)
{
    for(int i = 0; i < A.nrow_; ++i)
    {
        if(aggregates[i] < 0)
        {
            continue;
        }
        const int64_t global_node = roots[i];
        velquin_assert(global_node != -1);
        if(range.local(global_node))
        {
            Pi.col[Pi.row_offset[i]] = f2c[global_node - range.begin];
            Pi.val[Pi.row_offset[i]] = static_cast<T>(1);
        }
        else
        {
            velquin_assert(Pg != NULL);
            const int p = Pg->row_offset[i];
            Pg->val[p] = static_cast<T>(1);
            global_ghost_col[p] = global_node;
        }
    }
}

// Work arrays of the smoothed two-phase pair: a marker per local node
// (-1 once, never reset per row) and the remote roots of one row with their
// sums (the longest local plus ghost row).
template <typename T> struct SmoothedWork
{
    int*     marker;
    int64_t* remote;
    T*       remote_val;
};

// Walks the contributions of row i in entry order (local entries, then the
// strong ghost entries): visit(root, value). Weights only when fill is set.
template <typename T, typename Visit>
void smoothed_row(const AmgRows<T>& A, const bool* conn, const int64_t* aggregates,
                  const int64_t* roots, const Ghost<T>& g, bool fill, int lumping_strat, T relax,
                  int i, Visit visit)
{
    const T w = fill ? smoothing_weight(A, conn, g, g.global(), i, lumping_strat, relax)
                     : static_cast<T>(0);
    for(int j = A.row_[i]; j < A.row_[i + 1]; ++j)
    {
        const int c = A.col_[j];
        A.check_column(c);
        if((c != i && !conn[j]) || aggregates[c] < 0)
        {
            continue;
        }
        const int64_t global_node = roots[c];
        velquin_assert(global_node != -1);
        visit(global_node, c == i ? static_cast<T>(1) - relax : A.val_[j] * w);
    }
    if(g.global())
    {
        for(int k = g.row_offset[i]; k < g.row_offset[i + 1]; ++k)
        {
            const int64_t gn = A.nrow_ + g.col[k];
            if(!conn[A.nnz_ + k] || aggregates[gn] < 0)
            {
                continue;
            }
            const int64_t global_node = roots[gn];
            velquin_assert(global_node != -1);
            visit(global_node, g.val[k] * w);
        }
    }
}

// Position of root among the first n remote roots of the row, -1 if absent.
inline int find_root(const int64_t* remote, int n, int64_t root)
{
    for(int k = 0; k < n; ++k)
    {
        if(remote[k] == root)
        {
            return k;
        }
    }
    return -1;
}

// Smoothed counting pass; see unsmoothed_prolong_nnz. Without a ghost
// part remote roots are counted nowhere.
template <typename T>
void smoothed_prolong_nnz(const AmgRows<T>& A, OwnedRange range, const bool* conn,
                          const int64_t* aggregates, const int64_t* roots, const Ghost<T>& g,
                          int* f2c, int* pi_offset, int* pg_offset, const SmoothedWork<T>& w)
{
    std::fill(w.marker, w.marker + A.nrow_, -1);
    for(int i = 0; i < A.nrow_; ++i)
    {
        int n_int = 0;
        int n_gst = 0;
        smoothed_row(A, conn, aggregates, roots, g, false, 0, static_cast<T>(0), i,
                     [&](int64_t root, const T&) {
                         if(range.local(root))
                         {
                             const int64_t r = root - range.begin;
                             f2c[r] = 1;
                             if(w.marker[r] != i)
                             {
                                 w.marker[r] = i;
                                 ++n_int;
                             }
                         }
                         else if(find_root(w.remote, n_gst, root) < 0)
                         {
                             w.remote[n_gst++] = root;
                         }
                     });
        pi_offset[i + 1] = n_int;
        if(pg_offset != nullptr)
        {
            pg_offset[i + 1] = n_gst;
        }
    }
    coarse_numbering(A.nrow_, f2c);
}

// Smoothed filling pass: sums per root in entry order, interior entries in
// ascending column (= ascending root) order, ghost entries by ascending root.
template <typename T>
void smoothed_prolong_fill(const AmgRows<T>& A, OwnedRange range, int lumping_strat, T relax,
                           const bool* conn, const int64_t* aggregates, const int64_t* roots,
                           const int* f2c, const Ghost<T>& g, MatrixCSR<T, int, int>& Pi,
                           MatrixCSR<T, int, int>* Pg, int64_t* global_ghost_col,
                           const SmoothedWork<T>& w)
{
    std::fill(w.marker, w.marker + A.nrow_, -1);
    for(int i = 0; i < A.nrow_; ++i)
    {
        const int row_begin = Pi.row_offset[i];
        int       row_end = row_begin;
        int       n_gst = 0;
        smoothed_row(A, conn, aggregates, roots, g, true, lumping_strat, relax, i,
                     [&](int64_t root, const T& v) {
                         if(range.local(root))
                         {
                             const int64_t r = root - range.begin;
                             if(w.marker[r] < row_begin)
                             {
                                 w.marker[r] = row_end;
                                 Pi.col[row_end] = f2c[r];
                                 Pi.val[row_end] = v;
                                 ++row_end;
                             }
                             else
                             {
                                 Pi.val[w.marker[r]] += v;
                             }
                             return;
                         }
                         const int k = find_root(w.remote, n_gst, root);
                         if(k < 0)
                         {
                             w.remote[n_gst] = root;
                             w.remote_val[n_gst] = v;
                             ++n_gst;
                         }
                         else
                         {
                             w.remote_val[k] += v;
                         }
                     });
        csr_kernels::sort_entries(Pi.col, Pi.val, row_begin, row_end);

        if(Pg != nullptr)
        {
            csr_kernels::sort_entries(w.remote, w.remote_val, 0, n_gst);
            const int gst_begin = Pg->row_offset[i];
            for(int k = 0; k < n_gst; ++k)
            {
                Pg->val[gst_begin + k] = w.remote_val[k];
                global_ghost_col[gst_begin + k] = w.remote[k];
            }
        }
    }
}
} // namespace amg_kernels
} // namespace velquin
