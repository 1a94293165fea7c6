// The backend CSR matrix on the host and on the accelerator, through the
// backend matrix interface: values, extractions, products and sums.
#include "unit_test_matrix_csr.hpp"

using namespace velquin;
using namespace velquin_unit;

namespace
{
// 4 x 4, rows unsorted. Row 0 stores its diagonal twice apart (1, 3), row 1
// twice side by side (4, 5), row 2 not at all, row 3 twice with the sum 0 (2, -2).
template <typename T> Csr<T> repeated_diagonals()
{
    return rows_of<T>(4, {{{0, 1}, {1, 2}, {0, 3}},
                          {{1, 4}, {1, 5}, {0, 6}},
                          {{1, 7}},
                          {{3, 2}, {2, 1}, {3, -2}}});
}
} // namespace

TYPED_TEST(matrix_csr, value_operations_keep_the_pattern)
{
    using T = typename TypeParam::value_type;

    struct Operation
    {
        std::string name;
        std::function<bool(BaseMatrix<T>&)> apply;
        std::function<T(int, int, T)> expected;
    };

    const Csr<T> ref = general<T>(8);
    const std::vector<T> diag = {1, 2, 3, 4, 5, 6, 7, 8};
    auto d = make_vector(TypeParam::backend, diag);

    const std::vector<Operation> operations = {
        {"Zeros", [](BaseMatrix<T>& A) { return A.Zeros(); }, [](int, int, T) { return T(0); }},
        {"Scale", [](BaseMatrix<T>& A) { return A.Scale(T(2)); },
         [](int, int, T v) { return T(2) * v; }},
        {"ScaleDiagonal", [](BaseMatrix<T>& A) { return A.ScaleDiagonal(T(3)); },
         [](int i, int j, T v) { return i == j ? T(3) * v : v; }},
        {"ScaleOffDiagonal", [](BaseMatrix<T>& A) { return A.ScaleOffDiagonal(T(-1)); },
         [](int i, int j, T v) { return i != j ? -v : v; }},
        {"AddScalar", [](BaseMatrix<T>& A) { return A.AddScalar(T(0.5)); },
         [](int, int, T v) { return v + T(0.5); }},
        {"AddScalarDiagonal", [](BaseMatrix<T>& A) { return A.AddScalarDiagonal(T(0.5)); },
         [](int i, int j, T v) { return i == j ? v + T(0.5) : v; }},
        {"AddScalarOffDiagonal", [](BaseMatrix<T>& A) { return A.AddScalarOffDiagonal(T(0.5)); },
         [](int i, int j, T v) { return i != j ? v + T(0.5) : v; }},
        {"DiagonalMatrixMultR", [&](BaseMatrix<T>& A) { return A.DiagonalMatrixMultR(*d); },
         [&](int, int j, T v) { return v * diag[j]; }},
        {"DiagonalMatrixMultL", [&](BaseMatrix<T>& A) { return A.DiagonalMatrixMultL(*d); },
         [&](int i, int, T v) { return v * diag[i]; }},
    };

    for(const Operation& op : operations)
    {
        SCOPED_TRACE(op.name);
        auto A = this->make(ref);
        EXPECT_OR_NEXT(A != nullptr);
        EXPECT_OR_NEXT(op.apply(*A));
        expect_same(csr_of(*A), transformed(ref, op.expected));
    }

    // A repeated (i, i) position stands for the sum of its entries: every
    // entry is scaled, and alpha is added once, to the first.
    struct OnRepeated
    {
        std::string name;
        std::function<bool(BaseMatrix<T>&)> apply;
        std::vector<T> values;
    };
    const std::vector<OnRepeated> on_repeated = {
        {"ScaleDiagonal", [](BaseMatrix<T>& A) { return A.ScaleDiagonal(T(3)); },
         {T(3), T(2), T(9), T(12), T(15), T(6), T(7), T(6), T(1), T(-6)}},
        {"AddScalarDiagonal", [](BaseMatrix<T>& A) { return A.AddScalarDiagonal(T(0.5)); },
         {T(1.5), T(2), T(3), T(4.5), T(5), T(6), T(7), T(2.5), T(1), T(-2)}},
    };
    const Csr<T> twice = repeated_diagonals<T>();
    for(const OnRepeated& op : on_repeated)
    {
        SCOPED_TRACE(op.name + " on repeated diagonal entries");
        auto A = this->make(twice);
        EXPECT_OR_NEXT(A != nullptr);
        EXPECT_OR_NEXT(op.apply(*A));
        Csr<T> expected = twice;
        expected.val = op.values;
        expect_same(csr_of(*A), expected);
    }
}

