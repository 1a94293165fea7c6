// The triangular solves of the factor-based solvers, chosen by their solver
// descriptor: exact solves with their analyses, or the iterative solves with
// the descriptor's iteration limit and tolerance.
#pragma once

#include "base/local_matrix.hpp"
#include "base/local_vector.hpp"
#include "solvers/solver.hpp"

#include <initializer_list>

namespace velquin
{
// What a factor matrix holds.
enum class TriFactor
{
    L,  // a lower triangle, its stored diagonal used
    U,  // an upper triangle, its stored diagonal used
    LU, // L (unit diagonal) and U in one matrix
    LL  // an incomplete Cholesky factor in the lower triangle
};

// Makes the factor CSR: other formats lack some analysis on one side or the
// other, and a factor must stay analysable after every move.
template <typename ValueType>
void tri_prepare(LocalMatrix<ValueType>* factor);

// The Gauss-Seidel preconditioners divide by the diagonal of their copy of the
// operator and multiply by it: a zero there (stored or not) becomes one, as in
// Jacobi's inverse diagonal, so that the preconditioner stays regular. caller
// names the operation in the warning.
template <typename ValueType>
void unit_zero_diagonal(const char* caller, LocalMatrix<ValueType>* copy);

// Whether the Gauss-Seidel preconditioners can solve with an operator lent to
// them (LocalMatrix::TryLSolve and TryUSolve) instead of a copy: exact solves, an
// operator in CSR, and no zero on its diagonal, which diag (on the operator's
// side) then holds.
template <typename ValueType>
bool tri_solves_with_operator(const SolverDescr&            descr,
                              const LocalMatrix<ValueType>& op,
                              LocalVector<ValueType>*       diag);

// The Gauss-Seidel preconditioners' own copy of op, for when they cannot
// solve with op itself: in CSR, zeros of its diagonal as ones (caller names
// the operation in the warning), moved to the side of side when one is given,
// and analysed for each triangle of kinds.
template <typename ValueType>
void tri_prepared_copy(const char*                      caller,
                       const SolverDescr&               descr,
                       std::initializer_list<TriFactor> kinds,
                       const LocalMatrix<ValueType>&    op,
                       const LocalVector<ValueType>*    side,
                       LocalMatrix<ValueType>*          copy);

template <typename ValueType>
void tri_analyse(const SolverDescr& descr, TriFactor kind, LocalMatrix<ValueType>* factor);

template <typename ValueType>
void tri_analyse_clear(const SolverDescr& descr, TriFactor kind, LocalMatrix<ValueType>* factor);

// L, U and LU solves.
template <typename ValueType>
void tri_solve(const SolverDescr&            descr,
               TriFactor                     kind,
               const LocalMatrix<ValueType>& factor,
               const LocalVector<ValueType>& in,
               LocalVector<ValueType>*       out);

// The LL solve with the inverse diagonal of the factor.
template <typename ValueType>
void tri_solve_ll(const SolverDescr&            descr,
                  const LocalMatrix<ValueType>& factor,
                  const LocalVector<ValueType>& in,
                  const LocalVector<ValueType>& inv_diag,
                  LocalVector<ValueType>*       out);
} // namespace velquin
