// Ruge-Stueben coarsening and interpolation of distributed matrices. Every
// process decides its own rows; along the common boundary the processes agree
// through the layout's exchanges of node weights, coarse/fine marks and, for
// extended+i interpolation, the boundary rows themselves.
#include "base/base_matrix.hpp"
#include "base/base_vector.hpp"
#include "base/global_matrix.hpp"
#include "base/global_matrix_internal.hpp"
#include "base/matrix_formats.hpp"
#include "base/parallel_manager.hpp"
#include "utils/allocate_free.hpp"
#include "utils/def.hpp"
#include "utils/log.hpp"
#include "utils/types.hpp"

#include <complex>

namespace velquin
{
using global_matrix_internal::CsrBlocks;
using global_matrix_internal::host_copy;
using global_matrix_internal::lend_host;

namespace
{
// Moves a working object to the accelerator when the matrix lives there.
template <typename Obj> void to_side(bool accel, Obj* obj)
{
    // With accel false the object stays where it is, so callers can build a vector on the host in
    // either case and call this once it is filled.
    if(accel)
    {
        obj->MoveToAccelerator();
    }
}
} // namespace

// The preconditions of both splittings, in their order.
#define VELQUIN_RS_COARSENING_CHECKS()                                                             \
    velquin_assert(eps < 1.0f);                                                                    \
    velquin_assert(eps > 0.0f);                                                                    \
    velquin_assert(CFmap != NULL);                                                                 \
    velquin_assert(S != NULL);                                                                     \
    velquin_assert(this->is_host_() == CFmap->is_host_());                                         \
    velquin_assert(this->is_host_() == S->is_host_())

// Splits the rows within a single process by handing the work to the interior block, which then
// holds the whole matrix. With several processes it computes nothing and ends in Unavailable_,
// after the same preconditions have been checked.
template <typename ValueType>
void GlobalMatrix<ValueType>::RSCoarsening(float eps, LocalVector<int>* CFmap,
                                           LocalVector<bool>* S) const
{
    log_debug(this, "GlobalMatrix::RSCoarsening()", eps, CFmap, S);

    VELQUIN_RS_COARSENING_CHECKS();

    if(this->SingleProcess_())
    {
        this->matrix_interior_.RSCoarsening(eps, CFmap, S);
        return;
    }

    // The classical splitting walks the whole graph in order of measure.
    this->Unavailable_("RSCoarsening", "PMIS coarsening");
}

// Splits the rows in repeated passes. Each row first gets a weight, completed across processes,
// and then every pass proposes coarse rows, withdraws some of them, settles the boundary with the
// owners and marks neighbours of coarse rows fine. The passes end when no process has an undecided
// row. CFmap leaves with an entry for each own row and each ghost, S with a flag for each stored
// entry of both blocks.
template <typename ValueType>
void GlobalMatrix<ValueType>::RSPMISCoarsening(float eps, LocalVector<int>* CFmap,
                                               LocalVector<bool>* S) const
{
    log_debug(this, "GlobalMatrix::RSPMISCoarsening()", eps, CFmap, S);

    VELQUIN_RS_COARSENING_CHECKS();
    // The halo indexes omega and CFmap directly below, and those two are created on the matrix's
    // side, so the halo has to be there as well.
    velquin_assert(this->is_host_() == this->halo_.is_host_());

    if(this->SingleProcess_())
    {
        this->matrix_interior_.RSPMISCoarsening(eps, CFmap, S);
        return;
    }

    const char* name = "RSPMISCoarsening";
    // A kernel that gives up ends the operation.
    const auto check = [this, name](bool done) { done || (this->Failed_(name), false); };

    // Ai and Ag are references that may point at CSR copies held inside blocks, so blocks must
    // stay alive for as long as either is used.
    const CsrBlocks<ValueType> blocks(this->matrix_interior_, this->matrix_ghost_);
    const LocalMatrix<ValueType>& Ai = blocks.interior;
    const LocalMatrix<ValueType>& Ag = blocks.ghost;

    if(this->GetNnz() > 0)
    {
        const ParallelManager& pm = *this->pm_;
        const int nsend = pm.GetNumSenders();
        const int nrecv = pm.GetNumReceivers();
        const int64_t m = Ai.GetM();
        // Own rows take positions 0 to m - 1 and ghosts follow from m to size - 1. With m = 4 and
        // nrecv = 2 the vectors have 6 entries, and the ghosts sit in 4 and 5.
        const int64_t size = m + nrecv;
        // Read before any exchange starts: the first read is an exchange itself.
        const int64_t row_begin = pm.GetGlobalRowBegin(-1);
        // Bounds the number of passes. As a global figure it is the same on each process, so they
        // all reach the limit in the same pass.
        const int64_t global_rows = pm.GetGlobalNrow();

        // The float pair carries weights and the int pair carries marks. In the inverse exchanges
        // the roles swap: the receive buffer, sized by ghosts, is the source and the send buffer,
        // sized by boundary rows, is the target.
        int* hisend_buffer = NULL;
        float* hsend_buffer = NULL;
        int* hirecv_buffer = NULL;
        float* hrecv_buffer = NULL;
        allocate_host(nsend, &hisend_buffer);
        allocate_host(nsend, &hsend_buffer);
        allocate_host(nrecv, &hirecv_buffer);
        allocate_host(nrecv, &hrecv_buffer);

        S->Allocate("S", Ai.GetNnz() + Ag.GetNnz());
        LocalVector<float> omega;
        // The backend is taken over before allocating, so the memory is created on the matrix's
        // side, where the kernels work on it.
        omega.CloneBackend(*this);
        omega.Allocate("omega", size);

        check(Ai.matrix_->RSPMISStrongInfluences(eps, S->vector_, omega.vector_, row_begin,
                                                 *Ag.matrix_));

        // The counts found for the neighbours' rows go to their owners, and
        // the completed weights of the boundary rows come back.
        omega.GetContinuousValues(m, size, hrecv_buffer);
        // The inverse exchange must be complete before hsend_buffer is copied into send_buffer
        // below; until then the counts from the neighbours may not have arrived.
        pm.InverseCommunicateAsync_(hrecv_buffer, hsend_buffer);
        pm.InverseCommunicateSync_();

        LocalVector<float> send_buffer;
        send_buffer.CloneBackend(*this);
        send_buffer.Allocate("send buffer", nsend);
        send_buffer.CopyFromHostData(hsend_buffer);
        // The values are added, not set, because the owner has already counted influences from its
        // own rows. A boundary row with 2 found here and 1 reported by a neighbour ends with 3
        // more than its starting weight.
        omega.AddIndexValues(this->halo_, send_buffer);

        // The weights are read back after the addition, so neighbours receive the completed sum.
        // With a partial one, two processes could rank the same pair of rows differently and reach
        // conflicting decisions.
        omega.GetIndexValues(this->halo_, &send_buffer);
        send_buffer.CopyToHostData(hsend_buffer);
        pm.CommunicateAsync_(hsend_buffer, hrecv_buffer);

        // All entries, ghosts included, start from zero, the state in which no row has been
        // decided. This setup overlaps with the pending exchange and must leave hsend_buffer and
        // hrecv_buffer alone until the sync.
        CFmap->Allocate("CF map", size);
        CFmap->Zeros();
        LocalVector<bool> marked;
        marked.CloneBackend(*this);
        marked.Allocate("marked coarse", size);

        pm.CommunicateSync_();
        // From here on the weights stay fixed. The loop only reads omega, so a row compares with
        // its neighbours in the same way in every pass.
        omega.SetContinuousValues(m, size, hrecv_buffer);

        int64_t passes = 0;
        while(true)
        {
            // The order of the two kernels matters: this one records its candidates in marked, and
            // the next one reads marked to find which coarse marks it may have to take back.
            check(Ai.matrix_->RSPMISUnassignedToCoarse(CFmap->vector_, marked.vector_,
                                                       *omega.vector_));
            check(Ai.matrix_->RSPMISCorrectCoarse(CFmap->vector_, *S->vector_, *marked.vector_,
                                                  *omega.vector_, *Ag.matrix_));

            // Candidates reset on a neighbour are reported to their owners,
            // and every neighbour learns the owner's resulting value.
            CFmap->GetContinuousValues(m, size, hirecv_buffer);
            pm.InverseCommunicateAsync_(hirecv_buffer, hisend_buffer);
            pm.InverseCommunicateSync_();

            LocalVector<int> isend_buffer;
            isend_buffer.CloneBackend(*this);
            isend_buffer.Allocate("int send buffer", nsend);
            isend_buffer.CopyFromHostData(hisend_buffer);
            // The halo values from the neighbours are merged into CFmap, and the merged result is
            // written back into isend_buffer. That is why the same buffer can be sent out again
            // straight away as the owner's answer.
            CFmap->vector_->RSPMISUpdateCFmap(*this->halo_.vector_, isend_buffer.vector_);

            isend_buffer.CopyToHostData(hisend_buffer);
            pm.CommunicateAsync_(hisend_buffer, hirecv_buffer);
            pm.CommunicateSync_();
            // The ghosts must hold the owners' marks before fine rows are derived from coarse
            // ones. Otherwise a row could become fine because of a ghost whose candidacy its owner
            // has just withdrawn.
            CFmap->SetContinuousValues(m, size, hirecv_buffer);

            check(Ai.matrix_->RSPMISCoarseEdgesToFine(CFmap->vector_, *S->vector_, *Ag.matrix_));

            // A second exchange in the same pass passes on the new fine marks of the boundary
            // rows, so the next pass starts from ghosts that match their owners.
            CFmap->GetIndexValues(this->halo_, &isend_buffer);
            isend_buffer.CopyToHostData(hisend_buffer);
            pm.CommunicateAsync_(hisend_buffer, hirecv_buffer);

            // The local check runs while the marks travel. It reads CFmap and not the host
            // buffers, so it doesn't disturb the pending exchange.
            bool undecided = false;
            check(Ai.matrix_->RSPMISCheckUndecided(undecided, *CFmap->vector_));

            pm.CommunicateSync_();
            CFmap->SetContinuousValues(m, size, hirecv_buffer);

            // The group's verdict, after the exchange: a collective never
            // runs while one is pending.
            if(pm.SumOverRanks_(undecided ? 1 : 0) == 0)
            {
                // The sum counts the processes that still have undecided rows. If one of three
                // does, it is 1 on all of them and all go on. A process that has finished must
                // keep taking part, or the others would wait for its exchanges.
                break;
            }

            // One pass per row and one more decide every row, or nothing will.
            ++passes;
            // Passes are counted after the exit test, so the count covers those that left
            // something undecided. With 10 global rows, 11 such passes are accepted and the
            // twelfth ends in Failed_.
            if(passes > global_rows + 1)
            {
                this->Failed_(name);
            }
            // This only reports slow progress. It repeats for each unfinished pass from the
            // twenty-first on and doesn't stop the loop.
            if(passes > 20)
            {
                LOG_WARNING(
                    "GlobalMatrix::RSPMISCoarsening() Current number of iterations: " << passes);
            }
        }

        free_host(&hisend_buffer);
        free_host(&hsend_buffer);
        free_host(&hirecv_buffer);
        free_host(&hrecv_buffer);
    }

    CFmap->object_name_ = "CF map of " + this->object_name_;
    S->object_name_ = "S of " + this->object_name_;

    // The caller's matrix keeps its format, since the kernels worked on a CSR copy. The warning
    // tells of the extra conversion and memory.
    if(this->matrix_interior_.GetFormat() != CSR)
    {
        LOG_WARNING("GlobalMatrix::RSPMISCoarsening() is performed in CSR format");
    }
}

// Shared start of the four interpolations. It checks the arguments for any number of processes,
// then runs local on the interior block if there is one process. True means prolong is finished;
// false means it is untouched and the caller must go on or refuse.
template <typename ValueType>
template <typename Local>
bool GlobalMatrix<ValueType>::RSSingleInterpolation_(const LocalVector<int>& CFmap,
                                                     const LocalVector<bool>& S,
                                                     GlobalMatrix<ValueType>* prolong,
                                                     Local local) const
{
    velquin_assert(prolong != NULL);
    // The kernels read this matrix while they write prolong, so the two can't be the same object.
    velquin_assert(this != prolong);
    velquin_assert(prolong->GetFormat() == CSR);
    velquin_assert(this->is_host_() == prolong->is_host_());
    velquin_assert(this->is_host_() == CFmap.is_host_());
    velquin_assert(this->is_host_() == S.is_host_());

    if(!this->SingleProcess_())
    {
        return false;
    }

    local(&prolong->matrix_interior_);
    // The layout is set after local has filled the block, because it describes the finished
    // prolongation.
    prolong->SetSingleLayout_(this->pm_);
    return true;
}

// Builds the prolongation from the direct neighbours in two kernel calls, one that counts and one
// that fills, followed by the layout step. No matrix rows have to be exchanged, since each row
// needs just its own entries in the two blocks and the marks already stored for the ghosts.
template <typename ValueType>
void GlobalMatrix<ValueType>::RSDirectInterpolation(const LocalVector<int>& CFmap,
                                                    const LocalVector<bool>& S,
                                                    GlobalMatrix<ValueType>* prolong) const
{
    log_debug(this, "GlobalMatrix::RSDirectInterpolation()", (const void*)&CFmap, (const void*)&S,
              prolong);

    if(this->RSSingleInterpolation_(CFmap, S, prolong,
                                    [&](LocalMatrix<ValueType>* P)
                                    { this->matrix_interior_.RSDirectInterpolation(CFmap, S, P); }))
    {
        return;
    }

    const char* name = "RSDirectInterpolation";
    // A kernel that gives up ends the operation.
    const auto check = [this, name](bool done) { done || (this->Failed_(name), false); };

    const CsrBlocks<ValueType> blocks(this->matrix_interior_, this->matrix_ghost_);
    const LocalMatrix<ValueType>& Ai = blocks.interior;
    const LocalMatrix<ValueType>& Ag = blocks.ghost;

    const ParallelManager& pm = *this->pm_;
    const int nrecv = pm.GetNumReceivers();
    // Its first read is an exchange every rank joins.
    const int64_t* ghost_to_global = pm.GetGhostToGlobalMap();
    const int64_t m = Ai.GetM();

    // Old contents are dropped before the kernels size both blocks afresh.
    prolong->Clear();
    // The kernels fill both blocks in CSR.
    prolong->matrix_ghost_.ConvertTo(CSR, 1);

    // The counting kernel fills these three vectors and the filling kernel reads them, so the two
    // calls can't be swapped. f2c_map lives on after that, as the layout step takes it too.
    LocalVector<int> f2c_map;
    LocalVector<ValueType> Amin;
    LocalVector<ValueType> Amax;
    f2c_map.CloneBackend(*this);
    Amin.CloneBackend(*this);
    Amax.CloneBackend(*this);
    f2c_map.Allocate("f2c map", m + 1);
    Amin.Allocate("A min", m);
    Amax.Allocate("A max", m);

    check(Ai.matrix_->RSDirectProlongNnz(
        *CFmap.vector_, *S.vector_, *Ag.matrix_, Amin.vector_, Amax.vector_, f2c_map.vector_,
        prolong->matrix_interior_.matrix_, prolong->matrix_ghost_.matrix_));

    // The map is filled from a host array and then moved to the matrix's side, where the kernel
    // finds it next to its other arguments. Without ghosts the copy is skipped and the vector
    // stays empty.
    LocalVector<int64_t> l2g;
    l2g.Allocate("l2g ghost map", nrecv);
    if(nrecv > 0)
    {
        l2g.CopyFromHostData(ghost_to_global);
    }
    to_side(this->is_accel_(), &l2g);
    // Carries the 64-bit columns of the ghost block from the filling kernel to
    // ProlongationLayout_.
    LocalVector<int64_t> ghost_col;
    ghost_col.CloneBackend(*this);

    check(Ai.matrix_->RSDirectProlongFill(*l2g.vector_, *f2c_map.vector_, *CFmap.vector_,
                                          *S.vector_, *Ag.matrix_, *Amin.vector_, *Amax.vector_,
                                          prolong->matrix_interior_.matrix_,
                                          prolong->matrix_ghost_.matrix_, ghost_col.vector_));

    // The extremes are of no use once the values are written, so their memory is released before
    // the layout step needs its own.
    Amin.Clear();
    Amax.Clear();
    velquin_assert(prolong->matrix_ghost_.GetFormat() == CSR);

    this->ProlongationLayout_(name, &f2c_map, ghost_col, prolong);
}

// Interpolates also through neighbours of neighbours, so rows owned by other processes are needed.
// They arrive in two rounds: a filtered pattern, which is enough to count the entries of prolong,
// and then complete rows with values, which the filling kernel uses together with the pattern.
template <typename ValueType>
void GlobalMatrix<ValueType>::RSExtPIInterpolation(const LocalVector<int>& CFmap,
                                                   const LocalVector<bool>& S, bool FF1,
                                                   GlobalMatrix<ValueType>* prolong) const
{
    log_debug(this, "GlobalMatrix::RSExtPIInterpolation()", (const void*)&CFmap, (const void*)&S,
              FF1, prolong);

    if(this->RSSingleInterpolation_(CFmap, S, prolong,
                                    [&](LocalMatrix<ValueType>* P) {
                                        this->matrix_interior_.RSExtPIInterpolation(CFmap, S, FF1,
                                                                                    P);
                                    }))
    {
        return;
    }

    const char* name = "RSExtPIInterpolation";
    // A kernel that gives up ends the operation.
    const auto check = [this, name](bool done) { done || (this->Failed_(name), false); };
    const bool accel = this->is_accel_();

    const CsrBlocks<ValueType> blocks(this->matrix_interior_, this->matrix_ghost_);
    const LocalMatrix<ValueType>& Ai = blocks.interior;
    const LocalMatrix<ValueType>& Ag = blocks.ghost;

    prolong->Clear();

    const ParallelManager& pm = *this->pm_;
    const int nsend = pm.GetNumSenders();
    const int nrecv = pm.GetNumReceivers();
    // The first reads of the ghost map and of the ranges are exchanges every
    // rank joins: done before the boundary data moves.
    const int64_t* ghost_to_global = pm.GetGhostToGlobalMap();
    const int64_t global_col_begin = pm.GetGlobalColumnBegin(-1);
    const int64_t global_col_end = pm.GetGlobalColumnEnd(-1);
    const int64_t m = Ai.GetM();

    // First stage: the strong, not fine columns of every boundary row.
    LocalVector<int> A_ext_row_ptr_send;
    A_ext_row_ptr_send.CloneBackend(*this);
    A_ext_row_ptr_send.Allocate("A ext row ptr", nsend + 1);
    check(Ai.matrix_->RSExtPIBoundaryNnz(*this->halo_.vector_, *CFmap.vector_, *S.vector_,
                                         *Ag.matrix_, A_ext_row_ptr_send.vector_));

    // The neighbours need counts, but ExclusiveSum below turns the vector into offsets. The host
    // copy keeps the counts and also gives the pending exchange a buffer that nothing else
    // changes.
    int* send_buffer = host_copy(A_ext_row_ptr_send, nsend + 1);
    int* hA_ext_row_nnz_recv = NULL;
    allocate_host(nrecv + 1, &hA_ext_row_nnz_recv);
    // The exchange fills nrecv entries. The last one needs a defined value because the later sum
    // runs over nrecv + 1 entries.
    hA_ext_row_nnz_recv[nrecv] = 0;
    pm.CommunicateAsync_(send_buffer, hA_ext_row_nnz_recv);

    LocalVector<int64_t> l2g;
    l2g.Allocate("A ghost map", nrecv);
    if(nrecv > 0)
    {
        l2g.CopyFromHostData(ghost_to_global);
    }
    to_side(accel, &l2g);
    // Counts become offsets and the total comes back. Counts 2, 0, 3 turn into offsets 0, 2, 2, 5,
    // and the total 5 sizes the column array.
    const int A_ext_nnz_send = A_ext_row_ptr_send.ExclusiveSum();
    // The columns are sent as 64-bit global numbers, since a local index would mean nothing to the
    // receiving process.
    LocalVector<int64_t> A_ext_col_ind_send;
    A_ext_col_ind_send.CloneBackend(*this);
    A_ext_col_ind_send.Allocate("A ext col ind send", A_ext_nnz_send);
    check(Ai.matrix_->RSExtPIExtractBoundary(
        global_col_begin, *this->halo_.vector_, *l2g.vector_, *CFmap.vector_, *S.vector_,
        *Ag.matrix_, *A_ext_row_ptr_send.vector_, A_ext_col_ind_send.vector_));

    pm.CommunicateSync_();
    LocalVector<int> A_ext_row_ptr_recv;
    // The vector takes over the host array, so there is no free_host for it here. The exchange
    // must have ended first, as the array was its target.
    A_ext_row_ptr_recv.SetDataPtr(&hA_ext_row_nnz_recv, "A ext row ptr", nrecv + 1);
    to_side(accel, &A_ext_row_ptr_recv);
    const int A_ext_nnz_recv = A_ext_row_ptr_recv.ExclusiveSum();

    // The offsets are copied because both vectors are used again: the send one is refilled in the
    // second stage and the received one goes to both kernels. The columns are lent out instead, as
    // that vector has no further use.
    int* hA_ext_row_ptr_send = host_copy(A_ext_row_ptr_send, nsend + 1);
    int* hA_ext_row_ptr_recv = host_copy(A_ext_row_ptr_recv, nrecv + 1);
    int64_t* hA_ext_col_ind_send = lend_host(&A_ext_col_ind_send);
    int64_t* hA_ext_col_ind_recv = NULL;
    allocate_host(A_ext_nnz_recv, &hA_ext_col_ind_recv);
    // Null value arrays mark this as an exchange of the pattern alone. The cast gives the null
    // pointers the value type.
    pm.CommunicateCSRAsync_(hA_ext_row_ptr_send, hA_ext_col_ind_send, static_cast<ValueType*>(NULL),
                            hA_ext_row_ptr_recv, hA_ext_col_ind_recv,
                            static_cast<ValueType*>(NULL));

    LocalVector<int> f2c_map;
    f2c_map.CloneBackend(*this);
    f2c_map.Allocate("f2c map", m + 1);

    pm.CommunicateCSRSync_();
    // Arrays handed to an exchange may be released only after its sync. The columns were taken out
    // of their vector by lend_host, so freeing them falls to this method.
    free_host(&hA_ext_row_ptr_send);
    free_host(&hA_ext_col_ind_send);
    LocalVector<int64_t> A_ext_col_ind_recv;
    A_ext_col_ind_recv.SetDataPtr(&hA_ext_col_ind_recv, "A ext col ind", A_ext_nnz_recv);
    to_side(accel, &A_ext_col_ind_recv);

    // Counts the entries of both blocks of prolong and fills f2c_map. The received pattern must be
    // in place by now, since it can add coarse columns that no local row shows.
    Ai.RSExtPIProlongNnz(global_col_begin, global_col_end, FF1, l2g, CFmap, S, Ag,
                         A_ext_row_ptr_recv, A_ext_col_ind_recv, &f2c_map,
                         &prolong->matrix_interior_, &prolong->matrix_ghost_);

    // Second stage: every stored entry of every boundary row, with values.
    check(Ai.matrix_->ExtractBoundaryRowNnz(A_ext_row_ptr_send.vector_, *this->halo_.vector_,
                                            *Ag.matrix_));
    // The buffer of the first round is free again and takes the new counts, once more before
    // ExclusiveSum replaces them with offsets.
    if(nsend > 0)
    {
        A_ext_row_ptr_send.CopyToHostData(send_buffer);
    }
    // The counts of the ghost values land in positions 1 to nrecv.
    pm.CommunicateAsync_(send_buffer, hA_ext_row_ptr_recv + 1);

    const int A_ext_nnz_send_full = A_ext_row_ptr_send.ExclusiveSum();
    LocalVector<int64_t> A_ext_col_ind_send_global;
    LocalVector<ValueType> A_ext_val_send;
    A_ext_col_ind_send_global.CloneBackend(*this);
    A_ext_val_send.CloneBackend(*this);
    A_ext_col_ind_send_global.Allocate("A ext col ind send", A_ext_nnz_send_full);
    A_ext_val_send.Allocate("A ext val send", A_ext_nnz_send_full);
    // Columns and values are gathered while the counts travel. The kernel writes to its own
    // vectors and touches neither buffer of the exchange.
    check(Ai.matrix_->ExtractBoundaryRows(
        *A_ext_row_ptr_send.vector_, A_ext_col_ind_send_global.vector_, A_ext_val_send.vector_,
        global_col_begin, *this->halo_.vector_, *l2g.vector_, *Ag.matrix_));

    pm.CommunicateSync_();
    free_host(&send_buffer);
    // The received counts are summed in place. With nrecv = 3 and counts 2, 0, 3 the array goes
    // from 0, 2, 0, 3 to 0, 2, 2, 5, and its last entry is the total. Position 0 lies outside the
    // exchange and is set by hand.
    hA_ext_row_ptr_recv[0] = 0;
    for(int i = 0; i < nrecv; ++i)
    {
        hA_ext_row_ptr_recv[i + 1] += hA_ext_row_ptr_recv[i];
    }
    const int A_ext_nnz_recv_full = hA_ext_row_ptr_recv[nrecv];

    int64_t* hA_ext_col_ind_recv_full = NULL;
    ValueType* hA_ext_val_recv_full = NULL;
    allocate_host(A_ext_nnz_recv_full, &hA_ext_col_ind_recv_full);
    allocate_host(A_ext_nnz_recv_full, &hA_ext_val_recv_full);
    // The three send vectors give up their arrays here, so they must not be read as data
    // afterwards. The arrays are freed once the exchange has ended.
    int* hA_ext_row_ptr_send_full = lend_host(&A_ext_row_ptr_send);
    int64_t* hA_ext_col_ind_send_global = lend_host(&A_ext_col_ind_send_global);
    ValueType* hA_ext_val_send = lend_host(&A_ext_val_send);
    pm.CommunicateCSRAsync_(hA_ext_row_ptr_send_full, hA_ext_col_ind_send_global, hA_ext_val_send,
                            hA_ext_row_ptr_recv, hA_ext_col_ind_recv_full, hA_ext_val_recv_full);
    pm.CommunicateCSRSync_();
    free_host(&hA_ext_row_ptr_send_full);
    free_host(&hA_ext_col_ind_send_global);
    free_host(&hA_ext_val_send);

    LocalVector<int> A_ext_row_ptr_recv_full;
    LocalVector<int64_t> A_ext_col_ind_recv_full;
    LocalVector<ValueType> A_ext_val_recv_full;
    // Ownership of the three received arrays passes to the vectors, which then follow the matrix
    // to its side.
    A_ext_row_ptr_recv_full.SetDataPtr(&hA_ext_row_ptr_recv, "", nrecv + 1);
    A_ext_col_ind_recv_full.SetDataPtr(&hA_ext_col_ind_recv_full, "", A_ext_nnz_recv_full);
    A_ext_val_recv_full.SetDataPtr(&hA_ext_val_recv_full, "", A_ext_nnz_recv_full);
    to_side(accel, &A_ext_row_ptr_recv_full);
    to_side(accel, &A_ext_col_ind_recv_full);
    to_side(accel, &A_ext_val_recv_full);
    LocalVector<int64_t> ghost_col;
    ghost_col.CloneBackend(*this);

    // Both sets of received rows are passed on, the filtered pattern and the full rows, along with
    // the f2c_map of the counting call. The first-round vectors therefore have to survive until
    // this point.
    Ai.RSExtPIProlongFill(global_col_begin, global_col_end, FF1, l2g, f2c_map, CFmap, S, Ag,
                          A_ext_row_ptr_recv, A_ext_col_ind_recv, A_ext_row_ptr_recv_full,
                          A_ext_col_ind_recv_full, A_ext_val_recv_full, &prolong->matrix_interior_,
                          &prolong->matrix_ghost_, &ghost_col);

    A_ext_col_ind_recv.Clear();
    velquin_assert(prolong->matrix_ghost_.GetFormat() == CSR);

    this->ProlongationLayout_(name, &f2c_map, ghost_col, prolong);
}

// Works within one process only. The arguments are checked first in either case, so a bad one is
// caught before several processes are refused.
template <typename ValueType>
void GlobalMatrix<ValueType>::RSMMExtPIInterpolation(const LocalVector<int>& CFmap,
                                                     const LocalVector<bool>& S,
                                                     GlobalMatrix<ValueType>* prolong) const
{
    log_debug(this, "GlobalMatrix::RSMMExtPIInterpolation()", (const void*)&CFmap, (const void*)&S,
              prolong);

    if(!this->RSSingleInterpolation_(CFmap, S, prolong,
                                     [&](LocalMatrix<ValueType>* P) {
                                         this->matrix_interior_.RSMMExtPIInterpolation(CFmap, S, P);
                                     }))
    {
        this->RefusedOnSeveralProcesses_("RSMMExtPIInterpolation");
    }
}

// Follows the same path as RSMMExtPIInterpolation, with a different kernel on the interior block.
template <typename ValueType>
void GlobalMatrix<ValueType>::RSMMExtPEInterpolation(const LocalVector<int>& CFmap,
                                                     const LocalVector<bool>& S,
                                                     GlobalMatrix<ValueType>* prolong) const
{
    log_debug(this, "GlobalMatrix::RSMMExtPEInterpolation()", (const void*)&CFmap, (const void*)&S,
              prolong);

    if(!this->RSSingleInterpolation_(CFmap, S, prolong,
                                     [&](LocalMatrix<ValueType>* P) {
                                         this->matrix_interior_.RSMMExtPEInterpolation(CFmap, S, P);
                                     }))
    {
        this->RefusedOnSeveralProcesses_("RSMMExtPEInterpolation");
    }
}

// Shortens the rows of this matrix in place. A limit that is zero or negative doesn't count as a
// request: 0.0 with 0 returns at once, even on several processes, while 0.0 with 4 goes on.
template <typename ValueType>
void GlobalMatrix<ValueType>::RSInterpolationTruncation(float trunc_factor, int max_elmts)
{
    log_debug(this, "GlobalMatrix::RSInterpolationTruncation()", trunc_factor, max_elmts);

    if(trunc_factor <= 0.0f && max_elmts <= 0)
    {
        return;
    }

    // The row weights of the ghost block would have to be rescaled with the
    // interior's, across processes.
    if(!this->SingleProcess_())
    {
        this->RefusedOnSeveralProcesses_("RSInterpolationTruncation");
    }

    this->matrix_interior_.RSInterpolationTruncation(trunc_factor, max_elmts);
    // The stored entry count has to be refreshed, as truncation can remove entries. On one process
    // the interior block holds them all, so its count is the total.
    this->nnz_ = this->matrix_interior_.GetNnz();
}

// The method bodies are in this source file, so other sources can link to them only for the types
// instantiated here. RSSingleInterpolation_ needs no entry, because its callers above instantiate
// it with their own lambdas.
#define VELQUIN_INSTANTIATE_GLOBAL_MATRIX_RS(T)                                                    \
    template void GlobalMatrix<T>::RSCoarsening(float, LocalVector<int>*, LocalVector<bool>*)      \
        const;                                                                                     \
    template void GlobalMatrix<T>::RSPMISCoarsening(float, LocalVector<int>*, LocalVector<bool>*)  \
        const;                                                                                     \
    template void GlobalMatrix<T>::RSDirectInterpolation(                                          \
        const LocalVector<int>&, const LocalVector<bool>&, GlobalMatrix<T>*) const;                \
    template void GlobalMatrix<T>::RSExtPIInterpolation(                                           \
        const LocalVector<int>&, const LocalVector<bool>&, bool, GlobalMatrix<T>*) const;          \
    template void GlobalMatrix<T>::RSMMExtPIInterpolation(                                         \
        const LocalVector<int>&, const LocalVector<bool>&, GlobalMatrix<T>*) const;                \
    template void GlobalMatrix<T>::RSMMExtPEInterpolation(                                         \
        const LocalVector<int>&, const LocalVector<bool>&, GlobalMatrix<T>*) const;                \
    template void GlobalMatrix<T>::RSInterpolationTruncation(float, int);
VELQUIN_FOR_FLOAT_TYPES(VELQUIN_INSTANTIATE_GLOBAL_MATRIX_RS)
#undef VELQUIN_INSTANTIATE_GLOBAL_MATRIX_RS
#undef VELQUIN_RS_COARSENING_CHECKS
} // namespace velquin