TYPED_TEST(matrix_csr, extract_inverse_diagonal)
{
    using T = typename TypeParam::value_type;

    // Row 5 stores its diagonal with the value 0.
    const Csr<T> ref =
        transformed(general<T>(8), [](int i, int j, T v) { return i == 5 && j == 5 ? T(0) : v; });
    auto A = this->make(ref);
    ASSERT_NE(A, nullptr);

    // Pre-filled, so that an entry the operation leaves alone shows.
    auto inv = make_vector(TypeParam::backend, std::vector<T>(ref.n, T(-7)));
    ASSERT_TRUE(A->ExtractInverseDiagonal(inv.get()));

    const std::vector<T> result = values_of(*inv);
    ASSERT_EQ(result.size(), static_cast<size_t>(ref.n));
    for(int i = 0; i < ref.n; ++i)
    {
        if constexpr(std::is_same<T, float>::value)
        {
            EXPECT_FLOAT_EQ(result[i], i == 5 ? T(1) : T(1) / value<T>(i, i)) << "at row " << i;
        }
        else
        {
            EXPECT_DOUBLE_EQ(result[i], i == 5 ? T(1) : T(1) / value<T>(i, i)) << "at row " << i;
        }
    }
}

// Each row's diagonal is the sum of its stored (i, i) entries, as in the
// product; a row without one leaves its element as it was.
TYPED_TEST(matrix_csr, extract_the_sum_of_repeated_diagonal_entries)
{
    using T = typename TypeParam::value_type;

    struct Extraction
    {
        std::string name;
        std::function<bool(const BaseMatrix<T>&, BaseVector<T>*)> extract;
        std::vector<T> expected;
    };
    const std::vector<Extraction> extractions = {
        {"ExtractDiagonal",
         [](const BaseMatrix<T>& A, BaseVector<T>* v) { return A.ExtractDiagonal(v); },
         {T(4), T(9), T(-7), T(0)}},
        // The zero sum of row 3 inverts to 1.
        {"ExtractInverseDiagonal",
         [](const BaseMatrix<T>& A, BaseVector<T>* v) { return A.ExtractInverseDiagonal(v); },
         {T(1) / T(4), T(1) / T(9), T(-7), T(1)}},
    };

    auto A = this->make(repeated_diagonals<T>());
    ASSERT_NE(A, nullptr);
    for(const Extraction& extraction : extractions)
    {
        SCOPED_TRACE(extraction.name);
        auto d = make_vector(TypeParam::backend, std::vector<T>(4, T(-7)));
        EXPECT_OR_NEXT(extraction.extract(*A, d.get()));
        EXPECT_EQ(values_of(*d), extraction.expected);
    }
}

TYPED_TEST(matrix_csr, extract_triangular_parts)
{
    using T = typename TypeParam::value_type;

    struct Part
    {
        std::string name;
        std::function<bool(const BaseMatrix<T>&, BaseMatrix<T>*)> extract;
        std::function<bool(int, int)> keep;
    };

    const std::vector<Part> parts = {
        {"ExtractU", [](const BaseMatrix<T>& A, BaseMatrix<T>* out) { return A.ExtractU(out); },
         [](int i, int j) { return j > i; }},
        {"ExtractUDiagonal",
         [](const BaseMatrix<T>& A, BaseMatrix<T>* out) { return A.ExtractUDiagonal(out); },
         [](int i, int j) { return j >= i; }},
        {"ExtractL", [](const BaseMatrix<T>& A, BaseMatrix<T>* out) { return A.ExtractL(out); },
         [](int i, int j) { return j < i; }},
        {"ExtractLDiagonal",
         [](const BaseMatrix<T>& A, BaseMatrix<T>* out) { return A.ExtractLDiagonal(out); },
         [](int i, int j) { return j <= i; }},
    };

    // One matrix serves every part: extracting must leave it unchanged.
    const Csr<T> ref = general<T>(8);
    auto A = this->make(ref);
    ASSERT_NE(A, nullptr);

    for(const Part& part : parts)
    {
        SCOPED_TRACE(part.name);
        auto out = this->empty();
        EXPECT_OR_NEXT(part.extract(*A, out.get()));
        expect_same(csr_of(*out), filtered(ref, [&](int i, int j, T) { return part.keep(i, j); }));
    }
}

