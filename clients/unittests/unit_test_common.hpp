// The test kit shared by both test programs: backends and typed cases, the
// accelerator requirement, death-test and child-process helpers, temporary
// files, the platform-state guard, output capture, backend vectors built from
// kit values and read back, and the numerical comparisons.
#pragma once

#include "base/backend_manager.hpp"
#include "base/base_vector.hpp"
#include "base/host/host_vector.hpp"
#include "torq_runtime.hpp"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sched.h>
#include <string>
#include <tuple>
#include <type_traits>
#include <unistd.h>
#include <vector>

namespace velquin_unit
{
using velquin::Velquin_Backend_Descriptor;

// Checks of known library defects run only when this is exactly "1".
inline bool run_known_bugs()
{
    const char* value = std::getenv("VELQUIN_UNIT_TEST_RUN_KNOWN_BUGS");
    if(value == nullptr)
    {
        return false;
    }
    return std::string(value) == "1";
}

enum class Backend : int32_t
{
    Host        = 0,
    Accelerator = 1
};

struct Format
{
    unsigned int id;
    int          blockdim;
};

inline std::string backend_name(Backend b)
{
    return b == Backend::Host ? "Host" : "Accelerator";
}

inline const Velquin_Backend_Descriptor& descriptor()
{
    return *velquin::_get_backend_descriptor();
}

inline bool available(Backend b)
{
    return b == Backend::Host ? true : velquin::_velquin_available_accelerator();
}

// Host first, then the accelerator when this run can use one.
inline std::vector<Backend> available_backends()
{
    std::vector<Backend> backends = {Backend::Host};
    if(available(Backend::Accelerator))
    {
        backends.push_back(Backend::Accelerator);
    }
    return backends;
}

inline bool torq_device_present()
{
    int count = 0;
    return torqGetDeviceCount(&count) == torqSuccess && count > 0;
}

// Skips (no device) or fails (device, but the platform did not start it) the
// enclosing function when the backend is not usable.
#define REQUIRE_BACKEND(b)                                                              \
    do                                                                                  \
    {                                                                                   \
        if(!velquin_unit::available(b))                                                 \
        {                                                                               \
            if(velquin_unit::torq_device_present())                                     \
            {                                                                           \
                FAIL() << "a TORQ device is present, but the accelerator is not initialized"; \
            }                                                                           \
            else                                                                        \
            {                                                                           \
                GTEST_SKIP() << "no accelerator available";                             \
            }                                                                           \
        }                                                                               \
    } while(false)

template <typename T>
struct TypeNameOf;
template <>
struct TypeNameOf<float>
{
    static constexpr const char* value = "float";
};
template <>
struct TypeNameOf<double>
{
    static constexpr const char* value = "double";
};
template <>
struct TypeNameOf<std::complex<float>>
{
    static constexpr const char* value = "cfloat";
};
template <>
struct TypeNameOf<std::complex<double>>
{
    static constexpr const char* value = "cdouble";
};
template <>
struct TypeNameOf<int>
{
    static constexpr const char* value = "int";
};
template <>
struct TypeNameOf<int64_t>
{
    static constexpr const char* value = "int64";
};
template <>
struct TypeNameOf<bool>
{
    static constexpr const char* value = "bool";
};

template <typename T>
inline std::string type_name()
{
    return TypeNameOf<T>::value;
}

template <typename T, Backend B>
struct Typed
{
    using value_type               = T;
    static constexpr Backend backend = B;
};

template <typename T>
struct TypeTag
{
    using type = T;
};

template <typename P>
class TypedBackendTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if(P::backend == Backend::Accelerator)
        {
            REQUIRE_BACKEND(Backend::Accelerator);
        }
    }
};

struct TypedName
{
    template <typename P>
    static std::string GetName(int)
    {
        return type_name<typename P::value_type>() + "_" + backend_name(P::backend);
    }
};

template <typename T, typename Body>
void run_as(Body& body)
{
    SCOPED_TRACE(type_name<T>());
    body(TypeTag<T>{});
}

template <typename List>
struct each_type;

template <typename... Ts>
struct each_type<testing::Types<Ts...>>
{
    template <typename Body>
    static void run(Body& body)
    {
        (run_as<Ts>(body), ...);
    }
};

template <typename List, typename Body>
void for_each_type(Body&& body)
{
    each_type<List>::run(body);
}

// Typed-suite case lists, host case before accelerator case within a type.
#define VQ_HA(T) velquin_unit::Typed<T, velquin_unit::Backend::Host>, \
                 velquin_unit::Typed<T, velquin_unit::Backend::Accelerator>
#define VQ_H(T) velquin_unit::Typed<T, velquin_unit::Backend::Host>
#define VQ_A(T) velquin_unit::Typed<T, velquin_unit::Backend::Accelerator>

