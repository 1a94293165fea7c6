// The backend vector interface: what a front-end vector reaches, wherever its
// entries live. The host implements it in HostVector, the accelerator
// backend library through AcceleratorVector.
#pragma once

#include "base/backend_manager.hpp"

#include <cstdint>

namespace velquin
{
template <typename ValueType> class HostVector;

// The order of the virtual operations is shared with the accelerator backend
// library, which is compiled against this class: append, never reorder.
template <typename ValueType> class BaseVector
{
public:
    BaseVector();
    virtual ~BaseVector();

    int64_t GetSize() const;

    // Takes a copy of the whole platform state.
    void set_backend(const Velquin_Backend_Descriptor& local_backend);

    virtual void Info() const = 0;

    // True when the entries and the size are valid (host only by default).
    virtual bool Check() const;

    // Drops the entries and holds n zero entries.
    virtual void Allocate(int64_t n) = 0;

    // Adopts the caller's array of size entries (this backend's memory).
    virtual void SetDataPtr(ValueType** ptr, int64_t size) = 0;
    // Hands the array to the caller; the vector becomes empty.
    virtual void LeaveDataPtr(ValueType** ptr) = 0;

    virtual void Clear() = 0;
    virtual void Zeros() = 0;
    virtual void Ones() = 0;
    virtual void SetValues(ValueType val) = 0;

    // In place: entry i moves to position permutation[i].
    virtual void Permute(const BaseVector<int>& permutation) = 0;
    // In place: entry i takes the old entry at position permutation[i].
    virtual void PermuteBackward(const BaseVector<int>& permutation) = 0;

    virtual void CopyFrom(const BaseVector<ValueType>& vec) = 0;
    virtual void CopyFromAsync(const BaseVector<ValueType>& vec);
    virtual void CopyFromFloat(const BaseVector<float>& vec);
    virtual void CopyFromDouble(const BaseVector<double>& vec);
    virtual void CopyTo(BaseVector<ValueType>* vec) const = 0;
    virtual void CopyToAsync(BaseVector<ValueType>* vec) const;

    // size entries of src from src_offset into this vector from dst_offset.
    virtual void CopyFrom(const BaseVector<ValueType>& src, int64_t src_offset, int64_t dst_offset,
                          int64_t size) = 0;

    // this[permutation[i]] = src[i]
    virtual void CopyFromPermute(const BaseVector<ValueType>& src,
                                 const BaseVector<int>& permutation) = 0;
    // this[i] = src[permutation[i]]
    virtual void CopyFromPermuteBackward(const BaseVector<ValueType>& src,
                                         const BaseVector<int>& permutation) = 0;

    // data in this backend's memory
    virtual void CopyFromData(const ValueType* data);
    // data in host memory
    virtual void CopyFromHostData(const ValueType* data);
    virtual void CopyToData(ValueType* val) const;
    virtual void CopyToHostData(ValueType* val) const;

    // false: the backend does not offer the transfer, nothing was changed.
    virtual bool Restriction(const BaseVector<ValueType>& vec_fine, const BaseVector<int>& map);
    virtual bool Prolongation(const BaseVector<ValueType>& vec_coarse, const BaseVector<int>& map);

    // this = this + alpha * x
    virtual void AddScale(const BaseVector<ValueType>& x, ValueType alpha) = 0;
    // this = alpha * this + x
    virtual void ScaleAdd(ValueType alpha, const BaseVector<ValueType>& x) = 0;
    // this = alpha * this + beta * x
    virtual void ScaleAddScale(ValueType alpha, const BaseVector<ValueType>& x, ValueType beta) = 0;
    // the same on a range: this[dst_offset + i] = alpha * this[dst_offset + i] + beta *
    // x[src_offset + i]
    virtual void ScaleAddScale(ValueType alpha, const BaseVector<ValueType>& x, ValueType beta,
                               int64_t src_offset, int64_t dst_offset, int64_t size) = 0;
    // this = alpha * this + beta * x + gamma * y
    virtual void ScaleAdd2(ValueType alpha, const BaseVector<ValueType>& x, ValueType beta,
                           const BaseVector<ValueType>& y, ValueType gamma) = 0;
    virtual void Scale(ValueType alpha) = 0;

    // For complex types this vector is conjugated.
    virtual ValueType Dot(const BaseVector<ValueType>& x) const = 0;
    virtual ValueType DotNonConj(const BaseVector<ValueType>& x) const = 0;
    virtual ValueType Norm() const = 0;
    virtual ValueType Reduce() const = 0;
    // Prefix sums of vec into this vector; the result is its last entry.
    virtual ValueType InclusiveSum(const BaseVector<ValueType>& vec) = 0;
    virtual ValueType ExclusiveSum(const BaseVector<ValueType>& vec) = 0;
    virtual ValueType Asum() const = 0;
    // Position of the first entry of largest magnitude; that magnitude in value.
    virtual int64_t Amax(ValueType& value) const = 0;

    // this[i] = this[i] * x[i]
    virtual void PointWiseMult(const BaseVector<ValueType>& x) = 0;
    // this[i] = x[i] * y[i]
    virtual void PointWiseMult(const BaseVector<ValueType>& x, const BaseVector<ValueType>& y) = 0;
    virtual void Power(double power) = 0;

    // values[i] = this[index[i]]
    virtual void GetIndexValues(const BaseVector<int>& index,
                                BaseVector<ValueType>* values) const = 0;
    // this[index[i]] = values[i]
    virtual void SetIndexValues(const BaseVector<int>& index,
                                const BaseVector<ValueType>& values) = 0;
    // this[index[i]] += values[i]
    virtual void AddIndexValues(const BaseVector<int>& index,
                                const BaseVector<ValueType>& values) = 0;
    // Entries start to end - 1 to and from a host array.
    virtual void GetContinuousValues(int64_t start, int64_t end, ValueType* values) const = 0;
    virtual void SetContinuousValues(int64_t start, int64_t end, const ValueType* values) = 0;

    // PMIS step: where values[i] is 0, this[index[i]] becomes 0; elsewhere
    // values[i] takes this[index[i]].
    virtual void RSPMISUpdateCFmap(const BaseVector<int>& index, BaseVector<ValueType>* values) = 0;

    // Aggregate numbering of the entries met through index[start .. end - 1]
    // (integer vectors).
    virtual void ExtractCoarseMapping(int64_t start, int64_t end, const int* index, int nc,
                                      int* size, int* map) const = 0;
    virtual void ExtractCoarseBoundary(int64_t start, int64_t end, const int* index, int nc,
                                       int* size, int* boundary) const = 0;

    virtual void SetRandomUniform(unsigned long long seed, ValueType a, ValueType b) = 0;
    virtual void SetRandomNormal(unsigned long long seed, ValueType mean, ValueType var) = 0;

    // Ascending copy into sorted; perm (may be null) receives the positions
    // the sorted entries came from.
    virtual void Sort(BaseVector<ValueType>* sorted, BaseVector<int>* perm) const = 0;

protected:
    int64_t size_;
    Velquin_Backend_Descriptor local_backend_;
};

// The base of the accelerator backend library's vectors.
template <typename ValueType> class AcceleratorVector : public BaseVector<ValueType>
{
public:
    AcceleratorVector();
    virtual ~AcceleratorVector();

    virtual void CopyFromHost(const HostVector<ValueType>& src) = 0;
    virtual void CopyToHost(HostVector<ValueType>* dst) const = 0;
    virtual void CopyFromHostAsync(const HostVector<ValueType>& src);
    virtual void CopyToHostAsync(HostVector<ValueType>* dst) const;
};

// A new, empty accelerator vector for the descriptor's backend; the caller
// owns it. Ends the program for a backend this build does not support.
template <typename ValueType>
AcceleratorVector<ValueType>*
_velquin_init_base_backend_vector(const Velquin_Backend_Descriptor& backend_descriptor);
} // namespace velquin
