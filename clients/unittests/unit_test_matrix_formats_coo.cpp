// The ordering operations of COO backend matrices on the host and on the
// accelerator: permutations and Sort leave the entries row-major.
#include "unit_test_reference.hpp"

#include "base/backend_manager.hpp"
#include "base/host/host_matrix_coo.hpp"
#include "base/matrix_formats.hpp"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <tuple>
#include <vector>

using namespace velquin;
using namespace velquin_unit;

namespace
{
// Each TEST_P body runs once per (backend, format) tuple, so the tests take both from GetParam()
// and never name a backend themselves.
class matrix_coo : public testing::TestWithParam<std::tuple<Backend, Format>>
{
protected:
    // Runs before each test body, so the backend requirement is checked before a matrix or vector
    // is created on it.
    void SetUp() override { REQUIRE_BACKEND(backend()); }

    Backend backend() const { return std::get<0>(GetParam()); }

    Format format() const { return std::get<1>(GetParam()); }

    template <typename T> std::unique_ptr<BaseMatrix<T>> make(const Csr<T>& ref) const
    {
        return make_matrix<T>(backend(), format(), *ref.host_csr());
    }
};

// Values are ignored and equal neighbours are accepted: (0,1), (0,1), (1,0) passes, while (1,0),
// (0,5) fails. An empty list counts as sorted.
template <typename T> bool sorted_by_row_and_column(const Entries<T>& entries)
{
    return std::is_sorted(entries.begin(), entries.end(),
                          [](const auto& a, const auto& b)
                          {
                              // Pairs compare lexicographically, so the column matters only within
                              // one row. The comparison must stay strict: with <=, std::is_sorted
                              // would reject repeated positions.
                              return std::make_pair(std::get<0>(a), std::get<1>(a)) <
                                     std::make_pair(std::get<0>(b), std::get<1>(b));
                          });
}

// A COO matrix on b holding exactly these entries in this order.
template <typename T>
std::unique_ptr<BaseMatrix<T>> coo_with_entries(Backend b, int nrow, int ncol,
                                                const Entries<T>& entries)
{
    // Three parallel arrays, where index k in each belongs to the same entry. Pushing in list
    // order keeps unsorted and repeated entries as the caller gave them.
    std::vector<int32_t> row;
    std::vector<int32_t> col;
    std::vector<T> val;
    for(const auto& e : entries)
    {
        row.push_back(std::get<0>(e));
        col.push_back(std::get<1>(e));
        val.push_back(std::get<2>(e));
    }

    auto host = std::make_unique<HostMatrixCOO<T>>(descriptor());
    // Allocation has to come first, because CopyFromCOO gets bare pointers and no length. The
    // count includes every repeat of a position.
    host->AllocateCOO(static_cast<int64_t>(entries.size()), nrow, ncol);
    host->CopyFromCOO(row.data(), col.data(), val.data());
    if(b == Backend::Host)
    {
        return host;
    }

    std::unique_ptr<AcceleratorMatrix<T>> accel(
        _velquin_init_base_backend_matrix<T>(descriptor(), COO, 1));
    // The accelerator matrix is filled by way of the host one, which is destroyed when this
    // function returns.
    accel->CopyFromHost(*host);
    return accel;
}

// Holds each of 0 to 11 exactly once, matching the size 12 passed to banded_with_gaps. It is not
// its own inverse (0 maps to 3, but 3 maps to 6), so Permute and PermuteBackward cannot stand in
// for each other.
const std::vector<int> permutation = {3, 0, 11, 6, 1, 9, 7, 2, 10, 5, 8, 4};

using FloatTypes = testing::Types<float, double>;
} // namespace

TEST_P(matrix_coo, permute_keeps_the_coo_entries_sorted)
{
    // A failing ASSERT returns from the lambda only, not from the test body.
    for_each_type<FloatTypes>(
        [&](auto tag)
        {
            using T = typename decltype(tag)::type;

            const Csr<T> ref = banded_with_gaps<T>(12);
            std::unique_ptr<BaseMatrix<T>> A = this->make(ref);
            ASSERT_NE(A, nullptr);

            std::unique_ptr<BaseVector<int>> p = make_vector<int>(backend(), permutation);
            ASSERT_TRUE(A->Permute(*p));
            EXPECT_TRUE(sorted_by_row_and_column(coo_entries(*A)));

            // Starts again from ref, since a backward permutation of A would merely undo the
            // forward one.
            std::unique_ptr<BaseMatrix<T>> B = this->make(ref);
            ASSERT_NE(B, nullptr);
            ASSERT_TRUE(B->PermuteBackward(*p));
            EXPECT_TRUE(sorted_by_row_and_column(coo_entries(*B)));
        });
}

