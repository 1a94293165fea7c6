// The backend CSR matrix on the host and on the accelerator, through the
// backend matrix interface, and the host CSR matrix on its own.
#include "unit_test_csr.hpp"
#include "unit_test_amg_reference.hpp"
#include "unit_test_reference.hpp"

#include "base/backend_manager.hpp"
#include "base/host/host_matrix_csr.hpp"
#include "base/host/host_vector.hpp"
#include "utils/allocate_free.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

using namespace velquin;
using namespace velquin_unit;

namespace
{
template <typename T> T value(int i, int j)
{
    return T(10 * i + j + 1);
}

// Tridiagonal band plus, in even rows, column (i + 3) mod n; entry value(i, j).
template <typename T> Csr<T> general(int n)
{
    Csr<T> A(n, -1);
    for(int i = 0; i < n; ++i)
    {
        std::vector<int> cols;
        for(int j = std::max(i - 1, 0); j <= std::min(i + 1, n - 1); ++j)
        {
            cols.push_back(j);
        }
        if(i % 2 == 0)
        {
            cols.push_back((i + 3) % n);
        }
        std::sort(cols.begin(), cols.end());
        cols.erase(std::unique(cols.begin(), cols.end()), cols.end());
        for(int j : cols)
        {
            A.add(j, value<T>(i, j));
        }
        A.end_row();
    }
    return A;
}

// general(n) with a strongly dominant diagonal.
template <typename T> Csr<T> dominant(int n)
{
    return transformed(general<T>(n),
                       [](int i, int j, T v) { return j == i ? (v + T(20)) * T(4) : v; });
}

// The symmetric positive definite companion of general(8).
template <typename T> Csr<T> spd(int n)
{
    return velquin_unit::spd(general<T>(n), T(400));
}

// The ILU(0) factors of A on A's pattern and entry order.
template <typename T> Csr<T> ilu0(const Csr<T>& A)
{
    const std::vector<T> D = ilu0_dense(A);
    const int n = A.n;
    return transformed(A, [&](int i, int j, T) { return D[i * n + j]; });
}

// The lower triangle, diagonal included, of the IC(0) factor of A.
template <typename T> Csr<T> ic0(const Csr<T>& A)
{
    const std::vector<T> L = ic0_dense(A);
    const int n = A.n;
    const Csr<T> B = transformed(A, [&](int i, int j, T) { return L[i * n + j]; });
    return filtered(B, [](int i, int j, T) { return j <= i; });
}

// The ILU(p) factors of A on the positions of fill level at most p.
template <typename T> Csr<T> ilup(const Csr<T>& A, int p)
{
    const int inf = 1 << 20;
    const int n = A.n;
    std::vector<T> D = dense(A);
    const std::vector<bool> P = pattern(A);
    std::vector<int> lev(P.size());
    for(size_t k = 0; k < P.size(); ++k)
    {
        lev[k] = P[k] ? 0 : inf;
    }
    for(int i = 1; i < n; ++i)
    {
        for(int k = 0; k < i; ++k)
        {
            if(lev[i * n + k] > p)
            {
                continue;
            }
            D[i * n + k] = D[i * n + k] / D[k * n + k];
            for(int j = k + 1; j < n; ++j)
            {
                lev[i * n + j] = std::min(lev[i * n + j], lev[i * n + k] + lev[k * n + j] + 1);
                D[i * n + j] = D[i * n + j] - D[i * n + k] * D[k * n + j];
            }
        }
        for(int j = 0; j < n; ++j)
        {
            if(lev[i * n + j] > p)
            {
                lev[i * n + j] = inf;
                D[i * n + j] = T(0);
            }
        }
    }
    Csr<T> F(n);
    for(int i = 0; i < n; ++i)
    {
        for(int j = 0; j < n; ++j)
        {
            if(lev[i * n + j] <= p)
            {
                F.add(j, D[i * n + j]);
            }
        }
        F.end_row();
    }
    return F;
}

// The structural pattern of A to the power p, row-major flags.
template <typename T> std::vector<bool> power_pattern(const Csr<T>& A, int p)
{
    const int n = A.n;
    std::vector<bool> base(static_cast<size_t>(n) * n, false);
    for(int i = 0; i < n; ++i)
    {
        for(int32_t k = A.row_offset[i]; k < A.row_offset[i + 1]; ++k)
        {
            base[i * n + A.col[k]] = true;
        }
    }
    std::vector<bool> result = base;
    for(int q = 1; q < p; ++q)
    {
        std::vector<bool> next(base.size(), false);
        for(int i = 0; i < n; ++i)
        {
            for(int k = 0; k < n; ++k)
            {
                if(!result[i * n + k])
                {
                    continue;
                }
                for(int j = 0; j < n; ++j)
                {
                    next[i * n + j] = next[i * n + j] || base[k * n + j];
                }
            }
        }
        result = next;
    }
    return result;
}

// True when perm holds each of 0 .. size - 1 once; the empty vector is one.
bool is_permutation(const std::vector<int>& perm)
{
    std::vector<int> sorted = perm;
    std::sort(sorted.begin(), sorted.end());
    for(size_t i = 0; i < sorted.size(); ++i)
    {
        if(sorted[i] != static_cast<int>(i))
        {
            return false;
        }
    }
    return true;
}

// Whether the CSR matrix of backend b implements the operation itself.
bool is_native(Backend b, const std::string& name)
{
    return implements(b, CSR, name);
}

// Exact comparison, entry order within a row included.
template <typename T> void expect_same(const Csr<T>& A, const Csr<T>& ref)
{
    ASSERT_EQ(A.n, ref.n);
    ASSERT_EQ(A.m, ref.m);
    EXPECT_EQ(A.row_offset, ref.row_offset);
    EXPECT_EQ(A.col, ref.col);
    EXPECT_EQ(A.val, ref.val);
}

// Exact comparison of the values, whatever the entry order; A's rows must be
// in ascending column order.
template <typename T> void expect_same_values(const Csr<T>& A, const Csr<T>& ref)
{
    ASSERT_EQ(A.n, ref.n);
    ASSERT_EQ(A.m, ref.m);
    EXPECT_EQ(dense(A), dense(ref));
    for(int i = 0; i < A.n; ++i)
    {
        EXPECT_TRUE(
            std::is_sorted(A.col.begin() + A.row_offset[i], A.col.begin() + A.row_offset[i + 1]))
            << "row " << i << " is not sorted";
    }
}

// A reference matrix of n rows and m columns without entries.
template <typename T> Csr<T> without_entries(int n, int m)
{
    Csr<T> A(n, m);
    for(int i = 0; i < n; ++i)
    {
        A.end_row();
    }
    return A;
}
} // namespace

// ---------------------------------------------------------------------------
// The backend CSR matrix of either backend

template <typename P> class matrix_csr : public TypedBackendTest<P>
{
protected:
    using T = typename P::value_type;

    std::unique_ptr<BaseMatrix<T>> make(const Csr<T>& ref)
    {
        std::unique_ptr<HostMatrixCSR<T>> host = ref.host_csr();
        return make_matrix(P::backend, Format{CSR, 1}, *host);
    }

    std::unique_ptr<BaseMatrix<T>> empty() { return empty_matrix<T>(P::backend, Format{CSR, 1}); }
};

using matrix_csr_cases = testing::Types<VQ_HA(float), VQ_HA(double)>;
TYPED_TEST_SUITE(matrix_csr, matrix_csr_cases, TypedName);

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
    Csr<T> unsorted = ref;
    for(int i = 0; i < ref.n; ++i)
    {
        std::reverse(unsorted.col.begin() + ref.row_offset[i],
                     unsorted.col.begin() + ref.row_offset[i + 1]);
        std::reverse(unsorted.val.begin() + ref.row_offset[i],
                     unsorted.val.begin() + ref.row_offset[i + 1]);
    }

    auto A = this->make(unsorted);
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

// Direct triangular solves: the matrix holds the factor data itself.

