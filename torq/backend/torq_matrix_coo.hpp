// The emulated accelerator's COO matrix: the COO layer on device memory.
// This header is the device's COO capability list; every other operation
// keeps the interface default, so the front end falls back to the host.
#pragma once

#include "torq_space.hpp"
#include "torq_vector.hpp"

#include "base/base_matrix.hpp"
#include "base/host/host_matrix_coo.hpp"
#include "base/host/matrix_coo_layer.hpp"

#include <cstdint>

namespace velquin
{
// Names itself in the layer's template arguments, which gives the layer compile-time access to
// this type and its static index_data. The class has no data members of its own; the storage lives
// in the bases.
template <typename ValueType>
class TORQAcceleratorMatrixCOO
    : public CooLayer<ValueType, TORQAcceleratorMatrix<ValueType>, TorqSpace,
                      TORQAcceleratorMatrixCOO<ValueType>, HostMatrixCOO<ValueType>>
{
public:
    TORQAcceleratorMatrixCOO();
    // explicit stops a backend descriptor from being converted silently into an empty matrix.
    explicit TORQAcceleratorMatrixCOO(const Velquin_Backend_Descriptor& local_backend);
    virtual ~TORQAcceleratorMatrixCOO();

    virtual void Info() const;
    virtual unsigned int GetMatFormat() const;

    virtual void AllocateCOO(int64_t nnz, int nrow, int ncol);
    virtual void SetDataPtrCOO(int** row, int** col, ValueType** val, int64_t nnz, int nrow,
                               int ncol);
    virtual void LeaveDataPtrCOO(int** row, int** col, ValueType** val);
    virtual void Clear();

    // The permutation is a vector of int whatever ValueType is, so its type is independent of the
    // matrix values.
    virtual bool Permute(const BaseVector<int>& permutation);
    virtual bool PermuteBackward(const BaseVector<int>& permutation);
    virtual bool Sort();

    virtual bool ConvertFrom(const BaseMatrix<ValueType>& mat);
    virtual void CopyFrom(const BaseMatrix<ValueType>& mat);
    virtual void CopyTo(BaseMatrix<ValueType>* mat) const;
    virtual void CopyFromCOO(const int* row, const int* col, const ValueType* val);
    virtual void CopyToCOO(int* row, int* col, ValueType* val) const;

    virtual void Apply(const BaseVector<ValueType>& in, BaseVector<ValueType>* out) const;
    virtual void ApplyAdd(const BaseVector<ValueType>& in, ValueType scalar,
                          BaseVector<ValueType>* out) const;

    virtual void CopyFromHost(const HostMatrix<ValueType>& src);
    virtual void CopyToHost(HostMatrix<ValueType>* dst) const;
    // Reaches the raw indices behind a general vector reference. Being static, it can be called
    // through the class name without a matrix object. The pointer is borrowed: the vector keeps
    // ownership, and it must outlive the use.
    static const int* index_data(const BaseVector<int>& v)
    {
        const TORQAcceleratorVector<int>* cast =
            dynamic_cast<const TORQAcceleratorVector<int>*>(&v);
        // A vector that is not a device vector yields NULL, so the result must be tested before
        // use; host memory is not passed off as device memory.
        return cast != NULL ? cast->vec_ : NULL;
    }
};
} // namespace velquin
