#include "solvers/krylov/gmres.hpp"

#include "solvers/solver_pairs.hpp"

#include <sstream>

namespace velquin
{
template <class OperatorType, class VectorType, typename ValueType>
GMRES<OperatorType, VectorType, ValueType>::GMRES()
    : v_(NULL)
    , size_basis_(30)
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
void GMRES<OperatorType, VectorType, ValueType>::SetBasisSize(int size_basis)
{
    log_debug(this, "GMRES::SetBasisSize()", size_basis);

    velquin_assert(size_basis > 0);
    velquin_assert(this->build_ == false);

    this->size_basis_ = size_basis;
}

template <class OperatorType, class VectorType, typename ValueType>
void GMRES<OperatorType, VectorType, ValueType>::Print() const
{
    this->PrintNamed_("GMRES solver", "GMRES solver, with preconditioner:");
}

template <class OperatorType, class VectorType, typename ValueType>
void GMRES<OperatorType, VectorType, ValueType>::PrintStart_() const
{
    std::ostringstream n;
    n << "GMRES(" << this->size_basis_ << ")";
    this->PrintNamed_(n.str() + " (non-precond) linear solver starts",
                      n.str() + " solver starts, with preconditioner:");
}

template <class OperatorType, class VectorType, typename ValueType>
void GMRES<OperatorType, VectorType, ValueType>::PrintEnd_() const
{
    LOG_INFO("GMRES(" << this->size_basis_
                      << (this->precond_ == NULL ? ") (non-precond) ends" : ") ends"));
}

template <class OperatorType, class VectorType, typename ValueType>
void GMRES<OperatorType, VectorType, ValueType>::CheckBuild_()
{
    velquin_assert(this->op_ != NULL);
    velquin_assert(this->op_->GetM() > 0);
    velquin_assert(this->op_->GetM() == this->op_->GetN());
    velquin_assert(this->size_basis_ > 0);

    if(this->res_norm_type_ != 2)
    {
        LOG_INFO("GMRES solver supports only L2 residual norm. The solver is switching to L2 norm");
        this->res_norm_type_ = 2;
    }
}

template <class OperatorType, class VectorType, typename ValueType>
void GMRES<OperatorType, VectorType, ValueType>::BuildLocal_()
{
    this->core_.Allocate(this->size_basis_);
    this->v_ = gmres_new_basis<VectorType>(this->size_basis_ + 1, *this->op_, "v");
}

template <class OperatorType, class VectorType, typename ValueType>
void GMRES<OperatorType, VectorType, ValueType>::ClearLocal_()
{
    this->core_.Free();
    gmres_delete_basis(this->size_basis_ + 1, this->v_);
}

template <class OperatorType, class VectorType, typename ValueType>
void GMRES<OperatorType, VectorType, ValueType>::ZerosLocal_()
{
    gmres_each(this->size_basis_ + 1, this->v_, [](VectorType& v) { v.Zeros(); });
}

template <class OperatorType, class VectorType, typename ValueType>
void GMRES<OperatorType, VectorType, ValueType>::MoveLocal_(bool to_accel)
{
    gmres_each(this->size_basis_ + 1, this->v_, [to_accel](VectorType& v) {
        to_accel ? v.MoveToAccelerator() : v.MoveToHost();
    });
}

template <class OperatorType, class VectorType, typename ValueType>
void GMRES<OperatorType, VectorType, ValueType>::GenerateGivensRotation_(ValueType  dx,
                                                                         ValueType  dy,
                                                                         ValueType& c,
                                                                         ValueType& s)
{
    GMRESCore<ValueType>::Generate(dx, dy, c, s);
}

template <class OperatorType, class VectorType, typename ValueType>
void GMRES<OperatorType, VectorType, ValueType>::ApplyGivensRotation_(ValueType  c,
                                                                      ValueType  s,
                                                                      ValueType& dx,
                                                                      ValueType& dy)
{
    GMRESCore<ValueType>::Apply(c, s, dx, dy);
}

template <class OperatorType, class VectorType, typename ValueType>
void GMRES<OperatorType, VectorType, ValueType>::CheckSolve_(const VectorType& rhs,
                                                             const VectorType* x,
                                                             bool              precond) const
{
    IterativeLinearSolver<OperatorType, VectorType, ValueType>::CheckSolve_(rhs, x, precond);
    velquin_assert(this->size_basis_ > 0);
    velquin_assert(this->res_norm_type_ == 2);
}

template <class OperatorType, class VectorType, typename ValueType>
void GMRES<OperatorType, VectorType, ValueType>::SolveNonPrecond_(const VectorType& rhs,
                                                                  VectorType*       x)
{
    log_debug(this, "GMRES::SolveNonPrecond_()", " #*# begin", (const void*)&rhs, x);

    this->CheckSolve_(rhs, x, false);

    const OperatorType* op = this->op_;
    VectorType**        v  = this->v_;

    this->core_.Solve(
        v,
        v,
        x,
        this->iter_ctrl_,
        [&](VectorType& w) {
            op->Apply(*x, &w);
            w.ScaleAdd(static_cast<ValueType>(-1), rhs);
        },
        [&](int i) { op->Apply(*v[i], v[i + 1]); },
        [this](const VectorType& w) { return this->Norm_(w); });

    log_debug(this, "GMRES::SolveNonPrecond_()", " #*# end");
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
