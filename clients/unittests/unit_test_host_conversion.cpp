// Host format conversions: the limits of the conversions from CSR, the free
// conversion routines on raw storage records, and round trips through every
// host format.
#include "unit_test_reference.hpp"

#include "base/host/host_conversion.hpp"
#include "base/host/host_matrix_csr.hpp"
#include "base/matrix_formats.hpp"
#include "utils/allocate_free.hpp"

#include <csignal>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace velquin;
using namespace velquin_unit;

namespace
{
// Checks conversions between CSR and the other host formats on small matrices whose results can be
// worked out by hand. Some tests call the free conversion routines on raw records: views borrow
// the arrays of a kit matrix or a vector, and the Owned holders free what a conversion allocates.
// Others go through matrix objects, building one in a given format, converting it to CSR and
// comparing it with the start. A refusal shows as a false return, and for raw targets also as
// pointers that stay null; a zero count given to csr_to_dia has to end the process instead.
int threads()
{
    return descriptor().OpenMP_threads;
}

// The arrays of a kit matrix as a library record; owns nothing.
template <typename T> MatrixCSR<T, int, int> csr_view(Csr<T>& A)
{
    // Copies three pointers and no data, so A has to outlive the view and must not grow while the
    // view is in use.
    MatrixCSR<T, int, int> view;
    view.row_offset = A.row_offset.data();
    view.col = A.col.data();
    view.val = A.val.data();
    return view;
}

// Holders of what a conversion allocates.
template <typename T> struct OwnedCsr
{
    // The pointers begin as null, which lets a test see that a refused conversion allocated
    // nothing.
    MatrixCSR<T, int, int> mat{};

    ~OwnedCsr()
    {
        free_host(&mat.row_offset);
        free_host(&mat.col);
        free_host(&mat.val);
    }
};

template <typename T> struct OwnedCoo
{
    MatrixCOO<T, int> mat{};

    ~OwnedCoo()
    {
        free_host(&mat.row);
        free_host(&mat.col);
        free_host(&mat.val);
    }
};

template <typename T> struct OwnedHyb
{
    // ELL.max_row is also an input: csr_to_hyb_keeps_a_given_ell_width sets it before the
    // conversion.
    MatrixHYB<T, int, int> mat{};

    ~OwnedHyb()
    {
        free_host(&mat.ELL.col);
        free_host(&mat.ELL.val);
        free_host(&mat.COO.row);
        free_host(&mat.COO.col);
        free_host(&mat.COO.val);
    }
};

// 2 x 2 with width 2: row 0 holds (0, 1) and a slot with column 5, outside
// the matrix, value 9; row 1 holds (0, 2) and padding.
template <typename T> struct Ell2x2
{
    // Slot n of row i is at n * 2 + i, so the first slots of both rows come before the second
    // slots. The constructor leaves col = {0, 0, 5, -1} and val = {1, 2, 9, 0}.
    std::vector<int> col = std::vector<int>(4, 0);
    std::vector<T> val = std::vector<T>(4, T(0));

    void set(int i, int n, int j, T v)
    {
        col[n * 2 + i] = j;
        val[n * 2 + i] = v;
    }

    Ell2x2()
    {
        set(0, 0, 0, T(1));
        set(0, 1, 5, T(9));
        set(1, 0, 0, T(2));
        set(1, 1, -1, T(0));
    }
};

// 4 x 6 holding every diagonal entry: 1 at (i, i) and 2 at (i, i + 2).
Csr<double> wide()
{
    // The columns i + 2 end at 5, the last one, so the matrix has 8 entries and fails the tests
    // below by its shape alone.
    Csr<double> A(4, 6);
    for(int i = 0; i < 4; ++i)
    {
        A.add(i, 1.0);
        A.add(i + 2, 2.0);
        A.end_row();
    }
    return A;
}

// A raw array carries no length, so n must not exceed what the conversion allocated: rows + 1 for
// offsets, the entry count for columns and values.
template <typename T> std::vector<T> first(const T* data, int64_t n)
{
    return std::vector<T>(data, data + n);
}

// n x m on the diagonals -5, 0 and 2, entry (i, i + d) = 3 i + 2 d + 1.
template <typename T> Csr<T> rectangular(int n, int m)
{
    Csr<T> A(n, m);
    for(int i = 0; i < n; ++i)
    {
        // Ascending diagonals give ascending columns within a row.
        for(int d : {-5, 0, 2})
        {
            const int j = i + d;
            if(j >= 0 && j < m)
            {
                // The three diagonals leave different remainders modulo 3, so no two entries share
                // a value and a misplaced one shows up. The smallest value is 1, at (0, 0), so no
                // entry can be mistaken for a zero that a dense or block format fills in.
                A.add(j, T(3 * i + 2 * d + 1));
            }
        }
        A.end_row();
    }
    return A;
}

std::string with_block_dimension(Format f)
{
    // BCSR occurs with two block dimensions, which the format name alone would not tell apart in a
    // failure message.
    return format_name(f) + " with block dimension " + std::to_string(f.blockdim);
}

const std::vector<Format>& every_format()
{
    // CSR is missing because it is the start and the end of the round trips. The block dimensions
    // 2 and 3 both divide 12, the size of the square matrices used with this list.
    static const std::vector<Format> formats = {{COO, 1},  {ELL, 1},  {DIA, 1},  {HYB, 1},
                                                {MCSR, 1}, {BCSR, 2}, {BCSR, 3}, {DENSE, 1}};
    return formats;
}
} // namespace

