// The host CSR multigrid kernels on worked examples: the older integer
// kernels, ghost parts and boundary packing, the smoothed and two-phase
// prolongations, classical and PMIS splittings, extended+i and
// matrix-product interpolation, truncation; and the emulated device's
// results against the host's, bit for bit.
#include "unit_test_amg_reference.hpp"

#include "base/host/host_csr_amg_kernels.hpp"
#include "base/host/host_matrix_csr.hpp"
#include "base/host/host_vector.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using namespace velquin;
using namespace velquin_unit;

namespace
{
// Runs the host multigrid kernels on matrices small enough to give the expected flags, splittings
// and weights by hand, and compares larger cases with reference routines or with an older
// single-call kernel. Data follows the setup of a multigrid level: strength flags, then aggregates
// or a coarse/fine splitting, then a prolongation built in two calls, where the first counts and
// the second fills. Ghost data comes after local data in flags, states and diagonals. The last
// suite repeats one such chain on the accelerator backend and expects results identical to the
// host's.
template <typename V> std::unique_ptr<HostVector<V>> host_of(const std::vector<V>& values)
{
    return host_vector(values);
}

std::unique_ptr<HostVector<bool>> host_flags(const std::vector<bool>& values)
{
    std::unique_ptr<BaseVector<bool>> v = make_vector(Backend::Host, values);
    // The cast relies on Backend::Host yielding a HostVector. Ownership passes from the released
    // pointer to the new one, so the vector is deleted once.
    return std::unique_ptr<HostVector<bool>>(static_cast<HostVector<bool>*>(v.release()));
}

// The three-point path 0 - 1 - 2 with the example's values.
template <typename T> Csr<T> strength_example()
{
    // The diagonal is 4, 4, 1, so one threshold means different limits for different pairs.
    return rows_of<T>(3, {{{0, 4}, {1, -1}, {2, -0.5}}, {{0, -1}, {1, 4}, {2, -2}}, {{0, -0.5}, {1, -2}, {2, 1}}});
}

// The six-point extended+i example: C points 0, 3, 5.
template <typename T> Csr<T> extpi_example()
{
    // The off-diagonal entries (1, 3), (2, 0), (2, 1) and (4, 5) have the sign of their diagonal.
    // Interpolation that ignores signs when it shares out a coupling gives other weights for row
    // 1.
    return rows_of<T>(6, {{{0, 1.5}, {1, -1}, {2, -0.5}},
                          {{0, -1}, {1, 1.5}, {2, -1}, {3, 0.5}},
                          {{0, 0.5}, {1, 0.25}, {2, 1.25}, {3, -2}},
                          {{2, -1}, {3, 2}, {4, -1}},
                          {{3, -2}, {4, 1}, {5, 1}},
                          {{4, -1}, {5, 1}}});
}
} // namespace

template <typename P> class host_csr_amg_kernels : public TypedBackendTest<P>
{
};

using host_csr_amg_kernels_cases = testing::Types<VQ_H(float), VQ_H(double)>;
TYPED_TEST_SUITE(host_csr_amg_kernels, host_csr_amg_kernels_cases, TypedName);

TYPED_TEST(host_csr_amg_kernels, weights_and_tuple_order)
{
    EXPECT_EQ(hash1(0), 0u);
    EXPECT_EQ(hash1(1), 412257747u);
    EXPECT_EQ(hash1(2), 861129036u);
    EXPECT_FLOAT_EQ(amg_kernels::rs_hash(0), 0.46801198f);
    EXPECT_FLOAT_EQ(amg_kernels::rs_hash(1), 0.35855845f);
    EXPECT_FLOAT_EQ(amg_kernels::rs_hash(2), 0.7171175f);

    // state first, then the weight unsigned, then the index; a full tie keeps the first
    const mis_tuple a{0, 7, 0};
    const mis_tuple b{0, 7, 1};
    // Read as a signed number this weight would be negative and lose to 7.
    const mis_tuple c{0, 0x80000000u, 0};
    const mis_tuple d{1, 0, 0};
    EXPECT_EQ(lexographical_max(&a, &b).i, 1);
    EXPECT_EQ(lexographical_max(&b, &a).i, 1);
    EXPECT_EQ(lexographical_max(&a, &c).v, 0x80000000u);
    // The state decides before the weight: d wins with weight 0 against 0x80000000.
    EXPECT_EQ(lexographical_max(&c, &d).s, 1);
    EXPECT_EQ(lexographical_max(&a, &a).i, 0);
}

