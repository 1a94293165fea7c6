// The preconditioner tests' shared part: the typed fixture, the driver that
// applies a preconditioner once, the reference matrices and the dense
// references of every preconditioner the tests build.
#pragma once

#include "unit_test_amg_reference.hpp"
#include "unit_test_common.hpp"
#include "unit_test_local.hpp"
#include "unit_test_local_matrix.hpp"
#include "unit_test_reference.hpp"

#include "base/local_matrix.hpp"
#include "base/local_vector.hpp"
#include "solvers/preconditioners/preconditioner.hpp"
#include "solvers/preconditioners/preconditioner_ai.hpp"
#include "solvers/solver.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace velquin_unit
{
// One fixture for every source of the suite: it must be the same class in all.
template <typename P>
class preconditioners : public TypedBackendTest<P>
{
public:
    using T = typename P::value_type;

    Backend backend() const
    {
        return P::backend;
    }

    std::unique_ptr<velquin::LocalMatrix<T>> make(const Csr<T>& ref, Format f = Format{velquin::CSR, 1}) const
    {
        return make_local_matrix<T>(backend(), ref, f);
    }

    // The backend a move away from the instance's own goes to.
    Backend other() const
    {
        return backend() == Backend::Host ? Backend::Accelerator : Backend::Host;
    }
};

} // namespace velquin_unit

namespace
{
using namespace velquin_unit;
// Named one by one: the file's Solver<T> is the alias below.
using velquin::AIChebyshev;
using velquin::BCSR;
using velquin::COO;
using velquin::CSR;
using velquin::DENSE;
using velquin::DIA;
using velquin::ELL;
using velquin::FSAI;
using velquin::GS;
using velquin::HYB;
using velquin::IC;
using velquin::ILU;
using velquin::ILUT;
using velquin::ItILU0;
using velquin::Jacobi;
using velquin::LocalMatrix;
using velquin::LocalVector;
using velquin::MCSR;
using velquin::SGS;
using velquin::SolverDescr;
using velquin::SPAI;
using velquin::TNS;
using velquin::TriSolverAlg_Iterative;
using velquin::VariablePreconditioner;

template <typename T>
using Matrix = LocalMatrix<T>;
template <typename T>
using Solver = velquin::Solver<LocalMatrix<T>, LocalVector<T>, T>;

using preconditioners_types = testing::Types<VQ_HA(float), VQ_HA(double)>;

// One application of the built p to r, from an output holding initial everywhere.
template <typename T>
std::vector<T> apply(Solver<T>& p, const LocalMatrix<T>& A, const std::vector<T>& r, double initial)
{
    auto in  = make_local_vector(A, r);
    auto out = make_local_vector(A, std::vector<T>(r.size(), T(initial)));
    p.Solve(*in, out.get());
    return values_of(*out);
}

// p set to the operator A and built, then applied once to r from zero.
template <typename T, typename P>
std::vector<T> build_and_apply(P& p, const LocalMatrix<T>& A, const std::vector<T>& r)
{
    p.SetOperator(A);
    p.Build();
    return apply<T>(p, A, r, 0);
}

// Diagonal 8, 9, 10, ...; sub-diagonal -2, super-diagonal -3; even rows also
// couple to column (i + 3) mod n.
template <typename T>
Csr<T> nonsymmetric(int n)
{
    Csr<T> A(n);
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
            double v = j == i ? 8 + i % 3 : (j < i ? -1 - (i + j) % 2 : -2 - (i + j) % 2);
            A.add(j, T(v));
        }
        A.end_row();
    }
    return A;
}

// Symmetric, strictly diagonally dominant, on the symmetrised pattern of nonsymmetric(n).
template <typename T>
Csr<T> spd(int n)
{
    const std::vector<T> D = dense(nonsymmetric<T>(n));
    std::vector<T>       S(static_cast<size_t>(n) * n, T(0));
    for(int i = 0; i < n; ++i)
    {
        for(int j = 0; j < n; ++j)
        {
            if(i != j && (D[i * n + j] != T(0) || D[j * n + i] != T(0)))
            {
                S[i * n + j] = T(-1) - T((i + j) % 2);
            }
        }
        S[i * n + i] = T(10 + i % 3);
    }
    return from_dense(n, n, S);
}

