// The explicit inverse, applied as a product.
#pragma once

#include "solvers/direct/direct_solver.hpp"

namespace velquin
{
template <class OperatorType, class VectorType, typename ValueType>
class Inversion : public DirectFactorization<OperatorType, VectorType, ValueType>
{
public:
    Inversion();
    virtual ~Inversion();

protected:
    virtual void Factorize_();
    virtual void Apply_(const VectorType& rhs, VectorType* x);
};
} // namespace velquin
