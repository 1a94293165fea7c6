// Helpers of the emulated accelerator's matrices: running a host kernel on
// device arrays as one emulated kernel launch, and copies within the device.
#pragma once

#include "torq_runtime.hpp"
#include "torq_utils.hpp"

#include <cstddef>
#include <cstdint>
#include <limits>

namespace velquin
{
namespace torq_detail
{
template <typename F>
void run_body(size_t, unsigned int, void* args)
{
    (*static_cast<F*>(args))();
}

// The device memory of the emulation is host memory, so the kernels that the
// host matrices use run on it unchanged: one launch of one block on the
// device's null stream, complete on return. The caller's __FILE__ and
// __LINE__ name the failed launch.
template <typename F>
void launch(F body, const char* file, int line)
{
    CHECK_TORQ_ERROR(torqLaunchKernel(&run_body<F>, 1, 1, &body, nullptr), file, line);
}

// Copies n elements between two device arrays.
template <typename DataType>
void copy_d2d(int64_t n, const DataType* src, DataType* dst, const char* file, int line)
{
    if(n <= 0)
    {
        return;
    }

    torqError_t status = torqErrorInvalidValue;
    if(static_cast<uint64_t>(n) <= std::numeric_limits<size_t>::max() / sizeof(DataType))
    {
        status = torqMemcpy(dst, src, static_cast<size_t>(n) * sizeof(DataType),
                            torqMemcpyDeviceToDevice);
    }
    CHECK_TORQ_ERROR(status, file, line);
}
} // namespace torq_detail
} // namespace velquin
