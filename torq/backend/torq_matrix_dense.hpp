// The emulated accelerator's dense matrix: the DENSE layer on device
// memory. This header is the device's DENSE capability list: storage,
// copies, products and row and column access; the factorizations stay on
// the host, and the LU analysis has nothing to prepare.
#pragma once

#include "torq_space.hpp"
#include "torq_vector.hpp"

#include "base/base_matrix.hpp"
#include "base/host/host_matrix_dense.hpp"
#include "base/host/matrix_dense_layer.hpp"

#include <cstdint>

namespace velquin
{
template <typename ValueType>
class TORQAcceleratorMatrixDENSE
    : public DenseLayer<ValueType, TORQAcceleratorMatrix<ValueType>, TorqSpace,
                        TORQAcceleratorMatrixDENSE<ValueType>, HostMatrixDENSE<ValueType>>
{
public:
    TORQAcceleratorMatrixDENSE();
    explicit TORQAcceleratorMatrixDENSE(const Velquin_Backend_Descriptor& local_backend);
    virtual ~TORQAcceleratorMatrixDENSE();

    virtual void Info() const;
    virtual unsigned int GetMatFormat() const;

    virtual void AllocateDENSE(int nrow, int ncol);
    virtual void SetDataPtrDENSE(ValueType** val, int nrow, int ncol);
    virtual void LeaveDataPtrDENSE(ValueType** val);
    virtual void Clear();

    virtual bool ConvertFrom(const BaseMatrix<ValueType>& mat);
    virtual void CopyFrom(const BaseMatrix<ValueType>& mat);
    virtual void CopyTo(BaseMatrix<ValueType>* mat) const;

    virtual bool MatMatMult(const BaseMatrix<ValueType>& A, const BaseMatrix<ValueType>& B);
    virtual void LUAnalyse();
    virtual void LUAnalyseClear();

    virtual void Apply(const BaseVector<ValueType>& in, BaseVector<ValueType>* out) const;
    virtual void ApplyAdd(const BaseVector<ValueType>& in, ValueType scalar,
                          BaseVector<ValueType>* out) const;

    virtual bool ReplaceColumnVector(int idx, const BaseVector<ValueType>& vec);
    virtual bool ReplaceRowVector(int idx, const BaseVector<ValueType>& vec);
    virtual bool ExtractColumnVector(int idx, BaseVector<ValueType>* vec) const;
    virtual bool ExtractRowVector(int idx, BaseVector<ValueType>* vec) const;

    virtual void CopyFromHost(const HostMatrix<ValueType>& src);
    virtual void CopyToHost(HostMatrix<ValueType>* dst) const;
};
} // namespace velquin
