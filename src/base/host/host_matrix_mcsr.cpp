/*
 * Implements the host MCSR matrix, whose diagonal sits in the first nrow values and whose
 * off-diagonal entries follow row by row. Storage handling, conversion and the products are
 * forwarded to the storage layer the class derives from. The incomplete factorization and the
 * triangular solve call the MCSR kernels directly on the stored arrays. ILU0Factorize overwrites
 * the matrix values with the factors, so it has to run before LUSolve, and afterwards a product no
 * longer uses the original matrix.
 */
#include "base/host/host_matrix_mcsr.hpp"
#include "base/host/host_matrix_csr.hpp"
#include "utils/allocate_free.hpp"

#include "base/backend_manager.hpp"
#include "utils/def.hpp"
#include "utils/log.hpp"
#include "utils/types.hpp"

#include <complex>

namespace velquin
{
template <typename ValueType> HostMatrixMCSR<ValueType>::HostMatrixMCSR()
{
    // no default constructor
    LOG_INFO("no default constructor");
    FATAL_ERROR(__FILE__, __LINE__);
}

template <typename ValueType>
HostMatrixMCSR<ValueType>::HostMatrixMCSR(const Velquin_Backend_Descriptor& local_backend)
{
    log_debug(this, "HostMatrixMCSR::HostMatrixMCSR()", "constructor with local_backend");

    this->set_backend(local_backend);
}

template <typename ValueType> HostMatrixMCSR<ValueType>::~HostMatrixMCSR()
{
    log_debug(this, "HostMatrixMCSR::~HostMatrixMCSR()", "destructor");

    // The call resolves to this class's Clear, even if a derived object is being destroyed.
    this->Clear();
}

template <typename ValueType> void HostMatrixMCSR<ValueType>::Info() const
{
    LOG_INFO("HostMatrixMCSR<ValueType>");
}

template <typename ValueType> unsigned int HostMatrixMCSR<ValueType>::GetMatFormat() const
{
    return this->format_();
}

template <typename ValueType>
void HostMatrixMCSR<ValueType>::AllocateMCSR(int64_t nnz, int nrow, int ncol)
{
    this->allocate_(nnz, nrow, ncol);
}

template <typename ValueType>
void HostMatrixMCSR<ValueType>::SetDataPtrMCSR(int** row_offset, int** col, ValueType** val,
                                               int64_t nnz, int nrow, int ncol)
{
    this->set_data_ptr_(row_offset, col, val, nnz, nrow, ncol);
}

template <typename ValueType>
void HostMatrixMCSR<ValueType>::LeaveDataPtrMCSR(int** row_offset, int** col, ValueType** val)
{
    this->leave_data_ptr_(row_offset, col, val);
}

template <typename ValueType> void HostMatrixMCSR<ValueType>::Clear()
{
    this->clear_();
}

template <typename ValueType>
bool HostMatrixMCSR<ValueType>::ConvertFrom(const BaseMatrix<ValueType>& mat)
{
    // A source that is not a host CSR matrix gives null, which is passed on with mat so that the
    // layer can choose what to do.
    const HostMatrixCSR<ValueType>* csr = dynamic_cast<const HostMatrixCSR<ValueType>*>(&mat);
    return this->convert_from_(mat, csr != NULL ? &csr->mat_ : NULL);
}

template <typename ValueType>
void HostMatrixMCSR<ValueType>::CopyFrom(const BaseMatrix<ValueType>& mat)
{
    this->copy_from_(mat);
}

template <typename ValueType>
void HostMatrixMCSR<ValueType>::CopyTo(BaseMatrix<ValueType>* mat) const
{
    this->copy_to_(mat);
}

template <typename ValueType>
void HostMatrixMCSR<ValueType>::Apply(const BaseVector<ValueType>& in,
                                      BaseVector<ValueType>* out) const
{
    this->apply_(in, out);
}

template <typename ValueType>
void HostMatrixMCSR<ValueType>::ApplyAdd(const BaseVector<ValueType>& in, ValueType scalar,
                                         BaseVector<ValueType>* out) const
{
    this->apply_add_(in, scalar, out);
}
template <typename ValueType> bool HostMatrixMCSR<ValueType>::ILU0Factorize()
{
    velquin_assert(this->nrow_ == this->ncol_);
    velquin_assert(this->nnz_ > 0);

    int* diag_offset = NULL;
    int* nnz_entries = NULL;
    // This array may stay uninitialised, since the kernel writes a row's entry before a later row
    // reads it.
    allocate_host(this->nrow_, &diag_offset);
    allocate_host(this->nrow_, &nnz_entries);
    // The kernel takes 0 to mean that the row has no entry in that column, so leftover values
    // would send updates to wrong positions.
    set_to_zero_host(this->nrow_, nnz_entries);

    mcsr_kernels::ilu0(this->nrow_, this->mat_, diag_offset, nnz_entries);

    free_host(&diag_offset);
    free_host(&nnz_entries);

    return true;
}

// The host solves need no analysis.
template <typename ValueType> void HostMatrixMCSR<ValueType>::LUAnalyse() {}

// Nothing to release, because LUAnalyse stores nothing.
template <typename ValueType> void HostMatrixMCSR<ValueType>::LUAnalyseClear() {}

template <typename ValueType>
bool HostMatrixMCSR<ValueType>::LUSolve(const BaseVector<ValueType>& in,
                                        BaseVector<ValueType>* out) const
{
    const ValueType* x = NULL;
    ValueType* y = NULL;
    this->vectors_(in, out, &x, &y);

    // Expects the factors left by ILU0Factorize. With the factors of rows (4, 2) and (2, 5) and
    // the input (8, 8), the forward pass gives (8, 4) and the backward pass gives 4 / 4 = 1, then
    // (8 - 2 * 1) / 4 = 1.5.
    mcsr_kernels::lu_solve(this->nrow_, this->mat_, x, y);

    return true;
}

#define VELQUIN_INSTANTIATE(T) template class HostMatrixMCSR<T>;
VELQUIN_FOR_FLOAT_TYPES(VELQUIN_INSTANTIATE)
#undef VELQUIN_INSTANTIATE
} // namespace velquin
