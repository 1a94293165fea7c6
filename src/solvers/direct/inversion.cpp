/*
 * Solves by inverting the copied matrix once during Build and multiplying each right-hand side by
 * the result.
 */
#include "solvers/direct/inversion.hpp"

#include "solvers/solver_pairs.hpp"

namespace velquin
{
template <class OperatorType, class VectorType, typename ValueType>
Inversion<OperatorType, VectorType, ValueType>::Inversion()
    : DirectFactorization<OperatorType, VectorType, ValueType>("Inversion")
{
    log_debug(this, "Inversion::Inversion()");
}

template <class OperatorType, class VectorType, typename ValueType>
Inversion<OperatorType, VectorType, ValueType>::~Inversion()
{
    log_debug(this, "Inversion::~Inversion()");

    // Needed here because the base destructor does not clear.
    this->Clear();
}

template <class OperatorType, class VectorType, typename ValueType>
void Inversion<OperatorType, VectorType, ValueType>::Factorize_()
{
    // Replaces factor_ by its inverse, so afterwards it no longer holds the operator's values.
    this->factor_.Invert();
}

template <class OperatorType, class VectorType, typename ValueType>
void Inversion<OperatorType, VectorType, ValueType>::Apply_(const VectorType& rhs, VectorType* x)
{
    // A plain matrix-vector product, which is why no solve analysis is overridden.
    this->factor_.Apply(rhs, x);
}

#define VELQUIN_SOLVER_CLASS Inversion
VELQUIN_INSTANTIATE_MATRIX_PAIRS
#undef VELQUIN_SOLVER_CLASS
} // namespace velquin