// ---------------------------------------------------------------------------
// Limits and preconditions

TEST(host_conversion, mcsr_requires_a_square_matrix)
{
    Csr<double> A = wide();
    MatrixMCSR<double, int> dst{};
    EXPECT_FALSE(csr_to_mcsr(threads(), A.nnz(), A.n, A.m, csr_view(A), &dst));
    EXPECT_EQ(dst.row_offset, nullptr);

    // The source holds null pointers: the size must be refused before it is read.
    OwnedCsr<double> back;
    EXPECT_FALSE(mcsr_to_csr(threads(), A.nnz(), A.n, A.m, dst, &back.mat));
    EXPECT_EQ(back.mat.row_offset, nullptr);
}

TEST(host_conversion, mcsr_to_csr_requires_offsets_from_n_to_nnz)
{
    // 3 x 3: the diagonal 1, 2, 3 and the entry (0, 2) = 4
    std::vector<int> col = {0, 0, 0, 2};
    // The first three slots are the diagonal values in row order, and their column entries are
    // placeholders. The off-diagonal entries follow from slot 3 on.
    std::vector<double> val = {1.0, 2.0, 3.0, 4.0};

    // zeros (as an allocation held them), ending before nnz, beyond it, decreasing
    for(std::vector<int> offsets : {std::vector<int>{0, 0, 0, 0}, std::vector<int>{3, 3, 3, 3},
                                    std::vector<int>{3, 4, 4, 5}, std::vector<int>{3, 4, 3, 4}})
    {
        SCOPED_TRACE(testing::PrintToString(offsets));
        MatrixMCSR<double, int> src{offsets.data(), col.data(), val.data()};
        OwnedCsr<double> dst;
        // The offsets must be checked before anything is allocated, since the target pointers are
        // expected to remain null. In the last case both ends are right, 3 and 4, and just the
        // step from 4 down to 3 is wrong.
        EXPECT_FALSE(mcsr_to_csr(threads(), 4, 3, 3, src, &dst.mat));
        EXPECT_EQ(dst.mat.row_offset, nullptr);
        EXPECT_EQ(dst.mat.col, nullptr);
    }

    // Off-diagonal slots are counted from n = 3: row 0 owns slot 3, rows 1 and 2 own none, and the
    // last offset equals nnz = 4.
    std::vector<int> offsets = {3, 4, 4, 4};
    MatrixMCSR<double, int> src{offsets.data(), col.data(), val.data()};
    OwnedCsr<double> dst;
    ASSERT_TRUE(mcsr_to_csr(threads(), 4, 3, 3, src, &dst.mat));
    // Each row gains its diagonal entry, so the row lengths are 2, 1 and 1, and row 0 reads 1 at
    // column 0 followed by 4 at column 2.
    EXPECT_EQ(first(dst.mat.row_offset, 4), (std::vector<int>{0, 2, 3, 4}));
    EXPECT_EQ(first(dst.mat.col, 4), (std::vector<int>{0, 2, 1, 2}));
    EXPECT_EQ(first(dst.mat.val, 4), (std::vector<double>{1.0, 4.0, 2.0, 3.0}));
}

