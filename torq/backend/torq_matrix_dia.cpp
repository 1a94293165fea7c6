/*
 * Connects the diagonal matrix format to the emulated device: the overrides here take calls made
 * through the matrix interface and pass them to the inherited DIA layer. The state consists of the
 * backend set at construction plus the offset and value arrays with their sizes, which the layer
 * manages. ConvertFrom adds one step of its own, picking out a device CSR source before the layer
 * sees it.
 */
#include "torq_matrix_dia.hpp"
#include "torq_matrix_csr.hpp"

#include "utils/def.hpp"
#include "utils/log.hpp"
#include "utils/types.hpp"

#include <complex>

namespace velquin
{
template <typename ValueType> TORQAcceleratorMatrixDIA<ValueType>::TORQAcceleratorMatrixDIA()
{
    // no default constructor
    LOG_INFO("no default constructor");
    // Stops here because this path has no descriptor to give to set_backend.
    FATAL_ERROR(__FILE__, __LINE__);
}

template <typename ValueType>
TORQAcceleratorMatrixDIA<ValueType>::TORQAcceleratorMatrixDIA(
    const Velquin_Backend_Descriptor& local_backend)
{
    log_debug(this, "TORQAcceleratorMatrixDIA::TORQAcceleratorMatrixDIA()",
              "constructor with local_backend");

    // Must come before any allocation or copy, as those work on the device chosen here.
    this->set_backend(local_backend);
}

template <typename ValueType> TORQAcceleratorMatrixDIA<ValueType>::~TORQAcceleratorMatrixDIA()
{
    log_debug(this, "TORQAcceleratorMatrixDIA::~TORQAcceleratorMatrixDIA()", "destructor");

    // Runs before the base destructors, so the layer's clear_ can still reach the arrays and the
    // backend.
    this->Clear();
}

template <typename ValueType> void TORQAcceleratorMatrixDIA<ValueType>::Info() const
{
    LOG_INFO("TORQAcceleratorMatrixDIA<ValueType> on the emulated device "
             << this->local_backend_.TORQ_dev);
}

template <typename ValueType> unsigned int TORQAcceleratorMatrixDIA<ValueType>::GetMatFormat() const
{
    return DIA;
}

template <typename ValueType> void TORQAcceleratorMatrixDIA<ValueType>::Clear()
{
    this->clear_();
}

// The three int arguments after nnz are rows, columns and diagonals in that order; swapping them
// still compiles.
template <typename ValueType>
void TORQAcceleratorMatrixDIA<ValueType>::AllocateDIA(int64_t nnz, int nrow, int ncol, int ndiag)
{
    this->allocate_(nnz, nrow, ncol, ndiag);
}

template <typename ValueType>
void TORQAcceleratorMatrixDIA<ValueType>::SetDataPtrDIA(int** offset, ValueType** val, int64_t nnz,
                                                        int nrow, int ncol, int num_diag)
{
    this->set_data_ptr_(offset, val, nnz, nrow, ncol, num_diag);
}

// The diagonal count goes back by reference with the arrays, because offset and val cannot be read
// without it. The row and column counts are not returned, so a caller that needs them must get
// them separately.
template <typename ValueType>
void TORQAcceleratorMatrixDIA<ValueType>::LeaveDataPtrDIA(int** offset, ValueType** val,
                                                          int& num_diag)
{
    this->leave_data_ptr_(offset, val, num_diag);
}

template <typename ValueType>
bool TORQAcceleratorMatrixDIA<ValueType>::ConvertFrom(const BaseMatrix<ValueType>& mat)
{
    // The pointer form of dynamic_cast gives NULL on a type mismatch, where the reference form
    // would throw.
    const TORQAcceleratorMatrixCSR<ValueType>* cast_csr =
        dynamic_cast<const TORQAcceleratorMatrixCSR<ValueType>*>(&mat);

    return this->convert_from_(mat, cast_csr != NULL ? &cast_csr->mat_ : NULL);
}

template <typename ValueType>
void TORQAcceleratorMatrixDIA<ValueType>::CopyFrom(const BaseMatrix<ValueType>& mat)
{
    this->copy_from_(mat);
}

template <typename ValueType>
void TORQAcceleratorMatrixDIA<ValueType>::CopyTo(BaseMatrix<ValueType>* mat) const
{
    this->copy_to_(mat);
}

// Takes a HostMatrix, not a BaseMatrix, so the type system keeps this transfer from the host apart
// from the general CopyFrom.
template <typename ValueType>
void TORQAcceleratorMatrixDIA<ValueType>::CopyFromHost(const HostMatrix<ValueType>& src)
{
    this->copy_from_host_(src);
}

template <typename ValueType>
void TORQAcceleratorMatrixDIA<ValueType>::CopyToHost(HostMatrix<ValueType>* dst) const
{
    this->copy_to_host_(dst);
}

template <typename ValueType>
void TORQAcceleratorMatrixDIA<ValueType>::Apply(const BaseVector<ValueType>& in,
                                                BaseVector<ValueType>* out) const
{
    this->apply_(in, out);
}

template <typename ValueType>
void TORQAcceleratorMatrixDIA<ValueType>::ApplyAdd(const BaseVector<ValueType>& in,
                                                   ValueType scalar,
                                                   BaseVector<ValueType>* out) const
{
    this->apply_add_(in, scalar, out);
}

#define VELQUIN_INSTANTIATE(T) template class TORQAcceleratorMatrixDIA<T>;
// Expands to one explicit instantiation per listed type; a type outside the list compiles in
// callers but fails at link time.
VELQUIN_FOR_FLOAT_TYPES(VELQUIN_INSTANTIATE)
#undef VELQUIN_INSTANTIATE
} // namespace velquin
