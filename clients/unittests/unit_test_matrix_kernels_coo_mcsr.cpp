// COO raw arrays and permutations, and MCSR products in every row-length
// bin, on backend matrices of the host and the accelerator.
#include "unit_test_reference.hpp"

#include "base/backend_manager.hpp"
#include "base/host/host_matrix_coo.hpp"
#include "base/matrix_formats.hpp"

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using namespace velquin;
using namespace velquin_unit;

namespace
{
// The COO arrays of a backend matrix, handed out by it.
template <typename T> struct CooArrays
{
    int* row = nullptr;
    int* col = nullptr;
    T* val = nullptr;
    int64_t nnz = 0;
    int nrow = 0;
    int ncol = 0;
};

// The sizes are read before the last call because the matrix gives up its arrays there and reports
// itself as empty afterwards. From then on the caller holds the pointers and has to hand them to
// another matrix, since CooArrays releases nothing itself.
template <typename T> CooArrays<T> leave(BaseMatrix<T>& A)
{
    CooArrays<T> a;
    a.nnz = A.GetNnz();
    a.nrow = A.GetM();
    a.ncol = A.GetN();
    A.LeaveDataPtrCOO(&a.row, &a.col, &a.val);
    return a;
}

template <typename P> class matrix_kernels_coo : public TypedBackendTest<P>
{
};

// Separate from matrix_kernels_coo so that it can be instantiated with the accelerator types
// alone; its test builds matrices from a changed TORQ descriptor.
template <typename P> class matrix_kernels_torq_coo : public TypedBackendTest<P>
{
};

template <typename P> class matrix_kernels_mcsr : public TypedBackendTest<P>
{
};

using both_backends = testing::Types<VQ_HA(float), VQ_HA(double)>;
using accelerator_cases = testing::Types<VQ_A(float), VQ_A(double)>;
} // namespace

TYPED_TEST_SUITE(matrix_kernels_coo, both_backends, TypedName);

TYPED_TEST(matrix_kernels_coo, copies_into_and_out_of_backend_arrays)
{
    using T = typename TypeParam::value_type;
    const Backend b = TypeParam::backend;

    const Csr<T> ref = banded_with_gaps<T>(12);
    const Csr<T> negated = transformed(ref, [](int, int, T v) { return -v; });
    const Format coo{COO, 1};

    std::unique_ptr<BaseMatrix<T>> A = make_matrix<T>(b, coo, *ref.host_csr());
    ASSERT_NE(A, nullptr);

    // The arrays serve in turn as source of CopyFromCOO, target of CopyToCOO and storage for C.
    // They may lie in accelerator memory, so the test passes the pointers on without dereferencing
    // them.
    CooArrays<T> arrays = leave(*A);
    ASSERT_NE(arrays.row, nullptr);

    std::unique_ptr<BaseMatrix<T>> B = empty_matrix<T>(b, coo);
    // CopyFromCOO is given no sizes, so B must already be allocated with those of the arrays.
    B->AllocateCOO(arrays.nnz, arrays.nrow, arrays.ncol);
    B->CopyFromCOO(arrays.row, arrays.col, arrays.val);
    expect_matrix(*B, coo, ref);

    std::unique_ptr<BaseMatrix<T>> N = make_matrix<T>(b, coo, *negated.host_csr());
    ASSERT_NE(N, nullptr);
    // N has the pattern of ref with negated values, so its entries fit the arrays exactly and the
    // overwritten values can be told from the old ones.
    N->CopyToCOO(arrays.row, arrays.col, arrays.val);

    std::unique_ptr<BaseMatrix<T>> C = empty_matrix<T>(b, coo);
    C->SetDataPtrCOO(&arrays.row, &arrays.col, &arrays.val, arrays.nnz, arrays.nrow, arrays.ncol);
    expect_matrix(*C, coo, negated);
    // The arrays now hold negated values and belong to C. B still equals ref only if CopyFromCOO
    // copied the data instead of keeping the pointers.
    expect_matrix(*B, coo, ref);
}

TYPED_TEST_SUITE(matrix_kernels_torq_coo, accelerator_cases, TypedName);

