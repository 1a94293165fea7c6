// Backend vectors given hostile input: ranges whose sums overflow, index
// vectors that are no permutation, a negative append position, NaN among the
// values to sort, and ASCII files whose tokens are not whole numbers. Each
// must end with a clear report (or, for NaN and the file round trip, give the
// sound result), on the host and on the emulated device.
#include "unit_test_types.hpp"
#include "unit_test_hostile_input.hpp"

#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace velquin;
using namespace velquin_unit;

namespace
{
// Tests that loop over this array ask available() first, so a run with no accelerator still covers
// the host.
const Backend backends[] = {Backend::Host, Backend::Accelerator};

// Entry i holds 10 * (i + 1), so doubles(b, 3) is 10, 20, 30. Each value is distinct and tells
// which position it came from, which the permutation checks below depend on.
std::unique_ptr<BaseVector<double>> doubles(Backend b, int n)
{
    std::vector<double> values(static_cast<size_t>(n));
    for(int i = 0; i < n; ++i)
    {
        values[static_cast<size_t>(i)] = 10.0 * (i + 1);
    }
    return make_vector<double>(b, values);
}

// For a vector of size 3 each index lies in 0..2, so a range check alone would accept it. Only a
// check for duplicates sees that 0 occurs twice and 2 is absent.
const std::vector<int> repeated = {0, 0, 1};
// The largest int64_t: adding even 1 leaves the range of the type. A sum that wrapped around would
// be negative and so pass a plain comparison with a size of 4.
const int64_t huge = std::numeric_limits<int64_t>::max();

// Each row holds a description, the pattern its report must match and the call itself. The
// patterns are regular expressions, hence the escaped plus signs. A lambda builds its own operands
// on the backend it is given, so no vector exists before the call is made.
const HostileCall hostile_calls[] = {
    {"ranged copy, source offset plus size overflows", "src_offset \\+ size <= cast_src->size_",
     [](Backend b)
     {
         auto a = doubles(b, 4);
         auto c = doubles(b, 4);
         // The arguments after the source are source offset, destination offset and size. Here the
         // source end is 1 + huge, while the destination end is 0 + huge, which does not overflow;
         // the expected pattern therefore names the source check.
         c->CopyFrom(*a, 1, 0, huge);
     }},
    {"ranged copy, destination offset plus size overflows", "dst_offset \\+ size <= this->size_",
     [](Backend b)
     {
         auto a = doubles(b, 4);
         auto c = doubles(b, 4);
         // The source range 0 + 1 fits into 4 entries, so only the destination range, huge + 1,
         // can be refused.
         c->CopyFrom(*a, 0, huge, 1);
     }},
    {"ranged copy, offset beyond the source", "src_offset \\+ size <= cast_src->size_",
     [](Backend b)
     {
         auto a = doubles(b, 4);
         auto c = doubles(b, 4);
         c->CopyFrom(*a, huge, 0, 1);
     }},
    {"ranged scale-add, source offset plus size overflows", "src_offset \\+ size <= cast_x->size_",
     [](Backend b)
     {
         auto a = doubles(b, 4);
         auto c = doubles(b, 4);
         // The two offsets and the size come after the scalars, in the same order as in CopyFrom.
         c->ScaleAddScale(1.0, *a, 2.0, 1, 0, huge);
     }},
    {"ranged scale-add, destination offset plus size overflows",
     "dst_offset \\+ size <= this->size_",
     [](Backend b)
     {
         auto a = doubles(b, 4);
         auto c = doubles(b, 4);
         c->ScaleAddScale(1.0, *a, 2.0, 0, huge, 1);
     }},
    {"permute with a repeated index", "is_permutation_",
     [](Backend b)
     {
         auto v = doubles(b, 3);
         v->Permute(*make_vector<int>(b, repeated));
     }},
    {"backward permute with a repeated index", "is_permutation_",
     [](Backend b)
     {
         auto v = doubles(b, 3);
         v->PermuteBackward(*make_vector<int>(b, repeated));
     }},
    {"permuted copy with a repeated index", "is_permutation_",
     [](Backend b)
     {
         auto src = doubles(b, 3);
         auto dst = doubles(b, 3);
         dst->CopyFromPermute(*src, *make_vector<int>(b, repeated));
     }},
    {"scale-add of two, second operand too short", "this->size_ == cast_y->size_",
     [](Backend b)
     {
         auto v = doubles(b, 3);
         // The first operand has the right size 3 and only the second is short, so the report must
         // name cast_y. A check of the first operand alone would let this call through.
         v->ScaleAdd2(1.0, *doubles(b, 3), 1.0, *doubles(b, 2), 1.0);
     }},
    {"pointwise product of two, second operand too short", "this->size_ == cast_y->size_",
     [](Backend b)
     {
         auto v = doubles(b, 3);
         v->PointWiseMult(*doubles(b, 3), *doubles(b, 2));
     }},
    {"prefix sum of a shorter vector", "this->size_ == cast_vec->size_",
     [](Backend b)
     {
         auto v = doubles(b, 3);
         v->InclusiveSum(*doubles(b, 2));
     }},
    {"index values with fewer values than indices", "cast_vec->size_ == cast_idx->size_",
     [](Backend b)
     {
         auto v = doubles(b, 3);
         // Both indices are valid for a vector of 3, so the mismatch of two indices against one
         // value is the only reason to refuse.
         v->SetIndexValues(*make_vector<int>(b, {0, 1}), *doubles(b, 1));
     }},
};

} // namespace

