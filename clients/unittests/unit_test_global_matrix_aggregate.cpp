// Aggregation multigrid on distributed matrices: one rank against the interior
// operation, several ranks against the aggregation and prolongations of the
// whole matrix.
#include "unit_test_amg_reference.hpp"
#include "unit_test_distributed.hpp"
#include "unit_test_local.hpp"

#include <algorithm>
#include <complex>
#include <cstdint>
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

constexpr double eps = 0.08;
constexpr double relax = 2.0 / 3.0;

// The aggregation outputs of one matrix or one rank.
struct Aggregation
{
    LocalVector<bool> connections;
    LocalVector<int64_t> aggregates;
    LocalVector<int64_t> roots;
};

// The aggregation and both prolongations of the whole matrix.
struct Reference
{
    std::vector<bool> connections;
    std::vector<int64_t> aggregates;
    std::vector<int64_t> roots;
    Csr<double> smoothed[2]{Csr<double>(0), Csr<double>(0)};
    Csr<double> unsmoothed{0};
};

Reference reference_of(const Csr<double>& A)
{
    auto L = make_local_matrix(Backend::Host, A);
    Aggregation a;
    L->AMGPMISAggregate(eps, &a.connections, &a.aggregates, &a.roots);
    Reference ref;
    ref.connections = values_of(a.connections);
    ref.aggregates = values_of(a.aggregates);
    ref.roots = values_of(a.roots);
    for(int lumping : {0, 1})
    {
        LocalMatrix<double> P;
        L->AMGSmoothedAggregation(relax, a.connections, a.aggregates, a.roots, &P, lumping);
        ref.smoothed[lumping] = csr_of(P);
    }
    LocalMatrix<double> P;
    L->AMGUnsmoothedAggregation(a.aggregates, a.roots, &P);
    ref.unsmoothed = csr_of(P);
    return ref;
}

// The strength flags of rank r's interior and ghost entries, read from the
// whole matrix's flags at the same global positions.
std::vector<bool> expected_connections(const Csr<double>& A, const std::vector<bool>& flags,
                                       const Cuts& cuts, int r, const RankPart<double>& p)
{
    std::vector<bool> expected;
    for(const Csr<double>* block : {&p.interior, &p.ghost})
    {
        for(int i = 0; i < block->n; ++i)
        {
            for(int32_t k = block->row_offset[i]; k < block->row_offset[i + 1]; ++k)
            {
                const int64_t j =
                    block == &p.interior ? cuts[r] + block->col[k] : p.ghost_cols[block->col[k]];
                expected.push_back(
                    flags[position(A, static_cast<int>(cuts[r] + i), static_cast<int>(j))]);
            }
        }
    }
    return expected;
}

// The matrices of the multi-rank cases and their row strips.
struct StripCase
{
    std::string name;
    Csr<double> A;
    Cuts cuts;
    // What makes the case: a rank without neighbours, a rank without roots
    // (-1: none), and whether some prolongation row reaches a remote root.
    int lonely;
    int rootless;
    bool coarse_ghosts;
};

// A with the rows first to last - 1 scaled on the diagonal by s: with a large
// s none of their couplings is strong.
Csr<double> weak_rows(const Csr<double>& A, int first, int last, double s)
{
    return transformed(A, [=](int i, int j, double v)
                       { return i == j && i >= first && i < last ? s * v : v; });
}

// Two decoupled grids, a then b: a strip that holds one of them alone has no
// neighbours.
Csr<double> two_grids(const Csr<double>& a, const Csr<double>& b)
{
    Csr<double> A(a.n + b.n);
    for(const Csr<double>* part : {&a, &b})
    {
        const int shift = part == &a ? 0 : a.n;
        for(int i = 0; i < part->n; ++i)
        {
            for(int32_t k = part->row_offset[i]; k < part->row_offset[i + 1]; ++k)
            {
                A.add(shift + part->col[k], part->val[k]);
            }
            A.end_row();
        }
    }
    return A;
}

