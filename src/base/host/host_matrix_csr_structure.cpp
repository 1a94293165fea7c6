// HostMatrixCSR: transposes, sort, compression, fingerprint, row and column
// vectors, the symmetric permutation, orderings and colourings, sparse
// products and sums. The loops are the shared kernels of
// host_csr_structure_kernels.hpp; this file checks the operands, provides
// the host arrays and installs the results.
#include "base/backend_manager.hpp"
#include "base/host/host_csr_structure_kernels.hpp"
#include "base/host/host_matrix_csr.hpp"
#include "base/host/host_vector.hpp"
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
// A new structure under construction: three host arrays, released unless
// they are handed to a matrix.
template <typename ValueType> struct NewCSR
{
    MatrixCSR<ValueType, int, int> mat;

    explicit NewCSR(int nrow)
    {
        mat.row_offset = NULL;
        mat.col = NULL;
        mat.val = NULL;
        allocate_host(static_cast<int64_t>(nrow) + 1, &mat.row_offset);
    }

    // Entries for the counted offsets; the values start at zero.
    void allocate_entries(int64_t nnz)
    {
        allocate_host(nnz, &mat.col);
        allocate_host(nnz, &mat.val);
        set_to_zero_host(nnz, mat.val);
    }

    // Replaces the storage of A, which may have been read up to here.
    void install(HostMatrixCSR<ValueType>* A, int64_t nnz, int nrow, int ncol)
    {
        A->Clear();
        A->SetDataPtrCSR(&mat.row_offset, &mat.col, &mat.val, nnz, nrow, ncol);
        mat.row_offset = NULL;
        mat.col = NULL;
        mat.val = NULL;
    }

    ~NewCSR()
    {
        free_host(&mat.row_offset);
        free_host(&mat.col);
        free_host(&mat.val);
    }

    NewCSR(const NewCSR&) = delete;
    NewCSR& operator=(const NewCSR&) = delete;
};
} // namespace

// Transpose, sort, compression and fingerprint

template <typename ValueType>
bool HostMatrixCSR<ValueType>::Transpose(BaseMatrix<ValueType>* T) const
{
    velquin_assert(T != NULL);

    HostMatrixCSR<ValueType>* cast_T = dynamic_cast<HostMatrixCSR<ValueType>*>(T);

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

    const int shift =
        csr_kernels::transpose(this->nrow_, this->ncol_, this->nnz_, this->mat_, cast_T->mat_);

    velquin_assert(this->nnz_ == shift);

    return true;
}

