// The coarse solvers a local AMG makes for itself, and how they treat a
// singular coarsest operator. Included by base_amg.cpp, and by the tests of
// the coarse solves.
//
// The coarsest operator of a pure Neumann problem (symmetric or not) is
// singular with a one-dimensional null space: A v = 0 and u^H A = 0. Its
// right-hand sides are consistent only up to rounding, and a solution is
// fixed only up to a multiple of v. Both coarse solvers give the
// pseudo-inverse solution: they remove the right-hand side's component along
// u and the solution's component along v, with the sums in double and done
// twice, so that the cycle is one fixed linear operator for the outer method
// and no rounding-level pivot or inconsistent part is ever divided by.
//
// Whether the operator is singular is judged against the rounding of the
// products that formed it: a Galerkin product R A P sums terms whose
// magnitudes can exceed the result's by orders (coefficient jumps, deep
// hierarchies), and its rounding is relative to those terms, not to its own
// entries. The AMG hands its coarse solver the sums of those magnitudes,
// 1^T |R|..|R| |A| |P|..|P| and |R|..|R| |A| |P|..|P| 1, the scale of the
// rounding of each column sum and row sum; an operator given by anyone else
// is its own scale.
#pragma once

#include "base/host/host_dense_kernels.hpp"
#include "base/host/host_matrix_csr.hpp"
#include "base/local_matrix.hpp"
#include "base/local_vector.hpp"
#include "solvers/direct/direct_solver.hpp"
#include "solvers/krylov/cg.hpp"
#include "solvers/krylov/fgmres.hpp"
#include "solvers/preconditioners/preconditioner.hpp"
#include "utils/allocate_free.hpp"
#include "utils/type_traits.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <type_traits>
#include <vector>

namespace velquin
{
namespace amg_coarse
{
    // Up to this many rows the coarsest operator is factored exactly; above
    // it a dense factor's n^2 entries and n^3 work outgrow the rest of the
    // setup. Measured with the release build on one core: the factorization
    // takes about 1 s at 2,000 rows, about what the whole setup of a default
    // hierarchy of a 3-D problem of 10^6 rows takes (0.1 to 3.5 s over the
    // four classes), 0.1 s at 1,000 rows and 5 ms at 300, the default coarse
    // size; its solve takes 5 ms per cycle at 2,000 rows.
    constexpr int64_t exact_coarse_rows = 2000;

    // Sherman-Morrison through B = A + a 1 1^T loses about log10 |det A /
    // det B| digits to cancellation: beyond this ratio (one digit), the dense
    // coarse solve factors A itself.
    constexpr double worst_bordered_ratio = 10.0;

    // The precision of the singular-operator arithmetic: double, or complex
    // double.
    template <typename T> struct wide
    {
        typedef double type;
    };
    template <typename R> struct wide<std::complex<R>>
    {
        typedef std::complex<double> type;
    };

    inline double conj_of(double v)
    {
        return v;
    }
    inline std::complex<double> conj_of(const std::complex<double>& v)
    {
        return std::conj(v);
    }

    // Per column and per row of a coarsest operator: the sum of the
    // magnitudes of the products that formed its entries; or, where lines is
    // false on the way in, only the sum of them all, total.
    struct RoundingScales
    {
        bool                lines = true;
        std::vector<double> col;
        std::vector<double> row;
        double              total = 0;
    };

