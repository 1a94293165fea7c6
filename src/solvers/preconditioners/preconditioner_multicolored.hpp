// Base of the multicolored preconditioners: colors the operator's graph,
// permutes a copy by colors and cuts it into color blocks whose diagonal
// blocks are diagonal, so that sweeps become block products.
#pragma once

#include "solvers/preconditioners/preconditioner.hpp"

namespace velquin
{
template <class OperatorType, class VectorType, typename ValueType>
class MultiColored : public Preconditioner<OperatorType, VectorType, ValueType>
{
public:
    MultiColored();
    virtual ~MultiColored();

    virtual void Clear();
    virtual void Solve(const VectorType& rhs, VectorType* x);
    virtual void Build();

    virtual void SetPrecondMatrixFormat(unsigned int mat_format, int blockdim);
    virtual void SetDecomposition(bool decomp);

protected:
    virtual void MoveToHostLocalData_();
    virtual void MoveToAcceleratorLocalData_();

    // A rebuild of the holding solver keeps the decomposition choice and the format.
    virtual void ReleaseBuild_();

    virtual void SolveL_() = 0;
    virtual void SolveD_() = 0;
    virtual void SolveR_() = 0;
    virtual void Solve_(const VectorType& rhs, VectorType* x) = 0;

    virtual void Build_Analyser_();
    virtual void Factorize_();
    virtual void PostAnalyse_();
    // Releases what PostAnalyse_ made on the whole permuted copy.
    virtual void PostAnalyseClear_();

    void Analyse_();
    void Permute_();
    void Decompose_();
    void ExtractRHSinX_(const VectorType& rhs, VectorType* x);
    void InsertSolution_(VectorType* x);

    // Whether the working copy holds a factor, L with a unit diagonal below and
    // U above. A diagonal color block of a factor with entries off its diagonal
    // (fill the coloring did not keep out, or the stored zeros of a block
    // format) is then kept, and the sweeps solve with its two triangles, so
    // that they apply exactly the factor the whole-matrix solves apply.
    virtual bool FactorizedCopy_() const;
    // Diagonal block i kept for its triangular solves.
    bool SolvesInBlock_(int i) const;
    // Analyses (or, with clear, releases the analyses of) the kept diagonal blocks.
    void AnalyseDiagonalBlocks_(bool clear);

    // Releases the color blocks, block vectors and diagonal solvers.
    void ReleaseBlocks_();
    // Releases the permuted copy with the analyses made on it.
    void ReleaseCopy_();

    // Sweeps over the color blocks in place on x_block_, skipping empty blocks:
    // x_i -= A_ij x_j for j < i (forward) or j > i (backward), then, with
    // divide, x_i = D_i^-1 x_i, then x_i *= scale when scale is not 1. A kept
    // diagonal block is solved with in place of D_i: its unit lower triangle
    // forward, its upper triangle backward.
    void ForwardSweep_(bool divide, ValueType scale);
    void BackwardSweep_(ValueType scale);
    // A new permuted copy of the operator's current values, transformed and
    // decomposed (or analysed) again with the coloring of the first Build.
    void RefactorizeWithColoring_();

    OperatorType* analyzer_op_;
    OperatorType* preconditioner_;
    OperatorType*** preconditioner_block_;
    VectorType** x_block_;
    VectorType** diag_block_;
    // Per color, the output of the triangular solves in a kept diagonal block
    // (null where the block was emptied).
    VectorType** work_block_;
    VectorType x_;
    VectorType diag_;

    Solver<OperatorType, VectorType, ValueType>** diag_solver_;

    int num_blocks_;
    int* block_sizes_;

    bool op_mat_format_;
    unsigned int precond_mat_format_;
    int format_block_dim_;

    bool decomp_;

private:
    // The built state; reset_configuration: Clear's return to the defaults.
    void Release_(bool reset_configuration);
    void Move_(bool to_accel);
};
} // namespace velquin
