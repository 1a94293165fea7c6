// The kernels behind the preconditioners, called on backend CSR matrices
// directly (host CSR and the accelerator's CSR), without the front end's
// fall-back: approximate inverses, iterative triangular solves, incomplete
// factorizations, orderings, keys and maps, and the edges of checks,
// conversions, sub-matrices and permutations.
#include "unit_test_csr.hpp"
#include "unit_test_reference.hpp"

#include "base/host/host_matrix_csr.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

using namespace velquin;
using namespace velquin_unit;

namespace
{
// n x n, strictly diagonally dominant (diagonal 100 + i), not symmetric; up to
// four off-diagonal entries per row, of magnitude 1 to 13.
template <typename T> Csr<T> nonsymmetric(int n)
{
    // Dense row-major scratch, so entry (i, j) sits at i * n + j. The product is formed in size_t,
    // and from_dense turns the finished array into CSR.
    std::vector<T> D(static_cast<size_t>(n) * n, T(0));
    for(int i = 0; i < n; ++i)
    {
        // For small n these columns can coincide: with n = 4, (i + 3) % 4 and i - 1 are the same
        // column for i >= 1. The store below is an assignment computed from i and j alone, so a
        // repeat writes the same value again instead of adding to it.
        for(int j : {i - 1, i + 1, (i + 3) % n, (i + 5) % n})
        {
            if(j < 0 || j >= n || j == i)
            {
                continue;
            }
            // The remainder is at most 12, so the magnitude is at least 1 and no chosen position
            // becomes a zero. Entry (0, 1) gives 5 % 13 + 1 = 6 with an odd index sum, hence -6,
            // while (1, 0) gives 3 + 1 = 4, hence -4: the matrix is not symmetric.
            const T v = T((3 * i + 5 * j) % 13 + 1);
            D[i * n + j] = (i + j) % 2 == 1 ? -v : v;
        }
        // Four off-diagonal entries of at most 13 add up to at most 52, well below 100, which
        // makes every row strictly dominant and keeps the pivots of the factorizations away from
        // zero.
        D[i * n + i] = T(100 + i);
    }
    return from_dense(n, n, D);
}

// nonsymmetric(n) plus its transpose: symmetric positive definite.
template <typename T> Csr<T> spd(int n)
{
    // The qualified name picks the two-argument helper rather than this template of the same name.
    // A row of the sum has off-diagonal magnitudes of at most 52 from the matrix and 52 from its
    // transpose, against a diagonal of at least 200, so it is positive definite by dominance.
    return velquin_unit::spd(nonsymmetric<T>(n), T(0));
}

// The graph Laplacian of an undirected edge list, shifted by the identity:
// -1 on both sides of every edge, 1 + the degree on the diagonal.
template <typename T> Csr<T> graph(int n, const std::vector<std::pair<int, int>>& edges)
{
    std::vector<T> D(static_cast<size_t>(n) * n, T(0));
    for(int i = 0; i < n; ++i)
    {
        D[i * n + i] = T(1);
    }
    for(const std::pair<int, int>& e : edges)
    {
        const int a = e.first;
        const int b = e.second;
        // The off-diagonal entries are assigned but the diagonal is accumulated, so an edge must
        // be listed once and in one direction. A repeated edge would leave the -1 as it is and
        // still raise both degrees.
        D[a * n + b] = T(-1);
        D[b * n + a] = T(-1);
        D[a * n + a] += T(1);
        D[b * n + b] += T(1);
    }
    return from_dense(n, n, D);
}

// Takes a copy because it sorts. Sorted, a permutation of 0 to n - 1 has v[i] == i everywhere, so
// a duplicate or an index out of range shows up as a mismatch: {0, 2, 2} fails at i = 1. An empty
// vector counts as a permutation.
bool is_permutation(std::vector<int> v)
{
    std::sort(v.begin(), v.end());
    for(size_t i = 0; i < v.size(); ++i)
    {
        if(v[i] != static_cast<int>(i))
        {
            return false;
        }
    }
    return true;
}
} // namespace

// Fixture shared by the tests below. The type parameter carries both the value type and the
// backend, so one test body runs on the host and on the accelerator. The tests describe a matrix
// as a reference Csr, turn it into a backend matrix with make(), run the kernel and read the
// result back with csr_of() for comparison.
template <typename P> class backend_csr_preconditioners : public TypedBackendTest<P>
{
protected:
    using T = typename P::value_type;

    Backend backend() const { return P::backend; }

    // Goes through a host CSR matrix whatever the target backend is, since that is the source
    // make_matrix takes. The tests check the result for null before they use it.
    std::unique_ptr<BaseMatrix<T>> make(const Csr<T>& ref)
    {
        const std::unique_ptr<HostMatrixCSR<T>> host = ref.host_csr();
        return make_matrix<T>(backend(), Format{CSR, 1}, *host);
    }

    // A CSR matrix on the backend under test that has not been given a size or entries, used as
    // the output argument or the conversion target of a kernel.
    std::unique_ptr<BaseMatrix<T>> empty() { return empty_matrix<T>(backend(), Format{CSR, 1}); }
};

using backend_csr_preconditioners_types = testing::Types<VQ_HA(float), VQ_HA(double)>;
TYPED_TEST_SUITE(backend_csr_preconditioners, backend_csr_preconditioners_types, TypedName);

