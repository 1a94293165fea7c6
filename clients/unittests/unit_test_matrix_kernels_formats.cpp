// Backend matrices of every storage format below the front end: raw arrays,
// matrices without entries, asynchronous copies, refused conversions and
// the HYB split.
#include "unit_test_csr.hpp"
#include "unit_test_reference.hpp"

#include "base/backend_manager.hpp"
#include "base/base_matrix.hpp"
#include "base/host/host_matrix_dia.hpp"
#include "base/host/host_matrix_ell.hpp"
#include "base/host/host_matrix_hyb.hpp"
#include "base/matrix_formats.hpp"
#include "torq_matrix_dia.hpp"
#include "torq_matrix_ell.hpp"
#include "torq_matrix_hyb.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using namespace velquin;
using namespace velquin_unit;

namespace
{
class matrix_kernels_formats : public testing::TestWithParam<std::tuple<Backend, Format>>
{
protected:
    Backend backend() const { return std::get<0>(GetParam()); }
    Format format() const { return std::get<1>(GetParam()); }

    // A missing accelerator skips the case, but a device that is present and not initialized fails
    // it, so a broken setup can't pass for a machine without a device. Host cases run in either
    // situation.
    void SetUp() override
    {
        if(backend() == Backend::Host || available(backend()))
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

// The derived fixtures add nothing; they exist because each suite is instantiated with its own
// list of backends and formats.
class matrix_kernels_data_ptr : public matrix_kernels_formats
{
};
class matrix_kernels_without_entries : public matrix_kernels_formats
{
};
class matrix_kernels_formats_accelerator : public matrix_kernels_formats
{
};
class matrix_kernels_apply_add : public matrix_kernels_formats
{
};

// Every position present, entry (i, j) = (3 i + 5 j) % 7 + 1.
template <typename T> Csr<T> full(int n, int m)
{
    // Entries are appended to the open row, and end_row() closes it, so rows are built in
    // ascending order and the last one needs its end_row() too.
    Csr<T> A(n, m);
    for(int i = 0; i < n; ++i)
    {
        for(int j = 0; j < m; ++j)
        {
            // The values run from 1 to 7, so no stored entry is zero and the pattern stays full.
            // Entry (2, 4) is (6 + 20) % 7 + 1 = 6.
            A.add(j, T((3 * i + 5 * j) % 7 + 1));
        }
        A.end_row();
    }
    return A;
}

// ---------------------------------------------------------------------------
// Raw arrays

template <typename T> struct Arrays
{
    // Stays null for DENSE, DIA and ELL, which hand out no row array.
    int* row = nullptr;
    // For DIA this receives the array that the DIA interface passes in place of column indices.
    int* col = nullptr;
    T* val = nullptr;
    int64_t nnz = 0;
    int nrow = 0;
    int ncol = 0;
    // Depends on the format: the block dimension for BCSR, the number of diagonals for DIA, the
    // row width for ELL. It stays 0 for the others.
    int extra = 0;
};

// Sizes are taken first because the matrix reports 0 x 0 once its arrays are gone. The caller then
// holds the arrays and passes them to set(), which gives them a new owner. A format without a
// case, such as HYB, records a failure and returns null pointers.
template <typename T> Arrays<T> leave(BaseMatrix<T>& A)
{
    Arrays<T> a;
    a.nnz = A.GetNnz();
    a.nrow = A.GetM();
    a.ncol = A.GetN();
    switch(A.GetMatFormat())
    {
    case DENSE:
        A.LeaveDataPtrDENSE(&a.val);
        break;
    case MCSR:
        A.LeaveDataPtrMCSR(&a.row, &a.col, &a.val);
        break;
    case BCSR:
        A.LeaveDataPtrBCSR(&a.row, &a.col, &a.val, a.extra);
        break;
    case COO:
        A.LeaveDataPtrCOO(&a.row, &a.col, &a.val);
        break;
    case DIA:
        A.LeaveDataPtrDIA(&a.col, &a.val, a.extra);
        break;
    case ELL:
        A.LeaveDataPtrELL(&a.col, &a.val, a.extra);
        break;
    default:
        ADD_FAILURE() << "no data pointer interface for format " << A.GetMatFormat();
    }
    return a;
}

// Counterpart of leave(): A must be an empty matrix of the format the arrays came from, because
// its own format selects the call. The pointers are passed by address, and A holds the arrays
// afterwards.
template <typename T> void set(BaseMatrix<T>& A, Arrays<T>& a)
{
    switch(A.GetMatFormat())
    {
    case DENSE:
        A.SetDataPtrDENSE(&a.val, a.nrow, a.ncol);
        break;
    case MCSR:
        A.SetDataPtrMCSR(&a.row, &a.col, &a.val, a.nnz, a.nrow, a.ncol);
        break;
    case BCSR:
    {
        const int d = a.extra;
        // extra starts at 0, so without this check a hand-over that reported no block dimension
        // would divide by zero below.
        if(d < 2)
        {
            ADD_FAILURE() << "block dimension " << d << " of a BCSR hand-over";
            return;
        }
        // The sizes in Arrays count scalar entries, rows and columns, but this call wants blocks.
        // A full 6 x 12 matrix with d = 2 has 72 entries, which become 72 / 4 = 18 blocks in 3
        // block rows and 6 block columns.
        A.SetDataPtrBCSR(&a.row, &a.col, &a.val, a.nnz / (d * d), a.nrow / d, a.ncol / d, d);
        break;
    }
    case COO:
        A.SetDataPtrCOO(&a.row, &a.col, &a.val, a.nnz, a.nrow, a.ncol);
        break;
    case DIA:
        A.SetDataPtrDIA(&a.col, &a.val, a.nnz, a.nrow, a.ncol, a.extra);
        break;
    case ELL:
        A.SetDataPtrELL(&a.col, &a.val, a.nnz, a.nrow, a.ncol, a.extra);
        break;
    default:
        ADD_FAILURE() << "no data pointer interface for format " << A.GetMatFormat();
    }
}

// Counts the distinct values of j - i among the stored entries, which is the number of diagonals a
// DIA matrix has to store.
template <typename T> int diagonals(const Csr<T>& A)
{
    std::vector<bool> used(A.n + A.m, false);
    for(int i = 0; i < A.n; ++i)
    {
        for(int k = A.row_offset[i]; k < A.row_offset[i + 1]; ++k)
        {
            // j - i lies between -(n - 1) and m - 1, so adding n gives an index from 1 to n + m -
            // 1, inside the vector. A full 6 x 12 matrix marks 17 of its 18 flags.
            used[A.col[k] - i + A.n] = true;
        }
    }
    return static_cast<int>(std::count(used.begin(), used.end(), true));
}

// The row width an ELL matrix needs to hold A without dropping entries; 0 if A has no rows.
template <typename T> int longest_row(const Csr<T>& A)
{
    int width = 0;
    for(int i = 0; i < A.n; ++i)
    {
        width = std::max(width, A.row_offset[i + 1] - A.row_offset[i]);
    }
    return width;
}

// Looks for the concrete class, first on the host and then on the accelerator, because the width
// getters are called on those classes. The pointer form of dynamic_cast gives null on a mismatch,
// so the tests can follow one another. For another format it records a failure and returns -1,
// which no real width equals.
template <typename T> int reported_width(const BaseMatrix<T>& A)
{
    if(const auto* ell = dynamic_cast<const HostMatrixELL<T>*>(&A))
    {
        return ell->GetMaxRow();
    }
    if(const auto* dia = dynamic_cast<const HostMatrixDIA<T>*>(&A))
    {
        return dia->GetNDiag();
    }
    if(const auto* ell = dynamic_cast<const TORQAcceleratorMatrixELL<T>*>(&A))
    {
        return ell->GetMaxRow();
    }
    if(const auto* dia = dynamic_cast<const TORQAcceleratorMatrixDIA<T>*>(&A))
    {
        return dia->GetNDiag();
    }
    ADD_FAILURE() << "not an ELL or DIA matrix";
    return -1;
}

// Builds a matrix of ref, takes its arrays away, checks that it is left empty, and gives the
// arrays to a second matrix that must then equal ref. The assertions return from this function
// alone, so the caller goes on with its next shape.
template <typename T> void expect_leave_and_set(Backend b, Format f, const Csr<T>& ref)
{
    std::unique_ptr<BaseMatrix<T>> A;
    if(f.id == MCSR)
    {
        A = make_matrix<T>(b, f, *ref.host_csr());
        ASSERT_NE(A, nullptr);
    }
    else
    {
        // For formats other than MCSR the arrays come from a conversion on the backend itself,
        // starting from a CSR matrix on the same backend.
        std::unique_ptr<BaseMatrix<T>> csr = make_matrix<T>(b, Format{CSR, 1}, *ref.host_csr());
        ASSERT_NE(csr, nullptr);
        A = empty_matrix<T>(b, f);
        ASSERT_TRUE(A->ConvertFrom(*csr));
    }

    const bool has_width = f.id == ELL || f.id == DIA;
    // Has to be read before leave(), which empties the matrix.
    const int width = has_width ? reported_width(*A) : 0;

    Arrays<T> arrays = leave(*A);

    EXPECT_EQ(A->GetM(), 0);
    EXPECT_EQ(A->GetN(), 0);
    EXPECT_EQ(A->GetNnz(), 0);
    // val is the one pointer that leave() fills for each format it handles, so it is the one
    // checked here.
    EXPECT_NE(arrays.val, nullptr);

    if(f.id == ELL)
    {
        EXPECT_EQ(width, longest_row(ref));
        EXPECT_EQ(arrays.extra, longest_row(ref));
    }
    else if(f.id == DIA)
    {
        EXPECT_EQ(width, diagonals(ref));
        EXPECT_EQ(arrays.extra, diagonals(ref));
        // DIA counts padded storage, not the entries of ref: each diagonal takes max(n, m) places.
        // The full 6 x 12 matrix has 72 entries but reports 12 * 17 = 204.
        EXPECT_EQ(arrays.nnz, std::max(ref.n, ref.m) * arrays.extra);
    }
    else if(f.id == BCSR)
    {
        EXPECT_EQ(arrays.extra, f.blockdim);
    }

    std::unique_ptr<BaseMatrix<T>> B = empty_matrix<T>(b, f);
    set(*B, arrays);
    EXPECT_EQ(B->GetNnz(), arrays.nnz);
    expect_matrix(*B, f, ref);
}

// Rows and columns measure 6 or 12, both divisible by the block dimensions 2 and 3 used for BCSR;
// other sizes could make the conversion refuse the matrix. MCSR stops after the square case.
template <typename T> void test_leave_and_set(Backend b, Format f)
{
    SCOPED_TRACE(type_name<T>());
    {
        SCOPED_TRACE("square");
        expect_leave_and_set<T>(b, f, banded_with_gaps<T>(12));
    }
    if(f.id == MCSR)
    {
        return;
    }
    {
        SCOPED_TRACE("wide");
        // With more columns than rows, a mix-up of nrow and ncol between leave() and set() becomes
        // visible; the tall matrix below covers the opposite case.
        expect_leave_and_set<T>(b, f, full<T>(6, 12));
    }
    {
        SCOPED_TRACE("tall");
        expect_leave_and_set<T>(b, f, full<T>(12, 6));
    }
}

// ---------------------------------------------------------------------------
// Matrices without entries

template <typename T> std::unique_ptr<BaseMatrix<T>> without_entries(Backend b, Format f, int n)
{
    std::unique_ptr<BaseMatrix<T>> A = empty_matrix<T>(b, f);
    if(f.id == DENSE)
    {
        // A dense matrix stores each position, so its entry count is zero only if one dimension is
        // zero.
        A->AllocateDENSE(n, 0);
    }
    else
    {
        std::unique_ptr<BaseMatrix<T>> csr = empty_matrix<T>(b, Format{CSR, 1});
        csr->AllocateCSR(0, n, n);
        // An ASSERT macro can't be used here, because it returns without a value and this function
        // has one to return.
        EXPECT_TRUE(A->ConvertFrom(*csr));
    }
    EXPECT_EQ(A->GetMatFormat(), f.id);
    EXPECT_EQ(A->GetNnz(), 0);
    return A;
}

template <typename T> void test_apply_without_entries(Backend b, Format f)
{
    SCOPED_TRACE(type_name<T>());
    std::unique_ptr<BaseMatrix<T>> A = without_entries<T>(b, f, 6);
    ASSERT_EQ(A->GetM(), 6);

    // Has length 0 for DENSE and 6 for the other formats.
    std::unique_ptr<BaseVector<T>> in = make_vector<T>(b, std::vector<T>(A->GetN(), T(1)));
    std::unique_ptr<BaseVector<T>> out = make_vector<T>(b, ramp<T>(6));
    A->Apply(*in, out.get());
    const std::vector<T> applied = values_of(*out);
    // Two results are accepted for Apply on a matrix without entries: an output set to zero, or
    // one left as it was. ApplyAdd below has no such freedom, since adding nothing must keep the
    // ramp.
    EXPECT_TRUE(applied == std::vector<T>(6, static_cast<T>(0)) || applied == ramp<T>(6))
        << testing::PrintToString(applied);

    out = make_vector<T>(b, ramp<T>(6));
    A->ApplyAdd(*in, T(0.5), out.get());
    EXPECT_EQ(values_of(*out), ramp<T>(6));

    // The identity permutation. The operations below are tried where implements() lists them, and
    // they have to report success although there is nothing to move.
    std::unique_ptr<BaseVector<int>> p = make_vector<int>(b, {0, 1, 2, 3, 4, 5});
    if(implements(b, f.id, "Permute"))
    {
        EXPECT_TRUE(A->Permute(*p));
    }
    if(implements(b, f.id, "PermuteBackward"))
    {
        EXPECT_TRUE(A->PermuteBackward(*p));
    }
    if(implements(b, f.id, "Sort"))
    {
        EXPECT_TRUE(A->Sort());
    }
    EXPECT_EQ(A->GetNnz(), 0);
    EXPECT_EQ(A->GetM(), 6);
}

// A may be 6 rows high or never allocated, so the copies are compared with the sizes of A rather
// than with fixed numbers. Each copy goes into a new matrix, so nothing carries over from the one
// before.
template <typename T> void test_copies_without_entries(Backend b, Format f, const BaseMatrix<T>* A)
{
    SCOPED_TRACE(type_name<T>());

    const auto expect = [&](const std::string& copy, const BaseMatrix<T>& B)
    {
        SCOPED_TRACE(copy);
        EXPECT_EQ(B.GetMatFormat(), f.id);
        EXPECT_EQ(B.GetM(), A->GetM());
        EXPECT_EQ(B.GetN(), A->GetN());
        EXPECT_EQ(B.GetNnz(), 0);
    };

    {
        std::unique_ptr<BaseMatrix<T>> B = empty_matrix<T>(b, f);
        B->CopyFrom(*A);
        expect("CopyFrom", *B);
    }
    {
        std::unique_ptr<BaseMatrix<T>> B = empty_matrix<T>(b, f);
        B->CopyFromAsync(*A);
        // The copy may still be running when CopyFromAsync returns, so the result is not examined
        // before this synchronization.
        _velquin_sync();
        expect("CopyFromAsync", *B);
    }
    {
        std::unique_ptr<BaseMatrix<T>> B = empty_matrix<T>(b, f);
        A->CopyTo(B.get());
        expect("CopyTo", *B);
    }
    {
        std::unique_ptr<BaseMatrix<T>> B = empty_matrix<T>(b, f);
        A->CopyToAsync(B.get());
        _velquin_sync();
        expect("CopyToAsync", *B);
    }

    if(b != Backend::Accelerator)
    {
        return;
    }
    // The reference form of dynamic_cast throws on a mismatch; the return above keeps host
    // matrices away from it.
    const AcceleratorMatrix<T>& acc = dynamic_cast<const AcceleratorMatrix<T>&>(*A);

    std::unique_ptr<HostMatrix<T>> H = empty_host_matrix<T>(f);
    acc.CopyToHost(H.get());
    expect("CopyToHost", *H);

    std::unique_ptr<HostMatrix<T>> async_host = empty_host_matrix<T>(f);
    acc.CopyToHostAsync(async_host.get());
    _velquin_sync();
    expect("CopyToHostAsync", *async_host);

    std::unique_ptr<BaseMatrix<T>> C = empty_matrix<T>(b, f);
    // H was filled by CopyToHost above and is now the source, so this direction also depends on
    // the earlier copy having kept the sizes.
    dynamic_cast<AcceleratorMatrix<T>&>(*C).CopyFromHost(*H);
    expect("CopyFromHost", *C);

    C = empty_matrix<T>(b, f);
    dynamic_cast<AcceleratorMatrix<T>&>(*C).CopyFromHostAsync(*H);
    _velquin_sync();
    expect("CopyFromHostAsync", *C);
}

template <typename T> void test_leave_and_set_without_entries(Backend b, Format f)
{
    SCOPED_TRACE(type_name<T>());
    std::unique_ptr<BaseMatrix<T>> A = without_entries<T>(b, f, 6);
    // Saved before leave() resets the sizes; it is 0 for DENSE and 6 for the rest.
    const int ncol = A->GetN();

    // The pointers are not checked, as there may be nothing to point to. An empty BCSR matrix
    // still has to report its block dimension, or set() records a failure.
    Arrays<T> arrays = leave(*A);
    EXPECT_EQ(A->GetM(), 0);
    EXPECT_EQ(arrays.nnz, 0);

    std::unique_ptr<BaseMatrix<T>> B = empty_matrix<T>(b, f);
    set(*B, arrays);
    EXPECT_EQ(B->GetM(), 6);
    EXPECT_EQ(B->GetN(), ncol);
    EXPECT_EQ(B->GetNnz(), 0);
}

// ---------------------------------------------------------------------------
// Asynchronous copies

template <typename T> void test_async_copies(Backend b, Format f)
{
    SCOPED_TRACE(type_name<T>());
    const Csr<T> ref = banded_with_gaps<T>(12);
    // Has the same pattern as ref with the signs flipped, so a target that kept its old values
    // can't be taken for ref.
    const Csr<T> other = transformed(ref, [](int, int, T v) { return -v; });

    std::unique_ptr<BaseMatrix<T>> A = make_matrix<T>(b, f, *ref.host_csr());
    ASSERT_NE(A, nullptr);
    // Host copy of A in the same format, used as the source of both CopyFromAsync cases.
    std::unique_ptr<HostMatrix<T>> host = host_copy(*A);

    {
        SCOPED_TRACE("CopyFromAsync into an empty matrix");
        std::unique_ptr<BaseMatrix<T>> B = empty_matrix<T>(b, f);
        B->CopyFromAsync(*host);
        _velquin_sync();
        expect_matrix(*B, f, ref);
    }
    {
        SCOPED_TRACE("CopyFromAsync into a matrix of the same size");
        std::unique_ptr<BaseMatrix<T>> B = make_matrix<T>(b, f, *other.host_csr());
        ASSERT_NE(B, nullptr);
        B->CopyFromAsync(*host);
        _velquin_sync();
        expect_matrix(*B, f, ref);
    }
    {
        SCOPED_TRACE("CopyToAsync into an empty matrix");
        std::unique_ptr<HostMatrix<T>> H = empty_host_matrix<T>(f);
        A->CopyToAsync(H.get());
        _velquin_sync();
        expect_matrix(*H, f, ref);
    }
    {
        SCOPED_TRACE("CopyToAsync into a matrix of the same size");
        // O serves to give H its size and its wrong values; A is then copied over them.
        std::unique_ptr<BaseMatrix<T>> O = make_matrix<T>(b, f, *other.host_csr());
        ASSERT_NE(O, nullptr);
        std::unique_ptr<HostMatrix<T>> H = host_copy(*O);
        A->CopyToAsync(H.get());
        _velquin_sync();
        expect_matrix(*H, f, ref);
    }
}

// ---------------------------------------------------------------------------
// ApplyAdd and the HYB split

template <typename T> std::vector<std::pair<std::string, Csr<T>>> apply_add_cases(Format f)
{
    if(f.id == HYB)
    {
        // test_apply_add compares against the second name literally, so the two strings have to
        // change together.
        return {{"ELL part only", Tridiagonal<T>(12)}, {"ELL and COO parts", arrow<T>(12)}};
    }
    return {{"wide", full<T>(5, 7)}, {"tall", full<T>(7, 5)}};
}

// The mean row length rounded up, computed in integers. 34 entries in 12 rows give 33 / 12 + 1 =
// 3. The formula needs at least one entry; with none, 12 rows would still give 1.
template <typename T> int64_t hyb_ell_width(const Csr<T>& A)
{
    return (A.nnz() - 1) / A.n + 1;
}

template <typename T> int64_t hyb_coo_nnz(const Csr<T>& A)
{
    const int64_t width = hyb_ell_width(A);
    int64_t nnz = 0;
    for(int i = 0; i < A.n; ++i)
    {
        // The ELL part takes the first width entries of a row and the COO part the rest. With a
        // width of 3, a row of 5 entries adds 2, and a row of 2 adds 0 instead of -1.
        nnz += std::max<int64_t>(0, A.row_offset[i + 1] - A.row_offset[i] - width);
    }
    return nnz;
}

// The result is ordered as ELL row width, ELL entries, COO entries, in the order test_apply_add
// expects. A matrix of another class records a failure and yields -1 in each place, which no real
// split matches.
template <typename T> std::tuple<int64_t, int64_t, int64_t> hyb_split(const BaseMatrix<T>& A)
{
    if(const auto* host = dynamic_cast<const HostMatrixHYB<T>*>(&A))
    {
        return std::make_tuple(int64_t(host->GetELLMaxRow()), host->GetELLNnz(), host->GetCOONnz());
    }
    if(const auto* accel = dynamic_cast<const TORQAcceleratorMatrixHYB<T>*>(&A))
    {
        return std::make_tuple(int64_t(accel->GetELLMaxRow()), accel->GetELLNnz(),
                               accel->GetCOONnz());
    }
    ADD_FAILURE() << "not a HYB matrix";
    return std::make_tuple(int64_t(-1), int64_t(-1), int64_t(-1));
}

// The first loop adds into zeros, so a failure there points to the scaled product itself. The
// second adds into a ramp and also shows whether the old output is kept.
template <typename T> void test_apply_add(Backend b, Format f)
{
    SCOPED_TRACE(type_name<T>());
    const T half = T(0.5);

    for(const auto& matrix : apply_add_cases<T>(f))
    {
        SCOPED_TRACE(matrix.first + " into a zero vector");
        const Csr<T>& ref = matrix.second;
        std::unique_ptr<BaseMatrix<T>> A = make_matrix<T>(b, f, *ref.host_csr());
        if(A == nullptr)
        {
            ADD_FAILURE() << "Value of: A != nullptr\n  Actual: false";
            continue;
        }
        if(f.id == HYB)
        {
            // Checks that the example matrix has the parts its name promises; otherwise a changed
            // matrix could quietly stop covering the COO part.
            EXPECT_EQ((matrix.first == "ELL and COO parts"), hyb_coo_nnz(ref) > 0);
            // The ELL count includes padding: a width of 3 over 12 rows makes 36 places, even if
            // the matrix has 34 entries.
            EXPECT_EQ(hyb_split(*A), std::make_tuple(hyb_ell_width(ref), hyb_ell_width(ref) * ref.n,
                                                     hyb_coo_nnz(ref)));
        }
        // The input has as many elements as the matrix has columns, the output as many as it has
        // rows; the two differ for the rectangular cases.
        const std::vector<T> x = small_integers<T>(ref.m);
        std::unique_ptr<BaseVector<T>> out = make_vector<T>(b, std::vector<T>(ref.n, T(0)));
        A->ApplyAdd(*make_vector<T>(b, x), half, out.get());
        EXPECT_EQ(values_of(*out),
                  apply_add(ref, x, half, std::vector<T>(ref.n, static_cast<T>(0))));
    }

    for(const auto& matrix : apply_add_cases<T>(f))
    {
        SCOPED_TRACE(matrix.first);
        const Csr<T>& ref = matrix.second;
        std::unique_ptr<BaseMatrix<T>> A = make_matrix<T>(b, f, *ref.host_csr());
        if(A == nullptr)
        {
            ADD_FAILURE() << "Value of: A != nullptr\n  Actual: false";
            continue;
        }
        const std::vector<T> x = small_integers<T>(ref.m);
        std::unique_ptr<BaseVector<T>> out = make_vector<T>(b, ramp<T>(ref.n));
        A->ApplyAdd(*make_vector<T>(b, x), half, out.get());
        EXPECT_EQ(values_of(*out), apply_add(ref, x, half, ramp<T>(ref.n)));
    }
}
} // namespace

TEST_P(matrix_kernels_data_ptr, leave_and_set_the_backend_arrays)
{
    test_leave_and_set<float>(backend(), format());
    test_leave_and_set<double>(backend(), format());
}

TEST_P(matrix_kernels_without_entries, apply_zeroes_or_leaves_the_output_and_apply_add_leaves_it)
{
    test_apply_without_entries<float>(backend(), format());
    test_apply_without_entries<double>(backend(), format());
}

TEST_P(matrix_kernels_without_entries, copies_have_no_entries)
{
    std::unique_ptr<BaseMatrix<float>> F = without_entries<float>(backend(), format(), 6);
    test_copies_without_entries<float>(backend(), format(), F.get());
    std::unique_ptr<BaseMatrix<double>> D = without_entries<double>(backend(), format(), 6);
    test_copies_without_entries<double>(backend(), format(), D.get());
}

// Unlike the test before, the source has had no Allocate or ConvertFrom call, so its sizes are
// whatever an empty matrix reports.
TEST_P(matrix_kernels_without_entries, copies_of_a_never_allocated_matrix_are_empty)
{
    std::unique_ptr<BaseMatrix<float>> F = empty_matrix<float>(backend(), format());
    test_copies_without_entries<float>(backend(), format(), F.get());
    std::unique_ptr<BaseMatrix<double>> D = empty_matrix<double>(backend(), format());
    test_copies_without_entries<double>(backend(), format(), D.get());
}

TEST_P(matrix_kernels_without_entries, leave_and_set_the_backend_arrays)
{
    // leave() and set() have no case for HYB and would record failures.
    if(format().id == HYB)
    {
        GTEST_SKIP() << "HYB has no data pointer interface";
    }
    test_leave_and_set_without_entries<float>(backend(), format());
    test_leave_and_set_without_entries<double>(backend(), format());
}

TEST_P(matrix_kernels_formats_accelerator, async_copies_from_and_to_a_host_matrix)
{
    test_async_copies<float>(backend(), format());
    test_async_copies<double>(backend(), format());
}

// ---------------------------------------------------------------------------
// Conversions between two formats other than CSR

namespace
{
// Takes a backend alone as its parameter because the test loops over the format pairs itself. That
// parameter type keeps it from deriving from matrix_kernels_formats, so the skip-or-fail rule is
// repeated here.
class matrix_kernels_conversion : public testing::TestWithParam<Backend>
{
protected:
    void SetUp() override
    {
        if(GetParam() == Backend::Host || available(GetParam()))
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

std::string backend_param_name(const testing::TestParamInfo<Backend>& info)
{
    return backend_name(info.param);
}
} // namespace

// Tries the 7 * 6 = 42 ordered pairs of different formats, none of them CSR. A refused conversion
// must return false, leave the target empty in its own format and keep the source intact. The 12
// rows suit BCSR with block dimension 2.
TEST_P(matrix_kernels_conversion, unimplemented_operations_return_false_and_change_nothing)
{
    const Tridiagonal<double> ref(12);
    const std::vector<Format> formats = {{COO, 1},  {ELL, 1},  {DIA, 1},  {HYB, 1},
                                         {MCSR, 1}, {BCSR, 2}, {DENSE, 1}};

    for(const Format& from : formats)
    {
        for(const Format& to : formats)
        {
            if(from.id == to.id)
            {
                continue;
            }
            SCOPED_TRACE(format_name(from) + " to " + format_name(to));
            std::unique_ptr<BaseMatrix<double>> src =
                make_matrix<double>(GetParam(), from, *ref.host_csr());
            if(src == nullptr)
            {
                ADD_FAILURE() << "Value of: src != nullptr\n  Actual: false";
                // Goes on with the next pair, so one source that can't be built does not hide the
                // results of the others.
                continue;
            }
            std::unique_ptr<BaseMatrix<double>> dst = empty_matrix<double>(GetParam(), to);
            EXPECT_FALSE(dst->ConvertFrom(*src));
            EXPECT_EQ(dst->GetMatFormat(), to.id);
            EXPECT_EQ(dst->GetNnz(), 0);
            expect_matrix<double>(*src, from, ref);
        }
    }
}

// ---------------------------------------------------------------------------
// Accelerator conversion limits

template <typename P> class matrix_kernels_torq_conversion : public TypedBackendTest<P>
{
};

using matrix_kernels_torq_conversion_cases =
    testing::Types<Typed<float, Backend::Accelerator>, Typed<double, Backend::Accelerator>>;
TYPED_TEST_SUITE(matrix_kernels_torq_conversion, matrix_kernels_torq_conversion_cases, TypedName);

TYPED_TEST(matrix_kernels_torq_conversion, ell_and_dia_reject_oversized_matrices)
{
    using T = typename TypeParam::value_type;
    const int n = 12;

    // A full first row above a diagonal: 12 + 11 = 23 entries. One long row is enough to make ELL
    // as wide as the matrix, and the same row touches 12 diagonals for DIA.
    Csr<T> ref(n);
    for(int j = 0; j < n; ++j)
    {
        ref.add(j, T(j + 1));
    }
    ref.end_row();
    for(int i = 1; i < n; ++i)
    {
        ref.add(i, T(i + 1));
        ref.end_row();
    }

    // Confirms that the matrix is lopsided enough: 23 / 12 is 1 in integers, so both widths of 12
    // exceed 5 * 1.
    EXPECT_GT(longest_row(ref), 5 * (ref.nnz() / n));
    EXPECT_GT(diagonals(ref), 5 * (ref.nnz() / n));

    std::unique_ptr<BaseMatrix<T>> csr =
        make_matrix<T>(Backend::Accelerator, Format{CSR, 1}, *ref.host_csr());
    ASSERT_NE(csr, nullptr);

    for(const Format f : {Format{ELL, 1}, Format{DIA, 1}})
    {
        SCOPED_TRACE(format_name(f));
        std::unique_ptr<BaseMatrix<T>> X = empty_matrix<T>(Backend::Accelerator, f);
        EXPECT_FALSE(X->ConvertFrom(*csr));
        EXPECT_EQ(X->GetNnz(), 0);
    }

    // The same matrix fits HYB, because long rows spill over. By the rule of hyb_ell_width the ELL
    // part is 22 / 12 + 1 = 2 wide, which leaves 10 entries of the first row for COO.
    std::unique_ptr<BaseMatrix<T>> hyb = empty_matrix<T>(Backend::Accelerator, Format{HYB, 1});
    ASSERT_TRUE(hyb->ConvertFrom(*csr));
    expect_matrix(*hyb, Format{HYB, 1}, ref);
}

TEST(matrix_kernels_torq_conversion, bcsr_requires_dimensions_divisible_by_the_block_dimension)
{
    REQUIRE_BACKEND(Backend::Accelerator);

    const Tridiagonal<double> ref(12);
    std::unique_ptr<BaseMatrix<double>> csr =
        make_matrix<double>(Backend::Accelerator, Format{CSR, 1}, *ref.host_csr());
    ASSERT_NE(csr, nullptr);

    // 12 leaves a remainder of 2 when divided by 5, so whole blocks can't cover the matrix and the
    // conversion has to return false.
    std::unique_ptr<BaseMatrix<double>> X =
        empty_matrix<double>(Backend::Accelerator, Format{BCSR, 5});
    EXPECT_NE(ref.n % 5, 0);
    EXPECT_FALSE(X->ConvertFrom(*csr));
    EXPECT_EQ(X->GetNnz(), 0);
}

TEST_P(matrix_kernels_apply_add, apply_add_adds_the_scaled_product_to_the_output)
{
    test_apply_add<float>(backend(), format());
    test_apply_add<double>(backend(), format());
}

namespace
{
const std::vector<Format> every_format = {{COO, 1},  {ELL, 1},  {DIA, 1},  {HYB, 1},
                                          {MCSR, 1}, {BCSR, 2}, {BCSR, 3}, {DENSE, 1}};
// Omits HYB, for which leave() and set() have no case.
const std::vector<Format> data_ptr_formats = {{COO, 1},  {ELL, 1},  {DIA, 1},  {MCSR, 1},
                                              {BCSR, 2}, {BCSR, 3}, {DENSE, 1}};
const std::vector<Format> async_formats = {{COO, 1},  {ELL, 1},  {DIA, 1},  {HYB, 1},
                                           {MCSR, 1}, {BCSR, 2}, {DENSE, 1}};
const auto both_backends = testing::Values(Backend::Host, Backend::Accelerator);
} // namespace

// Combine pairs both backends with 7 formats, which makes 14 cases per test; a format added to the
// list is tested on both.
INSTANTIATE_TEST_SUITE_P(formats, matrix_kernels_data_ptr,
                         testing::Combine(both_backends, testing::ValuesIn(data_ptr_formats)),
                         backend_format_name);
INSTANTIATE_TEST_SUITE_P(formats, matrix_kernels_without_entries,
                         testing::Combine(both_backends, testing::ValuesIn(every_format)),
                         backend_format_name);
// Runs on the accelerator alone; the host side of these copies appears as source or target inside
// the test.
INSTANTIATE_TEST_SUITE_P(formats, matrix_kernels_formats_accelerator,
                         testing::Combine(testing::Values(Backend::Accelerator),
                                          testing::ValuesIn(async_formats)),
                         backend_format_name);
INSTANTIATE_TEST_SUITE_P(backends, matrix_kernels_conversion, both_backends, backend_param_name);
INSTANTIATE_TEST_SUITE_P(formats, matrix_kernels_apply_add,
                         testing::Combine(both_backends,
                                          testing::Values(Format{HYB, 1}, Format{DENSE, 1})),
                         backend_format_name);

// ---------------------------------------------------------------------------
// Block-CSR factorization and solves

namespace
{
class matrix_kernels_bcsr : public matrix_kernels_formats
{
protected:
    // Skips unless the case implements every one of ops natively.
    bool skipped_without(const std::vector<std::string>& ops)
    {
        for(const std::string& op : ops)
        {
            if(!implements(backend(), format().id, op))
            {
                skip_for(op);
                // The skip in skip_for() leaves that function alone and does not end the test, so
                // the caller has to return when it gets true.
                return true;
            }
        }
        return false;
    }

