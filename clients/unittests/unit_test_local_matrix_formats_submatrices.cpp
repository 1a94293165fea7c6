// The per-format suite of the front-end matrix: diagonals, sub-matrices and
// triangular parts.
#include "unit_test_local_matrix_formats.hpp"

#include "base/local_matrix.hpp"
#include "base/local_vector.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace velquin_unit
{
namespace local_matrix_data
{
namespace
{
using velquin::LocalMatrix;
using velquin::LocalVector;

// Rows row .. row + rows - 1 and columns col .. col + cols - 1 of a.
template <typename T> Csr<T> block(const Csr<T>& a, int row, int col, int rows, int cols)
{
    // A row without entries in the window is still closed with end_row, so the result always has
    // the requested number of rows.
    Csr<T> b(rows, cols);
    for(int r = row; r < row + rows; ++r)
    {
        for(int32_t k = a.row_offset[r]; k < a.row_offset[r + 1]; ++k)
        {
            if(a.col[k] >= col && a.col[k] < col + cols)
            {
                // Columns are renumbered from the left edge of the window: with col = 3 and cols =
                // 8, column 5 becomes 2 and column 11 is left out.
                b.add(a.col[k] - col, a.val[k]);
            }
        }
        b.end_row();
    }
    return b;
}

// The diagonal is a plain copy and must match exactly; the inverse comes from a division and gets
// a small tolerance.
TEST_P(local_matrix_formats, extracts_the_diagonal_and_its_inverse)
{
    for_each_type<float_and_double>([&](auto tag) {
        using T = typename decltype(tag)::type;
        const Csr<T> ref = banded<T>(12);
        std::vector<T> diagonal(ref.n);
        std::vector<T> inverse(ref.n);
        for(int i = 0; i < ref.n; ++i)
        {
            // Has to agree with the diagonal of banded: 150 in row 0, 200 in row 1, up to 700 in
            // row 11.
            diagonal[i] = T(150 + 50 * i);
            inverse[i] = T(1) / diagonal[i];
        }

        auto A = this->make(ref);
        LocalVector<T> d;
        LocalVector<T> inv;
        // Both vectors are still empty when moved, so the extraction has to give them their size
        // as well as their values.
        if(this->backend() == Backend::Accelerator)
        {
            d.MoveToAccelerator();
            inv.MoveToAccelerator();
        }

        const std::string log = logged([&] { A->ExtractDiagonal(&d); });
        expect_vector(d, diagonal, this->backend(), 0.0);
        expect_fallback_warning(log, "ExtractDiagonal", this->native("ExtractDiagonal"));

        A->ExtractInverseDiagonal(&inv);
        // The scaling by 2^29 carries the double tolerance over to float, about 5.4e-7 there.
        const double tol = std::is_same<T, float>::value ? 1e-15 * 536870912.0 : 1e-15;
        expect_vector(inv, inverse, this->backend(), tol);
        this->expect_kept(*A, ref, 0.0);
    });
}

// A diagonal scaled to zero stays stored in every format, so that what is
// added to the diagonal afterwards reaches every row.
TEST_P(local_matrix_formats, a_zeroed_diagonal_keeps_its_positions)
{
    for_each_type<float_and_double>([&](auto tag) {
        using T = typename decltype(tag)::type;
        const Csr<T> ref = banded<T>(12);
        auto A = this->make(ref);
        logged([&] {
            // Scaling by 0 comes first: had it removed the entries, the addition that follows
            // would find no position to write to. With the positions kept, each diagonal value
            // becomes exactly 1.
            A->ScaleDiagonal(T(0));
            A->AddScalarDiagonal(T(1));
        });
        this->expect_kept(*A, transformed(ref, [](int i, int j, T v) { return i == j ? T(1) : v; }),
                          0.0);
    });
}

// Extracts one block at a time and then a whole grid of blocks in one call, comparing each result
// with the reference cut out by block().
TEST_P(local_matrix_formats, extracts_sub_matrices)
{
    for_each_type<float_and_double>([&](auto tag) {
        using T = typename decltype(tag)::type;
        const Csr<T> a = banded<T>(12);
        auto A = this->make(a);

        auto sub = empty_local_matrix<T>(this->backend());
        // The arguments are first row, first column, number of rows and number of columns, so this
        // takes rows 2 to 7 and columns 3 to 10.
        std::string log = logged([&] { A->ExtractSubMatrix(2, 3, 6, 8, sub.get()); });
        this->expect_kept_or_csr(*sub, block(a, 2, 3, 6, 8), log);

        if(!this->is(velquin::BCSR))
        {
            auto r = empty_local_matrix<T>(this->backend());
            // Row 5 at full width, the case of a result with a single row.
            log = logged([&] { A->ExtractSubMatrix(5, 0, 1, 12, r.get()); });
            this->expect_kept_or_csr(*r, block(a, 5, 0, 1, 12), log);
        }

        // Each list has one entry more than there are blocks, the last being the matrix size: two
        // block rows of 6 and three block columns of 4.
        const std::vector<int> row_offsets = {0, 6, 12};
        const std::vector<int> col_offsets = {0, 4, 8, 12};
        LocalMatrix<T>*** grid = new LocalMatrix<T>**[2];
        for(int i = 0; i < 2; ++i)
        {
            grid[i] = new LocalMatrix<T>*[3];
            for(int j = 0; j < 3; ++j)
            {
                // The test creates all six targets itself, on the side of the case, before the
                // call fills them, and it deletes them after the comparison.
                grid[i][j] = new LocalMatrix<T>;
                if(this->backend() == Backend::Accelerator)
                {
                    grid[i][j]->MoveToAccelerator();
                }
            }
        }

        // A new matrix, so that the grid does not depend on what the single extractions did to A.
        auto B = this->make(a);
        const std::string grid_log = logged([&] {
            B->ExtractSubMatrices(2, 3, row_offsets.data(), col_offsets.data(), grid);
        });

        for(int i = 0; i < 2; ++i)
        {
            for(int j = 0; j < 3; ++j)
            {
                SCOPED_TRACE("block " + std::to_string(i) + "," + std::to_string(j));
                // Block (i, j) starts at row 6 * i and column 4 * j; block 1,2 holds rows 6 to 11
                // and columns 8 to 11. One log serves all six blocks, as they come from one call.
                this->expect_kept_or_csr(*grid[i][j], block(a, 6 * i, 4 * j, 6, 4), grid_log);
                delete grid[i][j];
            }
            // The row of pointers goes only after the matrices it points to, and the outer array
            // last.
            delete[] grid[i];
        }
        delete[] grid;
    });
}

// Takes the lower and the upper part with and without the diagonal. The final comparison shows
// that the four extractions left the source unchanged.
TEST_P(local_matrix_formats, extracts_the_triangular_parts)
{
    for_each_type<float_and_double>([&](auto tag) {
        using T = typename decltype(tag)::type;
        const Csr<T> ref = banded<T>(12);
        auto A = this->make(ref);

        for(bool diagonal : {true, false})
        {
            SCOPED_TRACE(diagonal ? "with the diagonal" : "without the diagonal");
            auto L = empty_local_matrix<T>(this->backend());
            auto U = empty_local_matrix<T>(this->backend());
            const std::string log_l = logged([&] { A->ExtractL(L.get(), diagonal); });
            const std::string log_u = logged([&] { A->ExtractU(U.get(), diagonal); });
            this->expect_kept_or_csr(*L, lower(ref, diagonal), log_l);
            this->expect_kept_or_csr(*U, upper(ref, diagonal), log_u);
        }
        this->expect_kept(*A, ref, 0.0);
    });
}

// Each replacement works on the result of the one before, so the expected matrices R1, R2 and R3
// are built step by step from one dense copy d.
TEST_P(local_matrix_formats, extracts_and_replaces_rows_and_columns)
{
    for_each_type<float_and_double>([&](auto tag) {
        using T = typename decltype(tag)::type;
        const Csr<T> a = banded<T>(12);
        const int n = a.n;
        const int m = a.m;
        auto A = this->make(a);

        // A column has one value per row and a row one value per column, hence the lengths n and
        // m.
        auto col_vec = this->vector_of(std::vector<T>(n, T(0)));
        auto row_vec = this->vector_of(std::vector<T>(m, T(0)));
        A->ExtractColumnVector(4, col_vec.get());
        A->ExtractRowVector(7, row_vec.get());
        expect_vector(*col_vec, column(a, 4), this->backend(), 0);
        expect_vector(*row_vec, row(a, 7), this->backend(), 0);
        this->expect_kept(*A, a, 0.0);

        std::vector<T> r = row(a, 7);
        // Negating the row changes its values but not which of them are zero, so this replacement
        // needs no new positions.
        for(T& v : r)
        {
            v = -v;
        }
        std::vector<T> d = dense(a);
        // d is stored row by row, so row 7 starts at 7 * 12 = 84.
        std::copy(r.begin(), r.end(), d.begin() + 7 * m);
        const Csr<T> R1 = from_dense(n, m, d);
        A->ReplaceRowVector(7, *this->vector_of(r));
        this->expect_kept(*A, R1, 0.0);

        // Read from R1 and not from a, because row 7 has been negated by now: the entry at (7, 4)
        // must be twice the negated value.
        std::vector<T> c = column(R1, 4);
        for(T& v : c)
        {
            v = v + v;
        }
        for(int i = 0; i < n; ++i)
        {
            d[static_cast<size_t>(i) * m + 4] = c[i];
        }
        const Csr<T> R2 = from_dense(n, m, d);
        const std::vector<T> o(n, T(1));
        for(int i = 0; i < n; ++i)
        {
            // The new column 9 has an entry in every row, so the replacement also has to create
            // positions in rows that stored none there.
            d[static_cast<size_t>(i) * m + 9] = T(1);
        }
        const Csr<T> R3 = from_dense(n, m, d);

        A->ReplaceColumnVector(4, *this->vector_of(c));
        this->expect_kept(*A, R2, 0.0);
        A->ReplaceColumnVector(9, *this->vector_of(o));
        this->expect_kept(*A, R3, 0.0);
    });
}

// The same four operations on a 4 x 4 matrix with no entries, where extraction has to deliver
// zeros and replacement by zeros has to add nothing.
TEST_P(local_matrix_formats, extracts_and_replaces_rows_and_columns_without_entries)
{
    for_each_type<float_and_double>([&](auto tag) {
        using T = typename decltype(tag)::type;
        auto A = empty_local_matrix<T>(this->backend());
        A->AllocateCSR("A", 0, 4, 4);
        A->ConvertTo(this->format().id, this->format().blockdim);
        // Format and entry count are recorded after the conversion, so that the later comparison
        // is with the state the conversion really produced.
        const unsigned format = A->GetFormat();
        const int64_t nnz = A->GetNnz();
        ASSERT_EQ(A->GetM(), 4);
        ASSERT_EQ(A->GetN(), 4);

        // The targets start as ones, so an extraction that returns early without writing its zeros
        // is noticed.
        auto col_vec = this->vector_of(std::vector<T>(4, T(1)));
        auto row_vec = this->vector_of(std::vector<T>(4, T(1)));
        A->ExtractColumnVector(1, col_vec.get());
        A->ExtractRowVector(2, row_vec.get());
        expect_vector(*col_vec, std::vector<T>(4, T(0)), this->backend(), 0);
        expect_vector(*row_vec, std::vector<T>(4, T(0)), this->backend(), 0);

        A->ReplaceRowVector(2, *this->vector_of(std::vector<T>(4, T(0))));
        A->ReplaceColumnVector(1, *this->vector_of(std::vector<T>(4, T(0))));
        EXPECT_EQ(A->GetM(), 4);
        EXPECT_EQ(A->GetN(), 4);
        EXPECT_EQ(A->GetNnz(), nnz);
        EXPECT_EQ(A->GetFormat(), format);
        Csr<T> none(4, 4);
        for(int i = 0; i < 4; ++i)
        {
            // Rows without entries have to be closed too, or the reference would lack their row
            // offsets.
            none.end_row();
        }
        expect_entries(csr_of(*A), none, 0);
        EXPECT_EQ(backend_of(*A), backend_name(this->backend()));
    });
}
} // namespace
} // namespace local_matrix_data
} // namespace velquin_unit
