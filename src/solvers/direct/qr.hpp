// A QR decomposition of the operator.
#pragma once

#include "solvers/direct/direct_solver.hpp"

namespace velquin
{
template <class OperatorType, class VectorType, typename ValueType>
class QR : public DirectFactorization<OperatorType, VectorType, ValueType>
{
public:
    QR();
    virtual ~QR();

protected:
    virtual void Factorize_();
    virtual void Apply_(const VectorType& rhs, VectorType* x);
};
} // namespace velquin
