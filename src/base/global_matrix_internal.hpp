// Helpers shared by the distributed multigrid operations of GlobalMatrix.
#pragma once

#include "base/local_matrix.hpp"
#include "base/local_vector.hpp"
#include "base/matrix_formats.hpp"
#include "utils/allocate_free.hpp"

#include <cstdint>

namespace velquin
{
namespace global_matrix_internal
{
// The array of a vector, lent out on the host.
template <typename T> T* lend_host(LocalVector<T>* vec)
{
    T* ptr = NULL;
    vec->MoveToHost();
    vec->LeaveDataPtr(&ptr);
    return ptr;
}

// A host copy of a vector's n entries.
template <typename T> T* host_copy(const LocalVector<T>& vec, int64_t n)
{
    T* ptr = NULL;
    allocate_host(n, &ptr);
    if(n > 0)
    {
        vec.CopyToHostData(ptr);
    }
    return ptr;
}

// The block itself when in CSR, else a CSR copy of it.
template <typename T>
const LocalMatrix<T>& csr_view(const LocalMatrix<T>& block, LocalMatrix<T>* copy)
{
    if(block.GetFormat() == CSR)
    {
        return block;
    }
    copy->CloneFrom(block);
    copy->ConvertToCSR();
    return *copy;
}
} // namespace global_matrix_internal
} // namespace velquin
