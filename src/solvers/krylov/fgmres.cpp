/*
 * Solves a linear system by restarted GMRES with a preconditioner that may differ from step to
 * step. Each step stores the preconditioned basis vector in z_ and the operator applied to it in
 * v_, and the shared cycle then builds the correction of x from z_ directly. The build, clear,
 * zero and move hooks extend those of GMRESBase to z_, which is allocated only when a
 * preconditioner is set at build time.
 */
#include "solvers/krylov/fgmres.hpp"

#include "solvers/solver_pairs.hpp"

namespace velquin
{
template <class OperatorType, class VectorType, typename ValueType>
FGMRES<OperatorType, VectorType, ValueType>::FGMRES()
    : GMRESBase<OperatorType, VectorType, ValueType>("FGMRES")
    , z_(NULL)
{
    log_debug(this, "FGMRES::FGMRES()");
}

template <class OperatorType, class VectorType, typename ValueType>
FGMRES<OperatorType, VectorType, ValueType>::~FGMRES()
{
    log_debug(this, "FGMRES::~FGMRES()");

    // Clear() must run here: once the base destructor is entered, virtual calls no longer reach
    // the ClearLocal_() that frees z_.
    this->Clear();
}

template <class OperatorType, class VectorType, typename ValueType>
void FGMRES<OperatorType, VectorType, ValueType>::BuildLocal_()
{
    GMRESBase<OperatorType, VectorType, ValueType>::BuildLocal_();
    if(this->precond_ != NULL)
    {
        // The same count as v_, so both bases are walked with size_basis_ + 1. Without a
        // preconditioner z_ stays NULL, which the helpers below accept.
        this->z_ = gmres_new_basis<VectorType>(this->size_basis_ + 1, *this->op_, "z");
    }
}

template <class OperatorType, class VectorType, typename ValueType>
void FGMRES<OperatorType, VectorType, ValueType>::ClearLocal_()
{
    GMRESBase<OperatorType, VectorType, ValueType>::ClearLocal_();
    gmres_delete_basis(this->size_basis_ + 1, this->z_);
}

template <class OperatorType, class VectorType, typename ValueType>
void FGMRES<OperatorType, VectorType, ValueType>::ZerosLocal_()
{
    GMRESBase<OperatorType, VectorType, ValueType>::ZerosLocal_();
    gmres_each(this->size_basis_ + 1, this->z_, [](VectorType& v) { v.Zeros(); });
}

template <class OperatorType, class VectorType, typename ValueType>
void FGMRES<OperatorType, VectorType, ValueType>::MoveLocal_(bool to_accel)
{
    GMRESBase<OperatorType, VectorType, ValueType>::MoveLocal_(to_accel);
    gmres_each(this->size_basis_ + 1, this->z_, [to_accel](VectorType& v) {
        to_accel ? v.MoveToAccelerator() : v.MoveToHost();
    });
}

template <class OperatorType, class VectorType, typename ValueType>
void FGMRES<OperatorType, VectorType, ValueType>::SolvePrecond_(const VectorType& rhs,
                                                                VectorType*       x)
{
    log_debug(this, "FGMRES::SolvePrecond_()", " #*# begin", (const void*)&rhs, x);

    this->CheckSolve_(rhs, x, true);

    const OperatorType* op = this->op_;
    VectorType**        v  = this->v_;
    VectorType**        z  = this->z_;

    // The residuals are unpreconditioned; x is updated with the stored M^-1 v.
    this->core_.Solve(
        v,
        z,
        x,
        this->iter_ctrl_,
        [&](VectorType& w) {
            op->Apply(*x, &w);
            w.ScaleAdd(static_cast<ValueType>(-1), rhs);
        },
        [&](int i) {
            // z[i] has to outlive the step, since the update adds r_[j] * z[j] after the cycle.
            // Recomputing it from v[i] could give another vector if the preconditioner has
            // changed.
            this->precond_->SolveZeroSol(*v[i], z[i]);
            op->Apply(*z[i], v[i + 1]);
        },
        [this](const VectorType& w) { return this->Norm_(w); });

    log_debug(this, "FGMRES::SolvePrecond_()", " #*# end");
}

#define VELQUIN_SOLVER_CLASS FGMRES
VELQUIN_INSTANTIATE_ALL_PAIRS
VELQUIN_INSTANTIATE_GLOBAL_PAIRS
#undef VELQUIN_SOLVER_CLASS
} // namespace velquin