TEST_P(matrix_coo, sort)
{
    for_each_type<FloatTypes>(
        [&](auto tag)
        {
            using T = typename decltype(tag)::type;

            const Csr<T> ref = banded_with_gaps<T>(12);
            Entries<T> entries = entries_of(ref);
            // Reversal leaves rows and the columns within a row descending, so a Sort that ordered
            // by row alone would still fail.
            std::reverse(entries.begin(), entries.end());

            std::unique_ptr<BaseMatrix<T>> A = coo_with_entries(backend(), ref.n, ref.m, entries);
            ASSERT_NE(A, nullptr);
            ASSERT_TRUE(A->Sort());
            // Compares whole triples, so values must have moved together with their indices.
            EXPECT_EQ(coo_entries(*A), entries_of(ref));
        });
}

// A repeated (i, i) stands for the sum of its entries, so AddScalarDiagonal
// adds alpha once per position (to the first stored entry), as on CSR: the
// matrix that A*x applies gains alpha I whatever the storage order.
TEST(host_matrix_coo, add_scalar_diagonal_adds_once_to_a_repeated_position)
{
    for_each_type<FloatTypes>(
        [&](auto tag)
        {
            using T = typename decltype(tag)::type;

            // Unsorted on purpose, with (0,0) and (2,2) stored twice, (1,1) once and one
            // off-diagonal entry.
            const Entries<T> entries = {{2, 2, T(4)}, {0, 0, T(1)}, {1, 0, T(5)},
                                        {0, 0, T(3)}, {1, 1, T(2)}, {2, 2, T(6)}};
            std::unique_ptr<BaseMatrix<T>> A = coo_with_entries(Backend::Host, 3, 3, entries);
            ASSERT_TRUE(A->AddScalarDiagonal(T(10)));

            // At (2,2), 4 becomes 14 and the later 6 stays, so the sum goes from 10 to 20; adding
            // to both would give 30. Storage order must also survive.
            const Entries<T> expected = {{2, 2, T(14)}, {0, 0, T(11)}, {1, 0, T(5)},
                                         {0, 0, T(3)},  {1, 1, T(12)}, {2, 2, T(6)}};
            EXPECT_EQ(coo_entries(*A), expected);
        });
}

INSTANTIATE_TEST_SUITE_P(formats, matrix_coo,
                         testing::Values(std::make_tuple(Backend::Host, Format{COO, 1}),
                                         std::make_tuple(Backend::Accelerator, Format{COO, 1})),
                         backend_format_name);

TEST(host_matrix_coo, write_and_read_matrix_market_files)
{
    for_each_type<FloatTypes>(
        [&](auto tag)
        {
            using T = typename decltype(tag)::type;

            const Csr<T> a = banded_with_gaps<T>(12);
            const std::string file = temp_file("mtx");

            std::unique_ptr<BaseMatrix<T>> A =
                make_matrix<T>(Backend::Host, Format{COO, 1}, *a.host_csr());
            ASSERT_NE(A, nullptr);
            ASSERT_TRUE(A->WriteFileMTX(file));

            // Starts without any entries, so everything compared below comes from the file.
            HostMatrixCOO<T> B(descriptor());
            ASSERT_TRUE(B.ReadFileMTX(file));
            expect_csr_eq(*host_csr_of(B), a, false);

            // Removing the file also sets up the last check: reading a path that no longer exists
            // must return false, even into a matrix that is already filled.
            std::remove(file.c_str());
            EXPECT_FALSE(B.ReadFileMTX(file));
        });
}

TEST(host_matrix_coo, writing_a_matrix_market_file_into_a_missing_directory_fails)
{
    const Csr<double> a = banded_with_gaps<double>(12);
    std::unique_ptr<BaseMatrix<double>> A =
        make_matrix<double>(Backend::Host, Format{COO, 1}, *a.host_csr());
    ASSERT_NE(A, nullptr);

    // Uses the temporary name as a directory that this test never creates.
    const std::string file = temp_file("missing") + "/matrix.mtx";
    const std::string output = logged([&] { EXPECT_FALSE(A->WriteFileMTX(file)); });
    // The false return alone is not enough; the failure must also be logged.
    EXPECT_NE(output.find("cannot open"), std::string::npos);
}
