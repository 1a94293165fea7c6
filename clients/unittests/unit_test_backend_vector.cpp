// Backend vectors below the front end: HostVector and the accelerator vector,
// both through the BaseVector interface, so one set of expectations binds both
// backends.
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

using namespace velquin;
using namespace velquin_unit;

namespace
{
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

// ---------------------------------------------------------------------------
// Capability table: the value types for which a backend does not define an
// operation.

struct Undefined
{
    std::vector<std::string> host;
    std::vector<std::string> accelerator;
};

const std::map<std::string, Undefined>& undefined_table()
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
} // namespace

TYPED_TEST_SUITE(backend_vector, numeric_cases, TypedName);
TYPED_TEST_SUITE(backend_vector_data, data_cases, TypedName);
TYPED_TEST_SUITE(backend_vector_sort, sort_cases, TypedName);
TYPED_TEST_SUITE(backend_vector_random, random_cases, TypedName);
TYPED_TEST_SUITE(backend_vector_precision, precision_cases, TypedName);
TYPED_TEST_SUITE(backend_int_vector, int_cases, TypedName);
TYPED_TEST_SUITE(host_vector_check, host_all_cases, TypedName);
TYPED_TEST_SUITE(host_vector_random, host_integer_cases, TypedName);
TYPED_TEST_SUITE(host_vector_files, host_all_cases, TypedName);
TYPED_TEST_SUITE(host_vector_binary_files, host_binary_cases, TypedName);

// ---------------------------------------------------------------------------
// backend_vector: dot products, updates, reductions, scans, transfers, powers

TYPED_TEST(backend_vector, dot_sums_the_products_of_sequences)
{
    using T = typename TypeParam::value_type;
    SKIP_UNLESS_DEFINED("Dot");

    const int            n = 100;
    const std::vector<T> a = sequence<T>(n, 1, 1);
    const std::vector<T> b(n, from_int<T>(2));
    T                    dot = T(0);
    for(int i = 0; i < n; ++i)
    {
        dot += conj_of(a[i]) * b[i];
    }
    EXPECT_EQ(this->vec(a)->Dot(*this->vec(b)), dot);
}

TYPED_TEST(backend_vector, dot_conjugates_this_vector_and_dot_non_conj_does_not)
{
    using T = typename TypeParam::value_type;
    SKIP_UNLESS_DEFINED("Dot");

    const std::vector<T> a            = x<T>();
    const std::vector<T> b            = y<T>();
    T                    dot          = T(0);
    T                    dot_non_conj = T(0);
    for(size_t i = 0; i < a.size(); ++i)
    {
        dot += conj_of(a[i]) * b[i];
        dot_non_conj += a[i] * b[i];
    }
    const std::unique_ptr<BaseVector<T>> v = this->vec(a);
    EXPECT_EQ(v->Dot(*this->vec(b)), dot);
    EXPECT_EQ(v->DotNonConj(*this->vec(b)), dot_non_conj);
}

TYPED_TEST(backend_vector, reductions_of_empty_vectors_are_zero)
{
    using T = typename TypeParam::value_type;
    constexpr Backend B = TypeParam::backend;
    const auto        e = this->vec(std::vector<T>());
    const auto        f = this->vec(std::vector<T>());

    if(defines<T>(B, "Dot"))
    {
        EXPECT_EQ(e->Dot(*f), T(0));
        EXPECT_EQ(e->DotNonConj(*f), T(0));
    }
    EXPECT_EQ(e->Reduce(), T(0));
    if(defines<T>(B, "Norm"))
    {
        EXPECT_EQ(e->Norm(), T(0));
    }
    if(defines<T>(B, "Asum"))
    {
        EXPECT_EQ(e->Asum(), T(0));
    }
    if(defines<T>(B, "Amax"))
    {
        T value = from_int<T>(5);
        EXPECT_EQ(e->Amax(value), 0);
        EXPECT_EQ(value, T(0));
    }
}

TYPED_TEST(backend_vector, scale_multiplies_every_entry)
{
    using T = typename TypeParam::value_type;
    SKIP_UNLESS_DEFINED("Scale");

    const std::vector<T> a     = sequence<T>(100, 0, 1);
    const T              alpha = number<T>(3, -2);
    const auto           v     = this->vec(a);
    v->Scale(alpha);
    EXPECT_EQ(values_of(*v), elementwise(a, a, [&](T p, T) { return p * alpha; }));
}

TYPED_TEST(backend_vector, updates_combine_the_vectors_entrywise)
{
    using T = typename TypeParam::value_type;
    const std::vector<T> a     = x<T>();
    const std::vector<T> b     = y<T>();
    const std::vector<T> c     = elementwise(a, b, [](T p, T q) { return p - q; });
    const T              alpha = number<T>(3, -2);
    const T              beta  = number<T>(-2, -1);
    const T              gamma = number<T>(-1, -2);

    std::vector<T> scale_add2(a.size());
    for(size_t i = 0; i < a.size(); ++i)
    {
        scale_add2[i] = alpha * a[i] + beta * b[i] + gamma * c[i];
    }

    using Update = std::function<void(BaseVector<T>&)>;
    const std::vector<std::tuple<std::string, Update, std::vector<T>>> steps = {
        {"AddScale",
         [&](BaseVector<T>& v) { v.AddScale(*this->vec(b), alpha); },
         elementwise(a, b, [&](T p, T q) { return p + alpha * q; })},
        {"ScaleAdd",
         [&](BaseVector<T>& v) { v.ScaleAdd(alpha, *this->vec(b)); },
         elementwise(a, b, [&](T p, T q) { return alpha * p + q; })},
        {"ScaleAddScale",
         [&](BaseVector<T>& v) { v.ScaleAddScale(alpha, *this->vec(b), beta); },
         elementwise(a, b, [&](T p, T q) { return alpha * p + beta * q; })},
        {"ScaleAdd2",
         [&](BaseVector<T>& v) { v.ScaleAdd2(alpha, *this->vec(b), beta, *this->vec(c), gamma); },
         scale_add2},
        {"PointWiseMult(x)",
         [&](BaseVector<T>& v) { v.PointWiseMult(*this->vec(b)); },
         elementwise(a, b, [](T p, T q) { return p * q; })},
        {"PointWiseMult(x, y)",
         [&](BaseVector<T>& v) { v.PointWiseMult(*this->vec(b), *this->vec(c)); },
         elementwise(b, c, [](T p, T q) { return p * q; })},
    };

    for(const auto& [name, update, expected] : steps)
    {
        SCOPED_TRACE(name);
        const auto v = this->vec(a);
        update(*v);
        EXPECT_EQ(values_of(*v), expected);
    }
}

