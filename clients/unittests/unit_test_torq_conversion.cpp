// Conversions between the accelerator formats, through the backend matrix
// interface of the accelerator backend.
#include "unit_test_reference.hpp"

#include "base/backend_manager.hpp"
#include "base/base_matrix.hpp"
#include "base/host/host_matrix_csr.hpp"
#include "base/matrix_formats.hpp"
#include "torq_allocate_free.hpp"
#include "torq_matrix_hyb.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using namespace velquin;
using namespace velquin_unit;

namespace
{
// A new matrix in format f without content. The unique_ptr takes over the raw pointer that the
// factory returns; the block dimension matters for BCSR, the other formats here pass 1.
template <typename T> std::unique_ptr<AcceleratorMatrix<T>> accelerator_matrix(Format f)
{
    return std::unique_ptr<AcceleratorMatrix<T>>(
        _velquin_init_base_backend_matrix<T>(descriptor(), f.id, f.blockdim));
}

// Tells expect_csr_eq whether stored zeros may come back as entries. BCSR keeps whole blocks, so
// the zeros that fill a block survive the way back to CSR. DENSE stores zeros too, but its
// conversion to CSR is expected to drop them, as the test with 72 zeros below checks.
bool zero_fill(Format f)
{
    return f.id == BCSR;
}

// Row i: the columns i - 5, i and i + 2 inside the matrix, entry (i, j) = i + 2 j + 1.
template <typename T> Csr<T> rectangular(int n, int m)
{
    Csr<T> A(n, m);
    for(int i = 0; i < n; ++i)
    {
        // The candidates ascend, so each row is added in column order. For 6 x 12, row 5 gets
        // columns 0, 5 and 7 with the values 6, 16 and 20. For 12 x 6, row 11 has the candidates
        // 6, 11 and 13, all outside, and stays empty.
        for(int j : {i - 5, i, i + 2})
        {
            if(j >= 0 && j < m)
            {
                // The value is at least 1, so no stored entry is zero and none can be lost on the
                // way through a format that drops zeros.
                A.add(j, T(i + 2 * j + 1));
            }
        }
        // Closes the row even when nothing was added, so that empty rows still count.
        A.end_row();
    }
    return A;
}

class torq_conversion : public testing::TestWithParam<Format>
{
protected:
    Format format() const { return GetParam(); }

