// The accelerator backend library's CSR matrix at its edges, through the
// backend matrix interface: copies with host matrices and matrices without
// arrays, raw arrays without entries, operations on matrices without entries,
// transposes, multicolouring of isolated nodes and the class name.
#include "unit_test_reference.hpp"

#include "base/backend_manager.hpp"
#include "base/host/host_matrix_csr.hpp"
#include "utils/allocate_free.hpp"

#include "torq_matrix_csr.hpp"
#include "torq_runtime.hpp"

#include <algorithm>
#include <complex>
#include <csignal>
#include <cstdint>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

using namespace velquin;
using namespace velquin_unit;

namespace
{
const Format csr_format = {CSR, 1};

// n x n, strictly diagonally dominant by rows: off-diagonal candidates i - 1,
// i + 1 and, in even rows, (i + 3) mod n, each -(1 + (i + 2j) mod 3); diagonal
// 20 + i.
template <typename T> Csr<T> dominant(int n)
{
    std::vector<T> D(static_cast<size_t>(n) * n, T(0));
    for(int i = 0; i < n; ++i)
    {
        for(int j : {i - 1, i + 1, i % 2 == 0 ? (i + 3) % n : -1})
        {
            if(j < 0 || j >= n || j == i)
            {
                continue;
            }
            D[i * n + j] = from_int<T>(-(1 + (i + 2 * j) % 3));
        }
        D[i * n + i] = from_int<T>(20 + i);
    }
    return from_dense(n, n, D);
}

// An accelerator CSR matrix holding a copy of ref; null when it could not be made.
template <typename T> std::unique_ptr<BaseMatrix<T>> accelerator(const Csr<T>& ref)
{
    return make_matrix(Backend::Accelerator, csr_format, *ref.host_csr());
}

// A new accelerator CSR matrix that never had arrays.
template <typename T> std::unique_ptr<BaseMatrix<T>> empty_accelerator()
{
    return empty_matrix<T>(Backend::Accelerator, csr_format);
}

template <typename T> AcceleratorMatrix<T>& as_accelerator(BaseMatrix<T>& A)
{
    return dynamic_cast<AcceleratorMatrix<T>&>(A);
}

template <typename T> void expect_csr_near(const Csr<T>& A, const Csr<T>& ref, double tolerance)
{
    ASSERT_EQ(A.n, ref.n);
    ASSERT_EQ(A.m, ref.m);
    EXPECT_EQ(A.row_offset, ref.row_offset);
    EXPECT_EQ(A.col, ref.col);
    expect_all_near(A.val, ref.val, tolerance);
}

template <typename T> void expect_empty(const BaseMatrix<T>& A, int nrow, int ncol)
{
    EXPECT_EQ(A.GetM(), nrow);
    EXPECT_EQ(A.GetN(), ncol);
    EXPECT_EQ(A.GetNnz(), 0);
}

// A host CSR matrix without arrays.
template <typename T> HostMatrixCSR<T> host_without_arrays()
{
    return HostMatrixCSR<T>(*_get_backend_descriptor());
}

template <typename P>
class torq_matrix_csr_backend : public TypedBackendTest<P>
{
};

using accelerator_cases = testing::Types<VQ_A(float),
                                         VQ_A(double),
                                         VQ_A(std::complex<float>),
                                         VQ_A(std::complex<double>)>;
} // namespace

TYPED_TEST_SUITE(torq_matrix_csr_backend, accelerator_cases, TypedName);

// ---------------------------------------------------------------------------
// Copies and raw arrays

