// HostMatrixCSR: the aggregation multigrid building blocks (strength of
// connection, greedy and PMIS aggregation, boundary packing, aggregation
// prolongations). The loops are the shared kernels of
// host_csr_amg_kernels.hpp; this file checks and casts the operands,
// provides the host arrays and installs the results.
#include "base/host/host_csr_amg_kernels.hpp"
#include "base/host/host_matrix_csr.hpp"
#include "base/host/host_vector.hpp"
#include "utils/allocate_free.hpp"
#include "utils/def.hpp"
#include "utils/log.hpp"
#include "utils/types.hpp"

#include <algorithm>
#include <complex>
#include <cstdint>
#include <limits>
#include <vector>

namespace velquin
{
namespace
{
// A host work array released on every return path.
template <typename T> struct HostWork
{
    // Starts as NULL so the address handed to allocate_host below refers to a known value.
    T* ptr = NULL;

    // The length is taken as int64_t so that sizes such as nrow + 1 or nnz_ + ext_nnz can be
    // passed without narrowing. The contents must not be assumed to be zero: the methods that need
    // zeros set them explicitly after construction, as is done for U and Gl in the pairwise code.
    explicit HostWork(int64_t n)
    {
        allocate_host(n, &this->ptr);
    }
    // Release is tied to scope, so the early returns of the pairwise methods need no clean-up
    // code. An array that has to outlive its method must not be held here; results are therefore
    // allocated as plain pointers and handed over.
    ~HostWork()
    {
        free_host(&this->ptr);
    }
    // Copying is disabled because two objects holding the same pointer would both free it in their
    // destructors.
    HostWork(const HostWork&) = delete;
    HostWork& operator=(const HostWork&) = delete;
};

// The work arrays of a smoothed prolongation pass: a marker per row, and the
// remote columns and values of the longest row.
template <typename ValueType> struct SmoothedProlongWork
{
    // marker has one slot per local row, while the other two are sized by a bound on the length of
    // one row. That bound comes from SmoothedProlongOperands_, which adds the longest ghost row to
    // the longest local row.
    HostWork<int> marker;
    HostWork<int64_t> remote;
    HostWork<ValueType> remote_val;

    SmoothedProlongWork(int nrow, int longest) : marker(nrow), remote(longest), remote_val(longest)
    {
    }
    // Returns bare pointers into the members, so the work object must stay alive for as long as
    // the kernel uses the view. Both users keep it as a named local for the whole kernel call.
    amg_kernels::SmoothedWork<ValueType> view() const
    {
        return amg_kernels::SmoothedWork<ValueType>{marker.ptr, remote.ptr, remote_val.ptr};
    }
};

// The work arrays of an extended+i pass over rows of nnz entries, with room
// for the given remote points; the coupling lists of the filling pass only
// when fill is set.
template <typename ValueType> struct ExtPIPassWork
{
    // The first four arrays have one slot per local row, R and Rval have one per possible remote
    // point, and the sc and oc pairs are an offsets array of nrow + 1 plus an array of nnz
    // entries. With nrow = 4, nnz = 10 and remote = 0, the offsets have 5 slots, sc_col has 10,
    // and R and Rval have none.
    HostWork<int>       stamp;
    HostWork<int>       pos;
    HostWork<int>       L;
    HostWork<ValueType> Lval;
    HostWork<int64_t>   R;
    HostWork<ValueType> Rval;
    HostWork<int>       sc_offset;
    HostWork<int>       sc_col;
    HostWork<int>       oc_offset;
    HostWork<int>       oc_entry;
    // Remembers which kind of pass this object serves, so that view() can decide whether to expose
    // the oc arrays.
    bool                fill;

    // The parameter has the same name as the member, and inside the initializer list the name
    // means the parameter. That matters because members are initialised in declaration order:
    // oc_offset and oc_entry are built before the member fill has a value, yet they read the right
    // one.
    ExtPIPassWork(int nrow, int64_t nnz, int64_t remote, bool fill)
        : stamp(nrow)
        , pos(nrow)
        , L(nrow)
        , Lval(nrow)
        , R(remote)
        , Rval(remote)
        , sc_offset(static_cast<int64_t>(nrow) + 1)
        , sc_col(nnz)
        , oc_offset(fill ? static_cast<int64_t>(nrow) + 1 : 0)
        , oc_entry(fill ? nnz : 0)
        , fill(fill)
    {
    }
    // The initializer is positional and several neighbours share the type int*, so exchanging two
    // of them would still compile. The order here has to follow the field order of ExtPIWork. A
    // counting pass gets explicit NULLs for the oc pair instead of pointers to zero-length arrays.
    amg_kernels::ExtPIWork<ValueType> view() const
    {
        return amg_kernels::ExtPIWork<ValueType>{stamp.ptr,
                                                 pos.ptr,
                                                 L.ptr,
                                                 Lval.ptr,
                                                 R.ptr,
                                                 Rval.ptr,
                                                 sc_offset.ptr,
                                                 sc_col.ptr,
                                                 fill ? oc_offset.ptr : NULL,
                                                 fill ? oc_entry.ptr : NULL};
    }
};

} // namespace

// Strength of connection and greedy aggregation

template <typename ValueType>
bool HostMatrixCSR<ValueType>::AMGConnect(ValueType eps, BaseVector<int>* connections) const
{
    // The flags are computed in two steps: the diagonal is extracted into a temporary vector, then
    // the kernel compares entries against it using eps. The result has one int per stored entry,
    // in the entry order of this matrix, which is the layout AggregationOperands_ expects later.
    velquin_assert(connections != NULL);

    HostVector<int>* cast_conn = dynamic_cast<HostVector<int>*>(connections);
    velquin_assert(cast_conn != NULL);

    // The vector is emptied and reallocated, so its earlier size and contents do not matter, and a
    // vector of nnz_ entries is what the aggregation methods will accept.
    cast_conn->Clear();
    cast_conn->Allocate(this->nnz_);

    // The diagonal is kept in a vector on the same backend as the matrix. It has to be filled
    // before the strength kernel runs, because the kernel reads diag.vec_ directly.
    HostVector<ValueType> diag(this->local_backend_);
    diag.Allocate(this->nrow_);
    this->ExtractDiagonal(&diag);

    // A ghost with zero rows and no arrays tells the shared kernel that there are no remote
    // columns, so the flags cover the local entries alone.
    const amg_kernels::Ghost<ValueType> none{0, 0, NULL, NULL, NULL};
    amg_kernels::AmgRows<ValueType>(this->nrow_, this->nnz_, this->mat_)
        .strength(eps, diag.vec_, cast_conn->vec_, none);

    return true;
}

// Shared preparation for AMGAggregate and AMGPMISAggregate. It checks both operands, resizes the
// aggregates to one entry per row, and returns the writable host vector while passing the flag
// array back through conn. The pointer in conn belongs to connections and stays valid only while
// that vector keeps its storage.
template <typename ValueType>
HostVector<int>* HostMatrixCSR<ValueType>::AggregationOperands_(const BaseVector<int>& connections,
                                                                BaseVector<int>*       aggregates,
                                                                const int**            conn) const
{
    velquin_assert(aggregates != NULL);

    HostVector<int>* cast_agg = dynamic_cast<HostVector<int>*>(aggregates);
    velquin_assert(cast_agg != NULL);
    const HostVector<int>* cast_conn = dynamic_cast<const HostVector<int>*>(&connections);
    velquin_assert(cast_conn != NULL);

    // The kernels look up one flag per stored entry, so a shorter vector would be read past its
    // end. A longer one is accepted and its tail is ignored.
    velquin_assert(cast_conn->size_ >= this->nnz_);

    // The output is cleared after the flags have been checked, so a vector that fails the checks
    // above does not cost the caller its old aggregates.
    cast_agg->Clear();
    cast_agg->Allocate(this->nrow_);

    *conn = cast_conn->vec_;
    return cast_agg;
}

// Greedy aggregation for a matrix without a ghost part. The operands come from
// AggregationOperands_, so aggregates may arrive with any size. AMGGreedyAggregate runs the same
// kernel with bool flags and 64-bit aggregates, and additionally records root nodes.
template <typename ValueType>
bool HostMatrixCSR<ValueType>::AMGAggregate(const BaseVector<int>& connections,
                                            BaseVector<int>*       aggregates) const
{
    const int*       conn     = NULL;
    HostVector<int>* cast_agg = this->AggregationOperands_(connections, aggregates, &conn);

    const amg_kernels::AmgRows<ValueType> A(this->nrow_, this->nnz_, this->mat_);
    // The scratch list needs room for the neighbours of one row at a time, so the longest row of
    // the matrix bounds it. If the rows hold 3, 7 and 5 entries, 7 slots are allocated.
    HostWork<int>                         neib(A.max_row_nnz());
    // This variant keeps no root nodes. The cast gives the NULL a definite pointer type, since a
    // bare NULL may be a plain integer constant and would not tell the kernel which element type
    // is meant.
    A.greedy(conn, cast_agg->vec_, static_cast<int64_t*>(NULL), neib.ptr);

    return true;
}

// Runs the same greedy kernel as AMGAggregate, but with caller-sized outputs: neither vector is
// cleared or allocated here, so both must already hold at least nrow_ entries. Entries beyond the
// rows of this matrix may exist, which lets the caller keep room for ghost nodes behind the local
// ones.
template <typename ValueType>
bool HostMatrixCSR<ValueType>::AMGGreedyAggregate(const BaseVector<bool>& connections,
                                                  BaseVector<int64_t>*    aggregates,
                                                  BaseVector<int64_t>* aggregate_root_nodes) const
{
    velquin_assert(aggregate_root_nodes != NULL);
    velquin_assert(aggregates != NULL);

    HostVector<int64_t>* cast_agg_nodes = dynamic_cast<HostVector<int64_t>*>(aggregate_root_nodes);
    velquin_assert(cast_agg_nodes != NULL);
    HostVector<int64_t>* cast_agg = dynamic_cast<HostVector<int64_t>*>(aggregates);
    velquin_assert(cast_agg != NULL);
    const HostVector<bool>* cast_conn = dynamic_cast<const HostVector<bool>*>(&connections);
    velquin_assert(cast_conn != NULL);

    // The three size checks are lower bounds, because the vectors may be longer than the local
    // part that is used here. They have to come before the kernel, which receives bare pointers
    // and no lengths for these arrays.
    velquin_assert(cast_agg_nodes->size_ >= this->nrow_);
    velquin_assert(cast_agg->size_ >= this->nrow_);
    velquin_assert(cast_conn->size_ >= this->nnz_);

    const amg_kernels::AmgRows<ValueType> A(this->nrow_, this->nnz_, this->mat_);
    HostWork<int>                         neib(A.max_row_nnz());
    A.greedy(cast_conn->vec_, cast_agg->vec_, cast_agg_nodes->vec_, neib.ptr);

    return true;
}

// The distributed counterpart of AMGConnect: the diagonal and the local-to-global map are supplied
// by the caller instead of being computed here, and the flags are bool. The arguments are passed
// on unchanged, and the result of the member that does the work is returned as is.
template <typename ValueType>
bool HostMatrixCSR<ValueType>::AMGComputeStrongConnections(ValueType eps,
                                                           const BaseVector<ValueType>& diag,
                                                           const BaseVector<int64_t>& l2g,
                                                           BaseVector<bool>* connections,
                                                           const BaseMatrix<ValueType>& ghost) const
{
    return this->amg_compute_strong_connections_(eps, diag, l2g, connections, ghost);
}

// PMIS aggregation

template <typename ValueType>
bool HostMatrixCSR<ValueType>::AMGPMISAggregate(const BaseVector<int>& connections,
                                                BaseVector<int>*       aggregates) const
{
    // Sets conn and resizes the aggregates in one call, so the kernel below sees one flag per
    // entry and one aggregate slot per row.
    const int*       conn     = NULL;
    HostVector<int>* cast_agg = this->AggregationOperands_(connections, aggregates, &conn);

    // Three arrays of one tuple per row. Unlike HostWork, std::vector value-initialises its
    // elements, and it also releases the memory on return.
    std::vector<mis_tuple> tuples(this->nrow_);
    std::vector<mis_tuple> max_tuples(this->nrow_);
    std::vector<mis_tuple> sweep(this->nrow_);

    // The whole PMIS iteration runs inside this one call. The distributed variant is instead split
    // into separate steps for initialising, finding the maximum neighbour and assigning, which
    // lets a caller exchange boundary data between them.
    amg_kernels::AmgRows<ValueType>(this->nrow_, this->nnz_, this->mat_)
        .pmis_aggregate(conn, cast_agg->vec_, tuples.data(), max_tuples.data(), sweep.data());

    return true;
}

// First of the separate PMIS steps: state and hash are its outputs and are then inputs of
// AMGPMISFindMaxNeighbourNode. This wrapper checks nothing itself and passes the arguments through
// in order.
template <typename ValueType>
bool HostMatrixCSR<ValueType>::AMGPMISInitializeState(int64_t global_column_begin,
                                                      const BaseVector<bool>& connections,
                                                      BaseVector<int>* state, BaseVector<int>* hash,
                                                      const BaseMatrix<ValueType>& ghost) const
{
    return this->amg_pmis_initialize_state_(global_column_begin, connections, state, hash, ghost);
}

// One step of the distributed PMIS iteration. undecided is a reference and reports through the
// argument, while the bool returned is the result of the call itself, so the two must not be
// confused. The bnd arguments have the layout produced by AMGExtractBoundary and
// AMGExtractBoundaryState.
template <typename ValueType>
bool HostMatrixCSR<ValueType>::AMGPMISFindMaxNeighbourNode(
    int64_t global_column_begin, int64_t global_column_end, bool& undecided,
    const BaseVector<bool>& connections, const BaseVector<int>& state, const BaseVector<int>& hash,
    const BaseVector<int64_t>& l2g, const BaseVector<int>& bnd_csr_row_ptr,
    const BaseVector<int64_t>& bnd_csr_col_ind, const BaseVector<int>& bnd_state,
    const BaseVector<int>& bnd_hash, BaseVector<int>* max_state, BaseVector<int64_t>* aggregates,
    const BaseMatrix<ValueType>& ghost) const
{
    return this->amg_pmis_find_max_neighbour_node_(
        global_column_begin, global_column_end, undecided, connections, state, hash, l2g,
        bnd_csr_row_ptr, bnd_csr_col_ind, bnd_state, bnd_hash, max_state, aggregates, ghost);
}

// Takes the aggregates as constant input and writes aggregate_root_nodes, using
// global_column_begin to relate local rows to global numbers. It belongs with the distributed PMIS
// steps and adds no checks of its own.
template <typename ValueType>
bool HostMatrixCSR<ValueType>::AMGPMISInitializeAggregateGlobalIndices(
    int64_t global_column_begin, const BaseVector<int64_t>& aggregates,
    BaseVector<int64_t>* aggregate_root_nodes) const
{
    return this->amg_pmis_initialize_aggregate_global_indices_(global_column_begin, aggregates,
                                                               aggregate_root_nodes);
}

// The last of the PMIS steps defined here. In contrast to AMGPMISFindMaxNeighbourNode, state is
// constant input and there is no undecided flag, while max_state, aggregates and
// aggregate_root_nodes can all be changed.
template <typename ValueType>
bool HostMatrixCSR<ValueType>::AMGPMISAddUnassignedNodesToAggregations(
    int64_t global_column_begin, const BaseVector<bool>& connections, const BaseVector<int>& state,
    const BaseVector<int64_t>& l2g, BaseVector<int>* max_state, BaseVector<int64_t>* aggregates,
    BaseVector<int64_t>* aggregate_root_nodes, const BaseMatrix<ValueType>& ghost) const
{
    return this->amg_pmis_add_unassigned_nodes_to_aggregations_(global_column_begin, connections,
                                                                state, l2g, max_state, aggregates,
                                                                aggregate_root_nodes, ghost);
}

// Packing of boundary rows

template <typename ValueType>
bool HostMatrixCSR<ValueType>::AMGBoundaryNnz(const BaseVector<int>&       boundary,
                                              const BaseVector<bool>&      connections,
                                              const BaseMatrix<ValueType>& ghost,
                                              BaseVector<int>*             row_nnz) const
{
    // Counts, for each listed boundary row, the entries that AMGExtractBoundary will later pack.
    // The caller needs these counts as row offsets before the packing call, so both calls must get
    // the same boundary, connections and ghost.
    const HostVector<int>* cast_bnd = dynamic_cast<const HostVector<int>*>(&boundary);
    velquin_assert(cast_bnd != NULL);
    const HostVector<bool>* cast_conn = dynamic_cast<const HostVector<bool>*>(&connections);
    velquin_assert(cast_conn != NULL);
    const HostMatrixCSR<ValueType>* cast_gst = dynamic_cast<const HostMatrixCSR<ValueType>*>(&ghost);
    velquin_assert(cast_gst != NULL);
    HostVector<int>* cast_row_nnz = dynamic_cast<HostVector<int>*>(row_nnz);
    velquin_assert(cast_row_nnz != NULL);

    // The counts are written in the order of the boundary list, not by row number. With boundary =
    // {4, 9}, the count of row 4 goes to slot 0 and that of row 9 to slot 1.
    velquin_assert(cast_row_nnz->size_ >= cast_bnd->size_);

    // A ghost matrix without rows stands for a purely local problem. If it does have rows, they
    // must line up with the rows of this matrix, since a boundary row is read from both.
    const bool global = cast_gst->nrow_ > 0;
    velquin_assert(!global || cast_gst->nrow_ == this->nrow_);
    // The flags of the two matrices share one vector: the first nnz_ belong to this matrix and the
    // ghost entries follow. With 20 local and 6 ghost entries, the flag of ghost entry 2 is at
    // index 22.
    velquin_assert(cast_conn->size_ >= this->nnz_ + (global ? cast_gst->nnz_ : 0));

    amg_kernels::AmgRows<ValueType>(this->nrow_, this->nnz_, this->mat_)
        .boundary_nnz(static_cast<int>(cast_bnd->size_),
                      cast_bnd->vec_,
                      cast_conn->vec_,
                      amg_kernels::ghost_of(cast_gst->nrow_, cast_gst->nnz_, cast_gst->mat_),
                      cast_row_nnz->vec_);

    return true;
}

// Packs the strongly connected columns of the boundary rows as global numbers, in the row layout
// given by bnd_csr_row_ptr. Local columns are shifted by global_column_begin, and ghost columns
// are translated through l2g. The offsets must have been built from the counts of AMGBoundaryNnz
// for the same operands.
template <typename ValueType>
bool HostMatrixCSR<ValueType>::AMGExtractBoundary(int64_t                      global_column_begin,
                                                  const BaseVector<int>&       boundary,
                                                  const BaseVector<int64_t>&   l2g,
                                                  const BaseVector<bool>&      connections,
                                                  const BaseMatrix<ValueType>& ghost,
                                                  const BaseVector<int>&       bnd_csr_row_ptr,
                                                  BaseVector<int64_t>*         bnd_csr_col_ind) const
{
    const HostVector<int>* cast_bnd = dynamic_cast<const HostVector<int>*>(&boundary);
    velquin_assert(cast_bnd != NULL);
    const HostVector<int64_t>* cast_l2g = dynamic_cast<const HostVector<int64_t>*>(&l2g);
    velquin_assert(cast_l2g != NULL);
    const HostVector<bool>* cast_conn = dynamic_cast<const HostVector<bool>*>(&connections);
    velquin_assert(cast_conn != NULL);
    const HostMatrixCSR<ValueType>* cast_gst = dynamic_cast<const HostMatrixCSR<ValueType>*>(&ghost);
    velquin_assert(cast_gst != NULL);
    const HostVector<int>* cast_bnd_ptr = dynamic_cast<const HostVector<int>*>(&bnd_csr_row_ptr);
    velquin_assert(cast_bnd_ptr != NULL);
    HostVector<int64_t>* cast_bnd_col = dynamic_cast<HostVector<int64_t>*>(bnd_csr_col_ind);
    velquin_assert(cast_bnd_col != NULL);

    // the ghost row of every boundary row is read
    velquin_assert(cast_gst->nrow_ == this->nrow_);
    velquin_assert(cast_conn->size_ >= this->nnz_ + cast_gst->nnz_);
    // l2g is indexed by ghost column, so it needs one global number for each column of the ghost
    // matrix.
    velquin_assert(cast_l2g->size_ >= cast_gst->ncol_);
    // Row offsets have one entry more than there are rows, hence the strict comparison. It also
    // guards the next check, which reads the entry behind the last row.
    velquin_assert(cast_bnd_ptr->size_ > cast_bnd->size_);
    // The final offset is the total number of packed columns and must fit the output. An empty
    // boundary list skips the lookup and needs no room at all.
    velquin_assert(cast_bnd_col->size_ >= (cast_bnd->size_ > 0 ? cast_bnd_ptr->vec_[cast_bnd->size_] : 0));

    // Plain pointers are taken first because the two callbacks below capture them by reference and
    // run once per packed entry.
    int64_t*       out = cast_bnd_col->vec_;
    const int64_t* map = cast_l2g->vec_;
    // The walk hands over an output position p together with either a local column c or a ghost
    // column g. With global_column_begin = 100, local column 3 is stored as 103, while ghost
    // column 2 is stored as map[2]. The output size is passed along as the limit for p.
    amg_kernels::AmgRows<ValueType>(this->nrow_, this->nnz_, this->mat_)
        .walk_boundary(
            static_cast<int>(cast_bnd->size_),
            cast_bnd->vec_,
            cast_conn->vec_,
            amg_kernels::ghost_of(cast_gst->nrow_, cast_gst->nnz_, cast_gst->mat_),
            cast_bnd_ptr->vec_,
            cast_bnd_col->size_,
            [&](int p, int c) { out[p] = global_column_begin + c; },
            [&](int p, int g) { out[p] = map[g]; });

    return true;
}

// Packs the state and hash of the same neighbours whose global columns AMGExtractBoundary writes.
// Both use walk_boundary with the same offsets, so with equal boundary, connections and ghost
// operands, slot p of all three outputs describes one neighbour. A change to the walk order in one
// of them would break that pairing.
template <typename ValueType>
bool HostMatrixCSR<ValueType>::AMGExtractBoundaryState(const BaseVector<int>&       bnd_csr_row_ptr,
                                                       const BaseVector<bool>&      connections,
                                                       const BaseVector<int>&       max_state,
                                                       const BaseVector<int>&       hash,
                                                       BaseVector<int>*             bnd_max_state,
                                                       BaseVector<int>*             bnd_hash,
                                                       int64_t                      global_column_offset,
                                                       const BaseVector<int>&       boundary_index,
                                                       const BaseMatrix<ValueType>& gst) const
{
    (void)global_column_offset;

    velquin_assert(bnd_max_state != NULL);
    velquin_assert(bnd_hash != NULL);

    const HostVector<int>* cast_bnd_ptr = dynamic_cast<const HostVector<int>*>(&bnd_csr_row_ptr);
    velquin_assert(cast_bnd_ptr != NULL);
    const HostVector<bool>* cast_conn = dynamic_cast<const HostVector<bool>*>(&connections);
    velquin_assert(cast_conn != NULL);
    const HostVector<int>* cast_max_state = dynamic_cast<const HostVector<int>*>(&max_state);
    velquin_assert(cast_max_state != NULL);
    const HostVector<int>* cast_hash = dynamic_cast<const HostVector<int>*>(&hash);
    velquin_assert(cast_hash != NULL);
    const HostVector<int>* cast_bnd = dynamic_cast<const HostVector<int>*>(&boundary_index);
    velquin_assert(cast_bnd != NULL);
    const HostMatrixCSR<ValueType>* cast_gst = dynamic_cast<const HostMatrixCSR<ValueType>*>(&gst);
    velquin_assert(cast_gst != NULL);
    HostVector<int>* cast_bnd_state = dynamic_cast<HostVector<int>*>(bnd_max_state);
    velquin_assert(cast_bnd_state != NULL);
    HostVector<int>* cast_bnd_hash = dynamic_cast<HostVector<int>*>(bnd_hash);
    velquin_assert(cast_bnd_hash != NULL);

    const int64_t nodes  = this->nrow_ + cast_gst->ncol_;
    const int64_t packed = cast_bnd->size_ > 0 ? cast_bnd_ptr->vec_[cast_bnd->size_] : 0;
    velquin_assert(cast_gst->nrow_ == this->nrow_);
    velquin_assert(cast_conn->size_ >= this->nnz_ + cast_gst->nnz_);
    // State and hash cover local rows first and ghost columns behind them, so both need nrow_ plus
    // the ghost column count.
    velquin_assert(cast_max_state->size_ >= nodes);
    velquin_assert(cast_hash->size_ >= nodes);
    velquin_assert(cast_bnd_ptr->size_ > cast_bnd->size_);
    velquin_assert(cast_bnd_state->size_ >= packed);
    velquin_assert(cast_bnd_hash->size_ >= packed);

    // Local copies of the pointers and of nrow_ are what the callbacks capture, which keeps member
    // lookups out of the per-entry work.
    const int* ms    = cast_max_state->vec_;
    const int* h     = cast_hash->vec_;
    int*       out_s = cast_bnd_state->vec_;
    int*       out_h = cast_bnd_hash->vec_;
    const int  nrow  = this->nrow_;
    // For a local neighbour the column is used directly as an index. A ghost neighbour is looked
    // up behind the local rows: with nrow = 4, ghost column 1 reads index 5 of both arrays. The
    // limit is the smaller of the two output sizes because each position is written to both
    // outputs.
    amg_kernels::AmgRows<ValueType>(this->nrow_, this->nnz_, this->mat_)
        .walk_boundary(
            static_cast<int>(cast_bnd->size_),
            cast_bnd->vec_,
            cast_conn->vec_,
            amg_kernels::ghost_of(cast_gst->nrow_, cast_gst->nnz_, cast_gst->mat_),
            cast_bnd_ptr->vec_,
            std::min(cast_bnd_state->size_, cast_bnd_hash->size_),
            [&](int p, int c) {
                out_s[p] = ms[c];
                out_h[p] = h[c];
            },
            [&](int p, int g) {
                out_s[p] = ms[nrow + g];
                out_h[p] = h[nrow + g];
            });

    return true;
}

// Aggregation prolongations

template <typename ValueType>
bool HostMatrixCSR<ValueType>::AMGAggregation(const BaseVector<int>& aggregates,
                                              BaseMatrix<ValueType>* prolong) const
{
    // The unsmoothed local prolongation is delegated entirely to tentative_prolongation_, which
    // needs the aggregates alone and no connection flags.
    return this->tentative_prolongation_(aggregates, prolong);
}

// Differs from AMGAggregation in taking 64-bit aggregates, and is served by a separate member. No
// ghost operand is involved in either of them.
template <typename ValueType>
bool HostMatrixCSR<ValueType>::AMGUnsmoothedAggregation(const BaseVector<int64_t>& aggregates,
                                                        BaseMatrix<ValueType>* prolong) const
{
    return this->amg_unsmoothed_aggregation_(aggregates, prolong);
}

// Builds the smoothed prolongation of a local matrix in two passes over the same rows: the first
// fills the row offsets, the second writes columns and values into arrays sized from them. The
// result is assembled in a local structure and installed at the end, so prolong keeps its old
// contents until both passes are done.
template <typename ValueType>
bool HostMatrixCSR<ValueType>::AMGSmoothedAggregation(ValueType              relax,
                                                      const BaseVector<int>& aggregates,
                                                      const BaseVector<int>& connections,
                                                      BaseMatrix<ValueType>* prolong,
                                                      int                    lumping_strat) const
{
    velquin_assert(prolong != NULL);

    const HostVector<int>* cast_agg = dynamic_cast<const HostVector<int>*>(&aggregates);
    velquin_assert(cast_agg != NULL);
    const HostVector<int>* cast_conn = dynamic_cast<const HostVector<int>*>(&connections);
    velquin_assert(cast_conn != NULL);
    HostMatrixCSR<ValueType>* cast_prolong = dynamic_cast<HostMatrixCSR<ValueType>*>(prolong);
    velquin_assert(cast_prolong != NULL);

    velquin_assert(cast_agg->size_ >= this->nrow_);
    velquin_assert(cast_conn->size_ >= this->nnz_);
    // The prolongation is cleared before the new arrays are installed. If it were this matrix,
    // that would wipe the operator the method was called on.
    velquin_assert(prolong != this);

    const amg_kernels::AmgRows<ValueType> A(this->nrow_, this->nnz_, this->mat_);
    // The number of coarse columns is derived from the aggregate vector itself. It sizes the
    // marker and becomes the column count of the result, so both passes and the installed matrix
    // agree on it.
    const int     ncoarse = amg_kernels::aggregate_count(cast_agg->size_, cast_agg->vec_);
    HostWork<int> marker(ncoarse);

    // These arrays are deliberately not HostWork objects, because they have to survive the method
    // as the storage of the prolongation.
    MatrixCSR<ValueType, int, int> out{NULL, NULL, NULL};
    allocate_host(static_cast<int64_t>(this->nrow_) + 1, &out.row_offset);
    // The offsets are zeroed before counting, so the counting kernel starts from a defined array,
    // including the extra last element.
    set_to_zero_host(static_cast<int64_t>(this->nrow_) + 1, out.row_offset);
    amg_kernels::smoothed_count(A, cast_agg->vec_, cast_conn->vec_, ncoarse, marker.ptr,
                                out.row_offset);
    // After the count pass the last offset holds the total number of entries. It can be read only
    // now, which is why col and val are allocated between the two passes. Offsets {0, 2, 3, 6}
    // give 6 entries for 3 rows.
    const int64_t nnz = out.row_offset[this->nrow_];
    allocate_host(nnz, &out.col);
    allocate_host(nnz, &out.val);
    // The flags, aggregates and matrix must be those of the count pass, because the rows are
    // written into the space it reserved. relax and lumping_strat appear here alone, as they do
    // not take part in sizing.
    amg_kernels::smoothed_fill(A, cast_agg->vec_, cast_conn->vec_, relax, lumping_strat,
                               marker.ptr, out);

    cast_prolong->Clear();
    // The arrays are handed over by address and are not freed here afterwards, so the prolongation
    // is left holding them. It has one row per row of this matrix and one column per aggregate.
    cast_prolong->SetDataPtrCSR(&out.row_offset, &out.col, &out.val, nnz, this->nrow_, ncoarse);

    return true;
}

// Counting half of the distributed unsmoothed prolongation. It produces f2c, which
// AMGUnsmoothedAggregationProlongFill then takes as constant input, so this call comes first and
// both need the same aggregates, root nodes and ghost.
template <typename ValueType>
bool HostMatrixCSR<ValueType>::AMGUnsmoothedAggregationProlongNnz(
    int64_t global_column_begin, int64_t global_column_end, const BaseVector<int64_t>& aggregates,
    const BaseVector<int64_t>& aggregate_root_nodes, const BaseMatrix<ValueType>& ghost,
    BaseVector<int>* f2c, BaseMatrix<ValueType>* prolong_int,
    BaseMatrix<ValueType>* prolong_gst) const
{
    return this->amg_unsmoothed_aggregation_prolong_nnz_(global_column_begin, global_column_end,
                                                         aggregates, aggregate_root_nodes, ghost,
                                                         f2c, prolong_int, prolong_gst);
}

// Filling half, to be called after AMGUnsmoothedAggregationProlongNnz with the f2c that call
// wrote. In addition to the two prolongation blocks it produces global_ghost_col.
template <typename ValueType>
bool HostMatrixCSR<ValueType>::AMGUnsmoothedAggregationProlongFill(
    int64_t global_column_begin, int64_t global_column_end, const BaseVector<int64_t>& aggregates,
    const BaseVector<int64_t>& aggregate_root_nodes, const BaseVector<int>& f2c,
    const BaseMatrix<ValueType>& ghost, BaseMatrix<ValueType>* prolong_int,
    BaseMatrix<ValueType>* prolong_gst, BaseVector<int64_t>* global_ghost_col) const
{
    return this->amg_unsmoothed_aggregation_prolong_fill_(
        global_column_begin, global_column_end, aggregates, aggregate_root_nodes, f2c, ghost,
        prolong_int, prolong_gst, global_ghost_col);
}

// Counting half of the distributed smoothed prolongation. It writes f2c and the row counts of the
// interior block, and those of the ghost block if one is given. The two matrices then wait in a
// half-built state until AMGSmoothedAggregationProlongFill completes them.
template <typename ValueType>
bool HostMatrixCSR<ValueType>::AMGSmoothedAggregationProlongNnz(
    int64_t                      global_column_begin,
    int64_t                      global_column_end,
    const BaseVector<bool>&      connections,
    const BaseVector<int64_t>&   aggregates,
    const BaseVector<int64_t>&   aggregate_root_nodes,
    const BaseMatrix<ValueType>& ghost,
    BaseVector<int>*             f2c,
    BaseMatrix<ValueType>*       prolong_int,
    BaseMatrix<ValueType>*       prolong_gst) const
{
    const HostVector<bool>* cast_conn = dynamic_cast<const HostVector<bool>*>(&connections);
    velquin_assert(cast_conn != NULL);
    const HostVector<int64_t>* cast_agg = dynamic_cast<const HostVector<int64_t>*>(&aggregates);
    velquin_assert(cast_agg != NULL);
    const HostVector<int64_t>* cast_agg_nodes = dynamic_cast<const HostVector<int64_t>*>(&aggregate_root_nodes);
    velquin_assert(cast_agg_nodes != NULL);
    HostVector<int>* cast_f2c = dynamic_cast<HostVector<int>*>(f2c);
    velquin_assert(cast_f2c != NULL);
    HostMatrixCSR<ValueType>* cast_pi = dynamic_cast<HostMatrixCSR<ValueType>*>(prolong_int);
    velquin_assert(cast_pi != NULL);
    // These two casts are not checked right away, since either can be NULL in a local call: a
    // dynamic_cast of a null pointer yields NULL. The checks follow once it is known that the
    // ghost path is wanted.
    const HostMatrixCSR<ValueType>* cast_gst       = dynamic_cast<const HostMatrixCSR<ValueType>*>(&ghost);
    HostMatrixCSR<ValueType>*       cast_pg        = dynamic_cast<HostMatrixCSR<ValueType>*>(prolong_gst);

    // The choice between local and global is made by whether the caller passes a ghost
    // prolongation, not by the contents of ghost. In a local call the ghost matrix is replaced by
    // NULL below and its entries are never read.
    const bool global = prolong_gst != NULL;
    if(global)
    {
        velquin_assert(cast_gst != NULL);
        velquin_assert(cast_pg != NULL);
    }
    int longest = 0;
    // Checks the operand sizes shared with the filling half and returns the ghost view. longest is
    // set as a side effect and must be available before the work arrays are allocated.
    const amg_kernels::Ghost<ValueType> g = this->SmoothedProlongOperands_(
        cast_conn, cast_agg, cast_agg_nodes, cast_f2c, global ? cast_gst : NULL, &longest);
    // The owned column range may not be wider than the number of local rows, which is also the
    // length of the marker array.
    velquin_assert(global_column_end - global_column_begin <= this->nrow_);

    const amg_kernels::AmgRows<ValueType> A(this->nrow_, this->nnz_, this->mat_);
    // The object is const, but the arrays behind its pointers remain writable, and the kernel uses
    // them as scratch space through view().
    const SmoothedProlongWork<ValueType> work(this->nrow_, longest);

    // Gives the interior block its row offset array before the kernel receives a pointer to it.
    // The same must happen for the ghost block, which is touched only in a global call.
    cast_pi->prepare_counts_(this->nrow_);
    if(global)
    {
        cast_pg->prepare_counts_(this->nrow_);
    }

    // A NULL ghost offset pointer together with the empty ghost view selects counting of the
    // interior block alone. Columns, values, relax and the lumping strategy are not needed for
    // counting and are absent from the call.
    amg_kernels::smoothed_prolong_nnz(
        A, amg_kernels::OwnedRange{global_column_begin, global_column_end}, cast_conn->vec_,
        cast_agg->vec_, cast_agg_nodes->vec_, g, cast_f2c->vec_, cast_pi->mat_.row_offset,
        global ? cast_pg->mat_.row_offset : NULL, work.view());

    return true;
}

// Filling half of the distributed smoothed prolongation. It relies on the row counts left in
// prolong_int and prolong_gst and on the f2c written by AMGSmoothedAggregationProlongNnz.
// Connections, aggregates, root nodes, ghost and the column range should be the ones used there,
// since the rows go into space sized by those counts.
template <typename ValueType>
bool HostMatrixCSR<ValueType>::AMGSmoothedAggregationProlongFill(
    int64_t                      global_column_begin,
    int64_t                      global_column_end,
    int                          lumping_strat,
    ValueType                    relax,
    const BaseVector<bool>&      connections,
    const BaseVector<int64_t>&   aggregates,
    const BaseVector<int64_t>&   aggregate_root_nodes,
    const BaseVector<int64_t>&   l2g,
    const BaseVector<int>&       f2c,
    const BaseMatrix<ValueType>& ghost,
    BaseMatrix<ValueType>*       prolong_int,
    BaseMatrix<ValueType>*       prolong_gst,
    BaseVector<int64_t>*         global_ghost_col) const
{
    const HostVector<bool>* cast_conn = dynamic_cast<const HostVector<bool>*>(&connections);
    velquin_assert(cast_conn != NULL);
    const HostVector<int64_t>* cast_agg = dynamic_cast<const HostVector<int64_t>*>(&aggregates);
    velquin_assert(cast_agg != NULL);
    const HostVector<int64_t>* cast_agg_nodes = dynamic_cast<const HostVector<int64_t>*>(&aggregate_root_nodes);
    velquin_assert(cast_agg_nodes != NULL);
    // l2g is not read here, but must be a host vector
    const HostVector<int64_t>* cast_l2g = dynamic_cast<const HostVector<int64_t>*>(&l2g);
    velquin_assert(cast_l2g != NULL);
    const HostVector<int>* cast_f2c = dynamic_cast<const HostVector<int>*>(&f2c);
    velquin_assert(cast_f2c != NULL);
    HostMatrixCSR<ValueType>* cast_pi = dynamic_cast<HostMatrixCSR<ValueType>*>(prolong_int);
    velquin_assert(cast_pi != NULL);
    const HostMatrixCSR<ValueType>* cast_gst       = dynamic_cast<const HostMatrixCSR<ValueType>*>(&ghost);
    HostMatrixCSR<ValueType>*       cast_pg        = dynamic_cast<HostMatrixCSR<ValueType>*>(prolong_gst);
    HostVector<int64_t>*            cast_glo       = dynamic_cast<HostVector<int64_t>*>(global_ghost_col);

    const bool global = prolong_gst != NULL;
    // In a global call all three ghost operands are required. In a local call global_ghost_col may
    // be NULL, because it is neither resized nor passed on.
    if(global)
    {
        velquin_assert(cast_gst != NULL);
        velquin_assert(cast_pg != NULL);
        velquin_assert(cast_glo != NULL);
    }
    int longest = 0;
    const amg_kernels::Ghost<ValueType> g = this->SmoothedProlongOperands_(
        cast_conn, cast_agg, cast_agg_nodes, cast_f2c, global ? cast_gst : NULL, &longest);
    // Detects a matrix that has not been through the counting half: it must have the right number
    // of rows and an offset array already in place.
    velquin_assert(cast_pi->nrow_ == this->nrow_ && cast_pi->mat_.row_offset != NULL);

    const amg_kernels::AmgRows<ValueType> A(this->nrow_, this->nnz_, this->mat_);
    // The scratch arrays are allocated anew instead of being carried over from the counting half,
    // so nothing but the offsets and f2c links the two calls.
    const SmoothedProlongWork<ValueType> work(this->nrow_, longest);

    // f2c has nrow_ + 1 entries, and its last one is used as the number of coarse columns of the
    // interior block. This step must precede the filling kernel, which writes into the columns and
    // values of mat_.
    cast_pi->finish_counts_(cast_f2c->vec_[this->nrow_], false);
    if(global)
    {
        velquin_assert(cast_pg->nrow_ == this->nrow_ && cast_pg->mat_.row_offset != NULL);
        // The ghost block is completed with nrow_ as its first argument instead of a coarse count.
        // Its nnz_ is read just after this call, so the global column list cannot be sized any
        // earlier.
        cast_pg->finish_counts_(this->nrow_, false);
        cast_glo->Clear();
        cast_glo->Allocate(cast_pg->nnz_);
    }

    // The matrices are passed by address for the ghost block so that NULL can stand for a local
    // call. The list of global columns follows the same rule.
    amg_kernels::smoothed_prolong_fill(
        A, amg_kernels::OwnedRange{global_column_begin, global_column_end}, lumping_strat, relax,
        cast_conn->vec_, cast_agg->vec_, cast_agg_nodes->vec_, cast_f2c->vec_, g, cast_pi->mat_,
        global ? &cast_pg->mat_ : NULL, global ? cast_glo->vec_ : NULL, work.view());

    return true;
}

// Common checks for both halves of the smoothed prolongation, kept in one place so that the two
// calls accept exactly the same operands. A NULL cast_gst means a local call. Besides returning
// the ghost view, it reports through longest how many remote candidates a single row can have.
template <typename ValueType>
amg_kernels::Ghost<ValueType> HostMatrixCSR<ValueType>::SmoothedProlongOperands_(
    const HostVector<bool>* cast_conn, const HostVector<int64_t>* cast_agg,
    const HostVector<int64_t>* cast_agg_nodes, const HostVector<int>* cast_f2c,
    const HostMatrixCSR<ValueType>* cast_gst, int* longest) const
{
    const bool global = cast_gst != NULL;
    if(global)
    {
        velquin_assert(cast_gst->nrow_ == this->nrow_);
    }
    // Without a ghost part the extra lengths are zero, and the size checks below reduce to the
    // entries and rows of this matrix.
    const int64_t gst_nnz = global ? cast_gst->nnz_ : 0;
    const int64_t nodes = this->nrow_ + (global ? cast_gst->ncol_ : 0);
    velquin_assert(cast_conn->size_ >= this->nnz_ + gst_nnz);
    // Aggregates and root nodes are stored for the local rows first and for the ghost columns
    // behind them. With 8 rows and 3 ghost columns, both vectors need at least 11 entries.
    velquin_assert(cast_agg->size_ >= nodes);
    velquin_assert(cast_agg_nodes->size_ >= nodes);
    // The additional entry holds the coarse count that the filling half reads at index nrow_, so a
    // vector of exactly nrow_ entries is too short.
    velquin_assert(cast_f2c->size_ >= static_cast<int64_t>(this->nrow_) + 1);

    *longest = amg_kernels::AmgRows<ValueType>(this->nrow_, this->nnz_, this->mat_).max_row_nnz();
    // A local call returns here with longest set to the longest local row and with an empty ghost
    // view, before any member of cast_gst is used.
    if(!global)
    {
        return amg_kernels::Ghost<ValueType>{0, 0, NULL, NULL, NULL};
    }
    *longest += amg_kernels::AmgRows<ValueType>(cast_gst->nrow_, cast_gst->nnz_, cast_gst->mat_)
                    .max_row_nnz();
    // The longest local and longest ghost row need not belong to the same row, so their sum is an
    // upper bound. With maxima of 5 and 3, the work arrays get 8 slots even if no single row has
    // that many entries.
    return amg_kernels::ghost_of(cast_gst->nrow_, cast_gst->nnz_, cast_gst->mat_);
}

// Ruge-Stueben coarsening

template <typename ValueType>
bool HostMatrixCSR<ValueType>::RSCoarsening(float eps, BaseVector<int>* CFmap,
                                            BaseVector<bool>* S) const
{
    // Classical coarsening of a local matrix. CFmap gets one int per row and S one flag per stored
    // entry, which are the sizes CheckExtPIGhost_ demands when the two are passed on to the
    // extended+i methods without a ghost part.
    velquin_assert(CFmap != NULL);
    velquin_assert(S != NULL);

    HostVector<int>* cast_cf = dynamic_cast<HostVector<int>*>(CFmap);
    velquin_assert(cast_cf != NULL);
    HostVector<bool>* cast_S = dynamic_cast<HostVector<bool>*>(S);
    velquin_assert(cast_S != NULL);

    cast_cf->Clear();
    cast_cf->Allocate(this->nrow_);
    // Both outputs start from zero, so the kernel begins with no row classified and no entry
    // flagged by earlier contents.
    cast_cf->Zeros();
    cast_S->Clear();
    cast_S->Allocate(this->nnz_);
    cast_S->Zeros();

    // Widened before the addition, so the extra element cannot overflow an int.
    const int64_t n1 = static_cast<int64_t>(this->nrow_) + 1;
    // S_row_offset, ptr and cnt have nrow + 1 slots, lambda, i2n and n2i have one per row, and
    // S_col has room for as many entries as the matrix holds. All seven are scratch space that is
    // gone after the method returns.
    HostWork<int> S_row_offset(n1);
    HostWork<int> S_col(this->nnz_);
    HostWork<int> lambda(this->nrow_);
    HostWork<int> ptr(n1);
    HostWork<int> cnt(n1);
    HostWork<int> i2n(this->nrow_);
    HostWork<int> n2i(this->nrow_);

    // The work structure is filled by position with seven pointers of the same type, so a wrong
    // order would compile without complaint. It has to match the field order of RsCoarseningWork.
    amg_kernels::rs_coarsening(
        amg_kernels::AmgRows<ValueType>(this->nrow_, this->nnz_, this->mat_),
        eps,
        cast_cf->vec_,
        cast_S->vec_,
        amg_kernels::RsCoarseningWork{
            S_row_offset.ptr, S_col.ptr, lambda.ptr, ptr.ptr, cnt.ptr, i2n.ptr, n2i.ptr});

    return true;
}

// First of the separate steps of the distributed coarsening. It writes S and omega, which the
// steps below take as constant input, so it has to run before them. This wrapper only passes the
// arguments on.
template <typename ValueType>
bool HostMatrixCSR<ValueType>::RSPMISStrongInfluences(float eps, BaseVector<bool>* S,
                                                      BaseVector<float>* omega,
                                                      int64_t global_row_offset,
                                                      const BaseMatrix<ValueType>& ghost) const
{
    return this->rs_pmis_strong_influences_(eps, S, omega, global_row_offset, ghost);
}

// Updates CFmap in place and writes marked, which RSPMISCorrectCoarse then reads. The order of
// these two calls is therefore fixed.
template <typename ValueType>
bool HostMatrixCSR<ValueType>::RSPMISUnassignedToCoarse(BaseVector<int>* CFmap,
                                                        BaseVector<bool>* marked,
                                                        const BaseVector<float>& omega) const
{
    return this->rs_pmis_unassigned_to_coarse_(CFmap, marked, omega);
}

// Takes marked from RSPMISUnassignedToCoarse and S and omega from RSPMISStrongInfluences. CFmap is
// the sole operand it can change.
template <typename ValueType>
bool HostMatrixCSR<ValueType>::RSPMISCorrectCoarse(BaseVector<int>* CFmap,
                                                   const BaseVector<bool>& S,
                                                   const BaseVector<bool>& marked,
                                                   const BaseVector<float>& omega,
                                                   const BaseMatrix<ValueType>& ghost) const
{
    return this->rs_pmis_correct_coarse_(CFmap, S, marked, omega, ghost);
}

// Works on CFmap in place and needs neither omega nor marked, just the strength flags and the
// ghost structure.
template <typename ValueType>
bool HostMatrixCSR<ValueType>::RSPMISCoarseEdgesToFine(BaseVector<int>* CFmap,
                                                       const BaseVector<bool>& S,
                                                       const BaseMatrix<ValueType>& ghost) const
{
    return this->rs_pmis_coarse_edges_to_fine_(CFmap, S, ghost);
}

// The answer is stored in undecided, and the value returned is the status of the call. A loop that
// tests the return value instead of undecided would not notice remaining work.
template <typename ValueType>
bool HostMatrixCSR<ValueType>::RSPMISCheckUndecided(bool& undecided,
                                                    const BaseVector<int>& CFmap) const
{
    return this->rs_pmis_check_undecided_(undecided, CFmap);
}

// Interpolation truncation

template <typename ValueType>
bool HostMatrixCSR<ValueType>::RSInterpolationTruncation(float trunc_factor, int max_elmts)
{
    // Not const, unlike the interpolation builders around it: the matrix being truncated is this
    // one, so it is meant to be called on a prolongation and not on the operator.
    return this->rs_interpolation_truncation_(trunc_factor, max_elmts);
}

// Direct interpolation

template <typename ValueType>
bool HostMatrixCSR<ValueType>::RSDirectProlongNnz(
    const BaseVector<int>& CFmap, const BaseVector<bool>& S, const BaseMatrix<ValueType>& ghost,
    BaseVector<ValueType>* Amin, BaseVector<ValueType>* Amax, BaseVector<int>* f2c,
    BaseMatrix<ValueType>* prolong_int, BaseMatrix<ValueType>* prolong_gst) const
{
    // Counting half of direct interpolation. Amin, Amax and f2c are outputs here and constant
    // inputs of RSDirectProlongFill, so the caller must keep them between the two calls.
    return this->rs_direct_prolong_nnz_(CFmap, S, ghost, Amin, Amax, f2c, prolong_int, prolong_gst);
}

// Filling half of direct interpolation, to be called after RSDirectProlongNnz with its f2c, Amin
// and Amax. The l2g map is required here but not for counting, as is the output list of global
// ghost columns.
template <typename ValueType>
bool HostMatrixCSR<ValueType>::RSDirectProlongFill(
    const BaseVector<int64_t>& l2g, const BaseVector<int>& f2c, const BaseVector<int>& CFmap,
    const BaseVector<bool>& S, const BaseMatrix<ValueType>& ghost,
    const BaseVector<ValueType>& Amin, const BaseVector<ValueType>& Amax,
    BaseMatrix<ValueType>* prolong_int, BaseMatrix<ValueType>* prolong_gst,
    BaseVector<int64_t>* global_ghost_col) const
{
    return this->rs_direct_prolong_fill_(l2g, f2c, CFmap, S, ghost, Amin, Amax, prolong_int,
                                         prolong_gst, global_ghost_col);
}

// Matrix-product extended interpolation

template <typename ValueType>
bool HostMatrixCSR<ValueType>::RSMMExtPISplit(const BaseVector<int>& CFmap,
                                              const BaseVector<bool>& S, BaseVector<int>* f2c,
                                              BaseVector<int>* f2f, BaseMatrix<ValueType>* A_FF,
                                              BaseMatrix<ValueType>* A_FC) const
{
    // Start of the matrix-product route: it produces the two index maps and the blocks A_FF and
    // A_FC. The scaling and assembly methods below take those maps as constant input.
    return this->rs_mm_ext_pi_split_(CFmap, S, f2c, f2f, A_FF, A_FC);
}

// Changes A_FF alone; A_FC is constant here. It is an alternative to RSMMExtPEScale and not a step
// before it, as both work on the blocks produced by the split.
template <typename ValueType>
bool HostMatrixCSR<ValueType>::RSMMExtPIScale(const BaseVector<int>& CFmap,
                                              const BaseVector<int>& f2f,
                                              const BaseMatrix<ValueType>& A_FC,
                                              BaseMatrix<ValueType>* A_FF) const
{
    return this->rs_mm_ext_pi_scale_(CFmap, f2f, A_FC, A_FF);
}

// Unlike RSMMExtPIScale, this variant takes A_FC as a writable matrix as well, so a caller must
// not count on that block being unchanged afterwards.
template <typename ValueType>
bool HostMatrixCSR<ValueType>::RSMMExtPEScale(const BaseVector<int>& CFmap,
                                              const BaseVector<int>& f2f,
                                              BaseMatrix<ValueType>* A_FC,
                                              BaseMatrix<ValueType>* A_FF) const
{
    return this->rs_mm_ext_pe_scale_(CFmap, f2f, A_FC, A_FF);
}

// Final step of the matrix-product route. It combines W with the maps f2c and f2f from
// RSMMExtPISplit, so CFmap has to be the one the split was called with.
template <typename ValueType>
bool HostMatrixCSR<ValueType>::RSMMExtPIAssembleP(const BaseVector<int>& CFmap,
                                                  const BaseVector<int>& f2c,
                                                  const BaseVector<int>& f2f,
                                                  const BaseMatrix<ValueType>& W,
                                                  BaseMatrix<ValueType>* prolong) const
{
    return this->rs_mm_ext_pi_assemble_p_(CFmap, f2c, f2f, W, prolong);
}

// Pairwise aggregation

// The visit list of a pass in the given ordering; false for an ordering it
// cannot serve.
template <typename ValueType>
bool HostMatrixCSR<ValueType>::PairwiseVisitList_(int ordering, int* visit) const
{
    // The conversion to unsigned folds both range checks into one: a negative ordering becomes a
    // very large number and is refused together with values above 5. Ordering -1, for instance,
    // turns into 4294967295 with a 32-bit int.
    if(static_cast<unsigned int>(ordering) > 5)
    {
        return false;
    }
    // Ordering 0 needs no permutation vector. The NULL tells the kernel to build the list from the
    // row count alone, so no ordering is computed.
    if(ordering == 0)
    {
        return amg_kernels::pairwise_visit_list(this->nrow_, NULL, visit);
    }

    // The remaining orderings are computed by methods that fill a permutation vector. size and
    // size_colors exist because two of those methods have to return them; their values are not
    // used here.
    HostVector<int> perm(this->local_backend_);
    int             size = 0;
    int*            size_colors = NULL;
    switch(ordering)
    {
    case 1:
        this->ConnectivityOrder(&perm);
        break;
    case 2:
        this->CMK(&perm);
        break;
    case 3:
        this->RCMK(&perm);
        break;
    case 4:
        this->MaximalIndependentSet(size, &perm);
        break;
    // Reached for ordering 5 alone, since the range check at the top has excluded everything else.
    default:
        this->MultiColoring(size, &size_colors, &perm);
        // The colouring returns an array of colour sizes next to the permutation. It is not needed
        // for the visit list and is released here, as nothing else would do so.
        free_host(&size_colors);
        break;
    }
    // The visit list is built from one permutation entry per row, so an ordering that yields any
    // other length is refused before perm.vec_ is read.
    if(perm.size_ != this->nrow_)
    {
        return false;
    }
    return amg_kernels::pairwise_visit_list(this->nrow_, perm.vec_, visit);
}

// Turns the ghost operand of the pairwise methods into a kernel view. Here the presence of entries
// decides, not the number of rows: a ghost matrix with rows but no entries is treated like no
// ghost at all, and its row count is then not compared. The view points into mat, so mat must
// outlive its use.
template <typename ValueType>
amg_kernels::Ghost<ValueType>
HostMatrixCSR<ValueType>::PairwiseGhost_(const BaseMatrix<ValueType>& mat) const
{
    const HostMatrixCSR<ValueType>* cast_mat = dynamic_cast<const HostMatrixCSR<ValueType>*>(&mat);
    velquin_assert(cast_mat != NULL);
    const bool global = cast_mat->nnz_ > 0;
    velquin_assert(!global || cast_mat->nrow_ == this->nrow_);
    return global ? amg_kernels::ghost_of(cast_mat->nrow_, cast_mat->nnz_, cast_mat->mat_)
                  : amg_kernels::Ghost<ValueType>{0, 0, NULL, NULL, NULL};
}

template <typename ValueType>
bool HostMatrixCSR<ValueType>::InitialPairwiseAggregation(ValueType        beta,
                                                          int&             nc,
                                                          BaseVector<int>* G,
                                                          int&             Gsize,
                                                          int**            rG,
                                                          int&             rGsize,
                                                          int              ordering) const
{
    // The local version passes a freshly constructed matrix, which has no entries, so
    // PairwiseGhost_ gives an empty view. Both versions thereby share one implementation.
    HostMatrixCSR<ValueType> none(this->local_backend_);
    return this->InitialPairwiseAggregation(none, beta, nc, G, Gsize, rG, rGsize, ordering);
}

// First pairwise pass. It marks the rows that are dominant enough to stay out, pairs up the
// others, and returns the coarse count in nc. rG is allocated here with host memory and passes to
// the caller, and FurtherPairwiseAggregation later expects it in that form and replaces it.
template <typename ValueType>
bool HostMatrixCSR<ValueType>::InitialPairwiseAggregation(const BaseMatrix<ValueType>& mat,
                                                          ValueType                    beta,
                                                          int&                         nc,
                                                          BaseVector<int>*             G,
                                                          int&                         Gsize,
                                                          int**                        rG,
                                                          int&                         rGsize,
                                                          int ordering) const
{
    velquin_assert(G != NULL);

    HostVector<int>* cast_G = dynamic_cast<HostVector<int>*>(G);
    velquin_assert(cast_G != NULL);
    const amg_kernels::Ghost<ValueType> g = this->PairwiseGhost_(mat);
    velquin_assert(rG != NULL);

    // one entry per row; anything else is refused before any change
    if(cast_G->size_ != this->nrow_)
    {
        return false;
    }
    // The visit list is built before any output is changed. An unsupported ordering therefore
    // returns false with G, nc, Gsize, rG and rGsize as they were, and the scratch array is
    // released automatically.
    HostWork<int> visit(this->nrow_);
    if(!this->PairwiseVisitList_(ordering, visit.ptr))
    {
        return false;
    }

    const amg_kernels::AmgRows<ValueType> A(this->nrow_, this->nnz_, this->mat_);
    // Writes into G and also returns a count, which is needed for sizing rG. It must therefore run
    // before the allocation and before the pairing kernel, which continues with the same G.
    const int dominant = amg_kernels::pairwise_dominance(A, g, cast_G->vec_);

    // Aggregates of the first pass have at most two members, and there can be no more of them than
    // rows that were not set aside. With 10 rows and 3 dominant ones, rGsize is 7 and the table
    // has 2 * 7 = 14 slots.
    Gsize  = 2;
    rGsize = this->nrow_ - dominant;
    const int64_t members = static_cast<int64_t>(Gsize) * rGsize;
    *rG = NULL;
    // The pointer was reset just before, so whatever rG referred to earlier is dropped and not
    // freed. The caller must not pass in an array it still has to release.
    allocate_host(members, rG);
    // An entry of -1 marks an unused slot, as no row has that number. An aggregate with a single
    // member keeps -1 in its second slot.
    std::fill(*rG, *rG + members, -1);

    // rGsize is an upper limit used for the layout of rG, while nc is the number of aggregates
    // actually formed. The two can differ, so rGsize must be kept for reading the table later.
    nc = amg_kernels::pairwise_initial(A, g, beta, visit.ptr, cast_G->vec_, *rG, rGsize);

    return true;
}

template <typename ValueType>
bool HostMatrixCSR<ValueType>::FurtherPairwiseAggregation(ValueType        beta,
                                                          int&             nc,
                                                          BaseVector<int>* G,
                                                          int&             Gsize,
                                                          int**            rG,
                                                          int&             rGsize,
                                                          int              ordering) const
{
    // As in the first pass, an empty matrix stands for an absent ghost part and the work is left
    // to the general version below.
    HostMatrixCSR<ValueType> none(this->local_backend_);
    return this->FurtherPairwiseAggregation(none, beta, nc, G, Gsize, rG, rGsize, ordering);
}

// Merges the aggregates of the previous pass in pairs. It is called on the coarse matrix, whereas
// G and rG still describe the rows of the original one. For that reason G is passed with its own
// length and is not required to match nrow_, as it is in the first pass.
template <typename ValueType>
bool HostMatrixCSR<ValueType>::FurtherPairwiseAggregation(const BaseMatrix<ValueType>& mat,
                                                          ValueType                    beta,
                                                          int&                         nc,
                                                          BaseVector<int>*             G,
                                                          int&                         Gsize,
                                                          int**                        rG,
                                                          int&                         rGsize,
                                                          int ordering) const
{
    velquin_assert(G != NULL);

    HostVector<int>* cast_G = dynamic_cast<HostVector<int>*>(G);
    velquin_assert(cast_G != NULL);
    const amg_kernels::Ghost<ValueType> g = this->PairwiseGhost_(mat);
    // The table of the previous pass is read and then replaced, so it has to exist. This is the
    // reverse of the first pass, which ignores the incoming pointer.
    velquin_assert(rG != NULL && *rG != NULL);
    // the rows of this matrix are the aggregates of the previous pass
    velquin_assert(this->nrow_ <= rGsize);

    // As in the first pass, the ordering is settled before anything is modified, so a false return
    // leaves the previous table and all counts usable.
    HostWork<int> visit(this->nrow_);
    if(!this->PairwiseVisitList_(ordering, visit.ptr))
    {
        return false;
    }

    // The old width is kept under another name because Gsize is updated at the end, while the
    // kernel still needs the old value to read the old table.
    const int     half    = Gsize;
    // Joining two aggregates doubles the possible number of members, and there is one column of
    // the table per row of this matrix. With half = 2 and 4 rows, the new table has 4 * 4 = 16
    // slots. The multiplication by the row count is done in 64 bits.
    const int64_t members = static_cast<int64_t>(2 * half) * this->nrow_;
    int*          rG_new  = NULL;
    allocate_host(members, &rG_new);
    std::fill(rG_new, rG_new + members, -1);
    HostWork<int> U(this->nrow_);
    // The kernel relies on U starting at zero, and HostWork does not promise that, so it is
    // cleared explicitly.
    set_to_zero_host(this->nrow_, U.ptr);

    // Reads the old table with its old dimensions half and rGsize, and writes the new one. Both
    // must exist at the same time, so the old one cannot be reused for the output.
    nc = amg_kernels::pairwise_further(amg_kernels::AmgRows<ValueType>(this->nrow_, this->nnz_, this->mat_),
                                       g, beta, visit.ptr, cast_G->size_, cast_G->vec_, half, *rG,
                                       rGsize, rG_new, U.ptr);

    // Released only now, after the kernel has finished reading it. The new table, Gsize and rGsize
    // are then set together, because the table can be read correctly only with matching
    // dimensions.
    free_host(rG);
    *rG    = rG_new;
    Gsize  = 2 * half;
    rGsize = this->nrow_;

    return true;
}

// Forms the coarse matrix for aggregates given by G and rG. The number of entries is not known in
// advance, so the kernel writes into arrays large enough for the fine matrix, and the used part is
// then copied into arrays of the exact size.
template <typename ValueType>
bool HostMatrixCSR<ValueType>::CoarsenOperator(BaseMatrix<ValueType>* Ac,
                                               int                    nrow,
                                               int                    ncol,
                                               const BaseVector<int>& G,
                                               int                    Gsize,
                                               const int*             rG,
                                               int                    rGsize) const
{
    velquin_assert(Ac != NULL);

    HostMatrixCSR<ValueType>* cast_Ac = dynamic_cast<HostMatrixCSR<ValueType>*>(Ac);
    velquin_assert(cast_Ac != NULL);
    const HostVector<int>* cast_G = dynamic_cast<const HostVector<int>*>(&G);
    velquin_assert(cast_G != NULL);

    // The result is cleared before the coarsening starts reading, so using this matrix as its own
    // result would destroy the input.
    velquin_assert(Ac != this);
    // A coarse row is looked up in rG, which has rGsize places per member position, so more coarse
    // rows than that cannot be served.
    velquin_assert(nrow >= 0 && ncol >= 0 && nrow <= rGsize);
    // G is needed for the columns of the fine entries and not just for its rows, hence the
    // comparison with ncol_.
    velquin_assert(cast_G->size_ >= this->ncol_);

    cast_Ac->Clear();

    // The fine entry count serves as the capacity and is also passed to the kernel as its limit.
    const int64_t nnz_bound = this->nnz_;
    MatrixCSR<ValueType, int, int> big{NULL, NULL, NULL};
    allocate_host(static_cast<int64_t>(nrow) + 1, &big.row_offset);
    allocate_host(nnz_bound, &big.col);
    allocate_host(nnz_bound, &big.val);
    // The scratch arrays are shared between uses by row and by column, so they take the larger of
    // the two dimensions. For a block with 5 coarse rows and 8 coarse columns, each has 8 slots.
    const int     width = std::max(nrow, ncol);
    HostWork<int> reverse_col(width);
    HostWork<int> Gl(width);
    HostWork<int> erase(width);
    // Only Gl has to start from zero; the other two arrays are handed to the kernel as allocated.
    set_to_zero_host(width, Gl.ptr);

    const int64_t nnz = amg_kernels::pairwise_coarsen(
        amg_kernels::AmgRows<ValueType>(this->nrow_, this->nnz_, this->mat_), nrow, ncol,
        cast_G->vec_, Gsize, rG, rGsize, nnz_bound, big.row_offset, big.col, big.val,
        reverse_col.ptr, Gl.ptr, erase.ptr);

    // The exact arrays are allocated after the kernel has returned the true count. For a fine
    // matrix with 1000 entries and a coarse one with 300, the 700 surplus slots of each large
    // array are given back instead of staying with the result.
    int*       col = NULL;
    ValueType* val = NULL;
    allocate_host(nnz, &col);
    allocate_host(nnz, &val);
    copy_h2h(nnz, big.col, col);
    copy_h2h(nnz, big.val, val);
    free_host(&big.col);
    free_host(&big.val);

    cast_Ac->Clear();
    // big.row_offset had the right length from the start and is installed directly, unlike the
    // columns and values, which are the shortened copies.
    cast_Ac->SetDataPtrCSR(&big.row_offset, &col, &val, nnz, nrow, ncol);

    return true;
}

// Extended+i interpolation

template <typename ValueType> struct HostMatrixCSR<ValueType>::ExtPIOperands_
{
    // The operands as the kernels expect them. In a local call this is an empty ghost with NULL
    // arrays, and in a counting call the three ext pointers are NULL as well.
    amg_kernels::ExtPIGhost<ValueType> view;
    // The ghost prolongation, or NULL in a local call. The callers test this field to tell the two
    // paths apart.
    HostMatrixCSR<ValueType>*          pg;
    // Set in the filling pass of a global call and NULL otherwise, so a counting pass must not use
    // it.
    HostVector<int64_t>*               glo;
    // An upper bound on the remote points of a pass, used to size R and Rval in ExtPIPassWork. It
    // is zero in a local call.
    int64_t                            remote;
};

// Counts what RSExtPIExtractBoundary packs for each boundary row. Both run the same walk, so
// counts and columns agree if they get the same boundary, CFmap, S and ghost.
template <typename ValueType>
bool HostMatrixCSR<ValueType>::RSExtPIBoundaryNnz(const BaseVector<int>&       boundary,
                                                  const BaseVector<int>&       CFmap,
                                                  const BaseVector<bool>&      S,
                                                  const BaseMatrix<ValueType>& ghost,
                                                  BaseVector<int>*             row_nnz) const
{
    const HostVector<int>* cast_bnd = dynamic_cast<const HostVector<int>*>(&boundary);
    velquin_assert(cast_bnd != NULL);
    const HostVector<int>* cast_cf = dynamic_cast<const HostVector<int>*>(&CFmap);
    velquin_assert(cast_cf != NULL);
    const HostVector<bool>* cast_S = dynamic_cast<const HostVector<bool>*>(&S);
    velquin_assert(cast_S != NULL);
    const HostMatrixCSR<ValueType>* cast_gst = dynamic_cast<const HostMatrixCSR<ValueType>*>(&ghost);
    velquin_assert(cast_gst != NULL);
    HostVector<int>* cast_nnz = dynamic_cast<HostVector<int>*>(row_nnz);
    velquin_assert(cast_nnz != NULL);

    velquin_assert(cast_nnz->size_ >= cast_bnd->size_);
    this->CheckExtPIGhost_(cast_cf->size_, cast_S->size_, cast_gst->nrow_, cast_gst->ncol_,
                           cast_gst->nnz_);

    int* count = cast_nnz->vec_;
    // The walk calls back once per column, and the callbacks do nothing but increment, so the
    // counters have to be zero first. A row for which no callback occurs then correctly keeps the
    // count 0.
    std::fill(count, count + cast_bnd->size_, 0);
    // Local and ghost columns are counted alike, as both take one slot in the packed row. The
    // index b is the position in the boundary list, not the row number.
    amg_kernels::extpi_walk_boundary(
        amg_kernels::AmgRows<ValueType>(this->nrow_, this->nnz_, this->mat_),
        static_cast<int>(cast_bnd->size_), cast_bnd->vec_, cast_cf->vec_, cast_S->vec_,
        amg_kernels::ghost_of(cast_gst->nrow_, cast_gst->nnz_, cast_gst->mat_),
        [&](int b, int) { ++count[b]; }, [&](int b, int) { ++count[b]; });

    return true;
}

// Packs the global column numbers of the boundary rows for the extended+i scheme. In contrast to
// AMGExtractBoundary, the walk supplies no output position, just the boundary index b, so the
// position is tracked here.
template <typename ValueType>
bool HostMatrixCSR<ValueType>::RSExtPIExtractBoundary(int64_t global_column_begin,
                                                      const BaseVector<int>&       boundary,
                                                      const BaseVector<int64_t>&   l2g,
                                                      const BaseVector<int>&       CFmap,
                                                      const BaseVector<bool>&      S,
                                                      const BaseMatrix<ValueType>& ghost,
                                                      const BaseVector<int>&       bnd_csr_row_ptr,
                                                      BaseVector<int64_t>* bnd_csr_col_ind) const
{
    const HostVector<int>* cast_bnd = dynamic_cast<const HostVector<int>*>(&boundary);
    velquin_assert(cast_bnd != NULL);
    const HostVector<int64_t>* cast_l2g = dynamic_cast<const HostVector<int64_t>*>(&l2g);
    velquin_assert(cast_l2g != NULL);
    const HostVector<int>* cast_cf = dynamic_cast<const HostVector<int>*>(&CFmap);
    velquin_assert(cast_cf != NULL);
    const HostVector<bool>* cast_S = dynamic_cast<const HostVector<bool>*>(&S);
    velquin_assert(cast_S != NULL);
    const HostMatrixCSR<ValueType>* cast_gst = dynamic_cast<const HostMatrixCSR<ValueType>*>(&ghost);
    velquin_assert(cast_gst != NULL);
    const HostVector<int>* cast_ptr = dynamic_cast<const HostVector<int>*>(&bnd_csr_row_ptr);
    velquin_assert(cast_ptr != NULL);
    HostVector<int64_t>* cast_col = dynamic_cast<HostVector<int64_t>*>(bnd_csr_col_ind);
    velquin_assert(cast_col != NULL);

    this->CheckExtPIGhost_(cast_cf->size_, cast_S->size_, cast_gst->nrow_, cast_gst->ncol_,
                           cast_gst->nnz_);
    // l2g is read for ghost columns alone, so its length does not matter if the ghost matrix has
    // no rows.
    velquin_assert(cast_gst->nrow_ == 0 || cast_l2g->size_ >= cast_gst->ncol_);
    velquin_assert(cast_ptr->size_ > cast_bnd->size_);
    // the packed lists must end inside the output and at the next row's offset
    const int*    ptr = cast_ptr->vec_;
    int64_t*      out = cast_col->vec_;
    const int64_t* map = cast_l2g->vec_;
    // Shared by both callbacks, so local and ghost columns of a row are packed one after the other
    // in the order in which the walk reports them.
    int           next = 0;
    // At the first column of a row, max moves next up to the start of that row, and later it has
    // no effect. With ptr = {0, 2, 5}, the columns of b = 0 go to 0 and 1, those of b = 1 to 2, 3
    // and 4, and a fourth one would fail the check 5 < 5. Because next never moves back, the walk
    // must report the rows in increasing b.
    amg_kernels::extpi_walk_boundary(
        amg_kernels::AmgRows<ValueType>(this->nrow_, this->nnz_, this->mat_),
        static_cast<int>(cast_bnd->size_), cast_bnd->vec_, cast_cf->vec_, cast_S->vec_,
        amg_kernels::ghost_of(cast_gst->nrow_, cast_gst->nnz_, cast_gst->mat_),
        [&](int b, int c) {
            next = std::max(next, ptr[b]);
            velquin_assert(next < ptr[b + 1] && next < cast_col->size_);
            out[next++] = global_column_begin + c;
        },
        [&](int b, int g) {
            next = std::max(next, ptr[b]);
            velquin_assert(next < ptr[b + 1] && next < cast_col->size_);
            out[next++] = map[g];
        });

    return true;
}

// The ghost part of an extended+i call: the rows of this matrix, and flags
// and map entries for it.
template <typename ValueType>
void HostMatrixCSR<ValueType>::CheckExtPIGhost_(int64_t cf_size, int64_t S_size, int gst_nrow,
                                                int gst_ncol, int64_t gst_nnz) const
{
    // A ghost matrix without rows means there is no ghost part, and its other dimensions are then
    // ignored. Otherwise CFmap must continue behind the local rows with one entry per ghost
    // column, and S behind the local entries with one flag per ghost entry. With 6 rows and 2
    // ghost columns, CFmap needs 8 entries.
    const bool global = gst_nrow > 0;
    velquin_assert(!global || gst_nrow == this->nrow_);
    velquin_assert(cf_size >= this->nrow_ + (global ? gst_ncol : 0));
    velquin_assert(S_size >= this->nnz_ + (global ? gst_nnz : 0));
}

// Counting half of extended+i interpolation. It numbers the coarse points in f2c and leaves row
// counts in prolong_int and, in a global call, in prolong_gst. Passing NULL for prolong_gst
// selects the local path, in which l2g, ghost and the bnd arrays are not looked at.
template <typename ValueType>
bool HostMatrixCSR<ValueType>::RSExtPIProlongNnz(int64_t                      global_column_begin,
                                                 int64_t                      global_column_end,
                                                 bool                         FF1,
                                                 const BaseVector<int64_t>&   l2g,
                                                 const BaseVector<int>&       CFmap,
                                                 const BaseVector<bool>&      S,
                                                 const BaseMatrix<ValueType>& ghost,
                                                 const BaseVector<int>&       bnd_csr_row_ptr,
                                                 const BaseVector<int64_t>&   bnd_csr_col_ind,
                                                 BaseVector<int>*             f2c,
                                                 BaseMatrix<ValueType>*       prolong_int,
                                                 BaseMatrix<ValueType>*       prolong_gst) const
{
    const HostVector<int>* cast_cf = dynamic_cast<const HostVector<int>*>(&CFmap);
    velquin_assert(cast_cf != NULL);
    const HostVector<bool>* cast_S = dynamic_cast<const HostVector<bool>*>(&S);
    velquin_assert(cast_S != NULL);
    HostVector<int>* cast_f2c = dynamic_cast<HostVector<int>*>(f2c);
    velquin_assert(cast_f2c != NULL);
    HostMatrixCSR<ValueType>* cast_pi = dynamic_cast<HostMatrixCSR<ValueType>*>(prolong_int);
    velquin_assert(cast_pi != NULL);

    velquin_assert(cast_f2c->size_ >= static_cast<int64_t>(this->nrow_) + 1);

    // The NULLs in place of the ext arrays tell the helper that this is a counting pass. The
    // received values are not needed to determine the structure.
    const ExtPIOperands_ ops = this->ExtPIGhostOperands_(cast_cf->size_, cast_S->size_, l2g, ghost,
                                                         bnd_csr_row_ptr, bnd_csr_col_ind, NULL,
                                                         NULL, NULL, prolong_gst, NULL);

    cast_pi->prepare_counts_(this->nrow_);
    if(ops.pg != NULL)
    {
        ops.pg->prepare_counts_(this->nrow_);
    }

    // The last argument is false, so the oc arrays are allocated with no room and appear as NULL
    // in the view.
    const ExtPIPassWork<ValueType> work(this->nrow_, this->nnz_, ops.remote, false);
    amg_kernels::extpi_nnz(amg_kernels::AmgRows<ValueType>(this->nrow_, this->nnz_, this->mat_),
                           amg_kernels::OwnedRange{global_column_begin, global_column_end}, FF1,
                           cast_cf->vec_, cast_S->vec_, ops.view, cast_f2c->vec_,
                           cast_pi->mat_.row_offset,
                           ops.pg != NULL ? ops.pg->mat_.row_offset : NULL, work.view());

    return true;
}

// Filling half of extended+i interpolation. It continues from the row counts and the f2c that
// RSExtPIProlongNnz left behind, so CFmap, S, FF1 and the ghost operands should be the same as in
// that call. The ext arrays bring the received matrix rows with their values, which the counting
// half does without.
template <typename ValueType>
bool HostMatrixCSR<ValueType>::RSExtPIProlongFill(int64_t                      global_column_begin,
                                                  int64_t                      global_column_end,
                                                  bool                         FF1,
                                                  const BaseVector<int64_t>&   l2g,
                                                  const BaseVector<int>&       f2c,
                                                  const BaseVector<int>&       CFmap,
                                                  const BaseVector<bool>&      S,
                                                  const BaseMatrix<ValueType>& ghost,
                                                  const BaseVector<int>&       bnd_csr_row_ptr,
                                                  const BaseVector<int64_t>&   bnd_csr_col_ind,
                                                  const BaseVector<int>&       ext_csr_row_ptr,
                                                  const BaseVector<int64_t>&   ext_csr_col_ind,
                                                  const BaseVector<ValueType>& ext_csr_val,
                                                  BaseMatrix<ValueType>*       prolong_int,
                                                  BaseMatrix<ValueType>*       prolong_gst,
                                                  BaseVector<int64_t>*         global_ghost_col) const
{
    const HostVector<int>* cast_f2c = dynamic_cast<const HostVector<int>*>(&f2c);
    velquin_assert(cast_f2c != NULL);
    const HostVector<int>* cast_cf = dynamic_cast<const HostVector<int>*>(&CFmap);
    velquin_assert(cast_cf != NULL);
    const HostVector<bool>* cast_S = dynamic_cast<const HostVector<bool>*>(&S);
    velquin_assert(cast_S != NULL);
    HostMatrixCSR<ValueType>* cast_pi = dynamic_cast<HostMatrixCSR<ValueType>*>(prolong_int);
    velquin_assert(cast_pi != NULL);

    velquin_assert(cast_f2c->size_ >= static_cast<int64_t>(this->nrow_) + 1);
    // Confirms that the counting half has run on this matrix before its offsets are used.
    velquin_assert(cast_pi->nrow_ == this->nrow_ && cast_pi->mat_.row_offset != NULL);

    const ExtPIOperands_ ops = this->ExtPIGhostOperands_(
        cast_cf->size_, cast_S->size_, l2g, ghost, bnd_csr_row_ptr, bnd_csr_col_ind,
        &ext_csr_row_ptr, &ext_csr_col_ind, &ext_csr_val, prolong_gst, global_ghost_col);

    // The last entry of f2c supplies the number of coarse columns. Columns and values of the
    // interior block are needed by the kernel below, so this comes before it.
    cast_pi->finish_counts_(cast_f2c->vec_[this->nrow_], true);
    if(ops.pg != NULL)
    {
        velquin_assert(ops.pg->nrow_ == this->nrow_ && ops.pg->mat_.row_offset != NULL);
        ops.pg->finish_counts_(this->nrow_, true);
        ops.glo->Clear();
        // nnz_ of the ghost block is used after finish_counts_ has been called on it, which gives
        // one global column number per ghost entry.
        ops.glo->Allocate(ops.pg->nnz_);
    }

    // The diagonal is taken out once into an array by row, so the kernel need not search for it in
    // the rows it visits.
    HostWork<ValueType> diag(this->nrow_);
    csr_kernels::extract_diagonal(this->nrow_, this->mat_, diag.ptr);

    // A filling pass needs the oc arrays as well, so this object is larger than the one of the
    // counting pass by about nrow + nnz ints.
    const ExtPIPassWork<ValueType> work(this->nrow_, this->nnz_, ops.remote, true);
    amg_kernels::extpi_fill(amg_kernels::AmgRows<ValueType>(this->nrow_, this->nnz_, this->mat_),
                            amg_kernels::OwnedRange{global_column_begin, global_column_end}, FF1,
                            cast_f2c->vec_, cast_cf->vec_, cast_S->vec_, ops.view, diag.ptr,
                            cast_pi->mat_, ops.pg != NULL ? &ops.pg->mat_ : NULL,
                            ops.pg != NULL ? ops.glo->vec_ : NULL, work.view());

    return true;
}

// Both passes in one: the coarse numbering depends on the C/F map alone, so
// each fine row is built once and appended. The entries get room for those
// of this matrix and one per row (more than the prolongations of the usual
// hierarchies hold), handed back past the last entry, and twice as much when
// a row would not fit.
template <typename ValueType>
bool HostMatrixCSR<ValueType>::RSExtPIProlong(bool                    FF1,
                                              const BaseVector<int>&  CFmap,
                                              const BaseVector<bool>& S,
                                              BaseMatrix<ValueType>*  prolong) const
{
    const HostVector<int>* cast_cf = dynamic_cast<const HostVector<int>*>(&CFmap);
    velquin_assert(cast_cf != NULL);
    const HostVector<bool>* cast_S = dynamic_cast<const HostVector<bool>*>(&S);
    velquin_assert(cast_S != NULL);
    HostMatrixCSR<ValueType>* cast_pi = dynamic_cast<HostMatrixCSR<ValueType>*>(prolong);
    velquin_assert(cast_pi != NULL);
    // The rows of this matrix are read until the last row has been appended, and the result is
    // installed in prolong, so the two have to be different objects.
    velquin_assert(cast_pi != this);
    // Zeros for the ghost dimensions reduce the check to one C/F entry per row and one flag per
    // stored entry.
    this->CheckExtPIGhost_(cast_cf->size_, cast_S->size_, 0, 0, 0);

    const int     n     = this->nrow_;
    const int64_t limit = std::numeric_limits<int>::max();
    HostWork<int> f2c(static_cast<int64_t>(n) + 1);
    // Numbering the coarse points first is what makes the single pass possible: a row can write
    // its final column numbers at once, even for coarse points in rows that come later.
    amg_kernels::extpi_coarse_numbering(n, cast_cf->vec_, f2c.ptr);

    HostWork<ValueType> diag(n);
    csr_kernels::extract_diagonal(n, this->mat_, diag.ptr);
    // There are no remote points here, so the remote size is 0, and the filling arrays are needed
    // because values are computed in this pass.
    const ExtPIPassWork<ValueType> work(n, this->nnz_, 0, true);

    // The appended rows; a row that would pass the 32-bit offsets stops
    // them.
    using Record = typename HostMatrixCSR<ValueType>::NewRecord_;
    // Receives the finished rows from extpi_rows. Being local to a member function, it may use
    // private members of the matrix such as local_backend_. end is both the number of entries
    // written so far and the position of the next one.
    struct Sink
    {
        const HostMatrixCSR<ValueType>& A;
        const int*                      f2c;
        amg_kernels::ExtPIWork<ValueType> w;
        Record&                         out;
        int64_t                         end;

        // Called before each row is written, because it may have to move the arrays to larger
        // ones. The pointers in out.mat are therefore read again after it and never kept across a
        // call.
        bool fits(int k)
        {
            return this->out.reserve(this->A.local_backend_, this->end, this->end + k);
        }
        // A coarse row is a single 1 in the column of its own coarse number. If end is 5 and row 3
        // is coarse, entry 5 gets column f2c[3], end becomes 6, and row_offset[4] is set to 6.
        bool coarse(int i)
        {
            if(!this->fits(1))
            {
                return false;
            }
            this->out.mat.col[this->end] = this->f2c[i];
            this->out.mat.val[this->end] = static_cast<ValueType>(1);
            ++this->end;
            this->out.mat.row_offset[i + 1] = static_cast<int>(this->end);
            return true;
        }
        // A fine row has nL entries taken from the work arrays and multiplied by scale. Room is
        // ensured for the whole row before any of it is written, so a refusal leaves no partial
        // row counted in end. The unnamed argument is the part of the interface that has no use
        // without a ghost block.
        bool fine(int i, int nL, int, ValueType scale)
        {
            if(!this->fits(nL))
            {
                return false;
            }
            amg_kernels::extpi_put_row(this->f2c, this->w, nL, scale, this->out.mat.col + this->end,
                                       this->out.mat.val + this->end);
            this->end += nL;
            // The narrowing is covered by fits(), which refuses rows that would take the count
            // beyond the 32-bit offsets.
            this->out.mat.row_offset[i + 1] = static_cast<int>(this->end);
            return true;
        }
    };

    Record out(n);
    // The first guess is capped at the largest int, since the offsets cannot address more entries
    // anyway. With 1000 entries and 200 rows, room is made for 1200.
    out.make_room(std::min(this->nnz_ + n, limit));
    // Holds out by reference, so the rows end up in the record that is installed below. The work
    // view is copied and is passed to the kernel again as sink.w, so that both work on the same
    // arrays.
    Sink sink{*this, f2c.ptr, work.view(), out, 0};
    const amg_kernels::ExtPIGhost<ValueType> no_ghost{
        amg_kernels::Ghost<ValueType>{0, 0, NULL, NULL, NULL}, NULL, NULL, NULL, NULL, NULL, NULL};
    // A false result means that the sink refused a row. The method then returns without having
    // touched prolong, since installing the record is the one step that changes it.
    if(!amg_kernels::extpi_rows(amg_kernels::AmgRows<ValueType>(n, this->nnz_, this->mat_),
                                amg_kernels::OwnedRange{0, this->ncol_}, FF1, cast_cf->vec_,
                                cast_S->vec_, no_ghost, diag.ptr, sink.w, sink))
    {
        return false;
    }

    // sink.end is the true entry count, which may be below the reserved room, and f2c.ptr[n]
    // supplies the number of coarse columns.
    out.install(cast_pi, sink.end, n, f2c.ptr[n]);
    return true;
}

// The ghost operands of the global path (a given ghost prolongation),
// checked; the local path reads none of them.
template <typename ValueType>
typename HostMatrixCSR<ValueType>::ExtPIOperands_ HostMatrixCSR<ValueType>::ExtPIGhostOperands_(
    int64_t                      cf_size,
    int64_t                      S_size,
    const BaseVector<int64_t>&   l2g,
    const BaseMatrix<ValueType>& ghost,
    const BaseVector<int>&       bnd_csr_row_ptr,
    const BaseVector<int64_t>&   bnd_csr_col_ind,
    const BaseVector<int>*       ext_csr_row_ptr,
    const BaseVector<int64_t>*   ext_csr_col_ind,
    const BaseVector<ValueType>* ext_csr_val,
    BaseMatrix<ValueType>*       prolong_gst,
    BaseVector<int64_t>*         global_ghost_col) const
{
    // Filled with the values of a local call first, so that the early return below yields a
    // complete result in which all pointers are NULL and no remote points are expected.
    ExtPIOperands_ ops;
    ops.view = amg_kernels::ExtPIGhost<ValueType>{
        amg_kernels::Ghost<ValueType>{0, 0, NULL, NULL, NULL}, NULL, NULL, NULL, NULL, NULL, NULL};
    ops.pg     = NULL;
    ops.glo    = NULL;
    ops.remote = 0;
    // These two conditions apply to both paths. The longer lengths needed with a ghost part are
    // checked further down, once the ghost matrix is known to be a host matrix.
    velquin_assert(cf_size >= this->nrow_);
    velquin_assert(S_size >= this->nnz_);
    if(prolong_gst == NULL)
    {
        return ops;
    }

    const HostVector<int64_t>* cast_l2g = dynamic_cast<const HostVector<int64_t>*>(&l2g);
    velquin_assert(cast_l2g != NULL);
    const HostMatrixCSR<ValueType>* cast_gst = dynamic_cast<const HostMatrixCSR<ValueType>*>(&ghost);
    velquin_assert(cast_gst != NULL);
    const HostVector<int>* cast_ptr = dynamic_cast<const HostVector<int>*>(&bnd_csr_row_ptr);
    velquin_assert(cast_ptr != NULL);
    const HostVector<int64_t>* cast_col = dynamic_cast<const HostVector<int64_t>*>(&bnd_csr_col_ind);
    velquin_assert(cast_col != NULL);

    // The pass is recognised by the row pointer of the received matrix: given means filling, NULL
    // means counting. The other two ext arguments and global_ghost_col are looked at in the
    // filling case alone.
    const bool fill = ext_csr_row_ptr != NULL;
    const HostVector<int>*       cast_ext_ptr = NULL;
    const HostVector<int64_t>*   cast_ext_col = NULL;
    const HostVector<ValueType>* cast_ext_val = NULL;
    if(fill)
    {
        cast_ext_ptr = dynamic_cast<const HostVector<int>*>(ext_csr_row_ptr);
        cast_ext_col = dynamic_cast<const HostVector<int64_t>*>(ext_csr_col_ind);
        cast_ext_val = dynamic_cast<const HostVector<ValueType>*>(ext_csr_val);
        velquin_assert(cast_ext_ptr != NULL);
        velquin_assert(cast_ext_col != NULL);
        velquin_assert(cast_ext_val != NULL);
    }
    HostMatrixCSR<ValueType>* cast_pg = dynamic_cast<HostMatrixCSR<ValueType>*>(prolong_gst);
    velquin_assert(cast_pg != NULL);
    if(fill)
    {
        HostVector<int64_t>* cast_glo = dynamic_cast<HostVector<int64_t>*>(global_ghost_col);
        velquin_assert(cast_glo != NULL);
        ops.glo = cast_glo;
    }

    // the received structures cover every ghost column
    this->CheckExtPIGhost_(cf_size, S_size, cast_gst->nrow_, cast_gst->ncol_, cast_gst->nnz_);
    velquin_assert(cast_gst->nrow_ == this->nrow_);
    velquin_assert(cast_l2g->size_ >= cast_gst->ncol_);
    // The received rows are indexed by ghost column, so the offsets need one entry more than there
    // are ghost columns. That also makes the lookup of the last offset in the next check valid.
    velquin_assert(cast_ptr->size_ > cast_gst->ncol_);
    velquin_assert(cast_ptr->vec_[cast_gst->ncol_] <= cast_col->size_);
    if(fill)
    {
        // The received matrix rows follow the same layout as the received coarse lists, with one
        // row per ghost column. Columns and values share positions, so their lengths must agree.
        velquin_assert(cast_ext_ptr->size_ > cast_gst->ncol_);
        velquin_assert(cast_ext_ptr->vec_[cast_gst->ncol_] <= cast_ext_col->size_);
        velquin_assert(cast_ext_col->size_ == cast_ext_val->size_);
    }

    // The order of the fields is that of ExtPIGhost and has to be kept. The pointers belong to the
    // operand vectors, which must stay unchanged while the view is in use.
    ops.view = amg_kernels::ExtPIGhost<ValueType>{
        amg_kernels::ghost_of(cast_gst->nrow_, cast_gst->nnz_, cast_gst->mat_),
        cast_l2g->vec_,
        cast_ptr->vec_,
        cast_col->vec_,
        fill ? cast_ext_ptr->vec_ : NULL,
        fill ? cast_ext_col->vec_ : NULL,
        fill ? cast_ext_val->vec_ : NULL};
    ops.pg     = cast_pg;
    // A remote point is either a ghost column or one of the received columns, so their sum bounds
    // how many can occur. With 3 ghost columns and 7 received ones, 10 slots are provided, even if
    // some of them name the same point.
    ops.remote = cast_gst->ncol_ + cast_col->size_;

    return ops;
}

// Renumbering of distributed blocks

template <typename ValueType>
bool HostMatrixCSR<ValueType>::CombineAndRenumber(int                        ncol,
                                                  int64_t                    ext_nnz,
                                                  int64_t                    col_begin,
                                                  int64_t                    col_end,
                                                  const BaseVector<int64_t>& l2g,
                                                  const BaseVector<int64_t>& ext,
                                                  BaseVector<int>*           merged,
                                                  BaseVector<int64_t>*       mapping,
                                                  BaseVector<int>*           local_col) const
{
    // Merges the ghost columns of this matrix with the columns of ext_nnz received entries into
    // one local numbering. mapping gets the distinct global columns, merged the new number for
    // each of the combined keys, and local_col the local column of each received entry. Received
    // columns inside the range from col_begin to col_end are the owned ones.
    velquin_assert(merged != NULL);
    velquin_assert(mapping != NULL);
    velquin_assert(local_col != NULL);

    const HostVector<int64_t>* cast_l2g = dynamic_cast<const HostVector<int64_t>*>(&l2g);
    velquin_assert(cast_l2g != NULL);
    const HostVector<int64_t>* cast_ext = dynamic_cast<const HostVector<int64_t>*>(&ext);
    velquin_assert(cast_ext != NULL);
    HostVector<int>* cast_cmb = dynamic_cast<HostVector<int>*>(merged);
    velquin_assert(cast_cmb != NULL);
    HostVector<int64_t>* cast_map = dynamic_cast<HostVector<int64_t>*>(mapping);
    velquin_assert(cast_map != NULL);
    HostVector<int>* cast_col = dynamic_cast<HostVector<int>*>(local_col);
    velquin_assert(cast_col != NULL);

    // The positions and the new numbers are stored as int in merged and local_col, so the combined
    // count must stay below the largest int.
    velquin_assert(this->nnz_ + ext_nnz < std::numeric_limits<int>::max());
    velquin_assert(ext_nnz >= 0 && cast_ext->size_ >= ext_nnz);
    velquin_assert(cast_col->size_ >= ext_nnz);
    // A matrix without entries has no columns to translate, and the map may then be empty.
    velquin_assert(this->nnz_ == 0 || cast_l2g->size_ >= this->ncol_);

    const amg_kernels::AmgRows<ValueType> A(this->nrow_, this->nnz_, this->mat_);
    const amg_kernels::OwnedRange         range{col_begin, col_end};
    // Sized for the case in which all local and all received entries contribute a key. The kernel
    // returns how many really did, and just the first n are used afterwards.
    HostWork<int64_t>                     gcols(this->nnz_ + ext_nnz);
    const int64_t n = amg_kernels::combined_columns(A, cast_l2g->vec_, ext_nnz, cast_ext->vec_,
                                                    range, gcols.ptr);
    if(n > 0)
    {
        cast_cmb->Clear();
        cast_map->Clear();
        // Both outputs get n slots, since it is not known before ranking how many of the keys are
        // equal. For merged this is also the final length, as it has one number per key.
        cast_cmb->Allocate(n);
        cast_map->Allocate(n);
        // Scratch space for the ranking, needed in this block alone and released at its end.
        HostWork<int> perm(n);
        // only the distinct columns count; the array keeps its allocation
        cast_map->size_ = amg_kernels::rank_keys(n, gcols.ptr, perm.ptr, cast_cmb->vec_, cast_map->vec_);
    }
    // Runs after the ranking because it reads the new numbers from merged. nnz_ is passed along so
    // that the kernel can find where the received part follows that of this matrix.
    amg_kernels::received_local_columns(ncol, this->nnz_, ext_nnz, cast_ext->vec_, range,
                                        cast_cmb->vec_, cast_col->vec_);

    return true;
}

// Splits this matrix into two matrices with the same rows, using one pass to count and one to
// fill. As in the smoothed prolongation, the totals of the count pass size the column and value
// arrays.
template <typename ValueType>
bool HostMatrixCSR<ValueType>::SplitInteriorGhost(BaseMatrix<ValueType>* interior,
                                                  BaseMatrix<ValueType>* ghost) const
{
    velquin_assert(interior != NULL);
    velquin_assert(ghost != NULL);
    // Two separate results are installed below, and with a single object the second would replace
    // the first.
    velquin_assert(interior != ghost);

    HostMatrixCSR<ValueType>* cast_int = dynamic_cast<HostMatrixCSR<ValueType>*>(interior);
    velquin_assert(cast_int != NULL);
    HostMatrixCSR<ValueType>* cast_gst = dynamic_cast<HostMatrixCSR<ValueType>*>(ghost);
    velquin_assert(cast_gst != NULL);

    // Both results are cleared before the rows are read, so neither may be the matrix that is
    // being split.
    velquin_assert(interior != this && ghost != this);

    cast_int->Clear();
    cast_gst->Clear();

    const amg_kernels::AmgRows<ValueType> A(this->nrow_, this->nnz_, this->mat_);
    MatrixCSR<ValueType, int, int> I{NULL, NULL, NULL};
    MatrixCSR<ValueType, int, int> G{NULL, NULL, NULL};
    allocate_host(static_cast<int64_t>(this->nrow_) + 1, &I.row_offset);
    allocate_host(static_cast<int64_t>(this->nrow_) + 1, &G.row_offset);
    amg_kernels::split_count(A, I.row_offset, G.row_offset);
    // The last offset of each part is its entry count. If the rows contribute 2, 3 and 1 entries
    // to the interior, its offsets are {0, 2, 5, 6} and 6 slots are allocated.
    const int64_t nnz_int = I.row_offset[this->nrow_];
    const int64_t nnz_gst = G.row_offset[this->nrow_];
    allocate_host(nnz_int, &I.col);
    allocate_host(nnz_int, &I.val);
    allocate_host(nnz_gst, &G.col);
    allocate_host(nnz_gst, &G.val);
    amg_kernels::split_fill(A, I, G);

    // The arrays are handed over by address and not released here. Both parts are installed with
    // nrow_ as their column count as well as their row count.
    cast_int->SetDataPtrCSR(&I.row_offset, &I.col, &I.val, nnz_int, this->nrow_, this->nrow_);
    cast_gst->SetDataPtrCSR(&G.row_offset, &G.col, &G.val, nnz_gst, this->nrow_, this->nrow_);

    return true;
}

// Replaces the columns of this matrix in place by compact local numbers and reduces ncol_ to the
// number of distinct global columns. column_indices must list the global column of each entry in
// the order in which the entries are stored.
template <typename ValueType>
bool HostMatrixCSR<ValueType>::RenumberGlobalToLocal(const BaseVector<int64_t>& column_indices)
{
    // Without entries there is nothing to number. Returning before the cast also means that
    // column_indices is not inspected, and ncol_ keeps its value.
    if(this->nnz_ == 0)
    {
        return true;
    }

    const HostVector<int64_t>* cast_col = dynamic_cast<const HostVector<int64_t>*>(&column_indices);
    velquin_assert(cast_col != NULL);

    // An exact match is required, as each key belongs to the entry at the same position.
    velquin_assert(cast_col->size_ == this->nnz_);

    HostWork<int> perm(this->nnz_);
    // The old contents of col are overwritten and not used as keys. For the keys {40, 7, 40}, the
    // first and third entry get the same local column and ncol_ becomes 2. The NULL means that the
    // list of distinct columns is not wanted, in contrast to CombineAndRenumber.
    this->ncol_ = amg_kernels::rank_keys(this->nnz_, cast_col->vec_, perm.ptr, this->mat_.col, NULL);

    return true;
}

// The template bodies are visible in this source file alone, so the members used from elsewhere
// must be instantiated here. A new method or a changed signature has to be repeated in this list,
// otherwise it fails to compile or to link. PairwiseVisitList_ and CheckExtPIGhost_ are listed
// too, while helpers such as AggregationOperands_ are instantiated through their callers.
#define VELQUIN_INSTANTIATE(T)                                                                       \
    template bool HostMatrixCSR<T>::AMGConnect(T, BaseVector<int>*) const;                          \
    template bool HostMatrixCSR<T>::AMGAggregate(const BaseVector<int>&, BaseVector<int>*) const;   \
    template bool HostMatrixCSR<T>::AMGGreedyAggregate(                                              \
        const BaseVector<bool>&, BaseVector<int64_t>*, BaseVector<int64_t>*) const;                  \
    template bool HostMatrixCSR<T>::AMGComputeStrongConnections(                                     \
        T, const BaseVector<T>&, const BaseVector<int64_t>&, BaseVector<bool>*,                      \
        const BaseMatrix<T>&) const;                                                                 \
    template bool HostMatrixCSR<T>::AMGPMISAggregate(const BaseVector<int>&, BaseVector<int>*)     \
        const;                                                                                       \
    template bool HostMatrixCSR<T>::AMGPMISInitializeState(                                          \
        int64_t, const BaseVector<bool>&, BaseVector<int>*, BaseVector<int>*, const BaseMatrix<T>&) \
        const;                                                                                       \
    template bool HostMatrixCSR<T>::AMGPMISFindMaxNeighbourNode(                                     \
        int64_t, int64_t, bool&, const BaseVector<bool>&, const BaseVector<int>&,                    \
        const BaseVector<int>&, const BaseVector<int64_t>&, const BaseVector<int>&,                  \
        const BaseVector<int64_t>&,                                                                  \
        const BaseVector<int>&, const BaseVector<int>&, BaseVector<int>*, BaseVector<int64_t>*,      \
        const BaseMatrix<T>&) const;                                                                 \
    template bool HostMatrixCSR<T>::AMGPMISInitializeAggregateGlobalIndices(                         \
        int64_t, const BaseVector<int64_t>&, BaseVector<int64_t>*) const;                            \
    template bool HostMatrixCSR<T>::AMGPMISAddUnassignedNodesToAggregations(                         \
        int64_t, const BaseVector<bool>&, const BaseVector<int>&, const BaseVector<int64_t>&,        \
        BaseVector<int>*, BaseVector<int64_t>*, BaseVector<int64_t>*, const BaseMatrix<T>&) const;   \
    template bool HostMatrixCSR<T>::AMGBoundaryNnz(const BaseVector<int>&, const BaseVector<bool>&, \
                                                   const BaseMatrix<T>&, BaseVector<int>*) const;    \
    template bool HostMatrixCSR<T>::AMGExtractBoundary(                                              \
        int64_t, const BaseVector<int>&, const BaseVector<int64_t>&, const BaseVector<bool>&,        \
        const BaseMatrix<T>&, const BaseVector<int>&, BaseVector<int64_t>*) const;                   \
    template bool HostMatrixCSR<T>::AMGExtractBoundaryState(                                         \
        const BaseVector<int>&, const BaseVector<bool>&, const BaseVector<int>&,                     \
        const BaseVector<int>&, BaseVector<int>*, BaseVector<int>*, int64_t,                         \
        const BaseVector<int>&, const BaseMatrix<T>&) const;                                         \
    template bool HostMatrixCSR<T>::AMGAggregation(const BaseVector<int>&, BaseMatrix<T>*) const;   \
    template bool HostMatrixCSR<T>::AMGUnsmoothedAggregation(const BaseVector<int64_t>&,             \
                                                             BaseMatrix<T>*) const;                  \
    template bool HostMatrixCSR<T>::AMGSmoothedAggregation(                                          \
        T, const BaseVector<int>&, const BaseVector<int>&, BaseMatrix<T>*, int) const;               \
    template bool HostMatrixCSR<T>::AMGUnsmoothedAggregationProlongNnz(                              \
        int64_t, int64_t, const BaseVector<int64_t>&, const BaseVector<int64_t>&,                    \
        const BaseMatrix<T>&, BaseVector<int>*, BaseMatrix<T>*, BaseMatrix<T>*) const;               \
    template bool HostMatrixCSR<T>::AMGUnsmoothedAggregationProlongFill(                             \
        int64_t, int64_t, const BaseVector<int64_t>&, const BaseVector<int64_t>&,                    \
        const BaseVector<int>&, const BaseMatrix<T>&, BaseMatrix<T>*, BaseMatrix<T>*,                \
        BaseVector<int64_t>*) const;                                                                 \
    template bool HostMatrixCSR<T>::AMGSmoothedAggregationProlongNnz(                                \
        int64_t, int64_t, const BaseVector<bool>&, const BaseVector<int64_t>&,                       \
        const BaseVector<int64_t>&, const BaseMatrix<T>&, BaseVector<int>*, BaseMatrix<T>*,          \
        BaseMatrix<T>*) const;                                                                       \
    template bool HostMatrixCSR<T>::AMGSmoothedAggregationProlongFill(                               \
        int64_t, int64_t, int, T, const BaseVector<bool>&, const BaseVector<int64_t>&,               \
        const BaseVector<int64_t>&, const BaseVector<int64_t>&, const BaseVector<int>&,              \
        const BaseMatrix<T>&, BaseMatrix<T>*, BaseMatrix<T>*, BaseVector<int64_t>*) const;           \
    template bool HostMatrixCSR<T>::RSCoarsening(float, BaseVector<int>*, BaseVector<bool>*) const; \
    template bool HostMatrixCSR<T>::RSPMISStrongInfluences(                                          \
        float, BaseVector<bool>*, BaseVector<float>*, int64_t, const BaseMatrix<T>&) const;          \
    template bool HostMatrixCSR<T>::RSPMISUnassignedToCoarse(                                        \
        BaseVector<int>*, BaseVector<bool>*, const BaseVector<float>&) const;                        \
    template bool HostMatrixCSR<T>::RSPMISCorrectCoarse(BaseVector<int>*, const BaseVector<bool>&, \
                                                        const BaseVector<bool>&,                     \
                                                        const BaseVector<float>&,                    \
                                                        const BaseMatrix<T>&) const;                 \
    template bool HostMatrixCSR<T>::RSPMISCoarseEdgesToFine(                                         \
        BaseVector<int>*, const BaseVector<bool>&, const BaseMatrix<T>&) const;                      \
    template bool HostMatrixCSR<T>::RSPMISCheckUndecided(bool&, const BaseVector<int>&) const;       \
    template bool HostMatrixCSR<T>::RSInterpolationTruncation(float, int);                           \
    template bool HostMatrixCSR<T>::RSDirectProlongNnz(                                              \
        const BaseVector<int>&, const BaseVector<bool>&, const BaseMatrix<T>&, BaseVector<T>*,       \
        BaseVector<T>*, BaseVector<int>*, BaseMatrix<T>*, BaseMatrix<T>*) const;                     \
    template bool HostMatrixCSR<T>::RSDirectProlongFill(                                             \
        const BaseVector<int64_t>&, const BaseVector<int>&, const BaseVector<int>&,                  \
        const BaseVector<bool>&, const BaseMatrix<T>&, const BaseVector<T>&, const BaseVector<T>&,   \
        BaseMatrix<T>*, BaseMatrix<T>*, BaseVector<int64_t>*) const;                                 \
    template bool HostMatrixCSR<T>::RSMMExtPISplit(const BaseVector<int>&, const BaseVector<bool>&, \
                                                   BaseVector<int>*, BaseVector<int>*,             \
                                                   BaseMatrix<T>*, BaseMatrix<T>*) const;          \
    template bool HostMatrixCSR<T>::RSMMExtPIScale(const BaseVector<int>&, const BaseVector<int>&,  \
                                                   const BaseMatrix<T>&, BaseMatrix<T>*) const;    \
    template bool HostMatrixCSR<T>::RSMMExtPEScale(const BaseVector<int>&, const BaseVector<int>&,  \
                                                   BaseMatrix<T>*, BaseMatrix<T>*) const;          \
    template bool HostMatrixCSR<T>::RSMMExtPIAssembleP(const BaseVector<int>&,                       \
                                                       const BaseVector<int>&,                       \
                                                       const BaseVector<int>&,                       \
                                                       const BaseMatrix<T>&, BaseMatrix<T>*) const;  \
    template bool HostMatrixCSR<T>::PairwiseVisitList_(int, int*) const;                            \
    template bool HostMatrixCSR<T>::InitialPairwiseAggregation(T, int&, BaseVector<int>*, int&,      \
                                                               int**, int&, int) const;             \
    template bool HostMatrixCSR<T>::InitialPairwiseAggregation(                                      \
        const BaseMatrix<T>&, T, int&, BaseVector<int>*, int&, int**, int&, int) const;              \
    template bool HostMatrixCSR<T>::FurtherPairwiseAggregation(T, int&, BaseVector<int>*, int&,      \
                                                               int**, int&, int) const;             \
    template bool HostMatrixCSR<T>::FurtherPairwiseAggregation(                                      \
        const BaseMatrix<T>&, T, int&, BaseVector<int>*, int&, int**, int&, int) const;              \
    template bool HostMatrixCSR<T>::CoarsenOperator(BaseMatrix<T>*, int, int, const BaseVector<int>&, \
                                                    int, const int*, int) const;                    \
    template bool HostMatrixCSR<T>::RSExtPIBoundaryNnz(const BaseVector<int>&, const BaseVector<int>&, \
                                                       const BaseVector<bool>&, const BaseMatrix<T>&,  \
                                                       BaseVector<int>*) const;                        \
    template bool HostMatrixCSR<T>::RSExtPIExtractBoundary(                                          \
        int64_t, const BaseVector<int>&, const BaseVector<int64_t>&, const BaseVector<int>&,         \
        const BaseVector<bool>&, const BaseMatrix<T>&, const BaseVector<int>&,                       \
        BaseVector<int64_t>*) const;                                                                 \
    template bool HostMatrixCSR<T>::RSExtPIProlongNnz(                                               \
        int64_t, int64_t, bool, const BaseVector<int64_t>&, const BaseVector<int>&,                  \
        const BaseVector<bool>&, const BaseMatrix<T>&, const BaseVector<int>&,                       \
        const BaseVector<int64_t>&, BaseVector<int>*, BaseMatrix<T>*, BaseMatrix<T>*) const;         \
    template bool HostMatrixCSR<T>::RSExtPIProlongFill(                                              \
        int64_t, int64_t, bool, const BaseVector<int64_t>&, const BaseVector<int>&,                  \
        const BaseVector<int>&, const BaseVector<bool>&, const BaseMatrix<T>&,                       \
        const BaseVector<int>&, const BaseVector<int64_t>&, const BaseVector<int>&,                  \
        const BaseVector<int64_t>&, const BaseVector<T>&, BaseMatrix<T>*, BaseMatrix<T>*,            \
        BaseVector<int64_t>*) const;                                                                 \
    template bool HostMatrixCSR<T>::RSExtPIProlong(bool, const BaseVector<int>&,                     \
                                                   const BaseVector<bool>&, BaseMatrix<T>*) const;  \
    template void HostMatrixCSR<T>::CheckExtPIGhost_(int64_t, int64_t, int, int, int64_t) const;     \
    template bool HostMatrixCSR<T>::CombineAndRenumber(int, int64_t, int64_t, int64_t,              \
                                                       const BaseVector<int64_t>&,                   \
                                                       const BaseVector<int64_t>&, BaseVector<int>*, \
                                                       BaseVector<int64_t>*, BaseVector<int>*) const; \
    template bool HostMatrixCSR<T>::SplitInteriorGhost(BaseMatrix<T>*, BaseMatrix<T>*) const;       \
    template bool HostMatrixCSR<T>::RenumberGlobalToLocal(const BaseVector<int64_t>&);

// Expands the list above for the value types named by the macro. It has to come after all
// definitions, because an explicit instantiation needs the body of the member to be known.
VELQUIN_FOR_FLOAT_TYPES(VELQUIN_INSTANTIATE)
#undef VELQUIN_INSTANTIATE
} // namespace velquin
