// The backend matrix interface, its defaults and the host and accelerator bases.
//
// The order of the virtual operations below is the layout of the virtual
// table, which the accelerator backend library was built against: no
// operation may be added, removed or moved, and none may change its
// signature. The numbers in the comments count the declarations.
#pragma once

#include "base/backend_manager.hpp"
#include "base/matrix_formats.hpp"
#include "solvers/preconditioners/preconditioner_types.hpp"

#include <cstdint>
#include <string>

namespace velquin
{
// The name alone is enough here, because the declarations below take vectors only by pointer or
// reference. Code that calls a vector's methods, inline code added to this header included, needs
// the full definition. The same template serves for numeric vectors and for index, mask and weight
// vectors: the operations below also use it with int, int64_t, bool and float, so those
// instantiations must exist besides the ones for the matrix value types.
template <typename ValueType>
class BaseVector;
template <typename ValueType>
class HostVector;

// The definition has to come after BaseMatrix, since a base class must be complete before another
// class derives from it. Up to that point only pointers and references to this type can be used.
template <typename ValueType>
class HostMatrix;
// The friend line in BaseMatrix names a specialization of this template, which is an error unless
// the template is declared first, so this declaration must stay above the class. In compressed
// sparse row form, a matrix whose three rows hold 2, 0 and 1 entries has the row offsets 0, 2, 2,
// 3: one more offset than rows, a repeated offset for the empty row, and the entry count at the
// end.
template <typename ValueType>
class HostMatrixCSR;
// SetDataPtrMCSR and SetDataPtrCSR have identical parameter lists, as have the two matching
// LeaveDataPtr methods. The compiler therefore can't notice arrays of one layout being handed to
// the method of the other; the caller has to pair method and layout correctly.
template <typename ValueType>
class HostMatrixMCSR;
// The sizes in AllocateBCSR and SetDataPtrBCSR count blocks, not scalars. With blockdim 3, nrowb 4
// and nnzb 10, the matrix has 12 scalar rows, 10 block column indices and 10 * 9 = 90 values.
// LeaveDataPtrBCSR hands the block dimension out together with the arrays, because the value array
// can't be interpreted without it.
template <typename ValueType>
class HostMatrixBCSR;
// Coordinate form stores a row index for each entry: rows of 2, 0 and 1 entries give the row array
// 0, 0, 2, as long as the column and value arrays. CopyFromCOO and CopyToCOO take no sizes, and
// neither do CopyFromCSR and CopyToCSR, so the matrix must already have its dimensions and entry
// count, and the caller's arrays must match them. CopyFromHostCSR differs in that it is given all
// three sizes.
template <typename ValueType>
class HostMatrixCOO;
// Diagonal form keeps one offset, column minus row, for each stored diagonal. A tridiagonal 4 x 4
// matrix has the offsets -1, 0 and 1. With four slots for each diagonal that makes 12 slots for 10
// real entries, so slots and non-zeros are different counts. The number of diagonals is a separate
// argument of AllocateDIA and SetDataPtrDIA, and LeaveDataPtrDIA returns it by reference.
template <typename ValueType>
class HostMatrixDIA;
// ELL form gives each row the same number of slots and pads the shorter rows. Rows of 2, 0 and 1
// entries with max_row 2 take 3 * 2 = 6 slots for 3 entries, so one long row makes the whole
// storage grow. LeaveDataPtrELL returns max_row with the arrays, as their length and indexing
// depend on it.
template <typename ValueType>
class HostMatrixELL;
// Hybrid form joins an ELL part with a COO part for the overflow, hence the two counts in
// AllocateHYB. With rows of 5, 2 and 1 entries and an ELL width of 2, the ELL part has 6 slots and
// the COO part takes the 3 surplus entries of the first row. AllocateHYB expects the row width
// before nrow and ncol, whereas AllocateELL expects it after them; all are int, so a swapped order
// still compiles. This format has no SetDataPtr or LeaveDataPtr pair in the interface.
template <typename ValueType>
class HostMatrixHYB;
// AllocateDENSE and SetDataPtrDENSE take no entry count, since the dimensions determine it: 3 rows
// and 4 columns mean 12 values. The hand-over is a single value array without indices, and its
// signature doesn't tell whether rows or columns are contiguous, so both sides must agree on that
// order.
template <typename ValueType>
class HostMatrixDENSE;

template <typename ValueType>
class AcceleratorMatrix;
// This and the accelerator formats that follow are declared for the friend list of BaseMatrix.
// Only their names are needed, so the header can be compiled without the definitions of the
// backend library's classes or the headers those would pull in.
template <typename ValueType>
class TORQAcceleratorMatrixCSR;
template <typename ValueType>
class TORQAcceleratorMatrixMCSR;
template <typename ValueType>
class TORQAcceleratorMatrixBCSR;
template <typename ValueType>
class TORQAcceleratorMatrixCOO;
template <typename ValueType>
class TORQAcceleratorMatrixDIA;
template <typename ValueType>
class TORQAcceleratorMatrixELL;
template <typename ValueType>
class TORQAcceleratorMatrixHYB;
template <typename ValueType>
class TORQAcceleratorMatrixDENSE;

// Common interface of the host and accelerator formats. Eight operations are pure: Info,
// GetMatFormat, Clear, ConvertFrom, CopyFrom, CopyTo, Apply and ApplyAdd. A format inherits this
// class's version of any other operation it doesn't override. A slightly different signature hides
// the inherited operation instead of overriding it, so mark overrides with override. Overriding
// one overload, such as Transpose(), also hides its siblings for calls made through the derived
// type. The solves are const, while the Analyse methods are not: data that a solve relies on is
// prepared by the matching Analyse call beforehand.
template <typename ValueType>
class BaseMatrix
{
public:
    // Runs only as the base part of a derived object, because the class is abstract. The member
    // bodies aren't in this header, so a value type is usable only if some translation unit that
    // sees the bodies instantiates the class for it. The declaration numbers aren't slot numbers
    // either: under the Itanium C++ ABI, which GCC and Clang follow on Linux, a virtual destructor
    // takes two slots, 0 and 1, so Info, declaration 2, is in slot 2 counted from zero, and
    // AllocateCSR, declaration 7, in slot 7.
    BaseMatrix();
    /*   1 */ virtual ~BaseMatrix();

