// The fault state and the seven interposers. The program is searched before
// its shared libraries when symbols are bound, so libvelquin_torq's calls of
// these names arrive here; each interposer forwards to the next definition
// (the real runtime or math library) unless an armed fault applies to a call
// whose immediate caller lies in libvelquin_torq.
#include "torq_fault_injection.hpp"

#include "densix.hpp"
#include "lattix.hpp"
#include "torq_runtime.hpp"
#include "velquin_torq.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

namespace velquin_unit
{
namespace
{
// Constant-initialised, so ready before any code runs; read by any thread.
std::atomic<TorqFault> active_fault{TorqFault::none};
std::atomic<int>       injected_count{0};

template <typename F>
F next_definition(const char* name)
{
    void* symbol = dlsym(RTLD_NEXT, name);
    if(symbol == nullptr)
    {
        std::fprintf(stderr, "torq_fault_injection: %s not found\n", name);
        std::abort();
    }
    return reinterpret_cast<F>(symbol);
}

// The load base of libvelquin_torq, found through one of its exported
// functions. Null when the address cannot be placed: then nothing is faulted.
const void* velquin_torq_base()
{
    static const void* const base = [] {
        Dl_info info = {};
        dladdr(reinterpret_cast<const void*>(&velquin::velquin_init_torq), &info);
        return static_cast<const void*>(info.dli_fbase);
    }();
    return base;
}

// The fault test comes first, so that a call made while nothing (or another
// fault) is armed costs one atomic load.
bool inject(TorqFault fault, const void* return_address)
{
    if(active_fault.load() != fault)
    {
        return false;
    }

    Dl_info info = {};
    if(dladdr(return_address, &info) == 0)
    {
        return false;
    }

    if(info.dli_fbase != velquin_torq_base())
    {
        return false;
    }

    injected_count.fetch_add(1);
    return true;
}
} // namespace

ScopedTorqFault::ScopedTorqFault(TorqFault fault)
{
    // Reset before arming, so that no injection of the new fault is lost.
    injected_count.store(0);
    active_fault.store(fault);
}

ScopedTorqFault::~ScopedTorqFault()
{
    active_fault.store(TorqFault::none);
}

int ScopedTorqFault::injected() const
{
    return injected_count.load();
}
} // namespace velquin_unit

using velquin_unit::inject;
using velquin_unit::next_definition;
using velquin_unit::TorqFault;

// Exported and never inlined: the return address must be that of the caller
// in the other object, not of a frame folded into it.
#define TORQ_INTERPOSER extern "C" __attribute__((noinline, visibility("default")))

TORQ_INTERPOSER torqError_t torqGetDeviceCount(int* count)
{
    static const auto real_torqGetDeviceCount
        = next_definition<torqError_t (*)(int*)>("torqGetDeviceCount");
    const void* caller = __builtin_return_address(0);

    if(inject(TorqFault::device_count_fails, caller))
    {
        return torqErrorNoDevice;
    }
    if(inject(TorqFault::no_devices, caller))
    {
        *count = 0;
        return torqSuccess;
    }
    return real_torqGetDeviceCount(count);
}

TORQ_INTERPOSER torqError_t torqSetDevice(int device)
{
    static const auto real_torqSetDevice = next_definition<torqError_t (*)(int)>("torqSetDevice");
    const void* caller = __builtin_return_address(0);

    if(inject(TorqFault::set_device_fails, caller))
    {
        return torqErrorUnknown;
    }
    if(inject(TorqFault::context_in_use, caller))
    {
        return torqErrorContextAlreadyInUse;
    }
    return real_torqSetDevice(device);
}

TORQ_INTERPOSER torqError_t torqGetDeviceProperties(torqDeviceProp_t* prop, int device)
{
    static const auto real_torqGetDeviceProperties
        = next_definition<torqError_t (*)(torqDeviceProp_t*, int)>("torqGetDeviceProperties");
    const void* caller = __builtin_return_address(0);

    // The real record is read first; a fault doctors one field of it and
    // leaves the status alone.
    const torqError_t status = real_torqGetDeviceProperties(prop, device);
    if(inject(TorqFault::low_compute_capability, caller))
    {
        prop->major = 2;
    }
    else if(inject(TorqFault::no_registers_per_block, caller))
    {
        prop->regsPerBlock = 0;
    }
    return status;
}

TORQ_INTERPOSER densix_status densix_create_handle(densix_handle* handle)
{
    static const auto real_densix_create_handle
        = next_definition<densix_status (*)(densix_handle*)>("densix_create_handle");
    const void* caller = __builtin_return_address(0);

    // A faked failure never reaches the real creation, so nothing leaks.
    if(inject(TorqFault::blas_handle_fails, caller))
    {
        return densix_status_internal_error;
    }
    return real_densix_create_handle(handle);
}

TORQ_INTERPOSER densix_status densix_destroy_handle(densix_handle handle)
{
    static const auto real_densix_destroy_handle
        = next_definition<densix_status (*)(densix_handle)>("densix_destroy_handle");
    const void* caller = __builtin_return_address(0);

    // The handle is really destroyed; only the caller is told otherwise.
    const densix_status status = real_densix_destroy_handle(handle);
    if(inject(TorqFault::blas_destroy_fails, caller))
    {
        return densix_status_internal_error;
    }
    return status;
}

TORQ_INTERPOSER lattix_status lattix_create_handle(lattix_handle* handle)
{
    static const auto real_lattix_create_handle
        = next_definition<lattix_status (*)(lattix_handle*)>("lattix_create_handle");
    const void* caller = __builtin_return_address(0);

    if(inject(TorqFault::sparse_handle_fails, caller))
    {
        return lattix_status_internal_error;
    }
    return real_lattix_create_handle(handle);
}

TORQ_INTERPOSER lattix_status lattix_destroy_handle(lattix_handle handle)
{
    static const auto real_lattix_destroy_handle
        = next_definition<lattix_status (*)(lattix_handle)>("lattix_destroy_handle");
    const void* caller = __builtin_return_address(0);

    const lattix_status status = real_lattix_destroy_handle(handle);
    if(inject(TorqFault::sparse_destroy_fails, caller))
    {
        return lattix_status_internal_error;
    }
    return status;
}
