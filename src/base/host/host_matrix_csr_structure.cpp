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

#include <limits>

namespace velquin
{

// Transpose, sort, compression and fingerprint

template <typename ValueType>
bool HostMatrixCSR<ValueType>::Transpose(BaseMatrix<ValueType>* T) const
{
    // T goes on unchecked, so any test of the target is left to transpose_. This overload is const
    // and fills T, while the one without arguments changes the matrix itself.
    return this->transpose_(T);
}

template <typename ValueType> bool HostMatrixCSR<ValueType>::Transpose()
{
    return this->transpose_();
}

template <typename ValueType> bool HostMatrixCSR<ValueType>::Sort()
{
    return this->sort_();
}

template <typename ValueType> bool HostMatrixCSR<ValueType>::Compress(double drop_off)
{
    // drop_off is passed on as a double whatever the value type of the matrix, so any conversion
    // to that type happens further down.
    return this->compress_(drop_off);
}

// Computes three separate fingerprints in one pass of the kernel: one each for rows, columns and
// values.
template <typename ValueType>
bool HostMatrixCSR<ValueType>::Key(long& row_key, long& col_key, long& val_key) const
{
    // The keys are set before the early return, so a matrix without rows reports three zeros and
    // not whatever the caller's variables held.
    row_key = 0;
    col_key = 0;
    val_key = 0;

    if(this->nrow_ <= 0)
    {
        return true;
    }

    // The kernel returns its results through int64_t variables. On some platforms long is a
    // different type, to which such a reference could not bind, hence the locals and the
    // assignments after the call.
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
    return this->replace_column_vector_(idx, vec);
}

// Rebuilds the whole matrix around one new row in two passes: the first finds the row offsets, the
// second writes the entries. The current arrays stay intact until install, because both passes
// still read the other rows from them.
template <typename ValueType>
bool HostMatrixCSR<ValueType>::ReplaceRowVector(int idx, const BaseVector<ValueType>& vec)
{
    velquin_assert(vec.GetSize() == this->ncol_);

    const HostVector<ValueType>* cast_vec = dynamic_cast<const HostVector<ValueType>*>(&vec);

    velquin_assert(cast_vec != NULL);
    // checked here too: a row outside the matrix lies outside the arrays
    velquin_assert((idx >= 0) && (idx < this->nrow_));

    // The record starts with room for the offsets only, one more than there are rows; the entry
    // arrays have to wait until their length is known.
    typename HostMatrixCSR<ValueType>::NewRecord_ out(this->nrow_);

    csr_kernels::replace_row_count(this->nrow_, this->ncol_, this->mat_, idx, cast_vec->vec_,
                                   out.mat.row_offset);

    // The last offset is the total number of entries. If row 1 grows from one entry to two,
    // offsets 0, 2, 3, 6 become 0, 2, 4, 7 and seven entries are allocated.
    const int64_t nnz = out.mat.row_offset[this->nrow_];
    out.allocate_entries(nnz);

    // Has to see the same idx and vector as the count above, since it writes into the room that
    // the count laid out.
    csr_kernels::replace_row_fill(this->nrow_, this->ncol_, this->mat_, idx, cast_vec->vec_,
                                  out.mat);

    // The dimensions do not change, only the arrays and the entry count. This comes last because
    // the fill still reads the old arrays of this matrix.
    out.install(this, nnz, this->nrow_, this->ncol_);

    return true;
}

template <typename ValueType>
bool HostMatrixCSR<ValueType>::ExtractColumnVector(int idx, BaseVector<ValueType>* vec) const
{
    return this->extract_column_vector_(idx, vec);
}

template <typename ValueType>
bool HostMatrixCSR<ValueType>::ExtractRowVector(int idx, BaseVector<ValueType>* vec) const
{
    return this->extract_row_vector_(idx, vec);
}

// Symmetric permutation

template <typename ValueType>
bool HostMatrixCSR<ValueType>::Permute(const BaseVector<int>& permutation)
{
    return this->permute_(permutation);
}

// Orderings and colourings

template <typename ValueType> bool HostMatrixCSR<ValueType>::CMK(BaseVector<int>* permutation) const
{
    // An ordering follows the entries of the matrix, so one without entries is refused here and
    // not answered with an arbitrary order.
    velquin_assert(this->nnz_ > 0);
    velquin_assert(permutation != NULL);

    HostVector<int>* cast_perm = dynamic_cast<HostVector<int>*>(permutation);

    velquin_assert(cast_perm != NULL);
    // column indices serve as row indices
    velquin_assert(this->nrow_ == this->ncol_);

    // Whatever the caller's vector held, and at whatever length, is dropped; it ends up with one
    // index per row.
    cast_perm->Clear();
    cast_perm->Allocate(this->nrow_);

    int* work = NULL;
    // One block of four ints per row is handed to the kernel as scratch space. The product is
    // formed in 64 bits because 600 million rows would already need 2.4 billion ints, more than an
    // int can count.
    allocate_host(4 * static_cast<int64_t>(this->nrow_), &work);

    csr_kernels::cmk(this->nrow_, this->mat_, cast_perm->vec_, work);

    free_host(&work);

    return true;
}

// Gets the ordering from CMK and mirrors it. The checks for entries and for a square matrix are
// those of CMK, which runs after the caller's vector has already been resized.
template <typename ValueType>
bool HostMatrixCSR<ValueType>::RCMK(BaseVector<int>* permutation) const
{
    HostVector<int>* cast_perm = dynamic_cast<HostVector<int>*>(permutation);

    // dynamic_cast turns a null pointer into a null pointer, so this one test catches both a
    // missing vector and one of the wrong type.
    velquin_assert(cast_perm != NULL);

    cast_perm->Clear();
    cast_perm->Allocate(this->nrow_);

    // A separate vector takes the CMK result, which CMK allocates itself.
    HostVector<int> cmk(this->local_backend_);

    this->CMK(&cmk);

    for(int i = 0; i < this->nrow_; ++i)
    {
        // The values are mirrored while the entries stay in place, which reverses the numbering
        // and not the array. With four rows, 2, 0, 3, 1 becomes 1, 3, 0, 2.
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

    // The kernel needs no scratch array from here, and there is no test for a square matrix or for
    // entries as there is in CMK.
    csr_kernels::connectivity_order(this->nrow_, this->mat_, cast_perm->vec_);

    return true;
}

template <typename ValueType>
bool HostMatrixCSR<ValueType>::MultiColoring(int& num_colors, int** size_colors,
                                             BaseVector<int>* permutation) const
{
    return this->multi_coloring_(num_colors, size_colors, permutation);
}

template <typename ValueType>
bool HostMatrixCSR<ValueType>::MaximalIndependentSet(int& size, BaseVector<int>* permutation) const
{
    return this->maximal_independent_set_(size, permutation);
}

template <typename ValueType>
bool HostMatrixCSR<ValueType>::ZeroBlockPermutation(int& size, BaseVector<int>* permutation) const
{
    // Unlike CMK, this method does not allocate: the caller has to bring a vector that already has
    // one element per row. The two size checks together also demand a square matrix.
    velquin_assert(permutation != NULL);
    velquin_assert(permutation->GetSize() == this->nrow_);
    velquin_assert(permutation->GetSize() == this->ncol_);

    HostVector<int>* cast_perm = dynamic_cast<HostVector<int>*>(permutation);

    velquin_assert(cast_perm != NULL);

    // The kernel fills the permutation in place and returns the block size, which goes out through
    // the reference parameter.
    size = csr_kernels::zero_block_permutation(this->nrow_, this->mat_, cast_perm->vec_);

    return true;
}

// Sparse products

template <typename ValueType>
void HostMatrixCSR<ValueType>::SymbolicProduct_(const HostMatrixCSR<ValueType>& L,
                                                const HostMatrixCSR<ValueType>& R)
{
    // Both dimensions are copied at the start because install is given them at the end, when L or
    // R may be the very matrix being replaced.
    const int n = L.nrow_;
    const int m = R.ncol_;

    typename HostMatrixCSR<ValueType>::NewRecord_ out(n);

    // One int for each column of R, shared by the count and the fill. It serves to count a column
    // once however many paths lead to it: if a row of L reaches rows of R with columns 0, 2 and 2,
    // 3, the product row has the three columns 0, 2, 3 and not four entries.
    int* marker = NULL;
    allocate_host(m, &marker);

    // The total comes back in 64 bits, so it can be tested against the 32-bit limit before the
    // entry arrays are allocated.
    const int64_t nnz = csr_kernels::matmat_count(n, m, L.mat_, R.mat_, marker, out.mat.row_offset);
    // the row offsets are 32-bit
    velquin_assert(nnz <= std::numeric_limits<int>::max());
    out.allocate_entries(nnz);

    csr_kernels::matmat_fill_pattern(n, L.mat_, R.mat_, marker, out.mat);
    // Sorting is done on the new record, so this matrix receives its rows already in order.
    csr_kernels::sort_rows(n, out.mat);

    free_host(&marker);

    // every read of L and R is done: either may be this matrix
    out.install(this, nnz, n, m);
}

// Replaces this matrix by the pattern of this matrix times src. src may be this matrix itself,
// which SymbolicPower uses for squaring, because SymbolicProduct_ installs the result only after
// its last read.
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

// The old contents of this matrix play no part in the result unless it is also passed as A or B,
// which SymbolicProduct_ permits.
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
    return this->mat_mat_mult_(A, B);
}

// Second half of a split product: the values are computed into the pattern that this matrix
// already has, with no allocation and no install. The pattern has to come from a symbolic product
// of the same A and B; the checks here compare dimensions only.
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