TYPED_TEST(host_csr_amg_kernels, older_integer_kernels)
{
    using T = typename TypeParam::value_type;

    // strength: couplings exactly on the threshold are weak
    {
        const auto A = strength_example<T>().host_csr();
        HostVector<int> conn(descriptor());
        ASSERT_TRUE(A->AMGConnect(T(0.25), &conn));
        // A coupling is strong if its square exceeds eps * eps times both diagonals. With 0.25,
        // entry (0, 1) gives 1 against 0.0625 * 16 = 1 and (0, 2) gives 0.25 against 0.25, both
        // ties and so weak; (1, 2) gives 4 against 0.25. With 0.2 the limits fall to 0.64 and 0.16
        // and these couplings become strong.
        EXPECT_EQ(values_of(conn), (std::vector<int>{0, 0, 0, 0, 0, 1, 0, 1, 0}));
        ASSERT_TRUE(A->AMGConnect(T(0.2), &conn));
        EXPECT_EQ(values_of(conn), (std::vector<int>{0, 1, 1, 1, 0, 1, 1, 1, 0}));
    }
    // greedy: node 3 takes node 2 back from the first aggregate
    {
        const Csr<T> ref = band<T>(5, 1, false);
        const auto A = ref.host_csr();
        std::vector<int> strong;
        for(bool f : off_diagonal(ref))
        {
            // The older kernels read the connections as int, the newer ones as bool, hence the
            // copy.
            strong.push_back(f ? 1 : 0);
        }
        HostVector<int> agg(descriptor());
        ASSERT_TRUE(A->AMGAggregate(*host_of(strong), &agg));
        // Node 3 opens the second aggregate with its neighbours 2 and 4, which leaves the first
        // one with nodes 0 and 1.
        EXPECT_EQ(values_of(agg), (std::vector<int>{0, 0, 1, 1, 1}));
    }
    // one-call PMIS: four disjoint three-node paths give one aggregate each
    {
        Csr<T> ref(12);
        for(int p = 0; p < 4; ++p)
        {
            const Csr<T> part = band<T>(3, 1, false);
            for(int i = 0; i < 3; ++i)
            {
                for(int32_t k = part.row_offset[i]; k < part.row_offset[i + 1]; ++k)
                {
                    // Columns are shifted by 3 * p, while the rows follow from the order of the
                    // end_row calls. This puts four copies of the path on the block diagonal with
                    // no coupling between them.
                    ref.add(3 * p + part.col[k], part.val[k]);
                }
                ref.end_row();
            }
        }
        std::vector<int> strong;
        for(bool f : off_diagonal(ref))
        {
            strong.push_back(f ? 1 : 0);
        }
        HostVector<int> agg(descriptor());
        ASSERT_TRUE(ref.host_csr()->AMGPMISAggregate(*host_of(strong), &agg));
        // Whichever node of a path becomes the root, the other two are at most two edges away, so
        // the outcome does not hinge on the weights. The numbers follow the order of the rows.
        EXPECT_EQ(values_of(agg), (std::vector<int>{0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3}));
    }
    // tentative prolongation of negative aggregates only: one empty column
    {
        const auto A = band<T>(3, 1, false).host_csr();
        HostMatrixCSR<T> P(descriptor());
        ASSERT_TRUE(A->AMGAggregation(*host_of(std::vector<int>{-2, -1, -2}), &P));
        const Csr<T> p = csr_of(P);
        EXPECT_EQ(p.n, 3);
        // The largest aggregate number is -1, which plus one would give zero columns; one column
        // is expected even so.
        EXPECT_EQ(p.m, 1);
        EXPECT_EQ(p.nnz(), 0);
    }
}

TYPED_TEST(host_csr_amg_kernels, smoothed_prolongation_of_the_tridiagonal_example)
{
    using T = typename TypeParam::value_type;

    const Csr<T> ref = Tridiagonal<T>(4);
    const Csr<T> A = transformed(ref, [](int i, int j, T v) { return i == j ? T(2) : v; });
    const std::vector<int64_t> agg64 = {0, 0, 1, 1};
    const std::vector<int> agg = {0, 0, 1, 1};
    const double relax = 2.0 / 3.0;

    struct Case
    {
        std::vector<bool> strong;
        int lumping;
        std::vector<T> dense_P;
    };
    std::vector<bool> weak_12 = off_diagonal(A);
    // Only the direction from row 1 to column 2 becomes weak. Entry (2, 1) stays strong, so row 2
    // keeps its weight of one third for aggregate 0 in each case.
    weak_12[position(A, 1, 2)] = false;
    const T third = T(1) / T(3);
    // Values are 4 x 2 by rows. Row 1 has diagonal 2 and a weak -1. Lumping 0 adds it, 2 - 1 = 1,
    // and aggregate 0 gets 1/3 from the node itself plus 2/3 from its neighbour, together 1.
    // Lumping 1 subtracts it, 2 + 1 = 3, and the neighbour's part shrinks to 2/9, together 5/9.
    const std::vector<Case> cases = {
        {off_diagonal(A), 0, {2 * third, 0, 2 * third, third, third, 2 * third, 0, 2 * third}},
        {weak_12, 0, {2 * third, 0, T(1), 0, third, 2 * third, 0, 2 * third}},
        {weak_12, 1, {2 * third, 0, T(5) / T(9), 0, third, 2 * third, 0, 2 * third}},
    };
    for(size_t c = 0; c < cases.size(); ++c)
    {
        SCOPED_TRACE("case " + std::to_string(c));
        std::vector<int> conn;
        for(bool f : cases[c].strong)
        {
            conn.push_back(f ? 1 : 0);
        }
        HostMatrixCSR<T> P(descriptor());
        ASSERT_TRUE(A.host_csr()->AMGSmoothedAggregation(static_cast<T>(relax), *host_of(agg), *host_of(conn), &P, cases[c].lumping));
        const Csr<T> result = csr_of(P);
        expect_near(dense(result), cases[c].dense_P, 2 * tol<T>());
        // A second check against the reference routine, which also compares the result as a sparse
        // matrix.
        expect_near(result, smoothed_prolongation(A, cases[c].strong, agg64, relax, cases[c].lumping), tol<T>());
    }
}

