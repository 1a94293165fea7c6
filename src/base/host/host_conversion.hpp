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

template <typename ValueType, typename IndexType, typename PointerType>
bool csr_to_ell(int omp_threads, int64_t nnz, IndexType nrow, IndexType ncol,
                const MatrixCSR<ValueType, IndexType, PointerType>& src,
                MatrixELL<ValueType, IndexType>* dst, int64_t* nnz_ell);

template <typename ValueType, typename IndexType, typename PointerType>
bool csr_to_hyb(int omp_threads, int64_t nnz, IndexType nrow, IndexType ncol,
                const MatrixCSR<ValueType, IndexType, PointerType>& src,
                MatrixHYB<ValueType, IndexType>* dst, int64_t* nnz_hyb, int64_t* nnz_ell,
                int64_t* nnz_coo);

template <typename ValueType, typename IndexType, typename PointerType>
bool dia_to_csr(int omp_threads, int64_t nnz, IndexType nrow, IndexType ncol,
                const MatrixDIA<ValueType, IndexType>& src,
                MatrixCSR<ValueType, IndexType, PointerType>* dst, int64_t* nnz_csr);

template <typename ValueType, typename IndexType, typename PointerType>
bool ell_to_csr(int omp_threads, int64_t nnz, IndexType nrow, IndexType ncol,
                const MatrixELL<ValueType, IndexType>& src,
                MatrixCSR<ValueType, IndexType, PointerType>* dst, int64_t* nnz_csr);

template <typename ValueType, typename IndexType, typename PointerType>
bool hyb_to_csr(int omp_threads, int64_t nnz, IndexType nrow, IndexType ncol, int64_t nnz_ell,
                int64_t nnz_coo, const MatrixHYB<ValueType, IndexType>& src,
                MatrixCSR<ValueType, IndexType, PointerType>* dst, int64_t* nnz_csr);
} // namespace velquin
