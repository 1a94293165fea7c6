// LU factors and two triangular solves, exact or by iterative sweeps as the
// solver descriptor says.
#pragma once

#include "solvers/direct/direct_solver.hpp"

namespace velquin
{
template <class OperatorType, class VectorType, typename ValueType>
class LU : public DirectFactorization<OperatorType, VectorType, ValueType>
{
public:
    LU();
    virtual ~LU();

protected:
    virtual void Factorize_();
    virtual void Apply_(const VectorType& rhs, VectorType* x);
    virtual void Analyse_();
    virtual void AnalyseClear_();

    virtual void PrintStart_() const;
};
} // namespace velquin
