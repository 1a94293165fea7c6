/*
 * Turns element counts into byte counts and has the runtime allocate, copy, fill and free arrays
 * of them. Sizes pass through one overflow check, whose failure becomes an error status handled by
 * the same macro as a runtime failure. Fills take another path: the range is checked against its
 * device block, then a kernel launched over blocks writes the elements itself. Device allocation
 * wants a null pointer on entry and the matching free leaves one behind, so one variable can go
 * through the cycle repeatedly. The explicit instantiations at the end fix the element types that
 * other files can link to.
 */
#include "torq_allocate_free.hpp"
#include "torq_utils.hpp"

#include "base/backend_manager.hpp"
#include "utils/allocate_free.hpp"
#include "utils/def.hpp"
#include "utils/log.hpp"

#include <algorithm>
#include <complex>
#include <cstdint>
#include <limits>

namespace velquin
{
namespace
{
// n elements in bytes; false when that does not fit a size_t, so that a
// wrapped size is never handed to the runtime.
template <typename DataType>
bool bytes_of(int64_t n, size_t* bytes)
{
    // Dividing the limit avoids the overflow that multiplying first would cause. With a 64-bit
    // size_t and 8-byte elements, the largest accepted n is 2^61 - 1. Callers turn away n <= 0
    // first, so the cast to unsigned keeps the value.
    if(static_cast<uint64_t>(n) > std::numeric_limits<size_t>::max() / sizeof(DataType))
    {
        return false;
    }
    *bytes = static_cast<size_t>(n) * sizeof(DataType);
    return true;
}

// Emulated kernels write device memory directly: the whole array must lie
// in one device block, or the runtime would be bypassed.
template <typename DataType>
void check_device_array(const DataType* data, int64_t n)
{
    void*  base = nullptr;
    size_t size = 0;
    CHECK_TORQ_ERROR(torqMemGetAddressRange(&base, &size, data), __FILE__, __LINE__);

    // The array may start inside a block, so what counts is the room left after it. For floats
    // starting 40 bytes into a 400-byte block, 360 bytes remain: n = 90 passes and n = 91 (364
    // bytes) is refused.
    const uintptr_t offset = reinterpret_cast<uintptr_t>(data) - reinterpret_cast<uintptr_t>(base);
    size_t          bytes  = 0;
    // Comparing with size - offset avoids the sum offset + bytes, which could wrap for a huge n.
    if(!bytes_of<DataType>(n, &bytes) || bytes > size - offset)
    {
        CHECK_TORQ_ERROR(torqErrorInvalidDevicePointer, __FILE__, __LINE__);
    }
}

// n elements from the runtime's allocator (device or pinned); a size that
// overflows is refused like a request beyond the emulated capacity.
template <typename DataType>
DataType* allocate_from(torqError_t (*allocator)(void**, size_t), int64_t n)
{
    void*       block  = nullptr;
    size_t      bytes  = 0;
    // Starts as a failure, so an overflowing size reaches the check below without the allocator
    // being called.
    torqError_t status = torqErrorMemoryAllocation;
    if(bytes_of<DataType>(n, &bytes))
    {
        status = allocator(&block, bytes);
    }
    CHECK_TORQ_ERROR(status, __FILE__, __LINE__);

    return static_cast<DataType*>(block);
}

// Carries the typed fill parameters through the untyped void* argument of a kernel launch.
template <typename DataType>
struct FillArgs
{
    DataType* data;
    int64_t   n;
    DataType  value;
};

// Each block index covers its own range of block_dim elements, so blocks do not overlap and their
// order does not matter. With n = 10 and block_dim = 4, the blocks write 0-3, 4-7 and 8-9.
template <typename DataType>
void fill_kernel(size_t block_index, unsigned int block_dim, void* args)
{
    const FillArgs<DataType>& a     = *static_cast<const FillArgs<DataType>*>(args);
    // The index is widened to int64_t before the multiplication, so offsets beyond the int range
    // stay correct.
    const int64_t             begin = static_cast<int64_t>(block_index) * block_dim;
    // Cuts the last block at n; in the example above block 2 would otherwise run to 12 and write
    // past the array.
    const int64_t             end   = std::min<int64_t>(begin + block_dim, a.n);
    for(int64_t i = begin; i < end; ++i)
    {
        a.data[i] = a.value;
    }
}
} // namespace

// Gives page-locked memory from the runtime when the accelerator is on and plain host memory
// otherwise. With n <= 0, *ptr is left as it was.
template <typename DataType>
void allocate_pinned(int64_t n, DataType** ptr)
{
    log_debug(0, "allocate_pinned()", n, *ptr);

    if(n <= 0)
    {
        return;
    }

    if(_get_backend_descriptor()->accelerator == false)
    {
        allocate_host(n, ptr);
        return;
    }

    // Overwriting a pointer that still holds an allocation would lose that memory.
    velquin_assert(*ptr == NULL);

    *ptr = allocate_from<DataType>(torqMallocHost, n);
}

// The accelerator flag may have changed since the allocation (a stop, or a
// caller switching it off), so the runtime's registry decides how to free.
template <typename DataType>
void free_pinned(DataType** ptr)
{
    log_debug(0, "free_pinned()", *ptr);

    if(*ptr == nullptr)
    {
        return;
    }

    torqPointerAttribute_t attributes = {};
    CHECK_TORQ_ERROR(torqPointerGetAttributes(&attributes, *ptr), __FILE__, __LINE__);

    // Memory the runtime registered as host memory has to go back through its own free call; other
    // pointers here are handled by the host allocator, which matches the fallback in
    // allocate_pinned.
    if(attributes.type == torqMemoryTypeHost)
    {
        CHECK_TORQ_ERROR(torqFreeHost(*ptr), __FILE__, __LINE__);
        *ptr = nullptr;
    }
    else
    {
        free_host(ptr);
    }
}

template <typename DataType>
void allocate_torq(int64_t n, DataType** ptr)
{
    log_debug(0, "allocate_torq()", n, *ptr);

    if(n <= 0)
    {
        return;
    }

    velquin_assert(*ptr == NULL);

    *ptr = allocate_from<DataType>(torqMalloc, n);
}

template <typename DataType>
void free_torq(DataType** ptr)
{
    log_debug(0, "free_torq()", *ptr);

    // Since the pointer is nulled after the release, a second call on the same variable does
    // nothing.
    if(*ptr != nullptr)
    {
        CHECK_TORQ_ERROR(torqFree(*ptr), __FILE__, __LINE__);
        *ptr = nullptr;
    }
}

namespace
{
// Shared body of both copy directions; kind tells the runtime which side is the device. The stream
// matters for the asynchronous call alone, and both buffers must then stay valid until that stream
// has been synchronised.
template <typename DataType>
void copy_to_or_from_device(int64_t         n,
                            const DataType* src,
                            DataType*       dst,
                            torqMemcpyKind  kind,
                            bool            async,
                            torqStream_t    stream)
{
    if(n <= 0)
    {
        return;
    }

    size_t      bytes  = 0;
    // Remains in place if the byte count overflows, so the copy is reported as invalid rather than
    // run with a wrapped, too small size.
    torqError_t status = torqErrorInvalidValue;
    if(bytes_of<DataType>(n, &bytes))
    {
        status = async ? torqMemcpyAsync(dst, src, bytes, kind, stream)
                       : torqMemcpy(dst, src, bytes, kind);
    }
    CHECK_TORQ_ERROR(status, __FILE__, __LINE__);
}
} // namespace

template <typename DataType>
void copy_h2d(int64_t n, const DataType* src, DataType* dst, bool async, torqStream_t stream)
{
    log_debug(0, "copy_h2d()", n, src, dst, async, stream);

    copy_to_or_from_device(n, src, dst, torqMemcpyHostToDevice, async, stream);
}

template <typename DataType>
void copy_d2h(int64_t n, const DataType* src, DataType* dst, bool async, torqStream_t stream)
{
    log_debug(0, "copy_d2h()", n, src, dst, async, stream);

    copy_to_or_from_device(n, src, dst, torqMemcpyDeviceToHost, async, stream);
}

template <typename DataType>
void set_to_value_torq(
    int blocksize, int64_t n, DataType* data, DataType value, bool async, torqStream_t stream)
{
    log_debug(0, "set_to_value_torq()", blocksize, n, data, value, async, stream);

    if(n <= 0)
    {
        return;
    }

    // A zero blocksize would divide by zero below, and a negative one would turn into a huge
    // unsigned block dimension.
    velquin_assert(blocksize > 0);
    check_device_array(data, n);

    FillArgs<DataType> args = {data, n, value};
    // Rounds up without forming n + blocksize - 1, which could overflow. For blocksize 4, n = 8
    // gives 7 / 4 + 1 = 2 blocks and n = 9 gives 3.
    const size_t       grid = static_cast<size_t>((n - 1) / blocksize + 1);
    CHECK_TORQ_ERROR(
        torqLaunchKernel(
            fill_kernel<DataType>, grid, static_cast<unsigned int>(blocksize), &args, stream),
        __FILE__,
        __LINE__);

    if(async == false)
    {
        // Waits for the whole stream, so work queued on it before the fill is finished as well.
        CHECK_TORQ_ERROR(torqStreamSynchronize(stream), __FILE__, __LINE__);
    }
}

template <typename DataType>
void set_to_one_torq(int blocksize, int64_t n, DataType* data, bool async, torqStream_t stream)
{
    // The cast is needed for template deduction: a plain 1 would deduce int and clash with the
    // type taken from data.
    set_to_value_torq(blocksize, n, data, static_cast<DataType>(1), async, stream);
}

#define VELQUIN_INSTANTIATE_TORQ_ALLOCATION(T)    \
    template void allocate_torq<T>(int64_t, T**); \
    template void free_torq<T>(T**);

// The template bodies live in this source file, so a type not instantiated here compiles in a
// caller but fails to link.
#define VELQUIN_INSTANTIATE_TORQ_MEMORY(T)                                       \
    VELQUIN_INSTANTIATE_TORQ_ALLOCATION(T)                                       \
    template void allocate_pinned<T>(int64_t, T**);                              \
    template void free_pinned<T>(T**);                                           \
    template void copy_h2d<T>(int64_t, const T*, T*, bool, torqStream_t);        \
    template void copy_d2h<T>(int64_t, const T*, T*, bool, torqStream_t);        \
    template void set_to_value_torq<T>(int, int64_t, T*, T, bool, torqStream_t); \
    template void set_to_one_torq<T>(int, int64_t, T*, bool, torqStream_t);

// These types get the full set, while char gets device allocation and release alone; copying or
// filling char arrays would need the larger macro.
VELQUIN_INSTANTIATE_TORQ_MEMORY(float)
VELQUIN_INSTANTIATE_TORQ_MEMORY(double)
VELQUIN_INSTANTIATE_TORQ_MEMORY(std::complex<float>)
VELQUIN_INSTANTIATE_TORQ_MEMORY(std::complex<double>)
VELQUIN_INSTANTIATE_TORQ_MEMORY(int)
VELQUIN_INSTANTIATE_TORQ_MEMORY(int64_t)
VELQUIN_INSTANTIATE_TORQ_MEMORY(bool)
VELQUIN_INSTANTIATE_TORQ_ALLOCATION(char)

#undef VELQUIN_INSTANTIATE_TORQ_MEMORY
#undef VELQUIN_INSTANTIATE_TORQ_ALLOCATION
} // namespace velquin
