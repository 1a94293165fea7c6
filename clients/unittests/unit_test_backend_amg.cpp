// The algebraic multigrid coarsening kernels of a backend CSR matrix, called
// directly through the backend matrix interface on the host and on the
// accelerator: no front end stands in between, so a kernel that a backend
// does not provide fails its check.
#include "unit_test_amg_reference.hpp"

#include "base/host/host_matrix_csr.hpp"
#include "base/host/host_vector.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using namespace velquin;
using namespace velquin_unit;

namespace
{
// A bool vector on backend b holding values.
std::unique_ptr<BaseVector<bool>> make_flags(Backend b, const std::vector<bool>& values)
{
    // std::vector<bool> packs its elements into bits and has no bool* to hand out, so the values
    // are unpacked into a plain array before CopyFromData can read them.
    std::unique_ptr<bool[]> array(new bool[values.size()]);
    std::copy(values.begin(), values.end(), array.get());

    std::unique_ptr<HostVector<bool>> host(new HostVector<bool>(descriptor()));
    host->Allocate(static_cast<int64_t>(values.size()));
    if(!values.empty())
    {
        host->CopyFromData(array.get());
    }
    // The host vector is the finished result for the host backend and the staging copy for the
    // accelerator, which is filled from it below.
    if(b == Backend::Host)
    {
        return host;
    }

    std::unique_ptr<AcceleratorVector<bool>> accel(
        _velquin_init_base_backend_vector<bool>(descriptor()));
    // The accelerator vector gets its size before the copy, the same number of elements as the
    // host vector it is copied from.
    accel->Allocate(static_cast<int64_t>(values.size()));
    accel->CopyFromHost(*host);
    return accel;
}

// The flags of a host or accelerator bool vector.
std::vector<bool> flags_of(const BaseVector<bool>& v)
{
    HostVector<bool> host(descriptor());
    host.Allocate(v.GetSize());
    // The dynamic type of the vector, not a backend argument, decides the direction of the copy:
    // an accelerator vector writes itself into the host vector, anything else is read by it.
    const AcceleratorVector<bool>* accel = dynamic_cast<const AcceleratorVector<bool>*>(&v);
    if(accel != nullptr)
    {
        accel->CopyToHost(&host);
    }
    else
    {
        host.CopyFrom(v);
    }

    const size_t            n = static_cast<size_t>(host.GetSize());
    // The parentheses value-initialise the array, so its elements are false until the copy
    // overwrites them; an empty vector skips the copy and yields an empty result.
    std::unique_ptr<bool[]> array(new bool[n]());
    if(n > 0)
    {
        host.CopyToData(array.get());
    }
    return std::vector<bool>(array.get(), array.get() + n);
}

// Graph Laplacian of the path 0 - ... - n-1 (diagonal 1 at its ends, 2
// inside), followed by isolated rows holding only a 1 on their diagonal.
template <typename T> Csr<T> path(int n, int isolated)
{
    // With n = 0 the first loop does not run and the isolated rows remain. For n of 2 or more the
    // path rows sum to zero: path(3, 1) has the rows {1, -1}, {-1, 2, -1}, {-1, 1} and {1}.
    // Columns are added in ascending order, which the tests rely on when they list flags by
    // storage index.
    Csr<T> A(n + isolated);
    for(int i = 0; i < n; ++i)
    {
        if(i > 0)
        {
            A.add(i - 1, T(-1));
        }
        A.add(i, i == 0 || i == n - 1 ? T(1) : T(2));
        if(i + 1 < n)
        {
            A.add(i + 1, T(-1));
        }
        A.end_row();
    }
    for(int i = n; i < n + isolated; ++i)
    {
        A.add(i, T(1));
        A.end_row();
    }
    return A;
}

// The identity of order n: a path without path nodes, followed by n isolated rows. Tests use it
// where a kernel needs the row count of a matrix but no couplings.
template <typename T> Csr<T> diagonal_matrix(int n)
{
    return path<T>(0, n);
}

// Rows summing to zero: off-diagonals -((i + j) mod 4 + 1) within the
// bandwidth, the sum of their magnitudes on the diagonal.
template <typename T> Csr<T> weighted_band(int n, int bandwidth)
{
    // The magnitude depends on i + j alone, so the matrix is symmetric. Row 0 with bandwidth 2
    // holds 5, -2, -3: (0 + 1) mod 4 + 1 = 2 and (0 + 2) mod 4 + 1 = 3. Over a full band the
    // magnitudes average 2.5, which puts an interior diagonal near 5 times the bandwidth; the
    // threshold 2.45 / (5 bandwidth) builds on that.
    Csr<T> A(n);
    for(int i = 0; i < n; ++i)
    {
        const int first = std::max(i - bandwidth, 0);
        const int last = std::min(i + bandwidth, n - 1);
        double diagonal = 0.0;
        for(int j = first; j <= last; ++j)
        {
            // The window is clipped at both ends of the matrix, so the first and last rows are
            // shorter and have smaller diagonals than the interior ones.
            if(j != i)
            {
                diagonal += (i + j) % 4 + 1;
            }
        }
        for(int j = first; j <= last; ++j)
        {
            A.add(j, j == i ? static_cast<T>(diagonal) : static_cast<T>(-((i + j) % 4 + 1)));
        }
        A.end_row();
    }
    return A;
}

// The stored diagonal in row order, with 0 for a row that has no diagonal entry, because entry()
// returns 0 there.
template <typename T> std::vector<T> diagonal_of(const Csr<T>& A)
{
    std::vector<T> d(A.n);
    for(int i = 0; i < A.n; ++i)
    {
        d[i] = entry(A, i, i);
    }
    return d;
}

// Five rows; row 4 has no diagonal, and (4, 1), (4, 2) no transposed partner.
template <typename T> Csr<T> split_matrix()
{
    Csr<T> A(5);
    A.add(0, T(4));
    A.add(1, T(-1));
    A.add(2, T(-2));
    // (0, 4) and its partner (4, 0) are both -0.5, but the split test marks just (0, 4) weak, so
    // the two directions of one coupling are told apart.
    A.add(4, T(-0.5));
    A.end_row();
    A.add(0, T(-1));
    A.add(1, T(3));
    A.add(3, T(-1));
    A.end_row();
    A.add(0, T(-2));
    A.add(2, T(5));
    A.add(3, T(-1));
    A.end_row();
    A.add(1, T(-1));
    A.add(2, T(-1));
    A.add(3, T(2));
    A.end_row();
    A.add(0, T(-0.5));
    A.add(1, T(-3));
    A.add(2, T(-0.4));
    A.end_row();
    return A;
}

// A bin of average row length: (above, up_to] holds nnz / n of the band.
struct RowBin
{
    // Half-width of the band in weighted_band; an interior row stores 2 bandwidth + 1 entries.
    int bandwidth;
    // Exclusive lower and inclusive upper bound of the average. The division is integral:
    // bandwidth 5 on 500 rows stores 5470 entries, and 5470 / 500 = 10 lies in (8, 16].
    int above;
    int up_to;
};

// One bandwidth for each bin with n = 500. Clipping at the ends lowers the average, noticeably for
// wide bands: bandwidth 160 gives 134740 / 500 = 269 instead of 321. Whoever changes n or a
// bandwidth has to recheck the bounds, which the strong connection test asserts.
const std::vector<RowBin> row_bins = {
    {2, 0, 8},
    {5, 8, 16},
    {12, 16, 32},
    {25, 32, 64},
    {50, 64, 128},
    {100, 128, 256},
    {160, 256, 500},
};

// Weights for path(8, 1), all distinct so that no tie has to be broken. Nodes 1 (90) and 5 (70)
// are the largest within two hops of themselves; node 8 is isolated and its 60 competes with
// nobody.
const std::vector<int> path_hash = {50, 90, 30, 10, 20, 70, 40, 0, 60};

// Splitting of split_matrix, 1 for C and 2 for F: nodes 1 and 3 are coarse, nodes 0, 2 and 4 fine.
const std::vector<int> split_cf = {2, 1, 2, 1, 2};
// Number of C points before each row, with the total in the extra last element. For a C point this
// is its coarse column: node 3 has one C point before it and becomes column 1.
const std::vector<int> split_f2c = {0, 0, 1, 1, 2, 2};
// The same running count for the F points: node 4 has two before it and is row 2 of the F blocks,
// and the last element is their row count, 3.
const std::vector<int> split_f2f = {0, 1, 1, 2, 2, 3};

} // namespace

