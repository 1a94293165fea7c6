// The host five-point Laplace operator on a square grid.
#pragma once

#include "base/base_stencil.hpp"

namespace velquin
{
// Applies the operator without a stored matrix, either overwriting out or adding the scaled result
// to it. With n = size_, both host vectors hold n * n entries, 9 for n = 3; out may be the same
// vector as in.
template <typename ValueType>
class HostStencilLaplace2D : public HostStencil<ValueType>
{
public:
    HostStencilLaplace2D();
    explicit HostStencilLaplace2D(const Velquin_Backend_Descriptor& local_backend);
    virtual ~HostStencilLaplace2D();

    virtual int64_t      GetNnz() const;
    virtual void         Info() const;
    virtual unsigned int GetStencilId() const;

    virtual void Apply(const BaseVector<ValueType>& in, BaseVector<ValueType>* out) const;
    virtual void ApplyAdd(const BaseVector<ValueType>& in,
                          ValueType                    scalar,
                          BaseVector<ValueType>*       out) const;
};
} // namespace velquin
