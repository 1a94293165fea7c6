/*
 * Solves a linear system by multigrid cycles over a hierarchy in which op_ is level 0 and levels_
 * - 1 is the coarsest level. Build checks the hierarchy and lets Initialize build the smoothers
 * and the coarse solver and allocate the vectors of each level; Solve then cycles until iter_ctrl_
 * stops it, or runs one cycle when used as a preconditioner. Vcycle_ treats one level and passes
 * the restricted residual to the selected cycle type, which comes back to Vcycle_ one level down.
 * The depth is shared through current_level_. Clear undoes a build and must come before the number
 * of levels changes.
 */
#include "solvers/multigrid/base_multigrid.hpp"

#include "solvers/solver_pairs.hpp"
#include "solvers/solver_scalar.hpp"

namespace velquin
{
// An array never set counts as one whose entries are all unset; the report
// shows the entry test as written.
#define MG_ASSERT_ENTRY(array, i)                                                        \
    do                                                                                   \
    {                                                                                    \
        if((array) == NULL || (array)[i] == NULL)                                        \
        {                                                                                \
            velquin::_velquin_assert_failed(#array "[i] != NULL", __FILE__, __LINE__);   \
        }                                                                                \
    } while(false)

namespace
{
// The side query of the object model is protected; the host-level bookkeeping
// needs it to send levels back to the side of the finest operator.
template <typename ValueType>
struct SideProbe : BaseVelquin<ValueType>
{
    static bool on_host(const BaseVelquin<ValueType>& x)
    {
        // Naming the member through the derived class satisfies the protected access rule, while
        // the resulting pointer still belongs to the base. It can therefore be applied to x, which
        // need not be a SideProbe.
        return (x.*(&SideProbe::is_host_))();
    }
};

// Deletes the entries in the half-open range from begin to end, then the array itself. The pointer
// is taken by reference so that the caller's member becomes NULL, which the rest of the class
// reads as "not allocated". A NULL array is accepted, so optional arrays need no test before the
// call.
template <typename V>
void delete_vectors(V**& array, int begin, int end)
{
    if(array == NULL)
    {
        return;
    }
    for(int i = begin; i < end; ++i)
    {
        delete array[i];
    }
    delete[] array;
    array = NULL;
}
} // namespace

// The level count starts at -1, so Build fails its check on levels_ until a positive count has
// been set. The NULL arrays mark what has not been supplied or allocated yet.
template <class OperatorType, class VectorType, typename ValueType>
BaseMultiGrid<OperatorType, VectorType, ValueType>::BaseMultiGrid()
    : levels_(-1)
    , host_level_(0)
    , current_level_(0)
    , scaling_(false)
    , iter_pre_smooth_(1)
    , iter_post_smooth_(1)
    , cycle_(Vcycle)
    , kcycle_full_(true)
    , res_norm_(0.0)
    , op_level_(NULL)
    , restrict_op_level_(NULL)
    , prolong_op_level_(NULL)
    , d_level_(NULL)
    , r_level_(NULL)
    , t_level_(NULL)
    , s_level_(NULL)
    , q_level_(NULL)
    , trans_level_(NULL)
    , solver_coarse_(NULL)
    , smoother_level_(NULL)
{
    log_debug(this, "BaseMultiGrid::BaseMultiGrid()", "default constructor");
}

template <class OperatorType, class VectorType, typename ValueType>
BaseMultiGrid<OperatorType, VectorType, ValueType>::~BaseMultiGrid()
{
    log_debug(this, "BaseMultiGrid::~BaseMultiGrid()", "destructor");

    // The qualified call names this class's Clear directly, because overrides of derived classes
    // are out of reach in a base destructor. If the object is still built, this touches the
    // smoothers and the coarse solver, so they must outlive it.
    BaseMultiGrid<OperatorType, VectorType, ValueType>::Clear();
}

// Maps a level number to its operator. The finest operator lives in op_ and the others are shifted
// by one in op_level_: level 0 gives op_, level 3 gives op_level_[2].
template <class OperatorType, class VectorType, typename ValueType>
const OperatorType* BaseMultiGrid<OperatorType, VectorType, ValueType>::LevelOp_(int l) const
{
    return l == 0 ? this->op_ : this->op_level_[l - 1];
}

template <class OperatorType, class VectorType, typename ValueType>
void BaseMultiGrid<OperatorType, VectorType, ValueType>::InitLevels(int levels)
{
    log_debug(this, "BaseMultiGrid::InitLevels()", levels);

    // The count is fixed while built, since Finalize uses levels_ to find how many vectors to
    // delete.
    velquin_assert(this->build_ == false);
    velquin_assert(levels > 0);

    this->levels_ = levels;
}

// Stores only the address; the solver gets its operator and is built in Initialize. Passing the
// solver already held returns before the release step, so that step cannot act on the very object
// being stored.
template <class OperatorType, class VectorType, typename ValueType>
void BaseMultiGrid<OperatorType, VectorType, ValueType>::SetSolver(
    Solver<OperatorType, VectorType, ValueType>& solver)
{
    log_debug(this, "BaseMultiGrid::SetSolver()", (const void*)&solver);

    if(this->solver_coarse_ == &solver)
    {
        return;
    }
    this->ReleaseOwnCoarseSolver_();
    this->solver_coarse_ = &solver;
}

// The array needs an entry for each level except the coarsest, which is handled by the coarse
// solver: levels_ - 1 entries in all. It is read again in every cycle and in Finalize, so both the
// array and the smoothers must stay alive until Clear.
template <class OperatorType, class VectorType, typename ValueType>
void BaseMultiGrid<OperatorType, VectorType, ValueType>::SetSmoother(
    IterativeLinearSolver<OperatorType, VectorType, ValueType>** smoother)
{
    log_debug(this, "BaseMultiGrid::SetSmoother()", (const void*)smoother);

    velquin_assert(smoother != NULL);

    // The array is held, not its entries: the same array with entries changed
    // in place changes nothing here either.
    if(this->smoother_level_ == smoother)
    {
        return;
    }
    this->ReleaseOwnSmoothers_();
    this->smoother_level_ = smoother;
}

// Tells LendLevelOperator_ whether the operators below the finest level belong to this object.
// Here they are supplied from outside, so the answer is false and nothing is lent.
template <class OperatorType, class VectorType, typename ValueType>
bool BaseMultiGrid<OperatorType, VectorType, ValueType>::OwnsCoarseOperators_() const
{
    return false;
}

template <class OperatorType, class VectorType, typename ValueType>
void BaseMultiGrid<OperatorType, VectorType, ValueType>::LendLevelOperator_(
    Solver<OperatorType, VectorType, ValueType>* s, int l) const
{
    // Level 0 is excluded whatever the ownership answer is, because op_ is the operator given to
    // this solver and not one of the coarse ones.
    if(l > 0 && this->OwnsCoarseOperators_())
    {
        Solver<OperatorType, VectorType, ValueType>::LendOperatorTo_(s);
    }
}

// Called by SetSolver before the pointer is replaced. This class stores only a solver passed in by
// the caller, so there is nothing to free here.
template <class OperatorType, class VectorType, typename ValueType>
void BaseMultiGrid<OperatorType, VectorType, ValueType>::ReleaseOwnCoarseSolver_()
{
}

// The counterpart for SetSmoother, empty for the same reason: the array and its smoothers belong
// to the caller.
template <class OperatorType, class VectorType, typename ValueType>
void BaseMultiGrid<OperatorType, VectorType, ValueType>::ReleaseOwnSmoothers_()
{
}

// May be changed on a built object, since Vcycle_ hands the count to the smoother before each
// pre-smoothing.
template <class OperatorType, class VectorType, typename ValueType>
void BaseMultiGrid<OperatorType, VectorType, ValueType>::SetSmootherPreIter(int iter)
{
    log_debug(this, "BaseMultiGrid::SetSmootherPreIter()", iter);

    this->iter_pre_smooth_ = iter;
}

template <class OperatorType, class VectorType, typename ValueType>
void BaseMultiGrid<OperatorType, VectorType, ValueType>::SetSmootherPostIter(int iter)
{
    log_debug(this, "BaseMultiGrid::SetSmootherPostIter()", iter);

    this->iter_post_smooth_ = iter;
}

template <class OperatorType, class VectorType, typename ValueType>
void BaseMultiGrid<OperatorType, VectorType, ValueType>::SetScaling(bool scaling)
{
    log_debug(this, "BaseMultiGrid::SetScaling()", scaling);

    // The scaling vectors exist only if scaling was on at the build.
    if(this->build_ == true)
    {
        LOG_WARNING("Scaling must be set before building");
        return;
    }

    this->scaling_ = scaling;
}

template <class OperatorType, class VectorType, typename ValueType>
void BaseMultiGrid<OperatorType, VectorType, ValueType>::SetCycle(unsigned int cycle)
{
    log_debug(this, "BaseMultiGrid::SetCycle()", cycle);

    // The value is not checked here; an unknown one reaches the default branch of the switch in
    // Vcycle_ and ends in a fatal error.
    this->cycle_ = cycle;

    // A built object switched to the K-cycle gets its scratch vectors now; they
    // stay until the next Finalize when it switches away again.
    if(this->build_ == true && cycle == Kcycle && this->q_level_ == NULL)
    {
        this->AllocateKcycle_();
    }
}

// Chooses where the K-cycle applies its two-step acceleration: on each coarse level above the
// coarsest when true, on level 1 alone when false, with plain V-cycles further down.
template <class OperatorType, class VectorType, typename ValueType>
void BaseMultiGrid<OperatorType, VectorType, ValueType>::SetKcycleFull(bool kcycle_full)
{
    log_debug(this, "BaseMultiGrid::SetKcycleFull()", kcycle_full);

    this->kcycle_full_ = kcycle_full;
}

// Always ends in the fatal error: multigrid takes smoothers and a coarse solver instead, and Solve
// asserts that precond_ is still NULL.
template <class OperatorType, class VectorType, typename ValueType>
void BaseMultiGrid<OperatorType, VectorType, ValueType>::SetPreconditioner(
    Solver<OperatorType, VectorType, ValueType>&)
{
    LOG_INFO("BaseMultiGrid::SetPreconditioner() Perhaps you want to set the smoothers on all "
             "levels? use SetSmootherLevel() instead of SetPreconditioner!");
    FATAL_ERROR(__FILE__, __LINE__);
}

// Solve in this class runs the cycles itself and calls neither this method nor SolvePrecond_, so
// arriving here means the call took a wrong path.
template <class OperatorType, class VectorType, typename ValueType>
void BaseMultiGrid<OperatorType, VectorType, ValueType>::SolveNonPrecond_(const VectorType&,
                                                                          VectorType*)
{
    LOG_INFO("BaseMultiGrid:SolveNonPrecond_() this function is disabled - something is very "
             "wrong if you are calling it ...");
    FATAL_ERROR(__FILE__, __LINE__);
}

template <class OperatorType, class VectorType, typename ValueType>
void BaseMultiGrid<OperatorType, VectorType, ValueType>::SolvePrecond_(const VectorType&,
                                                                       VectorType*)
{
    LOG_INFO("BaseMultiGrid:SolvePrecond_() this function is disabled - something is very "
             "wrong if you are calling it ...");
    FATAL_ERROR(__FILE__, __LINE__);
}

template <class OperatorType, class VectorType, typename ValueType>
void BaseMultiGrid<OperatorType, VectorType, ValueType>::Print() const
{
    LOG_INFO("MultiGrid solver");
}

template <class OperatorType, class VectorType, typename ValueType>
void BaseMultiGrid<OperatorType, VectorType, ValueType>::PrintStart_() const
{
    velquin_assert(this->levels_ > 0);

    LOG_INFO("MultiGrid solver starts");
    LOG_INFO("MultiGrid Number of levels " << this->levels_);
    LOG_INFO("MultiGrid with smoother:");
    // Only the smoother of the finest level is printed, as a sample for the hierarchy.
    this->smoother_level_[0]->Print();
}

template <class OperatorType, class VectorType, typename ValueType>
void BaseMultiGrid<OperatorType, VectorType, ValueType>::PrintEnd_() const
{
    LOG_INFO("MultiGrid ends");
}

// Build, levels and moves

template <class OperatorType, class VectorType, typename ValueType>
void BaseMultiGrid<OperatorType, VectorType, ValueType>::Build()
{
    log_debug(this, "BaseMultiGrid::Build()", this->build_, " #*# begin");

    // A second Build starts over, so the vectors of the previous one are freed before Initialize
    // allocates new ones.
    if(this->build_ == true)
    {
        this->Clear();
    }

    velquin_assert(this->build_ == false);

    // Checks levels_ - 1 entries per array: with 4 levels there are 3 coarse operators, 3
    // smoothers and 3 transfer operators each way. An unset count of -1 skips the loop and is
    // caught by the check on levels_ below.
    for(int i = 0; i < this->levels_ - 1; ++i)
    {
        MG_ASSERT_ENTRY(this->op_level_, i);
        MG_ASSERT_ENTRY(this->smoother_level_, i);
        MG_ASSERT_ENTRY(this->restrict_op_level_, i);
        MG_ASSERT_ENTRY(this->prolong_op_level_, i);
    }

    velquin_assert(this->op_ != NULL);
    velquin_assert(this->solver_coarse_ != NULL);
    velquin_assert(this->levels_ > 0);
    // One level has no coarse operator to give the coarse solver.
    velquin_assert(this->levels_ > 1);

    this->Initialize();

    // Set only after Initialize, which asserts that the flag is still false.
    this->build_ = true;

    log_debug(this, "BaseMultiGrid::Build()", this->build_, " #*# end");
}

// Repeats the complete build, not just the numerical part, and requires that one has already been
// done. Vectors are allocated again and the smoothers and coarse solver are built anew.
template <class OperatorType, class VectorType, typename ValueType>
void BaseMultiGrid<OperatorType, VectorType, ValueType>::ReBuildNumeric()
{
    log_debug(this, "BaseMultiGrid::ReBuildNumeric()");

    velquin_assert(this->build_ == true);

    this->Build();
}

template <class OperatorType, class VectorType, typename ValueType>
void BaseMultiGrid<OperatorType, VectorType, ValueType>::ReleaseBuild_()
{
    this->Clear();
}

// Allocates the extra vector that Kcycle_ needs on levels 1 to levels_ - 2, stored one lower:
// q_level_[i] serves level i + 1. The finest level never enters Kcycle_ and the coarsest is solved
// directly, so 5 levels need 3 vectors and 2 levels need none.
template <class OperatorType, class VectorType, typename ValueType>
void BaseMultiGrid<OperatorType, VectorType, ValueType>::AllocateKcycle_()
{
    const int L = this->levels_;
    if(L < 3)
    {
        return;
    }

    this->q_level_ = new VectorType*[L - 2];
    for(int i = 0; i < L - 2; ++i)
    {
        this->q_level_[i] = new VectorType;
        // Follows the side of the level's own operator, so a switch to the K-cycle after
        // SetHostLevels places the vector where that level already lives.
        this->q_level_[i]->CloneBackend(*this->op_level_[i]);
        this->q_level_[i]->Allocate("q", this->op_level_[i]->GetM());
    }
}

template <class OperatorType, class VectorType, typename ValueType>
void BaseMultiGrid<OperatorType, VectorType, ValueType>::FreeKcycle_()
{
    // The range must match the one in AllocateKcycle_. When nothing was allocated the pointer is
    // NULL and the call returns before using the range.
    delete_vectors(this->q_level_, 0, this->levels_ - 2);
}

// Builds the solvers of all levels first and then allocates the work vectors. Expects the checks
// made by Build and leaves setting build_ to it.
template <class OperatorType, class VectorType, typename ValueType>
void BaseMultiGrid<OperatorType, VectorType, ValueType>::Initialize()
{
    log_debug(this, "BaseMultiGrid::Initialize()", " #*# begin");

    velquin_assert(this->build_ == false);
    velquin_assert(this->smoother_level_ != NULL);
    velquin_assert(this->smoother_level_[0] != NULL);

    const int L = this->levels_;

    for(int i = 0; i < L - 1; ++i)
    {
        velquin_assert(this->smoother_level_[i] != NULL);

        // The order matters: the smoother must know its operator before it is lent and built.
        this->smoother_level_[i]->SetOperator(*this->LevelOp_(i));
        this->LendLevelOperator_(this->smoother_level_[i], i);
        this->smoother_level_[i]->Build();
        this->smoother_level_[i]->FlagSmoother();
    }

    velquin_assert(this->solver_coarse_ != NULL);
    // The coarse solver works on the last operator of the hierarchy, op_level_[L - 2].
    this->solver_coarse_->SetOperator(*this->LevelOp_(L - 1));
    this->LendLevelOperator_(this->solver_coarse_, L - 1);
    this->solver_coarse_->Build();

    // For a level l above 0, t_level_[l] holds the right-hand side restricted from the level above
    // and d_level_[l] the correction computed for it. r_level_[l] holds first the residual and
    // later the prolonged correction.
    this->d_level_ = new VectorType*[L];
    this->r_level_ = new VectorType*[L];
    this->t_level_ = new VectorType*[L];
    // Level 0 has no correction vector because the caller's x takes that place; Finalize starts
    // deleting d_level_ at 1 accordingly.
    this->d_level_[0] = NULL;

    // Creates a vector with as many entries as the level's operator has rows, on the side where
    // that operator lives. The caller of the lambda owns the result.
    auto make = [this](const char* name, int l) {
        const OperatorType* op = this->LevelOp_(l);
        VectorType*         v  = new VectorType;
        v->CloneBackend(*op);
        v->Allocate(name, op->GetM());
        return v;
    };

    if(this->scaling_)
    {
        this->s_level_ = new VectorType*[L];
        for(int l = 0; l < L; ++l)
        {
            this->s_level_[l] = make("temporary", l);
        }
    }

    if(this->cycle_ == Kcycle)
    {
        this->AllocateKcycle_();
    }

    for(int l = 1; l < L; ++l)
    {
        this->d_level_[l] = make("defect correction", l);
        this->r_level_[l] = make("residual", l);
        this->t_level_[l] = make("temporary", l);
    }

    this->r_level_[0] = make("residual", 0);
    this->t_level_[0] = make("temporary", 0);

    log_debug(this, "BaseMultiGrid::Initialize()", " #*# end");
}

// Frees the work vectors and unbuilds the smoothers and the coarse solver, but leaves the
// operators, the solver pointers and the level count in place for another Build. It does not reset
// build_; Clear does that afterwards, so Clear is the call to use.
template <class OperatorType, class VectorType, typename ValueType>
void BaseMultiGrid<OperatorType, VectorType, ValueType>::Finalize()
{
    log_debug(this, "BaseMultiGrid::Finalize()", this->build_, " #*# begin");

    if(this->build_ == true)
    {
        const int L = this->levels_;

        delete_vectors(this->r_level_, 0, L);
        delete_vectors(this->t_level_, 0, L);
        delete_vectors(this->d_level_, 1, L);
        // Stays NULL when scaling was off at the build, which delete_vectors accepts.
        delete_vectors(this->s_level_, 0, L);
        // By what exists, not by the current cycle: the cycle may have changed.
        this->FreeKcycle_();

        // Unbuilt, but with their preconditioners attached, for the next build.
        for(int i = 0; i < L - 1; ++i)
        {
            Solver<OperatorType, VectorType, ValueType>::ReleaseBuildOf_(this->smoother_level_[i]);
        }

        this->solver_coarse_->Clear();

        this->iter_ctrl_.Clear();
    }

    log_debug(this, "BaseMultiGrid::Finalize()", this->build_, " #*# end");
}

// Does nothing on an object that is not built, so repeated calls are harmless.
template <class OperatorType, class VectorType, typename ValueType>
void BaseMultiGrid<OperatorType, VectorType, ValueType>::Clear()
{
    log_debug(this, "BaseMultiGrid::Clear()");

    if(this->build_ == true)
    {
        this->Finalize();
        this->build_ = false;
    }
}

// Moves everything that belongs to coarse level k to one side. k must be at least 1, since
// operators and transfers are found at k - 1; for k = 2 these are the entries [1], while vectors
// and smoother are the entries [2]. The coarse solver is not included and is left to the caller.
template <class OperatorType, class VectorType, typename ValueType>
void BaseMultiGrid<OperatorType, VectorType, ValueType>::MoveLevel_(int k, bool to_host)
{
    auto move = [to_host](auto* obj) {
        if(obj == NULL)
        {
            return;
        }
        if(to_host)
        {
            obj->MoveToHost();
        }
        else
        {
            obj->MoveToAccelerator();
        }
    };

    move(this->op_level_[k - 1]);
    move(this->restrict_op_level_[k - 1]);
    move(this->prolong_op_level_[k - 1]);
    move(this->t_level_[k]);
    move(this->r_level_[k]);
    move(this->d_level_[k]);
    if(this->s_level_ != NULL)
    {
        move(this->s_level_[k]);
    }
    // The coarsest level has neither a smoother nor a K-cycle vector, so reading those arrays at
    // that level would run past their end.
    if(k < this->levels_ - 1)
    {
        move(this->smoother_level_[k]);
        if(this->q_level_ != NULL)
        {
            move(this->q_level_[k - 1]);
        }
    }
}

// Keeps the given number of coarsest levels on the host. Needs a built object, because the vectors
// being moved exist only then.
template <class OperatorType, class VectorType, typename ValueType>
void BaseMultiGrid<OperatorType, VectorType, ValueType>::SetHostLevels(int levels)
{
    log_debug(this, "BaseMultiGrid::SetHostLevels()", levels);

    velquin_assert(this->build_ == true);
    velquin_assert(levels > 0);

    const int L = this->levels_;
    if(levels > L)
    {
        LOG_WARNING("Specified number of host levels is larger than the total number of levels");
    }

    const int old_host = this->host_level_;
    // The finest level always stays out of this: with 4 levels, a request for 10 is cut to 3 and
    // covers levels 1 to 3.
    this->host_level_  = std::min(levels, L - 1);

    // Levels that are no longer kept on the host return to the finest level's
    // side, where the cycle expects them.
    if(this->host_level_ < old_host && !SideProbe<ValueType>::on_host(*this->op_))
    {
        // Covers only the levels that leave the host. With L = 6 and a change from 3 host levels
        // to 1, this moves levels 3 and 4; level 5 remains.
        for(int k = L - old_host; k < L - this->host_level_; ++k)
        {
            this->MoveLevel_(k, false);
        }
    }

    this->MoveHostLevels_();
}

template <class OperatorType, class VectorType, typename ValueType>
void BaseMultiGrid<OperatorType, VectorType, ValueType>::MoveHostLevels_()
{
    log_debug(this, "BaseMultiGrid::MoveHostLevels_()");

    if(this->host_level_ == 0)
    {
        return;
    }

    // The coarsest level is the first to be kept on the host, so its solver goes there as soon as
    // there is at least one host level.
    this->solver_coarse_->MoveToHost();
    for(int i = 0; i < this->host_level_; ++i)
    {
        this->MoveLevel_(this->levels_ - 1 - i, true);
    }
}

// Brings the data of all levels to the host but leaves host_level_ unchanged, so that a later move
// to the accelerator can restore the same split. An unbuilt object has no level data to move.
template <class OperatorType, class VectorType, typename ValueType>
void BaseMultiGrid<OperatorType, VectorType, ValueType>::MoveToHostLocalData_()
{
    log_debug(this, "BaseMultiGrid::MoveToHostLocalData_()");

    if(this->build_ == false)
    {
        return;
    }

    const int L = this->levels_;

    this->r_level_[L - 1]->MoveToHost();
    this->d_level_[L - 1]->MoveToHost();
    this->t_level_[L - 1]->MoveToHost();
    this->solver_coarse_->MoveToHost();

    for(int i = 0; i < L - 1; ++i)
    {
        // The same index means two levels here: op_level_[i] belongs to level i + 1, while the
        // smoother and vectors at i belong to level i. This is why the coarsest vectors are moved
        // separately above.
        this->op_level_[i]->MoveToHost();
        this->smoother_level_[i]->MoveToHost();
        this->r_level_[i]->MoveToHost();
        if(i > 0)
        {
            this->d_level_[i]->MoveToHost();
        }
        this->t_level_[i]->MoveToHost();
        this->restrict_op_level_[i]->MoveToHost();
        this->prolong_op_level_[i]->MoveToHost();
    }

    if(this->s_level_ != NULL)
    {
        for(int i = 0; i < L; ++i)
        {
            this->s_level_[i]->MoveToHost();
        }
    }
    if(this->q_level_ != NULL)
    {
        for(int i = 0; i < L - 2; ++i)
        {
            this->q_level_[i]->MoveToHost();
        }
    }
}

// Moves levels 0 to L - H - 1 and leaves the H coarsest on the host. The coarse solver goes along
// only when no host levels are set.
template <class OperatorType, class VectorType, typename ValueType>
void BaseMultiGrid<OperatorType, VectorType, ValueType>::MoveToAcceleratorLocalData_()
{
    log_debug(this, "BaseMultiGrid::MoveToAcceleratorLocalData_()");

    if(this->build_ == false)
    {
        return;
    }

    const int L = this->levels_;
    const int H = this->host_level_;

    if(H == 0)
    {
        this->solver_coarse_->MoveToAccelerator();
    }

    for(int i = 0; i < L - 1; ++i)
    {
        // Entry i belongs to level i + 1, so the bound is one lower than in the vector loop below.
        // With L = 5 and H = 2, entries 0 and 1 move, which are levels 1 and 2, and the vectors of
        // levels 0 to 2 follow.
        if(i < L - H - 1)
        {
            this->op_level_[i]->MoveToAccelerator();
            this->restrict_op_level_[i]->MoveToAccelerator();
            this->prolong_op_level_[i]->MoveToAccelerator();
            if(this->q_level_ != NULL && i < L - 2)
            {
                this->q_level_[i]->MoveToAccelerator();
            }
        }
    }

    for(int i = 0; i < L - H; ++i)
    {
        if(i < L - 1)
        {
            this->smoother_level_[i]->MoveToAccelerator();
        }
        this->r_level_[i]->MoveToAccelerator();
        if(i > 0)
        {
            this->d_level_[i]->MoveToAccelerator();
        }
        this->t_level_[i]->MoveToAccelerator();
        if(this->s_level_ != NULL)
        {
            this->s_level_[i]->MoveToAccelerator();
        }
    }
}

// Solve and cycles

template <class OperatorType, class VectorType, typename ValueType>
void BaseMultiGrid<OperatorType, VectorType, ValueType>::Solve(const VectorType& rhs,
                                                               VectorType*       x)
{
    log_debug(this, "BaseMultiGrid::Solve()", " #*# begin", (const void*)&rhs, x);

    velquin_assert(this->levels_ > 1);
    velquin_assert(x != NULL);
    // The cycle writes x and then reads rhs again for residuals and post-smoothing, so the two
    // must be different objects.
    velquin_assert(x != &rhs);
    velquin_assert(this->op_ != NULL);
    velquin_assert(this->build_ == true);
    velquin_assert(this->precond_ == NULL);
    velquin_assert(this->solver_coarse_ != NULL);

    const int L = this->levels_;
    for(int i = 0; i < L; ++i)
    {
        if(i > 0)
        {
            MG_ASSERT_ENTRY(this->d_level_, i);
        }
        MG_ASSERT_ENTRY(this->r_level_, i);
        MG_ASSERT_ENTRY(this->t_level_, i);
        if(this->scaling_)
        {
            MG_ASSERT_ENTRY(this->s_level_, i);
        }
    }
    // Checked against the current cycle type, since the K-cycle may have been selected after the
    // build.
    if(this->cycle_ == Kcycle)
    {
        for(int i = 0; i < L - 2; ++i)
        {
            MG_ASSERT_ENTRY(this->q_level_, i);
        }
    }
    for(int i = 0; i < L - 1; ++i)
    {
        MG_ASSERT_ENTRY(this->op_level_, i);
        MG_ASSERT_ENTRY(this->smoother_level_, i);
        MG_ASSERT_ENTRY(this->restrict_op_level_, i);
        MG_ASSERT_ENTRY(this->prolong_op_level_, i);
    }

    if(this->verb_ > 0)
    {
        this->PrintStart_();
        this->iter_ctrl_.PrintInit();
    }

    if(this->is_precond_)
    {
        // As a preconditioner exactly one cycle is applied, starting from zero. No residual norm
        // is computed, so the control object gets a nominal 1.0.
        this->iter_ctrl_.InitResidual(1.0);
        this->Vcycle_(rhs, x);
    }
    else
    {
        VectorType* r = this->r_level_[0];
        this->op_->Apply(*x, r);
        // ScaleAdd multiplies the vector by the factor and then adds the argument, so r goes from
        // A x to rhs - A x.
        r->ScaleAdd(static_cast<ValueType>(-1), rhs);
        this->res_norm_ = this->Abs_(this->Norm_(*r));

        // A false result means the starting x needs no iteration, and x is returned unchanged.
        if(!this->iter_ctrl_.InitResidual(this->res_norm_))
        {
            log_debug(this, "BaseMultiGrid::Solve()", " #*# end");
            return;
        }

        this->Vcycle_(rhs, x);
        // Each cycle leaves the new norm in res_norm_ at level 0, so the test always sees the
        // residual of the latest x.
        while(!this->iter_ctrl_.CheckResidual(this->res_norm_, this->index_))
        {
            this->Vcycle_(rhs, x);
        }
    }

    if(this->verb_ > 0)
    {
        this->iter_ctrl_.PrintStatus();
        this->PrintEnd_();
    }

    log_debug(this, "BaseMultiGrid::Solve()", " #*# end");
}

// Picks the operator by current_level_, so it must be called while that still names the finer of
// the two levels.
template <class OperatorType, class VectorType, typename ValueType>
void BaseMultiGrid<OperatorType, VectorType, ValueType>::Restrict_(const VectorType& fine,
                                                                   VectorType*       coarse)
{
    log_debug(this, "BaseMultiGrid::Restrict_()", (const void*)&fine, coarse);

    this->restrict_op_level_[this->current_level_]->Apply(fine, coarse);
}

// Also indexed by the finer level, so current_level_ has to be back at that level before the call.
template <class OperatorType, class VectorType, typename ValueType>
void BaseMultiGrid<OperatorType, VectorType, ValueType>::Prolong_(const VectorType& coarse,
                                                                  VectorType*       fine)
{
    log_debug(this, "BaseMultiGrid::Prolong_()", (const void*)&coarse, fine);

    this->prolong_op_level_[this->current_level_]->Apply(coarse, fine);
}

// Uses s as scratch and destroys its contents. f may be s itself, in which case the product is
// formed in place. For a 1 by 1 case with op = 2, f = 4 and v = 1 the factor is 4 / 2 = 2, and 2 v
// solves the equation exactly.
template <class OperatorType, class VectorType, typename ValueType>
ValueType BaseMultiGrid<OperatorType, VectorType, ValueType>::ScaleFactor_(const OperatorType& op,
                                                                           const VectorType&   f,
                                                                           const VectorType&   v,
                                                                           VectorType* s) const
{
    // (f, v) / (v, op v), the multiple of v that minimises the energy error.
    if(&f == s)
    {
        s->PointWiseMult(v);
    }
    else
    {
        s->PointWiseMult(f, v);
    }
    const ValueType factor = s->Reduce();

    op.Apply(v, s);
    s->PointWiseMult(v);
    const ValueType divisor = s->Reduce();

    // A zero divisor gives the factor 1, which leaves v as it is instead of dividing by zero.
    return scalar_is_zero(divisor) ? static_cast<ValueType>(1) : factor / divisor;
}

// Starts from zero on coarse levels; at level 0 of a solve x is still used as the initial guess.
template <class OperatorType, class VectorType, typename ValueType>
void BaseMultiGrid<OperatorType, VectorType, ValueType>::Vcycle_(const VectorType& rhs,
                                                                 VectorType*       x)
{
    this->Vcycle_(rhs, x, false);
}

// Performs one visit to the current level: smooth, restrict the residual, let the selected cycle
// solve for the correction, prolong it, add it and smooth again. With continue_x the pre-smoothing
// goes on from the present x, as the second pass of a W-cycle requires.
template <class OperatorType, class VectorType, typename ValueType>
void BaseMultiGrid<OperatorType, VectorType, ValueType>::Vcycle_(const VectorType& rhs,
                                                                 VectorType*       x,
                                                                 bool              continue_x)
{
    log_debug(this, "BaseMultiGrid::Vcycle_()", " #*# begin", (const void*)&rhs, x, continue_x);

    velquin_assert(!continue_x || this->current_level_ < this->levels_ - 1);

    const int l = this->current_level_;
    const int L = this->levels_;

    // The recursion ends here. The coarse solver always starts from zero, which is why continue_x
    // is not allowed on this level.
    if(l == L - 1)
    {
        this->solver_coarse_->SolveZeroSol(rhs, x);
        return;
    }

    const OperatorType&                                         op = *this->LevelOp_(l);
    IterativeLinearSolver<OperatorType, VectorType, ValueType>* sm = this->smoother_level_[l];
    VectorType*                                                 r  = this->r_level_[l];
    VectorType*                                                 rc = this->t_level_[l + 1];
    VectorType*                                                 xc = this->d_level_[l + 1];
    VectorType* s = this->s_level_ != NULL ? this->s_level_[l] : NULL;

    const bool scaled       = this->scaling_ && l < L - 2;
    // True on the last level before the host part. With L = 5 and 2 host levels, levels 3 and 4
    // are on the host and the crossing happens at l = 2. Without host levels it is never true,
    // because l + 1 stays below L.
    const bool cross_to_host = (l + 1 == L - this->host_level_);

    // Pre-smoothing: the finest level of a solve continues from the caller's
    // x; coarse levels and a preconditioner application start from zero.
    sm->InitMaxIter(this->iter_pre_smooth_);
    if(continue_x || (l == 0 && !this->is_precond_))
    {
        sm->Solve(rhs, x);
    }
    else
    {
        sm->SolveZeroSol(rhs, x);
    }

    // Rescales the smoothed x on intermediate levels by the factor that fits it best to rhs. Here
    // s is pure scratch; it receives the residual only further down.
    if(this->scaling_ && l > 0 && l < L - 2 && this->iter_pre_smooth_ > 0)
    {
        x->Scale(this->ScaleFactor_(op, rhs, *x, s));
    }

    op.Apply(*x, r);
    r->ScaleAdd(static_cast<ValueType>(-1), rhs);

    if(scaled)
    {
        // r is about to be overwritten by the prolonged correction, but the scaling factor still
        // needs the residual, so a copy is kept in s.
        s->CopyFrom(*r);
    }

    if(cross_to_host)
    {
        // The transfer operators to a host level were moved to the host with it, so r has to be
        // there while they are applied. Afterwards it returns to the side of this level's
        // operator.
        r->MoveToHost();
    }
    this->Restrict_(*r, rc);
    if(cross_to_host)
    {
        r->CloneBackend(op);
    }

    // Raised only around the recursive call, so that Restrict_ before it and Prolong_ after it
    // both use index l. The matching decrement also leaves the value at 0 when a solve ends.
    ++this->current_level_;

    switch(this->cycle_)
    {
    case Vcycle: this->Vcycle_(*rc, xc); break;
    case Wcycle: this->Wcycle_(*rc, xc); break;
    case Kcycle: this->Kcycle_(*rc, xc); break;
    case Fcycle: this->Fcycle_(*rc, xc); break;
    default: FATAL_ERROR(__FILE__, __LINE__);
    }

    --this->current_level_;

    if(cross_to_host)
    {
        r->MoveToHost();
    }
    // The residual is no longer needed in r, so the same vector takes the prolonged correction.
    this->Prolong_(*xc, r);
    if(cross_to_host)
    {
        r->CloneBackend(op);
    }

    // s is passed both as the residual and as scratch, which ScaleFactor_ handles in place. After
    // this call the saved residual is gone.
    const ValueType alpha = scaled ? this->ScaleFactor_(op, *s, *r, s) : static_cast<ValueType>(1);
    x->AddScale(*r, alpha);

    // Pre- and post-smoothing share one smoother object, so the iteration count has to be set
    // again here. Solve rather than SolveZeroSol keeps the corrected x as the starting point.
    sm->InitMaxIter(this->iter_post_smooth_);
    sm->Solve(rhs, x);

    // Only the finest level of a real solve needs the norm, for the convergence test in Solve;
    // other visits save the extra operator application.
    if(l == 0 && !this->is_precond_)
    {
        op.Apply(*x, r);
        r->ScaleAdd(static_cast<ValueType>(-1), rhs);
        this->res_norm_ = this->Abs_(this->Norm_(*r));
    }

    log_debug(this, "BaseMultiGrid::Vcycle_()", " #*# end");
}

// Visits the current level twice, the second time continuing from the first result. With 4 levels,
// one cycle visits level 1 twice and level 2 four times, and the coarse solver runs four times,
// since a repeated coarse solve would start from zero again and gain nothing.
template <class OperatorType, class VectorType, typename ValueType>
void BaseMultiGrid<OperatorType, VectorType, ValueType>::Wcycle_(const VectorType& rhs,
                                                                 VectorType*       x)
{
    this->Vcycle_(rhs, x, false);
    if(this->current_level_ < this->levels_ - 1)
    {
        this->Vcycle_(rhs, x, true);
    }
}

// Improves the coarse correction by two steps of the conjugate gradient method with Vcycle_ as
// preconditioner. x takes the first search direction and then the result, q the operator products
// and the second preconditioned residual, w the residual and then the second direction. Since w is
// normally the same vector as rhs, rhs is overwritten.
template <class OperatorType, class VectorType, typename ValueType>
void BaseMultiGrid<OperatorType, VectorType, ValueType>::Kcycle_(const VectorType& rhs,
                                                                 VectorType*       x)
{
    const int l = this->current_level_;

    if(l != 1 && !this->kcycle_full_)
    {
        this->Vcycle_(rhs, x);
        return;
    }

    if(l == this->levels_ - 1)
    {
        this->solver_coarse_->SolveZeroSol(rhs, x);
        return;
    }

    VectorType*         q = this->q_level_[l - 1];
    VectorType*         w = this->t_level_[l];
    const OperatorType& A = *this->op_level_[l - 1];

    this->Vcycle_(rhs, x);

    // The working residual is the coarse right-hand side itself in every cycle.
    if(w != &rhs)
    {
        w->CopyFrom(rhs);
    }

    ValueType rho = w->DotNonConj(*x);

    A.Apply(*x, q);
    const ValueType xi = x->DotNonConj(*q);

    // Without a usable denominator no step length can be formed, so the plain V-cycle result is
    // returned.
    if(scalar_is_zero(xi))
    {
        return;
    }
    // A zero rho gives a first step of length zero and would later be the divisor of rho /
    // rho_old, so the result is zero.
    if(scalar_is_zero(rho))
    {
        x->Zeros();
        return;
    }

    const ValueType alpha = rho / xi;
    // Updates the residual for the first step: w becomes rhs - alpha A x. x itself is scaled
    // later, because its unscaled form is still needed for the second direction.
    w->AddScale(*q, -alpha);

    // q can be reused as output because its product with A has already gone into w. Vcycle_ on
    // this level works with r_level_[l] and vectors of deeper levels, so x and w survive the call.
    this->Vcycle_(*w, q);

    const ValueType rho_old = rho;
    rho                     = w->DotNonConj(*q);

    // Forms the second direction as q + (rho / rho_old) x, after which the residual in w is no
    // longer needed.
    w->CopyFrom(*x);
    w->ScaleAdd(rho / rho_old, *q);

    A.Apply(*w, q);

    x->Scale(alpha);

    const ValueType gamma = w->DotNonConj(*q);
    // Keeps the result of the first step. For A = 2, rhs = 4 and a first V-cycle result of 1,
    // alpha is 4 / 2 = 2 and the residual becomes 0; if the second V-cycle then returns 0, gamma
    // is 0 and x = 2 is already exact.
    if(scalar_is_zero(gamma))
    {
        return;
    }

    x->AddScale(*w, rho / gamma);
}

template <class OperatorType, class VectorType, typename ValueType>
void BaseMultiGrid<OperatorType, VectorType, ValueType>::Fcycle_(const VectorType&, VectorType*)
{
    LOG_INFO("BaseMultiGrid:Fcycle_() not implemented yet");
    FATAL_ERROR(__FILE__, __LINE__);
}

#undef MG_ASSERT_ENTRY

// The member templates are defined in this source file, so other translation units can link only
// to the type combinations instantiated here. The name has to be defined before the two macros are
// expanded.
#define VELQUIN_SOLVER_CLASS BaseMultiGrid
VELQUIN_INSTANTIATE_MATRIX_PAIRS
VELQUIN_INSTANTIATE_GLOBAL_PAIRS
#undef VELQUIN_SOLVER_CLASS
} // namespace velquin
