// Front-end objects from kit values and back: local vectors on either backend,
// and the side an object lives on.
#pragma once

#include "unit_test_common.hpp"
#include "unit_test_types.hpp"

#include "base/local_vector.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velquin_unit
{
// Reads the protected side query of a library object. Only the static member is
// used; no probe object is ever made.
template <typename X>
struct BackendProbe : X
{
    static bool on_accelerator(const X& x)
    {
        return (x.*(&BackendProbe::is_accel_))();
    }
};

template <typename X>
bool on_accelerator(const X& x)
{
    return BackendProbe<X>::on_accelerator(x);
}

// "Accelerator" or "Host", comparable with backend_name().
template <typename X>
std::string backend_of(const X& x)
{
    return backend_name(on_accelerator(x) ? Backend::Accelerator : Backend::Host);
}

// (Re)allocates v as "v" with the values, on the side where v lives.
template <typename T>
void fill_local_vector(velquin::LocalVector<T>& v, const std::vector<T>& values)
{
    const std::unique_ptr<T[]> array = array_of(values);
    v.Allocate("v", static_cast<int64_t>(values.size()));
    v.CopyFromHostData(array.get());
}

// A new vector with the values on b; on the accelerator it moves there while
// still empty, so that the values are allocated and copied there directly.
template <typename T>
std::unique_ptr<velquin::LocalVector<T>> make_local_vector(Backend b, const std::vector<T>& values)
{
    auto v = std::make_unique<velquin::LocalVector<T>>();
    if(b == Backend::Accelerator)
    {
        v->MoveToAccelerator();
    }
    fill_local_vector(*v, values);
    return v;
}

// A new vector with the values on the side of like, of any value type.
template <typename L, typename T>
std::unique_ptr<velquin::LocalVector<T>> make_local_vector(const velquin::BaseVelquin<L>& like,
                                                           const std::vector<T>&         values)
{
    auto v = std::make_unique<velquin::LocalVector<T>>();
    v->CloneBackend(like);
    fill_local_vector(*v, values);
    return v;
}

// The entries of v, read through a host copy; v stays where it lives.
template <typename T>
std::vector<T> values_of(const velquin::LocalVector<T>& v)
{
    const int64_t        n = v.GetSize();
    std::unique_ptr<T[]> array(new T[n]());
    v.CopyToHostData(array.get());
    return std::vector<T>(array.get(), array.get() + n);
}
} // namespace velquin_unit
