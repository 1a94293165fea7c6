// The value-type lists of the explicit instantiations: one list per family.
#pragma once

#include <complex>
#include <cstdint>

// Vectors and the object roots.
#define VELQUIN_FOR_ALL_TYPES(X) \
    X(double)                    \
    X(float)                     \
    X(std::complex<double>)      \
    X(std::complex<float>)       \
    X(int)                       \
    X(int64_t)                   \
    X(bool)

// Matrices, stencils, solvers.
#define VELQUIN_FOR_FLOAT_TYPES(X) \
    X(double)                      \
    X(float)                       \
    X(std::complex<double>)        \
    X(std::complex<float>)

// Operators: the floating types and int.
#define VELQUIN_FOR_OPERATOR_TYPES(X) \
    VELQUIN_FOR_FLOAT_TYPES(X)        \
    X(int)
