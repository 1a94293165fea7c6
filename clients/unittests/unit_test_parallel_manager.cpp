// Layouts of distributed objects: validity, setters, owned ranges, the halo
// exchanges, the ghost map and layouts generated from ghost columns, on groups
// of one to three ranks in this process.
#include "unit_test_distributed.hpp"

#include <csignal>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
using namespace velquin_unit;
using velquin::ParallelManager;

// Matrices split so that every rank has neighbours on both sides where it can;
// the one-row middle strip of "arrow" cut {0, 3, 4, 7} is needed by both others.
std::vector<SplitCase> split_cases()
{
    // Each cut list holds one entry more than there are ranks: rank r owns rows cuts[r] up to, but
    // not including, cuts[r + 1]. In {0, 3, 3, 6} the middle rank owns 3 - 3 = 0 rows and so has
    // nothing to send or receive.
    return {{"tridiagonal on one rank", Tridiagonal<double>(6), {0, 6}},
            {"tridiagonal on two ranks", Tridiagonal<double>(8), {0, 5, 8}},
            {"band on three ranks", band<double>(9, 2), {0, 3, 6, 9}},
            {"arrow with a middle strip", arrow<double>(7), {0, 3, 4, 7}},
            {"a rank without rows", Tridiagonal<double>(6), {0, 3, 3, 6}}};
}

// An address that does not come from a LoopbackGroup is accepted as a communicator but leaves
// Status() false, even once sizes are set. The setters work in this state, while the getters tried
// below end the program.
TEST(parallel_manager, product_layouts_are_never_valid)
{
    ParallelManager pm;
    EXPECT_FALSE(pm.Status());

    int handle = 0;
    pm.SetMPICommunicator(&handle);
    EXPECT_FALSE(pm.Status()) << "nothing gives an unbound layout a rank";

    pm.SetGlobalNrow(10);
    pm.SetLocalNrow(5);
    EXPECT_FALSE(pm.Status());

    // EXPECT_EXIT runs its statement in a child process, so the exit with code 1 leaves pm usable
    // here for the next getter. The last argument is a pattern searched for in the child's stderr.
    EXPECT_EXIT(violation([&] { pm.GetNumProcs(); }), testing::ExitedWithCode(1), "this->Status()");
    EXPECT_EXIT(violation([&] { pm.GetGlobalNrow(); }), testing::ExitedWithCode(1),
                "this->Status()");
    EXPECT_EXIT(violation([&] { pm.GetGhostToGlobalMap(); }), testing::ExitedWithCode(1),
                "this->Status()");
}

// Table of calls that must end the program, each with the condition it breaks. Rows that need
// earlier state build it inside their own call, and those first setters must succeed, or a
// different condition would be printed.
TEST(parallel_manager, setter_refusals)
{
    struct Refusal
    {
        // Used both as the trace text and as a regular expression, so brackets and parentheses in
        // the condition need a double backslash.
        const char* expression;
        std::function<void(ParallelManager& pm)> call;
    };
    const int ranks[] = {1, 3};
    // Offsets for two neighbours: the last entry, 4, is the total. It deliberately disagrees with
    // the 3 boundary indices used below.
    const int offsets[] = {0, 3, 4};
    const int index[] = {0, 1, 2};
    const std::vector<Refusal> refusals = {
        {"comm != NULL", [](ParallelManager& pm) { pm.SetMPICommunicator(nullptr); }},
        {"nrow >= 0", [](ParallelManager& pm) { pm.SetGlobalNrow(-1); }},
        {"ncol >= 0", [](ParallelManager& pm) { pm.SetLocalNcol(-1); }},
        {"nrow <= this->global_nrow_", [](ParallelManager& pm) { pm.SetLocalNrow(5); }},
        {"nrow >= this->local_nrow_",
         [](ParallelManager& pm)
         {
             pm.SetGlobalNrow(10);
             pm.SetLocalNrow(5);
             // 10 and then 5 are accepted; shrinking the global size to 4 would leave it below the
             // 5 local rows.
             pm.SetGlobalNrow(4);
         }},
        {"ncol >= this->local_ncol_",
         [](ParallelManager& pm)
         {
             pm.SetGlobalNcol(10);
             pm.SetLocalNcol(5);
             pm.SetGlobalNcol(4);
         }},
        {"index != NULL", [](ParallelManager& pm) { pm.SetBoundaryIndex(3, nullptr); }},
        {"size >= 0", [](ParallelManager& pm) { pm.SetBoundaryIndex(-1, nullptr); }},
        {"this->send_index_size_ == send_offset\\[nsend\\]",
         [&](ParallelManager& pm)
         {
             pm.SetBoundaryIndex(3, index);
             // The boundary size 3 is already stored, so the senders' total offsets[2] = 4 is
             // refused. The next row swaps the calls: whichever setter comes second makes the
             // comparison.
             pm.SetSenders(2, ranks, offsets);
         }},
        {"this->send_index_size_ == size",
         [&](ParallelManager& pm)
         {
             pm.SetSenders(2, ranks, offsets);
             pm.SetBoundaryIndex(3, index);
         }},
        {"recv_offset != NULL", [](ParallelManager& pm) { pm.SetReceivers(0, nullptr, nullptr); }},
        {"recvs != NULL", [&](ParallelManager& pm) { pm.SetReceivers(2, nullptr, offsets); }},
        {"nsend >= 0", [&](ParallelManager& pm) { pm.SetSenders(-1, ranks, offsets); }},
        // nrecv + 1 offsets would not fit an int: refused before any copy
        {"nrecv < std::numeric_limits<int>::max\\(\\)",
         [&](ParallelManager& pm) { pm.SetReceivers(std::numeric_limits<int>::max(), ranks, offsets); }},
        {"nsend < std::numeric_limits<int>::max\\(\\)",
         [&](ParallelManager& pm) { pm.SetSenders(std::numeric_limits<int>::max(), ranks, offsets); }},
    };
    for(const Refusal& r : refusals)
    {
        SCOPED_TRACE(r.expression);
        // A new layout for each row, so that no row depends on sizes or patterns set by another.
        ParallelManager pm;
        EXPECT_EXIT(violation([&] { r.call(pm); }), testing::ExitedWithCode(1), r.expression);
    }
}

