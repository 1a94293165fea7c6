/*
 * Connects the hybrid format, an ELL part plus a COO part, to the emulated device, and offers a
 * free function that builds such a record from device CSR data. The class passes its calls to the
 * inherited HYB layer, whereas csr_to_hyb_torq goes straight to the shared kernel with TorqSpace
 * as its memory space. There is no pointer handover for this format: data comes in through
 * allocation, conversion or copying.
 */
#include "torq_matrix_hyb.hpp"
#include "torq_matrix_csr.hpp"

#include "utils/def.hpp"
#include "utils/log.hpp"
#include "utils/types.hpp"

#include <complex>

namespace velquin
{
template <typename ValueType> TORQAcceleratorMatrixHYB<ValueType>::TORQAcceleratorMatrixHYB()
{
    // no default constructor
    LOG_INFO("no default constructor");
    // Without a descriptor there is no device for either part, so construction does not go on.
    FATAL_ERROR(__FILE__, __LINE__);
}

template <typename ValueType>
TORQAcceleratorMatrixHYB<ValueType>::TORQAcceleratorMatrixHYB(
    const Velquin_Backend_Descriptor& local_backend)
{
    log_debug(this, "TORQAcceleratorMatrixHYB::TORQAcceleratorMatrixHYB()",
              "constructor with local_backend");

    this->set_backend(local_backend);
}

template <typename ValueType> TORQAcceleratorMatrixHYB<ValueType>::~TORQAcceleratorMatrixHYB()
{
    log_debug(this, "TORQAcceleratorMatrixHYB::~TORQAcceleratorMatrixHYB()", "destructor");

    // Clearing belongs in this destructor body, since the layer's members are destroyed right
    // after it.
    this->Clear();
}

template <typename ValueType> void TORQAcceleratorMatrixHYB<ValueType>::Info() const
{
    LOG_INFO("TORQAcceleratorMatrixHYB<ValueType> on the emulated device "
             << this->local_backend_.TORQ_dev);
}

template <typename ValueType> unsigned int TORQAcceleratorMatrixHYB<ValueType>::GetMatFormat() const
{
    return HYB;
}

template <typename ValueType> void TORQAcceleratorMatrixHYB<ValueType>::Clear()
{
    this->clear_();
}

// The two entry counts come first, ELL before COO, and then the ELL width ahead of the dimensions.
// Both counts are int64_t, so exchanging them compiles without complaint and would size the two
// parts wrongly.
template <typename ValueType>
void TORQAcceleratorMatrixHYB<ValueType>::AllocateHYB(int64_t ell_nnz, int64_t coo_nnz,
                                                      int ell_max_row, int nrow, int ncol)
{
    this->allocate_(ell_nnz, coo_nnz, ell_max_row, nrow, ncol);
}

template <typename ValueType>
bool TORQAcceleratorMatrixHYB<ValueType>::ConvertFrom(const BaseMatrix<ValueType>& mat)
{
    const TORQAcceleratorMatrixCSR<ValueType>* cast_csr =
        dynamic_cast<const TORQAcceleratorMatrixCSR<ValueType>*>(&mat);

    // Hands over the inner CSR record, not the matrix object, because the conversion works on
    // plain arrays; NULL means the source is of another type.
    return this->convert_from_(mat, cast_csr != NULL ? &cast_csr->mat_ : NULL);
}

template <typename ValueType>
void TORQAcceleratorMatrixHYB<ValueType>::CopyFrom(const BaseMatrix<ValueType>& mat)
{
    this->copy_from_(mat);
}

template <typename ValueType>
void TORQAcceleratorMatrixHYB<ValueType>::CopyTo(BaseMatrix<ValueType>* mat) const
{
    this->copy_to_(mat);
}

template <typename ValueType>
void TORQAcceleratorMatrixHYB<ValueType>::CopyFromHost(const HostMatrix<ValueType>& src)
{
    this->copy_from_host_(src);
}

template <typename ValueType>
void TORQAcceleratorMatrixHYB<ValueType>::CopyToHost(HostMatrix<ValueType>* dst) const
{
    this->copy_to_host_(dst);
}

template <typename ValueType>
void TORQAcceleratorMatrixHYB<ValueType>::Apply(const BaseVector<ValueType>& in,
                                                BaseVector<ValueType>* out) const
{
    this->apply_(in, out);
}

template <typename ValueType>
void TORQAcceleratorMatrixHYB<ValueType>::ApplyAdd(const BaseVector<ValueType>& in,
                                                   ValueType scalar,
                                                   BaseVector<ValueType>* out) const
{
    this->apply_add_(in, scalar, out);
}

// Works on bare records without a matrix object, so the caller has to pass the backend and
// dimensions that an object would otherwise hold. The three counts come back through pointers, and
// the kernel's bool is returned as it is.
template <typename ValueType>
bool csr_to_hyb_torq(const Velquin_Backend_Descriptor* backend, int64_t nnz, int nrow, int ncol,
                     const MatrixCSR<ValueType, int, int>& src, MatrixHYB<ValueType, int, int>* dst,
                     int64_t* nnz_hyb, int64_t* nnz_ell, int64_t* nnz_coo)
{
    // The next statement dereferences backend, so a null pointer has to be caught here.
    velquin_assert(backend != NULL);

    return hyb_kernels::from_csr<TorqSpace>(*backend, nnz, nrow, ncol, src, dst, nnz_hyb, nnz_ell,
                                            nnz_coo);
}

#define VELQUIN_INSTANTIATE(T)                                                                     \
    template class TORQAcceleratorMatrixHYB<T>;                                                    \
    template bool csr_to_hyb_torq(const Velquin_Backend_Descriptor*, int64_t, int, int,            \
                                  const MatrixCSR<T, int, int>&, MatrixHYB<T, int, int>*,          \
                                  int64_t*, int64_t*, int64_t*);
// Covers both the class and the free function. The function's template argument is not spelled
// out, because it is deduced from the MatrixCSR and MatrixHYB parameters.
VELQUIN_FOR_FLOAT_TYPES(VELQUIN_INSTANTIATE)
#undef VELQUIN_INSTANTIATE
} // namespace velquin