TEST(host_conversion, ell_to_csr_ends_a_row_at_its_first_padding_slot)
{
    // 2 x 4 of width 3: row 0 (3, -1, 1), row 1 (0, 4, 2) with column 4 outside
    std::vector<int> col = {3, 0, -1, 4, 1, 2};
    std::vector<double> val = {1.0, 2.0, 0.0, 9.0, 5.0, 3.0};
    MatrixELL<double, int, int> src;
    src.max_row = 3;
    src.col = col.data();
    src.val = val.data();

    OwnedCsr<double> dst;
    int64_t nnz_csr = 0;
    ASSERT_TRUE(ell_to_csr(threads(), 6, 2, 4, src, &dst.mat, &nnz_csr));
    // Row 0 keeps (3, 1) and stops at the -1, so its later slot with column 1 and value 5 is lost.
    // Row 1 drops column 4 but goes on to column 2, because a column beyond the matrix is skipped
    // and does not end the row. That leaves 1 + 2 entries.
    ASSERT_EQ(nnz_csr, 3);
    EXPECT_EQ(first(dst.mat.row_offset, 3), (std::vector<int>{0, 1, 3}));
    EXPECT_EQ(first(dst.mat.col, 3), (std::vector<int>{3, 0, 2}));
    EXPECT_EQ(first(dst.mat.val, 3), (std::vector<double>{1.0, 2.0, 3.0}));
}

TEST(host_conversion, mcsr_requires_every_diagonal_entry)
{
    // the tridiagonal matrix without its entry (5, 5)
    const Tridiagonal<double> full(12);
    Csr<double> A(12, 12);
    for(int i = 0; i < full.n; ++i)
    {
        for(int k = full.row_offset[i]; k < full.row_offset[i + 1]; ++k)
        {
            if(i != 5 || full.col[k] != 5)
            {
                A.add(full.col[k], full.val[k]);
            }
        }
        A.end_row();
    }

    std::unique_ptr<BaseMatrix<double>> out;
    // The matrix is square, so the refusal has to come from the absent diagonal entry and not from
    // the shape.
    EXPECT_FALSE(try_make_matrix(Backend::Host, Format{MCSR, 1}, *A.host_csr(), &out));
}

TEST(host_conversion, bcsr_requires_dimensions_divisible_by_the_block_dimension)
{
    const Tridiagonal<double> square(12);
    std::unique_ptr<BaseMatrix<double>> out;
    // 12 leaves a remainder of 2 when divided by 5.
    EXPECT_FALSE(try_make_matrix(Backend::Host, Format{BCSR, 5}, *square.host_csr(), &out));

    // The 4 rows divide by 4, the 6 columns do not.
    Csr<double> A = wide();
    MatrixBCSR<double, int, int> dst{};
    // The block dimension is an input that the caller puts into the target record before the call.
    dst.blockdim = 4;
    EXPECT_FALSE(csr_to_bcsr(threads(), A.nnz(), A.n, A.m, csr_view(A), &dst));
    EXPECT_EQ(dst.row_offset, nullptr);
}

TEST(host_conversion, dia_rejects_non_square_matrices_by_the_larger_dimension)
{
    for(const auto& size : {std::make_pair(2, 12), std::make_pair(12, 2)})
    {
        SCOPED_TRACE(std::to_string(size.first) + " x " + std::to_string(size.second));

        Csr<double> A(size.first, size.second);
        for(int i = 0; i < size.first; ++i)
        {
            if(i < size.second)
            {
                // Both shapes hold two entries on the main diagonal. Stored at the larger
                // dimension this diagonal takes 12 slots for 2 entries; measured by the smaller
                // one it would take just 2 and look dense. Trying both orientations shows that
                // neither rows nor columns alone decide.
                A.add(i, 1.0);
            }
            A.end_row();
        }

        std::unique_ptr<BaseMatrix<double>> out;
        EXPECT_FALSE(try_make_matrix(Backend::Host, Format{DIA, 1}, *A.host_csr(), &out));
    }
}

