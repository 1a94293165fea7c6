// The emulated accelerator's DIA matrix: the DIA layer on device memory. The
// operations below are the device's native DIA operations; every other one
// keeps the interface default, and the front end falls back to the host.
#pragma once

#include "torq_space.hpp"
#include "torq_vector.hpp"

#include "base/base_matrix.hpp"
#include "base/host/matrix_dia_layer.hpp"
#include "base/host/host_matrix_dia.hpp"

#include <cstdint>

namespace velquin
{
template <typename ValueType>
class TORQAcceleratorMatrixDIA
    : public DiaLayer<ValueType, TORQAcceleratorMatrix<ValueType>, TorqSpace,
                      TORQAcceleratorMatrixDIA<ValueType>, HostMatrixDIA<ValueType>>
{
public:
    TORQAcceleratorMatrixDIA();
    explicit TORQAcceleratorMatrixDIA(const Velquin_Backend_Descriptor& local_backend);
    virtual ~TORQAcceleratorMatrixDIA();

    virtual void Info() const;
    virtual unsigned int GetMatFormat() const;

    virtual void AllocateDIA(int64_t nnz, int nrow, int ncol, int ndiag);
    virtual void SetDataPtrDIA(int** offset, ValueType** val, int64_t nnz, int nrow, int ncol,
                               int num_diag);
    virtual void LeaveDataPtrDIA(int** offset, ValueType** val, int& num_diag);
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
