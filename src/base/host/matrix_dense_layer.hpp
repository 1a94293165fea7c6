// The DENSE storage layer: every operation the host dense matrix and its
// device twin both run, written once over a memory space. The values are
// column-major; every count and position is formed in 64 bits.
#pragma once

#include "base/host/format_conversions.hpp"
#include "base/host/format_conversions.hpp"
#include "base/host/storage_layer.hpp"
#include "base/host/host_dense_kernels.hpp"
#include "base/matrix_formats.hpp"
#include "utils/def.hpp"
#include "utils/log.hpp"

#include <cstdint>
#include <limits>

namespace velquin
{
// Holds a full matrix as one value array and runs products and row or column access on it through
// the dense kernels. nnz_ is derived from the dimensions as nrow_ * ncol_, so zeros count as
// stored values and no separate count is needed to allocate. The vector and matrix operations
// check sizes first, copy pointers and dimensions into locals and hand a lambda to Space::run or
// to an inherited frame. Conversion to CSR can drop entries, unless csr_keeps_every_entry_ is set.
template <typename T, typename Base, typename Space, typename Twin, typename HostTwin>
class DenseLayer : public FormatLayer<T, Base, Space, Twin, HostTwin>
{
protected:
    // Entry (i, j) lies at j * nrow_ + i, so in a 3 by 2 matrix entry (1, 1) is val[4].
    MatrixDENSE<T> mat_;
    // Set for a matrix about to be converted to CSR only to have its stored
    // values changed there: the CSR form then holds every entry.
    bool csr_keeps_every_entry_ = false;

    // Both factors are widened first: 50000 by 50000 is 2500000000 values, more than an int can
    // hold.
    static int64_t values_of_(int nrow, int ncol)
    {
        return static_cast<int64_t>(nrow) * static_cast<int64_t>(ncol);
    }

    unsigned int format_() const { return DENSE; }

    // csr_keeps_every_entry_ isn't reset here and outlives the arrays.
    void clear_()
    {
        Space::release(&this->mat_.val);

        this->nrow_ = 0;
        this->ncol_ = 0;
        this->nnz_ = 0;
    }

    void allocate_(int nrow, int ncol)
    {
        velquin_assert(ncol >= 0);
        velquin_assert(nrow >= 0);

        this->Clear();

        Space::allocate(values_of_(nrow, ncol), &this->mat_.val);

        this->nrow_ = nrow;
        this->ncol_ = ncol;
        this->nnz_ = values_of_(nrow, ncol);
    }

    // The array is adopted, not copied: it must hold nrow * ncol values in column order and suit
    // Space::release, which clear_ calls on it.
    void set_data_ptr_(T** val, int nrow, int ncol)
    {
        velquin_assert(nrow >= 0);
        velquin_assert(ncol >= 0);

        if(values_of_(nrow, ncol) > 0)
        {
            velquin_assert(*val != NULL);
        }

        this->Clear();

        this->nrow_ = nrow;
        this->ncol_ = ncol;
        this->nnz_ = values_of_(nrow, ncol);
        this->mat_.val = *val;
    }

    void leave_data_ptr_(T** val)
    {
        velquin_assert(this->nrow_ >= 0);
        velquin_assert(this->ncol_ >= 0);
        velquin_assert(this->nnz_ >= 0);
        velquin_assert(this->nnz_ == values_of_(this->nrow_, this->ncol_));

        *val = this->mat_.val;
        // The caller owns the array now, and clear_ must not find it here.
        this->mat_.val = NULL;

        this->nrow_ = 0;
        this->ncol_ = 0;
        this->nnz_ = 0;
    }

    template <typename Src, typename Copy> void copy_record_(const Src& cast_mat, Copy copy)
    {
        if(this->nnz_ == 0)
        {
            this->AllocateDENSE(cast_mat.GetM(), cast_mat.GetN());
        }

        velquin_assert(this->nnz_ == cast_mat.GetNnz());
        // Needed beside the count, since 2 by 6 and 3 by 4 both hold 12 values.
        velquin_assert(this->nrow_ == cast_mat.GetM());
        velquin_assert(this->ncol_ == cast_mat.GetN());

        copy(this->nnz_, cast_mat.mat_.val, this->mat_.val);
    }

    bool allocate_empty_(int nrow, int ncol)
    {
        // Without entries the matrix still stores all nrow * ncol values, so this can allocate a
        // large array.
        this->AllocateDENSE(nrow, ncol);
        return true;
    }

    bool from_csr_(int64_t nnz, int nrow, int ncol, const MatrixCSR<T, int, int>& csr)
    {
        format_conversions::csr_to_dense<Space>(this->local_backend_, nnz, nrow, ncol, csr,
                                                &this->mat_);

        this->nrow_ = nrow;
        this->ncol_ = ncol;
        // nnz is the CSR count and isn't kept: 3 entries in a 4 by 5 matrix become nnz_ 20.
        this->nnz_ = values_of_(nrow, ncol);
        return true;
    }

    bool to_csr_(MatrixCSR<T, int, int>* dst, int64_t* nnz) const
    {
        // The conversion reports the count itself, because nnz_ is only an upper bound when zeros
        // are left out. With the flag set, a 4 by 5 matrix gives 20 entries.
        return format_conversions::dense_to_csr<Space>(this->local_backend_, this->nrow_,
                                                       this->ncol_, this->mat_, dst, nnz,
                                                       this->csr_keeps_every_entry_);
    }

