// Kit values of every value type: small integers turned into the type under
// test, conjugates and magnitudes, plain host arrays, and the bool forms of the
// backend vector builders.
#pragma once

#include "unit_test_common.hpp"

#include <algorithm>
#include <complex>
#include <cstdlib>
#include <memory>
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

// The real type of a value type: float for float and complex<float>, double
// for double and complex<double>; integer and bool types are their own.
template <typename T>
struct real_type
{
    using type = T;
};
template <typename R>
struct real_type<std::complex<R>>
{
    using type = R;
};
template <typename T>
using real_t = typename real_type<T>::type;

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
struct Csr;

// A multicolouring of A: num_colors colours of the given sizes, row i at the
// new position p[i], the rows of colour c at the consecutive positions that
// follow those of colour c - 1. Rows coupled by an off-diagonal entry of A
// must differ in colour; whether p is a permutation is not examined.
template <typename T>
void expect_valid_coloring(const Csr<T>&           A,
                           int                     num_colors,
                           const std::vector<int>& sizes,
                           const std::vector<int>& p)
{
    ASSERT_EQ(sizes.size(), static_cast<size_t>(num_colors));
    std::vector<int> first(static_cast<size_t>(num_colors) + 1, 0);
    for(int c = 0; c < num_colors; ++c)
    {
        first[c + 1] = first[c] + sizes[c];
    }
    ASSERT_EQ(first[num_colors], A.n);

    // The block that holds the new position of row r.
    auto color = [&](int r) {
        int c = 0;
        while(c <= num_colors && first[c] <= p[r])
        {
            ++c;
        }
        return c - 1;
    };
    for(int i = 0; i < A.n; ++i)
    {
        for(int j = A.row_offset[i]; j < A.row_offset[i + 1]; ++j)
        {
            if(A.col[j] != i)
            {
                EXPECT_NE(color(i), color(A.col[j])) << "rows " << i << " and " << A.col[j];
            }
        }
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

// The complex conjugate of v; real and integer values are their own.
template <typename T>
T conj_of(const T& v)
{
    if constexpr(is_complex<T>::value)
    {
        return std::conj(v);
    }
    else
    {
        return v;
    }
}

// |v| as a value of T: the absolute value, or the modulus with imaginary part 0.
template <typename T>
T magnitude(const T& v)
{
    if constexpr(is_complex<T>::value)
    {
        return T(std::abs(v), 0);
    }
    else
    {
        return static_cast<T>(std::abs(v));
    }
}

// A new plain host array holding a copy of values (element by element, so a
// vector of bool works too).
template <typename T>
std::unique_ptr<T[]> array_of(const std::vector<T>& values)
{
    std::unique_ptr<T[]> array(new T[values.size()]);
    std::copy(values.begin(), values.end(), array.get());
    return array;
}

// Backend vectors of bool: a vector of bool has no contiguous storage, so the
// values pass through a plain array.
inline std::unique_ptr<velquin::BaseVector<bool>> make_vector(Backend b, const std::vector<bool>& values)
{
    const std::unique_ptr<bool[]> array = array_of(values);
    return detail::vector_from(b, array.get(), static_cast<int64_t>(values.size()));
}

inline std::vector<bool> values_of(const velquin::BaseVector<bool>& v)
{
    std::unique_ptr<velquin::HostVector<bool>> host = detail::host_copy_of(v);
    const size_t                               n    = static_cast<size_t>(v.GetSize());
    std::unique_ptr<bool[]>                    array(new bool[n]());
    if(n > 0)
    {
        host->CopyToData(array.get());
    }
    return std::vector<bool>(array.get(), array.get() + n);
}
} // namespace velquin_unit
