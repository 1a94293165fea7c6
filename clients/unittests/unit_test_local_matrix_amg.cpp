// The front-end multigrid building blocks against the multigrid references:
// aggregation, Ruge-Stueben coarsening, interpolation and truncation.
#include "unit_test_local_matrix_amg.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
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

// Aggregation

TYPED_TEST(local_matrix_amg, pmis_aggregation)
{
    using T = typename TypeParam::value_type;
    // True also demands independent roots: no two roots of a PMIS aggregation may be strongly
    // connected.
    this->expect_grid_aggregations(&LocalMatrix<T>::AMGPMISAggregate, true);
}

TYPED_TEST(local_matrix_amg, greedy_aggregation)
{
    using T = typename TypeParam::value_type;
    // False leaves out the independence check, so the greedy variant has to meet only the
    // reference strength mask and the rules of a valid aggregation.
    this->expect_grid_aggregations(&LocalMatrix<T>::AMGGreedyAggregate, false);
}

TYPED_TEST(local_matrix_amg, unsmoothed_aggregation)
{
    using T              = typename TypeParam::value_type;
    const Csr<T> ref     = anisotropic<T>();
    auto         A       = this->make(ref);
    auto connections     = this->template vector_like<bool>(*A);
    auto aggregates      = this->template vector_like<int64_t>(*A);
    auto roots           = this->template vector_like<int64_t>(*A);
    A->AMGPMISAggregate(T(0.08), connections.get(), aggregates.get(), roots.get());

    LocalMatrix<T> P;
    // The output matrix is put on A's backend before the call; only the backend is taken over, and
    // the operation fills in the rest.
    P.CloneBackend(*A);
    A->AMGUnsmoothedAggregation(*aggregates, *roots, &P);
    // The expected matrix is built from the aggregates the library returned, so the test does not
    // depend on how aggregates are numbered. All its entries are exactly 1, which is why the
    // tolerance is zero.
    expect_near(csr_of(P), tentative_prolongation<T>(values_of(*aggregates)), 0.0);
}

TYPED_TEST(local_matrix_amg, smoothed_aggregation)
{
    using T            = typename TypeParam::value_type;
    const Csr<T> ref   = anisotropic<T>();
    const double relax = 2.0 / 3.0;
    // Both lumping modes run on freshly built inputs, and the same value goes to the reference, so
    // each mode is compared with its own formula.
    for(int lumping : {0, 1})
    {
        SCOPED_TRACE("lumping " + std::to_string(lumping));
        auto A           = this->make(ref);
        auto connections = this->template vector_like<bool>(*A);
        auto aggregates  = this->template vector_like<int64_t>(*A);
        auto roots       = this->template vector_like<int64_t>(*A);
        A->AMGPMISAggregate(T(0.08), connections.get(), aggregates.get(), roots.get());

        LocalMatrix<T> P;
        P.CloneBackend(*A);
        A->AMGSmoothedAggregation(T(relax), *connections, *aggregates, *roots, &P, lumping);
        // Connections and aggregates come from the operation under test rather than from a
        // reference, so a difference here points to the smoothing step and not to the aggregation
        // before it.
        expect_near(csr_of(P),
                    smoothed_prolongation(ref, values_of(*connections), values_of(*aggregates),
                                          relax, lumping),
                    scaled_tol<T>(1e-14));
    }
}

// Ruge-Stueben coarsening

