// densix: the accelerator dense library, emulated on the host by libdensix.
#pragma once

#include "torq_runtime.hpp"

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

densix_status densix_create_handle(densix_handle* handle);
densix_status densix_destroy_handle(densix_handle handle);
densix_status densix_set_stream(densix_handle handle, torqStream_t stream);
densix_status densix_get_stream(densix_handle handle, torqStream_t* stream);
densix_status densix_get_version_string(char* buf, size_t len);

} // extern "C"