TEST(host_conversion_DeathTest, csr_to_dia_requires_non_zeros)
{
    Tridiagonal<double> ref(12);
    MatrixDIA<double, int, int> dst{};
    int64_t nnz_dia = 0;

    // The count of 0 is what must trip the assertion, although the matrix itself has entries.
    // ExitedWithCode needs a normal exit, so the handler has to turn the abort into one; the child
    // process would otherwise die by a signal and the expectation would fail.
    EXPECT_EXIT(
        {
            death_test_watchdog();
            std::signal(SIGABRT, exit_on_abort);
            csr_to_dia(threads(), 0, ref.n, ref.n, csr_view<double>(ref), &dst, &nnz_dia);
        },
        testing::ExitedWithCode(1), "nnz > 0");
}

// ---------------------------------------------------------------------------
// The typed suite

template <typename P> class host_conversion : public TypedBackendTest<P>
{
};

using host_conversion_cases =
    testing::Types<Typed<float, Backend::Host>, Typed<double, Backend::Host>>;
TYPED_TEST_SUITE(host_conversion, host_conversion_cases, TypedName);

namespace
{
// A host matrix of format f built from ref, read back into CSR, equals ref
// (BCSR: apart from the zeros of its blocks).
template <typename T> void expect_round_trip(Format f, Csr<T> ref)
{
    SCOPED_TRACE(with_block_dimension(f));

    std::unique_ptr<BaseMatrix<T>> A = make_matrix(Backend::Host, f, *ref.host_csr());
    ASSERT_TRUE(A != nullptr);
    // A matrix that had stayed in CSR would pass the comparison below, so the format is checked
    // first.
    ASSERT_EQ(A->GetMatFormat(), f.id);

    HostMatrixCSR<T> back(descriptor());
    ASSERT_TRUE(back.ConvertFrom(*A));

    // The last argument is true for BCSR, whose blocks come back with explicit zeros that ref does
    // not hold.
    expect_csr_eq(back, ref, f.id == BCSR);
}

template <typename T> void test_round_trips()
{
    for(const Format& f : every_format())
    {
        {
            SCOPED_TRACE("tridiagonal");
            expect_round_trip<T>(f, Tridiagonal<T>(12));
        }
        {
            SCOPED_TRACE("banded with gaps");
            expect_round_trip<T>(f, banded_with_gaps<T>(12));
        }
        // ELL pads its rows to the longest one and DIA stores whole diagonals, so these two skip
        // the arrow matrix.
        if(f.id == DIA || f.id == ELL)
        {
            continue;
        }
        SCOPED_TRACE("arrow");
        expect_round_trip<T>(f, arrow<T>(12));
    }
}
} // namespace

TYPED_TEST(host_conversion, csr_to_coo)
{
    using T = typename TypeParam::value_type;

    Tridiagonal<T> ref(12);
    OwnedCoo<T> dst;
    ASSERT_TRUE(csr_to_coo(threads(), ref.nnz(), ref.n, ref.n, csr_view<T>(ref), &dst.mat));

    // The entries keep their CSR order.
    for(int i = 0; i < ref.n; ++i)
    {
        for(int j = ref.row_offset[i]; j < ref.row_offset[i + 1]; ++j)
        {
            EXPECT_EQ(dst.mat.row[j], i) << "at entry " << j;
            EXPECT_EQ(dst.mat.col[j], ref.col[j]) << "at entry " << j;
            EXPECT_EQ(dst.mat.val[j], ref.val[j]) << "at entry " << j;
        }
    }
}

TYPED_TEST(host_conversion, round_trip_through_every_format)
{
    test_round_trips<typename TypeParam::value_type>();
}

