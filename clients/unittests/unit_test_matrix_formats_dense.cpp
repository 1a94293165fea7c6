// Dense backend matrices on the host and on the accelerator: products, rows
// and columns, the direct methods and what the accelerator leaves out; the
// pivoted dense LU kernel.
#include "unit_test_reference.hpp"

#include "base/backend_manager.hpp"
#include "base/host/host_dense_kernels.hpp"
#include "base/matrix_formats.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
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
template <typename T> std::unique_ptr<BaseMatrix<T>> dense_matrix(Backend b, const Csr<T>& a)
{
    std::unique_ptr<HostMatrixCSR<T>> host = a.host_csr();
    return make_matrix<T>(b, Format{DENSE, 1}, *host);
}

template <typename P> class matrix_dense : public TypedBackendTest<P>
{
protected:
    using T = typename P::value_type;

    std::unique_ptr<BaseMatrix<T>> make(const Csr<T>& a) const
    {
        return dense_matrix<T>(P::backend, a);
    }

    bool is_native(const std::string& op) const { return implements(P::backend, DENSE, op); }
};

// The direct methods once more over the complex types, whose reflectors
// and inverses need the conjugates that real values never show.
template <typename P> class matrix_dense_complex : public matrix_dense<P>
{
};

// Skips the test unless every named operation is native for DENSE.
#define SKIP_UNLESS_NATIVE_ON(backend, ...)                                                        \
    for(const std::string op : {__VA_ARGS__})                                                      \
    {                                                                                              \
        if(!implements(backend, DENSE, op))                                                        \
        {                                                                                          \
            GTEST_SKIP() << not_implemented(op, backend, Format{DENSE, 1});                        \
        }                                                                                          \
    }
#define SKIP_UNLESS_NATIVE(...) SKIP_UNLESS_NATIVE_ON(TypeParam::backend, __VA_ARGS__)

// The n x m matrix with 20 + i on the diagonal and small integers elsewhere;
// complex values also have small integer imaginary parts.
template <typename T> Csr<T> full(int n, int m, int seed)
{
    Csr<T> a(n, m);
    for(int i = 0; i < n; ++i)
    {
        for(int j = 0; j < m; ++j)
        {
            T value = i == j ? T(20 + i) : T((seed + 3 * i + 5 * j) % 7 - 3);
            if constexpr(is_complex<T>::value)
            {
                using R = typename T::value_type;
                value = value + T(R(0), R((seed + 2 * i + j) % 5 - 2));
            }
            if(value != T(0))
            {
                a.add(j, value);
            }
        }
        a.end_row();
    }
    return a;
}

// x = (1, -2, 3, -4, ...) of size n.
template <typename T> std::vector<T> alternating(int n)
{
    std::vector<T> x(n);
    for(int i = 0; i < n; ++i)
    {
        x[i] = T(i % 2 == 0 ? i + 1 : -(i + 1));
    }
    return x;
}

// The values of A, row-major.
template <typename T> std::vector<T> dense_of(const BaseMatrix<T>& A)
{
    return dense(csr_of(A));
}

template <typename T> double suite_tol()
{
    return std::is_same<real_t<T>, float>::value ? 1e-5 : 1e-12;
}

// The kit's comparison of real vectors, or of complex ones entry by entry.
template <typename T>
void expect_close(const std::vector<T>& actual, const std::vector<T>& ref, double tolerance)
{
    if constexpr(is_complex<T>::value)
    {
        expect_all_near(actual, ref, tolerance);
    }
    else
    {
        expect_near(actual, ref, tolerance);
    }
}

using matrix_dense_cases = testing::Types<VQ_HA(float), VQ_HA(double)>;
using matrix_dense_complex_cases
    = testing::Types<VQ_HA(std::complex<float>), VQ_HA(std::complex<double>)>;

