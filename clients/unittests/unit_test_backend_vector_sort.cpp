// Backend vectors: sorting, random values, precision conversions, integer maps,
// and what the accelerator backend does not provide or refuses.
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

// Covers sorting, random fills, conversion between float and double, and the integer map update,
// then pins down how the accelerator turns an operation down. The typed suites build their vectors
// on the case's backend and compare with host results, or with statistics for random values.
// Refusals come in two kinds: Restriction and Prolongation return false and leave their operands
// alone, while unsupported value types end the program. The latter are therefore run as death
// tests, through one shared helper that checks exit code and message.
TYPED_TEST_SUITE(backend_vector_sort, sort_cases, TypedName);
TYPED_TEST_SUITE(backend_vector_random, random_cases, TypedName);
TYPED_TEST_SUITE(backend_vector_precision, precision_cases, TypedName);
TYPED_TEST_SUITE(backend_int_vector, int_cases, TypedName);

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
            // Halving gives fractions such as 1.5 and 5.5 that floating-point types hold exactly,
            // so the sorted values can be compared for equality.
            a.push_back(static_cast<T>(k * 0.5));
        }
        else
        {
            // For bool the ten inputs collapse into at most two values, so this case is full of
            // duplicates.
            a.push_back(from_int<T>(k));
        }
    }
    const int64_t    n = static_cast<int64_t>(a.size());
    std::vector<int> order(a.size());
    std::iota(order.begin(), order.end(), 0);
    // Sorts positions and not values: order[i] is the place in a of the i-th smallest entry, which
    // gives both the reference permutation and, through a, the reference values.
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
    // A fresh output vector, so that the result of the first Sort cannot pass for that of the
    // second.
    sorted          = this->vec(std::vector<T>(a.size()));
    v->Sort(sorted.get(), perm.get());
    EXPECT_EQ(values_of(*sorted), sorted_values);

    // Any permutation that maps each position to an equal value will do.
    std::vector<int> p = values_of(*perm);
    for(int64_t i = 0; i < n; ++i)
    {
        // The index comes from the code under test, so it is checked before it is used to read a.
        // A bad one is reported and the remaining positions are still examined.
        if(p[i] < 0 || p[i] >= n)
        {
            ADD_FAILURE() << "at " << i << ": index " << p[i] << " outside the vector";
            continue;
        }
        EXPECT_EQ(a[p[i]], sorted_values[i]) << "at " << i;
    }
    // Matching values are not enough, since with duplicates one index could be used twice. Sorted,
    // p must be exactly 0 to 9, which shows that each position occurs once.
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

    // Outputs that hold entries keep them, with and without a permutation, and
    // no output is needed at all.
    const std::vector<T>   kept  = x<T>();
    // -1 is not a valid index, so any entry that Sort writes into the permutation would show.
    const std::vector<int> minus(kept.size(), -1);
    const auto             out   = this->vec(kept);
    const auto             order = this->vec(minus);
    v->Sort(out.get(), order.get());
    EXPECT_EQ(values_of(*out), kept);
    EXPECT_EQ(values_of(*order), minus);
    v->Sort(out.get(), nullptr);
    EXPECT_EQ(values_of(*out), kept);
    v->Sort(nullptr, order.get());
    EXPECT_EQ(values_of(*order), minus);
    v->Sort(nullptr, nullptr);

    // These checks come last because they fill sorted and perm, taking the entries from out and
    // order.
    expect_empty_and_reusable(*sorted, *out);
    expect_empty_and_reusable(*perm, *order);
}

// ---------------------------------------------------------------------------
// backend_vector_random: statistics over the real parts, in double

