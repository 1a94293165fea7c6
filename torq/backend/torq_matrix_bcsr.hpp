// The emulated accelerator's BCSR matrix: the BCSR layer on device memory.
// This header is the device's BCSR capability list: storage, copies,
// conversions, the products, ILU(0) and the triangular solves.
#pragma once

#include "torq_space.hpp"
#include "torq_vector.hpp"

#include "base/base_matrix.hpp"
#include "base/host/host_matrix_bcsr.hpp"
#include "base/host/matrix_bcsr_layer.hpp"

#include <cstdint>

namespace velquin
{
// Passes itself to the layer as a template argument, so the layer can name the concrete device
// type at compile time, next to the memory space and the host counterpart. The class adds no data
// members: mat_, local_backend_ and the unit-diagonal flags used by the method bodies are all
// inherited.
template <typename ValueType>
class TORQAcceleratorMatrixBCSR
    : public BcsrLayer<ValueType, TORQAcceleratorMatrix<ValueType>, TorqSpace,
                       TORQAcceleratorMatrixBCSR<ValueType>, HostMatrixBCSR<ValueType>>
{
public:
    // Declared but not usable: the body ends in a fatal error.
    TORQAcceleratorMatrixBCSR();
    TORQAcceleratorMatrixBCSR(const Velquin_Backend_Descriptor& local_backend, int blockdim);
    virtual ~TORQAcceleratorMatrixBCSR();

    virtual void Info() const;
    virtual unsigned int GetMatFormat() const;

    virtual int GetMatBlockDimension() const;
    // nnzb is 64-bit while the row and column counts are int, so the number of blocks may exceed
    // the int range.
    virtual void AllocateBCSR(int64_t nnzb, int nrowb, int ncolb, int blockdim);
    virtual void SetDataPtrBCSR(int** row_offset, int** col, ValueType** val, int64_t nnzb,
                                int nrowb, int ncolb, int blockdim);
    virtual void LeaveDataPtrBCSR(int** row_offset, int** col, ValueType** val, int& blockdim);
    virtual void Clear();
    virtual bool ConvertFrom(const BaseMatrix<ValueType>& mat);
    virtual void CopyFrom(const BaseMatrix<ValueType>& mat);
    virtual void CopyTo(BaseMatrix<ValueType>* mat) const;
    virtual void Apply(const BaseVector<ValueType>& in, BaseVector<ValueType>* out) const;
    virtual void ApplyAdd(const BaseVector<ValueType>& in, ValueType scalar,
                          BaseVector<ValueType>* out) const;
    // Factorization and triangular solves (torq_matrix_bcsr_solve.cpp)
    virtual bool ILU0Factorize();
    // The analysis methods are non-const and the solves const, so a solve cannot record a setting;
    // it has to be made beforehand.
    virtual void LUAnalyse();
    virtual void LUAnalyseClear();
    virtual bool LUSolve(const BaseVector<ValueType>& in, BaseVector<ValueType>* out) const;
    virtual void LLAnalyse();
    virtual void LLAnalyseClear();
    virtual bool LLSolve(const BaseVector<ValueType>& in, BaseVector<ValueType>* out) const;
    // Same solve with a separately supplied inverse diagonal; both overloads end in one layer
    // routine.
    virtual bool LLSolve(const BaseVector<ValueType>& in, const BaseVector<ValueType>& inv_diag,
                         BaseVector<ValueType>* out) const;
    // diag_unit stays in force for later solves until it is set again or cleared.
    virtual void LAnalyse(bool diag_unit);
    virtual void LAnalyseClear();
    virtual bool LSolve(const BaseVector<ValueType>& in, BaseVector<ValueType>* out) const;
    virtual void UAnalyse(bool diag_unit);
    virtual void UAnalyseClear();
    virtual bool USolve(const BaseVector<ValueType>& in, BaseVector<ValueType>* out) const;

    virtual void CopyFromHost(const HostMatrix<ValueType>& src);
    virtual void CopyToHost(HostMatrix<ValueType>* dst) const;
};
} // namespace velquin
