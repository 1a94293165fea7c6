// The iterative triangular-solve kernel: op(T) y = alpha x for the lower or
// upper triangle T of a CSR matrix, by Jacobi sweeps under a sweep limit and
// an optional tolerance on the largest residual. Written once over raw arrays
// and called by the host CSR matrix and by the emulated accelerator's CSR
// matrix alike. The kernel keeps no state and allocates nothing: the caller
// provides the workspace of the size host_csritsv_buffer_size reports.
#pragma once

#include "utils/type_traits.hpp"

#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace velquin
{
// Selects op(T). The plain value makes host_csritsv_solve gather each row into one sum; both
// transposed values scatter each row over the result, and the conjugate one also conjugates
// entries and reciprocals.
typedef enum host_sparse_operation_
{
    host_sparse_operation_none = 111,
    host_sparse_operation_transpose = 112,
    host_sparse_operation_conjugate_transpose = 113
} host_sparse_operation;

// Decides how the triangle of a row is found: general rows are searched and need ascending
// columns, triangular rows are taken whole, and the solve refuses the other two by returning
// false.
typedef enum host_sparse_matrix_type_
{
    host_sparse_matrix_type_general = 0,
    host_sparse_matrix_type_symmetric = 1,
    host_sparse_matrix_type_hermitian = 2,
    host_sparse_matrix_type_triangular = 3
} host_sparse_matrix_type;

typedef enum host_sparse_diag_type_
{
    host_sparse_diag_type_non_unit = 0,
    host_sparse_diag_type_unit = 1
} host_sparse_diag_type;

typedef enum host_sparse_fill_mode_
{
    host_sparse_fill_mode_lower = 0,
    host_sparse_fill_mode_upper = 1
} host_sparse_fill_mode;

namespace host_sparse_detail
{
// Real values pass through unchanged. Calling std::conj on them would give a std::complex result,
// so the kernel needs this overload to stay in T.
template <typename T> inline T conj_of(const T& v)
{
    return v;
}

template <typename T> inline std::complex<T> conj_of(const std::complex<T>& v)
{
    return std::conj(v);
}

// A running maximum that a NaN never raises.
template <typename R> inline void raise_max(R& current, R v)
{
    if(v > current)
    {
        current = v;
    }
}

// Bytes of the computed row bounds, padded to a multiple of 256; 0 for m = 0.
template <typename I> inline size_t bounds_bytes(int m)
{
    const size_t s = sizeof(I) * static_cast<size_t>(m);
    // For 100 bounds of 4 bytes s is 400, and (399 / 256 + 1) * 256 gives 512. With m = 0, s - 1
    // wraps to the largest size_t and the final product wraps back to 0, so no special case is
    // needed.
    return ((s - 1) / 256 + 1) * 256;
}
} // namespace host_sparse_detail

// Adds up the padded row bounds, a copy of the previous iterate and, for a non-unit diagonal, the
// reciprocals. The bounds are counted whatever mat_type is. With m = 100, 4-byte indices, double
// values and a non-unit diagonal this gives 512 + 800 + 800 = 2112 bytes.
template <typename I, typename J, typename T>
bool host_csritsv_buffer_size(host_sparse_operation trans, int m, int nnz,
                              host_sparse_fill_mode fill_mode, host_sparse_diag_type diag_type,
                              host_sparse_matrix_type mat_type, const T* csr_val,
                              const I* csr_row_ptr, const J* csr_col_ind, size_t* buffer_size)
{
    (void)trans;
    (void)nnz;
    (void)fill_mode;
    (void)mat_type;
    (void)csr_val;
    (void)csr_row_ptr;
    (void)csr_col_ind;

    const size_t values = sizeof(T) * static_cast<size_t>(m < 0 ? 0 : m);
    *buffer_size = host_sparse_detail::bounds_bytes<I>(m < 0 ? 0 : m) + values;
    if(diag_type == host_sparse_diag_type_non_unit)
    {
        *buffer_size += values;
    }
    return true;
}

// Row bounds of the triangle of a general matrix (columns ascending in every
// row); a missing diagonal of a non-unit triangle is reported as the
// smallest such row.
template <typename I, typename J>
bool host_csritsv_ptr_end(host_sparse_fill_mode fill_mode_, host_sparse_diag_type diag_type_,
                          int m_, int nnz_, const I* ptr_, I* ptr_end_, const J* ind_,
                          int* zero_pivot)
{
    (void)nnz_;
    *zero_pivot = -1;

    // A unit triangle leaves the diagonal out: the lower part ends at the first column >= i, the
    // upper part begins at the first column > i. For row 2 with columns 0, 2, 3 that leaves column
    // 0 or column 3.
    if(diag_type_ == host_sparse_diag_type_unit)
    {
        if(fill_mode_ == host_sparse_fill_mode_lower)
        {
            for(int i = 0; i < m_; ++i)
            {
                I k = ptr_[i];
                while(k < ptr_[i + 1] && ind_[k] < i)
                {
                    ++k;
                }
                ptr_end_[i] = k;
            }
        }
        else if(fill_mode_ == host_sparse_fill_mode_upper)
        {
            for(int i = 0; i < m_; ++i)
            {
                I k = ptr_[i];
                while(k < ptr_[i + 1] && ind_[k] <= i)
                {
                    ++k;
                }
                ptr_end_[i] = k;
            }
        }
        return true;
    }

    if(diag_type_ != host_sparse_diag_type_non_unit ||
       (fill_mode_ != host_sparse_fill_mode_lower && fill_mode_ != host_sparse_fill_mode_upper))
    {
        return true;
    }

    int pivot = std::numeric_limits<int>::max();
    for(int i = 0; i < m_; ++i)
    {
        I k = ptr_[i];
        while(k < ptr_[i + 1] && ind_[k] != i)
        {
            ++k;
        }

        if(k < ptr_[i + 1])
        {
            // The lower end lies just past the diagonal and the upper begin lies on it, so both
            // triangles include it. With the diagonal at k = 1, the end is 2 or the begin is 1.
            ptr_end_[i] = (fill_mode_ == host_sparse_fill_mode_lower) ? k + 1 : k;
        }
        else
        {
            ptr_end_[i] = ptr_[i + 1];
            if(i < pivot)
            {
                pivot = i;
            }
        }
    }
    *zero_pivot = (pivot == std::numeric_limits<int>::max()) ? -1 : pivot;
    return true;
}

// Improves y in place: it holds the starting guess on entry and the last iterate on return. True
// does not mean convergence; a missing or zero diagonal also returns true, with its zero-based row
// in zero_pivot and y untouched. In exact arithmetic m sweeps are enough, as each one settles at
// least one more row. x must not overlap y, since every sweep reads it again.
template <typename I, typename J, typename T>
bool host_csritsv_solve(int* host_nmaxiter, const typename numeric_traits<T>::value_type* host_tol,
                        typename numeric_traits<T>::value_type* host_history,
                        host_sparse_operation trans, int m, int nnz, const T* alpha,
                        host_sparse_fill_mode fill_mode, host_sparse_diag_type diag_type,
                        host_sparse_matrix_type mat_type, const T* csr_val, const I* csr_row_ptr,
                        const J* csr_col_ind, const T* x, T* y, void* temp_buffer, int* zero_pivot)
{
    typedef typename numeric_traits<T>::value_type R;
    using host_sparse_detail::raise_max;

    *zero_pivot = -1;

    // The symmetric and hermitian types have no triangle of their own here.
    if(mat_type != host_sparse_matrix_type_general &&
       mat_type != host_sparse_matrix_type_triangular)
    {
        return false;
    }

    const bool unit = (diag_type == host_sparse_diag_type_unit);
    const bool lower = (fill_mode == host_sparse_fill_mode_lower);
    const T a = *alpha;

    // Without entries a unit triangle is the identity, so y = alpha x is exact and one sweep is
    // reported. A non-unit one already lacks the diagonal of row 0.
    if(m <= 0 || nnz <= 0)
    {
        if(nnz <= 0 && unit)
        {
            for(int i = 0; i < m; ++i)
            {
                y[i] = a * x[i];
            }
            *host_nmaxiter = 1;
        }
        else if(m > 0 && diag_type == host_sparse_diag_type_non_unit)
        {
            *zero_pivot = 0;
        }
        return true;
    }

    char* buffer = static_cast<char*>(temp_buffer);
    I* bounds = NULL;
    T* y_p = NULL;

    if(mat_type == host_sparse_matrix_type_general)
    {
        bounds = reinterpret_cast<I*>(buffer);
        y_p = reinterpret_cast<T*>(buffer + host_sparse_detail::bounds_bytes<I>(m));
        host_csritsv_ptr_end(fill_mode, diag_type, m, nnz, csr_row_ptr, bounds, csr_col_ind,
                             zero_pivot);
    }
    else
    {
        y_p = reinterpret_cast<T*>(buffer);
        if(diag_type == host_sparse_diag_type_non_unit)
        {
            for(int i = 0; i < m; ++i)
            {
                const I b = csr_row_ptr[i];
                const I e = csr_row_ptr[i + 1];
                // b == e is tested first, so that an empty row is not read at e - 1 or b.
                if(b == e || csr_col_ind[lower ? e - 1 : b] != i)
                {
                    *zero_pivot = i;
                    return true;
                }
            }
        }
    }

    if(*zero_pivot != -1)
    {
        return true;
    }

    // The triangle of row i is [begin(i), end(i)).
    const bool general = (mat_type == host_sparse_matrix_type_general);
    // Just one side of a general row is computed: the upper triangle takes its begin from bounds,
    // the lower its end. The other side comes from csr_row_ptr.
    auto begin = [&](int i) -> I { return (general && !lower) ? bounds[i] : csr_row_ptr[i]; };
    auto end = [&](int i) -> I { return (general && lower) ? bounds[i] : csr_row_ptr[i + 1]; };

    // With a unit diagonal no room is reserved for reciprocals, so this pointer must not be read
    // then.
    T* inv_diag = y_p + m;
    if(!unit)
    {
        for(int i = 0; i < m; ++i)
        {
            const T d = csr_val[lower ? end(i) - 1 : begin(i)];
            if(d == static_cast<T>(0))
            {
                *zero_pivot = i;
                return true;
            }
            inv_diag[i] = (trans == host_sparse_operation_conjugate_transpose)
                              ? static_cast<T>(1) / host_sparse_detail::conj_of(d)
                              : static_cast<T>(1) / d;
        }
    }

    const bool identity = (trans == host_sparse_operation_none);
    const bool transposed = (trans == host_sparse_operation_transpose ||
                             trans == host_sparse_operation_conjugate_transpose);
    const bool conjugate = (trans == host_sparse_operation_conjugate_transpose);
    const bool known_diag =
        (diag_type == host_sparse_diag_type_unit || diag_type == host_sparse_diag_type_non_unit);

    const int n = *host_nmaxiter;
    for(int iter = 0; iter < n; ++iter)
    {
        // Jacobi reads the previous iterate alone, so y is saved before its rows are overwritten;
        // reading y directly would mix old and new values.
        for(int i = 0; i < m; ++i)
        {
            y_p[i] = y[i];
        }

        R mr = static_cast<R>(0);
        R mc = static_cast<R>(0);

        if(identity && known_diag)
        {
            for(int i = 0; i < m; ++i)
            {
                const I b = begin(i);
                const I e = end(i);

                if(unit)
                {
                    T s = static_cast<T>(0);
                    for(I k = b; k < e; ++k)
                    {
                        s += csr_val[k] * y_p[csr_col_ind[k]];
                    }
                    // The diagonal being one, the residual of the previous iterate equals the
                    // change y[i] - y_p[i], so mc later serves as mr too.
                    y[i] = a * x[i] - s;
                    raise_max(mc, static_cast<R>(std::abs(y[i] - y_p[i])));
                }
                else if(e - b <= 1)
                {
                    // A row with just its diagonal is solved exactly by one sweep. The residual
                    // still refers to the old value, with the diagonal recovered as 1 /
                    // inv_diag[i].
                    y[i] = (inv_diag[i] * a) * x[i];
                    const T c = y[i] - y_p[i];
                    const T r = a * x[i] - y_p[i] / inv_diag[i];
                    raise_max(mr, static_cast<R>(std::abs(r)));
                    raise_max(mc, static_cast<R>(std::abs(c)));
                }
                else
                {
                    T s = static_cast<T>(0);
                    for(I k = b; k < e; ++k)
                    {
                        s += csr_val[k] * y_p[csr_col_ind[k]];
                    }
                    const T r = a * x[i] - s;
                    // The sum s includes the diagonal, so r is the full residual. With entries 1
                    // and 2 (the diagonal), y_p = 1 and 0, and a * x[i] = 5, s is 1, r is 4 and
                    // y[i] becomes 0 + 4 / 2 = 2.
                    y[i] = y_p[i] + inv_diag[i] * r;
                    raise_max(mr, static_cast<R>(std::abs(r)));
                    raise_max(mc, static_cast<R>(std::abs(inv_diag[i] * r)));
                }
            }
            if(unit)
            {
                mr = mc;
            }
        }
        else if(transposed && known_diag)
        {
            for(int i = 0; i < m; ++i)
            {
                // The stored rows are the columns of op(T), so y is cleared to collect the product
                // op(T) y_p and is then overwritten with the new iterate.
                y[i] = static_cast<T>(0);
            }
            for(int i = 0; i < m; ++i)
            {
                const I e = end(i);
                for(I k = begin(i); k < e; ++k)
                {
                    const T v = conjugate ? host_sparse_detail::conj_of(csr_val[k]) : csr_val[k];
                    y[csr_col_ind[k]] += v * y_p[i];
                }
            }
            for(int i = 0; i < m; ++i)
            {
                if(unit)
                {
                    y[i] = a * x[i] - y[i];
                    raise_max(mc, static_cast<R>(std::abs(y[i] - y_p[i])));
                }
                else
                {
                    const T r = a * x[i] - y[i];
                    y[i] = y_p[i] + inv_diag[i] * r;
                    raise_max(mr, static_cast<R>(std::abs(r)));
                    raise_max(mc, static_cast<R>(std::abs(inv_diag[i] * r)));
                }
            }
            if(unit)
            {
                mr = mc;
            }
        }

        if(host_history != NULL)
        {
            // Records the largest change of the sweep, not the residual tested below; the array
            // needs room for *host_nmaxiter values.
            host_history[iter] = mc;
        }

        // mr belongs to the iterate before this sweep, so y is already one update further when the
        // loop stops. Without a tolerance, or when it is not met, all n sweeps run and
        // *host_nmaxiter keeps its value.
        if(host_tol != NULL && mr <= *host_tol)
        {
            *host_nmaxiter = iter + 1;
            break;
        }
    }

    return true;
}
} // namespace velquin
