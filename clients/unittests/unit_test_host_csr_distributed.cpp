// The host CSR kernels of a distributed level: blocks assembled from received
// rows, the compressed addition of a block of external rows, and PMIS ties
// decided by global index.
#include "unit_test_amg_reference.hpp"

#include "base/host/host_matrix_csr.hpp"
#include "base/host/host_vector.hpp"

#include <cstdint>
#include <memory>
#include <vector>

using namespace velquin;
using namespace velquin_unit;

namespace
{
// Received rows: target local row, entries as (global column, value).
struct Received
{
    // One target row for each received row, so the length must equal that of rows. Targets may
    // repeat and come in any order: {2, 0, 2} sends the first and third received rows to local row
    // 2.
    std::vector<int>                                           boundary;
    std::vector<std::vector<std::pair<int64_t, double>>>       rows;
};

// Flattens a Received into the four host vectors that the kernels take. The vectors are owned
// here, so the object must outlive each call that is handed the dereferenced pointers.
template <typename T> struct ReceivedVectors
{
    std::unique_ptr<HostVector<int>>     bnd;
    std::unique_ptr<HostVector<int>>     ptr;
    std::unique_ptr<HostVector<int64_t>> col;
    std::unique_ptr<HostVector<T>>       val;

    explicit ReceivedVectors(const Received& r)
    {
        std::vector<int>     p{0};
        std::vector<int64_t> c;
        std::vector<T>       v;
        for(const auto& row : r.rows)
        {
            for(const auto& e : row)
            {
                c.push_back(e.first);
                v.push_back(static_cast<T>(e.second));
            }
            // A row ends at the running entry count. Rows of two, one and one entries give p = {0,
            // 2, 3, 4}, and an empty row repeats the previous offset.
            p.push_back(static_cast<int>(c.size()));
        }
        this->bnd = host_vector(r.boundary);
        // With no received rows the offsets are passed as a vector of length zero instead of a
        // lone 0, so the tests of an empty receive also cover a kernel that has no row_ptr[0] to
        // read.
        this->ptr = host_vector(r.boundary.empty() ? std::vector<int>{} : p);
        this->col = host_vector(c);
        this->val = host_vector(v);
    }
};

// Expected values are written as doubles and cast to T. The small integers used here are exact in
// float as well, which is why the tests can compare without a tolerance.
template <typename T> std::vector<T> vals(const std::vector<double>& v)
{
    std::vector<T> out;
    for(double x : v)
    {
        out.push_back(static_cast<T>(x));
    }
    return out;
}
} // namespace

template <typename P> class host_csr_distributed : public TypedBackendTest<P>
{
};

using host_csr_distributed_cases = testing::Types<VQ_H(float), VQ_H(double)>;
TYPED_TEST_SUITE(host_csr_distributed, host_csr_distributed_cases, TypedName);

TYPED_TEST(host_csr_distributed, ghost_block_keeps_the_received_entries_in_arrival_order)
{
    using T = typename TypeParam::value_type;

    // Two received rows for local row 2, one for row 0, none for row 1.
    const Received r{{2, 0, 2}, {{{9, 1}, {4, 2}}, {{7, 3}}, {{4, 5}}}};
    const ReceivedVectors<T> rv(r);

    HostMatrixCSR<T> G(descriptor());
    // The entry count comes first, then rows and columns. The four entries match the total over
    // all received rows, since this kernel fills a matrix whose storage is already allocated.
    G.AllocateCSR(4, 3, 3);
    HostVector<int64_t> global_col(descriptor());
    ASSERT_TRUE(G.CopyGhostFromGlobalReceive(*rv.bnd, *rv.ptr, *rv.col, *rv.val, &global_col));

    const Csr<T> g = csr_of(G);
    // Received rows 0 and 2 both land in local row 2, which gets 2 + 1 = 3 entries. Row 0 gets one
    // and row 1 none, hence 0, 1, 1, 4.
    EXPECT_EQ(g.row_offset, (std::vector<int32_t>{0, 1, 1, 4}));
    // Local column numbers are still 0 at this stage. The identity of an entry's column is held in
    // global_col at the same position, so the two arrays must stay aligned.
    EXPECT_EQ(g.col, (std::vector<int32_t>{0, 0, 0, 0}));
    EXPECT_EQ(g.val, vals<T>({3, 1, 2, 5}));
    // Local row 0 supplies 7, then local row 2 supplies 9, 4 and 4. The repeated column 4 is
    // neither merged nor sorted.
    EXPECT_EQ(values_of(global_col), (std::vector<int64_t>{7, 9, 4, 4}));

    // Nothing received into a matrix allocated without entries.
    const ReceivedVectors<T> none(Received{});
    HostMatrixCSR<T>         E(descriptor());
    E.AllocateCSR(0, 2, 2);
    // global_col still has four entries from the first call, so the size check below also shows
    // that an empty receive shrinks it.
    ASSERT_TRUE(E.CopyGhostFromGlobalReceive(*none.bnd, *none.ptr, *none.col, *none.val, &global_col));
    EXPECT_EQ(csr_of(E).row_offset, (std::vector<int32_t>{0, 0, 0}));
    EXPECT_EQ(global_col.GetSize(), 0);
}

