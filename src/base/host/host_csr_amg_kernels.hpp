// CSR kernels of aggregation multigrid: strength of connection, greedy and
// PMIS aggregation with the packing of boundary rows, and the aggregation
// prolongations. They work on raw arrays only, so the host CSR matrix and
// the emulated accelerator's CSR matrix run the same bodies; callers check
// and cast the operands, and allocate every output and work array.
//
// The kernels are members of AmgRows, a view of the square local block of
// a level operator, so that their range checks read as the checks of the
// matrix itself ("c < this->nrow_").
#pragma once

#include "base/host/host_csr_structure_kernels.hpp"
#include "base/matrix_formats.hpp"
#include "utils/def.hpp"
#include "utils/math_functions.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <utility>

namespace velquin
{
// A PMIS competitor: state, weight, node index; compared in this order.
struct mis_tuple
{
    int          s;
    unsigned int v;
    int          i;
};

// The last mixing step of hash1 before the final shift, 32-bit wrap-around.
inline unsigned int hash1_unshifted(unsigned int x)
{
    x = ((x >> 16) ^ x) * 0x45d9f3bU;
    x = ((x >> 16) ^ x) * 0x45d9f3bU;
    x = (x >> 16) ^ x;
    return x;
}

// Weight of a node from its global index; below 2^31, so it fits an int.
inline unsigned int hash1(unsigned int x)
{
    return hash1_unshifted(x) >> 1;
}

inline bool mis_less(const mis_tuple& a, const mis_tuple& b)
{
    if(a.s != b.s)
    {
        return a.s < b.s;
    }
    if(a.v != b.v)
    {
        return a.v < b.v;
    }
    return a.i < b.i;
}

// The larger of the two tuples; a full tie keeps *ti.
inline mis_tuple lexographical_max(const mis_tuple* ti, const mis_tuple* tj)
{
    return mis_less(*ti, *tj) ? *tj : *ti;
}

namespace amg_kernels
{
// The ghost block of a distributed level: the same rows, columns numbered
// as ghost nodes. Rows 0 means no ghost part.
template <typename T> struct Ghost
{
    int        nrow;
    int64_t    nnz;
    const int* row_offset;
    const int* col;
    const T*   val;

    bool global() const
    {
        return this->nrow > 0;
    }
};

template <typename T> Ghost<T> ghost_of(int nrow, int64_t nnz, const MatrixCSR<T, int, int>& m)
{
    return Ghost<T>{nrow, nnz, m.row_offset, m.col, m.val};
}

// Offsets of n packed rows, made by another process or from counts summed in
// int: they must rise from a non-negative start and end inside the arrays
// they index (size entries), or the walks read and write past them.
inline void check_packed_offsets(int64_t n, const int* ptr, int64_t size)
{
    velquin_assert(ptr[0] >= 0);
    for(int64_t r = 0; r < n; ++r)
    {
        velquin_assert(ptr[r] <= ptr[r + 1]);
    }
    velquin_assert(ptr[n] <= size);
}

// The coupling test of the strength of connection: v v > eps2 d_i d_c,
// strict, no absolute values; a NaN makes it weak.
template <typename T> inline bool strong_coupling(const T& v, const T& eps_dia_i, const T& d_c)
{
    return v * v > eps_dia_i * d_c;
}

// Complex values: |v|^2 against the real part of eps2 d_i conj(d_c), which is
// |a_ij|^2 > eps2 a_ii a_jj for a Hermitian matrix and the real test where
// the imaginary parts are zero.
template <typename R>
inline bool strong_coupling(const std::complex<R>& v, const std::complex<R>& eps_dia_i,
                            const std::complex<R>& d_c)
{
    return std::norm(v) > (eps_dia_i * std::conj(d_c)).real();
}

template <typename T> struct AmgRows
{
    int        nrow_;
    int64_t    nnz_;
    const int* row_;
    const int* col_;
    const T*   val_;

    AmgRows(int nrow, int64_t nnz, const MatrixCSR<T, int, int>& m)
        : nrow_(nrow), nnz_(nnz), row_(m.row_offset), col_(m.col), val_(m.val)
    {
    }

    void check_column(int c) const
    {
        velquin_assert(c >= 0);
        velquin_assert(c < this->nrow_);
    }

    // The longest stored row.
    int max_row_nnz() const
    {
        int longest = 0;
        for(int i = 0; i < this->nrow_; ++i)
        {
            longest = std::max(longest, this->row_[i + 1] - this->row_[i]);
        }
        return longest;
    }

    // Strength flags, one per local entry and then one per ghost entry;
    // F is int (1/0) or bool. diag holds local then ghost diagonals.
    template <typename F> void strength(T eps, const T* diag, F* conn, const Ghost<T>& g) const
    {
        const T eps2 = eps * eps;
        for(int i = 0; i < this->nrow_; ++i)
        {
            const T eps_dia_i = eps2 * diag[i];
            for(int j = this->row_[i]; j < this->row_[i + 1]; ++j)
            {
                const int c = this->col_[j];
                this->check_column(c);
                conn[j] = (c != i && strong_coupling(this->val_[j], eps_dia_i, diag[c])) ? F(1)
                                                                                          : F(0);
            }
            if(g.global())
            {
                for(int k = g.row_offset[i]; k < g.row_offset[i + 1]; ++k)
                {
                    const int gc = g.col[k];
                    conn[this->nnz_ + k]
                        = strong_coupling(g.val[k], eps_dia_i, diag[this->nrow_ + gc]) ? F(1)
                                                                                       : F(0);
                }
            }
        }
    }

    // Greedy aggregation in row order. A is int or int64_t; roots may be
    // null (older form); neib holds max_row_nnz() entries.
    template <typename F, typename A>
    void greedy(const F* conn, A* aggregates, int64_t* roots, int* neib) const
    {
        for(int i = 0; i < this->nrow_; ++i)
        {
            aggregates[i] = -2;
            for(int j = this->row_[i]; j < this->row_[i + 1]; ++j)
            {
                if(conn[j] != F(0))
                {
                    aggregates[i] = -1;
                    break;
                }
            }
        }

        A last_g = -1;
        for(int i = 0; i < this->nrow_; ++i)
        {
            if(aggregates[i] != -1)
            {
                continue;
            }

            ++last_g;
            aggregates[i] = last_g;
            if(roots != nullptr)
            {
                roots[i] = i;
            }

            int nneib = 0;
            for(int j = this->row_[i]; j < this->row_[i + 1]; ++j)
            {
                if(conn[j] == F(0))
                {
                    continue;
                }
                const int c = this->col_[j];
                this->check_column(c);
                if(aggregates[c] != -2)
                {
                    // a later root takes over its first-hop neighbours
                    aggregates[c] = last_g;
                    if(roots != nullptr)
                    {
                        roots[c] = i;
                    }
                    neib[nneib++] = c;
                }
            }

            for(int n = 0; n < nneib; ++n)
            {
                const int c = neib[n];
                for(int j = this->row_[c]; j < this->row_[c + 1]; ++j)
                {
                    if(conn[j] == F(0))
                    {
                        continue;
                    }
                    const int d = this->col_[j];
                    velquin_assert(d >= 0);
                    velquin_assert(d < this->nrow_);
                    if(aggregates[d] == -1)
                    {
                        aggregates[d] = last_g;
                        if(roots != nullptr)
                        {
                            roots[d] = i;
                        }
                    }
                }
            }
        }
    }

    bool row_has_strong(const bool* conn, const Ghost<T>& g, int i) const
    {
        for(int j = this->row_[i]; j < this->row_[i + 1]; ++j)
        {
            if(conn[j])
            {
                return true;
            }
        }
        if(g.global())
        {
            for(int k = g.row_offset[i]; k < g.row_offset[i + 1]; ++k)
            {
                if(conn[this->nnz_ + k])
                {
                    return true;
                }
            }
        }
        return false;
    }

    void pmis_initialize_state(int64_t   global_column_begin,
                               const bool* conn,
                               int*        state,
                               int*        hash,
                               const Ghost<T>& g) const
    {
        for(int i = 0; i < this->nrow_; ++i)
        {
            state[i] = this->row_has_strong(conn, g, i) ? 0 : -2;
            hash[i] = static_cast<int>(
                hash1(static_cast<unsigned int>(static_cast<uint64_t>(global_column_begin + i))));
        }
    }

    // The boundary structure as the second hop through ghost nodes sees it.
    struct Boundary
    {
        const int*     row_ptr;
        const int64_t* col_ind;
        const int*     state;
        const int*     hash;
    };

    mis_tuple local_tuple(const int* state, const int* hash, int c) const
    {
        return mis_tuple{state[c], static_cast<unsigned int>(hash[c]), c};
    }

    // A PMIS competitor of the sweep with its global index, which decides a
    // tie of state and weight, so that every process orders ghost and remote
    // nodes as their owners do. t.i is the node (nrow + g for ghost node g,
    // -1 for a node of another process).
    struct Competitor
    {
        mis_tuple t;
        int64_t   global;
    };

    // Whether m orders before c.
    static bool precedes(const Competitor& m, const Competitor& c)
    {
        return (m.t.s != c.t.s)   ? m.t.s < c.t.s
               : (m.t.v != c.t.v) ? m.t.v < c.t.v
                                  : m.global < c.global;
    }

    // The larger of the two; a full tie keeps m.
    static void take_max(Competitor& m, const Competitor& c)
    {
        if(precedes(m, c))
        {
            m = c;
        }
    }

    // The competitor of a local (below nrow) or ghost node.
    Competitor competitor_of(int node, int64_t global_column_begin, const int* state,
                             const int* hash, const int64_t* l2g) const
    {
        const int64_t global =
            node < this->nrow_ ? global_column_begin + node : l2g[node - this->nrow_];
        return Competitor{this->local_tuple(state, hash, node), global};
    }

    // The largest strong neighbour of local row m over its local and ghost
    // entries: a node index as in competitor_of, -1 for none. The order of
    // the competitors is total (a full tie is the same node), so the
    // largest of a union is the largest of the parts' largest, and each row
    // is walked once per sweep: best[m] keeps it (-2 until known).
    int best_neighbour(int             m,
                       int64_t         global_column_begin,
                       const bool*     conn,
                       const int*      state,
                       const int*      hash,
                       const int64_t*  l2g,
                       const Ghost<T>& g,
                       int*            best) const
    {
        if(best[m] != -2)
        {
            return best[m];
        }
        int        node = -1;
        Competitor t{};
        auto       consider = [&](int c) {
            const Competitor cand = this->competitor_of(c, global_column_begin, state, hash, l2g);
            if(node < 0 || precedes(t, cand))
            {
                t = cand;
                node = c;
            }
        };
        for(int j = this->row_[m]; j < this->row_[m + 1]; ++j)
        {
            if(conn[j])
            {
                const int col = this->col_[j];
                velquin_assert(col >= 0);
                velquin_assert(col < this->nrow_);
                consider(col);
            }
        }
        if(g.global())
        {
            for(int k = g.row_offset[m]; k < g.row_offset[m + 1]; ++k)
            {
                if(conn[this->nnz_ + k])
                {
                    consider(this->nrow_ + g.col[k]);
                }
            }
        }
        best[m] = node;
        return node;
    }

    // One sweep of the distance-two PMIS; best holds nrow work entries.
    void pmis_find_max_neighbour_node(int64_t         global_column_begin,
                                      int64_t         global_column_end,
                                      bool&           undecided,
                                      const bool*     conn,
                                      const int*      state,
                                      const int*      hash,
                                      const int64_t*  l2g,
                                      const Boundary& bnd,
                                      int*            max_state,
                                      int64_t*        aggregates,
                                      const Ghost<T>& g,
                                      int*            best) const
    {
        std::fill(best, best + this->nrow_, -2);
        for(int i = 0; i < this->nrow_; ++i)
        {
            if(state[i] != 0)
            {
                continue;
            }

            Competitor t_max{this->local_tuple(state, hash, i), global_column_begin + i};
            auto       take_best = [&](int m) {
                const int node = this->best_neighbour(m, global_column_begin, conn, state, hash,
                                                      l2g, g, best);
                if(node >= 0)
                {
                    take_max(t_max,
                             this->competitor_of(node, global_column_begin, state, hash, l2g));
                }
            };

            // first hop, and the second hop through every strong neighbour;
            // without ghost nodes a root (state 1, the largest) already
            // decides the outcome, so the walk stops there
            const bool local_only = !g.global();
            take_best(i);
            for(int j = this->row_[i]; j < this->row_[i + 1]; ++j)
            {
                if(local_only && t_max.t.s == 1)
                {
                    break;
                }
                if(conn[j])
                {
                    const int row = this->col_[j];
                    velquin_assert(row >= 0);
                    velquin_assert(row < this->nrow_);
                    take_best(row);
                }
            }
            if(g.global())
            {
                for(int k = g.row_offset[i]; k < g.row_offset[i + 1]; ++k)
                {
                    if(!conn[this->nnz_ + k])
                    {
                        continue;
                    }
                    const int gc = g.col[k];
                    for(int p = bnd.row_ptr[gc]; p < bnd.row_ptr[gc + 1]; ++p)
                    {
                        const int64_t q = bnd.col_ind[p];
                        int           idx = -1;
                        if(q >= global_column_begin && q < global_column_end)
                        {
                            idx = static_cast<int>(q - global_column_begin);
                            velquin_assert(idx >= 0);
                            velquin_assert(idx < this->nrow_);
                        }
                        take_max(t_max,
                                 Competitor{mis_tuple{bnd.state[p], static_cast<unsigned int>(bnd.hash[p]), idx}, q});
                    }
                }
            }

            if(t_max.t.i == i)
            {
                max_state[i] = 1;
                aggregates[i] = 1;
            }
            else if(t_max.t.s == 1)
            {
                max_state[i] = -1;
                aggregates[i] = 0;
            }
            else
            {
                undecided = true;
            }
        }
    }

    void pmis_initialize_aggregate_global_indices(int64_t        global_column_begin,
                                                  const int64_t* aggregates,
                                                  int64_t*       roots) const
    {
        for(int i = 0; i < this->nrow_; ++i)
        {
            roots[i] = aggregates[i] == 1 ? global_column_begin + i : -1;
        }
    }

    void pmis_add_unassigned(int64_t         global_column_begin,
                             const bool*     conn,
                             const int*      state,
                             const int64_t*  l2g,
                             int*            max_state,
                             int64_t*        aggregates,
                             int64_t*        roots,
                             const Ghost<T>& g) const
    {
        for(int i = 0; i < this->nrow_; ++i)
        {
            const int s = state[i];
            if(s == -2)
            {
                aggregates[i] = -2;
                continue;
            }
            if(s != -1)
            {
                continue;
            }

            bool    taken = false;
            int64_t chosen = 0;
            for(int j = this->row_[i]; j < this->row_[i + 1]; ++j)
            {
                if(!conn[j])
                {
                    continue;
                }
                const int c = this->col_[j];
                this->check_column(c);
                if(state[c] == 1)
                {
                    aggregates[i] = aggregates[c];
                    max_state[i] = 1;
                    roots[i] = roots[c];
                    chosen = global_column_begin + c;
                    taken = true;
                    break;
                }
            }

            if(!g.global())
            {
                continue;
            }
            for(int k = g.row_offset[i]; k < g.row_offset[i + 1]; ++k)
            {
                const int gn = this->nrow_ + g.col[k];
                if(conn[this->nnz_ + k] && state[gn] == 1
                   && (!taken || l2g[g.col[k]] < chosen))
                {
                    aggregates[i] = aggregates[gn];
                    max_state[i] = 1;
                    roots[i] = roots[gn];
                    break;
                }
            }
        }
    }

    // Strong neighbours of each boundary row.
    void boundary_nnz(int nbnd, const int* boundary, const bool* conn, const Ghost<T>& g,
                      int* row_nnz) const
    {
        for(int b = 0; b < nbnd; ++b)
        {
            const int r = boundary[b];
            velquin_assert(r >= 0);
            velquin_assert(r < this->nrow_);
            int count = 0;
            for(int j = this->row_[r]; j < this->row_[r + 1]; ++j)
            {
                count += conn[j] ? 1 : 0;
            }
            if(g.global())
            {
                for(int k = g.row_offset[r]; k < g.row_offset[r + 1]; ++k)
                {
                    count += conn[this->nnz_ + k] ? 1 : 0;
                }
            }
            row_nnz[b] = count;
        }
    }

    // Walks the strong neighbours of each boundary row in packing order:
    // local(p, c) for a local neighbour, ghost(p, g) for ghost node g; the
    // count must end at the next row's offset. out_size bounds the packed
    // outputs; every position is checked against its row's end before it is
    // written.
    template <typename Local, typename GhostNode>
    void walk_boundary(int nbnd, const int* boundary, const bool* conn, const Ghost<T>& g,
                       const int* bnd_ptr, int64_t out_size, Local local, GhostNode ghost) const
    {
        if(nbnd > 0)
        {
            check_packed_offsets(nbnd, bnd_ptr, out_size);
        }
        for(int b = 0; b < nbnd; ++b)
        {
            const int r = boundary[b];
            velquin_assert(r >= 0);
            velquin_assert(r < this->nrow_);
            int idx = bnd_ptr[b];
            const int end = bnd_ptr[b + 1];
            for(int j = this->row_[r]; j < this->row_[r + 1]; ++j)
            {
                if(!conn[j])
                {
                    continue;
                }
                const int col = this->col_[j];
                velquin_assert(col >= 0);
                velquin_assert(col < this->nrow_);
                velquin_assert(idx < end);
                local(idx++, col);
            }
            for(int k = g.row_offset[r]; k < g.row_offset[r + 1]; ++k)
            {
                if(conn[this->nnz_ + k])
                {
                    velquin_assert(idx < end);
                    ghost(idx++, g.col[k]);
                }
            }
            const int idx2 = bnd_ptr[b + 1];
            velquin_assert(idx2 == idx);
        }
    }

    // The older one-call PMIS aggregation. aggregates holds nrow_ zeros;
    // tuples, max_tuples and sweep hold nrow_ entries each.
    void pmis_aggregate(const int* conn,
                        int*       aggregates,
                        mis_tuple* tuples,
                        mis_tuple* max_tuples,
                        mis_tuple* sweep) const
    {
        for(int i = 0; i < this->nrow_; ++i)
        {
            int s = -2;
            for(int j = this->row_[i]; j < this->row_[i + 1]; ++j)
            {
                if(conn[j] == 1)
                {
                    s = 0;
                    break;
                }
            }
            tuples[i] = mis_tuple{s, hash1_unshifted(static_cast<unsigned int>(i)), i};
        }

        // each sweep takes the maximum over the strong neighbours of the
        // previous sweep's values
        auto propagate = [&](const mis_tuple* from, mis_tuple* to) {
            for(int i = 0; i < this->nrow_; ++i)
            {
                mis_tuple t = from[i];
                for(int j = this->row_[i]; j < this->row_[i + 1]; ++j)
                {
                    if(conn[j] == 1)
                    {
                        const int c = this->col_[j];
                        this->check_column(c);
                        t = lexographical_max(&t, &from[c]);
                    }
                }
                to[i] = t;
            }
        };

        bool done = false;
        int  iter = 0;
        while(!done)
        {
            propagate(tuples, sweep);
            propagate(sweep, max_tuples);

            done = true;
            for(int i = 0; i < this->nrow_; ++i)
            {
                if(tuples[i].s != 0)
                {
                    continue;
                }
                if(max_tuples[i].i == i)
                {
                    tuples[i].s = 1;
                    aggregates[i] = 1;
                }
                else if(max_tuples[i].s == 1)
                {
                    tuples[i].s = -1;
                    aggregates[i] = 0;
                }
                else
                {
                    done = false;
                }
            }

            ++iter;
            if(iter > 10)
            {
                LOG_WARNING("HostMatrixCSR::AMGPMISAggregate() Current number of iterations: "
                            << iter);
            }
        }

        exclusive_sum_in_place(aggregates);

        for(int pass = 0; pass < 2; ++pass)
        {
            std::copy(tuples, tuples + this->nrow_, max_tuples);
            for(int i = 0; i < this->nrow_; ++i)
            {
                const mis_tuple t = max_tuples[i];
                if(t.s == -1)
                {
                    for(int j = this->row_[i]; j < this->row_[i + 1]; ++j)
                    {
                        if(conn[j] != 1)
                        {
                            continue;
                        }
                        const int c = this->col_[j];
                        this->check_column(c);
                        if(max_tuples[c].s == 1)
                        {
                            aggregates[i] = aggregates[c];
                            tuples[i].s = 1;
                            break;
                        }
                    }
                }
                else if(t.s == -2)
                {
                    aggregates[i] = -2;
                }
                else
                {
                    velquin_assert(t.s != 0);
                }
            }
        }
    }

    // In place: entry k becomes the sum of the entries before it.
    template <typename I> void exclusive_sum_in_place(I* v) const
    {
        I sum = 0;
        for(int i = 0; i < this->nrow_; ++i)
        {
            const I cur = v[i];
            v[i] = sum;
            sum += cur;
        }
    }
};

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

// ---------------------------------------------------------------------------
// Ruge-Stueben coarsening and interpolation truncation

// The pseudo-random fraction of the PMIS measure: a 64-bit integer hash of
// the global row scaled by 2^-64 in single precision, kept below 1.
inline float rs_hash(uint64_t key)
{
    key = (~key) + (key << 21);
    key = key ^ (key >> 24);
    key = key * 265;
    key = key ^ (key >> 14);
    key = key * 21;
    key = key ^ (key >> 28);
    key = key + (key << 31);
    const float r = static_cast<float>(key) * 5.421010862427522e-20f;
    // a key close to 2^64 rounds up to 1; the measure's fraction stays in [0, 1)
    return r < 1.0f ? r : 0.99999994f;
}

// The strength threshold of a row: sign is the (last) diagonal's being
// negative; cond is eps times the most positive (negative diagonal) or most
// negative coupling, over the ghost row too when given. The signs and the
// order of complex values are those of their real parts.
template <typename T> struct RsThreshold
{
    using R = decltype(csr_kernels::real_part(T(0)));

    bool sign;
    R    cond;

    bool strong(const T& v) const
    {
        const R r = csr_kernels::real_part(v);
        return this->sign ? r > this->cond : r < this->cond;
    }
};

template <typename T>
RsThreshold<T> rs_threshold(const AmgRows<T>& A, int i, const T& eps, const Ghost<T>& g)
{
    using csr_kernels::real_part;
    using R = typename RsThreshold<T>::R;
    bool sign = false;
    R    min_a_ik = static_cast<R>(0);
    R    max_a_ik = static_cast<R>(0);
    for(int j = A.row_[i]; j < A.row_[i + 1]; ++j)
    {
        const R v = real_part(A.val_[j]);
        if(A.col_[j] == i)
        {
            sign = v < static_cast<R>(0);
            continue;
        }
        min_a_ik = v < min_a_ik ? v : min_a_ik;
        max_a_ik = v > max_a_ik ? v : max_a_ik;
    }
    if(g.global())
    {
        for(int k = g.row_offset[i]; k < g.row_offset[i + 1]; ++k)
        {
            const R v = real_part(g.val[k]);
            min_a_ik = v < min_a_ik ? v : min_a_ik;
            max_a_ik = v > max_a_ik ? v : max_a_ik;
        }
    }
    return RsThreshold<T>{sign, real_part(eps) * (sign ? max_a_ik : min_a_ik)};
}

// Work arrays of the classical splitting: strong-transpose offsets
// (nrow + 1) and lists (nnz), measures, bucket offsets (nrow + 1), bucket
// counts and the two position maps (nrow each).
struct RsCoarseningWork
{
    int* S_row_offset;
    int* S_col;
    int* lambda;
    int* ptr;
    int* cnt;
    int* i2n;
    int* n2i;
};

// The classical splitting into cf (nrow zeros) with the flags S (nnz false).
template <typename T>
void rs_coarsening(const AmgRows<T>& A, float eps, int* cf, bool* S, const RsCoarseningWork& w)
{
    const int      nrow = A.nrow_;
    const T        e = static_cast<T>(eps);
    const Ghost<T> none{0, 0, nullptr, nullptr, nullptr};

    std::fill(w.S_row_offset, w.S_row_offset + nrow + 1, 0);
    for(int i = 0; i < nrow; ++i)
    {
        const RsThreshold<T> t = rs_threshold(A, i, e, none);
        bool                 any = false;
        for(int j = A.row_[i]; j < A.row_[i + 1]; ++j)
        {
            const int c = A.col_[j];
            if(c != i && t.strong(A.val_[j]))
            {
                A.check_column(c);
                S[j] = true;
                any = true;
                ++w.S_row_offset[c + 1];
            }
        }
        if(!any)
        {
            cf[i] = 2;
        }
    }

    // transpose of the strength pattern: the points that depend on c
    for(int c = 0; c < nrow; ++c)
    {
        w.S_row_offset[c + 1] += w.S_row_offset[c];
    }
    std::copy(w.S_row_offset, w.S_row_offset + nrow, w.cnt);
    for(int i = 0; i < nrow; ++i)
    {
        for(int j = A.row_[i]; j < A.row_[i + 1]; ++j)
        {
            if(S[j])
            {
                w.S_col[w.cnt[A.col_[j]]++] = i;
            }
        }
    }

    std::fill(w.ptr, w.ptr + nrow + 1, 0);
    for(int i = 0; i < nrow; ++i)
    {
        w.lambda[i] = w.S_row_offset[i + 1] - w.S_row_offset[i];
        for(int j = w.S_row_offset[i]; j < w.S_row_offset[i + 1]; ++j)
        {
            velquin_assert_text(cf[w.S_col[j]] == 0, "cast_cf->vec_[S_col[j]] == 0");
        }
        ++w.ptr[w.lambda[i] + 1];
    }
    for(int l = 0; l < nrow; ++l)
    {
        w.ptr[l + 1] += w.ptr[l];
    }
    std::fill(w.cnt, w.cnt + nrow, 0);
    for(int i = 0; i < nrow; ++i)
    {
        const int l = w.lambda[i];
        const int pos = w.ptr[l] + w.cnt[l]++;
        w.i2n[pos] = i;
        w.n2i[i] = pos;
    }

    auto swap_positions = [&](int p, int q) {
        const int a = w.i2n[p];
        const int b = w.i2n[q];
        w.i2n[p] = b;
        w.n2i[b] = p;
        w.i2n[q] = a;
        w.n2i[a] = q;
    };

    for(int top = nrow - 1; top >= 0; --top)
    {
        const int i = w.i2n[top];
        const int lam_i = w.lambda[i];
        if(lam_i == 0)
        {
            for(int k = 0; k < nrow; ++k)
            {
                if(cf[k] == 0)
                {
                    cf[k] = 1;
                }
            }
            break;
        }
        --w.cnt[lam_i];
        if(cf[i] == 2)
        {
            continue;
        }
        velquin_assert_text(cf[i] == 0, "cast_cf->vec_[i] == 0");
        cf[i] = 1;

        for(int j = w.S_row_offset[i]; j < w.S_row_offset[i + 1]; ++j)
        {
            const int c = w.S_col[j];
            if(cf[c] != 0)
            {
                continue;
            }
            cf[c] = 2;
            for(int k = A.row_[c]; k < A.row_[c + 1]; ++k)
            {
                const int cc = A.col_[k];
                if(!S[k] || cf[cc] != 0 || w.lambda[cc] >= nrow - 1)
                {
                    continue;
                }
                const int l = w.lambda[cc];
                swap_positions(w.n2i[cc], w.ptr[l] + w.cnt[l] - 1);
                --w.cnt[l];
                ++w.cnt[l + 1];
                w.ptr[l + 1] = w.ptr[l] + w.cnt[l];
                w.lambda[cc] = l + 1;
            }
        }

        for(int k = A.row_[i]; k < A.row_[i + 1]; ++k)
        {
            const int c = A.col_[k];
            if(!S[k] || cf[c] != 0 || w.lambda[c] <= 0)
            {
                continue;
            }
            const int lam = w.lambda[c];
            swap_positions(w.n2i[c], w.ptr[lam]);
            --w.cnt[lam];
            ++w.cnt[lam - 1];
            ++w.ptr[lam];
            w.lambda[c] = lam - 1;
            velquin_assert_text(w.ptr[lam - 1] == w.ptr[lam] - w.cnt[lam - 1],
                                "ptr[lam - 1] == ptr[lam] - cnt[lam - 1]");
        }
    }
}

// Strength flags (local, then ghost entries) and the PMIS measures: the
// hash fraction plus one per strongly dependent local row.
template <typename T>
void rs_pmis_strong_influences(const AmgRows<T>& A, float eps, bool* S, float* omega,
                               int64_t global_row_offset, const Ghost<T>& g)
{
    const T e = static_cast<T>(eps);
    std::fill(S, S + A.nnz_ + (g.global() ? g.nnz : 0), false);
    for(int i = 0; i < A.nrow_; ++i)
    {
        omega[i] = rs_hash(static_cast<uint64_t>(global_row_offset + i));
    }
    for(int i = 0; i < A.nrow_; ++i)
    {
        const RsThreshold<T> t = rs_threshold(A, i, e, g);
        // without branches: the measures are positive, so adding zero
        // leaves them as they are
        for(int j = A.row_[i]; j < A.row_[i + 1]; ++j)
        {
            const int c = A.col_[j];
            A.check_column(c);
            const bool strong = (c != i) & t.strong(A.val_[j]);
            S[j] = strong;
            omega[c] += strong ? 1.0f : 0.0f;
        }
        if(g.global())
        {
            for(int k = g.row_offset[i]; k < g.row_offset[i + 1]; ++k)
            {
                if(t.strong(g.val[k]))
                {
                    S[A.nnz_ + k] = true;
                    omega[A.nrow_ + g.col[k]] += 1.0f;
                }
            }
        }
    }
}

inline void rs_pmis_unassigned_to_coarse(int64_t n, int* cf, bool* marked, const float* omega)
{
    for(int64_t i = 0; i < n; ++i)
    {
        marked[i] = false;
        if(cf[i] == 0)
        {
            if(omega[i] >= 1.0f)
            {
                cf[i] = 1;
                marked[i] = true;
            }
            else
            {
                cf[i] = 2;
            }
        }
    }
}

template <typename T>
void rs_pmis_correct_coarse(const AmgRows<T>& A, int* cf, const bool* S, const bool* marked,
                            const float* omega, const Ghost<T>& g)
{
    // Only zeros are written and only the marks and measures are read, so
    // the order of the competitions is free: they run without branches, and
    // row i's loss is applied after its row. The strong coupling (i, c) with
    // c marked too drops the smaller measure of the two from the coarse set.
    for(int i = 0; i < A.nrow_; ++i)
    {
        if(!marked[i])
        {
            continue;
        }
        const float omega_i = omega[i];
        bool        lost = false;
        auto        compete = [&](bool strong, int64_t c) {
            const bool  both = strong & marked[c];
            const float omega_c = omega[c];
            cf[c] &= -static_cast<int>(!(both & (omega_i > omega_c)));
            lost |= both & (omega_c > omega_i);
        };
        for(int j = A.row_[i]; j < A.row_[i + 1]; ++j)
        {
            const int c = A.col_[j];
            A.check_column(c);
            compete(S[j], c);
        }
        if(g.global())
        {
            for(int k = g.row_offset[i]; k < g.row_offset[i + 1]; ++k)
            {
                compete(S[A.nnz_ + k], static_cast<int64_t>(A.nrow_) + g.col[k]);
            }
        }
        if(lost)
        {
            cf[i] = 0;
        }
    }
}

template <typename T>
void rs_pmis_coarse_edges_to_fine(const AmgRows<T>& A, int* cf, const bool* S, const Ghost<T>& g)
{
    for(int i = 0; i < A.nrow_; ++i)
    {
        if(cf[i] != 0)
        {
            continue;
        }
        // the whole row without branches; a coarse point set to fine here
        // was not coarse before either
        bool coupled = false;
        for(int j = A.row_[i]; j < A.row_[i + 1]; ++j)
        {
            const int c = A.col_[j];
            A.check_column(c);
            coupled |= S[j] & (cf[c] == 1);
        }
        if(coupled)
        {
            cf[i] = 2;
        }
        if(g.global() && cf[i] == 0)
        {
            for(int k = g.row_offset[i]; k < g.row_offset[i + 1]; ++k)
            {
                if(S[A.nnz_ + k] && cf[A.nrow_ + g.col[k]] == 1)
                {
                    cf[i] = 2;
                    break;
                }
            }
        }
    }
}

inline bool rs_pmis_check_undecided(int nrow, const int* cf)
{
    for(int i = 0; i < nrow; ++i)
    {
        if(cf[i] == 0)
        {
            return true;
        }
    }
    return false;
}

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
// ---------------------------------------------------------------------------
// Direct interpolation

// 0.2 as the single-precision constant it is defined as.
template <typename T> inline T rs_direct_factor()
{
    return static_cast<T>(0.2f);
}

// Complex values compare by their real parts here and in the sums below.
template <typename T> inline bool rs_interpolatory(const T& v, const T& amin, const T& amax)
{
    using csr_kernels::real_part;
    return real_part(v) <= real_part(amin) || real_part(v) >= real_part(amax);
}

// The sign of v (of its real part): -1, 0 or 1.
template <typename T> inline int rs_sign(const T& v)
{
    using csr_kernels::real_part;
    using R = decltype(real_part(v));
    const R r = real_part(v);
    return r < static_cast<R>(0) ? -1 : (r > static_cast<R>(0) ? 1 : 0);
}

// v if its real part is below (less) or above (!less) that of bound, else bound.
template <typename T> inline T rs_extreme(const T& v, const T& bound, bool less)
{
    using csr_kernels::real_part;
    return (less ? real_part(v) < real_part(bound) : real_part(v) > real_part(bound)) ? v : bound;
}

// Counting pass: f2c marks then its exclusive sum; the thresholds of the
// fine rows; counts at [i] of the interior (and, given, ghost) offsets.
template <typename T>
void rs_direct_nnz(const AmgRows<T>& A, const int* cf, const bool* S, const Ghost<T>& g, T* Amin,
                   T* Amax, int* f2c, int* pi_count, int* pg_count)
{
    const bool global = pg_count != nullptr;
    for(int i = 0; i < A.nrow_; ++i)
    {
        if(cf[i] == 1)
        {
            f2c[i] = 1;
            pi_count[i] = 1;
            if(global)
            {
                pg_count[i] = 0;
            }
            continue;
        }
        f2c[i] = 0;

        T amin = static_cast<T>(0);
        T amax = static_cast<T>(0);
        for(int j = A.row_[i]; j < A.row_[i + 1]; ++j)
        {
            const int c = A.col_[j];
            A.check_column(c);
            if(S[j] && cf[c] == 1)
            {
                const T v = A.val_[j];
                amin = rs_extreme(v, amin, true);
                amax = rs_extreme(v, amax, false);
            }
        }
        if(global)
        {
            for(int k = g.row_offset[i]; k < g.row_offset[i + 1]; ++k)
            {
                if(S[A.nnz_ + k] && cf[A.nrow_ + g.col[k]] == 1)
                {
                    const T v = g.val[k];
                    amin = rs_extreme(v, amin, true);
                    amax = rs_extreme(v, amax, false);
                }
            }
        }
        Amin[i] = amin * rs_direct_factor<T>();
        Amax[i] = amax * rs_direct_factor<T>();

        int n_int = 0;
        for(int j = A.row_[i]; j < A.row_[i + 1]; ++j)
        {
            const int c = A.col_[j];
            if(S[j] && cf[c] == 1 && rs_interpolatory(A.val_[j], Amin[i], Amax[i]))
            {
                ++n_int;
            }
        }
        pi_count[i] = n_int;
        if(global)
        {
            int n_gst = 0;
            for(int k = g.row_offset[i]; k < g.row_offset[i + 1]; ++k)
            {
                if(S[A.nnz_ + k] && cf[A.nrow_ + g.col[k]] == 1
                   && rs_interpolatory(g.val[k], Amin[i], Amax[i]))
                {
                    ++n_gst;
                }
            }
            pg_count[i] = n_gst;
        }
    }
    coarse_numbering(A.nrow_, f2c);
}

// Counts at [i] into offsets; returns the total.
inline int64_t shifted_counts_to_offsets(int nrow, int* row_offset)
{
    for(int i = nrow; i > 0; --i)
    {
        row_offset[i] = row_offset[i - 1];
    }
    row_offset[0] = 0;
    for(int i = 0; i < nrow; ++i)
    {
        row_offset[i + 1] += row_offset[i];
    }
    return row_offset[nrow];
}

// The sums of a fine row by the sign of each coupling.
template <typename T> struct RsDirectSums
{
    T diag;
    T a_num;
    T a_den;
    T d_neg;
    T b_num;
    T b_den;
    T d_pos;

    void add(const T& v, bool strong_coarse, const T& amin, const T& amax)
    {
        using csr_kernels::real_part;
        using R = decltype(real_part(v));
        const R r = real_part(v);
        if(r < static_cast<R>(0))
        {
            this->a_num += v;
            if(strong_coarse)
            {
                this->a_den += v;
                if(r > real_part(amin))
                {
                    this->d_neg += v;
                }
            }
        }
        else
        {
            this->b_num += v;
            if(strong_coarse)
            {
                this->b_den += v;
                if(r < real_part(amax))
                {
                    this->d_pos += v;
                }
            }
        }
    }
};

template <typename T>
void rs_direct_fill(const AmgRows<T>& A, const int64_t* l2g, const int* f2c, const int* cf,
                    const bool* S, const Ghost<T>& g, const T* Amin, const T* Amax,
                    MatrixCSR<T, int, int>& Pi, MatrixCSR<T, int, int>* Pg, int64_t* global_ghost_col)
{
    const bool global = Pg != nullptr;
    const T    zero = static_cast<T>(0);
    for(int i = 0; i < A.nrow_; ++i)
    {
        int p = Pi.row_offset[i];
        if(cf[i] == 1)
        {
            Pi.col[p] = f2c[i];
            Pi.val[p] = static_cast<T>(1);
            continue;
        }

        RsDirectSums<T> sum{zero, zero, zero, zero, zero, zero, zero};
        for(int j = A.row_[i]; j < A.row_[i + 1]; ++j)
        {
            const int c = A.col_[j];
            if(c == i)
            {
                sum.diag = A.val_[j];
                continue;
            }
            sum.add(A.val_[j], S[j] && cf[c] == 1, Amin[i], Amax[i]);
        }
        if(global)
        {
            for(int k = g.row_offset[i]; k < g.row_offset[i + 1]; ++k)
            {
                sum.add(g.val[k], S[A.nnz_ + k] && cf[A.nrow_ + g.col[k]] == 1, Amin[i], Amax[i]);
            }
        }

        const double tiny = 1e-32;
        const T cf_neg = std::abs(sum.a_den - sum.d_neg) > tiny ? -sum.a_den / (sum.a_den - sum.d_neg)
                                                                : static_cast<T>(-1);
        const T cf_pos = std::abs(sum.b_den - sum.d_pos) > tiny ? -sum.b_den / (sum.b_den - sum.d_pos)
                                                                : static_cast<T>(-1);
        if(rs_sign(sum.b_num) > 0 && std::abs(sum.b_den) < tiny)
        {
            sum.diag += sum.b_num;
        }
        const T alpha
            = std::abs(sum.a_den) > tiny ? sum.a_num * cf_neg / (sum.a_den * sum.diag) : zero;
        const T beta
            = std::abs(sum.b_den) > tiny ? sum.b_num * cf_pos / (sum.b_den * sum.diag) : zero;

        for(int j = A.row_[i]; j < A.row_[i + 1]; ++j)
        {
            const int c = A.col_[j];
            const T   v = A.val_[j];
            if(S[j] && cf[c] == 1 && rs_interpolatory(v, Amin[i], Amax[i]))
            {
                Pi.col[p] = f2c[c];
                Pi.val[p] = (rs_sign(v) < 0 ? alpha : beta) * v;
                ++p;
            }
        }
        if(global)
        {
            int q = Pg->row_offset[i];
            for(int k = g.row_offset[i]; k < g.row_offset[i + 1]; ++k)
            {
                const int gc = g.col[k];
                const T   v = g.val[k];
                if(S[A.nnz_ + k] && cf[A.nrow_ + gc] == 1 && rs_interpolatory(v, Amin[i], Amax[i]))
                {
                    Pg->val[q] = (rs_sign(v) < 0 ? alpha : beta) * v;
                    global_ghost_col[q] = l2g[gc];
                    ++q;
                }
            }
        }
    }
}
// ---------------------------------------------------------------------------
// Matrix-product extended interpolation: split, scalings, assembly. Every
// point that is not coarse (1) counts as fine.

// f2c and f2f (n + 1 each): coarse and fine points before each point.
inline void mm_numbering(int n, const int* cf, int* f2c, int* f2f)
{
    int nc = 0;
    int nf = 0;
    for(int i = 0; i < n; ++i)
    {
        f2c[i] = nc;
        f2f[i] = nf;
        if(cf[i] == 1)
        {
            ++nc;
        }
        else
        {
            ++nf;
        }
    }
    f2c[n] = nc;
    f2f[n] = nf;
}

// Walks the split of fine row i in storage order: ff(column, value) for
// the fine-fine block, fc(column, value) for the fine-coarse block, with
// the zero diagonal of a row that stores none.
template <typename T, typename FF, typename FC>
void mm_split_row(const AmgRows<T>& A, const int* cf, const bool* S, const int* f2c,
                  const int* f2f, int i, FF ff, FC fc)
{
    const int r = f2f[i];
    bool      has_diag = false;
    for(int j = A.row_[i]; j < A.row_[i + 1]; ++j)
    {
        if(A.col_[j] == i)
        {
            has_diag = true;
            break;
        }
    }
    bool placed = has_diag;
    for(int j = A.row_[i]; j < A.row_[i + 1]; ++j)
    {
        const int c = A.col_[j];
        A.check_column(c);
        if(c == i)
        {
            ff(r, A.val_[j]);
            continue;
        }
        if(!S[j])
        {
            continue;
        }
        if(cf[c] == 1)
        {
            fc(f2c[c], A.val_[j]);
            continue;
        }
        if(!placed && c > i)
        {
            ff(r, static_cast<T>(0));
            placed = true;
        }
        ff(f2f[c], A.val_[j]);
    }
    if(!placed)
    {
        ff(r, static_cast<T>(0));
    }
}

// Counts of both blocks at [r + 1] (entry 0 zero), then offsets.
template <typename T>
void mm_split_count(const AmgRows<T>& A, const int* cf, const bool* S, const int* f2c,
                    const int* f2f, int* ff_offset, int* fc_offset)
{
    const int nf = f2f[A.nrow_];
    ff_offset[0] = 0;
    fc_offset[0] = 0;
    for(int i = 0; i < A.nrow_; ++i)
    {
        if(cf[i] == 1)
        {
            continue;
        }
        int n_ff = 0;
        int n_fc = 0;
        mm_split_row(A, cf, S, f2c, f2f, i, [&](int, const T&) { ++n_ff; },
                     [&](int, const T&) { ++n_fc; });
        ff_offset[f2f[i] + 1] = n_ff;
        fc_offset[f2f[i] + 1] = n_fc;
    }
    for(int r = 0; r < nf; ++r)
    {
        ff_offset[r + 1] += ff_offset[r];
        fc_offset[r + 1] += fc_offset[r];
    }
}

template <typename T>
void mm_split_fill(const AmgRows<T>& A, const int* cf, const bool* S, const int* f2c,
                   const int* f2f, MatrixCSR<T, int, int>& FF, MatrixCSR<T, int, int>& FC)
{
    for(int i = 0; i < A.nrow_; ++i)
    {
        if(cf[i] == 1)
        {
            continue;
        }
        int p = FF.row_offset[f2f[i]];
        int q = FC.row_offset[f2f[i]];
        mm_split_row(
            A, cf, S, f2c, f2f, i,
            [&](int c, const T& v) {
                FF.col[p] = c;
                FF.val[p] = v;
                ++p;
            },
            [&](int c, const T& v) {
                FC.col[q] = c;
                FC.val[q] = v;
                ++q;
            });
    }
}

template <typename T> inline T row_sum(const MatrixCSR<T, int, int>& M, int r)
{
    T sum = static_cast<T>(0);
    for(int k = M.row_offset[r]; k < M.row_offset[r + 1]; ++k)
    {
        sum += M.val[k];
    }
    return sum;
}

// The sum of the entries of row r of M whose column is not r, and their count.
template <typename T> inline T off_diagonal_sum(const MatrixCSR<T, int, int>& M, int r, int* count)
{
    T   sum = static_cast<T>(0);
    int n = 0;
    for(int k = M.row_offset[r]; k < M.row_offset[r + 1]; ++k)
    {
        if(M.col[k] != r)
        {
            sum += M.val[k];
            ++n;
        }
    }
    if(count != nullptr)
    {
        *count = n;
    }
    return sum;
}

// w_r of both scalings: row sum of A minus the strong fine couplings minus
// the coarse sum, that is the diagonal plus the weak couplings.
template <typename T>
void mm_diagonal_and_weak(const AmgRows<T>& A, const int* cf, const int* f2f,
                          const MatrixCSR<T, int, int>& FF, const T* coarse_sum, T* w)
{
    for(int i = 0; i < A.nrow_; ++i)
    {
        if(cf[i] == 1)
        {
            continue;
        }
        const int r = f2f[i];
        T         sum = static_cast<T>(0);
        for(int j = A.row_[i]; j < A.row_[i + 1]; ++j)
        {
            sum += A.val_[j];
        }
        w[r] = sum - off_diagonal_sum(FF, r, nullptr) - coarse_sum[r];
    }
}

// Extended+i scaling of FF in place; q and w hold nf values, copy the nnz
// values of FF.
template <typename T>
void mm_ext_pi_scale(const AmgRows<T>& A, const int* cf, const int* f2f, int nf,
                     const MatrixCSR<T, int, int>& FC, MatrixCSR<T, int, int>& FF, T* q, T* w,
                     T* copy)
{
    const T zero = static_cast<T>(0);
    for(int r = 0; r < nf; ++r)
    {
        q[r] = row_sum(FC, r);
    }
    mm_diagonal_and_weak(A, cf, f2f, FF, q, w);
    std::copy(FF.val, FF.val + FF.row_offset[nf], copy);

    for(int r = 0; r < nf; ++r)
    {
        T theta = zero;
        for(int k = FF.row_offset[r]; k < FF.row_offset[r + 1]; ++k)
        {
            const int j = FF.col[k];
            if(j == r)
            {
                continue;
            }
            T a_jr = zero;
            for(int l = FF.row_offset[j]; l < FF.row_offset[j + 1]; ++l)
            {
                if(FF.col[l] == r)
                {
                    a_jr = copy[l];
                    break;
                }
            }
            const T d = q[j] + a_jr;
            if(d == zero)
            {
                continue;
            }
            theta += copy[k] * a_jr / d;
            FF.val[k] = copy[k] / d;
        }
        for(int k = FF.row_offset[r]; k < FF.row_offset[r + 1]; ++k)
        {
            if(FF.col[k] == r)
            {
                FF.val[k] = static_cast<T>(1);
                break;
            }
        }
        const T s = w[r] + theta;
        const T factor = s == zero ? zero : static_cast<T>(-1) / s;
        for(int k = FF.row_offset[r]; k < FF.row_offset[r + 1]; ++k)
        {
            FF.val[k] *= factor;
        }
    }
}

// Extended+e scaling of FF and FC in place; the four work arrays hold nf
// values each.
template <typename T>
void mm_ext_pe_scale(const AmgRows<T>& A, const int* cf, const int* f2f, int nf,
                     MatrixCSR<T, int, int>& FC, MatrixCSR<T, int, int>& FF, T* lambda, T* beta,
                     T* tmp, T* w)
{
    const T zero = static_cast<T>(0);
    for(int r = 0; r < nf; ++r)
    {
        int     count = 0;
        const T sum = off_diagonal_sum(FF, r, &count);
        lambda[r] = count > 0 ? sum / static_cast<T>(count) : zero;
        beta[r] = row_sum(FC, r);
        tmp[r] = beta[r] + lambda[r] != zero ? lambda[r] / (beta[r] + lambda[r]) : zero;
    }
    mm_diagonal_and_weak(A, cf, f2f, FF, beta, w);

    for(int r = 0; r < nf; ++r)
    {
        T tau = zero;
        for(int k = FF.row_offset[r]; k < FF.row_offset[r + 1]; ++k)
        {
            if(FF.col[k] != r)
            {
                tau += FF.val[k] * tmp[FF.col[k]];
            }
        }
        const T s = w[r] + tau;
        const T factor = s == zero ? zero : static_cast<T>(-1) / s;
        const T theta = lambda[r] + beta[r];
        int     last_diag = -1;
        for(int k = FF.row_offset[r]; k < FF.row_offset[r + 1]; ++k)
        {
            if(FF.col[k] != r)
            {
                FF.val[k] *= factor;
            }
            else
            {
                last_diag = k;
            }
        }
        if(last_diag >= 0)
        {
            FF.val[last_diag] = factor * theta;
        }
        const T coarse = theta == zero ? zero : static_cast<T>(1) / theta;
        for(int k = FC.row_offset[r]; k < FC.row_offset[r + 1]; ++k)
        {
            FC.val[k] *= coarse;
        }
    }
}

// Prolongation offsets (n + 1): one entry per coarse point, W's row per
// fine point.
inline void mm_assemble_count(int n, const int* cf, const int* f2f, const int* w_offset,
                              int* row_offset)
{
    row_offset[0] = 0;
    for(int i = 0; i < n; ++i)
    {
        const int len = cf[i] == 1 ? 1 : w_offset[f2f[i] + 1] - w_offset[f2f[i]];
        row_offset[i + 1] = row_offset[i] + len;
    }
}

template <typename T>
void mm_assemble_fill(int n, const int* cf, const int* f2c, const int* f2f,
                      const MatrixCSR<T, int, int>& W, MatrixCSR<T, int, int>& P)
{
    for(int i = 0; i < n; ++i)
    {
        int p = P.row_offset[i];
        if(cf[i] == 1)
        {
            P.col[p] = f2c[i];
            P.val[p] = static_cast<T>(1);
            continue;
        }
        for(int k = W.row_offset[f2f[i]]; k < W.row_offset[f2f[i] + 1]; ++k, ++p)
        {
            P.col[p] = W.col[k];
            P.val[p] = W.val[k];
        }
    }
}
// ---------------------------------------------------------------------------
// Pairwise aggregation and its coarse operator

// s_i: couplings are compared sign-normalised by the diagonal, so a matrix
// and its negation aggregate alike. The signs, and the couplings' order, of
// complex values are those of their real parts.
template <typename T> inline T pairwise_sign(const T& d)
{
    using csr_kernels::real_part;
    using R = decltype(real_part(d));
    return real_part(d) < static_cast<R>(0) ? static_cast<T>(-1) : static_cast<T>(1);
}

// The first stored diagonal entry of row i, 0 when none.
template <typename T> inline T first_diagonal(const AmgRows<T>& A, int i)
{
    for(int j = A.row_[i]; j < A.row_[i + 1]; ++j)
    {
        if(A.col_[j] == i)
        {
            return A.val_[j];
        }
    }
    return static_cast<T>(0);
}

// The partner of row i: the free neighbour with the most negative
// sign-normalised coupling (the first stored among equals), taken only when
// it is below -beta times the largest negative coupling magnitude of the row,
// ghost couplings included. -1 when none.
template <typename T, typename Free>
int pairwise_partner(const AmgRows<T>& A, int i, const T& beta, const Ghost<T>& g, Free is_free)
{
    using csr_kernels::real_part;
    using R = decltype(real_part(beta));
    const T s = pairwise_sign(first_diagonal(A, i));
    R       m = static_cast<R>(0);
    int     cand = -1;
    R       cand_b = static_cast<R>(0);
    for(int j = A.row_[i]; j < A.row_[i + 1]; ++j)
    {
        const int c = A.col_[j];
        if(c == i)
        {
            continue;
        }
        A.check_column(c);
        const R b = real_part(s * A.val_[j]);
        if(-b > m)
        {
            m = -b;
        }
        if(is_free(c) && (cand < 0 || b < cand_b))
        {
            cand = c;
            cand_b = b;
        }
    }
    if(g.global())
    {
        for(int k = g.row_offset[i]; k < g.row_offset[i + 1]; ++k)
        {
            const R b = real_part(s * g.val[k]);
            if(-b > m)
            {
                m = -b;
            }
        }
    }
    return (cand >= 0 && cand_b < -real_part(beta) * m) ? cand : -1;
}

// Initial pass, first step: G = -2, then -1 for the strongly diagonally
// dominant rows (|d_i| > 5 S_i, ghost entries in S_i). Returns their count.
template <typename T> int pairwise_dominance(const AmgRows<T>& A, const Ghost<T>& g, int* G)
{
    using R = decltype(std::abs(T(0)));
    int dominant = 0;
    for(int i = 0; i < A.nrow_; ++i)
    {
        G[i] = -2;
        const R d = std::abs(first_diagonal(A, i));
        R       sum = 0;
        for(int j = A.row_[i]; j < A.row_[i + 1]; ++j)
        {
            if(A.col_[j] != i)
            {
                sum += std::abs(A.val_[j]);
            }
        }
        if(g.global())
        {
            for(int k = g.row_offset[i]; k < g.row_offset[i + 1]; ++k)
            {
                sum += std::abs(g.val[k]);
            }
        }
        if(d > static_cast<R>(5) * sum)
        {
            G[i] = -1;
            ++dominant;
        }
    }
    return dominant;
}

// Initial pass, pairing in visit order; rG (2 x rGsize) holds -1. Returns nc.
template <typename T>
int pairwise_initial(const AmgRows<T>& A, const Ghost<T>& g, const T& beta, const int* visit,
                     int* G, int* rG, int rGsize)
{
    int nc = 0;
    for(int v = 0; v < A.nrow_; ++v)
    {
        const int i = visit[v];
        if(G[i] != -2)
        {
            continue;
        }
        G[i] = nc;
        rG[nc] = i;
        const int c = pairwise_partner(A, i, beta, g, [&](int j) { return G[j] == -2; });
        if(c >= 0)
        {
            G[c] = nc;
            rG[rGsize + nc] = c;
        }
        ++nc;
    }
    return nc;
}

// Further pass on the coarse matrix of the previous one: G (nfine
// entries) is rebuilt from the members; rG_new (Gsize x nrow_) holds -1,
// U (nrow_) zeros. half is the previous Gsize. Returns nc.
template <typename T>
int pairwise_further(const AmgRows<T>& A, const Ghost<T>& g, const T& beta, const int* visit,
                     int64_t nfine, int* G, int half, const int* rG_old, int rGsize_old,
                     int* rG_new, int* U)
{
    std::fill(G, G + nfine, -1);
    const int rGsize_new = A.nrow_;
    int       nc = 0;
    auto      copy_members = [&](int from, int first) {
        for(int r = 0; r < half; ++r)
        {
            const int f = rG_old[static_cast<int64_t>(r) * rGsize_old + from];
            rG_new[static_cast<int64_t>(first + r) * rGsize_new + nc] = f;
            if(f >= 0)
            {
                velquin_assert(f < nfine);
                G[f] = nc;
            }
        }
    };
    for(int v = 0; v < A.nrow_; ++v)
    {
        const int i = visit[v];
        if(U[i] != 0)
        {
            continue;
        }
        U[i] = 1;
        copy_members(i, 0);
        const int c = pairwise_partner(A, i, beta, g, [&](int j) { return U[j] == 0; });
        if(c >= 0)
        {
            copy_members(c, half);
            U[c] = 1;
        }
        ++nc;
    }
    return nc;
}

// Visit list from a permutation (perm[n] = position of row n; null for the
// natural order). False, visit unusable, when perm is no permutation.
inline bool pairwise_visit_list(int nrow, const int* perm, int* visit)
{
    std::fill(visit, visit + nrow, -1);
    for(int n = 0; n < nrow; ++n)
    {
        const int k = perm != nullptr ? perm[n] : n;
        if(k < 0 || k >= nrow || visit[k] != -1)
        {
            return false;
        }
        visit[k] = n;
    }
    return true;
}

// Coarse operator P^T A P of the aggregates into row_offset (nrow + 1) and
// col, val (capacity entries); reverse_col, Gl and erase hold ncol entries,
// Gl zeroed. Columns in order of first contribution. Returns the entry count.
// Each fine entry lands once when no fine row is a member twice, so nnz_ of
// A suffices; a member array that repeats a row is caught before it writes
// past the staging arrays.
template <typename T>
int64_t pairwise_coarsen(const AmgRows<T>& A, int nrow, int ncol, const int* G, int Gsize,
                         const int* rG, int rGsize, int64_t capacity, int* row_offset, int* col,
                         T* val, int* reverse_col, int* Gl, int* erase)
{
    std::fill(reverse_col, reverse_col + ncol, -1);
    row_offset[0] = 0;
    for(int k = 0; k < nrow; ++k)
    {
        int end = row_offset[k];
        int m = 0;
        for(int r = 0; r < Gsize; ++r)
        {
            const int i = rG[static_cast<int64_t>(r) * rGsize + k];
            if(i < 0)
            {
                continue;
            }
            velquin_assert(i < A.nrow_);
            for(int j = A.row_[i]; j < A.row_[i + 1]; ++j)
            {
                const int l = G[A.col_[j]];
                if(l < 0)
                {
                    continue;
                }
                velquin_assert(l < ncol);
                if(Gl[l] == 0)
                {
                    velquin_assert(end < capacity);
                    Gl[l] = 1;
                    erase[m++] = l;
                    col[end] = l;
                    val[end] = A.val_[j];
                    reverse_col[l] = end;
                    ++end;
                }
                else
                {
                    val[reverse_col[l]] += A.val_[j];
                }
            }
        }
        for(int e = 0; e < m; ++e)
        {
            Gl[erase[e]] = 0;
        }
        row_offset[k + 1] = end;
    }
    return row_offset[nrow];
}
// ---------------------------------------------------------------------------
// Extended+i interpolation

// The sign of a complex value is that of its real part.
template <typename T> inline bool non_negative(const T& x)
{
    using csr_kernels::real_part;
    using R = decltype(real_part(x));
    return real_part(x) >= static_cast<R>(0);
}

template <typename T> inline bool opposite_signs(const T& a, const T& b)
{
    return non_negative(a) != non_negative(b);
}

// The ghost side of the global path: the ghost block with its global
// indices, the received strong non-fine lists and the received full rows.
template <typename T> struct ExtPIGhost
{
    Ghost<T>       g;
    const int64_t* l2g;
    const int*     bnd_ptr;
    const int64_t* bnd_col;
    const int*     ext_ptr;
    const int64_t* ext_col;
    const T*       ext_val;

    bool global() const
    {
        return this->g.global();
    }
};

// The per-row set of interpolation points: local points in L (a stamp per
// local node marks membership, pos their place), remote global points in R;
// values alongside. L holds nrow entries, R the remote bound. The strong
// coarse neighbours of every non-coarse row, in row order, are listed once
// per pass in sc_offset (nrow + 1) and sc_col (nnz): the sets are built from
// these short lists instead of the full rows.
template <typename T> struct ExtPIWork
{
    int*     stamp;
    int*     pos;
    int*     L;
    T*       Lval;
    int64_t* R;
    T*       Rval;
    int*     sc_offset;
    int*     sc_col;
    // The filling pass only (null in the counting pass): the positions of
    // the coarse couplings of every fine row whose sign is opposite to the
    // row's diagonal, oc_offset (nrow + 1) and oc_entry (nnz).
    int* oc_offset;
    int* oc_entry;
};

// The strong coarse neighbours (other than the row itself) of every
// non-coarse row into w.sc_offset and w.sc_col; coarse rows list none.
template <typename T>
void extpi_strong_coarse(const AmgRows<T>& A, const int* cf, const bool* S, const ExtPIWork<T>& w)
{
    int n = 0;
    w.sc_offset[0] = 0;
    for(int c = 0; c < A.nrow_; ++c)
    {
        if(cf[c] != 1)
        {
            for(int l = A.row_[c]; l < A.row_[c + 1]; ++l)
            {
                const int d = A.col_[l];
                A.check_column(d);
                w.sc_col[n] = d;
                n += (S[l] & (d != c) & (cf[d] == 1)) ? 1 : 0;
            }
        }
        w.sc_offset[c + 1] = n;
    }
}

// Strong non-fine neighbours of each boundary row: walk(p, local c) and
// ghost(p, g) in packing order.
template <typename T, typename Local, typename GhostPoint>
void extpi_walk_boundary(const AmgRows<T>& A, int nbnd, const int* boundary, const int* cf,
                         const bool* S, const Ghost<T>& g, Local local, GhostPoint ghost)
{
    for(int b = 0; b < nbnd; ++b)
    {
        const int r = boundary[b];
        velquin_assert(r >= 0);
        velquin_assert(r < A.nrow_);
        for(int j = A.row_[r]; j < A.row_[r + 1]; ++j)
        {
            const int c = A.col_[j];
            A.check_column(c);
            if(S[j] && cf[c] != 2)
            {
                local(b, c);
            }
        }
        if(g.global())
        {
            for(int k = g.row_offset[r]; k < g.row_offset[r + 1]; ++k)
            {
                if(S[A.nnz_ + k] && cf[A.nrow_ + g.col[k]] != 2)
                {
                    ghost(b, g.col[k]);
                }
            }
        }
    }
}

// Builds the interpolation set of fine row i; returns the counts in nL_out, nR_out.
template <typename T>
void extpi_set(const AmgRows<T>& A, OwnedRange range, bool FF1, const int* cf, const bool* S,
               const ExtPIGhost<T>& gp, int i, const ExtPIWork<T>& w, int& nL_out, int& nR_out)
{
    // the counts stay in registers: the stores into the lists could alias
    // the caller's
    int nL = 0;
    int nR = 0;
    auto add_local = [&](int c) {
        if(w.stamp[c] != i)
        {
            w.stamp[c] = i;
            w.L[nL++] = c;
        }
    };
    auto add_remote = [&](int64_t G) {
        if(find_root(w.R, nR, G) < 0)
        {
            w.R[nR++] = G;
        }
    };
    const Ghost<T>& g = gp.g;
    // the strong coarse lists of the neighbours a few couplings ahead are
    // fetched early, their offsets first
    const int last_entry = static_cast<int>(A.nnz_ - 1);

    for(int k = A.row_[i]; k < A.row_[i + 1]; ++k)
    {
        __builtin_prefetch(w.sc_offset + A.col_[csr_kernels::ahead_of(k, 8, last_entry)]);
        __builtin_prefetch(w.sc_col + w.sc_offset[A.col_[csr_kernels::ahead_of(k, 4, last_entry)]]);
        const int c = A.col_[k];
        A.check_column(c);
        if(!S[k] || c == i)
        {
            continue;
        }
        if(cf[c] == 1)
        {
            add_local(c);
            continue;
        }
        bool       stopped = false;
        const int  begin = w.sc_offset[c];
        const int  end = w.sc_offset[c + 1];
        if(FF1)
        {
            if(begin < end)
            {
                add_local(w.sc_col[begin]);
                stopped = true;
            }
        }
        else
        {
            // the set's order is free (it is sorted before use), so the
            // members are appended without branches
            int* const L = w.L;
            int* const stamp = w.stamp;
            for(int l = begin; l < end; ++l)
            {
                const int  d = w.sc_col[l];
                const bool add = stamp[d] != i;
                L[nL] = d;
                stamp[d] = add ? i : stamp[d];
                nL += add;
            }
        }
        if(gp.global() && !stopped)
        {
            for(int l = g.row_offset[c]; l < g.row_offset[c + 1]; ++l)
            {
                if(S[A.nnz_ + l] && cf[A.nrow_ + g.col[l]] == 1)
                {
                    add_remote(gp.l2g[g.col[l]]);
                }
            }
        }
    }

    if(!gp.global())
    {
        nL_out = nL;
        nR_out = nR;
        return;
    }
    for(int k = g.row_offset[i]; k < g.row_offset[i + 1]; ++k)
    {
        if(!S[A.nnz_ + k])
        {
            continue;
        }
        const int gc = g.col[k];
        if(cf[A.nrow_ + gc] == 1)
        {
            add_remote(gp.l2g[gc]);
            continue;
        }
        for(int p = gp.bnd_ptr[gc]; p < gp.bnd_ptr[gc + 1]; ++p)
        {
            const int64_t G = gp.bnd_col[p];
            if(range.local(G))
            {
                const int64_t c = G - range.begin;
                velquin_assert(c < A.nrow_);
                add_local(static_cast<int>(c));
            }
            else
            {
                add_remote(G);
            }
            if(FF1)
            {
                break;
            }
        }
    }
    nL_out = nL;
    nR_out = nR;
}

// Counting pass: f2c marks then its exclusive sum; counts at [i].
template <typename T>
void extpi_nnz(const AmgRows<T>& A, OwnedRange range, bool FF1, const int* cf, const bool* S,
               const ExtPIGhost<T>& gp, int* f2c, int* pi_count, int* pg_count,
               const ExtPIWork<T>& w)
{
    extpi_strong_coarse(A, cf, S, w);
    std::fill(w.stamp, w.stamp + A.nrow_, -1);
    for(int i = 0; i < A.nrow_; ++i)
    {
        if(cf[i] == 1)
        {
            f2c[i] = 1;
            pi_count[i] = 1;
            if(pg_count != nullptr)
            {
                pg_count[i] = 0;
            }
            continue;
        }
        int nL = 0;
        int nR = 0;
        extpi_set(A, range, FF1, cf, S, gp, i, w, nL, nR);
        f2c[i] = 0;
        pi_count[i] = nL;
        if(pg_count != nullptr)
        {
            pg_count[i] = nR;
        }
    }
    coarse_numbering(A.nrow_, f2c);
}

// The coarse couplings of opposite sign to the diagonal of every fine row
// into w.oc_offset and w.oc_entry, in row order.
template <typename T>
void extpi_coarse_opposite(const AmgRows<T>& A, const int* cf, const T* diag,
                           const ExtPIWork<T>& w)
{
    int n = 0;
    w.oc_offset[0] = 0;
    for(int c = 0; c < A.nrow_; ++c)
    {
        if(cf[c] == 2)
        {
            const T a_cc = diag[c];
            for(int l = A.row_[c]; l < A.row_[c + 1]; ++l)
            {
                w.oc_entry[n] = l;
                n += (cf[A.col_[l]] == 1 && opposite_signs(A.val_[l], a_cc)) ? 1 : 0;
            }
        }
        w.oc_offset[c + 1] = n;
    }
}

// Filling pass; diag holds the diagonal of every row (0 when none). While
// row i is filled, w.pos holds for each local node one key, so that the
// inner loops load a single value per coupling: the place k of a coarse
// member of the set, -3 - k for any other member, -2 for i itself and -1
// for the rest.
template <typename T>
void extpi_fill(const AmgRows<T>& A, OwnedRange range, bool FF1, const int* f2c, const int* cf,
                const bool* S, const ExtPIGhost<T>& gp, const T* diag,
                MatrixCSR<T, int, int>& Pi, MatrixCSR<T, int, int>* Pg,
                int64_t* global_ghost_col, const ExtPIWork<T>& w)
{
    const T         zero = static_cast<T>(0);
    const Ghost<T>& g = gp.g;
    extpi_strong_coarse(A, cf, S, w);
    extpi_coarse_opposite(A, cf, diag, w);
    std::fill(w.stamp, w.stamp + A.nrow_, -1);
    std::fill(w.pos, w.pos + A.nrow_, -1);
    // Rows with strictly increasing columns find the coupling back to row i
    // by bisection.
    const bool sorted = csr_kernels::rows_strictly_ascending(A.nrow_, A.row_, A.col_);
    // The rows of the neighbours a few couplings ahead are fetched early:
    // their offsets first, their columns, values and listed couplings next.
    const int last_entry = static_cast<int>(A.nnz_ - 1);
    auto      ahead = [&](int k) {
        const int far = A.col_[csr_kernels::ahead_of(k, 8, last_entry)];
        __builtin_prefetch(A.row_ + far);
        __builtin_prefetch(w.oc_offset + far);
        const int near = A.col_[csr_kernels::ahead_of(k, 4, last_entry)];
        const int begin = A.row_[near];
        const int end = A.row_[near + 1];
        for(int l = begin; l < end; l += 16)
        {
            __builtin_prefetch(A.col_ + l);
        }
        for(int l = begin; l < end; l += 8)
        {
            __builtin_prefetch(A.val_ + l);
        }
        __builtin_prefetch(w.oc_entry + w.oc_offset[near]);
    };
    for(int i = 0; i < A.nrow_; ++i)
    {
        if(cf[i] == 1)
        {
            Pi.col[Pi.row_offset[i]] = f2c[i];
            Pi.val[Pi.row_offset[i]] = static_cast<T>(1);
            continue;
        }

        int nL = 0;
        int nR = 0;
        extpi_set(A, range, FF1, cf, S, gp, i, w, nL, nR);
        std::sort(w.L, w.L + nL);
        std::sort(w.R, w.R + nR);
        for(int k = 0; k < nL; ++k)
        {
            const int c = w.L[k];
            w.pos[c] = cf[c] == 1 ? k : -3 - k;
            w.Lval[k] = zero;
        }
        w.pos[i] = -2;
        std::fill(w.Rval, w.Rval + nR, zero);

        auto in_int = [&](int c) { return w.stamp[c] == i; };
        auto place = [&](int c) { return w.pos[c] >= 0 ? w.pos[c] : -3 - w.pos[c]; };
        auto remote_at = [&](int64_t G) -> int {
            const int64_t* at = std::lower_bound(w.R, w.R + nR, G);
            return (at != w.R + nR && *at == G) ? static_cast<int>(at - w.R) : -1;
        };

        T sum_k = zero;
        T sum_n = zero;
        for(int k = A.row_[i]; k < A.row_[i + 1]; ++k)
        {
            ahead(k);
            const int c = A.col_[k];
            if(c == i)
            {
                continue;
            }
            const T a_ic = A.val_[k];
            if(S[k] && cf[c] == 2)
            {
                const T a_cc = diag[c];
                T       D = zero;
                T       a_ci = zero;
                // the entry of row c in column i, and whether it is the only one
                int li = -1;
                int ni = 0;
                if(sorted)
                {
                    // the last column not above i, without branches
                    const int* at = A.col_ + A.row_[c];
                    int        len = A.row_[c + 1] - A.row_[c];
                    while(len > 1)
                    {
                        const int half = len / 2;
                        at = at[half] <= i ? at + half : at;
                        len -= half;
                    }
                    if(len == 1 && *at == i)
                    {
                        li = static_cast<int>(at - A.col_);
                        ni = 1;
                    }
                }
                else
                {
                    for(int l = A.row_[c]; l < A.row_[c + 1]; ++l)
                    {
                        const bool at_i = A.col_[l] == i;
                        li = at_i ? l : li;
                        ni += at_i ? 1 : 0;
                    }
                }
                const int oc_begin = w.oc_offset[c];
                const int oc_end = w.oc_offset[c + 1];
                if(ni <= 1)
                {
                    // the same sum in row order over the listed couplings
                    // alone, the coupling to i in its place
                    a_ci = ni == 1 ? A.val_[li] : zero;
                    const T i_term = opposite_signs(a_ci, a_cc) ? a_ci : zero;
                    bool    i_added = ni == 0;
                    for(int o = oc_begin; o < oc_end; ++o)
                    {
                        const int l = w.oc_entry[o];
                        if(!i_added && l > li)
                        {
                            D += i_term;
                            i_added = true;
                        }
                        if(w.pos[A.col_[l]] >= 0)
                        {
                            D += A.val_[l];
                        }
                    }
                    if(!i_added)
                    {
                        D += i_term;
                    }
                }
                else
                {
                    for(int l = A.row_[c]; l < A.row_[c + 1]; ++l)
                    {
                        const int key = w.pos[A.col_[l]];
                        const T   v = A.val_[l];
                        if(key == -2)
                        {
                            a_ci = v;
                            D += opposite_signs(v, a_cc) ? v : zero;
                        }
                        else if(key >= 0 && opposite_signs(v, a_cc))
                        {
                            D += v;
                        }
                    }
                }
                if(gp.global())
                {
                    for(int h = g.row_offset[c]; h < g.row_offset[c + 1]; ++h)
                    {
                        if(cf[A.nrow_ + g.col[h]] == 1 && remote_at(gp.l2g[g.col[h]]) >= 0
                           && opposite_signs(g.val[h], a_cc))
                        {
                            D += g.val[h];
                        }
                    }
                }
                if(D == zero)
                {
                    sum_n += a_ic;
                    continue;
                }
                const T f = a_ic / D;
                for(int o = oc_begin; o < oc_end; ++o)
                {
                    const int l = w.oc_entry[o];
                    const int key = w.pos[A.col_[l]];
                    if(key >= 0)
                    {
                        w.Lval[key] += f * A.val_[l];
                    }
                }
                if(gp.global())
                {
                    for(int h = g.row_offset[c]; h < g.row_offset[c + 1]; ++h)
                    {
                        const int r = remote_at(gp.l2g[g.col[h]]);
                        if(r >= 0 && opposite_signs(g.val[h], a_cc))
                        {
                            w.Rval[r] += f * g.val[h];
                        }
                    }
                }
                if(opposite_signs(a_ci, a_cc))
                {
                    sum_k += f * a_ci;
                }
            }
            else if(w.pos[c] >= 0)
            {
                w.Lval[w.pos[c]] += a_ic;
            }
            else if(!S[k])
            {
                sum_n += a_ic;
            }
        }

        if(gp.global())
        {
            for(int k = g.row_offset[i]; k < g.row_offset[i + 1]; ++k)
            {
                const int     gc = g.col[k];
                const T       a_ig = g.val[k];
                const int64_t Gg = gp.l2g[gc];
                if(S[A.nnz_ + k] && cf[A.nrow_ + gc] == 2)
                {
                    const int begin = gp.ext_ptr[gc];
                    const int end = gp.ext_ptr[gc + 1];
                    T         a_gg = zero;
                    for(int e = begin; e < end; ++e)
                    {
                        if(gp.ext_col[e] == Gg)
                        {
                            a_gg = gp.ext_val[e];
                            break;
                        }
                    }
                    // the received row's couplings that reach row i or a point of the set
                    auto reaches = [&](int64_t G) {
                        if(range.local(G))
                        {
                            const int64_t c = G - range.begin;
                            return c == i || (c < A.nrow_ && in_int(static_cast<int>(c)));
                        }
                        return remote_at(G) >= 0;
                    };
                    T D = zero;
                    for(int e = begin; e < end; ++e)
                    {
                        if(opposite_signs(gp.ext_val[e], a_gg) && reaches(gp.ext_col[e]))
                        {
                            D += gp.ext_val[e];
                        }
                    }
                    if(D == zero)
                    {
                        sum_n += a_ig;
                        continue;
                    }
                    const T f = a_ig / D;
                    for(int e = begin; e < end; ++e)
                    {
                        const int64_t G = gp.ext_col[e];
                        const T       v = gp.ext_val[e];
                        if(!opposite_signs(v, a_gg))
                        {
                            continue;
                        }
                        if(range.local(G))
                        {
                            const int64_t c = G - range.begin;
                            if(c == i)
                            {
                                sum_k += f * v;
                            }
                            else if(c < A.nrow_ && in_int(static_cast<int>(c)))
                            {
                                w.Lval[place(static_cast<int>(c))] += f * v;
                            }
                        }
                        else
                        {
                            const int r = remote_at(G);
                            if(r >= 0)
                            {
                                w.Rval[r] += f * v;
                            }
                        }
                    }
                }
                else if(cf[A.nrow_ + gc] == 1 && remote_at(Gg) >= 0)
                {
                    w.Rval[remote_at(Gg)] += a_ig;
                }
                else if(!S[A.nnz_ + k])
                {
                    sum_n += a_ig;
                }
            }
        }

        const T diagonal = diag[i] + (sum_k + sum_n);
        const T scale = diagonal == zero ? zero : static_cast<T>(-1) / diagonal;
        const int p = Pi.row_offset[i];
        for(int k = 0; k < nL; ++k)
        {
            Pi.col[p + k] = f2c[w.L[k]];
            Pi.val[p + k] = w.Lval[k] * scale;
        }
        if(Pg != nullptr)
        {
            const int q = Pg->row_offset[i];
            for(int k = 0; k < nR; ++k)
            {
                Pg->val[q + k] = w.Rval[k] * scale;
                global_ghost_col[q + k] = w.R[k];
            }
        }
        for(int k = 0; k < nL; ++k)
        {
            w.pos[w.L[k]] = -1;
        }
        w.pos[i] = -1;
    }
}
// ---------------------------------------------------------------------------
// Renumbering of distributed blocks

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