// Fixture for one backend and value type. Its helpers build backend objects from a reference
// matrix and host vectors, run one kernel without a front end, and copy the results back to host
// containers that the tests compare with hand-written values or with the reference functions.
template <typename P> class backend_amg : public TypedBackendTest<P>
{
protected:
    using T = typename P::value_type;

    const Format csr_format{CSR, 1};

    Backend backend() const
    {
        return P::backend;
    }

    std::unique_ptr<BaseMatrix<T>> make(const Csr<T>& ref) const
    {
        return make_matrix(this->backend(), Format{CSR, 1}, *ref.host_csr());
    }

    // An empty matrix for the ghost argument of a kernel, standing for a matrix that has no
    // couplings to other parts.
    std::unique_ptr<BaseMatrix<T>> ghost() const
    {
        return empty_matrix<T>(this->backend(), Format{CSR, 1});
    }

    template <typename V> std::unique_ptr<BaseVector<V>> vec(const std::vector<V>& values) const
    {
        return make_vector(this->backend(), values);
    }

    std::unique_ptr<BaseVector<bool>> flags(const std::vector<bool>& values) const
    {
        return make_flags(this->backend(), values);
    }

    // A vector that is never allocated, for arguments the case at hand has no data for. Those
    // kernel parameters are dereferenced at the call, so a null pointer would not do.
    template <typename V> std::unique_ptr<BaseVector<V>> none() const
    {
        if(this->backend() == Backend::Host)
        {
            return std::unique_ptr<BaseVector<V>>(new HostVector<V>(descriptor()));
        }
        return std::unique_ptr<BaseVector<V>>(_velquin_init_base_backend_vector<V>(descriptor()));
    }

    // A matrix that could not be made ends the test's checks with a failure.
    static bool made(const std::unique_ptr<BaseMatrix<T>>& A)
    {
        // ASSERT_NE returns from the enclosing function without a value, which a function
        // returning bool cannot do. The lambda gives it a void function to leave; the failure is
        // recorded and the caller learns of it from the result below.
        [&] { ASSERT_NE(A.get(), nullptr) << "no backend matrix"; }();
        return A != nullptr;
    }

    // Runs the kernel on ref without a ghost part and returns one flag per stored entry, in
    // storage order. If no matrix could be made the result is empty, so a comparison with a
    // non-empty expectation fails as well.
    std::vector<bool> strong_connections(const Csr<T>& ref, double threshold) const
    {
        const T eps = static_cast<T>(threshold);
        const auto A = this->make(ref);
        if(!made(A))
        {
            return {};
        }
        const auto diag = this->vec(diagonal_of(ref));
        // The flags start out true, so a kernel that does not write weak and diagonal entries is
        // noticed.
        const auto conn = this->flags(std::vector<bool>(ref.nnz(), true));
        // The unnamed vectors and the ghost matrix are temporaries that live until the end of this
        // full expression, which covers the whole kernel call.
        EXPECT_TRUE(A->AMGComputeStrongConnections(eps, *diag, *none<int64_t>(), conn.get(), *ghost()));
        return flags_of(*conn);
    }

    // One sweep of the root selection. aggregates is both input and output, so a test can prefill
    // it and see which nodes the kernel wrote; max_state receives the new states. The return value
    // is the kernel's own report of whether undecided nodes remain.
    bool find_max_neighbour_node(const Csr<T>& ref, const std::vector<bool>& conn,
                                 const std::vector<int>& state, const std::vector<int>& hash,
                                 std::vector<int>* max_state, std::vector<int64_t>* aggregates) const
    {
        const auto A = this->make(ref);
        if(!made(A))
        {
            return false;
        }
        const auto c = this->flags(conn);
        const auto s = this->vec(state);
        const auto h = this->vec(hash);
        // The new states start as a copy of the old ones in a separate vector. The kernel reads s
        // and writes ms, so a node decided during the sweep does not alter what its neighbours
        // see.
        const auto ms = this->vec(state);
        const auto agg = this->vec(*aggregates);

        // Starts false, so a true result must come from the kernel.
        bool undecided = false;
        EXPECT_TRUE(A->AMGPMISFindMaxNeighbourNode(0, ref.n, undecided, *c, *s, *h, *none<int64_t>(), *none<int32_t>(), *none<int64_t>(), *none<int>(), *none<int>(), ms.get(), agg.get(), *ghost()));
        *max_state = values_of(*ms);
        *aggregates = values_of(*agg);
        return undecided;
    }
    // Returns the flags of the local entries followed by those of the ghost entries. omega may be
    // null when the measures are of no interest; otherwise it receives one value per row and then
    // one per ghost column.
    std::vector<bool> strong_influences(const Csr<T>& ref, float eps, int64_t offset,
                                        std::vector<float>* omega,
                                        const Csr<T>* ghost_part = nullptr) const
    {
        const int64_t ghost_nnz = ghost_part != nullptr ? ghost_part->nnz() : 0;
        const int ghost_cols = ghost_part != nullptr ? ghost_part->m : 0;
        // Rows start at -1, which the kernel has to replace: a count added on top of it would fall
        // below the expected range. Ghost columns start at 0, since their value is compared
        // exactly with the number of influences.
        std::vector<float> w0(ref.n + ghost_cols, 0.0f);
        std::fill(w0.begin(), w0.begin() + ref.n, -1.0f);

        const auto A = this->make(ref);
        const auto G = ghost_part != nullptr ? this->make(*ghost_part) : this->ghost();
        if(!made(A) || !made(G))
        {
            return {};
        }
        // A single flag vector serves both parts, so its length is the sum of both entry counts.
        // It starts true, which obliges the kernel to clear the entries that are not strong.
        const auto S = this->flags(std::vector<bool>(ref.nnz() + ghost_nnz, true));
        const auto w = this->vec(w0);
        EXPECT_TRUE(A->RSPMISStrongInfluences(eps, S.get(), w.get(), offset, *G));
        if(omega != nullptr)
        {
            *omega = values_of(*w);
        }
        return flags_of(*S);
    }
};

// Adds nothing to its base. A fixture is bound to one type list, so kernels tested on the host
// alone need a class of their own.
template <typename P> class backend_amg_host : public backend_amg<P>
{
};

using backend_amg_cases = testing::Types<VQ_HA(float), VQ_HA(double)>;
using backend_amg_host_cases = testing::Types<VQ_H(float), VQ_H(double)>;
TYPED_TEST_SUITE(backend_amg, backend_amg_cases, TypedName);
TYPED_TEST_SUITE(backend_amg_host, backend_amg_host_cases, TypedName);

// Strong connections

