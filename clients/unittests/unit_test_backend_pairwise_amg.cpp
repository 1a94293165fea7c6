// Pairwise aggregation of a backend CSR matrix: the initial and the further
// pass in every ordering, ghost parts, couplings of either sign, the coarse
// operator of the aggregates, and the accelerator's refusal of all of them.
#include "unit_test_amg_reference.hpp"

#include "base/host/host_matrix_csr.hpp"
#include "base/host/host_vector.hpp"
#include "utils/allocate_free.hpp"

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace velquin;
using namespace velquin_unit;

// Inside loops over cases: a false expression is reported as googletest
// reports a boolean check, and the loop goes on with its next case.
#define EXPECT_OR_NEXT(expr)                                                                       \
    if(!(expr))                                                                                    \
    {                                                                                              \
        ADD_FAILURE() << "Value of: " #expr "\n  Actual: false";                                   \
        continue;                                                                                  \
    }

namespace
{
const Format csr_format{CSR, 1};

// The outcome of the passes run so far; owns the member table.
struct Aggregation
{
    // The sizes start at -1, which no successful pass reports, so a test can tell that a rejected
    // pass wrote nothing.
    int              nc = -1;
    int              Gsize = -1;
    int              rGsize = -1;
    // Table of Gsize slots by rGsize columns, one column per aggregate; a negative value marks an
    // empty slot. A further pass takes it by address together with the sizes, so the three belong
    // together.
    int*             rG = nullptr;
    // Aggregate of each fine node, or -1 for a node in none. It stays indexed by fine nodes after
    // further passes, although those run on a coarse matrix.
    std::vector<int> G;

    Aggregation() = default;
    // A copy would hold the same rG pointer, and both destructors would free it.
    Aggregation(const Aggregation&) = delete;
    Aggregation& operator=(const Aggregation&) = delete;

    ~Aggregation()
    {
        free_host(&this->rG);
    }

    // The members of aggregate c in slot order.
    std::vector<int> members(int c) const
    {
        std::vector<int> m;
        // Slots of one aggregate lie rGsize apart. With rGsize 3 and the table {0, 2, 4, 1, 3, 5},
        // aggregate 1 reads indices 1 and 4 and gets nodes 2 and 3.
        for(int j = 0; j < this->Gsize; ++j)
        {
            const int f = this->rG[j * this->rGsize + c];
            if(f >= 0)
            {
                m.push_back(f);
            }
        }
        return m;
    }

    // Has the same shape as the result of dominant_rows, so the two can be compared directly.
    std::vector<bool> unaggregated() const
    {
        std::vector<bool> flags(this->G.size());
        for(size_t i = 0; i < this->G.size(); ++i)
        {
            flags[i] = this->G[i] == -1;
        }
        return flags;
    }
};

// Rows whose diagonal exceeds 5 times their other magnitudes (ghost included).
template <typename T>
std::vector<bool> dominant_rows(const Csr<T>& A, const Csr<T>* ghost = nullptr)
{
    // Independent statement of which rows the initial pass must leave out. The diagonal is
    // compared with its sign, so for a negated matrix the caller hands in the version with the
    // positive diagonal.
    std::vector<bool> flags(A.n, false);
    for(int i = 0; i < A.n; ++i)
    {
        T   s = T(0);
        bool has_diagonal = false;
        for(int32_t k = A.row_offset[i]; k < A.row_offset[i + 1]; ++k)
        {
            if(A.col[k] == i)
            {
                has_diagonal = true;
            }
            else
            {
                s += std::abs(A.val[k]);
            }
        }
        if(ghost != nullptr)
        {
            for(int32_t k = ghost->row_offset[i]; k < ghost->row_offset[i + 1]; ++k)
            {
                s += std::abs(ghost->val[k]);
            }
        }
        // The comparison is strict: with two neighbours of magnitude 1 the limit is 10, so a
        // diagonal of 11 is dominant and one of 10 is not. A row that stores no diagonal is never
        // dominant, whatever its sum.
        flags[i] = has_diagonal && entry(A, i, i) > T(5) * s;
    }
    return flags;
}

// Whether the nodes form one connected set in the graph of A's non-zeros.
template <typename T> bool connected(const Csr<T>& A, const std::vector<int>& nodes)
{
    // Needs at least one node; expect_valid_pairwise asserts that before it calls. The list
    // doubles as the work queue, and it is walked by index because push_back may move its storage.
    std::vector<int> reached = {nodes[0]};
    for(size_t r = 0; r < reached.size(); ++r)
    {
        for(int j : nodes)
        {
            // A non-zero in either direction links two nodes, so a pair in a triangular matrix
            // still counts as connected.
            if(std::find(reached.begin(), reached.end(), j) == reached.end()
               && (entry(A, reached[r], j) != T(0) || entry(A, j, reached[r]) != T(0)))
            {
                reached.push_back(j);
            }
        }
    }
    return reached.size() == nodes.size();
}

// Checks that G and rG describe the same disjoint, connected aggregates. The sizes are asserted
// first because the loops below index by them; a failed ASSERT leaves only this helper, and the
// calling test goes on.
template <typename T> void expect_valid_pairwise(const Csr<T>& A, const Aggregation& agg, int Gsize)
{
    ASSERT_EQ(agg.G.size(), static_cast<size_t>(A.n));
    ASSERT_EQ(agg.Gsize, Gsize);
    ASSERT_GE(agg.nc, 0);
    ASSERT_GE(agg.rGsize, agg.nc);
    ASSERT_TRUE(agg.nc == 0 || agg.rG != nullptr);

    // Records the aggregate that listed each node, which exposes a node listed twice and, at the
    // end, the nodes listed nowhere.
    std::vector<int> owner(A.n, -1);
    for(int c = 0; c < agg.nc; ++c)
    {
        const std::vector<int> m = agg.members(c);
        ASSERT_GE(m.size(), 1u) << "aggregate " << c;
        for(int i : m)
        {
            ASSERT_LT(i, A.n) << "aggregate " << c;
            EXPECT_EQ(owner[i], -1) << "node " << i << " is in aggregates " << owner[i] << " and " << c;
            EXPECT_EQ(agg.G[i], c) << "node " << i;
            owner[i] = c;
        }
        EXPECT_TRUE(connected(A, m)) << "aggregate " << c;
    }
    // The table may be wider than the number of aggregates, but its surplus columns must hold no
    // member.
    for(int c = agg.nc; c < agg.rGsize; ++c)
    {
        EXPECT_TRUE(agg.members(c).empty()) << "column " << c << " of rG";
    }
    // Listed nodes were matched with G above; this covers the other direction, so G cannot name an
    // aggregate whose column lacks the node.
    for(int i = 0; i < A.n; ++i)
    {
        if(owner[i] == -1)
        {
            EXPECT_EQ(agg.G[i], -1) << "node " << i;
        }
    }
}

// Coarse operator of the piecewise-constant aggregation G, columns ascending.
template <typename T> Csr<T> galerkin(const Csr<T>& A, const std::vector<int>& G, int nc)
{
    // Sums each fine entry into the coarse entry of its row's and its column's aggregate; the map
    // gives ascending columns. For the pair {0, 1} of a path the diagonal is 1 + 2 - 1 - 1 = 1.
    // Sums that cancel to zero stay stored, which matters where entry counts are compared.
    std::vector<std::map<int, T>> rows(nc);
    for(int i = 0; i < A.n; ++i)
    {
        for(int32_t k = A.row_offset[i]; k < A.row_offset[i + 1]; ++k)
        {
            // An entry is dropped when either its row or its column belongs to no aggregate.
            if(G[i] >= 0 && G[A.col[k]] >= 0)
            {
                rows[G[i]][G[A.col[k]]] += A.val[k];
            }
        }
    }
    Csr<T> Ac(nc);
    // end_row is called for an empty map too, so the result has nc rows in every case.
    for(const auto& row : rows)
    {
        for(const auto& e : row)
        {
            Ac.add(e.first, e.second);
        }
        Ac.end_row();
    }
    return Ac;
}

// Brings a backend result into the column order that galerkin produces, so that the two can be
// compared. A column stored twice would keep only its last value, so entry counts have to be taken
// from the unsorted matrix.
template <typename T> Csr<T> with_sorted_rows(const Csr<T>& A)
{
    Csr<T> B(A.n, A.m);
    for(int i = 0; i < A.n; ++i)
    {
        std::map<int, T> row;
        for(int32_t k = A.row_offset[i]; k < A.row_offset[i + 1]; ++k)
        {
            row[A.col[k]] = A.val[k];
        }
        for(const auto& e : row)
        {
            B.add(e.first, e.second);
        }
        B.end_row();
    }
    return B;
}

// Chain of nodes with couplings of -1 and diagonals of 2, or 1 at both ends. Merging consecutive
// pairs of an even chain gives the chain of half the length exactly, which the further passes
// below build on.
template <typename T> Csr<T> path(int n)
{
    return band<T>(n, 1, false);
}

// Takes its argument by value and flips the signs in that copy, so the caller's matrix stays as it
// was.
template <typename T> Csr<T> negated(Csr<T> A)
{
    for(T& v : A.val)
    {
        v = -v;
    }
    return A;
}

// Couples every row to one and the same ghost node with strength v, which changes each row's sums
// and maxima equally.
template <typename T> Csr<T> column_ghost(int n, T v)
{
    Csr<T> A(n, 1);
    for(int i = 0; i < n; ++i)
    {
        A.add(0, v);
        A.end_row();
    }
    return A;
}

// Every node i of A becomes the strongly coupled pair {2i, 2i + 1}, whose
// Galerkin product over the pairs is A for a symmetric A.
template <typename T> Csr<T> doubled(const Csr<T>& A)
{
    // The entries of a pair add up to 100 - 100 - 100 + 100 + a_ii = a_ii. Couplings between pairs
    // run from the odd node of i to the even node of j, and the upper entry a_ij is used for both
    // directions, hence the need for symmetry.
    const int      n = 2 * A.n;
    std::vector<T> D(static_cast<size_t>(n) * n, T(0));
    auto at = [&](int i, int j) -> T& { return D[static_cast<size_t>(i) * n + j]; };
    for(int i = 0; i < A.n; ++i)
    {
        at(2 * i, 2 * i) = T(100);
        at(2 * i, 2 * i + 1) = T(-100);
        at(2 * i + 1, 2 * i) = T(-100);
        at(2 * i + 1, 2 * i + 1) = T(100) + entry(A, i, i);
        for(int j = i + 1; j < A.n; ++j)
        {
            at(2 * i + 1, 2 * j) = entry(A, i, j);
            at(2 * j, 2 * i + 1) = entry(A, i, j);
        }
    }
    return from_dense(n, n, D);
}

std::string fixed6(double v)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%f", v);
    return text;
}
} // namespace

