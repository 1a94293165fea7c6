// Additive and restricted additive Schwarz against dense block solves.
#include "unit_test_preconditioners_two.hpp"

#include <csignal>

TYPED_TEST_SUITE(preconditioners, preconditioners_types, TypedName);

namespace
{
using Layouts = std::vector<std::pair<int, int>>;

std::string layout_text(int nb, int overlap)
{
    return std::to_string(nb) + " blocks, overlap " + std::to_string(overlap);
}

// AS or RAS of nb blocks with exact block solves, applied once to r.
template <typename T, typename P>
std::vector<T> schwarz(const LocalMatrix<T>& A, int nb, int overlap, const std::vector<T>& r,
                       double initial)
{
    // Declared before p, so the local solvers are destroyed after the preconditioner that holds
    // pointers to them. The apply also has to happen in here, while they exist.
    ExactSolvers<T> local(nb);
    P p;
    p.Set(nb, overlap, local.get());
    p.SetOperator(A);
    p.Build();
    return apply<T>(p, A, r, initial);
}
} // namespace

TYPED_TEST(preconditioners, as_adds_the_weighted_block_solves)
{
    using T = typename TypeParam::value_type;
    const Csr<T> ref = nonsymmetric<T>(12);
    const auto r = rhs<T>(ref.n);
    auto A = this->make(ref);

    // The layouts include limits of the 12 rows: {1, 2} is one block whose overlap is cut away,
    // which makes it an exact solve. {4, 4} has an overlap larger than the 3 rows of a block, so
    // block 1 spans rows 0-9. {12, 0} has single-row blocks, which reduces to Jacobi.
    const Layouts cases = {{1, 0}, {1, 2}, {2, 0}, {2, 1}, {2, 3}, {3, 0},  {3, 1},
                           {3, 2}, {4, 0}, {4, 1}, {4, 2}, {4, 4}, {12, 0}, {12, 1}};
    for(const auto& [nb, overlap] : cases)
    {
        SCOPED_TRACE(layout_text(nb, overlap));
        expect_near(schwarz<T, TAS<T>>(*A, nb, overlap, r, 0),
                    additive_schwarz(ref, nb, overlap, r), scaled_tol<T>(1e-13));
    }
}

TYPED_TEST(preconditioners, ras_takes_each_row_from_the_block_that_owns_it)
{
    using T = typename TypeParam::value_type;
    const Csr<T> ref = nonsymmetric<T>(12);
    const auto r = rhs<T>(ref.n);
    auto A = this->make(ref);

    const Layouts cases = {{1, 0}, {1, 2}, {2, 0}, {2, 1}, {2, 3},  {3, 0}, {3, 1},
                           {3, 2}, {4, 1}, {4, 2}, {4, 4}, {12, 0}, {12, 1}};
    for(const auto& [nb, overlap] : cases)
    {
        SCOPED_TRACE(layout_text(nb, overlap));
        // The nonzero initial value requires RAS to overwrite the result in each row instead of
        // adding to what is there.
        expect_near(schwarz<T, TRAS<T>>(*A, nb, overlap, r, 9),
                    restricted_additive_schwarz(ref, nb, overlap, r), scaled_tol<T>(1e-13));
    }
}

TYPED_TEST(preconditioners, schwarz_blocks_cover_the_rows_beyond_a_multiple_of_the_block_count)
{
    using T = typename TypeParam::value_type;
    const Csr<T> ref = nonsymmetric<T>(13);
    const auto r = rhs<T>(ref.n);
    auto A = this->make(ref);

    // With 13 rows the last block takes the remainder: {4, 0} gives blocks of 3, 3, 3 and 4 rows.
    // In {5, 1} the first four blocks own 2 rows each and the last owns 5, plus one row of
    // overlap.
    const Layouts cases = {{2, 1}, {3, 1}, {4, 0}, {4, 2}, {5, 1}};
    for(const auto& [nb, overlap] : cases)
    {
        SCOPED_TRACE(layout_text(nb, overlap));
        expect_near(schwarz<T, TAS<T>>(*A, nb, overlap, r, 0),
                    additive_schwarz(ref, nb, overlap, r), scaled_tol<T>(1e-13));
        expect_near(schwarz<T, TRAS<T>>(*A, nb, overlap, r, 9),
                    restricted_additive_schwarz(ref, nb, overlap, r), scaled_tol<T>(1e-13));
    }
}

