// Extended+i interpolation of Ruge-Stueben hierarchies, local and across
// processes: the interpolation set of each fine row, the counting pass
// (extpi_nnz) and the filling pass (extpi_fill).
#pragma once

#include "base/host/host_csr_amg_prolongation_kernels.hpp"

#include <algorithm>
#include <cstdint>

namespace velquin
{
namespace amg_kernels
{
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

// The coarse numbering alone: f2c[i] the place of coarse point i among the
// coarse points, f2c[nrow] their count.
inline void extpi_coarse_numbering(int nrow, const int* cf, int* f2c)
{
    for(int i = 0; i < nrow; ++i)
    {
        f2c[i] = cf[i] == 1 ? 1 : 0;
    }
    f2c[nrow] = 0;
    coarse_numbering(nrow, f2c);
}

// Counting pass: the coarse numbering into f2c, counts at [i].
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
        pi_count[i] = nL;
        if(pg_count != nullptr)
        {
            pg_count[i] = nR;
        }
    }
    extpi_coarse_numbering(A.nrow_, cf, f2c);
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

// The rows of the filling pass, each handed to sink as soon as it is known:
// sink.coarse(i) for a coarse row, sink.fine(i, nL, nR, scale) for a fine
// one, whose sorted set and unscaled weights are then in w.L, w.Lval, w.R
// and w.Rval. A sink returning false stops the rows, and the call returns
// false. diag holds the diagonal of every row (0 when none). While row i is
// worked on, w.pos holds for each local node one key, so that the inner
// loops load a single value per coupling: the place k of a coarse member of
// the set, -3 - k for any other member, -2 for i itself and -1 for the rest.
template <typename T, typename Sink>
bool extpi_rows(const AmgRows<T>& A, OwnedRange range, bool FF1, const int* cf, const bool* S,
                const ExtPIGhost<T>& gp, const T* diag, const ExtPIWork<T>& w, Sink& sink)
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
            if(!sink.coarse(i))
            {
                return false;
            }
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
        for(int k = 0; k < nL; ++k)
        {
            w.pos[w.L[k]] = -1;
        }
        w.pos[i] = -1;
        if(!sink.fine(i, nL, nR, scale))
        {
            return false;
        }
    }
    return true;
}

// The local entries of a fine row from extpi_rows: coarse columns and scaled
// weights, in the set's order.
template <typename T>
void extpi_put_row(const int* f2c, const ExtPIWork<T>& w, int nL, T scale, int* col, T* val)
{
    for(int k = 0; k < nL; ++k)
    {
        col[k] = f2c[w.L[k]];
        val[k] = w.Lval[k] * scale;
    }
}

// Filling pass into the offsets of the counting pass.
template <typename T>
void extpi_fill(const AmgRows<T>& A, OwnedRange range, bool FF1, const int* f2c, const int* cf,
                const bool* S, const ExtPIGhost<T>& gp, const T* diag,
                MatrixCSR<T, int, int>& Pi, MatrixCSR<T, int, int>* Pg,
                int64_t* global_ghost_col, const ExtPIWork<T>& w)
{
    struct Sink
    {
        const int*              f2c;
        MatrixCSR<T, int, int>& Pi;
        MatrixCSR<T, int, int>* Pg;
        int64_t*                global_ghost_col;
        const ExtPIWork<T>&     w;

        bool coarse(int i)
        {
            this->Pi.col[this->Pi.row_offset[i]] = this->f2c[i];
            this->Pi.val[this->Pi.row_offset[i]] = static_cast<T>(1);
            return true;
        }
        bool fine(int i, int nL, int nR, T scale)
        {
            const int p = this->Pi.row_offset[i];
            extpi_put_row(this->f2c, this->w, nL, scale, this->Pi.col + p, this->Pi.val + p);
            if(this->Pg != nullptr)
            {
                const int q = this->Pg->row_offset[i];
                for(int k = 0; k < nR; ++k)
                {
                    this->Pg->val[q + k] = this->w.Rval[k] * scale;
                    this->global_ghost_col[q + k] = this->w.R[k];
                }
            }
            return true;
        }
    };
    Sink sink{f2c, Pi, Pg, global_ghost_col, w};
    (void)extpi_rows(A, range, FF1, cf, S, gp, diag, w, sink);
}
} // namespace amg_kernels
} // namespace velquin
