/*
 * Binds each conversion between host CSR and another storage format to a kernel template run with
 * HostSpace and the descriptor from _get_backend_descriptor. DIA, ELL and HYB go to their own
 * kernel namespaces with no checks on the way; the other formats go to format_conversions once
 * their sizes have been asserted. The kernel's bool comes back unchanged, and the counts it finds
 * come back through the caller's pointers. Since the template bodies live here and not in the
 * header, the two instantiation macros create the symbols that callers link to, so a new
 * conversion needs a line there as well as a declaration.
 */
#include "host_conversion.hpp"
#include "host_dia_kernels.hpp"
#include "host_ell_kernels.hpp"
#include "host_hyb_kernels.hpp"
#include "host_space.hpp"

#include "base/backend_manager.hpp"
#include "format_conversions.hpp"

#include "utils/def.hpp"
#include "utils/types.hpp"

#include <complex>

namespace velquin
{
// DIA, ELL and HYB: the kernels' conversions on host memory.

template <typename ValueType, typename IndexType, typename PointerType>
bool csr_to_dia(int, int64_t nnz, IndexType nrow, IndexType ncol,
                const MatrixCSR<ValueType, IndexType, PointerType>& src,
                MatrixDIA<ValueType, IndexType>* dst, int64_t* nnz_dia)
{
    // HostSpace is the one template argument spelled out; the others follow from the call's
    // arguments. No size is asserted at this layer, so an nnz, nrow or ncol of zero reaches the
    // kernel as it is.
    return dia_kernels::from_csr<HostSpace>(*_get_backend_descriptor(), nnz, nrow, ncol, src, dst,
                                            nnz_dia);
}

// MatrixELL has a third template parameter, left to its default here, in the header and in
// VELQUIN_INSTANTIATE; the three places must keep naming the same type or the symbol no longer
// matches.
template <typename ValueType, typename IndexType, typename PointerType>
bool csr_to_ell(int, int64_t nnz, IndexType nrow, IndexType ncol,
                const MatrixCSR<ValueType, IndexType, PointerType>& src,
                MatrixELL<ValueType, IndexType>* dst, int64_t* nnz_ell)
{
    // nnz_ell is handed on without being touched, so this layer gives it no value of its own when
    // the kernel returns false.
    return ell_kernels::from_csr<HostSpace>(*_get_backend_descriptor(), nnz, nrow, ncol, src, dst,
                                            nnz_ell);
}

// HYB is stored in two parts, which is why three counts come back instead of one.
template <typename ValueType, typename IndexType, typename PointerType>
bool csr_to_hyb(int, int64_t nnz, IndexType nrow, IndexType ncol,
                const MatrixCSR<ValueType, IndexType, PointerType>& src,
                MatrixHYB<ValueType, IndexType>* dst, int64_t* nnz_hyb, int64_t* nnz_ell,
                int64_t* nnz_coo)
{
    // The three count pointers share a type, so exchanging two of them would still compile and
    // would give the caller wrong sizes for the parts.
    return hyb_kernels::from_csr<HostSpace>(*_get_backend_descriptor(), nnz, nrow, ncol, src, dst,
                                            nnz_hyb, nnz_ell, nnz_coo);
}

// PointerType occurs only in dst, so it is the type of dst that settles the row offset type; a
// bare nullptr there would leave it undeducible.
template <typename ValueType, typename IndexType, typename PointerType>
bool dia_to_csr(int, int64_t nnz, IndexType nrow, IndexType ncol,
                const MatrixDIA<ValueType, IndexType>& src,
                MatrixCSR<ValueType, IndexType, PointerType>* dst, int64_t* nnz_csr)
{
    // nnz goes in by value and describes the source; the count for the CSR result comes out
    // through nnz_csr.
    return dia_kernels::to_csr<HostSpace>(*_get_backend_descriptor(), nnz, nrow, ncol, src, dst,
                                          nnz_csr);
}

template <typename ValueType, typename IndexType, typename PointerType>
bool ell_to_csr(int, int64_t nnz, IndexType nrow, IndexType ncol,
                const MatrixELL<ValueType, IndexType>& src,
                MatrixCSR<ValueType, IndexType, PointerType>* dst, int64_t* nnz_csr)
{
    return ell_kernels::to_csr<HostSpace>(*_get_backend_descriptor(), nnz, nrow, ncol, src, dst,
                                          nnz_csr);
}

// The sizes of the two parts come in as arguments, by value, where csr_to_hyb returned them
// through pointers.
template <typename ValueType, typename IndexType, typename PointerType>
bool hyb_to_csr(int, int64_t nnz, IndexType nrow, IndexType ncol, int64_t nnz_ell, int64_t nnz_coo,
                const MatrixHYB<ValueType, IndexType>& src,
                MatrixCSR<ValueType, IndexType, PointerType>* dst, int64_t* nnz_csr)
{
    // nnz, nnz_ell and nnz_coo are all int64_t, so the compiler cannot catch a changed order here.
    return hyb_kernels::to_csr<HostSpace>(*_get_backend_descriptor(), nnz, nrow, ncol, nnz_ell,
                                          nnz_coo, src, dst, nnz_csr);
}

// Each line is an explicit instantiation whose template arguments are deduced from the parameter
// list, so it must match its definition exactly. Index and pointer types are fixed to int: a call
// with int64_t row offsets compiles against the header but finds no symbol at link time.
#define VELQUIN_INSTANTIATE(T)                                                                     \
    template bool csr_to_dia(int, int64_t, int, int, const MatrixCSR<T, int, int>&,                \
                             MatrixDIA<T, int>*, int64_t*);                                        \
    template bool csr_to_ell(int, int64_t, int, int, const MatrixCSR<T, int, int>&,                \
                             MatrixELL<T, int>*, int64_t*);                                        \
    template bool csr_to_hyb(int, int64_t, int, int, const MatrixCSR<T, int, int>&,                \
                             MatrixHYB<T, int>*, int64_t*, int64_t*, int64_t*);                    \
    template bool dia_to_csr(int, int64_t, int, int, const MatrixDIA<T, int>&,                     \
                             MatrixCSR<T, int, int>*, int64_t*);                                   \
    template bool ell_to_csr(int, int64_t, int, int, const MatrixELL<T, int>&,                     \
                             MatrixCSR<T, int, int>*, int64_t*);                                   \
    template bool hyb_to_csr(int, int64_t, int, int, int64_t, int64_t, const MatrixHYB<T, int>&,   \
                             MatrixCSR<T, int, int>*, int64_t*);
// The macro's last line already ends in a semicolon, so none follows here. An instantiation needs
// the template body in view, which is why this stands below the six definitions.
VELQUIN_FOR_OPERATOR_TYPES(VELQUIN_INSTANTIATE)
#undef VELQUIN_INSTANTIATE
// COO, DENSE, MCSR and BCSR: the storage layers' conversions on host memory.

#define VELQUIN_CONVERSION_PRECONDITIONS                                                           \
    velquin_assert(nnz > 0);                                                                       \
    velquin_assert(nrow > 0);                                                                      \
    velquin_assert(ncol > 0)

template <typename ValueType, typename IndexType, typename PointerType>
bool csr_to_coo(int, int64_t nnz, IndexType nrow, IndexType ncol,
                const MatrixCSR<ValueType, IndexType, PointerType>& src,
                MatrixCOO<ValueType, IndexType>* dst)
{
    // Expands to three assertions, the last one closed by this semicolon. Being several
    // statements, it must not become the body of an if without braces. An empty matrix (nnz of 0)
    // fails the first assertion instead of returning false, so callers handle that case
    // beforehand.
    VELQUIN_CONVERSION_PRECONDITIONS;
    return format_conversions::csr_to_coo<HostSpace>(*_get_backend_descriptor(), nnz, nrow, ncol,
                                                     src, dst);
}

template <typename ValueType, typename IndexType, typename PointerType>
bool coo_to_csr(int, int64_t nnz, IndexType nrow, IndexType ncol,
                const MatrixCOO<ValueType, IndexType>& src,
                MatrixCSR<ValueType, IndexType, PointerType>* dst)
{
    VELQUIN_CONVERSION_PRECONDITIONS;
    // Row order is not looked at here, and check_kernels::coo does not establish it either: that
    // check only bounds the indices.
    return format_conversions::coo_to_csr<HostSpace>(*_get_backend_descriptor(), nnz, nrow, ncol,
                                                     src, dst);
}

// MatrixDENSE is parameterised by the value type alone, so the index and pointer types are deduced
// from the CSR source and the dimensions.
template <typename ValueType, typename IndexType, typename PointerType>
bool csr_to_dense(int, int64_t nnz, IndexType nrow, IndexType ncol,
                  const MatrixCSR<ValueType, IndexType, PointerType>& src,
                  MatrixDENSE<ValueType>* dst)
{
    VELQUIN_CONVERSION_PRECONDITIONS;
    return format_conversions::csr_to_dense<HostSpace>(*_get_backend_descriptor(), nnz, nrow, ncol,
                                                       src, dst);
}

// IndexType is deduced from nrow, ncol and dst together; mixing int and int64_t among them makes
// the deduction fail.
template <typename ValueType, typename IndexType, typename PointerType>
bool dense_to_csr(int, IndexType nrow, IndexType ncol, const MatrixDENSE<ValueType>& src,
                  MatrixCSR<ValueType, IndexType, PointerType>* dst, int64_t* nnz)
{
    // The entry count is a result here and nnz is a pointer, so the shared macro, which tests nnz
    // > 0 as a number, does not fit; only the dimensions are asserted.
    velquin_assert(nrow > 0);
    velquin_assert(ncol > 0);
    return format_conversions::dense_to_csr<HostSpace>(*_get_backend_descriptor(), nrow, ncol, src,
                                                       dst, nnz);
}

// MCSR keeps the diagonal apart from the off-diagonal entries, and nnz counts both.
template <typename ValueType, typename IndexType, typename PointerType>
bool csr_to_mcsr(int, int64_t nnz, IndexType nrow, IndexType ncol,
                 const MatrixCSR<ValueType, IndexType, PointerType>& src,
                 MatrixMCSR<ValueType, IndexType, PointerType>* dst)
{
    VELQUIN_CONVERSION_PRECONDITIONS;
    // The assertions cover positive sizes only; a shape with nrow different from ncol is passed on
    // to the kernel, although MCSR describes square matrices.
    return format_conversions::csr_to_mcsr<HostSpace>(*_get_backend_descriptor(), nnz, nrow, ncol,
                                                      src, dst);
}

template <typename ValueType, typename IndexType, typename PointerType>
bool mcsr_to_csr(int, int64_t nnz, IndexType nrow, IndexType ncol,
                 const MatrixMCSR<ValueType, IndexType, PointerType>& src,
                 MatrixCSR<ValueType, IndexType, PointerType>* dst)
{
    VELQUIN_CONVERSION_PRECONDITIONS;
    return format_conversions::mcsr_to_csr<HostSpace>(*_get_backend_descriptor(), nnz, nrow, ncol,
                                                      src, dst);
}

// No block size is among the parameters, so anything the kernel needs beyond the scalar sizes has
// to come from the records or the descriptor.
template <typename ValueType, typename IndexType, typename PointerType>
bool csr_to_bcsr(int, int64_t nnz, IndexType nrow, IndexType ncol,
                 const MatrixCSR<ValueType, IndexType, PointerType>& src,
                 MatrixBCSR<ValueType, IndexType, PointerType>* dst)
{
    VELQUIN_CONVERSION_PRECONDITIONS;
    return format_conversions::csr_to_bcsr<HostSpace>(*_get_backend_descriptor(), nnz, nrow, ncol,
                                                      src, dst);
}

// The record's own extents (nrowb, ncolb, nnzb) count blocks, so the scalar dimensions have to be
// supplied beside it.
template <typename ValueType, typename IndexType, typename PointerType>
bool bcsr_to_csr(int, int64_t nnz, IndexType nrow, IndexType ncol,
                 const MatrixBCSR<ValueType, IndexType, PointerType>& src,
                 MatrixCSR<ValueType, IndexType, PointerType>* dst)
{
    VELQUIN_CONVERSION_PRECONDITIONS;
    return format_conversions::bcsr_to_csr<HostSpace>(*_get_backend_descriptor(), nnz, nrow, ncol,
                                                      src, dst);
}

#undef VELQUIN_CONVERSION_PRECONDITIONS

// Same scheme as the first macro. dense_to_csr stands out: its list has no int64_t after the
// thread count and ends in an int64_t pointer, because the count is an output.
#define VELQUIN_INSTANTIATE_CONVERSIONS(T)                                                         \
    template bool csr_to_coo(int, int64_t, int, int, const MatrixCSR<T, int, int>&,                \
                             MatrixCOO<T, int>*);                                                  \
    template bool coo_to_csr(int, int64_t, int, int, const MatrixCOO<T, int>&,                     \
                             MatrixCSR<T, int, int>*);                                             \
    template bool csr_to_dense(int, int64_t, int, int, const MatrixCSR<T, int, int>&,              \
                               MatrixDENSE<T>*);                                                   \
    template bool dense_to_csr(int, int, int, const MatrixDENSE<T>&, MatrixCSR<T, int, int>*,      \
                               int64_t*);                                                          \
    template bool csr_to_mcsr(int, int64_t, int, int, const MatrixCSR<T, int, int>&,               \
                              MatrixMCSR<T, int, int>*);                                           \
    template bool mcsr_to_csr(int, int64_t, int, int, const MatrixMCSR<T, int, int>&,              \
                              MatrixCSR<T, int, int>*);                                            \
    template bool csr_to_bcsr(int, int64_t, int, int, const MatrixCSR<T, int, int>&,               \
                              MatrixBCSR<T, int, int>*);                                           \
    template bool bcsr_to_csr(int, int64_t, int, int, const MatrixBCSR<T, int, int>&,              \
                              MatrixCSR<T, int, int>*);
// Has to follow the last definition above; a conversion added below this line would not be in view
// when it is instantiated.
VELQUIN_FOR_OPERATOR_TYPES(VELQUIN_INSTANTIATE_CONVERSIONS)
#undef VELQUIN_INSTANTIATE_CONVERSIONS
} // namespace velquin
