#include "utils/allocate_free.hpp"
#include "utils/def.hpp"
#include "utils/log.hpp"

#include <complex>
#include <cstring>
#include <limits>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace velquin
{
namespace
{
template <typename T>
T* new_array(int64_t n)
{
    if(static_cast<uint64_t>(n) > std::numeric_limits<size_t>::max() / sizeof(T))
    {
        return nullptr;
    }
    return new(std::nothrow) T[n];
}

template <typename T>
std::complex<T>* new_array_zero(int64_t n)
{
    if(static_cast<uint64_t>(n) > std::numeric_limits<size_t>::max() / sizeof(std::complex<T>))
    {
        return nullptr;
    }
    // std::complex value-initialises to (0, 0)
    return new(std::nothrow) std::complex<T>[n];
}

// Large arrays ask the kernel for huge pages where it grants them on request:
// the gathers of the sparse kernels walk vectors and matrices of hundreds of
// megabytes, and with 4 KB pages nearly every access misses the TLB. Only the
// whole 2 MB blocks inside the array are marked; the advice changes no value.
// (Complex arrays are zeroed as they are made, before advice could apply.)
void advise_huge_pages(void* ptr, size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr size_t huge = size_t(2) << 20;
    if(ptr == nullptr || bytes < 2 * huge)
    {
        return;
    }
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(ptr) + huge - 1) & ~(huge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(ptr) + bytes) & ~(huge - 1);
    if(end > begin)
    {
        // Advice only: a kernel without huge pages refuses it and nothing
        // changes. Memory that the process had used before keeps its small
        // pages, so the blocks are handed back first: the new array's values
        // are not set yet.
        void* const at = reinterpret_cast<void*>(begin);
        if(madvise(at, end - begin, MADV_HUGEPAGE) == 0)
        {
            (void)madvise(at, end - begin, MADV_DONTNEED);
        }
    }
#else
    (void)ptr;
    (void)bytes;
#endif
}

template <typename T>
T* allocate_array(int64_t n)
{
    T* const ptr = new_array<T>(n);
    advise_huge_pages(ptr, static_cast<size_t>(n) * sizeof(T));
    return ptr;
}

template <>
std::complex<float>* allocate_array(int64_t n)
{
    return new_array_zero<float>(n);
}

template <>
std::complex<double>* allocate_array(int64_t n)
{
    return new_array_zero<double>(n);
}
} // namespace

template <typename DataType>
void allocate_host(int64_t n, DataType** ptr)
{
    log_debug(0, "allocate_host()", "* begin", n, *ptr);

    if(n > 0)
    {
        velquin_assert(*ptr == NULL);

        *ptr = allocate_array<DataType>(n);

        if(*ptr == nullptr)
        {
            LOG_INFO("Cannot allocate memory");
            LOG_INFO("Size of the requested buffer = "
                     << static_cast<uint64_t>(n) * static_cast<uint64_t>(sizeof(DataType)));
            FATAL_ERROR(__FILE__, __LINE__);
        }
    }

    log_debug(0, "allocate_host()", "* end", *ptr);
}

template <typename DataType>
void free_host(DataType** ptr)
{
    log_debug(0, "free_host()", *ptr);

    if(*ptr != nullptr)
    {
        delete[] *ptr;
        *ptr = nullptr;
    }
}

template <typename DataType>
void set_to_zero_host(int64_t n, DataType* ptr)
{
    log_debug(0, "set_to_zero_host()", n, ptr);

    if(n > 0)
    {
        velquin_assert(ptr != NULL);
        std::memset(static_cast<void*>(ptr), 0, static_cast<size_t>(n) * sizeof(DataType));
    }
}

template <typename DataType>
void copy_h2h(int64_t n, const DataType* src, DataType* dst)
{
    log_debug(0, "copy_h2h()", n, src, dst);

    if(n > 0)
    {
        velquin_assert(src != NULL);
        velquin_assert(dst != NULL);
        std::memcpy(static_cast<void*>(dst),
                    static_cast<const void*>(src),
                    static_cast<size_t>(n) * sizeof(DataType));
    }
}

template <typename DataType>
void release_host_tail(int64_t used, int64_t n, DataType* ptr)
{
    log_debug(0, "release_host_tail()", used, n, ptr);

    velquin_assert(used >= 0);
    velquin_assert(used <= n);
#if defined(__linux__) && defined(MADV_DONTNEED)
    if(ptr == nullptr || used == n)
    {
        return;
    }
    // Only pages wholly inside the unused part: the allocator keeps its own
    // records next to the array.
    static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t at = reinterpret_cast<uintptr_t>(ptr);
    const uintptr_t kept = at + static_cast<uintptr_t>(used) * sizeof(DataType);
    const uintptr_t begin = (kept + page - 1) & ~(page - 1);
    const uintptr_t end = (at + static_cast<uintptr_t>(n) * sizeof(DataType)) & ~(page - 1);
    if(end > begin)
    {
        // Advice only: a refusal leaves the pages as they are. MADV_DONTNEED
        // changes no property of the mapping, so the mapping stays whole.
        // The released pages are not kept out of huge pages: khugepaged may
        // collapse a block that holds some of them, which makes them resident
        // again (as zeros; their values are unspecified anyway). Keeping them
        // out takes MADV_NOHUGEPAGE, a property of the mapping that splits it
        // at the released range: two mappings more per live array, and
        // thousands of live products reach the system's limit on mappings,
        // where every further allocation fails. Turning huge pages off for
        // the whole process would undo advise_huge_pages.
        (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
    }
#else
    (void)ptr;
#endif
}

#define VELQUIN_INSTANTIATE_HOST_MEMORY(T)                   \
    template void allocate_host<T>(int64_t, T**);           \
    template void free_host<T>(T**);                        \
    template void set_to_zero_host<T>(int64_t, T*);         \
    template void copy_h2h<T>(int64_t, const T*, T*);       \
    template void release_host_tail<T>(int64_t, int64_t, T*);

VELQUIN_INSTANTIATE_HOST_MEMORY(float)
VELQUIN_INSTANTIATE_HOST_MEMORY(double)
VELQUIN_INSTANTIATE_HOST_MEMORY(std::complex<float>)
VELQUIN_INSTANTIATE_HOST_MEMORY(std::complex<double>)
VELQUIN_INSTANTIATE_HOST_MEMORY(bool)
VELQUIN_INSTANTIATE_HOST_MEMORY(int)
VELQUIN_INSTANTIATE_HOST_MEMORY(unsigned int)
VELQUIN_INSTANTIATE_HOST_MEMORY(int64_t)
VELQUIN_INSTANTIATE_HOST_MEMORY(char)

#undef VELQUIN_INSTANTIATE_HOST_MEMORY
} // namespace velquin
