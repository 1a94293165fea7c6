/*
 * Routes triangular factor work to the LocalMatrix calls that fit the solver descriptor: exact
 * analyses and solves by default, iterative ones on request. A factor goes through tri_prepare,
 * then tri_analyse, then tri_solve or tri_solve_ll, and tri_analyse_clear drops the analysis. Each
 * call reads the descriptor anew and nothing here records which analysis was made, so algorithm
 * and TriFactor must stay the same from analysis to clear. The Gauss-Seidel helpers either accept
 * the operator itself, through tri_solves_with_operator, or build a repaired and analysed copy
 * with tri_prepared_copy.
 */
#include "solvers/triangular_solves.hpp"

#include "base/matrix_formats.hpp"
#include "utils/allocate_free.hpp"
#include "utils/def.hpp"
#include "utils/types.hpp"

namespace velquin
{
namespace
{
// Only the two algorithms exist; anything else is a caller's fault.
bool iterative_(const SolverDescr& descr)
{
    const TriSolverAlg alg = descr.GetTriSolverAlg();
    velquin_assert(alg == TriSolverAlg_Default || alg == TriSolverAlg_Iterative);
    return alg == TriSolverAlg_Iterative;
}
} // namespace

namespace
{
// The number of zeros in diag, read on the host.
template <typename ValueType>
int64_t zero_count_(const LocalVector<ValueType>& diag, ValueType** host_copy)
{
    const int64_t n = diag.GetSize();
    *host_copy      = NULL;
    if(n == 0)
    {
        return 0;
    }

    // The host copy passes to the caller, who releases it with free_host whatever the count; an
    // empty diag leaves it null, which free_host accepts.
    allocate_host(n, host_copy);
    diag.CopyToHostData(*host_copy);

    int64_t zeros = 0;
    for(int64_t i = 0; i < n; ++i)
    {
        // An exact test: a tiny value such as 1e-300 is not counted, while -0.0 is, and a complex
        // entry counts when both parts are zero.
        if((*host_copy)[i] == static_cast<ValueType>(0))
        {
            ++zeros;
        }
    }
    return zeros;
}
} // namespace

template <typename ValueType>
bool tri_solves_with_operator(const SolverDescr&            descr,
                              const LocalMatrix<ValueType>& op,
                              LocalVector<ValueType>*       diag)
{
    velquin_assert(diag != NULL);

    // The cheap tests come first, so diag is untouched on this return; once past it, diag is
    // overwritten even if the answer turns out false.
    if(iterative_(descr) || op.GetFormat() != CSR)
    {
        return false;
    }

    op.ExtractDiagonal(diag);
    ValueType* d = NULL;
    const int64_t zeros = zero_count_(*diag, &d);
    free_host(&d);
    return zeros == 0;
}

template <typename ValueType>
void tri_prepare(LocalMatrix<ValueType>* factor)
{
    velquin_assert(factor != NULL);

    // Only CSR has every analysis on both sides.
    if(factor->GetFormat() != CSR)
    {
        factor->ConvertToCSR();
    }
}

template <typename ValueType>
void unit_zero_diagonal(const char* caller, LocalMatrix<ValueType>* copy)
{
    velquin_assert(copy != NULL);

    LocalVector<ValueType> diag;
    // The vector takes the side of the matrix before the extraction, so that both are on the host
    // or both on the accelerator.
    diag.CloneBackend(*copy);
    copy->ExtractDiagonal(&diag);

    const int64_t n = diag.GetSize();
    if(n == 0)
    {
        return;
    }

    ValueType* d = NULL;
    const int64_t zeros = zero_count_(diag, &d);
    diag.Clear();
    if(zeros == 0)
    {
        free_host(&d);
        return;
    }

    // One on every zero diagonal position, added with its structure so that a
    // position the copy does not store is added too.
    int32_t*   row_offset = NULL;
    int*       col        = NULL;
    ValueType* val        = NULL;
    // One offset per row plus the end, and one column and value per zero. The diagonal 4, 0, 5, 0
    // gives zeros = 2, offsets 0, 0, 1, 1, 2, columns 1 and 3, and values 1 and 1.
    allocate_host(copy->GetM() + 1, &row_offset);
    allocate_host(zeros, &col);
    allocate_host(zeros, &val);
    int64_t k = 0;
    for(int64_t i = 0; i < copy->GetM(); ++i)
    {
        row_offset[i] = static_cast<int32_t>(k);
        // The diagonal may be shorter than the number of rows; rows past its end stay empty, and i
        // < n keeps d from being read beyond its length.
        if(i < n && d[i] == static_cast<ValueType>(0))
        {
            col[k] = static_cast<int>(i);
            val[k] = static_cast<ValueType>(1);
            ++k;
        }
    }
    row_offset[copy->GetM()] = static_cast<int32_t>(k);
    free_host(&d);

    LocalMatrix<ValueType> unit;
    // The arrays are handed over by address and are not freed here; only d still belonged to this
    // function.
    unit.SetDataPtrCSR(&row_offset, &col, &val, "unit diagonal", zeros, copy->GetM(),
                       copy->GetN());
    unit.MoveToBackend(*copy);

    // Noted before the conversion, which changes them, so that the copy can be returned in the
    // format and block size it came with.
    const unsigned int format   = copy->GetFormat();
    const int          blockdim = copy->GetBlockDimension();
    if(format != CSR)
    {
        copy->ConvertToCSR();
    }
    // Computes 1 * copy + 1 * unit: a zero on the diagonal becomes 0 + 1 = 1 and the other values
    // stay as they are.
    copy->MatrixAdd(unit, static_cast<ValueType>(1), static_cast<ValueType>(1), true);
    if(format != CSR)
    {
        copy->ConvertTo(format, blockdim);
    }

    LOG_WARNING("in the " << caller
                          << " preconditioner a zero has been detected on the diagonal. It has "
                             "been replaced with one to avoid inf");
}

template <typename ValueType>
void tri_prepared_copy(const char*                      caller,
                       const SolverDescr&               descr,
                       std::initializer_list<TriFactor> kinds,
                       const LocalMatrix<ValueType>&    op,
                       const LocalVector<ValueType>*    side,
                       LocalMatrix<ValueType>*          copy)
{
    velquin_assert(copy != NULL);

    // The order matters: conversion, diagonal repair and move all change the matrix that an
    // analysis describes, so the analyses run last, on the final values and side.
    copy->CloneFrom(op);
    tri_prepare(copy);
    unit_zero_diagonal(caller, copy);
    if(side != NULL)
    {
        copy->MoveToBackend(*side);
    }
    for(const TriFactor kind : kinds)
    {
        tri_analyse(descr, kind, copy);
    }
}

template <typename ValueType>
void tri_analyse(const SolverDescr& descr, TriFactor kind, LocalMatrix<ValueType>* factor)
{
    const bool it = iterative_(descr);
    switch(kind)
    {
    case TriFactor::L:
        // The false says that the diagonal is not taken as unit, which matches TriFactor::L and U,
        // whose stored diagonal is used.
        it ? factor->ItLAnalyse(false) : factor->LAnalyse(false);
        break;
    case TriFactor::U:
        it ? factor->ItUAnalyse(false) : factor->UAnalyse(false);
        break;
    case TriFactor::LU:
        it ? factor->ItLUAnalyse() : factor->LUAnalyse();
        break;
    case TriFactor::LL:
        it ? factor->ItLLAnalyse() : factor->LLAnalyse();
        break;
    }
}

template <typename ValueType>
void tri_analyse_clear(const SolverDescr& descr, TriFactor kind, LocalMatrix<ValueType>* factor)
{
    // The clear must be given the descriptor choice and the kind of the analysis, or it addresses
    // the other family of analysis data.
    const bool it = iterative_(descr);
    switch(kind)
    {
    case TriFactor::L:
        it ? factor->ItLAnalyseClear() : factor->LAnalyseClear();
        break;
    case TriFactor::U:
        it ? factor->ItUAnalyseClear() : factor->UAnalyseClear();
        break;
    case TriFactor::LU:
        it ? factor->ItLUAnalyseClear() : factor->LUAnalyseClear();
        break;
    case TriFactor::LL:
        it ? factor->ItLLAnalyseClear() : factor->LLAnalyseClear();
        break;
    }
}

template <typename ValueType>
void tri_solve(const SolverDescr&            descr,
               TriFactor                     kind,
               const LocalMatrix<ValueType>& factor,
               const LocalVector<ValueType>& in,
               LocalVector<ValueType>*       out)
{
    // A Cholesky factor also needs its inverse diagonal, which this signature has no place for;
    // tri_solve_ll takes it. With LL ruled out, the default branches below stand for LU alone.
    velquin_assert(kind != TriFactor::LL);

    if(!iterative_(descr))
    {
        switch(kind)
        {
        case TriFactor::L:
            factor.LSolve(in, out);
            break;
        case TriFactor::U:
            factor.USolve(in, out);
            break;
        default:
            factor.LUSolve(in, out);
            break;
        }
        return;
    }

    // Limit and tolerance are read at each solve rather than at analysis, so a changed descriptor
    // value applies from the next solve on.
    const int    max_iter = descr.GetIterativeSolverMaxIteration();
    const double tol      = descr.GetIterativeSolverTolerance();
    const bool   use_tol  = descr.GetIterativeSolverUseTolerance();
    switch(kind)
    {
    case TriFactor::L:
        factor.ItLSolve(max_iter, tol, use_tol, in, out);
        break;
    case TriFactor::U:
        factor.ItUSolve(max_iter, tol, use_tol, in, out);
        break;
    default:
        factor.ItLUSolve(max_iter, tol, use_tol, in, out);
        break;
    }
}

template <typename ValueType>
void tri_solve_ll(const SolverDescr&            descr,
                  const LocalMatrix<ValueType>& factor,
                  const LocalVector<ValueType>& in,
                  const LocalVector<ValueType>& inv_diag,
                  LocalVector<ValueType>*       out)
{
    if(iterative_(descr))
    {
        factor.ItLLSolve(descr.GetIterativeSolverMaxIteration(),
                         descr.GetIterativeSolverTolerance(),
                         descr.GetIterativeSolverUseTolerance(),
                         in,
                         inv_diag,
                         out);
    }
    else
    {
        factor.LLSolve(in, inv_diag, out);
    }
}

// The templates are defined in this source alone, so a new function needs a line here before other
// sources can link to it.
#define VELQUIN_TRI_SOLVES(T)                                                                   \
    template void tri_prepare<T>(LocalMatrix<T>*);                                             \
    template bool tri_solves_with_operator<T>(                                                  \
        const SolverDescr&, const LocalMatrix<T>&, LocalVector<T>*);                            \
    template void unit_zero_diagonal<T>(const char*, LocalMatrix<T>*);                         \
    template void tri_prepared_copy<T>(const char*, const SolverDescr&,                        \
                                       std::initializer_list<TriFactor>, const LocalMatrix<T>&,  \
                                       const LocalVector<T>*, LocalMatrix<T>*);                 \
    template void tri_analyse<T>(const SolverDescr&, TriFactor, LocalMatrix<T>*);              \
    template void tri_analyse_clear<T>(const SolverDescr&, TriFactor, LocalMatrix<T>*);        \
    template void tri_solve<T>(                                                                 \
        const SolverDescr&, TriFactor, const LocalMatrix<T>&, const LocalVector<T>&, LocalVector<T>*); \
    template void tri_solve_ll<T>(const SolverDescr&,                                           \
                                  const LocalMatrix<T>&,                                        \
                                  const LocalVector<T>&,                                        \
                                  const LocalVector<T>&,                                        \
                                  LocalVector<T>*);
VELQUIN_FOR_FLOAT_TYPES(VELQUIN_TRI_SOLVES)
#undef VELQUIN_TRI_SOLVES
} // namespace velquin
