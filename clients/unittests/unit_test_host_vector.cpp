// HostVector only: Check, integer random values, files, coarse mappings; the
// release of an array's unused tail.
#include "unit_test_backend_vector.hpp"
#include "unit_test_files.hpp"
#include "utils/allocate_free.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <numeric>
#include <sstream>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

using namespace velquin;
using namespace velquin_unit;

TYPED_TEST_SUITE(host_vector_check, host_all_cases, TypedName);
TYPED_TEST_SUITE(host_vector_random, host_integer_cases, TypedName);
TYPED_TEST_SUITE(host_vector_files, host_all_cases, TypedName);
TYPED_TEST_SUITE(host_vector_binary_files, host_binary_cases, TypedName);

// ---------------------------------------------------------------------------
// host_vector_check

TYPED_TEST(host_vector_check, accepts_finite_values)
{
    using T = typename TypeParam::value_type;
    EXPECT_TRUE(host_vector_of(from_ints<T>({1, 2, 3}))->Check());
    EXPECT_TRUE(host_vector_of(std::vector<T>())->Check());
    EXPECT_TRUE(host_vector_of(std::vector<T>{from_int<T>(1), T(0), from_int<T>(3)})->Check());
}

TYPED_TEST(host_vector_check, rejects_nan_and_infinity)
{
    using T = typename TypeParam::value_type;
    using R = real_t<T>;
    if constexpr(!std::is_floating_point<R>::value)
    {
        GTEST_SKIP() << type_name<T>() << " has no NaN and no infinity";
    }
    else
    {
        const R nan = std::numeric_limits<R>::quiet_NaN();
        const R inf = std::numeric_limits<R>::infinity();

        std::vector<T> bad_values = {T(nan), T(-inf)};
        if constexpr(is_complex<T>::value)
        {
            // A finite real part with a non-finite imaginary part.
            for(const T bad : {T(0, inf), T(0, -inf), T(0, nan)})
            {
                bad_values.push_back(bad);
            }
        }
        for(const T& bad : bad_values)
        {
            SCOPED_TRACE(testing::Message() << "with " << bad);
            EXPECT_FALSE(host_vector_of(std::vector<T>{from_int<T>(1), bad, from_int<T>(3)})->Check());
        }
    }
}

// ---------------------------------------------------------------------------
// host_vector_random: integer draws

namespace
{
template <typename T>
size_t distinct_values(std::vector<T> values)
{
    std::sort(values.begin(), values.end());
    return static_cast<size_t>(std::unique(values.begin(), values.end()) - values.begin());
}
} // namespace

TYPED_TEST(host_vector_random, uniform_integers_cover_the_range)
{
    using T = typename TypeParam::value_type;
    const auto v = this->vec(std::vector<T>(1000, T(0)));
    v->SetRandomUniform(1234, T(0), T(10));
    const std::vector<T> values = values_of(*v);

    EXPECT_GE(*std::min_element(values.begin(), values.end()), 0);
    EXPECT_LE(*std::max_element(values.begin(), values.end()), 10);
    EXPECT_EQ(distinct_values(values), 11u);
}

