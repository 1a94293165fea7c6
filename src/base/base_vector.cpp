/*
 * Holds the fallback behaviour of the backend vectors, for the operations a backend may leave out.
 * The fallbacks come in three kinds: asynchronous copies run the ordinary copy instead, transfers
 * between grids return false, and casts, raw-array copies and the check log the vector and end in
 * FATAL_ERROR. A backend overrides what it can do better, and calls reach it through the virtual
 * table. The base itself owns no entries, just the size and the descriptor copy.
 */
#include "base/base_vector.hpp"
#include "base/host/host_vector.hpp"
#include "utils/def.hpp"
#include "utils/log.hpp"
#include "utils/types.hpp"

#include <complex>

namespace velquin
{
template <typename ValueType> BaseVector<ValueType>::BaseVector()
{
    log_debug(this, "BaseVector::BaseVector()");

    // A new vector counts as empty; derived classes have to keep size_ in step with the array they
    // hold.
    this->size_ = 0;
}

template <typename ValueType> BaseVector<ValueType>::~BaseVector()
{
    log_debug(this, "BaseVector::~BaseVector()");
}

template <typename ValueType> int64_t BaseVector<ValueType>::GetSize() const
{
    return this->size_;
}

template <typename ValueType>
void BaseVector<ValueType>::set_backend(const Velquin_Backend_Descriptor& local_backend)
{
    this->local_backend_ = local_backend;
}

// After FATAL_ERROR there is no return statement, so the method relies on that macro not coming
// back.
template <typename ValueType> bool BaseVector<ValueType>::Check() const
{
    LOG_INFO("BaseVector::Check()");
    this->Info();
    LOG_INFO("Only host version!");
    FATAL_ERROR(__FILE__, __LINE__);
}

template <typename ValueType>
void BaseVector<ValueType>::CopyFromAsync(const BaseVector<ValueType>& vec)
{
    // Dispatches to the derived class's whole-vector CopyFrom, not to the overload with offsets. A
    // backend without overlapped transfers therefore needs no asynchronous version.
    this->CopyFrom(vec);
}

// Both vectors are logged before the stop, so the message shows which pair of backends met.
template <typename ValueType>
void BaseVector<ValueType>::CopyFromFloat(const BaseVector<float>& vec)
{
    LOG_INFO("BaseVector::CopyFromFloat(const BaseVector<float>& vec)");
    this->Info();
    vec.Info();
    LOG_INFO("Float casting is not available for this backend");
    FATAL_ERROR(__FILE__, __LINE__);
}

template <typename ValueType>
void BaseVector<ValueType>::CopyFromDouble(const BaseVector<double>& vec)
{
    LOG_INFO("BaseVector::CopyFromDouble(const BaseVector<double>& vec)");
    this->Info();
    vec.Info();
    LOG_INFO("Float casting is not available for this backend");
    FATAL_ERROR(__FILE__, __LINE__);
}

template <typename ValueType>
void BaseVector<ValueType>::CopyToAsync(BaseVector<ValueType>* vec) const
{
    this->CopyTo(vec);
}

template <typename ValueType> void BaseVector<ValueType>::CopyFromData(const ValueType*)
{
    LOG_INFO("CopyFromData(const ValueType* data)");
    this->Info();
    LOG_INFO("This function is not available for this backend");
    FATAL_ERROR(__FILE__, __LINE__);
}

template <typename ValueType> void BaseVector<ValueType>::CopyFromHostData(const ValueType*)
{
    LOG_INFO("CopyFromHostData(const ValueType* data)");
    this->Info();
    LOG_INFO("This function is not available for this backend");
    FATAL_ERROR(__FILE__, __LINE__);
}

template <typename ValueType> void BaseVector<ValueType>::CopyToData(ValueType*) const
{
    LOG_INFO("CopyToData(ValueType *val) const");
    this->Info();
    LOG_INFO("This function is not available for this backend");
    FATAL_ERROR(__FILE__, __LINE__);
}

template <typename ValueType> void BaseVector<ValueType>::CopyToHostData(ValueType*) const
{
    LOG_INFO("CopyToHostData(ValueType *val) const");
    this->Info();
    LOG_INFO("This function is not available for this backend");
    FATAL_ERROR(__FILE__, __LINE__);
}

template <typename ValueType>
bool BaseVector<ValueType>::Restriction(const BaseVector<ValueType>&, const BaseVector<int>&)
{
    // Callers have to test the result: false means the coarse values were not computed and another
    // route is needed.
    return false;
}

template <typename ValueType>
bool BaseVector<ValueType>::Prolongation(const BaseVector<ValueType>&, const BaseVector<int>&)
{
    return false;
}

template <typename ValueType> AcceleratorVector<ValueType>::AcceleratorVector() {}

template <typename ValueType> AcceleratorVector<ValueType>::~AcceleratorVector() {}

template <typename ValueType>
void AcceleratorVector<ValueType>::CopyFromHostAsync(const HostVector<ValueType>& src)
{
    // Same scheme as CopyFromAsync: the pure virtual copy does the work unless the backend
    // overrides this method.
    this->CopyFromHost(src);
}

template <typename ValueType>
void AcceleratorVector<ValueType>::CopyToHostAsync(HostVector<ValueType>* dst) const
{
    this->CopyToHost(dst);
}

#define VELQUIN_INSTANTIATE_BASE_VECTOR(T)                                                         \
    template class BaseVector<T>;                                                                  \
    template class AcceleratorVector<T>;

// Code that uses either class with a type outside this list compiles but does not link.
VELQUIN_FOR_ALL_TYPES(VELQUIN_INSTANTIATE_BASE_VECTOR)

#undef VELQUIN_INSTANTIATE_BASE_VECTOR
} // namespace velquin
