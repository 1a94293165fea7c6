#include "base/host/host_matrix_csr.hpp"
#include "base/backend_manager.hpp"
#include "base/host/host_csr_kernels.hpp"
#include "base/host/host_matrix_coo.hpp"
#include "base/host/host_matrix_bcsr.hpp"
#include "base/host/host_matrix_dense.hpp"
#include "base/host/host_matrix_dia.hpp"
#include "base/host/host_matrix_ell.hpp"
#include "base/host/host_matrix_hyb.hpp"
#include "base/host/host_matrix_mcsr.hpp"
#include "base/host/host_vector.hpp"
#include "utils/allocate_free.hpp"
#include "utils/def.hpp"
#include "utils/log.hpp"
#include "utils/types.hpp"

#include <algorithm>
#include <complex>
#include <limits>

namespace velquin
{
template <typename ValueType>
HostMatrixCSR<ValueType>::HostMatrixCSR()
{
    // no default constructor
    LOG_INFO("no default constructor");
    FATAL_ERROR(__FILE__, __LINE__);
}

template <typename ValueType>
HostMatrixCSR<ValueType>::HostMatrixCSR(const Velquin_Backend_Descriptor& local_backend)
{
    this->mat_.row_offset = NULL;
    this->mat_.col        = NULL;
    this->mat_.val        = NULL;

    log_debug(this, "HostMatrixCSR::HostMatrixCSR()", "constructor with local_backend");

    this->set_backend(local_backend);

    this->L_diag_unit_     = false;
    this->U_diag_unit_     = false;
    this->mat_buffer_size_ = 0;
    this->mat_buffer_      = NULL;
    this->tmp_vec_         = NULL;
}

template <typename ValueType>
HostMatrixCSR<ValueType>::~HostMatrixCSR()
{
    log_debug(this, "HostMatrixCSR::~HostMatrixCSR()", "destructor");

    this->Clear();
}

template <typename ValueType>
void HostMatrixCSR<ValueType>::Info() const
{
    LOG_INFO("HostMatrixCSR<ValueType>, OpenMP threads: " << this->local_backend_.OpenMP_threads);
}

template <typename ValueType>
unsigned int HostMatrixCSR<ValueType>::GetMatFormat() const
{
    return CSR;
}

template <typename ValueType>
bool HostMatrixCSR<ValueType>::Check() const
{
    if(this->nnz_ > 0)
    {
        velquin_assert(this->nrow_ > 0);
        velquin_assert(this->ncol_ > 0);
        velquin_assert(this->mat_.row_offset != NULL);
        velquin_assert(this->mat_.val != NULL);
        velquin_assert(this->mat_.col != NULL);

        // The offsets must run from 0 to nnz without decreasing; only then
        // can the entries be read without leaving the arrays.
        const int* row_offset = this->mat_.row_offset;
        for(int i = 0; i <= this->nrow_; ++i)
        {
            const int offset = row_offset[i];
            if(offset < 0 || offset > this->nnz_ || (i == 0 && offset != 0)
               || (i > 0 && offset < row_offset[i - 1]))
            {
                LOG_INFO("*** error: Matrix CSR:Check - problems with matrix row offset pointers");
                return false;
            }
        }
        if(row_offset[this->nrow_] != this->nnz_)
        {
            LOG_INFO("*** error: Matrix CSR:Check - problems with matrix row offset pointers");
            return false;
        }

        bool sorted = true;
        for(int i = 0; i < this->nrow_; ++i)
        {
            for(int k = row_offset[i]; k < row_offset[i + 1]; ++k)
            {
                const int c = this->mat_.col[k];
                const int p = k > row_offset[i] ? this->mat_.col[k - 1] : -1;

                if(c < 0 || c >= this->ncol_)
                {
                    LOG_INFO("*** error: Matrix CSR:Check - problems with matrix col values");
                    return false;
                }
                if(c == p)
                {
                    LOG_INFO("*** error: Matrix CSR:Check - problems with matrix col values - the "
                             "matrix has duplicated column entries");
                    return false;
                }
                if(!csr_kernels::is_finite(this->mat_.val[k]))
                {
                    LOG_INFO("*** error: Matrix CSR:Check - problems with matrix values");
                    return false;
                }
                if(p > c)
                {
                    sorted = false;
                }
            }
        }

        if(sorted == false)
        {
            LOG_INFO("*** warning: Matrix CSR:Check - the matrix has not sorted columns");
        }

        return true;
    }

    velquin_assert(this->nnz_ == 0);
    velquin_assert(this->nrow_ >= 0);
    velquin_assert(this->ncol_ >= 0);

    if(this->nrow_ == 0 && this->ncol_ == 0)
    {
        velquin_assert(this->mat_.val == NULL);
        velquin_assert(this->mat_.col == NULL);
    }

    // Without entries every offset present must be 0.
    if(this->mat_.row_offset != NULL)
    {
        for(int i = 0; i <= this->nrow_; ++i)
        {
            if(this->mat_.row_offset[i] != 0)
            {
                LOG_INFO("*** error: Matrix CSR:Check - problems with matrix row offset pointers");
                return false;
            }
        }
    }

    return true;
}

template <typename ValueType>
void HostMatrixCSR<ValueType>::AllocateCSR(int64_t nnz, int nrow, int ncol)
{
    velquin_assert(nnz >= 0);
    velquin_assert(ncol >= 0);
    velquin_assert(nrow >= 0);
    // the row offsets that index the entries are 32-bit
    velquin_assert(nnz <= std::numeric_limits<int>::max());

    this->Clear();

    allocate_host(nrow + 1, &this->mat_.row_offset);
    allocate_host(nnz, &this->mat_.col);
    allocate_host(nnz, &this->mat_.val);

    set_to_zero_host(nrow + 1, this->mat_.row_offset);
    set_to_zero_host(nnz, this->mat_.col);
    set_to_zero_host(nnz, this->mat_.val);

    this->nrow_ = nrow;
    this->ncol_ = ncol;
    this->nnz_  = nnz;
}

template <typename ValueType>
void HostMatrixCSR<ValueType>::SetDataPtrCSR(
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
void HostMatrixCSR<ValueType>::LeaveDataPtrCSR(int32_t** row_offset, int** col, ValueType** val)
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

template <typename ValueType>
void HostMatrixCSR<ValueType>::Clear()
{
    free_host(&this->mat_.row_offset);
    free_host(&this->mat_.col);
    free_host(&this->mat_.val);

    this->nrow_ = 0;
    this->ncol_ = 0;
    this->nnz_  = 0;

    this->ItLAnalyseClear();
    this->ItUAnalyseClear();
    this->ItLUAnalyseClear();
    this->ItLLAnalyseClear();
}

template <typename ValueType>
void HostMatrixCSR<ValueType>::ItLUAnalyseClear()
{
    free_host(&this->mat_buffer_);
    this->mat_buffer_size_ = 0;

    if(this->tmp_vec_ != NULL)
    {
        delete this->tmp_vec_;
        this->tmp_vec_ = NULL;
    }
}

template <typename ValueType>
void HostMatrixCSR<ValueType>::ItLLAnalyseClear()
{
    free_host(&this->mat_buffer_);
    this->mat_buffer_size_ = 0;

    if(this->tmp_vec_ != NULL)
    {
        delete this->tmp_vec_;
        this->tmp_vec_ = NULL;
    }
}

template <typename ValueType>
void HostMatrixCSR<ValueType>::ItLAnalyseClear()
{
    free_host(&this->mat_buffer_);
    this->mat_buffer_size_ = 0;
}

template <typename ValueType>
void HostMatrixCSR<ValueType>::ItUAnalyseClear()
{
    free_host(&this->mat_buffer_);
    this->mat_buffer_size_ = 0;
}

// Products with vectors

template <typename ValueType>
void HostMatrixCSR<ValueType>::Apply(const BaseVector<ValueType>& in,
                                     BaseVector<ValueType>*       out) const
{
    velquin_assert(in.GetSize() >= 0);
    velquin_assert(out->GetSize() >= 0);
    velquin_assert(in.GetSize() == this->ncol_);
    velquin_assert(out->GetSize() == this->nrow_);

    const HostVector<ValueType>* cast_in  = dynamic_cast<const HostVector<ValueType>*>(&in);
    HostVector<ValueType>*       cast_out = dynamic_cast<HostVector<ValueType>*>(out);

    velquin_assert(cast_in != NULL);
    velquin_assert(cast_out != NULL);

    _set_omp_backend_threads(this->local_backend_, this->nrow_);

    csr_kernels::spmv(this->nrow_, this->mat_, cast_in->vec_, cast_out->vec_);
}

template <typename ValueType>
void HostMatrixCSR<ValueType>::ApplyAdd(const BaseVector<ValueType>& in,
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

    const HostVector<ValueType>* cast_in  = dynamic_cast<const HostVector<ValueType>*>(&in);
    HostVector<ValueType>*       cast_out = dynamic_cast<HostVector<ValueType>*>(out);

    velquin_assert(cast_in != NULL);
    velquin_assert(cast_out != NULL);

    _set_omp_backend_threads(this->local_backend_, this->nrow_);

    csr_kernels::spmv_add(this->nrow_, this->mat_, scalar, cast_in->vec_, cast_out->vec_);
}

// Value operations

template <typename ValueType>
bool HostMatrixCSR<ValueType>::Zeros()
{
    set_to_zero_host(this->nnz_, this->mat_.val);

    return true;
}

template <typename ValueType>
bool HostMatrixCSR<ValueType>::Scale(ValueType alpha)
{
    _set_omp_backend_threads(this->local_backend_, this->nrow_);

    csr_kernels::scale(this->nnz_, this->mat_.val, alpha);

    return true;
}

template <typename ValueType>
bool HostMatrixCSR<ValueType>::ScaleDiagonal(ValueType alpha)
{
    _set_omp_backend_threads(this->local_backend_, this->nrow_);

    csr_kernels::scale_diagonal(this->nrow_, this->mat_, alpha);

    return true;
}

template <typename ValueType>
bool HostMatrixCSR<ValueType>::ScaleOffDiagonal(ValueType alpha)
{
    _set_omp_backend_threads(this->local_backend_, this->nrow_);

    csr_kernels::scale_offdiagonal(this->nrow_, this->mat_, alpha);

    return true;
}

template <typename ValueType>
bool HostMatrixCSR<ValueType>::AddScalar(ValueType alpha)
{
    _set_omp_backend_threads(this->local_backend_, this->nrow_);

    csr_kernels::add_scalar(this->nnz_, this->mat_.val, alpha);

    return true;
}

template <typename ValueType>
bool HostMatrixCSR<ValueType>::AddScalarDiagonal(ValueType alpha)
{
    _set_omp_backend_threads(this->local_backend_, this->nrow_);

    csr_kernels::add_scalar_diagonal(this->nrow_, this->mat_, alpha);

    return true;
}

template <typename ValueType>
bool HostMatrixCSR<ValueType>::AddScalarOffDiagonal(ValueType alpha)
{
    _set_omp_backend_threads(this->local_backend_, this->nrow_);

    csr_kernels::add_scalar_offdiagonal(this->nrow_, this->mat_, alpha);

    return true;
}

template <typename ValueType>
bool HostMatrixCSR<ValueType>::Gershgorin(ValueType& lambda_min, ValueType& lambda_max) const
{
    _set_omp_backend_threads(this->local_backend_, this->nrow_);

    csr_kernels::gershgorin(this->nrow_, this->mat_, lambda_min, lambda_max);

    return true;
}

// Transfer operators from an aggregate map

template <typename ValueType>
bool HostMatrixCSR<ValueType>::CreateFromMap(const BaseVector<int>& map, int n, int m)
{
    velquin_assert(map.GetSize() == n);

    const HostVector<int>* cast_map = dynamic_cast<const HostVector<int>*>(&map);

    velquin_assert(cast_map != NULL);

    int* row_nnz = NULL;
    int* fill    = NULL;

    allocate_host(m, &row_nnz);
    allocate_host(m + 1, &fill);
    set_to_zero_host(m, row_nnz);

    // Count; a negative entry belongs to no aggregate. An entry of m or more
    // ends the program here, before any matrix is changed.
    int64_t nnz = 0;
    for(int i = 0; i < n; ++i)
    {
        velquin_assert(cast_map->vec_[i] < m);

        if(cast_map->vec_[i] < 0)
        {
            continue;
        }

        ++row_nnz[cast_map->vec_[i]];
        ++nnz;
    }

    this->Clear();
    this->AllocateCSR(nnz, m, n);

    this->mat_.row_offset[0] = 0;
    fill[0]                  = 0;
    for(int k = 0; k < m; ++k)
    {
        this->mat_.row_offset[k + 1] = this->mat_.row_offset[k] + row_nnz[k];
        fill[k + 1]                  = this->mat_.row_offset[k + 1];
    }

    // i runs upwards, so every row lists its columns in ascending order.
    for(int i = 0; i < n; ++i)
    {
        const int k = cast_map->vec_[i];
        if(k < 0)
        {
            continue;
        }

        const int pos        = fill[k]++;
        this->mat_.col[pos]  = i;
        this->mat_.val[pos]  = static_cast<ValueType>(1);
    }

    velquin_assert(this->mat_.row_offset[m] == nnz);

    free_host(&row_nnz);
    free_host(&fill);

    return true;
}

template <typename ValueType>
bool HostMatrixCSR<ValueType>::CreateFromMap(const BaseVector<int>& map,
                                             int                    n,
                                             int                    m,
                                             BaseMatrix<ValueType>* pro)
{
    velquin_assert(map.GetSize() == n);
    velquin_assert(pro != NULL);

    HostMatrixCSR<ValueType>* cast_pro = dynamic_cast<HostMatrixCSR<ValueType>*>(pro);
    const HostVector<int>*    cast_map = dynamic_cast<const HostVector<int>*>(&map);

    velquin_assert(cast_pro != NULL);
    velquin_assert(cast_map != NULL);
    // the restriction and the prolongation are two matrices
    velquin_assert(cast_pro != this);

    this->CreateFromMap(map, n, m);

    cast_pro->Clear();
    cast_pro->AllocateCSR(this->nnz_, n, m);

    int k = 0;
    for(int i = 0; i < n; ++i)
    {
        cast_pro->mat_.row_offset[i + 1] = cast_pro->mat_.row_offset[i];

        if(cast_map->vec_[i] < 0)
        {
            continue;
        }

        velquin_assert(cast_map->vec_[i] < m);

        ++cast_pro->mat_.row_offset[i + 1];
        cast_pro->mat_.col[k] = cast_map->vec_[i];
        cast_pro->mat_.val[k] = static_cast<ValueType>(1);
        ++k;
    }

    return true;
}

// Copies and conversion

template <typename ValueType>
void HostMatrixCSR<ValueType>::CopyFrom(const BaseMatrix<ValueType>& mat)
{
    velquin_assert(this->GetMatFormat() == mat.GetMatFormat());

    const HostMatrixCSR<ValueType>* cast_mat = dynamic_cast<const HostMatrixCSR<ValueType>*>(&mat);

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
            copy_h2h(this->nrow_ + 1, cast_mat->mat_.row_offset, this->mat_.row_offset);
        }

        copy_h2h(this->nnz_, cast_mat->mat_.col, this->mat_.col);
        copy_h2h(this->nnz_, cast_mat->mat_.val, this->mat_.val);
    }
    else
    {
        // A CSR matrix of another backend copies itself to the host.
        mat.CopyTo(this);
    }
}

