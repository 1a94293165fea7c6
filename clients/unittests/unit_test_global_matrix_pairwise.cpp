// Pairing passes of distributed matrices on several ranks: each rank's result
// against the local passes on the same interior and ghost parts, and the
// transfer operators of the final map.
#include "unit_test_amg_reference.hpp"
#include "unit_test_distributed.hpp"
#include "unit_test_local.hpp"
#include "unit_test_local_matrix_formats.hpp"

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
using velquin_unit::local_matrix_data::product;

// What a pass leaves to the next one.
struct Aggregation
{
    int nc = 0;
    int Gsize = 0;
    int rGsize = 0;
    std::vector<int> G;
    std::vector<int> rG;
};

bool operator==(const Aggregation& a, const Aggregation& b)
{
    return a.nc == b.nc && a.Gsize == b.Gsize && a.rGsize == b.rGsize && a.G == b.G && a.rG == b.rG;
}

void expect_same(const Aggregation& got, const Aggregation& ref)
{
    EXPECT_EQ(got.nc, ref.nc);
    EXPECT_EQ(got.Gsize, ref.Gsize);
    EXPECT_EQ(got.rGsize, ref.rGsize);
    EXPECT_EQ(got.G, ref.G);
    EXPECT_EQ(got.rG, ref.rG);
}

using PassCall =
    std::function<void(int& nc, LocalVector<int>* G, int& Gsize, int** rG, int& rGsize)>;

// One pass over nfine fine rows, started from before (no rG for a first
// pass), with the map on the side of the matrix like.
Aggregation pass(const Aggregation& before, int64_t nfine, const velquin::BaseVelquin<double>& like,
                 const PassCall& call)
{
    Aggregation a = before;
    LocalVector<int> G;
    G.Allocate("G", nfine);
    if(static_cast<int64_t>(before.G.size()) == nfine && nfine > 0)
    {
        G.CopyFromHostData(before.G.data());
    }
    G.CloneBackend(like);
    int* rG = before.rG.empty() ? nullptr : host_array_of(before.rG);
    call(a.nc, &G, a.Gsize, &rG, a.rGsize);
    a.G = values_of(G);
    a.rG.assign(rG, rG + static_cast<size_t>(a.Gsize) * static_cast<size_t>(a.rGsize));
    velquin::free_host(&rG);
    return a;
}

// The piecewise-constant prolongation of a global aggregate map.
Csr<double> prolongation_of(const std::vector<int64_t>& map, int64_t ncoarse)
{
    Csr<double> P(static_cast<int>(map.size()), static_cast<int>(ncoarse));
    for(int64_t a : map)
    {
        if(a >= 0)
        {
            P.add(static_cast<int>(a), 1.0);
        }
        P.end_row();
    }
    return P;
}

// A and B side by side on the diagonal, without couplings.
Csr<double> block_diagonal(const Csr<double>& A, const Csr<double>& B)
{
    Csr<double> C(A.n + B.n);
    for(const Csr<double>* M : {&A, &B})
    {
        const int shift = M == &A ? 0 : A.n;
        for(int i = 0; i < M->n; ++i)
        {
            for(int32_t k = M->row_offset[i]; k < M->row_offset[i + 1]; ++k)
            {
                C.add(M->col[k] + shift, M->val[k]);
            }
            C.end_row();
        }
    }
    return C;
}

struct PairCase
{
    std::string name;
    Csr<double> A;
    Cuts cuts;
    // The ghost couplings change the pairing of some rank (else the case
    // could not tell a pass that ignores them).
    bool ghost_matters;
};

// Row strips of an 8 x 8 grid. With vertical couplings five times the
// horizontal ones a one-row strip finds its strongest couplings, and most of
// its off-diagonal weight, in the ghost block.
std::vector<PairCase> pair_cases()
{
    const Csr<double> iso = grid<double>(8, 8, 1.0, 1.0, true);
    const Csr<double> aniso = grid<double>(8, 8, 1.0, 5.0, true);
    return {
        {"two strips", iso, {0, 32, 64}, false},
        {"two strips, the first one row high", aniso, {0, 8, 64}, true},
        {"three strips, a one-row middle strip both neighbours need", aniso, {0, 24, 32, 64}, true},
        {"three ranks, the last without neighbours",
         block_diagonal(grid<double>(8, 4, 1.0, 5.0, true), grid<double>(4, 4, 1.0, 1.0, true)),
         {0, 8, 32, 48},
         true}};
}

// The first or a further pass through op, a distributed matrix or a local
// one (with the ghost matrix when given).
template <typename Op, typename... Ghost>
PassCall pass_on(const Op& op, bool further, double beta, int ordering, const Ghost&... ghost)
{
    return [&op, further, beta, ordering, &ghost...](int& nc, LocalVector<int>* G, int& Gsize,
                                                     int** rG, int& rGsize)
    {
        if(further)
        {
            op.FurtherPairwiseAggregation(ghost..., beta, nc, G, Gsize, rG, rGsize, ordering);
        }
        else
        {
            op.InitialPairwiseAggregation(ghost..., beta, nc, G, Gsize, rG, rGsize, ordering);
        }
    };
}

