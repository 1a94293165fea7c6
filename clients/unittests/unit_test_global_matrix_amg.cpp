// Transposes and Galerkin products of distributed matrices: one rank against
// the interior operation, several ranks against the one-matrix result.
#include "unit_test_amg_reference.hpp"
#include "unit_test_distributed.hpp"
#include "unit_test_local.hpp"
#include "unit_test_local_matrix_formats.hpp"

#include "solvers/multigrid/pairwise_amg.hpp"
#include "solvers/multigrid/ruge_stueben_amg.hpp"
#include "solvers/multigrid/smoothed_amg.hpp"
#include "solvers/multigrid/unsmoothed_amg.hpp"

#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace velquin_unit;
using velquin::GlobalMatrix;
using velquin::LocalMatrix;
using velquin::ParallelManager;
using velquin_unit::local_matrix_data::csr_format;
using velquin_unit::local_matrix_data::product;

// Piecewise-constant prolongation of n fine rows onto aggregates of three,
// smoothed once by A, so that rows reach the neighbouring aggregates.
Csr<double> prolongation(const Csr<double>& A)
{
    // The column count is rounded up so that a short last aggregate still gets a column: 9 rows
    // give 3 columns, 10 rows give 4.
    Csr<double> P0(A.n, (A.n + 2) / 3);
    for(int i = 0; i < A.n; ++i)
    {
        // Each row holds a single 1 in the column of its aggregate, so rows 3, 4 and 5 all point
        // to column 1. Rows are appended in order, and end_row() closes one before the next
        // begins.
        P0.add(i / 3, 1.0);
        P0.end_row();
    }
    // Row i of the product has an entry for each aggregate that row i of A touches. The width of A
    // therefore decides how far the prolongation crosses a strip boundary.
    return product(A, P0);
}

// The whole range 0..n is taken as the strip of rank 0, so all rows come back. References pass
// through here before they are compared with gathered results.
Csr<double> sorted_rows(const Csr<double>& A)
{
    return rows_of(A, Cuts{0, A.n}, 0);
}

// The raw-array hand-overs leave the ghost block in COO; a computed
// prolongation keeps it in CSR, as the transpose needs.
void ghost_to_csr(GlobalMatrix<double>* M)
{
    // The ghost block is handed out as const; the cast lets it be converted in place, inside M
    // itself, instead of in a copy that the transpose would not see.
    const_cast<LocalMatrix<double>&>(M->GetGhost()).ConvertTo(velquin::CSR, 1);
}

// A partition of the same matrices over some number of ranks. Rank r owns the half-open range from
// entry r to entry r + 1, so {0, 6, 9} gives rows 0 to 5 to rank 0 and rows 6 to 8 to rank 1. Both
// cut lists need the same length, one more than the number of ranks.
struct RankCase
{
    std::string name;
    Cuts fine;
    Cuts coarse;
};

std::vector<RankCase> rank_cases()
{
    // The coarse cuts are the fine cuts divided by three, so no aggregate is split between ranks.
    // All cases end at 9 and 3, which lets one 9 x 9 matrix and one 9 x 3 prolongation serve them
    // all.
    return {{"one rank", {0, 9}, {0, 3}},
            {"two ranks", {0, 6, 9}, {0, 2, 3}},
            {"three ranks, a middle strip both neighbours need", {0, 3, 6, 9}, {0, 1, 2, 3}}};
}

// Runs body on every rank with rank r's A (fine x fine) and P (fine x coarse).
void on_ranks(const RankCase& c, const Csr<double>& A, const Csr<double>& P,
              const std::function<void(int, GlobalMatrix<double>&, GlobalMatrix<double>&)>& body,
              Format a_format = csr_format)
{
    LoopbackGroup group(static_cast<int>(c.fine.size()) - 1);
    group.Run(
        [&](int r)
        {
            // The columns of A are cut like its rows, while those of P follow the coarse cuts. An
            // entry of P goes to the ghost block when its aggregate belongs to another rank, even
            // if the fine row is local.
            const RankPart<double> pa = split(A, c.fine, c.fine, r);
            const RankPart<double> pp = split(P, c.fine, c.coarse, r);
            // The two matrices differ in their column partition, so each has a layout of its own.
            // The managers are declared before the matrices and are thus destroyed after them.
            ParallelManager pma;
            ParallelManager pmp;
            set_layout(&pma, group.comm(r), c.fine, c.fine, pa, r);
            set_layout(&pmp, group.comm(r), c.fine, c.coarse, pp, r);
            auto Ag = make_global_matrix(Backend::Host, pma, pa, a_format);
            auto Pg = make_global_matrix(Backend::Host, pmp, pp);
            // Both matrices and their layouts end with this call, so body must copy out whatever
            // the test compares later.
            body(r, *Ag, *Pg);
        });
}