TYPED_TEST(matrix_csr, extract_sub_matrix)
{
    using T = typename TypeParam::value_type;

    const Csr<T> ref = general<T>(8);
    auto A = this->make(ref);
    ASSERT_NE(A, nullptr);

    auto sub = this->empty();
    ASSERT_TRUE(A->ExtractSubMatrix(2, 1, 3, 4, sub.get()));

    // Rows 2 to 4, columns 1 to 4, columns renumbered from 0.
    Csr<T> expected(3, 4);
    for(int i = 0; i < 3; ++i)
    {
        for(int32_t k = ref.row_offset[2 + i]; k < ref.row_offset[3 + i]; ++k)
        {
            if(ref.col[k] >= 1 && ref.col[k] <= 4)
            {
                expected.add(ref.col[k] - 1, ref.val[k]);
            }
        }
        expected.end_row();
    }
    expect_same(csr_of(*sub), expected);
}

TYPED_TEST(matrix_csr, transpose)
{
    using T = typename TypeParam::value_type;

    // 5 x 8: row i holds the columns i and i + 3.
    Csr<T> ref(5, 8);
    for(int i = 0; i < 5; ++i)
    {
        for(int j : {i, i + 3})
        {
            ref.add(j, T(10 * i + j + 1));
        }
        ref.end_row();
    }

    auto A = this->make(ref);
    ASSERT_NE(A, nullptr);

    auto At = this->empty();
    ASSERT_TRUE(A->Transpose(At.get()));
    expect_same(csr_of(*At), transposed(ref));

    // In place; the same arrays also show that the first transpose left A alone.
    ASSERT_TRUE(A->Transpose());
    expect_same(csr_of(*A), transposed(ref));
}

TYPED_TEST(matrix_csr, sort_orders_the_columns_of_each_row)
{
    using T = typename TypeParam::value_type;

    // Every row reversed, each value staying with its column.
    const Csr<T> ref = general<T>(8);
    auto A = this->make(unsorted(ref));
    ASSERT_NE(A, nullptr);
    ASSERT_TRUE(A->Sort());
    expect_same(csr_of(*A), ref);
}

TYPED_TEST(matrix_csr, compress_drops_small_off_diagonal_entries)
{
    using T = typename TypeParam::value_type;

    // The diagonal is replaced too: 1, 0.125, 23, 0.25, 45, -0.25, 67, 0.125.
    const Csr<T> ref = transformed(general<T>(8),
                                   [](int i, int j, T v)
                                   {
                                       if(i == 3)
                                       {
                                           return T(0.25);
                                       }
                                       if(i == 5)
                                       {
                                           return T(-0.25);
                                       }
                                       return j % 2 == 1 ? T(0.125) : v;
                                   });

    auto A = this->make(ref);
    ASSERT_NE(A, nullptr);
    ASSERT_TRUE(A->Compress(0.25));

    // The diagonal stays whatever its size; a magnitude of exactly 0.25 goes.
    expect_same(csr_of(*A),
                filtered(ref, [](int i, int j, T v) { return i == j || std::abs(v) > T(0.25); }));
}

TYPED_TEST(matrix_csr, permute)
{
    using T = typename TypeParam::value_type;

    const Csr<T> ref = general<T>(8);
    const std::vector<int> perm = {3, 0, 6, 1, 7, 2, 5, 4};

    auto A = this->make(ref);
    ASSERT_NE(A, nullptr);

    // Every permuted row comes out of order and must be sorted.
    auto p = make_vector(TypeParam::backend, perm);
    ASSERT_TRUE(A->Permute(*p));
    expect_same(csr_of(*A), permuted(ref, perm));
}

TYPED_TEST(matrix_csr, apply_add)
{
    using T = typename TypeParam::value_type;

    const Csr<T> ref = general<T>(8);
    std::vector<T> x(ref.n);
    std::vector<T> y(ref.n);
    for(int i = 0; i < ref.n; ++i)
    {
        x[i] = T((i % 3) + 1);
        y[i] = T(100 + i);
    }

    auto A = this->make(ref);
    ASSERT_NE(A, nullptr);
    auto in = make_vector(TypeParam::backend, x);
    auto out = make_vector(TypeParam::backend, y);

    A->ApplyAdd(*in, T(2), out.get());

    // The scalar scales the product only; the output keeps what it held.
    const std::vector<T> Ax = ref.apply(x);
    for(int i = 0; i < ref.n; ++i)
    {
        y[i] = y[i] + (Ax[i] + Ax[i]);
    }
    EXPECT_EQ(values_of(*out), y);
}

