// LocalVector on the host and on the accelerator: data handling, moves, files,
// updates, reductions, sorting, random values and coarse mappings.
#include "unit_test_common.hpp"
#include "unit_test_local.hpp"
#include "unit_test_types.hpp"
#include "unit_test_vector_data.hpp"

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

namespace
{
// ---------------------------------------------------------------------------
// Frame shared by every suite of this file

template <typename P>
class LocalVectorTest : public TypedBackendTest<P>
{
protected:
    static Backend backend()
    {
        return P::backend;
    }

    // What backend_of() yields for an object on the case's backend.
    static std::string here()
    {
        return backend_name(backend());
    }

    template <typename V>
    static std::unique_ptr<LocalVector<V>> vec(const std::vector<V>& values)
    {
        return make_local_vector(backend(), values);
    }
};

// Host first, then the accelerator when this run can use one.
std::vector<Backend> available_backends()
{
    std::vector<Backend> backends = {Backend::Host};
    if(available(Backend::Accelerator))
    {
        backends.push_back(Backend::Accelerator);
    }
    return backends;
}

// The host fall-back warning of the operation must be in log exactly on the accelerator.
void expect_host_fallback(const std::string& log, const std::string& operation, Backend b)
{
    const std::string warning = "*** warning: LocalVector::" + operation + "() is performed on the host";
    const bool        warned  = log.find(warning) != std::string::npos;
    EXPECT_EQ(warned, b == Backend::Accelerator) << operation << " logged:\n" << log;
}

// Check() with whatever it prints dropped.
template <typename T>
bool logged_check(const LocalVector<T>& v)
{
    bool result = false;
    logged([&] { result = v.Check(); });
    return result;
}

// A value that differs from v, to pre-fill buffers that the library must overwrite.
template <typename T>
T unlike(const T& v)
{
    if constexpr(std::is_same<T, bool>::value)
    {
        return !v;
    }
    else
    {
        return v + T(1);
    }
}

// Writes a on b, checks that the file exists, reads it back into a vector of
// another size on b and expects the values, the side and the file's name.
template <typename T>
void expect_file_round_trip(Backend                                                        b,
                            const std::string&                                             extension,
                            const std::function<void(const LocalVector<T>&, const std::string&)>& write,
                            const std::function<void(LocalVector<T>&, const std::string&)>&       read)
{
    const std::string    file = temp_file(extension);
    const std::vector<T> a    = x<T>();

    logged([&] { write(*make_local_vector(b, a), file); });
    ASSERT_TRUE(std::ifstream(file).good()) << file << " was not written";

    auto v = make_local_vector(b, from_ints<T>({1, 2, 3}));
    logged([&] { read(*v, file); });

    EXPECT_EQ(backend_of(*v), backend_name(b));
    EXPECT_EQ(values_of(*v), a);
    const std::string info = logged([&] { v->Info(); });
    EXPECT_NE(info.find("name=" + file + ";"), std::string::npos) << info;

    std::remove(file.c_str());
}

// Fills a vector of n zeros on b, then a second one with the same call, which
// must give the same values bit for bit, and an empty one, which must stay
// empty. Returns the values of the first fill.
template <typename T>
std::vector<T> drawn(Backend b, size_t n, const std::function<void(LocalVector<T>&)>& fill)
{
    auto v = make_local_vector(b, std::vector<T>(n));
    fill(*v);
    const std::vector<T> values = values_of(*v);

    auto again = make_local_vector(b, std::vector<T>(n));
    fill(*again);
    EXPECT_EQ(values_of(*again), values) << "the same seed gives other values";

    auto e = make_local_vector(b, std::vector<T>());
    fill(*e);
    EXPECT_EQ(e->GetSize(), 0);
    return values;
}

// An asynchronous move to the host of a vector that starts on start, then Sync:
// the vector ends on the host with its values.
void expect_async_move_to_host(Backend start)
{
    const std::vector<double> a = x<double>();
    auto                      v = make_local_vector(start, a);
    v->MoveToHostAsync();
    v->Sync();
    EXPECT_EQ(backend_of(*v), backend_name(Backend::Host));
    EXPECT_EQ(values_of(*v), a);
}

// ---------------------------------------------------------------------------
// Suites and their cases

template <typename P>
class local_vector_data : public LocalVectorTest<P>
{
};
template <typename P>
class local_vector_host_access : public LocalVectorTest<P>
{
};
template <typename P>
class local_vector : public LocalVectorTest<P>
{
};
template <typename P>
class local_vector_blas : public LocalVectorTest<P>
{
};
template <typename P>
class local_vector_norm : public LocalVectorTest<P>
{
};
template <typename P>
class local_vector_abs : public LocalVectorTest<P>
{
};
template <typename P>
class local_vector_power : public LocalVectorTest<P>
{
};
template <typename P>
class local_vector_sort : public LocalVectorTest<P>
{
};
template <typename P>
class local_vector_random : public LocalVectorTest<P>
{
};
template <typename P>
class local_vector_random_integers : public LocalVectorTest<P>
{
};
template <typename P>
class local_vector_binary_files : public LocalVectorTest<P>
{
};
template <typename P>
class local_vector_precision : public LocalVectorTest<P>
{
};
template <typename P>
class local_vector_coarse : public LocalVectorTest<P>
{
};

using all_types = testing::Types<VQ_HA(float),
                                 VQ_HA(double),
                                 VQ_HA(std::complex<float>),
                                 VQ_HA(std::complex<double>),
                                 VQ_HA(int),
                                 VQ_HA(int64_t),
                                 VQ_HA(bool)>;
using all_types_on_the_host = testing::Types<VQ_H(float),
                                             VQ_H(double),
                                             VQ_H(std::complex<float>),
                                             VQ_H(std::complex<double>),
                                             VQ_H(int),
                                             VQ_H(int64_t),
                                             VQ_H(bool)>;
using numeric_types         = testing::Types<VQ_HA(float),
                                     VQ_HA(double),
                                     VQ_HA(std::complex<float>),
                                     VQ_HA(std::complex<double>),
                                     VQ_HA(int),
                                     VQ_HA(int64_t)>;
// The accelerator leaves these operations undefined for the integer types.
using floating_types_and_host_integers = testing::Types<VQ_HA(float),
                                                        VQ_HA(double),
                                                        VQ_HA(std::complex<float>),
                                                        VQ_HA(std::complex<double>),
                                                        VQ_H(int),
                                                        VQ_H(int64_t)>;
using floating_types
    = testing::Types<VQ_HA(float), VQ_HA(double), VQ_HA(std::complex<float>), VQ_HA(std::complex<double>)>;
// int Power and complex Power are host only.
using power_types = testing::Types<VQ_HA(float),
                                   VQ_HA(double),
                                   VQ_HA(int64_t),
                                   VQ_H(int),
                                   VQ_H(std::complex<float>),
                                   VQ_H(std::complex<double>)>;
using sortable_types
    = testing::Types<VQ_HA(float), VQ_HA(double), VQ_HA(int), VQ_HA(int64_t), VQ_HA(bool)>;
using integer_types     = testing::Types<VQ_H(int), VQ_H(int64_t)>;
using file_types        = testing::Types<VQ_HA(float), VQ_HA(double), VQ_HA(int), VQ_HA(int64_t)>;
using real_types        = testing::Types<VQ_HA(float), VQ_HA(double)>;
using coarse_map_types  = testing::Types<VQ_HA(int)>;
} // namespace

