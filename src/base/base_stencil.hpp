// The backend interface of matrix-free stencil operators and its bases.
#pragma once

#include "base/backend_manager.hpp"

#include <cstdint>

namespace velquin
{
template <typename ValueType>
class BaseVector;

template <typename ValueType>
class BaseStencil
{
public:
    BaseStencil();
    virtual ~BaseStencil();

    // Entries per row of the pattern, not a total.
    virtual int64_t      GetNnz() const       = 0;
    virtual void         Info() const         = 0;
    virtual unsigned int GetStencilId() const = 0;

    virtual void set_backend(const Velquin_Backend_Descriptor& local_backend);
    virtual void SetGrid(int size);

    virtual void Apply(const BaseVector<ValueType>& in, BaseVector<ValueType>* out) const = 0;
    virtual void ApplyAdd(const BaseVector<ValueType>& in,
                          ValueType                    scalar,
                          BaseVector<ValueType>*       out) const = 0;

    // size_ to the power ndim_ (1 while no dimension is set); the operator is square.
    int GetM() const;
    int GetN() const;
    int GetNDim() const;

protected:
    int ndim_;
    int size_;

    Velquin_Backend_Descriptor local_backend_;
};

template <typename ValueType>
class HostStencil : public BaseStencil<ValueType>
{
public:
    HostStencil();
    virtual ~HostStencil();
};

template <typename ValueType>
class AcceleratorStencil : public BaseStencil<ValueType>
{
public:
    AcceleratorStencil();
    virtual ~AcceleratorStencil();

    virtual void CopyFromHost(const HostStencil<ValueType>& src) = 0;
    virtual void CopyToHost(HostStencil<ValueType>* dst) const   = 0;
};

// Reserved for the accelerator backend library; no stencil of it exists.
template <typename ValueType>
class TORQAcceleratorStencil : public AcceleratorStencil<ValueType>
{
public:
    TORQAcceleratorStencil();
    virtual ~TORQAcceleratorStencil();
};
} // namespace velquin
