// The backend CSR matrix: orderings, colourings, symbolic products, copies,
// raw arrays, files and the operations it does not implement.
#include "unit_test_matrix_csr.hpp"

using namespace velquin;
using namespace velquin_unit;

namespace
{
// The colour count, the colour sizes and the permutation of the backend's
// multicolouring of A; the host array of the sizes is released here.
template <typename T>
void multi_coloring_of(const BaseMatrix<T>& A, Backend backend, int& num_colors,
                       std::vector<int>& sizes, std::vector<int>& p)
{
    num_colors = 0;
    int* size_colors = nullptr;
    auto perm = make_vector<int>(backend, {});
    ASSERT_TRUE(A.MultiColoring(num_colors, &size_colors, perm.get()));
    const bool have_sizes = num_colors > 0 && size_colors != nullptr;
    if(have_sizes)
    {
        sizes.assign(size_colors, size_colors + num_colors);
    }
    free_host(&size_colors);
    ASSERT_TRUE(have_sizes);
    p = values_of(*perm);
    ASSERT_TRUE(is_permutation(p));
    ASSERT_EQ(p.size(), static_cast<size_t>(A.GetM()));
}

// The rows i with p[i] < size must form a maximal independent set: every row
// is either in the set or coupled with a row of it, never both. A coupling is
// a stored off-diagonal entry of any of the given matrices.
template <typename T>
void expect_maximal_independent_set(const std::vector<Csr<T>>& couplings, const std::vector<int>& p,
                                    int size)
{
    const int n = couplings.front().n;
    ASSERT_EQ(p.size(), static_cast<size_t>(n));
    for(int i = 0; i < n; ++i)
    {
        const bool in_set = p[i] < size;
        bool coupled = false;
        for(const Csr<T>& C : couplings)
        {
            for(int32_t k = C.row_offset[i]; k < C.row_offset[i + 1]; ++k)
            {
                if(C.col[k] != i && p[C.col[k]] < size)
                {
                    coupled = true;
                }
            }
        }
        EXPECT_NE(in_set, coupled) << "row " << i;
    }
}
} // namespace

TYPED_TEST(matrix_csr, cmk_and_rcmk_reduce_the_bandwidth)
{
    using T = typename TypeParam::value_type;

    // The chain ends, old rows 0 and 11, become rows 0 and 4.
    const std::vector<int> scramble = {0, 11, 5, 7, 3, 9, 1, 10, 6, 2, 8, 4};
    const Csr<T> ref = permuted(Csr<T>(Tridiagonal<T>(12)), scramble);
    ASSERT_GT(bandwidth(ref), 1);

    auto A = this->make(ref);
    ASSERT_NE(A, nullptr);

    // Numbering from row 0, a chain end, lays the chain along the diagonal.
    for(const std::string name : {"CMK", "RCMK"})
    {
        SCOPED_TRACE(name);
        SKIP_UNLESS_NATIVE(TypeParam::backend, name);

        auto perm = make_vector<int>(TypeParam::backend, {});
        // clang-format off
        EXPECT_OR_NEXT(name == "CMK" ? A->CMK(perm.get()) : A->RCMK(perm.get()));
        // clang-format on
        const std::vector<int> p = values_of(*perm);
        EXPECT_OR_NEXT(is_permutation(p));
        EXPECT_OR_NEXT(p.size() == static_cast<size_t>(ref.n));
        EXPECT_EQ(bandwidth(permuted(ref, p)), 1);
    }
}

TYPED_TEST(matrix_csr, connectivity_order_sorts_the_rows_by_their_non_zeros)
{
    using T = typename TypeParam::value_type;

    SKIP_UNLESS_NATIVE(TypeParam::backend, "ConnectivityOrder");

    const Csr<T> ref = general<T>(8);
    auto A = this->make(ref);
    ASSERT_NE(A, nullptr);

    auto perm = make_vector<int>(TypeParam::backend, {});
    ASSERT_TRUE(A->ConnectivityOrder(perm.get()));
    const std::vector<int> p = values_of(*perm);
    ASSERT_TRUE(is_permutation(p));
    ASSERT_EQ(p.size(), static_cast<size_t>(ref.n));

    // Rows of equal length may come in any order.
    const Csr<T> sorted = permuted(ref, p);
    for(int i = 1; i < sorted.n; ++i)
    {
        EXPECT_LE(sorted.row_offset[i] - sorted.row_offset[i - 1],
                  sorted.row_offset[i + 1] - sorted.row_offset[i])
            << "rows " << i - 1 << " and " << i;
    }
}