TYPED_TEST(matrix_csr, matrix_add_on_the_same_pattern)
{
    using T = typename TypeParam::value_type;

    const Csr<T> a = general<T>(8);
    const Csr<T> b = transformed(a, [](int i, int j, T) { return T((i - j) + 0.5); });

    auto A = this->make(a);
    auto B = this->make(b);
    ASSERT_NE(A, nullptr);
    ASSERT_NE(B, nullptr);

    ASSERT_TRUE(A->MatrixAdd(*B, 2.0, -1.0, false));
    expect_same(csr_of(*A),
                transformed(a, [](int i, int j, T v) { return (v + v) - T((i - j) + 0.5); }));
}

TYPED_TEST(matrix_csr, matrix_add_with_structure)
{
    using T = typename TypeParam::value_type;

    const Csr<T> a = general<T>(8);
    const Csr<T> b = transposed(a);

    auto A = this->make(a);
    auto B = this->make(b);
    ASSERT_NE(A, nullptr);
    ASSERT_NE(B, nullptr);

    ASSERT_TRUE(A->MatrixAdd(*B, 2.0, -1.0, true));

    const std::vector<T> Da = dense(a);
    const std::vector<T> Db = dense(b);
    std::vector<T> Dc(Da.size());
    int64_t union_nnz = 0;
    for(size_t k = 0; k < Da.size(); ++k)
    {
        Dc[k] = (Da[k] + Da[k]) - Db[k];
        if(Da[k] != T(0) || Db[k] != T(0))
        {
            ++union_nnz;
        }
    }

    // One entry per position of the union of both patterns.
    const Csr<T> result = csr_of(*A);
    EXPECT_EQ(result.nnz(), union_nnz);
    expect_same_values(result, from_dense(8, 8, Dc));
}

TYPED_TEST(matrix_csr, mat_mat_mult)
{
    using T = typename TypeParam::value_type;

    const Csr<T> a = general<T>(8);
    const Csr<T> b = transposed(a);

    auto A = this->make(a);
    auto B = this->make(b);
    ASSERT_NE(A, nullptr);
    ASSERT_NE(B, nullptr);

    auto C = this->empty();
    ASSERT_TRUE(C->MatMatMult(*A, *B));
    expect_same_values(csr_of(*C), from_dense(8, 8, dense_product(dense(a), dense(b), 8, 8, 8)));
}

TYPED_TEST(matrix_csr, gershgorin)
{
    using T = typename TypeParam::value_type;

    SKIP_UNLESS_NATIVE(TypeParam::backend, "Gershgorin");

    // Tridiagonal with diagonal d and off-diagonal entries -1 (4 x 4).
    const auto tridiagonal = [](T d) {
        std::vector<T> D(16, T(0));
        for(int i = 0; i < 4; ++i)
        {
            D[i * 4 + i] = d;
            for(int j : {i - 1, i + 1})
            {
                if(j >= 0 && j < 4)
                {
                    D[i * 4 + j] = T(-1);
                }
            }
        }
        return from_dense(4, 4, D);
    };

    // Both bounds start at 0, a row without a stored diagonal has centre 0, and
    // the radius sums the magnitudes of the off-diagonal entries.
    const struct
    {
        const char* name;
        Csr<T>      ref;
        T           expected_min;
        T           expected_max;
    } cases[] = {
        // Centres 1, 12, ..., 78, radii 1.5, 6, 18, 17, 34.5, 28, 49, 19.25: row 0
        // reaches left of 0, row 6 gives the upper bound.
        {"general(8), off-diagonal entries times -0.25",
         transformed(general<T>(8), [](int i, int j, T v) { return j == i ? v : T(-0.25) * v; }),
         T(-0.5),
         T(116)},
        // Discs [2, 6] and [3, 5], all right of 0.
        {"discs right of 0", tridiagonal(T(4)), T(0), T(6)},
        // Discs [-6, -2] and [-5, -3], all left of 0.
        {"discs left of 0", tridiagonal(T(-4)), T(-6), T(0)},
        // Row 0 holds only (0, 1) = 3: disc [-3, 3]; row 1: centre 10, radius 1.
        {"a row without a diagonal entry", from_dense(2, 2, std::vector<T>{T(0), T(3), T(1), T(10)}), T(-3), T(11)},
        // Centres 4, 9, 0, 0 (the sums), radii 2, 6, 7, 1.
        {"repeated diagonal entries", repeated_diagonals<T>(), T(-7), T(15)},
    };

    for(const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto A = this->make(c.ref);
        ASSERT_NE(A, nullptr);

        // The outputs are overwritten whatever they held.
        T lambda_min = T(-1);
        T lambda_max = T(-1);
        ASSERT_TRUE(A->Gershgorin(lambda_min, lambda_max));
        EXPECT_EQ(lambda_min, c.expected_min);
        EXPECT_EQ(lambda_max, c.expected_max);
    }
}

