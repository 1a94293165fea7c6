// The front-end matrix of one process: owns one host or accelerator backend
// matrix of its current format and repeats on the host what that object lacks.
#pragma once

#include "base/matrix_formats.hpp"
#include "base/operator.hpp"
#include "solvers/preconditioners/preconditioner_types.hpp"

#include <cstdint>
#include <string>

namespace velquin
{
template <typename ValueType> class BaseMatrix;
template <typename ValueType> class HostMatrix;
template <typename ValueType> class AcceleratorMatrix;
template <typename ValueType> class LocalVector;
template <typename ValueType> class BaseVector;
template <typename ValueType> class GlobalMatrix;
namespace amg_coarse
{
    template <typename ValueType> struct HostCsr;
}

template <typename ValueType> class LocalMatrix : public Operator<ValueType>
{
public:
    LocalMatrix();
    virtual ~LocalMatrix();

    virtual void Info() const;

    unsigned int GetFormat() const;
    int GetBlockDimension() const;

    virtual int64_t GetM() const;
    virtual int64_t GetN() const;
    virtual int64_t GetNnz() const;

    bool Check() const;

    virtual void Clear();

    virtual void MoveToAccelerator();
    virtual void MoveToHost();
    virtual void MoveToAcceleratorAsync();
    virtual void MoveToHostAsync();
    virtual void Sync();

    void CopyFrom(const LocalMatrix<ValueType>& src);
    void CopyFromAsync(const LocalMatrix<ValueType>& src);
    void CloneFrom(const LocalMatrix<ValueType>& src);

    // Format conversion
    void ConvertTo(unsigned int matrix_format, int blockdim = 1);
    void ConvertToCSR();
    void ConvertToMCSR();
    void ConvertToBCSR(int blockdim);
    void ConvertToCOO();
    void ConvertToDIA();
    void ConvertToELL();
    void ConvertToHYB();
    void ConvertToDENSE();

    // Fresh zero-filled storage
    void AllocateCSR(const std::string& name, int64_t nnz, int64_t nrow, int64_t ncol);
    void AllocateBCSR(const std::string& name, int64_t nnzb, int64_t nrowb, int64_t ncolb,
                      int blockdim);
    void AllocateMCSR(const std::string& name, int64_t nnz, int64_t nrow, int64_t ncol);
    void AllocateCOO(const std::string& name, int64_t nnz, int64_t nrow, int64_t ncol);
    void AllocateDIA(const std::string& name, int64_t nnz, int64_t nrow, int64_t ncol, int ndiag);
    void AllocateELL(const std::string& name, int64_t nnz, int64_t nrow, int64_t ncol,
                     int max_row);
    void AllocateHYB(const std::string& name, int64_t ell_nnz, int64_t coo_nnz, int ell_max_row,
                     int64_t nrow, int64_t ncol);
    void AllocateDENSE(const std::string& name, int64_t nrow, int64_t ncol);

    // Raw arrays of the matrix's current side; ownership moves, nothing is copied.
    void SetDataPtrCOO(int** row, int** col, ValueType** val, std::string name, int64_t nnz,
                       int64_t nrow, int64_t ncol);
    void SetDataPtrCSR(int32_t** row_offset, int** col, ValueType** val, std::string name,
                       int64_t nnz, int64_t nrow, int64_t ncol);
    void SetDataPtrBCSR(int** row_offset, int** col, ValueType** val, std::string name,
                        int64_t nnzb, int64_t nrowb, int64_t ncolb, int blockdim);
    void SetDataPtrMCSR(int** row_offset, int** col, ValueType** val, std::string name,
                        int64_t nnz, int64_t nrow, int64_t ncol);
    void SetDataPtrELL(int** col, ValueType** val, std::string name, int64_t nnz, int64_t nrow,
                       int64_t ncol, int max_row);
    void SetDataPtrDIA(int** offset, ValueType** val, std::string name, int64_t nnz,
                       int64_t nrow, int64_t ncol, int num_diag);
    void SetDataPtrDENSE(ValueType** val, std::string name, int64_t nrow, int64_t ncol);

    void LeaveDataPtrCOO(int** row, int** col, ValueType** val);
    void LeaveDataPtrCSR(int32_t** row_offset, int** col, ValueType** val);
    void LeaveDataPtrBCSR(int** row_offset, int** col, ValueType** val, int& blockdim);
    void LeaveDataPtrMCSR(int** row_offset, int** col, ValueType** val);
    void LeaveDataPtrELL(int** col, ValueType** val, int& max_row);
    void LeaveDataPtrDIA(int** offset, ValueType** val, int& num_diag);
    void LeaveDataPtrDENSE(ValueType** val);

    // Raw copies of the matrix's current side; the caller keeps its arrays.
    void CopyFromCSR(const int32_t* row_offsets, const int* col, const ValueType* val);
    void CopyToCSR(int32_t* row_offsets, int* col, ValueType* val) const;
    void CopyFromCOO(const int* row, const int* col, const ValueType* val);
    void CopyToCOO(int* row, int* col, ValueType* val) const;
    // Host arrays, whichever side the matrix lives on.
    void CopyFromHostCSR(const int32_t* row_offset, const int* col, const ValueType* val,
                         const std::string& name, int64_t nnz, int64_t nrow, int64_t ncol);
    void UpdateValuesCSR(ValueType* val);

    // Files
    void ReadFileMTX(const std::string& filename);
    void WriteFileMTX(const std::string& filename) const;
    void ReadFileCSR(const std::string& filename);
    void WriteFileCSR(const std::string& filename) const;
    void ReadFileLXIO(const std::string& filename, bool maintain_initial_format = false);
    void WriteFileLXIO(const std::string& filename) const;

    // Values
    void Zeros();
    void Scale(ValueType alpha);
    void ScaleDiagonal(ValueType alpha);
    void ScaleOffDiagonal(ValueType alpha);
    void AddScalar(ValueType alpha);
    void AddScalarDiagonal(ValueType alpha);
    void AddScalarOffDiagonal(ValueType alpha);

    // Products
    using Operator<ValueType>::Apply;
    using Operator<ValueType>::ApplyAdd;
    virtual void Apply(const LocalVector<ValueType>& in, LocalVector<ValueType>* out) const;
    virtual void ApplyAdd(const LocalVector<ValueType>& in, ValueType scalar,
                          LocalVector<ValueType>* out) const;

    // Extraction
    void ExtractSubMatrix(int64_t row_offset, int64_t col_offset, int64_t row_size,
                          int64_t col_size, LocalMatrix<ValueType>* mat) const;
    void ExtractSubMatrices(int row_num_blocks, int col_num_blocks, const int* row_offset,
                            const int* col_offset, LocalMatrix<ValueType>*** mat) const;
    void ExtractDiagonal(LocalVector<ValueType>* vec_diag) const;
    void ExtractInverseDiagonal(LocalVector<ValueType>* vec_inv_diag) const;
    void ExtractU(LocalMatrix<ValueType>* U, bool diag) const;
    void ExtractL(LocalMatrix<ValueType>* L, bool diag) const;

    // Rows and columns
    void ExtractColumnVector(int idx, LocalVector<ValueType>* vec) const;
    void ExtractRowVector(int idx, LocalVector<ValueType>* vec) const;
    void ReplaceColumnVector(int idx, const LocalVector<ValueType>& vec);
    void ReplaceRowVector(int idx, const LocalVector<ValueType>& vec);

    // Permutations: entry i of the vector is the new index of row and column i.
    void Permute(const LocalVector<int>& permutation);
    void PermuteBackward(const LocalVector<int>& permutation);

    // Structure
    virtual void Transpose();
    // T takes the transpose in this matrix's format and block dimension.
    void Transpose(LocalMatrix<ValueType>* T) const;
    void Sort();
    void Compress(double drop_off);
    void Gershgorin(ValueType& lambda_min, ValueType& lambda_max) const;
    void Key(long& row_key, long& col_key, long& val_key) const;

    // Orderings, products, sums, maps and the symbolic power
    void CMK(LocalVector<int>* permutation) const;
    void RCMK(LocalVector<int>* permutation) const;
    void ConnectivityOrder(LocalVector<int>* permutation) const;
    // *size_colors must be NULL; the caller releases the array with free_host.
    void MultiColoring(int& num_colors, int** size_colors, LocalVector<int>* permutation) const;
    void MaximalIndependentSet(int& size, LocalVector<int>* permutation) const;
    void ZeroBlockPermutation(int& size, LocalVector<int>* permutation) const;

    // this = A * B, in A's format
    void MatrixMult(const LocalMatrix<ValueType>& A, const LocalMatrix<ValueType>& B);
    // this = this * diag(diag)
    void DiagonalMatrixMult(const LocalVector<ValueType>& diag);
    void DiagonalMatrixMultR(const LocalVector<ValueType>& diag);
    // this = diag(diag) * this
    void DiagonalMatrixMultL(const LocalVector<ValueType>& diag);
    // this = R * A * P, computed in CSR
    void TripleMatrixProduct(const LocalMatrix<ValueType>& R, const LocalMatrix<ValueType>& A,
                             const LocalMatrix<ValueType>& P);
    // this = alpha * this + beta * mat; without structure the pattern of this stays
    void MatrixAdd(const LocalMatrix<ValueType>& mat, ValueType alpha, ValueType beta,
                   bool structure);

    // The m x n restriction of an aggregation map (negative entries: no aggregate);
    // pro receives the n x m prolongation.
    void CreateFromMap(const LocalVector<int>& map, int64_t n, int64_t m);
    void CreateFromMap(const LocalVector<int>& map, int64_t n, int64_t m,
                       LocalMatrix<ValueType>* pro);
    // The pattern of this^p with zero values
    void SymbolicPower(int p);

    // Factorizations, triangular solves and approximate inverses
    void ILU0Factorize();
    void ItILU0Factorize(ItILU0Algorithm alg, int option, int max_iter, double tolerance,
                         int* niter, double* history);
    void ILUTFactorize(double t, int maxrow);
    void ILUpFactorize(int p, bool level = true);
    void ICFactorize(LocalVector<ValueType>* inv_diag);
    void LUFactorize();
    void QRDecompose();
    void Invert();
    void QRSolve(const LocalVector<ValueType>& in, LocalVector<ValueType>* out) const;
    void Householder(int idx, ValueType& beta, LocalVector<ValueType>* vec) const;
    void FSAI(int power, const LocalMatrix<ValueType>* pattern);
    void SPAI();

    void LUAnalyse();
    void LUAnalyseClear();
    void LUSolve(const LocalVector<ValueType>& in, LocalVector<ValueType>* out) const;
    void LLAnalyse();
    void LLAnalyseClear();
    void LLSolve(const LocalVector<ValueType>& in, LocalVector<ValueType>* out) const;
    void LLSolve(const LocalVector<ValueType>& in, const LocalVector<ValueType>& inv_diag,
                 LocalVector<ValueType>* out) const;
    void LAnalyse(bool diag_unit);
    void LAnalyseClear();
    void LSolve(const LocalVector<ValueType>& in, LocalVector<ValueType>* out) const;
    void UAnalyse(bool diag_unit);
    void UAnalyseClear();
    void USolve(const LocalVector<ValueType>& in, LocalVector<ValueType>* out) const;
    // The exact L and U solves with the caller's diag_unit, leaving this
    // matrix's analyses as they are: for a solver that solves with an operator
    // it does not own. Native CSR only, with in and out on this matrix's side
    // and no temporary copy: false (out untouched) in any other case.
    bool TryLSolve(bool diag_unit, const LocalVector<ValueType>& in,
                   LocalVector<ValueType>* out) const;
    bool TryUSolve(bool diag_unit, const LocalVector<ValueType>& in,
                   LocalVector<ValueType>* out) const;

    void ItLUAnalyse();
    void ItLUAnalyseClear();
    void ItLUSolve(int max_iter, double tolerance, bool use_tol, const LocalVector<ValueType>& in,
                   LocalVector<ValueType>* out) const;
    void ItLLAnalyse();
    void ItLLAnalyseClear();
    void ItLLSolve(int max_iter, double tolerance, bool use_tol, const LocalVector<ValueType>& in,
                   LocalVector<ValueType>* out) const;
    void ItLLSolve(int max_iter, double tolerance, bool use_tol, const LocalVector<ValueType>& in,
                   const LocalVector<ValueType>& inv_diag, LocalVector<ValueType>* out) const;
    void ItLAnalyse(bool diag_unit);
    void ItLAnalyseClear();
    void ItLSolve(int max_iter, double tolerance, bool use_tol, const LocalVector<ValueType>& in,
                  LocalVector<ValueType>* out) const;
    void ItUAnalyse(bool diag_unit);
    void ItUAnalyseClear();
    void ItUSolve(int max_iter, double tolerance, bool use_tol, const LocalVector<ValueType>& in,
                  LocalVector<ValueType>* out) const;

private:
    // The dispatches (local_matrix_dispatch.hpp). op(BaseMatrix*) of the in-place
    // form works on the matrix itself; op(BaseMatrix*, const BaseVector<In>&...)
    // of the const form gets the inputs' backend vectors, host copies in the
    // fall-back. Hooks (a dispatch::hooks) carry the fall-back format and the
    // variant's own steps.
    template <typename Hooks, typename Op> void inplace_(const char* name, Hooks hooks, Op op);
    template <typename Hooks, typename Op>
    void fallback_inplace_(const char* name, Hooks& hooks, Op op);
    template <typename Hooks, typename Op, typename... In>
    void const_(const char* name, Hooks hooks, Op op, const LocalVector<In>&... in) const;
    template <typename Hooks, typename Op, typename... In>
    void fallback_const_(const char* name, Hooks& hooks, Op op,
                         const LocalVector<In>&... in) const;

    // diag_unit of the last unit-diagonal analysis, valid only for the backend
    // object it was made on: a new object starts without analysis.
    struct unit_diag_
    {
        const void* on = nullptr;
        bool unit = false;
    };
    unit_diag_ l_unit_, u_unit_, itl_unit_, itu_unit_;
    bool unit_diag_of_(const unit_diag_& u) const;
    void analyse_unit_(const char* name, unit_diag_& u, bool diag_unit,
                       void (BaseMatrix<ValueType>::*analyse)(bool));
    void analyse_clear_(unit_diag_* u, void (BaseMatrix<ValueType>::*clear)());
    bool try_triangle_solve_(bool lower, bool diag_unit, const LocalVector<ValueType>& in,
                             LocalVector<ValueType>* out) const;

public:
    // Multigrid building blocks: aggregation, Ruge-Stueben coarsening and
    // interpolation, pairwise aggregation, compressed addition
    void AMGConnect(ValueType eps, LocalVector<int>* connections) const;
    void AMGAggregate(const LocalVector<int>& connections, LocalVector<int>* aggregates) const;
    void AMGPMISAggregate(const LocalVector<int>& connections, LocalVector<int>* aggregates) const;
    void AMGSmoothedAggregation(ValueType relax, const LocalVector<int>& aggregates,
                                const LocalVector<int>& connections,
                                LocalMatrix<ValueType>* prolong, int lumping_strat) const;
    void AMGAggregation(const LocalVector<int>& aggregates, LocalMatrix<ValueType>* prolong) const;

    void AMGGreedyAggregate(ValueType eps, LocalVector<bool>* connections,
                            LocalVector<int64_t>* aggregates,
                            LocalVector<int64_t>* aggregate_root_nodes) const;
    void AMGPMISAggregate(ValueType eps, LocalVector<bool>* connections,
                          LocalVector<int64_t>* aggregates,
                          LocalVector<int64_t>* aggregate_root_nodes) const;
    void AMGSmoothedAggregation(ValueType relax, const LocalVector<bool>& connections,
                                const LocalVector<int64_t>& aggregates,
                                const LocalVector<int64_t>& aggregate_root_nodes,
                                LocalMatrix<ValueType>* prolong, int lumping_strat) const;
    void AMGUnsmoothedAggregation(const LocalVector<int64_t>& aggregates,
                                  const LocalVector<int64_t>& aggregate_root_nodes,
                                  LocalMatrix<ValueType>* prolong) const;

    void RSCoarsening(float eps, LocalVector<int>* CFmap, LocalVector<bool>* S) const;
    void RSPMISCoarsening(float eps, LocalVector<int>* CFmap, LocalVector<bool>* S) const;

    void RSDirectInterpolation(const LocalVector<int>& CFmap, const LocalVector<bool>& S,
                               LocalMatrix<ValueType>* prolong) const;
    void RSExtPIInterpolation(const LocalVector<int>& CFmap, const LocalVector<bool>& S, bool FF1,
                              LocalMatrix<ValueType>* prolong) const;
    void RSMMExtPIInterpolation(const LocalVector<int>& CFmap, const LocalVector<bool>& S,
                                LocalMatrix<ValueType>* prolong) const;
    void RSMMExtPEInterpolation(const LocalVector<int>& CFmap, const LocalVector<bool>& S,
                                LocalMatrix<ValueType>* prolong) const;
    // Called on the prolongation itself.
    void RSInterpolationTruncation(float trunc_factor, int max_elmts);

    // The two passes of the extended+i prolongation of a distributed level
    void RSExtPIProlongNnz(int64_t global_column_begin, int64_t global_column_end, bool FF1,
                           const LocalVector<int64_t>& l2g, const LocalVector<int>& CFmap,
                           const LocalVector<bool>& S, const LocalMatrix<ValueType>& ghost,
                           const LocalVector<int>& bnd_csr_row_ptr,
                           const LocalVector<int64_t>& bnd_csr_col_ind, LocalVector<int>* f2c,
                           LocalMatrix<ValueType>* prolong_int,
                           LocalMatrix<ValueType>* prolong_gst) const;
    void RSExtPIProlongFill(int64_t global_column_begin, int64_t global_column_end, bool FF1,
                            const LocalVector<int64_t>& l2g, const LocalVector<int>& f2c,
                            const LocalVector<int>& CFmap, const LocalVector<bool>& S,
                            const LocalMatrix<ValueType>& ghost,
                            const LocalVector<int>& bnd_csr_row_ptr,
                            const LocalVector<int64_t>& bnd_csr_col_ind,
                            const LocalVector<int>& ext_csr_row_ptr,
                            const LocalVector<int64_t>& ext_csr_col_ind,
                            const LocalVector<ValueType>& ext_csr_val,
                            LocalMatrix<ValueType>* prolong_int,
                            LocalMatrix<ValueType>* prolong_gst,
                            LocalVector<int64_t>* global_ghost_col) const;

    // *rG must be NULL for the initial pass; the caller releases it with free_host.
    void InitialPairwiseAggregation(ValueType beta, int& nc, LocalVector<int>* G, int& Gsize,
                                    int** rG, int& rGsize, int ordering) const;
    void InitialPairwiseAggregation(const LocalMatrix<ValueType>& mat, ValueType beta, int& nc,
                                    LocalVector<int>* G, int& Gsize, int** rG, int& rGsize,
                                    int ordering) const;
    void FurtherPairwiseAggregation(ValueType beta, int& nc, LocalVector<int>* G, int& Gsize,
                                    int** rG, int& rGsize, int ordering) const;
    void FurtherPairwiseAggregation(const LocalMatrix<ValueType>& mat, ValueType beta, int& nc,
                                    LocalVector<int>* G, int& Gsize, int** rG, int& rGsize,
                                    int ordering) const;
    void CoarsenOperator(LocalMatrix<ValueType>* Ac, int nrow, int ncol, const LocalVector<int>& G,
                         int Gsize, const int* rG, int rGsize) const;

    // Adds ext's rows into this matrix, merging entries by (global) column.
    void CompressAdd(const LocalVector<int64_t>& l2g, const LocalVector<int64_t>& global_ghost_col,
                     const LocalMatrix<ValueType>& ext, LocalVector<int64_t>* global_col);

private:
    // The CSR form of this matrix: the matrix itself, or clone made CSR on its side.
    const LocalMatrix<ValueType>& csr_form_(LocalMatrix<ValueType>* clone) const;
    // A target that a CSR kernel fills is emptied and made CSR first.
    static void csr_target_(LocalMatrix<ValueType>* target);
    // Runs steps on the CSR form; a refused step ends the program on the host
    // and repeats all steps on a host CSR copy on the accelerator, with the
    // outputs moved there by to_host and back by to_accel.
    template <typename Steps, typename ToHost, typename ToAccel>
    void csr_steps_(const char* name, const LocalMatrix<ValueType>& csr, Steps steps,
                    ToHost to_host, ToAccel to_accel) const;
    void RSMMExtInterpolation_(const LocalVector<int>& CFmap, const LocalVector<bool>& S,
                               bool ext_pe, LocalMatrix<ValueType>* prolong) const;
    template <typename Pass>
    void pairwise_(const char* name, const LocalMatrix<ValueType>* mat, LocalVector<int>* G,
                   Pass pass) const;

protected:
    virtual bool is_host_() const;
    virtual bool is_accel_() const;

private:
    BaseMatrix<ValueType>* matrix_;
    HostMatrix<ValueType>* matrix_host_;
    AcceleratorMatrix<ValueType>* matrix_accel_;

    // A pending asynchronous move is completed before the backend object is replaced.
    void sync_pending_();

    // A move to the accelerator (to_accel) or to the host, when there is one
    // to make: the object is copied to a new one on the other side, which a
    // synchronous move works on from then on.
    void move_(bool to_accel, bool async);

    // Replaces the backend object of the current side by a new empty one of
    // the current format and the block dimension.
    void renew_backend_(int blockdim);

    // An accelerator matrix without a usable accelerator cannot reach the host.
    void ensure_accelerator_usable_() const;

    // The host fall-back. op repeats the backend operation on the given
    // backend matrix and answers whether it did the work.
    template <typename Op>
    void fallback_a_(const char* name, unsigned int fallback, bool retry_own_format, Op op);
    // before prepares the operands once the matrix is on the host, after_format
    // converts output matrices back, after_side moves the outputs back.
    template <typename Before, typename Op, typename AfterFormat, typename AfterSide>
    void fallback_a_(const char* name, unsigned int fallback, bool retry_own_format,
                     Before before, Op op, AfterFormat after_format, AfterSide after_side);
    // A failed repeat prints the host copy's information, or this matrix's
    // when copy_info is false; warn false leaves the warnings to the caller.
    template <typename Before, typename Op, typename AfterFormat, typename AfterSide>
    void fallback_b_(const char* name, unsigned int fallback, Before before, Op op,
                     AfterFormat after_format, AfterSide after_side, bool copy_info = true,
                     bool warn = true) const;
    [[noreturn]] void failed_(const char* name) const;

    void extract_diagonal_(const char* name, const std::string& vec_name,
                           LocalVector<ValueType>* vec,
                           bool (BaseMatrix<ValueType>::*extract)(BaseVector<ValueType>*) const) const;
    void extract_triangle_(const char* name, LocalMatrix<ValueType>* out,
                           bool (BaseMatrix<ValueType>::*extract)(BaseMatrix<ValueType>*) const) const;

    void extract_line_(const char* name, int idx, LocalVector<ValueType>* vec,
                       bool (BaseMatrix<ValueType>::*extract)(int, BaseVector<ValueType>*) const) const;
    void replace_line_(const char* name, int idx, const LocalVector<ValueType>& vec,
                       bool (BaseMatrix<ValueType>::*replace)(int, const BaseVector<ValueType>&));

    void permute_(const char* name, unsigned int fallback, const LocalVector<int>& permutation,
                  bool (BaseMatrix<ValueType>::*permute)(const BaseVector<int>&));

    void order_(const char* name, const char* prefix, LocalVector<int>* permutation,
                bool (BaseMatrix<ValueType>::*order)(BaseVector<int>*) const) const;
    // The orderings that also count: op(backend matrix, backend permutation).
    template <typename Op>
    void counted_order_(const char* name, const char* prefix, bool full_size,
                        LocalVector<int>* permutation, Op op) const;
    void diagonal_mult_(const char* name, const LocalVector<ValueType>& diag,
                        bool (BaseMatrix<ValueType>::*mult)(const BaseVector<ValueType>&));

    // The Matrix Market and binary CSR entry points, told once.
    void read_file_(const std::string& filename, const char* tag, unsigned int format,
                    bool sort, bool (BaseMatrix<ValueType>::*read)(const std::string&));
    void write_file_(const std::string& filename, const char* tag, unsigned int format,
                     bool (BaseMatrix<ValueType>::*write)(const std::string&) const) const;

    template <typename T> friend class LocalMatrix;
    template <typename T> friend class LocalVector;
    template <typename T> friend class GlobalMatrix;
    // The AMG's coarse solves read a host CSR matrix's arrays in place.
    friend struct amg_coarse::HostCsr<ValueType>;
};
} // namespace velquin
