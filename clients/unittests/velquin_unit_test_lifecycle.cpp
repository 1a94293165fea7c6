// Tests that start and stop the platform again and again: start, stop,
// restart, device selection, fall-back to the host, and the start and stop
// under injected accelerator faults. Nothing starts the platform before the
// first test, and the fixture keeps it stopped between tests.
#include "torq_fault_injection.hpp"
#include "unit_test_common.hpp"
#include "unit_test_local_matrix.hpp"

#include <sched.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

using velquin::_get_backend_descriptor;
using velquin::_velquin_available_accelerator;
using velquin::disable_accelerator_velquin;
using velquin::init_velquin;
using velquin::set_device_velquin;
using velquin::set_omp_affinity_velquin;
using velquin::stop_velquin;
using velquin::Velquin_Backend_Descriptor;
using velquin_unit::ScopedTorqFault;
using velquin_unit::torq_device_present;
using velquin_unit::TorqFault;

namespace
{
bool contains(const std::string& out, const std::string& text)
{
    return out.find(text) != std::string::npos;
}

class lifecycle : public testing::Test
{
protected:
    void SetUp() override
    {
        // Saved before the check: when a test finds the platform started, its
        // TearDown must still restore real settings, not zeros.
        saved_ = *_get_backend_descriptor();
        ASSERT_FALSE(_get_backend_descriptor()->init);
    }

    void TearDown() override
    {
        stop_velquin();
        EXPECT_FALSE(_get_backend_descriptor()->init);

        Velquin_Backend_Descriptor* live = _get_backend_descriptor();
        live->TORQ_dev                   = saved_.TORQ_dev;
        live->rank                       = saved_.rank;
        live->OpenMP_affinity            = saved_.OpenMP_affinity;
        live->disable_accelerator        = saved_.disable_accelerator;

        // An error a test left in the runtime must not reach the next start.
        torqGetLastError();
    }

    std::string init_and_capture(int rank, int dev_per_node)
    {
        testing::internal::CaptureStdout();
        init_velquin(rank, dev_per_node);
        return testing::internal::GetCapturedStdout();
    }

    Velquin_Backend_Descriptor saved_{};
};

class lifecycle_torq_fault : public lifecycle
{
protected:
    void SetUp() override
    {
        lifecycle::SetUp();
        if(HasFatalFailure())
        {
            return;
        }
        if(!torq_device_present())
        {
            GTEST_SKIP() << "no TORQ device available";
        }
    }

    // Asked from the program itself, so an armed fault never applies.
    int device_count()
    {
        int count = 0;
        EXPECT_EQ(torqGetDeviceCount(&count), torqSuccess);
        return count;
    }

    // Rank -1 prints the messages and selects no device, so the backend uses
    // whatever TORQ_dev holds.
    std::string init_with(TorqFault fault, int expected_injections)
    {
        ScopedTorqFault armed(fault);
        const std::string out = init_and_capture(-1, 1);
        EXPECT_EQ(armed.injected(), expected_injections);
        return out;
    }

    std::string stop_with(TorqFault fault)
    {
        ScopedTorqFault armed(fault);
        testing::internal::CaptureStdout();
        stop_velquin();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(armed.injected(), 1);
        return out;
    }

    // The two math libraries whose handles the platform creates at the start
    // and destroys at the stop.
    struct MathLibrary
    {
        TorqFault   handle_creation_fails;
        TorqFault   handle_destruction_fails;
        const char* destroy_call;
    };
    static MathLibrary densix()
    {
        return {TorqFault::blas_handle_fails, TorqFault::blas_destroy_fails, "densix_destroy_handle"};
    }
    static MathLibrary lattix()
    {
        return {TorqFault::sparse_handle_fails, TorqFault::sparse_destroy_fails, "lattix_destroy_handle"};
    }

