// Injectable faults of the accelerator runtime and math libraries. The
// lifecycle program interposes the platform's start and stop calls so that
// their failure paths run on a machine whose accelerator works; a fault is
// faked only for calls that libvelquin_torq makes itself.
#pragma once

namespace velquin_unit
{
enum class TorqFault : int
{
    none                   = 0,
    device_count_fails     = 1,
    no_devices             = 2,
    set_device_fails       = 3,
    context_in_use         = 4,
    blas_handle_fails      = 5,
    sparse_handle_fails    = 6,
    low_compute_capability = 7,
    no_registers_per_block = 8,
    blas_destroy_fails     = 9,
    sparse_destroy_fails   = 10
};

// Arms one fault for its lifetime and counts how often it was applied.
// Guards do not nest: a new guard re-arms and resets the count, and
// destroying any guard disarms.
class ScopedTorqFault
{
public:
    explicit ScopedTorqFault(TorqFault fault);
    ~ScopedTorqFault();

    ScopedTorqFault(const ScopedTorqFault&)            = delete;
    ScopedTorqFault& operator=(const ScopedTorqFault&) = delete;

    // Faults applied since the last arming.
    int injected() const;
};
} // namespace velquin_unit