TYPED_TEST(host_csr_distributed, received_rows_split_into_owned_and_other_columns)
{
    using T = typename TypeParam::value_type;

    // Owned global columns [10, 13): 10 is interior column 0, 13 is outside.
    const Received r{{1, 0, 1}, {{{13, 1}, {10, 2}, {12, 3}}, {{4, 4}}, {{11, 5}, {13, 6}}}};
    const ReceivedVectors<T> rv(r);

    HostMatrixCSR<T>    I(descriptor());
    HostMatrixCSR<T>    G(descriptor());
    HostVector<int64_t> global_col(descriptor());
    ASSERT_TRUE(I.CopyFromGlobalReceive(3, 10, 13, *rv.bnd, *rv.ptr, *rv.col, *rv.val, &G, &global_col));

    // Row 1 takes columns 10, 12 and 11 as 0, 2 and 1, with values 2, 3 and 5. The two entries for
    // column 13 are left out of this block.
    expect_near(csr_of(I), rows_of<T>(3, {{}, {{0, 2}, {2, 3}, {1, 5}}, {}}), 0.0);
    const Csr<T> g = csr_of(G);
    EXPECT_EQ(g.n, 3);
    // Column 4 lies below the owned range and puts one entry in row 0. Column 13, the exclusive
    // end, arrives twice for row 1 and stays as two entries.
    EXPECT_EQ(g.row_offset, (std::vector<int32_t>{0, 1, 3, 3}));
    EXPECT_EQ(g.col, (std::vector<int32_t>{0, 0, 0}));
    EXPECT_EQ(g.val, vals<T>({4, 1, 6}));
    EXPECT_EQ(values_of(global_col), (std::vector<int64_t>{4, 13, 13}));

    // Without received rows both blocks get empty rows.
    const ReceivedVectors<T> none(Received{});
    ASSERT_TRUE(I.CopyFromGlobalReceive(2, 0, 5, *none.bnd, *none.ptr, *none.col, *none.val, &G, &global_col));
    EXPECT_EQ(csr_of(I).row_offset, (std::vector<int32_t>{0, 0, 0}));
    EXPECT_EQ(csr_of(G).row_offset, (std::vector<int32_t>{0, 0, 0}));
    EXPECT_EQ(global_col.GetSize(), 0);
}

