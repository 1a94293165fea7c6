// Flexible GMRES(m): keeps M^-1 v of every basis vector, so the preconditioner may vary.
#pragma once

#include "solvers/krylov/gmres_core.hpp"
#include "solvers/solver.hpp"

namespace velquin
{
template <class OperatorType, class VectorType, typename ValueType>
class FGMRES : public IterativeLinearSolver<OperatorType, VectorType, ValueType>
{
public:
    FGMRES();
    virtual ~FGMRES();

    virtual void Print() const;

    virtual void SetBasisSize(int size_basis);

protected:
    virtual void SolveNonPrecond_(const VectorType& rhs, VectorType* x);
    virtual void SolvePrecond_(const VectorType& rhs, VectorType* x);

    virtual void PrintStart_() const;
    virtual void PrintEnd_() const;

    virtual void CheckBuild_();
    virtual void BuildLocal_();
    virtual void ClearLocal_();
    virtual void ZerosLocal_();
    virtual void MoveLocal_(bool to_accel);

    static void GenerateGivensRotation_(ValueType dx, ValueType dy, ValueType& c, ValueType& s);
    static void ApplyGivensRotation_(ValueType c, ValueType s, ValueType& dx, ValueType& dy);

private:
    void CheckSolve_(const VectorType& rhs, const VectorType* x, bool precond) const;

    VectorType**         v_;
    VectorType**         z_;
    GMRESCore<ValueType> core_;
    int                  size_basis_;
};
} // namespace velquin
