// The host matrix in DIA storage.
#pragma once

#include "base/base_matrix.hpp"
#include "base/host/matrix_dia_layer.hpp"
#include "base/host/host_space.hpp"
#include "base/host/host_vector.hpp"

#include <cstdint>
#include <string>

namespace velquin
{
// DIA keeps whole diagonals, each named by its offset, column minus row. A tridiagonal matrix has
// the offsets -1, 0 and 1, so num_diag is 3. Positions of a diagonal that fall outside the matrix
// are padding.
template <typename ValueType>
class HostMatrixDIA : public DiaLayer<ValueType, HostMatrix<ValueType>, HostSpace,
                                      HostMatrixDIA<ValueType>, HostMatrixDIA<ValueType>>
{
public:
    HostMatrixDIA();
    explicit HostMatrixDIA(const Velquin_Backend_Descriptor& local_backend);
    virtual ~HostMatrixDIA();

    virtual void Info() const;
    virtual unsigned int GetMatFormat() const;

    virtual void AllocateDIA(int64_t nnz, int nrow, int ncol, int ndiag);
    // The arrays must agree with the counts passed beside them: offset has num_diag entries.
    virtual void SetDataPtrDIA(int** offset, ValueType** val, int64_t nnz, int nrow, int ncol,
                               int num_diag);
    virtual void LeaveDataPtrDIA(int** offset, ValueType** val, int& num_diag);
    virtual void Clear();
    virtual bool CheckStorage() const;

    virtual bool ConvertFrom(const BaseMatrix<ValueType>& mat);
    virtual void CopyFrom(const BaseMatrix<ValueType>& mat);
    virtual void CopyTo(BaseMatrix<ValueType>* mat) const;
    // Replaces the current matrix on success and keeps it when the read fails.
    virtual bool ReadFileLXIO(const std::string& filename);
    virtual bool WriteFileLXIO(const std::string& filename) const;

    virtual void Apply(const BaseVector<ValueType>& in, BaseVector<ValueType>* out) const;
    virtual void ApplyAdd(const BaseVector<ValueType>& in, ValueType scalar,
                          BaseVector<ValueType>* out) const;

private:
    // Gives the CSR class access to the protected and private members, so a change to the storage
    // here has to be checked against HostMatrixCSR too.
    friend class HostMatrixCSR<ValueType>;
};
} // namespace velquin
