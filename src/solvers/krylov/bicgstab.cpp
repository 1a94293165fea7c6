/*
 * Solves a linear system with two corrections per pass: one along a search direction, then one
 * along the half-step residual. Both solve entry points check their input and run the same loop,
 * differing only in the work vectors they hand over as mp and ms. The preconditioner is applied to
 * directions and not to the residual itself, so r_ follows the residual of the original system.
 * The starting residual stays unchanged in r0_ and is the fixed test vector behind rho and alpha.
 */
#include "solvers/krylov/bicgstab.hpp"

#include "solvers/solver_pairs.hpp"
#include "solvers/solver_scalar.hpp"

namespace velquin
{
template <class OperatorType, class VectorType, typename ValueType>
BiCGStab<OperatorType, VectorType, ValueType>::BiCGStab()
{
    log_debug(this, "BiCGStab::BiCGStab()");

    // The flag is true for the two vectors that the unpreconditioned path leaves untouched.
    this->AddWork_(&this->v_, "v", true);
    this->AddWork_(&this->z_, "z", true);
    this->AddWork_(&this->r_, "r", false);
    this->AddWork_(&this->r0_, "r0", false);
    this->AddWork_(&this->p_, "p", false);
    this->AddWork_(&this->q_, "q", false);
    this->AddWork_(&this->t_, "t", false);
}

template <class OperatorType, class VectorType, typename ValueType>
BiCGStab<OperatorType, VectorType, ValueType>::~BiCGStab()
{
    log_debug(this, "BiCGStab::~BiCGStab()");

    this->Clear();
}

template <class OperatorType, class VectorType, typename ValueType>
void BiCGStab<OperatorType, VectorType, ValueType>::Print() const
{
    this->PrintNamed_("BiCGStab solver", "PBiCGStab solver, with preconditioner:");
}

template <class OperatorType, class VectorType, typename ValueType>
void BiCGStab<OperatorType, VectorType, ValueType>::PrintStart_() const
{
    this->PrintNamed_("BiCGStab (non-precond) linear solver starts",
                      "PBiCGStab solver starts, with preconditioner:");
}

template <class OperatorType, class VectorType, typename ValueType>
void BiCGStab<OperatorType, VectorType, ValueType>::PrintEnd_() const
{
    LOG_INFO((this->precond_ == NULL ? "BiCGStab (non-precond) ends" : "PBiCGStab ends"));
}

// With M = NULL the unpreconditioned recurrence: the preconditioned directions
// are the plain ones.
template <class OperatorType, class VectorType, typename ValueType>
void BiCGStab<OperatorType, VectorType, ValueType>::SolveNonPrecond_(const VectorType& rhs,
                                                                     VectorType*       x)
{
    log_debug(this, "BiCGStab::SolveNonPrecond_()", " #*# begin", (const void*)&rhs, x);

    this->CheckSolve_(rhs, x, false);
    // mp and ms alias p_ and r_ here, so every update of those two shows through at once and no
    // copy is needed.
    this->Iterate_(rhs, x, this->p_, this->r_);

    log_debug(this, "BiCGStab::SolveNonPrecond_()", " #*# end");
}

template <class OperatorType, class VectorType, typename ValueType>
void BiCGStab<OperatorType, VectorType, ValueType>::SolvePrecond_(const VectorType& rhs,
                                                                  VectorType*       x)
{
    log_debug(this, "BiCGStab::SolvePrecond_()", " #*# begin", (const void*)&rhs, x);

    this->CheckSolve_(rhs, x, true);
    // z_ and v_ have their own storage, so the loop must refill z_ after p_ changes and v_ after
    // the half step.
    this->Iterate_(rhs, x, this->z_, this->v_);

    log_debug(this, "BiCGStab::SolvePrecond_()", " #*# end");
}

template <class OperatorType, class VectorType, typename ValueType>
void BiCGStab<OperatorType, VectorType, ValueType>::Iterate_(const VectorType& rhs,
                                                             VectorType*       x,
                                                             VectorType&       mp,
                                                             VectorType&       ms)
{
    const OperatorType* op      = this->op_;
    const bool          precond = this->precond_ != NULL;

    op->Apply(*x, &this->r0_);
    this->r0_.ScaleAdd(static_cast<ValueType>(-1), rhs);

    if(!this->iter_ctrl_.InitResidual(this->Abs_(this->Norm_(this->r0_))))
    {
        return;
    }

    this->r_.CopyFrom(this->r0_);
    // r_ still equals r0_, so this is also r0_ . r_, the form rho takes in later passes.
    ValueType rho = this->r_.Dot(this->r_);
    this->p_.CopyFrom(this->r_);
    if(precond)
    {
        this->precond_->SolveZeroSol(this->r_, &this->z_);
    }

    while(true)
    {
        op->Apply(mp, &this->q_);
        const ValueType alpha = rho / this->r0_.Dot(this->q_);
        this->r_.AddScale(this->q_, -alpha);

        if(precond)
        {
            this->precond_->SolveZeroSol(this->r_, &this->v_);
        }
        op->Apply(ms, &this->t_);

        // This omega minimises the norm of r_ - omega * t_. With t_ = (1, 1) and r_ = (2, 0) it is
        // 2 / 2 = 1, leaving (1, -1), which is orthogonal to t_.
        const ValueType omega = this->t_.Dot(this->r_) / this->t_.Dot(this->t_);

        // If the half step already removed the whole residual, t_ is zero and 0 / 0 gives NaN, so
        // this branch also catches exact convergence.
        if(scalar_is_zero(omega) || scalar_is_nan(omega) || scalar_is_inf(omega))
        {
            LOG_INFO("BiCGStab omega == 0 || Nan || Inf !!! Updated solution only in p-direction");

            // x must move before p_ is reused to hold the recomputed residual, because without a
            // preconditioner mp is p_ itself.
            x->AddScale(mp, alpha);
            op->Apply(*x, &this->p_);
            this->p_.ScaleAdd(static_cast<ValueType>(-1), rhs);
            this->CheckResidual_(this->p_);
            return;
        }

        x->ScaleAdd2(static_cast<ValueType>(1), mp, alpha, ms, omega);
        this->r_.AddScale(this->t_, -omega);

        if(this->CheckRecurrence_(rhs, *x, &this->r_))
        {
            return;
        }

        const ValueType rho_old = rho;
        rho                     = this->r0_.Dot(this->r_);

        // Going on with a zero rho would make the next alpha zero and the beta after that a
        // division by zero. x already holds the full update of this pass.
        if(scalar_is_zero(rho))
        {
            LOG_INFO("BiCGStab rho == 0 !!!");
            return;
        }

        const ValueType beta = (rho / rho_old) * (alpha / omega);
        // Forms p = r + beta * (p - omega * q) in one sweep, with q_ still from the old direction.
        // For rho 2, rho_old 4, alpha 3 and omega 0.5, beta is 0.5 * 6 = 3 and p becomes 3 p - 1.5
        // q + r.
        this->p_.ScaleAdd2(beta, this->q_, -beta * omega, this->r_, static_cast<ValueType>(1));

        if(precond)
        {
            this->precond_->SolveZeroSol(this->p_, &this->z_);
        }
    }
}

#define VELQUIN_SOLVER_CLASS BiCGStab
VELQUIN_INSTANTIATE_ALL_PAIRS
VELQUIN_INSTANTIATE_GLOBAL_PAIRS
#undef VELQUIN_SOLVER_CLASS
} // namespace velquin
