// liblattix argument checks and the single launch each routine runs as.
// Device arrays are checked against the runtime's registry of device blocks,
// so a host pointer or a block too short for the call is refused before
// anything is written.
#pragma once

#include "lattix_internal.hpp"
#include "torq_device_helpers.hpp"

#include <complex>
#include <cstdint>
#include <limits>

namespace lattix_detail
{
template <typename T> struct real_of
{
    using type = T;
};

template <typename T> struct real_of<std::complex<T>>
{
    using type = T;
};

template <typename T> using real_t = typename real_of<T>::type;

template <typename T> inline T conj_of(const T& v)
{
    return v;
}

template <typename T> inline std::complex<T> conj_of(const std::complex<T>& v)
{
    return std::conj(v);
}

template <typename T> inline real_t<T> real_part(const T& v)
{
    return v;
}

template <typename T> inline T real_part(const std::complex<T>& v)
{
    return v.real();
}

using torq_helpers::device_room;

// A device array the call touches extent entries of. Zero entries touch
// nothing, so any pointer will do.
template <typename T> lattix_status check_device(const T* ptr, int64_t extent)
{
    if(extent == 0)
    {
        return lattix_status_success;
    }
    int64_t room = 0;
    if(!device_room(ptr, &room))
    {
        return lattix_status_invalid_pointer;
    }
    return extent <= room ? lattix_status_success : lattix_status_invalid_size;
}

// The value and index arrays of a CSR output, whose length is known only
// once the routine has counted the entries.
struct CsrOutput
{
    int64_t val_room = 0;
    int64_t ind_room = 0;
    bool    val_device;
    bool    ind_device;

    // The rooms are declared first: they are set by the devices' queries.
    template <typename T>
    CsrOutput(const T* val, const lattix_int* ind)
        : val_device(device_room(val, &val_room))
        , ind_device(device_room(ind, &ind_room))
    {
    }

    lattix_status fits(int64_t nnz) const
    {
        if(nnz > 0 && (!val_device || !ind_device))
        {
            return lattix_status_invalid_pointer;
        }
        return nnz <= val_room && nnz <= ind_room ? lattix_status_success
                                                  : lattix_status_invalid_size;
    }
};

// Scalars and totals live in host memory.
template <typename T> lattix_status check_host(const T* ptr)
{
    int64_t room = 0;
    return ptr == nullptr || device_room(ptr, &room) ? lattix_status_invalid_pointer
                                                     : lattix_status_success;
}

// Extent of a column-major m x n array with leading dimension ld.
inline int64_t dense_extent(int64_t m, int64_t n, int64_t ld)
{
    return m == 0 || n == 0 ? 0 : ld * (n - 1) + m;
}

// Row offsets of m rows; without rows a call touches none.
inline int64_t offsets_extent(int64_t m)
{
    return m == 0 ? 0 : m + 1;
}

inline bool valid_base(lattix_index_base base)
{
    return base == lattix_index_base_zero || base == lattix_index_base_one;
}

// Offsets start at base, never decrease and end at nnz + base.
inline bool valid_offsets(const lattix_int* ptr, int64_t m, int64_t nnz, lattix_int base)
{
    if(ptr[0] != base || static_cast<int64_t>(ptr[m]) - base != nnz)
    {
        return false;
    }
    for(int64_t i = 0; i < m; ++i)
    {
        if(ptr[i + 1] < ptr[i])
        {
            return false;
        }
    }
    return true;
}

inline bool valid_indices(const lattix_int* ind, int64_t nnz, int64_t n, lattix_int base)
{
    for(int64_t k = 0; k < nnz; ++k)
    {
        const int64_t j = static_cast<int64_t>(ind[k]) - base;
        if(j < 0 || j >= n)
        {
            return false;
        }
    }
    return true;
}

// Runs f, which returns a status, as one launch on the handle's stream.
template <typename F> lattix_status launch(torqStream_t stream, F f)
{
    lattix_status status = lattix_status_internal_error;
    auto body = [&] { status = f(); };
    return torq_helpers::launch_once(stream, body) ? status : lattix_status_internal_error;
}
} // namespace lattix_detail
