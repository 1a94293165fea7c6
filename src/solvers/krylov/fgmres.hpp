// Flexible GMRES(m): keeps M^-1 v of every basis vector, so the preconditioner may vary.
#pragma once

#include "solvers/krylov/gmres_base.hpp"

namespace velquin
{
template <class OperatorType, class VectorType, typename ValueType>
class FGMRES : public GMRESBase<OperatorType, VectorType, ValueType>
{
public:
    FGMRES();
    virtual ~FGMRES();

protected:
    virtual void SolvePrecond_(const VectorType& rhs, VectorType* x);

    virtual void BuildLocal_();
    virtual void ClearLocal_();
    virtual void ZerosLocal_();
    virtual void MoveLocal_(bool to_accel);

private:
    VectorType** z_;
};
} // namespace velquin