TYPED_TEST(backend_vector, scale_add_scale_with_offsets_updates_only_the_range)
{
    using T = typename TypeParam::value_type;
    const std::vector<T> a     = x<T>();
    const std::vector<T> b     = y<T>();
    const T              alpha = number<T>(3, -2);
    const T              beta  = number<T>(-2, -1);

    const auto v = this->vec(a);
    v->ScaleAddScale(alpha, *this->vec(b), beta, 4, 2, 5);

    std::vector<T> expected = a;
    for(int i = 0; i < 5; ++i)
    {
        expected[2 + i] = alpha * a[2 + i] + beta * b[4 + i];
    }
    EXPECT_EQ(values_of(*v), expected);
}

TYPED_TEST(backend_vector, reduce_sums_the_entries)
{
    using T = typename TypeParam::value_type;
    const std::vector<T> a = x<T>();
    EXPECT_EQ(this->vec(a)->Reduce(), std::accumulate(a.begin(), a.end(), T(0)));
}

TYPED_TEST(backend_vector, norm_is_the_euclidean_norm)
{
    using T = typename TypeParam::value_type;
    SKIP_UNLESS_DEFINED("Norm");

    const std::vector<T> a     = x<T>();
    double               norm2 = 0;
    for(const T& e : a)
    {
        norm2 += std::norm(std::complex<double>(e));
    }
    EXPECT_TRUE(is_near(this->vec(a)->Norm(), static_cast<T>(std::sqrt(norm2))));
}

TYPED_TEST(backend_vector, asum_sums_the_magnitudes)
{
    using T = typename TypeParam::value_type;
    SKIP_UNLESS_DEFINED("Asum");

    const std::vector<T> a    = x<T>();
    const T              asum = this->vec(a)->Asum();
    if constexpr(!is_complex<T>::value)
    {
        T expected = T(0);
        for(const T& e : a)
        {
            expected += std::abs(e);
        }
        EXPECT_EQ(asum, expected);
    }
    else
    {
        using R         = real_t<T>;
        double expected = 0;
        for(const T& e : a)
        {
            expected += std::abs(std::complex<double>(e));
        }
        EXPECT_EQ(asum.imag(), 0);
        expect_near(asum, T(static_cast<R>(expected)));

        // The squares of the parts overflow R; the modulus must not.
        const R big = big_part<R>();
        expect_near(this->vec(std::vector<T>{T(3 * big, 4 * big)})->Asum(), T(5 * big));

        const std::vector<T> large(65536, T(3, -4));
        expect_near(this->vec(large)->Asum(), T(327680));
    }
}

TYPED_TEST(backend_vector, amax_returns_the_zero_based_index_and_the_largest_magnitude)
{
    using T = typename TypeParam::value_type;
    SKIP_UNLESS_DEFINED("Amax");

    const auto expect_magnitude = [](const T& value, const T& entry) {
        if constexpr(is_complex<T>::value)
        {
            expect_near(value, magnitude(entry), tol<T>());
        }
        else
        {
            EXPECT_EQ(value, magnitude(entry));
        }
    };

    // Equal magnitudes, alternating signs: the lowest index wins.
    {
        std::vector<T> equal_magnitudes(8);
        for(size_t i = 0; i < equal_magnitudes.size(); ++i)
        {
            equal_magnitudes[i] = i % 2 == 0 ? from_int<T>(7) : T(-from_int<T>(7));
        }
        T             value = from_int<T>(-1);
        const int64_t index = this->vec(equal_magnitudes)->Amax(value);
        EXPECT_EQ(index, 0);
        expect_magnitude(value, equal_magnitudes[0]);
    }

    // The largest entry first, inside and last, of either sign.
    for(const int64_t position : {0, 5, 11})
    {
        for(const int sign : {1, -1})
        {
            SCOPED_TRACE("at " + std::to_string(position) + " with sign " + std::to_string(sign));
            std::vector<T> a = x<T>();
            a[position]      = from_int<T>(20 * sign);

            T             value = from_int<T>(-1);
            const int64_t index = this->vec(a)->Amax(value);
            EXPECT_EQ(index, position);
            expect_magnitude(value, a[position]);
        }
    }

    if constexpr(is_complex<T>::value)
    {
        using R           = real_t<T>;
        const R       big = big_part<R>();
        const R       nan = std::numeric_limits<R>::quiet_NaN();
        const int64_t n   = 65536;

        std::vector<T> long_vector(n);
        for(int64_t i = 0; i < n; ++i)
        {
            long_vector[i] = i % 2 == 0 ? T(3, 4) : T(-3, -4);
        }
        long_vector[n / 2 + 1] = T(6, -8);
        long_vector[n - 3]     = T(-6, 8);

        struct Case
        {
            const char*    name;
            std::vector<T> entries;
            int64_t        index;
            T              value;
        };
        const std::vector<Case> cases = {
            {"modulus", {T(3, 3), T(4.5, 0)}, 1, T(4.5)},
            {"no overflow", {T(big, 0), T(3 * big, 4 * big), T(4 * big, 0)}, 1, T(5 * big)},
            {"NaN inside", {T(1, 0), T(nan, 0), T(5, 0), T(0, nan), T(2, 0)}, 2, T(5)},
            {"NaN first", {T(nan, 0), T(5, 0), T(1, 0)}, 1, T(5)},
            {"NaN and zero only", {T(nan, 0), T(0, 0)}, 0, T(0)},
            {"long vector", long_vector, n / 2 + 1, T(10)},
        };
        for(const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            T             value = from_int<T>(-1);
            const int64_t index = this->vec(c.entries)->Amax(value);
            EXPECT_EQ(index, c.index);
            EXPECT_EQ(value, c.value);
        }
    }
}

