// More of the solver tests' dense reference: the kit in the fixed summation
// order the Krylov references rely on, the optimal and recurrence iterates,
// matrices of known spectrum and the standard convergence run.
#pragma once

#include "unit_test_solvers.hpp"

#include "solvers/preconditioners/preconditioner.hpp"

#include <map>

namespace velquin_unit
{
namespace solvers_test
{
template <typename T>
Vec<T> plus(const Vec<T>& a, nondeduced_t<T> s, const Vec<T>& b)
{
    Vec<T> c = a;
    for(size_t i = 0; i < c.size(); ++i)
    {
        c[i] = c[i] + s * b[i];
    }
    return c;
}

template <typename T>
Vec<T> scaled(nondeduced_t<T> s, const Vec<T>& a)
{
    return plus(Vec<T>(a.size(), T(0)), s, a);
}

template <typename T>
T norm(const Vec<T>& a)
{
    return T(std::sqrt(std::real(dot(a, a))));
}

// x0 + sum y[j] V[j]
template <typename T>
Vec<T> combination(const Vec<T>& x0, const std::vector<Vec<T>>& V, const Vec<T>& y)
{
    Vec<T> x = x0;
    for(size_t j = 0; j < V.size(); ++j)
    {
        x = plus(x, y[j], V[j]);
    }
    return x;
}

// The coefficients minimising |c - sum y[j] B[j]|: MGS with one
// re-orthogonalisation, then R y = Q^T c.
template <typename T>
Vec<T> least_squares(std::vector<Vec<T>> B, const Vec<T>& c)
{
    const int k = static_cast<int>(B.size());
    Vec<T>    R(static_cast<size_t>(k) * k, T(0));
    for(int j = 0; j < k; ++j)
    {
        for(int pass = 0; pass < 2; ++pass)
        {
            for(int i = 0; i < j; ++i)
            {
                const T r = dot(B[i], B[j]);
                R[i * k + j] += r;
                B[j] = plus(B[j], -r, B[i]);
            }
        }
        R[j * k + j] = norm(B[j]);
        B[j]         = scaled(T(1) / R[j * k + j], B[j]);
    }
    Vec<T> y(k, T(0));
    for(int i = k - 1; i >= 0; --i)
    {
        T s = dot(B[i], c);
        for(int j = i + 1; j < k; ++j)
        {
            s -= R[i * k + j] * y[j];
        }
        y[i] = s / R[i * k + i];
    }
    return y;
}

// The identity, or the division by the square root of the diagonal of A.
template <typename T>
Op<T> root_of_preconditioner(const Vec<T>& A, bool jacobi)
{
    if(!jacobi)
    {
        return identity<T>;
    }
    return [A](const Vec<T>& r) {
        const size_t n = r.size();
        Vec<T>       z(n, T(0));
        for(size_t i = 0; i < n; ++i)
        {
            z[i] = r[i] / T(std::sqrt(A[i * n + i]));
        }
        return z;
    };
}

// M applied to every column of A.
template <typename T>
Vec<T> preconditioned_matrix(const Vec<T>& A, const nondeduced_t<Op<T>>& M)
{
    const size_t n = static_cast<size_t>(std::lround(std::sqrt(static_cast<double>(A.size()))));
    Vec<T>       B(n * n, T(0));
    for(size_t j = 0; j < n; ++j)
    {
        Vec<T> column(n, T(0));
        for(size_t i = 0; i < n; ++i)
        {
            column[i] = A[i * n + j];
        }
        column = M(column);
        for(size_t i = 0; i < n; ++i)
        {
            B[i * n + j] = column[i];
        }
    }
    return B;
}

// k orthonormal vectors of span{v, K v, ..., K^(k-1) v}, two projection passes each.
template <typename T>
std::vector<Vec<T>> krylov_basis(const nondeduced_t<Op<T>>& K, const Vec<T>& v, int k)
{
    std::vector<Vec<T>> basis;
    Vec<T>              w = v;
    for(int j = 0; j < k; ++j)
    {
        if(j > 0)
        {
            w = K(basis.back());
        }
        for(int pass = 0; pass < 2; ++pass)
        {
            for(const Vec<T>& q : basis)
            {
                w = plus(w, -dot(q, w), q);
            }
        }
        basis.push_back(scaled(T(1) / norm(w), w));
    }
    return basis;
}

// An orthonormal basis of span{M r0, (M A) M r0, ..., (M A)^(k-1) M r0}.
template <typename T>
std::vector<Vec<T>> krylov_space(const Vec<T>& A, const Vec<T>& r0, int k, const nondeduced_t<Op<T>>& M)
{
    const Op<T> K = [&A, &M](const Vec<T>& v) { return M(multiply(A, v)); };
    return krylov_basis<T>(K, M(r0), k);
}

// The iterate of x0 + span(Krylov space of M A on M r0) minimising |W(b - A x)|.
template <typename T>
Vec<T> min_residual_iterate(const Vec<T>&               A,
                            const Vec<T>&               b,
                            const Vec<T>&               x0,
                            int                         k,
                            const nondeduced_t<Op<T>>& M,
                            const nondeduced_t<Op<T>>& W)
{
    const Vec<T>              r0 = residual(A, b, x0);
    const std::vector<Vec<T>> V  = krylov_space(A, r0, k, M);
    std::vector<Vec<T>>       B;
    for(const Vec<T>& v : V)
    {
        B.push_back(W(multiply(A, v)));
    }
    const Vec<T> y = least_squares(B, W(r0));
    return combination(x0, V, y);
}

template <typename T>
using Cycle = std::function<Vec<T>(const Vec<T>&, int)>;

// k steps in cycles of at most m, each from the previous cycle's result.
template <typename T>
Vec<T> restarted(const nondeduced_t<Cycle<T>>& cycle, Vec<T> x, int k, int m)
{
    if(m < 1)
    {
        ADD_FAILURE() << "restarted needs at least one step per cycle, not " << m;
        return x;
    }
    for(int done = 0; done < k; done += m)
    {
        x = cycle(x, std::min(m, k - done));
    }
    return x;
}

// k iterations of right-preconditioned BiCGStab.
template <typename T>
Vec<T> bicgstab_iterate(const Vec<T>& A, const Vec<T>& b, Vec<T> x, int k, const nondeduced_t<Op<T>>& M)
{
    Vec<T>       r      = residual(A, b, x);
    const Vec<T> shadow = r;
    Vec<T>       p(b.size(), T(0));
    Vec<T>       v(b.size(), T(0));
    T            rho_old = T(1), alpha = T(1), omega = T(1);
    for(int i = 0; i < k; ++i)
    {
        const T rho   = dot(shadow, r);
        const T beta  = (rho / rho_old) * (alpha / omega);
        p             = plus(r, beta, plus(p, -omega, v));
        const Vec<T> p_hat = M(p);
        v             = multiply(A, p_hat);
        alpha         = rho / dot(shadow, v);
        const Vec<T> s     = plus(r, -alpha, v);
        const Vec<T> s_hat = M(s);
        const Vec<T> t     = multiply(A, s_hat);
        omega         = dot(t, s) / dot(t, t);
        x             = plus(plus(x, alpha, p_hat), omega, s_hat);
        r             = plus(s, -omega, t);
        rho_old       = rho;
    }
    return x;
}

// k iterations of right-preconditioned QMRCGStab; with end_with_half_step the
// k-th iteration ends after its first quasi-minimisation.
template <typename T>
Vec<T> qmrcgstab_iterate(const Vec<T>&               A,
                         const Vec<T>&               b,
                         Vec<T>                      x,
                         int                         k,
                         const nondeduced_t<Op<T>>& M,
                         bool                        end_with_half_step)
{
    Vec<T>       r      = residual(A, b, x);
    const Vec<T> shadow = r;
    Vec<T>       p(b.size(), T(0));
    Vec<T>       v(b.size(), T(0));
    Vec<T>       d(b.size(), T(0));
    T            rho_old = T(1), alpha = T(1), omega = T(1);
    T            tau = norm(r), eta = T(0), theta = T(0);
    for(int i = 0; i < k; ++i)
    {
        const T rho        = dot(shadow, r);
        const T beta       = (rho / rho_old) * (alpha / omega);
        p                  = plus(r, beta, plus(p, -omega, v));
        const Vec<T> p_hat = M(p);
        v                  = multiply(A, p_hat);
        alpha              = rho / dot(shadow, v);
        const Vec<T> s     = plus(r, -alpha, v);

        const T      theta_half = norm(s) / tau;
        T            c          = T(1) / std::sqrt(T(1) + theta_half * theta_half);
        const T      tau_half   = (tau * theta_half) * c;
        const T      eta_half   = (c * c) * alpha;
        const Vec<T> d_half     = plus(p_hat, ((theta * theta) * eta) / alpha, d);
        const Vec<T> x_half     = plus(x, eta_half, d_half);
        if(end_with_half_step && i + 1 == k)
        {
            return x_half;
        }

        const Vec<T> s_hat = M(s);
        const Vec<T> t     = multiply(A, s_hat);
        omega              = dot(s, t) / dot(t, t);
        r                  = plus(s, -omega, t);

        theta   = norm(r) / tau_half;
        c       = T(1) / std::sqrt(T(1) + theta * theta);
        tau     = (tau_half * theta) * c;
        eta     = (c * c) * omega;
        d       = plus(s_hat, ((theta_half * theta_half) * eta_half) / omega, d_half);
        x       = plus(x_half, eta, d);
        rho_old = rho;
    }
    return x;
}

// The unpreconditioned GMRES iterates after 0..k steps from zero, with their residual norms.
template <typename T>
struct GmresSequence
{
    Vec<T>              D;
    Vec<T>              b;
    std::vector<Vec<T>> x;
    Vec<T>              res;
};

template <typename T>
GmresSequence<T> gmres_sequence(const Csr<T>& ref, int k)
{
    GmresSequence<T> s{dense(ref), rhs<T>(ref.n), {}, {}};
    const Vec<T>     zeros(ref.n, T(0));
    for(int j = 0; j <= k; ++j)
    {
        s.x.push_back(j == 0 ? zeros
                             : min_residual_iterate(s.D, s.b, zeros, j, identity<T>, identity<T>));
        s.res.push_back(norm(residual(s.D, s.b, s.x.back())));
    }
    return s;
}

// Q diag(eigenvalues) Q^T with the reflection Q = I - 2/n.
template <typename T>
Csr<T> symmetric_with_eigenvalues(const Vec<T>& eigenvalues)
{
    const int n = static_cast<int>(eigenvalues.size());
    Vec<T>    Q(static_cast<size_t>(n) * n);
    for(int i = 0; i < n; ++i)
    {
        for(int j = 0; j < n; ++j)
        {
            Q[i * n + j] = T(i == j ? 1 : 0) - T(2) / T(n);
        }
    }
    Vec<T> A(static_cast<size_t>(n) * n, T(0));
    for(int i = 0; i < n; ++i)
    {
        for(int j = 0; j < n; ++j)
        {
            for(int l = 0; l < n; ++l)
            {
                A[i * n + j] = A[i * n + j] + (Q[i * n + l] * eigenvalues[l]) * Q[j * n + l];
            }
        }
    }
    return from_dense(n, n, A);
}

// V = L U with unit bidiagonal L and U (integers), or its inverse U^-1 L^-1.
template <typename T>
Vec<T> eigenvector_basis(int n, bool inverse)
{
    Vec<T> L(static_cast<size_t>(n) * n, T(0));
    Vec<T> U(static_cast<size_t>(n) * n, T(0));
    for(int i = 0; i < n; ++i)
    {
        for(int j = 0; j < n; ++j)
        {
            if(!inverse)
            {
                L[i * n + j] = T(j == i || j == i - 1 ? 1 : 0);
                U[i * n + j] = T(j == i || j == i + 1 ? 1 : 0);
            }
            else
            {
                L[i * n + j] = j <= i ? T((i - j) % 2 == 0 ? 1 : -1) : T(0);
                U[i * n + j] = j >= i ? T((j - i) % 2 == 0 ? 1 : -1) : T(0);
            }
        }
    }
    return inverse ? dense_product(U, L, n, n, n) : dense_product(L, U, n, n, n);
}

// V diag(eigenvalues) V^-1.
template <typename T>
Csr<T> nonsymmetric_with_eigenvalues(const Vec<T>& eigenvalues)
{
    const int n = static_cast<int>(eigenvalues.size());
    Vec<T>    S = eigenvector_basis<T>(n, false);
    for(int i = 0; i < n; ++i)
    {
        for(int j = 0; j < n; ++j)
        {
            S[i * n + j] = S[i * n + j] * eigenvalues[j];
        }
    }
    return from_dense(n, n, dense_product(S, eigenvector_basis<T>(n, true), n, n, n));
}

// V (1, ..., 1): a component along every eigenvector.
template <typename T>
Vec<T> generic_rhs(int n)
{
    return multiply(eigenvector_basis<T>(n, false), Vec<T>(n, T(1)));
}

// A dense symmetric 8 x 8 matrix with exactly k distinct eigenvalues, 1 <= k <= 4.
template <typename T>
Vec<T> with_distinct_eigenvalues(int k)
{
    EXPECT_TRUE(k >= 1 && k <= 4) << "with_distinct_eigenvalues(" << k << ")";
    k = std::max(1, std::min(k, 4));
    Vec<T> C(64, T(0));
    for(int i = 0; i < 8; ++i)
    {
        C[i * 8 + i] = T(1);
    }
    for(int m = 1; m < k; ++m)
    {
        for(int i = 0; i < 8; ++i)
        {
            for(int j = 0; j < 8; ++j)
            {
                if((i ^ j) % (8 >> m) == 0)
                {
                    C[i * 8 + j] += T(1);
                }
            }
        }
    }
    return C;
}

// A 4 x 4 skew-symmetric matrix with stored zeros on its diagonal.
template <typename T>
Csr<T> skew_with_zero_diagonal()
{
    Csr<T> A(4, 4);
    A.add(0, T(0));
    A.add(1, T(1));
    A.end_row();
    A.add(0, T(-1));
    A.add(1, T(0));
    A.end_row();
    A.add(2, T(0));
    A.add(3, T(2));
    A.end_row();
    A.add(2, T(-2));
    A.add(3, T(0));
    A.end_row();
    return A;
}

template <typename T>
bool is_bicgstabl(const Method<T>& m)
{
    return m.name.compare(0, 9, "BiCGStab(") == 0;
}

// The relative tolerance of the standard convergence run.
template <typename T>
double converge_rel()
{
    return std::is_same<typename real_of<T>::type, float>::value ? 1e-5 : 1e-12;
}

// The standard convergence run of a problem: rhs(n) from start(n), in the norm norm_type.
template <typename T>
Outcome<T> converge(Backend backend, const Problem<T>& p, bool precond, int norm_type, int n)
{
    auto A = make_local_matrix(backend, p.A, Format{velquin::CSR, 1});
    velquin::Jacobi<velquin::LocalMatrix<T>, velquin::LocalVector<T>, T> jacobi;
    auto solver = p.method.make();
    solver->Init(0, converge_rel<T>(), 1e8, 1000);
    solver->SetResidualNorm(norm_type);
    set_up(*solver, p.method, *A, precond ? &jacobi : nullptr);
    Outcome<T> out = solve(*solver, *A, rhs<T>(n), start<T>(n));
    solver.reset();
    return out;
}

template <typename T>
double converged_tol(const Problem<T>& p, bool precond, int norm_type, int n)
{
    return solution_tol(dense(p.A), rhs<T>(n), start<T>(n), converge_rel<T>(), norm_type, precond);
}

// Solves from zero with standard output captured; expects message in it.
template <typename T>
Outcome<T> solve_reporting(SolverOf<T>&                   solver,
                           const velquin::LocalMatrix<T>& A,
                           const Vec<T>&                  b,
                           const std::string&             message)
{
    testing::internal::CaptureStdout();
    Outcome<T>        out  = solve(solver, A, b, Vec<T>(b.size(), T(0)));
    const std::string text = testing::internal::GetCapturedStdout();
    EXPECT_NE(text.find(message), std::string::npos) << "no \"" << message << "\"";
    return out;
}

template <typename T>
using JacobiOf = velquin::Jacobi<velquin::LocalMatrix<T>, velquin::LocalVector<T>, T>;

// "k iterations"
inline std::string iterations(int k)
{
    return std::to_string(k) + " iterations";
}
// A double tolerance, widened by 2^29 when the real type is float.
template <typename T>
double scaled_tol(double tol)
{
    return std::is_same<typename real_of<T>::type, float>::value ? tol * 536870912.0 : tol;
}

// Complex systems on either backend.
template <typename P>
class complex_solvers : public solvers<P>
{
};
} // namespace solvers_test
} // namespace velquin_unit
