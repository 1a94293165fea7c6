// The emulated accelerator's CSR matrix. Its arrays live in device memory in
// the layout of the host record, so copies to and from the host are plain
// copies, and its operations run the host CSR kernels on the device arrays.
// What it does not provide keeps the interface default, so that the front
// end falls back to the host.
#pragma once

#include "base/base_matrix.hpp"
#include "base/matrix_formats.hpp"

#include <cstdint>

namespace velquin
{
template <typename ValueType>
class TORQAcceleratorVector;

template <typename ValueType>
class TORQAcceleratorMatrixCSR : public TORQAcceleratorMatrix<ValueType>
{
public:
    TORQAcceleratorMatrixCSR();
    explicit TORQAcceleratorMatrixCSR(const Velquin_Backend_Descriptor& local_backend);
    virtual ~TORQAcceleratorMatrixCSR();

    virtual void         Info() const;
    virtual unsigned int GetMatFormat() const;

    virtual void AllocateCSR(int64_t nnz, int nrow, int ncol);
    virtual void SetDataPtrCSR(
        int32_t** row_offset, int** col, ValueType** val, int64_t nnz, int nrow, int ncol);
    virtual void LeaveDataPtrCSR(int32_t** row_offset, int** col, ValueType** val);
    virtual void Clear();

    // Value operations
    virtual bool Zeros();
    virtual bool Scale(ValueType alpha);
    virtual bool ScaleDiagonal(ValueType alpha);
    virtual bool ScaleOffDiagonal(ValueType alpha);
    virtual bool AddScalar(ValueType alpha);
    virtual bool AddScalarDiagonal(ValueType alpha);
    virtual bool AddScalarOffDiagonal(ValueType alpha);

    // Extraction
    virtual bool ExtractSubMatrix(int                    row_offset,
                                  int                    col_offset,
                                  int                    row_size,
                                  int                    col_size,
                                  BaseMatrix<ValueType>* mat) const;
    virtual bool ExtractDiagonal(BaseVector<ValueType>* vec_diag) const;
    virtual bool ExtractInverseDiagonal(BaseVector<ValueType>* vec_inv_diag) const;
    virtual bool ExtractU(BaseMatrix<ValueType>* U) const;
    virtual bool ExtractUDiagonal(BaseMatrix<ValueType>* U) const;
    virtual bool ExtractL(BaseMatrix<ValueType>* L) const;
    virtual bool ExtractLDiagonal(BaseMatrix<ValueType>* L) const;

    // Copies and conversion
    virtual bool ConvertFrom(const BaseMatrix<ValueType>& mat);
    virtual void CopyFrom(const BaseMatrix<ValueType>& mat);
    virtual void CopyTo(BaseMatrix<ValueType>* mat) const;
    virtual void CopyFromCSR(const int32_t* row_offsets, const int* col, const ValueType* val);
    virtual void CopyToCSR(int32_t* row_offsets, int* col, ValueType* val) const;
    virtual void CopyFromHostCSR(const int32_t*   row_offset,
                                 const int*       col,
                                 const ValueType* val,
                                 int64_t          nnz,
                                 int              nrow,
                                 int              ncol);

    // Products with vectors
    virtual void Apply(const BaseVector<ValueType>& in, BaseVector<ValueType>* out) const;
    virtual void ApplyAdd(const BaseVector<ValueType>& in,
                          ValueType                    scalar,
                          BaseVector<ValueType>*       out) const;

    // Transfers between host and device
    virtual void CopyFromHost(const HostMatrix<ValueType>& src);
    virtual void CopyToHost(HostMatrix<ValueType>* dst) const;

private:
    template <typename Keep>
    void ExtractTriangular_(Keep keep, TORQAcceleratorMatrixCSR<ValueType>* out) const;

    // device arrays
    MatrixCSR<ValueType, int, int> mat_;

    friend class HostMatrixCSR<ValueType>;
    friend class TORQAcceleratorMatrixMCSR<ValueType>;
    friend class TORQAcceleratorMatrixBCSR<ValueType>;
    friend class TORQAcceleratorMatrixCOO<ValueType>;
    friend class TORQAcceleratorMatrixDIA<ValueType>;
    friend class TORQAcceleratorMatrixELL<ValueType>;
    friend class TORQAcceleratorMatrixHYB<ValueType>;
    friend class TORQAcceleratorMatrixDENSE<ValueType>;

    // Structure, colourings, products and sums (torq_matrix_csr_structure.cpp).
    // The orderings, the symbolic products, the map operators, the row
    // replacement and the fingerprint are left to the host.
public:
    virtual bool Permute(const BaseVector<int>& permutation);
    virtual bool
        MultiColoring(int& num_colors, int** size_colors, BaseVector<int>* permutation) const;
    virtual bool MaximalIndependentSet(int& size, BaseVector<int>* permutation) const;

