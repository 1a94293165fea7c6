/*
 * Solves a square system with IDR(s), using s direction pairs in place of a growing basis.
 * BuildLocal_ draws the shadow vectors P_ once, and both solve entry points check their input and
 * hand over to Iterate_, which branches on precond_. A cycle there makes up to s steps, each
 * renewing one pair U_[k], G_[k] with G = A U, then one step along the residual that sets omega
 * for the next cycle. Each new direction comes from a small triangular system in M_ and f_.
 */
#include "solvers/krylov/idr.hpp"

#include "solvers/krylov/gmres_core.hpp"
#include "solvers/solver_pairs.hpp"
#include "solvers/solver_scalar.hpp"
#include "utils/allocate_free.hpp"
#include "utils/math_functions.hpp"

#include <ctime>

namespace velquin
{
// The seed defaults to the clock, so iteration counts can vary between runs unless SetRandomSeed
// is called.
template <class OperatorType, class VectorType, typename ValueType>
IDR<OperatorType, VectorType, ValueType>::IDR()
    : s_(4)
    , seed_(static_cast<unsigned long long>(time(NULL)))
    , kappa_(static_cast<ValueType>(0.7f))
    , c_(NULL)
    , f_(NULL)
    , M_(NULL)
    , G_(NULL)
    , U_(NULL)
    , P_(NULL)
{
    log_debug(this, "IDR::IDR()");

    this->AddWork_(&this->r_, "r", false);
    this->AddWork_(&this->v_, "v", false);
    this->AddWork_(&this->t_, "t", true);
}

template <class OperatorType, class VectorType, typename ValueType>
IDR<OperatorType, VectorType, ValueType>::~IDR()
{
    log_debug(this, "IDR::~IDR()");

    this->Clear();
}

template <class OperatorType, class VectorType, typename ValueType>
void IDR<OperatorType, VectorType, ValueType>::SetShadowSpace(int s)
{
    log_debug(this, "IDR::SetShadowSpace()", s);

    velquin_assert(this->build_ == false);
    velquin_assert(s > 0);
    // The row count bounds s, so the operator must be set before this call. More than GetM()
    // vectors cannot be linearly independent.
    velquin_assert(this->op_ != NULL);
    velquin_assert(static_cast<int64_t>(s) <= this->op_->GetM());

    this->s_ = s;
}

template <class OperatorType, class VectorType, typename ValueType>
void IDR<OperatorType, VectorType, ValueType>::SetRandomSeed(unsigned long long seed)
{
    log_debug(this, "IDR::SetRandomSeed()", seed);

    velquin_assert(this->build_ == false);
    // BuildLocal_ multiplies the seed by i + 1; zero would give the same seed to each shadow
    // vector.
    velquin_assert(seed > 0ULL);

    this->seed_ = seed;
}

template <class OperatorType, class VectorType, typename ValueType>
void IDR<OperatorType, VectorType, ValueType>::Print() const
{
    const std::string n = "IDR(" + std::to_string(this->s_) + ") solver";
    this->PrintNamed_(n, n + ", with preconditioner:");
}

template <class OperatorType, class VectorType, typename ValueType>
void IDR<OperatorType, VectorType, ValueType>::PrintStart_() const
{
    const std::string s = std::to_string(this->s_);
    this->PrintNamed_("IDR(" + s + ") (non-precond) linear solver starts",
                      "PIDR(" + s + ") solver starts, with preconditioner:");
}

template <class OperatorType, class VectorType, typename ValueType>
void IDR<OperatorType, VectorType, ValueType>::PrintEnd_() const
{
    const std::string s = std::to_string(this->s_);
    LOG_INFO((this->precond_ == NULL ? "IDR(" + s + ") (non-precond) ends" : "PIDR(" + s + ") ends"));
}

template <class OperatorType, class VectorType, typename ValueType>
void IDR<OperatorType, VectorType, ValueType>::CheckBuild_()
{
    velquin_assert(this->op_ != NULL);
    velquin_assert(this->op_->GetM() == this->op_->GetN());
    velquin_assert(this->op_->GetM() > 0);
    // Needed even when SetShadowSpace was not called: the default s of 4 fails here for a 3-row
    // operator.
    velquin_assert(static_cast<int64_t>(this->s_) <= this->op_->GetM());
}

template <class OperatorType, class VectorType, typename ValueType>
void IDR<OperatorType, VectorType, ValueType>::BuildLocal_()
{
    const int s = this->s_;

    allocate_host(s, &this->c_);
    allocate_host(s, &this->f_);
    allocate_host(static_cast<int64_t>(s) * s, &this->M_);

    this->G_ = new VectorType*[s];
    this->U_ = new VectorType*[s];
    this->P_ = new VectorType*[s];

    const int64_t m = this->op_->GetM();
    for(int i = 0; i < s; ++i)
    {
        this->G_[i] = new VectorType;
        this->U_[i] = new VectorType;
        this->P_[i] = new VectorType;

        this->G_[i]->CloneBackend(*this->op_);
        this->U_[i]->CloneBackend(*this->op_);
        this->P_[i]->CloneBackend(*this->op_);

        this->G_[i]->Allocate("g", m);
        this->U_[i]->Allocate("u", m);
        this->P_[i]->Allocate("P", m);

        // Unsigned: the seeds wrap.
        const unsigned long long seed = static_cast<unsigned long long>(i + 1) * this->seed_;
        this->P_[i]->SetRandomNormal(seed, static_cast<ValueType>(0), static_cast<ValueType>(1));
    }

    // Orthonormal shadow space by modified Gram-Schmidt.
    for(int k = 0; k < s; ++k)
    {
        VectorType& pk = *this->P_[k];
        pk.Scale(static_cast<ValueType>(1) / pk.Norm());
        const ValueType invdotk = static_cast<ValueType>(1) / pk.Dot(pk);
        for(int j = k + 1; j < s; ++j)
        {
            this->P_[j]->AddScale(pk, -this->P_[j]->Dot(pk) * invdotk);
        }
    }
}

template <class OperatorType, class VectorType, typename ValueType>
void IDR<OperatorType, VectorType, ValueType>::ClearLocal_()
{
    gmres_delete_basis(this->s_, this->U_);
    gmres_delete_basis(this->s_, this->G_);
    gmres_delete_basis(this->s_, this->P_);

    free_host(&this->c_);
    free_host(&this->f_);
    free_host(&this->M_);
}

// P_ is filled only in BuildLocal_, so zeroing it would make M(k,k) zero and end the next solve in
// a breakdown.
template <class OperatorType, class VectorType, typename ValueType>
void IDR<OperatorType, VectorType, ValueType>::ZerosLocal_()
{
    // The shadow space stays.
    gmres_each(this->s_, this->U_, [](VectorType& v) { v.Zeros(); });
    gmres_each(this->s_, this->G_, [](VectorType& v) { v.Zeros(); });
}

template <class OperatorType, class VectorType, typename ValueType>
void IDR<OperatorType, VectorType, ValueType>::MoveLocal_(bool to_accel)
{
    const auto move = [to_accel](VectorType& v) {
        to_accel ? v.MoveToAccelerator() : v.MoveToHost();
    };
    gmres_each(this->s_, this->U_, move);
    gmres_each(this->s_, this->G_, move);
    gmres_each(this->s_, this->P_, move);
}

template <class OperatorType, class VectorType, typename ValueType>
void IDR<OperatorType, VectorType, ValueType>::SolveNonPrecond_(const VectorType& rhs,
                                                                VectorType*       x)
{
    log_debug(this, "IDR::SolveNonPrecond_()", " #*# begin", (const void*)&rhs, x);

    this->CheckSolve_(rhs, x, false);
    this->Iterate_(rhs, x);

    log_debug(this, "IDR::SolveNonPrecond_()", " #*# end");
}

template <class OperatorType, class VectorType, typename ValueType>
void IDR<OperatorType, VectorType, ValueType>::SolvePrecond_(const VectorType& rhs,
                                                             VectorType*       x)
{
    log_debug(this, "IDR::SolvePrecond_()", " #*# begin", (const void*)&rhs, x);

    this->CheckSolve_(rhs, x, true);
    this->Iterate_(rhs, x);

    log_debug(this, "IDR::SolvePrecond_()", " #*# end");
}

namespace
{
    // The breakdown texts name the scalar and its defect.
    template <typename T>
    bool idr_breakdown(T v, const char* what)
    {
        // A zero M(k,k) cannot serve as a divisor, and a zero omega would leave both x and the
        // residual unchanged.
        if(scalar_is_zero(v))
        {
            LOG_INFO("IDR(s) break down ; " << what << " == 0.0");
            return true;
        }
        if(scalar_is_nan(v))
        {
            LOG_INFO("IDR(s) break down ; " << what << " == NaN");
            return true;
        }
        if(scalar_is_inf(v))
        {
            LOG_INFO("IDR(s) break down ; " << what << " == inf");
            return true;
        }
        return false;
    }
} // namespace

template <class OperatorType, class VectorType, typename ValueType>
void IDR<OperatorType, VectorType, ValueType>::Iterate_(const VectorType& rhs, VectorType* x)
{
    const OperatorType* op      = this->op_;
    const bool          precond = this->precond_ != NULL;
    const int           s       = this->s_;
    const ValueType     zero    = static_cast<ValueType>(0);
    const ValueType     one     = static_cast<ValueType>(1);

    op->Apply(*x, &this->r_);
    this->r_.ScaleAdd(static_cast<ValueType>(-1), rhs);

    ValueType res_norm = this->Norm_(this->r_);
    if(!this->iter_ctrl_.InitResidual(this->Abs_(res_norm)))
    {
        return;
    }

    for(int i = 0; i < s; ++i)
    {
        this->G_[i]->Zeros();
        this->U_[i]->Zeros();
        for(int j = 0; j < s; ++j)
        {
            // With G and U zero and M the identity, the first step finds v = r and takes omega *
            // r, preconditioned if a preconditioner is set, as its direction.
            this->M(i, j) = (i == j) ? one : zero;
        }
    }

    ValueType omega = one;

    while(true)
    {
        for(int i = 0; i < s; ++i)
        {
            this->f_[i] = this->P_[i]->Dot(this->r_);
        }

        for(int k = 0; k < s; ++k)
        {
            this->v_.CopyFrom(this->r_);

            for(int i = k; i < s; ++i)
            {
                // Forward substitution in the lower triangular M, from row k on, while v loses the
                // matching parts of G. With M = [2 0; 1 4] and f = (4, 6): c0 = 4 / 2 = 2, c1 = (6
                // - 1 * 2) / 4 = 1.
                this->c_[i] = this->f_[i];
                for(int j = k; j < i; ++j)
                {
                    this->c_[i] = this->c_[i] - this->M(i, j) * this->c_[j];
                }
                this->c_[i] = this->c_[i] / this->M(i, i);
                this->v_.AddScale(*this->G_[i], -this->c_[i]);
            }

            // uk still holds its vector from the cycle before, which is scaled by c_[k] below; the
            // loop after that adds the other old ones, with index above k.
            VectorType& uk = *this->U_[k];
            VectorType& gk = *this->G_[k];

            if(precond)
            {
                this->precond_->SolveZeroSol(this->v_, &this->t_);
                uk.ScaleAddScale(this->c_[k], this->t_, omega);
            }
            else
            {
                uk.ScaleAddScale(this->c_[k], this->v_, omega);
            }
            for(int i = k + 1; i < s; ++i)
            {
                uk.AddScale(*this->U_[i], this->c_[i]);
            }

            op->Apply(uk, &gk);

            for(int i = 0; i < k; ++i)
            {
                // Removes from gk its part along the earlier shadow vectors, which keeps M lower
                // triangular. uk takes the same alpha so that gk = A uk still holds without
                // another operator call.
                const ValueType alpha = this->P_[i]->Dot(gk) / this->M(i, i);
                gk.AddScale(*this->G_[i], -alpha);
                uk.AddScale(*this->U_[i], -alpha);
            }

            for(int i = k; i < s; ++i)
            {
                this->M(i, k) = this->P_[i]->Dot(gk);
            }

            // M(k,k) is the divisor in beta and in the substitution of later cycles, so the solve
            // ends here with x as the last full step left it.
            if(idr_breakdown(this->M(k, k), "M(k,k)"))
            {
                this->iter_ctrl_.CheckResidualNoCount(this->Abs_(res_norm));
                return;
            }

            // beta makes the new residual orthogonal to P_[k]: f_[k] - beta * M(k,k) = 0. Moving r
            // by gk and x by uk with the same factor keeps r equal to rhs - A x up to rounding.
            const ValueType beta = this->f_[k] / this->M(k, k);
            this->r_.AddScale(gk, -beta);
            x->AddScale(uk, beta);

            res_norm = this->Norm_(this->r_);
            if(this->iter_ctrl_.CheckResidualNoCount(this->Abs_(res_norm)) || res_norm == zero)
            {
                // Leaves only the loop over k; the test below decides whether the solve ends.
                break;
            }

            for(int i = k + 1; i < s; ++i)
            {
                // Follows the change of r without new dot products. Entries up to k are left
                // alone: the residual is now orthogonal to those shadow vectors, and later steps
                // of this cycle do not read them.
                this->f_[i] = this->f_[i] - beta * this->M(i, k);
            }
        }

        if(this->iter_ctrl_.CheckResidual(this->Abs_(res_norm), this->index_) || res_norm == zero)
        {
            if(this->ConfirmResidual_(rhs, *x, &this->r_))
            {
                return;
            }
            // ConfirmResidual_ was given r_ by pointer, so the norm is taken again before the
            // cycle goes on.
            res_norm = this->Norm_(this->r_);
        }

        // Dimension reduction: t = A M^-1 r.
        VectorType& mr = precond ? this->v_ : this->r_;
        VectorType& t  = precond ? this->t_ : this->v_;
        if(precond)
        {
            this->precond_->SolveZeroSol(this->r_, &this->v_);
        }
        op->Apply(mr, &t);

        const ValueType rt = t.Dot(this->r_);
        const ValueType nt = t.Norm();

        const ValueType rho = static_cast<ValueType>(std::abs((rt / nt) / res_norm));
        // The omega that minimises the L2 norm of r - omega * t. Dividing by nt twice avoids
        // forming nt * nt, which could overflow.
        omega               = (rt / nt) / nt;
        // A small rho means t is nearly orthogonal to r and the minimising omega is close to zero,
        // which would weaken the next cycle. With kappa 0.7 and rho 0.35, omega is doubled.
        if(rho < this->kappa_)
        {
            omega = omega * (this->kappa_ / rho);
        }

        // Also catches t = 0: 0 / 0 gives NaN, which carries through to omega.
        if(idr_breakdown(omega, "w"))
        {
            return;
        }

        if(precond)
        {
            this->r_.AddScale(t, -omega);
            x->AddScale(mr, omega);
        }
        else
        {
            // mr is r_ itself in this branch, so x must be updated before r_ changes. In the
            // branch above mr is v_, and the order is free.
            x->AddScale(this->r_, omega);
            this->r_.AddScale(t, -omega);
        }

        res_norm = this->Norm_(this->r_);
    }
}

#define VELQUIN_SOLVER_CLASS IDR
VELQUIN_INSTANTIATE_ALL_PAIRS
VELQUIN_INSTANTIATE_GLOBAL_PAIRS
#undef VELQUIN_SOLVER_CLASS
} // namespace velquin
