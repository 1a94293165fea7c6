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
template <typename T, typename I, typename J, typename Missing>
void upper_sweep(int nrow, const MatrixCSR<T, I, J>& A, bool unit, const T* b, T* x,
                 Missing missing)
{
    for(int i = nrow - 1; i >= 0; --i)
    {
        // The sum stays in a register: x may alias the matrix arrays as far
        // as the compiler knows.
        J d = -1;
        T s = b[i];
        for(J k = A.row_offset[i]; k < A.row_offset[i + 1]; ++k)
        {
            const int c = A.col[k];
            if(c > i)
            {
                s -= A.val[k] * x[c];
            }
            else if(c == i)
            {
                d = k;
            }
        }
        x[i] = s;
        if(!unit)
        {
            if(d < 0)
            {
                missing(i, d);
                continue;
            }
            x[i] = s / A.val[d];
        }
    }
}

// U^-1 L^-1 b with L unit lower (the entries left of the diagonal, up to the
// first entry on or right of it) and U the diagonal with the entries right of it.
template <typename T, typename I, typename J, typename Missing>
void lu_solve(int nrow, const MatrixCSR<T, I, J>& A, const T* b, T* x, Missing missing)
{
    for(int i = 0; i < nrow; ++i)
    {
        T s = b[i];
        for(J k = A.row_offset[i]; k < A.row_offset[i + 1] && A.col[k] < i; ++k)
        {
            s -= A.val[k] * x[A.col[k]];
        }
        x[i] = s;
    }
    upper_sweep(nrow, A, false, x, x, missing);
}

// L^-1 b with the lower triangle; the diagonal is 1 when unit, else the first
// entry on or right of the diagonal, which must be the diagonal.
template <typename T, typename I, typename J, typename Missing>
void lower_solve(int nrow, const MatrixCSR<T, I, J>& A, bool unit, const T* b, T* x,
                 Missing missing)
{
    for(int i = 0; i < nrow; ++i)
    {
        // The sum stays in a register, as in upper_sweep; the columns read
        // are all below i.
        T s = b[i];
        const J e = A.row_offset[i + 1];
        J k = A.row_offset[i];
        for(; k < e && A.col[k] < i; ++k)
        {
            s -= A.val[k] * x[A.col[k]];
        }
        x[i] = s;
        if(!unit)
        {
            if(k == e || A.col[k] != i)
            {
                missing(i, k == e ? -1 : k);
                continue;
            }
            x[i] = s / A.val[k];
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
