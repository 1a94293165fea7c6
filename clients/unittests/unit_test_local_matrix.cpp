// The typed suite of the front-end matrix: information, allocation, the
// operator view, raw arrays, conversion fall-back, asynchronous moves, rows and
// columns, iterative triangular solves, triple products, restrictions, sorting,
// operations without entries and DIA data pointers, on the host and on the accelerator.
#include "unit_test_amg_reference.hpp"
#include "unit_test_local_matrix_data.hpp"
#include "unit_test_local_matrix_formats.hpp"

#include "base/local_matrix.hpp"
#include "base/host/host_io.hpp"
#include "base/local_vector.hpp"
#include "utils/allocate_free.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace
{
using namespace velquin_unit;
using namespace velquin_unit::local_matrix_data;
using velquin::LocalMatrix;

// Exercises the front-end matrix once per pairing of a value type with a backend. A typical test
// builds a reference in the plain Csr type, loads it onto the backend under test, runs one
// operation and compares entries, format and side with a result worked out from the reference. The
// later tests on raw arrays take another path: a setter allocates host arrays, the matrix takes
// them over on the host, and then it moves to the backend. Tests share no matrices, so the order
// that matters is the one inside a test, such as analyse, solve, clear, or move, sync, read.
template <typename P> class local_matrix : public TypedBackendTest<P>
{
protected:
    Backend backend() const { return P::backend; }

    // The opposite side, used as the source of a copy between backends. Without an accelerator the
    // host stands in for it, so such a copy then runs from host to host instead of being skipped.
    Backend other() const
    {
        if(P::backend == Backend::Host)
        {
            return available(Backend::Accelerator) ? Backend::Accelerator : Backend::Host;
        }
        return Backend::Host;
    }
};

using local_matrix_cases = testing::Types<VQ_HA(float), VQ_HA(double)>;
// Each type in the list carries both value_type and backend, so one test body covers both scalars
// on both sides. The bodies reach the fixture through this-> because its base depends on the type
// parameter.
TYPED_TEST_SUITE(local_matrix, local_matrix_cases, TypedName);

TYPED_TEST(local_matrix, info_reports_the_sizes_the_format_and_the_backend)
{
    using T = typename TypeParam::value_type;
    const std::string current
        = this->backend() == Backend::Accelerator ? "current=TORQ" : "current=CPU";

    // A matrix without any allocation already has a definite state: CSR, block dimension 1, all
    // sizes zero, and the side it was made for.
    auto E = empty_local_matrix<T>(this->backend());
    EXPECT_EQ(E->GetM(), 0);
    EXPECT_EQ(E->GetN(), 0);
    EXPECT_EQ(E->GetNnz(), 0);
    EXPECT_EQ(E->GetFormat(), velquin::CSR);
    EXPECT_EQ(E->GetBlockDimension(), 1);
    EXPECT_EQ(backend_of(*E), backend_name(this->backend()));

    std::string info = logged([&] { E->Info(); });
    EXPECT_NE(info.find("rows=0; cols=0; nnz=0;"), std::string::npos) << info;
    // For CSR the report adds the widths in bits of the row offset type and the column type. With
    // a 32-bit int this looks for "format=CSR(32,32)".
    const std::string csr = "format=CSR(" + std::to_string(8 * sizeof(int32_t)) + ","
                            + std::to_string(8 * sizeof(int)) + ")";
    EXPECT_NE(info.find(csr), std::string::npos) << info;
    EXPECT_NE(info.find(current), std::string::npos) << info;

    auto A = make_local_matrix(this->backend(), rectangular<T>(8, 12), Format{velquin::COO, 1});
    info = logged([&] { A->Info(); });
    // The entry count comes from the matrix itself, so this ties the report to GetNnz() and not to
    // the reference. The row and column counts are fixed numbers.
    EXPECT_NE(info.find("rows=8; cols=12; nnz=" + std::to_string(A->GetNnz()) + ";"),
              std::string::npos)
        << info;
    EXPECT_NE(info.find("prec=" + std::to_string(8 * sizeof(T)) + "bit;"), std::string::npos)
        << info;
    // COO is reported without index widths, so the semicolon must follow the name directly, unlike
    // the CSR text above.
    EXPECT_NE(info.find("format=COO;"), std::string::npos) << info;
    EXPECT_NE(info.find(current), std::string::npos) << info;
}

TYPED_TEST(local_matrix, allocate_sets_the_format_and_the_sizes)
{
    using T = typename TypeParam::value_type;
    using velquin::BCSR;

    // One allocation call and the state it must leave behind. The calls differ in number and order
    // of arguments from format to format, hence a function instead of plain sizes.
    struct Case
    {
        std::string name;
        std::function<void(LocalMatrix<T>&)> allocate;
        Format format;
        // A value of -1 means that neither m nor n is checked for this case.
        int64_t m;
        int64_t n;
        // Stored slots, not mathematical entries: padding and the full content of blocks count
        // too.
        int64_t nnz;
    };

    // The counts follow from the storage. BCSR: 3 blocks of 2 x 2 give 12 values, and 2 x 3 blocks
    // give 4 x 6. DIA: 3 diagonals of 4 slots give 12. ELL: width 2 times 4 rows gives 8. HYB: 8
    // ELL slots plus 3 COO entries give 11. DENSE: 4 x 5 gives 20. Among the empty allocations,
    // CSR is the one whose row and column counts are checked.
    const std::vector<Case> cases = {
        {"CSR", [](LocalMatrix<T>& A) { A.AllocateCSR("A", 7, 4, 5); }, {velquin::CSR, 1}, 4, 5, 7},
        {"MCSR", [](LocalMatrix<T>& A) { A.AllocateMCSR("A", 7, 4, 4); }, {velquin::MCSR, 1}, 4, 4, 7},
        {"COO", [](LocalMatrix<T>& A) { A.AllocateCOO("A", 7, 4, 5); }, {velquin::COO, 1}, 4, 5, 7},
        {"BCSR", [](LocalMatrix<T>& A) { A.AllocateBCSR("A", 3, 2, 3, 2); }, {BCSR, 2}, 4, 6, 12},
        {"DIA", [](LocalMatrix<T>& A) { A.AllocateDIA("A", 12, 4, 4, 3); }, {velquin::DIA, 1}, 4, 4, 12},
        {"ELL", [](LocalMatrix<T>& A) { A.AllocateELL("A", 8, 4, 5, 2); }, {velquin::ELL, 1}, 4, 5, 8},
        {"HYB", [](LocalMatrix<T>& A) { A.AllocateHYB("A", 8, 3, 2, 4, 5); }, {velquin::HYB, 1}, 4, 5, 11},
        {"DENSE", [](LocalMatrix<T>& A) { A.AllocateDENSE("A", 4, 5); }, {velquin::DENSE, 1}, 4, 5, 20},
        {"empty CSR", [](LocalMatrix<T>& A) { A.AllocateCSR("A", 0, 4, 5); }, {velquin::CSR, 1}, 4, 5, 0},
        {"empty MCSR", [](LocalMatrix<T>& A) { A.AllocateMCSR("A", 0, 4, 4); }, {velquin::MCSR, 1}, -1, -1, 0},
        {"empty COO", [](LocalMatrix<T>& A) { A.AllocateCOO("A", 0, 4, 5); }, {velquin::COO, 1}, -1, -1, 0},
        {"empty BCSR", [](LocalMatrix<T>& A) { A.AllocateBCSR("A", 0, 2, 3, 2); }, {BCSR, 2}, -1, -1, 0},
        {"empty DIA", [](LocalMatrix<T>& A) { A.AllocateDIA("A", 0, 4, 4, 0); }, {velquin::DIA, 1}, -1, -1, 0},
        {"empty ELL", [](LocalMatrix<T>& A) { A.AllocateELL("A", 0, 4, 5, 0); }, {velquin::ELL, 1}, -1, -1, 0},
        {"empty HYB", [](LocalMatrix<T>& A) { A.AllocateHYB("A", 0, 0, 0, 4, 5); }, {velquin::HYB, 1}, -1, -1, 0},
        {"empty DENSE", [](LocalMatrix<T>& A) { A.AllocateDENSE("A", 0, 5); }, {velquin::DENSE, 1}, -1, -1, 0},
    };

    // One matrix goes through all the cases, so each allocation also has to replace what the
    // previous one left. After BCSR with blocks of 2, for example, the DIA case must report block
    // dimension 1 again.
    auto A = empty_local_matrix<T>(this->backend());
    for(const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.allocate(*A);
        EXPECT_EQ(velquin::_matrix_format_names[A->GetFormat()], format_name(c.format));
        EXPECT_EQ(A->GetBlockDimension(), c.format.blockdim);
        if(c.m >= 0)
        {
            EXPECT_EQ(A->GetM(), c.m);
            EXPECT_EQ(A->GetN(), c.n);
        }
        EXPECT_EQ(A->GetNnz(), c.nnz);
        EXPECT_EQ(backend_of(*A), backend_name(this->backend()));
    }

    // Clear() must drop the sizes and the entries, yet leave the matrix on its side.
    A->AllocateCSR("A", 7, 4, 5);
    A->Clear();
    EXPECT_EQ(A->GetM(), 0);
    EXPECT_EQ(A->GetN(), 0);
    EXPECT_EQ(A->GetNnz(), 0);
    EXPECT_EQ(backend_of(*A), backend_name(this->backend()));

    // Reallocating with another block dimension must refresh every derived size. Three blocks of 3
    // x 3 in a 2 x 3 block grid give 6 x 9 with 27 values; three blocks of 2 x 2 in a 3 x 2 grid
    // give 6 x 4 with 12.
    auto B = empty_local_matrix<T>(this->backend());
    B->AllocateBCSR("B", 3, 2, 3, 3);
    EXPECT_EQ(B->GetBlockDimension(), 3);
    EXPECT_EQ(B->GetM(), 6);
    EXPECT_EQ(B->GetN(), 9);
    EXPECT_EQ(B->GetNnz(), 27);
    B->AllocateBCSR("B", 3, 3, 2, 2);
    EXPECT_EQ(B->GetBlockDimension(), 2);
    EXPECT_EQ(B->GetM(), 6);
    EXPECT_EQ(B->GetN(), 4);
    EXPECT_EQ(B->GetNnz(), 12);
    // The block dimension is recorded even when there are no blocks. Asking a BCSR matrix for BCSR
    // again leaves its dimension at 3, although the call names 1.
    B->AllocateBCSR("B", 0, 2, 2, 3);
    EXPECT_EQ(B->GetBlockDimension(), 3);
    EXPECT_EQ(B->GetNnz(), 0);
    B->ConvertTo(BCSR, 1);
    EXPECT_EQ(B->GetBlockDimension(), 3);

    auto E = empty_local_matrix<T>(this->backend());
    // Without entries the sizes alone decide whether blocks fit. 3 does not divide 4, so the
    // matrix stays in CSR; 2 does, so it becomes BCSR, and the 4 x 4 size survives both calls.
    E->AllocateCSR("E", 0, 4, 4);
    E->ConvertToBCSR(3);
    EXPECT_EQ(E->GetFormat(), velquin::CSR);
    EXPECT_EQ(E->GetM(), 4);
    EXPECT_EQ(E->GetN(), 4);
    E->ConvertToBCSR(2);
    EXPECT_EQ(E->GetFormat(), BCSR);
    EXPECT_EQ(E->GetBlockDimension(), 2);
    EXPECT_EQ(E->GetM(), 4);
    EXPECT_EQ(E->GetN(), 4);
    EXPECT_EQ(backend_of(*E), backend_name(this->backend()));
}

TYPED_TEST(local_matrix, as_an_operator_is_local_and_has_no_ghost_part)
{
    using T = typename TypeParam::value_type;
    const Csr<T> ref = rectangular<T>(8, 12);
    auto A = make_local_matrix(this->backend(), ref, csr_format);
    // The sizes are read through the base class, as a solver that knows just an Operator would see
    // them. The local part is the whole matrix and the ghost part is zero in each dimension.
    const velquin::Operator<T>& op = *A;

    EXPECT_EQ(op.GetLocalM(), 8);
    EXPECT_EQ(op.GetLocalN(), 12);
    EXPECT_EQ(op.GetLocalNnz(), ref.nnz());
    EXPECT_EQ(op.GetGhostM(), 0);
    EXPECT_EQ(op.GetGhostN(), 0);
    EXPECT_EQ(op.GetGhostNnz(), 0);
}

TYPED_TEST(local_matrix, copies_from_and_to_csr_and_coo_arrays)
{
    using T = typename TypeParam::value_type;
    const Backend b = this->backend();
    const Csr<T> ref = banded<T>(12);
    const Csr<T> doubled = transformed(ref, [](int, int, T v) { return T(2) * v; });
    const int64_t nnz = ref.nnz();

    int32_t* row_offset = nullptr;
    int* col = nullptr;
    T* val = nullptr;

    // The temporary matrix gives its arrays away, so they outlive it. The same three arrays then
    // serve in turn as the source for B, the target of CopyToCSR() and the storage of C.
    make_local_matrix(b, ref, csr_format)->LeaveDataPtrCSR(&row_offset, &col, &val);

    auto B = empty_local_matrix<T>(b);
    B->AllocateCSR("B", nnz, ref.n, ref.m);
    B->CopyFromCSR(row_offset, col, val);
    expect_matrix(*B, ref, csr_format, b, 0);

    // Writes the doubled values over the arrays. They are large enough because doubled has the
    // same pattern as ref. C can then match doubled only if it uses these very arrays, not the
    // data that B copied earlier.
    make_local_matrix(b, doubled, csr_format)->CopyToCSR(row_offset, col, val);

    auto C = empty_local_matrix<T>(b);
    // C takes the arrays over and the caller's pointer is set to null, which is why this test
    // frees nothing. The variables col and val are used again for the COO arrays below.
    C->SetDataPtrCSR(&row_offset, &col, &val, "C", nnz, ref.n, ref.m);
    EXPECT_EQ(row_offset, nullptr);
    expect_matrix(*C, doubled, csr_format, b, 0);

    int* row = nullptr;
    make_local_matrix(b, ref, csr_format)->LeaveDataPtrCOO(&row, &col, &val);

    auto D = empty_local_matrix<T>(b);
    D->AllocateCOO("D", nnz, ref.n, ref.m);
    D->CopyFromCOO(row, col, val);
    expect_matrix(*D, ref, Format{velquin::COO, 1}, b, 0);

    // The COO round repeats the CSR one: leave, copy in, copy out, take over. Again the doubled
    // values tell the handed-over arrays from the earlier copy in D.
    make_local_matrix(b, doubled, Format{velquin::COO, 1})->CopyToCOO(row, col, val);

    auto E = empty_local_matrix<T>(b);
    E->SetDataPtrCOO(&row, &col, &val, "E", nnz, ref.n, ref.m);
    expect_matrix(*E, doubled, Format{velquin::COO, 1}, b, 0);

    // The report also names where the entries came from. B was filled from CSR arrays and D from
    // COO arrays, and both still carry that origin after the comparisons above.
    std::string info = logged([&] { B->Info(); });
    EXPECT_NE(info.find("Imported from CSR matrix"), std::string::npos) << info;
    info = logged([&] { D->Info(); });
    EXPECT_NE(info.find("Imported from COO matrix"), std::string::npos) << info;
}

TYPED_TEST(local_matrix, copy_from_host_csr_keeps_the_backend)
{
    using T = typename TypeParam::value_type;
    const Backend b = this->backend();
    const Csr<T> ref = rectangular<T>(8, 12);
    auto A = empty_local_matrix<T>(b);

    A->CopyFromHostCSR(
        ref.row_offset.data(), ref.col.data(), ref.val.data(), "A", ref.nnz(), ref.n, ref.m);
    expect_matrix(*A, ref, csr_format, b, 0);

    // The target is now in COO and already holds entries. The import must replace them and bring
    // the matrix back to CSR, on the same side.
    A->ConvertToCOO();
    A->CopyFromHostCSR(
        ref.row_offset.data(), ref.col.data(), ref.val.data(), "A", ref.nnz(), ref.n, ref.m);
    expect_matrix(*A, ref, csr_format, b, 0);

    // Four rows need five offsets even without entries. With a count of zero, null is accepted for
    // the columns and the values, and the 4 x 6 size is kept.
    const std::vector<int32_t> zeros(5, 0);
    A->CopyFromHostCSR(zeros.data(), nullptr, nullptr, "A", 0, 4, 6);
    EXPECT_EQ(A->GetM(), 4);
    EXPECT_EQ(A->GetN(), 6);
    EXPECT_EQ(A->GetNnz(), 0);
    EXPECT_EQ(backend_of(*A), backend_name(b));

    // x has one entry per column and y one per row. y starts at 3, so Apply() must write zeros and
    // may not simply return because there are no entries. ApplyAdd() then adds nothing and leaves
    // those zeros.
    auto x = make_local_vector(b, std::vector<T>(6, T(1)));
    auto y = make_local_vector(b, std::vector<T>(4, T(3)));
    A->Apply(*x, y.get());
    expect_vector(*y, std::vector<T>(4, T(0)), b, 0);
    A->ApplyAdd(*x, T(2), y.get());
    expect_vector(*y, std::vector<T>(4, T(0)), b, 0);
}

TYPED_TEST(local_matrix, update_values_csr_keeps_the_pattern)
{
    using T = typename TypeParam::value_type;
    const Backend b = this->backend();
    const Csr<T> ref = banded<T>(12);
    // The new value depends on the position as well as on the old value, so a plain rescaling of
    // the stored values would not pass.
    const Csr<T> scaled = transformed(ref, [](int i, int j, T v) { return v * T(3) + T(i - j); });

    auto A = make_local_matrix(b, ref, csr_format);
    std::vector<T> values = scaled.val;
    // Only values are passed, with no offsets or columns. They must therefore stand in the order
    // of the entries already stored; scaled keeps the pattern of ref, which makes its array fit.
    A->UpdateValuesCSR(values.data());
    expect_matrix(*A, scaled, csr_format, b, 0);
}

TYPED_TEST(local_matrix, conversion_falls_back_to_csr_for_unsuitable_matrices)
{
    using T = typename TypeParam::value_type;
    const Backend b = this->backend();
    const Csr<T> ref = arrow<T>(12);

    for(unsigned format : {velquin::DIA, velquin::ELL})
    {
        const std::string name = velquin::_matrix_format_names[format];
        SCOPED_TRACE(name);
        auto A = make_local_matrix(b, ref, csr_format);
        // A conversion that does not suit the matrix is no error: it logs a warning that names the
        // target format and leaves the entries intact in CSR.
        const std::string log = logged([&] { A->ConvertTo(format, 1); });
        expect_matrix(*A, ref, csr_format, b, 0);
        EXPECT_NE(log.find("Matrix conversion to " + name + " failed, falling back to CSR format"),
                  std::string::npos)
            << log;
    }

    // Blocks of 2 fit an order of 12, blocks of 5 do not. The failed second conversion does not
    // return to the former BCSR form but ends in CSR, so a caller has to ask for the format
    // afterwards.
    auto B = make_local_matrix(b, ref, Format{velquin::BCSR, 2});
    expect_matrix(*B, ref, Format{velquin::BCSR, 2}, b, 0);
    const std::string log = logged([&] { B->ConvertToBCSR(5); });
    expect_matrix(*B, ref, csr_format, b, 0);
    EXPECT_NE(log.find("Matrix conversion to BCSR failed, falling back to CSR format"),
              std::string::npos)
        << log;
}

// ELL takes a matrix whose longest row is at most 5 times its mean row
// length, rounded down; a longer row keeps the matrix in CSR.
TYPED_TEST(local_matrix, ell_conversion_limits_the_longest_row_to_five_times_the_mean)
{
    using T = typename TypeParam::value_type;
    const Backend b = this->backend();
    // A matrix given by its row lengths, and whether ELL must accept it.
    struct Case
    {
        std::string name;
        int ncol;
        // Row 0 is the longest in each case; the expected ELL size further down relies on that.
        std::vector<int> row_lengths;
        bool converts;
    };
    // In the first two cases the mean is 1, so the limit is 5: a row of 5 converts and a row of 6
    // does not. The last two cases show the rounding: 1.75 taken as it is would allow 8 entries (5
    // x 1.75 = 8.75), and the row of 6 would then be accepted.
    const std::vector<Case> cases = {
        {"5 x 5, one full row", 5, {5, 0, 0, 0, 0}, true},
        {"6 x 6, one full row", 6, {6, 0, 0, 0, 0, 0}, false},
        // 7 entries in 4 rows: the mean 1.75 counts as 1
        {"longest row 5, mean 1.75", 6, {5, 1, 1, 0}, true},
        {"longest row 6, mean 1.75", 6, {6, 1, 0, 0}, false},
    };

    for(const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int nrow = static_cast<int>(c.row_lengths.size());
        Csr<T> ref(nrow, c.ncol);
        for(int i = 0; i < nrow; ++i)
        {
            for(int j = 0; j < c.row_lengths[i]; ++j)
            {
                // A row of length k fills columns 0 to k - 1. No value is zero, so no entry can be
                // mistaken for padding.
                ref.add(j, T(i + 2 * j + 1));
            }
            ref.end_row();
        }

        auto A = make_local_matrix(b, ref, csr_format);
        const std::string log = logged([&] { A->ConvertToELL(); });
        const bool warned
            = log.find("Matrix conversion to ELL failed, falling back to CSR format")
              != std::string::npos;
        EXPECT_EQ(warned, !c.converts) << log;
        if(c.converts)
        {
            EXPECT_EQ(A->GetFormat(), velquin::ELL);
            // ELL counts its padding: the width is the longest row, so 5 entries in 5 rows become
            // 25 slots, and the case with 4 rows gives 20.
            EXPECT_EQ(A->GetNnz(), int64_t(c.row_lengths[0]) * nrow);
            expect_matrix(*A, ref, Format{velquin::ELL, 1}, b, 0);
        }
        else
        {
            expect_matrix(*A, ref, csr_format, b, 0);
        }
    }
}

TYPED_TEST(local_matrix, async_moves_complete_on_sync)
{
    using T = typename TypeParam::value_type;
    const Backend b = this->backend();
    const Csr<T> ref = banded<T>(12);

    auto A = make_local_matrix(Backend::Host, ref, csr_format);
    // The matrix may be read only after Sync(). Without an accelerator the move leaves it on the
    // host, and the comparison expects just that.
    A->MoveToAcceleratorAsync();
    A->Sync();
    expect_matrix(*A, ref, csr_format,
                  available(Backend::Accelerator) ? Backend::Accelerator : Backend::Host, 0);

    // The source lies on the other side when there is one, so the copy crosses between the
    // backends. B stays alive until after Sync(), because the copy may still read it until then.
    auto B = make_local_matrix(this->other(), ref, csr_format);
    auto C = empty_local_matrix<T>(b);
    C->CopyFromAsync(*B);
    C->Sync();
    expect_matrix(*C, ref, csr_format, b, 0);

    if(available(Backend::Accelerator))
    {
        auto D = make_local_matrix(Backend::Accelerator, ref, csr_format);
        D->MoveToHostAsync();
        D->Sync();
        expect_matrix(*D, ref, csr_format, Backend::Host, 0);
    }
}

TYPED_TEST(local_matrix, extracts_and_replaces_rows_and_columns_of_a_wide_matrix)
{
    using T = typename TypeParam::value_type;
    const Backend b = this->backend();
    const Csr<T> ref = rectangular<T>(3, 5);
    // Three rows and five columns keep the two lengths apart: a column vector has 3 entries and a
    // row vector 5, so mixing them up cannot go unnoticed as it could with a square matrix.
    auto A = make_local_matrix(b, ref, csr_format);
    auto c = make_local_vector(b, std::vector<T>(3, T(0)));
    auto r = make_local_vector(b, std::vector<T>(5, T(0)));

    A->ExtractColumnVector(4, c.get());
    A->ExtractRowVector(2, r.get());
    expect_vector(*c, column(ref, 4), b, 0);
    expect_vector(*r, row(ref, 2), b, 0);
    // Extraction only reads; the matrix has to be the same afterwards.
    expect_matrix(*A, ref, csr_format, b, 0);

    std::vector<T> D = dense(ref);
    const std::vector<T> new_column = {T(1), T(2), T(3)};
    const std::vector<T> new_row = {T(5), T(0), T(6), T(0), T(7)};
    for(int i = 0; i < 3; ++i)
    {
        // D holds the expected matrix row by row, so entry (i, 4) stands at i * 5 + 4. It carries
        // the result of the first replacement into the second.
        D[i * 5 + 4] = new_column[i];
    }
    A->ReplaceColumnVector(4, *make_local_vector(b, new_column));
    expect_matrix(*A, from_dense(3, 5, D), csr_format, b, 0);

    // Row 2 starts at 2 * 5 = 10. Its last entry, 7, replaces the 3 that the column step put at
    // (2, 4), so the second comparison depends on both replacements and on their order.
    std::copy(new_row.begin(), new_row.end(), D.begin() + 10);
    A->ReplaceRowVector(2, *make_local_vector(b, new_row));
    expect_matrix(*A, from_dense(3, 5, D), csr_format, b, 0);
}

TYPED_TEST(local_matrix, iterative_triangular_solves_converge)
{
    using T = typename TypeParam::value_type;
    const Backend be = this->backend();
    const Csr<T> ref = banded<T>(12);
    const std::vector<T> b = rhs<T>(ref.n);
    const int iters = 2 * ref.n;
    const double tol = scaled_tol<T>(1e-14);
    // Two bounds for two ways to stop. fixed is for runs with a tolerance of 0.0 and the flag off;
    // stop is for runs that are given tol and the flag on and may end earlier. The bounds differ
    // for double (1e-12 against 1e-10) and are the same for float.
    const double fixed = std::is_same<T, float>::value ? 1e-5 : 1e-12;
    const double stop = std::is_same<T, float>::value ? 1e-5 : 1e-10;
    const std::vector<T> zeros(ref.n, T(0));
    // Gives each solve its own right-hand side on the backend. The temporary lives until the end
    // of the full call, so it can be dereferenced in the argument list.
    auto in = [&] { return make_local_vector<T>(be, b); };

    for(bool unit : {false, true})
    {
        SCOPED_TRACE(unit ? "unit diagonal" : "stored diagonal");
        // The matrix handed to the solver is the same in both rounds; only the reference triangle
        // and the unit flag change. In the unit round the stored diagonal of A must therefore play
        // no part in the result.
        const Csr<T> L = unit ? unit_triangle(lower(ref, false)) : lower(ref, true);
        const Csr<T> U = unit ? unit_triangle(upper(ref, false)) : upper(ref, true);
        auto A = make_local_matrix<T>(be, ref, csr_format);
        auto x = make_local_vector<T>(be, zeros);

        A->ItLAnalyse(unit);
        A->ItLSolve(iters, 0.0, false, *in(), x.get());
        expect_solves(L, values_of(*x), b, fixed);
        // A new zero vector, so that the run with the tolerance cannot profit from the solution
        // that x already holds.
        auto xt = make_local_vector<T>(be, zeros);
        A->ItLSolve(iters, tol, true, *in(), xt.get());
        expect_solves(L, values_of(*xt), b, stop);
        A->ItLAnalyseClear();

        A->ItUAnalyse(unit);
        // x still holds the solution of the lower system, so the upper solve must reach its result
        // from a start that is not zero.
        A->ItUSolve(iters, 0.0, false, *in(), x.get());
        expect_solves(U, values_of(*x), b, fixed);
        auto yt = make_local_vector<T>(be, zeros);
        A->ItUSolve(iters, tol, true, *in(), yt.get());
        expect_solves(U, values_of(*yt), b, stop);
        A->ItUAnalyseClear();
        EXPECT_EQ(backend_of(*x), backend_name(this->backend()));
    }

    // The solution is checked against ref itself, not against the factors. This asks more than two
    // correct triangular solves: the product of the incomplete factors must equal ref up to the
    // bound, so the pattern must lose no fill that matters.
    auto LU = make_local_matrix<T>(be, ref, csr_format);
    LU->ILU0Factorize();
    LU->ItLUAnalyse();
    auto x = make_local_vector<T>(be, zeros);
    LU->ItLUSolve(iters, 0.0, false, *in(), x.get());
    expect_close(ref.apply(values_of(*x)), b, fixed);

    // Only the lower triangle of s is stored and factorized. A tridiagonal matrix has no fill, so
    // its incomplete Cholesky factor is the exact one and the solution can be checked against s.
    const Csr<T> s = Tridiagonal<T>(12);
    auto LL = make_local_matrix<T>(be, lower(s, true), csr_format);
    auto inv = make_local_vector<T>(be, zeros);
    // ICFactorize() fills inv, which the second form of ItLLSolve() takes as an extra argument.
    // Both forms must solve the same system, so y and z are held to the same bound.
    LL->ICFactorize(inv.get());
    LL->ItLLAnalyse();
    auto y = make_local_vector<T>(be, zeros);
    LL->ItLLSolve(iters, 0.0, false, *in(), y.get());
    expect_close(s.apply(values_of(*y)), b, fixed);
    auto z = make_local_vector<T>(be, zeros);
    LL->ItLLSolve(iters, 0.0, false, *in(), *inv, z.get());
    expect_close(s.apply(values_of(*z)), b, fixed);

    // These runs with a tolerance reuse the analyses made above, so the two clear calls have to
    // come after them. The checks read only vectors and can follow the clearing.
    auto w = make_local_vector<T>(be, zeros);
    LU->ItLUSolve(iters, tol, true, *in(), w.get());
    auto v = make_local_vector<T>(be, zeros);
    LL->ItLLSolve(iters, tol, true, *in(), v.get());
    auto u = make_local_vector<T>(be, zeros);
    LL->ItLLSolve(iters, tol, true, *in(), *inv, u.get());
    LU->ItLUAnalyseClear();
    LL->ItLLAnalyseClear();
    expect_close(ref.apply(values_of(*w)), b, stop);
    expect_close(s.apply(values_of(*v)), b, stop);
    expect_close(s.apply(values_of(*u)), b, stop);
}

TYPED_TEST(local_matrix, iterative_solves_of_other_formats_fall_back_to_csr)
{
    using T = typename TypeParam::value_type;
    const Csr<T> ref = banded<T>(12);
    const std::vector<T> b = rhs<T>(ref.n);
    expect_in_child(
        [&] {
            const Backend be = this->backend();
            auto A = make_local_matrix<T>(be, ref, Format{velquin::COO, 1});
            auto x = make_local_vector<T>(be, std::vector<T>(ref.n, T(0)));
            // The solve is called on a COO matrix and without ItLAnalyse(). It must still solve
            // with the lower triangle, diagonal included, and leave x on the backend.
            A->ItLSolve(2 * ref.n, 0.0, false, *make_local_vector<T>(be, b), x.get());
            expect_solves(lower(ref, true), values_of(*x), b,
                          std::is_same<T, float>::value ? 1e-5 : 1e-12);
            EXPECT_EQ(backend_of(*x), backend_name(this->backend()));
        },
        60);
}

TYPED_TEST(local_matrix, triple_matrix_product_converts_each_factor_to_csr)
{
    using T = typename TypeParam::value_type;
    const Backend b = this->backend();
    // The sizes chain as 6 x 12, 12 x 12 and 12 x 6, so the result is 6 x 6.
    const Csr<T> r = rectangular<T>(6, 12);
    const Csr<T> a = banded<T>(12);
    const Csr<T> p = transposed(rectangular<T>(6, 12));
    const Csr<T> expected = product(product(r, a), p);
    const Format coo{velquin::COO, 1};

    // One factor at a time is in COO and the others stay in CSR, so the warning can only come from
    // the named one.
    for(const std::string factor : {"A", "P"})
    {
        SCOPED_TRACE(factor + " in COO");
        auto R = make_local_matrix(b, r, csr_format);
        auto A = make_local_matrix(b, a, factor == "A" ? coo : csr_format);
        auto P = make_local_matrix(b, p, factor == "P" ? coo : csr_format);
        auto C = empty_local_matrix<T>(b);
        const std::string log = logged([&] { C->TripleMatrixProduct(*R, *A, *P); });
        // A rounding tolerance is granted here against the reference product; the next test
        // compares exactly.
        expect_matrix(*C, expected, csr_format, b, scaled_tol<T>(1e-13));
        EXPECT_NE(log.find("TripleMatrixProduct() is performed in CSR format"), std::string::npos)
            << log;
    }
}

// The dense n x m matrix with every entry stored, rows in descending columns.
template <typename T> Csr<T> full_factor(int n, int m, SpreadValues& v)
{
    Csr<T> A(n, m);
    for(int i = 0; i < n; ++i)
    {
        // Running from the last column down leaves the rows unsorted, so a product cannot rely on
        // sorted input. For m = 3 the stored columns are 2, 1, 0.
        for(int j = m - 1; j >= 0; --j)
        {
            A.add(j, v.template value<T>());
        }
        A.end_row();
    }
    return A;
}

TYPED_TEST(local_matrix, triple_matrix_product_is_the_two_products_bit_for_bit)
{
    const Backend b = this->backend();
    using Base = typename TypeParam::value_type;

    // Runs for the real type and for the complex type built on it, so the complex products are
    // covered without a suite of their own.
    for_each_type<testing::Types<Base, std::complex<Base>>>([&](auto tag) {
        using T = typename decltype(tag)::type;
        // The generator is shared by all the factors below and advances with each value drawn.
        // Braced lists are evaluated from left to right, so the values are the same on every run,
        // but a case put in the middle changes the values of all the cases after it.
        SpreadValues v(2024u, 15);

        struct Case
        {
            const char* what;
            Csr<T> r;
            Csr<T> a;
            Csr<T> p;
        };
        // The sizes aim at particular paths. In the outer product the factors hold at most 40 + 1
        // + 40 = 81 entries, while the result can have 40 x 40 = 1600. Factors without entries or
        // rows check that an empty product still gets the right sizes.
        const Case cases[] = {
            {"square operator, unsorted rows, an empty row in each factor",
             scattered<T>(7, 20, 6, false, 3, v), scattered<T>(20, 20, 5, false, 0, v),
             scattered<T>(20, 7, 3, false, 19, v)},
            {"columns repeated within rows", scattered<T>(8, 15, 9, true, -1, v),
             scattered<T>(15, 15, 6, true, 4, v), scattered<T>(15, 6, 6, true, -1, v)},
            {"rectangular factors", scattered<T>(5, 9, 4, false, -1, v),
             scattered<T>(9, 13, 3, false, 8, v), scattered<T>(13, 4, 2, false, -1, v)},
            // every column repeats in every row: both products count their rows first
            {"full factors", full_factor<T>(12, 12, v), full_factor<T>(12, 12, v),
             full_factor<T>(12, 12, v)},
            // far more entries than the factors hold: the room for them grows
            {"outer product", scattered<T>(40, 1, 1, false, -1, v),
             scattered<T>(1, 1, 1, false, -1, v), full_factor<T>(1, 40, v)},
            // long rows sorted through a bitmap of their columns, and over far
            // more columns than their length
            {"long rows", scattered<T>(20, 30, 8, false, 3, v),
             scattered<T>(30, 30, 4, false, -1, v), scattered<T>(30, 3000, 6, false, -1, v)},
            {"wide rows", scattered<T>(20, 30, 8, false, 3, v),
             scattered<T>(30, 30, 4, false, -1, v), scattered<T>(30, 40000, 6, false, -1, v)},
            // more rows than one block of R A holds, short rows and long ones
            {"many short rows", scattered<T>(2100, 300, 3, false, 1500, v),
             scattered<T>(300, 300, 4, false, -1, v), scattered<T>(300, 50, 2, false, -1, v)},
            {"many long rows", scattered<T>(700, 300, 20, true, 10, v),
             scattered<T>(300, 300, 20, false, -1, v), scattered<T>(300, 40, 3, false, -1, v)},
            {"left factor without entries", scattered<T>(5, 8, 0, false, -1, v),
             scattered<T>(8, 8, 3, false, -1, v), scattered<T>(8, 3, 2, false, -1, v)},
            {"restriction without rows", Csr<T>(0, 6), scattered<T>(6, 6, 2, false, -1, v),
             scattered<T>(6, 3, 1, false, -1, v)},
            {"single column", scattered<T>(9, 6, 3, false, 0, v),
             scattered<T>(6, 6, 2, false, 5, v), scattered<T>(6, 1, 1, false, 2, v)},
        };

        for(const Case& c : cases)
        {
            SCOPED_TRACE(c.what);
            auto R = make_local_matrix(b, c.r);
            auto A = make_local_matrix(b, c.a);
            auto P = make_local_matrix(b, c.p);

            // The host runs one fused pass, held to the two products. The
            // accelerator declines that pass and runs those very two
            // products, so it is held to the host's fused result instead.
            auto HR = make_local_matrix(Backend::Host, c.r);
            auto HA = make_local_matrix(Backend::Host, c.a);
            auto HP = make_local_matrix(Backend::Host, c.p);
            auto expected = empty_local_matrix<T>(Backend::Host);
            if(b == Backend::Host)
            {
                auto RA = empty_local_matrix<T>(Backend::Host);
                // The order is (R A) P. Grouping the factors as R (A P) would round differently,
                // and the exact comparison of the values below would fail.
                RA->MatrixMult(*HR, *HA);
                expected->MatrixMult(*RA, *HP);
            }
            else
            {
                expected->TripleMatrixProduct(*HR, *HA, *HP);
            }
            const Csr<T> want = csr_of(*expected);

            // into an empty matrix and into one that holds another matrix
            auto C = empty_local_matrix<T>(b);
            C->TripleMatrixProduct(*R, *A, *P);
            // D starts out with the entries of the middle factor, which the product has to discard
            // completely; C starts out empty.
            auto D = make_local_matrix(b, c.a);
            D->TripleMatrixProduct(*R, *A, *P);

            for(const LocalMatrix<T>* X : {C.get(), D.get()})
            {
                EXPECT_EQ(backend_of(*X), backend_name(b));
                EXPECT_EQ(X->GetFormat(), velquin::CSR);
                const Csr<T> got = csr_of(*X);
                EXPECT_EQ(got.n, c.r.n);
                EXPECT_EQ(got.m, c.p.m);
                EXPECT_EQ(got.row_offset, want.row_offset);
                EXPECT_EQ(got.col, want.col);
                // bit for bit: the order of the sums is part of the result
                EXPECT_EQ(got.val, want.val);
            }
            // Guards against a comparison that proves nothing: if both results were wrongly empty,
            // all the checks above would still agree. The cases whose left factor has no entries
            // are exempt, since their product is rightly empty.
            if(c.r.nnz() > 0)
            {
                EXPECT_GT(want.nnz(), 0);
            }
        }
    });
}

TYPED_TEST(local_matrix, create_from_map_gives_the_restriction)
{
    using T = typename TypeParam::value_type;
    const Backend b = this->backend();
    // map[i] is the row of the restriction that gets a one in column i. Row 0 thus holds columns
    // 0, 4 and 8, row 1 holds 2, 3 and 6, and row 2 holds 1, 5 and 7.
    const std::vector<int> map = {0, 2, 1, 1, 0, 2, 1, 2, 0};
    Csr<T> restriction(3, 9);
    for(int row = 0; row < 3; ++row)
    {
        for(int i = 0; i < 9; ++i)
        {
            if(map[i] == row)
            {
                restriction.add(i, T(1));
            }
        }
        restriction.end_row();
    }

    // R already holds a 4 x 4 matrix, which must give way to the 3 x 9 result; E covers the same
    // call on an empty matrix.
    auto R = make_local_matrix(b, banded<T>(4), csr_format);
    R->CreateFromMap(*make_local_vector(b, map), 9, 3);
    expect_matrix(*R, restriction, csr_format, b, 0);

    auto E = empty_local_matrix<T>(b);
    E->CreateFromMap(*make_local_vector(b, map), 9, 3);
    expect_matrix(*E, restriction, csr_format, b, 0);
}

TYPED_TEST(local_matrix, sort_orders_the_columns_of_each_row)
{
    using T = typename TypeParam::value_type;
    const Backend b = this->backend();
    const Csr<T> ref = banded<T>(12);
    const Csr<T> mix = unsorted(ref);
    std::vector<int> row;
    for(int i = 0; i < mix.n; ++i)
    {
        // Expands the row offsets into one row index per entry, as COO needs: offsets 0, 2, 3
        // would become 0, 0, 1.
        row.insert(row.end(), mix.row_offset[i + 1] - mix.row_offset[i], i);
    }

    // The unsorted arrays are host vectors, so they are copied in while the matrix is on the host.
    // It moves before Sort(), so the sorting itself runs on the backend under test.
    auto A = empty_local_matrix<T>(Backend::Host);
    A->AllocateCSR("A", mix.nnz(), mix.n, mix.m);
    A->CopyFromCSR(mix.row_offset.data(), mix.col.data(), mix.val.data());
    if(b == Backend::Accelerator)
    {
        A->MoveToAccelerator();
    }
    A->Sort();
    // Compares the column array exactly as it is stored, so the order within the rows is checked
    // and not just the set of entries.
    EXPECT_EQ(csr_of(*A).col, ref.col);
    expect_matrix(*A, ref, csr_format, b, 0);

    auto B = empty_local_matrix<T>(Backend::Host);
    B->AllocateCOO("B", mix.nnz(), mix.n, mix.m);
    B->CopyFromCOO(row.data(), mix.col.data(), mix.val.data());
    if(b == Backend::Accelerator)
    {
        B->MoveToAccelerator();
    }
    B->Sort();
    expect_matrix(*B, ref, Format{velquin::COO, 1}, b, 0);
}

TYPED_TEST(local_matrix, operations_on_a_matrix_without_entries_change_nothing)
{
    using T = typename TypeParam::value_type;
    const Backend be = this->backend();
    const int n = 4;
    const std::vector<int32_t> no_entries(n + 1, 0);
    // The solves below receive this vector as output. Any write to it, even of zeros, would show.
    const std::vector<T> sentinel(n, T(7));
    const std::vector<int> identity = {0, 1, 2, 3};

    auto A = empty_local_matrix<T>(be);
    // The matrix has no entries but does have a size of 4 x 4, unlike a matrix that was never
    // filled. Both the size and the format must survive everything that follows.
    A->CopyFromHostCSR(no_entries.data(), nullptr, nullptr, "E", 0, n, n);
    auto x = make_local_vector(be, sentinel);
    auto b = make_local_vector(be, std::vector<T>(n, T(1)));
    auto perm = make_local_vector(be, identity);

    // Changes of values, factorizations, inversion and reordering run one after another on the
    // same matrix. None may fail or alter its state, so each call meets the same empty 4 x 4 CSR
    // matrix.
    A->Zeros();
    A->Scale(T(2));
    A->ScaleDiagonal(T(2));
    A->ScaleOffDiagonal(T(2));
    A->AddScalar(T(2));
    A->AddScalarDiagonal(T(2));
    A->AddScalarOffDiagonal(T(2));
    A->ILU0Factorize();
    A->ILUTFactorize(0.1, 4);
    A->ILUpFactorize(1, true);
    A->LUFactorize();
    A->QRDecompose();
    A->Invert();
    A->SymbolicPower(2);
    A->Compress(0.1);
    A->Transpose();
    A->Sort();
    A->FSAI(1, nullptr);
    A->SPAI();
    A->Permute(*perm);
    A->PermuteBackward(*perm);
    A->DiagonalMatrixMultL(*b);
    A->DiagonalMatrixMultR(*b);

    // The counter keeps its starting value: the factorization returns before it reports any
    // iterations.
    int niter = -1;
    A->ItILU0Factorize(velquin::Default, 0, 10, 1e-8, &niter, nullptr);
    EXPECT_EQ(niter, -1);

    // The vector for the inverse diagonal stays empty and is not resized to the 4 rows.
    auto inv = make_local_vector(be, std::vector<T>{});
    A->ICFactorize(inv.get());
    EXPECT_EQ(inv->GetSize(), 0);

    // All the analyses run first, then all the solves, then all the clears, so each solve finds
    // its analysis in place.
    A->LUAnalyse();
    A->LLAnalyse();
    A->LAnalyse(false);
    A->UAnalyse(false);
    A->ItLUAnalyse();
    A->ItLLAnalyse();
    A->ItLAnalyse(false);
    A->ItUAnalyse(false);

    A->LUSolve(*b, x.get());
    A->LLSolve(*b, x.get());
    A->LLSolve(*b, *b, x.get());
    A->LSolve(*b, x.get());
    A->USolve(*b, x.get());
    A->QRSolve(*b, x.get());
    A->ItLUSolve(10, 0.0, false, *b, x.get());
    A->ItLLSolve(10, 0.0, false, *b, x.get());
    A->ItLLSolve(10, 0.0, false, *b, *b, x.get());
    A->ItLSolve(10, 0.0, false, *b, x.get());
    A->ItUSolve(10, 0.0, false, *b, x.get());

    A->LUAnalyseClear();
    A->LLAnalyseClear();
    A->LAnalyseClear();
    A->UAnalyseClear();
    A->ItLUAnalyseClear();
    A->ItLLAnalyseClear();
    A->ItLAnalyseClear();
    A->ItUAnalyseClear();
    // The solves leave x alone, whereas Apply() on such a matrix writes zeros. A caller can
    // therefore not take x as a solution when the matrix has no entries.
    expect_vector(*x, sentinel, be, 0);

    T beta = T(5);
    A->Householder(0, beta, x.get());
    EXPECT_EQ(beta, T(5));

    // Both bounds start at 3, so a result of zero for the empty matrix would be noticed as well.
    T lambda_min = T(3);
    T lambda_max = T(3);
    A->Gershgorin(lambda_min, lambda_max);
    EXPECT_EQ(lambda_min, T(3));
    EXPECT_EQ(lambda_max, T(3));

    long keys[3] = {1, 2, 3};
    A->Key(keys[0], keys[1], keys[2]);
    EXPECT_EQ(keys[0], 1);
    EXPECT_EQ(keys[1], 2);
    EXPECT_EQ(keys[2], 3);

    auto d = make_local_vector(be, std::vector<T>{});
    A->ExtractDiagonal(d.get());
    A->ExtractInverseDiagonal(d.get());
    EXPECT_EQ(d->GetSize(), 0);

    auto L = empty_local_matrix<T>(be);
    auto U = empty_local_matrix<T>(be);
    A->ExtractL(L.get(), true);
    A->ExtractU(U.get(), false);
    EXPECT_EQ(L->GetNnz(), 0);
    EXPECT_EQ(U->GetNnz(), 0);

    auto p = make_local_vector(be, std::vector<int>{});
    // The starting values -1 and null show that the orderings do not touch their outputs. As sizes
    // stays null, there is nothing to free.
    int size = -1;
    int num_colors = -1;
    int* sizes = nullptr;
    A->CMK(p.get());
    A->RCMK(p.get());
    A->ConnectivityOrder(p.get());
    A->MultiColoring(num_colors, &sizes, p.get());
    A->MaximalIndependentSet(size, p.get());
    A->ZeroBlockPermutation(size, p.get());
    EXPECT_EQ(p->GetSize(), 0);
    EXPECT_EQ(size, -1);
    EXPECT_EQ(num_colors, -1);
    EXPECT_EQ(sizes, nullptr);

    LocalMatrix<T> block;
    LocalMatrix<T>* row[] = {&block};
    LocalMatrix<T>** blocks[] = {row};
    // A single block that spans all 4 rows and columns; the result must still come out without
    // entries.
    const int offsets[] = {0, n};
    A->ExtractSubMatrices(1, 1, offsets, offsets, blocks);
    EXPECT_EQ(block.GetNnz(), 0);

    std::vector<int32_t> row_offset(n + 1, 0);
    A->CopyFromCSR(row_offset.data(), nullptr, nullptr);
    A->CopyToCSR(row_offset.data(), nullptr, nullptr);

    auto C = empty_local_matrix<T>(be);
    // C is a 0 x 0 matrix in COO. One element per array is enough to pass pointers that are not
    // null, since nothing is read or written through them.
    int index = 0;
    T value = T(0);
    C->ConvertToCOO();
    C->CopyFromCOO(&index, &index, &value);
    C->CopyToCOO(&index, &index, &value);
    EXPECT_EQ(C->GetNnz(), 0);
    EXPECT_EQ(std::string(velquin::_matrix_format_names[C->GetFormat()]), "COO");

    // These checks close the whole sequence: whichever call above had changed the size, the format
    // or the side would be caught here.
    EXPECT_EQ(A->GetNnz(), 0);
    EXPECT_EQ(A->GetM(), n);
    EXPECT_EQ(A->GetN(), n);
    EXPECT_EQ(velquin::_matrix_format_names[A->GetFormat()], format_name(csr_format));
    EXPECT_EQ(backend_of(*A), backend_name(be));
}

TYPED_TEST(local_matrix, amg_setup_of_an_empty_matrix_gives_empty_results)
{
    using T = typename TypeParam::value_type;
    const Backend be = this->backend();
    // Here the matrix is 0 x 0, so there are no rows at all to aggregate.
    auto A = empty_local_matrix<T>(be);

    velquin::LocalVector<bool> connections;
    velquin::LocalVector<int64_t> aggregates;
    velquin::LocalVector<int64_t> roots;
    // The outputs are put on the side of the matrix before the calls, while they are still empty.
    connections.CloneBackend(*A);
    aggregates.CloneBackend(*A);
    roots.CloneBackend(*A);
    // Both aggregations write to the same three vectors, which must stay empty. They are then the
    // input from which P is built.
    A->AMGGreedyAggregate(T(0.08), &connections, &aggregates, &roots);
    A->AMGPMISAggregate(T(0.08), &connections, &aggregates, &roots);
    EXPECT_EQ(connections.GetSize(), 0);
    EXPECT_EQ(aggregates.GetSize(), 0);
    EXPECT_EQ(roots.GetSize(), 0);

    velquin::LocalMatrix<T> P;
    P.CloneBackend(*A);
    A->AMGUnsmoothedAggregation(aggregates, roots, &P);
    EXPECT_EQ(P.GetNnz(), 0);

    velquin::LocalVector<int> cf;
    velquin::LocalVector<bool> S;
    cf.CloneBackend(*A);
    S.CloneBackend(*A);
    A->RSCoarsening(0.25f, &cf, &S);
    A->RSPMISCoarsening(0.25f, &cf, &S);
    EXPECT_EQ(cf.GetSize(), 0);
    EXPECT_EQ(S.GetSize(), 0);

    velquin::LocalVector<int> G;
    G.CloneBackend(*A);
    // The counts are passed by reference and rG by address. rG must stay null, so the test has no
    // array to release.
    int nc = 0;
    int Gsize = 0;
    int rGsize = 0;
    int* rG = nullptr;
    A->InitialPairwiseAggregation(T(0.25), nc, &G, Gsize, &rG, rGsize, 0);
    EXPECT_EQ(G.GetSize(), 0);
    EXPECT_EQ(rG, nullptr);

    EXPECT_EQ(backend_of(*A), backend_name(be));
}

TYPED_TEST(local_matrix, set_data_ptr_csr_without_entries_keeps_the_sizes)
{
    using T = typename TypeParam::value_type;
    const Backend be = this->backend();
    const int n = 4;
    int32_t* row_offset = nullptr;
    // The matrix takes this array over, so it comes from the library's own allocator and not from
    // a std::vector. The five zero offsets describe four empty rows.
    velquin::allocate_host(n + 1, &row_offset);
    for(int i = 0; i <= n; ++i)
    {
        row_offset[i] = 0;
    }
    int* col = nullptr;
    T* val = nullptr;

    auto A = empty_local_matrix<T>(Backend::Host);
    // With no entries, null columns and values are accepted. The offsets are still taken over,
    // which the null pointer on the caller's side shows.
    A->SetDataPtrCSR(&row_offset, &col, &val, "E", 0, n, n);
    EXPECT_EQ(row_offset, nullptr);
    if(be == Backend::Accelerator)
    {
        A->MoveToAccelerator();
    }
    EXPECT_EQ(A->GetM(), n);
    EXPECT_EQ(A->GetN(), n);
    EXPECT_EQ(A->GetNnz(), 0);
    EXPECT_EQ(backend_of(*A), backend_name(be));

    // The vector starts at 7, so the zeros must be written by the product, even after the empty
    // matrix has moved to the other side.
    auto x = make_local_vector(be, std::vector<T>(n, T(7)));
    A->Apply(*make_local_vector(be, std::vector<T>(n, T(1))), x.get());
    expect_vector(*x, std::vector<T>(n, T(0)), be, 0);
}

// The DIA arrays of the three data-pointer tests, filled by hand: the value of
// row i on diagonal d is 10 i + d + 1, in slot d * nrow + i.
template <typename T> struct DiaCase
{
    int nrow;
    int ncol;
    std::vector<int> offsets;
    // The sequence in which the diagonals are visited when a row of ref is built, chosen so that
    // its columns ascend. For the offsets {1, 0, -1} it is {2, 1, 0}, which visits -1, 0, 1.
    std::vector<int> order;
    // Goes into each slot that lies outside the matrix. With NaN, a product that reads such a slot
    // is spoiled at once.
    T fill;
    // Host arrays that are meant to be handed to a matrix, which owns them from then on; this
    // struct has no destructor to release them.
    int* offset;
    T* val;
    Csr<T> ref;

    DiaCase(int nrow, int ncol, std::vector<int> offsets, std::vector<int> order, T fill)
        : nrow(nrow), ncol(ncol), offsets(offsets), order(order), fill(fill), offset(nullptr),
          val(nullptr), ref(nrow, ncol)
    {
        const int ndiag = static_cast<int>(offsets.size());
        velquin::allocate_host(ndiag, &offset);
        // 12 is the number of diagonals times the larger dimension in each of the three tests: 2 x
        // 6, 2 x 6 and 3 x 4. In the 4 x 6 case the slots used end at 7, so slots 8 to 11 keep the
        // fill value.
        velquin::allocate_host(12, &val);
        for(int d = 0; d < ndiag; ++d)
        {
            offset[d] = offsets[d];
        }
        for(int k = 0; k < 12; ++k)
        {
            val[k] = fill;
        }
        for(int i = 0; i < nrow; ++i)
        {
            for(int d : order)
            {
                const int j = i + offsets[d];
                const T v = T(10 * i + d + 1);
                // A slot outside the matrix keeps the fill and gets no entry in ref. In the 6 x 4
                // case row 0 on offset -1 would be column -1, and row 5 falls outside on both
                // diagonals, which leaves that row empty.
                if(j >= 0 && j < ncol)
                {
                    ref.add(j, v);
                    val[d * nrow + i] = v;
                }
            }
            ref.end_row();
        }
    }
};

template <typename T>
void check_dia_product(Backend b, DiaCase<T>& c, const char* name, const std::vector<T>& x)
{
    // The arrays are host memory, so the matrix takes them over on the host and moves afterwards.
    // Both pointers must be null then, which shows that c no longer owns anything.
    auto A = empty_local_matrix<T>(Backend::Host);
    A->SetDataPtrDIA(&c.offset, &c.val, name, 12, c.nrow, c.ncol,
                     static_cast<int>(c.offsets.size()));
    EXPECT_EQ(c.offset, nullptr);
    EXPECT_EQ(c.val, nullptr);
    if(b == Backend::Accelerator)
    {
        A->MoveToAccelerator();
    }
    expect_matrix(*A, c.ref, Format{velquin::DIA, 1}, b, 0);

    auto y = make_local_vector(b, std::vector<T>(c.nrow, T(0)));
    A->Apply(*make_local_vector(b, x), y.get());
    expect_vector(*y, c.ref.apply(x), b, 0);
}

TYPED_TEST(local_matrix, set_data_ptr_dia_of_a_wide_matrix)
{
    using T = typename TypeParam::value_type;
    // Both diagonals stay inside all four rows (row 3 reaches column 5), so the only fill is
    // behind the last row's slot. Row 0 gives 1 x 1 + 2 x 3 = 7.
    DiaCase<T> c(4, 6, {0, 2}, {0, 1}, T(0));
    check_dia_product(this->backend(), c, "wide", std::vector<T>{1, 2, 3, 4, 5, 6});
}

TYPED_TEST(local_matrix, set_data_ptr_dia_of_a_tall_matrix)
{
    using T = typename TypeParam::value_type;
    // Row 0 has only the entry 2 in column 2, so its result is 2 x 3 = 6. Row 5 has none and must
    // give 0 although both of its slots hold NaN.
    DiaCase<T> c(6, 4, {-1, 2}, {0, 1}, std::numeric_limits<T>::quiet_NaN());
    check_dia_product(this->backend(), c, "tall", std::vector<T>{1, 2, 3, 4});
}

TYPED_TEST(local_matrix, set_data_ptr_dia_with_descending_offsets)
{
    using T = typename TypeParam::value_type;
    const Backend b = this->backend();
    // The diagonals are stored from the highest offset to the lowest, so no reader may assume that
    // the offsets ascend.
    DiaCase<T> c(4, 4, {1, 0, -1}, {2, 1, 0}, std::numeric_limits<T>::quiet_NaN());
    const std::vector<T> x = {1, 2, 3, 4};

    auto A = empty_local_matrix<T>(Backend::Host);
    A->SetDataPtrDIA(&c.offset, &c.val, "descending", 12, 4, 4, 3);
    if(b == Backend::Accelerator)
    {
        A->MoveToAccelerator();
    }

    // The starting 0.5 must vanish in Apply() and stay in ApplyAdd(). For row 0 the product is 2 x
    // 1 + 1 x 2 = 4, so the second result is 3 x 4 + 0.5 = 12.5, which is exact in both types.
    auto y = make_local_vector(b, std::vector<T>(4, T(0.5)));
    A->Apply(*make_local_vector(b, x), y.get());
    expect_vector(*y, c.ref.apply(x), b, 0);

    std::vector<T> expected = c.ref.apply(x);
    for(T& v : expected)
    {
        v = T(3) * v + T(0.5);
    }
    y = make_local_vector(b, std::vector<T>(4, T(0.5)));
    A->ApplyAdd(*make_local_vector(b, x), T(3), y.get());
    expect_vector(*y, expected, b, 0);

    expect_matrix(*A, c.ref, Format{velquin::DIA, 1}, b, 0);
}

// Raw arrays of a 4 x 4 matrix, handed over on the host and moved to the
// backend under test.
template <typename T>
std::unique_ptr<LocalMatrix<T>> from_arrays(Backend b,
                                            const std::function<void(LocalMatrix<T>&)>& set)
{
    // The setter runs while the matrix is on the host, so it may pass plain host arrays whatever
    // the backend under test is.
    auto A = empty_local_matrix<T>(Backend::Host);
    set(*A);
    if(b == Backend::Accelerator)
    {
        A->MoveToAccelerator();
    }
    return A;
}

template <typename T>
std::function<void(LocalMatrix<T>&)> mcsr_arrays(std::vector<int> row_offset, std::vector<int> col,
                                                 int ncol = 4)
{
    // The vectors are captured by value, so the setter can run long after this function has
    // returned. Each run allocates new arrays, because the matrix takes over the ones it is given.
    return [=](LocalMatrix<T>& A)
    {
        int* r = host_array_of(row_offset);
        int* c = host_array_of(col);
        T* v = host_array_of(std::vector<T>(col.size(), T(1)));
        A.SetDataPtrMCSR(&r, &c, &v, "A", static_cast<int64_t>(col.size()), 4, ncol);
    };
}

// 2 x 2 blocks of dimension 2.
template <typename T>
std::function<void(LocalMatrix<T>&)> bcsr_arrays(std::vector<int> row_offset, std::vector<int> col)
{
    return [=](LocalMatrix<T>& A)
    {
        int* r = host_array_of(row_offset);
        int* c = host_array_of(col);
        // Each block stores 2 x 2 = 4 values, while the count passed to the matrix is that of the
        // blocks. Two block columns mean 8 values and a count of 2.
        T* v = host_array_of(std::vector<T>(4 * col.size(), T(1)));
        A.SetDataPtrBCSR(&r, &c, &v, "A", static_cast<int64_t>(col.size()), 2, 2, 2);
    };
}

template <typename T>
std::function<void(LocalMatrix<T>&)> coo_arrays(std::vector<int> row, std::vector<int> col)
{
    return [=](LocalMatrix<T>& A)
    {
        int* r = host_array_of(row);
        int* c = host_array_of(col);
        T* v = host_array_of(std::vector<T>(col.size(), T(1)));
        A.SetDataPtrCOO(&r, &c, &v, "A", static_cast<int64_t>(col.size()), 4, 4);
    };
}

// Every diagonal holds ones, but a NaN in row 1 of the last one when asked.
template <typename T>
std::function<void(LocalMatrix<T>&)> dia_arrays(std::vector<int> offsets, bool nan = false)
{
    return [=](LocalMatrix<T>& A)
    {
        const int ndiag = static_cast<int>(offsets.size());
        std::vector<T> values(4 * offsets.size(), T(1));
        if(nan)
        {
            // Slot 1 of the last diagonal is row 1. With the offsets {0, 1} this is index 5, the
            // entry (1, 2), so the NaN lies inside the matrix and not in an unused slot.
            values[4 * (ndiag - 1) + 1] = std::numeric_limits<T>::quiet_NaN();
        }
        int* o = host_array_of(offsets);
        T* v = host_array_of(values);
        A.SetDataPtrDIA(&o, &v, "A", 4 * ndiag, 4, 4, ndiag);
    };
}

// Width 2, slot-major: slot 0 of rows 0 .. 3, then slot 1.
template <typename T> std::function<void(LocalMatrix<T>&)> ell_arrays(std::vector<int> col)
{
    return [=](LocalMatrix<T>& A)
    {
        int* c = host_array_of(col);
        T* v = host_array_of(std::vector<T>(col.size(), T(1)));
        // The width is fixed at 2, so col must hold 8 columns, with -1 for padding.
        A.SetDataPtrELL(&c, &v, "A", static_cast<int64_t>(col.size()), 4, 4, 2);
    };
}

// 4 x 4 with one entry a row, the i-th in column col[i]: converted to HYB,
// every entry lands in the ELL part of width 1 (the conversion copies the
// columns as they stand).
template <typename T> std::function<void(LocalMatrix<T>&)> hyb_arrays(std::vector<int> col)
{
    return [=](LocalMatrix<T>& A)
    {
        int* r = host_array_of(std::vector<int>{0, 1, 2, 3, 4});
        int* c = host_array_of(col);
        T* v = host_array_of(std::vector<T>(col.size(), T(1)));
        A.SetDataPtrCSR(&r, &c, &v, "A", static_cast<int64_t>(col.size()), 4, 4);
        // The conversion takes place on the host, before from_arrays() moves the matrix. A bad
        // column thus reaches the backend already in HYB form.
        A.ConvertToHYB();
    };
}

TYPED_TEST(local_matrix, check_refuses_inconsistent_arrays_of_every_format)
{
    using T = typename TypeParam::value_type;
    using Set = std::function<void(LocalMatrix<T>&)>;
    // Whatever the format, the problem is reported in the words of the CSR check, so one set of
    // three messages serves all the cases.
    const std::string offsets =
        "*** error: Matrix CSR:Check - problems with matrix row offset pointers";
    const std::string columns = "*** error: Matrix CSR:Check - problems with matrix col values";
    const std::string values = "*** error: Matrix CSR:Check - problems with matrix values";

    struct Case
    {
        std::string what;
        unsigned int format;
        Set set;
        std::string message; // empty: the arrays are valid
    };

    // The valid MCSR arrays: the diagonal, then (0, 1) and (2, 3).
    const std::vector<int> mcsr_col = {0, 0, 0, 0, 1, 3};
    // Valid MCSR offsets here are {4, 5, 5, 6, 6}: they start at 4 because the diagonal takes
    // slots 0 to 3, and they end at the entry count of 6. The bad variants each break one rule:
    // the start, the end or the order. COO entries out of row order are valid, and -1 is an error
    // in COO but padding in ELL.
    const std::vector<Case> cases = {
        {"MCSR offsets of zeros", velquin::MCSR, mcsr_arrays<T>({0, 0, 0, 0, 0}, mcsr_col),
         offsets},
        {"MCSR offsets ending before nnz", velquin::MCSR, mcsr_arrays<T>({4, 5, 5, 5, 5}, mcsr_col),
         offsets},
        {"MCSR offsets beyond nnz", velquin::MCSR, mcsr_arrays<T>({4, 5, 5, 6, 9}, mcsr_col),
         offsets},
        {"MCSR offsets decreasing", velquin::MCSR, mcsr_arrays<T>({4, 6, 5, 6, 6}, mcsr_col),
         offsets},
        {"MCSR of 4 x 5", velquin::MCSR, mcsr_arrays<T>({4, 5, 5, 6, 6}, mcsr_col, 5), offsets},
        {"MCSR column 7", velquin::MCSR, mcsr_arrays<T>({4, 5, 5, 6, 6}, {0, 0, 0, 0, 1, 7}),
         columns},
        {"BCSR last offset beyond the blocks", velquin::BCSR, bcsr_arrays<T>({0, 1, 3}, {0, 1}),
         offsets},
        {"BCSR first offset 1", velquin::BCSR, bcsr_arrays<T>({1, 1, 2}, {0, 1}), offsets},
        {"BCSR block column 2", velquin::BCSR, bcsr_arrays<T>({0, 1, 2}, {0, 2}), columns},
        {"COO entries out of row order", velquin::COO,
         coo_arrays<T>({3, 2, 0, 1, 0}, {3, 2, 1, 1, 0}), ""},
        {"COO row 4", velquin::COO, coo_arrays<T>({0, 1, 2, 4}, {0, 1, 2, 3}), offsets},
        {"COO column -1", velquin::COO, coo_arrays<T>({0, 1, 2, 3}, {0, -1, 2, 3}), columns},
        {"DIA diagonal 4 outside the matrix", velquin::DIA, dia_arrays<T>({0, 4}), columns},
        {"DIA diagonal -4 outside the matrix", velquin::DIA, dia_arrays<T>({-4, 0}), columns},
        {"DIA diagonal stored twice", velquin::DIA, dia_arrays<T>({-1, 0, -1}), columns},
        {"DIA value NaN", velquin::DIA, dia_arrays<T>({0, 1}, true), values},
        {"ELL column 100", velquin::ELL, ell_arrays<T>({0, 1, 2, 100, -1, -1, -1, -1}), columns},
        {"ELL column -2", velquin::ELL, ell_arrays<T>({0, -2, 2, 3, -1, -1, -1, -1}), columns},
        {"ELL padding before an entry", velquin::ELL, ell_arrays<T>({-1, 1, 2, 3, 1, -1, -1, -1}),
         columns},
        {"HYB one entry a row", velquin::HYB, hyb_arrays<T>({0, 1, 2, 3}), ""},
        {"HYB ELL column -2", velquin::HYB, hyb_arrays<T>({0, -2, 2, 3}), columns},
        {"HYB ELL column 4", velquin::HYB, hyb_arrays<T>({0, 4, 2, 3}), columns},
    };

    for(const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto A = from_arrays<T>(this->backend(), c.set);
        // Taken after the setup, since the count depends on the format: ELL, for instance,
        // includes its padding.
        const int64_t nnz = A->GetNnz();

        bool valid = false;
        const std::string log = logged([&] { valid = A->Check(); });
        EXPECT_EQ(valid, c.message.empty()) << log;
        if(!c.message.empty())
        {
            // The newline makes the message match up to the end of its line.
            EXPECT_NE(log.find(c.message + "\n"), std::string::npos) << log;
        }

        // A check only looks: the format, the count and the side must be the same afterwards,
        // whether or not the matrix passed.
        EXPECT_EQ(A->GetFormat(), c.format);
        EXPECT_EQ(A->GetNnz(), nnz);
        EXPECT_EQ(backend_of(*A), backend_name(this->backend()));
    }
}

TYPED_TEST(local_matrix, a_fresh_mcsr_allocation_is_read_as_its_diagonal)
{
    using T = typename TypeParam::value_type;
    const Backend b = this->backend();

    // n entries: the diagonal alone, zeros until the caller fills it in
    auto A = empty_local_matrix<T>(b);
    A->AllocateMCSR("A", 4, 4, 4);
    EXPECT_TRUE(A->Check());

    auto y = make_local_vector(b, std::vector<T>(4, T(7)));
    A->Apply(*make_local_vector(b, std::vector<T>(4, T(1))), y.get());
    expect_vector(*y, std::vector<T>(4, T(0)), b, 0);

    // The reference stores its zeros explicitly. The conversion to CSR must keep the four diagonal
    // entries and not drop them for being zero.
    Csr<T> zeros(4);
    for(int i = 0; i < 4; ++i)
    {
        zeros.add(i, T(0));
        zeros.end_row();
    }
    A->ConvertToCSR();
    expect_matrix(*A, zeros, csr_format, b, 0);

    // more entries than the diagonal: not valid until the offsets are filled in
    auto B = empty_local_matrix<T>(b);
    // Seven entries for order 4 leave three off the diagonal, which no row offset accounts for
    // yet. valid starts as true, so the refusal has to come from Check() itself.
    B->AllocateMCSR("B", 7, 4, 4);
    bool valid = true;
    const std::string log = logged([&] { valid = B->Check(); });
    EXPECT_FALSE(valid);
    EXPECT_NE(log.find("problems with matrix row offset pointers"), std::string::npos) << log;
    EXPECT_EQ(B->GetFormat(), velquin::MCSR);
}

// Row 0 holds padding before an entry, row 2 ends with padding: every reader
// of the matrix ends a row at its first padding slot.
TYPED_TEST(local_matrix, ell_rows_end_at_their_first_padding_slot)
{
    using T = typename TypeParam::value_type;
    const Backend b = this->backend();
    // Slot by slot: rows 0 to 2 have columns -1, 1, 2 in the first slot and 1, 0, -1 in the
    // second. Row 0 ends at once and its 5 in column 1 is never read; otherwise its result would
    // be 50 and not 0. Row 1 gives 2 x 10 + 3 x 1 = 23 and row 2 gives 4 x 100 = 400.
    const std::vector<int> col = {-1, 1, 2, 1, 0, -1};
    const std::vector<T> val = {T(0), T(2), T(4), T(5), T(3), T(0)};
    const std::vector<T> x = {T(1), T(10), T(100)};
    const std::vector<T> expected = {T(0), T(23), T(400)};

    // Builds a new matrix on each call. The file part below needs the original ELL arrays again
    // after A has been converted to CSR.
    auto make = [&]
    {
        return from_arrays<T>(b,
                              [&](LocalMatrix<T>& A)
                              {
                                  int* c = host_array_of(col);
                                  T* v = host_array_of(val);
                                  A.SetDataPtrELL(&c, &v, "A", 6, 3, 3, 2);
                              });
    };

    auto A = make();
    auto y = make_local_vector(b, std::vector<T>(3, T(7)));
    A->Apply(*make_local_vector(b, x), y.get());
    expect_vector(*y, expected, b, 0);
    // The product accepts these arrays and Check() refuses them; both are intended, as the
    // products define what a row holds and the check asks for padding at the end.
    EXPECT_FALSE(A->Check());

    A->ConvertToCSR();
    y = make_local_vector(b, std::vector<T>(3, T(7)));
    A->Apply(*make_local_vector(b, x), y.get());
    expect_vector(*y, expected, b, 0);

    if(b == Backend::Host)
    {
        // the file holds what the products read: padding from row 0's first slot on
        const std::string file = temp_file("lxio");
        make()->WriteFileLXIO(file);
        auto B = empty_local_matrix<T>(Backend::Host);
        B->ReadFileLXIO(file, false);
        std::remove(file.c_str());
        EXPECT_TRUE(B->Check());

        int* c = nullptr;
        T* v = nullptr;
        int width = 0;
        B->LeaveDataPtrELL(&c, &v, width);
        EXPECT_EQ(width, 2);
        // Slot 3 is the second slot of row 0. Its column 1 has become -1 and its value 5 has
        // become 0, so the matrix read back passes the check that the original failed.
        EXPECT_EQ(std::vector<int>(c, c + 6), (std::vector<int>{-1, 1, 2, -1, 0, -1}));
        EXPECT_EQ(std::vector<T>(v, v + 6), (std::vector<T>{T(0), T(2), T(4), T(0), T(3), T(0)}));
        // LeaveDataPtrELL() passed the arrays to the caller, who has to release them.
        velquin::free_host(&c);
        velquin::free_host(&v);
    }
}

// The HYB product and conversion read the ELL part slot by slot and skip
// padding wherever it stands, so a row whose padding precedes its entry is a
// valid HYB matrix, unlike the same slots in ELL.
TYPED_TEST(local_matrix, hyb_ell_part_may_hold_padding_before_an_entry)
{
    using T = typename TypeParam::value_type;
    const Backend b = this->backend();
    // rows {(0,0)=1, (0,2)=2}, {(1,1)=3}, {(2,0)=4, (2,2)=5}; row 1 is (padding, (1, 3))
    const std::vector<int> ell_col = {0, -1, 0, 2, 1, 2};
    const std::vector<T> ell_val = {T(1), T(0), T(4), T(2), T(3), T(5)};
    const std::vector<T> x = {T(1), T(10), T(100)};
    const std::vector<T> expected = {T(201), T(30), T(504)};

    // no COO entries; the writer still wants arrays to read them from
    const int no_index[1] = {0};
    const T no_value[1] = {T(0)};

    const std::string file = temp_file("lxio");
    // The arrays enter the matrix through a file, which keeps the slots as given here. The
    // assertions stop the test early, since nothing below makes sense without a HYB matrix.
    ASSERT_TRUE(velquin::write_matrix_hyb_lattixio(int64_t(3), int64_t(3), int64_t(0), no_index,
                                                   no_index, no_value, int64_t(2), ell_col.data(),
                                                   ell_val.data(), file.c_str()));
    auto A = empty_local_matrix<T>(Backend::Host);
    A->ReadFileLXIO(file, false);
    std::remove(file.c_str());
    ASSERT_EQ(A->GetFormat(), velquin::HYB);
    if(b == Backend::Accelerator)
    {
        A->MoveToAccelerator();
    }

    auto y = make_local_vector(b, std::vector<T>(3, T(7)));
    A->Apply(*make_local_vector(b, x), y.get());
    expect_vector(*y, expected, b, 0);

    bool valid = false;
    const std::string log = logged([&] { valid = A->Check(); });
    EXPECT_TRUE(valid) << log;
    EXPECT_EQ(A->GetFormat(), velquin::HYB);
    // Three rows of width 2 make 6 slots, padding included; the conversion to CSR below leaves the
    // 5 real entries.
    EXPECT_EQ(A->GetNnz(), 6);

    Csr<T> ref(3);
    // Each pair is a column and its value, one inner list per row.
    for(const auto& row : std::vector<std::vector<std::pair<int, int>>>{
            {{0, 1}, {2, 2}}, {{1, 3}}, {{0, 4}, {2, 5}}})
    {
        for(const auto& e : row)
        {
            ref.add(e.first, T(e.second));
        }
        ref.end_row();
    }
    A->ConvertToCSR();
    expect_matrix(*A, ref, csr_format, b, 0);
    y = make_local_vector(b, std::vector<T>(3, T(7)));
    A->Apply(*make_local_vector(b, x), y.get());
    expect_vector(*y, expected, b, 0);
}

// A DENSE matrix stores every entry, zeros included: the scalar additions
// reach each entry they name, although they are computed in CSR, and keep
// their fall-back warnings.
TYPED_TEST(local_matrix, dense_scalar_additions_reach_every_entry)
{
    using T = typename TypeParam::value_type;
    const Backend b = this->backend();
    struct Case
    {
        // Must be the exact name of the method: it is also what the fall-back warning and the
        // query for a backend's own implementation are matched against.
        std::string name;
        int nrow;
        int ncol;
        std::vector<T> values; // column-major
        std::function<void(LocalMatrix<T>&)> apply;
        // Tells whether the call must add to entry (i, j).
        std::function<bool(int, int)> reached;
    };
    const std::vector<T> zeros(9, T(0));
    // ((1, 0, 2), (0, 0, 0), (0, 4, 0)): a zero on the diagonal and off it
    const std::vector<T> gaps = {T(1), T(0), T(0), T(0), T(0), T(4), T(2), T(0), T(0)};
    const auto all = [](int, int) { return true; };
    const auto off = [](int i, int j) { return i != j; };
    const auto diagonal = [](int i, int j) { return i == j; };
    const std::vector<Case> cases = {
        {"AddScalar", 3, 3, zeros, [](LocalMatrix<T>& A) { A.AddScalar(T(3)); }, all},
        {"AddScalarOffDiagonal", 3, 3, zeros,
         [](LocalMatrix<T>& A) { A.AddScalarOffDiagonal(T(3)); }, off},
        {"AddScalar", 3, 3, gaps, [](LocalMatrix<T>& A) { A.AddScalar(T(3)); }, all},
        {"AddScalarOffDiagonal", 3, 3, gaps,
         [](LocalMatrix<T>& A) { A.AddScalarOffDiagonal(T(3)); }, off},
        {"AddScalarDiagonal", 3, 3, gaps, [](LocalMatrix<T>& A) { A.AddScalarDiagonal(T(3)); },
         diagonal},
        // a wide matrix: its diagonal zeros are entries too
        {"AddScalarDiagonal", 2, 3, std::vector<T>(6, T(0)),
         [](LocalMatrix<T>& A) { A.AddScalarDiagonal(T(3)); }, diagonal},
        {"AddScalarOffDiagonal", 3, 2, std::vector<T>(6, T(0)),
         [](LocalMatrix<T>& A) { A.AddScalarOffDiagonal(T(3)); }, off},
    };

    for(const Case& c : cases)
    {
        SCOPED_TRACE(c.name + " on " + std::to_string(c.nrow) + " x " + std::to_string(c.ncol));
        auto A = from_arrays<T>(b,
                                [&](LocalMatrix<T>& M)
                                {
                                    T* v = host_array_of(c.values);
                                    M.SetDataPtrDENSE(&v, "A", c.nrow, c.ncol);
                                });
        const std::string log = logged([&] { c.apply(*A); });
        // Whether a warning is due depends on the backend: implements() says if it handles this
        // operation on DENSE itself. The result has to be DENSE either way.
        expect_fallback_warning(log, c.name, implements(b, velquin::DENSE, c.name));
        EXPECT_EQ(A->GetFormat(), velquin::DENSE);
        EXPECT_EQ(backend_of(*A), backend_name(b));

        std::vector<T> expected = c.values;
        for(int j = 0; j < c.ncol; ++j)
        {
            for(int i = 0; i < c.nrow; ++i)
            {
                if(c.reached(i, j))
                {
                    // Entry (i, j) stands at i + j * nrow. For gaps, adding 3 to the diagonal
                    // turns {1, 0, 0, 0, 0, 4, 2, 0, 0} into {4, 0, 0, 0, 3, 4, 2, 0, 3}: the
                    // stored zeros at (1, 1) and (2, 2) are reached too.
                    expected[i + j * c.nrow] = expected[i + j * c.nrow] + T(3);
                }
            }
        }
        // The values are read through a raw pointer and released with free_host(), so the matrix
        // has to be on the host before it gives them away.
        A->MoveToHost();
        T* v = nullptr;
        A->LeaveDataPtrDENSE(&v);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(std::vector<T>(v, v + expected.size()), expected);
        velquin::free_host(&v);
    }
}
} // namespace
