// The algebraic multigrid tests' kit: hierarchies read back from a built AMG,
// the reference rules they are judged by, the case table of the four AMG
// classes and the holder of an AMG with user smoothers and coarse solver.
#pragma once

#include "unit_test_multigrid.hpp"

#include "solvers/multigrid/base_amg.hpp"
#include "solvers/multigrid/pairwise_amg.hpp"
#include "solvers/multigrid/ruge_stueben_amg.hpp"
#include "solvers/multigrid/smoothed_amg.hpp"
#include "solvers/multigrid/unsmoothed_amg.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace velquin_unit
{
// Fixtures of the suites whose tests span several sources.
template <typename P> class multigrid_amg : public TypedBackendTest<P>
{
};
using multigrid_amg_types = testing::Types<VQ_HA(float), VQ_HA(double)>;
TYPED_TEST_SUITE(multigrid_amg, multigrid_amg_types, TypedName);

namespace
{
using velquin::AddWeakConnections;
using velquin::Direct;
using velquin::ExtPI;
using velquin::Greedy;
using velquin::MMExtPE;
using velquin::MMExtPI;
using velquin::PMIS;
using velquin::SubtractWeakConnections;

template <typename T> using AMG    = velquin::BaseAMG<Matrix<T>, Vector<T>, T>;
template <typename T> using SAAMG  = velquin::SAAMG<Matrix<T>, Vector<T>, T>;
template <typename T> using UAAMG  = velquin::UAAMG<Matrix<T>, Vector<T>, T>;
template <typename T> using RSAMG  = velquin::RugeStuebenAMG<Matrix<T>, Vector<T>, T>;
template <typename T> using PWAMG  = velquin::PairwiseAMG<Matrix<T>, Vector<T>, T>;

// A requirement that abandons the rest of a case: reported like a false
// condition, then the enclosing loop goes on with its next case.
#define REQUIRE_OR_CONTINUE(cond)                                             \
    if(!(cond))                                                               \
    {                                                                         \
        ADD_FAILURE() << "Value of: " #cond "\n  Actual: false";              \
        continue;                                                             \
    }

// ---------------------------------------------------------------------------
// References

struct Aggregation
{
    std::vector<bool>    connections;
    std::vector<int64_t> aggregates;
    std::vector<int64_t> roots;
};

struct RsCase
{
    velquin::_coarsening_strategy strat;
    velquin::_interpolation_type  type;
    bool                          ff1;
    float                         trunc_factor;
    int32_t                       max_elmts;
};

template <typename T> Hierarchy<T> hierarchy_of(const MG<T>& mg, const Csr<T>& A0)
{
    Hierarchy<T> h;
    h.A.push_back(A0);
    const int L = Peek<T>::levels(mg);
    for(int l = 0; l + 1 < L; ++l)
    {
        h.R.push_back(csr_of(Peek<T>::restriction(mg, l)));
        h.P.push_back(csr_of(Peek<T>::prolongation(mg, l)));
        h.A.push_back(csr_of(Peek<T>::op(mg, l + 1)));
    }
    return h;
}

template <typename T> Hierarchy<T> with_finest(Hierarchy<T> h, const Csr<T>& A0, double coarse_scale)
{
    h.A[0] = A0;
    for(int l = 0; l + 1 < h.levels(); ++l)
    {
        h.A[l + 1] = galerkin(h.R[l], h.A[l], h.P[l], coarse_scale);
    }
    return h;
}

template <typename T>
void expect_galerkin_hierarchy(const Hierarchy<T>& h, int coarse_size, double coarse_scale)
{
    ASSERT_GE(h.levels(), 2);
    for(int l = 0; l + 1 < h.levels(); ++l)
    {
        SCOPED_TRACE("level " + std::to_string(l));
        ASSERT_EQ(h.P[l].n, h.A[l].n);
        ASSERT_EQ(h.P[l].m, h.A[l + 1].n);
        expect_dense_near(h.R[l], transposed(h.P[l]), 0);
        expect_dense_near(h.A[l + 1], galerkin(h.R[l], h.A[l], h.P[l], coarse_scale), tol<T>());
        expect_dense_near(h.A[l + 1], transposed(h.A[l + 1]), tol<T>());
        EXPECT_LT(h.A[l + 1].n, h.A[l].n);
        if(l + 2 < h.levels())
        {
            EXPECT_GT(h.A[l + 1].n, coarse_size);
        }
    }
}

template <typename T> std::vector<bool> flags_of(const velquin::LocalVector<bool>& v)
{
    const int64_t           n = v.GetSize();
    std::unique_ptr<bool[]> data(new bool[n]());
    v.CopyToHostData(data.get());
    return std::vector<bool>(data.get(), data.get() + n);
}

template <typename T>
Aggregation aggregate(const Matrix<T>& A, velquin::_coarsening_strategy strat, double eps)
{
    velquin::LocalVector<bool>    connections;
    velquin::LocalVector<int64_t> aggregates;
    velquin::LocalVector<int64_t> roots;
    connections.CloneBackend(A);
    aggregates.CloneBackend(A);
    roots.CloneBackend(A);

    if(strat == Greedy)
    {
        A.AMGGreedyAggregate(static_cast<T>(eps), &connections, &aggregates, &roots);
    }
    else
    {
        A.AMGPMISAggregate(static_cast<T>(eps), &connections, &aggregates, &roots);
    }

    return Aggregation{flags_of<T>(connections), values_of(aggregates), values_of(roots)};
}

template <typename T> void expect_aggregation(const Csr<T>& A, const Aggregation& in)
{
    ASSERT_EQ(in.aggregates.size(), static_cast<size_t>(A.n));
    ASSERT_EQ(in.roots.size(), static_cast<size_t>(A.n));

    int64_t next = 0;
    for(int i = 0; i < A.n; ++i)
    {
        SCOPED_TRACE("node " + std::to_string(i));
        bool strong    = false;
        bool connected = false;
        for(int32_t j = A.row_offset[i]; j < A.row_offset[i + 1]; ++j)
        {
            // A diagonal flag says nothing about the node's neighbours.
            if(in.connections[j] && A.col[j] != i)
            {
                strong    = true;
                connected = connected || in.aggregates[A.col[j]] == in.aggregates[i];
            }
        }
        if(in.aggregates[i] < 0)
        {
            EXPECT_EQ(in.aggregates[i], -2);
            EXPECT_FALSE(strong);
            continue;
        }
        const int64_t root = in.roots[i];
        ASSERT_GE(root, 0);
        ASSERT_LT(root, A.n);
        EXPECT_EQ(in.roots[root], root);
        EXPECT_EQ(in.aggregates[root], in.aggregates[i]);
        if(root == i)
        {
            EXPECT_EQ(in.aggregates[i], next);
            ++next;
        }
        else
        {
            EXPECT_TRUE(connected);
        }
    }
    EXPECT_EQ(*std::max_element(in.aggregates.begin(), in.aggregates.end()) + 1, next);
}

template <typename T> std::vector<int64_t> aggregates_of(const Csr<T>& P)
{
    std::vector<int64_t> agg;
    for(int i = 0; i < P.n; ++i)
    {
        const int32_t count = P.row_offset[i + 1] - P.row_offset[i];
        EXPECT_EQ(count, 1) << "row " << i;
        if(count != 1)
        {
            continue;
        }
        EXPECT_EQ(P.val[P.row_offset[i]], T(1)) << "row " << i;
        agg.push_back(P.col[P.row_offset[i]]);
    }
    return agg;
}

template <typename T>
void expect_truncation_of(const Csr<T>& P, const Csr<T>& truncated, float trunc_factor, int max_elmts)
{
    ASSERT_EQ(truncated.n, P.n);
    ASSERT_EQ(truncated.m, P.m);

    for(int i = 0; i < P.n; ++i)
    {
        SCOPED_TRACE("row " + std::to_string(i));
        std::map<int, T> full;
        T                largest = T(0);
        T                sum     = T(0);
        for(int32_t k = P.row_offset[i]; k < P.row_offset[i + 1]; ++k)
        {
            full[P.col[k]] = P.val[k];
            largest        = std::max(largest, static_cast<T>(std::abs(P.val[k])));
            sum += P.val[k];
        }

        std::map<int, T> kept;
        for(int32_t k = truncated.row_offset[i]; k < truncated.row_offset[i + 1]; ++k)
        {
            ASSERT_TRUE(full.count(truncated.col[k]) == 1);
            kept[truncated.col[k]] = truncated.val[k];
        }
        if(max_elmts > 0)
        {
            EXPECT_LE(kept.size(), static_cast<size_t>(max_elmts));
        }
        // The largest entry always survives, so a row never loses all of them.
        if(!full.empty())
        {
            EXPECT_FALSE(kept.empty());
        }

        T smallest_kept = std::numeric_limits<T>::infinity();
        T kept_sum      = T(0);
        for(const auto& e : kept)
        {
            const T v = full[e.first];
            EXPECT_GE(std::abs(v), static_cast<T>(trunc_factor) * largest);
            smallest_kept = std::min(smallest_kept, static_cast<T>(std::abs(v)));
            kept_sum += v;
        }
        for(const auto& e : full)
        {
            if(kept.count(e.first) == 0)
            {
                EXPECT_LE(std::abs(e.second), smallest_kept);
            }
        }
        for(const auto& e : kept)
        {
            EXPECT_NEAR(static_cast<double>(e.second),
                        static_cast<double>(full[e.first] * sum / kept_sum),
                        scaled_tol<T>(1e-13));
        }
    }
}

template <typename T>
void expect_splitting(const Csr<T>& A, const std::vector<bool>& S, const std::vector<int>& cf)
{
    bool symmetric = true;
    for(int i = 0; i < A.n && symmetric; ++i)
    {
        for(int32_t k = A.row_offset[i]; k < A.row_offset[i + 1]; ++k)
        {
            const int c = A.col[k];
            if(c == i)
            {
                continue;
            }
            bool back = false;
            for(int32_t q = A.row_offset[c]; q < A.row_offset[c + 1]; ++q)
            {
                if(A.col[q] == i)
                {
                    back = S[q];
                    break;
                }
            }
            if(S[k] != back)
            {
                symmetric = false;
                break;
            }
        }
    }
    if(symmetric)
    {
        expect_valid_splitting(A, S, cf);
    }

    ASSERT_EQ(cf.size(), static_cast<size_t>(A.n));
    for(int i = 0; i < A.n; ++i)
    {
        ASSERT_TRUE(cf[i] == 1 || cf[i] == 2) << "node " << i << ": " << cf[i];
        bool has_strong = false;
        bool coarse     = false;
        for(int32_t j = A.row_offset[i]; j < A.row_offset[i + 1]; ++j)
        {
            if(S[j])
            {
                has_strong = true;
                coarse     = coarse || cf[A.col[j]] == 1;
            }
        }
        if(cf[i] == 2 && has_strong)
        {
            EXPECT_TRUE(coarse) << "F point " << i;
        }
    }
}

inline std::string rs_name(const RsCase& c)
{
    static const char* const types[] = {
        "direct", "ext+i", "matrix-matrix ext+i", "matrix-matrix ext+e"};
    char factor[64];
    std::snprintf(factor, sizeof(factor), "%.6f", static_cast<double>(c.trunc_factor));
    return std::string(c.strat == Greedy ? "greedy, " : "PMIS, ") + types[c.type]
           + (c.ff1 ? " FF1" : "") + ", trunc_factor " + factor + ", max_elmts "
           + std::to_string(c.max_elmts);
}

// ---------------------------------------------------------------------------
// Case table and builders

template <typename T> struct AmgCase
{
    std::string                              name;
    std::function<std::unique_ptr<AMG<T>>()> make;
    CycleOptions                             cycle;
};

template <typename T>
std::unique_ptr<AMG<T>> make_sa(velquin::_coarsening_strategy strat, velquin::_lumping_strategy lumping)
{
    auto amg = std::make_unique<SAAMG<T>>();
    amg->SetCouplingStrength(static_cast<T>(0.08));
    amg->SetCoarseningStrategy(strat);
    amg->SetLumpingStrategy(lumping);
    return amg;
}

template <typename T>
std::unique_ptr<AMG<T>> make_ua(velquin::_coarsening_strategy strat, double over_interp)
{
    auto amg = std::make_unique<UAAMG<T>>();
    amg->SetCouplingStrength(static_cast<T>(0.08));
    amg->SetCoarseningStrategy(strat);
    amg->SetOverInterp(static_cast<T>(over_interp));
    return amg;
}

template <typename T>
std::unique_ptr<AMG<T>> make_rs(velquin::_coarsening_strategy strat, velquin::_interpolation_type interp)
{
    auto amg = std::make_unique<RSAMG<T>>();
    amg->SetCoarseningStrategy(strat);
    amg->SetInterpolationType(interp);
    return amg;
}

template <typename T> std::unique_ptr<AMG<T>> make_pw()
{
    return std::make_unique<PWAMG<T>>();
}

template <typename T> std::vector<AmgCase<T>> amg_classes()
{
    const CycleOptions v = CycleOptions();
    const CycleOptions k = options(velquin::Kcycle, 1, 2, false, true);
    return {
        {"SA", [] { return make_sa<T>(PMIS, AddWeakConnections); }, v},
        {"UA without over-interpolation", [] { return make_ua<T>(PMIS, 1.0); }, v},
        {"RS", [] { return make_rs<T>(PMIS, ExtPI); }, v},
        {"pairwise", [] { return make_pw<T>(); }, k},
    };
}

// The four AMG classes with every setting at its default.
template <typename T> struct DefaultAmg
{
    std::string                              name;
    std::function<std::unique_ptr<AMG<T>>()> make;
};

template <typename T> std::vector<DefaultAmg<T>> default_amg_classes()
{
    return {
        {"SA", [] { return std::unique_ptr<AMG<T>>(new SAAMG<T>); }},
        {"UA", [] { return std::unique_ptr<AMG<T>>(new UAAMG<T>); }},
        {"RS", [] { return std::unique_ptr<AMG<T>>(new RSAMG<T>); }},
        {"pairwise", [] { return std::unique_ptr<AMG<T>>(new PWAMG<T>); }},
    };
}

// What a node of a seven-point operator takes from one of its faces: the
// coupling to the neighbour there (its entry is -coupling, present only where
// the neighbour is inside the grid) and the face's part of the diagonal.
struct Face
{
    double coupling;
    double diagonal;
};

// A seven-point operator of an m^3 grid in grid3d's order, node (x, y, z) at
// row (z m + y) m + x. Its faces are numbered as its entries are stored: the
// lower neighbours first (z, y, x), then the upper ones (x, y, z); face(x, y,
// z, n, nx, ny, nz, inside) gives face n towards (nx, ny, nz).
template <typename T, class F> Csr<T> seven_point3d(int m, F face)
{
    static const int d[6][3] = {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    Csr<T> A(m * m * m);
    for(int z = 0; z < m; ++z)
    {
        for(int y = 0; y < m; ++y)
        {
            for(int x = 0; x < m; ++x)
            {
                const int i        = (z * m + y) * m + x;
                double    diag     = 0;
                size_t    diagonal = 0;
                for(int n = 0; n < 6; ++n)
                {
                    const int  nx = x + d[n][0], ny = y + d[n][1], nz = z + d[n][2];
                    const bool inside = nx >= 0 && ny >= 0 && nz >= 0 && nx < m && ny < m && nz < m;
                    if(n == 3)
                    {
                        diagonal = A.val.size();
                        A.add(i, T(0));
                    }
                    const Face f = face(x, y, z, n, nx, ny, nz, inside);
                    diag += f.diagonal;
                    if(inside)
                    {
                        A.add((nz * m + ny) * m + nx, static_cast<T>(-f.coupling));
                    }
                }
                A.val[diagonal] = static_cast<T>(diag);
                A.end_row();
            }
        }
    }
    return A;
}

// Seven-point operator of an m x m x m grid, node (x, y, z) at row
// (z m + y) m + x, couplings -1. With dirichlet every diagonal is 6; without
// it the diagonal counts the node's neighbours, so that every row sums to
// zero and the constants span the null space.
template <typename T> Csr<T> grid3d(int m, bool dirichlet)
{
    Csr<T> A(m * m * m);
    for(int z = 0; z < m; ++z)
    {
        for(int y = 0; y < m; ++y)
        {
            for(int x = 0; x < m; ++x)
            {
                const int i      = (z * m + y) * m + x;
                const int c[3]   = {x, y, z};
                const int step[3] = {1, m, m * m};
                int       lower  = 0;
                int       upper  = 0;
                for(int d = 2; d >= 0; --d)
                {
                    if(c[d] > 0)
                    {
                        A.add(i - step[d], T(-1));
                        ++lower;
                    }
                }
                A.add(i, T(0));
                const size_t diagonal = A.val.size() - 1;
                for(int d = 0; d < 3; ++d)
                {
                    if(c[d] < m - 1)
                    {
                        A.add(i + step[d], T(-1));
                        ++upper;
                    }
                }
                A.val[diagonal] = dirichlet ? T(6) : static_cast<T>(lower + upper);
                A.end_row();
            }
        }
    }
    return A;
}

// What Print of a built solver writes.
template <typename S> std::string printed(const S& solver)
{
    testing::internal::CaptureStdout();
    solver.Print();
    return testing::internal::GetCapturedStdout();
}

template <typename T> struct ManualAmg
{
    std::unique_ptr<Matrix<T>>    A;
    std::unique_ptr<Smoothers<T>> smoothers;
    CG<T>                         coarse;
    std::unique_ptr<AMG<T>>       amg;

    ManualAmg(Backend b, const Csr<T>& A0, const AmgCase<T>& c, int coarse_size)
        : A(make_local_matrix(b, A0))
        , amg(c.make())
    {
        amg->SetOperator(*A);
        amg->SetCoarsestLevel(coarse_size);
        amg->BuildHierarchy();
        smoothers = std::make_unique<Smoothers<T>>(amg->GetNumLevels() - 1, 0.5);
        coarse.Init(0, std::is_same<T, float>::value ? 1e-6 : 1e-14, 1e8, 200);
        coarse.Verbose(0);
        amg->SetManualSmoothers(true);
        amg->SetManualSolver(true);
        amg->SetSmoother(smoothers->levels.data());
        amg->SetSolver(coarse);
        set_cycle(*amg, c.cycle);
    }

    ~ManualAmg()
    {
        // The AMG goes before what it refers to.
        amg.reset();
    }

    ManualAmg(const ManualAmg&) = delete;
    ManualAmg& operator=(const ManualAmg&) = delete;
};

// Uncoupled pairs [[2, -1], [-1, 2]], four unless said otherwise.
template <typename T> Csr<T> uncoupled_pairs(int pairs = 4)
{
    Csr<T> A(2 * pairs);
    for(int i = 0; i < 2 * pairs; ++i)
    {
        const int partner = i ^ 1;
        for(int j : {std::min(i, partner), std::max(i, partner)})
        {
            A.add(j, j == i ? T(2) : T(-1));
        }
        A.end_row();
    }
    return A;
}

// The operator of a level: level 0 is the caller's A, a coarse level the AMG's.
template <typename T>
std::unique_ptr<Matrix<T>> level_operator(const MG<T>& amg, const Matrix<T>& A, int level)
{
    auto M = std::make_unique<Matrix<T>>();
    M->CloneFrom(level == 0 ? A : Peek<T>::op(amg, level));
    return M;
}

// The flags of the placement functions for h host levels of a hierarchy.
inline std::vector<bool> host_flags(int levels, int h)
{
    std::vector<bool> flags;
    for(int k = 0; k < levels - 1; ++k)
    {
        flags.push_back(k >= levels - 1 - h);
    }
    return flags;
}

// ref with 2 added to every diagonal entry.
template <typename T> Csr<T> raised_diagonal(const Csr<T>& ref)
{
    return transformed(ref, [](int i, int j, T v) { return i == j ? v + T(2) : v; });
}

// The operator A plus shift times the identity (every row holds its diagonal).
template <typename T> Csr<T> shifted(const Csr<T>& A, double shift)
{
    return transformed(A, [shift](int i, int j, T v) {
        return i == j ? static_cast<T>(static_cast<double>(v) + shift) : v;
    });
}

// The right-hand side of the coarse-solve cases: 1 + 0.5 sin(0.7 i).
template <typename T> Vec<T> wavy(int n)
{
    Vec<T> b(n);
    for(int i = 0; i < n; ++i)
    {
        b[i] = static_cast<T>(1.0 + 0.5 * std::sin(0.7 * i));
    }
    return b;
}

// The tolerance of the AMG's iterative coarse solve.
template <typename T> double coarse_tolerance()
{
    return std::max(1e-10, 100.0 * std::numeric_limits<T>::epsilon());
}

// Writes ref's values, in stored order, into A.
template <typename T> void update_values(Matrix<T>& A, const Csr<T>& ref)
{
    A.UpdateValuesCSR(const_cast<T*>(ref.val.data()));
}
} // namespace
} // namespace velquin_unit