// ---------------------------------------------------------------------------
// Death tests and child processes

inline void exit_on_abort(int)
{
    std::exit(1);
}

namespace detail
{
inline void watchdog_fired(int)
{
    static const char message[] = "death test timed out\n";
    ssize_t           written   = ::write(2, message, sizeof(message) - 1);
    (void)written;
    ::_exit(124);
}
} // namespace detail

inline void death_test_watchdog(unsigned timeout_s = 120)
{
    std::signal(SIGALRM, detail::watchdog_fired);
    ::alarm(timeout_s);
}

inline void stdout_to_stderr()
{
    std::fflush(stdout);
    ::dup2(2, 1);
}

inline std::string temp_file(const std::string& extension)
{
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name() + "." + extension;
    for(char& c : name)
    {
        if(c == '/')
        {
            c = '_';
        }
    }
    return testing::TempDir() + "velquin_unit_" + name;
}

namespace detail
{
inline void run_checks_and_exit(const std::function<void()>& checks, unsigned timeout_s)
{
    if(timeout_s != 0)
    {
        ::alarm(timeout_s);
    }
    testing::TestPartResultArray results;
    {
        testing::ScopedFakeTestPartResultReporter reporter(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
        checks();
    }
    int code = 0;
    for(int i = 0; i < results.size(); ++i)
    {
        const testing::TestPartResult& r = results.GetTestPartResult(i);
        std::fprintf(stderr,
                     "%s:%d: %s\n",
                     r.file_name() != nullptr ? r.file_name() : "unknown file",
                     r.line_number(),
                     r.message());
        if(r.failed())
        {
            code = 1;
        }
        else if(r.skipped() && code == 0)
        {
            code = 3;
        }
    }
    std::exit(code);
}
} // namespace detail

// Runs checks in a child process; the child must report success.
inline void expect_in_child(const std::function<void()>& checks, unsigned timeout_s)
{
    EXPECT_EXIT(detail::run_checks_and_exit(checks, timeout_s), testing::ExitedWithCode(0), ".*");
}

// Saves the platform state and the processor affinity; restores both at the end of its scope.
class DescriptorGuard
{
public:
    DescriptorGuard()
        : saved_(*velquin::_get_backend_descriptor())
        , omp_threads_(1)
        , affinity_saved_(false)
    {
        CPU_ZERO(&affinity_);
        affinity_saved_ = sched_getaffinity(0, sizeof(cpu_set_t), &affinity_) == 0;
    }

    ~DescriptorGuard()
    {
        velquin::_set_backend_descriptor(saved_);
        if(affinity_saved_)
        {
            sched_setaffinity(0, sizeof(cpu_set_t), &affinity_);
        }
    }

