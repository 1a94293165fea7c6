// The multigrid building blocks of LocalMatrix. A local matrix calls the
// backend's distributed kernels as the one-process case: the column range
// [0, N), empty ghost and boundary operands on its own side, no ghost outputs.
#include "base/base_matrix.hpp"
#include "base/base_vector.hpp"
#include "base/host/host_matrix_csr.hpp"
#include "base/host/host_vector.hpp"
#include "base/local_matrix.hpp"
#include "base/local_matrix_fallback.hpp"
#include "base/local_vector.hpp"
#include "utils/def.hpp"
#include "utils/log.hpp"
#include "utils/math_functions.hpp"
#include "utils/types.hpp"

#include <complex>
#include <cstdint>

namespace velquin
{
// Helpers

template <typename ValueType>
const LocalMatrix<ValueType>& LocalMatrix<ValueType>::csr_form_(LocalMatrix<ValueType>* clone) const
{
    // The result may refer to the caller's clone, so clone has to live as long as the reference is
    // used. A matrix already in CSR is returned as it is, and clone then stays untouched; this
    // spares a full copy in the common case. Any other format is copied first and the copy
    // converted, because the method is const and must not change the caller's format.
    if(this->matrix_->GetMatFormat() == CSR)
    {
        return *this;
    }

    clone->CloneFrom(*this);
    clone->ConvertTo(CSR, 1);

    return *clone;
}

// Puts an output matrix in CSR without converting its old entries: a target in another format is
// emptied first, so the conversion works on an empty matrix. A target already in CSR keeps its
// contents, so a caller can't count on getting an empty matrix back. Because the conversion may
// replace the backend object, callers read target->matrix_ only after this call.
template <typename ValueType> void LocalMatrix<ValueType>::csr_target_(LocalMatrix<ValueType>* target)
{
    if(target->GetFormat() != CSR)
    {
        target->Clear();
        target->ConvertTo(CSR, 1);
    }
}

// Runs a whole sequence of backend calls where csr lives and, if it reports false on the
// accelerator, runs it again from its beginning on a host copy. Steps may have stopped halfway, so
// they must set up their own work data on each call and must look up their outputs through the
// captured pointers at call time. The hooks move or copy everything else that steps touches; csr
// itself is copied here.
template <typename ValueType>
template <typename Steps, typename ToHost, typename ToAccel>
void LocalMatrix<ValueType>::csr_steps_(const char* name, const LocalMatrix<ValueType>& csr,
                                        Steps steps, ToHost to_host, ToAccel to_accel) const
{
    if(steps(csr))
    {
        return;
    }

    // A host matrix has no other backend to turn to, so a false result is final. What follows
    // assumes an accelerator matrix, so failed_ must not come back to this point.
    if(csr.is_host_())
    {
        csr.failed_(name);
    }

    // This check comes before the copy, since the copy below has to read the matrix from the
    // accelerator.
    csr.ensure_accelerator_usable_();

    LocalMatrix<ValueType> mat_host;
    // Only the copy is brought to the host; csr stays on the accelerator because it may be the
    // caller's own const matrix. The to_host hook has to run before steps is called again, or the
    // host kernels would be handed outputs that still live on the accelerator.
    mat_host.CopyFrom(csr);
    to_host();

    if(steps(mat_host) == false)
    {
        mat_host.failed_(name);
    }

    // The warning is reached only when the host repeat succeeded. The outputs go back last, so the
    // caller finds them on the side where they were passed in.
    LOG_WARNING("LocalMatrix::" << name << "() is performed on the host");
    to_accel();
}

// A PMIS loop that has not decided every row after one pass per row and one
// more never will.
#define VELQUIN_PMIS_PASS(NAME, CSR_FORM, COUNTER)                                         \
    ++(COUNTER);                                                                           \
    if((COUNTER) > (CSR_FORM).GetM() + 1)                                                  \
    {                                                                                      \
        (CSR_FORM).failed_(NAME);                                                          \
    }                                                                                      \
    if((COUNTER) > 20)                                                                     \
    {                                                                                      \
        LOG_WARNING("LocalMatrix::" NAME "() Current number of iterations: " << (COUNTER));  \
    }

// Aggregation with connection index vectors: the const dispatch in CSR

template <typename ValueType>
void LocalMatrix<ValueType>::AMGConnect(ValueType eps, LocalVector<int>* connections) const
{
    log_debug(this, "LocalMatrix::AMGConnect()", eps, connections);

    // A threshold of zero is rejected, as is a NaN, since any comparison with NaN is false.
    velquin_assert(eps > static_cast<ValueType>(0));
    velquin_assert(connections != NULL);
    // Matrix and output must have their active object on the same side, because the backend call
    // takes both as they are and moves nothing itself.
    velquin_assert(
        ((this->matrix_ == this->matrix_host_) && (connections->vector_ == connections->vector_host_))
        || ((this->matrix_ == this->matrix_accel_)
            && (connections->vector_ == connections->vector_accel_)));

    // The lambda captures connections by reference and reads connections->vector_ only when it is
    // called. Reading it earlier would pin the object of the first try, which is the wrong one
    // once the output has been moved for a repeat on the host.
    this->const_("AMGConnect", dispatch::follow<LocalVector<int>>(CSR, connections),
                 [&](BaseMatrix<ValueType>* m) { return m->AMGConnect(eps, connections->vector_); });
}

// AMGAggregate and the int AMGPMISAggregate share everything but the kernel.
#define VELQUIN_INT_AGGREGATE(NAME)                                                              \
    template <typename ValueType>                                                                \
    void LocalMatrix<ValueType>::NAME(const LocalVector<int>& connections,                       \
                                      LocalVector<int>*       aggregates) const                  \
    {                                                                                            \
        log_debug(this, "LocalMatrix::" #NAME "()", static_cast<const void*>(&connections),      \
                  aggregates);                                                                   \
                                                                                                 \
        velquin_assert(aggregates != NULL);                                                      \
        velquin_assert(((this->matrix_ == this->matrix_host_)                                    \
                        && (connections.vector_ == connections.vector_host_)                     \
                        && (aggregates->vector_ == aggregates->vector_host_))                    \
                       || ((this->matrix_ == this->matrix_accel_)                                \
                           && (connections.vector_ == connections.vector_accel_)                 \
                           && (aggregates->vector_ == aggregates->vector_accel_)));              \
                                                                                                 \
        this->const_(                                                                            \
            #NAME, dispatch::follow<LocalVector<int>>(CSR, aggregates),                          \
            [&](BaseMatrix<ValueType>* m, const BaseVector<int>& c) {                            \
                return m->NAME(c, aggregates->vector_);                                          \
            },                                                                                   \
            connections);                                                                        \
    }

// The two expansions define methods that differ only in the kernel called. The input connections
// is passed to const_ as an operand, so the lambda receives it as the backend vector c that fits
// m. The output aggregates is instead handled by the follow hooks and read through its pointer at
// call time. AMGPMISAggregate also has an overload with a threshold and global ids further down;
// the argument list tells them apart.
VELQUIN_INT_AGGREGATE(AMGAggregate)
VELQUIN_INT_AGGREGATE(AMGPMISAggregate)
#undef VELQUIN_INT_AGGREGATE

template <typename ValueType>
void LocalMatrix<ValueType>::AMGSmoothedAggregation(ValueType                   relax,
                                                    const LocalVector<int>&     aggregates,
                                                    const LocalVector<int>&     connections,
                                                    LocalMatrix<ValueType>*     prolong,
                                                    int                         lumping_strat) const
{
    // The trace lists aggregates before connections, as the signature and the kernel do. Both are
    // int vectors, so swapping them would compile without complaint.
    log_debug(this, "LocalMatrix::AMGSmoothedAggregation()", relax,
              static_cast<const void*>(&aggregates), static_cast<const void*>(&connections),
              prolong);

    velquin_assert(relax > static_cast<ValueType>(0));
    velquin_assert(prolong != NULL);
    velquin_assert(this != prolong);
    velquin_assert(this->is_host_() == aggregates.is_host_());
    velquin_assert(this->is_host_() == connections.is_host_());
    velquin_assert(this->is_host_() == prolong->is_host_());

    // Without nonzeros the method returns before prolong is prepared, so prolong keeps whatever
    // contents and format it had. A caller that reuses prolong must clear it itself.
    if(this->GetNnz() <= 0)
    {
        return;
    }

    // For a host matrix in CSR the first try is the one that writes the result, so prolong must be
    // in CSR by now. In the other cases prolong is left alone until a repeat needs it, and the
    // conversion then happens in the hook after the move to the host.
    if(this->is_host_() && (this->GetFormat() == CSR))
    {
        csr_target_(prolong);
    }

    // The result object is passed as prolong->matrix_, read after the possible conversion above.
    // Reading it before that line could hand the kernel an object that the conversion has
    // replaced.
    if(this->matrix_->AMGSmoothedAggregation(
           relax, *aggregates.vector_, *connections.vector_, prolong->matrix_, lumping_strat)
       == false)
    {
        LocalVector<int> conn_host;
        LocalVector<int> aggr_host;
        // The hooks are given in the order of their use: bring operands to the host, run the
        // kernel, restore the format, return to the accelerator. The inputs are const and
        // therefore copied, while prolong is moved, as its old contents are not needed. In the end
        // prolong takes the format and block dimension of this matrix, not the CSR format the
        // kernel wrote.
        this->fallback_b_(
            "AMGSmoothedAggregation", CSR,
            [&] {
                conn_host.CopyFrom(connections);
                aggr_host.CopyFrom(aggregates);
                // The move comes before the change of format, so that an unsuitable target is
                // cleared and rebuilt on the host rather than on the accelerator.
                prolong->MoveToHost();
                csr_target_(prolong);
            },
            [&](BaseMatrix<ValueType>* m) {
                // These are the host copies, not the caller's vectors: aggr_host first and
                // conn_host second, the reverse of the order in which they are declared and
                // filled.
                return m->AMGSmoothedAggregation(relax, *aggr_host.vector_, *conn_host.vector_,
                                                 prolong->matrix_, lumping_strat);
            },
            [&] { prolong->ConvertTo(this->GetFormat(), this->GetBlockDimension()); },
            [&] { prolong->MoveToAccelerator(); });
    }
}

// Builds the prolongation from the aggregates alone, with neither connections nor a relaxation
// factor. The path is that of the int version of AMGSmoothedAggregation: try the kernel on the
// matrix as it stands, and on a false result repeat it in CSR on the host and restore format and
// side of prolong.
template <typename ValueType>
void LocalMatrix<ValueType>::AMGAggregation(const LocalVector<int>& aggregates,
                                            LocalMatrix<ValueType>* prolong) const
{
    log_debug(this, "LocalMatrix::AMGAggregation()", static_cast<const void*>(&aggregates),
              prolong);

    velquin_assert(prolong != NULL);
    velquin_assert(this != prolong);
    velquin_assert(this->is_host_() == aggregates.is_host_());
    velquin_assert(this->is_host_() == prolong->is_host_());

    // An empty matrix leaves prolong exactly as the caller passed it.
    if(this->GetNnz() <= 0)
    {
        return;
    }

    // The host CSR kernel writes straight into prolong, so the format must fit before the first
    // try. When this matrix is in another format, the hook below does the same after moving
    // prolong.
    if(this->is_host_() && (this->GetFormat() == CSR))
    {
        csr_target_(prolong);
    }

    if(this->matrix_->AMGAggregation(*aggregates.vector_, prolong->matrix_) == false)
    {
        LocalVector<int> aggr_host;
        // The aggregates are copied because the caller's vector is const and must stay on its
        // side. Only prolong makes the round trip to the host and back, and it is converted to
        // this matrix's format on the way.
        this->fallback_b_(
            "AMGAggregation", CSR,
            [&] {
                aggr_host.CopyFrom(aggregates);
                prolong->MoveToHost();
                csr_target_(prolong);
            },
            [&](BaseMatrix<ValueType>* m) {
                return m->AMGAggregation(*aggr_host.vector_, prolong->matrix_);
            },
            [&] { prolong->ConvertTo(this->GetFormat(), this->GetBlockDimension()); },
            [&] { prolong->MoveToAccelerator(); });
    }
}

// Aggregation with connection masks and global aggregate ids, on the CSR form

#define VELQUIN_CSR_FORM_WARNING(NAME)                                                     \
    if(this->GetFormat() != CSR)                                                           \
    {                                                                                      \
        LOG_WARNING("LocalMatrix::" NAME "() is performed in CSR format");                 \
    }

// The opening of both aggregations: trace, checks and the CSR form csr.
#define VELQUIN_AGGREGATE_OPENING(NAME)                                                    \
    log_debug(this, "LocalMatrix::" NAME "()", connections, aggregates, aggregate_root_nodes); \
    velquin_assert(connections != NULL);                                                   \
    velquin_assert(aggregates != NULL);                                                    \
    velquin_assert(aggregate_root_nodes != NULL);                                          \
    velquin_assert(this->is_host_() == connections->is_host_());                           \
    velquin_assert(this->is_host_() == aggregates->is_host_());                            \
    velquin_assert(this->is_host_() == aggregate_root_nodes->is_host_());                  \
    LocalMatrix<ValueType>        csr_mat;                                                 \
    const LocalMatrix<ValueType>& csr = this->csr_form_(&csr_mat)

// Computes a flag for each nonzero and, for each row, an aggregate id and a root entry, in two
// backend calls: the strength test fills the flags, and the greedy pass reads them. The work is
// done on the CSR form, which is this matrix itself when it is already in CSR.
template <typename ValueType>
void LocalMatrix<ValueType>::AMGGreedyAggregate(ValueType             eps,
                                                LocalVector<bool>*    connections,
                                                LocalVector<int64_t>* aggregates,
                                                LocalVector<int64_t>* aggregate_root_nodes) const
{
    // The macro declares csr_mat and csr in this method's scope. As csr may refer to csr_mat,
    // neither may be moved into an inner block: the reference is used until csr_steps_ has
    // returned.
    VELQUIN_AGGREGATE_OPENING("AMGGreedyAggregate");

    // With no nonzeros the three outputs are not even allocated and keep their old contents. The
    // format warning at the end is still logged for a matrix that is not in CSR.
    if(this->GetNnz() > 0)
    {
        // The lambda is called with csr at first and with a host copy if that fails, so everything
        // inside depends on m and not on this. Work vectors are created anew on m's side in each
        // call; one kept from the first try would be on the wrong backend in the second.
        auto steps = [&](const LocalMatrix<ValueType>& m) {
            // Both operands get a backend but are never allocated, so they stay empty. They can't
            // be replaced by null pointers, because the kernel takes them by reference and
            // *zero_mat.matrix_ needs an object to refer to.
            LocalMatrix<ValueType> zero_mat;
            LocalVector<int64_t>   zero_vec;
            LocalVector<ValueType> diag;
            zero_mat.CloneBackend(m);
            zero_vec.CloneBackend(m);
            diag.CloneBackend(m);
            // The strength test receives the diagonal as a separate vector, so it must be
            // extracted before that call.
            diag.Allocate("diag", m.GetM());
            m.ExtractDiagonal(&diag);

            // The outputs are sized inside the lambda, so that a repeat allocates them again on
            // the host after they have been moved. The flags run parallel to the nonzeros, the
            // other two to the rows: a matrix with 4 rows and 10 nonzeros gets 10 flags, 4
            // aggregate entries and 4 root entries.
            connections->Allocate("Connections", m.GetNnz());
            aggregates->Allocate("Aggregates", m.GetM());
            aggregate_root_nodes->Allocate("Aggregate root nodes", m.GetM());

            // The order of the operands of && matters: the greedy pass reads the flags that the
            // strength test has just written, and it is skipped if that test returns false. A
            // false result from either makes csr_steps_ repeat both, including the extraction of
            // the diagonal.
            return m.matrix_->AMGComputeStrongConnections(
                       eps, *diag.vector_, *zero_vec.vector_, connections->vector_,
                       *zero_mat.matrix_)
                   && m.matrix_->AMGGreedyAggregate(
                       *connections->vector_, aggregates->vector_, aggregate_root_nodes->vector_);
        };

        // The template arguments name the types of the pointers in the same order as the call:
        // aggregates, roots, flags. The object must outlive csr_steps_, because the two small
        // lambdas below hold a reference to it.
        dispatch::follow<LocalVector<int64_t>, LocalVector<int64_t>, LocalVector<bool>> outputs(
            CSR, aggregates, aggregate_root_nodes, connections);
        this->csr_steps_(
            "AMGGreedyAggregate", csr, steps, [&] { outputs.to_host(); },
            [&] { outputs.to_accel(); });
    }

    // The check looks at this matrix and not at csr, which is in CSR by then in either case.
    VELQUIN_CSR_FORM_WARNING("AMGGreedyAggregate");
}

// Aggregates in four stages: flag the strong connections, repeat a neighbour pass until no row is
// undecided, number the aggregates, then attach the rows left over. Each stage reads what the one
// before wrote, so none can be moved, and a failure in any of them makes csr_steps_ start over
// from the first on the host.
template <typename ValueType>
void LocalMatrix<ValueType>::AMGPMISAggregate(ValueType             eps,
                                              LocalVector<bool>*    connections,
                                              LocalVector<int64_t>* aggregates,
                                              LocalVector<int64_t>* aggregate_root_nodes) const
{
    VELQUIN_AGGREGATE_OPENING("AMGPMISAggregate");

    if(this->GetNnz() > 0)
    {
        auto steps = [&](const LocalMatrix<ValueType>& m) {
            // These four are given a backend but no size and take the places of the distributed
            // operands. One empty vector can fill several places in the same call because the
            // kernels get them by const use only, as dereferenced inputs, while outputs are passed
            // as pointers.
            LocalMatrix<ValueType> zero_mat;
            LocalVector<int>       izero_vec;
            LocalVector<int64_t>   i64zero_vec;
            LocalVector<int>       pzero_vec;
            zero_mat.CloneBackend(m);
            izero_vec.CloneBackend(m);
            i64zero_vec.CloneBackend(m);
            pzero_vec.CloneBackend(m);

            connections->Allocate("Connections", m.GetNnz());
            aggregates->Allocate("Aggregates", m.GetM());
            aggregate_root_nodes->Allocate("Aggregate root nodes", m.GetM());

            // The vectors state and max_state form a pair: each pass reads the first and writes
            // the second. hash is written once before the loop and only read afterwards. Each has
            // one entry per row.
            LocalVector<int>       hash;
            LocalVector<int>       state;
            LocalVector<int>       max_state;
            LocalVector<ValueType> diag;
            hash.CloneBackend(m);
            state.CloneBackend(m);
            max_state.CloneBackend(m);
            diag.CloneBackend(m);
            hash.Allocate("hash", m.GetM());
            state.Allocate("state", m.GetM());
            max_state.Allocate("max_state", m.GetM());
            diag.Allocate("diag", m.GetM());
            // The column count is widened to 64 bits because the kernels take the column range as
            // global indices, even though it starts at 0 here.
            const int64_t N = m.GetN();
            m.ExtractDiagonal(&diag);

            const BaseMatrix<ValueType>& A = *m.matrix_;
            // The initial values go to max_state and hash but not to state, which has no defined
            // contents until the loop copies max_state into it. The short circuit of || keeps the
            // second kernel from reading flags that the first failed to compute.
            if(!A.AMGComputeStrongConnections(eps, *diag.vector_, *i64zero_vec.vector_,
                                              connections->vector_, *zero_mat.matrix_)
               || !A.AMGPMISInitializeState(0, *connections->vector_, max_state.vector_,
                                            hash.vector_, *zero_mat.matrix_))
            {
                return false;
            }

            // Counts only the passes that end with undecided rows, as the loop is left before the
            // counter when every row is settled.
            int64_t passes = 0;
            while(true)
            {
                // The copy gives the kernel a fixed picture of the previous pass to read while it
                // writes new values to max_state. Without it the kernel would go on reading the
                // starting values, or results would depend on the order in which rows are handled
                // if both were the same vector.
                state.CopyFrom(max_state);
                // The kernel reports through this flag, which starts as false in every pass. A
                // true left over from the pass before could otherwise keep the loop running after
                // the last row is decided.
                bool undecided = false;
                if(!A.AMGPMISFindMaxNeighbourNode(0, N, undecided, *connections->vector_,
                                                  *state.vector_, *hash.vector_,
                                                  *i64zero_vec.vector_, *pzero_vec.vector_,
                                                  *i64zero_vec.vector_,
                                                  *izero_vec.vector_, *izero_vec.vector_,
                                                  max_state.vector_, aggregates->vector_,
                                                  *zero_mat.matrix_))
                {
                    return false;
                }
                if(!undecided)
                {
                    break;
                }
                // Limits the loop by the number of rows. With 3 rows the limit is 4: four passes
                // may end undecided, and the fifth calls failed_. On larger matrices a warning is
                // logged from the 21st undecided pass on, but the loop continues.
                VELQUIN_PMIS_PASS("AMGPMISAggregate", m, passes);
            }

            // The fill gives rows that the next kernel does not write the value -1. Both steps
            // come before the sum, because the kernel reads aggregates as the loop left them and
            // the sum overwrites those entries.
            aggregate_root_nodes->SetValues(-1);
            if(!A.AMGPMISInitializeAggregateGlobalIndices(0, *aggregates->vector_,
                                                          aggregate_root_nodes->vector_))
            {
                return false;
            }
            // An exclusive sum replaces each entry by the total of the entries before it. Entries
            // 0, 1, 0, 1 become 0, 0, 1, 1, so the two places that held a 1 receive the
            // consecutive numbers 0 and 1. From here on aggregates holds numbers, and the original
            // entries are gone.
            aggregates->ExclusiveSum();

            // The second pass attaches rows whose neighbours the first one attached.
            for(int k = 0; k < 2; ++k)
            {
                // The state is refreshed in each round, so the second round sees the rows settled
                // in the first. If the copy stood before the loop, both rounds would read the same
                // state and the second would gain nothing from the first.
                state.CopyFrom(max_state);
                // Besides max_state, aggregates and roots are passed as outputs and updated in
                // place. This is why the numbering has to be finished first: newly attached rows
                // take over numbers that are already final.
                if(!A.AMGPMISAddUnassignedNodesToAggregations(
                       0, *connections->vector_, *state.vector_, *i64zero_vec.vector_,
                       max_state.vector_, aggregates->vector_, aggregate_root_nodes->vector_,
                       *zero_mat.matrix_))
                {
                    return false;
                }
            }

            return true;
        };

        // All three outputs follow the computation to the host and back. The work vectors need no
        // hook, as they live inside the lambda and are created on the side of m.
        dispatch::follow<LocalVector<bool>, LocalVector<int64_t>, LocalVector<int64_t>> outputs(
            CSR, connections, aggregates, aggregate_root_nodes);
        this->csr_steps_(
            "AMGPMISAggregate", csr, steps, [&] { outputs.to_host(); },
            [&] { outputs.to_accel(); });
    }

    VELQUIN_CSR_FORM_WARNING("AMGPMISAggregate");
}

// Builds the smoothed prolongation from the flags, ids and roots that the two aggregation methods
// with global ids produce. A counting pass sizes prolong and fills the map from fine rows to
// coarse columns; a second pass uses both to write the entries. Unlike the int version, prolong
// ends in CSR whatever the format of this matrix.
template <typename ValueType>
void LocalMatrix<ValueType>::AMGSmoothedAggregation(ValueType                   relax,
                                                    const LocalVector<bool>&    connections,
                                                    const LocalVector<int64_t>& aggregates,
                                                    const LocalVector<int64_t>& aggregate_root_nodes,
                                                    LocalMatrix<ValueType>*     prolong,
                                                    int                         lumping_strat) const
{
    log_debug(this, "LocalMatrix::AMGSmoothedAggregation()", relax,
              static_cast<const void*>(&connections), static_cast<const void*>(&aggregates),
              static_cast<const void*>(&aggregate_root_nodes), prolong);

    velquin_assert(relax > static_cast<ValueType>(0));
    velquin_assert(prolong != NULL);
    velquin_assert(this != prolong);
    velquin_assert(this->is_host_() == connections.is_host_());
    velquin_assert(this->is_host_() == aggregates.is_host_());
    velquin_assert(this->is_host_() == aggregate_root_nodes.is_host_());
    velquin_assert(this->is_host_() == prolong->is_host_());

    // csr_mat is declared ahead of the reference that may point to it and stays alive to the end
    // of the method.
    LocalMatrix<ValueType>        csr_mat;
    const LocalMatrix<ValueType>& csr = this->csr_form_(&csr_mat);

    // This stands outside the lambda, so it happens once; a repeat only moves prolong to the host,
    // where it is still in CSR. There is no early return for an empty matrix here, so prolong is
    // put in CSR and both passes run in that case too.
    csr_target_(prolong);

    // The host repeat reads host copies; the caller's inputs stay where they are.
    LocalVector<bool>    connections_host;
    LocalVector<int64_t> aggregates_host;
    LocalVector<int64_t> aggregate_root_nodes_host;
    // The lambda reads its inputs through these three pointers. They first point to the caller's
    // vectors, and the hook turns them to the host copies, so the same lambda serves both sides
    // without moving a const input. They must be captured by reference; a copy of a pointer would
    // still lead to the caller's vector.
    const LocalVector<bool>*    conn = &connections;
    const LocalVector<int64_t>* aggr = &aggregates;
    const LocalVector<int64_t>* root = &aggregate_root_nodes;

    auto steps = [&](const LocalMatrix<ValueType>& m) {
        LocalMatrix<ValueType> zero_mat;
        LocalVector<int64_t>   i64zero_vec;
        LocalVector<int>       f2c_map;
        zero_mat.CloneBackend(m);
        i64zero_vec.CloneBackend(m);
        f2c_map.CloneBackend(m);
        const int64_t N = m.GetN();
        // The counting pass needs a zero map, also when it is repeated.
        f2c_map.Allocate("f2c map", m.GetM() + 1);
        // The map has one entry more than there are rows, the usual room for a running sum: with 4
        // rows it has 5 entries, and the last can hold the total. It is created in the lambda, so
        // a repeat doesn't see what a failed first try left in it.
        f2c_map.Zeros();

        // The first pass gets the map and prolong as outputs, the second reads the map and fills
        // prolong, so they must run in this order with the same inputs. The single NULL of the
        // first pass and the two of the second say that no ghost part and no global column list
        // are wanted.
        return m.matrix_->AMGSmoothedAggregationProlongNnz(
                   0, N, *conn->vector_, *aggr->vector_, *root->vector_, *zero_mat.matrix_,
                   f2c_map.vector_, prolong->matrix_, NULL)
               && m.matrix_->AMGSmoothedAggregationProlongFill(
                   0, N, lumping_strat, relax, *conn->vector_, *aggr->vector_, *root->vector_,
                   *i64zero_vec.vector_, *f2c_map.vector_, *zero_mat.matrix_, prolong->matrix_,
                   NULL, NULL);
    };

    this->csr_steps_(
        "AMGSmoothedAggregation", csr, steps,
        [&] {
            // The copies are complete before the pointers are turned to them. The old contents of
            // the host vectors don't matter, as the hook runs at most once per call.
            connections_host.CopyFrom(connections);
            aggregates_host.CopyFrom(aggregates);
            aggregate_root_nodes_host.CopyFrom(aggregate_root_nodes);
            conn = &connections_host;
            aggr = &aggregates_host;
            root = &aggregate_root_nodes_host;
            // prolong is the only operand that is moved, and so the only one that the other hook
            // has to bring back.
            prolong->MoveToHost();
        },
        [&] { prolong->MoveToAccelerator(); });

    VELQUIN_CSR_FORM_WARNING("AMGSmoothedAggregation");
}

// Builds the prolongation from ids and roots with the same pair of passes as the smoothed version,
// but without flags, relaxation factor or lumping choice. The map written by the counting pass
// links the two, and prolong ends in CSR.
template <typename ValueType>
void LocalMatrix<ValueType>::AMGUnsmoothedAggregation(const LocalVector<int64_t>& aggregates,
                                                      const LocalVector<int64_t>& aggregate_root_nodes,
                                                      LocalMatrix<ValueType>*     prolong) const
{
    log_debug(this, "LocalMatrix::AMGUnsmoothedAggregation()",
              static_cast<const void*>(&aggregates), static_cast<const void*>(&aggregate_root_nodes),
              prolong);

    velquin_assert(prolong != NULL);
    velquin_assert(this != prolong);
    velquin_assert(this->is_host_() == aggregates.is_host_());
    velquin_assert(this->is_host_() == aggregate_root_nodes.is_host_());
    velquin_assert(this->is_host_() == prolong->is_host_());

    LocalMatrix<ValueType>        csr_mat;
    const LocalMatrix<ValueType>& csr = this->csr_form_(&csr_mat);

    // An empty matrix skips everything but the format warning, so prolong keeps its old format and
    // contents. The smoothed version with global ids has no such test.
    if(this->GetNnz() > 0)
    {
        csr_target_(prolong);

        LocalVector<int64_t>        aggregates_host;
        LocalVector<int64_t>        aggregate_root_nodes_host;
        // As in the smoothed version, the lambda goes through pointers, so that the hook can
        // switch it to host copies while the caller's vectors stay in place.
        const LocalVector<int64_t>* aggr = &aggregates;
        const LocalVector<int64_t>* root = &aggregate_root_nodes;

        auto steps = [&](const LocalMatrix<ValueType>& m) {
            LocalMatrix<ValueType> zero_mat;
            LocalVector<int>       f2c_map;
            zero_mat.CloneBackend(m);
            f2c_map.CloneBackend(m);
            const int64_t N = m.GetN();
            f2c_map.Allocate("f2c map", m.GetM() + 1);
            // The map has to start at zero for the counting pass, in a repeat as well as in the
            // first run.
            f2c_map.Zeros();

            // If the counting pass returns false, the fill is skipped, because neither the map nor
            // the row structure of prolong could be relied on.
            return m.matrix_->AMGUnsmoothedAggregationProlongNnz(
                       0, N, *aggr->vector_, *root->vector_, *zero_mat.matrix_, f2c_map.vector_,
                       prolong->matrix_, NULL)
                   && m.matrix_->AMGUnsmoothedAggregationProlongFill(
                       0, N, *aggr->vector_, *root->vector_, *f2c_map.vector_, *zero_mat.matrix_,
                       prolong->matrix_, NULL, NULL);
        };

        // The hook copies the inputs and turns the pointers before the lambda runs again. On
        // success on the first side none of this happens, and the host vectors stay empty.
        this->csr_steps_(
            "AMGUnsmoothedAggregation", csr, steps,
            [&] {
                aggregates_host.CopyFrom(aggregates);
                aggregate_root_nodes_host.CopyFrom(aggregate_root_nodes);
                aggr = &aggregates_host;
                root = &aggregate_root_nodes_host;
                prolong->MoveToHost();
            },
            [&] { prolong->MoveToAccelerator(); });
    }

    VELQUIN_CSR_FORM_WARNING("AMGUnsmoothedAggregation");
}

// Ruge-Stueben coarsening

template <typename ValueType>
void LocalMatrix<ValueType>::RSCoarsening(float eps, LocalVector<int>* CFmap,
                                          LocalVector<bool>* S) const
{
    log_debug(this, "LocalMatrix::RSCoarsening()", eps, CFmap, S);

    // The threshold must lie strictly between 0 and 1; both ends are rejected. A NaN fails both
    // checks.
    velquin_assert(eps < 1.0f);
    velquin_assert(eps > 0.0f);
    velquin_assert(CFmap != NULL);
    velquin_assert(S != NULL);
    velquin_assert(((this->matrix_ == this->matrix_host_) && (CFmap->vector_ == CFmap->vector_host_)
                    && (S->vector_ == S->vector_host_))
                   || ((this->matrix_ == this->matrix_accel_)
                       && (CFmap->vector_ == CFmap->vector_accel_)
                       && (S->vector_ == S->vector_accel_)));

    // One kernel writes both outputs, so a single call is enough and the general const dispatch
    // can handle the repeat. CFmap and S are hooked together: if only one were moved, the kernel
    // would get outputs on different sides.
    this->const_("RSCoarsening",
                 dispatch::follow<LocalVector<int>, LocalVector<bool>>(CSR, CFmap, S),
                 [&](BaseMatrix<ValueType>* m) {
                     return m->RSCoarsening(eps, CFmap->vector_, S->vector_);
                 });

    // The names are set after the dispatch and also when the matrix is empty. They are derived
    // from this matrix, so they don't change with the side or format used.
    CFmap->object_name_ = "CF map of " + this->object_name_;
    S->object_name_     = "S of " + this->object_name_;
}

// Computes the same two outputs as RSCoarsening, but from separate parallel kernels: one sets up
// flags and weights, and a loop of four kernels runs until no row is undecided. The loop works on
// CFmap in place, and csr_steps_ repeats everything on the host if any kernel returns false.
template <typename ValueType>
void LocalMatrix<ValueType>::RSPMISCoarsening(float eps, LocalVector<int>* CFmap,
                                              LocalVector<bool>* S) const
{
    log_debug(this, "LocalMatrix::RSPMISCoarsening()", eps, CFmap, S);

    velquin_assert(eps < 1.0f);
    velquin_assert(eps > 0.0f);
    velquin_assert(CFmap != NULL);
    velquin_assert(S != NULL);
    velquin_assert(this->is_host_() == CFmap->is_host_());
    velquin_assert(this->is_host_() == S->is_host_());

    LocalMatrix<ValueType>        csr_mat;
    const LocalMatrix<ValueType>& csr = this->csr_form_(&csr_mat);

    // For an empty matrix CFmap and S are not allocated, but they still get their names below.
    if(this->GetNnz() > 0)
    {
        auto steps = [&](const LocalMatrix<ValueType>& m) {
            LocalMatrix<ValueType> zero_mat;
            zero_mat.CloneBackend(m);
            // S has one flag per nonzero and omega one weight per row. omega is float for every
            // value type, so also for complex matrices the weights can be compared by size.
            S->Allocate("S", m.GetNnz());

            LocalVector<float> omega;
            omega.CloneBackend(m);
            omega.Allocate("omega", m.GetM());

            const BaseMatrix<ValueType>& A = *m.matrix_;
            // Writes both the flags and the weights that every later pass reads, so it runs once
            // and before the loop. The zero is the first column of the range.
            if(!A.RSPMISStrongInfluences(eps, S->vector_, omega.vector_, 0, *zero_mat.matrix_))
            {
                return false;
            }

            // Each pass reads and updates the map, so it must start from a known value; Zeros sets
            // it again in a host repeat, which then doesn't build on decisions from a broken first
            // try.
            CFmap->Allocate("CF map", m.GetM());
            CFmap->Zeros();

            // Carries the choice of one kernel to the next within a pass: the first writes the
            // marks and the second reads them while it corrects the map. It is not used after that
            // in the same pass.
            LocalVector<bool> marked;
            marked.CloneBackend(m);
            marked.Allocate("marked coarse", m.GetM());

            int64_t passes = 0;
            while(true)
            {
                bool undecided = false;
                // The order is fixed: choose coarse candidates, take back those that conflict,
                // turn neighbours of the remaining ones to fine, and only then look for undecided
                // rows. Checking earlier would report rows that this pass still settles. The ||
                // stops at the first kernel that returns false, so a later one never works on
                // half-finished data.
                if(!A.RSPMISUnassignedToCoarse(CFmap->vector_, marked.vector_, *omega.vector_)
                   || !A.RSPMISCorrectCoarse(CFmap->vector_, *S->vector_, *marked.vector_,
                                             *omega.vector_, *zero_mat.matrix_)
                   || !A.RSPMISCoarseEdgesToFine(CFmap->vector_, *S->vector_, *zero_mat.matrix_)
                   || !A.RSPMISCheckUndecided(undecided, *CFmap->vector_))
                {
                    return false;
                }
                if(!undecided)
                {
                    break;
                }
                // The pass limit is that of AMGPMISAggregate: the number of rows plus one.
                // Reaching it calls failed_ directly and does not return false, so it leads to no
                // repeat on the host.
                VELQUIN_PMIS_PASS("RSPMISCoarsening", m, passes);
            }

            omega.Clear();

            return true;
        };

        // The two outputs are moved by hand here; what a partial first try left in them is
        // overwritten, since the lambda allocates S and zeroes the map before it reads them.
        this->csr_steps_(
            "RSPMISCoarsening", csr, steps,
            [&] {
                CFmap->MoveToHost();
                S->MoveToHost();
            },
            [&] {
                CFmap->MoveToAccelerator();
                S->MoveToAccelerator();
            });
    }

    CFmap->object_name_ = "CF map of " + this->object_name_;
    S->object_name_     = "S of " + this->object_name_;

    VELQUIN_CSR_FORM_WARNING("RSPMISCoarsening");
}

// Ruge-Stueben interpolation and truncation

// The common opening of the interpolations: trace, checks, CSR form, whose
// warning comes at once.
#define VELQUIN_INTERPOLATION_OPENING(NAME)                                               \
    velquin_assert(prolong != NULL);                                                      \
    velquin_assert(this != prolong);                                                      \
    velquin_assert(this->is_host_() == CFmap.is_host_());                                 \
    velquin_assert(this->is_host_() == S.is_host_());                                     \
    velquin_assert(this->is_host_() == prolong->is_host_());                              \
    LocalMatrix<ValueType>        csr_mat;                                                \
    const LocalMatrix<ValueType>& csr = this->csr_form_(&csr_mat);                        \
    VELQUIN_CSR_FORM_WARNING(NAME)

// Builds the prolongation in two passes that share three work vectors: the first sizes prolong and
// writes the row bounds Amin and Amax and the coarse numbering, the second computes the entries
// from them. The columns are sorted afterwards.
template <typename ValueType>
void LocalMatrix<ValueType>::RSDirectInterpolation(const LocalVector<int>&  CFmap,
                                                   const LocalVector<bool>& S,
                                                   LocalMatrix<ValueType>*  prolong) const
{
    log_debug(this, "LocalMatrix::RSDirectInterpolation()", static_cast<const void*>(&CFmap),
              static_cast<const void*>(&S), prolong);

    // In contrast to the aggregation methods, the format warning is logged here, before any work.
    // The macro also declares csr_mat and csr for the rest of the method.
    VELQUIN_INTERPOLATION_OPENING("RSDirectInterpolation");

    // Done once before both tries. In a repeat prolong is moved to the host but needs no change of
    // format.
    csr_target_(prolong);

    LocalVector<int>         cf_host;
    LocalVector<bool>        S_host;
    // The hook turns these pointers to host copies of the const inputs; the lambda must therefore
    // not use CFmap or S directly.
    const LocalVector<int>*  cf = &CFmap;
    const LocalVector<bool>* s  = &S;

    auto steps = [&](const LocalMatrix<ValueType>& m) {
        LocalVector<int64_t>   zero_vec;
        LocalMatrix<ValueType> zero_mat;
        LocalVector<int>       f2c;
        LocalVector<ValueType> Amin;
        LocalVector<ValueType> Amax;
        zero_vec.CloneBackend(m);
        zero_mat.CloneBackend(m);
        f2c.CloneBackend(m);
        Amin.CloneBackend(m);
        Amax.CloneBackend(m);
        // The map has one entry more than there are rows, whereas the bounds have exactly one per
        // row. It isn't zeroed here as it is in the aggregation passes; the counting kernel
        // receives it purely as an output.
        f2c.Allocate("fine to coarse map", m.GetM() + 1);
        Amin.Allocate("A min", m.GetM());
        Amax.Allocate("A max", m.GetM());

        // The two kernels take their arguments in different orders: the first starts with the
        // splitting and the flags, the second with the empty index vector and the map. Amin and
        // Amax change from pointers to references between the calls, since the second pass only
        // reads them.
        return m.matrix_->RSDirectProlongNnz(*cf->vector_, *s->vector_, *zero_mat.matrix_,
                                             Amin.vector_, Amax.vector_, f2c.vector_,
                                             prolong->matrix_, NULL)
               && m.matrix_->RSDirectProlongFill(*zero_vec.vector_, *f2c.vector_, *cf->vector_,
                                                 *s->vector_, *zero_mat.matrix_, *Amin.vector_,
                                                 *Amax.vector_, prolong->matrix_, NULL, NULL);
    };

    this->csr_steps_(
        "RSDirectInterpolation", csr, steps,
        [&] {
            cf_host.CopyFrom(CFmap);
            S_host.CopyFrom(S);
            cf = &cf_host;
            s  = &S_host;
            prolong->MoveToHost();
        },
        [&] { prolong->MoveToAccelerator(); });

    // Sorting runs after csr_steps_, so once for either path and on the side to which prolong has
    // returned. It has to wait for the fill, which writes the entries that are put in order.
    prolong->Sort();

    prolong->object_name_ = "Prolongation Operator of " + csr.object_name_;
}

// Builds the extended+i prolongation for one process. A host matrix first tries a kernel that does
// counting and filling together; otherwise the two distributed passes below are called with empty
// operands for the neighbours' data. FF1 is handed through to whichever path is used.
template <typename ValueType>
void LocalMatrix<ValueType>::RSExtPIInterpolation(const LocalVector<int>&  CFmap,
                                                  const LocalVector<bool>& S,
                                                  bool                     FF1,
                                                  LocalMatrix<ValueType>*  prolong) const
{
    log_debug(this, "LocalMatrix::RSExtPIInterpolation()", static_cast<const void*>(&CFmap),
              static_cast<const void*>(&S), FF1, prolong);

    VELQUIN_INTERPOLATION_OPENING("RSExtPIInterpolation");

    // On the host, both passes in one; the two slots serve the rest.
    if(csr.is_host_() && csr.GetNnz() > 0)
    {
        // The combined kernel belongs to the host CSR class and not to the common base, so the
        // cast is needed to reach it. A null result isn't an error: the general passes take over.
        const HostMatrixCSR<ValueType>* host
            = dynamic_cast<const HostMatrixCSR<ValueType>*>(csr.matrix_);
        if(host != NULL)
        {
            // The target must be in CSR before prolong->matrix_ is read for the call, because the
            // conversion may exchange that object. If the kernel then returns false, the counting
            // pass below starts afresh on the same target.
            csr_target_(prolong);
            if(host->RSExtPIProlong(FF1, *CFmap.vector_, *S.vector_, prolong->matrix_))
            {
                prolong->object_name_ = "Prolongation Operator of " + csr.object_name_;
                return;
            }
        }
    }

    // These operands stay empty and only carry the right backend, which the host checks in both
    // passes compare with that of the matrix. f2c is the exception: it gets real storage because
    // the first pass writes it and the second reads it.
    LocalVector<int>       ivec;
    LocalVector<int64_t>   i64vec;
    LocalVector<ValueType> vvec;
    LocalMatrix<ValueType> zero_mat;
    LocalVector<int>       f2c;
    ivec.CloneBackend(*this);
    i64vec.CloneBackend(*this);
    vvec.CloneBackend(*this);
    zero_mat.CloneBackend(*this);
    f2c.CloneBackend(*this);
    f2c.Allocate("f2c map", csr.GetM() + 1);

    // These are the public methods, called on csr and not on this. Each has its own repeat on the
    // host, so the first may run on the host and the second on the accelerator; f2c and prolong
    // are brought back in between. If csr has no nonzeros, both return at once and leave prolong
    // as it is.
    csr.RSExtPIProlongNnz(
        0, csr.GetN(), FF1, i64vec, CFmap, S, zero_mat, ivec, i64vec, &f2c, prolong, NULL);
    // f2c comes directly after the index vector here, whereas the counting pass takes it as a
    // pointer after the inputs. The same empty vectors are passed twice, as the boundary and the
    // extended structure, which is harmless because both are const.
    csr.RSExtPIProlongFill(0, csr.GetN(), FF1, i64vec, f2c, CFmap, S, zero_mat, ivec, i64vec,
                           ivec, i64vec, vvec, prolong, NULL, NULL);

    prolong->object_name_ = "Prolongation Operator of " + csr.object_name_;
}

template <typename ValueType>
void LocalMatrix<ValueType>::RSMMExtPIInterpolation(const LocalVector<int>&  CFmap,
                                                    const LocalVector<bool>& S,
                                                    LocalMatrix<ValueType>*  prolong) const
{
    log_debug(this, "LocalMatrix::RSMMExtPIInterpolation()", static_cast<const void*>(&CFmap),
              static_cast<const void*>(&S), prolong);

    // false selects the scaling of the extended+i variant. The checks and the work are in the
    // shared method.
    this->RSMMExtInterpolation_(CFmap, S, false, prolong);
}

template <typename ValueType>
void LocalMatrix<ValueType>::RSMMExtPEInterpolation(const LocalVector<int>&  CFmap,
                                                    const LocalVector<bool>& S,
                                                    LocalMatrix<ValueType>*  prolong) const
{
    log_debug(this, "LocalMatrix::RSMMExtPEInterpolation()", static_cast<const void*>(&CFmap),
              static_cast<const void*>(&S), prolong);

    // true selects the extended+e scaling, the only step in which the two variants differ apart
    // from the name in messages.
    this->RSMMExtInterpolation_(CFmap, S, true, prolong);
}

// Builds the prolongation by a matrix product: split the matrix into its fine-fine and fine-coarse
// parts, scale them, multiply them, and assemble the result with the rows of the coarse points.
// Each step consumes what the one before wrote. No step is repeated on the host: a kernel that
// returns false ends in failed_.
template <typename ValueType>
void LocalMatrix<ValueType>::RSMMExtInterpolation_(const LocalVector<int>&  CFmap,
                                                   const LocalVector<bool>& S,
                                                   bool                     ext_pe,
                                                   LocalMatrix<ValueType>*  prolong) const
{
    const char* name = ext_pe ? "RSMMExtPEInterpolation" : "RSMMExtPIInterpolation";

    velquin_assert(prolong != NULL);
    velquin_assert(this != prolong);
    velquin_assert(this->is_host_() == CFmap.is_host_());
    velquin_assert(this->is_host_() == S.is_host_());
    velquin_assert(this->is_host_() == prolong->is_host_());
    // This is stricter than the other interpolations, which bring prolong into CSR themselves.
    // Here the caller has to do it, because prolong->matrix_ is used directly in the last step.
    velquin_assert(prolong->GetFormat() == CSR);

    LocalMatrix<ValueType>        csr_mat;
    const LocalMatrix<ValueType>& csr = this->csr_form_(&csr_mat);
    if(this->GetFormat() != CSR)
    {
        LOG_WARNING("LocalMatrix::" << name << "() is performed in CSR format");
    }

    // Reports under the name of the public method and on this matrix, not on its CSR copy, so the
    // message shows what the caller used. Each use below is followed by code that needs the step's
    // result, so the call must not come back.
    auto failed = [&] { this->failed_(name); };

    LocalVector<int>       f2c;
    LocalVector<int>       f2f;
    LocalMatrix<ValueType> A_FF;
    LocalMatrix<ValueType> A_FC;
    f2c.CloneBackend(*this);
    f2f.CloneBackend(*this);
    A_FF.CloneBackend(*this);
    A_FC.CloneBackend(*this);
    // Both maps are sized by rows plus one and written by the split. They number coarse and fine
    // points separately. With rows F, C, F, F, a running count of the fine ones is 0, 1, 1, 2, 3,
    // and the last entry gives their number, which is why one more place is needed.
    f2c.Allocate("f2c map", csr.GetM() + 1);
    f2f.Allocate("f2f map", csr.GetM() + 1);

    // Fills four outputs in one call: the two maps and the two submatrices. The submatrices were
    // given only a backend before, so their size and entries come from here.
    if(!csr.matrix_->RSMMExtPISplit(*CFmap.vector_, *S.vector_, f2c.vector_, f2f.vector_,
                                    A_FF.matrix_, A_FC.matrix_))
    {
        failed();
    }

    // The variants differ in what they may change: the extended+e kernel gets A_FC as a pointer
    // and can rescale it together with A_FF, while the extended+i kernel gets it by reference as
    // an input. Both write A_FF, so the scaling must run exactly once and before the product.
    const bool scaled
        = ext_pe ? csr.matrix_->RSMMExtPEScale(*CFmap.vector_, *f2f.vector_, A_FC.matrix_,
                                               A_FF.matrix_)
                 : csr.matrix_->RSMMExtPIScale(*CFmap.vector_, *f2f.vector_, *A_FC.matrix_,
                                               A_FF.matrix_);
    if(!scaled)
    {
        failed();
    }

    LocalMatrix<ValueType> W;
    W.CloneBackend(*this);
    // The order of the factors matters: the columns of A_FF and the rows of A_FC both run over the
    // fine points. With 3 fine and 2 coarse points, a 3 x 3 matrix times a 3 x 2 matrix gives a 3
    // x 2 matrix W, with one row of weights for each fine point.
    W.MatrixMult(A_FF, A_FC);
    // The factors are not needed after the product, and releasing them here keeps them from adding
    // to the memory used while prolong is assembled.
    A_FF.Clear();
    A_FC.Clear();

    // Both variants use the same assembly. It needs both maps, because a row of W is found by its
    // fine number while the columns of prolong are counted by coarse points.
    if(!csr.matrix_->RSMMExtPIAssembleP(*CFmap.vector_, *f2c.vector_, *f2f.vector_, *W.matrix_,
                                        prolong->matrix_))
    {
        failed();
    }

    prolong->object_name_ = "Prolongation Operator of " + csr.object_name_;
}

// Thins out this matrix itself, unlike the interpolation methods, which are const and write to
// prolong. It is meant to be called on a finished prolongation.
template <typename ValueType>
void LocalMatrix<ValueType>::RSInterpolationTruncation(float trunc_factor, int max_elmts)
{
    log_debug(this, "LocalMatrix::RSInterpolationTruncation()", trunc_factor, max_elmts);

    // A NaN factor counts as set.
    if(trunc_factor <= 0.0f && max_elmts <= 0)
    {
        return;
    }

    // The kernel works on the matrix it is called on, so the lambda has no output operand. The
    // repeat below can reuse it unchanged with the host object as m.
    auto op = [&](BaseMatrix<ValueType>* m) {
        return m->RSInterpolationTruncation(trunc_factor, max_elmts);
    };

    if(op(this->matrix_) == false)
    {
        // As this matrix is changed in place, it can't be repeated on a temporary copy as the
        // const methods do with fallback_b_: the result has to end up in this object.
        this->fallback_a_("RSInterpolationTruncation", CSR, false, op);
    }
}

// The distributed extended+i prolongation

template <typename ValueType>
void LocalMatrix<ValueType>::RSExtPIProlongNnz(int64_t                       global_column_begin,
                                               int64_t                       global_column_end,
                                               bool                          FF1,
                                               const LocalVector<int64_t>&   l2g,
                                               const LocalVector<int>&       CFmap,
                                               const LocalVector<bool>&      S,
                                               const LocalMatrix<ValueType>& ghost,
                                               const LocalVector<int>&       bnd_csr_row_ptr,
                                               const LocalVector<int64_t>&   bnd_csr_col_ind,
                                               LocalVector<int>*             f2c,
                                               LocalMatrix<ValueType>*       prolong_int,
                                               LocalMatrix<ValueType>*       prolong_gst) const
{
    // Counting pass for a row block. It fills f2c and the row structure of the inner part and, if
    // wanted, of the ghost part; RSExtPIProlongFill then needs exactly these results. A NULL for
    // prolong_gst means that no ghost part is built.
    log_debug(this, "LocalMatrix::RSExtPIProlongNnz()", global_column_begin, global_column_end,
              FF1, static_cast<const void*>(&l2g), static_cast<const void*>(&CFmap),
              static_cast<const void*>(&S), static_cast<const void*>(&ghost),
              static_cast<const void*>(&bnd_csr_row_ptr),
              static_cast<const void*>(&bnd_csr_col_ind), f2c, prolong_int, prolong_gst);

    velquin_assert(f2c != NULL);
    velquin_assert(prolong_int != NULL);
    // The two parts must be different objects because each gets its own row structure. If one
    // object were passed for both, the second structure would overwrite the first.
    velquin_assert(prolong_int != prolong_gst);
    velquin_assert(this != prolong_int);
    velquin_assert(this != prolong_gst);
    velquin_assert(this->is_host_() == l2g.is_host_());
    velquin_assert(this->is_host_() == CFmap.is_host_());
    velquin_assert(this->is_host_() == S.is_host_());
    velquin_assert(this->is_host_() == ghost.is_host_());
    velquin_assert(this->is_host_() == bnd_csr_row_ptr.is_host_());
    velquin_assert(this->is_host_() == bnd_csr_col_ind.is_host_());
    velquin_assert(this->is_host_() == f2c->is_host_());
    velquin_assert(this->is_host_() == prolong_int->is_host_());
    // The side is checked only when a ghost part is given; without one the condition counts as
    // met.
    velquin_assert(prolong_gst != NULL ? this->is_host_() == prolong_gst->is_host_() : true);

    // With no nonzeros neither f2c nor the parts are written, so the caller can't read them as
    // results of this call.
    if(this->GetNnz() <= 0)
    {
        return;
    }

    // Used at two places: before the first try on a host CSR matrix, and in the hook once the
    // parts have been moved to the host. The optional ghost part is left out when it is NULL.
    auto targets = [&] {
        csr_target_(prolong_int);
        if(prolong_gst != NULL)
        {
            csr_target_(prolong_gst);
        }
    };
    if(this->is_host_() && (this->GetFormat() == CSR))
    {
        targets();
    }

    // Inputs come in as parameters, so the same call can be made with the caller's operands or
    // with host copies. The outputs are captured instead, because they are moved and not copied:
    // f2c->vector_ and the parts' matrix_ are read at each call and so lead to the current side.
    auto op = [&](BaseMatrix<ValueType>* m, const LocalVector<int64_t>& l, const LocalVector<int>& cf,
                  const LocalVector<bool>& s, const LocalMatrix<ValueType>& g,
                  const LocalVector<int>& bp, const LocalVector<int64_t>& bc) {
        return m->RSExtPIProlongNnz(global_column_begin, global_column_end, FF1, *l.vector_,
                                    *cf.vector_, *s.vector_, *g.matrix_, *bp.vector_, *bc.vector_,
                                    f2c->vector_, prolong_int->matrix_,
                                    prolong_gst != NULL ? prolong_gst->matrix_ : NULL);
    };

    if(op(this->matrix_, l2g, CFmap, S, ghost, bnd_csr_row_ptr, bnd_csr_col_ind))
    {
        return;
    }

    LocalVector<int64_t>   l2g_host;
    LocalVector<int>       cf_host;
    LocalVector<bool>      S_host;
    LocalMatrix<ValueType> ghost_host;
    LocalVector<int>       bnd_ptr_host;
    LocalVector<int64_t>   bnd_col_host;

    // Between the passes the parts hold only their rows: they stay in CSR.
    this->fallback_b_(
        "RSExtPIProlongNnz", CSR,
        [&] {
            l2g_host.CopyFrom(l2g);
            cf_host.CopyFrom(CFmap);
            S_host.CopyFrom(S);
            // The empty host matrix first takes the format and block dimension of the ghost, so
            // that the copy meets a matching layout. Only then, further down, is the copy turned
            // into CSR for the host kernel; the caller's ghost matrix is not changed.
            ghost_host.ConvertTo(ghost.GetFormat(), ghost.GetBlockDimension());
            ghost_host.CopyFrom(ghost);
            bnd_ptr_host.CopyFrom(bnd_csr_row_ptr);
            bnd_col_host.CopyFrom(bnd_csr_col_ind);
            f2c->MoveToHost();
            prolong_int->MoveToHost();
            if(prolong_gst != NULL)
            {
                prolong_gst->MoveToHost();
            }
            // Follows the copies and moves, since both the ghost copy and the parts must be on the
            // host before their formats are adjusted.
            ghost_host.ConvertTo(CSR, 1);
            targets();
        },
        [&](BaseMatrix<ValueType>* m) {
            return op(m, l2g_host, cf_host, S_host, ghost_host, bnd_ptr_host, bnd_col_host);
        },
        [] {},
        [&] {
            // f2c returns with the parts because the fill pass checks that it lies on the same
            // side as the matrix.
            f2c->MoveToAccelerator();
            prolong_int->MoveToAccelerator();
            if(prolong_gst != NULL)
            {
                prolong_gst->MoveToAccelerator();
            }
        });
}

// Second pass: writes columns and values into the parts that RSExtPIProlongNnz sized, using its
// f2c. In addition to the boundary structure it takes the neighbours' extended rows with values,
// and it can report the global columns of the ghost part. The column range, FF1, the splitting and
// the flags must be the same as in the counting pass, or the entries won't fit the counted rows.
template <typename ValueType>
void LocalMatrix<ValueType>::RSExtPIProlongFill(int64_t                       global_column_begin,
                                                int64_t                       global_column_end,
                                                bool                          FF1,
                                                const LocalVector<int64_t>&   l2g,
                                                const LocalVector<int>&       f2c,
                                                const LocalVector<int>&       CFmap,
                                                const LocalVector<bool>&      S,
                                                const LocalMatrix<ValueType>& ghost,
                                                const LocalVector<int>&       bnd_csr_row_ptr,
                                                const LocalVector<int64_t>&   bnd_csr_col_ind,
                                                const LocalVector<int>&       ext_csr_row_ptr,
                                                const LocalVector<int64_t>&   ext_csr_col_ind,
                                                const LocalVector<ValueType>& ext_csr_val,
                                                LocalMatrix<ValueType>*       prolong_int,
                                                LocalMatrix<ValueType>*       prolong_gst,
                                                LocalVector<int64_t>*         global_ghost_col) const
{
    log_debug(this, "LocalMatrix::RSExtPIProlongFill()", global_column_begin, global_column_end,
              FF1, static_cast<const void*>(&l2g), static_cast<const void*>(&f2c),
              static_cast<const void*>(&CFmap), static_cast<const void*>(&S),
              static_cast<const void*>(&ghost), static_cast<const void*>(&bnd_csr_row_ptr),
              static_cast<const void*>(&bnd_csr_col_ind),
              static_cast<const void*>(&ext_csr_row_ptr),
              static_cast<const void*>(&ext_csr_col_ind), static_cast<const void*>(&ext_csr_val),
              prolong_int, prolong_gst, global_ghost_col);

    // An empty column range, with begin equal to end, is allowed; a reversed or negative one is
    // not.
    velquin_assert(global_column_begin >= 0);
    velquin_assert(global_column_end >= global_column_begin);
    velquin_assert(prolong_int != NULL);
    velquin_assert(prolong_int != prolong_gst);
    velquin_assert(this != prolong_int);
    velquin_assert(this != prolong_gst);
    velquin_assert(this->is_host_() == l2g.is_host_());
    velquin_assert(this->is_host_() == f2c.is_host_());
    velquin_assert(this->is_host_() == CFmap.is_host_());
    velquin_assert(this->is_host_() == S.is_host_());
    velquin_assert(this->is_host_() == ghost.is_host_());
    velquin_assert(this->is_host_() == bnd_csr_row_ptr.is_host_());
    velquin_assert(this->is_host_() == bnd_csr_col_ind.is_host_());
    velquin_assert(this->is_host_() == ext_csr_row_ptr.is_host_());
    velquin_assert(this->is_host_() == ext_csr_col_ind.is_host_());
    velquin_assert(this->is_host_() == ext_csr_val.is_host_());
    velquin_assert(this->is_host_() == prolong_int->is_host_());
    // Both ghost outputs are optional and are checked separately, so either may be NULL.
    velquin_assert(prolong_gst != NULL ? this->is_host_() == prolong_gst->is_host_() : true);
    velquin_assert(global_ghost_col != NULL ? this->is_host_() == global_ghost_col->is_host_()
                                            : true);

    if(this->GetNnz() <= 0)
    {
        return;
    }

    // Two pairs of parameters have the same types, the boundary structure bp and bc and the
    // extended structure ep and ec. Exchanging them would compile, so the order must be kept the
    // same in the lambda, the first call and the host repeat.
    auto op = [&](BaseMatrix<ValueType>* m, const LocalVector<int64_t>& l,
                  const LocalVector<int>& fc, const LocalVector<int>& cf,
                  const LocalVector<bool>& s, const LocalMatrix<ValueType>& g,
                  const LocalVector<int>& bp, const LocalVector<int64_t>& bc,
                  const LocalVector<int>& ep, const LocalVector<int64_t>& ec,
                  const LocalVector<ValueType>& ev) {
        return m->RSExtPIProlongFill(
            global_column_begin, global_column_end, FF1, *l.vector_, *fc.vector_, *cf.vector_,
            *s.vector_, *g.matrix_, *bp.vector_, *bc.vector_, *ep.vector_, *ec.vector_,
            *ev.vector_, prolong_int->matrix_, prolong_gst != NULL ? prolong_gst->matrix_ : NULL,
            global_ghost_col != NULL ? global_ghost_col->vector_ : NULL);
    };

    // The parts are not passed through csr_target_ before the first try, as they are in the
    // counting pass. That could clear them, and with them the row structure that this pass has to
    // fill.
    if(op(this->matrix_, l2g, f2c, CFmap, S, ghost, bnd_csr_row_ptr, bnd_csr_col_ind,
          ext_csr_row_ptr, ext_csr_col_ind, ext_csr_val))
    {
        return;
    }

    LocalMatrix<ValueType> ghost_host;
    LocalVector<int64_t>   l2g_host;
    LocalVector<int>       f2c_host;
    LocalVector<int>       cf_host;
    LocalVector<bool>      S_host;
    LocalVector<int>       bnd_ptr_host;
    LocalVector<int64_t>   bnd_col_host;
    LocalVector<int>       ext_ptr_host;
    LocalVector<int64_t>   ext_col_host;
    LocalVector<ValueType> ext_val_host;

    this->fallback_b_(
        "RSExtPIProlongFill", CSR,
        [&] {
            // Same sequence as in the counting pass: match the ghost's layout, copy, and convert
            // the copy to CSR at the end.
            ghost_host.ConvertTo(ghost.GetFormat(), ghost.GetBlockDimension());
            ghost_host.CopyFrom(ghost);
            l2g_host.CopyFrom(l2g);
            f2c_host.CopyFrom(f2c);
            cf_host.CopyFrom(CFmap);
            S_host.CopyFrom(S);
            bnd_ptr_host.CopyFrom(bnd_csr_row_ptr);
            bnd_col_host.CopyFrom(bnd_csr_col_ind);
            ext_ptr_host.CopyFrom(ext_csr_row_ptr);
            ext_col_host.CopyFrom(ext_csr_col_ind);
            ext_val_host.CopyFrom(ext_csr_val);
            // Moving the parts keeps the counted rows, which are input to this pass as well as the
            // frame for its output.
            prolong_int->MoveToHost();
            if(prolong_gst != NULL)
            {
                prolong_gst->MoveToHost();
            }
            if(global_ghost_col != NULL)
            {
                global_ghost_col->MoveToHost();
            }
            ghost_host.ConvertTo(CSR, 1);
            // The counting pass left the parts in CSR.
            prolong_int->ConvertTo(CSR, 1);
            // A conversion and not csr_target_, because the contents matter now: csr_target_ would
            // empty a part in another format. For a part already in CSR there is nothing to
            // change.
            if(prolong_gst != NULL)
            {
                prolong_gst->ConvertTo(CSR, 1);
            }
        },
        [&](BaseMatrix<ValueType>* m) {
            return op(m, l2g_host, f2c_host, cf_host, S_host, ghost_host, bnd_ptr_host,
                      bnd_col_host, ext_ptr_host, ext_col_host, ext_val_host);
        },
        [&] {
            // Unlike after the counting pass, the parts are complete here, so they can take the
            // format and block dimension of this matrix before they return to the accelerator.
            prolong_int->ConvertTo(this->GetFormat(), this->GetBlockDimension());
            if(prolong_gst != NULL)
            {
                prolong_gst->ConvertTo(this->GetFormat(), this->GetBlockDimension());
            }
        },
        [&] {
            prolong_int->MoveToAccelerator();
            if(prolong_gst != NULL)
            {
                prolong_gst->MoveToAccelerator();
            }
            // The column list was moved to the host for the kernel to write it, so it goes back
            // together with the parts.
            if(global_ghost_col != NULL)
            {
                global_ghost_col->MoveToAccelerator();
            }
        });
}

// Pairwise aggregation and coarse operator

// The const dispatch of a pass; mat is the ghost matrix or NULL. pass(m, g, G)
// runs the pass on backend matrix m with ghost g (NULL without) into G.
template <typename ValueType>
template <typename Pass>
void LocalMatrix<ValueType>::pairwise_(const char* name, const LocalMatrix<ValueType>* mat,
                                       LocalVector<int>* G, Pass pass) const
{
    // An empty matrix ends the pass before G is touched, and nc, Gsize, rG and rGsize keep the
    // values the caller passed in.
    if(this->GetNnz() <= 0)
    {
        return;
    }

    // The counters and rG are not parameters here: the lambda built by the public method holds
    // references to the caller's variables, so the kernel writes to them directly, on either path.
    if(pass(this->matrix_, mat != NULL ? mat->matrix_ : NULL, G->vector_))
    {
        return;
    }

    LocalMatrix<ValueType> mat2_host;
    this->fallback_b_(
        name, CSR,
        [&] {
            if(mat != NULL)
            {
                // The ghost copy takes over format and block dimension before the copy and becomes
                // CSR only after it. Without a ghost matrix mat2_host stays empty and unused.
                mat2_host.ConvertTo(mat->GetFormat(), mat->GetBlockDimension());
                mat2_host.CopyFrom(*mat);
            }
            // G is moved with its contents and not just allocated on the host, which matters for
            // the further pass, where it carries the result of the pass before.
            G->MoveToHost();
            if(mat != NULL)
            {
                mat2_host.ConvertTo(CSR, 1);
            }
        },
        [&](BaseMatrix<ValueType>* m) {
            // Reads G->vector_ again, since the move has changed which object is active. NULL is
            // passed on without a ghost matrix; the lambda of that overload ignores the argument,
            // while the other one dereferences it.
            return pass(m, mat != NULL ? mat2_host.matrix_ : NULL, G->vector_);
        },
        [] {}, [&] { G->MoveToAccelerator(); });
}

// Both passes, each without and with a ghost matrix; RG_STATE is what the
// pass requires of the caller's rG.
#define VELQUIN_PAIRWISE_PASS(NAME, RG_STATE)                                                     \
    template <typename ValueType>                                                                 \
    void LocalMatrix<ValueType>::NAME(ValueType beta, int& nc, LocalVector<int>* G, int& Gsize,  \
                                      int** rG, int& rGsize, int ordering) const                  \
    {                                                                                             \
        log_debug(this, "LocalMatrix::" #NAME "()", beta, nc, G, Gsize, rG, rGsize, ordering);  \
                                                                                                  \
        velquin_assert(rG != NULL);                                                               \
        velquin_assert(RG_STATE);                                                                 \
        velquin_assert(beta > static_cast<ValueType>(0));                                         \
        velquin_assert(G != NULL);                                                                \
        velquin_assert(((this->matrix_ == this->matrix_host_) && (G->vector_ == G->vector_host_)) \
                       || ((this->matrix_ == this->matrix_accel_)                                 \
                           && (G->vector_ == G->vector_accel_)));                                 \
                                                                                                  \
        this->pairwise_(#NAME, NULL, G,                                                           \
                        [&](BaseMatrix<ValueType>* m, BaseMatrix<ValueType>*, BaseVector<int>* g) { \
                            return m->NAME(beta, nc, g, Gsize, rG, rGsize, ordering);             \
                        });                                                                       \
    }                                                                                             \
                                                                                                  \
    template <typename ValueType>                                                                 \
    void LocalMatrix<ValueType>::NAME(const LocalMatrix<ValueType>& mat, ValueType beta, int& nc, \
                                      LocalVector<int>* G, int& Gsize, int** rG, int& rGsize,     \
                                      int ordering) const                                         \
    {                                                                                             \
        log_debug(this, "LocalMatrix::" #NAME "()", static_cast<const void*>(&mat), beta, nc, G,  \
                  Gsize, rG, rGsize, ordering);                                                   \
                                                                                                  \
        velquin_assert(rG != NULL);                                                               \
        velquin_assert(RG_STATE);                                                                 \
        velquin_assert(&mat != this);                                                             \
        velquin_assert(beta > static_cast<ValueType>(0));                                         \
        velquin_assert(G != NULL);                                                                \
        velquin_assert(((this->matrix_ == this->matrix_host_) && (mat.matrix_ == mat.matrix_host_) \
                        && (G->vector_ == G->vector_host_))                                       \
                       || ((this->matrix_ == this->matrix_accel_)                                 \
                           && (mat.matrix_ == mat.matrix_accel_)                                  \
                           && (G->vector_ == G->vector_accel_)));                                 \
                                                                                                  \
        this->pairwise_(                                                                          \
            #NAME, &mat, G,                                                                       \
            [&](BaseMatrix<ValueType>* m, BaseMatrix<ValueType>* gst, BaseVector<int>* g) {       \
                return m->NAME(*gst, beta, nc, g, Gsize, rG, rGsize, ordering);                   \
            });                                                                                   \
    }

// The two conditions on rG set the order of calls: the initial pass needs a pointer that holds no
// array yet, a further pass one that already does. So *rG must be NULL at the start of a new
// aggregation. Each line expands to two overloads, without and with a ghost matrix, and the latter
// must not be this matrix itself.
VELQUIN_PAIRWISE_PASS(InitialPairwiseAggregation, *rG == NULL)
VELQUIN_PAIRWISE_PASS(FurtherPairwiseAggregation, *rG != NULL)
#undef VELQUIN_PAIRWISE_PASS

template <typename ValueType>
void LocalMatrix<ValueType>::CoarsenOperator(LocalMatrix<ValueType>* Ac, int nrow, int ncol,
                                             const LocalVector<int>& G, int Gsize, const int* rG,
                                             int rGsize) const
{
    // Builds the coarse operator Ac from the aggregation arrays G and rG that the pairwise passes
    // deliver. nrow and ncol are handed to the kernel together with the sizes of both arrays, and
    // each of them must be positive.
    log_debug(this, "LocalMatrix::CoarsenOperator()", Ac, nrow, ncol,
              static_cast<const void*>(&G), Gsize, rG, rGsize);

    velquin_assert(Ac != NULL);
    velquin_assert(Ac != this);
    velquin_assert(nrow > 0);
    velquin_assert(ncol > 0);
    velquin_assert(rG != NULL);
    velquin_assert(Gsize > 0);
    velquin_assert(rGsize > 0);
    velquin_assert(((this->matrix_ == this->matrix_host_) && (Ac->matrix_ == Ac->matrix_host_)
                    && (G.vector_ == G.vector_host_))
                   || ((this->matrix_ == this->matrix_accel_) && (Ac->matrix_ == Ac->matrix_accel_)
                       && (G.vector_ == G.vector_accel_)));

    // An empty matrix leaves Ac untouched; it is neither cleared nor given the requested size.
    if(this->GetNnz() <= 0)
    {
        return;
    }

    // Prepares Ac for the direct host CSR case, before Ac->matrix_ is read in the lambda.
    if(this->is_host_() && (this->GetFormat() == CSR))
    {
        csr_target_(Ac);
    }

    // G is a parameter, so the repeat can supply a host version of it. rG is a plain pointer and
    // is passed unchanged on both paths, and Ac is looked up at call time because the hook moves
    // it.
    auto op = [&](BaseMatrix<ValueType>* m, const BaseVector<int>& g) {
        return m->CoarsenOperator(Ac->matrix_, nrow, ncol, g, Gsize, rG, rGsize);
    };

    if(op(this->matrix_, *G.vector_))
    {
        return;
    }

    // Move first, then adjust the format, so that a target in another format is cleared and
    // rebuilt on the host.
    auto to_host = [&] {
        Ac->MoveToHost();
        csr_target_(Ac);
    };
    auto back_format = [&] { Ac->ConvertTo(this->GetFormat(), this->GetBlockDimension()); };
    auto to_accel    = [&] { Ac->MoveToAccelerator(); };
    // The hooks are bundled by hand and not passed to fallback_b_, because the warning about the
    // format has to be set on the object before the call. The template arguments repeat the types
    // of the three lambdas in the order of the constructor arguments.
    dispatch::lambdas<decltype(to_host), decltype(back_format), decltype(to_accel)> hooks(
        CSR, to_host, back_format, to_accel);
    // COO reaches CSR without a word; Ac ends in this matrix's format either way.
    hooks.format_warning = this->GetFormat() != COO;
    // G goes in as a trailing operand; op then receives it as the backend vector that belongs to
    // m. The lambdas and hooks are locals of this method, which is enough because the call
    // finishes before they go out of scope.
    this->fallback_const_("CoarsenOperator", hooks, op, G);
}

// Compressed addition

template <typename ValueType>
void LocalMatrix<ValueType>::CompressAdd(const LocalVector<int64_t>&   l2g,
                                         const LocalVector<int64_t>&   global_ghost_col,
                                         const LocalMatrix<ValueType>& ext,
                                         LocalVector<int64_t>*         global_col)
{
    // Adds the entries of ext to this matrix in place, which is why the method isn't const. There
    // is no early return for an empty matrix: ext may still bring entries that have to be added.
    log_debug(this, "LocalMatrix::CompressAdd()", static_cast<const void*>(&l2g),
              static_cast<const void*>(&global_ghost_col), static_cast<const void*>(&ext),
              global_col);

    velquin_assert(l2g.is_host_() == this->is_host_());
    velquin_assert(global_ghost_col.is_host_() == this->is_host_());
    velquin_assert(ext.is_host_() == this->is_host_());
    // global_col is an optional output. The same test for NULL returns in the kernel call and in
    // both hooks, so a caller that doesn't need the columns can leave it out.
    if(global_col != NULL)
    {
        velquin_assert(global_col->is_host_() == this->is_host_());
    }

    // The const operands are parameters, so that host copies can take their place; global_col is
    // captured, because it is moved and its vector_ must be read after the move.
    auto op = [&](BaseMatrix<ValueType>* m, const LocalVector<int64_t>& l,
                  const LocalVector<int64_t>& ggc, const LocalMatrix<ValueType>& e) {
        return m->CompressAdd(*l.vector_, *ggc.vector_, *e.matrix_,
                              global_col != NULL ? global_col->vector_ : NULL);
    };

    if(op(this->matrix_, l2g, global_ghost_col, ext))
    {
        return;
    }

    LocalVector<int64_t>   l2g_host;
    LocalVector<int64_t>   ggc_host;
    LocalMatrix<ValueType> ext_host;
    // This variant of the fallback repeats the work on this matrix itself, as in
    // RSInterpolationTruncation. The hook for restoring a format is empty, since ext_host is a
    // temporary and global_col is a vector without a matrix format.
    this->fallback_a_(
        "CompressAdd", CSR, false,
        [&] {
            l2g_host.CopyFrom(l2g);
            ggc_host.CopyFrom(global_ghost_col);
            // The layout of ext is matched before the copy, and the copy is converted to CSR at
            // the end of the hook, so the caller's ext keeps its format and side.
            ext_host.ConvertTo(ext.GetFormat(), ext.GetBlockDimension());
            ext_host.CopyFrom(ext);
            if(global_col != NULL)
            {
                global_col->MoveToHost();
            }
            ext_host.ConvertTo(CSR, 1);
        },
        [&](BaseMatrix<ValueType>* m) { return op(m, l2g_host, ggc_host, ext_host); }, [] {},
        [&] {
            if(global_col != NULL)
            {
                global_col->MoveToAccelerator();
            }
        });
}

#undef VELQUIN_INTERPOLATION_OPENING
#undef VELQUIN_AGGREGATE_OPENING
#undef VELQUIN_CSR_FORM_WARNING
#undef VELQUIN_PMIS_PASS

// The templates are defined in a source file, so other files can link only to what is instantiated
// here. A new public method needs a line in this list, and each overload needs its own, with the
// exact signature including const. Helpers such as csr_steps_ and pairwise_ are left out because
// their uses in this file instantiate them.
#define VELQUIN_INSTANTIATE(T)                                                                \
    template void LocalMatrix<T>::AMGConnect(T, LocalVector<int>*) const;                    \
    template void LocalMatrix<T>::AMGAggregate(const LocalVector<int>&, LocalVector<int>*)   \
        const;                                                                                \
    template void LocalMatrix<T>::AMGPMISAggregate(const LocalVector<int>&, LocalVector<int>*) \
        const;                                                                                \
    template void LocalMatrix<T>::AMGSmoothedAggregation(                                     \
        T, const LocalVector<int>&, const LocalVector<int>&, LocalMatrix<T>*, int) const;     \
    template void LocalMatrix<T>::AMGAggregation(const LocalVector<int>&, LocalMatrix<T>*)   \
        const;                                                                                \
    template void LocalMatrix<T>::AMGGreedyAggregate(                                         \
        T, LocalVector<bool>*, LocalVector<int64_t>*, LocalVector<int64_t>*) const;           \
    template void LocalMatrix<T>::AMGPMISAggregate(                                           \
        T, LocalVector<bool>*, LocalVector<int64_t>*, LocalVector<int64_t>*) const;           \
    template void LocalMatrix<T>::AMGSmoothedAggregation(                                     \
        T, const LocalVector<bool>&, const LocalVector<int64_t>&, const LocalVector<int64_t>&, \
        LocalMatrix<T>*, int) const;                                                          \
    template void LocalMatrix<T>::AMGUnsmoothedAggregation(                                   \
        const LocalVector<int64_t>&, const LocalVector<int64_t>&, LocalMatrix<T>*) const;     \
    template void LocalMatrix<T>::RSCoarsening(float, LocalVector<int>*, LocalVector<bool>*)  \
        const;                                                                                \
    template void LocalMatrix<T>::RSPMISCoarsening(float, LocalVector<int>*,                 \
                                                   LocalVector<bool>*) const;                 \
    template void LocalMatrix<T>::RSDirectInterpolation(                                      \
        const LocalVector<int>&, const LocalVector<bool>&, LocalMatrix<T>*) const;            \
    template void LocalMatrix<T>::RSExtPIInterpolation(                                       \
        const LocalVector<int>&, const LocalVector<bool>&, bool, LocalMatrix<T>*) const;      \
    template void LocalMatrix<T>::RSMMExtPIInterpolation(                                     \
        const LocalVector<int>&, const LocalVector<bool>&, LocalMatrix<T>*) const;            \
    template void LocalMatrix<T>::RSMMExtPEInterpolation(                                     \
        const LocalVector<int>&, const LocalVector<bool>&, LocalMatrix<T>*) const;            \
    template void LocalMatrix<T>::RSInterpolationTruncation(float, int);                      \
    template void LocalMatrix<T>::RSExtPIProlongNnz(                                          \
        int64_t, int64_t, bool, const LocalVector<int64_t>&, const LocalVector<int>&,         \
        const LocalVector<bool>&, const LocalMatrix<T>&, const LocalVector<int>&,             \
        const LocalVector<int64_t>&, LocalVector<int>*, LocalMatrix<T>*, LocalMatrix<T>*)     \
        const;                                                                                \
    template void LocalMatrix<T>::RSExtPIProlongFill(                                         \
        int64_t, int64_t, bool, const LocalVector<int64_t>&, const LocalVector<int>&,         \
        const LocalVector<int>&, const LocalVector<bool>&, const LocalMatrix<T>&,             \
        const LocalVector<int>&, const LocalVector<int64_t>&, const LocalVector<int>&,        \
        const LocalVector<int64_t>&, const LocalVector<T>&, LocalMatrix<T>*, LocalMatrix<T>*, \
        LocalVector<int64_t>*) const;                                                         \
    template void LocalMatrix<T>::InitialPairwiseAggregation(T, int&, LocalVector<int>*,     \
                                                             int&, int**, int&, int) const;   \
    template void LocalMatrix<T>::InitialPairwiseAggregation(                                 \
        const LocalMatrix<T>&, T, int&, LocalVector<int>*, int&, int**, int&, int) const;     \
    template void LocalMatrix<T>::FurtherPairwiseAggregation(T, int&, LocalVector<int>*,     \
                                                             int&, int**, int&, int) const;   \
    template void LocalMatrix<T>::FurtherPairwiseAggregation(                                 \
        const LocalMatrix<T>&, T, int&, LocalVector<int>*, int&, int**, int&, int) const;     \
    template void LocalMatrix<T>::CoarsenOperator(LocalMatrix<T>*, int, int,                 \
                                                  const LocalVector<int>&, int, const int*,   \
                                                  int) const;                                 \
    template void LocalMatrix<T>::CompressAdd(const LocalVector<int64_t>&,                   \
                                              const LocalVector<int64_t>&,                    \
                                              const LocalMatrix<T>&, LocalVector<int64_t>*);

// Expands the list once for each value type the macro supplies, so every method above has to
// compile for each of them.
VELQUIN_FOR_FLOAT_TYPES(VELQUIN_INSTANTIATE)
#undef VELQUIN_INSTANTIATE
} // namespace velquin