// Gaussian elimination with partial pivoting (the topmost largest row wins).
template <typename T>
std::vector<T> dense_solve(std::vector<T> M, int n, std::vector<T> b)
{
    for(int k = 0; k < n; ++k)
    {
        int p = k;
        for(int i = k + 1; i < n; ++i)
        {
            if(std::abs(M[i * n + k]) > std::abs(M[p * n + k]))
            {
                p = i;
            }
        }
        for(int j = 0; j < n; ++j)
        {
            std::swap(M[k * n + j], M[p * n + j]);
        }
        std::swap(b[k], b[p]);
        for(int i = k + 1; i < n; ++i)
        {
            const T f = -M[i * n + k] / M[k * n + k];
            for(int j = k; j < n; ++j)
            {
                M[i * n + j] = M[i * n + j] + f * M[k * n + j];
            }
            b[i] = b[i] + f * b[k];
        }
    }
    return upper_solve(M, n, b, false);
}

template <typename T>
std::vector<T> exact_solve(const Csr<T>& A, const std::vector<T>& r)
{
    return dense_solve(dense(A), A.n, r);
}

template <typename T>
std::vector<T> diagonal(const std::vector<T>& D, int n)
{
    std::vector<T> d(n);
    for(int i = 0; i < n; ++i)
    {
        d[i] = D[i * n + i];
    }
    return d;
}

template <typename T>
std::vector<T> pointwise(const std::vector<T>& a, const std::vector<T>& b)
{
    std::vector<T> c(a.size());
    for(size_t i = 0; i < a.size(); ++i)
    {
        c[i] = a[i] * b[i];
    }
    return c;
}

template <typename T>
std::vector<T> inverted(std::vector<T> d)
{
    for(T& v : d)
    {
        v = T(1) / v;
    }
    return d;
}

template <typename T>
std::vector<T> dense_apply(const std::vector<T>& M, int n, const std::vector<T>& x)
{
    std::vector<T> y(n, T(0));
    for(int i = 0; i < n; ++i)
    {
        for(int j = 0; j < n; ++j)
        {
            y[i] += M[i * n + j] * x[j];
        }
    }
    return y;
}

template <typename T>
std::vector<T> dense_transpose(const std::vector<T>& M, int n)
{
    std::vector<T> t(M.size());
    for(int i = 0; i < n; ++i)
    {
        for(int j = 0; j < n; ++j)
        {
            t[j * n + i] = M[i * n + j];
        }
    }
    return t;
}

// The largest |a[i] - b[i]|; a NaN difference does not raise it.
template <typename T>
double max_difference(const std::vector<T>& a, const std::vector<T>& b)
{
    double d = 0.0;
    for(size_t i = 0; i < a.size(); ++i)
    {
        const T diff = a[i] - b[i];
        d            = std::max(d, static_cast<double>(std::abs(diff)));
    }
    return d;
}

// The matrix first, then the preconditioner (or solver) that refers to it.
template <typename T, typename S>
void move(Backend to, S& p, LocalMatrix<T>& A)
{
    if(to == Backend::Host)
    {
        A.MoveToHost();
        p.MoveToHost();
    }
    else
    {
        A.MoveToAccelerator();
        p.MoveToAccelerator();
    }
}

// New values for A's pattern from host arrays. Raw arrays are in the memory of
// the matrix's side, so a matrix on the accelerator takes them on the host
// and goes back; it stays the same object.
template <typename T>
void copy_values(LocalMatrix<T>& A, const Csr<T>& values)
{
    const bool accel = on_accelerator(A);
    if(accel)
    {
        A.MoveToHost();
    }
    A.CopyFromCSR(values.row_offset.data(), values.col.data(), values.val.data());
    if(accel)
    {
        A.MoveToAccelerator();
    }
}

// ---------------------------------------------------------------------------
// Point and sweep references

template <typename T>
std::vector<T> jacobi(const Csr<T>& A, const std::vector<T>& r)
{
    return pointwise(inverted(diagonal(dense(A), A.n)), r);
}

