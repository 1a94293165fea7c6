/*
 * Supplies the shared state and defaults of the matrix-free stencil classes: a dimension count, a
 * grid size and a copy of the backend descriptor. A concrete stencil supplies ndim_ itself, the
 * grid size comes in through SetGrid(), and GetM() derives the operator's order from the two. The
 * host and accelerator layers add no behaviour of their own here.
 */
#include "base/base_stencil.hpp"
#include "utils/def.hpp"
#include "utils/log.hpp"
#include "utils/types.hpp"

#include <complex>

namespace velquin
{
template <typename ValueType>
BaseStencil<ValueType>::BaseStencil()
{
    log_debug(this, "BaseStencil::BaseStencil()");

    this->ndim_ = 0;
    this->size_ = 0;
}

template <typename ValueType>
BaseStencil<ValueType>::~BaseStencil()
{
    log_debug(this, "BaseStencil::~BaseStencil()");
}

template <typename ValueType>
int BaseStencil<ValueType>::GetNDim() const
{
    return this->ndim_;
}

template <typename ValueType>
int BaseStencil<ValueType>::GetM() const
{
    // Starts at 1, the neutral factor: with ndim_ 2 and size_ 3 the loop gives 1 * 3 * 3 = 9. A
    // size of 0 with a dimension set gives 0.
    int dim = 1;

    if(this->ndim_ > 0)
    {
        for(int i = 0; i < this->ndim_; ++i)
        {
            dim *= this->size_;
        }
    }

    return dim;
}

template <typename ValueType>
int BaseStencil<ValueType>::GetN() const
{
    return this->GetM();
}

template <typename ValueType>
void BaseStencil<ValueType>::set_backend(const Velquin_Backend_Descriptor& local_backend)
{
    this->local_backend_ = local_backend;
}

template <typename ValueType>
void BaseStencil<ValueType>::SetGrid(int size)
{
    velquin_assert(size >= 0);

    this->size_ = size;
}

template <typename ValueType>
HostStencil<ValueType>::HostStencil()
{
}

template <typename ValueType>
HostStencil<ValueType>::~HostStencil()
{
}

template <typename ValueType>
AcceleratorStencil<ValueType>::AcceleratorStencil()
{
}

template <typename ValueType>
AcceleratorStencil<ValueType>::~AcceleratorStencil()
{
}

template <typename ValueType>
TORQAcceleratorStencil<ValueType>::TORQAcceleratorStencil()
{
}

template <typename ValueType>
TORQAcceleratorStencil<ValueType>::~TORQAcceleratorStencil()
{
}

#define VELQUIN_INSTANTIATE(T)                  \
    template class BaseStencil<T>;              \
    template class HostStencil<T>;              \
    template class AcceleratorStencil<T>;       \
    template class TORQAcceleratorStencil<T>;
// The member bodies live in this source file, so a value type missing from this list fails at link
// time.
VELQUIN_FOR_OPERATOR_TYPES(VELQUIN_INSTANTIATE)
#undef VELQUIN_INSTANTIATE
} // namespace velquin
