// Reference operators of the multigrid tests and entry lookups on reference
// matrices.
#pragma once

#include "unit_test_reference.hpp"

#include <map>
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
} // namespace velquin_unit
