// The files of the host COO, MCSR, BCSR and DENSE matrices: Matrix Market
// for COO, the lattixio container for all four. The readers validate what
// they read; a matrix adopts the arrays only when every size fits its int
// dimensions, and otherwise stays as it was.
#include "base/host/host_io.hpp"
#include "base/host/host_matrix_bcsr.hpp"
#include "base/host/host_matrix_coo.hpp"
#include "base/host/host_matrix_dense.hpp"
#include "base/host/host_matrix_mcsr.hpp"
#include "utils/allocate_free.hpp"
#include "utils/def.hpp"
#include "utils/log.hpp"
#include "utils/types.hpp"

#include <limits>

namespace velquin
{
namespace
{
// Takes the size in 64 bits and tests it before a caller narrows it. 2147483647 passes with a
// 32-bit int, while 2147483648 and negative sizes are refused.
bool fits_int(int64_t n)
{
    return n >= 0 && n <= std::numeric_limits<int>::max();
}

// Releases what a reader handed over when the sizes do not fit.
template <typename... Arrays>
bool adoptable(bool fits, const std::string& filename, Arrays**... arrays)
{
    // With fits true the arrays are left alone and still belong to the caller. With fits false
    // they are released here, so the caller may return at once.
    if(!fits)
    {
        // The fold below releases just the arrays named in the call, so a caller must pass each
        // one its reader handed over or the omitted one leaks.
        LOG_INFO("ReadFileLXIO: the matrix of " << filename << " is too large");
        (free_host(arrays), ...);
    }
    return fits;
}
} // namespace

// Reads into locals first, so a failed read returns before the matrix is touched. The reader fills
// int dimensions directly, which is why no fits_int test follows as in the container readers.
template <typename ValueType>
bool HostMatrixCOO<ValueType>::ReadFileMTX(const std::string& filename)
{
    int nrow = 0;
    int ncol = 0;
    int64_t nnz = 0;
    int* row = NULL;
    int* col = NULL;
    ValueType* val = NULL;

    if(!read_matrix_mtx(nrow, ncol, nnz, &row, &col, &val, filename.c_str()))
    {
        return false;
    }

    // The old content is dropped only once the new arrays are complete. From the next call on the
    // arrays belong to the matrix, and nothing is freed here.
    this->Clear();
    this->SetDataPtrCOO(&row, &col, &val, nnz, nrow, ncol);

    return true;
}

template <typename ValueType>
bool HostMatrixCOO<ValueType>::WriteFileMTX(const std::string& filename) const
{
    return write_matrix_mtx(this->nrow_, this->ncol_, this->nnz_, this->mat_.row, this->mat_.col,
                            this->mat_.val, filename.c_str());
}

template <typename ValueType>
bool HostMatrixCOO<ValueType>::ReadFileLXIO(const std::string& filename)
{
    int64_t nrow = 0;
    int64_t ncol = 0;
    int64_t nnz = 0;
    int* row = NULL;
    int* col = NULL;
    ValueType* val = NULL;

    // The || order matters: adoptable runs only after a successful read, when the pointers hold
    // arrays to release. The entry count is not tested, because SetDataPtrCOO receives it in 64
    // bits and COO has no offsets that would have to store it.
    if(!read_matrix_coo_lattixio(nrow, ncol, nnz, &row, &col, &val, filename.c_str()) ||
       !adoptable(fits_int(nrow) && fits_int(ncol), filename, &row, &col, &val))
    {
        return false;
    }

    this->Clear();
    this->SetDataPtrCOO(&row, &col, &val, nnz, static_cast<int>(nrow), static_cast<int>(ncol));

    return true;
}

// Passes the stored arrays straight to the writer and returns its result; the matrix itself is not
// changed.
template <typename ValueType>
bool HostMatrixCOO<ValueType>::WriteFileLXIO(const std::string& filename) const
{
    return write_matrix_coo_lattixio<ValueType, int>(this->nrow_, this->ncol_, this->nnz_,
                                                     this->mat_.row, this->mat_.col, this->mat_.val,
                                                     filename.c_str());
}

template <typename ValueType>
bool HostMatrixMCSR<ValueType>::ReadFileLXIO(const std::string& filename)
{
    int64_t nrow = 0;
    int64_t ncol = 0;
    int64_t nnz = 0;
    int* row_offset = NULL;
    int* col = NULL;
    ValueType* val = NULL;

    // Here nnz must fit an int too, because the int row offsets run up to it. With 3 rows and 7
    // entries the offsets start at 3, after the diagonal values, and end at 7.
    if(!read_matrix_mcsr_lattixio<ValueType, int, int>(nrow, ncol, nnz, &row_offset, &col, &val,
                                                       filename.c_str()) ||
       !adoptable(fits_int(nrow) && fits_int(ncol) && fits_int(nnz), filename, &row_offset, &col,
                  &val))
    {
        return false;
    }

    this->Clear();
    this->SetDataPtrMCSR(&row_offset, &col, &val, nnz, static_cast<int>(nrow),
                         static_cast<int>(ncol));

    return true;
}

template <typename ValueType>
bool HostMatrixMCSR<ValueType>::WriteFileLXIO(const std::string& filename) const
{
    // The arrays are written in their MCSR layout, with the diagonal in the first nrow values and
    // the offsets counted past it; there is no detour through CSR.
    return write_matrix_mcsr_lattixio<ValueType, int, int>(this->nrow_, this->ncol_, this->nnz_,
                                                           this->mat_.row_offset, this->mat_.col,
                                                           this->mat_.val, filename.c_str());
}

// The container sizes count blocks, not scalars, so they are multiplied by the block dimension
// before they are judged. The matrix is replaced only after that test, as in the other readers.
template <typename ValueType>
bool HostMatrixBCSR<ValueType>::ReadFileLXIO(const std::string& filename)
{
    int64_t nrowb = 0;
    int64_t ncolb = 0;
    int64_t nnzb = 0;
    int64_t blockdim = 0;
    int* row_offset = NULL;
    int* col = NULL;
    ValueType* val = NULL;

    if(!read_matrix_bcsr_lattixio<ValueType, int, int>(nrowb, ncolb, nnzb, blockdim, &row_offset,
                                                       &col, &val, filename.c_str()))
    {
        return false;
    }

    // The scalar sizes and the value count must fit as well.
    const bool fits = fits_int(blockdim) && blockdim > 1 && fits_int(nrowb * blockdim) &&
                      fits_int(ncolb * blockdim) && fits_int(nnzb * blockdim * blockdim);
    // Block counts that fit an int may still be refused: 1000000000 block rows of dimension 3 make
    // 3000000000 scalar rows. A block dimension of 1 or less also makes fits false, and the arrays
    // are then released in the same way.
    if(!adoptable(fits, filename, &row_offset, &col, &val))
    {
        return false;
    }

    this->Clear();
    // The sizes are handed over in blocks, so nnzb is the number of blocks and not the number of
    // stored values, which is blockdim * blockdim times as large.
    this->SetDataPtrBCSR(&row_offset, &col, &val, nnzb, static_cast<int>(nrowb),
                         static_cast<int>(ncolb), static_cast<int>(blockdim));

    return true;
}

template <typename ValueType>
bool HostMatrixBCSR<ValueType>::WriteFileLXIO(const std::string& filename) const
{
    // The counts are taken from the block record rather than from nrow_, ncol_ and nnz_, so that
    // they match the block offsets and block columns written with them.
    return write_matrix_bcsr_lattixio<ValueType, int, int>(
        this->mat_.nrowb, this->mat_.ncolb, this->mat_.nnzb, this->mat_.blockdim,
        this->mat_.row_offset, this->mat_.col, this->mat_.val, filename.c_str());
}

// A dense matrix has no index arrays and no entry count in the file call, so one value array and
// two dimensions are all there is to test and adopt.
template <typename ValueType>
bool HostMatrixDENSE<ValueType>::ReadFileLXIO(const std::string& filename)
{
    int64_t nrow = 0;
    int64_t ncol = 0;
    ValueType* val = NULL;

    if(!read_matrix_dense_lattixio(nrow, ncol, &val, filename.c_str()) ||
       !adoptable(fits_int(nrow) && fits_int(ncol), filename, &val))
    {
        return false;
    }

    // Reached only with both dimensions within int range, so the two casts below lose nothing.
    this->Clear();
    this->SetDataPtrDENSE(&val, static_cast<int>(nrow), static_cast<int>(ncol));

    return true;
}

template <typename ValueType>
bool HostMatrixDENSE<ValueType>::WriteFileLXIO(const std::string& filename) const
{
    return write_matrix_dense_lattixio(this->nrow_, this->ncol_, this->mat_.val, filename.c_str());
}

// These members are defined apart from the rest of their classes, so they are instantiated one by
// one here. A new reader or writer in this source needs a line in the list to be found by the
// linker.
#define VELQUIN_INSTANTIATE(T)                                                                     \
    template bool HostMatrixCOO<T>::ReadFileMTX(const std::string&);                               \
    template bool HostMatrixCOO<T>::WriteFileMTX(const std::string&) const;                        \
    template bool HostMatrixCOO<T>::ReadFileLXIO(const std::string&);                              \
    template bool HostMatrixCOO<T>::WriteFileLXIO(const std::string&) const;                       \
    template bool HostMatrixMCSR<T>::ReadFileLXIO(const std::string&);                             \
    template bool HostMatrixMCSR<T>::WriteFileLXIO(const std::string&) const;                      \
    template bool HostMatrixBCSR<T>::ReadFileLXIO(const std::string&);                             \
    template bool HostMatrixBCSR<T>::WriteFileLXIO(const std::string&) const;                      \
    template bool HostMatrixDENSE<T>::ReadFileLXIO(const std::string&);                            \
    template bool HostMatrixDENSE<T>::WriteFileLXIO(const std::string&) const;
VELQUIN_FOR_FLOAT_TYPES(VELQUIN_INSTANTIATE)
#undef VELQUIN_INSTANTIATE
} // namespace velquin