namespace
{
// The tolerance of the factorizations and direct solves.
template <typename T> double factor_tol()
{
    return std::is_same<T, float>::value ? 1e-5 : 1e-12;
}

// The tolerance of the iterative solves after a bounded number of sweeps.
template <typename T> double iterative_tol()
{
    return std::is_same<T, float>::value ? 1e-5 : 1e-10;
}

// The row-major transpose of the n x n D.
template <typename T> std::vector<T> transpose_dense(const std::vector<T>& D, int n)
{
    std::vector<T> Dt(D.size());
    for(int i = 0; i < n; ++i)
    {
        for(int j = 0; j < n; ++j)
        {
            Dt[j * n + i] = D[i * n + j];
        }
    }
    return Dt;
}

// 1 / D(i, i) for every row of the n x n D.
template <typename T> std::vector<T> inverse_of_diagonal(const std::vector<T>& D, int n)
{
    std::vector<T> inv(n);
    for(int i = 0; i < n; ++i)
    {
        inv[i] = T(1) / D[i * n + i];
    }
    return inv;
}
} // namespace

TYPED_TEST(matrix_csr, lu_solve)
{
    using T = typename TypeParam::value_type;
    const Backend backend = TypeParam::backend;

    const Csr<T> ref = dominant<T>(8);
    const int n = ref.n;
    const std::vector<T> b = rhs<T>(n);
    const std::vector<T> D = dense(ref);

    auto A = this->make(ref);
    ASSERT_NE(A, nullptr);
    auto in = make_vector(backend, b);
    auto out = make_vector(backend, std::vector<T>(n, T(0)));

    A->LUAnalyse();
    ASSERT_TRUE(A->LUSolve(*in, out.get()));
    A->LUAnalyseClear();

    expect_near(values_of(*out), upper_solve(D, n, lower_solve(D, n, b, true), false),
                factor_tol<T>());
}

TYPED_TEST(matrix_csr, ll_solve)
{
    using T = typename TypeParam::value_type;
    const Backend backend = TypeParam::backend;

    const Csr<T> L = filtered(spd<T>(8), [](int i, int j, T) { return j <= i; });
    const int n = L.n;
    const std::vector<T> b = rhs<T>(n);
    const std::vector<T> D = dense(L);
    const std::vector<T> expected
        = upper_solve(transpose_dense(D, n), n, lower_solve(D, n, b, false), false);

    auto A = this->make(L);
    ASSERT_NE(A, nullptr);
    auto in = make_vector(backend, b);
    auto inv = make_vector(backend, inverse_of_diagonal(D, n));

    A->LLAnalyse();

    auto out = make_vector(backend, std::vector<T>(n, T(0)));
    ASSERT_TRUE(A->LLSolve(*in, out.get()));
    expect_near(values_of(*out), expected, factor_tol<T>());

    auto out_inv = make_vector(backend, std::vector<T>(n, T(0)));
    ASSERT_TRUE(A->LLSolve(*in, *inv, out_inv.get()));
    expect_near(values_of(*out_inv), expected, factor_tol<T>());

    A->LLAnalyseClear();
}

TYPED_TEST(matrix_csr, triangular_solves)
{
    using T = typename TypeParam::value_type;
    const Backend backend = TypeParam::backend;

    const Csr<T> ref = dominant<T>(8);
    const int n = ref.n;
    const std::vector<T> b = rhs<T>(n);
    const std::vector<T> D = dense(ref);

    auto A = this->make(ref);
    ASSERT_NE(A, nullptr);
    auto in = make_vector(backend, b);

    for(bool unit : {false, true})
    {
        SCOPED_TRACE(unit ? "unit diagonal" : "diagonal of the matrix");
        auto out = make_vector(backend, std::vector<T>(n, T(0)));

        A->LAnalyse(unit);
        EXPECT_OR_NEXT(A->LSolve(*in, out.get()));
        A->LAnalyseClear();
        expect_near(values_of(*out), lower_solve(D, n, b, unit), factor_tol<T>());

        // Into the vector that holds the lower solve's result.
        A->UAnalyse(unit);
        EXPECT_OR_NEXT(A->USolve(*in, out.get()));
        A->UAnalyseClear();
        expect_near(values_of(*out), upper_solve(D, n, b, unit), factor_tol<T>());
    }
}

// Iterative triangular solves: 100 sweeps at most, tolerance 1e-14.

TYPED_TEST(matrix_csr, iterative_triangular_solves)
{
    using T = typename TypeParam::value_type;
    const Backend backend = TypeParam::backend;
    const int max_iter = 100;
    const double tol = 1e-14;

    const Csr<T> ref = dominant<T>(8);
    const int n = ref.n;
    const std::vector<T> b = rhs<T>(n);
    const std::vector<T> D = dense(ref);

    auto A = this->make(ref);
    ASSERT_NE(A, nullptr);
    auto in = make_vector(backend, b);
    auto out = make_vector(backend, std::vector<T>(n, T(0)));

    A->ItLUAnalyse();
    ASSERT_TRUE(A->ItLUSolve(max_iter, tol, true, *in, out.get()));
    A->ItLUAnalyseClear();
    expect_near(values_of(*out), upper_solve(D, n, lower_solve(D, n, b, true), false),
                iterative_tol<T>());

    for(bool unit : {false, true})
    {
        SCOPED_TRACE(unit ? "unit diagonal" : "diagonal of the matrix");

        out = make_vector(backend, std::vector<T>(n, T(0)));
        A->ItLAnalyse(unit);
        EXPECT_OR_NEXT(A->ItLSolve(max_iter, tol, true, *in, out.get()));
        A->ItLAnalyseClear();
        expect_near(values_of(*out), lower_solve(D, n, b, unit), iterative_tol<T>());

        out = make_vector(backend, std::vector<T>(n, T(0)));
        A->ItUAnalyse(unit);
        EXPECT_OR_NEXT(A->ItUSolve(max_iter, tol, true, *in, out.get()));
        A->ItUAnalyseClear();
        expect_near(values_of(*out), upper_solve(D, n, b, unit), iterative_tol<T>());
    }
}

TYPED_TEST(matrix_csr, iterative_lu_solve_of_an_upper_triangular_matrix)
{
    using T = typename TypeParam::value_type;
    const Backend backend = TypeParam::backend;

    const Csr<T> U = filtered(dominant<T>(8), [](int i, int j, T) { return j >= i; });
    ASSERT_EQ(U.nnz(), 18);
    const std::vector<T> b = rhs<T>(U.n);

    auto A = this->make(U);
    ASSERT_NE(A, nullptr);
    auto in = make_vector(backend, b);
    auto out = make_vector(backend, std::vector<T>(U.n, T(0)));

    A->ItLUAnalyse();
    ASSERT_TRUE(A->ItLUSolve(100, 1e-14, true, *in, out.get()));
    A->ItLUAnalyseClear();

    // Without strictly lower entries the unit lower factor is the identity.
    expect_near(values_of(*out), upper_solve(dense(U), U.n, b, false), iterative_tol<T>());
}

TYPED_TEST(matrix_csr, iterative_ll_solve)
{
    using T = typename TypeParam::value_type;
    const Backend backend = TypeParam::backend;

    const Csr<T> L = filtered(spd<T>(8), [](int i, int j, T) { return j <= i; });
    const int n = L.n;
    const std::vector<T> b = rhs<T>(n);
    const std::vector<T> D = dense(L);
    const std::vector<T> expected
        = upper_solve(transpose_dense(D, n), n, lower_solve(D, n, b, false), false);

    auto A = this->make(L);
    ASSERT_NE(A, nullptr);
    auto in = make_vector(backend, b);
    auto inv = make_vector(backend, inverse_of_diagonal(D, n));

    A->ItLLAnalyse();

    auto out = make_vector(backend, std::vector<T>(n, T(0)));
    ASSERT_TRUE(A->ItLLSolve(100, 1e-14, true, *in, out.get()));
    expect_near(values_of(*out), expected, iterative_tol<T>());

    auto out_inv = make_vector(backend, std::vector<T>(n, T(0)));
    ASSERT_TRUE(A->ItLLSolve(100, 1e-14, true, *in, *inv, out_inv.get()));
    expect_near(values_of(*out_inv), expected, iterative_tol<T>());

    A->ItLLAnalyseClear();
}

// Incomplete factorizations in place

TYPED_TEST(matrix_csr, ilu0_factorize)
{
    using T = typename TypeParam::value_type;

    const Csr<T> ref = dominant<T>(8);
    auto A = this->make(ref);
    ASSERT_NE(A, nullptr);
    ASSERT_TRUE(A->ILU0Factorize());

    expect_near(csr_of(*A), ilu0(ref), factor_tol<T>());
}