namespace
{
// Solves M x = b (M row-major n x n) by Gaussian elimination with row
// pivoting; the first of equal magnitudes is the pivot.
template <typename T> std::vector<T> solve(std::vector<T> M, std::vector<T> b)
{
    // Works on its own copies of M and b and turns b into the solution. M must be regular: a
    // column without a nonzero pivot would divide by zero. With M = {0, 2, 4, 0} and b = {2, 4},
    // the rows are swapped first, which leaves 4 x0 = 4 and 2 x1 = 2, so x = {1, 1}.
    const int n = static_cast<int>(b.size());
    for(int k = 0; k < n; ++k)
    {
        int p = k;
        for(int r = k + 1; r < n; ++r)
        {
            if(std::abs(M[r * n + k]) > std::abs(M[p * n + k]))
            {
                p = r;
            }
        }
        for(int j = 0; j < n; ++j)
        {
            std::swap(M[k * n + j], M[p * n + j]);
        }
        // The right-hand side has to follow the row exchange, otherwise the equations and their
        // values no longer match.
        std::swap(b[k], b[p]);
        for(int r = k + 1; r < n; ++r)
        {
            // The factor carries the minus sign, so the updates of the row and of b below add.
            // Starting them at column k clears the entry under the pivot.
            const T f = -M[r * n + k] / M[k * n + k];
            for(int j = k; j < n; ++j)
            {
                M[r * n + j] = M[r * n + j] + f * M[k * n + j];
            }
            b[r] = b[r] + f * b[k];
        }
    }
    // Back substitution in place: when row c is treated, b[j] for j > c already holds the
    // solution, so the rows must run from the last to the first.
    for(int c = n - 1; c >= 0; --c)
    {
        for(int j = c + 1; j < n; ++j)
        {
            b[c] = b[c] - M[c * n + j] * b[j];
        }
        b[c] = b[c] / M[c * n + c];
    }
    return b;
}

// The FSAI factor of A on the lower part of pattern: row i solves the
// system of A on its columns J for the unit vector at the last of them.
template <typename T> Csr<T> fsai(const Csr<T>& A, const Csr<T>& pattern)
{
    const int n = A.n;
    const std::vector<T> D = dense(A);
    Csr<T> G(n);
    for(int i = 0; i < n; ++i)
    {
        std::vector<int> J;
        for(int k = pattern.row_offset[i]; k < pattern.row_offset[i + 1]; ++k)
        {
            // Columns right of the diagonal are skipped, so a pattern with upper entries can be
            // passed as it is and the factor is still lower triangular.
            if(pattern.col[k] <= i)
            {
                J.push_back(pattern.col[k]);
            }
        }
        // The order decides the result: the unit vector below belongs to the last column of J,
        // which is the diagonal when the pattern row contains it and otherwise the nearest column
        // to its left.
        std::sort(J.begin(), J.end());
        const int k = static_cast<int>(J.size());
        std::vector<T> Mj(k * k);
        for(int r = 0; r < k; ++r)
        {
            for(int c = 0; c < k; ++c)
            {
                // The dense block A(J, J), taken from the full matrix. Positions outside the
                // pattern of A count as zero.
                Mj[r * k + c] = D[J[r] * n + J[c]];
            }
        }
        std::vector<T> e(k, T(0));
        // Needs at least one pattern column at or left of the diagonal in the row; with an empty J
        // the index would be -1.
        e[k - 1] = T(1);
        const std::vector<T> g = solve(Mj, e);
        // g[k - 1] is the last diagonal entry of the inverse of A(J, J), and the scaling gives row
        // i of G the property g A g^T = 1. For a single column with the diagonal 4, g = 1/4 and s
        // = 1/sqrt(1/4) = 2, so the entry becomes 1/2, the inverse square root of 4.
        const T s = T(1) / std::sqrt(std::abs(g[k - 1]));
        for(int c = 0; c < k; ++c)
        {
            G.add(J[c], g[c] * s);
        }
        G.end_row();
    }
    return G;
}

// The least-squares approximate inverse of A on A's pattern, column by
// column through the normal equations.
template <typename T> Csr<T> spai(const Csr<T>& A)
{
    const int n = A.n;
    const std::vector<T> D = dense(A);
    const std::vector<bool> P = pattern(A);
    std::vector<T> Md(n * n, T(0));
    for(int i = 0; i < n; ++i)
    {
        std::vector<int> J;
        for(int j = 0; j < n; ++j)
        {
            // J collects the rows in which column i has an entry, since the approximate inverse M
            // is built by columns and column i of M may be nonzero only there.
            if(P[j * n + i])
            {
                J.push_back(j);
            }
        }
        const int k = static_cast<int>(J.size());
        std::vector<T> N(k * k);
        std::vector<T> r(k);
        for(int a = 0; a < k; ++a)
        {
            for(int b = 0; b < k; ++b)
            {
                T sum = T(0);
                for(int row = 0; row < n; ++row)
                {
                    // N is the product of the transposed columns J of A with themselves, summed
                    // over all n rows. It is regular as long as these columns are linearly
                    // independent, which holds for a regular A.
                    sum = sum + D[row * n + J[a]] * D[row * n + J[b]];
                }
                N[a * k + b] = sum;
            }
            // The right-hand side is the transposed columns J of A times the unit vector i, which
            // leaves just row i of A. Solving N m = r then minimizes the norm of A m - e_i over
            // the allowed positions.
            r[a] = D[i * n + J[a]];
        }
        const std::vector<T> m = solve(N, r);
        for(int a = 0; a < k; ++a)
        {
            Md[J[a] * n + i] = m[a];
        }
    }
    // Returns the pattern of A with its values replaced by those of M, so positions of the pattern
    // are kept even where the computed value happens to be zero.
    return transformed(A, [&](int row, int column, T) { return Md[row * n + column]; });
}
} // namespace

// A macro rather than a function because GTEST_SKIP returns from the function it is expanded in:
// inside a helper it would leave the helper and the test would carry on.
#define SKIP_ON_THE_ACCELERATOR_FOR_APPROXIMATE_INVERSES(backend)                                  \
    if((backend) == Backend::Accelerator)                                                          \
    {                                                                                              \
        GTEST_SKIP() << "FSAI and SPAI are only implemented for Host CSR, see the fallback test";  \
    }

// ---------------------------------------------------------------------------
// Approximate inverses

TYPED_TEST(backend_csr_preconditioners, fsai_on_the_pattern_of_a_power_of_the_matrix)
{
    using T = typename TypeParam::value_type;
    SKIP_ON_THE_ACCELERATOR_FOR_APPROXIMATE_INVERSES(this->backend());

    const Csr<T> ref = spd<T>(10);
    for(int power : {1, 2})
    {
        SCOPED_TRACE("power " + std::to_string(power));
        // Power 1 uses the pattern of the matrix itself, power 2 the pattern of its square, which
        // is wider and gives larger local systems per row.
        const Csr<T> P = power == 1 ? ref : squared_pattern<T>(ref);
        auto A = this->make(ref);
        EXPECT_OR_NEXT(A != nullptr);
        // The factor replaces A, which is why each power starts from a newly made matrix. With a
        // null pattern the kernel has to derive the pattern from A and the power.
        EXPECT_OR_NEXT(A->FSAI(power, nullptr));
        expect_near(csr_of(*A), fsai(ref, P), tol<T>());
    }
}

TYPED_TEST(backend_csr_preconditioners, fsai_on_a_given_pattern)
{
    using T = typename TypeParam::value_type;
    SKIP_ON_THE_ACCELERATOR_FOR_APPROXIMATE_INVERSES(this->backend());

    const Csr<T> ref = spd<T>(10);
    // A tridiagonal pattern, including the entries right of the diagonal. The reference drops
    // those, so the kernel has to ignore the upper part of a given pattern too.
    const Csr<T> pattern = pattern_of<T>(10, [](int i, int j) { return std::abs(i - j) <= 1; });
    auto A = this->make(ref);
    ASSERT_NE(A, nullptr);
    auto P = this->make(pattern);
    ASSERT_NE(P, nullptr);
    ASSERT_TRUE(A->FSAI(1, P.get()));

    expect_near(csr_of(*A), fsai(ref, pattern), tol<T>());
}

TYPED_TEST(backend_csr_preconditioners, fsai_on_the_diagonal_is_the_inverse_square_root_of_the_diagonal)
{
    using T = typename TypeParam::value_type;
    SKIP_ON_THE_ACCELERATOR_FOR_APPROXIMATE_INVERSES(this->backend());

    const Csr<T> ref = spd<T>(10);
    const Csr<T> diagonal = pattern_of<T>(10, [](int i, int j) { return i == j; });
    auto A = this->make(ref);
    ASSERT_NE(A, nullptr);
    auto P = this->make(diagonal);
    ASSERT_NE(P, nullptr);
    ASSERT_TRUE(A->FSAI(1, P.get()));

    const Csr<T> G = csr_of(*A);
    ASSERT_EQ(G.row_offset, diagonal.row_offset);
    // One value checked without the reference routine: the first diagonal entry of spd(10) is 100
    // + 100 = 200, so the factor starts with 1/sqrt(200), about 0.0707.
    EXPECT_NEAR(G.val[0], static_cast<T>(1) / std::sqrt(dense(ref)[0]), tol<T>());
    expect_near(G, fsai(ref, diagonal), tol<T>());
}