TYPED_TEST(matrix_csr, multi_coloring)
{
    using T = typename TypeParam::value_type;

    // Not symmetric: (0, 3) is stored, (3, 0) is not; both must be told apart.
    const Csr<T> ref = general<T>(8);
    auto A = this->make(ref);
    ASSERT_NE(A, nullptr);

    int num_colors = 0;
    std::vector<int> sizes;
    std::vector<int> p;
    ASSERT_NO_FATAL_FAILURE(multi_coloring_of(*A, TypeParam::backend, num_colors, sizes, p));
    expect_valid_coloring(ref, num_colors, sizes, p);
}

TYPED_TEST(matrix_csr, multi_coloring_of_a_matrix_with_an_isolated_row)
{
    using T = typename TypeParam::value_type;

    // Row and column 3 hold no entry at all, not even the diagonal.
    const int isolated = 3;
    const Csr<T> ref =
        filtered(general<T>(8), [&](int i, int j, T) { return i != isolated && j != isolated; });
    auto A = this->make(ref);
    ASSERT_NE(A, nullptr);

    int num_colors = 0;
    std::vector<int> sizes;
    std::vector<int> p;
    ASSERT_NO_FATAL_FAILURE(multi_coloring_of(*A, TypeParam::backend, num_colors, sizes, p));
    expect_valid_coloring(ref, num_colors, sizes, p);

    // The host takes for every row the first colour no neighbour has.
    if(TypeParam::backend == Backend::Host)
    {
        ASSERT_GE(num_colors, 1);
        EXPECT_LT(p[isolated], sizes[0]);
    }
}

TYPED_TEST(matrix_csr, maximal_independent_set)
{
    using T = typename TypeParam::value_type;

    const Csr<T> ref = spd<T>(8);
    auto A = this->make(ref);
    ASSERT_NE(A, nullptr);

    int size = 0;
    auto perm = make_vector<int>(TypeParam::backend, {});
    ASSERT_TRUE(A->MaximalIndependentSet(size, perm.get()));
    const std::vector<int> p = values_of(*perm);
    ASSERT_TRUE(is_permutation(p));
    expect_maximal_independent_set(std::vector<Csr<T>>{ref}, p, size);
}

TYPED_TEST(matrix_csr, maximal_independent_set_of_a_nonsymmetric_pattern)
{
    using T = typename TypeParam::value_type;

    // Each coupling is stored once, the set must hold in both directions:
    // a lower bidiagonal chain and the lower triangle of general(8).
    const std::vector<Csr<T>> matrices = {
        filtered(general<T>(6), [](int i, int j, T) { return j == i - 1 || j == i; }),
        filtered(general<T>(8), [](int i, int j, T) { return j <= i; }),
    };

    for(const Csr<T>& ref : matrices)
    {
        SCOPED_TRACE("n " + std::to_string(ref.n));
        auto A = this->make(ref);
        EXPECT_OR_NEXT(A != nullptr);

        int size = 0;
        auto perm = make_vector<int>(TypeParam::backend, {});
        EXPECT_OR_NEXT(A->MaximalIndependentSet(size, perm.get()));
        const std::vector<int> p = values_of(*perm);
        EXPECT_OR_NEXT(is_permutation(p));
        EXPECT_EQ(size, ref.n / 2);

        const Csr<T> At = transposed(ref);
        expect_maximal_independent_set(std::vector<Csr<T>>{ref, At}, p, size);
    }
}

TYPED_TEST(matrix_csr, zero_block_permutation)
{
    using T = typename TypeParam::value_type;

    SKIP_UNLESS_NATIVE(TypeParam::backend, "ZeroBlockPermutation");

    // Rows 2 and 5 lose their diagonal entries.
    const Csr<T> ref =
        filtered(general<T>(8), [](int i, int j, T) { return !(i == j && (i == 2 || i == 5)); });
    auto A = this->make(ref);
    ASSERT_NE(A, nullptr);

    // The vector comes sized to the matrix; every -1 must be overwritten.
    int size = -1;
    auto perm = make_vector(TypeParam::backend, std::vector<int>(ref.n, -1));
    ASSERT_TRUE(A->ZeroBlockPermutation(size, perm.get()));
    EXPECT_EQ(size, 6);
    EXPECT_EQ(values_of(*perm), (std::vector<int>{0, 1, 6, 2, 3, 7, 4, 5}));
}