TYPED_TEST(matrix_csr, ic_factorize)
{
    using T = typename TypeParam::value_type;

    const Csr<T> ref = spd<T>(8);
    const Csr<T> L = ic0(ref);

    auto A = this->make(ref);
    ASSERT_NE(A, nullptr);
    auto inv_diag = make_vector(TypeParam::backend, std::vector<T>(ref.n, T(0)));
    ASSERT_TRUE(A->ICFactorize(inv_diag.get()));

    // The upper triangle is neither read nor written: only the factor is compared.
    expect_near(filtered(csr_of(*A), [](int i, int j, T) { return j <= i; }), L, factor_tol<T>());
    expect_near(values_of(*inv_diag), inverse_of_diagonal(dense(L), ref.n), factor_tol<T>());
}

TYPED_TEST(matrix_csr, ilut_factorize_without_dropping)
{
    using T = typename TypeParam::value_type;

    SKIP_UNLESS_NATIVE(TypeParam::backend, "ILUTFactorize");

    const Csr<T> ref = dominant<T>(8);
    auto A = this->make(ref);
    ASSERT_NE(A, nullptr);
    ASSERT_TRUE(A->ILUTFactorize(0.0, ref.n));

    // (unit lower factor) (upper factor), read from the one stored matrix.
    const int n = ref.n;
    const std::vector<T> LU = dense(csr_of(*A));
    std::vector<T> product(n * n, T(0));
    for(int i = 0; i < n; ++i)
    {
        for(int j = 0; j < n; ++j)
        {
            for(int k = 0; k <= std::min(i, j); ++k)
            {
                const T l = (k == i) ? T(1) : LU[i * n + k];
                product[i * n + j] += l * LU[k * n + j];
            }
        }
    }
    expect_near(product, dense(ref), factor_tol<T>());
}

TYPED_TEST(matrix_csr, ilup_factorize_numeric)
{
    using T = typename TypeParam::value_type;
    const Backend backend = TypeParam::backend;

    SKIP_UNLESS_NATIVE(backend, "ILUpFactorizeNumeric");

    const Csr<T> ref = dominant<T>(8);
    for(int p : {1, 2, 8})
    {
        SCOPED_TRACE("level " + std::to_string(p));

        HostMatrixCSR<T> host_structure(descriptor());
        host_structure.CopyFrom(*ref.host_csr());
        EXPECT_OR_NEXT(host_structure.SymbolicPower(p + 1));

        auto structure = make_matrix(backend, Format{CSR, 1}, host_structure);
        EXPECT_OR_NEXT(structure != nullptr);
        auto A = this->make(ref);
        EXPECT_OR_NEXT(A != nullptr);
        EXPECT_OR_NEXT(A->ILUpFactorizeNumeric(p, *structure));

        expect_near(csr_of(*A), ilup(ref, p), factor_tol<T>());
    }
}

// ---------------------------------------------------------------------------
// Iterative ILU(0) of either backend, for every algorithm

namespace
{
std::string itilu0_algorithm_name(_itilu0_alg alg)
{
    static const char* const names[]
        = {"Default", "AsyncInPlace", "AsyncSplit", "SyncSplit", "SyncSplitFusion"};
    return alg < sizeof(names) / sizeof(names[0]) ? names[alg] : "unknown";
}
} // namespace

class matrix_csr_itilu0 : public testing::TestWithParam<std::tuple<Backend, _itilu0_alg>>
{
protected:
    void SetUp() override
    {
        if(std::get<0>(GetParam()) == Backend::Accelerator && !available(Backend::Accelerator))
        {
            if(torq_device_present())
            {
                FAIL() << "a TORQ device is present, but the accelerator is not initialized";
            }
            GTEST_SKIP() << "no accelerator available";
        }
    }
};

TEST_P(matrix_csr_itilu0, converges_to_the_ilu0)
{
    const Backend backend = std::get<0>(GetParam());

    for_each_type<testing::Types<float, double>>([&](auto tag) {
        using T = typename decltype(tag)::type;
        const double tol = iterative_tol<T>();

        auto checks = [&] {
            const Csr<T> ref = dominant<T>(8);
            auto A = make_matrix<T>(backend, Format{CSR, 1}, *ref.host_csr());
            ASSERT_NE(A, nullptr);

            int niter = -1;
            ASSERT_TRUE(A->ItILU0Factorize(std::get<1>(GetParam()), 0, 200, 1e-14, &niter, nullptr));
            expect_near(csr_of(*A), ilu0(ref), tol);
        };

        if(backend == Backend::Accelerator && std::get<1>(GetParam()) == AsyncSplit)
        {
            if(!run_known_bugs())
            {
                GTEST_SKIP() << "known bug: "
                             << "lattix_csritilu0_compute with async_split and no options does not "
                                "return for 20 or more iterations";
            }
            expect_in_child(checks, 60);
            return;
        }
        checks();
    });
}

TEST_P(matrix_csr_itilu0, records_the_convergence_history)
{
    const Backend backend = std::get<0>(GetParam());

    for_each_type<testing::Types<float, double>>([&](auto tag) {
        using T = typename decltype(tag)::type;

        const Csr<T> ref = dominant<T>(8);
        auto A = make_matrix<T>(backend, Format{CSR, 1}, *ref.host_csr());
        ASSERT_NE(A, nullptr);

        const int option = StoppingCriteria | ComputeNrmResidual | ConvergenceHistory;
        const int max_iter = 200;
        const double untouched = -1.0;
        int niter = -1;
        std::vector<double> history(2 * max_iter, untouched);

        ASSERT_TRUE(A->ItILU0Factorize(
            std::get<1>(GetParam()), option, max_iter, 1e-14, &niter, history.data()));
        expect_near(csr_of(*A), ilu0(ref), iterative_tol<T>());

        if(backend == Backend::Host)
        {
            EXPECT_EQ(niter, -1);
            EXPECT_EQ(history, std::vector<double>(2 * max_iter, untouched));
            return;
        }

        ASSERT_GE(niter, 1);
        ASSERT_LE(niter, max_iter);
        for(int i = niter; i < 2 * niter; ++i)
        {
            EXPECT_TRUE(std::isfinite(history[i])) << "residual norm " << i - niter;
            EXPECT_GE(history[i], 0.0) << "residual norm " << i - niter;
        }
        EXPECT_GT(history[niter], 0.0) << "the first residual norm";
        EXPECT_LE(history[2 * niter - 1], history[niter]) << "the last residual norm";
        for(int i = 2 * niter; i < 2 * max_iter; ++i)
        {
            EXPECT_EQ(history[i], untouched) << "at " << i;
        }
    });
}

INSTANTIATE_TEST_SUITE_P(
    backends,
    matrix_csr_itilu0,
    testing::Combine(testing::Values(Backend::Host, Backend::Accelerator),
                     testing::Values(Default, AsyncInPlace, AsyncSplit, SyncSplit, SyncSplitFusion)),
    [](const testing::TestParamInfo<std::tuple<Backend, _itilu0_alg>>& info) {
        return backend_name(std::get<0>(info.param)) + "_"
               + itilu0_algorithm_name(std::get<1>(info.param));
    });

// ---------------------------------------------------------------------------
// The host CSR matrix ends the program for a row without a diagonal

namespace
{
// Row 1 has no diagonal entry: either an entry right of it or none after the left one.
std::unique_ptr<HostMatrixCSR<double>> without_diagonal_in_row_1(double upper)
{
    const std::vector<double> D = {4, -1, 0, -1, 0, upper, 0, upper, 4};
    return from_dense(3, 3, D).host_csr();
}
} // namespace

TEST(host_matrix_csr_DeathTest, ic_factorize_of_a_row_without_a_diagonal_ends_the_program)
{
    for(double upper : {-1.0, 0.0})
    {
        SCOPED_TRACE(upper != 0.0 ? "an entry above the diagonal" : "only an entry below it");
        auto A = without_diagonal_in_row_1(upper);
        auto inv_diag = host_vector(std::vector<double>(3, 0.0));
        EXPECT_EXIT(
            {
                death_test_watchdog();
                stdout_to_stderr();
                A->ICFactorize(inv_diag.get());
            },
            testing::ExitedWithCode(1),
            "Fatal error - the program will be terminated.*File: [^;]*host_matrix_csr\\.cpp;");
    }
}