TYPED_TEST(backend_csr_preconditioners, fsai_of_a_one_entry_pattern_row_uses_the_diagonal_of_its_column)
{
    using T = typename TypeParam::value_type;
    SKIP_ON_THE_ACCELERATOR_FOR_APPROXIMATE_INVERSES(this->backend());

    const Csr<T> ref = spd<T>(10);
    // Row 0 holds column 0 and every other row i holds just column i - 1, so no row but the first
    // contains its own diagonal.
    const Csr<T> subdiagonal
        = pattern_of<T>(10, [](int i, int j) { return j == std::max(i - 1, 0); });
    auto A = this->make(ref);
    ASSERT_NE(A, nullptr);
    auto P = this->make(subdiagonal);
    ASSERT_NE(P, nullptr);
    ASSERT_TRUE(A->FSAI(1, P.get()));

    const Csr<T> G = csr_of(*A);
    ASSERT_EQ(G.row_offset, subdiagonal.row_offset);
    // With one entry per row, val[1] is the entry of row 1, which sits in column 0. It must be
    // built from A(0, 0) = 200, the diagonal of its column, and not from A(1, 1) = 202, the
    // diagonal of its row.
    EXPECT_NEAR(G.val[1], static_cast<T>(1) / std::sqrt(dense(ref)[0]), tol<T>());
    expect_near(G, fsai(ref, subdiagonal), tol<T>());
}

TYPED_TEST(backend_csr_preconditioners, spai_solves_the_least_squares_problem_of_each_column)
{
    using T = typename TypeParam::value_type;
    SKIP_ON_THE_ACCELERATOR_FOR_APPROXIMATE_INVERSES(this->backend());

    // The reference goes through the normal equations, which square the condition number, so
    // rounding weighs more here than in a direct solve with A.
    const double tolerance = std::is_same<T, float>::value ? 1e-5 : 1e-10;
    const std::vector<std::pair<std::string, Csr<T>>> cases
        = {{"nonsymmetric", nonsymmetric<T>(10)}, {"symmetric", spd<T>(8)}};
    for(const auto& c : cases)
    {
        SCOPED_TRACE(c.first);
        auto A = this->make(c.second);
        EXPECT_OR_NEXT(A != nullptr);
        EXPECT_OR_NEXT(A->SPAI());
        expect_near(csr_of(*A), spai(c.second), tolerance);
    }
}

#undef SKIP_ON_THE_ACCELERATOR_FOR_APPROXIMATE_INVERSES

// ---------------------------------------------------------------------------
// Iterative triangular solves

namespace
{
// x with L L^T x = b, L the lower triangle of the n x n D.
template <typename T> std::vector<T> ll_solve(const std::vector<T>& D, int n, const std::vector<T>& b)
{
    // Copies just the lower triangle, transposed, so whatever D holds above its diagonal has no
    // influence on the result.
    std::vector<T> Lt(D.size(), T(0));
    for(int i = 0; i < n; ++i)
    {
        for(int j = 0; j <= i; ++j)
        {
            Lt[j * n + i] = D[i * n + j];
        }
    }
    // First L y = b, then L^T x = y. The last argument is false in both solves, so both divide by
    // the stored diagonal instead of taking it as one.
    return upper_solve(Lt, n, lower_solve(D, n, b, false), false);
}

// Requires a nonzero diagonal in every row, since an absent entry reads as zero in the dense copy
// and would be divided by.
template <typename T> std::vector<T> inverse_diagonal(const Csr<T>& A)
{
    const std::vector<T> D = dense(A);
    std::vector<T> inv(A.n);
    for(int i = 0; i < A.n; ++i)
    {
        inv[i] = T(1) / D[i * A.n + i];
    }
    return inv;
}

// The value is taken as double and ignored; a float converts, so one function serves as the filter
// for both value types.
bool lower_part(int i, int j, double)
{
    return j <= i;
}

template <typename T> T diagonal_entry(const Csr<T>& A, int i)
{
    for(int k = A.row_offset[i]; k < A.row_offset[i + 1]; ++k)
    {
        if(A.col[k] == i)
        {
            return A.val[k];
        }
    }
    // Records the failure and returns 1 so that the division in the calling solve stays defined
    // and the test can run to its end.
    ADD_FAILURE() << "row " << i << " has no diagonal";
    return T(1);
}

// Forward substitution on the CSR rows, overwriting b. It reads entries left of the diagonal only,
// so it accepts a combined LU factor, and unit decides whether the stored diagonal is divided by
// or taken as one. The work grows with the number of entries, unlike the dense solves, which
// matters for the matrix of 1000 rows.
template <typename T> std::vector<T> sparse_lower_solve(const Csr<T>& F, std::vector<T> b, bool unit)
{
    for(int i = 0; i < F.n; ++i)
    {
        for(int k = F.row_offset[i]; k < F.row_offset[i + 1]; ++k)
        {
            if(F.col[k] < i)
            {
                b[i] = b[i] - F.val[k] * b[F.col[k]];
            }
        }
        if(!unit)
        {
            b[i] = b[i] / diagonal_entry(F, i);
        }
    }
    return b;
}

// The counterpart for the upper triangle: rows run from the last to the first, so every
// b[F.col[k]] it reads is already final. Entries left of the diagonal are skipped, so a combined
// factor can be passed here as well.
template <typename T> std::vector<T> sparse_upper_solve(const Csr<T>& F, std::vector<T> b)
{
    for(int i = F.n - 1; i >= 0; --i)
    {
        for(int k = F.row_offset[i]; k < F.row_offset[i + 1]; ++k)
        {
            if(F.col[k] > i)
            {
                b[i] = b[i] - F.val[k] * b[F.col[k]];
            }
        }
        b[i] = b[i] / diagonal_entry(F, i);
    }
    return b;
}

// Solves with the transpose of the lower triangle without forming it: row i of F is column i of
// the transpose, so a finished b[i] is subtracted from the earlier unknowns. The division must
// come first. With rows {2} and {1, 4} and b = {5, 4}: b[1] = 4/4 = 1, b[0] = 5 - 1 = 4, then 4/2
// = 2.
template <typename T> std::vector<T> sparse_lower_transposed_solve(const Csr<T>& F, std::vector<T> b)
{
    for(int i = F.n - 1; i >= 0; --i)
    {
        b[i] = b[i] / diagonal_entry(F, i);
        for(int k = F.row_offset[i]; k < F.row_offset[i + 1]; ++k)
        {
            if(F.col[k] < i)
            {
                b[F.col[k]] = b[F.col[k]] - F.val[k] * b[i];
            }
        }
    }
    return b;
}

// Diagonal 4, 4.5, 5 repeating, -1 above it and the given value below, so -1 yields a symmetric
// matrix and -0.5 a nonsymmetric one. With these values the diagonal is at least twice the
// off-diagonal sum. The entries are added directly in column order, without a dense n x n array.
template <typename T> Csr<T> large_tridiagonal(int n, T lower)
{
    Csr<T> A(n, -1);
    for(int i = 0; i < n; ++i)
    {
        if(i > 0)
        {
            A.add(i - 1, lower);
        }
        A.add(i, T(4 + 0.5 * (i % 3)));
        if(i + 1 < n)
        {
            A.add(i + 1, T(-1));
        }
        A.end_row();
    }
    return A;
}

template <typename T> double sweep_tol()
{
    return std::is_same<T, float>::value ? 1e-5 : 1e-10;
}
} // namespace

