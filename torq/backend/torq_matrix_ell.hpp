// The emulated accelerator's ELL matrix: the ELL layer on device memory. The
// operations below are the device's native ELL operations; every other one
// keeps the interface default, and the front end falls back to the host.
#pragma once

#include "torq_space.hpp"
#include "torq_vector.hpp"

#include "base/base_matrix.hpp"
#include "base/host/matrix_ell_layer.hpp"
#include "base/host/host_matrix_ell.hpp"

#include <cstdint>

namespace velquin
{
template <typename ValueType>
class TORQAcceleratorMatrixELL
    : public EllLayer<ValueType, TORQAcceleratorMatrix<ValueType>, TorqSpace,
                      TORQAcceleratorMatrixELL<ValueType>, HostMatrixELL<ValueType>>
{
public:
    TORQAcceleratorMatrixELL();
    explicit TORQAcceleratorMatrixELL(const Velquin_Backend_Descriptor& local_backend);
    virtual ~TORQAcceleratorMatrixELL();

    virtual void Info() const;
    virtual unsigned int GetMatFormat() const;

    virtual void AllocateELL(int64_t nnz, int nrow, int ncol, int max_row);
    virtual void SetDataPtrELL(int** col, ValueType** val, int64_t nnz, int nrow, int ncol,
                               int max_row);
    virtual void LeaveDataPtrELL(int** col, ValueType** val, int& max_row);
    virtual void Clear();

    virtual bool ConvertFrom(const BaseMatrix<ValueType>& mat);
    virtual void CopyFrom(const BaseMatrix<ValueType>& mat);
    virtual void CopyTo(BaseMatrix<ValueType>* mat) const;

    virtual void Apply(const BaseVector<ValueType>& in, BaseVector<ValueType>* out) const;
    virtual void ApplyAdd(const BaseVector<ValueType>& in, ValueType scalar,
                          BaseVector<ValueType>* out) const;

    virtual void CopyFromHost(const HostMatrix<ValueType>& src);
    virtual void CopyToHost(HostMatrix<ValueType>* dst) const;
};
} // namespace velquin
