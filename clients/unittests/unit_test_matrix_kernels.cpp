// Backend matrix kernels and the stencils.
#include "unit_test_reference.hpp"

#include "base/backend_manager.hpp"
#include "base/host/host_matrix_csr.hpp"
#include "base/host/host_sparse.hpp"
#include "base/host/host_stencil_laplace2d.hpp"
#include "base/host/host_vector.hpp"
#include "base/local_stencil.hpp"
#include "base/local_vector.hpp"
#include "base/stencil_types.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

using namespace velquin;
using namespace velquin_unit;

namespace
{
// ---------------------------------------------------------------------------
// Stencils

const std::vector<int> grid_sizes = {2, 3, 7};

// The five-point matrix of a size x size grid, point (i, j) at row i size + j.
template <typename T> Csr<T> laplace_2d(int size)
{
    // Rows are appended in the order r = i * size + j, and the entries of a row go in by ascending
    // column. For size 3 the centre point (1, 1) is row 4 and gets columns 1, 3, 4, 5, 7, while
    // the corner (0, 0) gets 0, 1, 3. Changing the loop or the order of the add calls would break
    // that ordering.
    Csr<T> A(size * size);
    for(int i = 0; i < size; ++i)
    {
        for(int j = 0; j < size; ++j)
        {
            const int r = i * size + j;
            if(i > 0)
            {
                A.add(r - size, T(-1));
            }
            // Without this guard the first point of a grid line would be tied to the last point of
            // the line before: for size 3, row 3 would get an entry in column 2, although (1, 0)
            // and (0, 2) are not neighbours. The test on j < size - 1 does the same at the other
            // end.
            if(j > 0)
            {
                A.add(r - 1, T(-1));
            }
            A.add(r, T(4));
            if(j < size - 1)
            {
                A.add(r + 1, T(-1));
            }
            if(i < size - 1)
            {
                A.add(r + size, T(-1));
            }
            // Closes the row even at the border, where fewer than five entries were added, so the
            // row count stays size * size.
            A.end_row();
        }
    }
    return A;
}

// A copy of the platform's descriptor with other thread settings; the
// platform's own descriptor is left alone.
Velquin_Backend_Descriptor with_threads(int threads, int threshold)
{
    // Works on a local copy, so changing the two thread settings does not reach the object that
    // descriptor() hands out.
    Velquin_Backend_Descriptor d = descriptor();
    d.OpenMP_threads = threads;
    d.OpenMP_threshold = threshold;
    return d;
}

// The entries of a front-end vector.
template <typename T> std::vector<T> values_of(const LocalVector<T>& v)
{
    std::vector<T> values(v.GetSize());
    // data() of an empty vector may be null, so nothing is copied for a vector of size zero.
    if(!values.empty())
    {
        v.CopyToData(values.data());
    }
    return values;
}
} // namespace

namespace
{
// The entries with column <= row, and those with column >= row.
template <typename T> Csr<T> lower_part(const Csr<T>& A)
{
    // The diagonal passes this filter and the one in upper_part, so both results can be solved
    // with the diagonal of the matrix.
    return filtered(A, [](int i, int j, T) { return j <= i; });
}

template <typename T> Csr<T> upper_part(const Csr<T>& A)
{
    return filtered(A, [](int i, int j, T) { return j >= i; });
}

// Bound for comparing a solve with its reference. The solves divide and round, so they are not
// compared bit for bit the way the stencil products on small integers are.
template <typename T> double solve_tol()
{
    return std::is_same<T, float>::value ? 1e-5 : 1e-12;
}
} // namespace

// ---------------------------------------------------------------------------
// Iterative triangular solves of the backend CSR matrix without a tolerance

