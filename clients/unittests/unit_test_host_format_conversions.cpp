// Host conversions from CSR into the other formats where the input is
// unusual: repeated positions, misplaced diagonals, unsorted rows.
#include "unit_test_local_matrix.hpp"
#include "unit_test_reference.hpp"

#include "base/backend_manager.hpp"
#include "base/host/host_matrix_bcsr.hpp"
#include "base/host/host_matrix_mcsr.hpp"
#include "base/matrix_formats.hpp"

#include <memory>
#include <string>
#include <vector>

using namespace velquin;
using namespace velquin_unit;

namespace
{
// 4 x 4 with (0, 0) stored twice (1 and 2), rows listed in descending column order.
Csr<double> with_a_repeated_entry()
{
    Csr<double> a(4);
    // Arguments are column, then value, and end_row closes the row. Both copies of (0, 0) are kept
    // as separate entries, next to each other and behind column 3.
    a.add(3, 4), a.add(0, 1), a.add(0, 2), a.end_row();
    a.add(1, 5), a.end_row();
    a.add(2, 6), a.add(0, 7), a.end_row();
    a.add(3, 8), a.end_row();
    return a;
}

// 4 x 4 with (2, 0) stored twice, apart (7 and -3), every diagonal entry once.
Csr<double> with_a_repeated_off_diagonal_entry()
{
    Csr<double> a(4);
    a.add(1, 2), a.add(0, 1), a.end_row();
    a.add(1, 5), a.end_row();
    // The diagonal entry sits between the two copies, so a conversion that merged only
    // neighbouring repeats would miss this pair.
    a.add(0, 7), a.add(2, 6), a.add(0, -3), a.end_row();
    a.add(3, 8), a.add(2, 9), a.end_row();
    return a;
}

// A failed conversion is recorded without ending the test, and the matrix is returned either way.
std::unique_ptr<HostMatrix<double>> converted(Format f, const Csr<double>& a)
{
    std::unique_ptr<HostMatrix<double>> A = empty_host_matrix<double>(f);
    EXPECT_TRUE(A->ConvertFrom(*a.host_csr()));
    return A;
}
} // namespace

// The product does not depend on the format: repeated entries add up.
TEST(host_format_conversions, repeated_entries_add_up_in_every_format)
{
    // With the repeated diagonal, row 0 gives 4 * -4 + (1 + 2) * 1 = -13. Keeping just one copy
    // would give -15 or -14, so a lost entry shows up in the product.
    const std::vector<double> x = {1, -2, 3, -4};
    // The second member is the block dimension, which matters for BCSR here; 2 divides the four
    // rows and columns evenly.
    const std::vector<Format> every_format = {Format{CSR, 1}, Format{MCSR, 1}, Format{BCSR, 2},
                                              Format{COO, 1}, Format{ELL, 1},  Format{DIA, 1},
                                              Format{HYB, 1}, Format{DENSE, 1}};

    for(const bool on_the_diagonal : {true, false})
    {
        SCOPED_TRACE(on_the_diagonal ? "repeated diagonal entry" : "repeated off-diagonal entry");
        const Csr<double> a =
            on_the_diagonal ? with_a_repeated_entry() : with_a_repeated_off_diagonal_entry();
        for(const Format f : every_format)
        {
            SCOPED_TRACE(format_name(f));
            // MCSR refuses a row that stores its diagonal twice (it has room
            // for one): the matrix stays in CSR with both entries.
            if(on_the_diagonal && f.id == MCSR)
            {
                std::unique_ptr<HostMatrix<double>> A = empty_host_matrix<double>(f);
                EXPECT_FALSE(A->ConvertFrom(*a.host_csr()));
                // A refused conversion leaves the target empty, not partly filled.
                EXPECT_EQ(A->GetNnz(), 0);
                for(const Backend b : available_backends())
                {
                    SCOPED_TRACE(backend_name(b));
                    std::unique_ptr<LocalMatrix<double>> L = make_local_matrix(b, a);
                    // The local matrix must survive the same refusal: its format stays CSR, and
                    // the arrays compared below keep their order and both copies of the entry.
                    L->ConvertToMCSR();
                    EXPECT_EQ(L->GetFormat(), static_cast<unsigned int>(CSR));
                    const Csr<double> kept = csr_of(*L);
                    EXPECT_EQ(kept.row_offset, a.row_offset);
                    EXPECT_EQ(kept.col, a.col);
                    EXPECT_EQ(kept.val, a.val);
                    // The sevens are filler that a product has to overwrite; any left over would
                    // show in the comparison.
                    std::unique_ptr<LocalVector<double>> out =
                        make_local_vector<double>(b, {7, 7, 7, 7});
                    L->Apply(*make_local_vector(b, x), out.get());
                    EXPECT_EQ(values_of(*out), a.apply(x));
                }
                // The general path below expects the conversion to succeed, so this combination
                // must not reach it. The off-diagonal repeat does go through it for MCSR, because
                // each diagonal is stored once there.
                continue;
            }
            std::unique_ptr<HostMatrix<double>> A = converted(f, a);
            std::unique_ptr<BaseVector<double>> out =
                make_vector<double>(Backend::Host, {7, 7, 7, 7});
            A->Apply(*make_vector<double>(Backend::Host, x), out.get());
            EXPECT_EQ(values_of(*out), a.apply(x));
        }
    }
}

