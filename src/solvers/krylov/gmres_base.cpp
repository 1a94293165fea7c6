/*
 * Manages the storage of a restarted GMRES solver and runs its unpreconditioned solve. CheckBuild_
 * forces the L2 norm, BuildLocal_ sizes the core arrays and the basis from size_basis_, and a
 * solve then passes v_ to core_.Solve with small callbacks for the residual, the next vector and
 * the norm. Since size_basis_ also drives the clearing and moving loops, it must stay fixed from
 * build to clear.
 */
#include "solvers/krylov/gmres_base.hpp"

#include "solvers/solver_pairs.hpp"

#include <limits>
#include <sstream>
#include <string_view>

namespace velquin
{
// name is kept as a pointer, not copied, so the string must outlive the solver; a literal does. v_
// starts as NULL so that ClearLocal_ before a build has no basis to delete.
template <class OperatorType, class VectorType, typename ValueType>
GMRESBase<OperatorType, VectorType, ValueType>::GMRESBase(const char* name)
    : v_(NULL)
    , size_basis_(30)
    , name_(name)
{
}

// GMRES and FGMRES call Clear() in their own destructors, while their ClearLocal_ overrides can
// still be reached. core_ releases its arrays in its own destructor.
template <class OperatorType, class VectorType, typename ValueType>
GMRESBase<OperatorType, VectorType, ValueType>::~GMRESBase()
{
}

template <class OperatorType, class VectorType, typename ValueType>
void GMRESBase<OperatorType, VectorType, ValueType>::SetBasisSize(int size_basis)
{
    log_debug(this, "GMRESBase::SetBasisSize()", std::string_view(this->name_), size_basis);

    velquin_assert(size_basis > 0);
    // A later change would make the loops run over a count other than the one v_ was allocated
    // with.
    velquin_assert(this->build_ == false);
    // the basis holds size_basis + 1 vectors
    velquin_assert(size_basis < std::numeric_limits<int>::max());

    this->size_basis_ = size_basis;
}

template <class OperatorType, class VectorType, typename ValueType>
void GMRESBase<OperatorType, VectorType, ValueType>::Print() const
{
    const std::string name(this->name_);
    this->PrintNamed_(name + " solver", name + " solver, with preconditioner:");
}

template <class OperatorType, class VectorType, typename ValueType>
void GMRESBase<OperatorType, VectorType, ValueType>::PrintStart_() const
{
    std::ostringstream n;
    n << this->name_ << "(" << this->size_basis_ << ")";
    this->PrintNamed_(n.str() + " (non-precond) linear solver starts",
                      n.str() + " solver starts, with preconditioner:");
}

template <class OperatorType, class VectorType, typename ValueType>
void GMRESBase<OperatorType, VectorType, ValueType>::PrintEnd_() const
{
    LOG_INFO(this->name_ << "(" << this->size_basis_
                         << (this->precond_ == NULL ? ") (non-precond) ends" : ") ends"));
}

template <class OperatorType, class VectorType, typename ValueType>
void GMRESBase<OperatorType, VectorType, ValueType>::CheckBuild_()
{
    velquin_assert(this->op_ != NULL);

    // The basis vectors are normalised with Norm_, and Gram-Schmidt and the rotations rely on unit
    // length in the L2 sense. Another norm is therefore replaced with a message instead of failing
    // the build.
    if(this->res_norm_type_ != 2)
    {
        LOG_INFO(this->name_
                 << " solver supports only L2 residual norm. The solver is switching to L2 norm");
        this->res_norm_type_ = 2;
    }
}

template <class OperatorType, class VectorType, typename ValueType>
void GMRESBase<OperatorType, VectorType, ValueType>::BuildLocal_()
{
    this->core_.Allocate(this->size_basis_);
    // One vector more than the restart length, because the last step, i = size_basis_ - 1, writes
    // v[i + 1]. The default of 30 gives 31 vectors and 30 * 31 = 930 Hessenberg entries.
    this->v_ = gmres_new_basis<VectorType>(this->size_basis_ + 1, *this->op_, "v");
}

template <class OperatorType, class VectorType, typename ValueType>
void GMRESBase<OperatorType, VectorType, ValueType>::ClearLocal_()
{
    this->core_.Free();
    gmres_delete_basis(this->size_basis_ + 1, this->v_);
}

template <class OperatorType, class VectorType, typename ValueType>
void GMRESBase<OperatorType, VectorType, ValueType>::ZerosLocal_()
{
    gmres_each(this->size_basis_ + 1, this->v_, [](VectorType& v) { v.Zeros(); });
}

template <class OperatorType, class VectorType, typename ValueType>
void GMRESBase<OperatorType, VectorType, ValueType>::MoveLocal_(bool to_accel)
{
    // core_ takes no part: its arrays are host memory and its loops index them directly.
    gmres_each(this->size_basis_ + 1, this->v_, [to_accel](VectorType& v) {
        to_accel ? v.MoveToAccelerator() : v.MoveToHost();
    });
}

template <class OperatorType, class VectorType, typename ValueType>
void GMRESBase<OperatorType, VectorType, ValueType>::GenerateGivensRotation_(ValueType  dx,
                                                                             ValueType  dy,
                                                                             ValueType& c,
                                                                             ValueType& s)
{
    // For dx = 3, dy = 4 the larger dy is the divisor: t = 0.75, s = 1 / sqrt(1.5625) = 0.8, c =
    // 0.6. ApplyGivensRotation_ then turns (3, 4) into (5, 0).
    GMRESCore<ValueType>::Generate(dx, dy, c, s);
}

template <class OperatorType, class VectorType, typename ValueType>
void GMRESBase<OperatorType, VectorType, ValueType>::ApplyGivensRotation_(ValueType  c,
                                                                          ValueType  s,
                                                                          ValueType& dx,
                                                                          ValueType& dy)
{
    GMRESCore<ValueType>::Apply(c, s, dx, dy);
}

template <class OperatorType, class VectorType, typename ValueType>
void GMRESBase<OperatorType, VectorType, ValueType>::CheckSolve_(const VectorType& rhs,
                                                                 const VectorType* x,
                                                                 bool              precond) const
{
    // Qualified, since the plain name would call this function again.
    IterativeLinearSolver<OperatorType, VectorType, ValueType>::CheckSolve_(rhs, x, precond);
    velquin_assert(this->size_basis_ > 0);
    velquin_assert(this->res_norm_type_ == 2);
}

template <class OperatorType, class VectorType, typename ValueType>
void GMRESBase<OperatorType, VectorType, ValueType>::SolveNonPrecond_(const VectorType& rhs,
                                                                      VectorType*       x)
{
    log_debug(this, "GMRESBase::SolveNonPrecond_()", std::string_view(this->name_), " #*# begin",
              (const void*)&rhs, x);

    this->CheckSolve_(rhs, x, false);

    const OperatorType* op = this->op_;
    VectorType**        v  = this->v_;

    this->core_.Solve(
        v,
        v,
        x,
        this->iter_ctrl_,
        [&](VectorType& w) {
            // x is read anew on each call, so after the update at the end of a cycle this gives
            // the residual of the new x.
            op->Apply(*x, &w);
            w.ScaleAdd(static_cast<ValueType>(-1), rhs);
        },
        [&](int i) { op->Apply(*v[i], v[i + 1]); },
        [this](const VectorType& w) { return this->Norm_(w); });

    log_debug(this, "GMRESBase::SolveNonPrecond_()", " #*# end");
}

#define VELQUIN_SOLVER_CLASS GMRESBase
VELQUIN_INSTANTIATE_ALL_PAIRS
VELQUIN_INSTANTIATE_GLOBAL_PAIRS
#undef VELQUIN_SOLVER_CLASS
} // namespace velquin
