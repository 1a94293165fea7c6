// What GMRES and FGMRES share beyond the cycle itself: the basis size, the
// basis vectors, the texts, the build checks and the unpreconditioned solve.
#pragma once

#include "solvers/krylov/gmres_core.hpp"
#include "solvers/solver.hpp"

#include <string>

namespace velquin
{
template <class OperatorType, class VectorType, typename ValueType>
class GMRESBase : public IterativeLinearSolver<OperatorType, VectorType, ValueType>
{
public:
    virtual ~GMRESBase();

    virtual void Print() const;

    virtual void SetBasisSize(int size_basis);

protected:
    // name: the method's name in every text ("GMRES", "FGMRES").
    explicit GMRESBase(const char* name);

    virtual void SolveNonPrecond_(const VectorType& rhs, VectorType* x);

    virtual void PrintStart_() const;
    virtual void PrintEnd_() const;

    virtual void CheckBuild_();
    virtual void BuildLocal_();
    virtual void ClearLocal_();
    virtual void ZerosLocal_();
    virtual void MoveLocal_(bool to_accel);

    static void GenerateGivensRotation_(ValueType dx, ValueType dy, ValueType& c, ValueType& s);
    static void ApplyGivensRotation_(ValueType c, ValueType s, ValueType& dx, ValueType& dy);

    void CheckSolve_(const VectorType& rhs, const VectorType* x, bool precond) const;

    VectorType**         v_;
    GMRESCore<ValueType> core_;
    int                  size_basis_;

private:
    const char* name_;
};
} // namespace velquin
