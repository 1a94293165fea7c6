/*
 * Solves a symmetric system by stepping along directions that are conjugate with respect to the
 * operator, using one operator application per pass. The plain and preconditioned solves are
 * separate loops of the same shape: form q = A p, step x and r_ by alpha, test, then build the
 * next direction from the new residual. They differ in that the preconditioned loop takes rho and
 * the direction from z_ = M^-1 r_. A build can also run with an asynchronous flag raised, with
 * Sync as its counterpart.
 */
#include "solvers/krylov/cg.hpp"

#include "solvers/solver_pairs.hpp"

namespace velquin
{
template <class OperatorType, class VectorType, typename ValueType>
CG<OperatorType, VectorType, ValueType>::CG()
{
    log_debug(this, "CG::CG()");

    this->AddWork_(&this->z_, "z", true);
    this->AddWork_(&this->r_, "r", false);
    this->AddWork_(&this->p_, "p", false);
    this->AddWork_(&this->q_, "q", false);
}

template <class OperatorType, class VectorType, typename ValueType>
CG<OperatorType, VectorType, ValueType>::~CG()
{
    log_debug(this, "CG::~CG()");

    this->Clear();
}

template <class OperatorType, class VectorType, typename ValueType>
void CG<OperatorType, VectorType, ValueType>::Print() const
{
    this->PrintNamed_("CG solver", "PCG solver, with preconditioner:");
}

template <class OperatorType, class VectorType, typename ValueType>
void CG<OperatorType, VectorType, ValueType>::PrintStart_() const
{
    this->PrintNamed_("CG (non-precond) linear solver starts",
                      "PCG solver starts, with preconditioner:");
}

template <class OperatorType, class VectorType, typename ValueType>
void CG<OperatorType, VectorType, ValueType>::PrintEnd_() const
{
    LOG_INFO((this->precond_ == NULL ? "CG (non-precond) ends" : "PCG ends"));
}

template <class OperatorType, class VectorType, typename ValueType>
void CG<OperatorType, VectorType, ValueType>::BuildMoveToAcceleratorAsync()
{
    log_debug(this, "CG::BuildMoveToAcceleratorAsync()");

    // The flag is up only for this one Build() call, so a later plain build does not inherit it.
    this->async_build_ = true;
    this->Build();
    this->async_build_ = false;
}

template <class OperatorType, class VectorType, typename ValueType>
void CG<OperatorType, VectorType, ValueType>::Sync()
{
    log_debug(this, "CG::Sync()");

    // z_ belongs to the preconditioned solve, so it is synced only when a preconditioner is set.
    // The other three vectors serve both solves.
    if(this->precond_ != NULL)
    {
        this->precond_->Sync();
        this->z_.Sync();
    }
    this->r_.Sync();
    this->p_.Sync();
    this->q_.Sync();
}

template <class OperatorType, class VectorType, typename ValueType>
void CG<OperatorType, VectorType, ValueType>::SolveNonPrecond_(const VectorType& rhs,
                                                               VectorType*       x)
{
    log_debug(this, "CG::SolveNonPrecond_()", " #*# begin", (const void*)&rhs, x);

    this->CheckSolve_(rhs, x, false);

    const OperatorType* op = this->op_;

    op->Apply(*x, &this->r_);
    // ScaleAdd computes this = factor * this + argument, so the stored A x turns into rhs - A x in
    // place.
    this->r_.ScaleAdd(static_cast<ValueType>(-1), rhs);

    if(!this->iter_ctrl_.InitResidual(this->Abs_(this->Norm_(this->r_))))
    {
        log_debug(this, "CG::SolveNonPrecond_()", " #*# end");
        return;
    }

    this->p_.CopyFrom(this->r_);
    // The unconjugated product suits complex symmetric operators. For r_ = (2, i) it gives 4 - 1 =
    // 3 while the squared norm is 5, so rho cannot stand in for the residual norm.
    ValueType rho = this->r_.DotNonConj(this->r_);

    while(true)
    {
        op->Apply(this->p_, &this->q_);
        // The step length makes the new residual orthogonal to p_. For the scalar system 2 x = 4
        // from x = 0, r_ = p_ = 4, rho = 16, q_ = 8 and alpha = 16 / 32 = 0.5, which gives x = 2
        // and r_ = 0.
        const ValueType alpha = rho / this->p_.DotNonConj(this->q_);
        x->AddScale(this->p_, alpha);
        this->r_.AddScale(this->q_, -alpha);

        if(this->CheckRecurrence_(rhs, *x, &this->r_))
        {
            break;
        }

        const ValueType rho_old = rho;
        rho                     = this->r_.DotNonConj(this->r_);
        // p = r + beta * p keeps the new direction conjugate to the old one. If rho falls from 16
        // to 4, a quarter of the old direction is kept.
        this->p_.ScaleAdd(rho / rho_old, this->r_);
    }

    log_debug(this, "CG::SolveNonPrecond_()", " #*# end");
}

template <class OperatorType, class VectorType, typename ValueType>
void CG<OperatorType, VectorType, ValueType>::SolvePrecond_(const VectorType& rhs, VectorType* x)
{
    log_debug(this, "CG::SolvePrecond_()", " #*# begin", (const void*)&rhs, x);

    this->CheckSolve_(rhs, x, true);

    const OperatorType* op = this->op_;

    op->Apply(*x, &this->r_);
    this->r_.ScaleAdd(static_cast<ValueType>(-1), rhs);

    if(!this->iter_ctrl_.InitResidual(this->Abs_(this->Norm_(this->r_))))
    {
        log_debug(this, "CG::SolvePrecond_()", " #*# end");
        return;
    }

    // The first direction is the preconditioned residual. p_ takes a copy because z_ is
    // overwritten in every pass that goes on.
    this->precond_->SolveZeroSol(this->r_, &this->z_);
    this->p_.CopyFrom(this->z_);
    ValueType rho = this->r_.DotNonConj(this->z_);

    while(true)
    {
        op->Apply(this->p_, &this->q_);
        const ValueType alpha = rho / this->p_.DotNonConj(this->q_);
        x->AddScale(this->p_, alpha);
        this->r_.AddScale(this->q_, -alpha);

        if(this->CheckRecurrence_(rhs, *x, &this->r_))
        {
            break;
        }

        // Placed after the stop test, so the last pass does not pay for a preconditioner solve. It
        // must precede the new rho, which pairs the updated r_ with the updated z_.
        this->precond_->SolveZeroSol(this->r_, &this->z_);

        const ValueType rho_old = rho;
        rho                     = this->r_.DotNonConj(this->z_);
        this->p_.ScaleAdd(rho / rho_old, this->z_);
    }

    log_debug(this, "CG::SolvePrecond_()", " #*# end");
}

#define VELQUIN_SOLVER_CLASS CG
VELQUIN_INSTANTIATE_ALL_PAIRS
VELQUIN_INSTANTIATE_GLOBAL_PAIRS
#undef VELQUIN_SOLVER_CLASS
} // namespace velquin
