// LocalMatrix factorizations, their exact and iterative triangular solves and
// analyses, the dense factorizations and the approximate inverses.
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
#include "torq_matrix_csr.hpp"

#include <complex>

namespace velquin
{
// Both side macros expand to the names in and out, so they only work in methods whose parameters
// carry exactly these names. They hold when matrix and vectors are all on the host or all on the
// accelerator; a mixed set fails.
#define VELQUIN_ASSERT_IN_OUT_SIDE                                                          \
    velquin_assert(((this->matrix_ == this->matrix_host_) && (in.vector_ == in.vector_host_) \
                    && (out->vector_ == out->vector_host_))                                  \
                   || ((this->matrix_ == this->matrix_accel_)                                \
                       && (in.vector_ == in.vector_accel_)                                   \
                       && (out->vector_ == out->vector_accel_)))

// The same rule with a third operand, which must be called inv_diag. All four objects have to sit
// on one side.
#define VELQUIN_ASSERT_IN_DIAG_OUT_SIDE                                                     \
    velquin_assert(((this->matrix_ == this->matrix_host_) && (in.vector_ == in.vector_host_) \
                    && (out->vector_ == out->vector_host_)                                   \
                    && (inv_diag.vector_ == inv_diag.vector_host_))                          \
                   || ((this->matrix_ == this->matrix_accel_)                                \
                       && (in.vector_ == in.vector_accel_)                                   \
                       && (out->vector_ == out->vector_accel_)                               \
                       && (inv_diag.vector_ == inv_diag.vector_accel_)))

// The preconditions every solve shares, before its side assertion.
#define VELQUIN_ASSERT_SOLVE_SIZES                        \
    velquin_assert(out != NULL);                          \
    velquin_assert(in.GetSize() == this->GetN());         \
    velquin_assert(out->GetSize() == this->GetM())

// This expands to several statements, so it cannot be the body of an if without braces. The
// tolerance is checked only when use_tol is set, and 0.0 is accepted then; with use_tol off any
// value passes.
#define VELQUIN_ASSERT_ITERATION(max_iter, tolerance, use_tol) \
    velquin_assert(max_iter > 0);                             \
    if(use_tol)                                                \
    {                                                          \
        velquin_assert(tolerance >= 0.0);                      \
    }

namespace
{
// The const solves: out follows to the host; the host copy may be analysed
// once it is in the fall-back format.
template <typename ValueType, typename Analyse> struct solve_hooks : dispatch::hooks
{
    LocalVector<ValueType>* out;
    // Held by value, so a lambda handed to solve_with lives as long as the hooks do. It is called
    // with the copy of the matrix, not with the const matrix being solved.
    Analyse analyse;

    solve_hooks(LocalVector<ValueType>* o, Analyse a) : out(o), analyse(a) {}

    void to_host() { this->out->MoveToHost(); }
    void to_accel() { this->out->MoveToAccelerator(); }
    // A member template cannot be virtual, so this runs only if the dispatcher sees the hooks as
    // their own type; passed on as a plain dispatch::hooks reference, the analysis step would be
    // lost.
    template <typename M> void converted(M& mat) { this->analyse(mat); }
};

// Deduces both template arguments. The solves pass lambdas as a, and the type of a lambda has no
// name that could be written out at the call.
template <typename ValueType, typename Analyse>
solve_hooks<ValueType, Analyse> solve_with(LocalVector<ValueType>* out, Analyse a)
{
    return solve_hooks<ValueType, Analyse>(out, a);
}

// No analysis of the host copy.
struct no_analysis
{
    template <typename M> void operator()(M&) const {}
};
} // namespace

// Incomplete factorizations

template <typename ValueType> void LocalMatrix<ValueType>::ILU0Factorize()
{
    log_debug(this, "LocalMatrix::ILU0Factorize()");

    // The lambda works on the m it is given and not on this->matrix_, because the dispatcher may
    // run it on a different backend object when it falls back. Its bool result reports whether
    // that attempt succeeded.
    this->inplace_("ILU0Factorize", dispatch::in(CSR),
                   [](BaseMatrix<ValueType>* m) { return m->ILU0Factorize(); });
}

// niter and history are handed to the backend untouched. The tolerance must be strictly positive
// here, unlike in the iterative solves, which accept 0.0.
template <typename ValueType>
void LocalMatrix<ValueType>::ItILU0Factorize(ItILU0Algorithm alg, int option, int max_iter,
                                             double tolerance, int* niter, double* history)
{
    log_debug(this, "LocalMatrix::ItILU0Factorize()", alg, option, max_iter, tolerance);

    velquin_assert(option >= 0);
    velquin_assert(max_iter > 0);
    velquin_assert(tolerance > 0);

    this->inplace_("ItILU0Factorize", dispatch::in(CSR), [&](BaseMatrix<ValueType>* m) {
        return m->ItILU0Factorize(alg, option, max_iter, tolerance, niter, history);
    });
}

// A drop threshold t of 0.0 is allowed, but maxrow must be at least 1.
template <typename ValueType> void LocalMatrix<ValueType>::ILUTFactorize(double t, int maxrow)
{
    log_debug(this, "LocalMatrix::ILUTFactorize()", t, maxrow);

    velquin_assert(maxrow > 0);
    velquin_assert(t >= 0.0);

    this->inplace_("ILUTFactorize", dispatch::in(CSR),
                   [&](BaseMatrix<ValueType>* m) { return m->ILUTFactorize(t, maxrow); });
}

// Three routes: p == 0 is plain ILU0Factorize; with level set, the backend gets a separate pattern
// matrix next to the untouched values; otherwise this matrix itself is widened to the pattern and
// then factorized by ILU(0). Both patterns come from the power p + 1, so p = 2 uses
// SymbolicPower(3).
template <typename ValueType> void LocalMatrix<ValueType>::ILUpFactorize(int p, bool level)
{
    log_debug(this, "LocalMatrix::ILUpFactorize()", p, level);

    velquin_assert(p >= 0);

    if(p == 0)
    {
        this->ILU0Factorize();
        return;
    }

    // Both branches below switch empty_guard off for their dispatch, so this test is what keeps an
    // empty matrix out of them. It is left as it was, without a conversion.
    if(this->GetNnz() <= 0)
    {
        return;
    }

    dispatch::hooks no_guard = dispatch::in(CSR);
    no_guard.empty_guard = false;

    if(level)
    {
        // The pattern is built in CSR: a power in another format may not be
        // representable there.
        LocalMatrix<ValueType> structure;
        // The clone takes the conversion and the power, so this matrix keeps its own format and
        // values until the numeric step.
        structure.CloneFrom(*this);
        structure.ConvertTo(CSR, 1);
        structure.SymbolicPower(p + 1);

        // Ties the pattern to the matrix: when the fall-back goes to the host, structure has to go
        // too, since the numeric factorization reads both in one call. Declaring to_accel here
        // hides the inherited one, and structure ends with this block.
        struct pattern_follows : dispatch::follow<LocalMatrix<ValueType>>
        {
            using dispatch::follow<LocalMatrix<ValueType>>::follow;
            // The pattern is a temporary: it goes to the host, never back.
            void to_accel() {}
        } hooks(CSR, &structure);
        hooks.empty_guard = false;

        // structure.matrix_ is read inside the lambda, at each attempt. A move to the host changes
        // that pointer, so a value fetched before the dispatch would be out of date for the second
        // attempt.
        this->inplace_("ILUpFactorize", hooks, [&](BaseMatrix<ValueType>* m) {
            return m->ILUpFactorizeNumeric(p, *structure.matrix_);
        });
        return;
    }

    // ILU(0) on the pattern of the (p+1)-th power, built and factorized in CSR.
    const unsigned int format = this->GetFormat();
    // Format and block dimension must be read before ConvertTo overwrites them, as they are needed
    // to restore the matrix at the end.
    const int blockdim = this->GetBlockDimension();
    this->ConvertTo(CSR, 1);

    {
        LocalMatrix<ValueType> values;
        // The copy has to be taken before SymbolicPower, which replaces this matrix by its power;
        // the entries to be factorized would be lost otherwise.
        values.CloneFrom(*this);

        this->SymbolicPower(p + 1);
        // Brings the saved entries back on the wider pattern, both operands weighted by 1. For p =
        // 1 the matrix now has the pattern of its square, and ILU(0) may fill those extra
        // positions.
        this->MatrixAdd(values, static_cast<ValueType>(1), static_cast<ValueType>(1), false);

        // The pattern already holds the fill allowed for p, so the step that remains is an ILU(0).
        // It is dispatched under the name of the public method.
        this->inplace_("ILUpFactorize", no_guard,
                       [](BaseMatrix<ValueType>* m) { return m->ILU0Factorize(); });
    }

    // Reached only after the factorization, so the factors themselves are converted back. A matrix
    // that came in as CSR skips both the warning and the conversion.
    if(format != CSR)
    {
        LOG_WARNING("LocalMatrix::ILUpFactorize() is performed in CSR format");
        this->ConvertTo(format, blockdim);
    }
}

// Factorizes in place and has the backend fill inv_diag, which the LLSolve overload with three
// vectors takes as input. The matrix and inv_diag must start on the same side.
template <typename ValueType>
void LocalMatrix<ValueType>::ICFactorize(LocalVector<ValueType>* inv_diag)
{
    log_debug(this, "LocalMatrix::ICFactorize()", inv_diag);

    velquin_assert(inv_diag != NULL);
    velquin_assert(((this->matrix_ == this->matrix_host_)
                    && (inv_diag->vector_ == inv_diag->vector_host_))
                   || ((this->matrix_ == this->matrix_accel_)
                       && (inv_diag->vector_ == inv_diag->vector_accel_)));

    // The follow hooks move inv_diag along with the matrix, and the lambda fetches
    // inv_diag->vector_ only when it runs. Together they keep both arguments of the backend call
    // on one side.
    this->inplace_("ICFactorize", dispatch::follow<LocalVector<ValueType>>(CSR, inv_diag),
                   [&](BaseMatrix<ValueType>* m) { return m->ICFactorize(inv_diag->vector_); });
}

// Dense factorizations

template <typename ValueType> void LocalMatrix<ValueType>::LUFactorize()
{
    log_debug(this, "LocalMatrix::LUFactorize()");

    // The dense methods name DENSE as their fall-back format, where the incomplete factorizations
    // name CSR. The same holds for QRDecompose and Invert.
    this->inplace_("LUFactorize", dispatch::in(DENSE),
                   [](BaseMatrix<ValueType>* m) { return m->LUFactorize(); });
}

template <typename ValueType> void LocalMatrix<ValueType>::QRDecompose()
{
    log_debug(this, "LocalMatrix::QRDecompose()");

    this->inplace_("QRDecompose", dispatch::in(DENSE),
                   [](BaseMatrix<ValueType>* m) { return m->QRDecompose(); });
}

// Works in place: the inverse takes the place of the matrix, so a caller who still needs the
// original entries must clone it first.
template <typename ValueType> void LocalMatrix<ValueType>::Invert()
{
    log_debug(this, "LocalMatrix::Invert()");

    this->inplace_("Invert", dispatch::in(DENSE),
                   [](BaseMatrix<ValueType>* m) { return m->Invert(); });
}

template <typename ValueType>
void LocalMatrix<ValueType>::QRSolve(const LocalVector<ValueType>& in,
                                     LocalVector<ValueType>* out) const
{
    log_debug(this, "LocalMatrix::QRSolve()", &in, out);

    // in has one entry per row and out one per column, so tall systems solve
    // in the least-squares sense.
    velquin_assert(out != NULL);
    velquin_assert(in.GetSize() == this->GetM());
    velquin_assert(out->GetSize() == this->GetN());
    VELQUIN_ASSERT_IN_OUT_SIDE;

    auto hooks = solve_with(out, no_analysis());
    // The hooks from solve_with are adjusted before the dispatch, because a QR solve needs the
    // dense form and not the CSR form the triangular solves use.
    hooks.fallback = DENSE;

    this->const_("QRSolve", hooks,
                 [&](BaseMatrix<ValueType>* m, const BaseVector<ValueType>& v) {
                     // v is supplied by the dispatcher, since in is const and cannot be moved,
                     // whereas out is moved by the hooks. That is why out->vector_ is looked up
                     // here, at the time of the call, and not earlier.
                     return m->QRSolve(v, out->vector_);
                 },
                 in);
}

// beta is a second result besides vec. It is captured by reference, so the attempt that runs
// writes straight into the variable of the caller.
template <typename ValueType>
void LocalMatrix<ValueType>::Householder(int idx, ValueType& beta,
                                         LocalVector<ValueType>* vec) const
{
    log_debug(this, "LocalMatrix::Householder()", idx, beta, vec);

    velquin_assert(idx >= 0);
    velquin_assert(vec != NULL);

    auto hooks = solve_with(vec, no_analysis());
    hooks.fallback = DENSE;

    this->const_("Householder", hooks, [&](BaseMatrix<ValueType>* m) {
        return m->Householder(idx, beta, vec->vector_);
    });
}

// Approximate inverses

template <typename ValueType>
void LocalMatrix<ValueType>::FSAI(int power, const LocalMatrix<ValueType>* pattern)
{
    log_debug(this, "LocalMatrix::FSAI()", power, pattern);

    velquin_assert(power > 0);
    // The matrix is overwritten by its approximate inverse while the pattern is still being read,
    // so the two must be different objects. NULL passes and means that no separate pattern is
    // given.
    velquin_assert(pattern != this);
    velquin_assert(this->GetM() == this->GetN());

    if(this->GetNnz() <= 0)
    {
        return;
    }

    if(pattern != NULL)
    {
        // The first attempt hands pattern->matrix_ directly to the backend object of this matrix,
        // so both must be on the same side.
        velquin_assert(((this->matrix_ == this->matrix_host_)
                        && (pattern->matrix_ == pattern->matrix_host_))
                       || ((this->matrix_ == this->matrix_accel_)
                           && (pattern->matrix_ == pattern->matrix_accel_)));
    }

    // The first attempt is made by hand, not through inplace_, because the two attempts need
    // different pattern objects: this one takes the caller's pattern as it is, the fall-back takes
    // a converted copy.
    if(this->matrix_->FSAI(power, (pattern != NULL) ? pattern->matrix_ : NULL))
    {
        return;
    }

    // The host attempt reads a host CSR copy of the pattern, whatever its format and side.
    dispatch::hooks hooks = dispatch::in(CSR);
    this->fallback_inplace_("FSAI", hooks, [&](BaseMatrix<ValueType>* m) {
        if(pattern == NULL)
        {
            return m->FSAI(power, NULL);
        }

        LocalMatrix<ValueType> pattern_host;
        // The copy gets the format and block dimension of the pattern first, so that CopyFrom
        // works between equal formats; only then is it turned into CSR. The pattern of the caller
        // is const and stays unchanged.
        pattern_host.ConvertTo(pattern->GetFormat(), pattern->GetBlockDimension());
        pattern_host.CopyFrom(*pattern);
        pattern_host.ConvertTo(CSR, 1);

        // The result is computed before pattern_host is destroyed at the end of the lambda, so the
        // copy lives exactly as long as this call needs it.
        return m->FSAI(power, pattern_host.matrix_);
    });
}

template <typename ValueType> void LocalMatrix<ValueType>::SPAI()
{
    log_debug(this, "LocalMatrix::SPAI()");

    // The matrix must be square; this is checked even for an empty one.
    velquin_assert(this->GetM() == this->GetN());

    this->inplace_("SPAI", dispatch::in(CSR), [](BaseMatrix<ValueType>* m) { return m->SPAI(); });
}

// Analyses: no fall-back; a backend object without one ends the program.

template <typename ValueType>
bool LocalMatrix<ValueType>::unit_diag_of_(const unit_diag_& u) const
{
    // The flag counts only for the backend object that was analysed. If matrix_ now points to
    // another object, for example after a move to the other side, the answer is false and the
    // diagonal is treated as stored.
    return (u.on == this->matrix_) && u.unit;
}

// Runs the given backend analysis and then records the object and the flag in u, for the solves to
// pass on to a host copy. An empty matrix is neither analysed nor recorded.
template <typename ValueType>
void LocalMatrix<ValueType>::analyse_unit_(const char* name, unit_diag_& u, bool diag_unit,
                                           void (BaseMatrix<ValueType>::*analyse)(bool))
{
    log_debug(this, name, diag_unit);

    if(this->GetNnz() > 0)
    {
        (this->matrix_->*analyse)(diag_unit);
        u.on = this->matrix_;
        u.unit = diag_unit;
    }
}

// Calls any backend member without arguments, so it serves the analyses that take no diag_unit as
// well as the clears. u is NULL where no flag is remembered.
template <typename ValueType>
void LocalMatrix<ValueType>::analyse_clear_(unit_diag_* u, void (BaseMatrix<ValueType>::*clear)())
{
    // The record is reset even if the matrix is empty by now, so an old flag cannot outlive the
    // clear.
    if(u != NULL)
    {
        *u = unit_diag_();
    }

    if(this->GetNnz() > 0)
    {
        (this->matrix_->*clear)();
    }
}

// NAME is used three times: as the method, in the log text and as the BaseMatrix member, which
// must therefore have the same name and take no arguments. UNIT is pasted into the method body,
// which is why it may mention this.
#define VELQUIN_ANALYSIS(NAME, UNIT)                                \
    template <typename ValueType> void LocalMatrix<ValueType>::NAME() \
    {                                                               \
        log_debug(this, "LocalMatrix::" #NAME "()");                \
        this->analyse_clear_(UNIT, &BaseMatrix<ValueType>::NAME);   \
    }

VELQUIN_ANALYSIS(LUAnalyse, NULL)
VELQUIN_ANALYSIS(LUAnalyseClear, NULL)
VELQUIN_ANALYSIS(LLAnalyse, NULL)
VELQUIN_ANALYSIS(LLAnalyseClear, NULL)
VELQUIN_ANALYSIS(LAnalyseClear, &this->l_unit_)
VELQUIN_ANALYSIS(UAnalyseClear, &this->u_unit_)
VELQUIN_ANALYSIS(ItLUAnalyse, NULL)
VELQUIN_ANALYSIS(ItLUAnalyseClear, NULL)
VELQUIN_ANALYSIS(ItLLAnalyse, NULL)
VELQUIN_ANALYSIS(ItLLAnalyseClear, NULL)
VELQUIN_ANALYSIS(ItLAnalyseClear, &this->itl_unit_)
VELQUIN_ANALYSIS(ItUAnalyseClear, &this->itu_unit_)
#undef VELQUIN_ANALYSIS

template <typename ValueType> void LocalMatrix<ValueType>::LAnalyse(bool diag_unit)
{
    // Lower, upper and the two iterative analyses each have their own record. After LAnalyse(true)
    // and UAnalyse(false), the usual pair for LU factors, LSolve still sees true and USolve false.
    this->analyse_unit_("LocalMatrix::LAnalyse()", this->l_unit_, diag_unit,
                        &BaseMatrix<ValueType>::LAnalyse);
}

template <typename ValueType> void LocalMatrix<ValueType>::UAnalyse(bool diag_unit)
{
    this->analyse_unit_("LocalMatrix::UAnalyse()", this->u_unit_, diag_unit,
                        &BaseMatrix<ValueType>::UAnalyse);
}

template <typename ValueType> void LocalMatrix<ValueType>::ItLAnalyse(bool diag_unit)
{
    this->analyse_unit_("LocalMatrix::ItLAnalyse()", this->itl_unit_, diag_unit,
                        &BaseMatrix<ValueType>::ItLAnalyse);
}

template <typename ValueType> void LocalMatrix<ValueType>::ItUAnalyse(bool diag_unit)
{
    this->analyse_unit_("LocalMatrix::ItUAnalyse()", this->itu_unit_, diag_unit,
                        &BaseMatrix<ValueType>::ItUAnalyse);
}

// Exact solves: the host copy in CSR; LUSolve tries the copy's own format
// first; LSolve and USolve analyse the copy with the remembered diag_unit.

template <typename ValueType>
void LocalMatrix<ValueType>::LUSolve(const LocalVector<ValueType>& in,
                                     LocalVector<ValueType>* out) const
{
    log_debug(this, "LocalMatrix::LUSolve()", &in, out);

    VELQUIN_ASSERT_SOLVE_SIZES;
    VELQUIN_ASSERT_IN_OUT_SIDE;

    auto hooks = solve_with(out, no_analysis());
    // Has the copy tried in its own format before it is converted to CSR, so a backend format with
    // its own LUSolve can still be used.
    hooks.own_format_first = true;

    this->const_("LUSolve", hooks,
                 [&](BaseMatrix<ValueType>* m, const BaseVector<ValueType>& v) {
                     return m->LUSolve(v, out->vector_);
                 },
                 in);
}

template <typename ValueType>
void LocalMatrix<ValueType>::LLSolve(const LocalVector<ValueType>& in,
                                     LocalVector<ValueType>* out) const
{
    log_debug(this, "LocalMatrix::LLSolve()", &in, out);

    VELQUIN_ASSERT_SOLVE_SIZES;
    VELQUIN_ASSERT_IN_OUT_SIDE;

    this->const_("LLSolve", solve_with(out, no_analysis()),
                 [&](BaseMatrix<ValueType>* m, const BaseVector<ValueType>& v) {
                     return m->LLSolve(v, out->vector_);
                 },
                 in);
}

template <typename ValueType>
void LocalMatrix<ValueType>::LLSolve(const LocalVector<ValueType>& in,
                                     const LocalVector<ValueType>& inv_diag,
                                     LocalVector<ValueType>* out) const
{
    log_debug(this, "LocalMatrix::LLSolve()", &in, &inv_diag, out);

    VELQUIN_ASSERT_SOLVE_SIZES;
    VELQUIN_ASSERT_IN_DIAG_OUT_SIDE;

    // in and inv_diag are both passed after the lambda and come back as v and d. The solve reads
    // both, so each must be on the side of m.
    this->const_("LLSolve", solve_with(out, no_analysis()),
                 [&](BaseMatrix<ValueType>* m, const BaseVector<ValueType>& v,
                     const BaseVector<ValueType>& d) { return m->LLSolve(v, d, out->vector_); },
                 in, inv_diag);
}

template <typename ValueType>
void LocalMatrix<ValueType>::LSolve(const LocalVector<ValueType>& in,
                                    LocalVector<ValueType>* out) const
{
    log_debug(this, "LocalMatrix::LSolve()", &in, out);

    VELQUIN_ASSERT_SOLVE_SIZES;
    VELQUIN_ASSERT_IN_OUT_SIDE;

    // The flag is read here, before the dispatch, and captured by value. The record names the
    // backend object of this matrix, so a lookup on the copy would not match. After LAnalyse(true)
    // the copy gets LAnalyse(true); without a matching analysis it gets LAnalyse(false).
    const bool unit = this->unit_diag_of_(this->l_unit_);
    this->const_("LSolve", solve_with(out, [unit](LocalMatrix<ValueType>& m) {
                     m.LAnalyse(unit);
                 }),
                 [&](BaseMatrix<ValueType>* m, const BaseVector<ValueType>& v) {
                     return m->LSolve(v, out->vector_);
                 },
                 in);
}

template <typename ValueType>
void LocalMatrix<ValueType>::USolve(const LocalVector<ValueType>& in,
                                    LocalVector<ValueType>* out) const
{
    log_debug(this, "LocalMatrix::USolve()", &in, out);

    VELQUIN_ASSERT_SOLVE_SIZES;
    VELQUIN_ASSERT_IN_OUT_SIDE;

    // Same as in LSolve, but with the record of the upper triangle, so the two solves can differ
    // in their diagonal.
    const bool unit = this->unit_diag_of_(this->u_unit_);
    this->const_("USolve", solve_with(out, [unit](LocalMatrix<ValueType>& m) {
                     m.UAnalyse(unit);
                 }),
                 [&](BaseMatrix<ValueType>* m, const BaseVector<ValueType>& v) {
                     return m->USolve(v, out->vector_);
                 },
                 in);
}

// Tries one direct triangular solve without const_: nothing is moved, converted or copied, and no
// analysis record is read, as diag_unit comes from the caller. False tells the caller to take
// another way. Wrong sizes are not answered with false; they fail the assertions.
template <typename ValueType>
bool LocalMatrix<ValueType>::try_triangle_solve_(bool lower, bool diag_unit,
                                                 const LocalVector<ValueType>& in,
                                                 LocalVector<ValueType>* out) const
{
    VELQUIN_ASSERT_SOLVE_SIZES;

    if(this->GetFormat() != CSR)
    {
        return false;
    }
    // The CSR class of the matrix's side, with both vectors on that side.
    const auto solve = [&](const auto* csr, const BaseVector<ValueType>* in_side,
                           const BaseVector<ValueType>* out_side) {
        // A vector on the other side gives false here, where LSolve and USolve would fail their
        // side assertion.
        if(in.vector_ != in_side || out->vector_ != out_side)
        {
            return false;
        }
        // The side test comes first, so an empty matrix with misplaced vectors still gives false.
        // With matching vectors it counts as solved and out is not written.
        if(this->GetNnz() <= 0)
        {
            return true;
        }
        // csr is NULL when the cast below did not find the expected class, which must be tested
        // before the call. Otherwise the backend itself decides through its return value.
        return csr != NULL && csr->TriangleSolve(lower, diag_unit, *in.vector_, out->vector_);
    };
    // The lambda is generic in csr because the host and accelerator CSR classes are different
    // types; each branch pairs its class with the vector pointers of the same side.
    if(this->is_host_())
    {
        return solve(dynamic_cast<const HostMatrixCSR<ValueType>*>(this->matrix_),
                     in.vector_host_, out->vector_host_);
    }
    return solve(dynamic_cast<const TORQAcceleratorMatrixCSR<ValueType>*>(this->matrix_),
                 in.vector_accel_, out->vector_accel_);
}

template <typename ValueType>
bool LocalMatrix<ValueType>::TryLSolve(bool diag_unit, const LocalVector<ValueType>& in,
                                       LocalVector<ValueType>* out) const
{
    log_debug(this, "LocalMatrix::TryLSolve()", diag_unit, &in, out);

    // true selects the lower triangle; TryUSolve passes false to the same helper.
    return this->try_triangle_solve_(true, diag_unit, in, out);
}

template <typename ValueType>
bool LocalMatrix<ValueType>::TryUSolve(bool diag_unit, const LocalVector<ValueType>& in,
                                       LocalVector<ValueType>* out) const
{
    log_debug(this, "LocalMatrix::TryUSolve()", diag_unit, &in, out);

    return this->try_triangle_solve_(false, diag_unit, in, out);
}

// Iterative solves: the host copy in CSR is analysed before its solve.

template <typename ValueType>
void LocalMatrix<ValueType>::ItLUSolve(int max_iter, double tolerance, bool use_tol,
                                       const LocalVector<ValueType>& in,
                                       LocalVector<ValueType>* out) const
{
    log_debug(this, "LocalMatrix::ItLUSolve()", max_iter, tolerance, use_tol, &in, out);

    VELQUIN_ASSERT_SOLVE_SIZES;
    VELQUIN_ASSERT_ITERATION(max_iter, tolerance, use_tol);
    VELQUIN_ASSERT_IN_OUT_SIDE;

    // The hook analyses the copy, not this matrix, because an analysis belongs to one backend
    // object and the copy starts without any. The iteration arguments are captured by reference,
    // which holds since the lambda is used only during this call.
    this->const_("ItLUSolve",
                 solve_with(out, [](LocalMatrix<ValueType>& m) { m.ItLUAnalyse(); }),
                 [&](BaseMatrix<ValueType>* m, const BaseVector<ValueType>& v) {
                     return m->ItLUSolve(max_iter, tolerance, use_tol, v, out->vector_);
                 },
                 in);
}

template <typename ValueType>
void LocalMatrix<ValueType>::ItLLSolve(int max_iter, double tolerance, bool use_tol,
                                       const LocalVector<ValueType>& in,
                                       LocalVector<ValueType>* out) const
{
    log_debug(this, "LocalMatrix::ItLLSolve()", max_iter, tolerance, use_tol, &in, out);

    VELQUIN_ASSERT_SOLVE_SIZES;
    VELQUIN_ASSERT_ITERATION(max_iter, tolerance, use_tol);
    VELQUIN_ASSERT_IN_OUT_SIDE;

    // The LL variant needs its own analysis on the copy, ItLLAnalyse; the one made for ItLUSolve
    // is a separate step.
    this->const_("ItLLSolve",
                 solve_with(out, [](LocalMatrix<ValueType>& m) { m.ItLLAnalyse(); }),
                 [&](BaseMatrix<ValueType>* m, const BaseVector<ValueType>& v) {
                     return m->ItLLSolve(max_iter, tolerance, use_tol, v, out->vector_);
                 },
                 in);
}

template <typename ValueType>
void LocalMatrix<ValueType>::ItLLSolve(int max_iter, double tolerance, bool use_tol,
                                       const LocalVector<ValueType>& in,
                                       const LocalVector<ValueType>& inv_diag,
                                       LocalVector<ValueType>* out) const
{
    log_debug(this, "LocalMatrix::ItLLSolve()", max_iter, tolerance, use_tol, &in, &inv_diag,
              out);

    VELQUIN_ASSERT_SOLVE_SIZES;
    VELQUIN_ASSERT_ITERATION(max_iter, tolerance, use_tol);
    VELQUIN_ASSERT_IN_DIAG_OUT_SIDE;

    // The host CSR solve does not read inv_diag: it is handed over as it is.
    this->const_("ItLLSolve",
                 solve_with(out, [](LocalMatrix<ValueType>& m) { m.ItLLAnalyse(); }),
                 [&](BaseMatrix<ValueType>* m, const BaseVector<ValueType>& v) {
                     return m->ItLLSolve(max_iter, tolerance, use_tol, v, *inv_diag.vector_,
                                         out->vector_);
                 },
                 in);
}

template <typename ValueType>
void LocalMatrix<ValueType>::ItLSolve(int max_iter, double tolerance, bool use_tol,
                                      const LocalVector<ValueType>& in,
                                      LocalVector<ValueType>* out) const
{
    log_debug(this, "LocalMatrix::ItLSolve()", max_iter, tolerance, use_tol, &in, out);

    VELQUIN_ASSERT_SOLVE_SIZES;
    VELQUIN_ASSERT_ITERATION(max_iter, tolerance, use_tol);
    VELQUIN_ASSERT_IN_OUT_SIDE;

    // Reads the record of ItLAnalyse, not that of LAnalyse. Calling only LAnalyse(true) beforehand
    // leaves unit false here.
    const bool unit = this->unit_diag_of_(this->itl_unit_);
    this->const_("ItLSolve",
                 solve_with(out, [unit](LocalMatrix<ValueType>& m) { m.ItLAnalyse(unit); }),
                 [&](BaseMatrix<ValueType>* m, const BaseVector<ValueType>& v) {
                     return m->ItLSolve(max_iter, tolerance, use_tol, v, out->vector_);
                 },
                 in);
}

template <typename ValueType>
void LocalMatrix<ValueType>::ItUSolve(int max_iter, double tolerance, bool use_tol,
                                      const LocalVector<ValueType>& in,
                                      LocalVector<ValueType>* out) const
{
    log_debug(this, "LocalMatrix::ItUSolve()", max_iter, tolerance, use_tol, &in, out);

    VELQUIN_ASSERT_SOLVE_SIZES;
    VELQUIN_ASSERT_ITERATION(max_iter, tolerance, use_tol);
    VELQUIN_ASSERT_IN_OUT_SIDE;

    // Looked up before the dispatch as in USolve, but from the record that ItUAnalyse fills.
    const bool unit = this->unit_diag_of_(this->itu_unit_);
    this->const_("ItUSolve",
                 solve_with(out, [unit](LocalMatrix<ValueType>& m) { m.ItUAnalyse(unit); }),
                 [&](BaseMatrix<ValueType>* m, const BaseVector<ValueType>& v) {
                     return m->ItUSolve(max_iter, tolerance, use_tol, v, out->vector_);
                 },
                 in);
}

#undef VELQUIN_ASSERT_ITERATION
#undef VELQUIN_ASSERT_SOLVE_SIZES
#undef VELQUIN_ASSERT_IN_DIAG_OUT_SIDE
#undef VELQUIN_ASSERT_IN_OUT_SIDE

// The member definitions live in this source file, so other sources can link only against the
// value types instantiated here. A new type has to be added to the list behind
// VELQUIN_FOR_FLOAT_TYPES.
#define VELQUIN_INSTANTIATE(T) template class LocalMatrix<T>;
VELQUIN_FOR_FLOAT_TYPES(VELQUIN_INSTANTIATE)
#undef VELQUIN_INSTANTIATE
} // namespace velquin
