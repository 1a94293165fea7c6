/*
 * Splits the rows into contiguous blocks, widens each by an overlap and solves the blocks
 * independently with solvers supplied by the caller. Set stores this configuration, Build extracts
 * a diagonal submatrix per block and builds its solver, and Solve cuts rhs into blocks, solves
 * them and joins the answers. AS adds overlapping answers and weights each row, while RAS takes
 * each row from the block that owns it. Configuration and built data are released separately, so
 * that a rebuild can keep the first.
 */
#include "solvers/preconditioners/preconditioner_as.hpp"

#include "solvers/solver_pairs.hpp"
#include "utils/allocate_free.hpp"

#include <algorithm>
#include <limits>

namespace velquin
{
namespace
{
// The rows block i owns: n / num_blocks each, the last block up to n.
void owned_rows(int n, int num_blocks, int i, int& begin, int& end)
{
    // For n = 10 and 3 blocks, size is 3 and the ranges are [0, 3), [3, 6) and [6, 10): the last
    // takes the remainder. Build asserts num_blocks <= n, which keeps size at 1 or more and each
    // range non-empty.
    int size = n / num_blocks;
    begin = i * size;
    end = (i == num_blocks - 1) ? n : (i + 1) * size;
}
} // namespace

template <class OperatorType, class VectorType, typename ValueType>
AS<OperatorType, VectorType, ValueType>::AS()
    : num_blocks_(0), overlap_(-1), pos_(NULL), sizes_(NULL), local_precond_(NULL),
      local_mat_(NULL), r_(NULL), z_(NULL)
{
    log_debug(this, "AS::AS()");
}

// Clear acts only on a built object, so the configuration of one that was Set but not built is
// released separately. For a built one Clear also calls the local solvers, so they must still
// exist here.
template <class OperatorType, class VectorType, typename ValueType>
AS<OperatorType, VectorType, ValueType>::~AS()
{
    log_debug(this, "AS::~AS()");

    this->Clear();
    this->ReleaseConfiguration_();
}

// Deletes the array of pointers but not the solvers, which stay the caller's. The values 0 and -1
// fail Build's assertions until Set is called again. Built data must be released before this, as
// that loop needs num_blocks_ and local_precond_.
template <class OperatorType, class VectorType, typename ValueType>
void AS<OperatorType, VectorType, ValueType>::ReleaseConfiguration_()
{
    free_host(&this->pos_);
    free_host(&this->sizes_);
    delete[] this->local_precond_;
    this->local_precond_ = NULL;
    this->num_blocks_ = 0;
    this->overlap_ = -1;
}

// Copies the pointers, so the caller's array may go after the call, but the solvers must outlive
// their use here. Each block needs its own solver: one passed twice would end up with the later
// block's matrix. Clear comes first because built data is sized by the old block count.
template <class OperatorType, class VectorType, typename ValueType>
void AS<OperatorType, VectorType, ValueType>::Set(
    int nb, int overlap, Solver<OperatorType, VectorType, ValueType>** preconds)
{
    log_debug(this, "AS::Set()", nb, overlap, preconds);

    this->Clear();
    velquin_assert(nb > 0);
    velquin_assert(overlap >= 0);
    velquin_assert(preconds != NULL);
    for(int i = 0; i < nb; ++i)
    {
        velquin_assert(preconds[i] != NULL);
    }
    this->ReleaseConfiguration_();

    this->num_blocks_ = nb;
    this->overlap_ = overlap;
    allocate_host(nb, &this->pos_);
    allocate_host(nb, &this->sizes_);
    this->local_precond_ = new Solver<OperatorType, VectorType, ValueType>*[nb];
    for(int i = 0; i < nb; ++i)
    {
        this->local_precond_[i] = preconds[i];
    }
}

template <class OperatorType, class VectorType, typename ValueType>
void AS<OperatorType, VectorType, ValueType>::Build()
{
    log_debug(this, "AS::Build()", this->build_, " #*# begin");

    // Clear would drop the configuration as well, and the assertions below would then fail.
    if(this->build_ == true)
    {
        this->ReleaseBuild_();
    }

    velquin_assert(this->op_ != NULL);
    velquin_assert(this->num_blocks_ > 0);
    velquin_assert(this->overlap_ >= 0);
    velquin_assert(this->local_precond_ != NULL);
    velquin_assert(this->op_->GetLocalM() <= std::numeric_limits<int>::max());
    int n = static_cast<int>(this->op_->GetLocalM());
    velquin_assert(this->num_blocks_ <= n);

    for(int i = 0; i < this->num_blocks_; ++i)
    {
        int begin, end;
        owned_rows(n, this->num_blocks_, i, begin, end);
        // Widens the range on both sides and clips it to the matrix. With n = 10, 3 blocks and
        // overlap 1 the blocks become [0, 4), [2, 7) and [5, 10), so pos_ is 0 2 5 and sizes_ is 4
        // 5 5.
        begin = std::max(begin - this->overlap_, 0);
        end = std::min(end + this->overlap_, n);
        this->pos_[i] = begin;
        this->sizes_[i] = end - begin;
    }

    // Each row's weight: one over the number of blocks covering it.
    this->weight_.MoveToHost();
    this->weight_.Allocate("Overlapping weights", this->op_->GetM());
    this->weight_.Zeros();
    // Takes the array out of the vector to count by index and hands it back below. The indexing
    // needs host memory, so the vector joins the operator's backend only once it is filled.
    ValueType* w = NULL;
    this->weight_.LeaveDataPtr(&w);
    for(int i = 0; i < this->num_blocks_; ++i)
    {
        for(int k = this->pos_[i]; k < this->pos_[i] + this->sizes_[i]; ++k)
        {
            w[k] += static_cast<ValueType>(1);
        }
    }
    // The owned ranges cover all rows, so no count is zero. In the example, rows 2, 3, 5 and 6 lie
    // in two blocks and get 0.5, the others 1.
    for(int k = 0; k < n; ++k)
    {
        w[k] = static_cast<ValueType>(1) / w[k];
    }
    this->weight_.SetDataPtr(&w, "Overlapping weights", n);
    this->weight_.CloneBackend(*this->op_);

    this->local_mat_ = new OperatorType*[this->num_blocks_];
    this->r_ = new VectorType*[this->num_blocks_];
    this->z_ = new VectorType*[this->num_blocks_];

    for(int i = 0; i < this->num_blocks_; ++i)
    {
        this->r_[i] = new VectorType;
        this->r_[i]->CloneBackend(*this->op_);
        this->r_[i]->Allocate("AS residual vector", this->sizes_[i]);

        this->z_[i] = new VectorType;
        this->z_[i]->CloneBackend(*this->op_);
        this->z_[i]->Allocate("AS residual vector", this->sizes_[i]);

        this->local_mat_[i] = new OperatorType;
        this->local_mat_[i]->CloneBackend(*this->op_);
        this->op_->ExtractSubMatrix(this->pos_[i], this->pos_[i], this->sizes_[i], this->sizes_[i],
                                    this->local_mat_[i]);

        // The solver works on the submatrix from here on, so local_mat_[i] has to stay alive until
        // the solver's build is released.
        this->local_precond_[i]->SetOperator(*this->local_mat_[i]);
        this->local_precond_[i]->Build();
    }

    // Set last, since ReleaseBuild_ and Move_ take it to mean that all the per-block arrays exist.
    this->build_ = true;

    log_debug(this, "AS::Build()", this->build_, " #*# end");
}

template <class OperatorType, class VectorType, typename ValueType>
void AS<OperatorType, VectorType, ValueType>::ReleaseBuild_()
{
    log_debug(this, "AS::ReleaseBuild_()", this->build_);

    if(this->build_ == false)
    {
        return;
    }

    this->weight_.Clear();
    // The local solver lets go of its build before its matrix is deleted, as it was set up on that
    // matrix.
    for(int i = 0; i < this->num_blocks_; ++i)
    {
        // A local solver that is itself composite keeps its configuration.
        Solver<OperatorType, VectorType, ValueType>::ReleaseBuildOf_(this->local_precond_[i]);
        delete this->r_[i];
        delete this->z_[i];
        delete this->local_mat_[i];
    }
    delete[] this->local_mat_;
    delete[] this->r_;
    delete[] this->z_;
    this->local_mat_ = NULL;
    this->r_ = NULL;
    this->z_ = NULL;

    this->build_ = false;
}

// The submatrices are extracted anew, so that changed operator values reach the local solvers;
// this is a full Build with the same configuration.
template <class OperatorType, class VectorType, typename ValueType>
void AS<OperatorType, VectorType, ValueType>::ReBuildNumeric()
{
    log_debug(this, "AS::ReBuildNumeric()", this->build_);

    velquin_assert(this->build_ == true);

    this->ReleaseBuild_();
    this->Build();
}

// Goes further than ReleaseBuild_: it clears the local solvers too and forgets the configuration,
// so Set must come before the next Build. Without a Build it does nothing, and the configuration
// stays.
template <class OperatorType, class VectorType, typename ValueType>
void AS<OperatorType, VectorType, ValueType>::Clear()
{
    log_debug(this, "AS::Clear()", this->build_);

    if(this->build_ == true)
    {
        for(int i = 0; i < this->num_blocks_; ++i)
        {
            this->local_precond_[i]->Clear();
        }
        this->ReleaseBuild_();
        for(int i = 0; i < this->num_blocks_; ++i)
        {
            this->local_precond_[i] = NULL;
        }
        this->ReleaseConfiguration_();
    }
}

// Shared by AS and RAS, which differ only in how they join the z_i. Block i reads rows pos_i to
// pos_i + sizes_i - 1 of rhs, overlap included, and leaves its answer in z_[i] in local numbering.
template <class OperatorType, class VectorType, typename ValueType>
void AS<OperatorType, VectorType, ValueType>::SolveBlocks_(const VectorType& rhs)
{
    for(int i = 0; i < this->num_blocks_; ++i)
    {
        this->r_[i]->CopyFrom(rhs, this->pos_[i], 0, this->sizes_[i]);
    }
    for(int i = 0; i < this->num_blocks_; ++i)
    {
        this->local_precond_[i]->SolveZeroSol(*this->r_[i], this->z_[i]);
    }
}

template <class OperatorType, class VectorType, typename ValueType>
void AS<OperatorType, VectorType, ValueType>::Solve(const VectorType& rhs, VectorType* x)
{
    log_debug(this, "AS::Solve()", " #*# begin", (const void*)&rhs, x);

    velquin_assert(this->build_ == true);
    velquin_assert(x != NULL);
    velquin_assert(x != &rhs);
    // The blocks read and write only their own rows: a longer vector would pass.
    velquin_assert(rhs.GetSize() == this->op_->GetM());
    velquin_assert(x->GetSize() == this->op_->GetM());

    this->SolveBlocks_(rhs);

    // The blocks are added into x, so it must start at zero. In the example, row 2 receives z_0[2]
    // + z_1[0], and its weight 0.5 turns the sum into an average.
    x->Zeros();
    for(int i = 0; i < this->num_blocks_; ++i)
    {
        x->ScaleAddScale(static_cast<ValueType>(1), *this->z_[i], static_cast<ValueType>(1), 0,
                         this->pos_[i], this->sizes_[i]);
    }
    x->PointWiseMult(this->weight_);

    log_debug(this, "AS::Solve()", " #*# end");
}

template <class OperatorType, class VectorType, typename ValueType>
void AS<OperatorType, VectorType, ValueType>::PrintBlocks_() const
{
    if(this->build_ == true)
    {
        LOG_INFO(" number of blocks = " << this->num_blocks_ << "; overlap = " << this->overlap_
                                        << "; block preconditioner:");
        // Prints the solver of block 0 only; the other blocks may have different ones. A built
        // object has at least one block, so the index is valid.
        this->local_precond_[0]->Print();
    }
}

template <class OperatorType, class VectorType, typename ValueType>
void AS<OperatorType, VectorType, ValueType>::Print() const
{
    LOG_INFO("Additive Schwarz preconditioner");
    this->PrintBlocks_();
}

template <class OperatorType, class VectorType, typename ValueType>
void AS<OperatorType, VectorType, ValueType>::Move_(bool to_accel)
{
    // Before Build the per-block arrays are NULL, and there is nothing to move.
    if(this->build_ == false)
    {
        return;
    }

    if(to_accel)
    {
        this->weight_.MoveToAccelerator();
    }
    else
    {
        this->weight_.MoveToHost();
    }
    for(int i = 0; i < this->num_blocks_; ++i)
    {
        if(to_accel)
        {
            this->local_precond_[i]->MoveToAccelerator();
            this->r_[i]->MoveToAccelerator();
            this->z_[i]->MoveToAccelerator();
            this->local_mat_[i]->MoveToAccelerator();
        }
        else
        {
            this->local_precond_[i]->MoveToHost();
            this->r_[i]->MoveToHost();
            this->z_[i]->MoveToHost();
            this->local_mat_[i]->MoveToHost();
        }
    }
}

template <class OperatorType, class VectorType, typename ValueType>
void AS<OperatorType, VectorType, ValueType>::MoveToHostLocalData_()
{
    log_debug(this, "AS::MoveToHostLocalData_()", this->build_);

    this->Move_(false);
}

template <class OperatorType, class VectorType, typename ValueType>
void AS<OperatorType, VectorType, ValueType>::MoveToAcceleratorLocalData_()
{
    log_debug(this, "AS::MoveToAcceleratorLocalData_()", this->build_);

    this->Move_(true);
}

template <class OperatorType, class VectorType, typename ValueType>
RAS<OperatorType, VectorType, ValueType>::RAS()
{
    log_debug(this, "RAS::RAS()");
}

// Releases nothing itself: the AS destructor runs next and frees the shared state.
template <class OperatorType, class VectorType, typename ValueType>
RAS<OperatorType, VectorType, ValueType>::~RAS()
{
    log_debug(this, "RAS::~RAS()");
}

template <class OperatorType, class VectorType, typename ValueType>
void RAS<OperatorType, VectorType, ValueType>::Print() const
{
    LOG_INFO("Restricted Additive Schwarz preconditioner");
    this->PrintBlocks_();
}

template <class OperatorType, class VectorType, typename ValueType>
void RAS<OperatorType, VectorType, ValueType>::Solve(const VectorType& rhs, VectorType* x)
{
    log_debug(this, "RAS::Solve()", " #*# begin", (const void*)&rhs, x);

    velquin_assert(this->build_ == true);
    velquin_assert(x != NULL);
    velquin_assert(x != &rhs);
    velquin_assert(this->op_->GetLocalM() <= std::numeric_limits<int>::max());
    velquin_assert(rhs.GetSize() == this->op_->GetM());
    velquin_assert(x->GetSize() == this->op_->GetM());

    this->SolveBlocks_(rhs);

    // The owned rows of all blocks cover every row once: no zeroing, no weights.
    int n = static_cast<int>(this->op_->GetLocalM());
    for(int i = 0; i < this->num_blocks_; ++i)
    {
        int begin, end;
        owned_rows(n, this->num_blocks_, i, begin, end);
        // The offset skips the overlap in front of the owned rows. In the example, block 1 owns
        // rows 3 to 5 and starts at row 2, so z_1[1] to z_1[3] go to x[3] to x[5]. The ranges come
        // from the same function as in Build, which keeps the offset from being negative.
        x->CopyFrom(*this->z_[i], begin - this->pos_[i], begin, end - begin);
    }

    log_debug(this, "RAS::Solve()", " #*# end");
}

#define VELQUIN_SOLVER_CLASS AS
VELQUIN_INSTANTIATE_MATRIX_PAIRS
#undef VELQUIN_SOLVER_CLASS
#define VELQUIN_SOLVER_CLASS RAS
VELQUIN_INSTANTIATE_MATRIX_PAIRS
#undef VELQUIN_SOLVER_CLASS
} // namespace velquin