    void apply_(const BaseVector<T>& in, BaseVector<T>* out) const
    {
        const int nrow = this->nrow_;
        const int ncol = this->ncol_;
        // A local pointer for the lambda to capture by value; naming mat_ there would capture
        // this.
        const T* val = this->mat_.val;
        this->apply_frame_(in, out,
                           [=](const T* x, T* y) { dense_kernels::gemv(nrow, ncol, val, x, y); });
    }

    void apply_add_(const BaseVector<T>& in, T scalar, BaseVector<T>* out) const
    {
        const int nrow = this->nrow_;
        const int ncol = this->ncol_;
        const T* val = this->mat_.val;
        this->apply_add_frame_(in, out,
                               [=](const T* x, T* y)
                               { dense_kernels::gemv_add(nrow, ncol, val, scalar, x, y); });
    }

    // this = A B; this matrix must already have A's rows and B's columns.
    bool mat_mat_mult_(const BaseMatrix<T>& A, const BaseMatrix<T>& B)
    {
        // The product is written to c while a and b are still being read, so the target can't be
        // an operand.
        velquin_assert((this != &A) && (this != &B));

        // Gives null for an operand that isn't a Twin, which the asserts below refuse.
        const Twin* cast_mat_A = dynamic_cast<const Twin*>(&A);
        const Twin* cast_mat_B = dynamic_cast<const Twin*>(&B);

        velquin_assert(cast_mat_A != NULL);
        velquin_assert(cast_mat_B != NULL);
        velquin_assert(cast_mat_A->GetN() == cast_mat_B->GetM());
        // the target is written in full: it must have the product's size
        velquin_assert(this->nrow_ == cast_mat_A->GetM() && this->ncol_ == cast_mat_B->GetN());

        const int m = cast_mat_A->GetM();
        const int n = cast_mat_B->GetN();
        const int k = cast_mat_A->GetN();
        const T* a = cast_mat_A->mat_.val;
        const T* b = cast_mat_B->mat_.val;
        T* c = this->mat_.val;
        Space::run(this->local_backend_, [=] { dense_kernels::gemm(m, n, k, a, b, c); });

        return true;
    }

    bool replace_column_vector_(int idx, const BaseVector<T>& vec)
    {
        velquin_assert(vec.GetSize() == this->nrow_);

        // With no values there may be no valid idx, so the range is checked only inside.
        if(this->GetNnz() > 0)
        {
            velquin_assert(idx >= 0 && idx < this->ncol_);

            const T* v = this->vector_(vec);
            const int nrow = this->nrow_;
            T* val = this->mat_.val;
            // A column is contiguous, so nrow and idx locate it: column 2 of a 3-row matrix is
            // val[6] to val[8].
            Space::run(this->local_backend_,
                       [=] { dense_kernels::replace_column(nrow, idx, v, val); });
        }

        return true;
    }

    bool replace_row_vector_(int idx, const BaseVector<T>& vec)
    {
        velquin_assert(vec.GetSize() == this->ncol_);

        if(this->GetNnz() > 0)
        {
            velquin_assert(idx >= 0 && idx < this->nrow_);

            const T* v = this->vector_(vec);
            const int nrow = this->nrow_;
            const int ncol = this->ncol_;
            T* val = this->mat_.val;
            // Row entries lie nrow apart, so the kernel needs both dimensions: row 1 of a 3 by 4
            // matrix is val[1], val[4], val[7] and val[10].
            Space::run(this->local_backend_,
                       [=] { dense_kernels::replace_row(nrow, ncol, idx, v, val); });
        }

        return true;
    }

    // vec must already have nrow_ elements; nothing here resizes it.
    bool extract_column_vector_(int idx, BaseVector<T>* vec) const
    {
        velquin_assert(vec != NULL);
        velquin_assert(vec->GetSize() == this->nrow_);

        if(this->GetNnz() > 0)
        {
            velquin_assert(idx >= 0 && idx < this->ncol_);

            T* v = this->vector_(vec);
            const int nrow = this->nrow_;
            const T* val = this->mat_.val;
            Space::run(this->local_backend_,
                       [=] { dense_kernels::extract_column(nrow, idx, val, v); });
        }

        return true;
    }

    bool extract_row_vector_(int idx, BaseVector<T>* vec) const
    {
        velquin_assert(vec != NULL);
        velquin_assert(vec->GetSize() == this->ncol_);

        if(this->GetNnz() > 0)
        {
            velquin_assert(idx >= 0 && idx < this->nrow_);

            // Writable data of vec, filled by the kernel; the matrix's own values are only read.
            T* v = this->vector_(vec);
            const int nrow = this->nrow_;
            const int ncol = this->ncol_;
            const T* val = this->mat_.val;
            Space::run(this->local_backend_,
                       [=] { dense_kernels::extract_row(nrow, ncol, idx, val, v); });
        }

        return true;
    }

    template <typename, typename, typename, typename, typename> friend class FormatLayer;
    template <typename, typename, typename, typename, typename> friend class DenseLayer;
    friend class HostMatrixCSR<T>;
    friend class TORQAcceleratorMatrixCSR<T>;
};
} // namespace velquin
