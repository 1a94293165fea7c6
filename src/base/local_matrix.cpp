/*
 * Drives one sparse or dense matrix through a backend object that lives on the host or on the
 * accelerator. matrix_ is the object in use and equals matrix_host_ or matrix_accel_; both of
 * these exist together only between an asynchronous move and the Sync that ends it. Changing
 * format or backend means building a new object and deleting the old one, so ConvertTo, CloneFrom
 * and renew_backend_ finish a pending move first. Allocations and array hand-overs clear the
 * matrix, convert it to the wanted format and only then pass the sizes down, so that the backend
 * object always fits the call.
 */
#include "base/local_matrix.hpp"
#include "base/local_matrix_fallback.hpp"
#include "base/backend_manager.hpp"
#include "base/base_matrix.hpp"
#include "base/base_vector.hpp"
#include "base/host/host_matrix_csr.hpp"
#include "base/host/host_matrix_dense.hpp"
#include "base/local_vector.hpp"
#include "utils/allocate_free.hpp"
#include "utils/def.hpp"
#include "utils/lattixio.hpp"
#include "utils/log.hpp"
#include "utils/types.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <system_error>

#include <unistd.h>

namespace velquin
{
namespace
{
// The end of a move: the object of the other side becomes the current one and
// the one it replaces is released.
template <typename ValueType>
void switch_side(BaseMatrix<ValueType>*&        current,
                 HostMatrix<ValueType>*&        host,
                 AcceleratorMatrix<ValueType>*& accel)
{
    // current still points at the side being left, so it tells the direction of the move by
    // itself. It is redirected before the delete and therefore never dangles. Both objects must
    // exist, with the data already copied.
    if(current == host)
    {
        current = accel;
        delete host;
        host = NULL;
    }
    else
    {
        current = host;
        delete accel;
        accel = NULL;
    }
}

// The start of a move: a new empty object of the matrix's format and block
// dimension on the other side (the accelerator when to_accel), kept as that
// side's object; the caller copies into it.
template <typename ValueType>
BaseMatrix<ValueType>* new_twin(const LocalMatrix<ValueType>&    mat,
                                const Velquin_Backend_Descriptor& backend,
                                bool                              to_accel,
                                HostMatrix<ValueType>*&           host,
                                AcceleratorMatrix<ValueType>*&    accel)
{
    // host and accel are references to the matrix's own members, so after the assignment both
    // sides hold an object. That is the state by which sync_pending_ and Sync recognise a move;
    // matrix_ itself is not changed here.
    if(to_accel)
    {
        accel = _velquin_init_base_backend_matrix<ValueType>(
            backend, mat.GetFormat(), mat.GetBlockDimension());
        return accel;
    }
    host = _velquin_init_base_host_matrix<ValueType>(
        backend, mat.GetFormat(), mat.GetBlockDimension());
    return host;
}

// The name under which the file can be opened and read twice, in *source:
// the name itself, unless the input hands out its bytes only once (a pipe or
// FIFO, a character device); such input is copied into a temporary file,
// which the caller removes. A regular file, a block device, a missing name or
// anything else is opened where it is: copying a block device would copy the
// whole disk. False when input that gives its bytes only once cannot be
// copied (no temporary file can be made, or the copy fails): opened again it
// would give nothing, or wait for a writer forever.
bool readable_twice(const std::string& filename, std::string* source)
{
    *source = filename;
    // The error_code overload keeps a failed status from throwing. A name that cannot be examined
    // is passed on unchanged, and the later open meets the problem and reports it.
    std::error_code ec;
    const auto type = std::filesystem::status(filename, ec).type();
    if(ec || (type != std::filesystem::file_type::fifo &&
              type != std::filesystem::file_type::character))
    {
        return true;
    }
    std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
    if(ec)
    {
        dir = "/tmp";
    }
    // mkstemp replaces the six X in place, so it needs a writable string, and copy holds the real
    // name afterwards. The descriptor is not used for writing; the stream below opens the created
    // file by name.
    std::string copy = (dir / "velquin_lxio_XXXXXX").string();
    const int fd = ::mkstemp(copy.data());
    if(fd < 0)
    {
        return false;
    }
    ::close(fd);
    // This is the single pass over input that cannot be read again. Opening a FIFO waits here
    // until a writer appears.
    std::ifstream in(filename, std::ios::binary);
    if(!in.is_open())
    {
        // the reader's own open reports it
        std::remove(copy.c_str());
        return true;
    }
    std::ofstream out(copy, std::ios::binary | std::ios::trunc);
    char buffer[1 << 16];
    // The last read usually comes up short and sets eofbit and failbit, so gcount, not the buffer
    // size, says how much to write. Input of 100000 bytes arrives as 65536 and then 34464 bytes,
    // after which the loop ends. When the length is an exact multiple of the buffer, one more
    // round writes 0 bytes.
    while(in && out)
    {
        in.read(buffer, sizeof(buffer));
        out.write(buffer, in.gcount());
    }
    // The stream is closed before it is tested, because the flush of the last bytes can still
    // fail, for instance on a full disk, and only then shows in out.fail(). If in has not reached
    // its end, the loop stopped early and the copy is incomplete.
    out.close();
    if(!in.eof() || out.fail())
    {
        std::remove(copy.c_str());
        return false;
    }
    *source = copy;
    return true;
}
} // namespace

// Every operation writes its trace record first, then checks its arguments,
// then hands the work to matrix_; what the backend refuses is repeated on the
// host by fallback_a_ (the matrix itself) or fallback_b_ (a host copy).

template <typename ValueType> LocalMatrix<ValueType>::LocalMatrix()
{
    log_debug(this, "LocalMatrix::LocalMatrix()");

    this->object_name_ = "";

    // A new matrix is an empty CSR matrix on the host, so the members can use matrix_ without a
    // null test from here on.
    this->matrix_host_ = new HostMatrixCSR<ValueType>(this->local_backend_);
    this->matrix_accel_ = NULL;
    this->matrix_ = this->matrix_host_;
}

template <typename ValueType> LocalMatrix<ValueType>::~LocalMatrix()
{
    log_debug(this, "LocalMatrix::~LocalMatrix()");

    // While a move is pending there are two objects, and the delete below frees only matrix_. Sync
    // waits for the copy and releases the object it switches away from.
    this->sync_pending_();
    this->Clear();

    delete this->matrix_;
    this->matrix_ = NULL;
    this->matrix_host_ = NULL;
    this->matrix_accel_ = NULL;
}

template <typename ValueType> void LocalMatrix<ValueType>::sync_pending_()
{
    // The flag alone does not prove a move: CopyFromAsync sets it too, with a single object. Such
    // a copy is not ended here and waits for an explicit Sync.
    if(this->asyncf_ && (this->matrix_host_ != NULL) && (this->matrix_accel_ != NULL))
    {
        this->Sync();
    }
}

template <typename ValueType> void LocalMatrix<ValueType>::ensure_accelerator_usable_() const
{
    // Without an available accelerator move_ returns without doing anything, so a matrix on that
    // side could never reach the host. Members whose fall-back relies on a move call this first
    // and stop here instead of going on with the wrong object.
    if(this->is_accel_() && !_velquin_available_accelerator())
    {
        LOG_INFO("The matrix lives on the accelerator, but no accelerator is available");
        this->Info();
        FATAL_ERROR(__FILE__, __LINE__);
    }
}

template <typename ValueType> void LocalMatrix<ValueType>::Info() const
{
    std::string current_backend_name;

    // During a pending move this names the side the matrix came from, since matrix_ changes only
    // in Sync.
    if(this->matrix_ == this->matrix_host_)
    {
        current_backend_name = _velquin_host_name[0];
    }
    else
    {
        velquin_assert(this->matrix_ == this->matrix_accel_);
        current_backend_name = _velquin_backend_name_of(this->local_backend_.backend);
    }

    std::string format = _matrix_format_names[this->GetFormat()];

    if(this->GetFormat() == CSR)
    {
        // The label of a CSR matrix carries the widths of its offset and column types in bits;
        // with a 4-byte int it ends in (32,32).
        format += "(" + std::to_string(8 * sizeof(int32_t)) + ","
                  + std::to_string(8 * sizeof(int)) + ")";
    }

    LOG_INFO("LocalMatrix"
             << " name=" << this->object_name_ << ";"
             << " rows=" << this->GetM() << ";"
             << " cols=" << this->GetN() << ";"
             << " nnz=" << this->GetNnz() << ";"
             << " prec=" << 8 * sizeof(ValueType) << "bit;"
             << " format=" << format << ";"
             << " host backend={" << _velquin_host_name[0] << "};"
             << " accelerator backend={" << _velquin_backend_name_of(this->local_backend_.backend)
             << "};"
             << " current=" << current_backend_name);
}

template <typename ValueType> unsigned int LocalMatrix<ValueType>::GetFormat() const
{
    // The answer comes from the object in use. After ConvertTo this can be CSR although another
    // format was asked for, so code that depends on the format must ask again.
    return this->matrix_->GetMatFormat();
}

template <typename ValueType> int LocalMatrix<ValueType>::GetBlockDimension() const
{
    return this->matrix_->GetMatBlockDimension();
}

template <typename ValueType> int64_t LocalMatrix<ValueType>::GetM() const
{
    // The sizes are widened to 64 bits here, so that sums such as row_offset + row_size in
    // ExtractSubMatrix are compared without overflow.
    return static_cast<int64_t>(this->matrix_->GetM());
}

template <typename ValueType> int64_t LocalMatrix<ValueType>::GetN() const
{
    return static_cast<int64_t>(this->matrix_->GetN());
}

template <typename ValueType> int64_t LocalMatrix<ValueType>::GetNnz() const
{
    return this->matrix_->GetNnz();
}

template <typename ValueType> bool LocalMatrix<ValueType>::is_host_() const
{
    return this->matrix_ == this->matrix_host_;
}

template <typename ValueType> bool LocalMatrix<ValueType>::is_accel_() const
{
    return this->matrix_ == this->matrix_accel_;
}

template <typename ValueType> void LocalMatrix<ValueType>::Clear()
{
    log_debug(this, "LocalMatrix::Clear()", "");

    // Only the content goes. The backend object stays in place, so the matrix remains on its side,
    // and object_name_ is not touched.
    this->matrix_->Clear();
}

template <typename ValueType> bool LocalMatrix<ValueType>::Check() const
{
    log_debug(this, "LocalMatrix::Check()", "");

    // A host CSR matrix can be checked where it is. Any other matrix is checked through a host
    // copy, which leaves this one unchanged.
    if(this->is_host_() && (this->GetFormat() == CSR))
    {
        return this->matrix_->Check();
    }

    this->ensure_accelerator_usable_();

    LocalMatrix<ValueType> mat_host;
    // The empty copy gets the format first, because a backend copy needs equal formats, as
    // FormatLayer::copy_from_ asserts. Converting during the copy would also hide errors in the
    // format's own arrays, which CheckStorage is to see.
    mat_host.ConvertTo(this->GetFormat(), this->GetBlockDimension());
    mat_host.CopyFrom(*this);

    // The conversion trusts the format's own arrays: they are checked first.
    bool valid = mat_host.matrix_host_->CheckStorage();
    if(valid)
    {
        // COO entries in any order are valid; the conversion needs them by row.
        if(this->GetFormat() == COO)
        {
            mat_host.matrix_host_->Sort();
        }

        // For a matrix that is already CSR, such as one copied from the accelerator, this does
        // nothing and Check runs on the copied arrays directly.
        mat_host.ConvertTo(CSR, 1);
        valid = mat_host.matrix_->Check();
    }

    if(this->GetFormat() != CSR)
    {
        LOG_WARNING("LocalMatrix::Check() is performed in CSR format");
    }

    if(this->is_accel_())
    {
        LOG_WARNING("LocalMatrix::Check() is performed on the host");
    }

    return valid;
}

// Moves, copies and clones

template <typename ValueType> void LocalMatrix<ValueType>::move_(bool to_accel, bool async)
{
    // A matrix already on the wanted side, or a program without an accelerator, makes a move a
    // no-op. Callers can therefore move without testing the side first, as UpdateValuesCSR does.
    if(!_velquin_available_accelerator() || !(to_accel ? this->is_host_() : this->is_accel_()))
    {
        return;
    }

    BaseMatrix<ValueType>* twin
        = new_twin(*this, this->local_backend_, to_accel, this->matrix_host_, this->matrix_accel_);
    if(async)
    {
        twin->CopyFromAsync(*this->matrix_);

        // the matrix works on the side it came from until Sync
        this->asyncf_ = true;
    }
    else
    {
        twin->CopyFrom(*this->matrix_);
        // The switch deletes the source object, so it must follow the finished copy.
        switch_side(this->matrix_, this->matrix_host_, this->matrix_accel_);
    }
}

template <typename ValueType> void LocalMatrix<ValueType>::MoveToAccelerator()
{
    log_debug(this, "LocalMatrix::MoveToAccelerator()");

    // A pending move is completed before a new one starts. If it was heading for the accelerator,
    // Sync already arrives there and move_ finds nothing to do; if it was heading for the host,
    // the matrix lands there and is copied back.
    this->sync_pending_();

    this->move_(true, false);
}

template <typename ValueType> void LocalMatrix<ValueType>::MoveToHost()
{
    log_debug(this, "LocalMatrix::MoveToHost()");

    // The same order as in MoveToAccelerator: without it new_twin could overwrite the pointer to
    // an object that a running copy still uses.
    this->sync_pending_();

    this->move_(false, false);
}

template <typename ValueType> void LocalMatrix<ValueType>::MoveToAcceleratorAsync()
{
    log_debug(this, "LocalMatrix::MoveToAcceleratorAsync()");

    // A second move on top of a pending one would make new_twin replace the pointer to an existing
    // object, so the call is dropped.
    if(this->asyncf_ && (this->matrix_accel_ != NULL) && (this->matrix_host_ != NULL))
    {
        return;
    }

    this->move_(true, true);
}

template <typename ValueType> void LocalMatrix<ValueType>::MoveToHostAsync()
{
    log_debug(this, "LocalMatrix::MoveToHostAsync()");

    // A pending move is kept whatever its direction. After MoveToAcceleratorAsync this call does
    // not turn the move round, and Sync still ends on the accelerator.
    if(this->asyncf_ && (this->matrix_accel_ != NULL) && (this->matrix_host_ != NULL))
    {
        return;
    }

    this->move_(false, true);
}

template <typename ValueType> void LocalMatrix<ValueType>::Sync()
{
    log_debug(this, "LocalMatrix::Sync()");

    if(this->asyncf_ == false)
    {
        return;
    }

    // Two objects mean a pending move, which has to be waited for and then switched. A single
    // object means a pending CopyFromAsync, where waiting is enough.
    if((this->matrix_accel_ != NULL) && (this->matrix_host_ != NULL))
    {
        if(_velquin_available_accelerator()
           && (this->matrix_ == this->matrix_accel_ || this->matrix_ == this->matrix_host_))
        {
            // The wait comes first, since switch_side deletes the object that the running copy
            // reads from.
            _velquin_sync();
            switch_side(this->matrix_, this->matrix_host_, this->matrix_accel_);
        }
    }
    else
    {
        _velquin_sync();
    }

    // The flag is cleared for moves and copies alike; until then CopyFromAsync refuses to start.
    this->asyncf_ = false;
}

template <typename ValueType>
void LocalMatrix<ValueType>::CopyFrom(const LocalMatrix<ValueType>& src)
{
    log_debug(this, "LocalMatrix::CopyFrom()", static_cast<const void*>(&src));

    velquin_assert(this != &src);

    // The copy goes into the existing object, so this matrix keeps its side, its format and its
    // name. In the formats built on FormatLayer the source must have the same format, and a
    // destination with entries must have the same sizes. CloneFrom is the way to take over side
    // and format as well.
    this->matrix_->CopyFrom(*src.matrix_);
}

template <typename ValueType>
void LocalMatrix<ValueType>::CopyFromAsync(const LocalMatrix<ValueType>& src)
{
    log_debug(this, "LocalMatrix::CopyFromAsync()", static_cast<const void*>(&src));

    // One flag tracks one transfer, so an earlier asynchronous copy or move must be ended with
    // Sync before another begins.
    velquin_assert(this->asyncf_ == false);
    velquin_assert(this != &src);

    this->matrix_->CopyFromAsync(*src.matrix_);
    this->asyncf_ = true;
}

template <typename ValueType>
void LocalMatrix<ValueType>::CloneFrom(const LocalMatrix<ValueType>& src)
{
    log_debug(this, "LocalMatrix::CloneFrom()", static_cast<const void*>(&src));

    velquin_assert(this != &src);

    // After this only the object in use remains, so deleting that one below leaves nothing behind.
    this->sync_pending_();

    this->object_name_ = "Cloned from (" + src.object_name_ + ")";
    this->local_backend_ = src.local_backend_;

    // The old object is deleted rather than reused, because side, format and block dimension all
    // come from src and may differ. Until the next block assigns matrix_, it points at freed
    // memory and must not be used.
    if(this->is_host_())
    {
        delete this->matrix_host_;
        this->matrix_host_ = NULL;
    }
    else
    {
        delete this->matrix_accel_;
        this->matrix_accel_ = NULL;
    }

    if(src.is_host_())
    {
        this->matrix_host_ = _velquin_init_base_host_matrix<ValueType>(
            this->local_backend_, src.GetFormat(), src.GetBlockDimension());
        this->matrix_ = this->matrix_host_;
    }
    else
    {
        this->matrix_accel_ = _velquin_init_base_backend_matrix<ValueType>(
            this->local_backend_, src.GetFormat(), src.GetBlockDimension());
        this->matrix_ = this->matrix_accel_;
    }

    // The new object is empty and takes its sizes from the copy. src.matrix_ is the object src
    // currently works with, so a move pending on src does not disturb the clone.
    this->matrix_->CopyFrom(*src.matrix_);
}

// Format conversion and allocation

template <typename ValueType>
void LocalMatrix<ValueType>::ConvertTo(unsigned int matrix_format, int blockdim)
{
    // Backend conversions run between CSR and one other format, so ELL to DIA is done as ELL to
    // CSR to DIA by recursion. When the target is refused the matrix ends in CSR, and a caller
    // that needs the exact format has to check GetFormat afterwards.
    log_debug(this, "LocalMatrix::ConvertTo()", matrix_format, blockdim);

    velquin_assert((matrix_format == DENSE) || (matrix_format == CSR) || (matrix_format == MCSR)
                   || (matrix_format == BCSR) || (matrix_format == COO)
                   || (matrix_format == DIA) || (matrix_format == ELL)
                   || (matrix_format == HYB));

    // Asking a BCSR matrix for BCSR with a dimension of 1 or less means keeping its own dimension;
    // the request then ends at the equality test below. From any other format such a dimension
    // fails the assertion.
    if((matrix_format == BCSR) && (blockdim <= 1) && (this->GetFormat() == BCSR))
    {
        blockdim = this->GetBlockDimension();
    }

    velquin_assert((matrix_format != BCSR) || (blockdim > 1));

    // For BCSR an equal format is not enough. Going from dimension 2 to dimension 3 continues and
    // passes through CSR, since neither end of that conversion is CSR.
    if(this->GetFormat() == matrix_format)
    {
        if((matrix_format != BCSR) || (this->GetBlockDimension() == blockdim))
        {
            return;
        }
    }

    // This stands behind the early return, so a conversion with nothing to do lets a pending move
    // run on.
    this->sync_pending_();

    if((this->GetFormat() != CSR) && (matrix_format != CSR))
    {
        this->ConvertTo(CSR, 1);
    }

    if(this->is_host_())
    {
        velquin_assert(this->matrix_host_ != NULL);

        HostMatrix<ValueType>* new_mat = _velquin_init_base_host_matrix<ValueType>(
            this->local_backend_, matrix_format, blockdim);
        velquin_assert(new_mat != NULL);

        // The new object is filled from the old one, which must stay alive until this has
        // succeeded; it is deleted further down.
        if(new_mat->ConvertFrom(*this->matrix_host_) == false)
        {
            LOG_WARNING("Matrix conversion to " << _matrix_format_names[matrix_format]
                                                << " failed, falling back to CSR format");
            delete new_mat;

            // When the refused target was not CSR, the matrix is CSR by now, so this second
            // ConvertFrom only has to copy CSR to CSR. When the target was CSR itself, it repeats
            // the failed conversion and the fatal error follows.
            new_mat = _velquin_init_base_host_matrix<ValueType>(this->local_backend_, CSR, 1);
            velquin_assert(new_mat != NULL);

            if(new_mat->ConvertFrom(*this->matrix_host_) == false)
            {
                LOG_INFO("Unsupported (on host) conversion to CSR");
                this->Info();
                FATAL_ERROR(__FILE__, __LINE__);
            }
        }

        delete this->matrix_host_;
        this->matrix_host_ = new_mat;
        this->matrix_ = this->matrix_host_;
    }
    else
    {
        velquin_assert(this->matrix_accel_ != NULL);

        AcceleratorMatrix<ValueType>* new_mat = _velquin_init_base_backend_matrix<ValueType>(
            this->local_backend_, matrix_format, blockdim);
        velquin_assert(new_mat != NULL);

        // The accelerator version has no CSR substitute of its own: a refusal sends the whole
        // conversion to the host.
        if(new_mat->ConvertFrom(*this->matrix_accel_) == true)
        {
            delete this->matrix_accel_;
            this->matrix_accel_ = new_mat;
            this->matrix_ = this->matrix_accel_;
        }
        else
        {
            delete new_mat;

            // without an accelerator the moves do nothing and this would recurse
            this->ensure_accelerator_usable_();

            // The inner ConvertTo runs its host branch, which may itself settle for CSR, and the
            // move back uploads whatever format came out. The order matters, because ConvertTo
            // works on the side where the matrix currently is.
            this->MoveToHost();
            this->ConvertTo(matrix_format, blockdim);
            this->MoveToAccelerator();

            LOG_WARNING("LocalMatrix::ConvertTo() is performed on the host");
        }
    }

    // This is all a caller may rely on: the requested format or CSR.
    velquin_assert((this->GetFormat() == matrix_format) || (this->GetFormat() == CSR));
}

template <typename ValueType> void LocalMatrix<ValueType>::ConvertToCSR()
{
    // The named conversions pass a block dimension of 1 except ConvertToBCSR, for which ConvertTo
    // demands more than 1.
    this->ConvertTo(CSR, 1);
}

template <typename ValueType> void LocalMatrix<ValueType>::ConvertToMCSR()
{
    this->ConvertTo(MCSR, 1);
}

template <typename ValueType> void LocalMatrix<ValueType>::ConvertToBCSR(int blockdim)
{
    // A blockdim of 1 or less is accepted only when the matrix is BCSR already, and then changes
    // nothing.
    this->ConvertTo(BCSR, blockdim);
}

template <typename ValueType> void LocalMatrix<ValueType>::ConvertToCOO()
{
    this->ConvertTo(COO, 1);
}

template <typename ValueType> void LocalMatrix<ValueType>::ConvertToDIA()
{
    this->ConvertTo(DIA, 1);
}

template <typename ValueType> void LocalMatrix<ValueType>::ConvertToELL()
{
    this->ConvertTo(ELL, 1);
}

template <typename ValueType> void LocalMatrix<ValueType>::ConvertToHYB()
{
    this->ConvertTo(HYB, 1);
}

template <typename ValueType> void LocalMatrix<ValueType>::ConvertToDENSE()
{
    this->ConvertTo(DENSE, 1);
}

template <typename ValueType> void LocalMatrix<ValueType>::renew_backend_(int blockdim)
{
    // Replaces the object in use by a new, empty one of the same format on the same side. A
    // pending move is ended first, so that just one object is in play.
    this->sync_pending_();

    const Velquin_Backend_Descriptor backend = this->local_backend_;
    // The format is read before the delete, because GetFormat asks the very object that is about
    // to go.
    const unsigned int format = this->GetFormat();

    if(this->is_host_())
    {
        delete this->matrix_host_;
        this->matrix_host_ = _velquin_init_base_host_matrix<ValueType>(backend, format, blockdim);
        velquin_assert(this->matrix_host_ != NULL);
        this->matrix_ = this->matrix_host_;
    }
    else
    {
        velquin_assert(this->matrix_ == this->matrix_accel_);

        delete this->matrix_accel_;
        this->matrix_accel_
            = _velquin_init_base_backend_matrix<ValueType>(backend, format, blockdim);
        velquin_assert(this->matrix_accel_ != NULL);
        this->matrix_ = this->matrix_accel_;
    }
}

// Checks the 32-bit range of a row and a column count, with the caller's texts.
#define VELQUIN_ASSERT_INT_RANGE(nrow, ncol)                  \
    velquin_assert(nrow <= std::numeric_limits<int>::max()); \
    velquin_assert(ncol <= std::numeric_limits<int>::max())

template <typename ValueType>
void LocalMatrix<ValueType>::AllocateCSR(const std::string& name, int64_t nnz, int64_t nrow,
                                         int64_t ncol)
{
    // Unlike the allocations of the other formats, this one goes on when nnz is 0, so an empty CSR
    // matrix still passes its row and column counts to the backend.
    log_debug(this, "LocalMatrix::AllocateCSR()", name, nnz, nrow, ncol);

    velquin_assert(nnz >= 0);
    velquin_assert(nrow >= 0);
    velquin_assert(ncol >= 0);

    // Clearing before ConvertTo leaves the conversion nothing to carry over; the old entries would
    // be dropped anyway.
    this->Clear();
    this->object_name_ = name;
    this->ConvertTo(CSR, 1);

    if(nnz > 0)
    {
        velquin_assert(nrow > 0);
        velquin_assert(ncol > 0);
    }

    this->renew_backend_(1);
    // The range must be checked before the casts below: a count of 3000000000 fits into int64_t
    // but not into a 32-bit int, and the cast would pass on a different number.
    VELQUIN_ASSERT_INT_RANGE(nrow, ncol);
    this->matrix_->AllocateCSR(nnz, static_cast<int>(nrow), static_cast<int>(ncol));
}

template <typename ValueType>
void LocalMatrix<ValueType>::AllocateBCSR(const std::string& name, int64_t nnzb, int64_t nrowb,
                                          int64_t ncolb, int blockdim)
{
    // nnzb, nrowb and ncolb count blocks, not single entries: nrowb 3 with blockdim 2 describes 6
    // rows.
    log_debug(this, "LocalMatrix::AllocateBCSR()", name, nnzb, nrowb, ncolb, blockdim);

    velquin_assert(nnzb >= 0);
    velquin_assert(nrowb >= 0);
    velquin_assert(ncolb >= 0);
    velquin_assert(blockdim > 1);

    this->Clear();
    this->object_name_ = name;
    this->ConvertTo(BCSR, blockdim);

    // Without blocks the matrix ends as an empty BCSR matrix, and the requested nrowb and ncolb
    // are not passed on.
    if(nnzb <= 0)
    {
        return;
    }

    velquin_assert(nrowb > 0);
    velquin_assert(ncolb > 0);

    this->renew_backend_(blockdim);
    VELQUIN_ASSERT_INT_RANGE(nrowb, ncolb);
    this->matrix_->AllocateBCSR(
        nnzb, static_cast<int>(nrowb), static_cast<int>(ncolb), blockdim);
}

// The allocations of the formats that end empty without entries.
#define VELQUIN_ALLOCATE_STEPS(FORMAT, entries)         \
    this->Clear();                                      \
    this->object_name_ = name;                          \
    this->ConvertTo(FORMAT, 1);                         \
    if((entries) <= 0)                                  \
    {                                                   \
        return;                                         \
    }

// The checks and steps of an allocation of nnz entries in nrow x ncol.
#define VELQUIN_ALLOCATE_ENTRIES(FORMAT)    \
    velquin_assert(nnz >= 0);               \
    velquin_assert(nrow >= 0);              \
    velquin_assert(ncol >= 0);              \
    VELQUIN_ALLOCATE_STEPS(FORMAT, nnz);    \
    velquin_assert(nrow > 0);               \
    velquin_assert(ncol > 0);               \
    this->renew_backend_(1);                \
    VELQUIN_ASSERT_INT_RANGE(nrow, ncol)

template <typename ValueType>
void LocalMatrix<ValueType>::AllocateMCSR(const std::string& name, int64_t nnz, int64_t nrow,
                                          int64_t ncol)
{
    log_debug(this, "LocalMatrix::AllocateMCSR()", name, nnz, nrow, ncol);

    // The macro contains a return. With nnz 0 the method ends inside it, after the matrix was
    // cleared, named and converted, so the line below runs only with entries.
    VELQUIN_ALLOCATE_ENTRIES(MCSR);
    // McsrLayer also demands nnz >= nrow, because the diagonal takes the first nrow places. It
    // sets the offsets to nrow, and the caller has to fill in the real ones before a product.
    this->matrix_->AllocateMCSR(nnz, static_cast<int>(nrow), static_cast<int>(ncol));
}

template <typename ValueType>
void LocalMatrix<ValueType>::AllocateCOO(const std::string& name, int64_t nnz, int64_t nrow,
                                         int64_t ncol)
{
    log_debug(this, "LocalMatrix::AllocateCOO()", name, nnz, nrow, ncol);

    // The macro reads the parameters name, nnz, nrow and ncol of the enclosing method by these
    // names, so renaming one here breaks it.
    VELQUIN_ALLOCATE_ENTRIES(COO);
    this->matrix_->AllocateCOO(nnz, static_cast<int>(nrow), static_cast<int>(ncol));
}

template <typename ValueType>
void LocalMatrix<ValueType>::AllocateDIA(
    const std::string& name, int64_t nnz, int64_t nrow, int64_t ncol, int ndiag)
{
    log_debug(this, "LocalMatrix::AllocateDIA()", name, nnz, nrow, ncol, ndiag);

    VELQUIN_ALLOCATE_ENTRIES(DIA);
    // ndiag goes to the backend as given. The arrays follow the relation that SetDataPtrDIA
    // asserts: nnz equals ndiag times the longer side of the matrix.
    this->matrix_->AllocateDIA(nnz, static_cast<int>(nrow), static_cast<int>(ncol), ndiag);
}

template <typename ValueType>
void LocalMatrix<ValueType>::AllocateELL(
    const std::string& name, int64_t nnz, int64_t nrow, int64_t ncol, int max_row)
{
    log_debug(this, "LocalMatrix::AllocateELL()", name, nnz, nrow, ncol, max_row);

    VELQUIN_ALLOCATE_ENTRIES(ELL);
    // nnz counts the padded places, since EllLayer asserts nnz == max_row * nrow: 5 rows of width
    // 3 need nnz 15, even if some rows hold fewer entries.
    this->matrix_->AllocateELL(nnz, static_cast<int>(nrow), static_cast<int>(ncol), max_row);
}

template <typename ValueType>
void LocalMatrix<ValueType>::AllocateHYB(const std::string& name, int64_t ell_nnz,
                                         int64_t coo_nnz, int ell_max_row, int64_t nrow,
                                         int64_t ncol)
{
    log_debug(this, "LocalMatrix::AllocateHYB()", name, ell_nnz, coo_nnz, ell_max_row, nrow, ncol);

    velquin_assert(ell_nnz >= 0);
    velquin_assert(coo_nnz >= 0);
    velquin_assert(nrow >= 0);
    velquin_assert(ncol >= 0);

    // The method ends here only if both parts are empty. A matrix with just COO entries goes on,
    // and HybLayer then requires ell_max_row 0, because ell_nnz must equal ell_max_row * nrow.
    // With both parts, 4 rows of ELL width 3 plus 3 COO entries give 12 + 3 = 15 entries.
    VELQUIN_ALLOCATE_STEPS(HYB, ell_nnz + coo_nnz);

    velquin_assert(nrow > 0);
    velquin_assert(ncol > 0);

    this->renew_backend_(1);
    VELQUIN_ASSERT_INT_RANGE(nrow, ncol);
    this->matrix_->AllocateHYB(
        ell_nnz, coo_nnz, ell_max_row, static_cast<int>(nrow), static_cast<int>(ncol));
}

template <typename ValueType>
void LocalMatrix<ValueType>::AllocateDENSE(const std::string& name, int64_t nrow, int64_t ncol)
{
    log_debug(this, "LocalMatrix::AllocateDENSE()", name, nrow, ncol);

    velquin_assert(nrow >= 0);
    velquin_assert(ncol >= 0);

    // A dense matrix stores every place, so its entry count is the product of the sizes. A 3 x 0
    // request has none and ends here with an empty matrix.
    VELQUIN_ALLOCATE_STEPS(DENSE, nrow * ncol);

    this->renew_backend_(1);
    VELQUIN_ASSERT_INT_RANGE(nrow, ncol);
    this->matrix_->AllocateDENSE(static_cast<int>(nrow), static_cast<int>(ncol));
}

#undef VELQUIN_ALLOCATE_ENTRIES
#undef VELQUIN_ALLOCATE_STEPS

// Raw-array exchange

// The steps every SetDataPtr member shares after its own preconditions.
#define VELQUIN_SET_DATA_PTR_STEPS(FORMAT, blockdim, nrow, ncol) \
    this->Clear();                                               \
    this->object_name_ = name;                                   \
    this->ConvertTo(FORMAT, blockdim);                           \
    VELQUIN_ASSERT_INT_RANGE(nrow, ncol)

template <typename ValueType>
void LocalMatrix<ValueType>::SetDataPtrCOO(int** row, int** col, ValueType** val,
                                           std::string name, int64_t nnz, int64_t nrow,
                                           int64_t ncol)
{
    // Hands the caller's arrays to the matrix. The caller's pointers are set to NULL at the end,
    // so that the arrays are not freed from two sides.
    log_debug(this, "LocalMatrix::SetDataPtrCOO()", row, col, val, name, nnz, nrow, ncol);

    velquin_assert(row != NULL);
    velquin_assert(col != NULL);
    velquin_assert(val != NULL);
    velquin_assert(*row != NULL);
    velquin_assert(*col != NULL);
    velquin_assert(*val != NULL);
    velquin_assert(nnz > 0);
    velquin_assert(nrow > 0);
    velquin_assert(ncol > 0);

    // The matrix must be empty and in COO before the hand-over, because the backend object of that
    // format is the one that receives the arrays. This macro contains no return, unlike the ones
    // for allocation.
    VELQUIN_SET_DATA_PTR_STEPS(COO, 1, nrow, ncol);

    this->matrix_->SetDataPtrCOO(row, col, val, nnz, static_cast<int>(nrow), static_cast<int>(ncol));

    *row = NULL;
    *col = NULL;
    *val = NULL;
}

template <typename ValueType>
void LocalMatrix<ValueType>::SetDataPtrCSR(int32_t** row_offset, int** col, ValueType** val,
                                           std::string name, int64_t nnz, int64_t nrow,
                                           int64_t ncol)
{
    log_debug(this, "LocalMatrix::SetDataPtrCSR()", row_offset, col, val, name, nnz, nrow, ncol);

    velquin_assert(nnz >= 0);
    velquin_assert(nrow >= 0);
    velquin_assert(ncol >= 0);
    velquin_assert(row_offset != NULL);
    velquin_assert(*row_offset != NULL);

    // An empty CSR matrix still needs its offsets, but col and val may be missing altogether,
    // either as null arguments or as pointers to NULL.
    if(nnz != 0)
    {
        velquin_assert(col != NULL);
        velquin_assert(val != NULL);
        velquin_assert(*col != NULL);
        velquin_assert(*val != NULL);
    }

    VELQUIN_SET_DATA_PTR_STEPS(CSR, 1, nrow, ncol);

    this->matrix_->SetDataPtrCSR(
        row_offset, col, val, nnz, static_cast<int>(nrow), static_cast<int>(ncol));

    *row_offset = NULL;
    // col and val are allowed to be null when nnz is 0, so each is tested before it is written
    // through.
    if(col != NULL)
    {
        *col = NULL;
    }
    if(val != NULL)
    {
        *val = NULL;
    }
}

template <typename ValueType>
void LocalMatrix<ValueType>::SetDataPtrBCSR(int** row_offset, int** col, ValueType** val,
                                            std::string name, int64_t nnzb, int64_t nrowb,
                                            int64_t ncolb, int blockdim)
{
    log_debug(this, "LocalMatrix::SetDataPtrBCSR()", row_offset, col, val, name, nnzb, nrowb,
              ncolb, blockdim);

    velquin_assert(row_offset != NULL);
    velquin_assert(col != NULL);
    velquin_assert(val != NULL);
    velquin_assert(*row_offset != NULL);
    velquin_assert(*col != NULL);
    velquin_assert(*val != NULL);
    velquin_assert(nnzb > 0);
    velquin_assert(nrowb > 0);
    velquin_assert(ncolb > 0);
    velquin_assert(blockdim > 1);

    // blockdim goes into the conversion too: a BCSR object of another dimension would not fit the
    // arrays, and ConvertTo builds a new one for the requested dimension.
    VELQUIN_SET_DATA_PTR_STEPS(BCSR, blockdim, nrowb, ncolb);

    this->matrix_->SetDataPtrBCSR(row_offset, col, val, nnzb, static_cast<int>(nrowb),
                                  static_cast<int>(ncolb), blockdim);

    *row_offset = NULL;
    *col = NULL;
    *val = NULL;
}

template <typename ValueType>
void LocalMatrix<ValueType>::SetDataPtrMCSR(int** row_offset, int** col, ValueType** val,
                                            std::string name, int64_t nnz, int64_t nrow,
                                            int64_t ncol)
{
    log_debug(this, "LocalMatrix::SetDataPtrMCSR()", row_offset, col, val, name, nnz, nrow, ncol);

    velquin_assert(row_offset != NULL);
    velquin_assert(col != NULL);
    velquin_assert(val != NULL);
    velquin_assert(*row_offset != NULL);
    velquin_assert(*col != NULL);
    velquin_assert(*val != NULL);
    // The sizes must be positive here, while McsrLayer adds its own condition that nnz is at least
    // nrow.
    velquin_assert(nnz > 0);
    velquin_assert(nrow > 0);
    velquin_assert(ncol > 0);

    VELQUIN_SET_DATA_PTR_STEPS(MCSR, 1, nrow, ncol);

    // McsrLayer keeps these very pointers and does not copy the arrays. The offsets are expected
    // to run from nrow to nnz, which the products assert later, not this call.
    this->matrix_->SetDataPtrMCSR(
        row_offset, col, val, nnz, static_cast<int>(nrow), static_cast<int>(ncol));

    *row_offset = NULL;
    *col = NULL;
    *val = NULL;
}

template <typename ValueType>
void LocalMatrix<ValueType>::SetDataPtrELL(int** col, ValueType** val, std::string name,
                                           int64_t nnz, int64_t nrow, int64_t ncol, int max_row)
{
    log_debug(this, "LocalMatrix::SetDataPtrELL()", col, val, name, nnz, nrow, ncol, max_row);

    velquin_assert(col != NULL);
    velquin_assert(val != NULL);
    velquin_assert(*col != NULL);
    velquin_assert(*val != NULL);
    velquin_assert(nnz > 0);
    velquin_assert(nrow > 0);
    velquin_assert(max_row > 0);
    // nrow is 64 bits wide, so the product is computed in 64 bits. Arrays of width 3 for 5 rows
    // must hold 15 places, padding included.
    velquin_assert(max_row * nrow == nnz);

    VELQUIN_SET_DATA_PTR_STEPS(ELL, 1, nrow, ncol);

    // max_row travels with the arrays, because their length alone does not tell where a row ends.
    this->matrix_->SetDataPtrELL(
        col, val, nnz, static_cast<int>(nrow), static_cast<int>(ncol), max_row);

    *col = NULL;
    *val = NULL;
}

template <typename ValueType>
void LocalMatrix<ValueType>::SetDataPtrDIA(int** offset, ValueType** val, std::string name,
                                           int64_t nnz, int64_t nrow, int64_t ncol, int num_diag)
{
    log_debug(this, "LocalMatrix::SetDataPtrDIA()", offset, val, name, nnz, nrow, ncol, num_diag);

    velquin_assert(offset != NULL);
    velquin_assert(val != NULL);
    velquin_assert(*offset != NULL);
    velquin_assert(*val != NULL);
    velquin_assert(nnz > 0);
    velquin_assert(nrow > 0);
    velquin_assert(num_diag > 0);

    // Each diagonal is stored with the length of the longer side. A 4 x 6 matrix with 3 diagonals
    // needs 6 * 3 = 18 values, and so does a 6 x 4 matrix.
    if(nrow < ncol)
    {
        velquin_assert(nnz == ncol * num_diag);
    }
    else
    {
        velquin_assert(nnz == nrow * num_diag);
    }

    VELQUIN_SET_DATA_PTR_STEPS(DIA, 1, nrow, ncol);

    this->matrix_->SetDataPtrDIA(
        offset, val, nnz, static_cast<int>(nrow), static_cast<int>(ncol), num_diag);

    *offset = NULL;
    *val = NULL;
}

template <typename ValueType>
void LocalMatrix<ValueType>::SetDataPtrDENSE(ValueType** val, std::string name, int64_t nrow,
                                             int64_t ncol)
{
    log_debug(this, "LocalMatrix::SetDataPtrDENSE()", val, name, nrow, ncol);

    velquin_assert(val != NULL);
    velquin_assert(*val != NULL);
    velquin_assert(nrow > 0);
    velquin_assert(ncol > 0);

    VELQUIN_SET_DATA_PTR_STEPS(DENSE, 1, nrow, ncol);

    // There is no entry count to pass: the array must hold nrow * ncol values.
    this->matrix_->SetDataPtrDENSE(val, static_cast<int>(nrow), static_cast<int>(ncol));

    *val = NULL;
}

#undef VELQUIN_SET_DATA_PTR_STEPS

// The size checks of every LeaveDataPtr member but CSR's.
#define VELQUIN_LEAVE_SIZES()              \
    velquin_assert(this->GetM() > 0);      \
    velquin_assert(this->GetN() > 0);      \
    velquin_assert(this->GetNnz() > 0)

template <typename ValueType>
void LocalMatrix<ValueType>::LeaveDataPtrCOO(int** row, int** col, ValueType** val)
{
    log_debug(this, "LocalMatrix::LeaveDataPtrCOO()", row, col, val);

    // The targets must be NULL on entry, since they are overwritten and an array they still
    // pointed to would be lost.
    velquin_assert(*row == NULL);
    velquin_assert(*col == NULL);
    velquin_assert(*val == NULL);
    VELQUIN_LEAVE_SIZES();

    // The conversion changes this matrix itself, so a matrix in another format can be handed out
    // as COO without a separate copy by the caller.
    this->ConvertTo(COO, 1);
    this->matrix_->LeaveDataPtrCOO(row, col, val);
}

template <typename ValueType>
void LocalMatrix<ValueType>::LeaveDataPtrCSR(int32_t** row_offset, int** col, ValueType** val)
{
    log_debug(this, "LocalMatrix::LeaveDataPtrCSR()", row_offset, col, val);

    velquin_assert(*row_offset == NULL);
    velquin_assert(*col == NULL);
    velquin_assert(*val == NULL);
    // Zero sizes are allowed here, unlike in the other LeaveDataPtr members, because a CSR matrix
    // without entries can still have an offset array to give away.
    velquin_assert(this->GetM() >= 0);
    velquin_assert(this->GetN() >= 0);
    velquin_assert(this->GetNnz() >= 0);

    this->ConvertTo(CSR, 1);
    this->matrix_->LeaveDataPtrCSR(row_offset, col, val);
}

template <typename ValueType>
void LocalMatrix<ValueType>::LeaveDataPtrBCSR(int** row_offset, int** col, ValueType** val,
                                              int& blockdim)
{
    log_debug(this, "LocalMatrix::LeaveDataPtrBCSR()", row_offset, col, val, blockdim);

    velquin_assert(*row_offset == NULL);
    velquin_assert(*col == NULL);
    velquin_assert(*val == NULL);
    VELQUIN_LEAVE_SIZES();

    // blockdim is read as the wanted dimension only if a conversion is needed. A matrix that is
    // BCSR already keeps its own dimension, and the incoming value is not checked.
    if(this->GetFormat() != BCSR)
    {
        velquin_assert(blockdim > 1);
        this->ConvertTo(BCSR, blockdim);
    }

    this->matrix_->LeaveDataPtrBCSR(row_offset, col, val, blockdim);
}

template <typename ValueType>
void LocalMatrix<ValueType>::LeaveDataPtrMCSR(int** row_offset, int** col, ValueType** val)
{
    log_debug(this, "LocalMatrix::LeaveDataPtrMCSR()", row_offset, col, val);

    velquin_assert(*row_offset == NULL);
    velquin_assert(*col == NULL);
    velquin_assert(*val == NULL);
    VELQUIN_LEAVE_SIZES();

    this->ConvertTo(MCSR, 1);
    // McsrLayer gives up its arrays and resets its sizes to 0, so afterwards the matrix is empty
    // and the caller has to release the arrays.
    this->matrix_->LeaveDataPtrMCSR(row_offset, col, val);
}

template <typename ValueType>
void LocalMatrix<ValueType>::LeaveDataPtrELL(int** col, ValueType** val, int& max_row)
{
    log_debug(this, "LocalMatrix::LeaveDataPtrELL()", col, val, max_row);

    velquin_assert(*col == NULL);
    velquin_assert(*val == NULL);
    VELQUIN_LEAVE_SIZES();

    this->ConvertTo(ELL, 1);
    // max_row receives the row width, which the caller needs to read the arrays; nnz and the sizes
    // must be asked for before this call, since the layer resets them to 0.
    this->matrix_->LeaveDataPtrELL(col, val, max_row);
}

template <typename ValueType>
void LocalMatrix<ValueType>::LeaveDataPtrDIA(int** offset, ValueType** val, int& num_diag)
{
    log_debug(this, "LocalMatrix::LeaveDataPtrDIA()", offset, val, num_diag);

    velquin_assert(*offset == NULL);
    velquin_assert(*val == NULL);
    // The sizes are checked before the conversion, so an empty matrix stops here and never reaches
    // the DIA backend.
    VELQUIN_LEAVE_SIZES();

    this->ConvertTo(DIA, 1);
    this->matrix_->LeaveDataPtrDIA(offset, val, num_diag);
}

template <typename ValueType> void LocalMatrix<ValueType>::LeaveDataPtrDENSE(ValueType** val)
{
    log_debug(this, "LocalMatrix::LeaveDataPtrDENSE()", val);

    velquin_assert(*val == NULL);
    VELQUIN_LEAVE_SIZES();

    // The array handed out has GetM() * GetN() values, zeros included; the sizes have to be read
    // before this call.
    this->ConvertTo(DENSE, 1);
    this->matrix_->LeaveDataPtrDENSE(val);
}

#undef VELQUIN_LEAVE_SIZES

template <typename ValueType>
void LocalMatrix<ValueType>::CopyFromCSR(const int32_t* row_offsets, const int* col,
                                         const ValueType* val)
{
    // Fills a CSR matrix that was allocated before. The sizes come from the matrix, not from the
    // arguments, so the arrays must match its row and entry counts. No conversion is made: a
    // matrix in another format fails the assertion.
    log_debug(this, "LocalMatrix::CopyFromCSR()", row_offsets, col, val);

    velquin_assert(row_offsets != NULL);
    velquin_assert(this->GetFormat() == CSR);

    if(this->GetNnz() > 0)
    {
        velquin_assert(col != NULL);
        velquin_assert(val != NULL);

        this->matrix_->CopyFromCSR(row_offsets, col, val);
    }

    // The name is replaced even when there was nothing to copy.
    this->object_name_ = "Imported from CSR matrix";
}

template <typename ValueType>
void LocalMatrix<ValueType>::CopyToCSR(int32_t* row_offsets, int* col, ValueType* val) const
{
    log_debug(this, "LocalMatrix::CopyToCSR()", row_offsets, col, val);

    velquin_assert(row_offsets != NULL);
    velquin_assert(this->GetFormat() == CSR);

    // The caller provides the room: one offset more than GetM() and GetNnz() places each in col
    // and val. For a matrix without entries nothing is written, so row_offsets keeps its content.
    if(this->GetNnz() > 0)
    {
        velquin_assert(col != NULL);
        velquin_assert(val != NULL);

        this->matrix_->CopyToCSR(row_offsets, col, val);
    }
}

template <typename ValueType>
void LocalMatrix<ValueType>::CopyFromCOO(const int* row, const int* col, const ValueType* val)
{
    log_debug(this, "LocalMatrix::CopyFromCOO()", row, col, val);

    // The three pointers must be valid even for a matrix without entries, where CopyFromCSR would
    // accept null for col and val.
    velquin_assert(row != NULL);
    velquin_assert(col != NULL);
    velquin_assert(val != NULL);
    velquin_assert(this->GetFormat() == COO);

    if(this->GetNnz() > 0)
    {
        this->matrix_->CopyFromCOO(row, col, val);
    }

    this->object_name_ = "Imported from COO matrix";
}

template <typename ValueType>
void LocalMatrix<ValueType>::CopyToCOO(int* row, int* col, ValueType* val) const
{
    log_debug(this, "LocalMatrix::CopyToCOO()", row, col, val);

    velquin_assert(row != NULL);
    velquin_assert(col != NULL);
    velquin_assert(val != NULL);
    velquin_assert(this->GetFormat() == COO);

    // Each array needs room for GetNnz() elements; with no entries they are left as they were.
    if(this->GetNnz() > 0)
    {
        this->matrix_->CopyToCOO(row, col, val);
    }
}

template <typename ValueType>
void LocalMatrix<ValueType>::CopyFromHostCSR(const int32_t* row_offset, const int* col,
                                             const ValueType* val, const std::string& name,
                                             int64_t nnz, int64_t nrow, int64_t ncol)
{
    // In contrast to CopyFromCSR this takes the sizes as arguments and replaces whatever the
    // matrix held, in any format. The matrix stays on its side, while the source arrays are host
    // arrays that remain the caller's.
    log_debug(this, "LocalMatrix::CopyFromHostCSR()", row_offset, col, val, name, nnz, nrow, ncol);

    velquin_assert(nnz >= 0);
    velquin_assert(nrow >= 0);
    velquin_assert(ncol >= 0);
    velquin_assert(row_offset != NULL);

    this->Clear();
    this->object_name_ = name;
    this->ConvertTo(CSR, 1);

    // With entries both sizes must be positive and both arrays present. Without entries the call
    // still goes through to the backend, so the row and column counts are kept.
    if(nnz > 0)
    {
        velquin_assert(nrow > 0);
        velquin_assert(ncol > 0);
        velquin_assert(col != NULL);
        velquin_assert(val != NULL);
    }

    this->renew_backend_(1);
    VELQUIN_ASSERT_INT_RANGE(nrow, ncol);
    this->matrix_->CopyFromHostCSR(
        row_offset, col, val, nnz, static_cast<int>(nrow), static_cast<int>(ncol));
}

template <typename ValueType> void LocalMatrix<ValueType>::UpdateValuesCSR(ValueType* val)
{
    log_debug(this, "LocalMatrix::UpdateValues()", val);

    velquin_assert(val != NULL);
    velquin_assert(this->GetNnz() > 0);
    velquin_assert(this->GetM() > 0);
    velquin_assert(this->GetN() > 0);
    velquin_assert(this->GetFormat() == CSR);

    // The side is noted before the move, since is_accel_ gives false afterwards and the matrix
    // would stay on the host at the end.
    const bool on_accel = this->is_accel_();
    this->ensure_accelerator_usable_();
    this->MoveToHost();

    // The sizes are read now because the matrix gives its arrays away below and can no longer be
    // asked for them.
    const int64_t nrow = this->GetM();
    const int64_t ncol = this->GetN();
    const int64_t nnz = this->GetNnz();

    int32_t* mat_row_offset = NULL;
    int* mat_col = NULL;
    ValueType* mat_val = NULL;

    // Taking the arrays out lets offsets and columns go back unchanged, so only the values are
    // exchanged and the structure is not copied.
    this->matrix_->LeaveDataPtrCSR(&mat_row_offset, &mat_col, &mat_val);

    // vec1 frees the old values when it goes
    LocalVector<ValueType> vec1;
    vec1.CloneBackend(*this);
    vec1.SetDataPtr(&mat_val, "dummy1", nnz);

    // val is copied into vec2, so the caller keeps its own array. LeaveDataPtr then takes the new
    // array out of vec2, whose destructor must not free what the matrix is about to own.
    LocalVector<ValueType> vec2;
    vec2.CloneBackend(*this);
    vec2.Allocate("dummy2", nnz);
    vec2.CopyFromData(val);
    vec2.LeaveDataPtr(&mat_val);

    VELQUIN_ASSERT_INT_RANGE(nrow, ncol);
    this->matrix_->SetDataPtrCSR(
        &mat_row_offset, &mat_col, &mat_val, nnz, static_cast<int>(nrow), static_cast<int>(ncol));

    // The matrix returns to the accelerator only if it came from there.
    if(on_accel)
    {
        LOG_WARNING("LocalMatrix::UpdateValuesCSR() is performed on the host");
        this->MoveToAccelerator();
    }
}

// The host fall-back

template <typename ValueType> void LocalMatrix<ValueType>::failed_(const char* name) const
{
    // The name is the member's own name, so the log shows which operation gave up before the fatal
    // error is raised.
    LOG_INFO("Computation of LocalMatrix::" << name << "() failed");
    this->Info();
    FATAL_ERROR(__FILE__, __LINE__);
}

// The value operations: template A in CSR without operands. The prepared
// form runs prepare once the matrix is on the host, before its conversion.
#define VELQUIN_VALUE_OPERATION_PREPARED(NAME, prepare, ...)                                \
    if(this->GetNnz() <= 0)                                                                 \
    {                                                                                       \
        return;                                                                             \
    }                                                                                       \
    if(this->matrix_->NAME(__VA_ARGS__) == false)                                           \
    {                                                                                       \
        this->fallback_a_(                                                                  \
            #NAME, CSR, false, prepare,                                                     \
            [&](BaseMatrix<ValueType>* m) { return m->NAME(__VA_ARGS__); }, [] {}, [] {});  \
    }
// The empty lambda stands for no preparation. The macro contains a return for a matrix without
// entries, so nothing placed after it in a member would be sure to run.
#define VELQUIN_VALUE_OPERATION(NAME, ...) VELQUIN_VALUE_OPERATION_PREPARED(NAME, [] {}, __VA_ARGS__)

template <typename ValueType> void LocalMatrix<ValueType>::Zeros()
{
    log_debug(this, "LocalMatrix::Zeros()", "");
    // With nothing stored the backend is never asked. Otherwise a false from the backend leads to
    // the same member being called again inside fallback_a_.
    VELQUIN_VALUE_OPERATION(Zeros);
}

template <typename ValueType> void LocalMatrix<ValueType>::Scale(ValueType alpha)
{
    log_debug(this, "LocalMatrix::Scale()", alpha);
    // alpha is expanded twice, once for the backend call and once in the lambda of the fall-back,
    // so the argument must be a plain value without side effects.
    VELQUIN_VALUE_OPERATION(Scale, alpha);
}

template <typename ValueType> void LocalMatrix<ValueType>::ScaleDiagonal(ValueType alpha)
{
    log_debug(this, "LocalMatrix::ScaleDiagonal()", alpha);
    VELQUIN_VALUE_OPERATION(ScaleDiagonal, alpha);
}

template <typename ValueType> void LocalMatrix<ValueType>::ScaleOffDiagonal(ValueType alpha)
{
    log_debug(this, "LocalMatrix::ScaleOffDiagonal()", alpha);
    // Only false triggers the second attempt, so a backend must not have changed values when it
    // refuses; the scaling would otherwise be applied twice.
    VELQUIN_VALUE_OPERATION(ScaleOffDiagonal, alpha);
}

namespace
{
    // A DENSE matrix stores every entry, zeros included, and an addition
    // reaches each of them: the CSR form it falls back to keeps them all,
    // where the plain conversion drops the zeros.
    template <typename ValueType> void keep_every_dense_entry(BaseMatrix<ValueType>* host)
    {
        // The cast gives NULL for any other format, which lets the additions run this step without
        // asking for the format first.
        HostMatrixDENSE<ValueType>* dense = dynamic_cast<HostMatrixDENSE<ValueType>*>(host);
        if(dense != NULL)
        {
            // Take a 2 x 2 matrix with one zero and AddScalar(1): the zero has to become 1. A CSR
            // form that dropped it would hold 3 entries, and the fourth would stay 0.
            dense->KeepEveryEntryInCSR();
        }
    }
} // namespace

// The lambda reads matrix_host_ when it runs, not when it is built. For a matrix on the
// accelerator that pointer is still NULL at the call and gets its object only by the move to the
// host.
#define VELQUIN_ADDITION(NAME, alpha)                                                       \
    VELQUIN_VALUE_OPERATION_PREPARED(                                                       \
        NAME, [&] { keep_every_dense_entry(this->matrix_host_); }, alpha)

template <typename ValueType> void LocalMatrix<ValueType>::AddScalar(ValueType alpha)
{
    log_debug(this, "LocalMatrix::AddScalar()", alpha);
    VELQUIN_ADDITION(AddScalar, alpha);
}

template <typename ValueType> void LocalMatrix<ValueType>::AddScalarDiagonal(ValueType alpha)
{
    log_debug(this, "LocalMatrix::AddScalarDiagonal()", alpha);
    // A zero on the diagonal of a dense matrix must be reached as well, hence the addition form of
    // the macro and not the plain one.
    VELQUIN_ADDITION(AddScalarDiagonal, alpha);
}

template <typename ValueType> void LocalMatrix<ValueType>::AddScalarOffDiagonal(ValueType alpha)
{
    log_debug(this, "LocalMatrix::AddScalarOffDiagonal()", alpha);
    VELQUIN_ADDITION(AddScalarOffDiagonal, alpha);
}

#undef VELQUIN_ADDITION
#undef VELQUIN_VALUE_OPERATION
#undef VELQUIN_VALUE_OPERATION_PREPARED

// Products

// The operand checks of Apply and ApplyAdd, once the matrix has entries.
#define VELQUIN_ASSERT_APPLY_OPERANDS                                                             \
    velquin_assert(in.GetSize() == this->GetN());                                                 \
    velquin_assert(out->GetSize() == this->GetM());                                               \
    velquin_assert(((this->matrix_ == this->matrix_host_) && (in.vector_ == in.vector_host_)      \
                    && (out->vector_ == out->vector_host_))                                       \
                   || ((this->matrix_ == this->matrix_accel_) && (in.vector_ == in.vector_accel_) \
                       && (out->vector_ == out->vector_accel_)));                                 \
    velquin_assert(&in != out)

template <typename ValueType>
void LocalMatrix<ValueType>::Apply(const LocalVector<ValueType>& in,
                                   LocalVector<ValueType>* out) const
{
    log_debug(this, "LocalMatrix::Apply()", static_cast<const void*>(&in), out);

    velquin_assert(out != NULL);

    // A product with an empty matrix is zero, so out is overwritten and not left alone. This comes
    // before the operand checks, so neither the sizes nor the side of the vectors are tested here.
    if(this->GetNnz() <= 0)
    {
        out->vector_->Zeros();
        return;
    }

    // Matrix and vectors must be on the same side, because nothing is moved for a product. in and
    // out must differ, since the kernel would otherwise overwrite elements it still has to read.
    VELQUIN_ASSERT_APPLY_OPERANDS;

    // No result is tested and there is no host fall-back, so every format on either side has to
    // bring its own product.
    this->matrix_->Apply(*in.vector_, out->vector_);
}

template <typename ValueType>
void LocalMatrix<ValueType>::ApplyAdd(const LocalVector<ValueType>& in, ValueType scalar,
                                      LocalVector<ValueType>* out) const
{
    log_debug(this, "LocalMatrix::ApplyAdd()", static_cast<const void*>(&in), scalar, out);

    velquin_assert(out != NULL);

    // Adding the product of an empty matrix changes nothing, so out keeps its values, where Apply
    // would set it to zero.
    if(this->GetNnz() <= 0)
    {
        return;
    }

    VELQUIN_ASSERT_APPLY_OPERANDS;

    this->matrix_->ApplyAdd(*in.vector_, scalar, out->vector_);
}

#undef VELQUIN_ASSERT_APPLY_OPERANDS

// Extraction

template <typename ValueType>
void LocalMatrix<ValueType>::ExtractSubMatrix(int64_t row_offset, int64_t col_offset,
                                              int64_t row_size, int64_t col_size,
                                              LocalMatrix<ValueType>* mat) const
{
    log_debug(this, "LocalMatrix::ExtractSubMatrix()", row_offset, col_offset, row_size, col_size,
              mat);

    velquin_assert(this != mat);
    velquin_assert(mat != NULL);
    velquin_assert(row_size >= 0);
    velquin_assert(col_size >= 0);
    velquin_assert(static_cast<int64_t>(row_offset) <= this->GetM());
    velquin_assert(static_cast<int64_t>(col_offset) <= this->GetN());
    // Both matrices have to be on one side at the start; the host path below moves mat itself when
    // that is needed.
    velquin_assert(this->is_host_() == mat->is_host_());
    velquin_assert(row_offset <= std::numeric_limits<int>::max());
    velquin_assert(col_offset <= std::numeric_limits<int>::max());
    velquin_assert(row_size <= std::numeric_limits<int>::max());
    velquin_assert(col_size <= std::numeric_limits<int>::max());
    // the kernel reads every row of the block
    velquin_assert(row_offset >= 0);
    velquin_assert(col_offset >= 0);
    // This bounds the last row: with 10 rows, offset 8 and size 2 pass, size 3 does not.
    velquin_assert(row_offset + row_size <= this->GetM());

    // The target loses its old content and takes this matrix's format before the backend sees it,
    // so kernels find an empty target of their own format.
    mat->Clear();
    mat->ConvertTo(this->GetFormat(), this->GetBlockDimension());

    const int r0 = static_cast<int>(row_offset);
    const int c0 = static_cast<int>(col_offset);
    const int nr = static_cast<int>(row_size);
    const int nc = static_cast<int>(col_size);

    // On the accelerator a block of fewer than 2 rows is not offered to the backend at all and
    // goes straight to the host; on the host every block is tried directly first.
    const bool ask = this->is_host_() || (row_size >= 2);

    if(!(ask && this->matrix_->ExtractSubMatrix(r0, c0, nr, nc, mat->matrix_)))
    {
        // a block of one row announces its host path once, whatever the side
        this->fallback_b_(
            "ExtractSubMatrix", CSR,
            [&] {
                // The extraction on the host runs from a CSR copy, so the target has to be on the
                // host and in CSR as well. The later steps bring it back to this matrix's format
                // and side.
                mat->MoveToHost();
                mat->ConvertTo(CSR, 1);
            },
            [&](BaseMatrix<ValueType>* m) {
                return m->ExtractSubMatrix(r0, c0, nr, nc, mat->matrix_);
            },
            [&] { mat->ConvertTo(this->GetFormat(), this->GetBlockDimension()); },
            [&] { mat->MoveToAccelerator(); }, true, row_size >= 2);

        if(row_size < 2)
        {
            LOG_WARNING("LocalMatrix::ExtractSubMatrix() is performed on the host due to size = 1");
        }
    }

    // The corners in the name are inclusive: offset (2,0) with 3 rows and 4 columns gives
    // [2,0]-[4,3].
    mat->object_name_ = "Submatrix of " + this->object_name_ + " " + "["
                        + std::to_string(row_offset) + "," + std::to_string(col_offset) + "]-"
                        + "[" + std::to_string(row_offset + row_size - 1) + ","
                        + std::to_string(col_offset + col_size - 1) + "]";
}

template <typename ValueType>
void LocalMatrix<ValueType>::ExtractSubMatrices(int row_num_blocks, int col_num_blocks,
                                                const int* row_offset, const int* col_offset,
                                                LocalMatrix<ValueType>*** mat) const
{
    log_debug(this, "LocalMatrix::ExtractSubMatrices()", row_num_blocks, col_num_blocks,
              row_offset, col_offset, mat);

    velquin_assert(row_num_blocks > 0);
    velquin_assert(col_num_blocks > 0);
    velquin_assert(row_offset != NULL);
    velquin_assert(col_offset != NULL);
    velquin_assert(mat != NULL);
    velquin_assert(*mat != NULL);

    // An empty matrix leaves all targets exactly as they were; they are not cleared.
    if(this->GetNnz() <= 0)
    {
        return;
    }

    for(int i = 0; i < row_num_blocks; ++i)
    {
        for(int j = 0; j < col_num_blocks; ++j)
        {
            // The offset arrays hold one element more than there are blocks: 0, 3, 5 describes
            // blocks of 3 and 2 rows. The targets mat[i][j] must already exist, because
            // ExtractSubMatrix asserts that they are not null.
            this->ExtractSubMatrix(row_offset[i], col_offset[j],
                                   static_cast<int64_t>(row_offset[i + 1]) - row_offset[i],
                                   static_cast<int64_t>(col_offset[j + 1]) - col_offset[j],
                                   mat[i][j]);
        }
    }
}

// The diagonal and its inverse, told once.
template <typename ValueType>
void LocalMatrix<ValueType>::extract_diagonal_(
    const char* name, const std::string& vec_name, LocalVector<ValueType>* vec,
    bool (BaseMatrix<ValueType>::*extract)(BaseVector<ValueType>*) const) const
{
    // Without entries vec is neither allocated nor cleared, so it keeps its former size and
    // values.
    if(this->GetNnz() <= 0)
    {
        return;
    }

    // A 4 x 6 matrix has 4 diagonal elements, hence the smaller size. Allocating here means the
    // caller's vector may arrive with any length.
    vec->Allocate(vec_name, std::min(this->GetLocalM(), this->GetLocalN()));

    // The member pointer picks the operation, and the call still dispatches to the backend class
    // of matrix_. The same pointer is used again on the host copy in the fall-back.
    if((this->matrix_->*extract)(vec->vector_) == false)
    {
        this->fallback_b_(
            name, CSR, [&] { vec->MoveToHost(); },
            [&](BaseMatrix<ValueType>* m) { return (m->*extract)(vec->vector_); }, [] {},
            [&] { vec->MoveToAccelerator(); });
    }
}

template <typename ValueType>
void LocalMatrix<ValueType>::ExtractDiagonal(LocalVector<ValueType>* vec_diag) const
{
    log_debug(this, "LocalMatrix::ExtractDiagonal()", vec_diag);

    velquin_assert(vec_diag != NULL);
    // The result is written by the backend of this matrix, so the vector has to be on the same
    // side before the call.
    velquin_assert(((this->matrix_ == this->matrix_host_)
                    && (vec_diag->vector_ == vec_diag->vector_host_))
                   || ((this->matrix_ == this->matrix_accel_)
                       && (vec_diag->vector_ == vec_diag->vector_accel_)));

    this->extract_diagonal_("ExtractDiagonal", "Diagonal elements of " + this->object_name_,
                            vec_diag, &BaseMatrix<ValueType>::ExtractDiagonal);
}

template <typename ValueType>
void LocalMatrix<ValueType>::ExtractInverseDiagonal(LocalVector<ValueType>* vec_inv_diag) const
{
    log_debug(this, "LocalMatrix::ExtractInverseDiagonal()", vec_inv_diag);

    velquin_assert(vec_inv_diag != NULL);
    velquin_assert(((this->matrix_ == this->matrix_host_)
                    && (vec_inv_diag->vector_ == vec_inv_diag->vector_host_))
                   || ((this->matrix_ == this->matrix_accel_)
                       && (vec_inv_diag->vector_ == vec_inv_diag->vector_accel_)));

    // The shared helper does the work; just the name and the member pointer tell this apart from
    // ExtractDiagonal.
    this->extract_diagonal_("ExtractInverseDiagonal",
                            "Inverse of the diagonal elements of " + this->object_name_,
                            vec_inv_diag, &BaseMatrix<ValueType>::ExtractInverseDiagonal);
}

// The triangular parts, told once. A target left in another format is cleared
// and made CSR before a CSR kernel fills it.
template <typename ValueType>
void LocalMatrix<ValueType>::extract_triangle_(
    const char* name, LocalMatrix<ValueType>* out,
    bool (BaseMatrix<ValueType>::*extract)(BaseMatrix<ValueType>*) const) const
{
    if(this->GetNnz() <= 0)
    {
        return;
    }

    // This covers the case in which the direct call below is expected to work on CSR. For other
    // formats and for the accelerator the target is passed as it is, and the fall-back prepares it
    // if the backend refuses.
    if(this->is_host_() && (this->GetFormat() == CSR) && (out->GetFormat() != CSR))
    {
        out->Clear();
        out->ConvertTo(CSR, 1);
    }

    if((this->matrix_->*extract)(out->matrix_) == false)
    {
        this->fallback_b_(
            name, CSR,
            [&] {
                out->MoveToHost();
                if(out->GetFormat() != CSR)
                {
                    // The old content is dropped first, so that no stale entries are converted
                    // only to be overwritten.
                    out->Clear();
                    out->ConvertTo(CSR, 1);
                }
            },
            [&](BaseMatrix<ValueType>* m) { return (m->*extract)(out->matrix_); },
            [&] { out->ConvertTo(this->GetFormat(), this->GetBlockDimension()); },
            [&] { out->MoveToAccelerator(); });
    }
}

template <typename ValueType>
void LocalMatrix<ValueType>::ExtractU(LocalMatrix<ValueType>* U, bool diag) const
{
    log_debug(this, "LocalMatrix::ExtractU()", U, diag);

    velquin_assert(U != NULL);
    // U is rebuilt while this matrix is being read, so the two must not be the same object.
    velquin_assert(U != this);
    velquin_assert(((this->matrix_ == this->matrix_host_) && (U->matrix_ == U->matrix_host_))
                   || ((this->matrix_ == this->matrix_accel_) && (U->matrix_ == U->matrix_accel_)));

    // Both choices have the same signature, so diag only selects which backend kernel the shared
    // steps run, directly and on the host copy.
    this->extract_triangle_("ExtractU", U,
                            diag ? &BaseMatrix<ValueType>::ExtractUDiagonal
                                 : &BaseMatrix<ValueType>::ExtractU);
}

template <typename ValueType>
void LocalMatrix<ValueType>::ExtractL(LocalMatrix<ValueType>* L, bool diag) const
{
    log_debug(this, "LocalMatrix::ExtractL()", L, diag);

    velquin_assert(L != NULL);
    // As for U, source and target have to be different objects, because clearing the target would
    // destroy the source.
    velquin_assert(L != this);
    velquin_assert(((this->matrix_ == this->matrix_host_) && (L->matrix_ == L->matrix_host_))
                   || ((this->matrix_ == this->matrix_accel_) && (L->matrix_ == L->matrix_accel_)));

    this->extract_triangle_("ExtractL", L,
                            diag ? &BaseMatrix<ValueType>::ExtractLDiagonal
                                 : &BaseMatrix<ValueType>::ExtractL);
}

// Rows and columns

#define VELQUIN_ASSERT_SAME_SIDE(v)                                                          \
    velquin_assert(((this->matrix_ == this->matrix_host_) && (v.vector_ == v.vector_host_)) \
                   || ((this->matrix_ == this->matrix_accel_) && (v.vector_ == v.vector_accel_)))

// An extraction into vec: no empty-matrix test.
template <typename ValueType>
void LocalMatrix<ValueType>::extract_line_(
    const char* name, int idx, LocalVector<ValueType>* vec,
    bool (BaseMatrix<ValueType>::*extract)(int, BaseVector<ValueType>*) const) const
{
    // The vector is not allocated here; the callers have asserted that it already has the length
    // of the row or column.
    if((this->matrix_->*extract)(idx, vec->vector_) == false)
    {
        // The vector is an output, so it is moved to the host for the second attempt and back
        // afterwards, unlike the input vector of replace_line_.
        this->fallback_b_(
            name, CSR, [&] { vec->MoveToHost(); },
            [&](BaseMatrix<ValueType>* m) { return (m->*extract)(idx, vec->vector_); }, [] {},
            [&] { vec->MoveToAccelerator(); });
    }
}

// A replacement from vec: the host retries the matrix's own format before CSR,
// with a host copy of vec; the caller's vector is never moved.
template <typename ValueType>
void LocalMatrix<ValueType>::replace_line_(
    const char* name, int idx, const LocalVector<ValueType>& vec,
    bool (BaseMatrix<ValueType>::*replace)(int, const BaseVector<ValueType>&))
{
    if((this->matrix_->*replace)(idx, *vec.vector_) == false)
    {
        // The host copy is declared here but filled only in the preparation step, so it costs
        // nothing when the backend succeeds. It has to outlive the call, because the lambdas refer
        // to it.
        LocalVector<ValueType> vec_host;

        this->fallback_a_(
            name, CSR, true, [&] { vec_host.CopyFrom(vec); },
            [&](BaseMatrix<ValueType>* m) { return (m->*replace)(idx, *vec_host.vector_); },
            [] {}, [] {});
    }
}

template <typename ValueType>
void LocalMatrix<ValueType>::ExtractColumnVector(int idx, LocalVector<ValueType>* vec) const
{
    log_debug(this, "LocalMatrix::ExtractColumnVector()", idx, vec);

    velquin_assert(vec != NULL);
    // A column has one element per row: for a 4 x 6 matrix this vector needs 4 elements, a row
    // vector 6.
    velquin_assert(vec->GetSize() == this->GetM());
    velquin_assert(idx >= 0);
    velquin_assert(idx < this->GetN());
    // The extra parentheses matter: the macro appends .vector_ to its argument, and *vec.vector_
    // would apply the dot before the star.
    VELQUIN_ASSERT_SAME_SIDE((*vec));

    this->extract_line_("ExtractColumnVector", idx, vec,
                        &BaseMatrix<ValueType>::ExtractColumnVector);
}

template <typename ValueType>
void LocalMatrix<ValueType>::ExtractRowVector(int idx, LocalVector<ValueType>* vec) const
{
    log_debug(this, "LocalMatrix::ExtractRowVector()", idx, vec);

    velquin_assert(vec != NULL);
    // The vector must have the right length in advance, as nothing here resizes it.
    velquin_assert(vec->GetSize() == this->GetN());
    velquin_assert(idx >= 0);
    velquin_assert(idx < this->GetM());
    VELQUIN_ASSERT_SAME_SIDE((*vec));

    this->extract_line_("ExtractRowVector", idx, vec, &BaseMatrix<ValueType>::ExtractRowVector);
}

template <typename ValueType>
void LocalMatrix<ValueType>::ReplaceColumnVector(int idx, const LocalVector<ValueType>& vec)
{
    log_debug(this, "LocalMatrix::ReplaceColumnVector()", idx, static_cast<const void*>(&vec));

    // vec must supply a value for each row, including rows where the column has no stored entry so
    // far.
    velquin_assert(vec.GetSize() == this->GetM());
    velquin_assert(idx >= 0);
    velquin_assert(idx < this->GetN());
    VELQUIN_ASSERT_SAME_SIDE(vec);

    this->replace_line_("ReplaceColumnVector", idx, vec,
                        &BaseMatrix<ValueType>::ReplaceColumnVector);
}

template <typename ValueType>
void LocalMatrix<ValueType>::ReplaceRowVector(int idx, const LocalVector<ValueType>& vec)
{
    log_debug(this, "LocalMatrix::ReplaceRowVector()", idx, static_cast<const void*>(&vec));

    // One value per column is needed, so the length is compared with GetN() and not with GetM().
    velquin_assert(vec.GetSize() == this->GetN());
    velquin_assert(idx >= 0);
    velquin_assert(idx < this->GetM());
    VELQUIN_ASSERT_SAME_SIDE(vec);

    this->replace_line_("ReplaceRowVector", idx, vec, &BaseMatrix<ValueType>::ReplaceRowVector);
}

#undef VELQUIN_ASSERT_SAME_SIDE

// Permutations

template <typename ValueType>
void LocalMatrix<ValueType>::permute_(const char* name, unsigned int fallback,
                                      const LocalVector<int>& permutation,
                                      bool (BaseMatrix<ValueType>::*permute)(const BaseVector<int>&))
{
    // Either dimension is accepted as the length. These checks come before the test for entries,
    // so an invalid permutation is caught for an empty matrix too.
    velquin_assert((permutation.GetSize() == this->GetM())
                   || (permutation.GetSize() == this->GetN()));
    velquin_assert(permutation.GetSize() > 0);
    velquin_assert(((this->matrix_ == this->matrix_host_)
                    && (permutation.vector_ == permutation.vector_host_))
                   || ((this->matrix_ == this->matrix_accel_)
                       && (permutation.vector_ == permutation.vector_accel_)));

    if(this->GetNnz() <= 0)
    {
        return;
    }

    if((this->matrix_->*permute)(*permutation.vector_) == false)
    {
        // the caller's vector is never moved
        LocalVector<int> perm_host;

        // The permutation is copied to the host in the preparation step and not moved, so the
        // caller finds it on the side where it was.
        this->fallback_a_(
            name, fallback, false, [&] { perm_host.CopyFrom(permutation); },
            [&](BaseMatrix<ValueType>* m) { return (m->*permute)(*perm_host.vector_); }, [] {},
            [] {});
    }
}

template <typename ValueType>
void LocalMatrix<ValueType>::Permute(const LocalVector<int>& permutation)
{
    log_debug(this, "LocalMatrix::Permute()", static_cast<const void*>(&permutation));
    this->permute_("Permute", CSR, permutation, &BaseMatrix<ValueType>::Permute);
}

template <typename ValueType>
void LocalMatrix<ValueType>::PermuteBackward(const LocalVector<int>& permutation)
{
    log_debug(this, "LocalMatrix::PermuteBackward()", static_cast<const void*>(&permutation));
    // The host attempt for this direction runs in COO, where Permute uses CSR; the format is the
    // only difference in the fall-back of the two.
    this->permute_("PermuteBackward", COO, permutation, &BaseMatrix<ValueType>::PermuteBackward);
}

// Structure

template <typename ValueType> void LocalMatrix<ValueType>::Transpose()
{
    log_debug(this, "LocalMatrix::Transpose()");

    // an M x N matrix without entries still becomes N x M
    if(this->matrix_->Transpose() == false)
    {
        // No operand has to be brought along, so the short form without preparation and follow-up
        // steps is enough.
        this->fallback_a_(
            "Transpose", CSR, false, [](BaseMatrix<ValueType>* m) { return m->Transpose(); });
    }
}

template <typename ValueType> void LocalMatrix<ValueType>::Sort()
{
    log_debug(this, "LocalMatrix::Sort()");

    if(this->GetNnz() <= 0)
    {
        return;
    }

    if(this->matrix_->Sort() == false)
    {
        // The true makes the host try the matrix's own format before CSR, as in replace_line_. A
        // COO matrix can thus be sorted without being converted, which Check needs for its own COO
        // copy.
        this->fallback_a_(
            "Sort", CSR, true, [](BaseMatrix<ValueType>* m) { return m->Sort(); });
    }
}

template <typename ValueType>
void LocalMatrix<ValueType>::Transpose(LocalMatrix<ValueType>* T) const
{
    log_debug(this, "LocalMatrix::Transpose()", T);

    velquin_assert(T != NULL);
    velquin_assert(T != this);
    velquin_assert(((this->matrix_ == this->matrix_host_) && (T->matrix_ == T->matrix_host_))
                   || ((this->matrix_ == this->matrix_accel_) && (T->matrix_ == T->matrix_accel_)));

    // The backend writes its result into a CSR target. One in another format is cleared first, so
    // that its old entries are not converted.
    if(T->GetFormat() != CSR)
    {
        T->Clear();
        T->ConvertTo(CSR, 1);
    }

    // There is no test for entries before this call, so the target receives the exchanged sizes of
    // an empty matrix as well.
    if(this->matrix_->Transpose(T->matrix_) == true)
    {
        // T takes this matrix's format on every path
        T->ConvertTo(this->GetFormat(), this->GetBlockDimension());
        return;
    }

    // T is an output and goes to the host with the copy of this matrix; the later steps give it
    // this matrix's format and return it to the accelerator.
    this->fallback_b_(
        "Transpose", CSR, [&] { T->MoveToHost(); },
        [&](BaseMatrix<ValueType>* m) { return m->Transpose(T->matrix_); },
        [&] { T->ConvertTo(this->GetFormat(), this->GetBlockDimension()); },
        [&] { T->MoveToAccelerator(); });
}

template <typename ValueType>
void LocalMatrix<ValueType>::Gershgorin(ValueType& lambda_min, ValueType& lambda_max) const
{
    log_debug(this, "LocalMatrix::Gershgorin()");

    // lambda_min and lambda_max are not written for a matrix without entries, so the caller should
    // set them beforehand if it reads them in any case.
    if(this->GetNnz() <= 0)
    {
        return;
    }

    if(this->matrix_->Gershgorin(lambda_min, lambda_max) == false)
    {
        // The result is two plain numbers captured by reference. No object has to change side or
        // format, which is why the other steps are empty.
        this->fallback_b_(
            "Gershgorin", CSR, [] {},
            [&](BaseMatrix<ValueType>* m) { return m->Gershgorin(lambda_min, lambda_max); },
            [] {}, [] {});
    }
}

template <typename ValueType> void LocalMatrix<ValueType>::Compress(double drop_off)
{
    log_debug(this, "LocalMatrix::Compress()", drop_off);

    // An absolute value is never negative, so this stops only NaN, for which every such comparison
    // is false.
    velquin_assert(std::abs(drop_off) >= 0.0);

    if(this->GetNnz() <= 0)
    {
        return;
    }

    if(this->matrix_->Compress(drop_off) == false)
    {
        // The matrix itself is changed, so the fall-back is the one that works on this matrix and
        // not on a host copy.
        this->fallback_a_("Compress", CSR, false,
                          [&](BaseMatrix<ValueType>* m) { return m->Compress(drop_off); });
    }
}

template <typename ValueType>
void LocalMatrix<ValueType>::Key(long& row_key, long& col_key, long& val_key) const
{
    log_debug(this, "LocalMatrix::Key()", row_key, col_key, val_key);

    // The keys keep the values the caller gave them when there are no entries.
    if(this->GetNnz() <= 0)
    {
        return;
    }

    if(this->matrix_->Key(row_key, col_key, val_key) == false)
    {
        this->fallback_b_(
            "Key", CSR, [] {},
            [&](BaseMatrix<ValueType>* m) { return m->Key(row_key, col_key, val_key); }, [] {},
            [] {});
    }
}

// Files

template <typename ValueType>
void LocalMatrix<ValueType>::read_file_(const std::string& filename, const char* tag,
                                        unsigned int format, bool sort,
                                        bool (BaseMatrix<ValueType>::*read)(const std::string&))
{
    LOG_INFO(tag << ": filename=" << filename << "; reading...");

    // Clearing first also means that the moves and conversions below handle an empty matrix and
    // cost little.
    this->Clear();

    // The backend is asked first in the matrix's present format and on its present side; only a
    // refusal starts the detour over the host.
    if((this->matrix_->*read)(filename) == true)
    {
        if(sort)
        {
            this->Sort();
        }
    }
    else
    {
        // A host matrix in the file's own format is the last resort, so its refusal is final. From
        // any other state the same read is tried again after a move and a conversion.
        if(this->is_host_() && (this->GetFormat() == format))
        {
            LOG_INFO("Execution of LocalMatrix::" << tag << "() failed");
            this->Info();
            FATAL_ERROR(__FILE__, __LINE__);
        }

        this->ensure_accelerator_usable_();

        const bool on_accel = this->is_accel_();
        this->MoveToHost();

        // Format and dimension are kept from before the conversion, so that the matrix can be
        // returned to them after reading.
        const unsigned int mat_format = this->GetFormat();
        const int blockdim = this->GetBlockDimension();

        this->ConvertTo(format, 1);

        // matrix_ is looked up again here: the move and the conversion have replaced the object
        // that refused the first attempt.
        if((this->matrix_->*read)(filename) == false)
        {
            if(sort)
            {
                LOG_INFO(tag << ": failed to read matrix " << filename);
            }
            else
            {
                LOG_INFO("Execution of LocalMatrix::" << tag << "() failed");
            }
            this->Info();
            FATAL_ERROR(__FILE__, __LINE__);
        }

        // The matrix goes back before it is sorted and converted, so these steps are offered to
        // the accelerator first.
        if(on_accel)
        {
            this->MoveToAccelerator();
        }

        // Sorting comes before the final conversion, because converting from COO needs the entries
        // ordered by row.
        if(sort)
        {
            this->Sort();
        }

        this->ConvertTo(mat_format, blockdim);
    }

    this->object_name_ = filename;

    LOG_INFO(tag << ": filename=" << filename << "; done");
}

template <typename ValueType>
void LocalMatrix<ValueType>::write_file_(
    const std::string& filename, const char* tag, unsigned int format,
    bool (BaseMatrix<ValueType>::*write)(const std::string&) const) const
{
    LOG_INFO(tag << ": filename=" << filename << "; writing...");

    if((this->matrix_->*write)(filename) == false)
    {
        // A host matrix in the target format has nothing simpler to fall back to, so the error is
        // raised at once.
        if(this->is_host_() && (this->GetFormat() == format))
        {
            LOG_INFO("Execution of LocalMatrix::" << tag << "() failed");
            this->Info();
            FATAL_ERROR(__FILE__, __LINE__);
        }

        // The method is const, so the detour uses a host copy. The copy takes the source's format
        // before CopyFrom and changes to the file's format after it, since a backend copy does not
        // convert.
        LocalMatrix<ValueType> mat_host;
        mat_host.ConvertTo(this->GetFormat(), this->GetBlockDimension());
        mat_host.CopyFrom(*this);
        mat_host.ConvertTo(format, 1);

        if((mat_host.matrix_->*write)(filename) == false)
        {
            LOG_INFO("Execution of LocalMatrix::" << tag << "() failed");
            mat_host.Info();
            FATAL_ERROR(__FILE__, __LINE__);
        }
    }

    LOG_INFO(tag << ": filename=" << filename << "; done");
}

template <typename ValueType> void LocalMatrix<ValueType>::ReadFileMTX(const std::string& filename)
{
    log_debug(this, "LocalMatrix::ReadFileMTX()", filename);
    // The host attempt uses COO, and the entries are sorted afterwards because the file may list
    // them in any order.
    this->read_file_(filename, "ReadFileMTX", COO, true, &BaseMatrix<ValueType>::ReadFileMTX);
}

template <typename ValueType>
void LocalMatrix<ValueType>::WriteFileMTX(const std::string& filename) const
{
    log_debug(this, "LocalMatrix::WriteFileMTX()", filename);
    this->write_file_(filename, "WriteFileMTX", COO, &BaseMatrix<ValueType>::WriteFileMTX);
}

template <typename ValueType> void LocalMatrix<ValueType>::ReadFileCSR(const std::string& filename)
{
    log_debug(this, "LocalMatrix::ReadFileCSR()", filename);
    // CSR files are stored by row already, so no sorting step is requested.
    this->read_file_(filename, "ReadFileCSR", CSR, false, &BaseMatrix<ValueType>::ReadFileCSR);
}

template <typename ValueType>
void LocalMatrix<ValueType>::WriteFileCSR(const std::string& filename) const
{
    log_debug(this, "LocalMatrix::WriteFileCSR()", filename);
    this->write_file_(filename, "WriteFileCSR", CSR, &BaseMatrix<ValueType>::WriteFileCSR);
}

template <typename ValueType>
void LocalMatrix<ValueType>::ReadFileLXIO(const std::string& filename,
                                          bool maintain_initial_format)
{
    log_debug(this, "LocalMatrix::ReadFileLXIO()", filename);

    LOG_INFO("ReadFileLXIO: filename=" << filename << "; reading...");

    // The matrix is emptied before MoveToHost, so the move carries no old entries.
    this->Clear();

    this->ensure_accelerator_usable_();
    const bool on_accel = this->is_accel_();
    this->MoveToHost();

    // These describe the matrix before the file is known and are needed at the end, either to
    // restore the format or to report the change.
    const unsigned int initial_format = this->GetFormat();
    const int initial_blockdim = this->GetBlockDimension();

    // The format is read first and the file opened again by the reader of
    // that format.
    std::string source;
    // source is the name to open from here on; filename stays the caller's name for messages and
    // for object_name_. The two differ only if a temporary copy was made.
    if(!readable_twice(filename, &source))
    {
        LOG_INFO("Execution of LocalMatrix::ReadFileLXIO() failed: cannot make a temporary copy of "
                 << filename);
        FATAL_ERROR(__FILE__, __LINE__);
    }
    // Removes the temporary file and leaves the caller's own file alone. It has to run before each
    // FATAL_ERROR from here on, since nothing else removes the copy.
    auto drop_copy = [&]
    {
        if(source != filename)
        {
            std::remove(source.c_str());
        }
    };

    lattixio_handle handle = NULL;

    // the name is passed as an argument, never as the format
    if(lattixio_open(&handle, lattixio_rwmode_read, "%s", source.c_str()) !=
       lattixio_status_success)
    {
        drop_copy();
        LOG_INFO("Execution of LocalMatrix::ReadFileLXIO() failed: cannot open file");
        FATAL_ERROR(__FILE__, __LINE__);
    }

    // This first pass reads only the format. The handle is closed again before the backend reader
    // opens the file by name for the data.
    lattixio_format format;
    if(lattixio_read_format(handle, &format) != lattixio_status_success)
    {
        lattixio_close(handle);
        drop_copy();
        LOG_INFO("Execution of LocalMatrix::ReadFileLXIO() failed: cannot read format");
        FATAL_ERROR(__FILE__, __LINE__);
    }

    if(lattixio_close(handle) != lattixio_status_success)
    {
        drop_copy();
        LOG_INFO("Execution of LocalMatrix::ReadFileLXIO() failed: cannot close file");
        FATAL_ERROR(__FILE__, __LINE__);
    }

    // The kind of matrix in the file decides which backend object is needed, so it is translated
    // to this library's format before anything is read.
    unsigned int mat_format = CSR;
    int blockdim = 1;

    switch(format)
    {
    case lattixio_format_dense_matrix: mat_format = DENSE; break;
    case lattixio_format_sparse_csx: mat_format = CSR; break;
    case lattixio_format_sparse_gebsx:
        // ConvertTo refuses a block dimension below 2 for BCSR, so a valid one has to be given
        // before the real one is known.
        mat_format = BCSR;
        // the reader takes the block dimension from the file
        blockdim = 2;
        break;
    case lattixio_format_sparse_coo: mat_format = COO; break;
    case lattixio_format_sparse_dia: mat_format = DIA; break;
    case lattixio_format_sparse_ell: mat_format = ELL; break;
    case lattixio_format_sparse_hyb: mat_format = HYB; break;
    case lattixio_format_sparse_mcsx: mat_format = MCSR; break;
    default:
        drop_copy();
        LOG_INFO("Execution of LocalMatrix::ReadFileLXIO() failed: unknown format");
        FATAL_ERROR(__FILE__, __LINE__);
    }

    LOG_INFO("ReadFileLXIO: filename=" << filename << "; format="
                                       << _matrix_format_names[mat_format]);

    // The matrix is empty here, so this only provides an object of the right format, whose reader
    // then fills it.
    this->ConvertTo(mat_format, blockdim);

    const bool read = this->matrix_->ReadFileLXIO(source);
    // The copy is removed before the result is looked at, so it disappears after success and
    // failure alike.
    drop_copy();
    if(read == false)
    {
        LOG_INFO("Execution of LocalMatrix::ReadFileLXIO() failed");
        this->Info();
        FATAL_ERROR(__FILE__, __LINE__);
    }

    // The matrix returns to its side first, so the conversion that may follow is offered to the
    // accelerator.
    if(on_accel)
    {
        this->MoveToAccelerator();
    }

    // If the initial format is not to be kept, the matrix stays in the format of the file, and a
    // difference is only reported.
    if(maintain_initial_format)
    {
        this->ConvertTo(initial_format, initial_blockdim);
    }
    else if(initial_format != this->GetFormat())
    {
        LOG_WARNING("LocalMatrix::ReadFileLXIO() conversion from "
                    << _matrix_format_names[initial_format] << " to "
                    << _matrix_format_names[this->GetFormat()]);
    }

    this->object_name_ = filename;

    LOG_INFO("ReadFileLXIO: filename=" << filename << "; done");
}

template <typename ValueType>
void LocalMatrix<ValueType>::WriteFileLXIO(const std::string& filename) const
{
    // Up to three attempts are made: this matrix as it is, a host copy in the same format, and
    // that copy converted to CSR. The format of the file is thus kept as long as some writer
    // accepts it.
    log_debug(this, "LocalMatrix::WriteFileLXIO()", filename);

    LOG_INFO("WriteFileLXIO: filename=" << filename << "; writing...");

    if(this->matrix_->WriteFileLXIO(filename) == false)
    {
        // For a host CSR matrix the two later attempts would repeat the one that just failed.
        if(this->is_host_() && (this->GetFormat() == CSR))
        {
            LOG_INFO("Execution of LocalMatrix::WriteFileLXIO() failed");
            this->Info();
            FATAL_ERROR(__FILE__, __LINE__);
        }

        LocalMatrix<ValueType> mat_host;
        mat_host.ConvertTo(this->GetFormat(), this->GetBlockDimension());
        mat_host.CopyFrom(*this);

        if(mat_host.matrix_->WriteFileLXIO(filename) == false)
        {
            if(this->GetFormat() != CSR)
            {
                mat_host.ConvertTo(CSR, 1);
            }

            // The first test stops a CSR matrix here, since its host copy has already been refused
            // and there is no other format to try. For other formats the second test writes the
            // converted copy.
            if((this->GetFormat() == CSR) || (mat_host.matrix_->WriteFileLXIO(filename) == false))
            {
                LOG_INFO("Execution of LocalMatrix::WriteFileLXIO() failed");
                this->Info();
                FATAL_ERROR(__FILE__, __LINE__);
            }
        }
    }

    LOG_INFO("WriteFileLXIO: filename=" << filename << "; done");
}

#undef VELQUIN_ASSERT_INT_RANGE

#define VELQUIN_INSTANTIATE(T) template class LocalMatrix<T>;
// The member definitions are in a source file and not in the header, so other sources can link
// only against the value types instantiated here.
VELQUIN_FOR_FLOAT_TYPES(VELQUIN_INSTANTIATE)
#undef VELQUIN_INSTANTIATE
} // namespace velquin