// The bodies of the direct-method tests, shared by the real and the complex suite.
template <typename T> void qr_decompose_and_solve_case(Backend b)
{
    SKIP_UNLESS_NATIVE_ON(b, "QRDecompose", "QRSolve");

    const Csr<T> a = full<T>(8, 8, 3);
    const std::vector<T> x = alternating<T>(8);
    std::unique_ptr<BaseMatrix<T>> A = dense_matrix<T>(b, a);
    std::unique_ptr<BaseVector<T>> out = make_vector(b, std::vector<T>(8));

    ASSERT_NE(A, nullptr);
    ASSERT_TRUE(A->QRDecompose());
    ASSERT_TRUE(A->QRSolve(*make_vector(b, a.apply(x)), out.get()));
    expect_close(values_of(*out), x, suite_tol<T>());
}

template <typename T> void invert_case(Backend b)
{
    SKIP_UNLESS_NATIVE_ON(b, "Invert");

    const int n = 7;
    const Csr<T> a = full<T>(n, n, 5);
    std::unique_ptr<BaseMatrix<T>> A = dense_matrix<T>(b, a);

    ASSERT_NE(A, nullptr);
    ASSERT_TRUE(A->Invert());

    std::vector<T> identity(n * n, T(0));
    for(int i = 0; i < n; ++i)
    {
        identity[i * n + i] = T(1);
    }
    expect_close(dense_product(dense_of(*A), dense(a), n, n, n), identity, suite_tol<T>());
}

template <typename T> void qr_solves_tall_and_wide_systems_case(Backend b)
{
    SKIP_UNLESS_NATIVE_ON(b, "QRDecompose", "QRSolve");

    {
        SCOPED_TRACE("tall");
        const Csr<T> tall = full<T>(8, 5, 1);
        const std::vector<T> x = alternating<T>(5);
        std::unique_ptr<BaseMatrix<T>> A = dense_matrix<T>(b, tall);
        std::unique_ptr<BaseVector<T>> out = make_vector(b, std::vector<T>(5));

        ASSERT_NE(A, nullptr);
        ASSERT_TRUE(A->QRDecompose());
        ASSERT_TRUE(A->QRSolve(*make_vector(b, tall.apply(x)), out.get()));
        expect_close(values_of(*out), x, suite_tol<T>());
    }
    {
        SCOPED_TRACE("wide");
        const Csr<T> wide = full<T>(5, 8, 2);
        const std::vector<T> rb = wide.apply(alternating<T>(8));
        std::unique_ptr<BaseMatrix<T>> A = dense_matrix<T>(b, wide);
        // stale values in the free unknowns must not leak into the solution
        std::unique_ptr<BaseVector<T>> out = make_vector(b, std::vector<T>(8, T(100)));

        ASSERT_NE(A, nullptr);
        ASSERT_TRUE(A->QRDecompose());
        ASSERT_TRUE(A->QRSolve(*make_vector(b, rb), out.get()));
        expect_close(wide.apply(values_of(*out)), rb, suite_tol<T>());
    }
}
} // namespace

TYPED_TEST_SUITE(matrix_dense, matrix_dense_cases, TypedName);
TYPED_TEST_SUITE(matrix_dense_complex, matrix_dense_complex_cases, TypedName);

TYPED_TEST(matrix_dense, mat_mat_mult)
{
    using T = typename TypeParam::value_type;

    const Csr<T> a = full<T>(4, 6, 0);
    const Csr<T> b = full<T>(6, 5, 2);

    std::unique_ptr<BaseMatrix<T>> A = this->make(a);
    std::unique_ptr<BaseMatrix<T>> B = this->make(b);
    std::unique_ptr<BaseMatrix<T>> C = this->make(full<T>(4, 5, 1));

    ASSERT_NE(A, nullptr);
    ASSERT_NE(B, nullptr);
    ASSERT_NE(C, nullptr);

    ASSERT_TRUE(C->MatMatMult(*A, *B));

    EXPECT_EQ(dense_of(*C), dense_product(dense(a), dense(b), 4, 6, 5));
}

