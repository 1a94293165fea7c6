// Additive and restricted additive Schwarz: overlapping diagonal blocks, each
// solved by a caller-supplied local solver.
#pragma once

#include "solvers/preconditioners/preconditioner.hpp"

namespace velquin
{
template <class OperatorType, class VectorType, typename ValueType>
class AS : public Preconditioner<OperatorType, VectorType, ValueType>
{
public:
    AS();
    virtual ~AS();

    virtual void Clear();
    virtual void Print() const;
    virtual void Solve(const VectorType& rhs, VectorType* x);
    virtual void Build();
    virtual void ReBuildNumeric();

    // nb blocks widened by overlap rows on each side; one distinct solver per block.
    void Set(int nb, int overlap, Solver<OperatorType, VectorType, ValueType>** preconds);

protected:
    virtual void MoveToHostLocalData_();
    virtual void MoveToAcceleratorLocalData_();

    // Drops blocks, weights and local builds; the configuration stays.
    virtual void ReleaseBuild_();

    // Restriction and local solves shared by both assemblies.
    void SolveBlocks_(const VectorType& rhs);
    // The block line and the first local solver, after the class's own line.
    void PrintBlocks_() const;

    int num_blocks_;
    int overlap_;
    int* pos_;
    int* sizes_;

    Solver<OperatorType, VectorType, ValueType>** local_precond_;

    OperatorType** local_mat_;
    VectorType** r_;
    VectorType** z_;
    VectorType weight_;

private:
    void ReleaseConfiguration_();
    void Move_(bool to_accel);
};

template <class OperatorType, class VectorType, typename ValueType>
class RAS : public AS<OperatorType, VectorType, ValueType>
{
public:
    RAS();
    virtual ~RAS();

    virtual void Print() const;
    virtual void Solve(const VectorType& rhs, VectorType* x);
};
} // namespace velquin