// Only the setters and counters are exercised, with no exchange, so neighbour ranks 1 and 3 can be
// named although the group has a single rank.
TEST(parallel_manager, patterns_set_on_one_rank)
{
    LoopbackGroup group(1);
    group.Run(
        [&](int)
        {
            ParallelManager pm;
            pm.SetMPICommunicator(group.comm(0));
            EXPECT_TRUE(pm.Status());
            EXPECT_EQ(pm.GetNumProcs(), 1);

            // Entry 0 of the caller's offsets is never copied; the total is the last.
            const int ranks[] = {1, 3};
            const int offsets[] = {7, 10, 15};
            pm.SetReceivers(2, ranks, offsets);
            // The count is the last offset, 15, and not the difference 15 - 7 = 8.
            EXPECT_EQ(pm.GetNumReceivers(), 15);

            // A total of 0 from the first setter lets the second set it unchecked.
            const int none[] = {0};
            pm.SetBoundaryIndex(0, nullptr);
            // With no neighbours the rank list may be null, but the offsets may not: entry 0 is
            // still read as the total.
            pm.SetSenders(0, nullptr, none);
            EXPECT_EQ(pm.GetNumSenders(), 0);
            EXPECT_TRUE(pm.Status());

            pm.Clear();
            EXPECT_TRUE(pm.Status()) << "Clear keeps the communicator and the rank";
            EXPECT_EQ(pm.GetNumReceivers(), 0);
            // With zero neighbours entry 0 is also the last entry, so the total becomes 4. A value
            // other than 0 tells this apart from the cleared state.
            const int four[] = {4};
            pm.SetReceivers(0, nullptr, four);
            EXPECT_EQ(pm.GetNumReceivers(), 4);
        });
}

