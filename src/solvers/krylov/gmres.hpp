// Restarted GMRES(m), left-preconditioned.
#pragma once

#include "solvers/krylov/gmres_base.hpp"

namespace velquin
{
template <class OperatorType, class VectorType, typename ValueType>
class GMRES : public GMRESBase<OperatorType, VectorType, ValueType>
{
public:
    GMRES();
    virtual ~GMRES();

protected:
    virtual void SolvePrecond_(const VectorType& rhs, VectorType* x);

    virtual void CheckBuild_();

private:
    // Holds A x or A v[i] until the preconditioner is applied; SolvePrecond_ overwrites it before
    // each use, so nothing carries over.
    VectorType z_;
};
} // namespace velquin
