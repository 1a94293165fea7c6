// The emulated accelerator's CSR matrix. Its arrays live in device memory in
// the layout of the host record, so copies to and from the host are plain
// copies, and its operations run the host CSR kernels on the device arrays.
// What it does not provide keeps the interface default, so that the front
// end falls back to the host.
#pragma once

#include "base/base_matrix.hpp"
#include "base/host/csr_storage.hpp"
#include "base/matrix_formats.hpp"
#include "torq_space.hpp"
#include "torq_vector.hpp"

#include <cstddef>
#include <cstdint>

namespace velquin
{
template <typename ValueType>
class TORQAcceleratorVector;

// The CSR layer holds the record and the operations shared with the host
// matrix. This class lists what the emulated device runs natively: each a
// forward to the layer, or its own transfers. Every other slot keeps the
// interface default, so that the front end falls back to the host.
template <typename ValueType>
class TORQAcceleratorMatrixCSR : public CsrStorage<ValueType,
                                                   TORQAcceleratorMatrix<ValueType>,
                                                   TorqSpace,
                                                   TORQAcceleratorMatrixCSR<ValueType>,
                                                   TORQAcceleratorVector>
{
public:
    TORQAcceleratorMatrixCSR();
    explicit TORQAcceleratorMatrixCSR(const Velquin_Backend_Descriptor& local_backend);
    virtual ~TORQAcceleratorMatrixCSR();

    virtual void         Info() const;
    virtual unsigned int GetMatFormat() const;

    virtual void AllocateCSR(int64_t nnz, int nrow, int ncol) { this->allocate_csr_(nnz, nrow, ncol); }
    virtual void SetDataPtrCSR(
        int32_t** row_offset, int** col, ValueType** val, int64_t nnz, int nrow, int ncol)
    {
        this->set_data_ptr_csr_(row_offset, col, val, nnz, nrow, ncol);
    }
    virtual void LeaveDataPtrCSR(int32_t** row_offset, int** col, ValueType** val)
    {
        this->leave_data_ptr_csr_(row_offset, col, val);
    }
    virtual void Clear()
    {
        this->clear_storage_();
        // The iterative analyses belong to the arrays just released.
        this->ItLUAnalyseClear();
        this->ItLLAnalyseClear();
    }

    // Value operations
    virtual bool Zeros() { return this->zeros_(); }
    virtual bool Scale(ValueType alpha) { return this->scale_(alpha); }
    virtual bool ScaleDiagonal(ValueType alpha) { return this->scale_diagonal_(alpha); }
    virtual bool ScaleOffDiagonal(ValueType alpha) { return this->scale_off_diagonal_(alpha); }
    virtual bool AddScalar(ValueType alpha) { return this->add_scalar_(alpha); }
    virtual bool AddScalarDiagonal(ValueType alpha) { return this->add_scalar_diagonal_(alpha); }
    virtual bool AddScalarOffDiagonal(ValueType alpha)
    {
        return this->add_scalar_off_diagonal_(alpha);
    }

    // Extraction
    virtual bool ExtractSubMatrix(int                    row_offset,
                                  int                    col_offset,
                                  int                    row_size,
                                  int                    col_size,
                                  BaseMatrix<ValueType>* mat) const
    {
        return this->extract_sub_matrix_(row_offset, col_offset, row_size, col_size, mat);
    }
    virtual bool ExtractDiagonal(BaseVector<ValueType>* vec_diag) const
    {
        return this->extract_diagonal_(vec_diag);
    }
    // a zero diagonal becomes one, without the host's warning
    virtual bool ExtractInverseDiagonal(BaseVector<ValueType>* vec_inv_diag) const
    {
        bool zero_found = false;
        return this->extract_inverse_diagonal_(vec_inv_diag, &zero_found);
    }
    virtual bool ExtractU(BaseMatrix<ValueType>* U) const
    {
        return this->extract_triangular_(csr_kernels::keep_upper(), U);
    }
    virtual bool ExtractUDiagonal(BaseMatrix<ValueType>* U) const
    {
        return this->extract_triangular_(csr_kernels::keep_upper_diagonal(), U);
    }
    virtual bool ExtractL(BaseMatrix<ValueType>* L) const
    {
        return this->extract_triangular_(csr_kernels::keep_lower(), L);
    }
    virtual bool ExtractLDiagonal(BaseMatrix<ValueType>* L) const
    {
        return this->extract_triangular_(csr_kernels::keep_lower_diagonal(), L);
    }

    // Copies and conversion
    virtual bool ConvertFrom(const BaseMatrix<ValueType>& mat) { return this->convert_from_(mat); }
    virtual void CopyFrom(const BaseMatrix<ValueType>& mat);
    virtual void CopyTo(BaseMatrix<ValueType>* mat) const;
    virtual void CopyFromCSR(const int32_t* row_offsets, const int* col, const ValueType* val)
    {
        this->copy_from_csr_(row_offsets, col, val);
    }
    virtual void CopyToCSR(int32_t* row_offsets, int* col, ValueType* val) const
    {
        this->copy_to_csr_(row_offsets, col, val);
    }
    virtual void CopyFromHostCSR(const int32_t*   row_offset,
                                 const int*       col,
                                 const ValueType* val,
                                 int64_t          nnz,
                                 int              nrow,
                                 int              ncol)
    {
        this->copy_from_host_csr_(row_offset, col, val, nnz, nrow, ncol);
    }

    // Products with vectors
    virtual void Apply(const BaseVector<ValueType>& in, BaseVector<ValueType>* out) const
    {
        this->apply_(in, out);
    }
    virtual void ApplyAdd(const BaseVector<ValueType>& in,
                          ValueType                    scalar,
                          BaseVector<ValueType>*       out) const
    {
        this->apply_add_(in, scalar, out);
    }

    // Transfers between host and device
    virtual void CopyFromHost(const HostMatrix<ValueType>& src);
    virtual void CopyToHost(HostMatrix<ValueType>* dst) const;

private:
    friend class HostMatrixCSR<ValueType>;
    friend class TORQAcceleratorMatrixMCSR<ValueType>;
    friend class TORQAcceleratorMatrixBCSR<ValueType>;
    friend class TORQAcceleratorMatrixCOO<ValueType>;
    friend class TORQAcceleratorMatrixDIA<ValueType>;
    friend class TORQAcceleratorMatrixELL<ValueType>;
    friend class TORQAcceleratorMatrixHYB<ValueType>;
    friend class TORQAcceleratorMatrixDENSE<ValueType>;

    // Structure, colourings, products and sums. The orderings, the symbolic
    // products, the map operators, the row replacement and the fingerprint
    // are left to the host.
public:
    virtual bool Permute(const BaseVector<int>& permutation) { return this->permute_(permutation); }
    virtual bool
        MultiColoring(int& num_colors, int** size_colors, BaseVector<int>* permutation) const
    {
        return this->multi_coloring_(num_colors, size_colors, permutation);
    }
    virtual bool MaximalIndependentSet(int& size, BaseVector<int>* permutation) const
    {
        return this->maximal_independent_set_(size, permutation);
    }
    virtual bool MatMatMult(const BaseMatrix<ValueType>& A, const BaseMatrix<ValueType>& B)
    {
        return this->mat_mat_mult_(A, B);
    }
    virtual bool DiagonalMatrixMultR(const BaseVector<ValueType>& diag)
    {
        return this->diagonal_matrix_mult_r_(diag);
    }
    virtual bool DiagonalMatrixMultL(const BaseVector<ValueType>& diag)
    {
        return this->diagonal_matrix_mult_l_(diag);
    }
    virtual bool MatrixAdd(const BaseMatrix<ValueType>& mat,
                           ValueType                    alpha,
                           ValueType                    beta,
                           bool                         structure)
    {
        return this->matrix_add_(mat, alpha, beta, structure);
    }
    virtual bool Compress(double drop_off) { return this->compress_(drop_off); }
    virtual bool Transpose() { return this->transpose_(); }
    virtual bool Transpose(BaseMatrix<ValueType>* T) const { return this->transpose_(T); }
    virtual bool Sort() { return this->sort_(); }
    virtual bool ReplaceColumnVector(int idx, const BaseVector<ValueType>& vec)
    {
        return this->replace_column_vector_(idx, vec);
    }
    virtual bool ExtractColumnVector(int idx, BaseVector<ValueType>* vec) const
    {
        return this->extract_column_vector_(idx, vec);
    }
    virtual bool ExtractRowVector(int idx, BaseVector<ValueType>* vec) const
    {
        return this->extract_row_vector_(idx, vec);
    }

    // Factorizations and triangular solves (torq_matrix_csr_factor.cpp). ILU(p),
    // ILUT and the approximate inverses are left to the host.
public:
    virtual bool ILU0Factorize();
    virtual bool ItILU0Factorize(ItILU0Algorithm alg,
                                 int             option,
                                 int             max_iter,
                                 double          tolerance,
                                 int*            niter,
                                 double*         history);
    virtual bool ICFactorize(BaseVector<ValueType>* inv_diag);

    virtual void LUAnalyse();
    virtual void LUAnalyseClear();
    virtual bool LUSolve(const BaseVector<ValueType>& in, BaseVector<ValueType>* out) const;
    virtual void LLAnalyse();
    virtual void LLAnalyseClear();
    virtual bool LLSolve(const BaseVector<ValueType>& in, BaseVector<ValueType>* out) const;
    virtual bool LLSolve(const BaseVector<ValueType>& in,
                         const BaseVector<ValueType>& inv_diag,
                         BaseVector<ValueType>*       out) const;
    virtual void LAnalyse(bool diag_unit);
    virtual void LAnalyseClear();
    virtual bool LSolve(const BaseVector<ValueType>& in, BaseVector<ValueType>* out) const;
    virtual void UAnalyse(bool diag_unit);
    virtual void UAnalyseClear();
    virtual bool USolve(const BaseVector<ValueType>& in, BaseVector<ValueType>* out) const;

    virtual void ItLUAnalyse();
    virtual void ItLUAnalyseClear();
    virtual bool ItLUSolve(int                          max_iter,
                           double                       tolerance,
                           bool                         use_tol,
                           const BaseVector<ValueType>& in,
                           BaseVector<ValueType>*       out) const;
    virtual void ItLLAnalyse();
    virtual void ItLLAnalyseClear();
    virtual bool ItLLSolve(int                          max_iter,
                           double                       tolerance,
                           bool                         use_tol,
                           const BaseVector<ValueType>& in,
                           BaseVector<ValueType>*       out) const;
    virtual bool ItLLSolve(int                          max_iter,
                           double                       tolerance,
                           bool                         use_tol,
                           const BaseVector<ValueType>& in,
                           const BaseVector<ValueType>& inv_diag,
                           BaseVector<ValueType>*       out) const;
    virtual void ItLAnalyse(bool diag_unit);
    virtual void ItLAnalyseClear();
    virtual bool ItLSolve(int                          max_iter,
                          double                       tolerance,
                          bool                         use_tol,
                          const BaseVector<ValueType>& in,
                          BaseVector<ValueType>*       out) const;
    virtual void ItUAnalyse(bool diag_unit);
    virtual void ItUAnalyseClear();
    virtual bool ItUSolve(int                          max_iter,
                          double                       tolerance,
                          bool                         use_tol,
                          const BaseVector<ValueType>& in,
                          BaseVector<ValueType>*       out) const;

private:
    void ItAnalyse_(
        int trans_l, int fill_l, int diag_l, int trans_u, int fill_u, int diag_u, bool with_tmp);
    void ItSolve_(int              max_iter,
                  double           tolerance,
                  bool             use_tol,
                  int              trans,
                  int              fill_mode,
                  int              diag_type,
                  const ValueType* x,
                  ValueType*       y) const;
    void ItBufferClear_();

    // Unit-diagonal settings of the single-triangle solves, and the device
    // workspace and intermediate vector of the iterative solves.
    bool                              L_diag_unit_     = false;
    bool                              U_diag_unit_     = false;
    size_t                            mat_buffer_size_ = 0;
    char*                             mat_buffer_      = NULL;
    TORQAcceleratorVector<ValueType>* tmp_vec_         = NULL;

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
                                             const BaseVector<int64_t>&   l2g,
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
    // Conversion from the other formats of this side (torq_matrix_csr_formats.cpp):
    // fills the empty record dst from mat when mat's format converts here.
public:
    static bool other_format_to_csr_(const BaseMatrix<ValueType>&    mat,
                                     MatrixCSR<ValueType, int, int>* dst,
                                     int64_t*                        nnz);
};
} // namespace velquin
