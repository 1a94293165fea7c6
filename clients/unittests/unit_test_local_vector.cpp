// LocalVector on the host and on the accelerator: data handling, copies, moves,
// raw arrays, index values, permutations, files and Check.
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

TYPED_TEST_SUITE(local_vector_data, all_types, TypedName);
TYPED_TEST_SUITE(local_vector_host_access, all_types_on_the_host, TypedName);

// ---------------------------------------------------------------------------
// local_vector_data: allocation and Info

TYPED_TEST(local_vector_data, allocate_gives_zeros_and_replaces_the_entries)
{
    using T = typename TypeParam::value_type;

    LocalVector<T> v;
    if(this->backend() == Backend::Accelerator)
    {
        v.MoveToAccelerator();
    }
    EXPECT_EQ(v.GetSize(), 0);

    v.Allocate("v", 5);
    EXPECT_EQ(backend_of(v), this->here());
    EXPECT_EQ(values_of(v), std::vector<T>(5, T(0)));

    v.Ones();
    v.Allocate("w", 3);
    EXPECT_EQ(backend_of(v), this->here());
    EXPECT_EQ(values_of(v), std::vector<T>(3, T(0)));

    v.Clear();
    EXPECT_EQ(v.GetSize(), 0);
    EXPECT_EQ(backend_of(v), this->here());

    const LocalVector<T>& c = v;
    EXPECT_EQ(&v.GetInterior(), &v);
    EXPECT_EQ(&c.GetInterior(), &v);
}

TYPED_TEST(local_vector_data, info_names_the_vector_its_size_precision_and_backend)
{
    using T = typename TypeParam::value_type;

    LocalVector<T> v;
    if(this->backend() == Backend::Accelerator)
    {
        v.MoveToAccelerator();
    }
    v.Allocate("my vector", 7);
    const std::string info = logged([&] { v.Info(); });

    const char* current = this->backend() == Backend::Accelerator ? "current=TORQ" : "current=CPU";
    std::vector<std::string> parts = {"name=my vector;", "size=7;", current};
    if constexpr(!is_complex<T>::value)
    {
        parts.push_back("prec=" + std::to_string(8 * sizeof(T)) + "bit;");
    }
    for(const std::string& part : parts)
    {
        EXPECT_NE(info.find(part), std::string::npos) << part << " is not in " << info;
    }
}

// ---------------------------------------------------------------------------
// local_vector_data: fills, copies, ranged copies and clones

TYPED_TEST(local_vector_data, fills_set_every_entry)
{
    using T = typename TypeParam::value_type;

    auto v = this->vec(x<T>());
    v->Zeros();
    EXPECT_EQ(values_of(*v), std::vector<T>(12, T(0)));
    v->Ones();
    EXPECT_EQ(values_of(*v), std::vector<T>(12, T(1)));
    v->SetValues(from_int<T>(-2));
    EXPECT_EQ(values_of(*v), std::vector<T>(12, from_int<T>(-2)));

    auto e = this->vec(std::vector<T>());
    e->Zeros();
    e->Ones();
    e->SetValues(from_int<T>(-2));
    EXPECT_EQ(e->GetSize(), 0);
}

TYPED_TEST(local_vector_data, copies_from_either_backend_keep_the_backend_of_the_copy)
{
    using T    = typename TypeParam::value_type;
    using Copy = std::function<void(LocalVector<T>&, const LocalVector<T>&)>;

    const std::vector<T> a = x<T>();
    const std::vector<T> b = y<T>();

    const std::vector<std::pair<std::string, Copy>> copies = {
        {"CopyFrom", [](LocalVector<T>& dst, const LocalVector<T>& src) { dst.CopyFrom(src); }},
        {"CopyFromAsync",
         [](LocalVector<T>& dst, const LocalVector<T>& src) {
             dst.CopyFromAsync(src);
             dst.Sync();
         }}};

    for(Backend source : available_backends())
    {
        for(const auto& [name, copy] : copies)
        {
            SCOPED_TRACE(name + " from " + backend_name(source));
            auto src = make_local_vector(source, a);

            auto empty = this->vec(std::vector<T>());
            copy(*empty, *src);
            EXPECT_EQ(backend_of(*empty), this->here());
            EXPECT_EQ(values_of(*empty), a);

            auto same_size = this->vec(b);
            copy(*same_size, *src);
            EXPECT_EQ(backend_of(*same_size), this->here());
            EXPECT_EQ(values_of(*same_size), a);
        }
    }
}