TYPED_TEST_SUITE(local_vector_data, all_types, TypedName);
TYPED_TEST_SUITE(local_vector_host_access, all_types_on_the_host, TypedName);
TYPED_TEST_SUITE(local_vector, numeric_types, TypedName);
TYPED_TEST_SUITE(local_vector_blas, floating_types_and_host_integers, TypedName);
TYPED_TEST_SUITE(local_vector_norm, floating_types, TypedName);
TYPED_TEST_SUITE(local_vector_abs, floating_types_and_host_integers, TypedName);
TYPED_TEST_SUITE(local_vector_power, power_types, TypedName);
TYPED_TEST_SUITE(local_vector_sort, sortable_types, TypedName);
TYPED_TEST_SUITE(local_vector_random, floating_types, TypedName);
TYPED_TEST_SUITE(local_vector_random_integers, integer_types, TypedName);
TYPED_TEST_SUITE(local_vector_binary_files, file_types, TypedName);
TYPED_TEST_SUITE(local_vector_precision, real_types, TypedName);
TYPED_TEST_SUITE(local_vector_coarse, coarse_map_types, TypedName);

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

// ---------------------------------------------------------------------------
// local_vector: entrywise and ranged updates

TYPED_TEST(local_vector, updates_combine_the_vectors_entrywise)
{
    using T      = typename TypeParam::value_type;
    using Vec = LocalVector<T>;

    const std::vector<T> a     = x<T>();
    const std::vector<T> b     = y<T>();
    const std::vector<T> c     = elementwise(a, b, [](T p, T q) { return p - q; });
    const T              alpha = from_int<T>(3);
    const T              beta  = from_int<T>(-2);
    const T              gamma = from_int<T>(-1);

    std::vector<T> expected(a.size());
    for(size_t i = 0; i < a.size(); ++i)
    {
        expected[i] = alpha * a[i] + beta * b[i] + gamma * c[i];
    }

    struct Update
    {
        const char*                                              name;
        std::function<void(Vec& v, const Vec& w, const Vec& u)> apply;
        std::vector<T>                                           reference; // v from a, w from b, u from c
    };
    const std::vector<Update> updates = {
        {"AddScale",
         [&](Vec& v, const Vec& w, const Vec&) { v.AddScale(w, alpha); },
         elementwise(a, b, [&](T p, T q) { return p + alpha * q; })},
        {"ScaleAdd",
         [&](Vec& v, const Vec& w, const Vec&) { v.ScaleAdd(alpha, w); },
         elementwise(a, b, [&](T p, T q) { return alpha * p + q; })},
        {"ScaleAddScale",
         [&](Vec& v, const Vec& w, const Vec&) { v.ScaleAddScale(alpha, w, beta); },
         elementwise(a, b, [&](T p, T q) { return alpha * p + beta * q; })},
        {"ScaleAdd2",
         [&](Vec& v, const Vec& w, const Vec& u) { v.ScaleAdd2(alpha, w, beta, u, gamma); },
         expected},
        {"PointWiseMult(x)",
         [](Vec& v, const Vec& w, const Vec&) { v.PointWiseMult(w); },
         elementwise(a, b, [](T p, T q) { return p * q; })},
        {"PointWiseMult(x, y)",
         [](Vec& v, const Vec& w, const Vec& u) { v.PointWiseMult(w, u); },
         elementwise(b, c, [](T p, T q) { return p * q; })}};

    for(const Update& update : updates)
    {
        SCOPED_TRACE(update.name);
        auto v = this->vec(a);
        auto w = this->vec(b);
        auto u = this->vec(c);
        update.apply(*v, *w, *u);
        EXPECT_EQ(values_of(*v), update.reference);
    }

    // Every update accepts empty operands, also one empty vector as both.
    auto e = this->vec(std::vector<T>());
    auto f = this->vec(std::vector<T>());
    for(const Update& update : updates)
    {
        update.apply(*e, *f, *f);
    }
    EXPECT_EQ(e->GetSize(), 0);
}

