// Fixtures, case lists and helpers of the LocalVector suites.
#pragma once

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

namespace velquin_unit
{
using velquin::LocalVector;

// Frame shared by every LocalVector suite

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

// The host fall-back warning of the operation must be in log exactly on the accelerator.
inline void expect_host_fallback(const std::string& log, const std::string& operation, Backend b)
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
inline void expect_async_move_to_host(Backend start)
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
} // namespace velquin_unit