TYPED_TEST(backend_amg, strong_connections_compare_couplings_with_the_diagonal)
{
    using T = typename TypeParam::value_type;

    Csr<T> ref(3);
    ref.add(0, T(4));
    ref.add(1, T(-1));
    ref.add(2, T(-0.5));
    ref.end_row();
    ref.add(0, T(-1));
    ref.add(1, T(4));
    ref.add(2, T(-2));
    ref.end_row();
    ref.add(0, T(-0.5));
    ref.add(1, T(-2));
    ref.add(2, T(1));
    ref.end_row();

    // At 0.25 two couplings sit exactly on the bound and must stay weak: for (0, 1), 1 against
    // 0.0625 * 4 * 4 = 1, and for (0, 2), 0.25 against 0.0625 * 4 * 1 = 0.25. The coupling (1, 2)
    // passes with 4 against 0.25. The values are exact in float too.
    EXPECT_EQ(this->strong_connections(ref, 0.25),
              (std::vector<bool>{false, false, false, false, false, true, false, true, false}));
    // At 0.2 the bounds drop to 0.04 * 16 = 0.64 and 0.04 * 4 = 0.16, so both former ties become
    // strong and just the diagonal stays false.
    EXPECT_EQ(this->strong_connections(ref, 0.2),
              (std::vector<bool>{false, true, true, true, false, true, true, true, false}));
}

TYPED_TEST(backend_amg, strong_connections_of_an_anisotropic_grid)
{
    using T = typename TypeParam::value_type;

    // The diagonal is 2.02, so a squared coupling is compared with 0.0064 * 2.02 * 2.02, about
    // 0.026. Couplings along x (1) are strong and those along y (0.0001 when squared) are weak.
    const Csr<T> ref = grid<T>(8, 6, 1.0, 0.01, true);
    const std::vector<bool> conn = this->strong_connections(ref, 0.08);
    EXPECT_EQ(conn, sa_strength(ref, 0.08));
    // Proves that the grid really contains weak couplings; otherwise a kernel that marks the whole
    // off-diagonal part would pass.
    EXPECT_NE(conn, off_diagonal(ref));
}

TYPED_TEST(backend_amg, strong_connections_in_every_row_length_bin)
{
    using T = typename TypeParam::value_type;

    for(const RowBin& bin : row_bins)
    {
        SCOPED_TRACE("bandwidth " + std::to_string(bin.bandwidth));
        const Csr<T> ref = weighted_band<T>(500, bin.bandwidth);
        // Keeps the case honest: if the generator or the table changes and the matrix leaves its
        // bin, the test stops here instead of covering another bin twice.
        ASSERT_GT(ref.nnz() / ref.n, bin.above);
        ASSERT_LE(ref.nnz() / ref.n, bin.up_to);

        // With an interior diagonal near 5 times the bandwidth, eps times the diagonal is about
        // 2.45. Magnitudes 3 and 4 then tend to be strong and 1 and 2 weak, so the rows mix both
        // kinds at each bandwidth.
        const double eps = 2.45 / (5.0 * bin.bandwidth);
        const std::vector<bool> conn = this->strong_connections(ref, eps);
        EXPECT_EQ(conn, sa_strength(ref, eps));
        EXPECT_NE(std::count(conn.begin(), conn.end(), true), 0);
        EXPECT_NE(conn, off_diagonal(ref));
    }
}

// PMIS state and sweeps

TYPED_TEST(backend_amg, pmis_initial_state)
{
    using T = typename TypeParam::value_type;

    // Storage indices of the strong entries below: 1 is (0, 1), 7 is (2, 3) and 8 is (3, 2). Row 1
    // has no strong entry of its own, although row 0 points to it.
    const Csr<T> ref = path<T>(4, 1);
    const std::vector<bool> conn
        = {false, true, false, false, false, false, false, true, true, false, false};
    const auto A = this->make(ref);
    ASSERT_NE(A, nullptr);
    const auto c = this->flags(conn);
    const auto s = this->vec(std::vector<int>(5, 7));
    const auto h = this->vec(std::vector<int>(5, 7));

    ASSERT_TRUE(A->AMGPMISInitializeState(0, *c, s.get(), h.get(), *this->ghost()));
    // A row with a strong entry starts undecided (0), one without is set aside (-2). Nodes 1 and 4
    // are set aside, which shows that the entry (0, 1) does not count for node 1.
    EXPECT_EQ(values_of(*s), (std::vector<int>{0, -2, 0, 0, -2}));
    const std::vector<int> hash = values_of(*h);

    const auto shifted = this->vec(std::vector<int>(5, 7));
    ASSERT_TRUE(A->AMGPMISInitializeState(2, *c, s.get(), shifted.get(), *this->ghost()));
    const std::vector<int> hash2 = values_of(*shifted);
    // The first argument shifts the row index that feeds the weight: node i with offset 2 must get
    // the weight that node i + 2 has with offset 0. Weights therefore depend on the global index
    // and not on how rows are distributed.
    for(int i = 0; i + 2 < ref.n; ++i)
    {
        EXPECT_EQ(hash2[i], hash[i + 2]) << "node " << i;
    }
}

TYPED_TEST(backend_amg, pmis_sweep_selects_local_maxima)
{
    using T = typename TypeParam::value_type;

    const Csr<T> ref = path<T>(8, 1);
    std::vector<int> max_state;
    // The value -7 marks untouched elements, since no result expected here equals it.
    std::vector<int64_t> aggregates(9, -7);
    const std::vector<int> state = {0, 0, 0, 0, 0, 0, 0, 0, -2};

    const bool undecided = this->find_max_neighbour_node(
        ref, off_diagonal(ref), state, path_hash, &max_state, &aggregates);
    EXPECT_TRUE(undecided);
    // Nodes 1 and 5 outweigh all nodes within two hops and become roots (1). Node 3 is two hops
    // from both of them but stays undecided for now; it is excluded by a later sweep that already
    // sees the roots.
    EXPECT_EQ(max_state, (std::vector<int>{0, 1, 0, 0, 0, 1, 0, 0, -2}));
    EXPECT_EQ(aggregates[1], 1);
    EXPECT_EQ(aggregates[5], 1);
    EXPECT_EQ(aggregates[8], -7);
}

TYPED_TEST(backend_amg, pmis_sweep_excludes_the_neighbourhood_of_roots)
{
    using T = typename TypeParam::value_type;

    const Csr<T> ref = path<T>(8, 1);
    std::vector<int> max_state;
    std::vector<int64_t> aggregates(9, -7);
    // The state left by the previous test's sweep, with roots at 1 and 5.
    const std::vector<int> state = {0, 1, 0, 0, 0, 1, 0, 0, -2};

    const bool undecided = this->find_max_neighbour_node(
        ref, off_diagonal(ref), state, path_hash, &max_state, &aggregates);
    EXPECT_FALSE(undecided);
    // Each undecided node lies within two hops of a root and becomes -1: node 3 reaches both, node
    // 7 reaches 5 through 6. Nothing is left to decide, so the sweep reports false.
    EXPECT_EQ(max_state, (std::vector<int>{-1, 1, -1, -1, -1, 1, -1, -1, -2}));
    // Excluded nodes get aggregate 0. The roots and the isolated node were decided before the
    // sweep and keep their -7.
    EXPECT_EQ(aggregates, (std::vector<int64_t>{0, -7, 0, 0, 0, -7, 0, 0, -7}));
}

