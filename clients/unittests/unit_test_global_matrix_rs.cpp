// Ruge-Stueben coarsening and interpolation of distributed matrices: one rank
// against the interior operations, several ranks against the splitting and
// the prolongation of the whole matrix.
#include "unit_test_amg_reference.hpp"
#include "unit_test_distributed.hpp"
#include "unit_test_local.hpp"

#include <csignal>
#include <functional>
#include <string>
#include <vector>

namespace
{
using namespace velquin_unit;
using velquin::GlobalMatrix;
using velquin::LocalMatrix;
using velquin::LocalVector;
using velquin::ParallelManager;

const float eps = 0.25f;

// The name a library object carries.
template <typename X> struct NameProbe : X
{
    static std::string of(const X& x) { return x.*(&NameProbe::object_name_); }
};

template <typename X> std::string name_of(const X& x)
{
    return NameProbe<X>::of(x);
}

Csr<double> sorted_rows(const Csr<double>& A)
{
    return rows_of(A, Cuts{0, A.n}, 0);
}

// The splitting of the whole matrix: one mark per row, one flag per entry.
struct Splitting
{
    std::vector<int> cf;
    std::vector<bool> S;
};

Splitting whole_matrix_splitting(const Csr<double>& A)
{
    auto L = make_local_matrix<double>(Backend::Host, A);
    LocalVector<int> cf;
    LocalVector<bool> S;
    L->RSPMISCoarsening(eps, &cf, &S);
    return {values_of(cf), values_of(S)};
}

// The ghost-to-global map of a layout.
std::vector<int64_t> ghost_map_of(const ParallelManager& pm)
{
    const int64_t* map = pm.GetGhostToGlobalMap();
    return std::vector<int64_t>(map, map + pm.GetNumReceivers());
}

// Where the entries of this rank's blocks sit in A: the interior's entries in
// CSR order, then the ghost block's.
std::vector<int> entry_positions(const Csr<double>& A, const GlobalMatrix<double>& M,
                                 const ParallelManager& pm)
{
    const Csr<double> interior = csr_of(M.GetInterior());
    const Csr<double> ghost = csr_of(M.GetGhost());
    const int r0 = static_cast<int>(pm.GetGlobalRowBegin(-1));
    const int c0 = static_cast<int>(pm.GetGlobalColumnBegin(-1));
    const std::vector<int64_t> map = ghost_map_of(pm);
    std::vector<int> at;
    for(int i = 0; i < interior.n; ++i)
    {
        for(int32_t k = interior.row_offset[i]; k < interior.row_offset[i + 1]; ++k)
        {
            at.push_back(position(A, r0 + i, c0 + interior.col[k]));
        }
    }
    for(int i = 0; i < ghost.n; ++i)
    {
        for(int32_t k = ghost.row_offset[i]; k < ghost.row_offset[i + 1]; ++k)
        {
            at.push_back(position(A, r0 + i, static_cast<int>(map[ghost.col[k]])));
        }
    }
    return at;
}

// This rank's local+ghost form of a vector of the whole matrix: its rows,
// then its ghost values in receive order.
template <typename T>
std::vector<T> local_ghost_of(const std::vector<T>& whole, const ParallelManager& pm)
{
    std::vector<T> v(whole.begin() + pm.GetGlobalRowBegin(-1),
                     whole.begin() + pm.GetGlobalRowEnd(-1));
    for(int64_t g : ghost_map_of(pm))
    {
        v.push_back(whole[static_cast<size_t>(g)]);
    }
    return v;
}

// What a rank holds of a splitting, with the maps back to the whole matrix.
struct RankSplitting
{
    std::vector<int> cf;
    std::vector<bool> S;
    std::vector<int> positions;
    std::vector<int64_t> ghost_map;
};

// The local+ghost marks of every rank as one vector of the whole matrix (the
// rows are cut in rank order); every ghost entry must hold its owner's mark.
// The flags go back to their entries of A.
Splitting gathered(const Csr<double>& A, const std::vector<RankSplitting>& ranks)
{
    Splitting whole{{}, std::vector<bool>(static_cast<size_t>(A.nnz()), false)};
    for(const RankSplitting& r : ranks)
    {
        const size_t local = r.cf.size() - r.ghost_map.size();
        whole.cf.insert(whole.cf.end(), r.cf.begin(), r.cf.begin() + static_cast<long>(local));
        EXPECT_EQ(r.S.size(), r.positions.size());
        for(size_t k = 0; k < r.S.size() && k < r.positions.size(); ++k)
        {
            whole.S[static_cast<size_t>(r.positions[k])] = r.S[k];
        }
    }
    EXPECT_EQ(whole.cf.size(), static_cast<size_t>(A.n));
    for(size_t r = 0; r < ranks.size(); ++r)
    {
        const size_t local = ranks[r].cf.size() - ranks[r].ghost_map.size();
        for(size_t k = 0; k < ranks[r].ghost_map.size(); ++k)
        {
            const size_t owner = static_cast<size_t>(ranks[r].ghost_map[k]);
            if(owner < whole.cf.size())
            {
                EXPECT_EQ(ranks[r].cf[local + k], whole.cf[owner])
                    << "rank " << r << ", ghost " << k << " (row " << owner << ")";
            }
        }
    }
    return whole;
}

// Rank r's splitting of M into cf and S, with the maps back to A.
RankSplitting coarsened(const Csr<double>& A, const GlobalMatrix<double>& M,
                        const ParallelManager& pm, LocalVector<int>* cf, LocalVector<bool>* S)
{
    M.RSPMISCoarsening(eps, cf, S);
    return RankSplitting{values_of(*cf), values_of(*S), entry_positions(A, M, pm), ghost_map_of(pm)};
}

// The gathered splitting, its strength flags those of A, and valid.
Splitting valid_gathered(const Csr<double>& A, const std::vector<RankSplitting>& ranks)
{
    const Splitting split = gathered(A, ranks);
    EXPECT_EQ(split.S, rs_strength(A, eps));
    expect_valid_splitting(A, split.S, split.cf);
    return split;
}

// This rank's part of a splitting of the whole matrix, on backend b.
struct RankInput
{
    std::unique_ptr<LocalVector<int>> cf;
    std::unique_ptr<LocalVector<bool>> S;
};

RankInput rank_input(Backend b, const Csr<double>& A, const Splitting& whole,
                     const GlobalMatrix<double>& M, const ParallelManager& pm)
{
    std::vector<bool> S;
    for(int k : entry_positions(A, M, pm))
    {
        S.push_back(whole.S[static_cast<size_t>(k)]);
    }
    return {make_local_vector(b, local_ghost_of(whole.cf, pm)), make_local_vector(b, S)};
}

// The warning of an operation that worked on a CSR copy, printed once when it
// is expected and never otherwise.
void expect_csr_warning(const std::string& log, const std::string& operation, bool expected)
{
    const std::string text =
        "*** warning: GlobalMatrix::" + operation + "() is performed in CSR format";
    const size_t first = log.find(text);
    EXPECT_EQ(first != std::string::npos, expected) << log;
    EXPECT_EQ(first, log.rfind(text)) << log;
}

// The output of running body on every rank of A cut at cuts, each rank with
// its matrix in format f.
std::string
logged_on_ranks(const Csr<double>& A, const Cuts& cuts, Format f,
                const std::function<void(int, const ParallelManager&, const RankPart<double>&,
                                         const GlobalMatrix<double>&)>& body)
{
    return logged(
        [&]
        {
            on_split_ranks(A, cuts,
                           [&](int r, const ParallelManager& pm, const RankPart<double>& p)
                           {
                               auto M = make_global_matrix(Backend::Host, pm, p, f);
                               body(r, pm, p, *M);
                           });
        });
}

// An operator and the cuts of its rows into rank strips.
struct RankCase
{
    std::string name;
    Csr<double> A;
    Cuts cuts;
};

const std::vector<std::pair<std::string, Format>> interior_formats = {
    {"interior in CSR", Format{velquin::CSR, 1}}, {"interior in ELL", Format{velquin::ELL, 1}}};

Csr<double> operator_under_test()
{
    return grid<double>(8, 8, 1.0, 1.0, false);
}

// The grid's splitting is a checkerboard; the graph of a band has fine points
// strongly coupled to fine points of the neighbouring strip, whose rows
// extended+i interpolation fetches. Both have 64 rows.
std::vector<std::pair<std::string, Csr<double>>> operators()
{
    return {{"grid(8, 8)", operator_under_test()}, {"band graph", band<double>(64, 3, false)}};
}

// X and Y as the two diagonal blocks of one matrix.
Csr<double> side_by_side(const Csr<double>& X, const Csr<double>& Y)
{
    Csr<double> B(X.n + Y.n);
    for(const auto& block : {std::make_pair(&X, 0), std::make_pair(&Y, X.n)})
    {
        const Csr<double>* part = block.first;
        const int shift = block.second;
        for(int i = 0; i < part->n; ++i)
        {
            for(int32_t k = part->row_offset[i]; k < part->row_offset[i + 1]; ++k)
            {
                B.add(part->col[k] + shift, part->val[k]);
            }
            B.end_row();
        }
    }
    return B;
}

// Two and three row strips of every operator (each boundary row borders one
// neighbour), and two grids side by side, the second on a rank of its own that
// has no neighbours.
std::vector<RankCase> rank_cases()
{
    std::vector<RankCase> cases;
    for(const auto& op : operators())
    {
        cases.push_back({op.first + ", two ranks", op.second, {0, 32, 64}});
        cases.push_back({op.first + ", three ranks", op.second, {0, 24, 40, 64}});
    }
    const Csr<double> half = grid<double>(8, 4, 1.0, 1.0, false);
    cases.push_back({"a rank without neighbours", side_by_side(half, half), {0, 16, 32, 64}});
    return cases;
}

// Strong couplings between fine points of different ranks.
int fine_pairs_across(const Csr<double>& A, const Splitting& s, const Cuts& cuts)
{
    int pairs = 0;
    for(int i = 0; i < A.n; ++i)
    {
        for(int32_t k = A.row_offset[i]; k < A.row_offset[i + 1]; ++k)
        {
            const int j = A.col[k];
            pairs +=
                s.S[k] && s.cf[i] == 2 && s.cf[j] == 2 && owner_of(cuts, i) != owner_of(cuts, j);
        }
    }
    return pairs;
}

using GlobalInterpolation = std::function<void(const GlobalMatrix<double>&, const LocalVector<int>&,
                                               const LocalVector<bool>&, GlobalMatrix<double>*)>;
using LocalInterpolation = std::function<void(const LocalMatrix<double>&, const LocalVector<int>&,
                                              const LocalVector<bool>&, LocalMatrix<double>*)>;

struct Interpolation
{
    std::string name;
    std::string operation;
    GlobalInterpolation global;
    LocalInterpolation local;
};

// Both forms of an interpolation from one generic call.
template <typename F> Interpolation interpolation(std::string name, std::string operation, F f)
{
    return {std::move(name), std::move(operation), f, f};
}

std::vector<Interpolation> distributed_interpolations()
{
    return {interpolation("direct", "RSDirectInterpolation",
                          [](const auto& A, const auto& cf, const auto& S, auto* P)
                          { A.RSDirectInterpolation(cf, S, P); }),
            interpolation("ext+i", "RSExtPIInterpolation",
                          [](const auto& A, const auto& cf, const auto& S, auto* P)
                          { A.RSExtPIInterpolation(cf, S, false, P); }),
            interpolation("ext+i FF1", "RSExtPIInterpolation",
                          [](const auto& A, const auto& cf, const auto& S, auto* P)
                          { A.RSExtPIInterpolation(cf, S, true, P); })};
}

std::vector<Interpolation> all_interpolations()
{
    std::vector<Interpolation> all = distributed_interpolations();
    all.push_back(interpolation("matrix-matrix ext+i", "RSMMExtPIInterpolation",
                                [](const auto& A, const auto& cf, const auto& S, auto* P)
                                { A.RSMMExtPIInterpolation(cf, S, P); }));
    all.push_back(interpolation("matrix-matrix ext+e", "RSMMExtPEInterpolation",
                                [](const auto& A, const auto& cf, const auto& S, auto* P)
                                { A.RSMMExtPEInterpolation(cf, S, P); }));
    return all;
}

// With one rank every operation is the interior's; a prolongation gets an own
// layout of the interior's sizes and keeps its ghost block and name.
TEST(global_matrix_rs, one_rank_equals_the_interior_operations)
{
    const Csr<double> A = operator_under_test();
    on_split_ranks(
        A, {0, A.n},
        [&](int, const ParallelManager& pm, const RankPart<double>& p)
        {
            auto M = make_global_matrix(Backend::Host, pm, p);
            LocalMatrix<double> L;
            L.CloneFrom(M->GetInterior());

            using GlobalCoarsening =
                void (GlobalMatrix<double>::*)(float, LocalVector<int>*, LocalVector<bool>*) const;
            using LocalCoarsening =
                void (LocalMatrix<double>::*)(float, LocalVector<int>*, LocalVector<bool>*) const;
            const std::vector<std::tuple<std::string, GlobalCoarsening, LocalCoarsening>>
                coarsenings = {{"RSCoarsening", &GlobalMatrix<double>::RSCoarsening,
                                &LocalMatrix<double>::RSCoarsening},
                               {"RSPMISCoarsening", &GlobalMatrix<double>::RSPMISCoarsening,
                                &LocalMatrix<double>::RSPMISCoarsening}};
            for(const auto& c : coarsenings)
            {
                SCOPED_TRACE(std::get<0>(c));
                LocalVector<int> cf, lcf;
                LocalVector<bool> S, lS;
                ((*M).*std::get<1>(c))(eps, &cf, &S);
                (L.*std::get<2>(c))(eps, &lcf, &lS);
                EXPECT_EQ(values_of(cf), values_of(lcf));
                EXPECT_EQ(values_of(S), values_of(lS));
                EXPECT_EQ(name_of(cf), "CF map of " + name_of(M->GetInterior()));
                EXPECT_EQ(name_of(S), "S of " + name_of(M->GetInterior()));
            }

            LocalVector<int> cf;
            LocalVector<bool> S;
            L.RSPMISCoarsening(eps, &cf, &S);
            for(const Interpolation& ip : all_interpolations())
            {
                SCOPED_TRACE(ip.name);
                auto P = make_global_matrix(Backend::Host, pm, p);
                const Csr<double> ghost_before = csr_of(P->GetGhost());
                const unsigned ghost_format = P->GetGhost().GetFormat();
                ip.global(*M, cf, S, P.get());
                LocalMatrix<double> LP;
                ip.local(L, cf, S, &LP);
                expect_near(csr_of(P->GetInterior()), csr_of(LP), 0.0);

                const ParallelManager* own = P->GetParallelManager();
                ASSERT_NE(own, nullptr);
                EXPECT_NE(own, &pm);
                EXPECT_EQ(LoopbackGroup::comm_of(*own), LoopbackGroup::comm_of(pm));
                EXPECT_EQ(own->GetGlobalNrow(), LP.GetM());
                EXPECT_EQ(own->GetLocalNrow(), LP.GetM());
                EXPECT_EQ(own->GetGlobalNcol(), LP.GetN());
                EXPECT_EQ(own->GetLocalNcol(), LP.GetN());
                EXPECT_EQ(name_of(*P), "A");
                EXPECT_EQ(P->GetGhost().GetFormat(), ghost_format);
                expect_near(csr_of(P->GetGhost()), ghost_before, 0.0);

                // A second call clears and reuses the own layout.
                ip.global(*M, cf, S, P.get());
                EXPECT_EQ(P->GetParallelManager(), own);
                EXPECT_EQ(own->GetGlobalNcol(), LP.GetN());

                if(ip.operation == "RSExtPIInterpolation")
                {
                    const int64_t before = LP.GetNnz();
                    P->RSInterpolationTruncation(0.2f, 2);
                    LP.RSInterpolationTruncation(0.2f, 2);
                    EXPECT_LT(LP.GetNnz(), before);
                    EXPECT_EQ(P->GetNnz(), LP.GetNnz());
                    expect_near(csr_of(P->GetInterior()), csr_of(LP), 0.0);
                }
            }
        });
}

TEST(global_matrix_rs, pmis_coarsening_on_ranks_equals_the_whole_matrix_splitting)
{
    for(const RankCase& c : rank_cases())
    {
        const Csr<double>& A = c.A;
        const Splitting whole = whole_matrix_splitting(A);
        for(const auto& f : interior_formats)
        {
            SCOPED_TRACE(c.name + ", " + f.first);
            std::vector<RankSplitting> ranks(c.cuts.size() - 1);
            const std::string log =
                logged_on_ranks(A, c.cuts, f.second,
                                [&](int r, const ParallelManager& pm, const RankPart<double>& p,
                                    const GlobalMatrix<double>& M)
                                {
                                    LocalVector<int> cf;
                                    LocalVector<bool> S;
                                    ranks[static_cast<size_t>(r)] = coarsened(A, M, pm, &cf, &S);
                                    EXPECT_EQ(cf.GetSize(), p.interior.n + pm.GetNumReceivers());
                                    EXPECT_EQ(S.GetSize(), p.interior.nnz() + p.ghost.nnz());
                                    EXPECT_EQ(name_of(cf), "CF map of A");
                                    EXPECT_EQ(name_of(S), "S of A");
                                });
            const Splitting split = valid_gathered(A, ranks);
            // Weights come from global rows only and every boundary row has
            // one neighbour: the cut changes nothing.
            EXPECT_EQ(split.cf, whole.cf);
            expect_csr_warning(log, "RSPMISCoarsening", f.second.id != velquin::CSR);
        }
    }
}

// A one-row middle strip: rows of the first strip border both other ranks
// and are sent in two slots. Whatever a slot carried during an iteration,
// every rank ends each iteration with its owners' marks.
TEST(global_matrix_rs, pmis_coarsening_with_rows_sent_to_two_ranks)
{
    for(const auto& op : operators())
    {
        const Csr<double>& A = op.second;
        for(const Cuts& cuts : {Cuts{0, 20, 21, 64}, Cuts{0, 27, 28, 64}})
        {
            SCOPED_TRACE(op.first + ", " + ::testing::PrintToString(cuts));
            std::vector<RankSplitting> ranks(cuts.size() - 1);
            logged_on_ranks(A, cuts, Format{velquin::CSR, 1},
                            [&](int r, const ParallelManager& pm, const RankPart<double>&,
                                const GlobalMatrix<double>& M)
                            {
                                LocalVector<int> cf;
                                LocalVector<bool> S;
                                ranks[static_cast<size_t>(r)] = coarsened(A, M, pm, &cf, &S);
                            });
            const Splitting split = valid_gathered(A, ranks);
        }
    }
}

// A with every row holding first the entries of its own strip, then the
// others: the order in which a rank sees the row in its two blocks. The FF1
// variant takes the first strong coarse point of a row in that order.
Csr<double> in_rank_order(const Csr<double>& A, const Cuts& cuts)
{
    Csr<double> B(A.n, A.m);
    for(int i = 0; i < A.n; ++i)
    {
        const int r = owner_of(cuts, i);
        for(bool own : {true, false})
        {
            for(int32_t k = A.row_offset[i]; k < A.row_offset[i + 1]; ++k)
            {
                if((owner_of(cuts, A.col[k]) == r) == own)
                {
                    B.add(A.col[k], A.val[k]);
                }
            }
        }
        B.end_row();
    }
    return B;
}

TEST(global_matrix_rs, interpolations_on_ranks_equal_the_whole_matrix_interpolation)
{
    std::vector<RankCase> cases = rank_cases();
    for(const auto& op : operators())
    {
        const Splitting whole = whole_matrix_splitting(op.second);
        int fine = 1;
        while(fine < op.second.n - 1 && whole.cf[static_cast<size_t>(fine)] != 2)
        {
            ++fine;
        }
        ASSERT_LT(fine, op.second.n - 1);
        // A one-row middle strip holding a fine point: no coarse column of its own.
        cases.push_back({op.first + ", a rank without coarse points",
                         op.second,
                         {0, fine, fine + 1, op.second.n}});
    }

    int fetched = 0;
    for(const RankCase& c : cases)
    {
        const Csr<double> A = in_rank_order(c.A, c.cuts);
        const Splitting whole = whole_matrix_splitting(A);
        fetched += fine_pairs_across(A, whole, c.cuts);
        auto L = make_local_matrix<double>(Backend::Host, A);
        auto cf = make_local_vector(Backend::Host, whole.cf);
        auto S = make_local_vector(Backend::Host, whole.S);
        const size_t procs = c.cuts.size() - 1;

        for(const Interpolation& ip : distributed_interpolations())
        {
            LocalMatrix<double> LP;
            ip.local(*L, *cf, *S, &LP);
            const Csr<double> ref = sorted_rows(csr_of(LP));
            for(const auto& f : interior_formats)
            {
                SCOPED_TRACE(c.name + ", " + ip.name + ", " + f.first);
                std::vector<Csr<double>> rows(procs, Csr<double>(0));
                std::vector<int64_t> coarse(procs, -1);
                const std::string log =
                    logged_on_ranks(A, c.cuts, f.second,
                                    [&](int r, const ParallelManager& pm, const RankPart<double>& p,
                                        const GlobalMatrix<double>& M)
                                    {
                                        const RankInput in =
                                            rank_input(Backend::Host, A, whole, M, pm);
                                        GlobalMatrix<double> P(pm);
                                        ip.global(M, *in.cf, *in.S, &P);

                                        const ParallelManager* own = P.GetParallelManager();
                                        ASSERT_NE(own, nullptr);
                                        EXPECT_NE(own, &pm);
                                        EXPECT_EQ(P.GetFormat(), velquin::CSR);
                                        EXPECT_EQ(P.GetGhost().GetFormat(), velquin::CSR);
                                        EXPECT_EQ(own->GetGlobalNrow(), A.n);
                                        EXPECT_EQ(own->GetLocalNrow(), p.interior.n);
                                        EXPECT_EQ(own->GetGlobalNcol(), ref.m);
                                        EXPECT_EQ(own->GetLocalNcol(), P.GetInterior().GetN());
                                        EXPECT_EQ(P.GetGhost().GetN(), own->GetNumReceivers());
                                        EXPECT_EQ(P.GetNnz(), ref.nnz());
                                        EXPECT_EQ(name_of(P), "Prolongation Operator of A");
                                        coarse[static_cast<size_t>(r)] = P.GetInterior().GetN();
                                        rows[static_cast<size_t>(r)] = global_rows(P, *own);
                                    });
                expect_near(stacked(rows), ref, tol<double>());
                int64_t total = 0;
                for(int64_t n : coarse)
                {
                    total += n;
                }
                EXPECT_EQ(total, ref.m);
                if(procs == 3 && c.cuts[2] - c.cuts[1] == 1)
                {
                    EXPECT_EQ(coarse[1], 0);
                }
                expect_csr_warning(log, ip.operation, f.second.id != velquin::CSR);
            }
        }
    }
    // Some fine points interpolate through rows of another rank.
    EXPECT_GT(fetched, 0);
}

// Runs call on rank 0 of a two-rank split of A; the other rank only builds
// its matrix, since the refused operations exchange nothing first.
std::function<void()> on_rank_zero(const Csr<double>& A, const Cuts& cuts,
                                   const std::function<void(GlobalMatrix<double>&)>& call)
{
    return [A, cuts, call]
    {
        on_split_ranks(A, cuts,
                       [&](int r, const ParallelManager& pm, const RankPart<double>& p)
                       {
                           auto M = make_global_matrix(Backend::Host, pm, p);
                           if(r == 0)
                           {
                               stdout_to_stderr();
                               call(*M);
                           }
                       });
    };
}

TEST(global_matrix_rs, refusals_on_several_processes)
{
    const Csr<double> A = operator_under_test();
    const Cuts two = {0, 32, 64};
    const std::string fatal = ".*File: .*src/base/global_matrix\\.cpp";
    const auto interpolate = [](bool pe)
    {
        return [pe](GlobalMatrix<double>& M)
        {
            LocalVector<int> cf;
            LocalVector<bool> S;
            GlobalMatrix<double> P(*M.GetParallelManager());
            if(pe)
            {
                M.RSMMExtPEInterpolation(cf, S, &P);
            }
            else
            {
                M.RSMMExtPIInterpolation(cf, S, &P);
            }
        };
    };
    const std::vector<
        std::tuple<std::string, std::function<void(GlobalMatrix<double>&)>, std::string>>
        cases = {
            {"classical coarsening",
             [](GlobalMatrix<double>& M)
             {
                 LocalVector<int> cf;
                 LocalVector<bool> S;
                 M.RSCoarsening(eps, &cf, &S);
             },
             "\\*\\*\\* error: GlobalMatrix::RSCoarsening\\(\\) is not available on GlobalMatrix "
             "class - use PMIS coarsening instead"},
            {"matrix-matrix ext+i", interpolate(false),
             "GlobalMatrix::RSMMExtPIInterpolation\\(\\) is not implemented for more than one "
             "process"},
            {"matrix-matrix ext+e", interpolate(true),
             "GlobalMatrix::RSMMExtPEInterpolation\\(\\) is not implemented for more than one "
             "process"},
            {"truncation", [](GlobalMatrix<double>& M) { M.RSInterpolationTruncation(0.2f, 0); },
             "GlobalMatrix::RSInterpolationTruncation\\(\\) is not implemented for more than one "
             "process"}};
    for(const auto& c : cases)
    {
        SCOPED_TRACE(std::get<0>(c));
        EXPECT_EXIT(violation(on_rank_zero(A, two, std::get<1>(c))), ::testing::ExitedWithCode(1),
                    std::get<2>(c) + fatal);
    }

    // Without a factor or a limit the truncation changes nothing, also on
    // several processes.
    on_split_ranks(A, two,
                   [&](int r, const ParallelManager& pm, const RankPart<double>& p)
                   {
                       auto M = make_global_matrix(Backend::Host, pm, p);
                       M->RSInterpolationTruncation(0.0f, 0);
                       EXPECT_EQ(M->GetNnz(), A.nnz());
                       expect_near(global_rows(*M, pm), rows_of(A, two, r), 0.0);
                   });
}

TEST(global_matrix_rs, preconditions)
{
    const Csr<double> A = operator_under_test();
    const Cuts one = {0, A.n};
    const auto coarsen = [](float e)
    {
        return [e](GlobalMatrix<double>& M)
        {
            LocalVector<int> cf;
            LocalVector<bool> S;
            M.RSPMISCoarsening(e, &cf, &S);
        };
    };
    const auto interpolate = [](int which)
    {
        return [which](GlobalMatrix<double>& M)
        {
            LocalVector<int> cf;
            LocalVector<bool> S;
            GlobalMatrix<double> P(*M.GetParallelManager());
            P.ConvertToELL();
            M.RSDirectInterpolation(cf, S, which == 0 ? nullptr : which == 1 ? &M : &P);
        };
    };
    const std::vector<std::pair<std::function<void(GlobalMatrix<double>&)>, std::string>> cases = {
        {coarsen(1.0f), "eps < 1\\.0f"},
        {coarsen(0.0f), "eps > 0\\.0f"},
        {interpolate(0), "prolong != NULL"},
        {interpolate(1), "this != prolong"},
        {interpolate(2), "prolong->GetFormat\\(\\) == CSR"}};
    for(const auto& c : cases)
    {
        SCOPED_TRACE(c.second);
        EXPECT_EXIT(violation(on_rank_zero(A, one, c.first)), ::testing::ExitedWithCode(1),
                    c.second);
    }
}

// The boundary kernel of extended+i interpolation exists on the host only,
// and the distributed operation has no host fall-back.
TEST(global_matrix_rs, extpi_on_the_device_ends_at_a_host_only_kernel)
{
    if(!available(Backend::Accelerator))
    {
        GTEST_SKIP() << "no accelerator available";
    }
    const Csr<double> A = operator_under_test();
    const Splitting whole = whole_matrix_splitting(A);
    EXPECT_EXIT(violation(
                    [&]
                    {
                        on_split_ranks(
                            A, {0, 32, 64},
                            [&](int r, const ParallelManager& pm, const RankPart<double>& p)
                            {
                                auto M = make_global_matrix(Backend::Accelerator, pm, p);
                                const RankInput in =
                                    rank_input(Backend::Accelerator, A, whole, *M, pm);
                                GlobalMatrix<double> P(pm);
                                P.MoveToAccelerator();
                                // Rank 0 reaches the kernel without exchanging
                                // anything more; rank 1 waits for it.
                                if(r == 0)
                                {
                                    stdout_to_stderr();
                                    M->RSExtPIInterpolation(*in.cf, *in.S, false, &P);
                                }
                                LoopbackGroup::sum(pm, 0);
                            });
                    }),
                ::testing::ExitedWithCode(1),
                "Computation of GlobalMatrix::RSExtPIInterpolation\\(\\) failed.*File: .*"
                "src/base/global_matrix\\.cpp");
}
} // namespace
