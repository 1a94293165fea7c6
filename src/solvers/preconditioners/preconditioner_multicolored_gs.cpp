/*
 * Applies relaxed Gauss-Seidel, symmetric or backward only, to a copy of the operator permuted by
 * colors. With decomposition, SolveL_, SolveD_ and SolveR_ work in place on x_block_, each
 * continuing from what the one before left there. Without it, the symmetric class gets the same
 * product from two triangular solves on the whole copy. Both ways share omega_, but the sweeps
 * read it at solve time, while Factorize_ writes it into the entries of the whole copy.
 */
#include "solvers/preconditioners/preconditioner_multicolored_gs.hpp"

#include "solvers/solver_pairs.hpp"
#include "solvers/triangular_solves.hpp"

namespace velquin
{
template <class OperatorType, class VectorType, typename ValueType>
MultiColoredSGS<OperatorType, VectorType, ValueType>::MultiColoredSGS()
    : omega_(static_cast<ValueType>(1))
{
    log_debug(this, "MultiColoredSGS::MultiColoredSGS()");
}

template <class OperatorType, class VectorType, typename ValueType>
MultiColoredSGS<OperatorType, VectorType, ValueType>::~MultiColoredSGS()
{
    log_debug(this, "MultiColoredSGS::~MultiColoredSGS()");

    // Virtual calls made during destruction resolve to the class being destroyed, so this class's
    // PostAnalyseClear_ can be reached only from here, not from a base destructor.
    this->Clear();
}

template <class OperatorType, class VectorType, typename ValueType>
void MultiColoredSGS<OperatorType, VectorType, ValueType>::SetRelaxation(ValueType omega)
{
    log_debug(this, "MultiColoredSGS::SetRelaxation()", omega);

    // The sweeps read omega_ at solve time, so with decomposition it may change after Build.
    // Otherwise the off-diagonal entries already carry the old value and a new one would disagree
    // with them.
    velquin_assert(this->build_ == false || this->decomp_ == true);

    this->omega_ = omega;
}

template <class OperatorType, class VectorType, typename ValueType>
void MultiColoredSGS<OperatorType, VectorType, ValueType>::Print() const
{
    LOG_INFO("Multicolored Symmetric Gauss-Seidel (SGS) preconditioner");
    if(this->build_ == true)
    {
        LOG_INFO("number of colors = " << this->num_blocks_);
    }
}

template <class OperatorType, class VectorType, typename ValueType>
void MultiColoredSGS<OperatorType, VectorType, ValueType>::Factorize_()
{
    log_debug(this, "MultiColoredSGS::Factorize_()");

    // The sweeps divide by the diagonal through Jacobi, which takes a zero as
    // one; the middle step and the whole-matrix solves must see the same one.
    unit_zero_diagonal("MultiColoredSGS", this->preconditioner_);

    // The whole-matrix solves need D + omega * (L + U), with L and U strictly triangular. The
    // sweeps multiply by omega themselves, so scaling here as well would apply it twice.
    if(this->decomp_ == false && this->omega_ != static_cast<ValueType>(1))
    {
        this->preconditioner_->ScaleOffDiagonal(this->omega_);
    }
}

template <class OperatorType, class VectorType, typename ValueType>
void MultiColoredSGS<OperatorType, VectorType, ValueType>::PostAnalyse_()
{
    log_debug(this, "MultiColoredSGS::PostAnalyse_()");

    velquin_assert(this->build_ == true);
    // Whole-matrix solves need the analyses, which every backend has for CSR.
    tri_prepare(this->preconditioner_);
    this->preconditioner_->LAnalyse(false);
    this->preconditioner_->UAnalyse(false);
}

template <class OperatorType, class VectorType, typename ValueType>
void MultiColoredSGS<OperatorType, VectorType, ValueType>::PostAnalyseClear_()
{
    this->preconditioner_->LAnalyseClear();
    this->preconditioner_->UAnalyseClear();
}

template <class OperatorType, class VectorType, typename ValueType>
void MultiColoredSGS<OperatorType, VectorType, ValueType>::SolveL_()
{
    log_debug(this, "MultiColoredSGS::SolveL_()");

    velquin_assert(this->build_ == true);

    this->ForwardSweep_(true, this->omega_);
}

template <class OperatorType, class VectorType, typename ValueType>
void MultiColoredSGS<OperatorType, VectorType, ValueType>::SolveD_()
{
    log_debug(this, "MultiColoredSGS::SolveD_()");

    velquin_assert(this->build_ == true);

    // Each sweep brings in a factor omega; (2 - omega) / omega turns their omega^2 into omega * (2
    // - omega). For one row with diagonal 2, omega 1.5 and right-hand side 4, SolveL_ gives 3,
    // this step 3 * 2 * 0.5 / 1.5 = 2, and SolveR_ 1.5 * 2 / 2 = 1.5.
    for(int i = 0; i < this->num_blocks_; ++i)
    {
        this->x_block_[i]->PointWiseMult(*this->diag_block_[i]);
        if(this->omega_ != static_cast<ValueType>(1))
        {
            this->x_block_[i]->Scale((static_cast<ValueType>(2) - this->omega_) / this->omega_);
        }
    }
}

template <class OperatorType, class VectorType, typename ValueType>
void MultiColoredSGS<OperatorType, VectorType, ValueType>::SolveR_()
{
    log_debug(this, "MultiColoredSGS::SolveR_()");

    velquin_assert(this->build_ == true);

    this->BackwardSweep_(this->omega_);
}

template <class OperatorType, class VectorType, typename ValueType>
void MultiColoredSGS<OperatorType, VectorType, ValueType>::Solve_(const VectorType& rhs,
                                                                  VectorType* x)
{
    log_debug(this, "MultiColoredSGS::Solve_()", (const void*)&rhs, x);

    // x and x_ take turns as input and output, so neither solve reads the vector it writes. The
    // multiplication by the diagonal belongs between them: the product is (D + omega * U)^-1 D (D
    // + omega * L)^-1.
    this->x_.CopyFromPermute(rhs, this->permutation_);
    this->preconditioner_->LSolve(this->x_, x);
    x->PointWiseMult(this->diag_);
    this->preconditioner_->USolve(*x, &this->x_);
    x->CopyFromPermuteBackward(this->x_, this->permutation_);

    // The whole-matrix solves do not scale by omega, unlike the sweeps.
    if(this->omega_ != static_cast<ValueType>(1))
    {
        // The row traced in SolveD_ agrees: 4 / 2 * 2 / 2 = 2, times 0.5 * 1.5 gives 1.5.
        x->Scale((static_cast<ValueType>(2) - this->omega_) * this->omega_);
    }
}

template <class OperatorType, class VectorType, typename ValueType>
void MultiColoredSGS<OperatorType, VectorType, ValueType>::ReBuildNumeric()
{
    log_debug(this, "MultiColoredSGS::ReBuildNumeric()", this->build_);

    velquin_assert(this->build_ == true);

    // The copy is made anew, so omega scales fresh values and does not build up. The coloring
    // stays, so the operator must not have gained an entry between two rows of one color.
    this->RefactorizeWithColoring_();
}

template <class OperatorType, class VectorType, typename ValueType>
MultiColoredGS<OperatorType, VectorType, ValueType>::MultiColoredGS()
{
    log_debug(this, "MultiColoredGS::MultiColoredGS()");
}

template <class OperatorType, class VectorType, typename ValueType>
MultiColoredGS<OperatorType, VectorType, ValueType>::~MultiColoredGS()
{
    log_debug(this, "MultiColoredGS::~MultiColoredGS()");

    // The SGS destructor calls Clear again after this one, so Clear must accept an object already
    // cleared.
    this->Clear();
}

template <class OperatorType, class VectorType, typename ValueType>
void MultiColoredGS<OperatorType, VectorType, ValueType>::Print() const
{
    LOG_INFO("Multicolored Gauss-Seidel (GS) preconditioner");
    if(this->build_ == true)
    {
        LOG_INFO("number of colors = " << this->num_blocks_);
    }
}

template <class OperatorType, class VectorType, typename ValueType>
void MultiColoredGS<OperatorType, VectorType, ValueType>::PostAnalyse_()
{
    log_debug(this, "MultiColoredGS::PostAnalyse_()");

    velquin_assert(this->build_ == true);
    tri_prepare(this->preconditioner_);
    // There is no forward sweep in this variant, so only the upper triangle is analysed and later
    // released.
    this->preconditioner_->UAnalyse(false);
}

template <class OperatorType, class VectorType, typename ValueType>
void MultiColoredGS<OperatorType, VectorType, ValueType>::PostAnalyseClear_()
{
    this->preconditioner_->UAnalyseClear();
}

// Neither this step nor SolveD_ touches x_block_, so SolveR_ starts from the permuted right-hand
// side itself.
template <class OperatorType, class VectorType, typename ValueType>
void MultiColoredGS<OperatorType, VectorType, ValueType>::SolveL_()
{
    log_debug(this, "MultiColoredGS::SolveL_()");
}

template <class OperatorType, class VectorType, typename ValueType>
void MultiColoredGS<OperatorType, VectorType, ValueType>::SolveD_()
{
    log_debug(this, "MultiColoredGS::SolveD_()");
}

// The inherited sweep alone gives x = omega * (D + omega * U)^-1 b: diagonal 2, omega 1.5 and
// right-hand side 4 end at 3.
template <class OperatorType, class VectorType, typename ValueType>
void MultiColoredGS<OperatorType, VectorType, ValueType>::SolveR_()
{
    MultiColoredSGS<OperatorType, VectorType, ValueType>::SolveR_();
}

template <class OperatorType, class VectorType, typename ValueType>
void MultiColoredGS<OperatorType, VectorType, ValueType>::Solve_(const VectorType& rhs,
                                                                 VectorType* x)
{
    log_debug(this, "MultiColoredGS::Solve_()", (const void*)&rhs, x);

    LOG_INFO("No implemented yet");
    FATAL_ERROR(__FILE__, __LINE__);
}

// The template members are defined in this source file, so the pairs used elsewhere must be
// instantiated here, once per class name.
#define VELQUIN_SOLVER_CLASS MultiColoredSGS
VELQUIN_INSTANTIATE_MATRIX_PAIRS
#undef VELQUIN_SOLVER_CLASS
#define VELQUIN_SOLVER_CLASS MultiColoredGS
VELQUIN_INSTANTIATE_MATRIX_PAIRS
#undef VELQUIN_SOLVER_CLASS
} // namespace velquin