    // The host CSR arrays of a matrix, for the passes over its entries that
    // the setup makes: read in place where the matrix is host CSR, else from
    // a host CSR copy that lives as long as this.
    template <typename ValueType> struct HostCsr
    {
        int64_t          m   = 0;
        int64_t          n   = 0;
        const int32_t*   ptr = NULL;
        const int*       col = NULL;
        const ValueType* val = NULL;

        explicit HostCsr(const LocalMatrix<ValueType>& a)
        {
            this->m = a.GetM();
            this->n = a.GetN();
            const HostMatrixCSR<ValueType>* host
                = a.is_host_() ? dynamic_cast<const HostMatrixCSR<ValueType>*>(a.matrix_host_)
                               : NULL;
            if(host != NULL)
            {
                this->ptr = host->mat_.row_offset;
                this->col = host->mat_.col;
                this->val = host->mat_.val;
                return;
            }
            // Copied straight to the host in the matrix's format, then
            // converted there: no second copy on the matrix's own side.
            LocalMatrix<ValueType> copy;
            copy.ConvertTo(a.GetFormat(), a.GetBlockDimension());
            copy.CopyFrom(a);
            copy.ConvertToCSR();
            copy.LeaveDataPtrCSR(&this->own_ptr_, &this->own_col_, &this->own_val_);
            this->ptr = this->own_ptr_;
            this->col = this->own_col_;
            this->val = this->own_val_;
        }
        ~HostCsr()
        {
            free_host(&this->own_ptr_);
            free_host(&this->own_col_);
            free_host(&this->own_val_);
        }
        HostCsr(const HostCsr&) = delete;
        HostCsr& operator=(const HostCsr&) = delete;

        // y^T |A| x
        double abs_form(const std::vector<double>& y, const std::vector<double>& x) const
        {
            double t = 0;
            for(int64_t i = 0; i < this->m; ++i)
            {
                t += y[i] * this->abs_row_times_(i, x);
            }
            return t;
        }

        // |A| x
        std::vector<double> abs_times(const std::vector<double>& x) const
        {
            std::vector<double> y(this->m, 0.0);
            for(int64_t i = 0; i < this->m; ++i)
            {
                y[i] = this->abs_row_times_(i, x);
            }
            return y;
        }

        // (x^T |A|)^T
        std::vector<double> abs_times_left(const std::vector<double>& x) const
        {
            std::vector<double> y(this->n, 0.0);
            for(int64_t i = 0; i < this->m; ++i)
            {
                for(int32_t e = this->ptr[i]; e < this->ptr[i + 1]; ++e)
                {
                    y[this->col[e]] += static_cast<double>(std::abs(this->val[e])) * x[i];
                }
            }
            return y;
        }

    private:
        // (|A| x)_i
        double abs_row_times_(int64_t i, const std::vector<double>& x) const
        {
            double s = 0;
            for(int32_t e = this->ptr[i]; e < this->ptr[i + 1]; ++e)
            {
                s += static_cast<double>(std::abs(this->val[e])) * x[this->col[e]];
            }
            return s;
        }

        int32_t*   own_ptr_ = NULL;
        int*       own_col_ = NULL;
        ValueType* own_val_ = NULL;
    };

    // The rounding scales of the coarsest operator of a hierarchy A_{k+1} =
    // R_k A_k P_k, k < levels: 1^T |R_{L-1}|..|R_0| |A_0| |P_0|..|P_{L-1}|
    // and the same product times 1, or only the sum of either. The rounding
    // of every product, and what the later products inherit of it, is
    // bounded by a few eps times these sums. Host CSR matrices are read in
    // place, any other one from a host copy of its own, one at a time.
    template <typename ValueType>
    void galerkin_rounding_scales(const LocalMatrix<ValueType>&         fine,
                                  const LocalMatrix<ValueType>* const* res,
                                  const LocalMatrix<ValueType>* const* pro,
                                  int                                   levels,
                                  RoundingScales*                       s)
    {
        // 1^T |R_{L-1}|..|R_0| and |P_0|..|P_{L-1}| 1, of the fine size.
        const int64_t       nc = pro[levels - 1]->GetN();
        std::vector<double> left(nc, 1.0);
        for(int k = levels - 1; k >= 0; --k)
        {
            left = HostCsr<ValueType>(*res[k]).abs_times_left(left);
        }
        const auto right_to_fine = [&]() {
            std::vector<double> x(nc, 1.0);
            for(int k = levels - 1; k >= 0; --k)
            {
                x = HostCsr<ValueType>(*pro[k]).abs_times(x);
            }
            return x;
        };
        if(!s->lines)
        {
            // The sum alone: one pass over the fine operator, no vector more.
            s->total = HostCsr<ValueType>(fine).abs_form(left, right_to_fine());
            return;
        }

        // One side after the other, so that no more than two vectors of the
        // fine size live at a time.
        left = HostCsr<ValueType>(fine).abs_times_left(left);
        for(int k = 0; k < levels; ++k)
        {
            left = HostCsr<ValueType>(*pro[k]).abs_times_left(left);
        }
        std::vector<double> right = HostCsr<ValueType>(fine).abs_times(right_to_fine());
        for(int k = 0; k < levels; ++k)
        {
            right = HostCsr<ValueType>(*res[k]).abs_times(right);
        }
        s->col.swap(left);
        s->row.swap(right);
    }

