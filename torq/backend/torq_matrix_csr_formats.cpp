// The device CSR matrix from the device COO, DENSE, BCSR and ELL matrices:
// each format fills the CSR record itself. MCSR, DIA and HYB are converted
// on the host.
#include "torq_matrix_bcsr.hpp"
#include "torq_matrix_coo.hpp"
#include "torq_matrix_csr.hpp"
#include "torq_matrix_dense.hpp"
#include "torq_matrix_ell.hpp"

#include "utils/types.hpp"

#include <complex>

namespace velquin
{
template <typename ValueType>
bool TORQAcceleratorMatrixCSR<ValueType>::other_format_to_csr_(const BaseMatrix<ValueType>& mat,
                                                               MatrixCSR<ValueType, int, int>* dst,
                                                               int64_t* nnz)
{
    return TORQAcceleratorMatrixCOO<ValueType>::converted_to_csr_(mat, dst, nnz) ||
           TORQAcceleratorMatrixDENSE<ValueType>::converted_to_csr_(mat, dst, nnz) ||
           TORQAcceleratorMatrixBCSR<ValueType>::converted_to_csr_(mat, dst, nnz) ||
           TORQAcceleratorMatrixELL<ValueType>::converted_to_csr_(mat, dst, nnz);
}

#define VELQUIN_INSTANTIATE(T)                                                                     \
    template bool TORQAcceleratorMatrixCSR<T>::other_format_to_csr_(                               \
        const BaseMatrix<T>&, MatrixCSR<T, int, int>*, int64_t*);
VELQUIN_FOR_FLOAT_TYPES(VELQUIN_INSTANTIATE)
#undef VELQUIN_INSTANTIATE
} // namespace velquin
