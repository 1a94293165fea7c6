// The front-end orderings, products, sums, maps and the symbolic power at
// their edges: the documented orderings of small patterns, matrices without
// entries, rectangular DENSE products, prolongations reused in another format,
// and the memory mappings of many live products.
#include "unit_test_local_matrix_formats.hpp"

#include "base/local_matrix.hpp"
#include "base/local_vector.hpp"
#include "utils/allocate_free.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
using namespace velquin_unit;
using namespace velquin_unit::local_matrix_data;
using velquin::LocalMatrix;
using velquin::LocalVector;

template <typename P> class local_matrix_operations : public TypedBackendTest<P>
{
protected:
    Backend backend() const { return P::backend; }

    std::unique_ptr<LocalVector<int>> output() const
    {
        auto v = std::make_unique<LocalVector<int>>();
        if(P::backend == Backend::Accelerator)
        {
            v->MoveToAccelerator();
        }
        return v;
    }
};

using local_matrix_operations_cases = testing::Types<VQ_HA(float), VQ_HA(double)>;
TYPED_TEST_SUITE(local_matrix_operations, local_matrix_operations_cases, TypedName);

// The pattern of the couplings (i, j) and (j, i), unit diagonal when asked.
template <typename T>
Csr<T> coupled(int n, const std::vector<std::pair<int, int>>& edges, bool diagonal)
{
    std::vector<T> D(static_cast<size_t>(n) * n, T(0));
    for(const auto& e : edges)
    {
        D[static_cast<size_t>(e.first) * n + e.second] = T(-1);
        D[static_cast<size_t>(e.second) * n + e.first] = T(-1);
    }
    for(int i = 0; diagonal && (i < n); ++i)
    {
        D[static_cast<size_t>(i) * n + i] = T(4);
    }
    return from_dense(n, n, D);
}

