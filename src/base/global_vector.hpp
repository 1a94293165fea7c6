// The distributed vector. Only its place in the class tree is declared so far:
// the vector and operator interfaces describe a GlobalVector operand through
// the inherited Info() when they refuse a mismatched kind of vector.
#pragma once

#include "base/vector.hpp"

namespace velquin
{
template <typename ValueType> class GlobalVector : public Vector<ValueType>
{
};
} // namespace velquin