    // The order of the checks matters: a machine with a device whose backend did not start must
    // fail, and only a machine without a device may skip. Testing for the skip first would hide a
    // broken initialization.
    void SetUp() override
    {
        if(available(Backend::Accelerator))
        {
            return;
        }
        if(torq_device_present())
        {
            FAIL() << "a TORQ device is present, but the accelerator is not initialized";
        }
        GTEST_SKIP() << "no accelerator available";
    }
};

// Builds each sample as accelerator CSR, converts it to f on the device and reads the result back
// through host CSR. Failures are added by hand and followed by continue, since an ASSERT would
// return from the function and leave the remaining samples untested.
template <typename T> void test_from_csr(Format f)
{
    SCOPED_TRACE(type_name<T>());
    for(const auto& sample : matrices<T>(f))
    {
        SCOPED_TRACE(sample.first);
        std::unique_ptr<BaseMatrix<T>> A =
            make_matrix<T>(Backend::Accelerator, Format{CSR, 1}, *sample.second.host_csr());
        if(A == nullptr)
        {
            ADD_FAILURE() << "Value of: A != nullptr\n  Actual: false";
            continue;
        }
        std::unique_ptr<AcceleratorMatrix<T>> X = accelerator_matrix<T>(f);
        if(!X->ConvertFrom(*A))
        {
            ADD_FAILURE() << "Value of: X->ConvertFrom(*A)\n  Actual: false";
            continue;
        }
        EXPECT_EQ(X->GetMatFormat(), f.id);
        expect_csr_eq(*host_csr_of(*X), sample.second, zero_fill(f));
    }
}

// The opposite direction: make_matrix brings the sample into format f first, and the conversion
// under test is the one from X into a CSR matrix.
template <typename T> void test_to_csr(Format f)
{
    SCOPED_TRACE(type_name<T>());
    for(const auto& sample : matrices<T>(f))
    {
        SCOPED_TRACE(sample.first);
        std::unique_ptr<BaseMatrix<T>> X =
            make_matrix<T>(Backend::Accelerator, f, *sample.second.host_csr());
        if(X == nullptr)
        {
            ADD_FAILURE() << "Value of: X != nullptr\n  Actual: false";
            continue;
        }
        std::unique_ptr<AcceleratorMatrix<T>> A = accelerator_matrix<T>(Format{CSR, 1});
        if(!A->ConvertFrom(*X))
        {
            ADD_FAILURE() << "Value of: A->ConvertFrom(*X)\n  Actual: false";
            continue;
        }
        expect_csr_eq(*host_csr_of(*A), sample.second, zero_fill(f));
    }
}

template <typename T> void test_rectangular_from_csr(Format f)
{
    SCOPED_TRACE(type_name<T>());
    // One shape has more columns than rows and the other more rows than columns, so a conversion
    // that swaps the two sizes fails in GetM and GetN.
    const std::vector<std::pair<std::string, Csr<T>>> samples = {{"wide", rectangular<T>(6, 12)},
                                                                 {"tall", rectangular<T>(12, 6)}};
    for(const auto& sample : samples)
    {
        SCOPED_TRACE(sample.first);
        const Csr<T>& ref = sample.second;
        std::unique_ptr<BaseMatrix<T>> A =
            make_matrix<T>(Backend::Accelerator, Format{CSR, 1}, *ref.host_csr());
        if(A == nullptr)
        {
            ADD_FAILURE() << "Value of: A != nullptr\n  Actual: false";
            continue;
        }
        std::unique_ptr<AcceleratorMatrix<T>> X = accelerator_matrix<T>(f);
        if(!X->ConvertFrom(*A))
        {
            ADD_FAILURE() << "Value of: X->ConvertFrom(*A)\n  Actual: false";
            continue;
        }
        EXPECT_EQ(X->GetM(), ref.n);
        EXPECT_EQ(X->GetN(), ref.m);
        expect_csr_eq(*host_csr_of(*X), ref, zero_fill(f));

        std::vector<T> x(ref.m);
        for(int j = 0; j < ref.m; ++j)
        {
            // The vector repeats -1, 0, 1, 2. With these small integers each product and sum is
            // exact even in float, which allows the comparison by EXPECT_EQ. Row 0 of the wide
            // matrix holds 1 and 5 in columns 0 and 2, so it gives -1 + 5 = 4.
            x[j] = T(j % 4 - 1);
        }
        std::unique_ptr<BaseVector<T>> in = make_vector<T>(Backend::Accelerator, x);
        std::unique_ptr<BaseVector<T>> out =
            make_vector<T>(Backend::Accelerator, std::vector<T>(ref.n, T(0)));
        X->Apply(*in, out.get());
        EXPECT_EQ(values_of(*out), ref.apply(x));
    }
}

// Checks just the directions that the backend does not implement for f. A refused conversion must
// return false, leave the target without entries and in its own format, and keep the source as it
// was. A failed ASSERT leaves this function only, so the caller still goes on to the next type.
template <typename T> void test_unimplemented_conversions(Format f)
{
    SCOPED_TRACE(type_name<T>());
    const Csr<T> ref = banded_with_gaps<T>(12);

    if(!implements(Backend::Accelerator, f.id, "ConvertFromCSR"))
    {
        SCOPED_TRACE("from CSR");
        std::unique_ptr<BaseMatrix<T>> A =
            make_matrix<T>(Backend::Accelerator, Format{CSR, 1}, *ref.host_csr());
        ASSERT_TRUE(A != nullptr);
        std::unique_ptr<AcceleratorMatrix<T>> X = accelerator_matrix<T>(f);
        EXPECT_FALSE(X->ConvertFrom(*A));
        EXPECT_EQ(X->GetMatFormat(), f.id);
        EXPECT_EQ(X->GetNnz(), 0);
        expect_csr_eq(*host_csr_of(*A), ref, false);
    }

    if(!implements(Backend::Accelerator, f.id, "ConvertToCSR"))
    {
        SCOPED_TRACE("to CSR");
        std::unique_ptr<BaseMatrix<T>> X = make_matrix<T>(Backend::Accelerator, f, *ref.host_csr());
        ASSERT_TRUE(X != nullptr);
        std::unique_ptr<AcceleratorMatrix<T>> A = accelerator_matrix<T>(Format{CSR, 1});
        EXPECT_FALSE(A->ConvertFrom(*X));
        EXPECT_EQ(A->GetNnz(), 0);
        expect_csr_eq(*host_csr_of(*X), ref, zero_fill(f));
    }
}

// Needs no CSR conversion on the device for the step under test, so it runs for each format
// without asking implements().
template <typename T> void test_from_the_same_format(Format f)
{
    SCOPED_TRACE(type_name<T>());
    const Csr<T> ref = banded_with_gaps<T>(12);
    std::unique_ptr<BaseMatrix<T>> X = make_matrix<T>(Backend::Accelerator, f, *ref.host_csr());
    ASSERT_TRUE(X != nullptr);
    std::unique_ptr<AcceleratorMatrix<T>> Y = accelerator_matrix<T>(f);
    ASSERT_TRUE(Y->ConvertFrom(*X));
    expect_csr_eq(*host_csr_of(*Y), ref, zero_fill(f));
}

template <typename T> void test_from_an_empty_csr_matrix(Format f)
{
    SCOPED_TRACE(type_name<T>());
    std::unique_ptr<AcceleratorMatrix<T>> A = accelerator_matrix<T>(Format{CSR, 1});
    // The arguments are entries, rows and columns: a 6 x 12 matrix whose rows are all empty.
    A->AllocateCSR(0, 6, 12);
    std::unique_ptr<AcceleratorMatrix<T>> X = accelerator_matrix<T>(f);
    ASSERT_TRUE(X->ConvertFrom(*A));
    EXPECT_EQ(X->GetM(), 6);
    EXPECT_EQ(X->GetN(), 12);
    // DENSE counts each position as an entry, 6 * 12 = 72; the other formats store nothing.
    EXPECT_EQ(X->GetNnz(), f.id == DENSE ? 72 : 0);
}
} // namespace

