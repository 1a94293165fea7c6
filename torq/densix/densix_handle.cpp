// libdensix handles: each remembers the stream its work is issued on. Live
// handles are registered, so that a stale or foreign handle is refused with
// a status rather than dereferenced.
#include "densix_internal.hpp"

#include <cstring>
#include <mutex>
#include <new>
#include <set>

struct _densix_handle
{
    torqStream_t stream;
};

namespace
{
constexpr const char* densix_version = "2.4.0.emulated";

struct HandleRegistry
{
    std::mutex                mutex;
    std::set<_densix_handle*> live;
};

// Never destroyed, so that handles released from static destructors still find it.
HandleRegistry& handles()
{
    static HandleRegistry* r = new HandleRegistry;
    return *r;
}

// Caller holds the registry's mutex for as long as it uses the handle.
bool is_live(const HandleRegistry& r, densix_handle handle)
{
    return handle != nullptr && r.live.count(handle) != 0;
}
} // namespace

bool densix_detail::handle_live(densix_handle handle, torqStream_t* stream)
{
    HandleRegistry&             r = handles();
    std::lock_guard<std::mutex> lock(r.mutex);
    if(!is_live(r, handle))
    {
        return false;
    }
    *stream = handle->stream;
    return true;
}

extern "C"
{

    densix_status densix_create_handle(densix_handle* handle)
    {
        if(handle == nullptr)
        {
            return densix_status_invalid_pointer;
        }

        densix_handle created = new(std::nothrow) _densix_handle{nullptr};
        if(created == nullptr)
        {
            return densix_status_memory_error;
        }

        HandleRegistry&             r = handles();
        std::lock_guard<std::mutex> lock(r.mutex);
        r.live.insert(created);
        *handle = created;
        return densix_status_success;
    }

    densix_status densix_destroy_handle(densix_handle handle)
    {
        HandleRegistry&             r = handles();
        std::lock_guard<std::mutex> lock(r.mutex);
        if(!is_live(r, handle))
        {
            return densix_status_invalid_handle;
        }
        r.live.erase(handle);
        delete handle;
        return densix_status_success;
    }

    densix_status densix_set_stream(densix_handle handle, torqStream_t stream)
    {
        HandleRegistry&             r = handles();
        std::lock_guard<std::mutex> lock(r.mutex);
        if(!is_live(r, handle))
        {
            return densix_status_invalid_handle;
        }
        handle->stream = stream;
        return densix_status_success;
    }

    densix_status densix_get_stream(densix_handle handle, torqStream_t* stream)
    {
        HandleRegistry&             r = handles();
        std::lock_guard<std::mutex> lock(r.mutex);
        if(!is_live(r, handle))
        {
            return densix_status_invalid_handle;
        }
        if(stream == nullptr)
        {
            return densix_status_invalid_pointer;
        }
        *stream = handle->stream;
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
