// The host CSR matrix's files: the binary CSR file and the lattixio container.
#include "base/host/host_io.hpp"
#include "base/host/host_matrix_csr.hpp"
#include "utils/def.hpp"
#include "utils/log.hpp"
#include "utils/types.hpp"

#include <limits>

namespace velquin
{
namespace
{
// Reads with the given file reader and takes its arrays over.
template <typename ValueType, typename Reader>
bool read_file(HostMatrixCSR<ValueType>& A, Reader read, const std::string& filename)
{
    // The readers report sizes in 64 bits, whatever index type the matrix uses.
    int64_t nrow = 0;
    int64_t ncol = 0;
    int64_t nnz = 0;
    int* ptr = NULL;
    int* col = NULL;
    ValueType* val = NULL;

    // A failed read hands nothing over: this matrix stays as it was.
    if(!read(nrow, ncol, nnz, &ptr, &col, &val, filename.c_str()))
    {
        return false;
    }

    // The matrix keeps its dimensions as int, so they are checked before the casts below could cut
    // them. nnz is passed on in 64 bits.
    velquin_assert(nrow <= std::numeric_limits<int>::max());
    velquin_assert(ncol <= std::numeric_limits<int>::max());

    // The old contents go only after the read has succeeded and the sizes fit. SetDataPtrCSR then
    // takes over the three arrays, so they are not freed here.
    A.Clear();
    A.SetDataPtrCSR(&ptr, &col, &val, nnz, static_cast<int>(nrow), static_cast<int>(ncol));

    return true;
}
} // namespace

// Replaces this matrix with the contents of a binary CSR file; on failure it returns false through
// read_file.
template <typename ValueType>
bool HostMatrixCSR<ValueType>::ReadFileCSR(const std::string& filename)
{
    log_debug(this, "HostMatrixCSR::ReadFileCSR()", filename);
    return read_file(*this, read_matrix_csr<ValueType, int, int>, filename);
}

// Takes the same path as ReadFileCSR and differs only in the reader passed to read_file.
template <typename ValueType>
bool HostMatrixCSR<ValueType>::ReadFileLXIO(const std::string& filename)
{
    log_debug(this, "HostMatrixCSR::ReadFileLXIO()", filename);
    return read_file(*this, read_matrix_csr_lattixio<ValueType, int, int>, filename);
}

// Hands the arrays to the writer as they are, with the sizes widened to 64 bits to match what the
// readers return.
template <typename ValueType>
bool HostMatrixCSR<ValueType>::WriteFileCSR(const std::string& filename) const
{
    log_debug(this, "HostMatrixCSR::WriteFileCSR()", filename);
    return write_matrix_csr(static_cast<int64_t>(this->nrow_), static_cast<int64_t>(this->ncol_),
                            static_cast<int64_t>(this->nnz_), this->mat_.row_offset, this->mat_.col,
                            this->mat_.val, filename.c_str());
}

// Counterpart of ReadFileLXIO; the matrix is not changed and the writer's result is returned
// directly.
template <typename ValueType>
bool HostMatrixCSR<ValueType>::WriteFileLXIO(const std::string& filename) const
{
    log_debug(this, "HostMatrixCSR::WriteFileLXIO()", filename);
    return write_matrix_csr_lattixio(static_cast<int64_t>(this->nrow_),
                                     static_cast<int64_t>(this->ncol_),
                                     static_cast<int64_t>(this->nnz_), this->mat_.row_offset,
                                     this->mat_.col, this->mat_.val, filename.c_str());
}

// These members are defined in this source alone, so each type needs its instantiation here to be
// linkable from elsewhere.
#define VELQUIN_INSTANTIATE(T)                                                                     \
    template bool HostMatrixCSR<T>::ReadFileCSR(const std::string&);                               \
    template bool HostMatrixCSR<T>::ReadFileLXIO(const std::string&);                              \
    template bool HostMatrixCSR<T>::WriteFileCSR(const std::string&) const;                        \
    template bool HostMatrixCSR<T>::WriteFileLXIO(const std::string&) const;
VELQUIN_FOR_FLOAT_TYPES(VELQUIN_INSTANTIATE)
#undef VELQUIN_INSTANTIATE
} // namespace velquin
