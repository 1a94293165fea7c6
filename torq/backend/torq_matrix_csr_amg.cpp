// TORQAcceleratorMatrixCSR: the aggregation multigrid steps that the device
// runs natively (strength of connection, the PMIS steps, the unsmoothed
// prolongations). Each runs the host's shared kernel on the device arrays as
// one emulated launch, so its results equal the host's bit for bit.
#include "torq_allocate_free.hpp"
#include "torq_matrix_csr.hpp"
#include "torq_matrix_utils.hpp"
#include "torq_vector.hpp"

#include "base/host/host_csr_amg_kernels.hpp"
#include "utils/allocate_free.hpp"
#include "utils/def.hpp"
#include "utils/log.hpp"
#include "utils/types.hpp"

#include <complex>
#include <cstdint>

namespace velquin
{
// Flags the strong entries of this matrix and of the ghost block in connections, with eps as the
// threshold. The steps form a pattern that the later methods repeat: cast the arguments to their
// device types, assert types and sizes, wrap the raw arrays in the views AmgRows and Ghost, then
// launch the kernel. A host object passed by mistake shows up as a null cast, before a kernel sees
// its pointer.
template <typename ValueType>
bool TORQAcceleratorMatrixCSR<ValueType>::AMGComputeStrongConnections(
    ValueType                    eps,
    const BaseVector<ValueType>& diag,
    const BaseVector<int64_t>&   l2g,
    BaseVector<bool>*            connections,
    const BaseMatrix<ValueType>& ghost) const
{
    velquin_assert(connections != NULL);

    const TORQAcceleratorVector<ValueType>* cast_diag
        = dynamic_cast<const TORQAcceleratorVector<ValueType>*>(&diag);
    const TORQAcceleratorVector<int64_t>* cast_l2g
        = dynamic_cast<const TORQAcceleratorVector<int64_t>*>(&l2g);
    TORQAcceleratorVector<bool>* cast_conn = dynamic_cast<TORQAcceleratorVector<bool>*>(connections);
    const TORQAcceleratorMatrixCSR<ValueType>* cast_gst
        = dynamic_cast<const TORQAcceleratorMatrixCSR<ValueType>*>(&ghost);

    velquin_assert(cast_diag != NULL);
    velquin_assert(cast_l2g != NULL);
    velquin_assert(cast_conn != NULL);
    velquin_assert(cast_gst != NULL);

    // A ghost matrix without rows means a purely local problem, and the flag then drops the ghost
    // terms from the size checks. Otherwise the ghost block must have exactly as many rows as this
    // matrix, since the two hold the local and the remote part of the same rows.
    const bool global = cast_gst->nrow_ > 0;
    velquin_assert(!global || cast_gst->nrow_ == this->nrow_);
    velquin_assert(cast_conn->size_ >= this->nnz_ + (global ? cast_gst->nnz_ : 0));
    // One diagonal value is needed for each local row and each ghost column: 6 rows and 2 ghost
    // columns need 8 entries.
    velquin_assert(cast_diag->size_ >= this->nrow_ + (global ? cast_gst->ncol_ : 0));

    const amg_kernels::AmgRows<ValueType> A(this->nrow_, this->nnz_, this->mat_);
    const amg_kernels::Ghost<ValueType>   g
        = amg_kernels::ghost_of(cast_gst->nrow_, cast_gst->nnz_, cast_gst->mat_);
    // The lambda captures the views and the cast pointers by reference. This relies on the launch
    // having finished when it returns; other methods here depend on the same rule when they read a
    // result on the next line.
    torq_detail::launch([&] { A.strength(eps, cast_diag->vec_, cast_conn->vec_, g); }, __FILE__,
                        __LINE__);

    return true;
}

// Fills the starting state and hash of the PMIS passes from the strength flags, so
// AMGComputeStrongConnections must have filled connections first. Both vectors are written in a
// single launch.
template <typename ValueType>
bool TORQAcceleratorMatrixCSR<ValueType>::AMGPMISInitializeState(
    int64_t                      global_column_begin,
    const BaseVector<bool>&      connections,
    BaseVector<int>*             state,
    BaseVector<int>*             hash,
    const BaseMatrix<ValueType>& ghost) const
{
    velquin_assert(state != NULL);
    velquin_assert(hash != NULL);

    TORQAcceleratorVector<int>*       cast_state = dynamic_cast<TORQAcceleratorVector<int>*>(state);
    TORQAcceleratorVector<int>*       cast_hash  = dynamic_cast<TORQAcceleratorVector<int>*>(hash);
    const TORQAcceleratorVector<bool>* cast_conn
        = dynamic_cast<const TORQAcceleratorVector<bool>*>(&connections);
    const TORQAcceleratorMatrixCSR<ValueType>* cast_gst
        = dynamic_cast<const TORQAcceleratorMatrixCSR<ValueType>*>(&ghost);

    velquin_assert(cast_state != NULL);
    velquin_assert(cast_hash != NULL);
    velquin_assert(cast_conn != NULL);
    velquin_assert(cast_gst != NULL);

    const bool global = cast_gst->nrow_ > 0;
    velquin_assert(!global || cast_gst->nrow_ == this->nrow_);
    velquin_assert(cast_state->size_ >= this->nrow_);
    velquin_assert(cast_hash->size_ >= this->nrow_);
    // connections is read in the layout in which the strength step wrote it, local and ghost
    // entries in one vector, so the same bound applies.
    velquin_assert(cast_conn->size_ >= this->nnz_ + (global ? cast_gst->nnz_ : 0));

    const amg_kernels::AmgRows<ValueType> A(this->nrow_, this->nnz_, this->mat_);
    const amg_kernels::Ghost<ValueType>   g
        = amg_kernels::ghost_of(cast_gst->nrow_, cast_gst->nnz_, cast_gst->mat_);
    torq_detail::launch(
        [&] {
            A.pmis_initialize_state(
                global_column_begin, cast_conn->vec_, cast_state->vec_, cast_hash->vec_, g);
        },
        __FILE__, __LINE__);

    return true;
}

// Runs one pass of the search for the strongest neighbour. state and hash are only read, while
// max_state and aggregates receive the results, so the pass does not disturb the states it is
// still comparing. What other processes know about the boundary arrives in the four bnd vectors.
template <typename ValueType>
bool TORQAcceleratorMatrixCSR<ValueType>::AMGPMISFindMaxNeighbourNode(
    int64_t                      global_column_begin,
    int64_t                      global_column_end,
    bool&                        undecided,
    const BaseVector<bool>&      connections,
    const BaseVector<int>&       state,
    const BaseVector<int>&       hash,
    const BaseVector<int64_t>&   l2g,
    const BaseVector<int>&       bnd_csr_row_ptr,
    const BaseVector<int64_t>&   bnd_csr_col_ind,
    const BaseVector<int>&       bnd_state,
    const BaseVector<int>&       bnd_hash,
    BaseVector<int>*             max_state,
    BaseVector<int64_t>*         aggregates,
    const BaseMatrix<ValueType>& ghost) const
{
    const TORQAcceleratorVector<int64_t>* cast_l2g
        = dynamic_cast<const TORQAcceleratorVector<int64_t>*>(&l2g);
    TORQAcceleratorVector<int>* cast_max_state = dynamic_cast<TORQAcceleratorVector<int>*>(max_state);
    TORQAcceleratorVector<int64_t>* cast_agg = dynamic_cast<TORQAcceleratorVector<int64_t>*>(aggregates);
    const TORQAcceleratorVector<int>* cast_bnd_ptr
        = dynamic_cast<const TORQAcceleratorVector<int>*>(&bnd_csr_row_ptr);
    const TORQAcceleratorVector<int64_t>* cast_bnd_col
        = dynamic_cast<const TORQAcceleratorVector<int64_t>*>(&bnd_csr_col_ind);
    const TORQAcceleratorVector<int>* cast_bnd_state
        = dynamic_cast<const TORQAcceleratorVector<int>*>(&bnd_state);
    const TORQAcceleratorVector<int>* cast_bnd_hash
        = dynamic_cast<const TORQAcceleratorVector<int>*>(&bnd_hash);
    const TORQAcceleratorVector<int>*  cast_hash  = dynamic_cast<const TORQAcceleratorVector<int>*>(&hash);
    const TORQAcceleratorVector<int>*  cast_state = dynamic_cast<const TORQAcceleratorVector<int>*>(&state);
    const TORQAcceleratorVector<bool>* cast_conn
        = dynamic_cast<const TORQAcceleratorVector<bool>*>(&connections);
    const TORQAcceleratorMatrixCSR<ValueType>* cast_gst
        = dynamic_cast<const TORQAcceleratorMatrixCSR<ValueType>*>(&ghost);

    velquin_assert(cast_max_state != NULL);
    velquin_assert(cast_agg != NULL);
    velquin_assert(cast_bnd_ptr != NULL);
    velquin_assert(cast_bnd_col != NULL);
    velquin_assert(cast_bnd_state != NULL);
    velquin_assert(cast_bnd_hash != NULL);
    velquin_assert(cast_hash != NULL);
    velquin_assert(cast_state != NULL);
    velquin_assert(cast_conn != NULL);
    velquin_assert(cast_gst != NULL);

    const bool    global = cast_gst->nrow_ > 0;
    // Vectors looked up by neighbour must reach the ghost columns, while those written for each
    // row need nrow_ entries only. With 6 rows and 2 ghost columns, nodes is 8, so state and hash
    // need 8 entries and max_state and aggregates need 6.
    const int64_t nodes  = this->nrow_ + (global ? cast_gst->ncol_ : 0);
    velquin_assert(!global || cast_gst->nrow_ == this->nrow_);
    velquin_assert(cast_conn->size_ >= this->nnz_ + (global ? cast_gst->nnz_ : 0));
    velquin_assert(cast_state->size_ >= nodes);
    velquin_assert(cast_hash->size_ >= nodes);
    velquin_assert(cast_max_state->size_ >= this->nrow_);
    velquin_assert(cast_agg->size_ >= this->nrow_);
    // A row pointer array has one more entry than it has rows, hence the strict comparison: 2
    // ghost columns need at least 3 entries.
    velquin_assert(!global || cast_bnd_ptr->size_ > cast_gst->ncol_);
    // The type is checked even without a ghost part, because cast_l2g->vec_ is read below in
    // either case. A local caller may pass an empty l2g, but it has to be a device vector.
    velquin_assert(cast_l2g != NULL);
    velquin_assert(!global || cast_l2g->size_ >= cast_gst->ncol_);

    // The braces depend on the member order of Boundary: row pointers, columns, state, hash. State
    // and hash are both int arrays, so the compiler would accept them swapped.
    const typename amg_kernels::AmgRows<ValueType>::Boundary bnd{
        cast_bnd_ptr->vec_, cast_bnd_col->vec_, cast_bnd_state->vec_, cast_bnd_hash->vec_};
    const amg_kernels::AmgRows<ValueType> A(this->nrow_, this->nnz_, this->mat_);
    const amg_kernels::Ghost<ValueType>   g
        = amg_kernels::ghost_of(cast_gst->nrow_, cast_gst->nnz_, cast_gst->mat_);

    // the flag is device state of the launch, read back once
    bool found = false;
    torq_detail::launch(
        [&] {
            A.pmis_find_max_neighbour_node(global_column_begin,
                                           global_column_end,
                                           found,
                                           cast_conn->vec_,
                                           cast_state->vec_,
                                           cast_hash->vec_,
                                           cast_l2g->vec_,
                                           bnd,
                                           cast_max_state->vec_,
                                           cast_agg->vec_,
                                           g);
        },
        __FILE__, __LINE__);
    // The caller's flag is only raised here, not lowered. A pass that finds nothing leaves an
    // earlier true standing, so a loop that runs until nothing is undecided must set the flag to
    // false before each pass.
    if(found)
    {
        undecided = true;
    }

    return true;
}

// Derives the first root-node entries from aggregates. Only local rows take part, with no flags
// and no ghost matrix, which is why both size checks stop at nrow_. It belongs before
// AMGPMISAddUnassignedNodesToAggregations, which takes aggregate_root_nodes as a vector to be
// updated.
template <typename ValueType>
bool TORQAcceleratorMatrixCSR<ValueType>::AMGPMISInitializeAggregateGlobalIndices(
    int64_t                    global_column_begin,
    const BaseVector<int64_t>& aggregates,
    BaseVector<int64_t>*       aggregate_root_nodes) const
{
    velquin_assert(aggregate_root_nodes != NULL);

    const TORQAcceleratorVector<int64_t>* cast_agg
        = dynamic_cast<const TORQAcceleratorVector<int64_t>*>(&aggregates);
    TORQAcceleratorVector<int64_t>* cast_agg_nodes
        = dynamic_cast<TORQAcceleratorVector<int64_t>*>(aggregate_root_nodes);

    velquin_assert(cast_agg != NULL);
    velquin_assert(cast_agg_nodes != NULL);
    velquin_assert(cast_agg->size_ >= this->nrow_);
    velquin_assert(cast_agg_nodes->size_ >= this->nrow_);

    const amg_kernels::AmgRows<ValueType> A(this->nrow_, this->nnz_, this->mat_);
    torq_detail::launch(
        [&] {
            A.pmis_initialize_aggregate_global_indices(
                global_column_begin, cast_agg->vec_, cast_agg_nodes->vec_);
        },
        __FILE__, __LINE__);

    return true;
}

// Deals with the nodes that the PMIS passes left without an aggregate. Unlike the search pass, it
// takes aggregates as input and output at once, together with the matching root nodes, so both
// must hold the results of the earlier steps when it is called. state is only read.
template <typename ValueType>
bool TORQAcceleratorMatrixCSR<ValueType>::AMGPMISAddUnassignedNodesToAggregations(
    int64_t                      global_column_begin,
    const BaseVector<bool>&      connections,
    const BaseVector<int>&       state,
    const BaseVector<int64_t>&   l2g,
    BaseVector<int>*             max_state,
    BaseVector<int64_t>*         aggregates,
    BaseVector<int64_t>*         aggregate_root_nodes,
    const BaseMatrix<ValueType>& ghost) const
{
    velquin_assert(max_state != NULL);
    velquin_assert(aggregates != NULL);

    TORQAcceleratorVector<int64_t>* cast_agg = dynamic_cast<TORQAcceleratorVector<int64_t>*>(aggregates);
    TORQAcceleratorVector<int>* cast_max_state = dynamic_cast<TORQAcceleratorVector<int>*>(max_state);
    const TORQAcceleratorVector<int64_t>* cast_l2g
        = dynamic_cast<const TORQAcceleratorVector<int64_t>*>(&l2g);
    const TORQAcceleratorVector<int>*  cast_state = dynamic_cast<const TORQAcceleratorVector<int>*>(&state);
    const TORQAcceleratorVector<bool>* cast_conn
        = dynamic_cast<const TORQAcceleratorVector<bool>*>(&connections);
    const TORQAcceleratorMatrixCSR<ValueType>* cast_gst
        = dynamic_cast<const TORQAcceleratorMatrixCSR<ValueType>*>(&ghost);
    TORQAcceleratorVector<int64_t>* cast_agg_nodes
        = dynamic_cast<TORQAcceleratorVector<int64_t>*>(aggregate_root_nodes);

    velquin_assert(cast_agg != NULL);
    velquin_assert(cast_max_state != NULL);
    velquin_assert(cast_l2g != NULL);
    velquin_assert(cast_state != NULL);
    velquin_assert(cast_conn != NULL);
    velquin_assert(cast_gst != NULL);
    velquin_assert(cast_agg_nodes != NULL);

    const bool    global = cast_gst->nrow_ > 0;
    const int64_t nodes  = this->nrow_ + (global ? cast_gst->ncol_ : 0);
    velquin_assert(!global || cast_gst->nrow_ == this->nrow_);
    velquin_assert(cast_conn->size_ >= this->nnz_ + (global ? cast_gst->nnz_ : 0));
    velquin_assert(cast_state->size_ >= nodes);
    // Here aggregates and the root nodes must cover the ghost columns, where the search pass was
    // content with nrow_ entries, so that a row can look up what a ghost neighbour belongs to.
    velquin_assert(cast_agg->size_ >= nodes);
    velquin_assert(cast_agg_nodes->size_ >= nodes);
    velquin_assert(cast_max_state->size_ >= this->nrow_);
    velquin_assert(!global || cast_l2g->size_ >= cast_gst->ncol_);

    const amg_kernels::AmgRows<ValueType> A(this->nrow_, this->nnz_, this->mat_);
    const amg_kernels::Ghost<ValueType>   g
        = amg_kernels::ghost_of(cast_gst->nrow_, cast_gst->nnz_, cast_gst->mat_);
    torq_detail::launch(
        [&] {
            A.pmis_add_unassigned(global_column_begin,
                                  cast_conn->vec_,
                                  cast_state->vec_,
                                  cast_l2g->vec_,
                                  cast_max_state->vec_,
                                  cast_agg->vec_,
                                  cast_agg_nodes->vec_,
                                  g);
        },
        __FILE__, __LINE__);

    return true;
}

// Builds the prolongation in two launches, one that counts the entries of each row and one that
// fills them, because the arrays have to be allocated to size in between. The result grows in a
// local record and moves into prolong only at the end, so a caller sees either the old content or
// the finished matrix.
template <typename ValueType>
bool TORQAcceleratorMatrixCSR<ValueType>::AMGUnsmoothedAggregation(
    const BaseVector<int64_t>& aggregates, BaseMatrix<ValueType>* prolong) const
{
    velquin_assert(prolong != NULL);

    const TORQAcceleratorVector<int64_t>* cast_agg
        = dynamic_cast<const TORQAcceleratorVector<int64_t>*>(&aggregates);
    TORQAcceleratorMatrixCSR<ValueType>* cast_prolong
        = dynamic_cast<TORQAcceleratorMatrixCSR<ValueType>*>(prolong);

    velquin_assert(cast_agg != NULL);
    velquin_assert(cast_prolong != NULL);
    velquin_assert(cast_agg->size_ >= this->nrow_);

    MatrixCSR<ValueType, int, int> out{NULL, NULL, NULL};
    allocate_torq(static_cast<int64_t>(this->nrow_) + 1, &out.row_offset);

    const int64_t* agg     = cast_agg->vec_;
    const int64_t  size    = cast_agg->size_;
    const int      nrow    = this->nrow_;
    int            ncoarse = 0;
    torq_detail::launch(
        [&] {
            // The number of coarse columns is taken over the full length of aggregates, size_,
            // while the row counts stop at nrow. The two bounds differ when the vector is longer
            // than the matrix.
            ncoarse = amg_kernels::aggregate_count(size, agg);
            amg_kernels::tentative_count(nrow, agg, out.row_offset);
        },
        __FILE__, __LINE__);

    int nnz = 0;
    // The offsets end with the total, so entry nrow is the number of nonzeros: rows with 1, 0 and
    // 1 entries have the offsets 0, 1, 1, 2, which gives nnz 2. The value lies in device memory
    // and has to be copied to the host before it can size an allocation.
    copy_d2h(1, out.row_offset + nrow, &nnz);
    allocate_torq(nnz, &out.col);
    allocate_torq(nnz, &out.val);
    torq_detail::launch([&] { amg_kernels::tentative_fill(nrow, agg, out); }, __FILE__, __LINE__);

    // The old content is released first. The arrays in out then pass to prolong, which is why no
    // free_torq follows.
    cast_prolong->Clear();
    cast_prolong->SetDataPtrCSR(&out.row_offset, &out.col, &out.val, nnz, nrow, ncoarse);

    return true;
}

// The counts state of the two-phase outputs, as on the host.
template <typename ValueType> void TORQAcceleratorMatrixCSR<ValueType>::PrepareCounts_(int nrow)
{
    // Leaves the matrix half built: row_offset offers nrow + 1 slots for a kernel to count in,
    // while columns and values do not exist yet. The Fill methods test nrow_ and row_offset to
    // make sure that this stage came first, and FinishCounts_ completes the record.
    this->Clear();
    allocate_torq(static_cast<int64_t>(nrow) + 1, &this->mat_.row_offset);
    // The slots start at zero, so a row that the count kernel never writes to counts as empty.
    set_to_value_torq(this->local_backend_.TORQ_block_size,
                      static_cast<int64_t>(nrow) + 1,
                      this->mat_.row_offset,
                      0);
    this->nrow_ = nrow;
}

template <typename ValueType> void TORQAcceleratorMatrixCSR<ValueType>::FinishCounts_(int ncol, bool shifted)
{
    // Turns the counts into offsets and allocates the rest of the record. shifted has to match the
    // kernel that wrote the counts: the unsmoothed prolongation passes false and direct
    // interpolation passes true. Either variant returns the total, which becomes nnz_. The sums
    // replace the counts in the same array, so a second call without PrepareCounts_ would add up
    // offsets.
    int64_t nnz = 0;
    int*    offsets = this->mat_.row_offset;
    const int nrow = this->nrow_;
    torq_detail::launch([&] { nnz = shifted ? amg_kernels::shifted_counts_to_offsets(nrow, offsets)
                              : amg_kernels::counts_to_offsets(nrow, offsets); }, __FILE__,
                        __LINE__);

    const int block = this->local_backend_.TORQ_block_size;
    allocate_torq(nnz, &this->mat_.col);
    allocate_torq(nnz, &this->mat_.val);
    // Both arrays get defined content before the fill kernel runs, even in places it might leave
    // out.
    set_to_value_torq(block, nnz, this->mat_.col, 0);
    set_to_value_torq(block, nnz, this->mat_.val, static_cast<ValueType>(0));
    // nrow_ was set by PrepareCounts_. With these two members the sizes agree with the arrays, and
    // the record has the shape the fill kernel needs.
    this->nnz_  = nnz;
    this->ncol_ = ncol;
}

// Counts the entries of each row of the interior and the ghost prolongation and writes f2c;
// columns and values come later. ghost takes no part: the kernel can tell owned from remote nodes
// only by the range and by the indices in its two aggregate vectors.
template <typename ValueType>
bool TORQAcceleratorMatrixCSR<ValueType>::AMGUnsmoothedAggregationProlongNnz(
    int64_t                      global_column_begin,
    int64_t                      global_column_end,
    const BaseVector<int64_t>&   aggregates,
    const BaseVector<int64_t>&   aggregate_root_nodes,
    const BaseMatrix<ValueType>& ghost,
    BaseVector<int>*             f2c,
    BaseMatrix<ValueType>*       prolong_int,
    BaseMatrix<ValueType>*       prolong_gst) const
{
    (void)ghost;

    const TORQAcceleratorVector<int64_t>* cast_agg
        = dynamic_cast<const TORQAcceleratorVector<int64_t>*>(&aggregates);
    const TORQAcceleratorVector<int64_t>* cast_agg_nodes
        = dynamic_cast<const TORQAcceleratorVector<int64_t>*>(&aggregate_root_nodes);
    TORQAcceleratorVector<int>*          cast_f2c = dynamic_cast<TORQAcceleratorVector<int>*>(f2c);
    TORQAcceleratorMatrixCSR<ValueType>* cast_pi
        = dynamic_cast<TORQAcceleratorMatrixCSR<ValueType>*>(prolong_int);
    TORQAcceleratorMatrixCSR<ValueType>* cast_pg
        = dynamic_cast<TORQAcceleratorMatrixCSR<ValueType>*>(prolong_gst);

    velquin_assert(cast_agg != NULL);
    velquin_assert(cast_agg_nodes != NULL);
    velquin_assert(cast_f2c != NULL);
    velquin_assert(cast_pi != NULL);
    // A null prolong_gst is a valid request for the interior part alone. A dynamic_cast of null
    // gives null, so cast_pg by itself cannot tell a missing argument from one of the wrong type;
    // this test does.
    if(prolong_gst != NULL)
    {
        velquin_assert(cast_pg != NULL);
    }
    velquin_assert(cast_agg->size_ >= this->nrow_);
    velquin_assert(cast_agg_nodes->size_ >= this->nrow_);
    // One slot more than there are rows: the last one receives the number of coarse points, which
    // the fill phase reads back.
    velquin_assert(cast_f2c->size_ >= static_cast<int64_t>(this->nrow_) + 1);
    // The owned range may not be wider than the matrix has rows: a range from 100 to 106 needs at
    // least 6.
    velquin_assert(global_column_end - global_column_begin <= this->nrow_);

    // PrepareCounts_ clears its matrix, and the view of this matrix is only built afterwards, so
    // neither output may be this matrix itself.
    cast_pi->PrepareCounts_(this->nrow_);
    if(cast_pg != NULL)
    {
        cast_pg->PrepareCounts_(this->nrow_);
    }

    const amg_kernels::AmgRows<ValueType> A(this->nrow_, this->nnz_, this->mat_);
    torq_detail::launch(
        [&] {
            amg_kernels::unsmoothed_prolong_nnz(
                A,
                amg_kernels::OwnedRange{global_column_begin, global_column_end},
                cast_agg->vec_,
                cast_agg_nodes->vec_,
                cast_f2c->vec_,
                cast_pi->mat_.row_offset,
                cast_pg != NULL ? cast_pg->mat_.row_offset : NULL);
        },
        __FILE__, __LINE__);

    return true;
}

// Completes what the Nnz call began on the same two matrices. The order inside is fixed: read the
// coarse count, turn counts into offsets, allocate, size global_ghost_col, then launch. The kernel
// writes through raw pointers, so the arrays must have their final size before it starts.
template <typename ValueType>
bool TORQAcceleratorMatrixCSR<ValueType>::AMGUnsmoothedAggregationProlongFill(
    int64_t                      global_column_begin,
    int64_t                      global_column_end,
    const BaseVector<int64_t>&   aggregates,
    const BaseVector<int64_t>&   aggregate_root_nodes,
    const BaseVector<int>&       f2c,
    const BaseMatrix<ValueType>& ghost,
    BaseMatrix<ValueType>*       prolong_int,
    BaseMatrix<ValueType>*       prolong_gst,
    BaseVector<int64_t>*         global_ghost_col) const
{
    (void)ghost;

    const TORQAcceleratorVector<int64_t>* cast_agg
        = dynamic_cast<const TORQAcceleratorVector<int64_t>*>(&aggregates);
    const TORQAcceleratorVector<int64_t>* cast_agg_nodes
        = dynamic_cast<const TORQAcceleratorVector<int64_t>*>(&aggregate_root_nodes);
    const TORQAcceleratorVector<int>* cast_f2c = dynamic_cast<const TORQAcceleratorVector<int>*>(&f2c);
    TORQAcceleratorMatrixCSR<ValueType>* cast_pi
        = dynamic_cast<TORQAcceleratorMatrixCSR<ValueType>*>(prolong_int);
    TORQAcceleratorMatrixCSR<ValueType>* cast_pg
        = dynamic_cast<TORQAcceleratorMatrixCSR<ValueType>*>(prolong_gst);
    TORQAcceleratorVector<int64_t>* cast_glo
        = dynamic_cast<TORQAcceleratorVector<int64_t>*>(global_ghost_col);

    velquin_assert(cast_agg != NULL);
    velquin_assert(cast_agg_nodes != NULL);
    velquin_assert(cast_f2c != NULL);
    velquin_assert(cast_pi != NULL);
    if(prolong_gst != NULL)
    {
        velquin_assert(cast_pg != NULL);
        velquin_assert(cast_glo != NULL);
    }
    velquin_assert(cast_agg->size_ >= this->nrow_);
    velquin_assert(cast_agg_nodes->size_ >= this->nrow_);
    velquin_assert(cast_f2c->size_ >= static_cast<int64_t>(this->nrow_) + 1);
    // Fails when the Nnz phase has not run on this object or when the object was cleared in
    // between, since row_offset would then be null.
    velquin_assert(cast_pi->nrow_ == this->nrow_ && cast_pi->mat_.row_offset != NULL);

    int ncoarse = 0;
    // Entry nrow_ of f2c is the number of coarse points and so the column count of prolong_int. If
    // 6 rows form 2 aggregates, f2c[6] is 2.
    copy_d2h(1, cast_f2c->vec_ + this->nrow_, &ncoarse);
    cast_pi->FinishCounts_(ncoarse, false);
    if(cast_pg != NULL)
    {
        velquin_assert(cast_pg->nrow_ == this->nrow_ && cast_pg->mat_.row_offset != NULL);
        cast_pg->FinishCounts_(this->nrow_, false);
        // global_ghost_col holds one global index for each entry of the ghost prolongation, so its
        // length is known only after FinishCounts_ has set nnz_.
        cast_glo->Clear();
        cast_glo->Allocate(cast_pg->nnz_);
    }

    const amg_kernels::AmgRows<ValueType> A(this->nrow_, this->nnz_, this->mat_);
    // Without a ghost part the kernel gets null for both the ghost record and its global columns.
    // cast_glo is not dereferenced then, so it may be null as well.
    torq_detail::launch(
        [&] {
            amg_kernels::unsmoothed_prolong_fill(
                A,
                amg_kernels::OwnedRange{global_column_begin, global_column_end},
                cast_agg->vec_,
                cast_agg_nodes->vec_,
                cast_f2c->vec_,
                cast_pi->mat_,
                cast_pg != NULL ? &cast_pg->mat_ : NULL,
                cast_pg != NULL ? cast_glo->vec_ : NULL);
        },
        __FILE__, __LINE__);

    return true;
}

// Ruge-Stueben PMIS splitting steps

template <typename ValueType>
bool TORQAcceleratorMatrixCSR<ValueType>::RSPMISStrongInfluences(
    float eps, BaseVector<bool>* S, BaseVector<float>* omega, int64_t global_row_offset,
    const BaseMatrix<ValueType>& ghost) const
{
    // S and omega are both outputs: the flags of the strong entries, with eps as the threshold,
    // and the weights of the points. The three splitting steps that follow each read at least one
    // of them, so this call opens the splitting and is not part of its loop.
    velquin_assert(S != NULL);
    velquin_assert(omega != NULL);

    TORQAcceleratorVector<bool>*  cast_S = dynamic_cast<TORQAcceleratorVector<bool>*>(S);
    TORQAcceleratorVector<float>* cast_w = dynamic_cast<TORQAcceleratorVector<float>*>(omega);
    const TORQAcceleratorMatrixCSR<ValueType>* cast_gst
        = dynamic_cast<const TORQAcceleratorMatrixCSR<ValueType>*>(&ghost);

    velquin_assert(cast_S != NULL);
    velquin_assert(cast_w != NULL);
    velquin_assert(cast_gst != NULL);

    const bool global = cast_gst->nrow_ > 0;
    velquin_assert(!global || cast_gst->nrow_ == this->nrow_);
    // S follows the entries and omega the points, so the two bounds grow differently: 6 rows with
    // 10 entries and a ghost block with 2 columns and 4 entries need 14 flags and 8 weights.
    velquin_assert(cast_S->size_ >= this->nnz_ + (global ? cast_gst->nnz_ : 0));
    velquin_assert(cast_w->size_ >= this->nrow_ + (global ? cast_gst->ncol_ : 0));

    const amg_kernels::AmgRows<ValueType> A(this->nrow_, this->nnz_, this->mat_);
    const amg_kernels::Ghost<ValueType>   g
        = amg_kernels::ghost_of(cast_gst->nrow_, cast_gst->nnz_, cast_gst->mat_);
    torq_detail::launch(
        [&] {
            amg_kernels::rs_pmis_strong_influences(
                A, eps, cast_S->vec_, cast_w->vec_, global_row_offset, g);
        },
        __FILE__, __LINE__);

    return true;
}

template <typename ValueType>
bool TORQAcceleratorMatrixCSR<ValueType>::RSPMISUnassignedToCoarse(
    BaseVector<int>* CFmap, BaseVector<bool>* marked, const BaseVector<float>& omega) const
{
    // Makes unassigned points coarse for the time being and notes them in marked, so that
    // RSPMISCorrectCoarse can look at them again. It needs no matrix: the kernel runs over the
    // whole length of CFmap, so ghost points stored there are handled by the same call.
    velquin_assert(CFmap != NULL);
    velquin_assert(marked != NULL);

    TORQAcceleratorVector<int>*        cast_cf = dynamic_cast<TORQAcceleratorVector<int>*>(CFmap);
    TORQAcceleratorVector<bool>*       cast_m  = dynamic_cast<TORQAcceleratorVector<bool>*>(marked);
    const TORQAcceleratorVector<float>* cast_w
        = dynamic_cast<const TORQAcceleratorVector<float>*>(&omega);

    velquin_assert(cast_cf != NULL);
    velquin_assert(cast_m != NULL);
    velquin_assert(cast_w != NULL);
    // CFmap sets the loop length, so the other two vectors are measured against it and not against
    // nrow_.
    velquin_assert(cast_m->size_ >= cast_cf->size_);
    velquin_assert(cast_w->size_ >= cast_cf->size_);

    torq_detail::launch(
        [&] {
            amg_kernels::rs_pmis_unassigned_to_coarse(
                cast_cf->size_, cast_cf->vec_, cast_m->vec_, cast_w->vec_);
        },
        __FILE__, __LINE__);

    return true;
}

template <typename ValueType>
bool TORQAcceleratorMatrixCSR<ValueType>::RSPMISCorrectCoarse(BaseVector<int>*         CFmap,
                                                              const BaseVector<bool>&  S,
                                                              const BaseVector<bool>&  marked,
                                                              const BaseVector<float>& omega,
                                                              const BaseMatrix<ValueType>& ghost) const
{
    // Revises the coarse points of the previous step. Two strongly connected points may both have
    // been made coarse in the same round; marked tells which points are open to revision, and the
    // weights in omega decide between neighbours. CFmap is changed in place.
    velquin_assert(CFmap != NULL);

    TORQAcceleratorVector<int>*        cast_cf = dynamic_cast<TORQAcceleratorVector<int>*>(CFmap);
    const TORQAcceleratorVector<bool>* cast_S  = dynamic_cast<const TORQAcceleratorVector<bool>*>(&S);
    const TORQAcceleratorVector<bool>* cast_m  = dynamic_cast<const TORQAcceleratorVector<bool>*>(&marked);
    const TORQAcceleratorVector<float>* cast_w
        = dynamic_cast<const TORQAcceleratorVector<float>*>(&omega);
    const TORQAcceleratorMatrixCSR<ValueType>* cast_gst
        = dynamic_cast<const TORQAcceleratorMatrixCSR<ValueType>*>(&ghost);

    velquin_assert(cast_cf != NULL);
    velquin_assert(cast_S != NULL);
    velquin_assert(cast_m != NULL);
    velquin_assert(cast_w != NULL);
    velquin_assert(cast_gst != NULL);

    const bool    global = cast_gst->nrow_ > 0;
    // CFmap, marked and omega are looked up for neighbours as well as for rows, so all three must
    // reach the ghost columns. S is bounded by the entries instead.
    const int64_t points = this->nrow_ + (global ? cast_gst->ncol_ : 0);
    velquin_assert(!global || cast_gst->nrow_ == this->nrow_);
    velquin_assert(cast_S->size_ >= this->nnz_ + (global ? cast_gst->nnz_ : 0));
    velquin_assert(cast_cf->size_ >= points);
    velquin_assert(cast_m->size_ >= points);
    velquin_assert(cast_w->size_ >= points);

    const amg_kernels::AmgRows<ValueType> A(this->nrow_, this->nnz_, this->mat_);
    const amg_kernels::Ghost<ValueType>   g
        = amg_kernels::ghost_of(cast_gst->nrow_, cast_gst->nnz_, cast_gst->mat_);
    torq_detail::launch(
        [&] {
            amg_kernels::rs_pmis_correct_coarse(
                A, cast_cf->vec_, cast_S->vec_, cast_m->vec_, cast_w->vec_, g);
        },
        __FILE__, __LINE__);

    return true;
}

template <typename ValueType>
bool TORQAcceleratorMatrixCSR<ValueType>::RSPMISCoarseEdgesToFine(
    BaseVector<int>* CFmap, const BaseVector<bool>& S, const BaseMatrix<ValueType>& ghost) const
{
    // Makes undecided points fine when a strong edge ties them to a coarse point. It belongs after
    // RSPMISCorrectCoarse: a coarse mark that was still to be withdrawn would already have turned
    // its neighbours fine.
    velquin_assert(CFmap != NULL);

    TORQAcceleratorVector<int>*        cast_cf = dynamic_cast<TORQAcceleratorVector<int>*>(CFmap);
    const TORQAcceleratorVector<bool>* cast_S  = dynamic_cast<const TORQAcceleratorVector<bool>*>(&S);
    const TORQAcceleratorMatrixCSR<ValueType>* cast_gst
        = dynamic_cast<const TORQAcceleratorMatrixCSR<ValueType>*>(&ghost);

    velquin_assert(cast_cf != NULL);
    velquin_assert(cast_S != NULL);
    velquin_assert(cast_gst != NULL);

    const bool global = cast_gst->nrow_ > 0;
    velquin_assert(!global || cast_gst->nrow_ == this->nrow_);
    velquin_assert(cast_S->size_ >= this->nnz_ + (global ? cast_gst->nnz_ : 0));
    velquin_assert(cast_cf->size_ >= this->nrow_ + (global ? cast_gst->ncol_ : 0));

    const amg_kernels::AmgRows<ValueType> A(this->nrow_, this->nnz_, this->mat_);
    const amg_kernels::Ghost<ValueType>   g
        = amg_kernels::ghost_of(cast_gst->nrow_, cast_gst->nnz_, cast_gst->mat_);
    torq_detail::launch(
        [&] { amg_kernels::rs_pmis_coarse_edges_to_fine(A, cast_cf->vec_, cast_S->vec_, g); },
        __FILE__, __LINE__);

    return true;
}

// Closes a round of the splitting. A caller runs RSPMISStrongInfluences once, then repeats
// RSPMISUnassignedToCoarse, RSPMISCorrectCoarse, RSPMISCoarseEdgesToFine and this check until
// undecided comes back false. Only the local rows are examined, so in a distributed run each
// process answers for itself alone.
template <typename ValueType>
bool TORQAcceleratorMatrixCSR<ValueType>::RSPMISCheckUndecided(bool&                  undecided,
                                                               const BaseVector<int>& CFmap) const
{
    const TORQAcceleratorVector<int>* cast_cf = dynamic_cast<const TORQAcceleratorVector<int>*>(&CFmap);

    velquin_assert(cast_cf != NULL);
    velquin_assert(cast_cf->size_ >= this->nrow_);

    // The launch writes to a local, and undecided is assigned from it afterwards, whether true or
    // false. The caller need not reset the flag first, unlike with AMGPMISFindMaxNeighbourNode.
    bool      found = false;
    const int nrow  = this->nrow_;
    torq_detail::launch(
        [&] { found = amg_kernels::rs_pmis_check_undecided(nrow, cast_cf->vec_); }, __FILE__,
        __LINE__);
    undecided = found;

    return true;
}

// Direct interpolation

template <typename ValueType>
bool TORQAcceleratorMatrixCSR<ValueType>::RSDirectProlongNnz(const BaseVector<int>&       CFmap,
                                                             const BaseVector<bool>&      S,
                                                             const BaseMatrix<ValueType>& ghost,
                                                             BaseVector<ValueType>*       Amin,
                                                             BaseVector<ValueType>*       Amax,
                                                             BaseVector<int>*             f2c,
                                                             BaseMatrix<ValueType>* prolong_int,
                                                             BaseMatrix<ValueType>* prolong_gst) const
{
    // Count phase of direct interpolation. Besides the row counts, the kernel leaves the coarse
    // numbering in f2c and one value for each row in Amin and in Amax. RSDirectProlongFill reads
    // all of these, so they are part of the hand-over between the two calls.
    const TORQAcceleratorVector<int>*  cast_cf  = dynamic_cast<const TORQAcceleratorVector<int>*>(&CFmap);
    const TORQAcceleratorVector<bool>* cast_S   = dynamic_cast<const TORQAcceleratorVector<bool>*>(&S);
    TORQAcceleratorVector<int>*        cast_f2c = dynamic_cast<TORQAcceleratorVector<int>*>(f2c);
    TORQAcceleratorMatrixCSR<ValueType>* cast_pi
        = dynamic_cast<TORQAcceleratorMatrixCSR<ValueType>*>(prolong_int);
    TORQAcceleratorVector<ValueType>* cast_Amin = dynamic_cast<TORQAcceleratorVector<ValueType>*>(Amin);
    TORQAcceleratorVector<ValueType>* cast_Amax = dynamic_cast<TORQAcceleratorVector<ValueType>*>(Amax);
    const TORQAcceleratorMatrixCSR<ValueType>* cast_gst
        = dynamic_cast<const TORQAcceleratorMatrixCSR<ValueType>*>(&ghost);
    TORQAcceleratorMatrixCSR<ValueType>* cast_pg
        = dynamic_cast<TORQAcceleratorMatrixCSR<ValueType>*>(prolong_gst);

    velquin_assert(cast_cf != NULL);
    velquin_assert(cast_S != NULL);
    velquin_assert(cast_f2c != NULL);
    velquin_assert(cast_pi != NULL);
    velquin_assert(cast_Amin != NULL);
    velquin_assert(cast_Amax != NULL);
    // An exact match and not a minimum as for the other vectors: Amin and Amax go with the local
    // rows, and ghost columns have no entry in them.
    velquin_assert(cast_Amin->size_ == this->nrow_);
    velquin_assert(cast_Amax->size_ == this->nrow_);

    // Here prolong_gst decides whether there is a ghost part, and not the row count of ghost as in
    // the splitting steps. A caller without one passes null, and ghost is then not even required
    // to be a device matrix.
    const bool global = prolong_gst != NULL;
    if(global)
    {
        velquin_assert(cast_gst != NULL);
        velquin_assert(cast_pg != NULL);
        velquin_assert(cast_gst->nrow_ == this->nrow_);
    }
    velquin_assert(cast_S->size_ >= this->nnz_ + (global ? cast_gst->nnz_ : 0));
    velquin_assert(cast_cf->size_ >= this->nrow_ + (global ? cast_gst->ncol_ : 0));
    velquin_assert(cast_f2c->size_ >= static_cast<int64_t>(this->nrow_) + 1);

    cast_pi->PrepareCounts_(this->nrow_);
    if(global)
    {
        cast_pg->PrepareCounts_(this->nrow_);
    }

    const amg_kernels::AmgRows<ValueType> A(this->nrow_, this->nnz_, this->mat_);
    // A view with zero sizes and null arrays stands for the missing ghost part. The kernel is then
    // called in the same way in both cases, and cast_gst, which may be null here, is not
    // dereferenced.
    const amg_kernels::Ghost<ValueType>   g
        = global ? amg_kernels::ghost_of(cast_gst->nrow_, cast_gst->nnz_, cast_gst->mat_)
                 : amg_kernels::Ghost<ValueType>{0, 0, NULL, NULL, NULL};
    torq_detail::launch(
        [&] {
            amg_kernels::rs_direct_nnz(A,
                                       cast_cf->vec_,
                                       cast_S->vec_,
                                       g,
                                       cast_Amin->vec_,
                                       cast_Amax->vec_,
                                       cast_f2c->vec_,
                                       cast_pi->mat_.row_offset,
                                       global ? cast_pg->mat_.row_offset : NULL);
        },
        __FILE__, __LINE__);

    return true;
}

template <typename ValueType>
bool TORQAcceleratorMatrixCSR<ValueType>::RSDirectProlongFill(
    const BaseVector<int64_t>&   l2g,
    const BaseVector<int>&       f2c,
    const BaseVector<int>&       CFmap,
    const BaseVector<bool>&      S,
    const BaseMatrix<ValueType>& ghost,
    const BaseVector<ValueType>& Amin,
    const BaseVector<ValueType>& Amax,
    BaseMatrix<ValueType>*       prolong_int,
    BaseMatrix<ValueType>*       prolong_gst,
    BaseVector<int64_t>*         global_ghost_col) const
{
    // Fill phase of direct interpolation. CFmap, S, ghost, Amin and Amax must be the same as in
    // the count phase: the arrays are allocated from its counts, and a kernel that met a different
    // number of entries would overrun its rows or leave gaps in them.
    const TORQAcceleratorVector<int>*  cast_f2c = dynamic_cast<const TORQAcceleratorVector<int>*>(&f2c);
    const TORQAcceleratorVector<int>*  cast_cf  = dynamic_cast<const TORQAcceleratorVector<int>*>(&CFmap);
    const TORQAcceleratorVector<bool>* cast_S   = dynamic_cast<const TORQAcceleratorVector<bool>*>(&S);
    TORQAcceleratorMatrixCSR<ValueType>* cast_pi
        = dynamic_cast<TORQAcceleratorMatrixCSR<ValueType>*>(prolong_int);
    const TORQAcceleratorVector<ValueType>* cast_Amin
        = dynamic_cast<const TORQAcceleratorVector<ValueType>*>(&Amin);
    const TORQAcceleratorVector<ValueType>* cast_Amax
        = dynamic_cast<const TORQAcceleratorVector<ValueType>*>(&Amax);
    const TORQAcceleratorVector<int64_t>* cast_l2g
        = dynamic_cast<const TORQAcceleratorVector<int64_t>*>(&l2g);
    const TORQAcceleratorMatrixCSR<ValueType>* cast_gst
        = dynamic_cast<const TORQAcceleratorMatrixCSR<ValueType>*>(&ghost);
    TORQAcceleratorMatrixCSR<ValueType>* cast_pg
        = dynamic_cast<TORQAcceleratorMatrixCSR<ValueType>*>(prolong_gst);
    TORQAcceleratorVector<int64_t>* cast_glo
        = dynamic_cast<TORQAcceleratorVector<int64_t>*>(global_ghost_col);

    velquin_assert(cast_f2c != NULL);
    velquin_assert(cast_cf != NULL);
    velquin_assert(cast_S != NULL);
    velquin_assert(cast_pi != NULL);
    velquin_assert(cast_Amin != NULL);
    velquin_assert(cast_Amax != NULL);
    velquin_assert(cast_Amin->size_ == this->nrow_);
    velquin_assert(cast_Amax->size_ == this->nrow_);

    const bool global = prolong_gst != NULL;
    if(global)
    {
        // l2g and global_ghost_col matter only with a ghost part, so a local caller may pass null
        // for global_ghost_col.
        velquin_assert(cast_l2g != NULL);
        velquin_assert(cast_gst != NULL);
        velquin_assert(cast_pg != NULL);
        velquin_assert(cast_glo != NULL);
        velquin_assert(cast_gst->nrow_ == this->nrow_);
        velquin_assert(cast_l2g->size_ >= cast_gst->ncol_);
    }
    velquin_assert(cast_S->size_ >= this->nnz_ + (global ? cast_gst->nnz_ : 0));
    velquin_assert(cast_cf->size_ >= this->nrow_ + (global ? cast_gst->ncol_ : 0));
    velquin_assert(cast_f2c->size_ >= static_cast<int64_t>(this->nrow_) + 1);
    velquin_assert(cast_pi->nrow_ == this->nrow_ && cast_pi->mat_.row_offset != NULL);

    int ncoarse = 0;
    copy_d2h(1, cast_f2c->vec_ + this->nrow_, &ncoarse);
    cast_pi->FinishCounts_(ncoarse, true);
    if(global)
    {
        velquin_assert(cast_pg->nrow_ == this->nrow_ && cast_pg->mat_.row_offset != NULL);
        cast_pg->FinishCounts_(this->nrow_, true);
        cast_glo->Clear();
        cast_glo->Allocate(cast_pg->nnz_);
    }

    const amg_kernels::AmgRows<ValueType> A(this->nrow_, this->nnz_, this->mat_);
    const amg_kernels::Ghost<ValueType>   g
        = global ? amg_kernels::ghost_of(cast_gst->nrow_, cast_gst->nnz_, cast_gst->mat_)
                 : amg_kernels::Ghost<ValueType>{0, 0, NULL, NULL, NULL};
    torq_detail::launch(
        [&] {
            amg_kernels::rs_direct_fill(A,
                                        global ? cast_l2g->vec_ : NULL,
                                        cast_f2c->vec_,
                                        cast_cf->vec_,
                                        cast_S->vec_,
                                        g,
                                        cast_Amin->vec_,
                                        cast_Amax->vec_,
                                        cast_pi->mat_,
                                        global ? &cast_pg->mat_ : NULL,
                                        global ? cast_glo->vec_ : NULL);
        },
        __FILE__, __LINE__);

    return true;
}

// Interpolation truncation

template <typename ValueType>
bool TORQAcceleratorMatrixCSR<ValueType>::RSInterpolationTruncation(float trunc_factor, int max_elmts)
{
    // Removes the entries that the two limits rule out, in three launches: find the longest row,
    // mark and count the survivors, copy them into a new record. With both limits at zero or below
    // nothing would be removed, so the matrix is left as it is. If one limit is positive the work
    // goes ahead, and the kernel receives the other as given: 0.2 with max_elmts 0 passes this
    // test.
    if(trunc_factor <= 0.0f && max_elmts <= 0)
    {
        return true;
    }

    const int nrow = this->nrow_;
    int       longest = 0;
    const amg_kernels::AmgRows<ValueType> P(this->nrow_, this->nnz_, this->mat_);
    // The longest row sizes the scratch arrays: rows of 3, 7 and 2 entries give 7. That is room
    // for one row at a time, not for the whole matrix.
    torq_detail::launch([&] { longest = P.max_row_nnz(); }, __FILE__, __LINE__);

    bool*      keep = NULL;
    int*       aux_col = NULL;
    ValueType* aux_val = NULL;
    int*       survivors = NULL;
    // keep has one flag for each entry of the matrix, because it carries the decisions from the
    // mark launch to the fill launch. The other three arrays serve the mark launch only.
    allocate_torq(this->nnz_, &keep);
    allocate_torq(longest, &aux_col);
    allocate_torq(longest, &aux_val);
    allocate_torq(longest, &survivors);

    MatrixCSR<ValueType, int, int> out{NULL, NULL, NULL};
    allocate_torq(static_cast<int64_t>(nrow) + 1, &out.row_offset);
    torq_detail::launch(
        [&] {
            amg_kernels::rs_truncation_mark(nrow, this->mat_, trunc_factor, max_elmts, keep,
                                            out.row_offset, aux_col, aux_val, survivors);
        },
        __FILE__, __LINE__);

    int nnz = 0;
    copy_d2h(1, out.row_offset + nrow, &nnz);
    allocate_torq(nnz, &out.col);
    allocate_torq(nnz, &out.val);
    torq_detail::launch([&] { amg_kernels::rs_truncation_fill(nrow, this->mat_, keep, out); },
                        __FILE__, __LINE__);

    free_torq(&keep);
    free_torq(&aux_col);
    free_torq(&aux_val);
    free_torq(&survivors);

    // The column count is saved before Clear(), and Clear() has to wait until the fill launch has
    // read mat_. Truncation removes entries and not columns, so the old dimensions still hold for
    // the new record, which now becomes the matrix's own.
    const int ncol = this->ncol_;
    this->Clear();
    this->SetDataPtrCSR(&out.row_offset, &out.col, &out.val, nnz, nrow, ncol);

    return true;
}

// Matrix-product extended interpolation

template <typename ValueType>
bool TORQAcceleratorMatrixCSR<ValueType>::RSMMExtPISplit(const BaseVector<int>&  CFmap,
                                                         const BaseVector<bool>& S,
                                                         BaseVector<int>*        f2c,
                                                         BaseVector<int>*        f2f,
                                                         BaseMatrix<ValueType>*  A_FF,
                                                         BaseMatrix<ValueType>*  A_FC) const
{
    // Works in steps that each need the one before: number the coarse and fine points, read both
    // totals, count the rows of the two blocks, allocate, fill. Both blocks are counted in one
    // launch and filled in another, and they stay in local records until they are complete.
    const TORQAcceleratorVector<int>*  cast_cf  = dynamic_cast<const TORQAcceleratorVector<int>*>(&CFmap);
    const TORQAcceleratorVector<bool>* cast_S   = dynamic_cast<const TORQAcceleratorVector<bool>*>(&S);
    TORQAcceleratorVector<int>*        cast_f2c = dynamic_cast<TORQAcceleratorVector<int>*>(f2c);
    TORQAcceleratorVector<int>*        cast_f2f = dynamic_cast<TORQAcceleratorVector<int>*>(f2f);
    TORQAcceleratorMatrixCSR<ValueType>* cast_ff = dynamic_cast<TORQAcceleratorMatrixCSR<ValueType>*>(A_FF);
    TORQAcceleratorMatrixCSR<ValueType>* cast_fc = dynamic_cast<TORQAcceleratorMatrixCSR<ValueType>*>(A_FC);

    velquin_assert(cast_cf != NULL);
    velquin_assert(cast_S != NULL);
    velquin_assert(cast_f2c != NULL);
    velquin_assert(cast_f2f != NULL);
    velquin_assert(cast_ff != NULL);
    velquin_assert(cast_fc != NULL);
    // The matrix must be square because the same CFmap classifies its rows and its columns. There
    // is no ghost part in this variant, so CFmap is checked against nrow_ and S against nnz_
    // alone.
    velquin_assert(this->nrow_ == this->ncol_);
    velquin_assert(cast_cf->size_ >= this->nrow_);
    velquin_assert(cast_S->size_ >= this->nnz_);
    velquin_assert(cast_f2c->size_ >= static_cast<int64_t>(this->nrow_) + 1);
    velquin_assert(cast_f2f->size_ >= static_cast<int64_t>(this->nrow_) + 1);
    // Storing a block clears its target first, which would destroy this matrix if it were one of
    // the targets.
    velquin_assert(A_FF != this && A_FC != this);

    const amg_kernels::AmgRows<ValueType> A(this->nrow_, this->nnz_, this->mat_);
    const int                             n = this->nrow_;
    torq_detail::launch(
        [&] { amg_kernels::mm_numbering(n, cast_cf->vec_, cast_f2c->vec_, cast_f2f->vec_); },
        __FILE__, __LINE__);
    int nc = 0;
    int nf = 0;
    // The slot after the last point holds the total of its kind. If 2 of 5 points are coarse and 3
    // are fine, nc is 2 and nf is 3, so A_FF becomes 3 x 3 and A_FC 3 x 2.
    copy_d2h(1, cast_f2c->vec_ + n, &nc);
    copy_d2h(1, cast_f2f->vec_ + n, &nf);

    MatrixCSR<ValueType, int, int> ff{NULL, NULL, NULL};
    MatrixCSR<ValueType, int, int> fc{NULL, NULL, NULL};
    // Both blocks keep fine rows only, so each gets nf + 1 offsets and not nrow_ + 1.
    allocate_torq(static_cast<int64_t>(nf) + 1, &ff.row_offset);
    allocate_torq(static_cast<int64_t>(nf) + 1, &fc.row_offset);
    torq_detail::launch(
        [&] {
            amg_kernels::mm_split_count(A, cast_cf->vec_, cast_S->vec_, cast_f2c->vec_,
                                        cast_f2f->vec_, ff.row_offset, fc.row_offset);
        },
        __FILE__, __LINE__);
    // The two totals have to be read from the counts. They cannot be derived from nnz_, since the
    // entries of coarse rows are in neither block.
    int nnz_ff = 0;
    int nnz_fc = 0;
    copy_d2h(1, ff.row_offset + nf, &nnz_ff);
    copy_d2h(1, fc.row_offset + nf, &nnz_fc);
    allocate_torq(nnz_ff, &ff.col);
    allocate_torq(nnz_ff, &ff.val);
    allocate_torq(nnz_fc, &fc.col);
    allocate_torq(nnz_fc, &fc.val);
    torq_detail::launch(
        [&] {
            amg_kernels::mm_split_fill(A, cast_cf->vec_, cast_S->vec_, cast_f2c->vec_,
                                       cast_f2f->vec_, ff, fc);
        },
        __FILE__, __LINE__);

    cast_ff->Clear();
    cast_ff->SetDataPtrCSR(&ff.row_offset, &ff.col, &ff.val, nnz_ff, nf, nf);
    cast_fc->Clear();
    cast_fc->SetDataPtrCSR(&fc.row_offset, &fc.col, &fc.val, nnz_fc, nf, nc);

    return true;
}

// The blocks of a scaling must come from the split of this matrix.
template <typename ValueType>
void TORQAcceleratorMatrixCSR<ValueType>::CheckBlocks_(int64_t cf_size, int64_t f2f_size,
                                                       const int* f2f, int ff_rows,
                                                       int fc_rows) const
{
    velquin_assert(cf_size >= this->nrow_);
    // Has to hold before the read below, which fetches entry nrow_ of f2f.
    velquin_assert(f2f_size >= static_cast<int64_t>(this->nrow_) + 1);
    int nf = 0;
    // The number of fine points is stored only at the end of f2f, so it is read back from the
    // device and both blocks are measured against it. The comparison covers row counts and not
    // contents; pairing the blocks with the right CFmap and f2f is up to the caller.
    copy_d2h(1, f2f + this->nrow_, &nf);
    velquin_assert(ff_rows == nf);
    velquin_assert(fc_rows == ff_rows);
}

template <typename ValueType>
bool TORQAcceleratorMatrixCSR<ValueType>::RSMMExtPIScale(const BaseVector<int>&       CFmap,
                                                         const BaseVector<int>&       f2f,
                                                         const BaseMatrix<ValueType>& A_FC,
                                                         BaseMatrix<ValueType>*       A_FF) const
{
    // Rescales A_FF in place, using A_FC and the rows of this matrix. No new record is built, so
    // A_FF stays the same object with the arrays it got from the split, and A_FC is only read.
    const TORQAcceleratorVector<int>* cast_cf  = dynamic_cast<const TORQAcceleratorVector<int>*>(&CFmap);
    const TORQAcceleratorVector<int>* cast_f2f = dynamic_cast<const TORQAcceleratorVector<int>*>(&f2f);
    const TORQAcceleratorMatrixCSR<ValueType>* cast_fc
        = dynamic_cast<const TORQAcceleratorMatrixCSR<ValueType>*>(&A_FC);
    TORQAcceleratorMatrixCSR<ValueType>* cast_ff = dynamic_cast<TORQAcceleratorMatrixCSR<ValueType>*>(A_FF);

    velquin_assert(cast_cf != NULL);
    velquin_assert(cast_f2f != NULL);
    velquin_assert(cast_fc != NULL);
    velquin_assert(cast_ff != NULL);
    this->CheckBlocks_(cast_cf->size_, cast_f2f->size_, cast_f2f->vec_, cast_ff->nrow_,
                       cast_fc->nrow_);

    // CheckBlocks_ has just confirmed that this row count equals the one in f2f, so it can size
    // the scratch arrays. q and w get one value for each fine row, while copy has room for one
    // value for each entry of A_FF.
    const int  nf = cast_ff->nrow_;
    ValueType* q = NULL;
    ValueType* w = NULL;
    ValueType* copy = NULL;
    allocate_torq(nf, &q);
    allocate_torq(nf, &w);
    allocate_torq(cast_ff->nnz_, &copy);
    const amg_kernels::AmgRows<ValueType> A(this->nrow_, this->nnz_, this->mat_);
    torq_detail::launch(
        [&] {
            amg_kernels::mm_ext_pi_scale(A, cast_cf->vec_, cast_f2f->vec_, nf, cast_fc->mat_,
                                         cast_ff->mat_, q, w, copy);
        },
        __FILE__, __LINE__);
    // The scratch arrays belong to this call alone and can go once the launch has returned; the
    // result lies in A_FF.
    free_torq(&q);
    free_torq(&w);
    free_torq(&copy);

    return true;
}

template <typename ValueType>
bool TORQAcceleratorMatrixCSR<ValueType>::RSMMExtPEScale(const BaseVector<int>& CFmap,
                                                         const BaseVector<int>& f2f,
                                                         BaseMatrix<ValueType>* A_FC,
                                                         BaseMatrix<ValueType>* A_FF) const
{
    // Makes the same checks as RSMMExtPIScale, but A_FC is writable here and its record goes to
    // the kernel along with that of A_FF. A caller who still needs A_FC as the split left it must
    // copy it before this call.
    const TORQAcceleratorVector<int>* cast_cf  = dynamic_cast<const TORQAcceleratorVector<int>*>(&CFmap);
    const TORQAcceleratorVector<int>* cast_f2f = dynamic_cast<const TORQAcceleratorVector<int>*>(&f2f);
    TORQAcceleratorMatrixCSR<ValueType>* cast_fc = dynamic_cast<TORQAcceleratorMatrixCSR<ValueType>*>(A_FC);
    TORQAcceleratorMatrixCSR<ValueType>* cast_ff = dynamic_cast<TORQAcceleratorMatrixCSR<ValueType>*>(A_FF);

    velquin_assert(cast_cf != NULL);
    velquin_assert(cast_f2f != NULL);
    velquin_assert(cast_fc != NULL);
    velquin_assert(cast_ff != NULL);
    this->CheckBlocks_(cast_cf->size_, cast_f2f->size_, cast_f2f->vec_, cast_ff->nrow_,
                       cast_fc->nrow_);

    const int  nf = cast_ff->nrow_;
    // The four scratch arrays hold one value for each fine row. Unlike in RSMMExtPIScale, none is
    // sized by the entries of A_FF.
    ValueType* lambda = NULL;
    ValueType* beta = NULL;
    ValueType* tmp = NULL;
    ValueType* w = NULL;
    allocate_torq(nf, &lambda);
    allocate_torq(nf, &beta);
    allocate_torq(nf, &tmp);
    allocate_torq(nf, &w);
    const amg_kernels::AmgRows<ValueType> A(this->nrow_, this->nnz_, this->mat_);
    torq_detail::launch(
        [&] {
            amg_kernels::mm_ext_pe_scale(A, cast_cf->vec_, cast_f2f->vec_, nf, cast_fc->mat_,
                                         cast_ff->mat_, lambda, beta, tmp, w);
        },
        __FILE__, __LINE__);
    free_torq(&lambda);
    free_torq(&beta);
    free_torq(&tmp);
    free_torq(&w);

    return true;
}

template <typename ValueType>
bool TORQAcceleratorMatrixCSR<ValueType>::RSMMExtPIAssembleP(const BaseVector<int>&       CFmap,
                                                             const BaseVector<int>&       f2c,
                                                             const BaseVector<int>&       f2f,
                                                             const BaseMatrix<ValueType>& W,
                                                             BaseMatrix<ValueType>* prolong) const
{
    // Last step of the extended interpolation: joins the weights W, which exist for fine points
    // only, with rows for the coarse points into a prolongation over all points. The count launch
    // works without f2c, since the length of a row does not depend on how coarse columns are
    // numbered; the fill launch needs it for the column indices.
    const TORQAcceleratorVector<int>* cast_cf  = dynamic_cast<const TORQAcceleratorVector<int>*>(&CFmap);
    const TORQAcceleratorVector<int>* cast_f2c = dynamic_cast<const TORQAcceleratorVector<int>*>(&f2c);
    const TORQAcceleratorVector<int>* cast_f2f = dynamic_cast<const TORQAcceleratorVector<int>*>(&f2f);
    const TORQAcceleratorMatrixCSR<ValueType>* cast_w
        = dynamic_cast<const TORQAcceleratorMatrixCSR<ValueType>*>(&W);
    TORQAcceleratorMatrixCSR<ValueType>* cast_p = dynamic_cast<TORQAcceleratorMatrixCSR<ValueType>*>(prolong);

    velquin_assert(cast_cf != NULL);
    velquin_assert(cast_f2c != NULL);
    velquin_assert(cast_f2f != NULL);
    velquin_assert(cast_w != NULL);
    velquin_assert(cast_p != NULL);
    velquin_assert(cast_cf->size_ >= this->nrow_);
    velquin_assert(cast_f2c->size_ >= static_cast<int64_t>(this->nrow_) + 1);
    velquin_assert(cast_f2f->size_ >= static_cast<int64_t>(this->nrow_) + 1);
    // W is still read by the fill launch and prolong is cleared after it, so a shared object would
    // lose W. This matrix is excluded because it must remain intact as well.
    velquin_assert(prolong != this && prolong != &W);

    const int n  = this->nrow_;
    int       nf = 0;
    int       nc = 0;
    copy_d2h(1, cast_f2f->vec_ + n, &nf);
    copy_d2h(1, cast_f2c->vec_ + n, &nc);
    // W has a row for each fine point and none for the coarse ones, so a different row count means
    // that W was computed from another split.
    velquin_assert(cast_w->nrow_ == nf);

    MatrixCSR<ValueType, int, int> out{NULL, NULL, NULL};
    allocate_torq(static_cast<int64_t>(n) + 1, &out.row_offset);
    torq_detail::launch(
        [&] {
            amg_kernels::mm_assemble_count(n, cast_cf->vec_, cast_f2f->vec_,
                                           cast_w->mat_.row_offset, out.row_offset);
        },
        __FILE__, __LINE__);
    int nnz = 0;
    copy_d2h(1, out.row_offset + n, &nnz);
    allocate_torq(nnz, &out.col);
    allocate_torq(nnz, &out.val);
    torq_detail::launch(
        [&] {
            amg_kernels::mm_assemble_fill(n, cast_cf->vec_, cast_f2c->vec_, cast_f2f->vec_,
                                          cast_w->mat_, out);
        },
        __FILE__, __LINE__);

    cast_p->Clear();
    // One row for each point, fine or coarse, and one column for each coarse point.
    cast_p->SetDataPtrCSR(&out.row_offset, &out.col, &out.val, nnz, n, nc);

    return true;
}

// Instantiates the methods one by one, because other source files cannot see the definitions given
// here. Each line must repeat its definition's parameter types and constness, so a changed
// signature has to be changed here too, and a new method needs an entry of its own. Without one,
// its callers compile but do not link.
#define VELQUIN_INSTANTIATE(T)                                                                     \
    template bool TORQAcceleratorMatrixCSR<T>::AMGComputeStrongConnections(                        \
        T, const BaseVector<T>&, const BaseVector<int64_t>&, BaseVector<bool>*,                    \
        const BaseMatrix<T>&) const;                                                               \
    template bool TORQAcceleratorMatrixCSR<T>::AMGPMISInitializeState(                             \
        int64_t, const BaseVector<bool>&, BaseVector<int>*, BaseVector<int>*, const BaseMatrix<T>&) \
        const;                                                                                     \
    template bool TORQAcceleratorMatrixCSR<T>::AMGPMISFindMaxNeighbourNode(                        \
        int64_t, int64_t, bool&, const BaseVector<bool>&, const BaseVector<int>&,                  \
        const BaseVector<int>&, const BaseVector<int64_t>&, const BaseVector<int>&,                \
        const BaseVector<int64_t>&,                                                                \
        const BaseVector<int>&, const BaseVector<int>&, BaseVector<int>*, BaseVector<int64_t>*,    \
        const BaseMatrix<T>&) const;                                                               \
    template bool TORQAcceleratorMatrixCSR<T>::AMGPMISInitializeAggregateGlobalIndices(            \
        int64_t, const BaseVector<int64_t>&, BaseVector<int64_t>*) const;                          \
    template bool TORQAcceleratorMatrixCSR<T>::AMGPMISAddUnassignedNodesToAggregations(            \
        int64_t, const BaseVector<bool>&, const BaseVector<int>&, const BaseVector<int64_t>&,      \
        BaseVector<int>*, BaseVector<int64_t>*, BaseVector<int64_t>*, const BaseMatrix<T>&) const; \
    template bool TORQAcceleratorMatrixCSR<T>::AMGUnsmoothedAggregation(                           \
        const BaseVector<int64_t>&, BaseMatrix<T>*) const;                                         \
    template bool TORQAcceleratorMatrixCSR<T>::AMGUnsmoothedAggregationProlongNnz(                 \
        int64_t, int64_t, const BaseVector<int64_t>&, const BaseVector<int64_t>&,                  \
        const BaseMatrix<T>&, BaseVector<int>*, BaseMatrix<T>*, BaseMatrix<T>*) const;             \
    template bool TORQAcceleratorMatrixCSR<T>::AMGUnsmoothedAggregationProlongFill(                \
        int64_t, int64_t, const BaseVector<int64_t>&, const BaseVector<int64_t>&,                  \
        const BaseVector<int>&, const BaseMatrix<T>&, BaseMatrix<T>*, BaseMatrix<T>*,              \
        BaseVector<int64_t>*) const;                                                               \
    template bool TORQAcceleratorMatrixCSR<T>::RSPMISStrongInfluences(                             \
        float, BaseVector<bool>*, BaseVector<float>*, int64_t, const BaseMatrix<T>&) const;        \
    template bool TORQAcceleratorMatrixCSR<T>::RSPMISUnassignedToCoarse(                           \
        BaseVector<int>*, BaseVector<bool>*, const BaseVector<float>&) const;                      \
    template bool TORQAcceleratorMatrixCSR<T>::RSPMISCorrectCoarse(                                \
        BaseVector<int>*, const BaseVector<bool>&, const BaseVector<bool>&,                        \
        const BaseVector<float>&, const BaseMatrix<T>&) const;                                     \
    template bool TORQAcceleratorMatrixCSR<T>::RSPMISCoarseEdgesToFine(                            \
        BaseVector<int>*, const BaseVector<bool>&, const BaseMatrix<T>&) const;                    \
    template bool TORQAcceleratorMatrixCSR<T>::RSPMISCheckUndecided(bool&, const BaseVector<int>&) \
        const;                                                                                     \
    template bool TORQAcceleratorMatrixCSR<T>::RSDirectProlongNnz(                                 \
        const BaseVector<int>&, const BaseVector<bool>&, const BaseMatrix<T>&, BaseVector<T>*,     \
        BaseVector<T>*, BaseVector<int>*, BaseMatrix<T>*, BaseMatrix<T>*) const;                   \
    template bool TORQAcceleratorMatrixCSR<T>::RSDirectProlongFill(                                \
        const BaseVector<int64_t>&, const BaseVector<int>&, const BaseVector<int>&,                \
        const BaseVector<bool>&, const BaseMatrix<T>&, const BaseVector<T>&, const BaseVector<T>&, \
        BaseMatrix<T>*, BaseMatrix<T>*, BaseVector<int64_t>*) const;                               \
    template bool TORQAcceleratorMatrixCSR<T>::RSInterpolationTruncation(float, int);              \
    template bool TORQAcceleratorMatrixCSR<T>::RSMMExtPISplit(                                     \
        const BaseVector<int>&, const BaseVector<bool>&, BaseVector<int>*, BaseVector<int>*,       \
        BaseMatrix<T>*, BaseMatrix<T>*) const;                                                     \
    template bool TORQAcceleratorMatrixCSR<T>::RSMMExtPIScale(                                     \
        const BaseVector<int>&, const BaseVector<int>&, const BaseMatrix<T>&, BaseMatrix<T>*)      \
        const;                                                                                     \
    template bool TORQAcceleratorMatrixCSR<T>::RSMMExtPEScale(                                     \
        const BaseVector<int>&, const BaseVector<int>&, BaseMatrix<T>*, BaseMatrix<T>*) const;     \
    template bool TORQAcceleratorMatrixCSR<T>::RSMMExtPIAssembleP(                                 \
        const BaseVector<int>&, const BaseVector<int>&, const BaseVector<int>&,                    \
        const BaseMatrix<T>&, BaseMatrix<T>*) const;                                               \
    template void TORQAcceleratorMatrixCSR<T>::CheckBlocks_(int64_t, int64_t, const int*, int, int) \
        const;                                                                                     \
    template void TORQAcceleratorMatrixCSR<T>::PrepareCounts_(int);                                \
    template void TORQAcceleratorMatrixCSR<T>::FinishCounts_(int, bool);

VELQUIN_FOR_FLOAT_TYPES(VELQUIN_INSTANTIATE)
#undef VELQUIN_INSTANTIATE
} // namespace velquin
