/*
 * Supplies the fallback behaviour of the matrix classes, so that a storage format only has to
 * define the operations it can really do. An operation that a format leaves alone ends in one of
 * two ways: it returns false, and the caller can try another format or backend, or it prints a
 * report and ends the program. Two macros generate these defaults, and the fatal ones all meet in
 * one reporting helper. The size fields start at zero here, are read through plain getters and are
 * not changed again in this code. The explicit instantiations at the end must come after the
 * definitions they cover.
 */
#include "base/base_matrix.hpp"
#include "utils/def.hpp"
#include "utils/log.hpp"
#include "utils/types.hpp"

#include <complex>

namespace velquin
{
namespace
{
// The report of an operation that the object's format or backend lacks:
// signature, format name, the object's own description, the reason, then
// the fatal-error lines naming this file and the report's line.
template <typename ValueType>
[[noreturn]] void not_implemented(const BaseMatrix<ValueType>& mat,
                                  const char*                  signature,
                                  const char*                  reason,
                                  int                          line)
{
    // The signature goes out first, so the log names the missing operation before the steps that
    // depend on the object itself. The text is a literal written by hand at each macro use and not
    // derived from the declaration, so a changed parameter list needs its string changed as well.
    LOG_INFO(signature);
    // The format number is used directly as an index into the name table, so GetMatFormat() of
    // every derived class must return a number that has an entry there. The backend factory in
    // backend_manager.cpp treats HYB as the last named format and tests its argument against it;
    // here the number comes from the object and is relied upon.
    LOG_INFO("Matrix format=" << _matrix_format_names[mat.GetMatFormat()]);
    // Info() has to work for each format that can end up here. It must not itself call an
    // operation that falls back to a fatal default, because that would enter this function again
    // and the report would never finish.
    mat.Info();
    // Follows the description of the object so that the explanation stands next to the fatal-error
    // lines. The allocation defaults pass their own text, such as "This is NOT a CSR matrix"; the
    // other fatal defaults pass one of the three shared constants below.
    LOG_INFO(reason);
    // The line is handed in by the macro, where __LINE__ stands for the place of the macro use.
    // Writing __LINE__ here would give the same number for every missing operation. The function
    // is declared noreturn, so this statement must not come back: returning would be undefined
    // behaviour, and the generated Check() relies on it by having a bool result and no return
    // statement.
    FATAL_ERROR(__FILE__, line);
}

// Used for Check() and for the analyse and analyse-clear steps of the triangular solvers. These
// steps return void and so cannot tell the caller that they are missing, while the matching solve
// functions return false. On a matrix that defines neither, LUSolve() reports false but
// LUAnalyse() ends the program, so a caller cannot find out whether the solver is there by trying
// the analysis first.
const char* const not_yet       = "The function is not implemented (yet)!";
// Used by the SetDataPtr and LeaveDataPtr families, which hand raw arrays over to a matrix or take
// them back. Each pair belongs to one storage format, so reaching the default means that the
// object has another format, or that its backend does not offer the hand-over; the wording points
// at the second case and the printed format name helps to tell them apart.
const char* const check_backend = "The function is not implemented (yet)! Check the backend?";
// Used by the copies between a matrix and plain CSR or COO arrays, including the copy from host
// CSR arrays.
const char* const no_backend    = "This function is not available for this backend";
} // namespace

// Defaults that tell the caller the operation is not provided here.
#define VELQUIN_DEFAULT_FALSE(...)                 \
    template <typename ValueType>                  \
    bool BaseMatrix<ValueType>::__VA_ARGS__        \
    {                                              \
        return false;                              \
    }

// Defaults that end the program with the report of the missing operation.
#define VELQUIN_DEFAULT_FATAL(type, signature, reason, ...)                                        \
    template <typename ValueType> type BaseMatrix<ValueType>::__VA_ARGS__                          \
    {                                                                                              \
        not_implemented(*this, signature, reason, __LINE__);                                       \
    }

// A new matrix is empty: 0 rows, 0 columns and 0 entries. The getters therefore give defined
// answers before any storage is allocated. The backend descriptor is not a constructor argument at
// this level; set_backend() is the way to store it.
template <typename ValueType>
BaseMatrix<ValueType>::BaseMatrix()
    : nrow_(0)
    , ncol_(0)
    , nnz_(0)
{
    // The derived part of the object does not exist yet at this point, so nothing that depends on
    // the format may be called from here. Only the address is passed, which lets the trace records
    // of one object be matched from construction to destruction; free functions such as
    // init_velquin() pass 0 in its place.
    log_debug(this, "BaseMatrix::BaseMatrix()");
}

// Releases no arrays. By the time this body runs the derived part has already been destroyed, and
// a virtual call would no longer reach the format's own version, so each format has to free its
// storage in its own destructor.
template <typename ValueType>
BaseMatrix<ValueType>::~BaseMatrix()
{
    // The counterpart of the constructor's record with the same address. The address can be reused
    // by a later object, so a pair of records is only meaningful in the order in which they were
    // written.
    log_debug(this, "BaseMatrix::~BaseMatrix()");
}

// The row count is held as int, in line with the int row and column arrays that the COO and CSR
// hand-over functions take. It is 0 until a derived class sets the field.
template <typename ValueType>
int BaseMatrix<ValueType>::GetM() const
{
    return this->nrow_;
}

// For a rectangular matrix this differs from GetM(): a matrix of 3 rows and 5 columns gives 5 here
// and 3 there, so loops over column indices must use this bound and loops over rows the other one.
template <typename ValueType>
int BaseMatrix<ValueType>::GetN() const
{
    return this->ncol_;
}

// The entry count is 64 bits wide although both dimensions are int, because their product can
// exceed the int range: 50000 rows by 50000 columns, stored in full, make 2500000000 entries, and
// a 32-bit int ends at 2147483647. Callers should keep the result in an int64_t and not narrow it.
template <typename ValueType>
int64_t BaseMatrix<ValueType>::GetNnz() const
{
    return this->nnz_;
}

// Formats without blocks count as having blocks of size 1, which agrees with the matrix factories:
// they assert a block dimension of 1 for everything but BCSR. A format with real blocks has to
// replace this default, or code that asks for the size will treat its blocks as single values.
template <typename ValueType>
int BaseMatrix<ValueType>::GetMatBlockDimension() const
{
    return 1;
}

// Gives this matrix its own copy of the descriptor. The argument may be the process-wide one or a
// copy that another object holds; it need not outlive the call.
template <typename ValueType>
void BaseMatrix<ValueType>::set_backend(const Velquin_Backend_Descriptor& local_backend)
{
    // The whole structure is copied, so later changes to the process-wide descriptor do not reach
    // this matrix. After set_omp_threshold_velquin(), for instance, the copy keeps the old
    // threshold until set_backend() is called again. The handles and the log pointer in it are
    // copied as plain pointers, which passes on no ownership.
    this->local_backend_ = local_backend;
}

// Validation, storage allocation and raw array hand-over

VELQUIN_DEFAULT_FATAL(bool, "BaseMatrix<ValueType>::Check()", not_yet, Check() const)

VELQUIN_DEFAULT_FATAL(void, "AllocateCSR(int64_t nnz, int nrow, int ncol)",
                      "This is NOT a CSR matrix", AllocateCSR(int64_t, int, int))

VELQUIN_DEFAULT_FATAL(void, "AllocateBCSR(int64_t nnzb, int nrowb, int ncolb, int blockdim)",
                      "This is NOT a BCSR matrix", AllocateBCSR(int64_t, int, int, int))

VELQUIN_DEFAULT_FATAL(void, "AllocateMCSR(int64_t nnz, int nrow, int ncol)",
                      "This is NOT a MCSR matrix", AllocateMCSR(int64_t, int, int))

VELQUIN_DEFAULT_FATAL(void, "AllocateCOO(int64_t nnz, int nrow, int ncol)",
                      "This is NOT a COO matrix", AllocateCOO(int64_t, int, int))

VELQUIN_DEFAULT_FATAL(void, "AllocateDIA(int64_t nnz, int nrow, int ncol, int ndiag)",
                      "This is NOT a DIA matrix", AllocateDIA(int64_t, int, int, int))

VELQUIN_DEFAULT_FATAL(void, "AllocateELL(int64_t nnz, int nrow, int ncol, int max_row)",
                      "This is NOT a ELL matrix", AllocateELL(int64_t, int, int, int))

VELQUIN_DEFAULT_FATAL(
    void, "AllocateHYB(int64_t ell_nnz, int64_t coo_nnz, int ell_max_row, int nrow, int ncol)",
    "This is NOT a HYB matrix", AllocateHYB(int64_t, int64_t, int, int, int))

VELQUIN_DEFAULT_FATAL(void, "AllocateDENSE(int nrow, int ncol)", "This is NOT a DENSE matrix",
                      AllocateDENSE(int, int))

VELQUIN_DEFAULT_FATAL(void, "BaseMatrix<ValueType>::SetDataPtrCOO(...)", check_backend,
                      SetDataPtrCOO(int**, int**, ValueType**, int64_t, int, int))

VELQUIN_DEFAULT_FATAL(void, "BaseMatrix<ValueType>::LeaveDataPtrCOO(...)", check_backend,
                      LeaveDataPtrCOO(int**, int**, ValueType**))

VELQUIN_DEFAULT_FATAL(void, "BaseMatrix<ValueType>::SetDataPtrCSR(...)", check_backend,
                      SetDataPtrCSR(int**, int**, ValueType**, int64_t, int, int))

VELQUIN_DEFAULT_FATAL(void, "BaseMatrix<ValueType>::LeaveDataPtrCSR(...)", check_backend,
                      LeaveDataPtrCSR(int**, int**, ValueType**))

VELQUIN_DEFAULT_FATAL(void, "BaseMatrix<ValueType>::SetDataPtrBCSR(...)", check_backend,
                      SetDataPtrBCSR(int**, int**, ValueType**, int64_t, int, int, int))

VELQUIN_DEFAULT_FATAL(void, "BaseMatrix<ValueType>::LeaveDataPtrBCSR(...)", check_backend,
                      LeaveDataPtrBCSR(int**, int**, ValueType**, int&))

VELQUIN_DEFAULT_FATAL(void, "BaseMatrix<ValueType>::SetDataPtrMCSR(...)", check_backend,
                      SetDataPtrMCSR(int**, int**, ValueType**, int64_t, int, int))

VELQUIN_DEFAULT_FATAL(void, "BaseMatrix<ValueType>::LeaveDataPtrMCSR(...)", check_backend,
                      LeaveDataPtrMCSR(int**, int**, ValueType**))

VELQUIN_DEFAULT_FATAL(void, "BaseMatrix<ValueType>::SetDataPtrELL(...)", check_backend,
                      SetDataPtrELL(int**, ValueType**, int64_t, int, int, int))

VELQUIN_DEFAULT_FATAL(void, "BaseMatrix<ValueType>::LeaveDataPtrELL(...)", check_backend,
                      LeaveDataPtrELL(int**, ValueType**, int&))

VELQUIN_DEFAULT_FATAL(void, "BaseMatrix<ValueType>::SetDataPtrDIA(...)", check_backend,
                      SetDataPtrDIA(int**, ValueType**, int64_t, int, int, int))

VELQUIN_DEFAULT_FATAL(void, "BaseMatrix<ValueType>::LeaveDataPtrDIA(...)", check_backend,
                      LeaveDataPtrDIA(int**, ValueType**, int&))

VELQUIN_DEFAULT_FATAL(void, "BaseMatrix<ValueType>::SetDataPtrDENSE(...)", check_backend,
                      SetDataPtrDENSE(ValueType**, int, int))

VELQUIN_DEFAULT_FATAL(void, "BaseMatrix<ValueType>::LeaveDataPtrDENSE(...)", check_backend,
                      LeaveDataPtrDENSE(ValueType**))

// Value operations, extraction, orderings and colourings

VELQUIN_DEFAULT_FALSE(Zeros())
VELQUIN_DEFAULT_FALSE(Scale(ValueType))
VELQUIN_DEFAULT_FALSE(ScaleDiagonal(ValueType))
VELQUIN_DEFAULT_FALSE(ScaleOffDiagonal(ValueType))
VELQUIN_DEFAULT_FALSE(AddScalar(ValueType))
VELQUIN_DEFAULT_FALSE(AddScalarDiagonal(ValueType))
VELQUIN_DEFAULT_FALSE(AddScalarOffDiagonal(ValueType))
VELQUIN_DEFAULT_FALSE(ExtractSubMatrix(int, int, int, int, BaseMatrix<ValueType>*) const)
VELQUIN_DEFAULT_FALSE(ExtractDiagonal(BaseVector<ValueType>*) const)
VELQUIN_DEFAULT_FALSE(ExtractInverseDiagonal(BaseVector<ValueType>*) const)
VELQUIN_DEFAULT_FALSE(ExtractU(BaseMatrix<ValueType>*) const)
VELQUIN_DEFAULT_FALSE(ExtractUDiagonal(BaseMatrix<ValueType>*) const)
VELQUIN_DEFAULT_FALSE(ExtractL(BaseMatrix<ValueType>*) const)
VELQUIN_DEFAULT_FALSE(ExtractLDiagonal(BaseMatrix<ValueType>*) const)
VELQUIN_DEFAULT_FALSE(Permute(const BaseVector<int>&))
VELQUIN_DEFAULT_FALSE(PermuteBackward(const BaseVector<int>&))
VELQUIN_DEFAULT_FALSE(CMK(BaseVector<int>*) const)
VELQUIN_DEFAULT_FALSE(RCMK(BaseVector<int>*) const)
VELQUIN_DEFAULT_FALSE(ConnectivityOrder(BaseVector<int>*) const)
VELQUIN_DEFAULT_FALSE(MultiColoring(int&, int**, BaseVector<int>*) const)
VELQUIN_DEFAULT_FALSE(MaximalIndependentSet(int&, BaseVector<int>*) const)
VELQUIN_DEFAULT_FALSE(ZeroBlockPermutation(int&, BaseVector<int>*) const)

// Copies

// The asynchronous copies are complete on return: they are the synchronous ones.
template <typename ValueType>
void BaseMatrix<ValueType>::CopyFromAsync(const BaseMatrix<ValueType>& mat)
{
    // Goes through the object's own CopyFrom(), so a format that defines only the synchronous copy
    // gets this one as well. Because the work is done on return, a caller may change or destroy
    // the source right away with this default. Code meant to run with a format that replaces it by
    // a real asynchronous copy must still synchronise first.
    this->CopyFrom(mat);
}

// The reverse direction, writing into the matrix that the caller passes and leaving this one as it
// is.
template <typename ValueType>
void BaseMatrix<ValueType>::CopyToAsync(BaseMatrix<ValueType>* mat) const
{
    // Keeps to the direction of the call: the source's CopyTo() does the work, not the target's
    // CopyFrom(). Whatever pairs of formats CopyTo() accepts are thus the pairs accepted here, and
    // a combination it refuses fails in the same way.
    this->CopyTo(mat);
}

// These copies return void, so a missing one cannot be reported as false and ends the program. The
// first four take bare arrays without any sizes: an implementation has only the matrix's own
// dimensions and entry count to go by, so the matrix must be allocated to the right size
// beforehand and the caller's arrays must match it. CopyFromHostCSR is given nnz, nrow and ncol
// and does not depend on earlier sizes.
VELQUIN_DEFAULT_FATAL(void,
                      "CopyFromCSR(const int* row_offsets, const int* col, const ValueType* val)",
                      no_backend, CopyFromCSR(const int*, const int*, const ValueType*))

VELQUIN_DEFAULT_FATAL(void, "CopyToCSR(int *row_offsets, int *col, ValueType *val) const",
                      no_backend, CopyToCSR(int*, int*, ValueType*) const)

VELQUIN_DEFAULT_FATAL(void, "CopyFromCOO(const int* row, const int* col, const ValueType* val)",
                      no_backend, CopyFromCOO(const int*, const int*, const ValueType*))

VELQUIN_DEFAULT_FATAL(void, "CopyToCOO(const int* row, const int* col, const ValueType* val) const",
                      no_backend, CopyToCOO(int*, int*, ValueType*) const)

VELQUIN_DEFAULT_FATAL(void,
                      "CopyFromHostCSR(const int* row_offsets, const int* col, const ValueType* "
                      "val, int64_t nnz, int nrow, int ncol)",
                      no_backend,
                      CopyFromHostCSR(const int*, const int*, const ValueType*, int64_t, int, int))

// Transfer operators, files, products and sums

VELQUIN_DEFAULT_FALSE(CreateFromMap(const BaseVector<int>&, int, int))
VELQUIN_DEFAULT_FALSE(CreateFromMap(const BaseVector<int>&, int, int, BaseMatrix<ValueType>*))
VELQUIN_DEFAULT_FALSE(ReadFileMTX(const std::string&))
VELQUIN_DEFAULT_FALSE(WriteFileMTX(const std::string&) const)
VELQUIN_DEFAULT_FALSE(ReadFileCSR(const std::string&))
VELQUIN_DEFAULT_FALSE(WriteFileCSR(const std::string&) const)
VELQUIN_DEFAULT_FALSE(ReadFileLXIO(const std::string&))
VELQUIN_DEFAULT_FALSE(WriteFileLXIO(const std::string&) const)
VELQUIN_DEFAULT_FALSE(SymbolicPower(int))
VELQUIN_DEFAULT_FALSE(SymbolicMatMatMult(const BaseMatrix<ValueType>&))
VELQUIN_DEFAULT_FALSE(MatMatMult(const BaseMatrix<ValueType>&, const BaseMatrix<ValueType>&))
VELQUIN_DEFAULT_FALSE(SymbolicMatMatMult(const BaseMatrix<ValueType>&,
                                         const BaseMatrix<ValueType>&))
VELQUIN_DEFAULT_FALSE(NumericMatMatMult(const BaseMatrix<ValueType>&,
                                        const BaseMatrix<ValueType>&))
VELQUIN_DEFAULT_FALSE(DiagonalMatrixMultR(const BaseVector<ValueType>&))
VELQUIN_DEFAULT_FALSE(DiagonalMatrixMultL(const BaseVector<ValueType>&))
VELQUIN_DEFAULT_FALSE(MatrixAdd(const BaseMatrix<ValueType>&, ValueType, ValueType, bool))

// Factorizations and triangular solves

VELQUIN_DEFAULT_FALSE(ILU0Factorize())
VELQUIN_DEFAULT_FALSE(LUFactorize())
VELQUIN_DEFAULT_FALSE(ILUTFactorize(double, int))
VELQUIN_DEFAULT_FALSE(ILUpFactorizeNumeric(int, const BaseMatrix<ValueType>&))
VELQUIN_DEFAULT_FALSE(ItILU0Factorize(ItILU0Algorithm, int, int, double, int*, double*))
VELQUIN_DEFAULT_FALSE(ICFactorize(BaseVector<ValueType>*))

VELQUIN_DEFAULT_FATAL(void, "BaseMatrix<ValueType>::LUAnalyse(void)", not_yet, LUAnalyse())

VELQUIN_DEFAULT_FATAL(void, "BaseMatrix<ValueType>::LUAnalyseClear(void)", not_yet,
                      LUAnalyseClear())

VELQUIN_DEFAULT_FALSE(LUSolve(const BaseVector<ValueType>&, BaseVector<ValueType>*) const)

VELQUIN_DEFAULT_FATAL(void, "BaseMatrix<ValueType>::LLAnalyse(void)", not_yet, LLAnalyse())

VELQUIN_DEFAULT_FATAL(void, "BaseMatrix<ValueType>::LLAnalyseClear(void)", not_yet,
                      LLAnalyseClear())

VELQUIN_DEFAULT_FALSE(LLSolve(const BaseVector<ValueType>&, BaseVector<ValueType>*) const)
VELQUIN_DEFAULT_FALSE(LLSolve(const BaseVector<ValueType>&,
                              const BaseVector<ValueType>&,
                              BaseVector<ValueType>*) const)

VELQUIN_DEFAULT_FATAL(void, "BaseMatrix<ValueType>::LAnalyse(bool diag_unit=false)", not_yet,
                      LAnalyse(bool))

VELQUIN_DEFAULT_FATAL(void, "BaseMatrix<ValueType>::LAnalyseClear(void)", not_yet, LAnalyseClear())

VELQUIN_DEFAULT_FALSE(LSolve(const BaseVector<ValueType>&, BaseVector<ValueType>*) const)

VELQUIN_DEFAULT_FATAL(void, "BaseMatrix<ValueType>::UAnalyse(bool diag_unit=false)", not_yet,
                      UAnalyse(bool))

VELQUIN_DEFAULT_FATAL(void, "BaseMatrix<ValueType>::UAnalyseClear(void)", not_yet, UAnalyseClear())

VELQUIN_DEFAULT_FALSE(USolve(const BaseVector<ValueType>&, BaseVector<ValueType>*) const)

VELQUIN_DEFAULT_FATAL(void, "BaseMatrix<ValueType>::ItLUAnalyse(void)", not_yet, ItLUAnalyse())

VELQUIN_DEFAULT_FATAL(void, "BaseMatrix<ValueType>::ItLUAnalyseClear(void)", not_yet,
                      ItLUAnalyseClear())

VELQUIN_DEFAULT_FALSE(
    ItLUSolve(int, double, bool, const BaseVector<ValueType>&, BaseVector<ValueType>*) const)

VELQUIN_DEFAULT_FATAL(void, "BaseMatrix<ValueType>::ItLLAnalyse(void)", not_yet, ItLLAnalyse())

VELQUIN_DEFAULT_FATAL(void, "BaseMatrix<ValueType>::ItLLAnalyseClear(void)", not_yet,
                      ItLLAnalyseClear())

VELQUIN_DEFAULT_FALSE(
    ItLLSolve(int, double, bool, const BaseVector<ValueType>&, BaseVector<ValueType>*) const)
VELQUIN_DEFAULT_FALSE(ItLLSolve(int,
                                double,
                                bool,
                                const BaseVector<ValueType>&,
                                const BaseVector<ValueType>&,
                                BaseVector<ValueType>*) const)

VELQUIN_DEFAULT_FATAL(void, "BaseMatrix<ValueType>::ItLAnalyse(bool diag_unit=false)", not_yet,
                      ItLAnalyse(bool))

VELQUIN_DEFAULT_FATAL(void, "BaseMatrix<ValueType>::ItLAnalyseClear(void)", not_yet,
                      ItLAnalyseClear())

VELQUIN_DEFAULT_FALSE(
    ItLSolve(int, double, bool, const BaseVector<ValueType>&, BaseVector<ValueType>*) const)

VELQUIN_DEFAULT_FATAL(void, "BaseMatrix<ValueType>::ItUAnalyse(bool diag_unit=false)", not_yet,
                      ItUAnalyse(bool))

VELQUIN_DEFAULT_FATAL(void, "BaseMatrix<ValueType>::ItUAnalyseClear(void)", not_yet,
                      ItUAnalyseClear())

VELQUIN_DEFAULT_FALSE(
    ItUSolve(int, double, bool, const BaseVector<ValueType>&, BaseVector<ValueType>*) const)

// Dense operations, bounds, reshaping, rows and columns

VELQUIN_DEFAULT_FALSE(Householder(int, ValueType&, BaseVector<ValueType>*) const)
VELQUIN_DEFAULT_FALSE(QRDecompose())
VELQUIN_DEFAULT_FALSE(QRSolve(const BaseVector<ValueType>&, BaseVector<ValueType>*) const)
VELQUIN_DEFAULT_FALSE(Invert())
VELQUIN_DEFAULT_FALSE(Gershgorin(ValueType&, ValueType&) const)
VELQUIN_DEFAULT_FALSE(Compress(double))
VELQUIN_DEFAULT_FALSE(Transpose())
VELQUIN_DEFAULT_FALSE(Transpose(BaseMatrix<ValueType>*) const)
VELQUIN_DEFAULT_FALSE(Sort())
VELQUIN_DEFAULT_FALSE(Key(long&, long&, long&) const)
VELQUIN_DEFAULT_FALSE(ReplaceColumnVector(int, const BaseVector<ValueType>&))
VELQUIN_DEFAULT_FALSE(ReplaceRowVector(int, const BaseVector<ValueType>&))
VELQUIN_DEFAULT_FALSE(ExtractColumnVector(int, BaseVector<ValueType>*) const)
VELQUIN_DEFAULT_FALSE(ExtractRowVector(int, BaseVector<ValueType>*) const)

// Support of the distributed matrix

VELQUIN_DEFAULT_FALSE(ExtractBoundaryRowNnz(BaseVector<int>*,
                                            const BaseVector<int>&,
                                            const BaseMatrix<ValueType>&) const)
VELQUIN_DEFAULT_FALSE(ExtractBoundaryRows(const BaseVector<int>&,
                                          BaseVector<int64_t>*,
                                          BaseVector<ValueType>*,
                                          int64_t,
                                          const BaseVector<int>&,
                                          const BaseVector<int64_t>&,
                                          const BaseMatrix<ValueType>&) const)
VELQUIN_DEFAULT_FALSE(ExtractGlobalColumnIndices(int,
                                                 int64_t,
                                                 const BaseVector<int64_t>&,
                                                 BaseVector<int64_t>*) const)
VELQUIN_DEFAULT_FALSE(ExtractExtRowNnz(int, BaseVector<int>*) const)
VELQUIN_DEFAULT_FALSE(MergeToLocal(const BaseMatrix<ValueType>&,
                                   const BaseMatrix<ValueType>&,
                                   const BaseMatrix<ValueType>&,
                                   const BaseVector<int>&))

// Aggregation-based multigrid

VELQUIN_DEFAULT_FALSE(AMGConnect(ValueType, BaseVector<int>*) const)
VELQUIN_DEFAULT_FALSE(AMGAggregate(const BaseVector<int>&, BaseVector<int>*) const)
VELQUIN_DEFAULT_FALSE(AMGPMISAggregate(const BaseVector<int>&, BaseVector<int>*) const)
VELQUIN_DEFAULT_FALSE(AMGSmoothedAggregation(ValueType,
                                             const BaseVector<int>&,
                                             const BaseVector<int>&,
                                             BaseMatrix<ValueType>*,
                                             int) const)
VELQUIN_DEFAULT_FALSE(AMGAggregation(const BaseVector<int>&, BaseMatrix<ValueType>*) const)
VELQUIN_DEFAULT_FALSE(AMGGreedyAggregate(const BaseVector<bool>&,
                                         BaseVector<int64_t>*,
                                         BaseVector<int64_t>*) const)
VELQUIN_DEFAULT_FALSE(AMGBoundaryNnz(const BaseVector<int>&,
                                     const BaseVector<bool>&,
                                     const BaseMatrix<ValueType>&,
                                     BaseVector<int>*) const)
VELQUIN_DEFAULT_FALSE(AMGExtractBoundary(int64_t,
                                         const BaseVector<int>&,
                                         const BaseVector<int64_t>&,
                                         const BaseVector<bool>&,
                                         const BaseMatrix<ValueType>&,
                                         const BaseVector<int>&,
                                         BaseVector<int64_t>*) const)
VELQUIN_DEFAULT_FALSE(AMGComputeStrongConnections(ValueType,
                                                  const BaseVector<ValueType>&,
                                                  const BaseVector<int64_t>&,
                                                  BaseVector<bool>*,
                                                  const BaseMatrix<ValueType>&) const)
VELQUIN_DEFAULT_FALSE(AMGPMISInitializeState(int64_t,
                                             const BaseVector<bool>&,
                                             BaseVector<int>*,
                                             BaseVector<int>*,
                                             const BaseMatrix<ValueType>&) const)
VELQUIN_DEFAULT_FALSE(AMGExtractBoundaryState(const BaseVector<int>&,
                                              const BaseVector<bool>&,
                                              const BaseVector<int>&,
                                              const BaseVector<int>&,
                                              BaseVector<int>*,
                                              BaseVector<int>*,
                                              int64_t,
                                              const BaseVector<int>&,
                                              const BaseMatrix<ValueType>&) const)
VELQUIN_DEFAULT_FALSE(AMGPMISFindMaxNeighbourNode(int64_t,
                                                  int64_t,
                                                  bool&,
                                                  const BaseVector<bool>&,
                                                  const BaseVector<int>&,
                                                  const BaseVector<int>&,
                                                  const BaseVector<int64_t>&,
                                                  const BaseVector<int>&,
                                                  const BaseVector<int64_t>&,
                                                  const BaseVector<int>&,
                                                  const BaseVector<int>&,
                                                  BaseVector<int>*,
                                                  BaseVector<int64_t>*,
                                                  const BaseMatrix<ValueType>&) const)
VELQUIN_DEFAULT_FALSE(AMGPMISAddUnassignedNodesToAggregations(int64_t,
                                                              const BaseVector<bool>&,
                                                              const BaseVector<int>&,
                                                              const BaseVector<int64_t>&,
                                                              BaseVector<int>*,
                                                              BaseVector<int64_t>*,
                                                              BaseVector<int64_t>*,
                                                              const BaseMatrix<ValueType>&) const)
VELQUIN_DEFAULT_FALSE(AMGPMISInitializeAggregateGlobalIndices(int64_t,
                                                              const BaseVector<int64_t>&,
                                                              BaseVector<int64_t>*) const)
VELQUIN_DEFAULT_FALSE(AMGSmoothedAggregation(ValueType,
                                             const BaseVector<bool>&,
                                             const BaseVector<int64_t>&,
                                             BaseMatrix<ValueType>*,
                                             int) const)
VELQUIN_DEFAULT_FALSE(AMGUnsmoothedAggregation(const BaseVector<int64_t>&,
                                               BaseMatrix<ValueType>*) const)
VELQUIN_DEFAULT_FALSE(AMGSmoothedAggregationProlongNnz(int64_t,
                                                       int64_t,
                                                       const BaseVector<bool>&,
                                                       const BaseVector<int64_t>&,
                                                       const BaseVector<int64_t>&,
                                                       const BaseMatrix<ValueType>&,
                                                       BaseVector<int>*,
                                                       BaseMatrix<ValueType>*,
                                                       BaseMatrix<ValueType>*) const)
VELQUIN_DEFAULT_FALSE(AMGSmoothedAggregationProlongFill(int64_t,
                                                        int64_t,
                                                        int,
                                                        ValueType,
                                                        const BaseVector<bool>&,
                                                        const BaseVector<int64_t>&,
                                                        const BaseVector<int64_t>&,
                                                        const BaseVector<int64_t>&,
                                                        const BaseVector<int>&,
                                                        const BaseMatrix<ValueType>&,
                                                        BaseMatrix<ValueType>*,
                                                        BaseMatrix<ValueType>*,
                                                        BaseVector<int64_t>*) const)
VELQUIN_DEFAULT_FALSE(AMGUnsmoothedAggregationProlongNnz(int64_t,
                                                         int64_t,
                                                         const BaseVector<int64_t>&,
                                                         const BaseVector<int64_t>&,
                                                         const BaseMatrix<ValueType>&,
                                                         BaseVector<int>*,
                                                         BaseMatrix<ValueType>*,
                                                         BaseMatrix<ValueType>*) const)
VELQUIN_DEFAULT_FALSE(AMGUnsmoothedAggregationProlongFill(int64_t,
                                                          int64_t,
                                                          const BaseVector<int64_t>&,
                                                          const BaseVector<int64_t>&,
                                                          const BaseVector<int>&,
                                                          const BaseMatrix<ValueType>&,
                                                          BaseMatrix<ValueType>*,
                                                          BaseMatrix<ValueType>*,
                                                          BaseVector<int64_t>*) const)

// Classical multigrid

VELQUIN_DEFAULT_FALSE(RSCoarsening(float, BaseVector<int>*, BaseVector<bool>*) const)
VELQUIN_DEFAULT_FALSE(RSPMISStrongInfluences(
    float, BaseVector<bool>*, BaseVector<float>*, int64_t, const BaseMatrix<ValueType>&) const)
VELQUIN_DEFAULT_FALSE(RSPMISUnassignedToCoarse(BaseVector<int>*,
                                               BaseVector<bool>*,
                                               const BaseVector<float>&) const)
VELQUIN_DEFAULT_FALSE(RSPMISCorrectCoarse(BaseVector<int>*,
                                          const BaseVector<bool>&,
                                          const BaseVector<bool>&,
                                          const BaseVector<float>&,
                                          const BaseMatrix<ValueType>&) const)
VELQUIN_DEFAULT_FALSE(RSPMISCoarseEdgesToFine(BaseVector<int>*,
                                              const BaseVector<bool>&,
                                              const BaseMatrix<ValueType>&) const)
VELQUIN_DEFAULT_FALSE(RSPMISCheckUndecided(bool&, const BaseVector<int>&) const)
VELQUIN_DEFAULT_FALSE(RSDirectProlongNnz(const BaseVector<int>&,
                                         const BaseVector<bool>&,
                                         const BaseMatrix<ValueType>&,
                                         BaseVector<ValueType>*,
                                         BaseVector<ValueType>*,
                                         BaseVector<int>*,
                                         BaseMatrix<ValueType>*,
                                         BaseMatrix<ValueType>*) const)
VELQUIN_DEFAULT_FALSE(RSDirectProlongFill(const BaseVector<int64_t>&,
                                          const BaseVector<int>&,
                                          const BaseVector<int>&,
                                          const BaseVector<bool>&,
                                          const BaseMatrix<ValueType>&,
                                          const BaseVector<ValueType>&,
                                          const BaseVector<ValueType>&,
                                          BaseMatrix<ValueType>*,
                                          BaseMatrix<ValueType>*,
                                          BaseVector<int64_t>*) const)
VELQUIN_DEFAULT_FALSE(RSExtPIBoundaryNnz(const BaseVector<int>&,
                                         const BaseVector<int>&,
                                         const BaseVector<bool>&,
                                         const BaseMatrix<ValueType>&,
                                         BaseVector<int>*) const)
VELQUIN_DEFAULT_FALSE(RSExtPIExtractBoundary(int64_t,
                                             const BaseVector<int>&,
                                             const BaseVector<int64_t>&,
                                             const BaseVector<int>&,
                                             const BaseVector<bool>&,
                                             const BaseMatrix<ValueType>&,
                                             const BaseVector<int>&,
                                             BaseVector<int64_t>*) const)
VELQUIN_DEFAULT_FALSE(RSExtPIProlongNnz(int64_t,
                                        int64_t,
                                        bool,
                                        const BaseVector<int64_t>&,
                                        const BaseVector<int>&,
                                        const BaseVector<bool>&,
                                        const BaseMatrix<ValueType>&,
                                        const BaseVector<int>&,
                                        const BaseVector<int64_t>&,
                                        BaseVector<int>*,
                                        BaseMatrix<ValueType>*,
                                        BaseMatrix<ValueType>*) const)
VELQUIN_DEFAULT_FALSE(RSExtPIProlongFill(int64_t,
                                         int64_t,
                                         bool,
                                         const BaseVector<int64_t>&,
                                         const BaseVector<int>&,
                                         const BaseVector<int>&,
                                         const BaseVector<bool>&,
                                         const BaseMatrix<ValueType>&,
                                         const BaseVector<int>&,
                                         const BaseVector<int64_t>&,
                                         const BaseVector<int>&,
                                         const BaseVector<int64_t>&,
                                         const BaseVector<ValueType>&,
                                         BaseMatrix<ValueType>*,
                                         BaseMatrix<ValueType>*,
                                         BaseVector<int64_t>*) const)
VELQUIN_DEFAULT_FALSE(RSMMExtPISplit(const BaseVector<int>&,
                                     const BaseVector<bool>&,
                                     BaseVector<int>*,
                                     BaseVector<int>*,
                                     BaseMatrix<ValueType>*,
                                     BaseMatrix<ValueType>*) const)
VELQUIN_DEFAULT_FALSE(RSMMExtPIScale(const BaseVector<int>&,
                                     const BaseVector<int>&,
                                     const BaseMatrix<ValueType>&,
                                     BaseMatrix<ValueType>*) const)
VELQUIN_DEFAULT_FALSE(RSInterpolationTruncation(float, int))
VELQUIN_DEFAULT_FALSE(RSMMExtPEScale(const BaseVector<int>&,
                                     const BaseVector<int>&,
                                     BaseMatrix<ValueType>*,
                                     BaseMatrix<ValueType>*) const)
VELQUIN_DEFAULT_FALSE(RSMMExtPIAssembleP(const BaseVector<int>&,
                                         const BaseVector<int>&,
                                         const BaseVector<int>&,
                                         const BaseMatrix<ValueType>&,
                                         BaseMatrix<ValueType>*) const)

// Approximate inverses and pairwise aggregation

VELQUIN_DEFAULT_FALSE(FSAI(int, const BaseMatrix<ValueType>*))
VELQUIN_DEFAULT_FALSE(SPAI())
VELQUIN_DEFAULT_FALSE(
    InitialPairwiseAggregation(ValueType, int&, BaseVector<int>*, int&, int**, int&, int) const)
VELQUIN_DEFAULT_FALSE(InitialPairwiseAggregation(const BaseMatrix<ValueType>&,
                                                 ValueType,
                                                 int&,
                                                 BaseVector<int>*,
                                                 int&,
                                                 int**,
                                                 int&,
                                                 int) const)
VELQUIN_DEFAULT_FALSE(
    FurtherPairwiseAggregation(ValueType, int&, BaseVector<int>*, int&, int**, int&, int) const)
VELQUIN_DEFAULT_FALSE(FurtherPairwiseAggregation(const BaseMatrix<ValueType>&,
                                                 ValueType,
                                                 int&,
                                                 BaseVector<int>*,
                                                 int&,
                                                 int**,
                                                 int&,
                                                 int) const)
VELQUIN_DEFAULT_FALSE(CoarsenOperator(
    BaseMatrix<ValueType>*, int, int, const BaseVector<int>&, int, const int*, int) const)

// Set-up of the distributed matrix

VELQUIN_DEFAULT_FALSE(CombineAndRenumber(int,
                                         int64_t,
                                         int64_t,
                                         int64_t,
                                         const BaseVector<int64_t>&,
                                         const BaseVector<int64_t>&,
                                         BaseVector<int>*,
                                         BaseVector<int64_t>*,
                                         BaseVector<int>*) const)
VELQUIN_DEFAULT_FALSE(SplitInteriorGhost(BaseMatrix<ValueType>*, BaseMatrix<ValueType>*) const)
VELQUIN_DEFAULT_FALSE(CopyGhostFromGlobalReceive(const BaseVector<int>&,
                                                 const BaseVector<int>&,
                                                 const BaseVector<int64_t>&,
                                                 const BaseVector<ValueType>&,
                                                 BaseVector<int64_t>*))
VELQUIN_DEFAULT_FALSE(CopyFromGlobalReceive(int,
                                            int64_t,
                                            int64_t,
                                            const BaseVector<int>&,
                                            const BaseVector<int>&,
                                            const BaseVector<int64_t>&,
                                            const BaseVector<ValueType>&,
                                            BaseMatrix<ValueType>*,
                                            BaseVector<int64_t>*))
VELQUIN_DEFAULT_FALSE(RenumberGlobalToLocal(const BaseVector<int64_t>&))
VELQUIN_DEFAULT_FALSE(CompressAdd(const BaseVector<int64_t>&,
                                  const BaseVector<int64_t>&,
                                  const BaseMatrix<ValueType>&,
                                  BaseVector<int64_t>*))

#undef VELQUIN_DEFAULT_FALSE
#undef VELQUIN_DEFAULT_FATAL

// The bases

template <typename ValueType>
HostMatrix<ValueType>::HostMatrix()
{
}

// Defined although it is empty, because the destructor of every derived host format calls it. Host
// arrays are not freed at this level; that is the task of the format that allocated them.
template <typename ValueType>
HostMatrix<ValueType>::~HostMatrix()
{
}

// A default that reports success, unlike the other bool defaults, which return false for a missing
// operation, and unlike Check(), which ends the program. A format with storage rules of its own
// has to replace it for the answer to say anything about the arrays.
template <typename ValueType>
bool HostMatrix<ValueType>::CheckStorage() const
{
    // True here means that no objection was raised, not that anything was examined. Returning
    // false as the other defaults do would make each format without its own test look damaged to a
    // caller.
    return true;
}

template <typename ValueType>
AcceleratorMatrix<ValueType>::AcceleratorMatrix()
{
}

// Empty for the same reason as on the host side: device storage belongs to the concrete format,
// whose destructor has already run when this one is entered.
template <typename ValueType>
AcceleratorMatrix<ValueType>::~AcceleratorMatrix()
{
}

// Fallback for a backend without a separate asynchronous upload. It accepts the same host formats
// as CopyFromHost() and has the same effect on this matrix.
template <typename ValueType>
void AcceleratorMatrix<ValueType>::CopyFromHostAsync(const HostMatrix<ValueType>& src)
{
    // Since the synchronous copy does the work, the host matrix is not needed any more after the
    // return. That holds for this default only: with a replacement that really runs in the
    // background, the source must stay alive and unchanged until the transfer has been
    // synchronised.
    this->CopyFromHost(src);
}

// The download counterpart. This matrix is const and only read, and the result goes to the host
// matrix behind the pointer, which stays the caller's.
template <typename ValueType>
void AcceleratorMatrix<ValueType>::CopyToHostAsync(HostMatrix<ValueType>* dst) const
{
    // With this default the host matrix can be read directly after the call. Code that has to work
    // with every backend should synchronise before reading, as a replacement may return while the
    // data is still on its way.
    this->CopyToHost(dst);
}

// Sets up nothing at this level; sizes begin with the zeros of the BaseMatrix constructor and the
// concrete TORQ formats add their own state.
template <typename ValueType>
TORQAcceleratorMatrix<ValueType>::TORQAcceleratorMatrix()
{
}

// Frees nothing, so a concrete TORQ format must release its device arrays itself before control
// gets here.
template <typename ValueType>
TORQAcceleratorMatrix<ValueType>::~TORQAcceleratorMatrix()
{
}

// An explicit class instantiation covers the member functions whose definitions have been seen up
// to that point. A member defined further down would not be included and could show up as an
// undefined symbol at link time, so new definitions belong above this macro. The same goes for the
// two default macros: a new operation needs a declaration in the class and a line with one of
// them, or a definition of its own.
#define VELQUIN_INSTANTIATE(T)                 \
    template class BaseMatrix<T>;              \
    template class HostMatrix<T>;              \
    template class AcceleratorMatrix<T>;       \
    template class TORQAcceleratorMatrix<T>;
// Emits the code of all four classes once per listed type, here and not in each file that uses
// them. A type that is not in the list can still compile against the declarations but then fails
// to link, so supporting a new value type begins with the list. The matrix factories in
// backend_manager.cpp are instantiated from a separate list, and the types in it need these base
// classes too.
VELQUIN_FOR_OPERATOR_TYPES(VELQUIN_INSTANTIATE)
#undef VELQUIN_INSTANTIATE
} // namespace velquin