TYPED_TEST(backend_amg, pmis_sweep_in_every_row_length_bin)
{
    using T = typename TypeParam::value_type;

    for(const RowBin& bin : row_bins)
    {
        SCOPED_TRACE("bandwidth " + std::to_string(bin.bandwidth));
        const Csr<T> ref = weighted_band<T>(500, bin.bandwidth);
        const std::vector<bool> conn = sa_strength(ref, 2.45 / (5.0 * bin.bandwidth));

        // Follows the rule of the initial state: -2 for a row without strong entries, 0 for the
        // others. There are no roots yet, so no node can become -1 in this sweep.
        std::vector<int> state(500, -2);
        std::vector<int> hash(500);
        for(int i = 0; i < ref.n; ++i)
        {
            for(int32_t j = ref.row_offset[i]; j < ref.row_offset[i + 1]; ++j)
            {
                if(conn[j])
                {
                    state[i] = 0;
                }
            }
            // 389 shares no factor with 500, so i * 389 mod 500 visits each value below 500 once:
            // the weights are distinct and the checks need no tie rule.
            hash[i] = (i * 389) % ref.n;
        }

        std::vector<int> max_state;
        std::vector<int64_t> aggregates(500, -7);
        const bool undecided
            = this->find_max_neighbour_node(ref, conn, state, hash, &max_state, &aggregates);

        // the largest weight of an undecided node within depth strong hops
        auto largest = [&](int i, int depth) {
            // Breadth-first walk over strong entries, one front per hop. seen admits a node once,
            // and nodes with a state other than 0 are walked through without competing. The start
            // value is the node's own weight, so the result equals hash[i] exactly when nobody in
            // reach is heavier.
            std::vector<bool> seen(500, false);
            std::vector<int> front = {i};
            int best = hash[i];
            seen[i] = true;
            for(int d = 0; d < depth; ++d)
            {
                std::vector<int> next;
                for(int k : front)
                {
                    for(int32_t j = ref.row_offset[k]; j < ref.row_offset[k + 1]; ++j)
                    {
                        const int c = ref.col[j];
                        if(!conn[j] || seen[c])
                        {
                            continue;
                        }
                        seen[c] = true;
                        next.push_back(c);
                        if(state[c] == 0)
                        {
                            best = std::max(best, hash[c]);
                        }
                    }
                }
                front = next;
            }
            return best;
        };

        bool any_undecided = false;
        int roots = 0;
        for(int i = 0; i < 500; ++i)
        {
            if(state[i] != 0)
            {
                EXPECT_EQ(max_state[i], state[i]) << "node " << i;
                continue;
            }
            ASSERT_TRUE(max_state[i] == 0 || max_state[i] == 1) << "node " << i;
            if(max_state[i] == 0)
            {
                any_undecided = true;
                // A node left undecided must have a heavier undecided node within two hops, or the
                // sweep should have chosen it.
                EXPECT_NE(largest(i, 2), hash[i]) << "node " << i;
            }
            else
            {
                ++roots;
                EXPECT_EQ(aggregates[i], 1) << "node " << i;
                // A chosen root must be the heaviest among its direct strong neighbours; this
                // check does not look at the second hop.
                EXPECT_EQ(largest(i, 1), hash[i]) << "node " << i;
            }
        }
        // Without at least one root the checks on chosen nodes would hold for a kernel that does
        // nothing.
        EXPECT_GT(roots, 0);
        EXPECT_EQ(undecided, any_undecided);
    }
}

TYPED_TEST(backend_amg, pmis_sweep_breaks_ties)
{
    using T = typename TypeParam::value_type;

    const Csr<T> ref = path<T>(2, 0);
    std::vector<int> max_state;
    std::vector<int64_t> aggregates(2, -7);

    this->find_max_neighbour_node(ref, off_diagonal(ref), {0, 0}, {7, 7}, &max_state, &aggregates);
    // Two coupled nodes of equal weight: leaving both undecided would stall the selection, and
    // choosing both would give two adjacent roots. Which of the two wins is left open.
    EXPECT_NE(max_state, (std::vector<int>{0, 0}));
    EXPECT_NE(max_state, (std::vector<int>{1, 1}));
}

// PMIS root indices and attachment

TYPED_TEST(backend_amg, pmis_root_indices)
{
    using T = typename TypeParam::value_type;

    const Csr<T> ref = path<T>(6, 0);
    const std::vector<int64_t> aggregates = {1, 0, 0, 1, 0, 1};
    // The braces need elements of one type, hence the casts to int64_t.
    for(const int64_t begin : {int64_t(0), int64_t(100)})
    {
        SCOPED_TRACE("begin " + std::to_string(begin));
        const auto A = this->make(ref);
        ASSERT_NE(A, nullptr);
        const auto agg = this->vec(aggregates);
        const auto roots = this->vec(std::vector<int64_t>(6, 7));

        ASSERT_TRUE(A->AMGPMISInitializeAggregateGlobalIndices(begin, *agg, roots.get()));
        // An aggregate value of 1 marks a root here, and it gets its global index begin + i; other
        // nodes get -1. For begin = 100 the roots 0, 3 and 5 become 100, 103 and 105.
        EXPECT_EQ(values_of(*roots),
                  (std::vector<int64_t>{begin, -1, -1, begin + 3, -1, begin + 5}));
    }
}

TYPED_TEST(backend_amg, pmis_unassigned_nodes_join_a_neighbouring_aggregate)
{
    using T = typename TypeParam::value_type;

    const Csr<T> ref = path<T>(8, 1);
    const std::vector<bool> conn = off_diagonal(ref);
    const auto A = this->make(ref);
    ASSERT_NE(A, nullptr);
    const auto c = this->flags(conn);
    // Running count of the roots before each node, so just the roots 1 and 5 hold their final
    // numbers 0 and 1. The rest are leftovers of the count that the kernel must replace: node 2
    // starts with 1 but belongs to aggregate 0.
    const auto agg = this->vec(std::vector<int64_t>{0, 0, 1, 1, 1, 1, 2, 2, 2});
    const auto roots = this->vec(std::vector<int64_t>{-1, 1, -1, -1, -1, 5, -1, -1, -1});
    std::vector<int> state = {-1, 1, -1, -1, -1, 1, -1, -1, -2};
    const auto ms = this->vec(state);

    // The old states are passed separately from ms, which takes the new ones. Nodes assigned in
    // this pass are therefore not seen as assigned by their neighbours until the next call.
    ASSERT_TRUE(A->AMGPMISAddUnassignedNodesToAggregations(0, *c, *this->vec(state), *this->template none<int64_t>(), ms.get(), agg.get(), roots.get(), *this->ghost()));
    state = values_of(*ms);
    // One pass reaches the direct neighbours of the roots: 0 and 2 join node 1, 4 and 6 join node
    // 5. Nodes 3 and 7 are two hops away and wait.
    EXPECT_EQ(state, (std::vector<int>{1, 1, 1, -1, 1, 1, 1, -1, -2}));
    std::vector<int64_t> a = values_of(*agg);
    std::vector<int64_t> r = values_of(*roots);
    for(int i : {0, 1, 2})
    {
        EXPECT_EQ(a[i], 0) << "node " << i;
        EXPECT_EQ(r[i], 1) << "node " << i;
    }
    for(int i : {4, 5, 6})
    {
        EXPECT_EQ(a[i], 1) << "node " << i;
        EXPECT_EQ(r[i], 5) << "node " << i;
    }
    EXPECT_EQ(a[8], -2);

    // The second pass reads the states read back from the first one, so nodes 2, 4 and 6 now count
    // as assigned and pass on their aggregate and root.
    ASSERT_TRUE(A->AMGPMISAddUnassignedNodesToAggregations(0, *c, *this->vec(state), *this->template none<int64_t>(), ms.get(), agg.get(), roots.get(), *this->ghost()));
    EXPECT_EQ(values_of(*ms), (std::vector<int>{1, 1, 1, 1, 1, 1, 1, 1, -2}));
    a = values_of(*agg);
    r = values_of(*roots);
    // Node 3 lies between both aggregates and may join either, but the aggregate and the root must
    // come from the same neighbour.
    EXPECT_TRUE((a[3] == 0 && r[3] == 1) || (a[3] == 1 && r[3] == 5))
        << "node 3 in aggregate " << a[3] << " with root " << r[3];
    EXPECT_EQ(a[7], 1);
    EXPECT_EQ(r[7], 5);
    EXPECT_EQ(a[8], -2);
}

