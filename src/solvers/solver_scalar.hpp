// Breakdown tests of the solvers' scalars: a complex value is zero when both
// parts are, NaN when either part is, infinite when its modulus is.
#pragma once

#include <cmath>
#include <complex>

namespace velquin
{
template <typename T>
bool scalar_is_zero(T v)
{
    return v == static_cast<T>(0);
}

template <typename T>
bool scalar_is_nan(T v)
{
    return std::isnan(v);
}

template <typename T>
bool scalar_is_nan(std::complex<T> v)
{
    return std::isnan(v.real()) || std::isnan(v.imag());
}

template <typename T>
bool scalar_is_inf(T v)
{
    return std::isinf(std::abs(v));
}
} // namespace velquin
