// Storage format codes, their names and the storage records of the formats.
#pragma once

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
} // namespace velquin