template <typename ValueType>
void HostMatrixCSR<ValueType>::CopyTo(BaseMatrix<ValueType>* mat) const
{
    mat->CopyFrom(*this);
}

template <typename ValueType>
bool HostMatrixCSR<ValueType>::ConvertFrom(const BaseMatrix<ValueType>& mat)
{
    if(&mat == this)
    {
        return true;
    }

    this->Clear();

    // Without entries any source gives an empty CSR matrix of its size.
    if(mat.GetNnz() == 0)
    {
        this->AllocateCSR(0, mat.GetM(), mat.GetN());

        return true;
    }

    const HostMatrixCSR<ValueType>* cast_mat_csr
        = dynamic_cast<const HostMatrixCSR<ValueType>*>(&mat);

    if(cast_mat_csr != NULL)
    {
        this->CopyFrom(*cast_mat_csr);

        return true;
    }

    // Every other host format fills the record itself
    int64_t nnz_csr = 0;
    if(HostMatrixCOO<ValueType>::converted_to_csr_(mat, &this->mat_, &nnz_csr)
       || HostMatrixDENSE<ValueType>::converted_to_csr_(mat, &this->mat_, &nnz_csr)
       || HostMatrixMCSR<ValueType>::converted_to_csr_(mat, &this->mat_, &nnz_csr)
       || HostMatrixBCSR<ValueType>::converted_to_csr_(mat, &this->mat_, &nnz_csr)
       || HostMatrixDIA<ValueType>::converted_to_csr_(mat, &this->mat_, &nnz_csr)
       || HostMatrixELL<ValueType>::converted_to_csr_(mat, &this->mat_, &nnz_csr)
       || HostMatrixHYB<ValueType>::converted_to_csr_(mat, &this->mat_, &nnz_csr))
    {
        this->nrow_ = mat.GetM();
        this->ncol_ = mat.GetN();
        this->nnz_  = nnz_csr;
        return true;
    }

    // The other host formats convert here through their records as they are
    // added to the host backend. A source that no branch takes (the matrix
    // of another backend, for one) is not converted, and a conversion that
    // fails leaves no half-built arrays behind.
    this->Clear();

    return false;
}