TYPED_TEST(backend_csr_preconditioners, iterative_ll_solve_without_tolerance_uses_the_lower_triangle)
{
    using T = typename TypeParam::value_type;

    const Csr<T> ref = spd<T>(10);
    const int n = ref.n;
    const std::vector<T> b = rhs<T>(n);
    // No factorization takes place here: the expected result treats the lower triangle of the
    // matrix itself as L.
    const std::vector<T> expected = ll_solve(dense(ref), n, b);

    auto A = this->make(ref);
    ASSERT_NE(A, nullptr);
    auto in = make_vector(this->backend(), b);
    auto inv = make_vector(this->backend(), inverse_diagonal(ref));

    // The analysis precedes the solves and is released once after all of them, so several solves
    // share it.
    A->ItLLAnalyse();
    // The output vector doubles as the starting point of the iteration. The result has to be the
    // same from 0 and from 5, so a kernel that depends on a zeroed output would be noticed.
    for(T guess : {T(0), T(5)})
    {
        SCOPED_TRACE("initial guess " + std::to_string(guess));
        auto out = make_vector(this->backend(), std::vector<T>(n, guess));
        // Jacobi sweeps on a triangular system of n rows reach the exact solution after at most n
        // sweeps, up to rounding, because the iteration matrix is strictly triangular. 2 * n
        // sweeps therefore suffice without any stopping criterion.
        EXPECT_OR_NEXT(A->ItLLSolve(2 * n, 0.0, false, *in, out.get()));
        expect_near(values_of(*out), expected, sweep_tol<T>());

        auto out_inv = make_vector(this->backend(), std::vector<T>(n, guess));
        // The overload that is handed the inverse diagonal has to agree with the one that works
        // without it.
        EXPECT_OR_NEXT(A->ItLLSolve(2 * n, 0.0, false, *in, *inv, out_inv.get()));
        expect_near(values_of(*out_inv), expected, sweep_tol<T>());
    }
    A->ItLLAnalyseClear();

    // Compared with tolerance 0: the solves and the analysis must not touch the values of the
    // matrix.
    expect_near(csr_of(*A), ref, 0.0);
}

TYPED_TEST(backend_csr_preconditioners, iterative_ll_solve_stops_once_every_residual_is_below_the_tolerance)
{
    using T = typename TypeParam::value_type;

    const T big = std::is_same<T, float>::value ? std::ldexp(T(1), 12) : std::ldexp(T(1), 20);
    Csr<T> L(3, 3);
    L.add(0, big);
    L.end_row();
    L.add(1, big);
    L.end_row();
    L.add(1, big);
    L.add(2, T(1));
    L.end_row();

    // Every number here is a power of two or a short sum of them, so the reference is exact and
    // the comparison below can use equality. Forward: y = {1, 1, big + small - big} = {1, 1,
    // small}. Backward: x[2] = small, and x[1] = (1 - big * small) / big = 1/big - small.
    const T small = std::ldexp(T(1), -10);
    const std::vector<T> b = {big, big, big + small};
    const std::vector<T> expected = {T(1) / big, T(1) / big - small, small};
    ASSERT_EQ(ll_solve(dense(L), L.n, b), expected);

    auto A = this->make(L);
    ASSERT_NE(A, nullptr);
    auto in = make_vector(this->backend(), b);
    auto out = make_vector(this->backend(), std::vector<T>(L.n));

    A->ItLLAnalyse();
    // The tolerance 2^-9 lies above small = 2^-10, so row 2 of the backward solve alone looks
    // converged even while x[2] is still missing. In row 1 the same error is multiplied by big,
    // giving 4 for float and 1024 for double. Stopping on a single small residual would thus end
    // too early; ten sweeps are merely the upper limit.
    ASSERT_TRUE(A->ItLLSolve(10, std::ldexp(1.0, -9), true, *in, out.get()));
    A->ItLLAnalyseClear();

    expect_near(values_of(*out), expected, tol<T>());
}

TYPED_TEST(backend_csr_preconditioners, iterative_solves_after_a_factorization_use_the_factors)
{
    using T = typename TypeParam::value_type;

    const int n = 10;
    const std::vector<T> b = rhs<T>(n);
    auto in = make_vector(this->backend(), b);

    {
        SCOPED_TRACE("IC(0), then the LL solve");
        auto A = this->make(spd<T>(10));
        ASSERT_NE(A, nullptr);
        auto inv_diag = make_vector(this->backend(), std::vector<T>(n));
        ASSERT_TRUE(A->ICFactorize(inv_diag.get()));
        // The expected solution is built from the factor the kernel has just computed, so a
        // failure here points to the solve and not to the factorization. Entries above the
        // diagonal are filtered out.
        const std::vector<T> L = dense(filtered(csr_of(*A), lower_part));

        A->ItLLAnalyse();
        auto out = make_vector(this->backend(), std::vector<T>(n));
        ASSERT_TRUE(A->ItLLSolve(2 * n, 0.0, false, *in, out.get()));
        A->ItLLAnalyseClear();
        expect_near(values_of(*out), ll_solve(L, n, b), sweep_tol<T>());
    }

    using Analyse = std::function<void(BaseMatrix<T>&)>;
    using Solve = std::function<bool(BaseMatrix<T>&, BaseVector<T>*)>;
    // Name, analysis and solve of each variant. The solve clears its own analysis after storing
    // the result, so the clean-up also happens when the solve returns false. The lambdas refer to
    // local variables of the test and must not outlive it.
    const std::vector<std::tuple<std::string, Analyse, Solve>> solves = {
        {"LU", [](BaseMatrix<T>& A) { A.ItLUAnalyse(); },
         [&](BaseMatrix<T>& A, BaseVector<T>* out) {
             const bool done = A.ItLUSolve(2 * n, 0.0, false, *in, out);
             A.ItLUAnalyseClear();
             return done;
         }},
        {"L", [](BaseMatrix<T>& A) { A.ItLAnalyse(true); },
         [&](BaseMatrix<T>& A, BaseVector<T>* out) {
             const bool done = A.ItLSolve(2 * n, 0.0, false, *in, out);
             A.ItLAnalyseClear();
             return done;
         }},
        {"U", [](BaseMatrix<T>& A) { A.ItUAnalyse(false); },
         [&](BaseMatrix<T>& A, BaseVector<T>* out) {
             const bool done = A.ItUSolve(2 * n, 0.0, false, *in, out);
             A.ItUAnalyseClear();
             return done;
         }},
    };

    for(const auto& s : solves)
    {
        SCOPED_TRACE("ILU(0), then the " + std::get<0>(s) + " solve");
        auto A = this->make(nonsymmetric<T>(10));
        EXPECT_OR_NEXT(A != nullptr);
        EXPECT_OR_NEXT(A->ILU0Factorize());
        const std::vector<T> LU = dense(csr_of(*A));
        // ILU(0) leaves both factors in one matrix: L strictly below the diagonal with an implied
        // unit diagonal, U on and above it. Hence true for the lower solves and false for the
        // upper ones.
        const std::vector<T> expected
            = std::get<0>(s) == "LU"  ? upper_solve(LU, n, lower_solve(LU, n, b, true), false)
              : std::get<0>(s) == "L" ? lower_solve(LU, n, b, true)
                                      : upper_solve(LU, n, b, false);

        // The analysis has to follow the factorization, so that it belongs to the factors and not
        // to the original values.
        std::get<1>(s)(*A);
        auto out = make_vector(this->backend(), std::vector<T>(n));
        EXPECT_OR_NEXT(std::get<2>(s)(*A, out.get()));
        expect_near(values_of(*out), expected, sweep_tol<T>());
    }
}

