// The CSR layer shared by HostMatrixCSR and TORQAcceleratorMatrixCSR: the
// storage record in a memory space (HostSpace or TorqSpace) and every
// operation both backends run natively, written once: checks, casts, size
// rules and the calls into the CSR kernels. Each class states which of them
// it exposes by a one-line forward to the member here (name_()); on the
// device, that list in its header is the device's native CSR set.
//
// A new format follows the same pattern: a <format>_storage.hpp layer over
// its record, templated on the interface base, the space, the concrete class
// (operand casts) and the vector class of the same space; a host class
// adding its host-only operations, and a device class listing the forwards
// it exposes natively (every other slot keeps the interface default, so the
// front end falls back to the host).
#pragma once

#include "base/base_matrix.hpp"
#include "base/base_vector.hpp"
#include "base/host/host_csr_kernels.hpp"
#include "base/host/host_csr_structure_kernels.hpp"
#include "utils/allocate_free.hpp"
#include "base/matrix_formats.hpp"
#include "utils/def.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace velquin
{
template <typename ValueType, typename Base, typename Space, typename Twin,
          template <typename> class VectorTwin>
class CsrStorage : public Base
{
protected:
    CsrStorage()
    {
        this->mat_.row_offset = NULL;
        this->mat_.col = NULL;
        this->mat_.val = NULL;
    }

    // The arrays: nrow_ + 1 offsets, nnz_ columns and values, in the space.
    MatrixCSR<ValueType, int, int> mat_;

    void clear_storage_()
    {
        Space::release(&this->mat_.row_offset);
        Space::release(&this->mat_.col);
        Space::release(&this->mat_.val);

        this->nrow_ = 0;
        this->ncol_ = 0;
        this->nnz_ = 0;
    }

    static void check_sizes_(int64_t nnz, int nrow, int ncol)
    {
        velquin_assert(nnz >= 0);
        velquin_assert(ncol >= 0);
        velquin_assert(nrow >= 0);
        // nrow + 1 row offsets
        velquin_assert(nrow < std::numeric_limits<int>::max());
        // the row offsets that index the entries are 32-bit
        velquin_assert(nnz <= std::numeric_limits<int>::max());
    }

    void allocate_csr_(int64_t nnz, int nrow, int ncol)
    {
        check_sizes_(nnz, nrow, ncol);

        this->Clear();

        // zeroed arrays
        Space::allocate(nrow + 1, &this->mat_.row_offset);
        Space::allocate(nnz, &this->mat_.col);
        Space::allocate(nnz, &this->mat_.val);

        this->nrow_ = nrow;
        this->ncol_ = ncol;
        this->nnz_ = nnz;
    }

    void set_data_ptr_csr_(int32_t** row_offset, int** col, ValueType** val, int64_t nnz, int nrow,
                           int ncol)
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
        this->nnz_ = nnz;

        this->mat_.row_offset = *row_offset;
        this->mat_.col = *col;
        this->mat_.val = *val;
    }

    void leave_data_ptr_csr_(int32_t** row_offset, int** col, ValueType** val)
    {
        velquin_assert(this->nrow_ >= 0);
        velquin_assert(this->ncol_ >= 0);
        velquin_assert(this->nnz_ >= 0);

        *row_offset = this->mat_.row_offset;
        *col = this->mat_.col;
        *val = this->mat_.val;

        this->mat_.row_offset = NULL;
        this->mat_.col = NULL;
        this->mat_.val = NULL;

        this->nrow_ = 0;
        this->ncol_ = 0;
        this->nnz_ = 0;
    }

    // Value operations

    bool zeros_()
    {
        Space::fill(this->local_backend_, this->nnz_, this->mat_.val, static_cast<ValueType>(0));
        return true;
    }

    // f(nnz, val) on the values, or f(nrow, record) on the rows.
    template <typename F> bool on_values_(F f)
    {
        if(this->nnz_ > 0)
        {
            const int64_t nnz = this->nnz_;
            ValueType* const val = this->mat_.val;
            Space::run(this->local_backend_, [&]() { f(nnz, val); });
        }
        return true;
    }

    template <typename F> bool on_rows_(F f)
    {
        if(this->nnz_ > 0)
        {
            Space::run(this->local_backend_, [&]() { f(this->nrow_, this->mat_); });
        }
        return true;
    }

    bool scale_(ValueType alpha)
    {
        return this->on_values_([=](int64_t n, ValueType* v) { csr_kernels::scale(n, v, alpha); });
    }
    bool add_scalar_(ValueType alpha)
    {
        return this->on_values_([=](int64_t n, ValueType* v)
                                { csr_kernels::add_scalar(n, v, alpha); });
    }
    bool scale_diagonal_(ValueType alpha)
    {
        return this->on_rows_([=](int n, MatrixCSR<ValueType, int, int>& A)
                              { csr_kernels::scale_diagonal(n, A, alpha); });
    }
    bool scale_off_diagonal_(ValueType alpha)
    {
        return this->on_rows_([=](int n, MatrixCSR<ValueType, int, int>& A)
                              { csr_kernels::scale_offdiagonal(n, A, alpha); });
    }
    bool add_scalar_diagonal_(ValueType alpha)
    {
        return this->on_rows_([=](int n, MatrixCSR<ValueType, int, int>& A)
                              { csr_kernels::add_scalar_diagonal(n, A, alpha); });
    }
    bool add_scalar_off_diagonal_(ValueType alpha)
    {
        return this->on_rows_([=](int n, MatrixCSR<ValueType, int, int>& A)
                              { csr_kernels::add_scalar_offdiagonal(n, A, alpha); });
    }

    // Products with vectors

    void apply_(const BaseVector<ValueType>& in, BaseVector<ValueType>* out) const
    {
        const ValueType* x = NULL;
        ValueType* y = NULL;
        this->product_operands_(in, out, &x, &y);

        if(this->nrow_ > 0)
        {
            Space::run(this->local_backend_,
                       [&]() { csr_kernels::spmv(this->nrow_, this->mat_, x, y); });
        }
    }

    void apply_add_(const BaseVector<ValueType>& in, ValueType scalar,
                    BaseVector<ValueType>* out) const
    {
        if(this->nnz_ <= 0)
        {
            return;
        }

        const ValueType* x = NULL;
        ValueType* y = NULL;
        this->product_operands_(in, out, &x, &y);

        Space::run(this->local_backend_,
                   [&]() { csr_kernels::spmv_add(this->nrow_, this->mat_, scalar, x, y); });
    }

    // Extraction

    bool extract_sub_matrix_(int row_offset, int col_offset, int row_size, int col_size,
                             BaseMatrix<ValueType>* mat) const
    {
        velquin_assert(mat != NULL);
        velquin_assert(row_offset >= 0);
        velquin_assert(col_offset >= 0);
        velquin_assert(this->nrow_ >= 0);
        velquin_assert(this->ncol_ >= 0);

        Twin* cast_mat = dynamic_cast<Twin*>(mat);

        velquin_assert(cast_mat != NULL);
        // the output is cleared before the block is read
        velquin_assert(cast_mat != this);
        // the block rows lie inside the matrix
        velquin_assert(static_cast<int64_t>(row_offset) + row_size <= this->nrow_);

        int64_t mat_nnz = 0;
        if(row_size > 0)
        {
            Space::run(this->local_backend_,
                       [&]() {
                           mat_nnz = csr_kernels::count_block(this->mat_, row_offset, col_offset,
                                                              row_size, col_size);
                       });
        }

        cast_mat->AllocateCSR(mat_nnz, row_size, col_size);

        if(mat_nnz == 0)
        {
            return true;
        }

        int mat_row_offset = 0;
        Space::run(this->local_backend_,
                   [&]()
                   {
                       mat_row_offset = csr_kernels::fill_block(this->mat_, row_offset, col_offset,
                                                                row_size, col_size, cast_mat->mat_);
                   });

        velquin_assert(mat_row_offset == mat_nnz);

        return true;
    }

    bool extract_diagonal_(BaseVector<ValueType>* vec_diag) const
    {
        ValueType* const d = this->diagonal_operand_(vec_diag);

        if(this->nnz_ > 0)
        {
            Space::run(this->local_backend_,
                       [&]() { csr_kernels::extract_diagonal(this->nrow_, this->mat_, d); });
        }

        return true;
    }

    // *zero_found: a zero diagonal entry was replaced by one.
    bool extract_inverse_diagonal_(BaseVector<ValueType>* vec_inv_diag, bool* zero_found) const
    {
        ValueType* const d = this->diagonal_operand_(vec_inv_diag);

        *zero_found = false;
        if(this->nnz_ > 0)
        {
            Space::run(this->local_backend_,
                       [&]() {
                           *zero_found =
                               csr_kernels::extract_inverse_diagonal(this->nrow_, this->mat_, d);
                       });
        }

        return true;
    }

    // The triangular parts: the new arrays are filled before the output is
    // cleared, so every read of this matrix happens first.
    template <typename Keep> bool extract_triangular_(Keep keep, BaseMatrix<ValueType>* out) const
    {
        velquin_assert(out != NULL);
        velquin_assert(this->nrow_ > 0);
        velquin_assert(this->ncol_ > 0);

        Twin* cast_out = dynamic_cast<Twin*>(out);

        velquin_assert(cast_out != NULL);

        const int nrow = this->nrow_;
        const int ncol = this->ncol_;

        int64_t nnz = 0;
        Space::run(this->local_backend_,
                   [&]() { nnz = csr_kernels::count_kept(nrow, this->mat_, keep); });

        MatrixCSR<ValueType, int, int> part;
        part.row_offset = NULL;
        part.col = NULL;
        part.val = NULL;

        Space::allocate(nrow + 1, &part.row_offset);
        Space::allocate(nnz, &part.col);
        Space::allocate(nnz, &part.val);

        Space::run(this->local_backend_,
                   [&]() { csr_kernels::fill_kept(nrow, this->mat_, keep, part); });

        cast_out->Clear();
        cast_out->SetDataPtrCSR(&part.row_offset, &part.col, &part.val, nnz, nrow, ncol);

        return true;
    }

    // Copies

    // A whole copy from a CSR matrix of this space; false when mat is not
    // one. An empty matrix takes the source's sizes.
    bool copy_from_twin_(const BaseMatrix<ValueType>& mat)
    {
        const Twin* cast_mat = dynamic_cast<const Twin*>(&mat);

        if(cast_mat == NULL)
        {
            return false;
        }

        if(cast_mat == this)
        {
            return true;
        }

        this->copy_record_from_(cast_mat->mat_, cast_mat->nnz_, cast_mat->nrow_, cast_mat->ncol_,
                                [&](int64_t n, const auto* from, auto* to)
                                { Space::copy(this->local_backend_, n, from, to); });

        return true;
    }

    // Copies the record src of a matrix of the given sizes, each array by
    // copy(n, from, to): between the spaces, or within one. An empty matrix
    // takes the sizes first; a matrix of other sizes is refused.
    template <typename Copy>
    void copy_record_from_(const MatrixCSR<ValueType, int, int>& src, int64_t nnz, int nrow,
                           int ncol, Copy copy)
    {
        if(this->nnz_ == 0)
        {
            this->AllocateCSR(nnz, nrow, ncol);
        }

        velquin_assert(this->nnz_ == nnz);
        velquin_assert(this->nrow_ == nrow);
        velquin_assert(this->ncol_ == ncol);

        if(src.row_offset != NULL)
        {
            copy(int64_t(this->nrow_) + 1, src.row_offset, this->mat_.row_offset);
        }

        copy(this->nnz_, src.col, this->mat_.col);
        copy(this->nnz_, src.val, this->mat_.val);
    }

    // Conversion from a matrix of this space: only CSR (or an empty source);
    // any other source leaves this matrix empty and answers false.
    bool convert_from_(const BaseMatrix<ValueType>& mat)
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

        if(dynamic_cast<const Twin*>(&mat) != NULL)
        {
            this->CopyFrom(mat);

            return true;
        }

        // The other formats of the space fill the record themselves.
        int64_t nnz_csr = 0;
        if(Twin::other_format_to_csr_(mat, &this->mat_, &nnz_csr))
        {
            this->nrow_ = mat.GetM();
            this->ncol_ = mat.GetN();
            this->nnz_  = nnz_csr;

            return true;
        }

        // The other formats of the space convert here as they are added. A
        // source that no branch takes is not converted, and a conversion that
        // fails leaves no half-built arrays behind.
        this->Clear();

        return false;
    }

    // Raw arrays of this space, the matrix's sizes.
    void copy_from_csr_(const int32_t* row_offsets, const int* col, const ValueType* val)
    {
        velquin_assert(row_offsets != NULL);

        Space::copy(this->local_backend_, this->nrow_ + 1, row_offsets, this->mat_.row_offset);

        if(this->nnz_ > 0)
        {
            velquin_assert(this->nrow_ > 0);
            velquin_assert(this->ncol_ > 0);
            velquin_assert(col != NULL);
            velquin_assert(val != NULL);

            Space::copy(this->local_backend_, this->nnz_, col, this->mat_.col);
            Space::copy(this->local_backend_, this->nnz_, val, this->mat_.val);
        }
    }

    void copy_to_csr_(int32_t* row_offsets, int* col, ValueType* val) const
    {
        velquin_assert(row_offsets != NULL);

        if(this->mat_.row_offset != NULL)
        {
            Space::copy(this->local_backend_, this->nrow_ + 1, this->mat_.row_offset, row_offsets);
        }
        else
        {
            // never allocated: 0 x 0, one zero offset
            Space::fill(this->local_backend_, int64_t(this->nrow_) + 1, row_offsets, 0);
        }

        if(this->nnz_ > 0)
        {
            velquin_assert(this->nrow_ > 0);
            velquin_assert(this->ncol_ > 0);
            velquin_assert(col != NULL);
            velquin_assert(val != NULL);

            Space::copy(this->local_backend_, this->nnz_, this->mat_.col, col);
            Space::copy(this->local_backend_, this->nnz_, this->mat_.val, val);
        }
    }

    // Host arrays of the given sizes.
    void copy_from_host_csr_(const int32_t* row_offset, const int* col, const ValueType* val,
                             int64_t nnz, int nrow, int ncol)
    {
        check_sizes_(nnz, nrow, ncol);
        velquin_assert(row_offset != NULL);
        if(nnz > 0)
        {
            velquin_assert(col != NULL);
            velquin_assert(val != NULL);
        }

        this->Clear();

        this->nrow_ = nrow;
        this->ncol_ = ncol;
        this->nnz_ = nnz;

        Space::allocate(nrow + 1, &this->mat_.row_offset);
        Space::allocate(nnz, &this->mat_.col);
        Space::allocate(nnz, &this->mat_.val);

        Space::copy_from_host(this->local_backend_, nrow + 1, row_offset, this->mat_.row_offset);
        Space::copy_from_host(this->local_backend_, nnz, col, this->mat_.col);
        Space::copy_from_host(this->local_backend_, nnz, val, this->mat_.val);
    }

    // Structure: transposes, sort, compression, row and column vectors, the
    // symmetric permutation, the colouring, the independent set, the product,
    // the sums and the diagonal scalings. Results are built in new arrays of
    // the space and installed once every read of the operands is done.

    bool transpose_(BaseMatrix<ValueType>* T) const
    {
        velquin_assert(T != NULL);

        Twin* cast_T = dynamic_cast<Twin*>(T);

        velquin_assert(cast_T != NULL);
        // the target is cleared before the source is read; Transpose() is the
        // in-place form
        velquin_assert(T != this);

        cast_T->Clear();
        cast_T->AllocateCSR(this->nnz_, this->ncol_, this->nrow_);

        if(this->nnz_ == 0)
        {
            return true;
        }

        int shift = 0;
        Space::run(this->local_backend_,
                   [&]()
                   {
                       shift = csr_kernels::transpose(this->nrow_, this->ncol_, this->nnz_,
                                                      this->mat_, cast_T->mat_);
                   });

        velquin_assert(this->nnz_ == shift);

        return true;
    }

    bool transpose_()
    {
        Twin tmp(this->local_backend_);

        this->Transpose(&tmp);

        const int64_t nnz = tmp.nnz_;
        const int nrow = tmp.nrow_;
        const int ncol = tmp.ncol_;

        int* row_offset = NULL;
        int* col = NULL;
        ValueType* val = NULL;
        tmp.LeaveDataPtrCSR(&row_offset, &col, &val);

        this->Clear();
        this->SetDataPtrCSR(&row_offset, &col, &val, nnz, nrow, ncol);

        return true;
    }

    bool sort_()
    {
        return this->on_rows_([](int n, MatrixCSR<ValueType, int, int>& A)
                              { csr_kernels::sort_rows(n, A); });
    }

    bool compress_(double drop_off)
    {
        if(this->nnz_ <= 0)
        {
            return true;
        }

        NewRecord_ kept(this->nrow_);

        Space::run(this->local_backend_,
                   [&]() {
                       csr_kernels::compress_count(this->nrow_, this->mat_, drop_off,
                                                   kept.mat.row_offset);
                   });

        const int64_t nnz = kept.counted(this->local_backend_, this->nrow_);
        kept.allocate_entries(nnz);

        Space::run(this->local_backend_, [&]()
                   { csr_kernels::compress_fill(this->nrow_, this->mat_, drop_off, kept.mat); });

        kept.install(this, nnz, this->nrow_, this->ncol_);

        return true;
    }

    bool replace_column_vector_(int idx, const BaseVector<ValueType>& vec)
    {
        velquin_assert(vec.GetSize() == this->nrow_);

        const VectorTwin<ValueType>* cast_vec = dynamic_cast<const VectorTwin<ValueType>*>(&vec);

        velquin_assert(cast_vec != NULL);
        // checked here too: a column outside the matrix would corrupt it
        velquin_assert((idx >= 0) && (idx < this->ncol_));

        NewRecord_ out(this->nrow_);

        Space::run(this->local_backend_,
                   [&]()
                   {
                       csr_kernels::replace_column_count(this->nrow_, this->mat_, idx,
                                                         cast_vec->vec_, out.mat.row_offset);
                   });

        const int64_t nnz = out.counted(this->local_backend_, this->nrow_);
        out.allocate_entries(nnz);

        Space::run(this->local_backend_,
                   [&]() {
                       csr_kernels::replace_column_fill(this->nrow_, this->mat_, idx,
                                                        cast_vec->vec_, out.mat);
                   });

        out.install(this, nnz, this->nrow_, this->ncol_);

        return true;
    }

    bool extract_column_vector_(int idx, BaseVector<ValueType>* vec) const
    {
        velquin_assert(vec != NULL);
        velquin_assert(vec->GetSize() == this->nrow_);

        VectorTwin<ValueType>* cast_vec = dynamic_cast<VectorTwin<ValueType>*>(vec);

        velquin_assert(cast_vec != NULL);
        // checked here too: a column outside the matrix would corrupt it
        velquin_assert((idx >= 0) && (idx < this->ncol_));

        if(this->nrow_ > 0)
        {
            Space::run(
                this->local_backend_, [&]()
                { csr_kernels::extract_column(this->nrow_, this->mat_, idx, cast_vec->vec_); });
        }

        return true;
    }

    bool extract_row_vector_(int idx, BaseVector<ValueType>* vec) const
    {
        velquin_assert(vec != NULL);
        velquin_assert(vec->GetSize() == this->ncol_);

        VectorTwin<ValueType>* cast_vec = dynamic_cast<VectorTwin<ValueType>*>(vec);

        velquin_assert(cast_vec != NULL);
        // checked here too: a row outside the matrix lies outside the arrays
        velquin_assert((idx >= 0) && (idx < this->nrow_));

        cast_vec->Zeros();

        if(this->nnz_ > 0)
        {
            Space::run(this->local_backend_,
                       [&]() { csr_kernels::extract_row(this->mat_, idx, cast_vec->vec_); });
        }

        return true;
    }

    bool permute_(const BaseVector<int>& permutation)
    {
        velquin_assert((permutation.GetSize() == this->nrow_) &&
                       (permutation.GetSize() == this->ncol_));

        if(this->nnz_ <= 0)
        {
            return true;
        }

        const VectorTwin<int>* cast_perm = dynamic_cast<const VectorTwin<int>*>(&permutation);

        velquin_assert(cast_perm != NULL);

        int* new_offset = NULL;
        Space::allocate(static_cast<int64_t>(this->nrow_) + 1, &new_offset);

        // A repeated or out-of-range index would send rows outside the arrays.
        bool valid_permutation = false;
        Space::run(this->local_backend_,
                   [&]()
                   {
                       valid_permutation = csr_kernels::permute_offsets(
                           this->nrow_, this->mat_, cast_perm->vec_, new_offset);
                   });

        if(!valid_permutation)
        {
            Space::release(&new_offset);
        }

        velquin_assert(valid_permutation);

        int* tmp_col = NULL;
        ValueType* tmp_val = NULL;
        Space::allocate(this->nnz_, &tmp_col);
        Space::allocate(this->nnz_, &tmp_val);

        Space::run(this->local_backend_,
                   [&]()
                   {
                       csr_kernels::permute_entries(this->nrow_, this->mat_, cast_perm->vec_,
                                                    new_offset, tmp_col, tmp_val);
                   });

        Space::release(&this->mat_.row_offset);
        this->mat_.row_offset = new_offset;

        Space::release(&tmp_col);
        Space::release(&tmp_val);

        return true;
    }

    // The host's greedy row-order algorithms on either space, so that both
    // backends give the same groups. The colour sizes go to the caller as a
    // host array, released there with free_host.
    bool multi_coloring_(int& num_colors, int** size_colors, BaseVector<int>* permutation) const
    {
        velquin_assert(*size_colors == NULL);
        velquin_assert(permutation != NULL);

        VectorTwin<int>* cast_perm = dynamic_cast<VectorTwin<int>*>(permutation);

        velquin_assert(cast_perm != NULL);
        // column indices serve as row indices
        velquin_assert(this->nrow_ == this->ncol_);

        int* t_offset = NULL;
        int* t_row = NULL;
        int* color = NULL;
        char* flags = NULL;
        Space::allocate_raw(static_cast<int64_t>(this->nrow_) + 1, &t_offset);
        Space::allocate_raw(this->nnz_, &t_row);
        Space::allocate_raw(this->nrow_, &color);
        Space::allocate_raw(static_cast<int64_t>(this->nrow_) + 2, &flags);

        int colors = 0;
        Space::run(this->local_backend_,
                   [&]()
                   {
                       colors = csr_kernels::multicoloring_colour(
                           this->nrow_, this->nnz_, this->mat_, t_offset, t_row, color, flags);
                   });

        Space::release(&t_offset);
        Space::release(&t_row);
        Space::release(&flags);

        int* sizes = NULL;
        int* offsets = NULL;
        Space::allocate_raw(colors, &sizes);
        Space::allocate_raw(colors, &offsets);

        cast_perm->Allocate(this->nrow_);

        if(this->nrow_ > 0)
        {
            Space::run(this->local_backend_,
                       [&]()
                       {
                           csr_kernels::multicoloring_permutation(this->nrow_, color, colors, sizes,
                                                                  offsets, cast_perm->vec_);
                       });
        }

        num_colors = colors;
        allocate_host(colors, size_colors);
        Space::copy_to_host(this->local_backend_, colors, sizes, *size_colors);

        Space::release(&color);
        Space::release(&sizes);
        Space::release(&offsets);

        return true;
    }

    bool maximal_independent_set_(int& size, BaseVector<int>* permutation) const
    {
        velquin_assert(permutation != NULL);
        velquin_assert(this->nrow_ == this->ncol_);

        VectorTwin<int>* cast_perm = dynamic_cast<VectorTwin<int>*>(permutation);

        velquin_assert(cast_perm != NULL);

        int* state = NULL;
        Space::allocate_raw(this->nrow_, &state);

        cast_perm->Allocate(this->nrow_);

        int set_size = 0;
        if(this->nrow_ > 0)
        {
            Space::run(this->local_backend_,
                       [&]()
                       {
                           set_size = csr_kernels::maximal_independent_set(this->nrow_, this->mat_,
                                                                           state, cast_perm->vec_);
                       });
        }
        size = set_size;

        Space::release(&state);

        return true;
    }

    bool mat_mat_mult_(const BaseMatrix<ValueType>& A, const BaseMatrix<ValueType>& B)
    {
        velquin_assert((this != &A) && (this != &B));

        const Twin* cast_mat_A = dynamic_cast<const Twin*>(&A);
        const Twin* cast_mat_B = dynamic_cast<const Twin*>(&B);

        velquin_assert(cast_mat_A != NULL);
        velquin_assert(cast_mat_B != NULL);
        velquin_assert(cast_mat_A->ncol_ == cast_mat_B->nrow_);

        const int n = cast_mat_A->nrow_;
        const int m = cast_mat_B->ncol_;

        NewRecord_ out(n);

        int* marker = NULL;
        Space::allocate_raw(m, &marker);

        int64_t nnz = 0;
        Space::run(this->local_backend_,
                   [&]()
                   {
                       nnz = csr_kernels::matmat_count(n, m, cast_mat_A->mat_, cast_mat_B->mat_,
                                                       marker, out.mat.row_offset);
                   });
        // the row offsets are 32-bit
        velquin_assert(nnz <= std::numeric_limits<int>::max());

        out.allocate_entries(nnz);

        Space::run(
            this->local_backend_, [&]()
            { csr_kernels::matmat_fill(n, cast_mat_A->mat_, cast_mat_B->mat_, marker, out.mat); });

        Space::release(&marker);

        out.install(this, nnz, n, m);

        this->Sort();

        return true;
    }

    bool diagonal_matrix_mult_r_(const BaseVector<ValueType>& diag)
    {
        velquin_assert(diag.GetSize() == this->ncol_);
        const ValueType* const d = this->diagonal_factor_(diag);

        return this->on_rows_([=](int n, MatrixCSR<ValueType, int, int>& A)
                              { csr_kernels::diagonal_mult_right(n, A, d); });
    }

    bool diagonal_matrix_mult_l_(const BaseVector<ValueType>& diag)
    {
        velquin_assert(diag.GetSize() == this->nrow_);
        const ValueType* const d = this->diagonal_factor_(diag);

        return this->on_rows_([=](int n, MatrixCSR<ValueType, int, int>& A)
                              { csr_kernels::diagonal_mult_left(n, A, d); });
    }

    bool matrix_add_(const BaseMatrix<ValueType>& mat, ValueType alpha, ValueType beta,
                     bool structure)
    {
        const Twin* cast_mat = dynamic_cast<const Twin*>(&mat);

        velquin_assert(cast_mat != NULL);
        velquin_assert(cast_mat->nrow_ == this->nrow_);
        velquin_assert(cast_mat->ncol_ == this->ncol_);
        velquin_assert(this->nnz_ >= 0);
        velquin_assert(cast_mat->nnz_ >= 0);

        if(structure == false)
        {
            const MatrixCSR<ValueType, int, int> B = cast_mat->mat_;
            return this->on_rows_([=](int n, MatrixCSR<ValueType, int, int>& A)
                                  { csr_kernels::add_on_pattern(n, A, B, alpha, beta); });
        }

        NewRecord_ sum(this->nrow_);

        int* marker = NULL;
        Space::allocate_raw(this->ncol_, &marker);

        Space::run(this->local_backend_,
                   [&]()
                   {
                       csr_kernels::add_union_count(this->nrow_, this->ncol_, this->mat_,
                                                    cast_mat->mat_, marker, sum.mat.row_offset);
                   });

        const int64_t nnz = sum.counted(this->local_backend_, this->nrow_);
        sum.allocate_entries(nnz);

        Space::run(this->local_backend_,
                   [&]()
                   {
                       csr_kernels::add_union_fill(this->nrow_, this->mat_, cast_mat->mat_, alpha,
                                                   beta, marker, sum.mat);
                   });

        Space::release(&marker);

        // the old storage served as the copy of this matrix up to here
        sum.install(this, nnz, this->nrow_, this->ncol_);

        return true;
    }

    // A new structure under construction in the space, released unless it
    // is handed to a matrix.
    struct NewRecord_
    {
        MatrixCSR<ValueType, int, int> mat;

        explicit NewRecord_(int nrow)
        {
            mat.row_offset = NULL;
            mat.col = NULL;
            mat.val = NULL;
            Space::allocate(static_cast<int64_t>(nrow) + 1, &mat.row_offset);
        }

        // The entry count that the counting pass left in offset nrow.
        int64_t counted(const Velquin_Backend_Descriptor& backend, int nrow) const
        {
            int nnz = 0;
            Space::copy_to_host(backend, 1, mat.row_offset + nrow, &nnz);
            return nnz;
        }

        // Entries for the counted offsets; the values start at zero.
        void allocate_entries(int64_t nnz)
        {
            Space::allocate(nnz, &mat.col);
            Space::allocate(nnz, &mat.val);
        }

        // Replaces the storage of A, which may have been read up to here.
        void install(CsrStorage* A, int64_t nnz, int nrow, int ncol)
        {
            A->Clear();
            A->SetDataPtrCSR(&mat.row_offset, &mat.col, &mat.val, nnz, nrow, ncol);
            mat.row_offset = NULL;
            mat.col = NULL;
            mat.val = NULL;
        }

        ~NewRecord_()
        {
            Space::release(&mat.row_offset);
            Space::release(&mat.col);
            Space::release(&mat.val);
        }

        NewRecord_(const NewRecord_&) = delete;
        NewRecord_& operator=(const NewRecord_&) = delete;
    };

