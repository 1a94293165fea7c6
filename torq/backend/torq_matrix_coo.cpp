/*
 * Connects the device COO matrix class to the COO layer, where the real work on the row, column
 * and value arrays is done. The virtual methods pass their arguments on and return the layer's
 * results unchanged. Two places add something of their own: the permutations choose a direction
 * flag, and conversion looks for device CSR storage in its source. An object is bound to its
 * backend on construction and gives up its storage through Clear on destruction.
 */
#include "torq_matrix_coo.hpp"
#include "torq_matrix_csr.hpp"

#include "base/backend_manager.hpp"
#include "utils/def.hpp"
#include "utils/log.hpp"
#include "utils/types.hpp"

#include <complex>

namespace velquin
{
// Without a backend descriptor there is no device to bind to, so this path logs a message and
// raises a fatal error.
template <typename ValueType> TORQAcceleratorMatrixCOO<ValueType>::TORQAcceleratorMatrixCOO()
{
    // no default constructor
    LOG_INFO("no default constructor");
    FATAL_ERROR(__FILE__, __LINE__);
}

template <typename ValueType>
TORQAcceleratorMatrixCOO<ValueType>::TORQAcceleratorMatrixCOO(
    const Velquin_Backend_Descriptor& local_backend)
{
    log_debug(this, "TORQAcceleratorMatrixCOO::TORQAcceleratorMatrixCOO()",
              "constructor with local_backend");

    this->set_backend(local_backend);
}

template <typename ValueType> TORQAcceleratorMatrixCOO<ValueType>::~TORQAcceleratorMatrixCOO()
{
    log_debug(this, "TORQAcceleratorMatrixCOO::~TORQAcceleratorMatrixCOO()", "destructor");

    // Has to happen in this destructor, while the base parts that own the arrays still exist; the
    // call is bound to this class's version.
    this->Clear();
}

template <typename ValueType> void TORQAcceleratorMatrixCOO<ValueType>::Info() const
{
    LOG_INFO("TORQAcceleratorMatrixCOO<ValueType> on the emulated device "
             << this->local_backend_.TORQ_dev);
}

template <typename ValueType> unsigned int TORQAcceleratorMatrixCOO<ValueType>::GetMatFormat() const
{
    return this->format_();
}

template <typename ValueType>
void TORQAcceleratorMatrixCOO<ValueType>::AllocateCOO(int64_t nnz, int nrow, int ncol)
{
    this->allocate_(nnz, nrow, ncol);
}

// Receives the addresses of the caller's three pointers, so the layer can alter them as well as
// read them. The three arrays run in parallel, with nnz entries each.
template <typename ValueType>
void TORQAcceleratorMatrixCOO<ValueType>::SetDataPtrCOO(int** row, int** col, ValueType** val,
                                                        int64_t nnz, int nrow, int ncol)
{
    this->set_data_ptr_(row, col, val, nnz, nrow, ncol);
}

// No sizes are returned, so a caller that goes on using the arrays must already know nnz and the
// dimensions.
template <typename ValueType>
void TORQAcceleratorMatrixCOO<ValueType>::LeaveDataPtrCOO(int** row, int** col, ValueType** val)
{
    this->leave_data_ptr_(row, col, val);
}

template <typename ValueType> void TORQAcceleratorMatrixCOO<ValueType>::Clear()
{
    this->clear_();
}

template <typename ValueType>
bool TORQAcceleratorMatrixCOO<ValueType>::Permute(const BaseVector<int>& permutation)
{
    // The flag selects the direction: false here and true in PermuteBackward. Both share one
    // routine, so a change to permute_ affects both.
    return this->permute_(permutation, false);
}

template <typename ValueType>
bool TORQAcceleratorMatrixCOO<ValueType>::PermuteBackward(const BaseVector<int>& permutation)
{
    return this->permute_(permutation, true);
}

// The bool comes straight from the layer; a caller relying on sorted entries should check it.
template <typename ValueType> bool TORQAcceleratorMatrixCOO<ValueType>::Sort()
{
    return this->sort_();
}

template <typename ValueType>
bool TORQAcceleratorMatrixCOO<ValueType>::ConvertFrom(const BaseMatrix<ValueType>& mat)
{
    // Gives null unless mat really is a device CSR matrix. The cast sits here because the layer is
    // not given that type as a template argument.
    const TORQAcceleratorMatrixCSR<ValueType>* csr =
        dynamic_cast<const TORQAcceleratorMatrixCSR<ValueType>*>(&mat);
    // Passes the address of the CSR storage, not a copy, so the source must stay unchanged during
    // the call. For other sources the layer gets NULL and has just mat to go by.
    return this->convert_from_(mat, csr != NULL ? &csr->mat_ : NULL);
}

template <typename ValueType>
void TORQAcceleratorMatrixCOO<ValueType>::CopyFrom(const BaseMatrix<ValueType>& mat)
{
    this->copy_from_(mat);
}

template <typename ValueType>
void TORQAcceleratorMatrixCOO<ValueType>::CopyTo(BaseMatrix<ValueType>* mat) const
{
    this->copy_to_(mat);
}

// The raw arrays come without a length, so they must match the entry count this matrix already
// has; allocate it to the right size first.
template <typename ValueType>
void TORQAcceleratorMatrixCOO<ValueType>::CopyFromCOO(const int* row, const int* col,
                                                      const ValueType* val)
{
    this->copy_from_coo_(row, col, val);
}

// Likewise takes no length: the caller provides three arrays with room for all the entries of the
// matrix.
template <typename ValueType>
void TORQAcceleratorMatrixCOO<ValueType>::CopyToCOO(int* row, int* col, ValueType* val) const
{
    this->copy_to_coo_(row, col, val);
}

template <typename ValueType>
void TORQAcceleratorMatrixCOO<ValueType>::Apply(const BaseVector<ValueType>& in,
                                                BaseVector<ValueType>* out) const
{
    this->apply_(in, out);
}

template <typename ValueType>
void TORQAcceleratorMatrixCOO<ValueType>::ApplyAdd(const BaseVector<ValueType>& in,
                                                   ValueType scalar,
                                                   BaseVector<ValueType>* out) const
{
    this->apply_add_(in, scalar, out);
}

// Takes a HostMatrix, so the compiler rejects a device matrix as the source; CopyFrom accepts any
// BaseMatrix.
template <typename ValueType>
void TORQAcceleratorMatrixCOO<ValueType>::CopyFromHost(const HostMatrix<ValueType>& src)
{
    this->copy_from_host_(src);
}

template <typename ValueType>
void TORQAcceleratorMatrixCOO<ValueType>::CopyToHost(HostMatrix<ValueType>* dst) const
{
    this->copy_to_host_(dst);
}

// The member bodies are in this source file, so this instantiation is what lets other files link
// to the class. Unlike the BCSR class, all of its members are covered by this one line.
#define VELQUIN_INSTANTIATE(T) template class TORQAcceleratorMatrixCOO<T>;
VELQUIN_FOR_FLOAT_TYPES(VELQUIN_INSTANTIATE)
#undef VELQUIN_INSTANTIATE
} // namespace velquin
