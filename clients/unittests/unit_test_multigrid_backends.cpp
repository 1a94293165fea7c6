// Multigrid placement, lifetime and error cases: host levels and moves on the
// accelerator, clearing and rebuilding, fatal cycle kinds.
#include "unit_test_multigrid.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace velquin_unit
{
namespace
{
using velquin::Fcycle;
using velquin::Kcycle;
using velquin::Vcycle;

template <typename P> class multigrid_backends : public TypedBackendTest<P>
{
};
template <typename P> class multigrid_lifetime : public TypedBackendTest<P>
{
};
template <typename P> class multigrid_errors : public TypedBackendTest<P>
{
};

using accelerator_types = testing::Types<VQ_A(float), VQ_A(double)>;
using host_types        = testing::Types<VQ_H(float), VQ_H(double)>;
TYPED_TEST_SUITE(multigrid_backends, accelerator_types, TypedName);
TYPED_TEST_SUITE(multigrid_lifetime, host_types, TypedName);
TYPED_TEST_SUITE(multigrid_errors, host_types, TypedName);

// Two cycles of the set-up's multigrid from the common start against ref.
template <typename T> void expect_two_cycles(UserSetup<T>& s, const Vec<T>& ref)
{
    expect_near(solve(s.mg, *s.user.A, rhs<T>(15), initial_guess<T>(15), 2), ref, tol<T>());
}

TYPED_TEST(multigrid_backends, host_levels_run_the_coarsest_levels_on_the_host)
{
    using T = typename TypeParam::value_type;

    const CycleOptions o = options(Kcycle, 1, 1, true);
    UserSetup<T>       s(TypeParam::backend, 4, o);
    s.mg.Build();
    const Vec<T> ref = cycled(DenseCycle<T>(s.h, o), rhs<T>(15), initial_guess<T>(15), 2);

    s.mg.SetHostLevels(2);
    EXPECT_EQ(coarse_on_host(s.mg), (std::vector<bool>{false, true, true}));
    EXPECT_EQ(transfers_on_host(s.mg), (std::vector<bool>{false, true, true}));
    expect_two_cycles(s, ref);

    s.user.A->MoveToHost();
    s.mg.MoveToHost();
    EXPECT_EQ(coarse_on_host(s.mg), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(transfers_on_host(s.mg), (std::vector<bool>{true, true, true}));
    expect_two_cycles(s, ref);

    s.user.A->MoveToAccelerator();
    s.mg.MoveToAccelerator();
    EXPECT_EQ(coarse_on_host(s.mg), (std::vector<bool>{false, true, true}));
    EXPECT_EQ(transfers_on_host(s.mg), (std::vector<bool>{false, true, true}));
    expect_two_cycles(s, ref);

    testing::internal::CaptureStdout();
    s.mg.SetHostLevels(10);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("larger than the total number of levels"),
              std::string::npos);
    EXPECT_EQ(coarse_on_host(s.mg), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(transfers_on_host(s.mg), (std::vector<bool>{true, true, true}));
    EXPECT_FALSE(MatrixPeek<T>::on_host(*s.user.A));
    expect_two_cycles(s, ref);
}

TYPED_TEST(multigrid_backends, an_unscaled_v_cycle_moves_before_and_after_its_build)
{
    using T = typename TypeParam::value_type;

    const CycleOptions o = options(Vcycle, 1, 1, false);
    UserSetup<T>       s(TypeParam::backend, 4, o);

    s.mg.Clear();
    s.mg.Finalize();
    s.mg.MoveToHost();
    s.mg.MoveToAccelerator();
    s.mg.Build();

    const Vec<T> ref = cycled(DenseCycle<T>(s.h, o), rhs<T>(15), initial_guess<T>(15), 2);
    expect_two_cycles(s, ref);

    s.user.A->MoveToHost();
    s.mg.MoveToHost();
    EXPECT_EQ(coarse_on_host(s.mg), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(transfers_on_host(s.mg), (std::vector<bool>{true, true, true}));
    expect_two_cycles(s, ref);

    s.user.A->MoveToAccelerator();
    s.mg.MoveToAccelerator();
    EXPECT_EQ(coarse_on_host(s.mg), (std::vector<bool>{false, false, false}));
    expect_two_cycles(s, ref);

    s.mg.SetHostLevels(2);
    EXPECT_EQ(coarse_on_host(s.mg), (std::vector<bool>{false, true, true}));
    EXPECT_EQ(transfers_on_host(s.mg), (std::vector<bool>{false, true, true}));
    expect_two_cycles(s, ref);
}

TYPED_TEST(multigrid_lifetime, clear_after_build_releases_the_levels)
{
    using T = typename TypeParam::value_type;

    const Hierarchy<T> h = geometric_hierarchy<T>(3);
    UserLevels<T>      user(TypeParam::backend, h);
    Smoothers<T>       smoothers(2, 0.5);
    CG<T>              coarse;
    init_exact(coarse);

    {
        MultiGrid<T> mg;
        user.attach(mg);
        mg.SetSmoother(smoothers.levels.data());
        mg.SetSolver(coarse);
        mg.Verbose(0);
        mg.Build();
        mg.Clear();
    }

    for(int l = 1; l < h.levels(); ++l)
    {
        SCOPED_TRACE("level " + std::to_string(l));
        expect_dense_near(csr_of(*user.ops[l - 1]), h.A[l], 0);
        expect_dense_near(csr_of(*user.restriction[l - 1]), h.R[l - 1], 0);
        expect_dense_near(csr_of(*user.prolongation[l - 1]), h.P[l - 1], 0);
    }
}

TYPED_TEST(multigrid_lifetime, build_of_a_built_multigrid_rebuilds_it)
{
    using T = typename TypeParam::value_type;

    EXPECT_EXIT(
        {
            UserSetup<T> s(Backend::Host, 3, CycleOptions());
            s.mg.Build();
            s.mg.Build();

            const Vec<T> b  = rhs<T>(15);
            const Vec<T> x0 = initial_guess<T>(15);
            const Vec<T> x  = solve(s.mg, *s.user.A, b, x0, 1);
            const Vec<T> r  = cycled(DenseCycle<T>(s.h, CycleOptions()), b, x0, 1);

            double error = 0.0;
            for(size_t i = 0; i < x.size(); ++i)
            {
                error = std::max(error, std::abs(static_cast<double>(x[i] - r[i])));
            }
            std::exit(error < tol<T>() ? 0 : 2);
        },
        testing::ExitedWithCode(0),
        "");
}

TYPED_TEST(multigrid_errors, f_cycle_is_a_fatal_error)
{
    using T = typename TypeParam::value_type;

    EXPECT_EXIT(
        {
            death_test_watchdog();
            stdout_to_stderr();
            UserSetup<T> s(Backend::Host, 3, options(Fcycle, 1, 1, false));
            s.mg.Build();
            solve(s.mg, *s.user.A, rhs<T>(15), initial_guess<T>(15), 1);
        },
        testing::ExitedWithCode(1),
        "Fatal error - the program will be terminated.*File: [^;]*base_multigrid\\.cpp;");
}
} // namespace
} // namespace velquin_unit