    // Not virtual, so it has no place in the table and no number, and a format can't override it.
    // Formats must therefore keep the shared size fields up to date instead of supplying their own
    // getters. Making it virtual here would move all the operations that follow.
    int     GetM() const;
    // Local dimensions are int, while the operations for the distributed matrix take global
    // columns as int64_t. A process whose columns begin at 3000000000 has local column 5 at global
    // column 3000000005, which no 32-bit int can hold. Don't mix the two kinds of index: a local
    // one needs the global offset added in 64-bit arithmetic.
    int     GetN() const;
    // Keep the result in an int64_t. Converted to a 32-bit int, a count of 3000000000 would become
    // -1294967296, and a size or loop bound computed from it would be wrong. The allocation and
    // hand-over methods take their entry counts in the same width.
    int64_t GetNnz() const;

    // Identity, validation, storage allocation and raw array hand-over
    /*   2 */ virtual void         Info() const         = 0;
    /*   3 */ virtual unsigned int GetMatFormat() const = 0;
    /*   4 */ virtual int          GetMatBlockDimension() const;
    /*   5 */ virtual void         set_backend(const Velquin_Backend_Descriptor& local_backend);
    /*   6 */ virtual bool         Check() const;
    /*   7 */ virtual void         AllocateCSR(int64_t nnz, int nrow, int ncol);
    /*   8 */ virtual void         AllocateBCSR(int64_t nnzb, int nrowb, int ncolb, int blockdim);
    /*   9 */ virtual void         AllocateMCSR(int64_t nnz, int nrow, int ncol);
    /*  10 */ virtual void         AllocateCOO(int64_t nnz, int nrow, int ncol);
    /*  11 */ virtual void         AllocateDIA(int64_t nnz, int nrow, int ncol, int ndiag);
    /*  12 */ virtual void         AllocateELL(int64_t nnz, int nrow, int ncol, int max_row);
    /*  13 */ virtual void
        AllocateHYB(int64_t ell_nnz, int64_t coo_nnz, int ell_max_row, int nrow, int ncol);
    /*  14 */ virtual void AllocateDENSE(int nrow, int ncol);
    /*  15 */ virtual void
        SetDataPtrCOO(int** row, int** col, ValueType** val, int64_t nnz, int nrow, int ncol);
    /*  16 */ virtual void LeaveDataPtrCOO(int** row, int** col, ValueType** val);
    /*  17 */ virtual void SetDataPtrCSR(
        int** row_offset, int** col, ValueType** val, int64_t nnz, int nrow, int ncol);
    /*  18 */ virtual void LeaveDataPtrCSR(int** row_offset, int** col, ValueType** val);
    /*  19 */ virtual void SetDataPtrBCSR(int**       row_offset,
                                          int**       col,
                                          ValueType** val,
                                          int64_t     nnzb,
                                          int         nrowb,
                                          int         ncolb,
                                          int         blockdim);
    /*  20 */ virtual void
        LeaveDataPtrBCSR(int** row_offset, int** col, ValueType** val, int& blockdim);
    /*  21 */ virtual void SetDataPtrMCSR(
        int** row_offset, int** col, ValueType** val, int64_t nnz, int nrow, int ncol);
    /*  22 */ virtual void LeaveDataPtrMCSR(int** row_offset, int** col, ValueType** val);
    /*  23 */ virtual void
        SetDataPtrELL(int** col, ValueType** val, int64_t nnz, int nrow, int ncol, int max_row);
    /*  24 */ virtual void LeaveDataPtrELL(int** col, ValueType** val, int& max_row);
    /*  25 */ virtual void SetDataPtrDIA(
        int** offset, ValueType** val, int64_t nnz, int nrow, int ncol, int num_diag);
    /*  26 */ virtual void LeaveDataPtrDIA(int** offset, ValueType** val, int& num_diag);
    /*  27 */ virtual void SetDataPtrDENSE(ValueType** val, int nrow, int ncol);
    /*  28 */ virtual void LeaveDataPtrDENSE(ValueType** val);
    /*  29 */ virtual void Clear() = 0;

