// Host memory: every host array of the library comes from here.
#pragma once

#include <cstdint>

namespace velquin
{
// Allocates n elements into *ptr (which must be null when n > 0); complex
// arrays start at zero. n <= 0 allocates nothing. Ends the program when the
// system refuses the memory.
template <typename DataType>
void allocate_host(int64_t n, DataType** ptr);

// Releases *ptr (null accepted) and nulls it.
template <typename DataType>
void free_host(DataType** ptr);

// Zeroes all bytes of the n elements.
template <typename DataType>
void set_to_zero_host(int64_t n, DataType* ptr);

// Copies n elements; the arrays must not overlap.
template <typename DataType>
void copy_h2h(int64_t n, const DataType* src, DataType* dst);
} // namespace velquin
