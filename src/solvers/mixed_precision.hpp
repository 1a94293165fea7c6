// Defect correction in high precision around a solver working in low
// precision: the residual and the solution stay in high precision on the
// host, the inner solver computes each correction for a low-precision copy
// of the operator (on the accelerator when there is one).
//
// The inner solver is recorded, never owned. After Clear (or destruction) of
// a built object the inner solver is cleared, and its operator pointer refers
// to the deleted low-precision copy until it is given a new one.
#pragma once

#include "solvers/solver.hpp"

namespace velquin
{
template <class OperatorTypeH,
          class VectorTypeH,
          typename ValueTypeH,
          class OperatorTypeL,
          class VectorTypeL,
          typename ValueTypeL>
class MixedPrecisionDC : public IterativeLinearSolver<OperatorTypeH, VectorTypeH, ValueTypeH>
{
public:
    MixedPrecisionDC();
    virtual ~MixedPrecisionDC();

    virtual void Print() const;

    void Set(Solver<OperatorTypeL, VectorTypeL, ValueTypeL>& Solver_L);

    virtual void Build();
    virtual void ReBuildNumeric();
    virtual void Clear();

protected:
    virtual void SolveNonPrecond_(const VectorTypeH& rhs, VectorTypeH* x);
    virtual void SolvePrecond_(const VectorTypeH& rhs, VectorTypeH* x);

    virtual void PrintStart_() const;
    virtual void PrintEnd_() const;

    virtual void MoveToHostLocalData_();
    virtual void MoveToAcceleratorLocalData_();

private:
    // Releases the build; with keep_inner the inner solver stays recorded,
    // released through its own rebuild hook, so it keeps its preconditioner.
    void Release_(bool keep_inner);

    Solver<OperatorTypeL, VectorTypeL, ValueTypeL>* Solver_L_;

    VectorTypeH  r_h_;
    VectorTypeL  r_l_;
    VectorTypeH* x_h_;
    VectorTypeL  d_l_;
    VectorTypeH  d_h_;

    const OperatorTypeH* op_h_;
    OperatorTypeL*       op_l_;
};
} // namespace velquin