TYPED_TEST(matrix_dense, extract_and_replace_rows_and_columns)
{
    using T = typename TypeParam::value_type;

    const Csr<T> a = full<T>(5, 7, 0);
    std::vector<T> da = dense(a);
    std::unique_ptr<BaseMatrix<T>> A = this->make(a);

    ASSERT_NE(A, nullptr);

    std::unique_ptr<BaseVector<T>> column = make_vector(TypeParam::backend, std::vector<T>(5, -7));
    const std::vector<T> new_row = {1, 2, 3, 4, 5, 6, 7};
    const std::vector<T> new_column = {-1, -2, -3, -4, -5};

    ASSERT_TRUE(A->ExtractColumnVector(3, column.get()));
    EXPECT_EQ(values_of(*column), (std::vector<T>{da[3], da[10], da[17], da[24], da[31]}));

    ASSERT_TRUE(A->ReplaceRowVector(1, *make_vector(TypeParam::backend, new_row)));
    std::copy(new_row.begin(), new_row.end(), da.begin() + 7);

    ASSERT_TRUE(A->ReplaceColumnVector(4, *make_vector(TypeParam::backend, new_column)));
    for(int i = 0; i < 5; ++i)
    {
        da[i * 7 + 4] = new_column[i];
    }

    EXPECT_EQ(dense_of(*A), da);

    std::unique_ptr<BaseVector<T>> row = make_vector(TypeParam::backend, std::vector<T>(7, -7));
    ASSERT_TRUE(A->ExtractRowVector(2, row.get()));
    EXPECT_EQ(values_of(*row), std::vector<T>(da.begin() + 14, da.begin() + 21));
}

TYPED_TEST(matrix_dense, lu_factorize_and_solve)
{
    using T = typename TypeParam::value_type;

    SKIP_UNLESS_NATIVE("LUFactorize", "LUSolve");

    const Csr<T> a = full<T>(8, 8, 0);
    const std::vector<T> x = {1, -2, 3, -4, 5, -6, 7, -8};
    std::unique_ptr<BaseMatrix<T>> A = this->make(a);
    std::unique_ptr<BaseVector<T>> out = make_vector(TypeParam::backend, std::vector<T>(8));

    ASSERT_NE(A, nullptr);
    ASSERT_TRUE(A->LUFactorize());
    ASSERT_TRUE(A->LUSolve(*make_vector(TypeParam::backend, a.apply(x)), out.get()));
    expect_near(values_of(*out), x, suite_tol<T>());
}

TYPED_TEST(matrix_dense, qr_decompose_and_solve)
{
    qr_decompose_and_solve_case<typename TypeParam::value_type>(TypeParam::backend);
}

TYPED_TEST(matrix_dense, invert)
{
    invert_case<typename TypeParam::value_type>(TypeParam::backend);
}

namespace
{
// H x for the reflector of column idx, against (-+|x|, 0, ...); x[0] >= 0 reflects to -|x|.
template <typename T>
void expect_reflection(const Csr<T>& a, int n, int idx, T beta, const std::vector<T>& vv)
{
    const std::vector<T> da = dense(a);
    std::vector<T> column(n - idx);
    for(int k = 0; k < n - idx; ++k)
    {
        column[k] = da[(idx + k) * n + idx];
    }

    EXPECT_EQ(vv[0], T(1));

    T dot = T(0);
    T norm = T(0);
    for(int i = 0; i < n - idx; ++i)
    {
        dot = dot + vv[i] * column[i];
        norm = norm + column[i] * column[i];
    }

    std::vector<T> reflected(n - idx);
    std::vector<T> expected(n - idx, T(0));
    for(int i = 0; i < n - idx; ++i)
    {
        reflected[i] = column[i] - beta * dot * vv[i];
    }
    expected[0] = column[0] < T(0) ? std::sqrt(norm) : -std::sqrt(norm);

    expect_near(reflected, expected, suite_tol<T>());
}
} // namespace