TYPED_TEST(local_vector, scale_add_scale_with_offsets_updates_only_the_range)
{
    using T = typename TypeParam::value_type;

    const std::vector<T> a     = x<T>();
    const std::vector<T> b     = y<T>();
    const T              alpha = from_int<T>(3);
    const T              beta  = from_int<T>(-2);

    auto v = this->vec(a);
    auto w = this->vec(b);
    v->ScaleAddScale(alpha, *w, beta, 4, 2, 5);

    std::vector<T> expected = a;
    for(size_t i = 0; i < 5; ++i)
    {
        expected[2 + i] = alpha * a[2 + i] + beta * b[4 + i];
    }
    EXPECT_EQ(values_of(*v), expected);
}

// ---------------------------------------------------------------------------
// local_vector: reduction, scans, restriction and prolongation

TYPED_TEST(local_vector, reduce_and_scans_sum_the_entries)
{
    using T = typename TypeParam::value_type;

    const std::vector<T> a = x<T>();
    std::vector<T>       inclusive(a.size());
    std::vector<T>       exclusive(a.size());
    T                    sum = T(0);
    for(size_t i = 0; i < a.size(); ++i)
    {
        exclusive[i] = sum;
        sum          = sum + a[i];
        inclusive[i] = sum;
    }

    EXPECT_EQ(this->vec(a)->Reduce(), sum);
    EXPECT_EQ(this->vec(std::vector<T>())->Reduce(), T(0));

    struct Scan
    {
        const char*                          name;
        std::vector<T>                       start;
        std::function<T(LocalVector<T>& v)> scan;
        std::vector<T>                       expected;
    };
    // The two-operand forms start from a filler that must not enter the result.
    const std::vector<T>    filler(a.size(), from_int<T>(7));
    const std::vector<Scan> scans = {
        {"InclusiveSum(vec)",
         filler,
         [&](LocalVector<T>& v) { return v.InclusiveSum(*this->vec(a)); },
         inclusive},
        {"ExclusiveSum(vec)",
         filler,
         [&](LocalVector<T>& v) { return v.ExclusiveSum(*this->vec(a)); },
         exclusive},
        {"InclusiveSum()", a, [](LocalVector<T>& v) { return v.InclusiveSum(); }, inclusive},
        {"ExclusiveSum()", a, [](LocalVector<T>& v) { return v.ExclusiveSum(); }, exclusive}};

    for(const Scan& s : scans)
    {
        SCOPED_TRACE(s.name);
        auto v = this->vec(s.start);
        // The result is the last entry of the scan: for the exclusive scan the
        // sum of all entries but the last.
        EXPECT_EQ(s.scan(*v), s.expected.back());
        EXPECT_EQ(values_of(*v), s.expected);
    }
}

