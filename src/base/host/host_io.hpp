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
#include <iosfwd>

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
bool mm_read_coordinate(FILE* fin, mm_banner& b, int& nrow, int& ncol, int64_t& nnz, int** row,
                        int** col, ValueType** val);

template <typename ValueType>
bool read_matrix_mtx(int& nrow, int& ncol, int64_t& nnz, int** row, int** col, ValueType** val,
                     const char* filename);

template <typename ValueType>
bool write_matrix_mtx(int nrow, int ncol, int64_t nnz, const int* row, const int* col,
                      const ValueType* val, const char* filename);

// Binary streams --------------------------------------------------------------

// Bytes from the stream's position to its end; -1 when the stream cannot be
// seeked (a pipe), so that the counts read from it cannot be checked ahead.
int64_t bytes_left(std::istream& in);

// Reads count elements into a new host array (null for 0), false (nothing
// kept) when the stream ends first. A bounded count (checked against
// bytes_left) is allocated at once; otherwise the array grows with the
// elements that arrive, so that a count the stream does not hold is never
// allocated.
template <typename T> bool read_array(std::istream& in, int64_t count, bool bounded, T** out);

// Binary CSR ------------------------------------------------------------------

template <typename ValueType, typename IndexType, typename PointerType>
bool read_matrix_csr(int64_t& nrow, int64_t& ncol, int64_t& nnz, PointerType** ptr, IndexType** col,
                     ValueType** val, const char* filename);

template <typename ValueType, typename IndexType, typename PointerType>
bool write_matrix_csr(int64_t nrow, int64_t ncol, int64_t nnz, const PointerType* ptr,
                      const IndexType* col, const ValueType* val, const char* filename);

// lattixio --------------------------------------------------------------------

template <typename T> constexpr lattixio_type type2lattixio_type();

template <> constexpr lattixio_type type2lattixio_type<int32_t>()
{
    return lattixio_type_int32;
}
template <> constexpr lattixio_type type2lattixio_type<int64_t>()
{
    return lattixio_type_int64;
}
template <> constexpr lattixio_type type2lattixio_type<float>()
{
    return lattixio_type_float32;
}
template <> constexpr lattixio_type type2lattixio_type<double>()
{
    return lattixio_type_float64;
}
template <> constexpr lattixio_type type2lattixio_type<std::complex<float>>()
{
    return lattixio_type_complex32;
}
template <> constexpr lattixio_type type2lattixio_type<std::complex<double>>()
{
    return lattixio_type_complex64;
}
template <> constexpr lattixio_type type2lattixio_type<signed char>()
{
    return lattixio_type_int8;
}

// Sets x[i] to y[i] converted to X; false (x partly written) when an integer
// does not fit X or a complex value would lose its imaginary part.
template <typename X, typename Y> bool copy_mixed_arrays(int64_t size, X* x, const Y* y);

// One reader and one writer per host storage format. Each file holds one
// object, named after the file.
template <typename ValueType, typename IndexType, typename PointerType>
bool read_matrix_csr_lattixio(int64_t& nrow, int64_t& ncol, int64_t& nnz, PointerType** ptr,
                              IndexType** col, ValueType** val, const char* filename);

template <typename ValueType, typename IndexType, typename PointerType>
bool write_matrix_csr_lattixio(int64_t nrow, int64_t ncol, int64_t nnz, const PointerType* ptr,
                               const IndexType* col, const ValueType* val, const char* filename);
template <typename ValueType, typename IndexType, typename PointerType>
bool read_matrix_mcsr_lattixio(int64_t& nrow, int64_t& ncol, int64_t& nnz, PointerType** ptr,
                               IndexType** col, ValueType** val, const char* filename);

template <typename ValueType, typename IndexType, typename PointerType>
bool write_matrix_mcsr_lattixio(int64_t nrow, int64_t ncol, int64_t nnz, const PointerType* ptr,
                                const IndexType* col, const ValueType* val, const char* filename);

template <typename ValueType, typename IndexType, typename PointerType>
bool read_matrix_bcsr_lattixio(int64_t& nrowb, int64_t& ncolb, int64_t& nnzb, int64_t& block_dim,
                               PointerType** ptr, IndexType** col, ValueType** val,
                               const char* filename);

template <typename ValueType, typename IndexType, typename PointerType>
bool write_matrix_bcsr_lattixio(int64_t nrowb, int64_t ncolb, int64_t nnzb, int64_t block_dim,
                                const PointerType* ptr, const IndexType* col, const ValueType* val,
                                const char* filename);

template <typename ValueType, typename IndexType>
bool read_matrix_coo_lattixio(int64_t& nrow, int64_t& ncol, int64_t& nnz, IndexType** row,
                              IndexType** col, ValueType** val, const char* filename);

template <typename ValueType, typename IndexType>
bool write_matrix_coo_lattixio(int64_t nrow, int64_t ncol, int64_t nnz, const IndexType* row,
                               const IndexType* col, const ValueType* val, const char* filename);

// DIA: the host holds max(nrow, ncol) slots per diagonal (slot i of diagonal d
// at d * nrow + i); only matrices with nrow <= ncol fit the file's layout.
template <typename ValueType, typename IndexType>
bool read_matrix_dia_lattixio(int64_t& nrow, int64_t& ncol, int64_t& nnz, int64_t& ndiag,
                              IndexType** offset, ValueType** val, const char* filename);

template <typename ValueType, typename IndexType>
bool write_matrix_dia_lattixio(int64_t nrow, int64_t ncol, int64_t ndiag, const IndexType* offset,
                               const ValueType* val, const char* filename);

// ELL: slot k of row i at k * nrow + i; padding slots hold column -1.
template <typename ValueType, typename IndexType>
bool read_matrix_ell_lattixio(int64_t& nrow, int64_t& ncol, int64_t& nnz, int64_t& width,
                              IndexType** col, ValueType** val, const char* filename);

template <typename ValueType, typename IndexType>
bool write_matrix_ell_lattixio(int64_t nrow, int64_t ncol, int64_t width, const IndexType* col,
                               const ValueType* val, const char* filename);

template <typename ValueType, typename IndexType>
bool read_matrix_hyb_lattixio(int64_t& nrow, int64_t& ncol, int64_t& nnz, int64_t& coo_nnz,
                              IndexType** coo_row, IndexType** coo_col, ValueType** coo_val,
                              int64_t& ell_nnz, int64_t& ell_width, IndexType** ell_col,
                              ValueType** ell_val, const char* filename);

template <typename ValueType, typename IndexType>
bool write_matrix_hyb_lattixio(int64_t nrow, int64_t ncol, int64_t coo_nnz,
                               const IndexType* coo_row, const IndexType* coo_col,
                               const ValueType* coo_val, int64_t ell_width,
                               const IndexType* ell_col, const ValueType* ell_val,
                               const char* filename);

// DENSE: the host array is column-major (leading dimension nrow); the file
// holds the matrix row by row (leading dimension ncol), so every shape reads
// back as it was written.
template <typename ValueType>
bool read_matrix_dense_lattixio(int64_t& nrow, int64_t& ncol, ValueType** val,
                                const char* filename);

template <typename ValueType>
bool write_matrix_dense_lattixio(int64_t nrow, int64_t ncol, const ValueType* val,
                                 const char* filename);
} // namespace velquin
