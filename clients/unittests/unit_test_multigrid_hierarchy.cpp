// Algebraic multigrid hierarchies read back level by level and judged against
// the level operations of their own operators: aggregation, Ruge-Stueben and
// pairwise coarsening, and where each hierarchy ends.
#include "unit_test_multigrid_amg.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velquin_unit
{
namespace
{
// Builds small test operators, coarsens them with the AMG classes and compares the resulting
// levels with independently computed expectations. In the tests data runs from a host Csr ref
// through make_local_matrix into an AMG, whose options are set before Build, and back through
// hierarchy_of into a Hierarchy of operators h.A and prolongations h.P. The smoothed, unsmoothed
// and Ruge-Stueben tests then redo the coarsening step on the level operators and compare it with
// h.P; the others check level counts, sizes and aggregates. Tests that expect a printed message
// capture stdout around Build, so no second capture may be open there.
template <typename T> Csr<T> anisotropic()
{
    return grid<T>(8, 8, 1.0, 0.05, true);
}

// count uncoupled paths of three nodes.
template <typename T> Csr<T> paths(int count)
{
    // No entry links one path to the next, so the matrix is block diagonal with 3 by 3 blocks.
    // With count 4 it has 12 rows, and path p = 2 owns rows 6, 7 and 8.
    Csr<T> A(3 * count);
    for(int p = 0; p < count; ++p)
    {
        const int n = 3 * p;
        // An end node has one neighbour, so its row holds two entries. Entries go in by ascending
        // column, and end_row closes the row before the next one starts.
        A.add(n, T(2));
        A.add(n + 1, T(-1));
        A.end_row();
        A.add(n, T(-1));
        A.add(n + 1, T(2));
        A.add(n + 2, T(-1));
        A.end_row();
        A.add(n + 1, T(-1));
        A.add(n + 2, T(2));
        A.end_row();
    }
    return A;
}

// Drops the entries whose column is negative, the mark of a node outside the aggregates. Such a
// node has no coarse column, so the reference prolongation must lose these entries before it is
// compared with a real one.
template <typename T> Csr<T> without_unaggregated(const Csr<T>& P)
{
    return filtered(P, [](int, int j, T) { return j >= 0; });
}

// Calls the level operation that matches the interpolation type, on the splitting cf and strength
// flags S of the same operator A. Only ExtPI reads ff1. There is no default branch: a type outside
// these four leaves P as it was passed in.
template <typename T>
void interpolate(const Matrix<T>& A, velquin::_interpolation_type type, bool ff1,
                 const velquin::LocalVector<int>& cf, const velquin::LocalVector<bool>& S,
                 Matrix<T>* P)
{
    switch(type)
    {
    case Direct: A.RSDirectInterpolation(cf, S, P); break;
    case ExtPI: A.RSExtPIInterpolation(cf, S, ff1, P); break;
    case MMExtPI: A.RSMMExtPIInterpolation(cf, S, P); break;
    case MMExtPE: A.RSMMExtPEInterpolation(cf, S, P); break;
    }
}

template <typename T> bool diagonal(const Csr<T>& A)
{
    for(int i = 0; i < A.n; ++i)
    {
        for(int32_t k = A.row_offset[i]; k < A.row_offset[i + 1]; ++k)
        {
            // A stored off-diagonal zero is accepted, since a coarse product may keep an entry in
            // its pattern whose value is zero. The comparison with zero is exact, so a rounding
            // remainder would count as a coupling.
            if(A.col[k] != i && A.val[k] != T(0))
            {
                return false;
            }
        }
    }
    return true;
}

// A path of n nodes with -1 couplings below node n / 2 and +1 from there on.
template <typename T> Csr<T> half_positive_path(int n)
{
    Csr<T> A(n);
    for(int i = 0; i < n; ++i)
    {
        // The larger index of an edge decides its sign, which gives both of its rows the same
        // value and keeps A symmetric. For n = 8 the edges 0-1, 1-2 and 2-3 are -1, while 3-4 and
        // the later ones are +1.
        auto coupling = [n](int a, int b) { return std::max(a, b) < n / 2 ? T(-1) : T(1); };
        if(i > 0)
        {
            A.add(i - 1, coupling(i - 1, i));
        }
        A.add(i, T(2));
        if(i + 1 < n)
        {
            A.add(i + 1, coupling(i, i + 1));
        }
        A.end_row();
    }
    return A;
}

// std::to_string prints six decimals, so a relaxation of 2/3 appears in the trace as 0.666667.
std::string fixed(double v)
{
    return std::to_string(v);
}

// Runs both strategies with two lumping modes and two relaxation factors, eight hierarchies in
// all, and rebuilds each prolongation from the aggregation of its level.
TYPED_TEST(multigrid_amg, smoothed_aggregation_halves_the_coupling_strength_on_each_level)
{
    using T          = typename TypeParam::value_type;
    const Csr<T> ref = anisotropic<T>();

    for(auto strategy : {Greedy, PMIS})
    {
        for(int lumping : {0, 1})
        {
            for(double relax : {2.0 / 3.0, 0.5})
            {
                SCOPED_TRACE(std::string(strategy == Greedy ? "greedy" : "PMIS") + ", lumping "
                             + std::to_string(lumping) + ", relax " + fixed(relax));
                // A is declared before amg and so outlives it: locals are destroyed in reverse
                // order, and the AMG works on this matrix.
                auto     A = make_local_matrix(TypeParam::backend, ref);
                SAAMG<T> amg;
                amg.SetOperator(*A);
                amg.SetCoarsestLevel(4);
                amg.SetCouplingStrength(static_cast<T>(0.08));
                amg.SetCoarseningStrategy(strategy);
                amg.SetLumpingStrategy(static_cast<velquin::_lumping_strategy>(lumping));
                amg.SetInterpRelax(static_cast<T>(relax));
                amg.Verbose(0);
                amg.Build();

                const Hierarchy<T> h = hierarchy_of(amg, ref);
                expect_galerkin_hierarchy(h, 4, 1.0);
                EXPECT_LE(h.A.back().n, 4);

                // The threshold follows the level: 0.08, then 0.04, then 0.02. It is kept and
                // halved in T, so it starts from the same rounded value that SetCouplingStrength
                // received. The loop stops one short of the last level, which has no prolongation
                // to a coarser one.
                T eps = static_cast<T>(0.08);
                for(int l = 0; l + 1 < h.levels(); ++l, eps *= static_cast<T>(0.5))
                {
                    SCOPED_TRACE("level " + std::to_string(l));
                    auto              M  = level_operator(amg, *A, l);
                    const Aggregation in = aggregate(*M, strategy, static_cast<double>(eps));
                    // The strong connections are compared first because the aggregation and the
                    // reference prolongation below are both derived from them; a mismatch here
                    // would make the later differences meaningless.
                    REQUIRE_OR_CONTINUE(in.connections
                                        == sa_strength(h.A[l], static_cast<double>(eps)));
                    expect_aggregation(h.A[l], in);
                    expect_near(h.P[l],
                                without_unaggregated(smoothed_prolongation(
                                    h.A[l], in.connections, in.aggregates, relax, lumping)),
                                scaled_tol<T>(1e-13));
                }
            }
        }
    }
}

// Covers factors on both sides of 1, since only a factor above 1 changes the coarse operators.
TYPED_TEST(multigrid_amg, unsmoothed_aggregation_scales_the_coarse_operators_by_the_over_interpolation)
{
    using T          = typename TypeParam::value_type;
    const Csr<T> ref = anisotropic<T>();

    for(auto strategy : {Greedy, PMIS})
    {
        for(double over : {1.5, 2.0, 1.0, 0.5})
        {
            SCOPED_TRACE(std::string(strategy == Greedy ? "greedy" : "PMIS")
                         + ", over-interpolation " + fixed(over));
            auto     A = make_local_matrix(TypeParam::backend, ref);
            UAAMG<T> amg;
            amg.SetOperator(*A);
            amg.SetCoarsestLevel(4);
            amg.SetCouplingStrength(static_cast<T>(0.08));
            amg.SetCoarseningStrategy(strategy);
            amg.SetOverInterp(static_cast<T>(over));
            amg.Verbose(0);
            amg.Build();

            const Hierarchy<T> h     = hierarchy_of(amg, ref);
            // The reciprocal is formed in T and only then widened, so that a float run expects the
            // rounded float factor. A factor of 1.5 gives about 0.667 and 2.0 gives 0.5, while 1.0
            // and 0.5 both leave the Galerkin product unscaled.
            const double       scale = over > 1 ? static_cast<double>(T(1) / static_cast<T>(over)) : 1.0;
            expect_galerkin_hierarchy(h, 4, scale);
            EXPECT_LE(h.A.back().n, 4);

            T eps = static_cast<T>(0.08);
            for(int l = 0; l + 1 < h.levels(); ++l, eps *= static_cast<T>(0.5))
            {
                SCOPED_TRACE("level " + std::to_string(l));
                auto              M  = level_operator(amg, *A, l);
                const Aggregation in = aggregate(*M, strategy, static_cast<double>(eps));
                expect_aggregation(h.A[l], in);
                // Without smoothing the prolongation encodes the aggregates directly, so they are
                // compared for equality, with no tolerance.
                EXPECT_EQ(aggregates_of(h.P[l]), in.aggregates);
            }
        }
    }
}

// Repeats the splitting and the interpolation on each level's operator and compares the result
// with the prolongation stored in the hierarchy.
TYPED_TEST(multigrid_amg, ruge_stueben_interpolates_with_the_selected_type)
{
    using T          = typename TypeParam::value_type;
    const Csr<T> ref = grid<T>(8, 8, 1.0, 0.1, false);

    // The first six cases vary strategy, type and the FF1 limit without truncation. The last three
    // truncate by factor, by entry count and by both; a zero in either field means that limit is
    // off.
    const std::vector<RsCase> cases = {
        {Greedy, Direct, false, 0.0f, 0},
        {PMIS, Direct, false, 0.0f, 0},
        {PMIS, ExtPI, false, 0.0f, 0},
        {PMIS, ExtPI, true, 0.0f, 0},
        {Greedy, MMExtPI, false, 0.0f, 0},
        {PMIS, MMExtPE, false, 0.0f, 0},
        {PMIS, ExtPI, false, 0.3f, 0},
        {PMIS, ExtPI, false, 0.0f, 2},
        {PMIS, MMExtPI, false, 0.2f, 3},
    };

    for(const RsCase& c : cases)
    {
        SCOPED_TRACE(rs_name(c));
        auto     A = make_local_matrix(TypeParam::backend, ref);
        RSAMG<T> amg;
        amg.SetOperator(*A);
        amg.SetCoarsestLevel(6);
        amg.SetStrengthThreshold(0.3f);
        amg.SetCoarseningStrategy(c.strat);
        amg.SetInterpolationType(c.type);
        amg.SetInterpolationFF1Limit(c.ff1);
        amg.SetInterpolationTruncationFactor(c.trunc_factor);
        amg.SetInterpolationMaxElmts(c.max_elmts);
        amg.Verbose(0);
        amg.Build();

        const Hierarchy<T> h = hierarchy_of(amg, ref);
        expect_galerkin_hierarchy(h, 6, 1.0);
        EXPECT_LE(h.A.back().n, 6);

        const bool truncated = c.trunc_factor > 0 || c.max_elmts > 0;
        for(int l = 0; l + 1 < h.levels(); ++l)
        {
            SCOPED_TRACE("level " + std::to_string(l));
            auto                       Al = level_operator(amg, *A, l);
            velquin::LocalVector<int>  cf;
            velquin::LocalVector<bool> S;
            // The outputs are placed on the backend of Al before the coarsening fills them.
            cf.CloneBackend(*Al);
            S.CloneBackend(*Al);
            if(c.strat == PMIS)
            {
                Al->RSPMISCoarsening(0.3f, &cf, &S);
            }
            else
            {
                Al->RSCoarsening(0.3f, &cf, &S);
            }

            const std::vector<bool> strong = flags_of<T>(S);
            // The float 0.3f is widened instead of writing 0.3: as a double it is about
            // 0.300000012, and the reference must compare couplings with the threshold that the
            // library received.
            REQUIRE_OR_CONTINUE(strong == rs_strength(h.A[l], static_cast<double>(0.3f)));
            expect_splitting(h.A[l], strong, values_of(cf));

            // full is the interpolation before any truncation. The level operation takes no
            // truncation arguments, so a truncated case can only check that h.P is a valid
            // reduction of full, while an untruncated one must match it with tolerance 0.
            Matrix<T> full;
            full.CloneBackend(*Al);
            interpolate(*Al, c.type, c.ff1, cf, S, &full);
            if(truncated)
            {
                expect_truncation_of(csr_of(full), h.P[l], c.trunc_factor, c.max_elmts);
            }
            else
            {
                expect_interpolation(h.P[l], values_of(cf));
                expect_near(h.P[l], csr_of(full), 0);
            }
        }
    }
}

// Compares an unlimited hierarchy of each AMG class with ones limited to two and three levels.
TYPED_TEST(multigrid_amg, max_levels_limits_the_hierarchy)
{
    using T          = typename TypeParam::value_type;
    const Csr<T> ref = grid<T>(8, 8, 1.0, 1.0, true);

    for(const AmgCase<T>& c : amg_classes<T>())
    {
        // The depth the coarsest size alone gives: a limit below it must end
        // the coarsening above the coarsest size.
        auto A    = make_local_matrix(TypeParam::backend, ref);
        auto full = c.make();
        full->SetOperator(*A);
        full->SetCoarsestLevel(2);
        full->Verbose(0);
        // Only the level count is needed, so the hierarchy is built without the rest of the setup.
        full->BuildHierarchy();
        const int depth = full->GetNumLevels();
        full.reset();

        for(int max_levels : {2, 3})
        {
            SCOPED_TRACE(c.name + ", " + std::to_string(max_levels) + " levels");
            auto amg = c.make();
            amg->SetOperator(*A);
            amg->SetCoarsestLevel(2);
            amg->SetMaxLevels(max_levels);
            amg->Verbose(0);
            amg->Build();

            EXPECT_EQ(amg->GetNumLevels(), max_levels);
            const Hierarchy<T> h = hierarchy_of(*amg, ref);
            expect_galerkin_hierarchy(h, 2, 1.0);
            // Where the unlimited depth equals the limit, the last level may already have reached
            // the coarsest size, so nothing is asserted about its row count.
            if(depth > max_levels)
            {
                EXPECT_GT(h.A.back().n, 2);
            }
        }
    }
}

// Each path of three collapses into one coarse row, so 12 rows become 4 with no coupling between
// them. Coarsening can go no further, although 4 is still above the requested size of 2.
TYPED_TEST(multigrid_amg, coarsening_stops_at_a_level_without_strong_connections)
{
    using T          = typename TypeParam::value_type;
    const Csr<T> ref = paths<T>(4);

    auto run = [&](const AmgCase<T>& c) {
        SCOPED_TRACE(c.name);
        auto A   = make_local_matrix(TypeParam::backend, ref);
        auto amg = c.make();
        amg->SetOperator(*A);
        amg->SetCoarsestLevel(2);
        amg->Verbose(0);

        // The message is expected despite Verbose(0). Capturing inside run gives each case its own
        // output, so a message from an earlier case cannot satisfy a later one.
        testing::internal::CaptureStdout();
        amg->Build();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("Requested coarse operator size cannot be reached"), std::string::npos);

        const Hierarchy<T> h = hierarchy_of(*amg, ref);
        expect_galerkin_hierarchy(h, 2, 1.0);
        EXPECT_EQ(h.levels(), 2);
        EXPECT_TRUE(diagonal(h.A.back()));
        EXPECT_EQ(h.A.back().n, 4);
    };

    // The options only fill the last field of each case; run reads just the name and the factory.
    const CycleOptions o = CycleOptions();
    run({"SA greedy", [] { return make_sa<T>(Greedy, AddWeakConnections); }, o});
    run({"UA greedy", [] { return make_ua<T>(Greedy, 1.0); }, o});
    run({"RS", [] { return make_rs<T>(PMIS, Direct); }, o});

    auto              A  = make_local_matrix(TypeParam::backend, ref);
    // The PMIS aggregation is first checked alone for valid aggregates and independent roots, so a
    // failure in the hierarchy run below can be told apart from a faulty aggregation.
    const Aggregation in = aggregate(*A, PMIS, 0.01);
    expect_valid_aggregation(ref, in.connections, in.aggregates, in.roots);
    expect_independent_roots(ref, in.connections, in.roots);

    run({"SA PMIS", [] { return make_sa<T>(PMIS, AddWeakConnections); }, o});
}

TYPED_TEST(multigrid_amg, pairwise_aggregation_reaches_the_coarsening_factor)
{
    using T          = typename TypeParam::value_type;
    const Csr<T> ref = grid<T>(8, 8, 1.0, 1.0, true);

    struct PairwiseCase
    {
        uint32_t ordering;
        double   factor;
        double   beta;
    };
    // Six cases vary the ordering at factor 4; the last two keep ordering 0 and move the factor to
    // 2 and to 6, the latter with a larger beta.
    const std::vector<PairwiseCase> cases = {
        {0, 4.0, 0.25}, {1, 4.0, 0.25}, {2, 4.0, 0.25}, {3, 4.0, 0.25},
        {4, 4.0, 0.25}, {5, 4.0, 0.25}, {0, 2.0, 0.25}, {0, 6.0, 0.5},
    };

    for(const PairwiseCase& c : cases)
    {
        SCOPED_TRACE("ordering " + std::to_string(c.ordering) + ", factor " + fixed(c.factor)
                     + ", beta " + fixed(c.beta));
        auto     A = make_local_matrix(TypeParam::backend, ref);
        PWAMG<T> amg;
        amg.SetOperator(*A);
        amg.SetCoarsestLevel(4);
        amg.SetOrdering(c.ordering);
        amg.SetCoarseningFactor(c.factor);
        amg.SetBeta(static_cast<T>(c.beta));
        amg.Verbose(0);
        amg.Build();

        const Hierarchy<T> h = hierarchy_of(amg, ref);
        expect_galerkin_hierarchy(h, 4, 1.0);
        EXPECT_LE(h.A.back().n, 4);

        for(int l = 0; l + 1 < h.levels(); ++l)
        {
            SCOPED_TRACE("level " + std::to_string(l));
            const std::vector<int64_t> agg = aggregates_of(h.P[l]);
            for(int64_t k = 0; k < h.A[l + 1].n; ++k)
            {
                // A coarse index that no node maps to would be an empty column of P, and so a zero
                // row in the Galerkin product.
                EXPECT_NE(std::find(agg.begin(), agg.end(), k), agg.end())
                    << "empty aggregate " << k;
            }
            // The factor is a lower bound on the reduction at each step, the last one included:
            // from 64 rows, factor 4 allows at most 16 coarse rows and factor 6 at most 10.
            EXPECT_GE(static_cast<double>(h.A[l].n) / static_cast<double>(h.A[l + 1].n), c.factor);
        }
    }
}

// A pairwise AMG of ref, built with coarsest size 2; its output in out.
template <typename T>
Hierarchy<T> pairwise_hierarchy(Backend b, const Csr<T>& ref, std::string& out)
{
    auto     A = make_local_matrix(b, ref);
    PWAMG<T> amg;
    amg.SetOperator(*A);
    amg.SetCoarsestLevel(2);
    amg.Verbose(0);

    testing::internal::CaptureStdout();
    amg.Build();
    out = testing::internal::GetCapturedStdout();

    return hierarchy_of(amg, ref);
}

// The five coarse rows fit one aggregate of the four nodes joined by -1 couplings plus four nodes
// left single. A single coarsening step is kept, and the +1 couplings offer no further pair.
TYPED_TEST(multigrid_amg, pairwise_coarsening_stops_when_no_pair_forms)
{
    using T          = typename TypeParam::value_type;
    const Csr<T> ref = half_positive_path<T>(8);

    std::string        out;
    const Hierarchy<T> h = pairwise_hierarchy(TypeParam::backend, ref, out);
    EXPECT_NE(out.find("Pairwise aggregation paired fewer than half of the nodes"), std::string::npos);
    EXPECT_NE(out.find("Requested coarse operator size cannot be reached"), std::string::npos);

    expect_galerkin_hierarchy(h, 2, 1.0);
    EXPECT_EQ(h.levels(), 2);
    EXPECT_EQ(h.A.back().n, 5);
}

TYPED_TEST(multigrid_amg, pairwise_coarsening_ends_a_level_that_pairs_fewer_than_half_of_the_nodes)
{
    using T          = typename TypeParam::value_type;
    const Csr<T> ref = half_positive_path<T>(64);

    std::string        out;
    const Hierarchy<T> h = pairwise_hierarchy(TypeParam::backend, ref, out);
    EXPECT_NE(out.find("Pairwise aggregation paired fewer than half of the nodes"), std::string::npos);

    expect_galerkin_hierarchy(h, 2, 1.0);
    // Asserted, not just expected, because the lines below index levels 1 to 3 and would read past
    // the end of a shorter hierarchy.
    ASSERT_EQ(h.levels(), 4);
    // The sizes fit 32 nodes of the positive half staying single while the negative half shrinks
    // from 32 to 8, 2 and 1: 32 + 8 = 40, 32 + 2 = 34 and 32 + 1 = 33.
    EXPECT_EQ(h.A[1].n, 40);
    EXPECT_EQ(h.A[2].n, 34);
    EXPECT_EQ(h.A[3].n, 33);
}

// One coarsening step succeeds and leaves four rows, still above the coarsest size of 2, so the
// hierarchy must end there with the message about the unreachable size.
TYPED_TEST(multigrid_amg, pairwise_hierarchy_ends_at_a_level_without_an_aggregate)
{
    using T          = typename TypeParam::value_type;
    const Csr<T> ref = uncoupled_pairs<T>();

    std::string        out;
    const Hierarchy<T> h = pairwise_hierarchy(TypeParam::backend, ref, out);
    EXPECT_NE(out.find("Requested coarse operator size cannot be reached"), std::string::npos);

    expect_galerkin_hierarchy(h, 2, 1.0);
    EXPECT_EQ(h.levels(), 2);
    EXPECT_EQ(h.A.back().n, 4);
}
} // namespace
} // namespace velquin_unit
