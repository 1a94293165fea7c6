// The front-end vector of one process: owns a host or an accelerator backend vector.
#pragma once

#include "base/vector.hpp"

#include <cstdint>
#include <string>

namespace velquin
{
template <typename ValueType> class BaseVector;
template <typename ValueType> class HostVector;
template <typename ValueType> class AcceleratorVector;

template <typename ValueType> class LocalMatrix;
template <typename ValueType> class GlobalMatrix;
template <typename ValueType> class LocalStencil;

template <typename ValueType> class LocalVector : public Vector<ValueType>
{
public:
    LocalVector();
    virtual ~LocalVector();

    virtual void MoveToAccelerator();
    virtual void MoveToAcceleratorAsync();
    virtual void MoveToHost();
    virtual void MoveToHostAsync();
    virtual void Sync();

    virtual void Info() const;

    virtual int64_t GetSize() const;

    // A local vector is its own interior part.
    LocalVector<ValueType>& GetInterior();
    const LocalVector<ValueType>& GetInterior() const;

    virtual bool Check() const;

    void Allocate(std::string name, int64_t size);

    // Takes over the array *ptr (memory of the vector's current side) and
    // nulls *ptr; the vector owns the array from then on.
    void SetDataPtr(ValueType** ptr, std::string name, int64_t size);
    // Hands the vector's array to the caller, who owns it from then on.
    void LeaveDataPtr(ValueType** ptr);

    virtual void Clear();
    virtual void Zeros();
    virtual void Ones();
    virtual void SetValues(ValueType val);
    virtual void SetRandomUniform(unsigned long long seed, ValueType a, ValueType b);
    virtual void SetRandomNormal(unsigned long long seed, ValueType mean, ValueType var);

    // Direct access to the host entries, without synchronisation.
    ValueType& operator[](int64_t i);
    const ValueType& operator[](int64_t i) const;

    virtual void ReadFileASCII(const std::string& filename);
    virtual void WriteFileASCII(const std::string& filename) const;
    virtual void ReadFileBinary(const std::string& filename);
    virtual void WriteFileBinary(const std::string& filename) const;

    using Vector<ValueType>::CopyFrom;
    using Vector<ValueType>::CloneFrom;
    using Vector<ValueType>::AddScale;
    using Vector<ValueType>::ScaleAdd;
    using Vector<ValueType>::ScaleAddScale;
    using Vector<ValueType>::ScaleAdd2;
    using Vector<ValueType>::Dot;
    using Vector<ValueType>::DotNonConj;
    using Vector<ValueType>::InclusiveSum;
    using Vector<ValueType>::ExclusiveSum;
    using Vector<ValueType>::PointWiseMult;

    virtual void CopyFrom(const LocalVector<ValueType>& src);
    virtual void CopyFromAsync(const LocalVector<ValueType>& src);
    virtual void CopyFromFloat(const LocalVector<float>& src);
    virtual void CopyFromDouble(const LocalVector<double>& src);
    virtual void CopyFrom(const LocalVector<ValueType>& src, int64_t src_offset, int64_t dst_offset,
                          int64_t size);

    void CopyFromPermute(const LocalVector<ValueType>& src, const LocalVector<int>& permutation);
    void CopyFromPermuteBackward(const LocalVector<ValueType>& src,
                                 const LocalVector<int>& permutation);

    virtual void CloneFrom(const LocalVector<ValueType>& src);

    // Raw arrays in the memory of the vector's current side.
    void CopyFromData(const ValueType* data);
    void CopyToData(ValueType* data) const;
    // Raw arrays in host memory, whichever side the vector lives on.
    void CopyFromHostData(const ValueType* data);
    void CopyToHostData(ValueType* data) const;

    virtual void AddScale(const LocalVector<ValueType>& x, ValueType alpha);
    virtual void ScaleAdd(ValueType alpha, const LocalVector<ValueType>& x);
    virtual void ScaleAddScale(ValueType alpha, const LocalVector<ValueType>& x, ValueType beta);
    virtual void ScaleAddScale(ValueType alpha, const LocalVector<ValueType>& x, ValueType beta,
                               int64_t src_offset, int64_t dst_offset, int64_t size);
    virtual void ScaleAdd2(ValueType alpha, const LocalVector<ValueType>& x, ValueType beta,
                           const LocalVector<ValueType>& y, ValueType gamma);
    virtual void Scale(ValueType alpha);

    virtual ValueType Dot(const LocalVector<ValueType>& x) const;
    virtual ValueType DotNonConj(const LocalVector<ValueType>& x) const;
    virtual ValueType Norm() const;
    virtual ValueType Reduce() const;

    virtual ValueType InclusiveSum();
    virtual ValueType InclusiveSum(const LocalVector<ValueType>& vec);
    virtual ValueType ExclusiveSum();
    virtual ValueType ExclusiveSum(const LocalVector<ValueType>& vec);

    virtual ValueType Asum() const;
    virtual int64_t Amax(ValueType& value) const;

    virtual void PointWiseMult(const LocalVector<ValueType>& x);
    virtual void PointWiseMult(const LocalVector<ValueType>& x, const LocalVector<ValueType>& y);

    virtual void Power(double power);

    void Permute(const LocalVector<int>& permutation);
    void PermuteBackward(const LocalVector<int>& permutation);

    // Multigrid transfers; computed on the host when the accelerator refuses them.
    void Restriction(const LocalVector<ValueType>& vec_fine, const LocalVector<int>& map);
    void Prolongation(const LocalVector<ValueType>& vec_coarse, const LocalVector<int>& map);

    void GetIndexValues(const LocalVector<int>& index, LocalVector<ValueType>* values) const;
    void SetIndexValues(const LocalVector<int>& index, const LocalVector<ValueType>& values);
    void AddIndexValues(const LocalVector<int>& index, const LocalVector<ValueType>& values);

    // Entries start to end - 1 from or into a host array.
    void GetContinuousValues(int64_t start, int64_t end, ValueType* values) const;
    void SetContinuousValues(int64_t start, int64_t end, const ValueType* values);

    // Always computed on the host.
    void ExtractCoarseMapping(int64_t start, int64_t end, const int* index, int nc, int* size,
                              int* map) const;
    void ExtractCoarseBoundary(int64_t start, int64_t end, const int* index, int nc, int* size,
                               int* boundary) const;

    void Sort(LocalVector<ValueType>* sorted, LocalVector<int>* perm) const;

protected:
    virtual bool is_host_() const;
    virtual bool is_accel_() const;

private:
    // The current backend vector: vector_host_ or vector_accel_.
    BaseVector<ValueType>* vector_;

    // Both are set only while an asynchronous move is pending.
    HostVector<ValueType>* vector_host_;
    AcceleratorVector<ValueType>* vector_accel_;

    // A backend transfer that reports with false that it is not offered.
    using Transfer_ = bool (BaseVector<ValueType>::*)(const BaseVector<ValueType>&,
                                                      const BaseVector<int>&);

    // Runs the transfer on the current backend and, when the accelerator
    // refuses it, repeats it on the host with host copies of the inputs.
    void HostFallback_(const char* operation, Transfer_ transfer, const LocalVector<ValueType>& src,
                       const LocalVector<int>& map);

    // The file entry points: readers work on the host vector, writers on a
    // host copy when the vector lives on the accelerator.
    void ReadFile_(const std::string& filename, bool clear_first,
                   void (HostVector<ValueType>::*read)(const std::string&));
    void WriteFile_(const std::string& filename,
                    void (HostVector<ValueType>::*write)(const std::string&) const) const;

    // The front-end classes that hand the backend vectors of their operands
    // (of any value type: index and map vectors are int) to their backends.
    template <typename T> friend class LocalVector;
    template <typename T> friend class GlobalVector;
    template <typename T> friend class LocalMatrix;
    template <typename T> friend class GlobalMatrix;
    template <typename T> friend class LocalStencil;
};
} // namespace velquin
