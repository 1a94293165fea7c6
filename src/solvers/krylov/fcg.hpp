// Flexible conjugate gradient: the direction update tolerates a preconditioner
// that changes between applications.
#pragma once

#include "solvers/solver.hpp"

namespace velquin
{
template <class OperatorType, class VectorType, typename ValueType>
class FCG : public IterativeLinearSolver<OperatorType, VectorType, ValueType>
{
public:
    FCG();
    virtual ~FCG();

    virtual void Print() const;

protected:
    virtual void SolveNonPrecond_(const VectorType& rhs, VectorType* x);
    virtual void SolvePrecond_(const VectorType& rhs, VectorType* x);

    virtual void PrintStart_() const;
    virtual void PrintEnd_() const;

private:
    // Both variants: z is the preconditioned residual, r itself without a preconditioner.
    void Iterate_(const VectorType& rhs, VectorType* x, VectorType& z);

    VectorType r_;
    VectorType w_;
    VectorType z_;
    VectorType p_;
    VectorType q_;
};
} // namespace velquin