TYPED_TEST(host_conversion, round_trip_of_wide_and_tall_matrices)
{
    using T = typename TypeParam::value_type;

    // The sizes 6 and 12 are divisible by both block dimensions. Diagonal -5 has the single entry
    // (5, 0) in the wide matrix and six entries in the tall one.
    const std::vector<std::pair<std::string, Csr<T>>> named = {{"wide", rectangular<T>(6, 12)},
                                                               {"tall", rectangular<T>(12, 6)}};
    // MCSR is left out because it needs a square matrix, and DIA has its own loop below for the
    // extra check of its size.
    const std::vector<Format> rectangular_formats = {{COO, 1},  {ELL, 1},  {HYB, 1},
                                                     {BCSR, 2}, {BCSR, 3}, {DENSE, 1}};

    for(const Format& f : rectangular_formats)
    {
        for(const auto& entry : named)
        {
            SCOPED_TRACE(entry.first);
            expect_round_trip<T>(f, entry.second);
        }
    }

    // DIA stores each diagonal at the length of the larger dimension.
    for(const auto& entry : named)
    {
        SCOPED_TRACE(entry.first);
        const Csr<T>& ref = entry.second;
        std::unique_ptr<BaseMatrix<T>> A =
            make_matrix(Backend::Host, Format{DIA, 1}, *ref.host_csr());
        // An ASSERT would leave the whole test here; recording the failure and moving on still
        // tests the other shape.
        if(A == nullptr)
        {
            ADD_FAILURE() << "Value of: A != nullptr\n  Actual: false";
            continue;
        }
        // Three diagonals of 12 slots give 36 for both shapes, although the wide matrix has 13
        // entries and the tall one 16.
        EXPECT_EQ(A->GetNnz(), 3 * std::max(ref.n, ref.m));
        expect_round_trip<T>(Format{DIA, 1}, ref);
    }
}

TYPED_TEST(host_conversion, conversion_from_the_same_format_copies_the_matrix)
{
    using T = typename TypeParam::value_type;

    const Csr<T> ref = banded_with_gaps<T>(12);

    for(const Format& f : every_format())
    {
        SCOPED_TRACE(with_block_dimension(f));

        std::unique_ptr<BaseMatrix<T>> A = make_matrix(Backend::Host, f, *ref.host_csr());
        if(A == nullptr)
        {
            ADD_FAILURE() << "Value of: A != nullptr\n  Actual: false";
            continue;
        }
        std::unique_ptr<BaseMatrix<T>> B = empty_matrix<T>(Backend::Host, f);
        if(!B->ConvertFrom(*A))
        {
            ADD_FAILURE() << "Value of: B->ConvertFrom(*A)\n  Actual: false";
            continue;
        }
        EXPECT_EQ(B->GetMatFormat(), f.id);
        // The count is compared with that of A and not of ref, since padded formats count their
        // slots as well.
        EXPECT_EQ(B->GetNnz(), A->GetNnz());
        expect_csr_eq(*host_csr_of(*B), ref, f.id == BCSR);
    }
}

TYPED_TEST(host_conversion, coo_to_csr_sorts_the_columns_of_each_row)
{
    using T = typename TypeParam::value_type;

    // 2 x 3, sorted by row but not by column within a row.
    std::vector<int> row = {0, 0, 0, 1, 1};
    std::vector<int> col = {2, 0, 1, 1, 0};
    std::vector<T> val = {T(1), T(2), T(3), T(4), T(5)};
    MatrixCOO<T, int> src;
    src.row = row.data();
    src.col = col.data();
    src.val = val.data();

    OwnedCsr<T> dst;
    ASSERT_TRUE(coo_to_csr(threads(), 5, 2, 3, src, &dst.mat));

    // Values have to move with their columns: row 0 goes from (2, 1), (0, 2), (1, 3) to (0, 2),
    // (1, 3), (2, 1). The row offsets are the plain counts 3 and 2 summed up.
    EXPECT_EQ(first(dst.mat.row_offset, 3), (std::vector<int>{0, 3, 5}));
    EXPECT_EQ(first(dst.mat.col, 5), (std::vector<int>{0, 1, 2, 0, 1}));
    EXPECT_EQ(first(dst.mat.val, 5), (std::vector<T>{T(2), T(3), T(1), T(5), T(4)}));
}