    // Value operations, extraction, orderings and colourings
    /*  30 */ virtual bool Zeros();
    /*  31 */ virtual bool Scale(ValueType alpha);
    /*  32 */ virtual bool ScaleDiagonal(ValueType alpha);
    /*  33 */ virtual bool ScaleOffDiagonal(ValueType alpha);
    /*  34 */ virtual bool AddScalar(ValueType alpha);
    /*  35 */ virtual bool AddScalarDiagonal(ValueType alpha);
    /*  36 */ virtual bool AddScalarOffDiagonal(ValueType alpha);
    /*  37 */ virtual bool ExtractSubMatrix(int                    row_offset,
                                            int                    col_offset,
                                            int                    row_size,
                                            int                    col_size,
                                            BaseMatrix<ValueType>* mat) const;
    /*  38 */ virtual bool ExtractDiagonal(BaseVector<ValueType>* vec_diag) const;
    /*  39 */ virtual bool ExtractInverseDiagonal(BaseVector<ValueType>* vec_inv_diag) const;
    /*  40 */ virtual bool ExtractU(BaseMatrix<ValueType>* U) const;
    /*  41 */ virtual bool ExtractUDiagonal(BaseMatrix<ValueType>* U) const;
    /*  42 */ virtual bool ExtractL(BaseMatrix<ValueType>* L) const;
    /*  43 */ virtual bool ExtractLDiagonal(BaseMatrix<ValueType>* L) const;
    /*  44 */ virtual bool Permute(const BaseVector<int>& permutation);
    /*  45 */ virtual bool PermuteBackward(const BaseVector<int>& permutation);
    /*  46 */ virtual bool CMK(BaseVector<int>* permutation) const;
    /*  47 */ virtual bool RCMK(BaseVector<int>* permutation) const;
    /*  48 */ virtual bool ConnectivityOrder(BaseVector<int>* permutation) const;
    /*  49 */ virtual bool
        MultiColoring(int& num_colors, int** size_colors, BaseVector<int>* permutation) const;
    /*  50 */ virtual bool MaximalIndependentSet(int& size, BaseVector<int>* permutation) const;
    /*  51 */ virtual bool ZeroBlockPermutation(int& size, BaseVector<int>* permutation) const;

    // Copies and conversion
    /*  52 */ virtual bool ConvertFrom(const BaseMatrix<ValueType>& mat) = 0;
    /*  53 */ virtual void CopyFrom(const BaseMatrix<ValueType>& mat)    = 0;
    /*  54 */ virtual void CopyTo(BaseMatrix<ValueType>* mat) const      = 0;
    /*  55 */ virtual void CopyFromAsync(const BaseMatrix<ValueType>& mat);
    /*  56 */ virtual void CopyToAsync(BaseMatrix<ValueType>* mat) const;
    /*  57 */ virtual void CopyFromCSR(const int* row_offsets, const int* col, const ValueType* val);
    /*  58 */ virtual void CopyToCSR(int* row_offsets, int* col, ValueType* val) const;
    /*  59 */ virtual void CopyFromCOO(const int* row, const int* col, const ValueType* val);
    /*  60 */ virtual void CopyToCOO(int* row, int* col, ValueType* val) const;
    /*  61 */ virtual void CopyFromHostCSR(const int*       row_offset,
                                           const int*       col,
                                           const ValueType* val,
                                           int64_t          nnz,
                                           int              nrow,
                                           int              ncol);

    // Transfer operators, files, products and sums
    /*  62 */ virtual bool CreateFromMap(const BaseVector<int>& map, int n, int m);
    /*  63 */ virtual bool
        CreateFromMap(const BaseVector<int>& map, int n, int m, BaseMatrix<ValueType>* pro);
    /*  64 */ virtual bool ReadFileMTX(const std::string& filename);
    /*  65 */ virtual bool WriteFileMTX(const std::string& filename) const;
    /*  66 */ virtual bool ReadFileCSR(const std::string& filename);
    /*  67 */ virtual bool WriteFileCSR(const std::string& filename) const;
    /*  68 */ virtual bool ReadFileLXIO(const std::string& filename);
    /*  69 */ virtual bool WriteFileLXIO(const std::string& filename) const;
    /*  70 */ virtual bool SymbolicPower(int p);
    /*  71 */ virtual bool SymbolicMatMatMult(const BaseMatrix<ValueType>& src);
    /*  72 */ virtual bool MatMatMult(const BaseMatrix<ValueType>& A, const BaseMatrix<ValueType>& B);
    /*  73 */ virtual bool SymbolicMatMatMult(const BaseMatrix<ValueType>& A,
                                              const BaseMatrix<ValueType>& B);
    /*  74 */ virtual bool NumericMatMatMult(const BaseMatrix<ValueType>& A,
                                             const BaseMatrix<ValueType>& B);
    /*  75 */ virtual bool DiagonalMatrixMultR(const BaseVector<ValueType>& diag);
    /*  76 */ virtual bool DiagonalMatrixMultL(const BaseVector<ValueType>& diag);
    /*  77 */ virtual bool MatrixAdd(const BaseMatrix<ValueType>& mat,
                                     ValueType                    alpha,
                                     ValueType                    beta,
                                     bool                         structure);

