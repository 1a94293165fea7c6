// Classical Ruge-Stueben coarsening: the strength threshold of a row and
// the splitting into coarse and fine points (rs_coarsening).
#pragma once

#include "base/host/host_csr_amg_aggregation_kernels.hpp"

#include <algorithm>

namespace velquin
{
namespace amg_kernels
{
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
} // namespace amg_kernels
} // namespace velquin