std::vector<StripCase> strip_cases()
{
    const Csr<double> iso = grid<double>(8, 8, 1.0, 1.0, true);
    const Csr<double> square = grid<double>(4, 4, 1.0, 1.0, true);
    return {{"isotropic grid, two strips", iso, {0, 32, 64}, -1, -1, true},
            {"grid strong across the strips, three strips",
             grid<double>(8, 8, 0.1, 1.0, true),
             {0, 24, 40, 64},
             -1,
             -1,
             true},
            {"a strip without neighbours",
             two_grids(square, grid<double>(4, 2, 1.0, 1.0, true)),
             {0, 8, 16, 24},
             2,
             -1,
             true},
            // Its last row is a root, which the ranks after it count.
            {"a first strip without neighbours",
             two_grids(grid<double>(2, 2, 1.0, 1.0, true), square),
             {0, 4, 12, 20},
             0,
             -1,
             true},
            {"a strip without roots or strong couplings",
             weak_rows(iso, 24, 32, 25.0),
             {0, 24, 32, 64},
             -1,
             1,
             false}};
}

// What the ranks of one case computed.
struct RankResults
{
    explicit RankResults(int procs) : aggregates(procs), roots(procs) {}

    LocalGhostGather<int64_t> aggregates, roots;
    std::vector<Csr<double>> smoothed[2], unsmoothed;
    // Each prolongation applied to coarse_sample, this rank's rows.
    std::vector<std::vector<double>> smoothed_x[2], unsmoothed_x;
    // What rank 0 printed: warnings and the prolongations' descriptions.
    std::string log;
    // Ghost columns of every prolongation of every rank.
    int64_t coarse_ghosts = 0;
    // The entry counts each rank reports for the whole prolongations.
    std::vector<int64_t> smoothed_nnz[2], unsmoothed_nnz;
};

// Entry j of the coarse vector the prolongations are applied to.
double coarse_sample(int64_t j)
{
    return static_cast<double>((5 * j) % 7) - 3.0;
}

std::vector<double> coarse_samples(int64_t n)
{
    std::vector<double> x;
    for(int64_t j = 0; j < n; ++j)
    {
        x.push_back(coarse_sample(j));
    }
    return x;
}

// Times the text occurs in log.
size_t count_in(const std::string& log, const std::string& text)
{
    size_t n = 0;
    for(size_t at = 0; (at = log.find(text, at)) != std::string::npos; at += text.size())
    {
        ++n;
    }
    return n;
}

