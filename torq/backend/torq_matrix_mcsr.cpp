/*
 * Connects the MCSR format to the emulated device by passing interface calls to inherited layer
 * methods that manage the row offset, column and value arrays. The descriptor constructor sets the
 * backend, and the destructor clears the storage. Conversion is narrower than in the DENSE, DIA,
 * ELL and HYB classes, because a device CSR source is never offered to the layer.
 */
#include "torq_matrix_mcsr.hpp"
#include "torq_matrix_csr.hpp"

#include "base/backend_manager.hpp"
#include "utils/def.hpp"
#include "utils/log.hpp"
#include "utils/types.hpp"

#include <complex>

namespace velquin
{
template <typename ValueType> TORQAcceleratorMatrixMCSR<ValueType>::TORQAcceleratorMatrixMCSR()
{
    // no default constructor
    LOG_INFO("no default constructor");
    // Construction without a backend descriptor is refused as a fatal error.
    FATAL_ERROR(__FILE__, __LINE__);
}

template <typename ValueType>
TORQAcceleratorMatrixMCSR<ValueType>::TORQAcceleratorMatrixMCSR(
    const Velquin_Backend_Descriptor& local_backend)
{
    log_debug(this, "TORQAcceleratorMatrixMCSR::TORQAcceleratorMatrixMCSR()",
              "constructor with local_backend");

    // Later calls depend on this backend, and Info reads its device value from local_backend_.
    this->set_backend(local_backend);
}

template <typename ValueType> TORQAcceleratorMatrixMCSR<ValueType>::~TORQAcceleratorMatrixMCSR()
{
    log_debug(this, "TORQAcceleratorMatrixMCSR::~TORQAcceleratorMatrixMCSR()", "destructor");

    // Calls this class's override by the rules for virtual calls in destructors, so clear_ is
    // reached before the layer is torn down.
    this->Clear();
}

template <typename ValueType> void TORQAcceleratorMatrixMCSR<ValueType>::Info() const
{
    LOG_INFO("TORQAcceleratorMatrixMCSR<ValueType> on the emulated device "
             << this->local_backend_.TORQ_dev);
}

template <typename ValueType>
unsigned int TORQAcceleratorMatrixMCSR<ValueType>::GetMatFormat() const
{
    return this->format_();
}

template <typename ValueType>
void TORQAcceleratorMatrixMCSR<ValueType>::AllocateMCSR(int64_t nnz, int nrow, int ncol)
{
    this->allocate_(nnz, nrow, ncol);
}

// The arrays are passed by address, so the layer can change the caller's own pointers as well as
// read them. row_offset and col are both int**, so swapping them compiles; keep the order
// row_offset, col, val.
template <typename ValueType>
void TORQAcceleratorMatrixMCSR<ValueType>::SetDataPtrMCSR(int** row_offset, int** col,
                                                          ValueType** val, int64_t nnz, int nrow,
                                                          int ncol)
{
    this->set_data_ptr_(row_offset, col, val, nnz, nrow, ncol);
}

// Hands back the arrays only. Neither the dimensions nor nnz come with them, so a caller that
// needs those has to get them separately.
template <typename ValueType>
void TORQAcceleratorMatrixMCSR<ValueType>::LeaveDataPtrMCSR(int** row_offset, int** col,
                                                            ValueType** val)
{
    this->leave_data_ptr_(row_offset, col, val);
}

template <typename ValueType> void TORQAcceleratorMatrixMCSR<ValueType>::Clear()
{
    this->clear_();
}

// No dynamic_cast is made here: the constant NULL tells the layer that no CSR record is on offer,
// even when mat is a device CSR matrix. Callers must check the bool, because a refused source is
// an expected outcome.
template <typename ValueType>
bool TORQAcceleratorMatrixMCSR<ValueType>::ConvertFrom(const BaseMatrix<ValueType>& mat)
{
    // CSR sources with entries stay on the host: only empty and MCSR sources convert
    return this->convert_from_(mat, NULL);
}

template <typename ValueType>
void TORQAcceleratorMatrixMCSR<ValueType>::CopyFrom(const BaseMatrix<ValueType>& mat)
{
    this->copy_from_(mat);
}

template <typename ValueType>
void TORQAcceleratorMatrixMCSR<ValueType>::CopyTo(BaseMatrix<ValueType>* mat) const
{
    this->copy_to_(mat);
}

template <typename ValueType>
void TORQAcceleratorMatrixMCSR<ValueType>::Apply(const BaseVector<ValueType>& in,
                                                 BaseVector<ValueType>* out) const
{
    this->apply_(in, out);
}

template <typename ValueType>
void TORQAcceleratorMatrixMCSR<ValueType>::ApplyAdd(const BaseVector<ValueType>& in,
                                                    ValueType scalar,
                                                    BaseVector<ValueType>* out) const
{
    this->apply_add_(in, scalar, out);
}

// This and CopyToHost are the transfers typed for host matrices; CopyFrom and CopyTo accept any
// BaseMatrix.
template <typename ValueType>
void TORQAcceleratorMatrixMCSR<ValueType>::CopyFromHost(const HostMatrix<ValueType>& src)
{
    this->copy_from_host_(src);
}

template <typename ValueType>
void TORQAcceleratorMatrixMCSR<ValueType>::CopyToHost(HostMatrix<ValueType>* dst) const
{
    this->copy_to_host_(dst);
}

#define VELQUIN_INSTANTIATE(T) template class TORQAcceleratorMatrixMCSR<T>;
// Generates the class for the listed value types; supporting another type means extending that
// shared list, which affects the other formats too.
VELQUIN_FOR_FLOAT_TYPES(VELQUIN_INSTANTIATE)
#undef VELQUIN_INSTANTIATE
} // namespace velquin