    // A failed handle creation makes every device unusable, so the start ends
    // on the host.
    void expect_handle_creation_failure(const MathLibrary& library)
    {
        const int         devices = device_count();
        const std::string out     = init_with(library.handle_creation_fails, devices);

        for(int dev = 0; dev < devices; ++dev)
        {
            EXPECT_TRUE(contains(out,
                                 "TORQ device " + std::to_string(dev)
                                     + " cannot create Densix/Lattix context and TORQ streams"))
                << out;
        }
        EXPECT_TRUE(contains(out, "TORQ and Densix/Lattix have NOT been initialized!")) << out;
        EXPECT_FALSE(_velquin_available_accelerator());
    }

    // A failed handle destruction is reported for that library only, and the
    // platform stops all the same.
    void expect_handle_destruction_failure(const MathLibrary& library, const MathLibrary& other)
    {
        init_velquin(-1, 1);
        ASSERT_TRUE(_velquin_available_accelerator());

        const std::string out = stop_with(library.handle_destruction_fails);

        EXPECT_TRUE(contains(out, std::string("Error in ") + library.destroy_call)) << out;
        EXPECT_FALSE(contains(out, std::string("Error in ") + other.destroy_call)) << out;
        EXPECT_FALSE(_get_backend_descriptor()->init);
    }
};

#define SKIP_WITHOUT_DEVICE()                            \
    do                                                   \
    {                                                    \
        if(!torq_device_present())                       \
        {                                                \
            GTEST_SKIP() << "no accelerator available";  \
        }                                                \
    } while(false)
} // namespace

// ---------------------------------------------------------------------------
// Start, stop and restart

TEST_F(lifecycle, stop_without_init_is_a_no_op)
{
    EXPECT_EQ(stop_velquin(), 0);
}

TEST_F(lifecycle, init_and_stop)
{
    EXPECT_EQ(init_velquin(), 0);
    EXPECT_TRUE(_get_backend_descriptor()->init);
    EXPECT_EQ(_velquin_available_accelerator(), torq_device_present());
    EXPECT_EQ(stop_velquin(), 0);
    EXPECT_FALSE(_get_backend_descriptor()->init);
    EXPECT_EQ(_get_backend_descriptor()->LATTIX_handle, nullptr);
}

TEST_F(lifecycle, init_twice_restarts)
{
    init_velquin(-1, 1);
    const std::string out = init_and_capture(-1, 1);

    EXPECT_TRUE(contains(out, "has been initialized - restarting")) << out;
    EXPECT_TRUE(_get_backend_descriptor()->init);
    EXPECT_EQ(_velquin_available_accelerator(), torq_device_present());
}

TEST_F(lifecycle, init_with_rank_selects_device)
{
    SKIP_WITHOUT_DEVICE();

    set_device_velquin(99);
    init_and_capture(3, 1);

    // 3 mod 1 devices per node replaces the preset device.
    EXPECT_EQ(_get_backend_descriptor()->rank, 3);
    EXPECT_EQ(_get_backend_descriptor()->TORQ_dev, 0);
    EXPECT_TRUE(_velquin_available_accelerator());
}

TEST_F(lifecycle, init_with_rank_and_no_devices_per_node_keeps_device)
{
    SKIP_WITHOUT_DEVICE();

    set_device_velquin(99);
    const std::string out = init_and_capture(1, 0);

    // No device is chosen, so 99 reaches the backend and fails there; rank 1
    // keeps both the backend and the library silent.
    EXPECT_EQ(_get_backend_descriptor()->rank, 1);
    EXPECT_EQ(_get_backend_descriptor()->TORQ_dev, 99);
    EXPECT_EQ(out, "");
    EXPECT_FALSE(_velquin_available_accelerator());
}

TEST_F(lifecycle, init_with_accelerator_disabled)
{
    disable_accelerator_velquin(true);
    const std::string out = init_and_capture(-1, 1);

    EXPECT_TRUE(contains(out, "Warning: the accelerator is disabled")) << out;
    EXPECT_FALSE(_velquin_available_accelerator());
}

TEST_F(lifecycle, restart_with_accelerator_disabled)
{
    // The first start may bring the accelerator up; the disabled restart must
    // not report it any more.
    init_velquin(-1, 1);
    stop_velquin();
    disable_accelerator_velquin(true);
    init_and_capture(-1, 1);

    EXPECT_FALSE(_velquin_available_accelerator());
}

