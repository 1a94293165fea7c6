/*
 * Holds the one process-wide backend descriptor and the functions that start, stop, configure and
 * report on the platform around it. init_velquin() opens the log, picks a device, starts TORQ and
 * sets the init flag last; stop_velquin() goes the other way and closes the log last. The setters
 * assert on that flag, some needing it clear and others set, so their order relative to the start
 * matters. The factories at the end build matrices and vectors from the descriptor they are
 * passed, not from the global one.
 */
#include "base/backend_manager.hpp"
#include "base/base_matrix.hpp"
#include "base/base_vector.hpp"
#include "base/host/host_matrix_bcsr.hpp"
#include "base/host/host_matrix_coo.hpp"
#include "base/host/host_matrix_csr.hpp"
#include "base/host/host_matrix_dia.hpp"
#include "base/host/host_matrix_ell.hpp"
#include "base/host/host_matrix_hyb.hpp"
#include "base/host/host_matrix_dense.hpp"
#include "base/host/host_matrix_mcsr.hpp"
#include "base/matrix_formats.hpp"
#include "utils/def.hpp"
#include "utils/log.hpp"
#include "utils/types.hpp"
#include "velquin_torq.hpp"

#include <complex>
#include <cstdio>

#ifndef VELQUIN_BUILD_ID
// Used only when the build does not define an identifier itself; info_velquin() prints it after
// the version and a dash.
#define VELQUIN_BUILD_ID "00000000"
#endif

