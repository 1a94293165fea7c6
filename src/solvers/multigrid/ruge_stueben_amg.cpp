/*
 * Builds the levels of a classical algebraic multigrid hierarchy, one operator at a time. The
 * setters store thresholds and choices that Aggregate_ reads: it splits the unknowns into coarse
 * and fine, builds the prolongation from that splitting, truncates it and passes it to Galerkin_
 * together with the outputs for restriction and coarse operator. ReBuildNumeric goes through
 * ReBuildGalerkin_ of the base instead and starts no new coarsening here. The three interpolation
 * limits have to be set before the build, as their setters assert that build_ is false.
 */
#include "solvers/multigrid/ruge_stueben_amg.hpp"

#include "solvers/solver_pairs.hpp"

namespace velquin
{
template <class OperatorType, class VectorType, typename ValueType>
RugeStuebenAMG<OperatorType, VectorType, ValueType>::RugeStuebenAMG()
    : eps_(0.25f)
    , FF1_(false)
    , coarsening_(Greedy)
    , interpolation_(Direct)
    , trunc_factor_(0.0f)
    , p_max_elmts_(0)
{
    log_debug(this, "RugeStuebenAMG::RugeStuebenAMG()", "default constructor");

    // Assigned in the body because scaling_ belongs to the base class, and a constructor's
    // initializer list can name only its own members and direct bases.
    this->scaling_ = false;
}

template <class OperatorType, class VectorType, typename ValueType>
RugeStuebenAMG<OperatorType, VectorType, ValueType>::~RugeStuebenAMG()
{
    log_debug(this, "RugeStuebenAMG::RugeStuebenAMG()", "destructor");

    // During destruction the virtual call resolves to the version seen by this class, so levels
    // are released while its own members still exist.
    this->Clear();
}

namespace
{
// Kept outside the class template so that the instantiations share one copy. PMIS with ExtPI, for
// example, gives the single line "Ruge-Stuben using PMIS coarsening with Ext+i interpolation".
std::vector<std::string> rs_method_lines(CoarseningStrategy strat, InterpolationType type)
{
    const char* splitting = strat == Greedy ? "Greedy" : (strat == PMIS ? "PMIS" : "");
    const char* interpolation = "";
    switch(type)
    {
    case Direct: interpolation = "Direct"; break;
    case ExtPI: interpolation = "Ext+i"; break;
    case MMExtPI: interpolation = "MM Ext+i"; break;
    case MMExtPE: interpolation = "MM Ext+e"; break;
    }
    return {std::string("Ruge-Stuben using ") + splitting + " coarsening with " + interpolation
            + " interpolation"};
}
} // namespace

template <class OperatorType, class VectorType, typename ValueType>
const char* RugeStuebenAMG<OperatorType, VectorType, ValueType>::VariantName_() const
{
    return "AMG";
}

template <class OperatorType, class VectorType, typename ValueType>
std::vector<std::string> RugeStuebenAMG<OperatorType, VectorType, ValueType>::MethodLines_() const
{
    return rs_method_lines(this->coarsening_, this->interpolation_);
}

// The threshold is read when Aggregate_ splits a level, so a new value has no effect on a level
// that is already coarsened.
template <class OperatorType, class VectorType, typename ValueType>
void RugeStuebenAMG<OperatorType, VectorType, ValueType>::SetStrengthThreshold(float eps)
{
    log_debug(this, "RugeStuebenAMG::SetStrengthThreshold()", eps);

    this->eps_ = eps;
}

template <class OperatorType, class VectorType, typename ValueType>
void RugeStuebenAMG<OperatorType, VectorType, ValueType>::SetCoarseningStrategy(
    CoarseningStrategy strat)
{
    log_debug(this, "RugeStuebenAMG::SetCoarseningStrategy()", strat);

    // Any other value would leave the splitting unfilled.
    velquin_assert(strat == Greedy || strat == PMIS);

    this->coarsening_ = strat;
}

template <class OperatorType, class VectorType, typename ValueType>
void RugeStuebenAMG<OperatorType, VectorType, ValueType>::SetInterpolationType(
    InterpolationType type)
{
    log_debug(this, "RugeStuebenAMG::SetInterpolationType()", type);

    // Any other value would leave the interpolation unbuilt.
    velquin_assert(type == Direct || type == ExtPI || type == MMExtPI || type == MMExtPE);

    this->interpolation_ = type;
}

// The flag reaches the operator only through the ExtPI case of Aggregate_; the other three
// interpolation types ignore it.
template <class OperatorType, class VectorType, typename ValueType>
void RugeStuebenAMG<OperatorType, VectorType, ValueType>::SetInterpolationFF1Limit(bool FF1)
{
    log_debug(this, "RugeStuebenAMG::SetInterpolationFF1Limit()", FF1);

    velquin_assert(this->build_ == false);

    this->FF1_ = FF1;
}

// Accepts the half-open range [0, 1): 0 and 0.2 pass, 1 is refused. The value is applied to the
// prolongation in Aggregate_, hence the demand that nothing is built yet.
template <class OperatorType, class VectorType, typename ValueType>
void RugeStuebenAMG<OperatorType, VectorType, ValueType>::SetInterpolationTruncationFactor(
    float factor)
{
    log_debug(this, "RugeStuebenAMG::SetInterpolationTruncationFactor()", factor);

    velquin_assert(this->build_ == false);
    velquin_assert(factor >= 0.0f);
    velquin_assert(factor < 1.0f);

    this->trunc_factor_ = factor;
}

template <class OperatorType, class VectorType, typename ValueType>
void RugeStuebenAMG<OperatorType, VectorType, ValueType>::SetInterpolationMaxElmts(int max_elmts)
{
    log_debug(this, "RugeStuebenAMG::SetInterpolationMaxElmts()", max_elmts);

    velquin_assert(this->build_ == false);
    velquin_assert(max_elmts >= 0);

    this->p_max_elmts_ = max_elmts;
}

template <class OperatorType, class VectorType, typename ValueType>
void RugeStuebenAMG<OperatorType, VectorType, ValueType>::ReBuildNumeric()
{
    log_debug(this, "RugeStuebenAMG::ReBuildNumeric()", " #*# begin");

    // The pair (false, 1) asks for plain Galerkin products, matching Aggregate_, which applies no
    // factor to the coarse operator either.
    this->ReBuildGalerkin_(false, static_cast<ValueType>(1));

    log_debug(this, "RugeStuebenAMG::ReBuildNumeric()", " #*# end");
}

// Produces one coarser level from op. The steps depend on each other: the splitting feeds the
// interpolation, and the finished interpolation feeds the Galerkin product. The result of
// Galerkin_ is returned as is; trans is logged but otherwise unused.
template <class OperatorType, class VectorType, typename ValueType>
bool RugeStuebenAMG<OperatorType, VectorType, ValueType>::Aggregate_(const OperatorType& op,
                                                                      OperatorType*       pro,
                                                                      OperatorType*       res,
                                                                      OperatorType*     coarse,
                                                                      LocalVector<int>* trans)
{
    log_debug(this,
              "RugeStuebenAMG::Aggregate_()",
              (const void*)&op,
              (const void*)pro,
              (const void*)res,
              (const void*)coarse,
              (const void*)trans);

    velquin_assert(pro != NULL);
    velquin_assert(res != NULL);
    velquin_assert(coarse != NULL);

    LocalVector<int>  CFmap;
    LocalVector<bool> S;
    // Both work vectors have to live on the backend of op before the coarsening fills them.
    CFmap.CloneBackend(op);
    S.CloneBackend(op);

    if(this->coarsening_ == Greedy)
    {
        op.RSCoarsening(this->eps_, &CFmap, &S);
    }
    else
    {
        // The setter admits only Greedy and PMIS, so this branch stands for PMIS.
        op.RSPMISCoarsening(this->eps_, &CFmap, &S);
    }

    switch(this->interpolation_)
    {
    case Direct: op.RSDirectInterpolation(CFmap, S, pro); break;
    case ExtPI: op.RSExtPIInterpolation(CFmap, S, this->FF1_, pro); break;
    case MMExtPI: op.RSMMExtPIInterpolation(CFmap, S, pro); break;
    case MMExtPE: op.RSMMExtPEInterpolation(CFmap, S, pro); break;
    }

    // Truncation comes before Galerkin_ so that restriction and coarse operator are derived from
    // the shortened prolongation; doing it later would leave them inconsistent with pro.
    pro->RSInterpolationTruncation(this->trunc_factor_, this->p_max_elmts_);

    // The splitting data is no longer needed, and releasing it here keeps it from occupying memory
    // during the triple product.
    CFmap.Clear();
    S.Clear();

    // The product of op and pro needs matching inner sizes. With 1000 unknowns and 400 coarse
    // points, pro is 1000 by 400 and the coarse operator 400 by 400.
    velquin_assert(pro->GetM() == op.GetN());

    return this->Galerkin_(op, pro, res, coarse);
}

// The member definitions live in this source file, so other sources can link only against the
// pairs instantiated here. The macros below take the class name from this define.
#define VELQUIN_SOLVER_CLASS RugeStuebenAMG
VELQUIN_INSTANTIATE_MATRIX_PAIRS
VELQUIN_INSTANTIATE_GLOBAL_PAIRS
#undef VELQUIN_SOLVER_CLASS
} // namespace velquin
