// TORQAcceleratorMatrixCSR: the iterative ILU(0) through the sparse library,
// and the fatal end of the operations of the shared layer (ILU(0), IC(0) and
// the triangular solves, csr_storage.hpp).
#include "torq_allocate_free.hpp"
#include "torq_matrix_csr.hpp"

#include "base/backend_manager.hpp"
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
// Factorizes a square CSR matrix in place by an iterative ILU(0), and logs a message before
// raising the fatal error for the shared layer. The factorization asks the library for a buffer
// size, allocates the buffer, preprocesses the pattern, computes the factors and, on request,
// reads back the convergence history. One status runs through these calls: after a failure the
// later steps are skipped, the buffer is still freed, and only then is the status checked.
void torq_matrix_csr_fatal(const char* message)
{
    LOG_INFO(message);
    FATAL_ERROR(__FILE__, __LINE__);
}

template <typename ValueType>
bool TORQAcceleratorMatrixCSR<ValueType>::ItILU0Factorize(ItILU0Algorithm alg, int option,
                                                          int max_iter, double tolerance,
                                                          int* niter, double* history)
{
    typedef typename numeric_traits<ValueType>::value_type RealType;

    velquin_assert(this->nrow_ == this->ncol_);
    // An empty matrix counts as factorized after 0 iterations; history is left unwritten.
    if(this->nrow_ == 0)
    {
        if(niter != NULL)
        {
            *niter = 0;
        }
        return true;
    }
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
        // A reported size of 0 still allocates one byte, so the library gets a real pointer; size
        // itself is passed on unchanged.
        allocate_torq(static_cast<int64_t>(std::max<size_t>(size, 1)), &buffer);
        status = lattix_csritilu0_preprocess(handle, lalg, option, max_iter, m, nnz, ptr, ind,
                                             lattix_index_base_zero, dt, size, buffer);
    }

    // Goes in as the iteration limit and comes back as the count reported through niter.
    int done = max_iter;
    if(status == lattix_status_success)
    {
        // The value array is both input and output, so the factors overwrite the matrix entries.
        status = lattixTcsritilu0_compute<ValueType>(
            handle, lalg, option, &done, static_cast<RealType>(tolerance), m, nnz, ptr, ind,
            this->mat_.val, this->mat_.val, lattix_index_base_zero, size, buffer);
    }

    if(status == lattix_status_success && history != NULL && (option & ConvergenceHistory) != 0)
    {
        RealType* h = NULL;
        // Two values per iteration: with max_iter 10 and recorded 12, the loop below copies 20
        // values.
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

// The class itself is instantiated with the rest of its members in
// torq_matrix_csr.cpp; the members of this file are instantiated here.
#define VELQUIN_INSTANTIATE(T)                                                                     \
    template bool TORQAcceleratorMatrixCSR<T>::ItILU0Factorize(ItILU0Algorithm, int, int, double,  \
                                                               int*, double*);

VELQUIN_FOR_FLOAT_TYPES(VELQUIN_INSTANTIATE)
#undef VELQUIN_INSTANTIATE
} // namespace velquin
