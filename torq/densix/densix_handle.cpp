// libdensix handles: each remembers the stream its work is issued on. Live
// handles are registered, so that a stale or foreign handle is refused with
// a status rather than dereferenced.
#include "densix_internal.hpp"
#include "torq_handle_registry.hpp"

#include <cstring>

struct _densix_handle
{
    torqStream_t stream;
};

namespace
{
constexpr const char* densix_version = "2.4.0.emulated";

using Handles = torq_helpers::HandleRegistry<_densix_handle>;
} // namespace

bool densix_detail::handle_live(densix_handle handle, torqStream_t* stream)
{
    return Handles::instance().stream_of(handle, stream);
}

extern "C"
{

    densix_status densix_create_handle(densix_handle* handle)
    {
        if(handle == nullptr)
        {
            return densix_status_invalid_pointer;
        }

        densix_handle created = Handles::instance().create();
        if(created == nullptr)
        {
            return densix_status_memory_error;
        }
        *handle = created;
        return densix_status_success;
    }

    densix_status densix_destroy_handle(densix_handle handle)
    {
        return Handles::instance().destroy(handle) ? densix_status_success
                                                   : densix_status_invalid_handle;
    }

    densix_status densix_set_stream(densix_handle handle, torqStream_t stream)
    {
        return Handles::instance().set_stream(handle, stream) ? densix_status_success
                                                              : densix_status_invalid_handle;
    }

    densix_status densix_get_stream(densix_handle handle, torqStream_t* stream)
    {
        torqStream_t current = nullptr;
        if(!Handles::instance().stream_of(handle, &current))
        {
            return densix_status_invalid_handle;
        }
        if(stream == nullptr)
        {
            return densix_status_invalid_pointer;
        }
        *stream = current;
        return densix_status_success;
    }

    // The whole version text or nothing: a buffer too small is refused.
    densix_status densix_get_version_string(char* buf, size_t len)
    {
        if(buf == nullptr)
        {
            return densix_status_invalid_pointer;
        }
        const size_t needed = std::strlen(densix_version) + 1;
        if(len < needed)
        {
            return densix_status_invalid_size;
        }
        std::memcpy(buf, densix_version, needed);
        return densix_status_success;
    }

} // extern "C"