TYPED_TEST(host_csr_amg_kernels, two_phase_prolongations_match_the_single_call)
{
    using T = typename TypeParam::value_type;

    const Csr<T> ref = grid<T>(7, 6, 1.0, 0.5, true);
    const auto A = ref.host_csr();
    const std::vector<bool> strong = sa_strength(ref, 0.08);
    HostVector<int64_t> agg(descriptor());
    HostVector<int64_t> roots(descriptor());
    agg.Allocate(ref.n);
    roots.Allocate(ref.n);
    ASSERT_TRUE(A->AMGGreedyAggregate(*host_flags(strong), &agg, &roots));
    const std::vector<int64_t> a = values_of(agg);
    const std::vector<int64_t> r = values_of(roots);
    expect_valid_aggregation(ref, strong, a, r);

    // Empty ghost matrix and empty global map: the whole matrix is local, so the ghost outputs
    // below are passed as null.
    HostMatrixCSR<T> none(descriptor());
    HostVector<int64_t> no_l2g(descriptor());
    for(const int lumping : {0, 1})
    {
        SCOPED_TRACE("lumping " + std::to_string(lumping));
        HostVector<int> f2c(descriptor());
        // One more than the rows, since the last element holds the number of coarse columns.
        f2c.Allocate(ref.n + 1);
        HostMatrixCSR<T> Pi(descriptor());
        // The counting call has to come first: it sets up f2c and the row structure of Pi, and the
        // fill call takes both.
        ASSERT_TRUE(A->AMGSmoothedAggregationProlongNnz(0, ref.n, *host_flags(strong), agg, roots, none, &f2c, &Pi, nullptr));
        ASSERT_TRUE(A->AMGSmoothedAggregationProlongFill(0, ref.n, lumping, T(2.0 / 3.0), *host_flags(strong), agg, roots, no_l2g, f2c, none, &Pi, nullptr, nullptr));

        std::vector<int> agg32(a.begin(), a.end());
        std::vector<int> conn;
        for(bool f : strong)
        {
            conn.push_back(f ? 1 : 0);
        }
        HostMatrixCSR<T> P(descriptor());
        ASSERT_TRUE(A->AMGSmoothedAggregation(T(2.0 / 3.0), *host_of(agg32), *host_of(conn), &P, lumping));
        // A tolerance of zero: both paths must agree in structure and to the last digit, for
        // either kind of lumping.
        expect_near(csr_of(Pi), csr_of(P), 0.0);
    }

    // local coarse columns follow the roots' rows, not the aggregate numbers
    {
        const auto B = band<T>(6, 1, false).host_csr();
        HostVector<int> f2c(descriptor());
        f2c.Allocate(7);
        HostMatrixCSR<T> Pi(descriptor());
        // The first three rows belong to aggregate 3 with root 2, the others to aggregate 0 with
        // root 5. Numbering columns by aggregate would send the first rows to column 3 of a matrix
        // that has two.
        const auto a2 = host_of(std::vector<int64_t>{3, 3, 3, 0, 0, 0});
        const auto r2 = host_of(std::vector<int64_t>{2, 2, 2, 5, 5, 5});
        ASSERT_TRUE(B->AMGUnsmoothedAggregationProlongNnz(0, 6, *a2, *r2, none, &f2c, &Pi, nullptr));
        ASSERT_TRUE(B->AMGUnsmoothedAggregationProlongFill(0, 6, *a2, *r2, f2c, none, &Pi, nullptr, nullptr));
        // Element i counts the root rows before row i. Root 2 raises the count from row 3 on and
        // root 5 raises the final element to 2, so root 2 owns column 0 and root 5 column 1.
        EXPECT_EQ(values_of(f2c), (std::vector<int>{0, 0, 0, 1, 1, 1, 2}));
        expect_near(csr_of(Pi), rows_of<T>(2, {{{0, 1}}, {{0, 1}}, {{0, 1}}, {{1, 1}}, {{1, 1}}, {{1, 1}}}), 0.0);
    }
}

