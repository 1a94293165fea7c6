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

// Hands the whole pages of an array of n elements that lie past its first
// used elements back to the system; those elements keep their values, the
// rest read as unspecified until written again. For arrays sized by a bound
// and filled from the front: a huge page is made resident in whole when its
// first byte is written. The array's memory mapping is never split, so the
// number of mappings does not grow with the number of live arrays; a later
// collapse into a huge page (khugepaged's) may make released pages resident
// again.
template <typename DataType>
void release_host_tail(int64_t used, int64_t n, DataType* ptr);
} // namespace velquin