// Rows and columns are cut separately and have different totals (4, 9 or 7 rows against 11
// columns), so a range taken from the wrong dimension shows up. The cut {0, 2, 2, 7} adds a rank
// whose range is empty.
TEST(parallel_manager, owned_ranges_on_one_to_three_ranks)
{
    const std::vector<Cuts> row_cuts = {{0, 4}, {0, 4, 9}, {0, 2, 2, 7}};
    for(const Cuts& rows : row_cuts)
    {
        const int procs = static_cast<int>(rows.size()) - 1;
        SCOPED_TRACE(std::to_string(procs) + " rank(s)");
        const Cuts cols = even_cuts(11, procs);
        LoopbackGroup group(procs);
        group.Run(
            [&](int r)
            {
                ParallelManager pm;
                pm.SetMPICommunicator(group.comm(r));
                // Global sizes go first, because a local size above the current global size is
                // refused.
                pm.SetGlobalNrow(rows.back());
                pm.SetGlobalNcol(cols.back());
                pm.SetLocalNrow(rows[r + 1] - rows[r]);
                pm.SetLocalNcol(cols[r + 1] - cols[r]);
                EXPECT_EQ(LoopbackGroup::rank_of(pm), r);
                // Each rank has set just its own local sizes, yet must know the ranges of all
                // ranks. For {0, 2, 2, 7} rank 1 both begins and ends at 2.
                for(int q = 0; q < procs; ++q)
                {
                    EXPECT_EQ(pm.GetGlobalRowBegin(q), rows[q]) << "rank " << q;
                    EXPECT_EQ(pm.GetGlobalRowEnd(q), rows[q + 1]) << "rank " << q;
                    EXPECT_EQ(pm.GetGlobalColumnBegin(q), cols[q]) << "rank " << q;
                    EXPECT_EQ(pm.GetGlobalColumnEnd(q), cols[q + 1]) << "rank " << q;
                }
                // Ranks outside the group select this process.
                EXPECT_EQ(pm.GetGlobalColumnEnd(-1), cols[r + 1]);
                EXPECT_EQ(pm.GetGlobalColumnEnd(procs), cols[r + 1]);
                // Rank r contributes r + 1: on three ranks the sum is 1 + 2 + 3 = 6 = 3 * 4 / 2.
                EXPECT_EQ(LoopbackGroup::sum(pm, r + 1), procs * (procs + 1) / 2);
                // The prefix leaves out the caller's own contribution: rank 0 gets 0 and rank 2
                // gets 1 + 2 = 3.
                EXPECT_EQ(LoopbackGroup::prefix(pm, r + 1), r * (r + 1) / 2);
            });
    }
}

TEST(parallel_manager, exchanges_place_every_segment)
{
    for(const SplitCase& c : split_cases())
    {
        SCOPED_TRACE(c.name);
        on_split_ranks(c.A, c.cuts,
                       [&](int r, const ParallelManager& pm, const RankPart<double>& p)
                       {
                           ASSERT_TRUE(pm.Status());
                           // The buffers below are sized from p while the exchange goes by the
                           // counts in pm, so a mismatch has to stop this rank here.
                           ASSERT_EQ(pm.GetNumReceivers(), static_cast<int>(p.ghost_cols.size()));

                           // Forward: each boundary slot carries the global index of its entry,
                           // so each ghost position must receive its own global column.
                           std::vector<double> send(p.boundary.size());
                           for(size_t k = 0; k < send.size(); ++k)
                           {
                               // Boundary entries are local rows; adding the rank's first row
                               // makes them global. With cuts {0, 5, 8} rank 0 sends 0 + 4 = 4 and
                               // rank 1 sends 5 + 0 = 5.
                               send[k] = static_cast<double>(c.cuts[r] + p.boundary[k]);
                           }
                           // No global index is negative, so a position the exchange leaves
                           // untouched cannot pass.
                           std::vector<double> recv(p.ghost_cols.size(), -1.0);
                           LoopbackGroup::communicate(pm, send.data(), recv.data());
                           for(size_t g = 0; g < recv.size(); ++g)
                           {
                               EXPECT_EQ(recv[g], static_cast<double>(p.ghost_cols[g]))
                                   << "ghost " << g;
                           }

                           // Inverse: ghost values travel back to the owners' boundary slots.
                           std::vector<int64_t> ghost(p.ghost_cols.begin(), p.ghost_cols.end());
                           std::vector<int64_t> back(p.boundary.size(), -1);
                           LoopbackGroup::inverse_communicate(pm, ghost.data(), back.data());
                           for(size_t k = 0; k < back.size(); ++k)
                           {
                               EXPECT_EQ(back[k], c.cuts[r] + p.boundary[k]) << "slot " << k;
                           }

                           expect_ghost_map(pm, p);
                       });
    }
}

// The rows of the given global indices of A, as CSR arrays with global columns.
struct Rows
{
    // Starts with 0 so that it holds one entry more than there are rows, also when there are none.
    std::vector<int> row_ptr{0};
    std::vector<int64_t> col;
    std::vector<double> val;
};

// Rows are copied in the order of `which`, and an index listed twice is copied twice. Columns stay
// global, so rows gathered on different ranks can be compared directly.
Rows rows_at(const Csr<double>& A, const std::vector<int64_t>& which)
{
    Rows rows;
    for(int64_t i : which)
    {
        for(int32_t k = A.row_offset[i]; k < A.row_offset[i + 1]; ++k)
        {
            rows.col.push_back(A.col[k]);
            rows.val.push_back(A.val[k]);
        }
        // The entry count so far is the end of this row and the start of the next; an empty row
        // repeats the previous offset.
        rows.row_ptr.push_back(static_cast<int>(rows.col.size()));
    }
    return rows;
}

