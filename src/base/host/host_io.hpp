// Matrix files on the host: Matrix Market (coordinate), the binary CSR file
// and the lattixio container, read into and written from plain host arrays.
// Readers allocate with allocate_host; the caller owns the arrays on success.
// A failed read prints one line, releases what it allocated and leaves every
// array pointer null.
#pragma once

#include "utils/lattixio.hpp"

#include <complex>
#include <cstdint>
#include <cstdio>

namespace velquin
{
// Matrix Market ---------------------------------------------------------------

struct mm_banner
{
    char array_type[64];
    char matrix_type[64];
    char storage_type[64];
};

bool mm_read_banner(FILE* fin, mm_banner& b);

template <typename ValueType>
bool mm_read_coordinate(FILE*       fin,
                        mm_banner&  b,
                        int&        nrow,
                        int&        ncol,
                        int64_t&    nnz,
                        int**       row,
                        int**       col,
                        ValueType** val);

template <typename ValueType>
bool read_matrix_mtx(int&        nrow,
                     int&        ncol,
                     int64_t&    nnz,
                     int**       row,
                     int**       col,
                     ValueType** val,
                     const char* filename);

template <typename ValueType>
bool write_matrix_mtx(int              nrow,
                      int              ncol,
                      int64_t          nnz,
                      const int*       row,
                      const int*       col,
                      const ValueType* val,
                      const char*      filename);

// Binary CSR ------------------------------------------------------------------

template <typename ValueType, typename IndexType, typename PointerType>
bool read_matrix_csr(int64_t&      nrow,
                     int64_t&      ncol,
                     int64_t&      nnz,
                     PointerType** ptr,
                     IndexType**   col,
                     ValueType**   val,
                     const char*   filename);

template <typename ValueType, typename IndexType, typename PointerType>
bool write_matrix_csr(int64_t            nrow,
                      int64_t            ncol,
                      int64_t            nnz,
                      const PointerType* ptr,
                      const IndexType*   col,
                      const ValueType*   val,
                      const char*        filename);

// lattixio --------------------------------------------------------------------

template <typename T>
constexpr lattixio_type type2lattixio_type();

template <> constexpr lattixio_type type2lattixio_type<int32_t>() { return lattixio_type_int32; }
template <> constexpr lattixio_type type2lattixio_type<int64_t>() { return lattixio_type_int64; }
template <> constexpr lattixio_type type2lattixio_type<float>() { return lattixio_type_float32; }
template <> constexpr lattixio_type type2lattixio_type<double>() { return lattixio_type_float64; }
template <> constexpr lattixio_type type2lattixio_type<std::complex<float>>()
{
    return lattixio_type_complex32;
}
template <> constexpr lattixio_type type2lattixio_type<std::complex<double>>()
{
    return lattixio_type_complex64;
}
template <> constexpr lattixio_type type2lattixio_type<signed char>() { return lattixio_type_int8; }

// Sets x[i] to y[i] converted to X; false (x partly written) when an integer
// does not fit X or a complex value would lose its imaginary part.
template <typename X, typename Y>
bool copy_mixed_arrays(int64_t size, X* x, const Y* y);

// One reader and one writer per host storage format. Each file holds one
// object, named after the file.
template <typename ValueType, typename IndexType, typename PointerType>
bool read_matrix_csr_lattixio(int64_t&      nrow,
                              int64_t&      ncol,
                              int64_t&      nnz,
                              PointerType** ptr,
                              IndexType**   col,
                              ValueType**   val,
                              const char*   filename);

template <typename ValueType, typename IndexType, typename PointerType>
bool write_matrix_csr_lattixio(int64_t            nrow,
                               int64_t            ncol,
                               int64_t            nnz,
                               const PointerType* ptr,
                               const IndexType*   col,
                               const ValueType*   val,
                               const char*        filename);
} // namespace velquin