template <typename ValueType>
void HostMatrixCSR<ValueType>::CopyFromCSR(const int32_t*   row_offsets,
                                           const int*       col,
                                           const ValueType* val)
{
    velquin_assert(row_offsets != NULL);

    copy_h2h(this->nrow_ + 1, row_offsets, this->mat_.row_offset);

    if(this->nnz_ > 0)
    {
        velquin_assert(this->nrow_ > 0);
        velquin_assert(this->ncol_ > 0);
        velquin_assert(col != NULL);
        velquin_assert(val != NULL);

        copy_h2h(this->nnz_, col, this->mat_.col);
        copy_h2h(this->nnz_, val, this->mat_.val);
    }
}

template <typename ValueType>
void HostMatrixCSR<ValueType>::CopyToCSR(int32_t* row_offsets, int* col, ValueType* val) const
{
    velquin_assert(row_offsets != NULL);

    if(this->mat_.row_offset != NULL)
    {
        copy_h2h(this->nrow_ + 1, this->mat_.row_offset, row_offsets);
    }
    else
    {
        // never allocated: 0 x 0, one zero offset
        set_to_zero_host(this->nrow_ + 1, row_offsets);
    }

    if(this->nnz_ > 0)
    {
        velquin_assert(this->nrow_ > 0);
        velquin_assert(this->ncol_ > 0);
        velquin_assert(col != NULL);
        velquin_assert(val != NULL);

        copy_h2h(this->nnz_, this->mat_.col, col);
        copy_h2h(this->nnz_, this->mat_.val, val);
    }
}

