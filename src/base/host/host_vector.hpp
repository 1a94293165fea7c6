// The host backend vector: one contiguous host array and every vector kernel.
#pragma once

#include "base/base_vector.hpp"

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

template <typename ValueType> class HostVector : public BaseVector<ValueType>
{
public:
    // Refused: a host vector always needs a descriptor.
    HostVector();
    explicit HostVector(const Velquin_Backend_Descriptor& local_backend);
    virtual ~HostVector();

    virtual void Info() const;
    virtual bool Check() const;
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
    virtual void CopyFromFloat(const BaseVector<float>& vec);
    virtual void CopyFromDouble(const BaseVector<double>& vec);
    virtual void CopyTo(BaseVector<ValueType>* vec) const;
    virtual void CopyFrom(const BaseVector<ValueType>& src, int64_t src_offset, int64_t dst_offset,
                          int64_t size);
    virtual void CopyFromPermute(const BaseVector<ValueType>& src,
                                 const BaseVector<int>& permutation);
    virtual void CopyFromPermuteBackward(const BaseVector<ValueType>& src,
                                         const BaseVector<int>& permutation);
    virtual void CopyFromData(const ValueType* data);
    virtual void CopyFromHostData(const ValueType* data);
    virtual void CopyToData(ValueType* data) const;
    virtual void CopyToHostData(ValueType* data) const;

    virtual bool Restriction(const BaseVector<ValueType>& vec_fine, const BaseVector<int>& map);
    virtual bool Prolongation(const BaseVector<ValueType>& vec_coarse, const BaseVector<int>& map);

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

    // Vector files (one value per line, or the binary vector file).
    void ReadFileASCII(const std::string& filename);
    void WriteFileASCII(const std::string& filename) const;
    void ReadFileBinary(const std::string& filename);
    void WriteFileBinary(const std::string& filename) const;

private:
    // The entries: size_ values from allocate_host, null when empty.
    ValueType* vec_;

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

    // The accelerator backend copies between host and device arrays.
    template <typename T> friend class TORQAcceleratorVector;
};
} // namespace velquin
