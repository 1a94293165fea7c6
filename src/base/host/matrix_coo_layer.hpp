// The COO storage layer: every operation the host COO matrix and its device
// twin both run, written once over a memory space.
#pragma once

#include "base/host/format_conversions.hpp"
#include "base/host/format_conversions.hpp"
#include "base/host/storage_layer.hpp"
#include "base/host/host_coo_kernels.hpp"
#include "base/host/host_csr_kernels.hpp"
#include "base/matrix_formats.hpp"
#include "utils/def.hpp"
#include "utils/log.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace velquin
{
// Keeps a sparse matrix as three parallel arrays of row, column and value, with its sizes only in
// nrow_, ncol_ and nnz_. Arrays enter by allocation, adoption, copy or conversion from CSR, and
// the CSR path out depends on the entries being in row order. sort_ restores that order by
// building new arrays, and permute_ renumbers the indices in place and then sorts. Memory and
// execution go through Space, so the same bodies serve whichever side instantiates them.
template <typename T, typename Base, typename Space, typename Twin, typename HostTwin>
class CooLayer : public FormatLayer<T, Base, Space, Twin, HostTwin>
{
protected:
    MatrixCOO<T, int> mat_;

    unsigned int format_() const { return COO; }

    void clear_()
    {
        Space::release(&this->mat_.row);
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

        // The old arrays must go before their pointers are overwritten below, and the sizes are
        // written afterwards because clearing zeroes them.
        this->Clear();

        Space::allocate(nnz, &this->mat_.row);
        Space::allocate(nnz, &this->mat_.col);
        Space::allocate(nnz, &this->mat_.val);

        this->nrow_ = nrow;
        this->ncol_ = ncol;
        this->nnz_ = nnz;
    }

    // Adopts the arrays without copying them. They must suit Space::release, which clear_ will
    // call on them, and the caller must not free them as well.
    void set_data_ptr_(int** row, int** col, T** val, int64_t nnz, int nrow, int ncol)
    {
        velquin_assert(nnz >= 0);
        velquin_assert(nrow >= 0);
        velquin_assert(ncol >= 0);

        if(nnz > 0)
        {
            velquin_assert(*row != NULL);
            velquin_assert(*col != NULL);
            velquin_assert(*val != NULL);
        }

        this->Clear();

        this->nrow_ = nrow;
        this->ncol_ = ncol;
        this->nnz_ = nnz;

        this->mat_.row = *row;
        this->mat_.col = *col;
        this->mat_.val = *val;
    }

    void leave_data_ptr_(int** row, int** col, T** val)
    {
        velquin_assert(this->nrow_ >= 0);
        velquin_assert(this->ncol_ >= 0);
        velquin_assert(this->nnz_ >= 0);

        *row = this->mat_.row;
        *col = this->mat_.col;
        *val = this->mat_.val;

        // Nulled so that a later clear_ can't release what the caller now owns.
        this->mat_.row = NULL;
        this->mat_.col = NULL;
        this->mat_.val = NULL;

        this->nrow_ = 0;
        this->ncol_ = 0;
        this->nnz_ = 0;
    }

    // Raw copies into and out of this side's arrays (caller's arrays of the same side).
    void copy_from_coo_(const int* row, const int* col, const T* val)
    {
        // An empty matrix returns before the pointer checks, so null arrays are accepted in that
        // case.
        if(this->nnz_ <= 0)
        {
            return;
        }

        velquin_assert(this->nrow_ > 0);
        velquin_assert(this->ncol_ > 0);
        velquin_assert(row != NULL);
        velquin_assert(col != NULL);
        velquin_assert(val != NULL);

        // The lengths come from this matrix, so it must be allocated beforehand and the caller's
        // arrays must hold at least nnz_ entries each.
        Space::copy(this->local_backend_, this->nnz_, row, this->mat_.row);
        Space::copy(this->local_backend_, this->nnz_, col, this->mat_.col);
        Space::copy(this->local_backend_, this->nnz_, val, this->mat_.val);
    }

    void copy_to_coo_(int* row, int* col, T* val) const
    {
        if(this->nnz_ <= 0)
        {
            return;
        }

        velquin_assert(this->nrow_ > 0);
        velquin_assert(this->ncol_ > 0);
        velquin_assert(row != NULL);
        velquin_assert(col != NULL);
        velquin_assert(val != NULL);

        Space::copy(this->local_backend_, this->nnz_, this->mat_.row, row);
        Space::copy(this->local_backend_, this->nnz_, this->mat_.col, col);
        Space::copy(this->local_backend_, this->nnz_, this->mat_.val, val);
    }

    // copy takes a count, a source and a destination, which lets the caller choose how data
    // crosses between memory spaces.
    template <typename Src, typename Copy> void copy_record_(const Src& cast_mat, Copy copy)
    {
        // Tests entries and not dimensions, so a destination with a size but nnz_ 0 is reallocated
        // to the source's shape.
        if(this->nnz_ == 0)
        {
            this->AllocateCOO(cast_mat.GetNnz(), cast_mat.GetM(), cast_mat.GetN());
        }

        velquin_assert(this->nnz_ == cast_mat.GetNnz());
        velquin_assert(this->nrow_ == cast_mat.GetM());
        velquin_assert(this->ncol_ == cast_mat.GetN());

        copy(this->nnz_, cast_mat.mat_.row, this->mat_.row);
        copy(this->nnz_, cast_mat.mat_.col, this->mat_.col);
        copy(this->nnz_, cast_mat.mat_.val, this->mat_.val);
    }

    bool allocate_empty_(int nrow, int ncol)
    {
        this->AllocateCOO(0, nrow, ncol);
        return true;
    }

    bool from_csr_(int64_t nnz, int nrow, int ncol, const MatrixCSR<T, int, int>& csr)
    {
        format_conversions::csr_to_coo<Space>(this->local_backend_, nnz, nrow, ncol, csr,
                                              &this->mat_);

        // COO has one entry for each CSR entry, so nnz carries over: row offsets 0, 2, 3 become
        // row indices 0, 0, 1.
        this->nrow_ = nrow;
        this->ncol_ = ncol;
        this->nnz_ = nnz;
        return true;
    }

    // The entries must be sorted by row.
    bool to_csr_(MatrixCSR<T, int, int>* dst, int64_t* nnz_csr) const
    {
        *nnz_csr = this->nnz_;
        return format_conversions::coo_to_csr<Space>(this->local_backend_, this->nnz_, this->nrow_,
                                                     this->ncol_, this->mat_, dst);
    }

    void apply_(const BaseVector<T>& in, BaseVector<T>* out) const
    {
        // Copied to locals so that the lambda captures values and not this.
        const int64_t nnz = this->nnz_;
        const int nrow = this->nrow_;
        const MatrixCOO<T, int> A = this->mat_;
        this->apply_frame_(in, out,
                           [=](const T* x, T* y)
                           { coo_kernels::spmv(nnz, nrow, A.row, A.col, A.val, x, y); });
    }

    void apply_add_(const BaseVector<T>& in, T scalar, BaseVector<T>* out) const
    {
        const int64_t nnz = this->nnz_;
        const MatrixCOO<T, int> A = this->mat_;
        this->apply_add_frame_(in, out,
                               [=](const T* x, T* y)
                               { coo_kernels::spmv_add(nnz, A.row, A.col, A.val, scalar, x, y); });
    }

    // Sorted by row, then column, into new arrays.
    bool sort_()
    {
        if(this->nnz_ <= 0)
        {
            return true;
        }

        const int64_t nnz = this->nnz_;
        // old holds the only pointers to the present arrays while mat_ receives new ones; the
        // gather needs both sets at once.
        MatrixCOO<T, int> old = this->mat_;
        int64_t* perm = NULL;

        this->mat_ = MatrixCOO<T, int>();
        Space::allocate(nnz, &perm);
        Space::allocate(nnz, &this->mat_.row);
        Space::allocate(nnz, &this->mat_.col);
        Space::allocate(nnz, &this->mat_.val);

        const MatrixCOO<T, int>& dst = this->mat_;
        // perm lists source positions in sorted order. Entries (1,0), (0,2), (0,1) give perm 2, 1,
        // 0, and gathering yields (0,1), (0,2), (1,0). The lambda captures by reference and the
        // old arrays are released right after, so the work must be finished when run returns.
        Space::run(this->local_backend_,
                   [&]
                   {
                       coo_kernels::sort_order(nnz, old.row, old.col, perm);
                       coo_kernels::gather(nnz, perm, old.row, old.col, old.val, dst.row, dst.col,
                                           dst.val);
                   });

        Space::release(&old.row);
        Space::release(&old.col);
        Space::release(&old.val);
        Space::release(&perm);

        return true;
    }

    // Renumbers rows and columns symmetrically: with backward false index i
    // becomes p[i], with backward true p[i] becomes i. Then sorts.
    bool permute_(const BaseVector<int>& permutation, bool backward)
    {
        // One vector renumbers both dimensions, so the matrix must be square.
        velquin_assert((permutation.GetSize() == this->nrow_) &&
                       (permutation.GetSize() == this->ncol_));

        const int* cast_perm = Twin::index_data(permutation);
        velquin_assert(cast_perm != NULL);

        const int n = this->nrow_;
        int* inverse = NULL;
        bool* seen = NULL;
        Space::allocate(n, &inverse);
        Space::allocate(n, &seen);

        // Written by the lambda and asserted only after the scratch arrays are released.
        bool valid = false;
        const int64_t nnz = this->nnz_;
        const MatrixCOO<T, int>& A = this->mat_;
        Space::run(this->local_backend_,
                   [&]
                   {
                       // a vector that is not a permutation changes nothing
                       valid = coo_kernels::is_permutation(n, cast_perm, seen);
                       if(!valid)
                       {
                           return;
                       }
                       const int* p = cast_perm;
                       if(backward)
                       {
                           // For a permutation 2, 0, 1 the inverse is 1, 2, 0: forward sends index
                           // 0 to 2, and backward sends 2 to 0.
                           coo_kernels::invert_permutation(n, cast_perm, inverse);
                           p = inverse;
                       }
                       // Rewrites row and col in place; the values need no move, because each
                       // entry keeps its position.
                       coo_kernels::renumber(nnz, p, A.row, A.col);
                   });

        Space::release(&inverse);
        Space::release(&seen);

        velquin_assert(valid);

        // New row numbers break the row order that to_csr_ depends on.
        this->Sort();

        return true;
    }

    template <typename, typename, typename, typename, typename> friend class FormatLayer;
    // Lets copy_record_ read mat_ of a CooLayer with other template arguments.
    template <typename, typename, typename, typename, typename> friend class CooLayer;
    friend class HostMatrixCSR<T>;
    friend class TORQAcceleratorMatrixCSR<T>;
};
} // namespace velquin
