// Status checks of the accelerator backend library: a failed runtime call is
// reported with the runtime's error text and ends the program there.
#pragma once

#include "torq_runtime.hpp"
#include "utils/def.hpp"

// file and line are the caller's __FILE__ and __LINE__, so that the report
// names the source that made the failed call.
#define CHECK_TORQ_ERROR(status, file, line)                              \
    do                                                                    \
    {                                                                     \
        const torqError_t torq_status_ = (status);                        \
        if(torq_status_ != torqSuccess)                                   \
        {                                                                 \
            LOG_INFO("TORQ error: " << torqGetErrorString(torq_status_)); \
            FATAL_ERROR(file, line);                                      \
        }                                                                 \
    } while(false)

// Math-library status checks: a refused call ends the program with
// "Lattix error: " or "Densix error: " and the status's name.
#include "densix.hpp"
#include "lattix.hpp"

#define CHECK_LATTIX_ERROR(status, file, line)                                   \
    do                                                                           \
    {                                                                            \
        const lattix_status lattix_status_ = (status);                           \
        if(lattix_status_ != lattix_status_success)                              \
        {                                                                        \
            LOG_INFO("Lattix error: " << lattix_get_status_name(lattix_status_)); \
            FATAL_ERROR(file, line);                                             \
        }                                                                        \
    } while(false)

#define CHECK_DENSIX_ERROR(status, file, line)                                   \
    do                                                                           \
    {                                                                            \
        const densix_status densix_status_ = (status);                           \
        if(densix_status_ != densix_status_success)                              \
        {                                                                        \
            LOG_INFO("Densix error: " << densix_get_status_name(densix_status_)); \
            FATAL_ERROR(file, line);                                             \
        }                                                                        \
    } while(false)
