// libtorqrt64: the torq runtime, emulated in host memory.
//
// Device memory and pinned host memory are ordinary heap blocks kept in one
// registry, so that pointer queries, copies and frees can tell device memory,
// pinned memory and foreign pointers apart and refuse the wrong ones with a
// status instead of touching memory they do not own. Work runs synchronously
// on the calling thread: an asynchronous call has completed when it returns.
#include "torq_runtime.hpp"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <vector>

// Implements the runtime's C interface over one locked registry of blocks and streams, one last
// error and one current device, all shared by the whole process. Public calls check their
// arguments and pass memory work to shared helpers, which look pointers and streams up in the
// registry before touching anything. Allocation enters a block there and release removes it, so a
// pointer or stream is known only between its creation and its destruction. Failures leave through
// one function that stores the status for a later query. Kernels are plain callbacks, run block by
// block in a loop once the registry lock has been dropped.
struct torqStream_st
{
    int device;
};

namespace
{
// What every emulated device offers.
constexpr size_t       emulated_capacity      = size_t(16) << 30; // 16 GiB
// Added to the allocation sizes below: this one limit applies to each device's total and also to
// any single pinned request, which is otherwise not counted.
constexpr int          emulated_major         = 7;
constexpr int          emulated_minor         = 0;
// Both reported by torqGetDeviceProperties and enforced by torqLaunchKernel, so the advertised
// limit and the accepted one stay equal.
constexpr unsigned int emulated_max_block_dim = 1024;
constexpr int          emulated_max_devices   = 64;
constexpr int          runtime_version        = 1200; // 1.2.0

// TORQ_EMULATED_DEVICES, read once; unset or malformed means one device.
int device_count()
{
    // A function-local static is initialised once even when several threads arrive together, so
    // the count cannot change later. The registry relies on that, because it sizes its per-device
    // table from this value.
    static const int count = []
    {
        const char* value = std::getenv("TORQ_EMULATED_DEVICES");
        if(value == nullptr || *value == '\0')
        {
            return 1;
        }
        char*      end = nullptr;
        const long n   = std::strtol(value, &end, 10);
        // The whole string must be a number: "2x" stops at the x and gives 1, "-1" gives 1, while
        // "0" passes and gives a machine without devices.
        if(*end != '\0' || n < 0)
        {
            return 1;
        }
        // The clamp comes before the narrowing to int, so a huge value is cut while still a long:
        // "200" gives 64, and so does a number that strtol saturates.
        return n > emulated_max_devices ? emulated_max_devices : static_cast<int>(n);
    }();
    return count;
}

// The error of the last failed call, kept until torqGetLastError reads it.
std::atomic<int> last_error{torqSuccess};
// Shared by all threads. Only torqSetDevice changes it, after a range check, so with at least one
// device it is a valid index into device_used.
std::atomic<int> current_device{0};

// Passes the status through, so callers can store and return it in one expression. Success leaves
// the stored error alone: a failed call followed by a good one still shows the failure, and a
// second failure replaces the first.
torqError_t record(torqError_t status)
{
    if(status != torqSuccess)
    {
        last_error.store(status);
    }
    return status;
}

// Decides which free call accepts a block and whether its bytes count against a device's capacity;
// only device blocks are counted.
enum class BlockKind
{
    device,
    pinned
};

// What the registry knows about one allocation. The start address is not repeated here because it
// is the map key.
struct Block
{
    // The size the caller asked for, which is also the bound for range checks and the amount given
    // back on release.
    size_t    bytes;
    // The device that was current at allocation. Release credits this one, so a block may be freed
    // after another device has been selected.
    int       device;
    BlockKind kind;
};

// Registry of live blocks and streams. The runtime may be called from any
// thread, so every access holds the mutex. Never destroyed: frees from static
// destructors of other objects must still find it.
struct Registry
{
    std::mutex                     mutex;
    std::map<uintptr_t, Block>     blocks; // keyed by start address
    // Bytes in use per device, including reservations whose malloc is still running. No entry
    // exceeds emulated_capacity, which keeps the unsigned subtractions from it from wrapping.
    std::vector<size_t>            device_used;
    // Handles are looked up by address only, so a stale stream can be refused without reading
    // through it.
    std::set<const torqStream_st*> streams;
};

// The table is sized inside the initialiser, so no caller can see a registry whose device_used is
// still empty on a machine that has devices.
Registry& registry()
{
    static Registry* r = []
    {
        Registry* created = new Registry;
        created->device_used.assign(static_cast<size_t>(device_count()), 0);
        return created;
    }();
    return *r;
}

// The block that holds [ptr, ptr + bytes), or null. Caller holds the mutex.
const Block* find_block(const Registry& r, const void* ptr, size_t bytes, uintptr_t* start)
{
    const uintptr_t p  = reinterpret_cast<uintptr_t>(ptr);
    // upper_bound finds the first block starting after p, so the one before it is the only
    // candidate. A pointer to the very start of a block also works, since its own key is not
    // greater than p.
    auto            it = r.blocks.upper_bound(p);
    if(it == r.blocks.begin())
    {
        return nullptr;
    }
    --it;
    const uintptr_t offset = p - it->first;
    // Comparing with the remaining bytes avoids computing offset + bytes, which could overflow.
    // For a block of 256 bytes and offset 240, 16 bytes fit and 17 do not; offset 256 is one past
    // the end and belongs to no block, even for a length of 0.
    if(offset >= it->second.bytes || bytes > it->second.bytes - offset)
    {
        return nullptr;
    }
    if(start != nullptr)
    {
        *start = it->first;
    }
    return &it->second;
}

// Classifies by the first byte only. Whether a longer range fits is left to is_device_range, so an
// overrun is reported as a bad device range and not mistaken for host memory.
bool is_device_memory(const Registry& r, const void* ptr)
{
    const Block* b = find_block(r, ptr, 1, nullptr);
    return b != nullptr && b->kind == BlockKind::device;
}

bool is_device_range(const Registry& r, const void* ptr, size_t bytes)
{
    const Block* b = find_block(r, ptr, bytes, nullptr);
    return b != nullptr && b->kind == BlockKind::device;
}

// Host memory is anything that is not device memory; a pinned block must
// hold the whole range.
bool is_host_range(const Registry& r, const void* ptr, size_t bytes)
{
    if(ptr == nullptr)
    {
        return false;
    }
    // The start is looked up with length 1 first. Looking up the full length at once would return
    // null for a pinned range that is too long, which would then pass as unregistered host memory.
    const Block* b = find_block(r, ptr, 1, nullptr);
    if(b == nullptr)
    {
        return true;
    }
    return b->kind == BlockKind::pinned && find_block(r, ptr, bytes, nullptr) != nullptr;
}

// The null stream stands for the default one and is accepted without being registered.
bool valid_stream(const Registry& r, torqStream_t stream)
{
    return stream == nullptr || r.streams.count(stream) != 0;
}

// Turns the copy kind into an expected side for each pointer, then tests both against the
// registry. Caller holds the mutex and has already dealt with zero lengths. Nothing is recorded
// here; copy does that with the returned status.
torqError_t
check_copy(const Registry& r, void* dst, const void* src, size_t bytes, torqMemcpyKind kind)
{
    bool dst_device = false;
    bool src_device = false;
    switch(kind)
    {
    case torqMemcpyHostToHost: break;
    case torqMemcpyHostToDevice: dst_device = true; break;
    case torqMemcpyDeviceToHost: src_device = true; break;
    case torqMemcpyDeviceToDevice: dst_device = src_device = true; break;
    case torqMemcpyDefault:
        // Each side is what the registry says it is.
        dst_device = is_device_memory(r, dst);
        // A pointer the registry does not know counts as host memory, so this kind also covers
        // plain heap and stack buffers.
        src_device = is_device_memory(r, src);
        break;
    default: return torqErrorInvalidValue;
    }

    // The status names the side that was expected: a heap pointer given as the destination of a
    // host-to-device copy yields torqErrorInvalidDevicePointer, a device pointer given as a host
    // destination yields torqErrorInvalidValue. The destination is tested first, so its error wins
    // when both are wrong.
    if(dst_device ? !is_device_range(r, dst, bytes) : !is_host_range(r, dst, bytes))
    {
        return dst_device ? torqErrorInvalidDevicePointer : torqErrorInvalidValue;
    }
    if(src_device ? !is_device_range(r, src, bytes) : !is_host_range(r, src, bytes))
    {
        return src_device ? torqErrorInvalidDevicePointer : torqErrorInvalidValue;
    }
    return torqSuccess;
}

// Shared by the blocking and the stream variants; the blocking one passes the null stream. The
// device count is tested before the registry is used, so without devices even a host-to-host copy
// fails.
torqError_t copy(void* dst, const void* src, size_t bytes, torqMemcpyKind kind, torqStream_t stream)
{
    if(device_count() == 0)
    {
        return record(torqErrorNoDevice);
    }

    Registry&                   r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    if(!valid_stream(r, stream))
    {
        return record(torqErrorInvalidResourceHandle);
    }
    // An empty copy succeeds whatever its pointers and kind are, null included, but only after the
    // stream has been accepted.
    if(bytes == 0)
    {
        return torqSuccess;
    }
    const torqError_t status = check_copy(r, dst, src, bytes, kind);
    if(status != torqSuccess)
    {
        return record(status);
    }
    // Held under the lock, so that no other thread frees either block meanwhile.
    std::memmove(dst, src, bytes);
    return torqSuccess;
}

// Accepts device memory only; a pinned block is refused like any foreign pointer. As in copy, the
// stream is checked before an empty request is let through.
torqError_t fill(void* ptr, int value, size_t bytes, torqStream_t stream)
{
    if(device_count() == 0)
    {
        return record(torqErrorNoDevice);
    }

    Registry&                   r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    if(!valid_stream(r, stream))
    {
        return record(torqErrorInvalidResourceHandle);
    }
    if(bytes == 0)
    {
        return torqSuccess;
    }
    if(!is_device_range(r, ptr, bytes))
    {
        return record(torqErrorInvalidDevicePointer);
    }
    // memset keeps only the low byte of value, so 0x101 fills with 0x01. The lock is still held,
    // which stops another thread from freeing the block midway.
    std::memset(ptr, value, bytes);
    return torqSuccess;
}

// Works in three steps: reserve the bytes under the lock, call malloc without it, then lock again
// to register the block or return the reservation. Once the first two checks pass, *ptr is null on
// every path except a completed allocation.
torqError_t allocate(void** ptr, size_t bytes, BlockKind kind)
{
    if(ptr == nullptr)
    {
        return record(torqErrorInvalidValue);
    }
    if(device_count() == 0)
    {
        return record(torqErrorNoDevice);
    }
    *ptr = nullptr;
    // An empty request succeeds with a null pointer and registers nothing; release accepts that
    // null in turn.
    if(bytes == 0)
    {
        return torqSuccess;
    }

    Registry&    r      = registry();
    // Read once and kept, so the reservation, its rollback and the block's record all name the
    // same device even if another thread switches devices meanwhile.
    const int    device = current_device.load();
    const size_t slot   = static_cast<size_t>(device);

    // Checked and reserved first: a request beyond the emulated capacity
    // never reaches the host allocator.
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        if(bytes > emulated_capacity)
        {
            return record(torqErrorMemoryAllocation);
        }
        if(kind == BlockKind::device)
        {
            // Written as a subtraction so that used + bytes cannot overflow. With 15 GiB in use, 1
            // GiB more is accepted and one byte beyond that is refused.
            if(bytes > emulated_capacity - r.device_used[slot])
            {
                return record(torqErrorMemoryAllocation);
            }
            // Reserving before malloc means two threads cannot both pass the check on the same
            // remaining space.
            r.device_used[slot] += bytes;
        }
    }

