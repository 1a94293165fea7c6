/*
 * Coarsens an operator by grouping unknowns into aggregates and smoothing the resulting
 * prolongation. Aggregate_ gets the strong connections, the aggregates and their root nodes from
 * Aggregates_ of the base, turns them into a prolongation with the relaxation and lumping
 * settings, and lets Galerkin_ form the coarser level. The setters only store values for that
 * step, so they matter for levels coarsened afterwards. ReBuildNumeric uses ReBuildGalerkin_ and
 * applies no scaling.
 */
#include "solvers/multigrid/smoothed_amg.hpp"

#include "solvers/solver_pairs.hpp"

namespace velquin
{
// The relaxation default of 2/3 is the usual damping for a Jacobi smoothing step. It is computed
// in float and then converted, so a double ValueType holds the float rounding of 2/3.
template <class OperatorType, class VectorType, typename ValueType>
SAAMG<OperatorType, VectorType, ValueType>::SAAMG()
    : eps_(static_cast<ValueType>(0.01f))
    , relax_(static_cast<ValueType>(2.0f / 3.0f))
    , strat_(Greedy)
    , lumping_strat_(AddWeakConnections)
{
    log_debug(this, "SAAMG::SAAMG()", "default constructor");
}

template <class OperatorType, class VectorType, typename ValueType>
SAAMG<OperatorType, VectorType, ValueType>::~SAAMG()
{
    log_debug(this, "SAAMG::SAAMG()", "destructor");

    // Virtual dispatch in a destructor stops at this class, so the cleanup runs before the base
    // part is destroyed.
    this->Clear();
}

namespace
{
// Yields up to two lines, aggregation first and lumping second. A value outside the known ones
// adds no line instead of an empty one.
std::vector<std::string> sa_method_lines(CoarseningStrategy strat, LumpingStrategy lumping)
{
    std::vector<std::string> lines;
    if(strat == Greedy)
    {
        lines.push_back("using greedy smoothed aggregation");
    }
    else if(strat == PMIS)
    {
        lines.push_back("using PMIS smoothed aggregation");
    }
    if(lumping == AddWeakConnections)
    {
        lines.push_back("lumping strategy adds weak connections to diagonal in filter matrix");
    }
    else if(lumping == SubtractWeakConnections)
    {
        lines.push_back("lumping strategy subtracts weak connections to diagonal in filter matrix");
    }
    return lines;
}
} // namespace

template <class OperatorType, class VectorType, typename ValueType>
const char* SAAMG<OperatorType, VectorType, ValueType>::VariantName_() const
{
    return "SAAMG";
}

template <class OperatorType, class VectorType, typename ValueType>
std::vector<std::string> SAAMG<OperatorType, VectorType, ValueType>::MethodLines_() const
{
    return sa_method_lines(this->strat_, this->lumping_strat_);
}

template <class OperatorType, class VectorType, typename ValueType>
void SAAMG<OperatorType, VectorType, ValueType>::SetCouplingStrength(ValueType eps)
{
    log_debug(this, "SAAMG::SetCouplingStrength()", eps);

    this->eps_ = eps;
}

// Weight of the smoothing applied to the prolongation in Aggregate_; it is not a damping factor
// for the solve phase.
template <class OperatorType, class VectorType, typename ValueType>
void SAAMG<OperatorType, VectorType, ValueType>::SetInterpRelax(ValueType relax)
{
    log_debug(this, "SAAMG::SetInterpRelax()", relax);

    this->relax_ = relax;
}

template <class OperatorType, class VectorType, typename ValueType>
void SAAMG<OperatorType, VectorType, ValueType>::SetCoarseningStrategy(CoarseningStrategy strat)
{
    log_debug(this, "SAAMG::SetCoarseningStrategy()", strat);

    // Any other value would leave the aggregates unfilled.
    velquin_assert(strat == Greedy || strat == PMIS);

    this->strat_ = strat;
}

// Decides how weak entries dropped from the filtered operator are folded into its diagonal. For a
// diagonal of 4 and one weak entry of -0.5, adding gives 3.5 and subtracting gives 4.5.
template <class OperatorType, class VectorType, typename ValueType>
void SAAMG<OperatorType, VectorType, ValueType>::SetLumpingStrategy(LumpingStrategy lumping_strat)
{
    log_debug(this, "SAAMG::SetLumpingStrategy()", lumping_strat);

    // Any other value would leave the prolongation unbuilt.
    velquin_assert(lumping_strat == AddWeakConnections || lumping_strat == SubtractWeakConnections);

    this->lumping_strat_ = lumping_strat;
}

template <class OperatorType, class VectorType, typename ValueType>
void SAAMG<OperatorType, VectorType, ValueType>::ReBuildNumeric()
{
    log_debug(this, "SAAMG::ReBuildNumeric()", " #*# begin");

    // No scaling, as in Aggregate_, so rebuilt coarse operators follow the same formula as the
    // first ones.
    this->ReBuildGalerkin_(false, static_cast<ValueType>(1));
}

// Builds one coarser level and returns what Galerkin_ reports. The unnamed last parameter is there
// to match the base signature and is not used.
template <class OperatorType, class VectorType, typename ValueType>
bool SAAMG<OperatorType, VectorType, ValueType>::Aggregate_(const OperatorType& op,
                                                             OperatorType*       pro,
                                                             OperatorType*       res,
                                                             OperatorType*       coarse,
                                                             LocalVector<int>*)
{
    log_debug(this, "SAAMG::Aggregate_()", this->build_);

    velquin_assert(pro != NULL);
    velquin_assert(res != NULL);
    velquin_assert(coarse != NULL);

    LocalVector<bool>    connections;
    LocalVector<int64_t> aggregates;
    LocalVector<int64_t> aggregate_root_nodes;
    // Fills the three vectors together. They describe the same aggregation of op and must be
    // passed on as a set, since root nodes and connections from another pass would not fit these
    // aggregates.
    this->Aggregates_(op, this->eps_, this->strat_, &connections, &aggregates, &aggregate_root_nodes);

    // The lumping choice crosses this call as a plain int, so the numeric values of
    // LumpingStrategy are part of the contract with the operator and cannot be reordered on one
    // side alone.
    op.AMGSmoothedAggregation(this->relax_,
                              connections,
                              aggregates,
                              aggregate_root_nodes,
                              pro,
                              static_cast<int>(this->lumping_strat_));

    // Freed before the Galerkin product, which needs nothing but op and pro as inputs.
    connections.Clear();
    aggregates.Clear();
    aggregate_root_nodes.Clear();

    // Prolongation rows correspond to fine unknowns; 900 unknowns in 100 aggregates give a 900 by
    // 100 matrix.
    velquin_assert(pro->GetM() == op.GetN());

    return this->Galerkin_(op, pro, res, coarse);
}

// Template members defined in this source exist for other sources only through these explicit
// instantiations.
#define VELQUIN_SOLVER_CLASS SAAMG
VELQUIN_INSTANTIATE_MATRIX_PAIRS
VELQUIN_INSTANTIATE_GLOBAL_PAIRS
#undef VELQUIN_SOLVER_CLASS
} // namespace velquin