// Aggregation and both prolongations on every rank of c, with A in format f.
RankResults on_strips(const StripCase& c, Format f = Format{velquin::CSR, 1})
{
    const size_t procs = c.cuts.size() - 1;
    RankResults out(static_cast<int>(procs));
    for(auto* list : {&out.smoothed[0], &out.smoothed[1], &out.unsmoothed})
    {
        list->assign(procs, Csr<double>(0));
    }
    for(auto* list : {&out.smoothed_x[0], &out.smoothed_x[1], &out.unsmoothed_x})
    {
        list->resize(procs);
    }
    out.log = logged(
        [&]
        {
            on_split_ranks(
                c.A, c.cuts,
                [&](int r, const ParallelManager& pm, const RankPart<double>& p)
                {
                    const size_t q = static_cast<size_t>(r);
                    auto A = make_global_matrix(Backend::Host, pm, p, f);
                    if(r == c.lonely)
                    {
                        EXPECT_EQ(pm.GetNumReceivers() + pm.GetNumSenders(), 0);
                    }
                    Aggregation a;
                    A->AMGPMISAggregate(eps, &a.connections, &a.aggregates, &a.roots);
                    EXPECT_EQ(a.aggregates.GetSize(), p.interior.n + pm.GetNumReceivers());
                    out.aggregates.add(r, pm, values_of(a.aggregates));
                    out.roots.add(r, pm, values_of(a.roots));
                    EXPECT_EQ(values_of(a.connections),
                              expected_connections(c.A, sa_strength(c.A, eps), c.cuts, r, p));

                    // Rows with global columns, and P applied to the coarse sample
                    // through the coarse layout.
                    const auto prolongation = [&](GlobalMatrix<double>& P, Csr<double>* rows,
                                                  std::vector<double>* applied,
                                                  std::vector<int64_t>* nnz)
                    {
                        nnz->push_back(P.GetNnz());
                        const ParallelManager& ppm = *P.GetParallelManager();
                        EXPECT_NE(&ppm, &pm);
                        EXPECT_EQ(P.GetGhost().GetFormat(), static_cast<unsigned>(velquin::CSR));
                        EXPECT_EQ(P.GetGhostN(), ppm.GetNumReceivers());
                        EXPECT_EQ(P.GetLocalN(), ppm.GetLocalNcol());
                        EXPECT_EQ(P.GetM(), c.A.n);
                        EXPECT_EQ(ppm.GetLocalNrow(), p.interior.n);
                        // Coarse ghosts ascend with their roots, so their global
                        // coarse indices ascend too.
                        const int64_t* map = ppm.GetGhostToGlobalMap();
                        const int64_t* end = map + ppm.GetNumReceivers();
                        EXPECT_EQ(std::adjacent_find(map, end, std::greater_equal<int64_t>()), end);
                        *rows = global_rows(P, ppm);
                        out.coarse_ghosts += P.GetGhostN();
                        if(r == c.rootless)
                        {
                            EXPECT_EQ(P.GetLocalN(), 0);
                        }

                        const int64_t begin = ppm.GetGlobalColumnBegin(-1);
                        std::vector<double> xc;
                        for(int64_t j = begin; j < ppm.GetGlobalColumnEnd(-1); ++j)
                        {
                            xc.push_back(coarse_sample(j));
                        }
                        auto in = make_global_vector(Backend::Host, ppm, P.GetN(), xc);
                        auto y = make_global_vector(Backend::Host, pm, c.A.n,
                                                    std::vector<double>(p.interior.n, 0.0));
                        P.Apply(*in, y.get());
                        *applied = values_of(y->GetInterior());
                        P.Info();
                    };
                    for(int lumping : {0, 1})
                    {
                        GlobalMatrix<double> P(pm);
                        A->AMGSmoothedAggregation(relax, a.connections, a.aggregates, a.roots, &P,
                                                  lumping);
                        prolongation(P, &out.smoothed[lumping][q], &out.smoothed_x[lumping][q],
                                     &out.smoothed_nnz[lumping]);
                    }
                    // A second call clears and reuses the layout of the first.
                    GlobalMatrix<double> P(pm);
                    A->AMGUnsmoothedAggregation(a.aggregates, a.roots, &P);
                    const ParallelManager* first = P.GetParallelManager();
                    A->AMGUnsmoothedAggregation(a.aggregates, a.roots, &P);
                    EXPECT_EQ(P.GetParallelManager(), first);
                    prolongation(P, &out.unsmoothed[q], &out.unsmoothed_x[q], &out.unsmoothed_nnz);
                });
        });
    return out;
}

// The aggregation inputs of the prolongations: connections of the matrix
// itself, aggregates and roots of the grid's aggregation.
struct OneRankInputs
{
    const LocalVector<bool>& connections;
    const LocalVector<int64_t>& aggregates;
    const LocalVector<int64_t>& roots;
};

void expect_same_aggregation(const Aggregation& got, const Aggregation& ref)
{
    EXPECT_EQ(values_of(got.connections), values_of(ref.connections));
    EXPECT_EQ(values_of(got.aggregates), values_of(ref.aggregates));
    EXPECT_EQ(values_of(got.roots), values_of(ref.roots));
}

// The prolongation's own layout of one process: P's sizes, the source's
// communicator, reused by the next call; without a source layout none.
void expect_one_process_layout(const GlobalMatrix<double>& P, const ParallelManager* source,
                               const ParallelManager* before)
{
    const ParallelManager* own = P.GetParallelManager();
    if(source == nullptr)
    {
        EXPECT_EQ(own, nullptr);
        return;
    }
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, source);
    if(before != nullptr)
    {
        EXPECT_EQ(own, before);
    }
    EXPECT_TRUE(own->Status());
    EXPECT_EQ(LoopbackGroup::comm_of(*own), LoopbackGroup::comm_of(*source));
    EXPECT_EQ(own->GetGlobalNrow(), P.GetInterior().GetM());
    EXPECT_EQ(own->GetLocalNrow(), P.GetInterior().GetM());
    EXPECT_EQ(own->GetGlobalNcol(), P.GetInterior().GetN());
    EXPECT_EQ(own->GetLocalNcol(), P.GetInterior().GetN());
}