    // The column sums and row sums of an operator, in double, with the
    // magnitudes of the entries along them.
    template <typename ValueType> struct LineSums
    {
        typedef typename wide<ValueType>::type W;

        std::vector<W>      col, row;
        std::vector<double> col_size, row_size;
        double              diagonal_size = 0;

        explicit LineSums(const LocalMatrix<ValueType>& op)
        {
            const HostCsr<ValueType> a(op);
            this->col.assign(a.n, W(0));
            this->row.assign(a.m, W(0));
            this->col_size.assign(a.n, 0.0);
            this->row_size.assign(a.m, 0.0);
            for(int64_t i = 0; i < a.m; ++i)
            {
                for(int32_t e = a.ptr[i]; e < a.ptr[i + 1]; ++e)
                {
                    const W      v = static_cast<W>(a.val[e]);
                    const double m = std::abs(v);
                    this->col[a.col[e]] += v;
                    this->col_size[a.col[e]] += m;
                    this->row[i] += v;
                    this->row_size[i] += m;
                    this->diagonal_size += a.col[e] == i ? m : 0.0;
                }
            }
        }
    };

    // How a measure of singularity compares with rounding in the working
    // precision, whose real type is Real.
    template <typename Real> struct Bounds
    {
        static double eps()
        {
            return static_cast<double>(std::numeric_limits<Real>::epsilon());
        }
        // Within this many eps of the rounding scale: rounding.
        static double rounding()
        {
            return 128.0 * eps();
        }
        // Relative to the operator's own entries: above, nonsingular whatever
        // formed it; at or below, the rounding scales of the products decide.
        static double surely_nonsingular()
        {
            return std::sqrt(std::sqrt(eps()));
        }
    };

    enum class Verdict
    {
        zero,
        nonzero,
        unsure
    };

    // Whether the sums along one side (columns or rows) vanish at the
    // rounding of the entries themselves (zero), lie far above any rounding
    // (nonzero), or need the rounding scales of the products (unsure).
    template <typename Real, typename W>
    Verdict quick_verdict(const std::vector<W>& sum, const std::vector<double>& size)
    {
        double worst = 0;
        for(size_t j = 0; j < sum.size(); ++j)
        {
            const double s = std::abs(sum[j]);
            if(s > 0)
            {
                worst = size[j] > 0 ? std::max(worst, s / size[j])
                                    : std::numeric_limits<double>::infinity();
            }
        }
        if(sum.empty() || !(worst <= Bounds<Real>::surely_nonsingular()))
        {
            return Verdict::nonzero;
        }
        return worst <= Bounds<Real>::rounding() ? Verdict::zero : Verdict::unsure;
    }

    // Every sum at the rounding of its scale.
    template <typename Real, typename W>
    bool vanish_at_rounding(const std::vector<W>& sum, const std::vector<double>& scale)
    {
        for(size_t j = 0; j < sum.size(); ++j)
        {
            if(!(std::abs(sum[j]) <= Bounds<Real>::rounding() * scale[j]))
            {
                return false;
            }
        }
        return true;
    }

    // x -= u (u^H x) / (u^H u), twice: the second pass takes away what the
    // rounding of the first left.
    template <typename W> void remove_component(const std::vector<W>& u, double uu, W* x)
    {
        const size_t n = u.size();
        for(int pass = 0; pass < 2; ++pass)
        {
            W d = W(0);
            for(size_t i = 0; i < n; ++i)
            {
                d += conj_of(u[i]) * x[i];
            }
            const W t = d / uu;
            for(size_t i = 0; i < n; ++i)
            {
                x[i] -= u[i] * t;
            }
        }
    }

    // u / max |u_i|, where that is a positive finite number.
    template <typename W> void normalise(std::vector<W>* u)
    {
        double largest = 0;
        for(const W& v : *u)
        {
            largest = std::max(largest, static_cast<double>(std::abs(v)));
        }
        if(largest > 0 && std::isfinite(largest))
        {
            for(W& v : *u)
            {
                v /= largest;
            }
        }
    }

    template <typename W> double squared_norm(const std::vector<W>& u)
    {
        double s = 0;
        for(const W& v : u)
        {
            s += std::norm(v);
        }
        return s;
    }