TEST_F(lifecycle, init_with_invalid_device_falls_back_to_host)
{
    SKIP_WITHOUT_DEVICE();

    set_device_velquin(99);
    const std::string out = init_and_capture(-1, 1);

    EXPECT_TRUE(contains(out, "TORQ device 99 is invalid")) << out;
    EXPECT_TRUE(contains(out, "Warning: the accelerator is disabled")) << out;
    EXPECT_FALSE(_velquin_available_accelerator());
}

TEST_F(lifecycle, init_after_torq_error_falls_back_to_host)
{
    // Leaves an error pending in the runtime; TearDown clears it.
    ASSERT_NE(torqSetDevice(99), torqSuccess);

    const std::string out = init_and_capture(-1, 1);

    EXPECT_TRUE(contains(out, "falling back to host backend")) << out;
    EXPECT_TRUE(contains(out, "Warning: the accelerator is disabled")) << out;
    EXPECT_FALSE(_velquin_available_accelerator());
}

TEST_F(lifecycle, omp_affinity_is_set_before_init)
{
    set_omp_affinity_velquin(false);
    init_and_capture(-1, 1);

    EXPECT_FALSE(_get_backend_descriptor()->OpenMP_affinity);
}

// ---------------------------------------------------------------------------
// Host-only moves and thread affinity

namespace
{
// Sets the calling thread's processor mask back to the saved one when it goes.
class AffinityGuard
{
public:
    explicit AffinityGuard(const cpu_set_t& mask) : mask_(mask) {}
    ~AffinityGuard() { sched_setaffinity(0, sizeof(cpu_set_t), &mask_); }

    AffinityGuard(const AffinityGuard&) = delete;
    AffinityGuard& operator=(const AffinityGuard&) = delete;

private:
    cpu_set_t mask_;
};
} // namespace

TEST_F(lifecycle, without_an_accelerator_moves_keep_matrices_and_vectors_on_the_host)
{
    using velquin_unit::Backend;
    using velquin_unit::on_accelerator;

    disable_accelerator_velquin(true);
    init_and_capture(-1, 1);
    ASSERT_FALSE(_velquin_available_accelerator());

    const velquin_unit::Tridiagonal<double> ref(5);
    const std::vector<double> x = {1, 2, 3, 4, 5};

    auto A = velquin_unit::make_local_matrix(Backend::Host, ref, velquin_unit::Format{velquin::CSR, 1});
    auto v = velquin_unit::make_local_vector(Backend::Host, x);

    A->MoveToAccelerator();
    v->MoveToAccelerator();
    EXPECT_FALSE(on_accelerator(*A));
    EXPECT_FALSE(on_accelerator(*v));

    A->MoveToAcceleratorAsync();
    v->MoveToAcceleratorAsync();
    A->Sync();
    v->Sync();
    EXPECT_FALSE(on_accelerator(*A));
    EXPECT_FALSE(on_accelerator(*v));

    A->MoveToHostAsync();
    v->MoveToHostAsync();
    A->Sync();
    v->Sync();
    EXPECT_FALSE(on_accelerator(*A));
    EXPECT_FALSE(on_accelerator(*v));

    const velquin_unit::Csr<double> C = velquin_unit::csr_of(*A);
    EXPECT_EQ(C.row_offset, ref.row_offset);
    EXPECT_EQ(C.col, ref.col);
    EXPECT_EQ(C.val, ref.val);
    EXPECT_EQ(velquin_unit::values_of(*v), x);

    auto y = velquin_unit::make_local_vector(Backend::Host, std::vector<double>(5, 0.0));
    A->Apply(*v, y.get());
    EXPECT_EQ(velquin_unit::values_of(*y), ref.apply(x));
}

