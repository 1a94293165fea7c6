// Reference operators of the multigrid tests and entry lookups on reference
// matrices.
#pragma once

#include "unit_test_reference.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <type_traits>
#include <utility>
#include <vector>

namespace velquin_unit
{
// Five-point operator of an nx by ny grid, node (x, y) at row y nx + x. With
// dirichlet every diagonal is 2 (wx + wy); without it every row sums to zero.
template <typename T> Csr<T> grid(int nx, int ny, double wx, double wy, bool dirichlet)
{
    Csr<T> A(nx * ny);
    for (int y = 0; y < ny; ++y)
    {
        for (int x = 0; x < nx; ++x)
        {
            std::map<int, double> row;
            double diagonal = dirichlet ? 2.0 * (wx + wy) : 0.0;

            const int dx[4] = {-1, 1, 0, 0};
            const int dy[4] = {0, 0, -1, 1};
            const double w[4] = {wx, wx, wy, wy};
            for (int l = 0; l < 4; ++l)
            {
                const int xl = x + dx[l];
                const int yl = y + dy[l];
                if (xl < 0 || xl >= nx || yl < 0 || yl >= ny)
                {
                    continue;
                }
                row[yl * nx + xl] = -w[l];
                if (!dirichlet)
                {
                    diagonal += w[l];
                }
            }
            row[y * nx + x] = diagonal;

            for (const auto& entry : row)
            {
                A.add(entry.first, static_cast<T>(entry.second));
            }
            A.end_row();
        }
    }
    return A;
}

// Graph Laplacian of a band graph: neighbours within the bandwidth, -1 each,
// the neighbour count on the diagonal; with fan, row 0 is linked to every node.
template <typename T> Csr<T> band(int n, int bandwidth, bool fan)
{
    Csr<T> A(n);
    for (int i = 0; i < n; ++i)
    {
        std::vector<bool> neighbour(n, false);
        int count = 0;
        for (int j = 0; j < n; ++j)
        {
            const int distance = j > i ? j - i : i - j;
            if (j != i && (distance <= bandwidth || (fan && i == 0)))
            {
                neighbour[j] = true;
                ++count;
            }
        }
        for (int k = 0; k < n; ++k)
        {
            if (k == i)
            {
                A.add(k, static_cast<T>(count));
            }
            else if (neighbour[k])
            {
                A.add(k, T(-1));
            }
        }
        A.end_row();
    }
    return A;
}

// A reference matrix from rows of (column, value) pairs.
template <typename T>
Csr<T> rows_of(int m, const std::vector<std::vector<std::pair<int, double>>>& rows)
{
    Csr<T> A(static_cast<int>(rows.size()), m);
    for(const auto& row : rows)
    {
        for(const auto& e : row)
        {
            A.add(e.first, static_cast<T>(e.second));
        }
        A.end_row();
    }
    return A;
}

// Storage index of the first entry (i, j); a missing entry is a non-fatal
// failure and yields 0.
template <typename T> int position(const Csr<T>& A, int i, int j)
{
    for (int32_t k = A.row_offset[i]; k < A.row_offset[i + 1]; ++k)
    {
        if (A.col[k] == j)
        {
            return k;
        }
    }
    ADD_FAILURE() << "no entry (" << i << ", " << j << ")";
    return 0;
}

// One flag per stored entry, set at the listed positions.
template <typename T>
std::vector<bool> flags_at(const Csr<T>& A, const std::vector<std::pair<int, int>>& entries)
{
    std::vector<bool> flags(A.nnz(), false);
    for (const auto& e : entries)
    {
        const int k = position(A, e.first, e.second);
        if (k < static_cast<int>(flags.size()))
        {
            flags[k] = true;
        }
    }
    return flags;
}

// One flag per stored entry, true off the diagonal.
template <typename T> std::vector<bool> off_diagonal(const Csr<T>& A)
{
    std::vector<bool> flags(A.nnz(), false);
    for (int i = 0; i < A.n; ++i)
    {
        for (int32_t k = A.row_offset[i]; k < A.row_offset[i + 1]; ++k)
        {
            flags[k] = A.col[k] != i;
        }
    }
    return flags;
}

// The largest number of stored entries of a row.
template <typename T> int max_row_nnz(const Csr<T>& A)
{
    int longest = 0;
    for (int i = 0; i < A.n; ++i)
    {
        longest = std::max(longest, A.row_offset[i + 1] - A.row_offset[i]);
    }
    return longest;
}
// ---------------------------------------------------------------------------
// Multigrid references and validators

// Tolerance x of double arithmetic, widened for float by the ratio of the
// two machine epsilons (2^29).
template <typename T> constexpr double scaled_tol(double x)
{
    return std::is_same<T, float>::value ? x * 536870912.0 : x;
}

// The first stored entry (i, j); 0 when row i has none.
template <typename T> inline T entry(const Csr<T>& A, int i, int j)
{
    for(int32_t k = A.row_offset[i]; k < A.row_offset[i + 1]; ++k)
    {
        if(A.col[k] == j)
        {
            return A.val[k];
        }
    }
    return T(0);
}

// Strength of smoothed aggregation: val^2 > (eps^2 d_i) d_c, strict, in T.
template <typename T> std::vector<bool> sa_strength(const Csr<T>& A, double eps)
{
    const T e = static_cast<T>(eps);
    std::vector<T> diagonal(A.n);
    for(int i = 0; i < A.n; ++i)
    {
        diagonal[i] = entry(A, i, i);
    }
    std::vector<bool> flags(A.nnz(), false);
    for(int i = 0; i < A.n; ++i)
    {
        for(int32_t j = A.row_offset[i]; j < A.row_offset[i + 1]; ++j)
        {
            const int c = A.col[j];
            if(c != i)
            {
                flags[j] = A.val[j] * A.val[j] > (e * e * diagonal[i]) * diagonal[c];
            }
        }
    }
    return flags;
}

// Strong influences of Ruge-Stueben coarsening: sign-adjusted off-diagonals
// below eps times the row's most negative one, strict, in T.
template <typename T> std::vector<bool> rs_strength(const Csr<T>& A, double eps)
{
    const T e = static_cast<T>(eps);
    std::vector<bool> flags(A.nnz(), false);
    for(int i = 0; i < A.n; ++i)
    {
        T sign = T(1);
        for(int32_t j = A.row_offset[i]; j < A.row_offset[i + 1]; ++j)
        {
            if(A.col[j] == i && A.val[j] < T(0))
            {
                sign = T(-1);
            }
        }
        T minimum = T(0);
        for(int32_t j = A.row_offset[i]; j < A.row_offset[i + 1]; ++j)
        {
            if(A.col[j] != i)
            {
                minimum = std::min(minimum, sign * A.val[j]);
            }
        }
        for(int32_t j = A.row_offset[i]; j < A.row_offset[i + 1]; ++j)
        {
            flags[j] = A.col[j] != i && sign * A.val[j] < e * minimum;
        }
    }
    return flags;
}

// Smoothed-aggregation prolongation (I - w D_F^-1 A_F) P_tent in T; every
// value of lumping but 0 subtracts the weak connections. Entries of nodes
// without an aggregate are dropped.
template <typename T>
Csr<T> smoothed_prolongation(const Csr<T>& A, const std::vector<bool>& strong,
                             const std::vector<int64_t>& agg, double relax, int lumping)
{
    const T w = static_cast<T>(relax);
    const int nc = static_cast<int>(*std::max_element(agg.begin(), agg.end())) + 1;
    Csr<T> P(A.n, nc);
    for(int i = 0; i < A.n; ++i)
    {
        T dia = T(0);
        for(int32_t j = A.row_offset[i]; j < A.row_offset[i + 1]; ++j)
        {
            if(A.col[j] == i)
            {
                dia += A.val[j];
            }
            else if(!strong[j])
            {
                dia = lumping == 0 ? dia + A.val[j] : dia - A.val[j];
            }
        }

        std::map<int, T> row;
        for(int32_t j = A.row_offset[i]; j < A.row_offset[i + 1]; ++j)
        {
            const int c = A.col[j];
            if(agg[c] < 0)
            {
                continue;
            }
            if(c == i)
            {
                row[static_cast<int>(agg[i])] += T(1) - w;
            }
            else if(strong[j])
            {
                row[static_cast<int>(agg[c])] -= (A.val[j] * w) / dia;
            }
        }
        for(const auto& e : row)
        {
            P.add(e.first, e.second);
        }
        P.end_row();
    }
    return P;
}

// Every node lies in its root's aggregate, aggregates are numbered by root
// order, and every other node is strongly connected to its aggregate.
template <typename T>
void expect_valid_aggregation(const Csr<T>& A, const std::vector<bool>& strong,
                              const std::vector<int64_t>& aggregates,
                              const std::vector<int64_t>& roots)
{
    ASSERT_EQ(aggregates.size(), static_cast<size_t>(A.n));
    ASSERT_EQ(roots.size(), static_cast<size_t>(A.n));

    std::vector<int> root_list;
    for(int i = 0; i < A.n; ++i)
    {
        ASSERT_GE(roots[i], 0) << "node " << i;
        ASSERT_LT(roots[i], A.n) << "node " << i;
        EXPECT_EQ(roots[roots[i]], roots[i]) << "node " << i;
        EXPECT_EQ(aggregates[i], aggregates[roots[i]]) << "node " << i;
        if(roots[i] == i)
        {
            root_list.push_back(i);
        }
    }
    for(size_t k = 0; k < root_list.size(); ++k)
    {
        EXPECT_EQ(aggregates[root_list[k]], static_cast<int64_t>(k));
    }
    for(int i = 0; i < A.n; ++i)
    {
        if(roots[i] == i)
        {
            continue;
        }
        bool connected = false;
        for(int32_t j = A.row_offset[i]; j < A.row_offset[i + 1]; ++j)
        {
            connected = connected || (strong[j] && aggregates[A.col[j]] == aggregates[i]);
        }
        EXPECT_TRUE(connected) << "node " << i;
    }
}

// No root's row holds a strong entry to another root.
template <typename T>
void expect_independent_roots(const Csr<T>& A, const std::vector<bool>& strong,
                              const std::vector<int64_t>& roots)
{
    for(int i = 0; i < A.n; ++i)
    {
        if(roots[i] != i)
        {
            continue;
        }
        for(int32_t j = A.row_offset[i]; j < A.row_offset[i + 1]; ++j)
        {
            const int c = A.col[j];
            EXPECT_FALSE(strong[j] && c != i && roots[c] == c) << "roots " << i << " and " << c;
        }
    }
}

// Only C (1) and F (2) points, no strong C-C coupling, and every F point
// with strong couplings strongly coupled to a C point.
template <typename T>
void expect_valid_splitting(const Csr<T>& A, const std::vector<bool>& S, const std::vector<int>& cf)
{
    ASSERT_EQ(cf.size(), static_cast<size_t>(A.n));
    for(int i = 0; i < A.n; ++i)
    {
        ASSERT_TRUE(cf[i] == 1 || cf[i] == 2) << "node " << i << ": " << cf[i];
        bool has_strong = false;
        bool coarse = false;
        for(int32_t j = A.row_offset[i]; j < A.row_offset[i + 1]; ++j)
        {
            if(!S[j])
            {
                continue;
            }
            has_strong = true;
            coarse = coarse || cf[A.col[j]] == 1;
            if(cf[i] == 1)
            {
                EXPECT_FALSE(cf[i] == 1 && cf[A.col[j]] == 1)
                    << "C points " << i << " and " << A.col[j];
            }
        }
        if(cf[i] == 2 && has_strong)
        {
            EXPECT_TRUE(coarse) << "F point " << i;
        }
    }
}

// C points are injected (the k-th C point is column k, value 1), and every
// row sums to 1.
template <typename T> void expect_interpolation(const Csr<T>& P, const std::vector<int>& cf)
{
    ASSERT_EQ(cf.size(), static_cast<size_t>(P.n));
    int nc = 0;
    for(int i = 0; i < P.n; ++i)
    {
        if(cf[i] != 1)
        {
            continue;
        }
        ASSERT_EQ(P.row_offset[i + 1] - P.row_offset[i], 1) << "C point " << i;
        EXPECT_EQ(P.col[P.row_offset[i]], nc) << "C point " << i;
        EXPECT_EQ(P.val[P.row_offset[i]], static_cast<T>(1)) << "C point " << i;
        ++nc;
    }
    EXPECT_EQ(P.m, nc);

    const std::vector<T> ones = P.apply(std::vector<T>(P.m, T(1)));
    for(int i = 0; i < P.n; ++i)
    {
        const int k = P.row_offset[i + 1] - P.row_offset[i];
        const double bound = std::max(k - 1, 0)
                             * static_cast<double>(std::numeric_limits<T>::epsilon()) * 0.5;
        EXPECT_TRUE(is_near(ones[i], static_cast<T>(1), std::max(tol<T>(), bound))) << "row " << i;
    }
}
} // namespace velquin_unit