TEST(vector_hostile_input, every_hostile_call_ends_with_its_precondition)
{
    expect_each_hostile_call_fails(hostile_calls);
}

TEST(vector_hostile_input, a_permutation_is_still_applied)
{
    for(Backend b : backends)
    {
        if(!available(b))
        {
            continue;
        }
        const auto perm = make_vector<int>(b, {2, 0, 1});

        auto v = doubles(b, 3);
        // Permute scatters: entry i goes to position perm[i]. With {2, 0, 1}, 10 goes to position
        // 2, 20 to 0 and 30 to 1, which gives 20, 30, 10.
        v->Permute(*perm);
        EXPECT_EQ(values_of(*v), (std::vector<double>{20.0, 30.0, 10.0})) << backend_name(b);

        // The backward form gathers: entry i is read from position perm[i]. Positions 2, 0, 1 of
        // 20, 30, 10 give 10, 20, 30, so it undoes the scatter above.
        v->PermuteBackward(*perm);
        EXPECT_EQ(values_of(*v), (std::vector<double>{10.0, 20.0, 30.0})) << backend_name(b);

        // a gather may read a position twice
        auto src = doubles(b, 3);
        auto dst = doubles(b, 3);
        dst->CopyFromPermuteBackward(*src, *make_vector<int>(b, repeated));
        EXPECT_EQ(values_of(*dst), (std::vector<double>{10.0, 10.0, 20.0})) << backend_name(b);
    }
}

TEST(vector_hostile_input, coarse_boundary_refuses_a_negative_append_position)
{
    auto agg = make_vector<int>(Backend::Host, {0, 1, 1});
    const int index[] = {0, 1, 2};
    int boundary[4] = {};
    // Passed by address as the append position. At -5 a write would land in front of boundary.
    int size = -5;

    // The statement runs in a child process, so the watchdog and the signal handler do not affect
    // the other tests. ExitedWithCode accepts only a normal exit, not death by a signal, which is
    // why SIGABRT needs a handler.
    EXPECT_EXIT(
        {
            death_test_watchdog();
            std::signal(SIGABRT, exit_on_abort);
            agg->ExtractCoarseBoundary(0, 3, index, 2, &size, boundary);
        },
        testing::ExitedWithCode(1), "\\*size >= 0");
}

namespace
{
template <typename T> void expect_nan_sorted_last(Backend b)
{
    const T nan = std::numeric_limits<T>::quiet_NaN();
    // Three NaNs stand among five numbers. Each ordered comparison with NaN is false, so a plain
    // less-than is no valid sort order for these values.
    const std::vector<T> values = {T(3), nan, T(1), nan, T(-2), T(2), nan, T(0)};
    const size_t n = values.size();

    auto v = make_vector<T>(b, values);
    auto sorted = make_vector<T>(b, std::vector<T>(n, T(0)));
    auto perm = make_vector<int>(b, std::vector<int>(n, 0));

    v->Sort(sorted.get(), perm.get());
    const std::vector<T> s = values_of(*sorted);
    const std::vector<int> p = values_of(*perm);
    const std::vector<T> finite = {T(-2), T(0), T(1), T(2), T(3)};
    for(size_t i = 0; i < n; ++i)
    {
        // Entries 0 to 4 must be the five numbers in ascending order and entries 5 to 7 NaN. NaN
        // does not equal itself, so the tail is tested with isnan.
        if(i < finite.size())
        {
            EXPECT_EQ(s[i], finite[i]) << backend_name(b) << " entry " << i;
        }
        else
        {
            EXPECT_TRUE(std::isnan(s[i])) << backend_name(b) << " entry " << i;
        }
        // the permutation names the source of each sorted value
        ASSERT_GE(p[i], 0);
        // These bounds are fatal checks because p[i] is used as an index in the next statement.
        ASSERT_LT(p[i], static_cast<int>(n));
        EXPECT_TRUE(values[static_cast<size_t>(p[i])] == s[i] ||
                    (std::isnan(s[i]) && std::isnan(values[static_cast<size_t>(p[i])])));
    }

    // without a permutation, the same order
    auto plain = make_vector<T>(b, std::vector<T>(n, T(0)));
    v->Sort(plain.get(), nullptr);
    const std::vector<T> q = values_of(*plain);
    for(size_t i = 0; i < n; ++i)
    {
        EXPECT_TRUE(q[i] == s[i] || (std::isnan(q[i]) && std::isnan(s[i])))
            << backend_name(b) << " entry " << i;
    }
}
} // namespace

