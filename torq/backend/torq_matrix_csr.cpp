/*
 * Gives the emulated accelerator's CSR matrix its lifetime, its copies and its conversion from
 * other formats. A copy first offers the source to copy_from_twin_ and then tries the host type;
 * if neither fits, it logs both matrices and ends in a fatal error. Host transfers hand a copy
 * functor bound to the local backend to the destination's copy_record_from_, so the destination
 * fills its own record. ConvertFrom is softer: it reports an unsupported source by returning false
 * and leaves this matrix empty.
 */
#include "torq_matrix_csr.hpp"
#include "torq_matrix_coo.hpp"
#include "torq_matrix_bcsr.hpp"
#include "torq_matrix_dense.hpp"
#include "torq_matrix_ell.hpp"
#include "torq_allocate_free.hpp"
#include "torq_vector.hpp"

#include "base/backend_manager.hpp"
#include "base/host/host_csr_kernels.hpp"
#include "base/host/host_matrix_csr.hpp"
#include "utils/def.hpp"
#include "utils/log.hpp"
#include "utils/types.hpp"

#include <algorithm>
#include <complex>
#include <limits>

namespace velquin
{
template <typename ValueType>
TORQAcceleratorMatrixCSR<ValueType>::TORQAcceleratorMatrixCSR()
{
    // no default constructor
    LOG_INFO("no default constructor");
    FATAL_ERROR(__FILE__, __LINE__);
}

template <typename ValueType>
TORQAcceleratorMatrixCSR<ValueType>::TORQAcceleratorMatrixCSR(
    const Velquin_Backend_Descriptor& local_backend)
{
    log_debug(this,
              "TORQAcceleratorMatrixCSR::TORQAcceleratorMatrixCSR()",
              "constructor with local_backend");

    this->set_backend(local_backend);
}

template <typename ValueType>
TORQAcceleratorMatrixCSR<ValueType>::~TORQAcceleratorMatrixCSR()
{
    log_debug(this, "TORQAcceleratorMatrixCSR::~TORQAcceleratorMatrixCSR()", "destructor");

    // Inside a destructor the virtual call resolves to this class's own Clear(), so the arrays and
    // the iterative analyses are released while the members are still intact.
    this->Clear();
}

template <typename ValueType>
void TORQAcceleratorMatrixCSR<ValueType>::Info() const
{
    LOG_INFO("TORQAcceleratorMatrixCSR<ValueType> on the emulated device "
             << this->local_backend_.TORQ_dev);
}

template <typename ValueType>
unsigned int TORQAcceleratorMatrixCSR<ValueType>::GetMatFormat() const
{
    return CSR;
}

// Copies between the backends

template <typename ValueType>
void TORQAcceleratorMatrixCSR<ValueType>::CopyFrom(const BaseMatrix<ValueType>& mat)
{
    velquin_assert(this->GetMatFormat() == mat.GetMatFormat());

    if(this->copy_from_twin_(mat))
    {
        return;
    }

    const HostMatrix<ValueType>* cast_host = dynamic_cast<const HostMatrix<ValueType>*>(&mat);

    if(cast_host != NULL)
    {
        this->CopyFromHost(*cast_host);

        return;
    }

    LOG_INFO("Error unsupported TORQ matrix type");
    this->Info();
    mat.Info();
    FATAL_ERROR(__FILE__, __LINE__);
}

template <typename ValueType>
void TORQAcceleratorMatrixCSR<ValueType>::CopyTo(BaseMatrix<ValueType>* mat) const
{
    velquin_assert(mat != NULL);

    // A device destination does the work through its own CopyFrom, so the device-to-device path
    // exists in one place only.
    if(dynamic_cast<TORQAcceleratorMatrixCSR<ValueType>*>(mat) != NULL)
    {
        mat->CopyFrom(*this);

        return;
    }

    HostMatrix<ValueType>* cast_host = dynamic_cast<HostMatrix<ValueType>*>(mat);

    if(cast_host != NULL)
    {
        this->CopyToHost(cast_host);

        return;
    }

    LOG_INFO("Error unsupported TORQ matrix type");
    this->Info();
    mat->Info();
    FATAL_ERROR(__FILE__, __LINE__);
}

template <typename ValueType>
void TORQAcceleratorMatrixCSR<ValueType>::CopyFromHost(const HostMatrix<ValueType>& src)
{
    velquin_assert(this->GetMatFormat() == src.GetMatFormat());

    const HostMatrixCSR<ValueType>* cast_mat = dynamic_cast<const HostMatrixCSR<ValueType>*>(&src);

    velquin_assert(cast_mat != NULL);

    // The functor takes auto pointers because the record mixes integer index arrays with ValueType
    // values, and one functor has to serve both.
    this->copy_record_from_(cast_mat->mat_, cast_mat->nnz_, cast_mat->nrow_, cast_mat->ncol_,
                            [&](int64_t n, const auto* from, auto* to)
                            { TorqSpace::copy_from_host(this->local_backend_, n, from, to); });
}

template <typename ValueType>
void TORQAcceleratorMatrixCSR<ValueType>::CopyToHost(HostMatrix<ValueType>* dst) const
{
    velquin_assert(dst != NULL);
    velquin_assert(this->GetMatFormat() == dst->GetMatFormat());

    HostMatrixCSR<ValueType>* cast_mat = dynamic_cast<HostMatrixCSR<ValueType>*>(dst);

    velquin_assert(cast_mat != NULL);

    cast_mat->copy_record_from_(this->mat_, this->nnz_, this->nrow_, this->ncol_,
                                [&](int64_t n, const auto* from, auto* to)
                                { TorqSpace::copy_to_host(this->local_backend_, n, from, to); });
}

template <typename ValueType>
bool TORQAcceleratorMatrixCSR<ValueType>::ConvertFrom(const BaseMatrix<ValueType>& mat)
{
    // Self-conversion must stop before Clear(), which would otherwise destroy the source along
    // with the target.
    if(&mat == this)
    {
        return true;
    }

    this->Clear();

    // An empty source needs no format dispatch: a 3 x 5 matrix without entries becomes a 3 x 5 CSR
    // matrix with nnz 0, whatever its format.
    if(mat.GetNnz() == 0)
    {
        this->AllocateCSR(0, mat.GetM(), mat.GetN());

        return true;
    }

    const TORQAcceleratorMatrixCSR<ValueType>* cast_mat
        = dynamic_cast<const TORQAcceleratorMatrixCSR<ValueType>*>(&mat);

    if(cast_mat != NULL)
    {
        this->CopyFrom(*cast_mat);

        return true;
    }

    // COO, DENSE, BCSR, ELL: each format fills the record itself (DIA, HYB
    // and MCSR sources are left to the host)
    int64_t nnz_csr = 0;
    // The chain stops at the first format that reports success. The converters expect an empty
    // record, which the Clear() above provides, and the dimensions and nnz_ are set only once a
    // conversion has succeeded.
    if(TORQAcceleratorMatrixCOO<ValueType>::converted_to_csr_(mat, &this->mat_, &nnz_csr)
       || TORQAcceleratorMatrixDENSE<ValueType>::converted_to_csr_(mat, &this->mat_, &nnz_csr)
       || TORQAcceleratorMatrixBCSR<ValueType>::converted_to_csr_(mat, &this->mat_, &nnz_csr)
       || TORQAcceleratorMatrixELL<ValueType>::converted_to_csr_(mat, &this->mat_, &nnz_csr))
    {
        this->nrow_ = mat.GetM();
        this->ncol_ = mat.GetN();
        this->nnz_  = nnz_csr;
        return true;
    }

    // The other device formats convert here as they are added. Any other
    // source is refused and leaves this matrix empty.
    this->Clear();

    return false;
}

// The class is instantiated from the definitions visible here. A member defined in another source
// file has to be instantiated there, or its callers will not link.
#define VELQUIN_INSTANTIATE(T) template class TORQAcceleratorMatrixCSR<T>;
VELQUIN_FOR_FLOAT_TYPES(VELQUIN_INSTANTIATE)
#undef VELQUIN_INSTANTIATE
} // namespace velquin