// Ruge-Stueben strong influences

TYPED_TEST(backend_amg, rs_strong_influences_compare_with_the_most_negative_coupling)
{
    using T = typename TypeParam::value_type;

    Csr<T> ref(4);
    for(const auto& e : std::vector<std::pair<int, double>>{{0, 4}, {1, -1}, {2, -0.2}, {3, 0.5}})
    {
        ref.add(e.first, static_cast<T>(e.second));
    }
    ref.end_row();
    for(const auto& e : std::vector<std::pair<int, double>>{{0, -1}, {1, 3}, {2, -1}})
    {
        ref.add(e.first, static_cast<T>(e.second));
    }
    ref.end_row();
    for(const auto& e : std::vector<std::pair<int, double>>{{0, -0.2}, {1, -1}, {2, 2}, {3, -0.25}})
    {
        ref.add(e.first, static_cast<T>(e.second));
    }
    ref.end_row();
    for(const auto& e : std::vector<std::pair<int, double>>{{0, 0.5}, {2, -0.25}, {3, 1}})
    {
        ref.add(e.first, static_cast<T>(e.second));
    }
    ref.end_row();

    std::vector<float> omega;
    // Each row is compared with 0.25 times its most negative coupling. In row 2 the bound is
    // -0.25, so -1 is strong while the equal -0.25 and the weaker -0.2 are not. In row 3 the bound
    // is -0.0625, so -0.25 is strong there. Positive couplings are weak.
    EXPECT_EQ(this->strong_influences(ref, 0.25f, 0, &omega),
              (std::vector<bool>{false, true, false, false, true, false, true, false, true, false, false, false, true, false}));
    EXPECT_EQ(this->strong_influences(ref, 0.25f, 0, nullptr), rs_strength(ref, 0.25));
    ASSERT_EQ(omega.size(), 4u);
    // Strong entries per column, that is, how many nodes each node influences: column 1 is strong
    // in rows 0 and 2, column 3 in none.
    const std::vector<int> influenced = {1, 2, 2, 0};
    for(int i = 0; i < 4; ++i)
    {
        // The measure is this count plus a fraction in [0, 1), so its integer part must equal the
        // count.
        EXPECT_GE(omega[i], static_cast<float>(influenced[i])) << "node " << i;
        EXPECT_LT(omega[i], static_cast<float>(influenced[i] + 1)) << "node " << i;
    }
}

TYPED_TEST(backend_amg, rs_strong_influences_compare_with_the_most_positive_coupling_for_a_negative_diagonal)
{
    using T = typename TypeParam::value_type;

    Csr<T> ref(4);
    for(const auto& e : std::vector<std::pair<int, double>>{{0, -4}, {1, 1}, {2, 0.2}, {3, -0.5}})
    {
        ref.add(e.first, static_cast<T>(e.second));
    }
    ref.end_row();
    for(const auto& e : std::vector<std::pair<int, double>>{{0, 1}, {1, -3}, {2, 1}})
    {
        ref.add(e.first, static_cast<T>(e.second));
    }
    ref.end_row();
    for(const auto& e : std::vector<std::pair<int, double>>{{0, 0.2}, {1, 1}, {2, -2}, {3, 0.25}})
    {
        ref.add(e.first, static_cast<T>(e.second));
    }
    ref.end_row();
    for(const auto& e : std::vector<std::pair<int, double>>{{0, -0.5}, {2, 0.25}, {3, -1}})
    {
        ref.add(e.first, static_cast<T>(e.second));
    }
    ref.end_row();

    const std::vector<bool> S = this->strong_influences(ref, 0.25f, 0, nullptr);
    // The entries are those of the previous test with the sign flipped, and the flags are the
    // same. In row 0 the largest coupling 1 sets the bound 0.25, so 0.2 is weak, and -0.5 has the
    // sign of the diagonal.
    EXPECT_EQ(S, (std::vector<bool>{false, true, false, false, true, false, true, false, true, false, false, false, true, false}));
    EXPECT_EQ(S, rs_strength(ref, 0.25));
}

TYPED_TEST(backend_amg, rs_strong_influences_with_a_ghost_part)
{
    using T = typename TypeParam::value_type;

    Csr<T> ref(3);
    ref.add(0, T(4));
    ref.add(1, T(-0.4));
    ref.end_row();
    ref.add(0, T(0.25));
    ref.add(1, T(-4));
    ref.add(2, T(-1));
    ref.end_row();
    ref.add(1, T(-1));
    ref.add(2, T(-2));
    ref.end_row();

    // Couplings of the three rows to two ghost columns; row 2 has none.
    Csr<T> gst(3, 2);
    gst.add(0, T(-2));
    gst.add(1, T(1));
    gst.end_row();
    gst.add(0, T(2));
    gst.add(1, T(-3));
    gst.end_row();
    gst.end_row();

    // The bound must come from both parts. In row 0 the ghost entry -2 sets it to -0.5, so the
    // local -0.4 is weak although it is the most negative local one. Row 1 has a negative
    // diagonal, so ghost 2 counts as -2 and local 0.25 as -0.25, which is weak. Row 2 has no
    // coupling opposite in sign to its diagonal.
    std::vector<bool> expected(7, false);
    for(bool f : {true, false, true, false})
    {
        expected.push_back(f);
    }

    std::vector<float> omega;
    EXPECT_EQ(this->strong_influences(ref, 0.25f, 0, &omega, &gst), expected);
    ASSERT_EQ(omega.size(), 5u);
    for(int i = 0; i < 3; ++i)
    {
        EXPECT_GE(omega[i], 0.0f) << "node " << i;
        EXPECT_LT(omega[i], 1.0f) << "node " << i;
    }
    // Ghost column 0 is strong in rows 0 and 1, column 1 in no row. The comparison is exact
    // because ghost columns get the bare count without a fraction.
    EXPECT_EQ(omega[3], 2.0f);
    EXPECT_EQ(omega[4], 0.0f);

    const auto minus = [](int, int, T v) { return -v; };
    const Csr<T> negated_gst = transformed(gst, minus);
    // Both parts have to be negated together: the sign of the local diagonal also applies to the
    // ghost entries of that row.
    EXPECT_EQ(this->strong_influences(transformed(ref, minus), 0.25f, 0, nullptr, &negated_gst), expected);
}

TYPED_TEST(backend_amg, rs_strong_influences_random_part)
{
    using T = typename TypeParam::value_type;

    const Csr<T> ref = diagonal_matrix<T>(6);
    std::vector<float> omega;
    std::vector<float> shifted;
    // Without off-diagonal entries nothing is strong and the count is 0, so omega shows the
    // fraction by itself.
    EXPECT_EQ(this->strong_influences(ref, 0.25f, 0, &omega), std::vector<bool>(ref.nnz(), false));
    this->strong_influences(ref, 0.25f, 2, &shifted);
    for(int i = 0; i < ref.n; ++i)
    {
        EXPECT_GE(omega[i], 0.0f) << "node " << i;
        EXPECT_LT(omega[i], 1.0f) << "node " << i;
        if(i + 2 < ref.n)
        {
            // The fraction depends on the index plus the offset: node i with offset 2 equals node
            // i + 2 with offset 0.
            EXPECT_EQ(shifted[i], omega[i + 2]) << "node " << i;
        }
    }
}

