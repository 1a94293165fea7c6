// AmgRows, the view of the square local block of a level operator that every
// multigrid kernel takes, with the kernels that are its members: strength of
// connection, greedy and PMIS aggregation with the packing of boundary rows.
// Members, so that their range checks read as the checks of the matrix
// itself ("c < this->nrow_"). Also the PMIS tuple order and the ghost block
// of a distributed level.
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
} // namespace amg_kernels
} // namespace velquin
