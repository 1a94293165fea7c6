/*
 * Converts numbers to double, supplies an epsilon per value type and orders complex numbers that
 * have no imaginary part. Each comparison first settles the case of an object compared with
 * itself, then asserts through check_real that both sides are real, and finally compares the real
 * parts.
 */
#include "utils/math_functions.hpp"
#include "utils/def.hpp"

#include <limits>

namespace velquin
{
double velquin_double(const int& x) { return static_cast<double>(x); }
// A double holds every integer only up to 2^53: 9007199254740993 comes out as 9007199254740992.
double velquin_double(const int64_t& x) { return static_cast<double>(x); }
double velquin_double(const float& x) { return static_cast<double>(x); }
double velquin_double(const double& x) { return x; }
// The imaginary part is dropped without a check, unlike in the comparisons below.
double velquin_double(const std::complex<float>& x) { return static_cast<double>(x.real()); }
double velquin_double(const std::complex<double>& x) { return x.real(); }

template <>
double velquin_eps<double>()
{
    return std::numeric_limits<double>::epsilon();
}

template <>
float velquin_eps<float>()
{
    return std::numeric_limits<float>::epsilon();
}

// With a zero epsilon, a tolerance formed as a multiple of it is zero for complex types.
template <>
std::complex<double> velquin_eps<std::complex<double>>()
{
    return std::complex<double>(0.0, 0.0);
}

template <>
std::complex<float> velquin_eps<std::complex<float>>()
{
    return std::complex<float>(0.0f, 0.0f);
}

namespace
{
template <typename ValueType>
void check_real(const std::complex<ValueType>& lhs, const std::complex<ValueType>& rhs)
{
    // An imaginary part of -0.0 equals 0 and passes; a NaN equals nothing and fails.
    velquin_assert(lhs.imag() == rhs.imag() && lhs.imag() == static_cast<ValueType>(0));
}
} // namespace

// SAME is the answer when both sides are one object: false for the strict operators, true for <=
// and >=. It is returned before check_real, so that case asserts nothing. Otherwise 2+0i < 3+0i
// comes down to 2 < 3.
#define VELQUIN_COMPLEX_ORDER(T, OP, SAME)                                   \
    bool operator OP(const std::complex<T>& lhs, const std::complex<T>& rhs) \
    {                                                                        \
        if(&lhs == &rhs)                                                     \
        {                                                                    \
            return SAME;                                                     \
        }                                                                    \
        check_real(lhs, rhs);                                                \
        return lhs.real() OP rhs.real();                                     \
    }

VELQUIN_COMPLEX_ORDER(float, <, false)
VELQUIN_COMPLEX_ORDER(float, >, false)
VELQUIN_COMPLEX_ORDER(float, <=, true)
VELQUIN_COMPLEX_ORDER(float, >=, true)
VELQUIN_COMPLEX_ORDER(double, <, false)
VELQUIN_COMPLEX_ORDER(double, >, false)
VELQUIN_COMPLEX_ORDER(double, <=, true)
VELQUIN_COMPLEX_ORDER(double, >=, true)

#undef VELQUIN_COMPLEX_ORDER
} // namespace velquin