TYPED_TEST(backend_amg, rs_strong_influences_of_a_grid_and_its_negation)
{
    using T = typename TypeParam::value_type;

    // The most negative coupling of each row is -1, which puts the bound at -0.25: couplings along
    // x are strong, those along y (-0.1) weak.
    const Csr<T> ref = grid<T>(8, 6, 1.0, 0.1, true);
    const std::vector<bool> S = this->strong_influences(ref, 0.25f, 0, nullptr);
    EXPECT_EQ(S, rs_strength(ref, 0.25));
    EXPECT_NE(S, off_diagonal(ref));

    Csr<T> negated = ref;
    for(T& v : negated.val)
    {
        v = -v;
    }
    const std::vector<bool> S_negated = this->strong_influences(negated, 0.25f, 0, nullptr);
    EXPECT_EQ(S_negated, S);
}

TYPED_TEST(backend_amg, rs_strong_influences_of_a_negated_row_longer_than_a_warp)
{
    using T = typename TypeParam::value_type;

    // The fan gives row 0 all 12 columns, with -11 on the diagonal and eleven couplings of 1; the
    // other rows have at most three entries. The sign found at the first entry of row 0 must reach
    // the comparison of its last one.
    const Csr<T> negated = transformed(band<T>(12, 1, true), [](int, int, T v) { return -v; });
    EXPECT_EQ(this->strong_influences(negated, 0.25f, 0, nullptr), rs_strength(negated, 0.25));
}

TYPED_TEST(backend_amg, rs_strong_influences_of_rows_without_diagonal)
{
    using T = typename TypeParam::value_type;

    const Csr<T> full = grid<T>(256, 128, 1.0, 0.1, true);
    // With no diagonal entry the reference keeps the sign 1, so -1 is strong and -0.1 weak, as for
    // a positive diagonal.
    const Csr<T> ref = filtered(full, [](int i, int j, T) { return j != i; });
    // The flags of this call are not compared. It runs the same pattern with opposite signs first,
    // so a sign carried over from it into the next call would change the result checked below.
    this->strong_influences(transformed(ref, [](int, int, T v) { return -v; }), 0.25f, 0, nullptr);
    EXPECT_EQ(this->strong_influences(ref, 0.25f, 0, nullptr), rs_strength(ref, 0.25));
}

// Ruge-Stueben coarse/fine splitting steps

TYPED_TEST(backend_amg, rs_unassigned_to_coarse)
{
    using T = typename TypeParam::value_type;

    const Csr<T> ref = diagonal_matrix<T>(6);
    const auto A = this->make(ref);
    ASSERT_NE(A, nullptr);
    const auto cf = this->template vec<int>({0, 0, 0, 1, 2, 0});
    const auto marked = this->flags(std::vector<bool>(ref.n, true));
    const auto omega = this->template vec<float>({1.5f, 0.3f, 2.0f, 5.0f, 5.0f, 0.999f});

    ASSERT_TRUE(A->RSPMISUnassignedToCoarse(cf.get(), marked.get(), *omega));
    // Undecided nodes are settled by their measure: 1.5 and 2 make C points, 0.3 and 0.999, which
    // influence nobody, make F points. Nodes 3 and 4 were decided and keep their values despite a
    // measure of 5.
    EXPECT_EQ(values_of(*cf), (std::vector<int>{1, 2, 1, 1, 2, 2}));
    // Marks the nodes that became C in this call. Node 3 was C before and is cleared, so a
    // following correction leaves it alone.
    EXPECT_EQ(flags_of(*marked), (std::vector<bool>{true, false, true, false, false, false}));
}

TYPED_TEST(backend_amg, rs_correct_coarse_keeps_the_larger_measure)
{
    using T = typename TypeParam::value_type;

    const Csr<T> ref = path<T>(7, 0);
    std::vector<bool> S = off_diagonal(ref);
    // Row 4 loses its strong entries while (3, 4) and (5, 4) stay strong, which makes both
    // couplings one-sided.
    S[position(ref, 4, 3)] = false;
    S[position(ref, 4, 5)] = false;
    const auto A = this->make(ref);
    ASSERT_NE(A, nullptr);
    const auto cf = this->template vec<int>({1, 1, 1, 1, 1, 1, 2});
    const auto marked = this->flags({true, true, false, true, true, true, false});
    const auto omega = this->template vec<float>({3.1f, 2.2f, 0.5f, 2.7f, 1.9f, 1.4f, 9.0f});

    ASSERT_TRUE(A->RSPMISCorrectCoarse(cf.get(), *this->flags(S), *marked, *omega, *this->ghost()));
    // Of two marked, strongly coupled C points the smaller measure returns to 0. Node 1 loses to
    // 0. Node 4 loses to 3 through the entry in row 3 although its own row has none. Node 5 loses
    // to 4 although 4 loses too, so the marks and measures of the input decide. Node 2 is unmarked
    // and stays C in spite of its 0.5.
    EXPECT_EQ(values_of(*cf), (std::vector<int>{1, 0, 1, 1, 0, 0, 2}));
}

TYPED_TEST(backend_amg, rs_coarse_edges_to_fine)
{
    using T = typename TypeParam::value_type;

    const Csr<T> ref = path<T>(7, 0);
    std::vector<bool> S = off_diagonal(ref);
    S[position(ref, 4, 5)] = false;
    const auto A = this->make(ref);
    ASSERT_NE(A, nullptr);
    const auto cf = this->template vec<int>({1, 0, 0, 2, 0, 1, 0});

    ASSERT_TRUE(A->RSPMISCoarseEdgesToFine(cf.get(), *this->flags(S), *this->ghost()));
    // An undecided node turns F when its own row holds a strong entry to a C point: node 1 through
    // 0 and node 6 through 5. Node 4 stays undecided because (4, 5) is weak, even though (5, 4) is
    // strong.
    EXPECT_EQ(values_of(*cf), (std::vector<int>{1, 2, 0, 2, 0, 1, 2}));
}

// Ruge-Stueben undecided check and direct interpolation

TYPED_TEST(backend_amg, rs_check_undecided)
{
    using T = typename TypeParam::value_type;

    const Csr<T> ref = diagonal_matrix<T>(3);
    const auto A = this->make(ref);
    ASSERT_NE(A, nullptr);
    // Both starting values are tried, so the kernel has to write the result in the true and in the
    // false case.
    for(const bool initial : {false, true})
    {
        bool undecided = initial;
        ASSERT_TRUE(A->RSPMISCheckUndecided(undecided, *this->vec(std::vector<int>{1, 0, 2})));
        EXPECT_TRUE(undecided);
        undecided = initial;
        ASSERT_TRUE(A->RSPMISCheckUndecided(undecided, *this->vec(std::vector<int>{1, 2, 2})));
        EXPECT_FALSE(undecided);
    }
}