    void* block = std::malloc(bytes);

    std::lock_guard<std::mutex> lock(r.mutex);
    if(block == nullptr)
    {
        // Undoes the reservation made above; pinned requests never made one.
        if(kind == BlockKind::device)
        {
            r.device_used[slot] -= bytes;
        }
        return record(torqErrorMemoryAllocation);
    }
    r.blocks[reinterpret_cast<uintptr_t>(block)] = Block{bytes, device, kind};
    *ptr                                         = block;
    return torqSuccess;
}

// Takes the kind the caller frees and the status to give on a mismatch, so torqFree and
// torqFreeHost each refuse the other's blocks with their own error. Null is a successful no-op.
torqError_t release(void* ptr, BlockKind kind, torqError_t refusal)
{
    if(ptr == nullptr)
    {
        return torqSuccess;
    }

    Registry&                   r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // An exact match on the start address is required: a pointer into the middle of a block is
    // refused, as is one already freed and not handed out again.
    auto                        it = r.blocks.find(reinterpret_cast<uintptr_t>(ptr));
    if(it == r.blocks.end() || it->second.kind != kind)
    {
        return record(refusal);
    }
    if(kind == BlockKind::device)
    {
        r.device_used[static_cast<size_t>(it->second.device)] -= it->second.bytes;
    }
    // Entry and memory go under the same lock, so no other thread can find a block whose memory is
    // gone. The size and device are read before this, since erase invalidates the iterator.
    r.blocks.erase(it);
    std::free(ptr);
    return torqSuccess;
}
} // namespace

