// Entry points of the accelerator backend library that the library calls.
#pragma once

#include <cstdint>
#include <string>

namespace velquin
{
struct Velquin_Backend_Descriptor;

bool        velquin_init_torq();
bool        velquin_stop_torq();
void        velquin_info_torq(const Velquin_Backend_Descriptor& backend_descriptor);
std::string velquin_get_arch_torq();

void velquin_torq_sync();
void velquin_torq_sync_default();
void velquin_torq_sync_interior();
void velquin_torq_sync_ghost();
void velquin_torq_compute_interior();
void velquin_torq_compute_ghost();
void velquin_torq_compute_default();

// Page-locked host memory while the accelerator is in use, ordinary host memory otherwise.
template <typename DataType>
void allocate_pinned(int64_t n, DataType** ptr);
template <typename DataType>
void free_pinned(DataType** ptr);

template <typename ValueType>
class AcceleratorVector;
template <typename ValueType>
class AcceleratorMatrix;

template <typename ValueType>
AcceleratorVector<ValueType>*
    _velquin_init_base_torq_vector(const Velquin_Backend_Descriptor& backend_descriptor);

template <typename ValueType>
AcceleratorMatrix<ValueType>*
    _velquin_init_base_torq_matrix(const Velquin_Backend_Descriptor& backend_descriptor,
                                   unsigned int                      matrix_format,
                                   int                               blockdim);
} // namespace velquin
