/*
 * Preconditions with an incomplete LU factorization of the operator permuted by colors. The
 * coloring is taken from the pattern of a matrix power, so that fill between rows of one color can
 * be kept out of the diagonal blocks. Build_Analyser_ sets up that power and the working copy, and
 * Factorize_ turns the copy into L and U. The factor is then applied either by sweeps over color
 * blocks or by one LU solve on the whole copy, and ReBuildNumeric refreshes it for new operator
 * values.
 */
#include "solvers/preconditioners/preconditioner_multicolored_ilu.hpp"

#include "base/matrix_formats.hpp"
#include "solvers/solver_pairs.hpp"
#include "solvers/triangular_solves.hpp"

namespace velquin
{
template <class OperatorType, class VectorType, typename ValueType>
MultiColoredILU<OperatorType, VectorType, ValueType>::MultiColoredILU()
    : q_(1), p_(0), level_(true), nnz_(0)
{
    log_debug(this, "MultiColoredILU::MultiColoredILU()");
}

template <class OperatorType, class VectorType, typename ValueType>
MultiColoredILU<OperatorType, VectorType, ValueType>::~MultiColoredILU()
{
    log_debug(this, "MultiColoredILU::~MultiColoredILU()");

    this->Clear();
}

// Couples the power to the fill level, so Set(2) colors with the third power. The level flag keeps
// its earlier setting.
template <class OperatorType, class VectorType, typename ValueType>
void MultiColoredILU<OperatorType, VectorType, ValueType>::Set(int p)
{
    log_debug(this, "MultiColoredILU::Set()", p);

    velquin_assert(this->build_ == false);
    velquin_assert(p >= 0);

    this->p_ = p;
    this->q_ = p + 1;
}

// Leaves q free: a smaller q tends to give fewer colors, but below p + 1 fill may land inside a
// diagonal color block.
template <class OperatorType, class VectorType, typename ValueType>
void MultiColoredILU<OperatorType, VectorType, ValueType>::Set(int p, int q, bool level)
{
    log_debug(this, "MultiColoredILU::Set()", p, q, level);

    velquin_assert(this->build_ == false);
    velquin_assert(p >= 0);
    velquin_assert(q >= 1);

    this->p_ = p;
    this->q_ = q;
    this->level_ = level;
}

template <class OperatorType, class VectorType, typename ValueType>
void MultiColoredILU<OperatorType, VectorType, ValueType>::Print() const
{
    LOG_INFO("Multicolored ILU preconditioner (power(q)-pattern method), ILU(" << this->p_ << ","
                                                                               << this->q_ << ")");
    if(this->build_ == true)
    {
        LOG_INFO("number of colors = " << this->num_blocks_ << "; ILU nnz = " << this->nnz_);
    }
}

template <class OperatorType, class VectorType, typename ValueType>
void MultiColoredILU<OperatorType, VectorType, ValueType>::Build_Analyser_()
{
    log_debug(this, "MultiColoredILU::Build_Analyser_()");

    velquin_assert(this->op_ != NULL);

    this->analyzer_op_ = NULL;
    // In a chain of rows 0-1-2, rows 0 and 2 are not coupled and may share a color, yet
    // eliminating row 1 can create fill between them. The second power couples them and so forces
    // different colors. With q = 1 no power is needed and analyzer_op_ stays null.
    if(this->q_ > 1)
    {
        this->analyzer_op_ = new OperatorType;
        this->analyzer_op_->CloneFrom(*this->op_);
        // The power is formed and colored in CSR: its values are all zero, and
        // a format such as DIA or DENSE would keep no entry of it on the way
        // back to the CSR form the coloring reads. The entries powered are
        // those of the operator's CSR form.
        this->analyzer_op_->ConvertTo(CSR, 1);
        this->analyzer_op_->SymbolicPower(this->q_);
    }

    this->preconditioner_ = new OperatorType;
    this->preconditioner_->CloneFrom(*this->op_);
    this->permutation_.CloneBackend(*this->op_);
}

template <class OperatorType, class VectorType, typename ValueType>
void MultiColoredILU<OperatorType, VectorType, ValueType>::Factorize_()
{
    log_debug(this, "MultiColoredILU::Factorize_()");

    this->preconditioner_->ILUpFactorize(this->p_, this->level_);
    // Counted after the factorization, so the number Print shows includes the fill.
    this->nnz_ = this->preconditioner_->GetNnz();
}

template <class OperatorType, class VectorType, typename ValueType>
void MultiColoredILU<OperatorType, VectorType, ValueType>::PostAnalyse_()
{
    log_debug(this, "MultiColoredILU::PostAnalyse_()");

    velquin_assert(this->build_ == true);
    // Must come before the analysis, which works on the prepared form of the copy.
    tri_prepare(this->preconditioner_);
    this->preconditioner_->LUAnalyse();
}

template <class OperatorType, class VectorType, typename ValueType>
void MultiColoredILU<OperatorType, VectorType, ValueType>::PostAnalyseClear_()
{
    this->preconditioner_->LUAnalyseClear();
}

// Makes the base keep a diagonal block that received fill and solve with its two triangles;
// treating it as purely diagonal would drop those entries.
template <class OperatorType, class VectorType, typename ValueType>
bool MultiColoredILU<OperatorType, VectorType, ValueType>::FactorizedCopy_() const
{
    return true;
}

template <class OperatorType, class VectorType, typename ValueType>
void MultiColoredILU<OperatorType, VectorType, ValueType>::SolveL_()
{
    log_debug(this, "MultiColoredILU::SolveL_()");

    velquin_assert(this->build_ == true);

    // L has a unit diagonal: no diagonal step.
    this->ForwardSweep_(false, static_cast<ValueType>(1));
}

// An LU factor has no separate middle factor: the diagonal belongs to U, and SolveR_ divides by
// it.
template <class OperatorType, class VectorType, typename ValueType>
void MultiColoredILU<OperatorType, VectorType, ValueType>::SolveD_()
{
    log_debug(this, "MultiColoredILU::SolveD_()");
}

template <class OperatorType, class VectorType, typename ValueType>
void MultiColoredILU<OperatorType, VectorType, ValueType>::SolveR_()
{
    log_debug(this, "MultiColoredILU::SolveR_()");

    velquin_assert(this->build_ == true);

    // No relaxation: the diagonal of U only.
    this->BackwardSweep_(static_cast<ValueType>(1));
}

template <class OperatorType, class VectorType, typename ValueType>
void MultiColoredILU<OperatorType, VectorType, ValueType>::Solve_(const VectorType& rhs,
                                                                  VectorType* x)
{
    log_debug(this, "MultiColoredILU::Solve_()", (const void*)&rhs, x);

    // x serves first as the permuted right-hand side and last as the result, with x_ holding the
    // solution in color order between the two.
    x->CopyFromPermute(rhs, this->permutation_);
    this->preconditioner_->LUSolve(*x, &this->x_);
    x->CopyFromPermuteBackward(this->x_, this->permutation_);
}

template <class OperatorType, class VectorType, typename ValueType>
void MultiColoredILU<OperatorType, VectorType, ValueType>::ReBuildNumeric()
{
    log_debug(this, "MultiColoredILU::ReBuildNumeric()", this->build_);

    velquin_assert(this->build_ == true);

    if(this->decomp_ == false)
    {
        // Refill the factor pattern of the first factorization with the new
        // values and factorize on exactly that pattern.
        this->PostAnalyseClear_();
        // The operator is in its original order, so the factor's pattern must return to that order
        // before values are added, or they would land on the wrong rows.
        this->preconditioner_->PermuteBackward(this->permutation_);
        // Positions that exist only as fill get no value from the operator and must start the new
        // factorization at zero.
        this->preconditioner_->Zeros();
        // The factor is kept in CSR for its analysis; the sum needs one format.
        const OperatorType* values = this->op_;
        // Declared outside the branch because values may still point to it in the sum below; op_
        // itself keeps its format.
        OperatorType        converted;
        if(this->op_->GetFormat() != this->preconditioner_->GetFormat())
        {
            converted.CloneFrom(*this->op_);
            converted.ConvertTo(this->preconditioner_->GetFormat(),
                                this->preconditioner_->GetBlockDimension());
            values = &converted;
        }
        // Computes 0 * factor + 1 * operator on the existing pattern, which therefore must still
        // contain the operator's entries.
        this->preconditioner_->MatrixAdd(*values, static_cast<ValueType>(0),
                                         static_cast<ValueType>(1), false);
        this->preconditioner_->Permute(this->permutation_);
        // The pattern already holds the fill of level p, so a factorization without new fill is
        // enough and nnz_ stays right.
        this->preconditioner_->ILU0Factorize();
        // The copy is still in the form tri_prepare gave it, so it can be analysed directly.
        this->preconditioner_->LUAnalyse();
    }
    else
    {
        // The color blocks hold the factor in pieces, so the copy is built and factorized from the
        // start; only the coloring is reused.
        this->RefactorizeWithColoring_();
    }
}

#define VELQUIN_SOLVER_CLASS MultiColoredILU
VELQUIN_INSTANTIATE_MATRIX_PAIRS
#undef VELQUIN_SOLVER_CLASS
} // namespace velquin
