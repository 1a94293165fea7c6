// Helpers of the emulated math libraries, built only on the runtime's own
// interface: the room behind a device pointer, and one launch of a callable.
#pragma once

#include "torq_runtime.hpp"

#include <cstddef>
#include <cstdint>

namespace torq_helpers
{
// Number of T that fit between ptr and the end of its device block; false
// when ptr lies in no device block (host memory, pinned memory or null).
// The pointer attributes are asked first, so that host memory leaves no
// error recorded in the runtime.
template <typename T> bool device_room(const T* ptr, int64_t* room)
{
    torqPointerAttribute_t attributes{};
    if(ptr == nullptr || torqPointerGetAttributes(&attributes, ptr) != torqSuccess ||
       attributes.type != torqMemoryTypeDevice)
    {
        return false;
    }
    void* base = nullptr;
    size_t bytes = 0;
    if(torqMemGetAddressRange(&base, &bytes, ptr) != torqSuccess)
    {
        return false;
    }
    const size_t offset =
        static_cast<size_t>(reinterpret_cast<const char*>(ptr) - static_cast<const char*>(base));
    *room = static_cast<int64_t>((bytes - offset) / sizeof(T));
    return true;
}

template <typename F> void run_once(size_t, unsigned int, void* f)
{
    (*static_cast<F*>(f))();
}

// Runs f() as one launch on stream; false when the runtime refused the launch.
template <typename F> bool launch_once(torqStream_t stream, F& f)
{
    return torqLaunchKernel(&run_once<F>, 1, 1, &f, stream) == torqSuccess;
}
} // namespace torq_helpers
