// The host matrix in ELL storage.
#pragma once

#include "base/base_matrix.hpp"
#include "base/host/matrix_ell_layer.hpp"
#include "base/host/host_space.hpp"
#include "base/host/host_vector.hpp"

#include <cstdint>
#include <string>

namespace velquin
{
// ELL gives each row the same number of slots, max_row, and fills short rows with padding. Rows
// with 1, 3 and 2 entries need max_row = 3, which makes 9 slots, 3 of them padding.
template <typename ValueType>
class HostMatrixELL : public EllLayer<ValueType, HostMatrix<ValueType>, HostSpace,
                                      HostMatrixELL<ValueType>, HostMatrixELL<ValueType>>
{
public:
    HostMatrixELL();
    explicit HostMatrixELL(const Velquin_Backend_Descriptor& local_backend);
    virtual ~HostMatrixELL();

    virtual void Info() const;
    virtual unsigned int GetMatFormat() const;

    // Here nnz is the number of slots, not of nonzeros: 9 in the example above.
    virtual void AllocateELL(int64_t nnz, int nrow, int ncol, int max_row);
    virtual void SetDataPtrELL(int** col, ValueType** val, int64_t nnz, int nrow, int ncol,
                               int max_row);
    // max_row comes back with the arrays, as their layout cannot be read without it.
    virtual void LeaveDataPtrELL(int** col, ValueType** val, int& max_row);
    virtual void Clear();
    virtual bool CheckStorage() const;

    virtual bool ConvertFrom(const BaseMatrix<ValueType>& mat);
    virtual void CopyFrom(const BaseMatrix<ValueType>& mat);
    virtual void CopyTo(BaseMatrix<ValueType>* mat) const;
    virtual bool ReadFileLXIO(const std::string& filename);
    // Can allocate temporary arrays as large as the matrix when rows hold entries behind padding.
    virtual bool WriteFileLXIO(const std::string& filename) const;

    virtual void Apply(const BaseVector<ValueType>& in, BaseVector<ValueType>* out) const;
    virtual void ApplyAdd(const BaseVector<ValueType>& in, ValueType scalar,
                          BaseVector<ValueType>* out) const;

private:
    // HostMatrixCSR may use the storage members directly, so keep it in step with changes to them.
    friend class HostMatrixCSR<ValueType>;
};
} // namespace velquin
