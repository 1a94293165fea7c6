/*
 * Implements a sparse matrix spread over several processes. Each rank keeps its rows in two
 * blocks: the interior, whose columns belong to the rank itself, and the ghost, whose columns
 * stand for values received from other ranks. Filling the matrix, by allocation, array hand-over,
 * file or copy, needs a layout in pm_ and ends in InitCommPattern_(), which sizes the exchange
 * buffers and sums the entry count. Apply() then gathers the boundary values, computes the
 * interior product, exchanges and adds the ghost product. The blocks, halo and buffers have to
 * stay on the same side, host or accelerator.
 */
#include "base/global_matrix.hpp"
#include "base/global_matrix_internal.hpp"
#include "base/backend_manager.hpp"
#include "base/head_file.hpp"
#include "base/matrix_formats.hpp"
#include "base/parallel_manager.hpp"
#include "utils/allocate_free.hpp"
#include "utils/def.hpp"
#include "utils/log.hpp"
#include "utils/types.hpp"
#include "velquin_torq.hpp"

#include <complex>
#include <sstream>

namespace velquin
{
template <typename ValueType>
GlobalMatrix<ValueType>::GlobalMatrix()
    : pm_self_(NULL), recv_boundary_(NULL), send_boundary_(NULL), nnz_(0), recv_boundary_size_(0),
      send_boundary_size_(0)
{
    log_debug(this, "GlobalMatrix::GlobalMatrix()");

    // A matrix has to be built with a layout; this constructor sets its members and then stops the
    // program.
    LOG_INFO("Multinode support disabled");
    FATAL_ERROR(__FILE__, __LINE__);
}

// Keeps a pointer to the caller's layout and no copy, so pm has to outlive the matrix. The blocks
// and buffers stay empty until one of the fill methods runs.
template <typename ValueType>
GlobalMatrix<ValueType>::GlobalMatrix(const ParallelManager& pm)
    : pm_self_(NULL), recv_boundary_(NULL), send_boundary_(NULL), nnz_(0), recv_boundary_size_(0),
      send_boundary_size_(0)
{
    log_debug(this, "GlobalMatrix::GlobalMatrix()", (const void*)&pm);

    velquin_assert(pm.Status() == true);

    this->object_name_ = "";
    this->pm_ = &pm;
}

template <typename ValueType> GlobalMatrix<ValueType>::~GlobalMatrix()
{
    log_debug(this, "GlobalMatrix::~GlobalMatrix()");

    // Frees the blocks and the page-locked arrays first; Clear() leaves the layout alone, which is
    // dealt with below.
    this->Clear();

    // pm_self_ is the layout this matrix created and owns. A layout passed in by the caller is
    // reached through pm_ alone and is not deleted here.
    if(this->pm_self_ != NULL)
    {
        this->pm_self_->Clear();
        delete this->pm_self_;
        this->pm_ = NULL;
        this->pm_self_ = NULL;
    }
}

// A matrix without a layout counts as a one-process matrix, so callers need no null test of their
// own. The null test must come first, as the second half reads through pm_.
template <typename ValueType> bool GlobalMatrix<ValueType>::SingleProcess_() const
{
    return this->pm_ == NULL || this->pm_->num_procs_ == 1;
}

template <typename ValueType> void GlobalMatrix<ValueType>::Transpose()
{
    log_debug(this, "GlobalMatrix::Transpose()");

    FATAL_ERROR(__FILE__, __LINE__);
}

// Common exit for a computation that did not succeed. name is the bare method name:
// Failed_("Scale") logs "Computation of GlobalMatrix::Scale() failed".
template <typename ValueType> void GlobalMatrix<ValueType>::Failed_(const char* name) const
{
    LOG_INFO("Computation of GlobalMatrix::" << name << "() failed");
    FATAL_ERROR(__FILE__, __LINE__);
}

// Common exit for methods that work on one process alone; callers are expected to have tested
// SingleProcess_() first.
template <typename ValueType>
void GlobalMatrix<ValueType>::RefusedOnSeveralProcesses_(const char* name) const
{
    LOG_INFO("GlobalMatrix::" << name << "() is not implemented for more than one process");
    FATAL_ERROR(__FILE__, __LINE__);
}

// Common exit for operations this class does not offer. instead is inserted into the message as it
// stands, so it should read well after "use".
template <typename ValueType>
void GlobalMatrix<ValueType>::Unavailable_(const char* name, const char* instead) const
{
    LOG_INFO("*** error: GlobalMatrix::" << name
                                          << "() is not available on GlobalMatrix class - use "
                                          << instead << " instead");
    FATAL_ERROR(__FILE__, __LINE__);
}

// Gives the matrix a layout of its own and makes pm_ point to it. An existing own layout is
// cleared and reused, so repeated calls do not allocate again; the caller has to fill in the sizes
// afterwards.
template <typename ValueType> void GlobalMatrix<ValueType>::CreateParallelManager_()
{
    if(this->pm_self_ != NULL)
    {
        this->pm_self_->Clear();
    }
    else
    {
        this->pm_self_ = new ParallelManager();
    }
    this->pm_ = this->pm_self_;
}

// Gives a result matrix held by one process a layout to match. The interior has to be in place
// before the call, because the sizes are read from it.
template <typename ValueType>
void GlobalMatrix<ValueType>::SetSingleLayout_(const ParallelManager* source)
{
    // Without a source layout the result has none either: a one-process
    // matrix by the rule, never a layout without a rank.
    if(source == NULL)
    {
        // pm_self_ is kept if there is one: the destructor still deletes it, and
        // CreateParallelManager_() can reuse it.
        this->pm_ = NULL;
        return;
    }
    this->CreateParallelManager_();
    this->pm_self_->SetMPICommunicator(source->comm_);
    // With one process the global and local sizes agree: an interior of 100 rows and 80 columns
    // gives 100 for both row counts and 80 for both column counts.
    this->pm_self_->SetGlobalNrow(this->matrix_interior_.GetM());
    this->pm_self_->SetGlobalNcol(this->matrix_interior_.GetN());
    this->pm_self_->SetLocalNrow(this->matrix_interior_.GetM());
    this->pm_self_->SetLocalNcol(this->matrix_interior_.GetN());
}

// Global row count. Without a layout the interior is the whole matrix, so its own size is the
// answer.
template <typename ValueType> int64_t GlobalMatrix<ValueType>::GetM() const
{
    return this->pm_ != NULL ? this->pm_->GetGlobalNrow() : this->matrix_interior_.GetM();
}

template <typename ValueType> int64_t GlobalMatrix<ValueType>::GetN() const
{
    return this->pm_ != NULL ? this->pm_->GetGlobalNcol() : this->matrix_interior_.GetN();
}

// On several processes this returns the sum stored by the last fill, so no communication happens
// here. On one process the interior is asked directly and the stored sum is not used.
template <typename ValueType> int64_t GlobalMatrix<ValueType>::GetNnz() const
{
    return this->SingleProcess_() ? this->matrix_interior_.GetNnz() : this->nnz_;
}

template <typename ValueType> int64_t GlobalMatrix<ValueType>::GetLocalM() const
{
    return this->matrix_interior_.GetM();
}

template <typename ValueType> int64_t GlobalMatrix<ValueType>::GetLocalN() const
{
    return this->matrix_interior_.GetN();
}

template <typename ValueType> int64_t GlobalMatrix<ValueType>::GetLocalNnz() const
{
    return this->matrix_interior_.GetNnz();
}

template <typename ValueType> int64_t GlobalMatrix<ValueType>::GetGhostM() const
{
    return this->matrix_ghost_.GetM();
}

// The fills size the ghost block with one column per received value, so this is a count of
// received entries and not a global column count.
template <typename ValueType> int64_t GlobalMatrix<ValueType>::GetGhostN() const
{
    return this->matrix_ghost_.GetN();
}

template <typename ValueType> int64_t GlobalMatrix<ValueType>::GetGhostNnz() const
{
    return this->matrix_ghost_.GetNnz();
}

// Reports the interior's format alone. The ghost block has its own, which ConvertTo() sets to COO
// whatever the interior uses.
template <typename ValueType> unsigned int GlobalMatrix<ValueType>::GetFormat() const
{
    return this->matrix_interior_.GetFormat();
}

template <typename ValueType>
const LocalMatrix<ValueType>& GlobalMatrix<ValueType>::GetInterior() const
{
    log_debug(this, "GlobalMatrix::GetInterior() const");

    return this->matrix_interior_;
}

template <typename ValueType>
const LocalMatrix<ValueType>& GlobalMatrix<ValueType>::GetGhost() const
{
    log_debug(this, "GlobalMatrix::GetGhost()");

    return this->matrix_ghost_;
}

// All five objects move together, because is_host_() and is_accel_() assert that they share a
// side. The page-locked boundary arrays stay where they are; Apply() uses them as the host end of
// the exchange.
template <typename ValueType> void GlobalMatrix<ValueType>::MoveToAccelerator()
{
    log_debug(this, "GlobalMatrix::MoveToAccelerator()");

    this->matrix_interior_.MoveToAccelerator();
    this->matrix_ghost_.MoveToAccelerator();
    this->halo_.MoveToAccelerator();
    this->recv_buffer_.MoveToAccelerator();
    this->send_buffer_.MoveToAccelerator();
}

// Has to cover the same five objects as MoveToAccelerator(); leaving one behind would trip the
// assertions in is_host_().
template <typename ValueType> void GlobalMatrix<ValueType>::MoveToHost()
{
    log_debug(this, "GlobalMatrix::MoveToHost()");

    this->matrix_interior_.MoveToHost();
    this->matrix_ghost_.MoveToHost();
    this->halo_.MoveToHost();
    this->recv_buffer_.MoveToHost();
    this->send_buffer_.MoveToHost();
}

// Prints one line of global figures. GetM(), GetN() and GetNnz() use stored values, so no rank has
// to wait for another in order to print.
template <typename ValueType> void GlobalMatrix<ValueType>::Info() const
{
    std::string current;
    if(this->is_host_())
    {
        current = _velquin_host_name[0];
    }
    else
    {
        velquin_assert(this->is_accel_() == true);
        current = _velquin_backend_name_of(this->local_backend_.backend);
    }

    std::ostringstream format;
    format << _matrix_format_names[this->matrix_interior_.GetFormat()];
    // The ghost format is added for a CSR interior alone, as in "CSR(32,32)/COO"; other interiors
    // print just their own name.
    if(this->matrix_interior_.GetFormat() == CSR)
    {
        format << "(" << 32 << "," << 32 << ")"
               << "/" << _matrix_format_names[this->matrix_ghost_.GetFormat()];
    }

    // prec is the size of a whole value, so a complex number of two doubles shows as 128bit. A
    // matrix without a layout reports one subdomain.
    LOG_INFO("GlobalMatrix"
             << " name=" << this->object_name_ << ";"
             << " rows=" << this->GetM() << ";"
             << " cols=" << this->GetN() << ";"
             << " nnz=" << this->GetNnz() << ";"
             << " prec=" << 8 * sizeof(ValueType) << "bit;"
             << " format=" << format.str() << ";"
             << " subdomains=" << (this->pm_ != NULL ? this->pm_->num_procs_ : 1) << ";"
             << " host backend={" << _velquin_host_name[0] << "};"
             << " accelerator backend={" << _velquin_backend_name_of(this->local_backend_.backend)
             << "};"
             << " current=" << current);
}

template <typename ValueType> bool GlobalMatrix<ValueType>::Check() const
{
    log_debug(this, "GlobalMatrix::Check()");

    // Both results are taken before they are combined. Writing the calls directly around && would
    // skip the ghost check whenever the interior fails.
    const bool interior = this->matrix_interior_.Check();
    const bool ghost = this->matrix_ghost_.Check();

    return interior && ghost;
}

// Drops the entries and the exchange buffers but keeps pm_ and the name. SetDataPtrCSR() and
// SetDataPtrCOO() depend on this: they clear first and then read the sizes from the same layout.
template <typename ValueType> void GlobalMatrix<ValueType>::Clear()
{
    log_debug(this, "GlobalMatrix::Clear()");

    this->matrix_interior_.Clear();
    this->matrix_ghost_.Clear();
    this->halo_.Clear();
    this->recv_buffer_.Clear();
    this->send_buffer_.Clear();

    this->nnz_ = 0;

    free_pinned(&this->recv_boundary_);
    free_pinned(&this->send_boundary_);
    // The sizes must be reset along with the arrays, since ensure_pinned() compares new requests
    // with them.
    this->recv_boundary_size_ = 0;
    this->send_boundary_size_ = 0;
}

template <typename ValueType> void GlobalMatrix<ValueType>::Sort()
{
    log_debug(this, "GlobalMatrix::Sort()");

    // Orders the interior block; the ghost block is not touched here.
    this->matrix_interior_.Sort();
}

// The interior answers for the whole matrix. The assertions catch a block or buffer that was moved
// on its own, which would otherwise surface later as a mixed-side product.
template <typename ValueType> bool GlobalMatrix<ValueType>::is_host_() const
{
    velquin_assert(this->matrix_interior_.is_host_() == this->matrix_ghost_.is_host_());
    velquin_assert(this->matrix_interior_.is_host_() == this->halo_.is_host_());
    velquin_assert(this->matrix_interior_.is_host_() == this->recv_buffer_.is_host_());
    velquin_assert(this->matrix_interior_.is_host_() == this->send_buffer_.is_host_());

    return this->matrix_interior_.is_host_();
}

// Same rule as is_host_(), tested with the accelerator query of each part.
template <typename ValueType> bool GlobalMatrix<ValueType>::is_accel_() const
{
    velquin_assert(this->matrix_interior_.is_accel_() == this->matrix_ghost_.is_accel_());
    velquin_assert(this->matrix_interior_.is_accel_() == this->halo_.is_accel_());
    velquin_assert(this->matrix_interior_.is_accel_() == this->recv_buffer_.is_accel_());
    velquin_assert(this->matrix_interior_.is_accel_() == this->send_buffer_.is_accel_());

    return this->matrix_interior_.is_accel_();
}

// Communication pattern, allocation and raw arrays.

namespace
{
// A page-locked array that holds at least n values.
template <typename ValueType> void ensure_pinned(int64_t n, ValueType** ptr, int64_t* size)
{
    // The array grows but does not shrink: with room for 100 values a request for 60 keeps both
    // the array and the recorded size of 100, while a request for 150 replaces it. The size is
    // therefore a capacity, not the count in use.
    if(*ptr != NULL && n <= *size)
    {
        return;
    }
    // The old contents are not carried over; the boundary arrays are refilled in each exchange.
    free_pinned(ptr);
    allocate_pinned(n, ptr);
    *size = *ptr != NULL ? n : 0;
}

// Allocates a vector of n entries; a count of 0 leaves it empty.
template <typename T> void allocate_exactly(LocalVector<T>* vec, const std::string& name, int64_t n)
{
    if(n == 0)
    {
        vec->Clear();
    }
    vec->Allocate(name, n);
}
} // namespace

// Assertion groups shared by the hand-overs; each expression is reported as written.
#define VELQUIN_ASSERT_LEFT_EMPTY(a, b, c)                                                         \
    velquin_assert(*a == NULL);                                                                    \
    velquin_assert(*b == NULL);                                                                    \
    velquin_assert(*c == NULL)
// This expands to several statements, so it must not be the unbraced body of an if. The last
// assertion has no semicolon because the place of use supplies it.
#define VELQUIN_ASSERT_INTERIOR_FILLED()                                                           \
    velquin_assert(this->GetLocalM() > 0);                                                         \
    velquin_assert(this->GetLocalN() > 0);                                                         \
    velquin_assert(this->GetLocalNnz() > 0)
// Requires stored ghost entries, so a matrix whose ghost block is empty cannot pass through the
// methods that use this check.
#define VELQUIN_ASSERT_GHOST_FILLED()                                                              \
    velquin_assert(this->GetGhostM() > 0);                                                         \
    velquin_assert(this->GetGhostN() > 0);                                                         \
    velquin_assert(this->GetGhostNnz() > 0)
// The outer pointers are tested before they are dereferenced, so the order of the two groups
// matters.
#define VELQUIN_ASSERT_ARRAYS_GIVEN(a, b, c)                                                       \
    velquin_assert(a != NULL);                                                                     \
    velquin_assert(b != NULL);                                                                     \
    velquin_assert(c != NULL);                                                                     \
    velquin_assert(*a != NULL);                                                                    \
    velquin_assert(*b != NULL);                                                                    \
    velquin_assert(*c != NULL)

// Prepares the exchange for the current layout and blocks. pm_ must be set and both blocks must be
// in their final state, as their entries are counted at the end. That count is summed over the
// ranks, so all of them have to make the call. It may be repeated: buffers are resized and the
// count is taken afresh.
template <typename ValueType> void GlobalMatrix<ValueType>::InitCommPattern_()
{
    const int nsend = this->pm_->GetNumSenders();
    const int nrecv = this->pm_->GetNumReceivers();

    allocate_exactly(&this->halo_, "Buffer of " + this->object_name_, nsend);
    // The halo lists the positions of the local vector entries that other ranks need, in sending
    // order; Apply() gathers through it.
    this->halo_.CopyFromHostData(this->pm_->GetBoundaryIndex());

    // The two directions can differ in length. A rank that sends 3 values and receives 2 gets a
    // halo and send buffer of 3 entries and a receive buffer of 2.
    allocate_exactly(&this->recv_buffer_, "receive buffer", nrecv);
    allocate_exactly(&this->send_buffer_, "send buffer", nsend);

    ensure_pinned(nrecv, &this->recv_boundary_, &this->recv_boundary_size_);
    ensure_pinned(nsend, &this->send_boundary_, &this->send_boundary_size_);

    // Every fill ends here on every rank: the count of the whole matrix.
    this->nnz_ =
        this->pm_->SumOverRanks_(this->matrix_interior_.GetNnz() + this->matrix_ghost_.GetNnz());
}

// Gives a matrix filled through its interior alone a ghost block of the right shape, with no
// entries. A later hand-over of ghost arrays replaces it.
template <typename ValueType> void GlobalMatrix<ValueType>::InitEmptyGhost_()
{
    // Zero rows means that no ghost block has been set up yet. One that already has rows is kept,
    // so setting the interior after the ghost does not discard it.
    if(this->matrix_ghost_.GetM() == 0)
    {
        this->matrix_ghost_.AllocateCSR("Ghost of " + this->object_name_, 0,
                                        this->pm_->GetLocalNrow(), this->pm_->GetNumReceivers());
        this->matrix_ghost_.ConvertTo(COO, 1);
    }
}

// Switches to another layout and rebuilds the exchange for it. The blocks are not reshaped, so
// their sizes have to suit the new layout. pm is borrowed and must outlive its use here; an own
// layout in pm_self_ stays allocated until the destructor.
template <typename ValueType>
void GlobalMatrix<ValueType>::SetParallelManager(const ParallelManager& pm)
{
    log_debug(this, "GlobalMatrix::SetParallelManager()", (const void*)&pm);

    velquin_assert(pm.Status() == true);

    this->pm_ = &pm;

    this->InitCommPattern_();
}

// Creates both blocks in CSR form. The interior needs at least one entry, while a rank without
// outside neighbours may pass 0 for the ghost.
template <typename ValueType>
void GlobalMatrix<ValueType>::AllocateCSR(const std::string& name, int64_t local_nnz,
                                          int64_t ghost_nnz)
{
    log_debug(this, "GlobalMatrix::AllocateCSR()", name, local_nnz, ghost_nnz);

    velquin_assert(this->pm_ != NULL);
    velquin_assert(local_nnz > 0);
    velquin_assert(ghost_nnz >= 0);

    this->object_name_ = name;

    // Both blocks have the local row count and differ in columns. With 4 local rows, 4 local
    // columns and 2 received values the interior is 4 by 4 and the ghost 4 by 2.
    this->matrix_interior_.AllocateCSR("Interior of " + name, local_nnz, this->pm_->GetLocalNrow(),
                                       this->pm_->GetLocalNcol());
    this->matrix_ghost_.AllocateCSR("Ghost of " + name, ghost_nnz, this->pm_->GetLocalNrow(),
                                    this->pm_->GetNumReceivers());

    // Runs after both allocations, because it counts the entries of both blocks. The sum makes
    // this method collective.
    this->InitCommPattern_();
}

// COO counterpart of AllocateCSR(), with the same shapes, the same limits on the counts and the
// same closing collective step.
template <typename ValueType>
void GlobalMatrix<ValueType>::AllocateCOO(const std::string& name, int64_t local_nnz,
                                          int64_t ghost_nnz)
{
    log_debug(this, "GlobalMatrix::AllocateCOO()", name, local_nnz, ghost_nnz);

    velquin_assert(this->pm_ != NULL);
    velquin_assert(local_nnz > 0);
    velquin_assert(ghost_nnz >= 0);

    this->object_name_ = name;

    this->matrix_interior_.AllocateCOO("Interior of " + name, local_nnz, this->pm_->GetLocalNrow(),
                                       this->pm_->GetLocalNcol());
    this->matrix_ghost_.AllocateCOO("Ghost of " + name, ghost_nnz, this->pm_->GetLocalNrow(),
                                    this->pm_->GetNumReceivers());

    this->InitCommPattern_();
}

// Adopts the caller's CSR arrays for both blocks. Either block may have no entries, but its row
// offsets are still required, since CSR describes empty rows through them too. Ghost column
// numbers index the received values, not global columns.
template <typename ValueType>
void GlobalMatrix<ValueType>::SetDataPtrCSR(int32_t** local_row_offset, int** local_col,
                                            ValueType** local_val, int32_t** ghost_row_offset,
                                            int** ghost_col, ValueType** ghost_val,
                                            std::string name, int64_t local_nnz, int64_t ghost_nnz)
{
    log_debug(this, "GlobalMatrix::SetDataPtrCSR()", local_row_offset, local_col, local_val,
              ghost_row_offset, ghost_col, ghost_val, name, local_nnz, ghost_nnz);

    velquin_assert(local_row_offset != NULL);
    velquin_assert(local_col != NULL);
    velquin_assert(local_val != NULL);
    velquin_assert(ghost_row_offset != NULL);
    velquin_assert(ghost_col != NULL);
    velquin_assert(ghost_val != NULL);
    velquin_assert(*local_row_offset != NULL);
    velquin_assert(*ghost_row_offset != NULL);
    velquin_assert(local_nnz >= 0);
    velquin_assert(ghost_nnz >= 0);

    // Columns and values are demanded just for a block that has entries; with a count of 0 they
    // may be null.
    if(local_nnz > 0)
    {
        velquin_assert(*local_col != NULL);
        velquin_assert(*local_val != NULL);
    }
    if(ghost_nnz > 0)
    {
        velquin_assert(*ghost_col != NULL);
        velquin_assert(*ghost_val != NULL);
    }

    // Columns and values must be missing together. A null column array is accepted with 0 entries
    // and a null value array, but not beside an allocated value array; the next three tests apply
    // the same rule from the other sides.
    if(*local_col == NULL)
    {
        velquin_assert(local_nnz == 0);
        velquin_assert(*local_val == NULL);
    }
    if(*local_val == NULL)
    {
        velquin_assert(local_nnz == 0);
        velquin_assert(*local_col == NULL);
    }
    if(*ghost_col == NULL)
    {
        velquin_assert(ghost_nnz == 0);
        velquin_assert(*ghost_val == NULL);
    }
    if(*ghost_val == NULL)
    {
        velquin_assert(ghost_nnz == 0);
        velquin_assert(*ghost_col == NULL);
    }

    velquin_assert(this->pm_ != NULL);

    // Drops the previous blocks and buffers before the new arrays are taken over. pm_ survives
    // this and supplies the sizes below.
    this->Clear();

    this->object_name_ = name;

    this->matrix_interior_.SetDataPtrCSR(local_row_offset, local_col, local_val,
                                         "Interior of " + name, local_nnz,
                                         this->pm_->GetLocalNrow(), this->pm_->GetLocalNcol());
    this->matrix_ghost_.SetDataPtrCSR(ghost_row_offset, ghost_col, ghost_val, "Ghost of " + name,
                                      ghost_nnz, this->pm_->GetLocalNrow(),
                                      this->pm_->GetNumReceivers());
    // Brings the ghost block to COO, the format ConvertTo() also gives it, before the entries are
    // counted.
    this->matrix_ghost_.ConvertTo(COO, 1);

    this->InitCommPattern_();
}

// COO counterpart of SetDataPtrCSR() with stricter input: all six arrays must exist and both
// counts must be above 0. A rank without ghost entries can use SetLocalDataPtrCOO() instead.
template <typename ValueType>
void GlobalMatrix<ValueType>::SetDataPtrCOO(int** local_row, int** local_col, ValueType** local_val,
                                            int** ghost_row, int** ghost_col, ValueType** ghost_val,
                                            std::string name, int64_t local_nnz, int64_t ghost_nnz)
{
    log_debug(this, "GlobalMatrix::SetDataPtrCOO()", local_row, local_col, local_val, ghost_row,
              ghost_col, ghost_val, name, local_nnz, ghost_nnz);

    velquin_assert(local_row != NULL);
    velquin_assert(local_col != NULL);
    velquin_assert(local_val != NULL);
    velquin_assert(ghost_row != NULL);
    velquin_assert(ghost_col != NULL);
    velquin_assert(ghost_val != NULL);
    velquin_assert(*local_row != NULL);
    velquin_assert(*local_col != NULL);
    velquin_assert(*local_val != NULL);
    velquin_assert(local_nnz > 0);
    velquin_assert(*ghost_row != NULL);
    velquin_assert(*ghost_col != NULL);
    velquin_assert(*ghost_val != NULL);
    velquin_assert(ghost_nnz > 0);
    velquin_assert(this->pm_ != NULL);

    // Comes after the assertions, so the old matrix is not dropped before the arguments have been
    // tested.
    this->Clear();

    this->object_name_ = name;

    this->matrix_interior_.SetDataPtrCOO(local_row, local_col, local_val, "Interior of " + name,
                                         local_nnz, this->pm_->GetLocalNrow(),
                                         this->pm_->GetLocalNcol());
    this->matrix_ghost_.SetDataPtrCOO(ghost_row, ghost_col, ghost_val, "Ghost of " + name,
                                      ghost_nnz, this->pm_->GetLocalNrow(),
                                      this->pm_->GetNumReceivers());

    this->InitCommPattern_();
}

// Adopts arrays for the interior alone. An existing ghost block stays, so the interior and ghost
// can be handed over in two calls; each of them ends in the collective setup and leaves a fresh
// total.
template <typename ValueType>
void GlobalMatrix<ValueType>::SetLocalDataPtrCSR(int32_t** row_offset, int** col, ValueType** val,
                                                 std::string name, int64_t nnz)
{
    log_debug(this, "GlobalMatrix::SetLocalDataPtrCSR()", row_offset, col, val, name, nnz);

    VELQUIN_ASSERT_ARRAYS_GIVEN(row_offset, col, val);
    velquin_assert(nnz > 0);
    velquin_assert(this->pm_ != NULL);

    this->object_name_ = name;

    this->matrix_interior_.SetDataPtrCSR(row_offset, col, val, "Interior of " + name, nnz,
                                         this->pm_->GetLocalNrow(), this->pm_->GetLocalNcol());

    // The ghost shape must exist before the setup, and Apply() needs it even when no values are
    // received.
    this->InitEmptyGhost_();
    this->InitCommPattern_();
}

// Same steps as SetLocalDataPtrCSR() for row and column index arrays; the entry count must be
// above 0 here too.
template <typename ValueType>
void GlobalMatrix<ValueType>::SetLocalDataPtrCOO(int** row, int** col, ValueType** val,
                                                 std::string name, int64_t nnz)
{
    log_debug(this, "GlobalMatrix::SetLocalDataPtrCOO()", row, col, val, name, nnz);

    VELQUIN_ASSERT_ARRAYS_GIVEN(row, col, val);
    velquin_assert(nnz > 0);
    velquin_assert(this->pm_ != NULL);

    this->object_name_ = name;

    this->matrix_interior_.SetDataPtrCOO(row, col, val, "Interior of " + name, nnz,
                                         this->pm_->GetLocalNrow(), this->pm_->GetLocalNcol());

    this->InitEmptyGhost_();
    this->InitCommPattern_();
}

// Adopts arrays for the ghost block and leaves the interior as it is. Column numbers run over the
// received values, so with 2 receivers they lie in 0 to 1.
template <typename ValueType>
void GlobalMatrix<ValueType>::SetGhostDataPtrCSR(int32_t** row_offset, int** col, ValueType** val,
                                                 std::string name, int64_t nnz)
{
    log_debug(this, "GlobalMatrix::SetGhostDataPtrCSR()", row_offset, col, val, name, nnz);

    velquin_assert(nnz >= 0);
    velquin_assert(row_offset != NULL);
    velquin_assert(*row_offset != NULL);
    // Without entries just the row offsets are needed; col and val are not examined.
    if(nnz > 0)
    {
        velquin_assert(col != NULL);
        velquin_assert(val != NULL);
        velquin_assert(*col != NULL);
        velquin_assert(*val != NULL);
    }
    velquin_assert(this->pm_ != NULL);

    // The name labels the ghost block and does not replace the matrix's own name, unlike in the
    // interior hand-over.
    this->matrix_ghost_.SetDataPtrCSR(row_offset, col, val, "Ghost of " + name, nnz,
                                      this->pm_->GetLocalNrow(), this->pm_->GetNumReceivers());
    this->matrix_ghost_.ConvertTo(COO, 1);

    this->InitCommPattern_();
}

// COO counterpart of SetGhostDataPtrCSR(). An empty ghost block is not accepted here: nnz must be
// above 0 and all three arrays must be present.
template <typename ValueType>
void GlobalMatrix<ValueType>::SetGhostDataPtrCOO(int** row, int** col, ValueType** val,
                                                 std::string name, int64_t nnz)
{
    log_debug(this, "GlobalMatrix::SetGhostDataPtrCOO()", row, col, val, name, nnz);

    VELQUIN_ASSERT_ARRAYS_GIVEN(row, col, val);
    velquin_assert(nnz > 0);
    velquin_assert(this->pm_ != NULL);

    this->matrix_ghost_.SetDataPtrCOO(row, col, val, "Ghost of " + name, nnz,
                                      this->pm_->GetLocalNrow(), this->pm_->GetNumReceivers());
    // The caller's triplets may come in any order, so they are sorted after the hand-over.
    this->matrix_ghost_.Sort();

    this->InitCommPattern_();
}

// Hands both blocks back as CSR arrays, which then belong to the caller. Both must have entries;
// with an empty ghost block LeaveLocalDataPtrCSR() is the way to get the interior out.
template <typename ValueType>
void GlobalMatrix<ValueType>::LeaveDataPtrCSR(int32_t** local_row_offset, int** local_col,
                                              ValueType** local_val, int32_t** ghost_row_offset,
                                              int** ghost_col, ValueType** ghost_val)
{
    log_debug(this, "GlobalMatrix::LeaveDataPtrCSR()", local_row_offset, local_col, local_val,
              ghost_row_offset, ghost_col, ghost_val);

    // The targets must start as null, so a pointer that still holds an array is not overwritten
    // and lost.
    VELQUIN_ASSERT_LEFT_EMPTY(local_row_offset, local_col, local_val);
    VELQUIN_ASSERT_LEFT_EMPTY(ghost_row_offset, ghost_col, ghost_val);
    VELQUIN_ASSERT_INTERIOR_FILLED();
    VELQUIN_ASSERT_GHOST_FILLED();

    this->matrix_interior_.LeaveDataPtrCSR(local_row_offset, local_col, local_val);
    this->matrix_ghost_.LeaveDataPtrCSR(ghost_row_offset, ghost_col, ghost_val);

    // The stored total no longer describes anything held here. The layout and exchange buffers
    // stay, ready for another fill.
    this->nnz_ = 0;
}

// Same contract as LeaveDataPtrCSR(), with row indices in place of row offsets.
template <typename ValueType>
void GlobalMatrix<ValueType>::LeaveDataPtrCOO(int** local_row, int** local_col,
                                              ValueType** local_val, int** ghost_row,
                                              int** ghost_col, ValueType** ghost_val)
{
    log_debug(this, "GlobalMatrix::LeaveDataPtrCOO()", local_row, local_col, local_val, ghost_row,
              ghost_col, ghost_val);

    VELQUIN_ASSERT_LEFT_EMPTY(local_row, local_col, local_val);
    VELQUIN_ASSERT_LEFT_EMPTY(ghost_row, ghost_col, ghost_val);
    VELQUIN_ASSERT_INTERIOR_FILLED();
    VELQUIN_ASSERT_GHOST_FILLED();

    this->matrix_interior_.LeaveDataPtrCOO(local_row, local_col, local_val);
    this->matrix_ghost_.LeaveDataPtrCOO(ghost_row, ghost_col, ghost_val);

    this->nnz_ = 0;
}

// Gives away the interior alone, without looking at the ghost block, which remains in the matrix.
template <typename ValueType>
void GlobalMatrix<ValueType>::LeaveLocalDataPtrCSR(int32_t** row_offset, int** col, ValueType** val)
{
    log_debug(this, "GlobalMatrix::LeaveLocalDataPtrCSR()", row_offset, col, val);

    VELQUIN_ASSERT_LEFT_EMPTY(row_offset, col, val);
    VELQUIN_ASSERT_INTERIOR_FILLED();

    this->matrix_interior_.LeaveDataPtrCSR(row_offset, col, val);

    // Reset although ghost entries may remain, because the old total included the interior. The
    // next fill sums it again.
    this->nnz_ = 0;
}

// COO form of LeaveLocalDataPtrCSR(); the targets must be null and the interior must have entries.
template <typename ValueType>
void GlobalMatrix<ValueType>::LeaveLocalDataPtrCOO(int** row, int** col, ValueType** val)
{
    log_debug(this, "GlobalMatrix::LeaveLocalDataPtrCOO()", row, col, val);

    VELQUIN_ASSERT_LEFT_EMPTY(row, col, val);
    VELQUIN_ASSERT_INTERIOR_FILLED();

    this->matrix_interior_.LeaveDataPtrCOO(row, col, val);

    this->nnz_ = 0;
}

// Gives away the ghost block alone; the interior stays usable through GetInterior(), but the
// stored total is reset.
template <typename ValueType>
void GlobalMatrix<ValueType>::LeaveGhostDataPtrCSR(int32_t** row_offset, int** col, ValueType** val)
{
    log_debug(this, "GlobalMatrix::LeaveGhostDataPtrCSR()", row_offset, col, val);

    VELQUIN_ASSERT_LEFT_EMPTY(row_offset, col, val);
    VELQUIN_ASSERT_GHOST_FILLED();

    this->matrix_ghost_.LeaveDataPtrCSR(row_offset, col, val);

    this->nnz_ = 0;
}

// COO form of LeaveGhostDataPtrCSR(), with the same conditions on the targets and the block.
template <typename ValueType>
void GlobalMatrix<ValueType>::LeaveGhostDataPtrCOO(int** row, int** col, ValueType** val)
{
    log_debug(this, "GlobalMatrix::LeaveGhostDataPtrCOO()", row, col, val);

    VELQUIN_ASSERT_LEFT_EMPTY(row, col, val);
    VELQUIN_ASSERT_GHOST_FILLED();

    this->matrix_ghost_.LeaveDataPtrCOO(row, col, val);

    this->nnz_ = 0;
}

// Copies and conversions.

template <typename ValueType>
void GlobalMatrix<ValueType>::CloneFrom(const GlobalMatrix<ValueType>& src)
{
    log_debug(this, "GlobalMatrix::CloneFrom()", (const void*)&src);

    FATAL_ERROR(__FILE__, __LINE__);
}

// Copies the entries of both blocks and shares the source's layout. Both source blocks must have
// entries, and the target must already have its boundary arrays, which means that an earlier fill
// or SetParallelManager() has run on it.
template <typename ValueType>
void GlobalMatrix<ValueType>::CopyFrom(const GlobalMatrix<ValueType>& src)
{
    log_debug(this, "GlobalMatrix::CopyFrom()", (const void*)&src);

    velquin_assert(this != &src);
    velquin_assert(src.GetLocalNnz() != 0);
    velquin_assert(src.GetGhostNnz() != 0);
    velquin_assert(this->recv_boundary_ != NULL);
    velquin_assert(this->send_boundary_ != NULL);

    // The blocks are copied before the exchange is set up, since the setup counts their entries.
    this->matrix_interior_.CopyFrom(src.GetInterior());
    this->matrix_ghost_.CopyFrom(src.GetGhost());

    this->object_name_ = "Copy from " + src.object_name_;
    // Just the pointer is taken: the layout still belongs to the source or to its caller and has
    // to stay alive as long as this matrix uses it.
    this->pm_ = src.pm_;

    // The copy exchanges along the source's layout: its buffers follow it.
    this->InitCommPattern_();

    // Replaces the total just summed with the one the source had stored.
    this->nnz_ = src.nnz_;
}

// The requested format applies to the interior, where most of the work is expected to pay off from
// it. The ghost block goes to COO in each case, and blockdim does not reach it.
template <typename ValueType>
void GlobalMatrix<ValueType>::ConvertTo(unsigned int matrix_format, int blockdim)
{
    log_debug(this, "GlobalMatrix::ConverTo()", matrix_format, blockdim);

    this->matrix_interior_.ConvertTo(matrix_format, blockdim);
    this->matrix_ghost_.ConvertTo(COO, 1);
}

template <typename ValueType> void GlobalMatrix<ValueType>::ConvertToCSR()
{
    this->ConvertTo(CSR, 1);
}

template <typename ValueType> void GlobalMatrix<ValueType>::ConvertToMCSR()
{
    this->ConvertTo(MCSR, 1);
}

// The one shortcut that passes a block size on; the others use 1.
template <typename ValueType> void GlobalMatrix<ValueType>::ConvertToBCSR(int blockdim)
{
    this->ConvertTo(BCSR, blockdim);
}

template <typename ValueType> void GlobalMatrix<ValueType>::ConvertToCOO()
{
    this->ConvertTo(COO, 1);
}

template <typename ValueType> void GlobalMatrix<ValueType>::ConvertToDIA()
{
    this->ConvertTo(DIA, 1);
}

template <typename ValueType> void GlobalMatrix<ValueType>::ConvertToELL()
{
    this->ConvertTo(ELL, 1);
}

template <typename ValueType> void GlobalMatrix<ValueType>::ConvertToHYB()
{
    this->ConvertTo(HYB, 1);
}

template <typename ValueType> void GlobalMatrix<ValueType>::ConvertToDENSE()
{
    this->ConvertTo(DENSE, 1);
}

// Product, diagonal and scaling.

template <typename ValueType>
void GlobalMatrix<ValueType>::Apply(const GlobalVector<ValueType>& in,
                                    GlobalVector<ValueType>* out) const
{
    log_debug(this, "GlobalMatrix::Apply()", (const void*)&in, out);

    velquin_assert(out != NULL);
    velquin_assert(&in != out);

    // Without a layout there are no neighbours and no buffers in play, so the interior product is
    // the whole result.
    if(this->pm_ == NULL)
    {
        this->matrix_interior_.Apply(in.vector_interior_, &out->vector_interior_);
        return;
    }

    // Sizes are compared globally, while the products below work on the local parts.
    velquin_assert(this->GetM() == out->GetSize());
    velquin_assert(this->GetN() == in.GetSize());
    velquin_assert(this->is_host_() == in.is_host_());
    velquin_assert(this->is_host_() == out->is_host_());
    velquin_assert(this->is_host_() == this->halo_.is_host_());
    velquin_assert(this->is_host_() == this->recv_buffer_.is_host_());
    velquin_assert(this->is_host_() == this->send_buffer_.is_host_());

    const int nsend = this->pm_->GetNumSenders();
    const int nrecv = this->pm_->GetNumReceivers();

    // The buffers are working space of a logically constant product.
    LocalVector<ValueType>& send_buffer = const_cast<LocalVector<ValueType>&>(this->send_buffer_);
    // The const_cast lets a const method write its buffers. They are shared state all the same, so
    // two products with one matrix must not run at the same time.
    LocalVector<ValueType>& recv_buffer = const_cast<LocalVector<ValueType>&>(this->recv_buffer_);

    // Gathers what the neighbours need: with local values 5, 6, 7, 8 and halo positions 0 and 3
    // the send buffer becomes 5, 8.
    in.vector_interior_.GetIndexValues(this->halo_, &send_buffer);

    // The gather has to be finished before the send buffer is read below, hence the
    // synchronisation ahead of the switch to ghost mode.
    _velquin_sync_default();
    _velquin_compute_ghost();

    // On the host the send buffer's own array is lent to the exchange.
    const bool host = this->is_host_();
    ValueType* send_array = NULL;
    if(host)
    {
        // Takes the array out of the vector without a copy. The send buffer is empty until
        // SetDataPtr() returns the array after the exchange.
        send_buffer.LeaveDataPtr(&send_array);
    }
    else
    {
        // On the accelerator the values are first brought into the page-locked array, which the
        // exchange then reads. With nothing to send the copy is skipped.
        if(nsend > 0)
        {
            send_buffer.GetContinuousValues(0, nsend, this->send_boundary_);
        }
        send_array = this->send_boundary_;
    }

    _velquin_compute_interior();
    // Writes the result vector from scratch, so it has to run before the ghost part is added.
    this->matrix_interior_.Apply(in.vector_interior_, &out->vector_interior_);

    // The copy into send_boundary_ was issued in ghost mode and must be complete before the
    // exchange reads that array.
    _velquin_sync_ghost();

    this->pm_->CommunicateAsync_(send_array, this->recv_boundary_);
    // Waits for the exchange to end. Until then neither may the lent send array be given back nor
    // the received values be read.
    this->pm_->CommunicateSync_();

    if(host)
    {
        // Restores the send buffer with its old length, so the next product can gather into it
        // again.
        send_buffer.SetDataPtr(&send_array, "send buffer", nsend);
    }

    _velquin_compute_ghost();
    // Places the received values in the vector that the ghost columns index: ghost column 1
    // multiplies the second received value.
    recv_buffer.SetContinuousValues(0, nrecv, this->recv_boundary_);

    _velquin_compute_default();
    // Adds the ghost share to the interior result. For a row with interior result 10 and one ghost
    // entry 2 that meets a received 3, the final value is 10 + 2 * 3 = 16.
    this->matrix_ghost_.ApplyAdd(recv_buffer, static_cast<ValueType>(1), &out->vector_interior_);
}

template <typename ValueType>
void GlobalMatrix<ValueType>::ApplyAdd(const GlobalVector<ValueType>& in, ValueType scalar,
                                       GlobalVector<ValueType>* out) const
{
    log_debug(this, "GlobalMatrix::ApplyAdd()", (const void*)&in, scalar, out);

    velquin_assert(out != NULL);
    velquin_assert(&in != out);
    velquin_assert(this->GetM() == out->GetSize());
    velquin_assert(this->GetN() == in.GetSize());
    velquin_assert(this->is_host_() == in.is_host_());
    velquin_assert(this->is_host_() == out->is_host_());

    FATAL_ERROR(__FILE__, __LINE__);
}

// Works on the interior alone and needs no communication: with rows and columns split alike, a
// diagonal entry's column belongs to the same rank as its row.
template <typename ValueType>
void GlobalMatrix<ValueType>::ExtractDiagonal(GlobalVector<ValueType>* vec_diag) const
{
    log_debug(this, "GlobalMatrix::ExtractDiagonal()", vec_diag);

    velquin_assert(vec_diag != NULL);

    this->matrix_interior_.ExtractDiagonal(&vec_diag->vector_interior_);
}

// Same reasoning as ExtractDiagonal(), and likewise purely local.
template <typename ValueType>
void GlobalMatrix<ValueType>::ExtractInverseDiagonal(GlobalVector<ValueType>* vec_inv_diag) const
{
    log_debug(this, "GlobalMatrix::ExtractInverseDiagonal()", vec_inv_diag);

    velquin_assert(vec_inv_diag != NULL);

    this->matrix_interior_.ExtractInverseDiagonal(&vec_inv_diag->vector_interior_);
}

template <typename ValueType> void GlobalMatrix<ValueType>::Scale(ValueType alpha)
{
    log_debug(this, "GlobalMatrix::Scale()", alpha);

    // Both blocks must be scaled by the same factor, or the rows would mix old and new values. The
    // entry count does not change, so nnz_ stays valid.
    this->matrix_interior_.Scale(alpha);
    this->matrix_ghost_.Scale(alpha);
}

// Files.

template <typename ValueType>
template <typename Read>
void GlobalMatrix<ValueType>::ReadFile_(const std::string& filename, Read read)
{
    // The layout must be set before reading, because the rank selects the files and the closing
    // setup needs the exchange pattern.
    velquin_assert(this->pm_ != NULL);
    velquin_assert(this->pm_->Status() == true);

    std::vector<std::string> names;
    std::string bad;
    // The head file lists two names per rank, interior first. Rank 3 starts at entry 2 * 3 = 6 and
    // takes entries 6 and 7. The cast widens the rank before it is multiplied.
    if(!read_head_file(filename, 2 * static_cast<int64_t>(this->pm_->rank_), 2, &names, &bad))
    {
        LOG_INFO("Cannot open GlobalMatrix file [read]: " << bad);
        FATAL_ERROR(__FILE__, __LINE__);
    }

    // The caller's function reads both blocks in its own file format; the steps around it are
    // common to all formats.
    read(names[0], names[1]);

    // Whatever format the reader produced, the ghost block ends up in COO before the setup counts
    // its entries.
    this->matrix_ghost_.ConvertToCOO();

    this->object_name_ = filename;

    this->InitCommPattern_();
}

template <typename ValueType>
template <typename Write>
void GlobalMatrix<ValueType>::WriteFile_(const std::string& filename, Write write) const
{
    velquin_assert(this->pm_ != NULL);

    // Checked on all ranks before anything is written, since the name goes into the head file as
    // part of the block names.
    require_listable_name(filename, "GlobalMatrix");

    // One rank writes the shared head file, so the ranks do not overwrite each other's copy.
    if(this->pm_->rank_ == 0)
    {
        // The suffixes are in the order interior, ghost, which is the order ReadFile_() relies on,
        // and must agree with the names built below.
        if(!write_head_file(filename, this->pm_->num_procs_, {".interior.rank.", ".ghost.rank."}))
        {
            LOG_INFO("Cannot open GlobalMatrix file [write]: " << filename);
            FATAL_ERROR(__FILE__, __LINE__);
        }
    }

    // Rank 2 writing "A" produces "A.interior.rank.2" and "A.ghost.rank.2".
    const std::string rank = std::to_string(this->pm_->rank_);
    write(filename + ".interior.rank." + rank, filename + ".ghost.rank." + rank);
}

template <typename ValueType> void GlobalMatrix<ValueType>::ReadFileMTX(const std::string& filename)
{
    log_debug(this, "GlobalMatrix::ReadFileMTX()", filename);

    // The function given here runs inside ReadFile_() before it returns, so capturing this is
    // enough.
    this->ReadFile_(filename,
                    [this](const std::string& interior, const std::string& ghost)
                    {
                        this->matrix_interior_.ReadFileMTX(interior);
                        this->matrix_ghost_.ReadFileMTX(ghost);
                    });
}

template <typename ValueType> void GlobalMatrix<ValueType>::ReadFileCSR(const std::string& filename)
{
    log_debug(this, "GlobalMatrix::ReadFileCSR()", filename);

    this->ReadFile_(filename,
                    [this](const std::string& interior, const std::string& ghost)
                    {
                        this->matrix_interior_.ReadFileCSR(interior);
                        this->matrix_ghost_.ReadFileCSR(ghost);
                    });
}

template <typename ValueType>
void GlobalMatrix<ValueType>::ReadFileLXIO(const std::string& filename,
                                           bool maintain_initial_format)
{
    log_debug(this, "GlobalMatrix::ReadFileLXIO()", filename);

    // The choice to keep the stored format is passed to the interior alone. The ghost block is
    // read with false and converted to COO afterwards in any case.
    this->ReadFile_(
        filename,
        [this, maintain_initial_format](const std::string& interior, const std::string& ghost)
        {
            this->matrix_interior_.ReadFileLXIO(interior, maintain_initial_format);
            this->matrix_ghost_.ReadFileLXIO(ghost, false);
        });
}

template <typename ValueType>
void GlobalMatrix<ValueType>::WriteFileMTX(const std::string& filename) const
{
    log_debug(this, "GlobalMatrix::WriteFileMTX()", filename);

    // Each rank writes its two blocks with their local numbering, so the set of files is meant to
    // be read back under a matching layout.
    this->WriteFile_(filename,
                     [this](const std::string& interior, const std::string& ghost)
                     {
                         this->matrix_interior_.WriteFileMTX(interior);
                         this->matrix_ghost_.WriteFileMTX(ghost);
                     });
}

template <typename ValueType>
void GlobalMatrix<ValueType>::WriteFileCSR(const std::string& filename) const
{
    log_debug(this, "GlobalMatrix::WriteFileCSR()", filename);

    this->WriteFile_(filename,
                     [this](const std::string& interior, const std::string& ghost)
                     {
                         this->matrix_interior_.WriteFileCSR(interior);
                         this->matrix_ghost_.WriteFileCSR(ghost);
                     });
}

template <typename ValueType>
void GlobalMatrix<ValueType>::WriteFileLXIO(const std::string& filename) const
{
    log_debug(this, "GlobalMatrix::WriteFileLXIO()", filename);

    this->WriteFile_(filename,
                     [this](const std::string& interior, const std::string& ghost)
                     {
                         this->matrix_interior_.WriteFileLXIO(interior);
                         this->matrix_ghost_.WriteFileLXIO(ghost);
                     });
}

// Greedy aggregation has no distributed form: one process only.
template <typename ValueType>
void GlobalMatrix<ValueType>::AMGGreedyAggregate(ValueType eps, LocalVector<bool>* connections,
                                                 LocalVector<int64_t>* aggregates,
                                                 LocalVector<int64_t>* aggregate_root_nodes) const
{
    VELQUIN_GLOBAL_AGGREGATION_OPENING("AMGGreedyAggregate");

    // The refusal comes before any work, and the message points to the aggregation that does run
    // on several processes.
    if(!this->SingleProcess_())
    {
        LOG_INFO("*** error: GlobalMatrix::AMGGreedyAggregate() is not available on GlobalMatrix "
                 "class - use PMIS aggregation instead");
        FATAL_ERROR(__FILE__, __LINE__);
    }

    // On one process the interior is the whole matrix, so the local algorithm gives the complete
    // answer and fills the caller's vectors directly.
    this->matrix_interior_.AMGGreedyAggregate(eps, connections, aggregates, aggregate_root_nodes);
}

#undef VELQUIN_ASSERT_LEFT_EMPTY
#undef VELQUIN_ASSERT_INTERIOR_FILLED
#undef VELQUIN_ASSERT_GHOST_FILLED
#undef VELQUIN_ASSERT_ARRAYS_GIVEN

// The class is built for the floating-point types of this list alone, unlike BaseVelquin, which
// covers the wider one.
#define VELQUIN_INSTANTIATE_GLOBAL_MATRIX(T) template class GlobalMatrix<T>;
VELQUIN_FOR_FLOAT_TYPES(VELQUIN_INSTANTIATE_GLOBAL_MATRIX)
#undef VELQUIN_INSTANTIATE_GLOBAL_MATRIX
} // namespace velquin
