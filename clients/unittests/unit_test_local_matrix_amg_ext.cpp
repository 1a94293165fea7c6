// The front-end multigrid building blocks on hand-made cases: the weights of
// the interpolations through strong F points, the distributed ext+i passes
// with a ghost F point, and pairwise aggregation with ghost parts.
#include "unit_test_local_matrix_amg.hpp"

#include "utils/allocate_free.hpp"

#include <complex>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace velquin_unit
{
namespace local_matrix_amg_data
{
using velquin::LocalMatrix;
using velquin::LocalVector;
using Rows = std::vector<std::vector<std::pair<int, double>>>;

namespace
{
// Bundles a splitting with its strength flags. In cf a 1 marks a C point and a 2 an F point;
// flags_at turns the (row, column) pairs into one flag per stored entry of ref. The flags follow
// the order of storage, so the result serves copies of ref with other values, but a matrix with
// reordered rows needs its own.
template <typename T> SetupInputs inputs(const Csr<T>& ref, const std::vector<int>& cf,
                                         const std::vector<std::pair<int, int>>& strong)
{
    SetupInputs in;
    in.cf = cf;
    in.S  = flags_at(ref, strong);
    return in;
}

template <typename T> Csr<T> case_a()
{
    return from_rows<T>(6, {{{0, 1.5}, {1, -1}, {2, -0.5}},
                            {{0, -1}, {1, 1.5}, {2, -1}, {3, 0.5}},
                            {{0, 0.5}, {1, 0.25}, {2, 1.25}, {3, -2}},
                            {{2, -1}, {3, 2}, {4, -1}},
                            {{3, -2}, {4, 1}, {5, 1}},
                            {{4, -1}, {5, 1}}});
}

// Adds (i, i) for each of n rows to a copy of the list. A flagged diagonal must change no weight:
// an F point taken for its own strong F neighbour would be distributed over its own row.
std::vector<std::pair<int, int>> with_diagonal(std::vector<std::pair<int, int>> strong, int n)
{
    for(int i = 0; i < n; ++i)
    {
        strong.emplace_back(i, i);
    }
    return strong;
}

// The sign helpers are plain function templates because two_strong_coarse takes a function
// pointer. Negating the whole matrix cancels in every weight, a quotient of couplings and a
// diagonal.
template <typename T> T negate_all(int, int, T v)
{
    return -v;
}

// Flips one row only, so the sign of a_2l no longer agrees with the rows that reach it. Weights
// stay put only if the entries of row 2 are compared with the diagonal of row 2, not with that of
// the interpolating row.
template <typename T> T negate_row_2(int i, int, T v)
{
    return i == 2 ? -v : v;
}

// Same idea for the case of two_strong_coarse, where row 3 is the F point that passes a coupling
// on.
template <typename T> T negate_row_3(int i, int, T v)
{
    return i == 3 ? -v : v;
}

// The identity, so that the unchanged matrix takes the same route as the negated ones.
template <typename T> T keep(int, int, T v)
{
    return v;
}

// One pass's aggregation; the library allocates rG.
struct Pairs
{
    // No valid count is -1, so a value that a call leaves unset stands out.
    int  nc     = -1;
    int  Gsize  = -1;
    int  rGsize = -1;
    int* rG     = nullptr;

    Pairs() = default;
    // A copy would hold the same rG, and both destructors would release it.
    Pairs(const Pairs&) = delete;
    Pairs& operator=(const Pairs&) = delete;
    ~Pairs() { velquin::free_host(&this->rG); }
};
} // namespace

// Checks the plain ext interpolation where couplings carry either sign. An F neighbour passes its
// coupling on only over entries whose sign is opposite to its own diagonal, and the result must
// survive flagged diagonals and sign changes of the matrix or of one row.
TYPED_TEST(local_matrix_amg, rs_ext_interpolation_of_both_signs)
{
    using T                 = typename TypeParam::value_type;
    const Backend B         = TypeParam::backend;
    const double  tol       = interpolation_tol<T>();
    const Csr<T>  ref       = case_a<T>();
    const std::vector<std::pair<int, int>> strong{{1, 0}, {1, 2}, {2, 0}, {2, 3}, {4, 3}, {4, 5}};
    // Row 1 reaches C point 3 through F point 2. Of row 2 only a_23 = -2 counts, so a_12 = -1 goes
    // there whole: the numerators are -1 and 0.5 - 1 = -0.5 over 1.5, giving 2/3 and 1/3. Row 2
    // has no strong F point; its weak a_21 joins the diagonal, 1.25 + 0.25 = 1.5, giving -0.5 /
    // 1.5 = -1/3 and 2 / 1.5 = 4/3.
    const Csr<T> expected   = from_rows<T>(3, {{{0, 1}},
                                             {{0, 2.0 / 3.0}, {1, 1.0 / 3.0}},
                                             {{0, -1.0 / 3.0}, {1, 4.0 / 3.0}},
                                             {{1, 1}},
                                             {{1, 2}, {2, -1}},
                                             {{2, 1}}});
    const SetupInputs in = inputs(ref, {1, 2, 2, 1, 2, 1}, strong);

    auto expect_expected = [&](const Csr<T>& A, const SetupInputs& inp) {
        const Csr<T> P = ext_on(B, A, inp);
        expect_interpolation(P, inp.cf);
        expect_near(dense(P), dense(expected), tol);
    };
    {
        SCOPED_TRACE("A");
        expect_expected(ref, in);
    }
    {
        SCOPED_TRACE("diagonal flagged strong");
        SetupInputs diagonal = in;
        diagonal.S           = flags_at(ref, with_diagonal(strong, 6));
        expect_expected(ref, diagonal);
    }
    {
        SCOPED_TRACE("-A");
        expect_expected(transformed(ref, negate_all<T>), in);
    }
    // Row 1 distributes through row 2, whose entries and diagonal flip together: the share a_12
    // a_23 / a_23 is unchanged, and so is the row's own quotient.
    const Csr<T> P = ext_on(B, transformed(ref, negate_row_2<T>), in);
    expect_near(dense(P), dense(expected), tol);
}

// The matrix-matrix forms differ from the plain ones in two ways visible here: entries of either
// sign take part in the distribution, and a coupling to a C point that is not strong joins the
// diagonal, even if that point is reached through an F neighbour. Here 2 also couples strongly to
// 1, so each of the two F rows distributes through the other.
TYPED_TEST(local_matrix_amg, rs_matrix_matrix_ext_interpolations_of_both_signs)
{
    using T         = typename TypeParam::value_type;
    const Backend B = TypeParam::backend;
    const Csr<T> ref = case_a<T>();
    const std::vector<std::pair<int, int>> strong{{1, 0}, {1, 2}, {2, 0}, {2, 1}, {2, 3}, {4, 3}, {4, 5}};
    // Row 1: a_12 over a_20 + a_23 + a_21 = -1.25 is 0.8, the diagonal 1.5 + 0.5 + 0.8 * 0.25 =
    // 2.2, the numerators -1 + 0.4 and -1.6, hence 3/11 and 8/11. Row 2: a_21 over a_10 + a_12 =
    // -2 is -0.125, the diagonal 1.25 + 0.125 = 1.375, the numerators 0.625 and -2, hence -5/11
    // and 16/11.
    const Csr<T> expected = from_rows<T>(3, {{{0, 1}},
                                             {{0, 3.0 / 11.0}, {1, 8.0 / 11.0}},
                                             {{0, -5.0 / 11.0}, {1, 16.0 / 11.0}},
                                             {{1, 1}},
                                             {{1, 2}, {2, -1}},
                                             {{2, 1}}});
    // The two forms differ in the F coupling they add to the distribution: ext+i takes the one
    // back to the interpolating row, ext+e the mean over the strong F couplings. Rows 1 and 2 have
    // just one such coupling each, so both forms agree.
    const std::map<std::string, Csr<T>> both{{"matrix-matrix ext+i", expected},
                                             {"matrix-matrix ext+e", expected}};
    const SetupInputs in = inputs(ref, {1, 2, 2, 1, 2, 1}, strong);
    {
        SCOPED_TRACE("A");
        expect_ext_interpolations(B, ref, in, both);
    }
    {
        SCOPED_TRACE("diagonal flagged strong");
        SetupInputs diagonal = in;
        diagonal.S           = flags_at(ref, with_diagonal(strong, 6));
        expect_ext_interpolations(B, ref, diagonal, both);
    }
    {
        SCOPED_TRACE("-A");
        expect_ext_interpolations(B, transformed(ref, negate_all<T>), in, both);
    }
    {
        SCOPED_TRACE("row 2 negated");
        expect_ext_interpolations(B, transformed(ref, negate_row_2<T>), in, both);
    }
}

// F point 2 has two strong F neighbours, 1 and 3, with the unequal couplings -1 and -3. That
// separates ext+e, which uses their mean of -2, from ext+i, which uses the one that leads back to
// the row being interpolated.
TYPED_TEST(local_matrix_amg, rs_ext_e_interpolation_takes_the_mean_of_the_f_couplings)
{
    using T          = typename TypeParam::value_type;
    const Csr<T> ref = from_rows<T>(6, {{{0, 1}, {1, -1}},
                                        {{0, -2}, {1, 3}, {2, -1}},
                                        {{1, -1}, {2, 6}, {3, -3}, {5, -2}},
                                        {{2, -1}, {3, 2}, {4, -1}},
                                        {{3, -1}, {4, 1}},
                                        {{2, -1}, {5, 1}}});
    const SetupInputs in
        = inputs(ref, {1, 2, 2, 2, 1, 1}, {{1, 0}, {1, 2}, {2, 1}, {2, 3}, {2, 5}, {3, 2}, {3, 4}});
    // Row 2 is common to both forms, because its F neighbours 1 and 3 have one strong F coupling
    // each. They pass on 1/3 and 3/2, the diagonal is 6 - 1/3 - 3/2 = 25/6, and the numerators
    // 2/3, 3/2 and 2 over it give 0.16, 0.36 and 0.48.
    auto with_rows = [](const std::vector<std::pair<int, double>>& row_1,
                        const std::vector<std::pair<int, double>>& row_3) {
        return from_rows<T>(3, {{{0, 1}}, row_1, {{0, 0.16}, {1, 0.36}, {2, 0.48}}, row_3, {{1, 1}}, {{2, 1}}});
    };
    // Row 1 divides a_12 by a_25 + a_21 = -3: a diagonal of 3 - 1/3 = 8/3 with numerators 2 and
    // 2/3. Row 3 divides a_32 by a_25 + a_23 = -5: a diagonal of 2 - 0.6 = 1.4 with numerators 1
    // and 0.4.
    const Csr<T> ext_i = with_rows({{0, 0.75}, {2, 0.25}}, {{1, 5.0 / 7.0}, {2, 2.0 / 7.0}});
    // With the mean of -2 the divisor is -4 for both rows and the share 1/4. The diagonals are 3 -
    // 0.5 = 2.5 and 2 - 0.5 = 1.5, the numerators 2 and 0.5 in row 1, 1 and 0.5 in row 3.
    const Csr<T> ext_e = with_rows({{0, 0.8}, {2, 0.2}}, {{1, 2.0 / 3.0}, {2, 1.0 / 3.0}});
    // Each F point has a single strong C point, so the FF1 limit has nothing to drop and equals
    // ext+i.
    expect_ext_interpolations(TypeParam::backend, ref, in,
                              {{"ext+i", ext_i},
                               {"ext+i FF1", ext_i},
                               {"matrix-matrix ext+i", ext_i},
                               {"matrix-matrix ext+e", ext_e}});
}

// F point 2 has two strong C points, 3 and 4. Without the limit row 1 interpolates from both; with
// FF1 an F neighbour contributes one of them, here 3. Row 2 itself is unaffected: the limit leaves
// its own strong C points alone, and its F neighbour 1 has only one.
TYPED_TEST(local_matrix_amg, rs_ext_interpolation_with_the_ff1_limit)
{
    using T          = typename TypeParam::value_type;
    const Csr<T> ref = from_rows<T>(5, {{{0, 1}, {1, -1}},
                                        {{0, -2}, {1, 3}, {2, -1}},
                                        {{1, -1}, {2, 4}, {3, -2}, {4, -1}},
                                        {{2, -2}, {3, 2}},
                                        {{2, -1}, {4, 1}}});
    const SetupInputs in = inputs(ref, {1, 2, 2, 1, 1}, {{1, 0}, {1, 2}, {2, 1}, {2, 3}, {2, 4}});
    auto with_row_1 = [](const std::vector<std::pair<int, double>>& row_1) {
        return from_rows<T>(3, {{{0, 1}}, row_1, {{0, 2.0 / 11.0}, {1, 6.0 / 11.0}, {2, 3.0 / 11.0}}, {{1, 1}}, {{2, 1}}});
    };
    // The share is a_12 / (a_21 + a_23 + a_24) = -1 / -4, the diagonal 3 - 1/4 = 11/4 and the
    // numerators 2, 1/2 and 1/4.
    const Csr<T> ext_i = with_row_1({{0, 8.0 / 11.0}, {1, 2.0 / 11.0}, {2, 1.0 / 11.0}});
    // Without point 4 the divisor shrinks to a_21 + a_23 = -3. The diagonal is 3 - 1/3 = 8/3 and
    // the numerators are 2 and 2/3, so row 1 loses an entry and its other weights change too.
    const Csr<T> ff1   = with_row_1({{0, 0.75}, {1, 0.25}});
    expect_ext_interpolations(TypeParam::backend, ref, in,
                              {{"ext+i", ext_i},
                               {"ext+i FF1", ff1},
                               {"matrix-matrix ext+i", ext_i},
                               {"matrix-matrix ext+e", ext_i}});
}

// Ext interpolation through F points that offer nothing to distribute over

namespace
{
// Row 1 couples strongly to F point 2, whose only strong C point is 3. There a_23 = 1 has the sign
// of the diagonal a_22 = 1, row 2 has no entry back to 1, and a_24 = -2 lies outside the set, so
// under the sign rule nothing is left to divide by. The parameter sets the diagonal that then
// absorbs a_12.
template <typename T> Csr<T> no_distribution(double a11)
{
    return from_rows<T>(5, {{{0, 1}, {1, -1}},
                            {{0, -1}, {1, a11}, {2, -1}},
                            {{2, 1}, {3, 1}, {4, -2}},
                            {{2, -1}, {3, 1}},
                            {{2, -1}, {4, 1}}});
}

// The rows that do not vary between the tests. In row 2 the weak a_24 joins the diagonal, 1 - 2 =
// -1, and a_23 = 1 over it still gives a weight of 1.
template <typename T> Csr<T> fixed_rows_with(const std::vector<std::pair<int, double>>& row_1)
{
    return from_rows<T>(3, {{{0, 1}}, row_1, {{1, 1}}, {{1, 1}}, {{2, 1}}});
}

// Picks the variants that apply the sign rule; the matrix-matrix ones do distribute over a_23 and
// have expectations of their own.
bool plain_ext(const std::string& name)
{
    return name == "ext+i" || name == "ext+i FF1";
}
} // namespace

TYPED_TEST(local_matrix_amg, rs_ext_interpolation_without_distribution_through_a_strong_f_point)
{
    using T          = typename TypeParam::value_type;
    const Csr<T> ref = no_distribution<T>(2);
    const SetupInputs in = inputs(ref, {1, 2, 2, 1, 1}, {{1, 0}, {1, 2}, {2, 3}});

    // Without the sign rule the divisor is a_23 = 1, so a_12 = -1 moves to C point 3 in full. Both
    // numerators are -1 over a diagonal of 2. Row 2 has no strong F coupling, so the mean in ext+e
    // adds nothing.
    const Csr<T> mm = fixed_rows_with<T>({{0, 0.5}, {1, 0.5}});
    expect_ext_interpolations(TypeParam::backend, ref, in,
                              {{"matrix-matrix ext+i", mm}, {"matrix-matrix ext+e", mm}});

    // The divisor is zero, so a_12 joins the diagonal instead: 2 - 1 = 1, and C point 0 gets the
    // weight 1. C point 3 was already counted into the row and stays as a stored zero.
    const Csr<T> expected = fixed_rows_with<T>({{0, 1}, {1, 0}});
    for(const auto& entry : ext_interpolations<T>())
    {
        if(!plain_ext(entry.first))
        {
            continue;
        }
        SCOPED_TRACE(entry.first);
        const Csr<T> P = interpolated_on(TypeParam::backend, ref, in, entry.second);
        expect_interpolation(P, in.cf);
        expect_near(P, expected, interpolation_tol<T>());
    }
}

// With a_11 = 1 the lumping of a_12 = -1 leaves a diagonal of exactly zero. The weights must come
// out as zeros, not as infinities or NaN, while the pattern of the row is kept.
TYPED_TEST(local_matrix_amg, rs_ext_interpolation_with_a_lumped_diagonal_of_zero)
{
    using T          = typename TypeParam::value_type;
    const Csr<T> ref = no_distribution<T>(1);
    const SetupInputs in = inputs(ref, {1, 2, 2, 1, 1}, {{1, 0}, {1, 2}, {2, 3}});

    const Csr<T> expected = fixed_rows_with<T>({{0, 0}, {1, 0}});
    for(const auto& entry : ext_interpolations<T>())
    {
        if(!plain_ext(entry.first))
        {
            continue;
        }
        SCOPED_TRACE(entry.first);
        expect_near(interpolated_on(TypeParam::backend, ref, in, entry.second), expected,
                    interpolation_tol<T>());
    }
}

// The same problem as no_distribution(2), cut between points 1 and 2: the two owned rows are the
// interior block, and F point 2 is a ghost whose row arrives in separate arrays.
TYPED_TEST(local_matrix_amg, rs_ext_interpolation_without_distribution_through_a_ghost_f_point)
{
    using T               = typename TypeParam::value_type;
    const double tol      = interpolation_tol<T>();
    const Csr<T> interior = from_rows<T>(2, {{{0, 1}, {1, -1}}, {{0, -1}, {1, 2}}});
    const Csr<T> ghost    = from_rows<T>(1, {{}, {{0, -1}}});
    // The flags cover the interior entries first and the ghost entries after them. The one
    // appended flag makes the coupling to the ghost point strong.
    std::vector<bool> strong = flags_at(interior, {{1, 0}});
    strong.push_back(true);

    for(bool ff1 : {false, true})
    {
        SCOPED_TRACE(ff1 ? "ext+i FF1" : "ext+i");
        auto A       = this->make(interior);
        auto G       = this->make(ghost);
        // Ghost column 0 is global point 2; the owned range 0 to 2 passed below covers the global
        // points 0 and 1.
        auto l2g     = make_local_vector(*A, std::vector<int64_t>{2});
        // The splitting of the two owned points, then that of the ghost point, which is an F
        // point.
        auto cf      = make_local_vector(*A, std::vector<int>{1, 2, 2});
        auto S       = make_local_vector(*A, strong);
        // The strong C points of the ghost row as a compressed row with global columns: one entry,
        // global point 3.
        auto bnd_ptr = make_local_vector(*A, std::vector<int>{0, 1});
        auto bnd_col = make_local_vector(*A, std::vector<int64_t>{3});
        // The full ghost row, again with global columns: 1 on its own diagonal at 2, then 1 at 3
        // and -2 at 4, as in row 2 of no_distribution.
        auto ext_ptr = make_local_vector(*A, std::vector<int>{0, 3});
        auto ext_col = make_local_vector(*A, std::vector<int64_t>{2, 3, 4});
        auto ext_val = make_local_vector(*A, std::vector<T>{T(1), T(1), T(-2)});
        auto f2c       = this->template vector_like<int>(*A);
        auto ghost_col = this->template vector_like<int64_t>(*A);
        f2c->Allocate("f2c", 3);
        LocalMatrix<T> P_int, P_gst;
        P_int.CloneBackend(*A);
        P_gst.CloneBackend(*A);

        // The counting pass has to come first: it writes f2c and sets up both blocks of the
        // prolongation, which the filling pass then takes as given.
        A->RSExtPIProlongNnz(0, 2, ff1, *l2g, *cf, *S, *G, *bnd_ptr, *bnd_col, f2c.get(), &P_int, &P_gst);
        A->RSExtPIProlongFill(0, 2, ff1, *l2g, *f2c, *cf, *S, *G, *bnd_ptr, *bnd_col, *ext_ptr,
                              *ext_col, *ext_val, &P_int, &P_gst, ghost_col.get());

        // C point 0 is the only owned coarse column. Row 1 gives it a lumped diagonal of 2 - 1 = 1
        // and so a weight of 1, as in the undivided problem.
        expect_near(csr_of(P_int), from_rows<T>(1, {{{0, 1}}, {{0, 1}}}), tol);
        const Csr<T> P_ghost = csr_of(P_gst);
        // Global C point 3 belongs to the ghost block and keeps its entry in row 1 although its
        // weight is zero. Its column is reported as a global index in ghost_col.
        EXPECT_EQ(P_ghost.row_offset, (std::vector<int32_t>{0, 0, 1}));
        expect_near(P_ghost.val, std::vector<T>{T(0)}, tol);
        EXPECT_EQ(values_of(*ghost_col), (std::vector<int64_t>{3}));
    }
}

// The local ext+i prolongation against the counting and filling passes of
// the distributed path, called without ghosts

template <typename P> class local_matrix_amg_ext_passes : public TypedBackendTest<P>
{
};

using local_matrix_amg_ext_passes_cases
    = testing::Types<VQ_HA(float), VQ_HA(double), VQ_HA(std::complex<double>)>;
TYPED_TEST_SUITE(local_matrix_amg_ext_passes, local_matrix_amg_ext_passes_cases, TypedName);

namespace
{
// A fixture: the matrix in a format, and its splitting and strong couplings,
// given or (pmis) found by PMIS on the matrix; pinned, when given, the
// prolongation worked out by hand without and with FF1.
template <typename T> struct ExtPassCase
{
    std::string         name;
    Csr<T>              A;
    Format              format;
    // When set, the test ignores what in holds and replaces it by the splitting and flags that
    // PMIS finds.
    bool                pmis;
    SetupInputs         in;
    // Either empty, or two matrices: index 0 without FF1, index 1 with it.
    std::vector<Csr<T>> pinned = {};
};

// Complex couplings: a phase off the diagonal that depends on the entry.
template <typename T> Csr<T> with_phases(const Csr<T>& A)
{
    if constexpr(is_complex<T>::value)
    {
        using R = typename T::value_type;
        return transformed(A, [](int i, int j, T v) {
            // The factor is 1 + s i with s = 0.125 (i - j) + 0.0625 (i mod 3); entry (4, 1) gets s
            // = 0.375 + 0.0625 = 0.4375. The steps are multiples of 1/16, which float holds
            // exactly, and the diagonal stays as it was.
            return i == j ? v : v * T(R(1), static_cast<R>(0.125 * (i - j) + 0.0625 * (i % 3)));
        });
    }
    else
    {
        return A;
    }
}

// A fine hub strongly coupled to d coarse points and d fine leaves, each leaf
// strongly coupled to the hub alone: every leaf interpolates from all d coarse
// points, d * d entries from a matrix of 6 d + 1, so that the prolongation
// outgrows room sized by the matrix.
template <typename T> ExtPassCase<T> hub(int d)
{
    std::vector<std::vector<std::pair<int, double>>> rows(2 * d + 1);
    std::vector<int>                                 cf(2 * d + 1, 2);
    std::vector<std::pair<int, int>>                 strong;
    // The hub's diagonal exceeds the sum of its 2 d off-diagonal entries of -1 by one.
    rows[0].emplace_back(0, 2.0 * d + 1);
    for(int j = 1; j <= 2 * d; ++j)
    {
        rows[0].emplace_back(j, -1);
        rows[j] = {{0, -1}, {j, 2}};
        strong.emplace_back(0, j);
        strong.emplace_back(j, 0);
        // Points 1 to d are coarse and d + 1 to 2 d are the fine leaves; the hub keeps the initial
        // 2. For d = 40 the matrix has 241 entries and the leaves alone need 1600.
        cf[j] = j <= d ? 1 : 2;
    }
    const Csr<T> A = from_rows<T>(2 * d + 1, rows);
    return {"hub of " + std::to_string(d), A, Format{velquin::CSR, 1}, false, inputs(A, cf, strong)};
}

// C points 0, 1, 4. Fine row 2 couples strongly to C points 0 and 1 and to
// F point 3, weakly to C point 4 and F point 5. Row 3 couples strongly to
// C points 0 and 4, its coupling to C point 1 has the sign of its diagonal
// and is left out of what it passes on. By hand, row 2 without FF1 (set
// {0, 1, 4}): row 3 passes a_23 / (a_30 + a_34 + a_32) = -1 / -2.5 = 0.4 on,
// the diagonal is 4 + 0.4 a_32 + a_25 = 3.3, the weights 1.4, 1 and
// 0.4 + 0.25 over it. With FF1 row 3 adds C point 0 alone, so 4 leaves the
// set and a_24 joins the diagonal: 2 / 3 passed on, a diagonal of 35 / 12.
// Negating every row, row 2 or row 3 leaves the weights as they are.
template <typename T> ExtPassCase<T> two_strong_coarse(const std::string& name, T (*sign)(int, int, T))
{
    const Csr<T> A = transformed(from_rows<T>(6, {{{0, 2}, {2, -1}, {3, -1}},
                                                  {{1, 2}, {2, -1}, {3, 0.5}},
                                                  {{0, -1}, {1, -1}, {2, 4}, {3, -1}, {4, -0.25}, {5, -0.5}},
                                                  {{0, -1}, {1, 0.5}, {2, -0.5}, {3, 3}, {4, -1}},
                                                  {{3, -1}, {4, 2}, {5, -0.5}},
                                                  {{2, -0.5}, {4, -0.5}, {5, 1}}}),
                                 sign);
    // The other F rows do not depend on FF1. In row 3 the weak 0.5 and -0.5 cancel in the diagonal
    // of 3, leaving 1/3 for each strong C point. In row 5 the weak a_52 halves the diagonal, so
    // a_54 = -0.5 yields a weight of 1.
    const auto with_row_2 = [](const std::vector<std::pair<int, double>>& row_2) {
        return from_rows<T>(3, {{{0, 1}}, {{1, 1}}, row_2, {{0, 1.0 / 3.0}, {2, 1.0 / 3.0}}, {{2, 1}}, {{2, 1}}});
    };
    return {name, A, Format{velquin::CSR, 1}, false,
            inputs(A, {1, 1, 2, 2, 1, 2}, {{2, 0}, {2, 1}, {2, 3}, {3, 0}, {3, 4}, {5, 4}}),
            {with_row_2({{0, 14.0 / 33.0}, {1, 10.0 / 33.0}, {2, 13.0 / 66.0}}),
             with_row_2({{0, 4.0 / 7.0}, {1, 12.0 / 35.0}})}};
}

// Gathers grids split by PMIS and small cases with a given splitting. Between them they cover
// sorted and reversed rows, CSR and COO, rows without strong couplings or without entries, zero
// divisors, and a prolongation larger than its matrix.
template <typename T> std::vector<ExtPassCase<T>> ext_pass_cases()
{
    const Format csr{velquin::CSR, 1};
    const std::vector<std::pair<int, int>> strong{{1, 0}, {1, 2}, {2, 0}, {2, 3}, {4, 3}, {4, 5}};
    const std::vector<int> cf_a{1, 2, 2, 1, 2, 1};
    const Csr<T> a = with_phases(case_a<T>());
    // Copies a row by row, because its values may already be complex, and then closes a seventh
    // row with nothing in it. That point is made an F point, so its row of the prolongation has
    // neither a coupling nor a diagonal to work with.
    Csr<T> with_empty_row(7);
    for(int i = 0; i < a.n; ++i)
    {
        for(int32_t k = a.row_offset[i]; k < a.row_offset[i + 1]; ++k)
        {
            with_empty_row.add(a.col[k], a.val[k]);
        }
        with_empty_row.end_row();
    }
    with_empty_row.end_row();
    std::vector<int> cf_empty = cf_a;
    cf_empty.push_back(2);
    // The fields are name, matrix, format, pmis and inputs; the grids leave the inputs empty for
    // PMIS to fill. The case with reversed rows builds its flags from the reversed matrix, since
    // they follow the order of storage.
    std::vector<ExtPassCase<T>> cases{
        {"isotropic grid", with_phases(grid<T>(8, 8, 1.0, 1.0, false)), csr, true, {}},
        {"anisotropic grid", with_phases(grid<T>(8, 6, 1.0, 0.1, false)), csr, true, {}},
        {"grid of many blocks", with_phases(grid<T>(40, 40, 1.0, 0.5, true)), csr, true, {}},
        {"grid with rows reversed", unsorted(with_phases(grid<T>(8, 8, 1.0, 1.0, false))), csr, true, {}},
        {"grid in COO", with_phases(grid<T>(8, 6, 1.0, 0.1, false)), Format{velquin::COO, 1}, true, {}},
        {"six points", a, csr, false, inputs(a, cf_a, strong)},
        {"six points, row 2 negated", transformed(a, negate_row_2<T>), csr, false, inputs(a, cf_a, strong)},
        {"six points, diagonal flagged strong", a, csr, false, inputs(a, cf_a, with_diagonal(strong, 6))},
        {"six points, rows reversed", unsorted(a), csr, false, inputs(unsorted(a), cf_a, strong)},
        {"six points, a fine row without strong couplings", a, csr, false,
         inputs(a, cf_a, {{1, 0}, {1, 2}, {2, 0}, {2, 3}})},
        {"six points and an empty fine row", with_empty_row, csr, false, inputs(with_empty_row, cf_empty, strong)},
        {"no distribution through a strong F point", no_distribution<T>(2), csr, false,
         inputs(no_distribution<T>(2), {1, 2, 2, 1, 1}, {{1, 0}, {1, 2}, {2, 3}})},
        {"lumped diagonal of zero", no_distribution<T>(1), csr, false,
         inputs(no_distribution<T>(1), {1, 2, 2, 1, 1}, {{1, 0}, {1, 2}, {2, 3}})},
    };
    cases.push_back(hub<T>(40));
    const std::string two_strong = "two strong C points and a strong F point";
    // These are the cases with hand-made weights. All four sign variants share the same pinned
    // prolongations.
    cases.push_back(two_strong_coarse<T>(two_strong, keep<T>));
    cases.push_back(two_strong_coarse<T>(two_strong + ", -A", negate_all<T>));
    cases.push_back(two_strong_coarse<T>(two_strong + ", row 2 negated", negate_row_2<T>));
    cases.push_back(two_strong_coarse<T>(two_strong + ", row 3 negated", negate_row_3<T>));
    return cases;
}
} // namespace

// Builds each prolongation twice, by the single local call and by the counting and filling passes
// with empty ghost arguments, and compares pattern and values without a tolerance. Comparing the
// two with each other cannot reveal an error they share, which is why some cases also pin weights
// found by hand.
TYPED_TEST(local_matrix_amg_ext_passes, prolongation_matches_the_two_passes_bit_for_bit)
{
    using T         = typename TypeParam::value_type;
    const Backend B = TypeParam::backend;
    for(const ExtPassCase<T>& c : ext_pass_cases<T>())
    {
        auto        A  = make_local_matrix<T>(B, c.A, c.format);
        SetupInputs in = c.in;
        if(c.pmis)
        {
            LocalVector<int>  cf;
            LocalVector<bool> S;
            cf.CloneBackend(*A);
            S.CloneBackend(*A);
            A->RSPMISCoarsening(0.25f, &cf, &S);
            // The splitting is read back once, so that both values of FF1, both ways of building
            // and the reference on the host start from identical input.
            in.cf = values_of(cf);
            in.S  = values_of(S);
        }
        for(bool ff1 : {false, true})
        {
            SCOPED_TRACE(c.name + (ff1 ? ", FF1" : ""));
            auto           cf = make_local_vector(*A, in.cf);
            auto           S  = make_local_vector(*A, in.S);
            LocalMatrix<T> one, two;
            one.CloneBackend(*A);
            two.CloneBackend(*A);
            A->RSExtPIInterpolation(*cf, *S, ff1, &one);

            LocalVector<int64_t> no_l2g;
            LocalVector<int>     no_int, f2c;
            LocalVector<T>       no_val;
            LocalMatrix<T>       none;
            no_int.CloneBackend(*A);
            f2c.CloneBackend(*A);
            no_l2g.CloneBackend(*A);
            no_val.CloneBackend(*A);
            none.CloneBackend(*A);
            // One entry more than A has rows.
            f2c.Allocate("f2c", A->GetM() + 1);
            // The owned range spans all columns, so no column counts as a ghost, and NULL takes
            // the place of the ghost block. This pass prepares f2c and two for the filling pass.
            A->RSExtPIProlongNnz(0, A->GetN(), ff1, no_l2g, *cf, *S, none, no_int, no_l2g, &f2c, &two, NULL);
            A->RSExtPIProlongFill(0, A->GetN(), ff1, no_l2g, f2c, *cf, *S, none, no_int, no_l2g, no_int,
                                  no_l2g, no_val, &two, NULL, NULL);

            // The host builds in one pass what the accelerator builds with
            // the very two calls made here: there both are held to the host's.
            LocalMatrix<T> host_one;
            if(B != Backend::Host)
            {
                auto host_A  = make_local_matrix<T>(Backend::Host, c.A, c.format);
                auto host_cf = make_local_vector(*host_A, in.cf);
                auto host_S  = make_local_vector(*host_A, in.S);
                host_A->RSExtPIInterpolation(*host_cf, *host_S, ff1, &host_one);
            }
            LocalMatrix<T>& reference = B == Backend::Host ? one : host_one;
            std::vector<LocalMatrix<T>*> built{&two};
            if(B != Backend::Host)
            {
                built.push_back(&one);
            }

            if(!c.pinned.empty())
            {
                SCOPED_TRACE("the weights worked out by hand");
                const Csr<T>& want = c.pinned[ff1 ? 1 : 0];
                // The hand-made weights are checked on both results and on either backend. The
                // pattern must match exactly, the values up to the tolerance of the type.
                for(LocalMatrix<T>* X : {&one, &two})
                {
                    const Csr<T> got = csr_of(*X);
                    EXPECT_EQ(got.m, want.m);
                    EXPECT_EQ(got.row_offset, want.row_offset);
                    EXPECT_EQ(got.col, want.col);
                    expect_all_near(got.val, want.val, interpolation_tol<T>());
                }
            }
            // The first round compares the matrices as built. The truncation at the end of the
            // loop body then prepares the second round, so the reference is truncated along with
            // the others and read again.
            for(const char* stage : {"as built", "truncated"})
            {
                SCOPED_TRACE(stage);
                EXPECT_EQ(backend_of(one), backend_name(B));
                EXPECT_EQ(backend_of(two), backend_name(B));
                const Csr<T> P = csr_of(reference);
                for(LocalMatrix<T>* X : built)
                {
                    const Csr<T> Q = csr_of(*X);
                    EXPECT_EQ(P.m, Q.m);
                    EXPECT_EQ(P.row_offset, Q.row_offset);
                    EXPECT_EQ(P.col, Q.col);
                    // Compares with == and no tolerance, so the order of the floating-point
                    // operations has to agree as well.
                    EXPECT_EQ(P.val, Q.val);
                }
                one.RSInterpolationTruncation(0.0f, 4);
                two.RSInterpolationTruncation(0.0f, 4);
                if(B != Backend::Host)
                {
                    host_one.RSInterpolationTruncation(0.0f, 4);
                }
            }
        }
    }
}

// Pairwise aggregation

TYPED_TEST(local_matrix_amg, pairwise_aggregation_with_a_ghost_part)
{
    using T      = typename TypeParam::value_type;
    const T beta = T(0.25);
    {
        // Only the diagonal of row 2 is raised to 11; the rest of the band stays as it is.
        const Csr<T> dominant
            = transformed(band<T>(6, 1, false), [](int i, int j, T v) { return i == 2 && j == 2 ? T(11) : v; });
        // A single ghost coupling, in the same row 2 that has the large diagonal.
        const Csr<T> ghost = from_rows<T>(2, {{}, {}, {{1, -1}}, {}, {}, {}});
        auto  A = this->make(dominant);
        // No expected result contains the 7, so an entry that a call fails to write shows up.
        auto  G = make_local_vector(*A, std::vector<int>(6, 7));
        Pairs local, with_ghost;
        A->InitialPairwiseAggregation(beta, local.nc, G.get(), local.Gsize, &local.rG, local.rGsize, 0);
        // Judged by its interior entries alone, row 2 is left out of the aggregation, marked by
        // -1. The rows after it then pair as 3 with 4, and 5 stays single.
        EXPECT_EQ(values_of(*G), (std::vector<int>{0, 0, -1, 1, 1, 2}));
        A->InitialPairwiseAggregation(*this->make(ghost), beta, with_ghost.nc, G.get(), with_ghost.Gsize,
                                      &with_ghost.rG, with_ghost.rGsize, 0);
        EXPECT_EQ(with_ghost.nc, 3);
        // The ghost coupling counts towards the strength of row 2, which now takes part: it pairs
        // with 3, and 4 pairs with 5. G is overwritten in full, including the earlier -1.
        EXPECT_EQ(values_of(*G), (std::vector<int>{0, 0, 1, 1, 2, 2}));
        EXPECT_EQ(backend_of(*G), backend_name(TypeParam::backend));
    }

    // Every row gets one small coupling to the same ghost column. It must not disturb the pairing
    // inside the block.
    const Csr<T> weak        = from_rows<T>(1, Rows(4, {{0, -0.1}}));
    const Csr<T> coarse_weak = from_rows<T>(1, Rows(2, {{0, -0.1}}));
    auto         A           = this->make(band<T>(4, 1, false));
    auto         G           = make_local_vector(*A, std::vector<int>(4, 7));
    Pairs        agg;
    A->InitialPairwiseAggregation(*this->make(weak), beta, agg.nc, G.get(), agg.Gsize, &agg.rG, agg.rGsize, 0);
    // An assertion rather than an expectation, since the next step builds on this G and on the
    // values in agg.
    ASSERT_EQ(values_of(*G), (std::vector<int>{0, 0, 1, 1}));

    auto Ac = this->make(band<T>(2, 1, false));
    // The second step works on a matrix with one row per aggregate of the first and updates the
    // same G, sizes and rG in place. The two aggregates merge, so all four fine points end in
    // aggregate 0.
    Ac->FurtherPairwiseAggregation(*this->make(coarse_weak), beta, agg.nc, G.get(), agg.Gsize, &agg.rG,
                                   agg.rGsize, 0);
    EXPECT_EQ(agg.nc, 1);
    EXPECT_EQ(values_of(*G), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(backend_of(*G), backend_name(TypeParam::backend));
}

// Tries the ordering 6 on the first and the further aggregation, each with and without a ghost
// part. Each call has to end the process with code 1 and name the source file in its message.
TYPED_TEST(local_matrix_amg, pairwise_aggregation_of_an_unknown_ordering_is_a_fatal_error)
{
    using T                    = typename TypeParam::value_type;
    const Csr<T>      ghost        = from_rows<T>(1, Rows(4, {{0, -0.1}}));
    const Csr<T>      coarse_ghost = from_rows<T>(1, Rows(2, {{0, -0.1}}));
    const std::string pattern = "Fatal error - the program will be terminated.*File: [^;]*local_matrix\\.cpp;";
    auto              A       = this->make(band<T>(4, 1, false));
    auto              G       = make_local_vector(*A, std::vector<int>(4, 7));
    Pairs             agg;

    // The statement runs in a child process, so the G and agg of this process stay untouched.
    // Death tests match the pattern against stderr only, hence the redirection of stdout.
    EXPECT_EXIT(
        {
            death_test_watchdog();
            stdout_to_stderr();
            A->InitialPairwiseAggregation(T(0.25), agg.nc, G.get(), agg.Gsize, &agg.rG, agg.rGsize, 6);
        },
        testing::ExitedWithCode(1), pattern);
    EXPECT_EXIT(
        {
            death_test_watchdog();
            stdout_to_stderr();
            A->InitialPairwiseAggregation(*this->make(ghost), T(0.25), agg.nc, G.get(), agg.Gsize,
                                          &agg.rG, agg.rGsize, 6);
        },
        testing::ExitedWithCode(1), pattern);

    // With the ordering 0 the same arguments work. The further aggregation needs this result as
    // input, so that its failure below comes from the ordering alone.
    A->InitialPairwiseAggregation(T(0.25), agg.nc, G.get(), agg.Gsize, &agg.rG, agg.rGsize, 0);
    EXPECT_EQ(values_of(*G), (std::vector<int>{0, 0, 1, 1}));

    auto Ac = this->make(band<T>(2, 1, false));
    EXPECT_EXIT(
        {
            death_test_watchdog();
            stdout_to_stderr();
            Ac->FurtherPairwiseAggregation(T(0.25), agg.nc, G.get(), agg.Gsize, &agg.rG, agg.rGsize, 6);
        },
        testing::ExitedWithCode(1), pattern);
    EXPECT_EXIT(
        {
            death_test_watchdog();
            stdout_to_stderr();
            Ac->FurtherPairwiseAggregation(*this->make(coarse_ghost), T(0.25), agg.nc, G.get(),
                                           agg.Gsize, &agg.rG, agg.rGsize, 6);
        },
        testing::ExitedWithCode(1), pattern);
}
} // namespace local_matrix_amg_data
} // namespace velquin_unit

// The fall-backs of the coarse operator and of the compressed addition

namespace velquin_unit
{
namespace local_matrix_amg_data
{
template <typename P> class local_matrix_amg_fallbacks : public TypedBackendTest<P>
{
};

using local_matrix_amg_fallbacks_cases = testing::Types<VQ_HA(float), VQ_HA(double)>;
TYPED_TEST_SUITE(local_matrix_amg_fallbacks, local_matrix_amg_fallbacks_cases, TypedName);

namespace
{
// Whether log holds name's CSR-format and host warnings. The accelerator
// provides neither the coarse operator nor the compressed addition.
std::pair<bool, bool> warnings(const std::string& log, const std::string& name)
{
    // Both warnings share this beginning and are searched for separately, because a call can give
    // either, both or neither.
    const std::string head = "LocalMatrix::" + name + "() is performed ";
    return {log.find(head + "in CSR format") != std::string::npos,
            log.find(head + "on the host") != std::string::npos};
}
} // namespace

// Coarsens the same matrix from three formats and compares each result with a reference built in
// CSR on the host. The aggregation is done once, so the runs differ only in format and backend.
TYPED_TEST(local_matrix_amg_fallbacks, coarse_operator_returns_in_the_fine_format)
{
    using T          = typename TypeParam::value_type;
    const Backend b  = TypeParam::backend;
    const Csr<T> ref = band<T>(4, 1, false);
    auto         A   = make_local_matrix<T>(Backend::Host, ref);
    auto         G   = make_local_vector(*A, std::vector<int>(4, 7));
    Pairs        agg;
    A->InitialPairwiseAggregation(T(0.25), agg.nc, G.get(), agg.Gsize, &agg.rG, agg.rGsize, 0);
    LocalMatrix<T> Ac_ref;
    A->CoarsenOperator(&Ac_ref, agg.nc, agg.nc, *G, agg.Gsize, agg.rG, agg.rGsize);
    ASSERT_EQ(Ac_ref.GetM(), 2);

    // COO reaches CSR silently, DIA says so; Ac ends in the fine format and
    // on the fine matrix's side.
    for(const Format f : {Format{velquin::CSR, 1}, Format{velquin::COO, 1}, Format{velquin::DIA, 1}})
    {
        SCOPED_TRACE(format_name(f));
        auto           F    = make_local_matrix<T>(b, ref, f);
        // Only G moves to the backend of F; rG stays the host array that the aggregation allocated
        // and agg owns.
        auto           G_on = make_local_vector(*F, values_of(*G));
        LocalMatrix<T> Ac;
        Ac.CloneBackend(*F);
        const std::string log = logged([&] {
            F->CoarsenOperator(&Ac, agg.nc, agg.nc, *G_on, agg.Gsize, agg.rG, agg.rGsize);
        });
        const auto warned = warnings(log, "CoarsenOperator");
        EXPECT_EQ(warned.first, f.id == velquin::DIA) << log;
        EXPECT_EQ(warned.second, b == Backend::Accelerator) << log;
        EXPECT_EQ(Ac.GetFormat(), f.id);
        EXPECT_EQ(backend_of(Ac), backend_name(b));
        // A tolerance of zero is fair: the fall-backs lead to the same computation in CSR on the
        // host that produced the reference.
        expect_near(csr_of(Ac), csr_of(Ac_ref), 0.0);
    }
}

// Adds a second matrix into the first, matching entries by stored column or, when maps are given,
// by global column. Format and backend have to be restored afterwards.
TYPED_TEST(local_matrix_amg_fallbacks, compress_add_runs_in_csr_on_the_host)
{
    using T          = typename TypeParam::value_type;
    const Backend b  = TypeParam::backend;
    // The values are distinct powers of two, so each sum reveals which entries went into it.
    const Csr<T> own = from_rows<T>(3, {{{0, 1}, {1, 2}, {2, 4}}, {{1, 8}}});
    const Csr<T> ext = from_rows<T>(5, {{{4, 16}}, {{0, 32}, {3, 64}}});

    for(const Format f : {Format{velquin::CSR, 1}, Format{velquin::COO, 1}})
    {
        SCOPED_TRACE(format_name(f));
        // Plain columns: the keys are the stored columns.
        {
            auto A    = make_local_matrix<T>(b, own, f);
            auto E    = make_local_matrix<T>(b, ext);
            auto none = make_local_vector(*A, std::vector<int64_t>{});
            const std::string log = logged([&] { A->CompressAdd(*none, *none, *E, NULL); });
            const auto warned = warnings(log, "CompressAdd");
            // Here COO gives the format warning too, unlike in the test of the coarse operator.
            EXPECT_EQ(warned.first, f.id != velquin::CSR) << log;
            EXPECT_EQ(warned.second, b == Backend::Accelerator) << log;
            EXPECT_EQ(A->GetFormat(), f.id);
            EXPECT_EQ(backend_of(*A), backend_name(b));
            // The two patterns share no column in a row, so this is a pure merge: row 1 takes its
            // 8 at column 1 between 32 at 0 and 64 at 3.
            expect_near(csr_of(*A), from_rows<T>(3, {{{0, 1}, {1, 2}, {2, 4}, {4, 16}}, {{0, 32}, {1, 8}, {3, 64}}}),
                        0.0);
        }
        // Global columns: ghost columns 0 and 2 are both global column 40. The
        // column indices are left for the caller, so only a CSR block is read back.
        if(f.id == velquin::CSR)
        {
            auto A          = make_local_matrix<T>(b, own, f);
            auto E          = make_local_matrix<T>(b, ext);
            auto l2g        = make_local_vector(*A, std::vector<int64_t>{40, 7, 40});
            // Holds one global column per stored entry of E, not per column: 16 belongs to 7, 32
            // to 50 and 64 to 3.
            auto ggc        = make_local_vector(*A, std::vector<int64_t>{7, 50, 3});
            auto global_col = make_local_vector(*A, std::vector<int64_t>{});
            A->CompressAdd(*l2g, *ggc, *E, global_col.get());
            EXPECT_EQ(backend_of(*global_col), backend_name(b));
            // Row 0 holds the global columns 7 and 40, row 1 holds 3, 7 and 50, ascending within
            // each row.
            EXPECT_EQ(values_of(*global_col), (std::vector<int64_t>{7, 40, 3, 7, 50}));
            const Csr<T> r = csr_of(*A);
            EXPECT_EQ(r.row_offset, (std::vector<int32_t>{0, 2, 5}));
            // In row 0 column 7 collects 2 + 16 = 18, and column 40 collects 1 + 4 = 5 from two
            // entries of A itself. Nothing coincides in row 1, whose values only follow the order
            // of the global columns.
            EXPECT_EQ(r.val, (std::vector<T>{T(18), T(5), T(64), T(8), T(32)}));
        }
    }
}
} // namespace local_matrix_amg_data
} // namespace velquin_unit