TYPED_TEST(host_csr_amg_kernels, ghost_parts_and_boundary_packing)
{
    using T = typename TypeParam::value_type;

    // two local nodes; ghost node 0 is coupled to both, ghost node 1 to row 1 only
    const Csr<T> local = rows_of<T>(2, {{{0, 4}, {1, -1}}, {{0, -1}, {1, 4}}});
    const Csr<T> gst = rows_of<T>(2, {{{0, -2}}, {{0, -0.1}, {1, -3}}});
    const auto A = local.host_csr();
    const auto G = gst.host_csr();
    // Two local diagonals followed by those of ghosts 0 and 1; ghost g is found at index 2 + g.
    const auto diag = host_of(std::vector<T>{T(4), T(4), T(2), T(4)});
    const auto l2g = host_of(std::vector<int64_t>{10, 3});

    // ghost flags follow the local ones and use the ghost diagonals
    const auto conn = host_flags(std::vector<bool>(7, true));
    // The seven flags, four local and three ghost, begin as true, so the kernel has to clear the
    // weak ones and cannot leave them untouched.
    ASSERT_TRUE(A->AMGComputeStrongConnections(T(0.25), *diag, *l2g, conn.get(), *G));
    const std::vector<bool> flags = values_of(*conn);
    // 1 > 0.0625 * 16 fails: the local couplings are weak; ghost 0 of row 0:
    // 4 > 0.0625 * 4 * 2; ghost 0 of row 1: 0.01 < 0.5; ghost 1 of row 1: 9 > 1
    EXPECT_EQ(flags, (std::vector<bool>{false, false, false, false, true, false, true}));

    // packing: strong neighbours of the boundary rows as global indices
    const auto boundary = host_of(std::vector<int>{1, 0});
    HostVector<int> row_nnz(descriptor());
    row_nnz.Allocate(2);
    ASSERT_TRUE(A->AMGBoundaryNnz(*boundary, *conn, *G, &row_nnz));
    // Boundary order is row 1, then row 0. Row 1 has its strong ghost 1 and row 0 its strong ghost
    // 0; local couplings are weak and add nothing.
    EXPECT_EQ(values_of(row_nnz), (std::vector<int>{1, 1}));
    const auto ptr = host_of(std::vector<int>{0, 1, 2});
    HostVector<int64_t> cols(descriptor());
    cols.Allocate(2);
    ASSERT_TRUE(A->AMGExtractBoundary(100, *boundary, *l2g, *conn, *G, *ptr, &cols));
    // Ghost 1 of row 1 maps to 3 and ghost 0 of row 0 to 10. The first argument, 100, is the
    // global number of local node 0; it leaves no trace here because no local neighbour is strong.
    EXPECT_EQ(values_of(cols), (std::vector<int64_t>{3, 10}));

    const auto max_state = host_of(std::vector<int>{0, 0, 1, -1});
    const auto hash = host_of(std::vector<int>{5, 6, 7, 8});
    HostVector<int> bnd_state(descriptor());
    HostVector<int> bnd_hash(descriptor());
    bnd_state.Allocate(2);
    bnd_hash.Allocate(2);
    ASSERT_TRUE(A->AMGExtractBoundaryState(*ptr, *conn, *max_state, *hash, &bnd_state, &bnd_hash, 0, *boundary, *G));
    // States and hashes are read at 2 + ghost, so row 1 picks index 3 and row 0 index 2, in the
    // same slots as the packed columns.
    EXPECT_EQ(values_of(bnd_state), (std::vector<int>{-1, 1}));
    EXPECT_EQ(values_of(bnd_hash), (std::vector<int>{8, 7}));

    // offsets that fall, or a row with more strong neighbours than its slot:
    // refused before anything is written past the packed arrays
    struct BadOffsets
    {
        std::vector<int> ptr;
        int64_t out_size;
        const char* text;
    };
    // The texts are regular expressions, hence the escaped brackets and plus sign. In {5, 6, 2}
    // the last offset matches the output size and just the fall from 6 to 2 betrays it. In {0, 1,
    // 1} the offsets are in order, but the second boundary row has one strong neighbour and a slot
    // of length zero, which can be noticed only while packing.
    for(const BadOffsets& bad : {BadOffsets{{5, 6, 2}, 2, "ptr\\[r\\] <= ptr\\[r \\+ 1\\]"},
                                 BadOffsets{{-1, 0, 2}, 2, "ptr\\[0\\] >= 0"},
                                 BadOffsets{{0, 1, 1}, 1, "idx < end"}})
    {
        SCOPED_TRACE(bad.text);
        const auto bad_ptr = host_of(bad.ptr);
        EXPECT_DEATH(
            {
                death_test_watchdog(60);
                HostVector<int64_t> out(descriptor());
                out.Allocate(bad.out_size);
                A->AMGExtractBoundary(100, *boundary, *l2g, *conn, *G, *bad_ptr, &out);
            },
            bad.text);
        // The state extraction uses the same offsets to place its results and must refuse the same
        // three cases.
        EXPECT_DEATH(
            {
                death_test_watchdog(60);
                HostVector<int> out_state(descriptor());
                HostVector<int> out_hash(descriptor());
                out_state.Allocate(bad.out_size);
                out_hash.Allocate(bad.out_size);
                A->AMGExtractBoundaryState(*bad_ptr, *conn, *max_state, *hash, &out_state,
                                           &out_hash, 0, *boundary, *G);
            },
            bad.text);
    }

    // initial state counts ghost flags; a -1 node joins the ghost root of
    // the smaller global index over a local root
    HostVector<int> state(descriptor());
    HostVector<int> h(descriptor());
    state.Allocate(4);
    h.Allocate(4);
    ASSERT_TRUE(A->AMGPMISInitializeState(100, *conn, &state, &h, *G));
    // Both local nodes have weak local couplings, so state 0 here rests on their strong ghost
    // couplings. The hash is taken of the global index, 100 for node 0, and not of the local one.
    EXPECT_EQ(values_of(state)[0], 0);
    EXPECT_EQ(values_of(state)[1], 0);
    EXPECT_EQ(values_of(h)[0], static_cast<int>(hash1(100)));

    const Csr<T> pair = rows_of<T>(2, {{{0, 4}, {1, -1}}, {{0, -1}, {1, 4}}});
    const Csr<T> pair_gst = rows_of<T>(1, {{{0, -1}}, {}});
    const auto all = host_flags(std::vector<bool>{false, true, true, false, true});
    for(const int64_t ghost_root : {int64_t(50), int64_t(150)})
    {
        SCOPED_TRACE("ghost root " + std::to_string(ghost_root));
        // Node 0 is undecided, node 1 is a root, and the third element is the ghost, also a root.
        // Node 0 is strongly coupled to both.
        const auto s = host_of(std::vector<int>{-1, 1, 1});
        const auto ms = host_of(std::vector<int>{-1, 1, 1});
        // The -9 is a placeholder that must be overwritten by the joined aggregate, 0 from node 1
        // or 4 from the ghost.
        const auto agg = host_of(std::vector<int64_t>{-9, 0, 4});
        const auto roots = host_of(std::vector<int64_t>{-1, 101, ghost_root});
        ASSERT_TRUE(pair.host_csr()->AMGPMISAddUnassignedNodesToAggregations(100, *all, *s, *host_of(std::vector<int64_t>{ghost_root}), ms.get(), agg.get(), roots.get(), *pair_gst.host_csr()));
        // Local node 1 has the global index 101. The ghost root 50 is smaller and wins with
        // aggregate 4; at 150 the local root wins with aggregate 0. The decision must not depend
        // on local neighbours being visited first.
        const bool ghost_wins = ghost_root < 101;
        EXPECT_EQ(values_of(*agg)[0], ghost_wins ? 4 : 0);
        EXPECT_EQ(values_of(*roots)[0], ghost_wins ? ghost_root : 101);
        // Joining also lifts the node's state from -1 to that of the root it joined.
        EXPECT_EQ(values_of(*ms)[0], 1);
    }
}

