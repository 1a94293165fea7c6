/*
 * Keeps how a distributed matrix or vector is split over ranks and moves data between them. The
 * pattern pairs neighbour ranks with offsets: the send side cuts the packed boundary values into
 * one segment per neighbour, the receive side cuts the ghost slots likewise. An exchange has an
 * Async half that sends and queues receives in pending_, and a Sync half that completes them.
 * Offsets and the ghost map are fetched by such exchanges on first use and cached until Clear().
 * The pattern comes from setters, from a list of ghost columns, or from a layout file, and
 * SetMPICommunicator() has to come first.
 */
#include "base/parallel_manager.hpp"
#include "base/head_file.hpp"
#include "base/parallel_transport.hpp"
#include "utils/allocate_free.hpp"
#include "utils/def.hpp"
#include "utils/log.hpp"
#include "utils/types.hpp"

#include <complex>
#include <fstream>
#include <limits>
#include <utility>

namespace velquin
{
namespace
{
// One tag per kind of message, so that a message never completes another
// exchange's receive.
enum Tag
{
    tag_row_count = 1,
    tag_col_count,
    tag_forward,
    tag_inverse,
    tag_csr_col,
    tag_csr_val,
    tag_inverse_csr_col,
    tag_inverse_csr_val,
    tag_counts,
    tag_sum
};

// The bound transports, by communicator handle.
std::vector<std::pair<const void*, ParallelTransport*>>& transports()
{
    // A function-local static is built on the first call, so a transport can be bound even while
    // other static objects are still being constructed. The table stores plain pointers and
    // deletes none of them; whoever binds a transport keeps it alive.
    static std::vector<std::pair<const void*, ParallelTransport*>> table;
    return table;
}

const char* const separator_line = "%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%";
} // namespace

// Removing an earlier entry first keeps at most one transport per handle, so binding again
// replaces the old one. A manager looks the table up only in SetMPICommunicator(), so a later
// change here does not reach managers that already hold a transport.
void ParallelManager::BindTransport_(const void* comm, ParallelTransport* transport)
{
    UnbindTransport_(comm);
    transports().emplace_back(comm, transport);
}

void ParallelManager::UnbindTransport_(const void* comm)
{
    auto& table = transports();
    for(size_t i = 0; i < table.size(); ++i)
    {
        if(table[i].first == comm)
        {
            table.erase(table.begin() + static_cast<std::ptrdiff_t>(i));
            // Stopping at the first match is enough because BindTransport_() never leaves two
            // entries for one handle. An unknown handle falls through without effect.
            return;
        }
    }
}

ParallelTransport* ParallelManager::TransportOf_(const void* comm)
{
    for(const auto& entry : transports())
    {
        if(entry.first == comm)
        {
            return entry.second;
        }
    }
    return NULL;
}

// Rank and process count start at -1, which makes Status() false until SetMPICommunicator() has
// found a transport. The sizes start at 0, so an empty pattern counts as valid from then on.
ParallelManager::ParallelManager()
    : comm_(NULL), rank_(-1), num_procs_(-1), global_nrow_(0), global_ncol_(0), local_nrow_(0),
      local_ncol_(0), recv_index_size_(0), send_index_size_(0), nrecv_(0), nsend_(0), recvs_(NULL),
      sends_(NULL), recv_offset_index_(NULL), send_offset_index_(NULL), boundary_index_(NULL),
      boundary_buffer_(NULL), global_offset_(false), global_row_offset_(NULL),
      global_col_offset_(NULL), ghost_to_global_map_(false), ghost_mapping_(NULL), async_send_(0),
      async_recv_(0), recv_event_(NULL), send_event_(NULL), transport_(NULL)
{
}

// Clear() keeps the two offset arrays, because their length depends on the process count and not
// on the layout, so they are released here.
ParallelManager::~ParallelManager()
{
    this->Clear();
    free_host(&this->global_row_offset_);
    free_host(&this->global_col_offset_);
}

// Drops the layout and both cache flags but keeps the communicator, rank, transport and offset
// arrays, so a new layout can be set straight away. With global_offset_ false, the next range
// getter repeats the offset exchange with the new sizes.
void ParallelManager::Clear()
{
    this->global_offset_ = false;
    this->ghost_to_global_map_ = false;

    this->global_nrow_ = 0;
    this->global_ncol_ = 0;
    this->local_nrow_ = 0;
    this->local_ncol_ = 0;

    free_host(&this->recvs_);
    free_host(&this->recv_offset_index_);
    free_host(&this->sends_);
    free_host(&this->send_offset_index_);

    this->nrecv_ = 0;
    this->nsend_ = 0;

    free_host(&this->boundary_index_);
    free_host(&this->boundary_buffer_);

    this->recv_index_size_ = 0;
    this->send_index_size_ = 0;

    // SetReceivers() and ReadFileASCII() allocate the map only when the pointer is NULL, so they
    // count on this step to get one of the new size.
    free_host(&this->ghost_mapping_);
}

// The transport has to be bound to the handle before this call. Without one the rank and process
// count keep their former values, which on a new manager are -1, and Status() stays false.
void ParallelManager::SetMPICommunicator(const void* comm)
{
    velquin_assert(comm != NULL);

    this->comm_ = comm;
    this->transport_ = TransportOf_(comm);
    if(this->transport_ != NULL)
    {
        this->rank_ = this->transport_->Rank();
        this->num_procs_ = this->transport_->Size();
    }

    // One entry more than there are processes: entry n is where rank n begins and entry n + 1
    // where it ends, so the last entry is the global size.
    if(this->global_row_offset_ == NULL)
    {
        allocate_host(this->num_procs_ + 1, &this->global_row_offset_);
    }
    if(this->global_col_offset_ == NULL)
    {
        allocate_host(this->num_procs_ + 1, &this->global_col_offset_);
    }
}

// Tells whether the layout can be used for an exchange. Arrays may be NULL as long as their count
// is 0, so a rank without neighbours passes. It checks presence and signs only, not whether the
// offsets agree with the index sizes.
bool ParallelManager::Status() const
{
    if(this->comm_ == NULL || this->rank_ < 0)
    {
        return false;
    }
    if(this->global_nrow_ < 0 || this->global_ncol_ < 0 || this->local_nrow_ < 0 ||
       this->local_ncol_ < 0)
    {
        return false;
    }
    if(this->nrecv_ < 0 || this->nsend_ < 0)
    {
        return false;
    }
    if((this->nrecv_ != 0 && this->recvs_ == NULL) || (this->nsend_ != 0 && this->sends_ == NULL) ||
       (this->nrecv_ != 0 && this->recv_offset_index_ == NULL) ||
       (this->nsend_ != 0 && this->send_offset_index_ == NULL))
    {
        return false;
    }
    if(this->recv_index_size_ < 0 || this->send_index_size_ < 0)
    {
        return false;
    }
    return this->send_index_size_ == 0 || this->boundary_index_ != NULL;
}

int ParallelManager::GetNumProcs() const
{
    velquin_assert(this->Status());
    return this->num_procs_;
}

// Global sizes are set before local ones: SetLocalNrow() compares with global_nrow_, which is 0 at
// first, so any positive local size would be refused if it came earlier. The columns follow the
// same order.
void ParallelManager::SetGlobalNrow(int64_t nrow)
{
    velquin_assert(nrow >= 0);
    velquin_assert(nrow >= this->local_nrow_);
    this->global_nrow_ = nrow;
}

void ParallelManager::SetGlobalNcol(int64_t ncol)
{
    velquin_assert(ncol >= 0);
    velquin_assert(ncol >= this->local_ncol_);
    this->global_ncol_ = ncol;
}

void ParallelManager::SetLocalNrow(int64_t nrow)
{
    velquin_assert(nrow >= 0);
    velquin_assert(nrow <= this->global_nrow_);
    this->local_nrow_ = nrow;
}

void ParallelManager::SetLocalNcol(int64_t ncol)
{
    velquin_assert(ncol >= 0);
    velquin_assert(ncol <= this->global_ncol_);
    this->local_ncol_ = ncol;
}

int64_t ParallelManager::GetGlobalNrow() const
{
    velquin_assert(this->Status());
    return this->global_nrow_;
}

int64_t ParallelManager::GetGlobalNcol() const
{
    velquin_assert(this->Status());
    return this->global_ncol_;
}

int64_t ParallelManager::GetLocalNrow() const
{
    velquin_assert(this->Status());
    return this->local_nrow_;
}

int64_t ParallelManager::GetLocalNcol() const
{
    velquin_assert(this->Status());
    return this->local_ncol_;
}

// Returns the number of ghost values received, not the number of ranks they come from. With
// receive offsets {0, 2, 5} the result is 5, although there are two neighbours. GetNumSenders()
// counts boundary values in the same way.
int ParallelManager::GetNumReceivers() const
{
    velquin_assert(this->Status());
    return this->recv_index_size_;
}

int ParallelManager::GetNumSenders() const
{
    velquin_assert(this->Status());
    return this->send_index_size_;
}

// The four range getters share the rank rule and the lazy offset exchange.
#define VELQUIN_RANGE_GETTER(name, array, shift)                                                   \
    int64_t ParallelManager::name(int rank) const                                                  \
    {                                                                                              \
        if(rank < 0 || rank >= this->num_procs_)                                                   \
        {                                                                                          \
            rank = this->rank_;                                                                    \
        }                                                                                          \
        if(this->global_offset_ == false)                                                          \
        {                                                                                          \
            this->CommunicateGlobalOffsetAsync_();                                                 \
            this->CommunicateGlobalOffsetSync_();                                                  \
            this->global_offset_ = true;                                                           \
        }                                                                                          \
        return this->array[rank + shift];                                                          \
    }

// With local rows 4, 3 and 5 on three ranks the offsets are {0, 4, 7, 12}, so rank 1 begins at 4
// and ends at 7, the end being exclusive. A rank out of range, such as -1, means the calling rank.
// The first call waits for counts from the other ranks, so they all have to make it, and the local
// sizes must be final by then because the result is cached until Clear().
VELQUIN_RANGE_GETTER(GetGlobalRowBegin, global_row_offset_, 0)
VELQUIN_RANGE_GETTER(GetGlobalRowEnd, global_row_offset_, 1)
VELQUIN_RANGE_GETTER(GetGlobalColumnBegin, global_col_offset_, 0)
VELQUIN_RANGE_GETTER(GetGlobalColumnEnd, global_col_offset_, 1)
#undef VELQUIN_RANGE_GETTER

void ParallelManager::SetBoundaryIndex(int size, const int* index)
{
    velquin_assert(size >= 0);
    if(size != 0)
    {
        velquin_assert(index != NULL);
    }

    // The boundary size is also the last send offset, and SetSenders() may run before or after
    // this method. Whichever comes first sets send_index_size_ and the other must match it; 0
    // means not set yet.
    if(this->send_index_size_ != 0)
    {
        velquin_assert(this->send_index_size_ == size);
    }
    else
    {
        this->send_index_size_ = size;
    }

    allocate_host(size, &this->boundary_index_);
    // Same length as the index: the buffer holds one 64-bit global index per boundary entry, used
    // when the pattern is generated and when the ghost map is filled.
    allocate_host(size, &this->boundary_buffer_);
    copy_h2h(size, index, this->boundary_index_);
}

const int* ParallelManager::GetBoundaryIndex() const
{
    velquin_assert(this->Status());
    return this->boundary_index_;
}

// Segment k of the ghost slots, from recv_offset[k] up to recv_offset[k + 1], is filled by rank
// recvs[k]. With recvs {1, 3} and recv_offset {0, 2, 5}, slots 0 and 1 come from rank 1 and slots
// 2 to 4 from rank 3. The input arrays are copied.
void ParallelManager::SetReceivers(int nrecv, const int* recvs, const int* recv_offset)
{
    velquin_assert(nrecv >= 0);
    velquin_assert(recv_offset != NULL);
    if(nrecv != 0)
    {
        velquin_assert(recvs != NULL);
    }
    // the offsets hold nrecv + 1 entries
    velquin_assert(nrecv < std::numeric_limits<int>::max());

    this->nrecv_ = nrecv;
    allocate_host(nrecv, &this->recvs_);
    allocate_host(nrecv + 1, &this->recv_offset_index_);

    // The leading 0 is written here rather than copied, so the copy below takes nrecv entries
    // starting from the second one.
    this->recv_offset_index_[0] = 0;
    copy_h2h(nrecv, recvs, this->recvs_);
    copy_h2h(nrecv, recv_offset + 1, this->recv_offset_index_ + 1);

    this->recv_index_size_ = recv_offset[nrecv];

    if(this->ghost_mapping_ == NULL)
    {
        allocate_host(this->recv_index_size_, &this->ghost_mapping_);
    }
}

// Mirrors SetReceivers() for the boundary values: segment k of the packed send buffer goes to rank
// sends[k]. The segment lengths must equal those which the receiving ranks hold for this rank,
// since both ends work out message sizes on their own.
void ParallelManager::SetSenders(int nsend, const int* sends, const int* send_offset)
{
    velquin_assert(nsend >= 0);
    velquin_assert(send_offset != NULL);
    if(nsend != 0)
    {
        velquin_assert(sends != NULL);
    }
    // the offsets hold nsend + 1 entries
    velquin_assert(nsend < std::numeric_limits<int>::max());

    this->nsend_ = nsend;
    allocate_host(nsend, &this->sends_);
    allocate_host(nsend + 1, &this->send_offset_index_);

    this->send_offset_index_[0] = 0;
    copy_h2h(nsend, sends, this->sends_);
    copy_h2h(nsend, send_offset + 1, this->send_offset_index_ + 1);

    // Agrees the total with SetBoundaryIndex(), in whichever order the two are called.
    if(this->send_index_size_ != 0)
    {
        velquin_assert(this->send_index_size_ == send_offset[nsend]);
    }
    else
    {
        this->send_index_size_ = send_offset[nsend];
    }
}

// Offsets: every rank's local counts, turned into prefix offsets.

void ParallelManager::CommunicateGlobalOffsetAsync_() const
{
    log_debug(this, "ParallelManager::CommunicateGlobalOffsetAsync_()", "#*# begin");

    velquin_assert(this->global_row_offset_ != NULL);
    velquin_assert(this->global_col_offset_ != NULL);
    velquin_assert(this->async_recv_ <= 2 * this->nrecv_);
    velquin_assert(this->async_send_ <= 2 * this->nsend_);

    // One step stands for the whole offset exchange, however many messages it posts. The Sync half
    // takes back one step instead of setting the counters to 0, so the count of a pattern exchange
    // already under way is kept.
    ++this->async_send_;
    ++this->async_recv_;

    if(this->transport_ != NULL)
    {
        // The loop skips the own rank, so its counts are stored directly. Counts go one slot to
        // the right, into entry n + 1, which lets the Sync half sum them in place.
        this->global_row_offset_[this->rank_ + 1] = this->local_nrow_;
        this->global_col_offset_[this->rank_ + 1] = this->local_ncol_;
        for(int n = 0; n < this->num_procs_; ++n)
        {
            if(n == this->rank_)
            {
                continue;
            }
            this->transport_->Send(n, tag_row_count, &this->local_nrow_, sizeof(int64_t));
            this->transport_->Send(n, tag_col_count, &this->local_ncol_, sizeof(int64_t));
            this->pending_.push_back(
                {n, tag_row_count, this->global_row_offset_ + n + 1, sizeof(int64_t)});
            this->pending_.push_back(
                {n, tag_col_count, this->global_col_offset_ + n + 1, sizeof(int64_t)});
        }
    }

    log_debug(this, "ParallelManager::CommunicateGlobalOffsetAsync_()", "#*# end");
}

// Completes the queued receives and turns the counts into offsets in place. Counts 4, 3 and 5 sit
// in entries 1 to 3; adding the entry to the left in rising order gives {0, 4, 7, 12}.
void ParallelManager::CommunicateGlobalOffsetSync_() const
{
    log_debug(this, "ParallelManager::CommunicateGlobalOffsetSync_()", "#*# begin");

    velquin_assert(this->global_row_offset_ != NULL);
    velquin_assert(this->global_col_offset_ != NULL);

    // This completes whatever is in pending_, including receives queued by a pattern exchange that
    // has not been synchronized yet. The Sync call of that exchange then finds an empty queue and
    // only resets the counters.
    this->CompleteReceives_();

    --this->async_send_;
    --this->async_recv_;

    this->global_row_offset_[0] = 0;
    this->global_col_offset_[0] = 0;
    for(int n = 0; n < this->num_procs_; ++n)
    {
        this->global_row_offset_[n + 1] += this->global_row_offset_[n];
        this->global_col_offset_[n + 1] += this->global_col_offset_[n];
    }

    log_debug(this, "ParallelManager::CommunicateGlobalOffsetSync_()", "#*# end");
}

// Exchanges along the pattern.

template <typename OutAt, typename InAt>
void ParallelManager::PostSegments_(int tag, int nout, const int* out, OutAt out_at,
                                    const void* send_buffer, int nin, const int* in, InAt in_at,
                                    void* recv_buffer, int64_t width) const
{
    // Sends segment k of the send buffer to rank out[k]. out_at(k) is its first element and
    // out_at(k + 1) the end, so a start of 3 with a width of 8 lies 24 bytes into the buffer.
    // Count and width are 64-bit, which keeps the byte offset from overflowing int.
    for(int k = 0; k < nout; ++k)
    {
        const int64_t count = static_cast<int64_t>(out_at(k + 1)) - out_at(k);
        // An empty segment posts no message, and the receiving loop below applies the same test.
        // Both ends must therefore agree on which segments are empty, or a receive would wait for
        // a message that was never sent.
        if(count > 0)
        {
            this->transport_->Send(out[k], tag,
                                   static_cast<const char*>(send_buffer) + out_at(k) * width,
                                   count * width);
            ++this->async_send_;
        }
    }
    for(int k = 0; k < nin; ++k)
    {
        const int64_t count = static_cast<int64_t>(in_at(k + 1)) - in_at(k);
        if(count > 0)
        {
            // Only the address is queued; the data arrives in CompleteReceives_(). The receive
            // buffer has to stay allocated and in place until the Sync call.
            this->pending_.push_back(
                {in[k], tag, static_cast<char*>(recv_buffer) + in_at(k) * width, count * width});
            ++this->async_recv_;
        }
    }
}

// Runs the queued receives in the order they were posted. Clearing the queue afterwards keeps the
// next exchange from receiving into old buffers.
void ParallelManager::CompleteReceives_() const
{
    for(const PendingReceive_& receive : this->pending_)
    {
        this->transport_->Recv(receive.source, receive.tag, receive.data, receive.bytes);
    }
    this->pending_.clear();
}

// Forward exchange, from owned boundary values to ghost slots. The caller has packed send_buffer
// in the order of the boundary index, and recv_buffer is filled in ghost order. CommunicateSync_()
// must follow before recv_buffer is read or another pattern exchange begins.
template <typename ValueType>
void ParallelManager::CommunicateAsync_(ValueType* send_buffer, ValueType* recv_buffer) const
{
    log_debug(this, "ParallelManager::CommunicateAsync_()", "#*# begin", send_buffer, recv_buffer);

    // One pattern exchange at a time: the Sync half completes the whole queue and sets both
    // counters to 0, so it could not tell two of them apart.
    velquin_assert(this->async_send_ == 0);
    velquin_assert(this->async_recv_ == 0);
    velquin_assert(this->Status());

    // A buffer is required only when some segment has elements, so a rank with nothing to receive
    // may pass NULL. The loop below treats the send side alike.
    for(int k = 0; k < this->nrecv_; ++k)
    {
        if(this->recv_offset_index_[k + 1] > this->recv_offset_index_[k])
        {
            velquin_assert(recv_buffer != NULL);
        }
    }
    for(int k = 0; k < this->nsend_; ++k)
    {
        if(this->send_offset_index_[k + 1] > this->send_offset_index_[k])
        {
            velquin_assert(send_buffer != NULL);
        }
    }

    if(this->transport_ != NULL)
    {
        const int* so = this->send_offset_index_;
        const int* ro = this->recv_offset_index_;
        this->PostSegments_(
            tag_forward, this->nsend_, this->sends_, [so](int k) { return so[k]; }, send_buffer,
            this->nrecv_, this->recvs_, [ro](int k) { return ro[k]; }, recv_buffer,
            sizeof(ValueType));
    }

    log_debug(this, "ParallelManager::CommunicateAsync_()", "#*# end");
}

// Ends any of the pattern exchanges, as the queue already holds source, tag and address; the
// inverse and CSR variants simply call this. Without a transport nothing was queued or counted, so
// there is nothing to reset.
void ParallelManager::CommunicateSync_() const
{
    if(this->transport_ != NULL)
    {
        this->CompleteReceives_();
        this->async_send_ = 0;
        this->async_recv_ = 0;
    }
}

// The same pattern run backwards: values laid out by ghost slot go to the ranks that own them and
// arrive laid out by boundary entry. send_buffer therefore follows the receive offsets and
// recv_buffer the send offsets, which is why the two checks below look crossed.
template <typename ValueType>
void ParallelManager::InverseCommunicateAsync_(ValueType* send_buffer, ValueType* recv_buffer) const
{
    log_debug(this, "ParallelManager::InverseCommunicateAsync_()", "#*# begin", send_buffer,
              recv_buffer);

    velquin_assert(this->async_send_ == 0);
    velquin_assert(this->async_recv_ == 0);

    for(int k = 0; k < this->nsend_; ++k)
    {
        if(this->send_offset_index_[k + 1] > this->send_offset_index_[k])
        {
            velquin_assert(recv_buffer != NULL);
        }
    }
    for(int k = 0; k < this->nrecv_; ++k)
    {
        if(this->recv_offset_index_[k + 1] > this->recv_offset_index_[k])
        {
            velquin_assert(send_buffer != NULL);
        }
    }

    if(this->transport_ != NULL)
    {
        const int* so = this->send_offset_index_;
        const int* ro = this->recv_offset_index_;
        this->PostSegments_(
            tag_inverse, this->nrecv_, this->recvs_, [ro](int k) { return ro[k]; }, send_buffer,
            this->nsend_, this->sends_, [so](int k) { return so[k]; }, recv_buffer,
            sizeof(ValueType));
    }

    log_debug(this, "ParallelManager::InverseCommunicateAsync_()", "#*# end");
}

void ParallelManager::InverseCommunicateSync_() const
{
    this->CommunicateSync_();
}

// Exchanges whole sparse rows, where each boundary or ghost slot stands for one row. Both row
// pointers must be complete beforehand, the receiving one included, because the message lengths
// are read from them; only column indices and values travel here.
template <typename I, typename J, typename T>
void ParallelManager::CommunicateCSRAsync_(I* send_row_ptr, J* send_col_ind, T* send_val,
                                           I* recv_row_ptr, J* recv_col_ind, T* recv_val) const
{
    log_debug(this, "ParallelManager::CommunicateCSRAsync_()", "#*# begin", send_row_ptr,
              send_col_ind, send_val, recv_row_ptr, recv_col_ind, recv_val);

    velquin_assert(this->Status());
    velquin_assert(this->async_send_ == 0);
    velquin_assert(this->async_recv_ == 0);

    if(this->nrecv_ > 0)
    {
        velquin_assert(recv_row_ptr != NULL);
    }
    if(this->nsend_ > 0)
    {
        velquin_assert(send_row_ptr != NULL);
    }

    if(this->transport_ != NULL)
    {
        // Segment k holds the entries of the rows of slot segment k.
        const int* so = this->send_offset_index_;
        const int* ro = this->recv_offset_index_;
        // Two steps lead from a neighbour to its entries: slot offset, then row pointer. With slot
        // offsets {0, 2, 3} and row pointer {0, 4, 6, 9}, segment 0 spans entries 0 to 5 and
        // segment 1 entries 6 to 8.
        auto out = [so, send_row_ptr](int k) { return send_row_ptr[so[k]]; };
        auto in = [ro, recv_row_ptr](int k) { return recv_row_ptr[ro[k]]; };
        this->PostSegments_(tag_csr_col, this->nsend_, this->sends_, out, send_col_ind,
                            this->nrecv_, this->recvs_, in, recv_col_ind, sizeof(J));
        // Passing NULL for both value arrays exchanges the structure alone. One non-NULL array is
        // enough to go on, since a rank may have entries in just one direction. The ranks have to
        // agree on whether values are sent.
        if(send_val != NULL || recv_val != NULL)
        {
            this->PostSegments_(tag_csr_val, this->nsend_, this->sends_, out, send_val,
                                this->nrecv_, this->recvs_, in, recv_val, sizeof(T));
        }
    }

    log_debug(this, "ParallelManager::CommunicateCSRAsync_()", "#*# end");
}

void ParallelManager::CommunicateCSRSync_() const
{
    this->CommunicateSync_();
}

// Returns rows held per ghost slot to the ranks owning those slots. The row pointer to send is
// indexed through the receive offsets and the one to receive through the send offsets; otherwise
// the rules of CommunicateCSRAsync_() hold, complete row pointers included.
template <typename I, typename J, typename T>
void ParallelManager::InverseCommunicateCSRAsync_(I* send_row_ptr, J* send_col_ind, T* send_val,
                                                  I* recv_row_ptr, J* recv_col_ind,
                                                  T* recv_val) const
{
    log_debug(this, "ParallelManager::InverseCommunicateCSRAsync_()", "#*# begin", send_row_ptr,
              send_col_ind, send_val, recv_row_ptr, recv_col_ind, recv_val);

    velquin_assert(this->Status());
    velquin_assert(this->async_send_ == 0);
    velquin_assert(this->async_recv_ == 0);

    if(this->nsend_ > 0)
    {
        velquin_assert(recv_row_ptr != NULL);
    }
    if(this->nrecv_ > 0)
    {
        velquin_assert(send_row_ptr != NULL);
    }

    if(this->transport_ != NULL)
    {
        const int* so = this->send_offset_index_;
        const int* ro = this->recv_offset_index_;
        auto out = [ro, send_row_ptr](int k) { return send_row_ptr[ro[k]]; };
        auto in = [so, recv_row_ptr](int k) { return recv_row_ptr[so[k]]; };
        this->PostSegments_(tag_inverse_csr_col, this->nrecv_, this->recvs_, out, send_col_ind,
                            this->nsend_, this->sends_, in, recv_col_ind, sizeof(J));
        if(send_val != NULL || recv_val != NULL)
        {
            this->PostSegments_(tag_inverse_csr_val, this->nrecv_, this->recvs_, out, send_val,
                                this->nsend_, this->sends_, in, recv_val, sizeof(T));
        }
    }

    log_debug(this, "ParallelManager::InverseCommunicateCSRAsync_()", "#*# end");
}

void ParallelManager::InverseCommunicateCSRSync_() const
{
    this->CommunicateSync_();
}

void ParallelManager::Synchronize_() const {}

// Ghost map and layout generation.

const int64_t* ParallelManager::GetGhostToGlobalMap() const
{
    velquin_assert(this->Status());

    // The first call is an exchange in which the neighbours have to take part; later calls return
    // the cached array. Entry i is the global column behind ghost slot i, and the manager keeps
    // ownership of it.
    if(this->ghost_to_global_map_ == false)
    {
        this->CommunicateGhostToGlobalMapAsync_();
        this->CommunicateGhostToGlobalMapSync_();
        this->ghost_to_global_map_ = true;
    }

    return this->ghost_mapping_;
}

void ParallelManager::CommunicateGhostToGlobalMapAsync_() const
{
    log_debug(this, "ParallelManager::CommunicateGhostToGlobalMap_()", "#*# begin");

    velquin_assert(this->Status());

    // Has to come before CommunicateAsync_(): it may run the offset exchange, which must be over
    // before the ghost exchange is posted.
    const int64_t begin = this->GetGlobalColumnBegin(this->rank_);
    for(int i = 0; i < this->send_index_size_; ++i)
    {
        // The owner turns its local boundary indices into global ones. If its columns begin at 10
        // and the boundary index is {0, 3}, it sends 10 and 13. This overwrites boundary_buffer_,
        // so indices left there by the pattern generation must have been converted already.
        this->boundary_buffer_[i] = begin + this->boundary_index_[i];
    }

    this->CommunicateAsync_(this->boundary_buffer_, this->ghost_mapping_);

    log_debug(this, "ParallelManager::CommunicateGhostToGlobalMap_()", "#*# end");
}

void ParallelManager::CommunicateGhostToGlobalMapSync_() const
{
    this->CommunicateSync_();
}

// requested[n] is how many values this rank wants from rank n; afterwards requested_from_me[n] is
// how many rank n wants from this one. All ranks must call it together, even with zero counts,
// since each waits for a number from every other rank.
void ParallelManager::ExchangeCounts_(const int* requested, int* requested_from_me) const
{
    for(int n = 0; n < this->num_procs_; ++n)
    {
        requested_from_me[n] = 0;
    }
    if(this->transport_ == NULL)
    {
        return;
    }
    // The sends to all peers come before the first receive on every rank, so this relies on Send()
    // returning without waiting for the matching Recv(). The same holds for gathered() and the
    // offset exchange.
    for(int n = 0; n < this->num_procs_; ++n)
    {
        if(n != this->rank_)
        {
            this->transport_->Send(n, tag_counts, requested + n, sizeof(int));
        }
    }
    for(int n = 0; n < this->num_procs_; ++n)
    {
        if(n != this->rank_)
        {
            this->transport_->Recv(n, tag_counts, requested_from_me + n, sizeof(int));
        }
    }
}

// Sums and prefixes are formed in rank order on every rank, so that all ranks
// agree bit for bit.
namespace
{
// Returns the values of all ranks, indexed by rank, on every rank. Each rank has to make the call,
// or the others wait in Recv().
std::vector<int64_t> gathered(ParallelTransport* transport, int rank, int size, int64_t value)
{
    std::vector<int64_t> all(static_cast<size_t>(size), 0);
    all[static_cast<size_t>(rank)] = value;
    for(int n = 0; n < size; ++n)
    {
        if(n != rank)
        {
            transport->Send(n, tag_sum, &value, sizeof(int64_t));
        }
    }
    for(int n = 0; n < size; ++n)
    {
        if(n != rank)
        {
            transport->Recv(n, tag_sum, &all[static_cast<size_t>(n)], sizeof(int64_t));
        }
    }
    return all;
}
} // namespace

// Without a transport this rank counts as the only one, so the sum is its own value.
int64_t ParallelManager::SumOverRanks_(int64_t value) const
{
    if(this->transport_ == NULL)
    {
        return value;
    }
    int64_t sum = 0;
    for(int64_t v : gathered(this->transport_, this->rank_, this->num_procs_, value))
    {
        sum += v;
    }
    return sum;
}

// Adds the values of the lower ranks only. With values 4, 3 and 5, ranks 0, 1 and 2 get 0, 4 and
// 7, which is where each would start in a common numbering.
int64_t ParallelManager::ExclusivePrefixOverRanks_(int64_t value) const
{
    if(this->transport_ == NULL)
    {
        return 0;
    }
    const std::vector<int64_t> all =
        gathered(this->transport_, this->rank_, this->num_procs_, value);
    int64_t sum = 0;
    for(int n = 0; n < this->rank_; ++n)
    {
        sum += all[static_cast<size_t>(n)];
    }
    return sum;
}

// Builds the pattern from the global columns of the ghost entries. It finds the owner of each
// column in the parent's ranges, tells the owners how many values are wanted, then sends them the
// wanted indices. ghost_col must be sorted in ascending order: duplicates are detected only when
// adjacent, and the segments assume that columns of one owner lie together, in rank order. On
// return boundary_buffer_ holds global indices, and one of the BoundaryTransform methods has to
// fill boundary_index_.
void ParallelManager::GenerateFromGhostColumnsWithParent_(int64_t nnz, const int64_t* ghost_col,
                                                          const ParallelManager& parent,
                                                          bool transposed)
{
    // A parent without a communicator has -1 processes; taking that as 0 skips the loops and
    // exchanges below and leaves an empty pattern.
    const int procs = parent.num_procs_ > 0 ? parent.num_procs_ : 0;

    // Every rank takes the parent's offsets here, whether or not it has ghost
    // columns, so that the offset exchange meets all ranks.
    if(procs > 0)
    {
        parent.GetGlobalRowBegin(parent.rank_);
    }

    std::vector<int> recv_size(static_cast<size_t>(procs), 0);
    std::vector<int64_t> recv_index;
    recv_index.reserve(static_cast<size_t>(nnz > 0 ? nnz : 0));

    // No valid column is negative, so -1 lets the first entry through. For columns {3, 3, 7} the
    // second 3 is skipped and two ghost values are requested.
    int64_t last_col = -1;
    for(int64_t i = 0; i < nnz; ++i)
    {
        const int64_t global_col = ghost_col[i];
        velquin_assert(global_col >= 0);
        if(transposed)
        {
            velquin_assert(global_col < parent.global_nrow_);
        }
        else
        {
            velquin_assert(global_col < parent.global_ncol_);
        }

        if(global_col == last_col)
        {
            continue;
        }

        for(int n = 0; n < procs; ++n)
        {
            if(n == parent.rank_)
            {
                continue;
            }
            // For a transposed operator the ghost indices are row numbers of the parent, so
            // ownership is looked up in its row ranges.
            const int64_t col_begin =
                transposed ? parent.GetGlobalRowBegin(n) : parent.GetGlobalColumnBegin(n);
            const int64_t col_end =
                transposed ? parent.GetGlobalRowEnd(n) : parent.GetGlobalColumnEnd(n);
            // The end is exclusive, so a rank without columns never matches. With offsets {0, 4,
            // 4, 9}, column 4 belongs to rank 2, as rank 1 has the empty range from 4 to 4. A
            // column in the calling rank's own range finds no owner in this loop and is not
            // requested.
            if(col_begin <= global_col && global_col < col_end)
            {
                ++recv_size[static_cast<size_t>(n)];
                recv_index.push_back(global_col);
                break;
            }
        }

        last_col = global_col;
    }

    // After the exchange send_size[n] is the number of values rank n wants from this rank, which
    // makes it the send side of the pattern.
    std::vector<int> send_size(static_cast<size_t>(procs), 0);
    if(procs > 0)
    {
        parent.ExchangeCounts_(recv_size.data(), send_size.data());
    }

    // One side of the pattern from per-process counts.
    const auto build_side =
        [&](const std::vector<int>& size, int* count, int** ranks, int** offset, int* total)
    {
        *count = 0;
        // Only ranks with a nonzero count become neighbours. On rank 0 the sizes {0, 2, 0, 3} give
        // ranks {1, 3}, offsets {0, 2, 5} and a total of 5.
        for(int n = 0; n < procs; ++n)
        {
            if(n != parent.rank_ && size[static_cast<size_t>(n)] > 0)
            {
                ++*count;
            }
        }
        allocate_host(*count, ranks);
        allocate_host(*count + 1, offset);
        (*offset)[0] = 0;
        int k = 0;
        for(int n = 0; n < procs; ++n)
        {
            if(n != parent.rank_ && size[static_cast<size_t>(n)] > 0)
            {
                (*ranks)[k] = n;
                (*offset)[k + 1] = size[static_cast<size_t>(n)];
                ++k;
            }
        }
        for(k = 0; k < *count; ++k)
        {
            (*offset)[k + 1] += (*offset)[k];
        }
        *total = (*offset)[*count];
    };

    build_side(recv_size, &this->nrecv_, &this->recvs_, &this->recv_offset_index_,
               &this->recv_index_size_);
    if(this->ghost_mapping_ == NULL)
    {
        allocate_host(this->recv_index_size_, &this->ghost_mapping_);
    }

    build_side(send_size, &this->nsend_, &this->sends_, &this->send_offset_index_,
               &this->send_index_size_);
    allocate_host(this->send_index_size_, &this->boundary_index_);
    allocate_host(this->send_index_size_, &this->boundary_buffer_);

    // The wanted global indices travel against the later data flow, from the rank that needs a
    // value to the one that owns it. Each owner thus learns which entries to send, and in the
    // order in which the other side stores them. The exchange uses this manager's own transport,
    // so its communicator must be set.
    this->InverseCommunicateAsync_(recv_index.data(), this->boundary_buffer_);
    this->InverseCommunicateSync_();
}

// Turns the global indices received during the generation into local columns: with a column range
// beginning at 100, index 103 becomes 3. It must run before GetGhostToGlobalMap(), which reads
// boundary_index_ and overwrites boundary_buffer_. The range getter may start an offset exchange,
// so the ranks call this together.
void ParallelManager::BoundaryTransformGlobalToLocal_()
{
    const int64_t offset = this->GetGlobalColumnBegin(this->rank_);
    for(int i = 0; i < this->send_index_size_; ++i)
    {
        this->boundary_index_[i] = static_cast<int>(this->boundary_buffer_[i] - offset);
    }
}

// Variant for indices that number fine rows. Each is made local with the row offset and then
// mapped through f2c: with rows beginning at 10, index 12 becomes f2c[2]. f2c needs an entry for
// each local fine row that was requested.
void ParallelManager::BoundaryTransformGlobalFineToLocalCoarse_(const int* f2c)
{
    const int64_t offset = this->GetGlobalRowBegin(this->rank_);
    for(int i = 0; i < this->send_index_size_; ++i)
    {
        const int64_t local_fine = this->boundary_buffer_[i] - offset;
        this->boundary_index_[i] = f2c[local_fine];
    }
}

// Layout files.

namespace
{
// Writes a separator, the keyword line and one value per line. With a count of 0 the values are
// never touched and may be NULL, leaving just the keyword. The first section omits the separator
// because the file header has just written one.
template <typename T>
void write_section(std::ostream& file, const char* keyword, int64_t count, const T* values,
                   bool first = false)
{
    if(!first)
    {
        file << separator_line << '\n';
    }
    file << keyword;
    for(int64_t i = 0; i < count; ++i)
    {
        file << '\n' << values[i];
    }
    file << '\n';
}

// The values of a layout file as read, before they replace the layout.
struct LayoutFile
{
    // Stays -1 when the file has no rank section, and ReadFileASCII() refuses a negative rank. The
    // sizes and counts default to 0 if their section is missing.
    int rank = -1;
    int64_t global_nrow = 0;
    int64_t global_ncol = 0;
    int64_t local_nrow = 0;
    int64_t local_ncol = 0;
    int boundary_size = 0;
    int nrecv = 0;
    int nsend = 0;
    std::vector<int> recvs, sends, recv_offset, send_offset, boundary;
    bool have_recv_offset = false;
    bool have_send_offset = false;
};

// The values index both the keyword table and the flags of sections already seen. A new section
// needs its keyword at the same position in the table, and s_count has to stay last.
enum Section
{
    s_rank,
    s_global_size,
    s_global_nrow,
    s_global_ncol,
    s_local_size,
    s_local_nrow,
    s_local_ncol,
    s_boundary_size,
    s_nrecv,
    s_nsend,
    s_recvs,
    s_sends,
    s_recv_offset,
    s_send_offset,
    s_boundary,
    s_count
};

const char* const keywords[s_count] = {"#RANK",
                                       "#GLOBAL_SIZE",
                                       "#GLOBAL_NROW",
                                       "#GLOBAL_NCOL",
                                       "#LOCAL_SIZE",
                                       "#LOCAL_NROW",
                                       "#LOCAL_NCOL",
                                       "#BOUNDARY_SIZE",
                                       "#NUMBER_OF_RECEIVERS",
                                       "#NUMBER_OF_SENDERS",
                                       "#RECEIVERS_RANK",
                                       "#SENDERS_RANK",
                                       "#RECEIVERS_INDEX_OFFSET",
                                       "#SENDERS_INDEX_OFFSET",
                                       "#BOUNDARY_INDEX"};

// Reads the sections of an open layout file; false when the file is damaged:
// a value that is not a number, a negative count, a count beyond the file's
// size, a repeated section, or an array section before its count.
bool parse_layout(std::ifstream& file, int64_t file_size, LayoutFile* f)
{
    bool seen[s_count] = {};
    bool ok = true;

    const auto read_array = [&](Section count_section, int count, std::vector<int>* values)
    {
        // Each value takes at least one digit and one separator, though the last may lack the
        // separator, so n values need at least 2n - 1 bytes. With 5 bytes left at most (5 + 1) / 2
        // = 3 values fit. Testing this before the resize keeps a damaged count from causing a huge
        // allocation.
        if(!seen[count_section] || count < 0 ||
           count > (file_size - static_cast<int64_t>(file.tellg()) + 1) / 2)
        {
            return false;
        }
        values->resize(static_cast<size_t>(count));
        for(int& v : *values)
        {
            file >> v;
        }
        return !file.fail();
    };

    std::string line;
    while(ok && std::getline(file, line))
    {
        for(int s = 0; s < s_count && ok; ++s)
        {
            // The leading # keeps the keywords apart: #RANK is not found inside #RECEIVERS_RANK.
            // Separators, the title and the line end left behind by a number match nothing and are
            // passed over.
            if(line.find(keywords[s]) == std::string::npos)
            {
                continue;
            }
            if(seen[s])
            {
                ok = false;
                break;
            }
            seen[s] = true;
            switch(s)
            {
            case s_rank:
                file >> f->rank;
                break;
            // The short form for square layouts sets rows and columns at once. The writer produces
            // the separate row and column sections, while both forms are read.
            case s_global_size:
                file >> f->global_nrow;
                f->global_ncol = f->global_nrow;
                break;
            case s_global_nrow:
                file >> f->global_nrow;
                break;
            case s_global_ncol:
                file >> f->global_ncol;
                break;
            case s_local_size:
                file >> f->local_nrow;
                f->local_ncol = f->local_nrow;
                break;
            case s_local_nrow:
                file >> f->local_nrow;
                break;
            case s_local_ncol:
                file >> f->local_ncol;
                break;
            case s_boundary_size:
                file >> f->boundary_size;
                break;
            case s_nrecv:
                file >> f->nrecv;
                break;
            case s_nsend:
                file >> f->nsend;
                break;
            case s_recvs:
                ok = read_array(s_nrecv, f->nrecv, &f->recvs);
                break;
            case s_sends:
                ok = read_array(s_nsend, f->nsend, &f->sends);
                break;
            case s_recv_offset:
                // The offsets have one entry more than there are neighbours, so the largest int is
                // refused before 1 is added to it.
                ok = f->nrecv < std::numeric_limits<int>::max() &&
                     read_array(s_nrecv, f->nrecv + 1, &f->recv_offset);
                f->have_recv_offset = ok;
                break;
            case s_send_offset:
                ok = f->nsend < std::numeric_limits<int>::max() &&
                     read_array(s_nsend, f->nsend + 1, &f->send_offset);
                f->have_send_offset = ok;
                break;
            case s_boundary:
                ok = read_array(s_boundary_size, f->boundary_size, &f->boundary);
                break;
            }
            // Catches a value that could not be read while its section is still being handled, so
            // that it is not mistaken for the regular end of the file, where getline() fails as
            // well.
            if(file.fail())
            {
                ok = false;
            }
        }
    }
    // The loop normally ends with getline() failing at the end of the file, so a failed stream is
    // accepted only together with eof.
    return ok && !file.bad() && (file.eof() || !file.fail());
}

// Equal neighbours are allowed and mean an empty segment: {0, 2, 2, 5} passes, {0, 3, 2} does not.
// An empty vector fails, because even a pattern without neighbours has the single offset 0.
bool rising_from_zero(const std::vector<int>& offset)
{
    if(offset.empty() || offset[0] != 0)
    {
        return false;
    }
    for(size_t i = 1; i < offset.size(); ++i)
    {
        if(offset[i] < offset[i - 1])
        {
            return false;
        }
    }
    return true;
}

// What the layout needs beyond the sections being readable.
bool consistent_layout(const LayoutFile& f)
{
    if(f.global_nrow < 0 || f.global_ncol < 0 || f.local_nrow < 0 || f.local_ncol < 0 ||
       f.local_nrow > f.global_nrow || f.local_ncol > f.global_ncol || f.boundary_size < 0 ||
       f.nrecv < 0 || f.nsend < 0)
    {
        return false;
    }
    if(!f.have_recv_offset || !f.have_send_offset || !rising_from_zero(f.recv_offset) ||
       !rising_from_zero(f.send_offset))
    {
        return false;
    }
    // A missing array section leaves its vector empty, which is accepted only when the matching
    // count is 0.
    if(static_cast<int>(f.recvs.size()) != f.nrecv || static_cast<int>(f.sends.size()) != f.nsend ||
       static_cast<int>(f.boundary.size()) != f.boundary_size)
    {
        return false;
    }
    // Boundary entries index the local columns, so a value outside that range would later reach
    // beyond the owned part.
    for(int index : f.boundary)
    {
        if(index < 0 || index >= f.local_ncol)
        {
            return false;
        }
    }
    return true;
}
} // namespace

// Rank 0 writes the head file under the given name, and each rank writes its own layout beside it:
// for the name A, rank 2 writes A.rank.2. All ranks have to make the call for the set of files to
// be complete.
void ParallelManager::WriteFileASCII(const std::string& filename) const
{
    log_debug(this, "ParallelManager::WriteFileASCII()", filename);

    velquin_assert(this->Status());

    require_listable_name(filename, "ParallelManager");

    if(this->rank_ == 0)
    {
        LOG_INFO("WriteFileASCII: filename=" << filename << "; writing...");

        if(!write_head_file(filename, this->num_procs_, {".rank."}))
        {
            LOG_INFO("Cannot open ParallelManager file [write]: " << filename);
            FATAL_ERROR(__FILE__, __LINE__);
        }
    }

    const std::string name = filename + ".rank." + std::to_string(this->rank_);

    std::ofstream file(name, std::ios::out | std::ios::trunc);
    if(!file.is_open())
    {
        LOG_INFO("Cannot open ParallelManager file [write]:" << name);
        FATAL_ERROR(__FILE__, __LINE__);
    }

    // A pattern that was never set still writes the single offset 0.
    const int zero = 0;

    file << separator_line << '\n'
         << "%% VELQUIN MPI ParallelManager output %%" << '\n'
         << separator_line << '\n';
    write_section(file, "#RANK", 1, &this->rank_, true);
    write_section(file, "#GLOBAL_NROW", 1, &this->global_nrow_);
    write_section(file, "#GLOBAL_NCOL", 1, &this->global_ncol_);
    write_section(file, "#LOCAL_NROW", 1, &this->local_nrow_);
    write_section(file, "#LOCAL_NCOL", 1, &this->local_ncol_);
    // The counts are written ahead of the arrays because the reader refuses an array section whose
    // count it has not seen.
    write_section(file, "#BOUNDARY_SIZE", 1, &this->send_index_size_);
    write_section(file, "#NUMBER_OF_RECEIVERS", 1, &this->nrecv_);
    write_section(file, "#NUMBER_OF_SENDERS", 1, &this->nsend_);
    write_section(file, "#RECEIVERS_RANK", this->nrecv_, this->recvs_);
    write_section(file, "#SENDERS_RANK", this->nsend_, this->sends_);
    if(this->recv_offset_index_ != NULL)
    {
        write_section(file, "#RECEIVERS_INDEX_OFFSET", this->nrecv_ + 1, this->recv_offset_index_);
    }
    else
    {
        write_section(file, "#RECEIVERS_INDEX_OFFSET", 1, &zero);
    }
    if(this->send_offset_index_ != NULL)
    {
        write_section(file, "#SENDERS_INDEX_OFFSET", this->nsend_ + 1, this->send_offset_index_);
    }
    else
    {
        write_section(file, "#SENDERS_INDEX_OFFSET", 1, &zero);
    }
    write_section(file, "#BOUNDARY_INDEX", this->send_index_size_, this->boundary_index_);

    // The writes above are not tested one by one; whether the file was written is decided here.
    if(!close_written(file))
    {
        LOG_INFO("Cannot open ParallelManager file [write]:" << name);
        FATAL_ERROR(__FILE__, __LINE__);
    }

    LOG_INFO("WriteFileASCII: filename=" << name << "; done");
}

// Replaces the layout with the one this rank finds through the head file. The communicator must be
// set first, since the rank selects the file and is compared with the rank stored in it.
void ParallelManager::ReadFileASCII(const std::string& filename)
{
    log_debug(this, "ParallelManager::ReadFileASCII()", filename);

    velquin_assert(this->comm_ != NULL);

    LOG_INFO("ReadFileASCII: filename=" << filename << "; reading...");

    std::vector<std::string> names;
    std::string bad;
    if(!read_head_file(filename, this->rank_ > 0 ? this->rank_ : 0, 1, &names, &bad))
    {
        LOG_INFO("Cannot open ParallelManager file [read]: " << bad);
        FATAL_ERROR(__FILE__, __LINE__);
    }

    // Opening at the end makes tellg() return the file size, which parse_layout() needs to bound
    // the array counts; seekg() then goes back to the start.
    std::ifstream file(names[0], std::ios::in | std::ios::ate);
    if(!file.is_open())
    {
        LOG_INFO("Cannot open ParallelManager file [read]: " << names[0]);
        FATAL_ERROR(__FILE__, __LINE__);
    }
    const int64_t file_size = static_cast<int64_t>(file.tellg());
    file.seekg(0);

    LayoutFile f;
    if(!parse_layout(file, file_size, &f) || !consistent_layout(f))
    {
        LOG_INFO("Incomplete ParallelManager file");
        FATAL_ERROR(__FILE__, __LINE__);
    }
    file.close();

    // The file has been parsed and checked into f by now, so the old layout is dropped only once
    // there are values to replace it. Clear() also resets the cached offsets and ghost map, which
    // belonged to the old sizes.
    this->Clear();

    this->global_nrow_ = f.global_nrow;
    this->global_ncol_ = f.global_ncol;
    this->local_nrow_ = f.local_nrow;
    this->local_ncol_ = f.local_ncol;
    this->send_index_size_ = f.boundary_size;
    this->nrecv_ = f.nrecv;
    this->nsend_ = f.nsend;

    allocate_host(this->nrecv_, &this->recvs_);
    copy_h2h(this->nrecv_, f.recvs.data(), this->recvs_);
    allocate_host(this->nsend_, &this->sends_);
    copy_h2h(this->nsend_, f.sends.data(), this->sends_);
    allocate_host(this->nrecv_ + 1, &this->recv_offset_index_);
    copy_h2h(this->nrecv_ + 1, f.recv_offset.data(), this->recv_offset_index_);
    allocate_host(this->nsend_ + 1, &this->send_offset_index_);
    copy_h2h(this->nsend_ + 1, f.send_offset.data(), this->send_offset_index_);
    allocate_host(this->send_index_size_, &this->boundary_index_);
    copy_h2h(this->send_index_size_, f.boundary.data(), this->boundary_index_);
    allocate_host(this->send_index_size_, &this->boundary_buffer_);

    // The number of ghost values has no section of its own and comes from the last receive offset.
    // The ghost map is not stored in the file either; its array is only allocated here and filled
    // by the first GetGhostToGlobalMap().
    this->recv_index_size_ = this->recv_offset_index_[this->nrecv_];
    if(this->ghost_mapping_ == NULL)
    {
        allocate_host(this->recv_index_size_, &this->ghost_mapping_);
    }

    // The boundary size and the send offsets come from separate sections, so their agreement is
    // checked once both are in place.
    velquin_assert(this->send_index_size_ == this->send_offset_index_[this->nsend_]);

    const int rank = f.rank;
    velquin_assert(rank == this->rank_);

    if(rank < 0 || !this->Status())
    {
        LOG_INFO("Incomplete ParallelManager file");
        FATAL_ERROR(__FILE__, __LINE__);
    }

    LOG_INFO("ReadFileASCII: filename=" << filename << "; done");
}

// The template bodies are defined in this source file, so other sources can link only against the
// types instantiated here. A new value type needs a line below; int64_t also serves the global
// indices of the ghost map and the pattern generation.
#define VELQUIN_INSTANTIATE_COMMUNICATE(T)                                                         \
    template void ParallelManager::CommunicateAsync_<T>(T*, T*) const;                             \
    template void ParallelManager::InverseCommunicateAsync_<T>(T*, T*) const;

VELQUIN_INSTANTIATE_COMMUNICATE(int)
VELQUIN_INSTANTIATE_COMMUNICATE(float)
VELQUIN_INSTANTIATE_COMMUNICATE(double)
VELQUIN_INSTANTIATE_COMMUNICATE(std::complex<float>)
VELQUIN_INSTANTIATE_COMMUNICATE(std::complex<double>)
VELQUIN_INSTANTIATE_COMMUNICATE(int64_t)
template void ParallelManager::InverseCommunicateAsync_<bool>(bool*, bool*) const;
#undef VELQUIN_INSTANTIATE_COMMUNICATE

#define VELQUIN_INSTANTIATE_COMMUNICATE_CSR(T)                                                     \
    template void ParallelManager::CommunicateCSRAsync_<int, int64_t, T>(int*, int64_t*, T*, int*, \
                                                                         int64_t*, T*) const;      \
    template void ParallelManager::InverseCommunicateCSRAsync_<int, int64_t, T>(                   \
        int*, int64_t*, T*, int*, int64_t*, T*) const;

// The floating-point types are instantiated in both directions with int row pointers and int64_t
// columns. The all-int variant exists for the forward direction only.
VELQUIN_FOR_FLOAT_TYPES(VELQUIN_INSTANTIATE_COMMUNICATE_CSR)
template void ParallelManager::CommunicateCSRAsync_<int, int, int>(int*, int*, int*, int*, int*,
                                                                   int*) const;
#undef VELQUIN_INSTANTIATE_COMMUNICATE_CSR
} // namespace velquin
