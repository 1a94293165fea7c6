#include "host_matrix_ell.hpp"
#include "host_matrix_csr.hpp"

#include "utils/def.hpp"
#include "utils/log.hpp"
#include "utils/types.hpp"

#include <complex>

namespace velquin
{
template <typename ValueType>
HostMatrixELL<ValueType>::HostMatrixELL()
{
    // no default constructor
    LOG_INFO("no default constructor");
    FATAL_ERROR(__FILE__, __LINE__);
}

template <typename ValueType>
HostMatrixELL<ValueType>::HostMatrixELL(const Velquin_Backend_Descriptor& local_backend)
{
    log_debug(this, "HostMatrixELL::HostMatrixELL()", "constructor with local_backend");

    this->set_backend(local_backend);
}

template <typename ValueType>
HostMatrixELL<ValueType>::~HostMatrixELL()
{
    log_debug(this, "HostMatrixELL::~HostMatrixELL()", "destructor");

    this->Clear();
}

template <typename ValueType>
void HostMatrixELL<ValueType>::Info() const
{
    LOG_INFO("HostMatrixELL<ValueType>");
}

template <typename ValueType>
unsigned int HostMatrixELL<ValueType>::GetMatFormat() const
{
    return ELL;
}

template <typename ValueType>
void HostMatrixELL<ValueType>::Clear()
{
    this->clear_();
}

template <typename ValueType>
void HostMatrixELL<ValueType>::AllocateELL(int64_t nnz, int nrow, int ncol, int max_row)
{
    this->allocate_(nnz, nrow, ncol, max_row);
}

template <typename ValueType>
void HostMatrixELL<ValueType>::SetDataPtrELL(
    int** col, ValueType** val, int64_t nnz, int nrow, int ncol, int max_row)
{
    this->set_data_ptr_(col, val, nnz, nrow, ncol, max_row);
}

template <typename ValueType>
void HostMatrixELL<ValueType>::LeaveDataPtrELL(int** col, ValueType** val, int& max_row)
{
    this->leave_data_ptr_(col, val, max_row);
}

template <typename ValueType>
bool HostMatrixELL<ValueType>::ConvertFrom(const BaseMatrix<ValueType>& mat)
{
    const HostMatrixCSR<ValueType>* cast_csr = dynamic_cast<const HostMatrixCSR<ValueType>*>(&mat);

    return this->convert_from_(mat, cast_csr != NULL ? &cast_csr->mat_ : NULL);
}

template <typename ValueType>
void HostMatrixELL<ValueType>::CopyFrom(const BaseMatrix<ValueType>& mat)
{
    this->copy_from_(mat);
}

template <typename ValueType>
void HostMatrixELL<ValueType>::CopyTo(BaseMatrix<ValueType>* mat) const
{
    this->copy_to_(mat);
}

template <typename ValueType>
void HostMatrixELL<ValueType>::Apply(const BaseVector<ValueType>& in,
                                     BaseVector<ValueType>*       out) const
{
    this->apply_(in, out);
}

template <typename ValueType>
void HostMatrixELL<ValueType>::ApplyAdd(const BaseVector<ValueType>& in,
                                        ValueType                    scalar,
                                        BaseVector<ValueType>*       out) const
{
    this->apply_add_(in, scalar, out);
}

#define VELQUIN_INSTANTIATE(T) template class HostMatrixELL<T>;
VELQUIN_FOR_FLOAT_TYPES(VELQUIN_INSTANTIATE)
#undef VELQUIN_INSTANTIATE
} // namespace velquin
