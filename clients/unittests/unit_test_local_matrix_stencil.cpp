// The matrix-free Laplace operator: its operator view, its product and its
// refused moves.
#include "unit_test_local_matrix_data.hpp"

#include "base/local_stencil.hpp"
#include "base/local_vector.hpp"
#include "base/operator.hpp"
#include "base/stencil_types.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using namespace velquin_unit;
using namespace velquin_unit::local_matrix_data;

// The expected text includes the source file, so a fatal error raised in another place does not
// pass as the refusal of the stencil.
const char* const stencil_fatal_error
    = "Fatal error - the program will be terminated.*File: [^;]*local_stencil\\.cpp;";

TEST(local_stencil, sync_keeps_the_stencil_and_it_has_no_ghost_part)
{
    velquin::LocalStencil<double> S(velquin::Laplace2D);
    S.SetGrid(2);
    S.Sync();

    // The sizes are asked through the base class, as a solver holding an operator would see them.
    // A grid of 2 by 2 points gives 4 rows and 4 columns.
    const velquin::Operator<double>& op = S;
    EXPECT_EQ(op.GetLocalM(), 4);
    EXPECT_EQ(op.GetLocalN(), 4);
    EXPECT_EQ(op.GetGhostM(), 0);
    EXPECT_EQ(op.GetGhostN(), 0);
    EXPECT_EQ(op.GetGhostNnz(), 0);

    auto x = make_local_vector<double>(Backend::Host, {1, 2, 3, 4});
    auto y = make_local_vector<double>(Backend::Host, {0, 0, 0, 0});
    S.Apply(*x, y.get());
    // Each value is 4 times the point minus its neighbours in the grid 1 2 / 3 4. The first is 4 *
    // 1 - 2 - 3 = -1, the last 4 * 4 - 2 - 3 = 11; points outside the grid count as 0.
    EXPECT_EQ(values_of(*y), (std::vector<double>{-1, 3, 7, 11}));
}

TEST(local_stencil, async_moves_end_the_program_as_the_moves_do)
{
    velquin::LocalStencil<double> S(velquin::Laplace2D);
    S.SetGrid(2);
    EXPECT_EXIT(fatal_error_death([&] { S.MoveToAcceleratorAsync(); }),
                testing::ExitedWithCode(1), stencil_fatal_error);
    // The move towards the host is refused too. It starts from the same unmoved stencil, as the
    // first move happened in a child process.
    EXPECT_EXIT(fatal_error_death([&] { S.MoveToHostAsync(); }), testing::ExitedWithCode(1),
                stencil_fatal_error);
}
} // namespace