    // Factorizations and triangular solves
    /*  78 */ virtual bool ILU0Factorize();
    /*  79 */ virtual bool LUFactorize();
    /*  80 */ virtual bool ILUTFactorize(double t, int maxrow);
    /*  81 */ virtual bool ILUpFactorizeNumeric(int p, const BaseMatrix<ValueType>& mat);
    /*  82 */ virtual bool ItILU0Factorize(ItILU0Algorithm alg,
                                           int             option,
                                           int             max_iter,
                                           double          tolerance,
                                           int*            niter,
                                           double*         history);
    /*  83 */ virtual bool ICFactorize(BaseVector<ValueType>* inv_diag);
    /*  84 */ virtual void LUAnalyse();
    /*  85 */ virtual void LUAnalyseClear();
    /*  86 */ virtual bool LUSolve(const BaseVector<ValueType>& in,
                                   BaseVector<ValueType>*       out) const;
    /*  87 */ virtual void LLAnalyse();
    /*  88 */ virtual void LLAnalyseClear();
    /*  89 */ virtual bool LLSolve(const BaseVector<ValueType>& in,
                                   BaseVector<ValueType>*       out) const;
    /*  90 */ virtual bool LLSolve(const BaseVector<ValueType>& in,
                                   const BaseVector<ValueType>& inv_diag,
                                   BaseVector<ValueType>*       out) const;
    /*  91 */ virtual void LAnalyse(bool diag_unit);
    /*  92 */ virtual void LAnalyseClear();
    /*  93 */ virtual bool LSolve(const BaseVector<ValueType>& in,
                                  BaseVector<ValueType>*       out) const;
    /*  94 */ virtual void UAnalyse(bool diag_unit);
    /*  95 */ virtual void UAnalyseClear();
    /*  96 */ virtual bool USolve(const BaseVector<ValueType>& in,
                                  BaseVector<ValueType>*       out) const;
    /*  97 */ virtual void ItLUAnalyse();
    /*  98 */ virtual void ItLUAnalyseClear();
    /*  99 */ virtual bool ItLUSolve(int                          max_iter,
                                     double                       tolerance,
                                     bool                         use_tol,
                                     const BaseVector<ValueType>& in,
                                     BaseVector<ValueType>*       out) const;
    /* 100 */ virtual void ItLLAnalyse();
    /* 101 */ virtual void ItLLAnalyseClear();
    /* 102 */ virtual bool ItLLSolve(int                          max_iter,
                                     double                       tolerance,
                                     bool                         use_tol,
                                     const BaseVector<ValueType>& in,
                                     BaseVector<ValueType>*       out) const;
    /* 103 */ virtual bool ItLLSolve(int                          max_iter,
                                     double                       tolerance,
                                     bool                         use_tol,
                                     const BaseVector<ValueType>& in,
                                     const BaseVector<ValueType>& inv_diag,
                                     BaseVector<ValueType>*       out) const;
    /* 104 */ virtual void ItLAnalyse(bool diag_unit);
    /* 105 */ virtual void ItLAnalyseClear();
    /* 106 */ virtual bool ItLSolve(int                          max_iter,
                                    double                       tolerance,
                                    bool                         use_tol,
                                    const BaseVector<ValueType>& in,
                                    BaseVector<ValueType>*       out) const;
    /* 107 */ virtual void ItUAnalyse(bool diag_unit);
    /* 108 */ virtual void ItUAnalyseClear();
    /* 109 */ virtual bool ItUSolve(int                          max_iter,
                                    double                       tolerance,
                                    bool                         use_tol,
                                    const BaseVector<ValueType>& in,
                                    BaseVector<ValueType>*       out) const;

    // Dense operations, bounds, products with vectors, reshaping, rows and columns
    /* 110 */ virtual bool Householder(int idx, ValueType& beta, BaseVector<ValueType>* vec) const;
    /* 111 */ virtual bool QRDecompose();
    /* 112 */ virtual bool QRSolve(const BaseVector<ValueType>& in,
                                   BaseVector<ValueType>*       out) const;
    /* 113 */ virtual bool Invert();
    /* 114 */ virtual bool Gershgorin(ValueType& lambda_min, ValueType& lambda_max) const;
    /* 115 */ virtual void Apply(const BaseVector<ValueType>& in,
                                 BaseVector<ValueType>*       out) const = 0;
    /* 116 */ virtual void ApplyAdd(const BaseVector<ValueType>& in,
                                    ValueType                    scalar,
                                    BaseVector<ValueType>*       out) const = 0;
    /* 117 */ virtual bool Compress(double drop_off);
    /* 118 */ virtual bool Transpose();
    /* 119 */ virtual bool Transpose(BaseMatrix<ValueType>* T) const;
    /* 120 */ virtual bool Sort();
    /* 121 */ virtual bool Key(long& row_key, long& col_key, long& val_key) const;
    /* 122 */ virtual bool ReplaceColumnVector(int idx, const BaseVector<ValueType>& vec);
    /* 123 */ virtual bool ReplaceRowVector(int idx, const BaseVector<ValueType>& vec);
    /* 124 */ virtual bool ExtractColumnVector(int idx, BaseVector<ValueType>* vec) const;
    /* 125 */ virtual bool ExtractRowVector(int idx, BaseVector<ValueType>* vec) const;

    // Support of the distributed matrix (boundary rows and merging)
    /* 126 */ virtual bool ExtractBoundaryRowNnz(BaseVector<int>*             row_nnz,
                                                 const BaseVector<int>&       boundary_index,
                                                 const BaseMatrix<ValueType>& gst) const;
    /* 127 */ virtual bool ExtractBoundaryRows(const BaseVector<int>&       bnd_csr_row_ptr,
                                               BaseVector<int64_t>*         bnd_csr_col_ind,
                                               BaseVector<ValueType>*       bnd_csr_val,
                                               int64_t                      global_column_offset,
                                               const BaseVector<int>&       boundary_index,
                                               const BaseVector<int64_t>&   ghost_mapping,
                                               const BaseMatrix<ValueType>& gst) const;
    /* 128 */ virtual bool ExtractGlobalColumnIndices(int                        ncol,
                                                      int64_t                    global_offset,
                                                      const BaseVector<int64_t>& l2g,
                                                      BaseVector<int64_t>*       global_col) const;
    /* 129 */ virtual bool ExtractExtRowNnz(int offset, BaseVector<int>* row_nnz) const;
    /* 130 */ virtual bool MergeToLocal(const BaseMatrix<ValueType>& mat_int,
                                        const BaseMatrix<ValueType>& mat_gst,
                                        const BaseMatrix<ValueType>& mat_ext,
                                        const BaseVector<int>&       vec_ext);