TEST(host_matrix_csr_DeathTest, ll_solve_of_a_row_without_a_diagonal_asserts)
{
    for(double upper : {-1.0, 0.0})
    {
        SCOPED_TRACE(upper != 0.0 ? "an entry above the diagonal" : "only an entry below it");
        auto A = without_diagonal_in_row_1(upper);
        auto in = host_vector(std::vector<double>(3, 1.0));
        auto out = host_vector(std::vector<double>(3, 0.0));
        EXPECT_EXIT(
            {
                death_test_watchdog();
                std::signal(SIGABRT, exit_on_abort);
                A->LLSolve(*in, out.get());
            },
            testing::ExitedWithCode(1),
            "col\\[diag_idx\\] == ai");
    }
}

namespace
{
// The colour count, the colour sizes and the permutation of the backend's
// multicolouring of A; the host array of the sizes is released here.
template <typename T>
void multi_coloring_of(const BaseMatrix<T>& A, Backend backend, int& num_colors,
                       std::vector<int>& sizes, std::vector<int>& p)
{
    num_colors = 0;
    int* size_colors = nullptr;
    auto perm = make_vector<int>(backend, {});
    ASSERT_TRUE(A.MultiColoring(num_colors, &size_colors, perm.get()));
    const bool have_sizes = num_colors > 0 && size_colors != nullptr;
    if(have_sizes)
    {
        sizes.assign(size_colors, size_colors + num_colors);
    }
    free_host(&size_colors);
    ASSERT_TRUE(have_sizes);
    p = values_of(*perm);
    ASSERT_TRUE(is_permutation(p));
    ASSERT_EQ(p.size(), static_cast<size_t>(A.GetM()));
}

// The rows i with p[i] < size must form a maximal independent set: every row
// is either in the set or coupled with a row of it, never both. A coupling is
// a stored off-diagonal entry of any of the given matrices.
template <typename T>
void expect_maximal_independent_set(const std::vector<Csr<T>>& couplings, const std::vector<int>& p,
                                    int size)
{
    const int n = couplings.front().n;
    ASSERT_EQ(p.size(), static_cast<size_t>(n));
    for(int i = 0; i < n; ++i)
    {
        const bool in_set = p[i] < size;
        bool coupled = false;
        for(const Csr<T>& C : couplings)
        {
            for(int32_t k = C.row_offset[i]; k < C.row_offset[i + 1]; ++k)
            {
                if(C.col[k] != i && p[C.col[k]] < size)
                {
                    coupled = true;
                }
            }
        }
        EXPECT_NE(in_set, coupled) << "row " << i;
    }
}
} // namespace

TYPED_TEST(matrix_csr, cmk_and_rcmk_reduce_the_bandwidth)
{
    using T = typename TypeParam::value_type;

    // The chain ends, old rows 0 and 11, become rows 0 and 4.
    const std::vector<int> scramble = {0, 11, 5, 7, 3, 9, 1, 10, 6, 2, 8, 4};
    const Csr<T> ref = permuted(Csr<T>(Tridiagonal<T>(12)), scramble);
    ASSERT_GT(bandwidth(ref), 1);

    auto A = this->make(ref);
    ASSERT_NE(A, nullptr);

    // Numbering from row 0, a chain end, lays the chain along the diagonal.
    for(const std::string name : {"CMK", "RCMK"})
    {
        SCOPED_TRACE(name);
        SKIP_UNLESS_NATIVE(TypeParam::backend, name);

        auto perm = make_vector<int>(TypeParam::backend, {});
        // clang-format off
        EXPECT_OR_NEXT(name == "CMK" ? A->CMK(perm.get()) : A->RCMK(perm.get()));
        // clang-format on
        const std::vector<int> p = values_of(*perm);
        EXPECT_OR_NEXT(is_permutation(p));
        EXPECT_OR_NEXT(p.size() == static_cast<size_t>(ref.n));
        EXPECT_EQ(bandwidth(permuted(ref, p)), 1);
    }
}

TYPED_TEST(matrix_csr, connectivity_order_sorts_the_rows_by_their_non_zeros)
{
    using T = typename TypeParam::value_type;

    SKIP_UNLESS_NATIVE(TypeParam::backend, "ConnectivityOrder");

    const Csr<T> ref = general<T>(8);
    auto A = this->make(ref);
    ASSERT_NE(A, nullptr);

    auto perm = make_vector<int>(TypeParam::backend, {});
    ASSERT_TRUE(A->ConnectivityOrder(perm.get()));
    const std::vector<int> p = values_of(*perm);
    ASSERT_TRUE(is_permutation(p));
    ASSERT_EQ(p.size(), static_cast<size_t>(ref.n));

    // Rows of equal length may come in any order.
    const Csr<T> sorted = permuted(ref, p);
    for(int i = 1; i < sorted.n; ++i)
    {
        EXPECT_LE(sorted.row_offset[i] - sorted.row_offset[i - 1],
                  sorted.row_offset[i + 1] - sorted.row_offset[i])
            << "rows " << i - 1 << " and " << i;
    }
}

TYPED_TEST(matrix_csr, multi_coloring)
{
    using T = typename TypeParam::value_type;

    // Not symmetric: (0, 3) is stored, (3, 0) is not; both must be told apart.
    const Csr<T> ref = general<T>(8);
    auto A = this->make(ref);
    ASSERT_NE(A, nullptr);

    int num_colors = 0;
    std::vector<int> sizes;
    std::vector<int> p;
    ASSERT_NO_FATAL_FAILURE(multi_coloring_of(*A, TypeParam::backend, num_colors, sizes, p));
    expect_valid_coloring(ref, num_colors, sizes, p);
}

TYPED_TEST(matrix_csr, multi_coloring_of_a_matrix_with_an_isolated_row)
{
    using T = typename TypeParam::value_type;

    // Row and column 3 hold no entry at all, not even the diagonal.
    const int isolated = 3;
    const Csr<T> ref =
        filtered(general<T>(8), [&](int i, int j, T) { return i != isolated && j != isolated; });
    auto A = this->make(ref);
    ASSERT_NE(A, nullptr);

    int num_colors = 0;
    std::vector<int> sizes;
    std::vector<int> p;
    ASSERT_NO_FATAL_FAILURE(multi_coloring_of(*A, TypeParam::backend, num_colors, sizes, p));
    expect_valid_coloring(ref, num_colors, sizes, p);

    // The host takes for every row the first colour no neighbour has.
    if(TypeParam::backend == Backend::Host)
    {
        ASSERT_GE(num_colors, 1);
        EXPECT_LT(p[isolated], sizes[0]);
    }
}

TYPED_TEST(matrix_csr, maximal_independent_set)
{
    using T = typename TypeParam::value_type;

    const Csr<T> ref = spd<T>(8);
    auto A = this->make(ref);
    ASSERT_NE(A, nullptr);

    int size = 0;
    auto perm = make_vector<int>(TypeParam::backend, {});
    ASSERT_TRUE(A->MaximalIndependentSet(size, perm.get()));
    const std::vector<int> p = values_of(*perm);
    ASSERT_TRUE(is_permutation(p));
    expect_maximal_independent_set(std::vector<Csr<T>>{ref}, p, size);
}

TYPED_TEST(matrix_csr, maximal_independent_set_of_a_nonsymmetric_pattern)
{
    using T = typename TypeParam::value_type;

    // Each coupling is stored once, the set must hold in both directions:
    // a lower bidiagonal chain and the lower triangle of general(8).
    const std::vector<Csr<T>> matrices = {
        filtered(general<T>(6), [](int i, int j, T) { return j == i - 1 || j == i; }),
        filtered(general<T>(8), [](int i, int j, T) { return j <= i; }),
    };

    for(const Csr<T>& ref : matrices)
    {
        SCOPED_TRACE("n " + std::to_string(ref.n));
        auto A = this->make(ref);
        EXPECT_OR_NEXT(A != nullptr);

        int size = 0;
        auto perm = make_vector<int>(TypeParam::backend, {});
        EXPECT_OR_NEXT(A->MaximalIndependentSet(size, perm.get()));
        const std::vector<int> p = values_of(*perm);
        EXPECT_OR_NEXT(is_permutation(p));
        EXPECT_EQ(size, ref.n / 2);

        const Csr<T> At = transposed(ref);
        expect_maximal_independent_set(std::vector<Csr<T>>{ref, At}, p, size);
    }
}

