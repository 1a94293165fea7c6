// Multicolored symmetric Gauss-Seidel (SSOR) and backward Gauss-Seidel (SOR).
#pragma once

#include "solvers/preconditioners/preconditioner_multicolored.hpp"

namespace velquin
{
// Applies omega * (2 - omega) * (D + omega * U)^-1 D (D + omega * L)^-1, with D the diagonal and L
// and U the strict triangles of the permuted operator.
template <class OperatorType, class VectorType, typename ValueType>
class MultiColoredSGS : public MultiColored<OperatorType, VectorType, ValueType>
{
public:
    MultiColoredSGS();
    virtual ~MultiColoredSGS();

    virtual void Print() const;
    virtual void ReBuildNumeric();

    virtual void SetRelaxation(ValueType omega);

protected:
    virtual void SolveL_();
    virtual void SolveD_();
    virtual void SolveR_();
    virtual void Solve_(const VectorType& rhs, VectorType* x);

    virtual void Factorize_();
    virtual void PostAnalyse_();
    virtual void PostAnalyseClear_();

    // Relaxation factor; 1, the default, gives plain Gauss-Seidel and skips the extra scalings.
    ValueType omega_;
};

// Inherits the relaxation, the zero-diagonal handling and ReBuildNumeric; the forward and diagonal
// steps do nothing, which leaves the backward sweep.
template <class OperatorType, class VectorType, typename ValueType>
class MultiColoredGS : public MultiColoredSGS<OperatorType, VectorType, ValueType>
{
public:
    MultiColoredGS();
    virtual ~MultiColoredGS();

    virtual void Print() const;

protected:
    virtual void SolveL_();
    virtual void SolveD_();
    virtual void SolveR_();
    virtual void Solve_(const VectorType& rhs, VectorType* x);

    virtual void PostAnalyse_();
    virtual void PostAnalyseClear_();
};
} // namespace velquin