namespace
{
// Large enough for the tolerance of 0.05 used below: the mean of 20000 uniform values from -2 to 3
// has a standard error of about 0.01, and that of normal values with deviation 2 about 0.014.
const int random_n = 20000;

template <typename T>
std::vector<double> real_parts(const std::vector<T>& values)
{
    std::vector<double> r(values.size());
    for(size_t i = 0; i < values.size(); ++i)
    {
        // std::real accepts real and complex values alike, so one helper serves all the types.
        // Imaginary parts do not enter the statistics.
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

    // Each extreme starts at the opposite end of the range. A value above 3 leaves min alone but
    // raises max, so it is still caught by the checks below.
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
    // The middle of the range from -2 to 3 is 0.5.
    EXPECT_NEAR(sum / random_n, 0.5, 0.05);

    const auto again = this->vec(std::vector<T>(random_n));
    again->SetRandomUniform(1234, T(-2.0), T(3.0));
    // The same seed on the same backend must repeat every entry exactly, not just statistically.
    EXPECT_EQ(values_of(*again), values);

    const auto other = this->vec(std::vector<T>(random_n));
    other->SetRandomUniform(4321, T(-2.0), T(3.0));
    // Another seed has to change at least one entry.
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
    // Divides by n - 1, the usual sample estimate, since the mean was taken from the same values.
    EXPECT_NEAR(std::sqrt(sumsq / (random_n - 1)), 2.0, 0.05);

    const auto again = this->vec(std::vector<T>(random_n));
    // Repeats seed, mean and deviation in a new vector; the entries must be identical.
    again->SetRandomNormal(4321, T(3.0), T(2.0));
    EXPECT_EQ(values_of(*again), values);
}

TYPED_TEST(backend_vector_random, uniform_values_of_an_empty_vector_leave_it_empty)
{
    using T = typename TypeParam::value_type;
    const auto e = this->vec(std::vector<T>());
    e->SetRandomUniform(1234, T(-2.0), T(3.0));
    EXPECT_EQ(e->GetSize(), 0);

    // The normal fill of an empty vector as well; neither gives it an array.
    e->SetRandomNormal(4321, T(3.0), T(2.0));
    expect_empty_and_reusable(*e, *this->vec(x<T>()));
}

// ---------------------------------------------------------------------------
// backend_vector_precision

namespace
{
// Maps double to float and any other type to double; the precision suite uses it with float and
// double only.
template <typename T>
using other_precision_t = std::conditional_t<std::is_same<T, double>::value, float, double>;

// dst.CopyFromFloat or dst.CopyFromDouble, whichever converts from the other precision.
template <typename T>
void copy_from_other_precision(BaseVector<T>& dst, const BaseVector<other_precision_t<T>>& src)
{
    // Only the branch that fits T is instantiated. T is deduced from dst alone, because the type
    // of src depends on it through a nested type.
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
        // The expected value goes through the other precision first. For T = double, 0.001 is
        // rounded to float and then widened, which differs from the double 0.001; for T = float
        // the double is rounded once. The other three numbers are exact in both.
        expected.push_back(static_cast<T>(other_values.back()));
    }
    const auto copy = [&](BaseVector<T>& dst) {
        const auto src = this->vec(other_values);
        copy_from_other_precision(dst, *src);
    };

    auto v = this->vec(std::vector<T>());
    copy(*v);
    EXPECT_EQ(values_of(*v), expected);

    // The destination now has the source's size and other contents, so all four sevens must be
    // replaced.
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
    // An empty source has to be accepted and must leave the destination empty.
    copy_from_other_precision(*v, *src);
    EXPECT_EQ(v->GetSize(), 0);

    // The copy gave the destination no array, and the source is unchanged.
    expect_empty_and_reusable(*v, *this->vec(x<T>()));
    expect_empty_and_reusable(*src, *this->vec(x<Other>()));
}

// ---------------------------------------------------------------------------
// backend_int_vector

TYPED_TEST(backend_int_vector, rspmis_update_cf_map_resets_or_packs_by_value)
{
    const auto map    = this->vec(std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8});
    const auto values = this->vec(std::vector<int>{0, 9, 0, 9});

    // Each index is paired with the entry of values at the same position. Where that is 0, the map
    // entry is reset: indices 6 and 3 become 0. Where it is 9, the map entry is packed into values
    // instead: index 1 delivers 2 and index 0 delivers 1.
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
    // Both vectors are filled with 7, so a call that returns false after writing some entries
    // would still be noticed.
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
    // The statement runs in a child process, so the test program outlives the exit. Exit code 1
    // rules out a crash by signal, and the pattern also requires the report to name
    // torq_vector.cpp, so a fatal error raised in another source file does not count.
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
    // The vector must have entries, since Power on an empty one is accepted even for types it is
    // not defined for.
    const auto v = make_vector(Backend::Accelerator, x<std::complex<float>>());
    expect_torq_vector_fatal_error([&] { v->Power(2.0); });
}

TEST(backend_vector_unsupported, complex_sort_is_a_fatal_error)
{
    REQUIRE_BACKEND(Backend::Accelerator);
    const auto v      = make_vector(Backend::Accelerator, x<std::complex<float>>());
    // The output has twelve entries, and the permutation is optional, so the arguments have the
    // form that Sort accepts for other types.
    const auto sorted = make_vector(Backend::Accelerator, std::vector<std::complex<float>>(12));
    expect_torq_vector_fatal_error([&] { v->Sort(sorted.get(), nullptr); });
}

TEST(backend_vector_unsupported, integer_blas_operations_are_a_fatal_error_on_the_accelerator)
{
    REQUIRE_BACKEND(Backend::Accelerator);
    const auto v = make_vector(Backend::Accelerator, x<int>());
    // Dot stands for the operations that the capability table withholds from integers on the
    // accelerator. Passing v twice keeps the sizes equal.
    expect_torq_vector_fatal_error([&] { v->Dot(*v); });
}

TEST(backend_vector_unsupported, integer_random_values_are_a_fatal_error_on_the_accelerator)
{
    REQUIRE_BACKEND(Backend::Accelerator);
    const auto v = make_vector(Backend::Accelerator, std::vector<int>(12, 0));
    // The fill is given a proper range and a vector with entries, which leaves the integer type as
    // the ground for refusal.
    expect_torq_vector_fatal_error([&] { v->SetRandomUniform(1234, 0, 10); });
}
