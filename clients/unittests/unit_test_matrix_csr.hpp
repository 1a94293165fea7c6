// The backend CSR matrix suites, split by area over unit_test_matrix_csr*.cpp:
// the reference matrices and factors they compare with, and the fixture of
// the backend CSR matrix of either backend.
#pragma once

#include "unit_test_csr.hpp"
#include "unit_test_amg_reference.hpp"
#include "unit_test_reference.hpp"

#include "base/backend_manager.hpp"
#include "base/host/host_matrix_csr.hpp"
#include "base/host/host_vector.hpp"
#include "utils/allocate_free.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

using namespace velquin;
using namespace velquin_unit;

namespace
{
template <typename T> T value(int i, int j)
{
    return T(10 * i + j + 1);
}

// Tridiagonal band plus, in even rows, column (i + 3) mod n; entry value(i, j).
template <typename T> Csr<T> general(int n)
{
    Csr<T> A(n, -1);
    for(int i = 0; i < n; ++i)
    {
        std::vector<int> cols;
        for(int j = std::max(i - 1, 0); j <= std::min(i + 1, n - 1); ++j)
        {
            cols.push_back(j);
        }
        if(i % 2 == 0)
        {
            cols.push_back((i + 3) % n);
        }
        std::sort(cols.begin(), cols.end());
        cols.erase(std::unique(cols.begin(), cols.end()), cols.end());
        for(int j : cols)
        {
            A.add(j, value<T>(i, j));
        }
        A.end_row();
    }
    return A;
}

// general(n) with a strongly dominant diagonal.
template <typename T> Csr<T> dominant(int n)
{
    return transformed(general<T>(n),
                       [](int i, int j, T v) { return j == i ? (v + T(20)) * T(4) : v; });
}

// The symmetric positive definite companion of general(8).
template <typename T> Csr<T> spd(int n)
{
    return velquin_unit::spd(general<T>(n), T(400));
}

// The ILU(0) factors of A on A's pattern and entry order.
template <typename T> Csr<T> ilu0(const Csr<T>& A)
{
    const std::vector<T> D = ilu0_dense(A);
    const int n = A.n;
    return transformed(A, [&](int i, int j, T) { return D[i * n + j]; });
}

// The lower triangle, diagonal included, of the IC(0) factor of A.
template <typename T> Csr<T> ic0(const Csr<T>& A)
{
    const std::vector<T> L = ic0_dense(A);
    const int n = A.n;
    const Csr<T> B = transformed(A, [&](int i, int j, T) { return L[i * n + j]; });
    return filtered(B, [](int i, int j, T) { return j <= i; });
}

// The ILU(p) factors of A on the positions of fill level at most p.
template <typename T> Csr<T> ilup(const Csr<T>& A, int p)
{
    const int inf = 1 << 20;
    const int n = A.n;
    std::vector<T> D = dense(A);
    const std::vector<bool> P = pattern(A);
    std::vector<int> lev(P.size());
    for(size_t k = 0; k < P.size(); ++k)
    {
        lev[k] = P[k] ? 0 : inf;
    }
    for(int i = 1; i < n; ++i)
    {
        for(int k = 0; k < i; ++k)
        {
            if(lev[i * n + k] > p)
            {
                continue;
            }
            D[i * n + k] = D[i * n + k] / D[k * n + k];
            for(int j = k + 1; j < n; ++j)
            {
                lev[i * n + j] = std::min(lev[i * n + j], lev[i * n + k] + lev[k * n + j] + 1);
                D[i * n + j] = D[i * n + j] - D[i * n + k] * D[k * n + j];
            }
        }
        for(int j = 0; j < n; ++j)
        {
            if(lev[i * n + j] > p)
            {
                lev[i * n + j] = inf;
                D[i * n + j] = T(0);
            }
        }
    }
    Csr<T> F(n);
    for(int i = 0; i < n; ++i)
    {
        for(int j = 0; j < n; ++j)
        {
            if(lev[i * n + j] <= p)
            {
                F.add(j, D[i * n + j]);
            }
        }
        F.end_row();
    }
    return F;
}

// The structural pattern of A to the power p, row-major flags.
template <typename T> std::vector<bool> power_pattern(const Csr<T>& A, int p)
{
    const int n = A.n;
    std::vector<bool> base(static_cast<size_t>(n) * n, false);
    for(int i = 0; i < n; ++i)
    {
        for(int32_t k = A.row_offset[i]; k < A.row_offset[i + 1]; ++k)
        {
            base[i * n + A.col[k]] = true;
        }
    }
    std::vector<bool> result = base;
    for(int q = 1; q < p; ++q)
    {
        std::vector<bool> next(base.size(), false);
        for(int i = 0; i < n; ++i)
        {
            for(int k = 0; k < n; ++k)
            {
                if(!result[i * n + k])
                {
                    continue;
                }
                for(int j = 0; j < n; ++j)
                {
                    next[i * n + j] = next[i * n + j] || base[k * n + j];
                }
            }
        }
        result = next;
    }
    return result;
}

// True when perm holds each of 0 .. size - 1 once; the empty vector is one.
inline bool is_permutation(const std::vector<int>& perm)
{
    std::vector<int> sorted = perm;
    std::sort(sorted.begin(), sorted.end());
    for(size_t i = 0; i < sorted.size(); ++i)
    {
        if(sorted[i] != static_cast<int>(i))
        {
            return false;
        }
    }
    return true;
}

// Whether the CSR matrix of backend b implements the operation itself.
inline bool is_native(Backend b, const std::string& name)
{
    return implements(b, CSR, name);
}

// Exact comparison, entry order within a row included.
template <typename T> void expect_same(const Csr<T>& A, const Csr<T>& ref)
{
    ASSERT_EQ(A.n, ref.n);
    ASSERT_EQ(A.m, ref.m);
    EXPECT_EQ(A.row_offset, ref.row_offset);
    EXPECT_EQ(A.col, ref.col);
    EXPECT_EQ(A.val, ref.val);
}

// Exact comparison of the values, whatever the entry order; A's rows must be
// in ascending column order.
template <typename T> void expect_same_values(const Csr<T>& A, const Csr<T>& ref)
{
    ASSERT_EQ(A.n, ref.n);
    ASSERT_EQ(A.m, ref.m);
    EXPECT_EQ(dense(A), dense(ref));
    for(int i = 0; i < A.n; ++i)
    {
        EXPECT_TRUE(
            std::is_sorted(A.col.begin() + A.row_offset[i], A.col.begin() + A.row_offset[i + 1]))
            << "row " << i << " is not sorted";
    }
}
} // namespace