template <typename P> class matrix_kernels_iterative_solves : public TypedBackendTest<P>
{
protected:
    using T = typename P::value_type;

    // Builds the matrix in host memory first and lets make_matrix produce the one for the backend
    // under test. The caller owns the result and checks it for null before use.
    std::unique_ptr<BaseMatrix<T>> make(const Csr<T>& csr) const
    {
        HostMatrixCSR<T>* host = new HostMatrixCSR<T>(*_get_backend_descriptor());
        host->AllocateCSR(csr.nnz(), csr.n, csr.m);
        host->CopyFromCSR(csr.row_offset.data(), csr.col.data(), csr.val.data());
        std::unique_ptr<BaseMatrix<T>> A = make_matrix(P::backend, Format{CSR, 1}, *host);
        // The host matrix is only a source for the conversion and is owned by this function, so it
        // is released here, after make_matrix has returned.
        delete host;
        return A;
    }
};

using matrix_kernels_iterative_solves_cases
    = testing::Types<VQ_H(float), VQ_A(float), VQ_H(double), VQ_A(double)>;
TYPED_TEST_SUITE(matrix_kernels_iterative_solves, matrix_kernels_iterative_solves_cases, TypedName);

// The matrix holds just the lower factor L, and the LL solve has to apply both L and its
// transpose. The reference does this in two steps with dense solves: L z = b, then L^T x = z, both
// with the stored diagonal.
TYPED_TEST(matrix_kernels_iterative_solves, ll_solve_without_a_tolerance)
{
    using T = typename TypeParam::value_type;
    const Backend b = TypeParam::backend;

    const Csr<T> ref = lower_part(band<T>(10, 2));
    // Ten diagonal entries plus 9 and 8 on the two subdiagonals make 27. The check pins the shape
    // of the input before any solve relies on it.
    ASSERT_EQ(ref.nnz(), 27);
    const int n = ref.n;
    const std::vector<T> L = dense(ref);
    const std::vector<T> Lt = dense(transposed(ref));
    const std::vector<T> rb = rhs<T>(n);
    const std::vector<T> expected = upper_solve(Lt, n, lower_solve(L, n, rb, false), false);
    std::vector<T> inv_diag(n);
    for(int i = 0; i < n; ++i)
    {
        // Reciprocals of the diagonal of L, read from the row-major dense copy where entry (i, i)
        // sits at i * n + i. They feed the second form of ItLLSolve, which takes the inverse
        // diagonal as a vector of its own.
        inv_diag[i] = T(1) / L[i * n + i];
    }

    auto A = this->make(ref);
    ASSERT_NE(A, nullptr);
    auto in = make_vector(b, rb);

    // The analysis comes before the first solve and serves both solves; it is cleared after the
    // second one.
    A->ItLLAnalyse();
    auto out = make_vector(b, std::vector<T>(n, T(0)));
    // The limit of 30 is well above the ten rows. Jacobi sweeps on a triangular matrix of order n
    // reach the solution after at most n sweeps, apart from rounding, because the strictly
    // triangular part vanishes when raised to the power n.
    ASSERT_TRUE(A->ItLLSolve(30, 0.0, false, *in, out.get()));
    expect_near(values_of(*out), expected, solve_tol<T>());

    // A fresh zero vector, so that the second solve cannot pass on what the first one left behind.
    auto out_inv = make_vector(b, std::vector<T>(n, T(0)));
    ASSERT_TRUE(A->ItLLSolve(30, 0.0, false, *in, *make_vector(b, inv_diag), out_inv.get()));
    expect_near(values_of(*out_inv), expected, solve_tol<T>());
    A->ItLLAnalyseClear();
}

// With nothing stored below the diagonal, the unit lower factor of the LU solve is the identity.
// The result must therefore equal a single upper solve with the stored diagonal, which is what the
// reference computes.
TYPED_TEST(matrix_kernels_iterative_solves, lu_solve_of_an_upper_triangular_matrix_without_a_tolerance)
{
    using T = typename TypeParam::value_type;
    const Backend b = TypeParam::backend;

    const Csr<T> ref = upper_part(band<T>(10, 2));
    const std::vector<T> rb = rhs<T>(ref.n);

    auto A = this->make(ref);
    ASSERT_NE(A, nullptr);
    auto out = make_vector(b, std::vector<T>(ref.n, T(0)));

    A->ItLUAnalyse();
    ASSERT_TRUE(A->ItLUSolve(30, 0.0, false, *make_vector(b, rb), out.get()));
    A->ItLUAnalyseClear();

    expect_near(values_of(*out), upper_solve(dense(ref), ref.n, rb, false), solve_tol<T>());
}