    // The part of a default coarse solver that knows where the rounding
    // scales of its operator come from: the AMG that formed it, for that
    // operator only.
    template <typename ValueType> class RoundingAware
    {
    public:
        typedef std::function<void(RoundingScales*)> Source;

        virtual ~RoundingAware() {}

        void SetRoundingSource(const LocalMatrix<ValueType>* op, Source source)
        {
            this->scaled_op_ = op;
            this->source_    = std::move(source);
        }

    protected:
        // The sum of the scales of op's columns: of the products that formed
        // it where its AMG knows them, else of op's own entries.
        double Total_(const LocalMatrix<ValueType>& op, const LineSums<ValueType>& sums) const
        {
            double own = 0;
            for(double c : sums.col_size)
            {
                own += c;
            }
            if(this->source_ && &op == this->scaled_op_)
            {
                RoundingScales s;
                s.lines = false;
                this->source_(&s);
                if(std::isfinite(s.total))
                {
                    return std::max(s.total, own);
                }
            }
            return own;
        }

        // The scales of op's columns and rows: those of the products that
        // formed it where its AMG knows them, else op's own entries.
        void Scales_(const LocalMatrix<ValueType>& op, const LineSums<ValueType>& sums,
                     RoundingScales* s) const
        {
            if(this->source_ && &op == this->scaled_op_)
            {
                this->source_(s);
                if(static_cast<int64_t>(s->col.size()) == op.GetN()
                   && static_cast<int64_t>(s->row.size()) == op.GetM())
                {
                    for(size_t j = 0; j < s->col.size(); ++j)
                    {
                        s->col[j] = std::max(s->col[j], sums.col_size[j]);
                    }
                    for(size_t i = 0; i < s->row.size(); ++i)
                    {
                        s->row[i] = std::max(s->row[i], sums.row_size[i]);
                    }
                    return;
                }
            }
            s->col = sums.col_size;
            s->row = sums.row_size;
        }

    private:
        const LocalMatrix<ValueType>* scaled_op_ = NULL;
        Source                        source_;
    };