TEST(global_matrix_amg, transpose_of_a_prolongation_and_back)
{
    const Csr<double> A = band<double>(9, 2);
    const Csr<double> P = prolongation(A);
    for(const RankCase& c : rank_cases())
    {
        SCOPED_TRACE(c.name);
        const int procs = static_cast<int>(c.fine.size()) - 1;
        // Each rank adds its own rows and the gathers are read only after on_ranks() has returned.
        // The two results have different shapes, 3 x 9 and 9 x 3, hence one gather for each.
        RowGather<double> rt(procs);
        RowGather<double> rtt(procs);
        on_ranks(c, A, P,
                 [&](int r, GlobalMatrix<double>&, GlobalMatrix<double>& Pg)
                 {
                     ghost_to_csr(&Pg);
                     // The layout given here is only a starting point: it describes fine rows by
                     // coarse columns, while R has coarse rows by fine columns. Transpose() has to
                     // replace it with the swapped one.
                     GlobalMatrix<double> R(*Pg.GetParallelManager());
                     Pg.Transpose(&R);
                     rt.add(r, R);
                     GlobalMatrix<double> Q(*Pg.GetParallelManager());
                     // R goes in just as Transpose() left it, without a ghost conversion, so this
                     // also checks that a computed transpose can be transposed again.
                     R.Transpose(&Q);
                     rtt.add(r, Q);
                 });
        expect_near(rt.whole(), sorted_rows(transposed(P)), tol<double>());
        expect_near(rtt.whole(), sorted_rows(P), tol<double>());
    }
}