TYPED_TEST(matrix_kernels_torq_coo, permute_with_a_capped_grid_moves_every_entry)
{
    using T = typename TypeParam::value_type;

    Velquin_Backend_Descriptor capped = descriptor();
    // The cap is set in a local copy, so the descriptor used by the other tests keeps its value.
    capped.TORQ_max_threads = 1;

    const Csr<T> ref = band<T>(200, 1);
    const int64_t k = ref.nnz() / capped.TORQ_block_size + 1;
    // Guards the test's premise: the entries must span more than one block of TORQ_block_size,
    // otherwise a cap of one thread would restrict nothing.
    EXPECT_GT(k, 1);

    const int n = ref.n;
    std::vector<int> perm(n);
    std::vector<int> inverse(n);
    for(int i = 0; i < n; ++i)
    {
        // 7 and 200 have no common factor, so the map hits each index exactly once. For example
        // perm[0] = 3 and inverse[3] = 0, while i = 29 wraps around: 206 % 200 = 6, so inverse[6]
        // = 29.
        perm[i] = (7 * i + 3) % n;
        inverse[perm[i]] = i;
    }
    std::unique_ptr<BaseVector<int>> p = make_vector<int>(Backend::Accelerator, perm);

    std::unique_ptr<HostMatrix<T>> host = empty_host_matrix<T>(Format{COO, 1});
    ASSERT_TRUE(host->ConvertFrom(*ref.host_csr()));

    // Pairs each operation with the permutation that the reference applies. Going backward with p
    // has to equal going forward with its inverse, so one reference function covers both.
    const std::vector<
        std::tuple<std::string, std::function<bool(BaseMatrix<T>&)>, std::vector<int>>>
        permutations = {
            {"Permute", [&](BaseMatrix<T>& A) { return A.Permute(*p); }, perm},
            {"PermuteBackward", [&](BaseMatrix<T>& A) { return A.PermuteBackward(*p); }, inverse},
        };

    for(const auto& permutation : permutations)
    {
        SCOPED_TRACE(std::get<0>(permutation));

        std::unique_ptr<AcceleratorMatrix<T>> A(
            _velquin_init_base_backend_matrix<T>(capped, COO, 1));
        // Both operations change the matrix in place, so each round starts from a new one filled
        // from the same host matrix.
        A->CopyFromHost(*host);

        if(!std::get<1>(permutation)(*A))
        {
            ADD_FAILURE() << "Value of: std::get<1>(permutation)(*A)\n  Actual: false";
            continue;
        }
        EXPECT_EQ(coo_entries(*A), entries_of(permuted(ref, std::get<2>(permutation))));
    }
}

namespace
{
struct RowLengthBin
{
    // Chosen so that the mean row length falls into [from, below). A full band of 300 rows and
    // half bandwidth 10 has 300 * 21 - 110 = 6190 entries, and 6190 / 300 = 20 lies in [16, 32).
    int half_bandwidth;
    int from;
    int below;
};

// The mean row lengths the device's MCSR product tells apart.
std::vector<RowLengthBin> mcsr_bins()
{
    std::vector<RowLengthBin> bins = {{1, 0, 4}, {2, 4, 8}, {5, 8, 16}, {10, 16, 32}};
    // With a warp of 64 the range from 32 upward splits at 64, which takes one more matrix to
    // cover; otherwise the last bin is open-ended from 32.
    if(descriptor().TORQ_warp == 64)
    {
        bins.push_back({20, 32, 64});
        bins.push_back({40, 64, std::numeric_limits<int>::max()});
    }
    else
    {
        bins.push_back({20, 32, std::numeric_limits<int>::max()});
    }
    return bins;
}

// Runs check(ref, A) for the band matrix of every bin, as an MCSR matrix on b.
template <typename T, typename Check> void for_each_bin(Backend b, Check check)
{
    for(const RowLengthBin& bin : mcsr_bins())
    {
        SCOPED_TRACE("half bandwidth " + std::to_string(bin.half_bandwidth));

        const Csr<T> ref = band<T>(300, bin.half_bandwidth);
        // Integer division drops the fraction. The two checks below fail if a changed band no
        // longer lands in the bin it is meant to reach.
        const int64_t nnz_per_row = ref.nnz() / ref.n;
        EXPECT_GE(nnz_per_row, bin.from);
        EXPECT_LT(nnz_per_row, bin.below);

        std::unique_ptr<BaseMatrix<T>> A = make_matrix<T>(b, Format{MCSR, 1}, *ref.host_csr());
        if(A == nullptr)
        {
            ADD_FAILURE() << "Value of: A != nullptr\n  Actual: false";
            continue;
        }
        check(ref, *A);
    }
}
} // namespace

TYPED_TEST_SUITE(matrix_kernels_mcsr, both_backends, TypedName);

TYPED_TEST(matrix_kernels_mcsr, apply_in_every_row_length_bin)
{
    using T = typename TypeParam::value_type;
    const Backend b = TypeParam::backend;

    for_each_bin<T>(b,
                    [b](const Csr<T>& ref, const BaseMatrix<T>& A)
                    {
                        const std::vector<T> x = small_integers<T>(ref.n);
                        // Filled with -7 so that a row which Apply skips, or adds to instead of
                        // overwriting, shows up in the comparison.
                        std::unique_ptr<BaseVector<T>> out =
                            make_vector<T>(b, std::vector<T>(ref.n, T(-7)));
                        A.Apply(*make_vector<T>(b, x), out.get());
                        EXPECT_EQ(values_of(*out), ref.apply(x));
                    });
}

TYPED_TEST(matrix_kernels_mcsr, apply_add_in_every_row_length_bin)
{
    using T = typename TypeParam::value_type;
    const Backend b = TypeParam::backend;

    for_each_bin<T>(b,
                    [b](const Csr<T>& ref, const BaseMatrix<T>& A)
                    {
                        const std::vector<T> x = small_integers<T>(ref.n);
                        std::unique_ptr<BaseVector<T>> out = make_vector<T>(b, ramp<T>(ref.n));
                        // The factor 0.5 is a power of two and scales without rounding, which
                        // suits the exact comparison below. The ramp in out has to survive as a
                        // summand.
                        A.ApplyAdd(*make_vector<T>(b, x), T(0.5), out.get());
                        EXPECT_EQ(values_of(*out), apply_add(ref, x, T(0.5), ramp<T>(ref.n)));
                    });
}