    // The exact coarse solve: a dense LU factorization with partial pivoting,
    // in double, of a host copy of the coarsest operator, on whichever side
    // the operator lives. It factors B = A + a 1 1^T (a the mean magnitude of
    // the diagonal over n), which is nonsingular also where A has a null
    // vector with a nonzero sum, and det A / det B = 1 - a 1^T B^-1 1 tells
    // whether A is singular. A singular A has v = B^-1 1 and u = conj(B^-T 1)
    // for null vectors, and B^-1 b of a consistent b solves A x = b; a
    // nonsingular A is solved through the Sherman-Morrison formula, or by
    // its own factors where B is the worse conditioned of the two. Where B
    // itself has no full rank (a null space of higher dimension, or a null
    // vector summing to zero), A is factored as it is, to row-echelon form:
    // the unknown of a column without pivot is 0, so that a consistent system
    // still gets one of its solutions. The DENSE LU of the matrices stays as
    // it is: this one is the AMG's own.
    template <typename ValueType>
    class CoarsePivotedLU
        : public DirectLinearSolver<LocalMatrix<ValueType>, LocalVector<ValueType>, ValueType>,
          public RoundingAware<ValueType>
    {
        typedef typename wide<ValueType>::type                 W;
        typedef typename numeric_traits<ValueType>::value_type Real;

        enum class Mode
        {
            echelon,
            pseudo_inverse,
            sherman_morrison
        };

    public:
        CoarsePivotedLU()
        {
            log_debug(this, "CoarsePivotedLU::CoarsePivotedLU()");
        }

        virtual ~CoarsePivotedLU()
        {
            log_debug(this, "CoarsePivotedLU::~CoarsePivotedLU()");
            this->Clear();
        }

        CoarsePivotedLU(const CoarsePivotedLU&) = delete;
        CoarsePivotedLU& operator=(const CoarsePivotedLU&) = delete;

        virtual void Print() const
        {
            LOG_INFO("Pivoted dense LU coarse solver");
        }

        // Releases the factors; the operator stays, for a rebuild.
        virtual void Clear()
        {
            log_debug(this, "CoarsePivotedLU::Clear()", this->build_);

            free_host(&this->lu_);
            free_host(&this->perm_);
            free_host(&this->work_);
            free_host(&this->io_);
            this->right_.clear();
            this->left_.clear();
            this->n_     = 0;
            this->mode_  = Mode::echelon;
            this->build_ = false;
        }

        virtual void Build()
        {
            log_debug(this, "CoarsePivotedLU::Build()", this->build_);

            this->Clear();

            velquin_assert(this->op_ != NULL);
            velquin_assert(this->op_->GetM() == this->op_->GetN());
            velquin_assert(this->op_->GetM() > 0);

            const int n = static_cast<int>(this->op_->GetM());
            this->n_    = n;
            allocate_host(n, &this->perm_);
            allocate_host(n, &this->work_);
            allocate_host(n, &this->io_);

            const LineSums<ValueType> sums(*this->op_);
            this->shift_ = Shift_(sums, n);
            if(!(this->Factor_(this->shift_) && this->Analyse_(sums)))
            {
                // B has no full rank, or is worse conditioned than A: A's own
                // factors.
                this->shift_ = 0;
                this->Factor_(0);
                this->right_.clear();
                this->left_.clear();
                this->mode_ = Mode::echelon;
            }

            this->build_ = true;
        }

    protected:
        virtual void PrintStart_() const
        {
            LOG_INFO("Pivoted dense LU coarse solver starts");
        }

        virtual void PrintEnd_() const
        {
            LOG_INFO("Pivoted dense LU coarse solver ends");
        }

        // The factors are host arrays whichever side the operator is on.
        virtual void MoveToHostLocalData_() {}
        virtual void MoveToAcceleratorLocalData_() {}

        virtual void Solve_(const LocalVector<ValueType>& rhs, LocalVector<ValueType>* x)
        {
            velquin_assert(rhs.GetSize() == this->n_);
            velquin_assert(x->GetSize() == this->n_);

            const int n = this->n_;
            W*        w = this->work_;
            rhs.CopyToHostData(this->io_);
            for(int i = 0; i < n; ++i)
            {
                w[i] = static_cast<W>(this->io_[i]);
            }

            if(this->mode_ == Mode::pseudo_inverse)
            {
                remove_component(this->left_, this->left_norm_, w);
            }
            dense_kernels::lu_pivoted_solve(n, this->lu_, this->perm_, w);
            if(this->mode_ == Mode::pseudo_inverse)
            {
                remove_component(this->right_, this->right_norm_, w);
            }
            else if(this->mode_ == Mode::sherman_morrison)
            {
                // A^-1 b = B^-1 b + v a (1^T B^-1 b) / (1 - a 1^T v)
                W s = W(0);
                for(int i = 0; i < n; ++i)
                {
                    s += w[i];
                }
                const W t = s * static_cast<W>(this->shift_) / this->ratio_;
                for(int i = 0; i < n; ++i)
                {
                    w[i] += this->right_[i] * t;
                }
            }

            for(int i = 0; i < n; ++i)
            {
                this->io_[i] = static_cast<ValueType>(w[i]);
            }
            x->CopyFromHostData(this->io_);
        }

    private:
        // a: the mean magnitude of the diagonal over n (of all entries where
        // the diagonal is empty): of the size of A's entries, so that B is
        // about as well conditioned as A away from its null space.
        static double Shift_(const LineSums<ValueType>& sums, int rows)
        {
            double s = sums.diagonal_size;
            if(!(s > 0))
            {
                for(double c : sums.col_size)
                {
                    s += c;
                }
            }
            const double n = static_cast<double>(rows);
            return s > 0 ? s / (n * n) : 1.0 / n;
        }

        // Factors A + shift 1 1^T; false where it has no full rank.
        bool Factor_(double shift)
        {
            const int     n    = this->n_;
            const int64_t size = static_cast<int64_t>(n) * n;

            LocalMatrix<ValueType> dense;
            dense.CloneFrom(*this->op_);
            dense.MoveToHost();
            ValueType* a = NULL;
            dense.LeaveDataPtrDENSE(&a);

            free_host(&this->lu_);
            if constexpr(std::is_same<ValueType, W>::value)
            {
                this->lu_ = a;
            }
            else
            {
                allocate_host(size, &this->lu_);
                for(int64_t e = 0; e < size; ++e)
                {
                    this->lu_[e] = static_cast<W>(a[e]);
                }
                free_host(&a);
            }
            if(shift != 0)
            {
                const W s = static_cast<W>(shift);
                for(int64_t e = 0; e < size; ++e)
                {
                    this->lu_[e] += s;
                }
            }

            // A pivot below the working precision's rounding of its column's
            // size is one that exact arithmetic would have made zero.
            double* colmax = NULL;
            allocate_host(n, &colmax);
            const double tiny = static_cast<double>(n) * Bounds<Real>::eps();
            dense_kernels::lu_pivoted_factorize(n, this->lu_, this->perm_, tiny, colmax);
            free_host(&colmax);
            return std::none_of(this->perm_, this->perm_ + n, [](int p) { return p < 0; });
        }

        // With B's factors: the null vectors A would have, and whether it has;
        // false where B is worse conditioned than A (1 + a 1^T A^-1 1 near 0,
        // only for an indefinite or nonsymmetric A), so that A's own factors
        // serve better. A symmetric positive definite or M-matrix A has a
        // ratio in (0, 1].
        bool Analyse_(const LineSums<ValueType>& sums)
        {
            const int n = this->n_;
            this->right_.assign(n, W(1));
            this->left_.assign(n, W(1));
            dense_kernels::lu_pivoted_solve(n, this->lu_, this->perm_, this->right_.data());
            dense_kernels::lu_pivoted_solve_transposed(n, this->lu_, this->perm_,
                                                        this->left_.data());
            W s = W(0);
            for(const W& v : this->right_)
            {
                s += v;
            }
            this->ratio_ = W(1) - static_cast<W>(this->shift_) * s;
            if(!(std::abs(this->ratio_) <= worst_bordered_ratio))
            {
                log_debug(this, "CoarsePivotedLU::Analyse_()", std::abs(this->ratio_), "A");
                return false;
            }
            for(W& v : this->left_)
            {
                v = conj_of(v);
            }

            this->mode_ = this->Singular_(sums) ? Mode::pseudo_inverse : Mode::sherman_morrison;
            if(this->mode_ == Mode::pseudo_inverse)
            {
                // Only their directions count: scaled to a largest entry of 1,
                // their squared norms neither overflow nor underflow, whatever
                // the size of A's entries.
                normalise(&this->right_);
                normalise(&this->left_);
                this->right_norm_ = squared_norm(this->right_);
                this->left_norm_  = squared_norm(this->left_);
            }
            log_debug(this, "CoarsePivotedLU::Analyse_()", std::abs(this->ratio_),
                      this->mode_ == Mode::pseudo_inverse);
            return true;
        }

        // |det A / det B| at rounding level. For A = S + E, S singular with
        // null vectors v and u, the ratio is about u^H E v / (a (u^H 1)(1^T v)):
        // with constant null vectors 1^T E 1 / (a n^2), which the rounding E
        // of the products that formed A keeps below a few eps times the sum
        // of their rounding scales over a n^2.
        bool Singular_(const LineSums<ValueType>& sums) const
        {
            // Only rounding makes an operator singular: a ratio above that of
            // the products that formed it is nonsingular however small (a
            // weak shift of a Neumann operator keeps its near-null mode).
            const double r = std::abs(this->ratio_);
            if(r <= Bounds<Real>::rounding())
            {
                return true;
            }
            if(r > Bounds<Real>::surely_nonsingular())
            {
                return false;
            }
            // Where neither its columns nor its rows sum to zero at any
            // rounding, the operator is not a Galerkin product of a Neumann
            // problem: only a ratio at rounding level makes it singular, and
            // the scales (a pass over the whole hierarchy) are not needed.
            if(quick_verdict<Real>(sums.col, sums.col_size) == Verdict::nonzero
               && quick_verdict<Real>(sums.row, sums.row_size) == Verdict::nonzero)
            {
                return false;
            }
            const double total = this->Total_(*this->op_, sums);
            const double n     = static_cast<double>(this->n_);
            return r <= Bounds<Real>::rounding() * total / (this->shift_ * n * n);
        }

        int            n_     = 0;
        W*             lu_    = NULL;
        int*           perm_  = NULL;
        W*             work_  = NULL;
        ValueType*     io_    = NULL;
        double         shift_ = 0;
        W              ratio_ = W(0);
        Mode           mode_  = Mode::echelon;
        std::vector<W> right_;
        std::vector<W> left_;
        double         right_norm_ = 0;
        double         left_norm_  = 0;
    };