TYPED_TEST(backend_csr_preconditioners, iterative_solves_after_a_factorization_of_a_large_matrix)
{
    using T = typename TypeParam::value_type;

    const int n = 1000;
    // Far fewer sweeps than rows, so the exactness after n sweeps cannot help here and the
    // iteration must really converge. In the factors of these matrices the off-diagonal entry
    // stays below 0.3 of the diagonal, and 0.3^100 is about 5e-53, far below the tolerance.
    const int sweeps = 100;
    const std::vector<T> b = rhs<T>(n);
    auto in = make_vector(this->backend(), b);

    {
        SCOPED_TRACE("IC(0), then the LL solve");
        auto A = this->make(large_tridiagonal<T>(n, T(-1)));
        ASSERT_NE(A, nullptr);
        auto inv_diag = make_vector(this->backend(), std::vector<T>(n));
        ASSERT_TRUE(A->ICFactorize(inv_diag.get()));
        const Csr<T> L = filtered(csr_of(*A), lower_part);

        A->ItLLAnalyse();
        auto out = make_vector(this->backend(), std::vector<T>(n));
        ASSERT_TRUE(A->ItLLSolve(sweeps, 0.0, false, *in, out.get()));
        A->ItLLAnalyseClear();
        expect_near(values_of(*out),
                    sparse_lower_transposed_solve(L, sparse_lower_solve(L, b, false)),
                    sweep_tol<T>());
    }

    using Analyse = std::function<void(BaseMatrix<T>&)>;
    using Solve = std::function<bool(BaseMatrix<T>&, BaseVector<T>*)>;
    using Reference = std::function<std::vector<T>(const Csr<T>&)>;
    // As in the small case, with a fourth member that computes the reference from the factor by
    // sparse substitution. "L with its diagonal" analyses with false, so the solve divides by the
    // stored diagonal, which in a combined factor is that of U.
    const std::vector<std::tuple<std::string, Analyse, Solve, Reference>> solves = {
        {"LU", [](BaseMatrix<T>& A) { A.ItLUAnalyse(); },
         [&](BaseMatrix<T>& A, BaseVector<T>* out) {
             const bool done = A.ItLUSolve(sweeps, 0.0, false, *in, out);
             A.ItLUAnalyseClear();
             return done;
         },
         [&](const Csr<T>& F) { return sparse_upper_solve(F, sparse_lower_solve(F, b, true)); }},
        {"L", [](BaseMatrix<T>& A) { A.ItLAnalyse(true); },
         [&](BaseMatrix<T>& A, BaseVector<T>* out) {
             const bool done = A.ItLSolve(sweeps, 0.0, false, *in, out);
             A.ItLAnalyseClear();
             return done;
         },
         [&](const Csr<T>& F) { return sparse_lower_solve(F, b, true); }},
        {"L with its diagonal", [](BaseMatrix<T>& A) { A.ItLAnalyse(false); },
         [&](BaseMatrix<T>& A, BaseVector<T>* out) {
             const bool done = A.ItLSolve(sweeps, 0.0, false, *in, out);
             A.ItLAnalyseClear();
             return done;
         },
         [&](const Csr<T>& F) { return sparse_lower_solve(F, b, false); }},
        {"U", [](BaseMatrix<T>& A) { A.ItUAnalyse(false); },
         [&](BaseMatrix<T>& A, BaseVector<T>* out) {
             const bool done = A.ItUSolve(sweeps, 0.0, false, *in, out);
             A.ItUAnalyseClear();
             return done;
         },
         [&](const Csr<T>& F) { return sparse_upper_solve(F, b); }},
    };

    for(const auto& s : solves)
    {
        SCOPED_TRACE("ILU(0), then the " + std::get<0>(s) + " solve");
        // Different values below and above the diagonal, so mixing up the two triangles changes
        // the result.
        auto A = this->make(large_tridiagonal<T>(n, T(-0.5)));
        EXPECT_OR_NEXT(A != nullptr);
        EXPECT_OR_NEXT(A->ILU0Factorize());
        const Csr<T> F = csr_of(*A);

        std::get<1>(s)(*A);
        auto out = make_vector(this->backend(), std::vector<T>(n));
        EXPECT_OR_NEXT(std::get<2>(s)(*A, out.get()));
        expect_near(values_of(*out), std::get<3>(s)(F), sweep_tol<T>());
    }
}

// ---------------------------------------------------------------------------
// Threshold ILU

namespace
{
// An 8 x 8 matrix made for the pivot rule of the threshold ILU: rows 0 and 7 have no stored
// diagonal, and the other rows are dominated by theirs.
template <typename T> Csr<T> ilut_input()
{
    std::vector<T> D(64, T(0));
    for(int i = 0; i < 8; ++i)
    {
        // Column 0 stays empty, so no row is ever eliminated with row 0, whose missing diagonal is
        // replaced by a very small pivot.
        for(int j = 1; j < 8; ++j)
        {
            // The remainder of a negative number is negative or zero in C++, so 8 is added before
            // the second remainder: for j = 1 and i = 4, -3 becomes 5.
            const int d = ((j - i) % 8 + 8) % 8;
            if(j == i && i < 7)
            {
                D[i * 8 + j] = T(20 + i);
            }
            else if(std::abs(j - i) == 1 || d == 3 || d == 5)
            {
                D[i * 8 + j] = T(((3 * i + 5 * j) % 13 + 1) * ((i + j) % 2 == 1 ? -0.5 : 0.5));
            }
        }
    }
    return from_dense(8, 8, D);
}

// Shortens v to its p pairs of largest magnitude.
template <typename T> void keep_largest(std::vector<std::pair<int, T>>& v, int p)
{
    // The cast keeps the comparison signed. A list that already fits is returned in its old order,
    // one that is cut comes back ordered by magnitude.
    if(static_cast<int64_t>(v.size()) <= p)
    {
        return;
    }
    std::sort(v.begin(), v.end(), [](const std::pair<int, T>& a, const std::pair<int, T>& b) {
        return std::abs(a.second) > std::abs(b.second);
    });
    // Equal magnitudes on both sides of the cut would leave the choice to the sort, and the kernel
    // could rightly choose the other entry. The failure tells that the input is unsuitable. With p
    // = 0 everything goes, so there is nothing to compare.
    if(p > 0 && std::abs(v[p - 1].second) == std::abs(v[p].second))
    {
        ADD_FAILURE() << "tie at the cut";
    }
    v.resize(p);
}

// The reference threshold ILU: multipliers dropped against |t|, upper
// entries against |t| times the row's mean magnitude, then the row limits.
template <typename T> Csr<T> ilut(const Csr<T>& A, double t, int maxrow)
{
    const int n = A.n;
    const double tol = std::abs(t);
    // The finished upper rows, diagonal included, keyed by column. Later rows eliminate with these
    // shortened rows, so what was dropped once has no further effect.
    std::vector<std::map<int, T>> U(n);
    Csr<T> F(n);
    for(int i = 0; i < n; ++i)
    {
        std::map<int, T> w;
        double norm = 0.0;
        for(int k = A.row_offset[i]; k < A.row_offset[i + 1]; ++k)
        {
            w[A.col[k]] = A.val[k];
            norm += static_cast<double>(std::abs(A.val[k]));
        }
        // Mean magnitude over the stored entries of the original row, so a row needs at least one
        // entry. Row 0 of the test matrix holds -3, -1.5 and -6.5, which gives 11 / 3, about 3.67.
        norm /= A.row_offset[i + 1] - A.row_offset[i];

        std::vector<std::pair<int, T>> lower;
        // Columns must be taken in increasing order, because each multiplier depends on the
        // updates before it. Fill is inserted into w during the loop; std::map keeps its iterators
        // valid, and since fill lies right of k it is still visited if it falls before column i.
        for(auto it = w.begin(); it != w.end() && it->first < i; ++it)
        {
            const int k = it->first;
            const T factor = it->second / U[k].at(k);
            // The multiplier is already divided by the pivot and is compared with the tolerance
            // itself, not with the row norm. A dropped one is neither stored nor used to update
            // the row. The comparison is strict, so even t = 0 drops exact zeros.
            if(static_cast<double>(std::abs(factor)) > tol)
            {
                lower.emplace_back(k, factor);
                for(const auto& u : U[k])
                {
                    if(u.first > k)
                    {
                        w[u.first] = u.second * (-factor) + w[u.first];
                    }
                }
            }
        }

        if(w.count(i) == 0 || w[i] == T(0))
        {
            // The replacement stays positive for t = 0 thanks to the small constant. For row 0 of
            // the test matrix it is about 0.0001 * 3.67 = 0.000367 at t = 0 and 0.0501 * 3.67 =
            // 0.184 at t = 0.05.
            w[i] = static_cast<T>((tol + static_cast<double>(1e-4f)) * norm);
        }
        std::vector<std::pair<int, T>> upper;
        for(const auto& e : w)
        {
            if(e.first > i && static_cast<double>(std::abs(e.second)) > tol * norm)
            {
                upper.push_back(e);
            }
        }
        // The limit is applied after the elimination, so a multiplier removed here has already
        // updated the row. The diagonal is kept in any case and takes one place of the upper part:
        // maxrow 2 allows two multipliers, the diagonal and one more upper entry, maxrow 1 one
        // multiplier and the diagonal.
        keep_largest(lower, maxrow);
        keep_largest(upper, maxrow - 1);

        U[i][i] = w[i];
        for(const auto& e : upper)
        {
            U[i][e.first] = e.second;
        }
        // The map restores the column order that the cut by magnitude may have lost. The lower
        // keys are below i and the upper ones at least i, so the insertion finds no duplicates.
        std::map<int, T> row(lower.begin(), lower.end());
        row.insert(U[i].begin(), U[i].end());
        for(const auto& e : row)
        {
            F.add(e.first, e.second);
        }
        F.end_row();
    }
    return F;
}

// The dense product L U of a combined factor, L with its unit diagonal.
template <typename T> std::vector<T> lu_product(const Csr<T>& F)
{
    const int n = F.n;
    std::vector<T> L(n * n, T(0));
    std::vector<T> U(n * n, T(0));
    for(int i = 0; i < n; ++i)
    {
        // The unit diagonal of L is not stored in F; a stored diagonal entry belongs to U and is
        // sent there by the comparison below.
        L[i * n + i] = T(1);
        for(int k = F.row_offset[i]; k < F.row_offset[i + 1]; ++k)
        {
            (F.col[k] < i ? L : U)[i * n + F.col[k]] = F.val[k];
        }
    }
    return dense_product(L, U, n, n, n);
}
} // namespace