TYPED_TEST(local_matrix_amg, rs_coarsening)
{
    using T       = typename TypeParam::value_type;
    using Coarsen = void (LocalMatrix<T>::*)(float, LocalVector<int>*, LocalVector<bool>*) const;
    // Both coarsenings share one signature, so a table of member pointers lets them run through
    // the same checks. The name is used only to label a failure.
    const std::vector<std::pair<std::string, Coarsen>> coarsenings{
        {"RSCoarsening", &LocalMatrix<T>::RSCoarsening},
        {"RSPMISCoarsening", &LocalMatrix<T>::RSPMISCoarsening}};
    for(const auto& c : coarsenings)
    {
        for(const Csr<T>& g : {grid<T>(8, 8, 1.0, 1.0, true), grid<T>(8, 6, 1.0, 0.1, true)})
        {
            SCOPED_TRACE(c.first);
            auto A  = this->make(g);
            auto cf = this->template vector_like<int>(*A);
            auto S  = this->template vector_like<bool>(*A);
            ((*A).*c.second)(0.25f, cf.get(), S.get());

            // The library gets 0.25f and the reference 0.25. This value is exact in float, so both
            // work from the same threshold.
            const std::vector<bool> strong = rs_strength(g, 0.25);
            EXPECT_EQ(values_of(*S), strong);
            // A grid can have several correct splittings, so the result is checked against the
            // rules of a splitting and not against one fixed answer.
            expect_valid_splitting(g, strong, values_of(*cf));
        }
    }
}

TYPED_TEST(local_matrix_amg, rs_coarsening_updates_lambda_of_the_points_a_c_point_depends_on)
{
    using T          = typename TypeParam::value_type;
    // With the factor 0.25, a row whose largest coupling is -1 has no strong coupling of -0.1, and
    // the positive 0.5 in row 3 has the sign of its diagonal, so it is not strong either. That
    // leaves points 4, 5 and 6 depending on 0, points 7 and 8 on 1, points 0 and 1 on 2, and point
    // 2 on 3.
    const Csr<T> ref = from_rows<T>(9,
                                    {{{0, 3}, {2, -1}, {4, -0.1}, {5, -0.1}, {6, -0.1}},
                                     {{1, 2}, {2, -1}, {7, -0.1}, {8, -0.1}},
                                     {{0, -0.1}, {1, -0.1}, {2, 2}, {3, -1}},
                                     {{2, 0.5}, {3, 1}},
                                     {{0, -1}, {4, 1}},
                                     {{0, -1}, {5, 1}},
                                     {{0, -1}, {6, 1}},
                                     {{1, -1}, {7, 1}},
                                     {{1, -1}, {8, 1}}});
    const auto result = rs_coarsening_on(TypeParam::backend, ref);
    EXPECT_EQ(result.second, rs_strength(ref, 0.25));
    // The exact splitting is compared because the order in which points are picked matters here.
    // Point 3 depends on nothing and is expected to be fine (2), while point 2, whose only strong
    // coupling leads to 3, is expected to be coarse (1).
    EXPECT_EQ(result.first, (std::vector<int>{1, 1, 1, 2, 2, 2, 2, 2, 2}));
}

TYPED_TEST(local_matrix_amg, rs_coarsening_of_a_complete_graph)
{
    using T           = typename TypeParam::value_type;
    // Three rows with bandwidth 2 couple every point with both others.
    const Csr<T> ref  = band<T>(3, 2, false);
    const auto result = rs_coarsening_on(TypeParam::backend, ref);
    EXPECT_EQ(result.second, off_diagonal(ref));
    expect_valid_splitting(ref, result.second, result.first);
    // As all points depend on each other, the first coarse point makes the other two fine, so
    // exactly one 1 may appear.
    EXPECT_EQ(std::count(result.first.begin(), result.first.end(), 1), 1);
}

TYPED_TEST(local_matrix_amg, rs_coarsening_of_rows_with_a_negative_diagonal_and_no_positive_coupling)
{
    using T          = typename TypeParam::value_type;
    // Rows 1 and 2 have a diagonal of -1 and a coupling of -1. A strong coupling needs the sign
    // opposite to the diagonal, so these rows have none, while both couplings of row 0 are strong
    // against its diagonal of 2.
    const Csr<T> ref = from_rows<T>(3, {{{0, 2}, {1, -1}, {2, -1}}, {{0, -1}, {1, -1}}, {{0, -1}, {2, -1}}});
    const auto result = rs_coarsening_on(TypeParam::backend, ref);
    // One flag per stored entry, in storage order: three for row 0, then two each for rows 1 and
    // 2. Diagonal entries are false.
    EXPECT_EQ(result.second, (std::vector<bool>{false, true, true, false, false, false, false}));
    // Points 1 and 2 depend on nothing and are expected to be fine, which leaves point 0 as the
    // coarse one.
    EXPECT_EQ(result.first, (std::vector<int>{1, 2, 2}));
}