template <typename ValueType> bool HostMatrixCSR<ValueType>::Transpose()
{
    HostMatrixCSR<ValueType> tmp(this->local_backend_);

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

template <typename ValueType> bool HostMatrixCSR<ValueType>::Sort()
{
    if(this->nnz_ <= 0)
    {
        return true;
    }

    csr_kernels::sort_rows(this->nrow_, this->mat_);

    return true;
}

template <typename ValueType> bool HostMatrixCSR<ValueType>::Compress(double drop_off)
{
    if(this->nnz_ <= 0)
    {
        return true;
    }

    NewCSR<ValueType> kept(this->nrow_);

    _set_omp_backend_threads(this->local_backend_, this->nrow_);

    csr_kernels::compress_count(this->nrow_, this->mat_, drop_off, kept.mat.row_offset);

    const int64_t nnz = kept.mat.row_offset[this->nrow_];
    kept.allocate_entries(nnz);

    csr_kernels::compress_fill(this->nrow_, this->mat_, drop_off, kept.mat);

    kept.install(this, nnz, this->nrow_, this->ncol_);

    return true;
}

template <typename ValueType>
bool HostMatrixCSR<ValueType>::Key(long& row_key, long& col_key, long& val_key) const
{
    row_key = 0;
    col_key = 0;
    val_key = 0;

    if(this->nrow_ <= 0)
    {
        return true;
    }

    int64_t rk = 0;
    int64_t ck = 0;
    int64_t vk = 0;
    csr_kernels::key(this->nrow_, this->mat_, rk, ck, vk);

    row_key = rk;
    col_key = ck;
    val_key = vk;

    return true;
}

// Row and column vectors

template <typename ValueType>
bool HostMatrixCSR<ValueType>::ReplaceColumnVector(int idx, const BaseVector<ValueType>& vec)
{
    velquin_assert(vec.GetSize() == this->nrow_);

    const HostVector<ValueType>* cast_vec = dynamic_cast<const HostVector<ValueType>*>(&vec);

    velquin_assert(cast_vec != NULL);
    // checked here too: a column outside the matrix would corrupt it
    velquin_assert((idx >= 0) && (idx < this->ncol_));

    NewCSR<ValueType> out(this->nrow_);

    csr_kernels::replace_column_count(this->nrow_, this->mat_, idx, cast_vec->vec_,
                                      out.mat.row_offset);

    const int64_t nnz = out.mat.row_offset[this->nrow_];
    out.allocate_entries(nnz);

    csr_kernels::replace_column_fill(this->nrow_, this->mat_, idx, cast_vec->vec_, out.mat);

    out.install(this, nnz, this->nrow_, this->ncol_);

    return true;
}

template <typename ValueType>
bool HostMatrixCSR<ValueType>::ReplaceRowVector(int idx, const BaseVector<ValueType>& vec)
{
    velquin_assert(vec.GetSize() == this->ncol_);

    const HostVector<ValueType>* cast_vec = dynamic_cast<const HostVector<ValueType>*>(&vec);

    velquin_assert(cast_vec != NULL);
    // checked here too: a row outside the matrix lies outside the arrays
    velquin_assert((idx >= 0) && (idx < this->nrow_));

    NewCSR<ValueType> out(this->nrow_);

    csr_kernels::replace_row_count(this->nrow_, this->ncol_, this->mat_, idx, cast_vec->vec_,
                                   out.mat.row_offset);

    const int64_t nnz = out.mat.row_offset[this->nrow_];
    out.allocate_entries(nnz);

    csr_kernels::replace_row_fill(this->nrow_, this->ncol_, this->mat_, idx, cast_vec->vec_,
                                  out.mat);

    out.install(this, nnz, this->nrow_, this->ncol_);

    return true;
}

template <typename ValueType>
bool HostMatrixCSR<ValueType>::ExtractColumnVector(int idx, BaseVector<ValueType>* vec) const
{
    velquin_assert(vec != NULL);
    velquin_assert(vec->GetSize() == this->nrow_);

    HostVector<ValueType>* cast_vec = dynamic_cast<HostVector<ValueType>*>(vec);

    velquin_assert(cast_vec != NULL);
    // checked here too: a column outside the matrix would corrupt it
    velquin_assert((idx >= 0) && (idx < this->ncol_));

    _set_omp_backend_threads(this->local_backend_, this->nrow_);

    csr_kernels::extract_column(this->nrow_, this->mat_, idx, cast_vec->vec_);

    return true;
}

template <typename ValueType>
bool HostMatrixCSR<ValueType>::ExtractRowVector(int idx, BaseVector<ValueType>* vec) const
{
    velquin_assert(vec != NULL);
    velquin_assert(vec->GetSize() == this->ncol_);

    HostVector<ValueType>* cast_vec = dynamic_cast<HostVector<ValueType>*>(vec);

    velquin_assert(cast_vec != NULL);
    // checked here too: a row outside the matrix lies outside the arrays
    velquin_assert((idx >= 0) && (idx < this->nrow_));

    _set_omp_backend_threads(this->local_backend_, this->nrow_);

    cast_vec->Zeros();

    csr_kernels::extract_row(this->mat_, idx, cast_vec->vec_);

    return true;
}

// Symmetric permutation

template <typename ValueType>
bool HostMatrixCSR<ValueType>::Permute(const BaseVector<int>& permutation)
{
    velquin_assert((permutation.GetSize() == this->nrow_) &&
                   (permutation.GetSize() == this->ncol_));

    if(this->nnz_ <= 0)
    {
        return true;
    }

    const HostVector<int>* cast_perm = dynamic_cast<const HostVector<int>*>(&permutation);

    velquin_assert(cast_perm != NULL);

    _set_omp_backend_threads(this->local_backend_, this->nrow_);

    int* new_offset = NULL;
    allocate_host(static_cast<int64_t>(this->nrow_) + 1, &new_offset);

    // A repeated or out-of-range index would send rows outside the arrays.
    const bool valid_permutation =
        csr_kernels::permute_offsets(this->nrow_, this->mat_, cast_perm->vec_, new_offset);

    if(!valid_permutation)
    {
        free_host(&new_offset);
    }

    velquin_assert(valid_permutation);

    int* tmp_col = NULL;
    ValueType* tmp_val = NULL;
    allocate_host(this->nnz_, &tmp_col);
    allocate_host(this->nnz_, &tmp_val);

    csr_kernels::permute_entries(this->nrow_, this->mat_, cast_perm->vec_, new_offset, tmp_col,
                                 tmp_val);

    free_host(&this->mat_.row_offset);
    this->mat_.row_offset = new_offset;

    free_host(&tmp_col);
    free_host(&tmp_val);

    return true;
}

// Orderings and colourings

template <typename ValueType> bool HostMatrixCSR<ValueType>::CMK(BaseVector<int>* permutation) const
{
    velquin_assert(this->nnz_ > 0);
    velquin_assert(permutation != NULL);

    HostVector<int>* cast_perm = dynamic_cast<HostVector<int>*>(permutation);

    velquin_assert(cast_perm != NULL);
    // column indices serve as row indices
    velquin_assert(this->nrow_ == this->ncol_);

    cast_perm->Clear();
    cast_perm->Allocate(this->nrow_);

    int* work = NULL;
    allocate_host(4 * static_cast<int64_t>(this->nrow_), &work);

    csr_kernels::cmk(this->nrow_, this->mat_, cast_perm->vec_, work);

    free_host(&work);

    return true;
}

template <typename ValueType>
bool HostMatrixCSR<ValueType>::RCMK(BaseVector<int>* permutation) const
{
    HostVector<int>* cast_perm = dynamic_cast<HostVector<int>*>(permutation);

    velquin_assert(cast_perm != NULL);

    cast_perm->Clear();
    cast_perm->Allocate(this->nrow_);

    HostVector<int> cmk(this->local_backend_);

    this->CMK(&cmk);

    for(int i = 0; i < this->nrow_; ++i)
    {
        cast_perm->vec_[i] = this->nrow_ - 1 - cmk.vec_[i];
    }

    return true;
}

template <typename ValueType>
bool HostMatrixCSR<ValueType>::ConnectivityOrder(BaseVector<int>* permutation) const
{
    HostVector<int>* cast_perm = dynamic_cast<HostVector<int>*>(permutation);

    velquin_assert(cast_perm != NULL);

    cast_perm->Clear();
    cast_perm->Allocate(this->nrow_);

    csr_kernels::connectivity_order(this->nrow_, this->mat_, cast_perm->vec_);

    return true;
}

template <typename ValueType>
bool HostMatrixCSR<ValueType>::MultiColoring(int& num_colors, int** size_colors,
                                             BaseVector<int>* permutation) const
{
    velquin_assert(*size_colors == NULL);
    velquin_assert(permutation != NULL);

    HostVector<int>* cast_perm = dynamic_cast<HostVector<int>*>(permutation);

    velquin_assert(cast_perm != NULL);
    // column indices serve as row indices
    velquin_assert(this->nrow_ == this->ncol_);

    int* t_offset = NULL;
    int* t_row = NULL;
    int* color = NULL;
    char* flags = NULL;
    allocate_host(static_cast<int64_t>(this->nrow_) + 1, &t_offset);
    allocate_host(this->nnz_, &t_row);
    allocate_host(this->nrow_, &color);
    allocate_host(static_cast<int64_t>(this->nrow_) + 2, &flags);

    num_colors = csr_kernels::multicoloring_colour(this->nrow_, this->nnz_, this->mat_, t_offset,
                                                   t_row, color, flags);

    free_host(&t_offset);
    free_host(&t_row);
    free_host(&flags);

    int* offsets = NULL;
    allocate_host(num_colors, size_colors);
    allocate_host(num_colors, &offsets);

    cast_perm->Allocate(this->nrow_);

    csr_kernels::multicoloring_permutation(this->nrow_, color, num_colors, *size_colors, offsets,
                                           cast_perm->vec_);

    free_host(&color);
    free_host(&offsets);

    return true;
}

template <typename ValueType>
bool HostMatrixCSR<ValueType>::MaximalIndependentSet(int& size, BaseVector<int>* permutation) const
{
    velquin_assert(permutation != NULL);
    velquin_assert(this->nrow_ == this->ncol_);

    HostVector<int>* cast_perm = dynamic_cast<HostVector<int>*>(permutation);

    velquin_assert(cast_perm != NULL);

    int* state = NULL;
    allocate_host(this->nrow_, &state);

    cast_perm->Allocate(this->nrow_);

    size = csr_kernels::maximal_independent_set(this->nrow_, this->mat_, state, cast_perm->vec_);

    free_host(&state);

    return true;
}

template <typename ValueType>
bool HostMatrixCSR<ValueType>::ZeroBlockPermutation(int& size, BaseVector<int>* permutation) const
{
    velquin_assert(permutation != NULL);
    velquin_assert(permutation->GetSize() == this->nrow_);
    velquin_assert(permutation->GetSize() == this->ncol_);

    HostVector<int>* cast_perm = dynamic_cast<HostVector<int>*>(permutation);

    velquin_assert(cast_perm != NULL);

    size = csr_kernels::zero_block_permutation(this->nrow_, this->mat_, cast_perm->vec_);

    return true;
}

// Sparse products

template <typename ValueType>
void HostMatrixCSR<ValueType>::SymbolicProduct_(const HostMatrixCSR<ValueType>& L,
                                                const HostMatrixCSR<ValueType>& R)
{
    const int n = L.nrow_;
    const int m = R.ncol_;

    NewCSR<ValueType> out(n);

    int* marker = NULL;
    allocate_host(m, &marker);

    csr_kernels::matmat_count(n, m, L.mat_, R.mat_, marker, out.mat.row_offset);

    const int64_t nnz = out.mat.row_offset[n];
    out.allocate_entries(nnz);

    csr_kernels::matmat_fill_pattern(n, L.mat_, R.mat_, marker, out.mat);
    csr_kernels::sort_rows(n, out.mat);

    free_host(&marker);

    // every read of L and R is done: either may be this matrix
    out.install(this, nnz, n, m);
}

template <typename ValueType>
bool HostMatrixCSR<ValueType>::SymbolicMatMatMult(const BaseMatrix<ValueType>& src)
{
    const HostMatrixCSR<ValueType>* cast_mat = dynamic_cast<const HostMatrixCSR<ValueType>*>(&src);

    velquin_assert(cast_mat != NULL);
    velquin_assert(this->ncol_ == cast_mat->nrow_);

    _set_omp_backend_threads(this->local_backend_, this->nrow_);

    this->SymbolicProduct_(*this, *cast_mat);

    return true;
}

template <typename ValueType>
bool HostMatrixCSR<ValueType>::SymbolicMatMatMult(const BaseMatrix<ValueType>& A,
                                                  const BaseMatrix<ValueType>& B)
{
    const HostMatrixCSR<ValueType>* cast_mat_A = dynamic_cast<const HostMatrixCSR<ValueType>*>(&A);
    const HostMatrixCSR<ValueType>* cast_mat_B = dynamic_cast<const HostMatrixCSR<ValueType>*>(&B);

    velquin_assert(cast_mat_A != NULL);
    velquin_assert(cast_mat_B != NULL);
    velquin_assert(cast_mat_A->ncol_ == cast_mat_B->nrow_);

    _set_omp_backend_threads(this->local_backend_, this->nrow_);

    this->SymbolicProduct_(*cast_mat_A, *cast_mat_B);

    return true;
}

template <typename ValueType>
bool HostMatrixCSR<ValueType>::MatMatMult(const BaseMatrix<ValueType>& A,
                                          const BaseMatrix<ValueType>& B)
{
    velquin_assert((this != &A) && (this != &B));

    const HostMatrixCSR<ValueType>* cast_mat_A = dynamic_cast<const HostMatrixCSR<ValueType>*>(&A);
    const HostMatrixCSR<ValueType>* cast_mat_B = dynamic_cast<const HostMatrixCSR<ValueType>*>(&B);

    velquin_assert(cast_mat_A != NULL);
    velquin_assert(cast_mat_B != NULL);
    velquin_assert(cast_mat_A->ncol_ == cast_mat_B->nrow_);

    const int n = cast_mat_A->nrow_;
    const int m = cast_mat_B->ncol_;

    NewCSR<ValueType> out(n);

    int* marker = NULL;
    allocate_host(m, &marker);

    csr_kernels::matmat_count(n, m, cast_mat_A->mat_, cast_mat_B->mat_, marker, out.mat.row_offset);

    const int64_t nnz = out.mat.row_offset[n];
    out.allocate_entries(nnz);

    csr_kernels::matmat_fill(n, cast_mat_A->mat_, cast_mat_B->mat_, marker, out.mat);

    free_host(&marker);

    out.install(this, nnz, n, m);

    this->Sort();

    return true;
}

template <typename ValueType>
bool HostMatrixCSR<ValueType>::NumericMatMatMult(const BaseMatrix<ValueType>& A,
                                                 const BaseMatrix<ValueType>& B)
{
    const HostMatrixCSR<ValueType>* cast_mat_A = dynamic_cast<const HostMatrixCSR<ValueType>*>(&A);
    const HostMatrixCSR<ValueType>* cast_mat_B = dynamic_cast<const HostMatrixCSR<ValueType>*>(&B);

    velquin_assert(cast_mat_A != NULL);
    velquin_assert(cast_mat_B != NULL);
    velquin_assert(cast_mat_A->ncol_ == cast_mat_B->nrow_);
    velquin_assert(this->nrow_ == cast_mat_A->nrow_);
    velquin_assert(this->ncol_ == cast_mat_B->ncol_);

    _set_omp_backend_threads(this->local_backend_, this->nrow_);

    csr_kernels::matmat_numeric(this->nrow_, cast_mat_A->mat_, cast_mat_B->mat_, this->mat_);

    return true;
}

template <typename ValueType> bool HostMatrixCSR<ValueType>::SymbolicPower(int p)
{
    // The pattern of the first power is the matrix's own; like every
    // symbolic result it carries zero values.
    if(p == 1)
    {
        this->Zeros();

        return true;
    }

    velquin_assert(p > 1);

    switch(p)
    {
    case 2:
        this->SymbolicMatMatMult(*this);
        break;

    case 3:
    {
        HostMatrixCSR<ValueType> copy(this->local_backend_);
        copy.CopyFrom(*this);
        this->SymbolicPower(2);
        this->SymbolicMatMatMult(copy);
        break;
    }

    case 4:
        this->SymbolicPower(2);
        this->SymbolicPower(2);
        break;

    case 5:
    {
        HostMatrixCSR<ValueType> copy(this->local_backend_);
        copy.CopyFrom(*this);
        this->SymbolicPower(4);
        this->SymbolicMatMatMult(copy);
        break;
    }

    case 6:
        this->SymbolicPower(2);
        this->SymbolicPower(3);
        break;

    case 7:
    {
        HostMatrixCSR<ValueType> copy(this->local_backend_);
        copy.CopyFrom(*this);
        this->SymbolicPower(6);
        this->SymbolicMatMatMult(copy);
        break;
    }

    case 8:
    {
        HostMatrixCSR<ValueType> copy(this->local_backend_);
        copy.CopyFrom(*this);
        this->SymbolicPower(6);
        copy.SymbolicPower(2);
        this->SymbolicMatMatMult(copy);
        break;
    }

    default:
    {
        HostMatrixCSR<ValueType> copy(this->local_backend_);
        copy.CopyFrom(*this);
        for(int k = 1; k < p; ++k)
        {
            this->SymbolicMatMatMult(copy);
        }
        break;
    }
    }

    return true;
}

// Sums and diagonal scaling

template <typename ValueType>
bool HostMatrixCSR<ValueType>::DiagonalMatrixMultR(const BaseVector<ValueType>& diag)
{
    velquin_assert(diag.GetSize() == this->ncol_);

    const HostVector<ValueType>* cast_diag = dynamic_cast<const HostVector<ValueType>*>(&diag);

    velquin_assert(cast_diag != NULL);

    _set_omp_backend_threads(this->local_backend_, this->nrow_);

    csr_kernels::diagonal_mult_right(this->nrow_, this->mat_, cast_diag->vec_);

    return true;
}

template <typename ValueType>
bool HostMatrixCSR<ValueType>::DiagonalMatrixMultL(const BaseVector<ValueType>& diag)
{
    velquin_assert(diag.GetSize() == this->nrow_);

    const HostVector<ValueType>* cast_diag = dynamic_cast<const HostVector<ValueType>*>(&diag);

    velquin_assert(cast_diag != NULL);

    _set_omp_backend_threads(this->local_backend_, this->nrow_);

    csr_kernels::diagonal_mult_left(this->nrow_, this->mat_, cast_diag->vec_);

    return true;
}

template <typename ValueType>
bool HostMatrixCSR<ValueType>::MatrixAdd(const BaseMatrix<ValueType>& mat, ValueType alpha,
                                         ValueType beta, bool structure)
{
    const HostMatrixCSR<ValueType>* cast_mat = dynamic_cast<const HostMatrixCSR<ValueType>*>(&mat);

    velquin_assert(cast_mat != NULL);
    velquin_assert(cast_mat->nrow_ == this->nrow_);
    velquin_assert(cast_mat->ncol_ == this->ncol_);
    velquin_assert(this->nnz_ >= 0);
    velquin_assert(cast_mat->nnz_ >= 0);

    _set_omp_backend_threads(this->local_backend_, this->nrow_);

    if(structure == false)
    {
        csr_kernels::add_on_pattern(this->nrow_, this->mat_, cast_mat->mat_, alpha, beta);

        return true;
    }

    NewCSR<ValueType> sum(this->nrow_);

    int* marker = NULL;
    allocate_host(this->ncol_, &marker);

    csr_kernels::add_union_count(this->nrow_, this->ncol_, this->mat_, cast_mat->mat_, marker,
                                 sum.mat.row_offset);

    const int64_t nnz = sum.mat.row_offset[this->nrow_];
    sum.allocate_entries(nnz);

    csr_kernels::add_union_fill(this->nrow_, this->mat_, cast_mat->mat_, alpha, beta, marker,
                                sum.mat);

    free_host(&marker);

    // the old storage served as the copy of this matrix up to here
    sum.install(this, nnz, this->nrow_, this->ncol_);

    return true;
}

// The class itself is instantiated with the rest of its members in
// host_matrix_csr.cpp; the members of this file are instantiated here.
#define VELQUIN_INSTANTIATE(T)                                                                     \
    template bool HostMatrixCSR<T>::Transpose(BaseMatrix<T>*) const;                               \
    template bool HostMatrixCSR<T>::Transpose();                                                   \
    template bool HostMatrixCSR<T>::Sort();                                                        \
    template bool HostMatrixCSR<T>::Compress(double);                                              \
    template bool HostMatrixCSR<T>::Key(long&, long&, long&) const;                                \
    template bool HostMatrixCSR<T>::ReplaceColumnVector(int, const BaseVector<T>&);                \
    template bool HostMatrixCSR<T>::ReplaceRowVector(int, const BaseVector<T>&);                   \
    template bool HostMatrixCSR<T>::ExtractColumnVector(int, BaseVector<T>*) const;                \
    template bool HostMatrixCSR<T>::ExtractRowVector(int, BaseVector<T>*) const;                   \
    template bool HostMatrixCSR<T>::Permute(const BaseVector<int>&);                               \
    template bool HostMatrixCSR<T>::CMK(BaseVector<int>*) const;                                   \
    template bool HostMatrixCSR<T>::RCMK(BaseVector<int>*) const;                                  \
    template bool HostMatrixCSR<T>::ConnectivityOrder(BaseVector<int>*) const;                     \
    template bool HostMatrixCSR<T>::MultiColoring(int&, int**, BaseVector<int>*) const;            \
    template bool HostMatrixCSR<T>::MaximalIndependentSet(int&, BaseVector<int>*) const;           \
    template bool HostMatrixCSR<T>::ZeroBlockPermutation(int&, BaseVector<int>*) const;            \
    template void HostMatrixCSR<T>::SymbolicProduct_(const HostMatrixCSR<T>&,                      \
                                                     const HostMatrixCSR<T>&);                     \
    template bool HostMatrixCSR<T>::SymbolicMatMatMult(const BaseMatrix<T>&);                      \
    template bool HostMatrixCSR<T>::SymbolicMatMatMult(const BaseMatrix<T>&,                       \
                                                       const BaseMatrix<T>&);                      \
    template bool HostMatrixCSR<T>::MatMatMult(const BaseMatrix<T>&, const BaseMatrix<T>&);        \
    template bool HostMatrixCSR<T>::NumericMatMatMult(const BaseMatrix<T>&, const BaseMatrix<T>&); \
    template bool HostMatrixCSR<T>::SymbolicPower(int);                                            \
    template bool HostMatrixCSR<T>::DiagonalMatrixMultR(const BaseVector<T>&);                     \
    template bool HostMatrixCSR<T>::DiagonalMatrixMultL(const BaseVector<T>&);                     \
    template bool HostMatrixCSR<T>::MatrixAdd(const BaseMatrix<T>&, T, T, bool);

VELQUIN_FOR_FLOAT_TYPES(VELQUIN_INSTANTIATE)
#undef VELQUIN_INSTANTIATE
} // namespace velquin
