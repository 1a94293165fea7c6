// The accelerator backend library called directly: information text, pinned
// and device memory, fills on a stream, and how start-up and allocation end
// the program when misused.
#include "unit_test_common.hpp"
#include "unit_test_types.hpp"

#include "base/matrix_formats.hpp"
#include "torq_allocate_free.hpp"
#include "torq_runtime.hpp"
#include "velquin_torq.hpp"

#include <complex>
#include <csignal>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using namespace velquin;
using namespace velquin_unit;

namespace
{
// Fixture for the tests that need a running accelerator. GoogleTest builds a new object for each
// test, so guard_ lives exactly as long as one test body. Tests that write to the shared
// descriptor contain no code to put it back and rely on that member.
class backend_torq : public testing::Test
{
protected:
    // Runs ahead of each fixture test. The plain TEST cases further down do not pass through here.
    void SetUp() override
    {
        REQUIRE_BACKEND(Backend::Accelerator);
    }

    DescriptorGuard guard_;
};

// Pinned means: the runtime knows the pointer as its own host memory. A
// refused query counts as not pinned and must leave no error behind.
bool is_pinned(const void* pointer)
{
    torqPointerAttribute_t attributes = {};
    // The type field counts only after a successful query, so the status is tested first in the
    // return expression.
    const torqError_t      status     = torqPointerGetAttributes(&attributes, pointer);
    // Called for its side effect, hence the dropped result. The answer of the query is already
    // held in status.
    torqGetLastError();
    return status == torqSuccess && attributes.type == torqMemoryTypeHost;
}

// Sends five values from a host buffer to the device and back, then checks that freeing resets the
// pointer and that a zero-sized allocation yields null. The argument states which kind of host
// memory is expected; the data must survive either way.
template <typename T>
void expect_pinned_round_trip(bool pinned)
{
    const int64_t        n      = 5;
    // Must hold at least n values, because the loops below index it up to n - 1.
    const std::vector<T> sample = from_ints<T>({3, -1, 4, 1, -5});

    T* pointer = nullptr;
    allocate_pinned<T>(n, &pointer);
    // A fatal failure returns from this helper only, so the caller goes on with its next type.
    ASSERT_NE(pointer, nullptr);

    EXPECT_EQ(is_pinned(pointer), pinned);

    for(int64_t i = 0; i < n; ++i)
    {
        pointer[i] = sample[i];
    }

    T* device = nullptr;
    allocate_torq<T>(n, &device);
    // No wait follows before the loop that overwrites the source, so the test relies on this form
    // of the copy being finished on return.
    copy_h2d<T>(n, pointer, device, false, nullptr);
    for(int64_t i = 0; i < n; ++i)
    {
        // Wiping the buffer makes the comparison depend on the copy back. Otherwise a copy_d2h
        // that did nothing would still find the sample in place.
        pointer[i] = T(0);
    }
    copy_d2h<T>(n, device, pointer, false, nullptr);
    free_torq<T>(&device);

    for(int64_t i = 0; i < n; ++i)
    {
        EXPECT_EQ(pointer[i], sample[i]) << "element " << i;
    }

    free_pinned<T>(&pointer);
    EXPECT_EQ(pointer, nullptr);

    allocate_pinned<T>(0, &pointer);
    EXPECT_EQ(pointer, nullptr);

    // The pointer is null at this point, so this also covers freeing a buffer that was never
    // allocated.
    free_pinned<T>(&pointer);
    EXPECT_EQ(pointer, nullptr);
}

using PinnedTypes = testing::Types<float, double, std::complex<float>, std::complex<double>>;
using FillTypes =
    testing::Types<float, double, std::complex<float>, std::complex<double>, int, int64_t, bool>;

template <typename T>
std::vector<T> device_values(const T* device, int64_t n)
{
    // An array instead of a std::vector, because std::vector<bool> packs its entries and offers no
    // bool pointer to copy into, and bool is one of the fill types.
    std::unique_ptr<T[]> host(new T[n]);
    // ASSERT_EQ cannot be used in a function that returns a value. After a failed copy the
    // function still returns the contents of the host array.
    EXPECT_EQ(torqMemcpy(host.get(), device, sizeof(T) * n, torqMemcpyDeviceToHost), torqSuccess);
    return std::vector<T>(host.get(), host.get() + n);
}
} // namespace