// Wraps the backend calls so that tests work with reference matrices and an Aggregation. initial
// and further both go through pass, which builds the matrices, picks the overload and reads the
// map back; further continues from the state that an earlier call left in agg.
template <typename P> class backend_pairwise_amg : public TypedBackendTest<P>
{
protected:
    using T = typename P::value_type;

    std::unique_ptr<BaseMatrix<T>> make(const Csr<T>& ref) const
    {
        return make_matrix<T>(P::backend, Format{CSR, 1}, *ref.host_csr());
    }

    bool initial(const Csr<T>& A, T beta, int ordering, Aggregation* agg,
                 const Csr<T>* ghost = nullptr) const
    {
        // The map starts filled with 7, so a rejected pass can be recognised by its unchanged
        // values.
        return this->pass(A, beta, ordering, agg, ghost, std::vector<int>(A.n, 7), false);
    }

    bool further(const Csr<T>& A, T beta, int ordering, Aggregation* agg,
                 const Csr<T>* ghost = nullptr) const
    {
        // A is the coarse matrix here, with one row per current aggregate, while the map handed
        // over still has one entry per fine node.
        return this->pass(A, beta, ordering, agg, ghost, agg->G, true);
    }

    Csr<T> coarsen(const Csr<T>& A, const Aggregation& agg) const
    {
        const auto M = this->make(A);
        const auto Ac = empty_matrix<T>(P::backend, Format{CSR, 1});
        // Checked with EXPECT because the ASSERT macros return without a value and so cannot be
        // used in a function that returns a matrix.
        EXPECT_TRUE(M->CoarsenOperator(Ac.get(), agg.nc, agg.nc, *make_vector(P::backend, agg.G), agg.Gsize, agg.rG, agg.rGsize));
        return csr_of(*Ac);
    }

private:
    bool pass(const Csr<T>& A, T beta, int ordering, Aggregation* agg, const Csr<T>* ghost,
              const std::vector<int>& start, bool further_pass) const
    {
        const auto M = this->make(A);
        const auto map = make_vector(P::backend, start);
        bool       done = false;
        if(ghost != nullptr)
        {
            const auto G = this->make(*ghost);
            // The ghost overloads take the ghost matrix as an extra first argument; everything
            // after it is the same as in the local calls below.
            done = further_pass ? M->FurtherPairwiseAggregation(*G, beta, agg->nc, map.get(), agg->Gsize, &agg->rG, agg->rGsize, ordering)
                                : M->InitialPairwiseAggregation(*G, beta, agg->nc, map.get(), agg->Gsize, &agg->rG, agg->rGsize, ordering);
        }
        else
        {
            done = further_pass ? M->FurtherPairwiseAggregation(beta, agg->nc, map.get(), agg->Gsize, &agg->rG, agg->rGsize, ordering)
                                : M->InitialPairwiseAggregation(beta, agg->nc, map.get(), agg->Gsize, &agg->rG, agg->rGsize, ordering);
        }
        // Read back even when the pass returned false, since tests check that a refusal left the
        // map alone. For a further pass, start refers to this same vector, so it may only be
        // replaced once map has been built from it.
        agg->G = values_of(*map);
        return done;
    }
};

// A suite of its own on the same helpers: the tests registered for the base suite expect success
// and are not run for the accelerator types.
template <typename P> class backend_pairwise_amg_fallback : public backend_pairwise_amg<P>
{
};

