// Classical (Ruge-Stueben) AMG: coarse/fine splittings, interpolation of the
// selected type with optional truncation, Galerkin coarse operators.
#pragma once

#include "solvers/multigrid/base_amg.hpp"

namespace velquin
{
// The private fields are plain settings with no derived state: the setters write them, Aggregate_
// reads them, and MethodLines_ reports the two enum choices.
template <class OperatorType, class VectorType, typename ValueType>
class RugeStuebenAMG : public BaseAMG<OperatorType, VectorType, ValueType>
{
public:
    RugeStuebenAMG();
    virtual ~RugeStuebenAMG();

    void SetStrengthThreshold(float eps);
    void SetCoarseningStrategy(CoarseningStrategy strat);
    void SetInterpolationType(InterpolationType type);
    // Has an effect with ExtPI interpolation only, and must precede the build.
    void SetInterpolationFF1Limit(bool FF1);
    void SetInterpolationTruncationFactor(float factor);
    void SetInterpolationMaxElmts(int max_elmts);

    virtual void ReBuildNumeric();

protected:
    // Hook that coarsens a single level; pro, res and coarse must be non-null, while trans is not
    // used by this variant.
    virtual bool Aggregate_(const OperatorType& op,
                            OperatorType*       pro,
                            OperatorType*       res,
                            OperatorType*       coarse,
                            LocalVector<int>*   trans);

    virtual const char*              VariantName_() const;
    virtual std::vector<std::string> MethodLines_() const;

private:
    float              eps_;
    bool               FF1_;
    CoarseningStrategy coarsening_;
    InterpolationType  interpolation_;
    // In [0, 1), passed with p_max_elmts_ to one truncation call per level.
    float              trunc_factor_;
    // Never negative.
    int                p_max_elmts_;
};
} // namespace velquin
