// liblattix handles: each remembers the stream its work is issued on. Live
// handles are registered, so that a stale or foreign handle is refused with
// a status rather than dereferenced.
#include "lattix_internal.hpp"
#include "torq_handle_registry.hpp"

#include <cstdio>

// The stream is the only state a handle carries; the functions below reach it through the registry
// and not by reading the pointer they are given.
struct _lattix_handle
{
    torqStream_t stream;
};

namespace
{
constexpr int lattix_version = 300100; // 3.1.0: major * 100000 + minor * 100 + patch

using Handles = torq_helpers::HandleRegistry<_lattix_handle>;
} // namespace

bool lattix_detail::handle_live(lattix_handle handle, torqStream_t* stream)
{
    // On success the stream is delivered along with the answer, so callers need no second lookup
    // before issuing work.
    return Handles::instance().stream_of(handle, stream);
}

extern "C"
{

    lattix_status lattix_create_handle(lattix_handle* handle)
    {
        if(handle == nullptr)
        {
            return lattix_status_invalid_pointer;
        }

        // The result goes to a local first, so the caller's variable keeps its old value when
        // creation fails.
        lattix_handle created = Handles::instance().create();
        if(created == nullptr)
        {
            return lattix_status_memory_error;
        }
        *handle = created;
        return lattix_status_success;
    }

    lattix_status lattix_destroy_handle(lattix_handle handle)
    {
        return Handles::instance().destroy(handle) ? lattix_status_success
                                                   : lattix_status_invalid_handle;
    }

    lattix_status lattix_set_stream(lattix_handle handle, torqStream_t stream)
    {
        return Handles::instance().set_stream(handle, stream) ? lattix_status_success
                                                              : lattix_status_invalid_handle;
    }

    lattix_status lattix_get_stream(lattix_handle handle, torqStream_t* stream)
    {
        // Reading into a local lets the handle be judged before the output pointer: a bad handle
        // together with a null stream pointer reports invalid_handle. The caller's variable is
        // written only on success.
        torqStream_t current = nullptr;
        if(!Handles::instance().stream_of(handle, &current))
        {
            return lattix_status_invalid_handle;
        }
        if(stream == nullptr)
        {
            return lattix_status_invalid_pointer;
        }
        *stream = current;
        return lattix_status_success;
    }

    lattix_status lattix_get_version(lattix_handle handle, int* version)
    {
        // The lookup serves purely as the liveness check here; the stream it yields is not used.
        torqStream_t current = nullptr;
        if(!Handles::instance().stream_of(handle, &current))
        {
            return lattix_status_invalid_handle;
        }
        if(version == nullptr)
        {
            return lattix_status_invalid_pointer;
        }
        *version = lattix_version;
        return lattix_status_success;
    }

    // rev receives at most 64 characters, the terminating zero included.
    lattix_status lattix_get_git_rev(lattix_handle handle, char* rev)
    {
        torqStream_t current = nullptr;
        if(!Handles::instance().stream_of(handle, &current))
        {
            return lattix_status_invalid_handle;
        }
        if(rev == nullptr)
        {
            return lattix_status_invalid_pointer;
        }
        // Writes 9 bytes, the 8 letters and the terminating zero. The bound of 64 is what the
        // caller's array must be ready for, should the text grow.
        std::snprintf(rev, 64, "emulated");
        return lattix_status_success;
    }

} // extern "C"