using backend_pairwise_amg_cases = testing::Types<VQ_H(float), VQ_H(double)>;
using backend_pairwise_amg_fallback_cases = testing::Types<VQ_A(float), VQ_A(double)>;
TYPED_TEST_SUITE(backend_pairwise_amg, backend_pairwise_amg_cases, TypedName);
TYPED_TEST_SUITE(backend_pairwise_amg_fallback, backend_pairwise_amg_fallback_cases, TypedName);

// Initial pass

TYPED_TEST(backend_pairwise_amg, initial_pass_pairs_the_nodes_of_a_path)
{
    using T = typename TypeParam::value_type;

    Aggregation agg;
    ASSERT_TRUE(this->initial(path<T>(6), 0.25, 0, &agg));
    // In natural order node 0 takes 1, node 2 finds 1 taken and takes 3, and node 4 takes 5.
    EXPECT_EQ(agg.nc, 3);
    EXPECT_EQ(agg.G, (std::vector<int>{0, 0, 1, 1, 2, 2}));
    expect_valid_pairwise(path<T>(6), agg, 2);
}

TYPED_TEST(backend_pairwise_amg, initial_pass_takes_the_most_negative_coupling)
{
    using T = typename TypeParam::value_type;

    Csr<T> star(4, 4);
    const std::vector<T> first = {T(6), T(-1), T(-3), T(-2)};
    for(const T& v : first)
    {
        // The number of entries stored so far serves as the column, which works because this is
        // the first row and it is full: columns 0, 1, 2, 3.
        star.add(static_cast<int>(star.col.size()), v);
    }
    star.end_row();
    for(int i = 1; i < 4; ++i)
    {
        star.add(0, first[i]);
        // A leaf diagonal of 4 keeps all leaves in play: leaf 1 has the smallest coupling, 1, and
        // 4 does not exceed 5 x 1.
        star.add(i, T(4));
        star.end_row();
    }

    Aggregation agg;
    ASSERT_TRUE(this->initial(star, 0.25, 0, &agg));
    EXPECT_EQ(agg.nc, 3);
    // Node 0 takes node 2, its coupling of -3. Leaves 1 and 3 are coupled to node 0 only, which is
    // now taken, so each becomes an aggregate of one.
    EXPECT_EQ(agg.G, (std::vector<int>{0, 1, 0, 2}));
}

// Of equal couplings the first stored wins: node 0 of the 2 x 2 grid couples
// to 1 and to 2 alike, and pairs with the one its row stores first.
TYPED_TEST(backend_pairwise_amg, initial_pass_takes_the_first_stored_of_equal_couplings)
{
    using T = typename TypeParam::value_type;
    using Row = std::vector<std::pair<int, double>>;
    const Row first_row_in_order = {{0, 4}, {1, -1}, {2, -1}};
    const Row first_row_reversed = {{0, 4}, {2, -1}, {1, -1}};
    // Node 0 decides the rest: if it takes 1, nodes 2 and 3 remain as a pair; if it takes 2, nodes
    // 1 and 3 do.
    for(const auto& c : std::vector<std::pair<Row, std::vector<int>>>{
            {first_row_in_order, {0, 0, 1, 1}}, {first_row_reversed, {0, 1, 0, 1}}})
    {
        SCOPED_TRACE(c.first[1].first == 1 ? "column 1 stored first" : "column 2 stored first");
        Csr<T> grid(4, 4);
        for(const Row& row : std::vector<Row>{c.first,
                                              {{0, -1}, {1, 4}, {3, -1}},
                                              {{0, -1}, {2, 4}, {3, -1}},
                                              {{1, -1}, {2, -1}, {3, 4}}})
        {
            for(const auto& e : row)
            {
                grid.add(e.first, T(e.second));
            }
            grid.end_row();
        }

        Aggregation agg;
        ASSERT_TRUE(this->initial(grid, 0.25, 0, &agg));
        EXPECT_EQ(agg.nc, 2);
        EXPECT_EQ(agg.G, c.second);
    }
}

TYPED_TEST(backend_pairwise_amg, initial_pass_leaves_out_strongly_diagonally_dominant_rows)
{
    using T = typename TypeParam::value_type;

    struct Case
    {
        T                diagonal;
        std::vector<int> G;
    };
    // Row 2 has other magnitudes of 1 + 1, so the limit is 10. At 11 it is left out, node 3 pairs
    // with 4 and node 5 stays alone; at exactly 10 the usual three pairs form.
    const std::vector<Case> cases = {{T(11), {0, 0, -1, 1, 1, 2}}, {T(10), {0, 0, 1, 1, 2, 2}}};
    for(const Case& c : cases)
    {
        SCOPED_TRACE("diagonal " + fixed6(static_cast<double>(c.diagonal)));
        const Csr<T> A = transformed(path<T>(6), [&](int i, int j, T v) { return i == 2 && j == 2 ? c.diagonal : v; });
        Aggregation agg;
        EXPECT_OR_NEXT(this->initial(A, 0.25, 0, &agg));
        EXPECT_EQ(agg.G, c.G);
        expect_valid_pairwise(A, agg, 2);
        EXPECT_EQ(agg.unaggregated(), dominant_rows(A));
    }
}

TYPED_TEST(backend_pairwise_amg, every_row_dominant_gives_no_aggregate)
{
    using T = typename TypeParam::value_type;

    // Inner rows have a limit of 10 and end rows one of 5, so a diagonal of 11 exceeds both.
    const Csr<T> A = transformed(path<T>(4), [](int i, int j, T v) { return i == j ? T(11) : v; });
    Aggregation agg;
    ASSERT_TRUE(this->initial(A, 0.25, 0, &agg));
    EXPECT_EQ(agg.nc, 0);
    EXPECT_EQ(agg.rGsize, 0);
    EXPECT_EQ(agg.G, std::vector<int>(4, -1));
}

TYPED_TEST(backend_pairwise_amg, initial_pass_of_a_negated_matrix)
{
    using T = typename TypeParam::value_type;

    const Csr<T> A = grid<T>(5, 4, 1.0, 0.5, true);
    Aggregation agg;
    Aggregation neg;
    ASSERT_TRUE(this->initial(A, 0.25, 0, &agg));
    ASSERT_TRUE(this->initial(negated(A), 0.25, 0, &neg));
    // Strength is judged relative to the sign of the diagonal, so flipping every sign must not
    // change a single assignment.
    EXPECT_EQ(neg.G, agg.G);

    const Csr<T> D = transformed(path<T>(6), [](int i, int j, T v) { return i == 2 && j == 2 ? T(11) : v; });
    Aggregation dominant;
    ASSERT_TRUE(this->initial(negated(D), 0.25, 0, &dominant));
    // The checks use D and not its negation, because dominant_rows expects a positive diagonal.
    expect_valid_pairwise(D, dominant, 2);
    EXPECT_EQ(dominant.unaggregated(), dominant_rows(D));
}

