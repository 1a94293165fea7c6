/*
 * Runs an outer correction loop whose linear solves are left to an inner solver of lower
 * precision. Build converts the operator through host CSR arrays, gives the copy to the inner
 * solver, builds it and moves both to the accelerator, while ReBuildNumeric refreshes only the
 * values of an unchanged pattern. In each pass of the solve the residual is converted down, a
 * correction is computed, converted up and added to x, and the residual is measured again with the
 * original operator. Set has to come before Build, and again after the Clear of a built object.
 */
#include "solvers/mixed_precision.hpp"

#include "base/local_matrix.hpp"
#include "base/local_vector.hpp"
#include "utils/allocate_free.hpp"

#include <algorithm>

namespace velquin
{
// These two macros stand in for the six-parameter template header and class name of each
// definition below, and are undefined again at the end.
#define MPDC_TEMPLATE                                                                            \
    template <class OperatorTypeH, class VectorTypeH, typename ValueTypeH, class OperatorTypeL, \
              class VectorTypeL, typename ValueTypeL>
#define MPDC MixedPrecisionDC<OperatorTypeH, VectorTypeH, ValueTypeH, OperatorTypeL, VectorTypeL, ValueTypeL>

MPDC_TEMPLATE
MPDC::MixedPrecisionDC()
    : Solver_L_(NULL)
    , x_h_(NULL)
    , op_h_(NULL)
    , op_l_(NULL)
{
    log_debug(this, "MixedPrecisionDC::MixedPrecisionDC()");
}

MPDC_TEMPLATE
MPDC::~MixedPrecisionDC()
{
    log_debug(this, "MixedPrecisionDC::~MixedPrecisionDC()");

    this->Clear();
}

MPDC_TEMPLATE
void MPDC::Set(Solver<OperatorTypeL, VectorTypeL, ValueTypeL>& Solver_L)
{
    log_debug(this, "MixedPrecisionDC::Set()", (const void*)&Solver_L);

    // Only the address is kept. Destroying a built object still calls Clear on the inner solver,
    // so that solver has to outlive this object.
    this->Solver_L_ = &Solver_L;
}

MPDC_TEMPLATE
void MPDC::Print() const
{
    if(this->Solver_L_ == NULL)
    {
        LOG_INFO("MixedPrecisionDC solver");
    }
    else
    {
        LOG_INFO("MixedPrecisionDC solver, with solver:");
        this->Solver_L_->Print();
    }
}

MPDC_TEMPLATE
void MPDC::PrintStart_() const
{
    velquin_assert(this->Solver_L_ != NULL);

    // Sizes are printed in bits: double over float gives "64bit-32bit".
    LOG_INFO("MixedPrecisionDC [" << 8 * sizeof(ValueTypeH) << "bit-" << 8 * sizeof(ValueTypeL)
                                  << "bit] solver starts, with solver:");
    this->Solver_L_->Print();
}

MPDC_TEMPLATE
void MPDC::PrintEnd_() const
{
    LOG_INFO("MixedPrecisionDC ends");
}

// SolveNonPrecond_ moves its low-precision vectors itself in every pass, so a move requested from
// outside has nothing to change here.
MPDC_TEMPLATE
void MPDC::MoveToHostLocalData_()
{
    LOG_INFO("MixedPrecisionDC: the inner solver is always performed on the accel; this function "
             "does nothing");
}

MPDC_TEMPLATE
void MPDC::MoveToAcceleratorLocalData_()
{
    LOG_INFO("MixedPrecisionDC: the inner solver is always performed on the accel; this function "
             "does nothing");
}

MPDC_TEMPLATE
void MPDC::Release_(bool keep_inner)
{
    // The inner solver goes first because it still refers to op_l_, which is deleted below.
    if(this->Solver_L_ != NULL)
    {
        if(keep_inner)
        {
            Solver<OperatorTypeL, VectorTypeL, ValueTypeL>::ReleaseBuildOf_(this->Solver_L_);
        }
        else
        {
            this->Solver_L_->Clear();
            // Forgetting the pointer means that Set must be called again before the next Build,
            // which asserts that it is not NULL.
            this->Solver_L_ = NULL;
        }
    }
    if(this->op_l_ != NULL)
    {
        delete this->op_l_;
        this->op_l_ = NULL;
    }
    this->r_l_.Clear();
    this->r_h_.Clear();
    this->d_l_.Clear();
    this->d_h_.Clear();
    this->iter_ctrl_.Clear();
    this->build_ = false;
}

MPDC_TEMPLATE
void MPDC::Clear()
{
    log_debug(this, "MixedPrecisionDC::Clear()", this->build_);

    // On an object that was never built this does nothing, so a solver recorded by Set stays
    // recorded.
    if(this->build_ == true)
    {
        this->Release_(false);
    }
}

MPDC_TEMPLATE
void MPDC::Build()
{
    log_debug(this, "MixedPrecisionDC::Build()", " #*# begin", this->build_);

    if(this->build_ == true)
    {
        // Keeps the inner solver: a full release would set Solver_L_ to NULL and trip the
        // assertion below.
        this->Release_(true);
    }

    velquin_assert(this->build_ == false);
    this->build_ = true;
    velquin_assert(this->Solver_L_ != NULL);
    velquin_assert(this->op_ != NULL);

    this->op_h_ = this->op_;

    velquin_assert(this->op_->GetM() == this->op_->GetN());
    velquin_assert(this->op_->GetM() > 0);
    velquin_assert(this->op_l_ == NULL);

    this->op_l_ = new OperatorTypeL;

    // r_l_ is sized by the first conversion of a solve.
    this->r_h_.Allocate("r_h", this->op_h_->GetM());
    this->d_h_.Allocate("d_h", this->op_h_->GetM());
    this->d_l_.Allocate("d_l", this->op_h_->GetM());

    const int64_t m   = this->op_h_->GetLocalM();
    const int64_t nnz = this->op_h_->GetLocalNnz();

    int32_t*    row_offset = NULL;
    int*        col        = NULL;
    ValueTypeL* val_l      = NULL;
    ValueTypeH* val_h      = NULL;
    allocate_host(m + 1, &row_offset);
    allocate_host(nnz, &col);
    allocate_host(nnz, &val_l);
    allocate_host(nnz, &val_h);

    this->op_h_->CopyToCSR(row_offset, col, val_h);
    for(int64_t i = 0; i < nnz; ++i)
    {
        // Rounding here costs passes rather than accuracy, since residuals are measured with
        // op_h_. For example, 0.1 as a float is off by about 1.5e-9.
        val_l[i] = static_cast<ValueTypeL>(val_h[i]);
    }
    // op_l_ takes over these three arrays through the addresses of their pointers, which is why
    // only val_h is freed afterwards.
    this->op_l_->SetDataPtrCSR(
        &row_offset, &col, &val_l, "Low prec Matrix", nnz, m, this->op_h_->GetLocalN());
    free_host(&val_h);

    this->Solver_L_->SetOperator(*this->op_l_);
    this->Solver_L_->Build();

    // The move comes after the inner build, so that build works from the host copy.
    this->op_l_->MoveToAccelerator();
    this->Solver_L_->MoveToAccelerator();

    log_debug(this, "MixedPrecisionDC::Build()", " #*# end");
}

MPDC_TEMPLATE
void MPDC::ReBuildNumeric()
{
    log_debug(this, "MixedPrecisionDC::ReBuildNumeric()", this->build_);

    if(this->build_ == false)
    {
        this->Build();
        return;
    }

    // Zeroing keeps the allocated sizes, which a value-only rebuild does not change.
    this->r_l_.Zeros();
    this->r_h_.Zeros();
    this->d_l_.Zeros();
    this->d_h_.Zeros();
    this->iter_ctrl_.Clear();

    // Read again because op_ may point to another operator since the last build.
    this->op_h_ = this->op_;

    velquin_assert(this->op_h_->GetLocalM() == this->op_l_->GetLocalM());
    velquin_assert(this->op_h_->GetLocalN() == this->op_l_->GetLocalN());
    velquin_assert(this->op_h_->GetLocalNnz() == this->op_l_->GetLocalNnz());

    const int64_t m   = this->op_h_->GetLocalM();
    const int64_t nnz = this->op_h_->GetLocalNnz();

    int32_t*    row_offset   = NULL;
    int*        col          = NULL;
    int32_t*    row_offset_l = NULL;
    int*        col_l        = NULL;
    ValueTypeL* val_l        = NULL;
    ValueTypeH* val_h        = NULL;
    allocate_host(m + 1, &row_offset);
    allocate_host(nnz, &col);
    allocate_host(m + 1, &row_offset_l);
    allocate_host(nnz, &col_l);
    allocate_host(nnz, &val_l);
    allocate_host(nnz, &val_h);

    this->op_h_->CopyToCSR(row_offset, col, val_h);
    this->op_l_->MoveToHost();
    // Only the pattern is wanted from this copy; the values it puts in val_l are overwritten by
    // the loop below.
    this->op_l_->CopyToCSR(row_offset_l, col_l, val_l);

    // UpdateValuesCSR receives values without positions, so entry i must mean the same row and
    // column in both matrices. Equal counts are not enough: one shifted column would put a value
    // in the wrong place.
    velquin_assert(std::equal(row_offset, row_offset + this->op_h_->GetLocalM() + 1, row_offset_l));
    velquin_assert(std::equal(col, col + this->op_h_->GetLocalNnz(), col_l));

    for(int64_t i = 0; i < nnz; ++i)
    {
        val_l[i] = static_cast<ValueTypeL>(val_h[i]);
    }
    this->op_l_->UpdateValuesCSR(val_l);
    this->op_l_->MoveToAccelerator();

    // Unlike in Build, no array is handed over here, so all six are freed.
    free_host(&row_offset);
    free_host(&col);
    free_host(&row_offset_l);
    free_host(&col_l);
    free_host(&val_l);
    free_host(&val_h);

    if(this->Solver_L_ != NULL)
    {
        this->Solver_L_->ReBuildNumeric();
    }
}

MPDC_TEMPLATE
void MPDC::SolveNonPrecond_(const VectorTypeH& rhs, VectorTypeH* x)
{
    log_debug(this, "MixedPrecisionDC::SolveNonPrecond_()", " #*# begin", (const void*)&rhs, x);

    velquin_assert(x != NULL);
    velquin_assert(x != &rhs);
    velquin_assert(this->op_ != NULL);
    velquin_assert(this->Solver_L_ != NULL);
    velquin_assert(this->build_ == true);

    this->x_h_ = x;

    this->op_h_->Apply(*this->x_h_, &this->r_h_);
    this->r_h_.ScaleAdd(static_cast<ValueTypeH>(-1), rhs);

    // If no iteration is needed, x is left unchanged and the inner solver is never called.
    if(!this->iter_ctrl_.InitResidual(this->Abs_(this->Norm_(this->r_h_))))
    {
        log_debug(this, "MixedPrecisionDC::SolveNonPrecond_()", " #*# end");
        return;
    }

    while(true)
    {
        this->r_l_.CopyFromDouble(this->r_h_);
        this->r_l_.MoveToAccelerator();

        // Emptied before the move so that the last correction is not carried to the accelerator
        // only to be thrown away.
        this->d_l_.Clear();
        this->d_l_.MoveToAccelerator();

        LOG_INFO("MixedPrecisionDC: starting the internal solver [" << 8 * sizeof(ValueTypeL)
                                                                     << "bit]");

        this->d_l_.Allocate("d_l", this->r_l_.GetSize());
        // The correction starts from zero because the inner system solves for the error of x, not
        // for x itself.
        this->d_l_.Zeros();

        this->Solver_L_->Solve(this->r_l_, &this->d_l_);

        // The low-precision residual is spent, so it is dropped before moving. d_l_ moves with its
        // contents, which the conversion below reads.
        this->r_l_.Clear();
        this->r_l_.MoveToHost();
        this->d_l_.MoveToHost();

        LOG_INFO("MixedPrecisionDC: defect correcting on the host [" << 8 * sizeof(ValueTypeH)
                                                                     << "bit]");

        this->d_h_.CopyFromFloat(this->d_l_);
        this->x_h_->AddScale(this->d_h_, static_cast<ValueTypeH>(1));

        // Measuring the residual from x, instead of updating it, is what lets x pass the accuracy
        // of the inner precision. If each inner solve cuts the residual by 1000, a norm of 1 falls
        // to 1e-3 and then to 1e-6.
        this->op_h_->Apply(*this->x_h_, &this->r_h_);
        this->r_h_.ScaleAdd(static_cast<ValueTypeH>(-1), rhs);

        if(this->CheckResidual_(this->r_h_))
        {
            break;
        }
    }

    log_debug(this, "MixedPrecisionDC::SolveNonPrecond_()", " #*# end");
}

MPDC_TEMPLATE
void MPDC::SolvePrecond_(const VectorTypeH& rhs, VectorTypeH* x)
{
    velquin_assert(x != NULL);
    velquin_assert(x != &rhs);
    velquin_assert(this->op_ != NULL);
    velquin_assert(this->build_ == true);

    LOG_INFO("MixedPrecisionDC solver does not work with preconditioner. Perhaps you want to set "
             "the preconditioner to the internal solver?");
    FATAL_ERROR(__FILE__, __LINE__);
}

#undef MPDC
#undef MPDC_TEMPLATE

// The conversions CopyFromDouble and CopyFromFloat tie the solve to a double outer and a float
// inner type, the one combination instantiated.
template class MixedPrecisionDC<LocalMatrix<double>,
                                LocalVector<double>,
                                double,
                                LocalMatrix<float>,
                                LocalVector<float>,
                                float>;
} // namespace velquin
