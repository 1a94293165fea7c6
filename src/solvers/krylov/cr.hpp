// Conjugate residual; the preconditioned form keeps the true residual by recurrence.
#pragma once

#include "solvers/solver.hpp"

namespace velquin
{
// Without a preconditioner r_ is the plain residual. With one, r_ is the preconditioned residual,
// t_ the plain one, and z_ is scratch, holding M^-1 q_ during the iteration.
template <class OperatorType, class VectorType, typename ValueType>
class CR : public IterativeLinearSolver<OperatorType, VectorType, ValueType>
{
public:
    CR();
    virtual ~CR();

    virtual void Print() const;

protected:
    virtual void SolveNonPrecond_(const VectorType& rhs, VectorType* x);
    virtual void SolvePrecond_(const VectorType& rhs, VectorType* x);

    virtual void PrintStart_() const;
    virtual void PrintEnd_() const;

private:
    VectorType r_;
    VectorType z_;
    VectorType t_;
    VectorType p_;
    VectorType q_;
    VectorType v_;

};
} // namespace velquin
