// Fixtures, case lists and helpers of the backend vector suites (HostVector and
// the accelerator vector through the BaseVector interface).
#pragma once

#include "unit_test_types.hpp"
#include "unit_test_vector_data.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace velquin_unit
{
using velquin::BaseVector;
using velquin::HostVector;

// from_ints of start, start + step, start + 2 step, ... (n values).
template <typename T>
std::vector<T> sequence(int n, int start, int step)
{
    std::vector<int> k(n);
    for(int i = 0; i < n; ++i)
    {
        k[i] = start + i * step;
    }
    return from_ints<T>(k);
}

// re for real and integer types, re + im i for complex types.
template <typename T>
T number(int re, int im)
{
    if constexpr(is_complex<T>::value)
    {
        return T(static_cast<real_t<T>>(re), static_cast<real_t<T>>(im));
    }
    else
    {
        return static_cast<T>(re);
    }
}

// 2^124 for float, 2^1020 for double: 3 big, 4 big and 5 big are finite,
// while (3 big)^2 + (4 big)^2 overflows.
template <typename R>
R big_part()
{
    return std::ldexp(R(1), std::numeric_limits<R>::max_exponent - 4);
}

template <typename T>
std::vector<T> vector_of(const T* a, size_t n)
{
    return std::vector<T>(a, a + n);
}

template <typename T>
std::unique_ptr<HostVector<T>> host_vector_of(const std::vector<T>& values)
{
    std::unique_ptr<BaseVector<T>> v = make_vector(Backend::Host, values);
    return std::unique_ptr<HostVector<T>>(dynamic_cast<HostVector<T>*>(v.release()));
}

// An empty vector holds no array and takes entries again: a copy into it gets
// the source's size and values. Checks v after an operation on empty vectors.
template <typename T>
void expect_empty_and_reusable(BaseVector<T>& v, const BaseVector<T>& source)
{
    EXPECT_EQ(v.GetSize(), 0);
    T  sentinel{};
    T* array = &sentinel;
    v.LeaveDataPtr(&array);
    EXPECT_EQ(array, nullptr) << "an empty vector holds an array";
    v.CopyFrom(source);
    EXPECT_EQ(values_of(v), values_of(source));
}

// ---------------------------------------------------------------------------
// Capability table: the value types for which a backend does not define an
// operation.

struct Undefined
{
    std::vector<std::string> host;
    std::vector<std::string> accelerator;
};

inline const std::map<std::string, Undefined>& undefined_table()
{
    static const std::map<std::string, Undefined> table = [] {
        const std::vector<std::string> integers = {"int", "int64"};
        std::map<std::string, Undefined> t;
        t["Scale"]      = {{}, integers};
        t["Dot"]        = {{}, integers};
        t["DotNonConj"] = {{}, integers};
        t["Norm"]       = {integers, integers};
        t["Asum"]       = {{}, integers};
        t["Amax"]       = {{}, integers};
        t["Power"]      = {{}, {"cfloat", "cdouble", "int"}};
        return t;
    }();
    return table;
}

template <typename T>
bool defines(Backend b, const std::string& operation)
{
    const std::map<std::string, Undefined>& table = undefined_table();
    const auto                              entry = table.find(operation);
    if(entry == table.end())
    {
        ADD_FAILURE() << "no value type entry for " << operation;
        return false;
    }
    const std::vector<std::string>& undefined
        = b == Backend::Host ? entry->second.host : entry->second.accelerator;
    return std::find(undefined.begin(), undefined.end(), type_name<T>()) == undefined.end();
}

template <typename T>
std::string undefined_message(Backend b, const std::string& operation)
{
    return operation + " is not defined for " + type_name<T>() + " on " + backend_name(b)
           + ", see backend_vector_unsupported";
}

// First statement of a typed test that exercises one operation of the table.
#define SKIP_UNLESS_DEFINED(operation)                                                    \
    do                                                                                    \
    {                                                                                     \
        if(!defines<typename TypeParam::value_type>(TypeParam::backend, operation))       \
        {                                                                                 \
            GTEST_SKIP() << undefined_message<typename TypeParam::value_type>(            \
                TypeParam::backend, operation);                                           \
        }                                                                                 \
    } while(false)

// ---------------------------------------------------------------------------
// Fixtures and case lists

template <typename P>
class TypedVectorTest : public TypedBackendTest<P>
{
protected:
    // A backend vector on the case's backend; V need not be the case's type
    // (index and map vectors are int), so every operand lives on one backend.
    template <typename V>
    static std::unique_ptr<BaseVector<V>> vec(const std::vector<V>& values)
    {
        return make_vector(P::backend, values);
    }
};

#define VQ_VECTOR_FIXTURE(name)                 \
    template <typename P>                       \
    class name : public TypedVectorTest<P>      \
    {                                           \
    }

VQ_VECTOR_FIXTURE(backend_vector);
VQ_VECTOR_FIXTURE(backend_vector_data);
VQ_VECTOR_FIXTURE(backend_vector_sort);
VQ_VECTOR_FIXTURE(backend_vector_random);
VQ_VECTOR_FIXTURE(backend_vector_precision);
VQ_VECTOR_FIXTURE(backend_int_vector);
VQ_VECTOR_FIXTURE(host_vector_check);
VQ_VECTOR_FIXTURE(host_vector_random);
VQ_VECTOR_FIXTURE(host_vector_files);
VQ_VECTOR_FIXTURE(host_vector_binary_files);

using cfloat  = std::complex<float>;
using cdouble = std::complex<double>;

using numeric_cases = testing::Types<VQ_HA(float),
                                     VQ_HA(double),
                                     VQ_HA(cfloat),
                                     VQ_HA(cdouble),
                                     VQ_HA(int),
                                     VQ_HA(int64_t)>;
using data_cases    = testing::Types<VQ_HA(float),
                                  VQ_HA(double),
                                  VQ_HA(cfloat),
                                  VQ_HA(cdouble),
                                  VQ_HA(int),
                                  VQ_HA(int64_t),
                                  VQ_HA(bool)>;
using sort_cases
    = testing::Types<VQ_HA(float), VQ_HA(double), VQ_HA(int), VQ_HA(int64_t), VQ_HA(bool)>;
using random_cases    = testing::Types<VQ_HA(float), VQ_HA(double), VQ_HA(cfloat), VQ_HA(cdouble)>;
using precision_cases = testing::Types<VQ_HA(float), VQ_HA(double)>;
using int_cases       = testing::Types<VQ_HA(int)>;
using host_all_cases  = testing::Types<VQ_H(float),
                                      VQ_H(double),
                                      VQ_H(cfloat),
                                      VQ_H(cdouble),
                                      VQ_H(int),
                                      VQ_H(int64_t),
                                      VQ_H(bool)>;
using host_integer_cases = testing::Types<VQ_H(int), VQ_H(int64_t)>;
using host_binary_cases  = testing::Types<VQ_H(float), VQ_H(double), VQ_H(int), VQ_H(int64_t)>;
} // namespace velquin_unit