TYPED_TEST(backend_pairwise_amg, initial_pass_pairs_only_strong_negative_couplings)
{
    using T = typename TypeParam::value_type;

    // Nodes 2 and 3 are joined by -0.5 only. Row 2 also has a coupling of -4, so at beta 0.25 a
    // strong coupling needs a magnitude of 1, which 0.5 misses. Its other neighbour, node 1, is
    // already paired with node 0, so 2 and 3 each stay alone.
    const Csr<T> A = rows_of<T>(4, {{{0, 4}, {1, -4}}, {{0, -4}, {1, 8}, {2, -4}}, {{1, -4}, {2, 8}, {3, -0.5}}, {{2, -0.5}, {3, 1}}});
    Aggregation agg;
    ASSERT_TRUE(this->initial(A, 0.25, 0, &agg));
    expect_valid_pairwise(A, agg, 2);
    EXPECT_EQ(agg.G[0], 0);
    EXPECT_EQ(agg.G[1], 0);
    EXPECT_EQ(agg.nc, 3);
    EXPECT_NE(agg.G[2], agg.G[3]);
}

TYPED_TEST(backend_pairwise_amg, initial_pass_of_a_row_without_diagonal)
{
    using T = typename TypeParam::value_type;

    const Csr<T> P = path<T>(6);
    // Removes only the stored diagonal of row 0; its coupling to node 1 remains, and the row must
    // pair as if the diagonal were there.
    const Csr<T> A = filtered(P, [](int i, int j, T) { return !(i == 0 && j == 0); });
    // Has columns but no entries, so the ghost overload runs without any coupling that could alter
    // the result.
    const Csr<T> ghost = without_entries<T>(A.n, 3);
    for(const bool with_ghost : {false, true})
    {
        SCOPED_TRACE(with_ghost ? "with ghost part" : "local");
        Aggregation agg;
        ASSERT_TRUE(this->initial(A, 0.25, 0, &agg, with_ghost ? &ghost : nullptr));
        expect_valid_pairwise(A, agg, 2);
        EXPECT_EQ(agg.G, (std::vector<int>{0, 0, 1, 1, 2, 2}));
    }
}

// Orderings

TYPED_TEST(backend_pairwise_amg, initial_pass_of_grids_in_every_ordering)
{
    using T = typename TypeParam::value_type;

    const std::vector<Csr<T>> matrices = {
        grid<T>(9, 7, 1.0, 0.1, true),
        transformed(grid<T>(8, 8, 1.0, 1.0, false), [](int i, int j, T v) { return i == j && i % 7 == 3 ? T(25) : v; }),
    };
    for(const Csr<T>& A : matrices)
    {
        for(int ordering = 0; ordering <= 5; ++ordering)
        {
            SCOPED_TRACE("n " + std::to_string(A.n) + ", ordering " + std::to_string(ordering));
            Aggregation agg;
            EXPECT_OR_NEXT(this->initial(A, 0.25, ordering, &agg));
            expect_valid_pairwise(A, agg, 2);
            EXPECT_EQ(agg.unaggregated(), dominant_rows(A));
            // An aggregate holds at most two nodes, so there are at least half as many aggregates
            // as aggregated nodes, rounded down: 63 nodes need no fewer than 31 by this bound.
            EXPECT_GE(agg.nc, (A.n - static_cast<int>(std::count(agg.G.begin(), agg.G.end(), -1))) / 2);
        }
    }
}

TYPED_TEST(backend_pairwise_amg, connectivity_ordering_visits_short_rows_first)
{
    using T = typename TypeParam::value_type;

    const Csr<T> A = grid<T>(6, 5, 1.0, 1.0, true);
    Aggregation agg;
    ASSERT_TRUE(this->initial(A, 0.25, 1, &agg));
    expect_valid_pairwise(A, agg, 2);

    // INT_MAX lets the first member of each aggregate set the minimum.
    std::vector<int> shortest(agg.nc, INT_MAX);
    for(int i = 0; i < A.n; ++i)
    {
        const int g = agg.G[i];
        if(g >= 0)
        {
            shortest[g] = std::min(shortest[g], A.row_offset[i + 1] - A.row_offset[i]);
        }
    }
    for(int c = 1; c < agg.nc; ++c)
    {
        // Aggregates are numbered as they are opened. If short rows are visited first, the
        // shortest row of each aggregate cannot be shorter than that of the one before it.
        EXPECT_LE(shortest[c - 1], shortest[c]) << "aggregate " << c;
    }
}

TYPED_TEST(backend_pairwise_amg, cmk_orderings_pair_a_scrambled_path_along_the_path)
{
    using T = typename TypeParam::value_type;

    // The node numbers no longer follow the chain, so pairing in index order could strand nodes
    // between pairs. An ordering that walks along the chain leaves none over.
    const Csr<T> A = permuted(path<T>(12), std::vector<int>{0, 11, 5, 7, 3, 9, 1, 10, 6, 2, 8, 4});
    for(const int ordering : {2, 3})
    {
        SCOPED_TRACE(ordering == 2 ? "CMK" : "RCMK");
        Aggregation agg;
        EXPECT_OR_NEXT(this->initial(A, 0.25, ordering, &agg));
        expect_valid_pairwise(A, agg, 2);
        // Twelve nodes in pairs at most need at least six aggregates, so six means that no node
        // was left single.
        EXPECT_EQ(agg.nc, 6);
    }
}

TYPED_TEST(backend_pairwise_amg, mis_and_multicoloring_orderings_visit_the_nodes_by_position)
{
    using T = typename TypeParam::value_type;

    const Csr<T> A = path<T>(6);
    const Csr<T> fine = doubled(A);
    const Csr<T> none = without_entries<T>(A.n, 3);
    const Csr<T> no_fine = without_entries<T>(fine.n, 3);
    for(const int ordering : {4, 5})
    {
        for(const bool with_ghost : {false, true})
        {
            SCOPED_TRACE(std::string(ordering == 4 ? "MIS" : "multicoloring") + (with_ghost ? ", with a ghost part" : ""));
            Aggregation agg;
            EXPECT_OR_NEXT(this->initial(A, 0.25, ordering, &agg, with_ghost ? &none : nullptr));
            expect_valid_pairwise(A, agg, 2);
            EXPECT_EQ(agg.G, (std::vector<int>{0, 0, 1, 1, 2, 2}));
            // The first nc table values are slot 0 of each aggregate, so this also checks which
            // node comes first in each pair and not only who is paired.
            EXPECT_EQ(std::vector<int>(agg.rG, agg.rG + agg.nc), (std::vector<int>{0, 2, 4}));

            Aggregation pairs;
            EXPECT_OR_NEXT(this->initial(fine, 0.25, 0, &pairs, with_ghost ? &no_fine : nullptr));
            EXPECT_OR_NEXT(pairs.G == (std::vector<int>{0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5}));
            // Confirms that A itself is the coarse matrix of these pairs, so the further pass
            // below can be run on it directly.
            EXPECT_OR_NEXT(dense(galerkin(fine, pairs.G, pairs.nc)) == dense(A));
            EXPECT_OR_NEXT(this->further(A, 0.25, ordering, &pairs, with_ghost ? &none : nullptr));
            expect_valid_pairwise(fine, pairs, 4);
            EXPECT_EQ(pairs.G, (std::vector<int>{0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2}));
            // After the second merge each aggregate covers four consecutive fine nodes, and slot 0
            // holds the lowest of them.
            EXPECT_EQ(std::vector<int>(pairs.rG, pairs.rG + pairs.nc), (std::vector<int>{0, 4, 8}));
        }
    }
}

