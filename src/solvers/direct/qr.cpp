/*
 * Solves through a QR decomposition that Build computes once in the copied matrix and each solve
 * reuses.
 */
#include "solvers/direct/qr.hpp"

#include "solvers/solver_pairs.hpp"

namespace velquin
{
template <class OperatorType, class VectorType, typename ValueType>
QR<OperatorType, VectorType, ValueType>::QR()
    : DirectFactorization<OperatorType, VectorType, ValueType>("QR")
{
    log_debug(this, "QR::QR()");
}

template <class OperatorType, class VectorType, typename ValueType>
QR<OperatorType, VectorType, ValueType>::~QR()
{
    log_debug(this, "QR::~QR()");

    // The base destructor leaves the clearing to this class.
    this->Clear();
}

template <class OperatorType, class VectorType, typename ValueType>
void QR<OperatorType, VectorType, ValueType>::Factorize_()
{
    // Works in place on the copy and keeps its format, with no conversion beforehand.
    this->factor_.QRDecompose();
}

template <class OperatorType, class VectorType, typename ValueType>
void QR<OperatorType, VectorType, ValueType>::Apply_(const VectorType& rhs, VectorType* x)
{
    // Relies on factor_ holding the decomposition, which Solve_ ensures by asserting build_.
    this->factor_.QRSolve(rhs, x);
}

#define VELQUIN_SOLVER_CLASS QR
VELQUIN_INSTANTIATE_MATRIX_PAIRS
#undef VELQUIN_SOLVER_CLASS
} // namespace velquin
