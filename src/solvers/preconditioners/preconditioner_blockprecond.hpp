// Block Gauss-Seidel or block Jacobi over caller-given block sizes, each
// diagonal block solved by a caller-supplied solver.
#pragma once

#include "solvers/preconditioners/preconditioner.hpp"

namespace velquin
{
template <class OperatorType, class VectorType, typename ValueType>
class BlockPreconditioner : public Preconditioner<OperatorType, VectorType, ValueType>
{
public:
    BlockPreconditioner();
    virtual ~BlockPreconditioner();

    virtual void Clear();
    virtual void Print() const;
    virtual void Solve(const VectorType& rhs, VectorType* x);
    virtual void Build();
    virtual void ReBuildNumeric();

    void Set(int n, const int* size, Solver<OperatorType, VectorType, ValueType>** D_solver);
    void SetDiagonalSolver();
    void SetLSolver();
    void SetExternalLastMatrix(const OperatorType& mat);
    virtual void SetPermutation(const LocalVector<int>& perm);

protected:
    virtual void MoveToHostLocalData_();
    virtual void MoveToAcceleratorLocalData_();

    virtual void ReleaseBuild_();

private:
    // Frees block vectors and the grid; the external last block goes back to A_last_.
    void ReleaseBlocks_(bool keep_external);
    void ReleaseConfiguration_();
    void Move_(bool to_accel);

    OperatorType*** A_block_;
    OperatorType* A_last_;
    VectorType** x_block_;
    VectorType** tmp_block_;
    VectorType x_;
    int num_blocks_;
    int* block_sizes_;

    Solver<OperatorType, VectorType, ValueType>** D_solver_;

    bool diag_solve_;
    // The last diagonal block of the grid is the caller's external block.
    bool ext_last_;
};
} // namespace velquin
