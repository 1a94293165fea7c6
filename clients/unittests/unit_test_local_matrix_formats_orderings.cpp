// The per-format suite of the front-end matrix: the orderings computed from
// the sparsity pattern.
#include "unit_test_local_matrix_formats.hpp"

#include "base/local_matrix.hpp"
#include "base/local_vector.hpp"
#include "utils/allocate_free.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace velquin_unit
{
namespace local_matrix_data
{
namespace
{
// Columns i - 2 .. i + 2 inside the matrix; 10 on the diagonal, -1 elsewhere.
template <typename T> Csr<T> pentadiagonal(int n)
{
    // Every row is closed with end_row before the next one starts, and the columns inside a row
    // are added in ascending order.
    Csr<T> A(n);
    for(int i = 0; i < n; ++i)
    {
        // The max and min clip the band at the borders: for n = 12, row 0 gets columns 0 to 2, row
        // 5 gets 3 to 7 and row 11 gets 9 to 11.
        for(int j = std::max(0, i - 2); j <= std::min(n - 1, i + 2); ++j)
        {
            A.add(j, T(j == i ? 10 : -1));
        }
        A.end_row();
    }
    return A;
}

// True if row i stores an entry in column j, whatever its value, so a stored zero counts as a
// coupling. Only row i is searched, from its offset up to the next one, and the columns need not
// be sorted.
template <typename T> bool connected(const Csr<T>& A, int i, int j)
{
    return std::find(A.col.begin() + A.row_offset[i], A.col.begin() + A.row_offset[i + 1], j)
           != A.col.begin() + A.row_offset[i + 1];
}

// An empty permutation vector on the case's side.
std::unique_ptr<velquin::LocalVector<int>> output_on(Backend b)
{
    auto v = std::make_unique<velquin::LocalVector<int>>();
    if(b == Backend::Accelerator)
    {
        // The vector is moved while still empty, so the ordering under test has to size and fill
        // it on that side.
        v->MoveToAccelerator();
    }
    return v;
}

// Runs CMK and its reverse on a scrambled matrix and checks them three ways: against each other,
// against a host CSR run on the same stored entries, and by the bandwidth they give.
TEST_P(local_matrix_formats, cmk_orderings_reduce_the_bandwidth)
{
    for_each_type<float_and_double>([&](auto tag) {
        using T = typename decltype(tag)::type;
        const Csr<T> ref = permuted(spd<T>(12), scrambled(12));
        // The starting bandwidth of 7 is pinned so that the bound of 2 at the end can only be met
        // by a real reordering.
        ASSERT_EQ(bandwidth(ref), 7);

        auto A = this->make(ref);
        auto cmk = output_on(this->backend());
        auto rcmk = output_on(this->backend());

        // Each log is captured around a single call, so that a warning from one ordering cannot be
        // counted for the other.
        std::string log = logged([&] { A->CMK(cmk.get()); });
        expect_fallback_warning(log, "CMK", this->native("CMK"));
        log = logged([&] { A->RCMK(rcmk.get()); });
        expect_fallback_warning(log, "RCMK", this->native("RCMK"));

        // Even when the work was done in another format or on the other side, the permutation has
        // to end up where the case runs.
        EXPECT_EQ(backend_of(*cmk), backend_name(this->backend()));
        EXPECT_EQ(backend_of(*rcmk), backend_name(this->backend()));
        this->expect_kept(*A, ref, 0);

        const std::vector<int> c = values_of(*cmk);
        const std::vector<int> r = values_of(*rcmk);
        expect_permutation(c, ref.n);
        // Fatal, because the loop below indexes r by the length of c.
        ASSERT_EQ(r.size(), c.size());
        for(size_t i = 0; i < c.size(); ++i)
        {
            // RCMK numbers the rows backwards from CMK: with 12 rows, new index 0 pairs with 11
            // and 4 with 7.
            EXPECT_EQ(r[i], ref.n - 1 - c[i]) << "at index " << i;
        }

        // The entries are read back from A instead of taken from ref, because a format may store
        // positions that ref lacks, such as the filled blocks of BCSR, and the ordering follows
        // the stored pattern.
        const Csr<T> stored = csr_of(*A);
        auto S = make_local_matrix<T>(Backend::Host, stored, csr_format);
        velquin::LocalVector<int> host_cmk;
        S->CMK(&host_cmk);
        EXPECT_EQ(c, values_of(host_cmk));

        // BCSR orders the graph of its filled blocks, which has more couplings than ref, so the
        // bound on ref is not asked of it.
        if(!this->is(velquin::BCSR))
        {
            // a non-permutation has been reported above and gives no entries here
            EXPECT_LE(bandwidth(permuted(ref, c)), 2);
            // Reversing an order keeps every distance between two indices, so RCMK has to meet the
            // same bound as CMK.
            EXPECT_LE(bandwidth(permuted(ref, r)), 2);
        }
    });
}

// Checks the order by its effect: after the permutation the number of entries per row may not
// decrease from one row to the next. Rows of equal length may come in either order.
TEST_P(local_matrix_formats, connectivity_order_sorts_the_rows_by_their_non_zeros)
{
    for_each_type<float_and_double>([&](auto tag) {
        using T = typename decltype(tag)::type;
        const Csr<T> ref = permuted(arrow<T>(12), scrambled(12));
        auto A = this->make(ref);
        auto perm = output_on(this->backend());

        const std::string log = logged([&] { A->ConnectivityOrder(perm.get()); });
        expect_fallback_warning(log, "ConnectivityOrder", this->native(*A, "ConnectivityOrder"));
        EXPECT_EQ(backend_of(*perm), backend_name(this->backend()));

        const std::vector<int> p = values_of(*perm);
        expect_permutation(p, ref.n);
        // The permutation is applied to what A stores and not to ref, since stored entries are
        // what the row lengths count.
        const Csr<T> ordered = permuted(csr_of(*A), p);
        for(int i = 1; i < ordered.n; ++i)
        {
            // Compares the length of row i - 1 with that of row i, each being the difference of
            // two neighbouring offsets. The loop starts at 1 so that a previous row exists.
            EXPECT_LE(ordered.row_offset[i] - ordered.row_offset[i - 1],
                      ordered.row_offset[i + 1] - ordered.row_offset[i])
                << "at row " << i;
        }
    });
}

// The colouring numbers the rows colour by colour, so the class sizes and the permutation together
// tell the colour of each row. The test rebuilds the colours from them and checks that no two
// coupled rows share one.
TEST_P(local_matrix_formats, multi_coloring_gives_independent_color_classes)
{
    for_each_type<float_and_double>([&](auto tag) {
        using T = typename decltype(tag)::type;
        const Csr<T> ref = pentadiagonal<T>(12);
        auto A = this->make(ref);
        int num_colors = 0;
        // Starts as null, so that the check after the call shows whether the array was allocated.
        // The test then owns the array and has to free it.
        int* size_colors = nullptr;
        auto perm = output_on(this->backend());

        A->MultiColoring(num_colors, &size_colors, perm.get());

        EXPECT_EQ(backend_of(*perm), backend_name(this->backend()));
        ASSERT_NE(size_colors, nullptr);
        // Rows 0, 1 and 2 of the pentadiagonal pattern are all coupled to each other, so fewer
        // than three colours cannot be right.
        EXPECT_GE(num_colors, 3);

        std::vector<int> offset(std::max(num_colors, 0) + 1, 0);
        for(int c = 0; c < num_colors; ++c)
        {
            // Running sums of the class sizes: sizes 4, 4, 4 give the offsets 0, 4, 8, 12, and
            // colour c owns the new indices from offset[c] up to offset[c + 1] - 1.
            offset[c + 1] = offset[c] + size_colors[c];
        }
        // Freed as soon as the sizes are summed up, ahead of the fatal check below, which would
        // otherwise leave the lambda with the array still allocated.
        velquin::free_host(&size_colors);

        EXPECT_EQ(offset[num_colors], ref.n);
        const std::vector<int> p = values_of(*perm);
        expect_permutation(p, ref.n);
        // colours are read only from a permutation of the right length
        ASSERT_EQ(p.size(), static_cast<size_t>(ref.n));

        // The colour is the last class whose offset is not above the new index. With offsets 0, 4,
        // 8, 12 and p[x] = 4, upper_bound stops at 8, which is index 2, and the result is colour
        // 1.
        const auto color = [&](int x) {
            return static_cast<int>(std::upper_bound(offset.begin(), offset.end(), p[x])
                                    - offset.begin())
                   - 1;
        };
        for(int i = 0; i < ref.n; ++i)
        {
            for(int32_t k = ref.row_offset[i]; k < ref.row_offset[i + 1]; ++k)
            {
                // The diagonal is passed over, since a node has the same colour as itself.
                if(ref.col[k] != i)
                {
                    EXPECT_NE(color(i), color(ref.col[k]))
                        << "nodes " << i << " and " << ref.col[k];
                }
            }
        }
        this->expect_kept(*A, ref, 0);
    });
}

// Members of the set receive the new indices below size, so p[i] < size is the membership test
// throughout. Two properties are checked: no two members are adjacent, and no node outside could
// still be added.
TEST_P(local_matrix_formats, maximal_independent_set_comes_first)
{
    for_each_type<float_and_double>([&](auto tag) {
        using T = typename decltype(tag)::type;
        const Csr<T> ref = pentadiagonal<T>(12);
        auto A = this->make(ref);
        int size = 0;
        auto perm = output_on(this->backend());

        A->MaximalIndependentSet(size, perm.get());

        EXPECT_EQ(backend_of(*perm), backend_name(this->backend()));
        // Adjacency is taken from the entries A stores, which is the graph the set was computed
        // on, and not from ref.
        const Csr<T> graph = csr_of(*A);
        const std::vector<int> p = values_of(*perm);
        expect_permutation(p, ref.n);
        ASSERT_EQ(p.size(), static_cast<size_t>(ref.n));
        ASSERT_GT(size, 0);

        for(int i = 0; i < ref.n; ++i)
        {
            bool member_neighbour = false;
            for(int j = 0; j < ref.n; ++j)
            {
                if((j != i) && connected(graph, i, j) && (p[j] < size))
                {
                    member_neighbour = true;
                    EXPECT_FALSE(p[i] < size) << "members " << i << " and " << j << " are adjacent";
                }
            }
            if(!(p[i] < size))
            {
                // A node outside the set without a neighbour inside it could be added, so the set
                // would not be maximal.
                EXPECT_TRUE(member_neighbour) << "node " << i << " could join the set";
            }
        }
    });
}

// Rows that store their diagonal come first and the others last, both groups in their old order.
// The expected permutation is built here from the pattern read back from A.
TEST_P(local_matrix_formats, zero_block_permutation_moves_zero_diagonals_last)
{
    for_each_type<float_and_double>([&](auto tag) {
        using T = typename decltype(tag)::type;
        // Takes the diagonal out of rows 1, 4, 7 and 10, which leaves 8 of the 12 rows with one.
        const Csr<T> ref = filtered(pentadiagonal<T>(12),
                                    [](int i, int j, const T&) { return !((i == j) && (i % 3 == 1)); });
        auto A = this->make(ref);
        int size = 0;
        auto perm = output_on(this->backend());

        const std::string log = logged([&] { A->ZeroBlockPermutation(size, perm.get()); });
        expect_fallback_warning(log, "ZeroBlockPermutation",
                                this->native(*A, "ZeroBlockPermutation"));
        EXPECT_EQ(backend_of(*perm), backend_name(this->backend()));

        const auto stored = pattern_of(csr_of(*A));
        int with_diagonal = 0;
        for(int i = 0; i < ref.n; ++i)
        {
            with_diagonal += stored[i].count(i) ? 1 : 0;
        }
        std::vector<int> expected(ref.n);
        int first = 0;
        int last = with_diagonal;
        for(int i = 0; i < ref.n; ++i)
        {
            // Two counters share out the new indices. With 8 stored diagonals, rows 0, 1, 2, 3, 4
            // get 0, 8, 1, 2, 9; when every diagonal is stored, the result is the identity.
            expected[i] = stored[i].count(i) ? first++ : last++;
        }

        // BCSR blocks, a DIA main diagonal and a square DENSE array store every
        // diagonal position, the zeroed ones included.
        const bool every_position =
            this->is(velquin::BCSR) || this->is(velquin::DIA) || this->is(velquin::DENSE);
        EXPECT_EQ(with_diagonal, every_position ? ref.n : 8);
        EXPECT_EQ(size, with_diagonal);
        EXPECT_EQ(values_of(*perm), expected);
    });
}
} // namespace
} // namespace local_matrix_data
} // namespace velquin_unit
