// Device memory of the accelerator backend library: allocation, copies to and
// from the host and fills. Every runtime status is checked; a failure ends
// the program with "TORQ error: " and the runtime's error text.
#pragma once

#include "torq_runtime.hpp"
#include "velquin_torq.hpp" // allocate_pinned, free_pinned

#include <cstdint>

namespace velquin
{
// n elements of device memory into *ptr (which must be null when n > 0);
// n <= 0 allocates nothing.
template <typename DataType>
void allocate_torq(int64_t n, DataType** ptr);

// Releases *ptr (null accepted) and nulls it.
template <typename DataType>
void free_torq(DataType** ptr);

// Copies n elements; with async false the copy is complete on return, with
// async true once the stream is synchronised.
template <typename DataType>
void copy_h2d(int64_t         n,
              const DataType* src,
              DataType*       dst,
              bool            async  = false,
              torqStream_t    stream = nullptr);

template <typename DataType>
void copy_d2h(int64_t         n,
              const DataType* src,
              DataType*       dst,
              bool            async  = false,
              torqStream_t    stream = nullptr);

// Fills the first n device elements in blocks of blocksize elements; n <= 0
// changes nothing. With async false the fill is complete on return.
template <typename DataType>
void set_to_value_torq(int          blocksize,
                       int64_t      n,
                       DataType*    data,
                       DataType     value,
                       bool         async  = false,
                       torqStream_t stream = nullptr);

// The same with one: 1, (1, 0) for complex types, true for bool.
template <typename DataType>
void set_to_one_torq(
    int blocksize, int64_t n, DataType* data, bool async = false, torqStream_t stream = nullptr);
} // namespace velquin
