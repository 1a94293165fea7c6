// TORQAcceleratorMatrixCSR: transposes, sort, compression, row and column
// vectors, the symmetric permutation, the colouring, the independent set,
// the product and the sums. Each operation runs the host's shared kernel on
// the device arrays as one emulated launch, so its arrays equal those of the
// host CSR matrix; work arrays and results live in device memory.
#include "torq_allocate_free.hpp"
#include "torq_matrix_csr.hpp"
#include "torq_matrix_utils.hpp"
#include "torq_vector.hpp"

#include "base/backend_manager.hpp"
#include "base/host/host_csr_structure_kernels.hpp"
#include "utils/allocate_free.hpp"
#include "utils/def.hpp"
#include "utils/log.hpp"
#include "utils/types.hpp"

#include <complex>
#include <cstdint>

namespace velquin
{
namespace
{
// A new structure under construction in device memory, released unless it
// is handed to a matrix.
template <typename ValueType> struct NewDeviceCSR
{
    // Changes the structure or values of device CSR matrices, or derives vectors and orderings
    // from them, by launching shared kernels. Where the entry count can change, a counting pass
    // writes row offsets into a new structure, the last offset sizes the column and value arrays,
    // a filling pass writes them, and install swaps them into the matrix once the old arrays are
    // no longer read. Operations that keep the count mostly work in the arrays the matrix already
    // owns. Arguments arrive as base types and are cast to the device types before their arrays
    // are used.
    MatrixCSR<ValueType, int, int> mat;
    // Block size handed to set_to_value_torq when the new values are zeroed.
    int block;

    // Only the offsets can be allocated at this point; col and val stay NULL until the counting
    // pass has told how many entries there are.
    NewDeviceCSR(int nrow, int block_size) : block(block_size)
    {
        mat.row_offset = NULL;
        mat.col = NULL;
        mat.val = NULL;
        allocate_torq(static_cast<int64_t>(nrow) + 1, &mat.row_offset);
    }

    // The entry count that the counting pass left in offset nrow.
    int64_t counted(int nrow) const
    {
        // Offsets live in device memory, so the one needed is copied to the host. For three rows
        // with offsets 0 2 2 5 this reads offset 3 and returns 5. With no rows it reads offset 0,
        // so the counting kernel has to write that one even then.
        int nnz = 0;
        copy_d2h(1, mat.row_offset + nrow, &nnz);
        return nnz;
    }

    // Entries for the counted offsets; the values start at zero.
    void allocate_entries(int64_t nnz)
    {
        // May be reached with nnz 0, for instance when Compress drops every entry.
        allocate_torq(nnz, &mat.col);
        allocate_torq(nnz, &mat.val);
        set_to_value_torq(block, nnz, mat.val, static_cast<ValueType>(0));
    }

    // Hands the three arrays to A, which owns them from then on. Clear releases what A held
    // before, so this must come after the last kernel that reads A's old arrays. The sizes are
    // taken by value, which lets callers pass A's own nrow_ and ncol_ although Clear runs first.
    void install(TORQAcceleratorMatrixCSR<ValueType>* A, int64_t nnz, int nrow, int ncol)
    {
        A->Clear();
        A->SetDataPtrCSR(&mat.row_offset, &mat.col, &mat.val, nnz, nrow, ncol);
        // The pointers are dropped so that the destructor does not free arrays that now belong to
        // A.
        mat.row_offset = NULL;
        mat.col = NULL;
        mat.val = NULL;
    }

    // Frees whatever was not installed. After install all three pointers are NULL, and before
    // allocate_entries col and val are, so this relies on free_torq accepting NULL.
    ~NewDeviceCSR()
    {
        free_torq(&mat.row_offset);
        free_torq(&mat.col);
        free_torq(&mat.val);
    }

    // A copy would hold the same pointers, and both destructors would free them.
    NewDeviceCSR(const NewDeviceCSR&) = delete;
    NewDeviceCSR& operator=(const NewDeviceCSR&) = delete;
};
} // namespace

// Transpose, sort and compression

template <typename ValueType>
bool TORQAcceleratorMatrixCSR<ValueType>::Transpose(BaseMatrix<ValueType>* T) const
{
    velquin_assert(T != NULL);

    TORQAcceleratorMatrixCSR<ValueType>* cast_T =
        dynamic_cast<TORQAcceleratorMatrixCSR<ValueType>*>(T);

    velquin_assert(cast_T != NULL);
    // the target is cleared before the source is read
    velquin_assert(T != this);

    cast_T->Clear();
    // Rows and columns trade places: a 2 x 3 source gives a target with 3 rows and 2 columns and
    // the same number of entries.
    cast_T->AllocateCSR(this->nnz_, this->ncol_, this->nrow_);

    if(this->nnz_ == 0)
    {
        return true;
    }

    // Set inside the launch through the reference capture and read right after it, so the launch
    // has to be finished when it returns. The other methods that take a result out of a kernel
    // depend on the same.
    int shift = 0;
    torq_detail::launch(
        [&] {
            shift = csr_kernels::transpose(this->nrow_, this->ncol_, this->nnz_, this->mat_,
                                           cast_T->mat_);
        },
        __FILE__, __LINE__);

    // The kernel's return value has to match the entry count; a difference means the offsets and
    // the entries of the source disagree.
    velquin_assert(this->nnz_ == shift);

    return true;
}

// Transposes out of place into a temporary and then takes over its arrays, so for a while both the
// old and the new matrix are in device memory.
template <typename ValueType> bool TORQAcceleratorMatrixCSR<ValueType>::Transpose()
{
    TORQAcceleratorMatrixCSR<ValueType> tmp(this->local_backend_);

    this->Transpose(&tmp);

    // The sizes are saved before LeaveDataPtrCSR takes the arrays out of tmp, so they do not
    // depend on what tmp holds afterwards.
    const int64_t nnz = tmp.nnz_;
    const int nrow = tmp.nrow_;
    const int ncol = tmp.ncol_;

    int* row_offset = NULL;
    int* col = NULL;
    ValueType* val = NULL;
    tmp.LeaveDataPtrCSR(&row_offset, &col, &val);

    // The old arrays can go only now: they were the source of the transpose.
    this->Clear();
    this->SetDataPtrCSR(&row_offset, &col, &val, nnz, nrow, ncol);

    return true;
}

// Reorders the entries inside the existing arrays, so the array pointers and the entry count stay
// as they are. MatMatMult calls it as its last step.
template <typename ValueType> bool TORQAcceleratorMatrixCSR<ValueType>::Sort()
{
    if(this->nnz_ <= 0)
    {
        return true;
    }

    torq_detail::launch([&] { csr_kernels::sort_rows(this->nrow_, this->mat_); }, __FILE__,
                        __LINE__);

    return true;
}

// Builds the reduced matrix beside the old one in a counting and a filling pass. Both passes must
// see the same drop_off and an unchanged matrix; otherwise the filling pass would write a
// different number of entries than the offsets leave room for.
template <typename ValueType> bool TORQAcceleratorMatrixCSR<ValueType>::Compress(double drop_off)
{
    if(this->nnz_ <= 0)
    {
        return true;
    }

    NewDeviceCSR<ValueType> kept(this->nrow_, this->local_backend_.TORQ_block_size);

    torq_detail::launch(
        [&]
        { csr_kernels::compress_count(this->nrow_, this->mat_, drop_off, kept.mat.row_offset); },
        __FILE__, __LINE__);

    const int64_t nnz = kept.counted(this->nrow_);
    kept.allocate_entries(nnz);

    torq_detail::launch(
        [&] { csr_kernels::compress_fill(this->nrow_, this->mat_, drop_off, kept.mat); }, __FILE__,
        __LINE__);

    kept.install(this, nnz, this->nrow_, this->ncol_);

    return true;
}

// Row and column vectors

template <typename ValueType>
bool TORQAcceleratorMatrixCSR<ValueType>::ReplaceColumnVector(int idx,
                                                              const BaseVector<ValueType>& vec)
{
    // One value per row, since a column has nrow_ positions.
    velquin_assert(vec.GetSize() == this->nrow_);

    const TORQAcceleratorVector<ValueType>* cast_vec =
        dynamic_cast<const TORQAcceleratorVector<ValueType>*>(&vec);

    velquin_assert(cast_vec != NULL);
    // checked here too: a column outside the matrix would corrupt it
    velquin_assert((idx >= 0) && (idx < this->ncol_));

    // Replacing a column can add or remove entries, so the structure is rebuilt instead of
    // overwritten. The counting pass gets the vector as well as the matrix, because the new values
    // take part in deciding how many entries each row has.
    NewDeviceCSR<ValueType> out(this->nrow_, this->local_backend_.TORQ_block_size);

    torq_detail::launch(
        [&]
        {
            csr_kernels::replace_column_count(this->nrow_, this->mat_, idx, cast_vec->vec_,
                                              out.mat.row_offset);
        },
        __FILE__, __LINE__);

    // Has to follow the counting launch and precede the filling one, which writes into the arrays
    // allocated here.
    const int64_t nnz = out.counted(this->nrow_);
    out.allocate_entries(nnz);

    torq_detail::launch(
        [&] {
            csr_kernels::replace_column_fill(this->nrow_, this->mat_, idx, cast_vec->vec_, out.mat);
        },
        __FILE__, __LINE__);

    out.install(this, nnz, this->nrow_, this->ncol_);

    return true;
}

template <typename ValueType>
bool TORQAcceleratorMatrixCSR<ValueType>::ExtractColumnVector(int idx,
                                                              BaseVector<ValueType>* vec) const
{
    velquin_assert(vec != NULL);
    velquin_assert(vec->GetSize() == this->nrow_);

    TORQAcceleratorVector<ValueType>* cast_vec =
        dynamic_cast<TORQAcceleratorVector<ValueType>*>(vec);

    velquin_assert(cast_vec != NULL);
    // checked here too: a column outside the matrix would corrupt it
    velquin_assert((idx >= 0) && (idx < this->ncol_));

    // The test is on rows, not on entries: the vector is not cleared beforehand, so the kernel
    // must run even for a matrix without entries to give each position a value.
    if(this->nrow_ > 0)
    {
        torq_detail::launch(
            [&] { csr_kernels::extract_column(this->nrow_, this->mat_, idx, cast_vec->vec_); },
            __FILE__, __LINE__);
    }

    return true;
}

template <typename ValueType>
bool TORQAcceleratorMatrixCSR<ValueType>::ExtractRowVector(int idx,
                                                           BaseVector<ValueType>* vec) const
{
    velquin_assert(vec != NULL);
    velquin_assert(vec->GetSize() == this->ncol_);

    TORQAcceleratorVector<ValueType>* cast_vec =
        dynamic_cast<TORQAcceleratorVector<ValueType>*>(vec);

    velquin_assert(cast_vec != NULL);
    // checked here too: a row outside the matrix lies outside the arrays
    velquin_assert((idx >= 0) && (idx < this->nrow_));

    // The kernel is not told the number of columns, so the positions without an entry are zeroed
    // here. With 4 columns and a row holding 5 in column 1 and 7 in column 3, the result is 0 5 0
    // 7.
    cast_vec->Zeros();

    if(this->nnz_ > 0)
    {
        torq_detail::launch([&] { csr_kernels::extract_row(this->mat_, idx, cast_vec->vec_); },
                            __FILE__, __LINE__);
    }

    return true;
}

// Symmetric permutation

template <typename ValueType>
bool TORQAcceleratorMatrixCSR<ValueType>::Permute(const BaseVector<int>& permutation)
{
    // Rows and columns are permuted alike, so the matrix has to be square and the permutation as
    // long as its side.
    velquin_assert((permutation.GetSize() == this->nrow_) &&
                   (permutation.GetSize() == this->ncol_));

    // Without entries there is nothing to move; the permutation is then not checked beyond its
    // size.
    if(this->nnz_ <= 0)
    {
        return true;
    }

    const TORQAcceleratorVector<int>* cast_perm =
        dynamic_cast<const TORQAcceleratorVector<int>*>(&permutation);

    velquin_assert(cast_perm != NULL);

    // The offsets are built in a separate array because permute_entries still needs the old ones
    // to find each row. Row lengths move with their rows: offsets 0 2 3 6 mean lengths 2 1 3, and
    // reversing the rows gives lengths 3 1 2 and offsets 0 3 4 6.
    int* new_offset = NULL;
    allocate_torq(static_cast<int64_t>(this->nrow_) + 1, &new_offset);

    // A repeated or out-of-range index would send rows outside the arrays.
    bool valid_permutation = false;
    torq_detail::launch(
        [&]
        {
            valid_permutation =
                csr_kernels::permute_offsets(this->nrow_, this->mat_, cast_perm->vec_, new_offset);
        },
        __FILE__, __LINE__);

    // Released before the assertion below, so that a rejected permutation does not leave the new
    // array behind. The matrix still holds its own offsets at this point.
    if(!valid_permutation)
    {
        free_torq(&new_offset);
    }

    velquin_assert(valid_permutation);

    // Scratch space for the entries while they are moved; both arrays are freed at the end and
    // never become part of the matrix.
    int* tmp_col = NULL;
    ValueType* tmp_val = NULL;
    allocate_torq(this->nnz_, &tmp_col);
    allocate_torq(this->nnz_, &tmp_val);

    torq_detail::launch(
        [&]
        {
            csr_kernels::permute_entries(this->nrow_, this->mat_, cast_perm->vec_, new_offset,
                                         tmp_col, tmp_val);
        },
        __FILE__, __LINE__);

    // Only the offsets array is exchanged. The entry count is unchanged, so the matrix keeps its
    // own col and val arrays.
    free_torq(&this->mat_.row_offset);
    this->mat_.row_offset = new_offset;

    free_torq(&tmp_col);
    free_torq(&tmp_val);

    return true;
}

// Colouring and independent set: the host's greedy row-order algorithms, so
// that both backends give the same groups.

template <typename ValueType>
bool TORQAcceleratorMatrixCSR<ValueType>::MultiColoring(int& num_colors, int** size_colors,
                                                        BaseVector<int>* permutation) const
{
    // The caller's pointer is overwritten with a new host array further down, so an array it
    // already held would be lost.
    velquin_assert(*size_colors == NULL);
    velquin_assert(permutation != NULL);

    TORQAcceleratorVector<int>* cast_perm = dynamic_cast<TORQAcceleratorVector<int>*>(permutation);

    velquin_assert(cast_perm != NULL);
    // column indices serve as row indices
    velquin_assert(this->nrow_ == this->ncol_);

    // Work arrays for the colouring launch. Of these only color is needed afterwards, by the
    // permutation kernel, so the other three are freed first.
    int* t_offset = NULL;
    int* t_row = NULL;
    int* color = NULL;
    char* flags = NULL;
    allocate_torq(static_cast<int64_t>(this->nrow_) + 1, &t_offset);
    allocate_torq(this->nnz_, &t_row);
    allocate_torq(this->nrow_, &color);
    allocate_torq(static_cast<int64_t>(this->nrow_) + 2, &flags);

    int colors = 0;
    torq_detail::launch(
        [&]
        {
            colors = csr_kernels::multicoloring_colour(this->nrow_, this->nnz_, this->mat_,
                                                       t_offset, t_row, color, flags);
        },
        __FILE__, __LINE__);

    free_torq(&t_offset);
    free_torq(&t_row);
    free_torq(&flags);

    // Can be allocated only now, since their length is the number of colours just found.
    int* sizes = NULL;
    int* offsets = NULL;
    allocate_torq(colors, &sizes);
    allocate_torq(colors, &offsets);

    // The permutation is sized here to one entry per row, so the caller need not size it.
    cast_perm->Allocate(this->nrow_);

    if(this->nrow_ > 0)
    {
        torq_detail::launch(
            [&]
            {
                csr_kernels::multicoloring_permutation(this->nrow_, color, colors, sizes, offsets,
                                                       cast_perm->vec_);
            },
            __FILE__, __LINE__);
    }

    // The colour sizes go to the caller as a host array, released there with
    // free_host.
    num_colors = colors;
    // Five rows coloured 0 1 0 1 0 give num_colors 2 and the sizes 3 and 2. The sizes add up to
    // nrow_, which lets the caller cut the permuted rows into colour groups.
    allocate_host(colors, size_colors);
    copy_d2h(colors, sizes, *size_colors);

    free_torq(&color);
    free_torq(&sizes);
    free_torq(&offsets);

    return true;
}

template <typename ValueType>
bool TORQAcceleratorMatrixCSR<ValueType>::MaximalIndependentSet(int& size,
                                                                BaseVector<int>* permutation) const
{
    velquin_assert(permutation != NULL);
    // Column indices are used as row indices here too, so each column needs a row of its own.
    velquin_assert(this->nrow_ == this->ncol_);

    TORQAcceleratorVector<int>* cast_perm = dynamic_cast<TORQAcceleratorVector<int>*>(permutation);

    velquin_assert(cast_perm != NULL);

    // One work entry per row, private to this call.
    int* state = NULL;
    allocate_torq(this->nrow_, &state);

    cast_perm->Allocate(this->nrow_);

    // Stays 0 for a matrix without rows, where the kernel is not launched, so size is set in
    // either case.
    int set_size = 0;
    if(this->nrow_ > 0)
    {
        torq_detail::launch(
            [&]
            {
                set_size = csr_kernels::maximal_independent_set(this->nrow_, this->mat_, state,
                                                                cast_perm->vec_);
            },
            __FILE__, __LINE__);
    }
    size = set_size;

    free_torq(&state);

    return true;
}

// Product, sums and diagonal scaling

template <typename ValueType>
bool TORQAcceleratorMatrixCSR<ValueType>::MatMatMult(const BaseMatrix<ValueType>& A,
                                                     const BaseMatrix<ValueType>& B)
{
    // The result is installed into this matrix, which would clear an operand. A and B may be the
    // same square matrix, as neither is replaced.
    velquin_assert((this != &A) && (this != &B));

    const TORQAcceleratorMatrixCSR<ValueType>* cast_mat_A =
        dynamic_cast<const TORQAcceleratorMatrixCSR<ValueType>*>(&A);
    const TORQAcceleratorMatrixCSR<ValueType>* cast_mat_B =
        dynamic_cast<const TORQAcceleratorMatrixCSR<ValueType>*>(&B);

    velquin_assert(cast_mat_A != NULL);
    velquin_assert(cast_mat_B != NULL);
    velquin_assert(cast_mat_A->ncol_ == cast_mat_B->nrow_);

    // The result takes its rows from A and its columns from B: a 2 x 3 matrix times a 3 x 4 matrix
    // gives 2 x 4, with the inner 3 checked above.
    const int n = cast_mat_A->nrow_;
    const int m = cast_mat_B->ncol_;

    NewDeviceCSR<ValueType> out(n, this->local_backend_.TORQ_block_size);

    // One entry per column of the result, used by both passes. Nothing resets it in between, so
    // matmat_fill has to cope with what matmat_count left there, and it can be freed only after
    // the second launch.
    int* marker = NULL;
    allocate_torq(m, &marker);

    torq_detail::launch(
        [&]
        {
            csr_kernels::matmat_count(n, m, cast_mat_A->mat_, cast_mat_B->mat_, marker,
                                      out.mat.row_offset);
        },
        __FILE__, __LINE__);

    const int64_t nnz = out.counted(n);
    out.allocate_entries(nnz);

    torq_detail::launch(
        [&] { csr_kernels::matmat_fill(n, cast_mat_A->mat_, cast_mat_B->mat_, marker, out.mat); },
        __FILE__, __LINE__);

    free_torq(&marker);

    out.install(this, nnz, n, m);

    // Has to come after install, because Sort works on the arrays this matrix owns.
    this->Sort();

    return true;
}

// Scales columns in place, one factor per column, hence the length ncol_. With the factors 2 and
// 10, a row holding 3 and 4 becomes 6 and 40. The pattern does not change.
template <typename ValueType>
bool TORQAcceleratorMatrixCSR<ValueType>::DiagonalMatrixMultR(const BaseVector<ValueType>& diag)
{
    velquin_assert(diag.GetSize() == this->ncol_);

    const TORQAcceleratorVector<ValueType>* cast_diag =
        dynamic_cast<const TORQAcceleratorVector<ValueType>*>(&diag);

    velquin_assert(cast_diag != NULL);

    if(this->nnz_ > 0)
    {
        torq_detail::launch(
            [&] { csr_kernels::diagonal_mult_right(this->nrow_, this->mat_, cast_diag->vec_); },
            __FILE__, __LINE__);
    }

    return true;
}

// Scales rows in place, one factor per row, hence the length nrow_. With the factors 2 and 10, the
// entries of row 0 are doubled and those of row 1 multiplied by 10.
template <typename ValueType>
bool TORQAcceleratorMatrixCSR<ValueType>::DiagonalMatrixMultL(const BaseVector<ValueType>& diag)
{
    velquin_assert(diag.GetSize() == this->nrow_);

    const TORQAcceleratorVector<ValueType>* cast_diag =
        dynamic_cast<const TORQAcceleratorVector<ValueType>*>(&diag);

    velquin_assert(cast_diag != NULL);

    if(this->nnz_ > 0)
    {
        torq_detail::launch(
            [&] { csr_kernels::diagonal_mult_left(this->nrow_, this->mat_, cast_diag->vec_); },
            __FILE__, __LINE__);
    }

    return true;
}

// Adds mat with the factors alpha and beta in one of two ways: with structure false on the pattern
// this matrix already has, with structure true on the union of both patterns in newly built
// arrays.
template <typename ValueType>
bool TORQAcceleratorMatrixCSR<ValueType>::MatrixAdd(const BaseMatrix<ValueType>& mat,
                                                    ValueType alpha, ValueType beta, bool structure)
{
    const TORQAcceleratorMatrixCSR<ValueType>* cast_mat =
        dynamic_cast<const TORQAcceleratorMatrixCSR<ValueType>*>(&mat);

    velquin_assert(cast_mat != NULL);
    velquin_assert(cast_mat->nrow_ == this->nrow_);
    velquin_assert(cast_mat->ncol_ == this->ncol_);
    velquin_assert(this->nnz_ >= 0);
    velquin_assert(cast_mat->nnz_ >= 0);

    if(structure == false)
    {
        // No arrays are allocated on this path, so there is no room for an entry of mat outside
        // the present pattern. A matrix without entries therefore stays empty whatever mat holds.
        if(this->nnz_ > 0)
        {
            torq_detail::launch(
                [&] {
                    csr_kernels::add_on_pattern(this->nrow_, this->mat_, cast_mat->mat_, alpha,
                                                beta);
                },
                __FILE__, __LINE__);
        }

        return true;
    }

    // A row with columns 0 and 2 here and 2 and 3 in mat gets three entries in the sum, 0, 2 and
    // 3, because the shared column counts once. The counting pass finds these totals before the
    // entries are allocated.
    NewDeviceCSR<ValueType> sum(this->nrow_, this->local_backend_.TORQ_block_size);

    // One entry per column, carried from the counting to the filling pass without a reset here, so
    // the two kernels must agree on its contents.
    int* marker = NULL;
    allocate_torq(this->ncol_, &marker);

    torq_detail::launch(
        [&]
        {
            csr_kernels::add_union_count(this->nrow_, this->ncol_, this->mat_, cast_mat->mat_,
                                         marker, sum.mat.row_offset);
        },
        __FILE__, __LINE__);

    const int64_t nnz = sum.counted(this->nrow_);
    sum.allocate_entries(nnz);

    torq_detail::launch(
        [&]
        {
            csr_kernels::add_union_fill(this->nrow_, this->mat_, cast_mat->mat_, alpha, beta,
                                        marker, sum.mat);
        },
        __FILE__, __LINE__);

    free_torq(&marker);

    // Runs after both launches because they read this matrix's old arrays, which install clears.
    sum.install(this, nnz, this->nrow_, this->ncol_);

    return true;
}

// The class itself is instantiated with the rest of its members in
// torq_matrix_csr.cpp; the members of this file are instantiated here.
#define VELQUIN_INSTANTIATE(T)                                                                     \
    template bool TORQAcceleratorMatrixCSR<T>::Transpose(BaseMatrix<T>*) const;                    \
    template bool TORQAcceleratorMatrixCSR<T>::Transpose();                                        \
    template bool TORQAcceleratorMatrixCSR<T>::Sort();                                             \
    template bool TORQAcceleratorMatrixCSR<T>::Compress(double);                                   \
    template bool TORQAcceleratorMatrixCSR<T>::ReplaceColumnVector(int, const BaseVector<T>&);     \
    template bool TORQAcceleratorMatrixCSR<T>::ExtractColumnVector(int, BaseVector<T>*) const;     \
    template bool TORQAcceleratorMatrixCSR<T>::ExtractRowVector(int, BaseVector<T>*) const;        \
    template bool TORQAcceleratorMatrixCSR<T>::Permute(const BaseVector<int>&);                    \
    template bool TORQAcceleratorMatrixCSR<T>::MultiColoring(int&, int**, BaseVector<int>*) const; \
    template bool TORQAcceleratorMatrixCSR<T>::MaximalIndependentSet(int&, BaseVector<int>*)       \
        const;                                                                                     \
    template bool TORQAcceleratorMatrixCSR<T>::MatMatMult(const BaseMatrix<T>&,                    \
                                                          const BaseMatrix<T>&);                   \
    template bool TORQAcceleratorMatrixCSR<T>::DiagonalMatrixMultR(const BaseVector<T>&);          \
    template bool TORQAcceleratorMatrixCSR<T>::DiagonalMatrixMultL(const BaseVector<T>&);          \
    template bool TORQAcceleratorMatrixCSR<T>::MatrixAdd(const BaseMatrix<T>&, T, T, bool);

// The definitions are visible only in this source file, so a member added here also needs a line
// in the macro; without it, callers elsewhere fail to link.
VELQUIN_FOR_FLOAT_TYPES(VELQUIN_INSTANTIATE)
#undef VELQUIN_INSTANTIATE
} // namespace velquin
