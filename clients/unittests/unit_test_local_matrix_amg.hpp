// Fixtures, builders, runners and checkers of the front-end multigrid
// building-block tests: each runner builds its own matrix on a given backend,
// calls one operation and reads the result back as host data.
#pragma once

#include "unit_test_amg_reference.hpp"
#include "unit_test_local_matrix.hpp"

#include "base/local_matrix.hpp"
#include "base/local_vector.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace velquin_unit
{
namespace local_matrix_amg_data
{
// Runs each test for one value type and one backend, both taken from P. The helpers put inputs and
// outputs on that backend, and the checks read them back as host data.
template <typename P> class local_matrix_amg : public TypedBackendTest<P>
{
protected:
    using T = typename P::value_type;

    std::unique_ptr<velquin::LocalMatrix<T>> make(const Csr<T>& ref) const
    {
        return make_local_matrix<T>(P::backend, ref, Format{velquin::CSR, 1});
    }

    // An empty vector on the backend of A. It gets no size here, as the operation it is passed to
    // fills it. V is chosen by the caller: bool for masks, int64_t for aggregates and roots, int
    // for splittings.
    template <typename V>
    std::unique_ptr<velquin::LocalVector<V>> vector_like(const velquin::LocalMatrix<T>& A) const
    {
        auto v = std::make_unique<velquin::LocalVector<V>>();
        v->CloneBackend(A);
        return v;
    }

    // Each smoothed-aggregation grid through aggregate (a member of A taking
    // eps and the three outputs): the reference strength, a valid aggregation
    // and, when asked, roots that are not strongly connected.
    using Aggregate = void (velquin::LocalMatrix<T>::*)(T, velquin::LocalVector<bool>*,
                                                        velquin::LocalVector<int64_t>*,
                                                        velquin::LocalVector<int64_t>*) const;
    void expect_grid_aggregations(Aggregate aggregate, bool independent) const;
};

// Declared ahead of its definition because expect_grid_aggregations calls it with an explicit
// template argument and no function arguments, so the name must already be known at that point.
template <typename T> std::vector<std::pair<std::string, Csr<T>>> sa_grids();

template <typename P>
void local_matrix_amg<P>::expect_grid_aggregations(Aggregate aggregate, bool independent) const
{
    for(const auto& g : sa_grids<T>())
    {
        SCOPED_TRACE(g.first);
        const Csr<T>& ref         = g.second;
        auto          A           = this->make(ref);
        auto          connections = this->template vector_like<bool>(*A);
        auto          aggregates  = this->template vector_like<int64_t>(*A);
        auto          roots       = this->template vector_like<int64_t>(*A);
        ((*A).*aggregate)(T(0.08), connections.get(), aggregates.get(), roots.get());

        const std::vector<bool> strong = sa_strength(ref, 0.08);
        // Strength is fully determined by the matrix and eps, so it is compared for equality.
        // Aggregates and roots depend on the algorithm and are only checked for validity.
        EXPECT_EQ(values_of(*connections), strong);
        const std::vector<int64_t> rt = values_of(*roots);
        expect_valid_aggregation(ref, strong, values_of(*aggregates), rt);
        if(independent)
        {
            expect_independent_roots(ref, strong, rt);
        }
    }
}

// A separate suite because its tests name the host and the accelerator themselves; it is
// instantiated over VQ_A cases instead of running once for each backend.
template <typename P> class local_matrix_amg_backends : public TypedBackendTest<P>
{
};

using local_matrix_amg_cases = testing::Types<VQ_HA(float), VQ_HA(double)>;
using local_matrix_amg_backends_cases = testing::Types<VQ_A(float), VQ_A(double)>;
// The type lists have to be bound to the fixtures before the first TYPED_TEST that uses them, so
// this stands in the header shared by the test sources.
TYPED_TEST_SUITE(local_matrix_amg, local_matrix_amg_cases, TypedName);
TYPED_TEST_SUITE(local_matrix_amg_backends, local_matrix_amg_backends_cases, TypedName);

// Outputs of aggregation and coarsening, as host copies.
struct SetupInputs
{
    // One flag per stored matrix entry, in storage order, as for S below.
    std::vector<bool>    connections;
    // One aggregate number per row; a negative number means that the row belongs to no aggregate.
    std::vector<int64_t> aggregates;
    std::vector<int64_t> roots;
    // One mark per row: 1 for a coarse point, 2 for a fine point.
    std::vector<int>     cf;
    std::vector<bool>    S;
};

// The four prolongations computed on one backend from one SetupInputs, held as host matrices so
// that two backends can be compared member by member.
template <typename T> struct Prolongations
{
    Csr<T> smoothed;
    Csr<T> unsmoothed;
    Csr<T> direct;
    Csr<T> ext;
};

template <typename T>
using RsInterpolation
    = std::function<void(const velquin::LocalMatrix<T>&, const velquin::LocalVector<int>&,
                         const velquin::LocalVector<bool>&, velquin::LocalMatrix<T>*)>;

template <typename T> std::vector<std::pair<std::string, RsInterpolation<T>>> ext_interpolations()
{
    using M = velquin::LocalMatrix<T>;
    using C = velquin::LocalVector<int>;
    using S = velquin::LocalVector<bool>;
    // The order and the names both matter: ext_on takes the first entry by index, and
    // expect_ext_interpolations looks up its expected matrices by name.
    return {
        {"ext+i", [](const M& A, const C& cf, const S& s, M* P) { A.RSExtPIInterpolation(cf, s, false, P); }},
        {"ext+i FF1", [](const M& A, const C& cf, const S& s, M* P) { A.RSExtPIInterpolation(cf, s, true, P); }},
        {"matrix-matrix ext+i", [](const M& A, const C& cf, const S& s, M* P) { A.RSMMExtPIInterpolation(cf, s, P); }},
        {"matrix-matrix ext+e", [](const M& A, const C& cf, const S& s, M* P) { A.RSMMExtPEInterpolation(cf, s, P); }},
    };
}

template <typename T> Csr<T> anisotropic()
{
    // The two coefficients differ by a factor of 100, which makes coupling in one direction far
    // weaker than in the other.
    return grid<T>(8, 6, 1.0, 0.01, true);
}

template <typename T> std::vector<std::pair<std::string, Csr<T>>> sa_grids()
{
    return {{"isotropic", grid<T>(8, 8, 1.0, 1.0, true)}, {"anisotropic", anisotropic<T>()}};
}

// Point 0 is coupled to every ray and each ray only to point 0, so one row grows with rays while
// the others keep two entries. For 3 rays of diagonal 1, row 0 is 3, -1, -1, -1 and row 1 is -1,
// 1. Row 0 sums to zero, and a ray row sums to ray_diagonal - 1.
template <typename T> Csr<T> star(int rays, int ray_diagonal)
{
    Csr<T> A(rays + 1);
    A.add(0, static_cast<T>(rays));
    for(int j = 1; j <= rays; ++j)
    {
        A.add(j, static_cast<T>(-1));
    }
    A.end_row();
    for(int i = 1; i <= rays; ++i)
    {
        A.add(0, static_cast<T>(-1));
        A.add(i, static_cast<T>(ray_diagonal));
        A.end_row();
    }
    return A;
}

template <typename T>
Csr<T> from_rows(int m, const std::vector<std::vector<std::pair<int, double>>>& rows)
{
    return rows_of<T>(m, rows);
}

// One row per point with a single 1 in the column of its aggregate; a point without an aggregate
// gets an empty row. For example, {0, 1, -1, 0} gives a 4 by 2 matrix whose third row is empty.
template <typename T> Csr<T> tentative_prolongation(const std::vector<int64_t>& agg)
{
    // Starting at -1 makes the column count largest + 1 come out as 0 when no point is aggregated.
    int64_t largest = -1;
    for(int64_t a : agg)
    {
        largest = std::max(largest, a);
    }
    Csr<T> P(static_cast<int>(agg.size()), static_cast<int>(largest + 1));
    for(int64_t a : agg)
    {
        if(a >= 0)
        {
            P.add(static_cast<int>(a), static_cast<T>(1));
        }
        P.end_row();
    }
    return P;
}

// The matrix of ref on b and an empty output object beside it.
template <typename T> std::unique_ptr<velquin::LocalMatrix<T>> on(Backend b, const Csr<T>& ref)
{
    return make_local_matrix<T>(b, ref, Format{velquin::CSR, 1});
}

// Works for matrices and vectors alike. It has to run before the operation, so that the output
// object is on the same backend as A.
template <typename X, typename T> void beside(X& x, const velquin::LocalMatrix<T>& A)
{
    x.CloneBackend(A);
}

// Returns the splitting first and the strength mask second, both as host data.
template <typename T>
std::pair<std::vector<int>, std::vector<bool>> rs_coarsening_on(Backend b, const Csr<T>& ref)
{
    auto                       A = on(b, ref);
    velquin::LocalVector<int>  cf;
    velquin::LocalVector<bool> S;
    beside(cf, *A);
    beside(S, *A);
    A->RSCoarsening(0.25f, &cf, &S);
    return {values_of(cf), values_of(S)};
}

// Runs aggregation and PMIS coarsening on b, checks both against the references and returns host
// copies. The copies can then be loaded on either backend, so later steps can start from identical
// inputs even where two valid set-ups would differ. A failed check is recorded, but the copies are
// still returned.
template <typename T>
SetupInputs checked_setup(Backend b, const Csr<T>& ref, double sa_eps, float rs_eps = 0.25f)
{
    // The same checks run for host and accelerator, so the trace tells which backend a failure
    // came from.
    SCOPED_TRACE(backend_name(b));
    auto        A = on(b, ref);
    SetupInputs in;

    velquin::LocalVector<bool>    connections;
    velquin::LocalVector<int64_t> agg, roots;
    beside(connections, *A);
    beside(agg, *A);
    beside(roots, *A);
    A->AMGPMISAggregate(static_cast<T>(sa_eps), &connections, &agg, &roots);
    in.connections = values_of(connections);
    in.aggregates  = values_of(agg);
    in.roots       = values_of(roots);
    EXPECT_EQ(in.connections, sa_strength(ref, sa_eps));
    expect_valid_aggregation(ref, in.connections, in.aggregates, in.roots);
    expect_independent_roots(ref, in.connections, in.roots);

    velquin::LocalVector<int>  cf;
    velquin::LocalVector<bool> S;
    beside(cf, *A);
    beside(S, *A);
    A->RSPMISCoarsening(rs_eps, &cf, &S);
    in.cf = values_of(cf);
    in.S  = values_of(S);
    // Widening a float to double is exact, so the reference uses the very threshold that was
    // passed to the coarsening.
    EXPECT_EQ(in.S, rs_strength(ref, static_cast<double>(rs_eps)));
    expect_valid_splitting(ref, in.S, in.cf);
    return in;
}

// Loads the given connections, aggregates and roots on b instead of computing them there, so the
// result depends on b only through the smoothing itself.
template <typename T> Csr<T> smoothed_on(Backend b, const Csr<T>& ref, const SetupInputs& in)
{
    auto A     = on(b, ref);
    auto conn  = make_local_vector(*A, in.connections);
    auto agg   = make_local_vector(*A, in.aggregates);
    auto roots = make_local_vector(*A, in.roots);
    velquin::LocalMatrix<T> P;
    beside(P, *A);
    // The relaxation of 2/3 and the lumping mode 0 must match the arguments of
    // smoothed_prolongation wherever a caller compares the two.
    A->AMGSmoothedAggregation(static_cast<T>(2.0 / 3.0), *conn, *agg, *roots, &P, 0);
    return csr_of(P);
}

// Applies one interpolation on b to a given splitting and strength mask. Like smoothed_on it does
// no coarsening, so different operators and backends can be compared on equal inputs.
template <typename T>
Csr<T> interpolated_on(Backend b, const Csr<T>& ref, const SetupInputs& in,
                       const RsInterpolation<T>& interpolation)
{
    auto                    A  = on(b, ref);
    auto                    cf = make_local_vector(*A, in.cf);
    auto                    S  = make_local_vector(*A, in.S);
    velquin::LocalMatrix<T> P;
    beside(P, *A);
    interpolation(*A, *cf, *S, &P);
    return csr_of(P);
}

template <typename T> Csr<T> ext_on(Backend b, const Csr<T>& ref, const SetupInputs& in)
{
    // Entry 0 is ext+i with its flag set to false; reordering the list would silently change the
    // operator tested here.
    return interpolated_on<T>(b, ref, in, ext_interpolations<T>()[0].second);
}

template <typename T> Prolongations<T> prolongations(Backend b, const Csr<T>& ref, const SetupInputs& in)
{
    auto                    A     = on(b, ref);
    auto                    agg   = make_local_vector(*A, in.aggregates);
    auto                    roots = make_local_vector(*A, in.roots);
    auto                    cf    = make_local_vector(*A, in.cf);
    auto                    S     = make_local_vector(*A, in.S);
    velquin::LocalMatrix<T> UA, D;
    beside(UA, *A);
    beside(D, *A);
    A->AMGUnsmoothedAggregation(*agg, *roots, &UA);
    A->RSDirectInterpolation(*cf, *S, &D);
    // The smoothed and ext+i results come from helpers that build their own matrix on b; the other
    // two use the A of this function.
    return Prolongations<T>{smoothed_on(b, ref, in), csr_of(UA), csr_of(D), ext_on(b, ref, in)};
}

// The host results are checked first, against a reference or the interpolation rules, and the
// accelerator results are then compared with the host's. Both start from the same inputs, so no
// difference can come from the set-up.
template <typename T> void expect_prolongations(const Csr<T>& ref, const SetupInputs& in, double tol)
{
    const Prolongations<T> host = prolongations(Backend::Host, ref, in);
    const Prolongations<T> acc  = prolongations(Backend::Accelerator, ref, in);
    expect_near(host.smoothed, smoothed_prolongation(ref, in.connections, in.aggregates, 2.0 / 3.0, 0), tol);
    expect_near(acc.smoothed, host.smoothed, tol);
    // Unsmoothed entries are ones placed by aggregate number, with no arithmetic that could round,
    // so both comparisons are exact.
    expect_near(host.unsmoothed, tentative_prolongation<T>(in.aggregates), 0.0);
    expect_near(acc.unsmoothed, host.unsmoothed, 0.0);
    expect_interpolation(host.direct, in.cf);
    expect_near(acc.direct, host.direct, tol);
    expect_interpolation(host.ext, in.cf);
    expect_near(acc.ext, host.ext, tol);
}

template <typename T> constexpr double interpolation_tol()
{
    return std::is_same<T, float>::value ? 1e-5 : 1e-12;
}

template <typename T>
void expect_ext_interpolations(Backend b, const Csr<T>& A, const SetupInputs& in,
                               const std::map<std::string, Csr<T>>& expected)
{
    for(const auto& entry : ext_interpolations<T>())
    {
        const auto found = expected.find(entry.first);
        if(found == expected.end())
        {
            // An operator without an entry in expected is passed over, so a caller can supply
            // reference values for only some of them.
            continue;
        }
        SCOPED_TRACE(entry.first);
        const Csr<T> P = interpolated_on(b, A, in, entry.second);
        expect_interpolation(P, in.cf);
        // Comparing dense forms makes the check independent of the order in which entries are
        // stored.
        expect_near(dense(P), dense(found->second), interpolation_tol<T>());
    }
}

// Checks a truncated matrix against its original without repeating the selection: shape, sorted
// columns, no new entries, both limits, a reason for each dropped entry, and preserved row sums.
// Ties may be resolved either way here; the column rule has its own test.
template <typename T>
void expect_valid_truncation(const Csr<T>& P, const Csr<T>& truncated, float trunc_factor,
                             int max_elmts)
{
    ASSERT_EQ(truncated.n, P.n);
    ASSERT_EQ(truncated.m, P.m);
    for(int i = 0; i < P.n; ++i)
    {
        std::map<int, T> original;
        double           largest = 0;
        T                row_sum = static_cast<T>(0);
        for(int j = P.row_offset[i]; j < P.row_offset[i + 1]; ++j)
        {
            original[P.col[j]] = P.val[j];
            largest            = std::max(largest, static_cast<double>(std::abs(P.val[j])));
            row_sum += P.val[j];
        }
        // Computed in T, because rounding it differently could misjudge an entry that lies right
        // on the threshold.
        const T threshold = std::abs(static_cast<T>(trunc_factor) * static_cast<T>(largest));

        std::map<int, T> kept;
        // Starting at -1 lets column 0 come first, and the strict comparison also rejects a
        // repeated column.
        int              previous = -1;
        for(int j = truncated.row_offset[i]; j < truncated.row_offset[i + 1]; ++j)
        {
            EXPECT_GT(truncated.col[j], previous) << "row " << i << " is not sorted";
            previous = truncated.col[j];
            // This check ends the function on failure because the loops below read original by
            // column, and operator[] would insert a zero for an unknown one.
            ASSERT_EQ(original.count(truncated.col[j]), 1u)
                << "row " << i << " gained column " << truncated.col[j];
            kept[truncated.col[j]] = truncated.val[j];
        }
        if(max_elmts > 0)
        {
            EXPECT_LE(kept.size(), static_cast<size_t>(max_elmts)) << "row " << i;
        }

        // Infinity is the neutral start for a minimum. It is only used for a full row, which has
        // at least one kept entry.
        T smallest_kept = std::numeric_limits<T>::infinity();
        T kept_sum      = static_cast<T>(0);
        for(const auto& e : kept)
        {
            const T v = original[e.first];
            EXPECT_GE(std::abs(v), threshold) << "row " << i << ", column " << e.first;
            smallest_kept = std::min(smallest_kept, std::abs(v));
            kept_sum += v;
        }
        const bool full = max_elmts > 0 && kept.size() == static_cast<size_t>(max_elmts);
        for(const auto& e : original)
        {
            if(kept.count(e.first) != 0)
            {
                continue;
            }
            // An entry may be dropped for two reasons: it is below the threshold, or the row
            // already holds max_elmts entries that are all at least as large. With values 1 to 6,
            // factor 0.2 and a limit of 2, the threshold 1.2 excludes 1, and the kept 5 and 6
            // justify dropping 2, 3 and 4.
            EXPECT_TRUE(std::abs(e.second) < threshold || (full && std::abs(e.second) <= smallest_kept))
                << "row " << i << " dropped column " << e.first << " with "
                << static_cast<double>(e.second);
        }
        // Without this guard a row that keeps nothing, or whose kept entries cancel, would divide
        // by zero. The scaling is not checked for such rows.
        if(kept_sum != static_cast<T>(0))
        {
            // The same factor applies to the whole row. Keeping 5 and 6 out of 1 to 6 gives 21/11,
            // so 5 becomes 105/11 and 6 becomes 126/11, which again sum to 21.
            const T factor = row_sum / kept_sum;
            T       sum    = static_cast<T>(0);
            for(const auto& e : kept)
            {
                const T expected = factor * original[e.first];
                EXPECT_TRUE(is_near(e.second, expected, scaled_tol<T>(1e-13)))
                    << "row " << i << ", column " << e.first;
                sum += e.second;
            }
            EXPECT_TRUE(is_near(sum, row_sum, scaled_tol<T>(1e-13))) << "row " << i;
        }
    }
}
} // namespace local_matrix_amg_data
} // namespace velquin_unit
