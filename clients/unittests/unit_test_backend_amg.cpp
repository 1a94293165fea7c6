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
    std::unique_ptr<bool[]> array(new bool[values.size()]);
    std::copy(values.begin(), values.end(), array.get());

    std::unique_ptr<HostVector<bool>> host(new HostVector<bool>(descriptor()));
    host->Allocate(static_cast<int64_t>(values.size()));
    if(!values.empty())
    {
        host->CopyFromData(array.get());
    }
    if(b == Backend::Host)
    {
        return host;
    }

    std::unique_ptr<AcceleratorVector<bool>> accel(
        _velquin_init_base_backend_vector<bool>(descriptor()));
    accel->Allocate(static_cast<int64_t>(values.size()));
    accel->CopyFromHost(*host);
    return accel;
}

// The flags of a host or accelerator bool vector.
std::vector<bool> flags_of(const BaseVector<bool>& v)
{
    HostVector<bool> host(descriptor());
    host.Allocate(v.GetSize());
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

template <typename T> Csr<T> diagonal_matrix(int n)
{
    return path<T>(0, n);
}

// Rows summing to zero: off-diagonals -((i + j) mod 4 + 1) within the
// bandwidth, the sum of their magnitudes on the diagonal.
template <typename T> Csr<T> weighted_band(int n, int bandwidth)
{
    Csr<T> A(n);
    for(int i = 0; i < n; ++i)
    {
        const int first = std::max(i - bandwidth, 0);
        const int last = std::min(i + bandwidth, n - 1);
        double diagonal = 0.0;
        for(int j = first; j <= last; ++j)
        {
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
    int bandwidth;
    int above;
    int up_to;
};

const std::vector<RowBin> row_bins = {
    {2, 0, 8},
    {5, 8, 16},
    {12, 16, 32},
    {25, 32, 64},
    {50, 64, 128},
    {100, 128, 256},
    {160, 256, 500},
};

const std::vector<int> path_hash = {50, 90, 30, 10, 20, 70, 40, 0, 60};
} // namespace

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
        [&] { ASSERT_NE(A.get(), nullptr) << "no backend matrix"; }();
        return A != nullptr;
    }

    std::vector<bool> strong_connections(const Csr<T>& ref, double threshold) const
    {
        const T eps = static_cast<T>(threshold);
        const auto A = this->make(ref);
        if(!made(A))
        {
            return {};
        }
        const auto diag = this->vec(diagonal_of(ref));
        const auto conn = this->flags(std::vector<bool>(ref.nnz(), true));
        EXPECT_TRUE(A->AMGComputeStrongConnections(eps, *diag, *none<int64_t>(), conn.get(), *ghost()));
        return flags_of(*conn);
    }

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
        const auto ms = this->vec(state);
        const auto agg = this->vec(*aggregates);

        bool undecided = false;
        EXPECT_TRUE(A->AMGPMISFindMaxNeighbourNode(0, ref.n, undecided, *c, *s, *h, *none<int32_t>(), *none<int64_t>(), *none<int>(), *none<int>(), ms.get(), agg.get(), *ghost()));
        *max_state = values_of(*ms);
        *aggregates = values_of(*agg);
        return undecided;
    }
};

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

    EXPECT_EQ(this->strong_connections(ref, 0.25),
              (std::vector<bool>{false, false, false, false, false, true, false, true, false}));
    EXPECT_EQ(this->strong_connections(ref, 0.2),
              (std::vector<bool>{false, true, true, true, false, true, true, true, false}));
}

TYPED_TEST(backend_amg, strong_connections_of_an_anisotropic_grid)
{
    using T = typename TypeParam::value_type;

    const Csr<T> ref = grid<T>(8, 6, 1.0, 0.01, true);
    const std::vector<bool> conn = this->strong_connections(ref, 0.08);
    EXPECT_EQ(conn, sa_strength(ref, 0.08));
    EXPECT_NE(conn, off_diagonal(ref));
}

