// backend_vector: the index search, scans, grid transfers, index updates and
// powers of the backend vectors, through the BaseVector interface on both backends.
#include "unit_test_backend_vector.hpp"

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

// Checks the computing operations of the backend vectors against results worked out in plain host
// loops or written down by hand. Operations that a backend lacks for some value types are looked
// up in the capability table first, and the test is skipped or the call left out. Most comparisons
// are exact; tolerances are used where roots and moduli are rounded. Every test builds its own
// vectors, but several apply a second operation to the result of the first, so the order of calls
// within a test matters.
TYPED_TEST_SUITE(backend_vector, numeric_cases, TypedName);

TYPED_TEST(backend_vector, amax_returns_the_zero_based_index_and_the_largest_magnitude)
{
    using T = typename TypeParam::value_type;
    SKIP_UNLESS_DEFINED("Amax");

    // A complex magnitude involves a square root and is compared within a tolerance; for the other
    // types it must match exactly.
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
        // No magnitude is negative, so a value that Amax fails to write cannot pass for a result.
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
            // The magnitude 20 has to exceed that of every other entry of x, or the expected index
            // would be wrong. Trying both signs shows that the search goes by magnitude and not by
            // value.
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
            // Every entry has modulus 5 except the two set below, which have modulus 10 at 32769
            // and 65533. The lower of these two indices must be returned, however the work is
            // divided.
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
        // In the first case (3, 3) has the larger sum of parts, 6 against 4.5, but the smaller
        // modulus, about 4.24, so index 1 is right. NaN entries must never win, wherever they
        // stand. With only NaN and zero left the answer is index 0 with value 0, although entry 0
        // is the NaN.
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
            // Exact comparison is possible because the expected moduli, such as 5 for (3, 4) and
            // 10 for (6, -8), are representable.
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
        // The running sum is stored before the addition for the exclusive scan and after it for
        // the inclusive one. Inputs 1, 2, 3 give 0, 1, 3 and 1, 3, 6, so ExclusiveSum returns 3,
        // which leaves out the last input, and InclusiveSum returns the total 6.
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
    // Source and destination are the same vector, so each entry has to be read before its sum
    // replaces it.
    EXPECT_EQ(v->InclusiveSum(*v), inclusive.back());
    EXPECT_EQ(values_of(*v), inclusive);
    // The scan above replaced the input, so the vector is built again from a.
    v = this->vec(a);
    EXPECT_EQ(v->ExclusiveSum(*v), exclusive.back());
    EXPECT_EQ(values_of(*v), exclusive);

    const auto e = this->vec(std::vector<T>());
    // There is no last entry to return, so the result is zero.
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
            // map[i] names the coarse entry that fine entry i belongs to, and a negative number
            // means none. Coarse entry 0, for example, collects fine entries 0, 4 and 9, while
            // fine entries 2 and 7 are dropped.
            coarse[map[i]] += fine[i];
        }
    }

    if(TypeParam::backend == Backend::Accelerator)
    {
        GTEST_SKIP() << "Restriction and Prolongation are host only, see the fallback test";
    }

    // Starting from 7 instead of 0 shows that Restriction overwrites the coarse vector and does
    // not add to it.
    const auto c = this->vec(std::vector<T>(coarse.size(), from_int<T>(7)));
    ASSERT_TRUE(c->Restriction(*this->vec(fine), *this->vec(map)));
    EXPECT_EQ(values_of(*c), coarse);

    std::vector<T> prolonged(fine.size());
    for(size_t i = 0; i < fine.size(); ++i)
    {
        // Fine entries without a coarse partner become 0; they do not keep the 7 that f starts
        // with.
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
        // The indices are distinct, so each target receives one addition: a[9] grows by 10, a[2]
        // by 20 and so on.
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
        // Works on the squares left by the first call: -2 became 4 and now becomes 64.
        v->Power(3.0);
        EXPECT_EQ(values_of(*v), from_ints<T>({1, 64, 729, 0, 15625}));
    }
    else if constexpr(is_complex<T>::value)
    {
        // Principal roots: the root of (-4, 0) is (0, 2).
        const auto v = this->vec(std::vector<T>{T(-7, 24), T(3, 4), T(0, 2), T(-4, 0)});
        // (3, 4) squared is (9 - 16, 24), hence the root of (-7, 24).
        v->Power(0.5);
        expect_near(values_of(*v), std::vector<T>{T(3, 4), T(2, 1), T(1, 1), T(0, 2)});
        // Cubes the roots just computed, so their rounding errors carry over into this comparison:
        // (3, 4) becomes (-117, 44).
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
    // A run-time check instead of SKIP_UNLESS_DEFINED, so that the other updates are still tested
    // where Scale is undefined.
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

    // None of them was given an array on the way.
    const auto a = this->vec(x<T>());
    // This has to follow the size checks, because the helper fills each vector with the entries of
    // a.
    for(BaseVector<T>* v : {e.get(), f.get(), g.get()})
    {
        expect_empty_and_reusable(*v, *a);
    }
}