TYPED_TEST(host_csr_distributed, compress_add_merges_rows_by_column)
{
    using T = typename TypeParam::value_type;

    // Empty index maps, together with a NULL output for global columns, make CompressAdd merge by
    // local column number.
    const auto none = host_vector(std::vector<int64_t>{});
    struct Case
    {
        const char* name;
        Csr<T>      A;
        Csr<T>      ext;
        Csr<T>      expected;
    };
    // Columns come out ascending and once per row. In the first case column 2 becomes 2 + 4 = 6
    // and moves ahead of 5. The second case shows that repeats inside A alone are also summed:
    // column 3 becomes 1 + 4 = 5 although ext adds nothing.
    const std::vector<Case> cases{
        {"both rows", rows_of<T>(8, {{{5, 1}, {2, 2}}, {{0, 1}}}), rows_of<T>(8, {{{2, 4}, {7, 8}}, {}}),
         rows_of<T>(8, {{{2, 6}, {5, 1}, {7, 8}}, {{0, 1}}})},
        {"ext without entries", rows_of<T>(4, {{{3, 1}, {1, 2}, {3, 4}}, {}}), rows_of<T>(4, {{}, {}}),
         rows_of<T>(4, {{{1, 2}, {3, 5}}, {}})},
        {"this without entries", rows_of<T>(4, {{}, {}}), rows_of<T>(4, {{}, {{2, 1}, {0, 2}, {2, 3}}}),
         rows_of<T>(4, {{}, {{0, 2}, {2, 4}}})},
        {"both without entries", rows_of<T>(4, {{}, {}}), rows_of<T>(4, {{}, {}}), rows_of<T>(4, {{}, {}})},
    };
    for(const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto A   = c.A.host_csr();
        auto ext = c.ext.host_csr();
        // The result replaces the contents of A, which is why each case builds its own host
        // matrix.
        ASSERT_TRUE(A->CompressAdd(*none, *none, *ext, NULL));
        expect_near(csr_of(*A), c.expected, 0.0);
    }
}

TYPED_TEST(host_csr_distributed, compress_add_of_ghost_blocks_merges_by_global_column)
{
    using T = typename TypeParam::value_type;

    // Ghost columns 0 and 2 are both global column 40.
    auto       A   = rows_of<T>(3, {{{0, 1}, {1, 2}, {2, 4}}, {{1, 8}}}).host_csr();
    auto       ext = rows_of<T>(5, {{{4, 16}}, {{0, 32}, {3, 64}}}).host_csr();
    const auto l2g = host_vector(std::vector<int64_t>{40, 7, 40});
    // These are the global columns of ext entry by entry, not indexed by its local columns: 16
    // belongs to 7, 32 to 50 and 64 to 3.
    const auto ggc = host_vector(std::vector<int64_t>{7, 50, 3});
    HostVector<int64_t> global_col(descriptor());
    // Deliberately longer than the five merged entries, so the final comparison also checks that
    // the call resizes it.
    global_col.Allocate(9);

    ASSERT_TRUE(A->CompressAdd(*l2g, *ggc, *ext, &global_col));

    const Csr<T> r = csr_of(*A);
    EXPECT_EQ(r.m, 3);
    EXPECT_EQ(r.row_offset, (std::vector<int32_t>{0, 2, 5}));
    // Row 0 sums 2 + 16 for global column 7 and 1 + 4 for column 40. Row 1 has nothing to merge
    // and is only ordered by global column: 3, 7, 50.
    EXPECT_EQ(r.val, vals<T>({18, 5, 64, 8, 32}));
    EXPECT_EQ(values_of(global_col), (std::vector<int64_t>{7, 40, 3, 7, 50}));
}

TYPED_TEST(host_csr_distributed, received_rows_outside_the_block_are_refused)
{
    using T = typename TypeParam::value_type;

    // A target row past the block, and entry offsets that run backwards:
    // refused before anything is written.
    const ReceivedVectors<T> past(Received{{3}, {{{0, 1}}}});
    // The statement runs in a child process, so nothing it writes reaches this one. The pattern
    // must match the text of the failed check, so renaming a variable in that check breaks this
    // test. Row 3 is the first index past a block of three rows.
    EXPECT_DEATH(
        {
            death_test_watchdog();
            HostMatrixCSR<T>    G(descriptor());
            HostVector<int64_t> global_col(descriptor());
            G.AllocateCSR(1, 3, 3);
            G.CopyGhostFromGlobalReceive(*past.bnd, *past.ptr, *past.col, *past.val, &global_col);
        },
        "boundary\\[r\\] < nrow");

    ReceivedVectors<T> backwards(Received{{0, 1}, {{{0, 1}}, {}}});
    // Replaces the valid offsets {0, 1, 1}. The second received row now starts at 1 and ends at 0.
    backwards.ptr = host_vector(std::vector<int>{0, 1, 0});
    EXPECT_DEATH(
        {
            death_test_watchdog();
            HostMatrixCSR<T>    I(descriptor());
            HostMatrixCSR<T>    G(descriptor());
            HostVector<int64_t> global_col(descriptor());
            I.CopyFromGlobalReceive(2, 0, 2, *backwards.bnd, *backwards.ptr, *backwards.col,
                                    *backwards.val, &G, &global_col);
        },
        "row_ptr\\[r\\] <= this->row_ptr\\[r \\+ 1\\]");
}