// Each operation of a one-process matrix M equals the operation of L, a copy
// of M's interior; pm is a layout of one process to construct results with.
using OneRankCheck = std::function<void(const GlobalMatrix<double>& M, const LocalMatrix<double>& L,
                                        const OneRankInputs& in, const ParallelManager& pm)>;

// Both prolongations through f(M or L, output), called twice on M.
template <typename F>
void expect_same_prolongation(const GlobalMatrix<double>& M, const LocalMatrix<double>& L,
                              const ParallelManager& pm, F f)
{
    LocalMatrix<double> ref;
    f(L, &ref);
    GlobalMatrix<double> P(pm);
    f(M, &P);
    expect_near(csr_of(P.GetInterior()), csr_of(ref), 0.0);
    expect_one_process_layout(P, M.GetParallelManager(), nullptr);
    const ParallelManager* first = P.GetParallelManager();
    f(M, &P);
    expect_near(csr_of(P.GetInterior()), csr_of(ref), 0.0);
    expect_one_process_layout(P, M.GetParallelManager(), first);
}

// The same aggregation operation of both matrices gives the same outputs.
template <typename M>
using AggregateOp = void (M::*)(double, LocalVector<bool>*, LocalVector<int64_t>*,
                                LocalVector<int64_t>*) const;

OneRankCheck same_aggregation(AggregateOp<GlobalMatrix<double>> global_op,
                              AggregateOp<LocalMatrix<double>> local_op)
{
    return [global_op, local_op](const GlobalMatrix<double>& M, const LocalMatrix<double>& L,
                                 const OneRankInputs&, const ParallelManager&)
    {
        Aggregation got, ref;
        (M.*global_op)(eps, &got.connections, &got.aggregates, &got.roots);
        (L.*local_op)(eps, &ref.connections, &ref.aggregates, &ref.roots);
        expect_same_aggregation(got, ref);
    };
}

std::vector<std::pair<std::string, OneRankCheck>> one_rank_operations()
{
    using M_t = const GlobalMatrix<double>&;
    using L_t = const LocalMatrix<double>&;
    using In = const OneRankInputs&;
    using PM = const ParallelManager&;
    std::vector<std::pair<std::string, OneRankCheck>> ops = {
        {"greedy aggregation", same_aggregation(&GlobalMatrix<double>::AMGGreedyAggregate,
                                                &LocalMatrix<double>::AMGGreedyAggregate)},
        {"PMIS aggregation", same_aggregation(&GlobalMatrix<double>::AMGPMISAggregate,
                                              &LocalMatrix<double>::AMGPMISAggregate)},
        {"unsmoothed aggregation",
         [](M_t M, L_t L, In in, PM pm)
         {
             expect_same_prolongation(M, L, pm,
                                      [&](const auto& A, auto* P)
                                      { A.AMGUnsmoothedAggregation(in.aggregates, in.roots, P); });
         }},
    };
    for(int lumping : {0, 1})
    {
        ops.emplace_back("smoothed aggregation, lumping " + std::to_string(lumping),
                         [lumping](M_t M, L_t L, In in, PM pm)
                         {
                             expect_same_prolongation(M, L, pm,
                                                      [&](const auto& A, auto* P) {
                                                          A.AMGSmoothedAggregation(
                                                              relax, in.connections, in.aggregates,
                                                              in.roots, P, lumping);
                                                      });
                         });
    }
    return ops;
}