// ---------------------------------------------------------------------------
// The host iterative triangular-solve kernel on raw arrays

namespace
{
// Settings for one kernel run. The defaults describe a plain lower solve with the stored diagonal,
// and each test changes just the fields it is about.
template <typename T> struct ItsvCall
{
    host_sparse_operation trans = host_sparse_operation_none;
    host_sparse_fill_mode fill = host_sparse_fill_mode_lower;
    host_sparse_diag_type diag = host_sparse_diag_type_non_unit;
    host_sparse_matrix_type type = host_sparse_matrix_type_general;
    int max_iter = 50;
    // Not owned: it points to a variable of the calling test, which must outlive the run. Null
    // hands the kernel no tolerance.
    const T* tol = nullptr;
    // Scales the right-hand side, so the kernel solves op(A) y = alpha x.
    T alpha = T(1);
};

// What one run leaves behind, including the solution and the pivot report, so that tests can check
// them separately.
template <typename T> struct Itsv
{
    bool status = false;
    // Goes into the kernel as the limit and comes back as the number of sweeps made. It has no
    // initial value here; itsv sets it before the call.
    int iterations;
    // Starts at -2, which is neither a row index nor the -1 reported for no zero pivot, so a
    // kernel that leaves it unset is noticed.
    int zero_pivot = -2;
    std::vector<T> y;
    std::vector<T> history;
};

// Reference result to hold against Itsv: the last iterate, the number of sweeps and the largest
// change in each sweep.
template <typename T> struct Jacobi
{
    std::vector<T> y;
    int iterations;
    std::vector<T> history;
};

// One run of the kernel; history keeps the entries of the sweeps made.
template <typename T>
Itsv<T> itsv(const Csr<T>& A, const ItsvCall<T>& c, const std::vector<T>& x, std::vector<T> y0)
{
    // Receives the buffer size in bytes, which is why it is divided by sizeof(T) below. The
    // division rounds down, and the extra element covers the remainder.
    size_t size = 0;
    EXPECT_TRUE(velquin::host_csritsv_buffer_size(c.trans, A.n, static_cast<int32_t>(A.nnz()), c.fill, c.diag, c.type, A.val.data(), A.row_offset.data(), A.col.data(), &size));

    // One element more keeps the buffer at least size bytes and never empty.
    std::vector<T> buffer(size / sizeof(T) + 1, T(0));

    Itsv<T> r;
    r.iterations = c.max_iter;
    // y0 is both the starting iterate and the storage the kernel writes to. Tests that expect no
    // write pass a recognisable fill here and compare against it afterwards.
    r.y = std::move(y0);
    // The kernel gets room for max_iter entries. The fill of -1 cannot be mistaken for a recorded
    // change, since those are absolute values.
    r.history.assign(c.max_iter, T(-1));
    r.status = host_csritsv_solve(&r.iterations, c.tol, r.history.data(), c.trans, A.n,
                                  static_cast<int32_t>(A.nnz()), &c.alpha, c.fill, c.diag, c.type,
                                  A.val.data(), A.row_offset.data(), A.col.data(), x.data(),
                                  r.y.data(), buffer.data(), &r.zero_pivot);
    // Drops the entries of sweeps that were not made: a limit of 50 with 3 sweeps leaves 3. The
    // minimum keeps the resize from growing the history beyond what the kernel was given.
    r.history.resize(std::min(c.max_iter, r.iterations));
    return r;
}

// Jacobi sweeps for the dense n x n A from y = 0; the tolerance bounds the
// largest residual of the iterate entering a sweep.
template <typename T>
Jacobi<T> jacobi(const std::vector<T>& A, int n, const std::vector<T>& x, int max_iter, T tol)
{
    Jacobi<T> r;
    r.y.assign(n, T(0));
    r.iterations = max_iter;
    for(int k = 0; k < max_iter; ++k)
    {
        // The new iterate is kept apart from r.y so that each row sees the values from before the
        // sweep. Updating in place would let later rows use fresh values and give other changes
        // and sweep counts.
        std::vector<T> next(n, T(0));
        T residual = T(0);
        T change = T(0);
        for(int i = 0; i < n; ++i)
        {
            T ri = x[i];
            for(int j = 0; j < n; ++j)
            {
                ri = ri - A[i * n + j] * r.y[j];
            }
            // Adds the residual of row i divided by the diagonal, so the diagonal of A must not be
            // zero.
            next[i] = r.y[i] + ri / A[i * n + i];
            if(std::abs(ri) > residual)
            {
                residual = std::abs(ri);
            }
            if(std::abs(next[i] - r.y[i]) > change)
            {
                change = std::abs(next[i] - r.y[i]);
            }
        }
        r.y = next;
        // Recorded before the tolerance test, so the history also holds the sweep that stops the
        // loop and has as many entries as there are iterations.
        r.history.push_back(change);
        // The residual belongs to the iterate that entered the sweep, yet the update has already
        // been made. The stopping sweep therefore counts, hence k + 1. If the tolerance is not
        // met, iterations stays at max_iter.
        if(residual <= tol)
        {
            r.iterations = k + 1;
            break;
        }
    }
    return r;
}
} // namespace