TYPED_TEST(preconditioners, schwarz_preconditioners_need_a_row_per_block)
{
    using T = typename TypeParam::value_type;
    const Csr<T> ref = nonsymmetric<T>(12);

    // Thirteen blocks on 12 rows would have 12 / 13 = 0 rows each. The assertion in the library
    // ends in SIGABRT, which the handler turns into exit code 1, and the pattern matches the
    // asserted condition in the error output.
    EXPECT_EXIT(
        {
            death_test_watchdog();
            std::signal(SIGABRT, exit_on_abort);
            auto A = this->make(ref);
            ExactSolvers<T> local(13);
            TAS<T> p;
            p.Set(13, 0, local.get());
            p.SetOperator(*A);
            p.Build();
        },
        testing::ExitedWithCode(1), "num_blocks_ <= n");
}

TYPED_TEST(preconditioners, schwarz_preconditioners_move_and_take_a_new_configuration)
{
    using T = typename TypeParam::value_type;
    const Csr<T> ref = nonsymmetric<T>(12);
    const auto r = rhs<T>(ref.n);
    auto A = this->make(ref);
    const double tol = scaled_tol<T>(1e-13);

    // Both solver sets live until the end of the test and are declared ahead of p, so the first
    // set is still valid while p changes over to the second.
    ExactSolvers<T> first(2);
    ExactSolvers<T> second(4);
    TRAS<T> p;
    p.Set(2, 1, first.get());
    p.SetOperator(*A);
    p.Build();

    for(Backend to : {this->other(), this->backend()})
    {
        SCOPED_TRACE("moved to the " + backend_name(to));
        move(to, p, *A);
        expect_near(apply<T>(p, *A, r, 0), restricted_additive_schwarz(ref, 2, 1, r), tol);
    }

    // The operator survives the new configuration.
    p.Set(4, 1, second.get());
    // Set alone does not produce the new blocks; Build has to extract and factorize the four of
    // them with the second set of solvers.
    p.Build();
    expect_near(apply<T>(p, *A, r, 0), restricted_additive_schwarz(ref, 4, 1, r), tol);
}

TYPED_TEST(preconditioners, schwarz_preconditioners_take_the_last_configuration_before_the_build)
{
    using T = typename TypeParam::value_type;
    const Csr<T> ref = nonsymmetric<T>(12);
    const auto r = rhs<T>(ref.n);
    auto A = this->make(ref);

    ExactSolvers<T> first(2);
    ExactSolvers<T> second(3);
    TRAS<T> p;
    p.Set(2, 1, first.get());
    // Block count and overlap both differ from the first call, so a leftover of either would
    // change the result. No Build has run in between.
    p.Set(3, 2, second.get());
    expect_near(build_and_apply(p, *A, r), restricted_additive_schwarz(ref, 3, 2, r),
                scaled_tol<T>(1e-13));
}

TYPED_TEST(preconditioners, schwarz_preconditioners_build_again)
{
    using T = typename TypeParam::value_type;
    const Csr<T> ref = nonsymmetric<T>(12);
    const auto r = rhs<T>(ref.n);

    for(bool rebuild_numeric : {false, true})
    {
        SCOPED_TRACE(rebuild_numeric ? "ReBuildNumeric" : "Build");
        // The second build runs in a child process that must end with code 0, so a crash there is
        // reported as a failure of this case and the other variant still runs.
        expect_in_child(
            [&]
            {
                auto A = this->make(ref);
                ExactSolvers<T> local(2);
                TAS<T> p;
                p.Set(2, 1, local.get());
                p.SetOperator(*A);
                p.Build();
                if(rebuild_numeric)
                {
                    // The operator values have not changed, so the numeric rebuild and the full
                    // Build must both give the result of a single Build.
                    p.ReBuildNumeric();
                }
                else
                {
                    p.Build();
                }
                expect_near(apply<T>(p, *A, r, 0), additive_schwarz(ref, 2, 1, r),
                            scaled_tol<T>(1e-13));
            },
            0);
    }
}