TEST(global_matrix_aggregation, one_rank_operations_equal_the_interior_ones)
{
    const Csr<double> A = grid<double>(4, 4, 1.0, 0.5, true);
    Aggregation grid_aggregation;
    make_local_matrix(Backend::Host, A)
        ->AMGPMISAggregate(eps, &grid_aggregation.connections, &grid_aggregation.aggregates,
                           &grid_aggregation.roots);
    for(const auto& op : one_rank_operations())
    {
        for(bool with_layout : {true, false})
        {
            SCOPED_TRACE(op.first + (with_layout ? ", a layout of one process" : ", no layout"));
            logged(
                [&]
                {
                    on_split_ranks(
                        A, {0, A.n},
                        [&](int, const ParallelManager& pm, const RankPart<double>& p)
                        {
                            auto M =
                                make_global_matrix(Backend::Host, pm, p, Format{velquin::ELL, 1});
                            auto L = make_local_matrix(Backend::Host, A, Format{velquin::ELL, 1});
                            if(!with_layout)
                            {
                                // The transfer operators of a map drop the layout; with
                                // the identity map the interior becomes the identity.
                                LocalVector<int> map;
                                map.Allocate("map", A.n);
                                for(int i = 0; i < A.n; ++i)
                                {
                                    map[i] = i;
                                }
                                GlobalMatrix<double> pro(pm);
                                M->CreateFromMap(map, A.n, A.n, &pro);
                                LocalMatrix<double> lpro;
                                L->CreateFromMap(map, A.n, A.n, &lpro);
                                ASSERT_EQ(M->GetParallelManager(), nullptr);
                            }
                            Aggregation own;
                            L->AMGPMISAggregate(eps, &own.connections, &own.aggregates, &own.roots);
                            op.second(*M, *L,
                                      OneRankInputs{own.connections, grid_aggregation.aggregates,
                                                    grid_aggregation.roots},
                                      pm);
                        });
                });
        }
    }
}