TEST(vector_hostile_input, sort_puts_nan_after_every_number)
{
    for(Backend b : backends)
    {
        if(!available(b))
        {
            continue;
        }
        expect_nan_sorted_last<float>(b);
        expect_nan_sorted_last<double>(b);
    }
}

namespace
{
std::string write_text(const std::string& text)
{
    const std::string file = temp_file("txt");
    // The temporary stream is closed at the end of this statement, so the text is complete on disk
    // before the path is returned. Writing a std::string uses its length, so a NUL byte inside it
    // is written too.
    std::ofstream(file) << text;
    return file;
}
} // namespace

TEST(vector_hostile_input, ascii_reader_takes_only_whole_tokens)
{
    // each a value that a stream read would split into several entries; a NUL
    // byte is part of its token, never its end
    const std::string tokens[] = {"1-2",  "1.5.5", "3+4", "3abc", "1e999", "(1,2", "0x10",
                                  std::string("2\0", 2), std::string("2\0" "5", 3)};

    for(const std::string& token : tokens)
    {
        // The bad token stands between two good numbers, so neither a valid start nor a valid end
        // of the file may hide it.
        const std::string file = write_text(std::string("1.0\n") + token + "\n2.0\n");
        // A death test matches its pattern against standard error only, so the child redirects
        // standard output before it reads.
        EXPECT_EXIT(
            {
                death_test_watchdog();
                stdout_to_stderr();
                HostVector<double> v(descriptor());
                v.ReadFileASCII(file);
            },
            testing::ExitedWithCode(1), "could not read from file")
            << token;
        std::remove(file.c_str());
    }

    // A valid real number is still no int, 2147483648 is one more than the largest 32-bit int, and
    // the last two have a character after the digit.
    const std::string int_tokens[] = {"1.0", "2147483648", "7x", std::string("7\0", 2)};
    for(const std::string& token : int_tokens)
    {
        const std::string file = write_text(token + "\n");
        EXPECT_EXIT(
            {
                death_test_watchdog();
                stdout_to_stderr();
                HostVector<int> v(descriptor());
                v.ReadFileASCII(file);
            },
            testing::ExitedWithCode(1), "could not read from file")
            << token;
        std::remove(file.c_str());
    }
}

TEST(vector_hostile_input, ascii_files_round_trip_nan_and_infinities)
{
    const double inf = std::numeric_limits<double>::infinity();
    // 1.5 and -0.25 are exact in binary and short in decimal, so exact comparison after the round
    // trip is justified.
    const std::vector<double> values = {std::nan(""), inf, -inf, 1.5, -0.25};
    const std::string file = temp_file("txt");

    host_vector(values)->WriteFileASCII(file);

    HostVector<double> v(descriptor());
    v.ReadFileASCII(file);
    const std::vector<double> back = values_of(v);
    ASSERT_EQ(back.size(), values.size());
    EXPECT_TRUE(std::isnan(back[0]));
    EXPECT_EQ(back[1], inf);
    EXPECT_EQ(back[2], -inf);
    EXPECT_EQ(back[3], 1.5);
    EXPECT_EQ(back[4], -0.25);

    // complex entries with NaN parts
    const float finf = std::numeric_limits<float>::infinity();
    const std::vector<std::complex<float>> cvalues = {{std::nanf(""), 1.0f}, {2.0f, -finf}};
    // This reuses the file of the real values; the size of 2 checked below also shows that the
    // five earlier entries are gone.
    host_vector(cvalues)->WriteFileASCII(file);
    HostVector<std::complex<float>> c(descriptor());
    c.ReadFileASCII(file);
    const std::vector<std::complex<float>> cback = values_of(c);
    ASSERT_EQ(cback.size(), 2u);
    EXPECT_TRUE(std::isnan(cback[0].real()));
    EXPECT_EQ(cback[0].imag(), 1.0f);
    EXPECT_EQ(cback[1], std::complex<float>(2.0f, -finf));

    std::remove(file.c_str());
}
