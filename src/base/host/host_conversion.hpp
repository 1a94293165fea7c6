// Conversions between host CSR and the other storage formats. Each routine
// builds the whole target record from an empty one (its arrays from
// allocate_host) or refuses with false, allocating nothing. omp_threads is
// accepted for the interface and not used.
#pragma once

#include "base/matrix_formats.hpp"

#include <cstdint>

namespace velquin
{
// DIA, ELL and HYB

template <typename ValueType, typename IndexType, typename PointerType>
bool csr_to_dia(int omp_threads, int64_t nnz, IndexType nrow, IndexType ncol,
                const MatrixCSR<ValueType, IndexType, PointerType>& src,
                MatrixDIA<ValueType, IndexType>* dst, int64_t* nnz_dia);

// Every row gets as many slots as the longest one needs: rows of 1, 3 and 2 entries take 3 slots
// each, 9 in all, so one long row makes the whole record large.
template <typename ValueType, typename IndexType, typename PointerType>
bool csr_to_ell(int omp_threads, int64_t nnz, IndexType nrow, IndexType ncol,
                const MatrixCSR<ValueType, IndexType, PointerType>& src,
                MatrixELL<ValueType, IndexType>* dst, int64_t* nnz_ell);

// Keep nnz_ell and nnz_coo with the record, since hyb_to_csr asks for both.
template <typename ValueType, typename IndexType, typename PointerType>
bool csr_to_hyb(int omp_threads, int64_t nnz, IndexType nrow, IndexType ncol,
                const MatrixCSR<ValueType, IndexType, PointerType>& src,
                MatrixHYB<ValueType, IndexType>* dst, int64_t* nnz_hyb, int64_t* nnz_ell,
                int64_t* nnz_coo);

// The diagonals must be distinct and meet the matrix, as check_kernels::dia tests: with nrow 3 and
// ncol 4 the offsets may run from -2 to 3.
template <typename ValueType, typename IndexType, typename PointerType>
bool dia_to_csr(int omp_threads, int64_t nnz, IndexType nrow, IndexType ncol,
                const MatrixDIA<ValueType, IndexType>& src,
                MatrixCSR<ValueType, IndexType, PointerType>* dst, int64_t* nnz_csr);

// Padding slots hold column -1 and must come after a row's entries. A row stored as 0, -1, 2 is
// refused by check_kernels::ell, because the products would stop before column 2.
template <typename ValueType, typename IndexType, typename PointerType>
bool ell_to_csr(int omp_threads, int64_t nnz, IndexType nrow, IndexType ncol,
                const MatrixELL<ValueType, IndexType>& src,
                MatrixCSR<ValueType, IndexType, PointerType>* dst, int64_t* nnz_csr);

// Here a row 0, -1, 2 in the ELL part is accepted, as padding is skipped wherever it stands. The
// COO part must be sorted by row.
template <typename ValueType, typename IndexType, typename PointerType>
bool hyb_to_csr(int omp_threads, int64_t nnz, IndexType nrow, IndexType ncol, int64_t nnz_ell,
                int64_t nnz_coo, const MatrixHYB<ValueType, IndexType>& src,
                MatrixCSR<ValueType, IndexType, PointerType>* dst, int64_t* nnz_csr);
// COO, DENSE, MCSR and BCSR

template <typename ValueType, typename IndexType, typename PointerType>
bool csr_to_coo(int omp_threads, int64_t nnz, IndexType nrow, IndexType ncol,
                const MatrixCSR<ValueType, IndexType, PointerType>& src,
                MatrixCOO<ValueType, IndexType>* dst);

// Row and column indices count from 0 and must lie below nrow and ncol.
template <typename ValueType, typename IndexType, typename PointerType>
bool coo_to_csr(int omp_threads, int64_t nnz, IndexType nrow, IndexType ncol,
                const MatrixCOO<ValueType, IndexType>& src,
                MatrixCSR<ValueType, IndexType, PointerType>* dst);

// The target has room for nrow times ncol values whatever nnz is: a 1000 by 1000 matrix with 10
// entries still takes a million.
template <typename ValueType, typename IndexType, typename PointerType>
bool csr_to_dense(int omp_threads, int64_t nnz, IndexType nrow, IndexType ncol,
                  const MatrixCSR<ValueType, IndexType, PointerType>& src,
                  MatrixDENSE<ValueType>* dst);

// nnz is an output here and comes last, unlike in the other conversions, where it is an input
// before nrow.
template <typename ValueType, typename IndexType, typename PointerType>
bool dense_to_csr(int omp_threads, IndexType nrow, IndexType ncol,
                  const MatrixDENSE<ValueType>& src,
                  MatrixCSR<ValueType, IndexType, PointerType>* dst, int64_t* nnz);

// Meant for square matrices, since check_kernels::mcsr reports any other shape as a row offset
// fault.
template <typename ValueType, typename IndexType, typename PointerType>
bool csr_to_mcsr(int omp_threads, int64_t nnz, IndexType nrow, IndexType ncol,
                 const MatrixCSR<ValueType, IndexType, PointerType>& src,
                 MatrixMCSR<ValueType, IndexType, PointerType>* dst);

// The row offsets start at nrow, not 0: a 3 by 3 matrix with 2 off-diagonal entries has nnz 5 and
// offsets running from 3 to 5.
template <typename ValueType, typename IndexType, typename PointerType>
bool mcsr_to_csr(int omp_threads, int64_t nnz, IndexType nrow, IndexType ncol,
                 const MatrixMCSR<ValueType, IndexType, PointerType>& src,
                 MatrixCSR<ValueType, IndexType, PointerType>* dst);

// nrow and ncol are scalar dimensions, not block counts.
template <typename ValueType, typename IndexType, typename PointerType>
bool csr_to_bcsr(int omp_threads, int64_t nnz, IndexType nrow, IndexType ncol,
                 const MatrixCSR<ValueType, IndexType, PointerType>& src,
                 MatrixBCSR<ValueType, IndexType, PointerType>* dst);

// Block offsets run from 0 to nnzb without decreasing, and block columns stay below ncolb, so with
// ncolb 2 only 0 and 1 are valid.
template <typename ValueType, typename IndexType, typename PointerType>
bool bcsr_to_csr(int omp_threads, int64_t nnz, IndexType nrow, IndexType ncol,
                 const MatrixBCSR<ValueType, IndexType, PointerType>& src,
                 MatrixCSR<ValueType, IndexType, PointerType>* dst);
} // namespace velquin