template <typename ValueType>
void HostMatrixCSR<ValueType>::CopyFromHostCSR(const int32_t*   row_offset,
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

    allocate_host(nrow + 1, &this->mat_.row_offset);
    copy_h2h(nrow + 1, row_offset, this->mat_.row_offset);

    if(nnz > 0)
    {
        velquin_assert(col != NULL);
        velquin_assert(val != NULL);
    }

    allocate_host(nnz, &this->mat_.col);
    allocate_host(nnz, &this->mat_.val);

    copy_h2h(nnz, col, this->mat_.col);
    copy_h2h(nnz, val, this->mat_.val);
}

// Extraction

template <typename ValueType>
bool HostMatrixCSR<ValueType>::ExtractSubMatrix(int                    row_offset,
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

    HostMatrixCSR<ValueType>* cast_mat = dynamic_cast<HostMatrixCSR<ValueType>*>(mat);

    velquin_assert(cast_mat != NULL);
    // the output is cleared before the block is read
    velquin_assert(cast_mat != this);
    // the block rows lie inside the matrix
    velquin_assert(static_cast<int64_t>(row_offset) + row_size <= this->nrow_);

    const int64_t mat_nnz
        = csr_kernels::count_block(this->mat_, row_offset, col_offset, row_size, col_size);

    cast_mat->AllocateCSR(mat_nnz, row_size, col_size);

    if(mat_nnz == 0)
    {
        return true;
    }

    const int mat_row_offset = csr_kernels::fill_block(
        this->mat_, row_offset, col_offset, row_size, col_size, cast_mat->mat_);

    velquin_assert(mat_row_offset == mat_nnz);

    return true;
}

