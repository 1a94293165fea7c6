/*
 * Implements the host HYB matrix, which splits its entries between an ELL part of fixed row width
 * and a COO part for the rest. Allocation, clearing, copying, conversion and the products are
 * forwarded to the storage layer the class derives from, so a change in their behaviour belongs
 * there. The file methods do their own work: reading fills local arrays, checks the row order of
 * the COO part, and only then clears the matrix and stores the new pointers and counts. Both parts
 * share the row and column dimensions, and the counts must stay in step with the arrays.
 */
#include "host_matrix_hyb.hpp"
#include "host_io.hpp"
#include "host_matrix_csr.hpp"

#include "utils/allocate_free.hpp"
#include "utils/def.hpp"
#include "utils/log.hpp"
#include "utils/types.hpp"

#include <complex>

namespace velquin
{
template <typename ValueType> HostMatrixHYB<ValueType>::HostMatrixHYB()
{
    // no default constructor
    LOG_INFO("no default constructor");
    // A matrix needs a backend descriptor, so construction without one ends in the fatal error.
    FATAL_ERROR(__FILE__, __LINE__);
}

template <typename ValueType>
HostMatrixHYB<ValueType>::HostMatrixHYB(const Velquin_Backend_Descriptor& local_backend)
{
    log_debug(this, "HostMatrixHYB::HostMatrixHYB()", "constructor with local_backend");

    this->set_backend(local_backend);
}

template <typename ValueType> HostMatrixHYB<ValueType>::~HostMatrixHYB()
{
    log_debug(this, "HostMatrixHYB::~HostMatrixHYB()", "destructor");

    // During destruction the virtual call resolves to this class's own Clear, so the arrays are
    // released while the object's storage members still exist.
    this->Clear();
}

template <typename ValueType> void HostMatrixHYB<ValueType>::Info() const
{
    LOG_INFO("HostMatrixHYB<ValueType>"
             << " ELL nnz=" << this->ell_nnz_ << " ELL max row=" << this->mat_.ELL.max_row
             << " COO nnz=" << this->coo_nnz_);
}

template <typename ValueType> unsigned int HostMatrixHYB<ValueType>::GetMatFormat() const
{
    return HYB;
}

template <typename ValueType> void HostMatrixHYB<ValueType>::Clear()
{
    this->clear_();
}

template <typename ValueType>
void HostMatrixHYB<ValueType>::AllocateHYB(int64_t ell_nnz, int64_t coo_nnz, int ell_max_row,
                                           int nrow, int ncol)
{
    this->allocate_(ell_nnz, coo_nnz, ell_max_row, nrow, ncol);
}

template <typename ValueType>
bool HostMatrixHYB<ValueType>::ConvertFrom(const BaseMatrix<ValueType>& mat)
{
    // The cast gives null for any matrix that is not a host CSR matrix. The layer receives that
    // null along with mat itself and decides on the result, so no CSR record is read through a
    // failed cast.
    const HostMatrixCSR<ValueType>* cast_csr = dynamic_cast<const HostMatrixCSR<ValueType>*>(&mat);

    return this->convert_from_(mat, cast_csr != NULL ? &cast_csr->mat_ : NULL);
}

template <typename ValueType>
void HostMatrixHYB<ValueType>::CopyFrom(const BaseMatrix<ValueType>& mat)
{
    this->copy_from_(mat);
}

template <typename ValueType>
void HostMatrixHYB<ValueType>::CopyTo(BaseMatrix<ValueType>* mat) const
{
    this->copy_to_(mat);
}

template <typename ValueType>
bool HostMatrixHYB<ValueType>::ReadFileLXIO(const std::string& filename)
{
    log_debug(this, "HostMatrixHYB::ReadFileLXIO()", filename);

    // the reader checks the sizes and every index before it hands the arrays over
    int64_t nrow = 0;
    int64_t ncol = 0;
    int64_t nnz = 0;
    int64_t coo_nnz = 0;
    int64_t ell_nnz = 0;
    int64_t ell_width = 0;
    int* coo_row = NULL;
    int* coo_col = NULL;
    ValueType* coo_val = NULL;
    int* ell_col = NULL;
    ValueType* ell_val = NULL;
    // The results go to locals, so on failure the matrix keeps its old content.
    if(!read_matrix_hyb_lattixio(nrow, ncol, nnz, coo_nnz, &coo_row, &coo_col, &coo_val, ell_nnz,
                                 ell_width, &ell_col, &ell_val, filename.c_str()))
    {
        return false;
    }

    // the conversion to CSR reads the COO part row by row
    if(!hyb_kernels::coo_rows_sorted(coo_nnz, coo_row))
    {
        // After a successful read the five arrays belong to this method, so this exit must release
        // each of them. Row indices 0, 2, 1 end here, for instance, since the conversion would
        // meet row 1 after it had passed it.
        LOG_INFO("ReadFileLXIO: the COO part of a HYB matrix must be sorted by row");
        free_host(&coo_row);
        free_host(&coo_col);
        free_host(&coo_val);
        free_host(&ell_col);
        free_host(&ell_val);
        return false;
    }

    // Must come before the assignments below: clearing afterwards would drop the new arrays, and
    // assigning without clearing would lose the pointers to the old ones.
    this->Clear();

    this->nrow_ = static_cast<int>(nrow);
    this->ncol_ = static_cast<int>(ncol);
    this->nnz_ = nnz;
    // The COO and ELL counts are kept apart from nnz_, since the checks and the writer need the
    // COO length by itself.
    this->coo_nnz_ = coo_nnz;
    this->mat_.COO.row = coo_row;
    this->mat_.COO.col = coo_col;
    this->mat_.COO.val = coo_val;
    this->ell_nnz_ = ell_nnz;
    // The ELL width is the number of slots reserved per row, so it must be stored together with
    // the ELL arrays it describes.
    this->mat_.ELL.max_row = static_cast<int>(ell_width);
    this->mat_.ELL.col = ell_col;
    this->mat_.ELL.val = ell_val;

    return true;
}

template <typename ValueType>
bool HostMatrixHYB<ValueType>::WriteFileLXIO(const std::string& filename) const
{
    log_debug(this, "HostMatrixHYB::WriteFileLXIO()", filename);

    // The writer is given the COO length and the ELL width but neither nnz_ nor ell_nnz_, so those
    // two are not taken from this object when the file is written.
    return write_matrix_hyb_lattixio(static_cast<int64_t>(this->nrow_),
                                     static_cast<int64_t>(this->ncol_), this->coo_nnz_,
                                     this->mat_.COO.row, this->mat_.COO.col, this->mat_.COO.val,
                                     static_cast<int64_t>(this->mat_.ELL.max_row),
                                     this->mat_.ELL.col, this->mat_.ELL.val, filename.c_str());
}

template <typename ValueType>
void HostMatrixHYB<ValueType>::Apply(const BaseVector<ValueType>& in,
                                     BaseVector<ValueType>* out) const
{
    this->apply_(in, out);
}

template <typename ValueType>
void HostMatrixHYB<ValueType>::ApplyAdd(const BaseVector<ValueType>& in, ValueType scalar,
                                        BaseVector<ValueType>* out) const
{
    this->apply_add_(in, scalar, out);
}

// Instantiates the whole class, but CheckStorage has its body in another source and is
// instantiated there.
#define VELQUIN_INSTANTIATE(T) template class HostMatrixHYB<T>;
VELQUIN_FOR_FLOAT_TYPES(VELQUIN_INSTANTIATE)
#undef VELQUIN_INSTANTIATE
} // namespace velquin
