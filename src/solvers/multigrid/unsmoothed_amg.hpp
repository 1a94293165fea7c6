// Unsmoothed (plain) aggregation AMG: piecewise-constant prolongations of the
// aggregates and Galerkin coarse operators divided by an over-interpolation factor.
#pragma once

#include "solvers/multigrid/base_amg.hpp"

namespace velquin
{
// Holds settings only; the level data belongs to the base. Aggregate_ and ReBuildNumeric both read
// over_interp_ and must treat it alike.
template <class OperatorType, class VectorType, typename ValueType>
class UAAMG : public BaseAMG<OperatorType, VectorType, ValueType>
{
public:
    UAAMG();
    virtual ~UAAMG();

    void SetCouplingStrength(ValueType eps);
    // Values of 1 or less switch the scaling off.
    void SetOverInterp(ValueType overInterp);
    void SetCoarseningStrategy(CoarseningStrategy strat);

    virtual void ReBuildNumeric();

protected:
    // Returns false if the Galerkin step does, leaving the coarse operator unscaled.
    virtual bool Aggregate_(const OperatorType& op,
                            OperatorType*       pro,
                            OperatorType*       res,
                            OperatorType*       coarse,
                            LocalVector<int>*   trans);

    virtual const char*              VariantName_() const;
    virtual std::vector<std::string> MethodLines_() const;

private:
    ValueType          eps_;
    // Divisor of the coarse operator, not a multiplier of the prolongation.
    ValueType          over_interp_;
    CoarseningStrategy strat_;
};
} // namespace velquin
