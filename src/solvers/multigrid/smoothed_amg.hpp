// Smoothed aggregation AMG: tentative prolongations of the aggregates smoothed by
// one damped Jacobi step of a filtered operator, Galerkin coarse operators.
#pragma once

#include "solvers/multigrid/base_amg.hpp"

namespace velquin
{
template <class OperatorType, class VectorType, typename ValueType>
class SAAMG : public BaseAMG<OperatorType, VectorType, ValueType>
{
public:
    SAAMG();
    virtual ~SAAMG();

    void SetCouplingStrength(ValueType eps);
    void SetInterpRelax(ValueType relax);
    void SetCoarseningStrategy(CoarseningStrategy strat);
    void SetLumpingStrategy(LumpingStrategy lumping_strat);

    virtual void ReBuildNumeric();

protected:
    virtual bool Aggregate_(const OperatorType& op,
                            OperatorType*       pro,
                            OperatorType*       res,
                            OperatorType*       coarse,
                            LocalVector<int>*   trans);

    virtual const char*              VariantName_() const;
    virtual std::vector<std::string> MethodLines_() const;

private:
    ValueType          eps_;
    ValueType          relax_;
    CoarseningStrategy strat_;
    LumpingStrategy    lumping_strat_;
};
} // namespace velquin