TYPED_TEST(local_vector_data, copy_with_offsets_copies_only_the_range)
{
    using T = typename TypeParam::value_type;

    const std::vector<T> a = x<T>();
    const std::vector<T> b = y<T>();

    auto v = this->vec(a);
    v->CopyFrom(*this->vec(b), 4, 2, 5);

    std::vector<T> expected = a;
    for(size_t i = 0; i < 5; ++i)
    {
        expected[2 + i] = b[4 + i];
    }
    EXPECT_EQ(values_of(*v), expected);
}

TYPED_TEST(local_vector_data, clones_take_the_backend_of_the_source)
{
    using T = typename TypeParam::value_type;

    const std::vector<T> a = x<T>();
    const std::vector<T> b = y<T>();

    for(Backend source : available_backends())
    {
        SCOPED_TRACE("from " + backend_name(source));
        auto src = make_local_vector(source, a);

        auto clone = this->vec(std::vector<T>());
        clone->CloneFrom(*src);
        EXPECT_EQ(backend_of(*clone), backend_name(source));
        EXPECT_EQ(values_of(*clone), a);

        auto moved = this->vec(b);
        moved->CloneBackend(*src);
        EXPECT_EQ(backend_of(*moved), backend_name(source));
        EXPECT_EQ(values_of(*moved), b);
    }
}

// ---------------------------------------------------------------------------
// local_vector_data: moves

