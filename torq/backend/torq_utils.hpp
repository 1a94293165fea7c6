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
