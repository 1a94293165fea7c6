// The host CSR matrix from the host COO, DENSE, MCSR, BCSR, DIA, ELL and HYB matrices:
// each format fills the CSR record itself.
#include "base/host/host_matrix_bcsr.hpp"
#include "base/host/host_matrix_coo.hpp"
#include "base/host/host_matrix_csr.hpp"
#include "base/host/host_matrix_dense.hpp"
#include "base/host/host_matrix_dia.hpp"
#include "base/host/host_matrix_ell.hpp"
#include "base/host/host_matrix_hyb.hpp"
#include "base/host/host_matrix_mcsr.hpp"
#include "utils/types.hpp"

#include <complex>

namespace velquin
{
// Fills dst and nnz from a matrix in one of seven other host formats by offering it to each
// format's converter in turn. The || chain stops at the first converter that returns true, and the
// result is false if all of them decline. A converter must therefore return false for a matrix it
// does not handle and leave dst and nnz alone, since the next one is given the same targets.
template <typename ValueType>
bool HostMatrixCSR<ValueType>::other_format_to_csr_(const BaseMatrix<ValueType>& mat,
                                                    MatrixCSR<ValueType, int, int>* dst,
                                                    int64_t* nnz)
{
    return HostMatrixCOO<ValueType>::converted_to_csr_(mat, dst, nnz) ||
           HostMatrixDENSE<ValueType>::converted_to_csr_(mat, dst, nnz) ||
           HostMatrixMCSR<ValueType>::converted_to_csr_(mat, dst, nnz) ||
           HostMatrixBCSR<ValueType>::converted_to_csr_(mat, dst, nnz) ||
           HostMatrixDIA<ValueType>::converted_to_csr_(mat, dst, nnz) ||
           HostMatrixELL<ValueType>::converted_to_csr_(mat, dst, nnz) ||
           HostMatrixHYB<ValueType>::converted_to_csr_(mat, dst, nnz);
}

// The definition is visible only in this source, so it is instantiated here for the types that the
// list macro names.
#define VELQUIN_INSTANTIATE(T)                                                                     \
    template bool HostMatrixCSR<T>::other_format_to_csr_(const BaseMatrix<T>&,                     \
                                                         MatrixCSR<T, int, int>*, int64_t*);
VELQUIN_FOR_FLOAT_TYPES(VELQUIN_INSTANTIATE)
#undef VELQUIN_INSTANTIATE
} // namespace velquin
