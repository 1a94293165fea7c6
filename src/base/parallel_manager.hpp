// The layout of a distributed object over a group of processes: sizes, owned
// ranges, neighbours with their buffer segments, the boundary entries sent and
// the ghost entries received, the halo exchanges along it and its files.
#pragma once

#include "base/base_velquin.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace velquin_unit
{
class LoopbackGroup;
}

namespace velquin
{
class ParallelTransport;

// An opaque record of a message-passing layer.
struct MRequest;

class ParallelManager : public VelquinObj
{
public:
    ParallelManager();
    virtual ~ParallelManager();

    ParallelManager(const ParallelManager&) = delete;
    ParallelManager& operator=(const ParallelManager&) = delete;

    virtual void Clear();

    void SetMPICommunicator(const void* comm);

    bool Status() const;
    int GetNumProcs() const;

    void SetGlobalNrow(int64_t nrow);
    void SetGlobalNcol(int64_t ncol);
    void SetLocalNrow(int64_t nrow);
    void SetLocalNcol(int64_t ncol);

    int64_t GetGlobalNrow() const;
    int64_t GetGlobalNcol() const;
    int64_t GetLocalNrow() const;
    int64_t GetLocalNcol() const;

    // Entries, not processes.
    int GetNumReceivers() const;
    int GetNumSenders() const;

    // A rank outside [0, num_procs_) selects this process.
    int64_t GetGlobalRowBegin(int rank = -1) const;
    int64_t GetGlobalRowEnd(int rank = -1) const;
    int64_t GetGlobalColumnBegin(int rank = -1) const;
    int64_t GetGlobalColumnEnd(int rank = -1) const;

    void SetBoundaryIndex(int size, const int* index);
    const int* GetBoundaryIndex() const;

    void SetReceivers(int nrecv, const int* recvs, const int* recv_offset);
    void SetSenders(int nsend, const int* sends, const int* send_offset);

    // Built on first use.
    const int64_t* GetGhostToGlobalMap() const;

    void WriteFileASCII(const std::string& filename) const;
    void ReadFileASCII(const std::string& filename);

private:
    const void* comm_;
    int rank_;
    int num_procs_;

    int64_t global_nrow_;
    int64_t global_ncol_;
    int64_t local_nrow_;
    int64_t local_ncol_;

    int recv_index_size_;
    int send_index_size_;

    int nrecv_;
    int nsend_;

    int* recvs_;
    int* sends_;

    int* recv_offset_index_;
    int* send_offset_index_;

    int* boundary_index_;
    int64_t* boundary_buffer_;

    // Cached state of a logically constant layout.
    mutable bool global_offset_;
    int64_t* global_row_offset_;
    int64_t* global_col_offset_;
    mutable bool ghost_to_global_map_;
    int64_t* ghost_mapping_;
    mutable int async_send_;
    mutable int async_recv_;

    MRequest* recv_event_;
    MRequest* send_event_;

    // The transport bound to comm_, if any, and the receives that the started
    // exchange waits for in its completion.
    ParallelTransport* transport_;
    struct PendingReceive_
    {
        int source;
        int tag;
        void* data;
        int64_t bytes;
    };
    mutable std::vector<PendingReceive_> pending_;

    void CommunicateGlobalOffsetAsync_() const;
    void CommunicateGlobalOffsetSync_() const;

    template <typename ValueType>
    void CommunicateAsync_(ValueType* send_buffer, ValueType* recv_buffer) const;
    void CommunicateSync_() const;

    template <typename ValueType>
    void InverseCommunicateAsync_(ValueType* send_buffer, ValueType* recv_buffer) const;
    void InverseCommunicateSync_() const;

    template <typename I, typename J, typename T>
    void CommunicateCSRAsync_(I* send_row_ptr, J* send_col_ind, T* send_val, I* recv_row_ptr,
                              J* recv_col_ind, T* recv_val) const;
    void CommunicateCSRSync_() const;

    template <typename I, typename J, typename T>
    void InverseCommunicateCSRAsync_(I* send_row_ptr, J* send_col_ind, T* send_val, I* recv_row_ptr,
                                     J* recv_col_ind, T* recv_val) const;
    void InverseCommunicateCSRSync_() const;

    void Synchronize_() const;

    void CommunicateGhostToGlobalMapAsync_() const;
    void CommunicateGhostToGlobalMapSync_() const;

    void GenerateFromGhostColumnsWithParent_(int64_t nnz, const int64_t* ghost_col,
                                             const ParallelManager& parent, bool transposed);
    void BoundaryTransformGlobalToLocal_();
    void BoundaryTransformGlobalFineToLocalCoarse_(const int* f2c);

    // Collectives over the group; without a transport this process is alone
    // and nobody requests anything from it.
    void ExchangeCounts_(const int* requested, int* requested_from_me) const;
    int64_t SumOverRanks_(int64_t value) const;
    int64_t ExclusivePrefixOverRanks_(int64_t value) const;

    // Posts the segments of one pattern and records the matching receives;
    // segment k of a side spans the elements from at(k) up to at(k + 1).
    template <typename OutAt, typename InAt>
    void PostSegments_(int tag, int nout, const int* out, OutAt out_at, const void* send_buffer,
                       int nin, const int* in, InAt in_at, void* recv_buffer, int64_t width) const;
    void CompleteReceives_() const;

    // The transport tables are set only by the test group.
    static void BindTransport_(const void* comm, ParallelTransport* transport);
    static void UnbindTransport_(const void* comm);
    static ParallelTransport* TransportOf_(const void* comm);

    template <typename T> friend class GlobalVector;
    template <typename T> friend class GlobalMatrix;
    friend class velquin_unit::LoopbackGroup;
};
} // namespace velquin
