// Direct interpolation of Ruge-Stueben hierarchies: counting pass
// (rs_direct_nnz) and filling pass (rs_direct_fill).
#pragma once

#include "base/host/host_csr_amg_prolongation_kernels.hpp"

#include <cmath>
#include <cstdint>

namespace velquin
{
namespace amg_kernels
{
// 0.2 as the single-precision constant it is defined as.
template <typename T> inline T rs_direct_factor()
{
    // For double this is the widened float, about 0.200000003, so couplings right at a threshold
    // can fall differently than with a double 0.2.
    return static_cast<T>(0.2f);
}

// Complex values compare by their real parts here and in the sums below.
template <typename T> inline bool rs_interpolatory(const T& v, const T& amin, const T& amax)
{
    using csr_kernels::real_part;
    // Both bounds are inclusive, so the extreme coupling itself passes. With amin <= 0 <= amax, a
    // negative v can pass only through amin and a positive one only through amax.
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
    // The comparison is strict, so on a tie the earlier bound stays, which for complex values also
    // decides the imaginary part kept.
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
            // A coarse point interpolates from itself alone: one interior entry, no ghost entry.
            f2c[i] = 1;
            pi_count[i] = 1;
            if(global)
            {
                pg_count[i] = 0;
            }
            continue;
        }
        f2c[i] = 0;

        // Starting from zero keeps amin <= 0 <= amax; a row without strong coarse couplings of one
        // sign leaves that bound at 0.
        T amin = static_cast<T>(0);
        T amax = static_cast<T>(0);
        for(int j = A.row_[i]; j < A.row_[i + 1]; ++j)
        {
            const int c = A.col_[j];
            A.check_column(c);
            // The diagonal needs no test of its own: row i is not coarse here, so cf[c] == 1
            // already rules it out.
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
                // S and cf hold the ghost part behind the interior one: flags from A.nnz_ on,
                // point types from A.nrow_ on.
                if(S[A.nnz_ + k] && cf[A.nrow_ + g.col[k]] == 1)
                {
                    const T v = g.val[k];
                    amin = rs_extreme(v, amin, true);
                    amax = rs_extreme(v, amax, false);
                }
            }
        }
        // Strong coarse couplings -4, -1 and -0.5 give a threshold of about -0.8, which keeps -4
        // and -1 and drops -0.5. The thresholds are stored because the filling pass must repeat
        // the same selection.
        Amin[i] = amin * rs_direct_factor<T>();
        Amax[i] = amax * rs_direct_factor<T>();

        int n_int = 0;
        // A second sweep is needed because the thresholds depend on the whole row, ghost couplings
        // included.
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
    // Marks 1, 0, 1 become 0, 1, 1. Fine rows hold a number too, so f2c is meaningful only where
    // cf is 1.
    coarse_numbering(A.nrow_, f2c);
}

// Counts at [i] into offsets; returns the total.
inline int64_t shifted_counts_to_offsets(int nrow, int* row_offset)
{
    // Goes from the top down so that each count is read before it is overwritten; row_offset needs
    // nrow + 1 entries. Counts 1, 2, 1 end as offsets 0, 1, 3, 4.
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
    // Sum of all negative off-diagonal couplings, weak and fine ones included; b_num is its
    // counterpart for the rest.
    T a_num;
    T a_den;
    // The part of a_den that the threshold drops, so a_den - d_neg is the sum of the negative
    // couplings kept.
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
                // Strict, as the complement of the inclusive test in rs_interpolatory; the two
                // must change together or the weights are scaled for the wrong set.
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

// Needs the row offsets already summed from the counts of rs_direct_nnz, with the same A, S, cf
// and ghost block and the thresholds that pass stored. Each fine row is swept once for its sums
// and once more to write its weights.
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
                // Kept out of the sums; a row without a diagonal entry leaves diag at zero.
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
        // Makes up for the dropped couplings. With diagonal 6, strong coarse -4, -1, -0.5 and a
        // weak -0.5, a_num is -6, a_den -5.5 and d_neg -0.5, so cf_neg is -1.1 and alpha -0.2. The
        // kept weights are 0.8 and 0.2, which sum to 1.
        const T cf_neg = std::abs(sum.a_den - sum.d_neg) > tiny ? -sum.a_den / (sum.a_den - sum.d_neg)
                                                                : static_cast<T>(-1);
        const T cf_pos = std::abs(sum.b_den - sum.d_pos) > tiny ? -sum.b_den / (sum.b_den - sum.d_pos)
                                                                : static_cast<T>(-1);
        // Positive couplings with no strong coarse one to carry them are lumped into the diagonal.
        // This has to precede alpha and beta, which divide by it.
        if(rs_sign(sum.b_num) > 0 && std::abs(sum.b_den) < tiny)
        {
            sum.diag += sum.b_num;
        }
        // The factor stays zero when no strong coarse coupling of that sign exists, which also
        // avoids dividing by a zero a_den.
        const T alpha
            = std::abs(sum.a_den) > tiny ? sum.a_num * cf_neg / (sum.a_den * sum.diag) : zero;
        const T beta
            = std::abs(sum.b_den) > tiny ? sum.b_num * cf_pos / (sum.b_den * sum.diag) : zero;

        for(int j = A.row_[i]; j < A.row_[i + 1]; ++j)
        {
            const int c = A.col_[j];
            const T   v = A.val_[j];
            // Same condition as in the counting pass; a looser one would write past the row's
            // offsets into the next row.
            if(S[j] && cf[c] == 1 && rs_interpolatory(v, Amin[i], Amax[i]))
            {
                Pi.col[p] = f2c[c];
                // A zero real part takes beta, matching RsDirectSums::add, which puts it in the
                // positive sums.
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
                    // Ghost columns are recorded as global indices, parallel to Pg->val; Pg->col
                    // is not written here.
                    global_ghost_col[q] = l2g[gc];
                    ++q;
                }
            }
        }
    }
}
} // namespace amg_kernels
} // namespace velquin
