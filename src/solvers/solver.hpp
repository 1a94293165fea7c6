// Roots of every solver and preconditioner: the lifecycle, the iterative frame
// and the fixed-point iteration.
#pragma once

#include "base/base_velquin.hpp"
#include "base/local_vector.hpp"
#include "solvers/iter_ctrl.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace velquin
{
enum _tri_solver_alg
{
    TriSolverAlg_Default   = 0,
    TriSolverAlg_Iterative = 1
};

typedef _tri_solver_alg TriSolverAlg;

class SolverDescr
{
public:
    SolverDescr();
    SolverDescr(const SolverDescr& src);
    virtual ~SolverDescr();

    SolverDescr& operator=(const SolverDescr& src);

    void         SetTriSolverAlg(_tri_solver_alg alg);
    TriSolverAlg GetTriSolverAlg() const;

    void SetIterativeSolverMaxIteration(int max_iter);
    int  GetIterativeSolverMaxIteration() const;

    void   SetIterativeSolverTolerance(double tol);
    double GetIterativeSolverTolerance() const;

    void EnableIterativeSolverTolerance();
    void DisableIterativeSolverTolerance();
    bool GetIterativeSolverUseTolerance() const;

    void Print() const;

private:
    TriSolverAlg tri_solver_alg_;
    int          itsolver_max_iter_;
    double       itsolver_tol_;
    bool         itsolver_use_tol_;
};

template <class OperatorType, class VectorType, typename ValueType>
class Solver : public VelquinObj
{
public:
    Solver();
    virtual ~Solver();

    void SetOperator(const OperatorType& op);
    virtual void ResetOperator(const OperatorType& op);

    virtual void Print() const = 0;

    virtual void Solve(const VectorType& rhs, VectorType* x) = 0;
    virtual void SolveZeroSol(const VectorType& rhs, VectorType* x);

    // Deletes a preconditioner held in precond_ by the object itself; one
    // attached by the caller only is forgotten.
    virtual void Clear();

    virtual void Build();
    virtual void BuildMoveToAcceleratorAsync();
    virtual void Sync();
    virtual void ReBuildNumeric();

    virtual void MoveToHost();
    virtual void MoveToAccelerator();

    virtual void Verbose(int verb = 1);

    virtual void SetSolverDescriptor(const SolverDescr& descr);

    void FlagPrecond();
    void FlagSmoother();

protected:
    virtual void PrintStart_() const = 0;
    virtual void PrintEnd_() const   = 0;

    virtual void MoveToHostLocalData_()        = 0;
    virtual void MoveToAcceleratorLocalData_() = 0;

    // Releases the built state and keeps operator, preconditioner and
    // configuration: what a rebuild of the holding solver needs.
    virtual void ReleaseBuild_();
    static void  ReleaseBuildOf_(Solver<OperatorType, VectorType, ValueType>* solver);
    // Lends the operator to solver and down its preconditioner chain: set by a
    // holder that owns the operator and rebuilds solver whenever it changes
    // it, so that solver may work with it instead of a copy of its own. Right
    // after the holder gave solver the operator; the next operator anyone
    // gives solver is not lent.
    static void LendOperatorTo_(Solver<OperatorType, VectorType, ValueType>* solver);

    // Releases its inner solver of another precision through the hook above.
    template <class, class, typename, class, class, typename>
    friend class MixedPrecisionDC;
    // Releases its local solver, of the local operator pair, the same way.
    template <class, class, typename>
    friend class BlockJacobi;

    // Stores an operator given by SetOperator or ResetOperator: never lent.
    void TakeOperator_(const OperatorType& op);
    // precond, which works with this solver's operator, is lent it exactly
    // when this solver is.
    void ShareLentOperator_(Solver<OperatorType, VectorType, ValueType>* precond) const;

    const OperatorType*                             op_;
    Solver<OperatorType, VectorType, ValueType>*    precond_;
    SolverDescr                                     solver_descr_;
    bool                                            is_precond_;
    bool                                            is_smoother_;
    // The operator is lent (LendOperatorTo_); one given through SetOperator
    // or ResetOperator never is.
    bool                                            operator_lent_;
    bool                                            build_;
    LocalVector<int>                                permutation_;
    int                                             verb_;

    // The preconditioner the caller attached: not ours to delete.
    const Solver<OperatorType, VectorType, ValueType>* attached_precond_;
};

template <class OperatorType, class VectorType, typename ValueType>
class IterativeLinearSolver : public Solver<OperatorType, VectorType, ValueType>
{
public:
    IterativeLinearSolver();
    virtual ~IterativeLinearSolver();

    void Init(double abs_tol, double rel_tol, double div_tol, int max_iter);
    void Init(double abs_tol, double rel_tol, double div_tol, int min_iter, int max_iter);
    void InitMinIter(int min_iter);
    void InitMaxIter(int max_iter);
    void InitTol(double abs, double rel, double div);

    void SetResidualNorm(int resnorm);
    void RecordResidualHistory();
    void RecordHistory(const std::string& filename) const;

    virtual void Verbose(int verb = 1);

    virtual void Solve(const VectorType& rhs, VectorType* x);

    virtual void SetPreconditioner(Solver<OperatorType, VectorType, ValueType>& precond);

    virtual int     GetIterationCount();
    virtual double  GetCurrentResidual();
    virtual int     GetSolverStatus();
    virtual int64_t GetAmaxResidualIndex();

    // The Krylov lifecycle over the registered work vectors.
    virtual void Build();
    virtual void Clear();
    virtual void ReBuildNumeric();

protected:
    virtual void SolveNonPrecond_(const VectorType& rhs, VectorType* x) = 0;
    virtual void SolvePrecond_(const VectorType& rhs, VectorType* x)    = 0;

    ValueType Norm_(const VectorType& vec);

    // Registers a work vector in allocation order; precond_only: used only by
    // the preconditioned variant.
    void AddWork_(VectorType* vec, const char* name, bool precond_only);

    // The build's shape checks (the order of the assertions is the method's).
    virtual void CheckBuild_();
    // A method's own data beyond the registered vectors.
    virtual void BuildLocal_();
    virtual void ClearLocal_();
    virtual void ZerosLocal_();
    virtual void MoveLocal_(bool to_accel);

    virtual void MoveToHostLocalData_();
    virtual void MoveToAcceleratorLocalData_();

    virtual void ReleaseBuild_();

    // Unbuilds; keep_precond: the preconditioner stays attached, released for a rebuild.
    void Unbuild_(bool keep_precond);

    // The asserts that open each solve variant.
    void CheckSolve_(const VectorType& rhs, const VectorType* x, bool precond) const;

    // One line naming the method; with a preconditioner its own Print follows.
    void PrintNamed_(const std::string& plain, const std::string& with_precond) const;

    // The magnitude of a norm as the iteration control takes it.
    static double Abs_(ValueType v);

    // The counted check of v's norm, with the position of its largest entry
    // measured by that same norm (argument order must not decide it).
    bool CheckResidual_(const VectorType& v);

    // A stop that the recurrence residual v claims by a tolerance is decided by
    // the true residual, recomputed into v from x (for a left-preconditioned
    // method M^-1 (rhs - A x), with rhs - A x in scratch). True: the solve ends;
    // false: it goes on from the recomputed v.
    bool ConfirmResidual_(const VectorType& rhs,
                          const VectorType& x,
                          VectorType*       v,
                          VectorType*       scratch = NULL);
    // The counted check of the recurrence residual v, then its confirmation.
    bool CheckRecurrence_(const VectorType& rhs, const VectorType& x, VectorType* v);

    IterationControl iter_ctrl_;
    int              res_norm_type_;
    int64_t          index_;

    // Build starts the moves of the preconditioner and work vectors to the accelerator.
    bool async_build_;

private:
    struct Work_
    {
        VectorType* vec;
        const char* name;
        bool        precond_only;
    };

    // The registered vectors that exist in the current configuration.
    template <typename F>
    void ForEachWork_(F f);

    std::vector<Work_> work_;
};

template <class OperatorType, class VectorType, typename ValueType>
class FixedPoint : public IterativeLinearSolver<OperatorType, VectorType, ValueType>
{
public:
    FixedPoint();
    virtual ~FixedPoint();

    virtual void Print() const;

    virtual void SolveZeroSol(const VectorType& rhs, VectorType* x);

    void SetRelaxation(ValueType omega);

protected:
    virtual void CheckBuild_();

    virtual void SolveNonPrecond_(const VectorType& rhs, VectorType* x);
    virtual void SolvePrecond_(const VectorType& rhs, VectorType* x);

    virtual void PrintStart_() const;
    virtual void PrintEnd_() const;

private:
    void SolveZeroSol_(const VectorType& rhs, VectorType* x);
    // x_res_ = rhs - A x
    void Residual_(const VectorType& rhs, const VectorType& x);
    void Correct_(VectorType* x);
    // x = omega x
    void ScaleByOmega_(VectorType* x);

    VectorType x_old_;
    VectorType x_res_;
    ValueType  omega_;
};
// Direct solvers: a factorization made by Build, applied by every Solve.
template <class OperatorType, class VectorType, typename ValueType>
class DirectLinearSolver : public Solver<OperatorType, VectorType, ValueType>
{
public:
    DirectLinearSolver();
    virtual ~DirectLinearSolver();

    virtual void Verbose(int verb = 1);

    virtual void Solve(const VectorType& rhs, VectorType* x);

protected:
    virtual void Solve_(const VectorType& rhs, VectorType* x) = 0;
};

} // namespace velquin