TYPED_TEST(local_matrix_amg, rs_coarsening_of_couplings_whose_threshold_rounds_to_zero)
{
    using T      = typename TypeParam::value_type;
    // A quarter of the smallest subnormal number cannot be represented and rounds to zero, so the
    // strength threshold of both rows becomes 0.
    const T tiny = std::numeric_limits<T>::denorm_min();
    Csr<T>  ref(2, 2);
    ref.add(0, T(1));
    ref.add(1, -tiny);
    ref.end_row();
    ref.add(0, -tiny);
    ref.add(1, T(1));
    ref.end_row();
    const auto result = rs_coarsening_on(TypeParam::backend, ref);
    // The couplings are tiny but not zero, so they still exceed a threshold of 0 and must count as
    // strong.
    EXPECT_EQ(result.second, (std::vector<bool>{false, true, true, false}));
    EXPECT_EQ(result.second, rs_strength(ref, 0.25));
    expect_valid_splitting(ref, result.second, result.first);
}

TYPED_TEST(local_matrix_amg, rs_coarsening_of_a_negated_grid)
{
    using T             = typename TypeParam::value_type;
    const Csr<T> ref    = grid<T>(8, 6, 1.0, 0.1, true);
    const auto original = rs_coarsening_on(TypeParam::backend, ref);
    EXPECT_EQ(original.second, rs_strength(ref, 0.25));
    expect_valid_splitting(ref, original.second, original.first);

    // Strength is judged relative to the sign of the diagonal, so changing the sign of every entry
    // must not change the result. Negation is exact in floating point, which allows strength and
    // splitting to be compared for equality.
    const auto negated
        = rs_coarsening_on(TypeParam::backend, transformed(ref, [](int, int, T v) { return -v; }));
    EXPECT_EQ(negated.second, original.second);
    EXPECT_EQ(negated.first, original.first);
}

// Interpolation and truncation

TYPED_TEST(local_matrix_amg, rs_interpolation)
{
    using T = typename TypeParam::value_type;
    using M = LocalMatrix<T>;
    using C = LocalVector<int>;
    using S = LocalVector<bool>;
    // The lambdas bring five interpolations with different argument lists to one signature. The
    // two ext+i entries differ only in the boolean flag passed to RSExtPIInterpolation.
    const std::vector<std::pair<std::string, RsInterpolation<T>>> interpolations{
        {"direct", [](const M& A, const C& cf, const S& s, M* P) { A.RSDirectInterpolation(cf, s, P); }},
        {"ext+i", [](const M& A, const C& cf, const S& s, M* P) { A.RSExtPIInterpolation(cf, s, false, P); }},
        {"ext+i FF1", [](const M& A, const C& cf, const S& s, M* P) { A.RSExtPIInterpolation(cf, s, true, P); }},
        {"matrix-matrix ext+i", [](const M& A, const C& cf, const S& s, M* P) { A.RSMMExtPIInterpolation(cf, s, P); }},
        {"matrix-matrix ext+e", [](const M& A, const C& cf, const S& s, M* P) { A.RSMMExtPEInterpolation(cf, s, P); }},
    };
    for(const auto& entry : interpolations)
    {
        for(const Csr<T>& g : {grid<T>(8, 8, 1.0, 1.0, false), grid<T>(8, 6, 1.0, 0.1, false)})
        {
            SCOPED_TRACE(entry.first);
            auto A  = this->make(g);
            auto cf = this->template vector_like<int>(*A);
            auto s  = this->template vector_like<bool>(*A);
            // Every interpolation gets its splitting and strength from the same PMIS coarsening,
            // so the entries of the table differ only in the operator applied.
            A->RSPMISCoarsening(0.25f, cf.get(), s.get());
            M P;
            P.CloneBackend(*A);
            entry.second(*A, *cf, *s, &P);
            // No reference values are used here; the result is checked for the properties an
            // interpolation must have with this splitting.
            expect_interpolation(csr_of(P), values_of(*cf));
        }
    }
}

