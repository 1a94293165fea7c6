// The CSR layer shared by HostMatrixCSR and TORQAcceleratorMatrixCSR: the
// storage record in a memory space (HostSpace or TorqSpace) and every
// operation both backends run natively, written once: checks, casts, size
// rules and the calls into the CSR kernels, from the value operations to the
// factorizations, the triangular solves and the multigrid steps. Each class
// states which of them it exposes by a one-line forward to the member here
// (name_()); on the device, that list in its header is the device's native
// CSR set. A failure that ends the program goes through Twin::fatal_, so the
// report names the class's own source.
//
// The other formats follow the same pattern (matrix_<format>_layer.hpp over
// FormatLayer in storage_layer.hpp): a layer over the format's record,
// templated on the interface base, the space and the concrete class (operand
// casts); a host class adding its host-only operations, and a device class
// listing the forwards it exposes natively (every other slot keeps the
// interface default, so the front end falls back to the host).
#pragma once

#include "base/base_matrix.hpp"
#include "base/base_vector.hpp"
#include "base/host/host_csr_amg_kernels.hpp"
#include "base/host/host_csr_factor_kernels.hpp"
#include "base/host/host_csr_kernels.hpp"
#include "base/host/host_csr_solve_kernels.hpp"
#include "base/host/host_csr_structure_kernels.hpp"
#include "base/host/host_sparse.hpp"
#include "utils/allocate_free.hpp"
#include "base/matrix_formats.hpp"
#include "utils/def.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <type_traits>

// Declares var as the operand from, which must be of class To of this space;
// a wrong one is reported with the caller's variable, as "cast_diag != NULL".
#define VELQUIN_OPERAND(var, To, from) To* var = operand_<To>(from, #var " != NULL")

namespace velquin
{
// The solves with the factors held in a CSR matrix: L U (unit L), L L^H (the
// inverse diagonal of IC(0) given or not), and the lower or upper triangle
// alone with its unit-diagonal setting.
enum class CsrSolve
{
    // Both factors share one matrix: the lower solve treats its diagonal as ones, so the stored
    // diagonal belongs to the upper factor.
    lu,
    // The caller may pass the inverse diagonal or leave it out; without one the kernel receives a
    // null pointer in its place.
    ll,
    // The unit-diagonal setting reaches the kernel for this solve and for upper alone; the lu and
    // ll branches do not read it.
    lower,
    upper
};

// Base is the matrix interface, Space supplies allocation, copying and the launching of kernels,
// Twin is the concrete class deriving from this one, and VectorTwin is the vector class of the
// same space. Operands are cast to Twin or VectorTwin, so a matrix of the other space is refused.
// The members call Clear, AllocateCSR, SetDataPtrCSR, CopyFrom, Sort and Transpose by their
// interface names, while Twin must also provide fatal_ and other_format_to_csr_.
template <typename ValueType, typename Base, typename Space, typename Twin,
          template <typename> class VectorTwin>
class CsrStorage : public Base
{
public:
    // The exact and iterative triangular solves with the factors held in this
    // matrix: the slots of both classes, served by the storage layer below.
    virtual void LUAnalyse() {}
    // Nothing to release: the exact LU solve reads the matrix's own arrays on each call and keeps
    // no state between calls.
    virtual void LUAnalyseClear() {}
    virtual bool LUSolve(const BaseVector<ValueType>& in, BaseVector<ValueType>* out) const
    {
        // The lower and upper steps both happen inside one kernel call, so no intermediate vector
        // is held by the matrix.
        return this->exact_solve_(CsrSolve::lu, in, out);
    }
    virtual void LLAnalyse() {}
    virtual void LLAnalyseClear() {}
    virtual bool LLSolve(const BaseVector<ValueType>& in, BaseVector<ValueType>* out) const
    {
        return this->exact_solve_(CsrSolve::ll, in, out);
    }
    virtual bool LLSolve(const BaseVector<ValueType>& in,
                         const BaseVector<ValueType>& inv_diag,
                         BaseVector<ValueType>*       out) const
    {
        // The inverse diagonal travels as a pointer because exact_solve_ treats it as optional;
        // its size and class are checked there before its entries are used.
        return this->exact_solve_(CsrSolve::ll, in, out, &inv_diag);
    }
    // The setting stays in the matrix and is read by later LSolve calls. ItLAnalyse writes the
    // same flag, so the last analysis of either kind decides for both kinds of solve.
    virtual void LAnalyse(bool diag_unit) { this->l_analyse_(diag_unit); }
    virtual void LAnalyseClear() { this->l_analyse_(true); }
    virtual bool LSolve(const BaseVector<ValueType>& in, BaseVector<ValueType>* out) const
    {
        return this->exact_solve_(CsrSolve::lower, in, out);
    }
    // Sets the flag shared by USolve and ItUSolve, separate from the one for the lower triangle.
    virtual void UAnalyse(bool diag_unit) { this->u_analyse_(diag_unit); }
    virtual void UAnalyseClear() { this->u_analyse_(true); }
    virtual bool USolve(const BaseVector<ValueType>& in, BaseVector<ValueType>* out) const
    {
        return this->exact_solve_(CsrSolve::upper, in, out);
    }
    // Not a slot of the interface: LocalMatrix::TryLSolve and TryUSolve.
    bool TriangleSolve(bool lower, bool diag_unit, const BaseVector<ValueType>& in,
                       BaseVector<ValueType>* out) const
    {
        // The unit setting comes with the call and is passed straight on, so L_diag_unit_ and
        // U_diag_unit_ are neither read nor changed.
        return this->triangle_solve_(lower, diag_unit, in, out);
    }

    virtual void ItLUAnalyse() { this->it_lu_analyse_(); }
    // The two-step solves also own an intermediate vector, so their clear drops it with the
    // workspace. A new ItLUAnalyse needs that, because the analysis insists that no such vector
    // exists yet.
    virtual void ItLUAnalyseClear() { this->it_clear_with_tmp_(); }
    virtual bool ItLUSolve(int                          max_iter,
                           double                       tolerance,
                           bool                         use_tol,
                           const BaseVector<ValueType>& in,
                           BaseVector<ValueType>*       out) const
    {
        return this->it_lu_solve_(max_iter, tolerance, use_tol, in, out);
    }
    // Shares the workspace and the intermediate vector with the ItLU family. Analysing for both
    // without a clear in between fails the check on tmp_vec_ in it_analyse_.
    virtual void ItLLAnalyse() { this->it_ll_analyse_(); }
    virtual void ItLLAnalyseClear() { this->it_clear_with_tmp_(); }
    virtual bool ItLLSolve(int                          max_iter,
                           double                       tolerance,
                           bool                         use_tol,
                           const BaseVector<ValueType>& in,
                           BaseVector<ValueType>*       out) const
    {
        return this->it_ll_solve_(max_iter, tolerance, use_tol, in, out);
    }
    // the inverse diagonal of IC(0) is not needed by the sweeps
    virtual bool ItLLSolve(int                          max_iter,
                           double                       tolerance,
                           bool                         use_tol,
                           const BaseVector<ValueType>& in,
                           const BaseVector<ValueType>&,
                           BaseVector<ValueType>* out) const
    {
        return this->it_ll_solve_(max_iter, tolerance, use_tol, in, out);
    }
    virtual void ItLAnalyse(bool diag_unit) { this->it_l_analyse_(diag_unit); }
    // Releases the workspace that the four iterative families share, so the other families must be
    // analysed again too before they can solve. The intermediate vector of the two-step solves
    // stays.
    virtual void ItLAnalyseClear() { this->it_buffer_clear_(); }
    virtual bool ItLSolve(int                          max_iter,
                          double                       tolerance,
                          bool                         use_tol,
                          const BaseVector<ValueType>& in,
                          BaseVector<ValueType>*       out) const
    {
        return this->it_l_solve_(max_iter, tolerance, use_tol, in, out);
    }
    virtual void ItUAnalyse(bool diag_unit) { this->it_u_analyse_(diag_unit); }
    virtual void ItUAnalyseClear() { this->it_buffer_clear_(); }
    virtual bool ItUSolve(int                          max_iter,
                          double                       tolerance,
                          bool                         use_tol,
                          const BaseVector<ValueType>& in,
                          BaseVector<ValueType>*       out) const
    {
        return this->it_u_solve_(max_iter, tolerance, use_tol, in, out);
    }


protected:
    CsrStorage()
    {
        // Clear releases these pointers, and it may run before anything was allocated, so they
        // must start as NULL and not as garbage.
        this->mat_.row_offset = NULL;
        this->mat_.col = NULL;
        this->mat_.val = NULL;
    }

    // The arrays: nrow_ + 1 offsets, nnz_ columns and values, in the space.
    MatrixCSR<ValueType, int, int> mat_;

    // Leaves a 0 x 0 matrix without arrays. The sizes must drop together with the arrays: other
    // members take nnz_ > 0 as proof that col and val can be read. The flags and the workspace of
    // the triangular solves are not touched here.
    void clear_storage_()
    {
        Space::release(&this->mat_.row_offset);
        Space::release(&this->mat_.col);
        Space::release(&this->mat_.val);

        this->nrow_ = 0;
        this->ncol_ = 0;
        this->nnz_ = 0;
    }

    // Run before anything is released or allocated, so refused sizes are caught while the matrix
    // still has its old content. For example, nnz = 3000000000 fits the int64_t argument but not
    // the 32-bit offsets, and is refused.
    static void check_sizes_(int64_t nnz, int nrow, int ncol)
    {
        // A negative count would otherwise reach the allocator as an array length.
        velquin_assert(nnz >= 0);
        velquin_assert(ncol >= 0);
        velquin_assert(nrow >= 0);
        // nrow + 1 row offsets
        velquin_assert(nrow < std::numeric_limits<int>::max());
        // the row offsets that index the entries are 32-bit
        velquin_assert(nnz <= std::numeric_limits<int>::max());
    }

    // Zeroed arrays, or left as they come for a caller that sets them all.
    void allocate_csr_(int64_t nnz, int nrow, int ncol, bool zeroed = true)
    {
        // Must precede Clear, which destroys the present content.
        check_sizes_(nnz, nrow, ncol);

        // Frees the old arrays first; the assignments below would otherwise overwrite the pointers
        // and lose them. Clear also zeroes the sizes, which is why they are set at the end.
        this->Clear();

        // One generic lambda serves the int arrays and the value array, so the choice between
        // zeroed and raw memory is made in one place. With raw memory the offsets hold garbage
        // until the caller has written nrow + 1 of them.
        const auto allocate = [zeroed](int64_t n, auto** ptr) {
            if(zeroed)
            {
                Space::allocate(n, ptr);
            }
            else
            {
                Space::allocate_raw(n, ptr);
            }
        };
        // There is one more offset than rows, so even a matrix of 0 rows gets one. With zeroed
        // memory the result is a valid matrix without entries in its rows until offsets are
        // written: each row begins and ends at 0.
        allocate(int64_t(nrow) + 1, &this->mat_.row_offset);
        allocate(nnz, &this->mat_.col);
        allocate(nnz, &this->mat_.val);

        this->nrow_ = nrow;
        this->ncol_ = ncol;
        this->nnz_ = nnz;
    }

    // Takes ownership of arrays that must come from this space's allocator, since clear_storage_
    // releases them later. Nothing is copied. The caller's pointers are read but not reset, so the
    // caller must drop them itself, as NewRecord_::install does by setting them to NULL.
    void set_data_ptr_csr_(int32_t** row_offset, int** col, ValueType** val, int64_t nnz, int nrow,
                           int ncol)
    {
        velquin_assert(nnz >= 0);
        velquin_assert(nrow >= 0);
        velquin_assert(ncol >= 0);
        // Offsets are required even for a matrix without entries; col and val may be NULL when nnz
        // is 0.
        velquin_assert(*row_offset != NULL);

        if(nnz > 0)
        {
            velquin_assert(*col != NULL);
            velquin_assert(*val != NULL);
        }

        velquin_assert(nnz <= std::numeric_limits<int>::max());

        // Releases the previous arrays. The arrays handed in must therefore not be the ones this
        // matrix already holds, or the pointers stored below would point to freed memory.
        this->Clear();

        this->nrow_ = nrow;
        this->ncol_ = ncol;
        this->nnz_ = nnz;

        this->mat_.row_offset = *row_offset;
        this->mat_.col = *col;
        this->mat_.val = *val;
    }

    // The reverse of set_data_ptr_csr_: the caller becomes the owner of the arrays and the matrix
    // is left empty. A caller that still needs the sizes must read them beforehand, as the
    // in-place transpose does.
    void leave_data_ptr_csr_(int32_t** row_offset, int** col, ValueType** val)
    {
        velquin_assert(this->nrow_ >= 0);
        velquin_assert(this->ncol_ >= 0);
        velquin_assert(this->nnz_ >= 0);

        *row_offset = this->mat_.row_offset;
        *col = this->mat_.col;
        *val = this->mat_.val;

        // Without these resets the next Clear would release arrays that now belong to the caller.
        this->mat_.row_offset = NULL;
        this->mat_.col = NULL;
        this->mat_.val = NULL;

        // Keeps sizes and arrays consistent, so that the empty matrix skips the kernels guarded by
        // nnz_ > 0.
        this->nrow_ = 0;
        this->ncol_ = 0;
        this->nnz_ = 0;
    }

    // Value operations

    bool zeros_()
    {
        // Only the values are reset. Offsets and columns stay, so the sparsity pattern survives
        // and the entries become stored zeros.
        Space::fill(this->local_backend_, this->nnz_, this->mat_.val, static_cast<ValueType>(0));
        return true;
    }

    // f(nnz, val) on the values, or f(nrow, record) on the rows.
    template <typename F> bool on_values_(F f)
    {
        // Without entries there is nothing to change and val may be NULL, so the kernel is not
        // launched; the operation still counts as served.
        if(this->nnz_ > 0)
        {
            // The count and the pointer are taken into locals, so f works on plain values and
            // needs no access to the matrix object.
            const int64_t nnz = this->nnz_;
            ValueType* const val = this->mat_.val;
            Space::run(this->local_backend_, [&]() { f(nnz, val); });
        }
        return true;
    }

    // The row-wise counterpart of on_values_, for operations that must know which row or column an
    // entry lies in. f receives the record itself and may change values and columns in place, but
    // it has no means to enlarge the arrays.
    template <typename F> bool on_rows_(F f)
    {
        if(this->nnz_ > 0)
        {
            Space::run(this->local_backend_, [&]() { f(this->nrow_, this->mat_); });
        }
        return true;
    }

    // Scaling needs no row information, so it runs over the flat value array. alpha is captured by
    // copy, as the lambda is passed on to on_values_.
    bool scale_(ValueType alpha)
    {
        return this->on_values_([=](int64_t n, ValueType* v) { csr_kernels::scale(n, v, alpha); });
    }
    bool add_scalar_(ValueType alpha)
    {
        return this->on_values_([=](int64_t n, ValueType* v)
                                { csr_kernels::add_scalar(n, v, alpha); });
    }
    // Telling the diagonal from the rest takes the row number, hence on_rows_ and not on_values_.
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
    // The arrays keep their length, so a row that stores no diagonal entry cannot gain one here;
    // the addition can reach stored entries only.
    bool add_scalar_diagonal_(ValueType alpha)
    {
        return this->on_rows_([=](int n, MatrixCSR<ValueType, int, int>& A)
                              { csr_kernels::add_scalar_diagonal(n, A, alpha); });
    }
    // Works within the stored pattern as well: positions that are implicit zeros stay implicit and
    // do not become alpha.
    bool add_scalar_off_diagonal_(ValueType alpha)
    {
        return this->on_rows_([=](int n, MatrixCSR<ValueType, int, int>& A)
                              { csr_kernels::add_scalar_offdiagonal(n, A, alpha); });
    }

    // Products with vectors