TYPED_TEST(matrix_dense, householder)
{
    using T = typename TypeParam::value_type;

    SKIP_UNLESS_NATIVE("Householder");

    const int n = 6;
    const int idx = 2;
    const Csr<T> a = full<T>(6, 6, 4);
    std::unique_ptr<BaseMatrix<T>> A = this->make(a);
    std::unique_ptr<BaseVector<T>> v = make_vector(TypeParam::backend, std::vector<T>(n));
    T beta = T(0);

    ASSERT_NE(A, nullptr);
    ASSERT_TRUE(A->Householder(idx, beta, v.get()));

    expect_reflection(a, n, idx, beta, values_of(*v));
}

TYPED_TEST(matrix_dense, householder_of_a_column_with_a_zero_diagonal_entry)
{
    using T = typename TypeParam::value_type;

    SKIP_UNLESS_NATIVE("Householder");

    const int n = 6;
    const int idx = 2;
    const Csr<T> a =
        filtered(full<T>(6, 6, 4), [](int i, int j, T) { return !(i == idx && j == idx); });
    std::unique_ptr<BaseMatrix<T>> A = this->make(a);
    std::unique_ptr<BaseVector<T>> v = make_vector(TypeParam::backend, std::vector<T>(n));
    T beta = T(0);

    ASSERT_NE(A, nullptr);
    ASSERT_TRUE(A->Householder(idx, beta, v.get()));
    ASSERT_EQ(dense(a)[idx * n + idx], T(0));

    expect_reflection(a, n, idx, beta, values_of(*v));
}

// Without a part below the diagonal (a zero one, or the last row's column) the
// reflector is the identity: beta = 0 and the first entry of vec is not written.
TYPED_TEST(matrix_dense, householder_without_a_part_below_the_diagonal_keeps_the_first_entry)
{
    using T = typename TypeParam::value_type;

    SKIP_UNLESS_NATIVE("Householder");

    const int n = 3;
    const Csr<T> upper = filtered(full<T>(n, n, 4), [](int i, int j, T) { return j >= i; });
    std::unique_ptr<BaseMatrix<T>> A = this->make(upper);
    ASSERT_NE(A, nullptr);

    for(int idx : {1, 2})
    {
        SCOPED_TRACE("column " + std::to_string(idx));
        std::unique_ptr<BaseVector<T>> v = make_vector(TypeParam::backend, std::vector<T>(n, T(7)));
        T beta = T(5);
        ASSERT_TRUE(A->Householder(idx, beta, v.get()));
        EXPECT_EQ(beta, T(0));
        EXPECT_EQ(values_of(*v)[0], T(7));
    }
}

// beta = 2 |p|^2 / (s + |p|^2) with |p|^2 formed in double also for the single
// types: for the column (2, 9), beta = 1 + 2 / sqrt(85) rounded once.
TYPED_TEST(matrix_dense, householder_forms_the_squared_modulus_of_p_in_double)
{
    using T = typename TypeParam::value_type;

    SKIP_UNLESS_NATIVE("Householder");

    Csr<T> a(2);
    a.add(0, T(2));
    a.add(1, T(1));
    a.end_row();
    a.add(0, T(9));
    a.add(1, T(1));
    a.end_row();
    std::unique_ptr<BaseMatrix<T>> A = this->make(a);
    std::unique_ptr<BaseVector<T>> v = make_vector(TypeParam::backend, std::vector<T>(2));
    ASSERT_NE(A, nullptr);

    T beta = T(0);
    ASSERT_TRUE(A->Householder(0, beta, v.get()));
    const double exact = 1.0 + 2.0 / std::sqrt(85.0);
    if(std::is_same<T, float>::value || std::is_same<T, std::complex<float>>::value)
    {
        // |p|^2 rounded to float first would give the next float below or above.
        EXPECT_EQ(beta, T(static_cast<float>(exact)));
    }
    else
    {
        expect_near(std::vector<T>{beta}, std::vector<T>{T(exact)}, suite_tol<T>());
    }
}

