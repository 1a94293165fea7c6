/*
 * Provides what the solvers have in common: binding an operator, building, solving, moving data
 * between host and accelerator, and releasing. The base class holds defaults that derived classes
 * override. The iterative class adds iteration control, a list of work vectors and the choice
 * between solving with and without a preconditioner; the direct class wraps a single solve step.
 * FixedPoint is a full solver on top of the iterative class and can also act as a smoother. The
 * operator must be set before Build, and Build must precede Solve. Operators and attached
 * preconditioners are held by pointer and remain the caller's.
 */
#include "solvers/solver.hpp"

#include "solvers/solver_pairs.hpp"
#include "utils/def.hpp"
#include "utils/log.hpp"

#include <cmath>
#include <complex>
#include <type_traits>

namespace velquin
{
// By default an iterative triangular solve would be limited to 30 iterations and stop early at a
// tolerance of 1e-3. These values sit idle until the algorithm is set to the iterative one.
SolverDescr::SolverDescr()
    : tri_solver_alg_(TriSolverAlg_Default)
    , itsolver_max_iter_(30)
    , itsolver_tol_(1e-3)
    , itsolver_use_tol_(true)
{
}

SolverDescr::SolverDescr(const SolverDescr& src)
    : tri_solver_alg_(src.tri_solver_alg_)
    , itsolver_max_iter_(src.itsolver_max_iter_)
    , itsolver_tol_(src.itsolver_tol_)
    , itsolver_use_tol_(src.itsolver_use_tol_)
{
}

SolverDescr::~SolverDescr() {}

SolverDescr& SolverDescr::operator=(const SolverDescr& src)
{
    if(this != &src)
    {
        this->tri_solver_alg_    = src.tri_solver_alg_;
        this->itsolver_max_iter_ = src.itsolver_max_iter_;
        this->itsolver_tol_      = src.itsolver_tol_;
        this->itsolver_use_tol_  = src.itsolver_use_tol_;
    }
    return *this;
}

void SolverDescr::SetTriSolverAlg(_tri_solver_alg alg)
{
    this->tri_solver_alg_ = alg;
}

TriSolverAlg SolverDescr::GetTriSolverAlg() const
{
    return this->tri_solver_alg_;
}

void SolverDescr::SetIterativeSolverMaxIteration(int max_iter)
{
    this->itsolver_max_iter_ = max_iter;
}

int SolverDescr::GetIterativeSolverMaxIteration() const
{
    return this->itsolver_max_iter_;
}

// Stores the value without switching the test on. After DisableIterativeSolverTolerance a new
// tolerance has no effect until it is enabled again.
void SolverDescr::SetIterativeSolverTolerance(double tol)
{
    this->itsolver_tol_ = tol;
}

double SolverDescr::GetIterativeSolverTolerance() const
{
    return this->itsolver_tol_;
}

void SolverDescr::EnableIterativeSolverTolerance()
{
    this->itsolver_use_tol_ = true;
}

// Leaves the stored tolerance alone, so enabling it later brings back the same value.
void SolverDescr::DisableIterativeSolverTolerance()
{
    this->itsolver_use_tol_ = false;
}

bool SolverDescr::GetIterativeSolverUseTolerance() const
{
    return this->itsolver_use_tol_;
}

void SolverDescr::Print() const
{
    // Prints nothing for the other algorithms, for which the iteration settings carry no meaning.
    if(this->tri_solver_alg_ != TriSolverAlg_Iterative)
    {
        return;
    }

    if(this->itsolver_use_tol_)
    {
        LOG_INFO("TriSolverAlg = iterative (" << this->itsolver_max_iter_ << ", "
                                              << this->itsolver_tol_ << ")");
    }
    else
    {
        LOG_INFO("TriSolverAlg = iterative (" << this->itsolver_max_iter_ << ")");
    }
}

// Solver

template <class OperatorType, class VectorType, typename ValueType>
Solver<OperatorType, VectorType, ValueType>::Solver()
    : op_(NULL)
    , precond_(NULL)
    , is_precond_(false)
    , is_smoother_(false)
    , operator_lent_(false)
    , build_(false)
    , verb_(1)
    , attached_precond_(NULL)
{
    log_debug(this, "Solver::Solver()");
}

// Neither deletes nor clears anything. A call to Clear from here would no longer reach a derived
// override, so derived classes have to clear in their own destructors.
template <class OperatorType, class VectorType, typename ValueType>
Solver<OperatorType, VectorType, ValueType>::~Solver()
{
    log_debug(this, "Solver::~Solver()");

    this->build_            = false;
    this->op_               = NULL;
    this->precond_          = NULL;
    this->attached_precond_ = NULL;
}

template <class OperatorType, class VectorType, typename ValueType>
void Solver<OperatorType, VectorType, ValueType>::SetOperator(const OperatorType& op)
{
    log_debug(this, "Solver::SetOperator()", (const void*)&op);

    // Build derives data from the operator, so a built solver has to be released before it takes
    // another one this way; ResetOperator is the variant without this check.
    velquin_assert(this->build_ == false);

    this->TakeOperator_(op);
}

template <class OperatorType, class VectorType, typename ValueType>
void Solver<OperatorType, VectorType, ValueType>::ResetOperator(const OperatorType& op)
{
    log_debug(this, "Solver::ResetOperator()", (const void*)&op);

    this->TakeOperator_(op);
}

// Keeps the address, not a copy, so the operator must outlive its use here. Taking an operator
// also cancels an earlier loan mark, so LendOperatorTo_ or ShareLentOperator_ must be called after
// it.
template <class OperatorType, class VectorType, typename ValueType>
void Solver<OperatorType, VectorType, ValueType>::TakeOperator_(const OperatorType& op)
{
    this->op_            = &op;
    this->operator_lent_ = false;
}

// Start from zero whatever x held. Preconditioners are applied through this entry, because their
// result must depend on the right-hand side alone. FixedPoint overrides it to save the work that a
// zero start makes needless.
template <class OperatorType, class VectorType, typename ValueType>
void Solver<OperatorType, VectorType, ValueType>::SolveZeroSol(const VectorType& rhs,
                                                               VectorType*       x)
{
    log_debug(this, "Solver::SolveZeroSol()", (const void*)&rhs, x);

    velquin_assert(x != NULL);

    x->Zeros();
    this->Solve(rhs, x);
}

template <class OperatorType, class VectorType, typename ValueType>
void Solver<OperatorType, VectorType, ValueType>::Clear()
{
    log_debug(this, "Solver::Clear()");

    // A preconditioner attached by the caller is recorded in attached_precond_ too and is left
    // alone. One that differs from it belongs to this solver and is deleted.
    if(this->precond_ != NULL && this->precond_ != this->attached_precond_)
    {
        delete this->precond_;
    }

    this->build_            = false;
    this->op_               = NULL;
    this->precond_          = NULL;
    this->attached_precond_ = NULL;
}

// The default has nothing to prepare and only sets the flag that the solve functions assert.
template <class OperatorType, class VectorType, typename ValueType>
void Solver<OperatorType, VectorType, ValueType>::Build()
{
    log_debug(this, "Solver::Build()");

    this->build_ = true;
}

// Synchronous fallback: both steps are complete on return, so the default Sync below has nothing
// to wait for.
template <class OperatorType, class VectorType, typename ValueType>
void Solver<OperatorType, VectorType, ValueType>::BuildMoveToAcceleratorAsync()
{
    this->Build();
    this->MoveToAccelerator();
}

template <class OperatorType, class VectorType, typename ValueType>
void Solver<OperatorType, VectorType, ValueType>::Sync()
{
}

template <class OperatorType, class VectorType, typename ValueType>
void Solver<OperatorType, VectorType, ValueType>::ReBuildNumeric()
{
    log_debug(this, "Solver::ReBuildNumeric()");

    velquin_assert(this->build_ == true);

    // Every Build releases a built state first and keeps operator and preconditioner.
    this->Build();
}

// The default falls back on Clear and therefore loses the operator and preconditioner as well.
// Overrides, such as the iterative one, keep them so that a rebuild is possible.
template <class OperatorType, class VectorType, typename ValueType>
void Solver<OperatorType, VectorType, ValueType>::ReleaseBuild_()
{
    this->Clear();
}

// Lets derived classes release another solver. C++ does not let them reach a protected member
// through a plain base pointer, but this class may. The call is virtual, so the other solver's own
// override runs.
template <class OperatorType, class VectorType, typename ValueType>
void Solver<OperatorType, VectorType, ValueType>::ReleaseBuildOf_(
    Solver<OperatorType, VectorType, ValueType>* solver)
{
    solver->ReleaseBuild_();
}

// Marks the solver and everything along its chain of preconditioners. Links that are attached
// later are not covered; they get the mark from ShareLentOperator_ during Build.
template <class OperatorType, class VectorType, typename ValueType>
void Solver<OperatorType, VectorType, ValueType>::LendOperatorTo_(
    Solver<OperatorType, VectorType, ValueType>* solver)
{
    for(; solver != NULL; solver = solver->precond_)
    {
        solver->operator_lent_ = true;
    }
}

// Copies the mark in both directions of change, so a loan that has ended is also cleared in the
// preconditioner.
template <class OperatorType, class VectorType, typename ValueType>
void Solver<OperatorType, VectorType, ValueType>::ShareLentOperator_(
    Solver<OperatorType, VectorType, ValueType>* precond) const
{
    precond->operator_lent_ = this->operator_lent_;
}

// Moves the shared members here and leaves the rest to the MoveToHostLocalData_ hook. The
// preconditioner does the same for its own, so one call covers the whole chain.
template <class OperatorType, class VectorType, typename ValueType>
void Solver<OperatorType, VectorType, ValueType>::MoveToHost()
{
    log_debug(this, "Solver::MoveToHost()");

    if(this->permutation_.GetSize() > 0)
    {
        this->permutation_.MoveToHost();
    }
    if(this->precond_ != NULL)
    {
        this->precond_->MoveToHost();
    }
    this->MoveToHostLocalData_();
}

template <class OperatorType, class VectorType, typename ValueType>
void Solver<OperatorType, VectorType, ValueType>::MoveToAccelerator()
{
    log_debug(this, "Solver::MoveToAccelerator()");

    if(this->permutation_.GetSize() > 0)
    {
        this->permutation_.MoveToAccelerator();
    }
    if(this->precond_ != NULL)
    {
        this->precond_->MoveToAccelerator();
    }
    this->MoveToAcceleratorLocalData_();
}

template <class OperatorType, class VectorType, typename ValueType>
void Solver<OperatorType, VectorType, ValueType>::Verbose(int verb)
{
    log_debug(this, "Solver::Verbose()", verb);

    this->verb_ = verb;
}

template <class OperatorType, class VectorType, typename ValueType>
void Solver<OperatorType, VectorType, ValueType>::SetSolverDescriptor(const SolverDescr& descr)
{
    log_debug(this, "Solver::SetSolverDescriptor()", (const void*)&descr);

    // The descriptor has to be in place before Build. Its fields are copied, so later changes to
    // the caller's object do not reach this solver.
    velquin_assert(this->build_ == false);

    this->solver_descr_ = descr;
}

template <class OperatorType, class VectorType, typename ValueType>
void Solver<OperatorType, VectorType, ValueType>::FlagPrecond()
{
    this->is_precond_ = true;
}

// FixedPoint reads this flag to run a fixed number of sweeps without computing norms. Nothing here
// takes the flag back, and Clear leaves it set.
template <class OperatorType, class VectorType, typename ValueType>
void Solver<OperatorType, VectorType, ValueType>::FlagSmoother()
{
    this->is_smoother_ = true;
}

// IterativeLinearSolver

template <class OperatorType, class VectorType, typename ValueType>
IterativeLinearSolver<OperatorType, VectorType, ValueType>::IterativeLinearSolver()
    : res_norm_type_(2)
    , index_(-1)
    , async_build_(false)
{
    log_debug(this, "IterativeLinearSolver::IterativeLinearSolver()");

    this->verb_ = 1;
}

// Does not clear on its own. The work list points to vectors that are members of derived classes,
// and those are already destroyed when this destructor runs.
template <class OperatorType, class VectorType, typename ValueType>
IterativeLinearSolver<OperatorType, VectorType, ValueType>::~IterativeLinearSolver()
{
    log_debug(this, "IterativeLinearSolver::~IterativeLinearSolver()");
}

template <class OperatorType, class VectorType, typename ValueType>
void IterativeLinearSolver<OperatorType, VectorType, ValueType>::Init(double abs_tol,
                                                                      double rel_tol,
                                                                      double div_tol,
                                                                      int    max_iter)
{
    log_debug(this, "IterativeLinearSolver::Init()", abs_tol, rel_tol, div_tol, max_iter);

    this->iter_ctrl_.Init(abs_tol, rel_tol, div_tol, max_iter);
}

// Beware of the fourth argument: here it is the minimum, in the overload above it is the maximum.
// Init(1e-15, 1e-6, 1e8, 10, 500) asks for at least 10 and at most 500 iterations.
template <class OperatorType, class VectorType, typename ValueType>
void IterativeLinearSolver<OperatorType, VectorType, ValueType>::Init(
    double abs_tol, double rel_tol, double div_tol, int min_iter, int max_iter)
{
    log_debug(
        this, "IterativeLinearSolver::Init()", abs_tol, rel_tol, div_tol, min_iter, max_iter);

    this->iter_ctrl_.Init(abs_tol, rel_tol, div_tol, min_iter, max_iter);
}

template <class OperatorType, class VectorType, typename ValueType>
void IterativeLinearSolver<OperatorType, VectorType, ValueType>::InitMinIter(int min_iter)
{
    log_debug(this, "IterativeLinearSolver::InitMinIter()", min_iter);

    this->iter_ctrl_.InitMinimumIterations(min_iter);
}

template <class OperatorType, class VectorType, typename ValueType>
void IterativeLinearSolver<OperatorType, VectorType, ValueType>::InitMaxIter(int max_iter)
{
    log_debug(this, "IterativeLinearSolver::InitMaxIter()", max_iter);

    this->iter_ctrl_.InitMaximumIterations(max_iter);
}

template <class OperatorType, class VectorType, typename ValueType>
void IterativeLinearSolver<OperatorType, VectorType, ValueType>::InitTol(double abs,
                                                                         double rel,
                                                                         double div)
{
    log_debug(this, "IterativeLinearSolver::InitTol()", abs, rel, div);

    this->iter_ctrl_.InitTolerance(abs, rel, div);
}

template <class OperatorType, class VectorType, typename ValueType>
void IterativeLinearSolver<OperatorType, VectorType, ValueType>::SetResidualNorm(int resnorm)
{
    log_debug(this, "IterativeLinearSolver::SetResidualNorm()", resnorm);

    // Norm_ knows these three types: 1 sums absolute values, 2 is Euclidean, 3 takes the largest
    // absolute value. For a residual of (3, -4) they give 7, 5 and 4.
    velquin_assert(resnorm == 1 || resnorm == 2 || resnorm == 3);

    this->res_norm_type_ = resnorm;
}

template <class OperatorType, class VectorType, typename ValueType>
void IterativeLinearSolver<OperatorType, VectorType, ValueType>::RecordResidualHistory()
{
    log_debug(this, "IterativeLinearSolver::RecordResidualHistory()");

    this->iter_ctrl_.RecordHistory();
}

template <class OperatorType, class VectorType, typename ValueType>
void IterativeLinearSolver<OperatorType, VectorType, ValueType>::RecordHistory(
    const std::string& filename) const
{
    log_debug(this, "IterativeLinearSolver::RecordHistory()", filename);

    this->iter_ctrl_.WriteHistoryToFile(filename);
}

template <class OperatorType, class VectorType, typename ValueType>
void IterativeLinearSolver<OperatorType, VectorType, ValueType>::Verbose(int verb)
{
    log_debug(this, "IterativeLinearSolver::Verbose()", verb);

    this->verb_ = verb;
    // The iteration control prints on its own account and has to be told the level separately.
    this->iter_ctrl_.Verbose(verb);
}

template <class OperatorType, class VectorType, typename ValueType>
void IterativeLinearSolver<OperatorType, VectorType, ValueType>::Solve(const VectorType& rhs,
                                                                       VectorType*       x)
{
    log_debug(this, "IterativeLinearSolver::Solve()", (const void*)&rhs, x);

    velquin_assert(x != NULL);
    // The iterations update x while they still read rhs for new residuals, so the two must be
    // different vectors.
    velquin_assert(x != &rhs);
    velquin_assert(this->op_ != NULL);
    velquin_assert(this->build_ == true);

    if(this->verb_ > 0)
    {
        this->PrintStart_();
        this->iter_ctrl_.PrintInit();
    }

    // The presence of a preconditioner alone picks the variant. Derived classes supply both, and
    // one that supports a single variant has to reject the other itself.
    if(this->precond_ != NULL)
    {
        this->SolvePrecond_(rhs, x);
    }
    else
    {
        this->SolveNonPrecond_(rhs, x);
    }

    if(this->verb_ > 0)
    {
        this->iter_ctrl_.PrintStatus();
        this->PrintEnd_();
    }
}

template <class OperatorType, class VectorType, typename ValueType>
void IterativeLinearSolver<OperatorType, VectorType, ValueType>::SetPreconditioner(
    Solver<OperatorType, VectorType, ValueType>& precond)
{
    log_debug(this, "IterativeLinearSolver::SetPreconditioner()", (const void*)&precond);

    // A solver that preconditions itself would call its own Build and Solve without end.
    velquin_assert(this != &precond);

    this->precond_          = &precond;
    // Setting both pointers marks the preconditioner as the caller's, which keeps Solver::Clear
    // from deleting it.
    this->attached_precond_ = &precond;
    precond.FlagPrecond();
}

template <class OperatorType, class VectorType, typename ValueType>
int IterativeLinearSolver<OperatorType, VectorType, ValueType>::GetIterationCount()
{
    log_debug(this, "IterativeLinearSolver::GetIterationCount()");

    return this->iter_ctrl_.GetIterationCount();
}

template <class OperatorType, class VectorType, typename ValueType>
double IterativeLinearSolver<OperatorType, VectorType, ValueType>::GetCurrentResidual()
{
    log_debug(this, "IterativeLinearSolver::GetCurrentResidual()");

    return this->iter_ctrl_.GetCurrentResidual();
}

template <class OperatorType, class VectorType, typename ValueType>
int IterativeLinearSolver<OperatorType, VectorType, ValueType>::GetSolverStatus()
{
    log_debug(this, "IterativeLinearSolver::GetSolverStatus()");

    return this->iter_ctrl_.GetSolverStatus();
}

template <class OperatorType, class VectorType, typename ValueType>
int64_t IterativeLinearSolver<OperatorType, VectorType, ValueType>::GetAmaxResidualIndex()
{
    log_debug(this, "IterativeLinearSolver::GetAmaxResidualIndex()");

    int64_t index = this->iter_ctrl_.GetAmaxResidualIndex();
    // Only the maximum norm yields an index. With another norm the message is printed and the
    // stored value is returned all the same.
    if(this->res_norm_type_ != 3)
    {
        LOG_INFO("Absolute maximum index of residual vector is only available when using Linf "
                 "norm");
    }
    return index;
}

template <class OperatorType, class VectorType, typename ValueType>
bool IterativeLinearSolver<OperatorType, VectorType, ValueType>::CheckResidual_(const VectorType& v)
{
    // The norm needs a statement of its own: Norm_ may update index_, and C++ does not fix the
    // order in which the arguments of one call are evaluated.
    const double res = this->Abs_(this->Norm_(v));
    return this->iter_ctrl_.CheckResidual(res, this->index_);
}

// Guards against a recurrence that has drifted from the real residual. When the control has
// stopped with status 1 or 2, the residual is computed afresh from x and judged again; under other
// statuses the stop stands. On return from that check v holds the fresh residual, not the
// recurrence's.
template <class OperatorType, class VectorType, typename ValueType>
bool IterativeLinearSolver<OperatorType, VectorType, ValueType>::ConfirmResidual_(
    const VectorType& rhs, const VectorType& x, VectorType* v, VectorType* scratch)
{
    const int status = this->iter_ctrl_.GetSolverStatus();
    if(status != 1 && status != 2)
    {
        return true;
    }

    // With scratch given, scratch receives b - A x and v the preconditioned form M^-1 (b - A x),
    // which suits solvers that iterate on that quantity. It requires a preconditioner. Without
    // scratch, v receives b - A x directly.
    VectorType* res = (scratch != NULL) ? scratch : v;
    this->op_->Apply(x, res);
    // Negates the product and adds rhs: for A = 2, x = 2.5 and b = 6 the product 5 becomes the
    // residual 1.
    res->ScaleAdd(static_cast<ValueType>(-1), rhs);
    if(scratch != NULL)
    {
        this->precond_->SolveZeroSol(*scratch, v);
    }

    return this->iter_ctrl_.ConfirmResidual(this->Abs_(this->Norm_(*v)));
}

template <class OperatorType, class VectorType, typename ValueType>
bool IterativeLinearSolver<OperatorType, VectorType, ValueType>::CheckRecurrence_(
    const VectorType& rhs, const VectorType& x, VectorType* v)
{
    // The short circuit matters: the extra operator product is spent only when the cheap test
    // already wants to stop. If the confirmation fails, the result is false and the caller's
    // iteration goes on with the refreshed v.
    return this->CheckResidual_(*v) && this->ConfirmResidual_(rhs, x, v);
}

template <class OperatorType, class VectorType, typename ValueType>
ValueType IterativeLinearSolver<OperatorType, VectorType, ValueType>::Norm_(const VectorType& vec)
{
    log_debug(this, "IterativeLinearSolver::Norm_()", (const void*)&vec);

    switch(this->res_norm_type_)
    {
    case 1: return vec.Asum();
    case 2: return vec.Norm();
    case 3:
    {
        ValueType value;
        // Keeps the position of the largest entry, which CheckResidual_ passes on to the iteration
        // control.
        this->index_ = vec.Amax(value);
        return value;
    }
    default: return static_cast<ValueType>(0);
    }
}

template <class OperatorType, class VectorType, typename ValueType>
void IterativeLinearSolver<OperatorType, VectorType, ValueType>::PrintNamed_(
    const std::string& plain, const std::string& with_precond) const
{
    if(this->precond_ == NULL)
    {
        LOG_INFO(plain);
    }
    else
    {
        LOG_INFO(with_precond);
        this->precond_->Print();
    }
}

template <class OperatorType, class VectorType, typename ValueType>
double IterativeLinearSolver<OperatorType, VectorType, ValueType>::Abs_(ValueType v)
{
    // For complex values this is the modulus, so 3 + 4i gives 5 and the result can be compared
    // with real tolerances.
    return static_cast<double>(std::abs(v));
}

// The precond flag states which variant the caller implements, and the assertion fails if the
// solver's state does not match it.
template <class OperatorType, class VectorType, typename ValueType>
void IterativeLinearSolver<OperatorType, VectorType, ValueType>::CheckSolve_(
    const VectorType& rhs, const VectorType* x, bool precond) const
{
    velquin_assert(x != NULL);
    velquin_assert(x != &rhs);
    velquin_assert(this->op_ != NULL);
    if(precond)
    {
        velquin_assert(this->precond_ != NULL);
    }
    else
    {
        velquin_assert(this->precond_ == NULL);
    }
    velquin_assert(this->build_ == true);
}

// Registers a work vector once, typically in a derived constructor; Build, Clear, ReBuildNumeric
// and the moves then handle it without further code. Only the address is kept, so the vector must
// live as long as this solver.
template <class OperatorType, class VectorType, typename ValueType>
void IterativeLinearSolver<OperatorType, VectorType, ValueType>::AddWork_(VectorType* vec,
                                                                          const char* name,
                                                                          bool precond_only)
{
    this->work_.push_back(Work_{vec, name, precond_only});
}

template <class OperatorType, class VectorType, typename ValueType>
template <typename F>
void IterativeLinearSolver<OperatorType, VectorType, ValueType>::ForEachWork_(F f)
{
    for(const Work_& w : this->work_)
    {
        // Vectors marked precond_only are passed over while no preconditioner is set. The answer
        // depends on precond_ at the time of the call, so that pointer must not change between
        // allocating and clearing them.
        if(!w.precond_only || this->precond_ != NULL)
        {
            f(*w.vec, w.name);
        }
    }
}

// Runs before build_ is set, so derived classes can put their own requirements here. An override
// replaces these checks and has to repeat those it still wants.
template <class OperatorType, class VectorType, typename ValueType>
void IterativeLinearSolver<OperatorType, VectorType, ValueType>::CheckBuild_()
{
    velquin_assert(this->op_ != NULL);
    velquin_assert(this->op_->GetM() == this->op_->GetN());
    velquin_assert(this->op_->GetM() > 0);
}

// Hook for state beyond the registered vectors. Build calls it last, when the operator, the
// preconditioner and the work vectors are ready for use.
template <class OperatorType, class VectorType, typename ValueType>
void IterativeLinearSolver<OperatorType, VectorType, ValueType>::BuildLocal_()
{
}

// Counterpart of BuildLocal_. It runs for a full Clear as well as for a release that is followed
// by a new build, so it should undo only what Build created.
template <class OperatorType, class VectorType, typename ValueType>
void IterativeLinearSolver<OperatorType, VectorType, ValueType>::ClearLocal_()
{
}

// Called by ReBuildNumeric, where allocations survive and only the contents are reset.
template <class OperatorType, class VectorType, typename ValueType>
void IterativeLinearSolver<OperatorType, VectorType, ValueType>::ZerosLocal_()
{
}

// The argument is true for a move to the accelerator and false for one to the host. The calls are
// made on built solvers only.
template <class OperatorType, class VectorType, typename ValueType>
void IterativeLinearSolver<OperatorType, VectorType, ValueType>::MoveLocal_(bool)
{
}

template <class OperatorType, class VectorType, typename ValueType>
void IterativeLinearSolver<OperatorType, VectorType, ValueType>::Build()
{
    log_debug(this, "IterativeLinearSolver::Build()", this->build_);

    if(this->build_ == true)
    {
        // A second Build is allowed: the old one is released first, with the preconditioner still
        // attached, so it can be built again below.
        this->Unbuild_(true);
    }

    velquin_assert(this->build_ == false);
    this->CheckBuild_();
    this->build_ = true;

    if(this->precond_ != NULL)
    {
        this->precond_->SetOperator(*this->op_);
        // Has to follow SetOperator, which resets the mark in the preconditioner.
        this->ShareLentOperator_(this->precond_);
        if(this->async_build_)
        {
            this->precond_->BuildMoveToAcceleratorAsync();
        }
        else
        {
            this->precond_->Build();
        }
    }

    const int64_t m = this->op_->GetM();
    this->ForEachWork_([&](VectorType& v, const char* name) {
        v.CloneBackend(*this->op_);
        // Each registered vector gets one entry per row of the operator, on the operator's
        // backend.
        v.Allocate(name, m);
        if(this->async_build_)
        {
            v.MoveToAcceleratorAsync();
        }
    });

    this->BuildLocal_();

    log_debug(this, "IterativeLinearSolver::Build()", this->build_, "#*# end");
}

template <class OperatorType, class VectorType, typename ValueType>
void IterativeLinearSolver<OperatorType, VectorType, ValueType>::Unbuild_(bool keep_precond)
{
    if(this->precond_ != NULL)
    {
        if(keep_precond)
        {
            // The preconditioner stays attached and keeps its settings as far as its own
            // ReleaseBuild_ does. The other branch clears it completely.
            Solver<OperatorType, VectorType, ValueType>::ReleaseBuildOf_(this->precond_);
        }
        else
        {
            this->precond_->Clear();
        }
    }

    // Must run while precond_ is still set, otherwise ForEachWork_ would skip the precond_only
    // vectors and leave them allocated.
    this->ForEachWork_([](VectorType& v, const char*) { v.Clear(); });
    this->ClearLocal_();
    this->iter_ctrl_.Clear();
    this->build_ = false;

    if(!keep_precond)
    {
        // The object itself is not deleted, since it came from the caller through
        // SetPreconditioner. op_ is kept in both cases.
        this->precond_          = NULL;
        this->attached_precond_ = NULL;
    }
}

// On an unbuilt solver this does nothing, so a preconditioner attached before Build survives. On a
// built one the preconditioner is called, so it must still exist.
template <class OperatorType, class VectorType, typename ValueType>
void IterativeLinearSolver<OperatorType, VectorType, ValueType>::Clear()
{
    log_debug(this, "IterativeLinearSolver::Clear()", this->build_);

    if(this->build_ == true)
    {
        this->Unbuild_(false);
    }
}

template <class OperatorType, class VectorType, typename ValueType>
void IterativeLinearSolver<OperatorType, VectorType, ValueType>::ReleaseBuild_()
{
    if(this->build_ == true)
    {
        this->Unbuild_(true);
    }
}

// Cheaper than Build: the vectors keep their memory and are only zeroed, and the preconditioner
// refreshes itself in its own way. Unlike the base version it accepts an unbuilt solver and builds
// it.
template <class OperatorType, class VectorType, typename ValueType>
void IterativeLinearSolver<OperatorType, VectorType, ValueType>::ReBuildNumeric()
{
    log_debug(this, "IterativeLinearSolver::ReBuildNumeric()", this->build_);

    if(this->build_ == true)
    {
        this->ForEachWork_([](VectorType& v, const char*) { v.Zeros(); });
        this->ZerosLocal_();
        this->iter_ctrl_.Clear();
        if(this->precond_ != NULL)
        {
            this->ShareLentOperator_(this->precond_);
            this->precond_->ReBuildNumeric();
        }
    }
    else
    {
        this->Build();
    }
}

template <class OperatorType, class VectorType, typename ValueType>
void IterativeLinearSolver<OperatorType, VectorType, ValueType>::MoveToHostLocalData_()
{
    log_debug(this, "IterativeLinearSolver::MoveToHostLocalData_()", this->build_);

    // Before Build the work vectors have no storage to move. The preconditioner is not handled
    // here because Solver::MoveToHost has already moved it.
    if(this->build_ == true)
    {
        this->ForEachWork_([](VectorType& v, const char*) { v.MoveToHost(); });
        this->MoveLocal_(false);
    }
}

template <class OperatorType, class VectorType, typename ValueType>
void IterativeLinearSolver<OperatorType, VectorType, ValueType>::MoveToAcceleratorLocalData_()
{
    log_debug(this, "IterativeLinearSolver::MoveToAcceleratorLocalData_()", this->build_);

    if(this->build_ == true)
    {
        this->ForEachWork_([](VectorType& v, const char*) { v.MoveToAccelerator(); });
        this->MoveLocal_(true);
    }
}

// FixedPoint

template <class OperatorType, class VectorType, typename ValueType>
FixedPoint<OperatorType, VectorType, ValueType>::FixedPoint()
    : omega_(static_cast<ValueType>(1))
{
    log_debug(this, "FixedPoint::FixedPoint()");

    // Both vectors are needed in every solve, as this method cannot run without a preconditioner.
    // Despite its name, x_old_ receives the correction M^-1 r and not an earlier iterate.
    this->AddWork_(&this->x_old_, "x_old", false);
    this->AddWork_(&this->x_res_, "x_res", false);
}

template <class OperatorType, class VectorType, typename ValueType>
FixedPoint<OperatorType, VectorType, ValueType>::~FixedPoint()
{
    log_debug(this, "FixedPoint::~FixedPoint()");

    // Clearing here, while the two vectors are still alive, also clears the attached
    // preconditioner if the solver is built. That preconditioner must therefore be destroyed later
    // than this solver.
    this->Clear();
}

template <class OperatorType, class VectorType, typename ValueType>
void FixedPoint<OperatorType, VectorType, ValueType>::SetRelaxation(ValueType omega)
{
    log_debug(this, "FixedPoint::SetRelaxation()", omega);

    this->omega_ = omega;
}

// Adds the demand for a preconditioner, so its absence shows up at Build and not only at the first
// solve. An operator with no rows is accepted here.
template <class OperatorType, class VectorType, typename ValueType>
void FixedPoint<OperatorType, VectorType, ValueType>::CheckBuild_()
{
    velquin_assert(this->precond_ != NULL);
    velquin_assert(this->op_ != NULL);
    velquin_assert(this->op_->GetM() == this->op_->GetN());
}

template <class OperatorType, class VectorType, typename ValueType>
void FixedPoint<OperatorType, VectorType, ValueType>::Print() const
{
    this->PrintNamed_("Fixed Point Iteration solver",
                      "Fixed Point Iteration solver, with preconditioner:");
}

template <class OperatorType, class VectorType, typename ValueType>
void FixedPoint<OperatorType, VectorType, ValueType>::PrintStart_() const
{
    velquin_assert(this->precond_ != NULL);

    LOG_INFO("Fixed Point Iteration solver starts with");
    this->precond_->Print();
}

template <class OperatorType, class VectorType, typename ValueType>
void FixedPoint<OperatorType, VectorType, ValueType>::PrintEnd_() const
{
    LOG_INFO("Fixed Point Iteration solver ends");
}

// Leaves b - A x in x_res_, where Correct_ and the residual check pick it up.
template <class OperatorType, class VectorType, typename ValueType>
void FixedPoint<OperatorType, VectorType, ValueType>::Residual_(const VectorType& rhs,
                                                                const VectorType& x)
{
    this->op_->Apply(x, &this->x_res_);
    this->x_res_.ScaleAdd(static_cast<ValueType>(-1), rhs);
}

// A real x times 1 is x to the bit, so the pass is skipped for the plain
// (undamped) iteration; a complex product by 1 + 0i may flip the sign of a zero.
template <class OperatorType, class VectorType, typename ValueType>
void FixedPoint<OperatorType, VectorType, ValueType>::ScaleByOmega_(VectorType* x)
{
    if(std::is_floating_point<ValueType>::value && this->omega_ == static_cast<ValueType>(1))
    {
        return;
    }
    x->Scale(this->omega_);
}

// Performs x = x + omega M^-1 r with the r that Residual_ left behind, so a fresh Residual_ must
// come before each call. With M^-1 = 0.25, omega = 1, r = 3 and x = 1.5 the new x is 2.25.
template <class OperatorType, class VectorType, typename ValueType>
void FixedPoint<OperatorType, VectorType, ValueType>::Correct_(VectorType* x)
{
    this->precond_->SolveZeroSol(this->x_res_, &this->x_old_);
    x->AddScale(this->x_old_, this->omega_);
}

template <class OperatorType, class VectorType, typename ValueType>
void FixedPoint<OperatorType, VectorType, ValueType>::SolveNonPrecond_(const VectorType&,
                                                                       VectorType*)
{
    LOG_INFO("Preconditioner for the Fixed Point method is required");
    FATAL_ERROR(__FILE__, __LINE__);
}

template <class OperatorType, class VectorType, typename ValueType>
void FixedPoint<OperatorType, VectorType, ValueType>::SolvePrecond_(const VectorType& rhs,
                                                                    VectorType*       x)
{
    log_debug(this, "FixedPoint::SolvePrecond_()", " #*# begin", (const void*)&rhs, x);

    this->CheckSolve_(rhs, x, true);

    const int n = this->iter_ctrl_.GetMaximumIterations();
    // No sweeps allowed: x keeps the initial guess the caller passed in.
    if(n <= 0)
    {
        return;
    }

    if(this->is_smoother_)
    {
        // A smoother is judged by its sweep count, so norms are skipped and the control gets a
        // nominal starting residual of 1. With n = 3 the loop costs three operator products and
        // three preconditioner solves.
        this->iter_ctrl_.InitResidual(1.0);
        for(int i = 0; i < n; ++i)
        {
            this->Residual_(rhs, *x);
            this->Correct_(x);
        }
        return;
    }

    this->Residual_(rhs, *x);
    // A false result means that the initial guess already ends the iteration, and x is returned
    // untouched.
    if(!this->iter_ctrl_.InitResidual(this->Abs_(this->Norm_(this->x_res_))))
    {
        return;
    }

    while(true)
    {
        this->Correct_(x);
        // Tested between the correction and the residual, so the last permitted sweep does not pay
        // for a residual and a norm that would no longer change x.
        if(this->iter_ctrl_.CheckMaximumIterNoCount())
        {
            break;
        }
        this->Residual_(rhs, *x);
        if(this->CheckResidual_(this->x_res_))
        {
            break;
        }
    }

    log_debug(this, "FixedPoint::SolvePrecond_()", " #*# end");
}

// Replaces the base version, which would zero x and then spend an operator product on finding that
// the first residual is rhs. It does not pass through Solve, so the checks and the printing are
// repeated here.
template <class OperatorType, class VectorType, typename ValueType>
void FixedPoint<OperatorType, VectorType, ValueType>::SolveZeroSol(const VectorType& rhs,
                                                                   VectorType*       x)
{
    log_debug(this, "FixedPoint::SolveZeroSol()", (const void*)&rhs, x);

    this->CheckSolve_(rhs, x, true);

    if(this->verb_ > 0)
    {
        this->PrintStart_();
        this->iter_ctrl_.PrintInit();
    }

    this->SolveZeroSol_(rhs, x);

    if(this->verb_ > 0)
    {
        this->iter_ctrl_.PrintStatus();
        this->PrintEnd_();
    }
}

template <class OperatorType, class VectorType, typename ValueType>
void FixedPoint<OperatorType, VectorType, ValueType>::SolveZeroSol_(const VectorType& rhs,
                                                                    VectorType*       x)
{
    this->CheckSolve_(rhs, x, true);

    const int n = this->iter_ctrl_.GetMaximumIterations();
    if(n <= 0)
    {
        // Zero sweeps from a zero start give zero. It must be written out because x may still hold
        // old data.
        x->Zeros();
        return;
    }

    // The first correction from x = 0 is omega M^-1 b. The preconditioner starts
    // from zero too, so an iterative one ignores what x held.
    if(this->is_smoother_)
    {
        this->iter_ctrl_.InitResidual(1.0);
        this->precond_->SolveZeroSol(rhs, x);
        this->ScaleByOmega_(x);
        // Starts at 1 because the first sweep was done above without the operator. For n = 3 this
        // leaves two operator products instead of three, with three preconditioner solves as
        // before.
        for(int i = 1; i < n; ++i)
        {
            this->Residual_(rhs, *x);
            this->Correct_(x);
        }
        return;
    }

    // At x = 0 the residual is rhs itself, so its norm comes without an operator product. If that
    // already satisfies the control, the answer is the zero vector.
    if(!this->iter_ctrl_.InitResidual(this->Abs_(this->Norm_(rhs))))
    {
        x->Zeros();
        return;
    }

    // For A = 2, b = 6, M^-1 = 0.25 and omega = 1 this gives x = 1.5. The loop then finds the
    // residual 3 and corrects x to 2.25, which leaves a residual of 1.5.
    this->precond_->SolveZeroSol(rhs, x);
    this->ScaleByOmega_(x);

    if(this->iter_ctrl_.CheckMaximumIterNoCount())
    {
        return;
    }

    // The first correction is already done, so the loop begins with the residual. The sequence of
    // corrections and checks is then the same as in SolvePrecond_.
    while(true)
    {
        this->Residual_(rhs, *x);
        if(this->CheckResidual_(this->x_res_))
        {
            break;
        }
        this->Correct_(x);
        if(this->iter_ctrl_.CheckMaximumIterNoCount())
        {
            break;
        }
    }
}

// DirectLinearSolver

template <class OperatorType, class VectorType, typename ValueType>
DirectLinearSolver<OperatorType, VectorType, ValueType>::DirectLinearSolver()
{
    log_debug(this, "DirectLinearSolver::DirectLinearSolver()");

    this->verb_ = 1;
}

template <class OperatorType, class VectorType, typename ValueType>
DirectLinearSolver<OperatorType, VectorType, ValueType>::~DirectLinearSolver()
{
    log_debug(this, "DirectLinearSolver::~DirectLinearSolver()");
}

template <class OperatorType, class VectorType, typename ValueType>
void DirectLinearSolver<OperatorType, VectorType, ValueType>::Verbose(int verb)
{
    log_debug(this, "DirectLinearSolver::Verbose()", verb);

    this->verb_ = verb;
}

// Frame around the derived class's Solve_, which does the actual work. There is no iteration
// control and no preconditioner dispatch here, so the checks and the printed start and end are
// what this level adds.
template <class OperatorType, class VectorType, typename ValueType>
void DirectLinearSolver<OperatorType, VectorType, ValueType>::Solve(const VectorType& rhs,
                                                                     VectorType*       x)
{
    log_debug(this, "DirectLinearSolver::Solve()", (const void*)&rhs, x);

    velquin_assert(x != NULL);
    // Keeps Solve_ free to write x before it has finished reading rhs.
    velquin_assert(x != &rhs);
    velquin_assert(this->op_ != NULL);
    velquin_assert(this->build_ == true);

    if(this->verb_ > 0)
    {
        this->PrintStart_();
    }

    this->Solve_(rhs, x);

    if(this->verb_ > 0)
    {
        this->PrintEnd_();
    }
}

// The macros expand for whichever class the define names, hence the define and undef around each
// group. The first three classes are also instantiated for the global pairs, DirectLinearSolver is
// not, so using it with those types would fail at link time.
#define VELQUIN_SOLVER_CLASS Solver
VELQUIN_INSTANTIATE_ALL_PAIRS
VELQUIN_INSTANTIATE_GLOBAL_PAIRS
#undef VELQUIN_SOLVER_CLASS
#define VELQUIN_SOLVER_CLASS IterativeLinearSolver
VELQUIN_INSTANTIATE_ALL_PAIRS
VELQUIN_INSTANTIATE_GLOBAL_PAIRS
#undef VELQUIN_SOLVER_CLASS
#define VELQUIN_SOLVER_CLASS FixedPoint
VELQUIN_INSTANTIATE_ALL_PAIRS
VELQUIN_INSTANTIATE_GLOBAL_PAIRS
#undef VELQUIN_SOLVER_CLASS
#define VELQUIN_SOLVER_CLASS DirectLinearSolver
VELQUIN_INSTANTIATE_ALL_PAIRS
#undef VELQUIN_SOLVER_CLASS
} // namespace velquin
