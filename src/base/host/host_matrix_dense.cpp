/*
 * Gives the dense host matrix its public entry points and passes nearly all of their work to
 * inherited methods with a trailing underscore. A matrix is bound to a backend on construction,
 * filled by allocation, by a caller's array, by copying or by conversion, and emptied by Clear,
 * which the destructor also calls. The one decision taken here is in ConvertFrom, which finds out
 * whether the source is a host CSR matrix. The explicit instantiation at the end produces the code
 * for the supported value types.
 */
#include "base/host/host_matrix_dense.hpp"
#include "base/backend_manager.hpp"
#include "base/host/host_matrix_csr.hpp"
#include "utils/def.hpp"
#include "utils/log.hpp"
#include "utils/types.hpp"

#include <complex>

namespace velquin
{
// There is no backend descriptor to bind to here, so this form logs and ends in FATAL_ERROR; use
// the constructor below.
template <typename ValueType> HostMatrixDENSE<ValueType>::HostMatrixDENSE()
{
    // no default constructor
    LOG_INFO("no default constructor");
    FATAL_ERROR(__FILE__, __LINE__);
}

template <typename ValueType>
HostMatrixDENSE<ValueType>::HostMatrixDENSE(const Velquin_Backend_Descriptor& local_backend)
{
    log_debug(this, "HostMatrixDENSE::HostMatrixDENSE()", "constructor with local_backend");

    this->set_backend(local_backend);
}

template <typename ValueType> HostMatrixDENSE<ValueType>::~HostMatrixDENSE()
{
    log_debug(this, "HostMatrixDENSE::~HostMatrixDENSE()", "destructor");

    // In a destructor a virtual call resolves to this class, so an override of Clear further down
    // the hierarchy would not run here.
    this->Clear();
}

template <typename ValueType> void HostMatrixDENSE<ValueType>::Info() const
{
    LOG_INFO("HostMatrixDENSE<ValueType>");
    LOG_INFO("Dense matrix - row-based");
}

template <typename ValueType> unsigned int HostMatrixDENSE<ValueType>::GetMatFormat() const
{
    return this->format_();
}

template <typename ValueType> void HostMatrixDENSE<ValueType>::AllocateDENSE(int nrow, int ncol)
{
    this->allocate_(nrow, ncol);
}

template <typename ValueType>
void HostMatrixDENSE<ValueType>::SetDataPtrDENSE(ValueType** val, int nrow, int ncol)
{
    this->set_data_ptr_(val, nrow, ncol);
}

template <typename ValueType> void HostMatrixDENSE<ValueType>::LeaveDataPtrDENSE(ValueType** val)
{
    this->leave_data_ptr_(val);
}

template <typename ValueType> void HostMatrixDENSE<ValueType>::Clear()
{
    this->clear_();
}

template <typename ValueType>
bool HostMatrixDENSE<ValueType>::ConvertFrom(const BaseMatrix<ValueType>& mat)
{
    // The cast gives NULL for a source in another format. The layer also receives the source
    // itself, and the CSR pointer refers into mat, not to a copy.
    const HostMatrixCSR<ValueType>* csr = dynamic_cast<const HostMatrixCSR<ValueType>*>(&mat);
    return this->convert_from_(mat, csr != NULL ? &csr->mat_ : NULL);
}

template <typename ValueType>
void HostMatrixDENSE<ValueType>::CopyFrom(const BaseMatrix<ValueType>& mat)
{
    this->copy_from_(mat);
}

template <typename ValueType>
void HostMatrixDENSE<ValueType>::CopyTo(BaseMatrix<ValueType>* mat) const
{
    this->copy_to_(mat);
}

template <typename ValueType>
bool HostMatrixDENSE<ValueType>::MatMatMult(const BaseMatrix<ValueType>& A,
                                            const BaseMatrix<ValueType>& B)
{
    return this->mat_mat_mult_(A, B);
}

template <typename ValueType>
void HostMatrixDENSE<ValueType>::Apply(const BaseVector<ValueType>& in,
                                       BaseVector<ValueType>* out) const
{
    this->apply_(in, out);
}

template <typename ValueType>
void HostMatrixDENSE<ValueType>::ApplyAdd(const BaseVector<ValueType>& in, ValueType scalar,
                                          BaseVector<ValueType>* out) const
{
    this->apply_add_(in, scalar, out);
}

template <typename ValueType>
bool HostMatrixDENSE<ValueType>::ReplaceColumnVector(int idx, const BaseVector<ValueType>& vec)
{
    return this->replace_column_vector_(idx, vec);
}

template <typename ValueType>
bool HostMatrixDENSE<ValueType>::ReplaceRowVector(int idx, const BaseVector<ValueType>& vec)
{
    return this->replace_row_vector_(idx, vec);
}

template <typename ValueType>
bool HostMatrixDENSE<ValueType>::ExtractColumnVector(int idx, BaseVector<ValueType>* vec) const
{
    return this->extract_column_vector_(idx, vec);
}

template <typename ValueType>
bool HostMatrixDENSE<ValueType>::ExtractRowVector(int idx, BaseVector<ValueType>* vec) const
{
    return this->extract_row_vector_(idx, vec);
}

// A class instantiation covers just the members whose definitions are visible here. The
// factorizations are defined and instantiated in their own source file, so a method moved out of
// this one needs an instantiation where it goes.
#define VELQUIN_INSTANTIATE(T) template class HostMatrixDENSE<T>;
VELQUIN_FOR_FLOAT_TYPES(VELQUIN_INSTANTIATE)
#undef VELQUIN_INSTANTIATE
} // namespace velquin