TEST_F(lifecycle, thread_affinity_uses_every_second_core_or_every_core)
{
    const int ncpu = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
    if(ncpu < 2)
    {
        GTEST_SKIP() << "a single core";
    }

    cpu_set_t original;
    ASSERT_EQ(sched_getaffinity(0, sizeof(original), &original), 0);
    const AffinityGuard restore(original);

    set_omp_affinity_velquin(true);
    init_and_capture(-1, 1);

    const int half = ncpu / 2;
    for(int nthreads : {half, ncpu})
    {
        velquin::set_omp_threads_velquin(nthreads);
        EXPECT_EQ(_get_backend_descriptor()->OpenMP_threads, 1);

        cpu_set_t mask;
        ASSERT_EQ(sched_getaffinity(0, sizeof(mask), &mask), 0);
        EXPECT_TRUE(CPU_EQUAL(&mask, &original)) << nthreads << " threads";
    }
}

// ---------------------------------------------------------------------------
// Start and stop under injected accelerator faults

TEST_F(lifecycle_torq_fault, device_count_query_fails)
{
    const std::string out = init_with(TorqFault::device_count_fails, 1);

    EXPECT_TRUE(contains(out, "Querying for TORQ devices failed - falling back to host backend"))
        << out;
    EXPECT_FALSE(_velquin_available_accelerator());
}

TEST_F(lifecycle_torq_fault, no_devices)
{
    const std::string out = init_with(TorqFault::no_devices, 1);

    EXPECT_TRUE(contains(out, "No TORQ device found")) << out;
    EXPECT_TRUE(contains(out, "TORQ and Densix/Lattix have NOT been initialized!")) << out;
    EXPECT_FALSE(_velquin_available_accelerator());
}

TEST_F(lifecycle_torq_fault, device_context_in_use)
{
    // A context in use ends the search at the first device.
    const std::string out = init_with(TorqFault::context_in_use, 1);

    EXPECT_TRUE(contains(out, "TORQ context of device 0 is already in use")) << out;
    EXPECT_FALSE(_velquin_available_accelerator());
}

TEST_F(lifecycle_torq_fault, no_device_can_be_set)
{
    // Any other selection error is retried on every device.
    const int         devices = device_count();
    const std::string out     = init_with(TorqFault::set_device_fails, devices);

    EXPECT_TRUE(contains(out, "TORQ and Densix/Lattix have NOT been initialized!")) << out;
    EXPECT_FALSE(_velquin_available_accelerator());
}

TEST_F(lifecycle_torq_fault, densix_handle_creation_fails)
{
    expect_handle_creation_failure(densix());
}

TEST_F(lifecycle_torq_fault, lattix_handle_creation_fails)
{
    expect_handle_creation_failure(lattix());
}

TEST_F(lifecycle_torq_fault, selected_device_cannot_create_handles)
{
    // With a device selected only that device is tried.
    set_device_velquin(0);
    const std::string out = init_with(TorqFault::blas_handle_fails, 1);

    EXPECT_TRUE(contains(out, "TORQ device 0 cannot create Densix/Lattix context and TORQ streams"))
        << out;
    EXPECT_FALSE(_velquin_available_accelerator());
}

TEST_F(lifecycle_torq_fault, low_compute_capability)
{
    const std::string out = init_with(TorqFault::low_compute_capability, 1);

    EXPECT_TRUE(contains(out, "TORQ device 0 has low compute capability (min 3.0 is needed)"))
        << out;
    EXPECT_FALSE(_velquin_available_accelerator());
}

TEST_F(lifecycle_torq_fault, unknown_registers_per_block)
{
    // 0 registers per block does not make the device unusable; the backend
    // falls back to a default thread limit.
    init_with(TorqFault::no_registers_per_block, 1);

    EXPECT_TRUE(_velquin_available_accelerator());
    EXPECT_EQ(_get_backend_descriptor()->TORQ_max_threads, 65536);
}

TEST_F(lifecycle_torq_fault, densix_handle_destruction_fails)
{
    expect_handle_destruction_failure(densix(), lattix());
}

TEST_F(lifecycle_torq_fault, lattix_handle_destruction_fails)
{
    expect_handle_destruction_failure(lattix(), densix());
}