template <typename ValueType>
bool HostMatrixCSR<ValueType>::ExtractDiagonal(BaseVector<ValueType>* vec_diag) const
{
    velquin_assert(vec_diag != NULL);
    velquin_assert(vec_diag->GetSize() >= std::min(this->nrow_, this->ncol_));

    HostVector<ValueType>* cast_vec = dynamic_cast<HostVector<ValueType>*>(vec_diag);

    velquin_assert(cast_vec != NULL);

    _set_omp_backend_threads(this->local_backend_, this->nrow_);

    csr_kernels::extract_diagonal(this->nrow_, this->mat_, cast_vec->vec_);

    return true;
}

template <typename ValueType>
bool HostMatrixCSR<ValueType>::ExtractInverseDiagonal(BaseVector<ValueType>* vec_inv_diag) const
{
    velquin_assert(vec_inv_diag != NULL);
    velquin_assert(vec_inv_diag->GetSize() >= std::min(this->nrow_, this->ncol_));

    HostVector<ValueType>* cast_vec = dynamic_cast<HostVector<ValueType>*>(vec_inv_diag);

    velquin_assert(cast_vec != NULL);

    _set_omp_backend_threads(this->local_backend_, this->nrow_);

    if(csr_kernels::extract_inverse_diagonal(this->nrow_, this->mat_, cast_vec->vec_))
    {
        LOG_WARNING("in HostMatrixCSR::ExtractInverseDiagonal() a zero has been detected on the "
                    "diagonal. It has been replaced with one to avoid inf");
    }

    return true;
}

