/*
 * Preconditions a system with a zero diagonal block by treating its two parts independently. Build
 * orders the rows that store a diagonal entry first, takes their block K, forms S = E diag(K)^-1 F
 * from the coupling blocks, and builds one caller-supplied solver on each. Solve permutes the
 * right-hand side, lets each solver handle its part from a zero start, and permutes the result
 * back. Set must precede Build and Build must precede Solve. Both solvers point at matrices stored
 * in this object, so the two sides have to be kept alive and released together.
 */
#include "solvers/preconditioners/preconditioner_saddlepoint.hpp"

#include "solvers/solver_pairs.hpp"

namespace velquin
{
template <class OperatorType, class VectorType, typename ValueType>
DiagJacobiSaddlePointPrecond<OperatorType, VectorType, ValueType>::DiagJacobiSaddlePointPrecond()
    : K_solver_(NULL), S_solver_(NULL), size_(0)
{
    log_debug(this, "DiagJacobiSaddlePointPrecond::DiagJacobiSaddlePointPrecond()");
}

template <class OperatorType, class VectorType, typename ValueType>
DiagJacobiSaddlePointPrecond<OperatorType, VectorType, ValueType>::~DiagJacobiSaddlePointPrecond()
{
    log_debug(this, "DiagJacobiSaddlePointPrecond::~DiagJacobiSaddlePointPrecond()");

    // Clear calls into both solvers if the object is built, so they must still exist. With local
    // variables this means declaring them before the preconditioner, as C++ destroys in reverse
    // order.
    this->Clear();
}

// Stores addresses only and takes no ownership. Build asserts that both are present, even when the
// system turns out to have no zero block.
template <class OperatorType, class VectorType, typename ValueType>
void DiagJacobiSaddlePointPrecond<OperatorType, VectorType, ValueType>::Set(
    Solver<OperatorType, VectorType, ValueType>& K_Solver,
    Solver<OperatorType, VectorType, ValueType>& S_Solver)
{
    log_debug(this, "DiagJacobiSaddlePointPrecond::Set()", (const void*)&K_Solver,
              (const void*)&S_Solver);

    this->K_solver_ = &K_Solver;
    this->S_solver_ = &S_Solver;
}

template <class OperatorType, class VectorType, typename ValueType>
void DiagJacobiSaddlePointPrecond<OperatorType, VectorType, ValueType>::Build()
{
    log_debug(this, "DiagJacobiSaddlePointPrecond::Build()", this->build_, " #*# begin");

    velquin_assert(this->build_ == false);
    this->build_ = true;
    velquin_assert(this->op_ != NULL);
    velquin_assert(this->K_solver_ != NULL);
    velquin_assert(this->S_solver_ != NULL);

    this->A_.CloneBackend(*this->op_);
    this->K_.CloneBackend(*this->op_);
    this->S_.CloneBackend(*this->op_);
    VectorType* vecs[] = {&this->x_,   &this->x_1_,   &this->x_2_,
                          &this->rhs_, &this->rhs_1_, &this->rhs_2_};
    for(VectorType* v : vecs)
    {
        v->CloneBackend(*this->op_);
    }
    // Copies the backend of x_, so it has to follow the loop above.
    this->permutation_.CloneBackend(this->x_);

    this->A_.CloneFrom(*this->op_);
    // Fills size_ with the number of rows in the leading block and permutation_ with the ordering
    // that brings them to the front.
    this->A_.ZeroBlockPermutation(this->size_, &this->permutation_);
    // Without a row that stores its diagonal there is no K block to scale by.
    velquin_assert(this->size_ > 0);
    this->A_.Permute(this->permutation_);

    int64_t M = this->A_.GetLocalM();
    int64_t N = this->A_.GetLocalN();
    int64_t s = this->size_;

    // These three serve only to form S_ and vanish when Build returns. K_ and S_ are members
    // because the solvers go on using them.
    OperatorType E, F;
    VectorType inv_K;
    E.CloneBackend(*this->op_);
    F.CloneBackend(*this->op_);
    inv_K.CloneBackend(*this->op_);

    // With 5 rows and s = 3, K is 3x3, F is 3x2 and E is 2x3. The trailing 2x2 block is not
    // extracted and plays no part in what follows.
    this->A_.ExtractSubMatrix(0, 0, s, s, &this->K_);
    this->A_.ExtractSubMatrix(0, s, s, N - s, &F);
    this->A_.ExtractSubMatrix(s, 0, M - s, s, &E);
    this->A_.Clear();

    this->K_solver_->SetOperator(this->K_);
    this->K_solver_->Build();

    // Only the diagonal of K is inverted, which keeps S_ sparse and cheap to form. The result
    // equals E K^-1 F just when K is itself diagonal.
    this->K_.ExtractInverseDiagonal(&inv_K);
    // Scales the columns of E before the product. With K = diag(2, 4), E = (1, 1) and F = (1, 1)^T
    // this gives E = (0.5, 0.25) and S = 0.75.
    E.DiagonalMatrixMult(inv_K);
    this->S_.MatrixMult(E, F);

    // Every row stores its diagonal: no zero block, no Schur solve.
    if(M > s)
    {
        this->S_solver_->SetOperator(this->S_);
        this->S_solver_->Build();
    }

    this->x_.Allocate("Permuted solution vector", this->op_->GetM());
    this->rhs_.Allocate("Permuted RHS vector", this->op_->GetM());
    this->x_1_.Allocate("Permuted solution vector", s);
    this->rhs_1_.Allocate("Permuted solution vector", s);
    // Both second-part vectors have length zero when there is no zero block; Solve then skips
    // them.
    this->x_2_.Allocate("Permuted solution vector", this->op_->GetM() - s);
    this->rhs_2_.Allocate("Permuted solution vector", this->op_->GetM() - s);

    log_debug(this, "DiagJacobiSaddlePointPrecond::Build()", this->build_, " #*# end");
}

// Drops what Build made but keeps both solver pointers and op_, so that ReBuildNumeric can call
// Build right afterwards. Calling it on an unbuilt object does nothing.
template <class OperatorType, class VectorType, typename ValueType>
void DiagJacobiSaddlePointPrecond<OperatorType, VectorType, ValueType>::ReleaseBuild_()
{
    log_debug(this, "DiagJacobiSaddlePointPrecond::ReleaseBuild_()", this->build_);

    if(this->build_ == false)
    {
        return;
    }

    OperatorType* mats[] = {&this->A_, &this->K_, &this->S_};
    for(OperatorType* m : mats)
    {
        m->Clear();
        m->ConvertToCSR();
    }
    VectorType* vecs[] = {&this->x_,   &this->x_1_,   &this->x_2_,
                          &this->rhs_, &this->rhs_1_, &this->rhs_2_};
    for(VectorType* v : vecs)
    {
        v->Clear();
    }
    this->permutation_.Clear();

    if(this->K_solver_ != NULL)
    {
        // Releases the solver's build instead of clearing it, which lets an iterative solver keep
        // its own preconditioner for the next Build.
        Solver<OperatorType, VectorType, ValueType>::ReleaseBuildOf_(this->K_solver_);
    }
    if(this->S_solver_ != NULL)
    {
        Solver<OperatorType, VectorType, ValueType>::ReleaseBuildOf_(this->S_solver_);
    }

    this->size_ = 0;
    this->build_ = false;
}

// A full new build, permutation included, since both block matrices depend on the operator's
// values.
template <class OperatorType, class VectorType, typename ValueType>
void DiagJacobiSaddlePointPrecond<OperatorType, VectorType, ValueType>::ReBuildNumeric()
{
    log_debug(this, "DiagJacobiSaddlePointPrecond::ReBuildNumeric()", this->build_);

    velquin_assert(this->build_ == true);

    this->ReleaseBuild_();
    this->Build();
}

template <class OperatorType, class VectorType, typename ValueType>
void DiagJacobiSaddlePointPrecond<OperatorType, VectorType, ValueType>::Clear()
{
    log_debug(this, "DiagJacobiSaddlePointPrecond::Clear()", this->build_);

    if(this->build_ == true)
    {
        // Clear on an iterative solver also detaches its preconditioner, so the caller has to
        // attach it again before reusing that solver. The pointers are reset last because
        // ReleaseBuild_ still goes through them.
        this->K_solver_->Clear();
        this->S_solver_->Clear();
        this->ReleaseBuild_();
        this->K_solver_ = NULL;
        this->S_solver_ = NULL;
    }
}

// The two partial solves do not exchange data, so neither has to wait for the other's result. With
// K = diag(2, 4), S = 0.75, exact solvers and a permuted rhs of (2, 4, 3), the permuted result is
// (1, 1, 4).
template <class OperatorType, class VectorType, typename ValueType>
void DiagJacobiSaddlePointPrecond<OperatorType, VectorType, ValueType>::Solve(const VectorType& rhs,
                                                                              VectorType* x)
{
    log_debug(this, "DiagJacobiSaddlePointPrecond::Solve()", " #*# begin", (const void*)&rhs, x);

    velquin_assert(this->build_ == true);
    velquin_assert(x != NULL);

    int64_t n = this->rhs_.GetLocalSize();
    int64_t s = this->size_;

    this->rhs_.CopyFromPermute(rhs, this->permutation_);

    // The solvers work on separate vectors of their own block size, hence the copies in and out of
    // the full-length rhs_ and x_.
    this->rhs_1_.CopyFrom(this->rhs_, 0, 0, s);
    this->K_solver_->SolveZeroSol(this->rhs_1_, &this->x_1_);
    this->x_.CopyFrom(this->x_1_, 0, 0, s);

    if(s < n)
    {
        this->rhs_2_.CopyFrom(this->rhs_, s, 0, n - s);
        this->S_solver_->SolveZeroSol(this->rhs_2_, &this->x_2_);
        this->x_.CopyFrom(this->x_2_, 0, s, n - s);
    }

    // Undoes the ordering applied to rhs, so the caller sees x in the operator's original row
    // order.
    x->CopyFromPermuteBackward(this->x_, this->permutation_);

    log_debug(this, "DiagJacobiSaddlePointPrecond::Solve()", " #*# end");
}

template <class OperatorType, class VectorType, typename ValueType>
void DiagJacobiSaddlePointPrecond<OperatorType, VectorType, ValueType>::Print() const
{
    if(this->build_ == true)
    {
        LOG_INFO("DiagJacobiSaddlePointPrecond preconditioner with "
                 << " ; S solver:");
        this->S_solver_->Print();
        LOG_INFO("and K solver:");
        this->K_solver_->Print();
    }
    else
    {
        LOG_INFO("DiagJacobiSaddlePointPrecond (I)LU preconditioner");
    }
}

// Also called before Build, when the matrices and vectors are still empty. The solver pointers are
// NULL until Set, hence the check in the last loop.
template <class OperatorType, class VectorType, typename ValueType>
void DiagJacobiSaddlePointPrecond<OperatorType, VectorType, ValueType>::Move_(bool to_accel)
{
    OperatorType* mats[] = {&this->A_, &this->K_, &this->S_};
    VectorType* vecs[] = {&this->x_,   &this->x_1_,   &this->x_2_,
                          &this->rhs_, &this->rhs_1_, &this->rhs_2_};
    for(OperatorType* m : mats)
    {
        to_accel ? m->MoveToAccelerator() : m->MoveToHost();
    }
    for(VectorType* v : vecs)
    {
        to_accel ? v->MoveToAccelerator() : v->MoveToHost();
    }
    to_accel ? this->permutation_.MoveToAccelerator() : this->permutation_.MoveToHost();

    Solver<OperatorType, VectorType, ValueType>* solvers[] = {this->K_solver_, this->S_solver_};
    for(Solver<OperatorType, VectorType, ValueType>* s : solvers)
    {
        if(s != NULL)
        {
            to_accel ? s->MoveToAccelerator() : s->MoveToHost();
        }
    }
}

template <class OperatorType, class VectorType, typename ValueType>
void DiagJacobiSaddlePointPrecond<OperatorType, VectorType, ValueType>::MoveToHostLocalData_()
{
    log_debug(this, "DiagJacobiSaddlePointPrecond::MoveToHostLocalData_()", this->build_);

    this->Move_(false);
}

template <class OperatorType, class VectorType, typename ValueType>
void DiagJacobiSaddlePointPrecond<OperatorType, VectorType,
                                  ValueType>::MoveToAcceleratorLocalData_()
{
    log_debug(this, "DiagJacobiSaddlePointPrecond::MoveToAcceleratorLocalData_()", this->build_);

    this->Move_(true);
}

#define VELQUIN_SOLVER_CLASS DiagJacobiSaddlePointPrecond
// Emits the class for the listed type combinations; without it the definitions in this source file
// would be missing at link time.
VELQUIN_INSTANTIATE_MATRIX_PAIRS
#undef VELQUIN_SOLVER_CLASS
} // namespace velquin
