/*
 * Front end of a matrix-free operator that forwards queries and products to a host implementation.
 * The constructor that takes a type creates the one implementation object, and the other methods
 * reach it through stencil_ without a null test. SetGrid gives the operator its extent and Clear
 * sets that back to zero, both on the same object. Apply and ApplyAdd hand over the backend
 * objects of the vectors, not the front-end vectors, so the sides have to agree before the call.
 */
#include "base/local_stencil.hpp"
#include "base/base_stencil.hpp"
#include "base/host/host_stencil_laplace2d.hpp"
#include "base/host/host_vector.hpp"
#include "base/local_vector.hpp"
#include "base/stencil_types.hpp"
#include "utils/def.hpp"
#include "utils/log.hpp"
#include "utils/types.hpp"

#include <complex>

namespace velquin
{
// A stencil cannot exist without a kind, so this constructor only reports the misuse and raises a
// fatal error.
template <typename ValueType>
LocalStencil<ValueType>::LocalStencil()
{
    log_debug(this, "LocalStencil::LocalStencil()");

    this->object_name_ = "";

    LOG_INFO("no default constructor");
    FATAL_ERROR(__FILE__, __LINE__);
}

template <typename ValueType>
LocalStencil<ValueType>::LocalStencil(unsigned int type)
{
    log_debug(this, "LocalStencil::LocalStencil()", type);

    // Checked before type is used as an index into the name table below.
    velquin_assert(type == Laplace2D);

    this->object_name_ = _stencil_type_names[type];

    this->stencil_host_  = new HostStencilLaplace2D<ValueType>(this->local_backend_);
    // Both pointers name the same object. stencil_accel_ stays NULL, which is what makes the side
    // checks in Apply and ApplyAdd accept host vectors only.
    this->stencil_       = this->stencil_host_;
    this->stencil_accel_ = NULL;
}

template <typename ValueType>
LocalStencil<ValueType>::~LocalStencil()
{
    log_debug(this, "LocalStencil::~LocalStencil()");

    // One delete is enough, because stencil_host_ is an alias of stencil_ and not a second object.
    if(this->stencil_ != NULL)
    {
        delete this->stencil_;
    }
}

template <typename ValueType>
void LocalStencil<ValueType>::Info() const
{
    this->stencil_->Info();
}

template <typename ValueType>
int64_t LocalStencil<ValueType>::GetNDim() const
{
    return this->stencil_->GetNDim();
}

template <typename ValueType>
int64_t LocalStencil<ValueType>::GetM() const
{
    return this->stencil_->GetM();
}

template <typename ValueType>
int64_t LocalStencil<ValueType>::GetN() const
{
    return this->stencil_->GetN();
}

template <typename ValueType>
int64_t LocalStencil<ValueType>::GetNnz() const
{
    return this->stencil_->GetNnz();
}

template <typename ValueType>
void LocalStencil<ValueType>::SetGrid(int size)
{
    log_debug(this, "LocalStencil::SetGrid()", size);

    // Zero is a valid size and is the one Clear uses.
    velquin_assert(size >= 0);

    this->stencil_->SetGrid(size);
}

template <typename ValueType>
void LocalStencil<ValueType>::Clear()
{
    log_debug(this, "LocalStencil::Clear()");

    this->stencil_->SetGrid(0);
}

template <typename ValueType>
void LocalStencil<ValueType>::MoveToAccelerator()
{
    LOG_INFO("The function is not implemented (yet)!");
    FATAL_ERROR(__FILE__, __LINE__);
}

template <typename ValueType>
void LocalStencil<ValueType>::MoveToHost()
{
    LOG_INFO("The function is not implemented (yet)!");
    FATAL_ERROR(__FILE__, __LINE__);
}

// A constant answer, not a pointer comparison as in LocalVector, since neither move function can
// change the side.
template <typename ValueType>
bool LocalStencil<ValueType>::is_host_() const
{
    return true;
}

template <typename ValueType>
bool LocalStencil<ValueType>::is_accel_() const
{
    return false;
}

template <typename ValueType>
void LocalStencil<ValueType>::Apply(const LocalVector<ValueType>& in,
                                    LocalVector<ValueType>*       out) const
{
    log_debug(this, "LocalStencil::Apply()", (const void*)&in, out);

    velquin_assert(out != NULL);
    // stencil_ is never NULL after construction while stencil_accel_ is, so the second alternative
    // cannot hold: in and out must both be on the host.
    velquin_assert(((this->stencil_ == this->stencil_host_) && (in.vector_ == in.vector_host_)
                    && (out->vector_ == out->vector_host_))
                   || ((this->stencil_ == this->stencil_accel_) && (in.vector_ == in.vector_accel_)
                       && (out->vector_ == out->vector_accel_)));

    this->stencil_->Apply(*in.vector_, out->vector_);
}

template <typename ValueType>
void LocalStencil<ValueType>::ApplyAdd(const LocalVector<ValueType>& in,
                                       ValueType                     scalar,
                                       LocalVector<ValueType>*       out) const
{
    log_debug(this, "LocalStencil::ApplyAdd()", (const void*)&in, scalar, out);

    velquin_assert(out != NULL);
    velquin_assert(((this->stencil_ == this->stencil_host_) && (in.vector_ == in.vector_host_)
                    && (out->vector_ == out->vector_host_))
                   || ((this->stencil_ == this->stencil_accel_) && (in.vector_ == in.vector_accel_)
                       && (out->vector_ == out->vector_accel_)));

    this->stencil_->ApplyAdd(*in.vector_, scalar, out->vector_);
}

// The member definitions are in this source file, so LocalStencil links only for the types listed
// by this macro.
#define VELQUIN_INSTANTIATE(T) template class LocalStencil<T>;
VELQUIN_FOR_FLOAT_TYPES(VELQUIN_INSTANTIATE)
#undef VELQUIN_INSTANTIATE
} // namespace velquin
