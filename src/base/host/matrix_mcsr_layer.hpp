// The MCSR storage layer: every operation the host MCSR matrix and its
// device twin both run, written once over a memory space.
#pragma once

#include "base/host/format_conversions.hpp"
#include "base/host/format_conversions.hpp"
#include "base/host/storage_layer.hpp"
#include "base/host/host_coo_kernels.hpp"
#include "base/host/host_mcsr_kernels.hpp"
#include "base/matrix_formats.hpp"
#include "utils/def.hpp"
#include "utils/log.hpp"

#include <cstdint>
#include <limits>

namespace velquin
{
// Holds a matrix in MCSR arrays and supplies the steps that FormatLayer calls through the concrete
// class: allocation, exchange of raw arrays, copies between memory spaces, conversion from and to
// CSR, and the products. The sizes and mat_ are its state, and they change together. Off-diagonal
// entries start behind the diagonal, at index nrow, so the offsets count from nrow up to nnz. The
// offsets must be filled before a product runs, since the kernels walk the arrays by them.
template <typename T, typename Base, typename Space, typename Twin, typename HostTwin>
class McsrLayer : public FormatLayer<T, Base, Space, Twin, HostTwin>
{
protected:
    MatrixMCSR<T, int, int> mat_;

    unsigned int format_() const { return MCSR; }

    // Releases the arrays and resets the sizes, so that the object reads as a 0 x 0 matrix and can
    // be allocated again.
    void clear_()
    {
        Space::release(&this->mat_.row_offset);
        Space::release(&this->mat_.col);
        Space::release(&this->mat_.val);

        this->nrow_ = 0;
        this->ncol_ = 0;
        this->nnz_ = 0;
    }

    void allocate_(int64_t nnz, int nrow, int ncol)
    {
        velquin_assert(nnz >= 0);
        velquin_assert(ncol >= 0);
        velquin_assert(nrow >= 0);
        // The offsets are int and the last one equals nnz, so a larger count could not be stored
        // in them.
        velquin_assert(nnz <= std::numeric_limits<int>::max());
        // the first nrow values are the diagonal
        velquin_assert(nnz == 0 || nnz >= nrow);

        this->Clear();

        // For nrow 3 and nnz 7 this makes 4 offsets and 7 places in col and val: places 0 to 2
        // belong to the diagonal, places 3 to 6 to the off-diagonal entries.
        Space::allocate(static_cast<int64_t>(nrow) + 1, &this->mat_.row_offset);
        Space::allocate(nnz, &this->mat_.col);
        Space::allocate(nnz, &this->mat_.val);

        // Off-diagonal entries start behind the diagonal: every row is empty
        // until the caller fills the offsets. Without entries there is no
        // diagonal either, and the offsets are 0, so that the empty matrix
        // is written and copied as defined values.
        Space::fill(this->local_backend_, static_cast<int64_t>(nrow) + 1, this->mat_.row_offset,
                    nnz > 0 ? nrow : 0);

        this->nrow_ = nrow;
        this->ncol_ = ncol;
        this->nnz_ = nnz;
    }

    void set_data_ptr_(int** row_offset, int** col, T** val, int64_t nnz, int nrow, int ncol)
    {
        velquin_assert(nnz >= 0);
        velquin_assert(nrow >= 0);
        velquin_assert(ncol >= 0);
        velquin_assert(*row_offset != NULL);

        if(nnz > 0)
        {
            velquin_assert(*col != NULL);
            velquin_assert(*val != NULL);
            velquin_assert(nnz >= nrow);
        }

        // The old arrays go first, because the assignments below overwrite the only pointers to
        // them.
        this->Clear();

        this->nrow_ = nrow;
        this->ncol_ = ncol;
        this->nnz_ = nnz;

        // The arrays are taken over, not copied. From here on clear_ releases them, so they must
        // come from an allocation that Space::release can free.
        this->mat_.row_offset = *row_offset;
        this->mat_.col = *col;
        this->mat_.val = *val;
    }

    void leave_data_ptr_(int** row_offset, int** col, T** val)
    {
        velquin_assert(this->nrow_ >= 0);
        velquin_assert(this->ncol_ >= 0);
        velquin_assert(this->nnz_ >= 0);

        *row_offset = this->mat_.row_offset;
        *col = this->mat_.col;
        *val = this->mat_.val;

        // The record forgets the arrays without releasing them: the caller owns them now, and a
        // later clear_ must not free them a second time.
        this->mat_ = MatrixMCSR<T, int, int>();

        this->nrow_ = 0;
        this->ncol_ = 0;
        this->nnz_ = 0;
    }