TYPED_TEST(backend_csr_preconditioners, ilut_factorize_drops_small_and_surplus_entries)
{
    using T = typename TypeParam::value_type;
    SKIP_UNLESS_NATIVE(this->backend(), "ILUTFactorize");

    struct Case
    {
        double t;
        int maxrow;
    };
    const Csr<T> ref = ilut_input<T>();
    // The pairs separate the two rules: {0, 8} cuts nothing but zeros, since a row has at most 8
    // entries, {0, 2} tests the row limit alone, and 0.05 with 8 the threshold alone. The negative
    // t must give the same factor as its magnitude.
    for(const Case& c :
        std::vector<Case>{{0, 8}, {0.05, 8}, {-0.05, 8}, {0, 2}, {0.05, 2}, {0.1, 1}})
    {
        SCOPED_TRACE("t " + std::to_string(c.t) + ", maxrow " + std::to_string(c.maxrow));
        const Csr<T> expected = ilut(ref, c.t, c.maxrow);
        auto A = this->make(ref);
        EXPECT_OR_NEXT(A != nullptr);
        EXPECT_OR_NEXT(A->ILUTFactorize(c.t, c.maxrow));
        expect_near(csr_of(*A), expected, tol<T>());
    }
}

TYPED_TEST(backend_csr_preconditioners, ilut_of_a_scaled_last_row_scales_that_row_of_the_product)
{
    using T = typename TypeParam::value_type;
    SKIP_UNLESS_NATIVE(this->backend(), "ILUTFactorize");

    struct Case
    {
        double t;
        int maxrow;
        T s;
    };
    const Csr<T> ref = ilut_input<T>();
    const int n = ref.n;
    const int last = n - 1;
    for(const Case& c : std::vector<Case>{{0, 8, T(4)},
                                          {0, 8, T(0.25)},
                                          {0, 2, T(0.25)},
                                          {0, 2, T(4)},
                                          {0.002, 8, T(4)},
                                          {0.002, 8, T(0.25)},
                                          {-0.01, 8, T(4)}})
    {
        SCOPED_TRACE("t " + std::to_string(c.t) + ", maxrow " + std::to_string(c.maxrow) + ", s "
                     + std::to_string(c.s));
        // No later row is eliminated with the last one, so scaling it cannot spread. Its
        // multipliers, its pivot and its norm all scale by s, and so does that row of L U. The
        // threshold for the multipliers does not scale, so with a nonzero t the relation holds as
        // long as no multiplier crosses it. Factors of 4 and 0.25 scale without rounding.
        const Csr<T> scaled
            = transformed(ref, [&](int i, int, T v) { return i == last ? v * c.s : v; });
        auto A = this->make(ref);
        auto B = this->make(scaled);
        EXPECT_OR_NEXT(A != nullptr && B != nullptr);
        EXPECT_OR_NEXT(A->ILUTFactorize(c.t, c.maxrow));
        EXPECT_OR_NEXT(B->ILUTFactorize(c.t, c.maxrow));

        std::vector<T> expected = lu_product(csr_of(*A));
        for(int j = 0; j < n; ++j)
        {
            expected[last * n + j] = expected[last * n + j] * c.s;
        }
        expect_near(lu_product(csr_of(*B)), expected, tol<T>());
    }
}

TYPED_TEST(backend_csr_preconditioners, ilut_factorize_with_a_row_limit_beyond_the_size)
{
    using T = typename TypeParam::value_type;
    SKIP_UNLESS_NATIVE(this->backend(), "ILUTFactorize");

    const Csr<T> ref = ilut_input<T>();
    // A row has at most n entries, so any limit beyond n must give the same factor as n itself.
    const Csr<T> expected = ilut(ref, 0.05, ref.n);

    // ASSERT macros return from the enclosing function, here the lambda, so a failure with one
    // limit does not keep the others from running.
    auto factorize = [&](int maxrow) {
        SCOPED_TRACE("maxrow " + std::to_string(maxrow));
        auto A = this->make(ref);
        ASSERT_NE(A, nullptr);
        ASSERT_TRUE(A->ILUTFactorize(0.05, maxrow));
        expect_near(csr_of(*A), expected, tol<T>());
    };
    // The large limits probe integer arithmetic on maxrow: twice 1073741823 still fits into a
    // 32-bit int, twice 1073741824 does not, and 2147483647 overflows as soon as 1 is added.
    for(int maxrow : {ref.n + 1, 1073741823, 1073741824, 2147483647})
    {
        factorize(maxrow);
    }
}

namespace
{
// The CMK ordering that A computes into an empty vector of backend b.
template <typename T> void cmk_of(const BaseMatrix<T>* A, Backend b, std::vector<int>* p)
{
    // The vector starts empty, so the kernel has to give it its size, which is checked at the end.
    // The result goes through a pointer because ASSERT macros need a function returning void;
    // callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop as well.
    auto perm = make_vector<int>(b, {});
    ASSERT_TRUE(A->CMK(perm.get()));
    *p = values_of(*perm);
    ASSERT_EQ(p->size(), static_cast<size_t>(A->GetM()));
}
} // namespace

// ---------------------------------------------------------------------------
// CMK ordering: p[old] = new

