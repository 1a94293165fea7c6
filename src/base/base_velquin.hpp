// Roots of every library object.
#pragma once

#include "base/backend_manager.hpp"
#include "utils/def.hpp"
#include "utils/log.hpp"

#include <string>

namespace velquin
{
// Declares the base classes that give library objects their name, process layout, platform state
// and side, host or accelerator. Derived classes supply the moves and the two side queries, and
// the cloning methods are built on those.
class ParallelManager;

class VelquinObj
{
public:
    VelquinObj();
    virtual ~VelquinObj();

    virtual void Clear() = 0;

protected:
    size_t global_obj_id_;
};

template <typename ValueType>
class BaseVelquin : public VelquinObj
{
public:
    BaseVelquin();
    // Defined just to stop the program: objects are not copied this way.
    BaseVelquin(const BaseVelquin<ValueType>& src);
    virtual ~BaseVelquin();

    BaseVelquin<ValueType>& operator=(const BaseVelquin<ValueType>& src);

    virtual void Clear() = 0;
    virtual void MoveToAccelerator() = 0;
    virtual void MoveToHost() = 0;
    virtual void MoveToAcceleratorAsync();
    virtual void MoveToHostAsync();
    virtual void Sync();

    // Takes src's platform state and layout and moves to src's side.
    virtual void CloneBackend(const BaseVelquin<ValueType>& src);
    // With equal value types overload resolution prefers the non-template version above.
    template <typename ValueType2>
    void CloneBackend(const BaseVelquin<ValueType2>& src);

    virtual void Info() const = 0;

    // Takes src's platform state and moves to src's side; keeps the layout.
    void MoveToBackend(const BaseVelquin<ValueType>& src);

protected:
    std::string                object_name_;
    // Borrowed and possibly null; this class never deletes it.
    const ParallelManager*     pm_;
    Velquin_Backend_Descriptor local_backend_;
    bool                       asyncf_;

    virtual bool is_host_() const  = 0;
    virtual bool is_accel_() const = 0;

    // Lets the cloning template read the protected members of a BaseVelquin with another value
    // type.
    template <typename T>
    friend class BaseVelquin;
};
template <typename ValueType>
template <typename ValueType2>
void BaseVelquin<ValueType>::CloneBackend(const BaseVelquin<ValueType2>& src)
{
    log_debug(this, "BaseVelquin::CloneBackend()", "with different ValueType");

    // No self check is needed, since the two objects differ in type.
    this->local_backend_ = src.local_backend_;
    this->pm_            = src.pm_;

    if(src.is_host_())
    {
        this->MoveToHost();
    }
    else
    {
        velquin_assert(src.is_accel_());
        this->MoveToAccelerator();
    }
}
} // namespace velquin