    virtual bool MatMatMult(const BaseMatrix<ValueType>& A, const BaseMatrix<ValueType>& B);
    virtual bool DiagonalMatrixMultR(const BaseVector<ValueType>& diag);
    virtual bool DiagonalMatrixMultL(const BaseVector<ValueType>& diag);
    virtual bool MatrixAdd(const BaseMatrix<ValueType>& mat,
                           ValueType                    alpha,
                           ValueType                    beta,
                           bool                         structure);

    virtual bool Compress(double drop_off);
    virtual bool Transpose();
    virtual bool Transpose(BaseMatrix<ValueType>* T) const;
    virtual bool Sort();
    virtual bool ReplaceColumnVector(int idx, const BaseVector<ValueType>& vec);
    virtual bool ExtractColumnVector(int idx, BaseVector<ValueType>* vec) const;
    virtual bool ExtractRowVector(int idx, BaseVector<ValueType>* vec) const;

    // Multigrid steps run natively (torq_matrix_csr_amg.cpp); the other
    // multigrid kernels are left to the host.
public:
    virtual bool AMGComputeStrongConnections(ValueType                    eps,
                                             const BaseVector<ValueType>& diag,
                                             const BaseVector<int64_t>&   l2g,
                                             BaseVector<bool>*            connections,
                                             const BaseMatrix<ValueType>& ghost) const;
    virtual bool AMGPMISInitializeState(int64_t                      global_column_begin,
                                        const BaseVector<bool>&      connections,
                                        BaseVector<int>*             state,
                                        BaseVector<int>*             hash,
                                        const BaseMatrix<ValueType>& ghost) const;
    virtual bool AMGPMISFindMaxNeighbourNode(int64_t                      global_column_begin,
                                             int64_t                      global_column_end,
                                             bool&                        undecided,
                                             const BaseVector<bool>&      connections,
                                             const BaseVector<int>&       state,
                                             const BaseVector<int>&       hash,
                                             const BaseVector<int>&       bnd_csr_row_ptr,
                                             const BaseVector<int64_t>&   bnd_csr_col_ind,
                                             const BaseVector<int>&       bnd_state,
                                             const BaseVector<int>&       bnd_hash,
                                             BaseVector<int>*             max_state,
                                             BaseVector<int64_t>*         aggregates,
                                             const BaseMatrix<ValueType>& ghost) const;
    virtual bool AMGPMISInitializeAggregateGlobalIndices(int64_t global_column_begin,
                                                         const BaseVector<int64_t>& aggregates,
                                                         BaseVector<int64_t>* aggregate_root_nodes) const;
    virtual bool AMGPMISAddUnassignedNodesToAggregations(int64_t global_column_begin,
                                                         const BaseVector<bool>&    connections,
                                                         const BaseVector<int>&     state,
                                                         const BaseVector<int64_t>& l2g,
                                                         BaseVector<int>*           max_state,
                                                         BaseVector<int64_t>*       aggregates,
                                                         BaseVector<int64_t>* aggregate_root_nodes,
                                                         const BaseMatrix<ValueType>& ghost) const;
    virtual bool AMGUnsmoothedAggregation(const BaseVector<int64_t>& aggregates,
                                          BaseMatrix<ValueType>*     prolong) const;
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

    virtual bool RSPMISStrongInfluences(float                        eps,
                                        BaseVector<bool>*            S,
                                        BaseVector<float>*           omega,
                                        int64_t                      global_row_offset,
                                        const BaseMatrix<ValueType>& ghost) const;
    virtual bool RSPMISUnassignedToCoarse(BaseVector<int>*         CFmap,
                                          BaseVector<bool>*        marked,
                                          const BaseVector<float>& omega) const;
    virtual bool RSPMISCorrectCoarse(BaseVector<int>*             CFmap,
                                     const BaseVector<bool>&      S,
                                     const BaseVector<bool>&      marked,
                                     const BaseVector<float>&     omega,
                                     const BaseMatrix<ValueType>& ghost) const;
    virtual bool RSPMISCoarseEdgesToFine(BaseVector<int>*             CFmap,
                                         const BaseVector<bool>&      S,
                                         const BaseMatrix<ValueType>& ghost) const;
    virtual bool RSPMISCheckUndecided(bool& undecided, const BaseVector<int>& CFmap) const;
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
    virtual bool RSMMExtPISplit(const BaseVector<int>&  CFmap,
                                const BaseVector<bool>& S,
                                BaseVector<int>*        f2c,
                                BaseVector<int>*        f2f,
                                BaseMatrix<ValueType>*  A_FF,
                                BaseMatrix<ValueType>*  A_FC) const;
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
    virtual bool RSInterpolationTruncation(float trunc_factor, int max_elmts);

private:
    // The blocks of a matrix-product scaling must come from this matrix's split.
    void CheckBlocks_(int64_t cf_size, int64_t f2f_size, const int* f2f, int ff_rows, int fc_rows) const;
    // Two-phase outputs: the counts state, then offsets and zeroed entries.
    void PrepareCounts_(int nrow);
    // shifted: the counts sit at [i] instead of [i + 1].
    void FinishCounts_(int ncol, bool shifted);
};
} // namespace velquin
