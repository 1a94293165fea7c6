// Reference data and algorithms of the kit.
#pragma once

#include "unit_test_types.hpp"

#include <vector>

namespace velquin_unit
{
// Right-hand side of the multigrid tests: -1.5, -0.5, 0.5, 1.5, repeated.
template <typename T>
std::vector<T> rhs(int n)
{
    std::vector<T> b(n);
    for(int i = 0; i < n; ++i)
    {
        b[i] = static_cast<T>(i % 4) + static_cast<T>(-1.5);
    }
    return b;
}
} // namespace velquin_unit
