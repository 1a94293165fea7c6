// The matrix-free stencil operator of the front end. It always stays on the
// host.
#pragma once

#include "base/operator.hpp"

#include <cstdint>
#include <string>

namespace velquin
{
template <typename ValueType>
class BaseStencil;
template <typename ValueType>
class HostStencil;
template <typename ValueType>
class AcceleratorStencil;

template <typename ValueType>
class LocalStencil : public Operator<ValueType>
{
public:
    LocalStencil();
    explicit LocalStencil(unsigned int type);
    virtual ~LocalStencil();

    virtual void Info() const;

    int64_t GetNDim() const;
    virtual int64_t GetM() const;
    virtual int64_t GetN() const;
    // Entries per row of the pattern.
    virtual int64_t GetNnz() const;

    void SetGrid(int size);

    // Back to 0 points per side; the stencil itself stays.
    virtual void Clear();

    virtual void MoveToAccelerator();
    virtual void MoveToHost();

    virtual void Apply(const LocalVector<ValueType>& in, LocalVector<ValueType>* out) const;
    virtual void ApplyAdd(const LocalVector<ValueType>& in,
                          ValueType                     scalar,
                          LocalVector<ValueType>*       out) const;

protected:
    virtual bool is_host_() const;
    virtual bool is_accel_() const;

private:
    // The stencil kind's name; the operator base's name stays empty.
    std::string object_name_;

    BaseStencil<ValueType>*        stencil_;
    HostStencil<ValueType>*        stencil_host_;
    AcceleratorStencil<ValueType>* stencil_accel_;
};
} // namespace velquin
