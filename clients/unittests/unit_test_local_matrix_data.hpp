// Reference matrices and checks shared by the local matrix test sources.
#pragma once

#include "unit_test_local_matrix.hpp"

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace velquin_unit
{
namespace local_matrix_data
{
const Format csr_format{velquin::CSR, 1};

// banded_with_gaps(n) with 150 + 50 i on the diagonal.
template <typename T> Csr<T> banded(int n)
{
    Csr<T> A = banded_with_gaps<T>(n);
    for(int i = 0; i < n; ++i)
    {
        for(int32_t k = A.row_offset[i]; k < A.row_offset[i + 1]; ++k)
        {
            if(A.col[k] == i)
            {
                A.val[k] = T(150 + 50 * i);
            }
        }
    }
    return A;
}

// Row i: the distinct columns among i mod m, (i + 2) mod m and 3 i mod m,
// ascending, entry (i, j) = i + 1 + 2 j.
template <typename T> Csr<T> rectangular(int n, int m)
{
    Csr<T> A(n, m);
    for(int i = 0; i < n; ++i)
    {
        std::vector<int> cols = {i % m, (i + 2) % m, (3 * i) % m};
        std::sort(cols.begin(), cols.end());
        cols.erase(std::unique(cols.begin(), cols.end()), cols.end());
        for(int j : cols)
        {
            A.add(j, T(i + 1 + 2 * j));
        }
        A.end_row();
    }
    return A;
}

// The triangular parts of A, with or without the diagonal.
template <typename T> Csr<T> lower(const Csr<T>& A, bool diagonal)
{
    return filtered(A, [diagonal](int i, int j, const T&) { return j < i || (diagonal && j == i); });
}

template <typename T> Csr<T> upper(const Csr<T>& A, bool diagonal)
{
    return filtered(A, [diagonal](int i, int j, const T&) { return j > i || (diagonal && j == i); });
}

// Dense column j and dense row i of a; an index outside a is reported and
// gives an empty vector.
template <typename T> std::vector<T> column(const Csr<T>& a, int j)
{
    if((j < 0) || (j >= a.m))
    {
        ADD_FAILURE() << "column " << j << " outside 0.." << a.m - 1;
        return {};
    }
    const std::vector<T> d = dense(a);
    std::vector<T> c(a.n);
    for(int i = 0; i < a.n; ++i)
    {
        c[i] = d[static_cast<size_t>(i) * a.m + j];
    }
    return c;
}

template <typename T> std::vector<T> row(const Csr<T>& a, int i)
{
    if((i < 0) || (i >= a.n))
    {
        ADD_FAILURE() << "row " << i << " outside 0.." << a.n - 1;
        return {};
    }
    const std::vector<T> d = dense(a);
    return std::vector<T>(d.begin() + static_cast<ptrdiff_t>(i) * a.m,
                          d.begin() + static_cast<ptrdiff_t>(i + 1) * a.m);
}

// The two death-expectation statements: a violated assertion (the abort
// becomes exit status 1) and a library fatal error (its lines reach stderr).
template <typename F> void assertion_death(F statement)
{
    death_test_watchdog();
    std::signal(SIGABRT, exit_on_abort);
    statement();
}

template <typename F> void fatal_error_death(F statement)
{
    death_test_watchdog();
    stdout_to_stderr();
    statement();
}

template <typename T> std::unique_ptr<velquin::LocalMatrix<T>> empty_local_matrix(Backend b)
{
    auto A = std::make_unique<velquin::LocalMatrix<T>>();
    if(b == Backend::Accelerator)
    {
        A->MoveToAccelerator();
    }
    return A;
}

template <typename T>
void expect_close(const std::vector<T>& a, const std::vector<T>& ref, double tol)
{
    ASSERT_EQ(a.size(), ref.size());
    for(size_t i = 0; i < a.size(); ++i)
    {
        const double bound = tol * std::max(1.0, static_cast<double>(std::abs(ref[i])));
        EXPECT_LE(static_cast<double>(std::abs(a[i] - ref[i])), bound) << "at index " << i;
    }
}

template <typename T> Csr<T> nonzeros(const Csr<T>& A)
{
    return filtered(A, [](int, int, const T& v) { return !is_zero_value(v); });
}

template <typename T> void expect_entries(const Csr<T>& a, const Csr<T>& ref, double tol)
{
    ASSERT_EQ(a.n, ref.n);
    ASSERT_EQ(a.m, ref.m);
    if(tol == 0)
    {
        const Csr<T> x = nonzeros(a);
        const Csr<T> y = nonzeros(ref);
        EXPECT_EQ(x.row_offset, y.row_offset);
        EXPECT_EQ(x.col, y.col);
        EXPECT_EQ(x.val, y.val);
    }
    else
    {
        expect_close(dense(a), dense(ref), tol);
    }
}

template <typename T>
void expect_matrix(const velquin::LocalMatrix<T>& A, const Csr<T>& ref, Format f, Backend b,
                   double tol)
{
    EXPECT_EQ(velquin::_matrix_format_names[A.GetFormat()], format_name(f));
    if(f.id == velquin::BCSR)
    {
        EXPECT_EQ(A.GetBlockDimension(), f.blockdim);
    }
    EXPECT_EQ(backend_of(A), backend_name(b));
    expect_entries(csr_of(A), ref, tol);
}

template <typename T>
void expect_vector(const velquin::LocalVector<T>& v, const std::vector<T>& values, Backend b,
                   double tol)
{
    EXPECT_EQ(backend_of(v), backend_name(b));
    expect_close(values_of(v), values, tol);
}
// The strict triangle with ones on the diagonal.
template <typename T> Csr<T> unit_triangle(const Csr<T>& strict)
{
    std::vector<T> D = dense(strict);
    for(int i = 0; i < strict.n; ++i)
    {
        D[static_cast<size_t>(i) * strict.n + i] = T(1);
    }
    return from_dense(strict.n, strict.n, D);
}

// x solves M x = b row by row, each row scaled by the size of its terms.
template <typename T>
void expect_solves(const Csr<T>& M, const std::vector<T>& x, const std::vector<T>& b, double tol)
{
    ASSERT_EQ(x.size(), static_cast<size_t>(M.m));
    ASSERT_EQ(b.size(), static_cast<size_t>(M.n));
    for(int i = 0; i < M.n; ++i)
    {
        T sum = T(0);
        T scale = T(1);
        for(int32_t k = M.row_offset[i]; k < M.row_offset[i + 1]; ++k)
        {
            const T p = M.val[k] * x[M.col[k]];
            sum += p;
            scale += T(std::abs(p));
        }
        EXPECT_LE(static_cast<double>(std::abs(sum - b[i])), tol * static_cast<double>(std::abs(scale)))
            << "in row " << i;
    }
}

} // namespace local_matrix_data
} // namespace velquin_unit