    // Aggregation-based multigrid
    /* 131 */ virtual bool AMGConnect(ValueType eps, BaseVector<int>* connections) const;
    /* 132 */ virtual bool AMGAggregate(const BaseVector<int>& connections,
                                        BaseVector<int>*       aggregates) const;
    /* 133 */ virtual bool AMGPMISAggregate(const BaseVector<int>& connections,
                                            BaseVector<int>*       aggregates) const;
    /* 134 */ virtual bool AMGSmoothedAggregation(ValueType              relax,
                                                  const BaseVector<int>& aggregates,
                                                  const BaseVector<int>& connections,
                                                  BaseMatrix<ValueType>* prolong,
                                                  int                    lumping_strat) const;
    /* 135 */ virtual bool AMGAggregation(const BaseVector<int>& aggregates,
                                          BaseMatrix<ValueType>* prolong) const;
    /* 136 */ virtual bool AMGGreedyAggregate(const BaseVector<bool>& connections,
                                              BaseVector<int64_t>*    aggregates,
                                              BaseVector<int64_t>*    aggregate_root_nodes) const;
    /* 137 */ virtual bool AMGBoundaryNnz(const BaseVector<int>&       boundary,
                                          const BaseVector<bool>&      connections,
                                          const BaseMatrix<ValueType>& ghost,
                                          BaseVector<int>*             row_nnz) const;
    /* 138 */ virtual bool AMGExtractBoundary(int64_t                      global_column_begin,
                                              const BaseVector<int>&       boundary,
                                              const BaseVector<int64_t>&   l2g,
                                              const BaseVector<bool>&      connections,
                                              const BaseMatrix<ValueType>& ghost,
                                              const BaseVector<int>&       bnd_csr_row_ptr,
                                              BaseVector<int64_t>*         bnd_csr_col_ind) const;
    /* 139 */ virtual bool AMGComputeStrongConnections(ValueType                    eps,
                                                       const BaseVector<ValueType>& diag,
                                                       const BaseVector<int64_t>&   l2g,
                                                       BaseVector<bool>*            connections,
                                                       const BaseMatrix<ValueType>& ghost) const;
    /* 140 */ virtual bool AMGPMISInitializeState(int64_t                      global_column_begin,
                                                  const BaseVector<bool>&      connections,
                                                  BaseVector<int>*             state,
                                                  BaseVector<int>*             hash,
                                                  const BaseMatrix<ValueType>& ghost) const;
    /* 141 */ virtual bool AMGExtractBoundaryState(const BaseVector<int>&       bnd_csr_row_ptr,
                                                   const BaseVector<bool>&      connections,
                                                   const BaseVector<int>&       max_state,
                                                   const BaseVector<int>&       hash,
                                                   BaseVector<int>*             bnd_max_state,
                                                   BaseVector<int>*             bnd_hash,
                                                   int64_t                      global_column_offset,
                                                   const BaseVector<int>&       boundary_index,
                                                   const BaseMatrix<ValueType>& gst) const;
    /* 142 */ virtual bool AMGPMISFindMaxNeighbourNode(int64_t global_column_begin,
                                                       int64_t global_column_end,
                                                       bool&   undecided,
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
    /* 143 */ virtual bool
        AMGPMISAddUnassignedNodesToAggregations(int64_t                      global_column_begin,
                                                const BaseVector<bool>&      connections,
                                                const BaseVector<int>&       state,
                                                const BaseVector<int64_t>&   l2g,
                                                BaseVector<int>*             max_state,
                                                BaseVector<int64_t>*         aggregates,
                                                BaseVector<int64_t>*         aggregate_root_nodes,
                                                const BaseMatrix<ValueType>& ghost) const;
    /* 144 */ virtual bool
        AMGPMISInitializeAggregateGlobalIndices(int64_t                    global_column_begin,
                                                const BaseVector<int64_t>& aggregates,
                                                BaseVector<int64_t>* aggregate_root_nodes) const;
    /* 145 */ virtual bool AMGSmoothedAggregation(ValueType                  relax,
                                                  const BaseVector<bool>&    connections,
                                                  const BaseVector<int64_t>& aggregates,
                                                  BaseMatrix<ValueType>*     prolong,
                                                  int                        lumping_strat) const;
    /* 146 */ virtual bool AMGUnsmoothedAggregation(const BaseVector<int64_t>& aggregates,
                                                    BaseMatrix<ValueType>*     prolong) const;
    /* 147 */ virtual bool
        AMGSmoothedAggregationProlongNnz(int64_t                      global_column_begin,
                                         int64_t                      global_column_end,
                                         const BaseVector<bool>&      connections,
                                         const BaseVector<int64_t>&   aggregates,
                                         const BaseVector<int64_t>&   aggregate_root_nodes,
                                         const BaseMatrix<ValueType>& ghost,
                                         BaseVector<int>*             f2c,
                                         BaseMatrix<ValueType>*       prolong_int,
                                         BaseMatrix<ValueType>*       prolong_gst) const;
    /* 148 */ virtual bool
        AMGSmoothedAggregationProlongFill(int64_t                      global_column_begin,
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
    /* 149 */ virtual bool
        AMGUnsmoothedAggregationProlongNnz(int64_t                      global_column_begin,
                                           int64_t                      global_column_end,
                                           const BaseVector<int64_t>&   aggregates,
                                           const BaseVector<int64_t>&   aggregate_root_nodes,
                                           const BaseMatrix<ValueType>& ghost,
                                           BaseVector<int>*             f2c,
                                           BaseMatrix<ValueType>*       prolong_int,
                                           BaseMatrix<ValueType>*       prolong_gst) const;
    /* 150 */ virtual bool
        AMGUnsmoothedAggregationProlongFill(int64_t                      global_column_begin,
                                            int64_t                      global_column_end,
                                            const BaseVector<int64_t>&   aggregates,
                                            const BaseVector<int64_t>&   aggregate_root_nodes,
                                            const BaseVector<int>&       f2c,
                                            const BaseMatrix<ValueType>& ghost,
                                            BaseMatrix<ValueType>*       prolong_int,
                                            BaseMatrix<ValueType>*       prolong_gst,
                                            BaseVector<int64_t>*         global_ghost_col) const;

    // Classical multigrid (coarsening, interpolation, truncation)
    /* 151 */ virtual bool RSCoarsening(float eps, BaseVector<int>* CFmap, BaseVector<bool>* S) const;
    /* 152 */ virtual bool RSPMISStrongInfluences(float                        eps,
                                                  BaseVector<bool>*            S,
                                                  BaseVector<float>*           omega,
                                                  int64_t                      global_row_offset,
                                                  const BaseMatrix<ValueType>& ghost) const;
    /* 153 */ virtual bool RSPMISUnassignedToCoarse(BaseVector<int>*         CFmap,
                                                    BaseVector<bool>*        marked,
                                                    const BaseVector<float>& omega) const;
    /* 154 */ virtual bool RSPMISCorrectCoarse(BaseVector<int>*             CFmap,
                                               const BaseVector<bool>&      S,
                                               const BaseVector<bool>&      marked,
                                               const BaseVector<float>&     omega,
                                               const BaseMatrix<ValueType>& ghost) const;
    /* 155 */ virtual bool RSPMISCoarseEdgesToFine(BaseVector<int>*             CFmap,
                                                   const BaseVector<bool>&      S,
                                                   const BaseMatrix<ValueType>& ghost) const;
    /* 156 */ virtual bool RSPMISCheckUndecided(bool& undecided, const BaseVector<int>& CFmap) const;
    /* 157 */ virtual bool RSDirectProlongNnz(const BaseVector<int>&       CFmap,
                                              const BaseVector<bool>&      S,
                                              const BaseMatrix<ValueType>& ghost,
                                              BaseVector<ValueType>*       Amin,
                                              BaseVector<ValueType>*       Amax,
                                              BaseVector<int>*             f2c,
                                              BaseMatrix<ValueType>*       prolong_int,
                                              BaseMatrix<ValueType>*       prolong_gst) const;
    /* 158 */ virtual bool RSDirectProlongFill(const BaseVector<int64_t>&   l2g,
                                               const BaseVector<int>&       f2c,
                                               const BaseVector<int>&       CFmap,
                                               const BaseVector<bool>&      S,
                                               const BaseMatrix<ValueType>& ghost,
                                               const BaseVector<ValueType>& Amin,
                                               const BaseVector<ValueType>& Amax,
                                               BaseMatrix<ValueType>*       prolong_int,
                                               BaseMatrix<ValueType>*       prolong_gst,
                                               BaseVector<int64_t>*         global_ghost_col) const;
    /* 159 */ virtual bool RSExtPIBoundaryNnz(const BaseVector<int>&       boundary,
                                              const BaseVector<int>&       CFmap,
                                              const BaseVector<bool>&      S,
                                              const BaseMatrix<ValueType>& ghost,
                                              BaseVector<int>*             row_nnz) const;
    /* 160 */ virtual bool RSExtPIExtractBoundary(int64_t                      global_column_begin,
                                                  const BaseVector<int>&       boundary,
                                                  const BaseVector<int64_t>&   l2g,
                                                  const BaseVector<int>&       CFmap,
                                                  const BaseVector<bool>&      S,
                                                  const BaseMatrix<ValueType>& ghost,
                                                  const BaseVector<int>&       bnd_csr_row_ptr,
                                                  BaseVector<int64_t>* bnd_csr_col_ind) const;
    /* 161 */ virtual bool RSExtPIProlongNnz(int64_t                      global_column_begin,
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
    /* 162 */ virtual bool RSExtPIProlongFill(int64_t                      global_column_begin,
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
    /* 163 */ virtual bool RSMMExtPISplit(const BaseVector<int>&  CFmap,
                                          const BaseVector<bool>& S,
                                          BaseVector<int>*        f2c,
                                          BaseVector<int>*        f2f,
                                          BaseMatrix<ValueType>*  A_FF,
                                          BaseMatrix<ValueType>*  A_FC) const;
    /* 164 */ virtual bool RSMMExtPIScale(const BaseVector<int>&       CFmap,
                                          const BaseVector<int>&       f2f,
                                          const BaseMatrix<ValueType>& A_FC,
                                          BaseMatrix<ValueType>*       A_FF) const;
    /* 165 */ virtual bool RSInterpolationTruncation(float trunc_factor, int max_elmts);
    /* 166 */ virtual bool RSMMExtPEScale(const BaseVector<int>& CFmap,
                                          const BaseVector<int>& f2f,
                                          BaseMatrix<ValueType>* A_FC,
                                          BaseMatrix<ValueType>* A_FF) const;
    /* 167 */ virtual bool RSMMExtPIAssembleP(const BaseVector<int>&       CFmap,
                                              const BaseVector<int>&       f2c,
                                              const BaseVector<int>&       f2f,
                                              const BaseMatrix<ValueType>& W,
                                              BaseMatrix<ValueType>*       prolong) const;

    // Approximate inverses and pairwise aggregation
    /* 168 */ virtual bool FSAI(int power, const BaseMatrix<ValueType>* pattern);
    /* 169 */ virtual bool SPAI();
    /* 170 */ virtual bool InitialPairwiseAggregation(ValueType        beta,
                                                      int&             nc,
                                                      BaseVector<int>* G,
                                                      int&             Gsize,
                                                      int**            rG,
                                                      int&             rGsize,
                                                      int              ordering) const;
    /* 171 */ virtual bool InitialPairwiseAggregation(const BaseMatrix<ValueType>& mat,
                                                      ValueType                    beta,
                                                      int&                         nc,
                                                      BaseVector<int>*             G,
                                                      int&                         Gsize,
                                                      int**                        rG,
                                                      int&                         rGsize,
                                                      int                          ordering) const;
    /* 172 */ virtual bool FurtherPairwiseAggregation(ValueType        beta,
                                                      int&             nc,
                                                      BaseVector<int>* G,
                                                      int&             Gsize,
                                                      int**            rG,
                                                      int&             rGsize,
                                                      int              ordering) const;
    /* 173 */ virtual bool FurtherPairwiseAggregation(const BaseMatrix<ValueType>& mat,
                                                      ValueType                    beta,
                                                      int&                         nc,
                                                      BaseVector<int>*             G,
                                                      int&                         Gsize,
                                                      int**                        rG,
                                                      int&                         rGsize,
                                                      int                          ordering) const;
    /* 174 */ virtual bool CoarsenOperator(BaseMatrix<ValueType>* Ac,
                                           int                    nrow,
                                           int                    ncol,
                                           const BaseVector<int>& G,
                                           int                    Gsize,
                                           const int*             rG,
                                           int                    rGsize) const;

    // Set-up of the distributed matrix (renumbering, ghost parts, compressed addition)
    /* 175 */ virtual bool CombineAndRenumber(int                        ncol,
                                              int64_t                    ext_nnz,
                                              int64_t                    col_begin,
                                              int64_t                    col_end,
                                              const BaseVector<int64_t>& l2g,
                                              const BaseVector<int64_t>& ext,
                                              BaseVector<int>*           merged,
                                              BaseVector<int64_t>*       mapping,
                                              BaseVector<int>*           local_col) const;
    /* 176 */ virtual bool SplitInteriorGhost(BaseMatrix<ValueType>* interior,
                                              BaseMatrix<ValueType>* ghost) const;
    /* 177 */ virtual bool CopyGhostFromGlobalReceive(const BaseVector<int>&       boundary,
                                                      const BaseVector<int>&       recv_csr_row_ptr,
                                                      const BaseVector<int64_t>&   recv_csr_col_ind,
                                                      const BaseVector<ValueType>& recv_csr_val,
                                                      BaseVector<int64_t>*         global_col);
    /* 178 */ virtual bool CopyFromGlobalReceive(int                          nrow,
                                                 int64_t                      global_column_begin,
                                                 int64_t                      global_column_end,
                                                 const BaseVector<int>&       boundary,
                                                 const BaseVector<int>&       recv_csr_row_ptr,
                                                 const BaseVector<int64_t>&   recv_csr_col_ind,
                                                 const BaseVector<ValueType>& recv_csr_val,
                                                 BaseMatrix<ValueType>*       ghost,
                                                 BaseVector<int64_t>*         global_col);
    /* 179 */ virtual bool RenumberGlobalToLocal(const BaseVector<int64_t>& column_indices);
    /* 180 */ virtual bool CompressAdd(const BaseVector<int64_t>&   l2g,
                                       const BaseVector<int64_t>&   global_ghost_col,
                                       const BaseMatrix<ValueType>& ext,
                                       BaseVector<int64_t>*         global_col);

protected:
    // The order and types of these fields matter as much as the order of the virtual operations.
    // The accelerator formats are friends and read the fields directly, so offsets are compiled
    // into their code. On a usual 64-bit platform the table pointer takes bytes 0 to 7, nrow_
    // starts at 8, ncol_ at 12 and nnz_ at 16. A field inserted or widened here would make a
    // library built earlier read the wrong bytes.
    int     nrow_;
    // A separate field because matrices need not be square: the transfer operators of multigrid,
    // for example, map between a fine and a coarse level of different size. Code that transposes
    // or replaces a matrix has to update both dimensions; after a transpose, a 5 x 2 matrix must
    // be 2 x 5.
    int     ncol_;
    // 64 bits wide because the product of two int dimensions can exceed an int: a dense 50000 x
    // 50000 matrix has 2500000000 entries, while the largest 32-bit int is 2147483647. When such a
    // count is computed from nrow_ and ncol_, one factor must be converted to int64_t before the
    // multiplication, or the int product overflows first.
    int64_t nnz_;

    // Held by value, so a matrix has a descriptor object of its own instead of a pointer to a
    // common one. That requires the complete type, which is why the header of the backend manager
    // is included and not just a forward declaration. The size of the descriptor is also part of
    // the layout: if it grows, the members of the derived classes move, and all code using these
    // classes has to be rebuilt with it.
    Velquin_Backend_Descriptor local_backend_;

    // The formats read each other's sizes when they copy and convert.
    friend class HostMatrixCSR<ValueType>;
    // Protected access alone wouldn't do. A derived class may reach protected members only through
    // its own type, so a method such as CopyFrom, which receives a plain BaseMatrix reference,
    // could read its own nrow_ but not the nrow_ of its argument. The friend lines lift that
    // restriction.
    friend class HostMatrixMCSR<ValueType>;
    // The friendship holds for one value type at a time: the float format is a friend of the float
    // base, not of the double base. Code that works across two value types has to use the public
    // getters for the other matrix.
    friend class HostMatrixBCSR<ValueType>;
    // Friendship isn't inherited. A class derived from one of these formats doesn't get this
    // access and needs a friend line of its own, or must go through GetM, GetN and GetNnz.
    friend class HostMatrixCOO<ValueType>;
    // The access includes writing. A format that fills an output matrix passed as a BaseMatrix
    // pointer can set the sizes of that matrix directly, and then it is responsible for keeping
    // the three size fields in step with the arrays.
    friend class HostMatrixDIA<ValueType>;
    friend class HostMatrixELL<ValueType>;
    // Only the members of BaseMatrix are opened by this. The arrays belong to the individual
    // formats, so a conversion that reads another format's arrays also needs access granted by
    // that format's own class.
    friend class HostMatrixHYB<ValueType>;
    // A new format that has to read sizes through a base reference needs a forward declaration
    // above and a line in this list. Friend lines change neither the object layout nor the virtual
    // table, so the list can be extended without disturbing the backend library.
    friend class HostMatrixDENSE<ValueType>;

    // The accelerator formats need this for transfers as well as for copies among themselves:
    // CopyFromHost gets a HostMatrix reference, which is not the accelerator class's own type, so
    // protected access wouldn't reach the sizes inherited from BaseMatrix.
    friend class TORQAcceleratorMatrixCSR<ValueType>;
    // A friend declaration doesn't instantiate the class it names. A program that uses just the
    // host formats therefore needs neither the definition nor the compiled code of these classes.
    friend class TORQAcceleratorMatrixMCSR<ValueType>;
    friend class TORQAcceleratorMatrixBCSR<ValueType>;
    friend class TORQAcceleratorMatrixCOO<ValueType>;
    friend class TORQAcceleratorMatrixDIA<ValueType>;
    friend class TORQAcceleratorMatrixELL<ValueType>;
    friend class TORQAcceleratorMatrixHYB<ValueType>;
    // The intermediate classes HostMatrix, AcceleratorMatrix and TORQAcceleratorMatrix are not in
    // the list. Code placed in them that handles another matrix through a BaseMatrix reference has
    // to use the public getters.
    friend class TORQAcceleratorMatrixDENSE<ValueType>;
};

// Base of the host formats, still abstract because it implements none of the eight pure
// operations. CheckStorage is a new virtual operation, placed in the table after the 180 inherited
// ones. It belongs to the host branch alone and so doesn't shift the numbers 181 to 184 of
// AcceleratorMatrix, which would happen if it were declared in BaseMatrix.
template <typename ValueType>
class HostMatrix : public BaseMatrix<ValueType>
{
public:
    // While this constructor runs, the object isn't yet a concrete format, and virtual calls don't
    // reach the derived class. Operations such as GetMatFormat and Clear are still pure at this
    // level, so calling them from here is undefined behaviour; set-up that depends on the format
    // belongs in the format's constructor.
    HostMatrix();
    // Runs after the destructor of the concrete format, when the format's arrays are no longer
    // accessible. A format must therefore release its storage in its own destructor: calling the
    // pure Clear from here, or from the destructor of BaseMatrix, can't reach the format's
    // version.
    virtual ~HostMatrix();

    // Whether the format's own arrays are consistent (offsets, counts, index
    // ranges, padding), so that a conversion to CSR reads them safely and as
    // the products do; prints the check's message when they are not. The
    // formats without such rules keep the default, true.
    virtual bool CheckStorage() const;
};

// Adds the transfers between host and accelerator to the interface. Both directions are called on
// the accelerator object, so the host formats need no knowledge of any accelerator. The blocking
// transfers are pure, which together with the eight from BaseMatrix makes ten operations a
// concrete format must supply; the asynchronous ones have a version here that it may keep. The
// numbering continues at 181 because a derived class's new virtual operations follow the inherited
// ones: one more in BaseMatrix would turn CopyFromHost from 181 into 182, and an already built
// library would call the wrong function.
template <typename ValueType>
class AcceleratorMatrix : public BaseMatrix<ValueType>
{
public:
    // Takes no backend descriptor, and neither do the other constructors in this header. The
    // descriptor of a particular backend is passed separately through set_backend, which has to
    // happen before any operation that needs it.
    AcceleratorMatrix();
    // Overrides the destructor of BaseMatrix, declaration 1, and reuses its place in the table,
    // which is why it has no number and the count goes straight from 180 to 181. An override of
    // the asynchronous transfers that returns with work still pending must have that work finished
    // before the matrix and its arrays are destroyed.
    virtual ~AcceleratorMatrix();

    /* 181 */ virtual void CopyFromHost(const HostMatrix<ValueType>& src) = 0;
    /* 182 */ virtual void CopyFromHostAsync(const HostMatrix<ValueType>& src);
    /* 183 */ virtual void CopyToHost(HostMatrix<ValueType>* dst) const = 0;
    /* 184 */ virtual void CopyToHostAsync(HostMatrix<ValueType>* dst) const;
};

// The base of the accelerator backend library's matrix classes.
template <typename ValueType>
class TORQAcceleratorMatrix : public AcceleratorMatrix<ValueType>
{
public:
    // The class adds no virtual operations, so its table has the same order and length as that of
    // AcceleratorMatrix. It is abstract too: the ten pure operations remain for the concrete
    // formats, and only those can be created.
    TORQAcceleratorMatrix();
    // Virtual through the base in any case. Deleting a matrix through a BaseMatrix or
    // AcceleratorMatrix pointer therefore starts at the concrete format and passes through here
    // before it reaches the bases. Backend-specific members added to this class should be released
    // here, as they no longer exist once the base destructors run.
    virtual ~TORQAcceleratorMatrix();
};
} // namespace velquin