template <typename P> class matrix_kernels_host_csritsv : public TypedBackendTest<P>
{
};

using matrix_kernels_host_csritsv_cases = testing::Types<VQ_H(float), VQ_H(double)>;
TYPED_TEST_SUITE(matrix_kernels_host_csritsv, matrix_kernels_host_csritsv_cases, TypedName);

// A false status records the failure and skips the rest of the case.
#define REQUIRE_STATUS(r)                                                                          \
    if(!(r).status)                                                                                \
    {                                                                                              \
        ADD_FAILURE() << "Value of: r.status\n  Actual: false";                                    \
        continue;                                                                                  \
    }

// The fill mode stays lower because it describes the stored matrix; the operation turns the system
// into an upper one, so the reference is an upper solve with the transpose. For the real types
// used here, the conjugate transpose must give the same numbers.
TYPED_TEST(matrix_kernels_host_csritsv, transposed_solves_use_the_transpose_of_the_lower_triangle)
{
    using T = typename TypeParam::value_type;

    const Csr<T> L = lower_part(band<T>(10, 2));
    const std::vector<T> Lt = dense(transposed(L));
    const std::vector<T> x = rhs<T>(L.n);

    for(host_sparse_operation trans :
        {host_sparse_operation_transpose, host_sparse_operation_conjugate_transpose})
    {
        for(host_sparse_diag_type diag : {host_sparse_diag_type_non_unit, host_sparse_diag_type_unit})
        {
            const bool unit = (diag == host_sparse_diag_type_unit);
            SCOPED_TRACE(std::string(trans == host_sparse_operation_transpose ? "transpose, "
                                                                              : "conjugate transpose, ")
                         + (unit ? "unit diagonal" : "diagonal of the matrix"));
            ItsvCall<T> c;
            c.trans = trans;
            c.diag = diag;
            const Itsv<T> r = itsv(L, c, x, std::vector<T>(L.n, T(0)));
            // The continue in the macro moves on to the next diagonal type, so one failed run does
            // not hide the others.
            REQUIRE_STATUS(r);
            EXPECT_EQ(r.zero_pivot, -1);
            expect_near(r.y, upper_solve(Lt, L.n, x, unit), solve_tol<T>());
        }
    }
}

