// The per-format suite of the front-end matrix: the multigrid building blocks
// of every format give what they give on a CSR copy, and say so.
#include "unit_test_amg_reference.hpp"
#include "unit_test_local_matrix_formats.hpp"

#include "base/local_matrix.hpp"
#include "base/local_vector.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace velquin_unit
{
namespace local_matrix_data
{
namespace
{
// v takes the side of A.
template <typename T, typename V> void like(const velquin::LocalMatrix<T>& A, V& v)
{
    // Works for vectors of different element types and for matrices alike. The tests call it on
    // default-constructed outputs before passing them to an operation, so that the outputs sit
    // with the matrix that fills them.
    v.CloneBackend(A);
}

// Runs each building block twice, on a matrix in the tested format and on a CSR copy of it, then
// compares the outputs and looks for the warning in the log. Inputs such as aggregates or the
// coarse/fine marks are computed once on the CSR side and shared, so a difference can come only
// from the matrix.
TEST_P(local_matrix_formats, amg_setup_runs_on_a_csr_copy)
{
    for_each_type<float_and_double>([&](auto tag) {
        using T = typename decltype(tag)::type;
        using velquin::LocalMatrix;
        using velquin::LocalVector;

        // The message is due on both backends for every format but CSR; a CSR matrix must stay
        // silent.
        auto expect_warning = [&](const std::string& log, const std::string& operation) {
            const bool warned
                = log.find("LocalMatrix::" + operation + "() is performed in CSR format")
                  != std::string::npos;
            EXPECT_EQ(warned, !is(velquin::CSR)) << operation << " logged:\n" << log;
        };
        // Used where entries are computed in floating point. Aggregates, roots, connections and
        // coarsening results are compared exactly.
        const double tol = scaled_tol<T>(1e-14);
        const T      eps = static_cast<T>(0.08);

        auto A = this->make(grid<T>(8, 6, 1.0, 0.1, true));
        // Built from what A actually holds rather than from the generator, so both sides start
        // from the same entries.
        auto C = make_local_matrix(backend(), csr_of(*A), Format{velquin::CSR, 1});

        using Aggregation = void (LocalMatrix<T>::*)(T, LocalVector<bool>*, LocalVector<int64_t>*,
                                                     LocalVector<int64_t>*) const;
        // AMGPMISAggregate is overloaded. The member pointer type selects the version with a
        // threshold and three outputs; the version taking a connection vector is tested further
        // down.
        const std::vector<std::pair<std::string, Aggregation>> aggregations{
            {"AMGPMISAggregate", &LocalMatrix<T>::AMGPMISAggregate}};
        for(const auto& row : aggregations)
        {
            SCOPED_TRACE(row.first);
            LocalVector<bool>    connections, connections_ref;
            LocalVector<int64_t> aggregates, aggregates_ref, roots, roots_ref;
            like(*A, connections);
            like(*A, aggregates);
            like(*A, roots);
            like(*C, connections_ref);
            like(*C, aggregates_ref);
            like(*C, roots_ref);
            // Only the call on A is captured. The reference call stays outside, so its output
            // can't affect the warning check.
            const std::string log
                = logged([&] { ((*A).*row.second)(eps, &connections, &aggregates, &roots); });
            ((*C).*row.second)(eps, &connections_ref, &aggregates_ref, &roots_ref);
            expect_warning(log, row.first);
            EXPECT_EQ(values_of(connections), values_of(connections_ref));
            EXPECT_EQ(values_of(aggregates), values_of(aggregates_ref));
            EXPECT_EQ(values_of(roots), values_of(roots_ref));
        }

        // The results inside the loop are gone by now, so the aggregation is repeated on C. These
        // three vectors are the common input of both prolongation blocks below.
        LocalVector<bool>    connections;
        LocalVector<int64_t> aggregates, roots;
        like(*C, connections);
        like(*C, aggregates);
        like(*C, roots);
        C->AMGPMISAggregate(eps, &connections, &aggregates, &roots);

        {
            SCOPED_TRACE("AMGUnsmoothedAggregation");
            LocalMatrix<T> P, P_ref;
            like(*A, P);
            like(*C, P_ref);
            const std::string log
                = logged([&] { A->AMGUnsmoothedAggregation(aggregates, roots, &P); });
            C->AMGUnsmoothedAggregation(aggregates, roots, &P_ref);
            expect_warning(log, "AMGUnsmoothedAggregation");
            // No tolerance here: the unsmoothed prolongation must agree exactly with the one from
            // CSR.
            expect_near(csr_of(P), csr_of(P_ref), 0.0);
        }
        {
            SCOPED_TRACE("AMGSmoothedAggregation");
            // The relaxation factor is computed in double and then narrowed, so float and double
            // runs each use their nearest value to 2/3.
            const T        relax = static_cast<T>(2.0 / 3.0);
            LocalMatrix<T> P, P_ref;
            like(*A, P);
            like(*C, P_ref);
            const std::string log = logged([&] {
                A->AMGSmoothedAggregation(relax, connections, aggregates, roots, &P, 0);
            });
            C->AMGSmoothedAggregation(relax, connections, aggregates, roots, &P_ref, 0);
            expect_warning(log, "AMGSmoothedAggregation");
            // Smoothing does arithmetic with the matrix values, so a small rounding difference is
            // accepted.
            expect_near(csr_of(P), csr_of(P_ref), tol);
        }

        // The coarsening and interpolation checks use a second matrix, which differs from A in the
        // last grid argument. RC is its CSR copy, as C is for A.
        auto R  = this->make(grid<T>(8, 6, 1.0, 0.1, false));
        auto RC = make_local_matrix(backend(), csr_of(*R), Format{velquin::CSR, 1});
        LocalVector<int>  cf;
        LocalVector<bool> S;
        like(*RC, cf);
        like(*RC, S);
        // cf and S serve twice: as the reference for the block that follows, and as input for
        // every interpolation at the end. They must be filled before either.
        RC->RSPMISCoarsening(0.25f, &cf, &S);

        {
            SCOPED_TRACE("RSPMISCoarsening");
            LocalVector<int>  cf_other;
            LocalVector<bool> S_other;
            like(*R, cf_other);
            like(*R, S_other);
            const std::string log = logged([&] { R->RSPMISCoarsening(0.25f, &cf_other, &S_other); });
            expect_warning(log, "RSPMISCoarsening");
            EXPECT_EQ(values_of(cf_other), values_of(cf));
            EXPECT_EQ(values_of(S_other), values_of(S));
        }
        {
            SCOPED_TRACE("RSCoarsening");
            // Keeps its own reference vectors. Writing into cf and S instead would change the
            // input of the interpolations below.
            LocalVector<int>  cf_ref, cf_other;
            LocalVector<bool> S_ref, S_other;
            like(*RC, cf_ref);
            like(*RC, S_ref);
            like(*R, cf_other);
            like(*R, S_other);
            RC->RSCoarsening(0.25f, &cf_ref, &S_ref);
            const std::string log = logged([&] { R->RSCoarsening(0.25f, &cf_other, &S_other); });
            expect_warning(log, "RSCoarsening");
            EXPECT_EQ(values_of(cf_other), values_of(cf_ref));
            EXPECT_EQ(values_of(S_other), values_of(S_ref));
        }
        {
            SCOPED_TRACE("AMGPMISAggregate(connections, aggregates)");
            LocalVector<int> conn, agg_ref, agg_other;
            like(*C, conn);
            like(*C, agg_ref);
            like(*A, agg_other);
            // The connections must exist before they can be aggregated. They are computed once on
            // C, and the same vector goes to both matrices.
            C->AMGConnect(eps, &conn);
            C->AMGPMISAggregate(conn, &agg_ref);
            const std::string log = logged([&] { A->AMGPMISAggregate(conn, &agg_other); });
            expect_warning(log, "AMGPMISAggregate");
            EXPECT_EQ(values_of(agg_other), values_of(agg_ref));
        }

        using Interpolation = std::function<void(const LocalMatrix<T>&, LocalMatrix<T>*)>;
        // Wrapping the calls gives operations with different argument lists one common shape. The
        // lambdas hold cf and S by reference, which is fine because both outlive the loop.
        const std::vector<std::pair<std::string, Interpolation>> interpolations{
            {"RSDirectInterpolation",
             [&](const LocalMatrix<T>& M, LocalMatrix<T>* P) { M.RSDirectInterpolation(cf, S, P); }},
            {"RSExtPIInterpolation",
             [&](const LocalMatrix<T>& M, LocalMatrix<T>* P) {
                 // This operation takes an additional flag, which the wrapper fixes to false for
                 // both matrices.
                 M.RSExtPIInterpolation(cf, S, false, P);
             }},
            {"RSMMExtPIInterpolation",
             [&](const LocalMatrix<T>& M, LocalMatrix<T>* P) { M.RSMMExtPIInterpolation(cf, S, P); }},
            {"RSMMExtPEInterpolation",
             [&](const LocalMatrix<T>& M, LocalMatrix<T>* P) { M.RSMMExtPEInterpolation(cf, S, P); }},
        };
        for(const auto& row : interpolations)
        {
            SCOPED_TRACE(row.first);
            LocalMatrix<T> P, P_ref;
            like(*R, P);
            like(*RC, P_ref);
            // The same wrapper runs on both matrices, first on R with the log captured, then on
            // its CSR copy as the reference.
            const std::string log = logged([&] { row.second(*R, &P); });
            row.second(*RC, &P_ref);
            expect_warning(log, row.first);
            expect_near(csr_of(P), csr_of(P_ref), tol);
        }
    });
}

// Follows the same scheme as the test above for the greedy aggregation alone: one run in the
// tested format, one on the CSR copy, equal results, and a warning unless the format is CSR.
TEST_P(local_matrix_formats, amg_greedy_aggregate_runs_on_a_csr_copy)
{
    auto checks = [&] {
        for_each_type<float_and_double>([&](auto tag) {
            using T = typename decltype(tag)::type;
            const T eps = static_cast<T>(0.08);

            auto A = this->make(grid<T>(8, 6, 1.0, 0.1, true));
            auto C = make_local_matrix(backend(), csr_of(*A), Format{velquin::CSR, 1});
            velquin::LocalVector<bool>    connections, connections_ref;
            velquin::LocalVector<int64_t> aggregates, aggregates_ref, roots, roots_ref;
            // The outputs are placed on the backend of the matrix that will fill them before
            // either call.
            connections.CloneBackend(*A);
            aggregates.CloneBackend(*A);
            roots.CloneBackend(*A);
            connections_ref.CloneBackend(*C);
            aggregates_ref.CloneBackend(*C);
            roots_ref.CloneBackend(*C);

            // The log covers the run on A only; the reference run comes after it and is not
            // captured.
            const std::string log
                = logged([&] { A->AMGGreedyAggregate(eps, &connections, &aggregates, &roots); });
            C->AMGGreedyAggregate(eps, &connections_ref, &aggregates_ref, &roots_ref);

            const bool warned
                = log.find("LocalMatrix::AMGGreedyAggregate() is performed in CSR format")
                  != std::string::npos;
            // Exactly one of the two must hold: the format is CSR, or the message was logged.
            EXPECT_EQ(warned, !is(velquin::CSR)) << log;
            // The outputs are flags and integers, so they are compared without tolerance.
            EXPECT_EQ(values_of(connections), values_of(connections_ref));
            EXPECT_EQ(values_of(aggregates), values_of(aggregates_ref));
            EXPECT_EQ(values_of(roots), values_of(roots_ref));
        });
    };
    // The lambda above only defines the checks; this call runs them, for float and then double.
    checks();
}
} // namespace
} // namespace local_matrix_data
} // namespace velquin_unit
