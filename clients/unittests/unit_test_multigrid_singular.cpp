// Singular coarsest operators: default AMGs on pure Neumann problems and on
// closed-domain convection, judged against a test-side coarse solve that gives
// the pseudo-inverse solution (dense below the exact bound, FGMRES with ILU(0)
// and projections above it); and the nonsingular operators whose iterations
// must not change.
#include "unit_test_multigrid_amg.hpp"

#include "solvers/krylov/bicgstab.hpp"
#include "solvers/krylov/fgmres.hpp"
#include "solvers/krylov/gmres.hpp"
#include "solvers/multigrid/base_amg_coarse.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace velquin_unit
{
namespace
{
template <typename T> using Krylov = velquin::IterativeLinearSolver<Matrix<T>, Vector<T>, T>;
template <typename T> using FGMRES = velquin::FGMRES<Matrix<T>, Vector<T>, T>;
template <typename T> using ILU    = velquin::ILU<Matrix<T>, Vector<T>, T>;

template <typename T> double relative_tolerance()
{
    return std::is_same<T, float>::value ? 1e-5 : 1e-8;
}

// ---------------------------------------------------------------------------
// Operators and right-hand sides

// b without its mean, the mean taken in double.
template <typename T> Vec<T> mean_free(Vec<T> b)
{
    double mean = 0;
    for(const T& v : b)
    {
        mean += static_cast<double>(v);
    }
    mean /= static_cast<double>(b.size());
    for(T& v : b)
    {
        v = static_cast<T>(static_cast<double>(v) - mean);
    }
    return b;
}

// b without its mean as a program of the working precision removes it: the
// sum in T, so that b keeps a constant part at the rounding of that sum.
template <typename T> Vec<T> mean_free_in_working_precision(Vec<T> b)
{
    T sum = T(0);
    for(const T& v : b)
    {
        sum += v;
    }
    const T mean = sum / static_cast<T>(b.size());
    for(T& v : b)
    {
        v -= mean;
    }
    return b;
}

// Upwind convection-diffusion on an m^3 grid, rows and entries ordered as in
// grid3d. Advective form: the coupling to the -x neighbour is -3 (diffusion
// plus the upwind flow), every other one -1, the diagonal the sum of the
// row's couplings, so the rows sum to zero and the columns do not. The
// conservative form is its transpose (columns sum to zero). With dirichlet
// the diagonal also holds the couplings of the neighbours outside the grid.
template <typename T> Csr<T> convection3d(int m, bool conservative, bool dirichlet)
{
    // Row i of the advective form couples to -x (face 2) by 3, so its
    // transpose couples row i to +x (face 3) by 3; the diagonal is the
    // advective row's sum in either form.
    auto advective = [](int n) { return n == 2 ? 3.0 : 1.0; };
    return seven_point3d<T>(m, [&](int, int, int, int n, int, int, int, bool inside) {
        const double coupling = conservative ? (n == 3 ? 3.0 : 1.0) : advective(n);
        return Face{coupling, inside || dirichlet ? advective(n) : 0.0};
    });
}

// Diffusion on an m^3 grid, its coefficient contrast and 1 alternating over
// cells of 4^3 nodes, each face the harmonic mean of its two nodes'
// coefficients; no boundary faces (a pure Neumann problem). Pattern and order
// as in grid3d.
template <typename T> Csr<T> neumann_checkerboard3d(int m, double contrast)
{
    auto k = [contrast](int x, int y, int z) { return (x / 4 + y / 4 + z / 4) % 2 == 0 ? contrast : 1.0; };
    return seven_point3d<T>(m, [&](int x, int y, int z, int, int nx, int ny, int nz, bool inside) {
        if(!inside)
        {
            return Face{0.0, 0.0};
        }
        const double own = k(x, y, z), other = k(nx, ny, nz);
        const double face = 2 * own * other / (own + other);
        return Face{face, face};
    });
}

// The largest column sum of A relative to the sum of its column's |entries|, in double.
template <typename T> double largest_relative_column_sum(const Csr<T>& A)
{
    std::vector<double> sum(A.m, 0.0), size(A.m, 0.0);
    for(int64_t k = 0; k < A.nnz(); ++k)
    {
        sum[A.col[k]] += static_cast<double>(A.val[k]);
        size[A.col[k]] += std::abs(static_cast<double>(A.val[k]));
    }
    double largest = 0;
    for(int j = 0; j < A.m; ++j)
    {
        if(size[j] > 0)
        {
            largest = std::max(largest, std::abs(sum[j]) / size[j]);
        }
    }
    return largest;
}

// ---------------------------------------------------------------------------
// Dense LU with partial pivoting, column-major, in double

struct DenseLU
{
    int                 n = 0;
    std::vector<double> a; // a[i + j n]: L below the diagonal (unit), U on and above it
    std::vector<int>    piv;

    void factor()
    {
        piv.assign(n, 0);
        for(int k = 0; k < n; ++k)
        {
            int p = k;
            for(int i = k + 1; i < n; ++i)
            {
                if(std::abs(a[i + static_cast<size_t>(k) * n]) > std::abs(a[p + static_cast<size_t>(k) * n]))
                {
                    p = i;
                }
            }
            piv[k] = p;
            if(p != k)
            {
                for(int j = 0; j < n; ++j)
                {
                    std::swap(a[k + static_cast<size_t>(j) * n], a[p + static_cast<size_t>(j) * n]);
                }
            }
            double* ck = &a[static_cast<size_t>(k) * n];
            if(ck[k] == 0.0)
            {
                continue;
            }
            for(int i = k + 1; i < n; ++i)
            {
                ck[i] /= ck[k];
            }
            for(int j = k + 1; j < n; ++j)
            {
                double*      cj  = &a[static_cast<size_t>(j) * n];
                const double akj = cj[k];
                if(akj != 0.0)
                {
                    for(int i = k + 1; i < n; ++i)
                    {
                        cj[i] -= ck[i] * akj;
                    }
                }
            }
        }
    }

    // b := M^-1 b for the factored M.
    void solve(std::vector<double>& b) const
    {
        for(int k = 0; k < n; ++k)
        {
            std::swap(b[k], b[piv[k]]);
        }
        for(int k = 0; k < n; ++k)
        {
            const double* ck = &a[static_cast<size_t>(k) * n];
            for(int i = k + 1; i < n; ++i)
            {
                b[i] -= ck[i] * b[k];
            }
        }
        for(int k = n - 1; k >= 0; --k)
        {
            const double* ck = &a[static_cast<size_t>(k) * n];
            b[k] /= ck[k];
            for(int i = 0; i < k; ++i)
            {
                b[i] -= ck[i] * b[k];
            }
        }
    }

    // b := M^-T b: U^T, then L^T, then the row exchanges backwards.
    void solve_transposed(std::vector<double>& b) const
    {
        for(int k = 0; k < n; ++k)
        {
            const double* ck = &a[static_cast<size_t>(k) * n];
            double        s  = b[k];
            for(int i = 0; i < k; ++i)
            {
                s -= ck[i] * b[i];
            }
            b[k] = s / ck[k];
        }
        for(int k = n - 1; k >= 0; --k)
        {
            const double* ck = &a[static_cast<size_t>(k) * n];
            double        s  = b[k];
            for(int i = k + 1; i < n; ++i)
            {
                s -= ck[i] * b[i];
            }
            b[k] = s;
        }
        for(int k = n - 1; k >= 0; --k)
        {
            std::swap(b[k], b[piv[k]]);
        }
    }
};

// A as a dense column-major array in double: a[i + j n].
template <typename T> std::vector<double> column_major(const Csr<T>& A)
{
    const int           n = A.n;
    std::vector<double> a(static_cast<size_t>(n) * n, 0.0);
    for(int i = 0; i < n; ++i)
    {
        for(int32_t k = A.row_offset[i]; k < A.row_offset[i + 1]; ++k)
        {
            a[i + static_cast<size_t>(A.col[k]) * n] += static_cast<double>(A.val[k]);
        }
    }
    return a;
}

inline double dot_d(const std::vector<double>& a, const std::vector<double>& b)
{
    double s = 0;
    for(size_t i = 0; i < a.size(); ++i)
    {
        s += a[i] * b[i];
    }
    return s;
}

// y -= u (u.y) / (u.u), with u scaled to a largest entry of 1 first: the
// null vectors of an operator of tiny entries are huge, their squares inf.
inline void remove_component(const std::vector<double>& u, std::vector<double>& y)
{
    double largest = 0;
    for(double e : u)
    {
        largest = std::max(largest, std::abs(e));
    }
    std::vector<double> unit(u);
    for(double& e : unit)
    {
        e /= largest;
    }
    const double f = dot_d(unit, y) / dot_d(unit, unit);
    for(size_t i = 0; i < y.size(); ++i)
    {
        y[i] -= f * unit[i];
    }
}

// The bordered factorization of a coarsest operator A: B = A + a 1 1^T with
// a = mean |diagonal| / n. B is nonsingular where the null vectors of A have
// nonzero sums, and det A / det B = 1 - a 1^T B^-1 1 is at rounding level
// exactly where A is singular; then v = B^-1 1 and w = B^-T 1 are its right
// and left null vectors.
struct Bordered
{
    DenseLU             lu;
    double              a     = 0;
    double              ratio = 1;
    std::vector<double> v;
    std::vector<double> w;

    template <typename T> explicit Bordered(const Csr<T>& A)
    {
        const int n = A.n;
        lu.n        = n;
        lu.a        = column_major(A);
        double diagonal = 0;
        for(int i = 0; i < n; ++i)
        {
            diagonal += std::abs(lu.a[i + static_cast<size_t>(i) * n]);
        }
        a = diagonal / n / n;
        for(double& e : lu.a)
        {
            e += a;
        }
        lu.factor();
        v.assign(n, 1.0);
        lu.solve(v);
        double sum = 0;
        for(double e : v)
        {
            sum += e;
        }
        ratio = 1.0 - a * sum;
        w.assign(n, 1.0);
        lu.solve_transposed(w);
    }

    bool singular(double eps) const { return std::abs(ratio) <= std::sqrt(eps); }
};

// The dense coarse solve the default one is judged by. As a pseudo-inverse
// solve it takes the coarsest operator as singular where the bordered ratio
// is within sqrt(eps) of the working precision and then removes the
// right-hand side's component along w and the solution's along v (all in
// double); a nonsingular operator is solved through Sherman-Morrison. As an
// exact solve it is a pivoted LU of A itself.
template <typename T>
class DenseYardstick : public velquin::DirectLinearSolver<Matrix<T>, Vector<T>, T>
{
public:
    explicit DenseYardstick(bool pseudo_inverse)
        : pseudo_inverse_(pseudo_inverse)
    {
    }

    ~DenseYardstick()
    {
        this->Clear();
    }

    DenseYardstick(const DenseYardstick&) = delete;
    DenseYardstick& operator=(const DenseYardstick&) = delete;

    void Print() const override {}

    // The factors go; the operator stays, for a rebuild.
    void Clear() override
    {
        bordered_.reset();
        exact_ = DenseLU();
        this->build_ = false;
    }

    void Build() override
    {
        this->Clear();
        const Csr<T> A = csr_of(*this->op_);
        if(pseudo_inverse_)
        {
            bordered_ = std::make_unique<Bordered>(A);
            singular_ = bordered_->singular(static_cast<double>(std::numeric_limits<T>::epsilon()));
        }
        else
        {
            exact_.n = A.n;
            exact_.a = column_major(A);
            exact_.factor();
            singular_ = false;
        }
        this->build_ = true;
    }

    bool singular() const { return singular_; }

protected:
    void PrintStart_() const override {}
    void PrintEnd_() const override {}
    void MoveToHostLocalData_() override {}
    void MoveToAcceleratorLocalData_() override {}

    void Solve_(const Vector<T>& rhs, Vector<T>* x) override
    {
        const Vec<T>        in = values_of(rhs);
        std::vector<double> y(in.begin(), in.end());
        if(!pseudo_inverse_)
        {
            exact_.solve(y);
        }
        else if(singular_)
        {
            remove_component(bordered_->w, y);
            bordered_->lu.solve(y);
            remove_component(bordered_->v, y);
        }
        else
        {
            // A^-1 = B^-1 + a B^-1 1 1^T B^-1 / (1 - a 1^T B^-1 1)
            bordered_->lu.solve(y);
            double sum = 0;
            for(double e : y)
            {
                sum += e;
            }
            const double f = bordered_->a * sum / bordered_->ratio;
            for(size_t i = 0; i < y.size(); ++i)
            {
                y[i] += f * bordered_->v[i];
            }
        }
        Vec<T> out(y.size());
        for(size_t i = 0; i < y.size(); ++i)
        {
            out[i] = static_cast<T>(y[i]);
        }
        x->CopyFromHostData(out.data());
    }

private:
    bool                      pseudo_inverse_;
    bool                      singular_ = false;
    std::unique_ptr<Bordered> bordered_;
    DenseLU                   exact_;
};

// The null vectors the iterative yardstick projects along: none (a
// nonsingular operator, a plain FGMRES solve), the constants, or those of the
// bordered factorization of the coarsest operator.
enum class NullVectors
{
    none,
    constants,
    dense
};

// FGMRES with ILU(0) to the iterative coarse solve's tolerance and limit,
// its right-hand side's component along w removed before and the solution's
// along v after each solve, in double.
template <typename T> class KrylovYardstick : public FGMRES<T>
{
public:
    explicit KrylovYardstick(NullVectors null)
        : null_(null)
    {
        this->Verbose(0);
        this->Init(0.0, coarse_tolerance<T>(), 1e8, 1000);
        this->SetPreconditioner(ilu_);
    }

    ~KrylovYardstick()
    {
        this->Clear();
    }

    void Build() override
    {
        if(this->precond_ == NULL)
        {
            this->SetPreconditioner(ilu_);
        }
        FGMRES<T>::Build();
        Analyse_();
    }

    void ReBuildNumeric() override
    {
        FGMRES<T>::ReBuildNumeric();
        Analyse_();
    }

    // SolveZeroSol zeroes x and comes here.
    void Solve(const Vector<T>& rhs, Vector<T>* x) override
    {
        if(null_ == NullVectors::none)
        {
            FGMRES<T>::Solve(rhs, x);
            return;
        }
        const Vec<T>        in = values_of(rhs);
        std::vector<double> y(in.begin(), in.end());
        remove_component(w_, y);
        auto projected = make_local_vector(rhs, Vec<T>(y.begin(), y.end()));
        FGMRES<T>::Solve(*projected, x);
        const Vec<T> out = values_of(*x);
        y.assign(out.begin(), out.end());
        remove_component(v_, y);
        const Vec<T> back(y.begin(), y.end());
        x->CopyFromHostData(back.data());
    }

private:
    void Analyse_()
    {
        const int n = static_cast<int>(this->op_->GetM());
        if(null_ == NullVectors::dense)
        {
            // The runs of a case build the same coarsest operator: its dense
            // factorization, the cost of this yardstick's setup, is done once.
            struct Cache
            {
                Csr<T>              op{0};
                std::vector<double> w;
                std::vector<double> v;
            };
            static Cache cache;
            const Csr<T> op = csr_of(*this->op_);
            if(op.row_offset != cache.op.row_offset || op.col != cache.op.col || op.val != cache.op.val)
            {
                const Bordered b(op);
                cache = Cache{op, b.w, b.v};
            }
            w_ = cache.w;
            v_ = cache.v;
        }
        else
        {
            w_.assign(n, 1.0);
            v_.assign(n, 1.0);
        }
    }

    NullVectors         null_;
    ILU<T>              ilu_;
    std::vector<double> w_;
    std::vector<double> v_;
};

// ---------------------------------------------------------------------------
// Runs

// An AMG that adds up the iterations of its iterative coarse solves (one a
// cycle where the cycle visits the coarsest level once). Once they exceed a
// budget the run has failed its bound: the cycle is then replaced by the
// identity, so that the rest of the run costs little.
struct CoarseTally
{
    int  coarse_iterations = 0;
    int  coarse_budget     = 0; // 0: none
    bool over_budget       = false;
};

template <typename T, class A> struct CoarseCounting : A, CoarseTally
{
    void Solve(const Vector<T>& rhs, Vector<T>* x) override
    {
        if(this->coarse_budget > 0 && this->coarse_iterations > this->coarse_budget)
        {
            this->over_budget = true;
            x->CopyFrom(rhs);
            return;
        }
        A::Solve(rhs, x);
        auto* coarse = dynamic_cast<Krylov<T>*>(this->solver_coarse_);
        if(coarse != nullptr)
        {
            this->coarse_iterations += coarse->GetIterationCount();
        }
    }
};

template <typename T> std::unique_ptr<AMG<T>> counting_amg(const std::string& name)
{
    if(name == "SA")
    {
        return std::make_unique<CoarseCounting<T, SAAMG<T>>>();
    }
    if(name == "UA")
    {
        return std::make_unique<CoarseCounting<T, UAAMG<T>>>();
    }
    if(name == "RS")
    {
        return std::make_unique<CoarseCounting<T, RSAMG<T>>>();
    }
    return std::make_unique<CoarseCounting<T, PWAMG<T>>>();
}

enum class Outer
{
    cg,
    gmres,
    bicgstab
};

inline std::string outer_name(Outer o)
{
    return o == Outer::cg ? "CG" : (o == Outer::gmres ? "GMRES(30)" : "BiCGStab");
}

template <typename T> std::unique_ptr<Krylov<T>> make_outer(Outer o)
{
    switch(o)
    {
    case Outer::cg:
        return std::make_unique<CG<T>>();
    case Outer::gmres:
        return std::make_unique<velquin::GMRES<Matrix<T>, Vector<T>, T>>();
    default:
        return std::make_unique<velquin::BiCGStab<Matrix<T>, Vector<T>, T>>();
    }
}

// The coarse solve of a run: the AMG's own, or one set by the test.
enum class Coarse
{
    own,
    dense_pseudo_inverse,
    dense_exact,
    krylov_pseudo_inverse,
    plain_fgmres
};

struct Setup
{
    std::string amg;
    int         max_levels; // 0: the default depth
    Outer       outer;
    double      tolerance = 0; // 0: relative_tolerance<T>()

    template <typename T> double relative() const
    {
        return tolerance > 0 ? tolerance : relative_tolerance<T>();
    }
};

struct Outcome
{
    int     status            = 0;
    int     iterations        = 0;
    double  relative          = 0;
    int     coarse_iterations = 0;
    int64_t coarsest          = 0;
    bool    yardstick_singular = false;
    bool    over_budget        = false;
    double  column_sum        = 0; // largest relative column sum of the coarsest operator

    std::string str() const
    {
        std::ostringstream s;
        s << "status " << status << ", " << iterations << " iterations, relative residual "
          << relative << ", " << coarse_iterations << " coarse iterations, " << coarsest
          << " coarsest rows" << (over_budget ? " (coarse budget exceeded: the cycle was dropped)" : "");
        return s.str();
    }
};

// Solves A x = b from 0 by the outer method preconditioned by a fresh AMG of
// the setup with the given coarse solve, to rel within max_iter iterations.
// With next, the AMG is built on A, A then takes next's values and the AMG
// rebuilds its numeric phase before the solve (ref then is next). A coarse
// budget above 0 ends the coarse solves once their iterations exceed it.
template <typename T>
Outcome run(const Setup& s, Matrix<T>& A, const Csr<T>& ref, const Vec<T>& b, Coarse coarse,
            NullVectors null, int max_iter, const Csr<T>* next = nullptr, int coarse_budget = 0)
{
    if(next != nullptr)
    {
        A.UpdateValuesCSR(const_cast<T*>(ref.val.data()));
    }
    std::unique_ptr<velquin::Solver<Matrix<T>, Vector<T>, T>> coarse_solver;
    DenseYardstick<T>*                                        dense = nullptr;
    std::unique_ptr<AMG<T>>                                   amg   = counting_amg<T>(s.amg);
    dynamic_cast<CoarseTally&>(*amg).coarse_budget = coarse_budget;
    amg->Verbose(0);
    amg->SetOperator(A);
    if(s.max_levels > 0)
    {
        amg->SetMaxLevels(s.max_levels);
    }
    // The accelerator's host fall-backs of the coarsening warn.
    testing::internal::CaptureStdout();
    if(coarse != Coarse::own)
    {
        amg->BuildHierarchy();
        switch(coarse)
        {
        case Coarse::dense_pseudo_inverse:
        case Coarse::dense_exact:
            dense = new DenseYardstick<T>(coarse == Coarse::dense_pseudo_inverse);
            coarse_solver.reset(dense);
            break;
        case Coarse::krylov_pseudo_inverse:
            coarse_solver = std::make_unique<KrylovYardstick<T>>(null);
            break;
        default:
            coarse_solver = std::make_unique<KrylovYardstick<T>>(NullVectors::none);
            break;
        }
        amg->SetManualSolver(true);
        amg->SetSolver(*coarse_solver);
    }
    std::unique_ptr<Krylov<T>> outer = make_outer<T>(s.outer);
    outer->Verbose(0);
    outer->Init(0.0, s.relative<T>(), 1e8, max_iter);
    outer->SetOperator(A);
    outer->SetPreconditioner(*amg);
    outer->Build();
    const Csr<T>* solved = &ref;
    if(next != nullptr)
    {
        A.UpdateValuesCSR(const_cast<T*>(next->val.data()));
        amg->ReBuildNumeric();
        solved = next;
    }
    auto rhs_vec = make_local_vector(A, b);
    auto x       = make_local_vector(A, Vec<T>(b.size(), T(0)));
    outer->Solve(*rhs_vec, x.get());
    testing::internal::GetCapturedStdout();

    Outcome o;
    o.status     = outer->GetSolverStatus();
    o.iterations = outer->GetIterationCount();
    o.relative   = static_cast<double>(norm(residual(*solved, b, values_of(*x))))
                 / static_cast<double>(norm(b));
    o.coarse_iterations = dynamic_cast<CoarseTally&>(*amg).coarse_iterations;
    o.over_budget       = dynamic_cast<CoarseTally&>(*amg).over_budget;
    const Matrix<T>& C  = Peek<T>::op(*amg, amg->GetNumLevels() - 1);
    o.coarsest          = C.GetM();
    o.column_sum        = largest_relative_column_sum(csr_of(C));
    o.yardstick_singular = dense != nullptr && dense->singular();
    // The outer method lets go of the AMG before the AMG and its coarse solver go.
    outer.reset();
    amg.reset();
    return o;
}

// The outer iterations a singular row may take over its yardstick's.
inline int iteration_bound(int yardstick)
{
    return std::max(yardstick + 2, static_cast<int>(std::floor(1.25 * yardstick)));
}

// A singular row: the default AMG run capped just above the bound, so that a
// coarse solve that does not converge costs little, and judged by the
// yardstick run, which it returns.
template <typename T>
Outcome expect_as_the_yardstick(const Setup& s, Matrix<T>& A, const Csr<T>& ref, const Vec<T>& b,
                             Coarse yardstick, NullVectors null, bool count_coarse,
                             const Csr<T>* next = nullptr)
{
    const Outcome y = run(s, A, ref, b, yardstick, null, 300, next);
    EXPECT_EQ(y.status, 2) << "yardstick: " << y.str();
    if(y.status != 2)
    {
        return y;
    }
    if(yardstick == Coarse::dense_pseudo_inverse)
    {
        EXPECT_TRUE(y.yardstick_singular) << "yardstick: " << y.str();
    }
    const int     bound        = iteration_bound(y.iterations);
    const int     coarse_bound = static_cast<int>(std::floor(2.5 * y.coarse_iterations));
    const Outcome d = run(s, A, ref, b, Coarse::own, null, bound + 1, next, count_coarse ? coarse_bound : 0);
    const std::string context = "default: " + d.str() + "\n  yardstick: " + y.str();
    EXPECT_EQ(d.status, 2) << context;
    EXPECT_LE(d.iterations, bound) << context;
    EXPECT_LE(d.relative, 10 * s.relative<T>()) << context;
    EXPECT_EQ(d.coarsest, y.coarsest) << context;
    if(count_coarse)
    {
        EXPECT_GT(d.coarsest, 2000) << context;
        EXPECT_GT(y.coarse_iterations, 0) << context;
        EXPECT_LE(d.coarse_iterations, coarse_bound) << context;
    }
    return y;
}

inline Setup setup_of(const std::string& amg, int max_levels, Outer outer, double tolerance = 0)
{
    return Setup{amg, max_levels, outer, tolerance};
}

// The precisions a row of a table runs in.
enum class Runs
{
    both,
    float_only,
    double_only
};

template <typename T> bool runs_in(Runs r)
{
    return r == Runs::both || (r == Runs::float_only) == std::is_same<T, float>::value;
}

// A row of a table of operators: the operator, the setup it is solved with,
// the precisions it runs in.
template <typename T> struct Row
{
    std::string             name;
    std::function<Csr<T>()> op;
    Setup                   setup;
    Runs                    runs;
};

// ---------------------------------------------------------------------------
// Tests

// A pure Neumann problem with a mean-free right-hand side: every class at its
// default depth (the dense coarse path) needs about the outer iterations that
// the pseudo-inverse coarse solve gives, where an elimination that leaves a
// rounding-level pivot's unknown 0 spoils the cycle. 30^3 is the grid where
// smoothed aggregation and Ruge-Stueben stall without it.
TYPED_TEST(multigrid_amg, default_amg_solves_a_mean_free_neumann_problem_as_a_pseudo_inverse_coarse_solve_does)
{
    using T          = typename TypeParam::value_type;
    const Csr<T> ref = grid3d<T>(30, false);
    const Vec<T> b   = mean_free(wavy<T>(ref.n));
    auto         A   = make_local_matrix(TypeParam::backend, ref, Format{velquin::CSR, 1});

    for(const char* amg : {"SA", "UA", "RS", "pairwise"})
    {
        SCOPED_TRACE(amg);
        expect_as_the_yardstick(setup_of(amg, 0, Outer::cg), *A, ref, b,
                                Coarse::dense_pseudo_inverse, NullVectors::none, false);
    }
}

// Pure Neumann problems whose coarsest operator's determinant ratio lies
// above a fixed multiple of eps, so that only the rounding of the products
// that formed it tells it is singular: high-contrast coefficients (its ratio
// is about 4e-12 in double); and the Laplacian with entries of 1e-160, whose
// null vectors are of 1e160 (their squares overflow). Double only: float
// resolves neither.
TYPED_TEST(multigrid_amg, default_amg_solves_high_contrast_and_tiny_neumann_problems_as_a_pseudo_inverse_coarse_solve_does)
{
    using T = typename TypeParam::value_type;
    if(std::is_same<T, float>::value)
    {
        return;
    }
    const std::vector<Row<T>> all = {
        {"high contrast 40^3, RS", [] { return neumann_checkerboard3d<T>(40, 1e4); },
         setup_of("RS", 0, Outer::cg), Runs::double_only},
        {"Neumann 30^3 times 1e-160, SA", [] {
             return transformed(grid3d<T>(30, false), [](int, int, T v) { return static_cast<T>(v * 1e-160); });
         }, setup_of("SA", 0, Outer::cg), Runs::double_only},
    };
    for(const Row<T>& c : all)
    {
        SCOPED_TRACE(c.name);
        const Csr<T> ref = c.op();
        const Vec<T> b   = mean_free(wavy<T>(ref.n));
        auto         A   = make_local_matrix(TypeParam::backend, ref, Format{velquin::CSR, 1});
        expect_as_the_yardstick(c.setup, *A, ref, b, Coarse::dense_pseudo_inverse, NullVectors::none, false);
    }
}

// Closed-domain upwind convection: the advective form's rows sum to zero (its
// null vector is the constant, its left null vector is not), the conservative
// form's columns do. Default depth solves with the dense coarse path, two
// levels with the iterative one, whose yardstick takes w from the bordered
// factorization of the coarsest operator.
TYPED_TEST(multigrid_amg, default_amg_solves_closed_domain_convection_as_a_pseudo_inverse_coarse_solve_does)
{
    using T     = typename TypeParam::value_type;
    const int m = 26;

    struct Case
    {
        std::string name;
        bool        conservative;
        Setup       setup;
        Coarse      yardstick;
    };
    const std::vector<Case> cases = {
        {"advective, RS", false, setup_of("RS", 0, Outer::gmres), Coarse::dense_pseudo_inverse},
        {"advective, SA", false, setup_of("SA", 0, Outer::gmres), Coarse::dense_pseudo_inverse},
        {"advective, SA, two levels", false, setup_of("SA", 2, Outer::gmres),
         Coarse::krylov_pseudo_inverse},
        {"advective, SA, two levels", false, setup_of("SA", 2, Outer::bicgstab),
         Coarse::krylov_pseudo_inverse},
        {"conservative, pairwise", true, setup_of("pairwise", 0, Outer::gmres),
         Coarse::dense_pseudo_inverse},
    };

    for(const bool conservative : {false, true})
    {
        const Csr<T> ref = convection3d<T>(m, conservative, false);
        Vec<T>       y(ref.n);
        for(int i = 0; i < ref.n; ++i)
        {
            y[i] = static_cast<T>(std::cos(0.37 * i));
        }
        const Vec<T> b = conservative ? mean_free(wavy<T>(ref.n)) : ref.apply(y);
        auto         A = make_local_matrix(TypeParam::backend, ref, Format{velquin::CSR, 1});
        for(const Case& c : cases)
        {
            if(c.conservative != conservative)
            {
                continue;
            }
            SCOPED_TRACE(c.name + ", " + outer_name(c.setup.outer));
            expect_as_the_yardstick(c.setup, *A, ref, b, c.yardstick, NullVectors::dense,
                                    c.yardstick == Coarse::krylov_pseudo_inverse);
        }
    }
}

// Above the bound, singular coarsest operators whose columns sum to zero only
// well above a fixed multiple of eps: high-contrast coefficients (the rounding
// of their Galerkin products grows with the contrast), and a float
// right-hand side whose mean a float sum removed (consistent only to that
// sum's rounding). Outer and coarse iterations as with the projecting
// yardstick.
TYPED_TEST(multigrid_amg, coarse_solve_above_the_bound_projects_singular_operators_of_high_contrast_and_float_sums)
{
    using T = typename TypeParam::value_type;

    struct Case
    {
        Row<T> row;
        bool   working_precision_mean;
    };
    // Float cannot resolve the contrast of 1e4 to CG's tolerance.
    const std::vector<Case> all = {
        // Three levels leave 2,197 coarsest rows whose columns sum to 5e3 eps
        // of their |entries|; smoothed aggregation needs 60^3 to get above the
        // bound at three levels (1e3 eps).
        {{"high contrast 52^3, UA, three levels", [] { return neumann_checkerboard3d<T>(52, 1e4); },
          setup_of("UA", 3, Outer::cg), Runs::double_only},
         false},
        {{"Neumann 26^3, RS, mean removed in the working precision", [] { return grid3d<T>(26, false); },
          setup_of("RS", 2, Outer::bicgstab), Runs::float_only},
         true},
    };

    for(const Case& c : all)
    {
        if(!runs_in<T>(c.row.runs))
        {
            continue;
        }
        SCOPED_TRACE(c.row.name);
        const Csr<T> ref = c.row.op();
        const Vec<T> b   = c.working_precision_mean ? mean_free_in_working_precision(wavy<T>(ref.n))
                                                    : mean_free(wavy<T>(ref.n));
        auto A = make_local_matrix(TypeParam::backend, ref, Format{velquin::CSR, 1});
        const Outcome y = expect_as_the_yardstick(c.row.setup, *A, ref, b, Coarse::krylov_pseudo_inverse,
                                                  NullVectors::constants, true);
        if(!c.working_precision_mean)
        {
            // What makes the case: column sums above what a fixed multiple of eps admits.
            EXPECT_GT(y.column_sum, 128 * std::numeric_limits<T>::epsilon()) << y.str();
        }
    }
}

// A numeric rebuild decides singularity again: an AMG built on the Neumann
// Laplacian and rebuilt on Neumann diffusion with other coefficients (its
// transfer operators still keep the constants, so the coarsest operator is
// singular again) projects as before the rebuild; one rebuilt on the
// Laplacian with a shift no longer does (there it is a plain FGMRES solve,
// iteration for iteration).
TYPED_TEST(multigrid_amg, coarse_solve_above_the_bound_decides_singularity_again_at_a_rebuild)
{
    using T              = typename TypeParam::value_type;
    const Csr<T> neumann = grid3d<T>(26, false);
    const Csr<T> varying = neumann_checkerboard3d<T>(26, 10.0);
    const Csr<T> regular = shifted(neumann, 1e-2);
    const Setup  s       = setup_of("SA", 2, Outer::cg);

    {
        SCOPED_TRACE("Neumann Laplacian, rebuilt with other coefficients");
        const Vec<T> b = mean_free(wavy<T>(neumann.n));
        auto         A = make_local_matrix(TypeParam::backend, neumann, Format{velquin::CSR, 1});
        expect_as_the_yardstick(s, *A, neumann, b, Coarse::krylov_pseudo_inverse,
                                NullVectors::constants, true, &varying);
    }
    {
        SCOPED_TRACE("pure Neumann operator, rebuilt shifted");
        const Vec<T> b     = wavy<T>(neumann.n);
        auto         A     = make_local_matrix(TypeParam::backend, neumann, Format{velquin::CSR, 1});
        const Outcome plain = run(s, *A, neumann, b, Coarse::plain_fgmres, NullVectors::none, 100, &regular);
        const Outcome d     = run(s, *A, neumann, b, Coarse::own, NullVectors::none, 100, &regular);
        EXPECT_EQ(plain.status, 2) << plain.str();
        EXPECT_EQ(d.status, 2) << d.str() << "\n  plain: " << plain.str();
        EXPECT_EQ(d.iterations, plain.iterations) << d.str() << "\n  plain: " << plain.str();
        EXPECT_EQ(d.coarse_iterations, plain.coarse_iterations) << d.str() << "\n  plain: " << plain.str();
    }
}

// The dense coarse solve decides singularity again at a numeric rebuild: an
// AMG built on the Neumann Laplacian and rebuilt on it shifted (nonsingular,
// b with its mean), or built shifted and rebuilt on the Laplacian (singular,
// b mean-free), needs the outer iterations of one built on the new values.
// Float does not solve the shifted operator to its tolerance: double only.
TYPED_TEST(multigrid_amg, default_amg_decides_singularity_again_at_a_rebuild)
{
    using T              = typename TypeParam::value_type;
    if(std::is_same<T, float>::value)
    {
        return;
    }
    const Csr<T> neumann = grid3d<T>(30, false);
    const Csr<T> regular = shifted(neumann, 1e-4);

    struct Way
    {
        std::string   name;
        const Csr<T>* built;
        const Csr<T>* rebuilt;
        Vec<T>        b;
    };
    const std::vector<Way> ways = {
        {"singular, rebuilt nonsingular", &neumann, &regular, wavy<T>(neumann.n)},
        {"nonsingular, rebuilt singular", &regular, &neumann, mean_free(wavy<T>(neumann.n))},
    };
    for(const char* amg : {"SA", "RS"})
    {
        for(const Way& w : ways)
        {
            SCOPED_TRACE(std::string(amg) + ", " + w.name);
            const Setup   s       = setup_of(amg, 0, Outer::cg);
            auto          A       = make_local_matrix(TypeParam::backend, *w.built, Format{velquin::CSR, 1});
            const Outcome rebuilt = run(s, *A, *w.built, w.b, Coarse::own, NullVectors::none, 300, w.rebuilt);
            auto          B       = make_local_matrix(TypeParam::backend, *w.rebuilt, Format{velquin::CSR, 1});
            const Outcome fresh   = run(s, *B, *w.rebuilt, w.b, Coarse::own, NullVectors::none, 300);
            const std::string context = "rebuilt: " + rebuilt.str() + "\n  fresh: " + fresh.str();
            EXPECT_EQ(fresh.status, 2) << context;
            EXPECT_EQ(rebuilt.status, 2) << context;
            EXPECT_LE(rebuilt.iterations, fresh.iterations + 1) << context;
            EXPECT_GE(rebuilt.iterations, fresh.iterations - 1) << context;
            EXPECT_LE(rebuilt.relative, 2 * std::max(fresh.relative, relative_tolerance<T>())) << context;
        }
    }
}

// Above the bound, a nonsingular coarsest operator's solve is a plain
// FGMRES solve: the outer iterations of one, iteration for iteration.
template <typename T>
void expect_as_a_plain_fgmres_solve(const Setup& s, Matrix<T>& A, const Csr<T>& ref, const Vec<T>& b)
{
    const Outcome plain = run(s, A, ref, b, Coarse::plain_fgmres, NullVectors::none, 100);
    const Outcome d     = run(s, A, ref, b, Coarse::own, NullVectors::none, 100);
    EXPECT_EQ(plain.status, 2) << plain.str();
    EXPECT_GT(d.coarsest, 2000) << d.str();
    EXPECT_EQ(d.status, 2) << d.str() << "\n  plain: " << plain.str();
    EXPECT_EQ(d.iterations, plain.iterations) << d.str() << "\n  plain: " << plain.str();
}

// A Neumann operator with Dirichlet rows on the face z = 0 only (the first
// rows) is nonsingular, though every other column sums to zero: the coarse
// solve above the bound is a plain FGMRES solve. Float CG does not reach its
// tolerance on it even with that coarse solve: double only.
TYPED_TEST(multigrid_amg, coarse_solve_above_the_bound_of_a_partly_dirichlet_operator_is_a_plain_fgmres_solve)
{
    using T          = typename TypeParam::value_type;
    if(std::is_same<T, float>::value)
    {
        return;
    }
    const int    m   = 26;
    const Csr<T> ref = transformed(grid3d<T>(m, false), [m](int i, int j, T v) {
        return i == j && i < m * m ? v + T(1) : v;
    });
    const Vec<T> b   = wavy<T>(ref.n);
    auto         A   = make_local_matrix(TypeParam::backend, ref, Format{velquin::CSR, 1});

    for(const char* amg : {"SA", "RS"})
    {
        SCOPED_TRACE(amg);
        const Setup   s     = setup_of(amg, 2, Outer::cg);
        expect_as_a_plain_fgmres_solve(s, *A, ref, b);
    }
}

// Above the bound, a weakly shifted Neumann operator is nonsingular too: its
// line sums lie far above the rounding of the products that formed it, and
// the coarse solve is a plain FGMRES solve, iteration for iteration, b with
// its mean. Double only: float takes such shifts as singular.
TYPED_TEST(multigrid_amg, coarse_solve_above_the_bound_of_a_weakly_shifted_neumann_operator_is_a_plain_fgmres_solve)
{
    using T = typename TypeParam::value_type;
    if(std::is_same<T, float>::value)
    {
        return;
    }
    for(const double shift : {1e-10, 1e-7})
    {
        SCOPED_TRACE("Neumann 26^3 + " + std::to_string(shift) + " I, SA, two levels");
        const Csr<T>  ref   = shifted(grid3d<T>(26, false), shift);
        const Vec<T>  b     = wavy<T>(ref.n);
        auto          A     = make_local_matrix(TypeParam::backend, ref, Format{velquin::CSR, 1});
        const Setup   s     = setup_of("SA", 2, Outer::cg, 1e-5);
        expect_as_a_plain_fgmres_solve(s, *A, ref, b);
    }
}

// Each row of a table of nonsingular operators at the default depth (the
// dense coarse path), from x = 0 with b = wavy (its mean kept): as many outer
// iterations as with an exact LU of the coarsest operator of the same
// hierarchy, status 2, the true residual within twice the exact solve's.
template <typename T> void expect_as_an_exact_coarse_solve(Backend backend, const std::vector<Row<T>>& rows)
{
    for(const Row<T>& c : rows)
    {
        if(!runs_in<T>(c.runs))
        {
            continue;
        }
        SCOPED_TRACE(c.name + ", " + outer_name(c.setup.outer));
        const Csr<T>  ref   = c.op();
        const Vec<T>  b     = wavy<T>(ref.n);
        auto          A     = make_local_matrix(backend, ref, Format{velquin::CSR, 1});
        const Outcome exact = run(c.setup, *A, ref, b, Coarse::dense_exact, NullVectors::none, 300);
        const Outcome d     = run(c.setup, *A, ref, b, Coarse::own, NullVectors::none, 300);
        const std::string context = "default: " + d.str() + "\n  exact LU: " + exact.str();
        EXPECT_EQ(exact.status, 2) << context;
        EXPECT_EQ(d.status, 2) << context;
        EXPECT_LE(d.iterations, exact.iterations + 1) << context;
        EXPECT_GE(d.iterations, exact.iterations - 1) << context;
        // GMRES reports its own residual: the true one as with the exact solve.
        EXPECT_LE(d.relative, 2 * std::max(exact.relative, c.setup.template relative<T>())) << context;
    }
}

// Operators whose determinant ratio only the rounding scales of their
// hierarchy can judge (a weakly shifted Neumann operator, nonsingular; a
// high-contrast one, singular), which the AMG reads from the fine operator in
// place where it is host CSR and from a host copy of it otherwise: in every
// format and on either side, the outer iterations of the CSR operator.
TYPED_TEST(multigrid_amg, default_amg_reads_the_rounding_scales_of_a_fine_operator_in_any_format)
{
    using T = typename TypeParam::value_type;
    if(std::is_same<T, float>::value)
    {
        return;
    }
    struct Case
    {
        std::string name;
        Csr<T>      op;
        Vec<T>      b;
        Setup       setup;
    };
    const Csr<T>            weak     = shifted(grid3d<T>(16, false), 1e-9);
    const Csr<T>            contrast = neumann_checkerboard3d<T>(40, 1e4);
    const std::vector<Case> cases    = {
        {"Neumann 16^3 + 1e-9 I, SA", weak, wavy<T>(weak.n), setup_of("SA", 0, Outer::cg, 1e-5)},
        {"high contrast 40^3, RS", contrast, mean_free(wavy<T>(contrast.n)), setup_of("RS", 0, Outer::cg)},
    };
    const std::vector<Format> formats = {{velquin::MCSR, 1}, {velquin::BCSR, 2}, {velquin::COO, 1},
                                         {velquin::DIA, 1},  {velquin::ELL, 1},  {velquin::HYB, 1}};
    for(const Case& c : cases)
    {
        auto          plain = make_local_matrix(TypeParam::backend, c.op, Format{velquin::CSR, 1});
        const Outcome csr   = run(c.setup, *plain, c.op, c.b, Coarse::own, NullVectors::none, 300);
        EXPECT_EQ(csr.status, 2) << c.name << ": " << csr.str();
        for(const Format& f : formats)
        {
            SCOPED_TRACE(c.name + ", format " + std::to_string(f.id) + ", block dimension "
                         + std::to_string(f.blockdim));
            auto          A       = make_local_matrix(TypeParam::backend, c.op, f);
            const Outcome d       = run(c.setup, *A, c.op, c.b, Coarse::own, NullVectors::none, 300);
            const std::string ctx = d.str() + "\n  CSR: " + csr.str();
            EXPECT_EQ(d.status, 2) << ctx;
            EXPECT_LE(d.iterations, csr.iterations + 1) << ctx;
            EXPECT_GE(d.iterations, csr.iterations - 1) << ctx;
        }
    }
}

// The dense coarse solve of a nonsingular operator whose bordered form
// B = A + a 1 1^T is nearly singular, which only an indefinite or
// nonsymmetric A can make (1 + a 1^T A^-1 1 near 0): A = diag(1, -(sqrt(5) -
// 2) + d), condition number 4.2, has B singular at d = 0, where the two
// Sherman-Morrison terms through B cancel. It solves as a plain LU does.
TYPED_TEST(multigrid_amg, dense_coarse_solve_of_an_operator_whose_bordered_form_is_nearly_singular)
{
    using T = typename TypeParam::value_type;
    for(const double d : {1e-14, 1e-12, 1e-10, 1e-6, 1e-4, 1e-2, 1e-1})
    {
        SCOPED_TRACE("d = " + std::to_string(d));
        const Vec<T> diagonal = {T(1), static_cast<T>(-(std::sqrt(5.0) - 2.0) + d)};
        const Csr<T> ref      = diagonal_matrix(diagonal);
        auto         A        = make_local_matrix(TypeParam::backend, ref, Format{velquin::CSR, 1});
        velquin::amg_coarse::CoarsePivotedLU<T> lu;
        lu.Verbose(0);
        lu.SetOperator(*A);
        lu.Build();
        const Vec<T> b = {T(1), T(1)};
        auto         rhs = make_local_vector(*A, b);
        auto         x   = make_local_vector(*A, Vec<T>(2, T(0)));
        lu.Solve(*rhs, x.get());
        const double relative = static_cast<double>(norm(residual(ref, b, values_of(*x))))
                              / static_cast<double>(norm(b));
        EXPECT_LE(relative, 16 * std::numeric_limits<T>::epsilon());
    }
}

// Nonsingular operators at the default depth: Dirichlet problems, convection
// with Dirichlet walls, and a Neumann operator that a shift keeps well away
// from singular.
TYPED_TEST(multigrid_amg, default_amg_keeps_its_iterations_on_nonsingular_operators)
{
    using T = typename TypeParam::value_type;

    // Float cannot tell the shift of 1e-6 from singular.
    const std::vector<Row<T>> all = {
        {"Dirichlet 30^3, SA", [] { return grid3d<T>(30, true); }, setup_of("SA", 0, Outer::cg), Runs::both},
        {"Dirichlet 30^3, RS", [] { return grid3d<T>(30, true); }, setup_of("RS", 0, Outer::cg), Runs::both},
        {"Neumann 30^3 + 1e-6 I, SA", [] { return shifted(grid3d<T>(30, false), 1e-6); }, setup_of("SA", 0, Outer::cg), Runs::double_only},
        {"Neumann 30^3 + 1e-6 I, RS", [] { return shifted(grid3d<T>(30, false), 1e-6); }, setup_of("RS", 0, Outer::cg), Runs::double_only},
        {"convection 26^3 with Dirichlet walls, SA", [] { return convection3d<T>(26, false, true); }, setup_of("SA", 0, Outer::gmres), Runs::both},
    };
    expect_as_an_exact_coarse_solve<T>(TypeParam::backend, all);
}

// A pure Neumann operator regularised by a weak shift (a small reaction
// term, a long time step) is nonsingular however small the shift: its
// coarsest operator's determinant ratio lies far above the rounding of the
// products that formed it, and a coarse solve that took it for singular
// would drop the near-null mode that dominates the solution of a b with a
// mean. The shifts lie between the rounding and the square root of eps; the
// operators' condition numbers of up to 1e12 keep CG above 1e-5 and BiCGStab
// above 1e-6.
TYPED_TEST(multigrid_amg, default_amg_keeps_its_iterations_on_weakly_shifted_neumann_operators)
{
    using T = typename TypeParam::value_type;

    std::vector<Row<T>> all;
    const auto add = [&all](double shift, const char* amg, Outer outer) {
        std::ostringstream name;
        name << "Neumann 30^3 + " << shift << " I, " << amg;
        all.push_back({name.str(), [shift] { return shifted(grid3d<T>(30, false), shift); },
                       setup_of(amg, 0, outer, outer == Outer::cg ? 1e-5 : 1e-6), Runs::double_only});
    };
    // At 1e-11 unsmoothed aggregation stalls above 1e-5 with an exact
    // coarse solve too.
    for(const double shift : {1e-11, 1e-10, 1e-9, 1e-8})
    {
        for(const char* amg : {"SA", "RS", "pairwise", "UA"})
        {
            if(shift > 1e-11 || std::string(amg) != "UA")
            {
                add(shift, amg, Outer::cg);
            }
        }
    }
    for(const double shift : {1e-10, 1e-9})
    {
        for(const char* amg : {"SA", "pairwise"})
        {
            add(shift, amg, Outer::bicgstab);
        }
    }
    expect_as_an_exact_coarse_solve<T>(TypeParam::backend, all);
}
} // namespace
} // namespace velquin_unit