TYPED_TEST(backend_amg, strong_connections_in_every_row_length_bin)
{
    using T = typename TypeParam::value_type;

    for(const RowBin& bin : row_bins)
    {
        SCOPED_TRACE("bandwidth " + std::to_string(bin.bandwidth));
        const Csr<T> ref = weighted_band<T>(500, bin.bandwidth);
        ASSERT_GT(ref.nnz() / ref.n, bin.above);
        ASSERT_LE(ref.nnz() / ref.n, bin.up_to);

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

    const Csr<T> ref = path<T>(4, 1);
    const std::vector<bool> conn
        = {false, true, false, false, false, false, false, true, true, false, false};
    const auto A = this->make(ref);
    ASSERT_NE(A, nullptr);
    const auto c = this->flags(conn);
    const auto s = this->vec(std::vector<int>(5, 7));
    const auto h = this->vec(std::vector<int>(5, 7));

    ASSERT_TRUE(A->AMGPMISInitializeState(0, *c, s.get(), h.get(), *this->ghost()));
    EXPECT_EQ(values_of(*s), (std::vector<int>{0, -2, 0, 0, -2}));
    const std::vector<int> hash = values_of(*h);

    const auto shifted = this->vec(std::vector<int>(5, 7));
    ASSERT_TRUE(A->AMGPMISInitializeState(2, *c, s.get(), shifted.get(), *this->ghost()));
    const std::vector<int> hash2 = values_of(*shifted);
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
    std::vector<int64_t> aggregates(9, -7);
    const std::vector<int> state = {0, 0, 0, 0, 0, 0, 0, 0, -2};

    const bool undecided = this->find_max_neighbour_node(
        ref, off_diagonal(ref), state, path_hash, &max_state, &aggregates);
    EXPECT_TRUE(undecided);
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
    const std::vector<int> state = {0, 1, 0, 0, 0, 1, 0, 0, -2};

    const bool undecided = this->find_max_neighbour_node(
        ref, off_diagonal(ref), state, path_hash, &max_state, &aggregates);
    EXPECT_FALSE(undecided);
    EXPECT_EQ(max_state, (std::vector<int>{-1, 1, -1, -1, -1, 1, -1, -1, -2}));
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
            hash[i] = (i * 389) % ref.n;
        }

        std::vector<int> max_state;
        std::vector<int64_t> aggregates(500, -7);
        const bool undecided
            = this->find_max_neighbour_node(ref, conn, state, hash, &max_state, &aggregates);

        // the largest weight of an undecided node within depth strong hops
        auto largest = [&](int i, int depth) {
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
                EXPECT_NE(largest(i, 2), hash[i]) << "node " << i;
            }
            else
            {
                ++roots;
                EXPECT_EQ(aggregates[i], 1) << "node " << i;
                EXPECT_EQ(largest(i, 1), hash[i]) << "node " << i;
            }
        }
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
    EXPECT_NE(max_state, (std::vector<int>{0, 0}));
    EXPECT_NE(max_state, (std::vector<int>{1, 1}));
}

// PMIS root indices and attachment

TYPED_TEST(backend_amg, pmis_root_indices)
{
    using T = typename TypeParam::value_type;

    const Csr<T> ref = path<T>(6, 0);
    const std::vector<int64_t> aggregates = {1, 0, 0, 1, 0, 1};
    for(const int64_t begin : {int64_t(0), int64_t(100)})
    {
        SCOPED_TRACE("begin " + std::to_string(begin));
        const auto A = this->make(ref);
        ASSERT_NE(A, nullptr);
        const auto agg = this->vec(aggregates);
        const auto roots = this->vec(std::vector<int64_t>(6, 7));

        ASSERT_TRUE(A->AMGPMISInitializeAggregateGlobalIndices(begin, *agg, roots.get()));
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
    const auto agg = this->vec(std::vector<int64_t>{0, 0, 1, 1, 1, 1, 2, 2, 2});
    const auto roots = this->vec(std::vector<int64_t>{-1, 1, -1, -1, -1, 5, -1, -1, -1});
    std::vector<int> state = {-1, 1, -1, -1, -1, 1, -1, -1, -2};
    const auto ms = this->vec(state);

    ASSERT_TRUE(A->AMGPMISAddUnassignedNodesToAggregations(0, *c, *this->vec(state), *this->template none<int64_t>(), ms.get(), agg.get(), roots.get(), *this->ghost()));
    state = values_of(*ms);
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

    ASSERT_TRUE(A->AMGPMISAddUnassignedNodesToAggregations(0, *c, *this->vec(state), *this->template none<int64_t>(), ms.get(), agg.get(), roots.get(), *this->ghost()));
    EXPECT_EQ(values_of(*ms), (std::vector<int>{1, 1, 1, 1, 1, 1, 1, 1, -2}));
    a = values_of(*agg);
    r = values_of(*roots);
    EXPECT_TRUE((a[3] == 0 && r[3] == 1) || (a[3] == 1 && r[3] == 5))
        << "node 3 in aggregate " << a[3] << " with root " << r[3];
    EXPECT_EQ(a[7], 1);
    EXPECT_EQ(r[7], 5);
    EXPECT_EQ(a[8], -2);
}

// Aggregation prolongation and greedy aggregation

TYPED_TEST(backend_amg, unsmoothed_aggregation_prolongation)
{
    using T = typename TypeParam::value_type;

    const Csr<T> ref = path<T>(6, 0);
    const auto A = this->make(ref);
    ASSERT_NE(A, nullptr);
    const auto agg = this->vec(std::vector<int64_t>{0, 0, 1, -2, 1, 0});
    const auto roots = this->vec(std::vector<int64_t>{1, 1, 4, -1, 4, 1});
    const auto f2c = this->vec(std::vector<int>(7, 0));
    const auto P = empty_matrix<T>(this->backend(), this->csr_format);

    ASSERT_TRUE(A->AMGUnsmoothedAggregationProlongNnz(
        0, ref.n, *agg, *roots, *this->ghost(), f2c.get(), P.get(), nullptr));
    ASSERT_TRUE(A->AMGUnsmoothedAggregationProlongFill(
        0, ref.n, *agg, *roots, *f2c, *this->ghost(), P.get(), nullptr, nullptr));

    Csr<T> expected(6, 2);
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
    EXPECT_EQ(values_of(*agg), (std::vector<int64_t>{-2, 0, 0}));
    const std::vector<int64_t> root = values_of(*roots);
    EXPECT_EQ(std::vector<int64_t>(root.begin() + 1, root.end()), (std::vector<int64_t>{1, 1}));
}
