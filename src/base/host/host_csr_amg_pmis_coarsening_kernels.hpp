// PMIS coarsening for Ruge-Stueben hierarchies: the hash measures, the
// strong influences and the passes that settle the coarse and fine points
// (rs_pmis_*). The PMIS aggregation is a member of AmgRows.
#pragma once

#include "base/host/host_csr_amg_rs_coarsening_kernels.hpp"

#include <algorithm>
#include <cstdint>

namespace velquin
{
namespace amg_kernels
{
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
} // namespace amg_kernels
} // namespace velquin