    void apply_(const BaseVector<ValueType>& in, BaseVector<ValueType>* out) const
    {
        // Filled by product_operands_, which also refuses operands of a wrong class or size and an
        // output that is the input itself.
        const ValueType* x = NULL;
        ValueType* y = NULL;
        this->product_operands_(in, out, &x, &y);

        // The guard is on rows and not on entries: a matrix with rows but no entries must still
        // write its output, since the product is then a zero vector and not whatever out held
        // before.
        if(this->nrow_ > 0)
        {
            Space::run(this->local_backend_,
                       [&]() { csr_kernels::spmv(this->nrow_, this->mat_, x, y); });
        }
    }

    void apply_add_(const BaseVector<ValueType>& in, ValueType scalar,
                    BaseVector<ValueType>* out) const
    {
        // Adding the product of a matrix without entries changes nothing, so out can stay as it
        // is. This is the difference from apply_, which has to overwrite out. The return comes
        // before the operand checks, so these are skipped as well.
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
        // The block is built in two passes, one counting its entries and one writing them, because
        // the output arrays need their exact length in advance. col_offset and col_size select the
        // columns; the output is a matrix of row_size by col_size.
        velquin_assert(mat != NULL);
        velquin_assert(row_offset >= 0);
        velquin_assert(col_offset >= 0);
        velquin_assert(this->nrow_ >= 0);
        velquin_assert(this->ncol_ >= 0);

        // The output must be a CSR matrix of this space, since the kernel below writes directly
        // into its record.
        Twin* cast_mat = dynamic_cast<Twin*>(mat);

        velquin_assert(cast_mat != NULL);
        // the output is cleared before the block is read
        velquin_assert(cast_mat != this);
        // the block rows lie inside the matrix
        velquin_assert(static_cast<int64_t>(row_offset) + row_size <= this->nrow_);

        // Stays 0 for an empty range of rows, in which case the counting kernel is not launched
        // and an empty matrix of the requested size results. The sum in the check above is formed
        // in 64 bits: 2000000000 + 200000000 would overflow an int and could slip past the
        // comparison.
        int64_t mat_nnz = 0;
        if(row_size > 0)
        {
            Space::run(this->local_backend_,
                       [&]() {
                           mat_nnz = csr_kernels::count_block(this->mat_, row_offset, col_offset,
                                                              row_size, col_size);
                       });
        }

        // Goes ahead even for 0 entries, so that the output always has the requested sizes. It
        // also clears what the output held before.
        cast_mat->AllocateCSR(mat_nnz, row_size, col_size);

        // The offsets are already correct when the block has no entries, so the second pass can be
        // left out.
        if(mat_nnz == 0)
        {
            return true;
        }

        // Receives the number of entries written by the fill pass, to be compared with the count
        // of the first pass.
        int mat_row_offset = 0;
        Space::run(this->local_backend_,
                   [&]()
                   {
                       mat_row_offset = csr_kernels::fill_block(this->mat_, row_offset, col_offset,
                                                                row_size, col_size, cast_mat->mat_);
                   });

        // Both passes must select the same entries. A difference would mean that the offsets and
        // the allocated length do not belong together.
        velquin_assert(mat_row_offset == mat_nnz);

        return true;
    }

    bool extract_diagonal_(BaseVector<ValueType>* vec_diag) const
    {
        velquin_assert(vec_diag != NULL);
        // The diagonal of a rectangular matrix has as many positions as its shorter side: a 5 x 3
        // matrix needs room for 3. A longer vector is accepted.
        velquin_assert(vec_diag->GetSize() >= std::min(this->nrow_, this->ncol_));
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
        // Same requirements as extract_diagonal_. The kernel additionally reports through its
        // return value whether it met a zero, so that the caller can decide what to do about it;
        // the extraction itself still answers true.
        velquin_assert(vec_inv_diag != NULL);
        velquin_assert(vec_inv_diag->GetSize() >= std::min(this->nrow_, this->ncol_));
        ValueType* const d = this->diagonal_operand_(vec_inv_diag);

        *zero_found = false;
        // With no entries the kernel is not launched and the flag keeps the false set just before,
        // so the caller never reads an unset value.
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
        // The reports name the target as the callers do: U for an upper
        // triangle, L for a lower one.
        constexpr bool upper = std::is_same<Keep, csr_kernels::keep_upper>::value ||
                               std::is_same<Keep, csr_kernels::keep_upper_diagonal>::value;

        // The assertion text is chosen from the Keep type, which is known at compile time, so one
        // template can serve both triangles and still report the name that the caller uses.
        velquin_assert_text(out != NULL, upper ? "U != NULL" : "L != NULL");
        velquin_assert(this->nrow_ > 0);
        velquin_assert(this->ncol_ > 0);

        Twin* cast_out = dynamic_cast<Twin*>(out);

        velquin_assert_text(cast_out != NULL, upper ? "cast_U != NULL" : "cast_L != NULL");

        // Copied because out may be this very matrix: Clear below would then set the members to
        // zero before SetDataPtrCSR gets to use them.
        const int nrow = this->nrow_;
        const int ncol = this->ncol_;

        // First pass: the entries that keep accepts are counted so that the new arrays get their
        // exact length. For a full 3 x 3 matrix an upper triangle with its diagonal has 3 + 2 + 1
        // = 6 entries, and without the diagonal 3.
        int64_t nnz = 0;
        Space::run(this->local_backend_,
                   [&]() { nnz = csr_kernels::count_kept(nrow, this->mat_, keep); });

        // A bare record without an owner: it has no destructor that frees the arrays, and they
        // belong to the output once SetDataPtrCSR has taken them.
        MatrixCSR<ValueType, int, int> part;
        part.row_offset = NULL;
        part.col = NULL;
        part.val = NULL;

        Space::allocate(nrow + 1, &part.row_offset);
        Space::allocate(nnz, &part.col);
        Space::allocate(nnz, &part.val);

        // The same keep object drives both passes; if the two selected differently, the fill would
        // not match the arrays allocated from the count.
        Space::run(this->local_backend_,
                   [&]() { csr_kernels::fill_kept(nrow, this->mat_, keep, part); });

        // From here on the old content of out is gone. This line must stay below the fill, which
        // may still be reading the same arrays when out is this matrix.
        cast_out->Clear();
        cast_out->SetDataPtrCSR(&part.row_offset, &part.col, &part.val, nnz, nrow, ncol);

        return true;
    }

    // Copies

    // A whole copy from a CSR matrix of this space; false when mat is not
    // one. An empty matrix takes the source's sizes.
    bool copy_from_twin_(const BaseMatrix<ValueType>& mat)
    {
        // The cast doubles as the format test: on a mismatch the caller gets false and this matrix
        // is unchanged, so another way of copying can be tried.
        const Twin* cast_mat = dynamic_cast<const Twin*>(&mat);

        if(cast_mat == NULL)
        {
            return false;
        }

        // A copy onto itself is already done, and copying arrays onto themselves is avoided.
        if(cast_mat == this)
        {
            return true;
        }

        // The lambda is generic because it is called for the int arrays and for the value array.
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
        // Tests the entries and not the sizes, so a matrix that has rows but no entries is also
        // reallocated to the source's sizes. A source that was never allocated has no offsets to
        // copy; the new ones must then start zeroed, because nothing below would write them.
        if(this->nnz_ == 0)
        {
            // when every array is copied in full, they are not zeroed first
            this->allocate_csr_(nnz, nrow, ncol, src.row_offset == NULL);
        }

        // A matrix that already has entries keeps its arrays and is overwritten in place, which is
        // possible for equal sizes only. After the allocation above these checks hold by
        // construction.
        velquin_assert(this->nnz_ == nnz);
        velquin_assert(this->nrow_ == nrow);
        velquin_assert(this->ncol_ == ncol);

        // When the source has no offsets, the zeroed ones from the allocation stand in and
        // describe rows without entries.
        if(src.row_offset != NULL)
        {
            copy(int64_t(this->nrow_) + 1, src.row_offset, this->mat_.row_offset);
        }

        // With zero entries both calls have length 0, and the source pointers may then be NULL.
        copy(this->nnz_, src.col, this->mat_.col);
        copy(this->nnz_, src.val, this->mat_.val);
    }

