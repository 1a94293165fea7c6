// Pairwise aggregation and its coarse operator P^T A P.
#pragma once

#include "base/host/host_csr_amg_aggregation_kernels.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace velquin
{
namespace amg_kernels
{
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
} // namespace amg_kernels
} // namespace velquin
