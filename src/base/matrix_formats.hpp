// Storage format codes, their names and the storage records of the formats.
#pragma once

#include <cstdint>
#include <string>

namespace velquin
{
// Format codes travel through the interfaces as plain unsigned int.
enum _matrix_format : unsigned int
{
    DENSE = 0,
    CSR   = 1,
    MCSR  = 2,
    BCSR  = 3,
    COO   = 4,
    DIA   = 5,
    ELL   = 6,
    HYB   = 7
};

// Internal linkage on purpose: every source file has its own copy, so no
// static initialiser of another file can see it before it is built.
static const std::string _matrix_format_names[8]
    = {"DENSE", "CSR", "MCSR", "BCSR", "COO", "DIA", "ELL", "HYB"};

// Compressed sparse row storage. A plain record: its owner allocates and
// frees the three arrays.
template <typename ValueType, typename IndexType, typename PointerType = IndexType>
struct MatrixCSR
{
    // nrow + 1 offsets; row i occupies positions row_offset[i] .. row_offset[i + 1] - 1
    PointerType* row_offset;
    // nnz column indices, 0-based
    IndexType* col;
    // nnz values
    ValueType* val;
};
// Records of the COO, DENSE, MCSR and BCSR formats. Like MatrixCSR they are
// plain: their holder allocates and frees the arrays.

// Modified CSR, square only: the first n positions of val hold the diagonal
// (col[0 .. n-1] unused); the off-diagonal entries of row i occupy positions
// row_offset[i] .. row_offset[i + 1] - 1, with row_offset[0] = n.
template <typename ValueType, typename IndexType, typename PointerType = IndexType>
struct MatrixMCSR
{
    PointerType* row_offset = nullptr;
    IndexType*   col        = nullptr;
    ValueType*   val        = nullptr;
};

// Block CSR with square blocks of dimension blockdim, column-major inside a
// block: entry (bi, bj) of block k is val[k * blockdim^2 + bi + bj * blockdim].
template <typename ValueType, typename IndexType, typename PointerType = IndexType>
struct MatrixBCSR
{
    IndexType    nrowb      = 0;
    IndexType    ncolb      = 0;
    int64_t      nnzb       = 0;
    IndexType    blockdim   = 0;
    PointerType* row_offset = nullptr;
    IndexType*   col        = nullptr;
    ValueType*   val        = nullptr;
};

// Coordinates: entry k is val[k] at (row[k], col[k]), in any order.
template <typename ValueType, typename IndexType>
struct MatrixCOO
{
    IndexType* row = nullptr;
    IndexType* col = nullptr;
    ValueType* val = nullptr;
};

// Dense, column-major: entry (i, j) is val[i + j * nrow].
template <typename ValueType>
struct MatrixDENSE
{
    ValueType* val = nullptr;
};

// Records of the DIA, ELL and HYB formats, plain as well.

// Diagonal storage: diagonal d (column minus row offset[d]) keeps the entry
// of row i at val[d * nrow + i]; slots whose column lies outside the matrix
// are padding. max(nrow, ncol) * num_diag values.
template <typename ValueType, typename IndexType, typename Index = IndexType>
struct MatrixDIA
{
    Index      num_diag = 0;
    IndexType* offset   = nullptr;
    ValueType* val      = nullptr;
};

// ELLPACK storage: max_row slots per row, slot k of row i at k * nrow + i;
// a row's entries come first, padding slots hold column -1 and value 0.
template <typename ValueType, typename IndexType, typename Index = IndexType>
struct MatrixELL
{
    Index      max_row = 0;
    IndexType* col     = nullptr;
    ValueType* val     = nullptr;
};

// Hybrid storage: an ELL part of width ELL.max_row for every row, and the
// entries that do not fit in a COO part sorted by row.
template <typename ValueType, typename IndexType, typename Index = IndexType>
struct MatrixHYB
{
    MatrixELL<ValueType, IndexType, Index> ELL;
    MatrixCOO<ValueType, IndexType>        COO;
};
} // namespace velquin
