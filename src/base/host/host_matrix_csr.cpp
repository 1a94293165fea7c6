/*
 * Implements the host CSR matrix: its storage, consistency check, value operations, transfer
 * operators, copies and extraction. Many methods pass straight to inherited members whose names
 * end in an underscore, while Check, Gershgorin and both CreateFromMap overloads do their work
 * here or in host kernels. The arrays in mat_ and the sizes nnz_, nrow_ and ncol_ are the shared
 * state, and the methods that rebuild a matrix call Clear before AllocateCSR. Copies between
 * backends are settled by CopyFrom and CopyTo calling each other on the two matrices.
 */
#include "base/host/host_matrix_csr.hpp"
#include "base/backend_manager.hpp"
#include "base/host/host_check_kernels.hpp"
#include "base/host/host_csr_kernels.hpp"
#include "base/host/host_matrix_csr_fatal.hpp"
#include "base/host/host_vector.hpp"
#include "utils/allocate_free.hpp"
#include "utils/def.hpp"
#include "utils/log.hpp"
#include "utils/types.hpp"

#include <algorithm>
#include <complex>
#include <limits>

namespace velquin
{
// Only the constructor that takes a backend gives a usable matrix; this one logs a line and ends
// in a fatal error.
template <typename ValueType>
HostMatrixCSR<ValueType>::HostMatrixCSR()
{
    // no default constructor
    LOG_INFO("no default constructor");
    FATAL_ERROR(__FILE__, __LINE__);
}

template <typename ValueType>
HostMatrixCSR<ValueType>::HostMatrixCSR(const Velquin_Backend_Descriptor& local_backend)
{
    log_debug(this, "HostMatrixCSR::HostMatrixCSR()", "constructor with local_backend");

    this->set_backend(local_backend);
}

template <typename ValueType>
HostMatrixCSR<ValueType>::~HostMatrixCSR()
{
    log_debug(this, "HostMatrixCSR::~HostMatrixCSR()", "destructor");

    // During destruction the call resolves to this class's Clear, so the analysis clears in it run
    // as well as the release of the arrays.
    this->Clear();
}

template <typename ValueType>
void HostMatrixCSR<ValueType>::Info() const
{
    LOG_INFO("HostMatrixCSR<ValueType>, OpenMP threads: " << this->local_backend_.OpenMP_threads);
}

template <typename ValueType>
unsigned int HostMatrixCSR<ValueType>::GetMatFormat() const
{
    return CSR;
}

// Broken contents are reported and become the return value, whereas wrong sizes or missing arrays
// stop at an assertion. Columns out of order only give a warning, and the matrix still passes.
template <typename ValueType>
bool HostMatrixCSR<ValueType>::Check() const
{
    if(this->nnz_ > 0)
    {
        velquin_assert(this->nrow_ > 0);
        velquin_assert(this->ncol_ > 0);
        velquin_assert(this->mat_.row_offset != NULL);
        velquin_assert(this->mat_.val != NULL);
        velquin_assert(this->mat_.col != NULL);

        // The offsets must run from 0 to nnz without decreasing; only then
        // can the entries be read without leaving the arrays.
        const int* row_offset = this->mat_.row_offset;
        if(!check_kernels::offsets_run(this->nrow_, 0, this->nnz_, row_offset))
        {
            return check_kernels::report(check_kernels::fault::row_offsets);
        }

        bool sorted = true;
        for(int i = 0; i < this->nrow_; ++i)
        {
            for(int k = row_offset[i]; k < row_offset[i + 1]; ++k)
            {
                const int c = this->mat_.col[k];
                // Previous column in the same row, or -1 at the row's start. For columns 0, 3, 2
                // the pairs (p, c) are (-1, 0), (0, 3) and (3, 2); only the last has p > c and
                // clears sorted.
                const int p = k > row_offset[i] ? this->mat_.col[k - 1] : -1;

                // This test has to come before the comparison with p: once negative columns are
                // rejected, the -1 that marks a row start cannot equal c and pass for a duplicate.
                if(c < 0 || c >= this->ncol_)
                {
                    return check_kernels::report(check_kernels::fault::col_values);
                }
                if(c == p)
                {
                    return check_kernels::report(check_kernels::fault::duplicated_cols);
                }
                if(!csr_kernels::is_finite(this->mat_.val[k]))
                {
                    return check_kernels::report(check_kernels::fault::values);
                }
                if(p > c)
                {
                    sorted = false;
                }
            }
        }

        if(sorted == false)
        {
            LOG_INFO("*** warning: Matrix CSR:Check - the matrix has not sorted columns");
        }

        return true;
    }

    // The branch above took every positive count, so this assertion is what catches a negative
    // nnz_.
    velquin_assert(this->nnz_ == 0);
    velquin_assert(this->nrow_ >= 0);
    velquin_assert(this->ncol_ >= 0);

    // Only a 0 x 0 matrix is required to have null val and col; one with rows or columns but no
    // entries is not tested for that.
    if(this->nrow_ == 0 && this->ncol_ == 0)
    {
        velquin_assert(this->mat_.val == NULL);
        velquin_assert(this->mat_.col == NULL);
    }

    // Without entries every offset present must be 0.
    if(this->mat_.row_offset != NULL)
    {
        // The bound is inclusive because nrow_ rows have nrow_ + 1 offsets.
        for(int i = 0; i <= this->nrow_; ++i)
        {
            if(this->mat_.row_offset[i] != 0)
            {
                return check_kernels::report(check_kernels::fault::row_offsets);
            }
        }
    }

    return true;
}

template <typename ValueType>
void HostMatrixCSR<ValueType>::AllocateCSR(int64_t nnz, int nrow, int ncol)
{
    this->allocate_csr_(nnz, nrow, ncol);
}

template <typename ValueType>
void HostMatrixCSR<ValueType>::SetDataPtrCSR(
    int32_t** row_offset, int** col, ValueType** val, int64_t nnz, int nrow, int ncol)
{
    this->set_data_ptr_csr_(row_offset, col, val, nnz, nrow, ncol);
}

template <typename ValueType>
void HostMatrixCSR<ValueType>::LeaveDataPtrCSR(int32_t** row_offset, int** col, ValueType** val)
{
    this->leave_data_ptr_csr_(row_offset, col, val);
}

// Goes further than clear_storage_: the four analysis clears run too, so code that empties a
// matrix should call this and not the storage step alone.
template <typename ValueType>
void HostMatrixCSR<ValueType>::Clear()
{
    this->clear_storage_();

    this->ItLAnalyseClear();
    this->ItUAnalyseClear();
    this->ItLUAnalyseClear();
    this->ItLLAnalyseClear();
}

// Products with vectors

template <typename ValueType>
void HostMatrixCSR<ValueType>::Apply(const BaseVector<ValueType>& in,
                                     BaseVector<ValueType>*       out) const
{
    this->apply_(in, out);
}

template <typename ValueType>
void HostMatrixCSR<ValueType>::ApplyAdd(const BaseVector<ValueType>& in,
                                        ValueType                    scalar,
                                        BaseVector<ValueType>*       out) const
{
    this->apply_add_(in, scalar, out);
}

// Value operations

template <typename ValueType>
bool HostMatrixCSR<ValueType>::Zeros()
{
    return this->zeros_();
}

template <typename ValueType>
bool HostMatrixCSR<ValueType>::Scale(ValueType alpha)
{
    return this->scale_(alpha);
}

template <typename ValueType>
bool HostMatrixCSR<ValueType>::ScaleDiagonal(ValueType alpha)
{
    return this->scale_diagonal_(alpha);
}

template <typename ValueType>
bool HostMatrixCSR<ValueType>::ScaleOffDiagonal(ValueType alpha)
{
    return this->scale_off_diagonal_(alpha);
}

template <typename ValueType>
bool HostMatrixCSR<ValueType>::AddScalar(ValueType alpha)
{
    return this->add_scalar_(alpha);
}

template <typename ValueType>
bool HostMatrixCSR<ValueType>::AddScalarDiagonal(ValueType alpha)
{
    return this->add_scalar_diagonal_(alpha);
}

template <typename ValueType>
bool HostMatrixCSR<ValueType>::AddScalarOffDiagonal(ValueType alpha)
{
    return this->add_scalar_off_diagonal_(alpha);
}

template <typename ValueType>
bool HostMatrixCSR<ValueType>::Gershgorin(ValueType& lambda_min, ValueType& lambda_max) const
{
    // The thread count follows the number of rows here, and the kernel delivers both bounds
    // through the reference arguments.
    _set_omp_backend_threads(this->local_backend_, this->nrow_);

    csr_kernels::gershgorin(this->nrow_, this->mat_, lambda_min, lambda_max);

    return true;
}

// Transfer operators from an aggregate map

template <typename ValueType>
bool HostMatrixCSR<ValueType>::CreateFromMap(const BaseVector<int>& map, int n, int m)
{
    velquin_assert(map.GetSize() == n);
    // m + 1 row offsets of the restriction, n + 1 of the prolongation
    velquin_assert(m >= 0 && m < std::numeric_limits<int>::max());
    velquin_assert(n < std::numeric_limits<int>::max());

    const HostVector<int>* cast_map = dynamic_cast<const HostVector<int>*>(&map);

    velquin_assert(cast_map != NULL);

    int* row_nnz = NULL;
    int* fill    = NULL;

    // Both scratch arrays are sized by m, not n. Only row_nnz is zeroed, because it is incremented
    // from the start, while fill is written in full before it is read.
    allocate_host(m, &row_nnz);
    allocate_host(m + 1, &fill);
    set_to_zero_host(m, row_nnz);

    // Count; a negative entry belongs to no aggregate. An entry of m or more
    // ends the program here, before any matrix is changed.
    int64_t nnz = 0;
    for(int i = 0; i < n; ++i)
    {
        velquin_assert(cast_map->vec_[i] < m);

        if(cast_map->vec_[i] < 0)
        {
            continue;
        }

        ++row_nnz[cast_map->vec_[i]];
        // Each map entry adds at most one, so nnz cannot exceed n and the int offsets below cannot
        // overflow.
        ++nnz;
    }

    this->Clear();
    this->AllocateCSR(nnz, m, n);

    this->mat_.row_offset[0] = 0;
    fill[0]                  = 0;
    for(int k = 0; k < m; ++k)
    {
        this->mat_.row_offset[k + 1] = this->mat_.row_offset[k] + row_nnz[k];
        // A second copy of the offsets, because fill moves forward as entries are placed and
        // row_offset must keep the row starts.
        fill[k + 1]                  = this->mat_.row_offset[k + 1];
    }

    // i runs upwards, so every row lists its columns in ascending order.
    for(int i = 0; i < n; ++i)
    {
        const int k = cast_map->vec_[i];
        if(k < 0)
        {
            continue;
        }

        // Takes the next free slot of row k and moves the mark on. In the example fill starts as
        // {0, 2, 3}: i = 0 goes to slot 0, i = 1 to slot 2 and i = 3 to slot 1.
        const int pos        = fill[k]++;
        this->mat_.col[pos]  = i;
        this->mat_.val[pos]  = static_cast<ValueType>(1);
    }

    velquin_assert(this->mat_.row_offset[m] == nnz);

    free_host(&row_nnz);
    free_host(&fill);

    return true;
}

// Builds the restriction in this matrix and its transpose, the n x m prolongation, in pro. Map {0,
// 1, -1, 0} gives prolongation rows with 1, 1, 0 and 1 entries and the columns 0, 1, 0.
template <typename ValueType>
bool HostMatrixCSR<ValueType>::CreateFromMap(const BaseVector<int>& map,
                                             int                    n,
                                             int                    m,
                                             BaseMatrix<ValueType>* pro)
{
    velquin_assert(map.GetSize() == n);
    velquin_assert(pro != NULL);

    HostMatrixCSR<ValueType>* cast_pro = dynamic_cast<HostMatrixCSR<ValueType>*>(pro);
    const HostVector<int>*    cast_map = dynamic_cast<const HostVector<int>*>(&map);

    velquin_assert(cast_pro != NULL);
    velquin_assert(cast_map != NULL);
    // the restriction and the prolongation are two matrices
    velquin_assert(cast_pro != this);

    // Must run first: it sets nnz_, which is also the entry count of the prolongation, since each
    // non-negative map entry gives one entry in both matrices.
    this->CreateFromMap(map, n, m);

    cast_pro->Clear();
    cast_pro->AllocateCSR(this->nnz_, n, m);

    int k = 0;
    for(int i = 0; i < n; ++i)
    {
        // Starts row i as empty by repeating the previous offset; a negative map entry leaves it
        // so, and otherwise the increment below gives the row its single entry.
        cast_pro->mat_.row_offset[i + 1] = cast_pro->mat_.row_offset[i];

        if(cast_map->vec_[i] < 0)
        {
            continue;
        }

        velquin_assert(cast_map->vec_[i] < m);

        ++cast_pro->mat_.row_offset[i + 1];
        cast_pro->mat_.col[k] = cast_map->vec_[i];
        cast_pro->mat_.val[k] = static_cast<ValueType>(1);
        ++k;
    }

    return true;
}

// Copies and conversion

template <typename ValueType>
void HostMatrixCSR<ValueType>::CopyFrom(const BaseMatrix<ValueType>& mat)
{
    velquin_assert(this->GetMatFormat() == mat.GetMatFormat());

    // For a host CSR source this step has to succeed: its CopyTo calls CopyFrom on the target
    // again, so falling through would make the two call each other without end.
    if(!this->copy_from_twin_(mat))
    {
        // A CSR matrix of another backend copies itself to the host.
        mat.CopyTo(this);
    }
}

template <typename ValueType>
void HostMatrixCSR<ValueType>::CopyTo(BaseMatrix<ValueType>* mat) const
{
    // The target does the copying, since its own CopyFrom knows how to fill its storage.
    mat->CopyFrom(*this);
}

template <typename ValueType>
bool HostMatrixCSR<ValueType>::ConvertFrom(const BaseMatrix<ValueType>& mat)
{
    return this->convert_from_(mat);
}

template <typename ValueType>
void HostMatrixCSR<ValueType>::CopyFromCSR(const int32_t*   row_offsets,
                                           const int*       col,
                                           const ValueType* val)
{
    // There are no size arguments, so the matrix must already have the shape these arrays
    // describe; CopyFromHostCSR takes the sizes along with the arrays.
    this->copy_from_csr_(row_offsets, col, val);
}

template <typename ValueType>
void HostMatrixCSR<ValueType>::CopyToCSR(int32_t* row_offsets, int* col, ValueType* val) const
{
    this->copy_to_csr_(row_offsets, col, val);
}

template <typename ValueType>
void HostMatrixCSR<ValueType>::CopyFromHostCSR(const int32_t*   row_offset,
                                               const int*       col,
                                               const ValueType* val,
                                               int64_t          nnz,
                                               int              nrow,
                                               int              ncol)
{
    this->copy_from_host_csr_(row_offset, col, val, nnz, nrow, ncol);
}

// Extraction

template <typename ValueType>
bool HostMatrixCSR<ValueType>::ExtractSubMatrix(int                    row_offset,
                                                int                    col_offset,
                                                int                    row_size,
                                                int                    col_size,
                                                BaseMatrix<ValueType>* mat) const
{
    return this->extract_sub_matrix_(row_offset, col_offset, row_size, col_size, mat);
}

template <typename ValueType>
bool HostMatrixCSR<ValueType>::ExtractDiagonal(BaseVector<ValueType>* vec_diag) const
{
    return this->extract_diagonal_(vec_diag);
}

template <typename ValueType>
bool HostMatrixCSR<ValueType>::ExtractInverseDiagonal(BaseVector<ValueType>* vec_inv_diag) const
{
    // One flag covers the whole diagonal, so several zeros still give a single warning. The method
    // returns true either way, and a caller learns of the replacement only from the log.
    bool zero_found = false;
    this->extract_inverse_diagonal_(vec_inv_diag, &zero_found);

    if(zero_found)
    {
        LOG_WARNING("in HostMatrixCSR::ExtractInverseDiagonal() a zero has been detected on the "
                    "diagonal. It has been replaced with one to avoid inf");
    }

    return true;
}

// The new arrays are filled before the output is cleared, so every read of
// this matrix happens first.
template <typename ValueType>
bool HostMatrixCSR<ValueType>::ExtractU(BaseMatrix<ValueType>* U) const
{
    // The four triangular extractions share one routine and differ only in the predicate object
    // that decides which entries are kept.
    return this->extract_triangular_(csr_kernels::keep_upper(), U);
}

template <typename ValueType>
bool HostMatrixCSR<ValueType>::ExtractUDiagonal(BaseMatrix<ValueType>* U) const
{
    return this->extract_triangular_(csr_kernels::keep_upper_diagonal(), U);
}

template <typename ValueType>
bool HostMatrixCSR<ValueType>::ExtractL(BaseMatrix<ValueType>* L) const
{
    return this->extract_triangular_(csr_kernels::keep_lower(), L);
}

template <typename ValueType>
bool HostMatrixCSR<ValueType>::ExtractLDiagonal(BaseMatrix<ValueType>* L) const
{
    return this->extract_triangular_(csr_kernels::keep_lower_diagonal(), L);
}

// Instantiates the class for the listed value types. The template bodies are in this source file,
// so any other type would be left without definitions at link time.
#define VELQUIN_INSTANTIATE(T) template class HostMatrixCSR<T>;
VELQUIN_FOR_FLOAT_TYPES(VELQUIN_INSTANTIATE)
#undef VELQUIN_INSTANTIATE
} // namespace velquin

namespace velquin
{
// Logs the message before the fatal error. The file and line macros expand here and name this
// function, not its caller, so the message itself has to say what went wrong and where.
void host_matrix_csr_fatal(const char* message)
{
    LOG_INFO(message);
    FATAL_ERROR(__FILE__, __LINE__);
}
} // namespace velquin
