/*
 * Builds algebraic multigrid levels by merging matrix rows in pairs, pass after pass, until a
 * level has shrunk by the wanted factor. Aggregate_ makes one coarse level and saves its
 * aggregation data in four parallel arrays. ReBuildNumeric replays that data to recompute the
 * coarse operators from the finest matrix without pairing again, so it cannot follow ClearLocal,
 * which drops the data.
 */
#include "solvers/multigrid/pairwise_amg.hpp"

#include "base/matrix_formats.hpp"
#include "solvers/solver_pairs.hpp"
#include "utils/allocate_free.hpp"
#include "utils/math_functions.hpp"

namespace velquin
{
template <class OperatorType, class VectorType, typename ValueType>
PairwiseAMG<OperatorType, VectorType, ValueType>::PairwiseAMG()
    : beta_(static_cast<ValueType>(0.25))
    , coarsening_factor_(4.0)
    , aggregation_ordering_(0)
{
    log_debug(this, "PairwiseAMG::PairwiseAMG()", "default constructor");

    this->coarse_size_      = 300;
    this->iter_pre_smooth_  = 1;
    this->iter_post_smooth_ = 2;
    this->cycle_            = Kcycle;
    this->scaling_          = false;
}

template <class OperatorType, class VectorType, typename ValueType>
PairwiseAMG<OperatorType, VectorType, ValueType>::~PairwiseAMG()
{
    log_debug(this, "PairwiseAMG::PairwiseAMG()", "destructor");

    // Here, so that this class's ClearLocal runs.
    this->Clear();
}

template <class OperatorType, class VectorType, typename ValueType>
const char* PairwiseAMG<OperatorType, VectorType, ValueType>::VariantName_() const
{
    return "AMG";
}

template <class OperatorType, class VectorType, typename ValueType>
std::vector<std::string> PairwiseAMG<OperatorType, VectorType, ValueType>::MethodLines_() const
{
    return {"using pairwise aggregation"};
}

template <class OperatorType, class VectorType, typename ValueType>
void PairwiseAMG<OperatorType, VectorType, ValueType>::SetBeta(ValueType beta)
{
    log_debug(this, "PairwiseAMG::SetBeta()", beta);

    // Aggregate_ hands this to each pairing pass, but ReBuildNumeric does not read it, so a change
    // takes effect only with a new aggregation.
    velquin_assert(beta > static_cast<ValueType>(0));
    velquin_assert(beta < static_cast<ValueType>(1));

    this->beta_ = beta;
}

template <class OperatorType, class VectorType, typename ValueType>
void PairwiseAMG<OperatorType, VectorType, ValueType>::SetCoarseningFactor(double factor)
{
    log_debug(this, "PairwiseAMG::SetCoarseningFactor()", factor);

    // A minimum for fine rows divided by coarse rows, not an exact target. With factor 3 and
    // perfect pairing, 1000 rows become 500 (ratio 2, too low), then 250 (ratio 4, stop).
    velquin_assert(factor > 0.0);
    velquin_assert(factor < 20.0);

    this->coarsening_factor_ = factor;
}

template <class OperatorType, class VectorType, typename ValueType>
void PairwiseAMG<OperatorType, VectorType, ValueType>::SetOrdering(unsigned int ordering)
{
    log_debug(this, "PairwiseAMG::SetOrdering()", ordering);

    velquin_assert(ordering <= 5);

    this->aggregation_ordering_ = ordering;
}

template <class OperatorType, class VectorType, typename ValueType>
void PairwiseAMG<OperatorType, VectorType, ValueType>::ClearLocal()
{
    log_debug(this, "PairwiseAMG::ClearLocal()", this->build_);

    // Also for levels that BuildHierarchy made without a Build.
    if(this->hierarchy_ || this->build_)
    {
        // The four arrays share one index per level, so they are emptied together, after the host
        // arrays held in rG_level_ are freed.
        for(int*& rG : this->rG_level_)
        {
            free_host(&rG);
        }
        this->dim_level_.clear();
        this->Gsize_level_.clear();
        this->rGsize_level_.clear();
        this->rG_level_.clear();
    }
}

template <class OperatorType, class VectorType, typename ValueType>
bool PairwiseAMG<OperatorType, VectorType, ValueType>::Aggregate_(const OperatorType& op,
                                                                   OperatorType*       pro,
                                                                   OperatorType*       res,
                                                                   OperatorType*       coarse,
                                                                   LocalVector<int>*   trans)
{
    log_debug(this,
              "PairwiseAMG::Aggregate_()",
              (const void*)&op,
              (const void*)pro,
              (const void*)res,
              (const void*)coarse,
              (const void*)trans);

    velquin_assert(pro != NULL);
    velquin_assert(res != NULL);
    velquin_assert(coarse != NULL);
    velquin_assert(trans != NULL);

    const int64_t nrow = op.GetLocalM();

    trans->Allocate("transfer map", nrow);

    int* rG     = NULL;
    int  nc     = 0;
    int  Gsize  = 0;
    int  rGsize = 0;

    op.InitialPairwiseAggregation(
        this->beta_, nc, trans, Gsize, &rG, rGsize, static_cast<int>(this->aggregation_ordering_));

    // Without aggregates there is no coarse level, and the ratio below would divide by a coarse
    // size of zero.
    if(nc == 0)
    {
        free_host(&rG);
        return false;
    }

    op.CoarsenOperator(coarse, nc, nc, *trans, Gsize, rG, rGsize);

    int further = 0;
    while(static_cast<double>(op.GetM()) / static_cast<double>(coarse->GetM())
          < this->coarsening_factor_)
    {
        const int64_t c = coarse->GetM();

        // Pairs the nodes of the current coarse matrix, while trans goes on mapping the rows of op
        // straight to the newest aggregates. That is why the coarsening below starts from op
        // again.
        coarse->FurtherPairwiseAggregation(this->beta_,
                                           nc,
                                           trans,
                                           Gsize,
                                           &rG,
                                           rGsize,
                                           static_cast<int>(this->aggregation_ordering_));

        op.CoarsenOperator(coarse, nc, nc, *trans, Gsize, rG, rGsize);

        // If p of c nodes are paired, c - p / 2 remain, so more than 3c / 4 left means fewer than
        // half were paired. Going from 500 to 400 gives 1600 > 1500 and stops. The small gain is
        // kept, since coarse, trans and nc already describe this pass.
        if(4 * coarse->GetM() > 3 * c)
        {
            LOG_WARNING("PairwiseAMG::Build() Pairwise aggregation paired fewer than half of the "
                        "nodes, coarsening factor not reached");
            break;
        }

        ++further;
        if(further >= 9)
        {
            LOG_WARNING("PairwiseAMG::Build() Coarsening cannot obtain satisfying coarsening "
                        "factor");
        }
    }

    // A level as large as op is refused. Nothing has been saved for it yet, so only rG needs
    // freeing.
    if(coarse->GetM() == op.GetM())
    {
        free_host(&rG);
        return false;
    }

    res->CreateFromMap(*trans, nrow, nc, pro);

    // rG now belongs to rG_level_ and is freed by ClearLocal. Saving only on success keeps entry i
    // matched to op_level_[i], as ReBuildNumeric expects.
    this->dim_level_.push_back(nc);
    this->Gsize_level_.push_back(Gsize);
    this->rGsize_level_.push_back(rGsize);
    this->rG_level_.push_back(rG);

    return true;
}

template <class OperatorType, class VectorType, typename ValueType>
void PairwiseAMG<OperatorType, VectorType, ValueType>::ReBuildNumeric()
{
    log_debug(this, "PairwiseAMG::ReBuildNumeric()", " #*# begin");

    velquin_assert(this->levels_ > 1);
    velquin_assert(this->build_ == true);
    velquin_assert(this->op_ != NULL);

    const int L = this->levels_;

    // op_level_ starts at the first coarse level, as the finest matrix is op_. The transfer
    // operators are left alone, because Aggregate_ made them from the map and the sizes, not from
    // matrix values.
    OperatorType* first = this->op_level_[0];
    first->Clear();
    first->MoveToBackend(*this->op_);
    first->ConvertToCSR();
    this->trans_level_[0]->CloneBackend(*this->op_);
    this->op_->CoarsenOperator(first,
                               this->dim_level_[0],
                               this->dim_level_[0],
                               *this->trans_level_[0],
                               this->Gsize_level_[0],
                               this->rG_level_[0],
                               this->rGsize_level_[0]);
    // Here every coarse level belongs on the host. The loop below starts at k = 2 and would miss
    // this case, where L - host_level_ is 1.
    if(this->host_level_ == L - 1)
    {
        first->MoveToHost();
    }

    // Runs from fine to coarse, because each operator is computed from the one before it, which
    // must already hold its new values.
    for(int k = 2; k < L; ++k)
    {
        OperatorType* Ac         = this->op_level_[k - 1];
        OperatorType* fine       = this->op_level_[k - 2];
        // Marks the first level kept on the host. With L = 5 and host_level_ = 2 that is k = 3, so
        // Ac is op_level_[2] and fine is op_level_[1]. Only there is fine brought to the host for
        // the coarsening and moved back afterwards.
        const bool    first_host = (k == L - this->host_level_);

        Ac->Clear();
        Ac->ConvertToCSR();
        this->trans_level_[k - 1]->CloneBackend(*Ac);

        if(first_host)
        {
            fine->MoveToHost();
        }
        fine->CoarsenOperator(Ac,
                              this->dim_level_[k - 1],
                              this->dim_level_[k - 1],
                              *this->trans_level_[k - 1],
                              this->Gsize_level_[k - 1],
                              this->rG_level_[k - 1],
                              this->rGsize_level_[k - 1]);
        if(first_host)
        {
            fine->MoveToBackend(*this->restrict_op_level_[k - 2]);
        }
    }

    // Comes last, since the solvers on the coarse levels depend on the operators just recomputed.
    this->ReBuildSolvers_();

    log_debug(this, "PairwiseAMG::ReBuildNumeric()", " #*# end");
}

#define VELQUIN_SOLVER_CLASS PairwiseAMG
VELQUIN_INSTANTIATE_MATRIX_PAIRS
VELQUIN_INSTANTIATE_GLOBAL_PAIRS
#undef VELQUIN_SOLVER_CLASS
} // namespace velquin
