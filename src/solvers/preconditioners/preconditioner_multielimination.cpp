/*
 * Solves a system approximately by block elimination. The rows of an independent set are ordered
 * first, which makes their block D diagonal, and the other rows form the reduced system AA = C - E
 * D^-1 F. Build permutes a copy of the operator, cuts it into blocks, forms AA and hands it to a
 * nested object of the same class or to the caller's solver. Solve runs forward elimination, the
 * reduced solve and back substitution in that ordering. Set must come before Build and Build
 * before Solve; ReleaseBuild_ undoes Build but keeps the settings.
 */
#include "solvers/preconditioners/preconditioner_multielimination.hpp"

#include "base/matrix_formats.hpp"
#include "solvers/solver_pairs.hpp"

namespace velquin
{
template <class OperatorType, class VectorType, typename ValueType>
MultiElimination<OperatorType, VectorType, ValueType>::MultiElimination()
    : AA_nrow_(0), AA_nnz_(0), op_mat_format_(false), precond_mat_format_(CSR),
      format_block_dim_(0), AA_me_(NULL), AA_solver_(NULL), level_(-1), drop_off_(0), size_(0)
{
    log_debug(this, "MultiElimination::MultiElimination()");
}

template <class OperatorType, class VectorType, typename ValueType>
MultiElimination<OperatorType, VectorType, ValueType>::~MultiElimination()
{
    log_debug(this, "MultiElimination::~MultiElimination()");

    // Needed here because the base destructor only resets pointers. Clearing a built object
    // reaches into the last-block solver, so that solver must still exist at this point.
    this->Clear();
}

template <class OperatorType, class VectorType, typename ValueType>
int MultiElimination<OperatorType, VectorType, ValueType>::GetSizeDiagBlock() const
{
    return this->size_;
}

template <class OperatorType, class VectorType, typename ValueType>
int MultiElimination<OperatorType, VectorType, ValueType>::GetLevel() const
{
    return this->level_;
}

// Keeps only the address of AA_Solver, which stays the caller's and must outlive the build. The
// level counts the reductions: with 3, Build nests objects of level 2 and 1, and the one at level
// 1 hands its block to the solver. Level 0 takes the same path as level 1.
template <class OperatorType, class VectorType, typename ValueType>
void MultiElimination<OperatorType, VectorType, ValueType>::Set(
    Solver<OperatorType, VectorType, ValueType>& AA_Solver, int level, double drop_off)
{
    log_debug(this, "MultiElimination::Set()", (const void*)&AA_Solver, level, drop_off);

    velquin_assert(level >= 0);

    this->level_ = level;
    this->AA_solver_ = &AA_Solver;
    this->drop_off_ = drop_off;
}

// Only records the request. Build does the conversion at its end, so a call on a built object
// shows its effect after the next build.
template <class OperatorType, class VectorType, typename ValueType>
void MultiElimination<OperatorType, VectorType, ValueType>::SetPrecondMatrixFormat(
    unsigned int mat_format, int blockdim)
{
    log_debug(this, "MultiElimination::SetPrecondMatrixFormat()", mat_format, blockdim);

    this->op_mat_format_ = true;
    this->precond_mat_format_ = mat_format;
    this->format_block_dim_ = blockdim;
}

template <class OperatorType, class VectorType, typename ValueType>
void MultiElimination<OperatorType, VectorType, ValueType>::Build()
{
    log_debug(this, "MultiElimination::Build()", this->build_, " #*# begin");

    velquin_assert(this->build_ == false);
    this->build_ = true;
    velquin_assert(this->op_ != NULL);
    velquin_assert(this->AA_solver_ != NULL);

    this->A_.CloneBackend(*this->op_);
    this->D_.CloneBackend(*this->op_);
    this->E_.CloneBackend(*this->op_);
    this->F_.CloneBackend(*this->op_);
    this->C_.CloneBackend(*this->op_);
    this->AA_.CloneBackend(*this->op_);
    this->x_.CloneBackend(*this->op_);
    this->x_1_.CloneBackend(*this->op_);
    this->x_2_.CloneBackend(*this->op_);
    this->rhs_.CloneBackend(*this->op_);
    this->rhs_2_.CloneBackend(*this->op_);
    this->inv_vec_D_.CloneBackend(*this->op_);
    // The permutation takes its backend from x_, so x_ has to be placed first.
    this->permutation_.CloneBackend(this->x_);

    this->A_.CloneFrom(*this->op_);
    // Returns the set size in size_ and the ordering in permutation_. No two rows of an
    // independent set are coupled, so after Permute the leading s x s block has entries on its
    // diagonal only.
    this->A_.MaximalIndependentSet(this->size_, &this->permutation_);
    this->A_.Permute(this->permutation_);

    int64_t M = this->A_.GetLocalM();
    int64_t N = this->A_.GetLocalN();
    int64_t s = this->size_;

    // With 5 rows and s = 2, D is 2x2, F is 2x3, E is 3x2 and C is 3x3. The permuted copy is
    // dropped once the four blocks are cut out.
    this->A_.ExtractSubMatrix(0, 0, s, s, &this->D_);
    this->A_.ExtractSubMatrix(0, s, s, N - s, &this->F_);
    this->A_.ExtractSubMatrix(s, 0, M - s, s, &this->E_);
    this->A_.ExtractSubMatrix(s, s, M - s, N - s, &this->C_);
    this->A_.Clear();

    this->D_.ExtractInverseDiagonal(&this->inv_vec_D_);
    // Scales the columns of E, one per entry of the inverse diagonal, so from here on E_ holds E
    // D^-1. Solve counts on this and multiplies E_ with the unscaled first part of the right-hand
    // side.
    this->E_.DiagonalMatrixMult(this->inv_vec_D_);

    this->AA_.MatrixMult(this->E_, this->F_);
    // The product takes the format of E and F, which are rectangular unless the
    // set is half the rows and so stay CSR where the operator's format holds
    // square matrices only (MCSR): C joins the product's format.
    if(this->C_.GetFormat() != this->AA_.GetFormat()
       || this->C_.GetBlockDimension() != this->AA_.GetBlockDimension())
    {
        this->C_.ConvertTo(this->AA_.GetFormat(), this->AA_.GetBlockDimension());
    }
    // Turns the product into C - E D^-1 F. For D = diag(2, 4), E = (1, 1), F = (1, 1)^T and C = 5
    // the product is 0.5 + 0.25 = 0.75, and AA becomes 4.25.
    this->AA_.MatrixAdd(this->C_, static_cast<ValueType>(-1), static_cast<ValueType>(1), true);
    this->C_.Clear();

    // Dropping entries makes the reduced system sparser but inexact. A tolerance of zero or less
    // leaves it whole.
    if(this->drop_off_ > 0)
    {
        this->AA_.Compress(this->drop_off_);
    }

    // Taken after the dropping and before AA_ may be emptied below, since Print reports both
    // numbers later.
    this->AA_nrow_ = this->AA_.GetLocalM();
    this->AA_nnz_ = this->AA_.GetLocalNnz();

    // An independent set of every row leaves no Schur complement to solve.
    if(this->AA_nrow_ > 0)
    {
        if(this->level_ >= 2)
        {
            // The nested object is owned here and deleted in ReleaseBuild_. It gets one level less
            // each time, so the nesting ends at level 1 at the latest.
            this->AA_me_ = new MultiElimination<OperatorType, VectorType, ValueType>;
            this->AA_me_->SetOperator(this->AA_);
            this->AA_me_->Set(*this->AA_solver_, this->level_ - 1, this->drop_off_);
            this->AA_me_->Build();
        }
        else
        {
            // The solver keeps a pointer to AA_, so on this path the block must stay filled as
            // long as the build lasts.
            this->AA_solver_->SetOperator(this->AA_);
            this->AA_solver_->Build();
        }
    }

    this->x_.Allocate("Permuted solution vector", this->op_->GetM());
    this->rhs_.Allocate("Permuted RHS vector", this->op_->GetM());
    this->x_1_.Allocate("Permuted solution vector", s);
    this->x_2_.Allocate("Permuted solution vector", this->op_->GetM() - s);
    this->rhs_2_.Allocate("Permuted solution vector", this->op_->GetM() - s);

    if(this->level_ >= 2)
    {
        // The nested object has cut its blocks out of its own copy and no longer needs this one.
        // Its op_ now points to an empty matrix, so its Solve must take the sizes from its vectors
        // and not from op_.
        this->AA_.Clear();
    }

    if(this->op_mat_format_ == true)
    {
        // Done last, so that the product above and the system passed on do not depend on the
        // chosen format.
        this->A_.ConvertTo(this->precond_mat_format_, this->format_block_dim_);
        this->D_.ConvertTo(this->precond_mat_format_, this->format_block_dim_);
        this->E_.ConvertTo(this->precond_mat_format_, this->format_block_dim_);
        this->F_.ConvertTo(this->precond_mat_format_, this->format_block_dim_);
    }

    log_debug(this, "MultiElimination::Build()", this->build_, " #*# end");
}

template <class OperatorType, class VectorType, typename ValueType>
void MultiElimination<OperatorType, VectorType, ValueType>::ReleaseBuild_()
{
    log_debug(this, "MultiElimination::ReleaseBuild_()", this->build_);

    if(this->build_ == false)
    {
        return;
    }

    OperatorType* blocks[] = {&this->A_, &this->D_, &this->C_, &this->E_, &this->F_, &this->AA_};
    for(OperatorType* b : blocks)
    {
        // Emptied first, so the return to CSR has no entries to convert and the next Build does
        // not inherit the chosen format.
        b->Clear();
        b->ConvertToCSR();
    }
    this->AA_nrow_ = 0;
    this->AA_nnz_ = 0;

    this->x_.Clear();
    this->x_1_.Clear();
    this->x_2_.Clear();
    this->rhs_.Clear();
    this->rhs_2_.Clear();
    this->inv_vec_D_.Clear();
    this->permutation_.Clear();

    if(this->AA_me_ != NULL)
    {
        // The deepest level releases the last-block solver.
        this->AA_me_->ReleaseBuild_();
        // The release above has already reset build_, so the Clear in the destructor finds nothing
        // to do.
        delete this->AA_me_;
        this->AA_me_ = NULL;
    }
    else if(this->AA_solver_ != NULL)
    {
        Solver<OperatorType, VectorType, ValueType>::ReleaseBuildOf_(this->AA_solver_);
    }

    this->size_ = 0;
    this->build_ = false;
}

// Repeats the whole Build, including the search for the independent set. The release must come
// first because Build asserts an unbuilt object; it leaves the operator and settings in place.
template <class OperatorType, class VectorType, typename ValueType>
void MultiElimination<OperatorType, VectorType, ValueType>::ReBuildNumeric()
{
    log_debug(this, "MultiElimination::ReBuildNumeric()", this->build_);

    velquin_assert(this->build_ == true);

    this->ReleaseBuild_();
    this->Build();
}

// Goes further than ReleaseBuild_ by forgetting the settings too, so Set is needed before the next
// Build. An object that was set but not built keeps them.
template <class OperatorType, class VectorType, typename ValueType>
void MultiElimination<OperatorType, VectorType, ValueType>::Clear()
{
    log_debug(this, "MultiElimination::Clear()", this->build_);

    if(this->build_ == true)
    {
        // The last-block solver is the caller's: released by the deepest level,
        // with one level as with more, so it keeps its own preconditioner.
        this->ReleaseBuild_();

        this->level_ = -1;
        this->drop_off_ = 0;
        this->AA_solver_ = NULL;
        this->op_mat_format_ = false;
        this->precond_mat_format_ = CSR;
        this->format_block_dim_ = 0;
    }
}

// With the numbers from Build and rhs = (3, 5, 7): the second part becomes 7 - (0.5 * 3 + 0.25 *
// 5) = 4.25, the reduced solve gives x_2 = 4.25 / 4.25 = 1, and the first part becomes ((3 - 1) /
// 2, (5 - 1) / 4) = (1, 1).
template <class OperatorType, class VectorType, typename ValueType>
void MultiElimination<OperatorType, VectorType, ValueType>::Solve(const VectorType& rhs,
                                                                  VectorType* x)
{
    log_debug(this, "MultiElimination::Solve()", " #*# begin", (const void*)&rhs, x);

    velquin_assert(this->build_ == true);
    velquin_assert(x != NULL);

    int64_t n = this->rhs_.GetLocalSize();
    int64_t s = this->size_;

    this->rhs_.CopyFromPermute(rhs, this->permutation_);

    if(s < n)
    {
        // x_1_ starts out as the first part of the right-hand side and is turned into the solution
        // in place further down.
        this->x_1_.CopyFrom(this->rhs_, 0, 0, s);
        this->rhs_2_.CopyFrom(this->rhs_, s, 0, n - s);

        this->E_.ApplyAdd(this->x_1_, static_cast<ValueType>(-1), &this->rhs_2_);

        if(this->AA_me_ != NULL)
        {
            this->AA_me_->SolveZeroSol(this->rhs_2_, &this->x_2_);
        }
        else
        {
            this->AA_solver_->SolveZeroSol(this->rhs_2_, &this->x_2_);
        }

        // Back substitution needs x_2_ finished. The inverse diagonal comes after the subtraction,
        // because F_ was not scaled in Build.
        this->F_.ApplyAdd(this->x_2_, static_cast<ValueType>(-1), &this->x_1_);
        this->x_1_.PointWiseMult(this->inv_vec_D_);

        this->x_.CopyFrom(this->x_1_, 0, 0, s);
        this->x_.CopyFrom(this->x_2_, 0, s, n - s);
    }
    else
    {
        // Every row is in the independent set: a diagonal solve.
        this->x_.PointWiseMult(this->inv_vec_D_, this->rhs_);
    }

    x->CopyFromPermuteBackward(this->x_, this->permutation_);

    log_debug(this, "MultiElimination::Solve()", " #*# end");
}

template <class OperatorType, class VectorType, typename ValueType>
void MultiElimination<OperatorType, VectorType, ValueType>::Print() const
{
    if(this->build_ == true)
    {
        LOG_INFO("MultiElimination (I)LU preconditioner with "
                 << this->level_ << " levels; diagonal size = " << this->size_ << " ; drop tol  = "
                 << this->drop_off_ << " ; last-block size = " << this->AA_nrow_
                 << " ; last-block nnz = " << this->AA_nnz_ << " ; last-block solver:");
        if(this->AA_me_ != NULL)
        {
            this->AA_me_->Print();
        }
        else
        {
            this->AA_solver_->Print();
        }
    }
    else
    {
        LOG_INFO("MultiElimination (I)LU preconditioner");
    }
}

// Reached from the base class's MoveToHost and MoveToAccelerator through the two hooks below. It
// does not ask for build_, so a solver given to Set moves along even before Build.
template <class OperatorType, class VectorType, typename ValueType>
void MultiElimination<OperatorType, VectorType, ValueType>::Move_(bool to_accel)
{
    OperatorType* mats[] = {&this->A_, &this->D_, &this->E_, &this->F_, &this->C_, &this->AA_};
    VectorType* vecs[] = {&this->x_,   &this->x_1_,   &this->x_2_,
                          &this->rhs_, &this->rhs_2_, &this->inv_vec_D_};
    for(OperatorType* m : mats)
    {
        to_accel ? m->MoveToAccelerator() : m->MoveToHost();
    }
    for(VectorType* v : vecs)
    {
        to_accel ? v->MoveToAccelerator() : v->MoveToHost();
    }
    to_accel ? this->permutation_.MoveToAccelerator() : this->permutation_.MoveToHost();

    if(this->AA_me_ != NULL)
    {
        to_accel ? this->AA_me_->MoveToAccelerator() : this->AA_me_->MoveToHost();
    }
    if(this->AA_solver_ != NULL)
    {
        to_accel ? this->AA_solver_->MoveToAccelerator() : this->AA_solver_->MoveToHost();
    }
}

template <class OperatorType, class VectorType, typename ValueType>
void MultiElimination<OperatorType, VectorType, ValueType>::MoveToHostLocalData_()
{
    log_debug(this, "MultiElimination::MoveToHostLocalData_()", this->build_);

    this->Move_(false);
}

template <class OperatorType, class VectorType, typename ValueType>
void MultiElimination<OperatorType, VectorType, ValueType>::MoveToAcceleratorLocalData_()
{
    log_debug(this, "MultiElimination::MoveToAcceleratorLocalData_()", this->build_);

    this->Move_(true);
}

#define VELQUIN_SOLVER_CLASS MultiElimination
// The member templates are defined in this source file, so other files can link only against the
// type combinations instantiated here.
VELQUIN_INSTANTIATE_MATRIX_PAIRS
#undef VELQUIN_SOLVER_CLASS
} // namespace velquin
