// HostMatrixCSR: the exact triangular solves with the factors held in the
// matrix, and the iterative ones by Jacobi sweeps of the kernel of
// host_sparse.hpp. The four iterative families share one workspace that an
// analysis only ever enlarges; every solve checks that it fits its own call.
#include "base/backend_manager.hpp"
#include "base/host/host_csr_solve_kernels.hpp"
#include "base/host/host_matrix_csr.hpp"
#include "base/host/host_matrix_csr_fatal.hpp"
#include "base/host/host_sparse.hpp"
#include "base/host/host_vector.hpp"
#include "utils/allocate_free.hpp"
#include "utils/def.hpp"
#include "utils/log.hpp"
#include "utils/type_traits.hpp"
#include "utils/types.hpp"

#include <algorithm>
#include <complex>
#include <cstddef>
#include <limits>
#include <type_traits>

namespace velquin
{
// Exact solves: the LU and LL solves need no analysis.

template <typename ValueType> void HostMatrixCSR<ValueType>::LUAnalyse() {}

// LUAnalyse stores nothing, so there is nothing to give back here; the pair exists so that the
// exact LU solve can be driven like the families that do keep state.
template <typename ValueType> void HostMatrixCSR<ValueType>::LUAnalyseClear() {}

template <typename ValueType> void HostMatrixCSR<ValueType>::LLAnalyse() {}

// Empty for the same reason as LUAnalyseClear: LLSolve works from the matrix and its arguments
// alone.
template <typename ValueType> void HostMatrixCSR<ValueType>::LLAnalyseClear() {}

// Records one flag and looks at neither the pattern nor the values. LSolve and ItLSolve both read
// this flag, so the last call among LAnalyse, LAnalyseClear and ItLAnalyse decides how each of
// them treats the diagonal of L.
template <typename ValueType> void HostMatrixCSR<ValueType>::LAnalyse(bool diag_unit)
{
    this->L_diag_unit_ = diag_unit;
}

template <typename ValueType> void HostMatrixCSR<ValueType>::LAnalyseClear()
{
    // Clearing does not restore an earlier setting: from here on L counts as having a unit
    // diagonal until another analysis says otherwise.
    this->L_diag_unit_ = true;
}

// Counterpart of LAnalyse for the upper factor. The two flags are separate, so L may be taken with
// a unit diagonal while U uses its stored one, as is usual for an LU factorisation.
template <typename ValueType> void HostMatrixCSR<ValueType>::UAnalyse(bool diag_unit)
{
    this->U_diag_unit_ = diag_unit;
}

template <typename ValueType> void HostMatrixCSR<ValueType>::UAnalyseClear()
{
    this->U_diag_unit_ = true;
}

template <typename ValueType> int HostMatrixCSR<ValueType>::LLDiagonal_(int ai) const
{
    return csr_solve_kernels::first_not_below(this->mat_, ai);
}

// Size checks shared by the exact solves. The input is measured against the columns and the output
// against the rows, as for a product with the inverse of a square matrix. The last assertion
// carries no semicolon, so the line that uses the macro has to supply it.
#define VELQUIN_SOLVE_OPERANDS(in, out)                                                            \
    velquin_assert(in.GetSize() >= 0);                                                             \
    velquin_assert(out->GetSize() >= 0);                                                           \
    velquin_assert(in.GetSize() == this->ncol_);                                                   \
    velquin_assert(out->GetSize() == this->nrow_)

// Declares cast_in and cast_out in the scope of the caller, which is why it is not wrapped in a
// block and can be used once per scope. A pointer dynamic_cast yields null on a type mismatch
// instead of throwing, so a vector that is not a HostVector of the same value type is stopped by
// the assertions.
#define VELQUIN_SOLVE_CASTS(in, out)                                                               \
    const HostVector<ValueType>* cast_in = dynamic_cast<const HostVector<ValueType>*>(&in);        \
    HostVector<ValueType>* cast_out = dynamic_cast<HostVector<ValueType>*>(out);                   \
    velquin_assert(cast_in != NULL);                                                               \
    velquin_assert(cast_out != NULL)

template <typename ValueType>
bool HostMatrixCSR<ValueType>::LUSolve(const BaseVector<ValueType>& in,
                                       BaseVector<ValueType>* out) const
{
    VELQUIN_SOLVE_OPERANDS(in, out);
    VELQUIN_SOLVE_CASTS(in, out);

    // The kernel works directly on the host arrays of the two vectors and gets a checker built on
    // the spot from the same matrix record. The true returned below is unconditional once the
    // kernel comes back, so it carries no news about the pivots.
    csr_solve_kernels::lu_solve(this->nrow_, this->mat_, cast_in->vec_, cast_out->vec_,
                                csr_solve_kernels::diagonal_check<ValueType, int, int>{this->mat_});
    return true;
}

template <typename ValueType>
bool HostMatrixCSR<ValueType>::LLSolve(const BaseVector<ValueType>& in,
                                       BaseVector<ValueType>* out) const
{
    VELQUIN_SOLVE_OPERANDS(in, out);
    VELQUIN_SOLVE_CASTS(in, out);

    // Both LLSolve overloads run this one kernel; a null third argument means that no inverse
    // diagonal is supplied. The cast gives the null the pointer type of the values, which a bare
    // NULL does not have.
    csr_solve_kernels::ll_solve(
        this->nrow_, this->mat_, static_cast<const ValueType*>(NULL), cast_in->vec_, cast_out->vec_,
        csr_solve_kernels::ll_diagonal_check<ValueType, int, int>{this->mat_});
    return true;
}

template <typename ValueType>
bool HostMatrixCSR<ValueType>::LLSolve(const BaseVector<ValueType>& in,
                                       const BaseVector<ValueType>& inv_diag,
                                       BaseVector<ValueType>* out) const
{
    VELQUIN_SOLVE_OPERANDS(in, out);
    // The macro above has already tied in to the columns and out to the rows. For a square matrix
    // the two lengths accepted here are the same.
    velquin_assert(inv_diag.GetSize() == this->nrow_ || inv_diag.GetSize() == this->ncol_);
    VELQUIN_SOLVE_CASTS(in, out);

    // The shared cast macro covers in and out only, so the third vector needs its own cast and its
    // own test before its array is read.
    const HostVector<ValueType>* cast_diag = dynamic_cast<const HostVector<ValueType>*>(&inv_diag);
    velquin_assert(cast_diag != NULL);

    // Same kernel as the overload without inv_diag, now given the caller's array. Its entries have
    // to belong to the factor currently held in the matrix, since nothing here compares the two.
    csr_solve_kernels::ll_solve(
        this->nrow_, this->mat_, static_cast<const ValueType*>(cast_diag->vec_), cast_in->vec_,
        cast_out->vec_, csr_solve_kernels::ll_diagonal_check<ValueType, int, int>{this->mat_});
    return true;
}

template <typename ValueType>
bool HostMatrixCSR<ValueType>::LSolve(const BaseVector<ValueType>& in,
                                      BaseVector<ValueType>* out) const
{
    VELQUIN_SOLVE_OPERANDS(in, out);
    VELQUIN_SOLVE_CASTS(in, out);

    // The unit flag is passed along at each call and not fixed in the matrix data, so changing it
    // with LAnalyse affects the next solve without touching the factor.
    csr_solve_kernels::lower_solve(
        this->nrow_, this->mat_, this->L_diag_unit_, cast_in->vec_, cast_out->vec_,
        csr_solve_kernels::diagonal_check<ValueType, int, int>{this->mat_});
    return true;
}

template <typename ValueType>
bool HostMatrixCSR<ValueType>::USolve(const BaseVector<ValueType>& in,
                                      BaseVector<ValueType>* out) const
{
    VELQUIN_SOLVE_OPERANDS(in, out);
    VELQUIN_SOLVE_CASTS(in, out);

    // Mirrors LSolve with the upper kernel and U_diag_unit_. Neither method uses the workspace or
    // tmp_vec_, so no iterative analysis is needed before them.
    csr_solve_kernels::upper_solve(
        this->nrow_, this->mat_, this->U_diag_unit_, cast_in->vec_, cast_out->vec_,
        csr_solve_kernels::diagonal_check<ValueType, int, int>{this->mat_});
    return true;
}

// Iterative solves

namespace
{
// The kernel's workspace size for one solve of this value type.
template <typename ValueType>
size_t itsv_bytes(int trans, int nrow, int nnz, int fill_mode, int diag_type, bool* ok)
{
    // Three typed null pointers stand where the matrix arrays would go: the first selects the
    // value type, and the query can depend only on the operation, the row and entry counts and the
    // two modes. That lets an analysis and a later solve ask the same question and compare the
    // answers. The modes travel as int and are cast back to their enums here.
    size_t size = 0;
    *ok = host_csritsv_buffer_size(
        static_cast<host_sparse_operation>(trans), nrow, nnz,
        static_cast<host_sparse_fill_mode>(fill_mode),
        static_cast<host_sparse_diag_type>(diag_type), host_sparse_matrix_type_general,
        static_cast<const ValueType*>(NULL), static_cast<const int*>(NULL),
        static_cast<const int*>(NULL), &size);
    return size;
}
} // namespace

// Makes the workspace at least buffer_size bytes and keeps a larger one as it is. With 400 bytes
// held, a request for 256 changes nothing, while a request for 1024 frees the block and allocates
// 1024. The old contents are dropped, so nothing may be kept in the workspace from one solve to
// the next.
template <typename ValueType> void HostMatrixCSR<ValueType>::ItBuffer_(size_t buffer_size)
{
    if(this->mat_buffer_ != NULL && this->mat_buffer_size_ < buffer_size)
    {
        free_host(&this->mat_buffer_);
    }
    // Serves both the first request and the one just freed; the second case relies on free_host
    // having reset the pointer whose address it was given.
    if(this->mat_buffer_ == NULL)
    {
        // The size is written only together with a new block, so it describes the block really
        // held and not the latest request.
        this->mat_buffer_size_ = buffer_size;
        allocate_host(static_cast<int64_t>(buffer_size), &this->mat_buffer_);
    }

    velquin_assert(this->mat_buffer_size_ >= buffer_size);
    // A request for zero bytes may leave the pointer null, so the pointer is tested only when some
    // space was asked for.
    if(buffer_size > 0)
    {
        velquin_assert(this->mat_buffer_ != NULL);
    }
}

// Prepares both halves of ItLUSolve: the workspace for the sweeps and tmp_vec_, which holds the
// result of the L step until the U step reads it. The matrix must be square because that one
// vector is the solution of the first system and the right side of the second.
template <typename ValueType> void HostMatrixCSR<ValueType>::ItLUAnalyse()
{
    velquin_assert(this->ncol_ == this->nrow_);
    // ItLUAnalyse and ItLLAnalyse both create tmp_vec_, so it has to be released before either of
    // them runs again; overwriting the pointer would lose the vector it holds.
    velquin_assert(this->tmp_vec_ == NULL);

    this->tmp_vec_ = new HostVector<ValueType>(this->local_backend_);

    // The kernel counts entries in int while nnz_ can be larger, so the casts below are valid only
    // up to 2147483647 entries.
    velquin_assert(this->nnz_ <= std::numeric_limits<int>::max());

    bool ok = false;
    // The operation, fill and diagonal asked for here match the first step of ItLUSolve, and the
    // query after it matches the second. If a step there changes its modes, the query has to
    // change with it.
    const size_t size_l =
        itsv_bytes<ValueType>(host_sparse_operation_none, this->nrow_, static_cast<int>(this->nnz_),
                              host_sparse_fill_mode_lower, host_sparse_diag_type_unit, &ok);
    if(!ok)
    {
        host_matrix_csr_fatal("ItLUAnalyse() failed");
    }
    const size_t size_u =
        itsv_bytes<ValueType>(host_sparse_operation_none, this->nrow_, static_cast<int>(this->nnz_),
                              host_sparse_fill_mode_upper, host_sparse_diag_type_non_unit, &ok);
    if(!ok)
    {
        host_matrix_csr_fatal("ItLUAnalyse() failed");
    }

    // The two steps run one after the other and can share the space, so the larger need is enough:
    // 300 and 500 bytes lead to 500, not 800.
    this->ItBuffer_(std::max(size_l, size_u));
    this->tmp_vec_->Allocate(this->nrow_);
}

// Differs from ItLUAnalyse in the factors it sizes for: the lower triangle with its stored
// diagonal is used twice, first as it stands and then transposed, and the upper triangle is not
// asked for.
template <typename ValueType> void HostMatrixCSR<ValueType>::ItLLAnalyse()
{
    velquin_assert(this->ncol_ == this->nrow_);
    velquin_assert(this->tmp_vec_ == NULL);

    this->tmp_vec_ = new HostVector<ValueType>(this->local_backend_);

    velquin_assert(this->nnz_ <= std::numeric_limits<int>::max());

    bool ok = false;
    const size_t size_l =
        itsv_bytes<ValueType>(host_sparse_operation_none, this->nrow_, static_cast<int>(this->nnz_),
                              host_sparse_fill_mode_lower, host_sparse_diag_type_non_unit, &ok);
    if(!ok)
    {
        host_matrix_csr_fatal("ItLLAnalyse() failed");
    }
    const size_t size_t_ = itsv_bytes<ValueType>(
        host_sparse_operation_transpose, this->nrow_, static_cast<int>(this->nnz_),
        host_sparse_fill_mode_lower, host_sparse_diag_type_non_unit, &ok);
    if(!ok)
    {
        host_matrix_csr_fatal("ItLLAnalyse() failed");
    }

    // One block again serves both steps, and it may already be larger because of an earlier
    // analysis of another family.
    this->ItBuffer_(std::max(size_l, size_t_));
    this->tmp_vec_->Allocate(this->nrow_);
}

// Needs no tmp_vec_, because a single triangular solve can write straight into the output. The
// flag is stored before the size query, and ItLSolve later derives its diagonal mode from that
// stored flag, so both sides ask the kernel for the same case.
template <typename ValueType> void HostMatrixCSR<ValueType>::ItLAnalyse(bool diag_unit)
{
    velquin_assert(this->ncol_ == this->nrow_);
    velquin_assert(this->nnz_ <= std::numeric_limits<int>::max());

    this->L_diag_unit_ = diag_unit;

    bool ok = false;
    const size_t size = itsv_bytes<ValueType>(
        host_sparse_operation_none, this->nrow_, static_cast<int>(this->nnz_),
        host_sparse_fill_mode_lower,
        diag_unit ? host_sparse_diag_type_unit : host_sparse_diag_type_non_unit, &ok);
    if(!ok)
    {
        host_matrix_csr_fatal("ItLAnalyse() failed");
    }

    this->ItBuffer_(size);
}

// Upper counterpart of ItLAnalyse. It shares the workspace with the L analysis, so running one
// after the other keeps the larger of the two sizes and both solves remain possible.
template <typename ValueType> void HostMatrixCSR<ValueType>::ItUAnalyse(bool diag_unit)
{
    velquin_assert(this->ncol_ == this->nrow_);
    velquin_assert(this->nnz_ <= std::numeric_limits<int>::max());

    this->U_diag_unit_ = diag_unit;

    bool ok = false;
    const size_t size = itsv_bytes<ValueType>(
        host_sparse_operation_none, this->nrow_, static_cast<int>(this->nnz_),
        host_sparse_fill_mode_upper,
        diag_unit ? host_sparse_diag_type_unit : host_sparse_diag_type_non_unit, &ok);
    if(!ok)
    {
        host_matrix_csr_fatal("ItUAnalyse() failed");
    }

    this->ItBuffer_(size);
}

// Runs one triangular solve by sweeps, with x as the right side and y as the result; the iterative
// solves all go through it. It returns nothing: a kernel failure goes to host_matrix_csr_fatal
// with the caller's message, so the callers have no status to test.
template <typename ValueType>
void HostMatrixCSR<ValueType>::ItSolve_(int max_iter, double tolerance, bool use_tol, int trans,
                                        int fill_mode, int diag_type, const ValueType* x,
                                        ValueType* y, const char* message) const
{
    typedef typename numeric_traits<ValueType>::value_type RealType;

    // A clear, or a flag changed by an exact analysis, may have left the
    // workspace too small for this call: refuse rather than overrun it.
    bool ok = false;
    const size_t need = itsv_bytes<ValueType>(trans, this->nrow_, static_cast<int>(this->nnz_),
                                              fill_mode, diag_type, &ok);
    velquin_assert(this->mat_buffer_size_ >= need);
    // A null workspace is legal after a request for zero bytes, but the callers return early for a
    // matrix without entries and do not get this far with one.
    velquin_assert(this->mat_buffer_ != NULL);

    const ValueType alpha = static_cast<ValueType>(1);
    // The tolerance takes the real type that belongs to the values, so in single precision a very
    // small one such as 1e-50 becomes 0.
    const RealType tol = static_cast<RealType>(tolerance);
    // The kernel takes the sweep count by address, so it gets a local copy and the caller's
    // max_iter stays as it was.
    int sweeps = max_iter;
    int zero_piv = -1;

    // With use_tol false the kernel receives a null pointer in place of the tolerance, which
    // differs from passing a tolerance of 0. The factor alpha is 1, so the right side enters
    // unscaled.
    const bool done = host_csritsv_solve(
        &sweeps, use_tol ? &tol : static_cast<const RealType*>(NULL), static_cast<RealType*>(NULL),
        static_cast<host_sparse_operation>(trans), this->nrow_, static_cast<int>(this->nnz_),
        &alpha, static_cast<host_sparse_fill_mode>(fill_mode),
        static_cast<host_sparse_diag_type>(diag_type), host_sparse_matrix_type_general,
        this->mat_.val, this->mat_.row_offset, this->mat_.col, x, y,
        static_cast<void*>(this->mat_buffer_), &zero_piv);

    if(!done)
    {
        host_matrix_csr_fatal(message);
    }
}

// Operand checks of the iterative solves; it refers to in and out of the calling method by name
// and leaves cast_in and cast_out behind for it. Pass true where the solve has two steps and goes
// through tmp_vec_, so that a missing analysis is caught before the pointer is used. The limit on
// nnz_ protects the cast to int in ItSolve_.
#define VELQUIN_IT_SOLVE_CHECKS(with_tmp)                                                          \
    velquin_assert(out != NULL);                                                                   \
    velquin_assert(this->ncol_ == this->nrow_);                                                    \
    velquin_assert(in.GetSize() == this->ncol_);                                                   \
    velquin_assert(out->GetSize() == this->nrow_);                                                 \
    if(with_tmp)                                                                                   \
    {                                                                                              \
        velquin_assert(this->tmp_vec_ != NULL);                                                    \
    }                                                                                              \
    VELQUIN_SOLVE_CASTS(in, out);                                                                  \
    velquin_assert(this->nnz_ <= std::numeric_limits<int>::max())

// Solves L y = in and then U out = y, with both factors in one matrix and the ones on the diagonal
// of L implied. For rows (4, 1) and (2, 3) and in = (5, 13), the exact y is (5, 13 - 2 * 5) = (5,
// 3) and out is (1, 1), which the sweeps approach. Although const, it writes tmp_vec_ and the
// workspace, so a matrix can serve one such solve at a time.
template <typename ValueType>
bool HostMatrixCSR<ValueType>::ItLUSolve(int max_iter, double tolerance, bool use_tol,
                                         const BaseVector<ValueType>& in,
                                         BaseVector<ValueType>* out) const
{
    // Without entries the method returns before looking at the operands, so out keeps its contents
    // and no analysis is required.
    if(this->nnz_ <= 0)
    {
        return true;
    }
    VELQUIN_IT_SOLVE_CHECKS(true);

    // The result goes to tmp_vec_, so in has been read completely before out is first written.
    this->ItSolve_(max_iter, tolerance, use_tol, host_sparse_operation_none,
                   host_sparse_fill_mode_lower, host_sparse_diag_type_unit, cast_in->vec_,
                   this->tmp_vec_->vec_, "ItLUSolve() failed to solve L");
    // max_iter applies to each step separately: a limit of 10 allows 10 sweeps for L and another
    // 10 for U.
    this->ItSolve_(max_iter, tolerance, use_tol, host_sparse_operation_none,
                   host_sparse_fill_mode_upper, host_sparse_diag_type_non_unit,
                   this->tmp_vec_->vec_, cast_out->vec_, "ItLUSolve() failed to solve U");
    return true;
}

template <typename ValueType>
bool HostMatrixCSR<ValueType>::ItLLSolve(int max_iter, double tolerance, bool use_tol,
                                         const BaseVector<ValueType>& in,
                                         BaseVector<ValueType>* out) const
{
    if(this->nnz_ <= 0)
    {
        return true;
    }
    VELQUIN_IT_SOLVE_CHECKS(true);

    // L L^H for complex factors: the second step solves with the conjugate transpose.
    const int second =
        std::is_same<ValueType, typename numeric_traits<ValueType>::value_type>::value
            ? host_sparse_operation_transpose
            : host_sparse_operation_conjugate_transpose;

    // Both steps name the lower triangle, and the operation alone turns it into the upper factor
    // for the second one. With rows (2, 0) and (1, 3) and in = (6, 12), the first step tends to
    // (3, 12 - 3) / (2 -> 3 on the diagonal), that is (3, 3), and the second to (1, 1).
    this->ItSolve_(max_iter, tolerance, use_tol, host_sparse_operation_none,
                   host_sparse_fill_mode_lower, host_sparse_diag_type_non_unit, cast_in->vec_,
                   this->tmp_vec_->vec_, "ItLLSolve() failed");
    this->ItSolve_(max_iter, tolerance, use_tol, second, host_sparse_fill_mode_lower,
                   host_sparse_diag_type_non_unit, this->tmp_vec_->vec_, cast_out->vec_,
                   "ItLLSolve() failed");
    return true;
}

template <typename ValueType>
bool HostMatrixCSR<ValueType>::ItLLSolve(int max_iter, double tolerance, bool use_tol,
                                         const BaseVector<ValueType>& in,
                                         const BaseVector<ValueType>& inv_diag,
                                         BaseVector<ValueType>* out) const
{
    (void)inv_diag;
    // The sweeps use the diagonal stored in the matrix, so the inverse one is accepted for the
    // sake of a common signature and not read. Passing five arguments selects the other overload,
    // so this is no recursion.
    return this->ItLLSolve(max_iter, tolerance, use_tol, in, out);
}

template <typename ValueType>
bool HostMatrixCSR<ValueType>::ItLSolve(int max_iter, double tolerance, bool use_tol,
                                        const BaseVector<ValueType>& in,
                                        BaseVector<ValueType>* out) const
{
    if(this->nnz_ <= 0)
    {
        return true;
    }
    // False because the single step writes directly to out; a matrix prepared by ItLAnalyse alone
    // has no tmp_vec_ to test.
    VELQUIN_IT_SOLVE_CHECKS(false);

    // The diagonal mode comes from the flag as it stands now, not as it stood at the analysis. If
    // LAnalyse changed it in between, the size check in ItSolve_ is made for the new mode.
    this->ItSolve_(max_iter, tolerance, use_tol, host_sparse_operation_none,
                   host_sparse_fill_mode_lower,
                   this->L_diag_unit_ ? host_sparse_diag_type_unit : host_sparse_diag_type_non_unit,
                   cast_in->vec_, cast_out->vec_, "ItLSolve() failed");
    return true;
}

template <typename ValueType>
bool HostMatrixCSR<ValueType>::ItUSolve(int max_iter, double tolerance, bool use_tol,
                                        const BaseVector<ValueType>& in,
                                        BaseVector<ValueType>* out) const
{
    if(this->nnz_ <= 0)
    {
        return true;
    }
    VELQUIN_IT_SOLVE_CHECKS(false);

    // As in ItLSolve, but with the upper triangle and U_diag_unit_. The input and output arrays go
    // to the kernel together, with no intermediate copy between them.
    this->ItSolve_(max_iter, tolerance, use_tol, host_sparse_operation_none,
                   host_sparse_fill_mode_upper,
                   this->U_diag_unit_ ? host_sparse_diag_type_unit : host_sparse_diag_type_non_unit,
                   cast_in->vec_, cast_out->vec_, "ItUSolve() failed");
    return true;
}

#undef VELQUIN_IT_SOLVE_CHECKS
#undef VELQUIN_SOLVE_CASTS
#undef VELQUIN_SOLVE_OPERANDS

// The templates are defined in this source file, so other sources can link only to what is
// instantiated here. A new member needs its own line, and each overload is listed by its full
// signature; this includes the helpers ItBuffer_ and ItSolve_.
#define VELQUIN_INSTANTIATE(T)                                                                     \
    template void HostMatrixCSR<T>::LUAnalyse();                                                   \
    template void HostMatrixCSR<T>::LUAnalyseClear();                                              \
    template bool HostMatrixCSR<T>::LUSolve(const BaseVector<T>&, BaseVector<T>*) const;           \
    template void HostMatrixCSR<T>::LLAnalyse();                                                   \
    template void HostMatrixCSR<T>::LLAnalyseClear();                                              \
    template bool HostMatrixCSR<T>::LLSolve(const BaseVector<T>&, BaseVector<T>*) const;           \
    template bool HostMatrixCSR<T>::LLSolve(const BaseVector<T>&, const BaseVector<T>&,            \
                                            BaseVector<T>*) const;                                 \
    template void HostMatrixCSR<T>::LAnalyse(bool);                                                \
    template void HostMatrixCSR<T>::LAnalyseClear();                                               \
    template bool HostMatrixCSR<T>::LSolve(const BaseVector<T>&, BaseVector<T>*) const;            \
    template void HostMatrixCSR<T>::UAnalyse(bool);                                                \
    template void HostMatrixCSR<T>::UAnalyseClear();                                               \
    template bool HostMatrixCSR<T>::USolve(const BaseVector<T>&, BaseVector<T>*) const;            \
    template int HostMatrixCSR<T>::LLDiagonal_(int) const;                                         \
    template void HostMatrixCSR<T>::ItBuffer_(size_t);                                             \
    template void HostMatrixCSR<T>::ItSolve_(int, double, bool, int, int, int, const T*, T*,       \
                                             const char*) const;                                   \
    template void HostMatrixCSR<T>::ItLUAnalyse();                                                 \
    template bool HostMatrixCSR<T>::ItLUSolve(int, double, bool, const BaseVector<T>&,             \
                                              BaseVector<T>*) const;                               \
    template void HostMatrixCSR<T>::ItLLAnalyse();                                                 \
    template bool HostMatrixCSR<T>::ItLLSolve(int, double, bool, const BaseVector<T>&,             \
                                              BaseVector<T>*) const;                               \
    template bool HostMatrixCSR<T>::ItLLSolve(int, double, bool, const BaseVector<T>&,             \
                                              const BaseVector<T>&, BaseVector<T>*) const;         \
    template void HostMatrixCSR<T>::ItLAnalyse(bool);                                              \
    template bool HostMatrixCSR<T>::ItLSolve(int, double, bool, const BaseVector<T>&,              \
                                             BaseVector<T>*) const;                                \
    template void HostMatrixCSR<T>::ItUAnalyse(bool);                                              \
    template bool HostMatrixCSR<T>::ItUSolve(int, double, bool, const BaseVector<T>&,              \
                                             BaseVector<T>*) const;

// Expands the list once for each value type that VELQUIN_FOR_FLOAT_TYPES names, so a new value
// type is added there and not in this file.
VELQUIN_FOR_FLOAT_TYPES(VELQUIN_INSTANTIATE)
#undef VELQUIN_INSTANTIATE
} // namespace velquin
