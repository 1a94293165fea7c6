// The live handles of an emulated math library. Each handle remembers the
// stream its work is issued on; the live ones are registered, so that a stale
// or foreign handle is refused rather than dereferenced.
#pragma once

#include "torq_runtime.hpp"

#include <mutex>
#include <new>
#include <set>

namespace torq_helpers
{
// Record: the library's handle struct, whose only member is its stream.
template <typename Record> class HandleRegistry
{
public:
    // Never destroyed, so that handles released from static destructors still find it.
    static HandleRegistry& instance()
    {
        static HandleRegistry* r = new HandleRegistry;
        return *r;
    }

    // A new live handle on the default stream; nullptr when memory runs out.
    Record* create()
    {
        Record* created = new(std::nothrow) Record{nullptr};
        if(created == nullptr)
        {
            return nullptr;
        }
        std::lock_guard<std::mutex> lock(this->mutex_);
        this->live_.insert(created);
        return created;
    }

    // Releases a live handle; false for any other.
    bool destroy(Record* handle)
    {
        std::lock_guard<std::mutex> lock(this->mutex_);
        if(!this->is_live_(handle))
        {
            return false;
        }
        this->live_.erase(handle);
        delete handle;
        return true;
    }

    // The stream of a live handle, stored through stream; false for any other handle.
    bool stream_of(const Record* handle, torqStream_t* stream)
    {
        std::lock_guard<std::mutex> lock(this->mutex_);
        if(!this->is_live_(handle))
        {
            return false;
        }
        *stream = handle->stream;
        return true;
    }

    // Sets the stream of a live handle; false for any other.
    bool set_stream(Record* handle, torqStream_t stream)
    {
        std::lock_guard<std::mutex> lock(this->mutex_);
        if(!this->is_live_(handle))
        {
            return false;
        }
        handle->stream = stream;
        return true;
    }

private:
    HandleRegistry() = default;

    // Caller holds the mutex for as long as it uses the handle.
    bool is_live_(const Record* handle) const
    {
        return handle != nullptr && this->live_.count(const_cast<Record*>(handle)) != 0;
    }

    std::mutex        mutex_;
    std::set<Record*> live_;
};
} // namespace torq_helpers
