// The host CSR matrix on its own: Check, matrices without entries, the
// iterative analyses and the host-only multigrid steps.
#include "unit_test_matrix_csr.hpp"

using namespace velquin;
using namespace velquin_unit;

// ---------------------------------------------------------------------------
// The host CSR matrix on its own

template <typename P> class host_matrix_csr : public TypedBackendTest<P>
{
};

using host_matrix_csr_cases = testing::Types<VQ_H(float), VQ_H(double)>;
// Only real types run here. std::numeric_limits has no specialisation for std::complex, so its
// infinity() and quiet_NaN() would return zero and the rejection tests would store an ordinary
// value.
TYPED_TEST_SUITE(host_matrix_csr, host_matrix_csr_cases, TypedName);

TYPED_TEST(host_matrix_csr, check_accepts_valid_and_unsorted_matrices)
{
    using T = typename TypeParam::value_type;

    Csr<T> ref = general<T>(8);
    EXPECT_TRUE(ref.host_csr()->Check());

    // Row 0 lists column 1 before column 0: only a warning.
    std::swap(ref.col[0], ref.col[1]);
    // The values move with their columns, so the matrix is mathematically the same and only the
    // storage order of row 0 differs.
    std::swap(ref.val[0], ref.val[1]);
    EXPECT_TRUE(ref.host_csr()->Check());

    // An empty last row is valid.
    Csr<T> trailing(3, 3);
    trailing.add(0, T(1));
    trailing.add(2, T(2));
    trailing.end_row();
    trailing.add(1, T(3));
    trailing.end_row();
    // Closing row 2 without an entry gives the offsets 0, 2, 3, 3: the last two are equal, and the
    // start of the row equals the entry count.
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
    // With 8 columns the valid indices are 0 to 7, so 8 is the first one too large. It sits in the
    // very last entry, so the check has to reach the end of the array.
    outside.col.back() = outside.m;
    EXPECT_FALSE(outside.host_csr()->Check());
}

TYPED_TEST(host_matrix_csr, check_rejects_invalid_row_offsets_and_values)
{
    using T = typename TypeParam::value_type;

    Csr<T> negative_offset = general<T>(8);
    // Only an inner offset is damaged. The first and last offsets stay correct, so looking at the
    // two ends alone would not notice it.
    negative_offset.row_offset[1] = -1;
    EXPECT_FALSE(negative_offset.host_csr()->Check());

    Csr<T> offset_past_the_end = general<T>(8);
    // An offset equal to the entry count is legal, as it marks the end of the last row; one more
    // is the smallest value that is out of range.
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
    // Negative infinity gets its own case, since a check that only compared against the largest
    // finite value would let it pass.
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
        // The first argument is the entry count. The sizes include no rows with columns and rows
        // with no columns, so neither dimension may be assumed to be positive.
        A.AllocateCSR(0, size.first, size.second);
        EXPECT_TRUE(A.Check());
    }

    // Unlike the matrices above, this one never had AllocateCSR called on it, so Check must cope
    // with the freshly constructed state.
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
        // The real part stays 0 here, so Check must look at the imaginary part as well. The branch
        // needs if constexpr because T(0, inf) does not compile for a real T.
        rejected.push_back(T(0, inf));
        rejected.push_back(T(0, -inf));
        rejected.push_back(T(0, nan));
    }

    for(const T& v : rejected)
    {
        Csr<T> B = A;
        // This overwrites the stored zero that was accepted above, so the value alone decides
        // between acceptance and rejection.
        B.val[1] = v;
        EXPECT_FALSE(B.host_csr()->Check()) << "value " << v;
    }
}

TYPED_TEST(host_matrix_csr, info_names_the_class)
{
    using T = typename TypeParam::value_type;

    HostMatrixCSR<T> A(descriptor());
    // Only the presence of the class name is required; the rest of the logged text is free to
    // change.
    EXPECT_NE(logged([&] { A.Info(); }).find("HostMatrixCSR"), std::string::npos);
}

