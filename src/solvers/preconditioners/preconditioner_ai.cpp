/*
 * Builds four preconditioners that stand in for the inverse of an operator with sparse matrices,
 * so that applying them takes matrix-vector products and vector updates but no triangular solve.
 * Options are set first, Build derives the matrices from op_, and Solve asserts build_ before it
 * multiplies rhs by them. Build on an already built object goes through Clear first. AIChebyshev
 * and TNS form matrix polynomials here from sums and products, while FSAI and SPAI leave the
 * numeric fit to the matrix class. All but AIChebyshev can convert the result to a requested
 * storage format as the last build step.
 */
#include "solvers/preconditioners/preconditioner_ai.hpp"

#include "base/matrix_formats.hpp"
#include "solvers/solver_pairs.hpp"
#include "utils/allocate_free.hpp"

#include <cmath>
#include <complex>

namespace velquin
{
namespace
{
// The storage format a preconditioner puts its built matrices in.
void reset_format_(bool* requested, unsigned int* format, int* blockdim)
{
    *requested = false;
    *format    = CSR;
    *blockdim  = 0;
}

// An n x n matrix holding only its diagonal, with zero values, on like's side:
// added with its structure to a matrix, it makes every diagonal position stored.
template <typename ValueType>
void zero_diagonal_(int64_t n, const LocalMatrix<ValueType>& like, LocalMatrix<ValueType>* D)
{
    // Plain CSR arrays with one entry per row: for n = 3, row_offset is 0 1 2 3, col is 0 1 2 and
    // val is 0 0 0.
    int32_t*   row_offset = NULL;
    int*       col        = NULL;
    ValueType* val        = NULL;
    allocate_host(n + 1, &row_offset);
    allocate_host(n, &col);
    allocate_host(n, &val);
    for(int64_t i = 0; i < n; ++i)
    {
        row_offset[i] = static_cast<int32_t>(i);
        col[i]        = static_cast<int>(i);
        val[i]        = static_cast<ValueType>(0);
    }
    row_offset[n] = static_cast<int32_t>(n);

    // D is given the addresses of the three pointers and nothing is freed here: the arrays are D's
    // from now on. The move comes last because they were filled on the host, while the sum needs D
    // on the same side as the matrix it is added to.
    D->SetDataPtrCSR(&row_offset, &col, &val, "zero diagonal", n, n, n);
    D->MoveToBackend(like);
}
} // namespace

// AIChebyshev

template <class OperatorType, class VectorType, typename ValueType>
AIChebyshev<OperatorType, VectorType, ValueType>::AIChebyshev()
    : p_(0)
    , lambda_min_(static_cast<ValueType>(0))
    , lambda_max_(static_cast<ValueType>(0))
{
    log_debug(this, "AIChebyshev::AIChebyshev()");
}

// Inside a destructor a virtual call resolves to the class being destroyed, so each class here
// calls its own Clear rather than relying on the base class to reach it.
template <class OperatorType, class VectorType, typename ValueType>
AIChebyshev<OperatorType, VectorType, ValueType>::~AIChebyshev()
{
    log_debug(this, "AIChebyshev::~AIChebyshev()");

    this->Clear();
}

// Stores the degree and the interval that Build reads. The bounds should enclose the operator's
// spectrum: the series approximates 1 / x between them, and outside the interval the Chebyshev
// polynomials grow fast. Build takes square roots of a / b and a * b, so its formulas need real
// bounds to be positive.
template <class OperatorType, class VectorType, typename ValueType>
void AIChebyshev<OperatorType, VectorType, ValueType>::Set(int       p,
                                                          ValueType lambda_min,
                                                          ValueType lambda_max)
{
    log_debug(this, "AIChebyshev::Set()", p, lambda_min, lambda_max);

    velquin_assert(p > 0);
    velquin_assert(lambda_min != static_cast<ValueType>(0));
    velquin_assert(lambda_max != static_cast<ValueType>(0));
    // Equal bounds would scale the mapped operator by 1 / 0.
    velquin_assert(lambda_min != lambda_max);
    velquin_assert(this->build_ == false);

    this->p_          = p;
    this->lambda_min_ = lambda_min;
    this->lambda_max_ = lambda_max;
}

template <class OperatorType, class VectorType, typename ValueType>
void AIChebyshev<OperatorType, VectorType, ValueType>::Print() const
{
    LOG_INFO("Approximate Inverse Chebyshev(" << this->p_ << ") preconditioner");

    if(this->build_ == true)
    {
        LOG_INFO("AI matrix nnz = " << this->AIChebyshev_.GetNnz());
    }
}

// Sums M = c I + c_1 T_1 + ... + c_(p+1) T_(p+1), the Chebyshev expansion of 1 / x applied to the
// mapped operator Z. The T_k come from the recurrence T_k = 2 Z T_(k-1) - T_(k-2), so three
// matrices besides Z and M are enough for any degree. Each product can widen the pattern, so
// memory and the cost of Solve tend to grow with p.
template <class OperatorType, class VectorType, typename ValueType>
void AIChebyshev<OperatorType, VectorType, ValueType>::Build()
{
    log_debug(this, "AIChebyshev::Build()", this->build_, " #*# begin");

    if(this->build_ == true)
    {
        this->Clear();
    }
    velquin_assert(this->build_ == false);
    this->build_ = true;
    velquin_assert(this->op_ != NULL);
    // Without Set the bounds are 0 and the series is not finite.
    velquin_assert(this->p_ > 0);

    const ValueType one = static_cast<ValueType>(1);
    const ValueType two = static_cast<ValueType>(2);
    const ValueType a   = this->lambda_min_;
    const ValueType b   = this->lambda_max_;

    // For a = 1 and b = 4: s = 0.5, c0 = 2, q = 0.5 / 1.5 = 1/3 and c = 0.5. The coefficients are
    // then c_1 = -1/3, c_2 = 1/9, c_3 = -1/27. As a check, x = 1 maps to -1, where the full series
    // gives 0.5 + 1/3 + 1/9 + 1/27 + ... = 1, which is 1 / x.
    const ValueType s  = std::sqrt(a / b);
    const ValueType c0 = std::sqrt(a * b);
    const ValueType q  = (one - s) / (one + s);
    const ValueType c  = one / c0;

    // This is c_1. Each later coefficient is the one before times -q, so the signs alternate, and
    // with 0 < a < b the sizes shrink because q lies between 0 and 1.
    ValueType coef = -two * c * q;

    // Z = 2 / (b - a) (A - (a + b) / 2 I), with every diagonal position stored so
    // that the shift, c and the -1 of T_2 reach rows that A stores no diagonal in.
    OperatorType Z;
    {
        OperatorType D;
        zero_diagonal_(this->op_->GetM(), *this->op_, &D);
        // The shift and the scaling below work on this copy, so the operator itself keeps its
        // values.
        Z.CloneFrom(*this->op_);
        // The sum needs one format: it is made in CSR, then Z goes back to the
        // operator's format for the products.
        const unsigned int format   = Z.GetFormat();
        // Read before the conversion to CSR, because the way back needs the block size as well as
        // the format.
        const int          blockdim = Z.GetBlockDimension();
        if(format != CSR)
        {
            Z.ConvertToCSR();
        }
        // The last argument lets the sum take a new pattern, as D has entries where A may store
        // none. The values of A stay the same, since D adds zeros.
        Z.MatrixAdd(D, one, one, true);
        if(format != CSR)
        {
            Z.ConvertTo(format, blockdim);
        }
    }
    // Maps [a, b] to [-1, 1], where the Chebyshev polynomials stay within -1 and 1. With a = 1 and
    // b = 4 this is Z = 2/3 (A - 2.5 I): an eigenvalue 1 becomes -1 and 4 becomes 1. The shift has
    // to come before the scaling, as its constant is in units of A.
    Z.AddScalarDiagonal((a + b) * static_cast<ValueType>(-0.5));
    Z.Scale(two / (b - a));

    // M = c I + c_1 T_1
    this->AIChebyshev_.CloneFrom(Z);
    this->AIChebyshev_.Scale(coef);
    this->AIChebyshev_.AddScalarDiagonal(c);

    // The recurrence starts with Tkm2 = T_1 = Z and Tkm1 = T_2 = 2 Z^2 - I.
    OperatorType Tkm2;
    Tkm2.CloneFrom(Z);

    OperatorType Tkm1;
    Tkm1.CloneBackend(*this->op_);
    Tkm1.MatrixMult(Z, Z);
    Tkm1.Scale(two);
    Tkm1.AddScalarDiagonal(-one);

    // This is c_2. T_2 is added outside the loop, so even p = 1 gives a series up to T_2.
    coef = -coef * q;
    this->AIChebyshev_.MatrixAdd(Tkm1, one, coef, true);

    OperatorType Tk;
    Tk.CloneBackend(*this->op_);
    // Pass i adds T_(i+2): with p = 3 the passes i = 1 and i = 2 add T_3 and T_4, and with p = 1
    // the loop does not run.
    for(int i = 1; i < this->p_; ++i)
    {
        Tk.MatrixMult(Z, Tkm1);
        // Tk holds Z T_(k-1) here, so doubling it and subtracting T_(k-2) gives T_k in place.
        Tk.MatrixAdd(Tkm2, two, -one, true);

        coef = -coef * q;
        this->AIChebyshev_.MatrixAdd(Tk, one, coef, true);

        // Moving the window copies whole matrices, so the last pass leaves it out. Tkm2 must take
        // over Tkm1 before Tkm1 is overwritten, or T_(k-1) would be lost to the next pass.
        if(i + 1 < this->p_)
        {
            Tkm2.CloneFrom(Tkm1);
            Tkm1.CloneFrom(Tk);
        }
    }

    log_debug(this, "AIChebyshev::Build()", this->build_, " #*# end");
}

// Runs whether or not a matrix was built. The degree and the bounds stay as they are, so a later
// Build needs no new Set.
template <class OperatorType, class VectorType, typename ValueType>
void AIChebyshev<OperatorType, VectorType, ValueType>::Clear()
{
    log_debug(this, "AIChebyshev::Clear()", this->build_);

    this->AIChebyshev_.Clear();
    this->build_ = false;
}

// Computes x = M rhs in a single product. The two vectors must differ, since the product reads rhs
// while it writes x.
template <class OperatorType, class VectorType, typename ValueType>
void AIChebyshev<OperatorType, VectorType, ValueType>::Solve(const VectorType& rhs, VectorType* x)
{
    log_debug(this, "AIChebyshev::Solve()", " #*# begin", (const void*)&rhs, x);

    velquin_assert(this->build_ == true);
    velquin_assert(x != NULL);
    velquin_assert(x != &rhs);

    this->AIChebyshev_.Apply(rhs, x);

    log_debug(this, "AIChebyshev::Solve()", " #*# end");
}

// The finished matrix is all there is to move: Z and the T_k are locals of Build and no longer
// exist.
template <class OperatorType, class VectorType, typename ValueType>
void AIChebyshev<OperatorType, VectorType, ValueType>::MoveToHostLocalData_()
{
    log_debug(this, "AIChebyshev::MoveToHostLocalData_()", this->build_);

    this->AIChebyshev_.MoveToHost();
}

template <class OperatorType, class VectorType, typename ValueType>
void AIChebyshev<OperatorType, VectorType, ValueType>::MoveToAcceleratorLocalData_()
{
    log_debug(this, "AIChebyshev::MoveToAcceleratorLocalData_()", this->build_);

    this->AIChebyshev_.MoveToAccelerator();
}

// FSAI

template <class OperatorType, class VectorType, typename ValueType>
FSAI<OperatorType, VectorType, ValueType>::FSAI()
    : matrix_power_(1)
    , matrix_pattern_(NULL)
{
    log_debug(this, "FSAI::FSAI()");

    // The three format fields have no initial value in the class, and Build branches on
    // op_mat_format_, so the constructor has to set them.
    reset_format_(&this->op_mat_format_, &this->precond_mat_format_, &this->format_block_dim_);
}

template <class OperatorType, class VectorType, typename ValueType>
FSAI<OperatorType, VectorType, ValueType>::~FSAI()
{
    log_debug(this, "FSAI::~FSAI()");

    this->Clear();
}

// A higher power allows G more entries, which usually brings it closer to the inverse but makes
// both Build and Solve dearer. The default is 1. The value is read in Build, hence the assertion
// that none has run yet.
template <class OperatorType, class VectorType, typename ValueType>
void FSAI<OperatorType, VectorType, ValueType>::Set(int power)
{
    log_debug(this, "FSAI::Set()", power);

    velquin_assert(this->build_ == false);
    velquin_assert(power > 0);

    this->matrix_power_ = power;
}

// Keeps the address of pattern, not a copy. The caller's matrix must therefore still exist at
// every later Build, even one after Clear, which leaves the pointer set.
template <class OperatorType, class VectorType, typename ValueType>
void FSAI<OperatorType, VectorType, ValueType>::Set(const OperatorType& pattern)
{
    log_debug(this, "FSAI::Set()", (const void*)&pattern);

    velquin_assert(this->build_ == false);

    this->matrix_pattern_ = &pattern;
}

// Records the request only; the conversion is the last step of Build, so this has to be called
// before it.
template <class OperatorType, class VectorType, typename ValueType>
void FSAI<OperatorType, VectorType, ValueType>::SetPrecondMatrixFormat(unsigned int mat_format,
                                                                      int          blockdim)
{
    log_debug(this, "FSAI::SetPrecondMatrixFormat()", mat_format, blockdim);

    this->op_mat_format_      = true;
    this->precond_mat_format_ = mat_format;
    this->format_block_dim_   = blockdim;
}

// With 4 rows and 7 stored entries in each factor, the count shown is 7 + 7 - 4 = 10.
template <class OperatorType, class VectorType, typename ValueType>
void FSAI<OperatorType, VectorType, ValueType>::Print() const
{
    LOG_INFO("Factorized Sparse Approximate Inverse preconditioner");

    if(this->build_ == true)
    {
        // G and G^T share their diagonal: counted once.
        LOG_INFO("FSAI matrix nnz = " << this->FSAI_L_.GetNnz() + this->FSAI_LT_.GetNnz()
                                             - this->FSAI_L_.GetM());
    }
}

// FSAI_L_ starts as a copy of the operator, and the matrix's own FSAI call turns that copy into
// the factor G. The transpose is stored as a second matrix, so Solve gets by with two plain
// products. Conversion comes after the transpose, so G is still in the format it was computed in
// when it is transposed.
template <class OperatorType, class VectorType, typename ValueType>
void FSAI<OperatorType, VectorType, ValueType>::Build()
{
    log_debug(this, "FSAI::Build()", this->build_, " #*# begin");

    if(this->build_ == true)
    {
        this->Clear();
    }
    velquin_assert(this->build_ == false);
    this->build_ = true;
    velquin_assert(this->op_ != NULL);

    this->FSAI_L_.CloneFrom(*this->op_);
    this->FSAI_L_.FSAI(this->matrix_power_, this->matrix_pattern_);

    this->FSAI_LT_.CloneBackend(*this->op_);
    this->FSAI_L_.Transpose(&this->FSAI_LT_);

    // Holds G rhs between the two products of Solve. It is allocated once here, so that Solve need
    // not do it on every call.
    this->t_.CloneBackend(*this->op_);
    this->t_.Allocate("temporary", this->op_->GetM());

    if(this->op_mat_format_ == true)
    {
        this->FSAI_L_.ConvertTo(this->precond_mat_format_, this->format_block_dim_);
        this->FSAI_LT_.ConvertTo(this->precond_mat_format_, this->format_block_dim_);
    }

    log_debug(this, "FSAI::Build()", this->build_, " #*# end");
}

// Does nothing before a Build, so options set up to then are kept. On a built object it also drops
// the format request, while the power and the pattern pointer stay: a later Build converts only if
// SetPrecondMatrixFormat is called again after this.
template <class OperatorType, class VectorType, typename ValueType>
void FSAI<OperatorType, VectorType, ValueType>::Clear()
{
    log_debug(this, "FSAI::Clear()", this->build_);

    if(this->build_ == true)
    {
        this->FSAI_L_.Clear();
        this->FSAI_LT_.Clear();
        this->t_.Clear();
        reset_format_(&this->op_mat_format_, &this->precond_mat_format_, &this->format_block_dim_);
        this->build_ = false;
    }
}

template <class OperatorType, class VectorType, typename ValueType>
void FSAI<OperatorType, VectorType, ValueType>::Solve(const VectorType& rhs, VectorType* x)
{
    log_debug(this, "FSAI::Solve()", " #*# begin", (const void*)&rhs, x);

    velquin_assert(this->build_ == true);
    velquin_assert(x != NULL);
    velquin_assert(x != &rhs);

    // Computes x = G^T (G rhs), with G applied first. For real values G^T G is symmetric, as the
    // conjugate gradient method requires of a preconditioner.
    this->FSAI_L_.Apply(rhs, &this->t_);
    this->FSAI_LT_.Apply(this->t_, x);

    log_debug(this, "FSAI::Solve()", " #*# end");
}

// Both factors and t_ move together, because Solve combines them in the same products and they
// have to be on one side.
template <class OperatorType, class VectorType, typename ValueType>
void FSAI<OperatorType, VectorType, ValueType>::MoveToHostLocalData_()
{
    log_debug(this, "FSAI::MoveToHostLocalData_()", this->build_);

    this->FSAI_L_.MoveToHost();
    this->FSAI_LT_.MoveToHost();
    this->t_.MoveToHost();
}

template <class OperatorType, class VectorType, typename ValueType>
void FSAI<OperatorType, VectorType, ValueType>::MoveToAcceleratorLocalData_()
{
    log_debug(this, "FSAI::MoveToAcceleratorLocalData_()", this->build_);

    this->FSAI_L_.MoveToAccelerator();
    this->FSAI_LT_.MoveToAccelerator();
    this->t_.MoveToAccelerator();
}

// SPAI

template <class OperatorType, class VectorType, typename ValueType>
SPAI<OperatorType, VectorType, ValueType>::SPAI()
{
    log_debug(this, "SPAI::SPAI()");

    reset_format_(&this->op_mat_format_, &this->precond_mat_format_, &this->format_block_dim_);
}

template <class OperatorType, class VectorType, typename ValueType>
SPAI<OperatorType, VectorType, ValueType>::~SPAI()
{
    log_debug(this, "SPAI::~SPAI()");

    this->Clear();
}

template <class OperatorType, class VectorType, typename ValueType>
void SPAI<OperatorType, VectorType, ValueType>::SetPrecondMatrixFormat(unsigned int mat_format,
                                                                      int          blockdim)
{
    log_debug(this, "SPAI::SetPrecondMatrixFormat()", mat_format, blockdim);

    this->op_mat_format_      = true;
    this->precond_mat_format_ = mat_format;
    this->format_block_dim_   = blockdim;
}

template <class OperatorType, class VectorType, typename ValueType>
void SPAI<OperatorType, VectorType, ValueType>::Print() const
{
    LOG_INFO("SParse Approximate Inverse preconditioner");

    if(this->build_ == true)
    {
        LOG_INFO("SPAI matrix nnz = " << this->SPAI_.GetNnz());
    }
}

// The copy gives SPAI_ the operator's pattern and backend, and the SPAI call then puts the
// approximate inverse in its place. One matrix is the whole preconditioner, so there is no
// transpose and no work vector.
template <class OperatorType, class VectorType, typename ValueType>
void SPAI<OperatorType, VectorType, ValueType>::Build()
{
    log_debug(this, "SPAI::Build()", this->build_, " #*# begin");

    if(this->build_ == true)
    {
        this->Clear();
    }
    velquin_assert(this->build_ == false);
    this->build_ = true;
    velquin_assert(this->op_ != NULL);

    this->SPAI_.CloneFrom(*this->op_);
    this->SPAI_.SPAI();

    if(this->op_mat_format_ == true)
    {
        this->SPAI_.ConvertTo(this->precond_mat_format_, this->format_block_dim_);
    }

    log_debug(this, "SPAI::Build()", this->build_, " #*# end");
}

// The guard keeps a format requested before the first Build from being lost if Clear is called
// early.
template <class OperatorType, class VectorType, typename ValueType>
void SPAI<OperatorType, VectorType, ValueType>::Clear()
{
    log_debug(this, "SPAI::Clear()", this->build_);

    if(this->build_ == true)
    {
        this->SPAI_.Clear();
        reset_format_(&this->op_mat_format_, &this->precond_mat_format_, &this->format_block_dim_);
        this->build_ = false;
    }
}

// Because the fit goes column by column, SPAI_ need not be symmetric even when the operator is,
// which matters when choosing the outer solver.
template <class OperatorType, class VectorType, typename ValueType>
void SPAI<OperatorType, VectorType, ValueType>::Solve(const VectorType& rhs, VectorType* x)
{
    log_debug(this, "SPAI::Solve()", " #*# begin", (const void*)&rhs, x);

    velquin_assert(this->build_ == true);
    velquin_assert(x != NULL);
    velquin_assert(x != &rhs);

    this->SPAI_.Apply(rhs, x);

    log_debug(this, "SPAI::Solve()", " #*# end");
}

template <class OperatorType, class VectorType, typename ValueType>
void SPAI<OperatorType, VectorType, ValueType>::MoveToHostLocalData_()
{
    log_debug(this, "SPAI::MoveToHostLocalData_()", this->build_);

    this->SPAI_.MoveToHost();
}

template <class OperatorType, class VectorType, typename ValueType>
void SPAI<OperatorType, VectorType, ValueType>::MoveToAcceleratorLocalData_()
{
    log_debug(this, "SPAI::MoveToAcceleratorLocalData_()", this->build_);

    this->SPAI_.MoveToAccelerator();
}

// TNS

template <class OperatorType, class VectorType, typename ValueType>
TNS<OperatorType, VectorType, ValueType>::TNS()
    : impl_(true)
{
    log_debug(this, "TNS::TNS()");

    reset_format_(&this->op_mat_format_, &this->precond_mat_format_, &this->format_block_dim_);
}

template <class OperatorType, class VectorType, typename ValueType>
TNS<OperatorType, VectorType, ValueType>::~TNS()
{
    log_debug(this, "TNS::~TNS()");

    this->Clear();
}

// Solve and Print choose their branch by impl_, and each mode fills different matrices. Changing
// the flag after Build would send them to matrices that the other mode left empty.
template <class OperatorType, class VectorType, typename ValueType>
void TNS<OperatorType, VectorType, ValueType>::Set(bool imp)
{
    velquin_assert(this->build_ != true);

    this->impl_ = imp;
}

template <class OperatorType, class VectorType, typename ValueType>
void TNS<OperatorType, VectorType, ValueType>::SetPrecondMatrixFormat(unsigned int mat_format,
                                                                     int          blockdim)
{
    log_debug(this, "TNS::SetPrecondMatrixFormat()", mat_format, blockdim);

    this->op_mat_format_      = true;
    this->precond_mat_format_ = mat_format;
    this->format_block_dim_   = blockdim;
}

template <class OperatorType, class VectorType, typename ValueType>
void TNS<OperatorType, VectorType, ValueType>::Print() const
{
    LOG_INFO("Truncated Neumann Series (TNS) Preconditioner");

    if(this->build_ == true)
    {
        if(this->impl_ == true)
        {
            // Counts L' alone: LT_ has as many entries again, and the diagonal is kept apart in
            // Dinv_.
            LOG_INFO("Implicit TNS L matrix nnz = " << this->L_.GetNnz());
        }
        else
        {
            LOG_INFO("Explicit TNS matrix nnz = " << this->TNS_.GetNnz());
        }
    }
}

// Keeps L', its transpose and D^-1 and multiplies no two sparse matrices, so memory stays close to
// that of the operator. It reads only the strict lower triangle and the diagonal and uses the
// transpose for the upper part, so the operator should be symmetric. The diagonal entries must be
// nonzero, since they are inverted.
template <class OperatorType, class VectorType, typename ValueType>
void TNS<OperatorType, VectorType, ValueType>::BuildImplicit_()
{
    this->L_.CloneBackend(*this->op_);
    this->LT_.CloneBackend(*this->op_);
    this->tmp1_.CloneBackend(*this->op_);
    this->tmp2_.CloneBackend(*this->op_);
    this->Dinv_.CloneBackend(*this->op_);

    this->op_->ExtractInverseDiagonal(&this->Dinv_);

    // L' = L D^-1 and its transpose
    this->op_->ExtractL(&this->L_, false);
    // Multiplying from the right scales columns: entry (i, j) of L is divided by the diagonal
    // entry of row j. The transpose is taken afterwards so that LT_ carries the same scaling.
    this->L_.DiagonalMatrixMultR(this->Dinv_);
    this->L_.Transpose(&this->LT_);

    this->tmp1_.Allocate("tmp1 vec for TNS", this->op_->GetM());
    this->tmp2_.Allocate("tmp2 vec for TNS", this->op_->GetM());
}

// Forms as one matrix what the implicit mode applies in steps: Build pays for two sparse products,
// and Solve is then a single one. For A = [2 1; 1 2], L' has just 0.5 below the diagonal, so L'^2
// = 0, K = [1 0; -0.5 1] and TNS_ = [0.625 -0.25; -0.25 0.5]. The true inverse has 2/3 on the
// diagonal and -1/3 beside it.
template <class OperatorType, class VectorType, typename ValueType>
void TNS<OperatorType, VectorType, ValueType>::BuildExplicit_()
{
    OperatorType K;
    OperatorType KT;

    this->L_.CloneBackend(*this->op_);
    this->Dinv_.CloneBackend(*this->op_);
    this->TNS_.CloneBackend(*this->op_);
    K.CloneBackend(*this->op_);
    KT.CloneBackend(*this->op_);

    this->op_->ExtractInverseDiagonal(&this->Dinv_);

    // L' with a stored zero diagonal, so that adding -I below reaches every row.
    this->op_->ExtractL(&this->L_, true);
    this->L_.ScaleDiagonal(static_cast<ValueType>(0));
    this->L_.DiagonalMatrixMultR(this->Dinv_);

    // The square has to be taken first, because the next line overwrites L_ with L' - I.
    K.MatrixMult(this->L_, this->L_);
    this->L_.AddScalarDiagonal(static_cast<ValueType>(-1));
    // K = L'^2 - (L' - I)
    K.MatrixAdd(this->L_, static_cast<ValueType>(1), static_cast<ValueType>(-1), true);

    // KT becomes K^T D^-1, so the product with K below yields K^T D^-1 K without a separate
    // diagonal matrix.
    K.Transpose(&KT);
    KT.DiagonalMatrixMultR(this->Dinv_);

    this->TNS_.MatrixMult(KT, K);

    // In this mode Solve needs TNS_ alone. L_ and Dinv_ are members used as work space, so they
    // would otherwise stay allocated as long as the object is built.
    K.Clear();
    KT.Clear();
    this->L_.Clear();
    this->Dinv_.Clear();
}

template <class OperatorType, class VectorType, typename ValueType>
void TNS<OperatorType, VectorType, ValueType>::Build()
{
    log_debug(this, "TNS::Build()", this->build_, " #*# begin");

    if(this->build_ == true)
    {
        this->Clear();
    }
    velquin_assert(this->build_ == false);
    this->build_ = true;
    velquin_assert(this->op_ != NULL);

    if(this->impl_ == true)
    {
        this->BuildImplicit_();
    }
    else
    {
        this->BuildExplicit_();
    }

    // Which of the three matrices has entries depends on the mode: the implicit build fills L_ and
    // LT_, the explicit one leaves only TNS_.
    if(this->op_mat_format_ == true)
    {
        this->TNS_.ConvertTo(this->precond_mat_format_, this->format_block_dim_);
        this->L_.ConvertTo(this->precond_mat_format_, this->format_block_dim_);
        this->LT_.ConvertTo(this->precond_mat_format_, this->format_block_dim_);
    }

    log_debug(this, "TNS::Build()", this->build_, " #*# end");
}

// Empties the members of both modes, so it need not look at impl_, which keeps its value for the
// next Build.
template <class OperatorType, class VectorType, typename ValueType>
void TNS<OperatorType, VectorType, ValueType>::Clear()
{
    log_debug(this, "TNS::Clear()", this->build_);

    if(this->build_ == true)
    {
        this->TNS_.Clear();
        this->L_.Clear();
        this->LT_.Clear();
        this->Dinv_.Clear();
        this->tmp1_.Clear();
        this->tmp2_.Clear();
        reset_format_(&this->op_mat_format_, &this->precond_mat_format_, &this->format_block_dim_);
        this->build_ = false;
    }
}

template <class OperatorType, class VectorType, typename ValueType>
void TNS<OperatorType, VectorType, ValueType>::Solve(const VectorType& rhs, VectorType* x)
{
    log_debug(this, "TNS::Solve()", " #*# begin", (const void*)&rhs, x);

    velquin_assert(this->build_ == true);
    velquin_assert(x != NULL);
    velquin_assert(x != &rhs);

    if(this->impl_ == true)
    {
        const ValueType one = static_cast<ValueType>(1);

        // Computes tmp1 = L' rhs - L'^2 rhs, so that rhs - tmp1 is K rhs. With A = [2 1; 1 2] and
        // rhs = (2, 2): L' rhs = (0, 1) and L'^2 rhs = 0, so K rhs = (2, 1), and D^-1 makes x =
        // (1, 0.5).
        this->L_.Apply(rhs, &this->tmp1_);
        this->L_.Apply(this->tmp1_, &this->tmp2_);
        this->tmp1_.AddScale(this->tmp2_, -one);

        // x = D^-1 K rhs
        x->CopyFrom(rhs);
        x->AddScale(this->tmp1_, -one);
        x->PointWiseMult(this->Dinv_);

        // Applies K^T = I - L'^T + (L'^T)^2 to x, reusing both work vectors. In the example L'^T x
        // = (0.25, 0) and the second product is 0, so x ends as (0.75, 0.5), the same as TNS_
        // times rhs.
        this->LT_.Apply(*x, &this->tmp1_);
        this->LT_.Apply(this->tmp1_, &this->tmp2_);
        x->ScaleAdd2(one, this->tmp1_, -one, this->tmp2_, one);
    }
    else
    {
        this->TNS_.Apply(rhs, x);
    }

    log_debug(this, "TNS::Solve()", " #*# end");
}

// Moves the members of both modes, so the call is the same whichever one was built.
template <class OperatorType, class VectorType, typename ValueType>
void TNS<OperatorType, VectorType, ValueType>::MoveToHostLocalData_()
{
    log_debug(this, "TNS::MoveToHostLocalData_()", this->build_);

    this->TNS_.MoveToHost();
    this->L_.MoveToHost();
    this->LT_.MoveToHost();
    this->Dinv_.MoveToHost();
    this->tmp1_.MoveToHost();
    this->tmp2_.MoveToHost();
}

template <class OperatorType, class VectorType, typename ValueType>
void TNS<OperatorType, VectorType, ValueType>::MoveToAcceleratorLocalData_()
{
    log_debug(this, "TNS::MoveToAcceleratorLocalData_()", this->build_);

    this->TNS_.MoveToAccelerator();
    this->L_.MoveToAccelerator();
    this->LT_.MoveToAccelerator();
    this->Dinv_.MoveToAccelerator();
    this->tmp1_.MoveToAccelerator();
    this->tmp2_.MoveToAccelerator();
}

// The template bodies are in a .cpp, so the type combinations used elsewhere have to be
// instantiated here. The macro is expanded once per class, with VELQUIN_SOLVER_CLASS naming the
// current one; a new class needs its own group of lines.
#define VELQUIN_SOLVER_CLASS AIChebyshev
VELQUIN_INSTANTIATE_MATRIX_PAIRS
#undef VELQUIN_SOLVER_CLASS
#define VELQUIN_SOLVER_CLASS FSAI
VELQUIN_INSTANTIATE_MATRIX_PAIRS
#undef VELQUIN_SOLVER_CLASS
#define VELQUIN_SOLVER_CLASS SPAI
VELQUIN_INSTANTIATE_MATRIX_PAIRS
#undef VELQUIN_SOLVER_CLASS
#define VELQUIN_SOLVER_CLASS TNS
VELQUIN_INSTANTIATE_MATRIX_PAIRS
#undef VELQUIN_SOLVER_CLASS
} // namespace velquin