TEST_P(torq_conversion, from_csr)
{
    if(!implements(Backend::Accelerator, format().id, "ConvertFromCSR"))
    {
        GTEST_SKIP() << not_implemented("ConvertFromCSR", Backend::Accelerator, format());
    }
    test_from_csr<float>(format());
    test_from_csr<double>(format());
}

TEST_P(torq_conversion, to_csr)
{
    if(!implements(Backend::Accelerator, format().id, "ConvertToCSR"))
    {
        GTEST_SKIP() << not_implemented("ConvertToCSR", Backend::Accelerator, format());
    }
    test_to_csr<float>(format());
    test_to_csr<double>(format());
}

TEST_P(torq_conversion, rectangular_matrices_from_csr)
{
    if(!implements(Backend::Accelerator, format().id, "ConvertFromCSR"))
    {
        GTEST_SKIP() << not_implemented("ConvertFromCSR", Backend::Accelerator, format());
    }
    test_rectangular_from_csr<float>(format());
    test_rectangular_from_csr<double>(format());
}

TEST_P(torq_conversion, unimplemented_conversions_return_false_and_change_nothing)
{
    // Skips only when both directions exist. With one of them missing, the helper tests that one
    // and passes over the other.
    if(implements(Backend::Accelerator, format().id, "ConvertFromCSR") &&
       implements(Backend::Accelerator, format().id, "ConvertToCSR"))
    {
        GTEST_SKIP() << "every conversion is implemented";
    }
    test_unimplemented_conversions<float>(format());
    test_unimplemented_conversions<double>(format());
}

TEST_P(torq_conversion, from_the_same_format)
{
    test_from_the_same_format<float>(format());
    test_from_the_same_format<double>(format());
}

TEST_P(torq_conversion, from_an_empty_csr_matrix)
{
    test_from_an_empty_csr_matrix<float>(format());
    test_from_an_empty_csr_matrix<double>(format());
}

