#include "torq_matrix_csr.hpp"
#include "torq_matrix_coo.hpp"
#include "torq_matrix_bcsr.hpp"
#include "torq_matrix_dense.hpp"
#include "torq_matrix_ell.hpp"
#include "torq_allocate_free.hpp"
#include "torq_matrix_utils.hpp"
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

    this->mat_.row_offset = NULL;
    this->mat_.col        = NULL;
    this->mat_.val        = NULL;

    this->set_backend(local_backend);
}

template <typename ValueType>
TORQAcceleratorMatrixCSR<ValueType>::~TORQAcceleratorMatrixCSR()
{
    log_debug(this, "TORQAcceleratorMatrixCSR::~TORQAcceleratorMatrixCSR()", "destructor");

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

template <typename ValueType>
void TORQAcceleratorMatrixCSR<ValueType>::Clear()
{
    free_torq(&this->mat_.row_offset);
    free_torq(&this->mat_.col);
    free_torq(&this->mat_.val);

    this->nrow_ = 0;
    this->ncol_ = 0;
    this->nnz_  = 0;
}

template <typename ValueType>
void TORQAcceleratorMatrixCSR<ValueType>::AllocateCSR(int64_t nnz, int nrow, int ncol)
{
    velquin_assert(nnz >= 0);
    velquin_assert(ncol >= 0);
    velquin_assert(nrow >= 0);
    velquin_assert(nnz <= std::numeric_limits<int>::max());

    this->Clear();

    allocate_torq(nrow + 1, &this->mat_.row_offset);
    allocate_torq(nnz, &this->mat_.col);
    allocate_torq(nnz, &this->mat_.val);

    const int block = this->local_backend_.TORQ_block_size;
    set_to_value_torq(block, nrow + 1, this->mat_.row_offset, 0);
    set_to_value_torq(block, nnz, this->mat_.col, 0);
    set_to_value_torq(block, nnz, this->mat_.val, static_cast<ValueType>(0));

    this->nrow_ = nrow;
    this->ncol_ = ncol;
    this->nnz_  = nnz;
}

template <typename ValueType>
void TORQAcceleratorMatrixCSR<ValueType>::SetDataPtrCSR(
    int32_t** row_offset, int** col, ValueType** val, int64_t nnz, int nrow, int ncol)
{
    velquin_assert(nnz >= 0);
    velquin_assert(nrow >= 0);
    velquin_assert(ncol >= 0);
    velquin_assert(*row_offset != NULL);

    if(nnz > 0)
    {
        velquin_assert(*col != NULL);
        velquin_assert(*val != NULL);
    }

    velquin_assert(nnz <= std::numeric_limits<int>::max());

    this->Clear();

    this->nrow_ = nrow;
    this->ncol_ = ncol;
    this->nnz_  = nnz;

    this->mat_.row_offset = *row_offset;
    this->mat_.col        = *col;
    this->mat_.val        = *val;
}

template <typename ValueType>
void TORQAcceleratorMatrixCSR<ValueType>::LeaveDataPtrCSR(int32_t**   row_offset,
                                                          int**       col,
                                                          ValueType** val)
{
    velquin_assert(this->nrow_ >= 0);
    velquin_assert(this->ncol_ >= 0);
    velquin_assert(this->nnz_ >= 0);

    *row_offset = this->mat_.row_offset;
    *col        = this->mat_.col;
    *val        = this->mat_.val;

    this->mat_.row_offset = NULL;
    this->mat_.col        = NULL;
    this->mat_.val        = NULL;

    this->nrow_ = 0;
    this->ncol_ = 0;
    this->nnz_  = 0;
}

// Value operations

template <typename ValueType>
bool TORQAcceleratorMatrixCSR<ValueType>::Zeros()
{
    set_to_value_torq(this->local_backend_.TORQ_block_size,
                      this->nnz_,
                      this->mat_.val,
                      static_cast<ValueType>(0));

    return true;
}

template <typename ValueType>
bool TORQAcceleratorMatrixCSR<ValueType>::Scale(ValueType alpha)
{
    if(this->nnz_ > 0)
    {
        const int64_t nnz = this->nnz_;
        ValueType*    val = this->mat_.val;
        torq_detail::launch([=] { csr_kernels::scale(nnz, val, alpha); }, __FILE__, __LINE__);
    }

    return true;
}

template <typename ValueType>
bool TORQAcceleratorMatrixCSR<ValueType>::ScaleDiagonal(ValueType alpha)
{
    if(this->nnz_ > 0)
    {
        const int                      nrow = this->nrow_;
        MatrixCSR<ValueType, int, int> A    = this->mat_;
        torq_detail::launch(
            [=]() mutable { csr_kernels::scale_diagonal(nrow, A, alpha); }, __FILE__, __LINE__);
    }

    return true;
}

template <typename ValueType>
bool TORQAcceleratorMatrixCSR<ValueType>::ScaleOffDiagonal(ValueType alpha)
{
    if(this->nnz_ > 0)
    {
        const int                      nrow = this->nrow_;
        MatrixCSR<ValueType, int, int> A    = this->mat_;
        torq_detail::launch([=]() mutable { csr_kernels::scale_offdiagonal(nrow, A, alpha); },
                            __FILE__,
                            __LINE__);
    }

    return true;
}

template <typename ValueType>
bool TORQAcceleratorMatrixCSR<ValueType>::AddScalar(ValueType alpha)
{
    if(this->nnz_ > 0)
    {
        const int64_t nnz = this->nnz_;
        ValueType*    val = this->mat_.val;
        torq_detail::launch(
            [=] { csr_kernels::add_scalar(nnz, val, alpha); }, __FILE__, __LINE__);
    }

    return true;
}

template <typename ValueType>
bool TORQAcceleratorMatrixCSR<ValueType>::AddScalarDiagonal(ValueType alpha)
{
    if(this->nnz_ > 0)
    {
        const int                      nrow = this->nrow_;
        MatrixCSR<ValueType, int, int> A    = this->mat_;
        torq_detail::launch([=]() mutable { csr_kernels::add_scalar_diagonal(nrow, A, alpha); },
                            __FILE__,
                            __LINE__);
    }

    return true;
}

template <typename ValueType>
bool TORQAcceleratorMatrixCSR<ValueType>::AddScalarOffDiagonal(ValueType alpha)
{
    if(this->nnz_ > 0)
    {
        const int                      nrow = this->nrow_;
        MatrixCSR<ValueType, int, int> A    = this->mat_;
        torq_detail::launch(
            [=]() mutable { csr_kernels::add_scalar_offdiagonal(nrow, A, alpha); },
            __FILE__,
            __LINE__);
    }

    return true;
}

// Products with vectors

template <typename ValueType>
void TORQAcceleratorMatrixCSR<ValueType>::Apply(const BaseVector<ValueType>& in,
                                                BaseVector<ValueType>*       out) const
{
    velquin_assert(in.GetSize() >= 0);
    velquin_assert(out->GetSize() >= 0);
    velquin_assert(in.GetSize() == this->ncol_);
    velquin_assert(out->GetSize() == this->nrow_);

    const TORQAcceleratorVector<ValueType>* cast_in
        = dynamic_cast<const TORQAcceleratorVector<ValueType>*>(&in);
    TORQAcceleratorVector<ValueType>* cast_out
        = dynamic_cast<TORQAcceleratorVector<ValueType>*>(out);

    velquin_assert(cast_in != NULL);
    velquin_assert(cast_out != NULL);

    if(this->nrow_ > 0)
    {
        const int                      nrow = this->nrow_;
        MatrixCSR<ValueType, int, int> A    = this->mat_;
        const ValueType*               x    = cast_in->vec_;
        ValueType*                     y    = cast_out->vec_;
        torq_detail::launch([=] { csr_kernels::spmv(nrow, A, x, y); }, __FILE__, __LINE__);
    }
}

template <typename ValueType>
void TORQAcceleratorMatrixCSR<ValueType>::ApplyAdd(const BaseVector<ValueType>& in,
                                                   ValueType                    scalar,
                                                   BaseVector<ValueType>*       out) const
{
    if(this->nnz_ <= 0)
    {
        return;
    }

    velquin_assert(in.GetSize() >= 0);
    velquin_assert(out->GetSize() >= 0);
    velquin_assert(in.GetSize() == this->ncol_);
    velquin_assert(out->GetSize() == this->nrow_);

    const TORQAcceleratorVector<ValueType>* cast_in
        = dynamic_cast<const TORQAcceleratorVector<ValueType>*>(&in);
    TORQAcceleratorVector<ValueType>* cast_out
        = dynamic_cast<TORQAcceleratorVector<ValueType>*>(out);

    velquin_assert(cast_in != NULL);
    velquin_assert(cast_out != NULL);

    const int                      nrow = this->nrow_;
    MatrixCSR<ValueType, int, int> A    = this->mat_;
    const ValueType*               x    = cast_in->vec_;
    ValueType*                     y    = cast_out->vec_;
    torq_detail::launch(
        [=] { csr_kernels::spmv_add(nrow, A, scalar, x, y); }, __FILE__, __LINE__);
}

// Extraction

template <typename ValueType>
bool TORQAcceleratorMatrixCSR<ValueType>::ExtractSubMatrix(int                    row_offset,
                                                           int                    col_offset,
                                                           int                    row_size,
                                                           int                    col_size,
                                                           BaseMatrix<ValueType>* mat) const
{
    velquin_assert(mat != NULL);
    velquin_assert(row_offset >= 0);
    velquin_assert(col_offset >= 0);
    velquin_assert(this->nrow_ >= 0);
    velquin_assert(this->ncol_ >= 0);

    TORQAcceleratorMatrixCSR<ValueType>* cast_mat
        = dynamic_cast<TORQAcceleratorMatrixCSR<ValueType>*>(mat);

    velquin_assert(cast_mat != NULL);
    velquin_assert(cast_mat != this);
    velquin_assert(static_cast<int64_t>(row_offset) + row_size <= this->nrow_);

    const MatrixCSR<ValueType, int, int> A       = this->mat_;
    int64_t                              mat_nnz = 0;
    if(row_size > 0)
    {
        torq_detail::launch(
            [&] {
                mat_nnz = csr_kernels::count_block(A, row_offset, col_offset, row_size, col_size);
            },
            __FILE__,
            __LINE__);
    }

    cast_mat->AllocateCSR(mat_nnz, row_size, col_size);

    if(mat_nnz == 0)
    {
        return true;
    }

    MatrixCSR<ValueType, int, int> B              = cast_mat->mat_;
    int                            mat_row_offset = 0;
    torq_detail::launch(
        [&] {
            mat_row_offset
                = csr_kernels::fill_block(A, row_offset, col_offset, row_size, col_size, B);
        },
        __FILE__,
        __LINE__);

    velquin_assert(mat_row_offset == mat_nnz);

    return true;
}

template <typename ValueType>
bool TORQAcceleratorMatrixCSR<ValueType>::ExtractDiagonal(BaseVector<ValueType>* vec_diag) const
{
    velquin_assert(vec_diag != NULL);
    velquin_assert(vec_diag->GetSize() >= std::min(this->nrow_, this->ncol_));

    TORQAcceleratorVector<ValueType>* cast_vec
        = dynamic_cast<TORQAcceleratorVector<ValueType>*>(vec_diag);

    velquin_assert(cast_vec != NULL);

    if(this->nnz_ > 0)
    {
        const int                            nrow = this->nrow_;
        const MatrixCSR<ValueType, int, int> A    = this->mat_;
        ValueType*                           d    = cast_vec->vec_;
        torq_detail::launch(
            [=] { csr_kernels::extract_diagonal(nrow, A, d); }, __FILE__, __LINE__);
    }

    return true;
}

template <typename ValueType>
bool TORQAcceleratorMatrixCSR<ValueType>::ExtractInverseDiagonal(
    BaseVector<ValueType>* vec_inv_diag) const
{
    velquin_assert(vec_inv_diag != NULL);
    velquin_assert(vec_inv_diag->GetSize() >= std::min(this->nrow_, this->ncol_));

    TORQAcceleratorVector<ValueType>* cast_vec
        = dynamic_cast<TORQAcceleratorVector<ValueType>*>(vec_inv_diag);

    velquin_assert(cast_vec != NULL);

    if(this->nnz_ > 0)
    {
        const int                            nrow = this->nrow_;
        const MatrixCSR<ValueType, int, int> A    = this->mat_;
        ValueType*                           d    = cast_vec->vec_;
        torq_detail::launch(
            [=] { csr_kernels::extract_inverse_diagonal(nrow, A, d); }, __FILE__, __LINE__);
    }

    return true;
}

template <typename ValueType>
template <typename Keep>
void TORQAcceleratorMatrixCSR<ValueType>::ExtractTriangular_(
    Keep keep, TORQAcceleratorMatrixCSR<ValueType>* out) const
{
    const int                            nrow = this->nrow_;
    const int                            ncol = this->ncol_;
    const MatrixCSR<ValueType, int, int> A    = this->mat_;

    int64_t nnz = 0;
    torq_detail::launch(
        [&] { nnz = csr_kernels::count_kept(nrow, A, keep); }, __FILE__, __LINE__);

    MatrixCSR<ValueType, int, int> part;
    part.row_offset = NULL;
    part.col        = NULL;
    part.val        = NULL;

    allocate_torq(nrow + 1, &part.row_offset);
    allocate_torq(nnz, &part.col);
    allocate_torq(nnz, &part.val);

    torq_detail::launch(
        [&] { csr_kernels::fill_kept(nrow, A, keep, part); }, __FILE__, __LINE__);

    out->Clear();
    out->SetDataPtrCSR(&part.row_offset, &part.col, &part.val, nnz, nrow, ncol);
}

template <typename ValueType>
bool TORQAcceleratorMatrixCSR<ValueType>::ExtractU(BaseMatrix<ValueType>* U) const
{
    velquin_assert(U != NULL);
    velquin_assert(this->nrow_ > 0);
    velquin_assert(this->ncol_ > 0);

    TORQAcceleratorMatrixCSR<ValueType>* cast_U
        = dynamic_cast<TORQAcceleratorMatrixCSR<ValueType>*>(U);

    velquin_assert(cast_U != NULL);

    this->ExtractTriangular_(csr_kernels::keep_upper(), cast_U);

    return true;
}

template <typename ValueType>
bool TORQAcceleratorMatrixCSR<ValueType>::ExtractUDiagonal(BaseMatrix<ValueType>* U) const
{
    velquin_assert(U != NULL);
    velquin_assert(this->nrow_ > 0);
    velquin_assert(this->ncol_ > 0);

    TORQAcceleratorMatrixCSR<ValueType>* cast_U
        = dynamic_cast<TORQAcceleratorMatrixCSR<ValueType>*>(U);

    velquin_assert(cast_U != NULL);

    this->ExtractTriangular_(csr_kernels::keep_upper_diagonal(), cast_U);

    return true;
}

template <typename ValueType>
bool TORQAcceleratorMatrixCSR<ValueType>::ExtractL(BaseMatrix<ValueType>* L) const
{
    velquin_assert(L != NULL);
    velquin_assert(this->nrow_ > 0);
    velquin_assert(this->ncol_ > 0);

    TORQAcceleratorMatrixCSR<ValueType>* cast_L
        = dynamic_cast<TORQAcceleratorMatrixCSR<ValueType>*>(L);

    velquin_assert(cast_L != NULL);

    this->ExtractTriangular_(csr_kernels::keep_lower(), cast_L);

    return true;
}

template <typename ValueType>
bool TORQAcceleratorMatrixCSR<ValueType>::ExtractLDiagonal(BaseMatrix<ValueType>* L) const
{
    velquin_assert(L != NULL);
    velquin_assert(this->nrow_ > 0);
    velquin_assert(this->ncol_ > 0);

    TORQAcceleratorMatrixCSR<ValueType>* cast_L
        = dynamic_cast<TORQAcceleratorMatrixCSR<ValueType>*>(L);

    velquin_assert(cast_L != NULL);

    this->ExtractTriangular_(csr_kernels::keep_lower_diagonal(), cast_L);

    return true;
}

// Copies and conversion

template <typename ValueType>
void TORQAcceleratorMatrixCSR<ValueType>::CopyFrom(const BaseMatrix<ValueType>& mat)
{
    velquin_assert(this->GetMatFormat() == mat.GetMatFormat());

    const TORQAcceleratorMatrixCSR<ValueType>* cast_mat
        = dynamic_cast<const TORQAcceleratorMatrixCSR<ValueType>*>(&mat);

    if(cast_mat != NULL)
    {
        if(cast_mat == this)
        {
            return;
        }

        if(this->nnz_ == 0)
        {
            this->AllocateCSR(cast_mat->nnz_, cast_mat->nrow_, cast_mat->ncol_);
        }

        velquin_assert(this->nnz_ == cast_mat->nnz_);
        velquin_assert(this->nrow_ == cast_mat->nrow_);
        velquin_assert(this->ncol_ == cast_mat->ncol_);

        if(cast_mat->mat_.row_offset != NULL)
        {
            torq_detail::copy_d2d(this->nrow_ + 1,
                                  cast_mat->mat_.row_offset,
                                  this->mat_.row_offset,
                                  __FILE__,
                                  __LINE__);
        }

        torq_detail::copy_d2d(this->nnz_, cast_mat->mat_.col, this->mat_.col, __FILE__, __LINE__);
        torq_detail::copy_d2d(this->nnz_, cast_mat->mat_.val, this->mat_.val, __FILE__, __LINE__);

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

    if(this->nnz_ == 0)
    {
        this->AllocateCSR(cast_mat->nnz_, cast_mat->nrow_, cast_mat->ncol_);
    }

    velquin_assert(this->nnz_ == cast_mat->nnz_);
    velquin_assert(this->nrow_ == cast_mat->nrow_);
    velquin_assert(this->ncol_ == cast_mat->ncol_);

    if(cast_mat->mat_.row_offset != NULL)
    {
        copy_h2d(this->nrow_ + 1, cast_mat->mat_.row_offset, this->mat_.row_offset);
    }

    copy_h2d(this->nnz_, cast_mat->mat_.col, this->mat_.col);
    copy_h2d(this->nnz_, cast_mat->mat_.val, this->mat_.val);
}

template <typename ValueType>
void TORQAcceleratorMatrixCSR<ValueType>::CopyToHost(HostMatrix<ValueType>* dst) const
{
    velquin_assert(dst != NULL);
    velquin_assert(this->GetMatFormat() == dst->GetMatFormat());

    HostMatrixCSR<ValueType>* cast_mat = dynamic_cast<HostMatrixCSR<ValueType>*>(dst);

    velquin_assert(cast_mat != NULL);

    if(cast_mat->nnz_ == 0)
    {
        cast_mat->AllocateCSR(this->nnz_, this->nrow_, this->ncol_);
    }

    velquin_assert(this->nnz_ == cast_mat->nnz_);
    velquin_assert(this->nrow_ == cast_mat->nrow_);
    velquin_assert(this->ncol_ == cast_mat->ncol_);

    if(this->mat_.row_offset != NULL)
    {
        copy_d2h(this->nrow_ + 1, this->mat_.row_offset, cast_mat->mat_.row_offset);
    }

    copy_d2h(this->nnz_, this->mat_.col, cast_mat->mat_.col);
    copy_d2h(this->nnz_, this->mat_.val, cast_mat->mat_.val);
}

template <typename ValueType>
bool TORQAcceleratorMatrixCSR<ValueType>::ConvertFrom(const BaseMatrix<ValueType>& mat)
{
    if(&mat == this)
    {
        return true;
    }

    this->Clear();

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

template <typename ValueType>
void TORQAcceleratorMatrixCSR<ValueType>::CopyFromCSR(const int32_t*   row_offsets,
                                                      const int*       col,
                                                      const ValueType* val)
{
    velquin_assert(row_offsets != NULL);

    torq_detail::copy_d2d(
        this->nrow_ + 1, row_offsets, this->mat_.row_offset, __FILE__, __LINE__);

    if(this->nnz_ > 0)
    {
        velquin_assert(this->nrow_ > 0);
        velquin_assert(this->ncol_ > 0);
        velquin_assert(col != NULL);
        velquin_assert(val != NULL);

        torq_detail::copy_d2d(this->nnz_, col, this->mat_.col, __FILE__, __LINE__);
        torq_detail::copy_d2d(this->nnz_, val, this->mat_.val, __FILE__, __LINE__);
    }
}

template <typename ValueType>
void TORQAcceleratorMatrixCSR<ValueType>::CopyToCSR(int32_t*   row_offsets,
                                                    int*       col,
                                                    ValueType* val) const
{
    velquin_assert(row_offsets != NULL);

    if(this->mat_.row_offset != NULL)
    {
        torq_detail::copy_d2d(
            this->nrow_ + 1, this->mat_.row_offset, row_offsets, __FILE__, __LINE__);
    }
    else
    {
        // never allocated: 0 x 0, one zero offset
        set_to_value_torq(this->local_backend_.TORQ_block_size, this->nrow_ + 1, row_offsets, 0);
    }

    if(this->nnz_ > 0)
    {
        velquin_assert(this->nrow_ > 0);
        velquin_assert(this->ncol_ > 0);
        velquin_assert(col != NULL);
        velquin_assert(val != NULL);

        torq_detail::copy_d2d(this->nnz_, this->mat_.col, col, __FILE__, __LINE__);
        torq_detail::copy_d2d(this->nnz_, this->mat_.val, val, __FILE__, __LINE__);
    }
}

template <typename ValueType>
void TORQAcceleratorMatrixCSR<ValueType>::CopyFromHostCSR(const int32_t*   row_offset,
                                                          const int*       col,
                                                          const ValueType* val,
                                                          int64_t          nnz,
                                                          int              nrow,
                                                          int              ncol)
{
    velquin_assert(nnz >= 0);
    velquin_assert(ncol >= 0);
    velquin_assert(nrow >= 0);
    velquin_assert(row_offset != NULL);
    velquin_assert(nnz <= std::numeric_limits<int>::max());

    this->Clear();

    this->nrow_ = nrow;
    this->ncol_ = ncol;
    this->nnz_  = nnz;

    allocate_torq(nrow + 1, &this->mat_.row_offset);
    copy_h2d(nrow + 1, row_offset, this->mat_.row_offset);

    if(nnz > 0)
    {
        velquin_assert(col != NULL);
        velquin_assert(val != NULL);
    }

    allocate_torq(nnz, &this->mat_.col);
    allocate_torq(nnz, &this->mat_.val);

    copy_h2d(nnz, col, this->mat_.col);
    copy_h2d(nnz, val, this->mat_.val);
}

#define VELQUIN_INSTANTIATE(T) template class TORQAcceleratorMatrixCSR<T>;
VELQUIN_FOR_FLOAT_TYPES(VELQUIN_INSTANTIATE)
#undef VELQUIN_INSTANTIATE
} // namespace velquin
