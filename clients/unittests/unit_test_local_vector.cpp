// LocalVector on the host and on the accelerator: data handling, copies,
// clones and moves.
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

// ---------------------------------------------------------------------------
// local_vector_data: allocation and Info

TYPED_TEST(local_vector_data, allocate_gives_zeros_and_replaces_the_entries)
{
    using T = typename TypeParam::value_type;

    LocalVector<T> v;
    if(this->backend() == Backend::Accelerator)
    {
        // The empty vector is moved first, so that Allocate has to take its memory on the backend
        // the vector is on.
        v.MoveToAccelerator();
    }
    EXPECT_EQ(v.GetSize(), 0);

    v.Allocate("v", 5);
    EXPECT_EQ(backend_of(v), this->here());
    EXPECT_EQ(values_of(v), std::vector<T>(5, T(0)));

    // Ones make leftovers visible: if the second Allocate kept the old memory without clearing it,
    // the three entries would read 1.
    v.Ones();
    v.Allocate("w", 3);
    EXPECT_EQ(backend_of(v), this->here());
    EXPECT_EQ(values_of(v), std::vector<T>(3, T(0)));

    v.Clear();
    EXPECT_EQ(v.GetSize(), 0);
    // Clear drops the entries but not the placement, so the vector is still on its backend.
    EXPECT_EQ(backend_of(v), this->here());

    const LocalVector<T>& c = v;
    // A local vector is its own interior. The addresses are compared, for the mutable and the
    // const overload, to rule out a copy.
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
        // The width is that of the value type, so float gives 8 * 4 = 32 and the text prec=32bit;.
        // Complex types are left out, since their size covers two parts.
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
    // The three fills write different values in turn, so one that did nothing would leave the
    // result of the one before and fail.
    v->Zeros();
    EXPECT_EQ(values_of(*v), std::vector<T>(12, T(0)));
    v->Ones();
    EXPECT_EQ(values_of(*v), std::vector<T>(12, T(1)));
    v->SetValues(from_int<T>(-2));
    EXPECT_EQ(values_of(*v), std::vector<T>(12, from_int<T>(-2)));

    // Fills of a vector without entries have to be accepted and leave its size at 0.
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
             // The asynchronous copy may still be running when the call returns, so Sync has to
             // come before the values are read.
             dst.Sync();
         }}};

    // Without an accelerator the list of backends is shorter and the copies across backends are
    // left out.
    for(Backend source : available_backends())
    {
        for(const auto& [name, copy] : copies)
        {
            SCOPED_TRACE(name + " from " + backend_name(source));
            auto src = make_local_vector(source, a);

            // An empty target has to take over the size of the source but not its backend.
            auto empty = this->vec(std::vector<T>());
            copy(*empty, *src);
            EXPECT_EQ(backend_of(*empty), this->here());
            EXPECT_EQ(values_of(*empty), a);

            // A target of the same size starts with other values, so each entry has to be
            // overwritten.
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
    // Entries 4 to 8 of the source go to places 2 to 6, and places 0, 1 and 7 to 11 keep their old
    // values. The two offsets differ, so exchanging them would be noticed.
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
        // CloneFrom brings over both values and backend, unlike CopyFrom, which leaves the target
        // where it is.
        clone->CloneFrom(*src);
        EXPECT_EQ(backend_of(*clone), backend_name(source));
        EXPECT_EQ(values_of(*clone), a);

        auto moved = this->vec(b);
        // CloneBackend takes the placement alone: the vector moves to the backend of the source
        // and keeps its own values b.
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
        // The backend the vector has to be on after the calls.
        Backend                                side;
    };
    // Each pair repeats a move, or asks for the side the vector already has.
    const std::vector<Move> moves = {
        {"Sync, MoveToHost twice",
         [](LocalVector<T>& v) {
             // No asynchronous move is pending at this point, so Sync has nothing to wait for and
             // must leave the vector as it is.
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
             // The entry before leaves the vector on the accelerator. Going back to the host first
             // gives the asynchronous move a real transfer to make.
             v.MoveToHost();
             v.MoveToAcceleratorAsync();
             v.Sync();
         },
         Backend::Accelerator},
        {"MoveToAcceleratorAsync, Sync on the accelerator",
         [](LocalVector<T>& v) {
             // The vector is already on the accelerator here, so the asynchronous move has nothing
             // to transfer.
             v.MoveToAcceleratorAsync();
             v.Sync();
         },
         Backend::Accelerator}};

    const std::vector<T> a = x<T>();
    // One vector goes through all the moves, so each entry starts on the side where the one before
    // ended. Changing the order of the list changes what the entries test.
    auto                 v = this->vec(a);
    for(const Move& m : moves)
    {
        SCOPED_TRACE(m.calls);
        m.move(*v);
        EXPECT_EQ(backend_of(*v), backend_name(m.side));
        EXPECT_EQ(values_of(*v), a);
    }

    // An empty vector has no data to transfer, but its backend still has to change with each move.
    LocalVector<T> e;
    e.MoveToAccelerator();
    EXPECT_EQ(backend_of(e), backend_name(Backend::Accelerator));
    e.MoveToHost();
    EXPECT_EQ(backend_of(e), backend_name(Backend::Host));
    EXPECT_EQ(e.GetSize(), 0);
}