TYPED_TEST(local_matrix_operations, orderings_of_small_patterns)
{
    using T = typename TypeParam::value_type;
    const Backend b = this->backend();
    auto A = make_local_matrix(b, Tridiagonal<T>(4), csr_format);

    const auto ordering = [&](auto call) {
        auto p = this->output();
        call(*A, p.get());
        EXPECT_EQ(backend_of(*p), backend_name(b));
        return values_of(*p);
    };

    EXPECT_EQ(ordering([](auto& M, auto* p) { M.CMK(p); }), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(ordering([](auto& M, auto* p) { M.RCMK(p); }), (std::vector<int>{3, 2, 1, 0}));
    EXPECT_EQ(ordering([](auto& M, auto* p) { M.ConnectivityOrder(p); }),
              (std::vector<int>{0, 2, 3, 1}));

    int num_colors = 0;
    int* size_colors = nullptr;
    EXPECT_EQ(ordering([&](auto& M, auto* p) { M.MultiColoring(num_colors, &size_colors, p); }),
              (std::vector<int>{0, 2, 1, 3}));
    ASSERT_EQ(num_colors, 2);
    ASSERT_NE(size_colors, nullptr);
    EXPECT_EQ(std::vector<int>(size_colors, size_colors + 2), (std::vector<int>{2, 2}));
    velquin::free_host(&size_colors);

    int size = 0;
    EXPECT_EQ(ordering([&](auto& M, auto* p) { M.MaximalIndependentSet(size, p); }),
              (std::vector<int>{0, 2, 1, 3}));
    EXPECT_EQ(size, 2);

    // row 2 (one coupling) is numbered before row 1 (three)
    auto F = make_local_matrix(b, coupled<T>(5, {{0, 1}, {0, 2}, {1, 3}, {1, 4}}, true), csr_format);
    auto p = this->output();
    F->CMK(p.get());
    EXPECT_EQ(values_of(*p), (std::vector<int>{0, 2, 1, 3, 4}));

    // two unconnected parts: the second starts at its lowest row
    auto G = make_local_matrix(b, coupled<T>(4, {{0, 2}, {1, 3}}, true), csr_format);
    G->CMK(p.get());
    EXPECT_EQ(values_of(*p), (std::vector<int>{0, 2, 1, 3}));

    auto Z = make_local_matrix(
        b, filtered(Tridiagonal<T>(3), [](int i, int j, const T&) { return !(i == 1 && j == 1); }),
        csr_format);
    Z->ZeroBlockPermutation(size, p.get());
    EXPECT_EQ(size, 2);
    EXPECT_EQ(values_of(*p), (std::vector<int>{0, 2, 1}));
}

TYPED_TEST(local_matrix_operations, orderings_of_a_matrix_without_entries_change_nothing)
{
    using T = typename TypeParam::value_type;
    auto E = empty_local_matrix<T>(this->backend());
    E->AllocateCSR("E", 0, 4, 4);

    auto p = this->output();
    E->CMK(p.get());
    EXPECT_EQ(p->GetSize(), 0);
    const std::string info = logged([&] { p->Info(); });
    EXPECT_NE(info.find("CMK permutation of E"), std::string::npos) << info;

    int num_colors = -1;
    int* size_colors = nullptr;
    int size = -1;
    auto q = this->output();
    E->MultiColoring(num_colors, &size_colors, q.get());
    E->MaximalIndependentSet(size, q.get());
    E->ZeroBlockPermutation(size, q.get());
    EXPECT_EQ(num_colors, -1);
    EXPECT_EQ(size_colors, nullptr);
    EXPECT_EQ(size, -1);
    EXPECT_EQ(q->GetSize(), 0);
}

TYPED_TEST(local_matrix_operations, rectangular_dense_products_fit_their_target)
{
    using T = typename TypeParam::value_type;
    const Backend b = this->backend();
    const Format dense_format{velquin::DENSE, 1};
    const Csr<T> a = rectangular<T>(3, 4);
    const Csr<T> c = rectangular<T>(4, 2);
    const Csr<T> expected = product(a, c);

    auto A = make_local_matrix(b, a, dense_format);
    auto B = make_local_matrix(b, c, dense_format);

    // a DENSE target of another size and a CSR target both get 3 x 2 storage
    auto wrong_size = make_local_matrix(b, Tridiagonal<T>(3), dense_format);
    wrong_size->MatrixMult(*A, *B);
    expect_matrix(*wrong_size, expected, dense_format, b, 0);

    auto from_csr = make_local_matrix(b, Tridiagonal<T>(5), csr_format);
    from_csr->MatrixMult(*A, *B);
    expect_matrix(*from_csr, expected, dense_format, b, 0);

    // a COO product goes through CSR and comes back in COO
    const Format coo{velquin::COO, 1};
    auto C = empty_local_matrix<T>(b);
    const std::string log = logged(
        [&] { C->MatrixMult(*make_local_matrix(b, a, coo), *make_local_matrix(b, c, coo)); });
    EXPECT_NE(log.find("*** warning: LocalMatrix::MatMatMult() is performed in CSR format"),
              std::string::npos)
        << log;
    expect_matrix(*C, expected, coo, b, 0);
}

TYPED_TEST(local_matrix_operations, sums_without_structure_keep_the_pattern)
{
    using T = typename TypeParam::value_type;
    const Backend b = this->backend();
    const Csr<T> a = Tridiagonal<T>(5);
    const Csr<T> extra = two_diagonals<T>(5);

    // the summand's entries outside the pattern of A are dropped
    auto A = make_local_matrix(b, a, csr_format);
    A->MatrixAdd(*make_local_matrix(b, extra, csr_format), T(1), T(2), false);
    const Csr<T> on_pattern = transformed(a, [&](int i, int j, T v) {
        return (i == j) ? v + T(2) : v;
    });
    expect_matrix(*A, on_pattern, csr_format, b, 0);
}

TYPED_TEST(local_matrix_operations, restriction_and_prolongation_of_a_map)
{
    using T = typename TypeParam::value_type;
    const Backend b = this->backend();
    const std::vector<int> map = {0, 0, 1, -1, 1};
    Csr<T> R(2, 5);
    R.add(0, T(1));
    R.add(1, T(1));
    R.end_row();
    R.add(2, T(1));
    R.add(4, T(1));
    R.end_row();
    const Format coo{velquin::COO, 1};

    for(const Format& f : {csr_format, coo})
    {
        SCOPED_TRACE(format_name(f));
        auto restriction = make_local_matrix(b, Tridiagonal<T>(3), f);
        auto pro = make_local_matrix(b, Tridiagonal<T>(2), f);
        // the second call finds the prolongation in the format of the first
        for(int pass = 0; pass < 2; ++pass)
        {
            restriction->CreateFromMap(*make_local_vector(b, map), 5, 2, pro.get());
            expect_matrix(*restriction, R, f, b, 0);
            expect_matrix(*pro, transposed(R), f, b, 0);
        }
    }
}

TYPED_TEST(local_matrix_operations, symbolic_powers_of_small_patterns)
{
    using T = typename TypeParam::value_type;
    const Backend b = this->backend();
    const auto power = [&](const Csr<T>& ref, int p) {
        auto A = make_local_matrix(b, ref, csr_format);
        A->SymbolicPower(p);
        EXPECT_EQ(backend_of(*A), backend_name(b));
        const Csr<T> result = csr_of(*A);
        for(const T& v : result.val)
        {
            EXPECT_EQ(static_cast<double>(v), 0.0);
        }
        return pattern_of(result);
    };

    const Csr<T> tri = Tridiagonal<T>(4);
    // the first power is the pattern itself
    EXPECT_EQ(power(tri, 1), pattern_of(tri));
    std::vector<std::set<int>> full(4, std::set<int>{0, 1, 2, 3});
    EXPECT_EQ(power(tri, 3), full);
    const auto penta = power(tri, 2);
    size_t entries = 0;
    for(const auto& row : penta)
    {
        entries += row.size();
    }
    EXPECT_EQ(entries, 14u);

    Csr<T> swap(2);
    swap.add(1, T(1));
    swap.end_row();
    swap.add(0, T(1));
    swap.end_row();
    EXPECT_EQ(power(swap, 2), (std::vector<std::set<int>>{{0}, {1}}));
}
// The lines of /proc/self/maps: one for each memory mapping of the process.
int64_t memory_mappings()
{
    std::ifstream maps("/proc/self/maps");
    return static_cast<int64_t>(std::count(std::istreambuf_iterator<char>(maps),
                                           std::istreambuf_iterator<char>(), '\n'));
}

// A product hands back the pages past its last entry without splitting its
// memory mapping: the number of mappings must not grow with the number of
// live products (the system's limit, 65,530 by default, would otherwise be
// reached after some ten thousand small products, and the next allocation
// would fail). The products keep their values meanwhile. Before the mappings
// were kept whole, each product added four; 500 products (half a gigabyte
// under the address sanitizer) show that as clearly as thousands.
TEST(local_matrix_memory, live_products_keep_the_number_of_memory_mappings)
{
    const int count = 500;
    const Csr<double> L = five_point<double>(60);
    const auto A = make_local_matrix(Backend::Host, L);
    std::vector<std::unique_ptr<LocalMatrix<double>>> products;
    products.reserve(count + 1);
    const auto multiply = [&]
    {
        products.push_back(std::make_unique<LocalMatrix<double>>());
        products.back()->MatrixMult(*A, *A);
    };
    // the first product makes whatever the allocator makes once
    multiply();
    const int64_t before = memory_mappings();
    for(int k = 0; k < count; ++k)
    {
        multiply();
    }
    const int64_t after = memory_mappings();
    EXPECT_LE(after, before + 40) << count << " live products of the 60^2 Laplacian";

    // integer entries and arguments: every sum is exact
    std::vector<double> x(L.n);
    for(int i = 0; i < L.n; ++i)
    {
        x[i] = i % 7 - 3;
    }
    const std::vector<double> expected = L.apply(L.apply(x));
    for(size_t k : {size_t(0), products.size() / 2, products.size() - 1})
    {
        EXPECT_EQ(csr_of(*products[k]).apply(x), expected) << "product " << k;
    }
}
} // namespace
