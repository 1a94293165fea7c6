// densix: the accelerator dense library, emulated on the host by libdensix.
#pragma once

#include "torq_runtime.hpp"

#include <complex>
#include <cstddef>

extern "C" {

typedef enum densix_status_
{
    densix_status_success          = 0,
    densix_status_invalid_handle   = 1,
    densix_status_not_implemented  = 2,
    densix_status_invalid_pointer  = 3,
    densix_status_invalid_size     = 4,
    densix_status_memory_error     = 5,
    densix_status_internal_error   = 6,
    densix_status_invalid_value    = 7
} densix_status;

typedef enum densix_operation_
{
    densix_operation_none                = 111,
    densix_operation_transpose           = 112,
    densix_operation_conjugate_transpose = 113
} densix_operation;

typedef struct _densix_handle* densix_handle;

typedef std::complex<float>  densix_float_complex;
typedef std::complex<double> densix_double_complex;

densix_status densix_create_handle(densix_handle* handle);
densix_status densix_destroy_handle(densix_handle handle);
densix_status densix_set_stream(densix_handle handle, torqStream_t stream);
densix_status densix_get_stream(densix_handle handle, torqStream_t* stream);
densix_status densix_get_version_string(char* buf, size_t len);

// The enumerator's name without its prefix, e.g. "invalid_size"; "unknown"
// for a value outside the enumeration.
const char* densix_get_status_name(densix_status status);

// C = alpha op(A) + beta op(B), column-major m x n, scalars in host memory.
// C is only written; an operand whose scalar is zero is not read. C may be
// an operand only when that operand is not transposed and has C's leading
// dimension.
#define DENSIX_GEAM(p, T)                                    \
    densix_status densix_##p##geam(densix_handle    handle, \
                                   densix_operation transA, \
                                   densix_operation transB, \
                                   int              m,      \
                                   int              n,      \
                                   const T*         alpha,  \
                                   const T*         A,      \
                                   int              lda,    \
                                   const T*         beta,   \
                                   const T*         B,      \
                                   int              ldb,    \
                                   T*               C,      \
                                   int              ldc);
DENSIX_GEAM(s, float)
DENSIX_GEAM(d, double)
DENSIX_GEAM(c, densix_float_complex)
DENSIX_GEAM(z, densix_double_complex)
#undef DENSIX_GEAM

} // extern "C"