TYPED_TEST(matrix_csr, zero_block_permutation)
{
    using T = typename TypeParam::value_type;

    SKIP_UNLESS_NATIVE(TypeParam::backend, "ZeroBlockPermutation");

    // Rows 2 and 5 lose their diagonal entries.
    const Csr<T> ref =
        filtered(general<T>(8), [](int i, int j, T) { return !(i == j && (i == 2 || i == 5)); });
    auto A = this->make(ref);
    ASSERT_NE(A, nullptr);

    // The vector comes sized to the matrix; every -1 must be overwritten.
    int size = -1;
    auto perm = make_vector(TypeParam::backend, std::vector<int>(ref.n, -1));
    ASSERT_TRUE(A->ZeroBlockPermutation(size, perm.get()));
    EXPECT_EQ(size, 6);
    EXPECT_EQ(values_of(*perm), (std::vector<int>{0, 1, 6, 2, 3, 7, 4, 5}));
}

TYPED_TEST(matrix_csr, symbolic_power)
{
    using T = typename TypeParam::value_type;

    SKIP_UNLESS_NATIVE(TypeParam::backend, "SymbolicPower");

    // The band of half-width p; up to p = 10 the corners stay empty.
    const Csr<T> ref = Tridiagonal<T>(24);
    for(int p = 2; p <= 10; ++p)
    {
        SCOPED_TRACE("power " + std::to_string(p));
        auto A = this->make(ref);
        EXPECT_OR_NEXT(A != nullptr);
        EXPECT_OR_NEXT(A->SymbolicPower(p));
        EXPECT_EQ(pattern(csr_of(*A)), power_pattern(ref, p));
    }
}

TYPED_TEST(matrix_csr, symbolic_and_numeric_mat_mat_mult)
{
    using T = typename TypeParam::value_type;

    SKIP_UNLESS_NATIVE(TypeParam::backend, "SymbolicMatMatMult");

    const Csr<T> a = general<T>(8);
    const Csr<T> b = transposed(a);

    auto A = this->make(a);
    auto B = this->make(b);
    ASSERT_NE(A, nullptr);
    ASSERT_NE(B, nullptr);

    // The symbolic phase sizes the empty target; every product entry is non-zero.
    auto C = this->empty();
    ASSERT_TRUE(C->SymbolicMatMatMult(*A, *B));
    ASSERT_TRUE(C->NumericMatMatMult(*A, *B));
    expect_same_values(csr_of(*C), from_dense(8, 8, dense_product(dense(a), dense(b), 8, 8, 8)));
}

TYPED_TEST(matrix_csr, create_from_map)
{
    using T = typename TypeParam::value_type;

    SKIP_UNLESS_NATIVE(TypeParam::backend, "CreateFromMap");

    const int m = 3;

    // Row r lists, in node order, the nodes mapped to r, each with value 1.
    auto restriction_of = [&](const std::vector<int>& map)
    {
        Csr<T> R(m, static_cast<int>(map.size()));
        for(int r = 0; r < m; ++r)
        {
            for(size_t i = 0; i < map.size(); ++i)
            {
                if(map[i] == r)
                {
                    R.add(static_cast<int>(i), T(1));
                }
            }
            R.end_row();
        }
        return R;
    };

    auto expect_created = [&](const std::vector<int>& map)
    {
        const int n = static_cast<int>(map.size());
        const Csr<T> restriction = restriction_of(map);
        auto v = make_vector<int>(TypeParam::backend, map);

        auto R = this->empty();
        ASSERT_TRUE(R->CreateFromMap(*v, n, m));
        expect_same(csr_of(*R), restriction);

        auto R2 = this->empty();
        auto P = this->empty();
        ASSERT_TRUE(R2->CreateFromMap(*v, n, m, P.get()));
        expect_same(csr_of(*R2), restriction);
        expect_same(csr_of(*P), transposed(restriction));
    };

    {
        SCOPED_TRACE("every node mapped");
        expect_created({0, 2, 1, 1, 0, 2, 1, 2, 0});
    }
    {
        SCOPED_TRACE("unassigned nodes");
        expect_created({0, 2, -1, 1, 0, 2, 1, -1, 0});
    }
}

TYPED_TEST(matrix_csr, copies_between_matrices_of_the_backend)
{
    using T = typename TypeParam::value_type;

    const Csr<T> ref = general<T>(8);
    const Csr<T> other = transformed(ref, [](int, int, T v) { return -v; });

    auto A = this->make(ref);
    ASSERT_NE(A, nullptr);

    const std::vector<std::pair<std::string, std::function<void(BaseMatrix<T>&)>>> copies = {
        {"CopyFrom", [&](BaseMatrix<T>& B) { B.CopyFrom(*A); }},
        {"CopyFromAsync", [&](BaseMatrix<T>& B) { B.CopyFromAsync(*A); }},
        {"CopyTo", [&](BaseMatrix<T>& B) { A->CopyTo(&B); }},
        {"CopyToAsync", [&](BaseMatrix<T>& B) { A->CopyToAsync(&B); }},
    };

    for(const auto& copy : copies)
    {
        SCOPED_TRACE(copy.first);

        // Into a matrix without entries: it takes the source's sizes.
        auto B = this->empty();
        copy.second(*B);
        _velquin_sync();
        expect_same(csr_of(*B), ref);

        // Into a matrix of the same pattern: only the values change.
        auto C = this->make(other);
        EXPECT_OR_NEXT(C != nullptr);
        copy.second(*C);
        _velquin_sync();
        expect_same(csr_of(*C), ref);
    }
}

TYPED_TEST(matrix_csr, leave_copy_and_set_the_backend_arrays)
{
    using T = typename TypeParam::value_type;

    const Csr<T> ref = general<T>(8);
    const Csr<T> negated = transformed(ref, [](int, int, T v) { return -v; });

    auto A = this->make(ref);
    ASSERT_NE(A, nullptr);

    int* row_offset = nullptr;
    int* col = nullptr;
    T* val = nullptr;
    A->LeaveDataPtrCSR(&row_offset, &col, &val);

    // The arrays live in the backend's memory: a test that stops early hands
    // them to a matrix of the backend, which releases them.
    bool handed_over = false;
    auto release = [&](void*)
    {
        if(!handed_over && row_offset != nullptr && col != nullptr && val != nullptr)
        {
            auto sink = this->empty();
            sink->SetDataPtrCSR(&row_offset, &col, &val, ref.nnz(), ref.n, ref.m);
        }
    };
    std::unique_ptr<void, decltype(release)> guard(&handed_over, release);

    ASSERT_NE(row_offset, nullptr);
    ASSERT_NE(col, nullptr);
    ASSERT_NE(val, nullptr);
    EXPECT_EQ(A->GetM(), 0);
    EXPECT_EQ(A->GetN(), 0);
    EXPECT_EQ(A->GetNnz(), 0);

    auto B = this->empty();
    B->AllocateCSR(ref.nnz(), ref.n, ref.m);
    B->CopyFromCSR(row_offset, col, val);
    expect_same(csr_of(*B), ref);

    auto N = this->make(negated);
    ASSERT_NE(N, nullptr);
    N->CopyToCSR(row_offset, col, val);

    // From here on C owns the arrays.
    auto C = this->empty();
    C->SetDataPtrCSR(&row_offset, &col, &val, ref.nnz(), ref.n, ref.m);
    handed_over = true;
    expect_same(csr_of(*C), negated);
}

TYPED_TEST(matrix_csr, copy_from_host_arrays)
{
    using T = typename TypeParam::value_type;

    const Csr<T> ref = general<T>(8);
    auto A = this->empty();
    A->CopyFromHostCSR(ref.row_offset.data(), ref.col.data(), ref.val.data(), ref.nnz(), ref.n,
                       ref.m);
    expect_same(csr_of(*A), ref);
}