TYPED_TEST(matrix_csr, symbolic_power)
{
    using T = typename TypeParam::value_type;

    SKIP_UNLESS_NATIVE(TypeParam::backend, "SymbolicPower");

    // The band of half-width p; up to p = 10 the corners stay empty.
    const Csr<T> ref = Tridiagonal<T>(24);
    for(int p = 2; p <= 10; ++p)
    {
        SCOPED_TRACE("power " + std::to_string(p));
        auto A = this->make(ref);
        EXPECT_OR_NEXT(A != nullptr);
        EXPECT_OR_NEXT(A->SymbolicPower(p));
        EXPECT_EQ(pattern(csr_of(*A)), power_pattern(ref, p));
    }
}

TYPED_TEST(matrix_csr, symbolic_and_numeric_mat_mat_mult)
{
    using T = typename TypeParam::value_type;

    SKIP_UNLESS_NATIVE(TypeParam::backend, "SymbolicMatMatMult");

    const Csr<T> a = general<T>(8);
    const Csr<T> b = transposed(a);

    auto A = this->make(a);
    auto B = this->make(b);
    ASSERT_NE(A, nullptr);
    ASSERT_NE(B, nullptr);

    // The symbolic phase sizes the empty target; every product entry is non-zero.
    auto C = this->empty();
    ASSERT_TRUE(C->SymbolicMatMatMult(*A, *B));
    ASSERT_TRUE(C->NumericMatMatMult(*A, *B));
    expect_same_values(csr_of(*C), from_dense(8, 8, dense_product(dense(a), dense(b), 8, 8, 8)));
}

TYPED_TEST(matrix_csr, create_from_map)
{
    using T = typename TypeParam::value_type;

    SKIP_UNLESS_NATIVE(TypeParam::backend, "CreateFromMap");

    const int m = 3;

    // Row r lists, in node order, the nodes mapped to r, each with value 1.
    auto restriction_of = [&](const std::vector<int>& map)
    {
        Csr<T> R(m, static_cast<int>(map.size()));
        for(int r = 0; r < m; ++r)
        {
            for(size_t i = 0; i < map.size(); ++i)
            {
                if(map[i] == r)
                {
                    R.add(static_cast<int>(i), T(1));
                }
            }
            R.end_row();
        }
        return R;
    };

    auto expect_created = [&](const std::vector<int>& map)
    {
        const int n = static_cast<int>(map.size());
        const Csr<T> restriction = restriction_of(map);
        auto v = make_vector<int>(TypeParam::backend, map);

        auto R = this->empty();
        ASSERT_TRUE(R->CreateFromMap(*v, n, m));
        expect_same(csr_of(*R), restriction);

        auto R2 = this->empty();
        auto P = this->empty();
        ASSERT_TRUE(R2->CreateFromMap(*v, n, m, P.get()));
        expect_same(csr_of(*R2), restriction);
        expect_same(csr_of(*P), transposed(restriction));
    };

    {
        SCOPED_TRACE("every node mapped");
        expect_created({0, 2, 1, 1, 0, 2, 1, 2, 0});
    }
    {
        SCOPED_TRACE("unassigned nodes");
        expect_created({0, 2, -1, 1, 0, 2, 1, -1, 0});
    }
}

TYPED_TEST(matrix_csr, copies_between_matrices_of_the_backend)
{
    using T = typename TypeParam::value_type;

    const Csr<T> ref = general<T>(8);
    const Csr<T> other = transformed(ref, [](int, int, T v) { return -v; });

    auto A = this->make(ref);
    ASSERT_NE(A, nullptr);

    const std::vector<std::pair<std::string, std::function<void(BaseMatrix<T>&)>>> copies = {
        {"CopyFrom", [&](BaseMatrix<T>& B) { B.CopyFrom(*A); }},
        {"CopyFromAsync", [&](BaseMatrix<T>& B) { B.CopyFromAsync(*A); }},
        {"CopyTo", [&](BaseMatrix<T>& B) { A->CopyTo(&B); }},
        {"CopyToAsync", [&](BaseMatrix<T>& B) { A->CopyToAsync(&B); }},
    };

    for(const auto& copy : copies)
    {
        SCOPED_TRACE(copy.first);

        // Into a matrix without entries: it takes the source's sizes.
        auto B = this->empty();
        copy.second(*B);
        _velquin_sync();
        expect_same(csr_of(*B), ref);

        // Into a matrix of the same pattern: only the values change.
        auto C = this->make(other);
        EXPECT_OR_NEXT(C != nullptr);
        copy.second(*C);
        _velquin_sync();
        expect_same(csr_of(*C), ref);
    }
}

