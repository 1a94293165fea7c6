// The front-end vector interface shared by LocalVector and GlobalVector.
#pragma once

#include "base/base_velquin.hpp"

#include <cstdint>
#include <string>

namespace velquin
{
// Declarations are enough because the interface only takes references to these classes. Their
// headers cannot be included here, as a derived class needs the complete definition of Vector
// first.
template <typename ValueType> class LocalVector;
template <typename ValueType> class GlobalVector;

// Every operation that takes another vector comes in a LocalVector and a
// GlobalVector form. Each derived class overrides the forms of its own kind;
// the defaults here report the mismatch of kinds and end the program.
template <typename ValueType> class Vector : public BaseVelquin<ValueType>
{
public:
    Vector();
    // Virtual, so that deleting a derived vector through a Vector pointer runs the derived
    // destructor as well.
    virtual ~Vector();

    virtual void Clear() = 0;
    virtual void MoveToAccelerator() = 0;
    virtual void MoveToHost() = 0;
    // The mismatch defaults call this on the target and on the operands just before the program
    // ends, so an override must work on a const object and must not itself call one of those
    // defaults.
    virtual void Info() const = 0;

    virtual int64_t GetSize() const = 0;
    // Defaults to GetSize, which fits only a vector whose entries are all held locally.
    virtual int64_t GetLocalSize() const;

    virtual bool Check() const = 0;

    virtual void Zeros() = 0;
    virtual void Ones() = 0;
    virtual void SetValues(ValueType val) = 0;
    virtual void SetRandomUniform(unsigned long long seed, ValueType a, ValueType b) = 0;
    virtual void SetRandomNormal(unsigned long long seed, ValueType mean, ValueType var) = 0;

    virtual void ReadFileASCII(const std::string& filename) = 0;
    virtual void WriteFileASCII(const std::string& filename) const = 0;
    virtual void ReadFileBinary(const std::string& filename) = 0;
    virtual void WriteFileBinary(const std::string& filename) const = 0;

    // A derived class that declares any CopyFrom hides the other overloads of that name for calls
    // made on the derived type, unless it adds a using-declaration. Calls through Vector still see
    // them all. The same holds for the other overloaded names below.
    virtual void CopyFrom(const LocalVector<ValueType>& src);
    virtual void CopyFrom(const GlobalVector<ValueType>& src);
    // This copy, the float and double copies and the one with offsets exist only with a
    // LocalVector source.
    virtual void CopyFromAsync(const LocalVector<ValueType>& src);
    virtual void CopyFromFloat(const LocalVector<float>& src);
    virtual void CopyFromDouble(const LocalVector<double>& src);
    virtual void CopyFrom(const LocalVector<ValueType>& src, int64_t src_offset, int64_t dst_offset,
                          int64_t size);

    virtual void CloneFrom(const LocalVector<ValueType>& src);
    virtual void CloneFrom(const GlobalVector<ValueType>& src);

    virtual void AddScale(const LocalVector<ValueType>& x, ValueType alpha);
    virtual void AddScale(const GlobalVector<ValueType>& x, ValueType alpha);
    virtual void ScaleAdd(ValueType alpha, const LocalVector<ValueType>& x);
    virtual void ScaleAdd(ValueType alpha, const GlobalVector<ValueType>& x);
    virtual void ScaleAddScale(ValueType alpha, const LocalVector<ValueType>& x, ValueType beta);
    virtual void ScaleAddScale(ValueType alpha, const GlobalVector<ValueType>& x, ValueType beta);
    // There are no default arguments, so the number of arguments separates the forms: three select
    // the whole-vector one, six the one with offsets and a size.
    virtual void ScaleAddScale(ValueType alpha, const LocalVector<ValueType>& x, ValueType beta,
                               int64_t src_offset, int64_t dst_offset, int64_t size);
    virtual void ScaleAddScale(ValueType alpha, const GlobalVector<ValueType>& x, ValueType beta,
                               int64_t src_offset, int64_t dst_offset, int64_t size);
    // x and y are of the same kind in both forms; no overload takes one of each.
    virtual void ScaleAdd2(ValueType alpha, const LocalVector<ValueType>& x, ValueType beta,
                           const LocalVector<ValueType>& y, ValueType gamma);
    virtual void ScaleAdd2(ValueType alpha, const GlobalVector<ValueType>& x, ValueType beta,
                           const GlobalVector<ValueType>& y, ValueType gamma);

    virtual void Scale(ValueType alpha) = 0;

    virtual ValueType Dot(const LocalVector<ValueType>& x) const;
    virtual ValueType Dot(const GlobalVector<ValueType>& x) const;
    virtual ValueType DotNonConj(const LocalVector<ValueType>& x) const;
    virtual ValueType DotNonConj(const GlobalVector<ValueType>& x) const;

    virtual ValueType Norm() const = 0;
    virtual ValueType Reduce() const = 0;

    // The form without an operand involves no second kind of vector, so it is pure and has no
    // mismatch default.
    virtual ValueType InclusiveSum() = 0;
    virtual ValueType InclusiveSum(const LocalVector<ValueType>& vec);
    virtual ValueType InclusiveSum(const GlobalVector<ValueType>& vec);
    virtual ValueType ExclusiveSum() = 0;
    virtual ValueType ExclusiveSum(const LocalVector<ValueType>& vec);
    virtual ValueType ExclusiveSum(const GlobalVector<ValueType>& vec);

    virtual ValueType Asum() const = 0;
    virtual int64_t Amax(ValueType& value) const = 0;

    virtual void PointWiseMult(const LocalVector<ValueType>& x);
    virtual void PointWiseMult(const GlobalVector<ValueType>& x);
    virtual void PointWiseMult(const LocalVector<ValueType>& x, const LocalVector<ValueType>& y);
    virtual void PointWiseMult(const GlobalVector<ValueType>& x, const GlobalVector<ValueType>& y);

    virtual void Power(double power) = 0;

protected:
    // Being protected, these can be called by a derived class on objects of its own type, but not
    // through a plain Vector reference.
    virtual bool is_host_() const = 0;
    virtual bool is_accel_() const = 0;
};
} // namespace velquin
