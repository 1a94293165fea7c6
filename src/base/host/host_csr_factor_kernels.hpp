// Incomplete factorizations of a CSR matrix in place, written once over the
// storage record and called by the host CSR matrix and by the emulated
// accelerator's CSR matrix alike. The caller provides the working arrays;
// the kernels allocate nothing. Complex Cholesky factors are Hermitian
// (A = L L^H); real types are unaffected by the conjugates.
#pragma once

#include "base/matrix_formats.hpp"

#include <cmath>
#include <complex>
#include <cstdint>

namespace velquin
{
namespace csr_factor_kernels
{
template <typename T> inline T conj_of(const T& v)
{
    return v;
}

template <typename T> inline std::complex<T> conj_of(const std::complex<T>& v)
{
    return std::conj(v);
}

// The real square root of |x|, as a value of x's type.
template <typename T> inline T sqrt_of_magnitude(const T& x)
{
    return static_cast<T>(std::sqrt(std::abs(x)));
}

// ILU(0) in place, row by row. diag_pos and marker hold nrow ints each; the
// marker must be all zeros on entry and is all zeros on return (it holds
// position + 1 of the current row's entry in each column). A zero pivot, or a
// row without a diagonal entry, is skipped: the entries of its column in
// later rows keep their values and the row makes no updates.
template <typename T, typename I, typename J>
void ilu0(int nrow, const MatrixCSR<T, I, J>& A, int* diag_pos, int* marker)
{
    const J* row_offset = A.row_offset;
    const I* col = A.col;
    T* val = A.val;

    for(int i = 0; i < nrow; ++i)
    {
        const J b = row_offset[i];
        const J e = row_offset[i + 1];

        for(J j = b; j < e; ++j)
        {
            marker[col[j]] = static_cast<int>(j) + 1;
        }

        J j = b;
        for(; j < e; ++j)
        {
            const int c = col[j];
            if(c >= i)
            {
                break;
            }

            const int d = diag_pos[c];
            if(d < 0 || val[d] == static_cast<T>(0))
            {
                continue;
            }

            val[j] = val[j] / val[d];
            const T factor = val[j];
            for(J k = d + 1; k < row_offset[c + 1]; ++k)
            {
                const int m = marker[col[k]];
                if(m != 0)
                {
                    val[m - 1] -= factor * val[k];
                }
            }
        }

        diag_pos[i] = (j < e && col[j] == i) ? static_cast<int>(j) : -1;

        for(J k = b; k < e; ++k)
        {
            marker[col[k]] = 0;
        }
    }
}

// Outcome of the IC(0) kernel: the first row that broke down, if any.
enum class ic0_breakdown
{
    none,
    structural_zero_diagonal,
    division_by_zero
};

// IC(0) in place on the lower triangle (left-looking, rows ascending), with
// the reciprocal of every factor diagonal written to inv_diag. Working arrays
// as for ilu0. Returns the breakdown, with its row in *row.
template <typename T, typename I, typename J>
ic0_breakdown ic0(int nrow, const MatrixCSR<T, I, J>& A, T* inv_diag, int* diag_pos, int* marker,
                  int* row)
{
    const J* row_offset = A.row_offset;
    const I* col = A.col;
    T* val = A.val;

    ic0_breakdown result = ic0_breakdown::none;

    for(int i = 0; i < nrow && result == ic0_breakdown::none; ++i)
    {
        const J b = row_offset[i];
        const J e = row_offset[i + 1];

        for(J j = b; j < e; ++j)
        {
            marker[col[j]] = static_cast<int>(j) + 1;
        }

        T sum = static_cast<T>(0);
        bool found = false;
        J j = b;
        for(; j < e; ++j)
        {
            const int c = col[j];
            if(c == i)
            {
                found = true;
                break;
            }
            if(c > i)
            {
                break;
            }

            T v = val[j];
            T s = static_cast<T>(0);
            const J d = diag_pos[c];
            for(J k = row_offset[c]; k < d; ++k)
            {
                const int m = marker[col[k]];
                if(m != 0)
                {
                    s += val[m - 1] * conj_of(val[k]);
                }
            }
            v = (v - s) * (static_cast<T>(1) / conj_of(val[d]));
            val[j] = v;
            sum += v * conj_of(v);
        }

        if(!found)
        {
            result = ic0_breakdown::structural_zero_diagonal;
        }
        else
        {
            val[j] = sqrt_of_magnitude(val[j] - sum);
            if(val[j] == static_cast<T>(0))
            {
                result = ic0_breakdown::division_by_zero;
            }
            else
            {
                inv_diag[i] = static_cast<T>(1) / val[j];
                diag_pos[i] = static_cast<int>(j);
            }
        }

        if(result != ic0_breakdown::none)
        {
            *row = i;
        }

        for(J k = b; k < e; ++k)
        {
            marker[col[k]] = 0;
        }
    }

    return result;
}

// No level: a pattern position that no elimination has reached.
constexpr int ilup_no_level = 99999;

// ILU(p) on a given pattern P (columns ascending, no repeats), first phase:
// scatters A into the pattern, eliminates by levels and counts the kept
// positions of every row into new_offsets[i + 1] (new_offsets[0] = 0).
// diag_pos (P's rows), level and value (P's nnz) are working arrays. A row
// without its diagonal is a zero pivot that is skipped, as in ILU(0).
template <typename T, typename I, typename J>
void ilup_levels(int nrow, int p, const MatrixCSR<T, I, J>& A, const MatrixCSR<T, I, J>& P,
                 int* new_offsets, int* diag_pos, int* level, T* value)
{
    const J* prow = P.row_offset;
    const I* pcol = P.col;

    for(int i = 0; i < nrow; ++i)
    {
        diag_pos[i] = -1;
        for(J j = prow[i]; j < prow[i + 1]; ++j)
        {
            if(pcol[j] == i)
            {
                diag_pos[i] = static_cast<int>(j);
                break;
            }
        }
    }

    new_offsets[0] = 0;
    for(int i = 0; i < nrow; ++i)
    {
        new_offsets[i + 1] = 0;
        for(J j = prow[i]; j < prow[i + 1]; ++j)
        {
            level[j] = ilup_no_level;
            value[j] = static_cast<T>(0);
            for(J k = A.row_offset[i]; k < A.row_offset[i + 1]; ++k)
            {
                if(A.col[k] == pcol[j])
                {
                    value[j] = A.val[k];
                    level[j] = 0;
                    break;
                }
            }
        }
    }

    for(int i = 0; i < nrow; ++i)
    {
        const J e = prow[i + 1];
        for(J k = prow[i]; k < e && pcol[k] < i; ++k)
        {
            const int c = pcol[k];
            if(level[k] > p || diag_pos[c] < 0)
            {
                continue;
            }

            value[k] = value[k] / value[diag_pos[c]];

            for(J j = k + 1; j < e; ++j)
            {
                int lev_cj = ilup_no_level;
                T u = static_cast<T>(0);
                for(J m = prow[c]; m < prow[c + 1]; ++m)
                {
                    if(pcol[m] == pcol[j])
                    {
                        lev_cj = level[m];
                        u = value[m];
                        break;
                    }
                }
                const int through = level[k] + lev_cj + 1;
                if(through < level[j])
                {
                    level[j] = through;
                }
                value[j] -= value[k] * u;
            }
        }

        // Dropped positions give later rows neither a level nor a value.
        for(J k = prow[i]; k < e; ++k)
        {
            if(level[k] > p)
            {
                level[k] = ilup_no_level;
                value[k] = static_cast<T>(0);
            }
            else
            {
                ++new_offsets[i + 1];
            }
        }
    }

    for(int i = 0; i < nrow; ++i)
    {
        new_offsets[i + 1] += new_offsets[i];
    }
}

// Second phase: copies the kept positions into the result's arrays; returns
// the number of entries written.
template <typename T, typename I, typename J>
int64_t ilup_copy(int nrow, int p, const MatrixCSR<T, I, J>& P, const int* level, const T* value,
                  I* col, T* val)
{
    int64_t jj = 0;
    for(int i = 0; i < nrow; ++i)
    {
        for(J j = P.row_offset[i]; j < P.row_offset[i + 1]; ++j)
        {
            if(level[j] <= p)
            {
                col[jj] = P.col[j];
                val[jj] = value[j];
                ++jj;
            }
        }
    }
    return jj;
}
} // namespace csr_factor_kernels
} // namespace velquin