TYPED_TEST(matrix_csr, leave_copy_and_set_the_backend_arrays)
{
    using T = typename TypeParam::value_type;

    const Csr<T> ref = general<T>(8);
    const Csr<T> negated = transformed(ref, [](int, int, T v) { return -v; });

    auto A = this->make(ref);
    ASSERT_NE(A, nullptr);

    int* row_offset = nullptr;
    int* col = nullptr;
    T* val = nullptr;
    A->LeaveDataPtrCSR(&row_offset, &col, &val);

    // The arrays live in the backend's memory: a test that stops early hands
    // them to a matrix of the backend, which releases them.
    bool handed_over = false;
    auto release = [&](void*)
    {
        if(!handed_over && row_offset != nullptr && col != nullptr && val != nullptr)
        {
            auto sink = this->empty();
            sink->SetDataPtrCSR(&row_offset, &col, &val, ref.nnz(), ref.n, ref.m);
        }
    };
    std::unique_ptr<void, decltype(release)> guard(&handed_over, release);

    ASSERT_NE(row_offset, nullptr);
    ASSERT_NE(col, nullptr);
    ASSERT_NE(val, nullptr);
    EXPECT_EQ(A->GetM(), 0);
    EXPECT_EQ(A->GetN(), 0);
    EXPECT_EQ(A->GetNnz(), 0);

    auto B = this->empty();
    B->AllocateCSR(ref.nnz(), ref.n, ref.m);
    B->CopyFromCSR(row_offset, col, val);
    expect_same(csr_of(*B), ref);

    auto N = this->make(negated);
    ASSERT_NE(N, nullptr);
    N->CopyToCSR(row_offset, col, val);

    // From here on C owns the arrays.
    auto C = this->empty();
    C->SetDataPtrCSR(&row_offset, &col, &val, ref.nnz(), ref.n, ref.m);
    handed_over = true;
    expect_same(csr_of(*C), negated);
}

TYPED_TEST(matrix_csr, copy_from_host_arrays)
{
    using T = typename TypeParam::value_type;

    const Csr<T> ref = general<T>(8);
    auto A = this->empty();
    A->CopyFromHostCSR(ref.row_offset.data(), ref.col.data(), ref.val.data(), ref.nnz(), ref.n,
                       ref.m);
    expect_same(csr_of(*A), ref);
}

TYPED_TEST(matrix_csr, key)
{
    using T = typename TypeParam::value_type;
    SKIP_UNLESS_NATIVE(TypeParam::backend, "Key");

    const Csr<T> ref = general<T>(8);
    auto A = this->make(ref);
    ASSERT_NE(A, nullptr);

    int64_t row_key = 0;
    int64_t col_key = 0;
    int64_t val_key = 0;
    ASSERT_TRUE(A->Key(row_key, col_key, val_key));

    int64_t row_again = 0;
    int64_t col_again = 0;
    int64_t val_again = 0;
    ASSERT_TRUE(A->Key(row_again, col_again, val_again));
    EXPECT_EQ(row_again, row_key);
    EXPECT_EQ(col_again, col_key);
    EXPECT_EQ(val_again, val_key);

    // Each key follows its own array only.
    ASSERT_TRUE(A->Scale(2.0));
    ASSERT_TRUE(A->Key(row_again, col_again, val_again));
    EXPECT_EQ(row_again, row_key);
    EXPECT_EQ(col_again, col_key);
    EXPECT_NE(val_again, val_key);

    auto At = this->make(transposed(ref));
    ASSERT_NE(At, nullptr);
    ASSERT_TRUE(At->Key(row_again, col_again, val_again));
    EXPECT_NE(col_again, col_key);

    // Worked keys; the values are exact in float too, so both types agree.
    const struct
    {
        const char* name;
        Csr<T>      ref;
        int64_t     row_key;
        int64_t     col_key;
        int64_t     val_key;
    } worked[] = {
        {"1 x 1", rows_of<T>(1, {{{0, 2.0}}}), 0, 1027922681798497903, 6388412753003535123},
        {"2 x 2", rows_of<T>(2, {{{0, 4.0}, {1, -1.0}}, {{0, -1.0}, {1, 4.0}}}), 0,
         8366646731095913023, 4604424499254663685},
        {"3 x 3", rows_of<T>(3, {{{0, 3.5}, {2, -0.25}}, {{1, 0.0}}, {{0, 0.125}, {2, -7.0}}}), 5,
         7062702891304609351, 4620257028895525883},
    };
    for(const auto& w : worked)
    {
        SCOPED_TRACE(w.name);
        auto W = this->make(w.ref);
        ASSERT_NE(W, nullptr);
        ASSERT_TRUE(W->Key(row_again, col_again, val_again));
        EXPECT_EQ(row_again, w.row_key);
        EXPECT_EQ(col_again, w.col_key);
        EXPECT_EQ(val_again, w.val_key);
    }
}

