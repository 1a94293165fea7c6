/*
 * Builds, rebuilds and releases the level hierarchy of an algebraic multigrid solver.
 * BuildHierarchy coarsens op_ through Aggregate_ until the coarsest operator is small enough, and
 * Build then adds smoothers and a coarse solver unless the caller supplies them. ReBuildGalerkin_
 * keeps the transfer operators and recomputes the coarse operators and the solvers on them. The
 * flags hierarchy_ and build_ record how far construction has come, and Clear releases
 * accordingly; set_sm_ and set_s_ also decide who owns the smoothers and the coarse solver.
 */
#include "solvers/multigrid/base_amg.hpp"
#include "solvers/multigrid/base_amg_coarse.hpp"

#include "base/local_matrix.hpp"
#include "base/matrix_formats.hpp"
#include "solvers/preconditioners/preconditioner.hpp"
#include "solvers/solver_pairs.hpp"
#include "utils/allocate_free.hpp"

#include <algorithm>

namespace velquin
{
using amg_coarse::DefaultCoarseSolver;
using amg_coarse::RoundingScales;

// The level limit starts at the largest 32-bit int, so without SetMaxLevels the coarsening ends
// only by size or when Aggregate_ fails.
template <class OperatorType, class VectorType, typename ValueType>
BaseAMG<OperatorType, VectorType, ValueType>::BaseAMG()
    : coarse_size_(300)
    , max_levels_(2147483647)
    , set_sm_(false)
    , sm_default_(NULL)
    , set_s_(false)
    , hierarchy_(false)
    , sm_format_(CSR)
    , op_format_(CSR)
    , op_blockdim_(1)
{
    log_debug(this, "BaseAMG::BaseAMG()", "default constructor");
}

template <class OperatorType, class VectorType, typename ValueType>
BaseAMG<OperatorType, VectorType, ValueType>::~BaseAMG()
{
    log_debug(this, "BaseAMG::~BaseAMG()", "destructor");

    // Virtual calls made from a destructor do not reach overrides in derived classes, so a class
    // with its own ClearLocal has to call Clear in its own destructor.
    this->Clear();
}

template <class OperatorType, class VectorType, typename ValueType>
void BaseAMG<OperatorType, VectorType, ValueType>::SetCoarsestLevel(int coarse_size)
{
    log_debug(this, "BaseAMG::SetCoarsestLevel()", coarse_size);

    velquin_assert(this->build_ == false);
    // Tested besides build_ because BuildHierarchy can be called alone, and its levels already
    // depend on this size.
    velquin_assert(this->hierarchy_ == false);
    velquin_assert(coarse_size > 1);

    this->coarse_size_ = coarse_size;
}

template <class OperatorType, class VectorType, typename ValueType>
void BaseAMG<OperatorType, VectorType, ValueType>::SetMaxLevels(int max_levels)
{
    log_debug(this, "BaseAMG::SetMaxLevels()", max_levels);

    velquin_assert(this->build_ == false);
    velquin_assert(this->hierarchy_ == false);
    // Two is the smallest possible number of levels, since BuildHierarchy makes the first coarse
    // level before it looks at the limit.
    velquin_assert(max_levels > 1);

    this->max_levels_ = max_levels;
}

template <class OperatorType, class VectorType, typename ValueType>
void BaseAMG<OperatorType, VectorType, ValueType>::InitLevels(int levels)
{
    // The level arrays of a hierarchy hold levels_ - 1 entries each; Clear
    // and Build walk them by that count.
    velquin_assert(this->build_ == false);
    velquin_assert(this->hierarchy_ == false);

    BaseMultiGrid<OperatorType, VectorType, ValueType>::InitLevels(levels);
}

template <class OperatorType, class VectorType, typename ValueType>
void BaseAMG<OperatorType, VectorType, ValueType>::SetManualSmoothers(bool sm_manual)
{
    log_debug(this, "BaseAMG::SetManualSmoothers()", sm_manual);

    velquin_assert(this->build_ == false);

    // The flag also settles ownership: Clear deletes the smoothers only while it is false.
    // Changing it on a built object would leak the defaults or delete those of the caller, hence
    // the assertion.
    this->set_sm_ = sm_manual;
}

template <class OperatorType, class VectorType, typename ValueType>
void BaseAMG<OperatorType, VectorType, ValueType>::SetManualSolver(bool s_manual)
{
    log_debug(this, "BaseAMG::SetManualSolver()", s_manual);

    velquin_assert(this->build_ == false);

    // As with the smoothers, this decides whether Build creates the coarse solver and whether
    // Clear deletes it.
    this->set_s_ = s_manual;
}

template <class OperatorType, class VectorType, typename ValueType>
void BaseAMG<OperatorType, VectorType, ValueType>::SetDefaultSmootherFormat(unsigned int op_format)
{
    log_debug(this, "BaseAMG::SetDefaultSmootherFormat()", op_format);

    velquin_assert(this->build_ == false);

    this->sm_format_ = op_format;
}

template <class OperatorType, class VectorType, typename ValueType>
void BaseAMG<OperatorType, VectorType, ValueType>::SetOperatorFormat(unsigned int op_format,
                                                                     int          op_blockdim)
{
    log_debug(this, "BaseAMG::SetOperatorFormat()", op_format, op_blockdim);

    // Accepted on a built object too. The new format takes effect at the end of the next Build or
    // numeric rebuild, when the coarse operators are converted.
    this->op_format_   = op_format;
    this->op_blockdim_ = op_blockdim;
}

template <class OperatorType, class VectorType, typename ValueType>
int BaseAMG<OperatorType, VectorType, ValueType>::GetNumLevels()
{
    // levels_ counts the finest level as well and is meaningful from BuildHierarchy on, even
    // before Build.
    velquin_assert(this->hierarchy_ != false);

    return this->levels_;
}

// This setter and the two after it refuse external operators: the hierarchy is computed from op_,
// and Clear deletes what its level arrays hold.
template <class OperatorType, class VectorType, typename ValueType>
void BaseAMG<OperatorType, VectorType, ValueType>::SetRestrictOperator(OperatorType**)
{
    LOG_INFO("BaseAMG::SetRestrictOperator() Perhaps you want to use the MultiGrid class to set "
             "external restriction operators");
    FATAL_ERROR(__FILE__, __LINE__);
}

template <class OperatorType, class VectorType, typename ValueType>
void BaseAMG<OperatorType, VectorType, ValueType>::SetProlongOperator(OperatorType**)
{
    LOG_INFO("BaseAMG::SetProlongOperator() Perhaps you want to use the MultiGrid class to set "
             "external prolongation operators");
    FATAL_ERROR(__FILE__, __LINE__);
}

template <class OperatorType, class VectorType, typename ValueType>
void BaseAMG<OperatorType, VectorType, ValueType>::SetOperatorHierarchy(OperatorType**)
{
    LOG_INFO("BaseAMG::SetOperatorHierarchy() Perhaps you want to use the MultiGrid class to set "
             "external operators");
    FATAL_ERROR(__FILE__, __LINE__);
}

// Holds nothing to release at this level. Clear calls it first, while the level operators still
// exist.
template <class OperatorType, class VectorType, typename ValueType>
void BaseAMG<OperatorType, VectorType, ValueType>::ClearLocal()
{
    log_debug(this, "BaseAMG::ClearLocal()");
}

template <class OperatorType, class VectorType, typename ValueType>
void BaseAMG<OperatorType, VectorType, ValueType>::Clear()
{
    log_debug(this, "BaseAMG::Clear()", this->build_);

    // Levels made by BuildHierarchy alone are released too; smoothers, coarse
    // solver and work vectors exist only once built.
    if(this->hierarchy_)
    {
        this->ClearLocal();
    }

    // Runs before the level operators are deleted, so whatever still refers to them is let go
    // first.
    if(this->build_)
    {
        this->Finalize();
    }

    if(this->hierarchy_)
    {
        // The finest operator is the caller's op_ and is not in these arrays: with 4 levels there
        // are 3 entries of each kind to delete.
        for(int k = 0; k < this->levels_ - 1; ++k)
        {
            delete this->op_level_[k];
            delete this->restrict_op_level_[k];
            delete this->prolong_op_level_[k];
            delete this->trans_level_[k];
        }
        delete[] this->op_level_;
        delete[] this->restrict_op_level_;
        delete[] this->prolong_op_level_;
        delete[] this->trans_level_;
        this->op_level_          = NULL;
        this->restrict_op_level_ = NULL;
        this->prolong_op_level_  = NULL;
        this->trans_level_       = NULL;
    }

    if(this->build_)
    {
        if(!this->set_sm_)
        {
            this->DeleteDefaultSmoothers_();
        }

        if(!this->set_s_)
        {
            delete this->solver_coarse_;
            this->solver_coarse_ = NULL;
        }
    }

    if(this->hierarchy_ || this->build_)
    {
        // Reset last because the loops above, and the one in DeleteDefaultSmoothers_, count by it.
        // An object with neither levels nor build keeps the number given to InitLevels.
        this->levels_ = -1;
    }
    this->build_     = false;
    this->hierarchy_ = false;
}

template <class OperatorType, class VectorType, typename ValueType>
void BaseAMG<OperatorType, VectorType, ValueType>::DeleteDefaultSmoothers_()
{
    // Makes a repeated call harmless once the arrays are gone.
    if(this->smoother_level_ == NULL)
    {
        return;
    }
    for(int k = 0; k < this->levels_ - 1; ++k)
    {
        // The smoother goes before the Jacobi object it uses as its preconditioner.
        delete this->smoother_level_[k];
        delete this->sm_default_[k];
    }
    delete[] this->smoother_level_;
    delete[] this->sm_default_;
    this->smoother_level_ = NULL;
    this->sm_default_     = NULL;
}

// True because BuildHierarchy allocates the coarse operators and Clear deletes them.
template <class OperatorType, class VectorType, typename ValueType>
bool BaseAMG<OperatorType, VectorType, ValueType>::OwnsCoarseOperators_() const
{
    return true;
}

template <class OperatorType, class VectorType, typename ValueType>
void BaseAMG<OperatorType, VectorType, ValueType>::ReleaseOwnCoarseSolver_()
{
    // Only a built hierarchy holds a default; before the build, the caller's
    // solver stays a setting that the build overrides unless it is manual.
    if(this->build_ && !this->set_s_)
    {
        delete this->solver_coarse_;
        this->solver_coarse_ = NULL;
        // From now on the slot belongs to the caller, and Clear will not delete what is put there.
        this->set_s_         = true;
    }
}

template <class OperatorType, class VectorType, typename ValueType>
void BaseAMG<OperatorType, VectorType, ValueType>::ReleaseOwnSmoothers_()
{
    if(this->build_ && !this->set_sm_)
    {
        // Has to run before the flag changes, and while levels_ still matches the arrays. Once
        // set_sm_ is true, Clear leaves smoothers alone.
        this->DeleteDefaultSmoothers_();
        this->set_sm_ = true;
    }
}

template <class OperatorType, class VectorType, typename ValueType>
void BaseAMG<OperatorType, VectorType, ValueType>::Build()
{
    log_debug(this, "BaseAMG::Build()", this->build_, " #*# begin");

    if(this->build_ == true)
    {
        this->Clear();
    }

    velquin_assert(this->build_ == false);

    // Levels already made by a separate call to BuildHierarchy are kept and used; only a finished
    // build was cleared above.
    this->BuildHierarchy();

    if(!this->set_sm_)
    {
        this->BuildSmoothers();
    }

    if(!this->set_s_)
    {
        // The function passed to make captures this object and reads its level arrays when called,
        // so the default coarse solver must not outlive the hierarchy. With 3 levels the coarsest
        // operator is op_level_[1].
        typedef DefaultCoarseSolver<OperatorType, VectorType, ValueType> Default;
        // Its singularity test follows the rounding of the products that
        // formed the coarsest operator, which only the hierarchy knows; it
        // asks at its builds, while this hierarchy holds it.
        this->solver_coarse_
            = Default::make(*this->op_level_[this->levels_ - 2], [this](RoundingScales* s) {
                  Default::rounding_scales(*this->op_, this->restrict_op_level_,
                                           this->prolong_op_level_, this->levels_ - 1, s);
              });
    }

    this->Initialize();

    // The smoothers were built on the CSR operators.
    if(this->op_format_ != CSR)
    {
        for(int i = 0; i < this->levels_ - 1; ++i)
        {
            // Only the coarse operators are converted; op_ stays in the format chosen by the
            // caller.
            this->op_level_[i]->ConvertTo(this->op_format_, this->op_blockdim_);
        }
    }

    this->build_ = true;

    // Host levels of an earlier build survive Clear; a shallower hierarchy clamps them.
    if(this->host_level_ != 0)
    {
        // With 5 host levels asked for and 4 levels built, 3 remain, which is the number of coarse
        // levels.
        this->host_level_ = std::min(this->host_level_, this->levels_ - 1);
        this->MoveHostLevels_();
    }

    log_debug(this, "BaseAMG::Build()", this->build_, " #*# end");
}

template <class OperatorType, class VectorType, typename ValueType>
void BaseAMG<OperatorType, VectorType, ValueType>::BuildHierarchy()
{
    log_debug(this, "BaseAMG::BuildHierarchy()", " #*# begin");

    // A second call does nothing, which lets Build follow a separate BuildHierarchy without
    // repeating the coarsening.
    if(!this->hierarchy_)
    {
        velquin_assert(this->build_ == false);
        this->hierarchy_ = true;
        velquin_assert(this->op_ != NULL);
        velquin_assert(this->coarse_size_ > 0);

        // At or below the coarse size there is nothing to coarsen: with the default of 300, an
        // operator of 300 rows is refused and one of 301 goes on.
        if(this->op_->GetM() <= this->coarse_size_)
        {
            LOG_INFO("Problem size too small for AMG, use Krylov solver instead");
            FATAL_ERROR(__FILE__, __LINE__);
        }

        // Holds the result of one coarsening step. The steps are gathered in a local vector
        // because their number is known only when coarsening stops.
        struct Level
        {
            OperatorType*     coarse;
            OperatorType*     res;
            OperatorType*     pro;
            LocalVector<int>* trans;
        };
        const OperatorType& op   = *this->op_;
        // The new objects are placed on the backend of op, so that the products of the coarsening
        // run where op lives.
        auto                make = [&op]() {
            Level l{new OperatorType, new OperatorType, new OperatorType, new LocalVector<int>};
            l.coarse->CloneBackend(op);
            l.res->CloneBackend(op);
            l.pro->CloneBackend(op);
            l.trans->CloneBackend(op);
            return l;
        };
        // Level has plain pointers and no destructor, so a step that failed must be freed by hand.
        auto drop = [](Level& l) {
            l.coarse->Clear();
            l.res->Clear();
            l.pro->Clear();
            l.trans->Clear();
            delete l.coarse;
            delete l.res;
            delete l.pro;
            delete l.trans;
        };

        std::vector<Level> levels;

        // Set before the call because Aggregates_ reads levels_ to weaken its threshold; at 1 the
        // first step uses it unchanged.
        this->levels_ = 1;
        Level first   = make();
        if(!this->Aggregate_(op, first.pro, first.res, first.coarse, first.trans))
        {
            drop(first);
            // Puts the object back in its unbuilt state, as the level arrays do not exist yet and
            // Clear must not walk them.
            this->levels_    = -1;
            this->hierarchy_ = false;
            LOG_INFO("Could not build initial AMG level");
            FATAL_ERROR(__FILE__, __LINE__);
        }
        levels.push_back(first);
        this->levels_ = 2;

        // For example, sizes of 100000, 20000, 4000, 800 and 160 with a coarse size of 300 stop at
        // 5 levels, which gives 4 entries in each array.
        while(levels.back().coarse->GetM() > this->coarse_size_ && this->levels_ < this->max_levels_)
        {
            Level next = make();
            if(!this->Aggregate_(
                   *levels.back().coarse, next.pro, next.res, next.coarse, next.trans))
            {
                // Failure after the first step is not fatal: the levels made so far form a usable
                // hierarchy, only with a larger coarsest operator than requested.
                drop(next);
                LOG_WARNING("BaseAMG::Build() Requested coarse operator size cannot be reached.");
                break;
            }
            levels.push_back(next);
            ++this->levels_;
            // Only a warning, repeated for each level from the 20th on; coarsening continues.
            if(this->levels_ > 19)
            {
                LOG_WARNING("BaseAMG::Build() Current number of levels: " << this->levels_);
            }
        }

        // Entry k describes the step from level k to level k + 1, so op_level_[k] is the operator
        // of level k + 1.
        const int n              = this->levels_ - 1;
        this->op_level_          = new OperatorType*[n];
        this->restrict_op_level_ = new OperatorType*[n];
        this->prolong_op_level_  = new OperatorType*[n];
        this->trans_level_       = new LocalVector<int>*[n];
        for(int k = 0; k < n; ++k)
        {
            // Ownership passes to the member arrays here. The local vector copies only pointers
            // and frees nothing when it goes out of scope.
            this->op_level_[k]          = levels[k].coarse;
            this->restrict_op_level_[k] = levels[k].res;
            this->prolong_op_level_[k]  = levels[k].pro;
            this->trans_level_[k]       = levels[k].trans;
        }
    }

    log_debug(this, "BaseAMG::BuildHierarchy()", " #*# end");
}

template <class OperatorType, class VectorType, typename ValueType>
void BaseAMG<OperatorType, VectorType, ValueType>::BuildSmoothers()
{
    log_debug(this, "BaseAMG::BuildSmoothers()", " #*# begin");

    // The coarsest level gets no smoother because the coarse solver handles it.
    const int n = this->levels_ - 1;

    this->smoother_level_ = new IterativeLinearSolver<OperatorType, VectorType, ValueType>*[n];
    this->sm_default_     = new Solver<OperatorType, VectorType, ValueType>*[n];

    for(int i = 0; i < n; ++i)
    {
        FixedPoint<OperatorType, VectorType, ValueType>* sm
            = new FixedPoint<OperatorType, VectorType, ValueType>;
        Jacobi<OperatorType, VectorType, ValueType>* jac
            = new Jacobi<OperatorType, VectorType, ValueType>;

        // A fixed-point step with a Jacobi preconditioner is damped Jacobi. On the one-dimensional
        // Laplacian the fastest oscillating error has an eigenvalue near 2, so undamped it only
        // changes sign (1 - 2 = -1), while 2/3 shrinks it to 1 - 4/3 = -1/3.
        sm->SetRelaxation(static_cast<ValueType>(2.0f / 3.0f));
        sm->SetPreconditioner(*jac);
        sm->Verbose(0);

        this->smoother_level_[i] = sm;
        // Kept in a second array because the smoother only refers to its preconditioner, and
        // DeleteDefaultSmoothers_ has to delete both.
        this->sm_default_[i]     = jac;
    }

    log_debug(this, "BaseAMG::BuildSmoothers()", " #*# end");
}

template <class OperatorType, class VectorType, typename ValueType>
void BaseAMG<OperatorType, VectorType, ValueType>::Aggregates_(
    const OperatorType&   op,
    ValueType             eps,
    CoarseningStrategy    strat,
    LocalVector<bool>*    connections,
    LocalVector<int64_t>* aggregates,
    LocalVector<int64_t>* aggregate_root_nodes) const
{
    connections->CloneBackend(op);
    aggregates->CloneBackend(op);
    aggregate_root_nodes->CloneBackend(op);

    // Coarser operators get a weaker threshold, halved once per level already made. Starting from
    // 0.08, the steps use 0.08, 0.04 and 0.02. eps is a by-value parameter, so the caller's
    // setting does not change.
    for(int i = 0; i < this->levels_ - 1; ++i)
    {
        eps *= static_cast<ValueType>(0.5);
    }

    // Any strategy other than Greedy takes the PMIS branch.
    if(strat == Greedy)
    {
        op.AMGGreedyAggregate(eps, connections, aggregates, aggregate_root_nodes);
    }
    else
    {
        op.AMGPMISAggregate(eps, connections, aggregates, aggregate_root_nodes);
    }
}

template <class OperatorType, class VectorType, typename ValueType>
bool BaseAMG<OperatorType, VectorType, ValueType>::Galerkin_(const OperatorType& op,
                                                              OperatorType*       pro,
                                                              OperatorType*       res,
                                                              OperatorType*       coarse)
{
    // A prolongation without columns means that no aggregate was formed. The function returns
    // before res and coarse are touched, and the caller has to stop coarsening.
    if(pro->GetN() == 0)
    {
        return false;
    }

    // Taking the restriction as the transpose keeps the coarse operator symmetric when op is. For
    // op of 1000 rows and pro of 1000 by 200, the product res * op * pro is 200 by 200.
    pro->Transpose(res);

    coarse->CloneBackend(op);
    coarse->TripleMatrixProduct(*res, op, *pro);

    return true;
}

template <class OperatorType, class VectorType, typename ValueType>
void BaseAMG<OperatorType, VectorType, ValueType>::ReBuildGalerkin_(bool scaled, ValueType scale)
{
    velquin_assert(this->levels_ > 1);
    velquin_assert(this->build_);
    velquin_assert(this->op_ != NULL);
    velquin_assert(this->restrict_op_level_[0] != NULL);
    velquin_assert(this->prolong_op_level_[0] != NULL);

    const int  L        = this->levels_;
    // True when all coarse levels live on the host. The first product involves op_, which may be
    // elsewhere, so its transfer operators visit the backend of op_ and return afterwards.
    const bool all_host = (this->host_level_ == L - 1);

    OperatorType* coarse = this->op_level_[0];
    OperatorType* R      = this->restrict_op_level_[0];
    OperatorType* P      = this->prolong_op_level_[0];

    // Cleared before the conversion because the old values are worthless, and an earlier build may
    // have left the operator in op_format_ while the product is formed in CSR.
    coarse->Clear();
    coarse->ConvertToCSR();
    coarse->MoveToBackend(*this->op_);
    if(all_host)
    {
        R->MoveToBackend(*this->op_);
        P->MoveToBackend(*this->op_);
    }

    if(this->op_->GetFormat() == CSR)
    {
        coarse->TripleMatrixProduct(*R, *this->op_, *P);
    }
    else
    {
        // The product works on a CSR copy so that the caller's operator keeps its own format.
        OperatorType csr;
        csr.CloneFrom(*this->op_);
        csr.ConvertToCSR();
        coarse->TripleMatrixProduct(*R, csr, *P);
    }
    if(scaled)
    {
        // Each later level is formed from an operator that is already scaled, so the factor
        // accumulates: a scale of 0.5 has entered twice by the second coarse level, 0.25 in all.
        coarse->Scale(scale);
    }

    if(all_host)
    {
        coarse->MoveToHost();
        R->MoveToHost();
        P->MoveToHost();
    }

    // Runs from fine to coarse because each product needs the operator that the previous pass has
    // just rebuilt.
    for(int i = 1; i < L - 1; ++i)
    {
        velquin_assert(this->restrict_op_level_[i] != NULL);
        velquin_assert(this->prolong_op_level_[i] != NULL);

        OperatorType* Ac   = this->op_level_[i];
        OperatorType* fine = this->op_level_[i - 1];
        // Marks the first coarse operator kept on the host, whose finer neighbour is not. With 5
        // levels and 2 on the host this is i = 5 - 2 - 1 = 2: op_level_[1] visits the host for the
        // product and then goes back.
        const bool    first_host = (i == L - this->host_level_ - 1);

        Ac->Clear();
        Ac->ConvertToCSR();
        Ac->MoveToBackend(*this->restrict_op_level_[i]);

        if(first_host)
        {
            fine->MoveToHost();
        }
        Ac->TripleMatrixProduct(*this->restrict_op_level_[i], *fine, *this->prolong_op_level_[i]);
        if(first_host)
        {
            fine->MoveToBackend(*this->restrict_op_level_[i - 1]);
        }
        if(scaled)
        {
            Ac->Scale(scale);
        }
    }

    // The solvers come last because they are reset to the operators computed above, which are
    // still in CSR at this point.
    this->ReBuildSolvers_();
}

template <class OperatorType, class VectorType, typename ValueType>
void BaseAMG<OperatorType, VectorType, ValueType>::ReBuildSolvers_()
{
    const int L = this->levels_;

    // ResetOperator takes the lending back: lent again before the rebuild
    // decides whether to copy.
    for(int i = 0; i < L - 1; ++i)
    {
        // The operator of level i sits one entry lower in the array, since level 0 is op_ itself.
        const OperatorType& M = (i == 0) ? *this->op_ : *this->op_level_[i - 1];
        this->smoother_level_[i]->ResetOperator(M);
        this->LendLevelOperator_(this->smoother_level_[i], i);
        this->smoother_level_[i]->ReBuildNumeric();
        this->smoother_level_[i]->Verbose(0);
    }

    // The same coarsest operator has two numbers: entry L - 2 in the array and level L - 1 in the
    // hierarchy.
    this->solver_coarse_->ResetOperator(*this->op_level_[L - 2]);
    this->LendLevelOperator_(this->solver_coarse_, L - 1);
    this->solver_coarse_->ReBuildNumeric();
    this->solver_coarse_->Verbose(0);

    // ReBuildGalerkin_ left the coarse operators in CSR, so the chosen format is restored once the
    // solvers have been rebuilt from them.
    if(this->op_format_ != CSR)
    {
        for(int i = 0; i < L - 1; ++i)
        {
            this->op_level_[i]->ConvertTo(this->op_format_, this->op_blockdim_);
        }
    }
}

template <class OperatorType, class VectorType, typename ValueType>
void BaseAMG<OperatorType, VectorType, ValueType>::Print() const
{
    LOG_INFO(this->VariantName_() << " solver");
    // Tests build_ and not hierarchy_ because the detailed output also prints a smoother, and
    // BuildHierarchy alone makes none.
    if(this->build_)
    {
        this->PrintHierarchy_(this->VariantName_(), this->MethodLines_());
    }
}

template <class OperatorType, class VectorType, typename ValueType>
void BaseAMG<OperatorType, VectorType, ValueType>::PrintStart_() const
{
    velquin_assert(this->levels_ > 0);

    LOG_INFO(this->VariantName_() << " solver starts");
    this->PrintHierarchy_(this->VariantName_(), this->MethodLines_());
}

template <class OperatorType, class VectorType, typename ValueType>
void BaseAMG<OperatorType, VectorType, ValueType>::PrintEnd_() const
{
    LOG_INFO(this->VariantName_() << " ends");
}

template <class OperatorType, class VectorType, typename ValueType>
void BaseAMG<OperatorType, VectorType, ValueType>::PrintHierarchy_(
    const char* prefix, const std::vector<std::string>& method) const
{
    // Needs at least two levels, which holds for any finished hierarchy.
    const OperatorType& coarsest = *this->op_level_[this->levels_ - 2];

    LOG_INFO(prefix << " number of levels " << this->levels_);
    for(const std::string& line : method)
    {
        LOG_INFO(prefix << " " << line);
    }
    LOG_INFO(prefix << " coarsest operator size = " << coarsest.GetM());
    LOG_INFO(prefix << " coarsest level nnz = " << coarsest.GetNnz());
    LOG_INFO(prefix << " with smoother:");
    // The smoother of the finest level stands for all of them in the output.
    this->smoother_level_[0]->Print();
    // The pointer is NULL between ReleaseOwnCoarseSolver_ and the arrival of a replacement.
    if(this->solver_coarse_ != NULL)
    {
        LOG_INFO(prefix << " with coarse solver:");
        this->solver_coarse_->Print();
    }
}

// Names the class for the two instantiation macros, which generate the matrix and the global
// operator variants that other code can link against.
#define VELQUIN_SOLVER_CLASS BaseAMG
VELQUIN_INSTANTIATE_MATRIX_PAIRS
VELQUIN_INSTANTIATE_GLOBAL_PAIRS
#undef VELQUIN_SOLVER_CLASS
} // namespace velquin
