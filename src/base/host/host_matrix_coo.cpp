/*
 * Gives the host coordinate matrix its virtual interface and runs its value operations. Storage,
 * copies, products, sorting and permutation go to inherited members of the layer. Scaling and
 * adding a scalar are done here: five of the six operations meet in update_values_, which picks
 * the entries by part and the arithmetic by a flag, and adding to the diagonal has a kernel of its
 * own. The value operations work on the arrays in place, so the matrix must already hold its
 * entries.
 */
#include "base/host/host_matrix_coo.hpp"
#include "base/backend_manager.hpp"
#include "base/host/host_matrix_csr.hpp"
#include "utils/allocate_free.hpp"
#include "utils/def.hpp"
#include "utils/log.hpp"
#include "utils/types.hpp"

#include <algorithm>
#include <complex>

namespace velquin
{
// Without a backend there is no usable matrix, so this constructor logs a line and ends in a fatal
// error.
template <typename ValueType> HostMatrixCOO<ValueType>::HostMatrixCOO()
{
    // no default constructor
    LOG_INFO("no default constructor");
    FATAL_ERROR(__FILE__, __LINE__);
}

template <typename ValueType>
HostMatrixCOO<ValueType>::HostMatrixCOO(const Velquin_Backend_Descriptor& local_backend)
{
    log_debug(this, "HostMatrixCOO::HostMatrixCOO()", "constructor with local_backend");

    this->set_backend(local_backend);
}

template <typename ValueType> HostMatrixCOO<ValueType>::~HostMatrixCOO()
{
    log_debug(this, "HostMatrixCOO::~HostMatrixCOO()", "destructor");

    this->Clear();
}

template <typename ValueType> void HostMatrixCOO<ValueType>::Info() const
{
    LOG_INFO("HostMatrixCOO<ValueType>");
}

template <typename ValueType> unsigned int HostMatrixCOO<ValueType>::GetMatFormat() const
{
    return this->format_();
}

template <typename ValueType>
void HostMatrixCOO<ValueType>::AllocateCOO(int64_t nnz, int nrow, int ncol)
{
    this->allocate_(nnz, nrow, ncol);
}

template <typename ValueType>
void HostMatrixCOO<ValueType>::SetDataPtrCOO(int** row, int** col, ValueType** val, int64_t nnz,
                                             int nrow, int ncol)
{
    this->set_data_ptr_(row, col, val, nnz, nrow, ncol);
}

template <typename ValueType>
void HostMatrixCOO<ValueType>::LeaveDataPtrCOO(int** row, int** col, ValueType** val)
{
    this->leave_data_ptr_(row, col, val);
}

template <typename ValueType> void HostMatrixCOO<ValueType>::Clear()
{
    this->clear_();
}

// The value operations change the stored entries that qualify, one by one.
template <typename ValueType>
bool HostMatrixCOO<ValueType>::update_values_(coo_kernels::Part part, ValueType alpha, bool add)
{
    // Sets the thread count for the kernel that follows, from the number of stored entries and not
    // from the number of rows.
    _set_omp_backend_threads(this->local_backend_, this->nnz_);

    // Both alpha and add are captured by value and stay the same for the whole pass. With a stored
    // 3 and alpha 2, scaling leaves 6 and adding leaves 5. The kernel gets the existing arrays and
    // their length, so positions without a stored entry stay absent.
    coo_kernels::update_values(this->nnz_, this->mat_.row, this->mat_.col, this->mat_.val, part,
                               [alpha, add](ValueType v) { return add ? v + alpha : v * alpha; });

    return true;
}

template <typename ValueType> bool HostMatrixCOO<ValueType>::Scale(ValueType alpha)
{
    return this->update_values_(coo_kernels::Part::all, alpha, false);
}

template <typename ValueType> bool HostMatrixCOO<ValueType>::ScaleDiagonal(ValueType alpha)
{
    return this->update_values_(coo_kernels::Part::diagonal, alpha, false);
}

template <typename ValueType> bool HostMatrixCOO<ValueType>::ScaleOffDiagonal(ValueType alpha)
{
    return this->update_values_(coo_kernels::Part::off_diagonal, alpha, false);
}

template <typename ValueType> bool HostMatrixCOO<ValueType>::AddScalar(ValueType alpha)
{
    return this->update_values_(coo_kernels::Part::all, alpha, true);
}

template <typename ValueType> bool HostMatrixCOO<ValueType>::AddScalarDiagonal(ValueType alpha)
{
    _set_omp_backend_threads(this->local_backend_, this->nnz_);

    // The diagonal ends at the shorter side: a 3 x 5 matrix has 3 diagonal positions, so seen gets
    // 3 elements.
    const int64_t ndiag = std::min(this->nrow_, this->ncol_);
    char*         seen  = NULL;
    // Scratch for this one call, with one char for each diagonal position; it is released right
    // after the kernel returns.
    allocate_host(ndiag, &seen);
    coo_kernels::add_scalar_diagonal(this->nnz_, this->mat_.row, this->mat_.col, this->mat_.val,
                                     alpha, ndiag, seen);
    free_host(&seen);

    return true;
}

template <typename ValueType> bool HostMatrixCOO<ValueType>::AddScalarOffDiagonal(ValueType alpha)
{
    return this->update_values_(coo_kernels::Part::off_diagonal, alpha, true);
}

template <typename ValueType>
bool HostMatrixCOO<ValueType>::Permute(const BaseVector<int>& permutation)
{
    // Permute and PermuteBackward share one routine; the flag alone tells it the direction.
    return this->permute_(permutation, false);
}

template <typename ValueType>
bool HostMatrixCOO<ValueType>::PermuteBackward(const BaseVector<int>& permutation)
{
    return this->permute_(permutation, true);
}

template <typename ValueType>
bool HostMatrixCOO<ValueType>::ConvertFrom(const BaseMatrix<ValueType>& mat)
{
    // A source that is not host CSR makes this null, and the layer then gets NULL where it would
    // get the CSR arrays.
    const HostMatrixCSR<ValueType>* csr = dynamic_cast<const HostMatrixCSR<ValueType>*>(&mat);
    return this->convert_from_(mat, csr != NULL ? &csr->mat_ : NULL);
}

template <typename ValueType>
void HostMatrixCOO<ValueType>::CopyFrom(const BaseMatrix<ValueType>& mat)
{
    this->copy_from_(mat);
}

template <typename ValueType>
void HostMatrixCOO<ValueType>::CopyTo(BaseMatrix<ValueType>* mat) const
{
    this->copy_to_(mat);
}

template <typename ValueType>
void HostMatrixCOO<ValueType>::CopyFromCOO(const int* row, const int* col, const ValueType* val)
{
    // No sizes are passed, so the matrix must already have the shape and entry count that the
    // three arrays are meant for.
    this->copy_from_coo_(row, col, val);
}

template <typename ValueType>
void HostMatrixCOO<ValueType>::CopyToCOO(int* row, int* col, ValueType* val) const
{
    this->copy_to_coo_(row, col, val);
}

template <typename ValueType>
void HostMatrixCOO<ValueType>::Apply(const BaseVector<ValueType>& in,
                                     BaseVector<ValueType>* out) const
{
    this->apply_(in, out);
}

template <typename ValueType>
void HostMatrixCOO<ValueType>::ApplyAdd(const BaseVector<ValueType>& in, ValueType scalar,
                                        BaseVector<ValueType>* out) const
{
    this->apply_add_(in, scalar, out);
}

template <typename ValueType> bool HostMatrixCOO<ValueType>::Sort()
{
    return this->sort_();
}

// Emits the class for each type in the macro list. The bodies are in this source file, so another
// value type would fail at link time.
#define VELQUIN_INSTANTIATE(T) template class HostMatrixCOO<T>;
VELQUIN_FOR_FLOAT_TYPES(VELQUIN_INSTANTIATE)
#undef VELQUIN_INSTANTIATE
} // namespace velquin