TEST_F(backend_torq, info_of_selected_device)
{
    const std::string out = logged([] { velquin_info_torq(descriptor()); });

    EXPECT_NE(out.find("Densix ver"), std::string::npos) << out;
    EXPECT_NE(out.find("Lattix ver"), std::string::npos) << out;
    EXPECT_NE(out.find("Selected TORQ device: " + std::to_string(descriptor().TORQ_dev)),
              std::string::npos)
        << out;
}

TEST_F(backend_torq, info_without_selected_device)
{
    // Changes only the recorded device number, which is what the information text is expected to
    // report on.
    _get_backend_descriptor()->TORQ_dev = -1;

    const std::string out = logged([] { velquin_info_torq(descriptor()); });

    EXPECT_NE(out.find("No TORQ device is selected!"), std::string::npos) << out;
}

TEST_F(backend_torq, pinned_memory_is_page_locked_with_the_accelerator)
{
    for_each_type<PinnedTypes>(
        [](auto tag)
        {
            using T = typename decltype(tag)::type;
            // The lambda receives one tag object per listed type and reads T from it, since a
            // generic lambda has no named template parameter here.
            expect_pinned_round_trip<T>(true);
        });
}

TEST_F(backend_torq, pinned_memory_is_ordinary_host_memory_without_the_accelerator)
{
    // Only the flag: handles, streams and the device stay as they are.
    _get_backend_descriptor()->accelerator = false;

    for_each_type<PinnedTypes>(
        [](auto tag)
        {
            using T = typename decltype(tag)::type;
            // The same round trip as with the flag set. It still allocates on the device and
            // copies through it, so only the expected kind of host memory differs.
            expect_pinned_round_trip<T>(false);
        });
}

TEST_F(backend_torq, set_to_one_and_set_to_value_on_a_stream)
{
    const int          block_size = descriptor().TORQ_block_size;
    // The descriptor keeps the stream behind an untyped pointer, so it is cast and dereferenced to
    // get the handle that the fills and the wait share.
    const torqStream_t stream     = *static_cast<torqStream_t*>(descriptor().TORQ_stream_current);

    for_each_type<FillTypes>(
        [&](auto tag)
        {
            using T = typename decltype(tag)::type;

            // Two full blocks and three entries more, so that a fill must also handle a remainder:
            // a block size of 256 gives 515. The cast comes first to keep the product in 64 bits.
            const int64_t n     = 2 * static_cast<int64_t>(block_size) + 3;
            const T       seven = from_int<T>(7);
            const T       one   = T(1);
            const T       six   = from_int<T>(6);

            T* pointer = nullptr;
            allocate_torq<T>(n, &pointer);

            // Clears the buffer and waits, so that values left by an earlier fill cannot satisfy
            // the next check and the clearing cannot overlap the next fill.
            auto zero = [&]
            {
                EXPECT_EQ(torqMemset(pointer, 0, n * sizeof(T)), torqSuccess);
                EXPECT_EQ(torqDeviceSynchronize(), torqSuccess);
            };

            zero();
            set_to_value_torq<T>(block_size, n, pointer, seven, true, stream);
            // The fill was issued on the stream, so it has to be waited for before the values are
            // read back.
            ASSERT_EQ(torqStreamSynchronize(stream), torqSuccess);
            EXPECT_EQ(device_values(pointer, n), std::vector<T>(n, seven));

            zero();
            set_to_one_torq<T>(block_size, n, pointer, true, stream);
            ASSERT_EQ(torqStreamSynchronize(stream), torqSuccess);
            EXPECT_EQ(device_values(pointer, n), std::vector<T>(n, one));

            // Fills of no entry leave every entry as it is: each is read back
            // over values it would change if it ignored the count.
            set_to_value_torq<T>(block_size, 0, pointer, six, false, nullptr);
            ASSERT_EQ(torqDeviceSynchronize(), torqSuccess);
            EXPECT_EQ(device_values(pointer, n), std::vector<T>(n, one));

            // Zeros are needed here: over the ones left in the buffer, a set_to_one_torq that
            // ignored its count would go unnoticed.
            zero();
            set_to_one_torq<T>(block_size, 0, pointer, false, nullptr);
            ASSERT_EQ(torqDeviceSynchronize(), torqSuccess);
            EXPECT_EQ(device_values(pointer, n), std::vector<T>(n, T(0)));

            // The last element keeps the one of a full fill before.
            set_to_one_torq<T>(block_size, n, pointer, false, nullptr);
            // With a block size of 256 this writes entries 0 to 513 and must leave entry 514 at
            // one, which catches a count rounded up to whole blocks.
            set_to_value_torq<T>(block_size, n - 1, pointer, six, false, nullptr);
            ASSERT_EQ(torqDeviceSynchronize(), torqSuccess);
            std::vector<T> expected(n - 1, six);
            expected.push_back(one);
            EXPECT_EQ(device_values(pointer, n), expected);

            free_torq<T>(&pointer);
        });
}

