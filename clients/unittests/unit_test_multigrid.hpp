// The multigrid tests' kit: a small geometric hierarchy with known operators,
// a dense reference of one multigrid cycle, and the user-built multigrid set-up
// that runs the library on the same hierarchy.
#pragma once

#include "unit_test_amg_reference.hpp"
#include "unit_test_local_matrix.hpp"

#include "solvers/krylov/cg.hpp"
#include "solvers/multigrid/multigrid.hpp"
#include "solvers/preconditioners/preconditioner.hpp"
#include "solvers/solver.hpp"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace velquin_unit
{
namespace
{
// Sets the library's multigrid beside a dense reference of the same cycle. A Hierarchy holds the
// level matrices; DenseCycle reads them directly, while UserSetup turns them into library matrices
// and hands these, the smoothers and a coarse CG to the multigrid. CycleOptions feeds both sides,
// so cycled and solve can run equal cycle counts from equal starting vectors and be compared. The
// peek helpers at the end read a multigrid's protected levels to report where its matrices live.
template <typename T> using Vec        = std::vector<T>;
template <typename T> using Matrix     = velquin::LocalMatrix<T>;
template <typename T> using Vector     = velquin::LocalVector<T>;
template <typename T> using MG         = velquin::BaseMultiGrid<Matrix<T>, Vector<T>, T>;
template <typename T> using MultiGrid  = velquin::MultiGrid<Matrix<T>, Vector<T>, T>;
template <typename T> using CG         = velquin::CG<Matrix<T>, Vector<T>, T>;
template <typename T> using FixedPoint = velquin::FixedPoint<Matrix<T>, Vector<T>, T>;
template <typename T> using Jacobi     = velquin::Jacobi<Matrix<T>, Vector<T>, T>;
template <typename T>
using Smoother = velquin::IterativeLinearSolver<Matrix<T>, Vector<T>, T>;

// ---------------------------------------------------------------------------
// Reference hierarchy and dense cycle

struct CycleOptions
{
    // 1 visits the next level twice, 2 takes the CG-accelerated path, and any other value, such as
    // the default 0, visits it once; see DenseCycle::correction.
    uint32_t cycle       = 0;
    int      pre         = 1;
    int      post        = 1;
    // Not a parameter of options(), so it stays 0.5 unless a test sets it. It reaches the library
    // through Smoothers, not through set_cycle.
    double   omega       = 0.5;
    bool     scaling     = false;
    // When false, the CG steps of cycle 2 run below level 0 only; deeper levels take a single
    // visit.
    bool     kcycle_full = true;
};

inline CycleOptions options(uint32_t cycle, int pre, int post, bool scaling, bool kcycle_full = true)
{
    CycleOptions o;
    o.cycle       = cycle;
    o.pre         = pre;
    o.post        = post;
    o.scaling     = scaling;
    o.kcycle_full = kcycle_full;
    return o;
}

template <typename T> struct Hierarchy
{
    // A has one entry more than R and P: R[l] takes level l to l + 1, and P[l] takes it back.
    std::vector<Csr<T>> A;
    std::vector<Csr<T>> R;
    std::vector<Csr<T>> P;

    int levels() const { return static_cast<int>(A.size()); }
};

template <typename T> T dot(const Vec<T>& a, const Vec<T>& b)
{
    T s = T(0);
    for(size_t i = 0; i < a.size(); ++i)
    {
        s += a[i] * b[i];
    }
    return s;
}

template <typename T> void axpy(T alpha, const Vec<T>& x, Vec<T>& y)
{
    for(size_t i = 0; i < x.size(); ++i)
    {
        y[i] += alpha * x[i];
    }
}

template <typename T> T norm(const Vec<T>& v)
{
    return std::sqrt(dot(v, v));
}

template <typename T> Vec<T> residual(const Csr<T>& A, const Vec<T>& b, const Vec<T>& x)
{
    Vec<T> r = A.apply(x);
    for(size_t i = 0; i < r.size(); ++i)
    {
        r[i] = b[i] - r[i];
    }
    return r;
}

// -1, 0, 1, -1, 0, 1, ...
template <typename T> Vec<T> initial_guess(int n)
{
    Vec<T> x(n);
    for(int i = 0; i < n; ++i)
    {
        x[i] = static_cast<T>(i % 3 - 1);
    }
    return x;
}

// Gaussian elimination with partial pivoting; the earliest row wins a tie.
template <typename T> Vec<T> solve_dense(const Csr<T>& A, Vec<T> b)
{
    // Both the dense copy of A and the by-value b are overwritten by the elimination; the caller's
    // data stays as it was. A must be nonsingular, since the pivots are divided by without a test.
    const int n = A.n;
    Vec<T>    a = dense(A);
    // Row-major access; the cast comes before the product so that the index is computed in size_t
    // rather than int.
    auto      at = [&](int r, int c) -> T& { return a[static_cast<size_t>(r) * n + c]; };

    for(int k = 0; k < n; ++k)
    {
        int p = k;
        for(int r = k + 1; r < n; ++r)
        {
            if(std::abs(at(r, k)) > std::abs(at(p, k)))
            {
                p = r;
            }
        }
        for(int j = 0; j < n; ++j)
        {
            std::swap(at(k, j), at(p, j));
        }
        std::swap(b[k], b[p]);

        for(int r = k + 1; r < n; ++r)
        {
            // Taken before the inner loop, which overwrites at(r, k) in its first step. The minus
            // sign turns both row updates into additions.
            const T f = -at(r, k) / at(k, k);
            for(int j = k; j < n; ++j)
            {
                at(r, j) += f * at(k, j);
            }
            b[r] += f * b[k];
        }
    }

    Vec<T> x(n, T(0));
    for(int i = n - 1; i >= 0; --i)
    {
        T s = b[i];
        for(int j = i + 1; j < n; ++j)
        {
            s -= at(i, j) * x[j];
        }
        x[i] = s / at(i, i);
    }
    return x;
}

// scale R A P, associated as (R A) P, exact zeros dropped.
template <typename T> Csr<T> galerkin(const Csr<T>& R, const Csr<T>& A, const Csr<T>& P, double scale)
{
    Vec<T>  RA  = dense_product(dense(R), dense(A), R.n, R.m, A.m);
    Vec<T>  RAP = dense_product(RA, dense(P), R.n, A.m, P.m);
    const T s   = static_cast<T>(scale);
    for(T& v : RAP)
    {
        v *= s;
    }
    return from_dense(R.n, P.m, RAP);
}

// One-dimensional linear interpolation from (n - 1) / 2 coarse points to n.
template <typename T> Csr<T> linear_interpolation(int n)
{
    // n is odd: 15 gives 7, 7 gives 3, 3 gives 1.
    const int m = (n - 1) / 2;
    Csr<T>    P(n, m);
    for(int i = 0; i < n; ++i)
    {
        // Odd rows sit on a coarse point and copy it: row 5 takes coarse point 2 with weight 1.
        if(i % 2 == 1)
        {
            P.add(i / 2, T(1));
        }
        else
        {
            // Even rows lie between coarse points j - 1 and j: row 4 takes half of points 1 and 2.
            // The ends have one neighbour: for n = 15, row 0 takes half of point 0 and row 14 (j =
            // 7 = m) half of point 6. Adding j - 1 first keeps the columns ascending.
            const int j = i / 2;
            if(j >= 1)
            {
                P.add(j - 1, T(0.5));
            }
            if(j < m)
            {
                P.add(j, T(0.5));
            }
        }
        P.end_row();
    }
    return P;
}

template <typename T> Csr<T> diagonal_matrix(const Vec<T>& d)
{
    Csr<T> D(static_cast<int>(d.size()));
    for(size_t i = 0; i < d.size(); ++i)
    {
        D.add(static_cast<int>(i), d[i]);
        D.end_row();
    }
    return D;
}

// Levels of sizes 15, 7, 3, 1 over the one-dimensional Laplacian (2 on the
// diagonal, -1 beside it), whose Galerkin operators are exact in float too.
template <typename T> Hierarchy<T> geometric_hierarchy(int levels)
{
    Hierarchy<T> h;
    h.A.push_back(transformed(Csr<T>(Tridiagonal<T>(15)),
                              [](int i, int j, T v) { return i == j ? T(2) : v; }));
    // At most 4 levels make sense, as size 1 has no coarser grid. Each Galerkin step halves the
    // stencil: 2 and -1 become 1 and -0.5, then 0.5 and -0.25, and the single unknown of the
    // fourth level gets 0.25. These are all powers of two, hence exact.
    for(int l = 0; l + 1 < levels; ++l)
    {
        h.P.push_back(linear_interpolation<T>(h.A[l].n));
        h.R.push_back(transposed(h.P[l]));
        h.A.push_back(galerkin(h.R[l], h.A[l], h.P[l], 1.0));
    }
    return h;
}

// The geometric hierarchy with one more fine unknown that nothing couples to.
template <typename T> Hierarchy<T> with_uncoupled_unknown(int levels)
{
    // Needs at least two levels, because P[0] is read and rebuilt below.
    Hierarchy<T> h = geometric_hierarchy<T>(levels);
    const int    n = h.A[0].n;

    Csr<T> A(n + 1);
    Csr<T> P(n + 1, h.P[0].m);
    for(int i = 0; i < n; ++i)
    {
        for(int32_t k = h.A[0].row_offset[i]; k < h.A[0].row_offset[i + 1]; ++k)
        {
            A.add(h.A[0].col[k], h.A[0].val[k]);
        }
        A.end_row();
        for(int32_t k = h.P[0].row_offset[i]; k < h.P[0].row_offset[i + 1]; ++k)
        {
            P.add(h.P[0].col[k], h.P[0].val[k]);
        }
        P.end_row();
    }
    A.add(n, T(4));
    A.end_row();
    // The new unknown's row in P is left empty, so it gets no coarse correction and is reached by
    // smoothing alone. For the same reason the coarse operators built without it remain the right
    // Galerkin products and are kept.
    P.end_row();

    h.A[0] = A;
    h.P[0] = P;
    // Rebuilt from the new P so that R gains the matching empty column and can be applied to the
    // longer fine residual.
    h.R[0] = transposed(P);
    return h;
}

// The sizes are checked first, since the dense arrays correspond entry by entry only for equal
// shapes. A failed ASSERT leaves this helper, not the calling test.
template <typename T> void expect_dense_near(const Csr<T>& A, const Csr<T>& ref, double tol)
{
    ASSERT_EQ(A.n, ref.n);
    ASSERT_EQ(A.m, ref.m);
    expect_near(dense(A), dense(ref), tol);
}

// The reference cycle, written with plain vectors and dense solves. cycle and correction call each
// other: cycle smooths on level l and passes the restricted residual to correction, which solves
// on level l + 1 by calling cycle again, directly or through kcycle, until the last level is
// solved by elimination.
template <typename T> class DenseCycle
{
public:
    DenseCycle(const Hierarchy<T>& h, const CycleOptions& o)
        : h_(h)
        , o_(o)
    {
    }

    int last() const { return h_.levels() - 1; }

    // A zero denominator gives 1, so a zero correction (0 / 0) leaves the step unscaled instead of
    // producing a NaN.
    static T ratio(T f, T d) { return d == T(0) ? T(1) : f / d; }

    // Damped Jacobi sweeps, one residual per sweep.
    void smooth(int l, const Vec<T>& b, Vec<T>& x, int steps) const
    {
        const Csr<T>& A     = h_.A[l];
        const T       omega = static_cast<T>(o_.omega);
        for(int s = 0; s < steps; ++s)
        {
            // Computed once before x changes, so every unknown is updated from the old x. Updating
            // r inside the loop would turn the sweep into Gauss-Seidel and no longer match the
            // FixedPoint with Jacobi that Smoothers builds.
            const Vec<T> r = residual(A, b, x);
            for(int i = 0; i < A.n; ++i)
            {
                x[i] += omega * r[i] / entry(A, i, i);
            }
        }
    }

    void cycle(int l, const Vec<T>& b, Vec<T>& x, bool zero_guess) const
    {
        const Csr<T>& A = h_.A[l];
        if(l == last())
        {
            // A direct solve ignores the guess, so a second visit with cycle 1 gives the same x
            // again.
            x = solve_dense(A, b);
            return;
        }
        // Whatever x held is dropped, which lets kcycle pass a vector still filled with older
        // data.
        if(zero_guess)
        {
            std::fill(x.begin(), x.end(), T(0));
        }

        smooth(l, b, x, o_.pre);

        // Scales the pre-smoothed guess by (b, x) / (Ax, x), the factor that minimises the energy
        // norm of the error for a symmetric positive definite A. It needs a guess made by
        // pre-smoothing and skips both level 0 and the level above the coarsest: of 4 levels, only
        // level 1 qualifies.
        if(l > 0 && o_.scaling && l < last() - 1 && o_.pre > 0)
        {
            const T f = ratio(dot(b, x), dot(A.apply(x), x));
            for(T& v : x)
            {
                v *= f;
            }
        }

        // Must follow the scaling above, as the correction has to answer the residual of the
        // scaled x.
        const Vec<T> r = residual(A, b, x);
        Vec<T>       xc(h_.A[l + 1].n, T(0));
        correction(l, h_.R[l].apply(r), xc);
        const Vec<T> e = h_.P[l].apply(xc);

        T factor = T(1);
        // Unlike the scaling of the guess, this includes level 0: of 4 levels, 0 and 1 qualify.
        // Right above the coarsest level the correction comes from an exact solve and keeps factor
        // 1.
        if(o_.scaling && l < last() - 1)
        {
            factor = ratio(dot(r, e), dot(A.apply(e), e));
        }
        axpy(factor, e, x);

        smooth(l, b, x, o_.post);
    }

    // l is the finer level; b and x belong to level l + 1.
    void correction(int l, const Vec<T>& b, Vec<T>& x) const
    {
        switch(o_.cycle)
        {
        case 1:
            cycle(l + 1, b, x, true);
            // Passing false keeps the first visit's result as the guess, so the second visit
            // improves it instead of starting over.
            cycle(l + 1, b, x, false);
            break;
        case 2: kcycle(l, b, x); break;
        default: cycle(l + 1, b, x, true); break;
        }
    }

    // Two flexible CG steps on level l + 1, preconditioned by a cycle from zero.
    void kcycle(int l, const Vec<T>& b, Vec<T>& x) const
    {
        // With 4 levels and kcycle_full, l = 0 and l = 1 go on to the CG steps, while l = 2 would
        // precondition with the exact coarse solve and so needs just one visit. Without
        // kcycle_full, only l = 0 goes on.
        if(!((l == 0 || o_.kcycle_full) && l + 1 != last()))
        {
            cycle(l + 1, b, x, true);
            return;
        }

        const Csr<T>& A = h_.A[l + 1];
        // CG starts from zero, so its first residual is b and this x, the preconditioned b, is the
        // first search direction.
        cycle(l + 1, b, x, true);

        Vec<T>  r   = b;
        T       rho = dot(r, x);
        Vec<T>  q   = A.apply(x);
        const T xq  = dot(x, q);
        // Tested before rho: if both are zero, x is returned as the cycle left it, whereas a zero
        // rho alone clears x.
        if(xq == T(0))
        {
            return;
        }
        if(rho == T(0))
        {
            std::fill(x.begin(), x.end(), T(0));
            return;
        }

        const T alpha = rho / xq;
        axpy(-alpha, q, r);

        cycle(l + 1, r, q, true);

        const T rho_old = rho;
        rho             = dot(r, q);
        Vec<T> p        = q;
        // The new direction is q + (rho / rho_old) x and needs the unscaled first direction, so x
        // may be multiplied by alpha only after this line.
        axpy(rho / rho_old, x, p);

        q = A.apply(p);
        for(T& v : x)
        {
            v *= alpha;
        }
        const T pq = dot(p, q);
        // No second step is possible; x already holds the result of the first, alpha times the
        // first direction.
        if(pq == T(0))
        {
            return;
        }
        // rho stands in for dot(r, p): the first step made r orthogonal to the first direction, so
        // only the q part of p contributes.
        axpy(rho / pq, p, x);
    }

    // One cycle as a solver step, improving the x it is given; apply below is the same cycle as a
    // preconditioner, starting from zero.
    void iterate(const Vec<T>& b, Vec<T>& x) const { cycle(0, b, x, false); }

    Vec<T> apply(const Vec<T>& b) const
    {
        Vec<T> x(b.size(), T(0));
        cycle(0, b, x, true);
        return x;
    }

private:
    const Hierarchy<T>& h_;
    CycleOptions        o_;
};

template <typename T> Vec<T> cycled(const DenseCycle<T>& ref, const Vec<T>& b, Vec<T> x, int cycles)
{
    for(int c = 0; c < cycles; ++c)
    {
        ref.iterate(b, x);
    }
    return x;
}

// ---------------------------------------------------------------------------
// User-built multigrid fixture

template <typename T> struct Smoothers
{
    // Declared before fixed_point, so it is destroyed after it: each FixedPoint refers to the
    // Jacobi of the same index.
    std::vector<std::unique_ptr<Jacobi<T>>>     jacobi;
    std::vector<std::unique_ptr<FixedPoint<T>>> fixed_point;
    // Non-owning pointers in level order, the array form SetSmoother takes. They stay valid while
    // the vectors grow because the objects live on the heap.
    std::vector<Smoother<T>*>                   levels;

    Smoothers(int count, double omega)
    {
        for(int i = 0; i < count; ++i)
        {
            jacobi.push_back(std::make_unique<Jacobi<T>>());
            fixed_point.push_back(std::make_unique<FixedPoint<T>>());
            FixedPoint<T>& fp = *fixed_point.back();
            fp.SetRelaxation(static_cast<T>(omega));
            fp.SetPreconditioner(*jacobi.back());
            fp.Verbose(0);
            levels.push_back(&fp);
        }
    }

    Smoothers(const Smoothers&) = delete;
    Smoothers& operator=(const Smoothers&) = delete;
};

template <typename T> struct UserLevels
{
    int                                  levels;
    std::unique_ptr<Matrix<T>>           A;
    std::vector<std::unique_ptr<Matrix<T>>> ops;
    std::vector<std::unique_ptr<Matrix<T>>> restriction;
    std::vector<std::unique_ptr<Matrix<T>>> prolongation;
    // Entry 0 belongs to level 1, since the finest operator is passed separately as A. In r_ptr
    // and p_ptr, entry 0 joins levels 0 and 1.
    std::vector<Matrix<T>*>              op_ptr;
    std::vector<Matrix<T>*>              r_ptr;
    std::vector<Matrix<T>*>              p_ptr;

    UserLevels(Backend b, const Hierarchy<T>& h)
        : levels(h.levels())
        , A(make_local_matrix(b, h.A[0]))
    {
        for(int l = 1; l < levels; ++l)
        {
            ops.push_back(make_local_matrix(b, h.A[l]));
            restriction.push_back(make_local_matrix(b, h.R[l - 1]));
            prolongation.push_back(make_local_matrix(b, h.P[l - 1]));
            op_ptr.push_back(ops.back().get());
            r_ptr.push_back(restriction.back().get());
            p_ptr.push_back(prolongation.back().get());
        }
    }

    UserLevels(const UserLevels&) = delete;
    UserLevels& operator=(const UserLevels&) = delete;

    // Hands over raw pointers into this object, which therefore has to outlive mg; UserSetup
    // ensures it by its member order.
    void attach(MultiGrid<T>& mg)
    {
        mg.InitLevels(levels);
        mg.SetOperator(*A);
        mg.SetOperatorHierarchy(op_ptr.data());
        mg.SetRestrictOperator(r_ptr.data());
        mg.SetProlongOperator(p_ptr.data());
    }
};

template <typename T> void init_exact(CG<T>& cg)
{
    // float carries about 7 decimal digits, so a reduction of 1e-14 would be out of its reach.
    const double rel = std::is_same<T, float>::value ? 1e-6 : 1e-14;
    cg.Init(0, rel, 1e8, 200);
    cg.Verbose(0);
}

template <typename T> void set_cycle(MG<T>& mg, const CycleOptions& o)
{
    mg.SetCycle(o.cycle);
    mg.SetKcycleFull(o.kcycle_full);
    mg.SetSmootherPreIter(o.pre);
    mg.SetSmootherPostIter(o.post);
    mg.SetScaling(o.scaling);
    mg.Verbose(0);
}

template <typename T> struct UserSetup
{
    // The member order matters: user is built from h, and mg, declared last, is destroyed first,
    // before the solver, smoothers and matrices it was given.
    Hierarchy<T>  h;
    UserLevels<T> user;
    Smoothers<T>  smoothers;
    CG<T>         coarse;
    MultiGrid<T>  mg;

    UserSetup(Backend b, int levels, const CycleOptions& o, bool set_options = true)
        : UserSetup(b, geometric_hierarchy<T>(levels), o, set_options)
    {
    }

    UserSetup(Backend b, Hierarchy<T> hierarchy, const CycleOptions& o, bool set_options = true)
        : h(std::move(hierarchy))
        , user(b, h)
        , smoothers(h.levels() - 1, o.omega)
    {
        init_exact(coarse);
        user.attach(mg);
        mg.SetSmoother(smoothers.levels.data());
        mg.SetSolver(coarse);
        // Without the options mg keeps its own cycle settings, but the smoothers have already
        // taken o.omega.
        if(set_options)
        {
            set_cycle(mg, o);
        }
        mg.Verbose(0);
    }

    UserSetup(const UserSetup&) = delete;
    UserSetup& operator=(const UserSetup&) = delete;
};

// A coarse solver that counts its solves.
template <typename T> struct CountingCG : CG<T>
{
    int solves = 0;

    void SolveZeroSol(const Vector<T>& rhs, Vector<T>* x) override
    {
        ++solves;
        // The qualified name calls the base solve; an unqualified call would recurse into this
        // override.
        CG<T>::SolveZeroSol(rhs, x);
    }
};

template <typename T>
Vec<T> solve(MG<T>& mg, const Matrix<T>& A, const Vec<T>& b, const Vec<T>& x0, int cycles)
{
    // With zero tolerances a small residual does not end the run early, so the result can be held
    // against cycled after the same number of cycles.
    mg.Init(0, 0, 1e8, cycles);
    auto rhs_vec = make_local_vector(A, b);
    auto x       = make_local_vector(A, x0);
    mg.Solve(*rhs_vec, x.get());
    return values_of(*x);
}

// Reads the protected side of a matrix.
template <typename T> struct MatrixPeek : Matrix<T>
{
    // Naming the member through MatrixPeek satisfies the protected access rule, yet the pointer
    // has the base class's type and so applies to a plain Matrix without a cast. Peek below relies
    // on the same rule.
    static bool on_host(const Matrix<T>& A) { return (A.*(&MatrixPeek::is_host_))(); }
};

// Reads the protected level data of a multigrid.
template <typename T> struct Peek : MG<T>
{
    static int levels(const MG<T>& mg) { return mg.*(&Peek::levels_); }
    // l counts from 1, as the stored array starts with the first coarse level; the two transfer
    // accessors count from 0.
    static Matrix<T>& op(const MG<T>& mg, int l) { return *(mg.*(&Peek::op_level_))[l - 1]; }
    static Matrix<T>& restriction(const MG<T>& mg, int l)
    {
        return *(mg.*(&Peek::restrict_op_level_))[l];
    }
    static Matrix<T>& prolongation(const MG<T>& mg, int l)
    {
        return *(mg.*(&Peek::prolong_op_level_))[l];
    }
};

// Entry k describes level k + 1; the finest operator is not included. One level gives an empty
// result.
template <typename T> std::vector<bool> coarse_on_host(const MG<T>& mg)
{
    std::vector<bool> flags;
    for(int l = 1; l < Peek<T>::levels(mg); ++l)
    {
        flags.push_back(MatrixPeek<T>::on_host(Peek<T>::op(mg, l)));
    }
    return flags;
}

template <typename T> std::vector<bool> transfers_on_host(const MG<T>& mg)
{
    std::vector<bool> flags;
    for(int l = 0; l + 1 < Peek<T>::levels(mg); ++l)
    {
        // True only when both transfers between levels l and l + 1 are on the host, so false may
        // also mean that the two are split.
        flags.push_back(MatrixPeek<T>::on_host(Peek<T>::restriction(mg, l)) &&
                        MatrixPeek<T>::on_host(Peek<T>::prolongation(mg, l)));
    }
    return flags;
}
} // namespace
} // namespace velquin_unit