TYPED_TEST(matrix_dense, qr_solves_tall_and_wide_systems)
{
    qr_solves_tall_and_wide_systems_case<typename TypeParam::value_type>(TypeParam::backend);
}

TYPED_TEST(matrix_dense, rows_and_columns_of_matrices_without_entries)
{
    using T = typename TypeParam::value_type;

    const Backend b = TypeParam::backend;
    std::unique_ptr<BaseVector<T>> e = make_vector(b, std::vector<T>());

    const auto expect_shape = [&e](const BaseMatrix<T>& A, int m, int n)
    {
        EXPECT_EQ(A.GetM(), m);
        EXPECT_EQ(A.GetN(), n);
        EXPECT_EQ(A.GetNnz(), 0);
        EXPECT_EQ(A.GetMatFormat(), static_cast<unsigned>(DENSE));
        EXPECT_EQ(e->GetSize(), 0);
    };

    std::unique_ptr<BaseMatrix<T>> rows = empty_matrix<T>(b, Format{DENSE, 1});
    rows->AllocateDENSE(5, 0);
    EXPECT_TRUE(rows->ExtractRowVector(2, e.get()));
    expect_shape(*rows, 5, 0);
    EXPECT_TRUE(rows->ReplaceRowVector(2, *e));
    expect_shape(*rows, 5, 0);

    std::unique_ptr<BaseMatrix<T>> columns = empty_matrix<T>(b, Format{DENSE, 1});
    columns->AllocateDENSE(0, 5);
    EXPECT_TRUE(columns->ExtractColumnVector(2, e.get()));
    expect_shape(*columns, 0, 5);
    EXPECT_TRUE(columns->ReplaceColumnVector(2, *e));
    expect_shape(*columns, 0, 5);
}

TYPED_TEST(matrix_dense, conversion_from_dense_copies_the_matrix)
{
    using T = typename TypeParam::value_type;

    const Csr<T> a = full<T>(4, 6, 0);
    std::unique_ptr<BaseMatrix<T>> A = this->make(a);

    ASSERT_NE(A, nullptr);

    std::unique_ptr<BaseMatrix<T>> B = empty_matrix<T>(TypeParam::backend, Format{DENSE, 1});
    ASSERT_TRUE(B->ConvertFrom(*A));
    EXPECT_EQ(dense_of(*B), dense(a));
}

TYPED_TEST(matrix_dense, unimplemented_operations_return_false_and_change_nothing)
{
    using T = typename TypeParam::value_type;

    const int n = 6;
    const Csr<T> a = full<T>(n, n, 4);
    const std::vector<T> b(n, T(1));
    const std::vector<T> untouched(n, T(-7));
    const Backend backend = TypeParam::backend;

    const auto untouched_out = [&](const std::function<bool(BaseVector<T>*)>& f)
    {
        std::unique_ptr<BaseVector<T>> out = make_vector(backend, untouched);
        const bool native = f(out.get());
        EXPECT_EQ(values_of(*out), untouched);
        return native;
    };

    const std::vector<std::pair<std::string, std::function<bool(BaseMatrix<T>&)>>> operations = {
        {"LUFactorize", [](BaseMatrix<T>& A) { return A.LUFactorize(); }},
        {"LUSolve",
         [&](BaseMatrix<T>& A)
         {
             return untouched_out([&](BaseVector<T>* out)
                                  { return A.LUSolve(*make_vector(backend, b), out); });
         }},
        {"QRDecompose", [](BaseMatrix<T>& A) { return A.QRDecompose(); }},
        {"QRSolve",
         [&](BaseMatrix<T>& A)
         {
             return untouched_out([&](BaseVector<T>* out)
                                  { return A.QRSolve(*make_vector(backend, b), out); });
         }},
        {"Invert", [](BaseMatrix<T>& A) { return A.Invert(); }},
        {"Householder",
         [&](BaseMatrix<T>& A)
         {
             T beta = T(-7);
             const bool native =
                 untouched_out([&](BaseVector<T>* out) { return A.Householder(2, beta, out); });
             EXPECT_EQ(beta, T(-7));
             return native;
         }},
    };

    int checked = 0;
    for(const auto& operation : operations)
    {
        if(this->is_native(operation.first))
        {
            continue;
        }
        SCOPED_TRACE(operation.first);

        std::unique_ptr<BaseMatrix<T>> A = this->make(a);
        if(A == nullptr)
        {
            ADD_FAILURE() << "Value of: A != nullptr\n  Actual: false";
            continue;
        }
        EXPECT_FALSE(operation.second(*A));
        EXPECT_EQ(dense_of(*A), dense(a));
        ++checked;
    }

    if(checked == 0)
    {
        GTEST_SKIP() << "every operation is implemented";
    }
}