extern "C"
{

    // Returns string literals, which the caller must not free. A value without a case, such as an
    // integer cast to the enum, reaches the return after the switch. A new error code needs a case
    // here and in torqGetErrorName.
    const char* torqGetErrorString(torqError_t error)
    {
        switch(error)
        {
        case torqSuccess: return "no error";
        case torqErrorInvalidValue: return "invalid argument";
        case torqErrorMemoryAllocation: return "out of memory";
        case torqErrorInvalidDevicePointer: return "invalid device pointer";
        case torqErrorNoDevice: return "no TORQ-capable device is detected";
        case torqErrorInvalidDevice: return "invalid device ordinal";
        case torqErrorContextAlreadyInUse: return "context is already in use";
        case torqErrorInvalidResourceHandle: return "invalid resource handle";
        case torqErrorUnknown: return "unknown error";
        }
        return "unrecognized error code";
    }

    const char* torqGetErrorName(torqError_t error)
    {
        switch(error)
        {
        case torqSuccess: return "torqSuccess";
        case torqErrorInvalidValue: return "torqErrorInvalidValue";
        case torqErrorMemoryAllocation: return "torqErrorMemoryAllocation";
        case torqErrorInvalidDevicePointer: return "torqErrorInvalidDevicePointer";
        case torqErrorNoDevice: return "torqErrorNoDevice";
        case torqErrorInvalidDevice: return "torqErrorInvalidDevice";
        case torqErrorContextAlreadyInUse: return "torqErrorContextAlreadyInUse";
        case torqErrorInvalidResourceHandle: return "torqErrorInvalidResourceHandle";
        case torqErrorUnknown: return "torqErrorUnknown";
        }
        return "unrecognized error code";
    }

    // Reads and clears in one atomic step, so an error stored by another thread at that moment is
    // either returned or kept for the next call, never lost between a read and a reset.
    torqError_t torqGetLastError(void)
    {
        return static_cast<torqError_t>(last_error.exchange(torqSuccess));
    }

    // Unlike torqGetLastError, leaves the error in place, so repeated calls can return it again.
    torqError_t torqPeekAtLastError(void)
    {
        return static_cast<torqError_t>(last_error.load());
    }

    // No device is a successful answer: the count is 0.
    torqError_t torqGetDeviceCount(int* count)
    {
        if(count == nullptr)
        {
            return record(torqErrorInvalidValue);
        }
        *count = device_count();
        return torqSuccess;
    }

    // With a count of 0 every ordinal is out of range, and the second look at the count picks the
    // clearer status. A refused call leaves the current device unchanged, which keeps it usable as
    // an index in allocate.
    torqError_t torqSetDevice(int device)
    {
        if(device < 0 || device >= device_count())
        {
            return record(device_count() == 0 ? torqErrorNoDevice : torqErrorInvalidDevice);
        }
        current_device.store(device);
        return torqSuccess;
    }

    torqError_t torqGetDevice(int* device)
    {
        if(device == nullptr)
        {
            return record(torqErrorInvalidValue);
        }
        if(device_count() == 0)
        {
            return record(torqErrorNoDevice);
        }
        *device = current_device.load();
        return torqSuccess;
    }

    torqError_t torqGetDeviceProperties(torqDeviceProp_t* prop, int device)
    {
        if(prop == nullptr)
        {
            return record(torqErrorInvalidValue);
        }
        if(device < 0 || device >= device_count())
        {
            return record(device_count() == 0 ? torqErrorNoDevice : torqErrorInvalidDevice);
        }

        // Clears the structure first, so any field not assigned below reads as zero instead of the
        // caller's old contents.
        std::memset(prop, 0, sizeof(*prop));
        std::snprintf(prop->name, sizeof(prop->name), "Emulated TORQ device");
        prop->totalGlobalMem              = emulated_capacity;
        prop->regsPerBlock                = 65536;
        prop->warpSize                    = 32;
        prop->maxThreadsPerBlock          = static_cast<int>(emulated_max_block_dim);
        prop->maxThreadsPerMultiProcessor = 2048;
        prop->multiProcessorCount         = 8;
        prop->major                       = emulated_major;
        prop->minor                       = emulated_minor;
        prop->emulated                    = 1;
        return torqSuccess;
    }

    // All work has completed when its call returned.
    torqError_t torqDeviceSynchronize(void)
    {
        return device_count() == 0 ? record(torqErrorNoDevice) : torqSuccess;
    }

    // Allocations and streams belong to their owners, who release them; the
    // emulated device has no other state to reset.
    torqError_t torqDeviceReset(void)
    {
        return device_count() == 0 ? record(torqErrorNoDevice) : torqSuccess;
    }

    torqError_t torqRuntimeGetVersion(int* version)
    {
        if(version == nullptr)
        {
            return record(torqErrorInvalidValue);
        }
        *version = runtime_version;
        return torqSuccess;
    }

    torqError_t torqMalloc(void** ptr, size_t bytes)
    {
        return allocate(ptr, bytes, BlockKind::device);
    }

    torqError_t torqFree(void* ptr)
    {
        return release(ptr, BlockKind::device, torqErrorInvalidDevicePointer);
    }

    torqError_t torqMallocHost(void** ptr, size_t bytes)
    {
        return allocate(ptr, bytes, BlockKind::pinned);
    }

    torqError_t torqFreeHost(void* ptr)
    {
        return release(ptr, BlockKind::pinned, torqErrorInvalidValue);
    }

    // Memory the runtime does not know is answered, not refused: it is
    // unregistered host memory, and the query leaves no error behind.
    torqError_t torqPointerGetAttributes(torqPointerAttribute_t* attributes, const void* ptr)
    {
        if(attributes == nullptr)
        {
            return record(torqErrorInvalidValue);
        }

        Registry&                   r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        // A length of 1 asks only which block holds the address, so pointers into the middle of a
        // block are recognised too.
        const Block*                b = ptr != nullptr ? find_block(r, ptr, 1, nullptr) : nullptr;

        void* p = const_cast<void*>(ptr);
        if(b == nullptr)
        {
            attributes->type          = torqMemoryTypeUnregistered;
            attributes->device        = -1;
            attributes->devicePointer = nullptr;
            attributes->hostPointer   = p;
        }
        else if(b->kind == BlockKind::device)
        {
            attributes->type          = torqMemoryTypeDevice;
            attributes->device        = b->device;
            attributes->devicePointer = p;
            attributes->hostPointer   = nullptr;
        }
        else
        {
            // Pinned memory reports the same address for both sides, because the emulated device
            // shares the host's address space.
            attributes->type          = torqMemoryTypeHost;
            attributes->device        = b->device;
            attributes->devicePointer = p;
            attributes->hostPointer   = p;
        }
        return torqSuccess;
    }

    // Reports on the current device only. After 1 GiB of torqMalloc there, 15 GiB of the 16 are
    // free; torqMallocHost does not change the figure.
    torqError_t torqMemGetInfo(size_t* free_bytes, size_t* total_bytes)
    {
        if(free_bytes == nullptr || total_bytes == nullptr)
        {
            return record(torqErrorInvalidValue);
        }
        if(device_count() == 0)
        {
            return record(torqErrorNoDevice);
        }

        Registry&                   r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        *total_bytes = emulated_capacity;
        *free_bytes = emulated_capacity - r.device_used[static_cast<size_t>(current_device.load())];
        return torqSuccess;
    }

    // Gives the start and full size of the device block around ptr, not the room left after it:
    // for a pointer 200 bytes into a block of 1000 it reports 1000, and device_room subtracts the
    // 200 itself. Any other pointer, pinned ones included, is refused and recorded as an error.
    torqError_t torqMemGetAddressRange(void** base, size_t* size, const void* ptr)
    {
        if(base == nullptr || size == nullptr)
        {
            return record(torqErrorInvalidValue);
        }

        Registry&                   r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        uintptr_t                   start = 0;
        const Block*                b = ptr != nullptr ? find_block(r, ptr, 1, &start) : nullptr;
        if(b == nullptr || b->kind != BlockKind::device)
        {
            return record(torqErrorInvalidDevicePointer);
        }
        *base = reinterpret_cast<void*>(start);
        *size = b->bytes;
        return torqSuccess;
    }

    torqError_t torqMemcpy(void* dst, const void* src, size_t bytes, torqMemcpyKind kind)
    {
        return copy(dst, src, bytes, kind, nullptr);
    }

    torqError_t torqMemcpyAsync(
        void* dst, const void* src, size_t bytes, torqMemcpyKind kind, torqStream_t stream)
    {
        return copy(dst, src, bytes, kind, stream);
    }

    torqError_t torqMemset(void* ptr, int value, size_t bytes)
    {
        return fill(ptr, value, bytes, nullptr);
    }

    torqError_t torqMemsetAsync(void* ptr, int value, size_t bytes, torqStream_t stream)
    {
        return fill(ptr, value, bytes, stream);
    }

    torqError_t torqStreamCreate(torqStream_t* stream)
    {
        if(stream == nullptr)
        {
            return record(torqErrorInvalidValue);
        }
        if(device_count() == 0)
        {
            return record(torqErrorNoDevice);
        }

        // Created before the lock is taken and published through *stream only once registered, so
        // the caller never receives a handle the registry would refuse.
        torqStream_t created = new(std::nothrow) torqStream_st{current_device.load()};
        if(created == nullptr)
        {
            return record(torqErrorMemoryAllocation);
        }

        Registry&                   r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        r.streams.insert(created);
        *stream = created;
        return torqSuccess;
    }

    // The null stream is the device's own and cannot be destroyed.
    torqError_t torqStreamDestroy(torqStream_t stream)
    {
        Registry&                   r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        // erase both tests and removes the handle, so a repeated destroy finds nothing and is
        // refused before delete is reached.
        if(stream == nullptr || r.streams.erase(stream) == 0)
        {
            return record(torqErrorInvalidResourceHandle);
        }
        delete stream;
        return torqSuccess;
    }

    // There is nothing to wait for, so only the handle is checked; null succeeds.
    torqError_t torqStreamSynchronize(torqStream_t stream)
    {
        Registry&                   r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        return valid_stream(r, stream) ? torqSuccess : record(torqErrorInvalidResourceHandle);
    }

    // Calls the kernel once per block, in ascending order, passing block_dim along for the kernel
    // to use. A grid of 0 succeeds without a call. launch_once uses a grid and block of 1, which
    // makes run_once invoke its callable exactly once.
    torqError_t torqLaunchKernel(torqKernel_t kernel,
                                 size_t       grid_dim,
                                 unsigned int block_dim,
                                 void*        args,
                                 torqStream_t stream)
    {
        if(device_count() == 0)
        {
            return record(torqErrorNoDevice);
        }
        if(kernel == nullptr || block_dim == 0 || block_dim > emulated_max_block_dim)
        {
            return record(torqErrorInvalidValue);
        }
        {
            // The inner scope ends the lock before the kernel runs. The mutex is not recursive, so
            // a kernel that called back into copy or allocate under it would block on its own
            // thread.
            Registry&                   r = registry();
            std::lock_guard<std::mutex> lock(r.mutex);
            if(!valid_stream(r, stream))
            {
                return record(torqErrorInvalidResourceHandle);
            }
        }

        // Not under the lock: a kernel only touches memory its caller owns.
        for(size_t block = 0; block < grid_dim; ++block)
        {
            kernel(block, block_dim, args);
        }
        return torqSuccess;
    }

} // extern "C"
