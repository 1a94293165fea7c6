// The host matrix in block CSR storage (square blocks, column-major inside).
#pragma once

#include "base/base_matrix.hpp"
#include "base/host/host_space.hpp"
#include "base/host/host_vector.hpp"
#include "base/host/matrix_bcsr_layer.hpp"

#include <cstdint>
#include <string>

namespace velquin
{
// The class passes itself to BcsrLayer as a template argument, so the layer is built around the
// finished type. Sizes ending in b count blocks, not scalars: with blockdim 2, 3 block rows are 6
// scalar rows, and 5 stored blocks hold 5 * 2 * 2 = 20 values.
template <typename ValueType>
class HostMatrixBCSR : public BcsrLayer<ValueType, HostMatrix<ValueType>, HostSpace,
                                        HostMatrixBCSR<ValueType>, HostMatrixBCSR<ValueType>>
{
public:
    // Declared but not usable: calling it ends in a fatal error.
    HostMatrixBCSR();
    HostMatrixBCSR(const Velquin_Backend_Descriptor& local_backend, int blockdim);
    virtual ~HostMatrixBCSR();

    virtual void Info() const;
    virtual unsigned int GetMatFormat() const;

    virtual int GetMatBlockDimension() const;
    virtual void AllocateBCSR(int64_t nnzb, int nrowb, int ncolb, int blockdim);
    virtual void SetDataPtrBCSR(int** row_offset, int** col, ValueType** val, int64_t nnzb,
                                int nrowb, int ncolb, int blockdim);
    // Of the sizes only blockdim is handed out with the arrays; a caller that needs the block
    // counts must get them another way.
    virtual void LeaveDataPtrBCSR(int** row_offset, int** col, ValueType** val, int& blockdim);
    virtual void Clear();
    virtual bool CheckStorage() const;
    virtual bool ConvertFrom(const BaseMatrix<ValueType>& mat);
    virtual void CopyFrom(const BaseMatrix<ValueType>& mat);
    virtual void CopyTo(BaseMatrix<ValueType>* mat) const;
    virtual void Apply(const BaseVector<ValueType>& in, BaseVector<ValueType>* out) const;
    virtual void ApplyAdd(const BaseVector<ValueType>& in, ValueType scalar,
                          BaseVector<ValueType>* out) const;

    // Files (host_matrix_formats_io.cpp)
    virtual bool ReadFileLXIO(const std::string& filename);
    virtual bool WriteFileLXIO(const std::string& filename) const;
};
} // namespace velquin