TYPED_TEST(backend_amg, rs_direct_interpolation_of_a_path)
{
    using T = typename TypeParam::value_type;

    struct Case
    {
        std::vector<int> cf;
        int nc;
        std::vector<T> P;
    };
    // Dense rows of P. An F node between two C nodes takes half of each. In the second case node 1
    // has one C and one F neighbour: the full sum 2 of its couplings goes to the C neighbour, 2 /
    // 1 * 1 / 2 = 1, and the row still sums to 1.
    const std::vector<Case> cases = {
        {{1, 2, 1, 2, 1}, 3, {1, 0, 0, 0.5, 0.5, 0, 0, 1, 0, 0, 0.5, 0.5, 0, 0, 1}},
        {{1, 2, 2, 1}, 2, {1, 0, 1, 0, 0, 1, 0, 1}},
    };
    for(const Case& c : cases)
    {
        const int n = static_cast<int>(c.cf.size());
        const Csr<T> ref = path<T>(n, 0);
        const auto A = this->make(ref);
        ASSERT_NE(A, nullptr);
        const auto cf = this->vec(c.cf);
        const auto S = this->flags(off_diagonal(ref));
        const auto f2c = this->vec(std::vector<int>(n + 1, 0));
        const auto amin = this->vec(std::vector<T>(n, T(0)));
        const auto amax = this->vec(std::vector<T>(n, T(0)));
        const auto P = empty_matrix<T>(this->backend(), this->csr_format);

        // The calls form a pair. The first one sizes P and fills amin, amax and f2c; the second
        // reads them to compute the values, so it cannot run alone or with other vectors.
        ASSERT_TRUE(A->RSDirectProlongNnz( *cf, *S, *this->ghost(), amin.get(), amax.get(), f2c.get(), P.get(), nullptr));
        ASSERT_TRUE(A->RSDirectProlongFill(*this->template none<int64_t>(), *f2c, *cf, *S, *this->ghost(), *amin, *amax, P.get(), nullptr, nullptr));

        const Csr<T> result = csr_of(*P);
        ASSERT_EQ(result.n, ref.n);
        ASSERT_EQ(result.m, c.nc);
        expect_near(dense(result), c.P, tol<T>());
    }
}

TYPED_TEST(backend_amg, rs_direct_interpolation_of_both_signs)
{
    using T = typename TypeParam::value_type;

    const std::vector<std::vector<std::pair<int, double>>> rows = {
        {{0, 1}},
        {{0, -2}, {1, 3}, {2, -0.2}, {3, -0.8}},
        {{2, 1}},
        {{2, -2}, {3, 0.9}, {4, 1}, {5, 0.3}, {6, 0.1}},
        {{4, 1}},
        {{4, -2}, {5, 1.5}, {6, 0.5}},
        {{6, 1}},
    };
    Csr<T> ref(7);
    for(const auto& row : rows)
    {
        for(const auto& e : row)
        {
            ref.add(e.first, static_cast<T>(e.second));
        }
        ref.end_row();
    }
    // (1, 3) and (5, 6) are left weak on purpose: their values are not interpolated directly but
    // still enter the row sums.
    const std::vector<bool> S
        = flags_at(ref, {{1, 0}, {1, 2}, {3, 2}, {3, 4}, {3, 5}, {3, 6}, {5, 4}});

    const auto A = this->make(ref);
    ASSERT_NE(A, nullptr);
    const auto cf = this->vec(std::vector<int>{1, 2, 1, 2, 1, 2, 1});
    const auto s = this->flags(S);
    const auto f2c = this->vec(std::vector<int>(8, 0));
    const auto amin = this->vec(std::vector<T>(7, T(0)));
    const auto amax = this->vec(std::vector<T>(7, T(0)));
    const auto P = empty_matrix<T>(this->backend(), this->csr_format);

    ASSERT_TRUE(A->RSDirectProlongNnz( *cf, *s, *this->ghost(), amin.get(), amax.get(), f2c.get(), P.get(), nullptr));
    ASSERT_TRUE(A->RSDirectProlongFill(*this->template none<int64_t>(), *f2c, *cf, *s, *this->ghost(), *amin, *amax, P.get(), nullptr, nullptr));

    Csr<T> expected(7, 4);
    // Row 1 drops the small -0.2 and scales -2 to the negative sum -3: 3 / 2 * 2 / 3 = 1. Row 3
    // drops 0.1 to node 6: the negative part gives 2 / 0.9, the positive sum 1.4 goes to node 4 as
    // -1.4 / 0.9. Row 5 has no strong positive C coupling, so 0.5 is added to the diagonal: 2 /
    // (1.5 + 0.5) = 1.
    const std::vector<std::vector<std::pair<int, double>>> expected_rows = {
        {{0, 1}},
        {{0, 1}},
        {{1, 1}},
        {{1, 2.2222222222222223}, {2, -1.5555555555555556}},
        {{2, 1}},
        {{2, 1}},
        {{3, 1}},
    };
    for(const auto& row : expected_rows)
    {
        for(const auto& e : row)
        {
            expected.add(e.first, static_cast<T>(e.second));
        }
        expected.end_row();
    }
    expect_near(csr_of(*P), expected, tol<T>());
}

// Aggregation prolongation and greedy aggregation

TYPED_TEST(backend_amg, unsmoothed_aggregation_prolongation)
{
    using T = typename TypeParam::value_type;

    const Csr<T> ref = path<T>(6, 0);
    const auto A = this->make(ref);
    ASSERT_NE(A, nullptr);
    // Node 3 belongs to no aggregate (-2) and must produce an empty row, not a negative column.
    const auto agg = this->vec(std::vector<int64_t>{0, 0, 1, -2, 1, 0});
    const auto roots = this->vec(std::vector<int64_t>{1, 1, 4, -1, 4, 1});
    const auto f2c = this->vec(std::vector<int>(7, 0));
    const auto P = empty_matrix<T>(this->backend(), this->csr_format);

    // The first call determines the row structure in f2c and P, and the second fills P from it;
    // both must get the same range, aggregates and roots.
    ASSERT_TRUE(A->AMGUnsmoothedAggregationProlongNnz(
        0, ref.n, *agg, *roots, *this->ghost(), f2c.get(), P.get(), nullptr));
    ASSERT_TRUE(A->AMGUnsmoothedAggregationProlongFill(
        0, ref.n, *agg, *roots, *f2c, *this->ghost(), P.get(), nullptr, nullptr));

    Csr<T> expected(6, 2);
    // Column of the single 1 in each row; -1 stands for the empty row of node 3.
    for(int j : {0, 0, 1, -1, 1, 0})
    {
        if(j >= 0)
        {
            expected.add(j, T(1));
        }
        expected.end_row();
    }
    expect_near(csr_of(*P), expected, 0.0);
}

// Matrix-product interpolation steps

TYPED_TEST(backend_amg, rs_matrix_matrix_split)
{
    using T = typename TypeParam::value_type;

    const Csr<T> ref = split_matrix<T>();
    std::vector<bool> S = off_diagonal(ref);
    S[position(ref, 0, 4)] = false;
    S[position(ref, 4, 2)] = false;
    const auto A = this->make(ref);
    ASSERT_NE(A, nullptr);
    // The maps have one element more than the matrix has rows, and the prefilled 7 shows whether
    // each element is written, the leading 0 included.
    const auto f2c = this->vec(std::vector<int>(6, 7));
    const auto f2f = this->vec(std::vector<int>(6, 7));
    const auto A_FF = empty_matrix<T>(this->backend(), this->csr_format);
    const auto A_FC = empty_matrix<T>(this->backend(), this->csr_format);

    ASSERT_TRUE(A->RSMMExtPISplit(*this->vec(split_cf), *this->flags(S), f2c.get(), f2f.get(), A_FF.get(), A_FC.get()));
    EXPECT_EQ(values_of(*f2c), split_f2c);
    EXPECT_EQ(values_of(*f2f), split_f2f);
    // Rows and columns are the F points 0, 2 and 4. The weak -0.5 at (0, 4) is dropped without
    // being added to the diagonal, which stays 4. Row 4 has no diagonal in the matrix, and its
    // block row is expected with a 0 there, so that the scaling step finds a place to write to.
    expect_near(csr_of(*A_FF), rows_of<T>(3, {{{0, 4}, {1, -2}}, {{0, -2}, {1, 5}}, {{0, -0.5}, {2, 0}}}), 0.0);
    // Columns are the C points 1 and 3. Node 4 keeps its strong -3 to node 1.
    expect_near(csr_of(*A_FC), rows_of<T>(2, {{{0, -1}}, {{1, -1}}, {{0, -3}}}), 0.0);
}