TYPED_TEST(matrix_kernels_host_csritsv, triangular_matrix_type_solves_with_the_stored_triangle)
{
    using T = typename TypeParam::value_type;

    const Csr<T> A = band<T>(10, 2);
    const std::vector<T> x = rhs<T>(A.n);
    // Holds no diagonal entries at all. That is acceptable only together with the unit diagonal
    // type; with the non-unit type a missing diagonal counts as a zero pivot.
    const Csr<T> strict = filtered(A, [](int i, int j, T) { return j < i; });

    struct Case
    {
        std::string name;
        Csr<T> matrix;
        host_sparse_fill_mode fill;
        host_sparse_diag_type diag;
        std::vector<T> expected;
    };
    const std::vector<Case> cases = {
        {"lower", lower_part(A), host_sparse_fill_mode_lower, host_sparse_diag_type_non_unit,
         lower_solve(dense(A), A.n, x, false)},
        {"upper", upper_part(A), host_sparse_fill_mode_upper, host_sparse_diag_type_non_unit,
         upper_solve(dense(A), A.n, x, false)},
        {"strictly lower with unit diagonal", strict, host_sparse_fill_mode_lower,
         host_sparse_diag_type_unit, lower_solve(dense(A), A.n, x, true)},
    };

    // The kernel gets just the stored triangle, whereas the references were computed from the full
    // band matrix, with the unit flag matching the diagonal type of the case.
    for(const Case& t : cases)
    {
        SCOPED_TRACE(t.name);
        ItsvCall<T> c;
        c.fill = t.fill;
        c.diag = t.diag;
        c.type = host_sparse_matrix_type_triangular;
        const Itsv<T> r = itsv(t.matrix, c, x, std::vector<T>(A.n, T(0)));
        REQUIRE_STATUS(r);
        EXPECT_EQ(r.zero_pivot, -1);
        expect_near(r.y, t.expected, solve_tol<T>());
    }
}

// A missing diagonal entry and a diagonal value of zero must both be reported by row index, and
// the fill of -7 must survive in the solution.
TYPED_TEST(matrix_kernels_host_csritsv, zero_pivots_are_reported_and_leave_the_solution_alone)
{
    using T = typename TypeParam::value_type;

    const Csr<T> A = band<T>(10, 2);
    const std::vector<T> x = rhs<T>(A.n);
    const std::vector<T> untouched(A.n, T(-7));

    // Drops the diagonal entry of the listed rows and keeps everything else. The inner lambda
    // holds its own copy of the list.
    auto without_diagonal = [](const Csr<T>& M, std::vector<int> rows) {
        return filtered(M, [rows](int i, int j, T) {
            return j != i || std::find(rows.begin(), rows.end(), i) == rows.end();
        });
    };

    struct Case
    {
        std::string name;
        Csr<T> matrix;
        host_sparse_fill_mode fill;
        host_sparse_matrix_type type;
        int pivot;
    };
    // Where two rows lack the diagonal, the smaller index is expected whatever the fill mode: 3
    // from {6, 3}, and 2 from {5, 2} even though an upper solve by back substitution would meet
    // row 5 first.
    const std::vector<Case> cases = {
        {"general lower without diagonal in rows 6 and 3", without_diagonal(lower_part(A), {6, 3}),
         host_sparse_fill_mode_lower, host_sparse_matrix_type_general, 3},
        {"general upper without diagonal in rows 5 and 2", without_diagonal(upper_part(A), {5, 2}),
         host_sparse_fill_mode_upper, host_sparse_matrix_type_general, 2},
        {"triangular lower without diagonal in row 4", without_diagonal(lower_part(A), {4}),
         host_sparse_fill_mode_lower, host_sparse_matrix_type_triangular, 4},
        {"triangular upper without diagonal in row 1", without_diagonal(upper_part(A), {1}),
         host_sparse_fill_mode_upper, host_sparse_matrix_type_triangular, 1},
        {"general lower with a zero on the diagonal of row 3",
         transformed(lower_part(A), [](int i, int j, T v) { return i == 3 && j == 3 ? T(0) : v; }),
         host_sparse_fill_mode_lower, host_sparse_matrix_type_general, 3},
    };

    for(const Case& t : cases)
    {
        SCOPED_TRACE(t.name);
        ItsvCall<T> c;
        c.fill = t.fill;
        c.type = t.type;
        const Itsv<T> r = itsv(t.matrix, c, x, untouched);
        // A zero pivot is not a failed call: the status stays true and the row is passed back
        // through zero_pivot alone.
        EXPECT_TRUE(r.status);
        EXPECT_EQ(r.zero_pivot, t.pivot);
        EXPECT_EQ(r.y, untouched);
    }
}

