// The torq accelerator runtime. This machine has no accelerator: libtorqrt64
// emulates TORQ_EMULATED_DEVICES devices (default 1) in host memory; every
// operation runs synchronously on the calling thread.
#pragma once

#include <cstddef>

extern "C" {

typedef enum torqError
{
    torqSuccess                    = 0,
    torqErrorInvalidValue          = 1,
    torqErrorMemoryAllocation      = 2,
    torqErrorInvalidDevicePointer  = 17,
    torqErrorNoDevice              = 100,
    torqErrorInvalidDevice         = 101,
    torqErrorContextAlreadyInUse   = 216,
    torqErrorInvalidResourceHandle = 400,
    torqErrorUnknown               = 999
} torqError_t;

typedef enum torqMemcpyKind
{
    torqMemcpyHostToHost     = 0,
    torqMemcpyHostToDevice   = 1,
    torqMemcpyDeviceToHost   = 2,
    torqMemcpyDeviceToDevice = 3,
    torqMemcpyDefault        = 4
} torqMemcpyKind;

typedef enum torqMemoryType
{
    torqMemoryTypeUnregistered = 0,
    torqMemoryTypeHost         = 1,
    torqMemoryTypeDevice       = 2
} torqMemoryType;

typedef struct torqPointerAttribute_t
{
    torqMemoryType type;
    int            device;
    void*          devicePointer;
    void*          hostPointer;
} torqPointerAttribute_t;

typedef struct torqDeviceProp_t
{
    char   name[256];
    size_t totalGlobalMem;
    int    regsPerBlock;
    int    warpSize;
    int    maxThreadsPerBlock;
    int    maxThreadsPerMultiProcessor;
    int    multiProcessorCount;
    int    major;
    int    minor;
    int    emulated; // 1: the device is emulated in host memory
} torqDeviceProp_t;

typedef struct torqStream_st* torqStream_t;

const char* torqGetErrorString(torqError_t error);
const char* torqGetErrorName(torqError_t error);
torqError_t torqGetLastError(void);
torqError_t torqPeekAtLastError(void);

torqError_t torqGetDeviceCount(int* count);
torqError_t torqSetDevice(int device);
torqError_t torqGetDevice(int* device);
torqError_t torqGetDeviceProperties(torqDeviceProp_t* prop, int device);
torqError_t torqDeviceSynchronize(void);
torqError_t torqDeviceReset(void);
torqError_t torqRuntimeGetVersion(int* version);

torqError_t torqMalloc(void** ptr, size_t bytes);
torqError_t torqFree(void* ptr);
torqError_t torqMallocHost(void** ptr, size_t bytes);
torqError_t torqFreeHost(void* ptr);
torqError_t torqPointerGetAttributes(torqPointerAttribute_t* attributes, const void* ptr);
torqError_t torqMemGetInfo(size_t* free_bytes, size_t* total_bytes);

torqError_t torqMemcpy(void* dst, const void* src, size_t bytes, torqMemcpyKind kind);
torqError_t torqMemcpyAsync(
    void* dst, const void* src, size_t bytes, torqMemcpyKind kind, torqStream_t stream);
torqError_t torqMemset(void* ptr, int value, size_t bytes);
torqError_t torqMemsetAsync(void* ptr, int value, size_t bytes, torqStream_t stream);

torqError_t torqStreamCreate(torqStream_t* stream);
torqError_t torqStreamDestroy(torqStream_t stream);
torqError_t torqStreamSynchronize(torqStream_t stream);

// Start and size of the device block that holds ptr (device memory only).
torqError_t torqMemGetAddressRange(void** base, size_t* size, const void* ptr);

// An emulated kernel: called once per block, blocks in ascending order, on
// the calling thread. A launch has completed when torqLaunchKernel returns,
// so args need to live only for the call.
typedef void (*torqKernel_t)(size_t block_index, unsigned int block_dim, void* args);
torqError_t torqLaunchKernel(
    torqKernel_t kernel, size_t grid_dim, unsigned int block_dim, void* args, torqStream_t stream);

} // extern "C"