TYPED_TEST(backend_vector, inclusive_and_exclusive_sums_return_the_last_entry)
{
    using T = typename TypeParam::value_type;
    const std::vector<T> a = x<T>();

    std::vector<T> inclusive(a.size());
    std::vector<T> exclusive(a.size());
    T              sum = T(0);
    for(size_t i = 0; i < a.size(); ++i)
    {
        exclusive[i] = sum;
        sum += a[i];
        inclusive[i] = sum;
    }

    // Into another vector.
    auto v = this->vec(std::vector<T>(a.size(), T(0)));
    EXPECT_EQ(v->InclusiveSum(*this->vec(a)), inclusive.back());
    EXPECT_EQ(values_of(*v), inclusive);
    EXPECT_EQ(v->ExclusiveSum(*this->vec(a)), exclusive.back());
    EXPECT_EQ(values_of(*v), exclusive);

    // In place.
    v = this->vec(a);
    EXPECT_EQ(v->InclusiveSum(*v), inclusive.back());
    EXPECT_EQ(values_of(*v), inclusive);
    v = this->vec(a);
    EXPECT_EQ(v->ExclusiveSum(*v), exclusive.back());
    EXPECT_EQ(values_of(*v), exclusive);

    const auto e = this->vec(std::vector<T>());
    EXPECT_EQ(e->InclusiveSum(*this->vec(std::vector<T>())), T(0));
    EXPECT_EQ(e->ExclusiveSum(*this->vec(std::vector<T>())), T(0));
}

TYPED_TEST(backend_vector, restriction_sums_and_prolongation_copies_back)
{
    using T = typename TypeParam::value_type;
    const std::vector<T>   fine = x<T>();
    const std::vector<int> map  = {0, 2, -1, 1, 0, 2, 3, -1, 1, 0, 3, 2};

    std::vector<T> coarse(4, T(0));
    for(size_t i = 0; i < fine.size(); ++i)
    {
        if(map[i] >= 0)
        {
            coarse[map[i]] += fine[i];
        }
    }

    if(TypeParam::backend == Backend::Accelerator)
    {
        GTEST_SKIP() << "Restriction and Prolongation are host only, see the fallback test";
    }

    const auto c = this->vec(std::vector<T>(coarse.size(), from_int<T>(7)));
    ASSERT_TRUE(c->Restriction(*this->vec(fine), *this->vec(map)));
    EXPECT_EQ(values_of(*c), coarse);

    std::vector<T> prolonged(fine.size());
    for(size_t i = 0; i < fine.size(); ++i)
    {
        prolonged[i] = map[i] >= 0 ? coarse[map[i]] : T(0);
    }
    const auto f = this->vec(std::vector<T>(fine.size(), from_int<T>(7)));
    ASSERT_TRUE(f->Prolongation(*c, *this->vec(map)));
    EXPECT_EQ(values_of(*f), prolonged);
}

TYPED_TEST(backend_vector, add_index_values_adds_at_the_indices)
{
    using T = typename TypeParam::value_type;
    const std::vector<T>   a     = x<T>();
    const std::vector<int> index = {9, 2, 0, 11, 5};
    const std::vector<T>   b     = from_ints<T>({10, 20, 30, 40, 50});

    std::vector<T> add = a;
    for(size_t k = 0; k < index.size(); ++k)
    {
        add[index[k]] += b[k];
    }
    const auto v = this->vec(a);
    v->AddIndexValues(*this->vec(index), *this->vec(b));
    EXPECT_EQ(values_of(*v), add);
}

TYPED_TEST(backend_vector, power_raises_every_entry)
{
    using T = typename TypeParam::value_type;
    SKIP_UNLESS_DEFINED("Power");

    if constexpr(std::is_integral<T>::value)
    {
        const auto v = this->vec(from_ints<T>({1, -2, 3, 0, 5}));
        v->Power(2.0);
        EXPECT_EQ(values_of(*v), from_ints<T>({1, 4, 9, 0, 25}));
        v->Power(3.0);
        EXPECT_EQ(values_of(*v), from_ints<T>({1, 64, 729, 0, 15625}));
    }
    else if constexpr(is_complex<T>::value)
    {
        // Principal roots: the root of (-4, 0) is (0, 2).
        const auto v = this->vec(std::vector<T>{T(-7, 24), T(3, 4), T(0, 2), T(-4, 0)});
        v->Power(0.5);
        expect_near(values_of(*v), std::vector<T>{T(3, 4), T(2, 1), T(1, 1), T(0, 2)});
        v->Power(3.0);
        expect_near(values_of(*v), std::vector<T>{T(-117, 44), T(2, 11), T(-2, 2), T(0, -8)});
    }
    else
    {
        const auto v = this->vec(std::vector<T>{1, 4, 9, 16, 0.25});
        v->Power(0.5);
        expect_near(values_of(*v), std::vector<T>{1, 2, 3, 4, 0.5});
        v->Power(3.0);
        expect_near(values_of(*v), std::vector<T>{1, 8, 27, 64, 0.125});
    }
}

TYPED_TEST(backend_vector, updates_of_empty_vectors_leave_them_empty)
{
    using T = typename TypeParam::value_type;
    const T    alpha = number<T>(3, -2);
    const T    beta  = number<T>(-2, -1);
    const auto e     = this->vec(std::vector<T>());
    const auto f     = this->vec(std::vector<T>());
    const auto g     = this->vec(std::vector<T>());

    e->AddScale(*f, alpha);
    e->ScaleAdd(alpha, *f);
    e->ScaleAddScale(alpha, *f, beta);
    e->ScaleAdd2(alpha, *f, beta, *g, alpha);
    e->PointWiseMult(*f);
    e->PointWiseMult(*f, *g);
    if(defines<T>(TypeParam::backend, "Scale"))
    {
        e->Scale(alpha);
    }
    // Also where the backend does not define Power for T: an empty vector is
    // never refused.
    e->Power(2.0);

    EXPECT_EQ(e->GetSize(), 0);
    EXPECT_EQ(f->GetSize(), 0);
    EXPECT_EQ(g->GetSize(), 0);
}