TYPED_TEST(local_vector_data, moves_keep_the_values)
{
    using T = typename TypeParam::value_type;

    // Moves need both sides, in the host cases too.
    REQUIRE_BACKEND(Backend::Accelerator);

    struct Move
    {
        const char*                            calls;
        std::function<void(LocalVector<T>&)> move;
        Backend                                side;
    };
    // Each pair repeats a move, or asks for the side the vector already has.
    const std::vector<Move> moves = {
        {"Sync, MoveToHost twice",
         [](LocalVector<T>& v) {
             v.Sync();
             v.MoveToHost();
             v.MoveToHost();
         },
         Backend::Host},
        {"MoveToAccelerator twice",
         [](LocalVector<T>& v) {
             v.MoveToAccelerator();
             v.MoveToAccelerator();
         },
         Backend::Accelerator},
        {"MoveToHost, MoveToAcceleratorAsync, Sync",
         [](LocalVector<T>& v) {
             v.MoveToHost();
             v.MoveToAcceleratorAsync();
             v.Sync();
         },
         Backend::Accelerator},
        {"MoveToAcceleratorAsync, Sync on the accelerator",
         [](LocalVector<T>& v) {
             v.MoveToAcceleratorAsync();
             v.Sync();
         },
         Backend::Accelerator}};

    const std::vector<T> a = x<T>();
    auto                 v = this->vec(a);
    for(const Move& m : moves)
    {
        SCOPED_TRACE(m.calls);
        m.move(*v);
        EXPECT_EQ(backend_of(*v), backend_name(m.side));
        EXPECT_EQ(values_of(*v), a);
    }

    LocalVector<T> e;
    e.MoveToAccelerator();
    EXPECT_EQ(backend_of(e), backend_name(Backend::Accelerator));
    e.MoveToHost();
    EXPECT_EQ(backend_of(e), backend_name(Backend::Host));
    EXPECT_EQ(e.GetSize(), 0);
}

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
    u->LeaveDataPtr(&data);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(u->GetSize(), 0);

    auto w = this->vec(std::vector<T>(a.size()));
    w->CopyFromData(data);
    EXPECT_EQ(values_of(*w), a);

    this->vec(b)->CopyToData(data);

    auto s = this->vec(std::vector<T>());
    s->SetDataPtr(&data, "s", static_cast<int64_t>(a.size()));
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(backend_of(*s), this->here());
    EXPECT_EQ(values_of(*s), b);

    T* none = nullptr;
    s->SetDataPtr(&none, "none", 0);
    EXPECT_EQ(s->GetSize(), 0);

    T unused = from_int<T>(5);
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
    v->GetContinuousValues(3, 8, part.get());
    _velquin_sync();
    EXPECT_EQ(std::vector<T>(part.get(), part.get() + 5), std::vector<T>(a.begin() + 3, a.begin() + 8));

    const std::vector<T> written = from_ints<T>({10, 21, 30, 41});
    const auto           array   = array_of(written);
    v->SetContinuousValues(6, 10, array.get());
    _velquin_sync();
    std::vector<T> expected = a;
    for(size_t i = 0; i < written.size(); ++i)
    {
        expected[6 + i] = written[i];
    }
    EXPECT_EQ(values_of(*v), expected);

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
    EXPECT_EQ(values_of(*values), (std::vector<T>{a[9], a[2], a[0], a[11], a[5]}));

    std::vector<T> set = a;
    for(size_t k = 0; k < index.size(); ++k)
    {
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
    const std::vector<int> perm = {4, 0, 11, 7, 1, 3, 10, 2, 6, 9, 5, 8};

    std::vector<T> forward(a.size());
    std::vector<T> backward(a.size());
    for(size_t i = 0; i < a.size(); ++i)
    {
        forward[perm[i]] = a[i];
        backward[i]      = a[perm[i]];
    }
    const std::vector<T> zeros(a.size());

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
        auto v = this->vec(c.start);
        c.permute(*v, *this->vec(a), *p);
        EXPECT_EQ(values_of(*v), c.expected);
    }

    auto e  = this->vec(std::vector<T>());
    auto ep = this->vec(std::vector<int>());
    auto es = this->vec(std::vector<T>());
    for(const Case& c : cases)
    {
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
    const std::string log   = logged([&] { check = v->Check(); });
    EXPECT_TRUE(check);
    expect_host_fallback(log, "Check", this->backend());

    EXPECT_TRUE(logged_check(*this->vec(std::vector<T>())));

    if constexpr(std::is_floating_point<T>::value || is_complex<T>::value)
    {
        using R       = real_t<T>;
        const R nan   = std::numeric_limits<R>::quiet_NaN();
        const R inf   = std::numeric_limits<R>::infinity();
        std::vector<T> bad = {T(nan), T(-inf)};
        if constexpr(is_complex<T>::value)
        {
            bad.insert(bad.end(), {T(0, inf), T(0, -inf), T(0, nan)});
        }
        for(const T& value : bad)
        {
            SCOPED_TRACE(testing::Message() << "with " << value);
            EXPECT_FALSE(logged_check(*this->vec(std::vector<T>{from_int<T>(1), value, from_int<T>(3)})));
        }
    }

    EXPECT_TRUE(logged_check(*this->vec(std::vector<T>{from_int<T>(1), T(0), from_int<T>(3)})));
}

TYPED_TEST(local_vector_host_access, subscripts_read_and_write_the_entries)
{
    using T = typename TypeParam::value_type;

    const std::vector<T> a = x<T>();
    const std::vector<T> b = y<T>();
    auto                 v = this->vec(a);

    const LocalVector<T>& c = *v;
    std::vector<T>        read(a.size());
    for(size_t i = 0; i < a.size(); ++i)
    {
        read[i] = c[i];
    }
    EXPECT_EQ(read, a);

    for(size_t i = 0; i < b.size(); ++i)
    {
        (*v)[i] = b[i];
    }
    EXPECT_EQ(values_of(*v), b);
}
