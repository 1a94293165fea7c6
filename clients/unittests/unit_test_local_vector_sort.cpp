// LocalVector on the host and on the accelerator: sorting, random values, binary
// files, precision conversions, coarse mappings, moves and preconditions.
#include "unit_test_local_vector.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <numeric>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

using namespace velquin;
using namespace velquin_unit;

// A typed suite must be declared before its TYPED_TEST bodies. Each body is then compiled and run
// once per type in its list, with that type as TypeParam.
TYPED_TEST_SUITE(local_vector_sort, sortable_types, TypedName);
TYPED_TEST_SUITE(local_vector_random, floating_types, TypedName);
TYPED_TEST_SUITE(local_vector_random_integers, integer_types, TypedName);
TYPED_TEST_SUITE(local_vector_binary_files, file_types, TypedName);
TYPED_TEST_SUITE(local_vector_precision, real_types, TypedName);
TYPED_TEST_SUITE(local_vector_coarse, coarse_map_types, TypedName);

TYPED_TEST(local_vector_sort, sort_orders_the_values_and_returns_the_permutation)
{
    using T = typename TypeParam::value_type;

    // Halves of the integers for the floating types, so that not every value is whole.
    const std::vector<T> a = [] {
        std::vector<T> values;
        for(int k : {6, -2, 8, 3, -10, 18, 4, -12, 11, 0})
        {
            // An integer type would truncate 0.5 * 3 to 1, so integers take k itself and only
            // floating types get 1.5 and 5.5.
            if constexpr(std::is_floating_point<T>::value)
            {
                values.push_back(static_cast<T>(0.5 * k));
            }
            else
            {
                values.push_back(from_int<T>(k));
            }
        }
        return values;
    }();
    const int n    = static_cast<int>(a.size());
    // 7 occurs in neither form of the input, so a tail entry overwritten by a sorted value would
    // show.
    const T   tail = T(7);

    // The reference is built by sorting positions rather than values: for the ten inputs order
    // becomes 7, 4, 1, 9, 3, 6, 0, 2, 8, 5, so sorted[0] is a[7], the smallest value.
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int i, int j) { return a[i] < a[j]; });
    std::vector<T> sorted(n);
    for(int k = 0; k < n; ++k)
    {
        sorted[k] = a[order[k]];
    }
    const std::vector<T> sorted_values = sorted;
    std::vector<T>       expected      = sorted_values;
    expected.push_back(tail);
    std::vector<int> identity(n);
    std::iota(identity.begin(), identity.end(), 0);

    // The outputs are one entry longer: the entry behind must stay untouched.
    auto v   = this->vec(a);
    auto out = this->vec(std::vector<T>(n + 1, tail));
    // The permutation is optional: with a null pointer the sorted values must still be written.
    v->Sort(out.get(), nullptr);
    EXPECT_EQ(values_of(*out), expected);

    // -1 is no valid position, so it marks entries that were not written, both in the tail and
    // inside the range.
    auto perm = this->vec(std::vector<int>(n + 1, -1));
    // A fresh output keeps the result of the first sort from hiding a second one that writes
    // nothing.
    out       = this->vec(std::vector<T>(n + 1, tail));
    v->Sort(out.get(), perm.get());
    EXPECT_EQ(values_of(*out), expected);

    // Two copies are needed: p is shortened and sorted below, while permutation keeps the returned
    // order for the last check.
    const std::vector<int> permutation = values_of(*perm);
    std::vector<int>       p           = permutation;
    EXPECT_EQ(p.back(), -1);
    p.pop_back();
    for(int i = 0; i < n; ++i)
    {
        // The range check comes before a[p[i]], since a bad position would read outside a. With
        // continue, the remaining positions are still checked.
        if(p[i] < 0 || p[i] >= n)
        {
            ADD_FAILURE() << "at " << i << ": " << p[i] << " is not a position of the vector";
            continue;
        }
        EXPECT_EQ(a[p[i]], sorted_values[i]) << "at " << i;
    }
    // Equal values may come in any order, but every position exactly once.
    std::sort(p.begin(), p.end());
    // Once sorted, p equals 0 to 9 only if no position is missing or repeated. The loop above
    // would not notice a repeated position between equal values.
    EXPECT_EQ(p, identity);

    // Sorting an empty vector must write nothing, so both longer outputs still hold the results of
    // the previous sort.
    auto e = this->vec(std::vector<T>());
    e->Sort(out.get(), perm.get());
    EXPECT_EQ(values_of(*out), expected);
    EXPECT_EQ(values_of(*perm), permutation);
}