TYPED_TEST(torq_matrix_csr_backend, copies_with_host_matrices)
{
    using T = typename TypeParam::value_type;

    const Csr<T> ref   = dominant<T>(9);
    const Csr<T> other = transformed(ref, [](int, int, T v) { return -v; });

    auto A = accelerator(ref);
    ASSERT_NE(A, nullptr);
    AcceleratorMatrix<T>& a = as_accelerator(*A);

    {
        SCOPED_TRACE("CopyFromHost into a matrix of the same size");
        auto B = accelerator(other);
        ASSERT_NE(B, nullptr);
        as_accelerator(*B).CopyFromHost(*ref.host_csr());
        expect_csr_near(csr_of(*B), ref, 0);
    }
    {
        SCOPED_TRACE("CopyToHost into a matrix of the same size");
        auto H = other.host_csr();
        a.CopyToHost(H.get());
        expect_csr_near(csr_of(*H), ref, 0);
    }
    {
        SCOPED_TRACE("CopyToAsync into an empty host matrix");
        HostMatrixCSR<T> H = host_without_arrays<T>();
        A->CopyToAsync(&H);
        _velquin_sync();
        expect_csr_near(csr_of(H), ref, 0);
    }
    {
        SCOPED_TRACE("CopyToAsync into a host matrix of the same size");
        auto H = other.host_csr();
        A->CopyToAsync(H.get());
        _velquin_sync();
        expect_csr_near(csr_of(*H), ref, 0);
    }
}

TYPED_TEST(torq_matrix_csr_backend, copies_of_a_matrix_without_arrays)
{
    using T = typename TypeParam::value_type;

    {
        SCOPED_TRACE("CopyFromHostAsync of a host matrix without arrays");
        auto             B = empty_accelerator<T>();
        HostMatrixCSR<T> H = host_without_arrays<T>();
        as_accelerator(*B).CopyFromHostAsync(H);
        _velquin_sync();
        expect_empty(*B, 0, 0);
    }

    const std::vector<std::pair<std::string, std::function<void(BaseMatrix<T>&, BaseMatrix<T>&)>>>
        copies = {
            {"CopyFrom", [](BaseMatrix<T>& src, BaseMatrix<T>& dst) { dst.CopyFrom(src); }},
            {"CopyFromAsync", [](BaseMatrix<T>& src, BaseMatrix<T>& dst) { dst.CopyFromAsync(src); }},
            {"CopyTo", [](BaseMatrix<T>& src, BaseMatrix<T>& dst) { src.CopyTo(&dst); }},
            {"CopyToAsync", [](BaseMatrix<T>& src, BaseMatrix<T>& dst) { src.CopyToAsync(&dst); }},
        };
    for(const auto& copy : copies)
    {
        SCOPED_TRACE(copy.first);
        auto src = empty_accelerator<T>();
        auto dst = empty_accelerator<T>();
        copy.second(*src, *dst);
        _velquin_sync();
        expect_empty(*dst, 0, 0);
        expect_empty(*host_csr_of(*dst), 0, 0);
    }

    {
        SCOPED_TRACE("CopyToHostAsync");
        auto             src = empty_accelerator<T>();
        HostMatrixCSR<T> H   = host_without_arrays<T>();
        as_accelerator(*src).CopyToHostAsync(&H);
        _velquin_sync();
        expect_empty(H, 0, 0);
    }
}

TYPED_TEST(torq_matrix_csr_backend, set_data_ptr_without_entries)
{
    using T = typename TypeParam::value_type;

    auto source = empty_accelerator<T>();
    source->AllocateCSR(0, 4, 6);

    int* row_offset = nullptr;
    int* col        = nullptr;
    T*   val        = nullptr;
    source->LeaveDataPtrCSR(&row_offset, &col, &val);
    // A matrix with rows hands out its row offsets even without entries.
    ASSERT_NE(row_offset, nullptr);

    auto A = empty_accelerator<T>();
    A->SetDataPtrCSR(&row_offset, &col, &val, 0, 4, 6);
    expect_empty(*A, 4, 6);

    const Csr<T> csr = csr_of(*A);
    EXPECT_EQ(csr.row_offset, std::vector<int32_t>(5, 0));
}

// ---------------------------------------------------------------------------
// Operations on a matrix without entries