    // The coarse solve above the exact bound: FGMRES with ILU(0), to a
    // residual small enough that the cycle is one fixed operator for the
    // outer method as far as its own precision can tell. GMRES handles
    // nonsymmetric coarse operators and consistent singular ones alike.
    // A singular coarsest operator of a Neumann problem has the constant for
    // a null vector on at least one side: its columns sum to zero (u is the
    // constant), its rows do (v is), or both; the null vector of the other
    // side is found at setup with one more solve. Every solve then removes
    // the right-hand side's component along u first (the part rounding made
    // inconsistent, which would keep the residual above the tolerance) and
    // the solution's along v after. Every other coarse system is a plain
    // FGMRES solve.
    template <typename ValueType>
    class CoarseKrylov : public FGMRES<LocalMatrix<ValueType>, LocalVector<ValueType>, ValueType>,
                         public RoundingAware<ValueType>
    {
        typedef FGMRES<LocalMatrix<ValueType>, LocalVector<ValueType>, ValueType> Base;
        typedef ILU<LocalMatrix<ValueType>, LocalVector<ValueType>, ValueType>    ILU0;
        typedef typename wide<ValueType>::type                                   W;
        typedef typename numeric_traits<ValueType>::value_type                   Real;

    public:
        CoarseKrylov()
        {
            this->Init(0.0, Tolerance_(), 1e8, 1000);
            this->SetPreconditioner(this->ilu_);
            this->AddWork_(&this->rhs_, "consistent rhs", false);
        }

        virtual ~CoarseKrylov()
        {
            // The preconditioner is a member: released before it goes.
            this->Clear();
        }

        // Clear lets go of the preconditioner; a later build takes it back.
        virtual void Build()
        {
            if(this->precond_ == NULL)
            {
                this->SetPreconditioner(this->ilu_);
            }
            Base::Build();
            this->Analyse_();
        }

        // The rebuild of the AMG's numeric phase brings new values.
        virtual void ReBuildNumeric()
        {
            Base::ReBuildNumeric();
            this->Analyse_();
        }

    protected:
        virtual void SolvePrecond_(const LocalVector<ValueType>& rhs, LocalVector<ValueType>* x)
        {
            if(!this->singular_)
            {
                Base::SolvePrecond_(rhs, x);
                return;
            }
            this->Project_(rhs, this->left_, this->left_norm_, &this->rhs_);
            Base::SolvePrecond_(this->rhs_, x);
            this->Project_(*x, this->right_, this->right_norm_, x);
        }

    private:
        static double Tolerance_()
        {
            return std::max(1e-10, 100.0 * Bounds<Real>::eps());
        }

        void Analyse_()
        {
            this->singular_ = false;
            this->host_.clear();
            this->wide_.clear();
            this->left_.clear();
            this->right_.clear();

            const LineSums<ValueType> sums(*this->op_);
            Verdict                   cols = quick_verdict<Real>(sums.col, sums.col_size);
            Verdict                   rows = quick_verdict<Real>(sums.row, sums.row_size);
            if(cols == Verdict::unsure || rows == Verdict::unsure)
            {
                RoundingScales s;
                this->Scales_(*this->op_, sums, &s);
                if(cols == Verdict::unsure)
                {
                    cols = vanish_at_rounding<Real>(sums.col, s.col) ? Verdict::zero
                                                                     : Verdict::nonzero;
                }
                if(rows == Verdict::unsure)
                {
                    rows = vanish_at_rounding<Real>(sums.row, s.row) ? Verdict::zero
                                                                     : Verdict::nonzero;
                }
            }
            log_debug(this, "CoarseKrylov::Analyse_()", cols == Verdict::zero,
                      rows == Verdict::zero);
            if(cols != Verdict::zero && rows != Verdict::zero)
            {
                return;
            }

            const int64_t n = this->op_->GetM();
            this->left_     = cols == Verdict::zero ? std::vector<W>(n, W(1)) : this->LeftNull_();
            this->right_    = rows == Verdict::zero ? std::vector<W>(n, W(1)) : this->RightNull_();
            this->left_norm_  = squared_norm(this->left_);
            this->right_norm_ = squared_norm(this->right_);
            this->singular_   = this->left_norm_ > 0 && this->right_norm_ > 0;
            this->host_.assign(this->singular_ ? n : 0, ValueType(0));
            this->wide_.assign(this->singular_ ? n : 0, W(0));
        }

        // The null vector of op: e - z where op z = op e, z solved from zero.
        // The Krylov solution has no component of its own along the null
        // vector, so what is left of e is its component there.
        static std::vector<W> NullVector_(const LocalMatrix<ValueType>& op, Base& solver,
                                          bool conjugate)
        {
            const int64_t          n = op.GetM();
            std::vector<ValueType> e(n);
            for(int64_t i = 0; i < n; ++i)
            {
                e[i] = static_cast<ValueType>(1.0 + 0.5 * std::cos(0.37 * static_cast<double>(i)));
            }
            LocalVector<ValueType> probe, b, z;
            probe.CloneBackend(op);
            b.CloneBackend(op);
            z.CloneBackend(op);
            probe.Allocate("null probe", n);
            b.Allocate("null probe image", n);
            z.Allocate("null probe solution", n);
            probe.CopyFromHostData(e.data());
            op.Apply(probe, &b);
            solver.SolveZeroSol(b, &z);

            std::vector<ValueType> h(n);
            z.CopyToHostData(h.data());
            std::vector<W> v(n);
            for(int64_t i = 0; i < n; ++i)
            {
                const W d = static_cast<W>(e[i]) - static_cast<W>(h[i]);
                v[i]      = conjugate ? conj_of(d) : d;
            }
            return v;
        }

        // Columns that sum to zero: v, by this solver itself (nothing is
        // projected while the analysis runs).
        std::vector<W> RightNull_()
        {
            return NullVector_(*this->op_, *this, false);
        }

        // Rows that sum to zero: u spans the null space of A^H, the
        // conjugate of that of A^T.
        std::vector<W> LeftNull_()
        {
            LocalMatrix<ValueType> at;
            at.CloneBackend(*this->op_);
            this->op_->Transpose(&at);
            ILU0 ilu;
            Base solver;
            solver.Verbose(0);
            solver.Init(0.0, Tolerance_(), 1e8, 1000);
            solver.SetOperator(at);
            solver.SetPreconditioner(ilu);
            solver.Build();
            std::vector<W> u = NullVector_(at, solver, true);
            solver.Clear();
            return u;
        }

        // out = in - u (u^H in) / (u^H u), in double, in the host arrays the
        // analysis sized; out may be in.
        void Project_(const LocalVector<ValueType>& in, const std::vector<W>& u, double uu,
                      LocalVector<ValueType>* out)
        {
            const size_t n = u.size();
            ValueType*   h = this->host_.data();
            W*           w = this->wide_.data();
            in.CopyToHostData(h);
            for(size_t i = 0; i < n; ++i)
            {
                w[i] = static_cast<W>(h[i]);
            }
            remove_component(u, uu, w);
            for(size_t i = 0; i < n; ++i)
            {
                h[i] = static_cast<ValueType>(w[i]);
            }
            out->CopyFromHostData(h);
        }

        ILU0                   ilu_;
        bool                   singular_ = false;
        LocalVector<ValueType> rhs_;
        std::vector<W>         left_;
        std::vector<W>         right_;
        std::vector<ValueType> host_;
        std::vector<W>         wide_;
        double                 left_norm_  = 0;
        double                 right_norm_ = 0;
    };

