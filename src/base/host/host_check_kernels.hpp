// The validity check of every format's own arrays, written once over the
// storage records. A matrix in another format than CSR is checked by
// converting a copy to CSR; the conversions trust the arrays, so these
// checks run first and refuse whatever would make a conversion read or write
// outside them, or read the matrix differently from the products. They
// allocate nothing, and report through the messages of the CSR check.
#pragma once

#include "base/host/host_ell_kernels.hpp"
#include "base/host/host_hyb_kernels.hpp"
#include "base/matrix_formats.hpp"
#include "utils/def.hpp"

#include <cstdint>

namespace velquin
{
namespace check_kernels
{
enum class fault
{
    none,
    row_offsets,
    col_values,
    duplicated_cols,
    values
};

// Prints the check's message for f; true when there is nothing to report.
inline bool report(fault f)
{
    switch(f)
    {
    case fault::none:
        return true;
    case fault::row_offsets:
        LOG_INFO("*** error: Matrix CSR:Check - problems with matrix row offset pointers");
        break;
    case fault::col_values:
        LOG_INFO("*** error: Matrix CSR:Check - problems with matrix col values");
        break;
    case fault::duplicated_cols:
        LOG_INFO("*** error: Matrix CSR:Check - problems with matrix col values - the "
                 "matrix has duplicated column entries");
        break;
    case fault::values:
        LOG_INFO("*** error: Matrix CSR:Check - problems with matrix values");
        break;
    }
    return false;
}

// n + 1 offsets that start at first, never decrease and end at last.
template <typename J> bool offsets_run(int n, int64_t first, int64_t last, const J* row_offset)
{
    if(static_cast<int64_t>(row_offset[0]) != first || static_cast<int64_t>(row_offset[n]) != last)
    {
        return false;
    }
    for(int i = 0; i < n; ++i)
    {
        if(row_offset[i] > row_offset[i + 1])
        {
            return false;
        }
    }
    return true;
}

template <typename I> bool indices_in_range(int64_t n, const I* index, int64_t limit)
{
    for(int64_t k = 0; k < n; ++k)
    {
        if(index[k] < 0 || static_cast<int64_t>(index[k]) >= limit)
        {
            return false;
        }
    }
    return true;
}

// MCSR of nnz entries, diagonal included: square, the off-diagonal offsets
// from n to nnz. Its columns are the CSR check's.
template <typename T, typename I, typename J>
fault mcsr(int nrow, int ncol, int64_t nnz, const MatrixMCSR<T, I, J>& A)
{
    return nrow == ncol && offsets_run(nrow, nrow, nnz, A.row_offset) ? fault::none
                                                                      : fault::row_offsets;
}

// BCSR: block offsets from 0 to the block count, block columns inside the matrix.
template <typename T, typename I, typename J> fault bcsr(const MatrixBCSR<T, I, J>& A)
{
    if(!offsets_run(A.nrowb, 0, A.nnzb, A.row_offset))
    {
        return fault::row_offsets;
    }
    return indices_in_range(A.nnzb, A.col, A.ncolb) ? fault::none : fault::col_values;
}

// COO: rows and columns inside the matrix, in any order.
template <typename T, typename I>
fault coo(int nrow, int ncol, int64_t nnz, const MatrixCOO<T, I>& A)
{
    if(!indices_in_range(nnz, A.row, nrow))
    {
        return fault::row_offsets;
    }
    return indices_in_range(nnz, A.col, ncol) ? fault::none : fault::col_values;
}

// DIA: every diagonal meets the matrix (-nrow < offset < ncol) and none is
// stored twice. seen holds nrow + ncol zeros on entry; it is left marked.
template <typename T, typename I, typename K>
fault dia(int nrow, int ncol, const MatrixDIA<T, I, K>& A, int* seen)
{
    for(K d = 0; d < A.num_diag; ++d)
    {
        const int64_t offset = A.offset[d];
        if(offset <= -nrow || offset >= ncol || seen[offset + nrow] != 0)
        {
            return fault::col_values;
        }
        seen[offset + nrow] = 1;
    }
    return fault::none;
}

// The ELL slots: every one holds a column inside the matrix or the padding
// column -1. With padding_ends_row, a row's padding must also follow all of
// its entries.
template <typename T, typename I, typename K>
fault ell_slots(int nrow, int ncol, const MatrixELL<T, I, K>& A, bool padding_ends_row)
{
    for(int i = 0; i < nrow; ++i)
    {
        bool padded = false;
        for(int64_t n = 0; n < A.max_row; ++n)
        {
            const I c = A.col[ell_kernels::slot(n, nrow, i)];
            if(c == -1)
            {
                padded = true;
            }
            else if((padded && padding_ends_row) || c < 0 || c >= ncol)
            {
                return fault::col_values;
            }
        }
    }
    return fault::none;
}

// ELL: the products end a row at its first padding slot, so padding must
// follow a row's entries for them and the conversion to agree.
template <typename T, typename I, typename K>
fault ell(int nrow, int ncol, const MatrixELL<T, I, K>& A)
{
    return ell_slots(nrow, ncol, A, true);
}

// HYB: the product and the conversion read the ELL part slot by slot and
// skip padding wherever it stands, so padding may precede a row's entries.
// The COO part lies inside the matrix and is sorted by row.
template <typename T, typename I, typename K>
fault hyb(int nrow, int ncol, int64_t nnz_coo, const MatrixHYB<T, I, K>& A)
{
    const fault ell_part = ell_slots(nrow, ncol, A.ELL, false);
    if(ell_part != fault::none)
    {
        return ell_part;
    }
    if(!hyb_kernels::coo_rows_sorted(nnz_coo, A.COO.row))
    {
        return fault::row_offsets;
    }
    return coo(nrow, ncol, nnz_coo, A.COO);
}
} // namespace check_kernels
} // namespace velquin
