// The BCSR storage layer: every operation the host BCSR matrix and its
// device twin both run, written once over a memory space. The block
// dimension is fixed at construction; clearing and handing the arrays out
// keep it.
#pragma once

#include "base/host/format_conversions.hpp"
#include "base/host/format_conversions.hpp"
#include "base/host/storage_layer.hpp"
#include "base/host/host_bcsr_kernels.hpp"
#include "base/matrix_formats.hpp"
#include "utils/def.hpp"
#include "utils/log.hpp"

#include <cstdint>
#include <limits>

namespace velquin
{
// Stores a sparse matrix as dense square blocks and moves it between its own arrays, a caller's
// arrays and CSR, with Space supplying allocation, release and execution. Two sets of sizes
// describe the same matrix: block counts in mat_ and scalar sizes in nrow_, ncol_ and nnz_, and
// set_sizes_ derives the second from the first. Arrays come in through allocate_, set_data_ptr_ or
// from_csr_ and go out through leave_data_ptr_ or clear_. The products hand a copy of mat_ to a
// kernel, which inherited frames run on the vectors.
template <typename T, typename Base, typename Space, typename Twin, typename HostTwin>
class BcsrLayer : public FormatLayer<T, Base, Space, Twin, HostTwin>
{
protected:
    MatrixBCSR<T, int, int> mat_;

    unsigned int format_() const { return BCSR; }

    // nnzb blocks of dimension b hold nnzb b^2 values; scalar sizes must fit int.
    static int64_t values_of_(int64_t nnzb, int b) { return nnzb * b * b; }

    // blockdim is left alone, because allocate_empty_ reads it later to split scalar sizes into
    // blocks.
    void clear_()
    {
        Space::release(&this->mat_.row_offset);
        Space::release(&this->mat_.col);
        Space::release(&this->mat_.val);

        this->mat_.nrowb = 0;
        this->mat_.ncolb = 0;
        this->mat_.nnzb = 0;

        this->nrow_ = 0;
        this->ncol_ = 0;
        this->nnz_ = 0;
    }

    // nnz_ counts every stored value, zeros inside a block included: nnzb 5, nrowb 3 and blockdim
    // 4 give nrow_ 12 and nnz_ 80.
    void set_sizes_(int64_t nnzb, int nrowb, int ncolb, int blockdim)
    {
        // Widened before multiplying, since an int product could overflow before the comparison:
        // 1000000000 block rows of dimension 3 make 3000000000, above the int limit of 2147483647.
        velquin_assert(static_cast<int64_t>(nrowb) * blockdim <= std::numeric_limits<int>::max());
        velquin_assert(static_cast<int64_t>(ncolb) * blockdim <= std::numeric_limits<int>::max());

        this->mat_.nrowb = nrowb;
        this->mat_.ncolb = ncolb;
        this->mat_.nnzb = nnzb;
        this->mat_.blockdim = blockdim;

        this->nrow_ = nrowb * blockdim;
        this->ncol_ = ncolb * blockdim;
        this->nnz_ = values_of_(nnzb, blockdim);
    }

    void allocate_(int64_t nnzb, int nrowb, int ncolb, int blockdim)
    {
        velquin_assert(nnzb >= 0);
        velquin_assert(ncolb >= 0);
        velquin_assert(nrowb >= 0);
        velquin_assert(blockdim > 1);

        this->Clear();

        Space::allocate(static_cast<int64_t>(nrowb) + 1, &this->mat_.row_offset);
        Space::allocate(nnzb, &this->mat_.col);
        Space::allocate(values_of_(nnzb, blockdim), &this->mat_.val);

        this->set_sizes_(nnzb, nrowb, ncolb, blockdim);
    }

    // Takes over the caller's arrays without copying; clear_ later gives them to Space::release,
    // so they must come from a matching allocation.
    void set_data_ptr_(int** row_offset, int** col, T** val, int64_t nnzb, int nrowb, int ncolb,
                       int blockdim)
    {
        velquin_assert(nnzb >= 0);
        velquin_assert(nrowb >= 0);
        velquin_assert(ncolb >= 0);
        velquin_assert(blockdim > 1);
        // Needed even with no blocks, as the offsets still have nrowb + 1 entries, while col and
        // val may be null then.
        velquin_assert(*row_offset != NULL);

        if(nnzb > 0)
        {
            velquin_assert(*col != NULL);
            velquin_assert(*val != NULL);
        }

        this->Clear();

        this->set_sizes_(nnzb, nrowb, ncolb, blockdim);

        this->mat_.row_offset = *row_offset;
        this->mat_.col = *col;
        this->mat_.val = *val;
    }

