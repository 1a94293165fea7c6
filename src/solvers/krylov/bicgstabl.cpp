/*
 * Solves a linear system in passes of l direction steps followed by one least-squares step over
 * the l residual images gathered on the way. BuildLocal_ sizes both bases and the scalar tables
 * from l_, so the order is set before building and must hold until clearing. Iterate_ reaches the
 * operator through ApplyOp_, which puts the preconditioner on the left, so the recurrence runs on
 * preconditioned residuals. During the direction steps r[i + 1] and u[i + 1] are that operator
 * applied to r[i] and u[i], and r[0] is the current residual.
 */
#include "solvers/krylov/bicgstabl.hpp"

#include "solvers/krylov/gmres_core.hpp"
#include "solvers/solver_pairs.hpp"
#include "solvers/solver_scalar.hpp"
#include "utils/allocate_free.hpp"

#include <string>

namespace velquin
{
// Only r0_ and z_ are registered as work vectors. The pointer members stay NULL until BuildLocal_,
// because their sizes depend on l_.
template <class OperatorType, class VectorType, typename ValueType>
BiCGStabl<OperatorType, VectorType, ValueType>::BiCGStabl()
    : l_(2)
    , gamma0_(NULL)
    , gamma1_(NULL)
    , gamma2_(NULL)
    , sigma_(NULL)
    , tau_(NULL)
    , r_(NULL)
    , u_(NULL)
{
    log_debug(this, "BiCGStabl::BiCGStabl()");

    this->AddWork_(&this->z_, "z", true);
    this->AddWork_(&this->r0_, "r0", false);
}

template <class OperatorType, class VectorType, typename ValueType>
BiCGStabl<OperatorType, VectorType, ValueType>::~BiCGStabl()
{
    log_debug(this, "BiCGStabl::~BiCGStabl()");

    // Virtual hooks such as ClearLocal_ resolve to this class only while this destructor runs; in
    // the base destructor they no longer would.
    this->Clear();
}

template <class OperatorType, class VectorType, typename ValueType>
void BiCGStabl<OperatorType, VectorType, ValueType>::SetOrder(int l)
{
    // l_ is both the allocation size and the count used for clearing, zeroing and moving, so
    // changing it on a built solver would make those loops disagree with the arrays.
    velquin_assert(this->build_ == false);
    velquin_assert(l > 0);

    this->l_ = l;
}

template <class OperatorType, class VectorType, typename ValueType>
void BiCGStabl<OperatorType, VectorType, ValueType>::Print() const
{
    const std::string l = std::to_string(this->l_);
    this->PrintNamed_("BiCGStab(" + l + ") solver",
                      "PBiCGStab(" + l + ") solver, with preconditioner:");
}

template <class OperatorType, class VectorType, typename ValueType>
void BiCGStabl<OperatorType, VectorType, ValueType>::PrintStart_() const
{
    const std::string l = std::to_string(this->l_);
    this->PrintNamed_("BiCGStab(" + l + ") (non-precond) linear solver starts",
                      "PBiCGStab(" + l + ") solver starts, with preconditioner:");
}

template <class OperatorType, class VectorType, typename ValueType>
void BiCGStabl<OperatorType, VectorType, ValueType>::PrintEnd_() const
{
    const std::string l = std::to_string(this->l_);
    LOG_INFO((this->precond_ == NULL ? "BiCGStab(" + l + ") (non-precond) ends"
                                     : "PBiCGStab(" + l + ") ends"));
}

template <class OperatorType, class VectorType, typename ValueType>
void BiCGStabl<OperatorType, VectorType, ValueType>::CheckBuild_()
{
    velquin_assert(this->op_ != NULL);
    velquin_assert(this->op_->GetM() == this->op_->GetN());
    velquin_assert(this->op_->GetM() > 0);
}

template <class OperatorType, class VectorType, typename ValueType>
void BiCGStabl<OperatorType, VectorType, ValueType>::BuildLocal_()
{
    const int l = this->l_;

    // Each basis needs l + 1 vectors because step j writes index j + 1. For l = 2 the indices in
    // use are 0, 1 and 2.
    this->r_ = gmres_new_basis<VectorType>(l + 1, *this->op_, "r");
    this->u_ = gmres_new_basis<VectorType>(l + 1, *this->op_, "u");

    // Every entry is written by a solve before it is read.
    allocate_host(l, &this->gamma0_);
    allocate_host(l, &this->gamma1_);
    allocate_host(l, &this->gamma2_);
    allocate_host(l, &this->sigma_);
    allocate_host(static_cast<int64_t>(l) * l, &this->tau_);
}

template <class OperatorType, class VectorType, typename ValueType>
void BiCGStabl<OperatorType, VectorType, ValueType>::ClearLocal_()
{
    gmres_delete_basis(this->l_ + 1, this->r_);
    gmres_delete_basis(this->l_ + 1, this->u_);

    free_host(&this->gamma0_);
    free_host(&this->gamma1_);
    free_host(&this->gamma2_);
    free_host(&this->sigma_);
    free_host(&this->tau_);
}

template <class OperatorType, class VectorType, typename ValueType>
void BiCGStabl<OperatorType, VectorType, ValueType>::ZerosLocal_()
{
    gmres_each(this->l_ + 1, this->r_, [](VectorType& v) { v.Zeros(); });
    gmres_each(this->l_ + 1, this->u_, [](VectorType& v) { v.Zeros(); });
}

template <class OperatorType, class VectorType, typename ValueType>
void BiCGStabl<OperatorType, VectorType, ValueType>::MoveLocal_(bool to_accel)
{
    // Only the basis vectors change place. The gamma, sigma and tau tables stay in host memory,
    // where Iterate_ indexes them directly.
    const auto move = [to_accel](VectorType& v) {
        to_accel ? v.MoveToAccelerator() : v.MoveToHost();
    };
    gmres_each(this->l_ + 1, this->r_, move);
    gmres_each(this->l_ + 1, this->u_, move);
}

template <class OperatorType, class VectorType, typename ValueType>
void BiCGStabl<OperatorType, VectorType, ValueType>::SolveNonPrecond_(const VectorType& rhs,
                                                                      VectorType*       x)
{
    log_debug(this, "BiCGStabl::SolveNonPrecond_()", " #*# begin", (const void*)&rhs, x);

    this->CheckSolve_(rhs, x, false);
    this->Iterate_(rhs, x);

    log_debug(this, "BiCGStabl::SolveNonPrecond_()", " #*# end", (const void*)&rhs, x);
}

template <class OperatorType, class VectorType, typename ValueType>
void BiCGStabl<OperatorType, VectorType, ValueType>::SolvePrecond_(const VectorType& rhs,
                                                                   VectorType*       x)
{
    log_debug(this, "BiCGStabl::SolvePrecond_()", " #*# begin", (const void*)&rhs, x);

    this->CheckSolve_(rhs, x, true);
    this->Iterate_(rhs, x);

    log_debug(this, "BiCGStabl::SolvePrecond_()", " #*# end", (const void*)&rhs, x);
}

// Computes w = M^-1 A u, or A u without a preconditioner. z_ is overwritten on each preconditioned
// call, so neither u nor w may be z_, and nothing can be kept in it across calls.
template <class OperatorType, class VectorType, typename ValueType>
void BiCGStabl<OperatorType, VectorType, ValueType>::ApplyOp_(const VectorType& u, VectorType* w)
{
    if(this->precond_ != NULL)
    {
        this->op_->Apply(u, &this->z_);
        this->precond_->SolveZeroSol(this->z_, w);
    }
    else
    {
        this->op_->Apply(u, w);
    }
}

template <class OperatorType, class VectorType, typename ValueType>
void BiCGStabl<OperatorType, VectorType, ValueType>::Iterate_(const VectorType& rhs,
                                                              VectorType*       x)
{
    const int       l    = this->l_;
    VectorType**    r    = this->r_;
    VectorType**    u    = this->u_;
    const ValueType zero = static_cast<ValueType>(0);
    VectorType*     scratch = (this->precond_ != NULL) ? &this->z_ : NULL;

    // r0 = M^-1 (rhs - A x), or rhs - A x.
    if(this->precond_ != NULL)
    {
        this->op_->Apply(*x, &this->z_);
        this->z_.ScaleAdd(static_cast<ValueType>(-1), rhs);
        this->precond_->SolveZeroSol(this->z_, &this->r0_);
    }
    else
    {
        this->op_->Apply(*x, &this->r0_);
        this->r0_.ScaleAdd(static_cast<ValueType>(-1), rhs);
    }

    ValueType res = this->Norm_(this->r0_);
    // With a preconditioner this is the norm of M^-1 (rhs - A x), so the starting value and the
    // later ones measure the same quantity. On false, x is left as it came in.
    if(!this->iter_ctrl_.InitResidual(this->Abs_(res)))
    {
        return;
    }

    r[0]->CopyFrom(this->r0_);
    // The first beta is 0, but 0 times a leftover NaN or infinity is still NaN, so u[0] needs
    // defined contents.
    u[0]->Zeros();

    // These starting values make the first pass neutral: rho_old becomes -1 * -1 = 1, and alpha =
    // 0 gives beta = 0, so the first direction is simply r[0].
    ValueType rho_old = static_cast<ValueType>(-1);
    ValueType alpha   = zero;
    ValueType omega   = static_cast<ValueType>(1);

    while(true)
    {
        rho_old = -omega * rho_old;
        // A stored rho has already been tested against zero, so a zero product here points to
        // omega from the previous least-squares step.
        if(scalar_is_zero(rho_old))
        {
            LOG_INFO("BiCGStab(l) omega == 0 !!!");
            return;
        }

        for(int j = 0; j < l; ++j)
        {
            const ValueType rho = this->r0_.Dot(*r[j]);
            if(scalar_is_zero(rho))
            {
                LOG_INFO("BiCGStab(l) rho == 0 !!!");
                return;
            }

            const ValueType beta = alpha * rho / rho_old;
            rho_old              = rho;

            // Levels 0 to j all take the same beta, which keeps u[i + 1] equal to the operator
            // applied to u[i] without applying it again.
            for(int i = 0; i <= j; ++i)
            {
                u[i]->ScaleAdd(-beta, *r[i]);
            }

            this->ApplyOp_(*u[j], u[j + 1]);

            const ValueType sigma = this->r0_.Dot(*u[j + 1]);
            if(scalar_is_zero(sigma))
            {
                LOG_INFO("BiCGStab(l) sigma == 0 !!!");
                return;
            }

            alpha = rho_old / sigma;

            // Subtracting the image one level up keeps the r chain consistent too. At i = 0 this
            // is the residual change that matches adding alpha * u[0] to x below.
            for(int i = 0; i <= j; ++i)
            {
                r[i]->AddScale(*u[i + 1], -alpha);
            }

            this->ApplyOp_(*r[j], r[j + 1]);

            x->AddScale(*u[0], alpha);

            res = this->Norm_(*r[0]);
            // The tracked norm is tested first, and ConfirmResidual_ is called only once that test
            // passes or the norm is zero. If it does not confirm, the steps continue.
            if((this->iter_ctrl_.CheckResidualNoCount(this->Abs_(res)) || scalar_is_zero(res))
               && this->ConfirmResidual_(rhs, *x, r[0], scratch))
            {
                return;
            }
        }

        // Modified Gram-Schmidt on r[1] to r[l]. Table index j belongs to vector r[j + 1]: sigma_
        // holds its squared length and gamma1_ the coefficient of r[0] along it. Earlier vectors
        // must be finished first, since each projection divides by their sigma_.
        for(int j = 0; j < l; ++j)
        {
            for(int i = 0; i < j; ++i)
            {
                // Projections conjugate the direction projected on.
                this->tau(i, j) = r[i + 1]->Dot(*r[j + 1]) / this->sigma_[i];
                r[j + 1]->AddScale(*r[i + 1], -this->tau(i, j));
            }

            this->sigma_[j] = r[j + 1]->Dot(*r[j + 1]);
            // A zero length means r[j + 1] depends on the earlier vectors and cannot be divided
            // by. x keeps the l direction steps already added.
            if(scalar_is_zero(this->sigma_[j]))
            {
                return;
            }

            this->gamma1_[j] = r[j + 1]->Dot(*r[0]) / this->sigma_[j];
        }

        this->gamma0_[l - 1] = this->gamma1_[l - 1];
        omega                = this->gamma0_[l - 1];

        // Back substitution with the unit upper triangular tau, turning coefficients for the
        // orthogonal vectors into ones for the original images. It must run downwards, as each
        // entry uses the later ones. For l = 2, tau(0, 1) = 0.5 and gamma1_ = {3, 2}, gamma0_[1] =
        // 2 and gamma0_[0] = 3 - 0.5 * 2 = 2.
        for(int j = l - 2; j >= 0; --j)
        {
            this->gamma0_[j] = this->gamma1_[j];
            for(int i = j + 1; i < l; ++i)
            {
                this->gamma0_[j] -= this->tau(j, i) * this->gamma0_[i];
            }
        }

        // The x update needs the original images shifted down one level, but r[j + 1] is now
        // orthogonalised, so tau converts the coefficients back. For l = 3, gamma2_[0] =
        // gamma0_[1] + tau(0, 1) * gamma0_[2] and gamma2_[1] = gamma0_[2]. For l = 1 the loop does
        // not run.
        for(int j = 0; j < l - 1; ++j)
        {
            this->gamma2_[j] = this->gamma0_[j + 1];
            for(int i = j + 1; i < l - 1; ++i)
            {
                this->gamma2_[j] += this->tau(j, i) * this->gamma0_[i + 1];
            }
        }

        // x must read r[0] before the next line changes it.
        x->AddScale(*r[0], this->gamma0_[0]);
        r[0]->AddScale(*r[l], -this->gamma1_[l - 1]);
        u[0]->AddScale(*u[l], -this->gamma0_[l - 1]);

        // Each target has its own coefficients: the u vectors were not orthogonalised and take
        // gamma0_, r[0] takes gamma1_, and x takes gamma2_.
        for(int j = 0; j < l - 1; ++j)
        {
            u[0]->AddScale(*u[j + 1], -this->gamma0_[j]);
            x->AddScale(*r[j + 1], this->gamma2_[j]);
            r[0]->AddScale(*r[j + 1], -this->gamma1_[j]);
        }

        res = this->Norm_(*r[0]);
        // This is the one counted check of a pass, so an iteration here stands for l direction
        // steps plus the least-squares step, or 2 * l calls of ApplyOp_. With l = 2 that is four.
        if(this->iter_ctrl_.CheckResidual(this->Abs_(res), this->index_)
           && this->ConfirmResidual_(rhs, *x, r[0], scratch))
        {
            return;
        }
    }
}

#define VELQUIN_SOLVER_CLASS BiCGStabl
VELQUIN_INSTANTIATE_MATRIX_PAIRS
VELQUIN_INSTANTIATE_GLOBAL_PAIRS
#undef VELQUIN_SOLVER_CLASS
} // namespace velquin
