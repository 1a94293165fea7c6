/*
 * Provides dense matrix storage and operations on the emulated device by passing public virtual
 * calls on to inherited methods whose names end in an underscore. A call through a base-class
 * pointer lands in the override here and goes from there into the shared dense layer, where the
 * memory and arithmetic work is done. An object must be built from a backend descriptor; its data
 * then comes from allocation, pointer handover, conversion or copying, and Clear or
 * LeaveDataPtrDENSE ends its hold on them. The LU analysis hooks do nothing.
 */
#include "torq_matrix_dense.hpp"
#include "torq_matrix_csr.hpp"

#include "base/backend_manager.hpp"
#include "utils/def.hpp"
#include "utils/log.hpp"
#include "utils/types.hpp"

#include <complex>

namespace velquin
{
// Treated as a fatal error, because without a descriptor set_backend is never called and the
// object has no device to work on.
template <typename ValueType> TORQAcceleratorMatrixDENSE<ValueType>::TORQAcceleratorMatrixDENSE()
{
    // no default constructor
    LOG_INFO("no default constructor");
    FATAL_ERROR(__FILE__, __LINE__);
}

template <typename ValueType>
TORQAcceleratorMatrixDENSE<ValueType>::TORQAcceleratorMatrixDENSE(
    const Velquin_Backend_Descriptor& local_backend)
{
    log_debug(this, "TORQAcceleratorMatrixDENSE::TORQAcceleratorMatrixDENSE()",
              "constructor with local_backend");

    this->set_backend(local_backend);
}

template <typename ValueType> TORQAcceleratorMatrixDENSE<ValueType>::~TORQAcceleratorMatrixDENSE()
{
    log_debug(this, "TORQAcceleratorMatrixDENSE::~TORQAcceleratorMatrixDENSE()", "destructor");

    // A virtual call inside a destructor resolves to this class's own Clear, even for a derived
    // object, so clear_ runs while the inherited layer still exists.
    this->Clear();
}

template <typename ValueType> void TORQAcceleratorMatrixDENSE<ValueType>::Info() const
{
    LOG_INFO("TORQAcceleratorMatrixDENSE<ValueType> on the emulated device "
             << this->local_backend_.TORQ_dev);
}

template <typename ValueType>
unsigned int TORQAcceleratorMatrixDENSE<ValueType>::GetMatFormat() const
{
    // The this-> is required: the base class depends on ValueType, so a plain format_() would not
    // be looked up there and would not compile.
    return this->format_();
}

// Dense storage keeps zeros too, so the dimensions alone fix the entry count: 3 rows by 4 columns
// give 12 values, and no nnz argument is needed.
template <typename ValueType>
void TORQAcceleratorMatrixDENSE<ValueType>::AllocateDENSE(int nrow, int ncol)
{
    this->allocate_(nrow, ncol);
}

template <typename ValueType>
void TORQAcceleratorMatrixDENSE<ValueType>::SetDataPtrDENSE(ValueType** val, int nrow, int ncol)
{
    this->set_data_ptr_(val, nrow, ncol);
}

template <typename ValueType>
void TORQAcceleratorMatrixDENSE<ValueType>::LeaveDataPtrDENSE(ValueType** val)
{
    this->leave_data_ptr_(val);
}

template <typename ValueType> void TORQAcceleratorMatrixDENSE<ValueType>::Clear()
{
    this->clear_();
}

template <typename ValueType>
bool TORQAcceleratorMatrixDENSE<ValueType>::ConvertFrom(const BaseMatrix<ValueType>& mat)
{
    const TORQAcceleratorMatrixCSR<ValueType>* csr =
        dynamic_cast<const TORQAcceleratorMatrixCSR<ValueType>*>(&mat);
    // The test keeps a failed cast from being dereferenced. A source that is not a device CSR
    // matrix arrives as NULL, and mat goes along so the layer can still examine it.
    return this->convert_from_(mat, csr != NULL ? &csr->mat_ : NULL);
}

template <typename ValueType>
void TORQAcceleratorMatrixDENSE<ValueType>::CopyFrom(const BaseMatrix<ValueType>& mat)
{
    this->copy_from_(mat);
}

template <typename ValueType>
void TORQAcceleratorMatrixDENSE<ValueType>::CopyTo(BaseMatrix<ValueType>* mat) const
{
    this->copy_to_(mat);
}

// The product is written into this object, while A and B stay const. The bool must be checked,
// since it is the only result handed back.
template <typename ValueType>
bool TORQAcceleratorMatrixDENSE<ValueType>::MatMatMult(const BaseMatrix<ValueType>& A,
                                                       const BaseMatrix<ValueType>& B)
{
    return this->mat_mat_mult_(A, B);
}

// The device solves nothing here, so an analysis has nothing to prepare.
template <typename ValueType> void TORQAcceleratorMatrixDENSE<ValueType>::LUAnalyse() {}

template <typename ValueType> void TORQAcceleratorMatrixDENSE<ValueType>::LUAnalyseClear() {}

template <typename ValueType>
void TORQAcceleratorMatrixDENSE<ValueType>::Apply(const BaseVector<ValueType>& in,
                                                  BaseVector<ValueType>* out) const
{
    this->apply_(in, out);
}

template <typename ValueType>
void TORQAcceleratorMatrixDENSE<ValueType>::ApplyAdd(const BaseVector<ValueType>& in,
                                                     ValueType scalar,
                                                     BaseVector<ValueType>* out) const
{
    this->apply_add_(in, scalar, out);
}

template <typename ValueType>
bool TORQAcceleratorMatrixDENSE<ValueType>::ReplaceColumnVector(int idx,
                                                                const BaseVector<ValueType>& vec)
{
    return this->replace_column_vector_(idx, vec);
}

template <typename ValueType>
bool TORQAcceleratorMatrixDENSE<ValueType>::ReplaceRowVector(int idx,
                                                             const BaseVector<ValueType>& vec)
{
    return this->replace_row_vector_(idx, vec);
}

// Unlike the Replace methods, the Extract methods are const: they leave the matrix alone and write
// through vec.
template <typename ValueType>
bool TORQAcceleratorMatrixDENSE<ValueType>::ExtractColumnVector(int idx,
                                                                BaseVector<ValueType>* vec) const
{
    return this->extract_column_vector_(idx, vec);
}

template <typename ValueType>
bool TORQAcceleratorMatrixDENSE<ValueType>::ExtractRowVector(int idx,
                                                             BaseVector<ValueType>* vec) const
{
    return this->extract_row_vector_(idx, vec);
}

template <typename ValueType>
void TORQAcceleratorMatrixDENSE<ValueType>::CopyFromHost(const HostMatrix<ValueType>& src)
{
    this->copy_from_host_(src);
}

template <typename ValueType>
void TORQAcceleratorMatrixDENSE<ValueType>::CopyToHost(HostMatrix<ValueType>* dst) const
{
    this->copy_to_host_(dst);
}

#define VELQUIN_INSTANTIATE(T) template class TORQAcceleratorMatrixDENSE<T>;
// The member definitions live in this source file, so other files can link only against the value
// types instantiated by this list.
VELQUIN_FOR_FLOAT_TYPES(VELQUIN_INSTANTIATE)
#undef VELQUIN_INSTANTIATE
} // namespace velquin
