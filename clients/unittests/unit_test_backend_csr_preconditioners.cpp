// The kernels behind the preconditioners, called on backend CSR matrices
// directly (host CSR and the accelerator's CSR), without the front end's
// fall-back: approximate inverses, iterative triangular solves, incomplete
// factorizations, orderings, keys and maps, and the edges of checks,
// conversions, sub-matrices and permutations.
#include "unit_test_csr.hpp"
#include "unit_test_reference.hpp"

#include "base/host/host_matrix_csr.hpp"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace velquin;
using namespace velquin_unit;

namespace
{
// n x n, strictly diagonally dominant (diagonal 100 + i), not symmetric; up to
// four off-diagonal entries per row, of magnitude 1 to 13.
template <typename T> Csr<T> nonsymmetric(int n)
{
    std::vector<T> D(static_cast<size_t>(n) * n, T(0));
    for(int i = 0; i < n; ++i)
    {
        for(int j : {i - 1, i + 1, (i + 3) % n, (i + 5) % n})
        {
            if(j < 0 || j >= n || j == i)
            {
                continue;
            }
            const T v = T((3 * i + 5 * j) % 13 + 1);
            D[i * n + j] = (i + j) % 2 == 1 ? -v : v;
        }
        D[i * n + i] = T(100 + i);
    }
    return from_dense(n, n, D);
}

// nonsymmetric(n) plus its transpose: symmetric positive definite.
template <typename T> Csr<T> spd(int n)
{
    return velquin_unit::spd(nonsymmetric<T>(n), T(0));
}

// The value 1 wherever in_pattern(i, j) holds.
template <typename T> Csr<T> pattern_of(int n, const std::function<bool(int, int)>& in_pattern)
{
    Csr<T> P(n, -1);
    for(int i = 0; i < n; ++i)
    {
        for(int j = 0; j < n; ++j)
        {
            if(in_pattern(i, j))
            {
                P.add(j, T(1));
            }
        }
        P.end_row();
    }
    return P;
}

// The pattern of A A, following the values: a stored zero connects nothing.
template <typename T> Csr<T> squared_pattern(const Csr<T>& A)
{
    const int n = A.n;
    const std::vector<T> D = dense(A);
    return pattern_of<T>(n,
                         [&](int i, int j)
                         {
                             for(int k = 0; k < n; ++k)
                             {
                                 if(D[i * n + k] != T(0) && D[k * n + j] != T(0))
                                 {
                                     return true;
                                 }
                             }
                             return false;
                         });
}

// The graph Laplacian of an undirected edge list, shifted by the identity:
// -1 on both sides of every edge, 1 + the degree on the diagonal.
template <typename T> Csr<T> graph(int n, const std::vector<std::pair<int, int>>& edges)
{
    std::vector<T> D(static_cast<size_t>(n) * n, T(0));
    for(int i = 0; i < n; ++i)
    {
        D[i * n + i] = T(1);
    }
    for(const std::pair<int, int>& e : edges)
    {
        const int a = e.first;
        const int b = e.second;
        D[a * n + b] = T(-1);
        D[b * n + a] = T(-1);
        D[a * n + a] += T(1);
        D[b * n + b] += T(1);
    }
    return from_dense(n, n, D);
}

bool is_permutation(std::vector<int> v)
{
    std::sort(v.begin(), v.end());
    for(size_t i = 0; i < v.size(); ++i)
    {
        if(v[i] != static_cast<int>(i))
        {
            return false;
        }
    }
    return true;
}
} // namespace

template <typename P> class backend_csr_preconditioners : public TypedBackendTest<P>
{
protected:
    using T = typename P::value_type;

    Backend backend() const { return P::backend; }

    std::unique_ptr<BaseMatrix<T>> make(const Csr<T>& ref)
    {
        const std::unique_ptr<HostMatrixCSR<T>> host = ref.host_csr();
        return make_matrix<T>(backend(), Format{CSR, 1}, *host);
    }

    std::unique_ptr<BaseMatrix<T>> empty() { return empty_matrix<T>(backend(), Format{CSR, 1}); }
};

using backend_csr_preconditioners_types = testing::Types<VQ_HA(float), VQ_HA(double)>;
TYPED_TEST_SUITE(backend_csr_preconditioners, backend_csr_preconditioners_types, TypedName);

namespace
{
// The CMK ordering that A computes into an empty vector of backend b.
template <typename T> void cmk_of(const BaseMatrix<T>* A, Backend b, std::vector<int>* p)
{
    auto perm = make_vector<int>(b, {});
    ASSERT_TRUE(A->CMK(perm.get()));
    *p = values_of(*perm);
    ASSERT_EQ(p->size(), static_cast<size_t>(A->GetM()));
}
} // namespace

