// backend_vector: BLAS-like operations of the backend vectors, through the
// BaseVector interface on both backends: dot products, updates, reductions.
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

// Every TYPED_TEST below is instantiated once per entry of numeric_cases. An entry supplies both
// the value type and the backend, so one body serves each combination.
TYPED_TEST_SUITE(backend_vector, numeric_cases, TypedName);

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
    // Compared without a tolerance. That works only while all products and partial sums are exact
    // in T, whatever order the backend adds them in, so keep the inputs to small whole numbers.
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
    // The two sums differ only for complex types. For a = 1+2i and b = 3+i the conjugated product
    // is 5-5i and the plain one 1+7i.
    for(size_t i = 0; i < a.size(); ++i)
    {
        dot += conj_of(a[i]) * b[i];
        dot_non_conj += a[i] * b[i];
    }
    // One object serves both calls, so Dot must also leave its vector unchanged.
    const std::unique_ptr<BaseVector<T>> v = this->vec(a);
    EXPECT_EQ(v->Dot(*this->vec(b)), dot);
    EXPECT_EQ(v->DotNonConj(*this->vec(b)), dot_non_conj);
}

TYPED_TEST(backend_vector, reductions_of_empty_vectors_are_zero)
{
    using T = typename TypeParam::value_type;
    // Each optional operation is tested for on its own instead of skipping the whole test, so that
    // Reduce is checked in every case.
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
        // Starts at a non-zero value, so the check below shows that Amax writes its output even
        // when there is no entry. The returned index is then 0.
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
    // The helper combines two vectors, so a is passed twice and the second operand is ignored.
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

    // Computed by a loop because three vectors take part, one more than elementwise handles.
    std::vector<T> scale_add2(a.size());
    for(size_t i = 0; i < a.size(); ++i)
    {
        scale_add2[i] = alpha * a[i] + beta * b[i] + gamma * c[i];
    }

    using Update = std::function<void(BaseVector<T>&)>;
    // Each row holds a name, the call and the result expected when starting from a. The side that
    // alpha scales matters: with p = 2, q = 5 and alpha = 3, AddScale gives 17 and ScaleAdd gives
    // 11. The two-argument PointWiseMult overwrites its vector, so a does not appear in its
    // result.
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
        // A new vector for every row, since the updates work in place and would otherwise build on
        // each other.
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
    // The last three arguments are the source offset, the destination offset and the count:
    // entries 2 to 6 are updated from b[4] to b[8]. The offsets differ so that swapping them would
    // show.
    v->ScaleAddScale(alpha, *this->vec(b), beta, 4, 2, 5);

    // Starting from a copy of a makes the comparison cover the entries outside the range too,
    // which must keep their values.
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
    // The T(0) start value also sets the type of the running sum; a plain 0 would add in int.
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
        // std::norm gives the squared modulus, 25 for 3-4i. Going through complex double lets the
        // same line serve real and complex types.
        norm2 += std::norm(std::complex<double>(e));
    }
    // The root is rounded, so this comparison needs a tolerance, unlike the sums above.
    EXPECT_TRUE(is_near(this->vec(a)->Norm(), static_cast<T>(std::sqrt(norm2))));
}

TYPED_TEST(backend_vector, asum_sums_the_magnitudes)
{
    using T = typename TypeParam::value_type;
    SKIP_UNLESS_DEFINED("Asum");

    const std::vector<T> a    = x<T>();
    const T              asum = this->vec(a)->Asum();
    // The branch must be chosen at compile time, because imag() and the two-part constructor do
    // not exist for real types.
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
            // The magnitude is the modulus, not the sum of the absolute parts: 3-4i counts as 5,
            // not 7.
            expected += std::abs(std::complex<double>(e));
        }
        EXPECT_EQ(asum.imag(), 0);
        expect_near(asum, T(static_cast<R>(expected)));

        // The squares of the parts overflow R; the modulus must not.
        const R big = big_part<R>();
        // A 3-4-5 triangle scaled by big, so the expected modulus is exactly 5 * big, which itself
        // has to stay finite in R.
        expect_near(this->vec(std::vector<T>{T(3 * big, 4 * big)})->Asum(), T(5 * big));

        // Each entry has modulus 5, so the sum is 65536 * 5 = 327680. That is below 2^24, so even
        // single precision holds every partial sum exactly.
        const std::vector<T> large(65536, T(3, -4));
        expect_near(this->vec(large)->Asum(), T(327680));
    }
}