TYPED_TEST(matrix_csr, key)
{
    using T = typename TypeParam::value_type;
    SKIP_UNLESS_NATIVE(TypeParam::backend, "Key");

    const Csr<T> ref = general<T>(8);
    auto A = this->make(ref);
    ASSERT_NE(A, nullptr);

    int64_t row_key = 0;
    int64_t col_key = 0;
    int64_t val_key = 0;
    ASSERT_TRUE(A->Key(row_key, col_key, val_key));

    int64_t row_again = 0;
    int64_t col_again = 0;
    int64_t val_again = 0;
    ASSERT_TRUE(A->Key(row_again, col_again, val_again));
    EXPECT_EQ(row_again, row_key);
    EXPECT_EQ(col_again, col_key);
    EXPECT_EQ(val_again, val_key);

    // Each key follows its own array only.
    ASSERT_TRUE(A->Scale(2.0));
    ASSERT_TRUE(A->Key(row_again, col_again, val_again));
    EXPECT_EQ(row_again, row_key);
    EXPECT_EQ(col_again, col_key);
    EXPECT_NE(val_again, val_key);

    auto At = this->make(transposed(ref));
    ASSERT_NE(At, nullptr);
    ASSERT_TRUE(At->Key(row_again, col_again, val_again));
    EXPECT_NE(col_again, col_key);
}

TYPED_TEST(matrix_csr, write_and_read_files)
{
    using T = typename TypeParam::value_type;

    const Csr<T> ref = banded_with_gaps<T>(9);
    for(const std::string format : {"CSR", "LXIO"})
    {
        SCOPED_TRACE(format);
        SKIP_UNLESS_NATIVE(TypeParam::backend, "WriteFile" + format);
        SKIP_UNLESS_NATIVE(TypeParam::backend, "ReadFile" + format);
        const std::string file = temp_file(format);
        const bool csr = format == "CSR";

        auto A = this->make(ref);
        EXPECT_OR_NEXT(A != nullptr);
        EXPECT_OR_NEXT(csr ? A->WriteFileCSR(file) : A->WriteFileLXIO(file));

        // The empty matrix takes its size from the file.
        auto B = this->empty();
        EXPECT_TRUE(csr ? B->ReadFileCSR(file) : B->ReadFileLXIO(file));
        expect_same(csr_of(*B), ref);
        std::remove(file.c_str());
    }
}

TYPED_TEST(matrix_csr, file_errors_return_false)
{
    using T = typename TypeParam::value_type;

    const Csr<T> ref = banded_with_gaps<T>(9);
    for(const std::string format : {"CSR", "LXIO"})
    {
        SCOPED_TRACE(format);
        SKIP_UNLESS_NATIVE(TypeParam::backend, "WriteFile" + format);
        SKIP_UNLESS_NATIVE(TypeParam::backend, "ReadFile" + format);
        const std::string file = temp_file(format);
        const bool csr = format == "CSR";

        auto A = this->make(ref);
        EXPECT_OR_NEXT(A != nullptr);
        auto B = this->empty();

        std::remove(file.c_str());
        EXPECT_FALSE(csr ? B->ReadFileCSR(file) : B->ReadFileLXIO(file)) << "missing file";

        const std::string unwritable = testing::TempDir() + "no/such/directory/file";
        EXPECT_FALSE(csr ? A->WriteFileCSR(unwritable) : A->WriteFileLXIO(unwritable))
            << "unwritable path";

        // Shorter than the lattixio header, and not the binary CSR header line.
        {
            std::ofstream out(file);
            out << "not a matrix\n";
        }
        EXPECT_FALSE(csr ? B->ReadFileCSR(file) : B->ReadFileLXIO(file)) << "malformed file";
        std::remove(file.c_str());
    }
}

// An operation that the backend's CSR matrix lacks must answer false and
// leave the matrix, its outputs and the file system as they were.
TYPED_TEST(matrix_csr, unimplemented_operations_return_false_and_change_nothing)
{
    using T = typename TypeParam::value_type;
    const Backend backend = TypeParam::backend;

    const Csr<T> ref = general<T>(8);
    const std::string file = temp_file("matrix");

    // Valid files holding ref: a read that took place would leave the same
    // matrix, so only the result tells.
    ASSERT_TRUE(ref.host_csr()->WriteFileCSR(file + ".CSR"));
    ASSERT_TRUE(ref.host_csr()->WriteFileLXIO(file + ".LXIO"));

    auto other = this->make(ref);
    ASSERT_NE(other, nullptr);

    // One entry, where the matrix has eight rows: neither resized nor filled.
    auto untouched_perm = [&](const std::function<bool(BaseVector<int>*)>& f)
    {
        auto perm = make_vector<int>(backend, {-7});
        const bool native = f(perm.get());
        EXPECT_EQ(values_of(*perm), std::vector<int>{-7});
        return native;
    };

    auto no_file = [](const std::string& name, bool native)
    {
        EXPECT_FALSE(std::ifstream(name).good()) << name << " was written";
        std::remove(name.c_str());
        return native;
    };

    // Outputs start at -7, so that any value written, even 0, shows.
    const std::vector<std::pair<std::string, std::function<bool(BaseMatrix<T>&)>>> operations = {
        {"Gershgorin",
         [](BaseMatrix<T>& A)
         {
             T lambda_min = T(-7);
             T lambda_max = T(-7);
             const bool native = A.Gershgorin(lambda_min, lambda_max);
             EXPECT_EQ(lambda_min, -7);
             EXPECT_EQ(lambda_max, -7);
             return native;
         }},
        {"ReplaceRowVector", [&](BaseMatrix<T>& A)
         { return A.ReplaceRowVector(3, *make_vector(backend, std::vector<T>(ref.n, T(1)))); }},
        {"ILUTFactorize", [&](BaseMatrix<T>& A) { return A.ILUTFactorize(0, ref.n); }},
        {"ILUpFactorizeNumeric",
         [&](BaseMatrix<T>& A) { return A.ILUpFactorizeNumeric(1, *other); }},
        {"CMK", [&](BaseMatrix<T>& A)
         { return untouched_perm([&](BaseVector<int>* p) { return A.CMK(p); }); }},
        {"RCMK", [&](BaseMatrix<T>& A)
         { return untouched_perm([&](BaseVector<int>* p) { return A.RCMK(p); }); }},
        {"ConnectivityOrder", [&](BaseMatrix<T>& A)
         { return untouched_perm([&](BaseVector<int>* p) { return A.ConnectivityOrder(p); }); }},
        {"ZeroBlockPermutation",
         [&](BaseMatrix<T>& A)
         {
             int size = -7;
             const bool native = untouched_perm([&](BaseVector<int>* p)
                                                { return A.ZeroBlockPermutation(size, p); });
             EXPECT_EQ(size, -7);
             return native;
         }},
        {"SymbolicPower", [](BaseMatrix<T>& A) { return A.SymbolicPower(2); }},
        {"SymbolicMatMatMult",
         [&](BaseMatrix<T>& A) { return A.SymbolicMatMatMult(*other, *other); }},
        {"CreateFromMap", [&](BaseMatrix<T>& A)
         { return A.CreateFromMap(*make_vector(backend, std::vector<int>(ref.n, 0)), ref.n, 1); }},
        {"Key",
         [](BaseMatrix<T>& A)
         {
             int64_t row_key = -7;
             int64_t col_key = -7;
             int64_t val_key = -7;
             const bool native = A.Key(row_key, col_key, val_key);
             EXPECT_EQ(row_key, -7);
             EXPECT_EQ(col_key, -7);
             EXPECT_EQ(val_key, -7);
             return native;
         }},
        {"WriteFileCSR",
         [&](BaseMatrix<T>& A) { return no_file(file + ".out", A.WriteFileCSR(file + ".out")); }},
        {"WriteFileLXIO",
         [&](BaseMatrix<T>& A) { return no_file(file + ".out", A.WriteFileLXIO(file + ".out")); }},
        {"ReadFileCSR", [&](BaseMatrix<T>& A) { return A.ReadFileCSR(file + ".CSR"); }},
        {"ReadFileLXIO", [&](BaseMatrix<T>& A) { return A.ReadFileLXIO(file + ".LXIO"); }},
    };

    int run = 0;
    for(const auto& operation : operations)
    {
        if(is_native(backend, operation.first))
        {
            continue;
        }
        SCOPED_TRACE(operation.first);
        auto A = this->make(ref);
        EXPECT_OR_NEXT(A != nullptr);
        EXPECT_FALSE(operation.second(*A));
        expect_same(csr_of(*A), ref);
        ++run;
    }

    std::remove((file + ".CSR").c_str());
    std::remove((file + ".LXIO").c_str());
    if(run == 0)
    {
        GTEST_SKIP() << "every operation is implemented";
    }
}

