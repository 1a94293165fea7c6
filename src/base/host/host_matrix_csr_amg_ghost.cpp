// Assembly of the blocks of a distributed level from received rows, and the
// merge of a block of external rows into this one.
#include "base/host/host_csr_receive_kernels.hpp"
#include "base/host/host_matrix_csr.hpp"
#include "base/host/host_vector.hpp"
#include "utils/allocate_free.hpp"
#include "utils/def.hpp"
#include "utils/types.hpp"

#include <complex>
#include <cstdint>

namespace velquin
{
// Fills a ghost block whose row count, entry count and arrays already exist on this matrix. The
// received rows are validated, counted per row into row_offset, summed into row starts, and then
// placed. Values go to mat_.val and the matching global columns to global_col at the same
// positions. mat_.col is not passed to the fill.
template <typename ValueType>
bool HostMatrixCSR<ValueType>::CopyGhostFromGlobalReceive(const BaseVector<int>&       boundary,
                                                          const BaseVector<int>&       recv_csr_row_ptr,
                                                          const BaseVector<int64_t>&   recv_csr_col_ind,
                                                          const BaseVector<ValueType>& recv_csr_val,
                                                          BaseVector<int64_t>*         global_col)
{
    const HostVector<int>*       cast_bnd = dynamic_cast<const HostVector<int>*>(&boundary);
    const HostVector<int>*       cast_ptr = dynamic_cast<const HostVector<int>*>(&recv_csr_row_ptr);
    const HostVector<int64_t>*   cast_col = dynamic_cast<const HostVector<int64_t>*>(&recv_csr_col_ind);
    const HostVector<ValueType>* cast_val = dynamic_cast<const HostVector<ValueType>*>(&recv_csr_val);

    velquin_assert(cast_bnd != NULL);
    velquin_assert(cast_ptr != NULL);
    velquin_assert(cast_col != NULL);
    velquin_assert(cast_val != NULL);
    velquin_assert(global_col != NULL);

    // The initialiser is positional, so its order must follow the fields of Received: boundary
    // size, boundary, row pointers, columns, values. The last three sizes are not stored here and
    // are handed to check instead.
    const receive_kernels::Received<ValueType> rv{
        cast_bnd->size_, cast_bnd->vec_, cast_ptr->vec_, cast_col->vec_, cast_val->vec_};
    rv.check(this->nrow_, cast_ptr->size_, cast_col->size_, cast_val->size_);
    // The counts must fit the allocation before a single entry is placed.
    velquin_assert(rv.entries() == this->nnz_);

    if(this->nrow_ > 0)
    {
        // The cast comes before the + 1, so a row count of 2147483647 yields 2147483648 rather
        // than overflowing int.
        set_to_zero_host(static_cast<int64_t>(this->nrow_) + 1, this->mat_.row_offset);
        receive_kernels::ghost_count(rv, this->mat_.row_offset);
        // Turns counts into row starts. Rows with 2, 0 and 3 entries end as 0, 2, 2, 5, and that
        // last offset must equal nnz_, otherwise the fill would not match the arrays allocated
        // earlier.
        receive_kernels::running_sum(this->nrow_, this->mat_.row_offset);
        velquin_assert(this->mat_.row_offset[this->nrow_] == this->nnz_);
    }

    // One global column is kept per stored entry, not per distinct column. vec_ is read only after
    // Allocate, so the fill sees the new storage.
    global_col->Allocate(this->nnz_);
    HostVector<int64_t>* cast_gc = dynamic_cast<HostVector<int64_t>*>(global_col);
    velquin_assert(cast_gc != NULL);
    if(this->nnz_ > 0)
    {
        set_to_zero_host(this->nnz_, cast_gc->vec_);
        receive_kernels::ghost_fill(rv, this->mat_.row_offset, this->mat_.val, cast_gc->vec_);
    }
    if(this->nrow_ > 0)
    {
        // The fill receives row_offset as its working positions, so the row starts have to be put
        // back before anyone reads the matrix. Skipped without rows, as the counting was.
        receive_kernels::restore_starts(this->nrow_, this->mat_.row_offset);
    }

    return true;
}

// Splits received rows by global column range into an interior block, stored in this matrix, and a
// ghost block, stored in ghost. Unlike CopyGhostFromGlobalReceive it allocates both blocks itself,
// since neither entry count is known until the rows are counted.
template <typename ValueType>
bool HostMatrixCSR<ValueType>::CopyFromGlobalReceive(int                          nrow,
                                                     int64_t                      global_column_begin,
                                                     int64_t                      global_column_end,
                                                     const BaseVector<int>&       boundary,
                                                     const BaseVector<int>&       recv_csr_row_ptr,
                                                     const BaseVector<int64_t>&   recv_csr_col_ind,
                                                     const BaseVector<ValueType>& recv_csr_val,
                                                     BaseMatrix<ValueType>*       ghost,
                                                     BaseVector<int64_t>*         global_col)
{
    velquin_assert(ghost != NULL);
    velquin_assert(global_col != NULL);

    const HostVector<int>*       cast_bnd = dynamic_cast<const HostVector<int>*>(&boundary);
    const HostVector<int>*       cast_ptr = dynamic_cast<const HostVector<int>*>(&recv_csr_row_ptr);
    const HostVector<int64_t>*   cast_col = dynamic_cast<const HostVector<int64_t>*>(&recv_csr_col_ind);
    const HostVector<ValueType>* cast_val = dynamic_cast<const HostVector<ValueType>*>(&recv_csr_val);
    HostMatrixCSR<ValueType>*    cast_gst = dynamic_cast<HostMatrixCSR<ValueType>*>(ghost);

    velquin_assert(cast_bnd != NULL);
    velquin_assert(cast_ptr != NULL);
    velquin_assert(cast_col != NULL);
    velquin_assert(cast_val != NULL);
    velquin_assert(cast_gst != NULL);
    velquin_assert(nrow >= 0);
    // Both blocks are installed at the end, so a shared object would have its interior arrays
    // replaced by the ghost ones.
    velquin_assert(cast_gst != this);

    const receive_kernels::Received<ValueType> rv{
        cast_bnd->size_, cast_bnd->vec_, cast_ptr->vec_, cast_col->vec_, cast_val->vec_};
    rv.check(nrow, cast_ptr->size_, cast_col->size_, cast_val->size_);

    // Both blocks are built in local structures, so neither matrix changes until the two are
    // complete.
    MatrixCSR<ValueType, int, int> I{NULL, NULL, NULL};
    MatrixCSR<ValueType, int, int> G{NULL, NULL, NULL};
    allocate_host(static_cast<int64_t>(nrow) + 1, &I.row_offset);
    allocate_host(static_cast<int64_t>(nrow) + 1, &G.row_offset);
    set_to_zero_host(static_cast<int64_t>(nrow) + 1, I.row_offset);
    set_to_zero_host(static_cast<int64_t>(nrow) + 1, G.row_offset);

    // Each block gets its own counts over the same nrow rows. If three rows hold 1, 0 and 2 ghost
    // entries, the ghost offsets become 0, 1, 1, 3 and nnz_gst is 3, which then sizes global_col,
    // G.col and G.val.
    receive_kernels::split_count(rv, global_column_begin, global_column_end, I.row_offset,
                                 G.row_offset);
    receive_kernels::running_sum(nrow, I.row_offset);
    receive_kernels::running_sum(nrow, G.row_offset);
    const int64_t nnz_int = I.row_offset[nrow];
    const int64_t nnz_gst = G.row_offset[nrow];

    global_col->Allocate(nnz_gst);
    HostVector<int64_t>* cast_gc = dynamic_cast<HostVector<int64_t>*>(global_col);
    velquin_assert(cast_gc != NULL);

    allocate_host(nnz_int, &I.col);
    allocate_host(nnz_int, &I.val);
    allocate_host(nnz_gst, &G.col);
    allocate_host(nnz_gst, &G.val);
    // The ghost columns are numbered later from global_col; until then they
    // hold zeros rather than whatever the allocation held.
    set_to_zero_host(nnz_gst, G.col);

    // G.col is not passed: a ghost entry's column is recorded in global_col at the same position
    // as its value in G.val.
    receive_kernels::split_fill(rv, global_column_begin, global_column_end, I.row_offset, I.col,
                                I.val, G.row_offset, G.val, cast_gc->vec_);
    receive_kernels::restore_starts(nrow, I.row_offset);
    receive_kernels::restore_starts(nrow, G.row_offset);

    // The arrays are handed over by pointer and not freed here; the matrices hold them from now
    // on. Both blocks take nrow as their column count, which for the ghost block is only a
    // placeholder.
    this->SetDataPtrCSR(&I.row_offset, &I.col, &I.val, nnz_int, nrow, nrow);
    cast_gst->SetDataPtrCSR(&G.row_offset, &G.col, &G.val, nnz_gst, nrow, nrow);

    return true;
}

// Merges the rows of ext into this matrix, with a counting pass followed by a filling pass. A
// non-null global_col selects ghost mode, where entries are matched by global column; otherwise
// keys stay NULL and l2g and global_ghost_col are never examined.
template <typename ValueType>
bool HostMatrixCSR<ValueType>::CompressAdd(const BaseVector<int64_t>&   l2g,
                                           const BaseVector<int64_t>&   global_ghost_col,
                                           const BaseMatrix<ValueType>& ext,
                                           BaseVector<int64_t>*         global_col)
{
    const HostMatrixCSR<ValueType>* cast_ext = dynamic_cast<const HostMatrixCSR<ValueType>*>(&ext);

    velquin_assert(cast_ext != NULL);
    velquin_assert(cast_ext->nrow_ == this->nrow_);

    const bool           ghost_mode = global_col != NULL;
    const int64_t*       keys       = NULL;
    const int64_t*       ext_keys   = NULL;
    HostVector<int64_t>* cast_glo   = NULL;

    if(ghost_mode)
    {
        const HostVector<int64_t>* cast_l2g = dynamic_cast<const HostVector<int64_t>*>(&l2g);
        const HostVector<int64_t>* cast_ggc
            = dynamic_cast<const HostVector<int64_t>*>(&global_ghost_col);
        cast_glo = dynamic_cast<HostVector<int64_t>*>(global_col);

        velquin_assert(cast_l2g != NULL);
        velquin_assert(cast_glo != NULL);
        velquin_assert(cast_ggc != NULL);
        // Keys are read through the stored columns and the positions of ext; a
        // split ghost block's column count is provisional, so each column is checked.
        velquin_assert(cast_ggc->size_ >= cast_ext->nnz_);

        // Each stored column is used as an index into l2g. With l2g holding 40, 57, 91, column 2
        // has key 91, while column 3 must stop here. Entries of ext take their key by position
        // instead, so entry 5 uses global_ghost_col[5].
        for(int64_t j = 0; j < this->nnz_; ++j)
        {
            velquin_assert(this->mat_.col[j] >= 0);
            velquin_assert(this->mat_.col[j] < cast_l2g->size_);
        }

        keys     = cast_l2g->vec_;
        ext_keys = cast_ggc->vec_;
        // Emptied before the merge reads its keys, so global_col must be a different vector from
        // l2g and global_ghost_col. Clearing ahead of the early return also leaves it empty when
        // there is nothing to merge.
        cast_glo->Clear();
    }

    if(this->nnz_ == 0 && cast_ext->nnz_ == 0)
    {
        return true;
    }

    // Holds pointers into this matrix and ext, so both must stay unchanged until fill has
    // finished.
    const receive_kernels::MergeRows<ValueType> m{this->nrow_,
                                                  this->mat_.row_offset,
                                                  this->mat_.col,
                                                  this->mat_.val,
                                                  cast_ext->mat_.row_offset,
                                                  cast_ext->mat_.col,
                                                  cast_ext->mat_.val,
                                                  keys,
                                                  ext_keys};

    // One pair of scratch buffers, sized for the longest row, serves both passes.
    const int longest = m.max_row_length();
    int64_t*  key     = NULL;
    int*      order   = NULL;
    allocate_host(longest, &key);
    allocate_host(longest, &order);

    MatrixCSR<ValueType, int, int> R{NULL, NULL, NULL};
    allocate_host(static_cast<int64_t>(this->nrow_) + 1, &R.row_offset);
    m.count(R.row_offset, key, order);
    // The size is taken from the counting pass rather than from adding the two entry counts, so
    // the arrays match what fill will write. No separate running sum is needed here.
    const int64_t nnz = R.row_offset[this->nrow_];

    allocate_host(nnz, &R.col);
    allocate_host(nnz, &R.val);
    // Stays NULL outside ghost mode, where fill has only R.col to record columns in.
    int64_t* glo = NULL;
    if(ghost_mode)
    {
        cast_glo->Allocate(nnz);
        glo = cast_glo->vec_;
        // The caller numbers the ghost columns from global_col.
        set_to_zero_host(nnz, R.col);
    }
    m.fill(R.row_offset, R.col, R.val, glo, key, order);

    free_host(&key);
    free_host(&order);

    // The column count is saved before Clear, and the row count is read from ext, asserted equal
    // above, so neither depends on what Clear leaves behind. Clear must follow fill, which still
    // reads the old arrays.
    const int ncol = this->ncol_;
    this->Clear();
    this->SetDataPtrCSR(&R.row_offset, &R.col, &R.val, nnz, cast_ext->nrow_, ncol);

    return true;
}

// The template bodies live in this source file, so other files can link only against the
// instantiations listed here. A changed signature must be changed here as well, and a new method
// needs its own entry.
#define VELQUIN_INSTANTIATE(T)                                                                     \
    template bool HostMatrixCSR<T>::CopyGhostFromGlobalReceive(                                    \
        const BaseVector<int>&, const BaseVector<int>&, const BaseVector<int64_t>&,                \
        const BaseVector<T>&, BaseVector<int64_t>*);                                               \
    template bool HostMatrixCSR<T>::CopyFromGlobalReceive(                                         \
        int, int64_t, int64_t, const BaseVector<int>&, const BaseVector<int>&,                     \
        const BaseVector<int64_t>&, const BaseVector<T>&, BaseMatrix<T>*, BaseVector<int64_t>*);   \
    template bool HostMatrixCSR<T>::CompressAdd(const BaseVector<int64_t>&,                        \
                                                const BaseVector<int64_t>&, const BaseMatrix<T>&,  \
                                                BaseVector<int64_t>*);

VELQUIN_FOR_FLOAT_TYPES(VELQUIN_INSTANTIATE)
#undef VELQUIN_INSTANTIATE
} // namespace velquin
