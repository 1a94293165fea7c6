#include "base/host/host_stencil_laplace2d.hpp"
#include "base/backend_manager.hpp"
#include "base/host/host_vector.hpp"
#include "base/stencil_types.hpp"
#include "utils/allocate_free.hpp"
#include "utils/def.hpp"
#include "utils/log.hpp"
#include "utils/types.hpp"

#include <complex>

namespace velquin
{
namespace
{
// How a computed point value v reaches out[k].
template <typename ValueType>
struct store_value
{
    void operator()(ValueType* out, int k, const ValueType& v) const
    {
        out[k] = v;
    }
};

template <typename ValueType>
struct add_scaled_value
{
    ValueType scalar;

    void operator()(ValueType* out, int k, const ValueType& v) const
    {
        out[k] = v * scalar + out[k];
    }
};

// The five-point operator on an n x n grid, point k = i * n + j. Every point
// sums its present terms in the order k - n, k - 1, k, k + 1, k + n. The
// points are visited in four sweeps (interior, first and last row, first and
// last column, corners) so that no inner loop tests for the boundary. in and
// out must be different arrays.
template <typename ValueType, typename Store>
void laplace2d(int n, const ValueType* in, ValueType* out, Store store)
{
    const ValueType four = static_cast<ValueType>(4);

    if(n == 1)
    {
        // a single point has no neighbours
        store(out, 0, four * in[0]);
        return;
    }

    // interior
    for(int i = 1; i < n - 1; ++i)
    {
        for(int j = 1; j < n - 1; ++j)
        {
            const int k = i * n + j;
            store(out, k, -in[k - n] - in[k - 1] + four * in[k] - in[k + 1] - in[k + n]);
        }
    }

    // first and last row, without the corners
    for(int j = 1; j < n - 1; ++j)
    {
        const int k0 = j;
        store(out, k0, -in[k0 - 1] + four * in[k0] - in[k0 + 1] - in[k0 + n]);

        const int k1 = (n - 1) * n + j;
        store(out, k1, -in[k1 - n] - in[k1 - 1] + four * in[k1] - in[k1 + 1]);
    }

    // first and last column, without the corners
    for(int i = 1; i < n - 1; ++i)
    {
        const int k0 = i * n;
        store(out, k0, -in[k0 - n] + four * in[k0] - in[k0 + 1] - in[k0 + n]);

        const int k1 = i * n + n - 1;
        store(out, k1, -in[k1 - n] - in[k1 - 1] + four * in[k1] - in[k1 + n]);
    }

    // corners
    {
        const int k = 0;
        store(out, k, four * in[k] - in[k + 1] - in[k + n]);
    }
    {
        const int k = n - 1;
        store(out, k, -in[k - 1] + four * in[k] - in[k + n]);
    }
    {
        const int k = (n - 1) * n;
        store(out, k, -in[k - n] + four * in[k] - in[k + 1]);
    }
    {
        const int k = n * n - 1;
        store(out, k, -in[k - n] - in[k - 1] + four * in[k]);
    }
}

// The sweeps read neighbours of points they have already written, so a
// product in place works from a copy of the input; distinct vectors keep
// the path that allocates nothing.
template <typename ValueType, typename Store>
void laplace2d_checked(int n, int64_t size, const ValueType* in, ValueType* out, Store store)
{
    if(in != out)
    {
        laplace2d(n, in, out, store);
        return;
    }

    ValueType* copy = NULL;
    allocate_host(size, &copy);
    copy_h2h(size, in, copy);

    laplace2d(n, copy, out, store);

    free_host(&copy);
}
} // namespace

template <typename ValueType>
HostStencilLaplace2D<ValueType>::HostStencilLaplace2D()
{
    LOG_INFO("no default constructor");
    FATAL_ERROR(__FILE__, __LINE__);
}

template <typename ValueType>
HostStencilLaplace2D<ValueType>::HostStencilLaplace2D(
    const Velquin_Backend_Descriptor& local_backend)
{
    log_debug(this, "HostStencilLaplace2D::HostStencilLaplace2D()", "constructor with local_backend");

    this->set_backend(local_backend);

    this->ndim_ = 2;
}

template <typename ValueType>
HostStencilLaplace2D<ValueType>::~HostStencilLaplace2D()
{
    log_debug(this, "HostStencilLaplace2D::~HostStencilLaplace2D()", "destructor");
}

template <typename ValueType>
int64_t HostStencilLaplace2D<ValueType>::GetNnz() const
{
    return 5;
}

template <typename ValueType>
unsigned int HostStencilLaplace2D<ValueType>::GetStencilId() const
{
    return Laplace2D;
}

template <typename ValueType>
void HostStencilLaplace2D<ValueType>::Info() const
{
    LOG_INFO("Stencil 2D Laplace (Host) size=" << this->size_ << " dim=" << this->GetNDim());
}

template <typename ValueType>
void HostStencilLaplace2D<ValueType>::Apply(const BaseVector<ValueType>& in,
                                            BaseVector<ValueType>*       out) const
{
    if(this->ndim_ <= 0 || this->size_ <= 0)
    {
        return;
    }

    velquin_assert(in.GetSize() >= 0);
    velquin_assert(out->GetSize() >= 0);

    const int nrow = this->GetM();

    velquin_assert(in.GetSize() == nrow);
    velquin_assert(out->GetSize() == nrow);
    velquin_assert(out->GetSize() == in.GetSize());

    const HostVector<ValueType>* cast_in  = dynamic_cast<const HostVector<ValueType>*>(&in);
    HostVector<ValueType>*       cast_out = dynamic_cast<HostVector<ValueType>*>(out);

    velquin_assert(cast_in != NULL);
    velquin_assert(cast_out != NULL);

    _set_omp_backend_threads(this->local_backend_, nrow);

    laplace2d_checked(
        this->size_, in.GetSize(), cast_in->vec_, cast_out->vec_, store_value<ValueType>());
}

template <typename ValueType>
void HostStencilLaplace2D<ValueType>::ApplyAdd(const BaseVector<ValueType>& in,
                                               ValueType                    scalar,
                                               BaseVector<ValueType>*       out) const
{
    if(this->ndim_ <= 0 || this->size_ <= 0)
    {
        return;
    }

    velquin_assert(in.GetSize() >= 0);
    velquin_assert(out->GetSize() >= 0);

    const int nrow = this->GetM();

    velquin_assert(in.GetSize() == nrow);
    velquin_assert(out->GetSize() == nrow);
    velquin_assert(out->GetSize() == in.GetSize());

    const HostVector<ValueType>* cast_in  = dynamic_cast<const HostVector<ValueType>*>(&in);
    HostVector<ValueType>*       cast_out = dynamic_cast<HostVector<ValueType>*>(out);

    velquin_assert(cast_in != NULL);
    velquin_assert(cast_out != NULL);

    _set_omp_backend_threads(this->local_backend_, nrow);

    laplace2d_checked(this->size_,
                      in.GetSize(),
                      cast_in->vec_,
                      cast_out->vec_,
                      add_scaled_value<ValueType>{scalar});
}

#define VELQUIN_INSTANTIATE(T) template class HostStencilLaplace2D<T>;
VELQUIN_FOR_FLOAT_TYPES(VELQUIN_INSTANTIATE)
#undef VELQUIN_INSTANTIATE
} // namespace velquin
