/*
 * Solves a symmetric system by conjugate residuals, where each step minimises the residual along
 * the direction instead of the energy error. The first step is written out before the loop because
 * it has no earlier rho to form beta from. Later passes apply the operator once, to r_, and obtain
 * the image of the direction by recurrence. The preconditioned solve carries two residuals: r_,
 * the preconditioned one that drives the directions, and t_, the plain one that the stop tests
 * see.
 */
#include "solvers/krylov/cr.hpp"

#include "solvers/solver_pairs.hpp"

namespace velquin
{
template <class OperatorType, class VectorType, typename ValueType>
CR<OperatorType, VectorType, ValueType>::CR()
{
    log_debug(this, "CR::CR()");

    // z_ and t_ take part only in the preconditioned solve.
    this->AddWork_(&this->z_, "z", true);
    this->AddWork_(&this->t_, "t", true);
    this->AddWork_(&this->r_, "r", false);
    this->AddWork_(&this->p_, "p", false);
    this->AddWork_(&this->q_, "q", false);
    this->AddWork_(&this->v_, "v", false);
}

template <class OperatorType, class VectorType, typename ValueType>
CR<OperatorType, VectorType, ValueType>::~CR()
{
    log_debug(this, "CR::~CR()");

    this->Clear();
}

template <class OperatorType, class VectorType, typename ValueType>
void CR<OperatorType, VectorType, ValueType>::Print() const
{
    this->PrintNamed_("CR solver", "PCR solver, with preconditioner:");
}

template <class OperatorType, class VectorType, typename ValueType>
void CR<OperatorType, VectorType, ValueType>::PrintStart_() const
{
    this->PrintNamed_("CR (non-precond) linear solver starts",
                      "PCR solver starts, with preconditioner:");
}

template <class OperatorType, class VectorType, typename ValueType>
void CR<OperatorType, VectorType, ValueType>::PrintEnd_() const
{
    LOG_INFO((this->precond_ == NULL ? "CR (non-precond) ends" : "PCR ends"));
}

template <class OperatorType, class VectorType, typename ValueType>
void CR<OperatorType, VectorType, ValueType>::SolveNonPrecond_(const VectorType& rhs,
                                                               VectorType*       x)
{
    log_debug(this, "CR::SolveNonPrecond_()", " #*# begin", (const void*)&rhs, x);

    this->CheckSolve_(rhs, x, false);

    const OperatorType* op = this->op_;

    op->Apply(*x, &this->r_);
    this->r_.ScaleAdd(static_cast<ValueType>(-1), rhs);
    this->p_.CopyFrom(this->r_);

    if(!this->iter_ctrl_.InitResidual(this->Abs_(this->Norm_(this->r_))))
    {
        log_debug(this, "CR::SolveNonPrecond_()", " #*# end");
        return;
    }

    op->Apply(this->r_, &this->v_);
    ValueType rho = this->r_.DotNonConj(this->v_);

    op->Apply(this->p_, &this->q_);
    // With symmetric A this minimises the norm of r_ - alpha * q_. For 2 x = 4 from x = 0, r_ = 4,
    // v_ = q_ = 8, rho = 32 and alpha = 32 / 64 = 0.5, so x becomes 2 and r_ becomes 0.
    ValueType alpha = rho / this->q_.DotNonConj(this->q_);

    x->AddScale(this->p_, alpha);
    this->r_.AddScale(this->q_, -alpha);

    bool stop = this->CheckRecurrence_(rhs, *x, &this->r_);
    ValueType rho_old = rho;

    while(!stop)
    {
        // v_ must be renewed from the updated r_ before rho and q_ use it.
        op->Apply(this->r_, &this->v_);
        rho                  = this->r_.DotNonConj(this->v_);
        const ValueType beta = rho / rho_old;

        this->p_.ScaleAdd(beta, this->r_);
        // Since A (beta p + r) = beta A p + A r, q_ stays the image of p_ without a second
        // operator application. Both lines must use the same beta.
        this->q_.ScaleAdd(beta, this->v_);

        alpha = rho / this->q_.DotNonConj(this->q_);

        x->AddScale(this->p_, alpha);
        this->r_.AddScale(this->q_, -alpha);

        stop    = this->CheckRecurrence_(rhs, *x, &this->r_);
        rho_old = rho;
    }

    log_debug(this, "CR::SolveNonPrecond_()", " #*# end");
}

template <class OperatorType, class VectorType, typename ValueType>
void CR<OperatorType, VectorType, ValueType>::SolvePrecond_(const VectorType& rhs, VectorType* x)
{
    log_debug(this, "CR::SolvePrecond_()", " #*# begin", (const void*)&rhs, x);

    this->CheckSolve_(rhs, x, true);

    const OperatorType* op = this->op_;

    op->Apply(*x, &this->z_);
    this->z_.ScaleAdd(static_cast<ValueType>(-1), rhs);

    this->precond_->SolveZeroSol(this->z_, &this->r_);
    this->p_.CopyFrom(this->r_);
    // z_ holds rhs - A x at this point and is soon reused for M^-1 q_, so the plain residual is
    // saved in t_ first.
    this->t_.CopyFrom(this->z_);

    // The initial test uses the plain residual, so it measures the same quantity as the later
    // checks on t_.
    if(!this->iter_ctrl_.InitResidual(this->Abs_(this->Norm_(this->t_))))
    {
        log_debug(this, "CR::SolvePrecond_()", " #*# end");
        return;
    }

    op->Apply(this->r_, &this->v_);
    ValueType rho = this->r_.DotNonConj(this->v_);

    op->Apply(this->p_, &this->q_);
    this->precond_->SolveZeroSol(this->q_, &this->z_);
    // The denominator is q . M^-1 q, the preconditioned counterpart of q . q. For 2 x = 4 with M =
    // 2, r_ = 2, rho = 8, q_ = 4, z_ = 2 and alpha = 8 / 8 = 1, so x reaches 2.
    ValueType alpha = rho / this->q_.DotNonConj(this->z_);

    x->AddScale(this->p_, alpha);
    // Both residuals take the same alpha, r_ along M^-1 q_ and t_ along q_, which keeps r_ = M^-1
    // t_ without solving for it.
    this->r_.AddScale(this->z_, -alpha);
    this->t_.AddScale(this->q_, -alpha);

    bool stop = this->CheckRecurrence_(rhs, *x, &this->t_);
    ValueType rho_old = rho;

    while(!stop)
    {
        op->Apply(this->r_, &this->v_);
        rho                  = this->r_.DotNonConj(this->v_);
        const ValueType beta = rho / rho_old;

        this->p_.ScaleAdd(beta, this->r_);
        this->q_.ScaleAdd(beta, this->v_);

        // The preconditioner is applied to the updated q_, once per pass, and its result serves
        // both alpha and the step of r_.
        this->precond_->SolveZeroSol(this->q_, &this->z_);
        alpha = rho / this->q_.DotNonConj(this->z_);

        x->AddScale(this->p_, alpha);
        this->r_.AddScale(this->z_, -alpha);
        this->t_.AddScale(this->q_, -alpha);

        stop    = this->CheckRecurrence_(rhs, *x, &this->t_);
        rho_old = rho;
    }

    log_debug(this, "CR::SolvePrecond_()", " #*# end");
}

#define VELQUIN_SOLVER_CLASS CR
VELQUIN_INSTANTIATE_ALL_PAIRS
VELQUIN_INSTANTIATE_GLOBAL_PAIRS
#undef VELQUIN_SOLVER_CLASS
} // namespace velquin