namespace
{
// The tolerance of the factorizations and direct solves.
template <typename T> double factor_tol()
{
    return std::is_same<T, float>::value ? 1e-5 : 1e-12;
}

// The tolerance of the iterative solves after a bounded number of sweeps.
template <typename T> double iterative_tol()
{
    return std::is_same<T, float>::value ? 1e-5 : 1e-10;
}

// The row-major transpose of the n x n D.
template <typename T> std::vector<T> transpose_dense(const std::vector<T>& D, int n)
{
    std::vector<T> Dt(D.size());
    for(int i = 0; i < n; ++i)
    {
        for(int j = 0; j < n; ++j)
        {
            Dt[j * n + i] = D[i * n + j];
        }
    }
    return Dt;
}

// 1 / D(i, i) for every row of the n x n D.
template <typename T> std::vector<T> inverse_of_diagonal(const std::vector<T>& D, int n)
{
    std::vector<T> inv(n);
    for(int i = 0; i < n; ++i)
    {
        inv[i] = T(1) / D[i * n + i];
    }
    return inv;
}
} // namespace

// ---------------------------------------------------------------------------
// The backend CSR matrix of either backend

template <typename P> class matrix_csr : public TypedBackendTest<P>
{
protected:
    using T = typename P::value_type;

    std::unique_ptr<BaseMatrix<T>> make(const Csr<T>& ref)
    {
        std::unique_ptr<HostMatrixCSR<T>> host = ref.host_csr();
        return make_matrix(P::backend, Format{CSR, 1}, *host);
    }

    std::unique_ptr<BaseMatrix<T>> empty() { return empty_matrix<T>(P::backend, Format{CSR, 1}); }
};

using matrix_csr_cases = testing::Types<VQ_HA(float), VQ_HA(double)>;
TYPED_TEST_SUITE(matrix_csr, matrix_csr_cases, TypedName);