// The first pass on the fine parts, then a further pass on the coarse
// operator of the aggregates, split at the ranks' aggregate counts; each pass
// on each rank equals the local pass on the same interior with the ghost
// block as its ghost matrix, and keeps the formats of both blocks.
void check_passes(const PairCase& c, Format f, int ordering, Backend b)
{
    const double beta = 0.25;
    const int procs = static_cast<int>(c.cuts.size()) - 1;
    std::vector<Aggregation> first(static_cast<size_t>(procs));
    int ghost_changed = 0;

    // One pass on every rank's part of A cut at cuts, against the local passes.
    const auto level =
        [&](const Csr<double>& A, const Cuts& cuts, bool further,
            const std::function<void(int, const ParallelManager&, const Aggregation&)>& done)
    {
        on_split_ranks(
            A, cuts,
            [&](int r, const ParallelManager& pm, const RankPart<double>& p)
            {
                auto M = make_global_matrix(b, pm, p, f);
                ASSERT_EQ(M->GetGhost().GetFormat(), static_cast<unsigned>(velquin::COO));
                auto L = make_local_matrix(Backend::Host, p.interior);
                auto Lg = make_local_matrix(Backend::Host, p.ghost);

                const Aggregation start = further ? first[static_cast<size_t>(r)] : Aggregation{};
                const int64_t nfine = further ? static_cast<int64_t>(start.G.size()) : p.interior.n;
                Aggregation got, ref, alone;
                logged(
                    [&]
                    {
                        got = pass(start, nfine, *M, pass_on(*M, further, beta, ordering));
                        ref = pass(start, nfine, *L, pass_on(*L, further, beta, ordering, *Lg));
                        alone = pass(start, nfine, *L, pass_on(*L, further, beta, ordering));
                    });
                SCOPED_TRACE("rank " + std::to_string(r) +
                             (further ? ", further pass" : ", first pass"));
                expect_same(got, ref);
                EXPECT_EQ(M->GetFormat(), f.id);
                EXPECT_EQ(M->GetGhost().GetFormat(), static_cast<unsigned>(velquin::COO));
                EXPECT_EQ(M->GetGhostNnz(), p.ghost.nnz());
                if(p.ghost.nnz() == 0)
                {
                    expect_same(got, alone);
                }
                else if(!(got == alone))
                {
                    ++ghost_changed;
                }
                done(r, pm, got);
            });
    };

    // Fine level: aggregate numbers made global for the coarse operator.
    std::vector<std::vector<int64_t>> maps(static_cast<size_t>(procs));
    level(c.A, c.cuts, false,
          [&](int r, const ParallelManager& pm, const Aggregation& a)
          {
              first[static_cast<size_t>(r)] = a;
              maps[static_cast<size_t>(r)] = global_coarse(pm, a.G, a.nc);
          });
    Cuts coarse_cuts = {0};
    std::vector<int64_t> global_map;
    for(int r = 0; r < procs; ++r)
    {
        const Aggregation& a = first[static_cast<size_t>(r)];
        ASSERT_GT(a.nc, 0) << "rank " << r;
        coarse_cuts.push_back(coarse_cuts.back() + a.nc);
        global_map.insert(global_map.end(), maps[static_cast<size_t>(r)].begin(),
                          maps[static_cast<size_t>(r)].end());
    }
    const Csr<double> P = prolongation_of(global_map, coarse_cuts.back());
    const Csr<double> Ac = product(transposed(P), product(c.A, P));

    // Coarse level, and the transfer operators of the final map.
    level(Ac, coarse_cuts, true,
          [&](int r, const ParallelManager& pm, const Aggregation& a)
          {
              const int64_t nfine = static_cast<int64_t>(a.G.size());
              LocalVector<int> G;
              G.Allocate("G", nfine);
              G.CopyFromHostData(a.G.data());

              LocalMatrix<double> Lres, Lpro;
              Lres.CreateFromMap(G, nfine, a.nc, &Lpro);
              GlobalMatrix<double> res(pm);
              GlobalMatrix<double> pro(pm);
              res.CreateFromMap(G, nfine, a.nc, &pro);
              EXPECT_EQ(res.GetParallelManager(), nullptr) << "rank " << r;
              EXPECT_EQ(pro.GetParallelManager(), nullptr) << "rank " << r;
              // Without layouts both are one-process matrices of local columns.
              expect_near(global_rows(res), csr_of(Lres), 0);
              expect_near(global_rows(pro), csr_of(Lpro), 0);
          });

    if(c.ghost_matters)
    {
        EXPECT_GT(ghost_changed, 0) << "no rank's pairing depends on its ghost block";
    }
}

TEST(global_matrix_pairwise, passes_on_several_ranks_equal_the_local_passes_with_ghosts)
{
    for(const PairCase& c : pair_cases())
    {
        for(Format f : {Format{velquin::CSR, 1}, Format{velquin::ELL, 1}})
        {
            for(int ordering : {0, 3})
            {
                for(Backend b : {Backend::Host, Backend::Accelerator})
                {
                    if(!available(b))
                    {
                        continue;
                    }
                    SCOPED_TRACE(c.name + ", interior in " + format_name(f) + ", ordering " +
                                 std::to_string(ordering) + ", " + backend_name(b));
                    check_passes(c, f, ordering, b);
                }
            }
        }
    }
}
} // namespace
