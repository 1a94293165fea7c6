// IDR(s): induced dimension reduction with a random orthonormal shadow space.
#pragma once

#include "solvers/solver.hpp"

#include <cstdint>

namespace velquin
{
// M_ is one flat array whose stride is s_, so the s_ that laid it out has to stay in force for as
// long as M is used.
template <class OperatorType, class VectorType, typename ValueType>
class IDR : public IterativeLinearSolver<OperatorType, VectorType, ValueType>
{
public:
    IDR();
    virtual ~IDR();

    virtual void Print() const;

    void SetShadowSpace(int s);
    void SetRandomSeed(unsigned long long seed);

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
    // Both variants: t is the preconditioned vector (NULL without a preconditioner).
    void Iterate_(const VectorType& rhs, VectorType* x);

    ValueType& M(int i, int j)
    {
        // Entries lie column by column: with s_ = 4, M(1, 2) is M_[1 + 2 * 4] = M_[9]. The cast
        // comes before the product so that j * s_ is formed in 64 bits and cannot overflow an int.
        return this->M_[i + static_cast<int64_t>(j) * this->s_];
    }

    int                s_;
    unsigned long long seed_;
    ValueType          kappa_;

    ValueType* c_;
    ValueType* f_;
    ValueType* M_;

    VectorType r_;
    VectorType v_;
    VectorType t_;

    VectorType** G_;
    VectorType** U_;
    VectorType** P_;
};
} // namespace velquin