TYPED_TEST(torq_matrix_csr_backend, operations_on_a_matrix_without_entries)
{
    using T = typename TypeParam::value_type;

    const int n   = 5;
    const T   two = T(2);

    const auto twos = [&] { return make_vector(Backend::Accelerator, std::vector<T>(n, two)); };

    const std::vector<std::pair<std::string, std::function<bool(BaseMatrix<T>&)>>> operations = {
        {"Zeros", [](BaseMatrix<T>& A) { return A.Zeros(); }},
        {"Sort", [](BaseMatrix<T>& A) { return A.Sort(); }},
        {"Scale", [&](BaseMatrix<T>& A) { return A.Scale(two); }},
        {"ScaleDiagonal", [&](BaseMatrix<T>& A) { return A.ScaleDiagonal(two); }},
        {"ScaleOffDiagonal", [&](BaseMatrix<T>& A) { return A.ScaleOffDiagonal(two); }},
        {"AddScalar", [&](BaseMatrix<T>& A) { return A.AddScalar(two); }},
        {"AddScalarDiagonal", [&](BaseMatrix<T>& A) { return A.AddScalarDiagonal(two); }},
        {"AddScalarOffDiagonal", [&](BaseMatrix<T>& A) { return A.AddScalarOffDiagonal(two); }},
        {"DiagonalMatrixMultR", [&](BaseMatrix<T>& A) { return A.DiagonalMatrixMultR(*twos()); }},
        {"DiagonalMatrixMultL", [&](BaseMatrix<T>& A) { return A.DiagonalMatrixMultL(*twos()); }},
        {"Compress", [](BaseMatrix<T>& A) { return A.Compress(0.5); }},
        {"Transpose", [](BaseMatrix<T>& A) { return A.Transpose(); }},
        {"Transpose into a matrix",
         [&](BaseMatrix<T>& A) {
             auto B = empty_accelerator<T>();
             B->AllocateCSR(0, n, n);
             const bool r = A.Transpose(B.get());
             expect_empty(*B, n, n);
             return r;
         }},
        {"Permute",
         [](BaseMatrix<T>& A) {
             return A.Permute(*make_vector(Backend::Accelerator, std::vector<int>{4, 3, 2, 1, 0}));
         }},
        {"ApplyAdd",
         [&](BaseMatrix<T>& A) {
             auto in  = twos();
             auto out = make_vector(Backend::Accelerator, from_ints<T>({1, 2, 3, 4, 5}));
             A.ApplyAdd(*in, two, out.get());
             EXPECT_EQ(values_of(*out), from_ints<T>({1, 2, 3, 4, 5}));
             return true;
         }},
        {"CopyFromCSR and CopyToCSR",
         [&](BaseMatrix<T>& A) {
             auto B = empty_accelerator<T>();
             B->AllocateCSR(0, n, n);
             int* row_offset = nullptr;
             int* col        = nullptr;
             T*   val        = nullptr;
             B->LeaveDataPtrCSR(&row_offset, &col, &val);

             A.CopyFromCSR(row_offset, col, val);

             // Six 7s in the device row offsets, which the copy must overwrite.
             std::vector<int32_t> copied(n + 1, 7);
             const size_t         bytes = (n + 1) * sizeof(int32_t);
             EXPECT_EQ(torqMemcpy(row_offset, copied.data(), bytes, torqMemcpyHostToDevice),
                       torqSuccess);
             A.CopyToCSR(row_offset, col, val);
             _velquin_sync();
             EXPECT_EQ(torqMemcpy(copied.data(), row_offset, bytes, torqMemcpyDeviceToHost),
                       torqSuccess);
             EXPECT_EQ(copied, std::vector<int32_t>(n + 1, 0));

             B->SetDataPtrCSR(&row_offset, &col, &val, 0, n, n);
             return true;
         }},
    };
    for(const auto& operation : operations)
    {
        SCOPED_TRACE(operation.first);
        auto A = empty_accelerator<T>();
        A->AllocateCSR(0, n, n);
        EXPECT_TRUE(operation.second(*A));
        expect_empty(*A, n, n);
    }

    const std::vector<std::pair<std::string, std::function<bool(const BaseMatrix<T>&, BaseVector<T>*)>>>
        extractions = {
            {"ExtractDiagonal",
             [](const BaseMatrix<T>& A, BaseVector<T>* v) { return A.ExtractDiagonal(v); }},
            {"ExtractColumnVector",
             [](const BaseMatrix<T>& A, BaseVector<T>* v) { return A.ExtractColumnVector(2, v); }},
            {"ExtractRowVector",
             [](const BaseMatrix<T>& A, BaseVector<T>* v) { return A.ExtractRowVector(2, v); }},
        };
    for(const auto& extraction : extractions)
    {
        SCOPED_TRACE(extraction.first);
        auto A = empty_accelerator<T>();
        A->AllocateCSR(0, n, n);
        auto v = make_vector(Backend::Accelerator, std::vector<T>(n, from_int<T>(7)));
        EXPECT_TRUE(extraction.second(*A, v.get()));
        expect_empty(*A, n, n);

        // The diagonal of a matrix without entries leaves the output as it
        // was; a row or a column is written as zeros.
        const T expected = extraction.first == "ExtractDiagonal" ? from_int<T>(7) : T(0);
        EXPECT_EQ(values_of(*v), std::vector<T>(n, expected));
    }
}

