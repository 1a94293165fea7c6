// Root of the preconditioners, the point and incomplete-factorization
// preconditioners, and the variable preconditioner.
#pragma once

#include "solvers/preconditioners/preconditioner_types.hpp"
#include "solvers/solver.hpp"

namespace velquin
{
template <class OperatorType, class VectorType, typename ValueType>
class Preconditioner : public Solver<OperatorType, VectorType, ValueType>
{
public:
    Preconditioner();
    virtual ~Preconditioner();

    // A preconditioner overwrites x whatever it held: no zeroing needed.
    virtual void SolveZeroSol(const VectorType& rhs, VectorType* x);

protected:
    virtual void PrintStart_() const;
    virtual void PrintEnd_() const;
};

template <class OperatorType, class VectorType, typename ValueType>
class Jacobi : public Preconditioner<OperatorType, VectorType, ValueType>
{
public:
    Jacobi();
    virtual ~Jacobi();

    virtual void Clear();
    virtual void ResetOperator(const OperatorType& op);
    virtual void Print() const;
    virtual void Solve(const VectorType& rhs, VectorType* x);
    virtual void Build();

protected:
    virtual void MoveToHostLocalData_();
    virtual void MoveToAcceleratorLocalData_();

private:
    VectorType inv_diag_entries_;
};

// Gauss-Seidel: one forward sweep, x = (L + D)^-1 rhs.
// The sweep works with the operator as it was at Build: a copy in CSR with
// ones for the diagonal zeros, so that values the caller changes afterwards
// reach it only through a rebuild (or ResetOperator). Only an operator lent by
// its owner (an AMG's coarse level), in CSR, without zero on its diagonal and
// solved exactly, is used itself (no copy, its analyses left alone).
template <class OperatorType, class VectorType, typename ValueType>
class GS : public Preconditioner<OperatorType, VectorType, ValueType>
{
public:
    GS();
    virtual ~GS();

    virtual void Clear();
    virtual void ResetOperator(const OperatorType& op);
    virtual void Print() const;
    virtual void Solve(const VectorType& rhs, VectorType* x);
    virtual void Build();

protected:
    virtual void MoveToHostLocalData_();
    virtual void MoveToAcceleratorLocalData_();

private:
    // Solves with a lent operator itself where it can be used unchanged (see
    // tri_solves_with_operator), else with a prepared copy.
    void Factor_();
    // Copies the operator and analyses the copy's lower triangle, on the
    // side of side when given (else the operator's).
    void Copy_(const VectorType* side);

    OperatorType GS_;
    // Solving with the operator itself: no copy in GS_.
    bool with_operator_ = false;
};

// Symmetric Gauss-Seidel: x = (D + U)^-1 D (L + D)^-1 rhs.
// The operator itself or a copy, as for GS.
template <class OperatorType, class VectorType, typename ValueType>
class SGS : public Preconditioner<OperatorType, VectorType, ValueType>
{
public:
    SGS();
    virtual ~SGS();

    virtual void Clear();
    virtual void ResetOperator(const OperatorType& op);
    virtual void Print() const;
    virtual void Solve(const VectorType& rhs, VectorType* x);
    virtual void Build();

protected:
    virtual void MoveToHostLocalData_();
    virtual void MoveToAcceleratorLocalData_();

private:
    // Solves with a lent operator itself where it can be used unchanged (see
    // tri_solves_with_operator), else with a prepared copy; then the
    // diagonal and the work vector.
    void Setup_();
    // The prepared, analysed copy, made where the operator itself can no
    // longer be solved with: it moved away from the preconditioner alone, or
    // changed its format; on the side of side when given.
    void Copy_(const VectorType* side);
    // Copy_ on the side of v_, once, where the operator was solved with.
    void ToCopy_();
    void Analyse_();
    void AnalyseClear_();

