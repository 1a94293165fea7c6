// lattix: the accelerator sparse library, emulated on the host by liblattix.
#pragma once

#include "torq_runtime.hpp"

extern "C" {

typedef enum lattix_status_
{
    lattix_status_success                 = 0,
    lattix_status_invalid_handle          = 1,
    lattix_status_not_implemented         = 2,
    lattix_status_invalid_pointer         = 3,
    lattix_status_invalid_size            = 4,
    lattix_status_memory_error            = 5,
    lattix_status_internal_error          = 6,
    lattix_status_invalid_value           = 7,
    lattix_status_arch_mismatch           = 8,
    lattix_status_zero_pivot              = 9,
    lattix_status_not_initialized         = 10,
    lattix_status_type_mismatch           = 11,
    lattix_status_requires_sorted_storage = 12,
    lattix_status_thrown_exception        = 13,
    lattix_status_continue                = 14
} lattix_status;

typedef struct _lattix_handle* lattix_handle;

lattix_status lattix_create_handle(lattix_handle* handle);
lattix_status lattix_destroy_handle(lattix_handle handle);
lattix_status lattix_set_stream(lattix_handle handle, torqStream_t stream);
lattix_status lattix_get_stream(lattix_handle handle, torqStream_t* stream);
lattix_status lattix_get_version(lattix_handle handle, int* version);
lattix_status lattix_get_git_rev(lattix_handle handle, char* rev);

} // extern "C"
