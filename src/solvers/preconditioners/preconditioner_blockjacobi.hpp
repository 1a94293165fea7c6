// Block-Jacobi for distributed matrices: every process preconditions its own
// interior block with a local solver and ignores the couplings to others.
#pragma once

#include "base/local_matrix.hpp"
#include "base/local_vector.hpp"
#include "solvers/preconditioners/preconditioner.hpp"

namespace velquin
{
template <class OperatorType, class VectorType, typename ValueType>
class BlockJacobi : public Preconditioner<OperatorType, VectorType, ValueType>
{
public:
    BlockJacobi();
    virtual ~BlockJacobi();

    virtual void Clear();
    virtual void Print() const;

    // The local solver belongs to the caller and must outlive this object.
    void Set(Solver<LocalMatrix<ValueType>, LocalVector<ValueType>, ValueType>& precond);

    virtual void Solve(const VectorType& rhs, VectorType* x);
    virtual void SolveZeroSol(const VectorType& rhs, VectorType* x);

    virtual void Build();
    virtual void ReBuildNumeric();

protected:
    virtual void MoveToHostLocalData_();
    virtual void MoveToAcceleratorLocalData_();

    // A rebuild of the holding solver keeps the local solver.
    virtual void ReleaseBuild_();

private:
    Solver<LocalMatrix<ValueType>, LocalVector<ValueType>, ValueType>* local_precond_;
};
} // namespace velquin
