// Conversions between a CSR record and the COO, DENSE, MCSR and BCSR
// records, written once over a memory space: the host conversion routines
// run them with HostSpace, the device's storage layers with TorqSpace. Each
// builds the whole empty target (its arrays from Space) or refuses with
// false, allocating nothing.
#pragma once

#include "base/backend_manager.hpp"
#include "base/host/host_bcsr_kernels.hpp"
#include "base/host/host_check_kernels.hpp"
#include "base/host/host_coo_kernels.hpp"
#include "base/host/host_dense_kernels.hpp"
#include "base/host/host_mcsr_kernels.hpp"
#include "base/matrix_formats.hpp"
#include "utils/def.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace velquin
{
namespace format_conversions
{
template <typename Space, typename T>
bool csr_to_coo(const Velquin_Backend_Descriptor& backend, int64_t nnz, int nrow, int,
                const MatrixCSR<T, int, int>& src, MatrixCOO<T, int>* dst)
{
    Space::allocate(nnz, &dst->row);
    Space::allocate(nnz, &dst->col);
    Space::allocate(nnz, &dst->val);

    Space::run(backend,
               [&]
               {
                   coo_kernels::rows_of_csr(nrow, src.row_offset, dst->row);
                   std::copy(src.col, src.col + nnz, dst->col);
                   std::copy(src.val, src.val + nnz, dst->val);
               });
    return true;
}

// The entries must be sorted by row; each row comes out sorted by column.
template <typename Space, typename T>
bool coo_to_csr(const Velquin_Backend_Descriptor& backend, int64_t nnz, int nrow, int,
                const MatrixCOO<T, int>& src, MatrixCSR<T, int, int>* dst)
{
    Space::allocate(static_cast<int64_t>(nrow) + 1, &dst->row_offset);
    Space::allocate(nnz, &dst->col);
    Space::allocate(nnz, &dst->val);

    Space::run(backend,
               [&]
               {
                   coo_kernels::csr_offsets_of_sorted_rows(nnz, nrow, src, dst->row_offset);
                   std::copy(src.col, src.col + nnz, dst->col);
                   std::copy(src.val, src.val + nnz, dst->val);
                   coo_kernels::sort_csr_rows(nrow, dst->row_offset, dst->col, dst->val);
               });
    return true;
}

// Entries at the same place add up, as in the CSR product.
template <typename Space, typename T>
bool csr_to_dense(const Velquin_Backend_Descriptor& backend, int64_t, int nrow, int ncol,
                  const MatrixCSR<T, int, int>& src, MatrixDENSE<T>* dst)
{
    Space::allocate(static_cast<int64_t>(nrow) * ncol, &dst->val);
    Space::run(backend, [&] { dense_kernels::from_csr(nrow, src, dst->val); });
    return true;
}

// The values not equal to zero and, of a square matrix, the whole diagonal,
// or with every_entry all of the values; *nnz receives their count.
template <typename Space, typename T>
bool dense_to_csr(const Velquin_Backend_Descriptor& backend, int nrow, int ncol,
                  const MatrixDENSE<T>& src, MatrixCSR<T, int, int>* dst, int64_t* nnz,
                  bool every_entry = false)
{
    Space::allocate(static_cast<int64_t>(nrow) + 1, &dst->row_offset);
    Space::run(backend,
               [&] {
                   *nnz = dense_kernels::count_csr(nrow, ncol, src.val, dst->row_offset,
                                                   every_entry);
               });

    velquin_assert(*nnz <= std::numeric_limits<int>::max());

    Space::allocate(*nnz, &dst->col);
    Space::allocate(*nnz, &dst->val);
    Space::run(backend,
               [&] { dense_kernels::fill_csr(nrow, ncol, src.val, *dst, every_entry); });
    return true;
}

// A square matrix with exactly one diagonal entry in every row converts.
template <typename Space, typename T>
bool csr_to_mcsr(const Velquin_Backend_Descriptor& backend, int64_t nnz, int nrow, int ncol,
                 const MatrixCSR<T, int, int>& src, MatrixMCSR<T, int, int>* dst)
{
    if(nrow != ncol)
    {
        return false;
    }

    bool diagonal = false;
    Space::run(backend, [&] { diagonal = mcsr_kernels::has_one_diagonal_per_row(nrow, src); });
    if(!diagonal)
    {
        return false;
    }

    velquin_assert(nnz <= std::numeric_limits<int>::max());

    Space::allocate(static_cast<int64_t>(nrow) + 1, &dst->row_offset);
    Space::allocate(nnz, &dst->col);
    Space::allocate(nnz, &dst->val);
    Space::run(backend, [&] { mcsr_kernels::from_csr(nrow, src, *dst); });
    return true;
}

template <typename Space, typename T>
bool mcsr_to_csr(const Velquin_Backend_Descriptor& backend, int64_t nnz, int nrow, int ncol,
                 const MatrixMCSR<T, int, int>& src, MatrixCSR<T, int, int>* dst)
{
    if(nrow != ncol)
    {
        return false;
    }

    // Each row's entries move by i - n: offsets that do not run from n to
    // nnz (a matrix allocated but not filled) would place them outside the arrays.
    bool offsets = false;
    Space::run(backend,
               [&] { offsets = check_kernels::offsets_run(nrow, nrow, nnz, src.row_offset); });
    if(!offsets)
    {
        return false;
    }

    Space::allocate(static_cast<int64_t>(nrow) + 1, &dst->row_offset);
    Space::allocate(nnz, &dst->col);
    Space::allocate(nnz, &dst->val);
    Space::run(backend,
               [&]
               {
                   mcsr_kernels::to_csr(nrow, src, *dst);
                   coo_kernels::sort_csr_rows(nrow, dst->row_offset, dst->col, dst->val);
               });
    return true;
}

// At the block dimension of dst; blocks ascend by block column within a
// block row, and entries at the same place add up.
template <typename Space, typename T>
bool csr_to_bcsr(const Velquin_Backend_Descriptor& backend, int64_t, int nrow, int ncol,
                 const MatrixCSR<T, int, int>& src, MatrixBCSR<T, int, int>* dst)
{
    const int blockdim = dst->blockdim;
    velquin_assert(blockdim > 1);

    if(nrow % blockdim != 0 || ncol % blockdim != 0)
    {
        return false;
    }

    const int b = blockdim;
    const int mb = nrow / b;
    const int nb = ncol / b;

    // Scratch sized by the block columns, never by the entries.
    bool* flag = NULL;
    int* list = NULL;
    Space::allocate(nb, &flag);
    Space::allocate(nb, &list);
    Space::allocate(static_cast<int64_t>(mb) + 1, &dst->row_offset);

    int64_t nnzb = 0;
    Space::run(backend,
               [&] { nnzb = bcsr_kernels::count_blocks(mb, b, src, dst->row_offset, flag, list); });

    velquin_assert(nnzb * b * b <= std::numeric_limits<int>::max());

    Space::allocate(nnzb, &dst->col);
    Space::allocate(nnzb * b * b, &dst->val);
    Space::fill(backend, nb, list, -1);
    Space::run(backend,
               [&]
               {
                   bcsr_kernels::fill_blocks(mb, b, src, *dst, list);
                   bcsr_kernels::sort_blocks(mb, b, *dst);
               });

    Space::release(&flag);
    Space::release(&list);

    dst->nrowb = mb;
    dst->ncolb = nb;
    dst->nnzb = nnzb;
    return true;
}

// Every block value, zeros included, in block order.
template <typename Space, typename T>
bool bcsr_to_csr(const Velquin_Backend_Descriptor& backend, int64_t nnz, int nrow, int,
                 const MatrixBCSR<T, int, int>& src, MatrixCSR<T, int, int>* dst)
{
    velquin_assert(nnz <= std::numeric_limits<int>::max());

    Space::allocate(static_cast<int64_t>(nrow) + 1, &dst->row_offset);
    Space::allocate(nnz, &dst->col);
    Space::allocate(nnz, &dst->val);
    Space::run(backend, [&] { bcsr_kernels::to_csr(src, *dst); });
    return true;
}
} // namespace format_conversions
} // namespace velquin
