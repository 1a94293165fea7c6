#include "host_matrix_hyb.hpp"
#include "host_matrix_csr.hpp"

#include "utils/def.hpp"
#include "utils/log.hpp"
#include "utils/types.hpp"

#include <complex>

namespace velquin
{
template <typename ValueType>
HostMatrixHYB<ValueType>::HostMatrixHYB()
{
    // no default constructor
    LOG_INFO("no default constructor");
    FATAL_ERROR(__FILE__, __LINE__);
}

template <typename ValueType>
HostMatrixHYB<ValueType>::HostMatrixHYB(const Velquin_Backend_Descriptor& local_backend)
{
    log_debug(this, "HostMatrixHYB::HostMatrixHYB()", "constructor with local_backend");

    this->set_backend(local_backend);
}

template <typename ValueType>
HostMatrixHYB<ValueType>::~HostMatrixHYB()
{
    log_debug(this, "HostMatrixHYB::~HostMatrixHYB()", "destructor");

    this->Clear();
}

template <typename ValueType>
void HostMatrixHYB<ValueType>::Info() const
{
    LOG_INFO("HostMatrixHYB<ValueType>"
             << " ELL nnz=" << this->ell_nnz_ << " ELL max row=" << this->mat_.ELL.max_row
             << " COO nnz=" << this->coo_nnz_);
}

template <typename ValueType>
unsigned int HostMatrixHYB<ValueType>::GetMatFormat() const
{
    return HYB;
}

template <typename ValueType>
void HostMatrixHYB<ValueType>::Clear()
{
    this->clear_();
}

template <typename ValueType>
void HostMatrixHYB<ValueType>::AllocateHYB(int64_t ell_nnz, int64_t coo_nnz, int ell_max_row, int nrow, int ncol)
{
    this->allocate_(ell_nnz, coo_nnz, ell_max_row, nrow, ncol);
}

template <typename ValueType>
bool HostMatrixHYB<ValueType>::ConvertFrom(const BaseMatrix<ValueType>& mat)
{
    const HostMatrixCSR<ValueType>* cast_csr = dynamic_cast<const HostMatrixCSR<ValueType>*>(&mat);

    return this->convert_from_(mat, cast_csr != NULL ? &cast_csr->mat_ : NULL);
}

template <typename ValueType>
void HostMatrixHYB<ValueType>::CopyFrom(const BaseMatrix<ValueType>& mat)
{
    this->copy_from_(mat);
}

template <typename ValueType>
void HostMatrixHYB<ValueType>::CopyTo(BaseMatrix<ValueType>* mat) const
{
    this->copy_to_(mat);
}

template <typename ValueType>
void HostMatrixHYB<ValueType>::Apply(const BaseVector<ValueType>& in,
                                     BaseVector<ValueType>*       out) const
{
    this->apply_(in, out);
}

template <typename ValueType>
void HostMatrixHYB<ValueType>::ApplyAdd(const BaseVector<ValueType>& in,
                                        ValueType                    scalar,
                                        BaseVector<ValueType>*       out) const
{
    this->apply_add_(in, scalar, out);
}

#define VELQUIN_INSTANTIATE(T) template class HostMatrixHYB<T>;
VELQUIN_FOR_FLOAT_TYPES(VELQUIN_INSTANTIATE)
#undef VELQUIN_INSTANTIATE
} // namespace velquin
