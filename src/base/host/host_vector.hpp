// The host backend vector: one contiguous host array and every vector kernel.
#pragma once

#include "base/base_vector.hpp"
#include "base/host/contiguous_vector.hpp"
#include "base/host/host_space.hpp"

#include <cstdint>
#include <string>

namespace velquin
{
template <typename ValueType> class LocalVector;
template <typename ValueType> class GlobalVector;

template <typename ValueType> class HostMatrix;
template <typename ValueType> class HostMatrixCSR;
template <typename ValueType> class HostMatrixMCSR;
template <typename ValueType> class HostMatrixBCSR;
template <typename ValueType> class HostMatrixCOO;
template <typename ValueType> class HostMatrixDIA;
template <typename ValueType> class HostMatrixELL;
template <typename ValueType> class HostMatrixHYB;
template <typename ValueType> class HostMatrixDENSE;
template <typename ValueType> class HostStencilLaplace2D;

template <typename ValueType> class TORQAcceleratorVector;

// The contiguous-vector layer holds every operation shared with the device
// vector; this class adds the host's own: files, the refusals of its value
// types, the coarse extractions and the grid transfers.
template <typename ValueType>
class HostVector
    : public ContiguousVector<ValueType, BaseVector<ValueType>, HostSpace, HostVector>
{
public:
    // Refused: a host vector always needs a descriptor.
    HostVector();
    explicit HostVector(const Velquin_Backend_Descriptor& local_backend);
    virtual ~HostVector();

    virtual void Info() const;
    virtual bool Check() const;

    virtual void CopyFrom(const BaseVector<ValueType>& vec);
    virtual void CopyTo(BaseVector<ValueType>* vec) const;
    using ContiguousVector<ValueType, BaseVector<ValueType>, HostSpace, HostVector>::CopyFrom;

    virtual bool Restriction(const BaseVector<ValueType>& vec_fine, const BaseVector<int>& map);
    virtual bool Prolongation(const BaseVector<ValueType>& vec_coarse, const BaseVector<int>& map);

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

    // Vector files (one value per line, or the binary vector file).
    void ReadFileASCII(const std::string& filename);
    void WriteFileASCII(const std::string& filename) const;
    void ReadFileBinary(const std::string& filename);
    void WriteFileBinary(const std::string& filename) const;

private:
    // The classes that compute on the raw entries of host vectors, of any
    // value type (matrices also read int index and map vectors).
    template <typename T> friend class HostVector;
    template <typename T> friend class LocalVector;
    template <typename T> friend class GlobalVector;
    template <typename T> friend class HostMatrix;
    template <typename T> friend class HostMatrixCSR;
    template <typename T> friend class HostMatrixMCSR;
    template <typename T> friend class HostMatrixBCSR;
    template <typename T> friend class HostMatrixCOO;
    template <typename T> friend class HostMatrixDIA;
    template <typename T> friend class HostMatrixELL;
    template <typename T> friend class HostMatrixHYB;
    template <typename T> friend class HostMatrixDENSE;
    template <typename T> friend class HostStencilLaplace2D;
    // The storage layers read the entries of their operands.
    template <typename T, typename B, typename S, typename M, template <typename> class V>
    friend class CsrStorage;
    template <typename T, typename B, typename S, typename M, typename H> friend class FormatLayer;

    // The accelerator backend copies between host and device arrays.
    template <typename T> friend class TORQAcceleratorVector;
};
} // namespace velquin
