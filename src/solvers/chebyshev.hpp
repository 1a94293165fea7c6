// Chebyshev iteration over a spectrum interval [lambda_min, lambda_max].
#pragma once

#include "solvers/solver.hpp"

namespace velquin
{
template <class OperatorType, class VectorType, typename ValueType>
class Chebyshev : public IterativeLinearSolver<OperatorType, VectorType, ValueType>
{
public:
    Chebyshev();
    virtual ~Chebyshev();

    virtual void Print() const;

    // The order of the bounds does not matter. The segment between them must not contain 0 once
    // the real-axis repairs are done.
    void Set(ValueType lambda_min, ValueType lambda_max);

    virtual void Clear();

protected:
    virtual void SolveNonPrecond_(const VectorType& rhs, VectorType* x);
    virtual void SolvePrecond_(const VectorType& rhs, VectorType* x);

    virtual void PrintStart_() const;
    virtual void PrintEnd_() const;

private:
    void Iterate_(const VectorType& rhs, VectorType* x);
    void Residual_(const VectorType& rhs, const VectorType& x);

    // True once Set has accepted the bounds; lambda_min_ and lambda_max_ mean nothing before that.
    bool      init_lambda_;
    ValueType lambda_min_;
    ValueType lambda_max_;

    // r_ is the residual, z_ the preconditioned residual and p_ the direction kept from pass to
    // pass.
    VectorType r_;
    VectorType z_;
    VectorType p_;
};
} // namespace velquin
