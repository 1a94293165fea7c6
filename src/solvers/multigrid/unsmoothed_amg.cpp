/*
 * Coarsens an operator with the plain, unsmoothed prolongation of its aggregates and weakens the
 * coarse operator by a constant factor. Aggregate_ obtains the aggregates from the base, builds
 * pro, calls Galerkin_ and then divides the coarse operator by over_interp_ if that exceeds 1.
 * ReBuildNumeric has to apply the same condition and factor, otherwise a rebuilt hierarchy would
 * differ from a freshly built one.
 */
#include "solvers/multigrid/unsmoothed_amg.hpp"

#include "solvers/solver_pairs.hpp"
#include "utils/math_functions.hpp"

namespace velquin
{
template <class OperatorType, class VectorType, typename ValueType>
UAAMG<OperatorType, VectorType, ValueType>::UAAMG()
    : eps_(static_cast<ValueType>(0.01f))
    , over_interp_(static_cast<ValueType>(1.5f))
    , strat_(Greedy)
{
    log_debug(this, "UAAMG::UAAMG()", "default constructor");
}

template <class OperatorType, class VectorType, typename ValueType>
UAAMG<OperatorType, VectorType, ValueType>::~UAAMG()
{
    log_debug(this, "UAAMG::UAAMG()", "destructor");

    // Resolves to the cleanup of this class, as the object no longer counts as a more derived type
    // here.
    this->Clear();
}

template <class OperatorType, class VectorType, typename ValueType>
const char* UAAMG<OperatorType, VectorType, ValueType>::VariantName_() const
{
    return "UAAMG";
}

template <class OperatorType, class VectorType, typename ValueType>
std::vector<std::string> UAAMG<OperatorType, VectorType, ValueType>::MethodLines_() const
{
    return {"using unsmoothed aggregation"};
}

template <class OperatorType, class VectorType, typename ValueType>
void UAAMG<OperatorType, VectorType, ValueType>::SetCouplingStrength(ValueType eps)
{
    log_debug(this, "UAAMG::SetCouplingStrength()", eps);

    this->eps_ = eps;
}

// Values above 1 shrink the coarse operator and so enlarge the coarse correction. At 1 or below
// the scaling step is skipped.
template <class OperatorType, class VectorType, typename ValueType>
void UAAMG<OperatorType, VectorType, ValueType>::SetOverInterp(ValueType overInterp)
{
    log_debug(this, "UAAMG::SetOverInterp()", overInterp);

    this->over_interp_ = overInterp;
}

template <class OperatorType, class VectorType, typename ValueType>
void UAAMG<OperatorType, VectorType, ValueType>::SetCoarseningStrategy(CoarseningStrategy strat)
{
    log_debug(this, "UAAMG::SetCoarseningStrategy()", strat);

    // Any other value would leave the aggregates unfilled.
    velquin_assert(strat == Greedy || strat == PMIS);

    this->strat_ = strat;
}

template <class OperatorType, class VectorType, typename ValueType>
void UAAMG<OperatorType, VectorType, ValueType>::ReBuildNumeric()
{
    log_debug(this, "UAAMG::ReBuildNumeric()", " #*# begin");

    // Same test as in Aggregate_. With the default 1.5 the rebuild is told to scale by about
    // 0.667; with 1 the flag is false and the factor is 1.
    const bool scaled = this->over_interp_ > static_cast<ValueType>(1);
    this->ReBuildGalerkin_(scaled, static_cast<ValueType>(1) / this->over_interp_);
}

// Creates one coarser level. A false result comes from Galerkin_ and is returned before the
// scaling, so callers get a scaled coarse operator only together with true.
template <class OperatorType, class VectorType, typename ValueType>
bool UAAMG<OperatorType, VectorType, ValueType>::Aggregate_(const OperatorType& op,
                                                             OperatorType*       pro,
                                                             OperatorType*       res,
                                                             OperatorType*       coarse,
                                                             LocalVector<int>*)
{
    log_debug(this, "UAAMG::Aggregate_()", this->build_);

    velquin_assert(pro != NULL);
    velquin_assert(res != NULL);
    velquin_assert(coarse != NULL);

    LocalVector<bool>    connections;
    LocalVector<int64_t> aggregates;
    LocalVector<int64_t> aggregate_root_nodes;
    this->Aggregates_(op, this->eps_, this->strat_, &connections, &aggregates, &aggregate_root_nodes);

    // Root nodes and aggregates suffice for a piecewise-constant prolongation; the strong
    // connections were needed only to form the aggregates.
    op.AMGUnsmoothedAggregation(aggregates, aggregate_root_nodes, pro);

    connections.Clear();
    aggregates.Clear();
    aggregate_root_nodes.Clear();

    if(!this->Galerkin_(op, pro, res, coarse))
    {
        return false;
    }

    if(this->over_interp_ > static_cast<ValueType>(1))
    {
        // Only the coarse operator is scaled, while pro and res stay as built. A coarse entry of 6
        // becomes 4 with the default factor 1.5.
        coarse->Scale(static_cast<ValueType>(1) / this->over_interp_);
    }

    return true;
}

// Explicit instantiation for the supported operator and vector pairs, needed because the
// definitions above are not visible to other sources.
#define VELQUIN_SOLVER_CLASS UAAMG
VELQUIN_INSTANTIATE_MATRIX_PAIRS
VELQUIN_INSTANTIATE_GLOBAL_PAIRS
#undef VELQUIN_SOLVER_CLASS
} // namespace velquin