    void leave_data_ptr_(int** row_offset, int** col, T** val, int& blockdim)
    {
        velquin_assert(this->nrow_ >= 0);
        velquin_assert(this->ncol_ >= 0);
        velquin_assert(this->nnz_ >= 0);
        velquin_assert(this->mat_.blockdim > 1);

        *row_offset = this->mat_.row_offset;
        *col = this->mat_.col;
        *val = this->mat_.val;
        blockdim = this->mat_.blockdim;

        // Ownership has passed to the caller; a pointer left here would be released by a later
        // clear_.
        this->mat_.row_offset = NULL;
        this->mat_.col = NULL;
        this->mat_.val = NULL;
        this->mat_.nrowb = 0;
        this->mat_.ncolb = 0;
        this->mat_.nnzb = 0;

        this->nrow_ = 0;
        this->ncol_ = 0;
        this->nnz_ = 0;
    }

    template <typename Src, typename Copy> void copy_record_(const Src& cast_mat, Copy copy)
    {
        const MatrixBCSR<T, int, int>& src = cast_mat.mat_;

        if(this->nnz_ == 0)
        {
            this->AllocateBCSR(src.nnzb, src.nrowb, src.ncolb, src.blockdim);
        }

        velquin_assert(this->nnz_ == cast_mat.GetNnz());
        velquin_assert(this->nrow_ == cast_mat.GetM());
        velquin_assert(this->ncol_ == cast_mat.GetN());
        // Equal scalar sizes don't settle the block layout: a 12 by 12 matrix with 36 values can
        // be 9 blocks of dimension 2 or 4 of dimension 3.
        velquin_assert(this->mat_.nrowb == cast_mat.mat_.nrowb);
        velquin_assert(this->mat_.ncolb == cast_mat.mat_.ncolb);
        velquin_assert(this->mat_.nnzb == cast_mat.mat_.nnzb);
        velquin_assert(this->mat_.blockdim == cast_mat.mat_.blockdim);

        // The count here is at least 1 even for a source with no blocks, so a missing offset array
        // needs its own test.
        if(src.row_offset != NULL)
        {
            copy(static_cast<int64_t>(src.nrowb) + 1, src.row_offset, this->mat_.row_offset);
        }
        copy(src.nnzb, src.col, this->mat_.col);
        copy(values_of_(src.nnzb, src.blockdim), src.val, this->mat_.val);
    }

    // Empty or converted, the sizes must be multiples of the block dimension.
    bool allocate_empty_(int nrow, int ncol)
    {
        const int b = this->mat_.blockdim;
        // The b < 2 test comes first and so keeps a zero out of the remainders. With b 3, 12 by 10
        // is refused because 10 % 3 is 1.
        if(b < 2 || nrow % b != 0 || ncol % b != 0)
        {
            return false;
        }
        this->AllocateBCSR(0, nrow / b, ncol / b, b);
        return true;
    }

    bool from_csr_(int64_t nnz, int nrow, int ncol, const MatrixCSR<T, int, int>& csr)
    {
        if(!format_conversions::csr_to_bcsr<Space>(this->local_backend_, nnz, nrow, ncol, csr,
                                                   &this->mat_))
        {
            return false;
        }

        // The conversion is given only mat_ to fill; the scalar sizes follow from its block
        // counts, so nnz_ can exceed the nnz passed in.
        this->set_sizes_(this->mat_.nnzb, this->mat_.nrowb, this->mat_.ncolb, this->mat_.blockdim);
        return true;
    }

    bool to_csr_(MatrixCSR<T, int, int>* dst, int64_t* nnz_csr) const
    {
        *nnz_csr = this->nnz_;
        return format_conversions::bcsr_to_csr<Space>(this->local_backend_, this->nnz_, this->nrow_,
                                                      this->ncol_, this->mat_, dst);
    }

    void apply_(const BaseVector<T>& in, BaseVector<T>* out) const
    {
        // A local copy, because naming mat_ inside the lambda would capture this and not the
        // record.
        const MatrixBCSR<T, int, int> A = this->mat_;
        this->apply_frame_(in, out, [=](const T* x, T* y) { bcsr_kernels::spmv(A, x, y); });
    }

    void apply_add_(const BaseVector<T>& in, T scalar, BaseVector<T>* out) const
    {
        const MatrixBCSR<T, int, int> A = this->mat_;
        this->apply_add_frame_(in, out,
                               [=](const T* x, T* y) { bcsr_kernels::spmv_add(A, scalar, x, y); });
    }

    template <typename, typename, typename, typename, typename> friend class FormatLayer;
    template <typename, typename, typename, typename, typename> friend class BcsrLayer;
    friend class HostMatrixCSR<T>;
    friend class TORQAcceleratorMatrixCSR<T>;
};
} // namespace velquin
