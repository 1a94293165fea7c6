// The distributed vector: this process's entries as one interior local
// vector, over a layout that it refers to and does not own.
#pragma once

#include "base/local_vector.hpp"
#include "base/vector.hpp"

#include <cstdint>
#include <string>

namespace velquin
{
// A forward declaration is enough, because this header only takes the layout by reference; the
// source file includes the full type.
class ParallelManager;

template <typename ValueType> class GlobalMatrix;

// Code that changes the interior must keep its length equal to the layout's local row or column
// count, because the global size is derived from that match. The layout pointer and object name
// are not declared here but reached through the base class.
template <typename ValueType> class GlobalVector : public Vector<ValueType>
{
public:
    // Refused: a distributed vector needs a layout.
    GlobalVector();
    // Explicit, so a layout is never silently converted into an empty vector.
    explicit GlobalVector(const ParallelManager& pm);
    virtual ~GlobalVector();

    virtual void MoveToAccelerator();
    virtual void MoveToHost();

    virtual void Info() const;
    virtual bool Check() const;

    // Global entry count, or 0 when the interior's length fits neither local count of the layout.
    virtual int64_t GetSize() const;
    virtual int64_t GetLocalSize() const;

    LocalVector<ValueType>& GetInterior();
    const LocalVector<ValueType>& GetInterior() const;

    void SetParallelManager(const ParallelManager& pm);

    // size is the global size; the interior takes the layout's local count.
    virtual void Allocate(std::string name, int64_t size);
    // ptr and the pointer it refers to must both be non-null, and size is the global size.
    // Existing entries are cleared first.
    void SetDataPtr(ValueType** ptr, std::string name, int64_t size);
    // The pointer behind ptr must be null on entry, and the vector must have at least one local
    // entry.
    void LeaveDataPtr(ValueType** ptr);

    virtual void Clear();

    // Local indices.
    ValueType& operator[](int64_t i);
    const ValueType& operator[](int64_t i) const;

    virtual void Zeros();
    virtual void Ones();
    virtual void SetValues(ValueType val);
    virtual void SetRandomUniform(unsigned long long seed, ValueType a, ValueType b);
    virtual void SetRandomNormal(unsigned long long seed, ValueType mean, ValueType var);

    // For reading and writing, filename is the head file. Each process makes the call and handles
    // only its own rank's file.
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

    // Overloads for distributed arguments. The using lines above are needed because declaring the
    // same names here would otherwise hide the base class overloads.
    virtual void CopyFrom(const GlobalVector<ValueType>& src);
    virtual void CloneFrom(const GlobalVector<ValueType>& src);

    virtual void AddScale(const GlobalVector<ValueType>& x, ValueType alpha);
    virtual void ScaleAdd(ValueType alpha, const GlobalVector<ValueType>& x);
    virtual void ScaleAddScale(ValueType alpha, const GlobalVector<ValueType>& x, ValueType beta);
    virtual void ScaleAdd2(ValueType alpha, const GlobalVector<ValueType>& x, ValueType beta,
                           const GlobalVector<ValueType>& y, ValueType gamma);
    virtual void Scale(ValueType alpha);

    // Reductions cover this process's entries only.
    virtual ValueType Dot(const GlobalVector<ValueType>& x) const;
    virtual ValueType DotNonConj(const GlobalVector<ValueType>& x) const;
    // Square root of Dot with itself, so it follows any change made to Dot.
    virtual ValueType Norm() const;
    virtual ValueType Reduce() const;
    virtual ValueType InclusiveSum();
    virtual ValueType InclusiveSum(const GlobalVector<ValueType>& vec);
    virtual ValueType ExclusiveSum();
    virtual ValueType ExclusiveSum(const GlobalVector<ValueType>& vec);
    virtual ValueType Asum() const;
    virtual int64_t Amax(ValueType& value) const;

    virtual void PointWiseMult(const GlobalVector<ValueType>& x);
    virtual void PointWiseMult(const GlobalVector<ValueType>& x, const GlobalVector<ValueType>& y);
    virtual void Power(double power);

    // Transfers between distributed levels do nothing.
    void Restriction(const GlobalVector<ValueType>& vec_fine, const LocalVector<int>& map);
    void Prolongation(const GlobalVector<ValueType>& vec_coarse, const LocalVector<int>& map);

protected:
    // Both placement queries ask the interior, which is the only part that holds entries.
    virtual bool is_host_() const;
    virtual bool is_accel_() const;

private:
    LocalVector<ValueType> vector_interior_;

    // The local count that the layout gives a global size; -1 when neither.
    int64_t LocalSizeOf_(int64_t size) const;

    // The member pointer selects the text or binary writer of the interior; everything else is
    // common to both formats.
    void WriteFile_(const std::string& filename,
                    void (LocalVector<ValueType>::*write)(const std::string&) const) const;
    // Replaces the interior and the object name only after the entries have been read and their
    // count accepted.
    void ReadFile_(const std::string& filename,
                   void (LocalVector<ValueType>::*read)(const std::string&));

    // Gives every GlobalMatrix instantiation direct access to the interior and the private
    // helpers, so changes to them can affect that class too.
    template <typename T> friend class GlobalMatrix;
};
} // namespace velquin