// Occurrences of text in log.
size_t count_of(const std::string& log, const std::string& text)
{
    // A count, not a mere search, lets a caller tell one report from one per rank. The search
    // resumes one character after each hit, so overlapping occurrences count too: "aa" occurs
    // twice in "aaa".
    size_t n = 0;
    for(size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
    {
        ++n;
    }
    return n;
}

TEST(global_matrix_amg, galerkin_product_equals_the_one_matrix_product)
{
    const Csr<double> A = band<double>(9, 2);
    const Csr<double> P0 = prolongation(band<double>(9, 0));
    // Smoothed on both sides, and from below only, so that the first strip
    // has no ghost columns in P while the others have.
    const std::vector<std::pair<std::string, Csr<double>>> prolongations
        = {{"smoothed", prolongation(A)},
           {"smoothed from below", product(local_matrix_data::lower(A, true), P0)}};
    // The ELL variant makes the product work from a factor that is not in CSR; the result must
    // stay the same and a warning must appear.
    const std::vector<std::pair<std::string, Format>> formats
        = {{"A in CSR", csr_format}, {"A in ELL", Format{velquin::ELL, 1}}};
    for(const auto& p : prolongations)
    {
        const Csr<double>& P = p.second;
        // Computed once per prolongation, since neither the format of A nor the partition may
        // change the 3 x 3 result.
        const Csr<double> ref = sorted_rows(product(product(transposed(P), A), P));
        for(const auto& f : formats)
        {
            for(const RankCase& c : rank_cases())
            {
                SCOPED_TRACE(p.first + ", " + f.first + ", " + c.name);
                RowGather<double> rap(static_cast<int>(c.fine.size()) - 1);
                // The log is captured around the whole group, so the output of every rank is in it
                // when the warnings are counted.
                const std::string log = logged(
                    [&]
                    {
                        on_ranks(
                            c, A, P,
                            [&](int r, GlobalMatrix<double>& Ag, GlobalMatrix<double>& Pg)
                            {
                                ghost_to_csr(&Pg);
                                GlobalMatrix<double> R(*Pg.GetParallelManager());
                                Pg.Transpose(&R);
                                // C starts with the 9 x 9 layout of A. The size checks below
                                // therefore fail if the product leaves that layout in place.
                                GlobalMatrix<double> C(*Ag.GetParallelManager());
                                C.TripleMatrixProduct(R, Ag, Pg);
                                // These are global sizes, expected on every rank: with three ranks
                                // each strip holds one coarse row, yet 3 is reported.
                                EXPECT_EQ(C.GetM(), ref.n);
                                EXPECT_EQ(C.GetN(), ref.m);
                                EXPECT_EQ(C.GetFormat(), velquin::CSR);
                                rap.add(r, C);
                            },
                            f.second);
                    });
                // The ranks may add up the contributions to an entry in another order than the
                // reference does, so the comparison allows for rounding.
                expect_near(rap.whole(), ref, 1e-10);
                // Rank 0 alone logs the warning when a factor is not in CSR.
                EXPECT_EQ(count_of(log, "TripleMatrixProduct() is performed in CSR format"),
                          f.second.id == velquin::CSR ? 0u : 1u)
                    << log;
            }
        }
    }
}

// The pairing passes and coarse operator on one rank give the interior's
// results; the coarse operator's layout is reused, the transfer operators
// drop both layouts.
TEST(global_matrix_amg, pairwise_operations_on_one_rank_equal_the_interior_ones)
{
    const Csr<double> A = grid<double>(3, 3, 1.0, 0.5, true);
    on_split_ranks(
        A, {0, 9},
        [&](int, const ParallelManager& pm, const RankPart<double>& p)
        {
            auto M = make_global_matrix(Backend::Host, pm, p);
            LocalMatrix<double> L;
            // The copy is taken before the first pairing pass, so both sides start from the same
            // values. From here on each call on M is mirrored on L with separate variables.
            L.CloneFrom(M->GetInterior());

            int nc = 0, Gsize = 0, rGsize = 0, lnc = 0, lGsize = 0, lrGsize = 0;
            // The pairing passes receive the address of this pointer and supply the table; the
            // test releases it at the end with free_host().
            int* rG = NULL;
            int* lrG = NULL;
            velquin::LocalVector<int> G, lG;
            G.Allocate("G", 9);
            lG.Allocate("G", 9);
            M->InitialPairwiseAggregation(0.25, nc, &G, Gsize, &rG, rGsize, 0);
            L.InitialPairwiseAggregation(0.25, lnc, &lG, lGsize, &lrG, lrGsize, 0);
            // The second pass continues from the nc, G and rG that the first one left, so the
            // order of the passes matters and both must get the same variables.
            M->FurtherPairwiseAggregation(0.25, nc, &G, Gsize, &rG, rGsize, 0);
            L.FurtherPairwiseAggregation(0.25, lnc, &lG, lGsize, &lrG, lrGsize, 0);
            // These must stop the body on a mismatch: the sizes found by M are used below to read
            // the table of L as well, which would otherwise run past its end.
            ASSERT_EQ(nc, lnc);
            ASSERT_EQ(Gsize, lGsize);
            ASSERT_EQ(rGsize, lrGsize);
            EXPECT_EQ(values_of(G), values_of(lG));
            EXPECT_EQ(std::vector<int>(rG, rG + Gsize * rGsize),
                      std::vector<int>(lrG, lrG + Gsize * rGsize));

            LocalMatrix<double> Lc;
            L.CoarsenOperator(&Lc, nc, nc, lG, lGsize, lrG, lrGsize);
            GlobalMatrix<double> Ac(pm);
            M->CoarsenOperator(&Ac, nc, nc, G, Gsize, rG, rGsize);
            // The layout that the first call gave Ac is remembered, and the same call is repeated
            // to see whether that very object is kept.
            const ParallelManager* first = Ac.GetParallelManager();
            M->CoarsenOperator(&Ac, nc, nc, G, Gsize, rG, rGsize);
            EXPECT_EQ(Ac.GetParallelManager(), first);
            // The pointer comparison above would also hold for two null pointers, so this check is
            // needed before first is dereferenced.
            ASSERT_NE(first, nullptr);
            EXPECT_EQ(first->GetGlobalNrow(), nc);
            EXPECT_EQ(first->GetGlobalNcol(), nc);
            EXPECT_EQ(first->GetLocalNrow(), nc);
            EXPECT_EQ(first->GetLocalNcol(), nc);
            // Zero tolerance is right because both sides run the same operation on equal input.
            expect_near(csr_of(Ac.GetInterior()), csr_of(Lc), 0);

            LocalMatrix<double> Lpro;
            L.CreateFromMap(lG, 9, nc, &Lpro);
            GlobalMatrix<double> pro(pm);
            // CreateFromMap() overwrites the matrix it is called on with the restriction and
            // writes the prolongation to pro. It has to come last, because M is no longer the fine
            // operator afterwards.
            M->CreateFromMap(G, 9, nc, &pro);
            EXPECT_EQ(M->GetParallelManager(), nullptr);
            EXPECT_EQ(pro.GetParallelManager(), nullptr);
            expect_near(csr_of(M->GetInterior()), csr_of(L), 0);
            expect_near(csr_of(pro.GetInterior()), csr_of(Lpro), 0);

            velquin::free_host(&rG);
            velquin::free_host(&lrG);
        });
}

// A matrix whose layout was dropped is a one-process matrix: its transpose,
// Galerkin product and coarse operator carry no layout either (a layout
// without a rank would not be a one-process one).
TEST(global_matrix_amg, results_of_a_matrix_without_layout_have_none)
{
    const Csr<double> A = grid<double>(3, 3, 1.0, 0.5, true);
    on_split_ranks(
        A, {0, 9},
        [&](int, const ParallelManager& pm, const RankPart<double>& p)
        {
            // G sends row i to aggregate i / 3, so row 7 goes to 2. The identity map sends each
            // row to itself, which yields a 9 x 9 identity. The values of A do not survive either
            // call; only its size matters.
            velquin::LocalVector<int> identity, G;
            identity.Allocate("map", 9);
            G.Allocate("G", 9);
            for(int i = 0; i < 9; ++i)
            {
                identity[i] = i;
                G[i] = i / 3;
            }
            // R (3 x 9) and P (9 x 3) of the aggregates {0,1,2}, {3,4,5},
            // {6,7,8}; I the identity: all three without a layout.
            auto R = make_global_matrix(Backend::Host, pm, p);
            GlobalMatrix<double> P(pm);
            R->CreateFromMap(G, 9, 3, &P);
            auto I = make_global_matrix(Backend::Host, pm, p);
            GlobalMatrix<double> I2(pm);
            I->CreateFromMap(identity, 9, 9, &I2);
            // The checks below mean something only if the inputs really have lost their layouts,
            // so the body stops here otherwise.
            ASSERT_EQ(R->GetParallelManager(), nullptr);
            ASSERT_EQ(I->GetParallelManager(), nullptr);

            // Each result starts with the layout pm, so a null pointer afterwards shows that the
            // operation removed it, not that none was ever set.
            GlobalMatrix<double> T(pm);
            R->Transpose(&T);
            EXPECT_EQ(T.GetParallelManager(), nullptr);
            expect_near(csr_of(T.GetInterior()), csr_of(P.GetInterior()), 0);

            GlobalMatrix<double> C(pm);
            // With the identity in the middle this is R times P. Diagonal entry k counts the
            // members of aggregate k, which is 3, and the aggregates are disjoint, so nothing lies
            // off the diagonal.
            C.TripleMatrixProduct(*R, *I, P);
            EXPECT_EQ(C.GetParallelManager(), nullptr);
            Csr<double> three(3);
            for(int i = 0; i < 3; ++i)
            {
                three.add(i, 3.0);
                three.end_row();
            }
            expect_near(csr_of(C.GetInterior()), three, 0);

            // Member r of coarse row k at rG[r * 3 + k].
            const int rG[9] = {0, 3, 6, 1, 4, 7, 2, 5, 8};
            GlobalMatrix<double> Ac(pm);
            // For example, member 1 of coarse row 2 is rG[1 * 3 + 2] = 7, which agrees with G[7] =
            // 2. Rows 6, 7 and 8 of the identity each add 1 to column 2, giving the expected 3.
            I->CoarsenOperator(&Ac, 3, 3, G, 3, rG, 3);
            EXPECT_EQ(Ac.GetParallelManager(), nullptr);
            expect_near(csr_of(Ac.GetInterior()), three, 0);
        });
}

TEST(global_matrix_amg, coarsen_operator_refusals)
{
    const Csr<double> A = band<double>(9, 2);
    const auto on = [&A](const Cuts& cuts, bool null_ac, bool null_rg)
    {
        // The cuts and flags are captured by value because this closure outlives the call that
        // makes it; A belongs to the test body and may be held by reference.
        return [&A, cuts, null_ac, null_rg]
        {
            on_split_ranks(A, cuts,
                           [&](int r, const ParallelManager& pm, const RankPart<double>& p)
                           {
                               auto M = make_global_matrix(Backend::Host, pm, p);
                               // The operation exchanges nothing; rank 0 alone calls
                               // it, so that one report is read.
                               if(r != 0)
                               {
                                   return;
                               }
                               velquin::LocalVector<int> G;
                               // The tables need no meaningful contents, since each case is
                               // expected to end before a coarse operator is computed.
                               G.Allocate("G", M->GetLocalM());
                               const int rG[1] = {0};
                               GlobalMatrix<double> Ac(pm);
                               // A death test matches its pattern against stderr only, so reports
                               // written to stdout have to be redirected first.
                               stdout_to_stderr();
                               M->CoarsenOperator(null_ac ? NULL : &Ac, 1, 1, G, 1,
                                                  null_rg ? NULL : rG, 1);
                           });
        };
    };
    // The null-pointer cases use one rank, so the refusal of several processes cannot be what ends
    // them.
    EXPECT_EXIT(violation(on({0, 9}, true, false)), ::testing::ExitedWithCode(1), "Ac != NULL");
    EXPECT_EXIT(violation(on({0, 9}, false, true)), ::testing::ExitedWithCode(1), "rG != NULL");
    // Both pointers are valid here, which leaves the two ranks as the reason for the exit.
    EXPECT_EXIT(violation(on({0, 4, 9}, false, false)), ::testing::ExitedWithCode(1),
                "GlobalMatrix::CoarsenOperator\\(\\) is not implemented for more than one process");
}

TEST(global_matrix_amg, transpose_refusals)
{
    const Csr<double> A = band<double>(4, 1);
    const auto one_rank = [&](const std::function<void(GlobalMatrix<double>&)>& call)
    {
        // The call is copied into the closure, since the std::function passed in is a temporary.
        return [&A, call]
        {
            on_split_ranks(A, {0, 4},
                           [&](int, const ParallelManager& pm, const RankPart<double>& p)
                           {
                               auto M = make_global_matrix(Backend::Host, pm, p);
                               call(*M);
                           });
        };
    };
    EXPECT_EXIT(violation(one_rank([](GlobalMatrix<double>& M) { M.Transpose(NULL); })),
                ::testing::ExitedWithCode(1), "T != NULL");
    // The output must be a different matrix from the one being transposed.
    EXPECT_EXIT(violation(one_rank([](GlobalMatrix<double>& M) { M.Transpose(&M); })),
                ::testing::ExitedWithCode(1), "T != this");
    // The overload without an output matrix is refused as well. Here the pattern looks for the
    // name of the reporting source file, and the redirection brings that report to stderr.
    EXPECT_EXIT(violation(one_rank(
                    [](GlobalMatrix<double>& M)
                    {
                        stdout_to_stderr();
                        M.Transpose();
                    })),
                ::testing::ExitedWithCode(1), "global_matrix.cpp");
    // M is the result and all three factors at once; the expected report names the first factor,
    // R.
    EXPECT_EXIT(violation(one_rank([](GlobalMatrix<double>& M) { M.TripleMatrixProduct(M, M, M); })),
                ::testing::ExitedWithCode(1), "&R != this");
}

// Every algebraic multigrid on a distributed operator default-constructs its
// coarse levels, and a distributed matrix needs a layout: the build ends there.
TEST(global_matrix_amg, distributed_amg_ends_at_the_disabled_multinode_support)
{
    using M = GlobalMatrix<double>;
    using V = velquin::GlobalVector<double>;
    using Amg = velquin::BaseAMG<M, V, double>;
    // Factories instead of finished solvers: each solver is created inside the death test, on the
    // one rank that builds it, and the common base class lets a single loop drive all four.
    const std::vector<std::pair<std::string, std::function<std::unique_ptr<Amg>()>>> amgs = {
        {"UAAMG", [] { return std::unique_ptr<Amg>(new velquin::UAAMG<M, V, double>); }},
        {"SAAMG", [] { return std::unique_ptr<Amg>(new velquin::SAAMG<M, V, double>); }},
        {"RugeStuebenAMG",
         [] { return std::unique_ptr<Amg>(new velquin::RugeStuebenAMG<M, V, double>); }},
        {"PairwiseAMG",
         [] { return std::unique_ptr<Amg>(new velquin::PairwiseAMG<M, V, double>); }}};
    const Csr<double> A = grid<double>(8, 8, 1.0, 1.0, true);
    for(const auto& amg : amgs)
    {
        SCOPED_TRACE(amg.first);
        // The pattern lets any text, line breaks included, stand between the message and the
        // source file name, as the two may be on different lines.
        EXPECT_EXIT(violation(
                        [&]
                        {
                            stdout_to_stderr();
                            on_split_ranks(
                                A, {0, 32, 64},
                                [&](int r, const ParallelManager& pm, const RankPart<double>& p)
                                {
                                    // The operator is declared before the solver and so outlives
                                    // it.
                                    auto op = make_global_matrix(Backend::Host, pm, p);
                                    // Rank 0 alone builds, so that one report is read.
                                    if(r != 0)
                                    {
                                        return;
                                    }
                                    auto solver = amg.second();
                                    // A limit of 4 is far below the 64 unknowns, so Build() has to
                                    // create coarse levels and thereby reaches the default
                                    // construction that ends the process.
                                    solver->SetCoarsestLevel(4);
                                    solver->SetOperator(*op);
                                    solver->Build();
                                });
                        }),
                    ::testing::ExitedWithCode(1),
                    "Multinode support disabled(.|\n)*src/base/global_matrix.cpp");
    }
}
} // namespace
