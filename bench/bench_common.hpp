// Problems and helpers shared by the benchmark cases.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace velquin_bench
{
// A CSR matrix in plain arrays (32-bit indices, as the host backend stores them).
template <typename T>
struct CsrArrays
{
    int              nrow = 0;
    int              ncol = 0;
    std::vector<int> row_offset;
    std::vector<int> col;
    std::vector<T>   val;

    int64_t nnz() const { return static_cast<int64_t>(col.size()); }
};

// 2-D 5-point Laplacian on an n x n grid.
template <typename T>
CsrArrays<T> laplace2d(int n);

// 3-D 7-point Laplacian on an n x n x n grid; with neumann the diagonal
// counts the node's neighbours (free boundaries: the constants span the null
// space) instead of being 6.
template <typename T>
CsrArrays<T> laplace3d(int n, bool neumann = false);

// Irregular rows: 5 to 50 entries per row at random columns (fixed seed).
template <typename T>
CsrArrays<T> random_rows(int nrow);

// Bytes one CSR product moves: values, columns, row offsets, x and y.
template <typename T>
double csr_bytes(const CsrArrays<T>& A)
{
    return static_cast<double>(A.nnz()) * (sizeof(T) + sizeof(int))
           + static_cast<double>(A.nrow + 1) * sizeof(int)
           + static_cast<double>(A.ncol) * sizeof(T) + static_cast<double>(A.nrow) * sizeof(T);
}

// Vector length of the vector cases and the triad.
constexpr int64_t vector_size = 1 << 20;

// Names a case "<kernel>/<type>/<problem>/<impl>"; the summary groups by the
// first three parts and compares the implementations.
std::string case_name(const std::string& kernel,
                      const std::string& type,
                      const std::string& problem,
                      const std::string& impl);

template <typename T>
const char* type_label();
} // namespace velquin_bench