TYPED_TEST(host_csr_amg_kernels, classical_and_pmis_splittings)
{
    using T = typename TypeParam::value_type;

    struct Case
    {
        std::string name;
        Csr<T> A;
        std::vector<int> cf;
        // the last undecided points become coarse together, strongly coupled or not
        bool independent;
    };
    Csr<T> complete(4);
    for(int i = 0; i < 4; ++i)
    {
        for(int j = 0; j < 4; ++j)
        {
            complete.add(j, i == j ? T(3) : T(-1));
        }
        complete.end_row();
    }
    // In a splitting 1 stands for coarse and 2 for fine. In the nine rows points 0 and 1 depend
    // strongly on 2 (1 against 0.25 * 1, while 0.1 is weak), yet these three all end coarse, so
    // the independence check is left out. In the complete graph a single coarse point serves the
    // other three.
    const std::vector<Case> cases = {
        {"path", transformed(Tridiagonal<T>(7), [](int i, int j, T v) { return i == j ? T(2) : v; }), {2, 1, 2, 1, 2, 1, 2}, true},
        {"nine rows", rows_of<T>(9, {{{0, 3}, {2, -1}, {4, -0.1}, {5, -0.1}, {6, -0.1}},
                                     {{1, 2}, {2, -1}, {7, -0.1}, {8, -0.1}},
                                     {{0, -0.1}, {1, -0.1}, {2, 2}, {3, -1}},
                                     {{2, 0.5}, {3, 1}},
                                     {{0, -1}, {4, 1}},
                                     {{0, -1}, {5, 1}},
                                     {{0, -1}, {6, 1}},
                                     {{1, -1}, {7, 1}},
                                     {{1, -1}, {8, 1}}}), {1, 1, 1, 2, 2, 2, 2, 2, 2}, false},
        {"complete graph", complete, {2, 2, 2, 1}, true},
    };
    for(const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HostVector<int> cf(descriptor());
        HostVector<bool> S(descriptor());
        ASSERT_TRUE(c.A.host_csr()->RSCoarsening(0.25f, &cf, &S));
        EXPECT_EQ(values_of(cf), c.cf);
        EXPECT_EQ(values_of(S), rs_strength(c.A, 0.25));
        if(c.independent)
        {
            expect_valid_splitting(c.A, values_of(S), values_of(cf));
        }
    }

    // the PMIS loop on the seven-point path
    const Csr<T> path = cases[0].A;
    const auto A = path.host_csr();
    HostMatrixCSR<T> none(descriptor());
    HostVector<bool> S(descriptor());
    HostVector<float> omega(descriptor());
    // Strength has one flag per stored entry, the measure one value per node.
    S.Allocate(path.nnz());
    omega.Allocate(path.n);
    ASSERT_TRUE(A->RSPMISStrongInfluences(0.25f, &S, &omega, 0, none));
    // A measure is the number of points a node strongly influences plus its hash in [0, 1): the
    // ends count 1 and the inner nodes 2, as in 1 + 0.468012 for node 0 and 2 + 0.3585585 for node
    // 1. The fraction breaks ties between equal counts.
    const std::vector<float> measures = {1.4680120f, 2.3585584f, 2.7171175f, 2.0756817f, 2.4342368f, 2.7928021f, 1.1513562f};
    const std::vector<float> w = values_of(omega);
    for(int i = 0; i < path.n; ++i)
    {
        EXPECT_FLOAT_EQ(w[i], measures[i]) << "node " << i;
    }
    HostVector<int> cf(descriptor());
    HostVector<bool> marked(descriptor());
    cf.Allocate(path.n);
    marked.Allocate(path.n);
    int passes = 0;
    bool undecided = true;
    // The bound ends the loop if the points do not settle; passes would then be 10 and fail the
    // check below.
    while(undecided && passes < 10)
    {
        // The order matters: nodes are first proposed as coarse and marked, then the correction
        // reads the marks to withdraw proposals beaten by a strong neighbour, and only the
        // survivors turn their neighbours fine.
        ASSERT_TRUE(A->RSPMISUnassignedToCoarse(&cf, &marked, omega));
        ASSERT_TRUE(A->RSPMISCorrectCoarse(&cf, S, marked, omega, none));
        ASSERT_TRUE(A->RSPMISCoarseEdgesToFine(&cf, S, none));
        ASSERT_TRUE(A->RSPMISCheckUndecided(undecided, cf));
        ++passes;
    }
    // Pass 1 keeps the local maxima 2 (2.717) and 5 (2.793) and makes 1, 3, 4 and 6 fine. Node 0
    // lost to node 1, which is now fine, so node 0 becomes coarse in pass 2.
    EXPECT_EQ(passes, 2);
    EXPECT_EQ(values_of(cf), (std::vector<int>{1, 2, 1, 2, 2, 1, 2}));
}

TYPED_TEST(host_csr_amg_kernels, extended_interpolation_of_the_six_point_example)
{
    using T = typename TypeParam::value_type;

    const std::vector<int> cf = {1, 2, 2, 1, 2, 1};
    // Pairs are row and column. The coarse rows 0, 3 and 5 have none, since they are not
    // interpolated.
    const std::vector<std::pair<int, int>> strong = {{1, 0}, {1, 2}, {2, 0}, {2, 3}, {4, 3}, {4, 5}};
    struct Case
    {
        std::string name;
        Csr<T> A;
        bool FF1;
        bool strong_diagonal;
        Csr<T> P;
    };
    // Row 1 has a strong fine neighbour 2 with coupling -1. Entries of row 2 with the sign of its
    // diagonal take no share, so all of -1 goes to point 3: 0.5 - 1 = -0.5. Over the diagonal 1.5
    // the weights are 1/1.5 = 2/3 and 0.5/1.5 = 1/3. In row 2 the weak 0.25 joins the diagonal,
    // 1.25 + 0.25 = 1.5, which gives -1/3 and 4/3.
    const Csr<T> expected = rows_of<T>(3, {{{0, 1}}, {{0, 2 / 3.0}, {1, 1 / 3.0}}, {{0, -1 / 3.0}, {1, 4 / 3.0}}, {{1, 1}}, {{1, 2}, {2, -1}}, {{2, 1}}});
    // With FF1, row 1 does not reach point 3 through node 2, with which it shares coarse point 0.
    // The weak 0.5 goes to the diagonal, and so does the -1, as no entry of row 2 can take it: 1.5
    // + 0.5 - 1 = 1, which leaves weight 1 on point 0.
    const Csr<T> expected_ff1 = rows_of<T>(3, {{{0, 1}}, {{0, 1}}, {{0, -1 / 3.0}, {1, 4 / 3.0}}, {{1, 1}}, {{1, 2}, {2, -1}}, {{2, 1}}});
    // The variants that keep the expected weights change what must not matter: the overall sign of
    // a row, flags on the diagonal and the order of entries within a row.
    const std::vector<Case> cases = {
        {"as given", extpi_example<T>(), false, false, expected},
        {"row 2 negated", transformed(extpi_example<T>(), [](int i, int, T v) { return i == 2 ? -v : v; }), false, false, expected},
        {"strong diagonals", extpi_example<T>(), false, true, expected},
        {"FF1", extpi_example<T>(), true, false, expected_ff1},
        {"rows reversed", unsorted(extpi_example<T>()), false, false, expected},
    };
    HostMatrixCSR<T> none(descriptor());
    HostVector<int64_t> no_l2g(descriptor());
    HostVector<int> no_int(descriptor());
    HostVector<T> no_val(descriptor());
    for(const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<int, int>> entries = strong;
        if(c.strong_diagonal)
        {
            for(int i = 0; i < 6; ++i)
            {
                entries.push_back({i, i});
            }
        }
        const auto S = host_flags(flags_at(c.A, entries));
        const auto CF = host_of(cf);
        const auto A = c.A.host_csr();
        HostVector<int> f2c(descriptor());
        f2c.Allocate(7);
        HostMatrixCSR<T> Pi(descriptor());
        ASSERT_TRUE(A->RSExtPIProlongNnz(0, 6, c.FF1, no_l2g, *CF, *S, none, no_int, no_l2g, &f2c, &Pi, nullptr));
        // The coarse points 0, 3 and 5 raise the running count, so they become columns 0, 1 and 2,
        // and the last element gives the number of columns.
        EXPECT_EQ(values_of(f2c), (std::vector<int>{0, 1, 1, 1, 2, 2, 3}));
        ASSERT_TRUE(A->RSExtPIProlongFill(0, 6, c.FF1, no_l2g, f2c, *CF, *S, none, no_int, no_l2g, no_int, no_l2g, no_val, &Pi, nullptr, nullptr));
        expect_near(csr_of(Pi), c.P, 4 * tol<T>());
    }

    // the boundary lists: strong points that are not fine, interior before ghost
    const auto A = extpi_example<T>().host_csr();
    // Row 1 is coupled to ghost 0 and row 2 to ghost 1, which is why two ghost flags are appended
    // after the local ones.
    const Csr<T> gst = rows_of<T>(2, {{}, {{0, -1}}, {{1, -1}}, {}, {}, {}});
    std::vector<bool> flags = flags_at(extpi_example<T>(), strong);
    flags.push_back(true);
    flags.push_back(true);
    const auto S = host_flags(flags);
    const auto CF = host_of(std::vector<int>{1, 2, 0, 1, 2, 1, 1, 2});
    const auto boundary = host_of(std::vector<int>{2, 1});
    HostVector<int> row_nnz(descriptor());
    row_nnz.Allocate(2);
    ASSERT_TRUE(A->RSExtPIBoundaryNnz(*boundary, *CF, *S, *gst.host_csr(), &row_nnz));
    // Point 2 is neither coarse nor fine here and counts because the test is for not fine. Row 2
    // has points 0 and 3, while its ghost 1 is fine and drops out; row 1 has points 0 and 2 and
    // the coarse ghost 0.
    EXPECT_EQ(values_of(row_nnz), (std::vector<int>{2, 3}));
    HostVector<int64_t> cols(descriptor());
    cols.Allocate(5);
    ASSERT_TRUE(A->RSExtPIExtractBoundary(10, *boundary, *host_of(std::vector<int64_t>{40, 50}), *CF, *S, *gst.host_csr(), *host_of(std::vector<int>{0, 2, 5}), &cols));
    // Local points are shifted by 10 and ghosts go through the map, so row 2 packs 10, 13 and row
    // 1 packs 10, 12, 40. The offsets 0, 2, 5 are the counts above summed up.
    EXPECT_EQ(values_of(cols), (std::vector<int64_t>{10, 13, 10, 12, 40}));
}

