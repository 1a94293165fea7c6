// Multigrid placement, lifetime and error cases, user-built and algebraic:
// host levels and moves on the accelerator, clearing and rebuilding, and the
// fatal cases of cycles and hierarchy builds.
#include "unit_test_multigrid_amg.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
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

// A typed suite ties one fixture name to one type list, so the fixtures stay empty and exist to be
// registered apart. This one is bound to the accelerator types below, while the lifetime and error
// fixtures take the host types.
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
    // The multigrid must already be built, and its finest operator must sit where the solver
    // expects it, because nothing is moved here. The 15 entries match the finest level of the
    // user-built hierarchy, and ref has to come from the same right-hand side, start and count of
    // two cycles.
    expect_near(solve(s.mg, *s.user.A, rhs<T>(15), initial_guess<T>(15), 2), ref, tol<T>());
}

TYPED_TEST(multigrid_backends, host_levels_run_the_coarsest_levels_on_the_host)
{
    using T = typename TypeParam::value_type;

    const CycleOptions o = options(Kcycle, 1, 1, true);
    UserSetup<T>       s(TypeParam::backend, 4, o);
    s.mg.Build();
    // The reference is computed from the dense hierarchy and does not depend on where the levels
    // live. One vector therefore serves for every placement tried below, and a move that loses or
    // alters data shows up as a difference in the result.
    const Vec<T> ref = cycled(DenseCycle<T>(s.h, o), rhs<T>(15), initial_guess<T>(15), 2);

    s.mg.SetHostLevels(2);
    // Four levels give three coarse ones, and entry i of the flags stands for level i + 1. Two
    // host levels are counted from the coarsest end, so level 1 stays on the accelerator while
    // levels 2 and 3 go to the host. The transfers are expected to follow the same pattern.
    EXPECT_EQ(coarse_on_host(s.mg), (std::vector<bool>{false, true, true}));
    EXPECT_EQ(transfers_on_host(s.mg), (std::vector<bool>{false, true, true}));
    expect_two_cycles(s, ref);

    // The operator belongs to the caller and is moved by its own call, before the solver. A move
    // to the host takes the three coarse levels along, whatever number of host levels was set.
    s.user.A->MoveToHost();
    s.mg.MoveToHost();
    EXPECT_EQ(coarse_on_host(s.mg), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(transfers_on_host(s.mg), (std::vector<bool>{true, true, true}));
    expect_two_cycles(s, ref);

    // The way back has to honour the two host levels set earlier. Level 1 returns to the
    // accelerator and levels 2 and 3 remain on the host, which shows that the count outlives a
    // round trip.
    s.user.A->MoveToAccelerator();
    s.mg.MoveToAccelerator();
    EXPECT_EQ(coarse_on_host(s.mg), (std::vector<bool>{false, true, true}));
    EXPECT_EQ(transfers_on_host(s.mg), (std::vector<bool>{false, true, true}));
    expect_two_cycles(s, ref);

    // Ten host levels are more than the hierarchy has. The call has to report this on standard
    // output, captured here, and still carry on with the largest usable number: the three coarse
    // levels go to the host, while the finest operator stays on the accelerator.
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

    // Clearing, finalizing and moving a multigrid that has not been built must leave its set-up
    // usable, since the Build that follows works from the operators, transfers and smoothers given
    // before these calls.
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
    // No host levels were set up to this point, so the move returns the three coarse levels to the
    // accelerator. Compare the K-cycle case above, where two of them stay behind.
    EXPECT_EQ(coarse_on_host(s.mg), (std::vector<bool>{false, false, false}));
    expect_two_cycles(s, ref);

    // The same request as in the scaled K-cycle case, now made after a full round trip and on a
    // multigrid that was also moved before its build.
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
    // Three levels need two smoothers, one for each level above the coarsest, which the CG solver
    // handles. Operators, smoothers and coarse solver are declared outside the inner scope because
    // the multigrid refers to them and has to be destroyed first.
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
        // The destructor runs right after this at the end of the scope, so it meets a multigrid
        // that is already cleared and must not release the levels a second time.
        mg.Clear();
    }

    // The caller's matrices must survive both Clear and the destructor unchanged, hence the
    // tolerance of 0. The arrays start one level down: ops[0] is level 1, and restriction[0] and
    // prolongation[0] link levels 0 and 1.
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

    // The second Build runs in a child process, so a crash there fails this test without ending
    // the whole program. The child exits with 0 when the result agrees with the reference and with
    // 2 when it does not, which keeps a wrong result apart from the exit code 1 of a fatal error.
    // The empty pattern accepts any output.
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

    // Death tests match their pattern against standard error, so the child redirects standard
    // output, where the fatal report is written. Whether Build or the solve ends the child is left
    // open; the pattern only fixes the source file that reports the error.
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
// ---------------------------------------------------------------------------
// Algebraic multigrid

template <typename T> Csr<T> isotropic()
{
    // An 8 by 8 grid has 64 unknowns, which is why the vectors used with this matrix have 64
    // entries.
    return grid<T>(8, 8, 1.0, 1.0, true);
}

// One iteration of an AMG built twice with the same user smoothers against
// one reference cycle, at the tolerance of a rebuilt solver.
template <typename T> double rebuilt_error(int builds)
{
    const Csr<T>     ref = isotropic<T>();
    const AmgCase<T> c   = amg_classes<T>()[0];
    ManualAmg<T>     m(Backend::Host, ref, c, 4);
    for(int i = 0; i < builds; ++i)
    {
        m.amg->Build();
    }
    // The hierarchy is read back after the last build and the reference cycle runs on those very
    // operators. The error therefore measures the cycle and its smoothers, not the choice of
    // aggregates or interpolation.
    const Hierarchy<T> h = hierarchy_of(*m.amg, ref);
    const Vec<T>       b = rhs<T>(64);
    const Vec<T>       x0 = initial_guess<T>(64);
    const Vec<T>       x = solve(*m.amg, *m.A, b, x0, 1);
    const Vec<T>       e = cycled(DenseCycle<T>(h, c.cycle), b, x0, 1);

    double error = 0.0;
    for(size_t i = 0; i < x.size(); ++i)
    {
        error = std::max(error, std::abs(static_cast<double>(x[i] - e[i])));
    }
    return error;
}

template <typename T> constexpr double rebuilt_tol()
{
    return std::is_same<T, float>::value ? 1e-5 : 1e-10;
}

TYPED_TEST(multigrid_lifetime, rebuild_of_an_amg_keeps_the_user_smoothers)
{
    using T = typename TypeParam::value_type;

    // A single build is checked first in this process as the baseline. The double build then runs
    // in a child, so that a crash on rebuilding is confined to it; exit code 2 means that the
    // child finished but the result was off.
    EXPECT_LT(rebuilt_error<T>(1), rebuilt_tol<T>());

    EXPECT_EXIT(std::exit(rebuilt_error<T>(2) < rebuilt_tol<T>() ? 0 : 2),
                testing::ExitedWithCode(0),
                "");
}

// Moves the operator first, then the solver.
template <typename T> void move_both(Matrix<T>& A, MG<T>& amg, bool to_host)
{
    if(to_host)
    {
        A.MoveToHost();
        amg.MoveToHost();
    }
    else
    {
        // The operator is not owned by the solver, so moving the solver alone cannot be relied on
        // to bring it along. Both have to be on the same side before the next solve.
        A.MoveToAccelerator();
        amg.MoveToAccelerator();
    }
}

TYPED_TEST(multigrid_backends, hierarchies_agree_on_host_and_accelerator)
{
    using T          = typename TypeParam::value_type;
    const Csr<T> ref = grid<T>(8, 8, 1.0, 0.1, false);

    std::vector<AmgCase<T>> cases = amg_classes<T>();
    cases.push_back({"SA greedy", [] { return make_sa<T>(Greedy, SubtractWeakConnections); }, CycleOptions()});
    cases.push_back({"UA greedy", [] { return make_ua<T>(Greedy, 1.5); }, CycleOptions()});
    // Four interpolation types, three truncation factors and three element limits add 36 cases to
    // the AMG classes and the two greedy variants above.
    for(auto type : {Direct, ExtPI, MMExtPI, MMExtPE})
    {
        for(float factor : {0.0f, 0.2f, 0.5f})
        {
            for(int count : {0, 2, 4})
            {
                const RsCase rs = {PMIS, type, false, factor, count};
                // The factory is called later, in the loop over the cases, when this iteration's
                // rs no longer exists. It has to be captured by value; a reference would dangle.
                cases.push_back({"RS " + rs_name(rs),
                                 [rs] {
                                     auto amg = std::make_unique<RSAMG<T>>();
                                     amg->SetCoarseningStrategy(PMIS);
                                     amg->SetInterpolationType(rs.type);
                                     amg->SetInterpolationTruncationFactor(rs.trunc_factor);
                                     amg->SetInterpolationMaxElmts(rs.max_elmts);
                                     return std::unique_ptr<AMG<T>>(std::move(amg));
                                 },
                                 CycleOptions()});
            }
        }
    }

    for(const AmgCase<T>& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<Hierarchy<T>> built;
        // The host comes first, so built[0] is the host hierarchy and built[1] the accelerator
        // one. Both are built from the same matrix, with the operator's backend as the one
        // difference.
        for(Backend b : {Backend::Host, Backend::Accelerator})
        {
            auto A   = make_local_matrix(b, ref);
            auto amg = c.make();
            amg->SetOperator(*A);
            amg->SetCoarsestLevel(6);
            amg->Verbose(0);
            amg->Build();
            // The levels are copied out as plain data before the solver is released, so the two
            // hierarchies can be compared after both solvers are gone.
            built.push_back(hierarchy_of(*amg, ref));
            amg.reset();
        }

        const Hierarchy<T>& host  = built[0];
        const Hierarchy<T>& accel = built[1];
        // The loop below indexes the accelerator's levels with the host's count, so the depths
        // have to agree first. With unequal depths it could read past the end of the shorter
        // hierarchy.
        REQUIRE_OR_CONTINUE(host.levels() == accel.levels());
        for(int l = 1; l < host.levels(); ++l)
        {
            SCOPED_TRACE("level " + std::to_string(l));
            // Level l pairs with P[l - 1], the interpolation from level l to level l - 1.
            // Comparing it as well as the coarse operator helps to tell a difference in the
            // interpolation from one in the coarse product.
            expect_near(accel.P[l - 1], host.P[l - 1], tol<T>());
            expect_dense_near(accel.A[l], host.A[l], tol<T>());
        }
    }
}

TYPED_TEST(multigrid_backends, amg_levels_follow_the_moves_of_the_solver)
{
    using T          = typename TypeParam::value_type;
    const Csr<T> ref = isotropic<T>();
    const Vec<T> b   = rhs<T>(64);
    const Vec<T> x0  = initial_guess<T>(64);

    const CycleOptions o = options(velquin::Kcycle, 1, 2, true, true);
    for(const AmgCase<T>& c : amg_classes<T>())
    {
        SCOPED_TRACE(c.name);
        ManualAmg<T> m(Backend::Host, ref, c, 4);
        set_cycle(*m.amg, o);

        // The solver is sent to the accelerator before it has levels, while its operator stays on
        // the host. The build is expected to follow the operator, so the levels - 1 coarse
        // operators are on the host afterwards.
        m.amg->MoveToAccelerator();
        m.amg->Build();

        const int levels = m.amg->GetNumLevels();
        EXPECT_EQ(coarse_on_host(*m.amg), std::vector<bool>(levels - 1, true));

        // The reference is taken once from the levels as built on the host, and the solves on
        // either side are held against it.
        const Hierarchy<T> h        = hierarchy_of(*m.amg, ref);
        const Vec<T>       expected = cycled(DenseCycle<T>(h, o), b, x0, 2);

        move_both(*m.A, *m.amg, false);
        EXPECT_EQ(coarse_on_host(*m.amg), std::vector<bool>(levels - 1, false));
        EXPECT_EQ(transfers_on_host(*m.amg), std::vector<bool>(levels - 1, false));
        expect_near(solve(*m.amg, *m.A, b, x0, 2), expected, tol<T>());

        move_both(*m.A, *m.amg, true);
        EXPECT_EQ(coarse_on_host(*m.amg), std::vector<bool>(levels - 1, true));
        EXPECT_EQ(transfers_on_host(*m.amg), std::vector<bool>(levels - 1, true));
        expect_near(solve(*m.amg, *m.A, b, x0, 2), expected, tol<T>());
    }
}

TYPED_TEST(multigrid_backends, rebuild_numeric_keeps_the_host_levels)
{
    using T           = typename TypeParam::value_type;
    const Csr<T> ref  = isotropic<T>();
    const Csr<T> next = raised_diagonal(ref);
    const Vec<T> b    = rhs<T>(64);
    const Vec<T> x0   = initial_guess<T>(64);

    {
        const AmgCase<T> c = amg_classes<T>()[3];
        ManualAmg<T>     m(Backend::Accelerator, ref, c, 4);
        m.amg->Build();

        const int levels = m.amg->GetNumLevels();
        ASSERT_GE(levels, 3);
        // This leaves exactly one coarse level on the accelerator: with four levels, level 1 stays
        // there and levels 2 and 3 go to the host. The numeric rebuild then has to compute coarse
        // operators across that border.
        m.amg->SetHostLevels(levels - 2);
        // The levels have to be read before the numeric rebuild replaces them. The expected
        // hierarchy is derived from this copy and the new finest values, and not from the rebuilt
        // solver itself.
        const Hierarchy<T> before = hierarchy_of(*m.amg, ref);

        update_values(*m.A, next);
        m.amg->ReBuildNumeric();

        EXPECT_EQ(coarse_on_host(*m.amg), host_flags(levels, levels - 2));
        EXPECT_EQ(transfers_on_host(*m.amg), host_flags(levels, levels - 2));
        // The border between host and accelerator lies among the coarse levels, so the rebuild
        // must not leave the finest operator on the host.
        EXPECT_FALSE(MatrixPeek<T>::on_host(*m.A));

        const Hierarchy<T> expected = with_finest(before, next, 1.0);
        const Hierarchy<T> after    = hierarchy_of(*m.amg, next);
        for(int l = 1; l < levels; ++l)
        {
            expect_dense_near(after.A[l], expected.A[l], tol<T>());
        }
        const CycleOptions q = options(velquin::Kcycle, 1, 2, false, true);
        expect_near(solve(*m.amg, *m.A, b, x0, 1), cycled(DenseCycle<T>(expected, q), b, x0, 1), tol<T>());
    }

    std::vector<std::pair<AmgCase<T>, double>> cases;
    for(const AmgCase<T>& c : amg_classes<T>())
    {
        cases.push_back({c, 1.0});
    }
    // The number beside a case is the factor passed to with_finest for the expected coarse
    // operators. An over-interpolation of 1.5 gives 1 / 1.5 = 2/3, while the other cases use 1.
    cases.push_back({{"UA with over-interpolation", [] { return make_ua<T>(PMIS, 1.5); }, CycleOptions()},
                     2.0 / 3.0});

    for(const auto& entry : cases)
    {
        for(bool all : {false, true})
        {
            const AmgCase<T>& c = entry.first;
            SCOPED_TRACE(c.name + (all ? ", all coarse levels on the host" : ", one host level"));
            ManualAmg<T> m(Backend::Accelerator, ref, c, 4);
            m.amg->Build();
            const int levels = m.amg->GetNumLevels();
            // With fewer than three levels the two placements would coincide. Three levels give
            // two different ones: a single host level, or both coarse levels on the host.
            REQUIRE_OR_CONTINUE(levels >= 3);

            const int h = all ? levels - 1 : 1;
            m.amg->SetHostLevels(h);
            const Hierarchy<T> before = hierarchy_of(*m.amg, ref);

            update_values(*m.A, next);
            m.amg->ReBuildNumeric();

            // The flags cover the levels - 1 coarse levels with the last h of them set. Four
            // levels and h = 1 give false, false, true.
            EXPECT_EQ(coarse_on_host(*m.amg), host_flags(levels, h));
            EXPECT_EQ(transfers_on_host(*m.amg), host_flags(levels, h));
            EXPECT_FALSE(MatrixPeek<T>::on_host(*m.A));

            const Hierarchy<T> expected = with_finest(before, next, entry.second);
            const Hierarchy<T> after    = hierarchy_of(*m.amg, next);
            for(int l = 1; l < levels; ++l)
            {
                SCOPED_TRACE("level " + std::to_string(l));
                expect_dense_near(after.A[l], expected.A[l], tol<T>());
            }
            expect_near(solve(*m.amg, *m.A, b, x0, 1),
                        cycled(DenseCycle<T>(expected, c.cycle), b, x0, 1),
                        tol<T>());
        }
    }
}

TYPED_TEST(multigrid_backends, build_keeps_the_host_levels_of_an_amg)
{
    using T           = typename TypeParam::value_type;
    const Csr<T> ref  = isotropic<T>();
    const Csr<T> next = raised_diagonal(ref);
    const Vec<T> b    = rhs<T>(64);
    const Vec<T> x0   = initial_guess<T>(64);

    for(const AmgCase<T>& c : amg_classes<T>())
    {
        // Four variants per class: rebuilding with and without Clear, and with the operator on the
        // host or on the accelerator at build time. The number of host levels has to survive in
        // each of them.
        for(bool with_clear : {false, true})
        {
            for(bool on_host : {false, true})
            {
                SCOPED_TRACE(c.name + (with_clear ? ", Clear and Build" : ", Build")
                             + (on_host ? " on the host" : " on the accelerator"));
                auto A   = make_local_matrix(on_host ? Backend::Host : Backend::Accelerator, ref);
                auto amg = c.make();
                amg->SetOperator(*A);
                amg->SetCoarsestLevel(4);
                set_cycle(*amg, c.cycle);
                amg->Build();
                // A hierarchy built on the host is first brought to the accelerator, so the
                // expected solve starts from the same placement in both variants.
                if(on_host)
                {
                    move_both(*A, *amg, false);
                }

                const int levels = amg->GetNumLevels();
                REQUIRE_OR_CONTINUE(levels >= 3);
                const Vec<T> expected = solve(*amg, *A, b, x0, 1);

                // The count is set while the solver is on the accelerator. In the host variant
                // both objects then go back, so that the second build again takes place there and
                // the count takes effect only with the later move.
                amg->SetHostLevels(1);
                if(on_host)
                {
                    move_both(*A, *amg, true);
                }
                if(with_clear)
                {
                    amg->Clear();
                }
                amg->Build();
                if(on_host)
                {
                    move_both(*A, *amg, false);
                }

                // The flags and the level loop below use the depth of the first build, so the
                // second one must reach the same depth before anything else is compared.
                REQUIRE_OR_CONTINUE(amg->GetNumLevels() == levels);
                const std::vector<bool> flags = host_flags(levels, 1);
                REQUIRE_OR_CONTINUE(coarse_on_host(*amg) == flags);
                REQUIRE_OR_CONTINUE(transfers_on_host(*amg) == flags);

                // A round trip tells a stored count from a mere placement. If Build had put the
                // last level on the host without keeping the number, the way back would take that
                // level to the accelerator too.
                move_both(*A, *amg, true);
                move_both(*A, *amg, false);
                REQUIRE_OR_CONTINUE(coarse_on_host(*amg) == flags);
                REQUIRE_OR_CONTINUE(transfers_on_host(*amg) == flags);

                expect_near(solve(*amg, *A, b, x0, 1), expected, tol<T>());

                // A numeric rebuild follows on the rebuilt solver, since it has to respect the
                // kept count as well. The levels are read first, because ReBuildNumeric overwrites
                // them.
                const Hierarchy<T> before = hierarchy_of(*amg, ref);
                update_values(*A, next);
                amg->ReBuildNumeric();
                EXPECT_EQ(coarse_on_host(*amg), flags);
                EXPECT_EQ(transfers_on_host(*amg), flags);

                const Hierarchy<T> reference = with_finest(before, next, 1.0);
                const Hierarchy<T> after     = hierarchy_of(*amg, next);
                for(int l = 1; l < levels; ++l)
                {
                    SCOPED_TRACE("level " + std::to_string(l));
                    expect_dense_near(after.A[l], reference.A[l], tol<T>());
                }
            }
        }
    }
}

TYPED_TEST(multigrid_backends, build_clamps_the_host_levels_of_a_shallower_amg)
{
    using T           = typename TypeParam::value_type;
    const Csr<T> ref  = isotropic<T>();
    const Csr<T> next = raised_diagonal(ref);
    const Vec<T> b    = rhs<T>(64);
    const Vec<T> x0   = initial_guess<T>(64);

    for(const AmgCase<T>& c : amg_classes<T>())
    {
        SCOPED_TRACE(c.name);
        auto A   = make_local_matrix(Backend::Accelerator, ref);
        auto amg = c.make();
        amg->SetOperator(*A);
        amg->SetCoarsestLevel(4);
        set_cycle(*amg, c.cycle);
        amg->Build();

        const int levels = amg->GetNumLevels();
        REQUIRE_OR_CONTINUE(levels >= 3);
        const Vec<T> first = solve(*amg, *A, b, x0, 1);

        // A second solver, limited to two levels from the start and without host levels, supplies
        // the expected result for the shallower build. It shares the operator with the first
        // solver.
        auto two = c.make();
        two->SetOperator(*A);
        two->SetCoarsestLevel(4);
        two->SetMaxLevels(2);
        set_cycle(*two, c.cycle);
        two->Build();
        REQUIRE_OR_CONTINUE(two->GetNumLevels() == 2);
        const Vec<T> shallow = solve(*two, *A, b, x0, 1);

        // The count is set to the full number of coarse levels, at least two here, and the next
        // build is allowed just one. The stored number no longer fits and has to come down to 1,
        // hence the single true flag.
        amg->SetHostLevels(levels - 1);
        amg->Clear();
        amg->SetMaxLevels(2);
        amg->Build();
        REQUIRE_OR_CONTINUE(amg->GetNumLevels() == 2);

        const std::vector<bool> single = {true};
        REQUIRE_OR_CONTINUE(coarse_on_host(*amg) == single);
        REQUIRE_OR_CONTINUE(transfers_on_host(*amg) == single);
        move_both(*A, *amg, true);
        move_both(*A, *amg, false);
        REQUIRE_OR_CONTINUE(coarse_on_host(*amg) == single);
        REQUIRE_OR_CONTINUE(transfers_on_host(*amg) == single);

        expect_near(solve(*amg, *A, b, x0, 1), shallow, tol<T>());

        const Hierarchy<T> before = hierarchy_of(*amg, ref);
        update_values(*A, next);
        amg->ReBuildNumeric();
        EXPECT_EQ(coarse_on_host(*amg), single);
        EXPECT_EQ(transfers_on_host(*amg), single);
        const Hierarchy<T> reference = with_finest(before, next, 1.0);
        const Hierarchy<T> after     = hierarchy_of(*amg, next);
        // With two levels there is one coarse operator to compare.
        expect_dense_near(after.A[1], reference.A[1], tol<T>());

        // The original values go back first, because the result kept in first was computed with
        // them.
        update_values(*A, ref);
        amg->Clear();
        amg->SetMaxLevels(levels);
        amg->Build();
        REQUIRE_OR_CONTINUE(amg->GetNumLevels() == levels);
        // The lowered count stays in force when the hierarchy grows again. With four levels, three
        // host levels were asked for, the shallow build cut this to one, and the deep build now
        // gives false, false, true.
        REQUIRE_OR_CONTINUE(coarse_on_host(*amg) == host_flags(levels, 1));
        REQUIRE_OR_CONTINUE(transfers_on_host(*amg) == host_flags(levels, 1));
        expect_near(solve(*amg, *A, b, x0, 1), first, tol<T>());
    }
}

TYPED_TEST(multigrid_backends, fewer_host_levels_after_build_need_move_to_accelerator)
{
    using T          = typename TypeParam::value_type;
    const Csr<T> ref = isotropic<T>();
    const Vec<T> b   = rhs<T>(64);
    const Vec<T> x0  = initial_guess<T>(64);

    for(const AmgCase<T>& c : amg_classes<T>())
    {
        SCOPED_TRACE(c.name);
        auto A   = make_local_matrix(Backend::Accelerator, ref);
        auto amg = c.make();
        amg->SetOperator(*A);
        amg->SetCoarsestLevel(4);
        set_cycle(*amg, c.cycle);
        amg->Build();

        const int levels = amg->GetNumLevels();
        REQUIRE_OR_CONTINUE(levels >= 3);
        const Vec<T> expected = solve(*amg, *A, b, x0, 1);

        // The hierarchy is rebuilt with its coarse levels assigned to the host, and the count is
        // lowered only afterwards. The placement is checked after MoveToAccelerator, which has to
        // bring back the levels that the smaller count no longer keeps on the host.
        amg->SetHostLevels(levels - 1);
        amg->Build();
        amg->SetHostLevels(1);
        amg->MoveToAccelerator();

        REQUIRE_OR_CONTINUE(coarse_on_host(*amg) == host_flags(levels, 1));
        REQUIRE_OR_CONTINUE(transfers_on_host(*amg) == host_flags(levels, 1));
        expect_near(solve(*amg, *A, b, x0, 1), expected, tol<T>());
    }
}

// The part between the file label and the name excludes semicolons, so the match stays within one
// entry of the report and the error must come from base_amg.cpp itself.
const char* const base_amg_fatal
    = "Fatal error - the program will be terminated.*File: [^;]*base_amg\\.cpp;";

TYPED_TEST(multigrid_errors, building_an_amg_without_an_operator_asserts)
{
    using T = typename TypeParam::value_type;

    // The solver is created in the parent and has no operator. The assertion writes to standard
    // error by itself, so no redirection is needed, but it ends in an abort; the signal handler
    // turns that into the exit code 1 expected below.
    SAAMG<T> amg;
    EXPECT_EXIT(
        {
            death_test_watchdog();
            std::signal(SIGABRT, exit_on_abort);
            amg.Build();
        },
        testing::ExitedWithCode(1),
        "this->op_ != NULL");
}

// Builds an AMG of ref with the coarsest size in a child and expects the base
// AMG build's fatal report.
template <typename AmgType, typename T> void expect_fatal_build(const Csr<T>& ref, int coarse_size)
{
    EXPECT_EXIT(
        {
            death_test_watchdog();
            stdout_to_stderr();
            auto    A = make_local_matrix(Backend::Host, ref);
            AmgType amg;
            amg.SetOperator(*A);
            amg.SetCoarsestLevel(coarse_size);
            amg.Build();
        },
        testing::ExitedWithCode(1),
        base_amg_fatal);
}

TYPED_TEST(multigrid_errors, amg_of_a_problem_within_the_coarsest_size_is_a_fatal_error)
{
    using T = typename TypeParam::value_type;
    // The 4 by 4 grid has 16 unknowns, just as many as the coarsest size allows. The finest level
    // already meets the limit, so there is no coarse level to build.
    expect_fatal_build<SAAMG<T>>(grid<T>(4, 4, 1.0, 1.0, true), 16);
}

TYPED_TEST(multigrid_errors, pairwise_amg_of_a_finest_level_without_a_pair_is_a_fatal_error)
{
    using T = typename TypeParam::value_type;
    // The neighbours have positive entries, 1 beside a diagonal of 2, and such couplings give the
    // pairwise scheme no partner to choose. Size 8 is above the coarsest size of 2, so the failure
    // comes from the missing pairs and not from the size limit.
    expect_fatal_build<PWAMG<T>>(
        transformed(band<T>(8, 1, false), [](int i, int j, T) { return i == j ? T(2) : T(1); }), 2);
}

TYPED_TEST(multigrid_errors, pairwise_amg_of_a_diagonal_matrix_is_a_fatal_error)
{
    using T = typename TypeParam::value_type;
    // Here there are no off-diagonal entries at all, so no row has a neighbour to pair with. This
    // is a separate case from couplings that exist but are rejected.
    expect_fatal_build<PWAMG<T>>(transformed(band<T>(8, 0, false), [](int, int, T) { return T(2); }),
                                 2);
}
// ---------------------------------------------------------------------------
// Misuse the multigrid classes guard against

template <typename P> class multigrid_safeguards : public TypedBackendTest<P>
{
};
template <typename P> class multigrid_safeguards_backends : public TypedBackendTest<P>
{
};
TYPED_TEST_SUITE(multigrid_safeguards, host_types, TypedName);
TYPED_TEST_SUITE(multigrid_safeguards_backends, accelerator_types, TypedName);

TYPED_TEST(multigrid_safeguards, k_cycle_chosen_after_build_gets_its_scratch_vectors)
{
    using T = typename TypeParam::value_type;

    UserSetup<T> s(Backend::Host, 4, CycleOptions());
    s.mg.Build();
    // The build was made for the default cycle, so the extra vectors of the K-cycle do not exist
    // yet. Changing the cycle on a built multigrid has to provide them before the solve.
    s.mg.SetCycle(velquin::Kcycle);

    const CycleOptions k = options(velquin::Kcycle, 1, 1, false, true);
    expect_near(solve(s.mg, *s.user.A, rhs<T>(15), initial_guess<T>(15), 1),
                cycled(DenseCycle<T>(s.h, k), rhs<T>(15), initial_guess<T>(15), 1),
                tol<T>());

    // Leaving the K-cycle keeps the vectors until the build is released.
    s.mg.SetCycle(velquin::Vcycle);
    // By now the V-cycle is set again, so the release has to go by what was allocated and not by
    // the current cycle. The new build and solve then show that nothing of the K-cycle is left in
    // the result.
    s.mg.Clear();
    s.mg.Build();
    expect_near(solve(s.mg, *s.user.A, rhs<T>(15), initial_guess<T>(15), 1),
                cycled(DenseCycle<T>(s.h, CycleOptions()), rhs<T>(15), initial_guess<T>(15), 1),
                tol<T>());
}

TYPED_TEST(multigrid_safeguards, hierarchy_of_one_level_is_refused)
{
    using T = typename TypeParam::value_type;

    // The multigrid is put together by hand, because a single level has no transfers and no coarse
    // operators to attach. Operator, smoother and coarse solver are supplied, so that the level
    // count is what stops the build.
    EXPECT_EXIT(
        {
            death_test_watchdog();
            std::signal(SIGABRT, exit_on_abort);
            UserLevels<T> user(Backend::Host, geometric_hierarchy<T>(1));
            Smoothers<T>  smoothers(1, 0.5);
            CG<T>         coarse;
            MultiGrid<T>  mg;
            mg.InitLevels(1);
            mg.SetOperator(*user.A);
            mg.SetSmoother(smoothers.levels.data());
            mg.SetSolver(coarse);
            mg.Build();
        },
        testing::ExitedWithCode(1),
        "this->levels_ > 1");
}

TYPED_TEST(multigrid_safeguards, transfer_copies_shorter_than_the_hierarchy_are_refused)
{
    using T = typename TypeParam::value_type;

    // A second copy replaces the first, which is freed.
    UserSetup<T> s(Backend::Host, 3, CycleOptions());
    s.user.attach(s.mg);
    s.mg.Build();
    expect_near(solve(s.mg, *s.user.A, rhs<T>(15), initial_guess<T>(15), 1),
                cycled(DenseCycle<T>(s.h, CycleOptions()), rhs<T>(15), initial_guess<T>(15), 1),
                tol<T>());

    // The set-up copied two restrictions for its three levels. Raising the count to four asks for
    // three, and the build must stop at 2 == 3 instead of reading a transfer that was not
    // supplied.
    EXPECT_EXIT(
        {
            death_test_watchdog();
            std::signal(SIGABRT, exit_on_abort);
            UserSetup<T> t(Backend::Host, 3, CycleOptions());
            t.mg.InitLevels(4);
            t.mg.Build();
        },
        testing::ExitedWithCode(1),
        "this->restrict_copied_ == this->levels_ - 1");
}

TYPED_TEST(multigrid_safeguards, levels_built_without_a_build_are_released)
{
    using T          = typename TypeParam::value_type;
    const Csr<T> ref = grid<T>(8, 8, 1.0, 1.0, true);

    for(const AmgCase<T>& c : amg_classes<T>())
    {
        SCOPED_TRACE(c.name);
        auto A   = make_local_matrix(Backend::Host, ref);
        auto amg = c.make();
        amg->SetOperator(*A);
        amg->SetCoarsestLevel(4);
        // The hierarchy is made directly, without the full Build. Clear therefore cannot depend on
        // a finished build to know that there are levels to release.
        amg->BuildHierarchy();
        const int levels = amg->GetNumLevels();

        amg->Clear();
        // The count returns to its unset value of -1, so the next BuildHierarchy starts afresh and
        // does not take the old levels as present.
        EXPECT_EQ(Peek<T>::levels(*amg), -1);

        // Built again from the operator, to the same depth; the destructor
        // releases these levels too.
        amg->BuildHierarchy();
        EXPECT_EQ(amg->GetNumLevels(), levels);
    }
}

TYPED_TEST(multigrid_safeguards, level_count_of_built_levels_is_refused)
{
    using T          = typename TypeParam::value_type;
    const Csr<T> ref = grid<T>(8, 8, 1.0, 1.0, true);

    // The levels are released by their count, so it cannot change under them.
    for(const AmgCase<T>& c : amg_classes<T>())
    {
        SCOPED_TRACE(c.name);
        // The assertion ends the process, so each AMG class gets a child of its own. The Clear
        // after InitLevels is reached only if the new count was accepted, and the child then fails
        // to exit with code 1.
        EXPECT_EXIT(
            {
                death_test_watchdog();
                std::signal(SIGABRT, exit_on_abort);
                auto A   = make_local_matrix(Backend::Host, ref);
                auto amg = c.make();
                amg->SetOperator(*A);
                amg->SetCoarsestLevel(4);
                amg->BuildHierarchy();
                MG<T>& mg = *amg;
                mg.InitLevels(amg->GetNumLevels() + 2);
                amg->Clear();
            },
            testing::ExitedWithCode(1),
            "this->hierarchy_ == false");
    }
}

TYPED_TEST(multigrid_safeguards_backends, fewer_host_levels_return_levels_to_the_accelerator)
{
    using T = typename TypeParam::value_type;

    const CycleOptions o = options(velquin::Kcycle, 1, 1, true);
    UserSetup<T>       s(TypeParam::backend, 4, o);
    s.mg.Build();
    const Vec<T> ref = cycled(DenseCycle<T>(s.h, o), rhs<T>(15), initial_guess<T>(15), 2);

    // Three host levels out of four take the whole coarse part to the host, so the next call has
    // two levels to give back.
    s.mg.SetHostLevels(3);
    EXPECT_EQ(coarse_on_host(s.mg), (std::vector<bool>{true, true, true}));

    // At once, without a move of the solver.
    s.mg.SetHostLevels(1);
    EXPECT_EQ(coarse_on_host(s.mg), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(transfers_on_host(s.mg), (std::vector<bool>{false, false, true}));
    expect_two_cycles(s, ref);
}
} // namespace
} // namespace velquin_unit
