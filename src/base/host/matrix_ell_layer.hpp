// The ELL storage layer: every operation that the host ELL matrix and the
// emulated accelerator's ELL matrix both run, written once over the memory
// space of their arrays.
#pragma once

#include "base/backend_manager.hpp"
#include "base/host/storage_layer.hpp"
#include "base/host/host_ell_kernels.hpp"
#include "base/matrix_formats.hpp"

#include <cstdint>

namespace velquin
{
template <typename ValueType, typename Base, typename Space, typename Twin, typename HostTwin>
class EllLayer : public FormatLayer<ValueType, Base, Space, Twin, HostTwin>
{
public:
    int GetMaxRow() const { return this->mat_.max_row; }

protected:
    // Sizes widened to 64 bits, so that the products in the checks cannot overflow.
    void clear_()
    {
        Space::release(&this->mat_.col);
        Space::release(&this->mat_.val);

        this->nrow_ = 0;
        this->ncol_ = 0;
        this->nnz_ = 0;
    }

    void allocate_(int64_t nnz, int64_t nrow, int64_t ncol, int64_t max_row)
    {
        velquin_assert(nnz >= 0);
        velquin_assert(ncol >= 0);
        velquin_assert(nrow >= 0);
        velquin_assert(max_row >= 0);
        velquin_assert(nnz == max_row * nrow);

        this->clear_();

        Space::allocate(nnz, &this->mat_.val);
        Space::allocate(nnz, &this->mat_.col);

        this->mat_.max_row = static_cast<int>(max_row);
        this->nrow_ = static_cast<int>(nrow);
        this->ncol_ = static_cast<int>(ncol);
        this->nnz_ = nnz;
    }

    void set_data_ptr_(int** col, ValueType** val, int64_t nnz, int64_t nrow, int64_t ncol,
                       int64_t max_row)
    {
        velquin_assert(nnz >= 0);
        velquin_assert(nrow >= 0);
        velquin_assert(ncol >= 0);
        velquin_assert(max_row >= 0);
        velquin_assert(max_row * nrow == nnz);

        if(nnz > 0)
        {
            velquin_assert(*col != NULL);
            velquin_assert(*val != NULL);
        }

        this->clear_();

        this->mat_.max_row = static_cast<int>(max_row);
        this->nrow_ = static_cast<int>(nrow);
        this->ncol_ = static_cast<int>(ncol);
        this->nnz_ = nnz;

        this->mat_.col = *col;
        this->mat_.val = *val;
    }

    void leave_data_ptr_(int** col, ValueType** val, int& max_row)
    {
        velquin_assert(this->nrow_ >= 0);
        velquin_assert(this->ncol_ >= 0);
        velquin_assert(this->nnz_ >= 0);
        velquin_assert(this->mat_.max_row >= 0);
        velquin_assert(int64_t(this->mat_.max_row) * this->nrow_ == this->nnz_);

        *col = this->mat_.col;
        *val = this->mat_.val;
        max_row = this->mat_.max_row;

        this->mat_.col = NULL;
        this->mat_.val = NULL;
        this->mat_.max_row = 0;

        this->nrow_ = 0;
        this->ncol_ = 0;
        this->nnz_ = 0;
    }

    // A copy of an ELL matrix of any memory space into this one: an empty
    // destination takes the source's sizes, any other must have them.
    template <typename Src, typename Copy> void copy_record_(const Src& src, Copy copy)
    {
        const Src* cast_mat = &src;

        if(this->nnz_ == 0)
        {
            this->allocate_(cast_mat->nnz_, cast_mat->nrow_, cast_mat->ncol_,
                            cast_mat->mat_.max_row);
        }

        velquin_assert(this->nnz_ == cast_mat->nnz_);
        velquin_assert(this->nrow_ == cast_mat->nrow_);
        velquin_assert(this->ncol_ == cast_mat->ncol_);

        this->mat_.max_row = cast_mat->mat_.max_row;
        copy(this->nnz_, cast_mat->mat_.col, this->mat_.col);
        copy(this->nnz_, cast_mat->mat_.val, this->mat_.val);
    }

    // The conversion frame: an empty matrix of a size, and this matrix from
    // the CSR record of this memory space.
    bool allocate_empty_(int nrow, int ncol)
    {
        this->allocate_(0, nrow, ncol, 0);
        return true;
    }

    bool from_csr_(int64_t nnz, int nrow, int ncol, const MatrixCSR<ValueType, int, int>& csr)
    {
        int64_t nnz_ell = 0;
        if(!ell_kernels::from_csr<Space>(this->local_backend_, nnz, nrow, ncol, csr, &this->mat_,
                                         &nnz_ell))
        {
            return false;
        }

        this->nrow_ = nrow;
        this->ncol_ = ncol;
        this->nnz_ = nnz_ell;

        return true;
    }

    // This matrix in CSR, into an empty record of the same memory space.
    bool to_csr_(MatrixCSR<ValueType, int, int>* dst, int64_t* nnz_csr) const
    {
        return ell_kernels::to_csr<Space>(this->local_backend_, this->nnz_, this->nrow_,
                                          this->ncol_, this->mat_, dst, nnz_csr);
    }

    void apply_(const BaseVector<ValueType>& in, BaseVector<ValueType>* out) const
    {
        const int nrow = this->nrow_;
        const MatrixELL<ValueType, int, int> A = this->mat_;
        this->apply_frame_(
            in, out, [=](const ValueType* x, ValueType* y) { ell_kernels::spmv(nrow, A, x, y); });
    }

    void apply_add_(const BaseVector<ValueType>& in, ValueType scalar,
                    BaseVector<ValueType>* out) const
    {
        const int nrow = this->nrow_;
        const MatrixELL<ValueType, int, int> A = this->mat_;
        this->apply_add_frame_(in, out,
                               [=](const ValueType* x, ValueType* y)
                               { ell_kernels::spmv_add(nrow, A, scalar, x, y); });
    }

    MatrixELL<ValueType, int, int> mat_;

    template <typename, typename, typename, typename, typename> friend class FormatLayer;
    template <typename, typename, typename, typename, typename> friend class EllLayer;
    friend class HostMatrixCSR<ValueType>;
    friend class TORQAcceleratorMatrixCSR<ValueType>;
};
} // namespace velquin
