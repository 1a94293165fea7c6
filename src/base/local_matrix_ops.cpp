// LocalMatrix orderings, matrix products and sums, matrices from aggregation
// maps and the symbolic power.
#include "base/backend_manager.hpp"
#include "base/base_matrix.hpp"
#include "base/base_vector.hpp"
#include "base/host/host_matrix_csr.hpp"
#include "base/host/host_vector.hpp"
#include "base/local_matrix.hpp"
#include "base/local_matrix_fallback.hpp"
#include "base/local_vector.hpp"
#include "utils/def.hpp"
#include "utils/log.hpp"
#include "utils/types.hpp"

#include <complex>
#include <limits>

namespace velquin
{
// Runs matrix operations by handing them to the kernel of the current backend through matrix_,
// which answers false when it declines. The orderings, which leave the matrix unchanged, then go
// to fallback_b_, where a temporary host copy in CSR does the work. The operations that write the
// matrix go to fallback_a_, which takes the matrix itself to the host and to CSR, repeats the
// kernel call and restores format and side. The triple product has no fall-back of its own and
// relies on the one in MatrixMult. Asserts at the entry require operands and outputs to be on the
// matrix's side, because the first attempt passes their backend objects straight to the kernel.
#define VELQUIN_ASSERT_PERMUTATION_SIDE                                                  \
    velquin_assert(((this->matrix_ == this->matrix_host_)                                 \
                    && (permutation->vector_ == permutation->vector_host_))               \
                   || ((this->matrix_ == this->matrix_accel_)                             \
                       && (permutation->vector_ == permutation->vector_accel_)))

// Orderings

// CMK, RCMK and ConnectivityOrder: a host copy computes what the backend
// refuses; the permutation is named even when the matrix has no entries.
template <typename ValueType>
void LocalMatrix<ValueType>::order_(const char* name, const char* prefix,
                                    LocalVector<int>* permutation,
                                    bool (BaseMatrix<ValueType>::*order)(BaseVector<int>*) const) const
{
    // The null check has to come before the side check, which already dereferences permutation.
    velquin_assert(permutation != NULL);
    VELQUIN_ASSERT_PERMUTATION_SIDE;

    // The entry count is tested first, so an empty matrix calls no kernel and its permutation
    // keeps its contents. The same member pointer serves this attempt and the one on the host
    // copy, so both run the same ordering.
    if((this->GetNnz() > 0) && ((this->matrix_->*order)(permutation->vector_) == false))
    {
        // The second lambda reads permutation->vector_ when it is called, after the first one has
        // moved the permutation to the host; a pointer taken before the move would belong to the
        // wrong side. The format hook is empty because a permutation has no matrix format, and the
        // last hook runs only if this matrix is on the accelerator.
        this->fallback_b_(
            name, CSR, [&] { permutation->MoveToHost(); },
            [&](BaseMatrix<ValueType>* m) { return (m->*order)(permutation->vector_); }, [] {},
            [&] { permutation->MoveToAccelerator(); });
    }

    // Set last, so the name applies whichever path filled the vector: a matrix named A gives "RCMK
    // permutation of A".
    permutation->object_name_ = prefix + this->object_name_;
}

template <typename ValueType> void LocalMatrix<ValueType>::CMK(LocalVector<int>* permutation) const
{
    log_debug(this, "LocalMatrix::CMK()", permutation);
    this->order_("CMK", "CMK permutation of ", permutation, &BaseMatrix<ValueType>::CMK);
}

template <typename ValueType>
void LocalMatrix<ValueType>::RCMK(LocalVector<int>* permutation) const
{
    log_debug(this, "LocalMatrix::RCMK()", permutation);
    this->order_("RCMK", "RCMK permutation of ", permutation, &BaseMatrix<ValueType>::RCMK);
}

template <typename ValueType>
void LocalMatrix<ValueType>::ConnectivityOrder(LocalVector<int>* permutation) const
{
    log_debug(this, "LocalMatrix::ConnectivityOrder()", permutation);
    this->order_("ConnectivityOrder", "ConnectivityOrder permutation of ", permutation,
                 &BaseMatrix<ValueType>::ConnectivityOrder);
}

// MultiColoring, MaximalIndependentSet and ZeroBlockPermutation: a matrix
// without entries leaves every output untouched. The zero-block ordering gets
// a zero-filled vector of the row count, the others one that the backend sizes.
template <typename ValueType>
template <typename Op>
void LocalMatrix<ValueType>::counted_order_(const char* name, const char* prefix, bool full_size,
                                            LocalVector<int>* permutation, Op op) const
{
    // This return precedes both Allocate calls, which would already resize and rename the
    // permutation. Unlike order_, nothing is named here, and a caller that may pass an empty
    // matrix has to initialise its counts beforehand.
    if(this->GetNnz() <= 0)
    {
        return;
    }

    if(full_size)
    {
        // The length is the local row count, so a matrix with 5 local rows hands the kernel 5
        // entries to overwrite.
        permutation->Allocate(prefix + this->object_name_, this->GetLocalM());
    }
    else
    {
        // Size 0 drops any earlier contents. The backend is aligned with this matrix before
        // vector_ is read for the kernel call below.
        permutation->Allocate(prefix + this->object_name_, 0);
        permutation->CloneBackend(*this);
    }

    if(op(this->matrix_, permutation->vector_) == false)
    {
        // The permutation allocated above is reused here, only moved to the host, so op must cope
        // with a second call on the same outputs. The last argument is copy_info: with full_size a
        // failed host attempt reports the host copy first, without it only this matrix is
        // reported.
        this->fallback_b_(
            name, CSR, [&] { permutation->MoveToHost(); },
            [&](BaseMatrix<ValueType>* m) { return op(m, permutation->vector_); }, [] {},
            [&] { permutation->MoveToAccelerator(); }, full_size);
    }
}

template <typename ValueType>
void LocalMatrix<ValueType>::MultiColoring(int& num_colors, int** size_colors,
                                           LocalVector<int>* permutation) const
{
    log_debug(this, "LocalMatrix::MultiColoring()", num_colors, size_colors, permutation);

    // size_colors must itself be a valid pointer, as it is dereferenced here. The pointer it
    // refers to has to be null on entry, so that a kernel setting it cannot overwrite the only
    // reference to an earlier array.
    velquin_assert(*size_colors == NULL);
    velquin_assert(permutation != NULL);
    velquin_assert(this->GetM() == this->GetN());
    VELQUIN_ASSERT_PERMUTATION_SIDE;

    this->counted_order_("MultiColoring", "MultiColoring permutation of ", false, permutation,
                         [&](const BaseMatrix<ValueType>* m, BaseVector<int>* p) {
                             // The count and the array pointer are captured by reference, so the
                             // kernel writes directly into the caller's variables, on the first
                             // attempt as well as on the host one.
                             return m->MultiColoring(num_colors, size_colors, p);
                         });
}

template <typename ValueType>
void LocalMatrix<ValueType>::MaximalIndependentSet(int& size, LocalVector<int>* permutation) const
{
    log_debug(this, "LocalMatrix::MaximalIndependentSet()", size, permutation);

    velquin_assert(permutation != NULL);
    velquin_assert(this->GetM() == this->GetN());
    VELQUIN_ASSERT_PERMUTATION_SIDE;

    this->counted_order_("MaximalIndependentSet", "MaximalIndependentSet permutation of ", false,
                         permutation, [&](const BaseMatrix<ValueType>* m, BaseVector<int>* p) {
                             return m->MaximalIndependentSet(size, p);
                         });
}

template <typename ValueType>
void LocalMatrix<ValueType>::ZeroBlockPermutation(int& size, LocalVector<int>* permutation) const
{
    log_debug(this, "LocalMatrix::ZeroBlockPermutation()", size, permutation);

    velquin_assert(permutation != NULL);
    velquin_assert(this->GetM() == this->GetN());
    VELQUIN_ASSERT_PERMUTATION_SIDE;

    this->counted_order_("ZeroBlockPermutation", "ZeroBlockPermutation permutation of ", true,
                         permutation, [&](const BaseMatrix<ValueType>* m, BaseVector<int>* p) {
                             return m->ZeroBlockPermutation(size, p);
                         });
}

#undef VELQUIN_ASSERT_PERMUTATION_SIDE

// Products and sums

template <typename ValueType>
void LocalMatrix<ValueType>::MatrixMult(const LocalMatrix<ValueType>& A,
                                        const LocalMatrix<ValueType>& B)
{
    log_debug(this, "LocalMatrix::MatrixMult()", static_cast<const void*>(&A),
              static_cast<const void*>(&B));

    // The target may be cleared and converted before A and B are read, so an operand that is also
    // the target would lose its entries. A and B may be the same matrix.
    velquin_assert(&A != this);
    velquin_assert(&B != this);
    velquin_assert(A.GetN() == B.GetM());
    velquin_assert(A.GetFormat() == B.GetFormat());
    velquin_assert(((this->matrix_ == this->matrix_host_) && (A.matrix_ == A.matrix_host_)
                    && (B.matrix_ == B.matrix_host_))
                   || ((this->matrix_ == this->matrix_accel_) && (A.matrix_ == A.matrix_accel_)
                       && (B.matrix_ == B.matrix_accel_)));

    // The product takes its rows from A and its columns from B: 4 x 3 times 3 x 5 gives 4 x 5.
    const int64_t nrow = A.GetLocalM();
    const int64_t ncol = B.GetLocalN();

    // a DENSE product writes into storage of the product's size
    const auto dense_of_product_size = [&] {
        return (this->GetFormat() == DENSE) && (this->GetM() == nrow) && (this->GetN() == ncol);
    };

    // A dense target that already has the product's size keeps its storage. Any other target is
    // emptied first, so the conversion below has no old entries to carry over.
    if(!dense_of_product_size())
    {
        this->Clear();
    }

    this->object_name_ = A.object_name_ + " x " + B.object_name_;

    this->ConvertTo(A.GetFormat(), A.GetBlockDimension());

    // The test is evaluated anew because Clear and ConvertTo have changed the matrix since the
    // first one. With dense operands of 4 x 3 and 3 x 5, a target that is not 4 x 5 by now is
    // allocated here, since the kernel needs the storage in place.
    if((this->GetFormat() == DENSE) && !dense_of_product_size())
    {
        this->AllocateDENSE(this->object_name_, nrow, ncol);
    }

    if(this->matrix_->MatMatMult(*A.matrix_, *B.matrix_) == true)
    {
        return;
    }

    // Declared outside the lambdas because one hook fills them and the later kernel call reads
    // them; they must live until the fall-back returns. They stay empty when the backend accepts
    // the product.
    LocalMatrix<ValueType> A_host;
    LocalMatrix<ValueType> B_host;

    this->fallback_a_(
        "MatMatMult", CSR, false,
        [&] {
            // Each copy first takes the format and block dimension of its source, so that CopyFrom
            // meets a matching layout, and only then becomes CSR. Blocks of dimension 3, for
            // instance, are copied as such and then expanded to block dimension 1. All three
            // matrices of the host product are thus in CSR, while A and B stay on their side in
            // their own format.
            A_host.ConvertTo(A.GetFormat(), A.GetBlockDimension());
            B_host.ConvertTo(B.GetFormat(), B.GetBlockDimension());
            A_host.CopyFrom(A);
            B_host.CopyFrom(B);
            A_host.ConvertTo(CSR, 1);
            B_host.ConvertTo(CSR, 1);
        },
        [&](BaseMatrix<ValueType>* m) { return m->MatMatMult(*A_host.matrix_, *B_host.matrix_); },
        [] {}, [] {});
}

// The two diagonal scalings, told once.
template <typename ValueType>
void LocalMatrix<ValueType>::diagonal_mult_(
    const char* name, const LocalVector<ValueType>& diag,
    bool (BaseMatrix<ValueType>::*mult)(const BaseVector<ValueType>&))
{
    velquin_assert(((this->matrix_ == this->matrix_host_) && (diag.vector_ == diag.vector_host_))
                   || ((this->matrix_ == this->matrix_accel_)
                       && (diag.vector_ == diag.vector_accel_)));

    if(this->GetNnz() <= 0)
    {
        return;
    }

    // A kernel that returns false must leave the matrix as it was, because the fall-back scales
    // the same matrix again from its current values.
    if((this->matrix_->*mult)(*diag.vector_) == true)
    {
        return;
    }

    // the caller's vector is never moved
    LocalVector<ValueType> diag_host;

    this->fallback_a_(
        name, CSR, false, [&] { diag_host.CopyFrom(diag); },
        [&](BaseMatrix<ValueType>* m) { return (m->*mult)(*diag_host.vector_); }, [] {}, [] {});
}

template <typename ValueType>
void LocalMatrix<ValueType>::DiagonalMatrixMultR(const LocalVector<ValueType>& diag)
{
    log_debug(this, "LocalMatrix::DiagonalMatrixMultR()", static_cast<const void*>(&diag));

    // Scaling from the right multiplies column j by entry j of diag, so a 4 x 6 matrix needs 6
    // entries here, whereas DiagonalMatrixMultL needs 4.
    velquin_assert(diag.GetSize() == this->GetN());
    this->diagonal_mult_("DiagonalMatrixMultR", diag, &BaseMatrix<ValueType>::DiagonalMatrixMultR);
}

template <typename ValueType>
void LocalMatrix<ValueType>::DiagonalMatrixMult(const LocalVector<ValueType>& diag)
{
    this->DiagonalMatrixMultR(diag);
}

template <typename ValueType>
void LocalMatrix<ValueType>::DiagonalMatrixMultL(const LocalVector<ValueType>& diag)
{
    log_debug(this, "LocalMatrix::DiagonalMatrixMultL()", static_cast<const void*>(&diag));

    velquin_assert(diag.GetSize() == this->GetM());
    this->diagonal_mult_("DiagonalMatrixMultL", diag, &BaseMatrix<ValueType>::DiagonalMatrixMultL);
}

template <typename ValueType>
void LocalMatrix<ValueType>::TripleMatrixProduct(const LocalMatrix<ValueType>& R,
                                                 const LocalMatrix<ValueType>& A,
                                                 const LocalMatrix<ValueType>& P)
{
    log_debug(this, "LocalMatrix::TripleMatrixProduct()", static_cast<const void*>(&R),
              static_cast<const void*>(&A), static_cast<const void*>(&P));

    // The target is converted and cleared before the product is formed, and an operand in CSR is
    // read without a copy, so none of the three may be the target. R, A and P may coincide with
    // each other where their sizes allow it.
    velquin_assert(&R != this);
    velquin_assert(&A != this);
    velquin_assert(&P != this);
    // The sizes have to chain: R of 2 x 6, A of 6 x 6 and P of 6 x 2 give a 2 x 2 result.
    velquin_assert(R.GetN() == A.GetM());
    velquin_assert(A.GetN() == P.GetM());
    velquin_assert(this->is_host_() == R.is_host_());
    velquin_assert(this->is_host_() == A.is_host_());
    velquin_assert(this->is_host_() == P.is_host_());

    LocalMatrix<ValueType> csr_R;
    LocalMatrix<ValueType> csr_A;
    LocalMatrix<ValueType> csr_P;

    // an operand in CSR is used as it is, any other through a CSR clone
    const auto in_csr = [](const LocalMatrix<ValueType>& X,
                           LocalMatrix<ValueType>& clone) -> const LocalMatrix<ValueType>& {
        // The declared return type keeps this a reference; a deduced one would copy the operand.
        // The result refers either to the caller's matrix or to one of the clones above, which
        // therefore have to outlive both products.
        if(X.GetFormat() == CSR)
        {
            return X;
        }
        clone.CloneFrom(X);
        clone.ConvertTo(CSR, 1);
        return clone;
    };

    const LocalMatrix<ValueType>& R_csr = in_csr(R, csr_R);
    const LocalMatrix<ValueType>& A_csr = in_csr(A, csr_A);
    const LocalMatrix<ValueType>& P_csr = in_csr(P, csr_P);

    // Both values are taken before the conversion, since they are needed at the end to give the
    // target its own format back.
    const unsigned int format = this->GetFormat();
    const int blockdim = this->GetBlockDimension();
    this->ConvertTo(CSR, 1);

    // on the host in one pass without the intermediate R A, whose terms and
    // their order it keeps; otherwise, or when it declines, as two products
    const auto host_csr = [](const LocalMatrix<ValueType>& X) {
        return X.is_host_() ? dynamic_cast<HostMatrixCSR<ValueType>*>(X.matrix_) : nullptr;
    };
    // Taken after the conversion to CSR, as the cast looks at the current matrix_ object. The
    // pointer is used again after Clear, which therefore has to empty that object in place and not
    // replace it.
    HostMatrixCSR<ValueType>* const out = host_csr(*this);
    const HostMatrixCSR<ValueType>* const host_R = host_csr(R_csr);
    const HostMatrixCSR<ValueType>* const host_A = host_csr(A_csr);
    const HostMatrixCSR<ValueType>* const host_P = host_csr(P_csr);

    this->Clear();
    // The null tests guard the dereferences, so TripleProduct runs only if all four matrices are
    // host CSR. Its false result leads to the same two products as an accelerator matrix.
    if((out != nullptr) && (host_R != nullptr) && (host_A != nullptr) && (host_P != nullptr)
       && out->TripleProduct(*host_R, *host_A, *host_P))
    {
        // This equals the name the other branch builds in two steps, first "R x A" for the
        // intermediate and then "R x A x P".
        this->object_name_
            = R_csr.object_name_ + " x " + A_csr.object_name_ + " x " + P_csr.object_name_;
    }
    else
    {
        LocalMatrix<ValueType> tmp;
        // MatrixMult requires its target on the operands' side, so the intermediate is put there
        // first. It takes CSR from R_csr, which gives it the format of P_csr for the second
        // product. If one product falls back to the host, its target returns to this side before
        // the next step.
        tmp.CloneBackend(*this);

        tmp.MatrixMult(R_csr, A_csr);
        this->MatrixMult(tmp, P_csr);
    }

    // The warning is also due when only an operand had to be cloned into CSR. Converting back is
    // needed only when the target itself had another format.
    if((format != CSR) || (R.GetFormat() != CSR) || (A.GetFormat() != CSR)
       || (P.GetFormat() != CSR))
    {
        LOG_WARNING("LocalMatrix::TripleMatrixProduct() is performed in CSR format");

        if(format != CSR)
        {
            this->ConvertTo(format, blockdim);
        }
    }
}

template <typename ValueType>
void LocalMatrix<ValueType>::MatrixAdd(const LocalMatrix<ValueType>& mat, ValueType alpha,
                                       ValueType beta, bool structure)
{
    log_debug(this, "LocalMatrix::MatrixAdd()", static_cast<const void*>(&mat), alpha, beta,
              structure);

    velquin_assert(&mat != this);
    velquin_assert(this->GetFormat() == mat.GetFormat());
    velquin_assert(this->GetM() == mat.GetM());
    velquin_assert(this->GetN() == mat.GetN());
    velquin_assert(((this->matrix_ == this->matrix_host_) && (mat.matrix_ == mat.matrix_host_))
                   || ((this->matrix_ == this->matrix_accel_)
                       && (mat.matrix_ == mat.matrix_accel_)));

    // The sum is written into this matrix, so a kernel that declines must not have changed it: the
    // fall-back adds mat to the current contents.
    if(this->matrix_->MatrixAdd(*mat.matrix_, alpha, beta, structure) == true)
    {
        return;
    }

    LocalMatrix<ValueType> mat_host;

    // Before the hook runs, this matrix is already on the host; it becomes CSR afterwards. The
    // copy of mat is brought to CSR as well, so the kernel again meets two operands of one format,
    // as the assert above demands for the first attempt.
    this->fallback_a_(
        "MatrixAdd", CSR, false,
        [&] {
            mat_host.ConvertTo(mat.GetFormat(), mat.GetBlockDimension());
            mat_host.CopyFrom(mat);
            mat_host.ConvertTo(CSR, 1);
        },
        [&](BaseMatrix<ValueType>* m) {
            return m->MatrixAdd(*mat_host.matrix_, alpha, beta, structure);
        },
        [] {}, [] {});
}

// Matrices from maps and the symbolic power

#define VELQUIN_ASSERT_MAP_SIZES                                    \
    velquin_assert(map.GetSize() == n);                             \
    velquin_assert(m > 0);                                          \
    velquin_assert(m <= std::numeric_limits<int>::max());           \
    velquin_assert(n <= std::numeric_limits<int>::max())

template <typename ValueType>
void LocalMatrix<ValueType>::CreateFromMap(const LocalVector<int>& map, int64_t n, int64_t m)
{
    log_debug(this, "LocalMatrix::CreateFromMap()", static_cast<const void*>(&map), n, m);

    // The upper bounds must be checked while the sizes are still 64-bit. An n of 0 passes together
    // with an empty map, but m has to be at least 1.
    VELQUIN_ASSERT_MAP_SIZES;
    velquin_assert(((this->matrix_ == this->matrix_host_) && (map.vector_ == map.vector_host_))
                   || ((this->matrix_ == this->matrix_accel_)
                       && (map.vector_ == map.vector_accel_)));

    // The kernels take int sizes. The checks above limit both values to 2147483647, so these casts
    // keep them unchanged.
    const int ni = static_cast<int>(n);
    const int mi = static_cast<int>(m);

    if(this->matrix_->CreateFromMap(*map.vector_, ni, mi) == true)
    {
        return;
    }

    // the caller's map is never moved
    LocalVector<int> map_host;

    this->fallback_a_(
        "CreateFromMap", CSR, false, [&] { map_host.CopyFrom(map); },
        [&](BaseMatrix<ValueType>* mat) {
            return mat->CreateFromMap(*map_host.vector_, ni, mi);
        },
        [] {}, [] {});
}

template <typename ValueType>
void LocalMatrix<ValueType>::CreateFromMap(const LocalVector<int>& map, int64_t n, int64_t m,
                                           LocalMatrix<ValueType>* pro)
{
    log_debug(this, "LocalMatrix::CreateFromMap()", static_cast<const void*>(&map), n, m, pro);

    // The two pointer checks come first because the side check below dereferences pro. The kernel
    // fills both matrices in one call, so they must be distinct objects.
    velquin_assert(pro != NULL);
    velquin_assert(this != pro);
    VELQUIN_ASSERT_MAP_SIZES;
    velquin_assert(((this->matrix_ == this->matrix_host_) && (map.vector_ == map.vector_host_)
                    && (pro->matrix_ == pro->matrix_host_))
                   || ((this->matrix_ == this->matrix_accel_)
                       && (map.vector_ == map.vector_accel_)
                       && (pro->matrix_ == pro->matrix_accel_)));

    const int ni = static_cast<int>(n);
    const int mi = static_cast<int>(m);

    this->Clear();
    pro->Clear();

    // the host CSR kernel fills a CSR prolongation only
    const auto pro_to_csr = [pro] {
        // Clearing before the conversion avoids converting entries that are about to be replaced.
        // A matrix already in CSR is left alone, so calling this twice does no harm.
        if(pro->GetFormat() != CSR)
        {
            pro->Clear();
            pro->ConvertTo(CSR, 1);
        }
    };

    // Only a host CSR matrix needs this before the first attempt. In the other cases pro keeps its
    // format for the backend's own kernel, and the fall-back converts it if that kernel declines.
    if(this->is_host_() && (this->GetFormat() == CSR))
    {
        pro_to_csr();
    }

    if(this->matrix_->CreateFromMap(*map.vector_, ni, mi, pro->matrix_) == true)
    {
        return;
    }

    // The format of this matrix, not the earlier one of pro, is what pro receives after a
    // fall-back. It has to be read here, before the fall-back turns this matrix into CSR.
    const unsigned int format = this->GetFormat();
    const int blockdim = this->GetBlockDimension();
    LocalVector<int> map_host;

    // The prolongation is moved to the host before its format is changed, and the kernel call
    // reads pro->matrix_ afresh, as both steps may replace the object behind it. The format hook
    // runs only if this matrix was not in CSR, and the last hook only if it came from the
    // accelerator; pro then ends on the same side and in the same format as this matrix.
    this->fallback_a_(
        "CreateFromMap", CSR, false,
        [&] {
            map_host.CopyFrom(map);
            pro->MoveToHost();
            pro_to_csr();
        },
        [&](BaseMatrix<ValueType>* mat) {
            return mat->CreateFromMap(*map_host.vector_, ni, mi, pro->matrix_);
        },
        [&] { pro->ConvertTo(format, blockdim); }, [&] { pro->MoveToAccelerator(); });
}

#undef VELQUIN_ASSERT_MAP_SIZES

template <typename ValueType> void LocalMatrix<ValueType>::SymbolicPower(int p)
{
    log_debug(this, "LocalMatrix::SymbolicPower()", p);

    // The power is checked before the empty test, so p = 0 is refused even for a matrix without
    // entries.
    velquin_assert(p >= 1);

    if(this->GetNnz() <= 0)
    {
        return;
    }

    if(this->matrix_->SymbolicPower(p) == false)
    {
        // No other object has to follow the matrix, so the overload without hooks is enough.
        this->fallback_a_("SymbolicPower", CSR, false,
                          [p](BaseMatrix<ValueType>* m) { return m->SymbolicPower(p); });
    }
}

// The class itself is instantiated with its core; here only what this file defines.
#define VELQUIN_INSTANTIATE(T)                                                                   \
    template void LocalMatrix<T>::CMK(LocalVector<int>*) const;                                  \
    template void LocalMatrix<T>::RCMK(LocalVector<int>*) const;                                 \
    template void LocalMatrix<T>::ConnectivityOrder(LocalVector<int>*) const;                    \
    template void LocalMatrix<T>::MultiColoring(int&, int**, LocalVector<int>*) const;           \
    template void LocalMatrix<T>::MaximalIndependentSet(int&, LocalVector<int>*) const;          \
    template void LocalMatrix<T>::ZeroBlockPermutation(int&, LocalVector<int>*) const;           \
    template void LocalMatrix<T>::MatrixMult(const LocalMatrix<T>&, const LocalMatrix<T>&);      \
    template void LocalMatrix<T>::DiagonalMatrixMult(const LocalVector<T>&);                     \
    template void LocalMatrix<T>::DiagonalMatrixMultR(const LocalVector<T>&);                    \
    template void LocalMatrix<T>::DiagonalMatrixMultL(const LocalVector<T>&);                    \
    template void LocalMatrix<T>::TripleMatrixProduct(                                           \
        const LocalMatrix<T>&, const LocalMatrix<T>&, const LocalMatrix<T>&);                    \
    template void LocalMatrix<T>::MatrixAdd(const LocalMatrix<T>&, T, T, bool);                  \
    template void LocalMatrix<T>::CreateFromMap(const LocalVector<int>&, int64_t, int64_t);      \
    template void LocalMatrix<T>::CreateFromMap(                                                 \
        const LocalVector<int>&, int64_t, int64_t, LocalMatrix<T>*);                             \
    template void LocalMatrix<T>::SymbolicPower(int);
// The member templates are defined in this source file, so other source files can link only to the
// instantiations listed above. A new public operation has to be added to that list; helpers such
// as order_ or diagonal_mult_ are instantiated through the operations that call them.
VELQUIN_FOR_FLOAT_TYPES(VELQUIN_INSTANTIATE)
#undef VELQUIN_INSTANTIATE
} // namespace velquin