// ---------------------------------------------------------------------------
// CMK ordering: p[old] = new

TYPED_TEST(backend_csr_preconditioners, cmk_numbers_each_component_from_its_first_node)
{
    using T = typename TypeParam::value_type;

    SKIP_UNLESS_NATIVE(this->backend(), "CMK");

    // Two paths: 0-2-4 and 1-5-3-6.
    const Csr<T> ref = graph<T>(7, {{0, 2}, {2, 4}, {1, 5}, {5, 3}, {3, 6}});
    auto A = this->make(ref);
    ASSERT_NE(A, nullptr);

    std::vector<int> p;
    ASSERT_NO_FATAL_FAILURE(cmk_of(A.get(), this->backend(), &p));
    ASSERT_TRUE(is_permutation(p));
    EXPECT_EQ((std::vector<int>{p[0], p[2], p[4]}), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(p, (std::vector<int>{0, 3, 1, 5, 2, 4, 6}));
    EXPECT_EQ(bandwidth(permuted(ref, p)), 1);
}

TYPED_TEST(backend_csr_preconditioners, cmk_numbers_the_neighbours_by_increasing_degree)
{
    using T = typename TypeParam::value_type;

    SKIP_UNLESS_NATIVE(this->backend(), "CMK");

    // A tree: 0 joins 1 and 2; 1 joins 3 and 9; 2 joins 4; 3 joins 8; 4 joins 5, 6, 7.
    const Csr<T> ref =
        graph<T>(10, {{0, 1}, {0, 2}, {1, 3}, {1, 9}, {2, 4}, {3, 8}, {4, 5}, {4, 6}, {4, 7}});
    auto A = this->make(ref);
    ASSERT_NE(A, nullptr);

    std::vector<int> p;
    ASSERT_NO_FATAL_FAILURE(cmk_of(A.get(), this->backend(), &p));
    ASSERT_TRUE(is_permutation(p));
    EXPECT_EQ((std::vector<int>{p[0], p[2], p[1], p[4], p[9], p[3]}),
              (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(p, (std::vector<int>{0, 2, 1, 5, 3, 6, 7, 8, 9, 4}));
    EXPECT_EQ(bandwidth(permuted(ref, p)), 5);
}

TYPED_TEST(backend_csr_preconditioners, cmk_degree_of_a_row_without_diagonal)
{
    using T = typename TypeParam::value_type;

    SKIP_UNLESS_NATIVE(this->backend(), "CMK");

    // Row 1 keeps (1, 0) and (1, 3): two neighbours although its row is short.
    const Csr<T> ref = filtered(graph<T>(4, {{0, 1}, {0, 2}, {1, 3}}),
                                [](int i, int j, T) { return !(i == 1 && j == 1); });
    auto A = this->make(ref);
    ASSERT_NE(A, nullptr);

    auto perm = make_vector<int>(this->backend(), {});
    ASSERT_TRUE(A->CMK(perm.get()));
    EXPECT_EQ(values_of(*perm), (std::vector<int>{0, 2, 1, 3}));
}

TYPED_TEST(backend_csr_preconditioners, cmk_starts_from_node_0_without_its_diagonal)
{
    using T = typename TypeParam::value_type;

    SKIP_UNLESS_NATIVE(this->backend(), "CMK");

    // Row 0 keeps only (0, 1).
    const Csr<T> ref = filtered(graph<T>(4, {{0, 1}, {1, 2}, {2, 3}}),
                                [](int i, int j, T) { return !(i == 0 && j == 0); });
    auto A = this->make(ref);
    ASSERT_NE(A, nullptr);

    auto perm = make_vector<int>(this->backend(), {});
    ASSERT_TRUE(A->CMK(perm.get()));
    EXPECT_EQ(values_of(*perm), (std::vector<int>{0, 1, 2, 3}));
}

TYPED_TEST(backend_csr_preconditioners, cmk_numbers_many_neighbours_by_increasing_degree)
{
    using T = typename TypeParam::value_type;

    SKIP_UNLESS_NATIVE(this->backend(), "CMK");

    // Node 0 has twenty neighbours; 1 to 10 have one further neighbour each.
    std::vector<std::pair<int, int>> edges;
    for(int c = 1; c <= 20; ++c)
    {
        edges.emplace_back(0, c);
    }
    for(int c = 1; c <= 10; ++c)
    {
        edges.emplace_back(c, c + 20);
    }
    const Csr<T> ref = graph<T>(31, edges);
    auto A = this->make(ref);
    ASSERT_NE(A, nullptr);

    // Degree 1 (nodes 11 to 20) before degree 2 (nodes 1 to 10), ties in row order.
    std::vector<int> expected(31);
    expected[0] = 0;
    for(int k = 1; k <= 10; ++k)
    {
        expected[k] = 10 + k;
        expected[10 + k] = k;
        expected[20 + k] = 20 + k;
    }

    auto perm = make_vector<int>(this->backend(), {});
    ASSERT_TRUE(A->CMK(perm.get()));
    EXPECT_EQ(values_of(*perm), expected);
}

// ---------------------------------------------------------------------------
// Key and CreateFromMap

TYPED_TEST(backend_csr_preconditioners, key_depends_on_the_signs_of_the_values)
{
    using T = typename TypeParam::value_type;

    SKIP_UNLESS_NATIVE(this->backend(), "Key");

    const Csr<T> ref = nonsymmetric<T>(8);
    auto A = this->make(ref);
    ASSERT_NE(A, nullptr);
    auto B = this->make(transformed(ref, [](int, int, T v) { return -v; }));
    ASSERT_NE(B, nullptr);

    int64_t row_a = 0;
    int64_t col_a = 0;
    int64_t val_a = 0;
    int64_t row_b = 0;
    int64_t col_b = 0;
    int64_t val_b = 0;
    ASSERT_TRUE(A->Key(row_a, col_a, val_a));
    ASSERT_TRUE(B->Key(row_b, col_b, val_b));

    // Same pattern: same row and column keys; the signs reach the value key.
    EXPECT_EQ(row_b, row_a);
    EXPECT_EQ(col_b, col_a);
    EXPECT_NE(val_b, val_a);
}

TYPED_TEST(backend_csr_preconditioners, create_from_map_with_unassigned_trailing_nodes)
{
    using T = typename TypeParam::value_type;

    SKIP_UNLESS_NATIVE(this->backend(), "CreateFromMap");

    // Nodes 3 and 4 belong to no aggregate.
    const std::vector<int> map = {1, 0, 1, -1, -1};
    const int n = 5;
    const int m = 2;

    Csr<T> restriction(m, n);
    restriction.add(1, T(1));
    restriction.end_row();
    restriction.add(0, T(1));
    restriction.add(2, T(1));
    restriction.end_row();

    auto v = make_vector(this->backend(), map);
    auto R = this->empty();
    auto P = this->empty();
    ASSERT_TRUE(R->CreateFromMap(*v, n, m, P.get()));

    // The trailing rows of the prolongation stay empty.
    expect_near(csr_of(*R), restriction, 0);
    expect_near(csr_of(*P), transposed(restriction), 0);
}

// ---------------------------------------------------------------------------
// Sub-matrices and permutations at their edges

TYPED_TEST(backend_csr_preconditioners, extract_sub_matrix_of_a_block_without_entries)
{
    using T = typename TypeParam::value_type;

    // The two 4 x 4 diagonal blocks of spd(8): rows 0 to 3 hold nothing in columns 4 to 7.
    const Csr<T> ref = filtered(spd<T>(8), [](int i, int j, T) { return i / 4 == j / 4; });
    auto A = this->make(ref);
    ASSERT_NE(A, nullptr);

    auto S = this->empty();
    ASSERT_TRUE(A->ExtractSubMatrix(0, 4, 4, 3, S.get()));
    EXPECT_EQ(S->GetM(), 4);
    EXPECT_EQ(S->GetN(), 3);
    EXPECT_EQ(S->GetNnz(), 0);
}

TYPED_TEST(backend_csr_preconditioners, permute_rows_of_every_length)
{
    using T = typename TypeParam::value_type;

    const int n = 100;
    std::vector<int> perm(n);
    for(int i = 0; i < n; ++i)
    {
        perm[i] = (37 * i + 11) % n;
    }
    ASSERT_TRUE(is_permutation(perm));

    // Rows of 4 to 81 entries, shorter near the first and the last row.
    for(int half : {3, 6, 12, 24, 40})
    {
        SCOPED_TRACE("half bandwidth " + std::to_string(half));
        Csr<T> ref(n, n);
        for(int i = 0; i < n; ++i)
        {
            for(int j = std::max(0, i - half); j <= std::min(n - 1, i + half); ++j)
            {
                ref.add(j, T((7 * i + 3 * j) % 17 + 1));
            }
            ref.end_row();
        }

        auto A = this->make(ref);
        EXPECT_OR_NEXT(A != nullptr);
        auto p = make_vector(this->backend(), perm);
        EXPECT_OR_NEXT(A->Permute(*p));
        expect_near(csr_of(*A), permuted(ref, perm), 0);
    }
}
