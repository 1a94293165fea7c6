// The checks of the host formats' own arrays, made before a copy of the
// matrix is converted to CSR for the CSR check. A matrix without entries has
// no arrays to check.
#include "base/host/host_check_kernels.hpp"
#include "base/host/host_matrix_bcsr.hpp"
#include "base/host/host_matrix_coo.hpp"
#include "base/host/host_matrix_dia.hpp"
#include "base/host/host_matrix_ell.hpp"
#include "base/host/host_matrix_hyb.hpp"
#include "base/host/host_matrix_mcsr.hpp"
#include "utils/allocate_free.hpp"
#include "utils/types.hpp"

#include <complex>

namespace velquin
{
// An empty matrix passes before the kernel is called, because the || stops at nnz_ <= 0. The
// kernel gets the entry count beside the dimensions, and report turns the fault it returns into
// the result.
template <typename ValueType> bool HostMatrixMCSR<ValueType>::CheckStorage() const
{
    return this->nnz_ <= 0 || check_kernels::report(check_kernels::mcsr(this->nrow_, this->ncol_,
                                                                        this->nnz_, this->mat_));
}

template <typename ValueType> bool HostMatrixBCSR<ValueType>::CheckStorage() const
{
    // The block counts and the block dimension are fields of mat_, so the kernel needs no scalar
    // sizes.
    return this->nnz_ <= 0 || check_kernels::report(check_kernels::bcsr(this->mat_));
}

template <typename ValueType> bool HostMatrixCOO<ValueType>::CheckStorage() const
{
    return this->nnz_ <= 0 || check_kernels::report(check_kernels::coo(this->nrow_, this->ncol_,
                                                                       this->nnz_, this->mat_));
}

template <typename ValueType> bool HostMatrixDIA<ValueType>::CheckStorage() const
{
    if(this->nnz_ <= 0)
    {
        return true;
    }

    // One operand is widened before the addition, so the sum is formed in 64 bits: 2000000000 rows
    // and 1000000000 columns give 3000000000, which an int cannot hold. A matrix has at most nrow
    // + ncol - 1 diagonals, so the array has room for one flag per diagonal.
    const int64_t diagonals = static_cast<int64_t>(this->nrow_) + this->ncol_;
    int* seen = NULL;
    allocate_host(diagonals, &seen);
    // allocate_host does not promise zeroed memory, and the kernel must start with no diagonal
    // marked.
    set_to_zero_host(diagonals, seen);
    const check_kernels::fault f = check_kernels::dia(this->nrow_, this->ncol_, this->mat_, seen);
    // The fault is held by value, so the scratch array can go before the report, and a single
    // release serves both outcomes.
    free_host(&seen);

    return check_kernels::report(f);
}

template <typename ValueType> bool HostMatrixELL<ValueType>::CheckStorage() const
{
    return this->nnz_ <= 0 ||
           check_kernels::report(check_kernels::ell(this->nrow_, this->ncol_, this->mat_));
}

template <typename ValueType> bool HostMatrixHYB<ValueType>::CheckStorage() const
{
    // The length of the COO part is passed separately, since nnz_ only decides here whether there
    // is anything to check.
    return this->nnz_ <= 0 || check_kernels::report(check_kernels::hyb(this->nrow_, this->ncol_,
                                                                       this->coo_nnz_, this->mat_));
}

// The class instantiations in the other sources cannot see these bodies, so the member is
// instantiated here for each value type. A format added above needs its own line, or its
// CheckStorage is missing at link time.
#define VELQUIN_INSTANTIATE(T)                                                                     \
    template bool HostMatrixMCSR<T>::CheckStorage() const;                                         \
    template bool HostMatrixBCSR<T>::CheckStorage() const;                                         \
    template bool HostMatrixCOO<T>::CheckStorage() const;                                          \
    template bool HostMatrixDIA<T>::CheckStorage() const;                                          \
    template bool HostMatrixELL<T>::CheckStorage() const;                                          \
    template bool HostMatrixHYB<T>::CheckStorage() const;
VELQUIN_FOR_FLOAT_TYPES(VELQUIN_INSTANTIATE)
#undef VELQUIN_INSTANTIATE
} // namespace velquin
