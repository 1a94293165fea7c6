// Matrix-product extended interpolation: split, scalings, assembly. Every
// point that is not coarse (1) counts as fine.
#pragma once

#include "base/host/host_csr_amg_aggregation_kernels.hpp"

#include <algorithm>

namespace velquin
{
namespace amg_kernels
{
// f2c and f2f (n + 1 each): coarse and fine points before each point.
inline void mm_numbering(int n, const int* cf, int* f2c, int* f2f)
{
    // Both counters are stored before they are advanced, so f2c[i] is the coarse index of a coarse
    // point i and f2f[i] the fine row of a fine one. For cf = 1, 0, 1, 0 this gives f2c = 0, 1, 1,
    // 2, 2 and f2f = 0, 0, 1, 1, 2.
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
    // The last entries hold the totals; mm_split_count takes the number of fine rows from f2f[n].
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
    // The whole row is searched first because a stored diagonal may come after larger columns.
    // Without this the walk could insert a zero diagonal and then meet the real one.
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
        // Tested before S, so the diagonal is kept whatever its strength flag says.
        if(c == i)
        {
            ff(r, A.val_[j]);
            continue;
        }
        // A weak coupling enters neither block. Its value comes back through w, see
        // mm_diagonal_and_weak.
        if(!S[j])
        {
            continue;
        }
        if(cf[c] == 1)
        {
            fc(f2c[c], A.val_[j]);
            continue;
        }
        // The zero goes in front of the first strong fine neighbour beyond i. As f2f never
        // decreases, a row with ascending columns stays ascending in the fine numbering.
        if(!placed && c > i)
        {
            ff(r, static_cast<T>(0));
            placed = true;
        }
        ff(f2f[c], A.val_[j]);
    }
    // No strong fine neighbour lies beyond i, so the zero diagonal closes the row.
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
        // Counting through the same walk as mm_split_fill keeps the offsets in step with what is
        // written later, inserted diagonals included.
        mm_split_row(A, cf, S, f2c, f2f, i, [&](int, const T&) { ++n_ff; },
                     [&](int, const T&) { ++n_fc; });
        ff_offset[f2f[i] + 1] = n_ff;
        fc_offset[f2f[i] + 1] = n_fc;
    }
    // Running sum: row counts 2 and 3 turn 0, 2, 3 into 0, 2, 5.
    for(int r = 0; r < nf; ++r)
    {
        ff_offset[r + 1] += ff_offset[r];
        fc_offset[r + 1] += fc_offset[r];
    }
}

// Needs the offsets of mm_split_count in both blocks, and col and val allocated to match. Columns
// are written in block numbering: fine indices in FF, coarse ones in FC.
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
        // FF must still be unscaled here, and coarse_sum must hold the row sums of the unscaled
        // FC. With diagonal 4, strong fine -1, strong coarse -1 and weak -0.5, the row sum is 1.5
        // and w = 1.5 + 1 + 1 = 3.5, which is 4 - 0.5.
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
    // Row r reads entries of other rows j, and those with j < r have already been scaled in place,
    // so the original values are taken from the copy.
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
            // The coupling from j back to r; it stays zero when row j has no strong entry for r.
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
            // The part of the coupling that j would hand back to r is added to r's own
            // denominator. With copy[k] = -1, q[j] = -1 and a_jr = -1, d is -2, theta gains -0.5
            // and the entry becomes 0.5.
            theta += copy[k] * a_jr / d;
            FF.val[k] = copy[k] / d;
        }
        for(int k = FF.row_offset[r]; k < FF.row_offset[r + 1]; ++k)
        {
            if(FF.col[k] == r)
            {
                // The original diagonal is already counted in w, so a 1 stands here and ends up as
                // the bare factor.
                FF.val[k] = static_cast<T>(1);
                break;
            }
        }
        const T s = w[r] + theta;
        // A zero denominator gives factor 0, which clears the row instead of dividing by zero.
        // With w = 2.5 and theta = -0.5, s is 2 and the factor -0.5, so an entry of 0.5 becomes
        // -0.25.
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
    // This loop must finish for all rows first, since the next one reads tmp of neighbouring rows.
    for(int r = 0; r < nf; ++r)
    {
        int     count = 0;
        const T sum = off_diagonal_sum(FF, r, &count);
        // The mean strong fine coupling, 0 for a row without any. Couplings -1 and -3 give lambda
        // = -2; with beta = -6, tmp is -2 / -8 = 0.25.
        lambda[r] = count > 0 ? sum / static_cast<T>(count) : zero;
        beta[r] = row_sum(FC, r);
        tmp[r] = beta[r] + lambda[r] != zero ? lambda[r] / (beta[r] + lambda[r]) : zero;
    }
    mm_diagonal_and_weak(A, cf, f2f, FF, beta, w);

    for(int r = 0; r < nf; ++r)
    {
        T tau = zero;
        // tau needs the unscaled values of row r, so it is summed before they are scaled below. No
        // other row of FF is read, hence no copy as in mm_ext_pi_scale.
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
            // The diagonal also carries theta, which cancels the division of FC's row r by theta
            // below. With lambda = -2, beta = -6 and s = 4, the diagonal is -0.25 * -8 = 2 and a
            // coarse coupling of -6 becomes 0.75; their product 1.5 equals -0.25 * -6.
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
        // With cf = 1, 0, 1, 0 and W rows of 2 and 1 entries, the offsets are 0, 1, 3, 4, 5.
        const int len = cf[i] == 1 ? 1 : w_offset[f2f[i] + 1] - w_offset[f2f[i]];
        row_offset[i + 1] = row_offset[i] + len;
    }
}

// P needs the offsets of mm_assemble_count and matching storage. W's columns must already be
// coarse indices, as they are copied unchanged.
template <typename T>
void mm_assemble_fill(int n, const int* cf, const int* f2c, const int* f2f,
                      const MatrixCSR<T, int, int>& W, MatrixCSR<T, int, int>& P)
{
    for(int i = 0; i < n; ++i)
    {
        int p = P.row_offset[i];
        if(cf[i] == 1)
        {
            // A coarse point takes its own coarse value with weight 1.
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
} // namespace amg_kernels
} // namespace velquin