TYPED_TEST(matrix_kernels_host_csritsv, matrix_without_entries)
{
    using T = typename TypeParam::value_type;

    Csr<T> E(4);
    for(int i = 0; i < 4; ++i)
    {
        // A row needs closing even when it has no entries, otherwise the matrix would not have its
        // four rows.
        E.end_row();
    }
    const std::vector<T> x = {T(1), T(-2), T(3), T(-4)};
    const std::vector<T> untouched(4, T(-7));

    ItsvCall<T> c;
    c.alpha = T(2);
    c.max_iter = 10;
    c.diag = host_sparse_diag_type_unit;

    // With a unit diagonal the empty matrix acts as the identity, so one sweep gives y = alpha x:
    // 2 * (1, -2, 3, -4) = (2, -4, 6, -8).
    const Itsv<T> unit = itsv(E, c, x, untouched);
    EXPECT_TRUE(unit.status);
    EXPECT_EQ(unit.iterations, 1);
    EXPECT_EQ(unit.zero_pivot, -1);
    EXPECT_EQ(unit.y, (std::vector<T>{T(2), T(-4), T(6), T(-8)}));

    c.diag = host_sparse_diag_type_non_unit;
    // Now row 0 already lacks its diagonal, so the pivot is 0, the solution keeps its fill and the
    // iteration count comes back as the 10 that went in.
    const Itsv<T> non_unit = itsv(E, c, x, untouched);
    EXPECT_TRUE(non_unit.status);
    EXPECT_EQ(non_unit.iterations, 10);
    EXPECT_EQ(non_unit.y, untouched);
    EXPECT_EQ(non_unit.zero_pivot, 0);

    // Still the non-unit type, but without rows there is no diagonal to miss, so the pivot must be
    // -1.
    const Itsv<T> no_rows = itsv(Csr<T>(0, 0), c, std::vector<T>(), std::vector<T>());
    EXPECT_TRUE(no_rows.status);
    EXPECT_EQ(no_rows.zero_pivot, -1);
}

// Works on small integers with a divisor of 1, so the kernel and the reference are exact and the
// history and solution can be compared for equality.
TYPED_TEST(matrix_kernels_host_csritsv, records_the_largest_change_of_every_iteration)
{
    using T = typename TypeParam::value_type;
    const int n = 6;

    Csr<T> L(n);
    for(int i = 0; i < n; ++i)
    {
        for(int j = 0; j <= i; ++j)
        {
            // The stored 9 is a decoy: the unit type must ignore it, and a kernel that divided by
            // it would give other changes.
            L.add(j, j == i ? T(9) : T((i + j) % 3 + 1));
        }
        L.end_row();
    }
    const std::vector<T> x = {T(1), T(-2), T(3), T(-1), T(2), T(-3)};

    // The kernel takes the diagonal as 1.
    std::vector<T> A = dense(L);
    for(int i = 0; i < n; ++i)
    {
        A[i * n + i] = T(1);
    }
    // Stops only when a residual is exactly zero. The strictly lower part of order 6 vanishes
    // after six powers, so this happens by the seventh sweep at the latest.
    const T tol = T(0);
    const Jacobi<T> expected = jacobi(A, n, x, 20, tol);
    // Makes sure the reference stopped through the tolerance and not at the limit, since otherwise
    // the equal iteration counts would say little about the stopping rule.
    ASSERT_LT(expected.iterations, 20);

    ItsvCall<T> c;
    c.diag = host_sparse_diag_type_unit;
    c.max_iter = 20;
    c.tol = &tol;
    const Itsv<T> r = itsv(L, c, x, std::vector<T>(n, T(0)));
    ASSERT_TRUE(r.status);
    EXPECT_EQ(r.iterations, expected.iterations);
    EXPECT_EQ(r.history, expected.history);
    EXPECT_EQ(r.y, expected.y);
}