TYPED_TEST(matrix_dense_complex, qr_decompose_and_solve)
{
    qr_decompose_and_solve_case<typename TypeParam::value_type>(TypeParam::backend);
}

TYPED_TEST(matrix_dense_complex, qr_solves_tall_and_wide_systems)
{
    qr_solves_tall_and_wide_systems_case<typename TypeParam::value_type>(TypeParam::backend);
}

TYPED_TEST(matrix_dense_complex, invert)
{
    invert_case<typename TypeParam::value_type>(TypeParam::backend);
}

// The solve applies Q^H: A = ((1, 0), (i, 1)) and b = A (1, 1) = (1, 1 + i).
TYPED_TEST(matrix_dense_complex, qr_solve_applies_the_conjugate_transpose_of_q)
{
    using T = typename TypeParam::value_type;
    using R = typename T::value_type;
    const Backend b = TypeParam::backend;

    SKIP_UNLESS_NATIVE("QRDecompose", "QRSolve");

    Csr<T> a(2);
    a.add(0, T(1));
    a.end_row();
    a.add(0, T(R(0), R(1)));
    a.add(1, T(1));
    a.end_row();
    std::unique_ptr<BaseMatrix<T>> A = this->make(a);
    std::unique_ptr<BaseVector<T>> out = make_vector(b, std::vector<T>(2));

    ASSERT_NE(A, nullptr);
    ASSERT_TRUE(A->QRDecompose());
    ASSERT_TRUE(A->QRSolve(*make_vector(b, std::vector<T>{T(1), T(R(1), R(1))}), out.get()));
    expect_close(values_of(*out), std::vector<T>{T(1), T(1)}, suite_tol<T>());
}

// The pivoted dense LU of the multigrid coarse solve, on plain host arrays:
// systems whose elimination needs row exchanges, sizes that span several
// panels, and consistent singular systems, which must get one of their
// solutions also where a zero column comes before the row that the next
// column's pivot needs. For complex values the pivot is the entry of largest
// modulus: the complex cases have pivots without or with a small real part.
// The factors of a nonsingular matrix also solve its transposed system.
namespace
{
template <typename P> class dense_pivoted_lu : public TypedBackendTest<P>
{
};
using dense_pivoted_lu_cases = testing::Types<VQ_H(float), VQ_H(double), VQ_H(std::complex<float>),
                                              VQ_H(std::complex<double>)>;
} // namespace

TYPED_TEST_SUITE(dense_pivoted_lu, dense_pivoted_lu_cases, TypedName);

