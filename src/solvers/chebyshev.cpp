/*
 * Solves a linear system by Chebyshev iteration, whose step sizes come from two bounds on the
 * spectrum instead of from inner products. Set checks and stores the bounds and has to succeed
 * before a solve; both solve methods assert this and then share Iterate_, which branches on
 * whether a preconditioner is present. Iterate_ moves x along the direction p_, recomputes the
 * residual r_ after each step and lets iter_ctrl_ decide when to stop. Clearing a built solver
 * invalidates the bounds, so Set is needed again.
 */
#include "solvers/chebyshev.hpp"

#include "solvers/solver_pairs.hpp"

#include <cmath>
#include <complex>

namespace velquin
{
namespace
{
    template <typename T>
    bool is_finite(T v)
    {
        return std::isfinite(v);
    }

    // One infinite or NaN part is enough to make a complex bound unusable.
    template <typename T>
    bool is_finite(std::complex<T> v)
    {
        return std::isfinite(v.real()) && std::isfinite(v.imag());
    }

    template <typename T>
    T re(T v)
    {
        return v;
    }

    template <typename T>
    T re(std::complex<T> v)
    {
        return v.real();
    }

    // A real value has imaginary part 0, which sends Set down its real-axis branch for real types.
    template <typename T>
    T im(T)
    {
        return static_cast<T>(0);
    }

    template <typename T>
    T im(std::complex<T> v)
    {
        return v.imag();
    }

    // Bounds off the real axis: does the segment between them hold 0? The
    // scaling by powers of two keeps the product finite.
    template <typename T>
    bool segment_contains_zero(T, T)
    {
        // Set does not get here with real bounds, as im gives 0 for them; the overload lets its
        // other branch compile.
        return false;
    }

    // Divides v by the power of two that brings its larger part into [0.5, 1), so the direction
    // seen from 0 is kept. For 6+2i frexp gives e = 3 and the result is 0.75+0.25i; 0 stays 0.
    template <typename T>
    std::complex<T> scaled(std::complex<T> v)
    {
        int e = 0;
        std::frexp(std::max(std::abs(v.real()), std::abs(v.imag())), &e);
        return std::complex<T>(std::ldexp(v.real(), -e), std::ldexp(v.imag(), -e));
    }