TYPED_TEST(host_csr_distributed, pmis_ties_are_decided_by_global_index)
{
    using T = typename TypeParam::value_type;

    // Local row 0 is global node 5; its one strong coupling goes to a ghost
    // node of the same state and weight. The larger global index wins.
    auto       A     = rows_of<T>(1, {{{0, 2}}}).host_csr();
    auto       ghost = rows_of<T>(1, {{{0, -1}}}).host_csr();
    // Flags for the interior entries come first, then those for the ghost entries. Only the
    // coupling to the ghost node is strong.
    const auto conn  = make_vector(Backend::Host, std::vector<bool>{false, true});
    // Index 0 is the local node and index 1 the ghost node. Equal states and equal hashes leave
    // the global index as the only way to separate them.
    const auto state = host_vector(std::vector<int>{0, 0});
    const auto hash  = host_vector(std::vector<int>{5, 5});
    const auto ptr   = host_vector(std::vector<int>{0, 0});
    const auto col   = host_vector(std::vector<int64_t>{});
    const auto none  = host_vector(std::vector<int>{});
    // One ghost index on each side of global node 5, so both outcomes of the tie are exercised.
    for(const int64_t ghost_global : {int64_t(0), int64_t(9)})
    {
        SCOPED_TRACE(ghost_global);
        const auto l2g       = host_vector(std::vector<int64_t>{ghost_global});
        auto       max_state = host_vector(std::vector<int>{0});
        auto       agg       = host_vector(std::vector<int64_t>{0});
        // Starts false, so a true value afterwards must have been set by the call.
        bool       undecided = false;
        ASSERT_TRUE(A->AMGPMISFindMaxNeighbourNode(5, 6, undecided, *conn, *state, *hash, *l2g, *ptr,
                                                   *col, *none, *none, max_state.get(), agg.get(),
                                                   *ghost));
        const bool local_wins = ghost_global < 5;
        // Against ghost 0 the local node wins, and both its state and its aggregate mark become 1.
        // Against ghost 9 it loses, both stay 0, and undecided reports that another round is
        // needed.
        EXPECT_EQ(undecided, !local_wins);
        EXPECT_EQ(values_of(*max_state), (std::vector<int>{local_wins ? 1 : 0}));
        EXPECT_EQ(values_of(*agg), (std::vector<int64_t>{local_wins ? 1 : 0}));
    }

    // The ghost node's packed row comes from its owner: offsets that fall or
    // run past the received arrays are refused before they are read.
    const auto l2g = host_vector(std::vector<int64_t>{9});
    const auto one_col = host_vector(std::vector<int64_t>{3});
    const auto one = host_vector(std::vector<int>{1});
    // Each pair of offsets breaks just one condition, so the expected message identifies the check
    // that fired. {-4, 1} rises and ends within the arrays but starts below zero; {0, 3} rises
    // from zero but runs past arrays of length 1.
    for(const auto& bad : std::vector<std::pair<std::vector<int>, const char*>>{
            {{1, 0}, "ptr\\[r\\] <= ptr\\[r \\+ 1\\]"},
            {{-4, 1}, "ptr\\[0\\] >= 0"},
            {{0, 3}, "ptr\\[n\\] <= size"}})
    {
        SCOPED_TRACE(bad.second);
        const auto bad_ptr = host_vector(bad.first);
        EXPECT_DEATH(
            {
                death_test_watchdog(60);
                auto max_state = host_vector(std::vector<int>{0});
                auto agg = host_vector(std::vector<int64_t>{0});
                bool undecided = false;
                A->AMGPMISFindMaxNeighbourNode(5, 6, undecided, *conn, *state, *hash, *l2g,
                                               *bad_ptr, *one_col, *one, *one, max_state.get(),
                                               agg.get(), *ghost);
            },
            bad.second);
    }
}