// The new arrays are filled before the output is cleared, so every read of
// this matrix happens first.
template <typename ValueType>
template <typename Keep>
void HostMatrixCSR<ValueType>::ExtractTriangular_(Keep keep, HostMatrixCSR<ValueType>* out) const
{
    const int64_t nnz = csr_kernels::count_kept(this->nrow_, this->mat_, keep);

    MatrixCSR<ValueType, int, int> part;
    part.row_offset = NULL;
    part.col        = NULL;
    part.val        = NULL;

    allocate_host(this->nrow_ + 1, &part.row_offset);
    allocate_host(nnz, &part.col);
    allocate_host(nnz, &part.val);

    csr_kernels::fill_kept(this->nrow_, this->mat_, keep, part);

    const int nrow = this->nrow_;
    const int ncol = this->ncol_;

    out->Clear();
    out->SetDataPtrCSR(&part.row_offset, &part.col, &part.val, nnz, nrow, ncol);
}

template <typename ValueType>
bool HostMatrixCSR<ValueType>::ExtractU(BaseMatrix<ValueType>* U) const
{
    velquin_assert(U != NULL);
    velquin_assert(this->nrow_ > 0);
    velquin_assert(this->ncol_ > 0);

    HostMatrixCSR<ValueType>* cast_U = dynamic_cast<HostMatrixCSR<ValueType>*>(U);

    velquin_assert(cast_U != NULL);

    this->ExtractTriangular_(csr_kernels::keep_upper(), cast_U);

    return true;
}

template <typename ValueType>
bool HostMatrixCSR<ValueType>::ExtractUDiagonal(BaseMatrix<ValueType>* U) const
{
    velquin_assert(U != NULL);
    velquin_assert(this->nrow_ > 0);
    velquin_assert(this->ncol_ > 0);

    HostMatrixCSR<ValueType>* cast_U = dynamic_cast<HostMatrixCSR<ValueType>*>(U);

    velquin_assert(cast_U != NULL);

    this->ExtractTriangular_(csr_kernels::keep_upper_diagonal(), cast_U);

    return true;
}

template <typename ValueType>
bool HostMatrixCSR<ValueType>::ExtractL(BaseMatrix<ValueType>* L) const
{
    velquin_assert(L != NULL);
    velquin_assert(this->nrow_ > 0);
    velquin_assert(this->ncol_ > 0);

    HostMatrixCSR<ValueType>* cast_L = dynamic_cast<HostMatrixCSR<ValueType>*>(L);

    velquin_assert(cast_L != NULL);

    this->ExtractTriangular_(csr_kernels::keep_lower(), cast_L);

    return true;
}

template <typename ValueType>
bool HostMatrixCSR<ValueType>::ExtractLDiagonal(BaseMatrix<ValueType>* L) const
{
    velquin_assert(L != NULL);
    velquin_assert(this->nrow_ > 0);
    velquin_assert(this->ncol_ > 0);

    HostMatrixCSR<ValueType>* cast_L = dynamic_cast<HostMatrixCSR<ValueType>*>(L);

    velquin_assert(cast_L != NULL);

    this->ExtractTriangular_(csr_kernels::keep_lower_diagonal(), cast_L);

    return true;
}

#define VELQUIN_INSTANTIATE(T) template class HostMatrixCSR<T>;
VELQUIN_FOR_FLOAT_TYPES(VELQUIN_INSTANTIATE)
#undef VELQUIN_INSTANTIATE
} // namespace velquin