TYPED_TEST(host_csr_amg_kernels, truncation_and_matrix_product_interpolation)
{
    using T = typename TypeParam::value_type;

    // truncation keeps row sums and the largest entries, in storage order
    {
        auto P = rows_of<T>(5, {{{0, 0.4}, {1, -0.05}, {2, 0.3}, {3, 0.2}, {4, 0.15}}, {{0, -0.2}, {1, 0.6}, {3, 0.5}, {4, 0.1}}, {{0, 0.7}, {1, 0.3}}, {{2, 1}}}).host_csr();
        ASSERT_TRUE(P->RSInterpolationTruncation(0.25f, 2));
        // Row 0 has the limit 0.25 * 0.4 = 0.1, which removes -0.05, and the cap of two then keeps
        // 0.4 and 0.3. The full row sums to 1, so both are divided by 0.7. Row 1 keeps 0.6 and 0.5
        // and divides by 1.1, the dropped -0.2 counting in the sum. The last two rows already fit
        // and stay as they are.
        expect_near(csr_of(*P), rows_of<T>(5, {{{0, 4 / 7.0}, {2, 3 / 7.0}}, {{1, 6 / 11.0}, {3, 5 / 11.0}}, {{0, 0.7}, {1, 0.3}}, {{2, 1}}}), 4 * tol<T>());
    }

    // both matrix-product variants, W = A_FF A_FC
    struct Case
    {
        std::string name;
        Csr<T> A;
        std::vector<int> cf;
        std::vector<bool> S;
        Csr<T> Ppi;
        Csr<T> Ppe;
    };
    // Row 1 stores no diagonal entry and has to be treated as if it held zero there.
    const Csr<T> four = rows_of<T>(4, {{{0, 2}, {1, -1}}, {{0, -1}, {2, -1}}, {{1, -1}, {2, 3}, {3, -1}}, {{2, -1}, {3, 2}}});
    // Row 1 shares its coupling -1 to point 2 equally between point 3 and itself, -0.5 each. Its
    // diagonal becomes 0 - 0.5, so the weights are -2 and -1: negative weights are valid results
    // here.
    const Csr<T> four_P = rows_of<T>(2, {{{0, 1}}, {{0, -2}, {1, -1}}, {{0, 0.2}, {1, 0.4}}, {{1, 1}}});
    const Csr<T> five = rows_of<T>(5, {{{0, 2}, {2, -1}}, {{0, -1}, {1, 4}, {2, -2}}, {{0, -1}, {1, -1}, {2, 5}, {3, -2}, {4, -1}}, {{2, -1}, {3, 3}, {4, -1}}, {{3, -1}, {4, 2}}});
    auto rows_strong = [](const Csr<T>& A, int first, int last) {
        std::vector<bool> s(A.nnz(), false);
        for(int i = first; i <= last; ++i)
        {
            for(int32_t k = A.row_offset[i]; k < A.row_offset[i + 1]; ++k)
            {
                // Diagonal entries are not strong, and rows outside first to last, the coarse ones
                // in these examples, keep false throughout.
                s[k] = A.col[k] != i;
            }
        }
        return s;
    };
    // Row 1 of the five points under ext+i splits -2 into three parts of -2/3, for points 0, 4 and
    // itself: the diagonal is 4 - 2/3 = 10/3 and the weights are (5/3)/(10/3) = 0.5 and 0.2. Row 1
    // of the six points differs from the extended test above: the weak 0.5 goes to the diagonal,
    // which becomes 2, and row 2 shares by its signed values 0.5 and -2, giving 1/3 and 2/3.
    const std::vector<Case> cases = {
        {"four points", four, {1, 2, 2, 1}, rows_strong(four, 1, 2), four_P, four_P},
        {"five points", five, {1, 2, 2, 2, 1}, rows_strong(five, 1, 3),
         rows_of<T>(2, {{{0, 1}}, {{0, 0.5}, {1, 0.2}}, {{0, 0.4}, {1, 0.6}}, {{0, 0.1}, {1, 0.5}}, {{1, 1}}}),
         rows_of<T>(2, {{{0, 1}}, {{0, 0.5}, {1, 2 / 11.0}}, {{0, 0.4}, {1, 0.6}}, {{0, 1 / 9.0}, {1, 0.5}}, {{1, 1}}})},
        {"six points", extpi_example<T>(), {1, 2, 2, 1, 2, 1}, flags_at(extpi_example<T>(), {{1, 0}, {1, 2}, {2, 0}, {2, 3}, {4, 3}, {4, 5}}),
         rows_of<T>(3, {{{0, 1}}, {{0, 1 / 3.0}, {1, 2 / 3.0}}, {{0, -1 / 3.0}, {1, 4 / 3.0}}, {{1, 1}}, {{1, 2}, {2, -1}}, {{2, 1}}}),
         rows_of<T>(3, {{{0, 1}}, {{0, 1 / 3.0}, {1, 2 / 3.0}}, {{0, -1 / 3.0}, {1, 4 / 3.0}}, {{1, 1}}, {{1, 2}, {2, -1}}, {{2, 1}}})},
    };
    for(const Case& c : cases)
    {
        for(const bool ext_pe : {false, true})
        {
            SCOPED_TRACE(c.name + (ext_pe ? ", ext+e" : ", ext+i"));
            const auto A = c.A.host_csr();
            const auto cf = host_of(c.cf);
            HostVector<int> f2c(descriptor());
            HostVector<int> f2f(descriptor());
            f2c.Allocate(c.A.n + 1);
            f2f.Allocate(c.A.n + 1);
            HostMatrixCSR<T> FF(descriptor());
            HostMatrixCSR<T> FC(descriptor());
            // The split gives the two maps as well as the blocks; scaling and assembly read them
            // to find a fine point's row or a coarse point's column.
            ASSERT_TRUE(A->RSMMExtPISplit(*cf, *host_flags(c.S), &f2c, &f2f, &FF, &FC));
            if(ext_pe)
            {
                // This variant takes both blocks for writing, the other one just the fine-fine
                // block. In either case scaling has to precede the product.
                ASSERT_TRUE(A->RSMMExtPEScale(*cf, f2f, &FC, &FF));
            }
            else
            {
                ASSERT_TRUE(A->RSMMExtPIScale(*cf, f2f, FC, &FF));
            }
            HostMatrixCSR<T> W(descriptor());
            ASSERT_TRUE(W.MatMatMult(FF, FC));
            HostMatrixCSR<T> P(descriptor());
            // The product has rows for fine points alone; assembly puts them back in place and
            // gives each coarse point its unit row.
            ASSERT_TRUE(A->RSMMExtPIAssembleP(*cf, f2c, f2f, W, &P));
            // The product need not come out in column order, while the expected rows are written
            // with ascending columns.
            ASSERT_TRUE(P.Sort());
            expect_near(csr_of(P), ext_pe ? c.Ppe : c.Ppi, 8 * tol<T>());
        }
    }
}