// ---------------------------------------------------------------------------
// backend_vector_data: copies, index operations, fills, raw arrays, Info

TYPED_TEST(backend_vector_data, copies_of_a_vector_onto_itself_keep_the_values)
{
    using T = typename TypeParam::value_type;
    const std::vector<T> a = x<T>();
    const auto           v = this->vec(a);

    v->CopyFrom(*v);
    EXPECT_EQ(values_of(*v), a);
    v->CopyFromAsync(*v);
    _velquin_sync();
    EXPECT_EQ(values_of(*v), a);
    v->CopyTo(v.get());
    EXPECT_EQ(values_of(*v), a);
    v->CopyToAsync(v.get());
    _velquin_sync();
    EXPECT_EQ(values_of(*v), a);
}

TYPED_TEST(backend_vector_data, index_operations_with_empty_vectors_change_nothing)
{
    using T = typename TypeParam::value_type;
    const std::vector<T> a = x<T>();
    const auto           e = this->vec(std::vector<T>());
    const auto           f = this->vec(std::vector<T>());
    const auto           p = this->vec(std::vector<int>());

    e->Permute(*p);
    e->PermuteBackward(*p);
    e->CopyFromPermute(*f, *p);
    e->CopyFromPermuteBackward(*f, *p);
    EXPECT_EQ(e->GetSize(), 0);

    const auto v = this->vec(a);
    v->GetIndexValues(*p, f.get());
    v->SetIndexValues(*p, *f);
    if constexpr(!std::is_same<T, bool>::value)
    {
        v->AddIndexValues(*p, *f);
    }
    EXPECT_EQ(values_of(*v), a);
    EXPECT_EQ(f->GetSize(), 0);
}

TYPED_TEST(backend_vector_data, set_values_fills_every_entry)
{
    using T = typename TypeParam::value_type;
    const auto v = this->vec(x<T>());

    v->Zeros();
    EXPECT_EQ(values_of(*v), std::vector<T>(12, T(0)));
    v->Ones();
    EXPECT_EQ(values_of(*v), std::vector<T>(12, T(1)));
    v->SetValues(from_int<T>(-2));
    EXPECT_EQ(values_of(*v), std::vector<T>(12, from_int<T>(-2)));
}

TYPED_TEST(backend_vector_data, copies_fill_empty_and_same_size_vectors)
{
    using T = typename TypeParam::value_type;
    using Copy = std::function<void(BaseVector<T>&)>;

    const std::vector<T> a = x<T>();
    const auto           v = this->vec(a);

    const std::vector<std::pair<std::string, Copy>> copies = {
        {"CopyFrom", [&](BaseVector<T>& w) { w.CopyFrom(*v); }},
        {"CopyFromAsync", [&](BaseVector<T>& w) { w.CopyFromAsync(*v); }},
        {"CopyTo", [&](BaseVector<T>& w) { v->CopyTo(&w); }},
        {"CopyToAsync", [&](BaseVector<T>& w) { v->CopyToAsync(&w); }},
    };
    for(const auto& [name, copy] : copies)
    {
        SCOPED_TRACE(name);
        auto w = this->vec(std::vector<T>());
        copy(*w);
        _velquin_sync();
        EXPECT_EQ(values_of(*w), a);

        w = this->vec(y<T>());
        copy(*w);
        _velquin_sync();
        EXPECT_EQ(values_of(*w), a);
    }
}

TYPED_TEST(backend_vector_data, copies_between_backends_keep_the_values)
{
    // Both sides are needed, also in the host cases.
    REQUIRE_BACKEND(Backend::Accelerator);

    using T = typename TypeParam::value_type;
    using Copy = std::function<void(const BaseVector<T>&, BaseVector<T>&)>;

    const Backend other
        = TypeParam::backend == Backend::Host ? Backend::Accelerator : Backend::Host;
    const std::vector<T> a = x<T>();
    const std::vector<T> b = y<T>();

    const std::vector<std::pair<std::string, Copy>> copies = {
        {"CopyFrom", [](const BaseVector<T>& s, BaseVector<T>& d) { d.CopyFrom(s); }},
        {"CopyFromAsync", [](const BaseVector<T>& s, BaseVector<T>& d) { d.CopyFromAsync(s); }},
        {"CopyTo", [](const BaseVector<T>& s, BaseVector<T>& d) { s.CopyTo(&d); }},
        {"CopyToAsync", [](const BaseVector<T>& s, BaseVector<T>& d) { s.CopyToAsync(&d); }},
    };
    for(const auto& [name, copy] : copies)
    {
        SCOPED_TRACE(name);
        const auto v = this->vec(a);
        auto       w = make_vector(other, std::vector<T>());
        copy(*v, *w);
        _velquin_sync();
        EXPECT_EQ(values_of(*w), a);

        w = make_vector(other, b);
        copy(*w, *v);
        _velquin_sync();
        EXPECT_EQ(values_of(*v), b);
    }
}

TYPED_TEST(backend_vector_data, copy_with_offsets_copies_only_the_range)
{
    using T = typename TypeParam::value_type;
    const std::vector<T> a = x<T>();
    const std::vector<T> b = y<T>();
    const auto           v = this->vec(a);

    v->CopyFrom(*this->vec(b), 4, 2, 5);

    std::vector<T> expected = a;
    std::copy(b.begin() + 4, b.begin() + 9, expected.begin() + 2);
    EXPECT_EQ(values_of(*v), expected);
}