// BCSR appears with two block sizes, so the block dimension is part of the test name; GoogleTest
// needs the names to be unique. The sizes 6 and 12 used above are multiples of both 2 and 3.
INSTANTIATE_TEST_SUITE_P(formats, torq_conversion,
                         testing::Values(Format{COO, 1}, Format{ELL, 1}, Format{DIA, 1},
                                         Format{HYB, 1}, Format{MCSR, 1}, Format{BCSR, 2},
                                         Format{BCSR, 3}, Format{DENSE, 1}),
                         [](const testing::TestParamInfo<Format>& info)
                         { return format_name(info.param) + std::to_string(info.param.blockdim); });

// ---------------------------------------------------------------------------
// DENSE and HYB

namespace
{
// The arrays of a device CSR matrix and of the HYB record made from it; all
// eight are released with the device allocator, null ones included.
template <typename T> struct DeviceCsrAndHyb
{
    // The empty braces start the pointers as null, so the destructor can also run after a test
    // that left before filling them.
    MatrixCSR<T, int, int> csr{};
    MatrixHYB<T, int, int> hyb{};

    ~DeviceCsrAndHyb()
    {
        free_torq(&csr.row_offset);
        free_torq(&csr.col);
        free_torq(&csr.val);
        free_torq(&hyb.ELL.col);
        free_torq(&hyb.ELL.val);
        free_torq(&hyb.COO.row);
        free_torq(&hyb.COO.col);
        free_torq(&hyb.COO.val);
    }
};

// Allocates the device array and copies the host data into it. The caller owns the result; here
// that is the DeviceCsrAndHyb whose member is passed in.
template <typename D> void to_device(const std::vector<D>& host, D** device)
{
    allocate_torq(static_cast<int64_t>(host.size()), device);
    copy_h2d(static_cast<int64_t>(host.size()), host.data(), *device);
}

template <typename D> std::vector<D> from_device(const D* device, int64_t n)
{
    std::vector<D> host(n);
    copy_d2h(n, device, host.data());
    return host;
}
} // namespace

TEST(torq_conversion_dense, a_dense_matrix_of_zeros_converts_to_csr_without_entries)
{
    REQUIRE_BACKEND(Backend::Accelerator);

    std::unique_ptr<AcceleratorMatrix<double>> empty = accelerator_matrix<double>(Format{CSR, 1});
    empty->AllocateCSR(0, 6, 12);

    // Converting an empty matrix gives a DENSE matrix that stores 72 zeros. The way back has to
    // look at the values and not at the stored count.
    std::unique_ptr<AcceleratorMatrix<double>> D = accelerator_matrix<double>(Format{DENSE, 1});
    ASSERT_TRUE(D->ConvertFrom(*empty));
    ASSERT_EQ(D->GetNnz(), 72);

    std::unique_ptr<AcceleratorMatrix<double>> A = accelerator_matrix<double>(Format{CSR, 1});
    ASSERT_TRUE(A->ConvertFrom(*D));
    EXPECT_EQ(A->GetM(), 6);
    EXPECT_EQ(A->GetN(), 12);
    EXPECT_EQ(A->GetNnz(), 0);

    Csr<double> zeros(6, 12);
    // Six closed rows without entries give the row offsets of an empty 6 x 12 matrix.
    for(int i = 0; i < 6; ++i)
    {
        zeros.end_row();
    }
    expect_csr_eq(*host_csr_of(*A), zeros, false);
}

