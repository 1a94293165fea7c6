/*
 * Solves a linear system with a conjugate gradient variant that computes beta from an explicit
 * product with the previous direction's image, not from a ratio of rho values. That makes it
 * tolerant of a preconditioner that changes from pass to pass. Both entry points run one loop, and
 * z names the vector each new direction is built from: the residual itself or its preconditioned
 * form. The first step stands before the loop because there is no previous direction to
 * orthogonalise against.
 */
#include "solvers/krylov/fcg.hpp"

#include "solvers/solver_pairs.hpp"

namespace velquin
{
template <class OperatorType, class VectorType, typename ValueType>
FCG<OperatorType, VectorType, ValueType>::FCG()
{
    log_debug(this, "FCG::FCG()");

    this->AddWork_(&this->z_, "z", true);
    this->AddWork_(&this->r_, "r", false);
    this->AddWork_(&this->w_, "w", false);
    this->AddWork_(&this->p_, "p", false);
    this->AddWork_(&this->q_, "q", false);
}

template <class OperatorType, class VectorType, typename ValueType>
FCG<OperatorType, VectorType, ValueType>::~FCG()
{
    log_debug(this, "FCG::~FCG()");

    this->Clear();
}

template <class OperatorType, class VectorType, typename ValueType>
void FCG<OperatorType, VectorType, ValueType>::Print() const
{
    this->PrintNamed_("Flexible CG solver", "Flexible PCG solver, with preconditioner:");
}

template <class OperatorType, class VectorType, typename ValueType>
void FCG<OperatorType, VectorType, ValueType>::PrintStart_() const
{
    this->PrintNamed_("Flexible CG (non-precond) linear solver starts",
                      "Flexible PCG solver starts, with preconditioner:");
}

template <class OperatorType, class VectorType, typename ValueType>
void FCG<OperatorType, VectorType, ValueType>::PrintEnd_() const
{
    LOG_INFO((this->precond_ == NULL ? "Flexible CG (non-precond) ends" : "Flexible PCG ends"));
}

template <class OperatorType, class VectorType, typename ValueType>
void FCG<OperatorType, VectorType, ValueType>::SolveNonPrecond_(const VectorType& rhs,
                                                                VectorType*       x)
{
    log_debug(this, "FCG::SolveNonPrecond_()", " #*# begin", (const void*)&rhs, x);

    this->CheckSolve_(rhs, x, false);
    // z aliases r_ here, so every residual update renews z as well and the loop needs no copy.
    this->Iterate_(rhs, x, this->r_);

    log_debug(this, "FCG::SolveNonPrecond_()", " #*# end");
}

template <class OperatorType, class VectorType, typename ValueType>
void FCG<OperatorType, VectorType, ValueType>::SolvePrecond_(const VectorType& rhs, VectorType* x)
{
    log_debug(this, "FCG::SolvePrecond_()", " #*# begin", (const void*)&rhs, x);

    this->CheckSolve_(rhs, x, true);
    // z_ is separate storage, so the loop refills it from r_ before each use.
    this->Iterate_(rhs, x, this->z_);

    log_debug(this, "FCG::SolvePrecond_()", " #*# end");
}

template <class OperatorType, class VectorType, typename ValueType>
void FCG<OperatorType, VectorType, ValueType>::Iterate_(const VectorType& rhs,
                                                        VectorType*       x,
                                                        VectorType&       z)
{
    const OperatorType* op      = this->op_;
    const bool          precond = this->precond_ != NULL;

    op->Apply(*x, &this->r_);
    this->r_.ScaleAdd(static_cast<ValueType>(-1), rhs);
    if(!this->iter_ctrl_.InitResidual(this->Abs_(this->Norm_(this->r_))))
    {
        return;
    }

    if(precond)
    {
        this->precond_->SolveZeroSol(this->r_, &this->z_);
    }
    op->Apply(z, &this->w_);
    ValueType rho   = z.Dot(this->r_);
    ValueType gamma = z.Dot(this->w_);
    // p_ and q_ need copies of their own, since z and w_ are overwritten in the next pass while
    // the old direction is still in use.
    this->p_.CopyFrom(z);
    this->q_.CopyFrom(this->w_);

    // For 2 x = 4 from x = 0 without a preconditioner, rho = 16, gamma = 4 * 8 = 32 and alpha =
    // 0.5, which gives x = 2.
    ValueType alpha = rho / gamma;
    x->AddScale(this->p_, alpha);
    this->r_.AddScale(this->q_, -alpha);

    while(!this->CheckRecurrence_(rhs, *x, &this->r_))
    {
        if(precond)
        {
            this->precond_->SolveZeroSol(this->r_, &this->z_);
        }
        op->Apply(z, &this->w_);

        const ValueType t1   = z.Dot(this->w_);
        // q_ is still the image of the previous direction, so t2 must be taken before q_ is
        // updated below.
        const ValueType t2   = z.Dot(this->q_);
        // gamma still holds p . A p of the previous direction, so this beta removes from z its
        // component along that direction.
        const ValueType beta = -t2 / gamma;

        this->p_.ScaleAdd(beta, z);
        // The same combination applied to the images keeps q_ = A p_, leaving one operator
        // application per pass.
        this->q_.ScaleAdd(beta, this->w_);

        // z . r_ can replace p_ . r_ because the last step left r_ orthogonal to the old
        // direction. It must be taken before r_ changes.
        rho   = z.Dot(this->r_);
        // Gives p . A p for the new direction without another dot product. With gamma = 4, t2 = 2
        // and t1 = 5, beta is -0.5 and the new gamma is 5 - 1 = 4.
        gamma = t1 + beta * t2;

        alpha = rho / gamma;
        x->AddScale(this->p_, alpha);
        this->r_.AddScale(this->q_, -alpha);
    }
}

#define VELQUIN_SOLVER_CLASS FCG
VELQUIN_INSTANTIATE_MATRIX_PAIRS
VELQUIN_INSTANTIATE_GLOBAL_PAIRS
#undef VELQUIN_SOLVER_CLASS
} // namespace velquin