// ---------------------------------------------------------------------------
// local_vector_random, local_vector_random_integers

TYPED_TEST(local_vector_random, uniform_values_cover_the_range_and_repeat_with_the_seed)
{
    using T = typename TypeParam::value_type;

    const std::vector<T> values = drawn<T>(
        this->backend(), 2000, [](LocalVector<T>& v) { v.SetRandomUniform(1234, T(-2.0), T(3.0)); });

    // The extremes start at the opposite ends of the range, so they move only through drawn
    // values. With no values min stays 3.0 and fails the check against -1.9.
    double min = 3.0;
    double max = -2.0;
    for(const T& value : values)
    {
        // std::real accepts real and complex values alike, so one loop serves each type; for
        // complex types only the real part is checked.
        const double r = std::real(value);
        min            = std::min(min, r);
        max            = std::max(max, r);
    }
    EXPECT_GE(min, -2.0);
    // The lowest 0.1 is a fiftieth of the range of length 5. The chance that 2000 uniform values
    // all miss it is 0.98^2000, about 3e-18; the same holds for the upper end.
    EXPECT_LT(min, -1.9);
    EXPECT_LE(max, 3.0);
    EXPECT_GT(max, 2.9);
}

TYPED_TEST(local_vector_random, normal_values_have_the_mean_and_deviation_and_repeat_with_the_seed)
{
    using T = typename TypeParam::value_type;

    const std::vector<T> values = drawn<T>(
        this->backend(), 2000, [](LocalVector<T>& v) { v.SetRandomNormal(4321, T(3.0), T(2.0)); });
    const double n = static_cast<double>(values.size());

    double mean = 0.0;
    for(const T& value : values)
    {
        mean += std::real(value);
    }
    mean /= n;
    // The mean of 2000 values with deviation 2 has a standard error of 2 / sqrt(2000), about
    // 0.045, so 0.2 allows roughly 4.5 of them.
    EXPECT_NEAR(mean, 3.0, 0.2);

    // The third argument is the deviation: read as a variance it would give 1.414.
    double squares = 0.0;
    for(const T& value : values)
    {
        squares += (std::real(value) - mean) * (std::real(value) - mean);
    }
    // Dividing by n - 1 accounts for the mean being estimated from the same values. The standard
    // error here is about 2 / sqrt(4000) = 0.032, so 0.15 is wide enough for chance yet far too
    // narrow to admit 1.414.
    EXPECT_NEAR(std::sqrt(squares / (n - 1)), 2.0, 0.15);
}

TYPED_TEST(local_vector_random_integers, uniform_integers_cover_the_range)
{
    using T = typename TypeParam::value_type;

    std::vector<T> values
        = drawn<T>(this->backend(), 1000, [](LocalVector<T>& v) { v.SetRandomUniform(1234, T(0), T(10)); });

    // This has to be fatal: on an empty vector min_element returns end(), which must not be
    // dereferenced below.
    ASSERT_FALSE(values.empty());
    EXPECT_GE(*std::min_element(values.begin(), values.end()), 0);
    EXPECT_LE(*std::max_element(values.begin(), values.end()), 10);
    // Both ends included: every one of 0 to 10 occurs.
    std::sort(values.begin(), values.end());
    // std::unique drops only adjacent duplicates, hence the sort. Eleven distinct integers within
    // the bounds checked above can only be 0 to 10.
    EXPECT_EQ(std::unique(values.begin(), values.end()) - values.begin(), 11);
}

// ---------------------------------------------------------------------------
// local_vector_binary_files, local_vector_precision, local_vector_coarse

TYPED_TEST(local_vector_binary_files, binary_files_round_trip_and_keep_the_backend)
{
    using T = typename TypeParam::value_type;

    expect_file_round_trip<T>(
        this->backend(),
        "bin",
        [](const LocalVector<T>& v, const std::string& file) { v.WriteFileBinary(file); },
        [](LocalVector<T>& v, const std::string& file) { v.ReadFileBinary(file); });
}