TYPED_TEST(local_vector, restriction_sums_and_prolongation_copies_back)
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
    std::vector<T> prolonged(fine.size(), T(0));
    for(size_t i = 0; i < fine.size(); ++i)
    {
        if(map[i] >= 0)
        {
            prolonged[i] = coarse[map[i]];
        }
    }

    // The outputs start from a filler, so that kept or added old content shows.
    auto m = this->vec(map);
    auto c = this->vec(std::vector<T>(coarse.size(), from_int<T>(7)));
    auto f = this->vec(fine);

    std::string log = logged([&] { c->Restriction(*f, *m); });
    EXPECT_EQ(backend_of(*c), this->here());
    EXPECT_EQ(values_of(*c), coarse);
    expect_host_fallback(log, "Restriction", this->backend());

    auto p = this->vec(std::vector<T>(fine.size(), from_int<T>(7)));
    log    = logged([&] { p->Prolongation(*c, *m); });
    EXPECT_EQ(backend_of(*p), this->here());
    EXPECT_EQ(values_of(*p), prolonged);
    expect_host_fallback(log, "Prolongation", this->backend());

    auto e  = this->vec(std::vector<T>());
    auto em = this->vec(std::vector<int>());
    e->Restriction(*this->vec(std::vector<T>()), *em);
    e->Prolongation(*this->vec(std::vector<T>()), *em);
    EXPECT_EQ(e->GetSize(), 0);
}

// ---------------------------------------------------------------------------
// local_vector: index adds; local_vector_blas, _norm, _abs

TYPED_TEST(local_vector, add_index_values_adds_at_the_indices)
{
    using T = typename TypeParam::value_type;

    const std::vector<T>   a         = x<T>();
    const std::vector<int> positions = {9, 2, 0, 11, 5};
    const std::vector<T>   values    = from_ints<T>({10, 20, 30, 40, 50});

    std::vector<T> add = a;
    for(size_t k = 0; k < positions.size(); ++k)
    {
        add[positions[k]] += values[k];
    }

    auto v = this->vec(a);
    v->AddIndexValues(*this->vec(positions), *this->vec(values));
    EXPECT_EQ(values_of(*v), add);
}

TYPED_TEST(local_vector_blas, scale_multiplies_every_entry)
{
    using T = typename TypeParam::value_type;

    const std::vector<T> a     = x<T>();
    const T              alpha = from_int<T>(3);

    auto v = this->vec(a);
    v->Scale(alpha);
    EXPECT_EQ(values_of(*v), elementwise(a, a, [&](T p, T) { return p * alpha; }));

    auto e = this->vec(std::vector<T>());
    e->Scale(alpha);
    EXPECT_EQ(e->GetSize(), 0);
}

TYPED_TEST(local_vector_blas, dot_conjugates_this_vector_and_dot_non_conj_does_not)
{
    using T = typename TypeParam::value_type;

    const std::vector<T> a = x<T>();
    const std::vector<T> b = y<T>();

    T dot          = T(0);
    T dot_non_conj = T(0);
    for(size_t i = 0; i < a.size(); ++i)
    {
        dot += conj_of(a[i]) * b[i];
        dot_non_conj += a[i] * b[i];
    }

    auto v = this->vec(a);
    auto w = this->vec(b);
    EXPECT_EQ(v->Dot(*w), dot);
    EXPECT_EQ(v->DotNonConj(*w), dot_non_conj);

    auto e = this->vec(std::vector<T>());
    auto f = this->vec(std::vector<T>());
    EXPECT_EQ(e->Dot(*f), T(0));
    EXPECT_EQ(e->DotNonConj(*f), T(0));
}

