// Small numeric helpers shared by the whole library.
#pragma once

#include <complex>
#include <cstdint>

namespace velquin
{
double velquin_double(const int& x);
double velquin_double(const int64_t& x);
double velquin_double(const float& x);
double velquin_double(const double& x);
double velquin_double(const std::complex<float>& x);
double velquin_double(const std::complex<double>& x);

// Machine epsilon of the value type; zero for the complex types.
template <typename ValueType>
ValueType velquin_eps();

// Ordering of complex numbers that are real (asserted).
bool operator<(const std::complex<float>& lhs, const std::complex<float>& rhs);
bool operator>(const std::complex<float>& lhs, const std::complex<float>& rhs);
bool operator<=(const std::complex<float>& lhs, const std::complex<float>& rhs);
bool operator>=(const std::complex<float>& lhs, const std::complex<float>& rhs);
bool operator<(const std::complex<double>& lhs, const std::complex<double>& rhs);
bool operator>(const std::complex<double>& lhs, const std::complex<double>& rhs);
bool operator<=(const std::complex<double>& lhs, const std::complex<double>& rhs);
bool operator>=(const std::complex<double>& lhs, const std::complex<double>& rhs);
} // namespace velquin