TYPED_TEST(host_csr_amg_kernels, renumbering_of_distributed_blocks)
{
    using T = typename TypeParam::value_type;

    // ghost entries of global columns 7, 3, 7; received 5, 12, 3, 20; owned [4, 10)
    {
        const auto G = rows_of<T>(3, {{{0, 1}, {1, 1}}, {{2, 1}}}).host_csr();
        HostVector<int> merged(descriptor());
        HostVector<int64_t> mapping(descriptor());
        HostVector<int> local_col(descriptor());
        local_col.Allocate(4);
        ASSERT_TRUE(G->CombineAndRenumber(6, 4, 4, 10, *host_of(std::vector<int64_t>{7, 3, 7}), *host_of(std::vector<int64_t>{5, 12, 3, 20}), &merged, &mapping, &local_col));
        // The mapping holds the distinct ghost and unowned received columns in ascending order.
        // Column 7 is within the owned range but is kept because it comes from a ghost entry; the
        // range is applied to received columns, where it removes 5.
        EXPECT_EQ(values_of(mapping), (std::vector<int64_t>{3, 7, 12, 20}));
        // Positions in the mapping: 7, 3, 7 give 1, 0, 1, then the unowned received columns 12, 3,
        // 20 give 2, 0, 3.
        EXPECT_EQ(values_of(merged), (std::vector<int>{1, 0, 1, 2, 0, 3}));
        // The owned column 5 becomes 5 - 4 = 1. The others are placed behind the 6 interior
        // columns by their position in the mapping: 12 gives 6 + 2 = 8, 3 gives 6 and 20 gives 9.
        EXPECT_EQ(values_of(local_col), (std::vector<int>{1, 8, 6, 9}));

        // every received column owned and no ghost entry: nothing to merge
        HostMatrixCSR<T> empty(descriptor());
        HostVector<int> merged2(descriptor());
        HostVector<int64_t> mapping2(descriptor());
        HostVector<int> local2(descriptor());
        local2.Allocate(2);
        ASSERT_TRUE(empty.CombineAndRenumber(6, 2, 4, 10, *host_of(std::vector<int64_t>{}), *host_of(std::vector<int64_t>{4, 9}), &merged2, &mapping2, &local2));
        EXPECT_EQ(mapping2.GetSize(), 0);
        EXPECT_EQ(merged2.GetSize(), 0);
        // 4 and 9 are the first and last owned columns of the half-open range, so both ends are
        // tried.
        EXPECT_EQ(values_of(local2), (std::vector<int>{0, 5}));
    }
    // split: interior columns below nrow, the rest shifted into the ghost block
    {
        const auto A = rows_of<T>(4, {{{0, 1}, {3, 2}, {1, 3}}, {{2, 4}, {1, 5}}}).host_csr();
        HostMatrixCSR<T> I(descriptor());
        HostMatrixCSR<T> G(descriptor());
        ASSERT_TRUE(A->SplitInteriorGhost(&I, &G));
        expect_near(csr_of(I), rows_of<T>(2, {{{0, 1}, {1, 3}}, {{1, 5}}}), 0.0);
        // With two rows, columns 2 and 3 become ghost columns 0 and 1. Entries keep their order
        // within a row, as row 0 shows with its ghost entry between two interior ones.
        expect_near(csr_of(G), rows_of<T>(2, {{{1, 2}}, {{0, 4}}}), 0.0);
    }
    // renumbering: ranks of the global columns, the count of distinct ones
    {
        auto A = rows_of<T>(50, {{{0, 1}, {1, 2}}, {{2, 3}, {3, 4}}}).host_csr();
        ASSERT_TRUE(A->RenumberGlobalToLocal(*host_of(std::vector<int64_t>{40, 10, 40, 25})));
        const Csr<T> r = csr_of(*A);
        // Sorted without repeats the global columns are 10, 25, 40, so 40 becomes 2 in both
        // places, and the width shrinks from 50 to 3.
        EXPECT_EQ(r.col, (std::vector<int32_t>{2, 0, 2, 1}));
        EXPECT_EQ(r.m, 3);
        HostMatrixCSR<T> empty(descriptor());
        empty.AllocateCSR(0, 2, 5);
        ASSERT_TRUE(empty.RenumberGlobalToLocal(*host_of(std::vector<int64_t>{})));
        // With no entries there is nothing to count, and the old width of 5 has to remain instead
        // of becoming 0.
        EXPECT_EQ(empty.GetN(), 5);
    }
}