TYPED_TEST(backend_csr_preconditioners, cmk_numbers_each_component_from_its_first_node)
{
    using T = typename TypeParam::value_type;

    SKIP_UNLESS_NATIVE(this->backend(), "CMK");

    // Two paths: 0-2-4 and 1-5-3-6.
    const Csr<T> ref = graph<T>(7, {{0, 2}, {2, 4}, {1, 5}, {5, 3}, {3, 6}});
    auto A = this->make(ref);
    ASSERT_NE(A, nullptr);

    std::vector<int> p;
    ASSERT_NO_FATAL_FAILURE(cmk_of(A.get(), this->backend(), &p));
    ASSERT_TRUE(is_permutation(p));
    EXPECT_EQ((std::vector<int>{p[0], p[2], p[4]}), (std::vector<int>{0, 1, 2}));
    // The first path 0-2-4 gets 0, 1, 2. The numbering then restarts at node 1, the first one
    // left, and follows 1-5-3-6 with 3, 4, 5, 6.
    EXPECT_EQ(p, (std::vector<int>{0, 3, 1, 5, 2, 4, 6}));
    // Along each path consecutive nodes have consecutive numbers, so the permuted matrix is
    // tridiagonal.
    EXPECT_EQ(bandwidth(permuted(ref, p)), 1);
}