private:
    // The arrays of a product's operands, vectors of this space of the
    // matrix's sizes; out must not be in, which the product reads while it
    // writes out.
    void product_operands_(const BaseVector<ValueType>& in, BaseVector<ValueType>* out,
                           const ValueType** x, ValueType** y) const
    {
        velquin_assert(&in != out);
        velquin_assert(in.GetSize() >= 0);
        velquin_assert(out->GetSize() >= 0);
        velquin_assert(in.GetSize() == this->ncol_);
        velquin_assert(out->GetSize() == this->nrow_);

        const VectorTwin<ValueType>* cast_in = dynamic_cast<const VectorTwin<ValueType>*>(&in);
        VectorTwin<ValueType>* cast_out = dynamic_cast<VectorTwin<ValueType>*>(out);

        velquin_assert(cast_in != NULL);
        velquin_assert(cast_out != NULL);

        *x = cast_in->vec_;
        *y = cast_out->vec_;
    }

    const ValueType* diagonal_factor_(const BaseVector<ValueType>& diag) const
    {
        const VectorTwin<ValueType>* cast_diag = dynamic_cast<const VectorTwin<ValueType>*>(&diag);

        velquin_assert(cast_diag != NULL);

        return cast_diag->vec_;
    }

    ValueType* diagonal_operand_(BaseVector<ValueType>* vec) const
    {
        velquin_assert(vec != NULL);
        velquin_assert(vec->GetSize() >= std::min(this->nrow_, this->ncol_));

        VectorTwin<ValueType>* cast_vec = dynamic_cast<VectorTwin<ValueType>*>(vec);

        velquin_assert(cast_vec != NULL);

        return cast_vec->vec_;
    }
};
} // namespace velquin
