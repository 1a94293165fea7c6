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
// Passed to CsrStorage below as a template and not as a finished type, so the layer can name
// device vectors of element types other than ValueType.
template <typename ValueType>
class TORQAcceleratorVector;

// The message on rank 0, then the fatal-error report.
[[noreturn]] void torq_matrix_csr_fatal(const char* message);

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
    // Declared only to be refused: calling it logs a message and ends in a fatal error. Use the
    // constructor below, which supplies the backend.
    TORQAcceleratorMatrixCSR();
    // Stores the descriptor through set_backend. The host transfers read it later, so it has to be
    // in place before arrays are moved.
    explicit TORQAcceleratorMatrixCSR(const Velquin_Backend_Descriptor& local_backend);
    virtual ~TORQAcceleratorMatrixCSR();

    virtual void         Info() const;
    virtual unsigned int GetMatFormat() const;

    // The fatal end of an operation of the shared layer.
    [[noreturn]] static void fatal_(const char* message) { torq_matrix_csr_fatal(message); }

    virtual void AllocateCSR(int64_t nnz, int nrow, int ncol) { this->allocate_csr_(nnz, nrow, ncol); }
    // The arrays come in by the address of the caller's pointers. The multigrid steps build a
    // record in local pointers, Clear() the target, hand the record over here and do not free it
    // afterwards, so from this call on the arrays belong to the matrix. row_offset needs nrow + 1
    // entries, and the last one must equal nnz.
    virtual void SetDataPtrCSR(
        int32_t** row_offset, int** col, ValueType** val, int64_t nnz, int nrow, int ncol)
    {
        this->set_data_ptr_csr_(row_offset, col, val, nnz, nrow, ncol);
    }
    virtual void LeaveDataPtrCSR(int32_t** row_offset, int** col, ValueType** val)
    {
        this->leave_data_ptr_csr_(row_offset, col, val);
    }
    // Also run by the destructor and at the start of a conversion, so it has to work on a matrix
    // that holds no arrays.
    virtual void Clear()
    {
        this->clear_storage_();
        // The iterative analyses belong to the arrays just released.
        this->ItLUAnalyseClear();
        this->ItLLAnalyseClear();
    }

    // Value operations
    virtual bool Zeros() { return this->zeros_(); }
    // The value operations return the layer's bool unchanged, so a false from the shared layer
    // reaches the caller as a refusal.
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
        // The layer reports a replaced zero through this flag. It is dropped here, so the caller
        // has no sign of the replacement other than the vector itself.
        bool zero_found = false;
        return this->extract_inverse_diagonal_(vec_inv_diag, &zero_found);
    }
    virtual bool ExtractU(BaseMatrix<ValueType>* U) const
    {
        // One layer routine serves all four triangular extractions. The predicate passed in picks
        // the entries to keep, and the Diagonal variants differ from the plain ones in that
        // predicate alone.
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
    // Accepts a device matrix of this format or a host CSR matrix. Anything else ends in a fatal
    // error and not in a false return, unlike ConvertFrom.
    virtual void CopyFrom(const BaseMatrix<ValueType>& mat);
    virtual void CopyTo(BaseMatrix<ValueType>* mat) const;
    // The signature carries no sizes, so the matrix must already have its dimensions and nnz, and
    // the three arrays must match them.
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
    // Friends may reach straight into mat_ and the sizes, which copies and format conversions
    // need. Code that fills the record this way must also leave nrow_, ncol_ and nnz_ in agreement
    // with it, because the methods here take their loop bounds and allocation sizes from those
    // members.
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
    // This overload is const and writes to T, while the one above replaces the matrix by its own
    // transpose.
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

    // Factorizations; the iterative ILU(0) through the sparse library
    // (torq_matrix_csr_factor.cpp). ILU(p), ILUT and the approximate inverses
    // are left to the host; the triangular solves are the storage layer's.
public:
    // There is no output argument and the method is not const, so the factors overwrite this
    // matrix. Keep a copy if the original values are still needed, for example for a residual.
    virtual bool ILU0Factorize() { return this->ilu0_factorize_(); }
    // The only factorization here that is not a plain forward to the layer. max_iter and tolerance
    // limit the iteration, and niter and history carry its progress back to the caller.
    virtual bool ItILU0Factorize(ItILU0Algorithm alg,
                                 int             option,
                                 int             max_iter,
                                 double          tolerance,
                                 int*            niter,
                                 double*         history);
    virtual bool ICFactorize(BaseVector<ValueType>* inv_diag)
    {
        return this->ic_factorize_(inv_diag);
    }

    // Multigrid steps run natively; the other multigrid kernels are left to
    // the host.
public:
    // connections has one flag for each stored entry, not for each row, and the entries of the
    // ghost matrix share the same vector. diag goes by node and needs room for the ghost columns
    // too.
    virtual bool AMGComputeStrongConnections(ValueType eps, const BaseVector<ValueType>& diag,
                                             const BaseVector<int64_t>& l2g,
                                             BaseVector<bool>* connections,
                                             const BaseMatrix<ValueType>& ghost) const
    {
        return this->amg_compute_strong_connections_(eps, diag, l2g, connections, ghost);
    }
    // state and hash need nrow_ entries here, but AMGPMISFindMaxNeighbourNode asks for nrow_ plus
    // the ghost columns. Allocate them for the larger size when a ghost matrix is used: 6 rows and
    // 2 ghost columns need 8 entries.
    virtual bool AMGPMISInitializeState(int64_t global_column_begin,
                                        const BaseVector<bool>& connections, BaseVector<int>* state,
                                        BaseVector<int>* hash,
                                        const BaseMatrix<ValueType>& ghost) const
    {
        return this->amg_pmis_initialize_state_(global_column_begin, connections, state, hash,
                                                ghost);
    }
    virtual bool AMGPMISFindMaxNeighbourNode(
        int64_t global_column_begin, int64_t global_column_end, bool& undecided,
        const BaseVector<bool>& connections, const BaseVector<int>& state,
        const BaseVector<int>& hash,
        const BaseVector<int64_t>& l2g, const BaseVector<int>& bnd_csr_row_ptr,
        const BaseVector<int64_t>& bnd_csr_col_ind, const BaseVector<int>& bnd_state,
        const BaseVector<int>& bnd_hash, BaseVector<int>* max_state,
        BaseVector<int64_t>* aggregates, const BaseMatrix<ValueType>& ghost) const
    {
        return this->amg_pmis_find_max_neighbour_node_(
            global_column_begin, global_column_end, undecided, connections, state, hash, l2g,
            bnd_csr_row_ptr, bnd_csr_col_ind, bnd_state, bnd_hash, max_state, aggregates, ghost);
    }
    virtual bool
    AMGPMISInitializeAggregateGlobalIndices(int64_t global_column_begin,
                                            const BaseVector<int64_t>& aggregates,
                                            BaseVector<int64_t>* aggregate_root_nodes) const
    {
        return this->amg_pmis_initialize_aggregate_global_indices_(global_column_begin, aggregates,
                                                                   aggregate_root_nodes);
    }
    virtual bool AMGPMISAddUnassignedNodesToAggregations(
        int64_t global_column_begin, const BaseVector<bool>& connections,
        const BaseVector<int>& state, const BaseVector<int64_t>& l2g, BaseVector<int>* max_state,
        BaseVector<int64_t>* aggregates, BaseVector<int64_t>* aggregate_root_nodes,
        const BaseMatrix<ValueType>& ghost) const
    {
        return this->amg_pmis_add_unassigned_nodes_to_aggregations_(
            global_column_begin, connections, state, l2g, max_state, aggregates,
            aggregate_root_nodes, ghost);
    }
    // Returns a complete prolongation in one call and knows no ghost part. The Nnz and Fill pair
    // below divides the work into two calls and can add one.
    virtual bool AMGUnsmoothedAggregation(const BaseVector<int64_t>& aggregates,
                                          BaseMatrix<ValueType>* prolong) const
    {
        return this->amg_unsmoothed_aggregation_(aggregates, prolong);
    }
    // First half of a pair. It leaves prolong_int and prolong_gst holding row counts only, and f2c
    // with the number of coarse columns in entry nrow_. Neither matrix is usable until the Fill
    // call has run on the same objects.
    virtual bool AMGUnsmoothedAggregationProlongNnz(
        int64_t global_column_begin, int64_t global_column_end,
        const BaseVector<int64_t>& aggregates, const BaseVector<int64_t>& aggregate_root_nodes,
        const BaseMatrix<ValueType>& ghost, BaseVector<int>* f2c,
        BaseMatrix<ValueType>* prolong_int, BaseMatrix<ValueType>* prolong_gst) const
    {
        return this->amg_unsmoothed_aggregation_prolong_nnz_(global_column_begin, global_column_end,
                                                             aggregates, aggregate_root_nodes,
                                                             ghost, f2c, prolong_int, prolong_gst);
    }
    // Second half of the pair. Between the two calls nothing may clear or reuse f2c or the two
    // matrices. global_ghost_col may be null when prolong_gst is null.
    virtual bool AMGUnsmoothedAggregationProlongFill(
        int64_t global_column_begin, int64_t global_column_end,
        const BaseVector<int64_t>& aggregates, const BaseVector<int64_t>& aggregate_root_nodes,
        const BaseVector<int>& f2c, const BaseMatrix<ValueType>& ghost,
        BaseMatrix<ValueType>* prolong_int, BaseMatrix<ValueType>* prolong_gst,
        BaseVector<int64_t>* global_ghost_col) const
    {
        return this->amg_unsmoothed_aggregation_prolong_fill_(
            global_column_begin, global_column_end, aggregates, aggregate_root_nodes, f2c, ghost,
            prolong_int, prolong_gst, global_ghost_col);
    }

    virtual bool RSPMISStrongInfluences(float eps, BaseVector<bool>* S, BaseVector<float>* omega,
                                        int64_t global_row_offset,
                                        const BaseMatrix<ValueType>& ghost) const
    {
        return this->rs_pmis_strong_influences_(eps, S, omega, global_row_offset, ghost);
    }
    virtual bool RSPMISUnassignedToCoarse(BaseVector<int>* CFmap, BaseVector<bool>* marked,
                                          const BaseVector<float>& omega) const
    {
        return this->rs_pmis_unassigned_to_coarse_(CFmap, marked, omega);
    }
    // Reads marked, which RSPMISUnassignedToCoarse writes, so within a round it belongs after that
    // call.
    virtual bool RSPMISCorrectCoarse(BaseVector<int>* CFmap, const BaseVector<bool>& S,
                                     const BaseVector<bool>& marked, const BaseVector<float>& omega,
                                     const BaseMatrix<ValueType>& ghost) const
    {
        return this->rs_pmis_correct_coarse_(CFmap, S, marked, omega, ghost);
    }
    virtual bool RSPMISCoarseEdgesToFine(BaseVector<int>* CFmap, const BaseVector<bool>& S,
                                         const BaseMatrix<ValueType>& ghost) const
    {
        return this->rs_pmis_coarse_edges_to_fine_(CFmap, S, ghost);
    }
    virtual bool RSPMISCheckUndecided(bool& undecided, const BaseVector<int>& CFmap) const
    {
        return this->rs_pmis_check_undecided_(undecided, CFmap);
    }
    // Amin and Amax must hold exactly nrow_ entries, and what this call writes there has to
    // survive until RSDirectProlongFill, which reads it back. A null prolong_gst selects the
    // purely local case, in which ghost is not used.
    virtual bool RSDirectProlongNnz(const BaseVector<int>& CFmap, const BaseVector<bool>& S,
                                    const BaseMatrix<ValueType>& ghost, BaseVector<ValueType>* Amin,
                                    BaseVector<ValueType>* Amax, BaseVector<int>* f2c,
                                    BaseMatrix<ValueType>* prolong_int,
                                    BaseMatrix<ValueType>* prolong_gst) const
    {
        return this->rs_direct_prolong_nnz_(CFmap, S, ghost, Amin, Amax, f2c, prolong_int,
                                            prolong_gst);
    }
    virtual bool RSDirectProlongFill(const BaseVector<int64_t>& l2g, const BaseVector<int>& f2c,
                                     const BaseVector<int>& CFmap, const BaseVector<bool>& S,
                                     const BaseMatrix<ValueType>& ghost,
                                     const BaseVector<ValueType>& Amin,
                                     const BaseVector<ValueType>& Amax,
                                     BaseMatrix<ValueType>* prolong_int,
                                     BaseMatrix<ValueType>* prolong_gst,
                                     BaseVector<int64_t>* global_ghost_col) const
    {
        return this->rs_direct_prolong_fill_(l2g, f2c, CFmap, S, ghost, Amin, Amax, prolong_int,
                                             prolong_gst, global_ghost_col);
    }
    // Splits this square matrix into A_FF, with fine rows and fine columns, and A_FC, with fine
    // rows and coarse columns. The numberings in f2c and f2f are results as well and are needed
    // again by the scaling and assembly calls below.
    virtual bool RSMMExtPISplit(const BaseVector<int>& CFmap, const BaseVector<bool>& S,
                                BaseVector<int>* f2c, BaseVector<int>* f2f,
                                BaseMatrix<ValueType>* A_FF, BaseMatrix<ValueType>* A_FC) const
    {
        return this->rs_mm_ext_pi_split_(CFmap, S, f2c, f2f, A_FF, A_FC);
    }
    // A_FC is only read here, while the PE variant below takes both blocks as writable.
    virtual bool RSMMExtPIScale(const BaseVector<int>& CFmap, const BaseVector<int>& f2f,
                                const BaseMatrix<ValueType>& A_FC,
                                BaseMatrix<ValueType>* A_FF) const
    {
        return this->rs_mm_ext_pi_scale_(CFmap, f2f, A_FC, A_FF);
    }
    virtual bool RSMMExtPEScale(const BaseVector<int>& CFmap, const BaseVector<int>& f2f,
                                BaseMatrix<ValueType>* A_FC, BaseMatrix<ValueType>* A_FF) const
    {
        return this->rs_mm_ext_pe_scale_(CFmap, f2f, A_FC, A_FF);
    }
    virtual bool RSMMExtPIAssembleP(const BaseVector<int>& CFmap, const BaseVector<int>& f2c,
                                    const BaseVector<int>& f2f, const BaseMatrix<ValueType>& W,
                                    BaseMatrix<ValueType>* prolong) const
    {
        return this->rs_mm_ext_pi_assemble_p_(CFmap, f2c, f2f, W, prolong);
    }
    // Works in place on an interpolation matrix. One positive limit is enough to start the work.
    virtual bool RSInterpolationTruncation(float trunc_factor, int max_elmts)
    {
        return this->rs_interpolation_truncation_(trunc_factor, max_elmts);
    }

    // Conversion from the other formats of this side (torq_matrix_csr_formats.cpp):
    // fills the empty record dst from mat when mat's format converts here.
public:
    // A static member, since it fills a bare record and not a matrix object. nnz comes back
    // through the pointer, but the dimensions have no place in the signature, so the caller has to
    // take them from mat.
    static bool other_format_to_csr_(const BaseMatrix<ValueType>&    mat,
                                     MatrixCSR<ValueType, int, int>* dst,
                                     int64_t*                        nnz);
};
} // namespace velquin
