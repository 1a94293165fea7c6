// The real type of a value type: tolerances, norms and histories are held in it.
#pragma once

#include <complex>

namespace velquin
{
template <typename ValueType> struct numeric_traits
{
    typedef ValueType value_type;
};

template <typename RealType> struct numeric_traits<std::complex<RealType>>
{
    typedef RealType value_type;
};
} // namespace velquin
