// The HYB storage layer: every operation that the host HYB matrix and the
// emulated accelerator's HYB matrix both run, written once over the memory
// space of their arrays. HYB has no raw-array exchange.
#pragma once

#include "base/backend_manager.hpp"
#include "base/host/storage_layer.hpp"
#include "base/host/host_hyb_kernels.hpp"
#include "base/matrix_formats.hpp"

#include <cstdint>

namespace velquin
{
template <typename ValueType, typename Base, typename Space, typename Twin, typename HostTwin>
class HybLayer : public FormatLayer<ValueType, Base, Space, Twin, HostTwin>
{
public:
    int GetELLMaxRow() const { return this->mat_.ELL.max_row; }
    int64_t GetELLNnz() const { return this->ell_nnz_; }
    int64_t GetCOONnz() const { return this->coo_nnz_; }

protected:
    void clear_()
    {
        Space::release(&this->mat_.ELL.col);
        Space::release(&this->mat_.ELL.val);
        Space::release(&this->mat_.COO.row);
        Space::release(&this->mat_.COO.col);
        Space::release(&this->mat_.COO.val);

        this->mat_.ELL.max_row = 0;
        this->ell_nnz_ = 0;
        this->coo_nnz_ = 0;

        this->nrow_ = 0;
        this->ncol_ = 0;
        this->nnz_ = 0;
    }

    // Sizes widened to 64 bits, so that the product in the check cannot overflow.
    void allocate_(int64_t ell_nnz, int64_t coo_nnz, int64_t ell_max_row, int64_t nrow,
                   int64_t ncol)
    {
        velquin_assert(ell_nnz >= 0);
        velquin_assert(coo_nnz >= 0);
        velquin_assert(ell_max_row >= 0);
        velquin_assert(ncol >= 0);
        velquin_assert(nrow >= 0);

        this->clear_();

        this->nrow_ = static_cast<int>(nrow);
        this->ncol_ = static_cast<int>(ncol);

        velquin_assert(ell_nnz == ell_max_row * nrow);

        Space::allocate(ell_nnz, &this->mat_.ELL.val);
        Space::allocate(ell_nnz, &this->mat_.ELL.col);
        Space::allocate(coo_nnz, &this->mat_.COO.row);
        Space::allocate(coo_nnz, &this->mat_.COO.col);
        Space::allocate(coo_nnz, &this->mat_.COO.val);

        this->mat_.ELL.max_row = static_cast<int>(ell_max_row);
        this->ell_nnz_ = ell_nnz;
        this->coo_nnz_ = coo_nnz;
        this->nnz_ = ell_nnz + coo_nnz;
    }

    // A copy of a HYB matrix of any memory space into this one: an empty
    // destination takes the source's sizes, any other must have them.
    template <typename Src, typename Copy> void copy_record_(const Src& src, Copy copy)
    {
        const Src* cast_mat = &src;

        if(this->nnz_ == 0)
        {
            this->allocate_(cast_mat->ell_nnz_, cast_mat->coo_nnz_, cast_mat->mat_.ELL.max_row,
                            cast_mat->nrow_, cast_mat->ncol_);
        }

        velquin_assert(this->nnz_ == cast_mat->nnz_);
        velquin_assert(this->ell_nnz_ == cast_mat->ell_nnz_);
        velquin_assert(this->coo_nnz_ == cast_mat->coo_nnz_);
        velquin_assert(this->nrow_ == cast_mat->nrow_);
        velquin_assert(this->ncol_ == cast_mat->ncol_);

        const auto& ell = cast_mat->mat_.ELL;
        const auto& coo = cast_mat->mat_.COO;

        this->mat_.ELL.max_row = ell.max_row;
        copy(this->ell_nnz_, ell.col, this->mat_.ELL.col);
        copy(this->ell_nnz_, ell.val, this->mat_.ELL.val);
        copy(this->coo_nnz_, coo.row, this->mat_.COO.row);
        copy(this->coo_nnz_, coo.col, this->mat_.COO.col);
        copy(this->coo_nnz_, coo.val, this->mat_.COO.val);
    }

    // The conversion frame: an empty matrix of a size, this matrix from the
    // CSR record of this memory space (the cleared record has ELL width 0,
    // so the conversion chooses it), and this matrix into an empty one.
    bool allocate_empty_(int nrow, int ncol)
    {
        this->allocate_(0, 0, 0, nrow, ncol);
        return true;
    }

    bool from_csr_(int64_t nnz, int nrow, int ncol, const MatrixCSR<ValueType, int, int>& csr)
    {
        int64_t nnz_hyb = 0;
        int64_t nnz_ell = 0;
        int64_t nnz_coo = 0;
        hyb_kernels::from_csr<Space>(this->local_backend_, nnz, nrow, ncol, csr, &this->mat_,
                                     &nnz_hyb, &nnz_ell, &nnz_coo);

        this->nrow_ = nrow;
        this->ncol_ = ncol;
        this->nnz_ = nnz_hyb;
        this->ell_nnz_ = nnz_ell;
        this->coo_nnz_ = nnz_coo;

        return true;
    }

    bool to_csr_(MatrixCSR<ValueType, int, int>* dst, int64_t* nnz_csr) const
    {
        return hyb_kernels::to_csr<Space>(this->local_backend_, this->nnz_, this->nrow_,
                                          this->ncol_, this->ell_nnz_, this->coo_nnz_, this->mat_,
                                          dst, nnz_csr);
    }

    void apply_(const BaseVector<ValueType>& in, BaseVector<ValueType>* out) const
    {
        const int nrow = this->nrow_;
        const int ncol = this->ncol_;
        const int64_t ell_nnz = this->ell_nnz_;
        const int64_t coo_nnz = this->coo_nnz_;
        const MatrixHYB<ValueType, int, int> A = this->mat_;
        this->apply_frame_(in, out,
                           [=](const ValueType* x, ValueType* y)
                           { hyb_kernels::spmv(nrow, ncol, ell_nnz, coo_nnz, A, x, y); });
    }

    void apply_add_(const BaseVector<ValueType>& in, ValueType scalar,
                    BaseVector<ValueType>* out) const
    {
        const int nrow = this->nrow_;
        const int ncol = this->ncol_;
        const int64_t ell_nnz = this->ell_nnz_;
        const int64_t coo_nnz = this->coo_nnz_;
        const MatrixHYB<ValueType, int, int> A = this->mat_;
        this->apply_add_frame_(
            in, out,
            [=](const ValueType* x, ValueType* y)
            { hyb_kernels::spmv_add(nrow, ncol, ell_nnz, coo_nnz, A, scalar, x, y); });
    }

    MatrixHYB<ValueType, int, int> mat_;

    int64_t ell_nnz_ = 0;
    int64_t coo_nnz_ = 0;

    template <typename, typename, typename, typename, typename> friend class FormatLayer;
    template <typename, typename, typename, typename, typename> friend class HybLayer;
    friend class HostMatrixCSR<ValueType>;
    friend class TORQAcceleratorMatrixCSR<ValueType>;
};
} // namespace velquin