TYPED_TEST(matrix_csr, extract_row_and_column_vectors)
{
    using T = typename TypeParam::value_type;

    const Csr<T> ref = general<T>(8);
    const std::vector<T> D = dense(ref);
    auto A = this->make(ref);
    ASSERT_NE(A, nullptr);

    for(int idx : {0, 3, 7})
    {
        SCOPED_TRACE("index " + std::to_string(idx));

        // Pre-filled, so that every position without an entry must be written as 0.
        auto row = make_vector(TypeParam::backend, std::vector<T>(8, T(-7)));
        EXPECT_OR_NEXT(A->ExtractRowVector(idx, row.get()));
        EXPECT_EQ(values_of(*row),
                  std::vector<T>(D.begin() + idx * ref.n, D.begin() + (idx + 1) * ref.n));

        auto column = make_vector(TypeParam::backend, std::vector<T>(8, T(-7)));
        EXPECT_OR_NEXT(A->ExtractColumnVector(idx, column.get()));
        std::vector<T> expected(8, T(0));
        for(int i = 0; i < 8; ++i)
        {
            expected[i] = D[i * 8 + idx];
        }
        EXPECT_EQ(values_of(*column), expected);
    }
}

TYPED_TEST(matrix_csr, replace_column_vector)
{
    using T = typename TypeParam::value_type;

    const Csr<T> ref = general<T>(8);
    const int idx = 2;

    // A fresh matrix of ref with column idx replaced must equal the non-zeros
    // of the dense copy with that column: zeros leave the pattern.
    auto expect_replaced = [&](const std::vector<T>& column)
    {
        auto A = this->make(ref);
        ASSERT_NE(A, nullptr);
        ASSERT_TRUE(A->ReplaceColumnVector(idx, *make_vector(TypeParam::backend, column)));

        std::vector<T> D = dense(ref);
        for(int i = 0; i < 8; ++i)
        {
            D[i * 8 + idx] = column[i];
        }
        expect_same(csr_of(*A), from_dense(8, 8, D));
    };

    // Column 2 holds rows 1, 2 and 3; only row 2 keeps an entry.
    std::vector<T> column(8, T(0));
    column[2] = T(70);
    {
        SCOPED_TRACE("removed and replaced entries");
        expect_replaced(column);
    }

    // Row 4 stores nothing in column 2: the entry goes in front of its others.
    column[4] = T(90);
    {
        SCOPED_TRACE("an inserted entry");
        expect_replaced(column);
    }
}

TYPED_TEST(matrix_csr, replace_row_vector)
{
    using T = typename TypeParam::value_type;

    SKIP_UNLESS_NATIVE(TypeParam::backend, "ReplaceRowVector");

    // Row 3 {2:33, 3:34, 4:35} becomes {0:1, 3:2, 7:3}: same length, other columns.
    const Csr<T> ref = general<T>(8);
    const int idx = 3;
    std::vector<T> row(8, T(0));
    row[0] = T(1);
    row[3] = T(2);
    row[7] = T(3);

    auto A = this->make(ref);
    ASSERT_NE(A, nullptr);
    ASSERT_TRUE(A->ReplaceRowVector(idx, *make_vector(TypeParam::backend, row)));

    std::vector<T> D = dense(ref);
    std::copy(row.begin(), row.end(), D.begin() + idx * 8);
    expect_same(csr_of(*A), from_dense(8, 8, D));
}