// Tells a test on the residual apart from one on the change. With the bound at 1 the residuals of
// 5 must keep the sweeps going, although the changes of 0.5 are already below it.
TYPED_TEST(matrix_kernels_host_csritsv, the_tolerance_bounds_the_largest_residual)
{
    using T = typename TypeParam::value_type;

    // The diagonal 10 makes each change a tenth of its residual.
    Csr<T> L(3, 3);
    L.add(0, T(10));
    L.end_row();
    L.add(0, T(10));
    L.add(1, T(10));
    L.end_row();
    L.add(2, T(10));
    L.end_row();

    const T bound = T(1);
    ItsvCall<T> c;
    c.tol = &bound;

    {
        SCOPED_TRACE("lower");
        const std::vector<T> x = {T(5), T(0), T(0)};
        const Jacobi<T> expected = jacobi(dense(L), L.n, x, c.max_iter, bound);
        // Sweep 1 has residual 5 and sets y0 = 0.5. Sweep 2 finds -10 * 0.5 = -5 in row 1 and sets
        // y1 = -0.5. Sweep 3 finds no residual and stops. A test on the change would have ended
        // after sweep 1.
        EXPECT_EQ(expected.iterations, 3);
        const Itsv<T> r = itsv(L, c, x, std::vector<T>(3, T(0)));
        ASSERT_TRUE(r.status);
        EXPECT_EQ(r.iterations, expected.iterations);
        expect_near(r.y, lower_solve(dense(L), L.n, x, false), solve_tol<T>());
    }
    {
        SCOPED_TRACE("transposed");
        // The entry now couples row 0 to column 1, so the 5 has to start in row 1 for the same
        // course of three sweeps: y1 = 0.5, then y0 = -0.5, then a zero residual.
        const std::vector<T> x = {T(0), T(5), T(0)};
        const std::vector<T> Lt = dense(transposed(L));
        const Jacobi<T> expected = jacobi(Lt, L.n, x, c.max_iter, bound);
        EXPECT_EQ(expected.iterations, 3);
        c.trans = host_sparse_operation_transpose;
        const Itsv<T> r = itsv(L, c, x, std::vector<T>(3, T(0)));
        ASSERT_TRUE(r.status);
        EXPECT_EQ(r.iterations, expected.iterations);
        expect_near(r.y, upper_solve(Lt, L.n, x, false), solve_tol<T>());
    }
}

#undef REQUIRE_STATUS

template <typename P> class matrix_kernels_stencil : public TypedBackendTest<P>
{
};

using matrix_kernels_stencil_cases = testing::Types<VQ_H(float), VQ_H(double)>;
TYPED_TEST_SUITE(matrix_kernels_stencil, matrix_kernels_stencil_cases, TypedName);

TYPED_TEST(matrix_kernels_stencil, laplace_2d_apply_matches_the_five_point_matrix)
{
    using T = typename TypeParam::value_type;
    DescriptorGuard guard;

    // Grid 2 has corner points only, grid 3 has a single interior point and grid 7 has 25, so the
    // border and interior cases are covered.
    for(int size : grid_sizes)
    {
        SCOPED_TRACE("grid " + std::to_string(size));
        const Csr<T> ref = laplace_2d<T>(size);
        HostStencilLaplace2D<T> S(with_threads(1, 0));
        S.SetGrid(size);

        EXPECT_EQ(S.GetM(), ref.n);
        EXPECT_EQ(S.GetN(), ref.n);
        EXPECT_EQ(S.GetNDim(), 2);
        // Five is the length of a full stencil row. As a matrix, grid 3 would hold 5 * 9 - 12 = 33
        // entries, because the border points lack neighbours.
        EXPECT_EQ(S.GetNnz(), 5);
        EXPECT_EQ(S.GetStencilId(), static_cast<unsigned int>(Laplace2D));

        // Every entry of the -7 fill must be overwritten.
        const std::vector<T> x = small_integers<T>(ref.n);
        auto out = host_vector(std::vector<T>(ref.n, T(-7)));
        S.Apply(*host_vector(x), out.get());
        EXPECT_EQ(values_of(*out), ref.apply(x));
    }
}