TYPED_TEST(backend_pairwise_amg, mis_ordering_of_a_nonsymmetric_pattern)
{
    using T = typename TypeParam::value_type;

    // Keeps only the lower triangle with a diagonal of 4. Row 0 has no coupling left, so 4 > 5 x 0
    // makes it dominant; the other rows have one coupling of -1, and 4 does not exceed 5.
    const Csr<T> A = transformed(filtered(path<T>(6), [](int i, int j, T) { return j <= i; }), [](int i, int j, T v) { return i == j ? T(4) : v; });
    const Csr<T> none = without_entries<T>(A.n, 3);
    for(const bool with_ghost : {false, true})
    {
        SCOPED_TRACE(with_ghost ? "with a ghost part" : "without a ghost part");
        Aggregation agg;
        EXPECT_OR_NEXT(this->initial(A, 0.25, 4, &agg, with_ghost ? &none : nullptr));
        expect_valid_pairwise(A, agg, 2);
        EXPECT_EQ(agg.G, (std::vector<int>{-1, 0, 0, 1, 1, 2}));
        // Each node is coupled only to its predecessor, so node 2 opens the pair with 1 and node 4
        // the pair with 3. Node 5 finds node 4 taken.
        EXPECT_EQ(std::vector<int>(agg.rG, agg.rG + agg.nc), (std::vector<int>{2, 4, 5}));
        EXPECT_EQ(agg.unaggregated(), dominant_rows(A));

        const Csr<T> Ac = galerkin(A, agg.G, agg.nc);
        const Csr<T> no_coarse = without_entries<T>(Ac.n, 3);
        EXPECT_OR_NEXT(this->further(Ac, 0.25, 4, &agg, with_ghost ? &no_coarse : nullptr));
        expect_valid_pairwise(A, agg, 4);
        // The coarse diagonals are 7, 7 and 4. Rows 0 and 1 would meet the factor of 5, yet both
        // stay aggregated: only the initial pass takes nodes out. Aggregate 2 joins 1 through its
        // coupling of -1, and aggregate 0 stays as it was.
        EXPECT_EQ(agg.G, (std::vector<int>{-1, 0, 0, 1, 1, 1}));
    }
}

TYPED_TEST(backend_pairwise_amg, unknown_orderings_are_rejected)
{
    using T = typename TypeParam::value_type;

    const Csr<T> A = path<T>(4);
    const Csr<T> ghost = column_ghost<T>(4, T(-0.1));
    const Csr<T> coarse_ghost = column_ghost<T>(2, T(-0.1));
    // A valid result of an initial pass, which the rejected further passes must leave usable.
    Aggregation pairs;
    ASSERT_TRUE(this->initial(A, 0.25, 0, &pairs));
    const Csr<T> Ac = galerkin(A, pairs.G, pairs.nc);
    // The values directly below and above the accepted range of 0 to 5.
    for(const int ordering : {-1, 6})
    {
        SCOPED_TRACE("ordering " + std::to_string(ordering));
        Aggregation agg;
        EXPECT_FALSE(this->initial(A, 0.25, ordering, &agg));
        EXPECT_EQ(agg.G, std::vector<int>(4, 7));
        EXPECT_FALSE(this->initial(A, 0.25, ordering, &agg, &ghost));
        // Checked after both refusals, so neither the local nor the ghost overload may have
        // written a size or allocated a table.
        EXPECT_EQ(agg.nc, -1);
        EXPECT_EQ(agg.Gsize, -1);
        EXPECT_EQ(agg.rG, nullptr);
        EXPECT_EQ(agg.G, std::vector<int>(4, 7));
        EXPECT_FALSE(this->further(Ac, 0.25, ordering, &pairs));
        EXPECT_FALSE(this->further(Ac, 0.25, ordering, &pairs, &coarse_ghost));
        // A further pass that had run would have doubled this to 4.
        EXPECT_EQ(pairs.Gsize, 2);
        EXPECT_EQ(pairs.G, (std::vector<int>{0, 0, 1, 1}));
    }
}

// Further pass

TYPED_TEST(backend_pairwise_amg, further_pass_pairs_the_aggregates_of_a_path)
{
    using T = typename TypeParam::value_type;

    const Csr<T> A = path<T>(6);
    Aggregation agg;
    ASSERT_TRUE(this->initial(A, 0.25, 0, &agg));
    const Csr<T> Ac = galerkin(A, agg.G, agg.nc);
    // The tolerance is zero because every sum consists of small integers.
    expect_near(Ac, path<T>(3), 0.0);
    ASSERT_TRUE(this->further(Ac, 0.25, 0, &agg));
    EXPECT_EQ(agg.nc, 2);
    // Of the three aggregates the first two merge and the third stays alone, so half of its four
    // slots are empty.
    EXPECT_EQ(agg.G, (std::vector<int>{0, 0, 0, 0, 1, 1}));
    expect_valid_pairwise(A, agg, 4);
}

TYPED_TEST(backend_pairwise_amg, further_pass_keeps_dominant_rows_out)
{
    using T = typename TypeParam::value_type;

    // Row 3 has a limit of 10 and a diagonal of 20, so the initial pass leaves it out. The further
    // pass sees only the coarse matrix and must carry the -1 through.
    const Csr<T> A = transformed(path<T>(8), [](int i, int j, T v) { return i == 3 && j == 3 ? T(20) : v; });
    Aggregation agg;
    ASSERT_TRUE(this->initial(A, 0.25, 0, &agg));
    ASSERT_TRUE(this->further(galerkin(A, agg.G, agg.nc), 0.25, 0, &agg));
    expect_valid_pairwise(A, agg, 4);
    EXPECT_EQ(agg.unaggregated(), dominant_rows(A));
}

TYPED_TEST(backend_pairwise_amg, further_pass_pairs_only_strong_negative_couplings)
{
    using T = typename TypeParam::value_type;

    const Csr<T> C = rows_of<T>(4, {{{0, 4}, {1, -4}}, {{0, -4}, {1, 8}, {2, -4}}, {{1, -4}, {2, 8}, {3, -0.5}}, {{2, -0.5}, {3, 1}}});
    // Doubling puts the wanted couplings into the coarse matrix: the initial pass joins each
    // strong pair, and the product over those pairs is C again.
    const Csr<T> A = doubled(C);
    Aggregation agg;
    ASSERT_TRUE(this->initial(A, 0.25, 0, &agg));
    ASSERT_EQ(agg.G, (std::vector<int>{0, 0, 1, 1, 2, 2, 3, 3}));
    ASSERT_EQ(dense(galerkin(A, agg.G, agg.nc)), dense(C));
    ASSERT_TRUE(this->further(C, 0.25, 0, &agg));
    expect_valid_pairwise(A, agg, 4);
    // Fine nodes 0, 2, 4 and 6 stand for the coarse rows 0 to 3, so this says that coarse rows 0
    // and 1 merged.
    EXPECT_EQ(agg.G[0], agg.G[2]);
    EXPECT_EQ(agg.nc, 3);
    EXPECT_NE(agg.G[4], agg.G[6]);
}