TYPED_TEST(local_vector_precision, copies_from_the_other_precision_round_to_this_one)
{
    using T     = typename TypeParam::value_type;
    using Other = typename std::conditional<std::is_same<T, double>::value, float, double>::type;

    // 0.001 is no float: a double vector copied from a float vector holds the
    // widened float 0.0010000000474974513.
    const std::vector<double> source = {1.5, -2.25, 3.125, 0.001};
    std::vector<Other>        a;
    for(double s : source)
    {
        a.push_back(static_cast<Other>(s));
    }
    std::vector<T> expected;
    for(Other value : a)
    {
        // The expected values are cast from a, not from source: for double, 0.001 has already lost
        // digits in the float vector and cannot regain them.
        expected.push_back(static_cast<T>(value));
    }

    const auto copy = [&](LocalVector<T>& dst) {
        auto src = this->vec(a);
        // Only the branch matching T is instantiated, so the call for the other precision need not
        // compile.
        if constexpr(std::is_same<T, double>::value)
        {
            dst.CopyFromFloat(*src);
        }
        else
        {
            dst.CopyFromDouble(*src);
        }
    };

    // The empty destination must take its size from the source. The second run starts with the
    // right size but filled with 7, which is none of the expected values, so stale entries would
    // show.
    auto v = this->vec(std::vector<T>());
    copy(*v);
    EXPECT_EQ(backend_of(*v), this->here());
    EXPECT_EQ(values_of(*v), expected);

    v = this->vec(std::vector<T>(a.size(), T(7)));
    copy(*v);
    EXPECT_EQ(values_of(*v), expected);
}

namespace
{
// Aggregate numbers of 8 points (-1: none), and the points 0, 2, 4, 6, 1 that
// positions 1 to 5 of the index list name: aggregates 0, -1, 0, 3, 2.
const std::vector<int> coarse_aggregates = {0, 2, -1, 1, 0, 2, 3, -1};
// The range 1 to 6 excludes its end. The outer entries 5 and 3 name points of aggregates 2 and 1,
// so reading one position too far on either side would change the result.
const std::vector<int> coarse_index      = {5, 0, 2, 4, 6, 1, 3};
} // namespace

TYPED_TEST(local_vector_coarse, extract_coarse_mapping_numbers_the_aggregates)
{
    auto             aggregates = this->vec(coarse_aggregates);
    // -7 differs from the -1 that the mapping writes for a point without an aggregate, so an
    // unwritten entry stays recognisable.
    std::vector<int> map(5, -7);
    int              size = 0;

    const std::string log = logged(
        [&] { aggregates->ExtractCoarseMapping(1, 6, coarse_index.data(), 4, &size, map.data()); });

    // Numbered by first appearance: aggregate 0 becomes 0, 3 becomes 1, 2 becomes 2.
    EXPECT_EQ(size, 5);
    EXPECT_EQ(map, (std::vector<int>{0, -1, 0, 1, 2}));
    EXPECT_EQ(backend_of(*aggregates), this->here());
    expect_host_fallback(log, "ExtractCoarseMapping", this->backend());
}

TYPED_TEST(local_vector_coarse, extract_coarse_boundary_appends_each_aggregate_once)
{
    auto             aggregates = this->vec(coarse_aggregates);
    std::vector<int> boundary   = {7, 7, -7, -7, -7};
    // The size is both input and output: it says where appending starts and grows by the three new
    // aggregates, from 2 to 5. Unlike the mapping, the boundary keeps the original aggregate
    // numbers 0, 3, 2.
    int              size       = 2;

    const std::string log = logged(
        [&] { aggregates->ExtractCoarseBoundary(1, 6, coarse_index.data(), 4, &size, boundary.data()); });

    // Appended behind the two entries already counted; -1 and the second 0 skipped.
    EXPECT_EQ(size, 5);
    EXPECT_EQ(boundary, (std::vector<int>{7, 7, 0, 3, 2}));
    EXPECT_EQ(backend_of(*aggregates), this->here());
    expect_host_fallback(log, "ExtractCoarseBoundary", this->backend());
}

// ---------------------------------------------------------------------------
// Plain tests: moves, allocation, preconditions