// ---------------------------------------------------------------------------
// The host CSR matrix on its own

template <typename P> class host_matrix_csr : public TypedBackendTest<P>
{
};

using host_matrix_csr_cases = testing::Types<VQ_H(float), VQ_H(double)>;
TYPED_TEST_SUITE(host_matrix_csr, host_matrix_csr_cases, TypedName);

TYPED_TEST(host_matrix_csr, check_accepts_valid_and_unsorted_matrices)
{
    using T = typename TypeParam::value_type;

    Csr<T> ref = general<T>(8);
    EXPECT_TRUE(ref.host_csr()->Check());

    // Row 0 lists column 1 before column 0: only a warning.
    std::swap(ref.col[0], ref.col[1]);
    std::swap(ref.val[0], ref.val[1]);
    EXPECT_TRUE(ref.host_csr()->Check());

    // An empty last row is valid.
    Csr<T> trailing(3, 3);
    trailing.add(0, T(1));
    trailing.add(2, T(2));
    trailing.end_row();
    trailing.add(1, T(3));
    trailing.end_row();
    trailing.end_row();
    EXPECT_TRUE(trailing.host_csr()->Check());
}

TYPED_TEST(host_matrix_csr, check_rejects_invalid_column_indices)
{
    using T = typename TypeParam::value_type;

    // Row 0 holds column 0 twice, in adjacent entries.
    Csr<T> duplicate = general<T>(8);
    duplicate.col[1] = duplicate.col[0];
    EXPECT_FALSE(duplicate.host_csr()->Check());

    Csr<T> negative = general<T>(8);
    negative.col[0] = -1;
    EXPECT_FALSE(negative.host_csr()->Check());

    // One past the last column.
    Csr<T> outside = general<T>(8);
    outside.col.back() = outside.m;
    EXPECT_FALSE(outside.host_csr()->Check());
}

TYPED_TEST(host_matrix_csr, check_rejects_invalid_row_offsets_and_values)
{
    using T = typename TypeParam::value_type;

    Csr<T> negative_offset = general<T>(8);
    negative_offset.row_offset[1] = -1;
    EXPECT_FALSE(negative_offset.host_csr()->Check());

    Csr<T> offset_past_the_end = general<T>(8);
    offset_past_the_end.row_offset[1] = static_cast<int32_t>(offset_past_the_end.col.size()) + 1;
    EXPECT_FALSE(offset_past_the_end.host_csr()->Check());

    // The first entry of row 1.
    for(T v : {std::numeric_limits<T>::quiet_NaN(), std::numeric_limits<T>::infinity()})
    {
        Csr<T> A = general<T>(8);
        A.val[3] = v;
        EXPECT_FALSE(A.host_csr()->Check()) << "value " << v;
    }

    Csr<T> A = general<T>(8);
    A.val[3] = -std::numeric_limits<T>::infinity();
    EXPECT_FALSE(A.host_csr()->Check());
}

TYPED_TEST(host_matrix_csr, check_accepts_matrices_without_entries)
{
    using T = typename TypeParam::value_type;

    for(const auto& size : std::vector<std::pair<int, int>>{{0, 0}, {4, 4}, {0, 3}, {3, 0}})
    {
        SCOPED_TRACE(std::to_string(size.first) + " x " + std::to_string(size.second));
        HostMatrixCSR<T> A(descriptor());
        A.AllocateCSR(0, size.first, size.second);
        EXPECT_TRUE(A.Check());
    }

    HostMatrixCSR<T> unallocated(descriptor());
    EXPECT_TRUE(unallocated.Check());
}

template <typename P> class host_matrix_csr_values : public TypedBackendTest<P>
{
};

using host_matrix_csr_values_cases =
    testing::Types<VQ_H(float), VQ_H(double), VQ_H(std::complex<float>),
                   VQ_H(std::complex<double>)>;
TYPED_TEST_SUITE(host_matrix_csr_values, host_matrix_csr_values_cases, TypedName);

TYPED_TEST(host_matrix_csr_values, check_accepts_zeros_and_rejects_nan_and_infinity)
{
    using T = typename TypeParam::value_type;
    using R = decltype(std::abs(T(0)));

    // Entry 1 is a stored zero.
    Csr<T> A(2, 2);
    A.add(0, T(1));
    A.add(1, T(0));
    A.end_row();
    A.add(1, T(2));
    A.end_row();
    EXPECT_TRUE(A.host_csr()->Check());

    const R inf = std::numeric_limits<R>::infinity();
    const R nan = std::numeric_limits<R>::quiet_NaN();
    std::vector<T> rejected = {T(inf), T(-inf), T(nan)};
    if constexpr(is_complex<T>::value)
    {
        rejected.push_back(T(0, inf));
        rejected.push_back(T(0, -inf));
        rejected.push_back(T(0, nan));
    }

    for(const T& v : rejected)
    {
        Csr<T> B = A;
        B.val[1] = v;
        EXPECT_FALSE(B.host_csr()->Check()) << "value " << v;
    }
}

TYPED_TEST(host_matrix_csr, info_names_the_class)
{
    using T = typename TypeParam::value_type;

    HostMatrixCSR<T> A(descriptor());
    EXPECT_NE(logged([&] { A.Info(); }).find("HostMatrixCSR"), std::string::npos);
}

TYPED_TEST(host_matrix_csr, copies_of_matrices_without_entries)
{
    using T = typename TypeParam::value_type;

    // Without entries the column and value targets may be null.
    HostMatrixCSR<T> A(descriptor());
    A.AllocateCSR(0, 4, 4);
    std::vector<int32_t> row_offset(5, -1);
    A.CopyToCSR(row_offset.data(), nullptr, nullptr);
    EXPECT_EQ(row_offset, std::vector<int32_t>(5, 0));

    HostMatrixCSR<T> unallocated(descriptor());
    HostMatrixCSR<T> B(descriptor());
    B.CopyFrom(unallocated);
    EXPECT_EQ(B.GetM(), 0);
    EXPECT_EQ(B.GetN(), 0);
    EXPECT_EQ(B.GetNnz(), 0);
    EXPECT_TRUE(B.Check());
}

TYPED_TEST(host_matrix_csr, transpose_of_a_matrix_without_entries_swaps_the_sizes)
{
    using T = typename TypeParam::value_type;

    HostMatrixCSR<T> A(descriptor());
    A.AllocateCSR(0, 3, 5);
    HostMatrixCSR<T> At(descriptor());

    ASSERT_TRUE(A.Transpose(&At));
    expect_same(csr_of(At), without_entries<T>(5, 3));

    ASSERT_TRUE(A.Transpose());
    expect_same(csr_of(A), without_entries<T>(5, 3));
}

TYPED_TEST(host_matrix_csr, rows_and_columns_of_a_matrix_without_entries)
{
    using T = typename TypeParam::value_type;
    const int n = 4;

    HostMatrixCSR<T> A(descriptor());
    A.AllocateCSR(0, n, n);

    auto v = host_vector(std::vector<T>(n, T(7)));
    ASSERT_TRUE(A.ExtractColumnVector(1, v.get()));
    EXPECT_EQ(values_of(*v), std::vector<T>(n, T(0)));

    v = host_vector(std::vector<T>(n, T(7)));
    ASSERT_TRUE(A.ExtractRowVector(1, v.get()));
    EXPECT_EQ(values_of(*v), std::vector<T>(n, T(0)));

    // The zero of the vector is not stored.
    const std::vector<T> values = {T(1), T(0), T(2), T(3)};
    ASSERT_TRUE(A.ReplaceColumnVector(1, *host_vector(values)));
    std::vector<T> D(n * n, T(0));
    for(int i = 0; i < n; ++i)
    {
        D[i * n + 1] = values[i];
    }
    expect_same(csr_of(A), from_dense(n, n, D));

    HostMatrixCSR<T> B(descriptor());
    B.AllocateCSR(0, n, n);
    ASSERT_TRUE(B.ReplaceRowVector(2, *host_vector(values)));
    std::fill(D.begin(), D.end(), T(0));
    std::copy(values.begin(), values.end(), D.begin() + 2 * n);
    expect_same(csr_of(B), from_dense(n, n, D));
}

