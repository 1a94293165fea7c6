/*
 * Gives the host block CSR matrix its virtual interface, while the storage work is done in the
 * layer it derives from. The storage, copy and product methods hand their arguments to an
 * inherited member whose name ends in an underscore. A matrix starts with a backend and a block
 * dimension, gets its arrays by allocation, from given pointers or by copy and conversion, and
 * gives them up in Clear.
 */
#include "base/host/host_matrix_bcsr.hpp"
#include "base/host/host_matrix_csr.hpp"

#include "base/backend_manager.hpp"
#include "utils/def.hpp"
#include "utils/log.hpp"
#include "utils/types.hpp"

#include <complex>

namespace velquin
{
// A matrix needs a backend and a block dimension, so building one without them is logged and ends
// in a fatal error.
template <typename ValueType> HostMatrixBCSR<ValueType>::HostMatrixBCSR()
{
    // no default constructor
    LOG_INFO("no default constructor");
    FATAL_ERROR(__FILE__, __LINE__);
}

template <typename ValueType>
HostMatrixBCSR<ValueType>::HostMatrixBCSR(const Velquin_Backend_Descriptor& local_backend,
                                          int blockdim)
{
    log_debug(this, "HostMatrixBCSR::HostMatrixBCSR()", "constructor with local_backend");

    this->mat_.blockdim = blockdim;

    this->set_backend(local_backend);
}

template <typename ValueType> HostMatrixBCSR<ValueType>::~HostMatrixBCSR()
{
    log_debug(this, "HostMatrixBCSR::~HostMatrixBCSR()", "destructor");

    // A virtual call made in a destructor stays in this class, so this runs HostMatrixBCSR's own
    // Clear even for a derived object.
    this->Clear();
}

template <typename ValueType> void HostMatrixBCSR<ValueType>::Info() const
{
    LOG_INFO("HostMatrixBCSR<ValueType>");
}

template <typename ValueType> unsigned int HostMatrixBCSR<ValueType>::GetMatFormat() const
{
    return this->format_();
}

template <typename ValueType> int HostMatrixBCSR<ValueType>::GetMatBlockDimension() const
{
    return this->mat_.blockdim;
}

template <typename ValueType>
void HostMatrixBCSR<ValueType>::AllocateBCSR(int64_t nnzb, int nrowb, int ncolb, int blockdim)
{
    this->allocate_(nnzb, nrowb, ncolb, blockdim);
}

template <typename ValueType>
void HostMatrixBCSR<ValueType>::SetDataPtrBCSR(int** row_offset, int** col, ValueType** val,
                                               int64_t nnzb, int nrowb, int ncolb, int blockdim)
{
    this->set_data_ptr_(row_offset, col, val, nnzb, nrowb, ncolb, blockdim);
}

template <typename ValueType>
void HostMatrixBCSR<ValueType>::LeaveDataPtrBCSR(int** row_offset, int** col, ValueType** val,
                                                 int& blockdim)
{
    this->leave_data_ptr_(row_offset, col, val, blockdim);
}

template <typename ValueType> void HostMatrixBCSR<ValueType>::Clear()
{
    this->clear_();
}

template <typename ValueType>
bool HostMatrixBCSR<ValueType>::ConvertFrom(const BaseMatrix<ValueType>& mat)
{
    // The pointer form of dynamic_cast gives null when the source is not host CSR. The layer then
    // receives NULL in place of the CSR arrays and has only mat to go by.
    const HostMatrixCSR<ValueType>* csr = dynamic_cast<const HostMatrixCSR<ValueType>*>(&mat);
    return this->convert_from_(mat, csr != NULL ? &csr->mat_ : NULL);
}

template <typename ValueType>
void HostMatrixBCSR<ValueType>::CopyFrom(const BaseMatrix<ValueType>& mat)
{
    this->copy_from_(mat);
}

template <typename ValueType>
void HostMatrixBCSR<ValueType>::CopyTo(BaseMatrix<ValueType>* mat) const
{
    this->copy_to_(mat);
}

template <typename ValueType>
void HostMatrixBCSR<ValueType>::Apply(const BaseVector<ValueType>& in,
                                      BaseVector<ValueType>* out) const
{
    this->apply_(in, out);
}

template <typename ValueType>
void HostMatrixBCSR<ValueType>::ApplyAdd(const BaseVector<ValueType>& in, ValueType scalar,
                                         BaseVector<ValueType>* out) const
{
    this->apply_add_(in, scalar, out);
}

// The member bodies are in this source file, so a value type that the macro list lacks would
// compile elsewhere but fail to link.
#define VELQUIN_INSTANTIATE(T) template class HostMatrixBCSR<T>;
VELQUIN_FOR_FLOAT_TYPES(VELQUIN_INSTANTIATE)
#undef VELQUIN_INSTANTIATE
} // namespace velquin
