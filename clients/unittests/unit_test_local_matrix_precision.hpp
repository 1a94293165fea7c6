// The precision suites of the front-end matrix: float and complex values, on
// the accelerator and on the host.
#pragma once

#include "unit_test_local_matrix_data.hpp"

#include <gtest/gtest.h>

#include <complex>
#include <string>
#include <type_traits>
#include <vector>

namespace velquin_unit
{
namespace local_matrix_data
{
using precision_types = testing::Types<float, std::complex<float>, std::complex<double>>;

struct PrecisionName
{
    template <typename T> static std::string GetName(int)
    {
        if(std::is_same<T, std::complex<float>>::value)
        {
            return "complex_float";
        }
        if(std::is_same<T, std::complex<double>>::value)
        {
            return "complex_double";
        }
        return "float";
    }
};

template <typename T> class local_matrix_precision : public testing::Test
{
protected:
    void SetUp() override { REQUIRE_BACKEND(Backend::Accelerator); }
};

template <typename T> class local_matrix_host_precision : public testing::Test
{
};

template <typename T> struct is_complex : std::false_type
{
};
template <typename R> struct is_complex<std::complex<R>> : std::true_type
{
};

// A real value with the imaginary part im where T is complex.
template <typename T> T with_imaginary(double re, double im)
{
    if constexpr(is_complex<T>::value)
    {
        using R = typename T::value_type;
        return T(static_cast<R>(re), static_cast<R>(im));
    }
    else
    {
        (void)im;
        return static_cast<T>(re);
    }
}

template <typename T> std::vector<T> complex_valued(const std::vector<double>& v)
{
    std::vector<T> w(v.size());
    for(size_t k = 0; k < v.size(); ++k)
    {
        w[k] = with_imaginary<T>(v[k], 0.5 * static_cast<double>((3 * k) % 4) - 0.75);
    }
    return w;
}

// hermitian: a symmetric A becomes Hermitian; otherwise every entry gets a
// non-zero imaginary part.
template <typename T> Csr<T> complex_valued(const Csr<double>& A, bool hermitian)
{
    Csr<T> B(A.n, A.m);
    B.row_offset = A.row_offset;
    B.col = A.col;
    B.val.clear();
    for(int i = 0; i < A.n; ++i)
    {
        for(int32_t k = A.row_offset[i]; k < A.row_offset[i + 1]; ++k)
        {
            const int j = A.col[k];
            double im = 0.5 * ((i + 2 * j) % 4) - 0.75;
            if(hermitian)
            {
                const double s = (i < j) ? 0.25 : ((i > j) ? -0.25 : 0.0);
                im = s * ((i + j) % 3 + 1);
            }
            B.val.push_back(with_imaginary<T>(A.val[k], im));
        }
    }
    return B;
}
} // namespace local_matrix_data
} // namespace velquin_unit