TEST(local_vector_moves, without_an_accelerator_moves_stay_on_the_host)
{
    // Restores the descriptor after the vector is gone, also after failures.
    DescriptorGuard guard;
    // This is switched off before the vector is created, so creation and moves alike see a
    // platform without an accelerator.
    _get_backend_descriptor()->accelerator = false;

    const std::vector<double> a = x<double>();
    auto                      v = make_local_vector(Backend::Host, a);

    const std::vector<std::pair<const char*, std::function<void(LocalVector<double>&)>>> moves = {
        {"MoveToAccelerator", [](LocalVector<double>& w) { w.MoveToAccelerator(); }},
        {"MoveToAcceleratorAsync, Sync",
         [](LocalVector<double>& w) {
             w.MoveToAcceleratorAsync();
             w.Sync();
         }},
        {"MoveToHostAsync, Sync, MoveToHost", [](LocalVector<double>& w) {
             w.MoveToHostAsync();
             w.Sync();
             w.MoveToHost();
         }}};
    // The moves run one after another on the same vector, so the values compared after the loop
    // have been through the whole sequence.
    for(const auto& [calls, move] : moves)
    {
        SCOPED_TRACE(calls);
        move(*v);
        EXPECT_EQ(backend_of(*v), backend_name(Backend::Host));
    }
    EXPECT_EQ(values_of(*v), a);
}

TEST(local_vector_moves, async_move_of_a_host_vector_to_the_host_changes_nothing)
{
    REQUIRE_BACKEND(Backend::Accelerator);
    expect_async_move_to_host(Backend::Host);
}

TEST(local_vector_moves, sync_after_move_to_host_async_ends_on_the_host)
{
    REQUIRE_BACKEND(Backend::Accelerator);
    expect_async_move_to_host(Backend::Accelerator);
}

TEST(local_vector_allocation, allocate_with_size_zero_empties_the_vector)
{
    auto v = make_local_vector(Backend::Host, x<double>());
    // The vector already holds values here, so size 0 must discard them, and the new name must be
    // taken over even though there is nothing to store.
    v->Allocate("empty", 0);

    const std::string info = logged([&] { v->Info(); });
    EXPECT_NE(info.find("name=empty;"), std::string::npos) << info;
    EXPECT_EQ(v->GetSize(), 0);
}

TEST(local_vector_preconditions, violations_end_the_program)
{
    // Each violation runs in a child of its own, which must end with status 1
    // and the violated condition on standard error.
    const auto violation = [](const std::function<void()>& statement) {
        death_test_watchdog();
        // A failed assertion raises SIGABRT, and death by a signal would not match
        // ExitedWithCode(1). The handler is installed inside the statement, so it affects only the
        // child process.
        std::signal(SIGABRT, exit_on_abort);
        statement();
    };

    LocalVector<double> e;
    // SetDataPtr takes the address of a pointer, so the argument itself is valid and only the
    // pointer it refers to is null.
    double*             null = nullptr;
    EXPECT_EXIT(violation([&] { e.Allocate("v", -1); }), testing::ExitedWithCode(1), "size >= 0");
    EXPECT_EXIT(
        violation([&] { e.SetDataPtr(&null, "v", 3); }), testing::ExitedWithCode(1), "\\*ptr != NULL");

    auto a = make_local_vector(Backend::Host, std::vector<double>(4, 1.0));
    auto b = make_local_vector(Backend::Host, std::vector<double>(3, 1.0));
    auto c = make_local_vector(Backend::Host, std::vector<double>(4, 2.0));
    EXPECT_EXIT(violation([&] { a->Dot(*b); }), testing::ExitedWithCode(1), "x.GetSize");
    // Index 4 is the first one past the four elements, the smallest that breaks the condition.
    EXPECT_EXIT(violation([&] { (*a)[4]; }), testing::ExitedWithCode(1), "i < vector_host_->size_");
    EXPECT_EXIT(violation([&] {
                    a->CopyFromAsync(*c);
                    // No Sync separates the two copies, so the first is still marked as pending
                    // when the second starts. This happens in the child, so a remains usable in
                    // the checks below.
                    a->CopyFromAsync(*c);
                }),
                testing::ExitedWithCode(1),
                "asyncf_ == false");

    if(available(Backend::Accelerator))
    {
        auto d = make_local_vector(Backend::Accelerator, std::vector<double>(4, 1.0));
        EXPECT_EXIT(violation([&] { a->AddScale(*d, 1.0); }),
                    testing::ExitedWithCode(1),
                    "x.vector_ == x.vector_host_");
        // Index 0 is within the size, so only the location of the data breaks a condition:
        // elements can be accessed only while the vector is on the host.
        EXPECT_EXIT(violation([&] { (*d)[0]; }), testing::ExitedWithCode(1), "vector_host_ != NULL");
    }
}