TYPED_TEST(local_vector_norm, norm_is_the_euclidean_norm)
{
    using T = typename TypeParam::value_type;

    double squares = 0.0;
    for(const T& value : x<T>())
    {
        squares += std::norm(std::complex<double>(value));
    }
    expect_near(this->vec(x<T>())->Norm(), T(std::sqrt(squares)), tol<T>());
    EXPECT_EQ(this->vec(std::vector<T>())->Norm(), T(0));
}

TYPED_TEST(local_vector_abs, asum_sums_the_magnitudes)
{
    using T = typename TypeParam::value_type;

    const std::vector<T> a    = x<T>();
    const T              asum = this->vec(a)->Asum();
    EXPECT_EQ(this->vec(std::vector<T>())->Asum(), T(0));

    if constexpr(is_complex<T>::value)
    {
        // Moduli, not the absolute values of both parts.
        double reference = 0.0;
        for(const T& value : a)
        {
            reference += std::abs(std::complex<double>(value));
        }
        EXPECT_EQ(asum.imag(), typename T::value_type(0));
        expect_near(asum, T(reference), tol<T>());
    }
    else
    {
        T reference = T(0);
        for(const T& value : a)
        {
            reference += magnitude(value);
        }
        EXPECT_EQ(asum, reference);
    }
}

// ---------------------------------------------------------------------------
// local_vector_abs: amax; local_vector_power; local_vector_sort

TYPED_TEST(local_vector_abs, amax_returns_the_index_and_the_largest_magnitude)
{
    using T = typename TypeParam::value_type;

    T value = from_int<T>(5);
    EXPECT_EQ(this->vec(std::vector<T>())->Amax(value), -1);
    EXPECT_EQ(value, T(0));

    // First, middle (over the largest entry of x) and last position; the
    // negative sign makes the largest magnitude the smallest value.
    for(int position : {0, 5, 11})
    {
        for(int sign : {1, -1})
        {
            SCOPED_TRACE("at " + std::to_string(position) + " with sign " + std::to_string(sign));
            std::vector<T> a = x<T>();
            a[position]      = from_int<T>(20 * sign);

            T found = T(0);
            EXPECT_EQ(this->vec(a)->Amax(found), position);
            expect_near(found, magnitude(a[position]), tol<T>());
        }
    }
}

TYPED_TEST(local_vector_power, power_raises_every_entry)
{
    using T = typename TypeParam::value_type;

    // Integers: 2 squares and 3 cubes exactly. The other types: 0.5 of exact
    // squares gives the roots back (the principal ones for the complex types),
    // then 3 cubes them.
    const auto     times = [](T p, T q) { return p * q; };
    std::vector<T> input;
    std::vector<T> after_first;
    double         first = 0.5;
    if constexpr(std::is_integral<T>::value)
    {
        input       = from_ints<T>({1, -2, 3, 0, 5});
        after_first = elementwise(input, input, times);
        first       = 2.0;
    }
    else
    {
        if constexpr(is_complex<T>::value)
        {
            after_first = {T(3, 4), T(2, 1), T(1, 1), T(0, 2)};
        }
        else
        {
            after_first = {T(1), T(2), T(3), T(4), T(0.5)};
        }
        input = elementwise(after_first, after_first, times);
    }
    const std::vector<T> after_cube = elementwise(after_first, after_first, [](T p, T) { return p * p * p; });

    auto v = this->vec(input);
    v->Power(first);
    if constexpr(std::is_integral<T>::value)
    {
        EXPECT_EQ(values_of(*v), after_first);
        v->Power(3.0);
        EXPECT_EQ(values_of(*v), after_cube);
    }
    else
    {
        expect_near(values_of(*v), after_first);
        v->Power(3.0);
        expect_near(values_of(*v), after_cube);
    }

    auto e = this->vec(std::vector<T>());
    e->Power(2.0);
    EXPECT_EQ(e->GetSize(), 0);
}

