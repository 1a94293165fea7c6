// Conjugate gradient for symmetric (complex: symmetric, unconjugated) positive definite systems.
#pragma once

#include "solvers/solver.hpp"

namespace velquin
{
// r_ holds the residual, p_ the direction and q_ its image under the operator. z_ is the
// preconditioned residual and is used only when a preconditioner is set.
template <class OperatorType, class VectorType, typename ValueType>
class CG : public IterativeLinearSolver<OperatorType, VectorType, ValueType>
{
public:
    CG();
    virtual ~CG();

    virtual void Print() const;

    // Runs Build() with the asynchronous flag raised; Sync() then syncs the preconditioner and
    // work vectors.
    virtual void BuildMoveToAcceleratorAsync();
    virtual void Sync();

protected:
    virtual void SolveNonPrecond_(const VectorType& rhs, VectorType* x);
    virtual void SolvePrecond_(const VectorType& rhs, VectorType* x);

    virtual void PrintStart_() const;
    virtual void PrintEnd_() const;

private:
    VectorType r_;
    VectorType z_;
    VectorType p_;
    VectorType q_;

};
} // namespace velquin