TYPED_TEST(backend_pairwise_amg, further_passes_of_grids_in_every_ordering)
{
    using T = typename TypeParam::value_type;

    const Csr<T> A = transformed(grid<T>(9, 8, 1.0, 0.3, true), [](int i, int j, T v) { return i == j && i % 11 == 5 ? T(40) : v; });
    for(int ordering = 0; ordering <= 5; ++ordering)
    {
        SCOPED_TRACE("ordering " + std::to_string(ordering));
        Aggregation agg;
        EXPECT_OR_NEXT(this->initial(A, 0.25, ordering, &agg));
        // The slot count doubles with each further pass: 2 after the initial one, then 4 and 8.
        for(const int size : {4, 8})
        {
            const int nc = agg.nc;
            EXPECT_OR_NEXT(this->further(galerkin(A, agg.G, agg.nc), 0.25, ordering, &agg));
            expect_valid_pairwise(A, agg, size);
            EXPECT_EQ(agg.unaggregated(), dominant_rows(A));
            EXPECT_LT(agg.nc, nc);
            // Merging two at a time can at best halve the count, rounded up: 9 aggregates may
            // become 5 but not 4.
            EXPECT_GE(2 * agg.nc, nc);
        }
    }
}

TYPED_TEST(backend_pairwise_amg, further_pass_of_a_row_without_diagonal)
{
    using T = typename TypeParam::value_type;

    // Coarse row 0 stores no diagonal. In the doubled matrix its pair still has the values of 100
    // and -100, so only the further pass meets the missing entry.
    const Csr<T> C = rows_of<T>(3, {{{1, -1}}, {{0, -1}, {1, 2}, {2, -1}}, {{1, -1}, {2, 1}}});
    const Csr<T> A = doubled(C);
    const Csr<T> ghost = without_entries<T>(C.n, 3);
    for(const bool with_ghost : {false, true})
    {
        SCOPED_TRACE(with_ghost ? "with ghost part" : "local");
        Aggregation agg;
        ASSERT_TRUE(this->initial(A, 0.25, 0, &agg));
        ASSERT_EQ(agg.G, (std::vector<int>{0, 0, 1, 1, 2, 2}));
        ASSERT_TRUE(this->further(C, 0.25, 0, &agg, with_ghost ? &ghost : nullptr));
        expect_valid_pairwise(A, agg, 4);
        EXPECT_EQ(agg.nc, 2);
        EXPECT_EQ(agg.G, (std::vector<int>{0, 0, 0, 0, 1, 1}));
    }
}

// Coarse operator

TYPED_TEST(backend_pairwise_amg, coarse_operator_of_the_path_pairs)
{
    using T = typename TypeParam::value_type;

    const Csr<T> A = path<T>(6);
    Aggregation agg;
    ASSERT_TRUE(this->initial(A, 0.25, 0, &agg));
    expect_near(with_sorted_rows(this->coarsen(A, agg)), path<T>(3), 0.0);
}

TYPED_TEST(backend_pairwise_amg, coarse_operator_drops_unaggregated_nodes)
{
    using T = typename TypeParam::value_type;

    const Csr<T> A = transformed(path<T>(6), [](int i, int j, T v) { return i == 2 && j == 2 ? T(11) : v; });
    Aggregation agg;
    ASSERT_TRUE(this->initial(A, 0.25, 0, &agg));
    ASSERT_EQ(agg.G, (std::vector<int>{0, 0, -1, 1, 1, 2}));
    // Leaving out node 2 cuts the chain. The pair {0, 1} keeps 1 + 2 - 2 = 1 and loses its only
    // neighbour, {3, 4} gives 2 + 2 - 2 = 2, and node 5 keeps its diagonal of 1.
    const Csr<T> expected = rows_of<T>(3, {{{0, 1}}, {{1, 2}, {2, -1}}, {{1, -1}, {2, 1}}});
    expect_near(with_sorted_rows(this->coarsen(A, agg)), expected, 0.0);
}

TYPED_TEST(backend_pairwise_amg, coarse_operators_of_grids_are_galerkin_products)
{
    using T = typename TypeParam::value_type;

    const Csr<T> A = transformed(grid<T>(9, 7, 1.0, 0.2, false), [](int i, int j, T v) {
        // The added 0, 1 or 2 depends on i + j, so the matrix stays symmetric while its entries
        // vary from place to place, and a value summed into the wrong coarse entry changes the
        // result.
        return i % 13 == 6 && j == i ? T(30) : v + static_cast<T>((i + j) % 3);
    });
    Aggregation agg;
    ASSERT_TRUE(this->initial(A, 0.25, 0, &agg));
    // Pass 0 checks the initial pairs and passes 1 and 2 the merged aggregates. Each time the
    // coarse operator is built from the fine matrix, not from the previous coarse one.
    for(int pass = 0; pass < 3; ++pass)
    {
        SCOPED_TRACE("pass " + std::to_string(pass));
        if(pass > 0)
        {
            EXPECT_OR_NEXT(this->further(galerkin(A, agg.G, agg.nc), 0.25, 0, &agg));
        }
        const Csr<T> Ac = this->coarsen(A, agg);
        // Counted before sorting, since with_sorted_rows would hide a column that is stored twice.
        EXPECT_EQ(Ac.nnz(), galerkin(A, agg.G, agg.nc).nnz());
        expect_near(with_sorted_rows(Ac), galerkin(A, agg.G, agg.nc), tol<T>());
    }
}

TYPED_TEST(backend_pairwise_amg, coarse_operator_refuses_a_fine_row_in_two_aggregates)
{
    using T = typename TypeParam::value_type;

    // Row 0 of a 1 x 1 matrix listed in both aggregates would land twice in
    // staging arrays sized for the one fine entry.
    const auto M = this->make(rows_of<T>(1, {{{0, 2}}}));
    const auto G = make_vector<int>(TypeParam::backend, {0});
    // One slot for each of two aggregates, both naming fine row 0.
    const int  rG[2] = {0, 0};
    // The statement runs in a child process, so an abort does not end the test program.
    // ExitedWithCode does not accept death by a signal, hence the handler for SIGABRT, and the
    // child's error output must contain the given text.
    EXPECT_EXIT(
        {
            death_test_watchdog();
            std::signal(SIGABRT, exit_on_abort);
            const auto Ac = empty_matrix<T>(TypeParam::backend, csr_format);
            M->CoarsenOperator(Ac.get(), 2, 2, *G, 1, rG, 2);
        },
        testing::ExitedWithCode(1), "end < capacity");
}

// Ghost parts

