/*
 * Colours the rows of an operator, reorders a working copy by colour and applies that copy as a
 * preconditioner, either cut into colour blocks or as a whole. Build runs Build_Analyser_,
 * Analyse_, Permute_, Factorize_ and Decompose_ in this order, each using the results of those
 * before. In block mode Solve scatters the permuted right-hand side into x_block_, runs the L, D
 * and R steps on it and gathers the result; otherwise Solve_ does the work. The permutation and
 * the block sizes from the colouring are shared by all of these steps, and the format and
 * decomposition settings must be fixed before Build.
 */
#include "solvers/preconditioners/preconditioner_multicolored.hpp"

#include "base/matrix_formats.hpp"
#include "solvers/solver_pairs.hpp"
#include "solvers/triangular_solves.hpp"
#include "utils/allocate_free.hpp"

#include <utility>

namespace velquin
{
template <class OperatorType, class VectorType, typename ValueType>
MultiColored<OperatorType, VectorType, ValueType>::MultiColored()
    : analyzer_op_(NULL), preconditioner_(NULL), preconditioner_block_(NULL), x_block_(NULL),
      diag_block_(NULL), work_block_(NULL), diag_solver_(NULL), num_blocks_(0), block_sizes_(NULL),
      op_mat_format_(false), precond_mat_format_(CSR), format_block_dim_(0), decomp_(true)
{
    log_debug(this, "MultiColored::MultiColored()");
}

template <class OperatorType, class VectorType, typename ValueType>
MultiColored<OperatorType, VectorType, ValueType>::~MultiColored()
{
    log_debug(this, "MultiColored::~MultiColored()");

    this->Clear();
}

template <class OperatorType, class VectorType, typename ValueType>
void MultiColored<OperatorType, VectorType, ValueType>::SetPrecondMatrixFormat(
    unsigned int mat_format, int blockdim)
{
    log_debug(this, "MultiColored::SetPrecondMatrixFormat()", mat_format, blockdim);

    // Solve, Clear and the moves must see the format and choice Build used.
    velquin_assert(this->build_ == false);

    // Decompose_ reads these settings in block mode only, so they change nothing when
    // decomposition is switched off.
    this->op_mat_format_ = true;
    this->precond_mat_format_ = mat_format;
    this->format_block_dim_ = blockdim;
}

template <class OperatorType, class VectorType, typename ValueType>
void MultiColored<OperatorType, VectorType, ValueType>::SetDecomposition(bool decomp)
{
    log_debug(this, "MultiColored::SetDecomposition()", decomp);

    velquin_assert(this->build_ == false);

    // True selects the colour blocks and their sweeps, false keeps one permuted matrix plus its
    // diagonal for Solve_. The choice decides which members exist after Build.
    this->decomp_ = decomp;
}

// Permuting and factorizing happen on the clone made here, so op_ stays as the caller passed it. A
// null analyzer_op_ makes Analyse_ colour op_ itself.
template <class OperatorType, class VectorType, typename ValueType>
void MultiColored<OperatorType, VectorType, ValueType>::Build_Analyser_()
{
    log_debug(this, "MultiColored::Build_Analyser_()");

    velquin_assert(this->op_ != NULL);

    this->analyzer_op_ = NULL;
    this->preconditioner_ = new OperatorType;
    this->preconditioner_->CloneFrom(*this->op_);
    this->permutation_.CloneBackend(*this->op_);
}

template <class OperatorType, class VectorType, typename ValueType>
void MultiColored<OperatorType, VectorType, ValueType>::Factorize_()
{
    log_debug(this, "MultiColored::Factorize_()");
}

template <class OperatorType, class VectorType, typename ValueType>
void MultiColored<OperatorType, VectorType, ValueType>::PostAnalyse_()
{
    log_debug(this, "MultiColored::PostAnalyse_()");
}

template <class OperatorType, class VectorType, typename ValueType>
void MultiColored<OperatorType, VectorType, ValueType>::PostAnalyseClear_()
{
}

template <class OperatorType, class VectorType, typename ValueType>
bool MultiColored<OperatorType, VectorType, ValueType>::FactorizedCopy_() const
{
    // With false, Decompose_ empties the diagonal blocks and their Jacobi solvers stand in for
    // them. True lets it keep those with entries off the diagonal for triangular solves.
    return false;
}

template <class OperatorType, class VectorType, typename ValueType>
bool MultiColored<OperatorType, VectorType, ValueType>::SolvesInBlock_(int i) const
{
    // The work vector doubles as the flag: Decompose_ allocates it just for the diagonal blocks it
    // keeps. The sweeps swap this pointer with x_block_, but both are non-null then, so the answer
    // does not change.
    return this->work_block_[i] != NULL;
}

// Prepares or drops the data for LSolve and USolve on the kept diagonal blocks. The others are
// skipped because they have been emptied.
template <class OperatorType, class VectorType, typename ValueType>
void MultiColored<OperatorType, VectorType, ValueType>::AnalyseDiagonalBlocks_(bool clear)
{
    for(int i = 0; i < this->num_blocks_; ++i)
    {
        if(!this->SolvesInBlock_(i))
        {
            continue;
        }
        OperatorType* block = this->preconditioner_block_[i][i];
        if(clear)
        {
            block->LAnalyseClear();
            block->UAnalyseClear();
        }
        else
        {
            block->LAnalyse(true);
            block->UAnalyse(false);
        }
    }
}

// Sets the number of colours, the rows per colour and the permutation that groups rows of one
// colour. Rows of the same colour are not coupled in the coloured matrix, so their unknowns can be
// handled together.
template <class OperatorType, class VectorType, typename ValueType>
void MultiColored<OperatorType, VectorType, ValueType>::Analyse_()
{
    log_debug(this, "MultiColored::Analyse_()");

    const OperatorType* colored = (this->analyzer_op_ != NULL) ? this->analyzer_op_ : this->op_;
    colored->MultiColoring(this->num_blocks_, &this->block_sizes_, &this->permutation_);
}

template <class OperatorType, class VectorType, typename ValueType>
void MultiColored<OperatorType, VectorType, ValueType>::Permute_()
{
    log_debug(this, "MultiColored::Permute_()");

    velquin_assert(this->permutation_.GetSize() > 0);
    // Has to precede Factorize_, so that the factorization sees the rows in colour order.
    this->preconditioner_->Permute(this->permutation_);
}

// Turns the permuted, possibly factorized copy into what Solve needs: a grid of nb by nb colour
// blocks with a vector and a diagonal solver per colour, or just the diagonal of the whole matrix.
template <class OperatorType, class VectorType, typename ValueType>
void MultiColored<OperatorType, VectorType, ValueType>::Decompose_()
{
    log_debug(this, "MultiColored::Decompose_()");

    if(this->decomp_ == true)
    {
        velquin_assert(this->num_blocks_ > 0);
        velquin_assert(this->block_sizes_ != NULL);

        int nb = this->num_blocks_;
        // Colour sizes 4, 3 and 1 give offsets 0, 4, 7 and 8, so colour 1 owns the permuted rows 4
        // to 6.
        int* offsets = NULL;
        allocate_host(nb + 1, &offsets);
        offsets[0] = 0;
        for(int i = 0; i < nb; ++i)
        {
            offsets[i + 1] = offsets[i] + this->block_sizes_[i];
        }

        this->diag_solver_ = new Solver<OperatorType, VectorType, ValueType>*[nb];
        this->preconditioner_block_ = new OperatorType**[nb];
        for(int i = 0; i < nb; ++i)
        {
            this->preconditioner_block_[i] = new OperatorType*[nb];
            for(int j = 0; j < nb; ++j)
            {
                this->preconditioner_block_[i][j] = new OperatorType;
                this->preconditioner_block_[i][j]->CloneBackend(*this->op_);
            }
        }

        this->preconditioner_->ExtractSubMatrices(nb, nb, offsets, offsets,
                                                  this->preconditioner_block_);
        free_host(&offsets);

        this->x_block_ = new VectorType*[nb];
        this->diag_block_ = new VectorType*[nb];
        this->work_block_ = new VectorType*[nb];
        for(int i = 0; i < nb; ++i)
        {
            // Must be null until the block is known to be kept, since SolvesInBlock_ reads it for
            // every colour.
            this->work_block_[i] = NULL;

            this->diag_block_[i] = new VectorType;
            this->diag_block_[i]->CloneBackend(*this->op_);
            this->diag_block_[i]->Allocate("Diagonal preconditioners blocks",
                                           this->block_sizes_[i]);
            // The diagonal is taken out now because the block may be emptied further down.
            this->preconditioner_block_[i][i]->ExtractDiagonal(this->diag_block_[i]);

            this->x_block_[i] = new VectorType;
            this->x_block_[i]->CloneBackend(*this->op_);
            this->x_block_[i]->Allocate("MultiColored Preconditioner x_block_",
                                        this->block_sizes_[i]);

            Jacobi<OperatorType, VectorType, ValueType>* jacobi =
                new Jacobi<OperatorType, VectorType, ValueType>;
            // Built while the block still holds its entries, for the same reason.
            jacobi->SetOperator(*this->preconditioner_block_[i][i]);
            jacobi->Build();
            this->diag_solver_[i] = jacobi;

            OperatorType* block = this->preconditioner_block_[i][i];
            bool kept = false;
            if(this->FactorizedCopy_() == true)
            {
                // CSR has both analyses. The padding of DIA or DENSE is no
                // entry there; a BCSR block's stored zeros stay, and solving
                // with them changes nothing.
                tri_prepare(block);
                // More entries than rows means that something lies off the diagonal: a block of 4
                // rows with 6 entries is kept for triangular solves, one with 4 entries is treated
                // as a plain diagonal and left to Jacobi.
                kept = block->GetNnz() > this->block_sizes_[i];
            }
            if(kept)
            {
                // LSolve and USolve write their result here, as they read x_block_ at the same
                // time.
                this->work_block_[i] = new VectorType;
                this->work_block_[i]->CloneBackend(*this->op_);
                this->work_block_[i]->Allocate("MultiColored Preconditioner work_block_",
                                               this->block_sizes_[i]);
            }
            else
            {
                // Empties the block but leaves the object in the grid, so loops over all blocks
                // need no null test.
                block->Clear();
            }
        }

        if(this->op_mat_format_ == true)
        {
            for(int i = 0; i < nb; ++i)
            {
                for(int j = 0; j < nb; ++j)
                {
                    // A kept diagonal block stays in CSR for its analyses.
                    if(i != j || !this->SolvesInBlock_(i))
                    {
                        this->preconditioner_block_[i][j]->ConvertTo(this->precond_mat_format_,
                                                                     this->format_block_dim_);
                    }
                }
            }
        }

        // Comes last, when the kept blocks have their final format and entries.
        this->AnalyseDiagonalBlocks_(false);
    }
    else
    {
        this->diag_.CloneBackend(*this->op_);
        this->preconditioner_->ExtractDiagonal(&this->diag_);
    }

    // Needed in both modes; in block mode InsertSolution_ gathers the colour blocks here.
    this->x_.CloneBackend(*this->op_);
    this->x_.Allocate("Permuted solution vector", this->op_->GetM());
}

template <class OperatorType, class VectorType, typename ValueType>
void MultiColored<OperatorType, VectorType, ValueType>::Build()
{
    log_debug(this, "MultiColored::Build()", this->build_, " #*# begin");

    velquin_assert(this->build_ == false);
    velquin_assert(this->op_ != NULL);

    this->Build_Analyser_();
    this->Analyse_();

    // A separate analysis matrix has served its purpose once the colouring exists, so its storage
    // is given up. The object itself is deleted in Release_. op_ is excluded because it is not
    // owned here.
    if(this->analyzer_op_ != NULL && this->analyzer_op_ != this->op_)
    {
        this->analyzer_op_->Clear();
    }

    this->Permute_();
    this->Factorize_();
    this->Decompose_();

    // Release_ and Move_ return at once while this is false, so they act on the members only from
    // here on.
    this->build_ = true;

    // In block mode the grid now holds the entries and the copy would just take up memory.
    // Otherwise the copy is the matrix that gets applied, so it stays and is analysed.
    if(this->decomp_ == true)
    {
        this->preconditioner_->Clear();
    }
    else
    {
        this->PostAnalyse_();
    }

    log_debug(this, "MultiColored::Build()", this->build_, " #*# end");
}

// Uses x as scratch space for the permuted right-hand side before cutting it into colour blocks.
// What x held on entry is lost, and InsertSolution_ fills it again at the end.
template <class OperatorType, class VectorType, typename ValueType>
void MultiColored<OperatorType, VectorType, ValueType>::ExtractRHSinX_(const VectorType& rhs,
                                                                       VectorType* x)
{
    log_debug(this, "MultiColored::ExtractRHSinX_()", (const void*)&rhs, x);

    velquin_assert(this->build_ == true);

    x->CopyFromPermute(rhs, this->permutation_);

    int64_t offset = 0;
    for(int i = 0; i < this->num_blocks_; ++i)
    {
        this->x_block_[i]->CopyFrom(*x, offset, 0, this->block_sizes_[i]);
        offset += this->block_sizes_[i];
    }
}

// Joins the blocks in x_ rather than in x, because the backward permutation needs a source apart
// from its target.
template <class OperatorType, class VectorType, typename ValueType>
void MultiColored<OperatorType, VectorType, ValueType>::InsertSolution_(VectorType* x)
{
    log_debug(this, "MultiColored::InsertSolution_()", x);

    velquin_assert(this->build_ == true);

    int64_t offset = 0;
    for(int i = 0; i < this->num_blocks_; ++i)
    {
        this->x_.CopyFrom(*this->x_block_[i], 0, offset, this->block_sizes_[i]);
        offset += this->block_sizes_[i];
    }

    x->CopyFromPermuteBackward(this->x_, this->permutation_);
}

template <class OperatorType, class VectorType, typename ValueType>
void MultiColored<OperatorType, VectorType, ValueType>::Solve(const VectorType& rhs, VectorType* x)
{
    log_debug(this, "MultiColored::Solve()", " #*# begin", (const void*)&rhs, x);

    velquin_assert(x != NULL);
    // The permuted copy of rhs is written into x while rhs is still being read, so the two must be
    // different vectors.
    velquin_assert(x != &rhs);
    velquin_assert(this->build_ == true);

    if(this->decomp_ == true)
    {
        this->ExtractRHSinX_(rhs, x);
        this->SolveL_();
        this->SolveD_();
        this->SolveR_();
        this->InsertSolution_(x);
    }
    else
    {
        this->Solve_(rhs, x);
    }

    log_debug(this, "MultiColored::Solve()", " #*# end");
}

template <class OperatorType, class VectorType, typename ValueType>
void MultiColored<OperatorType, VectorType, ValueType>::ReleaseBlocks_()
{
    // The grid is null before a build and in undecomposed mode, and then none of the block arrays
    // exist. Otherwise num_blocks_ must still hold the count used for allocation.
    if(this->preconditioner_block_ == NULL)
    {
        return;
    }

    for(int i = 0; i < this->num_blocks_; ++i)
    {
        delete this->x_block_[i];
        delete this->diag_block_[i];
        delete this->work_block_[i];
        // These Jacobi solvers were created in Decompose_ and are owned here. Each goes before the
        // diagonal block it was given as operator.
        delete this->diag_solver_[i];
        for(int j = 0; j < this->num_blocks_; ++j)
        {
            delete this->preconditioner_block_[i][j];
        }
        delete[] this->preconditioner_block_[i];
    }
    delete[] this->x_block_;
    delete[] this->diag_block_;
    delete[] this->work_block_;
    delete[] this->diag_solver_;
    delete[] this->preconditioner_block_;
    this->x_block_ = NULL;
    this->diag_block_ = NULL;
    this->work_block_ = NULL;
    this->diag_solver_ = NULL;
    this->preconditioner_block_ = NULL;
}

template <class OperatorType, class VectorType, typename ValueType>
void MultiColored<OperatorType, VectorType, ValueType>::ReleaseCopy_()
{
    if(this->preconditioner_ != NULL)
    {
        if(this->decomp_ == false)
        {
            // The analysis belongs to the matrix deleted next, so it is dropped first. In block
            // mode the copy has no analysis of its own.
            this->PostAnalyseClear_();
        }
        delete this->preconditioner_;
        this->preconditioner_ = NULL;
    }
}

// Solves through the lower colour blocks in place. Take 1x1 blocks with diagonals 2 and 4,
// coupling 3, right-hand side (4, 18) and Jacobi dividing by the diagonal. With divide and scale 1
// the result is 4/2 = 2 and (18 - 3*2)/4 = 3; without divide it is 4 and 18 - 3*4 = 6. Scaling
// happens inside the loop, so later colours see scaled values: with divide and scale 0.5 the
// result is 1 and (18 - 3*1)/4 * 0.5 = 1.875.
template <class OperatorType, class VectorType, typename ValueType>
void MultiColored<OperatorType, VectorType, ValueType>::ForwardSweep_(bool divide, ValueType scale)
{
    for(int i = 0; i < this->num_blocks_; ++i)
    {
        for(int j = 0; j < i; ++j)
        {
            // Colours without a coupling leave an empty block, which contributes nothing and is
            // skipped.
            if(this->preconditioner_block_[i][j]->GetNnz() > 0)
            {
                this->preconditioner_block_[i][j]->ApplyAdd(
                    *this->x_block_[j], static_cast<ValueType>(-1), this->x_block_[i]);
            }
        }
        if(this->SolvesInBlock_(i))
        {
            this->preconditioner_block_[i][i]->LSolve(*this->x_block_[i], this->work_block_[i]);
            // Swapping pointers makes the result the current x_block_ without a copy. Both vectors
            // have the size of the colour, so they can trade roles.
            std::swap(this->x_block_[i], this->work_block_[i]);
        }
        else if(divide)
        {
            this->diag_solver_[i]->Solve(*this->x_block_[i], this->x_block_[i]);
        }
        if(scale != static_cast<ValueType>(1))
        {
            this->x_block_[i]->Scale(scale);
        }
    }
}

// Mirror image of ForwardSweep_: colours run from last to first, and each subtracts the couplings
// to the colours after it. There is no divide switch, so a colour without an in-block solve goes
// through its Jacobi solver in any case.
template <class OperatorType, class VectorType, typename ValueType>
void MultiColored<OperatorType, VectorType, ValueType>::BackwardSweep_(ValueType scale)
{
    for(int i = this->num_blocks_ - 1; i >= 0; --i)
    {
        for(int j = this->num_blocks_ - 1; j > i; --j)
        {
            if(this->preconditioner_block_[i][j]->GetNnz() > 0)
            {
                this->preconditioner_block_[i][j]->ApplyAdd(
                    *this->x_block_[j], static_cast<ValueType>(-1), this->x_block_[i]);
            }
        }
        if(this->SolvesInBlock_(i))
        {
            this->preconditioner_block_[i][i]->USolve(*this->x_block_[i], this->work_block_[i]);
            std::swap(this->x_block_[i], this->work_block_[i]);
        }
        else
        {
            this->diag_solver_[i]->Solve(*this->x_block_[i], this->x_block_[i]);
        }
        if(scale != static_cast<ValueType>(1))
        {
            this->x_block_[i]->Scale(scale);
        }
    }
}

// Repeats the numeric steps with the stored permutation and colour sizes, which saves a new
// colouring. This relies on op_ still having the size and couplings that the colouring was made
// for. A fresh clone is needed because the old copy was emptied, or already permuted and
// factorized.
template <class OperatorType, class VectorType, typename ValueType>
void MultiColored<OperatorType, VectorType, ValueType>::RefactorizeWithColoring_()
{
    log_debug(this, "MultiColored::RefactorizeWithColoring_()");

    this->ReleaseCopy_();
    this->ReleaseBlocks_();

    this->preconditioner_ = new OperatorType;
    this->preconditioner_->CloneFrom(*this->op_);

    this->Permute_();
    this->Factorize_();
    this->Decompose_();

    if(this->decomp_ == true)
    {
        this->preconditioner_->Clear();
    }
    else
    {
        this->PostAnalyse_();
    }
}

template <class OperatorType, class VectorType, typename ValueType>
void MultiColored<OperatorType, VectorType, ValueType>::Release_(bool reset_configuration)
{
    if(this->build_ == false)
    {
        return;
    }

    // Runs while decomp_ and num_blocks_ are unchanged: ReleaseCopy_ reads the first and
    // ReleaseBlocks_ the second, so both are reset further down.
    this->ReleaseCopy_();

    this->ReleaseBlocks_();

    // Deletes a separate analysis matrix, but not op_, which analyzer_op_ may point to.
    if(this->analyzer_op_ != NULL && this->analyzer_op_ != this->op_)
    {
        delete this->analyzer_op_;
    }
    this->analyzer_op_ = NULL;

    this->x_.Clear();
    this->permutation_.Clear();
    free_host(&this->block_sizes_);
    this->num_blocks_ = 0;
    this->diag_.Clear();

    if(reset_configuration == true)
    {
        this->op_mat_format_ = false;
        this->precond_mat_format_ = CSR;
        this->format_block_dim_ = 0;
        this->decomp_ = true;
    }

    this->build_ = false;
}

template <class OperatorType, class VectorType, typename ValueType>
void MultiColored<OperatorType, VectorType, ValueType>::Clear()
{
    log_debug(this, "MultiColored::Clear()", this->build_);

    this->Release_(true);
}

template <class OperatorType, class VectorType, typename ValueType>
void MultiColored<OperatorType, VectorType, ValueType>::ReleaseBuild_()
{
    log_debug(this, "MultiColored::ReleaseBuild_()", this->build_);

    // Keeps the format and decomposition choices, so the next Build works with the same settings,
    // whereas Clear returns to the defaults.
    this->Release_(false);
}

template <class OperatorType, class VectorType, typename ValueType>
void MultiColored<OperatorType, VectorType, ValueType>::Move_(bool to_accel)
{
    if(this->build_ == false)
    {
        return;
    }

    // Analysis data is tied to where the matrix lives, so it is dropped before the move and
    // created again once the matrices have arrived.
    if(this->decomp_ == false)
    {
        this->PostAnalyseClear_();
    }
    else
    {
        this->AnalyseDiagonalBlocks_(true);
    }

    to_accel ? this->preconditioner_->MoveToAccelerator() : this->preconditioner_->MoveToHost();

    if(this->decomp_ == true)
    {
        for(int i = 0; i < this->num_blocks_; ++i)
        {
            if(to_accel)
            {
                this->x_block_[i]->MoveToAccelerator();
                this->diag_block_[i]->MoveToAccelerator();
                this->diag_solver_[i]->MoveToAccelerator();
            }
            else
            {
                this->x_block_[i]->MoveToHost();
                this->diag_block_[i]->MoveToHost();
                this->diag_solver_[i]->MoveToHost();
            }
            if(this->SolvesInBlock_(i))
            {
                to_accel ? this->work_block_[i]->MoveToAccelerator()
                         : this->work_block_[i]->MoveToHost();
            }
            // Covers the emptied diagonal blocks too, which keeps the whole grid on one side.
            for(int j = 0; j < this->num_blocks_; ++j)
            {
                to_accel ? this->preconditioner_block_[i][j]->MoveToAccelerator()
                         : this->preconditioner_block_[i][j]->MoveToHost();
            }
        }
        this->AnalyseDiagonalBlocks_(false);
    }
    else
    {
        to_accel ? this->diag_.MoveToAccelerator() : this->diag_.MoveToHost();
        // Follows the move of preconditioner_, so that the analysis is made on the new side.
        this->PostAnalyse_();
    }

    if(this->analyzer_op_ != NULL && this->analyzer_op_ != this->op_)
    {
        to_accel ? this->analyzer_op_->MoveToAccelerator() : this->analyzer_op_->MoveToHost();
    }
    to_accel ? this->permutation_.MoveToAccelerator() : this->permutation_.MoveToHost();
    to_accel ? this->x_.MoveToAccelerator() : this->x_.MoveToHost();
}

template <class OperatorType, class VectorType, typename ValueType>
void MultiColored<OperatorType, VectorType, ValueType>::MoveToHostLocalData_()
{
    log_debug(this, "MultiColored::MoveToHostLocalData_()", this->build_);

    this->Move_(false);
}

template <class OperatorType, class VectorType, typename ValueType>
void MultiColored<OperatorType, VectorType, ValueType>::MoveToAcceleratorLocalData_()
{
    log_debug(this, "MultiColored::MoveToAcceleratorLocalData_()", this->build_);

    this->Move_(true);
}

// Names the class for the instantiation macro on the next line, which emits the member definitions
// for the supported type pairs.
#define VELQUIN_SOLVER_CLASS MultiColored
VELQUIN_INSTANTIATE_MATRIX_PAIRS
#undef VELQUIN_SOLVER_CLASS
} // namespace velquin
