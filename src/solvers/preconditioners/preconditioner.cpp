/*
 * Approximates the inverse of an operator by its diagonal, by triangular sweeps, by incomplete
 * factors or by a rotating list of other solvers. They share a life cycle: Build prepares data
 * from op_ and sets build_, Solve asserts build_ and maps rhs to x, Clear returns to the unbuilt
 * state. Stored triangular matrices go through the tri_ helpers, whose analysis is dropped and
 * redone around a move between host and accelerator. GS and SGS can solve with a lent operator
 * directly and switch to a private copy when that is not possible.
 */
#include "solvers/preconditioners/preconditioner.hpp"

#include "solvers/solver_pairs.hpp"
#include "solvers/triangular_solves.hpp"
#include "utils/allocate_free.hpp"

#include <string>

namespace velquin
{
template <class OperatorType, class VectorType, typename ValueType>
Preconditioner<OperatorType, VectorType, ValueType>::Preconditioner()
{
    log_debug(this, "Preconditioner::Preconditioner()");
}

// Releases nothing itself. By the time it runs the derived part is gone, which is why the
// subclasses here call Clear in their own destructors.
template <class OperatorType, class VectorType, typename ValueType>
Preconditioner<OperatorType, VectorType, ValueType>::~Preconditioner()
{
    log_debug(this, "Preconditioner::~Preconditioner()");
}

// Forwards to Solve without zeroing x, so a subclass whose Solve reads x as a starting guess has
// to override this.
template <class OperatorType, class VectorType, typename ValueType>
void Preconditioner<OperatorType, VectorType, ValueType>::SolveZeroSol(const VectorType& rhs,
                                                                       VectorType*       x)
{
    log_debug(this, "Preconditioner::SolveZeroSol()", (const void*)&rhs, x);

    this->Solve(rhs, x);
}

// Does nothing, so a subclass stays silent at this hook unless it overrides it; the same holds for
// PrintEnd_.
template <class OperatorType, class VectorType, typename ValueType>
void Preconditioner<OperatorType, VectorType, ValueType>::PrintStart_() const
{
}

template <class OperatorType, class VectorType, typename ValueType>
void Preconditioner<OperatorType, VectorType, ValueType>::PrintEnd_() const
{
}

template <class OperatorType, class VectorType, typename ValueType>
Jacobi<OperatorType, VectorType, ValueType>::Jacobi()
{
    log_debug(this, "Jacobi::Jacobi()");
}

template <class OperatorType, class VectorType, typename ValueType>
Jacobi<OperatorType, VectorType, ValueType>::~Jacobi()
{
    log_debug(this, "Jacobi::~Jacobi()");

    // The base destructor does no cleanup, so the diagonal is released here.
    this->Clear();
}

template <class OperatorType, class VectorType, typename ValueType>
void Jacobi<OperatorType, VectorType, ValueType>::Print() const
{
    LOG_INFO("Jacobi preconditioner");
}

// Extracts the inverted diagonal once, so that Solve is a single elementwise product. Calling it
// on a built object starts over from a cleared state.
template <class OperatorType, class VectorType, typename ValueType>
void Jacobi<OperatorType, VectorType, ValueType>::Build()
{
    log_debug(this, "Jacobi::Build()", this->build_, " #*# begin");

    if(this->build_ == true)
    {
        // Besides freeing the old diagonal, this resets build_, which the assertion that follows
        // relies on.
        this->Clear();
    }
    velquin_assert(this->build_ == false);
    velquin_assert(this->op_ != NULL);
    this->build_ = true;

    // Places the vector on the backend of the operator before the extraction writes into it.
    this->inv_diag_entries_.CloneBackend(*this->op_);
    this->op_->ExtractInverseDiagonal(&this->inv_diag_entries_);

    log_debug(this, "Jacobi::Build()", this->build_, " #*# end");
}

// The operator pointer is left alone, so Build can follow directly.
template <class OperatorType, class VectorType, typename ValueType>
void Jacobi<OperatorType, VectorType, ValueType>::Clear()
{
    log_debug(this, "Jacobi::Clear()", this->build_);

    this->inv_diag_entries_.Clear();
    this->build_ = false;
}

// Swaps the operator and refreshes the diagonal in place, without going through Build. build_ is
// not touched, so Solve still depends on an earlier Build.
template <class OperatorType, class VectorType, typename ValueType>
void Jacobi<OperatorType, VectorType, ValueType>::ResetOperator(const OperatorType& op)
{
    log_debug(this, "Jacobi::ResetOperator()", this->build_, (const void*)&op);

    this->TakeOperator_(op);
    // The old entries belong to the previous operator, possibly with another size or backend, so
    // the vector is emptied and placed anew before extraction.
    this->inv_diag_entries_.Clear();
    this->inv_diag_entries_.CloneBackend(*this->op_);
    this->op_->ExtractInverseDiagonal(&this->inv_diag_entries_);
}

// Computes x as the inverse diagonal times rhs, entry by entry: a diagonal of 4 and a right-hand
// side of 8 give 2. x and rhs may be the same vector.
template <class OperatorType, class VectorType, typename ValueType>
void Jacobi<OperatorType, VectorType, ValueType>::Solve(const VectorType& rhs, VectorType* x)
{
    log_debug(this, "Jacobi::Solve()", " #*# begin", (const void*)&rhs, x);

    velquin_assert(this->build_ == true);
    velquin_assert(x != NULL);

    // With no stored entries the method acts as the identity: x receives a copy of rhs, and
    // nothing is done if they are the same vector.
    if(this->inv_diag_entries_.GetSize() != 0)
    {
        if(x == &rhs)
        {
            // In-place form for a shared vector, where x already holds the right-hand side. The
            // form below reads a separate rhs.
            x->PointWiseMult(this->inv_diag_entries_);
        }
        else
        {
            x->PointWiseMult(this->inv_diag_entries_, rhs);
        }
    }
    else if(x != &rhs)
    {
        x->CopyFrom(rhs);
    }

    log_debug(this, "Jacobi::Solve()", " #*# end");
}

// Moves only what this class owns; op_ is not touched.
template <class OperatorType, class VectorType, typename ValueType>
void Jacobi<OperatorType, VectorType, ValueType>::MoveToHostLocalData_()
{
    log_debug(this, "Jacobi::MoveToHostLocalData_()", this->build_);

    this->inv_diag_entries_.MoveToHost();
}

template <class OperatorType, class VectorType, typename ValueType>
void Jacobi<OperatorType, VectorType, ValueType>::MoveToAcceleratorLocalData_()
{
    log_debug(this, "Jacobi::MoveToAcceleratorLocalData_()", this->build_);

    this->inv_diag_entries_.MoveToAccelerator();
}

// GS

template <class OperatorType, class VectorType, typename ValueType>
GS<OperatorType, VectorType, ValueType>::GS()
{
    log_debug(this, "GS::GS()");
}

template <class OperatorType, class VectorType, typename ValueType>
GS<OperatorType, VectorType, ValueType>::~GS()
{
    log_debug(this, "GS::~GS()");

    // Must run here, while GS_ and the solver description still exist.
    this->Clear();
}

template <class OperatorType, class VectorType, typename ValueType>
void GS<OperatorType, VectorType, ValueType>::Print() const
{
    LOG_INFO("Gauss-Seidel (GS) preconditioner");

    this->solver_descr_.Print();
}

// Chooses where Solve gets its triangle from. A lent operator that passes the check is used
// directly, which saves the memory of a copy; otherwise GS_ is filled. The caller must have
// emptied GS_ first, as Build and ResetOperator do.
template <class OperatorType, class VectorType, typename ValueType>
void GS<OperatorType, VectorType, ValueType>::Factor_()
{
    // Needed as an argument of the check only. Unlike SGS, this sweep has no separate diagonal
    // step, so the vector is dropped on return.
    VectorType diag;
    diag.CloneBackend(*this->op_);
    // The order of the two conditions matters: an operator that was not lent skips the check
    // altogether.
    this->with_operator_ = this->operator_lent_
                           && tri_solves_with_operator(this->solver_descr_, *this->op_, &diag);
    if(!this->with_operator_)
    {
        // No vector is involved during setup, so no side is given.
        this->Copy_(NULL);
    }
}

// Leaves operator mode and fills GS_ for the lower triangle. Clearing with_operator_ makes later
// solves use the copy straight away, so the fallback is paid for once per build.
template <class OperatorType, class VectorType, typename ValueType>
void GS<OperatorType, VectorType, ValueType>::Copy_(const VectorType* side)
{
    this->with_operator_ = false;
    tri_prepared_copy("GS", this->solver_descr_, {TriFactor::L}, *this->op_, side, &this->GS_);
}

// Prepares a forward sweep on op_, either with the operator itself or with a copy. A second call
// discards the earlier setup first.
template <class OperatorType, class VectorType, typename ValueType>
void GS<OperatorType, VectorType, ValueType>::Build()
{
    log_debug(this, "GS::Build()", this->build_, " #*# begin");

    if(this->build_ == true)
    {
        this->Clear();
    }
    velquin_assert(this->build_ == false);
    this->build_ = true;
    velquin_assert(this->op_ != NULL);

    this->Factor_();

    log_debug(this, "GS::Build()", this->build_, " #*# end");
}

// Drops the copy, its analysis and the operator mode. Resetting with_operator_ matters because
// Solve would otherwise turn to op_ for a solve that was never set up.
template <class OperatorType, class VectorType, typename ValueType>
void GS<OperatorType, VectorType, ValueType>::Clear()
{
    log_debug(this, "GS::Clear()", this->build_);

    this->GS_.Clear();
    tri_analyse_clear(this->solver_descr_, TriFactor::L, &this->GS_);
    this->with_operator_ = false;
    this->build_         = false;
}

// Takes another operator and decides again between direct use and a copy, since the new one may be
// lent or suited differently. Settings and build_ stay as they are.
template <class OperatorType, class VectorType, typename ValueType>
void GS<OperatorType, VectorType, ValueType>::ResetOperator(const OperatorType& op)
{
    log_debug(this, "GS::ResetOperator()", this->build_, (const void*)&op);

    this->TakeOperator_(op);
    // Empties the copy made from the previous operator. If the new one is used directly, GS_
    // simply stays empty.
    this->GS_.Clear();
    this->Factor_();
}

// Applies the inverse of the lower triangle, diagonal included. For rows (2, 0) and (1, 4) with
// rhs (2, 9), the first unknown is 2/2 = 1 and the second (9 - 1)/4 = 2.
template <class OperatorType, class VectorType, typename ValueType>
void GS<OperatorType, VectorType, ValueType>::Solve(const VectorType& rhs, VectorType* x)
{
    log_debug(this, "GS::Solve()", " #*# begin", (const void*)&rhs, x);

    velquin_assert(this->build_ == true);
    velquin_assert(x != NULL);

    // Short-circuit order: TryLSolve is reached only in operator mode. A false result means it did
    // not deliver the solve, and the block below then does it with the copy.
    if(!this->with_operator_ || !this->op_->TryLSolve(false, rhs, x))
    {
        // True only on the first failed attempt, because Copy_ clears the flag. If the copy
        // already exists, this step is skipped.
        if(this->with_operator_)
        {
            // The copy works where the solve runs, on the side of x.
            this->Copy_(x);
        }
        tri_solve(this->solver_descr_, TriFactor::L, this->GS_, rhs, x);
    }

    log_debug(this, "GS::Solve()", " #*# end");
}

// The analysis is dropped while the matrix is still on its old side and redone once it has
// arrived, so it never describes a matrix that lives elsewhere.
template <class OperatorType, class VectorType, typename ValueType>
void GS<OperatorType, VectorType, ValueType>::MoveToHostLocalData_()
{
    log_debug(this, "GS::MoveToHostLocalData_()", this->build_);

    tri_analyse_clear(this->solver_descr_, TriFactor::L, &this->GS_);
    this->GS_.MoveToHost();
    tri_analyse(this->solver_descr_, TriFactor::L, &this->GS_);
}

template <class OperatorType, class VectorType, typename ValueType>
void GS<OperatorType, VectorType, ValueType>::MoveToAcceleratorLocalData_()
{
    log_debug(this, "GS::MoveToAcceleratorLocalData_()", this->build_);

    // Same three-step order as for the host: clear, move, analyse again.
    tri_analyse_clear(this->solver_descr_, TriFactor::L, &this->GS_);
    this->GS_.MoveToAccelerator();
    tri_analyse(this->solver_descr_, TriFactor::L, &this->GS_);
}

// SGS

template <class OperatorType, class VectorType, typename ValueType>
SGS<OperatorType, VectorType, ValueType>::SGS()
{
    log_debug(this, "SGS::SGS()");
}

template <class OperatorType, class VectorType, typename ValueType>
SGS<OperatorType, VectorType, ValueType>::~SGS()
{
    log_debug(this, "SGS::~SGS()");

    // Runs before the members are destroyed; the base class would not do it.
    this->Clear();
}

template <class OperatorType, class VectorType, typename ValueType>
void SGS<OperatorType, VectorType, ValueType>::Print() const
{
    LOG_INFO("Symmetric Gauss-Seidel (SGS) preconditioner");

    this->solver_descr_.Print();
}

// Solve uses both triangles of the one stored matrix, so both need an analysis. AnalyseClear_ is
// the counterpart and must cover the same two.
template <class OperatorType, class VectorType, typename ValueType>
void SGS<OperatorType, VectorType, ValueType>::Analyse_()
{
    tri_analyse(this->solver_descr_, TriFactor::L, &this->SGS_);
    tri_analyse(this->solver_descr_, TriFactor::U, &this->SGS_);
}

template <class OperatorType, class VectorType, typename ValueType>
void SGS<OperatorType, VectorType, ValueType>::AnalyseClear_()
{
    tri_analyse_clear(this->solver_descr_, TriFactor::L, &this->SGS_);
    tri_analyse_clear(this->solver_descr_, TriFactor::U, &this->SGS_);
}

// Prepares everything Solve reads: a source for the two triangles, the diagonal between them and
// the work vector. Build and ResetOperator share it, and both empty the old data beforehand.
template <class OperatorType, class VectorType, typename ValueType>
void SGS<OperatorType, VectorType, ValueType>::Setup_()
{
    this->diag_entries_.CloneBackend(*this->op_);
    this->with_operator_
        = this->operator_lent_
          && tri_solves_with_operator(this->solver_descr_, *this->op_, &this->diag_entries_);
    if(!this->with_operator_)
    {
        // The copy's diagonal, with its zeros replaced.
        this->Copy_(NULL);
        // The failed or skipped check may have left entries of the original operator. The diagonal
        // has to come from the same matrix as the triangles, so it is emptied and taken from the
        // copy.
        this->diag_entries_.Clear();
        this->diag_entries_.CloneBackend(*this->op_);
        this->SGS_.ExtractDiagonal(&this->diag_entries_);
    }

    this->v_.CloneBackend(*this->op_);
    // Holds the result of the forward sweep. Allocating it once here spares an allocation in each
    // Solve.
    this->v_.Allocate("v", this->op_->GetM());
}

// Leaves operator mode and fills SGS_ for both triangles, since the forward and the backward sweep
// may each need it. It does not touch diag_entries_, which Solve may already have used.
template <class OperatorType, class VectorType, typename ValueType>
void SGS<OperatorType, VectorType, ValueType>::Copy_(const VectorType* side)
{
    this->with_operator_ = false;
    tri_prepared_copy("SGS", this->solver_descr_, {TriFactor::L, TriFactor::U}, *this->op_, side,
                      &this->SGS_);
}

// Sets up a symmetric sweep on op_. All the work is in Setup_, which ResetOperator runs as well.
template <class OperatorType, class VectorType, typename ValueType>
void SGS<OperatorType, VectorType, ValueType>::Build()
{
    log_debug(this, "SGS::Build()", this->build_, " #*# begin");

    if(this->build_ == true)
    {
        this->Clear();
    }
    velquin_assert(this->build_ == false);
    this->build_ = true;
    velquin_assert(this->op_ != NULL);

    this->Setup_();

    log_debug(this, "SGS::Build()", this->build_, " #*# end");
}

// Returns to the state before Build, including the work vector, whose size depends on the
// operator.
template <class OperatorType, class VectorType, typename ValueType>
void SGS<OperatorType, VectorType, ValueType>::Clear()
{
    log_debug(this, "SGS::Clear()", this->build_);

    this->SGS_.Clear();
    this->AnalyseClear_();
    this->diag_entries_.Clear();
    this->v_.Clear();
    this->with_operator_ = false;
    this->build_         = false;
}

// Replaces the operator without a full Clear: data derived from the old one is emptied and Setup_
// runs again, while build_ keeps its value.
template <class OperatorType, class VectorType, typename ValueType>
void SGS<OperatorType, VectorType, ValueType>::ResetOperator(const OperatorType& op)
{
    log_debug(this, "SGS::ResetOperator()", this->build_, (const void*)&op);

    this->TakeOperator_(op);

    this->SGS_.Clear();
    this->diag_entries_.Clear();
    // The new operator may have another number of rows, so the work vector is released and
    // allocated again in Setup_.
    this->v_.Clear();
    this->Setup_();
}

// Runs a forward sweep into v_, multiplies by the diagonal and runs a backward sweep into x. With
// sweeps that divide by the diagonal, the matrix with rows (2, 1) and (1, 2) and rhs (2, 3) gives
// v_ = (1, 1), then (2, 2), and finally x = (0.5, 1).
template <class OperatorType, class VectorType, typename ValueType>
void SGS<OperatorType, VectorType, ValueType>::Solve(const VectorType& rhs, VectorType* x)
{
    log_debug(this, "SGS::Solve()", " #*# begin", (const void*)&rhs, x);

    velquin_assert(this->build_ == true);
    velquin_assert(x != NULL);

    // rhs is read by the forward sweep alone; from then on the data travels through v_.
    if(!this->with_operator_ || !this->op_->TryLSolve(false, rhs, &this->v_))
    {
        this->ToCopy_();
        tri_solve(this->solver_descr_, TriFactor::L, this->SGS_, rhs, &this->v_);
    }
    // Both triangles contain the diagonal, so two sweeps divide by it twice. This product takes
    // one of the divisions back and must stay between them.
    this->v_.PointWiseMult(this->diag_entries_);
    // Tested again because the forward sweep may have just switched to the copy. The backward
    // sweep can also fail by itself after a successful forward one, and then the copy is made at
    // this point.
    if(!this->with_operator_ || !this->op_->TryUSolve(false, this->v_, x))
    {
        this->ToCopy_();
        tri_solve(this->solver_descr_, TriFactor::U, this->SGS_, this->v_, x);
    }

    log_debug(this, "SGS::Solve()", " #*# end");
}

// Makes the switch to the copy at most once per setup: Copy_ clears with_operator_, so the second
// call within a Solve finds nothing to do.
template <class OperatorType, class VectorType, typename ValueType>
void SGS<OperatorType, VectorType, ValueType>::ToCopy_()
{
    if(this->with_operator_)
    {
        // The copy works where the solve runs, on the side of v_.
        this->Copy_(&this->v_);
    }
}

// Besides the matrix, the diagonal and the work vector move too, because Solve combines all three.
// Only the matrix has an analysis to drop and redo.
template <class OperatorType, class VectorType, typename ValueType>
void SGS<OperatorType, VectorType, ValueType>::MoveToHostLocalData_()
{
    log_debug(this, "SGS::MoveToHostLocalData_()", this->build_);

    this->AnalyseClear_();
    this->SGS_.MoveToHost();
    this->Analyse_();
    this->diag_entries_.MoveToHost();
    this->v_.MoveToHost();
}

template <class OperatorType, class VectorType, typename ValueType>
void SGS<OperatorType, VectorType, ValueType>::MoveToAcceleratorLocalData_()
{
    log_debug(this, "SGS::MoveToAcceleratorLocalData_()", this->build_);

    // Both analyses are cleared before the move and rebuilt after it.
    this->AnalyseClear_();
    this->SGS_.MoveToAccelerator();
    this->Analyse_();
    this->diag_entries_.MoveToAccelerator();
    this->v_.MoveToAccelerator();
}

// ILU

template <class OperatorType, class VectorType, typename ValueType>
ILU<OperatorType, VectorType, ValueType>::ILU()
    : p_(0)
    , level_(true)
{
    log_debug(this, "ILU::ILU()");
}

template <class OperatorType, class VectorType, typename ValueType>
ILU<OperatorType, VectorType, ValueType>::~ILU()
{
    log_debug(this, "ILU::~ILU()");

    // Frees the factors while the members are alive.
    this->Clear();
}

// Selects the fill of the factorization; p = 0 is the classic variant that keeps the pattern of
// the operator. Allowed only while unbuilt, because the stored factors and the output of Print
// would otherwise disagree with p_.
template <class OperatorType, class VectorType, typename ValueType>
void ILU<OperatorType, VectorType, ValueType>::Set(int p, bool level)
{
    log_debug(this, "ILU::Set()", p, level);

    velquin_assert(p >= 0);
    velquin_assert(this->build_ == false);

    this->p_     = p;
    this->level_ = level;
}

template <class OperatorType, class VectorType, typename ValueType>
void ILU<OperatorType, VectorType, ValueType>::Print() const
{
    LOG_INFO("ILU(" << this->p_ << ") preconditioner");

    // The number of nonzeros belongs to the factors, which exist only after Build; the setting p_
    // can be printed at any time.
    if(this->build_ == true)
    {
        LOG_INFO("ILU nnz = " << this->ILU_.GetNnz());
        this->solver_descr_.Print();
    }
}

// Factorizes a copy in place, so the operator itself stays unchanged. Lower and upper factor share
// the one matrix ILU_.
template <class OperatorType, class VectorType, typename ValueType>
void ILU<OperatorType, VectorType, ValueType>::Build()
{
    log_debug(this, "ILU::Build()", this->build_, " #*# begin");

    if(this->build_ == true)
    {
        this->Clear();
    }
    velquin_assert(this->build_ == false);
    this->build_ = true;
    velquin_assert(this->op_ != NULL);

    // The steps build on each other: the copy is prepared for the tri_ helpers, then factorized,
    // and only the finished factors are analysed, since fill can change the pattern.
    this->ILU_.CloneFrom(*this->op_);
    tri_prepare(&this->ILU_);
    this->ILU_.ILUpFactorize(this->p_, this->level_);
    tri_analyse(this->solver_descr_, TriFactor::LU, &this->ILU_);

    log_debug(this, "ILU::Build()", this->build_, " #*# end");
}

// p_ and level_ survive, so a following Build repeats the same factorization.
template <class OperatorType, class VectorType, typename ValueType>
void ILU<OperatorType, VectorType, ValueType>::Clear()
{
    log_debug(this, "ILU::Clear()", this->build_);

    this->ILU_.Clear();
    tri_analyse_clear(this->solver_descr_, TriFactor::LU, &this->ILU_);
    this->build_ = false;
}

// Applies the inverses of both factors through one helper call. x must be a different vector from
// rhs, unlike in Jacobi.
template <class OperatorType, class VectorType, typename ValueType>
void ILU<OperatorType, VectorType, ValueType>::Solve(const VectorType& rhs, VectorType* x)
{
    log_debug(this, "ILU::Solve()", " #*# begin", (const void*)&rhs, x);

    velquin_assert(this->build_ == true);
    velquin_assert(x != NULL);
    velquin_assert(x != &rhs);

    tri_solve(this->solver_descr_, TriFactor::LU, this->ILU_, rhs, x);

    log_debug(this, "ILU::Solve()", " #*# end");
}

// Factors are moved, not recomputed. Just the analysis is made anew on the host.
template <class OperatorType, class VectorType, typename ValueType>
void ILU<OperatorType, VectorType, ValueType>::MoveToHostLocalData_()
{
    log_debug(this, "ILU::MoveToHostLocalData_()", this->build_);

    tri_analyse_clear(this->solver_descr_, TriFactor::LU, &this->ILU_);
    this->ILU_.MoveToHost();
    tri_analyse(this->solver_descr_, TriFactor::LU, &this->ILU_);
}

template <class OperatorType, class VectorType, typename ValueType>
void ILU<OperatorType, VectorType, ValueType>::MoveToAcceleratorLocalData_()
{
    log_debug(this, "ILU::MoveToAcceleratorLocalData_()", this->build_);

    // The clear has to see the matrix before it moves, and the new analysis has to see it
    // afterwards.
    tri_analyse_clear(this->solver_descr_, TriFactor::LU, &this->ILU_);
    this->ILU_.MoveToAccelerator();
    tri_analyse(this->solver_descr_, TriFactor::LU, &this->ILU_);
}

// ILUT

template <class OperatorType, class VectorType, typename ValueType>
ILUT<OperatorType, VectorType, ValueType>::ILUT()
    : t_(0.05)
    , max_row_(100)
{
    log_debug(this, "ILUT::ILUT()");
}

template <class OperatorType, class VectorType, typename ValueType>
ILUT<OperatorType, VectorType, ValueType>::~ILUT()
{
    log_debug(this, "ILUT::~ILUT()");

    // Frees the factors before member destruction.
    this->Clear();
}

// Sets the drop tolerance alone and keeps the current row limit. After Set(0.1, 20), a call of
// Set(0.01) still works with 20 entries; without an earlier call the limit is 100.
template <class OperatorType, class VectorType, typename ValueType>
void ILUT<OperatorType, VectorType, ValueType>::Set(double t)
{
    log_debug(this, "ILUT::Set()", t);

    velquin_assert(t >= 0);
    velquin_assert(this->build_ == false);

    this->t_ = t;
}

// Changes both limits together. As they shape the factors during Build, a built object must be
// cleared first.
template <class OperatorType, class VectorType, typename ValueType>
void ILUT<OperatorType, VectorType, ValueType>::Set(double t, int maxrow)
{
    log_debug(this, "ILUT::Set()", t, maxrow);

    velquin_assert(t >= 0);
    velquin_assert(this->build_ == false);

    this->t_       = t;
    this->max_row_ = maxrow;
}

template <class OperatorType, class VectorType, typename ValueType>
void ILUT<OperatorType, VectorType, ValueType>::Print() const
{
    LOG_INFO("ILUT(" << this->t_ << "," << this->max_row_ << ") preconditioner");

    // Before the build there are no factors to count, so just the two settings appear.
    if(this->build_ == true)
    {
        LOG_INFO("ILUT nnz = " << this->ILUT_.GetNnz());
        this->solver_descr_.Print();
    }
}

// Like ILU, works on a copy that ends up holding both factors. What differs is the rule for
// keeping entries: a tolerance and a row limit instead of a level.
template <class OperatorType, class VectorType, typename ValueType>
void ILUT<OperatorType, VectorType, ValueType>::Build()
{
    log_debug(this, "ILUT::Build()", this->build_, " #*# begin");

    if(this->build_ == true)
    {
        this->Clear();
    }
    velquin_assert(this->build_ == false);
    this->build_ = true;
    velquin_assert(this->op_ != NULL);

    // Cloning comes first because the factorization overwrites its matrix. The analysis comes last
    // because dropped and added entries change the pattern it depends on.
    this->ILUT_.CloneFrom(*this->op_);
    tri_prepare(&this->ILUT_);
    this->ILUT_.ILUTFactorize(this->t_, this->max_row_);
    tri_analyse(this->solver_descr_, TriFactor::LU, &this->ILUT_);

    log_debug(this, "ILUT::Build()", this->build_, " #*# end");
}

// Tolerance and row limit are kept for the next Build.
template <class OperatorType, class VectorType, typename ValueType>
void ILUT<OperatorType, VectorType, ValueType>::Clear()
{
    log_debug(this, "ILUT::Clear()", this->build_);

    this->ILUT_.Clear();
    tri_analyse_clear(this->solver_descr_, TriFactor::LU, &this->ILUT_);
    this->build_ = false;
}

template <class OperatorType, class VectorType, typename ValueType>
void ILUT<OperatorType, VectorType, ValueType>::Solve(const VectorType& rhs, VectorType* x)
{
    log_debug(this, "ILUT::Solve()", " #*# begin", (const void*)&rhs, x);

    velquin_assert(this->build_ == true);
    velquin_assert(x != NULL);
    // In-place use is refused; a caller with a single vector needs a second one for the result.
    velquin_assert(x != &rhs);

    tri_solve(this->solver_descr_, TriFactor::LU, this->ILUT_, rhs, x);

    log_debug(this, "ILUT::Solve()", " #*# end");
}

// Carries the finished factors over and repeats the analysis there.
template <class OperatorType, class VectorType, typename ValueType>
void ILUT<OperatorType, VectorType, ValueType>::MoveToHostLocalData_()
{
    log_debug(this, "ILUT::MoveToHostLocalData_()", this->build_);

    tri_analyse_clear(this->solver_descr_, TriFactor::LU, &this->ILUT_);
    this->ILUT_.MoveToHost();
    tri_analyse(this->solver_descr_, TriFactor::LU, &this->ILUT_);
}

template <class OperatorType, class VectorType, typename ValueType>
void ILUT<OperatorType, VectorType, ValueType>::MoveToAcceleratorLocalData_()
{
    log_debug(this, "ILUT::MoveToAcceleratorLocalData_()", this->build_);

    // Clear, move and analyse in this order, with LU in both calls so that the same analysis is
    // dropped and recreated.
    tri_analyse_clear(this->solver_descr_, TriFactor::LU, &this->ILUT_);
    this->ILUT_.MoveToAccelerator();
    tri_analyse(this->solver_descr_, TriFactor::LU, &this->ILUT_);
}

// IC

template <class OperatorType, class VectorType, typename ValueType>
IC<OperatorType, VectorType, ValueType>::IC()
{
    log_debug(this, "IC::IC()");
}

template <class OperatorType, class VectorType, typename ValueType>
IC<OperatorType, VectorType, ValueType>::~IC()
{
    log_debug(this, "IC::~IC()");

    // Releases factor and diagonal, as the base destructor does not.
    this->Clear();
}

template <class OperatorType, class VectorType, typename ValueType>
void IC<OperatorType, VectorType, ValueType>::Print() const
{
    LOG_INFO("IC preconditioner");

    if(this->build_ == true)
    {
        LOG_INFO("IC nnz = " << this->IC_.GetNnz());
        this->solver_descr_.Print();
    }
}

// Factorizes the lower triangle of op_. The upper one is not stored, so the method counts on a
// symmetric operator. The inverted diagonal is kept beside the factor because Solve passes both to
// the same helper.
template <class OperatorType, class VectorType, typename ValueType>
void IC<OperatorType, VectorType, ValueType>::Build()
{
    log_debug(this, "IC::Build()", this->build_, " #*# begin");

    if(this->build_ == true)
    {
        this->Clear();
    }
    velquin_assert(this->build_ == false);
    this->build_ = true;
    velquin_assert(this->op_ != NULL);

    // Both outputs are placed on the backend of the operator before they are filled.
    this->IC_.CloneBackend(*this->op_);
    this->inv_diag_entries_.CloneBackend(*this->op_);
    // Starts IC_ from the lower triangle instead of a full clone, so about half of the
    // off-diagonal entries of a symmetric operator are stored.
    this->op_->ExtractL(&this->IC_, true);
    tri_prepare(&this->IC_);
    // Produces the factor in place and the inverted diagonal next to it. The two belong together
    // and have to be cleared and moved as a pair.
    this->IC_.ICFactorize(&this->inv_diag_entries_);
    tri_analyse(this->solver_descr_, TriFactor::LL, &this->IC_);

    log_debug(this, "IC::Build()", this->build_, " #*# end");
}

template <class OperatorType, class VectorType, typename ValueType>
void IC<OperatorType, VectorType, ValueType>::Clear()
{
    log_debug(this, "IC::Clear()", this->build_);

    this->inv_diag_entries_.Clear();
    this->IC_.Clear();
    tri_analyse_clear(this->solver_descr_, TriFactor::LL, &this->IC_);
    this->build_ = false;
}

// Solves with the factor and then with its transpose, which is why one stored triangle is enough.
// x and rhs must be distinct.
template <class OperatorType, class VectorType, typename ValueType>
void IC<OperatorType, VectorType, ValueType>::Solve(const VectorType& rhs, VectorType* x)
{
    log_debug(this, "IC::Solve()", " #*# begin", (const void*)&rhs, x);

    velquin_assert(this->build_ == true);
    velquin_assert(x != NULL);
    velquin_assert(x != &rhs);

    tri_solve_ll(this->solver_descr_, this->IC_, rhs, this->inv_diag_entries_, x);

    log_debug(this, "IC::Solve()", " #*# end");
}

// The inverted diagonal moves along with the factor, since tri_solve_ll takes both in one call.
template <class OperatorType, class VectorType, typename ValueType>
void IC<OperatorType, VectorType, ValueType>::MoveToHostLocalData_()
{
    log_debug(this, "IC::MoveToHostLocalData_()", this->build_);

    tri_analyse_clear(this->solver_descr_, TriFactor::LL, &this->IC_);
    this->IC_.MoveToHost();
    this->inv_diag_entries_.MoveToHost();
    tri_analyse(this->solver_descr_, TriFactor::LL, &this->IC_);
}

template <class OperatorType, class VectorType, typename ValueType>
void IC<OperatorType, VectorType, ValueType>::MoveToAcceleratorLocalData_()
{
    log_debug(this, "IC::MoveToAcceleratorLocalData_()", this->build_);

    // The analysis here is of kind LL, matching the solve; clearing another kind would leave this
    // one behind.
    tri_analyse_clear(this->solver_descr_, TriFactor::LL, &this->IC_);
    this->IC_.MoveToAccelerator();
    this->inv_diag_entries_.MoveToAccelerator();
    tri_analyse(this->solver_descr_, TriFactor::LL, &this->IC_);
}

// ItILU0

template <class OperatorType, class VectorType, typename ValueType>
ItILU0<OperatorType, VectorType, ValueType>::ItILU0()
    : alg_(Default)
    , option_(0)
    , maxiter_(10)
    , tol_(0.01)
    , niter_(0)
    , history_(NULL)
{
    log_debug(this, "ItILU0::ItILU0()");
}

template <class OperatorType, class VectorType, typename ValueType>
ItILU0<OperatorType, VectorType, ValueType>::~ItILU0()
{
    log_debug(this, "ItILU0::~ItILU0()");

    // Clear does not free the history, so the destructor has to do it separately.
    free_host(&this->history_);
    this->Clear();
}

// The setters of this class assert an unbuilt state, because Build hands their values to the
// factorization and sizes the history from them.
template <class OperatorType, class VectorType, typename ValueType>
void ItILU0<OperatorType, VectorType, ValueType>::SetAlgorithm(ItILU0Algorithm alg)
{
    log_debug(this, "ItILU0::SetAlgorithm()", static_cast<unsigned int>(alg));

    velquin_assert(this->build_ == false);

    this->alg_ = alg;
}

// Takes a bit mask. The ConvergenceHistory bit also makes Build allocate the array that
// GetConvergenceHistory returns.
template <class OperatorType, class VectorType, typename ValueType>
void ItILU0<OperatorType, VectorType, ValueType>::SetOptions(int option)
{
    log_debug(this, "ItILU0::SetOptions()", option);

    velquin_assert(option >= 0);
    velquin_assert(this->build_ == false);

    this->option_ = option;
}

// Must be at least 1. It also sets the length of the history, which is two values per allowed
// iteration.
template <class OperatorType, class VectorType, typename ValueType>
void ItILU0<OperatorType, VectorType, ValueType>::SetMaxIter(int max_iter)
{
    log_debug(this, "ItILU0::SetMaxIter()", max_iter);

    velquin_assert(max_iter > 0);
    velquin_assert(this->build_ == false);

    this->maxiter_ = max_iter;
}

template <class OperatorType, class VectorType, typename ValueType>
void ItILU0<OperatorType, VectorType, ValueType>::SetTolerance(double tolerance)
{
    log_debug(this, "ItILU0::SetTolerance()", tolerance);

    velquin_assert(tolerance >= 0);
    velquin_assert(this->build_ == false);

    this->tol_ = tolerance;
}

// The returned array stays the property of this object: the next Build or the destructor frees it,
// so callers copy what they want to keep. niter receives the count reported by the last
// factorization. History is recorded only if the ConvergenceHistory bit was set before Build.
template <class OperatorType, class VectorType, typename ValueType>
const double* ItILU0<OperatorType, VectorType, ValueType>::GetConvergenceHistory(int* niter)
{
    log_debug(this, "ItILU0::GetConvergenceHistory()", niter);

    velquin_assert(niter != NULL);
    velquin_assert(this->build_ == true);

    *niter = this->niter_;
    return this->history_;
}

template <class OperatorType, class VectorType, typename ValueType>
void ItILU0<OperatorType, VectorType, ValueType>::Print() const
{
    std::string name;
    switch(this->alg_)
    {
    // Default is printed under the name of the algorithm it shares this case with.
    case Default:
    case AsyncInPlace:
        name = "AsyncInPlace,";
        break;
    case AsyncSplit:
        name = "AsyncSplit,";
        break;
    case SyncSplit:
        name = "SyncSplit,";
        break;
    case SyncSplitFusion:
        name = "SyncSplitFusion,";
        break;
    }

    // ConvergenceHistory has no name.
    static const struct
    {
        int         bit;
        const char* name;
    } options[] = {{Verbose, "Verbose,"},
                   {StoppingCriteria, "StoppingCriteria,"},
                   {ComputeNrmCorrection, "ComputeNrmCorrection,"},
                   {ComputeNrmResidual, "ComputeNrmResidual,"},
                   {COOFormat, "COOFormat,"}};
    // Names follow the order of the table, whatever the bit values. With Verbose and COOFormat set
    // and the other settings at their defaults, the text becomes
    // "ItILU0(AsyncInPlace,Verbose,COOFormat,10,0.01) preconditioner".
    for(const auto& option : options)
    {
        if((this->option_ & option.bit) != 0)
        {
            name += option.name;
        }
    }

    LOG_INFO("ItILU0(" << name << this->maxiter_ << "," << this->tol_ << ") preconditioner");

    if(this->build_ == true)
    {
        LOG_INFO("ItILU0 nnz = " << this->ItILU0_.GetNnz());
        this->solver_descr_.Print();
    }
}

// Computes the incomplete factors by iteration in a copy of op_. Besides the factors it yields the
// iteration count and, on request, a convergence history, which stay available until the next
// build.
template <class OperatorType, class VectorType, typename ValueType>
void ItILU0<OperatorType, VectorType, ValueType>::Build()
{
    log_debug(this, "ItILU0::Build()", this->build_, " #*# begin");

    if(this->build_ == true)
    {
        this->Clear();
    }
    velquin_assert(this->build_ == false);
    this->build_ = true;
    velquin_assert(this->op_ != NULL);

    this->ItILU0_.CloneFrom(*this->op_);
    tri_prepare(&this->ItILU0_);

    // Each build has its own history, zeroed, since the host writes none.
    free_host(&this->history_);
    if((this->option_ & ConvergenceHistory) != 0)
    {
        // Widened before the multiplication, as twice a large int limit would not fit in an int:
        // 1500000000 iterations need 3000000000 values. The default of 10 needs 20.
        const int64_t size = 2 * static_cast<int64_t>(this->maxiter_);
        allocate_host(size, &this->history_);
        set_to_zero_host(size, this->history_);
    }

    this->ItILU0_.ItILU0Factorize(
        this->alg_, this->option_, this->maxiter_, this->tol_, &this->niter_, this->history_);
    // The analysis needs the final factors, so it follows the iteration.
    tri_analyse(this->solver_descr_, TriFactor::LU, &this->ItILU0_);

    log_debug(this, "ItILU0::Build()", this->build_, " #*# end");
}

// Removes factors and analysis. The settings and the history array remain; the latter is replaced
// in the next Build.
template <class OperatorType, class VectorType, typename ValueType>
void ItILU0<OperatorType, VectorType, ValueType>::Clear()
{
    log_debug(this, "ItILU0::Clear()", this->build_);

    this->ItILU0_.Clear();
    tri_analyse_clear(this->solver_descr_, TriFactor::LU, &this->ItILU0_);
    this->build_ = false;
}

// Once built, the factors are used exactly as in ILU. The iteration belongs to Build and is not
// repeated per solve.
template <class OperatorType, class VectorType, typename ValueType>
void ItILU0<OperatorType, VectorType, ValueType>::Solve(const VectorType& rhs, VectorType* x)
{
    log_debug(this, "ItILU0::Solve()", " #*# begin", (const void*)&rhs, x);

    velquin_assert(this->build_ == true);
    velquin_assert(x != NULL);
    velquin_assert(x != &rhs);

    tri_solve(this->solver_descr_, TriFactor::LU, this->ItILU0_, rhs, x);

    log_debug(this, "ItILU0::Solve()", " #*# end");
}

// The history is ordinary host memory and takes no part in the move.
template <class OperatorType, class VectorType, typename ValueType>
void ItILU0<OperatorType, VectorType, ValueType>::MoveToHostLocalData_()
{
    log_debug(this, "ItILU0::MoveToHostLocalData_()", this->build_);

    tri_analyse_clear(this->solver_descr_, TriFactor::LU, &this->ItILU0_);
    this->ItILU0_.MoveToHost();
    tri_analyse(this->solver_descr_, TriFactor::LU, &this->ItILU0_);
}

template <class OperatorType, class VectorType, typename ValueType>
void ItILU0<OperatorType, VectorType, ValueType>::MoveToAcceleratorLocalData_()
{
    log_debug(this, "ItILU0::MoveToAcceleratorLocalData_()", this->build_);

    // Drops the analysis on the old side first, then repeats it for the moved factors.
    tri_analyse_clear(this->solver_descr_, TriFactor::LU, &this->ItILU0_);
    this->ItILU0_.MoveToAccelerator();
    tri_analyse(this->solver_descr_, TriFactor::LU, &this->ItILU0_);
}

// VariablePreconditioner

template <class OperatorType, class VectorType, typename ValueType>
VariablePreconditioner<OperatorType, VectorType, ValueType>::VariablePreconditioner()
    : num_precond_(0)
    , counter_(0)
    , precond_(NULL)
{
    log_debug(this, "VariablePreconditioner::VariablePreconditioner()");
}

template <class OperatorType, class VectorType, typename ValueType>
VariablePreconditioner<OperatorType, VectorType, ValueType>::~VariablePreconditioner()
{
    log_debug(this, "VariablePreconditioner::~VariablePreconditioner()");

    // Calls Clear on the members of the list, so those solvers must still exist when this object
    // is destroyed.
    this->Clear();
}

// Copies the pointers into an array of its own, so the caller may discard its array afterwards.
// The solvers themselves are not owned and must outlive their use here. A list can be set again
// only after Clear, which puts precond_ back to NULL.
template <class OperatorType, class VectorType, typename ValueType>
void VariablePreconditioner<OperatorType, VectorType, ValueType>::SetPreconditioner(
    int n, Solver<OperatorType, VectorType, ValueType>** precond)
{
    velquin_assert(this->precond_ == NULL);
    velquin_assert(n > 0);

    // Every entry is checked before the sequence is taken.
    for(int i = 0; i < n; ++i)
    {
        velquin_assert(precond[i] != NULL);
    }

    this->precond_ = new Solver<OperatorType, VectorType, ValueType>*[n];
    for(int i = 0; i < n; ++i)
    {
        this->precond_[i] = precond[i];
    }
    this->num_precond_ = n;
}

template <class OperatorType, class VectorType, typename ValueType>
void VariablePreconditioner<OperatorType, VectorType, ValueType>::Print() const
{
    // The members are printed only when built; before that not even their number is shown.
    if(this->build_ == true)
    {
        LOG_INFO("VariablePreconditioner with " << this->num_precond_ << " preconditioners:");
        for(int i = 0; i < this->num_precond_; ++i)
        {
            this->precond_[i]->Print();
        }
    }
    else
    {
        LOG_INFO("VariablePreconditioner preconditioner");
    }
}

// Undoes the build but keeps the list, in contrast to Clear. The rotation restarts at the first
// member. With an empty list the loop does nothing.
template <class OperatorType, class VectorType, typename ValueType>
void VariablePreconditioner<OperatorType, VectorType, ValueType>::ReleaseBuild_()
{
    log_debug(this, "VariablePreconditioner::ReleaseBuild_()", this->build_);

    for(int i = 0; i < this->num_precond_; ++i)
    {
        // A member that is itself composite keeps its configuration.
        Solver<OperatorType, VectorType, ValueType>::ReleaseBuildOf_(this->precond_[i]);
    }
    this->counter_ = 0;
    this->build_   = false;
}

// Builds the members in list order on the same operator. A repeated call keeps the list and
// rebuilds its members.
template <class OperatorType, class VectorType, typename ValueType>
void VariablePreconditioner<OperatorType, VectorType, ValueType>::Build()
{
    log_debug(this, "VariablePreconditioner::Build()", this->build_, " #*# begin");

    if(this->build_ == true)
    {
        // Clear would delete the list, and the assertion on precond_ below would then fail.
        this->ReleaseBuild_();
    }
    velquin_assert(this->build_ == false);
    this->build_ = true;
    velquin_assert(this->op_ != NULL);
    velquin_assert(this->precond_ != NULL);
    velquin_assert(this->num_precond_ > 0);

    for(int i = 0; i < this->num_precond_; ++i)
    {
        velquin_assert(this->precond_[i] != NULL);
        // The operator and its lent state are passed on before the member builds, because a member
        // such as GS consults both while building.
        this->precond_[i]->SetOperator(*this->op_);
        this->ShareLentOperator_(this->precond_[i]);
        this->precond_[i]->Build();
    }

    log_debug(this, "VariablePreconditioner::Build()", this->build_, " #*# end");
}

// Rebuilds the members completely instead of updating values alone. Since ReleaseBuild_ resets
// build_, the Build that follows does not release a second time.
template <class OperatorType, class VectorType, typename ValueType>
void VariablePreconditioner<OperatorType, VectorType, ValueType>::ReBuildNumeric()
{
    log_debug(this, "VariablePreconditioner::ReBuildNumeric()", this->build_);

    velquin_assert(this->build_ == true);

    this->ReleaseBuild_();
    this->Build();
}

// Clears the members and forgets them, so SetPreconditioner has to be called again before the next
// Build. Only the pointer array is deleted; the solvers remain with their owner.
template <class OperatorType, class VectorType, typename ValueType>
void VariablePreconditioner<OperatorType, VectorType, ValueType>::Clear()
{
    log_debug(this, "VariablePreconditioner::Clear()", this->build_);

    if(this->precond_ != NULL)
    {
        for(int i = 0; i < this->num_precond_; ++i)
        {
            this->precond_[i]->Clear();
        }
        delete[] this->precond_;
        this->precond_ = NULL;
    }
    this->num_precond_ = 0;
    this->counter_     = 0;
    this->build_       = false;
}

// Applies one member per call and moves on to the next. With three members the calls use 0, 1, 2,
// 0 and so on, so the preconditioner changes between iterations and the outer solver has to
// tolerate that. Whether x may equal rhs depends on the member whose turn it is.
template <class OperatorType, class VectorType, typename ValueType>
void VariablePreconditioner<OperatorType, VectorType, ValueType>::Solve(const VectorType& rhs,
                                                                        VectorType*       x)
{
    log_debug(this, "VariablePreconditioner::Solve()", " #*# begin", (const void*)&rhs, x);

    velquin_assert(this->build_ == true);
    velquin_assert(x != NULL);

    this->precond_[this->counter_]->Solve(rhs, x);

    ++this->counter_;
    // Wraps around so that counter_ is a valid index at the start of the next call.
    if(this->counter_ >= this->num_precond_)
    {
        this->counter_ = 0;
    }

    log_debug(this, "VariablePreconditioner::Solve()", " #*# end");
}

// Delegates to the members, which move their own data. Without a build there is nothing to move,
// and the list may even be missing, so the call does nothing.
template <class OperatorType, class VectorType, typename ValueType>
void VariablePreconditioner<OperatorType, VectorType, ValueType>::MoveToHostLocalData_()
{
    log_debug(this, "VariablePreconditioner::MoveToHostLocalData_()", this->build_);

    if(this->build_ == true)
    {
        velquin_assert(this->precond_ != NULL);
        velquin_assert(this->num_precond_ > 0);
        for(int i = 0; i < this->num_precond_; ++i)
        {
            this->precond_[i]->MoveToHost();
        }
    }
}

template <class OperatorType, class VectorType, typename ValueType>
void VariablePreconditioner<OperatorType, VectorType, ValueType>::MoveToAcceleratorLocalData_()
{
    log_debug(this, "VariablePreconditioner::MoveToAcceleratorLocalData_()", this->build_);

    // The same guard as for the host: the members are moved only once they are built.
    if(this->build_ == true)
    {
        velquin_assert(this->precond_ != NULL);
        velquin_assert(this->num_precond_ > 0);
        for(int i = 0; i < this->num_precond_; ++i)
        {
            this->precond_[i]->MoveToAccelerator();
        }
    }
}

// The preconditioners need a stored matrix.
#define VELQUIN_SOLVER_CLASS Preconditioner
// The base and Jacobi are instantiated for matrix and global pairs. GS and the classes after it
// get matrix pairs only, so using one of them with a global operator does not link. A new class
// needs its own define, instantiation and undef here.
VELQUIN_INSTANTIATE_MATRIX_PAIRS
VELQUIN_INSTANTIATE_GLOBAL_PAIRS
#undef VELQUIN_SOLVER_CLASS
#define VELQUIN_SOLVER_CLASS Jacobi
VELQUIN_INSTANTIATE_MATRIX_PAIRS
VELQUIN_INSTANTIATE_GLOBAL_PAIRS
#undef VELQUIN_SOLVER_CLASS
#define VELQUIN_SOLVER_CLASS GS
VELQUIN_INSTANTIATE_MATRIX_PAIRS
#undef VELQUIN_SOLVER_CLASS
#define VELQUIN_SOLVER_CLASS SGS
VELQUIN_INSTANTIATE_MATRIX_PAIRS
#undef VELQUIN_SOLVER_CLASS
#define VELQUIN_SOLVER_CLASS ILU
VELQUIN_INSTANTIATE_MATRIX_PAIRS
#undef VELQUIN_SOLVER_CLASS
#define VELQUIN_SOLVER_CLASS ILUT
VELQUIN_INSTANTIATE_MATRIX_PAIRS
#undef VELQUIN_SOLVER_CLASS
#define VELQUIN_SOLVER_CLASS IC
VELQUIN_INSTANTIATE_MATRIX_PAIRS
#undef VELQUIN_SOLVER_CLASS
#define VELQUIN_SOLVER_CLASS ItILU0
VELQUIN_INSTANTIATE_MATRIX_PAIRS
#undef VELQUIN_SOLVER_CLASS
#define VELQUIN_SOLVER_CLASS VariablePreconditioner
VELQUIN_INSTANTIATE_MATRIX_PAIRS
#undef VELQUIN_SOLVER_CLASS
} // namespace velquin
