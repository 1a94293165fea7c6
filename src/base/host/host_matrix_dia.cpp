/*
 * Connects the public interface of the diagonal-format host matrix to the shared DIA layer, which
 * does the storage handling, conversions and products through inherited methods with a trailing
 * underscore. File access is handled here: reading obtains new arrays from the reader and installs
 * them in place of the current matrix, and writing passes the stored arrays to the writer. As the
 * matrix is bound to its backend in the constructor and cleared in the destructor, the layer's
 * methods run between those two.
 */
#include "host_matrix_dia.hpp"
#include "host_io.hpp"
#include "host_matrix_csr.hpp"

#include "utils/def.hpp"
#include "utils/log.hpp"
#include "utils/types.hpp"

#include <complex>

namespace velquin
{
// Constructing without a backend descriptor is refused with FATAL_ERROR; the constructor below is
// the usable one.
template <typename ValueType> HostMatrixDIA<ValueType>::HostMatrixDIA()
{
    // no default constructor
    LOG_INFO("no default constructor");
    FATAL_ERROR(__FILE__, __LINE__);
}

template <typename ValueType>
HostMatrixDIA<ValueType>::HostMatrixDIA(const Velquin_Backend_Descriptor& local_backend)
{
    log_debug(this, "HostMatrixDIA::HostMatrixDIA()", "constructor with local_backend");

    this->set_backend(local_backend);
}

template <typename ValueType> HostMatrixDIA<ValueType>::~HostMatrixDIA()
{
    log_debug(this, "HostMatrixDIA::~HostMatrixDIA()", "destructor");

    this->Clear();
}

template <typename ValueType> void HostMatrixDIA<ValueType>::Info() const
{
    LOG_INFO("HostMatrixDIA<ValueType>, diag = " << this->mat_.num_diag << " nnz=" << this->nnz_);
}

template <typename ValueType> unsigned int HostMatrixDIA<ValueType>::GetMatFormat() const
{
    return DIA;
}

template <typename ValueType> void HostMatrixDIA<ValueType>::Clear()
{
    this->clear_();
}

template <typename ValueType>
void HostMatrixDIA<ValueType>::AllocateDIA(int64_t nnz, int nrow, int ncol, int ndiag)
{
    this->allocate_(nnz, nrow, ncol, ndiag);
}

template <typename ValueType>
void HostMatrixDIA<ValueType>::SetDataPtrDIA(int** offset, ValueType** val, int64_t nnz, int nrow,
                                             int ncol, int num_diag)
{
    this->set_data_ptr_(offset, val, nnz, nrow, ncol, num_diag);
}

// The number of diagonals is returned along with the pointers, because the caller needs it to know
// how many offsets the array holds.
template <typename ValueType>
void HostMatrixDIA<ValueType>::LeaveDataPtrDIA(int** offset, ValueType** val, int& num_diag)
{
    this->leave_data_ptr_(offset, val, num_diag);
}

template <typename ValueType>
bool HostMatrixDIA<ValueType>::ConvertFrom(const BaseMatrix<ValueType>& mat)
{
    // A source that is not host CSR gives NULL here, and the layer then has only mat itself to go
    // by. The result of the conversion is returned as is, so callers must test it.
    const HostMatrixCSR<ValueType>* cast_csr = dynamic_cast<const HostMatrixCSR<ValueType>*>(&mat);

    return this->convert_from_(mat, cast_csr != NULL ? &cast_csr->mat_ : NULL);
}

template <typename ValueType>
void HostMatrixDIA<ValueType>::CopyFrom(const BaseMatrix<ValueType>& mat)
{
    this->copy_from_(mat);
}

template <typename ValueType>
void HostMatrixDIA<ValueType>::CopyTo(BaseMatrix<ValueType>* mat) const
{
    this->copy_to_(mat);
}

template <typename ValueType>
bool HostMatrixDIA<ValueType>::ReadFileLXIO(const std::string& filename)
{
    log_debug(this, "HostMatrixDIA::ReadFileLXIO()", filename);

    // the reader checks the sizes and every offset before it hands the arrays over
    int64_t nrow = 0;
    int64_t ncol = 0;
    int64_t nnz = 0;
    int64_t ndiag = 0;
    int* offset = NULL;
    ValueType* val = NULL;
    // The file is read into local variables first, so a failed read returns false with the current
    // matrix untouched.
    if(!read_matrix_dia_lattixio(nrow, ncol, nnz, ndiag, &offset, &val, filename.c_str()))
    {
        return false;
    }

    // The old arrays are dropped before the new ones are installed. No release follows, because
    // the matrix holds the new arrays from here on.
    this->Clear();
    // The reader works with 64-bit sizes while the matrix keeps int dimensions; these casts rely
    // on the reader's size check. Only nnz stays 64-bit.
    this->SetDataPtrDIA(&offset, &val, nnz, static_cast<int>(nrow), static_cast<int>(ncol),
                        static_cast<int>(ndiag));

    return true;
}

template <typename ValueType>
bool HostMatrixDIA<ValueType>::WriteFileLXIO(const std::string& filename) const
{
    log_debug(this, "HostMatrixDIA::WriteFileLXIO()", filename);

    // The writer gets no nnz; it works from the dimensions, the number of diagonals and the two
    // arrays.
    return write_matrix_dia_lattixio(static_cast<int64_t>(this->nrow_),
                                     static_cast<int64_t>(this->ncol_),
                                     static_cast<int64_t>(this->mat_.num_diag), this->mat_.offset,
                                     this->mat_.val, filename.c_str());
}

template <typename ValueType>
void HostMatrixDIA<ValueType>::Apply(const BaseVector<ValueType>& in,
                                     BaseVector<ValueType>* out) const
{
    this->apply_(in, out);
}

template <typename ValueType>
void HostMatrixDIA<ValueType>::ApplyAdd(const BaseVector<ValueType>& in, ValueType scalar,
                                        BaseVector<ValueType>* out) const
{
    this->apply_add_(in, scalar, out);
}

// The member definitions are in this source file, so a value type outside this list would leave
// its users with unresolved symbols.
#define VELQUIN_INSTANTIATE(T) template class HostMatrixDIA<T>;
VELQUIN_FOR_FLOAT_TYPES(VELQUIN_INSTANTIATE)
#undef VELQUIN_INSTANTIATE
} // namespace velquin
