// LocalVector on the host and on the accelerator: raw arrays, continuous and
// index values, permutations, files, Check and host subscripts.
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

// bool is among the types here, which is why the tests below avoid taking raw pointers from
// std::vector. The subscript suite is paired with the host alone.
TYPED_TEST_SUITE(local_vector_data, all_types, TypedName);
TYPED_TEST_SUITE(local_vector_host_access, all_types_on_the_host, TypedName);

// ---------------------------------------------------------------------------
// local_vector_data: data pointers and continuous values

TYPED_TEST(local_vector_data, data_pointers_move_the_data_between_vectors)
{
    using T = typename TypeParam::value_type;

    const std::vector<T> a = x<T>();
    const std::vector<T> b = y<T>();

    // The array lives in the memory of the case's backend: the test only hands
    // it from one vector of that backend to the next and never reads it itself.
    auto u    = this->vec(a);
    T*   data = nullptr;
    // After this call the test holds the array through data and u is empty.
    u->LeaveDataPtr(&data);
    // A fatal check, because the calls below would otherwise work on a null pointer.
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(u->GetSize(), 0);

    // CopyFromData gets a bare pointer without a length, so w must already have the size of the
    // array.
    auto w = this->vec(std::vector<T>(a.size()));
    w->CopyFromData(data);
    EXPECT_EQ(values_of(*w), a);

    // Overwrites the array that data still points to. The values of b then show that SetDataPtr
    // adopts this array with its present content.
    this->vec(b)->CopyToData(data);

    auto s = this->vec(std::vector<T>());
    // The size is passed because the pointer carries none. The vector takes the array over and
    // clears data, so the test has nothing left to free.
    s->SetDataPtr(&data, "s", static_cast<int64_t>(a.size()));
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(backend_of(*s), this->here());
    EXPECT_EQ(values_of(*s), b);

    T* none = nullptr;
    // A null pointer is accepted together with size 0, and it empties s, which held the values of
    // b until now.
    s->SetDataPtr(&none, "none", 0);
    EXPECT_EQ(s->GetSize(), 0);

    T unused = from_int<T>(5);
    // With size 0 nothing may be copied in either direction, so unused must keep its value, and
    // the host copy accepts a null pointer.
    s->CopyFromData(&unused);
    s->CopyToData(&unused);
    s->CopyToHostData(nullptr);
    EXPECT_EQ(s->GetSize(), 0);
    EXPECT_EQ(unused, from_int<T>(5));
}

TYPED_TEST(local_vector_data, continuous_values_are_host_arrays)
{
    using T = typename TypeParam::value_type;

    const std::vector<T> a = x<T>();
    auto                 v = this->vec(a);

    // Pre-filled with values that the range does not hold, so that an untouched
    // entry cannot pass.
    std::unique_ptr<T[]> part(new T[5]);
    for(size_t i = 0; i < 5; ++i)
    {
        part[i] = unlike(a[3 + i]);
    }
    // The range is half open: 3 to 8 covers the five entries a[3] to a[7], which is the length of
    // part.
    v->GetContinuousValues(3, 8, part.get());
    // Comes before the first read of part, so that the comparison does not depend on the copy
    // having ended when the call returned.
    _velquin_sync();
    EXPECT_EQ(std::vector<T>(part.get(), part.get() + 5), std::vector<T>(a.begin() + 3, a.begin() + 8));

    const std::vector<T> written = from_ints<T>({10, 21, 30, 41});
    // A plain array is needed because std::vector<bool> packs its entries and offers no bool
    // pointer. It has to stay alive until the sync after the call.
    const auto           array   = array_of(written);
    v->SetContinuousValues(6, 10, array.get());
    _velquin_sync();
    std::vector<T> expected = a;
    for(size_t i = 0; i < written.size(); ++i)
    {
        // Entries 6 to 9 change; the rest of a must survive.
        expected[6 + i] = written[i];
    }
    EXPECT_EQ(values_of(*v), expected);

    // Equal bounds give an empty range, for which a null array is accepted and nothing is written.
    v->GetContinuousValues(4, 4, nullptr);
    v->SetContinuousValues(4, 4, nullptr);
    EXPECT_EQ(values_of(*v), expected);
}

// ---------------------------------------------------------------------------
// local_vector_data: index values, permutations and ASCII files

TYPED_TEST(local_vector_data, index_values_are_read_and_written_at_the_indices)
{
    using T = typename TypeParam::value_type;

    const std::vector<T>   a           = x<T>();
    const std::vector<int> index       = {9, 2, 0, 11, 5};
    const std::vector<T>   replacement = from_ints<T>({10, 21, 30, 41, 50});

    auto v      = this->vec(a);
    auto idx    = this->vec(index);
    auto values = this->vec(std::vector<T>(index.size()));

    v->GetIndexValues(*idx, values.get());
    // Entry k of the output is the entry of v at index[k], so the output needs the size of the
    // index vector. The extra parentheses keep the macro from splitting the braced list at its
    // commas.
    EXPECT_EQ(values_of(*values), (std::vector<T>{a[9], a[2], a[0], a[11], a[5]}));

    std::vector<T> set = a;
    for(size_t k = 0; k < index.size(); ++k)
    {
        // No index repeats, so the result does not depend on the order of the writes; the first
        // one puts replacement[0] at entry 9.
        set[index[k]] = replacement[k];
    }
    v->SetIndexValues(*idx, *this->vec(replacement));
    EXPECT_EQ(values_of(*v), set);
}

