/*
 * Splits an operator into a grid of blocks and applies its block lower triangle, or just its block
 * diagonal, as a preconditioner. The setters store sizes, solvers, an optional ordering and an
 * optional replacement for the last diagonal block, and they must run before Build. Build extracts
 * the grid and builds one solver per diagonal block, and Solve cuts the vector into pieces, sweeps
 * over them in ascending order and joins them again. The block solvers stay the caller's property,
 * while the grid, the block vectors and the copied replacement block belong to this object.
 */
#include "solvers/preconditioners/preconditioner_blockprecond.hpp"

#include "solvers/solver_pairs.hpp"
#include "utils/allocate_free.hpp"

#include <cstdint>
#include <limits>

namespace velquin
{
template <class OperatorType, class VectorType, typename ValueType>
BlockPreconditioner<OperatorType, VectorType, ValueType>::BlockPreconditioner()
    : A_block_(NULL), A_last_(NULL), x_block_(NULL), tmp_block_(NULL), num_blocks_(0),
      block_sizes_(NULL), D_solver_(NULL), diag_solve_(false), ext_last_(false)
{
    log_debug(this, "BlockPreconditioner::BlockPreconditioner()");
}

template <class OperatorType, class VectorType, typename ValueType>
BlockPreconditioner<OperatorType, VectorType, ValueType>::~BlockPreconditioner()
{
    log_debug(this, "BlockPreconditioner::~BlockPreconditioner()");

    // Clear does nothing without a build, so the configuration is released separately. After a
    // Clear that did run, D_solver_ and A_last_ are already null and deleting them again is
    // harmless.
    this->Clear();
    this->ReleaseConfiguration_();
}

// Deletes the array of solver pointers but not the solvers themselves. A_last_ is this object's
// own copy. While a build holds that copy in the grid, A_last_ is null, so it cannot be deleted
// twice.
template <class OperatorType, class VectorType, typename ValueType>
void BlockPreconditioner<OperatorType, VectorType, ValueType>::ReleaseConfiguration_()
{
    free_host(&this->block_sizes_);
    delete[] this->D_solver_;
    this->D_solver_ = NULL;
    this->num_blocks_ = 0;
    delete this->A_last_;
    this->A_last_ = NULL;
}

// Copies both arrays, so the caller may discard them after the call, but the solvers they point to
// must live on. Calling it again before Build replaces the earlier sizes and solvers. A block size
// of zero is accepted, a negative one is not.
template <class OperatorType, class VectorType, typename ValueType>
void BlockPreconditioner<OperatorType, VectorType, ValueType>::Set(
    int n, const int* size, Solver<OperatorType, VectorType, ValueType>** D_solver)
{
    log_debug(this, "BlockPreconditioner::Set()", n, size, D_solver);

    velquin_assert(this->build_ == false);
    velquin_assert(n > 0);
    velquin_assert(size != NULL);
    velquin_assert(D_solver != NULL);
    for(int i = 0; i < n; ++i)
    {
        velquin_assert(D_solver[i] != NULL);
    }
    // Build sums the block sizes into int offsets
    int64_t total = 0;
    for(int i = 0; i < n; ++i)
    {
        velquin_assert(size[i] >= 0);
        total += size[i];
        // Checked after each addition and in 64 bits: sizes 2000000000 and 2000000000 give
        // 4000000000, which trips the assertion instead of wrapping around in the int offsets.
        velquin_assert(total <= std::numeric_limits<int>::max());
    }

    free_host(&this->block_sizes_);
    delete[] this->D_solver_;

    this->num_blocks_ = n;
    allocate_host(n, &this->block_sizes_);
    this->D_solver_ = new Solver<OperatorType, VectorType, ValueType>*[n];
    for(int i = 0; i < n; ++i)
    {
        this->block_sizes_[i] = size[i];
        this->D_solver_[i] = D_solver[i];
    }
}

template <class OperatorType, class VectorType, typename ValueType>
void BlockPreconditioner<OperatorType, VectorType, ValueType>::SetDiagonalSolver()
{
    log_debug(this, "BlockPreconditioner::SetDiagonalSolver()");

    // Build empties the blocks the chosen application does not need.
    velquin_assert(this->build_ == false);
    // Solve then skips the couplings between blocks, which makes the blocks independent of each
    // other.
    this->diag_solve_ = true;
}

template <class OperatorType, class VectorType, typename ValueType>
void BlockPreconditioner<OperatorType, VectorType, ValueType>::SetLSolver()
{
    log_debug(this, "BlockPreconditioner::SetLSolver()");

    velquin_assert(this->build_ == false);
    // The default: each block first subtracts the couplings to the blocks before it.
    this->diag_solve_ = false;
}

// Takes a copy that Build puts in place of the last diagonal block, so the caller's matrix is not
// needed afterwards. The dimensions are compared in Build, when the block sizes are applied. A
// second call without a release of the first copy trips the assertion.
template <class OperatorType, class VectorType, typename ValueType>
void BlockPreconditioner<OperatorType, VectorType, ValueType>::SetExternalLastMatrix(
    const OperatorType& mat)
{
    log_debug(this, "BlockPreconditioner::SetExternalLastMatrix()", (const void*)&mat);

    velquin_assert(this->build_ == false);
    velquin_assert(this->A_last_ == NULL);

    this->A_last_ = new OperatorType;
    this->A_last_->CloneBackend(mat);
    this->A_last_->CopyFrom(mat);
}

template <class OperatorType, class VectorType, typename ValueType>
void BlockPreconditioner<OperatorType, VectorType, ValueType>::SetPermutation(
    const LocalVector<int>& perm)
{
    log_debug(this, "BlockPreconditioner::SetPermutation()", (const void*)&perm);

    // A new permutation would take effect only through a new Build.
    velquin_assert(this->build_ == false);
    velquin_assert(perm.GetSize() > 0);

    this->permutation_.CloneBackend(perm);
    this->permutation_.CopyFrom(perm);
}

// Needs Set and an operator beforehand. The order inside matters: blocks are extracted, the
// external block is swapped in, the diagonal solvers are built on the final blocks, and only then
// are the blocks that Solve does not read emptied.
template <class OperatorType, class VectorType, typename ValueType>
void BlockPreconditioner<OperatorType, VectorType, ValueType>::Build()
{
    log_debug(this, "BlockPreconditioner::Build()", this->build_, " #*# begin");

    velquin_assert(this->build_ == false);
    this->build_ = true;
    velquin_assert(this->op_ != NULL);

    this->x_block_ = new VectorType*[this->num_blocks_];
    this->tmp_block_ = new VectorType*[this->num_blocks_];
    for(int i = 0; i < this->num_blocks_; ++i)
    {
        // x_block_ carries a block's right-hand side and later its solution. tmp_block_ receives
        // the solver's output, so input and output stay separate vectors.
        this->x_block_[i] = new VectorType;
        this->x_block_[i]->CloneBackend(*this->op_);
        this->x_block_[i]->Allocate("Diagonal preconditioners", this->block_sizes_[i]);

        this->tmp_block_[i] = new VectorType;
        this->tmp_block_[i]->CloneBackend(*this->op_);
        this->tmp_block_[i]->Allocate("Diagonal preconditioners", this->block_sizes_[i]);
    }

    // Prefix sums of the block sizes: sizes 3, 2 and 4 give offsets 0, 3, 5 and 9, so block 1
    // covers rows 3 and 4. The last entry is the total that must equal the operator's row count.
    int* offsets = NULL;
    allocate_host(this->num_blocks_ + 1, &offsets);
    offsets[0] = 0;
    for(int i = 0; i < this->num_blocks_; ++i)
    {
        offsets[i + 1] = offsets[i] + this->block_sizes_[i];
    }

    this->A_block_ = new OperatorType**[this->num_blocks_];
    for(int i = 0; i < this->num_blocks_; ++i)
    {
        this->A_block_[i] = new OperatorType*[this->num_blocks_];
        for(int j = 0; j < this->num_blocks_; ++j)
        {
            this->A_block_[i][j] = new OperatorType;
            this->A_block_[i][j]->CloneBackend(*this->op_);
        }
    }

    if(this->permutation_.GetSize() > 0)
    {
        velquin_assert(this->permutation_.GetSize() == this->op_->GetM());
        velquin_assert(this->permutation_.GetSize() == this->op_->GetN());

        this->permutation_.CloneBackend(*this->op_);

        // Permutes a temporary clone, so the caller's operator keeps its own ordering. The clone
        // goes away at the end of this scope and only the extracted blocks remain.
        OperatorType perm_op;
        perm_op.CloneFrom(*this->op_);
        perm_op.Permute(this->permutation_);
        perm_op.ExtractSubMatrices(this->num_blocks_, this->num_blocks_, offsets, offsets,
                                   this->A_block_);

        // Solve keeps the permuted vector here. Without a permutation it works in the caller's x
        // and this vector stays empty.
        this->x_.CloneBackend(*this->op_);
        this->x_.Allocate("x (not permuted)", this->op_->GetM());
    }
    else
    {
        this->op_->ExtractSubMatrices(this->num_blocks_, this->num_blocks_, offsets, offsets,
                                      this->A_block_);
    }

    // Rows outside the blocks would pass through unsolved.
    velquin_assert(offsets[this->num_blocks_] == this->op_->GetM());

    free_host(&offsets);

    // The swap has to come before the solvers are attached, because the last solver must be bound
    // to the external block and not to the extracted one. Ownership passes from A_last_ to the
    // grid, and ext_last_ records it so that ReleaseBlocks_ can hand the block back.
    if(this->A_last_ != NULL)
    {
        velquin_assert(this->A_block_[this->num_blocks_ - 1][this->num_blocks_ - 1]->GetM() ==
                       this->A_last_->GetM());
        velquin_assert(this->A_block_[this->num_blocks_ - 1][this->num_blocks_ - 1]->GetN() ==
                       this->A_last_->GetN());

        delete this->A_block_[this->num_blocks_ - 1][this->num_blocks_ - 1];
        this->A_block_[this->num_blocks_ - 1][this->num_blocks_ - 1] = this->A_last_;
        this->A_last_ = NULL;
        this->ext_last_ = true;
    }

    for(int i = 0; i < this->num_blocks_; ++i)
    {
        this->D_solver_[i]->SetOperator(*this->A_block_[i][i]);
        this->D_solver_[i]->Build();
    }

    // The sweep reads blocks left of the diagonal, so those right of it can be emptied, and the
    // diagonal variant needs neither. Diagonal blocks stay filled as the operators of their
    // solvers. The emptied objects remain allocated, which lets Move_ and ReleaseBlocks_ walk the
    // whole grid.
    for(int i = 0; i < this->num_blocks_; ++i)
    {
        for(int j = i + 1; j < this->num_blocks_; ++j)
        {
            this->A_block_[i][j]->Clear();
        }
        if(this->diag_solve_ == true)
        {
            for(int j = 0; j < i; ++j)
            {
                this->A_block_[i][j]->Clear();
            }
        }
    }

    log_debug(this, "BlockPreconditioner::Build()", this->build_, " #*# end");
}

template <class OperatorType, class VectorType, typename ValueType>
void BlockPreconditioner<OperatorType, VectorType, ValueType>::ReleaseBlocks_(bool keep_external)
{
    int last = this->num_blocks_ - 1;
    // Taking the external block out of the grid leaves a null behind, so the loop below deletes
    // nothing at that place and the block survives for the next Build.
    if(this->ext_last_ == true && keep_external == true)
    {
        this->A_last_ = this->A_block_[last][last];
        this->A_block_[last][last] = NULL;
    }
    this->ext_last_ = false;

    for(int i = 0; i < this->num_blocks_; ++i)
    {
        delete this->x_block_[i];
        delete this->tmp_block_[i];
        for(int j = 0; j < this->num_blocks_; ++j)
        {
            delete this->A_block_[i][j];
        }
        delete[] this->A_block_[i];
    }
    delete[] this->x_block_;
    delete[] this->tmp_block_;
    delete[] this->A_block_;
    this->x_block_ = NULL;
    this->tmp_block_ = NULL;
    this->A_block_ = NULL;
    this->x_.Clear();
}

template <class OperatorType, class VectorType, typename ValueType>
void BlockPreconditioner<OperatorType, VectorType, ValueType>::ReleaseBuild_()
{
    log_debug(this, "BlockPreconditioner::ReleaseBuild_()", this->build_);

    if(this->build_ == false)
    {
        return;
    }

    // The solvers refer to the diagonal blocks as their operators, so their builds go before the
    // blocks are deleted.
    for(int i = 0; i < this->num_blocks_; ++i)
    {
        // A block solver that is itself composite keeps its configuration.
        Solver<OperatorType, VectorType, ValueType>::ReleaseBuildOf_(this->D_solver_[i]);
    }
    this->ReleaseBlocks_(true);

    this->build_ = false;
}

// Extracts and builds everything again, since the blocks are copies of the operator's entries. An
// external last block returns to A_last_ and from there into the new grid, with the values it had
// when it was set.
template <class OperatorType, class VectorType, typename ValueType>
void BlockPreconditioner<OperatorType, VectorType, ValueType>::ReBuildNumeric()
{
    log_debug(this, "BlockPreconditioner::ReBuildNumeric()", this->build_);

    velquin_assert(this->build_ == true);

    this->ReleaseBuild_();
    this->Build();
}

// Unlike ReleaseBuild_, this also clears the caller's solvers and drops sizes, ordering and
// external block, so Set is needed before another Build. Without a build it leaves the
// configuration alone.
template <class OperatorType, class VectorType, typename ValueType>
void BlockPreconditioner<OperatorType, VectorType, ValueType>::Clear()
{
    log_debug(this, "BlockPreconditioner::Clear()", this->build_);

    if(this->build_ == true)
    {
        for(int i = 0; i < this->num_blocks_; ++i)
        {
            this->D_solver_[i]->Clear();
            this->D_solver_[i] = NULL;
        }
        this->ReleaseBlocks_(false);
        this->ReleaseConfiguration_();
        this->permutation_.Clear();

        this->build_ = false;
    }
}

// Block forward substitution: block i solves with its right-hand side minus the sum of
// A_block_[i][j] times x_block_[j] over j < i. With 1x1 blocks, rows (2, 1) and (4, 5), right-hand
// side (2, 9) and exact block solvers, the first value is 2/2 = 1 and the second (9 - 4*1)/5 = 1.
// The entry 1 above the diagonal is ignored. The diagonal variant gives 9/5 = 1.8 for the second
// value.
template <class OperatorType, class VectorType, typename ValueType>
void BlockPreconditioner<OperatorType, VectorType, ValueType>::Solve(const VectorType& rhs,
                                                                     VectorType* x)
{
    log_debug(this, "BlockPreconditioner::Solve()", " #*# begin", (const void*)&rhs, x);

    velquin_assert(this->build_ == true);
    velquin_assert(x != NULL);

    bool permuted = this->permutation_.GetSize() > 0;
    // Points to the vector that the blocks are cut from and joined into: x itself, or x_ when a
    // permutation is set.
    VectorType* whole = x;
    if(permuted)
    {
        velquin_assert(this->permutation_.GetSize() == this->x_.GetSize());
        velquin_assert(this->op_->GetM() == this->x_.GetSize());
        velquin_assert(this->x_.GetSize() == x->GetSize());
        velquin_assert(this->x_.GetSize() == rhs.GetSize());

        this->x_.CopyFromPermute(rhs, this->permutation_);
        whole = &this->x_;
    }
    else
    {
        // The blocks cover the operator's rows only: a longer vector would pass.
        velquin_assert(this->op_->GetM() == x->GetSize());
        velquin_assert(this->op_->GetM() == rhs.GetSize());

        x->CopyFrom(rhs);
    }

    int64_t offset = 0;
    for(int i = 0; i < this->num_blocks_; ++i)
    {
        this->x_block_[i]->CopyFrom(*whole, offset, 0, this->block_sizes_[i]);
        offset += this->block_sizes_[i];
    }

    // Ascending order is required, because block i reads the finished solutions of the blocks
    // before it.
    for(int i = 0; i < this->num_blocks_; ++i)
    {
        if(this->diag_solve_ == false)
        {
            for(int j = 0; j < i; ++j)
            {
                this->A_block_[i][j]->ApplyAdd(*this->x_block_[j], static_cast<ValueType>(-1),
                                               this->x_block_[i]);
            }
        }
        this->D_solver_[i]->SolveZeroSol(*this->x_block_[i], this->tmp_block_[i]);
        // Puts the solution where later blocks and the final join look for it.
        this->x_block_[i]->CopyFrom(*this->tmp_block_[i]);
    }

    offset = 0;
    for(int i = 0; i < this->num_blocks_; ++i)
    {
        whole->CopyFrom(*this->x_block_[i], 0, offset, this->block_sizes_[i]);
        offset += this->block_sizes_[i];
    }
    if(permuted)
    {
        // Undoes the reordering done on entry. Without a permutation the join has already written
        // into x.
        x->CopyFromPermuteBackward(this->x_, this->permutation_);
    }

    log_debug(this, "BlockPreconditioner::Solve()", " #*# end");
}

template <class OperatorType, class VectorType, typename ValueType>
void BlockPreconditioner<OperatorType, VectorType, ValueType>::Print() const
{
    if(this->build_ == true)
    {
        LOG_INFO("BlockPreconditioner with " << this->num_blocks_ << " blocks:");
        for(int i = 0; i < this->num_blocks_; ++i)
        {
            this->D_solver_[i]->Print();
        }
    }
    else
    {
        LOG_INFO("BlockPreconditioner (I)LU preconditioner");
    }
}

// Has nothing to do before Build, which places the blocks, vectors and permutation on the
// operator's backend itself. Afterwards the solvers, their blocks and the vectors must move
// together, as Solve combines them.
template <class OperatorType, class VectorType, typename ValueType>
void BlockPreconditioner<OperatorType, VectorType, ValueType>::Move_(bool to_accel)
{
    if(this->build_ == false)
    {
        return;
    }

    for(int i = 0; i < this->num_blocks_; ++i)
    {
        if(to_accel)
        {
            this->x_block_[i]->MoveToAccelerator();
            this->tmp_block_[i]->MoveToAccelerator();
            this->D_solver_[i]->MoveToAccelerator();
        }
        else
        {
            this->x_block_[i]->MoveToHost();
            this->tmp_block_[i]->MoveToHost();
            this->D_solver_[i]->MoveToHost();
        }
        for(int j = 0; j < this->num_blocks_; ++j)
        {
            to_accel ? this->A_block_[i][j]->MoveToAccelerator()
                     : this->A_block_[i][j]->MoveToHost();
        }
    }
    to_accel ? this->permutation_.MoveToAccelerator() : this->permutation_.MoveToHost();
    to_accel ? this->x_.MoveToAccelerator() : this->x_.MoveToHost();
}

template <class OperatorType, class VectorType, typename ValueType>
void BlockPreconditioner<OperatorType, VectorType, ValueType>::MoveToHostLocalData_()
{
    log_debug(this, "BlockPreconditioner::MoveToHostLocalData_()", this->build_);

    this->Move_(false);
}

template <class OperatorType, class VectorType, typename ValueType>
void BlockPreconditioner<OperatorType, VectorType, ValueType>::MoveToAcceleratorLocalData_()
{
    log_debug(this, "BlockPreconditioner::MoveToAcceleratorLocalData_()", this->build_);

    this->Move_(true);
}

#define VELQUIN_SOLVER_CLASS BlockPreconditioner
VELQUIN_INSTANTIATE_MATRIX_PAIRS
#undef VELQUIN_SOLVER_CLASS
} // namespace velquin
