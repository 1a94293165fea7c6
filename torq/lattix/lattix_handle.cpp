// liblattix handles: each remembers the stream its work is issued on. Live
// handles are registered, so that a stale or foreign handle is refused with
// a status rather than dereferenced.
#include "lattix_internal.hpp"

#include <cstdio>
#include <mutex>
#include <new>
#include <set>

struct _lattix_handle
{
    torqStream_t stream;
};

namespace
{
constexpr int lattix_version = 300100; // 3.1.0: major * 100000 + minor * 100 + patch

struct HandleRegistry
{
    std::mutex                mutex;
    std::set<_lattix_handle*> live;
};

// Never destroyed, so that handles released from static destructors still find it.
HandleRegistry& handles()
{
    static HandleRegistry* r = new HandleRegistry;
    return *r;
}

// Caller holds the registry's mutex for as long as it uses the handle.
bool is_live(const HandleRegistry& r, lattix_handle handle)
{
    return handle != nullptr && r.live.count(handle) != 0;
}
} // namespace

bool lattix_detail::handle_live(lattix_handle handle, torqStream_t* stream)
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

    lattix_status lattix_create_handle(lattix_handle* handle)
    {
        if(handle == nullptr)
        {
            return lattix_status_invalid_pointer;
        }

        lattix_handle created = new(std::nothrow) _lattix_handle{nullptr};
        if(created == nullptr)
        {
            return lattix_status_memory_error;
        }

        HandleRegistry&             r = handles();
        std::lock_guard<std::mutex> lock(r.mutex);
        r.live.insert(created);
        *handle = created;
        return lattix_status_success;
    }

    lattix_status lattix_destroy_handle(lattix_handle handle)
    {
        HandleRegistry&             r = handles();
        std::lock_guard<std::mutex> lock(r.mutex);
        if(!is_live(r, handle))
        {
            return lattix_status_invalid_handle;
        }
        r.live.erase(handle);
        delete handle;
        return lattix_status_success;
    }

    lattix_status lattix_set_stream(lattix_handle handle, torqStream_t stream)
    {
        HandleRegistry&             r = handles();
        std::lock_guard<std::mutex> lock(r.mutex);
        if(!is_live(r, handle))
        {
            return lattix_status_invalid_handle;
        }
        handle->stream = stream;
        return lattix_status_success;
    }

    lattix_status lattix_get_stream(lattix_handle handle, torqStream_t* stream)
    {
        HandleRegistry&             r = handles();
        std::lock_guard<std::mutex> lock(r.mutex);
        if(!is_live(r, handle))
        {
            return lattix_status_invalid_handle;
        }
        if(stream == nullptr)
        {
            return lattix_status_invalid_pointer;
        }
        *stream = handle->stream;
        return lattix_status_success;
    }

    lattix_status lattix_get_version(lattix_handle handle, int* version)
    {
        HandleRegistry&             r = handles();
        std::lock_guard<std::mutex> lock(r.mutex);
        if(!is_live(r, handle))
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
        HandleRegistry&             r = handles();
        std::lock_guard<std::mutex> lock(r.mutex);
        if(!is_live(r, handle))
        {
            return lattix_status_invalid_handle;
        }
        if(rev == nullptr)
        {
            return lattix_status_invalid_pointer;
        }
        std::snprintf(rev, 64, "emulated");
        return lattix_status_success;
    }

} // extern "C"