TYPED_TEST(local_vector_data, permutations_move_entries_forward_and_backward)
{
    using T       = typename TypeParam::value_type;
    using Permute = std::function<void(LocalVector<T>&, const LocalVector<T>&, const LocalVector<int>&)>;

    const std::vector<T>   a    = x<T>();
    // Must hold each of 0 to 11 exactly once, or some entry of forward would never be set.
    const std::vector<int> perm = {4, 0, 11, 7, 1, 3, 10, 2, 6, 9, 5, 8};

    std::vector<T> forward(a.size());
    std::vector<T> backward(a.size());
    for(size_t i = 0; i < a.size(); ++i)
    {
        // Forward sends entry i to perm[i], backward fetches entry i from perm[i]. With perm[0] =
        // 4, forward[4] is a[0] while backward[0] is a[4].
        forward[perm[i]] = a[i];
        backward[i]      = a[perm[i]];
    }
    const std::vector<T> zeros(a.size());

    // The in-place forms ignore src, so that they fit the same signature as the copying forms.
    struct Case
    {
        const char*    name;
        Permute        permute; // on (this, src, permutation)
        std::vector<T> start;   // of this
        std::vector<T> expected;
    };
    const std::vector<Case> cases = {
        {"Permute",
         [](LocalVector<T>& v, const LocalVector<T>&, const LocalVector<int>& p) { v.Permute(p); },
         a,
         forward},
        {"PermuteBackward",
         [](LocalVector<T>& v, const LocalVector<T>&, const LocalVector<int>& p) { v.PermuteBackward(p); },
         a,
         backward},
        {"CopyFromPermute",
         [](LocalVector<T>& v, const LocalVector<T>& src, const LocalVector<int>& p) {
             v.CopyFromPermute(src, p);
         },
         zeros,
         forward},
        {"CopyFromPermuteBackward",
         [](LocalVector<T>& v, const LocalVector<T>& src, const LocalVector<int>& p) {
             v.CopyFromPermuteBackward(src, p);
         },
         zeros,
         backward}};

    auto p = this->vec(perm);
    for(const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The copying forms start from zeros, so a correct result can come from src alone.
        auto v = this->vec(c.start);
        c.permute(*v, *this->vec(a), *p);
        EXPECT_EQ(values_of(*v), c.expected);
    }

    auto e  = this->vec(std::vector<T>());
    auto ep = this->vec(std::vector<int>());
    auto es = this->vec(std::vector<T>());
    for(const Case& c : cases)
    {
        // All four forms run on empty vectors with an empty permutation.
        c.permute(*e, *es, *ep);
    }
    EXPECT_EQ(e->GetSize(), 0);
}

TYPED_TEST(local_vector_data, ascii_files_round_trip_and_keep_the_backend)
{
    using T = typename TypeParam::value_type;

    // Small integers: six significant digits hold every value exactly.
    expect_file_round_trip<T>(
        this->backend(),
        "txt",
        [](const LocalVector<T>& v, const std::string& file) { v.WriteFileASCII(file); },
        [](LocalVector<T>& v, const std::string& file) { v.ReadFileASCII(file); });
}

// ---------------------------------------------------------------------------
// local_vector_data: Check; local_vector_host_access: subscripts

TYPED_TEST(local_vector_data, check_accepts_finite_values_and_rejects_nan_and_infinity)
{
    using T = typename TypeParam::value_type;

    auto              v     = this->vec(from_ints<T>({1, 2, 3}));
    bool              check = false;
    // check is set inside the lambda while the log is captured, so both the result and the
    // fallback message come from a single call.
    const std::string log   = logged([&] { check = v->Check(); });
    EXPECT_TRUE(check);
    expect_host_fallback(log, "Check", this->backend());

    EXPECT_TRUE(logged_check(*this->vec(std::vector<T>())));

    // The integer types and bool have neither NaN nor infinity, so they skip this block.
    if constexpr(std::is_floating_point<T>::value || is_complex<T>::value)
    {
        using R       = real_t<T>;
        const R nan   = std::numeric_limits<R>::quiet_NaN();
        const R inf   = std::numeric_limits<R>::infinity();
        std::vector<T> bad = {T(nan), T(-inf)};
        if constexpr(is_complex<T>::value)
        {
            // The first two values put the bad number in the real part; these put it in the
            // imaginary part beside a finite real part, so testing the real part alone is not
            // enough.
            bad.insert(bad.end(), {T(0, inf), T(0, -inf), T(0, nan)});
        }
        for(const T& value : bad)
        {
            SCOPED_TRACE(testing::Message() << "with " << value);
            // The bad value sits between two finite entries, so looking at the first or last entry
            // would miss it.
            EXPECT_FALSE(logged_check(*this->vec(std::vector<T>{from_int<T>(1), value, from_int<T>(3)})));
        }
    }

    // Same layout with a zero in the middle, which must pass: the rejections above are due to the
    // value and not to its position.
    EXPECT_TRUE(logged_check(*this->vec(std::vector<T>{from_int<T>(1), T(0), from_int<T>(3)})));
}

TYPED_TEST(local_vector_host_access, subscripts_read_and_write_the_entries)
{
    using T = typename TypeParam::value_type;

    const std::vector<T> a = x<T>();
    const std::vector<T> b = y<T>();
    auto                 v = this->vec(a);

    // Reading through a const reference uses the const subscript, while the writing loop below
    // uses the one of the non-const vector.
    const LocalVector<T>& c = *v;
    std::vector<T>        read(a.size());
    for(size_t i = 0; i < a.size(); ++i)
    {
        read[i] = c[i];
    }
    EXPECT_EQ(read, a);

    // The loop runs over b but writes into a vector sized by a, so both must have the same length.
    for(size_t i = 0; i < b.size(); ++i)
    {
        (*v)[i] = b[i];
    }
    EXPECT_EQ(values_of(*v), b);
}