TYPED_TEST(backend_vector_data, permutations_move_entries_forward_and_backward)
{
    using T = typename TypeParam::value_type;
    const std::vector<T>   a    = x<T>();
    const std::vector<int> perm = {4, 0, 11, 7, 1, 3, 10, 2, 6, 9, 5, 8};

    std::vector<T> forward(a.size());
    std::vector<T> backward(a.size());
    for(size_t i = 0; i < a.size(); ++i)
    {
        forward[perm[i]] = a[i];
        backward[i]      = a[perm[i]];
    }

    const auto p = this->vec(perm);
    auto       v = this->vec(a);
    v->Permute(*p);
    EXPECT_EQ(values_of(*v), forward);

    v = this->vec(a);
    v->PermuteBackward(*p);
    EXPECT_EQ(values_of(*v), backward);

    v = this->vec(std::vector<T>(a.size()));
    v->CopyFromPermute(*this->vec(a), *p);
    EXPECT_EQ(values_of(*v), forward);

    v = this->vec(std::vector<T>(a.size()));
    v->CopyFromPermuteBackward(*this->vec(a), *p);
    EXPECT_EQ(values_of(*v), backward);
}

TYPED_TEST(backend_vector_data, get_and_set_index_values_access_the_indices)
{
    using T = typename TypeParam::value_type;
    const std::vector<T>   a     = x<T>();
    const std::vector<int> index = {9, 2, 0, 11, 5};
    const std::vector<T>   b     = from_ints<T>({10, 21, 30, 41, 50});

    const auto v      = this->vec(a);
    const auto values = this->vec(std::vector<T>(index.size()));
    v->GetIndexValues(*this->vec(index), values.get());
    EXPECT_EQ(values_of(*values), (std::vector<T>{a[9], a[2], a[0], a[11], a[5]}));

    std::vector<T> set = a;
    for(size_t k = 0; k < index.size(); ++k)
    {
        set[index[k]] = b[k];
    }
    v->SetIndexValues(*this->vec(index), *this->vec(b));
    EXPECT_EQ(values_of(*v), set);
}

TYPED_TEST(backend_vector_data, continuous_values_are_host_arrays)
{
    using T = typename TypeParam::value_type;
    const std::vector<T> a = x<T>();
    const auto           v = this->vec(a);

    const std::vector<T> read(a.begin() + 3, a.begin() + 8);
    std::unique_ptr<T[]> part(new T[read.size()]);
    for(size_t i = 0; i < read.size(); ++i)
    {
        part[i] = unlike(read[i]);
    }
    v->GetContinuousValues(3, 8, part.get());
    _velquin_sync();
    EXPECT_EQ(vector_of(part.get(), 5), std::vector<T>(a.begin() + 3, a.begin() + 8));

    const std::vector<T> b = from_ints<T>({10, 21, 30, 41});
    v->SetContinuousValues(6, 10, array_of(b).get());
    _velquin_sync();
    std::vector<T> expected = a;
    std::copy(b.begin(), b.end(), expected.begin() + 6);
    EXPECT_EQ(values_of(*v), expected);
}

TYPED_TEST(backend_vector_data, data_pointers_belong_to_the_backend)
{
    using T = typename TypeParam::value_type;
    const std::vector<T> a = x<T>();
    const std::vector<T> b = y<T>();

    // The handed-out array lives in the backend's memory: only a vector of
    // the same backend reads, writes or adopts it.
    const auto v    = this->vec(a);
    T*         data = nullptr;
    v->LeaveDataPtr(&data);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(v->GetSize(), 0);

    const auto w = this->vec(std::vector<T>(a.size()));
    w->CopyFromData(data);
    EXPECT_EQ(values_of(*w), a);

    this->vec(b)->CopyToData(data);

    // From here on u owns the array.
    const auto u = this->vec(std::vector<T>());
    u->SetDataPtr(&data, static_cast<int64_t>(b.size()));
    EXPECT_EQ(values_of(*u), b);

    // Host arrays on the same vector.
    std::unique_ptr<T[]> host(new T[a.size()]);
    for(size_t i = 0; i < a.size(); ++i)
    {
        host[i] = unlike(a[i]);
    }
    u->CopyFromHostData(array_of(a).get());
    u->CopyToHostData(host.get());
    EXPECT_EQ(vector_of(host.get(), a.size()), a);
}

TYPED_TEST(backend_vector_data, info_names_the_backend)
{
    using T = typename TypeParam::value_type;
    const auto v = this->vec(x<T>());

    const std::string info = logged([&] { v->Info(); });
    const std::string name
        = TypeParam::backend == Backend::Host ? "HostVector" : "TORQAcceleratorVector";
    EXPECT_NE(info.find(name), std::string::npos) << info;
}

// ---------------------------------------------------------------------------
// backend_vector_sort

