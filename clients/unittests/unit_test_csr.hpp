// What the backend CSR suites share: the loop check, the capability skip and
// the symmetric positive definite references.
#pragma once

#include "unit_test_reference.hpp"

#include <vector>

// Inside loops over cases: a false expression is reported as googletest
// reports a boolean check, and the loop goes on with its next case.
#define EXPECT_OR_NEXT(expr)                                                                       \
    if(!(expr))                                                                                    \
    {                                                                                              \
        ADD_FAILURE() << "Value of: " #expr "\n  Actual: false";                                   \
        continue;                                                                                  \
    }

// Ends the test as skipped when the backend's CSR matrix does not implement
// the operation natively; the fallback test covers that case.
#define SKIP_UNLESS_NATIVE(backend, op)                                                            \
    do                                                                                             \
    {                                                                                              \
        if(!velquin_unit::implements(backend, velquin::CSR, op))                                   \
        {                                                                                          \
            GTEST_SKIP() << velquin_unit::not_implemented(                                         \
                op, backend, velquin_unit::Format{velquin::CSR, 1});                               \
        }                                                                                          \
    } while(false)

namespace velquin_unit
{
// A + A^T + shift I of a square A: symmetric, and positive definite when the
// shift (or A's own diagonal) makes it diagonally dominant.
template <typename T> Csr<T> spd(const Csr<T>& A, T shift)
{
    const int n = A.n;
    const std::vector<T> D = dense(A);
    std::vector<T> S(D.size());
    for(int i = 0; i < n; ++i)
    {
        for(int j = 0; j < n; ++j)
        {
            S[i * n + j] = D[i * n + j] + D[j * n + i] + (i == j ? shift : T(0));
        }
    }
    return from_dense(n, n, S);
}
} // namespace velquin_unit
