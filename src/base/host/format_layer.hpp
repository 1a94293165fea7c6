// What the storage layers of the DIA, ELL and HYB formats share: the checks
// of every product, and copies of an array between two memory spaces.
//
// A layer is written once over a memory space (HostSpace, TorqSpace) and
// serves a host class and its device twin. Twin is the concrete class: it
// names its vector class (Twin::Vector) and reads a vector's array
// (Twin::data_of), being that vector's friend.
#pragma once

#include "base/backend_manager.hpp"
#include "base/base_matrix.hpp"
#include "base/base_vector.hpp"
#include "utils/def.hpp"
#include "utils/allocate_free.hpp"

#include <cstdint>

namespace velquin
{
// Copies n elements from an array of SrcSpace into one of DstSpace.
template <typename DstSpace, typename SrcSpace, typename T>
void transfer(const Velquin_Backend_Descriptor& backend,
              int64_t                           n,
              const T*                          src,
              T*                                dst,
              bool                              async = false)
{
    if constexpr(DstSpace::is_host && SrcSpace::is_host)
    {
        (void)backend;
        (void)async;
        copy_h2h(n, src, dst);
    }
    else if constexpr(DstSpace::is_host)
    {
        SrcSpace::copy_to_host(backend, n, src, dst, async);
    }
    else if constexpr(SrcSpace::is_host)
    {
        DstSpace::copy_from_host(backend, n, src, dst, async);
    }
    else
    {
        DstSpace::copy(backend, n, src, dst, async);
    }
}

template <typename ValueType, typename Base, typename Space, typename Twin>
class FormatFrame : public Base
{
protected:
    // The value arrays of in and out after the checks of every product.
    void operands_(const BaseVector<ValueType>& in,
                   BaseVector<ValueType>*       out,
                   const ValueType**            x,
                   ValueType**                  y) const
    {
        velquin_assert(in.GetSize() >= 0);
        velquin_assert(out->GetSize() >= 0);
        velquin_assert(in.GetSize() == this->ncol_);
        velquin_assert(out->GetSize() == this->nrow_);

        const typename Twin::Vector* cast_in = dynamic_cast<const typename Twin::Vector*>(&in);
        typename Twin::Vector*       cast_out = dynamic_cast<typename Twin::Vector*>(out);

        velquin_assert(cast_in != NULL);
        velquin_assert(cast_out != NULL);

        _set_omp_backend_threads(this->local_backend_, this->nrow_);

        *x = Twin::data_of(cast_in);
        *y = Twin::data_of(cast_out);
    }

    // Apply of a matrix without entries writes zeros, so that a direct
    // backend call gives the right product as well.
    void zero_product_(const BaseVector<ValueType>& in, BaseVector<ValueType>* out) const
    {
        const ValueType* x = NULL;
        ValueType*       y = NULL;
        this->operands_(in, out, &x, &y);
        Space::fill(this->local_backend_, this->nrow_, y, static_cast<ValueType>(0));
    }
};
} // namespace velquin