    // A function of its own because GTEST_SKIP contains a plain return, which does not compile in
    // a function that returns bool.
    void skip_for(const std::string& op)
    {
        GTEST_SKIP() << not_implemented(op, backend(), format());
    }
};

template <typename T> Csr<T> lower_part(const Csr<T>& A)
{
    // Keeps the diagonal, which the LL solve needs in both L and its transpose.
    return filtered(A, [](int i, int j, T) { return j <= i; });
}

// Rows scaled by 2, 3, 4 in turn: the band's pattern with other factors in every row.
template <typename T> Csr<T> row_scaled(const Csr<T>& A)
{
    // The factors repeat with period 3: rows 0, 1 and 2 get 2, 3 and 4, and row 3 gets 2 again.
    // None is 0 or 1, so each nonzero entry changes and the pattern stays.
    return transformed(A, [](int i, int, T v) { return v * T(i % 3 + 2); });
}

// A holds the ILU(0) factors of ref on its pattern of whole blocks, and x
// solves L U x = b with those reference factors.
template <typename T>
void expect_factors_and_solve(BaseMatrix<T>& A, Format f, const Csr<T>& ref,
                              const std::vector<T>& b, const BaseVector<T>& x)
{
    const int n = ref.n;
    // The reference is factorized on the pattern of whole blocks, since a BCSR matrix stores full
    // blocks and can hold fill-in at positions where ref has no entry.
    const std::vector<T> F = ilu0_dense(blocked(ref, f.blockdim));
    expect_near(dense(csr_of(A)), F, tol<T>());
    // Both factors share one array. The diagonal belongs to U, so the lower solve takes a unit
    // diagonal (true) and the upper solve the stored one (false).
    expect_near(values_of(x), upper_solve(F, n, lower_solve(F, n, b, true), false), tol<T>());
}

// LUSolve reads the stored values as factors whether or not a factorization took place. The
// expected result therefore comes from the plain matrix, its strict lower part with a unit
// diagonal as L and the rest as U.
template <typename T> void test_lu_solve_of_an_unfactorized_matrix(Backend b, Format f)
{
    SCOPED_TRACE(type_name<T>());
    const Csr<T> ref = band<T>(12, 2);
    const std::vector<T> D = dense(ref);
    const std::vector<T> rb = rhs<T>(ref.n);
    std::unique_ptr<BaseMatrix<T>> A = make_matrix<T>(b, f, *ref.host_csr());
    ASSERT_NE(A, nullptr);
    std::unique_ptr<BaseVector<T>> out = make_vector<T>(b, std::vector<T>(ref.n));
    // The analysis precedes the solve and is released afterwards, an order the other solve tests
    // with entries follow too.
    A->LUAnalyse();
    ASSERT_TRUE(A->LUSolve(*make_vector(b, rb), out.get()));
    A->LUAnalyseClear();
    expect_near(values_of(*out), upper_solve(D, ref.n, lower_solve(D, ref.n, rb, true), false),
                tol<T>());
}

template <typename T> void test_upper_solve(Backend b, Format f)
{
    SCOPED_TRACE(type_name<T>());
    const Csr<T> ref = band<T>(12, 2);
    const std::vector<T> D = dense(ref);
    const std::vector<T> rb = rhs<T>(ref.n);
    std::unique_ptr<BaseMatrix<T>> A = make_matrix<T>(b, f, *ref.host_csr());
    ASSERT_NE(A, nullptr);
    // Both rounds use the same matrix, so the second one also tests a new analysis, with the other
    // diagonal setting, after UAnalyseClear().
    for(const bool unit : {false, true})
    {
        SCOPED_TRACE(unit ? "unit diagonal" : "diagonal of the matrix");
        std::unique_ptr<BaseVector<T>> out = make_vector<T>(b, std::vector<T>(ref.n));
        A->UAnalyse(unit);
        EXPECT_OR_NEXT(A->USolve(*make_vector(b, rb), out.get()));
        A->UAnalyseClear();
        expect_near(values_of(*out), upper_solve(D, ref.n, rb, unit), tol<T>());
    }
}

// The matrix is passed whole, but the reference uses its lower part L: a forward solve with L
// followed by a backward solve with its transpose.
template <typename T> void test_ll_solve(Backend b, Format f)
{
    SCOPED_TRACE(type_name<T>());
    const Csr<T> ref = band<T>(12, 2);
    const int n = ref.n;
    const std::vector<T> L = dense(lower_part(ref));
    const std::vector<T> Lt = dense(transposed(lower_part(ref)));
    const std::vector<T> rb = rhs<T>(n);
    std::vector<T> inv_diag(n);
    for(int i = 0; i < n; ++i)
    {
        // Diagonal element i of a row-major n x n array sits at i * n + i = i * (n + 1); for n =
        // 12 and i = 2 that is 26. The cast widens i before the multiplication, so the product is
        // not formed in int.
        inv_diag[i] = T(1) / L[static_cast<size_t>(i) * (n + 1)];
    }
    std::unique_ptr<BaseMatrix<T>> A = make_matrix<T>(b, f, *ref.host_csr());
    ASSERT_NE(A, nullptr);
    std::unique_ptr<BaseVector<T>> out = make_vector<T>(b, std::vector<T>(n));
    A->LLAnalyse();
    ASSERT_TRUE(A->LLSolve(*make_vector(b, rb), *make_vector(b, inv_diag), out.get()));
    A->LLAnalyseClear();
    expect_near(values_of(*out), upper_solve(Lt, n, lower_solve(L, n, rb, false), false), tol<T>());
}

// Factorizes other values first and then those of ref in the same matrix. The outcome must match
// ref alone, which fails if anything from the first factorization is carried over.
template <typename T> void test_refactorization(Backend b, Format f)
{
    SCOPED_TRACE(type_name<T>());
    const Csr<T> ref = band<T>(12, 2);
    const Csr<T> scaled = row_scaled(ref);
    const std::vector<T> rb = rhs<T>(ref.n);
    std::unique_ptr<BaseMatrix<T>> A = make_matrix<T>(b, f, *scaled.host_csr());
    std::unique_ptr<BaseVector<T>> out = make_vector<T>(b, std::vector<T>(ref.n, T(-7)));
    ASSERT_NE(A, nullptr);
    ASSERT_TRUE(A->ILU0Factorize());
    // ILU0Factorize() replaced the values with factors, so the original ones have to be copied in
    // again before the next factorization.
    A->CopyFrom(*make_matrix(b, f, *ref.host_csr()));
    ASSERT_TRUE(A->ILU0Factorize());
    A->LUAnalyse();
    ASSERT_TRUE(A->LUSolve(*make_vector(b, rb), out.get()));
    expect_factors_and_solve(*A, f, ref, rb, *out);
    A->LUAnalyseClear();
}

// Differs from test_refactorization in that an analysis already exists when the new values arrive.
// The second solve has no LUAnalyse() of its own and relies on the first, which covers the same
// pattern.
template <typename T> void test_refactorization_after_an_analysis(Backend b, Format f)
{
    SCOPED_TRACE(type_name<T>());
    const Csr<T> ref = band<T>(12, 2);
    const Csr<T> scaled = row_scaled(ref);
    const std::vector<T> rb = rhs<T>(ref.n);
    std::unique_ptr<BaseMatrix<T>> A = make_matrix<T>(b, f, *scaled.host_csr());
    std::unique_ptr<BaseVector<T>> out = make_vector<T>(b, std::vector<T>(ref.n, T(-7)));
    ASSERT_NE(A, nullptr);
    ASSERT_TRUE(A->ILU0Factorize());
    A->LUAnalyse();
    ASSERT_TRUE(A->LUSolve(*make_vector(b, rb), out.get()));
    expect_factors_and_solve(*A, f, scaled, rb, *out);
    A->CopyFrom(*make_matrix<T>(b, f, *ref.host_csr()));
    ASSERT_TRUE(A->ILU0Factorize());
    // A new output filled with -7 keeps the first solution from being mistaken for the second.
    out = make_vector<T>(b, std::vector<T>(ref.n, T(-7)));
    ASSERT_TRUE(A->LUSolve(*make_vector(b, rb), out.get()));
    expect_factors_and_solve(*A, f, ref, rb, *out);
    // Released after the last solve; clearing it earlier would take away the analysis that the
    // second solve depends on.
    A->LUAnalyseClear();
}

// The solves run without a preceding analysis. They have to report success and leave the output
// exactly as it was, because there is nothing to solve with.
template <typename T> void test_solves_without_entries(Backend b, Format f)
{
    SCOPED_TRACE(type_name<T>());
    std::unique_ptr<BaseMatrix<T>> A = without_entries<T>(b, f, 6);
    std::unique_ptr<BaseVector<T>> in = make_vector<T>(b, std::vector<T>(6, T(1)));
    const std::vector<T> untouched = ramp<T>(6);
    std::unique_ptr<BaseVector<T>> out = make_vector<T>(b, untouched);
    if(implements(b, f.id, "ILU0Factorize"))
    {
        EXPECT_TRUE(A->ILU0Factorize());
    }
    for(const std::string solve : {"LUSolve", "LLSolve", "LSolve", "USolve"})
    {
        if(!implements(b, f.id, solve))
        {
            continue;
        }
        SCOPED_TRACE(solve);
        // The last branch takes whatever name is left, so a solve added to the list above needs a
        // branch here as well, or USolve would run in its place.
        const bool done = solve == "LUSolve"   ? A->LUSolve(*in, out.get())
                          : solve == "LLSolve" ? A->LLSolve(*in, out.get())
                          : solve == "LSolve"  ? A->LSolve(*in, out.get())
                                               : A->USolve(*in, out.get());
        EXPECT_TRUE(done);
        EXPECT_EQ(values_of(*out), untouched);
    }
    EXPECT_EQ(A->GetNnz(), 0);
}

template <typename T> void test_empty_conversion(Backend b, Format f)
{
    SCOPED_TRACE(type_name<T>());
    // Two by three blocks without entries: 4 x 6 for block dimension 2 and 6 x 9 for 3. The
    // unequal counts reveal swapped dimensions.
    const int nrow = 2 * f.blockdim;
    const int ncol = 3 * f.blockdim;
    std::unique_ptr<BaseMatrix<T>> csr = empty_matrix<T>(b, Format{CSR, 1});
    csr->AllocateCSR(0, nrow, ncol);
    std::unique_ptr<BaseMatrix<T>> A = empty_matrix<T>(b, f);
    ASSERT_TRUE(A->ConvertFrom(*csr));
    EXPECT_EQ(A->GetNnz(), 0);
    EXPECT_EQ(A->GetM(), nrow);
    EXPECT_EQ(A->GetN(), ncol);
    EXPECT_EQ(A->GetMatBlockDimension(), f.blockdim);
    // One extra row or column breaks the division into blocks, since the block dimension is at
    // least 2. For block dimension 2 the sizes are 5 x 6 and 4 x 7, and both must be refused even
    // without entries.
    for(const std::pair<int, int>& size :
        {std::make_pair(nrow + 1, ncol), std::make_pair(nrow, ncol + 1)})
    {
        csr->AllocateCSR(0, size.first, size.second);
        std::unique_ptr<BaseMatrix<T>> B = empty_matrix<T>(b, f);
        EXPECT_FALSE(B->ConvertFrom(*csr)) << size.first << " x " << size.second;
    }
}

// A matrix that lost its contents, through Clear() or by handing out its arrays, must still act as
// a valid empty source for the copies.
template <typename T> void test_copies_after_clear_and_leave(Backend b, Format f)
{
    SCOPED_TRACE(type_name<T>());
    const Csr<T> ref = band<T>(12, 2);
    std::unique_ptr<BaseMatrix<T>> A = make_matrix<T>(b, f, *ref.host_csr());
    ASSERT_NE(A, nullptr);
    A->Clear();
    {
        SCOPED_TRACE("Clear");
        test_copies_without_entries<T>(b, f, A.get());
    }
    std::unique_ptr<BaseMatrix<T>> L = make_matrix<T>(b, f, *ref.host_csr());
    ASSERT_NE(L, nullptr);
    Arrays<T> arrays = leave(*L);
    EXPECT_EQ(arrays.extra, f.blockdim);
    {
        SCOPED_TRACE("LeaveDataPtrBCSR");
        // The block dimension outlives the arrays: L has no entries left but still reports its
        // block dimension.
        EXPECT_EQ(L->GetMatBlockDimension(), f.blockdim);
        test_copies_without_entries<T>(b, f, L.get());
    }
    std::unique_ptr<BaseMatrix<T>> B = empty_matrix<T>(b, f);
    set(*B, arrays);
    // The arrays were held here while the emptied L was being copied. Giving them to B shows that
    // those copies did not touch them and provides them with an owner again.
    expect_matrix(*B, f, ref);
}
} // namespace

TEST_P(matrix_kernels_bcsr, lu_solve_of_an_unfactorized_matrix)
{
    if(skipped_without({"LUSolve"}))
    {
        return;
    }
    test_lu_solve_of_an_unfactorized_matrix<float>(backend(), format());
    test_lu_solve_of_an_unfactorized_matrix<double>(backend(), format());
}

TEST_P(matrix_kernels_bcsr, upper_solve_analysed_alone_and_again_after_clearing)
{
    if(skipped_without({"USolve"}))
    {
        return;
    }
    test_upper_solve<float>(backend(), format());
    test_upper_solve<double>(backend(), format());
}

TEST_P(matrix_kernels_bcsr, ll_solve_with_the_inverse_diagonal)
{
    if(skipped_without({"LLSolve"}))
    {
        return;
    }
    test_ll_solve<float>(backend(), format());
    test_ll_solve<double>(backend(), format());
}

TEST_P(matrix_kernels_bcsr, ilu0_factorize_again_after_new_values)
{
    if(skipped_without({"ILU0Factorize", "LUSolve"}))
    {
        return;
    }
    test_refactorization<float>(backend(), format());
    test_refactorization<double>(backend(), format());
}

TEST_P(matrix_kernels_bcsr, ilu0_factorize_after_an_analysis)
{
    if(skipped_without({"ILU0Factorize", "LUSolve"}))
    {
        return;
    }
    // Bundled so that the same checks can be called directly on the host or passed to
    // expect_in_child() on the accelerator. The lambda captures this because backend() and
    // format() are members.
    const auto checks = [this]
    {
        test_refactorization_after_an_analysis<float>(backend(), format());
        test_refactorization_after_an_analysis<double>(backend(), format());
    };
    if(backend() == Backend::Accelerator)
    {
        if(!run_known_bugs())
        {
            GTEST_SKIP() << "known bug: "
                         << "BCSR ILU0Factorize after LUAnalyse hangs or accesses illegal memory";
        }
        expect_in_child(checks, 60);
        return;
    }
    checks();
}

TEST_P(matrix_kernels_bcsr, factorization_and_solves_without_entries_change_nothing)
{
    // Asks for the factorization alone; test_solves_without_entries() checks for each solve itself
    // and passes over those that are not implemented.
    if(skipped_without({"ILU0Factorize"}))
    {
        return;
    }
    test_solves_without_entries<float>(backend(), format());
    test_solves_without_entries<double>(backend(), format());
}

TEST_P(matrix_kernels_bcsr, conversion_of_an_empty_matrix_keeps_the_dimensions)
{
    test_empty_conversion<float>(backend(), format());
    test_empty_conversion<double>(backend(), format());
}

TEST_P(matrix_kernels_bcsr, copies_after_clear_and_leave_data_ptr_are_empty)
{
    test_copies_after_clear_and_leave<float>(backend(), format());
    test_copies_after_clear_and_leave<double>(backend(), format());
}

// The tests use matrices with 12 or 6 rows, which both block dimensions divide. Adding another
// block dimension means choosing sizes that it divides too.
INSTANTIATE_TEST_SUITE_P(formats, matrix_kernels_bcsr,
                         testing::Combine(testing::Values(Backend::Host, Backend::Accelerator),
                                          testing::Values(Format{BCSR, 2}, Format{BCSR, 3})),
                         backend_format_name);
