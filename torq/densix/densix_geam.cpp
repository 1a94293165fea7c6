// libdensix matrix addition, and the names of its statuses.
#include "densix_internal.hpp"
#include "torq_device_helpers.hpp"

#include <algorithm>
#include <complex>
#include <cstdint>

namespace
{
// Real overload: the value comes back unchanged, so for float and double a conjugate transpose
// gives the same result as a plain transpose. Complex arguments pick the more specialised overload
// below.
template <typename T> T conj_of(const T& v)
{
    return v;
}

template <typename T> std::complex<T> conj_of(const std::complex<T>& v)
{
    return std::conj(v);
}

// Must run before an Operand is built: Operand::at treats every op other than none and transpose
// as a conjugate transpose, so a value outside the enumeration would otherwise be computed as one.
bool valid_op(densix_operation op)
{
    return op == densix_operation_none || op == densix_operation_transpose ||
           op == densix_operation_conjugate_transpose;
}

// One operand of the sum: scale * op(X), X read through its leading dimension.
template <typename T> struct Operand
{
    densix_operation op;
    T scale;
    const T* X;
    // Held in 64 bits, like the indices, so that j * ld cannot overflow int for large matrices.
    int64_t ld;

    // An operand with a zero scale is neither checked nor read, so its array may be null and a NaN
    // in it does not reach C.
    bool used() const { return scale != T(0); }

    // i and j index op(X), not X, so the transposed cases swap them before applying the leading
    // dimension.
    T at(int64_t i, int64_t j) const
    {
        switch(op)
        {
        case densix_operation_none:
            return X[i + j * ld];
        case densix_operation_transpose:
            return X[j + i * ld];
        default:
            return conj_of(X[j + i * ld]);
        }
    }

    // Entries touched of X: op(X) is m x n, so X is m x n or n x m.
    int64_t extent(int64_t m, int64_t n) const
    {
        const int64_t rows = op == densix_operation_none ? m : n;
        const int64_t cols = op == densix_operation_none ? n : m;
        // The last column counts only its rows, not a full ld. With m = 2, n = 3 and ld = 4 this
        // gives 4 * 2 + 2 = 10 untransposed, and 4 * 1 + 3 = 7 transposed.
        return rows == 0 || cols == 0 ? 0 : ld * (cols - 1) + rows;
    }

    // Checks a used operand: its leading dimension against its op, its
    // array against the device registry, and how it meets C.
    densix_status check(int64_t m, int64_t n, const T* C, int64_t ldc) const
    {
        if(ld < std::max<int64_t>(1, op == densix_operation_none ? m : n))
        {
            return densix_status_invalid_size;
        }
        const int64_t need = extent(m, n);
        int64_t room = 0;
        if(need == 0)
        {
            return densix_status_success;
        }
        if(!torq_helpers::device_room(X, &room))
        {
            return densix_status_invalid_pointer;
        }
        if(need > room)
        {
            return densix_status_invalid_size;
        }
        // Entry by entry in place is safe only when each entry of C is its
        // own entry of X.
        const T* c_end = C + (ldc * (n - 1) + m);
        const T* x_end = X + need;
        // Both ranges are half-open, so arrays that merely touch do not overlap. Whole spans are
        // compared, so interleaved arrays are refused even when they share no entry. A transposed
        // operand in place would fail because writing C(1,0) destroys the X(1,0) that C(0,1) still
        // needs.
        const bool overlap = X < c_end && C < x_end;
        if(overlap && (X != C || op != densix_operation_none || ld != ldc))
        {
            return densix_status_invalid_value;
        }
        return densix_status_success;
    }
};

template <typename T>
densix_status geam(densix_handle handle, densix_operation transA, densix_operation transB, int m,
                   int n, const T* alpha, const T* A, int lda, const T* beta, const T* B, int ldb,
                   T* C, int ldc)
{
    torqStream_t stream = nullptr;
    if(!densix_detail::handle_live(handle, &stream))
    {
        return densix_status_invalid_handle;
    }
    if(m < 0 || n < 0 || ldc < std::max(1, m))
    {
        return densix_status_invalid_size;
    }
    if(!valid_op(transA) || !valid_op(transB))
    {
        return densix_status_invalid_value;
    }
    int64_t room = 0;
    // The scalars are dereferenced right here on the host, so a pointer found in the device
    // registry is refused.
    if(alpha == nullptr || beta == nullptr || torq_helpers::device_room(alpha, &room) ||
       torq_helpers::device_room(beta, &room))
    {
        return densix_status_invalid_pointer;
    }
    // An empty result succeeds before C, A, B, lda or ldb is looked at, but ldc has already been
    // checked.
    if(m == 0 || n == 0)
    {
        return densix_status_success;
    }
    if(!torq_helpers::device_room(C, &room))
    {
        return densix_status_invalid_pointer;
    }
    // The cast comes before the product: ldc = 50000 with n = 50001 gives 2500000000, which does
    // not fit in a 32-bit int.
    if(int64_t(ldc) * (n - 1) + m > room)
    {
        return densix_status_invalid_size;
    }
    const Operand<T> a{transA, *alpha, A, lda};
    const Operand<T> b{transB, *beta, B, ldb};
    // A is checked before B, so when both are bad the caller gets the status for A.
    for(const Operand<T>* x : {&a, &b})
    {
        const densix_status status = x->used() ? x->check(m, n, C, ldc) : densix_status_success;
        if(status != densix_status_success)
        {
            return status;
        }
    }
    auto body = [&]
    {
        for(int64_t j = 0; j < n; ++j)
        {
            for(int64_t i = 0; i < m; ++i)
            {
                // Starting from zero means C is filled with zeros when both scalars are zero. C is
                // written only after both operands are read, which the in-place case relies on.
                T sum(0);
                if(a.used())
                {
                    sum += a.scale * a.at(i, j);
                }
                if(b.used())
                {
                    sum += b.scale * b.at(i, j);
                }
                C[i + j * ldc] = sum;
            }
        }
    };
    return torq_helpers::launch_once(stream, body) ? densix_status_success
                                                   : densix_status_internal_error;
}
} // namespace

#define DENSIX_GEAM(p, T)                                                                          \
    densix_status densix_##p##geam(                                                                \
        densix_handle handle, densix_operation transA, densix_operation transB, int m, int n,      \
        const T* alpha, const T* A, int lda, const T* beta, const T* B, int ldb, T* C, int ldc)    \
    {                                                                                              \
        return geam(handle, transA, transB, m, n, alpha, A, lda, beta, B, ldb, C, ldc);            \
    }

extern "C"
{
    DENSIX_GEAM(s, float)
    DENSIX_GEAM(d, double)
    DENSIX_GEAM(c, densix_float_complex)
    DENSIX_GEAM(z, densix_double_complex)

    const char* densix_get_status_name(densix_status status)
    {
        switch(status)
        {
        case densix_status_success:
            return "success";
        case densix_status_invalid_handle:
            return "invalid_handle";
        case densix_status_not_implemented:
            return "not_implemented";
        case densix_status_invalid_pointer:
            return "invalid_pointer";
        case densix_status_invalid_size:
            return "invalid_size";
        case densix_status_memory_error:
            return "memory_error";
        case densix_status_internal_error:
            return "internal_error";
        case densix_status_invalid_value:
            return "invalid_value";
        }
        // Placed after the switch instead of in a default label, so compilers can still warn about
        // an enumerator that has no case.
        return "unknown";
    }
} // extern "C"