TYPED_TEST(host_matrix_csr, copies_of_matrices_without_entries)
{
    using T = typename TypeParam::value_type;

    // Without entries the column and value targets may be null.
    HostMatrixCSR<T> A(descriptor());
    A.AllocateCSR(0, 4, 4);
    // Four rows need five offsets. They start at -1 so that an offset the copy fails to write
    // cannot pass for the expected 0.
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

TYPED_TEST(host_matrix_csr, operations_on_a_matrix_without_entries_change_nothing)
{
    using T = typename TypeParam::value_type;

    const int n = 4;
    const std::vector<T> kept = {T(7), T(-2), T(5), T(3)};

    HostMatrixCSR<T> A(descriptor());
    A.AllocateCSR(0, n, n);
    auto in = host_vector(std::vector<T>(n, T(1)));
    // The values are distinct and non-zero, so clearing, scaling or reordering the output would
    // show in the comparison below.
    auto out = host_vector(kept);
    auto perm = host_vector(std::vector<int>{3, 1, 0, 2});

    // Without entries there is nothing to add and no diagonal to divide by:
    // the output keeps what it held.
    A.ApplyAdd(*in, T(2), out.get());
    EXPECT_TRUE(A.ItLSolve(10, 0.0, false, *in, out.get()));
    EXPECT_TRUE(A.ItUSolve(10, 0.0, false, *in, out.get()));
    EXPECT_TRUE(A.ItLUSolve(10, 0.0, false, *in, out.get()));
    EXPECT_TRUE(A.ItLLSolve(10, 0.0, false, *in, out.get()));
    EXPECT_EQ(values_of(*out), kept);

    EXPECT_TRUE(A.Compress(0.5));
    // The matrix is square, so the transposed sizes are again n x n and the single comparison at
    // the end holds for all four operations.
    EXPECT_TRUE(A.Transpose());
    EXPECT_TRUE(A.Sort());
    EXPECT_TRUE(A.Permute(*perm));
    expect_same(csr_of(A), without_entries<T>(n, n));
}

TYPED_TEST(host_matrix_csr, transpose_of_a_matrix_without_entries_swaps_the_sizes)
{
    using T = typename TypeParam::value_type;

    HostMatrixCSR<T> A(descriptor());
    // Different row and column counts make a transpose that forgets to swap them visible.
    A.AllocateCSR(0, 3, 5);
    HostMatrixCSR<T> At(descriptor());

    ASSERT_TRUE(A.Transpose(&At));
    expect_same(csr_of(At), without_entries<T>(5, 3));

    // This also shows that the call above left A at 3 x 5: had it been swapped already,
    // transposing in place would give 3 x 5 again.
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

    // The vector is refilled with sevens, otherwise the zeros left by the column extraction would
    // hide a row extraction that writes nothing.
    v = host_vector(std::vector<T>(n, T(7)));
    ASSERT_TRUE(A.ExtractRowVector(1, v.get()));
    EXPECT_EQ(values_of(*v), std::vector<T>(n, T(0)));

    // The zero of the vector is not stored.
    const std::vector<T> values = {T(1), T(0), T(2), T(3)};
    ASSERT_TRUE(A.ReplaceColumnVector(1, *host_vector(values)));
    std::vector<T> D(n * n, T(0));
    for(int i = 0; i < n; ++i)
    {
        // D is stored row by row, so column 1 lies at 1, 5, 9 and 13. The values 1, 0, 2, 3 leave
        // entries in rows 0, 2 and 3 only.
        D[i * n + 1] = values[i];
    }
    expect_same(csr_of(A), from_dense(n, n, D));

    HostMatrixCSR<T> B(descriptor());
    B.AllocateCSR(0, n, n);
    // A fresh matrix is used because A now holds the entries of column 1, and this case is again
    // about inserting into a matrix without any.
    ASSERT_TRUE(B.ReplaceRowVector(2, *host_vector(values)));
    std::fill(D.begin(), D.end(), T(0));
    // Row 2 occupies D[8] to D[11]; its zero at column 1 must not appear as an entry.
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
    // Destructors are noexcept by default, so an action that throws, or an empty std::function,
    // would terminate the program.
    ~ClearOnExit() { action_(); }
    // A copy would run the same action a second time when it is destroyed.
    ClearOnExit(const ClearOnExit&) = delete;
    ClearOnExit& operator=(const ClearOnExit&) = delete;

private:
    // The actions passed below capture by reference, so whatever they use must be declared before
    // this object and outlive it.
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
    // Nothing is factorised: the triangles of ref itself serve as the factors. The lower solve
    // takes a unit diagonal and the upper solve the stored one.
    const std::vector<T> lu = upper_solve(D, n, lower_solve(D, n, b, true), false);

    std::unique_ptr<HostMatrixCSR<T>> A = ref.host_csr();
    auto in = host_vector(b);

    // ASSERT_TRUE returns from this lambda only, so after a failed solve the caller still goes on
    // to the next one.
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
        // L is analysed again, now with the stored diagonal. The solves below expect this setting
        // to replace the unit one and the U analysis in between to survive.
        A->ItLAnalyse(false);
        expect_solves(true, l);
        expect_solves(false, u);
        // Only L is cleared here and only U in the mirrored case, so the next U analysis follows
        // an L clear alone.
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
        // The LU solve must give the same result in both rounds, so the diagonal setting of this
        // earlier L analysis must not carry over into the LU analysis.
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
    // Solves L y = b, then L^T x = y, both with the stored diagonal; the transpose is formed
    // explicitly because M holds only the lower triangle.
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
        // The pattern is fixed before elimination, so an entry that later cancels to zero still
        // takes part. A stored zero counts as absent, which is harmless at (0, 0): no update ever
        // targets that position.
        P[k] = D[k] != T(0);
    }
    // Row i is reduced by the rows above it, which are already final. For the rows (4, 2) and (2,
    // 5) the multiplier is 2 / 4 = 0.5 and the last value becomes 5 - 0.5 * 2 = 4; with a pivot of
    // 0 instead of 4, both 2 and 5 stay.
    for(int i = 0; i < n; ++i)
    {
        for(int k = 0; k < i; ++k)
        {
            if(!P[i * n + k] || D[k * n + k] == T(0))
            {
                continue;
            }
            // The multiplier must be stored before the inner loop, which reads it for every update
            // of the row.
            D[i * n + k] = D[i * n + k] / D[k * n + k];
            for(int j = k + 1; j < n; ++j)
            {
                // Positions outside the pattern of row i are skipped, which drops the fill-in as
                // ILU(0) requires.
                if(P[i * n + j] && P[k * n + j])
                {
                    D[i * n + j] = D[i * n + j] - D[i * n + k] * D[k * n + j];
                }
            }
        }
    }
    // The results go back onto the stored entries of A, so the zero pivot remains a stored entry
    // and the structure can be compared too.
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
    // Confirms the set-up: the last row keeps one off-diagonal entry and no diagonal, not even a
    // stored zero. No later row needs that pivot.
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
        // The row is closed even when the node has no aggregate, which leaves it empty. The
        // offsets become 0, 1, 2, 2, 3, 4, 5, 6, 6.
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
    // Both a zero and a negative value have to mean "no limit", for the float threshold as well as
    // for the integer one.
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
    // The last row points back to node 0 with a positive value, unlike the -1 couplings of the
    // chain. Column 8 is n - 1 and must change together with n.
    ref.add(0, T(1));
    ref.add(8, T(2));
    ref.end_row();

    const auto A = ref.host_csr();
    HostVector<int> cf(descriptor());
    HostVector<bool> S(descriptor());
    ASSERT_TRUE(A->RSCoarsening(0.25f, &cf, &S));

    // 0.25 is exact in float and double, so the reference and the matrix apply the same threshold.
    const std::vector<bool> strong = rs_strength(ref, 0.25);
    EXPECT_EQ(values_of(S), strong);

    const std::vector<int> c = values_of(cf);
    ASSERT_EQ(c.size(), static_cast<size_t>(n));
    EXPECT_EQ(c[n - 1], 2);
    for(int i = 0; i < n; ++i)
    {
        ASSERT_TRUE(c[i] == 1 || c[i] == 2) << "node " << i << ": " << c[i];
        // Node i is coupled only with i + 1, so an F point (2) needs a C point (1) right after it.
        // As node 8 is F, node 7 has to be C. The bound also keeps c[i + 1] inside the vector.
        if(i < n - 1 && c[i] == 2)
        {
            EXPECT_EQ(c[i + 1], 1) << "F point " << i << " has no C point";
        }
    }
}
