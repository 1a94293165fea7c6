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

// CSR views of both blocks of a distributed matrix, copies where needed.
template <typename T> struct CsrBlocks
{
    CsrBlocks(const LocalMatrix<T>& interior_block, const LocalMatrix<T>& ghost_block)
        : interior(csr_view(interior_block, &copies[0])), ghost(csr_view(ghost_block, &copies[1]))
    {
    }

    LocalMatrix<T> copies[2];
    const LocalMatrix<T>& interior;
    const LocalMatrix<T>& ghost;
};

// check(done) calls fail() when a step reports that it was not done.
template <typename Fail> auto failing_with(Fail fail)
{
    return [fail](bool done)
    {
        if(!done)
        {
            fail();
        }
    };
}
} // namespace global_matrix_internal
} // namespace velquin

// The trace record and preconditions of the aggregations, in this order.
#define VELQUIN_GLOBAL_AGGREGATION_OPENING(NAME)                                                   \
    log_debug(this, "GlobalMatrix::" NAME "()", eps, connections, aggregates,                      \
              aggregate_root_nodes);                                                               \
    velquin_assert(connections != NULL);                                                           \
    velquin_assert(aggregates != NULL);                                                            \
    velquin_assert(aggregate_root_nodes != NULL);                                                  \
    velquin_assert(this->is_host_() == connections->is_host_());                                   \
    velquin_assert(this->is_host_() == aggregates->is_host_());                                    \
    velquin_assert(this->is_host_() == aggregate_root_nodes->is_host_())
