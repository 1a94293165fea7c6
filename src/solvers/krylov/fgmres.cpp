#include "solvers/krylov/fgmres.hpp"

#include "solvers/solver_pairs.hpp"

#include <sstream>

namespace velquin
{
template <class OperatorType, class VectorType, typename ValueType>
FGMRES<OperatorType, VectorType, ValueType>::FGMRES()
    : v_(NULL)
    , z_(NULL)
    , size_basis_(30)
{
    log_debug(this, "FGMRES::FGMRES()");
}

template <class OperatorType, class VectorType, typename ValueType>
FGMRES<OperatorType, VectorType, ValueType>::~FGMRES()
{
    log_debug(this, "FGMRES::~FGMRES()");

    this->Clear();
}

template <class OperatorType, class VectorType, typename ValueType>
void FGMRES<OperatorType, VectorType, ValueType>::SetBasisSize(int size_basis)
{
    log_debug(this, "FGMRES::SetBasisSize()", size_basis);

    velquin_assert(size_basis > 0);
    velquin_assert(this->build_ == false);

    this->size_basis_ = size_basis;
}

template <class OperatorType, class VectorType, typename ValueType>
void FGMRES<OperatorType, VectorType, ValueType>::Print() const
{
    this->PrintNamed_("FGMRES solver", "FGMRES solver, with preconditioner:");
}

template <class OperatorType, class VectorType, typename ValueType>
void FGMRES<OperatorType, VectorType, ValueType>::PrintStart_() const
{
    std::ostringstream n;
    n << "FGMRES(" << this->size_basis_ << ")";
    this->PrintNamed_(n.str() + " (non-precond) linear solver starts",
                      n.str() + " solver starts, with preconditioner:");
}

template <class OperatorType, class VectorType, typename ValueType>
void FGMRES<OperatorType, VectorType, ValueType>::PrintEnd_() const
{
    LOG_INFO("FGMRES(" << this->size_basis_
                      << (this->precond_ == NULL ? ") (non-precond) ends" : ") ends"));
}

template <class OperatorType, class VectorType, typename ValueType>
void FGMRES<OperatorType, VectorType, ValueType>::CheckBuild_()
{
    // The operator's own size checks stop a non-square operator in the first product.
    velquin_assert(this->op_ != NULL);

    if(this->res_norm_type_ != 2)
    {
        LOG_INFO("FGMRES solver supports only L2 residual norm. The solver is switching to L2 norm");
        this->res_norm_type_ = 2;
    }
}

template <class OperatorType, class VectorType, typename ValueType>
void FGMRES<OperatorType, VectorType, ValueType>::BuildLocal_()
{
    this->core_.Allocate(this->size_basis_);
    this->v_ = gmres_new_basis<VectorType>(this->size_basis_ + 1, *this->op_, "v");
    if(this->precond_ != NULL)
    {
        this->z_ = gmres_new_basis<VectorType>(this->size_basis_ + 1, *this->op_, "z");
    }
}

template <class OperatorType, class VectorType, typename ValueType>
void FGMRES<OperatorType, VectorType, ValueType>::ClearLocal_()
{
    this->core_.Free();
    gmres_delete_basis(this->size_basis_ + 1, this->z_);
    gmres_delete_basis(this->size_basis_ + 1, this->v_);
}

template <class OperatorType, class VectorType, typename ValueType>
void FGMRES<OperatorType, VectorType, ValueType>::ZerosLocal_()
{
    gmres_each(this->size_basis_ + 1, this->v_, [](VectorType& v) { v.Zeros(); });
    gmres_each(this->size_basis_ + 1, this->z_, [](VectorType& v) { v.Zeros(); });
}

template <class OperatorType, class VectorType, typename ValueType>
void FGMRES<OperatorType, VectorType, ValueType>::MoveLocal_(bool to_accel)
{
    const auto move = [to_accel](VectorType& v) {
        to_accel ? v.MoveToAccelerator() : v.MoveToHost();
    };
    gmres_each(this->size_basis_ + 1, this->v_, move);
    gmres_each(this->size_basis_ + 1, this->z_, move);
}

template <class OperatorType, class VectorType, typename ValueType>
void FGMRES<OperatorType, VectorType, ValueType>::GenerateGivensRotation_(ValueType  dx,
                                                                         ValueType  dy,
                                                                         ValueType& c,
                                                                         ValueType& s)
{
    GMRESCore<ValueType>::Generate(dx, dy, c, s);
}

template <class OperatorType, class VectorType, typename ValueType>
void FGMRES<OperatorType, VectorType, ValueType>::ApplyGivensRotation_(ValueType  c,
                                                                      ValueType  s,
                                                                      ValueType& dx,
                                                                      ValueType& dy)
{
    GMRESCore<ValueType>::Apply(c, s, dx, dy);
}

template <class OperatorType, class VectorType, typename ValueType>
void FGMRES<OperatorType, VectorType, ValueType>::CheckSolve_(const VectorType& rhs,
                                                             const VectorType* x,
                                                             bool              precond) const
{
    IterativeLinearSolver<OperatorType, VectorType, ValueType>::CheckSolve_(rhs, x, precond);
    velquin_assert(this->size_basis_ > 0);
    velquin_assert(this->res_norm_type_ == 2);
}

template <class OperatorType, class VectorType, typename ValueType>
void FGMRES<OperatorType, VectorType, ValueType>::SolveNonPrecond_(const VectorType& rhs,
                                                                  VectorType*       x)
{
    log_debug(this, "FGMRES::SolveNonPrecond_()", " #*# begin", (const void*)&rhs, x);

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

    log_debug(this, "FGMRES::SolveNonPrecond_()", " #*# end");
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
