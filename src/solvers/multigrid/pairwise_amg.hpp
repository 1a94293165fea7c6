// Pairwise aggregation AMG: levels from repeated pairwise matching passes until
// a coarsening factor is reached, coarse operators summed over the aggregates.
#pragma once

#include "solvers/multigrid/base_amg.hpp"

#include <vector>

namespace velquin
{
template <class OperatorType, class VectorType, typename ValueType>
class PairwiseAMG : public BaseAMG<OperatorType, VectorType, ValueType>
{
public:
    PairwiseAMG();
    virtual ~PairwiseAMG();

    void SetBeta(ValueType beta);
    void SetCoarseningFactor(double factor);
    void SetOrdering(unsigned int ordering);

    virtual void ReBuildNumeric();

    virtual void ClearLocal();

protected:
    virtual bool Aggregate_(const OperatorType& op,
                            OperatorType*       pro,
                            OperatorType*       res,
                            OperatorType*       coarse,
                            LocalVector<int>*   trans);

    virtual const char*              VariantName_() const;
    virtual std::vector<std::string> MethodLines_() const;

private:
    ValueType    beta_;
    double       coarsening_factor_;
    unsigned int aggregation_ordering_;

    // Per coarse level, the aggregation data of its final pass, kept so that a
    // numeric rebuild repeats no pass.
    std::vector<int>  dim_level_;
    std::vector<int>  Gsize_level_;
    std::vector<int>  rGsize_level_;
    std::vector<int*> rG_level_;
};
} // namespace velquin
