// The host matrix in HYB storage.
#pragma once

#include "base/base_matrix.hpp"
#include "base/host/matrix_hyb_layer.hpp"
#include "base/host/host_space.hpp"
#include "base/host/host_vector.hpp"

#include <cstdint>
#include <string>

namespace velquin
{
// The class names itself as a template argument of its layer, which lets the shared code work with
// the concrete host type. HostSpace makes that code allocate and copy in host memory and run its
// kernels on the calling thread.
template <typename ValueType>
class HostMatrixHYB : public HybLayer<ValueType, HostMatrix<ValueType>, HostSpace,
                                      HostMatrixHYB<ValueType>, HostMatrixHYB<ValueType>>
{
public:
    HostMatrixHYB();
    explicit HostMatrixHYB(const Velquin_Backend_Descriptor& local_backend);
    virtual ~HostMatrixHYB();

    virtual void Info() const;
    virtual unsigned int GetMatFormat() const;

    // The two entry counts are 64-bit, while the row width and the dimensions are int.
    virtual void AllocateHYB(int64_t ell_nnz, int64_t coo_nnz, int ell_max_row, int nrow, int ncol);
    virtual void Clear();
    // Looks at the HYB arrays themselves, before any conversion to CSR relies on them.
    virtual bool CheckStorage() const;

    virtual bool ConvertFrom(const BaseMatrix<ValueType>& mat);
    virtual void CopyFrom(const BaseMatrix<ValueType>& mat);
    virtual void CopyTo(BaseMatrix<ValueType>* mat) const;
    virtual bool ReadFileLXIO(const std::string& filename);
    virtual bool WriteFileLXIO(const std::string& filename) const;

    virtual void Apply(const BaseVector<ValueType>& in, BaseVector<ValueType>* out) const;
    virtual void ApplyAdd(const BaseVector<ValueType>& in, ValueType scalar,
                          BaseVector<ValueType>* out) const;

private:
    // Lets the host CSR matrix reach the non-public storage of this class.
    friend class HostMatrixCSR<ValueType>;
};
} // namespace velquin
