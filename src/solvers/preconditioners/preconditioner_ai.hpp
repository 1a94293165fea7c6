// Approximate-inverse preconditioners: an explicit matrix (or product of
// matrices) applied with sparse matrix-vector products.
#pragma once

#include "solvers/preconditioners/preconditioner.hpp"

namespace velquin
{
// A truncated Chebyshev series of the inverse on a spectral interval [a, b]:
// terms T_0 .. T_(p+1) of the mapped operator.
template <class OperatorType, class VectorType, typename ValueType>
class AIChebyshev : public Preconditioner<OperatorType, VectorType, ValueType>
{
public:
    AIChebyshev();
    virtual ~AIChebyshev();

    virtual void Print() const;
    virtual void Solve(const VectorType& rhs, VectorType* x);
    virtual void Build();
    virtual void Clear();

    void Set(int p, ValueType lambda_min, ValueType lambda_max);

protected:
    virtual void MoveToHostLocalData_();
    virtual void MoveToAcceleratorLocalData_();

private:
    OperatorType AIChebyshev_;
    int          p_;
    ValueType    lambda_min_;
    ValueType    lambda_max_;
};

// A^-1 ~ G^T G with G lower triangular on a power of A's pattern or a given pattern.
template <class OperatorType, class VectorType, typename ValueType>
class FSAI : public Preconditioner<OperatorType, VectorType, ValueType>
{
public:
    FSAI();
    virtual ~FSAI();

    virtual void Print() const;
    virtual void Solve(const VectorType& rhs, VectorType* x);
    virtual void Build();
    virtual void Clear();

    void Set(int power);
    void Set(const OperatorType& pattern);

    void SetPrecondMatrixFormat(unsigned int mat_format, int blockdim);

protected:
    virtual void MoveToHostLocalData_();
    virtual void MoveToAcceleratorLocalData_();

private:
    OperatorType        FSAI_L_;
    OperatorType        FSAI_LT_;
    VectorType          t_;
    int                 matrix_power_;
    const OperatorType* matrix_pattern_;
    bool                op_mat_format_;
    unsigned int        precond_mat_format_;
    int                 format_block_dim_;
};

// An approximate inverse on A's own pattern, fitted column by column.
template <class OperatorType, class VectorType, typename ValueType>
class SPAI : public Preconditioner<OperatorType, VectorType, ValueType>
{
public:
    SPAI();
    virtual ~SPAI();

    virtual void Print() const;
    virtual void Solve(const VectorType& rhs, VectorType* x);
    virtual void Build();
    virtual void Clear();

    void SetPrecondMatrixFormat(unsigned int mat_format, int blockdim);

protected:
    virtual void MoveToHostLocalData_();
    virtual void MoveToAcceleratorLocalData_();

private:
    OperatorType SPAI_;
    bool         op_mat_format_;
    unsigned int precond_mat_format_;
    int          format_block_dim_;
};

// Truncated Neumann series K^T D^-1 K with K = I - L' + L'^2, L' = L D^-1:
// applied through L' (implicit) or as one formed matrix (explicit).
template <class OperatorType, class VectorType, typename ValueType>
class TNS : public Preconditioner<OperatorType, VectorType, ValueType>
{
public:
    TNS();
    virtual ~TNS();

    virtual void Print() const;
    virtual void Solve(const VectorType& rhs, VectorType* x);
    virtual void Build();
    virtual void Clear();

    void Set(bool imp);

    void SetPrecondMatrixFormat(unsigned int mat_format, int blockdim);

protected:
    virtual void MoveToHostLocalData_();
    virtual void MoveToAcceleratorLocalData_();

private:
    void BuildImplicit_();
    void BuildExplicit_();

    OperatorType L_;
    OperatorType LT_;
    OperatorType TNS_;
    VectorType   Dinv_;
    VectorType   tmp1_;
    VectorType   tmp2_;
    bool         op_mat_format_;
    unsigned int precond_mat_format_;
    int          format_block_dim_;
    bool         impl_;
};
} // namespace velquin