TYPED_TEST(dense_pivoted_lu, solves_systems_that_need_row_exchanges_and_singular_consistent_ones)
{
    using T = typename TypeParam::value_type;
    using R = real_t<T>;

    struct Case
    {
        std::string                 name;
        int                         n;
        std::function<T(int, int)>  entry;
        bool                        singular;
    };
    // A diagonally dominant matrix with its rows in reverse order: nonsingular,
    // with small or zero entries where an unpivoted elimination takes its pivots.
    auto reversed = [](int n) {
        return [n](int i, int j) {
            const int r = n - 1 - i;
            return r == j ? T(20 + r % 5) : T((3 * r + 5 * j) % 7 - 3);
        };
    };
    // entry with row i0 and column j0 zero: rank one less, and a column
    // without pivot where the elimination still needs the row it reaches
    auto without = [](std::function<T(int, int)> entry, int i0, int j0) {
        return [entry, i0, j0](int i, int j) { return (i == i0 || j == j0) ? T(0) : entry(i, j); };
    };
    std::vector<Case> cases = {
        {"exchange", 2, [](int i, int j) { return i == j ? T(0) : T(1); }, false},
        {"zero leading entry", 3,
         [](int i, int j) {
             static const double a[3][3] = {{0, 2, 1}, {1, 1, 0}, {2, 0, 3}};
             return T(a[i][j]);
         },
         false},
        {"reversed rows, one panel and a part", 70, reversed(70), false},
        {"reversed rows, three panels", 150, reversed(150), false},
        // the path with free ends: the constants span the null space
        {"Neumann path", 130,
         [](int i, int j) {
             if(i == j)
             {
                 return (i == 0 || i == 129) ? T(1) : T(2);
             }
             return (i - j == 1 || j - i == 1) ? T(-1) : T(0);
         },
         true},
        // a zero column before the row its elimination needs
        {"zero first column of a 2 x 2", 2,
         [](int i, int j) { return (i == 0 && j == 1) ? T(1) : T(0); }, true},
        {"zero first column of a 3 x 3", 3,
         [](int i, int j) {
             static const double a[3][3] = {{0, 2, 1}, {0, 1, 2}, {0, 2, 4}};
             return T(a[i][j]);
         },
         true},
        // two null vectors, each on one chain: the even and the odd rows
        {"two interleaved Neumann chains", 40,
         [](int i, int j) {
             if(i == j)
             {
                 return (i < 2 || i >= 38) ? T(1) : T(2);
             }
             return (i - j == 2 || j - i == 2) ? T(-1) : T(0);
         },
         true},
        {"zero last column of the first panel", 130, without(reversed(130), 66, 63), true},
        {"zero first column of the second panel", 130, without(reversed(130), 65, 64), true},
    };
    if constexpr(is_complex<T>::value)
    {
        // reversed, with each row's largest entry (by modulus) nearly imaginary
        // and smaller entries of larger real part
        auto reversed_complex = [](int n) {
            return [n](int i, int j) {
                const int r = n - 1 - i;
                return r == j ? T(R(0.5), R(20 + r % 5))
                              : T(R((3 * r + 5 * j) % 7 - 3), R((r + 2 * j) % 5 - 2));
            };
        };
        const std::vector<Case> complex_cases = {
            // the first column's only entry is imaginary, the second column's
            // largest entry has the smaller real part
            {"imaginary pivot after an exchange", 3,
             [](int i, int j) {
                 static const std::complex<double> a[3][3] = {
                     {{0, 0}, {1, 2}, {3, -1}}, {{0, 3}, {1, 0}, {0, 0}}, {{0, 0}, {0.5, -3}, {1, 1}}};
                 return T(R(a[i][j].real()), R(a[i][j].imag()));
             },
             false},
            {"complex reversed rows, one panel and a part", 70, reversed_complex(70), false},
            // the path with free ends and a phase on its edges: the null
            // vector turns by the phase from one end to the other
            {"Neumann path with a phase", 130,
             [](int i, int j) {
                 const T w(R(0.6), R(0.8));
                 if(i == j)
                 {
                     return (i == 0 || i == 129) ? T(1) : T(2);
                 }
                 return j - i == 1 ? -w : i - j == 1 ? -std::conj(w) : T(0);
             },
             true},
            {"zero first column of a complex 3 x 3", 3,
             [](int i, int j) {
                 // the last row is (1 + i) times the first
                 static const std::complex<double> a[3][3] = {
                     {{0, 0}, {0, 2}, {1, 1}}, {{0, 0}, {1, 0}, {2, 0}}, {{0, 0}, {-2, 2}, {0, 2}}};
                 return T(R(a[i][j].real()), R(a[i][j].imag()));
             },
             true},
            {"zero column of a complex panel", 130, without(reversed_complex(130), 66, 63), true},
        };
        cases.insert(cases.end(), complex_cases.begin(), complex_cases.end());
    }

    for(const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int      n = c.n;
        std::vector<T> a(static_cast<size_t>(n) * n);
        std::vector<T> y(n);
        for(int i = 0; i < n; ++i)
        {
            y[i] = T(1 + (7 * i) % 11) / T(4);
            if constexpr(is_complex<T>::value)
            {
                y[i] += T(R(0), R((3 * i) % 5 - 2));
            }
            for(int j = 0; j < n; ++j)
            {
                a[dense_kernels::at(i, j, n)] = c.entry(i, j);
            }
        }
        // b = A y, so that the singular system is consistent
        std::vector<T> b(n, T(0));
        dense_kernels::gemv(n, n, a.data(), y.data(), b.data());

        std::vector<T>   lu = a;
        std::vector<int> perm(n, -1);
        std::vector<R>   colmax(n);
        dense_kernels::lu_pivoted_factorize(
            n, lu.data(), perm.data(), R(n) * std::numeric_limits<R>::epsilon(), colmax.data());
        std::vector<T> x = b;
        dense_kernels::lu_pivoted_solve(n, lu.data(), perm.data(), x.data());

        std::vector<T> ax(n, T(0));
        dense_kernels::gemv(n, n, a.data(), x.data(), ax.data());
        double r = 0.0;
        double s = 0.0;
        for(int i = 0; i < n; ++i)
        {
            ASSERT_TRUE(std::isfinite(static_cast<double>(std::abs(x[i])))) << "entry " << i;
            r = std::max(r, static_cast<double>(std::abs(ax[i] - b[i])));
            s = std::max(s, static_cast<double>(std::abs(b[i])));
        }
        EXPECT_LE(r, 100 * suite_tol<T>() * s);
        if(!c.singular)
        {
            expect_close(x, y, 100 * suite_tol<T>());

            // The same factors solve the transposed system: A^T x = A^T y.
            std::vector<T> at(a.size());
            for(int i = 0; i < n; ++i)
            {
                for(int j = 0; j < n; ++j)
                {
                    at[dense_kernels::at(j, i, n)] = a[dense_kernels::at(i, j, n)];
                }
            }
            std::vector<T> xt(n, T(0));
            dense_kernels::gemv(n, n, at.data(), y.data(), xt.data());
            dense_kernels::lu_pivoted_solve_transposed(n, lu.data(), perm.data(), xt.data());
            expect_close(xt, y, 100 * suite_tol<T>());
        }
    }
}

// The unknown of a zero pivot is exactly 0, whatever the forward elimination
// left there: w ((1, -1), (-1, 1)) x = (1, 0), whose right-hand side is not in
// the range, gives (1 / w, 0); w is 1, or 2i for complex values (every step
// exact in either).
TYPED_TEST(dense_pivoted_lu, unknown_of_a_zero_pivot_is_zero)
{
    using T = typename TypeParam::value_type;
    using R = real_t<T>;

    T w = T(1);
    if constexpr(is_complex<T>::value)
    {
        w = T(R(0), R(2));
    }
    std::vector<T>   lu = {w, -w, -w, w};
    std::vector<int> perm(2, -2);
    std::vector<R>   colmax(2);
    dense_kernels::lu_pivoted_factorize(
        2, lu.data(), perm.data(), R(2) * std::numeric_limits<R>::epsilon(), colmax.data());
    std::vector<T> x = {T(1), T(0)};
    dense_kernels::lu_pivoted_solve(2, lu.data(), perm.data(), x.data());

    EXPECT_EQ(x, (std::vector<T>{T(1) / w, T(0)}));
}