TYPED_TEST(matrix_csr, write_and_read_files)
{
    using T = typename TypeParam::value_type;

    const Csr<T> ref = banded_with_gaps<T>(9);
    for(const std::string format : {"CSR", "LXIO"})
    {
        SCOPED_TRACE(format);
        SKIP_UNLESS_NATIVE(TypeParam::backend, "WriteFile" + format);
        SKIP_UNLESS_NATIVE(TypeParam::backend, "ReadFile" + format);
        const std::string file = temp_file(format);
        const bool csr = format == "CSR";

        auto A = this->make(ref);
        EXPECT_OR_NEXT(A != nullptr);
        EXPECT_OR_NEXT(csr ? A->WriteFileCSR(file) : A->WriteFileLXIO(file));

        // The empty matrix takes its size from the file.
        auto B = this->empty();
        EXPECT_TRUE(csr ? B->ReadFileCSR(file) : B->ReadFileLXIO(file));
        expect_same(csr_of(*B), ref);
        std::remove(file.c_str());
    }
}

TYPED_TEST(matrix_csr, file_errors_return_false)
{
    using T = typename TypeParam::value_type;

    const Csr<T> ref = banded_with_gaps<T>(9);
    for(const std::string format : {"CSR", "LXIO"})
    {
        SCOPED_TRACE(format);
        SKIP_UNLESS_NATIVE(TypeParam::backend, "WriteFile" + format);
        SKIP_UNLESS_NATIVE(TypeParam::backend, "ReadFile" + format);
        const std::string file = temp_file(format);
        const bool csr = format == "CSR";

        auto A = this->make(ref);
        EXPECT_OR_NEXT(A != nullptr);
        auto B = this->empty();

        std::remove(file.c_str());
        EXPECT_FALSE(csr ? B->ReadFileCSR(file) : B->ReadFileLXIO(file)) << "missing file";

        const std::string unwritable = testing::TempDir() + "no/such/directory/file";
        EXPECT_FALSE(csr ? A->WriteFileCSR(unwritable) : A->WriteFileLXIO(unwritable))
            << "unwritable path";

        // Shorter than the lattixio header, and not the binary CSR header line.
        {
            std::ofstream out(file);
            out << "not a matrix\n";
        }
        EXPECT_FALSE(csr ? B->ReadFileCSR(file) : B->ReadFileLXIO(file)) << "malformed file";
        std::remove(file.c_str());
    }
}

