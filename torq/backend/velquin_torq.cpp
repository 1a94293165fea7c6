// Start, stop, information and streams of the accelerator backend library.
#include "velquin_torq.hpp"
#include "torq_utils.hpp"

#include "base/backend_manager.hpp"
#include "densix.hpp"
#include "lattix.hpp"
#include "torq_runtime.hpp"
#include "utils/def.hpp"
#include "utils/log.hpp"

#include <initializer_list>

namespace velquin
{
namespace
{
// What a start holds until its stop. The descriptor's six slots point into
// this record, so copies of the descriptor never own anything.
struct TorqContext
{
    densix_handle densix;
    lattix_handle lattix;
    torqStream_t  stream_default;
    torqStream_t  stream_interior;
    torqStream_t  stream_ghost;
};

TorqContext context = {};

bool context_held()
{
    return context.densix != nullptr || context.lattix != nullptr ||
           context.stream_default != nullptr || context.stream_interior != nullptr ||
           context.stream_ghost != nullptr;
}

// A failure this library has handled must not be seen again by later calls
// through the runtime's last error.
void discard_recorded_error()
{
    static_cast<void>(torqGetLastError());
}

// Releases whatever is held and empties the record. Returns false when a
// release failed; each failure is reported by its own line.
bool release_context(TorqContext& c)
{
    bool released = true;

    if(c.densix != nullptr)
    {
        const densix_status status = densix_destroy_handle(c.densix);
        if(status != densix_status_success)
        {
            LOG_INFO("Error in densix_destroy_handle");
            released = false;
        }
    }

    if(c.lattix != nullptr)
    {
        const lattix_status status = lattix_destroy_handle(c.lattix);
        if(status != lattix_status_success)
        {
            LOG_INFO("Error in lattix_destroy_handle");
            released = false;
        }
    }

    for(torqStream_t* stream : {&c.stream_default, &c.stream_interior, &c.stream_ghost})
    {
        if(*stream != nullptr)
        {
            const torqError_t status = torqStreamDestroy(*stream);
            if(status != torqSuccess)
            {
                LOG_INFO("Error in torqStreamDestroy: " << torqGetErrorString(status));
                discard_recorded_error();
                released = false;
            }
        }
    }

    c = TorqContext{};
    return released;
}

// The two math-library handles and three streams on the current device,
// each handle issuing its work on the default stream. On failure nothing
// stays held.
bool create_context(TorqContext& c)
{
    bool created = densix_create_handle(&c.densix) == densix_status_success;
    if(!created)
    {
        c.densix = nullptr;
    }

    if(created)
    {
        created = lattix_create_handle(&c.lattix) == lattix_status_success;
        if(!created)
        {
            c.lattix = nullptr;
        }
    }

    for(torqStream_t* stream : {&c.stream_default, &c.stream_interior, &c.stream_ghost})
    {
        if(created)
        {
            created = torqStreamCreate(stream) == torqSuccess;
            if(!created)
            {
                *stream = nullptr;
                discard_recorded_error();
            }
        }
    }

    if(created)
    {
        created = densix_set_stream(c.densix, c.stream_default) == densix_status_success &&
                  lattix_set_stream(c.lattix, c.stream_default) == lattix_status_success;
    }

    if(!created)
    {
        release_context(c);
    }
    return created;
}

torqStream_t stream_in(void* slot)
{
    return slot != nullptr ? *static_cast<torqStream_t*>(slot) : nullptr;
}

void sync_stream(void* slot)
{
    CHECK_TORQ_ERROR(torqStreamSynchronize(stream_in(slot)), __FILE__, __LINE__);
}
} // namespace

bool velquin_init_torq()
{
    log_debug(0, "velquin_init_torq()", "* begin");

    Velquin_Backend_Descriptor* d = _get_backend_descriptor();

    velquin_assert(_get_backend_descriptor()->DENSIX_handle == NULL);
    velquin_assert(_get_backend_descriptor()->LATTIX_handle == NULL);
    velquin_assert(_get_backend_descriptor()->TORQ_stream_default == NULL);
    velquin_assert(_get_backend_descriptor()->TORQ_stream_interior == NULL);
    velquin_assert(_get_backend_descriptor()->TORQ_stream_ghost == NULL);
    velquin_assert(_get_backend_descriptor()->TORQ_stream_current == NULL);

    // An error left by an earlier call (for example a failed device
    // selection) would be reported by whichever call comes next; start clean
    // or not at all.
    const torqError_t pending = torqGetLastError();
    if(pending != torqSuccess)
    {
        LOG_INFO("TORQ error pending (" << torqGetErrorString(pending)
                                        << ") - falling back to host backend");
        return false;
    }

    int               num_dev = 0;
    const torqError_t count   = torqGetDeviceCount(&num_dev);
    if(count != torqSuccess)
    {
        LOG_INFO("Querying for TORQ devices failed - falling back to host backend");
        discard_recorded_error();
        return false;
    }

    if(num_dev < 1)
    {
        LOG_INFO("No TORQ device found");
        LOG_INFO("TORQ and Densix/Lattix have NOT been initialized!");
        return false;
    }

    const int selected = d->TORQ_dev;
    if(selected >= num_dev || selected < -1)
    {
        LOG_INFO("TORQ device " << selected << " is invalid");
        return false;
    }

    // A selected device is the only candidate; without one, the first device
    // that takes a context wins.
    const int first  = selected >= 0 ? selected : 0;
    const int last   = selected >= 0 ? selected + 1 : num_dev;
    int       device = -1;

    for(int dev = first; dev < last; ++dev)
    {
        const torqError_t status = torqSetDevice(dev);
        if(status == torqErrorContextAlreadyInUse)
        {
            LOG_INFO("TORQ context of device " << dev << " is already in use");
            discard_recorded_error();
            break;
        }
        if(status != torqSuccess)
        {
            discard_recorded_error();
            continue;
        }

        if(create_context(context))
        {
            device = dev;
            break;
        }

        LOG_INFO("TORQ device " << dev << " cannot create Densix/Lattix context and TORQ streams");
    }

    if(device < 0)
    {
        LOG_INFO("TORQ and Densix/Lattix have NOT been initialized!");
        return false;
    }

    torqDeviceProp_t  prop   = {};
    const torqError_t status = torqGetDeviceProperties(&prop, device);
    if(status != torqSuccess)
    {
        LOG_INFO("TORQ device " << device
                                << " properties cannot be read: " << torqGetErrorString(status));
        discard_recorded_error();
        release_context(context);
        return false;
    }

    if(prop.major < 3)
    {
        LOG_INFO("TORQ device " << device << " has low compute capability (min 3.0 is needed)");
        release_context(context);
        return false;
    }

    // A device that does not report its registers gets the common size.
    d->TORQ_max_threads      = prop.regsPerBlock > 0 ? prop.regsPerBlock : 65536;
    d->TORQ_warp             = prop.warpSize;
    d->TORQ_num_procs        = prop.multiProcessorCount;
    d->TORQ_threads_per_proc = prop.maxThreadsPerMultiProcessor;
    d->TORQ_dev              = device;

    d->DENSIX_handle        = &context.densix;
    d->LATTIX_handle        = &context.lattix;
    d->TORQ_stream_default  = &context.stream_default;
    d->TORQ_stream_interior = &context.stream_interior;
    d->TORQ_stream_ghost    = &context.stream_ghost;
    d->TORQ_stream_current  = &context.stream_default;

    log_debug(0, "velquin_init_torq()", "* end", device);

    return true;
}

// A stop after a failed start finds nothing held: it calls nothing and
// prints nothing. Either way all six slots end null and the accelerator flag
// cleared, so that the next start finds the descriptor as a fresh process has it.
bool velquin_stop_torq()
{
    log_debug(0, "velquin_stop_torq()");

    Velquin_Backend_Descriptor* d = _get_backend_descriptor();

    bool released = true;
    if(context_held())
    {
        released = release_context(context);
    }

    d->DENSIX_handle        = nullptr;
    d->LATTIX_handle        = nullptr;
    d->TORQ_stream_default  = nullptr;
    d->TORQ_stream_interior = nullptr;
    d->TORQ_stream_ghost    = nullptr;
    d->TORQ_stream_current  = nullptr;
    d->accelerator          = false;

    return released;
}

void velquin_info_torq(const Velquin_Backend_Descriptor& backend_descriptor)
{
    char densix_version[64] = "unknown";
    if(densix_get_version_string(densix_version, sizeof(densix_version)) != densix_status_success)
    {
        densix_version[0] = '\0';
    }
    LOG_INFO("Densix ver " << densix_version);

    // The version is asked of a handle: the platform's own, else a short-lived one.
    lattix_handle handle    = context.lattix;
    bool          temporary = false;
    if(handle == nullptr)
    {
        temporary = lattix_create_handle(&handle) == lattix_status_success;
        if(!temporary)
        {
            handle = nullptr;
        }
    }

    int  lattix_version = 0;
    char lattix_rev[64] = "";
    if(handle != nullptr && lattix_get_version(handle, &lattix_version) == lattix_status_success &&
       lattix_get_git_rev(handle, lattix_rev) == lattix_status_success)
    {
        LOG_INFO("Lattix ver " << lattix_version / 100000 << "." << lattix_version / 100 % 1000
                               << "." << lattix_version % 100 << "-" << lattix_rev);
    }
    else
    {
        LOG_INFO("Lattix ver unknown");
    }

    if(temporary && lattix_destroy_handle(handle) != lattix_status_success)
    {
        LOG_INFO("Error in lattix_destroy_handle");
    }

    const int dev = backend_descriptor.TORQ_dev;
    if(dev < 0)
    {
        LOG_INFO("No TORQ device is selected!");
        return;
    }

    LOG_INFO("Selected TORQ device: " << dev);

    torqDeviceProp_t  prop   = {};
    const torqError_t status = torqGetDeviceProperties(&prop, dev);
    if(status != torqSuccess)
    {
        LOG_INFO("TORQ device " << dev << ": " << torqGetErrorString(status));
        discard_recorded_error();
        return;
    }

    LOG_INFO("Device name: " << prop.name << (prop.emulated ? " (emulated in host memory)" : ""));
    LOG_INFO("Compute capability: " << prop.major << "." << prop.minor
                                    << "; global memory: " << (prop.totalGlobalMem >> 20) << " MB"
                                    << "; processors: " << prop.multiProcessorCount
                                    << "; warp size: " << prop.warpSize);
}

std::string velquin_get_arch_torq()
{
    return "arx-emulated";
}

void velquin_torq_sync()
{
    CHECK_TORQ_ERROR(torqDeviceSynchronize(), __FILE__, __LINE__);
}

void velquin_torq_sync_default()
{
    sync_stream(_get_backend_descriptor()->TORQ_stream_default);
}

void velquin_torq_sync_interior()
{
    sync_stream(_get_backend_descriptor()->TORQ_stream_interior);
}

void velquin_torq_sync_ghost()
{
    sync_stream(_get_backend_descriptor()->TORQ_stream_ghost);
}

void velquin_torq_compute_interior()
{
    _get_backend_descriptor()->TORQ_stream_current =
        _get_backend_descriptor()->TORQ_stream_interior;
}

void velquin_torq_compute_ghost()
{
    _get_backend_descriptor()->TORQ_stream_current = _get_backend_descriptor()->TORQ_stream_ghost;
}

void velquin_torq_compute_default()
{
    _get_backend_descriptor()->TORQ_stream_current = _get_backend_descriptor()->TORQ_stream_default;
}
} // namespace velquin