TYPED_TEST(torq_matrix_csr_backend, replace_column_vector_of_a_matrix_without_entries)
{
    using T = typename TypeParam::value_type;

    const int            n      = 5;
    const std::vector<T> column = from_ints<T>({1, 2, 3, 4, 5});
    Csr<T>               expected(n, n);
    for(const T& v : column)
    {
        expected.add(2, v);
        expected.end_row();
    }

    auto A = empty_accelerator<T>();
    A->AllocateCSR(0, n, n);
    EXPECT_TRUE(A->ReplaceColumnVector(2, *make_vector(Backend::Accelerator, column)));
    expect_csr_near(csr_of(*A), expected, 0.0);
}

// ---------------------------------------------------------------------------
// Transpose, multicolouring and the class name

TYPED_TEST(torq_matrix_csr_backend, transpose_of_a_matrix_without_entries)
{
    using T = typename TypeParam::value_type;

    auto A = empty_accelerator<T>();
    A->AllocateCSR(0, 3, 5);
    auto T_A = accelerator(dominant<T>(4));
    ASSERT_NE(T_A, nullptr);

    // Out of place first, while A is still 3 x 5; the 4 x 4 content of T_A goes.
    EXPECT_TRUE(A->Transpose(T_A.get()));
    EXPECT_TRUE(A->Transpose());

    expect_empty(*T_A, 5, 3);
    expect_empty(*A, 5, 3);
}

TYPED_TEST(torq_matrix_csr_backend, multi_coloring_of_isolated_nodes)
{
    using T = typename TypeParam::value_type;

    // The path 0 - 1 - 3 - 4 - 6; rows 2 and 5 hold no entry at all.
    std::vector<T> D(49, T(0));
    for(int i : {0, 1, 3, 4, 6})
    {
        D[i * 7 + i] = T(4);
    }
    for(const auto& [a, b] : std::vector<std::pair<int, int>>{{0, 1}, {1, 3}, {3, 4}, {4, 6}})
    {
        D[a * 7 + b] = T(-1);
        D[b * 7 + a] = T(-1);
    }
    const Csr<T> ref = from_dense(7, 7, D);
    auto         A   = accelerator(ref);
    ASSERT_NE(A, nullptr);

    auto perm       = make_vector(Backend::Accelerator, std::vector<int>());
    int  num_colors = 0;
    int* size       = nullptr;
    ASSERT_TRUE(A->MultiColoring(num_colors, &size, perm.get()));
    const std::vector<int> sizes(size, size + std::max(num_colors, 0));
    free_host(&size);

    // The isolated nodes join one of the path's two colours.
    EXPECT_EQ(num_colors, 2);
    const std::vector<int> p = values_of(*perm);
    ASSERT_EQ(p.size(), 7u);
    std::vector<int> sorted = p;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    expect_valid_coloring(ref, num_colors, sizes, p);
}

TYPED_TEST(torq_matrix_csr_backend, info_names_the_class)
{
    using T = typename TypeParam::value_type;

    auto              A   = empty_accelerator<T>();
    const std::string out = logged([&] { A->Info(); });
    EXPECT_NE(out.find("TORQAcceleratorMatrixCSR"), std::string::npos) << out;
}

// ---------------------------------------------------------------------------

TEST(torq_matrix_csr_backend_DeathTest, default_constructor_ends_the_program)
{
    REQUIRE_BACKEND(Backend::Accelerator);

    EXPECT_EXIT(
        {
            death_test_watchdog();
            stdout_to_stderr();
            {
                TORQAcceleratorMatrixCSR<double> A;
            }
        },
        testing::ExitedWithCode(1),
        "Fatal error - the program will be terminated.*File: [^;]*torq_matrix_csr\\.cpp;");
}
