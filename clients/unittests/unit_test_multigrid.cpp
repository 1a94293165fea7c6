// Multigrid over a user-built hierarchy against the dense reference cycle:
// cycle shapes, the K-cycle step, scaling and the solve around the cycles.
#include "unit_test_multigrid.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace velquin_unit
{
namespace
{
using velquin::Kcycle;
using velquin::Vcycle;
using velquin::Wcycle;

// One row of the table below. The level count includes the finest and the coarsest level, and the
// name labels failures through SCOPED_TRACE.
struct CycleCase
{
    std::string  name;
    int          levels;
    CycleOptions options;
};

template <typename P> class multigrid : public TypedBackendTest<P>
{
};

using multigrid_types = testing::Types<VQ_HA(float), VQ_HA(double)>;
TYPED_TEST_SUITE(multigrid, multigrid_types, TypedName);

// Runs each cycle shape twice: through the solver on the backend and through DenseCycle on the
// same hierarchy s.h. Both start from the same nonzero guess, so the two iterates must agree
// within the tolerance of T.
TYPED_TEST(multigrid, cycles_match_the_dense_cycle)
{
    using T           = typename TypeParam::value_type;
    const Backend B   = TypeParam::backend;
    const double  eps = tol<T>();

    // After the cycle type come the pre-smoothing steps, the post-smoothing steps, the scaling
    // switch and the switch that lets the K-cycle step run on all coarse levels instead of the
    // first one only.
    const std::vector<CycleCase> cases = {
        {"V", 4, options(Vcycle, 1, 1, false, true)},
        {"V of two levels", 2, options(Vcycle, 1, 1, false, true)},
        {"V with 2 pre- and 3 post-smoothing steps", 4, options(Vcycle, 2, 3, false, true)},
        {"V without post-smoothing", 4, options(Vcycle, 1, 0, false, true)},
        {"V of three levels with scaling", 3, options(Vcycle, 2, 1, true, true)},
        {"W", 4, options(Wcycle, 1, 1, false, true)},
        {"W of two levels", 2, options(Wcycle, 1, 1, false, true)},
        {"W with 2 pre- and 3 post-smoothing steps", 4, options(Wcycle, 2, 3, false, true)},
        {"W of three levels with scaling", 3, options(Wcycle, 2, 1, true, true)},
        {"K", 4, options(Kcycle, 1, 1, false, true)},
        {"K on the first coarse level only", 4, options(Kcycle, 1, 1, false, false)},
        {"K of two levels", 2, options(Kcycle, 1, 1, false, true)},
        {"V with scaling", 4, options(Vcycle, 1, 1, true, true)},
        {"W with scaling", 4, options(Wcycle, 1, 1, true, true)},
        {"K with scaling", 4, options(Kcycle, 1, 2, true, true)},
    };

    for(const CycleCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        UserSetup<T> s(B, c.levels, c.options);
        s.mg.Build();

        const Vec<T> b        = rhs<T>(15);
        const Vec<T> x0       = initial_guess<T>(15);
        const DenseCycle<T> ref(s.h, c.options);
        // Two cycles rather than one, so the second has to start from the result of the first and
        // not from x0.
        const Vec<T> expected = cycled(ref, b, x0, 2);

        const Vec<T> x = solve(s.mg, *s.user.A, b, x0, 2);
        expect_near(x, expected, eps);
        EXPECT_EQ(s.mg.GetIterationCount(), 2);

        // The residual is recomputed from the returned x, so the solver must report the norm that
        // belongs to its final iterate, not to the one before the last cycle.
        const T res = norm(residual(s.h.A[0], b, x));
        EXPECT_TRUE(is_near(static_cast<T>(s.mg.GetCurrentResidual()), res, tol<T>()));
    }
}

TYPED_TEST(multigrid, w_cycle_continues_from_the_first_coarse_cycle)
{
    using T         = typename TypeParam::value_type;
    const Backend B = TypeParam::backend;

    // Three levels are the smallest hierarchy with a level between the finest and the coarsest,
    // where a second coarse cycle can either continue from the first or wrongly restart.
    const CycleOptions o = options(Wcycle, 1, 1, false, true);
    UserSetup<T>       s(B, 3, o);
    s.mg.Build();

    const Vec<T> b  = rhs<T>(15);
    const Vec<T> x0 = initial_guess<T>(15);
    const Vec<T> x  = solve(s.mg, *s.user.A, b, x0, 1);
    expect_near(x, cycled(DenseCycle<T>(s.h, o), b, x0, 1), tol<T>());
}

TYPED_TEST(multigrid, w_cycle_solves_the_coarsest_level_once_per_visit)
{
    using T         = typename TypeParam::value_type;
    const Backend B = TypeParam::backend;

    for(int levels : {2, 4})
    {
        SCOPED_TRACE(std::to_string(levels) + " levels");
        // Declared before s and therefore destroyed after it, so the solver handed to s.mg by
        // reference outlives the multigrid object. The count is read from this same object.
        CountingCG<T> coarse;
        init_exact(coarse);

        UserSetup<T> s(B, levels, options(Wcycle, 1, 1, false, true));
        s.mg.SetSolver(coarse);
        s.mg.Build();

        solve(s.mg, *s.user.A, rhs<T>(15), initial_guess<T>(15), 1);
        // Each level between the finest and the coarsest doubles the visits: two levels give 1
        // solve, four levels give 4. Solving the coarsest level twice per visit would give 2 and
        // 8.
        EXPECT_EQ(coarse.solves, 1 << (levels - 2));
    }
}

TYPED_TEST(multigrid, coarse_levels_start_from_zero_without_pre_smoothing)
{
    using T         = typename TypeParam::value_type;
    const Backend B = TypeParam::backend;

    // With no pre-smoothing step, nothing overwrites the coarse iterate before it is used, so it
    // must be set to zero explicitly.
    const CycleOptions o = options(Vcycle, 0, 1, false, true);
    UserSetup<T>       s(B, 3, o);
    s.mg.Build();

    const Vec<T>        b  = rhs<T>(15);
    const Vec<T>        x0 = initial_guess<T>(15);
    const DenseCycle<T> ref(s.h, o);

    expect_near(solve(s.mg, *s.user.A, b, x0, 1), cycled(ref, b, x0, 1), tol<T>());
    // The two-cycle run would show a coarse iterate left over from the preceding cycle. It also
    // reuses s.mg, so values kept from the earlier solve would show as well.
    expect_near(solve(s.mg, *s.user.A, b, x0, 2), cycled(ref, b, x0, 2), tol<T>());
}

TYPED_TEST(multigrid, zero_coarse_residual_gives_zero_coarse_correction)
{
    using T         = typename TypeParam::value_type;
    const Backend B = TypeParam::backend;

    // Only the last unknown, the one without coupling, has a nonzero right-hand side. The coarse
    // residual is then zero, and the scaling factor and the K-cycle step become quotients of zero
    // inner products that must not turn into NaN.
    Vec<T> b(16, T(0));
    b[15] = T(4);
    const Vec<T> x0(16, T(0));

    // An ASSERT failure returns from this lambda only, so the remaining cycle types still run.
    auto expect = [&](const CycleOptions& o) {
        UserSetup<T> s(B, with_uncoupled_unknown<T>(4), o);
        s.mg.Build();

        const Vec<T> x = solve(s.mg, *s.user.A, b, x0, 1);
        for(const T v : x)
        {
            ASSERT_TRUE(std::isfinite(v));
        }
        expect_near(x, cycled(DenseCycle<T>(s.h, o), b, x0, 1), scaled_tol<T>(1e-14));
    };

    {
        SCOPED_TRACE("V");
        expect(options(Vcycle, 1, 1, true, true));
    }
    for(bool full : {true, false})
    {
        SCOPED_TRACE(full ? "K, all levels" : "K, level 1 only");
        expect(options(Kcycle, 1, 1, true, full));
    }
}

TYPED_TEST(multigrid, k_cycle_keeps_an_exact_first_step)
{
    using T         = typename TypeParam::value_type;
    const Backend B = TypeParam::backend;

    Hierarchy<T> h = geometric_hierarchy<T>(3);
    // Level 1 becomes 2 I. With omega = 1 a damped Jacobi step divides the residual by 2 and is
    // exact, so the first K-cycle step leaves a zero residual and a second step would divide zero
    // by zero.
    h.A[1]         = diagonal_matrix<T>(Vec<T>(h.A[1].n, T(2)));
    // The coarsest matrix is derived from level 1, so it has to be rebuilt after level 1 is
    // replaced.
    h.A[2]         = galerkin(h.R[1], h.A[1], h.P[1], 1.0);

    CycleOptions o = options(Kcycle, 1, 1, false, true);
    o.omega        = 1.0;

    UserSetup<T> s(B, h, o);
    s.mg.Build();

    const Vec<T> b  = rhs<T>(15);
    const Vec<T> x0 = initial_guess<T>(15);
    const Vec<T> x  = solve(s.mg, *s.user.A, b, x0, 1);
    for(const T v : x)
    {
        ASSERT_TRUE(std::isfinite(v));
    }
    expect_near(x, cycled(DenseCycle<T>(s.h, o), b, x0, 1), tol<T>());
}

// Three levels of sizes 2, 2, 1 whose level-1 restriction [1 0] is not the
// transpose of the prolongation (1, p): the first cycle on level 1 can then be
// orthogonal to the residual, or A-orthogonal to itself.
template <typename T> Hierarchy<T> k_step_hierarchy(T p, const Csr<T>& A1)
{
    // R1 is the 1 x 2 row [1 0] and P1 the 2 x 1 column (1, p). For a diagonal A1 the Galerkin
    // product is therefore A1(0, 0), whatever p is: 2 and 1 in the two tests below.
    Csr<T> R1(1, 2);
    R1.add(0, T(1));
    R1.end_row();
    Csr<T> P1(2, 1);
    P1.add(0, T(1));
    P1.end_row();
    P1.add(0, p);
    P1.end_row();

    Hierarchy<T> h;
    h.A = {diagonal_matrix<T>({T(2), T(2)}), A1};
    // The transfer between levels 0 and 1 is the identity, so level 1 receives the fine residual
    // unchanged and its correction returns unchanged.
    h.R = {diagonal_matrix<T>({T(1), T(1)}), R1};
    h.P = {diagonal_matrix<T>({T(1), T(1)}), P1};
    h.A.push_back(galerkin(h.R[1], h.A[1], h.P[1], 1.0));
    return h;
}

// Checks the solver against values worked out by hand as well as against DenseCycle, so a mistake
// shared by the solver and the reference would still be noticed.
template <typename T> void expect_k_step(Backend B, const Hierarchy<T>& h, const Vec<T>& by_hand)
{
    const CycleOptions o = options(Kcycle, 1, 1, false, true);
    UserSetup<T>       s(B, h, o);
    s.mg.Build();

    const Vec<T> b  = {T(2), T(2)};
    const Vec<T> x0 = {T(0), T(0)};
    const Vec<T> x  = solve(s.mg, *s.user.A, b, x0, 1);
    for(const T v : x)
    {
        ASSERT_TRUE(std::isfinite(v));
    }
    expect_near(x, by_hand, tol<T>());
    expect_near(x, cycled(DenseCycle<T>(s.h, o), b, x0, 1), tol<T>());
}

TYPED_TEST(multigrid, k_cycle_step_is_zero_for_a_cycle_orthogonal_to_the_residual)
{
    using T = typename TypeParam::value_type;
    // With smoothing steps that halve the error, the fine iterate is (0.5, 0.5) and level 1 gets r
    // = (1, 1). Its pre-smoothing gives (0.25, 0.25), the coarse correction 0.25 * (1, -7) makes
    // that (0.5, -1.5), and post-smoothing gives c = (0.5, -0.5). As c * r = 0, the step is zero,
    // and fine post-smoothing alone moves 0.5 to 0.75.
    expect_k_step<T>(TypeParam::backend,
                     k_step_hierarchy<T>(T(-7), diagonal_matrix<T>({T(2), T(2)})),
                     Vec<T>{T(0.75), T(0.75)});
}

TYPED_TEST(multigrid, k_cycle_keeps_the_cycle_when_its_x_ax_is_zero)
{
    using T = typename TypeParam::value_type;
    // Here level 1 again gets r = (1, 1). Pre-smoothing gives (0.5, -0.5), the correction 0.5 *
    // (1, 7) makes that (1, 3), and post-smoothing gives c = (1, 1). Then c * A1 c = 1 - 1 = 0, so
    // no step length can be computed and c is added as it is: 0.5 + 1 = 1.5, which post-smoothing
    // brings to 1.25.
    expect_k_step<T>(TypeParam::backend,
                     k_step_hierarchy<T>(T(7), diagonal_matrix<T>({T(1), T(-1)})),
                     Vec<T>{T(1.25), T(1.25)});
}

TYPED_TEST(multigrid, scaling_is_on_by_default_and_fixed_at_build)
{
    using T         = typename TypeParam::value_type;
    const Backend B = TypeParam::backend;

    UserSetup<T> s(B, 4, CycleOptions(), false);
    s.mg.Build();

    // The solver is compared with a reference that scales, although this test has not switched
    // scaling on in the solver.
    CycleOptions scaled = CycleOptions();
    scaled.scaling      = true;
    const Vec<T> b      = rhs<T>(15);
    const Vec<T> x0     = initial_guess<T>(15);

    const Vec<T> expected = cycled(DenseCycle<T>(s.h, scaled), b, x0, 1);
    Vec<T>       change   = cycled(DenseCycle<T>(s.h, CycleOptions()), b, x0, 1);
    axpy(T(-1), expected, change);
    // Guards the test itself: change holds the unscaled minus the scaled result, and unless the
    // two differ clearly, the comparison below could not tell which one the solver computed.
    ASSERT_GT(norm(change), static_cast<T>(100 * tol<T>()) * norm(expected));

    expect_near(solve(s.mg, *s.user.A, b, x0, 1), expected, tol<T>());

    testing::internal::CaptureStdout();
    s.mg.SetScaling(false);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Scaling must be set before building"),
              std::string::npos);

    // After the rejected call the result must still be the scaled one, so the message alone is not
    // enough.
    expect_near(solve(s.mg, *s.user.A, b, x0, 1), expected, tol<T>());
}

TYPED_TEST(multigrid, preconditioner_applies_one_cycle_from_zero)
{
    using T         = typename TypeParam::value_type;
    const Backend B = TypeParam::backend;

    const std::vector<std::pair<uint32_t, const char*>> kinds = {
        {Vcycle, "V"}, {Wcycle, "W"}, {Kcycle, "K"}};
    for(const auto& kind : kinds)
    {
        SCOPED_TRACE(kind.second);
        const CycleOptions o = options(kind.first, 1, 1, true);
        UserSetup<T>       s(B, 4, o);
        // The reference applies a single cycle, so this limit of 5 must have no effect when the
        // multigrid serves as a preconditioner.
        s.mg.InitMaxIter(5);

        FixedPoint<T> fp;
        fp.SetOperator(*s.user.A);
        fp.SetPreconditioner(s.mg);
        // Zero tolerances and a maximum of one iteration make the outer solver take exactly one
        // step.
        fp.Init(0, 0, 1e8, 1);
        fp.Verbose(0);
        // Building the outer solver has to build the multigrid too, as Build() is not called on
        // s.mg here.
        fp.Build();

        const Vec<T> b  = rhs<T>(15);
        const Vec<T> x0 = initial_guess<T>(15);
        auto         bv = make_local_vector(*s.user.A, b);
        auto         xv = make_local_vector(*s.user.A, x0);
        fp.Solve(*bv, xv.get());

        Vec<T> expected = x0;
        // One outer step adds the cycle applied to b - A x0 to x0. The cycle itself starts from
        // zero, not from x0.
        axpy(T(1), DenseCycle<T>(s.h, o).apply(residual(s.h.A[0], b, x0)), expected);
        expect_near(values_of(*xv), expected, tol<T>());

        fp.Clear();
    }
}

TYPED_TEST(multigrid, solve_returns_at_once_from_the_solution)
{
    using T         = typename TypeParam::value_type;
    const Backend B = TypeParam::backend;

    UserSetup<T> s(B, 3, CycleOptions());
    s.mg.Build();

    const Vec<T> x0 = initial_guess<T>(15);
    // b is computed from x0, so the initial residual already meets the stopping test. The exact
    // comparison below shows that not even a smoothing step has touched x.
    const Vec<T> b  = s.h.A[0].apply(x0);
    auto         bv = make_local_vector(*s.user.A, b);
    auto         xv = make_local_vector(*s.user.A, x0);
    s.mg.Solve(*bv, xv.get());

    EXPECT_EQ(values_of(*xv), x0);
    EXPECT_EQ(s.mg.GetIterationCount(), 0);
}

TYPED_TEST(multigrid, solve_stops_at_the_relative_tolerance)
{
    using T         = typename TypeParam::value_type;
    const Backend B = TypeParam::backend;

    UserSetup<T> s(B, 3, CycleOptions());
    s.mg.Build();

    const Vec<T>        b  = rhs<T>(15);
    const Vec<T>        x0 = initial_guess<T>(15);
    const DenseCycle<T> ref(s.h, CycleOptions());
    const Csr<T>&       A0 = s.h.A[0];

    const T r0 = norm(residual(A0, b, x0));
    const T r2 = norm(residual(A0, b, cycled(ref, b, x0, 2))) / r0;
    const T r3 = norm(residual(A0, b, cycled(ref, b, x0, 3))) / r0;
    // Requires a clear drop between cycles 2 and 3. It puts the tolerance set below at least a
    // factor of sqrt(2) away from both residuals, so rounding cannot shift the stop by a cycle.
    ASSERT_LT(r3, static_cast<T>(0.5) * r2);

    // The geometric mean lies between the two relative residuals: 0.04 and 0.01 would give 0.02.
    // Cycle 2 then misses the tolerance and cycle 3 meets it. The absolute tolerance of 0 and the
    // limit of 100 keep other criteria from ending the solve first.
    s.mg.Init(0, static_cast<double>(std::sqrt(r2 * r3)), 1e8, 100);
    auto bv = make_local_vector(*s.user.A, b);
    auto xv = make_local_vector(*s.user.A, x0);
    s.mg.Solve(*bv, xv.get());

    EXPECT_EQ(s.mg.GetIterationCount(), 3);
    expect_near(values_of(*xv), cycled(ref, b, x0, 3), tol<T>());
}

TYPED_TEST(multigrid, verbose_solve_prints_the_cycle)
{
    using T         = typename TypeParam::value_type;
    const Backend B = TypeParam::backend;

    UserSetup<T> s(B, 3, CycleOptions());
    s.mg.Build();
    s.mg.Verbose(1);

    // Capturing starts after the build, so the text that is searched comes from the solve alone.
    testing::internal::CaptureStdout();
    solve(s.mg, *s.user.A, rhs<T>(15), initial_guess<T>(15), 1);
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_NE(out.find("MultiGrid solver starts"), std::string::npos);
    EXPECT_NE(out.find("MultiGrid ends"), std::string::npos);
}
} // namespace
} // namespace velquin_unit
