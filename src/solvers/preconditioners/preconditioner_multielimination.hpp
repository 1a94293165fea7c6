// Multi-elimination: eliminates a maximal independent set exactly and hands
// the dropped Schur complement to the next level or to a last-block solver.
#pragma once

#include "solvers/preconditioners/preconditioner.hpp"

#include <cstdint>

namespace velquin
{
template <class OperatorType, class VectorType, typename ValueType>
class MultiElimination : public Preconditioner<OperatorType, VectorType, ValueType>
{
public:
    MultiElimination();
    virtual ~MultiElimination();

    virtual void Clear();
    virtual void Print() const;
    virtual void Solve(const VectorType& rhs, VectorType* x);
    virtual void Build();
    virtual void ReBuildNumeric();

    void Set(Solver<OperatorType, VectorType, ValueType>& AA_Solver, int level, double drop_off);
    void SetPrecondMatrixFormat(unsigned int mat_format, int blockdim);

    int GetSizeDiagBlock() const;
    int GetLevel() const;

protected:
    virtual void MoveToHostLocalData_();
    virtual void MoveToAcceleratorLocalData_();

    virtual void ReleaseBuild_();

private:
    void Move_(bool to_accel);

    OperatorType A_;
    OperatorType D_;
    OperatorType E_;
    OperatorType F_;
    OperatorType C_;
    OperatorType AA_;

    int64_t AA_nrow_;
    int64_t AA_nnz_;

    bool op_mat_format_;
    unsigned int precond_mat_format_;
    int format_block_dim_;

    VectorType x_;
    VectorType x_1_;
    VectorType x_2_;
    VectorType rhs_;
    VectorType rhs_2_;

    MultiElimination<OperatorType, VectorType, ValueType>* AA_me_;
    Solver<OperatorType, VectorType, ValueType>* AA_solver_;

    int level_;
    double drop_off_;

    VectorType inv_vec_D_;

    // The independent-set permutation lives in the inherited permutation_.
    int size_;
};
} // namespace velquin