template <typename T>
std::vector<T> gauss_seidel(const Csr<T>& A, const std::vector<T>& r)
{
    return lower_solve(dense(A), A.n, r, false);
}

template <typename T>
std::vector<T> symmetric_gauss_seidel(const Csr<T>& A, const std::vector<T>& r)
{
    const std::vector<T> M = dense(A);
    return upper_solve(M, A.n, pointwise(diagonal(M, A.n), lower_solve(M, A.n, r, false)), false);
}

// ---------------------------------------------------------------------------
// Incomplete LU references

// U^-1 (L^-1 r) with L (unit diagonal) and U held in one matrix.
template <typename T>
std::vector<T> lu_solve(const Csr<T>& LU, const std::vector<T>& r)
{
    const std::vector<T> D = dense(LU);
    return upper_solve(D, LU.n, lower_solve(D, LU.n, r, true), false);
}

// ILU(p) by levels of fill from level 0 on the positions of P (row-major
// occupancy, n x n).
template <typename T>
Csr<T> ilu_levels(const Csr<T>& A, int p, const std::vector<bool>& P)
{
    const int      n   = A.n;
    const int      inf = 1048576;
    std::vector<T> D   = dense(A);
    std::vector<int> lev(D.size());
    for(size_t x = 0; x < D.size(); ++x)
    {
        lev[x] = P[x] ? 0 : inf;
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
                D[i * n + j]   = D[i * n + j] - D[i * n + k] * D[k * n + j];
            }
        }
        for(int j = 0; j < n; ++j)
        {
            if(lev[i * n + j] > p)
            {
                lev[i * n + j] = inf;
                D[i * n + j]   = T(0);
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

// ILU(p) by levels of fill; a stored zero counts as absent.
template <typename T>
Csr<T> ilu_levels(const Csr<T>& A, int p)
{
    const std::vector<T> D = dense(A);
    std::vector<bool>    P(D.size());
    for(size_t x = 0; x < D.size(); ++x)
    {
        P[x] = D[x] != T(0);
    }
    return ilu_levels(A, p, P);
}

// The structural pattern of A^p.
template <typename T>
std::vector<bool> power_pattern(const Csr<T>& A, int p)
{
    const int               n      = A.n;
    const std::vector<bool> base   = pattern(A);
    std::vector<bool>       result = base;
    for(int q = 1; q < p; ++q)
    {
        std::vector<bool> next(base.size(), false);
        for(int i = 0; i < n; ++i)
        {
            for(int k = 0; k < n; ++k)
            {
                if(result[i * n + k])
                {
                    for(int j = 0; j < n; ++j)
                    {
                        next[i * n + j] = next[i * n + j] || base[k * n + j];
                    }
                }
            }
        }
        result = next;
    }
    return result;
}

// ILU restricted to the pattern P; every position of P is stored.
template <typename T>
Csr<T> ilu_on_pattern(const Csr<T>& A, const std::vector<bool>& P)
{
    const int      n = A.n;
    std::vector<T> D = dense(A);
    for(int i = 1; i < n; ++i)
    {
        for(int k = 0; k < i; ++k)
        {
            if(!P[i * n + k])
            {
                continue;
            }
            D[i * n + k] = D[i * n + k] / D[k * n + k];
            for(int j = k + 1; j < n; ++j)
            {
                if(P[i * n + j])
                {
                    D[i * n + j] = D[i * n + j] - D[i * n + k] * D[k * n + j];
                }
            }
        }
    }
    Csr<T> F(n);
    for(int i = 0; i < n; ++i)
    {
        for(int j = 0; j < n; ++j)
        {
            if(P[i * n + j])
            {
                F.add(j, D[i * n + j]);
            }
        }
        F.end_row();
    }
    return F;
}

// ---------------------------------------------------------------------------
// Incomplete Cholesky references

// IC(0) on the non-zero positions of the lower triangle.
template <typename T>
std::vector<T> ic0(const Csr<T>& A)
{
    const int            n = A.n;
    const std::vector<T> D = dense(A);
    std::vector<T>       L(D.size(), T(0));
    for(int i = 0; i < n; ++i)
    {
        T sum = T(0);
        for(int j = 0; j < i; ++j)
        {
            if(D[i * n + j] == T(0))
            {
                continue;
            }
            T local_sum = T(0);
            for(int k = 0; k < j; ++k)
            {
                local_sum += L[i * n + k] * L[j * n + k];
            }
            L[i * n + j] = (D[i * n + j] - local_sum) / L[j * n + j];
            sum          = sum + L[i * n + j] * L[i * n + j];
        }
        L[i * n + i] = std::sqrt(D[i * n + i] - sum);
    }
    return L;
}

template <typename T>
std::vector<T> cholesky_solve(const std::vector<T>& L, int n, const std::vector<T>& r)
{
    return upper_solve(dense_transpose(L, n), n, lower_solve(L, n, r, false), false);
}

// ---------------------------------------------------------------------------
// Triangular-solve descriptors and the direct cases

// The case tolerance: 1e-5 on float, 1e-11 on double.
template <typename T>
double case_tol()
{
    return std::is_same<T, float>::value ? 1e-5 : 1e-11;
}

// 100 iterations to 1e-6 (float) or 1e-15 (double).
template <typename T>
SolverDescr iterative_descriptor()
{
    SolverDescr descr;
    descr.SetTriSolverAlg(TriSolverAlg_Iterative);
    descr.SetIterativeSolverMaxIteration(100);
    descr.SetIterativeSolverTolerance(std::is_same<T, float>::value ? 1e-6 : 1e-15);
    return descr;
}

template <typename T>
std::vector<std::pair<std::string, SolverDescr>> triangular_solves()
{
    return {{"default triangular solves", SolverDescr()},
            {"iterative triangular solves", iterative_descriptor<T>()}};
}

template <typename T>
double triangular_solve_tol(const SolverDescr& descr, double direct)
{
    return descr.GetTriSolverAlg() == TriSolverAlg_Iterative ? case_tol<T>() : direct;
}

template <typename T>
struct DirectCase
{
    std::string                name;
    std::unique_ptr<Solver<T>> p;
    std::vector<T>             reference;
};

template <typename T>
std::vector<DirectCase<T>> direct_cases(const Csr<T>& A)
{
    using M = LocalMatrix<T>;
    using V = LocalVector<T>;

    const std::vector<T> r = rhs<T>(A.n);

    auto ilu = std::make_unique<ILU<M, V, T>>();
    ilu->Set(1, true);
    auto itilu0 = std::make_unique<ItILU0<M, V, T>>();
    itilu0->SetMaxIter(200);
    itilu0->SetTolerance(1e-14);
    itilu0->SetOptions(6);
    auto ilut = std::make_unique<ILUT<M, V, T>>();
    ilut->Set(0.0, A.n);

    std::vector<DirectCase<T>> cases;
    cases.push_back({"Jacobi", std::make_unique<Jacobi<M, V, T>>(), jacobi(A, r)});
    cases.push_back({"GS", std::make_unique<GS<M, V, T>>(), gauss_seidel(A, r)});
    cases.push_back({"SGS", std::make_unique<SGS<M, V, T>>(), symmetric_gauss_seidel(A, r)});
    cases.push_back({"ILU", std::move(ilu), lu_solve(ilu_levels(A, 1), r)});
    cases.push_back({"ItILU0", std::move(itilu0), lu_solve(ilu_levels(A, 0), r)});
    cases.push_back({"ILUT", std::move(ilut), exact_solve(A, r)});
    cases.push_back({"IC", std::make_unique<IC<M, V, T>>(), cholesky_solve(ic0(A), A.n, r)});
    return cases;
}

// ---------------------------------------------------------------------------
// Approximate-inverse references

// 2 x 2 blocks [4 + b % 3, 1 + b % 2; -2, 5] on the diagonal.
template <typename T>
Csr<T> block_diagonal(int blocks)
{
    Csr<T> A(2 * blocks);
    for(int b = 0; b < blocks; ++b)
    {
        A.add(2 * b, T(4 + b % 3));
        A.add(2 * b + 1, T(1 + b % 2));
        A.end_row();
        A.add(2 * b, T(-2));
        A.add(2 * b + 1, T(5));
        A.end_row();
    }
    return A;
}

template <typename T>
std::vector<T> dense_multiply(const std::vector<T>& a, const std::vector<T>& b, int n)
{
    std::vector<T> C(static_cast<size_t>(n) * n, T(0));
    for(int i = 0; i < n; ++i)
    {
        for(int k = 0; k < n; ++k)
        {
            for(int j = 0; j < n; ++j)
            {
                C[i * n + j] += a[i * n + k] * b[k * n + j];
            }
        }
    }
    return C;
}

// Column i: the least-squares fit of A m = e_i on column i of the pattern P
// (row-major occupancy, n x n), through the normal equations.
template <typename T>
std::vector<T> spai(const Csr<T>& A, const std::vector<bool>& P, const std::vector<T>& r)
{
    const int            n = A.n;
    const std::vector<T> D = dense(A);
    std::vector<T>       M(D.size(), T(0));
    for(int i = 0; i < n; ++i)
    {
        std::vector<int> J;
        for(int j = 0; j < n; ++j)
        {
            if(P[j * n + i])
            {
                J.push_back(j);
            }
        }
        const int      k = static_cast<int>(J.size());
        std::vector<T> N(static_cast<size_t>(k) * k, T(0));
        for(int a = 0; a < k; ++a)
        {
            for(int c = 0; c < k; ++c)
            {
                T sum = T(0);
                for(int row = 0; row < n; ++row)
                {
                    sum += D[row * n + J[a]] * D[row * n + J[c]];
                }
                N[a * k + c] = sum;
            }
        }
        std::vector<T> b(k);
        for(int a = 0; a < k; ++a)
        {
            b[a] = D[i * n + J[a]];
        }
        const std::vector<T> m = dense_solve(N, k, b);
        for(int a = 0; a < k; ++a)
        {
            M[J[a] * n + i] = m[a];
        }
    }
    return dense_apply(M, n, r);
}

// The same fit on the pattern of the non-zero values of A.
template <typename T>
std::vector<T> spai(const Csr<T>& A, const std::vector<T>& r)
{
    const std::vector<T> D = dense(A);
    std::vector<bool>    P(D.size());
    for(size_t k = 0; k < D.size(); ++k)
    {
        P[k] = !(D[k] == T(0));
    }
    return spai(A, P, r);
}

// G^T (G r) with G lower triangular on the lower part of P and the diagonal.
template <typename T>
std::vector<T> fsai(const Csr<T>& A, const std::vector<bool>& P, const std::vector<T>& r)
{
    const int            n = A.n;
    const std::vector<T> D = dense(A);
    std::vector<T>       G(D.size(), T(0));
    for(int i = 0; i < n; ++i)
    {
        std::vector<int> J;
        for(int j = 0; j <= i; ++j)
        {
            if(j == i || P[i * n + j])
            {
                J.push_back(j);
            }
        }
        const int      k = static_cast<int>(J.size());
        std::vector<T> S(static_cast<size_t>(k) * k);
        for(int a = 0; a < k; ++a)
        {
            for(int c = 0; c < k; ++c)
            {
                S[a * k + c] = D[J[a] * n + J[c]];
            }
        }
        std::vector<T> e(k, T(0));
        e[k - 1]               = T(1);
        const std::vector<T> m = dense_solve(S, k, e);
        const T              s = std::sqrt(std::abs(m[k - 1]));
        for(int a = 0; a < k; ++a)
        {
            G[i * n + J[a]] = m[a] / s;
        }
    }
    return dense_apply(dense_transpose(G, n), n, dense_apply(G, n, r));
}

// K^T D^-1 K r with K = I - L' + L'^2, L' the strictly lower part scaled by column.
template <typename T>
std::vector<T> truncated_neumann(const Csr<T>& A, const std::vector<T>& r)
{
    const int            n    = A.n;
    const std::vector<T> D    = dense(A);
    const std::vector<T> dinv = inverted(diagonal(D, n));
    std::vector<T>       L(D.size(), T(0));
    for(int i = 0; i < n; ++i)
    {
        for(int j = 0; j < i; ++j)
        {
            L[i * n + j] = D[i * n + j] * dinv[j];
        }
    }
    const std::vector<T> L2 = dense_multiply(L, L, n);
    std::vector<T>       K(D.size());
    for(size_t x = 0; x < K.size(); ++x)
    {
        K[x] = L2[x] - L[x];
    }
    for(int i = 0; i < n; ++i)
    {
        K[i * n + i] += T(1);
    }
    return dense_apply(dense_transpose(K, n), n, pointwise(dinv, dense_apply(K, n, r)));
}

// The nine storage formats the approximate inverses keep their matrices in.
inline const std::vector<Format>& formats()
{
    static const std::vector<Format> list = {Format{CSR, 1},
                                             Format{MCSR, 1},
                                             Format{BCSR, 2},
                                             Format{BCSR, 3},
                                             Format{COO, 1},
                                             Format{ELL, 1},
                                             Format{DIA, 1},
                                             Format{HYB, 1},
                                             Format{DENSE, 1}};
    return list;
}

inline std::string format_text(Format f)
{
    return format_name(f) + " " + std::to_string(f.blockdim);
}

// ---------------------------------------------------------------------------
// Chebyshev references

// Tridiagonal: 4 on the diagonal, -1 beside it.
template <typename T>
Csr<T> toeplitz(int n)
{
    Csr<T> A(n);
    for(int i = 0; i < n; ++i)
    {
        if(i > 0)
        {
            A.add(i - 1, T(-1));
        }
        A.add(i, T(4));
        if(i < n - 1)
        {
            A.add(i + 1, T(-1));
        }
        A.end_row();
    }
    return A;
}

// c (I + 2 sum_{k=1..degree} (-rho)^k T_k(Z)) r, Z = (2A - (a + b) I) / (b - a).
template <typename T>
std::vector<T> chebyshev_series(const Csr<T>& A, T a, T b, int degree, const std::vector<T>& r)
{
    const int            n   = A.n;
    const std::vector<T> D   = dense(A);
    const T              q   = std::sqrt(a / b);
    const T              c   = T(1) / std::sqrt(a * b);
    const T              rho = (T(1) - q) / (T(1) + q);
    const T              s   = (a + b) * T(-0.5);
    const T              h   = (b - a) * T(0.5);

    auto Z = [&](const std::vector<T>& v) {
        std::vector<T> y = dense_apply(D, n, v);
        for(int i = 0; i < n; ++i)
        {
            y[i] = (y[i] + v[i] * s) / h;
        }
        return y;
    };

    std::vector<T> z(n);
    for(int i = 0; i < n; ++i)
    {
        z[i] = c * r[i];
    }
    std::vector<T> previous    = r;
    std::vector<T> current     = Z(r);
    T              coefficient = c + c;
    for(int k = 1; k <= degree; ++k)
    {
        coefficient = coefficient * (-rho);
        for(int i = 0; i < n; ++i)
        {
            z[i] = current[i] * coefficient + z[i];
        }
        std::vector<T> next = Z(current);
        for(int i = 0; i < n; ++i)
        {
            next[i] = (next[i] + next[i]) - previous[i];
        }
        previous = current;
        current  = next;
    }
    return z;
}
// ---------------------------------------------------------------------------
// Misuse checks: each call must end in the assertion of its expression,
// reported from its source file (a path below src/).

// The regular expression matching text literally.
inline std::string literally(const std::string& text)
{
    std::string out;
    for(char c : text)
    {
        if(std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos)
        {
            out += '\\';
        }
        out += c;
    }
    return out;
}

struct Misuse
{
    const char*           expression;
    const char*           source; // the file that asserts
    std::function<void()> call;
};

inline void expect_misuse(const std::vector<Misuse>& cases)
{
    for(const auto& c : cases)
    {
        SCOPED_TRACE(c.expression);
        EXPECT_DEATH(
            {
                death_test_watchdog(60);
                c.call();
            },
            "Assertion failed: " + literally(c.expression) + ", file [^,]*src/"
                + literally(c.source));
    }
}

} // namespace