// Row 0 lists column 3 first, so block column 1 is met before block column 0. The blocks must
// still be stored in ascending order.
TEST(host_format_conversions, bcsr_blocks_ascend_within_a_block_row)
{
    const Csr<double> a = with_a_repeated_entry();
    std::unique_ptr<HostMatrix<double>> A = converted(Format{BCSR, 2}, a);

    int* row_offset = nullptr;
    int* col = nullptr;
    double* val = nullptr;
    int blockdim = 0;
    // Ownership of the three arrays passes from the matrix to the caller, so they have to be
    // released with free_host at the end.
    A->LeaveDataPtrBCSR(&row_offset, &col, &val, blockdim);

    EXPECT_EQ(blockdim, 2);
    // Two block rows with two blocks each need three offsets and four block columns. Each block
    // holds 2 * 2 values, so the first four values are block (0, 0).
    EXPECT_EQ(std::vector<int>(row_offset, row_offset + 3), (std::vector<int>{0, 2, 4}));
    EXPECT_EQ(std::vector<int>(col, col + 4), (std::vector<int>{0, 1, 0, 1}));
    // block (0, 0), column-major: (0, 0) = 1 + 2, (1, 0) = 0, (0, 1) = 0, (1, 1) = 5
    EXPECT_EQ(std::vector<double>(val, val + 4), (std::vector<double>{3, 0, 0, 5}));

    free_host(&row_offset);
    free_host(&col);
    free_host(&val);
}

// A repeated diagonal entry in one row must not hide a missing one in another.
TEST(host_format_conversions, mcsr_needs_one_diagonal_entry_in_every_row)
{
    // Row 0 has two diagonal entries, row 1 none and row 2 one. The total of three equals the
    // number of rows, so a check on the total alone would wrongly accept this matrix.
    Csr<double> a(3);
    a.add(0, 1), a.add(0, 2), a.end_row();
    a.add(0, 3), a.end_row();
    a.add(2, 4), a.end_row();

    std::unique_ptr<HostMatrix<double>> A = empty_host_matrix<double>(Format{MCSR, 1});
    EXPECT_FALSE(A->ConvertFrom(*a.host_csr()));
    EXPECT_EQ(A->GetNnz(), 0);
    EXPECT_EQ(A->GetM(), 0);

    // The same object is used again to show that a refusal does not prevent a later valid
    // conversion.
    EXPECT_TRUE(A->ConvertFrom(*Tridiagonal<double>(3).host_csr()));
    EXPECT_EQ(csr_of(*A).val, Tridiagonal<double>(3).val);
}

// A backend product of a matrix without entries is zero, not what out held.
TEST(host_format_conversions, apply_without_entries_writes_zeros)
{
    for(const Format f : {Format{MCSR, 1}, Format{BCSR, 2}})
    {
        SCOPED_TRACE(format_name(f));
        std::unique_ptr<HostMatrix<double>> A = empty_host_matrix<double>(f);
        Csr<double> empty(4);
        for(int i = 0; i < 4; ++i)
        {
            // Each row must be closed even when it is empty, so that the offsets cover all four
            // rows.
            empty.end_row();
        }
        // MCSR accepts this matrix although no row stores a diagonal entry; the refusal tested
        // above does not apply when there are no entries at all.
        ASSERT_TRUE(A->ConvertFrom(*empty.host_csr()));
        std::unique_ptr<BaseVector<double>> out = make_vector<double>(Backend::Host, {7, 7, 7, 7});
        A->Apply(*make_vector<double>(Backend::Host, {1, 2, 3, 4}), out.get());
        EXPECT_EQ(values_of(*out), (std::vector<double>{0, 0, 0, 0}));
    }
}

// Every block size, on a rectangular matrix with an empty block row: Apply
// overwrites, ApplyAdd adds the scaled row sums.
TEST(host_format_conversions, bcsr_products_of_every_block_size)
{
    for(const int b : {2, 3, 4, 5, 9})
    {
        SCOPED_TRACE("block dimension " + std::to_string(b));

        // Both dimensions are multiples of b, giving three block rows and two block columns.
        const int nrow = 3 * b;
        const int ncol = 2 * b;
        Csr<double> a(nrow, ncol);
        for(int i = 0; i < nrow; ++i)
        {
            for(int j = 0; j < ncol; ++j)
            {
                // block row 1 stays empty
                if(i / b != 1 && (i + 2 * j) % 3 != 0)
                {
                    // Values lie between -2 and 2, and some stored entries are themselves zero,
                    // such as (0, 2). Small integers keep the sums exact, so the products can be
                    // compared for equality.
                    a.add(j, (i * 7 + j) % 5 - 2);
                }
            }
            a.end_row();
        }

        std::vector<double> x(ncol);
        std::vector<double> y(nrow);
        for(int j = 0; j < ncol; ++j)
        {
            x[j] = j % 4 - 1;
        }
        for(int i = 0; i < nrow; ++i)
        {
            y[i] = i - 3;
        }

        std::unique_ptr<HostMatrix<double>> A = converted(Format{BCSR, b}, a);
        // Starting from y instead of zeros shows whether Apply overwrites, including in the empty
        // block row, where the result must be 0.
        std::unique_ptr<BaseVector<double>> out = make_vector<double>(Backend::Host, y);
        A->Apply(*make_vector<double>(Backend::Host, x), out.get());
        EXPECT_EQ(values_of(*out), a.apply(x));

        std::vector<double> expected = a.apply(x);
        for(int i = 0; i < nrow; ++i)
        {
            // In the empty block row this reduces to y[i], so ApplyAdd must leave those rows
            // unchanged.
            expected[i] = y[i] + 2 * expected[i];
        }
        // Apply has overwritten the vector, so y is restored before the scaled product is added to
        // it.
        out = make_vector<double>(Backend::Host, y);
        A->ApplyAdd(*make_vector<double>(Backend::Host, x), 2, out.get());
        EXPECT_EQ(values_of(*out), expected);
    }
}