// A receiver cannot size its arrays until it knows the row lengths, so two exchanges are needed:
// one for the lengths, then one for the columns and values. The result is compared with rows taken
// straight from the whole matrix.
TEST(parallel_manager, row_exchanges_place_every_row)
{
    for(const SplitCase& c : split_cases())
    {
        SCOPED_TRACE(c.name);
        on_split_ranks(c.A, c.cuts,
                       [&](int r, const ParallelManager& pm, const RankPart<double>& p)
                       {
                           // Forward: the row of each boundary slot to the ghost positions;
                           // the lengths travel first, as the callers do it.
                           std::vector<int64_t> slots;
                           for(int b : p.boundary)
                           {
                               slots.push_back(c.cuts[r] + b);
                           }
                           Rows out = rows_at(c.A, slots);
                           std::vector<int> lengths(slots.size()), got(p.ghost_cols.size(), -1);
                           for(size_t k = 0; k < slots.size(); ++k)
                           {
                               lengths[k] = out.row_ptr[k + 1] - out.row_ptr[k];
                           }
                           LoopbackGroup::communicate(pm, lengths.data(), got.data());
                           Rows in;
                           for(int n : got)
                           {
                               // Running sum of the received lengths. For the tridiagonal matrix
                               // cut {0, 5, 8}, rank 1 receives row 4 with columns 3, 4 and 5, so
                               // the length 3 gives offsets {0, 3} and room for 3 entries.
                               in.row_ptr.push_back(in.row_ptr.back() + n);
                           }
                           in.col.assign(static_cast<size_t>(in.row_ptr.back()), -1);
                           in.val.assign(static_cast<size_t>(in.row_ptr.back()), -1.0);
                           // Both offset arrays must be complete before this call. The last
                           // argument picks the direction: false sends boundary rows to ghost
                           // positions, true sends them back.
                           LoopbackGroup::communicate_csr(pm, out.row_ptr.data(), out.col.data(),
                                                          out.val.data(), in.row_ptr.data(),
                                                          in.col.data(), in.val.data(), false);
                           const Rows ref = rows_at(c.A, p.ghost_cols);
                           EXPECT_EQ(in.row_ptr, ref.row_ptr);
                           EXPECT_EQ(in.col, ref.col);
                           EXPECT_EQ(in.val, ref.val);

                           // Inverse: the ghost rows go back to their owners' boundary slots.
                           Rows back;
                           // The owner sent these rows itself and knows their lengths, so no
                           // second exchange of lengths is needed. Being a copy, the offsets are
                           // not compared below.
                           back.row_ptr = out.row_ptr;
                           back.col.assign(out.col.size(), -1);
                           back.val.assign(out.val.size(), -1.0);
                           LoopbackGroup::communicate_csr(pm, in.row_ptr.data(), in.col.data(),
                                                          in.val.data(), back.row_ptr.data(),
                                                          back.col.data(), back.val.data(), true);
                           EXPECT_EQ(back.col, out.col);
                           EXPECT_EQ(back.val, out.val);
                       });
    }
}