namespace
{
// Runs its action when the scope ends, however it ends.
class ClearOnExit
{
public:
    explicit ClearOnExit(std::function<void()> action) : action_(std::move(action)) {}
    ~ClearOnExit() { action_(); }
    ClearOnExit(const ClearOnExit&) = delete;
    ClearOnExit& operator=(const ClearOnExit&) = delete;

private:
    std::function<void()> action_;
};
} // namespace

TYPED_TEST(host_matrix_csr, iterative_analyses_in_any_order_keep_their_solves)
{
    using T = typename TypeParam::value_type;
    const int it = 100;
    const double tol = iterative_tol<T>();

    const Csr<T> ref = dominant<T>(8);
    const int n = ref.n;
    const std::vector<T> b = rhs<T>(n);
    const std::vector<T> D = dense(ref);
    const std::vector<T> l = lower_solve(D, n, b, false);
    const std::vector<T> u = upper_solve(D, n, b, false);
    const std::vector<T> lu = upper_solve(D, n, lower_solve(D, n, b, true), false);

    std::unique_ptr<HostMatrixCSR<T>> A = ref.host_csr();
    auto in = host_vector(b);

    auto expect_solves = [&](bool lower, const std::vector<T>& expected) {
        auto out = host_vector(std::vector<T>(n, T(0)));
        ASSERT_TRUE(lower ? A->ItLSolve(it, 0.0, false, *in, out.get())
                          : A->ItUSolve(it, 0.0, false, *in, out.get()));
        expect_near(values_of(*out), expected, tol);
    };

    {
        SCOPED_TRACE("U after L");
        A->ItLAnalyse(true);
        A->ItUAnalyse(false);
        A->ItLAnalyse(false);
        expect_solves(true, l);
        expect_solves(false, u);
        A->ItLAnalyseClear();
    }
    {
        SCOPED_TRACE("L after U");
        A->ItUAnalyse(true);
        A->ItLAnalyse(false);
        A->ItUAnalyse(false);
        expect_solves(true, l);
        expect_solves(false, u);
        A->ItUAnalyseClear();
    }
    for(bool unit : {true, false})
    {
        SCOPED_TRACE(unit ? "LU after a unit L" : "LU after L");
        A->ItLAnalyse(unit);
        A->ItLUAnalyse();
        // Cleared on every path: the next case's analysis requires it.
        const ClearOnExit clear([&] { A->ItLUAnalyseClear(); });
        auto out = host_vector(std::vector<T>(n, T(0)));
        EXPECT_OR_NEXT(A->ItLUSolve(it, 0.0, false, *in, out.get()));
        expect_near(values_of(*out), lu, tol);
    }

    const Csr<T> L = filtered(spd<T>(8), [](int i, int j, T) { return j <= i; });
    const std::vector<T> DL = dense(L);
    const std::vector<T> ll
        = upper_solve(transpose_dense(DL, n), n, lower_solve(DL, n, b, false), false);
    std::unique_ptr<HostMatrixCSR<T>> M = L.host_csr();
    for(bool unit : {true, false})
    {
        SCOPED_TRACE(unit ? "LL after a unit L" : "LL after L");
        M->ItLAnalyse(unit);
        M->ItLLAnalyse();
        const ClearOnExit clear([&] { M->ItLLAnalyseClear(); });
        auto out = host_vector(std::vector<T>(n, T(0)));
        EXPECT_OR_NEXT(M->ItLLSolve(it, 0.0, false, *in, out.get()));
        expect_near(values_of(*out), ll, tol);
    }
}

namespace
{
// ILU(0) on A's pattern that skips a zero pivot: the entries of its column
// keep their values and its row makes no updates.
template <typename T> Csr<T> ilu0_skipping_zero_pivots(const Csr<T>& A)
{
    const int n = A.n;
    std::vector<T> D = dense(A);
    std::vector<bool> P(D.size());
    for(size_t k = 0; k < D.size(); ++k)
    {
        P[k] = D[k] != T(0);
    }
    for(int i = 0; i < n; ++i)
    {
        for(int k = 0; k < i; ++k)
        {
            if(!P[i * n + k] || D[k * n + k] == T(0))
            {
                continue;
            }
            D[i * n + k] = D[i * n + k] / D[k * n + k];
            for(int j = k + 1; j < n; ++j)
            {
                if(P[i * n + j] && P[k * n + j])
                {
                    D[i * n + j] = D[i * n + j] - D[i * n + k] * D[k * n + j];
                }
            }
        }
    }
    return transformed(A, [&](int i, int j, T) { return D[i * n + j]; });
}
} // namespace

TYPED_TEST(host_matrix_csr, ilu0_factorize_skips_zero_pivots)
{
    using T = typename TypeParam::value_type;
    const int n = 8;

    // A stored zero pivot in row 0 and no diagonal in the last row.
    const Csr<T> ref = filtered(
        transformed(dominant<T>(n), [](int i, int j, T v) { return i == 0 && j == 0 ? T(0) : v; }),
        [&](int i, int j, T) { return i != n - 1 || j < n - 1; });
    ASSERT_EQ(1, ref.row_offset[n] - ref.row_offset[n - 1]);

    std::unique_ptr<HostMatrixCSR<T>> A = ref.host_csr();
    ASSERT_TRUE(A->ILU0Factorize());
    expect_near(csr_of(*A), ilu0_skipping_zero_pivots(ref), factor_tol<T>());
}

TYPED_TEST(host_matrix_csr, unsmoothed_aggregation_from_an_aggregate_vector)
{
    using T = typename TypeParam::value_type;

    const std::vector<int64_t> aggregates = {0, 2, -1, 1, 0, 2, 1, -1};
    Csr<T> expected(8, 3);
    for(const int64_t a : aggregates)
    {
        if(a >= 0)
        {
            expected.add(static_cast<int>(a), T(1));
        }
        expected.end_row();
    }

    const auto A = general<T>(8).host_csr();
    HostMatrixCSR<T> P(descriptor());
    ASSERT_TRUE(A->AMGUnsmoothedAggregation(*host_vector(aggregates), &P));
    expect_same(csr_of(P), expected);
}

TYPED_TEST(host_matrix_csr, rs_interpolation_truncation_without_limits_keeps_the_matrix)
{
    using T = typename TypeParam::value_type;

    const Csr<T> ref = general<T>(8);
    const std::vector<std::pair<float, int32_t>> limits_list = {{0.0f, 0}, {-1.0f, -1}};
    for(const auto& limits : limits_list)
    {
        auto A = ref.host_csr();
        EXPECT_OR_NEXT(A->RSInterpolationTruncation(limits.first, limits.second));
        expect_same(csr_of(*A), ref);
        A.reset();
    }
}

TYPED_TEST(host_matrix_csr, rs_coarsening_of_a_directed_chain)
{
    using T = typename TypeParam::value_type;

    const int n = 9;
    Csr<T> ref(n);
    for(int i = 0; i < n - 1; ++i)
    {
        ref.add(i, T(2));
        ref.add(i + 1, T(-1));
        ref.end_row();
    }
    ref.add(0, T(1));
    ref.add(8, T(2));
    ref.end_row();

    const auto A = ref.host_csr();
    HostVector<int> cf(descriptor());
    HostVector<bool> S(descriptor());
    ASSERT_TRUE(A->RSCoarsening(0.25f, &cf, &S));

    const std::vector<bool> strong = rs_strength(ref, 0.25);
    EXPECT_EQ(values_of(S), strong);

    const std::vector<int> c = values_of(cf);
    ASSERT_EQ(c.size(), static_cast<size_t>(n));
    EXPECT_EQ(c[n - 1], 2);
    for(int i = 0; i < n; ++i)
    {
        ASSERT_TRUE(c[i] == 1 || c[i] == 2) << "node " << i << ": " << c[i];
        if(i < n - 1 && c[i] == 2)
        {
            EXPECT_EQ(c[i + 1], 1) << "F point " << i << " has no C point";
        }
    }
}
