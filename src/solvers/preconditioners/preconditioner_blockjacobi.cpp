/*
 * Applies one local solver to the interior part of a distributed operator, so couplings to other
 * processes play no role in the result. Set stores a pointer to the caller's solver, Build gives
 * it the interior matrix of op_ and builds it, and both solve methods pass it the interior parts
 * of rhs and x. Set has to come before Build, and Build before a solve. ReleaseBuild_ drops the
 * local build but keeps the pointer, while Clear also forgets the solver, so a new Set must follow
 * it.
 */
#include "solvers/preconditioners/preconditioner_blockjacobi.hpp"

#include "solvers/solver_pairs.hpp"

namespace velquin
{
template <class OperatorType, class VectorType, typename ValueType>
BlockJacobi<OperatorType, VectorType, ValueType>::BlockJacobi() : local_precond_(NULL)
{
    log_debug(this, "BlockJacobi::BlockJacobi()");
}

template <class OperatorType, class VectorType, typename ValueType>
BlockJacobi<OperatorType, VectorType, ValueType>::~BlockJacobi()
{
    log_debug(this, "BlockJacobi::~BlockJacobi()");

    this->Clear();
}

template <class OperatorType, class VectorType, typename ValueType>
void BlockJacobi<OperatorType, VectorType, ValueType>::Print() const
{
    LOG_INFO("BlockJacobi preconditioner");

    if(this->local_precond_ != NULL)
    {
        this->local_precond_->Print();
    }
}

template <class OperatorType, class VectorType, typename ValueType>
void BlockJacobi<OperatorType, VectorType, ValueType>::Set(
    Solver<LocalMatrix<ValueType>, LocalVector<ValueType>, ValueType>& precond)
{
    log_debug(this, "BlockJacobi::Set()", (const void*)&precond);

    // Replacing a solver takes a Clear first, because the old one may still hold a build that
    // would otherwise be left behind.
    velquin_assert(this->local_precond_ == NULL);
    velquin_assert(this->build_ == false);

    this->local_precond_ = &precond;
}

template <class OperatorType, class VectorType, typename ValueType>
void BlockJacobi<OperatorType, VectorType, ValueType>::ReleaseBuild_()
{
    if(this->build_ == true)
    {
        // The local solver keeps its own configuration (its preconditioner).
        Solver<LocalMatrix<ValueType>, LocalVector<ValueType>, ValueType>::ReleaseBuildOf_(
            this->local_precond_);
        this->build_ = false;
    }
}

template <class OperatorType, class VectorType, typename ValueType>
void BlockJacobi<OperatorType, VectorType, ValueType>::Build()
{
    log_debug(this, "BlockJacobi::Build()", this->build_, " #*# begin");

    // Makes a repeated Build legal: the former local build goes and build_ falls back to false,
    // which the next assertion demands.
    this->ReleaseBuild_();

    velquin_assert(this->build_ == false);
    this->build_ = true;
    velquin_assert(this->op_ != NULL);
    velquin_assert(this->local_precond_ != NULL);

    // The local Build works on the operator set here, so the two calls cannot trade places.
    this->local_precond_->SetOperator(this->op_->GetInterior());
    this->local_precond_->Build();

    log_debug(this, "BlockJacobi::Build()", this->build_, " #*# end");
}

// With a build in place the local solver refreshes its numbers on the operator it got in Build, as
// SetOperator is not called again. Without one this turns into a full Build.
template <class OperatorType, class VectorType, typename ValueType>
void BlockJacobi<OperatorType, VectorType, ValueType>::ReBuildNumeric()
{
    log_debug(this, "BlockJacobi::ReBuildNumeric()", this->build_);

    if(this->build_ == true)
    {
        this->local_precond_->ReBuildNumeric();
        return;
    }

    if(this->local_precond_ != NULL)
    {
        // build_ is false here, so the ReleaseBuild_ inside Build would skip the local solver. A
        // build it may already carry is therefore released directly.
        Solver<LocalMatrix<ValueType>, LocalVector<ValueType>, ValueType>::ReleaseBuildOf_(
            this->local_precond_);
    }
    this->Build();
}

template <class OperatorType, class VectorType, typename ValueType>
void BlockJacobi<OperatorType, VectorType, ValueType>::Clear()
{
    log_debug(this, "BlockJacobi::Clear()", this->build_);

    // Clears the solver without deleting it, since the caller owns it. The destructor also comes
    // through here and still calls into the solver.
    if(this->local_precond_ != NULL)
    {
        this->local_precond_->Clear();
        this->local_precond_ = NULL;
    }

    this->build_ = false;
}

template <class OperatorType, class VectorType, typename ValueType>
void BlockJacobi<OperatorType, VectorType, ValueType>::Solve(const VectorType& rhs, VectorType* x)
{
    log_debug(this, "BlockJacobi::Solve()", " #*# begin", (const void*)&rhs, x);

    velquin_assert(this->local_precond_ != NULL);

    this->local_precond_->Solve(rhs.GetInterior(), &x->GetInterior());

    log_debug(this, "BlockJacobi::Solve()", " #*# end");
}

template <class OperatorType, class VectorType, typename ValueType>
void BlockJacobi<OperatorType, VectorType, ValueType>::SolveZeroSol(const VectorType& rhs,
                                                                    VectorType* x)
{
    log_debug(this, "BlockJacobi::SolveZeroSol()", " #*# begin", (const void*)&rhs, x);

    velquin_assert(this->local_precond_ != NULL);

    // Forwarded apart from Solve so that the local solver's own zero-start routine runs instead of
    // its general one.
    this->local_precond_->SolveZeroSol(rhs.GetInterior(), &x->GetInterior());

    log_debug(this, "BlockJacobi::SolveZeroSol()", " #*# end");
}

template <class OperatorType, class VectorType, typename ValueType>
void BlockJacobi<OperatorType, VectorType, ValueType>::MoveToHostLocalData_()
{
    log_debug(this, "BlockJacobi::MoveToHostLocalData_()", this->build_);

    // Tests the pointer rather than build_, so a solver that is set but not yet built moves as
    // well.
    if(this->local_precond_ != NULL)
    {
        this->local_precond_->MoveToHost();
    }
}

template <class OperatorType, class VectorType, typename ValueType>
void BlockJacobi<OperatorType, VectorType, ValueType>::MoveToAcceleratorLocalData_()
{
    log_debug(this, "BlockJacobi::MoveToAcceleratorLocalData_()", this->build_);

    if(this->local_precond_ != NULL)
    {
        this->local_precond_->MoveToAccelerator();
    }
}

// Only the distributed pair has interior blocks to precondition.
#define VELQUIN_SOLVER_CLASS BlockJacobi
// The member definitions live in this source file, so other files can link only against the type
// pairs instantiated here.
VELQUIN_INSTANTIATE_GLOBAL_PAIRS
#undef VELQUIN_SOLVER_CLASS
} // namespace velquin