TYPED_TEST(backend_csr_preconditioners, cmk_numbers_the_neighbours_by_increasing_degree)
{
    using T = typename TypeParam::value_type;

    SKIP_UNLESS_NATIVE(this->backend(), "CMK");

    // A tree: 0 joins 1 and 2; 1 joins 3 and 9; 2 joins 4; 3 joins 8; 4 joins 5, 6, 7.
    const Csr<T> ref =
        graph<T>(10, {{0, 1}, {0, 2}, {1, 3}, {1, 9}, {2, 4}, {3, 8}, {4, 5}, {4, 6}, {4, 7}});
    auto A = this->make(ref);
    ASSERT_NE(A, nullptr);

    std::vector<int> p;
    ASSERT_NO_FATAL_FAILURE(cmk_of(A.get(), this->backend(), &p));
    ASSERT_TRUE(is_permutation(p));
    // From node 0, node 2 with two neighbours comes before node 1 with three. Node 2 then
    // contributes 4, and node 1 contributes 9 with one neighbour before 3 with two.
    EXPECT_EQ((std::vector<int>{p[0], p[2], p[1], p[4], p[9], p[3]}),
              (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(p, (std::vector<int>{0, 2, 1, 5, 3, 6, 7, 8, 9, 4}));
    // The widest edge joins node 4, numbered 3, with node 7, numbered 8.
    EXPECT_EQ(bandwidth(permuted(ref, p)), 5);
}

TYPED_TEST(backend_csr_preconditioners, cmk_degree_of_a_row_without_diagonal)
{
    using T = typename TypeParam::value_type;

    SKIP_UNLESS_NATIVE(this->backend(), "CMK");

    // Row 1 keeps (1, 0) and (1, 3): two neighbours although its row is short.
    const Csr<T> ref = filtered(graph<T>(4, {{0, 1}, {0, 2}, {1, 3}}),
                                [](int i, int j, T) { return !(i == 1 && j == 1); });
    auto A = this->make(ref);
    ASSERT_NE(A, nullptr);

    auto perm = make_vector<int>(this->backend(), {});
    ASSERT_TRUE(A->CMK(perm.get()));
    // Rows 1 and 2 both store two entries, so a degree taken as row length minus one would tie and
    // put node 1 first. Counting real neighbours gives 2 for node 1 and 1 for node 2, so node 2
    // gets number 1.
    EXPECT_EQ(values_of(*perm), (std::vector<int>{0, 2, 1, 3}));
}

TYPED_TEST(backend_csr_preconditioners, cmk_starts_from_node_0_without_its_diagonal)
{
    using T = typename TypeParam::value_type;

    SKIP_UNLESS_NATIVE(this->backend(), "CMK");

    // Row 0 keeps only (0, 1).
    const Csr<T> ref = filtered(graph<T>(4, {{0, 1}, {1, 2}, {2, 3}}),
                                [](int i, int j, T) { return !(i == 0 && j == 0); });
    auto A = this->make(ref);
    ASSERT_NE(A, nullptr);

    auto perm = make_vector<int>(this->backend(), {});
    ASSERT_TRUE(A->CMK(perm.get()));
    // Row 0 has a single entry, and subtracting one for a diagonal that is not there would make
    // node 0 look isolated. The path must still be numbered from end to end.
    EXPECT_EQ(values_of(*perm), (std::vector<int>{0, 1, 2, 3}));
}

TYPED_TEST(backend_csr_preconditioners, cmk_numbers_many_neighbours_by_increasing_degree)
{
    using T = typename TypeParam::value_type;

    SKIP_UNLESS_NATIVE(this->backend(), "CMK");

    // Node 0 has twenty neighbours; 1 to 10 have one further neighbour each.
    std::vector<std::pair<int, int>> edges;
    for(int c = 1; c <= 20; ++c)
    {
        edges.emplace_back(0, c);
    }
    for(int c = 1; c <= 10; ++c)
    {
        edges.emplace_back(c, c + 20);
    }
    const Csr<T> ref = graph<T>(31, edges);
    auto A = this->make(ref);
    ASSERT_NE(A, nullptr);

    // Degree 1 (nodes 11 to 20) before degree 2 (nodes 1 to 10), ties in row order.
    std::vector<int> expected(31);
    expected[0] = 0;
    for(int k = 1; k <= 10; ++k)
    {
        // For k = 3, node 3 moves to 13, node 13 to 3, and leaf 23 keeps 23, because the leaves
        // follow in the order of their parents 1 to 10.
        expected[k] = 10 + k;
        expected[10 + k] = k;
        expected[20 + k] = 20 + k;
    }

    auto perm = make_vector<int>(this->backend(), {});
    ASSERT_TRUE(A->CMK(perm.get()));
    EXPECT_EQ(values_of(*perm), expected);
}

// ---------------------------------------------------------------------------
// Key and CreateFromMap

TYPED_TEST(backend_csr_preconditioners, key_depends_on_the_signs_of_the_values)
{
    using T = typename TypeParam::value_type;

    SKIP_UNLESS_NATIVE(this->backend(), "Key");

    const Csr<T> ref = nonsymmetric<T>(8);
    auto A = this->make(ref);
    ASSERT_NE(A, nullptr);
    // No stored value is zero, so negation changes every one of them while the pattern and all
    // magnitudes stay equal.
    auto B = this->make(transformed(ref, [](int, int, T v) { return -v; }));
    ASSERT_NE(B, nullptr);

    int64_t row_a = 0;
    int64_t col_a = 0;
    int64_t val_a = 0;
    int64_t row_b = 0;
    int64_t col_b = 0;
    int64_t val_b = 0;
    ASSERT_TRUE(A->Key(row_a, col_a, val_a));
    ASSERT_TRUE(B->Key(row_b, col_b, val_b));

    // Same pattern: same row and column keys; the signs reach the value key.
    EXPECT_EQ(row_b, row_a);
    EXPECT_EQ(col_b, col_a);
    EXPECT_NE(val_b, val_a);
}

TYPED_TEST(backend_csr_preconditioners, create_from_map_with_unassigned_trailing_nodes)
{
    using T = typename TypeParam::value_type;

    SKIP_UNLESS_NATIVE(this->backend(), "CreateFromMap");

    // Nodes 3 and 4 belong to no aggregate.
    const std::vector<int> map = {1, 0, 1, -1, -1};
    const int n = 5;
    const int m = 2;

    // Row r of the restriction has a one in the column of each node that the map assigns to r:
    // node 1 for row 0, nodes 0 and 2 for row 1. The prolongation is its transpose.
    Csr<T> restriction(m, n);
    restriction.add(1, T(1));
    restriction.end_row();
    restriction.add(0, T(1));
    restriction.add(2, T(1));
    restriction.end_row();

    auto v = make_vector(this->backend(), map);
    auto R = this->empty();
    auto P = this->empty();
    ASSERT_TRUE(R->CreateFromMap(*v, n, m, P.get()));

    // The trailing rows of the prolongation stay empty.
    expect_near(csr_of(*R), restriction, 0);
    expect_near(csr_of(*P), transposed(restriction), 0);
}

// ---------------------------------------------------------------------------
// Checks, conversions, sub-matrices and permutations at their edges

TYPED_TEST(backend_csr_preconditioners, check_accepts_empty_matrices)
{
    if(this->backend() == Backend::Accelerator)
    {
        GTEST_SKIP() << "Check is fatal on the accelerator; LocalMatrix checks on the host";
    }

    auto A = this->empty();
    EXPECT_TRUE(A->Check());
    // The second case has a size of 4 x 3 but no entries, after the matrix that was never
    // allocated.
    A->AllocateCSR(0, 4, 3);
    EXPECT_TRUE(A->Check());
}

TYPED_TEST(backend_csr_preconditioners, conversion_of_an_empty_matrix_keeps_its_size)
{
    using T = typename TypeParam::value_type;

    // A filled matrix takes the size of a 5 x 7 source without entries.
    for(unsigned int format : {CSR, COO})
    {
        SCOPED_TRACE(_matrix_format_names[format]);

        auto source = empty_matrix<T>(this->backend(), Format{format, 1});
        if(format == CSR)
        {
            source->AllocateCSR(0, 5, 7);
        }
        else
        {
            source->AllocateCOO(0, 5, 7);
        }

        auto A = this->make(nonsymmetric<T>(4));
        EXPECT_OR_NEXT(A != nullptr);
        EXPECT_OR_NEXT(A->ConvertFrom(*source));
        // The row and column counts differ, so exchanging them would be noticed, as would entries
        // kept from the old 4 x 4 content.
        EXPECT_EQ(A->GetM(), 5);
        EXPECT_EQ(A->GetN(), 7);
        EXPECT_EQ(A->GetNnz(), 0);
    }
}

TYPED_TEST(backend_csr_preconditioners, conversion_from_csr_copies_the_matrix)
{
    using T = typename TypeParam::value_type;

    const Csr<T> ref = nonsymmetric<T>(8);
    auto source = this->make(ref);
    ASSERT_NE(source, nullptr);

    auto A = this->empty();
    ASSERT_TRUE(A->ConvertFrom(*source));
    expect_near(csr_of(*A), ref, 0);
}

TYPED_TEST(backend_csr_preconditioners, conversion_from_another_backend_returns_false)
{
    using T = typename TypeParam::value_type;

    const Backend other =
        this->backend() == Backend::Host ? Backend::Accelerator : Backend::Host;
    if(!available(other))
    {
        GTEST_SKIP() << backend_name(other) << " is not available";
    }

    // The source lives on the other backend. The conversion must refuse it by returning false and
    // must not try to move the data.
    auto source = make_matrix<T>(other, Format{CSR, 1}, *nonsymmetric<T>(8).host_csr());
    ASSERT_NE(source, nullptr);

    auto A = this->empty();
    EXPECT_FALSE(A->ConvertFrom(*source));
}

TYPED_TEST(backend_csr_preconditioners, extract_sub_matrix_of_a_block_without_entries)
{
    using T = typename TypeParam::value_type;

    // The two 4 x 4 diagonal blocks of spd(8): rows 0 to 3 hold nothing in columns 4 to 7.
    const Csr<T> ref = filtered(spd<T>(8), [](int i, int j, T) { return i / 4 == j / 4; });
    auto A = this->make(ref);
    ASSERT_NE(A, nullptr);

    auto S = this->empty();
    // Rows 0 to 3 and columns 4 to 6, all outside the diagonal blocks. The result must take its
    // size of 4 x 3 although there is nothing to copy.
    ASSERT_TRUE(A->ExtractSubMatrix(0, 4, 4, 3, S.get()));
    EXPECT_EQ(S->GetM(), 4);
    EXPECT_EQ(S->GetN(), 3);
    EXPECT_EQ(S->GetNnz(), 0);
}

TYPED_TEST(backend_csr_preconditioners, permute_rows_of_every_length)
{
    using T = typename TypeParam::value_type;

    const int n = 100;
    std::vector<int> perm(n);
    for(int i = 0; i < n; ++i)
    {
        // 37 and 100 have no common factor, so the map hits every index once: 0 goes to 11, 1 to
        // 48, 2 to 85, 3 to 22. Neighbouring rows end up far apart.
        perm[i] = (37 * i + 11) % n;
    }
    ASSERT_TRUE(is_permutation(perm));

    // Rows of 4 to 81 entries, shorter near the first and the last row.
    for(int half : {3, 6, 12, 24, 40})
    {
        SCOPED_TRACE("half bandwidth " + std::to_string(half));
        Csr<T> ref(n, n);
        for(int i = 0; i < n; ++i)
        {
            // The band is clipped at the borders: with half = 3, row 0 has 4 entries, and with
            // half = 40 it has 41 while row 50 has the full 81.
            for(int j = std::max(0, i - half); j <= std::min(n - 1, i + half); ++j)
            {
                ref.add(j, T((7 * i + 3 * j) % 17 + 1));
            }
            ref.end_row();
        }

        auto A = this->make(ref);
        EXPECT_OR_NEXT(A != nullptr);
        auto p = make_vector(this->backend(), perm);
        EXPECT_OR_NEXT(A->Permute(*p));
        // Permuting only moves values, so the comparison is exact.
        expect_near(csr_of(*A), permuted(ref, perm), 0);
    }
}

// ---------------------------------------------------------------------------
// Operations only the host provides

TYPED_TEST(backend_csr_preconditioners, unimplemented_operations_return_false_and_change_nothing)
{
    using T = typename TypeParam::value_type;

    if(this->backend() == Backend::Host)
    {
        GTEST_SKIP() << "every operation is implemented";
    }

    const Csr<T> ref = spd<T>(8);
    // Shared by all operations through the capture below, and compared with the reference at the
    // very end, since a refused call must leave its argument alone too.
    auto pattern = this->make(ref);
    ASSERT_NE(pattern, nullptr);

    const std::vector<std::pair<std::string, std::function<bool(BaseMatrix<T>&)>>> operations = {
        {"FSAI", [](BaseMatrix<T>& A) { return A.FSAI(1, nullptr); }},
        {"FSAI of a power", [](BaseMatrix<T>& A) { return A.FSAI(2, nullptr); }},
        {"FSAI with a pattern", [&](BaseMatrix<T>& A) { return A.FSAI(1, pattern.get()); }},
        {"SPAI", [](BaseMatrix<T>& A) { return A.SPAI(); }},
    };
    for(const auto& operation : operations)
    {
        SCOPED_TRACE(operation.first);
        auto A = this->make(ref);
        EXPECT_OR_NEXT(A != nullptr);
        // The false result is what lets a caller run the operation elsewhere instead, and that
        // works only if the matrix still holds its original content, hence the exact comparison
        // that follows.
        EXPECT_FALSE(operation.second(*A));
        expect_near(csr_of(*A), ref, 0);
    }
    expect_near(csr_of(*pattern), ref, 0);
}