TYPED_TEST(backend_vector_sort, sort_orders_the_values_and_returns_the_permutation)
{
    using T = typename TypeParam::value_type;

    std::vector<T> a;
    for(const int k : {6, -2, 8, 3, -10, 18, 4, -12, 11, 0})
    {
        if constexpr(std::is_floating_point<T>::value)
        {
            a.push_back(static_cast<T>(k * 0.5));
        }
        else
        {
            a.push_back(from_int<T>(k));
        }
    }
    const int64_t    n = static_cast<int64_t>(a.size());
    std::vector<int> order(a.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(
        order.begin(), order.end(), [&](int i, int j) { return a[i] < a[j]; });
    std::vector<T> sorted_values(a.size());
    for(size_t i = 0; i < a.size(); ++i)
    {
        sorted_values[i] = a[order[i]];
    }

    const auto v      = this->vec(a);
    auto       sorted = this->vec(std::vector<T>(a.size()));
    v->Sort(sorted.get(), nullptr);
    EXPECT_EQ(values_of(*sorted), sorted_values);

    const auto perm = this->vec(std::vector<int>(a.size(), 0));
    sorted          = this->vec(std::vector<T>(a.size()));
    v->Sort(sorted.get(), perm.get());
    EXPECT_EQ(values_of(*sorted), sorted_values);

    // Any permutation that maps each position to an equal value will do.
    std::vector<int> p = values_of(*perm);
    for(int64_t i = 0; i < n; ++i)
    {
        if(p[i] < 0 || p[i] >= n)
        {
            ADD_FAILURE() << "at " << i << ": index " << p[i] << " outside the vector";
            continue;
        }
        EXPECT_EQ(a[p[i]], sorted_values[i]) << "at " << i;
    }
    std::sort(p.begin(), p.end());
    std::iota(order.begin(), order.end(), 0);
    EXPECT_EQ(p, order);
}

TYPED_TEST(backend_vector_sort, sort_of_an_empty_vector_leaves_the_outputs_empty)
{
    using T = typename TypeParam::value_type;
    const auto v      = this->vec(std::vector<T>());
    const auto sorted = this->vec(std::vector<T>());
    const auto perm   = this->vec(std::vector<int>());

    v->Sort(sorted.get(), perm.get());
    EXPECT_EQ(sorted->GetSize(), 0);
    EXPECT_EQ(perm->GetSize(), 0);
}

// ---------------------------------------------------------------------------
// backend_vector_random: statistics over the real parts, in double

namespace
{
const int random_n = 20000;

template <typename T>
std::vector<double> real_parts(const std::vector<T>& values)
{
    std::vector<double> r(values.size());
    for(size_t i = 0; i < values.size(); ++i)
    {
        r[i] = static_cast<double>(std::real(values[i]));
    }
    return r;
}
} // namespace

TYPED_TEST(backend_vector_random, uniform_values_lie_in_the_range_and_repeat_with_the_seed)
{
    using T = typename TypeParam::value_type;

    const auto v = this->vec(std::vector<T>(random_n));
    v->SetRandomUniform(1234, T(-2.0), T(3.0));
    const std::vector<T> values = values_of(*v);

    double min = 3.0;
    double max = -2.0;
    double sum = 0;
    for(const double r : real_parts(values))
    {
        min = std::min(min, r);
        max = std::max(max, r);
        sum += r;
    }
    EXPECT_GE(min, -2.0);
    EXPECT_LE(max, 3.0);
    EXPECT_NEAR(sum / random_n, 0.5, 0.05);

    const auto again = this->vec(std::vector<T>(random_n));
    again->SetRandomUniform(1234, T(-2.0), T(3.0));
    EXPECT_EQ(values_of(*again), values);

    const auto other = this->vec(std::vector<T>(random_n));
    other->SetRandomUniform(4321, T(-2.0), T(3.0));
    EXPECT_NE(values_of(*other), values);
}

TYPED_TEST(backend_vector_random, normal_values_have_the_mean_and_standard_deviation)
{
    using T = typename TypeParam::value_type;

    const auto v = this->vec(std::vector<T>(random_n));
    v->SetRandomNormal(4321, T(3.0), T(2.0));
    const std::vector<T>      values = values_of(*v);
    const std::vector<double> r      = real_parts(values);

    const double mean  = std::accumulate(r.begin(), r.end(), 0.0) / random_n;
    double       sumsq = 0;
    for(const double e : r)
    {
        sumsq += (e - mean) * (e - mean);
    }
    EXPECT_NEAR(mean, 3.0, 0.05);
    EXPECT_NEAR(std::sqrt(sumsq / (random_n - 1)), 2.0, 0.05);

    const auto again = this->vec(std::vector<T>(random_n));
    again->SetRandomNormal(4321, T(3.0), T(2.0));
    EXPECT_EQ(values_of(*again), values);
}

TYPED_TEST(backend_vector_random, uniform_values_of_an_empty_vector_leave_it_empty)
{
    using T = typename TypeParam::value_type;
    const auto e = this->vec(std::vector<T>());
    e->SetRandomUniform(1234, T(-2.0), T(3.0));
    EXPECT_EQ(e->GetSize(), 0);
}

// ---------------------------------------------------------------------------
// backend_vector_precision

namespace
{
template <typename T>
using other_precision_t = std::conditional_t<std::is_same<T, double>::value, float, double>;

// dst.CopyFromFloat or dst.CopyFromDouble, whichever converts from the other precision.
template <typename T>
void copy_from_other_precision(BaseVector<T>& dst, const BaseVector<other_precision_t<T>>& src)
{
    if constexpr(std::is_same<T, double>::value)
    {
        dst.CopyFromFloat(src);
    }
    else
    {
        dst.CopyFromDouble(src);
    }
}
} // namespace

TYPED_TEST(backend_vector_precision, copies_from_the_other_precision_round_to_this_one)
{
    using T = typename TypeParam::value_type;
    using Other = other_precision_t<T>;

    std::vector<Other> other_values;
    std::vector<T>     expected;
    for(const double d : {1.5, -2.25, 3.125, 0.001})
    {
        other_values.push_back(static_cast<Other>(d));
        expected.push_back(static_cast<T>(other_values.back()));
    }
    const auto copy = [&](BaseVector<T>& dst) {
        const auto src = this->vec(other_values);
        copy_from_other_precision(dst, *src);
    };

    auto v = this->vec(std::vector<T>());
    copy(*v);
    EXPECT_EQ(values_of(*v), expected);

    v = this->vec(std::vector<T>(4, T(7.0)));
    copy(*v);
    EXPECT_EQ(values_of(*v), expected);
}

TYPED_TEST(backend_vector_precision, copies_from_an_empty_vector_of_the_other_precision)
{
    using T = typename TypeParam::value_type;
    using Other = other_precision_t<T>;

    const auto v   = this->vec(std::vector<T>());
    const auto src = this->vec(std::vector<Other>());
    copy_from_other_precision(*v, *src);
    EXPECT_EQ(v->GetSize(), 0);
}

// ---------------------------------------------------------------------------
// backend_int_vector

TYPED_TEST(backend_int_vector, rspmis_update_cf_map_resets_or_packs_by_value)
{
    const auto map    = this->vec(std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8});
    const auto values = this->vec(std::vector<int>{0, 9, 0, 9});

    map->RSPMISUpdateCFmap(*this->vec(std::vector<int>{6, 1, 3, 0}), values.get());
    EXPECT_EQ(values_of(*map), (std::vector<int>{1, 2, 3, 0, 5, 6, 0, 8}));
    EXPECT_EQ(values_of(*values), (std::vector<int>{0, 2, 0, 1}));
}