TYPED_TEST(local_vector_sort, sort_orders_the_values_and_returns_the_permutation)
{
    using T = typename TypeParam::value_type;

    // Halves of the integers for the floating types, so that not every value is whole.
    const std::vector<T> a = [] {
        std::vector<T> values;
        for(int k : {6, -2, 8, 3, -10, 18, 4, -12, 11, 0})
        {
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
    const T   tail = T(7);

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
    v->Sort(out.get(), nullptr);
    EXPECT_EQ(values_of(*out), expected);

    auto perm = this->vec(std::vector<int>(n + 1, -1));
    out       = this->vec(std::vector<T>(n + 1, tail));
    v->Sort(out.get(), perm.get());
    EXPECT_EQ(values_of(*out), expected);

    const std::vector<int> permutation = values_of(*perm);
    std::vector<int>       p           = permutation;
    EXPECT_EQ(p.back(), -1);
    p.pop_back();
    for(int i = 0; i < n; ++i)
    {
        if(p[i] < 0 || p[i] >= n)
        {
            ADD_FAILURE() << "at " << i << ": " << p[i] << " is not a position of the vector";
            continue;
        }
        EXPECT_EQ(a[p[i]], sorted_values[i]) << "at " << i;
    }
    // Equal values may come in any order, but every position exactly once.
    std::sort(p.begin(), p.end());
    EXPECT_EQ(p, identity);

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

    double min = 3.0;
    double max = -2.0;
    for(const T& value : values)
    {
        const double r = std::real(value);
        min            = std::min(min, r);
        max            = std::max(max, r);
    }
    EXPECT_GE(min, -2.0);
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
    EXPECT_NEAR(mean, 3.0, 0.2);

    // The third argument is the deviation: read as a variance it would give 1.414.
    double squares = 0.0;
    for(const T& value : values)
    {
        squares += (std::real(value) - mean) * (std::real(value) - mean);
    }
    EXPECT_NEAR(std::sqrt(squares / (n - 1)), 2.0, 0.15);
}

TYPED_TEST(local_vector_random_integers, uniform_integers_cover_the_range)
{
    using T = typename TypeParam::value_type;

    std::vector<T> values
        = drawn<T>(this->backend(), 1000, [](LocalVector<T>& v) { v.SetRandomUniform(1234, T(0), T(10)); });

    ASSERT_FALSE(values.empty());
    EXPECT_GE(*std::min_element(values.begin(), values.end()), 0);
    EXPECT_LE(*std::max_element(values.begin(), values.end()), 10);
    // Both ends included: every one of 0 to 10 occurs.
    std::sort(values.begin(), values.end());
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
        expected.push_back(static_cast<T>(value));
    }

    const auto copy = [&](LocalVector<T>& dst) {
        auto src = this->vec(a);
        if constexpr(std::is_same<T, double>::value)
        {
            dst.CopyFromFloat(*src);
        }
        else
        {
            dst.CopyFromDouble(*src);
        }
    };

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
const std::vector<int> coarse_index      = {5, 0, 2, 4, 6, 1, 3};
} // namespace

TYPED_TEST(local_vector_coarse, extract_coarse_mapping_numbers_the_aggregates)
{
    auto             aggregates = this->vec(coarse_aggregates);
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
        std::signal(SIGABRT, exit_on_abort);
        statement();
    };

    LocalVector<double> e;
    double*             null = nullptr;
    EXPECT_EXIT(violation([&] { e.Allocate("v", -1); }), testing::ExitedWithCode(1), "size >= 0");
    EXPECT_EXIT(
        violation([&] { e.SetDataPtr(&null, "v", 3); }), testing::ExitedWithCode(1), "\\*ptr != NULL");

    auto a = make_local_vector(Backend::Host, std::vector<double>(4, 1.0));
    auto b = make_local_vector(Backend::Host, std::vector<double>(3, 1.0));
    auto c = make_local_vector(Backend::Host, std::vector<double>(4, 2.0));
    EXPECT_EXIT(violation([&] { a->Dot(*b); }), testing::ExitedWithCode(1), "x.GetSize");
    EXPECT_EXIT(violation([&] { (*a)[4]; }), testing::ExitedWithCode(1), "i < vector_host_->size_");
    EXPECT_EXIT(violation([&] {
                    a->CopyFromAsync(*c);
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
        EXPECT_EXIT(violation([&] { (*d)[0]; }), testing::ExitedWithCode(1), "vector_host_ != NULL");
    }
}
