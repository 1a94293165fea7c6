/*
 * Implements the common root of the library objects: each takes a copy of the platform descriptor
 * when it is built, and can later adopt the state of another object and follow it to the host or
 * the accelerator. The moves themselves are pure virtual, so the derived class decides what is
 * transferred. Copying by constructor or assignment ends in FATAL_ERROR.
 */
#include "base/base_velquin.hpp"
#include "utils/def.hpp"
#include "utils/log.hpp"

#include "utils/types.hpp"

namespace velquin
{
VelquinObj::VelquinObj()
{
    log_debug(this, "VelquinObj::VelquinObj()");
    this->global_obj_id_ = 0;
}

VelquinObj::~VelquinObj()
{
    // the constructor's text, as the trace has always shown it
    log_debug(this, "VelquinObj::VelquinObj()");
}

template <typename ValueType>
BaseVelquin<ValueType>::BaseVelquin()
{
    this->object_name_ = "";
    this->pm_          = nullptr;

    log_debug(this, "BaseVelquin::BaseVelquin()");

    this->local_backend_ = *_get_backend_descriptor();
    this->asyncf_        = false;

    // The platform has to be initialised before the first object is built; an object created
    // earlier stops here.
    velquin_assert(_get_backend_descriptor()->init == true);
}

template <typename ValueType>
BaseVelquin<ValueType>::BaseVelquin(const BaseVelquin<ValueType>& src)
    : VelquinObj()
{
    this->object_name_ = "";
    this->pm_          = nullptr;
    this->asyncf_      = false;

    log_debug(this, "BaseVelquin::BaseVelquin()", (const void*)&src);

    LOG_INFO("no copy constructor");
    FATAL_ERROR(__FILE__, __LINE__);
}

template <typename ValueType>
BaseVelquin<ValueType>::~BaseVelquin()
{
    log_debug(this, "BaseVelquin::~BaseVelquin()");
}

template <typename ValueType>
BaseVelquin<ValueType>& BaseVelquin<ValueType>::operator=(const BaseVelquin<ValueType>& src)
{
    log_debug(this, "BaseVelquin::operator=()", (const void*)&src);

    LOG_INFO("no overloaded operator=()");
    // Nothing is returned after this, so the operator relies on FATAL_ERROR not coming back.
    FATAL_ERROR(__FILE__, __LINE__);
}

template <typename ValueType>
void BaseVelquin<ValueType>::MoveToAcceleratorAsync()
{
    this->MoveToAccelerator();
}

template <typename ValueType>
void BaseVelquin<ValueType>::MoveToHostAsync()
{
    this->MoveToHost();
}

template <typename ValueType>
void BaseVelquin<ValueType>::Sync()
{
    _velquin_sync();
    this->asyncf_ = false;
}

template <typename ValueType>
void BaseVelquin<ValueType>::CloneBackend(const BaseVelquin<ValueType>& src)
{
    log_debug(this, "BaseVelquin::CloneBackend()", "with the same ValueType");

    // Cloning from itself is refused as a caller's mistake.
    velquin_assert(this != &src);

    this->local_backend_ = src.local_backend_;
    // The layout is shared by pointer, not copied, so it has to outlive both objects.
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

template <typename ValueType>
void BaseVelquin<ValueType>::MoveToBackend(const BaseVelquin<ValueType>& src)
{
    log_debug(this, "BaseVelquin::MoveToBackend()", (const void*)&src);

    velquin_assert(this != &src);

    // The descriptor is replaced before the move, so the move already runs with src's platform
    // state. Unlike CloneBackend(), pm_ stays untouched.
    this->local_backend_ = src.local_backend_;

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

#define VELQUIN_INSTANTIATE_BASE(T) template class BaseVelquin<T>;
VELQUIN_FOR_ALL_TYPES(VELQUIN_INSTANTIATE_BASE)
#undef VELQUIN_INSTANTIATE_BASE
} // namespace velquin
