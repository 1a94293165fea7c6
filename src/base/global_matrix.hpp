// The distributed sparse matrix: this process's rows as an interior block (its
// own columns) and a ghost block (columns whose values neighbours send), with
// the halo buffers of the layout it is distributed by.
#pragma once

#include "base/global_vector.hpp"
#include "base/local_matrix.hpp"
#include "base/local_vector.hpp"
#include "base/operator.hpp"

#include <cstdint>
#include <string>

namespace velquin
{
class ParallelManager;

template <typename ValueType> class GlobalMatrix : public Operator<ValueType>
{
public:
    // Refused: a distributed matrix needs a layout.
    GlobalMatrix();
    explicit GlobalMatrix(const ParallelManager& pm);
    virtual ~GlobalMatrix();

    virtual void Clear();
    virtual void MoveToAccelerator();
    virtual void MoveToHost();
    virtual void Info() const;

    virtual int64_t GetM() const;
    virtual int64_t GetN() const;
    virtual int64_t GetNnz() const;
    virtual int64_t GetLocalM() const;
    virtual int64_t GetLocalN() const;
    virtual int64_t GetLocalNnz() const;
    virtual int64_t GetGhostM() const;
    virtual int64_t GetGhostN() const;
    virtual int64_t GetGhostNnz() const;

    using Operator<ValueType>::Apply;
    using Operator<ValueType>::ApplyAdd;
    virtual void Apply(const GlobalVector<ValueType>& in, GlobalVector<ValueType>* out) const;
    // Refused for distributed matrices, after its checks.
    virtual void ApplyAdd(const GlobalVector<ValueType>& in, ValueType scalar,
                          GlobalVector<ValueType>* out) const;

    virtual bool Check() const;

    unsigned int GetFormat() const;
    const LocalMatrix<ValueType>& GetInterior() const;
    const LocalMatrix<ValueType>& GetGhost() const;

    void Sort();

    void SetParallelManager(const ParallelManager& pm);

    void AllocateCSR(const std::string& name, int64_t local_nnz, int64_t ghost_nnz);
    void AllocateCOO(const std::string& name, int64_t local_nnz, int64_t ghost_nnz);

    void SetDataPtrCSR(int32_t** local_row_offset, int** local_col, ValueType** local_val,
                       int32_t** ghost_row_offset, int** ghost_col, ValueType** ghost_val,
                       std::string name, int64_t local_nnz, int64_t ghost_nnz);
    void SetDataPtrCOO(int** local_row, int** local_col, ValueType** local_val, int** ghost_row,
                       int** ghost_col, ValueType** ghost_val, std::string name, int64_t local_nnz,
                       int64_t ghost_nnz);
    void SetLocalDataPtrCSR(int32_t** row_offset, int** col, ValueType** val, std::string name,
                            int64_t nnz);
    void SetLocalDataPtrCOO(int** row, int** col, ValueType** val, std::string name, int64_t nnz);
    void SetGhostDataPtrCSR(int32_t** row_offset, int** col, ValueType** val, std::string name,
                            int64_t nnz);
    void SetGhostDataPtrCOO(int** row, int** col, ValueType** val, std::string name, int64_t nnz);

    void LeaveDataPtrCSR(int32_t** local_row_offset, int** local_col, ValueType** local_val,
                         int32_t** ghost_row_offset, int** ghost_col, ValueType** ghost_val);
    void LeaveDataPtrCOO(int** local_row, int** local_col, ValueType** local_val, int** ghost_row,
                         int** ghost_col, ValueType** ghost_val);
    void LeaveLocalDataPtrCSR(int32_t** row_offset, int** col, ValueType** val);
    void LeaveLocalDataPtrCOO(int** row, int** col, ValueType** val);
    void LeaveGhostDataPtrCSR(int32_t** row_offset, int** col, ValueType** val);
    void LeaveGhostDataPtrCOO(int** row, int** col, ValueType** val);

    // Refused for distributed matrices.
    void CloneFrom(const GlobalMatrix<ValueType>& src);
    void CopyFrom(const GlobalMatrix<ValueType>& src);

    // The interior block takes the format; the ghost block stays in COO.
    void ConvertTo(unsigned int matrix_format, int blockdim);
    void ConvertToCSR();
    void ConvertToMCSR();
    void ConvertToBCSR(int blockdim);
    void ConvertToCOO();
    void ConvertToDIA();
    void ConvertToELL();
    void ConvertToHYB();
    void ConvertToDENSE();

    void ExtractDiagonal(GlobalVector<ValueType>* vec_diag) const;
    void ExtractInverseDiagonal(GlobalVector<ValueType>* vec_inv_diag) const;
    void Scale(ValueType alpha);

    // Distributed transposes and Galerkin products; a computed matrix owns its layout.
    // Refused: a distributed matrix cannot be transposed in place.
    virtual void Transpose();
    void Transpose(GlobalMatrix<ValueType>* T) const;
    void TripleMatrixProduct(const GlobalMatrix<ValueType>& R, const GlobalMatrix<ValueType>& A,
                             const GlobalMatrix<ValueType>& P);
    // Pairing passes over local rows (ghost couplings included), the coarse
    // operator of one process and the transfer operators of an aggregate map.
    void InitialPairwiseAggregation(ValueType beta, int& nc, LocalVector<int>* G, int& Gsize,
                                    int** rG, int& rGsize, int ordering) const;
    void FurtherPairwiseAggregation(ValueType beta, int& nc, LocalVector<int>* G, int& Gsize,
                                    int** rG, int& rGsize, int ordering) const;
    void CoarsenOperator(GlobalMatrix<ValueType>* Ac, int nrow, int ncol, const LocalVector<int>& G,
                         int Gsize, const int* rG, int rGsize) const;
    void CreateFromMap(const LocalVector<int>& map, int64_t n, int64_t m,
                       GlobalMatrix<ValueType>* pro);
    // The layout in use (the owned one of a computed matrix).
    const ParallelManager* GetParallelManager() const { return this->pm_; }

    // Aggregation multigrid: strong connections and aggregates (local+ghost
    // vectors, roots by global index), and the prolongations built from them
    // with the coarse layout they own. Greedy aggregation is one-process only.
    void AMGGreedyAggregate(ValueType eps, LocalVector<bool>* connections,
                            LocalVector<int64_t>* aggregates,
                            LocalVector<int64_t>* aggregate_root_nodes) const;
    void AMGPMISAggregate(ValueType eps, LocalVector<bool>* connections,
                          LocalVector<int64_t>* aggregates,
                          LocalVector<int64_t>* aggregate_root_nodes) const;
    void AMGSmoothedAggregation(ValueType relax, const LocalVector<bool>& connections,
                                const LocalVector<int64_t>& aggregates,
                                const LocalVector<int64_t>& aggregate_root_nodes,
                                GlobalMatrix<ValueType>* prolong, int lumping_strat) const;
    void AMGUnsmoothedAggregation(const LocalVector<int64_t>& aggregates,
                                  const LocalVector<int64_t>& aggregate_root_nodes,
                                  GlobalMatrix<ValueType>* prolong) const;

private:
    // Both prolongations: local() on one process, else the counting and
    // filling kernels on CSR views of both blocks and the coarse layout.
    template <typename Local, typename Kernels>
    void AggregationProlongation_(const char* name, Local local, Kernels kernels,
                                  GlobalMatrix<ValueType>* prolong) const;

public:
    // A head file naming two part files per rank, relative to the head file.
    void ReadFileMTX(const std::string& filename);
    void WriteFileMTX(const std::string& filename) const;
    void ReadFileCSR(const std::string& filename);
    void WriteFileCSR(const std::string& filename) const;
    void ReadFileLXIO(const std::string& filename, bool maintain_initial_format = false);
    void WriteFileLXIO(const std::string& filename) const;

    // Ruge-Stueben coarsening and interpolation; a distributed prolongation
    // owns the layout of the coarse level.
    void RSCoarsening(float eps, LocalVector<int>* CFmap, LocalVector<bool>* S) const;
    void RSPMISCoarsening(float eps, LocalVector<int>* CFmap, LocalVector<bool>* S) const;
    void RSDirectInterpolation(const LocalVector<int>& CFmap, const LocalVector<bool>& S,
                               GlobalMatrix<ValueType>* prolong) const;
    void RSExtPIInterpolation(const LocalVector<int>& CFmap, const LocalVector<bool>& S, bool FF1,
                              GlobalMatrix<ValueType>* prolong) const;
    void RSMMExtPIInterpolation(const LocalVector<int>& CFmap, const LocalVector<bool>& S,
                                GlobalMatrix<ValueType>* prolong) const;
    void RSMMExtPEInterpolation(const LocalVector<int>& CFmap, const LocalVector<bool>& S,
                                GlobalMatrix<ValueType>* prolong) const;
    // Called on the prolongation itself.
    void RSInterpolationTruncation(float trunc_factor, int max_elmts);

private:
    // The end of an operation that exists for one process only, naming the
    // one to use instead.
    void Unavailable_(const char* name, const char* instead) const;
    // The checks of the interpolations and their one-process path.
    template <typename Local>
    bool RSSingleInterpolation_(const LocalVector<int>& CFmap, const LocalVector<bool>& S,
                                GlobalMatrix<ValueType>* prolong, Local local) const;
    // The coarse layout of a distributed prolongation (aggregation and
    // Ruge-Stueben alike) from the global index of each of its ghost entries.
    void ProlongationLayout_(const char* name, LocalVector<int>* f2c_map,
                             const LocalVector<int64_t>& ghost_col,
                             GlobalMatrix<ValueType>* prolong) const;

protected:
    virtual bool is_host_() const;
    virtual bool is_accel_() const;

private:
    ParallelManager* pm_self_;

    ValueType* recv_boundary_;
    ValueType* send_boundary_;

    LocalVector<ValueType> recv_buffer_;
    LocalVector<ValueType> send_buffer_;
    LocalVector<int> halo_;

    int64_t nnz_;

    LocalMatrix<ValueType> matrix_interior_;
    LocalMatrix<ValueType> matrix_ghost_;

    // Entries the page-locked arrays were allocated for.
    int64_t recv_boundary_size_;
    int64_t send_boundary_size_;

    bool SingleProcess_() const;

    // Multigrid helpers: the owned layout of a computed matrix, its sizes on
    // one process, and the end of an operation whose kernel gave up.
    void CreateParallelManager_();
    void SetSingleLayout_(const ParallelManager* source);
    void Failed_(const char* name) const;
    void RefusedOnSeveralProcesses_(const char* name) const;

    void InitCommPattern_();
    void InitEmptyGhost_();

    // The reading and writing steps shared by the three part formats.
    template <typename Read> void ReadFile_(const std::string& filename, Read read);
    template <typename Write> void WriteFile_(const std::string& filename, Write write) const;

    template <typename T> friend class GlobalMatrix;
};
} // namespace velquin
