/*
 * Binds the BCSR layer's shared routines to the device matrix class. The public virtual methods
 * forward to layer methods with a trailing underscore, which work on the inherited storage mat_,
 * so a change in behaviour usually belongs in the layer. Construction records the block dimension
 * and backend, and destruction goes through Clear. Conversion does a little more, since it first
 * finds out whether the source is a device CSR matrix. The this-> prefix is required throughout
 * because the base class depends on ValueType, and unqualified names would not be looked up there.
 */
#include "torq_matrix_bcsr.hpp"
#include "torq_matrix_csr.hpp"

#include "base/backend_manager.hpp"
#include "utils/def.hpp"
#include "utils/log.hpp"
#include "utils/types.hpp"

#include <complex>

namespace velquin
{
// A usable matrix needs a backend and a block dimension; with neither given, construction is
// treated as a fatal error.
template <typename ValueType> TORQAcceleratorMatrixBCSR<ValueType>::TORQAcceleratorMatrixBCSR()
{
    // no default constructor
    LOG_INFO("no default constructor");
    FATAL_ERROR(__FILE__, __LINE__);
}

template <typename ValueType>
TORQAcceleratorMatrixBCSR<ValueType>::TORQAcceleratorMatrixBCSR(
    const Velquin_Backend_Descriptor& local_backend, int blockdim)
{
    log_debug(this, "TORQAcceleratorMatrixBCSR::TORQAcceleratorMatrixBCSR()",
              "constructor with local_backend");

    // mat_ is inherited, so it is assigned in the body; a constructor's initialiser list cannot
    // name a base class's member.
    this->mat_.blockdim = blockdim;

    this->set_backend(local_backend);
}

template <typename ValueType> TORQAcceleratorMatrixBCSR<ValueType>::~TORQAcceleratorMatrixBCSR()
{
    log_debug(this, "TORQAcceleratorMatrixBCSR::~TORQAcceleratorMatrixBCSR()", "destructor");

    // Inside a destructor this virtual call resolves to this class's own Clear, and the bases that
    // hold the storage are still alive at this point.
    this->Clear();
}

template <typename ValueType> void TORQAcceleratorMatrixBCSR<ValueType>::Info() const
{
    // ValueType is printed as literal text, so float and double matrices log the same line for the
    // same device.
    LOG_INFO("TORQAcceleratorMatrixBCSR<ValueType> on the emulated device "
             << this->local_backend_.TORQ_dev);
}

template <typename ValueType>
unsigned int TORQAcceleratorMatrixBCSR<ValueType>::GetMatFormat() const
{
    return this->format_();
}

template <typename ValueType> int TORQAcceleratorMatrixBCSR<ValueType>::GetMatBlockDimension() const
{
    return this->mat_.blockdim;
}

template <typename ValueType>
void TORQAcceleratorMatrixBCSR<ValueType>::AllocateBCSR(int64_t nnzb, int nrowb, int ncolb,
                                                        int blockdim)
{
    this->allocate_(nnzb, nrowb, ncolb, blockdim);
}

// The arrays come in as addresses of the caller's pointers, which lets the layer change those
// pointers too. The counts are in blocks, not in scalar rows or entries.
template <typename ValueType>
void TORQAcceleratorMatrixBCSR<ValueType>::SetDataPtrBCSR(int** row_offset, int** col,
                                                          ValueType** val, int64_t nnzb, int nrowb,
                                                          int ncolb, int blockdim)
{
    this->set_data_ptr_(row_offset, col, val, nnzb, nrowb, ncolb, blockdim);
}

// Of the dimensions, blockdim alone is handed back with the arrays; a caller that also needs the
// block counts must obtain them separately.
template <typename ValueType>
void TORQAcceleratorMatrixBCSR<ValueType>::LeaveDataPtrBCSR(int** row_offset, int** col,
                                                            ValueType** val, int& blockdim)
{
    this->leave_data_ptr_(row_offset, col, val, blockdim);
}

template <typename ValueType> void TORQAcceleratorMatrixBCSR<ValueType>::Clear()
{
    this->clear_();
}

template <typename ValueType>
bool TORQAcceleratorMatrixBCSR<ValueType>::ConvertFrom(const BaseMatrix<ValueType>& mat)
{
    // The layer's template arguments do not include the device CSR type, so the cast is done here.
    // Casting a pointer gives null for any other matrix type, where casting the reference would
    // throw.
    const TORQAcceleratorMatrixCSR<ValueType>* csr =
        dynamic_cast<const TORQAcceleratorMatrixCSR<ValueType>*>(&mat);
    // The source is passed in both forms: mat as it came, and the CSR storage or null. The layer's
    // result is returned unchanged, so callers must look at it to learn whether the conversion
    // took place.
    return this->convert_from_(mat, csr != NULL ? &csr->mat_ : NULL);
}

template <typename ValueType>
void TORQAcceleratorMatrixBCSR<ValueType>::CopyFrom(const BaseMatrix<ValueType>& mat)
{
    this->copy_from_(mat);
}

template <typename ValueType>
void TORQAcceleratorMatrixBCSR<ValueType>::CopyTo(BaseMatrix<ValueType>* mat) const
{
    this->copy_to_(mat);
}

template <typename ValueType>
void TORQAcceleratorMatrixBCSR<ValueType>::Apply(const BaseVector<ValueType>& in,
                                                 BaseVector<ValueType>* out) const
{
    this->apply_(in, out);
}

template <typename ValueType>
void TORQAcceleratorMatrixBCSR<ValueType>::ApplyAdd(const BaseVector<ValueType>& in,
                                                    ValueType scalar,
                                                    BaseVector<ValueType>* out) const
{
    this->apply_add_(in, scalar, out);
}

template <typename ValueType>
void TORQAcceleratorMatrixBCSR<ValueType>::CopyFromHost(const HostMatrix<ValueType>& src)
{
    this->copy_from_host_(src);
}

template <typename ValueType>
void TORQAcceleratorMatrixBCSR<ValueType>::CopyToHost(HostMatrix<ValueType>* dst) const
{
    this->copy_to_host_(dst);
}

// Class instantiation emits just the members whose bodies are visible here. The factorization and
// solve members are defined in torq_matrix_bcsr_solve.cpp and instantiated there, so both files
// must use the same type list.
#define VELQUIN_INSTANTIATE(T) template class TORQAcceleratorMatrixBCSR<T>;
VELQUIN_FOR_FLOAT_TYPES(VELQUIN_INSTANTIATE)
#undef VELQUIN_INSTANTIATE
} // namespace velquin