TYPED_TEST(local_matrix_amg, rs_interpolation_truncation)
{
    using T = typename TypeParam::value_type;
    // A std::map iterates in ascending key order, so each row is stored sorted by column. The
    // column count is fixed at 5, and an empty map gives an empty row.
    auto from_maps = [](const std::vector<std::map<int, double>>& rows) {
        Csr<T> A(static_cast<int>(rows.size()), 5);
        for(const auto& row : rows)
        {
            for(const auto& e : row)
            {
                A.add(e.first, static_cast<T>(e.second));
            }
            A.end_row();
        }
        return A;
    };
    // Row 0 has the largest magnitude 0.4, so the factor 0.25 sets the threshold to 0.1 and drops
    // -0.05; the limit of two then keeps 0.4 and 0.3. The other rows cover a single entry, a
    // negative entry, a row already within both limits and an empty row.
    const Csr<T> P = from_maps({{{0, 0.4}, {1, -0.05}, {2, 0.3}, {3, 0.2}, {4, 0.15}},
                                {{1, 1}},
                                {{0, -0.2}, {1, 0.6}, {3, 0.5}, {4, 0.1}},
                                {{0, 0.7}, {1, 0.3}},
                                {}});
    // Kept entries are rescaled so that the row sum survives. Row 0 sums to 1 and keeps 0.7,
    // giving 0.4 / 0.7 = 4/7 and 0.3 / 0.7 = 3/7. Row 2 sums to 1 and keeps 1.1, giving 6/11 and
    // 5/11.
    const Csr<T> expected = from_maps({{{0, 4.0 / 7.0}, {2, 3.0 / 7.0}},
                                       {{1, 1}},
                                       {{1, 6.0 / 11.0}, {3, 5.0 / 11.0}},
                                       {{0, 0.7}, {1, 0.3}},
                                       {}});
    auto M = this->make(P);
    M->RSInterpolationTruncation(0.25f, 2);
    expect_near(csr_of(*M), expected, scaled_tol<T>(1e-15));
}

// Entries of equal magnitude are kept in column order, whatever their
// storage order, by the short selection (at most 8 kept) and by the sort.
TYPED_TEST(local_matrix_amg, rs_interpolation_truncation_breaks_ties_by_column)
{
    using T = typename TypeParam::value_type;
    using Row = std::vector<std::pair<int, double>>;
    // A row of n equal values on columns 0 to n - 1, stored from the last column when descending
    // is set. This separates column order from storage order.
    auto equal_row = [](int n, double v, bool descending)
    {
        Row row;
        for(int j = 0; j < n; ++j)
        {
            row.emplace_back(descending ? n - 1 - j : j, v);
        }
        return row;
    };
    struct Case
    {
        std::string name;
        Row row;
        int max_elmts;
        Row expected;
    };
    // The expected rows list the kept entries in their stored order. In the third case the row
    // sums to 0.25 and keeps -0.5 and the tie at column 0, which sum to -0.25; the factor is -1,
    // so the values become 0.5 and -0.25.
    const std::vector<Case> cases = {
        {"four of 0.25, two kept", equal_row(4, 0.25, false), 2, {{0, 0.5}, {1, 0.5}}},
        {"four of 0.25 stored from the last column, two kept", equal_row(4, 0.25, true), 2,
         {{1, 0.5}, {0, 0.5}}},
        {"a larger entry first, then ties", {{3, 0.25}, {2, -0.5}, {1, 0.25}, {0, 0.25}}, 2,
         {{2, 0.5}, {0, -0.25}}},
        {"ten equal, nine kept", equal_row(10, 0.1, false), 9, equal_row(9, 1.0 / 9.0, false)},
        {"ten equal stored from the last column, nine kept", equal_row(10, 0.1, true), 9,
         [&]
         {
             // Stored from the last column, the first entry is column 9. It is the one that loses
             // the tie, so erasing it leaves columns 8 to 0.
             Row r = equal_row(10, 1.0 / 9.0, true);
             r.erase(r.begin());
             return r;
         }()},
    };

    for(const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto M = this->make(rows_of<T>(10, {c.row}));
        // A factor of 0 sets no threshold, so only the limit on the number of entries decides what
        // is dropped.
        M->RSInterpolationTruncation(0.0f, c.max_elmts);
        expect_near(csr_of(*M), rows_of<T>(10, {c.expected}), scaled_tol<T>(1e-14));
    }
}