// An operation that the backend's CSR matrix lacks must answer false and
// leave the matrix, its outputs and the file system as they were.
TYPED_TEST(matrix_csr, unimplemented_operations_return_false_and_change_nothing)
{
    using T = typename TypeParam::value_type;
    const Backend backend = TypeParam::backend;

    const Csr<T> ref = general<T>(8);
    const std::string file = temp_file("matrix");

    // Valid files holding ref: a read that took place would leave the same
    // matrix, so only the result tells.
    ASSERT_TRUE(ref.host_csr()->WriteFileCSR(file + ".CSR"));
    ASSERT_TRUE(ref.host_csr()->WriteFileLXIO(file + ".LXIO"));

    auto other = this->make(ref);
    ASSERT_NE(other, nullptr);

    // One entry, where the matrix has eight rows: neither resized nor filled.
    auto untouched_perm = [&](const std::function<bool(BaseVector<int>*)>& f)
    {
        auto perm = make_vector<int>(backend, {-7});
        const bool native = f(perm.get());
        EXPECT_EQ(values_of(*perm), std::vector<int>{-7});
        return native;
    };

    auto no_file = [](const std::string& name, bool native)
    {
        EXPECT_FALSE(std::ifstream(name).good()) << name << " was written";
        std::remove(name.c_str());
        return native;
    };

    // Outputs start at -7, so that any value written, even 0, shows.
    const std::vector<std::pair<std::string, std::function<bool(BaseMatrix<T>&)>>> operations = {
        {"Gershgorin",
         [](BaseMatrix<T>& A)
         {
             T lambda_min = T(-7);
             T lambda_max = T(-7);
             const bool native = A.Gershgorin(lambda_min, lambda_max);
             EXPECT_EQ(lambda_min, -7);
             EXPECT_EQ(lambda_max, -7);
             return native;
         }},
        {"ReplaceRowVector", [&](BaseMatrix<T>& A)
         { return A.ReplaceRowVector(3, *make_vector(backend, std::vector<T>(ref.n, T(1)))); }},
        {"ILUTFactorize", [&](BaseMatrix<T>& A) { return A.ILUTFactorize(0, ref.n); }},
        {"ILUpFactorizeNumeric",
         [&](BaseMatrix<T>& A) { return A.ILUpFactorizeNumeric(1, *other); }},
        {"CMK", [&](BaseMatrix<T>& A)
         { return untouched_perm([&](BaseVector<int>* p) { return A.CMK(p); }); }},
        {"RCMK", [&](BaseMatrix<T>& A)
         { return untouched_perm([&](BaseVector<int>* p) { return A.RCMK(p); }); }},
        {"ConnectivityOrder", [&](BaseMatrix<T>& A)
         { return untouched_perm([&](BaseVector<int>* p) { return A.ConnectivityOrder(p); }); }},
        {"ZeroBlockPermutation",
         [&](BaseMatrix<T>& A)
         {
             int size = -7;
             const bool native = untouched_perm([&](BaseVector<int>* p)
                                                { return A.ZeroBlockPermutation(size, p); });
             EXPECT_EQ(size, -7);
             return native;
         }},
        {"SymbolicPower", [](BaseMatrix<T>& A) { return A.SymbolicPower(2); }},
        {"SymbolicMatMatMult",
         [&](BaseMatrix<T>& A) { return A.SymbolicMatMatMult(*other, *other); }},
        {"CreateFromMap", [&](BaseMatrix<T>& A)
         { return A.CreateFromMap(*make_vector(backend, std::vector<int>(ref.n, 0)), ref.n, 1); }},
        {"Key",
         [](BaseMatrix<T>& A)
         {
             int64_t row_key = -7;
             int64_t col_key = -7;
             int64_t val_key = -7;
             const bool native = A.Key(row_key, col_key, val_key);
             EXPECT_EQ(row_key, -7);
             EXPECT_EQ(col_key, -7);
             EXPECT_EQ(val_key, -7);
             return native;
         }},
        {"WriteFileCSR",
         [&](BaseMatrix<T>& A) { return no_file(file + ".out", A.WriteFileCSR(file + ".out")); }},
        {"WriteFileLXIO",
         [&](BaseMatrix<T>& A) { return no_file(file + ".out", A.WriteFileLXIO(file + ".out")); }},
        {"ReadFileCSR", [&](BaseMatrix<T>& A) { return A.ReadFileCSR(file + ".CSR"); }},
        {"ReadFileLXIO", [&](BaseMatrix<T>& A) { return A.ReadFileLXIO(file + ".LXIO"); }},
    };

    int run = 0;
    for(const auto& operation : operations)
    {
        if(is_native(backend, operation.first))
        {
            continue;
        }
        SCOPED_TRACE(operation.first);
        auto A = this->make(ref);
        EXPECT_OR_NEXT(A != nullptr);
        EXPECT_FALSE(operation.second(*A));
        expect_same(csr_of(*A), ref);
        ++run;
    }

    std::remove((file + ".CSR").c_str());
    std::remove((file + ".LXIO").c_str());
    if(run == 0)
    {
        GTEST_SKIP() << "every operation is implemented";
    }
}