TYPED_TEST(backend_amg, rs_matrix_matrix_steps_of_a_row_without_diagonal)
{
    using T = typename TypeParam::value_type;

    const Csr<T> ref = rows_of<T>(4, {{{1, -1}, {2, -1}, {3, 0.5}}, {{0, -0.5}, {1, 1}}, {{2, 1}}, {{3, 1}}});
    const auto cf = this->vec(std::vector<int>{2, 2, 1, 1});
    const auto A = this->make(ref);
    ASSERT_NE(A, nullptr);
    const auto f2c = this->vec(std::vector<int>(5, 7));
    const auto f2f = this->vec(std::vector<int>(5, 7));
    const auto A_FF = empty_matrix<T>(this->backend(), this->csr_format);
    const auto A_FC = empty_matrix<T>(this->backend(), this->csr_format);

    ASSERT_TRUE(A->RSMMExtPISplit(*cf, *this->flags(flags_at(ref, {{0, 1}, {0, 2}})), f2c.get(), f2f.get(), A_FF.get(), A_FC.get()));
    EXPECT_EQ(values_of(*f2c), (std::vector<int>{0, 0, 0, 1, 2}));
    EXPECT_EQ(values_of(*f2f), (std::vector<int>{0, 1, 2, 2, 2}));
    // F point 0 has no stored diagonal and gets a 0. The coupling (1, 0) is weak and vanishes, so
    // F point 1 keeps its diagonal alone.
    expect_near(csr_of(*A_FF), rows_of<T>(2, {{{0, 0}, {1, -1}}, {{1, 1}}}), 0.0);
    expect_near(csr_of(*A_FC), rows_of<T>(2, {{{0, -1}}, {}}), 0.0);

    // The scaling uses the blocks and f2f of the split above and overwrites A_FF in place.
    ASSERT_TRUE(A->RSMMExtPIScale(*cf, *f2f, *A_FC, A_FF.get()));
    const Csr<T> scaled = csr_of(*A_FF);
    EXPECT_TRUE(is_near(entry(scaled, 0, 0), T(-2.0)));
    EXPECT_TRUE(is_near(entry(scaled, 1, 1), T(-2.0)));
    // entry() returns 0 for an absent entry as well, so the kernel may either store a zero or
    // leave the entry out.
    EXPECT_EQ(entry(scaled, 1, 0), T(0));
    // The vector is the first column of A_FC, -1 for F point 0 and 0 for F point 1. The product is
    // therefore that column of the interpolation weights: -2 * -1 = 2 for F point 0, and 0 for F
    // point 1.
    expect_near(scaled.apply({T(-1), T(0)}), std::vector<T>{T(2), T(0)}, tol<T>());
}

TYPED_TEST(backend_amg, rs_matrix_matrix_assemble)
{
    using T = typename TypeParam::value_type;

    const Csr<T> ref = split_matrix<T>();
    // One row per F point, in the order of split_f2f: nodes 0, 2 and 4.
    const Csr<T> W = rows_of<T>(2, {{{0, 0.7}, {1, 0.3}}, {{1, 1}}, {}});
    const auto A = this->make(ref);
    ASSERT_NE(A, nullptr);
    const auto P = empty_matrix<T>(this->backend(), this->csr_format);

    ASSERT_TRUE(A->RSMMExtPIAssembleP(*this->vec(split_cf), *this->vec(split_f2c), *this->vec(split_f2f), *this->make(W), P.get()));
    // Rows of F points are copied from W, rows of C points get a 1 in their coarse column. Node 2
    // is F point 1 and takes {1, 1}; node 4 has an empty row in W and stays empty.
    expect_near(csr_of(*P), rows_of<T>(2, {{{0, 0.7}, {1, 0.3}}, {{0, 1}}, {{1, 1}}, {{1, 1}}, {}}), 0.0);
}

TYPED_TEST(backend_amg, rs_matrix_matrix_steps_without_f_points)
{
    using T = typename TypeParam::value_type;

    const Csr<T> ref = path<T>(4, 0);
    const auto cf = this->vec(std::vector<int>(4, 1));
    const auto A = this->make(ref);
    ASSERT_NE(A, nullptr);
    const auto f2c = this->vec(std::vector<int>(5, 7));
    const auto f2f = this->vec(std::vector<int>(5, 7));
    const auto A_FF = empty_matrix<T>(this->backend(), this->csr_format);
    const auto A_FC = empty_matrix<T>(this->backend(), this->csr_format);

    ASSERT_TRUE(A->RSMMExtPISplit(*cf, *this->flags(off_diagonal(ref)), f2c.get(), f2f.get(), A_FF.get(), A_FC.get()));
    EXPECT_EQ(values_of(*f2c), (std::vector<int>{0, 1, 2, 3, 4}));
    // With no F points this count stays 0 up to its last element, so both blocks have no rows.
    EXPECT_EQ(values_of(*f2f), (std::vector<int>{0, 0, 0, 0, 0}));
    EXPECT_EQ(A_FF->GetM(), 0);
    EXPECT_EQ(A_FC->GetM(), 0);

    // Both scalings must accept blocks without rows, report success and leave them empty.
    ASSERT_TRUE(A->RSMMExtPIScale(*cf, *f2f, *A_FC, A_FF.get()));
    EXPECT_EQ(A_FF->GetM(), 0);
    ASSERT_TRUE(A->RSMMExtPEScale(*cf, *f2f, A_FC.get(), A_FF.get()));
    EXPECT_EQ(A_FF->GetM(), 0);
    EXPECT_EQ(A_FC->GetM(), 0);

    const auto P = empty_matrix<T>(this->backend(), this->csr_format);
    // W has no rows but still four columns, one per C point; P then consists of the injected C
    // points alone, the identity.
    ASSERT_TRUE(A->RSMMExtPIAssembleP(*cf, *f2c, *f2f, *this->make(Csr<T>(0, ref.n)), P.get()));
    Csr<T> identity(4);
    for(int i = 0; i < 4; ++i)
    {
        identity.add(i, T(1));
        identity.end_row();
    }
    expect_near(csr_of(*P), identity, 0.0);
}

TYPED_TEST(backend_amg_host, greedy_aggregation_leaves_out_nodes_without_connections)
{
    using T = typename TypeParam::value_type;

    const Csr<T> ref = path<T>(3, 0);
    const auto A = this->make(ref);
    ASSERT_NE(A, nullptr);
    const auto agg = this->vec(std::vector<int64_t>(3, 7));
    const auto roots = this->vec(std::vector<int64_t>(3, 7));

    ASSERT_TRUE(A->AMGGreedyAggregate(
        *this->flags(flags_at(ref, {{1, 0}, {1, 2}, {2, 1}})), agg.get(), roots.get()));
    // Node 0 stays outside (-2) because its own row is what counts; nodes 1 and 2 form aggregate
    // 0.
    EXPECT_EQ(values_of(*agg), (std::vector<int64_t>{-2, 0, 0}));
    const std::vector<int64_t> root = values_of(*roots);
    // Node 1 is the root of both. The comparison skips node 0, so the root of a node without an
    // aggregate is left open.
    EXPECT_EQ(std::vector<int64_t>(root.begin() + 1, root.end()), (std::vector<int64_t>{1, 1}));
}
