/*
 * Reads the wall clock after a sync, so the difference of two calls covers accelerator work
 * started between them.
 */
#include "utils/time_functions.hpp"
#include "base/backend_manager.hpp"

#include <sys/time.h>

namespace velquin
{
double velquin_time()
{
    _velquin_sync();
    timeval t;
    gettimeofday(&t, nullptr);
    // 2 s and 500 us give 2000500.
    return static_cast<double>(t.tv_sec) * 1000000.0 + static_cast<double>(t.tv_usec);
}
} // namespace velquin
