// The accelerator vector of the torq backend: the entries live in device
// memory, in the host vector's layout, and every operation runs the shared
// vector kernels on the device.
#pragma once

#include "base/base_vector.hpp"
#include "base/host/contiguous_vector.hpp"
#include "base/host/host_vector.hpp"
#include "torq_space.hpp"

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

// What the contiguous-vector layer does not hold: the device's refusals,
// Info and its copy slots (host transfers, asynchronous copies).
template <typename ValueType>
class TORQAcceleratorVector
    : public ContiguousVector<ValueType, AcceleratorVector<ValueType>, TorqSpace,
                              TORQAcceleratorVector>
{
public:
    // Refused: an accelerator vector always needs a descriptor.
    TORQAcceleratorVector();
    explicit TORQAcceleratorVector(const Velquin_Backend_Descriptor& local_backend);
    virtual ~TORQAcceleratorVector();

    virtual void Info() const;

    virtual void CopyFrom(const BaseVector<ValueType>& vec);
    virtual void CopyFromAsync(const BaseVector<ValueType>& vec);
    virtual void CopyTo(BaseVector<ValueType>* vec) const;
    virtual void CopyToAsync(BaseVector<ValueType>* vec) const;
    using ContiguousVector<ValueType, AcceleratorVector<ValueType>, TorqSpace,
                           TORQAcceleratorVector>::CopyFrom;

    // Restriction and Prolongation keep the defaults (false): the front end
    // computes them on the host.

    virtual void Scale(ValueType alpha);

    virtual ValueType Dot(const BaseVector<ValueType>& x) const;
    virtual ValueType DotNonConj(const BaseVector<ValueType>& x) const;
    virtual ValueType Norm() const;
    virtual ValueType Asum() const;
    virtual int64_t Amax(ValueType& value) const;

    virtual void PointWiseMult(const BaseVector<ValueType>& x);
    virtual void PointWiseMult(const BaseVector<ValueType>& x, const BaseVector<ValueType>& y);
    virtual void Power(double power);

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
    void copy_from_host_(const HostVector<ValueType>& src, bool async);
    void copy_to_host_(HostVector<ValueType>* dst, bool async) const;
    void copy_from_(const BaseVector<ValueType>& vec, bool async);
    void copy_to_(BaseVector<ValueType>* vec, bool async) const;

    template <typename T> friend class TORQAcceleratorVector;
    // The storage layers read the entries of their operands.
    template <typename T, typename B, typename S, typename M, template <typename> class V>
    friend class CsrStorage;
    template <typename T, typename B, typename S, typename M, typename H> friend class FormatLayer;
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
