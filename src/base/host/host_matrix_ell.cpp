/*
 * Connects the public interface of the ELL host matrix to the shared ELL layer, which carries out
 * storage handling, conversions and products. Reading a file replaces the matrix only after the
 * reader has succeeded. Writing first asks the ELL kernels whether a row has entries behind its
 * first padding slot; if so, a cleaned copy is written in place of the stored arrays, so that the
 * file agrees with what the products use. The matrix itself is not changed by writing.
 */
#include "host_matrix_ell.hpp"
#include "host_io.hpp"
#include "host_matrix_csr.hpp"
#include "host_ell_kernels.hpp"

#include "utils/allocate_free.hpp"
#include "utils/def.hpp"
#include "utils/log.hpp"
#include "utils/types.hpp"

#include <complex>

namespace velquin
{
// An ELL matrix has to be given its backend at construction, so this form stops with FATAL_ERROR.
template <typename ValueType> HostMatrixELL<ValueType>::HostMatrixELL()
{
    // no default constructor
    LOG_INFO("no default constructor");
    FATAL_ERROR(__FILE__, __LINE__);
}

template <typename ValueType>
HostMatrixELL<ValueType>::HostMatrixELL(const Velquin_Backend_Descriptor& local_backend)
{
    log_debug(this, "HostMatrixELL::HostMatrixELL()", "constructor with local_backend");

    this->set_backend(local_backend);
}

template <typename ValueType> HostMatrixELL<ValueType>::~HostMatrixELL()
{
    log_debug(this, "HostMatrixELL::~HostMatrixELL()", "destructor");

    this->Clear();
}

template <typename ValueType> void HostMatrixELL<ValueType>::Info() const
{
    LOG_INFO("HostMatrixELL<ValueType>");
}

template <typename ValueType> unsigned int HostMatrixELL<ValueType>::GetMatFormat() const
{
    return ELL;
}

template <typename ValueType> void HostMatrixELL<ValueType>::Clear()
{
    this->clear_();
}

template <typename ValueType>
void HostMatrixELL<ValueType>::AllocateELL(int64_t nnz, int nrow, int ncol, int max_row)
{
    this->allocate_(nnz, nrow, ncol, max_row);
}

template <typename ValueType>
void HostMatrixELL<ValueType>::SetDataPtrELL(int** col, ValueType** val, int64_t nnz, int nrow,
                                             int ncol, int max_row)
{
    this->set_data_ptr_(col, val, nnz, nrow, ncol, max_row);
}

template <typename ValueType>
void HostMatrixELL<ValueType>::LeaveDataPtrELL(int** col, ValueType** val, int& max_row)
{
    this->leave_data_ptr_(col, val, max_row);
}

template <typename ValueType>
bool HostMatrixELL<ValueType>::ConvertFrom(const BaseMatrix<ValueType>& mat)
{
    // The layer gets the CSR arrays directly when the source is a host CSR matrix and NULL for
    // other formats. The pointer refers into the source, so nothing is copied at this step.
    const HostMatrixCSR<ValueType>* cast_csr = dynamic_cast<const HostMatrixCSR<ValueType>*>(&mat);

    return this->convert_from_(mat, cast_csr != NULL ? &cast_csr->mat_ : NULL);
}

template <typename ValueType>
void HostMatrixELL<ValueType>::CopyFrom(const BaseMatrix<ValueType>& mat)
{
    this->copy_from_(mat);
}

template <typename ValueType>
void HostMatrixELL<ValueType>::CopyTo(BaseMatrix<ValueType>* mat) const
{
    this->copy_to_(mat);
}

template <typename ValueType>
bool HostMatrixELL<ValueType>::ReadFileLXIO(const std::string& filename)
{
    log_debug(this, "HostMatrixELL::ReadFileLXIO()", filename);

    // the reader checks the sizes and every column before it hands the arrays over
    int64_t nrow = 0;
    int64_t ncol = 0;
    int64_t nnz = 0;
    int64_t width = 0;
    int* col = NULL;
    ValueType* val = NULL;
    // On failure the method returns before Clear, so the matrix keeps its previous contents.
    if(!read_matrix_ell_lattixio(nrow, ncol, nnz, width, &col, &val, filename.c_str()))
    {
        return false;
    }

    this->Clear();
    // The locals are not released afterwards, since the matrix now holds the arrays. The int casts
    // depend on the size check made by the reader.
    this->SetDataPtrELL(&col, &val, nnz, static_cast<int>(nrow), static_cast<int>(ncol),
                        static_cast<int>(width));

    return true;
}

template <typename ValueType>
bool HostMatrixELL<ValueType>::WriteFileLXIO(const std::string& filename) const
{
    log_debug(this, "HostMatrixELL::WriteFileLXIO()", filename);

    const int64_t nrow = this->nrow_;
    const int64_t ncol = this->ncol_;
    const int64_t width = this->mat_.max_row;

    // In the usual case the stored arrays can be written as they are, without a second copy in
    // memory.
    if(!ell_kernels::slots_after_padding(this->nrow_, this->mat_))
    {
        return write_matrix_ell_lattixio(nrow, ncol, width, this->mat_.col, this->mat_.val,
                                         filename.c_str());
    }

    // The file holds the matrix the products and conversions read: a row
    // ends at its first padding slot.
    int* col = NULL;
    ValueType* val = NULL;
    // nnz_ counts slots, padding included, so it is the length of both arrays.
    allocate_host(this->nnz_, &col);
    allocate_host(this->nnz_, &val);
    // A row with the slots column 4, padding, column 7 is copied as column 4 followed by padding:
    // the products stop at the first padding slot and do not see column 7.
    ell_kernels::copy_up_to_padding(this->nrow_, this->mat_, col, val);

    // The result is kept in a variable so that both temporary arrays are released whether or not
    // the write succeeded.
    const bool written = write_matrix_ell_lattixio(nrow, ncol, width, col, val, filename.c_str());

    free_host(&col);
    free_host(&val);

    return written;
}

template <typename ValueType>
void HostMatrixELL<ValueType>::Apply(const BaseVector<ValueType>& in,
                                     BaseVector<ValueType>* out) const
{
    this->apply_(in, out);
}

template <typename ValueType>
void HostMatrixELL<ValueType>::ApplyAdd(const BaseVector<ValueType>& in, ValueType scalar,
                                        BaseVector<ValueType>* out) const
{
    this->apply_add_(in, scalar, out);
}

// Generates the class for the supported value types; the definitions above are not visible to
// other source files.
#define VELQUIN_INSTANTIATE(T) template class HostMatrixELL<T>;
VELQUIN_FOR_FLOAT_TYPES(VELQUIN_INSTANTIATE)
#undef VELQUIN_INSTANTIATE
} // namespace velquin
