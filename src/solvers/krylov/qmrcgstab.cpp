/*
 * Solves a linear system with the BiCGStab recurrence, smoothing each of its two half steps by a
 * quasi-minimal-residual update of x. Both solve hooks check their arguments and then share
 * Iterate_, which picks plain or preconditioned directions by whether precond_ is set. The loop
 * steers by a cheap bound on the residual norm instead of the residual itself. A convergence
 * claimed by that bound is tested against the true residual, and a refuted claim restarts the
 * recurrence from the current x.
 */
#include "solvers/krylov/qmrcgstab.hpp"

#include "solvers/solver_pairs.hpp"
#include "solvers/solver_scalar.hpp"

#include <cmath>

namespace velquin
{
template <class OperatorType, class VectorType, typename ValueType>
QMRCGStab<OperatorType, VectorType, ValueType>::QMRCGStab()
{
    log_debug(this, "QMRCGStab::QMRCGStab()");

    // The flag is true for z_ alone, the one work vector that Iterate_ touches only when a
    // preconditioner is set.
    this->AddWork_(&this->z_, "z", true);
    this->AddWork_(&this->r0_, "r0", false);
    this->AddWork_(&this->r_, "r", false);
    this->AddWork_(&this->p_, "p", false);
    this->AddWork_(&this->t_, "t", false);
    this->AddWork_(&this->v_, "v", false);
    this->AddWork_(&this->d_, "d", false);
}

template <class OperatorType, class VectorType, typename ValueType>
QMRCGStab<OperatorType, VectorType, ValueType>::~QMRCGStab()
{
    log_debug(this, "QMRCGStab::~QMRCGStab()");

    // Cleared here because the work vectors are members of this class and are already destroyed
    // when the base destructor runs.
    this->Clear();
}

template <class OperatorType, class VectorType, typename ValueType>
void QMRCGStab<OperatorType, VectorType, ValueType>::Print() const
{
    this->PrintNamed_("QMRCGStab solver", "PQMRCGStab solver, with preconditioner:");
}

template <class OperatorType, class VectorType, typename ValueType>
void QMRCGStab<OperatorType, VectorType, ValueType>::PrintStart_() const
{
    this->PrintNamed_("QMRCGStab (non-precond) linear solver starts",
                      "PQMRCGStab solver starts, with preconditioner:");
}

template <class OperatorType, class VectorType, typename ValueType>
void QMRCGStab<OperatorType, VectorType, ValueType>::PrintEnd_() const
{
    LOG_INFO((this->precond_ == NULL ? "QMRCGStab (non-precond) ends" : "PQMRCGStab ends"));
}

template <class OperatorType, class VectorType, typename ValueType>
void QMRCGStab<OperatorType, VectorType, ValueType>::SolveNonPrecond_(const VectorType& rhs,
                                                                      VectorType*       x)
{
    log_debug(this, "QMRCGStab::SolveNonPrecond_()", " #*# begin", (const void*)&rhs, x);

    this->CheckSolve_(rhs, x, false);
    this->Iterate_(rhs, x);

    log_debug(this, "QMRCGStab::SolveNonPrecond_()", " #*# end", (const void*)&rhs, x);
}

template <class OperatorType, class VectorType, typename ValueType>
void QMRCGStab<OperatorType, VectorType, ValueType>::SolvePrecond_(const VectorType& rhs,
                                                                   VectorType*       x)
{
    log_debug(this, "QMRCGStab::SolvePrecond_()", " #*# begin", (const void*)&rhs, x);

    this->CheckSolve_(rhs, x, true);
    this->Iterate_(rhs, x);

    log_debug(this, "QMRCGStab::SolvePrecond_()", " #*# end", (const void*)&rhs, x);
}

template <class OperatorType, class VectorType, typename ValueType>
void QMRCGStab<OperatorType, VectorType, ValueType>::Iterate_(const VectorType& rhs,
                                                              VectorType*       x)
{
    const OperatorType* op      = this->op_;
    const bool          precond = this->precond_ != NULL;
    const ValueType     one     = static_cast<ValueType>(1);
    const ValueType     zero    = static_cast<ValueType>(0);

    // The directions the operator is applied to: preconditioned or plain.
    VectorType& mp = precond ? this->z_ : this->p_;
    // With a preconditioner mp and ms are the same vector z_. The second SolveZeroSol of a pass
    // overwrites the first result, so v_ and d_ must have consumed mp before that.
    VectorType& ms = precond ? this->z_ : this->r_;

    op->Apply(*x, &this->r0_);
    // ScaleAdd scales the vector itself and then adds, which turns A x into rhs - A x in place.
    this->r0_.ScaleAdd(static_cast<ValueType>(-1), rhs);
    this->r_.CopyFrom(this->r0_);

    ValueType res_norm = this->Norm_(this->r0_);
    // When the control object declines to iterate, x is returned as it came in.
    if(!this->iter_ctrl_.InitResidual(this->Abs_(res_norm)))
    {
        return;
    }

    ValueType rho      = one;
    ValueType alpha    = one;
    ValueType omega    = one;
    ValueType theta2sq = zero;
    ValueType eta2     = zero;
    ValueType tau2     = res_norm;
    bool      start    = true;

    while(true)
    {
        // From r0 = r = rhs - A x: at the first pass, and again when the true
        // residual refuted a convergence the bound claimed.
        if(start)
        {
            // The first beta after a reset is rho, not zero, so old contents of p_ or v_ would
            // leak into the new direction. Zeroed, they give p_ = r_, and a zero d_ makes the
            // first d_ equal to mp.
            this->p_.Zeros();
            this->v_.Zeros();
            this->d_.Zeros();

            rho      = one;
            alpha    = one;
            omega    = one;
            theta2sq = zero;
            eta2     = zero;
            tau2     = res_norm;
            start    = false;
        }

        const ValueType rho_old = rho;
        rho                     = this->r0_.Dot(this->r_);

        // Forms p = r + beta * (p - omega * v) in place. It needs v_ and omega of the previous
        // pass, so it has to run before the operator is applied to the new direction.
        this->p_.AddScale(this->v_, -omega);
        const ValueType beta = (alpha * rho) / (omega * rho_old);
        this->p_.Scale(beta);
        this->p_.AddScale(this->r_, one);

        if(precond)
        {
            this->precond_->SolveZeroSol(this->p_, &this->z_);
        }
        op->Apply(mp, &this->v_);

        const ValueType r0v = this->r0_.Dot(this->v_);
        // r0v is the divisor of alpha. On this exit x keeps the updates of the earlier passes, and
        // the code after the loop still measures its residual.
        if(scalar_is_zero(r0v))
        {
            LOG_INFO("QMRCGStab break rho_old == 0 !!!");
            break;
        }

        alpha = rho / r0v;
        this->r_.AddScale(this->v_, -alpha);

        this->d_.ScaleAdd(theta2sq * eta2 / alpha, mp);
        // The first smoothing step weighs the new residual norm against the running bound tau2.
        // With tau2 = 2 and a norm of 2, theta1 is 1 and c * c is 0.5, so x moves along d_ by half
        // of alpha and tau1 becomes 2 * 1 * 0.707 = 1.414.
        const ValueType theta1   = this->Norm_(this->r_) / tau2;
        const ValueType theta1sq = theta1 * theta1;
        ValueType       c        = one / std::sqrt(one + theta1sq);
        const ValueType eta1     = c * c * alpha;
        x->AddScale(this->d_, eta1);

        if(precond)
        {
            this->precond_->SolveZeroSol(this->r_, &this->z_);
        }
        op->Apply(ms, &this->t_);
        const ValueType tau1 = tau2 * theta1 * c;

        const ValueType tt = this->t_.Dot(this->t_);
        if(scalar_is_zero(tt))
        {
            LOG_INFO("QMRCGStab omega == 0 !!!");
            const int k = this->iter_ctrl_.GetIterationCount();
            // The second half step is impossible here, so the bound after the first half, tau1, is
            // what gets reported.
            this->iter_ctrl_.CheckResidual(this->Abs_(tau1) * std::sqrt(static_cast<double>(k + 1)),
                                           this->index_);
            break;
        }

        // The minimal-residual step along t: conjugated on t for complex values.
        omega = this->t_.Dot(this->r_) / tt;

        // Without a preconditioner ms is r_ itself, so d_ must take it before the next line
        // subtracts omega * t_ from it.
        this->d_.ScaleAdd(theta1sq * eta1 / omega, ms);
        this->r_.AddScale(this->t_, -omega);
        const ValueType theta2 = this->Norm_(this->r_) / tau1;
        theta2sq               = theta2 * theta2;
        c                      = one / std::sqrt(one + theta2sq);
        eta2                   = c * c * omega;
        x->AddScale(this->d_, eta2);

        const int k = this->iter_ctrl_.GetIterationCount();
        tau2        = tau1 * theta2 * c;
        // tau2 alone is no bound on the residual norm; the square root factor makes it one and
        // grows with the passes. For a count of 3 it is sqrt(4) = 2.
        if(this->iter_ctrl_.CheckResidual(this->Abs_(tau2) * std::sqrt(static_cast<double>(k + 1)),
                                          this->index_))
        {
            if(this->ConfirmResidual_(rhs, *x, &this->r0_))
            {
                break;
            }
            // r0_ now holds the true residual, and it becomes both the recurrence residual and the
            // new shadow vector. The start flag then discards the old directions and scalars at
            // the top of the loop.
            this->r_.CopyFrom(this->r0_);
            res_norm = this->Norm_(this->r0_);
            start    = true;
        }
    }

    // Each way out of the loop arrives here, breakdowns included. r0_ may still be the shadow
    // vector, so the residual is formed afresh from x and checked without counting another
    // iteration.
    op->Apply(*x, &this->r0_);
    this->r0_.ScaleAdd(static_cast<ValueType>(-1), rhs);
    this->iter_ctrl_.CheckResidualNoCount(this->Abs_(this->Norm_(this->r0_)));
}

// The instantiation macros take the class name from this define. The method bodies are visible
// only here, so other translation units can link just the type combinations instantiated below.
#define VELQUIN_SOLVER_CLASS QMRCGStab
VELQUIN_INSTANTIATE_MATRIX_PAIRS
VELQUIN_INSTANTIATE_GLOBAL_PAIRS
#undef VELQUIN_SOLVER_CLASS
} // namespace velquin
