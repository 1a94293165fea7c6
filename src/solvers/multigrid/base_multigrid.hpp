// The multigrid solver: V-, W- and K-cycles over a hierarchy of levels that a
// derived class supplies (user-built or algebraic).
#pragma once

#include "solvers/solver.hpp"

namespace velquin
{
enum _cycle
{
    Vcycle = 0,
    Wcycle = 1,
    Kcycle = 2,
    Fcycle = 3
};

template <class OperatorType, class VectorType, typename ValueType>
class BaseMultiGrid : public IterativeLinearSolver<OperatorType, VectorType, ValueType>
{
public:
    BaseMultiGrid();
    virtual ~BaseMultiGrid();

    virtual void Clear();
    virtual void Print() const;
    virtual void Solve(const VectorType& rhs, VectorType* x);
    virtual void Build();
    virtual void ReBuildNumeric();

    // A multigrid has smoothers, never a preconditioner.
    virtual void SetPreconditioner(Solver<OperatorType, VectorType, ValueType>& precond);

    virtual void SetRestrictOperator(OperatorType** op)  = 0;
    virtual void SetProlongOperator(OperatorType** op)   = 0;
    virtual void SetOperatorHierarchy(OperatorType** op) = 0;

    virtual void Initialize();
    virtual void Finalize();

    virtual void InitLevels(int levels);
    void SetSolver(Solver<OperatorType, VectorType, ValueType>& solver);
    void SetSmoother(IterativeLinearSolver<OperatorType, VectorType, ValueType>** smoother);
    void SetSmootherPreIter(int iter);
    void SetSmootherPostIter(int iter);
    void SetScaling(bool scaling);
    void SetCycle(unsigned int cycle);
    void SetKcycleFull(bool kcycle_full);
    void SetHostLevels(int levels);

protected:
    virtual void PrintStart_() const;
    virtual void PrintEnd_() const;

    virtual void MoveToHostLocalData_();
    virtual void MoveToAcceleratorLocalData_();

    virtual void SolveNonPrecond_(const VectorType& rhs, VectorType* x);
    virtual void SolvePrecond_(const VectorType& rhs, VectorType* x);

    // A rebuild of a solver holding this one as its preconditioner.
    virtual void ReleaseBuild_();

    // The coarse operators are the hierarchy's own, changed only by its own
    // rebuild, which rebuilds their solvers too (an algebraic hierarchy's);
    // else they are the caller's. The finest operator is always the caller's.
    virtual bool OwnsCoarseOperators_() const;
    // s, just given the operator of level l, is lent it when the hierarchy owns it.
    void LendLevelOperator_(Solver<OperatorType, VectorType, ValueType>* s, int l) const;
    // The coarse solver or the smoothers are about to be replaced: those the
    // hierarchy made itself are released. The caller's are never read here,
    // the caller may have destroyed them already.
    virtual void ReleaseOwnCoarseSolver_();
    virtual void ReleaseOwnSmoothers_();

    void Vcycle_(const VectorType& rhs, VectorType* x);
    void Vcycle_(const VectorType& rhs, VectorType* x, bool continue_x);
    void Wcycle_(const VectorType& rhs, VectorType* x);
    void Kcycle_(const VectorType& rhs, VectorType* x);
    void Fcycle_(const VectorType& rhs, VectorType* x);

    void Restrict_(const VectorType& fine, VectorType* coarse);
    void Prolong_(const VectorType& coarse, VectorType* fine);

    void MoveHostLevels_();

    int          levels_;
    int          host_level_;
    int          current_level_;
    bool         scaling_;
    int          iter_pre_smooth_;
    int          iter_post_smooth_;
    unsigned int cycle_;
    bool         kcycle_full_;
    double       res_norm_;

    OperatorType** op_level_;
    OperatorType** restrict_op_level_;
    OperatorType** prolong_op_level_;

    VectorType** d_level_;
    VectorType** r_level_;
    VectorType** t_level_;
    VectorType** s_level_;
    VectorType** q_level_;

    LocalVector<int>** trans_level_;

    Solver<OperatorType, VectorType, ValueType>*                 solver_coarse_;
    IterativeLinearSolver<OperatorType, VectorType, ValueType>** smoother_level_;

private:
    // The operator of level l (0: the finest).
    const OperatorType* LevelOp_(int l) const;
    // The K-cycle scratch vectors of levels 1 .. levels_ - 2.
    void AllocateKcycle_();
    void FreeKcycle_();
    // The smoothed iterate's or the correction's energy-minimising factor.
    ValueType ScaleFactor_(const OperatorType& op, const VectorType& f, const VectorType& v,
                           VectorType* s) const;
    // Moves every object of level k (k >= 1) to the host or to the accelerator.
    void MoveLevel_(int k, bool to_host);
};
} // namespace velquin