// ---------------------------------------------------------------------------

TEST(backend_torq_DeathTest, init_requires_released_handles_and_streams)
{
    REQUIRE_BACKEND(Backend::Accelerator);

    // The live descriptor, not a copy: the slots point at its members, so writing through them
    // changes what velquin_init_torq sees.
    Velquin_Backend_Descriptor* d = _get_backend_descriptor();

    // Descriptor order. The first three are held by the running platform; the
    // other streams are given a non-null value, so that each is refused on its
    // own whatever the start-up filled in.
    void** const      slots[]      = {&d->DENSIX_handle,
                                      &d->LATTIX_handle,
                                      &d->TORQ_stream_default,
                                      &d->TORQ_stream_interior,
                                      &d->TORQ_stream_ghost,
                                      &d->TORQ_stream_current};
    // Parallel to slots: entry i is the text expected when slot i is the first one still held.
    const char* const patterns[]   = {"DENSIX_handle == NULL",
                                      "LATTIX_handle == NULL",
                                      "TORQ_stream_default == NULL",
                                      "TORQ_stream_interior == NULL",
                                      "TORQ_stream_ghost == NULL",
                                      "TORQ_stream_current == NULL"};
    int               not_a_stream = 0;

    // For held = 4 the child clears slots 0 to 3, puts a non-null address in slot 4 and must stop
    // at the ghost stream. Slot 5 keeps its value, so the order of the checks matters.
    for(int held = 0; held < 6; ++held)
    {
        SCOPED_TRACE(patterns[held]);
        // The statement runs in a child process, so the cleared slots never reach this process and
        // each round starts from the intact descriptor. ExitedWithCode does not accept death by a
        // signal, which is why SIGABRT gets a handler.
        EXPECT_EXIT(
            {
                death_test_watchdog();
                std::signal(SIGABRT, exit_on_abort);
                for(int i = 0; i < held; ++i)
                {
                    *slots[i] = nullptr;
                }
                if(held >= 3)
                {
                    *slots[held] = &not_a_stream;
                }
                velquin_init_torq();
            },
            testing::ExitedWithCode(1),
            patterns[held]);
    }
}

TEST(backend_torq_DeathTest, allocation_beyond_the_device_memory_ends_the_program)
{
    REQUIRE_BACKEND(Backend::Accelerator);

    // The request is 2^60 bytes, and the shift needs the 64-bit operand because it would not fit
    // an int. The pattern is matched against standard error only, so standard output is redirected
    // there first.
    EXPECT_EXIT(
        {
            death_test_watchdog();
            stdout_to_stderr();
            char* pointer = nullptr;
            allocate_torq<char>(int64_t(1) << 60, &pointer);
        },
        testing::ExitedWithCode(1),
        "TORQ error: out of memory.*File: [^;]*torq_allocate_free"
        "\\.cpp"
        ";");
}

TEST(backend_torq_DeathTest, objects_require_the_torq_backend)
{
    // A copy, so clearing the backend leaves the shared descriptor as it is.
    Velquin_Backend_Descriptor none = descriptor();
    none.backend                    = 0;

    EXPECT_EXIT(
        {
            death_test_watchdog();
            std::signal(SIGABRT, exit_on_abort);
            _velquin_init_base_torq_vector<double>(none);
        },
        testing::ExitedWithCode(1),
        "backend == TORQ");
    // Block dimension 1 is valid for CSR, so the backend check is the one that has to end the
    // program.
    EXPECT_EXIT(
        {
            death_test_watchdog();
            std::signal(SIGABRT, exit_on_abort);
            _velquin_init_base_torq_matrix<double>(none, CSR, 1);
        },
        testing::ExitedWithCode(1),
        "backend == TORQ");
}

TEST(backend_torq_DeathTest, block_dimension_is_only_for_bcsr)
{
    // CSR with block dimension 2 breaks the rule under test, while the descriptor is passed
    // unchanged.
    EXPECT_EXIT(
        {
            death_test_watchdog();
            std::signal(SIGABRT, exit_on_abort);
            _velquin_init_base_torq_matrix<double>(descriptor(), CSR, 2);
        },
        testing::ExitedWithCode(1),
        "blockdim == 1");
}
