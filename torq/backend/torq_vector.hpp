// The accelerator vector of the torq backend: the entries live in device
// memory, in the host vector's layout, and every operation runs the shared
// vector kernels on the device.
#pragma once

#include "base/base_vector.hpp"
#include "base/host/host_vector.hpp"

#include <cstdint>

namespace velquin
{
template <typename ValueType> class TORQAcceleratorMatrixCSR;
template <typename ValueType> class TORQAcceleratorMatrixMCSR;
template <typename ValueType> class TORQAcceleratorMatrixBCSR;
template <typename ValueType> class TORQAcceleratorMatrixCOO;
template <typename ValueType> class TORQAcceleratorMatrixDIA;
template <typename ValueType> class TORQAcceleratorMatrixELL;
template <typename ValueType> class TORQAcceleratorMatrixHYB;
template <typename ValueType> class TORQAcceleratorMatrixDENSE;

template <typename ValueType> class TORQAcceleratorVector : public AcceleratorVector<ValueType>
{
public:
    // Refused: an accelerator vector always needs a descriptor.
    TORQAcceleratorVector();
    explicit TORQAcceleratorVector(const Velquin_Backend_Descriptor& local_backend);
    virtual ~TORQAcceleratorVector();

    virtual void Info() const;
    virtual void Allocate(int64_t n);
    virtual void SetDataPtr(ValueType** ptr, int64_t size);
    virtual void LeaveDataPtr(ValueType** ptr);
    virtual void Clear();
    virtual void Zeros();
    virtual void Ones();
    virtual void SetValues(ValueType val);

    virtual void Permute(const BaseVector<int>& permutation);
    virtual void PermuteBackward(const BaseVector<int>& permutation);

    virtual void CopyFrom(const BaseVector<ValueType>& vec);
    virtual void CopyFromAsync(const BaseVector<ValueType>& vec);
    virtual void CopyFromFloat(const BaseVector<float>& vec);
    virtual void CopyFromDouble(const BaseVector<double>& vec);
    virtual void CopyTo(BaseVector<ValueType>* vec) const;
    virtual void CopyToAsync(BaseVector<ValueType>* vec) const;
    virtual void CopyFrom(const BaseVector<ValueType>& src, int64_t src_offset, int64_t dst_offset,
                          int64_t size);
    virtual void CopyFromPermute(const BaseVector<ValueType>& src,
                                 const BaseVector<int>& permutation);
    virtual void CopyFromPermuteBackward(const BaseVector<ValueType>& src,
                                         const BaseVector<int>& permutation);
    // device memory
    virtual void CopyFromData(const ValueType* data);
    virtual void CopyToData(ValueType* data) const;
    // host memory
    virtual void CopyFromHostData(const ValueType* data);
    virtual void CopyToHostData(ValueType* data) const;

    // Restriction and Prolongation keep the defaults (false): the front end
    // computes them on the host.

    virtual void AddScale(const BaseVector<ValueType>& x, ValueType alpha);
    virtual void ScaleAdd(ValueType alpha, const BaseVector<ValueType>& x);
    virtual void ScaleAddScale(ValueType alpha, const BaseVector<ValueType>& x, ValueType beta);
    virtual void ScaleAddScale(ValueType alpha, const BaseVector<ValueType>& x, ValueType beta,
                               int64_t src_offset, int64_t dst_offset, int64_t size);
    virtual void ScaleAdd2(ValueType alpha, const BaseVector<ValueType>& x, ValueType beta,
                           const BaseVector<ValueType>& y, ValueType gamma);
    virtual void Scale(ValueType alpha);

    virtual ValueType Dot(const BaseVector<ValueType>& x) const;
    virtual ValueType DotNonConj(const BaseVector<ValueType>& x) const;
    virtual ValueType Norm() const;
    virtual ValueType Reduce() const;
    virtual ValueType InclusiveSum(const BaseVector<ValueType>& vec);
    virtual ValueType ExclusiveSum(const BaseVector<ValueType>& vec);
    virtual ValueType Asum() const;
    virtual int64_t Amax(ValueType& value) const;

    virtual void PointWiseMult(const BaseVector<ValueType>& x);
    virtual void PointWiseMult(const BaseVector<ValueType>& x, const BaseVector<ValueType>& y);
    virtual void Power(double power);

    virtual void GetIndexValues(const BaseVector<int>& index, BaseVector<ValueType>* values) const;
    virtual void SetIndexValues(const BaseVector<int>& index, const BaseVector<ValueType>& values);
    virtual void AddIndexValues(const BaseVector<int>& index, const BaseVector<ValueType>& values);
    // host arrays
    virtual void GetContinuousValues(int64_t start, int64_t end, ValueType* values) const;
    virtual void SetContinuousValues(int64_t start, int64_t end, const ValueType* values);

    virtual void RSPMISUpdateCFmap(const BaseVector<int>& index, BaseVector<ValueType>* values);

    virtual void ExtractCoarseMapping(int64_t start, int64_t end, const int* index, int nc,
                                      int* size, int* map) const;
    virtual void ExtractCoarseBoundary(int64_t start, int64_t end, const int* index, int nc,
                                       int* size, int* boundary) const;

    virtual void SetRandomUniform(unsigned long long seed, ValueType a, ValueType b);
    virtual void SetRandomNormal(unsigned long long seed, ValueType mean, ValueType var);

    virtual void Sort(BaseVector<ValueType>* sorted, BaseVector<int>* perm) const;

    virtual void CopyFromHost(const HostVector<ValueType>& src);
    virtual void CopyToHost(HostVector<ValueType>* dst) const;
    virtual void CopyFromHostAsync(const HostVector<ValueType>& src);
    virtual void CopyToHostAsync(HostVector<ValueType>* dst) const;

private:
    // The entries: size_ values of device memory, null when empty.
    ValueType* vec_;

    void copy_from_host_(const HostVector<ValueType>& src, bool async);
    void copy_to_host_(HostVector<ValueType>* dst, bool async) const;
    void copy_from_(const BaseVector<ValueType>& vec, bool async);
    void copy_to_(BaseVector<ValueType>* vec, bool async) const;

    template <typename T> friend class TORQAcceleratorVector;
    template <typename T> friend class TORQAcceleratorMatrixCSR;
    template <typename T> friend class TORQAcceleratorMatrixMCSR;
    template <typename T> friend class TORQAcceleratorMatrixBCSR;
    template <typename T> friend class TORQAcceleratorMatrixCOO;
    template <typename T> friend class TORQAcceleratorMatrixDIA;
    template <typename T> friend class TORQAcceleratorMatrixELL;
    template <typename T> friend class TORQAcceleratorMatrixHYB;
    template <typename T> friend class TORQAcceleratorMatrixDENSE;
};
} // namespace velquin