// ---------------------------------------------------------------------------
// Operations the accelerator backend does not provide or refuses

TEST(backend_vector_fallback, unimplemented_operations_return_false_and_change_nothing)
{
    REQUIRE_BACKEND(Backend::Accelerator);

    const std::vector<int> map = {0, 2, -1, 1, 0, 2};
    const auto c = make_vector<double>(Backend::Accelerator, std::vector<double>(3, 7.0));
    const auto f = make_vector<double>(Backend::Accelerator, std::vector<double>(map.size(), 7.0));
    const auto m = make_vector<int>(Backend::Accelerator, map);

    EXPECT_FALSE(c->Restriction(*f, *m));
    EXPECT_EQ(values_of(*c), std::vector<double>(3, 7.0));
    EXPECT_FALSE(f->Prolongation(*c, *m));
    EXPECT_EQ(values_of(*f), std::vector<double>(map.size(), 7.0));
}

namespace
{
// The call must end the program with the accelerator backend library's fatal
// report, which it prints on standard output; the death test reads standard error.
void expect_torq_vector_fatal_error(const std::function<void()>& call)
{
    EXPECT_EXIT(
        {
            death_test_watchdog();
            stdout_to_stderr();
            call();
        },
        testing::ExitedWithCode(1),
        "Fatal error - the program will be terminated.*File: [^;]*torq_vector\\.cpp;");
}
} // namespace

TEST(backend_vector_unsupported, complex_power_is_a_fatal_error_on_the_accelerator)
{
    REQUIRE_BACKEND(Backend::Accelerator);
    const auto v = make_vector(Backend::Accelerator, x<std::complex<float>>());
    expect_torq_vector_fatal_error([&] { v->Power(2.0); });
}

TEST(backend_vector_unsupported, complex_sort_is_a_fatal_error)
{
    REQUIRE_BACKEND(Backend::Accelerator);
    const auto v      = make_vector(Backend::Accelerator, x<std::complex<float>>());
    const auto sorted = make_vector(Backend::Accelerator, std::vector<std::complex<float>>(12));
    expect_torq_vector_fatal_error([&] { v->Sort(sorted.get(), nullptr); });
}

TEST(backend_vector_unsupported, integer_blas_operations_are_a_fatal_error_on_the_accelerator)
{
    REQUIRE_BACKEND(Backend::Accelerator);
    const auto v = make_vector(Backend::Accelerator, x<int>());
    expect_torq_vector_fatal_error([&] { v->Dot(*v); });
}

TEST(backend_vector_unsupported, integer_random_values_are_a_fatal_error_on_the_accelerator)
{
    REQUIRE_BACKEND(Backend::Accelerator);
    const auto v = make_vector(Backend::Accelerator, std::vector<int>(12, 0));
    expect_torq_vector_fatal_error([&] { v->SetRandomUniform(1234, 0, 10); });
}

// ---------------------------------------------------------------------------
// host_vector_check

TYPED_TEST(host_vector_check, accepts_finite_values)
{
    using T = typename TypeParam::value_type;
    EXPECT_TRUE(host_vector_of(from_ints<T>({1, 2, 3}))->Check());
    EXPECT_TRUE(host_vector_of(std::vector<T>())->Check());
    EXPECT_TRUE(host_vector_of(std::vector<T>{from_int<T>(1), T(0), from_int<T>(3)})->Check());
}

TYPED_TEST(host_vector_check, rejects_nan_and_infinity)
{
    using T = typename TypeParam::value_type;
    using R = real_t<T>;
    if constexpr(!std::is_floating_point<R>::value)
    {
        GTEST_SKIP() << type_name<T>() << " has no NaN and no infinity";
    }
    else
    {
        const R nan = std::numeric_limits<R>::quiet_NaN();
        const R inf = std::numeric_limits<R>::infinity();

        std::vector<T> bad_values = {T(nan), T(-inf)};
        if constexpr(is_complex<T>::value)
        {
            // A finite real part with a non-finite imaginary part.
            for(const T bad : {T(0, inf), T(0, -inf), T(0, nan)})
            {
                bad_values.push_back(bad);
            }
        }
        for(const T& bad : bad_values)
        {
            SCOPED_TRACE(testing::Message() << "with " << bad);
            EXPECT_FALSE(host_vector_of(std::vector<T>{from_int<T>(1), bad, from_int<T>(3)})->Check());
        }
    }
}

// ---------------------------------------------------------------------------
// host_vector_random: integer draws

namespace
{
template <typename T>
size_t distinct_values(std::vector<T> values)
{
    std::sort(values.begin(), values.end());
    return static_cast<size_t>(std::unique(values.begin(), values.end()) - values.begin());
}
} // namespace

TYPED_TEST(host_vector_random, uniform_integers_cover_the_range)
{
    using T = typename TypeParam::value_type;
    const auto v = this->vec(std::vector<T>(1000, T(0)));
    v->SetRandomUniform(1234, T(0), T(10));
    const std::vector<T> values = values_of(*v);

    EXPECT_GE(*std::min_element(values.begin(), values.end()), 0);
    EXPECT_LE(*std::max_element(values.begin(), values.end()), 10);
    EXPECT_EQ(distinct_values(values), 11u);
}

