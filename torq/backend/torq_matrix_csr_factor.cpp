// TORQAcceleratorMatrixCSR: ILU(0) and IC(0) in place, the iterative ILU(0)
// through the sparse library, and the exact and iterative triangular solves.
// The loops are the host's shared kernels, each run as one emulated launch on
// the device arrays.
#include "torq_allocate_free.hpp"
#include "torq_matrix_csr.hpp"
#include "torq_matrix_utils.hpp"
#include "torq_vector.hpp"

#include "base/backend_manager.hpp"
#include "base/host/host_csr_factor_kernels.hpp"
#include "base/host/host_csr_solve_kernels.hpp"
#include "base/host/host_sparse.hpp"
#include "lattix_wrapper.hpp"
#include "utils/allocate_free.hpp"
#include "utils/def.hpp"
#include "utils/log.hpp"
#include "utils/type_traits.hpp"
#include "utils/types.hpp"

#include <algorithm>
#include <complex>
#include <limits>
#include <type_traits>

namespace velquin
{
namespace
{
// Working int arrays of a factorization on the device, zeroed.
struct DeviceInts
{
    int* data = NULL;

    DeviceInts(int64_t n, int block)
    {
        allocate_torq(n, &data);
        set_to_value_torq(block, n, data, 0);
    }
    ~DeviceInts() { free_torq(&data); }
    DeviceInts(const DeviceInts&) = delete;
    DeviceInts& operator=(const DeviceInts&) = delete;
};
} // namespace

// Factorizations

template <typename ValueType> bool TORQAcceleratorMatrixCSR<ValueType>::ILU0Factorize()
{
    velquin_assert(this->nrow_ == this->ncol_);
    velquin_assert(this->nnz_ > 0);

    const int block = this->local_backend_.TORQ_block_size;
    DeviceInts diag_pos(this->nrow_, block);
    DeviceInts marker(this->nrow_, block);

    const int nrow = this->nrow_;
    MatrixCSR<ValueType, int, int> A = this->mat_;
    int* d = diag_pos.data;
    int* m = marker.data;
    torq_detail::launch([=] { csr_factor_kernels::ilu0(nrow, A, d, m); }, __FILE__, __LINE__);

    return true;
}

template <typename ValueType>
bool TORQAcceleratorMatrixCSR<ValueType>::ICFactorize(BaseVector<ValueType>* inv_diag)
{
    velquin_assert(this->nrow_ == this->ncol_);
    velquin_assert(this->nnz_ > 0);
    velquin_assert(inv_diag != NULL);

    TORQAcceleratorVector<ValueType>* cast_diag =
        dynamic_cast<TORQAcceleratorVector<ValueType>*>(inv_diag);
    velquin_assert(cast_diag != NULL);

    cast_diag->Allocate(this->nrow_);

    const int block = this->local_backend_.TORQ_block_size;
    DeviceInts diag_pos(this->nrow_, block);
    DeviceInts marker(this->nrow_, block);

    const int nrow = this->nrow_;
    MatrixCSR<ValueType, int, int> A = this->mat_;
    ValueType* inv = cast_diag->vec_;
    int* d = diag_pos.data;
    int* m = marker.data;

    csr_factor_kernels::ic0_breakdown breakdown = csr_factor_kernels::ic0_breakdown::none;
    int row = -1;
    torq_detail::launch([&] { breakdown = csr_factor_kernels::ic0(nrow, A, inv, d, m, &row); },
                        __FILE__, __LINE__);

    if(breakdown == csr_factor_kernels::ic0_breakdown::structural_zero_diagonal)
    {
        LOG_INFO("IC breakdown: structural zero diagonal");
        FATAL_ERROR(__FILE__, __LINE__);
    }
    if(breakdown == csr_factor_kernels::ic0_breakdown::division_by_zero)
    {
        LOG_INFO("IC breakdown: division by zero");
        FATAL_ERROR(__FILE__, __LINE__);
    }

    return true;
}

template <typename ValueType>
bool TORQAcceleratorMatrixCSR<ValueType>::ItILU0Factorize(ItILU0Algorithm alg, int option,
                                                          int max_iter, double tolerance,
                                                          int* niter, double* history)
{
    typedef typename numeric_traits<ValueType>::value_type RealType;

    velquin_assert(this->nrow_ == this->ncol_);
    velquin_assert(this->nnz_ > 0);
    velquin_assert(max_iter >= 0);

    velquin_assert(this->local_backend_.LATTIX_handle != NULL);
    lattix_handle handle = *static_cast<lattix_handle*>(this->local_backend_.LATTIX_handle);

    // Algorithms the library does not know run as its default.
    const lattix_itilu0_alg lalg =
        (static_cast<unsigned int>(alg) <= lattix_itilu0_alg_sync_split_fusion)
            ? static_cast<lattix_itilu0_alg>(alg)
            : lattix_itilu0_alg_default;

    const int m = this->nrow_;
    const int nnz = static_cast<int>(this->nnz_);
    const int* ptr = this->mat_.row_offset;
    const int* ind = this->mat_.col;
    const lattix_datatype dt = lattixTdatatype<ValueType>();

    size_t size = 0;
    lattix_status status = lattix_csritilu0_buffer_size(handle, lalg, option, max_iter, m, nnz, ptr,
                                                        ind, lattix_index_base_zero, dt, &size);

    char* buffer = NULL;
    if(status == lattix_status_success)
    {
        allocate_torq(static_cast<int64_t>(std::max<size_t>(size, 1)), &buffer);
        status = lattix_csritilu0_preprocess(handle, lalg, option, max_iter, m, nnz, ptr, ind,
                                             lattix_index_base_zero, dt, size, buffer);
    }

    int done = max_iter;
    if(status == lattix_status_success)
    {
        status = lattixTcsritilu0_compute<ValueType>(
            handle, lalg, option, &done, static_cast<RealType>(tolerance), m, nnz, ptr, ind,
            this->mat_.val, this->mat_.val, lattix_index_base_zero, size, buffer);
    }

    if(status == lattix_status_success && history != NULL && (option & ConvergenceHistory) != 0)
    {
        RealType* h = NULL;
        allocate_host(2 * static_cast<int64_t>(max_iter), &h);
        int recorded = 0;
        status = lattixTcsritilu0_history<ValueType>(handle, lalg, &recorded, h, size, buffer);
        // Never more than the 2 max_iter entries the caller provides.
        for(int k = 0; status == lattix_status_success && k < 2 * std::min(recorded, max_iter); ++k)
        {
            history[k] = static_cast<double>(h[k]);
        }
        free_host(&h);
    }

    free_torq(&buffer);

    CHECK_LATTIX_ERROR(status, __FILE__, __LINE__);

    if(niter != NULL)
    {
        *niter = done;
    }
    return true;
}

// Exact solves: the LU and LL solves need no analysis.

template <typename ValueType> void TORQAcceleratorMatrixCSR<ValueType>::LUAnalyse() {}

template <typename ValueType> void TORQAcceleratorMatrixCSR<ValueType>::LUAnalyseClear() {}

template <typename ValueType> void TORQAcceleratorMatrixCSR<ValueType>::LLAnalyse() {}

template <typename ValueType> void TORQAcceleratorMatrixCSR<ValueType>::LLAnalyseClear() {}

template <typename ValueType> void TORQAcceleratorMatrixCSR<ValueType>::LAnalyse(bool diag_unit)
{
    this->L_diag_unit_ = diag_unit;
}

template <typename ValueType> void TORQAcceleratorMatrixCSR<ValueType>::LAnalyseClear()
{
    this->L_diag_unit_ = true;
}

template <typename ValueType> void TORQAcceleratorMatrixCSR<ValueType>::UAnalyse(bool diag_unit)
{
    this->U_diag_unit_ = diag_unit;
}

template <typename ValueType> void TORQAcceleratorMatrixCSR<ValueType>::UAnalyseClear()
{
    this->U_diag_unit_ = true;
}

#define VELQUIN_TORQ_SOLVE_OPERANDS(in, out)                                                       \
    velquin_assert(in.GetSize() >= 0);                                                             \
    velquin_assert(out->GetSize() >= 0);                                                           \
    velquin_assert(in.GetSize() == this->ncol_);                                                   \
    velquin_assert(out->GetSize() == this->nrow_);                                                 \
    const TORQAcceleratorVector<ValueType>* cast_in =                                              \
        dynamic_cast<const TORQAcceleratorVector<ValueType>*>(&in);                                \
    TORQAcceleratorVector<ValueType>* cast_out =                                                   \
        dynamic_cast<TORQAcceleratorVector<ValueType>*>(out);                                      \
    velquin_assert(cast_in != NULL);                                                               \
    velquin_assert(cast_out != NULL);                                                              \
    const int nrow = this->nrow_;                                                                  \
    MatrixCSR<ValueType, int, int> A = this->mat_;                                                 \
    const ValueType* b = cast_in->vec_;                                                            \
    ValueType* x = cast_out->vec_

template <typename ValueType>
bool TORQAcceleratorMatrixCSR<ValueType>::LUSolve(const BaseVector<ValueType>& in,
                                                  BaseVector<ValueType>* out) const
{
    VELQUIN_TORQ_SOLVE_OPERANDS(in, out);
    torq_detail::launch(
        [=]
        {
            csr_solve_kernels::lu_solve(nrow, A, b, x,
                                        csr_solve_kernels::diagonal_check<ValueType, int, int>{A});
        },
        __FILE__, __LINE__);
    return true;
}

template <typename ValueType>
bool TORQAcceleratorMatrixCSR<ValueType>::LLSolve(const BaseVector<ValueType>& in,
                                                  BaseVector<ValueType>* out) const
{
    VELQUIN_TORQ_SOLVE_OPERANDS(in, out);
    torq_detail::launch(
        [=]
        {
            csr_solve_kernels::ll_solve(
                nrow, A, static_cast<const ValueType*>(NULL), b, x,
                csr_solve_kernels::ll_diagonal_check<ValueType, int, int>{A});
        },
        __FILE__, __LINE__);
    return true;
}

template <typename ValueType>
bool TORQAcceleratorMatrixCSR<ValueType>::LLSolve(const BaseVector<ValueType>& in,
                                                  const BaseVector<ValueType>& inv_diag,
                                                  BaseVector<ValueType>* out) const
{
    velquin_assert(inv_diag.GetSize() == this->nrow_ || inv_diag.GetSize() == this->ncol_);
    const TORQAcceleratorVector<ValueType>* cast_diag =
        dynamic_cast<const TORQAcceleratorVector<ValueType>*>(&inv_diag);
    velquin_assert(cast_diag != NULL);

    VELQUIN_TORQ_SOLVE_OPERANDS(in, out);
    const ValueType* d = cast_diag->vec_;
    torq_detail::launch(
        [=]
        {
            csr_solve_kernels::ll_solve(
                nrow, A, d, b, x, csr_solve_kernels::ll_diagonal_check<ValueType, int, int>{A});
        },
        __FILE__, __LINE__);
    return true;
}

template <typename ValueType>
bool TORQAcceleratorMatrixCSR<ValueType>::LSolve(const BaseVector<ValueType>& in,
                                                 BaseVector<ValueType>* out) const
{
    VELQUIN_TORQ_SOLVE_OPERANDS(in, out);
    const bool unit = this->L_diag_unit_;
    torq_detail::launch(
        [=]
        {
            csr_solve_kernels::lower_solve(
                nrow, A, unit, b, x, csr_solve_kernels::diagonal_check<ValueType, int, int>{A});
        },
        __FILE__, __LINE__);
    return true;
}

template <typename ValueType>
bool TORQAcceleratorMatrixCSR<ValueType>::USolve(const BaseVector<ValueType>& in,
                                                 BaseVector<ValueType>* out) const
{
    VELQUIN_TORQ_SOLVE_OPERANDS(in, out);
    const bool unit = this->U_diag_unit_;
    torq_detail::launch(
        [=]
        {
            csr_solve_kernels::upper_solve(
                nrow, A, unit, b, x, csr_solve_kernels::diagonal_check<ValueType, int, int>{A});
        },
        __FILE__, __LINE__);
    return true;
}

#undef VELQUIN_TORQ_SOLVE_OPERANDS

// Iterative solves: the workspace in device memory, shared by the four
// families and only ever enlarged by an analysis.

namespace
{
template <typename ValueType>
size_t torq_itsv_bytes(int nrow, int nnz, int trans, int fill_mode, int diag_type)
{
    size_t size = 0;
    host_csritsv_buffer_size(static_cast<host_sparse_operation>(trans), nrow, nnz,
                             static_cast<host_sparse_fill_mode>(fill_mode),
                             static_cast<host_sparse_diag_type>(diag_type),
                             host_sparse_matrix_type_general, static_cast<const ValueType*>(NULL),
                             static_cast<const int*>(NULL), static_cast<const int*>(NULL), &size);
    return size;
}
} // namespace

template <typename ValueType>
void TORQAcceleratorMatrixCSR<ValueType>::ItAnalyse_(int trans_l, int fill_l, int diag_l,
                                                     int trans_u, int fill_u, int diag_u,
                                                     bool with_tmp)
{
    velquin_assert(this->ncol_ == this->nrow_);
    velquin_assert(this->nnz_ <= std::numeric_limits<int>::max());
    if(with_tmp)
    {
        velquin_assert(this->tmp_vec_ == NULL);
    }

    const int nnz = static_cast<int>(this->nnz_);
    const size_t need = std::max(
        torq_itsv_bytes<ValueType>(this->nrow_, nnz, trans_l, fill_l, diag_l),
        trans_u < 0 ? size_t(0)
                    : torq_itsv_bytes<ValueType>(this->nrow_, nnz, trans_u, fill_u, diag_u));

    if(this->mat_buffer_ != NULL && this->mat_buffer_size_ < need)
    {
        free_torq(&this->mat_buffer_);
    }
    if(this->mat_buffer_ == NULL)
    {
        this->mat_buffer_size_ = need;
        allocate_torq(static_cast<int64_t>(need), &this->mat_buffer_);
    }

    if(with_tmp)
    {
        this->tmp_vec_ = new TORQAcceleratorVector<ValueType>(this->local_backend_);
        this->tmp_vec_->Allocate(this->nrow_);
    }
}

template <typename ValueType> void TORQAcceleratorMatrixCSR<ValueType>::ItBufferClear_()
{
    free_torq(&this->mat_buffer_);
    this->mat_buffer_size_ = 0;
}

template <typename ValueType>
void TORQAcceleratorMatrixCSR<ValueType>::ItSolve_(int max_iter, double tolerance, bool use_tol,
                                                   int trans, int fill_mode, int diag_type,
                                                   const ValueType* x, ValueType* y) const
{
    typedef typename numeric_traits<ValueType>::value_type RealType;

    const int nrow = this->nrow_;
    const int nnz = static_cast<int>(this->nnz_);

    // A clear, or a flag changed by an exact analysis, may have left the
    // workspace too small for this call: refuse rather than overrun it.
    velquin_assert(this->mat_buffer_size_ >=
                   torq_itsv_bytes<ValueType>(nrow, nnz, trans, fill_mode, diag_type));
    velquin_assert(this->mat_buffer_ != NULL);

    const MatrixCSR<ValueType, int, int> A = this->mat_;
    void* buffer = this->mat_buffer_;
    const RealType tol = static_cast<RealType>(tolerance);

    bool done = false;
    torq_detail::launch(
        [&]
        {
            const ValueType alpha = static_cast<ValueType>(1);
            int sweeps = max_iter;
            int zero_piv = -1;
            done = host_csritsv_solve(
                &sweeps, use_tol ? &tol : static_cast<const RealType*>(NULL),
                static_cast<RealType*>(NULL), static_cast<host_sparse_operation>(trans), nrow, nnz,
                &alpha, static_cast<host_sparse_fill_mode>(fill_mode),
                static_cast<host_sparse_diag_type>(diag_type), host_sparse_matrix_type_general,
                A.val, A.row_offset, A.col, x, y, buffer, &zero_piv);
        },
        __FILE__, __LINE__);

    if(!done)
    {
        LOG_INFO("iterative triangular solve failed");
        FATAL_ERROR(__FILE__, __LINE__);
    }
}

template <typename ValueType> void TORQAcceleratorMatrixCSR<ValueType>::ItLUAnalyse()
{
    this->ItAnalyse_(host_sparse_operation_none, host_sparse_fill_mode_lower,
                     host_sparse_diag_type_unit, host_sparse_operation_none,
                     host_sparse_fill_mode_upper, host_sparse_diag_type_non_unit, true);
}

template <typename ValueType> void TORQAcceleratorMatrixCSR<ValueType>::ItLUAnalyseClear()
{
    this->ItBufferClear_();
    delete this->tmp_vec_;
    this->tmp_vec_ = NULL;
}

template <typename ValueType> void TORQAcceleratorMatrixCSR<ValueType>::ItLLAnalyse()
{
    this->ItAnalyse_(host_sparse_operation_none, host_sparse_fill_mode_lower,
                     host_sparse_diag_type_non_unit, host_sparse_operation_transpose,
                     host_sparse_fill_mode_lower, host_sparse_diag_type_non_unit, true);
}

template <typename ValueType> void TORQAcceleratorMatrixCSR<ValueType>::ItLLAnalyseClear()
{
    this->ItLUAnalyseClear();
}

template <typename ValueType> void TORQAcceleratorMatrixCSR<ValueType>::ItLAnalyse(bool diag_unit)
{
    this->L_diag_unit_ = diag_unit;
    this->ItAnalyse_(host_sparse_operation_none, host_sparse_fill_mode_lower,
                     diag_unit ? host_sparse_diag_type_unit : host_sparse_diag_type_non_unit, -1, 0,
                     0, false);
}

template <typename ValueType> void TORQAcceleratorMatrixCSR<ValueType>::ItLAnalyseClear()
{
    this->ItBufferClear_();
}

template <typename ValueType> void TORQAcceleratorMatrixCSR<ValueType>::ItUAnalyse(bool diag_unit)
{
    this->U_diag_unit_ = diag_unit;
    this->ItAnalyse_(host_sparse_operation_none, host_sparse_fill_mode_upper,
                     diag_unit ? host_sparse_diag_type_unit : host_sparse_diag_type_non_unit, -1, 0,
                     0, false);
}

template <typename ValueType> void TORQAcceleratorMatrixCSR<ValueType>::ItUAnalyseClear()
{
    this->ItBufferClear_();
}

#define VELQUIN_TORQ_IT_OPERANDS(with_tmp)                                                         \
    velquin_assert(out != NULL);                                                                   \
    velquin_assert(this->ncol_ == this->nrow_);                                                    \
    velquin_assert(in.GetSize() == this->ncol_);                                                   \
    velquin_assert(out->GetSize() == this->nrow_);                                                 \
    if(with_tmp)                                                                                   \
    {                                                                                              \
        velquin_assert(this->tmp_vec_ != NULL);                                                    \
    }                                                                                              \
    const TORQAcceleratorVector<ValueType>* cast_in =                                              \
        dynamic_cast<const TORQAcceleratorVector<ValueType>*>(&in);                                \
    TORQAcceleratorVector<ValueType>* cast_out =                                                   \
        dynamic_cast<TORQAcceleratorVector<ValueType>*>(out);                                      \
    velquin_assert(cast_in != NULL);                                                               \
    velquin_assert(cast_out != NULL);                                                              \
    velquin_assert(this->nnz_ <= std::numeric_limits<int>::max())

template <typename ValueType>
bool TORQAcceleratorMatrixCSR<ValueType>::ItLUSolve(int max_iter, double tolerance, bool use_tol,
                                                    const BaseVector<ValueType>& in,
                                                    BaseVector<ValueType>* out) const
{
    if(this->nnz_ <= 0)
    {
        return true;
    }
    VELQUIN_TORQ_IT_OPERANDS(true);

    this->ItSolve_(max_iter, tolerance, use_tol, host_sparse_operation_none,
                   host_sparse_fill_mode_lower, host_sparse_diag_type_unit, cast_in->vec_,
                   this->tmp_vec_->vec_);
    this->ItSolve_(max_iter, tolerance, use_tol, host_sparse_operation_none,
                   host_sparse_fill_mode_upper, host_sparse_diag_type_non_unit,
                   this->tmp_vec_->vec_, cast_out->vec_);
    return true;
}

template <typename ValueType>
bool TORQAcceleratorMatrixCSR<ValueType>::ItLLSolve(int max_iter, double tolerance, bool use_tol,
                                                    const BaseVector<ValueType>& in,
                                                    BaseVector<ValueType>* out) const
{
    if(this->nnz_ <= 0)
    {
        return true;
    }
    VELQUIN_TORQ_IT_OPERANDS(true);

    // L L^H for complex factors.
    const int second =
        std::is_same<ValueType, typename numeric_traits<ValueType>::value_type>::value
            ? host_sparse_operation_transpose
            : host_sparse_operation_conjugate_transpose;

    this->ItSolve_(max_iter, tolerance, use_tol, host_sparse_operation_none,
                   host_sparse_fill_mode_lower, host_sparse_diag_type_non_unit, cast_in->vec_,
                   this->tmp_vec_->vec_);
    this->ItSolve_(max_iter, tolerance, use_tol, second, host_sparse_fill_mode_lower,
                   host_sparse_diag_type_non_unit, this->tmp_vec_->vec_, cast_out->vec_);
    return true;
}

template <typename ValueType>
bool TORQAcceleratorMatrixCSR<ValueType>::ItLLSolve(int max_iter, double tolerance, bool use_tol,
                                                    const BaseVector<ValueType>& in,
                                                    const BaseVector<ValueType>& inv_diag,
                                                    BaseVector<ValueType>* out) const
{
    (void)inv_diag;
    return this->ItLLSolve(max_iter, tolerance, use_tol, in, out);
}

template <typename ValueType>
bool TORQAcceleratorMatrixCSR<ValueType>::ItLSolve(int max_iter, double tolerance, bool use_tol,
                                                   const BaseVector<ValueType>& in,
                                                   BaseVector<ValueType>* out) const
{
    if(this->nnz_ <= 0)
    {
        return true;
    }
    VELQUIN_TORQ_IT_OPERANDS(false);

    this->ItSolve_(max_iter, tolerance, use_tol, host_sparse_operation_none,
                   host_sparse_fill_mode_lower,
                   this->L_diag_unit_ ? host_sparse_diag_type_unit : host_sparse_diag_type_non_unit,
                   cast_in->vec_, cast_out->vec_);
    return true;
}

template <typename ValueType>
bool TORQAcceleratorMatrixCSR<ValueType>::ItUSolve(int max_iter, double tolerance, bool use_tol,
                                                   const BaseVector<ValueType>& in,
                                                   BaseVector<ValueType>* out) const
{
    if(this->nnz_ <= 0)
    {
        return true;
    }
    VELQUIN_TORQ_IT_OPERANDS(false);

    this->ItSolve_(max_iter, tolerance, use_tol, host_sparse_operation_none,
                   host_sparse_fill_mode_upper,
                   this->U_diag_unit_ ? host_sparse_diag_type_unit : host_sparse_diag_type_non_unit,
                   cast_in->vec_, cast_out->vec_);
    return true;
}

#undef VELQUIN_TORQ_IT_OPERANDS

// The class itself is instantiated with the rest of its members in
// torq_matrix_csr.cpp; the members of this file are instantiated here.
#define VELQUIN_INSTANTIATE(T)                                                                     \
    template bool TORQAcceleratorMatrixCSR<T>::ILU0Factorize();                                    \
    template bool TORQAcceleratorMatrixCSR<T>::ItILU0Factorize(ItILU0Algorithm, int, int, double,  \
                                                               int*, double*);                     \
    template bool TORQAcceleratorMatrixCSR<T>::ICFactorize(BaseVector<T>*);                        \
    template void TORQAcceleratorMatrixCSR<T>::LUAnalyse();                                        \
    template void TORQAcceleratorMatrixCSR<T>::LUAnalyseClear();                                   \
    template bool TORQAcceleratorMatrixCSR<T>::LUSolve(const BaseVector<T>&, BaseVector<T>*)       \
        const;                                                                                     \
    template void TORQAcceleratorMatrixCSR<T>::LLAnalyse();                                        \
    template void TORQAcceleratorMatrixCSR<T>::LLAnalyseClear();                                   \
    template bool TORQAcceleratorMatrixCSR<T>::LLSolve(const BaseVector<T>&, BaseVector<T>*)       \
        const;                                                                                     \
    template bool TORQAcceleratorMatrixCSR<T>::LLSolve(const BaseVector<T>&, const BaseVector<T>&, \
                                                       BaseVector<T>*) const;                      \
    template void TORQAcceleratorMatrixCSR<T>::LAnalyse(bool);                                     \
    template void TORQAcceleratorMatrixCSR<T>::LAnalyseClear();                                    \
    template bool TORQAcceleratorMatrixCSR<T>::LSolve(const BaseVector<T>&, BaseVector<T>*) const; \
    template void TORQAcceleratorMatrixCSR<T>::UAnalyse(bool);                                     \
    template void TORQAcceleratorMatrixCSR<T>::UAnalyseClear();                                    \
    template bool TORQAcceleratorMatrixCSR<T>::USolve(const BaseVector<T>&, BaseVector<T>*) const; \
    template void TORQAcceleratorMatrixCSR<T>::ItAnalyse_(int, int, int, int, int, int, bool);     \
    template void TORQAcceleratorMatrixCSR<T>::ItSolve_(int, double, bool, int, int, int,          \
                                                        const T*, T*) const;                       \
    template void TORQAcceleratorMatrixCSR<T>::ItBufferClear_();                                   \
    template void TORQAcceleratorMatrixCSR<T>::ItLUAnalyse();                                      \
    template void TORQAcceleratorMatrixCSR<T>::ItLUAnalyseClear();                                 \
    template bool TORQAcceleratorMatrixCSR<T>::ItLUSolve(int, double, bool, const BaseVector<T>&,  \
                                                         BaseVector<T>*) const;                    \
    template void TORQAcceleratorMatrixCSR<T>::ItLLAnalyse();                                      \
    template void TORQAcceleratorMatrixCSR<T>::ItLLAnalyseClear();                                 \
    template bool TORQAcceleratorMatrixCSR<T>::ItLLSolve(int, double, bool, const BaseVector<T>&,  \
                                                         BaseVector<T>*) const;                    \
    template bool TORQAcceleratorMatrixCSR<T>::ItLLSolve(                                          \
        int, double, bool, const BaseVector<T>&, const BaseVector<T>&, BaseVector<T>*) const;      \
    template void TORQAcceleratorMatrixCSR<T>::ItLAnalyse(bool);                                   \
    template void TORQAcceleratorMatrixCSR<T>::ItLAnalyseClear();                                  \
    template bool TORQAcceleratorMatrixCSR<T>::ItLSolve(int, double, bool, const BaseVector<T>&,   \
                                                        BaseVector<T>*) const;                     \
    template void TORQAcceleratorMatrixCSR<T>::ItUAnalyse(bool);                                   \
    template void TORQAcceleratorMatrixCSR<T>::ItUAnalyseClear();                                  \
    template bool TORQAcceleratorMatrixCSR<T>::ItUSolve(int, double, bool, const BaseVector<T>&,   \
                                                        BaseVector<T>*) const;

VELQUIN_FOR_FLOAT_TYPES(VELQUIN_INSTANTIATE)
#undef VELQUIN_INSTANTIATE
} // namespace velquin
