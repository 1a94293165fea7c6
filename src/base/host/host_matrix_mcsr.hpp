// The host matrix in modified CSR storage (diagonal first).
#pragma once

#include "base/base_matrix.hpp"
#include "base/host/host_space.hpp"
#include "base/host/host_vector.hpp"
#include "base/host/matrix_mcsr_layer.hpp"

#include <cstdint>
#include <string>

namespace velquin
{
// The layer is given this class as its own template argument, and HostSpace as the policy for
// memory and for running kernels. The factorization and the solve are declared here and work on
// the storage the layer holds.
template <typename ValueType>
class HostMatrixMCSR : public McsrLayer<ValueType, HostMatrix<ValueType>, HostSpace,
                                        HostMatrixMCSR<ValueType>, HostMatrixMCSR<ValueType>>
{
public:
    HostMatrixMCSR();
    explicit HostMatrixMCSR(const Velquin_Backend_Descriptor& local_backend);
    virtual ~HostMatrixMCSR();

    virtual void Info() const;
    virtual unsigned int GetMatFormat() const;

    virtual void AllocateMCSR(int64_t nnz, int nrow, int ncol);
    // Hands ready arrays to the matrix; they must already be in MCSR layout, with offsets that
    // start at nrow.
    virtual void SetDataPtrMCSR(int** row_offset, int** col, ValueType** val, int64_t nnz, int nrow,
                                int ncol);
    // The counterpart of SetDataPtrMCSR, passing the arrays out through the three pointers.
    virtual void LeaveDataPtrMCSR(int** row_offset, int** col, ValueType** val);
    virtual void Clear();
    virtual bool CheckStorage() const;
    virtual bool ConvertFrom(const BaseMatrix<ValueType>& mat);
    virtual void CopyFrom(const BaseMatrix<ValueType>& mat);
    virtual void CopyTo(BaseMatrix<ValueType>* mat) const;
    virtual void Apply(const BaseVector<ValueType>& in, BaseVector<ValueType>* out) const;
    virtual void ApplyAdd(const BaseVector<ValueType>& in, ValueType scalar,
                          BaseVector<ValueType>* out) const;

    // ILU(0) in place and the solve with its factors; no analysis needed
    virtual bool ILU0Factorize();
    // Empty on the host, as is LUAnalyseClear, so calling or omitting them does not change a
    // solve.
    virtual void LUAnalyse();
    virtual void LUAnalyseClear();
    // Uses the current values as L and U, so ILU0Factorize must have run on this matrix first.
    virtual bool LUSolve(const BaseVector<ValueType>& in, BaseVector<ValueType>* out) const;

    // Files (host_matrix_formats_io.cpp)
    virtual bool ReadFileLXIO(const std::string& filename);
    virtual bool WriteFileLXIO(const std::string& filename) const;
};
} // namespace velquin