TEST(torq_conversion_hyb, csr_to_hyb_keeps_a_given_ell_width)
{
    REQUIRE_BACKEND(Backend::Accelerator);

    const Tridiagonal<double> ref(12);
    DeviceCsrAndHyb<double> holder;
    to_device(ref.row_offset, &holder.csr.row_offset);
    to_device(ref.col, &holder.csr.col);
    to_device(ref.val, &holder.csr.val);
    // Set before the call, so that the conversion finds a width and has to keep it instead of
    // choosing its own.
    holder.hyb.ELL.max_row = 1;

    int64_t nnz_hyb = 0;
    int64_t nnz_ell = 0;
    int64_t nnz_coo = 0;
    ASSERT_TRUE(csr_to_hyb_torq(_get_backend_descriptor(), ref.nnz(), ref.n, ref.n, holder.csr,
                                &holder.hyb, &nnz_hyb, &nnz_ell, &nnz_coo));

    EXPECT_EQ(holder.hyb.ELL.max_row, 1);
    // The tridiagonal matrix has 3 * 12 - 2 = 34 entries. A width of 1 puts one entry of each row
    // into ELL, which makes 12. The first and last row leave one entry each and the ten others
    // two, so COO gets 2 + 20 = 22.
    EXPECT_EQ(nnz_ell, 12);
    EXPECT_EQ(nnz_coo, 22);
    EXPECT_EQ(nnz_hyb, 34);

    using Entry = std::tuple<int, int, double>;
    // Both parts are gathered as (row, column, value), so the check does not depend on which entry
    // of a row went to ELL.
    std::vector<Entry> entries;
    const std::vector<int> ell_col = from_device(holder.hyb.ELL.col, nnz_ell);
    const std::vector<double> ell_val = from_device(holder.hyb.ELL.val, nnz_ell);
    // With a width of 1 the ELL position is also the row, so i serves as both. A negative column
    // marks padding.
    for(int i = 0; i < 12; ++i)
    {
        if(ell_col[i] >= 0)
        {
            entries.emplace_back(i, ell_col[i], ell_val[i]);
        }
    }
    const std::vector<int> coo_row = from_device(holder.hyb.COO.row, nnz_coo);
    const std::vector<int> coo_col = from_device(holder.hyb.COO.col, nnz_coo);
    const std::vector<double> coo_val = from_device(holder.hyb.COO.val, nnz_coo);
    for(int64_t k = 0; k < nnz_coo; ++k)
    {
        entries.emplace_back(coo_row[k], coo_col[k], coo_val[k]);
    }

    std::vector<Entry> expected;
    for(int i = 0; i < ref.n; ++i)
    {
        for(int j = ref.row_offset[i]; j < ref.row_offset[i + 1]; ++j)
        {
            expected.emplace_back(i, ref.col[j], ref.val[j]);
        }
    }
    // ELL entries come first in the list, so it has to be sorted by row and column. The expected
    // list is compared as built, which relies on ref holding its rows in column order.
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, expected);
}

// ---------------------------------------------------------------------------
// Asynchronous CSR copies

template <typename P> class torq_matrix_csr : public TypedBackendTest<P>
{
};

using torq_matrix_csr_cases =
    testing::Types<Typed<float, Backend::Accelerator>, Typed<double, Backend::Accelerator>>;
TYPED_TEST_SUITE(torq_matrix_csr, torq_matrix_csr_cases, TypedName);

TYPED_TEST(torq_matrix_csr, async_copies_to_and_from_the_host)
{
    using T = typename TypeParam::value_type;

    const Csr<T> ref = banded_with_gaps<T>(12);
    std::unique_ptr<HostMatrixCSR<T>> host = ref.host_csr();

    std::unique_ptr<AcceleratorMatrix<T>> A = accelerator_matrix<T>(Format{CSR, 1});
    // A has no arrays yet, so this copy must also give it its size; B below starts with arrays
    // that already fit. The two host targets differ in the same way.
    A->CopyFromHostAsync(*host);
    // The copy may still be running when the call returns. The wait has to come before the result
    // is read and while both matrices are alive.
    _velquin_sync();
    expect_csr_eq(*host_csr_of(*A), ref, false);

    HostMatrixCSR<T> back(descriptor());
    A->CopyToHostAsync(&back);
    _velquin_sync();
    expect_csr_eq(back, ref, false);

    std::unique_ptr<AcceleratorMatrix<T>> B = accelerator_matrix<T>(Format{CSR, 1});
    B->AllocateCSR(ref.nnz(), 12, 12);
    B->CopyFromHostAsync(*host);
    _velquin_sync();
    expect_csr_eq(*host_csr_of(*B), ref, false);

    HostMatrixCSR<T> again(descriptor());
    again.AllocateCSR(ref.nnz(), 12, 12);
    B->CopyToHostAsync(&again);
    _velquin_sync();
    expect_csr_eq(again, ref, false);
}
