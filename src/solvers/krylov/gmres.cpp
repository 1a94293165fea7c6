/*
 * Runs the shared restarted cycle on the left-preconditioned system, so the basis, the Hessenberg
 * matrix and the residual estimates belong to M^-1 (rhs - A x). The work vector z_ takes the raw
 * operator product before the preconditioner writes into the basis. Because the Krylov space is
 * already preconditioned, x is updated with the basis vectors themselves.
 */
#include "solvers/krylov/gmres.hpp"

#include "solvers/solver_pairs.hpp"

namespace velquin
{
template <class OperatorType, class VectorType, typename ValueType>
GMRES<OperatorType, VectorType, ValueType>::GMRES()
    : GMRESBase<OperatorType, VectorType, ValueType>("GMRES")
{
    log_debug(this, "GMRES::GMRES()");

    this->AddWork_(&this->z_, "z", true);
}

template <class OperatorType, class VectorType, typename ValueType>
GMRES<OperatorType, VectorType, ValueType>::~GMRES()
{
    log_debug(this, "GMRES::~GMRES()");

    this->Clear();
}

template <class OperatorType, class VectorType, typename ValueType>
void GMRES<OperatorType, VectorType, ValueType>::CheckBuild_()
{
    // The pointer test comes first because the next lines dereference op_. The operator must be
    // square, as its output is fed back in as input.
    velquin_assert(this->op_ != NULL);
    velquin_assert(this->op_->GetM() > 0);
    velquin_assert(this->op_->GetM() == this->op_->GetN());
    velquin_assert(this->size_basis_ > 0);

    GMRESBase<OperatorType, VectorType, ValueType>::CheckBuild_();
}

template <class OperatorType, class VectorType, typename ValueType>
void GMRES<OperatorType, VectorType, ValueType>::SolvePrecond_(const VectorType& rhs,
                                                               VectorType*       x)
{
    log_debug(this, "GMRES::SolvePrecond_()", " #*# begin", (const void*)&rhs, x);

    this->CheckSolve_(rhs, x, true);

    const OperatorType* op = this->op_;
    VectorType**        v  = this->v_;
    VectorType&         z  = this->z_;

    this->core_.Solve(
        v,
        v,
        x,
        this->iter_ctrl_,
        [&](VectorType& w) {
            op->Apply(*x, &z);
            z.ScaleAdd(static_cast<ValueType>(-1), rhs);
            // The norm the stopping test sees is that of the preconditioned residual, not of rhs -
            // A x.
            this->precond_->SolveZeroSol(z, &w);
        },
        [&](int i) {
            op->Apply(*v[i], &z);
            this->precond_->SolveZeroSol(z, v[i + 1]);
        },
        [this](const VectorType& w) { return this->Norm_(w); });

    log_debug(this, "GMRES::SolvePrecond_()", " #*# end");
}

#define VELQUIN_SOLVER_CLASS GMRES
VELQUIN_INSTANTIATE_ALL_PAIRS
VELQUIN_INSTANTIATE_GLOBAL_PAIRS
#undef VELQUIN_SOLVER_CLASS
} // namespace velquin