TYPED_TEST(matrix_kernels_stencil, laplace_2d_apply_add_adds_the_scaled_product)
{
    using T = typename TypeParam::value_type;
    DescriptorGuard guard;

    // Both scalars are exact in binary, so the scaled products of small integers can be compared
    // for equality.
    for(T scalar : {T(1), T(0.5)})
    {
        for(int size : grid_sizes)
        {
            SCOPED_TRACE("grid " + std::to_string(size) + ", scalar " + std::to_string(scalar));
            const Csr<T> ref = laplace_2d<T>(size);
            HostStencilLaplace2D<T> S(with_threads(1, 0));
            S.SetGrid(size);

            const std::vector<T> x = small_integers<T>(ref.n);
            // Rebuilt for each grid and scalar, because ApplyAdd adds to what the vector already
            // holds.
            auto out = host_vector(ramp<T>(ref.n));
            S.ApplyAdd(*host_vector(x), scalar, out.get());
            EXPECT_EQ(values_of(*out), apply_add(ref, x, scalar, ramp<T>(ref.n)));
        }
    }
}

TYPED_TEST(matrix_kernels_stencil, laplace_2d_on_several_threads)
{
    using T = typename TypeParam::value_type;
    DescriptorGuard guard;

    const int size = 300;
    const Csr<T> ref = laplace_2d<T>(size);
    const Velquin_Backend_Descriptor d = with_threads(8, 1000);
    // The grid has 300 * 300 = 90000 rows against a threshold of 1000. A size of 31 would give 961
    // rows and stop the test here, before it could pass without exceeding the threshold.
    ASSERT_GT(ref.n, d.OpenMP_threshold);

    HostStencilLaplace2D<T> S(d);
    S.SetGrid(size);
    const std::vector<T> x = small_integers<T>(ref.n);
    {
        SCOPED_TRACE("Apply");
        // A row that no thread writes would keep its -7 and show up in the comparison.
        auto out = host_vector(std::vector<T>(ref.n, T(-7)));
        S.Apply(*host_vector(x), out.get());
        EXPECT_EQ(values_of(*out), ref.apply(x));
    }
    {
        SCOPED_TRACE("ApplyAdd");
        auto out = host_vector(ramp<T>(ref.n));
        S.ApplyAdd(*host_vector(x), T(1), out.get());
        EXPECT_EQ(values_of(*out), apply_add(ref, x, static_cast<T>(1), ramp<T>(ref.n)));
    }
}

template <typename P> class matrix_kernels_local_stencil : public TypedBackendTest<P>
{
};

using matrix_kernels_local_stencil_cases = testing::Types<VQ_H(float), VQ_H(double)>;
TYPED_TEST_SUITE(matrix_kernels_local_stencil, matrix_kernels_local_stencil_cases, TypedName);

TYPED_TEST(matrix_kernels_local_stencil, apply_and_apply_add_on_the_host)
{
    using T = typename TypeParam::value_type;

    const int size = 4;
    const Csr<T> ref = laplace_2d<T>(size);
    std::vector<T> x = small_integers<T>(ref.n);
    std::vector<T> y = ramp<T>(ref.n);
    LocalStencil<T> S(Laplace2D);
    S.SetGrid(size);

    // The entries of one stencil row, not a total.
    EXPECT_EQ(S.GetM(), ref.n);
    EXPECT_EQ(S.GetN(), ref.n);
    EXPECT_EQ(S.GetNDim(), 2);
    EXPECT_EQ(S.GetNnz(), 5);

    LocalVector<T> in;
    LocalVector<T> out;
    // Allocation comes first: CopyFromData takes no length, so the vector's own size decides how
    // much is read, and x must hold as many entries.
    in.Allocate("in", ref.n);
    in.CopyFromData(x.data());
    out.Allocate("out", ref.n);

    S.Apply(in, &out);
    EXPECT_EQ(values_of(out), ref.apply(x));

    // Adding to zeros gives the product.
    out.Zeros();
    S.ApplyAdd(in, T(1), &out);
    EXPECT_EQ(values_of(out), ref.apply(x));

    out.CopyFromData(y.data());
    S.ApplyAdd(in, T(1), &out);
    EXPECT_EQ(values_of(out), apply_add(ref, x, static_cast<T>(1), y));

    // Restores y, since the previous call added the full product; otherwise the result would be y
    // plus 1.5 times the product.
    out.CopyFromData(y.data());
    S.ApplyAdd(in, T(0.5), &out);
    EXPECT_EQ(values_of(out), apply_add(ref, x, static_cast<T>(0.5), y));
}