TYPED_TEST(host_vector_random, uniform_integers_of_wide_ranges_stay_in_the_range)
{
    using T = typename TypeParam::value_type;
    const auto v = this->vec(std::vector<T>(1000, T(0)));
    v->SetRandomUniform(1234, std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
    std::vector<T> values = values_of(*v);

    EXPECT_LT(*std::min_element(values.begin(), values.end()), 0);
    EXPECT_GT(*std::max_element(values.begin(), values.end()), 0);
    EXPECT_TRUE(std::any_of(values.begin(), values.end(), [](T e) { return e % 2 != 0; }));

    if constexpr(std::is_same<T, int64_t>::value)
    {
        // 602 values around 2^62 keep integer resolution.
        const T a = std::numeric_limits<T>::max() / 2;
        const T b = a + 601;
        v->SetRandomUniform(1234, a, b);
        values = values_of(*v);
        EXPECT_GE(*std::min_element(values.begin(), values.end()), a);
        EXPECT_LE(*std::max_element(values.begin(), values.end()), b);
        EXPECT_GT(distinct_values(values), 400u);
    }
}

TEST(host_vector_random_bool, uniform_values_stay_in_and_cover_the_range)
{
    const size_t n = 1000;
    const auto   v = make_vector(Backend::Host, std::vector<bool>(n, true));

    v->SetRandomUniform(1234, false, false);
    const std::vector<bool> zeros = values_of(*v);
    EXPECT_EQ(std::count(zeros.begin(), zeros.end(), true), 0);

    v->SetRandomUniform(1234, false, true);
    const std::vector<bool> values = values_of(*v);
    const auto              ones   = std::count(values.begin(), values.end(), true);
    EXPECT_GT(ones, 0);
    EXPECT_LT(ones, static_cast<std::ptrdiff_t>(n));
}

// ---------------------------------------------------------------------------
// Vector files

namespace
{
template <typename T>
std::vector<T> file_values()
{
    if constexpr(std::is_same<T, bool>::value)
    {
        return {true, false, true, true};
    }
    else if constexpr(is_complex<T>::value)
    {
        using R = real_t<T>;
        return {T(3, -1), T(static_cast<R>(4.5), static_cast<R>(1e-7)), T(static_cast<R>(-5.25e12), 0)};
    }
    else if constexpr(std::is_floating_point<T>::value)
    {
        return {T(3), T(-1), T(4.5), static_cast<T>(1e-7), static_cast<T>(-5.25e12)};
    }
    else
    {
        return {3, -1, 4, 0, 123456};
    }
}

// A library reader ends the whole program on a missing file; check first.
bool file_exists(const std::string& file)
{
    return std::ifstream(file).good();
}
} // namespace

TYPED_TEST(host_vector_files, ascii_files_round_trip_with_six_significant_digits)
{
    using T = typename TypeParam::value_type;
    const std::vector<T> values = file_values<T>();
    const std::string    file   = temp_file("txt");

    host_vector_of(values)->WriteFileASCII(file);
    ASSERT_TRUE(file_exists(file)) << file;

    HostVector<T> ascii(descriptor());
    ascii.ReadFileASCII(file);
    EXPECT_EQ(values_of(ascii), values);
    std::remove(file.c_str());
}

TYPED_TEST(host_vector_binary_files, binary_files_round_trip_and_store_float_as_double)
{
    using T = typename TypeParam::value_type;
    using Stored = std::conditional_t<std::is_same<T, float>::value, double, T>;

    const std::vector<T> values = file_values<T>();
    const std::string    file   = temp_file("bin");
    const std::string    header = "#Velquin binary vector file";

    host_vector_of(values)->WriteFileBinary(file);
    {
        std::ifstream in(file, std::ios::binary | std::ios::ate);
        ASSERT_TRUE(in.is_open()) << file;
        EXPECT_EQ(static_cast<size_t>(in.tellg()),
                  header.size() + 1 + sizeof(int) + sizeof(int64_t)
                      + values.size() * sizeof(Stored));
    }

    HostVector<T> binary(descriptor());
    binary.ReadFileBinary(file);
    EXPECT_EQ(values_of(binary), values);
    std::remove(file.c_str());
}

// Through a pipe, which cannot be seeked, a file reads as it does from disk,
// also past the first piece of the growing array; a size that the input does
// not hold ends with the read error, without being allocated.
TYPED_TEST(host_vector_binary_files, binary_files_read_from_a_pipe)
{
    using T = typename TypeParam::value_type;
    const std::string file = temp_file("bin");
    const std::string pipe = temp_file("pipe.bin");

    std::vector<T> values = file_values<T>();
    for(int i = 0; i < 9000; ++i)
    {
        values.push_back(static_cast<T>(i % 97 - 40));
    }
    host_vector_of(values)->WriteFileBinary(file);
    ASSERT_TRUE(file_exists(file)) << file;
    const Bytes bytes = read_bytes(file);
    {
        fifo_file fifo(pipe, bytes);
        ASSERT_TRUE(fifo.made()) << pipe;
        HostVector<T> v(descriptor());
        v.ReadFileBinary(pipe);
        EXPECT_EQ(values_of(v), values);
    }

    // The size follows the 28-byte header line and the 4-byte version.
    Bytes huge = bytes;
    const int64_t size = int64_t(1) << 40;
    std::memcpy(huge.data() + 32, &size, sizeof(size));
    EXPECT_EXIT(
        {
            death_test_watchdog();
            stdout_to_stderr();
            fifo_file fifo(pipe, huge);
            HostVector<T> v(descriptor());
            v.ReadFileBinary(pipe);
        },
        testing::ExitedWithCode(1), "ReadFileBinary: filename=.*; could not read from file");
    std::remove(pipe.c_str());
    std::remove(file.c_str());
}

namespace
{
// The vector that a failed read must leave as it was. The reader ends the
// program, so what the vector holds is reported at exit, to stderr, where
// the death test sees it.
template <typename T> const HostVector<T>* watched = nullptr;

template <typename T> std::string described(const std::vector<T>& values)
{
    std::ostringstream text;
    text << "kept " << values.size() << " entries:";
    for(const T& v : values)
    {
        text << ' ' << v;
    }
    return text.str();
}

template <typename T> void report_watched()
{
    std::fprintf(stderr, "\n%s\n", described(values_of(*watched<T>)).c_str());
    std::fflush(stderr);
}
} // namespace

// Damaged binary vector files: each read ends with the reader's error, and the
// vector keeps its size and values. On disk and through a pipe, which has no
// size to check a claimed count against before the entries are read.
TYPED_TEST(host_vector_binary_files, binary_reader_refuses_damaged_files)
{
    using T = typename TypeParam::value_type;
    using Stored = std::conditional_t<std::is_same<T, float>::value, double, T>;
    const std::string file = temp_file("bin");
    host_vector_of(file_values<T>())->WriteFileBinary(file);
    const Bytes good = read_bytes(file);

    // The 28-byte header line, the 32-bit version, the 64-bit size (32-bit up
    // to version 29999), the values.
    const size_t version = 28;
    const size_t size = 32;
    const size_t values = 40;
    const int64_t n = static_cast<int64_t>(file_values<T>().size());
    ASSERT_EQ(good.size(), values + n * sizeof(Stored));
    const Bytes old = patched(good, version, int32_t(29999));

    const std::string header = "ReadFileBinary: filename=[^;]* is not a Velquin vector";
    const std::string data = "ReadFileBinary: filename=[^;]*; could not read from file";
    const auto text = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
    // Damage whose bytes depend on the stored width is read for every type,
    // through a pipe too where the reader has no file size to check against;
    // the rest for double only, each row being a death test.
    struct Case
    {
        const char* what;
        Bytes bytes;
        std::string message;
        bool every_type;
        bool pipe_too;
    };
    const std::vector<Case> cases = {
        {"empty file", {}, header, false, false},
        {"truncated header line", cut(good, 10), header, false, false},
        {"other header", text("#Velquin binary csr file\n"), header, false, false},
        {"longer header line", text("#Velquin binary vector files\n"), header, false, false},
        {"header line without its end", cut(good, version - 1), data, false, false},
        {"no version", cut(good, version + 2), data, false, false},
        {"truncated size", cut(good, size + 5), data, false, false},
        {"negative size", patched(good, size, int64_t(-1)), data, false, true},
        {"size larger than the data", patched(good, size, n + 1), data, true, true},
        {"truncated values", cut(good, good.size() - 1), data, true, true},
        {"old layout with a negative size", patched(old, size, int32_t(-2)), data, false, true},
        {"old layout with a size beyond the data", patched(old, size, int32_t(n + 2)), data, false,
         false},
    };

    const std::vector<T> before = {T(7), T(8), T(9)};
    const std::string kept = described(before);
    for(bool pipe : {false, true})
    {
        for(const Case& c : cases)
        {
            if((!c.every_type && !std::is_same<T, double>::value) || (pipe && !c.pipe_too))
            {
                continue;
            }
            SCOPED_TRACE(std::string(c.what) + (pipe ? ", through a pipe" : ", on disk"));
            const std::string name = pipe ? temp_file("pipe.bin") : file;
            if(!pipe)
            {
                write_bytes(file, c.bytes);
            }
            EXPECT_EXIT(
                {
                    death_test_watchdog();
                    stdout_to_stderr();
                    std::unique_ptr<fifo_file> fifo;
                    if(pipe)
                    {
                        fifo = std::make_unique<fifo_file>(name, c.bytes);
                    }
                    const auto v = host_vector_of(before);
                    watched<T> = v.get();
                    std::atexit(report_watched<T>);
                    v->ReadFileBinary(name);
                },
                testing::ExitedWithCode(1), c.message + ".*\n" + kept + "\n");
        }
    }
    std::remove(file.c_str());
}

// ---------------------------------------------------------------------------
// host_vector: the old binary layout and the coarse mappings of multigrid

// Versions up to 29999 store the size in 32 bits, later ones in 64. Every
// file ends with four bytes that the reader leaves unread, so that a reader
// taking the other layout reads misplaced values instead of ending the
// program on a short file.
TEST(host_vector, reads_binary_files_of_versions_before_3_with_32_bit_sizes)
{
    const std::string         file   = temp_file("bin");
    const std::vector<double> values = {3.0, -1.0, 4.5, 1e-07};
    struct layout
    {
        int32_t version;
        bool    size_32;
    };
    for(const layout& c : {layout{20000, true}, layout{29999, true}, layout{30000, false},
                           layout{40102, false}})
    {
        SCOPED_TRACE(c.version);
        {
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out << "#Velquin binary vector file\n";
            out.write(reinterpret_cast<const char*>(&c.version), sizeof(c.version));
            const int64_t size = static_cast<int64_t>(values.size());
            out.write(reinterpret_cast<const char*>(&size), c.size_32 ? 4 : 8);
            out.write(reinterpret_cast<const char*>(values.data()),
                      static_cast<std::streamsize>(values.size() * sizeof(double)));
            out.write("\0\0\0\0", 4);
            out.close();
            // The reader would end the whole program on a short file.
            ASSERT_TRUE(out.good()) << file;
        }

        HostVector<double> v(descriptor());
        v.ReadFileBinary(file);
        EXPECT_EQ(values_of(v), values);
    }
    std::remove(file.c_str());
}

TEST(host_vector, extract_coarse_mapping)
{
    const auto             aggregates = host_vector<int>({0, 2, -1, 1, 0, 2, 3, -1});
    const std::vector<int> index      = {5, 0, 2, 4, 6, 1, 3};
    std::vector<int>       map(5, -7);
    int                    size = 0;

    aggregates->ExtractCoarseMapping(1, 6, index.data(), 4, &size, map.data());
    EXPECT_EQ(size, 5);
    EXPECT_EQ(map, (std::vector<int>{0, -1, 0, 1, 2}));
}

TEST(host_vector, extract_coarse_boundary)
{
    const auto             aggregates = host_vector<int>({0, 2, -1, 1, 0, 2, 3, -1});
    const std::vector<int> index      = {5, 0, 2, 4, 6, 1, 3};
    std::vector<int>       boundary   = {7, 7, -7, -7, -7};
    int                    size       = 2;

    aggregates->ExtractCoarseBoundary(1, 6, index.data(), 4, &size, boundary.data());
    EXPECT_EQ(size, 5);
    EXPECT_EQ(boundary, (std::vector<int>{7, 7, 0, 3, 2}));
}

// An array sized by a bound and filled from the front gives back the pages
// past its used part: the used entries keep their values, the array stays
// usable and is released as usual. Of an array in huge pages, the pages past
// the used part are given back too, right after the release; whether they
// stay out is up to khugepaged, which may collapse the blocks around them
// again at any time (keeping them out would split the array's mapping).
TEST(host_vector, release_of_an_array_tail_keeps_the_used_entries)
{
    const int64_t page = static_cast<int64_t>(sysconf(_SC_PAGESIZE));
    auto resident_pages = [page](const void* from, const void* to) {
        const uintptr_t begin = (reinterpret_cast<uintptr_t>(from) + page - 1) & ~(page - 1);
        const uintptr_t end = reinterpret_cast<uintptr_t>(to) & ~(page - 1);
        if(end <= begin)
        {
            return int64_t(0);
        }
        std::vector<unsigned char> in((end - begin) / page);
        EXPECT_EQ(mincore(reinterpret_cast<void*>(begin), end - begin, in.data()), 0);
        return static_cast<int64_t>(std::count_if(
            in.begin(), in.end(), [](unsigned char c) { return (c & 1) != 0; }));
    };
    // Kilobytes of huge pages in the mappings that overlap [from, to): the
    // advice for huge pages splits a mapping at the advised range, so these
    // are the array's own.
    auto huge_page_kb = [](const void* from, const void* to)
    {
        std::ifstream smaps("/proc/self/smaps");
        const uintptr_t begin = reinterpret_cast<uintptr_t>(from);
        const uintptr_t end = reinterpret_cast<uintptr_t>(to);
        bool inside = false;
        int64_t kb = 0;
        std::string line;
        while(std::getline(smaps, line))
        {
            unsigned long low = 0;
            unsigned long high = 0;
            char dash = 0;
            std::istringstream head(line);
            if(head >> std::hex >> low >> dash >> high && dash == '-')
            {
                inside = low < end && begin < high;
            }
            else if(inside && line.rfind("AnonHugePages:", 0) == 0)
            {
                kb += std::strtoll(line.c_str() + 14, nullptr, 10);
            }
        }
        return kb;
    };

    for_each_type<testing::Types<double, std::complex<float>, int>>([&](auto tag) {
        using T = typename decltype(tag)::type;
        const int64_t per_page = page / static_cast<int64_t>(sizeof(T));
        struct Case
        {
            const char* what;
            int64_t n;
            int64_t used;
            bool huge; // the row is about huge pages: skipped where the array has none
        };
        const Case cases[] = {
            {"nothing allocated", 0, 0, false},
            {"shorter than a page", per_page / 3, 5, false},
            {"all used", 7 * per_page, 7 * per_page, false},
            {"none used", 9 * per_page + 3, 0, false},
            {"used part ends inside a page", 20 * per_page + 11, 3 * per_page + 1, false},
            // several huge pages, the used part ending inside one of them
            {"huge pages", (int64_t(5) << 20) / static_cast<int64_t>(sizeof(T)) + 17,
             (int64_t(3) << 20) / static_cast<int64_t>(sizeof(T)) + 5, true},
        };
        for(const Case& c : cases)
        {
            SCOPED_TRACE(c.what);
            T* a = NULL;
            allocate_host(c.n, &a);
            for(int64_t i = 0; i < c.n; ++i)
            {
                a[i] = static_cast<T>(i % 1000 + 1);
            }
            if(c.huge && huge_page_kb(a, a + c.n) == 0)
            {
                // Whether the kernel grants huge pages depends on the machine's
                // setting (and complex arrays are written before any advice).
                const std::string why = std::string("row \"") + c.what + "\" skipped for " +
                                        type_name<T>() + ": the array got no huge pages here";
                std::cout << why << std::endl;
                testing::Test::RecordProperty(std::string("skipped_") + type_name<T>(), why);
                free_host(&a);
                continue;
            }

            release_host_tail(c.used, c.n, a);

            int64_t same = 0;
            for(int64_t i = 0; i < c.used; ++i)
            {
                same += (a[i] == static_cast<T>(i % 1000 + 1)) ? 1 : 0;
            }
            EXPECT_EQ(same, c.used);
            if(c.n > 0)
            {
                EXPECT_EQ(resident_pages(a + c.used, a + c.n), 0);
            }

            // written again in whole, it holds what it is given
            for(int64_t i = 0; i < c.n; ++i)
            {
                a[i] = static_cast<T>(i % 7);
            }
            int64_t kept = 0;
            for(int64_t i = 0; i < c.n; ++i)
            {
                kept += (a[i] == static_cast<T>(i % 7)) ? 1 : 0;
            }
            EXPECT_EQ(kept, c.n);
            free_host(&a);
            EXPECT_EQ(a, nullptr);
        }
    });
}
