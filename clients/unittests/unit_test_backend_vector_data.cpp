// backend_vector_data: copies, index operations, fills, raw arrays and Info of
// the backend vectors.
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

// Exercises the storage side of the backend vectors for each value type in data_cases, bool
// included. The tests share no state: each one builds its operands on the case's backend through
// vec(), runs the operation, and compares values_of() with a vector worked out on the host by
// plain loops or std::copy. Asynchronous copies and transfers of continuous values are followed by
// _velquin_sync() before their result is read. The raw array test is the one place where ownership
// moves by hand, from one vector to a bare pointer and on to another vector.
TYPED_TEST_SUITE(backend_vector_data, data_cases, TypedName);

// ---------------------------------------------------------------------------
// backend_vector_data: copies, index operations, fills, raw arrays, Info

TYPED_TEST(backend_vector_data, copies_of_a_vector_onto_itself_keep_the_values)
{
    using T = typename TypeParam::value_type;
    const std::vector<T> a = x<T>();
    const auto           v = this->vec(a);

    v->CopyFrom(*v);
    EXPECT_EQ(values_of(*v), a);
    // Source and destination are the same storage here. The result may be read only once
    // _velquin_sync() has returned, because the asynchronous copy need not be finished before
    // that.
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
    // Permutation and index vectors hold int for every T, so this one serves all the calls below.
    const auto           p = this->vec(std::vector<int>());

    e->Permute(*p);
    e->PermuteBackward(*p);
    e->CopyFromPermute(*f, *p);
    e->CopyFromPermuteBackward(*f, *p);
    EXPECT_EQ(e->GetSize(), 0);

    const auto v = this->vec(a);
    // v has entries but the index vector is empty, so nothing is selected: f must stay empty and v
    // must keep all its values.
    v->GetIndexValues(*p, f.get());
    v->SetIndexValues(*p, *f);
    // For bool the branch is discarded at compile time, so AddIndexValues is not instantiated from
    // this test for that type.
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

    // CopyFrom is called on the destination and CopyTo on the source. The lambdas bring both into
    // the form "fill w from v", so one loop body can check all four.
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
        // Needed for the two asynchronous copies; the synchronous ones pass through the same line.
        _velquin_sync();
        EXPECT_EQ(values_of(*w), a);

        // The second round starts from a vector that already holds y's values, so the copy has to
        // overwrite existing entries instead of filling an empty vector.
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

    // The opposite of the case's backend, which makes every copy below cross between host and
    // accelerator.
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
        // The way back: w now holds b on the other backend, while v still holds a, so finding b in
        // v shows that the entries were really transferred.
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

    // The arguments are source offset, destination offset and count: b[4] to b[8] land in v[2] to
    // v[6], while entries 0, 1 and 7 to 11 keep the values of a.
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
        // Forward scatters and backward gathers. With perm[0] = 4, forward[4] gets a[0], whereas
        // backward[0] gets a[4]. Since perm holds each index from 0 to 11 exactly once, the
        // scatter leaves no entry of forward unwritten.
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

    // The out-of-place variants write into a vector that already has the source's size, and must
    // give the same result as the in-place calls.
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
    // The indices are unsorted but distinct, so the outcome of the later write does not depend on
    // the order in which entries are stored.
    const std::vector<int> index = {9, 2, 0, 11, 5};
    const std::vector<T>   b     = from_ints<T>({10, 21, 30, 41, 50});

    const auto v      = this->vec(a);
    const auto values = this->vec(std::vector<T>(index.size()));
    // A gather in the order of the index vector: values[k] becomes v[index[k]], so the first
    // result is a[9] and not the entry with the lowest index.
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
    // A plain array is used because std::vector<bool> packs its entries and cannot supply a bool
    // pointer.
    std::unique_ptr<T[]> part(new T[read.size()]);
    for(size_t i = 0; i < read.size(); ++i)
    {
        part[i] = unlike(read[i]);
    }
    // The range is half open: 3 to 8 reads the five entries 3, 4, 5, 6 and 7.
    v->GetContinuousValues(3, 8, part.get());
    _velquin_sync();
    EXPECT_EQ(vector_of(part.get(), 5), std::vector<T>(a.begin() + 3, a.begin() + 8));

    const std::vector<T> b = from_ints<T>({10, 21, 30, 41});
    // Entries 6 to 9 take the four values of b; the entries before and after that range must stay
    // as they were.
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
    // Ownership passes to the bare pointer and v is left empty. Until SetDataPtr below, no vector
    // will free this array.
    v->LeaveDataPtr(&data);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(v->GetSize(), 0);

    const auto w = this->vec(std::vector<T>(a.size()));
    w->CopyFromData(data);
    EXPECT_EQ(values_of(*w), a);

    // The array still has room for a.size() entries, so b must not be longer than a.
    this->vec(b)->CopyToData(data);

    // From here on u owns the array.
    const auto u = this->vec(std::vector<T>());
    // A bare pointer carries no length, so the number of entries is passed along with it.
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

    // The output of Info is collected while the lambda runs and only searched for the class name,
    // so the rest of its wording may change freely.
    const std::string info = logged([&] { v->Info(); });
    const std::string name
        = TypeParam::backend == Backend::Host ? "HostVector" : "TORQAcceleratorVector";
    EXPECT_NE(info.find(name), std::string::npos) << info;
}