    // The coarse solver an AMG makes for itself, for its coarsest operator,
    // with the source of that operator's rounding scales. Distributed
    // operators keep an iterative coarse solve.
    template <class OperatorType, class VectorType, typename ValueType>
    struct DefaultCoarseSolver
    {
        typedef Solver<OperatorType, VectorType, ValueType> S;

        static S* make(const OperatorType&, std::function<void(RoundingScales*)>)
        {
            CG<OperatorType, VectorType, ValueType>* cg = new CG<OperatorType, VectorType, ValueType>;
            cg->Init(0.0, 1e-6, 1e8, 1000);
            cg->Verbose(0);
            return cg;
        }

        static void rounding_scales(const OperatorType&, OperatorType* const*,
                                    OperatorType* const*, int, RoundingScales*)
        {
        }
    };

    template <typename ValueType>
    struct DefaultCoarseSolver<LocalMatrix<ValueType>, LocalVector<ValueType>, ValueType>
    {
        typedef Solver<LocalMatrix<ValueType>, LocalVector<ValueType>, ValueType> S;

        static S* make(const LocalMatrix<ValueType>&          coarsest,
                       std::function<void(RoundingScales*)> source)
        {
            if(coarsest.GetM() <= exact_coarse_rows)
            {
                return made<CoarsePivotedLU<ValueType>>(coarsest, std::move(source));
            }
            return made<CoarseKrylov<ValueType>>(coarsest, std::move(source));
        }

        static void rounding_scales(const LocalMatrix<ValueType>& fine,
                                    LocalMatrix<ValueType>* const* res,
                                    LocalMatrix<ValueType>* const* pro, int levels,
                                    RoundingScales* s)
        {
            galerkin_rounding_scales<ValueType>(fine, res, pro, levels, s);
        }

    private:
        template <class C>
        static S* made(const LocalMatrix<ValueType>& coarsest, std::function<void(RoundingScales*)> source)
        {
            C* c = new C;
            c->SetRoundingSource(&coarsest, std::move(source));
            c->Verbose(0);
            return c;
        }
    };
} // namespace amg_coarse
} // namespace velquin