    // Writes the values of this matrix while reading those of A and B, so the result should be a
    // matrix distinct from both, unlike in the symbolic product.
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

    // Powers of zero and below are refused; p equal to 1 has already returned above.
    velquin_assert(p > 1);

    switch(p)
    {
    case 2:
        this->SymbolicMatMatMult(*this);
        break;

    case 3:
    {
        // The first product overwrites this matrix, so the original pattern A has to be kept
        // aside. The case then forms A^2 times A.
        HostMatrixCSR<ValueType> copy(this->local_backend_);
        copy.CopyFrom(*this);
        this->SymbolicPower(2);
        this->SymbolicMatMatMult(copy);
        break;
    }

    case 4:
        // The second call squares what the first one left, so (A^2)^2 gives A^4 with two products
        // and no copy. It works on zero values because the product goes by the pattern.
        this->SymbolicPower(2);
        this->SymbolicPower(2);
        break;

    case 5:
    {
        // A^4 takes two products and the kept copy of A supplies the fifth factor, for three in
        // total.
        HostMatrixCSR<ValueType> copy(this->local_backend_);
        copy.CopyFrom(*this);
        this->SymbolicPower(4);
        this->SymbolicMatMatMult(copy);
        break;
    }

    case 6:
        // The exponents multiply, since the second call cubes a matrix that is already A^2. The
        // copy made inside case 3 therefore holds A^2, not A.
        this->SymbolicPower(2);
        this->SymbolicPower(3);
        break;

    case 7:
    {
        // A^6 times A. This takes four products, where the loop in the default case would need
        // six.
        HostMatrixCSR<ValueType> copy(this->local_backend_);
        copy.CopyFrom(*this);
        this->SymbolicPower(6);
        this->SymbolicMatMatMult(copy);
        break;
    }

    case 8:
    {
        // The copy is itself squared before use, so the last product is A^6 times A^2 and the
        // exponents add up to 8.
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
        // Multiplies by the original pattern p - 1 times, as this matrix already holds the first
        // power. For p = 9 that makes eight products, and the copy stays unchanged throughout.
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
    // The vector is handed on without a cast or a size check, so those rest with
    // diagonal_matrix_mult_r_; the left variant below does the same.
    return this->diagonal_matrix_mult_r_(diag);
}

template <typename ValueType>
bool HostMatrixCSR<ValueType>::DiagonalMatrixMultL(const BaseVector<ValueType>& diag)
{
    return this->diagonal_matrix_mult_l_(diag);
}

template <typename ValueType>
bool HostMatrixCSR<ValueType>::MatrixAdd(const BaseMatrix<ValueType>& mat, ValueType alpha,
                                         ValueType beta, bool structure)
{
    // alpha, beta and structure pass through unchanged, and the result replaces this matrix, which
    // is why the method is not const.
    return this->matrix_add_(mat, alpha, beta, structure);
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

// A member defined above but absent from the list would compile here and then be missing when
// another source links to it. Overloads such as the two of SymbolicMatMatMult need one line each.
VELQUIN_FOR_FLOAT_TYPES(VELQUIN_INSTANTIATE)
#undef VELQUIN_INSTANTIATE
} // namespace velquin
