// BiCGStab, right-preconditioned.
#pragma once

#include "solvers/solver.hpp"

namespace velquin
{
template <class OperatorType, class VectorType, typename ValueType>
class BiCGStab : public IterativeLinearSolver<OperatorType, VectorType, ValueType>
{
public:
    BiCGStab();
    virtual ~BiCGStab();

    virtual void Print() const;

protected:
    virtual void SolveNonPrecond_(const VectorType& rhs, VectorType* x);
    virtual void SolvePrecond_(const VectorType& rhs, VectorType* x);

    virtual void PrintStart_() const;
    virtual void PrintEnd_() const;

private:
    // One loop for both variants: mp, ms are the (preconditioned) direction and half-step residual.
    void Iterate_(const VectorType& rhs, VectorType* x, VectorType& mp, VectorType& ms);

    VectorType r_;
    VectorType r0_;
    VectorType p_;
    VectorType q_;
    VectorType t_;
    VectorType v_;
    VectorType z_;

};
} // namespace velquin
