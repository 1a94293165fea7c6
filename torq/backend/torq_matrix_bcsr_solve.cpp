// ILU(0) and the triangular solves of the emulated accelerator's BCSR matrix:
// the BCSR layer's kernels on device memory. The analyses hold no device
// state; the L and U analyses keep their diagonal choice.
#include "torq_matrix_bcsr.hpp"

#include "utils/def.hpp"
#include "utils/log.hpp"
#include "utils/types.hpp"

#include <complex>

namespace velquin
{
// There is no output argument, so the outcome can be held by this object alone. The layer's bool
// is passed on and should be checked before the factors are used in a solve.
template <typename ValueType> bool TORQAcceleratorMatrixBCSR<ValueType>::ILU0Factorize()
{
    log_debug(this, "TORQAcceleratorMatrixBCSR::ILU0Factorize()");

    return this->ilu0_();
}

// Empty because LUSolve needs no prepared data here and, unlike LAnalyse, there is no diagonal
// choice to store. Calling it before a solve leaves the matrix unchanged.
template <typename ValueType> void TORQAcceleratorMatrixBCSR<ValueType>::LUAnalyse() {}

// With nothing stored by the analysis there is nothing to release, so calls may be repeated or
// left out.
template <typename ValueType> void TORQAcceleratorMatrixBCSR<ValueType>::LUAnalyseClear() {}

template <typename ValueType>
bool TORQAcceleratorMatrixBCSR<ValueType>::LUSolve(const BaseVector<ValueType>& in,
                                                   BaseVector<ValueType>* out) const
{
    return this->lu_solve_(in, out);
}

// Has no work to do, for the same reason as LUAnalyse; LLSolve takes its optional inverse diagonal
// as an argument instead.
template <typename ValueType> void TORQAcceleratorMatrixBCSR<ValueType>::LLAnalyse() {}

template <typename ValueType> void TORQAcceleratorMatrixBCSR<ValueType>::LLAnalyseClear() {}

template <typename ValueType>
bool TORQAcceleratorMatrixBCSR<ValueType>::LLSolve(const BaseVector<ValueType>& in,
                                                   BaseVector<ValueType>* out) const
{
    // NULL tells the layer that the caller supplied no inverse diagonal.
    return this->ll_solve_(in, NULL, out);
}

template <typename ValueType>
bool TORQAcceleratorMatrixBCSR<ValueType>::LLSolve(const BaseVector<ValueType>& in,
                                                   const BaseVector<ValueType>& inv_diag,
                                                   BaseVector<ValueType>* out) const
{
    // The address of a reference is not null, so the layer can tell this overload from the one
    // above by the pointer alone.
    return this->ll_solve_(in, &inv_diag, out);
}

// LSolve has no parameter for the diagonal, so the choice must be recorded here first. It persists
// across solves: after LAnalyse(true), each LSolve runs with the flag set until another LAnalyse
// or LAnalyseClear changes it.
template <typename ValueType> void TORQAcceleratorMatrixBCSR<ValueType>::LAnalyse(bool diag_unit)
{
    this->l_unit_ = diag_unit;
}

template <typename ValueType> void TORQAcceleratorMatrixBCSR<ValueType>::LAnalyseClear()
{
    // Returns to the non-unit setting, the same state that LAnalyse(false) leaves; a unit-diagonal
    // solve after this needs LAnalyse(true) again.
    this->l_unit_ = false;
}

template <typename ValueType>
bool TORQAcceleratorMatrixBCSR<ValueType>::LSolve(const BaseVector<ValueType>& in,
                                                  BaseVector<ValueType>* out) const
{
    return this->l_solve_(in, out);
}

// Keeps its flag apart from the one for L, so the two triangles can differ, for example a unit L
// with a non-unit U after LAnalyse(true) and UAnalyse(false).
template <typename ValueType> void TORQAcceleratorMatrixBCSR<ValueType>::UAnalyse(bool diag_unit)
{
    this->u_unit_ = diag_unit;
}

template <typename ValueType> void TORQAcceleratorMatrixBCSR<ValueType>::UAnalyseClear()
{
    // Resets the flag for U and leaves l_unit_ as it is.
    this->u_unit_ = false;
}

template <typename ValueType>
bool TORQAcceleratorMatrixBCSR<ValueType>::USolve(const BaseVector<ValueType>& in,
                                                  BaseVector<ValueType>* out) const
{
    return this->u_solve_(in, out);
}

#define VELQUIN_INSTANTIATE(T)                                                                     \
    template bool TORQAcceleratorMatrixBCSR<T>::ILU0Factorize();                                   \
    template void TORQAcceleratorMatrixBCSR<T>::LUAnalyse();                                       \
    template void TORQAcceleratorMatrixBCSR<T>::LUAnalyseClear();                                  \
    template bool TORQAcceleratorMatrixBCSR<T>::LUSolve(const BaseVector<T>&, BaseVector<T>*)      \
        const;                                                                                     \
    template void TORQAcceleratorMatrixBCSR<T>::LLAnalyse();                                       \
    template void TORQAcceleratorMatrixBCSR<T>::LLAnalyseClear();                                  \
    template bool TORQAcceleratorMatrixBCSR<T>::LLSolve(const BaseVector<T>&, BaseVector<T>*)      \
        const;                                                                                     \
    template bool TORQAcceleratorMatrixBCSR<T>::LLSolve(                                           \
        const BaseVector<T>&, const BaseVector<T>&, BaseVector<T>*) const;                         \
    template void TORQAcceleratorMatrixBCSR<T>::LAnalyse(bool);                                    \
    template void TORQAcceleratorMatrixBCSR<T>::LAnalyseClear();                                   \
    template bool TORQAcceleratorMatrixBCSR<T>::LSolve(const BaseVector<T>&, BaseVector<T>*)       \
        const;                                                                                     \
    template void TORQAcceleratorMatrixBCSR<T>::UAnalyse(bool);                                    \
    template void TORQAcceleratorMatrixBCSR<T>::UAnalyseClear();                                   \
    template bool TORQAcceleratorMatrixBCSR<T>::USolve(const BaseVector<T>&, BaseVector<T>*) const;

// Uses the same type list as the class instantiation, which keeps the two sets of symbols in step.
VELQUIN_FOR_FLOAT_TYPES(VELQUIN_INSTANTIATE)
#undef VELQUIN_INSTANTIATE
} // namespace velquin
