// Everything that can be applied to a vector.
#pragma once

#include "base/base_velquin.hpp"

#include <cstdint>

namespace velquin
{
template <typename ValueType> class LocalVector;
template <typename ValueType> class GlobalVector;

template <typename ValueType> class Operator : public BaseVelquin<ValueType>
{
public:
    Operator();
    virtual ~Operator();

    virtual int64_t GetM() const = 0;
    virtual int64_t GetN() const = 0;
    virtual int64_t GetNnz() const = 0;

    virtual int64_t GetLocalM() const;
    virtual int64_t GetLocalN() const;
    virtual int64_t GetLocalNnz() const;
    virtual int64_t GetGhostM() const;
    virtual int64_t GetGhostN() const;
    virtual int64_t GetGhostNnz() const;

    virtual void Transpose();

    // Local operators override the LocalVector forms, distributed ones the
    // GlobalVector forms; the defaults refuse the other kind of vector.
    virtual void Apply(const LocalVector<ValueType>& in, LocalVector<ValueType>* out) const;
    virtual void ApplyAdd(const LocalVector<ValueType>& in, ValueType scalar,
                          LocalVector<ValueType>* out) const;
    virtual void Apply(const GlobalVector<ValueType>& in, GlobalVector<ValueType>* out) const;
    virtual void ApplyAdd(const GlobalVector<ValueType>& in, ValueType scalar,
                          GlobalVector<ValueType>* out) const;
};
} // namespace velquin
