// Restarted GMRES cycles shared by GMRES and FGMRES: the Arnoldi process (one
// modified Gram-Schmidt pass), the Givens rotations of the Hessenberg matrix and
// the back substitution, on host arrays allocated once per build.
#pragma once

#include "solvers/iter_ctrl.hpp"
#include "solvers/solver_scalar.hpp"
#include "utils/allocate_free.hpp"

#include <cmath>
#include <complex>

namespace velquin
{
template <typename T>
T gmres_abs2(T t)
{
    return t * t;
}

// The squared modulus keeps a complex rotation unitary.
template <typename T>
std::complex<T> gmres_abs2(std::complex<T> t)
{
    return std::complex<T>(std::norm(t), static_cast<T>(0));
}

template <typename T>
T gmres_conj(T t)
{
    return t;
}

template <typename T>
std::complex<T> gmres_conj(std::complex<T> t)
{
    return std::conj(t);
}

template <typename ValueType>
class GMRESCore
{
public:
    GMRESCore()
        : m_(0)
        , c_(NULL)
        , s_(NULL)
        , r_(NULL)
        , H_(NULL)
    {
    }

    ~GMRESCore()
    {
        this->Free();
    }

    void Allocate(int m)
    {
        this->m_ = m;
        allocate_host(m, &this->c_);
        allocate_host(m, &this->s_);
        allocate_host(m + 1, &this->r_);
        allocate_host(static_cast<int64_t>(m) * (m + 1), &this->H_);
    }

    void Free()
    {
        free_host(&this->c_);
        free_host(&this->s_);
        free_host(&this->r_);
        free_host(&this->H_);
    }

    static void Generate(ValueType dx, ValueType dy, ValueType& c, ValueType& s)
    {
        const ValueType one  = static_cast<ValueType>(1);
        const ValueType zero = static_cast<ValueType>(0);

        if(dy == zero)
        {
            c = one;
            s = zero;
        }
        else if(dx == zero)
        {
            c = zero;
            s = one;
        }
        else if(std::abs(dy) > std::abs(dx))
        {
            const ValueType t = dx / dy;
            s                 = one / std::sqrt(one + gmres_abs2(t));
            c                 = t * s;
        }
        else
        {
            const ValueType t = dy / dx;
            c                 = one / std::sqrt(one + gmres_abs2(t));
            s                 = t * c;
        }
    }

    static void Apply(ValueType c, ValueType s, ValueType& dx, ValueType& dy)
    {
        const ValueType x = dx;
        const ValueType y = dy;

        dx = gmres_conj(c) * x + gmres_conj(s) * y;
        dy = -s * x + c * y;
    }

    // The solve. v: the m + 1 basis vectors; upd: the vectors x is updated with.
    // residual(w): w = the (preconditioned) residual of x. expand(i): the raw
    // new basis vector v[i + 1] from v[i]. norm(w): the residual norm.
    template <class VectorType, class Residual, class Expand, class Norm>
    void Solve(VectorType** v,
               VectorType** upd,
               VectorType*  x,
               IterationControl& iter_ctrl,
               Residual     residual,
               Expand       expand,
               Norm         norm)
    {
        const int       m    = this->m_;
        const ValueType zero = static_cast<ValueType>(0);
        const ValueType one  = static_cast<ValueType>(1);

        residual(*v[0]);
        set_to_zero_host(m + 1, this->r_);
        this->r_[0] = norm(*v[0]);

        if(!iter_ctrl.InitResidual(static_cast<double>(std::abs(this->r_[0]))))
        {
            return;
        }

        while(true)
        {
            v[0]->Scale(one / this->r_[0]);

            int  n         = m;
            bool breakdown = false;
            for(int i = 0; i < m; ++i)
            {
                expand(i);

                for(int k = 0; k <= i; ++k)
                {
                    this->H(k, i) = v[k]->Dot(*v[i + 1]);
                    v[i + 1]->AddScale(*v[k], -this->H(k, i));
                }

                this->H(i + 1, i)     = norm(*v[i + 1]);
                const bool exhausted = this->H(i + 1, i) == zero;
                if(!exhausted)
                {
                    v[i + 1]->Scale(one / this->H(i + 1, i));
                }

                for(int k = 0; k < i; ++k)
                {
                    Apply(this->c_[k], this->s_[k], this->H(k, i), this->H(k + 1, i));
                }

                Generate(this->H(i, i), this->H(i + 1, i), this->c_[i], this->s_[i]);
                Apply(this->c_[i], this->s_[i], this->H(i, i), this->H(i + 1, i));
                Apply(this->c_[i], this->s_[i], this->r_[i], this->r_[i + 1]);

                // A zero column: the space is invariant and the operator singular
                // on it. The step adds nothing (its zero estimate is not a
                // residual), so the cycle keeps the steps before it and the solve
                // ends after the update, whose residual is that of step i.
                if(this->H(i, i) == zero)
                {
                    iter_ctrl.CheckResidual(static_cast<double>(std::abs(this->r_[i])));
                    breakdown = true;
                    n         = i;
                    break;
                }

                if(iter_ctrl.CheckResidual(static_cast<double>(std::abs(this->r_[i + 1])))
                   || exhausted)
                {
                    n = i + 1;
                    break;
                }
            }

            for(int j = n - 1; j >= 0; --j)
            {
                this->r_[j] = this->r_[j] / this->H(j, j);
                for(int k = 0; k < j; ++k)
                {
                    this->r_[k] = this->r_[k] - this->r_[j] * this->H(k, j);
                }
            }

            for(int j = 0; j < n; ++j)
            {
                x->AddScale(*upd[j], this->r_[j]);
            }

            residual(*v[0]);
            set_to_zero_host(m + 1, this->r_);
            this->r_[0] = norm(*v[0]);

            const double res = static_cast<double>(std::abs(this->r_[0]));
            if(breakdown)
            {
                // A restart would build the same space again. A convergence an
                // earlier estimate claimed stands only if this residual confirms it.
                if(!iter_ctrl.CheckResidualNoCount(res))
                {
                    iter_ctrl.ConfirmResidual(res);
                }
                return;
            }
            if(iter_ctrl.CheckResidualNoCount(res))
            {
                return;
            }
            if(this->r_[0] == zero)
            {
                return;
            }
        }
    }

private:
    // Hessenberg entry (k, i), stored by columns.
    ValueType& H(int k, int i)
    {
        return this->H_[static_cast<int64_t>(i) * (this->m_ + 1) + k];
    }

    int        m_;
    ValueType* c_;
    ValueType* s_;
    ValueType* r_;
    ValueType* H_;
};

// A basis of n vectors on the operator's side, each with the operator's rows.
template <class VectorType, class OperatorType>
VectorType** gmres_new_basis(int n, const OperatorType& op, const char* name)
{
    VectorType** basis = new VectorType*[n];
    for(int i = 0; i < n; ++i)
    {
        basis[i] = new VectorType;
        basis[i]->CloneBackend(op);
        basis[i]->Allocate(name, op.GetM());
    }
    return basis;
}

template <class VectorType>
void gmres_delete_basis(int n, VectorType**& basis)
{
    if(basis == NULL)
    {
        return;
    }
    for(int i = 0; i < n; ++i)
    {
        basis[i]->Clear();
        delete basis[i];
    }
    delete[] basis;
    basis = NULL;
}

template <class VectorType, typename F>
void gmres_each(int n, VectorType** basis, F f)
{
    if(basis != NULL)
    {
        for(int i = 0; i < n; ++i)
        {
            f(*basis[i]);
        }
    }
}
} // namespace velquin
