// Aggregation multigrid on distributed matrices: PMIS aggregates over the
// strong connections of both blocks, and the smoothed and piecewise-constant
// prolongations with the layout of the next coarser level. Values cross
// ranks only through the layout's exchanges, sum and prefix; every rank runs
// every exchange, also one without neighbours or without rows to decide.
#include "base/base_matrix.hpp"
#include "base/base_vector.hpp"
#include "base/global_matrix.hpp"
#include "base/global_matrix_internal.hpp"
#include "base/matrix_formats.hpp"
#include "base/parallel_manager.hpp"
#include "utils/allocate_free.hpp"
#include "utils/def.hpp"
#include "utils/log.hpp"
#include "utils/math_functions.hpp"
#include "utils/types.hpp"

#include <complex>

namespace velquin
{
using global_matrix_internal::CsrBlocks;
using global_matrix_internal::failing_with;
using global_matrix_internal::host_copy;
using global_matrix_internal::lend_host;

namespace
{
// A host staging array of one exchange, released with the operation.
template <typename T> struct HostArray
{
    // The zero fill gives a defined value to slots that no exchange writes, such as the extra last
    // entry of the row pointer arrays sized nrecv + 1.
    explicit HostArray(int64_t n)
    {
        allocate_host(n, &this->ptr);
        if(n > 0)
        {
            set_to_zero_host(n, this->ptr);
        }
    }
    ~HostArray() { free_host(&this->ptr); }
    // Two holders of one pointer would both release it in their destructors, so copies are
    // forbidden.
    HostArray(const HostArray&) = delete;
    HostArray& operator=(const HostArray&) = delete;

    T* ptr = NULL;
};

// The vector's first n entries from a host array (nothing for n = 0).
template <typename T> void fill_from_host(LocalVector<T>* vec, int64_t n, const T* data)
{
    // A rank without neighbours calls this with n = 0, where there is nothing to copy and the
    // source may be a pointer that was never filled.
    if(n > 0)
    {
        vec->CopyFromHostData(data);
    }
}

// The fine layout's ghost-to-global map as a vector on the matrix's side.
template <typename ValueType>
void ghost_map_of(const GlobalMatrix<ValueType>& A, const int64_t* map, int nrecv,
                  LocalVector<int64_t>* l2g)
{
    // The backend is taken over before the allocation, so that the storage is created on the side
    // where the kernels will read it. The vector is sized even when nrecv is 0, because the
    // kernels dereference it on every rank.
    l2g->CloneBackend(A);
    l2g->Allocate("l2g ghost map", nrecv);
    fill_from_host(l2g, nrecv, map);
}
} // namespace

// Computes strong connections, then repeats a maximum search over neighbours up to two hops away
// until no rank has an undecided row. The chosen roots are numbered across the ranks, and two
// further passes attach the remaining rows. On several processes, aggregates and
// aggregate_root_nodes have one entry per local row followed by one per ghost node, and the ghost
// part ends up holding the owners' values.
template <typename ValueType>
void GlobalMatrix<ValueType>::AMGPMISAggregate(ValueType eps, LocalVector<bool>* connections,
                                               LocalVector<int64_t>* aggregates,
                                               LocalVector<int64_t>* aggregate_root_nodes) const
{
    VELQUIN_GLOBAL_AGGREGATION_OPENING("AMGPMISAggregate");

    if(this->SingleProcess_())
    {
        this->matrix_interior_.AMGPMISAggregate(eps, connections, aggregates, aggregate_root_nodes);
        return;
    }

    const char* name = "AMGPMISAggregate";
    const auto check = failing_with([this, name] { this->Failed_(name); });
    // The kernels below read both blocks in CSR through these views, while the matrix keeps its
    // own format. The views must outlive every use of A and ghost, which refer into them.
    const CsrBlocks<ValueType> blocks(this->matrix_interior_, this->matrix_ghost_);
    const LocalMatrix<ValueType>& Ai = blocks.interior;
    const LocalMatrix<ValueType>& Ag = blocks.ghost;
    const BaseMatrix<ValueType>& A = *Ai.matrix_;
    const BaseMatrix<ValueType>& ghost = *Ag.matrix_;

    if(this->GetNnz() > 0)
    {
        const ParallelManager& pm = *this->pm_;
        // The offsets and the ghost map are built by exchanges of their own
        // on first use: before any exchange below starts.
        const int64_t col_begin = pm.GetGlobalColumnBegin(-1);
        const int64_t col_end = pm.GetGlobalColumnEnd(-1);
        const int64_t* ghost_to_global = pm.GetGhostToGlobalMap();

        const int64_t M = Ai.GetM();
        const int nsend = pm.GetNumSenders();
        const int nrecv = pm.GetNumReceivers();
        // Node numbering of all the local+ghost vectors: rows first, then ghost nodes. With M = 4
        // and nrecv = 2 there are 6 nodes, and the ghost nodes are 4 and 5.
        const int64_t nodes = M + nrecv;

        // One send and receive pair for each value type. The pairs can be shared by all calls of
        // refresh, since each call finishes its exchange and copies the result out before it
        // returns.
        HostArray<int> hisend(nsend), hirecv(nrecv);
        HostArray<int64_t> hi64send(nsend), hi64recv(nrecv);
        HostArray<ValueType> hsend(nsend), hrecv(nrecv);

        // One flag for each stored entry of both blocks, so the array fits only this matrix with
        // this sparsity pattern. The prolongation has to be given the same matrix.
        connections->Allocate("connections", Ai.GetNnz() + Ag.GetNnz());
        aggregates->Allocate("aggregates", nodes);
        aggregate_root_nodes->Allocate("aggregate types", nodes);

        LocalVector<int> hash, state, max_state, isend_buffer;
        LocalVector<ValueType> diag, send_buffer;
        LocalVector<int64_t> i64send_buffer, l2g;
        for(auto* v : {&hash, &state, &max_state, &isend_buffer})
        {
            v->CloneBackend(*this);
        }
        diag.CloneBackend(*this);
        send_buffer.CloneBackend(*this);
        i64send_buffer.CloneBackend(*this);
        hash.Allocate("hash", nodes);
        state.Allocate("state", nodes);
        max_state.Allocate("max_state", nodes);
        diag.Allocate("diag", nodes);
        send_buffer.Allocate("send buffer", nsend);
        isend_buffer.Allocate("isend buffer", nsend);
        i64send_buffer.Allocate("i64send buffer", nsend);
        ghost_map_of(*this, ghost_to_global, nrecv, &l2g);

        // The ghost entries of a local+ghost vector from the rows that own them.
        const auto refresh = [&](auto* vec, auto* buffer, auto* hs, auto* hr)
        {
            // Collects the values at the halo indices, in the order in which the neighbours expect
            // them, and stages them on the host because the exchange works on host arrays.
            vec->GetIndexValues(this->halo_, buffer);
            if(nsend > 0)
            {
                buffer->CopyToHostData(hs);
            }
            // Runs outside the guard above: a rank that sends nothing may still receive, and its
            // neighbours count on it taking part.
            pm.CommunicateAsync_(hs, hr);
            pm.CommunicateSync_();
            // hr is complete only after the sync. The range from M up to but not including nodes
            // has exactly nrecv entries, so local rows are not touched.
            vec->SetContinuousValues(M, nodes, hr);
        };

        check(A.ExtractDiagonal(diag.vector_));
        // The strength test is given the diagonal of ghost columns as well as of local rows, and
        // those values exist only on the ranks that own them. Without this step the ghost part of
        // diag would be unset.
        refresh(&diag, &send_buffer, hsend.ptr, hrecv.ptr);

        check(A.AMGComputeStrongConnections(eps, *diag.vector_, *l2g.vector_, connections->vector_,
                                            ghost));
        check(A.AMGPMISInitializeState(col_begin, *connections->vector_, max_state.vector_,
                                       hash.vector_, ghost));
        // Both refreshes use the same buffer and staging arrays, so they must run one after the
        // other.
        refresh(&max_state, &isend_buffer, hisend.ptr, hirecv.ptr);
        refresh(&hash, &isend_buffer, hisend.ptr, hirecv.ptr);

        // The strong neighbours of every sent row, by global index, so that
        // the second hop through a ghost node sees its owner's row.
        LocalVector<int> ptr_send, ptr_recv;
        ptr_send.CloneBackend(*this);
        ptr_recv.CloneBackend(*this);
        ptr_send.Allocate("A ext row ptr send", nsend + 1);
        ptr_recv.Allocate("A ext row ptr recv", nrecv + 1);
        HostArray<int> hptr_send(nsend + 1), hptr_recv(nrecv + 1);

        check(
            A.AMGBoundaryNnz(*this->halo_.vector_, *connections->vector_, ghost, ptr_send.vector_));
        // The lengths are copied out before the sum below turns ptr_send into offsets in place,
        // because the receiver needs lengths: it computes offsets of its own.
        ptr_send.CopyToHostData(hptr_send.ptr);
        pm.CommunicateAsync_(hptr_send.ptr, hptr_recv.ptr);
        // Lengths 2, 0, 3 become the offsets 0, 2, 2, 5, and the result 5 is the number of entries
        // to send. The extra entry at the end receives this total.
        const int ext_nnz_send = ptr_send.ExclusiveSum();

        LocalVector<int64_t> col_send, col_recv;
        col_send.CloneBackend(*this);
        col_recv.CloneBackend(*this);
        col_send.Allocate("A ext col ind send", ext_nnz_send);
        check(A.AMGExtractBoundary(col_begin, *this->halo_.vector_, *l2g.vector_,
                                   *connections->vector_, ghost, *ptr_send.vector_,
                                   col_send.vector_));

        // hptr_send is part of the running exchange up to this point. Only now may it be
        // overwritten with the offsets that the row exchanges below use.
        pm.CommunicateSync_();
        ptr_recv.CopyFromHostData(hptr_recv.ptr);
        const int ext_nnz_recv = ptr_recv.ExclusiveSum();
        ptr_send.CopyToHostData(hptr_send.ptr);
        ptr_recv.CopyToHostData(hptr_recv.ptr);

        col_recv.Allocate("A ext col ind recv", ext_nnz_recv);
        HostArray<int64_t> hcol_recv(ext_nnz_recv);
        {
            int64_t* hcol_send = host_copy(col_send, ext_nnz_send);
            // Only column indices travel here. The typed null pointers fill the value arguments
            // and settle their template type.
            pm.CommunicateCSRAsync_(hptr_send.ptr, hcol_send, static_cast<ValueType*>(NULL),
                                    hptr_recv.ptr, hcol_recv.ptr, static_cast<ValueType*>(NULL));
            pm.CommunicateCSRSync_();
            free_host(&hcol_send);
        }
        fill_from_host(&col_recv, ext_nnz_recv, hcol_recv.ptr);

        LocalVector<int> state_send, hash_send, state_recv, hash_recv;
        for(auto* v : {&state_send, &hash_send, &state_recv, &hash_recv})
        {
            v->CloneBackend(*this);
        }
        state_send.Allocate("state ext send", ext_nnz_send);
        hash_send.Allocate("hash ext send", ext_nnz_send);
        state_recv.Allocate("state ext recv", ext_nnz_recv);
        hash_recv.Allocate("hash ext recv", ext_nnz_recv);
        // Allocated once outside the loop: the strong pattern does not change between passes, so
        // the offsets and sizes stay the same and only the contents are replaced.
        HostArray<int> hstate_send(ext_nnz_send), hhash_send(ext_nnz_send);
        HostArray<int> hstate_recv(ext_nnz_recv), hhash_recv(ext_nnz_recv);

        // A loop that leaves rows undecided after one pass per global row and
        // one more never ends: every rank sees the same sums and stops here.
        const int64_t pass_limit = pm.GetGlobalNrow() + 1;
        for(int64_t passes = 0;; ++passes)
        {
            // The search reads this snapshot and writes max_state, so a row's result does not
            // depend on which rows of the same pass were handled before it.
            state.CopyFrom(max_state);

            // State and hash are gathered with the same row pointers as the column indices sent
            // earlier. Entry k of the received arrays therefore describes the node in entry k of
            // col_recv.
            check(A.AMGExtractBoundaryState(
                *ptr_send.vector_, *connections->vector_, *max_state.vector_, *hash.vector_,
                state_send.vector_, hash_send.vector_, col_begin, *this->halo_.vector_, ghost));
            if(ext_nnz_send > 0)
            {
                state_send.CopyToHostData(hstate_send.ptr);
                hash_send.CopyToHostData(hhash_send.ptr);
            }
            // The state travels in the column argument and the hash in the value argument, so one
            // exchange carries both.
            pm.CommunicateCSRAsync_(hptr_send.ptr, hstate_send.ptr, hhash_send.ptr, hptr_recv.ptr,
                                    hstate_recv.ptr, hhash_recv.ptr);
            pm.CommunicateCSRSync_();
            fill_from_host(&state_recv, ext_nnz_recv, hstate_recv.ptr);
            fill_from_host(&hash_recv, ext_nnz_recv, hhash_recv.ptr);

            bool undecided = false;
            check(A.AMGPMISFindMaxNeighbourNode(
                col_begin, col_end, undecided, *connections->vector_, *state.vector_, *hash.vector_,
                *l2g.vector_, *ptr_recv.vector_, *col_recv.vector_, *state_recv.vector_,
                *hash_recv.vector_, max_state.vector_, aggregates->vector_, ghost));
            // The next pass gathers boundary states from max_state and copies it into state, so
            // the ghost entries must already show what their owners decided in this pass.
            refresh(&max_state, &isend_buffer, hisend.ptr, hirecv.ptr);

            // The decision to stop is common to all ranks. One that has finished its own rows
            // keeps joining the exchanges as long as another is undecided; leaving early would
            // block its neighbours.
            if(pm.SumOverRanks_(undecided ? 1 : 0) == 0)
            {
                break;
            }
            // Tested after the exit above, so finishing in the last allowed pass is no failure.
            // With 10 global rows the limit is 11, and a 12th pass that still leaves rows
            // undecided ends the operation.
            if(passes + 1 > pass_limit)
            {
                this->Failed_(name);
            }
        }

        // Roots by global index; aggregates numbered over all ranks in rank
        // order, so that they match the numbering of the whole matrix.
        aggregate_root_nodes->SetValues(-1);
        check(A.AMGPMISInitializeAggregateGlobalIndices(col_begin, *aggregates->vector_,
                                                        aggregate_root_nodes->vector_));
        // Counted before the numbering: the exclusive sum's result leaves out
        // the last entry, a local row when the rank has no ghost nodes. The
        // ghost entries are still zero from the allocation.
        const int64_t local_roots = aggregates->Reduce();
        aggregates->ExclusiveSum();
        // Example: root flags 1, 0, 1, 0 give local_roots = 2 and the exclusive sum 0, 1, 1, 2. If
        // earlier ranks have 3 roots, the values become 3, 4, 4, 5: the roots in rows 0 and 2 own
        // aggregates 3 and 4, and the next rank starts at 5. The numbers in rows 1 and 3 are
        // provisional until those rows are attached.
        const int64_t first_aggregate = pm.ExclusivePrefixOverRanks_(local_roots);
        if(first_aggregate != 0)
        {
            LocalVector<int64_t> ones;
            // The shift is added as a multiple of a vector of ones, which works on either side
            // without moving aggregates. Ghost entries are shifted too, but the refresh below
            // replaces them.
            ones.CloneBackend(*this);
            ones.Allocate("ones", nodes);
            ones.Ones();
            aggregates->AddScale(ones, first_aggregate);
        }

        // Each pass reads the owners' aggregates, roots and states of the
        // ghost nodes; after the last the ghost entries are the owners' final
        // values, which the prolongations read.
        const auto refresh_aggregation = [&]
        {
            refresh(aggregates, &i64send_buffer, hi64send.ptr, hi64recv.ptr);
            refresh(aggregate_root_nodes, &i64send_buffer, hi64send.ptr, hi64recv.ptr);
            refresh(&max_state, &isend_buffer, hisend.ptr, hirecv.ptr);
        };
        refresh_aggregation();
        // The second pass starts from the states left by the first, ghost nodes included, so rows
        // can be reached through neighbours that were attached only in the first pass.
        for(int k = 0; k < 2; ++k)
        {
            state.CopyFrom(max_state);
            check(A.AMGPMISAddUnassignedNodesToAggregations(
                col_begin, *connections->vector_, *state.vector_, *l2g.vector_, max_state.vector_,
                aggregates->vector_, aggregate_root_nodes->vector_, ghost));
            refresh_aggregation();
        }
    }

    if(this->GetFormat() != CSR)
    {
        LOG_WARNING("GlobalMatrix::AMGPMISAggregate() is performed in CSR format");
    }
}

// The kernels fill both blocks of prolong and produce f2c_map and ghost_col; ProlongationLayout_
// then uses these two to build the coarse layout and to renumber the ghost columns. The ghost
// entries of the aggregate vectors must already be the owners' values, as AMGPMISAggregate leaves
// them, because no exchange here refreshes them.
template <typename ValueType>
template <typename Local, typename Kernels>
void GlobalMatrix<ValueType>::AggregationProlongation_(const char* name, Local local,
                                                       Kernels kernels,
                                                       GlobalMatrix<ValueType>* prolong) const
{
    if(this->SingleProcess_())
    {
        local();
        prolong->SetSingleLayout_(this->pm_);
        return;
    }

    const auto check = failing_with([this, name] { this->Failed_(name); });
    const CsrBlocks<ValueType> blocks(this->matrix_interior_, this->matrix_ghost_);
    const LocalMatrix<ValueType>& Ai = blocks.interior;
    const LocalMatrix<ValueType>& Ag = blocks.ghost;

    // The old contents go first, then both blocks are brought to CSR, since the kernels write into
    // them directly. A conversion may replace a block's inner matrix, so those pointers are taken
    // only at the kernel call.
    prolong->Clear();
    for(LocalMatrix<ValueType>* block : {&prolong->matrix_interior_, &prolong->matrix_ghost_})
    {
        if(block->GetFormat() != CSR)
        {
            block->ConvertToCSR();
        }
    }

    const ParallelManager& pm = *this->pm_;
    // The offsets and the ghost map may each start an exchange on first use, so they are fetched
    // while no other exchange is running.
    const int64_t col_begin = pm.GetGlobalColumnBegin(-1);
    const int64_t col_end = pm.GetGlobalColumnEnd(-1);
    LocalVector<int64_t> l2g;
    ghost_map_of(*this, pm.GetGhostToGlobalMap(), pm.GetNumReceivers(), &l2g);

    LocalVector<int> f2c_map;
    f2c_map.CloneBackend(*this);
    // One entry more than there are rows, zeroed before use. The counting kernel writes the map
    // and the filling kernel reads it, after which it serves to translate the boundary.
    f2c_map.Allocate("f2c map", Ai.GetM() + 1);
    f2c_map.Zeros();

    // Ghost entries carry the global index of their aggregate's root.
    LocalVector<int64_t> ghost_col;
    ghost_col.CloneBackend(*this);
    check(kernels(*Ai.matrix_, *Ag.matrix_, col_begin, col_end, *l2g.vector_, &f2c_map,
                  prolong->matrix_interior_.matrix_, prolong->matrix_ghost_.matrix_,
                  ghost_col.vector_));
    velquin_assert(prolong->matrix_ghost_.GetFormat() == CSR);
    this->ProlongationLayout_(name, &f2c_map, ghost_col, prolong);
}

// connections, aggregates and aggregate_root_nodes must come from an aggregation of this same
// matrix, since they are indexed by its entries and nodes. Both callables capture by reference,
// which is enough because they run before the call returns.
template <typename ValueType>
void GlobalMatrix<ValueType>::AMGSmoothedAggregation(
    ValueType relax, const LocalVector<bool>& connections, const LocalVector<int64_t>& aggregates,
    const LocalVector<int64_t>& aggregate_root_nodes, GlobalMatrix<ValueType>* prolong,
    int lumping_strat) const
{
    log_debug(this, "GlobalMatrix::AMGSmoothedAggregation()", relax, (const void*)&connections,
              (const void*)&aggregates, (const void*)&aggregate_root_nodes, prolong, lumping_strat);

    velquin_assert(relax > static_cast<ValueType>(0));
    velquin_assert(prolong != NULL);
    // The shared path clears prolong before it reads this matrix, so the two must be different
    // objects.
    velquin_assert(this != prolong);
    velquin_assert(this->is_host_() == connections.is_host_());
    velquin_assert(this->is_host_() == aggregates.is_host_());
    velquin_assert(this->is_host_() == aggregate_root_nodes.is_host_());
    velquin_assert(this->is_host_() == prolong->is_host_());

    this->AggregationProlongation_(
        "AMGSmoothedAggregation",
        [&]
        {
            this->matrix_interior_.AMGSmoothedAggregation(
                relax, connections, aggregates, aggregate_root_nodes, &prolong->matrix_interior_,
                lumping_strat);
        },
        [&](const BaseMatrix<ValueType>& A, const BaseMatrix<ValueType>& ghost, int64_t begin,
            int64_t end, const BaseVector<int64_t>& l2g, LocalVector<int>* f2c,
            BaseMatrix<ValueType>* pi, BaseMatrix<ValueType>* pg, BaseVector<int64_t>* ghost_col)
        {
            // Counting sizes the two blocks and fills the map that the second kernel needs. The
            // short circuit keeps the filling kernel from running after a failed count, and the
            // false result ends the operation in the caller.
            return A.AMGSmoothedAggregationProlongNnz(
                       begin, end, *connections.vector_, *aggregates.vector_,
                       *aggregate_root_nodes.vector_, ghost, f2c->vector_, pi, pg) &&
                   A.AMGSmoothedAggregationProlongFill(
                       begin, end, lumping_strat, relax, *connections.vector_, *aggregates.vector_,
                       *aggregate_root_nodes.vector_, l2g, *f2c->vector_, ghost, pi, pg, ghost_col);
        },
        prolong);
}

// Takes the same path as the smoothed variant but needs neither strong connections nor a
// relaxation factor.
template <typename ValueType>
void GlobalMatrix<ValueType>::AMGUnsmoothedAggregation(
    const LocalVector<int64_t>& aggregates, const LocalVector<int64_t>& aggregate_root_nodes,
    GlobalMatrix<ValueType>* prolong) const
{
    log_debug(this, "GlobalMatrix::AMGUnsmoothedAggregation()", (const void*)&aggregates,
              (const void*)&aggregate_root_nodes, prolong);

    velquin_assert(prolong != NULL);
    velquin_assert(this != prolong);
    velquin_assert(this->is_host_() == aggregates.is_host_());
    velquin_assert(this->is_host_() == aggregate_root_nodes.is_host_());
    velquin_assert(this->is_host_() == prolong->is_host_());

    this->AggregationProlongation_(
        "AMGUnsmoothedAggregation",
        [&]
        {
            this->matrix_interior_.AMGUnsmoothedAggregation(aggregates, aggregate_root_nodes,
                                                            &prolong->matrix_interior_);
        },
        [&](const BaseMatrix<ValueType>& A, const BaseMatrix<ValueType>& ghost, int64_t begin,
            int64_t end, const BaseVector<int64_t>&, LocalVector<int>* f2c,
            BaseMatrix<ValueType>* pi, BaseMatrix<ValueType>* pg, BaseVector<int64_t>* ghost_col)
        {
            // The ghost map stays unnamed in the parameter list because neither kernel takes it:
            // the root indices in aggregate_root_nodes are already global.
            return A.AMGUnsmoothedAggregationProlongNnz(begin, end, *aggregates.vector_,
                                                        *aggregate_root_nodes.vector_, ghost,
                                                        f2c->vector_, pi, pg) &&
                   A.AMGUnsmoothedAggregationProlongFill(begin, end, *aggregates.vector_,
                                                         *aggregate_root_nodes.vector_,
                                                         *f2c->vector_, ghost, pi, pg, ghost_col);
        },
        prolong);
}

// AggregationProlongation_ needs no entry, as its two callers above instantiate it implicitly.
#define VELQUIN_INSTANTIATE_GLOBAL_MATRIX_AGGREGATE(T)                                             \
    template void GlobalMatrix<T>::AMGPMISAggregate(T, LocalVector<bool>*, LocalVector<int64_t>*,  \
                                                    LocalVector<int64_t>*) const;                  \
    template void GlobalMatrix<T>::AMGSmoothedAggregation(                                         \
        T, const LocalVector<bool>&, const LocalVector<int64_t>&, const LocalVector<int64_t>&,     \
        GlobalMatrix<T>*, int) const;                                                              \
    template void GlobalMatrix<T>::AMGUnsmoothedAggregation(                                       \
        const LocalVector<int64_t>&, const LocalVector<int64_t>&, GlobalMatrix<T>*) const;
VELQUIN_FOR_FLOAT_TYPES(VELQUIN_INSTANTIATE_GLOBAL_MATRIX_AGGREGATE)
#undef VELQUIN_INSTANTIATE_GLOBAL_MATRIX_AGGREGATE
} // namespace velquin
