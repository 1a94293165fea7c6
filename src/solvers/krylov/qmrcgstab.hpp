// QMRCGStab: BiCGStab with two quasi-minimisation steps per iteration.
#pragma once

#include "solvers/solver.hpp"

namespace velquin
{
// Both solve hooks run the same private Iterate_, so a change to the recurrence affects the plain
// and the preconditioned solver alike.
template <class OperatorType, class VectorType, typename ValueType>
class QMRCGStab : public IterativeLinearSolver<OperatorType, VectorType, ValueType>
{
public:
    QMRCGStab();
    virtual ~QMRCGStab();

    virtual void Print() const;

protected:
    virtual void SolveNonPrecond_(const VectorType& rhs, VectorType* x);
    virtual void SolvePrecond_(const VectorType& rhs, VectorType* x);

    virtual void PrintStart_() const;
    virtual void PrintEnd_() const;

private:
    void Iterate_(const VectorType& rhs, VectorType* x);

    // Stays fixed as the shadow vector between restarts, while r_ follows the recurrence.
    VectorType r0_;
    VectorType r_;
    VectorType t_;
    VectorType p_;
    VectorType v_;
    VectorType d_;
    VectorType z_;
};
} // namespace velquin