TYPED_TEST(host_vector_random, uniform_integers_of_wide_ranges_stay_in_the_range)
{
    using T = typename TypeParam::value_type;
    const auto v = this->vec(std::vector<T>(1000, T(0)));
    v->SetRandomUniform(1234, std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
    std::vector<T> values = values_of(*v);

    EXPECT_LT(*std::min_element(values.begin(), values.end()), 0);
    EXPECT_GT(*std::max_element(values.begin(), values.end()), 0);
    EXPECT_TRUE(std::any_of(values.begin(), values.end(), [](T e) { return e % 2 != 0; }));

    if constexpr(std::is_same<T, int64_t>::value)
    {
        // 602 values around 2^62 keep integer resolution.
        const T a = std::numeric_limits<T>::max() / 2;
        const T b = a + 601;
        v->SetRandomUniform(1234, a, b);
        values = values_of(*v);
        EXPECT_GE(*std::min_element(values.begin(), values.end()), a);
        EXPECT_LE(*std::max_element(values.begin(), values.end()), b);
        EXPECT_GT(distinct_values(values), 400u);
    }
}

TEST(host_vector_random_bool, uniform_values_stay_in_and_cover_the_range)
{
    const size_t n = 1000;
    const auto   v = make_vector(Backend::Host, std::vector<bool>(n, true));

    v->SetRandomUniform(1234, false, false);
    const std::vector<bool> zeros = values_of(*v);
    EXPECT_EQ(std::count(zeros.begin(), zeros.end(), true), 0);

    v->SetRandomUniform(1234, false, true);
    const std::vector<bool> values = values_of(*v);
    const auto              ones   = std::count(values.begin(), values.end(), true);
    EXPECT_GT(ones, 0);
    EXPECT_LT(ones, static_cast<std::ptrdiff_t>(n));
}

// ---------------------------------------------------------------------------
// Vector files

namespace
{
template <typename T>
std::vector<T> file_values()
{
    if constexpr(std::is_same<T, bool>::value)
    {
        return {true, false, true, true};
    }
    else if constexpr(is_complex<T>::value)
    {
        using R = real_t<T>;
        return {T(3, -1), T(static_cast<R>(4.5), static_cast<R>(1e-7)), T(static_cast<R>(-5.25e12), 0)};
    }
    else if constexpr(std::is_floating_point<T>::value)
    {
        return {T(3), T(-1), T(4.5), static_cast<T>(1e-7), static_cast<T>(-5.25e12)};
    }
    else
    {
        return {3, -1, 4, 0, 123456};
    }
}

// A library reader ends the whole program on a missing file; check first.
bool file_exists(const std::string& file)
{
    return std::ifstream(file).good();
}
} // namespace

TYPED_TEST(host_vector_files, ascii_files_round_trip_with_six_significant_digits)
{
    using T = typename TypeParam::value_type;
    const std::vector<T> values = file_values<T>();
    const std::string    file   = temp_file("txt");

    host_vector_of(values)->WriteFileASCII(file);
    ASSERT_TRUE(file_exists(file)) << file;

    HostVector<T> ascii(descriptor());
    ascii.ReadFileASCII(file);
    EXPECT_EQ(values_of(ascii), values);
    std::remove(file.c_str());
}

TYPED_TEST(host_vector_binary_files, binary_files_round_trip_and_store_float_as_double)
{
    using T = typename TypeParam::value_type;
    using Stored = std::conditional_t<std::is_same<T, float>::value, double, T>;

    const std::vector<T> values = file_values<T>();
    const std::string    file   = temp_file("bin");
    const std::string    header = "#Velquin binary vector file";

    host_vector_of(values)->WriteFileBinary(file);
    {
        std::ifstream in(file, std::ios::binary | std::ios::ate);
        ASSERT_TRUE(in.is_open()) << file;
        EXPECT_EQ(static_cast<size_t>(in.tellg()),
                  header.size() + 1 + sizeof(int) + sizeof(int64_t)
                      + values.size() * sizeof(Stored));
    }

    HostVector<T> binary(descriptor());
    binary.ReadFileBinary(file);
    EXPECT_EQ(values_of(binary), values);
    std::remove(file.c_str());
}

// ---------------------------------------------------------------------------
// host_vector: the old binary layout and the coarse mappings of multigrid

TEST(host_vector, reads_binary_files_of_versions_before_3_with_32_bit_sizes)
{
    const std::string         file    = temp_file("bin");
    const std::vector<double> values  = {3.0, -1.0, 4.5, 1e-07};
    const int32_t             version = 20000;
    const int32_t             size    = static_cast<int32_t>(values.size());
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << "#Velquin binary vector file\n";
        out.write(reinterpret_cast<const char*>(&version), sizeof(version));
        out.write(reinterpret_cast<const char*>(&size), sizeof(size));
        out.write(reinterpret_cast<const char*>(values.data()),
                  static_cast<std::streamsize>(values.size() * sizeof(double)));
        out.close();
        // The reader would end the whole program on a short file.
        ASSERT_TRUE(out.good()) << file;
    }

    HostVector<double> v(descriptor());
    v.ReadFileBinary(file);
    EXPECT_EQ(values_of(v), values);
    std::remove(file.c_str());
}

TEST(host_vector, extract_coarse_mapping)
{
    const auto             aggregates = host_vector<int>({0, 2, -1, 1, 0, 2, 3, -1});
    const std::vector<int> index      = {5, 0, 2, 4, 6, 1, 3};
    std::vector<int>       map(5, -7);
    int                    size = 0;

    aggregates->ExtractCoarseMapping(1, 6, index.data(), 4, &size, map.data());
    EXPECT_EQ(size, 5);
    EXPECT_EQ(map, (std::vector<int>{0, -1, 0, 1, 2}));
}

TEST(host_vector, extract_coarse_boundary)
{
    const auto             aggregates = host_vector<int>({0, 2, -1, 1, 0, 2, 3, -1});
    const std::vector<int> index      = {5, 0, 2, 4, 6, 1, 3};
    std::vector<int>       boundary   = {7, 7, -7, -7, -7};
    int                    size       = 2;

    aggregates->ExtractCoarseBoundary(1, 6, index.data(), 4, &size, boundary.data());
    EXPECT_EQ(size, 5);
    EXPECT_EQ(boundary, (std::vector<int>{7, 7, 0, 3, 2}));
}
