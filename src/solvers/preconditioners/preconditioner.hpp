// Root of the preconditioners, and the Jacobi (inverse diagonal) preconditioner.
#pragma once

#include "solvers/solver.hpp"

namespace velquin
{
template <class OperatorType, class VectorType, typename ValueType>
class Preconditioner : public Solver<OperatorType, VectorType, ValueType>
{
public:
    Preconditioner();
    virtual ~Preconditioner();

    // A preconditioner overwrites x whatever it held: no zeroing needed.
    virtual void SolveZeroSol(const VectorType& rhs, VectorType* x);

protected:
    virtual void PrintStart_() const;
    virtual void PrintEnd_() const;
};

template <class OperatorType, class VectorType, typename ValueType>
class Jacobi : public Preconditioner<OperatorType, VectorType, ValueType>
{
public:
    Jacobi();
    virtual ~Jacobi();

    virtual void Clear();
    virtual void ResetOperator(const OperatorType& op);
    virtual void Print() const;
    virtual void Solve(const VectorType& rhs, VectorType* x);
    virtual void Build();

protected:
    virtual void MoveToHostLocalData_();
    virtual void MoveToAcceleratorLocalData_();

private:
    VectorType inv_diag_entries_;
};
} // namespace velquin