// The device kernels are the host's: equal results bit for bit.
template <typename P> class host_csr_amg_kernels_device : public TypedBackendTest<P>
{
};

using host_csr_amg_kernels_device_cases = testing::Types<VQ_A(float), VQ_A(double)>;
TYPED_TEST_SUITE(host_csr_amg_kernels_device, host_csr_amg_kernels_device_cases, TypedName);

TYPED_TEST(host_csr_amg_kernels_device, device_results_equal_the_host)
{
    using T = typename TypeParam::value_type;

    const Csr<T> ref = grid<T>(23, 17, 1.0, 0.3, true);
    // A failed ASSERT inside the lambda returns from the lambda and not from the test. The outputs
    // are assigned at its end and would then keep their initial empty values.
    auto run = [&](Backend b, std::vector<bool>* S, std::vector<float>* omega, std::vector<int>* cf, Csr<T>* P) {
        const auto A = make_matrix(b, Format{CSR, 1}, *ref.host_csr());
        const auto none = empty_matrix<T>(b, Format{CSR, 1});
        const auto s = make_vector(b, std::vector<bool>(ref.nnz(), false));
        const auto w = make_vector(b, std::vector<float>(ref.n, 0.0f));
        ASSERT_TRUE(A->RSPMISStrongInfluences(0.25f, s.get(), w.get(), 7, *none));
        const auto c = make_vector(b, std::vector<int>(ref.n, 0));
        const auto m = make_vector(b, std::vector<bool>(ref.n, false));
        bool undecided = true;
        for(int pass = 0; undecided && pass < 50; ++pass)
        {
            ASSERT_TRUE(A->RSPMISUnassignedToCoarse(c.get(), m.get(), *w));
            ASSERT_TRUE(A->RSPMISCorrectCoarse(c.get(), *s, *m, *w, *none));
            ASSERT_TRUE(A->RSPMISCoarseEdgesToFine(c.get(), *s, *none));
            ASSERT_TRUE(A->RSPMISCheckUndecided(undecided, *c));
        }
        const auto f2c = make_vector(b, std::vector<int>(ref.n + 1, 0));
        const auto amin = make_vector(b, std::vector<T>(ref.n, T(0)));
        const auto amax = make_vector(b, std::vector<T>(ref.n, T(0)));
        const auto Pm = empty_matrix<T>(b, Format{CSR, 1});
        // The host vector is cast to the base type so that both branches have one type; the
        // unique_ptr owns whichever is made.
        const std::unique_ptr<BaseVector<int64_t>> no_l2g(b == Backend::Host ? static_cast<BaseVector<int64_t>*>(new HostVector<int64_t>(descriptor())) : _velquin_init_base_backend_vector<int64_t>(descriptor()));
        // The counting call writes amin, amax, f2c and the row structure, and the fill call reads
        // them, so the two cannot be swapped.
        ASSERT_TRUE(A->RSDirectProlongNnz(*c, *s, *none, amin.get(), amax.get(), f2c.get(), Pm.get(), nullptr));
        ASSERT_TRUE(A->RSDirectProlongFill(*no_l2g, *f2c, *c, *s, *none, *amin, *amax, Pm.get(), nullptr, nullptr));
        // Works in place on the filled prolongation and so brings its dropping and rescaling into
        // the comparison.
        ASSERT_TRUE(Pm->RSInterpolationTruncation(0.2f, 3));
        *S = values_of(*s);
        *omega = values_of(*w);
        *cf = values_of(*c);
        *P = csr_of(*Pm);
    };
    std::vector<bool> S_host, S_device;
    std::vector<float> w_host, w_device;
    std::vector<int> cf_host, cf_device;
    Csr<T> P_host(0), P_device(0);
    run(Backend::Host, &S_host, &w_host, &cf_host, &P_host);
    run(Backend::Accelerator, &S_device, &w_device, &cf_device, &P_device);
    // Plain equality, also for the floating-point results: a sum formed in another order on the
    // device could round differently and fail here.
    EXPECT_EQ(S_device, S_host);
    EXPECT_EQ(w_device, w_host);
    EXPECT_EQ(cf_device, cf_host);
    EXPECT_EQ(P_device.row_offset, P_host.row_offset);
    EXPECT_EQ(P_device.col, P_host.col);
    EXPECT_EQ(P_device.val, P_host.val);
    // Equal results could still be equally wrong, so the host splitting is checked on its own.
    expect_valid_splitting(ref, S_host, cf_host);
}
