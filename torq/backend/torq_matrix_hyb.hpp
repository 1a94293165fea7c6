// The emulated accelerator's HYB matrix: the HYB layer on device memory. The
// operations below are the device's native HYB operations; every other one
// keeps the interface default, and the front end falls back to the host.
#pragma once

#include "torq_space.hpp"
#include "torq_vector.hpp"

#include "base/base_matrix.hpp"
#include "base/host/matrix_hyb_layer.hpp"
#include "base/host/host_matrix_hyb.hpp"

#include <cstdint>

namespace velquin
{
// Splits a device CSR matrix into the ELL and COO parts of a device HYB
// record, whose arrays it allocates with allocate_torq (release them with
// free_torq). A width preset in dst->ELL.max_row is kept; 0 chooses the mean
// row length rounded up. Reports the entry counts and returns true.
template <typename ValueType>
bool csr_to_hyb_torq(const Velquin_Backend_Descriptor* backend, int64_t nnz, int nrow, int ncol,
                     const MatrixCSR<ValueType, int, int>& src, MatrixHYB<ValueType, int, int>* dst,
                     int64_t* nnz_hyb, int64_t* nnz_ell, int64_t* nnz_coo);

template <typename ValueType>
class TORQAcceleratorMatrixHYB
    : public HybLayer<ValueType, TORQAcceleratorMatrix<ValueType>, TorqSpace,
                      TORQAcceleratorMatrixHYB<ValueType>, HostMatrixHYB<ValueType>>
{
public:
    TORQAcceleratorMatrixHYB();
    explicit TORQAcceleratorMatrixHYB(const Velquin_Backend_Descriptor& local_backend);
    virtual ~TORQAcceleratorMatrixHYB();

    virtual void Info() const;
    virtual unsigned int GetMatFormat() const;

    virtual void AllocateHYB(int64_t ell_nnz, int64_t coo_nnz, int ell_max_row, int nrow, int ncol);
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
