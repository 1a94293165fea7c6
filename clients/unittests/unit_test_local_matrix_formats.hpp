// The per-format suites of the front-end matrix: one case per backend and
// storage format, each body run for float and then double.
#pragma once

#include "unit_test_local_matrix_data.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace velquin_unit
{
namespace local_matrix_data
{
// The fall-back warnings of operation are in log exactly when it is not native.
inline void expect_fallback_warning(const std::string& log, const std::string& operation,
                                    bool native)
{
    const bool warned
        = log.find("*** warning: LocalMatrix::" + operation + "() is performed") != std::string::npos;
    EXPECT_EQ(warned, !native) << operation << " logged:\n" << log;
}

// Orderings and products: shared references and checks
// (5 i + 3) mod n: a permutation of 0 .. n - 1 when 5 does not divide n.
inline std::vector<int> scrambled(int n)
{
    std::vector<int> p(n);
    for(int i = 0; i < n; ++i)
    {
        p[i] = (5 * i + 3) % n;
    }
    return p;
}

inline void expect_permutation(const std::vector<int>& perm, int n)
{
    std::vector<int> sorted = perm;
    std::sort(sorted.begin(), sorted.end());
    std::vector<int> identity(n);
    std::iota(identity.begin(), identity.end(), 0);
    EXPECT_EQ(sorted, identity) << "not a permutation of 0.." << n - 1;
}

// Unit diagonal and the second sub-diagonal with value i + 1 in row i.
template <typename T> Csr<T> two_diagonals(int n)
{
    Csr<T> A(n);
    for(int i = 0; i < n; ++i)
    {
        if(i >= 2)
        {
            A.add(i - 2, T(i + 1));
        }
        A.add(i, T(1));
        A.end_row();
    }
    return A;
}

// The reference product through dense arrays; cancelled entries are not stored.
template <typename T> Csr<T> product(const Csr<T>& A, const Csr<T>& B)
{
    return from_dense(A.n, B.m, dense_product(dense(A), dense(B), A.n, A.m, B.m));
}

// The stored columns of every row, explicit zeros included.
template <typename T> std::vector<std::set<int>> pattern_of(const Csr<T>& A)
{
    std::vector<std::set<int>> rows(A.n);
    for(int i = 0; i < A.n; ++i)
    {
        rows[i].insert(A.col.begin() + A.row_offset[i], A.col.begin() + A.row_offset[i + 1]);
    }
    return rows;
}

template <typename T> std::vector<Csr<T>> wide_and_tall()
{
    return {rectangular<T>(8, 10), rectangular<T>(12, 8)};
}

template <typename T> Csr<T> spd(int n = 12)
{
    return Tridiagonal<T>(n);
}

class local_matrix_formats : public testing::TestWithParam<std::tuple<Backend, Format>>
{
protected:
    void SetUp() override
    {
        if(backend() == Backend::Accelerator)
        {
            REQUIRE_BACKEND(Backend::Accelerator);
        }
    }

    Backend backend() const { return std::get<0>(GetParam()); }
    Format format() const { return std::get<1>(GetParam()); }
    bool is(unsigned id) const { return format().id == id; }

    bool native(const std::string& operation) const
    {
        return implements(backend(), format().id, operation);
    }

    template <typename T>
    bool native(const velquin::LocalMatrix<T>& A, const std::string& operation) const
    {
        return implements(backend(), A.GetFormat(), operation);
    }

    template <typename T> std::unique_ptr<velquin::LocalMatrix<T>> make(const Csr<T>& ref) const
    {
        return make_local_matrix<T>(backend(), ref, format());
    }

    template <typename T> std::unique_ptr<velquin::LocalMatrix<T>> empty() const
    {
        auto A = empty_local_matrix<T>(backend());
        A->ConvertTo(format().id, format().blockdim);
        return A;
    }

    template <typename T>
    std::unique_ptr<velquin::LocalVector<T>> vector_of(const std::vector<T>& v) const
    {
        return make_local_vector<T>(backend(), v);
    }

    template <typename T>
    void expect_kept(const velquin::LocalMatrix<T>& A, const Csr<T>& ref, double tol) const
    {
        expect_matrix(A, ref, format(), backend(), tol);
    }

    template <typename T>
    void expect_kept_or_csr(const velquin::LocalMatrix<T>& A, const Csr<T>& ref,
                            const std::string& log) const
    {
        if(A.GetFormat() == format().id)
        {
            expect_kept(A, ref, 0.0);
            return;
        }
        expect_matrix(A, ref, csr_format, backend(), 0.0);
        EXPECT_NE(log.find("Matrix conversion to " + format_name(format())
                           + " failed, falling back to CSR format"),
                  std::string::npos)
            << log;
    }
};

class local_matrix_data_ptr : public local_matrix_formats
{
};

using float_and_double = testing::Types<float, double>;
} // namespace local_matrix_data
} // namespace velquin_unit