TYPED_TEST(local_matrix_amg, rs_interpolation_truncation_invariants)
{
    using T = typename TypeParam::value_type;
    std::vector<std::pair<std::string, Csr<T>>> matrices;

    Csr<T> mixed(3, 6);
    for(const std::vector<double>& row : {std::vector<double>{0.5, -0.04, 0.3, 0.2, -0.1, 0.07},
                                          std::vector<double>{0.9, 0.05},
                                          std::vector<double>{0.25, -0.35, 0.15, 0.6, -0.08}})
    {
        for(size_t j = 0; j < row.size(); ++j)
        {
            mixed.add(static_cast<int>(j), static_cast<T>(row[j]));
        }
        mixed.end_row();
    }
    matrices.emplace_back("mixed signs", mixed);

    // Distinct values give a known order of size. With a factor of 0.5 the threshold is 3 and 3 to
    // 6 remain; a limit of two keeps 5 and 6, scaled by 21/11.
    Csr<T> ramps(8, 6);
    for(int i = 0; i < 8; ++i)
    {
        for(int j = 0; j < 6; ++j)
        {
            ramps.add(j, static_cast<T>(j + 1));
        }
        ramps.end_row();
    }
    matrices.emplace_back("rows of 1 to 6", ramps);

    for(const auto& g : std::vector<std::pair<std::string, Csr<T>>>{
            {"isotropic ext+i", grid<T>(8, 8, 1.0, 1.0, false)},
            {"anisotropic ext+i", grid<T>(8, 6, 1.0, 0.1, false)},
            {"ext+i of many blocks", grid<T>(40, 40, 1.0, 0.5, false)}})
    {
        // The interpolation matrices are built on the host even when the accelerator is tested, so
        // truncation gets its input from the same source on both backends.
        auto              A = make_local_matrix<T>(Backend::Host, g.second, Format{velquin::CSR, 1});
        LocalVector<int>  cf;
        LocalVector<bool> S;
        A->RSPMISCoarsening(0.25f, &cf, &S);
        LocalMatrix<T> E;
        A->RSExtPIInterpolation(cf, S, false, &E);
        matrices.emplace_back(g.first, csr_of(E));
    }

    // Three factors times five limits give 15 pairs, and each pair is applied to every matrix. A
    // limit of 0 stands for no limit.
    std::vector<std::pair<float, int>> limits;
    for(float f : {0.0f, 0.2f, 0.5f})
    {
        for(int m = 0; m <= 4; ++m)
        {
            limits.emplace_back(f, m);
        }
    }

    for(const auto& mat : matrices)
    {
        for(const auto& l : limits)
        {
            SCOPED_TRACE(mat.first + ", trunc_factor " + std::to_string(l.first) + ", max_elmts "
                         + std::to_string(l.second));
            auto M = this->make(mat.second);
            M->RSInterpolationTruncation(l.first, l.second);
            const Csr<T> truncated = csr_of(*M);
            expect_valid_truncation(mat.second, truncated, l.first, l.second);
            if(l.first <= 0.0f && l.second <= 0)
            {
                // With neither a threshold nor a limit nothing is dropped, and the scale factor is
                // a sum divided by itself, so the values must come back exactly.
                expect_near(truncated, mat.second, 0.0);
            }
        }
    }
}
} // namespace local_matrix_amg_data
} // namespace velquin_unit