    template <typename Src, typename Copy> void copy_record_(const Src& cast_mat, Copy copy)
    {
        if(this->nnz_ == 0)
        {
            this->AllocateMCSR(cast_mat.GetNnz(), cast_mat.GetM(), cast_mat.GetN());
        }

        velquin_assert(this->nnz_ == cast_mat.GetNnz());
        velquin_assert(this->nrow_ == cast_mat.GetM());
        velquin_assert(this->ncol_ == cast_mat.GetN());

        // A source may have no offset array, for instance after leave_data_ptr_. The destination
        // then keeps the offsets that its own allocation filled in.
        if(cast_mat.mat_.row_offset != NULL)
        {
            copy(static_cast<int64_t>(this->nrow_) + 1, cast_mat.mat_.row_offset,
                 this->mat_.row_offset);
        }
        copy(this->nnz_, cast_mat.mat_.col, this->mat_.col);
        copy(this->nnz_, cast_mat.mat_.val, this->mat_.val);
    }

    bool allocate_empty_(int nrow, int ncol)
    {
        this->AllocateMCSR(0, nrow, ncol);
        return true;
    }

    bool from_csr_(int64_t nnz, int nrow, int ncol, const MatrixCSR<T, int, int>& csr)
    {
        // On refusal the sizes stay as they were and the false travels up through convert_from_ to
        // the caller, which chooses another way.
        if(!format_conversions::csr_to_mcsr<Space>(this->local_backend_, nnz, nrow, ncol, csr,
                                                   &this->mat_))
        {
            return false;
        }

        this->nrow_ = nrow;
        this->ncol_ = ncol;
        this->nnz_ = nnz;
        return true;
    }

    bool to_csr_(MatrixCSR<T, int, int>* dst, int64_t* nnz_csr) const
    {
        *nnz_csr = this->nnz_;
        return format_conversions::mcsr_to_csr<Space>(this->local_backend_, this->nnz_, this->nrow_,
                                                      this->ncol_, this->mat_, dst);
    }

    // MCSR holds square matrices only, which the products assert, and its
    // off-diagonal entries run from n to nnz: other offsets (a matrix
    // allocated but not filled) would be read outside the arrays.
    void apply_(const BaseVector<T>& in, BaseVector<T>* out) const
    {
        const int n = this->nrow_;
        const int64_t nnz = this->nnz_;
        const MatrixMCSR<T, int, int> A = this->mat_;
        this->apply_frame_(in, out,
                           [=](const T* x, T* y)
                           {
                               // The checks sit inside the kernel because apply_frame_ runs it
                               // only for a matrix with entries. An empty matrix with 3 rows has
                               // row_offset[0] equal to 0, not 3, and would fail them although its
                               // product is well defined.
                               velquin_assert(this->nrow_ == this->ncol_);
                               velquin_assert(A.row_offset[0] == n);
                               velquin_assert(A.row_offset[n] == nnz);
                               mcsr_kernels::spmv(n, A, x, y);
                           });
    }

    void apply_add_(const BaseVector<T>& in, T scalar, BaseVector<T>* out) const
    {
        const int n = this->nrow_;
        const int64_t nnz = this->nnz_;
        const MatrixMCSR<T, int, int> A = this->mat_;
        this->apply_add_frame_(in, out,
                               [=](const T* x, T* y)
                               {
                                   velquin_assert(this->nrow_ == this->ncol_);
                                   velquin_assert(A.row_offset[0] == n);
                                   velquin_assert(A.row_offset[n] == nnz);
                                   mcsr_kernels::spmv_add(n, A, scalar, x, y);
                               });
    }

    template <typename, typename, typename, typename, typename> friend class FormatLayer;
    // copy_record_ reads mat_ of a source in another memory space, which is a different
    // instantiation of this template.
    template <typename, typename, typename, typename, typename> friend class McsrLayer;
    friend class HostMatrixCSR<T>;
    friend class TORQAcceleratorMatrixCSR<T>;
};
} // namespace velquin