TYPED_TEST(backend_pairwise_amg, empty_ghost_part_changes_nothing)
{
    using T = typename TypeParam::value_type;

    const Csr<T> grid_matrix = transformed(grid<T>(8, 7, 1.0, 0.3, true), [](int i, int j, T v) { return i == j && i % 9 == 4 ? T(30) : v; });
    const Csr<T> ghost = without_entries<T>(grid_matrix.n, 3);
    for(int ordering = 0; ordering <= 5; ++ordering)
    {
        for(const bool negative : {false, true})
        {
            SCOPED_TRACE("ordering " + std::to_string(ordering) + (negative ? ", negated" : ""));
            const Csr<T> A = negative ? negated(grid_matrix) : grid_matrix;
            Aggregation local;
            Aggregation interior;
            EXPECT_OR_NEXT(this->initial(A, 0.25, ordering, &local));
            EXPECT_OR_NEXT(this->initial(A, 0.25, ordering, &interior, &ghost));
            EXPECT_EQ(interior.nc, local.nc);
            EXPECT_EQ(interior.G, local.G);
            EXPECT_EQ(interior.rGsize, local.rGsize);

            // One coarse matrix serves both runs, because their maps were just compared and found
            // equal.
            const Csr<T> Ac = galerkin(A, local.G, local.nc);
            const Csr<T> coarse_ghost = without_entries<T>(Ac.n, 3);
            EXPECT_OR_NEXT(this->further(Ac, 0.25, ordering, &local));
            EXPECT_OR_NEXT(this->further(Ac, 0.25, ordering, &interior, &coarse_ghost));
            EXPECT_EQ(interior.nc, local.nc);
            EXPECT_EQ(interior.G, local.G);
            // After two passes the tables have four slots per column, so this compares the whole
            // tables, including the order of members and the empty slots.
            EXPECT_EQ(std::vector<int>(interior.rG, interior.rG + 4 * interior.rGsize),
                      std::vector<int>(local.rG, local.rG + 4 * local.rGsize));
        }
    }
}

TYPED_TEST(backend_pairwise_amg, ghost_couplings_count_in_the_dominance_test)
{
    using T = typename TypeParam::value_type;

    const Csr<T> A = transformed(path<T>(6), [](int i, int j, T v) { return i == 2 && j == 2 ? T(11) : v; });
    // The ghost entry raises the sum of row 2 from 2 to 3 and its limit from 10 to 15. The
    // diagonal of 11 no longer exceeds it, so the row is paired like the others.
    const Csr<T> ghost = rows_of<T>(2, {{}, {}, {{1, -1}}, {}, {}, {}});
    Aggregation agg;
    ASSERT_TRUE(this->initial(A, 0.25, 0, &agg, &ghost));
    EXPECT_EQ(agg.G, (std::vector<int>{0, 0, 1, 1, 2, 2}));
    EXPECT_EQ(agg.unaggregated(), dominant_rows(A, &ghost));
}

TYPED_TEST(backend_pairwise_amg, ghost_couplings_count_in_the_strength_threshold)
{
    using T = typename TypeParam::value_type;

    const Csr<T> A = path<T>(4);
    const Csr<T> weak = column_ghost<T>(4, T(-0.1));
    // The ghost part of a further pass has one row per aggregate, here two, and not one per fine
    // node.
    const Csr<T> coarse_weak = column_ghost<T>(2, T(-0.1));
    // With a coupling of -8 in the row, beta 0.25 asks for a magnitude of 2, which the couplings
    // of -1 miss. The weak value of -0.1 leaves the largest coupling at 1 and the threshold at
    // 0.25.
    const Csr<T> strong = column_ghost<T>(4, T(-8.0));
    const Csr<T> coarse_strong = column_ghost<T>(2, T(-8.0));

    Aggregation agg;
    ASSERT_TRUE(this->initial(A, 0.25, 0, &agg, &weak));
    EXPECT_EQ(agg.G, (std::vector<int>{0, 0, 1, 1}));
    ASSERT_TRUE(this->further(galerkin(A, agg.G, agg.nc), 0.25, 0, &agg, &coarse_weak));
    EXPECT_EQ(agg.G, (std::vector<int>{0, 0, 0, 0}));

    Aggregation alone;
    ASSERT_TRUE(this->initial(A, 0.25, 0, &alone, &strong));
    // Without a strong partner a node forms an aggregate of its own; -1 is kept for dominant rows.
    EXPECT_EQ(alone.G, (std::vector<int>{0, 1, 2, 3}));

    Aggregation pairs;
    ASSERT_TRUE(this->initial(A, 0.25, 0, &pairs));
    ASSERT_EQ(pairs.G, (std::vector<int>{0, 0, 1, 1}));
    ASSERT_TRUE(this->further(galerkin(A, pairs.G, pairs.nc), 0.25, 0, &pairs, &coarse_strong));
    // The coarse couplings are again -1 and too weak beside -8, so the pass succeeds without
    // merging anything.
    EXPECT_EQ(pairs.nc, 2);
    EXPECT_EQ(pairs.G, (std::vector<int>{0, 0, 1, 1}));
}

TYPED_TEST(backend_pairwise_amg, ghost_couplings_of_a_negated_matrix)
{
    using T = typename TypeParam::value_type;

    for(const bool negative : {false, true})
    {
        SCOPED_TRACE(negative ? "negated" : "original");
        // Applied to the matrix and its ghost part alike, because the sign of a ghost coupling
        // only has meaning relative to the diagonal of its row.
        const auto sign = [&](const Csr<T>& M) { return negative ? negated(M) : M; };
        const Csr<T> A = sign(path<T>(4));

        const Csr<T> ghost = sign(column_ghost<T>(4, T(-0.1)));
        Aggregation agg;
        ASSERT_TRUE(this->initial(A, 0.25, 0, &agg, &ghost));
        EXPECT_EQ(agg.G, (std::vector<int>{0, 0, 1, 1}));
        const Csr<T> coarse_ghost = sign(column_ghost<T>(2, T(-0.1)));
        ASSERT_TRUE(this->further(galerkin(A, agg.G, agg.nc), 0.25, 0, &agg, &coarse_ghost));
        EXPECT_EQ(agg.G, (std::vector<int>{0, 0, 0, 0}));
        EXPECT_EQ(agg.nc, 1);

        const Csr<T> strong = sign(column_ghost<T>(4, T(-8.0)));
        Aggregation alone;
        EXPECT_OR_NEXT(this->initial(A, 0.25, 0, &alone, &strong));
        EXPECT_EQ(alone.G, (std::vector<int>{0, 1, 2, 3}));

        Aggregation pairs;
        EXPECT_OR_NEXT(this->initial(A, 0.25, 0, &pairs));
        EXPECT_OR_NEXT(pairs.G == (std::vector<int>{0, 0, 1, 1}));
        const Csr<T> coarse_strong = sign(column_ghost<T>(2, T(-8.0)));
        EXPECT_OR_NEXT(this->further(galerkin(A, pairs.G, pairs.nc), 0.25, 0, &pairs, &coarse_strong));
        EXPECT_EQ(pairs.nc, 2);
        EXPECT_EQ(pairs.G, (std::vector<int>{0, 0, 1, 1}));
    }
}

// Positive couplings

