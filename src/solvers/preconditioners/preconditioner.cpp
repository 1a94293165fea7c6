#include "solvers/preconditioners/preconditioner.hpp"

#include "solvers/solver_pairs.hpp"

namespace velquin
{
template <class OperatorType, class VectorType, typename ValueType>
Preconditioner<OperatorType, VectorType, ValueType>::Preconditioner()
{
    log_debug(this, "Preconditioner::Preconditioner()");
}

template <class OperatorType, class VectorType, typename ValueType>
Preconditioner<OperatorType, VectorType, ValueType>::~Preconditioner()
{
    log_debug(this, "Preconditioner::~Preconditioner()");
}

template <class OperatorType, class VectorType, typename ValueType>
void Preconditioner<OperatorType, VectorType, ValueType>::SolveZeroSol(const VectorType& rhs,
                                                                       VectorType*       x)
{
    log_debug(this, "Preconditioner::SolveZeroSol()", (const void*)&rhs, x);

    this->Solve(rhs, x);
}

template <class OperatorType, class VectorType, typename ValueType>
void Preconditioner<OperatorType, VectorType, ValueType>::PrintStart_() const
{
}

template <class OperatorType, class VectorType, typename ValueType>
void Preconditioner<OperatorType, VectorType, ValueType>::PrintEnd_() const
{
}

template <class OperatorType, class VectorType, typename ValueType>
Jacobi<OperatorType, VectorType, ValueType>::Jacobi()
{
    log_debug(this, "Jacobi::Jacobi()");
}

template <class OperatorType, class VectorType, typename ValueType>
Jacobi<OperatorType, VectorType, ValueType>::~Jacobi()
{
    log_debug(this, "Jacobi::~Jacobi()");

    this->Clear();
}

template <class OperatorType, class VectorType, typename ValueType>
void Jacobi<OperatorType, VectorType, ValueType>::Print() const
{
    LOG_INFO("Jacobi preconditioner");
}

template <class OperatorType, class VectorType, typename ValueType>
void Jacobi<OperatorType, VectorType, ValueType>::Build()
{
    log_debug(this, "Jacobi::Build()", this->build_, " #*# begin");

    if(this->build_ == true)
    {
        this->Clear();
    }
    velquin_assert(this->build_ == false);
    velquin_assert(this->op_ != NULL);
    this->build_ = true;

    this->inv_diag_entries_.CloneBackend(*this->op_);
    this->op_->ExtractInverseDiagonal(&this->inv_diag_entries_);

    log_debug(this, "Jacobi::Build()", this->build_, " #*# end");
}

template <class OperatorType, class VectorType, typename ValueType>
void Jacobi<OperatorType, VectorType, ValueType>::Clear()
{
    log_debug(this, "Jacobi::Clear()", this->build_);

    this->inv_diag_entries_.Clear();
    this->build_ = false;
}

template <class OperatorType, class VectorType, typename ValueType>
void Jacobi<OperatorType, VectorType, ValueType>::ResetOperator(const OperatorType& op)
{
    log_debug(this, "Jacobi::ResetOperator()", this->build_, (const void*)&op);

    this->op_ = &op;
    this->inv_diag_entries_.Clear();
    this->inv_diag_entries_.CloneBackend(*this->op_);
    this->op_->ExtractInverseDiagonal(&this->inv_diag_entries_);
}

template <class OperatorType, class VectorType, typename ValueType>
void Jacobi<OperatorType, VectorType, ValueType>::Solve(const VectorType& rhs, VectorType* x)
{
    log_debug(this, "Jacobi::Solve()", " #*# begin", (const void*)&rhs, x);

    velquin_assert(this->build_ == true);
    velquin_assert(x != NULL);

    if(this->inv_diag_entries_.GetSize() != 0)
    {
        if(x == &rhs)
        {
            x->PointWiseMult(this->inv_diag_entries_);
        }
        else
        {
            x->PointWiseMult(this->inv_diag_entries_, rhs);
        }
    }
    else if(x != &rhs)
    {
        x->CopyFrom(rhs);
    }

    log_debug(this, "Jacobi::Solve()", " #*# end");
}

template <class OperatorType, class VectorType, typename ValueType>
void Jacobi<OperatorType, VectorType, ValueType>::MoveToHostLocalData_()
{
    log_debug(this, "Jacobi::MoveToHostLocalData_()", this->build_);

    this->inv_diag_entries_.MoveToHost();
}

template <class OperatorType, class VectorType, typename ValueType>
void Jacobi<OperatorType, VectorType, ValueType>::MoveToAcceleratorLocalData_()
{
    log_debug(this, "Jacobi::MoveToAcceleratorLocalData_()", this->build_);

    this->inv_diag_entries_.MoveToAccelerator();
}

// The preconditioners need a stored matrix.
#define VELQUIN_SOLVER_CLASS Preconditioner
VELQUIN_INSTANTIATE_MATRIX_PAIRS
VELQUIN_INSTANTIATE_GLOBAL_PAIRS
#undef VELQUIN_SOLVER_CLASS
#define VELQUIN_SOLVER_CLASS Jacobi
VELQUIN_INSTANTIATE_MATRIX_PAIRS
VELQUIN_INSTANTIATE_GLOBAL_PAIRS
#undef VELQUIN_SOLVER_CLASS
} // namespace velquin