    OperatorType SGS_;
    // Solving with the operator itself: no copy in SGS_.
    bool with_operator_ = false;
    VectorType   diag_entries_;
    VectorType   v_;
};

// Incomplete LU with fill level p.
template <class OperatorType, class VectorType, typename ValueType>
class ILU : public Preconditioner<OperatorType, VectorType, ValueType>
{
public:
    ILU();
    virtual ~ILU();

    virtual void Clear();
    virtual void Print() const;
    virtual void Solve(const VectorType& rhs, VectorType* x);
    virtual void Build();

    virtual void Set(int p, bool level);

protected:
    virtual void MoveToHostLocalData_();
    virtual void MoveToAcceleratorLocalData_();

private:
    OperatorType ILU_;
    int          p_;
    bool         level_;
};

// Incomplete LU with threshold dropping and a cap on the entries per row.
template <class OperatorType, class VectorType, typename ValueType>
class ILUT : public Preconditioner<OperatorType, VectorType, ValueType>
{
public:
    ILUT();
    virtual ~ILUT();

    virtual void Clear();
    virtual void Print() const;
    virtual void Solve(const VectorType& rhs, VectorType* x);
    virtual void Build();

    virtual void Set(double t);
    virtual void Set(double t, int maxrow);

protected:
    virtual void MoveToHostLocalData_();
    virtual void MoveToAcceleratorLocalData_();

private:
    OperatorType ILUT_;
    double       t_;
    int          max_row_;
};

// Incomplete Cholesky IC(0) of the lower triangle.
template <class OperatorType, class VectorType, typename ValueType>
class IC : public Preconditioner<OperatorType, VectorType, ValueType>
{
public:
    IC();
    virtual ~IC();

    virtual void Clear();
    virtual void Print() const;
    virtual void Solve(const VectorType& rhs, VectorType* x);
    virtual void Build();

protected:
    virtual void MoveToHostLocalData_();
    virtual void MoveToAcceleratorLocalData_();

private:
    OperatorType IC_;
    VectorType   inv_diag_entries_;
};

// ILU(0) whose factors the backend computes by fixed-point sweeps.
template <class OperatorType, class VectorType, typename ValueType>
class ItILU0 : public Preconditioner<OperatorType, VectorType, ValueType>
{
public:
    ItILU0();
    virtual ~ItILU0();

    virtual void Clear();
    virtual void Print() const;
    virtual void Solve(const VectorType& rhs, VectorType* x);
    virtual void Build();

    void SetAlgorithm(ItILU0Algorithm alg);
    void SetOptions(int option);
    void SetMaxIter(int max_iter);
    void SetTolerance(double tolerance);

    // The sweep count and the history of the last build; the history is null
    // unless that build had the ConvergenceHistory option.
    const double* GetConvergenceHistory(int* niter);

protected:
    virtual void MoveToHostLocalData_();
    virtual void MoveToAcceleratorLocalData_();

private:
    OperatorType    ItILU0_;
    ItILU0Algorithm alg_;
    int             option_;
    int             maxiter_;
    double          tol_;
    int             niter_;
    double*         history_;
};

// Applies the next preconditioner of a caller-owned sequence on each call.
template <class OperatorType, class VectorType, typename ValueType>
class VariablePreconditioner : public Preconditioner<OperatorType, VectorType, ValueType>
{
public:
    VariablePreconditioner();
    virtual ~VariablePreconditioner();

    virtual void Clear();
    virtual void Print() const;
    virtual void Solve(const VectorType& rhs, VectorType* x);
    virtual void Build();
    virtual void ReBuildNumeric();

    virtual void SetPreconditioner(int n, Solver<OperatorType, VectorType, ValueType>** precond);

protected:
    virtual void MoveToHostLocalData_();
    virtual void MoveToAcceleratorLocalData_();

    // A rebuild keeps the sequence.
    virtual void ReleaseBuild_();

private:
    int num_precond_;
    int counter_;
    // The sequence; its members belong to the caller.
    Solver<OperatorType, VectorType, ValueType>** precond_;
};
} // namespace velquin