std::vector<double> joined(const std::vector<std::vector<double>>& parts)
{
    std::vector<double> all;
    for(const auto& part : parts)
    {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

TEST(global_matrix_aggregation, pmis_aggregates_equal_the_one_matrix_ones)
{
    for(const StripCase& c : strip_cases())
    {
        SCOPED_TRACE(c.name);
        const Reference ref = reference_of(c.A);
        if(c.lonely == 0)
        {
            // What the case is for: a root on the first rank's last row.
            const size_t last = static_cast<size_t>(c.cuts[1] - 1);
            EXPECT_EQ(ref.roots[last], c.cuts[1] - 1);
        }
        const RankResults got = on_strips(c);
        const std::vector<int64_t> aggregates = got.aggregates.global();
        const std::vector<int64_t> roots = got.roots.global();
        EXPECT_EQ(aggregates, ref.aggregates);
        EXPECT_EQ(roots, ref.roots);
        if(std::find(roots.begin(), roots.end(), -1) == roots.end())
        {
            expect_valid_aggregation(c.A, ref.connections, aggregates, roots);
            expect_independent_roots(c.A, ref.connections, roots);
        }
    }
}

TEST(global_matrix_aggregation, prolongations_equal_the_one_matrix_ones)
{
    for(const StripCase& c : strip_cases())
    {
        for(Format f : {Format{velquin::CSR, 1}, Format{velquin::ELL, 1}})
        {
            SCOPED_TRACE(c.name + ", A in " + format_name(f));
            const Reference ref = reference_of(c.A);
            const RankResults got = on_strips(c, f);
            const std::string& log = got.log;
            EXPECT_EQ(got.coarse_ghosts > 0, c.coarse_ghosts);
            const std::vector<double> x = coarse_samples(ref.unsmoothed.m);
            for(int lumping : {0, 1})
            {
                SCOPED_TRACE("smoothed, lumping " + std::to_string(lumping));
                expect_near(stacked(got.smoothed[lumping]), ref.smoothed[lumping], tol<double>());
                EXPECT_EQ(got.smoothed_nnz[lumping],
                          std::vector<int64_t>(c.cuts.size() - 1, ref.smoothed[lumping].nnz()));
                expect_near(joined(got.smoothed_x[lumping]), ref.smoothed[lumping].apply(x),
                            tol<double>());
            }
            expect_near(stacked(got.unsmoothed), ref.unsmoothed, 0.0);
            EXPECT_EQ(got.unsmoothed_nnz,
                      std::vector<int64_t>(c.cuts.size() - 1, ref.unsmoothed.nnz()));
            expect_near(joined(got.unsmoothed_x), ref.unsmoothed.apply(x), 0.0);

            // Rank 0 alone warns, once per call (one aggregation, two smoothed
            // and two unsmoothed prolongations), when A is not in CSR.
            const size_t warned = f.id == velquin::CSR ? 0u : 1u;
            const std::string csr = "() is performed in CSR format";
            const std::vector<std::pair<std::string, size_t>> calls = {
                {"AMGPMISAggregate", 1},
                {"AMGSmoothedAggregation", 2},
                {"AMGUnsmoothedAggregation", 2}};
            for(const auto& call : calls)
            {
                EXPECT_EQ(count_in(log, "GlobalMatrix::" + call.first + csr), call.second * warned)
                    << log;
            }
            // Named on the distributed path; rank 0 alone describes them.
            EXPECT_EQ(count_in(log, "name=Prolongation Operator of A;"), 3u) << log;
        }
    }
}
// The aggregation and the smoothed prolongation of a two-strip grid in the
// value type T, against the whole matrix's.
template <typename T> void expect_typed_aggregation()
{
    const Csr<T> A = grid<T>(8, 8, 1.0, 1.0, true);
    const Cuts cuts = {0, 32, 64};
    auto L = make_local_matrix(Backend::Host, A);
    LocalVector<bool> connections;
    LocalVector<int64_t> aggregates, roots;
    L->AMGPMISAggregate(T(eps), &connections, &aggregates, &roots);
    LocalMatrix<T> P;
    L->AMGSmoothedAggregation(T(relax), connections, aggregates, roots, &P, 0);

    std::vector<Csr<T>> rows(2, Csr<T>(0));
    std::vector<std::vector<int64_t>> parts(2);
    LoopbackGroup group(2);
    group.Run(
        [&](int r)
        {
            const RankPart<T> p = split(A, cuts, cuts, r);
            ParallelManager pm;
            set_layout(&pm, group.comm(r), cuts, cuts, p, r);
            auto M = make_global_matrix(Backend::Host, pm, p);
            LocalVector<bool> c;
            LocalVector<int64_t> a, g;
            M->AMGPMISAggregate(T(eps), &c, &a, &g);
            GlobalMatrix<T> Pg(pm);
            M->AMGSmoothedAggregation(T(relax), c, a, g, &Pg, 0);
            rows[static_cast<size_t>(r)] = global_rows(Pg, *Pg.GetParallelManager());
            const std::vector<int64_t> all = values_of(a);
            parts[static_cast<size_t>(r)].assign(all.begin(), all.begin() + p.interior.n);
        });
    std::vector<int64_t> gathered_aggregates = parts[0];
    gathered_aggregates.insert(gathered_aggregates.end(), parts[1].begin(), parts[1].end());
    EXPECT_EQ(gathered_aggregates, values_of(aggregates));
    // The same structure, every value near (complex values included).
    const Csr<T> got = stacked(rows);
    const Csr<T> ref = csr_of(P);
    EXPECT_GT(ref.m, 1); // the grid has aggregates to compare
    EXPECT_EQ(got.m, ref.m);
    EXPECT_EQ(got.row_offset, ref.row_offset);
    EXPECT_EQ(got.col, ref.col);
    expect_all_near(got.val, ref.val, tol<T>());
}

TEST(global_matrix_aggregation, other_value_types_on_two_ranks)
{
    for_each_type<testing::Types<float, std::complex<double>>>(
        [](auto tag)
        {
            using T = typename decltype(tag)::type;
            logged([] { expect_typed_aggregation<T>(); });
        });
}

// Runs call on rank 0 of A cut at cuts; the other ranks only build their
// matrices, so that rank 0's report is the one read.
void on_rank_zero(const Csr<double>& A, const Cuts& cuts,
                  const std::function<void(GlobalMatrix<double>&, const ParallelManager&)>& call)
{
    on_split_ranks(A, cuts,
                   [&](int r, const ParallelManager& pm, const RankPart<double>& p)
                   {
                       auto M = make_global_matrix(Backend::Host, pm, p);
                       if(r == 0)
                       {
                           stdout_to_stderr();
                           call(*M, pm);
                       }
                   });
}

TEST(global_matrix_aggregation, refusals)
{
    const Csr<double> A = grid<double>(4, 4, 1.0, 1.0, true);
    struct Case
    {
        std::string why;
        Cuts cuts;
        std::function<void(GlobalMatrix<double>&, const ParallelManager&)> call;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"greedy aggregation on two ranks",
         {0, 8, 16},
         [](GlobalMatrix<double>& M, const ParallelManager&)
         {
             Aggregation a;
             M.AMGGreedyAggregate(eps, &a.connections, &a.aggregates, &a.roots);
         },
         "\\*\\*\\* error: GlobalMatrix::AMGGreedyAggregate\\(\\) is not available on "
         "GlobalMatrix class - use PMIS aggregation instead.*Fatal error - the program will be "
         "terminated.*File: .*src/base/global_matrix\\.cpp; line: "},
        {"no connections",
         {0, 16},
         [](GlobalMatrix<double>& M, const ParallelManager&)
         {
             Aggregation a;
             M.AMGPMISAggregate(eps, NULL, &a.aggregates, &a.roots);
         },
         "connections != NULL"},
        {"a relaxation factor of zero",
         {0, 16},
         [](GlobalMatrix<double>& M, const ParallelManager& pm)
         {
             Aggregation a;
             GlobalMatrix<double> P(pm);
             M.AMGSmoothedAggregation(0.0, a.connections, a.aggregates, a.roots, &P, 0);
         },
         "relax > static_cast<ValueType>\\(0\\)"},
        {"the matrix as its own prolongation",
         {0, 16},
         [](GlobalMatrix<double>& M, const ParallelManager&)
         {
             Aggregation a;
             M.AMGUnsmoothedAggregation(a.aggregates, a.roots, &M);
         },
         "this != prolong"},
    };
    for(const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        EXPECT_EXIT(violation([&] { on_rank_zero(A, c.cuts, c.call); }),
                    ::testing::ExitedWithCode(1), c.message);
    }
}

// The emulated device runs the aggregation steps but not the boundary packing
// or the smoothed prolongation kernels: one process repeats the interior
// operation on the host, several processes end with the failure.
TEST(global_matrix_aggregation, emulated_device_keeps_host_only_kernels_off_the_device)
{
    if(!available(Backend::Accelerator))
    {
        GTEST_SKIP() << "no accelerator available";
    }
    const Csr<double> A = grid<double>(8, 8, 1.0, 1.0, true);
    const Reference ref = reference_of(A);
    const auto on_side = [](Backend b, Aggregation* a)
    {
        if(b == Backend::Accelerator)
        {
            a->connections.MoveToAccelerator();
            a->aggregates.MoveToAccelerator();
            a->roots.MoveToAccelerator();
        }
    };

    on_split_ranks(
        A, {0, A.n},
        [&](int, const ParallelManager& pm, const RankPart<double>& p)
        {
            auto M = make_global_matrix(Backend::Accelerator, pm, p);
            Aggregation a;
            on_side(Backend::Accelerator, &a);
            M->AMGPMISAggregate(eps, &a.connections, &a.aggregates, &a.roots);
            EXPECT_EQ(values_of(a.aggregates), ref.aggregates);
            EXPECT_EQ(values_of(a.roots), ref.roots);

            GlobalMatrix<double> P(pm);
            P.MoveToAccelerator();
            const std::string log = logged(
                [&]
                { M->AMGSmoothedAggregation(relax, a.connections, a.aggregates, a.roots, &P, 0); });
            EXPECT_EQ(count_in(log, "LocalMatrix::AMGSmoothedAggregation() is "
                                    "performed on the host"),
                      1u)
                << log;
            expect_near(csr_of(P.GetInterior()), ref.smoothed[0], tol<double>());
        });

    // Rank 0 on the device, rank 1 on the host: rank 0 reaches the packing
    // of its boundary rows and reports.
    EXPECT_EXIT(violation(
                    [&]
                    {
                        stdout_to_stderr();
                        on_split_ranks(
                            A, {0, 32, 64},
                            [&](int r, const ParallelManager& pm, const RankPart<double>& p)
                            {
                                const Backend b = r == 0 ? Backend::Accelerator : Backend::Host;
                                auto M = make_global_matrix(b, pm, p);
                                Aggregation a;
                                on_side(b, &a);
                                M->AMGPMISAggregate(eps, &a.connections, &a.aggregates, &a.roots);
                            });
                    }),
                ::testing::ExitedWithCode(1),
                "Computation of GlobalMatrix::AMGPMISAggregate\\(\\) failed.*File: "
                ".*src/base/global_matrix\\.cpp; line: ");
}
} // namespace
