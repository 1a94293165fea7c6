// The emulated accelerator's MCSR matrix: the MCSR layer on device memory.
// This header is the device's MCSR capability list: storage, copies and the
// products; a CSR matrix with entries is converted on the host.
#pragma once

#include "torq_space.hpp"
#include "torq_vector.hpp"

#include "base/base_matrix.hpp"
#include "base/host/host_matrix_mcsr.hpp"
#include "base/host/matrix_mcsr_layer.hpp"

#include <cstdint>

namespace velquin
{
template <typename ValueType>
class TORQAcceleratorMatrixMCSR
    : public McsrLayer<ValueType, TORQAcceleratorMatrix<ValueType>, TorqSpace,
                       TORQAcceleratorMatrixMCSR<ValueType>, HostMatrixMCSR<ValueType>>
{
public:
    TORQAcceleratorMatrixMCSR();
    explicit TORQAcceleratorMatrixMCSR(const Velquin_Backend_Descriptor& local_backend);
    virtual ~TORQAcceleratorMatrixMCSR();

    virtual void Info() const;
    virtual unsigned int GetMatFormat() const;

    virtual void AllocateMCSR(int64_t nnz, int nrow, int ncol);
    virtual void SetDataPtrMCSR(int** row_offset, int** col, ValueType** val, int64_t nnz, int nrow,
                                int ncol);
    virtual void LeaveDataPtrMCSR(int** row_offset, int** col, ValueType** val);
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
