// Device memory space of the emulated accelerator: the members of HostSpace
// (src/base/host/host_space.hpp, which shows their use), on device arrays.
// Every runtime call is checked; a failed launch or copy ends the program
// with "TORQ error: " and names the calling source position.
#pragma once

#include "torq_allocate_free.hpp"
#include "torq_runtime.hpp"
#include "torq_utils.hpp"

#include "base/backend_manager.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace velquin
{
template <typename ValueType> class TORQAcceleratorVector;

struct TorqSpace
{
    static constexpr bool is_host = false;

    // The vector class of the space.
    template <typename T> using vector = TORQAcceleratorVector<T>;

    // The current stream of the object's platform state.
    static torqStream_t stream_of(const Velquin_Backend_Descriptor& backend)
    {
        return backend.TORQ_stream_current != nullptr
                   ? *static_cast<torqStream_t*>(backend.TORQ_stream_current)
                   : nullptr;
    }

    static int block_size_of(const Velquin_Backend_Descriptor& backend)
    {
        return backend.TORQ_block_size > 0 ? backend.TORQ_block_size : 256;
    }

    // n elements of device memory into *ptr (null before), zeroed.
    template <typename T> static void allocate(int64_t n, T** ptr)
    {
        if(n > 0)
        {
            allocate_torq(n, ptr);
            set_to_value_torq(256, n, *ptr, static_cast<T>(0));
        }
    }

    template <typename T> static void allocate_raw(int64_t n, T** ptr)
    {
        if(n > 0)
        {
            allocate_torq(n, ptr);
        }
    }

    template <typename T> static void release(T** ptr) { free_torq(ptr); }

    template <typename T>
    static void copy(const Velquin_Backend_Descriptor& backend, int64_t n, const T* src, T* dst,
                     bool async = false, const char* file = __builtin_FILE(),
                     int line = __builtin_LINE())
    {
        if(n <= 0)
        {
            return;
        }

        torqError_t status = torqErrorInvalidValue;
        if(static_cast<uint64_t>(n) <= std::numeric_limits<size_t>::max() / sizeof(T))
        {
            const size_t bytes = static_cast<size_t>(n) * sizeof(T);
            status = async ? torqMemcpyAsync(dst, src, bytes, torqMemcpyDeviceToDevice,
                                             stream_of(backend))
                           : torqMemcpy(dst, src, bytes, torqMemcpyDeviceToDevice);
        }
        CHECK_TORQ_ERROR(status, file, line);
    }

    template <typename T>
    static void copy_from_host(const Velquin_Backend_Descriptor& backend, int64_t n, const T* src,
                               T* dst, bool async = false)
    {
        copy_h2d(n, src, dst, async, stream_of(backend));
    }

    template <typename T>
    static void copy_to_host(const Velquin_Backend_Descriptor& backend, int64_t n, const T* src,
                             T* dst, bool async = false)
    {
        copy_d2h(n, src, dst, async, stream_of(backend));
    }

    template <typename T>
    static void fill(const Velquin_Backend_Descriptor& backend, int64_t n, T* data, T value)
    {
        set_to_value_torq(block_size_of(backend), n, data, value, false, stream_of(backend));
    }

    // An element-wise kernel f(begin, end): one launch, a block per
    // block_size entries.
    template <typename F>
    static void run_range(const Velquin_Backend_Descriptor& backend, int64_t n, const F& f,
                          const char* file = __builtin_FILE(), int line = __builtin_LINE())
    {
        if(n <= 0)
        {
            return;
        }

        const int block = block_size_of(backend);
        RangeArgs<F> args = {&f, n};
        const size_t grid = static_cast<size_t>((n - 1) / block + 1);
        CHECK_TORQ_ERROR(torqLaunchKernel(range_body<F>, grid, static_cast<unsigned int>(block),
                                          &args, stream_of(backend)),
                         file, line);
    }

    // A kernel whose result depends on the order of its work: one launch of
    // one block and one thread.
    template <typename F>
    static void run(const Velquin_Backend_Descriptor& backend, F&& f,
                    const char* file = __builtin_FILE(), int line = __builtin_LINE())
    {
        using Body = typename std::remove_reference<F>::type;
        CHECK_TORQ_ERROR(torqLaunchKernel(serial_body<Body>, 1, 1,
                                          const_cast<void*>(static_cast<const void*>(&f)),
                                          stream_of(backend)),
                         file, line);
    }

private:
    template <typename F> struct RangeArgs
    {
        const F* f;
        int64_t n;
    };

    template <typename F>
    static void range_body(size_t block_index, unsigned int block_dim, void* args)
    {
        const RangeArgs<F>& a = *static_cast<const RangeArgs<F>*>(args);
        const int64_t begin = static_cast<int64_t>(block_index) * block_dim;
        const int64_t end = std::min<int64_t>(begin + block_dim, a.n);
        (*a.f)(begin, end);
    }

    template <typename F> static void serial_body(size_t, unsigned int, void* args)
    {
        (*static_cast<F*>(args))();
    }
};
} // namespace velquin
