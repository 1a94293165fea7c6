// The kinds of stencil and their names.
#pragma once

#include <string>

namespace velquin
{
enum _stencil_type : unsigned int
{
    Laplace2D = 0
};

// Internal linkage, as the format names: one copy per source file.
static const std::string _stencil_type_names[1] = {"Laplace2D"};
} // namespace velquin