    // Conversion from a matrix of this space: only CSR (or an empty source);
    // any other source leaves this matrix empty and answers false.
    bool convert_from_(const BaseMatrix<ValueType>& mat)
    {
        // Must come before Clear, which would otherwise destroy the source along with the target.
        if(&mat == this)
        {
            return true;
        }

        // Drops the old entries, so that CopyFrom below meets an empty matrix and takes the
        // source's sizes instead of demanding equal ones.
        this->Clear();

        // Without entries any source gives an empty CSR matrix of its size.
        if(mat.GetNnz() == 0)
        {
            this->AllocateCSR(0, mat.GetM(), mat.GetN());

            return true;
        }

        // A CSR source needs no conversion. The plain copy has allocation and size rules of its
        // own, which apply here unchanged.
        if(dynamic_cast<const Twin*>(&mat) != NULL)
        {
            this->CopyFrom(mat);

            return true;
        }

        // The other formats of the space fill the record themselves.
        int64_t nnz_csr = 0;
        // The conversion allocates into mat_ directly and knows nothing of the sizes, so they are
        // set here once it has succeeded. Until then the matrix still says 0 x 0 with no entries.
        if(Twin::other_format_to_csr_(mat, &this->mat_, &nnz_csr))
        {
            this->nrow_ = mat.GetM();
            this->ncol_ = mat.GetN();
            this->nnz_ = nnz_csr;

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
        // Copies into arrays that already exist: the matrix must have been allocated with the
        // right sizes beforehand, because the raw pointers carry no lengths. The caller's offsets
        // must hold nrow_ + 1 values, and col and val nnz_ each.
        velquin_assert(row_offsets != NULL);

        Space::copy(this->local_backend_, this->nrow_ + 1, row_offsets, this->mat_.row_offset);

        if(this->nnz_ > 0)
        {
            // Entries without rows or columns to lie in would mean that the sizes and the arrays
            // contradict each other.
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
        // The caller owns the targets and must have sized them from this matrix: nrow_ + 1
        // offsets, nnz_ columns and nnz_ values. col and val may be NULL when there are no
        // entries.
        velquin_assert(row_offsets != NULL);

        // A cleared matrix has no offsets of its own, yet the caller still expects a valid CSR
        // structure, so the missing array is replaced by zeros in the other branch.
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
        // Unlike copy_from_csr_, this brings its own sizes and allocates, so the matrix may hold
        // anything before the call. The checks come before Clear so that bad arguments are caught
        // while the old content is still there.
        check_sizes_(nnz, nrow, ncol);
        velquin_assert(row_offset != NULL);
        if(nnz > 0)
        {
            velquin_assert(col != NULL);
            velquin_assert(val != NULL);
        }

        // The source arrays must not be this matrix's own storage, which is released here before
        // they are read.
        this->Clear();

        this->nrow_ = nrow;
        this->ncol_ = ncol;
        this->nnz_ = nnz;

        // The arrays are allocated in the matrix's space while the sources lie on the host, hence
        // copy_from_host below instead of the copy within one space.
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

        // The kernel writes straight into the record of T, so T must be the CSR class of the same
        // space.
        Twin* cast_T = dynamic_cast<Twin*>(T);

        velquin_assert(cast_T != NULL);
        // the target is cleared before the source is read; Transpose() is the
        // in-place form
        velquin_assert(T != this);

        cast_T->Clear();
        // Rows and columns change places: a 2 x 5 matrix with 4 entries gives a 5 x 2 target with
        // room for the same 4. The offsets come zeroed, so a matrix without entries is finished
        // after this call.
        cast_T->AllocateCSR(this->nnz_, this->ncol_, this->nrow_);

        if(this->nnz_ == 0)
        {
            return true;
        }

        // The kernel returns how far its final offset reached. It must equal the number of
        // entries, which the check below confirms; otherwise entries were lost or counted twice.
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

    // In place for the caller, but built through a temporary matrix, because the two-matrix form
    // must not write what it is still reading. The arrays of the temporary are then moved over and
    // not copied.
    bool transpose_()
    {
        Twin tmp(this->local_backend_);

        this->Transpose(&tmp);

        // Read before LeaveDataPtrCSR, which resets the sizes of tmp to zero.
        const int64_t nnz = tmp.nnz_;
        const int nrow = tmp.nrow_;
        const int ncol = tmp.ncol_;

        int* row_offset = NULL;
        int* col = NULL;
        ValueType* val = NULL;
        // Detaches the arrays from tmp, so that its destruction at the end of this method cannot
        // free what this matrix is about to own.
        tmp.LeaveDataPtrCSR(&row_offset, &col, &val);

        this->Clear();
        this->SetDataPtrCSR(&row_offset, &col, &val, nnz, nrow, ncol);

        return true;
    }

    // Reorders within the rows only: the entry count and the row offsets are as before, so no new
    // arrays are needed.
    bool sort_()
    {
        return this->on_rows_([](int n, MatrixCSR<ValueType, int, int>& A)
                              { csr_kernels::sort_rows(n, A); });
    }

    // Drops entries according to drop_off by building a smaller matrix and swapping it in. The
    // original arrays stay readable through both passes, which need the same data to reach the
    // same decision for each entry.
    bool compress_(double drop_off)
    {
        if(this->nnz_ <= 0)
        {
            return true;
        }

        // Owns the new arrays until install hands them over; should this scope end earlier, its
        // destructor releases them.
        NewRecord_ kept(this->nrow_);
        // The counting lambda writes row offsets and the filling lambda writes entries. build
        // reads the total between the two and allocates exactly that many.
        const int64_t nnz = kept.build(
            this->local_backend_, this->nrow_,
            [&](int* offsets)
            { csr_kernels::compress_count(this->nrow_, this->mat_, drop_off, offsets); },
            [&](MatrixCSR<ValueType, int, int>& K)
            { csr_kernels::compress_fill(this->nrow_, this->mat_, drop_off, K); });

        // The sizes go in by value, so they survive the Clear inside install that zeroes the
        // members they were read from.
        kept.install(this, nnz, this->nrow_, this->ncol_);

        return true;
    }

    bool replace_column_vector_(int idx, const BaseVector<ValueType>& vec)
    {
        // One vector element per row, covering the whole column and not just its stored entries.
        velquin_assert(vec.GetSize() == this->nrow_);

        const VectorTwin<ValueType>* cast_vec = dynamic_cast<const VectorTwin<ValueType>*>(&vec);

        velquin_assert(cast_vec != NULL);
        // checked here too: a column outside the matrix would corrupt it
        velquin_assert((idx >= 0) && (idx < this->ncol_));

        // Replacing a column can change the number of entries in a row, since a row may lack that
        // column before or after. The matrix is therefore rebuilt by counting and filling and
        // cannot be patched in place.
        NewRecord_ out(this->nrow_);
        const int64_t nnz = out.build(
            this->local_backend_, this->nrow_,
            [&](int* offsets) {
                csr_kernels::replace_column_count(this->nrow_, this->mat_, idx, cast_vec->vec_,
                                                  offsets);
            },
            [&](MatrixCSR<ValueType, int, int>& R)
            { csr_kernels::replace_column_fill(this->nrow_, this->mat_, idx, cast_vec->vec_, R); });

        out.install(this, nnz, this->nrow_, this->ncol_);

        return true;
    }

    bool extract_column_vector_(int idx, BaseVector<ValueType>* vec) const
    {
        velquin_assert(vec != NULL);
        // The size must match exactly: the kernel is given the number of rows and the bare array,
        // and has no length to check against.
        velquin_assert(vec->GetSize() == this->nrow_);

        VectorTwin<ValueType>* cast_vec = dynamic_cast<VectorTwin<ValueType>*>(vec);

        velquin_assert(cast_vec != NULL);
        // checked here too: a column outside the matrix would corrupt it
        velquin_assert((idx >= 0) && (idx < this->ncol_));

        // Guarded by rows and not by entries: a matrix with rows but no entries still has a column
        // to deliver.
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
        // A row has one position per column, so the vector is as long as the matrix is wide.
        velquin_assert(vec->GetSize() == this->ncol_);

        VectorTwin<ValueType>* cast_vec = dynamic_cast<VectorTwin<ValueType>*>(vec);

        velquin_assert(cast_vec != NULL);
        // checked here too: a row outside the matrix lies outside the arrays
        velquin_assert((idx >= 0) && (idx < this->nrow_));

        // Only stored entries are visited below, so the remaining positions need their zeros from
        // here. It is also the complete answer when the matrix has no entries. Example: a row
        // storing columns 1 and 3 of 5 sets those two and leaves 0, 2 and 4 at zero.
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
        // The same permutation is applied to rows and columns, which requires a square matrix of
        // the vector's length.
        velquin_assert((permutation.GetSize() == this->nrow_) &&
                       (permutation.GetSize() == this->ncol_));

        if(this->nnz_ <= 0)
        {
            return true;
        }

        // Cast after the early return, so an empty matrix accepts a permutation vector of any
        // class as long as the size fits.
        const VectorTwin<int>* cast_perm = dynamic_cast<const VectorTwin<int>*>(&permutation);

        velquin_assert(cast_perm != NULL);

        // The offsets of the reordered rows are built beside the old ones, because moving the
        // entries needs both: the old offsets to find a row and the new ones to place it.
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

        // Released before the check below reports the failure, since control may not come back
        // from there. The matrix itself has not been changed at this point.
        if(!valid_permutation)
        {
            Space::release(&new_offset);
        }

        velquin_assert(valid_permutation);

        // Scratch for moving the entries. The matrix keeps its own col and val arrays, so the
        // kernel has to leave the final entries there; these two are released afterwards.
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

        // The old offsets are replaced last, because permute_entries still reads them through
        // mat_.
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
        // A new host array is stored here below; a pointer that is not NULL would be overwritten
        // and its memory lost.
        velquin_assert(*size_colors == NULL);
        velquin_assert(permutation != NULL);

        VectorTwin<int>* cast_perm = dynamic_cast<VectorTwin<int>*>(permutation);

        velquin_assert(cast_perm != NULL);
        // column indices serve as row indices
        velquin_assert(this->nrow_ == this->ncol_);

        // Scratch of the colouring kernel, allocated without zeroing, so the kernel must write
        // each element before it reads it. color is the one that outlives the kernel, as the
        // permutation is derived from it.
        int* t_offset = NULL;
        int* t_row = NULL;
        int* color = NULL;
        char* flags = NULL;
        Space::allocate_raw(static_cast<int64_t>(this->nrow_) + 1, &t_offset);
        Space::allocate_raw(this->nnz_, &t_row);
        Space::allocate_raw(this->nrow_, &color);
        Space::allocate_raw(static_cast<int64_t>(this->nrow_) + 2, &flags);

        // The number of colours is known only after the first kernel, so the work splits in two:
        // first colour the rows, then size the per-colour arrays and form the permutation.
        int colors = 0;
        Space::run(this->local_backend_,
                   [&]()
                   {
                       colors = csr_kernels::multicoloring_colour(
                           this->nrow_, this->nnz_, this->mat_, t_offset, t_row, color, flags);
                   });

        // The second step does not need these three, so they go before more memory is taken.
        Space::release(&t_offset);
        Space::release(&t_row);
        Space::release(&flags);

        int* sizes = NULL;
        int* offsets = NULL;
        Space::allocate_raw(colors, &sizes);
        Space::allocate_raw(colors, &offsets);

        // Allocated also for a matrix without rows, so that the permutation always ends up with
        // nrow_ elements.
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

        // The sizes were computed in the matrix's space and are copied to a host array made here.
        // The caller owns that array from now on.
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
        // The graph behind the matrix has one node per row, and column indices are read as node
        // numbers, hence the square matrix demanded in the next check.
        velquin_assert(permutation != NULL);
        velquin_assert(this->nrow_ == this->ncol_);

        VectorTwin<int>* cast_perm = dynamic_cast<VectorTwin<int>*>(permutation);

        velquin_assert(cast_perm != NULL);

        // One state per node, private to the kernel and uninitialised here; the permutation is the
        // result that survives.
        int* state = NULL;
        Space::allocate_raw(this->nrow_, &state);

        cast_perm->Allocate(this->nrow_);

        // Starts at zero so that a matrix without rows reports an empty set without launching the
        // kernel.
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
        // This matrix is overwritten by the result, so it cannot be a factor at the same time.
        velquin_assert((this != &A) && (this != &B));

        const Twin* cast_mat_A = dynamic_cast<const Twin*>(&A);
        const Twin* cast_mat_B = dynamic_cast<const Twin*>(&B);

        velquin_assert(cast_mat_A != NULL);
        velquin_assert(cast_mat_B != NULL);
        // The inner sizes must agree: a 4 x 3 matrix times a 3 x 6 one gives n = 4 and m = 6.
        velquin_assert(cast_mat_A->ncol_ == cast_mat_B->nrow_);

        const int n = cast_mat_A->nrow_;
        const int m = cast_mat_B->ncol_;

        NewRecord_ out(n);

        // One element for each column of the product, with which a kernel can tell whether a row
        // has met that column already. It is shared by both ways of forming the product and left
        // uninitialised here.
        int* marker = NULL;
        Space::allocate_raw(m, &marker);

        // When the one-pass form accepts, it has already installed the product with sorted rows,
        // so only the marker remains to be released. When it declines, out still has its zeroed
        // offsets and no entries, and the counted passes can use it as new.
        if(Space::is_host && this->mat_mult_one_pass_(*cast_mat_A, *cast_mat_B, marker, out))
        {
            Space::release(&marker);
            return true;
        }

        // The kernel returns its total in 64 bits because the 32-bit offsets could have wrapped.
        // It is checked against the limit before any entry is allocated, so build, which reads the
        // total from the offsets, is not used here.
        int64_t nnz = 0;
        Space::run(this->local_backend_,
                   [&]()
                   {
                       nnz = csr_kernels::matmat_count(n, m, cast_mat_A->mat_, cast_mat_B->mat_,
                                                       marker, out.mat.row_offset);
                   });
        // the row offsets are 32-bit
        velquin_assert(nnz <= std::numeric_limits<int>::max());

        // Exactly the counted entries: this path needs no spare room and gives nothing back.
        out.allocate_entries(nnz);

        Space::run(
            this->local_backend_, [&]()
            { csr_kernels::matmat_fill(n, cast_mat_A->mat_, cast_mat_B->mat_, marker, out.mat); });

        Space::release(&marker);

        // From here on this matrix holds the product. Both factors are other matrices, as checked
        // at the top, so they are unaffected.
        out.install(this, nnz, n, m);

        // The filling pass leaves the columns of a row in no guaranteed order, so the rows are
        // sorted here. The one-pass form skips this step because it sorts each row as it ends.
        this->Sort();

        return true;
    }

    bool diagonal_matrix_mult_r_(const BaseVector<ValueType>& diag)
    {
        // Multiplying from the right scales columns, so the diagonal needs one factor per column:
        // for a 4 x 3 matrix that is 3, where the left form takes 4.
        velquin_assert(diag.GetSize() == this->ncol_);
        const ValueType* const d = this->diagonal_factor_(diag);

        return this->on_rows_([=](int n, MatrixCSR<ValueType, int, int>& A)
                              { csr_kernels::diagonal_mult_right(n, A, d); });
    }

    bool diagonal_matrix_mult_l_(const BaseVector<ValueType>& diag)
    {
        // Multiplying from the left scales rows, hence one factor per row. The pattern does not
        // change, so the values are updated in place.
        velquin_assert(diag.GetSize() == this->nrow_);
        const ValueType* const d = this->diagonal_factor_(diag);

        return this->on_rows_([=](int n, MatrixCSR<ValueType, int, int>& A)
                              { csr_kernels::diagonal_mult_left(n, A, d); });
    }

    bool matrix_add_(const BaseMatrix<ValueType>& mat, ValueType alpha, ValueType beta,
                     bool structure)
    {
        // Both operands must be CSR matrices of this space with equal sizes; whether their
        // patterns may differ depends on the structure argument.
        const Twin* cast_mat = dynamic_cast<const Twin*>(&mat);

        velquin_assert(cast_mat != NULL);
        velquin_assert(cast_mat->nrow_ == this->nrow_);
        velquin_assert(cast_mat->ncol_ == this->ncol_);
        velquin_assert(this->nnz_ >= 0);
        velquin_assert(cast_mat->nnz_ >= 0);

        // Without structure the pattern of this matrix is kept and only its values are recomputed.
        // The record of the other matrix is copied into the lambda, which copies three pointers
        // and not the arrays. A matrix without entries returns unchanged through on_rows_.
        if(structure == false)
        {
            const MatrixCSR<ValueType, int, int> B = cast_mat->mat_;
            return this->on_rows_([=](int n, MatrixCSR<ValueType, int, int>& A)
                                  { csr_kernels::add_on_pattern(n, A, B, alpha, beta); });
        }

        // With structure the result holds the union of both patterns and can be larger than
        // either. If a row stores columns 0 and 2 here and 1 and 2 there, the new row has the
        // three entries 0, 1 and 2.
        NewRecord_ sum(this->nrow_);

        // One element per column, used by both passes to recognise a column that the two rows
        // share.
        int* marker = NULL;
        Space::allocate_raw(this->ncol_, &marker);

        int64_t nnz = 0;
        Space::run(this->local_backend_,
                   [&]
                   {
                       nnz = csr_kernels::add_union_count(this->nrow_, this->ncol_, this->mat_,
                                                          cast_mat->mat_, marker,
                                                          sum.mat.row_offset);
                   });
        // the row offsets are 32-bit
        velquin_assert(nnz <= std::numeric_limits<int>::max());

        sum.allocate_entries(nnz);
        Space::run(this->local_backend_,
                   [&]
                   {
                       csr_kernels::add_union_fill(this->nrow_, this->mat_, cast_mat->mat_, alpha,
                                                   beta, marker, sum.mat);
                   });

        // The marker served both passes and is not needed by install, which uses only the new
        // record.
        Space::release(&marker);

        // the old storage served as the copy of this matrix up to here
        sum.install(this, nnz, this->nrow_, this->ncol_);

        return true;
    }

    // Factorizations in place and triangular solves with the factors held in
    // the matrix. A matrix without rows has nothing to factorize.

    bool ilu0_factorize_()
    {
        // The factors overwrite the entries, so the matrix must be square and any copy of the
        // original is the caller's business.
        velquin_assert(this->nrow_ == this->ncol_);
        if(this->nrow_ == 0)
        {
            return true;
        }
        // A matrix with rows but no entries has no pivots, so it is refused and not passed to the
        // kernel.
        velquin_assert(this->nnz_ > 0);

        // Zeroed scratch, one element per row for the diagonal positions and one per column for
        // the marker; the matrix is square, so both have the same length. Work_ releases them when
        // the method returns.
        Work_<int> diag_pos(this->nrow_, true);
        Work_<int> marker(this->nrow_, true);

        Space::run(
            this->local_backend_,
            [&]() { csr_factor_kernels::ilu0(this->nrow_, this->mat_, diag_pos.ptr, marker.ptr); });

        return true;
    }

    bool ic_factorize_(BaseVector<ValueType>* inv_diag)
    {
        velquin_assert(this->nrow_ == this->ncol_);
        if(this->nrow_ == 0)
        {
            return true;
        }
        velquin_assert(this->nnz_ > 0);
        velquin_assert(inv_diag != NULL);

        VectorTwin<ValueType>* cast_diag = dynamic_cast<VectorTwin<ValueType>*>(inv_diag);
        velquin_assert(cast_diag != NULL);

        // The vector is sized here, so the caller may pass an empty one. It receives the inverse
        // diagonal that the LLSolve overload with inv_diag takes.
        cast_diag->Allocate(this->nrow_);

        Work_<int> diag_pos(this->nrow_, true);
        Work_<int> marker(this->nrow_, true);

        // The kernel reports a breakdown by its return value and not by stopping inside the
        // launch. The cases are told apart afterwards, where Twin::fatal_ can be called.
        csr_factor_kernels::ic0_breakdown breakdown = csr_factor_kernels::ic0_breakdown::none;
        int row = -1;
        Space::run(this->local_backend_,
                   [&]()
                   {
                       breakdown = csr_factor_kernels::ic0(this->nrow_, this->mat_, cast_diag->vec_,
                                                           diag_pos.ptr, marker.ptr, &row);
                   });

        // Two distinct causes: here the pattern lacks a diagonal entry, while in the other case
        // the entry led to a division by zero.
        if(breakdown == csr_factor_kernels::ic0_breakdown::structural_zero_diagonal)
        {
            Twin::fatal_("IC breakdown: structural zero diagonal");
        }
        if(breakdown == csr_factor_kernels::ic0_breakdown::division_by_zero)
        {
            Twin::fatal_("IC breakdown: division by zero");
        }

        return true;
    }

    // Exact solves: the LU and LL solves need no analysis; the single
    // triangles keep their unit-diagonal setting.
    void l_analyse_(bool diag_unit) { this->L_diag_unit_ = diag_unit; }
    // A plain flag with no work behind it, so it may be changed between solves at no cost.
    void u_analyse_(bool diag_unit) { this->U_diag_unit_ = diag_unit; }

    bool exact_solve_(CsrSolve solve, const BaseVector<ValueType>& in, BaseVector<ValueType>* out,
                      const BaseVector<ValueType>* given_inv_diag = NULL) const
    {
        // For lu and ll this picks up U_diag_unit_, which has no effect, because those branches of
        // the kernel switch do not pass unit on.
        const bool unit = solve == CsrSolve::lower ? this->L_diag_unit_ : this->U_diag_unit_;
        return this->exact_solve_unit_(solve, unit, in, out, given_inv_diag);
    }

    // The single-triangle solves with a unit-diagonal setting of the caller's,
    // whatever this matrix's analysis: for a solver that solves with an
    // operator it does not own and must leave as it found it.
    bool triangle_solve_(bool lower, bool unit, const BaseVector<ValueType>& in,
                         BaseVector<ValueType>* out) const
    {
        // Leaves the inverse diagonal at its default of NULL, which a single triangle has no use
        // for.
        return this->exact_solve_unit_(lower ? CsrSolve::lower : CsrSolve::upper, unit, in, out);
    }

    bool exact_solve_unit_(CsrSolve solve, bool unit, const BaseVector<ValueType>& in,
                           BaseVector<ValueType>* out,
                           const BaseVector<ValueType>* given_inv_diag = NULL) const
    {
        // The operands' sizes, the inverse diagonal's size, then their classes.
        this->solve_sizes_(in, out);
        // Checked between the operand sizes and the operand classes, so that with several wrong
        // arguments the report follows this order.
        if(given_inv_diag != NULL)
        {
            const BaseVector<ValueType>& inv_diag = *given_inv_diag;
            velquin_assert(inv_diag.GetSize() == this->nrow_ || inv_diag.GetSize() == this->ncol_);
        }

        const ValueType* b = NULL;
        ValueType* x = NULL;
        this->solve_arrays_(in, out, &b, &x);

        // Stays NULL when no inverse diagonal was given, and the ll kernel has to cope with that
        // case. The other solves do not read it.
        const ValueType* d = NULL;
        if(given_inv_diag != NULL)
        {
            VELQUIN_OPERAND(cast_inv_diag, const VectorTwin<ValueType>, given_inv_diag);
            d = cast_inv_diag->vec_;
        }

        // The size and the record are named outside the lambda, and the diagonal check is built
        // around the same record, so the kernel and its check look at the same entries.
        const int n = this->nrow_;
        const MatrixCSR<ValueType, int, int>& A = this->mat_;
        const csr_solve_kernels::diagonal_check<ValueType, int, int> diagonal{A};
        Space::run(this->local_backend_,
                   [&]()
                   {
                       switch(solve)
                       {
                       case CsrSolve::lu:
                           csr_solve_kernels::lu_solve(n, A, b, x, diagonal);
                           break;
                       case CsrSolve::ll:
                           // This solve has a check type of its own, unlike the other three, which
                           // share the one built above.
                           csr_solve_kernels::ll_solve(
                               n, A, d, b, x,
                               csr_solve_kernels::ll_diagonal_check<ValueType, int, int>{A});
                           break;
                       case CsrSolve::lower:
                           csr_solve_kernels::lower_solve(n, A, unit, b, x, diagonal);
                           break;
                       case CsrSolve::upper:
                           csr_solve_kernels::upper_solve(n, A, unit, b, x, diagonal);
                           break;
                       }
                   });
        return true;
    }

    // Iterative solves by Jacobi sweeps of the kernel of host_sparse.hpp. The
    // four families share one workspace in the space that an analysis only
    // ever enlarges; every solve checks that it fits its own call.

    void it_lu_analyse_()
    {
        // The workspace must serve both steps: L with a unit diagonal, then U with its stored one.
        // it_analyse_ asks for the size of each and takes the larger.
        this->it_analyse_("ItLUAnalyse() failed", true, host_sparse_operation_none,
                          host_sparse_fill_mode_lower, host_sparse_diag_type_unit,
                          host_sparse_operation_none, host_sparse_fill_mode_upper,
                          host_sparse_diag_type_non_unit);
    }

    void it_ll_analyse_()
    {
        // Both steps use the lower triangle, the second in transposed form. it_ll_solve_ uses the
        // conjugate transpose for complex values; it_solve_ asks again for the size of its own
        // call and checks that the workspace is large enough.
        this->it_analyse_("ItLLAnalyse() failed", true, host_sparse_operation_none,
                          host_sparse_fill_mode_lower, host_sparse_diag_type_non_unit,
                          host_sparse_operation_transpose, host_sparse_fill_mode_lower,
                          host_sparse_diag_type_non_unit);
    }

    void it_l_analyse_(bool diag_unit)
    {
        // Stored before the analysis because the solve reads it later to choose the diagonal type.
        // The flag is the one the exact LSolve uses.
        this->L_diag_unit_ = diag_unit;
        this->it_analyse_("ItLAnalyse() failed", false, host_sparse_operation_none,
                          host_sparse_fill_mode_lower, unit_type_(diag_unit));
    }

    void it_u_analyse_(bool diag_unit)
    {
        // Same as for the lower triangle with the other flag; no intermediate vector is requested
        // because there is a single step.
        this->U_diag_unit_ = diag_unit;
        this->it_analyse_("ItUAnalyse() failed", false, host_sparse_operation_none,
                          host_sparse_fill_mode_upper, unit_type_(diag_unit));
    }

    // The clears: the workspace, and for the two-step solves the
    // intermediate vector.
    void it_buffer_clear_()
    {
        // Afterwards the recorded size is 0 and the pointer NULL, so a solve without a new
        // analysis stops at the checks in it_solve_ and does not write into released memory.
        Space::release(&this->mat_buffer_);
        this->mat_buffer_size_ = 0;
    }

    void it_clear_with_tmp_()
    {
        this->it_buffer_clear_();
        // The vector is owned by the matrix through a plain pointer. Resetting it to NULL allows a
        // repeated clear and satisfies the next analysis, which demands that none exists.
        delete this->tmp_vec_;
        this->tmp_vec_ = NULL;
    }

    bool it_lu_solve_(int max_iter, double tolerance, bool use_tol, const BaseVector<ValueType>& in,
                      BaseVector<ValueType>* out) const
    {
        // A matrix without entries is answered at once, before any operand is looked at, and out
        // keeps its content.
        if(this->nnz_ <= 0)
        {
            return true;
        }
        const ValueType* b = NULL;
        ValueType* x = NULL;
        this->it_operands_(in, out, true, &b, &x);

        // First step: solves with the unit lower triangle into the intermediate vector. Its
        // tmp_vec_ must come from ItLUAnalyse, which it_operands_ checks by the argument true.
        this->it_solve_(max_iter, tolerance, use_tol, host_sparse_operation_none,
                        host_sparse_fill_mode_lower, host_sparse_diag_type_unit, b,
                        this->tmp_vec_->vec_, "ItLUSolve() failed to solve L");
        // Second step: the intermediate vector is now the right-hand side and the result goes to
        // the caller's vector. The separate messages tell which factor failed.
        this->it_solve_(max_iter, tolerance, use_tol, host_sparse_operation_none,
                        host_sparse_fill_mode_upper, host_sparse_diag_type_non_unit,
                        this->tmp_vec_->vec_, x, "ItLUSolve() failed to solve U");
        return true;
    }

    bool it_ll_solve_(int max_iter, double tolerance, bool use_tol, const BaseVector<ValueType>& in,
                      BaseVector<ValueType>* out) const
    {
        if(this->nnz_ <= 0)
        {
            return true;
        }
        const ValueType* b = NULL;
        ValueType* x = NULL;
        this->it_operands_(in, out, true, &b, &x);

        // L L^H for complex factors: the second step solves with the conjugate transpose.
        const int second =
            std::is_same<ValueType, typename numeric_traits<ValueType>::value_type>::value
                ? host_sparse_operation_transpose
                : host_sparse_operation_conjugate_transpose;

        // Solves with L, whose diagonal is stored and not one, as is usual for a Cholesky factor.
        this->it_solve_(max_iter, tolerance, use_tol, host_sparse_operation_none,
                        host_sparse_fill_mode_lower, host_sparse_diag_type_non_unit, b,
                        this->tmp_vec_->vec_, "ItLLSolve() failed");
        // Reuses the lower triangle in transposed form, so the matrix need not hold an upper part
        // at all. For real values the conjugate would be the same as the plain transpose.
        this->it_solve_(max_iter, tolerance, use_tol, second, host_sparse_fill_mode_lower,
                        host_sparse_diag_type_non_unit, this->tmp_vec_->vec_, x,
                        "ItLLSolve() failed");
        return true;
    }

    bool it_l_solve_(int max_iter, double tolerance, bool use_tol, const BaseVector<ValueType>& in,
                     BaseVector<ValueType>* out) const
    {
        // The setting is read at solve time. If an exact LAnalyse changed it after ItLAnalyse, the
        // solve follows the newer value and the workspace size is checked again for it.
        return this->it_triangle_solve_(max_iter, tolerance, use_tol, in, out,
                                        host_sparse_fill_mode_lower, this->L_diag_unit_,
                                        "ItLSolve() failed");
    }

    bool it_u_solve_(int max_iter, double tolerance, bool use_tol, const BaseVector<ValueType>& in,
                     BaseVector<ValueType>* out) const
    {
        // The upper counterpart, with U_diag_unit_ as its setting.
        return this->it_triangle_solve_(max_iter, tolerance, use_tol, in, out,
                                        host_sparse_fill_mode_upper, this->U_diag_unit_,
                                        "ItUSolve() failed");
    }

    // Unit-diagonal settings of the single-triangle solves, and the workspace
    // and intermediate vector of the iterative solves.
    bool L_diag_unit_ = false;
    // Written by UAnalyse and ItUAnalyse and read by both kinds of upper solve.
    bool U_diag_unit_ = false;
    // Bytes in mat_buffer_. Each iterative solve compares this with what it needs, so it must
    // change together with the pointer.
    size_t mat_buffer_size_ = 0;
    // The shared workspace as raw bytes in the matrix's space. The solves are const members yet
    // write through it, so two solves on the same matrix must not run at the same time.
    char* mat_buffer_ = NULL;
    // The intermediate result between the two steps of ItLUSolve and ItLLSolve; NULL except
    // between an analysis of these families and its clear.
    VectorTwin<ValueType>* tmp_vec_ = NULL;

    // Multigrid building blocks that both backends run: strength of
    // connection, the PMIS aggregation steps, the unsmoothed prolongations,
    // the Ruge-Stueben PMIS splitting, direct and matrix-product
    // interpolation, and the truncation.

    bool amg_compute_strong_connections_(ValueType eps, const BaseVector<ValueType>& diag,
                                         const BaseVector<int64_t>& l2g,
                                         BaseVector<bool>* connections,
                                         const BaseMatrix<ValueType>& ghost) const
    {
        // Marks for each entry whether it is a strong connection. Local and ghost entries share
        // the one output vector, so it must hold both.
        velquin_assert(connections != NULL);

        VELQUIN_OPERAND(cast_diag, const VectorTwin<ValueType>, &diag);
        // l2g is not read here, but must be a vector of this space
        VELQUIN_OPERAND(cast_l2g, const VectorTwin<int64_t>, &l2g);
        (void)cast_l2g;
        VELQUIN_OPERAND(cast_conn, VectorTwin<bool>, connections);
        const GhostOperand_ gst = this->ghost_operand_(ghost);

        // With 10 local and 4 ghost entries the vector needs at least 14 flags. For a local matrix
        // the ghost numbers are 0 and the plain entry count remains.
        velquin_assert(cast_conn->size_ >= this->nnz_ + gst.nnz);
        // The test on an entry needs the diagonal of its column's node too, so the vector must
        // also cover the ghost columns: 5 rows and 2 ghost columns make 7 values.
        velquin_assert(cast_diag->size_ >= this->nrow_ + gst.ncol);

        // A light view over the arrays of this matrix that carries the multigrid kernels; it is
        // built anew for each call from the current sizes and record.
        const amg_kernels::AmgRows<ValueType> A(this->nrow_, this->nnz_, this->mat_);
        const amg_kernels::Ghost<ValueType>& g = gst.g;
        Space::run(this->local_backend_,
                   [&] { A.strength(eps, cast_diag->vec_, cast_conn->vec_, g); });

        return true;
    }

    bool amg_pmis_initialize_state_(int64_t global_column_begin,
                                    const BaseVector<bool>& connections, BaseVector<int>* state,
                                    BaseVector<int>* hash, const BaseMatrix<ValueType>& ghost) const
    {
        // Prepares the state and the hash of each local node before the rounds of
        // amg_pmis_find_max_neighbour_node_, which reads both.
        velquin_assert(state != NULL);
        velquin_assert(hash != NULL);

        VELQUIN_OPERAND(cast_state, VectorTwin<int>, state);
        VELQUIN_OPERAND(cast_hash, VectorTwin<int>, hash);
        VELQUIN_OPERAND(cast_conn, const VectorTwin<bool>, &connections);
        const GhostOperand_ gst = this->ghost_operand_(ghost);

        // Only local nodes are written here, while the later step also demands the values of the
        // ghost nodes. The caller has to supply these in between, in longer vectors.
        velquin_assert(cast_state->size_ >= this->nrow_);
        velquin_assert(cast_hash->size_ >= this->nrow_);
        velquin_assert(cast_conn->size_ >= this->nnz_ + gst.nnz);

        const amg_kernels::AmgRows<ValueType> A(this->nrow_, this->nnz_, this->mat_);
        const amg_kernels::Ghost<ValueType>& g = gst.g;
        Space::run(this->local_backend_,
                   [&]
                   {
                       A.pmis_initialize_state(global_column_begin, cast_conn->vec_,
                                               cast_state->vec_, cast_hash->vec_, g);
                   });

        return true;
    }

    bool amg_pmis_find_max_neighbour_node_(
        int64_t global_column_begin, int64_t global_column_end, bool& undecided,
        const BaseVector<bool>& connections, const BaseVector<int>& state,
        const BaseVector<int>& hash, const BaseVector<int64_t>& l2g,
        const BaseVector<int>& bnd_csr_row_ptr, const BaseVector<int64_t>& bnd_csr_col_ind,
        const BaseVector<int>& bnd_state, const BaseVector<int>& bnd_hash,
        BaseVector<int>* max_state, BaseVector<int64_t>* aggregates,
        const BaseMatrix<ValueType>& ghost) const
    {
        // One round of the selection. state and hash are read, max_state and aggregates are
        // written. The boundary vectors describe the rows of ghost nodes, which this part does not
        // store itself.
        VELQUIN_OPERAND(cast_max_state, VectorTwin<int>, max_state);
        VELQUIN_OPERAND(cast_agg, VectorTwin<int64_t>, aggregates);
        VELQUIN_OPERAND(cast_bnd_ptr, const VectorTwin<int>, &bnd_csr_row_ptr);
        VELQUIN_OPERAND(cast_bnd_col, const VectorTwin<int64_t>, &bnd_csr_col_ind);
        VELQUIN_OPERAND(cast_bnd_state, const VectorTwin<int>, &bnd_state);
        VELQUIN_OPERAND(cast_bnd_hash, const VectorTwin<int>, &bnd_hash);
        VELQUIN_OPERAND(cast_hash, const VectorTwin<int>, &hash);
        VELQUIN_OPERAND(cast_state, const VectorTwin<int>, &state);
        VELQUIN_OPERAND(cast_conn, const VectorTwin<bool>, &connections);
        VELQUIN_OPERAND(cast_l2g, const VectorTwin<int64_t>, &l2g);
        const GhostOperand_ gst = this->ghost_operand_(ghost);

        // Local nodes plus ghost nodes: neighbours can lie on either side, so state and hash must
        // cover both, while the outputs belong to local rows only.
        const int64_t nodes = this->nrow_ + gst.ncol;
        velquin_assert(cast_conn->size_ >= this->nnz_ + gst.nnz);
        velquin_assert(cast_state->size_ >= nodes);
        velquin_assert(cast_hash->size_ >= nodes);
        velquin_assert(cast_max_state->size_ >= this->nrow_);
        velquin_assert(cast_agg->size_ >= this->nrow_);
        // An offset array for ncol ghost rows has ncol + 1 elements, hence the strict comparison:
        // 3 ghost nodes need at least 4 offsets. Without a ghost block the boundary vectors may be
        // empty.
        velquin_assert(!gst.global || cast_bnd_ptr->size_ > gst.ncol);
        velquin_assert(!gst.global || cast_l2g->size_ >= gst.ncol);

        // Bundles the four boundary arrays so that the kernel takes them as one argument. It holds
        // pointers only; the vectors must outlive the launch.
        const typename amg_kernels::AmgRows<ValueType>::Boundary bnd{
            cast_bnd_ptr->vec_, cast_bnd_col->vec_, cast_bnd_state->vec_, cast_bnd_hash->vec_};
        const amg_kernels::AmgRows<ValueType> A(this->nrow_, this->nnz_, this->mat_);
        const amg_kernels::Ghost<ValueType>& g = gst.g;

        // Scratch with one element per row, released right after the launch.
        int* best = NULL;
        Space::allocate_raw(this->nrow_, &best);

        // the packed rows of the ghost nodes come from their owners
        const int64_t packed =
            std::min({cast_bnd_col->size_, cast_bnd_state->size_, cast_bnd_hash->size_});

        // the flag is device state of the launch, read back once
        bool found = false;
        Space::run(this->local_backend_,
                   [&]
                   {
                       // The offsets came from other parts of the distributed matrix, so they are
                       // compared with the shortest of the packed arrays before the kernel uses
                       // them as indices.
                       if(gst.global)
                       {
                           amg_kernels::check_packed_offsets(gst.ncol, cast_bnd_ptr->vec_, packed);
                       }
                       A.pmis_find_max_neighbour_node(global_column_begin, global_column_end, found,
                                                      cast_conn->vec_, cast_state->vec_,
                                                      cast_hash->vec_, cast_l2g->vec_, bnd,
                                                      cast_max_state->vec_,
                                                      cast_agg->vec_, g, best);
                   });
        Space::release(&best);
        // The caller's flag is only ever raised here and never lowered, so it must be reset to
        // false before each round. Passing several steps the same flag then combines their
        // answers.
        if(found)
        {
            undecided = true;
        }

        return true;
    }

    bool
    amg_pmis_initialize_aggregate_global_indices_(int64_t global_column_begin,
                                                  const BaseVector<int64_t>& aggregates,
                                                  BaseVector<int64_t>* aggregate_root_nodes) const
    {
        velquin_assert(aggregate_root_nodes != NULL);

        VELQUIN_OPERAND(cast_agg, const VectorTwin<int64_t>, &aggregates);
        VELQUIN_OPERAND(cast_agg_nodes, VectorTwin<int64_t>, aggregate_root_nodes);

        // Both vectors need the local rows only, as no neighbour is looked at in this step; that
        // is also why it takes no ghost block.
        velquin_assert(cast_agg->size_ >= this->nrow_);
        velquin_assert(cast_agg_nodes->size_ >= this->nrow_);

        const amg_kernels::AmgRows<ValueType> A(this->nrow_, this->nnz_, this->mat_);
        Space::run(this->local_backend_,
                   [&]
                   {
                       A.pmis_initialize_aggregate_global_indices(
                           global_column_begin, cast_agg->vec_, cast_agg_nodes->vec_);
                   });

        return true;
    }

    bool amg_pmis_add_unassigned_nodes_to_aggregations_(
        int64_t global_column_begin, const BaseVector<bool>& connections,
        const BaseVector<int>& state, const BaseVector<int64_t>& l2g, BaseVector<int>* max_state,
        BaseVector<int64_t>* aggregates, BaseVector<int64_t>* aggregate_root_nodes,
        const BaseMatrix<ValueType>& ghost) const
    {
        // Follows the selection rounds: nodes that ended up in no aggregate are attached to one.
        // max_state serves as storage for the kernel and is written too.
        velquin_assert(max_state != NULL);
        velquin_assert(aggregates != NULL);

        VELQUIN_OPERAND(cast_agg, VectorTwin<int64_t>, aggregates);
        VELQUIN_OPERAND(cast_max_state, VectorTwin<int>, max_state);
        VELQUIN_OPERAND(cast_l2g, const VectorTwin<int64_t>, &l2g);
        VELQUIN_OPERAND(cast_state, const VectorTwin<int>, &state);
        VELQUIN_OPERAND(cast_conn, const VectorTwin<bool>, &connections);
        const GhostOperand_ gst = this->ghost_operand_(ghost);
        VELQUIN_OPERAND(cast_agg_nodes, VectorTwin<int64_t>, aggregate_root_nodes);

        // Aggregates and root nodes must be known for the ghost nodes as well, because a node may
        // join the aggregate of a neighbour on another part.
        const int64_t nodes = this->nrow_ + gst.ncol;
        velquin_assert(cast_conn->size_ >= this->nnz_ + gst.nnz);
        velquin_assert(cast_state->size_ >= nodes);
        velquin_assert(cast_agg->size_ >= nodes);
        velquin_assert(cast_agg_nodes->size_ >= nodes);
        velquin_assert(cast_max_state->size_ >= this->nrow_);
        velquin_assert(!gst.global || cast_l2g->size_ >= gst.ncol);

        const amg_kernels::AmgRows<ValueType> A(this->nrow_, this->nnz_, this->mat_);
        const amg_kernels::Ghost<ValueType>& g = gst.g;
        Space::run(this->local_backend_,
                   [&]
                   {
                       A.pmis_add_unassigned(global_column_begin, cast_conn->vec_, cast_state->vec_,
                                             cast_l2g->vec_, cast_max_state->vec_, cast_agg->vec_,
                                             cast_agg_nodes->vec_, g);
                   });

        return true;
    }

    bool amg_unsmoothed_aggregation_(const BaseVector<int64_t>& aggregates,
                                     BaseMatrix<ValueType>* prolong) const
    {
        // The tentative prolongation is used as it is, without a smoothing step after it.
        return this->tentative_prolongation_(aggregates, prolong);
    }

    // The single-call tentative prolongation from aggregates of type A (int
    // or int64_t): one unit entry a row, in its aggregate's column.
    template <typename A>
    bool tentative_prolongation_(const BaseVector<A>& aggregates,
                                 BaseMatrix<ValueType>* prolong) const
    {
        velquin_assert(prolong != NULL);

        VELQUIN_OPERAND(cast_agg, const VectorTwin<A>, &aggregates);
        VELQUIN_OPERAND(cast_prolong, Twin, prolong);

        velquin_assert(cast_agg->size_ >= this->nrow_);

        // The pointer and the sizes go into locals so that the lambdas below need nothing from the
        // vector objects.
        const A* agg = cast_agg->vec_;
        const int64_t size = cast_agg->size_;
        const int nrow = this->nrow_;
        // The number of coarse columns is derived from the aggregate numbers, over the whole
        // vector and not just the first nrow_ elements. With aggregates 0, 0, 1, 1, 2 the
        // prolongation is 5 x 3.
        int ncoarse = 0;
        Space::run(this->local_backend_,
                   [&] { ncoarse = amg_kernels::aggregate_count(size, agg); });

        NewRecord_ out(nrow);
        const int64_t nnz = out.build(
            this->local_backend_, nrow,
            [&](int* offsets) { amg_kernels::tentative_count(nrow, agg, offsets); },
            [&](MatrixCSR<ValueType, int, int>& P) { amg_kernels::tentative_fill(nrow, agg, P); });
        // The result goes into prolong, whose old storage is replaced only now, after the last
        // read of the operands.
        out.install(cast_prolong, nnz, nrow, ncoarse);

        return true;
    }

    // Two-phase outputs: the counting pass leaves a cleared matrix with nrow
    // rows whose zeroed offsets hold the row counts at [i + 1] (shifted: at
    // [i]); the fill pass turns them into offsets and allocates the zeroed
    // entries.
    void prepare_counts_(int nrow)
    {
        // Releases the old arrays and zeroes the sizes, so entry arrays and entry count are empty
        // until finish_counts_. Between the two phases the matrix is half built and must not be
        // used for anything else.
        this->Clear();
        Space::allocate(static_cast<int64_t>(nrow) + 1, &this->mat_.row_offset);
        // Set early because the filling phase checks it, to make sure that it continues from a
        // counting phase of the same size.
        this->nrow_ = nrow;
    }

    // Example with three rows of 2, 0 and 1 entries: the unshifted array holds 0, 2, 0, 1, the
    // shifted one 2, 0, 1, 0, and both become the offsets 0, 2, 2, 3 with 3 entries in total. The
    // flag must match the counting kernel used before.
    void finish_counts_(int ncol, bool shifted)
    {
        int64_t nnz = 0;
        int* offsets = this->mat_.row_offset;
        const int nrow = this->nrow_;
        Space::run(this->local_backend_,
                   [&]
                   {
                       nnz = shifted ? amg_kernels::shifted_counts_to_offsets(nrow, offsets)
                                     : amg_kernels::counts_to_offsets(nrow, offsets);
                   });

        // The total of the counts decides the length. The offsets are final now, so the filling
        // kernel can find the start of each row.
        Space::allocate(nnz, &this->mat_.col);
        Space::allocate(nnz, &this->mat_.val);
        this->nnz_ = nnz;
        this->ncol_ = ncol;
    }

    // The ghost block of a distributed step, of this matrix's rows; empty for
    // a local matrix. Its entries and columns extend the operands.
    struct GhostOperand_
    {
        // The kernel's view of the block; its pointers refer to the arrays of the ghost matrix,
        // which must stay alive during the step.
        amg_kernels::Ghost<ValueType> g;
        // Whether there is a ghost block at all. The counts that follow are 0 when there is none,
        // so callers can add them without a case distinction.
        bool global;
        int64_t nnz;
        int64_t ncol;
    };

    GhostOperand_ ghost_operand_(const BaseMatrix<ValueType>& ghost) const
    {
        VELQUIN_OPERAND(cast_gst, const Twin, &ghost);
        // A local matrix is recognised by a ghost block without rows. The block must still be a
        // CSR matrix of this space, even if it is empty.
        const bool global = cast_gst->nrow_ > 0;
        // A ghost block extends the rows of this matrix to the right, so it must have exactly as
        // many of them.
        velquin_assert(!global || cast_gst->nrow_ == this->nrow_);
        return GhostOperand_{amg_kernels::ghost_of(cast_gst->nrow_, cast_gst->nnz_, cast_gst->mat_),
                             global, global ? cast_gst->nnz_ : 0, global ? cast_gst->ncol_ : 0};
    }

    // One entry of an array of the space, read on the host.
    template <typename T> T read_(const T* p) const
    {
        // The pointer may refer to memory that the host cannot read directly, so even one element
        // goes through copy_to_host. On a device each call waits for a transfer, which makes it
        // unsuitable for loops.
        T v = T();
        Space::copy_to_host(this->local_backend_, 1, p, &v);
        return v;
    }

    bool amg_unsmoothed_aggregation_prolong_nnz_(
        int64_t global_column_begin, int64_t global_column_end,
        const BaseVector<int64_t>& aggregates, const BaseVector<int64_t>& aggregate_root_nodes,
        const BaseMatrix<ValueType>& ghost, BaseVector<int>* f2c,
        BaseMatrix<ValueType>* prolong_int, BaseMatrix<ValueType>* prolong_gst) const
    {
        (void)ghost;

        // Counting phase: fills f2c and the row counts of the prolongation. The matching fill must
        // receive the same aggregates, the same column range and the f2c written here.
        VELQUIN_OPERAND(cast_agg, const VectorTwin<int64_t>, &aggregates);
        VELQUIN_OPERAND(cast_agg_nodes, const VectorTwin<int64_t>, &aggregate_root_nodes);
        VELQUIN_OPERAND(cast_f2c, VectorTwin<int>, f2c);
        VELQUIN_OPERAND(cast_pi, Twin, prolong_int);
        Twin* cast_pg = dynamic_cast<Twin*>(prolong_gst);

        // A NULL ghost part is allowed and stands for a local matrix. A pointer that is given but
        // has the wrong class must not be mistaken for that, hence the separate check.
        if(prolong_gst != NULL)
        {
            velquin_assert(cast_pg != NULL);
        }
        velquin_assert(cast_agg->size_ >= this->nrow_);
        velquin_assert(cast_agg_nodes->size_ >= this->nrow_);
        // One more element than rows: the last one holds the number of coarse points, which the
        // filling phase reads back as the column count.
        velquin_assert(cast_f2c->size_ >= static_cast<int64_t>(this->nrow_) + 1);
        velquin_assert(global_column_end - global_column_begin <= this->nrow_);

        // Gives the output zeroed offsets to count into. With no ghost part the kernel is handed
        // NULL in its place.
        cast_pi->prepare_counts_(this->nrow_);
        if(cast_pg != NULL)
        {
            cast_pg->prepare_counts_(this->nrow_);
        }

        const amg_kernels::AmgRows<ValueType> A(this->nrow_, this->nnz_, this->mat_);
        Space::run(this->local_backend_,
                   [&]
                   {
                       amg_kernels::unsmoothed_prolong_nnz(
                           A, amg_kernels::OwnedRange{global_column_begin, global_column_end},
                           cast_agg->vec_, cast_agg_nodes->vec_, cast_f2c->vec_,
                           cast_pi->mat_.row_offset,
                           cast_pg != NULL ? cast_pg->mat_.row_offset : NULL);
                   });

        return true;
    }

    bool amg_unsmoothed_aggregation_prolong_fill_(
        int64_t global_column_begin, int64_t global_column_end,
        const BaseVector<int64_t>& aggregates, const BaseVector<int64_t>& aggregate_root_nodes,
        const BaseVector<int>& f2c, const BaseMatrix<ValueType>& ghost,
        BaseMatrix<ValueType>* prolong_int, BaseMatrix<ValueType>* prolong_gst,
        BaseVector<int64_t>* global_ghost_col) const
    {
        (void)ghost;

        // Filling phase: turns the counts left in both outputs into offsets, allocates the entries
        // and writes them. It must follow the counting phase directly on the same output matrices.
        VELQUIN_OPERAND(cast_agg, const VectorTwin<int64_t>, &aggregates);
        VELQUIN_OPERAND(cast_agg_nodes, const VectorTwin<int64_t>, &aggregate_root_nodes);
        VELQUIN_OPERAND(cast_f2c, const VectorTwin<int>, &f2c);
        VELQUIN_OPERAND(cast_pi, Twin, prolong_int);
        Twin* cast_pg = dynamic_cast<Twin*>(prolong_gst);
        VectorTwin<int64_t>* cast_glo = dynamic_cast<VectorTwin<int64_t>*>(global_ghost_col);

        // The ghost part and the vector of its global columns belong together: if the first is
        // wanted, the second must be there too.
        if(prolong_gst != NULL)
        {
            velquin_assert(cast_pg != NULL);
            velquin_assert(cast_glo != NULL);
        }
        velquin_assert(cast_agg->size_ >= this->nrow_);
        velquin_assert(cast_agg_nodes->size_ >= this->nrow_);
        velquin_assert(cast_f2c->size_ >= static_cast<int64_t>(this->nrow_) + 1);
        // Catches a missing or mismatched counting phase: the output must have this matrix's rows
        // and an offset array.
        velquin_assert(cast_pi->nrow_ == this->nrow_ && cast_pi->mat_.row_offset != NULL);

        // The coarse point count behind the last row becomes the width of the interior part. For
        // example, 6 rows with 2 coarse points make it 6 x 2.
        const int ncoarse = this->read_(cast_f2c->vec_ + this->nrow_);
        cast_pi->finish_counts_(ncoarse, false);
        if(cast_pg != NULL)
        {
            velquin_assert(cast_pg->nrow_ == this->nrow_ && cast_pg->mat_.row_offset != NULL);
            // Completes the ghost part in the same way. Its entry count is known only after this
            // call, which is why the vector of global columns is allocated below it, with one
            // element per entry.
            cast_pg->finish_counts_(this->nrow_, false);
            cast_glo->Clear();
            cast_glo->Allocate(cast_pg->nnz_);
        }

        const amg_kernels::AmgRows<ValueType> A(this->nrow_, this->nnz_, this->mat_);
        Space::run(this->local_backend_,
                   [&]
                   {
                       amg_kernels::unsmoothed_prolong_fill(
                           A, amg_kernels::OwnedRange{global_column_begin, global_column_end},
                           cast_agg->vec_, cast_agg_nodes->vec_, cast_f2c->vec_, cast_pi->mat_,
                           cast_pg != NULL ? &cast_pg->mat_ : NULL,
                           cast_pg != NULL ? cast_glo->vec_ : NULL);
                   });

        return true;
    }

    // Ruge-Stueben PMIS splitting steps

    bool rs_pmis_strong_influences_(float eps, BaseVector<bool>* S, BaseVector<float>* omega,
                                    int64_t global_row_offset,
                                    const BaseMatrix<ValueType>& ghost) const
    {
        // Computes the strong influences in S and the weights omega on which the splitting steps
        // after it depend.
        velquin_assert(S != NULL);
        velquin_assert(omega != NULL);

        VELQUIN_OPERAND(cast_S, VectorTwin<bool>, S);
        VELQUIN_OPERAND(cast_w, VectorTwin<float>, omega);
        const GhostOperand_ gst = this->ghost_operand_(ghost);

        velquin_assert(cast_S->size_ >= this->nnz_ + gst.nnz);
        // The weights are compared across neighbours, so there must be room for the ghost points
        // behind the local ones.
        velquin_assert(cast_w->size_ >= this->nrow_ + gst.ncol);

        const amg_kernels::AmgRows<ValueType> A(this->nrow_, this->nnz_, this->mat_);
        const amg_kernels::Ghost<ValueType>& g = gst.g;
        Space::run(this->local_backend_,
                   [&]
                   {
                       amg_kernels::rs_pmis_strong_influences(A, eps, cast_S->vec_, cast_w->vec_,
                                                              global_row_offset, g);
                   });

        return true;
    }

    bool rs_pmis_unassigned_to_coarse_(BaseVector<int>* CFmap, BaseVector<bool>* marked,
                                       const BaseVector<float>& omega) const
    {
        velquin_assert(CFmap != NULL);
        velquin_assert(marked != NULL);

        VELQUIN_OPERAND(cast_cf, VectorTwin<int>, CFmap);
        VELQUIN_OPERAND(cast_m, VectorTwin<bool>, marked);
        VELQUIN_OPERAND(cast_w, const VectorTwin<float>, &omega);

        // This step works on the whole CFmap, whatever its length, and not on the rows of the
        // matrix. Marks and weights must cover at least that many points.
        velquin_assert(cast_m->size_ >= cast_cf->size_);
        velquin_assert(cast_w->size_ >= cast_cf->size_);

        Space::run(this->local_backend_,
                   [&]
                   {
                       amg_kernels::rs_pmis_unassigned_to_coarse(cast_cf->size_, cast_cf->vec_,
                                                                 cast_m->vec_, cast_w->vec_);
                   });

        return true;
    }

    bool rs_pmis_correct_coarse_(BaseVector<int>* CFmap, const BaseVector<bool>& S,
                                 const BaseVector<bool>& marked, const BaseVector<float>& omega,
                                 const BaseMatrix<ValueType>& ghost) const
    {
        // Revises the tentative choice of the preceding step: marked says which points were set
        // there, and omega decides between strongly connected ones. Both are read only; the
        // corrections go to CFmap.
        velquin_assert(CFmap != NULL);

        VELQUIN_OPERAND(cast_cf, VectorTwin<int>, CFmap);
        VELQUIN_OPERAND(cast_S, const VectorTwin<bool>, &S);
        VELQUIN_OPERAND(cast_m, const VectorTwin<bool>, &marked);
        VELQUIN_OPERAND(cast_w, const VectorTwin<float>, &omega);
        const GhostOperand_ gst = this->ghost_operand_(ghost);

        // Conflicts can arise with points of other parts, so map, marks and weights must include
        // the ghost points, whose values the caller provides.
        const int64_t points = this->nrow_ + gst.ncol;
        velquin_assert(cast_S->size_ >= this->nnz_ + gst.nnz);
        velquin_assert(cast_cf->size_ >= points);
        velquin_assert(cast_m->size_ >= points);
        velquin_assert(cast_w->size_ >= points);

        const amg_kernels::AmgRows<ValueType> A(this->nrow_, this->nnz_, this->mat_);
        const amg_kernels::Ghost<ValueType>& g = gst.g;
        Space::run(this->local_backend_,
                   [&]
                   {
                       amg_kernels::rs_pmis_correct_coarse(A, cast_cf->vec_, cast_S->vec_,
                                                           cast_m->vec_, cast_w->vec_, g);
                   });

        return true;
    }

    bool rs_pmis_coarse_edges_to_fine_(BaseVector<int>* CFmap, const BaseVector<bool>& S,
                                       const BaseMatrix<ValueType>& ghost) const
    {
        // Updates CFmap alone, from the strong connections in S; marks and weights are no longer
        // needed once the coarse points of the round are settled.
        velquin_assert(CFmap != NULL);

        VELQUIN_OPERAND(cast_cf, VectorTwin<int>, CFmap);
        VELQUIN_OPERAND(cast_S, const VectorTwin<bool>, &S);
        const GhostOperand_ gst = this->ghost_operand_(ghost);

        velquin_assert(cast_S->size_ >= this->nnz_ + gst.nnz);
        velquin_assert(cast_cf->size_ >= this->nrow_ + gst.ncol);

        const amg_kernels::AmgRows<ValueType> A(this->nrow_, this->nnz_, this->mat_);
        const amg_kernels::Ghost<ValueType>& g = gst.g;
        Space::run(
            this->local_backend_,
            [&] { amg_kernels::rs_pmis_coarse_edges_to_fine(A, cast_cf->vec_, cast_S->vec_, g); });

        return true;
    }

    bool rs_pmis_check_undecided_(bool& undecided, const BaseVector<int>& CFmap) const
    {
        // Tells the caller whether another round of the splitting is needed.
        VELQUIN_OPERAND(cast_cf, const VectorTwin<int>, &CFmap);

        velquin_assert(cast_cf->size_ >= this->nrow_);

        bool found = false;
        const int nrow = this->nrow_;
        Space::run(this->local_backend_,
                   [&] { found = amg_kernels::rs_pmis_check_undecided(nrow, cast_cf->vec_); });
        // Overwrites the caller's flag with true or false, unlike
        // amg_pmis_find_max_neighbour_node_, which can only raise it.
        undecided = found;

        return true;
    }

    // Direct interpolation

    bool rs_direct_prolong_nnz_(const BaseVector<int>& CFmap, const BaseVector<bool>& S,
                                const BaseMatrix<ValueType>& ghost, BaseVector<ValueType>* Amin,
                                BaseVector<ValueType>* Amax, BaseVector<int>* f2c,
                                BaseMatrix<ValueType>* prolong_int,
                                BaseMatrix<ValueType>* prolong_gst) const
    {
        VELQUIN_OPERAND(cast_cf, const VectorTwin<int>, &CFmap);
        VELQUIN_OPERAND(cast_S, const VectorTwin<bool>, &S);
        VELQUIN_OPERAND(cast_f2c, VectorTwin<int>, f2c);
        VELQUIN_OPERAND(cast_pi, Twin, prolong_int);
        VELQUIN_OPERAND(cast_Amin, VectorTwin<ValueType>, Amin);
        VELQUIN_OPERAND(cast_Amax, VectorTwin<ValueType>, Amax);
        // Plain casts without a check: a local matrix need not pass a usable ghost block here.
        // They are verified below only when a ghost prolongation is asked for.
        const Twin* cast_gst = dynamic_cast<const Twin*>(&ghost);
        Twin* cast_pg = dynamic_cast<Twin*>(prolong_gst);

        // Amin and Amax carry per-row values from this phase to the fill, and their sizes must
        // match the rows exactly.
        velquin_assert(cast_Amin->size_ == this->nrow_);
        velquin_assert(cast_Amax->size_ == this->nrow_);

        // Here the presence of the ghost output decides, while ghost_operand_ goes by the rows of
        // the ghost block.
        const bool global = prolong_gst != NULL;
        if(global)
        {
            velquin_assert(cast_gst != NULL);
            velquin_assert(cast_pg != NULL);
            velquin_assert(cast_gst->nrow_ == this->nrow_);
        }
        velquin_assert(cast_S->size_ >= this->nnz_ + (global ? cast_gst->nnz_ : 0));
        velquin_assert(cast_cf->size_ >= this->nrow_ + (global ? cast_gst->ncol_ : 0));
        velquin_assert(cast_f2c->size_ >= static_cast<int64_t>(this->nrow_) + 1);

        cast_pi->prepare_counts_(this->nrow_);
        if(global)
        {
            cast_pg->prepare_counts_(this->nrow_);
        }

        const amg_kernels::AmgRows<ValueType> A(this->nrow_, this->nnz_, this->mat_);
        // An empty ghost view for the local case, so that the kernel can be called in the same
        // form either way.
        const amg_kernels::Ghost<ValueType> g =
            global ? amg_kernels::ghost_of(cast_gst->nrow_, cast_gst->nnz_, cast_gst->mat_)
                   : amg_kernels::Ghost<ValueType>{0, 0, NULL, NULL, NULL};
        Space::run(this->local_backend_,
                   [&]
                   {
                       amg_kernels::rs_direct_nnz(A, cast_cf->vec_, cast_S->vec_, g,
                                                  cast_Amin->vec_, cast_Amax->vec_, cast_f2c->vec_,
                                                  cast_pi->mat_.row_offset,
                                                  global ? cast_pg->mat_.row_offset : NULL);
                   });

        return true;
    }

    bool rs_direct_prolong_fill_(const BaseVector<int64_t>& l2g, const BaseVector<int>& f2c,
                                 const BaseVector<int>& CFmap, const BaseVector<bool>& S,
                                 const BaseMatrix<ValueType>& ghost,
                                 const BaseVector<ValueType>& Amin,
                                 const BaseVector<ValueType>& Amax,
                                 BaseMatrix<ValueType>* prolong_int,
                                 BaseMatrix<ValueType>* prolong_gst,
                                 BaseVector<int64_t>* global_ghost_col) const
    {
        VELQUIN_OPERAND(cast_f2c, const VectorTwin<int>, &f2c);
        VELQUIN_OPERAND(cast_cf, const VectorTwin<int>, &CFmap);
        VELQUIN_OPERAND(cast_S, const VectorTwin<bool>, &S);
        VELQUIN_OPERAND(cast_pi, Twin, prolong_int);
        VELQUIN_OPERAND(cast_Amin, const VectorTwin<ValueType>, &Amin);
        VELQUIN_OPERAND(cast_Amax, const VectorTwin<ValueType>, &Amax);
        // As in the counting phase, the operands of the distributed case are cast first and
        // checked only if that case applies. The kernel gets NULL for them otherwise.
        const VectorTwin<int64_t>* cast_l2g = dynamic_cast<const VectorTwin<int64_t>*>(&l2g);
        const Twin* cast_gst = dynamic_cast<const Twin*>(&ghost);
        Twin* cast_pg = dynamic_cast<Twin*>(prolong_gst);
        VectorTwin<int64_t>* cast_glo = dynamic_cast<VectorTwin<int64_t>*>(global_ghost_col);

        velquin_assert(cast_Amin->size_ == this->nrow_);
        velquin_assert(cast_Amax->size_ == this->nrow_);

        const bool global = prolong_gst != NULL;
        if(global)
        {
            velquin_assert(cast_l2g != NULL);
            velquin_assert(cast_gst != NULL);
            velquin_assert(cast_pg != NULL);
            velquin_assert(cast_glo != NULL);
            velquin_assert(cast_gst->nrow_ == this->nrow_);
            // Each ghost column needs its global number, which the kernel looks up to name the
            // columns of the ghost prolongation.
            velquin_assert(cast_l2g->size_ >= cast_gst->ncol_);
        }
        velquin_assert(cast_S->size_ >= this->nnz_ + (global ? cast_gst->nnz_ : 0));
        velquin_assert(cast_cf->size_ >= this->nrow_ + (global ? cast_gst->ncol_ : 0));
        velquin_assert(cast_f2c->size_ >= static_cast<int64_t>(this->nrow_) + 1);
        // The output has to come from rs_direct_prolong_nnz_, which leaves the counts in its
        // offsets and no entries yet.
        velquin_assert(cast_pi->nrow_ == this->nrow_ && cast_pi->mat_.row_offset != NULL);

        const int ncoarse = this->read_(cast_f2c->vec_ + this->nrow_);
        // The direct interpolation counts each row at its own index and not one further on, hence
        // shifted is true here but false in the unsmoothed fill. The wrong value would move the
        // rows against each other.
        cast_pi->finish_counts_(ncoarse, true);
        if(global)
        {
            velquin_assert(cast_pg->nrow_ == this->nrow_ && cast_pg->mat_.row_offset != NULL);
            cast_pg->finish_counts_(this->nrow_, true);
            cast_glo->Clear();
            // Allocated after finish_counts_, because the number of ghost entries is not known
            // before.
            cast_glo->Allocate(cast_pg->nnz_);
        }

        const amg_kernels::AmgRows<ValueType> A(this->nrow_, this->nnz_, this->mat_);
        const amg_kernels::Ghost<ValueType> g =
            global ? amg_kernels::ghost_of(cast_gst->nrow_, cast_gst->nnz_, cast_gst->mat_)
                   : amg_kernels::Ghost<ValueType>{0, 0, NULL, NULL, NULL};
        Space::run(this->local_backend_,
                   [&]
                   {
                       amg_kernels::rs_direct_fill(
                           A, global ? cast_l2g->vec_ : NULL, cast_f2c->vec_, cast_cf->vec_,
                           cast_S->vec_, g, cast_Amin->vec_, cast_Amax->vec_, cast_pi->mat_,
                           global ? &cast_pg->mat_ : NULL, global ? cast_glo->vec_ : NULL);
                   });

        return true;
    }

    // Interpolation truncation

    bool rs_interpolation_truncation_(float trunc_factor, int max_elmts)
    {
        // With both criteria switched off nothing would be dropped, so the matrix is left alone
        // and the rebuild is saved. One positive argument is enough to go on.
        if(trunc_factor <= 0.0f && max_elmts <= 0)
        {
            return true;
        }

        // Kept in locals for the lambdas and for install, whose Clear resets the members.
        const int nrow = this->nrow_;
        const int ncol = this->ncol_;
        // The longest row fixes the length of the row scratch below, so one set of arrays serves
        // all rows in turn.
        int longest = 0;
        const amg_kernels::AmgRows<ValueType> P(this->nrow_, this->nnz_, this->mat_);
        Space::run(this->local_backend_, [&] { longest = P.max_row_nnz(); });

        // One flag per entry, written by the marking pass and read by the fill. Passing the
        // decision on in this way guarantees that both passes keep the same entries, so it is not
        // computed again.
        Work_<bool> keep(this->nnz_);
        Work_<int> aux_col(longest);
        Work_<ValueType> aux_val(longest);
        Work_<int> survivors(longest);

        NewRecord_ out(nrow);
        const int64_t nnz = out.build(
            this->local_backend_, nrow,
            [&](int* offsets)
            {
                amg_kernels::rs_truncation_mark(nrow, this->mat_, trunc_factor, max_elmts, keep.ptr,
                                                offsets, aux_col.ptr, aux_val.ptr, survivors.ptr);
            },
            [&](MatrixCSR<ValueType, int, int>& T)
            { amg_kernels::rs_truncation_fill(nrow, this->mat_, keep.ptr, T); });
        // Replaces the arrays that both passes have been reading, so it must stay last.
        out.install(this, nnz, nrow, ncol);

        return true;
    }

    // Matrix-product extended interpolation

    bool rs_mm_ext_pi_split_(const BaseVector<int>& CFmap, const BaseVector<bool>& S,
                             BaseVector<int>* f2c, BaseVector<int>* f2f,
                             BaseMatrix<ValueType>* A_FF, BaseMatrix<ValueType>* A_FC) const
    {
        // Splits the rows of the fine points into a block towards fine points and one towards
        // coarse points, and numbers both kinds of point. The scaling and assembly steps below
        // build on these blocks and numberings.
        VELQUIN_OPERAND(cast_cf, const VectorTwin<int>, &CFmap);
        VELQUIN_OPERAND(cast_S, const VectorTwin<bool>, &S);
        VELQUIN_OPERAND(cast_f2c, VectorTwin<int>, f2c);
        VELQUIN_OPERAND(cast_f2f, VectorTwin<int>, f2f);
        VELQUIN_OPERAND(cast_ff, Twin, A_FF);
        VELQUIN_OPERAND(cast_fc, Twin, A_FC);

        velquin_assert(this->nrow_ == this->ncol_);
        velquin_assert(cast_cf->size_ >= this->nrow_);
        velquin_assert(cast_S->size_ >= this->nnz_);
        velquin_assert(cast_f2c->size_ >= static_cast<int64_t>(this->nrow_) + 1);
        velquin_assert(cast_f2f->size_ >= static_cast<int64_t>(this->nrow_) + 1);
        // The outputs are replaced while this matrix must stay available for the scaling steps,
        // which read it again.
        velquin_assert(A_FF != this && A_FC != this);

        const amg_kernels::AmgRows<ValueType> A(this->nrow_, this->nnz_, this->mat_);
        const int n = this->nrow_;
        Space::run(
            this->local_backend_,
            [&] { amg_kernels::mm_numbering(n, cast_cf->vec_, cast_f2c->vec_, cast_f2f->vec_); });
        // The numbering leaves the totals behind the last row. Five points of which two are coarse
        // give nc = 2 and nf = 3, so A_FF becomes 3 x 3 and A_FC 3 x 2.
        const int nc = this->read_(cast_f2c->vec_ + n);
        const int nf = this->read_(cast_f2f->vec_ + n);

        // both blocks are counted in one pass, then filled in one
        NewRecord_ ff(nf);
        NewRecord_ fc(nf);
        Space::run(this->local_backend_,
                   [&]
                   {
                       amg_kernels::mm_split_count(A, cast_cf->vec_, cast_S->vec_, cast_f2c->vec_,
                                                   cast_f2f->vec_, ff.mat.row_offset,
                                                   fc.mat.row_offset);
                   });
        // Both totals are read from the last offsets of their own record. build cannot be used, as
        // one kernel launch serves the two records together.
        const int64_t nnz_ff = ff.counted(this->local_backend_, nf);
        const int64_t nnz_fc = fc.counted(this->local_backend_, nf);
        ff.allocate_entries(nnz_ff);
        fc.allocate_entries(nnz_fc);
        Space::run(this->local_backend_,
                   [&]
                   {
                       amg_kernels::mm_split_fill(A, cast_cf->vec_, cast_S->vec_, cast_f2c->vec_,
                                                  cast_f2f->vec_, ff.mat, fc.mat);
                   });

        // Both blocks have nf rows; they differ in width, which is nf for the fine columns and nc
        // for the coarse ones.
        ff.install(cast_ff, nnz_ff, nf, nf);
        fc.install(cast_fc, nnz_fc, nf, nc);

        return true;
    }

    // The blocks of a scaling must come from the split of this matrix.
    void check_blocks_(int64_t cf_size, int64_t f2f_size, const int* f2f, int ff_rows,
                       int fc_rows) const
    {
        // The size checks come before the read of f2f at index nrow_, which would lie outside a
        // shorter vector.
        velquin_assert(cf_size >= this->nrow_);
        velquin_assert(f2f_size >= static_cast<int64_t>(this->nrow_) + 1);
        const int nf = this->read_(f2f + this->nrow_);
        // Blocks whose row count is not the number of fine points belong to another splitting; the
        // kernels would then map rows of this matrix to wrong rows of the blocks.
        velquin_assert(ff_rows == nf);
        velquin_assert(fc_rows == ff_rows);
    }

    bool rs_mm_ext_pi_scale_(const BaseVector<int>& CFmap, const BaseVector<int>& f2f,
                             const BaseMatrix<ValueType>& A_FC, BaseMatrix<ValueType>* A_FF) const
    {
        VELQUIN_OPERAND(cast_cf, const VectorTwin<int>, &CFmap);
        VELQUIN_OPERAND(cast_f2f, const VectorTwin<int>, &f2f);
        VELQUIN_OPERAND(cast_fc, const Twin, &A_FC);
        VELQUIN_OPERAND(cast_ff, Twin, A_FF);

        // Verifies the blocks and the map before any scratch is sized from them.
        this->check_blocks_(cast_cf->size_, cast_f2f->size_, cast_f2f->vec_, cast_ff->nrow_,
                            cast_fc->nrow_);

        const int nf = cast_ff->nrow_;
        // The scaling changes A_FF in place and only reads A_FC. copy has room for each value of
        // A_FF, since the kernel needs originals that it is about to overwrite.
        Work_<ValueType> q(nf);
        Work_<ValueType> w(nf);
        Work_<ValueType> copy(cast_ff->nnz_);
        const amg_kernels::AmgRows<ValueType> A(this->nrow_, this->nnz_, this->mat_);
        Space::run(this->local_backend_,
                   [&]
                   {
                       amg_kernels::mm_ext_pi_scale(A, cast_cf->vec_, cast_f2f->vec_, nf,
                                                    cast_fc->mat_, cast_ff->mat_, q.ptr, w.ptr,
                                                    copy.ptr);
                   });

        return true;
    }

    bool rs_mm_ext_pe_scale_(const BaseVector<int>& CFmap, const BaseVector<int>& f2f,
                             BaseMatrix<ValueType>* A_FC, BaseMatrix<ValueType>* A_FF) const
    {
        VELQUIN_OPERAND(cast_cf, const VectorTwin<int>, &CFmap);
        VELQUIN_OPERAND(cast_f2f, const VectorTwin<int>, &f2f);
        VELQUIN_OPERAND(cast_fc, Twin, A_FC);
        VELQUIN_OPERAND(cast_ff, Twin, A_FF);

        this->check_blocks_(cast_cf->size_, cast_f2f->size_, cast_f2f->vec_, cast_ff->nrow_,
                            cast_fc->nrow_);

        const int nf = cast_ff->nrow_;
        // Scratch per fine row. Unlike the other scaling, this one takes A_FC as an output too and
        // needs no array of A_FF's full length.
        Work_<ValueType> lambda(nf);
        Work_<ValueType> beta(nf);
        Work_<ValueType> tmp(nf);
        Work_<ValueType> w(nf);
        const amg_kernels::AmgRows<ValueType> A(this->nrow_, this->nnz_, this->mat_);
        Space::run(this->local_backend_,
                   [&]
                   {
                       amg_kernels::mm_ext_pe_scale(A, cast_cf->vec_, cast_f2f->vec_, nf,
                                                    cast_fc->mat_, cast_ff->mat_, lambda.ptr,
                                                    beta.ptr, tmp.ptr, w.ptr);
                   });

        return true;
    }

    bool rs_mm_ext_pi_assemble_p_(const BaseVector<int>& CFmap, const BaseVector<int>& f2c,
                                  const BaseVector<int>& f2f, const BaseMatrix<ValueType>& W,
                                  BaseMatrix<ValueType>* prolong) const
    {
        // Builds the prolongation for all points from W, which has rows for the fine points only.
        // The maps f2f and f2c lead from a point to its row in W or to its coarse column.
        VELQUIN_OPERAND(cast_cf, const VectorTwin<int>, &CFmap);
        VELQUIN_OPERAND(cast_f2c, const VectorTwin<int>, &f2c);
        VELQUIN_OPERAND(cast_f2f, const VectorTwin<int>, &f2f);
        VELQUIN_OPERAND(cast_w, const Twin, &W);
        VELQUIN_OPERAND(cast_p, Twin, prolong);

        velquin_assert(cast_cf->size_ >= this->nrow_);
        velquin_assert(cast_f2c->size_ >= static_cast<int64_t>(this->nrow_) + 1);
        velquin_assert(cast_f2f->size_ >= static_cast<int64_t>(this->nrow_) + 1);
        // prolong is replaced at the end and must not be the matrix or the weights.
        velquin_assert(prolong != this && prolong != &W);

        const int n = this->nrow_;
        // Both totals come from behind the last row of the maps. With five points, three of them
        // fine, W must have 3 rows and the result is 5 x 2.
        const int nf = this->read_(cast_f2f->vec_ + n);
        const int nc = this->read_(cast_f2c->vec_ + n);
        velquin_assert(cast_w->nrow_ == nf);

        NewRecord_ out(n);
        const int64_t nnz = out.build(
            this->local_backend_, n,
            [&](int* offsets)
            {
                // The length of a row follows from the kind of point and the row offsets of W, so
                // the counting pass needs no entries of W.
                amg_kernels::mm_assemble_count(n, cast_cf->vec_, cast_f2f->vec_,
                                               cast_w->mat_.row_offset, offsets);
            },
            [&](MatrixCSR<ValueType, int, int>& P)
            {
                amg_kernels::mm_assemble_fill(n, cast_cf->vec_, cast_f2c->vec_, cast_f2f->vec_,
                                              cast_w->mat_, P);
            });
        out.install(cast_p, nnz, n, nc);

        return true;
    }

    // A new structure under construction in the space, released unless it
    // is handed to a matrix.
    struct NewRecord_
    {
        // The arrays under construction. They belong to this object as long as the pointers are
        // set; install gives them away and sets the pointers to NULL.
        MatrixCSR<ValueType, int, int> mat;

        explicit NewRecord_(int nrow)
        {
            mat.row_offset = NULL;
            mat.col = NULL;
            mat.val = NULL;
            // The offsets are zeroed, so offset 0 is right from the start and a kernel that counts
            // by adding finds a clean array. The entries follow once their number is known.
            Space::allocate(static_cast<int64_t>(nrow) + 1, &mat.row_offset);
        }

        // The entry count that the counting pass left in offset nrow.
        int64_t counted(const Velquin_Backend_Descriptor& backend, int nrow) const
        {
            // The offsets are 32-bit, so this total cannot reveal an overflow. Passes that may
            // exceed the limit return a 64-bit count instead, which is checked before entries are
            // allocated.
            int nnz = 0;
            Space::copy_to_host(backend, 1, mat.row_offset + nrow, &nnz);
            return nnz;
        }

        // Entries for the counted offsets; the values start at zero.
        void allocate_entries(int64_t nnz)
        {
            // Zeroed memory, in contrast to make_room, because a fill pass may add up values in
            // place.
            Space::allocate(nnz, &mat.col);
            Space::allocate(nnz, &mat.val);
        }

        // Both passes: count(row_offset) leaves the entry count in offset
        // nrow, fill(record) writes the entries; returns the entry count.
        template <typename Count, typename Fill>
        int64_t build(const Velquin_Backend_Descriptor& backend, int nrow, Count count, Fill fill)
        {
            // The order is fixed: the total exists only after the count, and the fill needs the
            // arrays sized by it. count sees the offsets alone, as there are no entries yet.
            Space::run(backend, [&]() { count(mat.row_offset); });
            const int64_t nnz = this->counted(backend, nrow);
            this->allocate_entries(nnz);
            Space::run(backend, [&]() { fill(mat); });
            return nnz;
        }

        // Room for entries that were not counted first: make_room gives the
        // record room entries, uninitialised; reserve keeps the first used
        // entries and makes the room at least need, doubling it, and is false
        // (nothing changed) when need passes the 32-bit offsets. install hands
        // the pages past the last entry back (on the host, where the room is
        // made), so unused room costs address space only.
        int64_t room = 0;

        void make_room(int64_t entries)
        {
            // Expects that no entries have been allocated before; earlier pointers would be
            // overwritten here.
            Space::allocate_raw(entries, &mat.col);
            Space::allocate_raw(entries, &mat.val);
            room = entries;
        }

        bool reserve(const Velquin_Backend_Descriptor& backend, int64_t used, int64_t need)
        {
            // Room beyond the largest int would be useless, since no offset could point to it.
            const int64_t limit = std::numeric_limits<int>::max();
            if(need <= room)
            {
                return true;
            }
            if(need > limit)
            {
                return false;
            }
            // Doubling keeps the number of copies small when many rows are appended. With room
            // 1000 and need 1500 it grows to 2000, with need 5000 to 5000; a room of 1500000000
            // with need 1600000000 is cut off at 2147483647.
            const int64_t grown = std::min(std::max(need, 2 * room), limit);
            int* col = NULL;
            ValueType* val = NULL;
            Space::allocate_raw(grown, &col);
            Space::allocate_raw(grown, &val);
            // Only the used entries are moved. The rest of the new room is uninitialised, as it
            // was before.
            Space::copy(backend, used, mat.col, col);
            Space::copy(backend, used, mat.val, val);
            // Released after the copy. Kernels must fetch the pointers from mat again after a
            // successful call, because the arrays may have moved.
            Space::release(&mat.col);
            Space::release(&mat.val);
            mat.col = col;
            mat.val = val;
            room = grown;
            return true;
        }

        // Replaces the storage of A, which may have been read up to here.
        void install(CsrStorage* A, int64_t nnz, int nrow, int ncol)
        {
            // Decided at compile time, so a device space need not offer release_tail at all. room
            // stays 0 for records filled through allocate_entries, and these skip the step.
            if constexpr(Space::is_host)
            {
                if(room > nnz)
                {
                    Space::release_tail(nnz, room, mat.col);
                    Space::release_tail(nnz, room, mat.val);
                }
            }
            // A may be the matrix from which the record was computed, so this is the first moment
            // at which its old arrays may go.
            A->Clear();
            A->SetDataPtrCSR(&mat.row_offset, &mat.col, &mat.val, nnz, nrow, ncol);
            // A owns the arrays now; without the reset the destructor would release them a second
            // time.
            mat.row_offset = NULL;
            mat.col = NULL;
            mat.val = NULL;
        }

        ~NewRecord_()
        {
            // Covers the paths that give up early, such as a declined triple product. After
            // install there is nothing left to release.
            Space::release(&mat.row_offset);
            Space::release(&mat.col);
            Space::release(&mat.val);
        }

        // A copy would hold the same pointers, and both objects would release them.
        NewRecord_(const NewRecord_&) = delete;
        NewRecord_& operator=(const NewRecord_&) = delete;
    };

    // The host product without its counting pass: the rows are packed into
    // room for every product the rows form and sorted as they end; the
    // product keeps that room, whose pages past the last entry are handed
    // back and so cost address space only. Declines (false, nothing
    // changed) when the bound exceeds the 32-bit offsets or four times the
    // entries of both factors (rows that repeat their columns many times):
    // the counted passes then size the product exactly.
    bool mat_mult_one_pass_(const Twin& A, const Twin& B, int* marker, NewRecord_& out)
    {
        const int n = A.nrow_;
        const int m = B.ncol_;
        // Set by the bound computation to the largest number of products that one row forms, which
        // limits the scratch needed for sorting a row.
        int64_t longest = 0;
        const int64_t bound = csr_kernels::matmat_bound(n, A.mat_, B.mat_, &longest);
        // The second test weighs memory: factors with 100 and 150 entries allow a bound of up to
        // 1000. Declining here is harmless, since nothing has been allocated or written yet.
        if(bound > std::numeric_limits<int>::max() || bound > 4 * (A.nnz_ + B.nnz_))
        {
            return false;
        }

        // -1 is no valid entry position, so each column starts as not yet met. The counted passes
        // receive the marker uninitialised, which is why the filling is done here.
        for(int c = 0; c < m; ++c)
        {
            marker[c] = -1;
        }
        // One bit per column, rounded up to whole 64-bit words: 130 columns need 3 words and 128
        // need 2. The words start at zero, meaning that no column is set.
        Work_<int64_t> bits((static_cast<int64_t>(m) + 63) / 64, true);
        // A row cannot hold more distinct columns than the product has, however many products it
        // forms, so the smaller of the two numbers is enough.
        Work_<ValueType> scratch(std::min(longest, static_cast<int64_t>(m)));

        // Room for the upper bound lets the rows be written one after another without knowing
        // their lengths; install returns the unused tail.
        out.make_room(bound);
        const int64_t nnz = csr_kernels::matmat_fill_sorted(
            n, A.mat_, B.mat_, marker, reinterpret_cast<uint64_t*>(bits.ptr), scratch.ptr, out.mat);

        out.install(this, nnz, n, m);
        return true;
    }

    // This matrix := R A P on the host, without storing R A: the rows of
    // R A are formed and sorted a block of them at a time (each factor's
    // arrays stay in cache while they are read), then multiplied by P into
    // this matrix's rows, each sorted as it ends; so the terms and their order
    // are those of the two products one after the other, and so are the
    // values, bit for bit. The entries get room for four times the entries
    // of the three factors, handed back past the last entry like the
    // one-pass product's; when a row would not fit, the room is doubled
    // (NewRecord_::reserve).
    // Declines (false, nothing changed) off the host and when the entries
    // would pass the 32-bit offsets: the two products then decide how to
    // size themselves.
    bool triple_product_(const Twin& R, const Twin& A, const Twin& P)
    {
        // The result replaces this matrix at the end while the three factors are read until then,
        // so it must not be one of them.
        velquin_assert((this != &R) && (this != &A) && (this != &P));
        velquin_assert(R.ncol_ == A.nrow_);
        velquin_assert(A.ncol_ == P.nrow_);

        // The loops below touch the arrays directly from the host, which the memory of another
        // space would not permit.
        if(!Space::is_host)
        {
            return false;
        }

        // The result is n x m; mid is the width of the intermediate R A and with it the range of
        // its column indices.
        const int n = R.nrow_;
        const int mid = A.ncol_;
        const int m = P.ncol_;
        const int64_t limit = std::numeric_limits<int>::max();

        // the rows of R A in blocks of a few thousand entries, each sorted as
        // it ends, and the work of both sorts
        int64_t mid_longest = 0;
        (void)csr_kernels::matmat_bound(n, R.mat_, A.mat_, &mid_longest);
        // The bound counts products and may count a column repeatedly, but a row of R A has at
        // most mid entries. A bound of 5000 with mid = 3000 becomes 3000.
        mid_longest = std::min(mid_longest, static_cast<int64_t>(mid));
        // A block has room for at least the longest possible row, so a row always fits and the
        // outer loop makes progress. With a longest row of 3000 the room is 16384 entries.
        const int64_t block_room = std::max(mid_longest, int64_t(1) << 14);
        const int block_rows = 1024;
        // Block offsets start at 0 for each block, and one more is needed than there are rows.
        Work_<int> block_offset(block_rows + 1);
        // The record only borrows the arrays of the Work_ objects around it, which release them;
        // it must not be handed to a matrix.
        MatrixCSR<ValueType, int, int> block;
        block.row_offset = block_offset.ptr;
        Work_<int> block_col(block_room);
        Work_<ValueType> block_val(block_room);
        block.col = block_col.ptr;
        block.val = block_val.ptr;
        // R A and the final product have different column ranges, so each gets its own marker,
        // bits and scratch: this set spans mid columns, the next one m.
        Work_<int> mid_marker(mid);
        Work_<int64_t> mid_bits((static_cast<int64_t>(mid) + 63) / 64, true);
        Work_<ValueType> mid_scratch(mid_longest);
        Work_<int> marker(m);
        Work_<int64_t> bits((static_cast<int64_t>(m) + 63) / 64, true);
        Work_<ValueType> scratch(m);
        // The markers must start without any column seen, as Work_ leaves them uninitialised. They
        // are set once and not per row; the kernels rely on positions to tell old marks from
        // current ones.
        for(int c = 0; c < mid; ++c)
        {
            mid_marker.ptr[c] = -1;
        }
        for(int c = 0; c < m; ++c)
        {
            marker.ptr[c] = -1;
        }

        NewRecord_ out(n);
        // A first guess and not a bound: R, A and P with 200, 500 and 300 entries get room for
        // 4000. The cut at the limit keeps the positions within 32 bits.
        out.make_room(std::min(4 * (R.nnz_ + A.nnz_ + P.nnz_), limit));

        // Index of the last stored entry of R, or -1 without rows. The test on n also avoids
        // reading the offsets of a cleared matrix, which has none.
        const int last_r = (n > 0) ? R.mat_.row_offset[n] - 1 : -1;
        // Entries written so far, and so also the position where the next row begins. It fits an
        // int because the room never exceeds the limit.
        int row_end = 0;
        // The loop header has no increment: how many rows a block took is known only after it was
        // formed, and first moves on by that number at the end.
        for(int first = 0; first < n;)
        {
            // Forms as many rows of R A from first on as fit the block, at most 1024, sorts them
            // and returns their number. The previous block is overwritten, since its rows have
            // been used up.
            const int rows = csr_kernels::matmat_block(
                first, n, R.mat_, A.mat_, mid_marker.ptr, last_r, block_rows, block_room,
                mid_longest, reinterpret_cast<uint64_t*>(mid_bits.ptr), mid_scratch.ptr, block);
            // The last entry of the current block, the counterpart of last_r for the second
            // product.
            const int block_last = block.row_offset[rows] - 1;
            for(int r = 0; r < rows; ++r)
            {
                // a row holds at most m entries; the closer bound only near the end
                if(row_end + static_cast<int64_t>(m) > out.room
                   && !out.reserve(this->local_backend_, row_end,
                                   row_end + csr_kernels::block_row_bound(r, block, P.mat_, m)))
                {
                    return false;
                }

                // The start is kept because the sort needs both ends of the row, while row_end
                // moves on.
                const int row_begin = row_end;
                row_end = csr_kernels::matmat_row(r, block, P.mat_, marker.ptr, row_begin,
                                                  block_last, out.mat);
                // Sorting at once, while the marks of this row are still valid, saves a pass over
                // the whole matrix at the end. It comes before the next row uses the same bits and
                // scratch.
                csr_kernels::sort_product_row(out.mat, row_begin, row_end, marker.ptr,
                                              reinterpret_cast<uint64_t*>(bits.ptr), scratch.ptr);
                // The end of the row in terms of the whole result: r counts within the block, so
                // first is added. Row 5 of a block that starts at 1024 writes offset 1030.
                out.mat.row_offset[first + r + 1] = row_end;
            }
            first += rows;
        }

        // Reached only with each row complete. A refusal in the loop leaves earlier, and out then
        // releases its arrays while this matrix keeps its old content.
        out.install(this, row_end, n, m);
        return true;
    }

    // A work array of the space, released on every return path; zeroed on
    // request.
    template <typename T> struct Work_
    {
        // The kernels take this pointer directly; ownership stays with the object, so it must
        // outlive the launch.
        T* ptr = NULL;

        // Unless zeroed is passed, the content is undefined and the kernel or the caller has to
        // initialise it.
        explicit Work_(int64_t n, bool zeroed = false)
        {
            if(zeroed)
            {
                Space::allocate(n, &ptr);
            }
            else
            {
                Space::allocate_raw(n, &ptr);
            }
        }
        // Runs at the end of the scope, which makes the early returns of the multigrid and product
        // members free of clean-up code.
        ~Work_() { Space::release(&ptr); }

        // Copying would lead to two releases of the same array.
        Work_(const Work_&) = delete;
        Work_& operator=(const Work_&) = delete;
    };

    // dynamic_cast of an operand to its class of this space, which it must be;
    // text is the caller's assertion (see VELQUIN_OPERAND).
    template <typename To, typename From> static To* operand_(From* from, const char* text)
    {
        // A NULL operand gives NULL again and so fails the same check as an operand of the wrong
        // class; callers using the macro need no separate test for it.
        To* to = dynamic_cast<To*>(from);
        velquin_assert_text(to != NULL, text);
        return to;
    }

private:
    // The arrays of a product's operands, vectors of this space of the
    // matrix's sizes; out must not be in, which the product reads while it
    // writes out.
    void product_operands_(const BaseVector<ValueType>& in, BaseVector<ValueType>* out,
                           const ValueType** x, ValueType** y) const
    {
        // The addresses of the two interface objects are compared, before sizes and classes are
        // looked at.
        velquin_assert(&in != out);
        this->solve_operands_(in, out, x, y);
    }

    // The arrays of a solve's operands, vectors of this space of the
    // matrix's sizes.
    void solve_operands_(const BaseVector<ValueType>& in, BaseVector<ValueType>* out,
                         const ValueType** x, ValueType** y) const
    {
        // Sizes first, then classes, so that a vector of wrong length is reported as such even if
        // it also has the wrong class.
        this->solve_sizes_(in, out);
        this->solve_arrays_(in, out, x, y);
    }

    void solve_sizes_(const BaseVector<ValueType>& in, const BaseVector<ValueType>* out) const
    {
        velquin_assert(in.GetSize() >= 0);
        velquin_assert(out->GetSize() >= 0);
        // The input is as long as a row and the output as long as a column, which also fits
        // rectangular products. The solves go through this check too.
        velquin_assert(in.GetSize() == this->ncol_);
        velquin_assert(out->GetSize() == this->nrow_);
    }

    void solve_arrays_(const BaseVector<ValueType>& in, BaseVector<ValueType>* out,
                       const ValueType** x, ValueType** y) const
    {
        const VectorTwin<ValueType>* cast_in = dynamic_cast<const VectorTwin<ValueType>*>(&in);
        VectorTwin<ValueType>* cast_out = dynamic_cast<VectorTwin<ValueType>*>(out);

        // A vector of the other space fails here; its array could not be read by a kernel of this
        // space.
        velquin_assert(cast_in != NULL);
        velquin_assert(cast_out != NULL);

        *x = cast_in->vec_;
        *y = cast_out->vec_;
    }

    static int unit_type_(bool diag_unit)
    {
        // Translates the matrix's bool into the setting of the kernel interface; returned as int
        // because the callers pass these settings as plain ints with -1 for none.
        return diag_unit ? host_sparse_diag_type_unit : host_sparse_diag_type_non_unit;
    }

    // The kernel's workspace size for one solve of this value type.
    static size_t itsv_bytes_(int trans, int nrow, int nnz, int fill_mode, int diag_type, bool* ok)
    {
        // The typed NULL pointers tell the query which value and index types are meant; only sizes
        // and settings go in, no arrays. Success is reported through ok, which the caller must
        // look at before trusting the size.
        size_t size = 0;
        *ok = host_csritsv_buffer_size(
            static_cast<host_sparse_operation>(trans), nrow, nnz,
            static_cast<host_sparse_fill_mode>(fill_mode),
            static_cast<host_sparse_diag_type>(diag_type), host_sparse_matrix_type_general,
            static_cast<const ValueType*>(NULL), static_cast<const int*>(NULL),
            static_cast<const int*>(NULL), &size);
        return size;
    }

    // Makes the workspace fit the solve (trans_l, fill_l, diag_l) and, when
    // trans_u is not negative, the solve (trans_u, fill_u, diag_u); with_tmp:
    // the two-step solves' intermediate vector too.
    void it_analyse_(const char* message, bool with_tmp, int trans_l, int fill_l, int diag_l,
                     int trans_u = -1, int fill_u = 0, int diag_u = 0)
    {
        // A triangular solve needs as many unknowns as equations.
        velquin_assert(this->ncol_ == this->nrow_);
        if(with_tmp)
        {
            // Refuses a second analysis without a clear in between, which would overwrite the
            // pointer and lose the vector allocated by the first.
            velquin_assert(this->tmp_vec_ == NULL);
        }
        velquin_assert(this->nnz_ <= std::numeric_limits<int>::max());

        // The kernel interface takes the entry count as an int; the check just above makes the
        // cast exact.
        const int nnz = static_cast<int>(this->nnz_);
        bool ok = false;
        size_t buffer_size = itsv_bytes_(trans_l, this->nrow_, nnz, fill_l, diag_l, &ok);
        if(!ok)
        {
            Twin::fatal_(message);
        }
        // The default of -1 marks the absence of a second solve. With both present the larger need
        // counts, because the two steps run one after the other in the same memory.
        if(trans_u >= 0)
        {
            buffer_size =
                std::max(buffer_size, itsv_bytes_(trans_u, this->nrow_, nnz, fill_u, diag_u, &ok));
            if(!ok)
            {
                Twin::fatal_(message);
            }
        }

        // A workspace that is large enough is kept, so analysing another family cannot shrink it.
        // Example: with 4000 bytes present a need of 3000 changes nothing, while 6000 replaces it.
        // The next test relies on release setting the pointer to NULL.
        if(this->mat_buffer_ != NULL && this->mat_buffer_size_ < buffer_size)
        {
            Space::release(&this->mat_buffer_);
        }
        if(this->mat_buffer_ == NULL)
        {
            this->mat_buffer_size_ = buffer_size;
            Space::allocate_raw(static_cast<int64_t>(buffer_size), &this->mat_buffer_);
        }

        velquin_assert(this->mat_buffer_size_ >= buffer_size);
        if(buffer_size > 0)
        {
            velquin_assert(this->mat_buffer_ != NULL);
        }

        if(with_tmp)
        {
            // Allocated once for the matrix's current number of rows and reused by each later
            // solve. A matrix that changes its size needs a clear and a new analysis.
            this->tmp_vec_ = new VectorTwin<ValueType>(this->local_backend_);
            this->tmp_vec_->Allocate(this->nrow_);
        }
    }

    void it_operands_(const BaseVector<ValueType>& in, BaseVector<ValueType>* out, bool with_tmp,
                      const ValueType** x, ValueType** y) const
    {
        velquin_assert(out != NULL);
        velquin_assert(this->ncol_ == this->nrow_);
        velquin_assert(in.GetSize() == this->ncol_);
        velquin_assert(out->GetSize() == this->nrow_);
        // Refuses a two-step solve whose analysis was never run or has been cleared.
        if(with_tmp)
        {
            velquin_assert(this->tmp_vec_ != NULL);
        }

        const VectorTwin<ValueType>* cast_in = dynamic_cast<const VectorTwin<ValueType>*>(&in);
        VectorTwin<ValueType>* cast_out = dynamic_cast<VectorTwin<ValueType>*>(out);

        velquin_assert(cast_in != NULL);
        velquin_assert(cast_out != NULL);
        // Justifies the narrowing of the entry count in it_solve_.
        velquin_assert(this->nnz_ <= std::numeric_limits<int>::max());

        *x = cast_in->vec_;
        *y = cast_out->vec_;
    }

    bool it_triangle_solve_(int max_iter, double tolerance, bool use_tol,
                            const BaseVector<ValueType>& in, BaseVector<ValueType>* out,
                            int fill_mode, bool diag_unit, const char* message) const
    {
        // As in the two-step solves, a matrix without entries returns at once and leaves out as it
        // is.
        if(this->nnz_ <= 0)
        {
            return true;
        }
        const ValueType* b = NULL;
        ValueType* x = NULL;
        // A single triangle writes straight to the result, so the intermediate vector is not
        // required.
        this->it_operands_(in, out, false, &b, &x);

        this->it_solve_(max_iter, tolerance, use_tol, host_sparse_operation_none, fill_mode,
                        unit_type_(diag_unit), b, x, message);
        return true;
    }

    // One iterative triangular solve: the workspace must fit the call.
    void it_solve_(int max_iter, double tolerance, bool use_tol, int trans, int fill_mode,
                   int diag_type, const ValueType* x, ValueType* y, const char* message) const
    {
        // The tolerance is a real number even for complex entries, so it is converted to the real
        // type belonging to ValueType.
        typedef typename numeric_traits<ValueType>::value_type RealType;

        const int nrow = this->nrow_;
        const int nnz = static_cast<int>(this->nnz_);

        // A clear, or a flag changed by an exact analysis, may have left the
        // workspace too small for this call: refuse rather than overrun it.
        bool ok = false;
        // The size is asked for again with the settings of this very call and not taken from the
        // analysis, since these can differ by now.
        const size_t buffer_size = itsv_bytes_(trans, nrow, nnz, fill_mode, diag_type, &ok);
        velquin_assert(this->mat_buffer_size_ >= buffer_size);
        velquin_assert(this->mat_buffer_ != NULL);

        const MatrixCSR<ValueType, int, int>& A = this->mat_;
        void* const buffer = this->mat_buffer_;
        const RealType tol = static_cast<RealType>(tolerance);

        // Stays false unless the kernel reports success, so that a failure is noticed after the
        // launch and reported with the caller's message.
        bool done = false;
        Space::run(this->local_backend_,
                   [&]()
                   {
                       const ValueType alpha = static_cast<ValueType>(1);
                       // The kernel takes the number of sweeps by address, so it gets a local
                       // copy. Without use_tol it receives NULL for the tolerance, and the number
                       // of sweeps alone limits the iteration.
                       int sweeps = max_iter;
                       int zero_piv = -1;
                       done = host_csritsv_solve(
                           &sweeps, use_tol ? &tol : static_cast<const RealType*>(NULL),
                           static_cast<RealType*>(NULL), static_cast<host_sparse_operation>(trans),
                           nrow, nnz, &alpha, static_cast<host_sparse_fill_mode>(fill_mode),
                           static_cast<host_sparse_diag_type>(diag_type),
                           host_sparse_matrix_type_general, A.val, A.row_offset, A.col, x, y,
                           buffer, &zero_piv);
                   });

        if(!done)
        {
            Twin::fatal_(message);
        }
    }

    const ValueType* diagonal_factor_(const BaseVector<ValueType>& diag) const
    {
        // Checks the class only; the callers compare the length beforehand, because it is the
        // column count for one side and the row count for the other.
        const VectorTwin<ValueType>* cast_diag = dynamic_cast<const VectorTwin<ValueType>*>(&diag);

        velquin_assert(cast_diag != NULL);

        return cast_diag->vec_;
    }

    // The entries of a diagonal's target, given and large enough.
    ValueType* diagonal_operand_(BaseVector<ValueType>* vec) const
    {
        // The extraction members have checked the pointer and the size before the call, so only
        // the class remains to be tested here.
        VectorTwin<ValueType>* cast_vec = dynamic_cast<VectorTwin<ValueType>*>(vec);

        velquin_assert(cast_vec != NULL);

        return cast_vec->vec_;
    }
};
} // namespace velquin

#undef VELQUIN_OPERAND
