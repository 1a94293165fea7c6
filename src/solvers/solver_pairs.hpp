// The operator pairs each solver family is instantiated for: one list per family.
// A source defines VELQUIN_SOLVER_CLASS to the class template and expands a family.
#pragma once

#include "base/global_matrix.hpp"
#include "base/global_vector.hpp"
#include "base/local_matrix.hpp"
#include "base/local_stencil.hpp"
#include "base/local_vector.hpp"
#include "utils/types.hpp"

#define VELQUIN_STENCIL_PAIR(T) \
    template class VELQUIN_SOLVER_CLASS<velquin::LocalStencil<T>, velquin::LocalVector<T>, T>;

#define VELQUIN_MATRIX_PAIR(T) \
    template class VELQUIN_SOLVER_CLASS<velquin::LocalMatrix<T>, velquin::LocalVector<T>, T>;

// The distributed pair: each source whose classes exist for it expands this
// list once per class, beside its local list.
#define VELQUIN_GLOBAL_PAIR(T) \
    template class VELQUIN_SOLVER_CLASS<velquin::GlobalMatrix<T>, velquin::GlobalVector<T>, T>;
#define VELQUIN_INSTANTIATE_GLOBAL_PAIRS VELQUIN_FOR_FLOAT_TYPES(VELQUIN_GLOBAL_PAIR)

// Solvers that run on every operator.
#define VELQUIN_INSTANTIATE_ALL_PAIRS \
    VELQUIN_FOR_FLOAT_TYPES(VELQUIN_MATRIX_PAIR) VELQUIN_FOR_FLOAT_TYPES(VELQUIN_STENCIL_PAIR)

// Solvers and preconditioners that need a stored matrix.
#define VELQUIN_INSTANTIATE_MATRIX_PAIRS VELQUIN_FOR_FLOAT_TYPES(VELQUIN_MATRIX_PAIR)
