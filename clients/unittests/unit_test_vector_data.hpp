// The two sample vectors of the vector tests.
#pragma once

#include "unit_test_types.hpp"

#include <type_traits>
#include <vector>

namespace velquin_unit
{
template <typename T>
std::vector<T> x()
{
    return from_ints<T>({3, -1, 4, 1, -5, 9, 2, -6, 5, 3, -5, 8});
}

template <typename T>
std::vector<T> y()
{
    return from_ints<T>({2, 7, -1, 8, 2, -8, 1, 8, -2, 8, 4, -5});
}

// A value that differs from v: what a buffer holds before the library is to
// overwrite it, so that an entry it leaves alone fails the check.
template <typename T>
T unlike(const T& v)
{
    if constexpr(std::is_same<T, bool>::value)
    {
        return !v;
    }
    else
    {
        return v + from_int<T>(100);
    }
}

// r[i] = f(a[i], b[i]); b may be longer than a.
template <typename T, typename F>
std::vector<T> elementwise(const std::vector<T>& a, const std::vector<T>& b, F f)
{
    std::vector<T> r(a.size());
    for(size_t i = 0; i < a.size(); ++i)
    {
        r[i] = f(a[i], b[i]);
    }
    return r;
}
} // namespace velquin_unit