    DescriptorGuard(const DescriptorGuard&);
    DescriptorGuard& operator=(const DescriptorGuard&);

private:
    Velquin_Backend_Descriptor saved_;
    int                        omp_threads_;
    cpu_set_t                  affinity_;
    bool                       affinity_saved_;
};

// The text that f writes to standard output.
template <typename F>
std::string logged(F&& f)
{
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

// ---------------------------------------------------------------------------
// Backend vectors from kit values and back. An accelerator vector is only
// requested after the caller passed the accelerator requirement.

namespace detail
{
template <typename T>
std::unique_ptr<velquin::HostVector<T>> host_vector_from(const T* data, int64_t n)
{
    std::unique_ptr<velquin::HostVector<T>> host(new velquin::HostVector<T>(descriptor()));
    host->Allocate(n);
    if(n > 0)
    {
        host->CopyFromData(data);
    }
    return host;
}

template <typename T>
std::unique_ptr<velquin::BaseVector<T>> vector_from(Backend b, const T* data, int64_t n)
{
    std::unique_ptr<velquin::HostVector<T>> host = host_vector_from(data, n);
    if(b == Backend::Host)
    {
        return host;
    }
    std::unique_ptr<velquin::AcceleratorVector<T>> accel(
        velquin::_velquin_init_base_backend_vector<T>(descriptor()));
    accel->Allocate(n);
    accel->CopyFromHost(*host);
    return accel;
}

// A host copy of v, from either backend; v is not changed.
template <typename T>
std::unique_ptr<velquin::HostVector<T>> host_copy_of(const velquin::BaseVector<T>& v)
{
    std::unique_ptr<velquin::HostVector<T>> host(new velquin::HostVector<T>(descriptor()));
    host->Allocate(v.GetSize());
    const velquin::AcceleratorVector<T>* accel
        = dynamic_cast<const velquin::AcceleratorVector<T>*>(&v);
    if(accel != nullptr)
    {
        accel->CopyToHost(host.get());
    }
    else
    {
        host->CopyFrom(v);
    }
    return host;
}
} // namespace detail

// A host vector holding values.
template <typename T>
std::unique_ptr<velquin::HostVector<T>> host_vector(const std::vector<T>& values)
{
    return detail::host_vector_from(values.data(), static_cast<int64_t>(values.size()));
}

// A backend vector on b holding values (bool: the overload in unit_test_types).
template <typename T>
std::unique_ptr<velquin::BaseVector<T>> make_vector(Backend b, const std::vector<T>& values)
{
    return detail::vector_from(b, values.data(), static_cast<int64_t>(values.size()));
}

// The entries of a backend vector of either backend.
template <typename T>
std::vector<T> values_of(const velquin::BaseVector<T>& v)
{
    std::unique_ptr<velquin::HostVector<T>> host = detail::host_copy_of(v);
    std::vector<T>                          values(static_cast<size_t>(v.GetSize()));
    if(!values.empty())
    {
        host->CopyToData(values.data());
    }
    return values;
}

// ---------------------------------------------------------------------------
// Numerical comparisons. One criterion: a is near r when
// |a - r| <= tolerance * max(1, |r|), in double precision; integers must be equal.

namespace detail
{
template <typename T>
struct near_type : std::false_type
{
};
template <>
struct near_type<float> : std::true_type
{
};
template <>
struct near_type<double> : std::true_type
{
};
template <>
struct near_type<std::complex<float>> : std::true_type
{
};
template <>
struct near_type<std::complex<double>> : std::true_type
{
};
template <>
struct near_type<int> : std::true_type
{
};
template <>
struct near_type<int64_t> : std::true_type
{
};

template <typename T>
struct default_tolerance
{
    static constexpr double value = 0.0;
};
template <>
struct default_tolerance<float>
{
    static constexpr double value = 1e-5;
};
template <>
struct default_tolerance<double>
{
    static constexpr double value = 1e-12;
};
template <typename R>
struct default_tolerance<std::complex<R>> : default_tolerance<R>
{
};
} // namespace detail

// The kit's default tolerance: 1e-5 for float, 1e-12 for double (complex
// types answer with their real type's; integers are compared exactly).
template <typename T>
constexpr double tol()
{
    return detail::default_tolerance<T>::value;
}

template <typename T>
testing::AssertionResult is_near(const T& actual, const T& ref, double tolerance = tol<T>())
{
    static_assert(detail::near_type<T>::value, "is_near: not a floating, complex or integer type");
    if constexpr(std::is_integral<T>::value)
    {
        if(actual == ref)
        {
            return testing::AssertionSuccess();
        }
        return testing::AssertionFailure() << actual << " differs from " << ref;
    }
    else
    {
        const std::complex<double> a(actual);
        const std::complex<double> r(ref);
        const double               bound = tolerance * std::max(1.0, std::abs(r));
        const double               diff  = std::abs(a - r);
        // Written so that a NaN on either side fails.
        if(bound >= diff)
        {
            return testing::AssertionSuccess();
        }
        return testing::AssertionFailure()
               << actual << " differs from " << ref << " by " << diff << ", more than " << bound;
    }
}

// One scalar.
template <typename T, typename = std::enable_if_t<detail::near_type<T>::value>>
void expect_near(const T& actual, const T& ref, double tolerance = tol<T>())
{
    EXPECT_TRUE(is_near(actual, ref, tolerance));
}

// Equal sizes (fatal for this function only), then every entry, each failure with its index.
template <typename T>
void expect_all_near(const std::vector<T>& actual, const std::vector<T>& ref, double tolerance)
{
    ASSERT_EQ(actual.size(), ref.size());
    for(size_t i = 0; i < actual.size(); ++i)
    {
        EXPECT_TRUE(is_near<T>(actual[i], ref[i], tolerance)) << "at index " << i;
    }
}

// Two vectors at the value type's tolerance.
template <typename T>
void expect_near(const std::vector<T>& actual, const std::vector<T>& ref)
{
    expect_all_near(actual, ref, tol<T>());
}

// Two real vectors, reported in googletest's near-expectation wording.
template <typename T>
void expect_near(const std::vector<T>& a, const std::vector<T>& ref, double tol)
{
    static_assert(std::is_floating_point<T>::value, "expect_near(a, ref, tol): real vectors only");
    ASSERT_EQ(a.size(), ref.size());
    for(size_t i = 0; i < a.size(); ++i)
    {
        EXPECT_NEAR(a[i], ref[i], tol * std::max(1.0, std::abs(static_cast<double>(ref[i]))))
            << "at index " << i;
    }
}
} // namespace velquin_unit
