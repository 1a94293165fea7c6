// Reference data and algorithms of the kit: the reference CSR matrix and its
// builders, dense forms and transforms, the comparisons on reference and host
// CSR matrices, the dense reference factorizations, the capability table and
// the bridges between reference matrices and backend matrices.
#pragma once

#include "unit_test_types.hpp"

#include "base/base_matrix.hpp"
#include "base/host/host_matrix_coo.hpp"
#include "base/host/host_matrix_csr.hpp"
#include "base/matrix_formats.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace velquin_unit
{
// Right-hand side of the multigrid tests: -1.5, -0.5, 0.5, 1.5, repeated.
template <typename T> std::vector<T> rhs(int n)
{
    std::vector<T> b(n);
    for(int i = 0; i < n; ++i)
    {
        b[i] = static_cast<T>(i % 4) + static_cast<T>(-1.5);
    }
    return b;
}

// ---------------------------------------------------------------------------
// Format names

// The plain format name ("BCSR", "CSR", ...).
inline std::string format_name(Format f)
{
    return f.id < 8 ? velquin::_matrix_format_names[f.id] : "format " + std::to_string(f.id);
}

// Name generator of the suites over (backend, format): BCSR carries its block
// dimension, "Accelerator_BCSR2"; other formats do not, "Host_ELL".
inline std::string
backend_format_name(const testing::TestParamInfo<std::tuple<Backend, Format>>& info)
{
    const Format f = std::get<1>(info.param);
    std::string name = backend_name(std::get<0>(info.param)) + "_" + format_name(f);
    if(f.id == velquin::BCSR)
    {
        name += std::to_string(f.blockdim);
    }
    return name;
}

// ---------------------------------------------------------------------------
// The reference CSR matrix

// Deterministic values of widely different magnitudes (powers of two in
// [-span, span]), so that a sum taken in another order differs in its last
// bits; a complex value takes two in a row.
struct SpreadValues
{
    uint32_t state;
    int      span;

    SpreadValues(uint32_t seed, int span_)
        : state(seed)
        , span(span_)
    {
    }

    uint32_t next()
    {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }

    double real()
    {
        const double unit = static_cast<double>(next() % 20001u) / 10000.0 - 1.0;
        return std::ldexp(unit == 0.0 ? 0.5 : unit,
                          static_cast<int>(next() % static_cast<uint32_t>(2 * span + 1)) - span);
    }

    template <typename T> T value()
    {
        if constexpr(std::is_floating_point<T>::value)
        {
            return T(real());
        }
        else
        {
            using R = typename T::value_type;
            const R re = R(real());
            return T(re, R(real()));
        }
    }
};

template <typename T> struct Csr
{
    int n;
    int m;
    std::vector<int32_t> row_offset;
    std::vector<int32_t> col;
    std::vector<T> val;

    // A negative m makes the matrix square.
    explicit Csr(int n, int m = -1) : n(n), m(m < 0 ? n : m), row_offset{0} {}

    // Appends an entry to the row under construction, unchecked.
    void add(int j, T v)
    {
        col.push_back(j);
        val.push_back(v);
    }

    void end_row() { row_offset.push_back(static_cast<int32_t>(col.size())); }

    int64_t nnz() const { return static_cast<int64_t>(col.size()); }

    // A library host CSR matrix holding these arrays exactly as they are.
    std::unique_ptr<velquin::HostMatrixCSR<T>> host_csr() const
    {
        auto A = std::make_unique<velquin::HostMatrixCSR<T>>(descriptor());
        A->AllocateCSR(nnz(), n, m);
        A->CopyFromCSR(row_offset.data(), col.data(), val.data());
        return A;
    }

    // y = A x, accumulated in storage order.
    std::vector<T> apply(const std::vector<T>& x) const
    {
        std::vector<T> y(n, T(0));
        for(int i = 0; i < n; ++i)
        {
            for(int32_t k = row_offset[i]; k < row_offset[i + 1]; ++k)
            {
                y[i] += val[k] * x[col[k]];
            }
        }
        return y;
    }
};

// A reference matrix of n rows and m columns without entries.
template <typename T> Csr<T> without_entries(int n, int m)
{
    Csr<T> A(n, m);
    for(int i = 0; i < n; ++i)
    {
        A.end_row();
    }
    return A;
}

// Diagonal i + 2, off-diagonals -1.
template <typename T> struct Tridiagonal : Csr<T>
{
    explicit Tridiagonal(int n) : Csr<T>(n)
    {
        for(int i = 0; i < n; ++i)
        {
            for(int j = i - 1; j <= i + 1; ++j)
            {
                if(j >= 0 && j < n)
                {
                    this->add(j, j == i ? diagonal(i) : T(-1));
                }
            }
            this->end_row();
        }
    }

    T diagonal(int i) const { return T(i + 2); }
};

// Columns i-1 .. i+2 (odd rows without i+2), entry (i, j) = 10 i + j + 1.
template <typename T> Csr<T> banded_with_gaps(int n)
{
    Csr<T> A(n);
    for(int i = 0; i < n; ++i)
    {
        for(int j = i - 1; j <= i + 2; ++j)
        {
            const bool inside = j >= 0 && j < n;
            const bool gap = (i % 2 == 1) && j == i + 2;
            if(inside && !gap)
            {
                A.add(j, T(10 * i + j + 1));
            }
        }
        A.end_row();
    }
    return A;
}

// n x n, rows k holding columns max(0, k - w) .. min(n - 1, k + w): diagonal
// k % 9 + 100, off-diagonal (2 j + k) % 5 + 1 at column j.
template <typename T> Csr<T> band(int n, int w)
{
    Csr<T> A(n);
    for(int k = 0; k < n; ++k)
    {
        for(int j = std::max(0, k - w); j <= std::min(n - 1, k + w); ++j)
        {
            A.add(j, j == k ? T(k % 9 + 100) : T((2 * j + k) % 5 + 1));
        }
        A.end_row();
    }
    return A;
}

// Rows 0 and n-1 full, the others only their diagonal; entry (i, j) = i + j + 1.
template <typename T> Csr<T> arrow(int n)
{
    Csr<T> A(n);
    for(int i = 0; i < n; ++i)
    {
        for(int j = 0; j < n; ++j)
        {
            if(i == 0 || i == n - 1 || j == i)
            {
                A.add(j, T(i + j + 1));
            }
        }
        A.end_row();
    }
    return A;
}

// The five-point Laplacian (4 on the diagonal, -1 to each grid neighbour) of
// an m x m grid in natural order.
template <typename T> Csr<T> five_point(int m)
{
    Csr<T> A(m * m);
    for(int i = 0; i < m * m; ++i)
    {
        const int row = i / m;
        const int col = i % m;
        const std::vector<std::pair<bool, int>> entries = {{row > 0, i - m},
                                                           {col > 0, i - 1},
                                                           {true, i},
                                                           {col < m - 1, i + 1},
                                                           {row < m - 1, i + m}};
        for(const auto& [present, j] : entries)
        {
            if(present)
            {
                A.add(j, j == i ? T(4) : T(-1));
            }
        }
        A.end_row();
    }
    return A;
}

// The named test matrices of a format; DIA and ELL cannot hold the arrow.
// The tall band spans more than one 256-row block of the blocked products
// and ends inside the second one.
template <typename T> std::vector<std::pair<std::string, Csr<T>>> matrices(Format f)
{
    std::vector<std::pair<std::string, Csr<T>>> list;
    list.emplace_back("tridiagonal", Tridiagonal<T>(12));
    list.emplace_back("banded with gaps", banded_with_gaps<T>(12));
    list.emplace_back("banded with gaps, 300 rows", banded_with_gaps<T>(300));
    if(f.id != velquin::DIA && f.id != velquin::ELL)
    {
        list.emplace_back("arrow", arrow<T>(12));
    }
    return list;
}

// ---------------------------------------------------------------------------
// Dense forms and transforms

template <typename T> bool is_zero_value(const T& v)
{
    return v == T(0);
}

// Row-major n x m values; entries stored twice add up.
template <typename T> std::vector<T> dense(const Csr<T>& A)
{
    std::vector<T> D(static_cast<size_t>(A.n) * A.m, T(0));
    for(int i = 0; i < A.n; ++i)
    {
        for(int32_t k = A.row_offset[i]; k < A.row_offset[i + 1]; ++k)
        {
            D[static_cast<size_t>(i) * A.m + A.col[k]] += A.val[k];
        }
    }
    return D;
}

// The non-zero values of a row-major array; a NaN counts as non-zero.
template <typename T> Csr<T> from_dense(int n, int m, const std::vector<T>& D)
{
    Csr<T> A(n, m);
    for(int i = 0; i < n; ++i)
    {
        for(int j = 0; j < m; ++j)
        {
            const T v = D[static_cast<size_t>(i) * m + j];
            if(!is_zero_value(v))
            {
                A.add(j, v);
            }
        }
        A.end_row();
    }
    return A;
}

// Row-major occupancy; stored zeros count as present.
template <typename T> std::vector<bool> pattern(const Csr<T>& A)
{
    std::vector<bool> P(static_cast<size_t>(A.n) * A.m, false);
    for(int i = 0; i < A.n; ++i)
    {
        for(int32_t k = A.row_offset[i]; k < A.row_offset[i + 1]; ++k)
        {
            P[static_cast<size_t>(i) * A.m + A.col[k]] = true;
        }
    }
    return P;
}

// The value 1 wherever in_pattern(i, j) holds.
template <typename T> Csr<T> pattern_of(int n, const std::function<bool(int, int)>& in_pattern)
{
    Csr<T> P(n, -1);
    for(int i = 0; i < n; ++i)
    {
        for(int j = 0; j < n; ++j)
        {
            if(in_pattern(i, j))
            {
                P.add(j, T(1));
            }
        }
        P.end_row();
    }
    return P;
}

// The pattern of A A, following the values: a stored zero connects nothing.
template <typename T> Csr<T> squared_pattern(const Csr<T>& A)
{
    const int n = A.n;
    const std::vector<T> D = dense(A);
    return pattern_of<T>(n,
                         [&](int i, int j)
                         {
                             for(int k = 0; k < n; ++k)
                             {
                                 if(D[i * n + k] != T(0) && D[k * n + j] != T(0))
                                 {
                                     return true;
                                 }
                             }
                             return false;
                         });
}

// A transposed through a dense copy: zeros dropped, no conjugation.
template <typename T> Csr<T> transposed(const Csr<T>& A)
{
    const std::vector<T> D = dense(A);
    std::vector<T> Dt(D.size(), T(0));
    for(int i = 0; i < A.n; ++i)
    {
        for(int j = 0; j < A.m; ++j)
        {
            Dt[static_cast<size_t>(j) * A.n + i] = D[static_cast<size_t>(i) * A.m + j];
        }
    }
    return from_dense(A.m, A.n, Dt);
}

// Entry (i, j) moved to (perm[i], perm[j]); rows ascending, stored zeros kept.
// A perm that is no permutation of 0 .. A.n - 1 is reported and gives a
// square matrix without entries, so that it is never used as an index.
template <typename T> Csr<T> permuted(const Csr<T>& A, const std::vector<int>& perm)
{
    std::vector<int> sorted = perm;
    std::sort(sorted.begin(), sorted.end());
    for(size_t i = 0; i < sorted.size(); ++i)
    {
        if(sorted[i] != static_cast<int>(i))
        {
            sorted.clear();
            break;
        }
    }
    if((A.n != A.m) || (sorted.size() != static_cast<size_t>(A.n)))
    {
        ADD_FAILURE() << "permuted: not a permutation of the rows of a square matrix";
        return Csr<T>(A.n);
    }
    const size_t n = A.n;
    std::vector<T> D(n * n, T(0));
    std::vector<bool> P(n * n, false);
    for(int i = 0; i < A.n; ++i)
    {
        for(int32_t k = A.row_offset[i]; k < A.row_offset[i + 1]; ++k)
        {
            const size_t at = static_cast<size_t>(perm[i]) * n + perm[A.col[k]];
            D[at] = A.val[k];
            P[at] = true;
        }
    }
    Csr<T> B(A.n);
    for(size_t r = 0; r < n; ++r)
    {
        for(size_t c = 0; c < n; ++c)
        {
            if(P[r * n + c])
            {
                B.add(static_cast<int>(c), D[r * n + c]);
            }
        }
        B.end_row();
    }
    return B;
}

// The entries (i, j, v) of A for which keep(i, j, v), in source order.
template <typename T, typename Pred> Csr<T> filtered(const Csr<T>& A, Pred keep)
{
    Csr<T> B(A.n, A.m);
    for(int i = 0; i < A.n; ++i)
    {
        for(int32_t k = A.row_offset[i]; k < A.row_offset[i + 1]; ++k)
        {
            if(keep(i, A.col[k], A.val[k]))
            {
                B.add(A.col[k], A.val[k]);
            }
        }
        B.end_row();
    }
    return B;
}

// A with the (column, value) pairs of every row reversed; row offsets kept.
// Sorted input comes out unsorted: code that searches a row cannot assume
// sorted columns.
template <typename T> Csr<T> unsorted(Csr<T> A)
{
    for(int i = 0; i < A.n; ++i)
    {
        std::reverse(A.col.begin() + A.row_offset[i], A.col.begin() + A.row_offset[i + 1]);
        std::reverse(A.val.begin() + A.row_offset[i], A.val.begin() + A.row_offset[i + 1]);
    }
    return A;
}

// n x m with per_row entries a row, stored in no column order; row `empty`
// (if any) holds nothing. Without repeats a row's columns are distinct (so
// per_row <= m); with repeats every third entry of a row names the column of
// the entry two before it again.
template <typename T>
Csr<T> scattered(int n, int m, int per_row, bool repeats, int empty, SpreadValues& v)
{
    Csr<T> A(n, m);
    std::vector<int> cols(static_cast<size_t>(m));
    for(int i = 0; i < n; ++i)
    {
        if(i != empty)
        {
            // A partial shuffle: the first `distinct` columns are this row's.
            std::iota(cols.begin(), cols.end(), 0);
            int distinct = 0;
            for(int k = 0; k < per_row; ++k)
            {
                int j = 0;
                if(repeats && k % 3 == 2)
                {
                    j = A.col[A.col.size() - 2];
                }
                else
                {
                    std::swap(cols[distinct],
                              cols[distinct + v.next() % static_cast<uint32_t>(m - distinct)]);
                    j = cols[distinct++];
                }
                A.add(j, v.template value<T>());
            }
        }
        A.end_row();
    }
    return A;
}

// A with every value v at (i, j) replaced by f(i, j, v); pattern and order kept.
template <typename T, typename F> Csr<T> transformed(Csr<T> A, F f)
{
    for(int i = 0; i < A.n; ++i)
    {
        for(int32_t k = A.row_offset[i]; k < A.row_offset[i + 1]; ++k)
        {
            A.val[k] = f(i, A.col[k], A.val[k]);
        }
    }
    return A;
}

// Row-major n x m product of an n x k and a k x m array, in the order i, l, j.
template <typename T>
std::vector<T> dense_product(const std::vector<T>& a, const std::vector<T>& b, int n, int k, int m)
{
    std::vector<T> c(static_cast<size_t>(n) * m, T(0));
    for(int i = 0; i < n; ++i)
    {
        for(int l = 0; l < k; ++l)
        {
            for(int j = 0; j < m; ++j)
            {
                c[static_cast<size_t>(i) * m + j] =
                    c[static_cast<size_t>(i) * m + j] +
                    a[static_cast<size_t>(i) * k + l] * b[static_cast<size_t>(l) * m + j];
            }
        }
    }
    return c;
}

// The largest |column - row| of a stored entry; 0 without entries.
template <typename T> int bandwidth(const Csr<T>& A)
{
    int w = 0;
    for(int i = 0; i < A.n; ++i)
    {
        for(int32_t k = A.row_offset[i]; k < A.row_offset[i + 1]; ++k)
        {
            w = std::max(w, std::abs(A.col[k] - i));
        }
    }
    return w;
}

// ---------------------------------------------------------------------------
// Comparisons on reference and host CSR matrices

// Same structure, entry for entry, and values near.
template <typename T> void expect_near(const Csr<T>& A, const Csr<T>& ref, double tol)
{
    ASSERT_EQ(A.n, ref.n);
    ASSERT_EQ(A.m, ref.m);
    EXPECT_EQ(A.row_offset, ref.row_offset);
    EXPECT_EQ(A.col, ref.col);
    expect_near(A.val, ref.val, tol);
}

// Exact comparison of a library host CSR matrix with a reference; with
// zero_fill, stored zeros of the library matrix are dropped first.
template <typename T>
void expect_csr_eq(const velquin::HostMatrixCSR<T>& A, const Csr<T>& ref, bool zero_fill)
{
    ASSERT_EQ(A.GetM(), ref.n);
    ASSERT_EQ(A.GetN(), ref.m);
    if(!zero_fill)
    {
        ASSERT_EQ(A.GetNnz(), ref.nnz());
    }

    std::vector<int32_t> row_offset(ref.n + 1, 0);
    std::vector<int32_t> col(A.GetNnz(), 0);
    std::vector<T> val(A.GetNnz(), T(0));
    A.CopyToCSR(row_offset.data(), col.data(), val.data());

    Csr<T> result(ref.n, ref.m);
    for(int i = 0; i < ref.n; ++i)
    {
        for(int32_t k = row_offset[i]; k < row_offset[i + 1]; ++k)
        {
            if(zero_fill && is_zero_value(val[k]))
            {
                continue;
            }
            result.add(col[k], val[k]);
        }
        result.end_row();
    }
    EXPECT_EQ(result.row_offset, ref.row_offset);
    EXPECT_EQ(result.col, ref.col);
    EXPECT_EQ(result.val, ref.val);
}

// ---------------------------------------------------------------------------
// Dense reference factorizations and triangular solves

// The conjugate of the factor of row j in IC(0); the kit's conj_of.
template <typename T> T conj_entry(const T& v)
{
    return conj_of(v);
}

// A's pattern widened to whole blockdim x blockdim blocks, explicit zeros
// added: the pattern a block format factorizes on. Blocks on the bottom and
// right edges are partial when blockdim does not divide n.
template <typename T> Csr<T> blocked(const Csr<T>& A, int blockdim)
{
    const int n = A.n;
    const int nb = (n + blockdim - 1) / blockdim;
    std::vector<bool> flag(static_cast<size_t>(nb) * nb, false);
    for(int i = 0; i < n; ++i)
    {
        for(int32_t k = A.row_offset[i]; k < A.row_offset[i + 1]; ++k)
        {
            flag[static_cast<size_t>(i / blockdim) * nb + A.col[k] / blockdim] = true;
        }
    }
    const std::vector<T> D = dense(A);
    Csr<T> B(n, n);
    for(int i = 0; i < n; ++i)
    {
        for(int j = 0; j < n; ++j)
        {
            if(flag[static_cast<size_t>(i / blockdim) * nb + j / blockdim])
            {
                B.add(j, D[static_cast<size_t>(i) * n + j]);
            }
        }
        B.end_row();
    }
    return B;
}

// ILU(0) in i-k-j order on A's pattern: L without its unit diagonal below,
// U on and above the diagonal, 0 outside the pattern.
template <typename T> std::vector<T> ilu0_dense(const Csr<T>& A)
{
    const size_t n = A.n;
    std::vector<T> D = dense(A);
    const std::vector<bool> P = pattern(A);
    for(size_t i = 0; i < n; ++i)
    {
        for(size_t k = 0; k < i; ++k)
        {
            if(!P[i * n + k])
            {
                continue;
            }
            D[i * n + k] = D[i * n + k] / D[k * n + k];
            for(size_t j = k + 1; j < n; ++j)
            {
                if(P[i * n + j])
                {
                    const T update = D[i * n + k] * D[k * n + j];
                    D[i * n + j] = D[i * n + j] - update;
                }
            }
        }
    }
    return D;
}

// IC(0) of the lower triangle of A read as a symmetric (Hermitian) matrix.
template <typename T> std::vector<T> ic0_dense(const Csr<T>& A)
{
    const size_t n = A.n;
    const std::vector<T> D = dense(A);
    const std::vector<bool> P = pattern(A);
    std::vector<T> L(n * n, T(0));
    for(size_t i = 0; i < n; ++i)
    {
        for(size_t j = 0; j <= i; ++j)
        {
            if(!P[i * n + j])
            {
                continue;
            }
            T sum = D[i * n + j];
            for(size_t k = 0; k < j; ++k)
            {
                sum = sum - L[i * n + k] * conj_entry(L[j * n + k]);
            }
            L[i * n + j] = (j == i) ? std::sqrt(sum) : sum / L[j * n + j];
        }
    }
    return L;
}

// Forward substitution with the lower triangle of the row-major n x n D.
template <typename T>
std::vector<T> lower_solve(const std::vector<T>& D, int n, std::vector<T> b, bool unit)
{
    for(int i = 0; i < n; ++i)
    {
        for(int j = 0; j < i; ++j)
        {
            b[i] = b[i] - D[static_cast<size_t>(i) * n + j] * b[j];
        }
        if(!unit)
        {
            b[i] = b[i] / D[static_cast<size_t>(i) * n + i];
        }
    }
    return b;
}

// Back substitution with the upper triangle of the row-major n x n D.
template <typename T>
std::vector<T> upper_solve(const std::vector<T>& D, int n, std::vector<T> b, bool unit)
{
    for(int i = n - 1; i >= 0; --i)
    {
        for(int j = i + 1; j < n; ++j)
        {
            b[i] = b[i] - D[static_cast<size_t>(i) * n + j] * b[j];
        }
        if(!unit)
        {
            b[i] = b[i] / D[static_cast<size_t>(i) * n + i];
        }
    }
    return b;
}

// ---------------------------------------------------------------------------
// Capability table: the formats that implement a backend operation natively

inline bool implements(Backend b, unsigned format, const std::string& operation)
{
    struct Formats
    {
        std::vector<unsigned> host;
        std::vector<unsigned> accelerator;
    };

    static const std::map<std::string, Formats> table = []
    {
        using namespace velquin;
        const std::vector<unsigned> all = {CSR, COO, ELL, DIA, HYB, MCSR, BCSR, DENSE};
        const Formats values{{CSR, COO}, {CSR}};
        const Formats order{{CSR, COO}, {CSR, COO}};
        const Formats csr_host_only{{CSR}, {}};
        const Formats dense_host_only{{DENSE}, {}};

        return std::map<std::string, Formats>{
            {"ConvertFromCSR", {all, {CSR, COO, ELL, DIA, HYB, BCSR, DENSE}}},
            {"ConvertToCSR", {all, {CSR, COO, ELL, BCSR, DENSE}}},
            {"ExtractDiagonal", {{CSR}, {CSR}}},
            {"Scale", values},
            {"ScaleDiagonal", values},
            {"ScaleOffDiagonal", values},
            {"AddScalar", values},
            {"AddScalarDiagonal", values},
            {"AddScalarOffDiagonal", values},
            {"Permute", order},
            {"PermuteBackward", {{COO}, {COO}}},
            {"Sort", order},
            {"ILU0Factorize", {{CSR, MCSR}, {CSR, BCSR}}},
            {"LUSolve", {{CSR, MCSR, DENSE}, {CSR, BCSR}}},
            {"LSolve", {{CSR}, {CSR, BCSR}}},
            {"USolve", {{CSR}, {CSR, BCSR}}},
            {"LLSolve", {{CSR}, {CSR, BCSR}}},
            {"LUFactorize", dense_host_only},
            {"QRDecompose", dense_host_only},
            {"QRSolve", dense_host_only},
            {"Invert", dense_host_only},
            {"Householder", dense_host_only},
            {"Gershgorin", csr_host_only},
            {"ReplaceRowVector", {{CSR, DENSE}, {DENSE}}},
            {"ILUTFactorize", csr_host_only},
            {"ILUpFactorizeNumeric", csr_host_only},
            {"CMK", csr_host_only},
            {"RCMK", csr_host_only},
            {"ConnectivityOrder", csr_host_only},
            {"ZeroBlockPermutation", csr_host_only},
            {"SymbolicPower", csr_host_only},
            {"SymbolicMatMatMult", csr_host_only},
            {"CreateFromMap", csr_host_only},
            {"Key", csr_host_only},
            {"ReadFileCSR", csr_host_only},
            {"WriteFileCSR", csr_host_only},
            {"ReadFileLXIO", {all, {}}},
            {"WriteFileLXIO", {all, {}}},
        };
    }();

    const auto entry = table.find(operation);
    if(entry == table.end())
    {
        ADD_FAILURE() << "no capability entry for " << operation;
        return false;
    }
    const std::vector<unsigned>& formats =
        b == Backend::Host ? entry->second.host : entry->second.accelerator;
    return std::find(formats.begin(), formats.end(), format) != formats.end();
}

// The skip message of a test whose operation f does not implement natively
// on b; the fallback test covers that case.
inline std::string not_implemented(const std::string& operation, Backend b, Format f)
{
    return operation + " is not implemented for " + backend_name(b) + " " +
           velquin::_matrix_format_names[f.id] + ", see the fallback test";
}

// ---------------------------------------------------------------------------
// Backend matrices from reference matrices and back

template <typename T> std::unique_ptr<velquin::BaseMatrix<T>> empty_matrix(Backend b, Format f)
{
    if(b == Backend::Host)
    {
        return std::unique_ptr<velquin::BaseMatrix<T>>(
            velquin::_velquin_init_base_host_matrix<T>(descriptor(), f.id, f.blockdim));
    }
    return std::unique_ptr<velquin::BaseMatrix<T>>(
        velquin::_velquin_init_base_backend_matrix<T>(descriptor(), f.id, f.blockdim));
}

template <typename T> std::unique_ptr<velquin::HostMatrix<T>> empty_host_matrix(Format f)
{
    return std::unique_ptr<velquin::HostMatrix<T>>(
        velquin::_velquin_init_base_host_matrix<T>(descriptor(), f.id, f.blockdim));
}

// The matrix of csr in format f on backend b; *out is changed only on success.
template <typename T>
testing::AssertionResult try_make_matrix(Backend b, Format f, const velquin::HostMatrixCSR<T>& csr,
                                         std::unique_ptr<velquin::BaseMatrix<T>>* out)
{
    const std::string name = velquin::_matrix_format_names[f.id];
    std::unique_ptr<velquin::HostMatrix<T>> host = empty_host_matrix<T>(f);
    if(!host->ConvertFrom(csr))
    {
        return testing::AssertionFailure() << "host conversion from CSR to " << name << " failed";
    }
    if(b == Backend::Host)
    {
        *out = std::move(host);
        return testing::AssertionSuccess();
    }

    std::unique_ptr<velquin::AcceleratorMatrix<T>> accel(
        velquin::_velquin_init_base_backend_matrix<T>(descriptor(), f.id, f.blockdim));
    accel->CopyFromHost(*host);
    if(accel->GetMatFormat() != f.id || accel->GetNnz() != host->GetNnz())
    {
        const unsigned got = accel->GetMatFormat();
        return testing::AssertionFailure()
               << "copy of " << name << " to the accelerator has format "
               << (got < 8 ? velquin::_matrix_format_names[got] : std::to_string(got)) << " and "
               << accel->GetNnz() << " instead of " << host->GetNnz() << " non-zeros";
    }
    *out = std::move(accel);
    return testing::AssertionSuccess();
}

template <typename T>
std::unique_ptr<velquin::BaseMatrix<T>> make_matrix(Backend b, Format f,
                                                    const velquin::HostMatrixCSR<T>& csr)
{
    std::unique_ptr<velquin::BaseMatrix<T>> A;
    EXPECT_TRUE(try_make_matrix(b, f, csr, &A));
    return A;
}

// A host matrix of A's format and block dimension with A's contents.
template <typename T>
std::unique_ptr<velquin::HostMatrix<T>> host_copy(const velquin::BaseMatrix<T>& A)
{
    std::unique_ptr<velquin::HostMatrix<T>> host =
        empty_host_matrix<T>(Format{A.GetMatFormat(), A.GetMatBlockDimension()});
    const auto* accel = dynamic_cast<const velquin::AcceleratorMatrix<T>*>(&A);
    if(accel != nullptr)
    {
        accel->CopyToHost(host.get());
    }
    else
    {
        host->CopyFrom(A);
    }
    return host;
}

template <typename T>
std::unique_ptr<velquin::HostMatrixCSR<T>> host_csr_of(const velquin::BaseMatrix<T>& A)
{
    std::unique_ptr<velquin::HostMatrix<T>> host = host_copy(A);
    std::unique_ptr<velquin::HostMatrixCSR<T>> csr =
        std::make_unique<velquin::HostMatrixCSR<T>>(descriptor());
    EXPECT_TRUE(csr->ConvertFrom(*host));
    return csr;
}

// The kit's CSR of a backend matrix of any format and backend.
template <typename T> Csr<T> csr_of(const velquin::BaseMatrix<T>& A)
{
    std::unique_ptr<velquin::HostMatrixCSR<T>> host = host_csr_of(A);
    Csr<T> result(host->GetM(), host->GetN());
    result.row_offset.assign(static_cast<size_t>(host->GetM()) + 1, 0);
    result.col.assign(host->GetNnz(), 0);
    result.val.assign(host->GetNnz(), T(0));
    host->CopyToCSR(result.row_offset.data(), result.col.data(), result.val.data());
    return result;
}

// Format and entries of a backend matrix against ref, exactly.
template <typename T> void expect_matrix(const velquin::BaseMatrix<T>& A, Format f, const Csr<T>& ref)
{
    EXPECT_EQ(A.GetMatFormat(), f.id);
    expect_csr_eq(*host_csr_of(A), ref, f.id == velquin::BCSR);
}

// Operands of the product checks, exact in every value type: i - 3, and
// -2, 1, -3, 0, 3, -1, 2 repeated.
template <typename T> std::vector<T> ramp(int n)
{
    std::vector<T> v(n);
    for(int i = 0; i < n; ++i)
    {
        v[i] = T(i - 3);
    }
    return v;
}

template <typename T> std::vector<T> small_integers(int n)
{
    std::vector<T> v(n);
    for(int i = 0; i < n; ++i)
    {
        v[i] = T((3 * i + 1) % 7 - 3);
    }
    return v;
}

// The reference y + alpha (A x).
template <typename T>
std::vector<T> apply_add(const Csr<T>& A, const std::vector<T>& x, T alpha, std::vector<T> y)
{
    const std::vector<T> Ax = A.apply(x);
    for(size_t i = 0; i < y.size(); ++i)
    {
        y[i] = alpha * Ax[i] + y[i];
    }
    return y;
}
// ---------------------------------------------------------------------------
// COO entry lists: (row, column, value) in storage order

template <typename T> using Entries = std::vector<std::tuple<int32_t, int32_t, T>>;

// The entries of a COO matrix of either backend, in storage order.
template <typename T> Entries<T> coo_entries(const velquin::BaseMatrix<T>& A)
{
    std::unique_ptr<velquin::HostMatrix<T>> host = host_copy(A);
    const velquin::HostMatrixCOO<T>* coo =
        dynamic_cast<const velquin::HostMatrixCOO<T>*>(host.get());
    EXPECT_NE(coo, nullptr);
    if(coo == nullptr)
    {
        return {};
    }

    const int64_t nnz = coo->GetNnz();
    std::vector<int32_t> row(nnz, 0);
    std::vector<int32_t> col(nnz, 0);
    std::vector<T> val(nnz, T(0));
    coo->CopyToCOO(row.data(), col.data(), val.data());

    Entries<T> entries;
    for(int64_t k = 0; k < nnz; ++k)
    {
        entries.emplace_back(row[k], col[k], val[k]);
    }
    return entries;
}

template <typename T> Entries<T> entries_of(const Csr<T>& ref)
{
    Entries<T> entries;
    for(int i = 0; i < ref.n; ++i)
    {
        for(int32_t k = ref.row_offset[i]; k < ref.row_offset[i + 1]; ++k)
        {
            entries.emplace_back(i, ref.col[k], ref.val[k]);
        }
    }
    return entries;
}

} // namespace velquin_unit
