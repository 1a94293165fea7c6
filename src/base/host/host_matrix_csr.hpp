// The host matrix in compressed sparse row storage.
#pragma once

#include "base/base_matrix.hpp"
#include "base/host/csr_storage.hpp"
#include "base/host/host_matrix_csr_fatal.hpp"
#include "base/host/host_space.hpp"
#include "base/host/host_vector.hpp"
#include "base/matrix_formats.hpp"

#include <cstddef>
#include <cstdint>

namespace velquin
{
// Declares the CSR matrix of the host: it stores a sparse matrix and runs value updates, products,
// orderings, factorizations and multigrid setup on it. The class hands itself and HostVector to
// the storage layer as template arguments, so code shared with the device matrix can work with the
// host's own types. Operands arrive as BaseMatrix and BaseVector, and results go either into this
// record or out through pointer and reference parameters. Longer algorithms are cut into steps
// whose state travels between calls in vectors, so a counting pass has to run before its filling
// pass, with the same inputs. Distributed matrices come as an interior block plus a ghost block,
// with global column numbers kept in separate 64-bit vectors.
template <typename ValueType>
class HostVector;
namespace amg_coarse
{
    // Must be declared before the class, because the friend declaration further down uses a
    // qualified name, and a qualified name can only refer to a template already declared in that
    // namespace.
    template <typename ValueType> struct HostCsr;
}

// The CSR layer holds the record and the operations shared with the device
// matrix; this class adds the host's own.
template <typename ValueType>
class HostMatrixCSR : public CsrStorage<ValueType,
                                        HostMatrix<ValueType>,
                                        HostSpace,
                                        HostMatrixCSR<ValueType>,
                                        HostVector>
{
public:
    // Takes no backend descriptor, unlike the constructor below, so a matrix built this way has
    // been told nothing about the backend it runs on.
    HostMatrixCSR();
    // Being explicit, it keeps a descriptor from turning silently into a temporary matrix where a
    // const matrix reference is expected.
    explicit HostMatrixCSR(const Velquin_Backend_Descriptor& local_backend);
    // Matrices are handled through BaseMatrix pointers, so destruction has to dispatch to this
    // class for the host record to be dealt with by its own type.
    virtual ~HostMatrixCSR();

    virtual void         Info() const;
    virtual unsigned int GetMatFormat() const;
    // It is const and answers only with a flag, so it can report a bad structure to the caller but
    // cannot repair the record.
    virtual bool         Check() const;

    // The fatal end of an operation of the shared layer.
    [[noreturn]] static void fatal_(const char* message) { host_matrix_csr_fatal(message); }

    // The count is 64-bit while the row offsets are int32_t. The last offset of a CSR matrix
    // equals the number of entries, so a count above 2147483647 cannot be expressed in the
    // offsets. A matrix of 3 rows and 7 entries has 4 offsets, 7 columns and 7 values.
    virtual void AllocateCSR(int64_t nnz, int nrow, int ncol);
    // The arrays come by address, so the call can take them over and change the caller's own
    // pointers. The sizes travel with them because bare pointers carry no length; nnz, nrow and
    // ncol must describe the arrays exactly, with nrow + 1 offsets.
    virtual void SetDataPtrCSR(
        int32_t** row_offset, int** col, ValueType** val, int64_t nnz, int nrow, int ncol);
    // The counterpart of SetDataPtrCSR: the arrays go out through the caller's pointers. No sizes
    // are returned here, so a caller that needs nnz, nrow or ncol has to read them before giving
    // up the record.
    virtual void LeaveDataPtrCSR(int32_t** row_offset, int** col, ValueType** val);
    virtual void Clear();

    // Value operations
    virtual bool Zeros();
    // The scaling and adding operations come in threes, for the whole matrix, the diagonal and the
    // off-diagonal part. For a row with diagonal 4 and neighbours -1 and -1, a factor of 2 on the
    // diagonal alone gives 8, -1, -1, and on the rest alone 4, -2, -2.
    virtual bool Scale(ValueType alpha);
    virtual bool ScaleDiagonal(ValueType alpha);
    virtual bool ScaleOffDiagonal(ValueType alpha);
    virtual bool AddScalar(ValueType alpha);
    // CSR holds only the entries in its pattern. A row without a stored diagonal has no slot in
    // the value array for alpha, so a shift of the full diagonal relies on a pattern that contains
    // it.
    virtual bool AddScalarDiagonal(ValueType alpha);
    virtual bool AddScalarOffDiagonal(ValueType alpha);
    // Gershgorin's theorem places the eigenvalues in discs centred on the diagonal entries, with
    // the sum of the off-diagonal magnitudes of the row as radius. For rows (4, -1) and (-1, 4)
    // the discs span 3 to 5. The two bounds come back by reference because the return value is the
    // success flag.
    virtual bool Gershgorin(ValueType& lambda_min, ValueType& lambda_max) const;

    // Extraction
    virtual bool ExtractSubMatrix(int                    row_offset,
                                  int                    col_offset,
                                  int                    row_size,
                                  int                    col_size,
                                  BaseMatrix<ValueType>* mat) const;
    virtual bool ExtractDiagonal(BaseVector<ValueType>* vec_diag) const;
    // A reciprocal exists only for a nonzero diagonal, so a row whose diagonal is absent or zero
    // has no meaningful inverse. Callers that use the result as a scaling need a matrix with a
    // full, nonzero diagonal.
    virtual bool ExtractInverseDiagonal(BaseVector<ValueType>* vec_inv_diag) const;
    virtual bool ExtractU(BaseMatrix<ValueType>* U) const;
    virtual bool ExtractUDiagonal(BaseMatrix<ValueType>* U) const;
    virtual bool ExtractL(BaseMatrix<ValueType>* L) const;
    virtual bool ExtractLDiagonal(BaseMatrix<ValueType>* L) const;

    // Copies and conversion
    virtual bool ConvertFrom(const BaseMatrix<ValueType>& mat);
    // It returns nothing, so unlike ConvertFrom it has no flag with which to say that the source's
    // format is not served. Use ConvertFrom where the format may differ and the answer matters.
    virtual void CopyFrom(const BaseMatrix<ValueType>& mat);
    virtual void CopyTo(BaseMatrix<ValueType>* mat) const;
    // No sizes are passed, so the lengths have to come from this matrix, which must already be
    // allocated to match. The source arrays are read as nrow + 1 offsets and nnz columns and
    // values; shorter arrays would be read past their end.
    virtual void CopyFromCSR(const int32_t* row_offsets, const int* col, const ValueType* val);
    // The caller supplies the three destination arrays, and nothing here tells the call how long
    // they are. They need room for nrow + 1 offsets, nnz columns and nnz values of this matrix.
    virtual void CopyToCSR(int32_t* row_offsets, int* col, ValueType* val) const;
    // Differs from CopyFromCSR in carrying the sizes along, so it does not depend on an earlier
    // allocation of the right shape. The source arrays are const and stay with the caller.
    virtual void CopyFromHostCSR(const int32_t*   row_offset,
                                 const int*       col,
                                 const ValueType* val,
                                 int64_t          nnz,
                                 int              nrow,
                                 int              ncol);

    // Transfer operators from an aggregate map
    virtual bool CreateFromMap(const BaseVector<int>& map, int n, int m);
    // This overload has a second result: besides this matrix it fills pro from the same map, which
    // saves the caller a separate pass to obtain the companion operator.
    virtual bool
        CreateFromMap(const BaseVector<int>& map, int n, int m, BaseMatrix<ValueType>* pro);

    // Products with vectors
    virtual void Apply(const BaseVector<ValueType>& in, BaseVector<ValueType>* out) const;
    // Adds a scaled product to what out already holds, so out must be initialized. With row
    // entries 2 in column 0 and 1 in column 2, in = (1, 5, 3), scalar 2 and an old value of 10,
    // the row gives 2*1 + 1*3 = 5 and the result is 10 + 2*5 = 20. Use different vectors for in
    // and out, since rows written early would otherwise feed later ones.
    virtual void ApplyAdd(const BaseVector<ValueType>& in,
                          ValueType                    scalar,
                          BaseVector<ValueType>*       out) const;

private:
    // The formats convert through each other's records.
    friend class HostMatrixMCSR<ValueType>;
    // Friendship runs one way. This line opens the CSR record to the BCSR matrix, but code of this
    // class can reach into a BCSR record only if that class names it in turn, so a new format
    // needs a friend line on both sides.
    friend class HostMatrixBCSR<ValueType>;
    friend class HostMatrixCOO<ValueType>;
    friend class HostMatrixDIA<ValueType>;
    friend class HostMatrixELL<ValueType>;
    friend class HostMatrixHYB<ValueType>;
    friend class HostMatrixDENSE<ValueType>;

    // The accelerator matrices copy from and to the host record.
    friend class TORQAcceleratorMatrixCSR<ValueType>;
    // The grant is per value type: the double version of an accelerator matrix reaches the double
    // host matrix and not the float one. Conversions across value types therefore cannot rely on
    // these lines.
    friend class TORQAcceleratorMatrixMCSR<ValueType>;
    friend class TORQAcceleratorMatrixBCSR<ValueType>;
    friend class TORQAcceleratorMatrixCOO<ValueType>;
    friend class TORQAcceleratorMatrixDIA<ValueType>;
    friend class TORQAcceleratorMatrixELL<ValueType>;
    friend class TORQAcceleratorMatrixHYB<ValueType>;
    friend class TORQAcceleratorMatrixDENSE<ValueType>;

    // The AMG's coarse solves read the arrays in place.
    friend struct amg_coarse::HostCsr<ValueType>;

    // Structure, orderings, products and sums (host_matrix_csr_structure.cpp)
public:
    // Applies an ordering, where the methods below compute one. They are const and only write the
    // permutation, so reordering takes two calls: first obtain the vector, then pass it here. The
    // same permutation has to be applied to the vectors of the system, or rows and unknowns no
    // longer match.
    virtual bool Permute(const BaseVector<int>& permutation);
    virtual bool CMK(BaseVector<int>* permutation) const;
    virtual bool RCMK(BaseVector<int>* permutation) const;
    virtual bool ConnectivityOrder(BaseVector<int>* permutation) const;
    // The int** parameter lets the call hand an array of num_colors counts to the caller, which
    // could not size it beforehand because the number of colors is itself a result. With counts 3,
    // 2 and 2, the permuted rows fall into the blocks 0-2, 3-4 and 5-6.
    virtual bool
        MultiColoring(int& num_colors, int** size_colors, BaseVector<int>* permutation) const;
    // Both this and ZeroBlockPermutation return a split point in size next to the permutation. The
    // two belong together: the permutation orders the rows, and size tells where the leading block
    // ends.
    virtual bool MaximalIndependentSet(int& size, BaseVector<int>* permutation) const;
    virtual bool ZeroBlockPermutation(int& size, BaseVector<int>* permutation) const;

    virtual bool SymbolicPower(int p);
    // The one-operand form uses this matrix as the other factor and overwrites it with the
    // product's pattern. SymbolicProduct_ permits an operand to be this matrix, which means the
    // new pattern has to be complete before the old record is let go.
    virtual bool SymbolicMatMatMult(const BaseMatrix<ValueType>& src);
    virtual bool MatMatMult(const BaseMatrix<ValueType>& A, const BaseMatrix<ValueType>& B);
    // First half of a split product: it prepares the pattern of A B in this matrix, and
    // NumericMatMatMult then supplies the values. Splitting pays off when the values of A and B
    // change while their patterns do not, since the pattern can then be kept.
    virtual bool SymbolicMatMatMult(const BaseMatrix<ValueType>& A,
                                    const BaseMatrix<ValueType>& B);
    // Needs the pattern from the symbolic call with operands of the same structure. An A or B with
    // a different pattern could produce entries for which this matrix has no slot.
    virtual bool NumericMatMatMult(const BaseMatrix<ValueType>& A,
                                   const BaseMatrix<ValueType>& B);
    // This matrix := R A P without storing R A (not a backend slot: the
    // front end reaches it on the host only); false when it declines, with
    // nothing changed.
    bool TripleProduct(const HostMatrixCSR<ValueType>& R, const HostMatrixCSR<ValueType>& A,
                       const HostMatrixCSR<ValueType>& P)
    {
        // The shared layer does the work. The this-> is required because the base class depends on
        // ValueType, and a plain name would not be looked up there when the template is parsed.
        // The shapes must chain: with R 10 by 100, A 100 by 100 and P 100 by 10, the result is 10
        // by 10. A false return must reach the caller, which can then form the product in two
        // steps.
        return this->triple_product_(R, A, P);
    }
    // A diagonal factor on the right scales columns, one on the left scales rows. With the
    // diagonal (2, 3) and a 2 by 2 matrix of ones, the right product has rows (2, 3) and (2, 3),
    // the left product rows (2, 2) and (3, 3). The diagonal therefore needs one entry per column
    // here and one per row in the left form.
    virtual bool DiagonalMatrixMultR(const BaseVector<ValueType>& diag);
    virtual bool DiagonalMatrixMultL(const BaseVector<ValueType>& diag);
    // The pattern of a sparse sum is the union of both patterns: a row with columns 0 and 2 added
    // to one with columns 1 and 2 needs the three columns 0, 1 and 2. The structure flag is how
    // the caller tells the call about the pattern, since values can be added in place only where
    // this matrix already has the slots.
    virtual bool MatrixAdd(const BaseMatrix<ValueType>& mat,
                           ValueType                    alpha,
                           ValueType                    beta,
                           bool                         structure);

    // The threshold is a double whatever ValueType is, so a float matrix is compared against a
    // value that may have no exact float form. Dropping entries changes nnz, and vectors holding
    // one flag per entry no longer fit afterwards.
    virtual bool Compress(double drop_off);
    // Replaces this matrix, so a 3 by 5 matrix becomes 5 by 3 and the original is gone. The const
    // overload below writes to another matrix and keeps this one.
    virtual bool Transpose();
    virtual bool Transpose(BaseMatrix<ValueType>* T) const;
    virtual bool Sort();
    // The keys are of type long, which has 32 bits on 64-bit Windows and 64 bits on 64-bit Linux.
    // Keys are comparable within one platform, but should not be stored and compared across them.
    virtual bool Key(long& row_key, long& col_key, long& val_key) const;
    // In CSR a column is scattered over the rows, and replacing it may add entries to some rows
    // and remove them from others. That shifts the offsets of later rows, so pointers into the old
    // arrays must not be kept across this call.
    virtual bool ReplaceColumnVector(int idx, const BaseVector<ValueType>& vec);
    virtual bool ReplaceRowVector(int idx, const BaseVector<ValueType>& vec);
    // Reading a column means looking through the rows for idx, while a row is one contiguous range
    // between two offsets. Extracting many columns this way is costly; transposing first and
    // reading rows is the cheaper route.
    virtual bool ExtractColumnVector(int idx, BaseVector<ValueType>* vec) const;
    virtual bool ExtractRowVector(int idx, BaseVector<ValueType>* vec) const;

    // Files: binary CSR and lattixio (host_matrix_csr_io.cpp)
    virtual bool ReadFileCSR(const std::string& filename);
    virtual bool WriteFileCSR(const std::string& filename) const;
    virtual bool ReadFileLXIO(const std::string& filename);
    virtual bool WriteFileLXIO(const std::string& filename) const;

private:
    // This matrix becomes the pattern of L R, values 0; L or R may be this matrix.
    void SymbolicProduct_(const HostMatrixCSR<ValueType>& L, const HostMatrixCSR<ValueType>& R);

    // Factorizations, approximate inverses and the distributed-matrix helpers
    // (host_matrix_csr_factor.cpp); the triangular solves are the storage
    // layer's
public:
    // A virtual slot that only forwards: the backend interface needs an overridable method, and
    // the algorithm lives in the storage layer. The factors take the place of the matrix, so keep
    // a copy if the original values are still needed, for instance to compute residuals.
    virtual bool ILU0Factorize() { return this->ilu0_factorize_(); }
    virtual bool ILUTFactorize(double t, int maxrow);
    virtual bool ILUpFactorizeNumeric(int p, const BaseMatrix<ValueType>& mat);
    // The iteration count and the history leave through raw pointers, and the history has no
    // length parameter of its own. The caller has to provide storage that fits the max_iter it
    // passes.
    virtual bool ItILU0Factorize(ItILU0Algorithm alg,
                                 int             option,
                                 int             max_iter,
                                 double          tolerance,
                                 int*            niter,
                                 double*         history);
    virtual bool ICFactorize(BaseVector<ValueType>* inv_diag)
    {
        // Same forwarding as ILU0Factorize, with one more result: the inverse diagonal is kept in
        // a separate vector, which has to be stored with the factor for the later solves.
        return this->ic_factorize_(inv_diag);
    }

    // The pattern is a pointer where other read-only matrices are references, so a caller can pass
    // NULL when it has no pattern of its own to impose.
    virtual bool FSAI(int power, const BaseMatrix<ValueType>* pattern);
    virtual bool SPAI();

    virtual bool ExtractBoundaryRowNnz(BaseVector<int>*             row_nnz,
                                       const BaseVector<int>&       boundary_index,
                                       const BaseMatrix<ValueType>& gst) const;
    // Second half of a pair: ExtractBoundaryRowNnz delivers the row counts, and the offsets arrive
    // here as const input, so the counts must have been summed in between. Counts of 3, 0 and 2
    // become offsets 0, 3, 3, 5, and both output arrays then need 5 entries. Both passes must see
    // the same boundary_index and gst, or the rows overrun their ranges.
    virtual bool ExtractBoundaryRows(const BaseVector<int>&       bnd_csr_row_ptr,
                                     BaseVector<int64_t>*         bnd_csr_col_ind,
                                     BaseVector<ValueType>*       bnd_csr_val,
                                     int64_t                      global_column_offset,
                                     const BaseVector<int>&       boundary_index,
                                     const BaseVector<int64_t>&   ghost_mapping,
                                     const BaseMatrix<ValueType>& gst) const;
    // Global columns go to a vector of their own because this record stores columns as int. A
    // global column of 3000000000 fits in int64_t but not in a 32-bit int.
    virtual bool ExtractGlobalColumnIndices(int                        ncol,
                                            int64_t                    global_offset,
                                            const BaseVector<int64_t>& l2g,
                                            BaseVector<int64_t>*       global_col) const;
    virtual bool ExtractExtRowNnz(int offset, BaseVector<int>* row_nnz) const;
    // Builds this matrix from three blocks: the interior, the ghost and the received external
    // rows. The blocks are const inputs while this record is rewritten, so this matrix should not
    // be one of them.
    virtual bool MergeToLocal(const BaseMatrix<ValueType>& mat_int,
                              const BaseMatrix<ValueType>& mat_gst,
                              const BaseMatrix<ValueType>& mat_ext,
                              const BaseVector<int>&       vec_ext);

private:
    // Algebraic multigrid building blocks (host_matrix_csr_amg.cpp): strength,
    // greedy and PMIS aggregation, boundary packing, aggregation prolongations,
    // Ruge-Stueben coarsening and interpolation, truncation, pairwise aggregation,
    // renumbering of distributed blocks
public:
    // Start of the local aggregation chain. The connections written here are const input to
    // AMGAggregate or AMGPMISAggregate, whose aggregates in turn feed AMGAggregation or
    // AMGSmoothedAggregation. Connections hold one flag per stored entry and aggregates one value
    // per row: 3 rows with 7 entries give 7 flags and 3 aggregates. Changing the pattern in
    // between breaks that match.
    virtual bool AMGConnect(ValueType eps, BaseVector<int>* connections) const;
    virtual bool AMGAggregate(const BaseVector<int>& connections, BaseVector<int>* aggregates) const;
    virtual bool AMGPMISAggregate(const BaseVector<int>& connections,
                                  BaseVector<int>*       aggregates) const;
    // Takes the connections as well as the aggregates, since smoothing depends on which entries
    // count as strong. They must be the same flags the aggregates were built from.
    virtual bool AMGSmoothedAggregation(ValueType              relax,
                                        const BaseVector<int>& aggregates,
                                        const BaseVector<int>& connections,
                                        BaseMatrix<ValueType>* prolong,
                                        int                    lumping_strat) const;
    virtual bool AMGAggregation(const BaseVector<int>& aggregates,
                                BaseMatrix<ValueType>* prolong) const;
    // Unlike the local aggregation above, this one uses bool flags and 64-bit aggregates, because
    // aggregate numbers and root nodes are global and may exceed the int range. The two families
    // of vectors are not interchangeable.
    virtual bool AMGGreedyAggregate(const BaseVector<bool>& connections,
                                    BaseVector<int64_t>*    aggregates,
                                    BaseVector<int64_t>*    aggregate_root_nodes) const;
    virtual bool AMGBoundaryNnz(const BaseVector<int>&       boundary,
                                const BaseVector<bool>&      connections,
                                const BaseMatrix<ValueType>& ghost,
                                BaseVector<int>*             row_nnz) const;
    // Filling half of the pair begun by AMGBoundaryNnz. The offsets are const here and must come
    // from the summed counts of that call, made with the same boundary, connections and ghost, so
    // that each row's columns fit the range reserved for it.
    virtual bool AMGExtractBoundary(int64_t                      global_column_begin,
                                    const BaseVector<int>&       boundary,
                                    const BaseVector<int64_t>&   l2g,
                                    const BaseVector<bool>&      connections,
                                    const BaseMatrix<ValueType>& ghost,
                                    const BaseVector<int>&       bnd_csr_row_ptr,
                                    BaseVector<int64_t>*         bnd_csr_col_ind) const;
    virtual bool AMGComputeStrongConnections(ValueType                    eps,
                                             const BaseVector<ValueType>& diag,
                                             const BaseVector<int64_t>&   l2g,
                                             BaseVector<bool>*            connections,
                                             const BaseMatrix<ValueType>& ghost) const;
    // Opens the distributed aggregation by writing state and hash, which the later rounds read as
    // const. The connections have to exist by then, so AMGComputeStrongConnections comes first.
    virtual bool AMGPMISInitializeState(int64_t                      global_column_begin,
                                        const BaseVector<bool>&      connections,
                                        BaseVector<int>*             state,
                                        BaseVector<int>*             hash,
                                        const BaseMatrix<ValueType>& ghost) const;
    // Packs the state and hash of boundary rows for a neighbouring process. State changes from
    // round to round, so the packing and the exchange have to be repeated before another search; a
    // neighbour working with stale states could decide against this side.
    virtual bool AMGExtractBoundaryState(const BaseVector<int>&       bnd_csr_row_ptr,
                                         const BaseVector<bool>&      connections,
                                         const BaseVector<int>&       max_state,
                                         const BaseVector<int>&       hash,
                                         BaseVector<int>*             bnd_max_state,
                                         BaseVector<int>*             bnd_hash,
                                         int64_t                      global_column_offset,
                                         const BaseVector<int>&       boundary_index,
                                         const BaseMatrix<ValueType>& gst) const;
    // One round of the search. It reads state, writes the outcome to max_state, and keeps the two
    // apart so that a row's result does not depend on the order in which rows are visited. The
    // undecided flag goes back by reference and tells the caller whether another round is needed,
    // after max_state has become the new state and the boundary values have been exchanged again.
    virtual bool AMGPMISFindMaxNeighbourNode(int64_t                      global_column_begin,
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
                                             const BaseMatrix<ValueType>& ghost) const;
    // Takes state as const and changes max_state, aggregates and root nodes, so a row attached
    // here does not appear in state as a new anchor during the same pass. It belongs after the
    // search rounds, when the remaining rows can look for an aggregate among their strong
    // neighbours.
    virtual bool AMGPMISAddUnassignedNodesToAggregations(int64_t global_column_begin,
                                                         const BaseVector<bool>&    connections,
                                                         const BaseVector<int>&     state,
                                                         const BaseVector<int64_t>& l2g,
                                                         BaseVector<int>*           max_state,
                                                         BaseVector<int64_t>*       aggregates,
                                                         BaseVector<int64_t>* aggregate_root_nodes,
                                                         const BaseMatrix<ValueType>& ghost) const;
    // Reads aggregates without changing them and writes only the root nodes, so the aggregates
    // must have been set before this call.
    virtual bool AMGPMISInitializeAggregateGlobalIndices(int64_t global_column_begin,
                                                         const BaseVector<int64_t>& aggregates,
                                                         BaseVector<int64_t>* aggregate_root_nodes) const;
    virtual bool AMGUnsmoothedAggregation(const BaseVector<int64_t>& aggregates,
                                          BaseMatrix<ValueType>*     prolong) const;
    // Counting pass of the smoothed prolongation: it shapes the interior and ghost blocks and
    // writes f2c. Neither relax nor lumping_strat is a parameter, so they can affect the values
    // but not the number of entries.
    virtual bool AMGSmoothedAggregationProlongNnz(int64_t                      global_column_begin,
                                                  int64_t                      global_column_end,
                                                  const BaseVector<bool>&      connections,
                                                  const BaseVector<int64_t>&   aggregates,
                                                  const BaseVector<int64_t>&   aggregate_root_nodes,
                                                  const BaseMatrix<ValueType>& ghost,
                                                  BaseVector<int>*             f2c,
                                                  BaseMatrix<ValueType>*       prolong_int,
                                                  BaseMatrix<ValueType>*       prolong_gst) const;
    // Filling pass: f2c, connections and aggregates are const and must be those of the counting
    // pass, because the blocks were sized from them. Here relax and lumping_strat enter the
    // values, and the 64-bit global columns of the ghost block go to global_ghost_col, since the
    // block itself stores int columns.
    virtual bool AMGSmoothedAggregationProlongFill(int64_t                      global_column_begin,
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
                                                   BaseVector<int64_t>*         global_ghost_col) const;
    // Same division into counting and filling as the smoothed pair, but without connections, relax
    // or lumping_strat: the aggregates and the root nodes alone determine this prolongation.
    virtual bool AMGUnsmoothedAggregationProlongNnz(int64_t                      global_column_begin,
                                                    int64_t                      global_column_end,
                                                    const BaseVector<int64_t>&   aggregates,
                                                    const BaseVector<int64_t>&   aggregate_root_nodes,
                                                    const BaseMatrix<ValueType>& ghost,
                                                    BaseVector<int>*             f2c,
                                                    BaseMatrix<ValueType>*       prolong_int,
                                                    BaseMatrix<ValueType>*       prolong_gst) const;
    virtual bool AMGUnsmoothedAggregationProlongFill(int64_t                      global_column_begin,
                                                     int64_t                      global_column_end,
                                                     const BaseVector<int64_t>&   aggregates,
                                                     const BaseVector<int64_t>&   aggregate_root_nodes,
                                                     const BaseVector<int>&       f2c,
                                                     const BaseMatrix<ValueType>& ghost,
                                                     BaseMatrix<ValueType>*       prolong_int,
                                                     BaseMatrix<ValueType>*       prolong_gst,
                                                     BaseVector<int64_t>* global_ghost_col) const;

    // Ruge-Stueben coarsening and interpolation truncation
    virtual bool RSCoarsening(float eps, BaseVector<int>* CFmap, BaseVector<bool>* S) const;
    virtual bool RSPMISStrongInfluences(float                        eps,
                                        BaseVector<bool>*            S,
                                        BaseVector<float>*           omega,
                                        int64_t                      global_row_offset,
                                        const BaseMatrix<ValueType>& ghost) const;
    // Works optimistically from the weights omega: it writes CFmap and records its choices in
    // marked. Neighbouring rows may both have been chosen, which is why RSPMISCorrectCoarse reads
    // marked and omega afterwards.
    virtual bool RSPMISUnassignedToCoarse(BaseVector<int>*         CFmap,
                                          BaseVector<bool>*        marked,
                                          const BaseVector<float>& omega) const;
    // Must follow RSPMISUnassignedToCoarse and precede RSPMISCoarseEdgesToFine. If the edges were
    // handled first, rows could be made fine because of a coarse neighbour that the correction
    // then takes back.
    virtual bool RSPMISCorrectCoarse(BaseVector<int>*             CFmap,
                                     const BaseVector<bool>&      S,
                                     const BaseVector<bool>&      marked,
                                     const BaseVector<float>&     omega,
                                     const BaseMatrix<ValueType>& ghost) const;
    virtual bool RSPMISCoarseEdgesToFine(BaseVector<int>*             CFmap,
                                         const BaseVector<bool>&      S,
                                         const BaseMatrix<ValueType>& ghost) const;
    // Ends a round: while undecided comes back true the caller repeats the marking, correcting and
    // edge steps. The flag is separate from the return value, which tells whether the call itself
    // succeeded.
    virtual bool RSPMISCheckUndecided(bool& undecided, const BaseVector<int>& CFmap) const;
    // Counting pass of direct interpolation. Besides f2c it delivers Amin and Amax, which the
    // filling pass takes as const instead of computing them again, so the three vectors have to be
    // kept unchanged until then.
    virtual bool RSDirectProlongNnz(const BaseVector<int>&       CFmap,
                                    const BaseVector<bool>&      S,
                                    const BaseMatrix<ValueType>& ghost,
                                    BaseVector<ValueType>*       Amin,
                                    BaseVector<ValueType>*       Amax,
                                    BaseVector<int>*             f2c,
                                    BaseMatrix<ValueType>*       prolong_int,
                                    BaseMatrix<ValueType>*       prolong_gst) const;
    virtual bool RSDirectProlongFill(const BaseVector<int64_t>&   l2g,
                                     const BaseVector<int>&       f2c,
                                     const BaseVector<int>&       CFmap,
                                     const BaseVector<bool>&      S,
                                     const BaseMatrix<ValueType>& ghost,
                                     const BaseVector<ValueType>& Amin,
                                     const BaseVector<ValueType>& Amax,
                                     BaseMatrix<ValueType>*       prolong_int,
                                     BaseMatrix<ValueType>*       prolong_gst,
                                     BaseVector<int64_t>*         global_ghost_col) const;
    virtual bool RSExtPIBoundaryNnz(const BaseVector<int>&       boundary,
                                    const BaseVector<int>&       CFmap,
                                    const BaseVector<bool>&      S,
                                    const BaseMatrix<ValueType>& ghost,
                                    BaseVector<int>*             row_nnz) const;
    virtual bool RSExtPIExtractBoundary(int64_t                      global_column_begin,
                                        const BaseVector<int>&       boundary,
                                        const BaseVector<int64_t>&   l2g,
                                        const BaseVector<int>&       CFmap,
                                        const BaseVector<bool>&      S,
                                        const BaseMatrix<ValueType>& ghost,
                                        const BaseVector<int>&       bnd_csr_row_ptr,
                                        BaseVector<int64_t>*         bnd_csr_col_ind) const;
    // The counting pass works from received column patterns alone; the values of external rows are
    // first needed by the filling pass. FF1 is a parameter of both passes and must have the same
    // value in each, since it can affect which entries are counted.
    virtual bool RSExtPIProlongNnz(int64_t                      global_column_begin,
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
                                   BaseMatrix<ValueType>*       prolong_gst) const;
    // The ext_csr arrays are additional to the bnd_csr arrays of the counting pass and have their
    // own row offsets, so the two sets must not be indexed with each other's. f2c comes from
    // RSExtPIProlongNnz and, like S and CFmap, has to be unchanged since that call.
    virtual bool RSExtPIProlongFill(int64_t                      global_column_begin,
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
                                    BaseVector<int64_t>*         global_ghost_col) const;
    // The local extended+i prolongation in one pass over the fine rows, the
    // same as the counting and filling slots without ghosts (not a slot of
    // the interface: LocalMatrix::RSExtPIInterpolation reaches it on the
    // host); false when it declines, with nothing changed.
    bool RSExtPIProlong(bool                    FF1,
                        const BaseVector<int>&  CFmap,
                        const BaseVector<bool>& S,
                        BaseMatrix<ValueType>*  prolong) const;
    // Start of the variant built on matrix products: the fine rows are split into a fine-fine and
    // a fine-coarse block, with f2c and f2f to translate row numbers. Both maps are read again by
    // later steps and must outlive the scaling.
    virtual bool RSMMExtPISplit(const BaseVector<int>&  CFmap,
                                const BaseVector<bool>& S,
                                BaseVector<int>*        f2c,
                                BaseVector<int>*        f2f,
                                BaseMatrix<ValueType>*  A_FF,
                                BaseMatrix<ValueType>*  A_FC) const;
    // Here A_FC is const and only A_FF changes, while RSMMExtPEScale modifies both blocks. Call
    // one or the other, before the blocks are multiplied; running both would scale A_FF twice.
    virtual bool RSMMExtPIScale(const BaseVector<int>&       CFmap,
                                const BaseVector<int>&       f2f,
                                const BaseMatrix<ValueType>& A_FC,
                                BaseMatrix<ValueType>*       A_FF) const;
    virtual bool RSMMExtPEScale(const BaseVector<int>& CFmap,
                                const BaseVector<int>& f2f,
                                BaseMatrix<ValueType>* A_FC,
                                BaseMatrix<ValueType>* A_FF) const;
    virtual bool RSMMExtPIAssembleP(const BaseVector<int>&       CFmap,
                                    const BaseVector<int>&       f2c,
                                    const BaseVector<int>&       f2f,
                                    const BaseMatrix<ValueType>& W,
                                    BaseMatrix<ValueType>*       prolong) const;
    // Works on this matrix, so call it on the finished prolongation and not on the operator. It
    // can change nnz, which makes vectors sized by the old entry count, such as the global columns
    // of the ghost block, unusable unless they are rebuilt.
    virtual bool RSInterpolationTruncation(float trunc_factor, int max_elmts);

    // First pairwise pass. The counts and the int** array go out by reference, and the same set of
    // arguments is then passed on to FurtherPairwiseAggregation, so the caller has to keep them
    // together and unmodified between passes.
    virtual bool InitialPairwiseAggregation(ValueType        beta,
                                            int&             nc,
                                            BaseVector<int>* G,
                                            int&             Gsize,
                                            int**            rG,
                                            int&             rGsize,
                                            int              ordering) const;
    // The overload with mat adds a ghost block to the pass. A block without entries is treated as
    // none, so a process without neighbours can use this form too.
    virtual bool InitialPairwiseAggregation(const BaseMatrix<ValueType>& mat,
                                            ValueType                    beta,
                                            int&                         nc,
                                            BaseVector<int>*             G,
                                            int&                         Gsize,
                                            int**                        rG,
                                            int&                         rGsize,
                                            int                          ordering) const;
    virtual bool FurtherPairwiseAggregation(ValueType        beta,
                                            int&             nc,
                                            BaseVector<int>* G,
                                            int&             Gsize,
                                            int**            rG,
                                            int&             rGsize,
                                            int              ordering) const;
    // Updates the state left by an earlier pass, so it cannot come first: nc, the vector and the
    // int** array must hold the results of InitialPairwiseAggregation or of a previous call of
    // this method.
    virtual bool FurtherPairwiseAggregation(const BaseMatrix<ValueType>& mat,
                                            ValueType                    beta,
                                            int&                         nc,
                                            BaseVector<int>*             G,
                                            int&                         Gsize,
                                            int**                        rG,
                                            int&                         rGsize,
                                            int                          ordering) const;
    // Comes after the last pairwise pass and takes its results as const, so the grouping can still
    // be used afterwards. This matrix is const as well, and the coarse matrix goes to a separate
    // object.
    virtual bool CoarsenOperator(BaseMatrix<ValueType>* Ac,
                                 int                    nrow,
                                 int                    ncol,
                                 const BaseVector<int>& G,
                                 int                    Gsize,
                                 const int*             rG,
                                 int                    rGsize) const;

    // Translates between two numberings: mapping is 64-bit and holds global columns, while merged
    // and local_col are int and fit a CSR record. Local numbers mean something only together with
    // the mapping written by the same call.
    virtual bool CombineAndRenumber(int                        ncol,
                                    int64_t                    ext_nnz,
                                    int64_t                    col_begin,
                                    int64_t                    col_end,
                                    const BaseVector<int64_t>& l2g,
                                    const BaseVector<int64_t>& ext,
                                    BaseVector<int>*           merged,
                                    BaseVector<int64_t>*       mapping,
                                    BaseVector<int>*           local_col) const;
    virtual bool SplitInteriorGhost(BaseMatrix<ValueType>* interior,
                                    BaseMatrix<ValueType>* ghost) const;
    // Overwrites the columns of this matrix, so it should run once per set of global columns. A
    // second call would treat numbers that are already local as if they still had to be looked up.
    virtual bool RenumberGlobalToLocal(const BaseVector<int64_t>& column_indices);

    // Assembly of distributed blocks from received rows
    virtual bool CopyGhostFromGlobalReceive(const BaseVector<int>&       boundary,
                                            const BaseVector<int>&       recv_csr_row_ptr,
                                            const BaseVector<int64_t>&   recv_csr_col_ind,
                                            const BaseVector<ValueType>& recv_csr_val,
                                            BaseVector<int64_t>*         global_col);
    // Received rows keep their 64-bit columns outside a matrix, since they can exceed int. The
    // global column range separates what belongs to this block from what goes to ghost, and
    // global_col preserves the global numbers of the ghost entries, which their int columns cannot
    // hold.
    virtual bool CopyFromGlobalReceive(int                          nrow,
                                       int64_t                      global_column_begin,
                                       int64_t                      global_column_end,
                                       const BaseVector<int>&       boundary,
                                       const BaseVector<int>&       recv_csr_row_ptr,
                                       const BaseVector<int64_t>&   recv_csr_col_ind,
                                       const BaseVector<ValueType>& recv_csr_val,
                                       BaseMatrix<ValueType>*       ghost,
                                       BaseVector<int64_t>*         global_col);
    // Changes this matrix, and its global columns come back in global_col. Column data obtained
    // before the call no longer belongs to the new pattern.
    virtual bool CompressAdd(const BaseVector<int64_t>&   l2g,
                             const BaseVector<int64_t>&   global_ghost_col,
                             const BaseMatrix<ValueType>& ext,
                             BaseVector<int64_t>*         global_col);

private:
    // The operands of the global path of the extended+i interpolation.
    struct ExtPIOperands_;
    // The ext_csr parameters are pointers because the counting pass has no external values to give
    // and the filling pass has. ExtPIOperands_ is still incomplete here, which a declaration
    // allows; it must be defined before this method is defined or called.
    ExtPIOperands_ ExtPIGhostOperands_(int64_t                      cf_size,
                                       int64_t                      S_size,
                                       const BaseVector<int64_t>&   l2g,
                                       const BaseMatrix<ValueType>& ghost,
                                       const BaseVector<int>&       bnd_csr_row_ptr,
                                       const BaseVector<int64_t>&   bnd_csr_col_ind,
                                       const BaseVector<int>*       ext_csr_row_ptr,
                                       const BaseVector<int64_t>*   ext_csr_col_ind,
                                       const BaseVector<ValueType>* ext_csr_val,
                                       BaseMatrix<ValueType>*       prolong_gst,
                                       BaseVector<int64_t>*         global_ghost_col) const;
    // Returns nothing, so callers have no result to test. It takes plain sizes and not the vectors
    // themselves, which lets both passes use it before reading an array.
    void CheckExtPIGhost_(int64_t cf_size, int64_t S_size, int gst_nrow, int gst_ncol, int64_t gst_nnz) const;
    // The visit order of a pairwise pass; false for an ordering it cannot serve.
    bool PairwiseVisitList_(int ordering, int* visit) const;
    // The operands of the local aggregations: the connection flags of every
    // entry, and the aggregates, reallocated to one entry per row.
    HostVector<int>* AggregationOperands_(const BaseVector<int>& connections,
                                          BaseVector<int>*       aggregates,
                                          const int**            conn) const;
    // The ghost block of a pairwise pass; a block without entries is none.
    amg_kernels::Ghost<ValueType> PairwiseGhost_(const BaseMatrix<ValueType>& mat) const;
    // The checks both smoothed prolongation passes make, the ghost block they
    // read (none when gst is NULL) and the longest row over both blocks.
    amg_kernels::Ghost<ValueType>
    SmoothedProlongOperands_(const HostVector<bool>* cast_conn, const HostVector<int64_t>* cast_agg,
                             const HostVector<int64_t>* cast_agg_nodes,
                             const HostVector<int>* cast_f2c,
                             const HostMatrixCSR<ValueType>* cast_gst, int* longest) const;
    // Conversion from the other formats of this side (host_matrix_csr_formats.cpp):
    // fills the empty record dst from mat when mat's format converts here.
public:
    // Static and public, so it can be called without a matrix object or friendship. It writes a
    // bare record, which does not tell its number of entries, so nnz comes back beside it and the
    // two must be installed together. On false the source format has no conversion here, and dst
    // and nnz should not be used.
    static bool other_format_to_csr_(const BaseMatrix<ValueType>&    mat,
                                     MatrixCSR<ValueType, int, int>* dst,
                                     int64_t*                        nnz);
};
} // namespace velquin
