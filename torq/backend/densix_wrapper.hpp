// Typed wrappers of the dense library: each forwards its arguments to the
// routine for its value type and returns that routine's status unchanged.
#pragma once

#include "densix.hpp"

namespace velquin
{
template <typename T>
densix_status densixTgeam(densix_handle    handle,
                          densix_operation transA,
                          densix_operation transB,
                          int              m,
                          int              n,
                          const T*         alpha,
                          const T*         A,
                          int              lda,
                          const T*         beta,
                          const T*         B,
                          int              ldb,
                          T*               C,
                          int              ldc);
} // namespace velquin
