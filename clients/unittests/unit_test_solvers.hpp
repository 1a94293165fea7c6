// The solver tests' shared part: dense reference computations on row-major
// matrices, tolerances and the fixtures.
#pragma once

#include "unit_test_common.hpp"
#include "unit_test_local.hpp"
#include "unit_test_local_matrix.hpp"
#include "unit_test_reference.hpp"

#include "base/local_matrix.hpp"

#include "solvers/chebyshev.hpp"
#include "solvers/krylov/bicgstab.hpp"
#include "solvers/krylov/bicgstabl.hpp"
#include "solvers/krylov/cg.hpp"
#include "solvers/krylov/cr.hpp"
#include "solvers/krylov/fcg.hpp"
#include "solvers/krylov/fgmres.hpp"
#include "solvers/krylov/gmres.hpp"
#include "solvers/krylov/idr.hpp"
#include "solvers/krylov/qmrcgstab.hpp"
#include "solvers/solver.hpp"

#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <utility>
#include <vector>

namespace velquin_unit
{
namespace solvers_test
{
template <typename T>
using Vec = std::vector<T>;

// Keeps a parameter out of template argument deduction.
template <typename T>
struct nondeduced
{
    using type = T;
};

template <typename T>
using nondeduced_t = typename nondeduced<T>::type;

template <typename T>
struct real_of
{
    using type = T;
};

template <typename R>
struct real_of<std::complex<R>>
{
    using type = R;
};

// 1e-5 for float (and complex float); v for double.
template <typename T>
double loose_tol(double v)
{
    return std::is_same<typename real_of<T>::type, float>::value ? 1e-5 : v;
}

// The solution of the dense n x n system A x = b, by elimination with partial pivoting.
template <typename T>
Vec<T> dense_solve(Vec<T> A, Vec<T> b)
{
    const size_t n = b.size();
    for(size_t k = 0; k < n; ++k)
    {
        size_t pivot = k;
        for(size_t i = k + 1; i < n; ++i)
        {
            if(std::abs(A[i * n + k]) > std::abs(A[pivot * n + k]))
            {
                pivot = i;
            }
        }
        if(pivot != k)
        {
            for(size_t j = 0; j < n; ++j)
            {
                std::swap(A[k * n + j], A[pivot * n + j]);
            }
            std::swap(b[k], b[pivot]);
        }
        for(size_t i = k + 1; i < n; ++i)
        {
            const T f = A[i * n + k] / A[k * n + k];
            for(size_t j = k; j < n; ++j)
            {
                A[i * n + j] -= f * A[k * n + j];
            }
            b[i] -= f * b[k];
        }
    }

    Vec<T> x(n);
    for(size_t ii = n; ii-- > 0;)
    {
        T s = b[ii];
        for(size_t j = ii + 1; j < n; ++j)
        {
            s -= A[ii * n + j] * x[j];
        }
        x[ii] = s / A[ii * n + ii];
    }
    return x;
}

// The product of the dense row-major matrix A with x.
template <typename T>
Vec<T> multiply(const Vec<T>& A, const Vec<T>& x)
{
    const size_t n = x.size();
    Vec<T>       y(n, T(0));
    for(size_t i = 0; i < n; ++i)
    {
        for(size_t j = 0; j < n; ++j)
        {
            y[i] += A[i * n + j] * x[j];
        }
    }
    return y;
}

// The residual norm of kind 1 (sum of moduli), 2 (Euclidean) or 3 (largest modulus).
template <typename T>
double norm_of_kind(const Vec<T>& v, int kind)
{
    double r = 0.0;
    for(const T& e : v)
    {
        const double a = std::abs(std::complex<double>(e));
        if(kind == 1)
        {
            r += a;
        }
        else if(kind == 2)
        {
            r += a * a;
        }
        else
        {
            r = std::max(r, a);
        }
    }
    return kind == 2 ? std::sqrt(r) : r;
}

// The error bound of a solution of A x = b reached from x0 under the relative
// tolerance rel in the residual norm of kind norm_type: the condition of A
// (with Jacobi scaling: times its diagonal spread) times the residual, plus
// rounding.
template <typename T>
double solution_tol(
    const Vec<T>& A, const Vec<T>& b, const Vec<T>& x0, double rel, int norm_type, bool jacobi)
{
    const size_t n = b.size();
    const Vec<T> x = dense_solve(A, b);

    Vec<double> inverse_row_sums(n, 0.0);
    for(size_t j = 0; j < n; ++j)
    {
        Vec<T> e(n, T(0));
        e[j]             = T(1);
        const Vec<T> col = dense_solve(A, e);
        for(size_t i = 0; i < n; ++i)
        {
            inverse_row_sums[i] += std::abs(std::complex<double>(col[i]));
        }
    }
    const double inverse_norm = *std::max_element(inverse_row_sums.begin(), inverse_row_sums.end());

    double a_norm = 0.0, d_max = 0.0, d_min = std::numeric_limits<double>::infinity();
    for(size_t i = 0; i < n; ++i)
    {
        double row = 0.0;
        for(size_t j = 0; j < n; ++j)
        {
            row += std::abs(std::complex<double>(A[i * n + j]));
        }
        a_norm         = std::max(a_norm, row);
        const double d = std::abs(std::complex<double>(A[i * n + i]));
        d_max          = std::max(d_max, d);
        d_min          = std::min(d_min, d);
    }
    const double kappa = jacobi ? d_max / d_min : 1.0;

    const Vec<T> ax = multiply(A, x0);
    Vec<T>       r0(n);
    for(size_t i = 0; i < n; ++i)
    {
        r0[i] = b[i] - ax[i];
    }

    double x_max = 0.0, b_max = 0.0;
    for(size_t i = 0; i < n; ++i)
    {
        x_max = std::max(x_max, std::abs(std::complex<double>(x[i])));
        b_max = std::max(b_max, std::abs(std::complex<double>(b[i])));
    }
    const double eps100 = std::is_same<typename real_of<T>::type, float>::value
                              ? 1.1920928955078125e-05
                              : 2.220446049250313e-14;
    const double rounding = eps100 * (a_norm * x_max + b_max);

    return inverse_norm * (rounding + rel * kappa * norm_of_kind(r0, norm_type));
}

template <typename T>
T conj_value(T v)
{
    return v;
}

template <typename R>
std::complex<R> conj_value(std::complex<R> v)
{
    return std::conj(v);
}

// sum conj(u_i) v_i
template <typename T>
T dot(const Vec<T>& u, const Vec<T>& v)
{
    T s(0);
    for(size_t i = 0; i < u.size(); ++i)
    {
        s += conj_value(u[i]) * v[i];
    }
    return s;
}

// Orthonormalises the columns in place by modified Gram-Schmidt; r (k x k,
// row-major) receives the triangular factor.
template <typename T>
void mgs(std::vector<Vec<T>>& cols, Vec<T>& r)
{
    const size_t k = cols.size();
    r.assign(k * k, T(0));
    for(size_t j = 0; j < k; ++j)
    {
        for(size_t i = 0; i < j; ++i)
        {
            r[i * k + j] = dot(cols[i], cols[j]);
            for(size_t e = 0; e < cols[j].size(); ++e)
            {
                cols[j][e] -= r[i * k + j] * cols[i][e];
            }
        }
        const T nrm  = T(std::sqrt(std::real(dot(cols[j], cols[j]))));
        r[j * k + j] = nrm;
        for(T& e : cols[j])
        {
            e /= nrm;
        }
    }
}

// The iterate of least residual over x0 + span{r0, A r0, ..., A^(k-1) r0}:
// the unpreconditioned GMRES iterate after k steps without restart.
template <typename T>
Vec<T> min_residual_iterate(const Vec<T>& A, const Vec<T>& b, const Vec<T>& x0, int k)
{
    const size_t n  = b.size();
    const Vec<T> ax = multiply(A, x0);
    Vec<T>       r0(n);
    for(size_t i = 0; i < n; ++i)
    {
        r0[i] = b[i] - ax[i];
    }
    if(k == 0)
    {
        return x0;
    }

    std::vector<Vec<T>> q{r0};
    for(int j = 1; j < k; ++j)
    {
        q.push_back(multiply(A, q.back()));
    }
    Vec<T> unused;
    mgs(q, unused);

    std::vector<Vec<T>> w;
    for(const Vec<T>& v : q)
    {
        w.push_back(multiply(A, v));
    }
    Vec<T> r;
    mgs(w, r);

    // y = R^-1 W^H r0
    Vec<T> y(k);
    for(int i = 0; i < k; ++i)
    {
        y[i] = dot(w[i], r0);
    }
    for(int i = k - 1; i >= 0; --i)
    {
        for(int j = i + 1; j < k; ++j)
        {
            y[i] -= r[i * k + j] * y[j];
        }
        y[i] /= r[i * k + i];
    }

    Vec<T> x = x0;
    for(int j = 0; j < k; ++j)
    {
        for(size_t i = 0; i < n; ++i)
        {
            x[i] += y[j] * q[j][i];
        }
    }
    return x;
}

// The n x n nonsymmetric reference matrix: row i holds -2 at i - 1, (i mod 3) + 6
// at i, 1 at i + 1, and for even i 1 more at (i + 3) mod n.
template <typename T>
Csr<T> nonsymmetric(int n)
{
    Csr<T> A(n);
    for(int i = 0; i < n; ++i)
    {
        Vec<T> row(n, T(0));
        Vec<bool> stored(n, false);
        if(i > 0)
        {
            row[i - 1]    = T(-2);
            stored[i - 1] = true;
        }
        row[i]    = T((i % 3) + 6);
        stored[i] = true;
        if(i + 1 < n)
        {
            row[i + 1]    = T(1);
            stored[i + 1] = true;
        }
        if(i % 2 == 0)
        {
            row[(i + 3) % n] += T(1);
            stored[(i + 3) % n] = true;
        }
        for(int j = 0; j < n; ++j)
        {
            if(stored[j])
            {
                A.add(j, row[j]);
            }
        }
        A.end_row();
    }
    return A;
}

// nonsymmetric's pattern and real parts with the imaginary part
// ((i + 2j) mod 4) * 0.5 - 0.75 at (i, j).
template <typename T>
Csr<T> complex_nonsymmetric(int n)
{
    using R                = typename real_of<T>::type;
    const Csr<double> real = nonsymmetric<double>(n);
    Csr<T>            A(n);
    for(int i = 0; i < n; ++i)
    {
        for(int32_t k = real.row_offset[i]; k < real.row_offset[i + 1]; ++k)
        {
            const int j = real.col[k];
            A.add(j, T(static_cast<R>(real.val[k]), static_cast<R>(((i + 2 * j) % 4) * 0.5 - 0.75)));
        }
        A.end_row();
    }
    return A;
}

// The kit's Tridiagonal(n): i + 2 on the diagonal, -1 beside it.
template <typename T>
Csr<T> spd(int n)
{
    return Tridiagonal<T>(n);
}

// The diagonal matrix of values; zeros are stored.
template <typename T>
Csr<T> diagonal(const Vec<T>& values)
{
    Csr<T> A(static_cast<int>(values.size()));
    for(size_t i = 0; i < values.size(); ++i)
    {
        A.add(static_cast<int>(i), values[i]);
        A.end_row();
    }
    return A;
}

// Entry i is (i mod 3) - 1.
template <typename T>
Vec<T> start(int n)
{
    Vec<T> x(n);
    for(int i = 0; i < n; ++i)
    {
        x[i] = T((i % 3) - 1);
    }
    return x;
}

// A reference preconditioner: a function of a vector.
template <typename T>
using Op = std::function<Vec<T>(const Vec<T>&)>;

template <typename T>
Vec<T> identity(const Vec<T>& v)
{
    return v;
}

// The identity, or with jacobi the division by the diagonal of the dense A.
template <typename T>
Op<T> preconditioner(const Vec<T>& A, bool jacobi)
{
    if(!jacobi)
    {
        return identity<T>;
    }
    return [A](const Vec<T>& v) {
        const size_t n = v.size();
        Vec<T>       z(n);
        for(size_t i = 0; i < n; ++i)
        {
            z[i] = v[i] / A[i * n + i];
        }
        return z;
    };
}

template <typename T>
Vec<T> residual(const Vec<T>& A, const Vec<T>& b, const Vec<T>& x)
{
    const Vec<T> ax = multiply(A, x);
    Vec<T>       r(b.size());
    for(size_t i = 0; i < b.size(); ++i)
    {
        r[i] = b[i] - ax[i];
    }
    return r;
}

// k times x <- x + omega M(b - A x).
template <typename T>
Vec<T> richardson_iterate(const Vec<T>& A, const Vec<T>& b, Vec<T> x, int k, const Op<T>& M, T omega)
{
    for(int step = 0; step < k; ++step)
    {
        const Vec<T> z = M(residual(A, b, x));
        for(size_t i = 0; i < x.size(); ++i)
        {
            x[i] += omega * z[i];
        }
    }
    return x;
}

// k steps of the preconditioned Chebyshev recurrence on [lambda_min, lambda_max].
template <typename T>
Vec<T> chebyshev_iterate(
    const Vec<T>& A, const Vec<T>& b, Vec<T> x, int k, const Op<T>& M, T lambda_min, T lambda_max)
{
    const T theta = (lambda_max + lambda_min) / T(2);
    const T delta = (lambda_max - lambda_min) / T(2);
    const T sigma = theta / delta;
    T       rho   = T(1) / sigma;

    Vec<T> r = residual(A, b, x);
    Vec<T> d = M(r);
    for(T& e : d)
    {
        e /= theta;
    }
    for(int step = 0; step < k; ++step)
    {
        for(size_t i = 0; i < x.size(); ++i)
        {
            x[i] += d[i];
        }
        const Vec<T> ad = multiply(A, d);
        for(size_t i = 0; i < r.size(); ++i)
        {
            r[i] -= ad[i];
        }
        const T      rho_next = T(1) / (T(2) * sigma - rho);
        const Vec<T> z        = M(r);
        for(size_t i = 0; i < d.size(); ++i)
        {
            d[i] = rho_next * rho * d[i] + (T(2) * rho_next / delta) * z[i];
        }
        rho = rho_next;
    }
    return x;
}

// The preconditioned CG iterate after k steps from x0: the Galerkin condition
// on the k-dimensional preconditioned Krylov space (A symmetric).
template <typename T>
Vec<T> galerkin_iterate(const Vec<T>& A, const Vec<T>& b, const Vec<T>& x0, int k, const Op<T>& M)
{
    if(k == 0)
    {
        return x0;
    }
    const Vec<T>        r0 = residual(A, b, x0);
    std::vector<Vec<T>> v{M(r0)};
    for(int j = 1; j < k; ++j)
    {
        v.push_back(M(multiply(A, v.back())));
    }
    Vec<T> unused;
    mgs(v, unused);

    Vec<T> G(k * k), g(k);
    for(int i = 0; i < k; ++i)
    {
        const Vec<T> av = multiply(A, v[i]);
        for(int j = 0; j < k; ++j)
        {
            G[j * k + i] = dot(v[j], av);
        }
        g[i] = dot(v[i], r0);
    }
    const Vec<T> y = dense_solve(G, g);

    Vec<T> x = x0;
    for(int j = 0; j < k; ++j)
    {
        for(size_t i = 0; i < x.size(); ++i)
        {
            x[i] += y[j] * v[j][i];
        }
    }
    return x;
}

// Flexible GMRES after k steps from x0 without restart: each basis vector
// passes through M, the combination of the M v_j solves the Hessenberg
// least-squares problem.
template <typename T>
Vec<T> flexible_iterate(const Vec<T>& A, const Vec<T>& b, const Vec<T>& x0, int k, const Op<T>& M)
{
    const size_t n  = b.size();
    const Vec<T> r0 = residual(A, b, x0);
    const T      beta = T(std::sqrt(std::real(dot(r0, r0))));

    std::vector<Vec<T>> v{r0}, z;
    for(T& e : v[0])
    {
        e /= beta;
    }
    // Column j of H has k + 1 entries.
    std::vector<Vec<T>> H;
    for(int j = 0; j < k; ++j)
    {
        z.push_back(M(v[j]));
        Vec<T> w = multiply(A, z[j]);
        Vec<T> h(k + 1, T(0));
        for(int i = 0; i <= j; ++i)
        {
            h[i] = dot(v[i], w);
            for(size_t e = 0; e < n; ++e)
            {
                w[e] -= h[i] * v[i][e];
            }
        }
        h[j + 1] = T(std::sqrt(std::real(dot(w, w))));
        for(T& e : w)
        {
            e /= h[j + 1];
        }
        v.push_back(w);
        H.push_back(h);
    }

    // min || beta e1 - H y || through the QR factors of H.
    Vec<T> r;
    mgs(H, r);
    Vec<T> y(k);
    for(int i = 0; i < k; ++i)
    {
        y[i] = conj_value(H[i][0]) * beta;
    }
    for(int i = k - 1; i >= 0; --i)
    {
        for(int j = i + 1; j < k; ++j)
        {
            y[i] -= r[i * k + j] * y[j];
        }
        y[i] /= r[i * k + i];
    }

    Vec<T> x = x0;
    for(int j = 0; j < k; ++j)
    {
        for(size_t e = 0; e < n; ++e)
        {
            x[e] += y[j] * z[j][e];
        }
    }
    return x;
}

template <typename T>
using SolverOf = velquin::IterativeLinearSolver<velquin::LocalMatrix<T>, velquin::LocalVector<T>, T>;

// A solver configuration.
template <typename T>
struct Method
{
    std::string                                    name;
    std::function<std::unique_ptr<SolverOf<T>>()>  make;
    std::function<void(SolverOf<T>&)>              prepare;
    bool                                           needs_preconditioner;
};

template <typename T>
struct Problem
{
    Method<T> method;
    Csr<T>    A;
};

template <template <class, class, typename> class S, typename T>
Method<T> method(const std::string& name)
{
    return {name,
            [] {
                return std::unique_ptr<SolverOf<T>>(
                    new S<velquin::LocalMatrix<T>, velquin::LocalVector<T>, T>);
            },
            nullptr,
            false};
}

template <template <class, class, typename> class S, typename T>
Method<T> with_basis(const std::string& name, int basis)
{
    return {name + "(" + std::to_string(basis) + ")",
            [basis] {
                auto s = new S<velquin::LocalMatrix<T>, velquin::LocalVector<T>, T>;
                s->SetBasisSize(basis);
                return std::unique_ptr<SolverOf<T>>(s);
            },
            nullptr,
            false};
}

template <typename T>
Method<T> bicgstabl(int l)
{
    return {"BiCGStab(" + std::to_string(l) + ")",
            [l] {
                auto s = new velquin::BiCGStabl<velquin::LocalMatrix<T>, velquin::LocalVector<T>, T>;
                s->SetOrder(l);
                return std::unique_ptr<SolverOf<T>>(s);
            },
            nullptr,
            false};
}

// The shadow space needs the operator: set in prepare.
template <typename T>
Method<T> idr(int s)
{
    using IDRT = velquin::IDR<velquin::LocalMatrix<T>, velquin::LocalVector<T>, T>;
    Method<T> m = method<velquin::IDR, T>("IDR(" + std::to_string(s) + ")");
    m.prepare   = [s](SolverOf<T>& solver) {
        IDRT& idr = dynamic_cast<IDRT&>(solver);
        idr.SetShadowSpace(s);
        idr.SetRandomSeed(12345);
    };
    return m;
}

template <typename T>
Method<T> chebyshev(int n)
{
    return {"Chebyshev",
            [n] {
                auto s = new velquin::Chebyshev<velquin::LocalMatrix<T>, velquin::LocalVector<T>, T>;
                s->Set(T(1.0 / 3.0), T(n + 3));
                return std::unique_ptr<SolverOf<T>>(s);
            },
            nullptr,
            false};
}

template <typename T>
Method<T> fixed_point()
{
    Method<T> m            = method<velquin::FixedPoint, T>("FixedPoint");
    m.needs_preconditioner = true;
    return m;
}

// True when the diagonal of A is not constant.
template <typename T>
bool varying_diagonal(const Csr<T>& A)
{
    const Vec<T> D = dense(A);
    for(int i = 1; i < A.n; ++i)
    {
        if(D[i * A.n + i] != D[0])
        {
            return true;
        }
    }
    return false;
}

// The configurations for symmetric positive definite matrices.
template <typename T>
std::vector<Method<T>> spd_methods()
{
    return {method<velquin::CG, T>("CG"), method<velquin::CR, T>("CR"), method<velquin::FCG, T>("FCG")};
}

// The configurations for general matrices.
template <typename T>
std::vector<Method<T>> general_methods()
{
    return {
        with_basis<velquin::GMRES, T>("GMRES", 30),
        with_basis<velquin::GMRES, T>("GMRES", 3),
        with_basis<velquin::FGMRES, T>("FGMRES", 30),
        with_basis<velquin::FGMRES, T>("FGMRES", 3),
        method<velquin::BiCGStab, T>("BiCGStab"),
        bicgstabl<T>(1),
        bicgstabl<T>(2),
        bicgstabl<T>(4),
        idr<T>(1),
        idr<T>(2),
        idr<T>(4),
        method<velquin::QMRCGStab, T>("QMRCGStab"),
        fixed_point<T>(),
    };
}

// The 17 test problems: the spd methods and Chebyshev on spd(n), the general ones on nonsymmetric(n).
template <typename T>
std::vector<Problem<T>> problems(int n)
{
    const Csr<T> s = spd<T>(n);
    const Csr<T> u = nonsymmetric<T>(n);

    std::vector<Problem<T>> list;
    for(const Method<T>& m : spd_methods<T>())
    {
        list.push_back({m, s});
    }
    list.push_back({chebyshev<T>(n), s});
    for(const Method<T>& m : general_methods<T>())
    {
        list.push_back({m, u});
    }
    for(const Problem<T>& p : list)
    {
        EXPECT_TRUE(varying_diagonal(p.A)) << p.method.name;
    }
    return list;
}

// The scoped-trace label of a case.
template <typename T>
std::string trace(const Method<T>& m, bool jacobi, const std::string& detail)
{
    std::string label = m.name;
    if(jacobi)
    {
        label += " with Jacobi";
    }
    if(!detail.empty())
    {
        label += ", " + detail;
    }
    return label;
}

// x and ref of one size, every entry within tol * max(1, |ref|).
template <typename T>
bool near(const Vec<T>& x, const Vec<T>& ref, double tol)
{
    if(x.size() != ref.size())
    {
        return false;
    }
    for(size_t i = 0; i < x.size(); ++i)
    {
        const std::complex<double> a(x[i]);
        const std::complex<double> r(ref[i]);
        if(!(std::abs(a - r) <= tol * std::max(1.0, std::abs(r))))
        {
            return false;
        }
    }
    return true;
}

// Runs check in a child process under the watchdog: an abort or a false
// result fails the parent's expectation.
inline void expect_completes(const std::function<bool()>& check)
{
    EXPECT_EXIT(
        {
            death_test_watchdog();
            std::signal(SIGABRT, exit_on_abort);
            const bool ok = check();
            if(testing::Test::IsSkipped())
            {
                std::exit(3);
            }
            std::exit(!ok || testing::Test::HasFailure() ? 2 : 0);
        },
        testing::ExitedWithCode(0),
        "");
}

// Captures standard output and drops it while alive.
struct QuietStdout
{
    QuietStdout()
    {
        testing::internal::CaptureStdout();
    }
    ~QuietStdout()
    {
        testing::internal::GetCapturedStdout();
    }
};

template <typename F>
auto quietly(F&& f)
{
    QuietStdout guard;
    return f();
}

// What a solve leaves.
template <typename T>
struct Outcome
{
    Vec<T> x;
    int    iterations;
    int    status;
    double residual;
};

// Verbose(0), the operator, the method's prepare, the preconditioner when one is given, Build.
template <typename T>
void set_up(SolverOf<T>&                   solver,
            const Method<T>&               m,
            const velquin::LocalMatrix<T>& A,
            nondeduced_t<velquin::Solver<velquin::LocalMatrix<T>, velquin::LocalVector<T>, T>>* precond)
{
    solver.Verbose(0);
    solver.SetOperator(A);
    if(m.prepare)
    {
        m.prepare(solver);
    }
    if(precond != nullptr)
    {
        solver.SetPreconditioner(*precond);
    }
    solver.Build();
}

// Verbose(0), the operator, the preconditioner when one is given, Build.
template <typename T, class S>
void set_up(S& solver,
            const velquin::LocalMatrix<T>& A,
            velquin::Solver<velquin::LocalMatrix<T>, velquin::LocalVector<T>, T>* precond)
{
    solver.Verbose(0);
    solver.SetOperator(A);
    if(precond != nullptr)
    {
        solver.SetPreconditioner(*precond);
    }
    solver.Build();
}

// Solves from x0 on A's backend.
template <typename T>
Outcome<T> solve(velquin::IterativeLinearSolver<velquin::LocalMatrix<T>, velquin::LocalVector<T>, T>& solver,
                 const velquin::LocalMatrix<T>& A,
                 const Vec<T>&                  b,
                 const Vec<T>&                  x0)
{
    auto rhs = make_local_vector(A, b);
    auto x   = make_local_vector(A, x0);
    solver.Solve(*rhs, x.get());
    return {values_of(*x),
            solver.GetIterationCount(),
            solver.GetSolverStatus(),
            solver.GetCurrentResidual()};
}

// Fixtures: one type per typed suite.
template <typename P>
class solvers_stencil : public TypedBackendTest<P>
{
};
template <typename P>
class solvers_complex : public TypedBackendTest<P>
{
};

// Real systems on either backend; make puts a reference matrix there as CSR.
template <typename P>
class solvers : public TypedBackendTest<P>
{
protected:
    using T = typename P::value_type;

    static Backend backend()
    {
        return P::backend;
    }

    static std::unique_ptr<velquin::LocalMatrix<T>> make(const Csr<T>& ref)
    {
        return make_local_matrix(P::backend, ref, Format{velquin::CSR, 1});
    }
};
} // namespace solvers_test
} // namespace velquin_unit
