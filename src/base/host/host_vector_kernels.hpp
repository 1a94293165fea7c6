// The vector kernels, written once over raw arrays: HostVector runs them on
// its host arrays and the emulated accelerator on its device arrays, so both
// backends give the same results bit for bit.
//
// Element-wise kernels take a range [begin, end) so that a device launch can
// split them into blocks; kernels whose result depends on the order of the
// entries (reductions, scans, scatters) take the whole length and run in
// increasing index order.
//
// Integer arithmetic wraps (it is done on the unsigned type), bool arithmetic
// is logical: a sum is "or", a product "and".
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <type_traits>

namespace velquin
{
namespace vector_kernels
{
template <typename T> struct is_complex : std::false_type
{
};
template <typename T> struct is_complex<std::complex<T>> : std::true_type
{
};

template <typename T> constexpr bool is_bool_v = std::is_same<T, bool>::value;

// int and int64: whose results wrap modulo 2^w instead of overflowing.
template <typename T> constexpr bool is_wrapping_v = std::is_integral<T>::value && !is_bool_v<T>;

// The real type behind a value type (the part type of a complex one).
template <typename T> struct real_of
{
    using type = T;
};
template <typename T> struct real_of<std::complex<T>>
{
    using type = T;
};

template <typename T> inline T add(T a, T b)
{
    if constexpr(is_bool_v<T>)
    {
        return a || b;
    }
    else if constexpr(is_wrapping_v<T>)
    {
        using U = typename std::make_unsigned<T>::type;
        return static_cast<T>(static_cast<U>(a) + static_cast<U>(b));
    }
    else
    {
        return a + b;
    }
}

template <typename T> inline T mul(T a, T b)
{
    if constexpr(is_bool_v<T>)
    {
        return a && b;
    }
    else if constexpr(is_wrapping_v<T>)
    {
        using U = typename std::make_unsigned<T>::type;
        return static_cast<T>(static_cast<U>(a) * static_cast<U>(b));
    }
    else
    {
        return a * b;
    }
}

// conj(a) * b for complex values, a * b otherwise.
template <typename T> inline T conj_mul(T a, T b)
{
    if constexpr(is_complex<T>::value)
    {
        return std::conj(a) * b;
    }
    else
    {
        return mul(a, b);
    }
}

// |x| of an integer as the unsigned type, exact also for the most negative value.
template <typename T> inline typename std::make_unsigned<T>::type magnitude_of(T x)
{
    using U = typename std::make_unsigned<T>::type;
    return x < 0 ? static_cast<U>(U(0) - static_cast<U>(x)) : static_cast<U>(x);
}

// ---------------------------------------------------------------------------
// Element-wise kernels on [begin, end)

template <typename T> inline void fill(int64_t begin, int64_t end, T* v, T val)
{
    for(int64_t i = begin; i < end; ++i)
    {
        v[i] = val;
    }
}

template <typename T> inline void copy(int64_t begin, int64_t end, T* dst, const T* src)
{
    for(int64_t i = begin; i < end; ++i)
    {
        dst[i] = src[i];
    }
}

// Precision conversion: float to double is exact, double to float rounds to nearest.
template <typename D, typename S>
inline void convert(int64_t begin, int64_t end, D* dst, const S* src)
{
    for(int64_t i = begin; i < end; ++i)
    {
        dst[i] = static_cast<D>(src[i]);
    }
}

// v = v + alpha * x
template <typename T> inline void add_scale(int64_t begin, int64_t end, T* v, const T* x, T alpha)
{
    for(int64_t i = begin; i < end; ++i)
    {
        v[i] = add(v[i], mul(alpha, x[i]));
    }
}

// v = alpha * v + x
template <typename T> inline void scale_add(int64_t begin, int64_t end, T* v, const T* x, T alpha)
{
    for(int64_t i = begin; i < end; ++i)
    {
        v[i] = add(mul(alpha, v[i]), x[i]);
    }
}

// v = alpha * v + beta * x
template <typename T>
inline void scale_add_scale(int64_t begin, int64_t end, T* v, const T* x, T alpha, T beta)
{
    for(int64_t i = begin; i < end; ++i)
    {
        v[i] = add(mul(alpha, v[i]), mul(beta, x[i]));
    }
}

// v = (alpha * v + beta * x) + gamma * y
template <typename T>
inline void scale_add2(int64_t begin, int64_t end, T* v, const T* x, const T* y, T alpha, T beta,
                       T gamma)
{
    for(int64_t i = begin; i < end; ++i)
    {
        v[i] = add(add(mul(alpha, v[i]), mul(beta, x[i])), mul(gamma, y[i]));
    }
}

// v = v * alpha
template <typename T> inline void scale(int64_t begin, int64_t end, T* v, T alpha)
{
    for(int64_t i = begin; i < end; ++i)
    {
        v[i] = mul(v[i], alpha);
    }
}

// v = v * x
template <typename T> inline void pointwise_mult(int64_t begin, int64_t end, T* v, const T* x)
{
    for(int64_t i = begin; i < end; ++i)
    {
        v[i] = mul(v[i], x[i]);
    }
}

// v = x * y
template <typename T>
inline void pointwise_mult2(int64_t begin, int64_t end, T* v, const T* x, const T* y)
{
    for(int64_t i = begin; i < end; ++i)
    {
        v[i] = mul(x[i], y[i]);
    }
}

// The repetition count of the integer power: the smallest whole number not
// below power, 0 for power <= 0 or NaN (every entry then becomes 1).
inline uint64_t integer_exponent(double power)
{
    if(!(power > 0.0))
    {
        return 0;
    }
    // Beyond 2^63 the count only needs to stay defined.
    if(power >= 9.2233720368547758e18)
    {
        return uint64_t(1) << 63;
    }
    return static_cast<uint64_t>(std::ceil(power));
}

// x^m modulo 2^w; squaring gives the same result as m repeated
// multiplications, since wrapping multiplication is associative.
template <typename T> inline T integer_power(T x, uint64_t m)
{
    using U = typename std::make_unsigned<T>::type;

    U result = 1;
    U base = static_cast<U>(x);
    while(m != 0)
    {
        if((m & 1) != 0)
        {
            result = static_cast<U>(result * base);
        }
        base = static_cast<U>(base * base);
        m >>= 1;
    }
    return static_cast<T>(result);
}

// Every entry raised to power:
// - float, double: the power function of the type, exponent converted to it;
// - complex: the principal complex power with exponent (power, 0);
// - int, int64: m repeated multiplications, m = ceil(power), 1 for power <= 0;
// - bool: a power of 0 makes every entry true, any other leaves it unchanged.
template <typename T> inline void power(int64_t begin, int64_t end, T* v, double power)
{
    if constexpr(is_bool_v<T>)
    {
        if(static_cast<bool>(power) == false)
        {
            fill(begin, end, v, true);
        }
    }
    else if constexpr(is_wrapping_v<T>)
    {
        const uint64_t m = integer_exponent(power);
        for(int64_t i = begin; i < end; ++i)
        {
            v[i] = integer_power(v[i], m);
        }
    }
    else if constexpr(is_complex<T>::value)
    {
        using R = typename real_of<T>::type;
        const T e = T(static_cast<R>(power), static_cast<R>(0));
        for(int64_t i = begin; i < end; ++i)
        {
            v[i] = std::pow(v[i], e);
        }
    }
    else
    {
        const T e = static_cast<T>(power);
        for(int64_t i = begin; i < end; ++i)
        {
            v[i] = std::pow(v[i], e);
        }
    }
}

// ---------------------------------------------------------------------------
// Reductions and scans: one accumulator of the value type, increasing index order

// Sum of conj(x[i]) * y[i]: the first operand is the conjugated one.
template <typename T> inline T dot(int64_t n, const T* x, const T* y)
{
    T s = T(0);
    for(int64_t i = 0; i < n; ++i)
    {
        s = add(s, conj_mul(x[i], y[i]));
    }
    return s;
}

// Sum of x[i] * y[i], never conjugated.
template <typename T> inline T dot_nonconj(int64_t n, const T* x, const T* y)
{
    T s = T(0);
    for(int64_t i = 0; i < n; ++i)
    {
        s = add(s, mul(x[i], y[i]));
    }
    return s;
}

// Euclidean norm without scaling: a sum of squares that overflows gives
// infinity. Complex: sqrt of the sum of re^2 + im^2, returned as (norm, 0).
template <typename T> inline T norm(int64_t n, const T* v)
{
    if constexpr(is_complex<T>::value)
    {
        using R = typename real_of<T>::type;
        R s = R(0);
        for(int64_t i = 0; i < n; ++i)
        {
            const R re = v[i].real();
            const R im = v[i].imag();
            s = s + (re * re + im * im);
        }
        return T(std::sqrt(s), R(0));
    }
    else
    {
        T s = T(0);
        for(int64_t i = 0; i < n; ++i)
        {
            s = s + v[i] * v[i];
        }
        return std::sqrt(s);
    }
}

template <typename T> inline T reduce(int64_t n, const T* v)
{
    T s = T(0);
    for(int64_t i = 0; i < n; ++i)
    {
        s = add(s, v[i]);
    }
    return s;
}

// Sum of the magnitudes; complex moduli by std::abs, which does not
// overflow in its intermediate squares, summed in the part type.
template <typename T> inline T asum(int64_t n, const T* v)
{
    if constexpr(is_complex<T>::value)
    {
        using R = typename real_of<T>::type;
        R s = R(0);
        for(int64_t i = 0; i < n; ++i)
        {
            s = s + std::abs(v[i]);
        }
        return T(s, R(0));
    }
    else if constexpr(is_wrapping_v<T>)
    {
        using U = typename std::make_unsigned<T>::type;
        U s = 0;
        for(int64_t i = 0; i < n; ++i)
        {
            s = static_cast<U>(s + magnitude_of(v[i]));
        }
        return static_cast<T>(s);
    }
    else
    {
        T s = T(0);
        for(int64_t i = 0; i < n; ++i)
        {
            s = s + std::abs(v[i]);
        }
        return s;
    }
}

// Position of the first entry of largest magnitude. The comparison is
// strict, so the lowest index wins ties and a NaN magnitude is never taken;
// all-zero (or empty) input gives position 0 and magnitude 0.
template <typename T> inline int64_t amax(int64_t n, const T* v, T& value)
{
    int64_t index = 0;

    if constexpr(is_complex<T>::value)
    {
        using R = typename real_of<T>::type;
        R m = R(0);
        for(int64_t i = 0; i < n; ++i)
        {
            const R a = std::abs(v[i]);
            if(a > m)
            {
                m = a;
                index = i;
            }
        }
        value = T(m, R(0));
    }
    else if constexpr(is_wrapping_v<T>)
    {
        using U = typename std::make_unsigned<T>::type;
        U m = 0;
        for(int64_t i = 0; i < n; ++i)
        {
            const U a = magnitude_of(v[i]);
            if(a > m)
            {
                m = a;
                index = i;
            }
        }
        value = static_cast<T>(m);
    }
    else
    {
        T m = T(0);
        for(int64_t i = 0; i < n; ++i)
        {
            const T a = std::abs(v[i]);
            if(a > m)
            {
                m = a;
                index = i;
            }
        }
        value = m;
    }

    return index;
}

// out[i] = in[0] + ... + in[i]; in may be out. Returns the last entry.
template <typename T> inline T inclusive_sum(int64_t n, T* out, const T* in)
{
    if(n <= 0)
    {
        return T(0);
    }
    out[0] = in[0];
    for(int64_t i = 1; i < n; ++i)
    {
        out[i] = add(out[i - 1], in[i]);
    }
    return out[n - 1];
}

// out[0] = 0, out[i] = in[0] + ... + in[i - 1]; in may be out (every entry
// is read before it is overwritten). Returns the last entry, the sum of all
// entries but the last.
template <typename T> inline T exclusive_sum(int64_t n, T* out, const T* in)
{
    if(n <= 0)
    {
        return T(0);
    }
    T previous = in[0];
    out[0] = T(0);
    for(int64_t i = 1; i < n; ++i)
    {
        const T current = in[i];
        out[i] = add(out[i - 1], previous);
        previous = current;
    }
    return out[n - 1];
}

// Position of the first entry that is NaN or infinite (in either part of a
// complex value), -1 when every entry is finite.
template <typename T> inline int64_t first_non_finite(int64_t n, const T* v)
{
    for(int64_t i = 0; i < n; ++i)
    {
        if constexpr(is_complex<T>::value)
        {
            if(!std::isfinite(v[i].real()) || !std::isfinite(v[i].imag()))
            {
                return i;
            }
        }
        else
        {
            if(!std::isfinite(v[i]))
            {
                return i;
            }
        }
    }
    return -1;
}

// ---------------------------------------------------------------------------
// Index kernels

// True when idx[0 .. n) all lie in [0, bound).
inline bool indices_in_range(int64_t n, const int* idx, int64_t bound)
{
    for(int64_t i = 0; i < n; ++i)
    {
        if(idx[i] < 0 || idx[i] >= bound)
        {
            return false;
        }
    }
    return true;
}

// True when map[0 .. n) all are -1 or lie in [0, bound).
inline bool map_in_range(int64_t n, const int* map, int64_t bound)
{
    for(int64_t i = 0; i < n; ++i)
    {
        if(map[i] != -1 && (map[i] < 0 || map[i] >= bound))
        {
            return false;
        }
    }
    return true;
}

// True when perm[0 .. n) holds every position 0 .. n - 1 once; seen holds n
// false entries on entry.
inline bool is_permutation(int64_t n, const int* perm, bool* seen)
{
    for(int64_t i = 0; i < n; ++i)
    {
        if(perm[i] < 0 || perm[i] >= n || seen[perm[i]])
        {
            return false;
        }
        seen[perm[i]] = true;
    }
    return true;
}

// dst[perm[i]] = src[i]
template <typename T>
inline void permute(int64_t begin, int64_t end, T* dst, const T* src, const int* perm)
{
    for(int64_t i = begin; i < end; ++i)
    {
        dst[perm[i]] = src[i];
    }
}

// dst[i] = src[perm[i]]
template <typename T>
inline void permute_backward(int64_t begin, int64_t end, T* dst, const T* src, const int* perm)
{
    for(int64_t i = begin; i < end; ++i)
    {
        dst[i] = src[perm[i]];
    }
}

// out[k] = v[idx[k]]
template <typename T>
inline void gather(int64_t begin, int64_t end, T* out, const T* v, const int* idx)
{
    for(int64_t k = begin; k < end; ++k)
    {
        out[k] = v[idx[k]];
    }
}

// v[idx[k]] = vals[k]; a repeated index keeps the last value.
template <typename T> inline void scatter(int64_t n, T* v, const int* idx, const T* vals)
{
    for(int64_t k = 0; k < n; ++k)
    {
        v[idx[k]] = vals[k];
    }
}

// v[idx[k]] = vals[k] + v[idx[k]]; repeated indices accumulate.
template <typename T> inline void scatter_add(int64_t n, T* v, const int* idx, const T* vals)
{
    for(int64_t k = 0; k < n; ++k)
    {
        v[idx[k]] = add(vals[k], v[idx[k]]);
    }
}

// coarse[map[i]] += fine[i] over the fine entries (coarse already zeroed);
// entries mapped to -1 are dropped.
template <typename T>
inline void restriction(int64_t nfine, T* coarse, const T* fine, const int* map)
{
    for(int64_t i = 0; i < nfine; ++i)
    {
        if(map[i] != -1)
        {
            coarse[map[i]] = add(fine[i], coarse[map[i]]);
        }
    }
}

// fine[i] = coarse[map[i]], 0 where map[i] is -1
template <typename T>
inline void prolongation(int64_t begin, int64_t end, T* fine, const T* coarse, const int* map)
{
    for(int64_t i = begin; i < end; ++i)
    {
        fine[i] = map[i] == -1 ? T(0) : coarse[map[i]];
    }
}

// Where vals[i] is zero (-0 included, NaN not) v[idx[i]] is reset to 0;
// everywhere else vals[i] takes v[idx[i]].
template <typename T> inline void rspmis_update_cf_map(int64_t n, T* v, const int* idx, T* vals)
{
    for(int64_t i = 0; i < n; ++i)
    {
        const int k = idx[i];
        if(vals[i] == T(0))
        {
            v[k] = T(0);
        }
        else
        {
            vals[i] = v[k];
        }
    }
}

// True when every index[i], start <= i < end, is a position of the n-entry
// aggregate vector agg and every aggregate met is -1 or below nc.
inline bool coarse_entries_valid(int64_t start, int64_t end, const int* index, const int* agg,
                                 int64_t n, int nc)
{
    for(int64_t i = start; i < end; ++i)
    {
        if(index[i] < 0 || index[i] >= n)
        {
            return false;
        }
        const int a = agg[index[i]];
        if(a != -1 && (a < 0 || a >= nc))
        {
            return false;
        }
    }
    return true;
}

// Numbers the aggregates met through index[start .. end) in order of first
// appearance; table holds nc entries of -1 on entry. Writes end - start
// entries of map.
inline void extract_coarse_mapping(int64_t start, int64_t end, const int* index, const int* agg,
                                   int* table, int* map)
{
    int k = 0;
    for(int64_t i = start; i < end; ++i)
    {
        const int a = agg[index[i]];
        if(a == -1)
        {
            map[i - start] = -1;
        }
        else if(table[a] == -1)
        {
            map[i - start] = k;
            table[a] = k;
            ++k;
        }
        else
        {
            map[i - start] = table[a];
        }
    }
}

// Appends every aggregate met through index[start .. end) once, from
// position n of boundary on; flags holds nc zeros on entry. Returns the
// position after the last entry written.
inline int extract_coarse_boundary(int64_t start, int64_t end, const int* index, const int* agg,
                                   int* flags, int n, int* boundary)
{
    for(int64_t i = start; i < end; ++i)
    {
        const int a = agg[index[i]];
        if(a != -1 && flags[a] == 0)
        {
            boundary[n] = a;
            ++n;
            flags[a] = 1;
        }
    }
    return n;
}

// ---------------------------------------------------------------------------
// Sorting (real, integer and bool values)

// The sorts' order: ascending, NaN after every number, so that the order is
// strict-weak for every input.
template <typename T> inline bool sorts_before(const T& a, const T& b)
{
    if constexpr(std::is_floating_point<T>::value)
    {
        if(std::isnan(a))
        {
            return false;
        }
        if(std::isnan(b))
        {
            return true;
        }
    }
    return a < b;
}

// Ascending in place.
template <typename T> inline void sort(int64_t n, T* v)
{
    std::sort(v, v + n, [](const T& a, const T& b) { return sorts_before(a, b); });
}

// perm[i] = the position of the i-th smallest entry of v, sorted[i] = its value.
// The order of equal values is that of the unstable sort.
template <typename T> inline void sort_with_permutation(int64_t n, const T* v, T* sorted, int* perm)
{
    for(int64_t i = 0; i < n; ++i)
    {
        perm[i] = static_cast<int>(i);
    }
    std::sort(perm, perm + n, [v](int a, int b) { return sorts_before(v[a], v[b]); });
    for(int64_t i = 0; i < n; ++i)
    {
        sorted[i] = v[perm[i]];
    }
}

// ---------------------------------------------------------------------------
// Random values from the C library's process-wide generator

// The low 32 bits of seed.
inline void seed_generator(unsigned long long seed)
{
    std::srand(static_cast<unsigned int>(seed));
}

// One draw mapped to [0, 1] in R; in single precision 2147483647 rounds to 2^31.
template <typename R> inline R uniform_draw()
{
    return static_cast<R>(std::rand()) / static_cast<R>(2147483647);
}

// u * (b - a) + a for float, double and complex values (real bounds).
template <typename T> inline void random_uniform(int64_t n, T* v, T a, T b)
{
    using R = typename real_of<T>::type;
    const T d = b - a;
    for(int64_t i = 0; i < n; ++i)
    {
        const T u = T(uniform_draw<R>());
        v[i] = u * d + a;
    }
}

// Uniform integers in [a, b] for int, int64 and bool: the offset from a is
// gathered 15 bits per draw, masked to the width's bits and drawn again
// while it exceeds the width, so every value is equally likely, also over
// the full range of the type. a + offset wraps into [a, b].
template <typename T> inline void random_uniform_integer(int64_t n, T* v, T a, T b)
{
    const uint64_t width = static_cast<uint64_t>(static_cast<int64_t>(b)) -
                           static_cast<uint64_t>(static_cast<int64_t>(a));

    int bits = 0;
    for(uint64_t w = width; w != 0; w >>= 1)
    {
        ++bits;
    }
    const uint64_t mask = bits == 64 ? ~uint64_t(0) : (uint64_t(1) << bits) - 1;

    if(n <= 0)
    {
        return;
    }
    if(bits == 0)
    {
        fill(int64_t(0), n, v, a);
        return;
    }

    for(int64_t i = 0; i < n; ++i)
    {
        uint64_t offset;
        do
        {
            offset = 0;
            int drawn = 0;
            do
            {
                offset = (offset << 15) | static_cast<uint64_t>(std::rand() & 0x7fff);
                drawn += 15;
            } while(drawn < bits);
            offset &= mask;
        } while(offset > width);

        const uint64_t value = static_cast<uint64_t>(static_cast<int64_t>(a)) + offset;
        if constexpr(is_bool_v<T>)
        {
            v[i] = value != 0;
        }
        else
        {
            using U = typename std::make_unsigned<T>::type;
            v[i] = static_cast<T>(static_cast<U>(value));
        }
    }
}

// Box-Muller, one value per pair of draws:
// sqrt(-2 ln u1) * cos(2 pi u2) * var + mean, var acting as the standard
// deviation. A first draw of exactly 0 would give an infinite value, so only
// then is it drawn again.
template <typename T> inline void random_normal(int64_t n, T* v, T mean, T var)
{
    using R = typename real_of<T>::type;
    const R two_pi = static_cast<R>(6.283185307179586);
    const R minus_two = static_cast<R>(-2);

    for(int64_t i = 0; i < n; ++i)
    {
        R u1;
        do
        {
            u1 = uniform_draw<R>();
        } while(u1 == R(0));
        const R u2 = uniform_draw<R>();

        if constexpr(is_complex<T>::value)
        {
            const T z = std::sqrt(T(minus_two) * std::log(T(u1))) * std::cos(T(two_pi) * T(u2));
            v[i] = z * var + mean;
        }
        else
        {
            v[i] = std::sqrt(minus_two * std::log(u1)) * std::cos(two_pi * u2) * var + mean;
        }
    }
}
} // namespace vector_kernels
} // namespace velquin
