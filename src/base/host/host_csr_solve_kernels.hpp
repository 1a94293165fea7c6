// Exact triangular solves with the factors that the incomplete
// factorizations leave in a CSR matrix, written once over the storage record
// and called by the host CSR matrix and by the emulated accelerator's CSR
// matrix alike. One substitution sweep per triangle; b and x may be the same
// array. A row that lacks the diagonal a solve divides by is handed to the
// caller's missing(row, position) check, which ends the program; the sweeps
// themselves never read an unset position.
#pragma once

#include "base/host/host_csr_factor_kernels.hpp"
#include "base/matrix_formats.hpp"
#include "utils/def.hpp"

namespace velquin
{
namespace csr_solve_kernels
{
using csr_factor_kernels::conj_of;

// The missing-diagonal checks of the solves: aj is the position the row
// offered as its diagonal, -1 when the row ended first.
template <typename T, typename I, typename J> struct diagonal_check
{
    const MatrixCSR<T, I, J>& mat_;

    void operator()(int ai, J aj) const
    {
        velquin_assert(aj >= 0);
        velquin_assert(this->mat_.col[aj] == ai);
    }
};

template <typename T, typename I, typename J> struct ll_diagonal_check
{
    const MatrixCSR<T, I, J>& mat_;

    void operator()(int ai, J diag_idx) const
    {
        velquin_assert(diag_idx < this->mat_.row_offset[ai + 1] && this->mat_.col[diag_idx] == ai);
    }
};

// Position of the first entry of row i whose column is i or more.
template <typename T, typename I, typename J>
inline J first_not_below(const MatrixCSR<T, I, J>& A, int i)
{
    J k = A.row_offset[i];
    while(k < A.row_offset[i + 1] && A.col[k] < i)
    {
        ++k;
    }
    return k;
}

// Backward sweep with the upper triangle, entries below the diagonal skipped.
// The terms are subtracted in stored order and the diagonal is the row's last
// entry in column i. A row stored as below | diagonal | above takes the short
// path: its columns below are only compared, and the entries above are
// subtracted without testing each against the diagonal; any other row goes
// on, from the first entry out of that order, entry by entry. x[i + 1], just
// computed, is taken from a register rather than reloaded from the store.
template <typename T, typename I, typename J, typename Missing>
void upper_sweep(int nrow, const MatrixCSR<T, I, J>& A, bool unit, const T* b, T* x,
                 Missing missing)
{
    const J* row_offset = A.row_offset;
    const I* col        = A.col;
    const T* val        = A.val;
    T next              = static_cast<T>(0);

    for(int i = nrow - 1; i >= 0; --i)
    {
        // The sum stays in a register: x may alias the matrix arrays as far
        // as the compiler knows.
        const J e = row_offset[i + 1];
        J k = row_offset[i];
        while(k < e && col[k] < i)
        {
            ++k;
        }

        J d = -1;
        T s = b[i];
        if(k < e && col[k] == i)
        {
            d = k;
            ++k;
            if(k < e && col[k] == i + 1)
            {
                s -= val[k] * next;
                ++k;
            }
            for(; k < e && col[k] > i; ++k)
            {
                s -= val[k] * x[col[k]];
            }
        }
        for(; k < e; ++k)
        {
            const int c = col[k];
            if(c > i)
            {
                s -= val[k] * x[c];
            }
            else if(c == i)
            {
                d = k;
            }
        }
        x[i] = s;
        next = s;
        if(!unit)
        {
            if(d < 0)
            {
                missing(i, d);
                continue;
            }
            next = s / val[d];
            x[i] = next;
        }
    }
}

// s minus the row's entries left of the diagonal, up to its first entry on or
// right of it, times x; k ends on that entry. prev holds x[i - 1], which the
// row before has just computed, so that term skips the reload.
template <typename T, typename I, typename J>
inline T lower_terms(int i, const I* col, const T* val, const T* x, T prev, J e, J* k, T s)
{
    J p = *k;
    for(; p < e && col[p] < i - 1; ++p)
    {
        s -= val[p] * x[col[p]];
    }
    if(p < e && col[p] == i - 1)
    {
        s -= val[p] * prev;
        ++p;
    }
    for(; p < e && col[p] < i; ++p)
    {
        s -= val[p] * x[col[p]];
    }
    *k = p;
    return s;
}

// U^-1 L^-1 b with L unit lower (the entries left of the diagonal, up to the
// first entry on or right of it) and U the diagonal with the entries right of it.
template <typename T, typename I, typename J, typename Missing>
void lu_solve(int nrow, const MatrixCSR<T, I, J>& A, const T* b, T* x, Missing missing)
{
    T prev = static_cast<T>(0);
    for(int i = 0; i < nrow; ++i)
    {
        J k = A.row_offset[i];
        prev = lower_terms<T, I, J>(i, A.col, A.val, x, prev, A.row_offset[i + 1], &k, b[i]);
        x[i] = prev;
    }
    upper_sweep(nrow, A, false, x, x, missing);
}

// L^-1 b with the lower triangle; the diagonal is 1 when unit, else the first
// entry on or right of the diagonal, which must be the diagonal.
template <typename T, typename I, typename J, typename Missing>
void lower_solve(int nrow, const MatrixCSR<T, I, J>& A, bool unit, const T* b, T* x,
                 Missing missing)
{
    const J* row_offset = A.row_offset;
    const I* col        = A.col;
    const T* val        = A.val;
    T prev              = static_cast<T>(0);

    for(int i = 0; i < nrow; ++i)
    {
        // The sum stays in a register, as in upper_sweep; the columns read
        // are all below i.
        const J e = row_offset[i + 1];
        J k = row_offset[i];
        const T s = lower_terms<T, I, J>(i, col, val, x, prev, e, &k, b[i]);
        x[i] = s;
        prev = s;
        if(!unit)
        {
            if(k == e || col[k] != i)
            {
                missing(i, k == e ? -1 : k);
                continue;
            }
            prev = s / val[k];
            x[i] = prev;
        }
    }
}

template <typename T, typename I, typename J, typename Missing>
void upper_solve(int nrow, const MatrixCSR<T, I, J>& A, bool unit, const T* b, T* x,
                 Missing missing)
{
    upper_sweep(nrow, A, unit, b, x, missing);
}

// (L L^H)^-1 b with L the lower triangle and its diagonal; entries right of
// the diagonal are ignored. With inv_diag the diagonal is not read: entry i
// holds 1 / L(i, i). The transposed sweep scatters from the rows of L.
template <typename T, typename I, typename J, typename Missing>
void ll_solve(int nrow, const MatrixCSR<T, I, J>& A, const T* inv_diag, const T* b, T* x,
              Missing missing)
{
    for(int i = 0; i < nrow; ++i)
    {
        T s = b[i];
        const J d = first_not_below(A, i);
        if(inv_diag == NULL && (d >= A.row_offset[i + 1] || A.col[d] != i))
        {
            missing(i, d);
            continue;
        }
        for(J k = A.row_offset[i]; k < d; ++k)
        {
            s -= A.val[k] * x[A.col[k]];
        }
        x[i] = (inv_diag == NULL) ? s / A.val[d] : s * inv_diag[i];
    }

    for(int i = nrow - 1; i >= 0; --i)
    {
        const J d = first_not_below(A, i);
        const T s = (inv_diag == NULL) ? x[i] / conj_of(A.val[d]) : x[i] * conj_of(inv_diag[i]);
        for(J k = A.row_offset[i]; k < d; ++k)
        {
            x[A.col[k]] -= s * conj_of(A.val[k]);
        }
        x[i] = s;
    }
}
} // namespace csr_solve_kernels
} // namespace velquin
