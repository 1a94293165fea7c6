// The DIA storage layer: every operation that the host DIA matrix and the
// emulated accelerator's DIA matrix both run, written once over the memory
// space of their arrays.
#pragma once

#include "base/backend_manager.hpp"
#include "base/host/storage_layer.hpp"
#include "base/host/host_dia_kernels.hpp"
#include "base/matrix_formats.hpp"

#include <algorithm>
#include <cstdint>

namespace velquin
{
template <typename ValueType, typename Base, typename Space, typename Twin, typename HostTwin>
class DiaLayer : public FormatLayer<ValueType, Base, Space, Twin, HostTwin>
{
public:
    int GetNDiag() const { return this->mat_.num_diag; }

protected:
    // Sizes widened to 64 bits, so that the products in the checks cannot overflow.
    void clear_()
    {
        Space::release(&this->mat_.offset);
        Space::release(&this->mat_.val);

        this->mat_.num_diag = 0;

        this->nrow_ = 0;
        this->ncol_ = 0;
        this->nnz_ = 0;
    }

    void allocate_(int64_t nnz, int64_t nrow, int64_t ncol, int64_t ndiag)
    {
        velquin_assert(nnz >= 0);
        velquin_assert(ncol >= 0);
        velquin_assert(nrow >= 0);
        velquin_assert(ndiag >= 0);
        // the products and conversions read max(nrow, ncol) slots per diagonal
        velquin_assert(nnz == std::max(nrow, ncol) * ndiag);

        this->clear_();

        Space::allocate(nnz, &this->mat_.val);
        Space::allocate(ndiag, &this->mat_.offset);

        this->mat_.num_diag = static_cast<int>(ndiag);
        this->nrow_ = static_cast<int>(nrow);
        this->ncol_ = static_cast<int>(ncol);
        this->nnz_ = nnz;
    }

    void set_data_ptr_(int** offset, ValueType** val, int64_t nnz, int64_t nrow, int64_t ncol,
                       int64_t num_diag)
    {
        velquin_assert(nnz >= 0);
        velquin_assert(nrow >= 0);
        velquin_assert(ncol >= 0);
        velquin_assert(num_diag >= 0);

        if(num_diag > 0)
        {
            velquin_assert(*offset != NULL);
        }

        if(nnz > 0)
        {
            velquin_assert(*val != NULL);
        }

        if(nrow < ncol)
        {
            velquin_assert(nnz == ncol * num_diag);
        }
        else
        {
            velquin_assert(nnz == nrow * num_diag);
        }

        this->clear_();

        this->mat_.num_diag = static_cast<int>(num_diag);
        this->nrow_ = static_cast<int>(nrow);
        this->ncol_ = static_cast<int>(ncol);
        this->nnz_ = nnz;

        this->mat_.offset = *offset;
        this->mat_.val = *val;
    }

    void leave_data_ptr_(int** offset, ValueType** val, int& num_diag)
    {
        velquin_assert(this->nrow_ >= 0);
        velquin_assert(this->ncol_ >= 0);
        velquin_assert(this->nnz_ >= 0);
        velquin_assert(this->mat_.num_diag >= 0);

        if(this->nrow_ < this->ncol_)
        {
            velquin_assert(this->nnz_ == int64_t(this->ncol_) * this->mat_.num_diag);
        }
        else
        {
            velquin_assert(this->nnz_ == int64_t(this->nrow_) * this->mat_.num_diag);
        }

        *offset = this->mat_.offset;
        *val = this->mat_.val;
        num_diag = this->mat_.num_diag;

        this->mat_.offset = NULL;
        this->mat_.val = NULL;
        this->mat_.num_diag = 0;

        this->nrow_ = 0;
        this->ncol_ = 0;
        this->nnz_ = 0;
    }

    // A copy of a DIA matrix of any memory space into this one: an empty
    // destination takes the source's sizes, any other must have them,
    // including the number of diagonals, so that no offset is read past the
    // source's.
    template <typename Src, typename Copy> void copy_record_(const Src& src, Copy copy)
    {
        const Src* cast_mat = &src;

        if(this->nnz_ == 0)
        {
            this->allocate_(cast_mat->nnz_, cast_mat->nrow_, cast_mat->ncol_,
                            cast_mat->mat_.num_diag);
        }

        velquin_assert(this->nnz_ == cast_mat->nnz_);
        velquin_assert(this->nrow_ == cast_mat->nrow_);
        velquin_assert(this->ncol_ == cast_mat->ncol_);
        velquin_assert(this->mat_.num_diag == cast_mat->mat_.num_diag);

        copy(this->nnz_, cast_mat->mat_.val, this->mat_.val);
        copy(this->mat_.num_diag, cast_mat->mat_.offset, this->mat_.offset);
    }

    // The conversion frame: an empty matrix of a size, this matrix from the
    // CSR record of this memory space, and this matrix into an empty one.
    bool allocate_empty_(int nrow, int ncol)
    {
        this->allocate_(0, nrow, ncol, 0);
        return true;
    }

    bool from_csr_(int64_t nnz, int nrow, int ncol, const MatrixCSR<ValueType, int, int>& csr)
    {
        int64_t nnz_dia = 0;
        if(!dia_kernels::from_csr<Space>(this->local_backend_, nnz, nrow, ncol, csr, &this->mat_,
                                         &nnz_dia))
        {
            return false;
        }

        this->nrow_ = nrow;
        this->ncol_ = ncol;
        this->nnz_ = nnz_dia;

        return true;
    }

    bool to_csr_(MatrixCSR<ValueType, int, int>* dst, int64_t* nnz_csr) const
    {
        return dia_kernels::to_csr<Space>(this->local_backend_, this->nnz_, this->nrow_,
                                          this->ncol_, this->mat_, dst, nnz_csr);
    }

    void apply_(const BaseVector<ValueType>& in, BaseVector<ValueType>* out) const
    {
        const int nrow = this->nrow_;
        const int ncol = this->ncol_;
        const MatrixDIA<ValueType, int, int> A = this->mat_;
        this->apply_frame_(in, out,
                           [=](const ValueType* x, ValueType* y)
                           { dia_kernels::spmv(nrow, ncol, A, x, y); });
    }

    void apply_add_(const BaseVector<ValueType>& in, ValueType scalar,
                    BaseVector<ValueType>* out) const
    {
        const int nrow = this->nrow_;
        const int ncol = this->ncol_;
        const MatrixDIA<ValueType, int, int> A = this->mat_;
        this->apply_add_frame_(in, out,
                               [=](const ValueType* x, ValueType* y)
                               { dia_kernels::spmv_add(nrow, ncol, A, scalar, x, y); });
    }

    MatrixDIA<ValueType, int, int> mat_;

    template <typename, typename, typename, typename, typename> friend class FormatLayer;
    template <typename, typename, typename, typename, typename> friend class DiaLayer;
    friend class HostMatrixCSR<ValueType>;
    friend class TORQAcceleratorMatrixCSR<ValueType>;
};
} // namespace velquin