TYPED_TEST(host_conversion, ell_to_csr_skips_columns_outside_the_matrix)
{
    using T = typename TypeParam::value_type;

    Ell2x2<T> ell;
    MatrixELL<T, int, int> src;
    src.max_row = 2;
    src.col = ell.col.data();
    src.val = ell.val.data();

    OwnedCsr<T> dst;
    int64_t nnz_csr = 0;
    ASSERT_TRUE(ell_to_csr(threads(), 4, 2, 2, src, &dst.mat, &nnz_csr));
    // Of the four slots, column 5 is outside the two columns and -1 is padding, so one entry per
    // row is left and the 9 must not appear.
    ASSERT_EQ(nnz_csr, 2);

    EXPECT_EQ(first(dst.mat.row_offset, 3), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(first(dst.mat.col, 2), (std::vector<int>{0, 0}));
    EXPECT_EQ(first(dst.mat.val, 2), (std::vector<T>{T(1), T(2)}));
}

TYPED_TEST(host_conversion, hyb_to_csr_skips_ell_columns_outside_the_matrix)
{
    using T = typename TypeParam::value_type;

    Ell2x2<T> ell;
    std::vector<int> coo_row = {1};
    std::vector<int> coo_col = {1};
    std::vector<T> coo_val = {T(3)};

    MatrixHYB<T, int, int> src;
    src.ELL.max_row = 2;
    src.ELL.col = ell.col.data();
    src.ELL.val = ell.val.data();
    src.COO.row = coo_row.data();
    src.COO.col = coo_col.data();
    src.COO.val = coo_val.data();

    int64_t nnz = 0;
    OwnedCsr<T> dst;
    // The total of 5 is made up of 4 ELL slots, padding included, and 1 COO entry. Two ELL slots
    // drop out, so 3 entries come back, and row 1 lists its ELL entry before the one from COO.
    ASSERT_TRUE(hyb_to_csr(threads(), 5, 2, 2, 4, 1, src, &dst.mat, &nnz));
    ASSERT_EQ(nnz, 3);

    EXPECT_EQ(first(dst.mat.row_offset, 3), (std::vector<int>{0, 1, 3}));
    EXPECT_EQ(first(dst.mat.col, 3), (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(first(dst.mat.val, 3), (std::vector<T>{T(1), T(2), T(3)}));
}

TYPED_TEST(host_conversion, csr_to_hyb_keeps_a_given_ell_width)
{
    using T = typename TypeParam::value_type;

    Tridiagonal<T> ref(12);
    OwnedHyb<T> hyb;
    // A width set beforehand must be kept and not replaced by a computed one. One slot for each of
    // the 12 rows takes 12 of the 34 entries, and the other 22 go to COO.
    hyb.mat.ELL.max_row = 1;

    int64_t nnz_hyb = 0;
    int64_t nnz_ell = 0;
    int64_t nnz_coo = 0;
    ASSERT_TRUE(csr_to_hyb(threads(), ref.nnz(), ref.n, ref.n, csr_view<T>(ref), &hyb.mat, &nnz_hyb,
                           &nnz_ell, &nnz_coo));

    EXPECT_EQ(hyb.mat.ELL.max_row, 1);
    EXPECT_EQ(nnz_ell, ref.n);
    EXPECT_EQ(nnz_coo, ref.nnz() - ref.n);
    EXPECT_EQ(nnz_hyb, ref.nnz());

    OwnedCsr<T> back;
    int64_t nnz_csr = 0;
    ASSERT_TRUE(hyb_to_csr(threads(), nnz_hyb, ref.n, ref.n, nnz_ell, nnz_coo, hyb.mat, &back.mat,
                           &nnz_csr));
    ASSERT_EQ(nnz_csr, ref.nnz());

    // Rows split between the two parts must be joined again in their old column order, as the
    // arrays are compared element by element.
    EXPECT_EQ(first(back.mat.row_offset, ref.n + 1), ref.row_offset);
    EXPECT_EQ(first(back.mat.col, nnz_csr), ref.col);
    EXPECT_EQ(first(back.mat.val, nnz_csr), ref.val);
}