namespace velquin
{
// info_velquin() joins the first three parts with dots, giving 4.1.2, and appends the tweak with
// no separator of its own.
#define VELQUIN_VERSION_MAJOR 4
#define VELQUIN_VERSION_MINOR 1
#define VELQUIN_VERSION_PATCH 2
#define VELQUIN_VERSION_TWEAK ""

// Statically initialised: no constructor runs.
static Velquin_Backend_Descriptor _Backend_Descriptor = {
    false,   // init
    TORQ,    // backend
    false,   // accelerator
    false,   // disable_accelerator
    1,       // OpenMP_threads
    -1,      // OpenMP_def_threads
    0,       // OpenMP_def_nested
    true,    // OpenMP_affinity
    10000,   // OpenMP_threshold
    nullptr, // DENSIX_handle
    nullptr, // LATTIX_handle
    nullptr, // TORQ_stream_default
    nullptr, // TORQ_stream_interior
    nullptr, // TORQ_stream_ghost
    nullptr, // TORQ_stream_current
    -1,      // TORQ_dev
    32,      // TORQ_warp
    256,     // TORQ_block_size
    65535,   // TORQ_max_threads
    13,      // TORQ_num_procs
    2048,    // TORQ_threads_per_proc
    0,       // rank
    0,       // log_mode
    nullptr  // log_file
};

// Indexed by the _backend_id values, so the order must follow the enum: None is 0 and TORQ is 1.
const std::string _velquin_backend_name[2] = {"None", "TORQ"};
const std::string _velquin_host_name[1]    = {"CPU"};

int _velquin_rank()
{
    return _Backend_Descriptor.rank;
}

void _velquin_assert_failed(const char* expr, const char* file, int line)
{
    // std::abort() need not flush open streams, so pending output is pushed out first and appears
    // ahead of the assertion message.
    std::fflush(stdout);
    std::cout.flush();
    std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", expr, file, line);
    std::fflush(stderr);
    std::abort();
}

void _velquin_fatal_error(const char* file, int line)
{
    LOG_INFO("Fatal error - the program will be terminated ");
    LOG_INFO("File: " << file << "; line: " << line);
    // Control must not come back from here: the backend factories below have a return type but no
    // return statement after their fatal error. Unlike abort, exit still runs static destructors
    // and flushes the C streams.
    std::exit(1);
}

Velquin_Backend_Descriptor* _get_backend_descriptor()
{
    return &_Backend_Descriptor;
}

void _set_backend_descriptor(const Velquin_Backend_Descriptor& backend_descriptor)
{
    // The trace log owns its stream: a saved copy must not bring back a
    // stream that a stop has since deleted.
    std::ofstream* log_file          = _Backend_Descriptor.log_file;
    // The whole structure is replaced, including the init and accelerator flags and the stream
    // handles. No start or stop runs, so the argument should be a copy saved from a state that
    // still holds.
    _Backend_Descriptor              = backend_descriptor;
    _Backend_Descriptor.log_file     = log_file;
}

int init_velquin(int rank, int dev_per_node)
{
    // A negative rank, such as the default -1, is stored as 0. The argument itself stays
    // unchanged, because the device choice below has to tell -1 from a real rank 0.
    _get_backend_descriptor()->rank = rank > 0 ? rank : 0;

    // A restart stops first, so that the new start's records reach the new log.
    if(_get_backend_descriptor()->init == true)
    {
        LOG_INFO("Velquin platform has been initialized - restarting");
        // Besides ending the old run, this clears init, which set_device_velquin() requires to be
        // false further down.
        stop_velquin();
    }

    _velquin_open_log_file();

    log_debug(0, "init_velquin()", "* begin", rank, dev_per_node);

    _get_backend_descriptor()->backend        = TORQ;
    _get_backend_descriptor()->OpenMP_threads = 1;

    if(_get_backend_descriptor()->disable_accelerator == true)
    {
        LOG_INFO("Warning: the accelerator is disabled");
    }
    else
    {
        // Without a real rank no device is chosen here and TORQ_dev keeps its earlier value. The
        // second test also keeps the remainder below from dividing by zero.
        if(rank >= 0 && dev_per_node > 0)
        {
            // Ranks are dealt out to the devices of a node in turn: with 4 devices, rank 5 gets
            // device 1.
            set_device_velquin(rank % dev_per_node);
        }

        // The call takes no arguments, so the device choice must already be in the descriptor. A
        // false result is not an error for the caller: the start goes on, init is set and the
        // function still returns 0.
        _get_backend_descriptor()->accelerator = velquin_init_torq();

        if(_get_backend_descriptor()->accelerator == false)
        {
            LOG_INFO("Warning: the accelerator is disabled");
        }
    }

    _get_backend_descriptor()->init = true;

    log_debug(0, "init_velquin()", "* end");

    return 0;
}

// Without a preceding start this only writes the trace record and returns 0, so a repeated stop
// does nothing more.
int stop_velquin()
{
    log_debug(0, "stop_velquin()", "* begin");

    if(_get_backend_descriptor()->init == true)
    {
        // The test is on the user's setting and not on the accelerator flag, so
        // velquin_stop_torq() is also called after a start that velquin_init_torq() reported as
        // failed.
        if(_get_backend_descriptor()->disable_accelerator == false)
        {
            velquin_stop_torq();
        }

        _get_backend_descriptor()->init = false;

        log_debug(0, "stop_velquin()", "* end");

        // Comes last so that the end record above still reaches the log.
        _velquin_close_log_file();
    }

    return 0;
}

void set_device_velquin(int dev)
{
    log_debug(0, "set_device_velquin()", dev);

    // The device is fixed once the platform runs; changing it takes a stop, this call and a new
    // start.
    velquin_assert(_get_backend_descriptor()->init == false);

    _get_backend_descriptor()->TORQ_dev = dev;
}

void set_omp_threads_velquin(int nthreads)
{
    log_debug(0, "set_omp_threads_velquin()", nthreads);

    // Needs a started platform, the reverse of the device setting, because init_velquin() sets the
    // thread count itself.
    velquin_assert(_get_backend_descriptor()->init == true);

    LOG_INFO("No OpenMP support");

    // The requested number is only traced; the count stays at 1 whatever is passed.
    _get_backend_descriptor()->OpenMP_threads = 1;
}

void set_omp_affinity_velquin(bool affinity)
{
    velquin_assert(_get_backend_descriptor()->init == false);

    _get_backend_descriptor()->OpenMP_affinity = affinity;
}

void set_omp_threshold_velquin(int threshold)
{
    velquin_assert(_get_backend_descriptor()->init == true);

    _get_backend_descriptor()->OpenMP_threshold = static_cast<int64_t>(threshold);
}

void disable_accelerator_velquin(bool onoff)
{
    // init_velquin() reads this setting while starting, so it has to be made beforehand. Passing
    // false lifts an earlier disable.
    velquin_assert(_get_backend_descriptor()->init == false);

    _get_backend_descriptor()->disable_accelerator = onoff;
}

bool _velquin_available_accelerator()
{
    return _get_backend_descriptor()->accelerator;
}

void info_velquin()
{
    LOG_INFO("Velquin ver " << VELQUIN_VERSION_MAJOR << "." << VELQUIN_VERSION_MINOR << "."
                            << VELQUIN_VERSION_PATCH << VELQUIN_VERSION_TWEAK << "-"
                            << VELQUIN_BUILD_ID);

    info_velquin(*_get_backend_descriptor());
}

void info_velquin(const Velquin_Backend_Descriptor& backend_descriptor)
{
    if(backend_descriptor.init == true)
    {
        LOG_INFO("Velquin platform is initialized");
    }
    else
    {
        LOG_INFO("Velquin platform is NOT initialized");
    }

    // Anything but TORQ is mapped to None, which keeps the index inside the two-entry name table:
    // a backend value of 7 prints as "None" here, while _velquin_backend_name_of() would give "7".
    const int backend = backend_descriptor.backend == TORQ ? TORQ : None;
    LOG_INFO("Accelerator backend: " << _velquin_backend_name[backend]);

    LOG_INFO("No OpenMP support");

    if(backend_descriptor.disable_accelerator == true)
    {
        LOG_INFO("The accelerator is disabled");
    }

    if(backend_descriptor.accelerator == true)
    {
        velquin_info_torq(backend_descriptor);
    }
    else
    {
        LOG_INFO("TORQ is not initialized");
    }

    LOG_INFO("MPI is not initialized");
}

std::string get_arch_velquin()
{
    // Decided by the backend field, not by whether the accelerator started. The field is TORQ from
    // static initialisation on, so the answer comes from TORQ even before init_velquin().
    if(_get_backend_descriptor()->backend == TORQ)
    {
        return velquin_get_arch_torq();
    }

    return "cpu";
}

// Each generated function does nothing unless the accelerator flag is set, so callers can
// synchronise or switch streams without first asking whether there is a device.
#define VELQUIN_STREAM_FORWARD(name, target)               \
    void name()                                            \
    {                                                      \
        if(_get_backend_descriptor()->accelerator == true) \
        {                                                  \
            target();                                      \
        }                                                  \
    }

VELQUIN_STREAM_FORWARD(_velquin_sync, velquin_torq_sync)
VELQUIN_STREAM_FORWARD(_velquin_sync_default, velquin_torq_sync_default)
VELQUIN_STREAM_FORWARD(_velquin_sync_interior, velquin_torq_sync_interior)
VELQUIN_STREAM_FORWARD(_velquin_sync_ghost, velquin_torq_sync_ghost)
VELQUIN_STREAM_FORWARD(_velquin_compute_interior, velquin_torq_compute_interior)
VELQUIN_STREAM_FORWARD(_velquin_compute_ghost, velquin_torq_compute_ghost)
VELQUIN_STREAM_FORWARD(_velquin_compute_default, velquin_torq_compute_default)

#undef VELQUIN_STREAM_FORWARD

void _set_omp_backend_threads(const Velquin_Backend_Descriptor&, int64_t) {}

void velquin_set_omp_affinity(bool aff)
{
    if(aff == false)
    {
        LOG_INFO("The default OS thread affinity configuration will be used");
    }
}

template <typename ValueType>
HostMatrix<ValueType>* _velquin_init_base_host_matrix(
    const Velquin_Backend_Descriptor& backend_descriptor, unsigned int matrix_format, int blockdim)
{
    log_debug(0, "_velquin_init_base_host_matrix()", matrix_format, blockdim);

    if(matrix_format != BCSR)
    {
        // Only BCSR has a block size to choose; for any other format a value other than 1 is a
        // caller's mistake.
        velquin_assert(blockdim == 1);
    }

    switch(matrix_format)
    {
    case CSR:
        return new HostMatrixCSR<ValueType>(backend_descriptor);
    // DIA, ELL and HYB
    case DIA:
        return new HostMatrixDIA<ValueType>(backend_descriptor);
    case ELL:
        return new HostMatrixELL<ValueType>(backend_descriptor);
    case HYB:
        return new HostMatrixHYB<ValueType>(backend_descriptor);
    case COO:
        return new HostMatrixCOO<ValueType>(backend_descriptor);
    case DENSE:
        return new HostMatrixDENSE<ValueType>(backend_descriptor);
    case MCSR:
        return new HostMatrixMCSR<ValueType>(backend_descriptor);
    case BCSR:
        return new HostMatrixBCSR<ValueType>(backend_descriptor, blockdim);
    default:
        // An unknown format is left to the caller, who must test for null; the backend factory
        // below instead ends the program when it has no backend to build on.
        return NULL;
    }
}

template <typename ValueType>
AcceleratorMatrix<ValueType>* _velquin_init_base_backend_matrix(
    const Velquin_Backend_Descriptor& backend_descriptor, unsigned int matrix_format, int blockdim)
{
    log_debug(0, "_velquin_init_base_backend_matrix()", matrix_format, blockdim);

    if(matrix_format != BCSR)
    {
        velquin_assert(blockdim == 1);
    }

    if(backend_descriptor.backend == TORQ)
    {
        return _velquin_init_base_torq_matrix<ValueType>(backend_descriptor, matrix_format, blockdim);
    }

    // a format number outside the table is named by its number
    const int         backend = None;
    // The format is unsigned, so comparing with the last named one, HYB, is enough to keep the
    // index in the table.
    const std::string format  = matrix_format <= HYB ? _matrix_format_names[matrix_format]
                                                     : std::to_string(matrix_format);
    LOG_INFO("Velquin was not compiled with " << _velquin_backend_name[backend] << " support");
    LOG_INFO("Building " << format << " Matrix on " << _velquin_backend_name[backend] << " failed");
    FATAL_ERROR(__FILE__, __LINE__);
}

#define VELQUIN_INSTANTIATE(T)                                                        \
    template HostMatrix<T>* _velquin_init_base_host_matrix<T>(                        \
        const Velquin_Backend_Descriptor&, unsigned int, int);                         \
    template AcceleratorMatrix<T>* _velquin_init_base_backend_matrix<T>(              \
        const Velquin_Backend_Descriptor&, unsigned int, int);
VELQUIN_FOR_FLOAT_TYPES(VELQUIN_INSTANTIATE)
#undef VELQUIN_INSTANTIATE

size_t _velquin_add_obj(VelquinObj*)
{
    // Every object gets the same id 0, which is harmless because _velquin_del_obj() ignores the
    // id.
    return 0;
}

bool _velquin_del_obj(VelquinObj*, size_t)
{
    return true;
}

bool _velquin_check_if_any_obj()
{
    return true;
}

void _velquin_delete_all_obj() {}

std::string _velquin_backend_name_of(int backend)
{
    // Gives "TORQ" for 1 and "7" for 7, so a report can be written even for a descriptor with an
    // unexpected backend value.
    if(backend == None || backend == TORQ)
    {
        return _velquin_backend_name[backend];
    }
    return std::to_string(backend);
}

template <typename ValueType>
AcceleratorVector<ValueType>*
    _velquin_init_base_backend_vector(const Velquin_Backend_Descriptor& backend_descriptor)
{
    log_debug(0, "_velquin_init_base_backend_vector()");

    if(backend_descriptor.backend == TORQ)
    {
        return _velquin_init_base_torq_vector<ValueType>(backend_descriptor);
    }

    const std::string name = _velquin_backend_name_of(backend_descriptor.backend);
    LOG_INFO("Velquin was not compiled with " << name << " support");
    LOG_INFO("Building Vector on " << name << " failed");
    FATAL_ERROR(__FILE__, __LINE__);
}

#define VELQUIN_INSTANTIATE_BACKEND_VECTOR(T)                  \
    template AcceleratorVector<T>* _velquin_init_base_backend_vector<T>( \
        const Velquin_Backend_Descriptor&);

// Vectors use a different type list from the matrix factories, since the matrix code also works
// with vectors of int, int64_t and bool, for permutations and index maps among others.
VELQUIN_FOR_ALL_TYPES(VELQUIN_INSTANTIATE_BACKEND_VECTOR)

#undef VELQUIN_INSTANTIATE_BACKEND_VECTOR
} // namespace velquin
