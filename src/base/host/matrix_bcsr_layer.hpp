// The BCSR storage layer: every operation the host BCSR matrix and its
// device twin both run, written once over a memory space. The block
// dimension is fixed at construction; clearing and handing the arrays out
// keep it.
#pragma once

#include "base/host/storage_layer.hpp"
#include "base/host/host_bcsr_kernels.hpp"
#include "base/matrix_formats.hpp"
#include "utils/def.hpp"
#include "utils/log.hpp"

#include <cstdint>
#include <limits>

namespace velquin
{
template <typename T, typename Base, typename Space, typename Twin, typename HostTwin>
class BcsrLayer : public FormatLayer<T, Base, Space, Twin, HostTwin>
{
protected:
    MatrixBCSR<T, int, int> mat_;

    unsigned int format_() const { return BCSR; }

    // nnzb blocks of dimension b hold nnzb b^2 values; scalar sizes must fit int.
    static int64_t values_of_(int64_t nnzb, int b) { return nnzb * b * b; }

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

    void set_sizes_(int64_t nnzb, int nrowb, int ncolb, int blockdim)
    {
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

    void set_data_ptr_(int** row_offset, int** col, T** val, int64_t nnzb, int nrowb, int ncolb,
                       int blockdim)
    {
        velquin_assert(nnzb >= 0);
        velquin_assert(nrowb >= 0);
        velquin_assert(ncolb >= 0);
        velquin_assert(blockdim > 1);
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
        velquin_assert(this->mat_.nrowb == cast_mat.mat_.nrowb);
        velquin_assert(this->mat_.ncolb == cast_mat.mat_.ncolb);
        velquin_assert(this->mat_.nnzb == cast_mat.mat_.nnzb);
        velquin_assert(this->mat_.blockdim == cast_mat.mat_.blockdim);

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
        if(b < 2 || nrow % b != 0 || ncol % b != 0)
        {
            return false;
        }
        this->AllocateBCSR(0, nrow / b, ncol / b, b);
        return true;
    }

    bool from_csr_(int64_t, int nrow, int ncol, const MatrixCSR<T, int, int>& csr)
    {
        const int b = this->mat_.blockdim;

        velquin_assert(b > 1);

        if(nrow % b != 0 || ncol % b != 0)
        {
            return false;
        }

        const int mb = nrow / b;
        const int nb = ncol / b;

        // Scratch sized by the block columns, never by the entries.
        bool* flag = NULL;
        int* list = NULL;
        Space::allocate(nb, &flag);
        Space::allocate(nb, &list);
        Space::allocate(static_cast<int64_t>(mb) + 1, &this->mat_.row_offset);

        int64_t nnzb = 0;
        int* row_offset = this->mat_.row_offset;
        Space::run(this->local_backend_,
                   [&] { nnzb = bcsr_kernels::count_blocks(mb, b, csr, row_offset, flag, list); });

        velquin_assert(values_of_(nnzb, b) <= std::numeric_limits<int>::max());

        Space::allocate(nnzb, &this->mat_.col);
        Space::allocate(values_of_(nnzb, b), &this->mat_.val);
        Space::fill(this->local_backend_, nb, list, -1);

        const MatrixBCSR<T, int, int>& dst = this->mat_;
        Space::run(this->local_backend_,
                   [&]
                   {
                       bcsr_kernels::fill_blocks(mb, b, csr, dst, list);
                       bcsr_kernels::sort_blocks(mb, b, dst);
                   });

        Space::release(&flag);
        Space::release(&list);

        this->set_sizes_(nnzb, mb, nb, b);

        return true;
    }

    // Fills an empty CSR record of this side with every block value.
    bool to_csr_(MatrixCSR<T, int, int>* dst, int64_t* nnz_csr) const
    {
        const int64_t nnz = this->nnz_;
        const int nrow = this->nrow_;

        velquin_assert(nnz <= std::numeric_limits<int>::max());

        Space::allocate(static_cast<int64_t>(nrow) + 1, &dst->row_offset);
        Space::allocate(nnz, &dst->col);
        Space::allocate(nnz, &dst->val);

        const MatrixBCSR<T, int, int>& src = this->mat_;
        Space::run(this->local_backend_, [&] { bcsr_kernels::to_csr(src, *dst); });

        *nnz_csr = nnz;
        return true;
    }

    void apply_(const BaseVector<T>& in, BaseVector<T>* out) const
    {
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
