/*
 * Connects the ELL format, with its fixed number of entry slots per row, to the emulated device.
 * Each storage, copy or product call is handed to the inherited ELL layer, which works on the
 * column and value arrays and on the row width max_row. The backend has to be set by the
 * descriptor constructor first; after that a matrix can be allocated, given existing arrays,
 * converted or copied into.
 */
#include "torq_matrix_ell.hpp"
#include "torq_matrix_csr.hpp"

#include "utils/def.hpp"
#include "utils/log.hpp"
#include "utils/types.hpp"

#include <complex>

namespace velquin
{
template <typename ValueType> TORQAcceleratorMatrixELL<ValueType>::TORQAcceleratorMatrixELL()
{
    // no default constructor
    LOG_INFO("no default constructor");
    // Ends construction with an error that carries this file and line, since no backend was
    // supplied.
    FATAL_ERROR(__FILE__, __LINE__);
}

template <typename ValueType>
TORQAcceleratorMatrixELL<ValueType>::TORQAcceleratorMatrixELL(
    const Velquin_Backend_Descriptor& local_backend)
{
    log_debug(this, "TORQAcceleratorMatrixELL::TORQAcceleratorMatrixELL()",
              "constructor with local_backend");

    this->set_backend(local_backend);
}

template <typename ValueType> TORQAcceleratorMatrixELL<ValueType>::~TORQAcceleratorMatrixELL()
{
    log_debug(this, "TORQAcceleratorMatrixELL::~TORQAcceleratorMatrixELL()", "destructor");

    // Names this class's Clear even when a derived object is being destroyed, because the derived
    // part is already gone by then.
    this->Clear();
}

template <typename ValueType> void TORQAcceleratorMatrixELL<ValueType>::Info() const
{
    // The text <ValueType> is part of the string literal, so the message looks the same for each
    // instantiated type; only the device value varies.
    LOG_INFO("TORQAcceleratorMatrixELL<ValueType> on the emulated device "
             << this->local_backend_.TORQ_dev);
}

template <typename ValueType> unsigned int TORQAcceleratorMatrixELL<ValueType>::GetMatFormat() const
{
    return ELL;
}

template <typename ValueType> void TORQAcceleratorMatrixELL<ValueType>::Clear()
{
    this->clear_();
}

// max_row comes last here, after the dimensions, whereas AllocateHYB takes its ELL width before
// them. The compiler does not notice a mix-up, as they are all int.
template <typename ValueType>
void TORQAcceleratorMatrixELL<ValueType>::AllocateELL(int64_t nnz, int nrow, int ncol, int max_row)
{
    this->allocate_(nnz, nrow, ncol, max_row);
}

template <typename ValueType>
void TORQAcceleratorMatrixELL<ValueType>::SetDataPtrELL(int** col, ValueType** val, int64_t nnz,
                                                        int nrow, int ncol, int max_row)
{
    this->set_data_ptr_(col, val, nnz, nrow, ncol, max_row);
}

// max_row is an output: without the width, the caller could not tell where the slots of a row lie
// in col and val.
template <typename ValueType>
void TORQAcceleratorMatrixELL<ValueType>::LeaveDataPtrELL(int** col, ValueType** val, int& max_row)
{
    this->leave_data_ptr_(col, val, max_row);
}

template <typename ValueType>
bool TORQAcceleratorMatrixELL<ValueType>::ConvertFrom(const BaseMatrix<ValueType>& mat)
{
    const TORQAcceleratorMatrixCSR<ValueType>* cast_csr =
        dynamic_cast<const TORQAcceleratorMatrixCSR<ValueType>*>(&mat);

    // Only a device CSR source supplies a non-NULL record; for other sources the layer has just
    // mat to decide from, and its bool goes back unchanged.
    return this->convert_from_(mat, cast_csr != NULL ? &cast_csr->mat_ : NULL);
}

template <typename ValueType>
void TORQAcceleratorMatrixELL<ValueType>::CopyFrom(const BaseMatrix<ValueType>& mat)
{
    this->copy_from_(mat);
}

template <typename ValueType>
void TORQAcceleratorMatrixELL<ValueType>::CopyTo(BaseMatrix<ValueType>* mat) const
{
    this->copy_to_(mat);
}

template <typename ValueType>
void TORQAcceleratorMatrixELL<ValueType>::CopyFromHost(const HostMatrix<ValueType>& src)
{
    this->copy_from_host_(src);
}

template <typename ValueType>
void TORQAcceleratorMatrixELL<ValueType>::CopyToHost(HostMatrix<ValueType>* dst) const
{
    this->copy_to_host_(dst);
}

template <typename ValueType>
void TORQAcceleratorMatrixELL<ValueType>::Apply(const BaseVector<ValueType>& in,
                                                BaseVector<ValueType>* out) const
{
    this->apply_(in, out);
}

// The method is const and in is a const reference, so out is the only argument meant to be
// written.
template <typename ValueType>
void TORQAcceleratorMatrixELL<ValueType>::ApplyAdd(const BaseVector<ValueType>& in,
                                                   ValueType scalar,
                                                   BaseVector<ValueType>* out) const
{
    this->apply_add_(in, scalar, out);
}

#define VELQUIN_INSTANTIATE(T) template class TORQAcceleratorMatrixELL<T>;
// Each listed type gets the full class here, which is what lets the factory construct it from
// another source file.
VELQUIN_FOR_FLOAT_TYPES(VELQUIN_INSTANTIATE)
#undef VELQUIN_INSTANTIATE
} // namespace velquin
