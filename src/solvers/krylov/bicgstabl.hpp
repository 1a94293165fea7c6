// BiCGStab(l): l bi-conjugate gradient steps, then a minimal-residual step over
// the l directions.
#pragma once

#include "solvers/solver.hpp"

namespace velquin
{
// Iterate_ uses r0_ as the fixed test vector and z_ as scratch between operator and
// preconditioner.
template <class OperatorType, class VectorType, typename ValueType>
class BiCGStabl : public IterativeLinearSolver<OperatorType, VectorType, ValueType>
{
public:
    BiCGStabl();
    virtual ~BiCGStabl();

    virtual void Print() const;

    virtual void SetOrder(int l);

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

private:
    void Iterate_(const VectorType& rhs, VectorType* x);
    // w = A u, preconditioned when a preconditioner is set.
    void ApplyOp_(const VectorType& u, VectorType* w);

    // Row-major entry of an l_ by l_ table; with l_ = 3, tau(1, 2) is element 1 * 3 + 2 = 5.
    // Iterate_ uses only entries with i < j. The cast makes the product 64-bit, so a large order
    // does not overflow int.
    ValueType& tau(int i, int j)
    {
        return this->tau_[static_cast<int64_t>(i) * this->l_ + j];
    }

    int        l_;
    ValueType* gamma0_;
    ValueType* gamma1_;
    ValueType* gamma2_;
    ValueType* sigma_;
    ValueType* tau_;

    VectorType   r0_;
    VectorType   z_;
    // r_ and u_ each point to l_ + 1 vectors, with the current residual and direction at index 0.
    VectorType** r_;
    VectorType** u_;
};
} // namespace velquin
