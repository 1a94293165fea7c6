// The direct methods of the host dense matrix: Householder reflectors, QR,
// LU without pivoting and the inverse. Only the host implements them.
#include "base/host/host_matrix_dense.hpp"
#include "utils/allocate_free.hpp"
#include "utils/def.hpp"
#include "utils/log.hpp"
#include "utils/types.hpp"

#include <cmath>
#include <complex>

namespace velquin
{
namespace
{
// A real value is its own conjugate. The overload below is more specialized and wins for
// std::complex, so the same formulas serve real and complex matrices.
template <typename T> T conj_of(const T& v)
{
    return v;
}

template <typename T> std::complex<T> conj_of(const std::complex<T>& v)
{
    return std::conj(v);
}

// |v|^2 in the value type's own precision.
template <typename T> T squared_modulus(const T& v)
{
    return v * v;
}

// std::norm is the squared modulus and not its root: 3 + 4i gives 25.
template <typename T> T squared_modulus(const std::complex<T>& v)
{
    return std::norm(v);
}

// |v|^2 formed in double, also for the single-precision types.
template <typename T> double squared_modulus_in_double(const T& v)
{
    // A float of 1e20 squares to 1e40, which is beyond the float range but fits a double.
    return static_cast<double>(v) * static_cast<double>(v);
}

template <typename T> double squared_modulus_in_double(const std::complex<T>& v)
{
    return std::norm(std::complex<double>(v));
}

// v / |v| for v != 0: the sign of a real value, the phase of a complex one.
template <typename T> T phase_of(const T& v)
{
    return v / std::abs(v);
}
} // namespace

// Builds H = I - beta * v * v^H, which zeroes column idx below the diagonal. Entry v[i] belongs to
// row idx + i, so vec needs at least nrow - idx entries. For the column (3, 4): s = 16, the norm
// is 5, p = 3 + 5 = 8, beta = 2 * 64 / (16 + 64) = 1.6 and v = (1, 0.5). Applying H turns the
// column into (-5, 0).
template <typename ValueType>
bool HostMatrixDENSE<ValueType>::Householder(int idx, ValueType& beta,
                                             BaseVector<ValueType>* vec) const
{
    HostVector<ValueType>* cast_vec = dynamic_cast<HostVector<ValueType>*>(vec);

    velquin_assert(cast_vec != NULL);
    velquin_assert(cast_vec->GetSize() >= this->nrow_ - idx);
    // the reflector is made from an existing column and its diagonal entry
    velquin_assert(idx >= 0 && idx < this->nrow_ && idx < this->ncol_);

    ValueType* v = cast_vec->vec_;
    const int m = this->nrow_ - idx;

    for(int i = 1; i < m; ++i)
    {
        v[i] = this->at_(idx + i, idx);
    }

    // Without a subdiagonal part the reflector is the identity; vec[0] is left
    // to the caller, who skips the reflector on beta = 0.
    double s = 0.0;
    for(int i = 1; i < m; ++i)
    {
        s += static_cast<double>(squared_modulus(v[i]));
    }
    if(idx + 1 >= this->nrow_ || s == 0.0)
    {
        beta = static_cast<ValueType>(0);
        return true;
    }

    const ValueType aii = this->at_(idx, idx);
    const double nrm = std::sqrt(s + static_cast<double>(squared_modulus(aii)));

    // Adding the norm with the sign or phase of the diagonal entry avoids cancellation: 3 + 5 = 8
    // keeps its digits where 3 - 5 would subtract close values for a small tail. A zero entry has
    // no phase, as phase_of would divide by zero, so the norm is used alone.
    const ValueType p = aii == static_cast<ValueType>(0)
                            ? aii + static_cast<ValueType>(nrm)
                            : aii + phase_of(aii) * static_cast<ValueType>(nrm);

    const double squared = squared_modulus_in_double(p);
    // This equals 2 / (v^H v) for the vector scaled to v[0] = 1, which is why QRSolve can
    // recompute beta from the stored tail.
    beta = static_cast<ValueType>(2.0 * squared / (s + squared));

    const ValueType inv_p = static_cast<ValueType>(1) / p;
    v[0] = static_cast<ValueType>(1);
    for(int i = 1; i < m; ++i)
    {
        v[i] = v[i] * inv_p;
    }

    return true;
}

// Factorizes in place. Afterwards the upper triangle with the diagonal holds R, and each column
// holds the tail of its reflector below the diagonal; the leading 1 and beta are not stored. Tall
// and wide matrices are both accepted, with min(nrow, ncol) steps.
template <typename ValueType> bool HostMatrixDENSE<ValueType>::QRDecompose()
{
    velquin_assert(this->nrow_ > 0);
    velquin_assert(this->ncol_ > 0);
    velquin_assert(this->nnz_ > 0);

    const int size = std::min(this->nrow_, this->ncol_);

    HostVector<ValueType> v(this->local_backend_);
    v.Allocate(this->nrow_);

    for(int i = 0; i < size; ++i)
    {
        ValueType beta;
        this->Householder(i, beta, &v);

        if(beta == static_cast<ValueType>(0))
        {
            continue;
        }

        const int tail = this->nrow_ - i;
        for(int aj = i; aj < this->ncol_; ++aj)
        {
            // Computes t = beta * v^H * a for one column and subtracts t * v. The leading 1 of v
            // is implied, so row i is handled apart from the loops. For the column (3, 4) with v =
            // (1, 0.5) and beta = 1.6, t = (3 + 2) * 1.6 = 8, which leaves (-5, 0).
            ValueType t = this->at_(i, aj);
            for(int k = 1; k < tail; ++k)
            {
                t = t + conj_of(v.vec_[k]) * this->at_(i + k, aj);
            }
            t = t * beta;
            this->at_(i, aj) = this->at_(i, aj) - t;
            for(int k = 1; k < tail; ++k)
            {
                this->at_(i + k, aj) = this->at_(i + k, aj) - t * v.vec_[k];
            }
        }

        // The tail goes into the entries just eliminated. This has to follow the column update,
        // which still reads the old values of column i.
        for(int k = 1; k < tail; ++k)
        {
            this->at_(i + k, i) = v.vec_[k];
        }
    }

    return true;
}

// Solves with the factors from QRDecompose: applies the reflectors to the right-hand side in the
// order they were made, then back-substitutes with R. The diagonal of R must be nonzero in the
// first min(nrow, ncol) rows.
template <typename ValueType>
bool HostMatrixDENSE<ValueType>::QRSolve(const BaseVector<ValueType>& in,
                                         BaseVector<ValueType>* out) const
{
    velquin_assert(in.GetSize() >= 0);
    velquin_assert(out->GetSize() >= 0);
    velquin_assert(in.GetSize() == this->nrow_);
    velquin_assert(out->GetSize() == this->ncol_);

    HostVector<ValueType>* cast_out = dynamic_cast<HostVector<ValueType>*>(out);

    velquin_assert(cast_out != NULL);

    // The reflectors overwrite the right-hand side, so they work on a copy and leave in unchanged.
    HostVector<ValueType> copy_in(this->local_backend_);
    copy_in.CopyFrom(in);

    ValueType* b = copy_in.vec_;
    ValueType* x = cast_out->vec_;
    const int size = std::min(this->nrow_, this->ncol_);
    const ValueType one = static_cast<ValueType>(1);
    const ValueType two = static_cast<ValueType>(2);

    for(int i = 0; i < size; ++i)
    {
        if(i + 1 >= this->nrow_)
        {
            continue;
        }

        // Recovers beta from the stored tail, counting the implied leading 1: a tail of 0.5 gives
        // 2 / (1 + 0.25) = 1.6.
        ValueType sum = static_cast<ValueType>(0);
        for(int j = i + 1; j < this->nrow_; ++j)
        {
            sum = sum + squared_modulus(this->at_(j, i));
        }
        const ValueType beta = two / (one + sum);
        if(beta == two)
        {
            continue;
        }

        ValueType t = b[i];
        for(int j = i + 1; j < this->nrow_; ++j)
        {
            t = t + conj_of(this->at_(j, i)) * b[j];
        }
        b[i] = b[i] - beta * t;
        for(int j = i + 1; j < this->nrow_; ++j)
        {
            b[j] = b[j] - (beta * t) * this->at_(j, i);
        }
    }

    // A wide system has free unknowns: the basic solution sets them to zero.
    for(int j = size; j < this->ncol_; ++j)
    {
        x[j] = static_cast<ValueType>(0);
    }

    // Runs from the last row up, since row i needs the unknowns after it. The sum extends to ncol,
    // so the free unknowns must have been set before this loop.
    for(int i = size - 1; i >= 0; --i)
    {
        ValueType sum = b[i];
        for(int j = i + 1; j < this->ncol_; ++j)
        {
            sum = sum - this->at_(i, j) * x[j];
        }
        x[i] = sum / this->at_(i, i);
    }

    return true;
}

// Overwrites the matrix with both factors: U on and above the diagonal, the multipliers of L below
// it, and the unit diagonal of L implied. The rows (2, 1) and (4, 5) become (2, 1) and (2, 3), as
// 4 / 2 = 2 and 5 - 2 * 1 = 3. No rows are exchanged, so each pivot must be nonzero when it is
// reached.
template <typename ValueType> bool HostMatrixDENSE<ValueType>::LUFactorize()
{
    velquin_assert(this->nrow_ > 0);
    velquin_assert(this->ncol_ > 0);
    velquin_assert(this->nnz_ > 0);
    velquin_assert(this->nrow_ == this->ncol_);

    const int n = this->nrow_;
    for(int i = 0; i < n - 1; ++i)
    {
        for(int j = i + 1; j < n; ++j)
        {
            this->at_(j, i) = this->at_(j, i) / this->at_(i, i);
            for(int k = i + 1; k < n; ++k)
            {
                this->at_(j, k) = this->at_(j, k) - this->at_(j, i) * this->at_(i, k);
            }
        }
    }

    return true;
}

// Nothing to prepare: LUSolve reads the factors straight from the matrix.
template <typename ValueType> void HostMatrixDENSE<ValueType>::LUAnalyse() {}

template <typename ValueType> void HostMatrixDENSE<ValueType>::LUAnalyseClear() {}

template <typename ValueType>
bool HostMatrixDENSE<ValueType>::LUSolve(const BaseVector<ValueType>& in,
                                         BaseVector<ValueType>* out) const
{
    velquin_assert(in.GetSize() >= 0);
    velquin_assert(out->GetSize() >= 0);
    velquin_assert(in.GetSize() == this->nrow_);
    velquin_assert(out->GetSize() == this->ncol_);

    const HostVector<ValueType>* cast_in = dynamic_cast<const HostVector<ValueType>*>(&in);
    HostVector<ValueType>* cast_out = dynamic_cast<HostVector<ValueType>*>(out);

    velquin_assert(cast_out != NULL);
    velquin_assert(cast_in != NULL);

    ValueType* x = cast_out->vec_;
    const int n = this->nrow_;

    copy_h2h(this->nrow_, cast_in->vec_, x);

    // Forward substitution with L has no division because its diagonal is 1. With the factors (2,
    // 1), (2, 3) and the right-hand side (4, 14), x becomes (4, 6).
    for(int i = 0; i < n - 1; ++i)
    {
        for(int j = i + 1; j < n; ++j)
        {
            x[j] = x[j] - this->at_(j, i) * x[i];
        }
    }

    // Once x[i] is final, its contribution is removed from the rows above, which walks down a
    // stored column. Continuing the example, 6 / 3 = 2, then (4 - 1 * 2) / 2 = 1, so x = (1, 2).
    for(int i = n - 1; i >= 0; --i)
    {
        x[i] = x[i] / this->at_(i, i);
        for(int j = 0; j < i; ++j)
        {
            x[j] = x[j] - this->at_(j, i) * x[i];
        }
    }

    return true;
}

// Solves A * x = e_i for each unit vector and collects the solutions as the columns of the
// inverse. The sizes and nnz_ stay as they are, since the inverse has the same shape.
template <typename ValueType> bool HostMatrixDENSE<ValueType>::Invert()
{
    velquin_assert(this->nrow_ > 0);
    velquin_assert(this->ncol_ > 0);
    velquin_assert(this->nnz_ > 0);
    velquin_assert(this->nrow_ == this->ncol_);

    const int n = this->nrow_;
    ValueType* val = NULL;
    allocate_host(this->nnz_, &val);

    this->QRDecompose();

    for(int i = 0; i < n; ++i)
    {
        HostVector<ValueType> sol(this->local_backend_);
        HostVector<ValueType> rhs(this->local_backend_);
        sol.Allocate(n);
        rhs.Allocate(n);
        // Only the single 1 is written, so the other entries must be zero after Allocate.
        rhs.vec_[i] = static_cast<ValueType>(1);

        this->QRSolve(rhs, &sol);

        copy_h2h(n, sol.vec_, val + dense_kernels::at(0, i, n));
    }

    // The old array holds the QR factors that QRSolve reads, so it can be released only after the
    // last column is solved.
    free_host(&this->mat_.val);
    this->mat_.val = val;

    return true;
}

// Members are instantiated one by one, so a method added to this source file needs a line here or
// its callers will not link.
#define VELQUIN_INSTANTIATE(T)                                                                     \
    template bool HostMatrixDENSE<T>::Householder(int, T&, BaseVector<T>*) const;                  \
    template bool HostMatrixDENSE<T>::QRDecompose();                                               \
    template bool HostMatrixDENSE<T>::QRSolve(const BaseVector<T>&, BaseVector<T>*) const;         \
    template bool HostMatrixDENSE<T>::LUFactorize();                                               \
    template void HostMatrixDENSE<T>::LUAnalyse();                                                 \
    template void HostMatrixDENSE<T>::LUAnalyseClear();                                            \
    template bool HostMatrixDENSE<T>::LUSolve(const BaseVector<T>&, BaseVector<T>*) const;         \
    template bool HostMatrixDENSE<T>::Invert();
VELQUIN_FOR_FLOAT_TYPES(VELQUIN_INSTANTIATE)
#undef VELQUIN_INSTANTIATE
} // namespace velquin
