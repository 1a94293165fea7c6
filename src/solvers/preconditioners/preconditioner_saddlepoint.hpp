// Block-diagonal preconditioner of a saddle-point system: a K solver and a
// solver of the approximate Schur complement E diag(K)^-1 F.
#pragma once

#include "solvers/preconditioners/preconditioner.hpp"

namespace velquin
{
template <class OperatorType, class VectorType, typename ValueType>
class DiagJacobiSaddlePointPrecond : public Preconditioner<OperatorType, VectorType, ValueType>
{
public:
    DiagJacobiSaddlePointPrecond();
    virtual ~DiagJacobiSaddlePointPrecond();

    virtual void Clear();
    virtual void Print() const;
    virtual void Solve(const VectorType& rhs, VectorType* x);
    virtual void Build();
    virtual void ReBuildNumeric();

    void Set(Solver<OperatorType, VectorType, ValueType>& K_Solver,
             Solver<OperatorType, VectorType, ValueType>& S_Solver);

protected:
    virtual void MoveToHostLocalData_();
    virtual void MoveToAcceleratorLocalData_();

    virtual void ReleaseBuild_();

private:
    void Move_(bool to_accel);

    OperatorType A_;
    OperatorType K_;
    OperatorType S_;

    VectorType x_;
    VectorType x_1_;
    VectorType x_2_;
    VectorType rhs_;
    VectorType rhs_1_;
    VectorType rhs_2_;

    Solver<OperatorType, VectorType, ValueType>* K_solver_;
    Solver<OperatorType, VectorType, ValueType>* S_solver_;

    // The zero-block permutation lives in the inherited permutation_.
    int size_;
};
} // namespace velquin