TYPED_TEST(backend_pairwise_amg, positive_couplings_are_never_strong)
{
    using T = typename TypeParam::value_type;

    // Node 3 is coupled to node 2 by +0.5 only, and node 2's other neighbour is taken by node 0.
    // Both therefore stay alone, although 0.5 would pass a test on magnitude.
    const Csr<T> M = rows_of<T>(4, {{{0, 1}, {1, -1}}, {{0, -1}, {1, 2}, {2, -1}}, {{1, -1}, {2, 2}, {3, 0.5}}, {{2, 0.5}, {3, 1}}});
    const Csr<T> ghost = column_ghost<T>(4, T(-0.1));
    const Csr<T> A = doubled(M);
    // The doubled matrix has eight rows, so its ghost part needs eight as well; the coarse pass
    // goes back to the four-row one.
    const Csr<T> doubled_ghost = column_ghost<T>(A.n, T(-0.1));
    for(const bool with_ghost : {false, true})
    {
        SCOPED_TRACE(with_ghost ? "with ghost couplings" : "local");
        Aggregation initial;
        ASSERT_TRUE(this->initial(M, 0.25, 0, &initial, with_ghost ? &ghost : nullptr));
        EXPECT_EQ(initial.nc, 3);
        EXPECT_EQ(initial.G, (std::vector<int>{0, 0, 1, 2}));

        Aggregation agg;
        ASSERT_TRUE(this->initial(A, 0.25, 0, &agg, with_ghost ? &doubled_ghost : nullptr));
        ASSERT_EQ(agg.G, (std::vector<int>{0, 0, 1, 1, 2, 2, 3, 3}));
        ASSERT_EQ(dense(galerkin(A, agg.G, agg.nc)), dense(M));
        ASSERT_TRUE(this->further(M, 0.25, 0, &agg, with_ghost ? &ghost : nullptr));
        expect_valid_pairwise(A, agg, 4);
        EXPECT_EQ(agg.nc, 3);
        EXPECT_EQ(agg.G, (std::vector<int>{0, 0, 0, 0, 1, 1, 2, 2}));
    }
}

TYPED_TEST(backend_pairwise_amg, positive_couplings_do_not_count_in_the_strength_threshold)
{
    using T = typename TypeParam::value_type;

    // If the +8 in row 0 counted, the threshold would be 0.25 x 8 = 2 and would rule out the -1 to
    // node 1. With negative couplings alone it is 0.25, and nodes 0 and 1 pair.
    const Csr<T> M = rows_of<T>(3, {{{0, 9}, {1, -1}, {2, 8}}, {{0, -1}, {1, 1}}, {{0, 8}, {2, 8}}});
    const Csr<T> A = doubled(M);
    // 0.0 stands for the local overload, where the ghost matrices are built but not passed. The
    // ghost value of 8 checks that positive couplings are ignored in the ghost part as well.
    for(const double v : {0.0, -0.1, 8.0})
    {
        SCOPED_TRACE(v == 0.0 ? std::string("local") : "ghost couplings " + fixed6(v));
        const bool with_ghost = v != 0.0;
        const Csr<T> ghost = column_ghost<T>(3, static_cast<T>(v));
        const Csr<T> doubled_ghost = column_ghost<T>(A.n, static_cast<T>(v));

        Aggregation initial;
        EXPECT_OR_NEXT(this->initial(M, 0.25, 0, &initial, with_ghost ? &ghost : nullptr));
        EXPECT_EQ(initial.nc, 2);
        EXPECT_EQ(initial.G, (std::vector<int>{0, 0, 1}));

        Aggregation agg;
        EXPECT_OR_NEXT(this->initial(A, 0.25, 0, &agg, with_ghost ? &doubled_ghost : nullptr));
        EXPECT_OR_NEXT(agg.G == (std::vector<int>{0, 0, 1, 1, 2, 2}));
        EXPECT_OR_NEXT(dense(galerkin(A, agg.G, agg.nc)) == dense(M));
        EXPECT_OR_NEXT(this->further(M, 0.25, 0, &agg, with_ghost ? &ghost : nullptr));
        expect_valid_pairwise(A, agg, 4);
        EXPECT_EQ(agg.nc, 2);
        EXPECT_EQ(agg.G, (std::vector<int>{0, 0, 0, 0, 1, 1}));
    }
}

// The accelerator leaves all five operations to the host

TYPED_TEST(backend_pairwise_amg_fallback, unimplemented_operations_return_false_and_change_nothing)
{
    using T = typename TypeParam::value_type;

    const Csr<T> A = path<T>(6);
    const auto M = this->make(A);
    ASSERT_NE(M, nullptr);
    const auto ghost = empty_matrix<T>(Backend::Accelerator, csr_format);
    // Slot 0 of all three aggregates comes first, then slot 1: the table describes the pairs {0,
    // 1}, {2, 3} and {4, 5}.
    const std::vector<int> pairs = {0, 2, 4, 1, 3, 5};
    for(const bool with_ghost : {false, true})
    {
        SCOPED_TRACE(with_ghost ? "with a ghost part" : "local");
        // Arbitrary marks that a refusing call must leave as they are; the checks below look for
        // exactly these values.
        int nc = -7;
        int Gsize = -7;
        int rGsize = -7;
        int* rG = nullptr;
        const auto G = make_vector<int>(Backend::Accelerator, std::vector<int>(A.n, 7));

        EXPECT_FALSE(with_ghost ? M->InitialPairwiseAggregation(*ghost, 0.25, nc, G.get(), Gsize, &rG, rGsize, 0) : M->InitialPairwiseAggregation(0.25, nc, G.get(), Gsize, &rG, rGsize, 0));
        EXPECT_EQ(nc, -7);
        EXPECT_EQ(Gsize, -7);
        EXPECT_EQ(rGsize, -7);
        EXPECT_EQ(rG, nullptr);
        EXPECT_EQ(values_of(*G), std::vector<int>(A.n, 7));

        Gsize = 2;
        rGsize = 3;
        // Two slots for three aggregates. The further pass gets a complete, valid state, so a
        // refusal cannot be put down to missing input.
        allocate_host(6, &rG);
        std::copy(pairs.begin(), pairs.end(), rG);
        // Comparing the pointer as well as the contents shows that the table was not replaced by a
        // new one with equal values.
        int* const before = rG;
        const auto Gc = make_vector<int>(Backend::Accelerator, {0, 0, 1, 1, 2, 2});

        EXPECT_FALSE(with_ghost ? M->FurtherPairwiseAggregation(*ghost, 0.25, nc, Gc.get(), Gsize, &rG, rGsize, 0) : M->FurtherPairwiseAggregation(0.25, nc, Gc.get(), Gsize, &rG, rGsize, 0));
        EXPECT_EQ(nc, -7);
        EXPECT_EQ(Gsize, 2);
        EXPECT_EQ(rGsize, 3);
        EXPECT_EQ(rG, before);
        EXPECT_EQ(std::vector<int>(rG, rG + 6), pairs);
        EXPECT_EQ(values_of(*Gc), (std::vector<int>{0, 0, 1, 1, 2, 2}));

        const auto Ac = this->make(path<T>(3));
        EXPECT_FALSE(M->CoarsenOperator(Ac.get(), 3, 3, *Gc, Gsize, rG, rGsize));
        expect_near(csr_of(*Ac), path<T>(3), 0.0);

        // No Aggregation owns this table, so it is released by hand before the next round sets its
        // own pointer.
        free_host(&rG);
    }
    // The source matrix is checked once after both rounds, so none of the refused calls may have
    // altered it.
    expect_near(csr_of(*M), A, 0.0);
}
