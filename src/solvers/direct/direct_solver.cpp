/*
 * Carries a direct solver through its life: build, solve, move between host and accelerator, and
 * clear. Build copies the operator into factor_ and then calls the derived class's Factorize_ and
 * Analyse_, in that order; Solve_ hands the right-hand side to Apply_. The flag build_ guards
 * these steps, so a solve needs a finished Build, while clearing or moving an unbuilt solver
 * leaves the factor alone.
 */
#include "solvers/direct/direct_solver.hpp"

#include "solvers/solver_pairs.hpp"

#include <string_view>

namespace velquin
{
// Only the pointer is kept, so the text has to outlive the solver; the derived classes pass string
// literals.
template <class OperatorType, class VectorType, typename ValueType>
DirectFactorization<OperatorType, VectorType, ValueType>::DirectFactorization(const char* name)
    : name_(name)
{
}

// Does not call Clear: by now the overrides of the derived class are out of reach, so each derived
// destructor clears for itself.
template <class OperatorType, class VectorType, typename ValueType>
DirectFactorization<OperatorType, VectorType, ValueType>::~DirectFactorization()
{
}

template <class OperatorType, class VectorType, typename ValueType>
void DirectFactorization<OperatorType, VectorType, ValueType>::Print() const
{
    LOG_INFO(this->name_ << " solver");
}

template <class OperatorType, class VectorType, typename ValueType>
void DirectFactorization<OperatorType, VectorType, ValueType>::PrintStart_() const
{
    LOG_INFO(this->name_ << " direct solver starts");
}

template <class OperatorType, class VectorType, typename ValueType>
void DirectFactorization<OperatorType, VectorType, ValueType>::PrintEnd_() const
{
    LOG_INFO(this->name_ << " ends");
}

template <class OperatorType, class VectorType, typename ValueType>
void DirectFactorization<OperatorType, VectorType, ValueType>::Clear()
{
    log_debug(this, "DirectFactorization::Clear()", std::string_view(this->name_), this->build_);

    if(this->build_ == true)
    {
        // The analysis goes first, while the factor it was made for still exists.
        this->AnalyseClear_();
        this->factor_.Clear();
        this->build_ = false;
    }
}

template <class OperatorType, class VectorType, typename ValueType>
void DirectFactorization<OperatorType, VectorType, ValueType>::Build()
{
    log_debug(this, "DirectFactorization::Build()", std::string_view(this->name_), this->build_);

    if(this->build_ == true)
    {
        // A second Build starts from an empty factor and a fresh copy of the operator.
        this->Clear();
    }

    velquin_assert(this->build_ == false);
    this->build_ = true;

    velquin_assert(this->op_ != NULL);
    // The operator has to be square and not empty.
    velquin_assert(this->op_->GetM() == this->op_->GetN());
    velquin_assert(this->op_->GetM() > 0);

    // Factorizing overwrites its matrix, so it works on a copy and the operator stays usable for
    // products. Later changes to the operator reach the factor only through another Build.
    this->factor_.CloneFrom(*this->op_);
    this->Factorize_();
    this->Analyse_();
}

template <class OperatorType, class VectorType, typename ValueType>
void DirectFactorization<OperatorType, VectorType, ValueType>::MoveToHostLocalData_()
{
    log_debug(this, "DirectFactorization::MoveToHostLocalData_()", std::string_view(this->name_),
              this->build_);

    if(this->build_ == true)
    {
        // The analysis belongs to the side of the factor.
        this->AnalyseClear_();
        this->factor_.MoveToHost();
        this->Analyse_();
    }
}

template <class OperatorType, class VectorType, typename ValueType>
void DirectFactorization<OperatorType, VectorType, ValueType>::MoveToAcceleratorLocalData_()
{
    log_debug(this, "DirectFactorization::MoveToAcceleratorLocalData_()",
              std::string_view(this->name_), this->build_);

    if(this->build_ == true)
    {
        // Dropped before the move and made again after it, so that the analysis is created where
        // the factor now lives.
        this->AnalyseClear_();
        this->factor_.MoveToAccelerator();
        this->Analyse_();
    }
}

template <class OperatorType, class VectorType, typename ValueType>
void DirectFactorization<OperatorType, VectorType, ValueType>::Solve_(const VectorType& rhs,
                                                                       VectorType*       x)
{
    log_debug(this, "DirectFactorization::Solve_()", std::string_view(this->name_),
              (const void*)&rhs, x);

    velquin_assert(x != NULL);
    // The solution may not overwrite the right-hand side, so solving in place is refused.
    velquin_assert(x != &rhs);
    velquin_assert(this->build_ == true);

    this->Apply_(rhs, x);
}

// Empty, so a factorization without a separate analysis step need not override the pair.
template <class OperatorType, class VectorType, typename ValueType>
void DirectFactorization<OperatorType, VectorType, ValueType>::Analyse_()
{
}

template <class OperatorType, class VectorType, typename ValueType>
void DirectFactorization<OperatorType, VectorType, ValueType>::AnalyseClear_()
{
}

#define VELQUIN_SOLVER_CLASS DirectFactorization
VELQUIN_INSTANTIATE_MATRIX_PAIRS
#undef VELQUIN_SOLVER_CLASS
} // namespace velquin
