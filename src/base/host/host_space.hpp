// Host memory space: the compile-time policy a storage layer is written
// against, so that one layer serves the host class and its device twin
// (TorqSpace in torq/backend/torq_space.hpp has the same members).
//
//   T* a = NULL;
//   Space::allocate(n, &a);                       // n elements, zeroed
//   Space::fill(backend, n, a, T(1));             // every element to a value
//   Space::copy(backend, n, src, a);              // within the space
//   Space::copy_from_host(backend, n, host, a);   // into the space
//   Space::copy_to_host(backend, n, a, host);     // out of the space
//   Space::run_range(backend, n, [=](int64_t begin, int64_t end) { ... });
//   Space::run(backend, [&] { ... });             // one serial kernel
//   Space::release(&a);                           // allocate_raw: not zeroed
//
// Kernels get raw arrays of the space; on the host they run directly on the
// calling thread. A copy with async true is complete once the backend's
// stream is synchronised (on the host: on return).
#pragma once

#include "base/backend_manager.hpp"
#include "base/host/host_vector_kernels.hpp"
#include "utils/allocate_free.hpp"

#include <cstdint>

namespace velquin
{
template <typename ValueType> class HostVector;

struct HostSpace
{
    static constexpr bool is_host = true;

    // The vector class of the space.
    template <typename T> using vector = HostVector<T>;

    // n elements into *ptr (null before); n <= 0 allocates nothing.
    template <typename T> static void allocate(int64_t n, T** ptr)
    {
        if(n > 0)
        {
            allocate_host(n, ptr);
            set_to_zero_host(n, *ptr);
        }
    }

    // The same without the zeroing, for work arrays the kernel initialises.
    template <typename T> static void allocate_raw(int64_t n, T** ptr)
    {
        if(n > 0)
        {
            allocate_host(n, ptr);
        }
    }

    // Releases *ptr (null accepted) and nulls it.
    template <typename T> static void release(T** ptr) { free_host(ptr); }

    // Hands the pages past the first used of n elements back to the system
    // (see release_host_tail).
    template <typename T> static void release_tail(int64_t used, int64_t n, T* ptr)
    {
        release_host_tail(used, n, ptr);
    }

    template <typename T>
    static void copy(const Velquin_Backend_Descriptor&, int64_t n, const T* src, T* dst,
                     bool async = false)
    {
        (void)async;
        copy_h2h(n, src, dst);
    }

    template <typename T>
    static void copy_from_host(const Velquin_Backend_Descriptor& backend, int64_t n, const T* src,
                               T* dst, bool async = false)
    {
        copy(backend, n, src, dst, async);
    }

    template <typename T>
    static void copy_to_host(const Velquin_Backend_Descriptor& backend, int64_t n, const T* src,
                             T* dst, bool async = false)
    {
        copy(backend, n, src, dst, async);
    }

    template <typename T>
    static void fill(const Velquin_Backend_Descriptor& backend, int64_t n, T* data, T value)
    {
        _set_omp_backend_threads(backend, n);
        vector_kernels::fill(int64_t(0), n, data, value);
    }

    // An element-wise kernel f(begin, end) over n entries.
    template <typename F>
    static void run_range(const Velquin_Backend_Descriptor& backend, int64_t n, const F& f)
    {
        _set_omp_backend_threads(backend, n);
        if(n > 0)
        {
            f(int64_t(0), n);
        }
    }

    // A kernel whose result depends on the order of its work (reductions,
    // scans, scatters, whole-matrix passes).
    template <typename F> static void run(const Velquin_Backend_Descriptor&, F&& f) { f(); }
};
} // namespace velquin