// Builds a layout from nothing but ghost columns and the parent's communicator, then expects the
// same counts, boundary slots and ghost map that the split gave directly.
TEST(parallel_manager, generation_and_transforms_give_the_split_layout)
{
    for(const SplitCase& c : split_cases())
    {
        SCOPED_TRACE(c.name);
        on_split_ranks(c.A, c.cuts,
                       [&](int r, const ParallelManager& parent, const RankPart<double>& p)
                       {
                           // Repeated columns count once; columns of this rank are dropped.
                           std::vector<int64_t> ghost;
                           for(int64_t j : p.ghost_cols)
                           {
                               // Each column goes in twice, yet the receive count must equal the
                               // number of distinct ones: with cuts {0, 5, 8} rank 0 passes {5, 5}
                               // and must expect 1 entry.
                               ghost.push_back(j);
                               ghost.push_back(j);
                           }

                           ParallelManager pm;
                           pm.SetMPICommunicator(LoopbackGroup::comm_of(parent));
                           pm.SetGlobalNrow(c.cuts.back());
                           pm.SetGlobalNcol(c.cuts.back());
                           pm.SetLocalNrow(c.cuts[r + 1] - c.cuts[r]);
                           pm.SetLocalNcol(c.cuts[r + 1] - c.cuts[r]);
                           LoopbackGroup::generate(&pm, ghost, parent, false);
                           // The slots are compared with local rows below, and the coarse mapping
                           // later indexes by them too, so this step must come before both.
                           LoopbackGroup::boundary_to_local(&pm);

                           ASSERT_TRUE(pm.Status());
                           ASSERT_EQ(pm.GetNumReceivers(), static_cast<int>(p.ghost_cols.size()));
                           // Stops before the loops below could read past the end of a shorter
                           // boundary array.
                           ASSERT_EQ(pm.GetNumSenders(), static_cast<int>(p.boundary.size()));
                           const int* boundary = pm.GetBoundaryIndex();
                           for(size_t k = 0; k < p.boundary.size(); ++k)
                           {
                               EXPECT_EQ(boundary[k], p.boundary[k]) << "slot " << k;
                           }
                           expect_ghost_map(pm, p);

                           // Fine rows to coarse indices: coarse index = 100 + local fine row.
                           std::vector<int> f2c(static_cast<size_t>(c.cuts[r + 1] - c.cuts[r]));
                           for(size_t i = 0; i < f2c.size(); ++i)
                           {
                               // The splits have at most 9 rows, so values from 100 up cannot be
                               // mistaken for a slot that was left unmapped.
                               f2c[i] = 100 + static_cast<int>(i);
                           }
                           // Slots must be local here. With cuts {0, 5, 8} rank 1 has 3 entries in
                           // f2c: local row 0 maps to 100, while its global index 5 would lie
                           // outside the array.
                           LoopbackGroup::boundary_fine_to_coarse(&pm, f2c.data());
                           for(size_t k = 0; k < p.boundary.size(); ++k)
                           {
                               EXPECT_EQ(pm.GetBoundaryIndex()[k], 100 + p.boundary[k])
                                   << "slot " << k;
                           }
                       });
    }
}

// Checks the test group itself: an exchange whose two sides disagree must be reported as a
// failure, otherwise the other tests could miss a broken layout.
TEST(parallel_manager, loopback_group_reports_broken_exchanges)
{
    // Rank 0 expects `expected` entries from rank 1, which sends `sent`.
    const auto exchange = [](int expected, int sent)
    {
        LoopbackGroup group(2);
        group.Run(
            [&](int r)
            {
                ParallelManager pm;
                pm.SetMPICommunicator(group.comm(r));
                const int other[] = {1 - r};
                // Both ranks name each other in both directions; the unused direction gets a
                // segment of length 0.
                const int receive[] = {0, r == 0 ? expected : 0};
                const int send[] = {0, r == 1 ? sent : 0};
                const int boundary[] = {0, 0, 0};
                pm.SetReceivers(1, other, receive);
                pm.SetSenders(1, other, send);
                // The size has to equal the total given to SetSenders, or the setter refuses it
                // before any exchange: `sent` on rank 1, 0 on rank 0.
                pm.SetBoundaryIndex(r == 1 ? sent : 0, boundary);
                std::vector<double> out(3, 1.0), in(3, 0.0);
                LoopbackGroup::communicate(pm, out.data(), in.data());
            });
    };
    // This form also catches failures raised on threads other than the calling one, and it demands
    // exactly one failure containing the text.
    EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(exchange(1, 0), "nobody sends");
    // Two doubles are expected, 2 * 8 = 16 bytes, but only one is sent.
    EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(exchange(2, 1), "expects 16 bytes from rank 1");
    // Matching counts as the counterpart: not wrapped, so a failure reported here fails the test.
    exchange(2, 2);
}

TEST(parallel_manager, unbound_exchanges_move_nothing)
{
    ParallelManager pm;
    const int ranks[] = {2};
    const int empty[] = {0, 0};
    const int three[] = {0, 3};
    // In the inverse direction the senders' pattern describes what is received. Its total here is
    // 0, so null buffers are accepted even though a neighbour is named.
    pm.SetSenders(1, ranks, empty);
    int64_t* null = nullptr;
    LoopbackGroup::inverse_communicate<int64_t>(pm, null, null);

    ParallelManager full;
    // A total of 3 means there is something to receive, so the same null buffer is now refused.
    full.SetSenders(1, ranks, three);
    EXPECT_EXIT(violation([&] { LoopbackGroup::inverse_communicate<int64_t>(full, null, null); }),
                testing::ExitedWithCode(1), "recv_buffer != NULL");
}
} // namespace
