// Kit values of every value type: small integers turned into the type under test.
#pragma once

#include "unit_test_common.hpp"

#include <complex>
#include <type_traits>
#include <vector>

namespace velquin_unit
{
template <typename T>
struct is_complex : std::false_type
{
};
template <typename R>
struct is_complex<std::complex<R>> : std::true_type
{
};

// k as a value of T; bool: k odd; complex: real part k, imaginary part
// 1, 2, -1, -2 for k & 3 = 0, 1, 2, 3.
template <typename T>
T from_int(int k)
{
    if constexpr(std::is_same<T, bool>::value)
    {
        return (k & 1) != 0;
    }
    else if constexpr(is_complex<T>::value)
    {
        using R     = typename T::value_type;
        const int r = k & 3;
        const int m = r < 2 ? r : -r;
        return T(static_cast<R>(k), static_cast<R>(1 + m));
    }
    else
    {
        return static_cast<T>(k);
    }
}

template <typename T>
std::vector<T> from_ints(const std::vector<int>& k)
{
    std::vector<T> v;
    v.reserve(k.size());
    for(int ki : k)
    {
        v.push_back(from_int<T>(ki));
    }
    return v;
}
} // namespace velquin_unit
