// Multicolored ILU(p): colored by the pattern of a power of the operator,
// factorized in the color ordering and applied by color-block sweeps.
#pragma once

#include "solvers/preconditioners/preconditioner_multicolored.hpp"

#include <cstdint>

namespace velquin
{
template <class OperatorType, class VectorType, typename ValueType>
class MultiColoredILU : public MultiColored<OperatorType, VectorType, ValueType>
{
public:
    MultiColoredILU();
    virtual ~MultiColoredILU();

    virtual void Print() const;
    virtual void ReBuildNumeric();

    // q = p + 1 keeps the fill of ILU(p) out of the diagonal color blocks.
    virtual void Set(int p);
    virtual void Set(int p, int q, bool level = true);

protected:
    virtual void SolveL_();
    virtual void SolveD_();
    virtual void SolveR_();
    virtual void Solve_(const VectorType& rhs, VectorType* x);

    virtual void Build_Analyser_();
    virtual void Factorize_();
    virtual void PostAnalyse_();
    virtual void PostAnalyseClear_();
    virtual bool FactorizedCopy_() const;

private:
    int q_;
    int p_;
    bool level_;
    int64_t nnz_;
};
} // namespace velquin