    template <typename T>
    bool segment_contains_zero(std::complex<T> lower, std::complex<T> upper)
    {
        const std::complex<T> a   = scaled(lower);
        const std::complex<T> b   = scaled(upper);
        const std::complex<T> sum = a + b;
        // 0 lies between a and b when conj(a) * b is real and not positive. For 1+i and -2-2i the
        // scaled values are 0.5+0.5i and -0.5-0.5i, and p is -0.5. A bound equal to 0 makes p zero
        // and counts as well.
        const std::complex<T> p   = std::conj(a) * b;
        return (sum.real() == 0 && sum.imag() == 0) || (p.real() <= 0 && p.imag() == 0);
    }
} // namespace

template <class OperatorType, class VectorType, typename ValueType>
Chebyshev<OperatorType, VectorType, ValueType>::Chebyshev()
    : init_lambda_(false)
    , lambda_min_(static_cast<ValueType>(0))
    , lambda_max_(static_cast<ValueType>(0))
{
    log_debug(this, "Chebyshev::Chebyshev()");

    // z_ is the one vector registered with true; Iterate_ touches it only when a preconditioner is
    // present.
    this->AddWork_(&this->z_, "z", true);
    this->AddWork_(&this->r_, "r", false);
    this->AddWork_(&this->p_, "p", false);
}

template <class OperatorType, class VectorType, typename ValueType>
Chebyshev<OperatorType, VectorType, ValueType>::~Chebyshev()
{
    log_debug(this, "Chebyshev::~Chebyshev()");

    this->Clear();
}

template <class OperatorType, class VectorType, typename ValueType>
void Chebyshev<OperatorType, VectorType, ValueType>::Set(ValueType lambda_min,
                                                         ValueType lambda_max)
{
    log_debug(this, "Chebyshev::Set()", lambda_min, lambda_max);

    ValueType lower = lambda_min;
    ValueType upper = lambda_max;

    // Tested before any arithmetic, because an infinite upper bound would pass the sign tests
    // below and reach the step sizes.
    if(!is_finite(lower) || !is_finite(upper))
    {
        LOG_INFO("Chebyshev::Set() the bounds " << lower << " and " << upper << " are not finite");
        FATAL_ERROR(__FILE__, __LINE__);
    }

    bool contains_zero;
    if(im(lower) == 0 && im(upper) == 0)
    {
        // On the real axis: order the bounds and repair a bound at or beyond 0.
        if(re(lower) > re(upper))
        {
            std::swap(lower, upper);
        }

        const ValueType thirty = static_cast<ValueType>(30.0f);
        // A range that starts at or below 0 but ends above it is moved to the positive side: (-1,
        // 30) becomes (1, 30). The mirrored case below turns (-30, 0) into (-30, -1).
        if(re(lower) <= 0 && re(upper) > 0)
        {
            LOG_INFO("*** warning: Chebyshev::Set() the lower bound "
                     << lower << " is not positive, using the upper bound / 30 = "
                     << upper / thirty);
            lower = upper / thirty;
        }
        else if(re(lower) < 0 && re(upper) == 0)
        {
            LOG_INFO("*** warning: Chebyshev::Set() the upper bound is 0 with a negative lower "
                     "bound, using the lower bound / 30 = "
                     << lower / thirty);
            upper = lower / thirty;
        }

        // Two negative bounds are accepted; (0, 0) matches neither repair and is refused through
        // this test.
        contains_zero = !(re(lower) > 0 || re(upper) < 0);
    }
    else
    {
        contains_zero = segment_contains_zero(lower, upper);
    }

    if(contains_zero)
    {
        LOG_INFO("Chebyshev::Set() the segment between the bounds " << lower << " and " << upper
                                                                    << " contains 0");
        FATAL_ERROR(__FILE__, __LINE__);
    }

    this->lambda_min_  = lower;
    this->lambda_max_  = upper;
    this->init_lambda_ = true;
}

template <class OperatorType, class VectorType, typename ValueType>
void Chebyshev<OperatorType, VectorType, ValueType>::Clear()
{
    log_debug(this, "Chebyshev::Clear()");

    // Bounds given to a solver that is not built yet survive this call, since the flag is reset
    // only together with a build.
    if(this->build_ == true)
    {
        IterativeLinearSolver<OperatorType, VectorType, ValueType>::Clear();
        this->init_lambda_ = false;
    }
}

template <class OperatorType, class VectorType, typename ValueType>
void Chebyshev<OperatorType, VectorType, ValueType>::Print() const
{
    this->PrintNamed_("Chebyshev solver", "PChebyshev solver, with preconditioner:");
}

template <class OperatorType, class VectorType, typename ValueType>
void Chebyshev<OperatorType, VectorType, ValueType>::PrintStart_() const
{
    this->PrintNamed_("Chebyshev (non-precond) linear solver starts",
                      "PChebyshev solver starts, with preconditioner:");
}

template <class OperatorType, class VectorType, typename ValueType>
void Chebyshev<OperatorType, VectorType, ValueType>::PrintEnd_() const
{
    LOG_INFO((this->precond_ == NULL ? "Chebyshev (non-precond) ends" : "PChebyshev ends"));
}

template <class OperatorType, class VectorType, typename ValueType>
void Chebyshev<OperatorType, VectorType, ValueType>::SolveNonPrecond_(const VectorType& rhs,
                                                                      VectorType*       x)
{
    log_debug(this, "Chebyshev::SolveNonPrecond_()", " #*# begin", (const void*)&rhs, x);

    this->CheckSolve_(rhs, x, false);
    velquin_assert(this->init_lambda_ == true);
    this->Iterate_(rhs, x);

    log_debug(this, "Chebyshev::SolveNonPrecond_()", " #*# end");
}

template <class OperatorType, class VectorType, typename ValueType>
void Chebyshev<OperatorType, VectorType, ValueType>::SolvePrecond_(const VectorType& rhs,
                                                                   VectorType*       x)
{
    log_debug(this, "Chebyshev::SolvePrecond_()", " #*# begin", (const void*)&rhs, x);

    this->CheckSolve_(rhs, x, true);
    velquin_assert(this->init_lambda_ == true);
    this->Iterate_(rhs, x);

    log_debug(this, "Chebyshev::SolvePrecond_()", " #*# end");
}

template <class OperatorType, class VectorType, typename ValueType>
void Chebyshev<OperatorType, VectorType, ValueType>::Residual_(const VectorType& rhs,
                                                               const VectorType& x)
{
    this->op_->Apply(x, &this->r_);
    this->r_.ScaleAdd(static_cast<ValueType>(-1), rhs);
}

// Each pass derives a new alpha from the previous one, so the first step is done apart. With
// bounds 1 and 3, d = 2 and c = 1: alpha starts at 0.5 and beta at 0.125, then alpha = 1 / (2 -
// 0.125 / 0.5), about 0.571, and beta is about 0.082.
template <class OperatorType, class VectorType, typename ValueType>
void Chebyshev<OperatorType, VectorType, ValueType>::Iterate_(const VectorType& rhs,
                                                              VectorType*       x)
{
    const bool      precond = this->precond_ != NULL;
    const ValueType two     = static_cast<ValueType>(2);
    const ValueType one     = static_cast<ValueType>(1);

    this->Residual_(rhs, *x);
    // False means that the starting x already meets the absolute tolerance or gives a residual
    // that is not finite; x is left as it was.
    if(!this->iter_ctrl_.InitResidual(this->Abs_(this->Norm_(this->r_))))
    {
        return;
    }

    if(precond)
    {
        this->precond_->SolveZeroSol(this->r_, &this->z_);
        this->p_.CopyFrom(this->z_);
    }
    else
    {
        this->p_.CopyFrom(this->r_);
    }

    // The midpoint of the bounds. Set refuses a segment through 0, which keeps this divisor from
    // being 0.
    const ValueType d     = (this->lambda_max_ + this->lambda_min_) / two;
    ValueType       alpha = one / d;

    x->AddScale(this->p_, alpha);

    this->Residual_(rhs, *x);
    if(this->CheckResidual_(this->r_))
    {
        return;
    }

    // Half the distance between the bounds. Equal bounds give c = 0, so beta stays 0, alpha stays
    // 1 / d and the method becomes a fixed-step iteration.
    const ValueType c    = (this->lambda_max_ - this->lambda_min_) / two;
    ValueType       beta = (c * alpha) * (c * alpha) / two;

    while(true)
    {
        if(precond)
        {
            this->precond_->SolveZeroSol(this->r_, &this->z_);
            this->p_.ScaleAdd(beta, this->z_);
        }
        else
        {
            this->p_.ScaleAdd(beta, this->r_);
        }

        // The right side still needs the old alpha together with the beta used for p_ just above,
        // so beta may be updated only after this line.
        alpha = one / (d - beta / alpha);
        x->AddScale(this->p_, alpha);

        // Applying the operator again costs one product a pass, but the stopping test then sees
        // the residual of the actual x, not one carried along by a recurrence.
        this->Residual_(rhs, *x);
        const ValueType res = this->Norm_(this->r_);

        const ValueType half = c * alpha / two;
        beta                 = half * half;

        if(this->iter_ctrl_.CheckResidual(this->Abs_(res), this->index_))
        {
            return;
        }
    }
}

// The member definitions live in this source file, so a type pair has to be instantiated here
// before other sources can link against it.
#define VELQUIN_SOLVER_CLASS Chebyshev
VELQUIN_INSTANTIATE_ALL_PAIRS
VELQUIN_INSTANTIATE_GLOBAL_PAIRS
#undef VELQUIN_SOLVER_CLASS
} // namespace velquin
