// The process-wide platform state, its start and stop, settings and information.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

namespace velquin
{
// Values of Velquin_Backend_Descriptor::backend.
enum _backend_id
{
    None = 0,
    TORQ = 1
};

// Field order and widths are shared with the accelerator backend library.
struct Velquin_Backend_Descriptor
{
    bool init;
    int  backend;
    bool accelerator;
    bool disable_accelerator;

    int     OpenMP_threads;
    int     OpenMP_def_threads;
    int     OpenMP_def_nested;
    bool    OpenMP_affinity;
    int64_t OpenMP_threshold;

    void* DENSIX_handle;
    void* LATTIX_handle;

    void* TORQ_stream_default;
    void* TORQ_stream_interior;
    void* TORQ_stream_ghost;
    void* TORQ_stream_current;

    int TORQ_dev;
    int TORQ_warp;
    int TORQ_block_size;
    int TORQ_max_threads;
    int TORQ_num_procs;
    int TORQ_threads_per_proc;

    int rank;
    int log_mode;

    std::ofstream* log_file;
};

extern const std::string _velquin_backend_name[2];
extern const std::string _velquin_host_name[1];

// The name of a descriptor's backend field; a value outside the table is
// named by its number.
std::string _velquin_backend_name_of(int backend);

class VelquinObj;

template <typename ValueType>
class HostMatrix;
template <typename ValueType>
class AcceleratorMatrix;

Velquin_Backend_Descriptor* _get_backend_descriptor();
void                        _set_backend_descriptor(const Velquin_Backend_Descriptor& backend_descriptor);

int  init_velquin(int rank = -1, int dev_per_node = 1);
int  stop_velquin();
void set_device_velquin(int dev);
void set_omp_threads_velquin(int nthreads);
void set_omp_affinity_velquin(bool affinity);
void set_omp_threshold_velquin(int threshold);
void disable_accelerator_velquin(bool onoff = true);
bool _velquin_available_accelerator();

void        info_velquin();
void        info_velquin(const Velquin_Backend_Descriptor& backend_descriptor);
std::string get_arch_velquin();

void _velquin_sync();
void _velquin_sync_default();
void _velquin_sync_interior();
void _velquin_sync_ghost();
void _velquin_compute_interior();
void _velquin_compute_ghost();
void _velquin_compute_default();

void _set_omp_backend_threads(const Velquin_Backend_Descriptor& backend_descriptor, int64_t size);
void velquin_set_omp_affinity(bool aff);

// Backend matrix factories: a new, empty matrix of the format (block
// dimension for BCSR only) on the descriptor, owned by the caller. The host
// factory gives null for an unknown format.
template <typename ValueType>
HostMatrix<ValueType>* _velquin_init_base_host_matrix(
    const Velquin_Backend_Descriptor& backend_descriptor, unsigned int matrix_format, int blockdim);
template <typename ValueType>
AcceleratorMatrix<ValueType>* _velquin_init_base_backend_matrix(
    const Velquin_Backend_Descriptor& backend_descriptor, unsigned int matrix_format, int blockdim);

// Object tracking is compiled out: these answer with fixed values.
size_t _velquin_add_obj(VelquinObj* ptr);
bool   _velquin_del_obj(VelquinObj* ptr, size_t id);
bool   _velquin_check_if_any_obj();
void   _velquin_delete_all_obj();
} // namespace velquin
