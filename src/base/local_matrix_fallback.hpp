// The host fall-back templates of LocalMatrix, shared by the source files
// that implement its operations. Not part of the public interface.
//
// Two dispatches: in place (the matrix itself goes to the host, converts,
// repeats and returns to its format and side) and const (a temporary host
// copy does the work; the matrix is never changed). A variant is told by its
// hooks; fallback_a_ and fallback_b_ are the lambda forms of the same cores.
#pragma once

#include "base/backend_manager.hpp"
#include "base/base_matrix.hpp"
#include "base/base_vector.hpp"
#include "base/local_matrix.hpp"
#include "base/local_vector.hpp"
#include "utils/log.hpp"

#include <tuple>
#include <utility>

namespace velquin
{
namespace dispatch
{
// What an operation does besides calling the backend. A variant derives from
// it and hides the members it changes; the dispatch calls them at fixed points.
struct hooks
{
    // Host format of the fall-back (always with block dimension 1).
    unsigned int fallback = CSR;
    // A matrix without entries returns before any backend call.
    bool empty_guard = true;
    // One host attempt in the matrix's own format before the conversion.
    bool own_format_first = false;
    // Const: a failed host attempt reports the host copy, or this matrix.
    bool copy_info = true;
    // Const: the dispatch warns of the format and the side (else the caller does).
    bool warn = true;
    // Const: the fall-back announces its format conversion.
    bool format_warning = true;

    // In place: the operands follow the matrix to the host; const: the
    // outputs go to the host before the host attempt.
    void to_host() {}
    // The matrix (in place) or its host copy (const) reached the fall-back format.
    template <typename M> void converted(M&) {}
    // In place: after the matrix took its format again; const: the outputs
    // take the matrix's format.
    void back_format() {}
    // The operands or outputs go back to the accelerator.
    void to_accel() {}
};

// Objects (vectors or matrices) that follow the matrix to the host and back.
template <typename... Obj> struct follow : hooks
{
    std::tuple<Obj*...> obj;

    explicit follow(unsigned int format, Obj*... o) : obj(o...) { this->fallback = format; }

    void to_host()
    {
        std::apply([](auto*... o) { (o->MoveToHost(), ...); }, this->obj);
    }
    void to_accel()
    {
        std::apply([](auto*... o) { (o->MoveToAccelerator(), ...); }, this->obj);
    }
};

// Lambda hooks of the adapters below.
template <typename Before, typename AfterFormat, typename AfterSide>
struct lambdas : hooks
{
    Before& before;
    AfterFormat& after_format;
    AfterSide& after_side;

    lambdas(unsigned int format, Before& b, AfterFormat& f, AfterSide& s)
        : before(b), after_format(f), after_side(s)
    {
        this->fallback = format;
    }
    void to_host() { this->before(); }
    void back_format() { this->after_format(); }
    void to_accel() { this->after_side(); }
};

inline hooks in(unsigned int format)
{
    hooks h;
    h.fallback = format;
    return h;
}
} // namespace dispatch

template <typename ValueType>
template <typename Hooks, typename Op>
void LocalMatrix<ValueType>::fallback_inplace_(const char* name, Hooks& hooks, Op op)
{
    const unsigned int fallback = hooks.fallback;

    if(this->is_host_() && (this->GetFormat() == fallback))
    {
        this->failed_(name);
    }

    this->ensure_accelerator_usable_();

    const bool on_accel = this->is_accel_();
    this->MoveToHost();
    hooks.to_host();

    const unsigned int format = this->GetFormat();
    const int blockdim = this->GetBlockDimension();
    bool converted = false;

    if(!(hooks.own_format_first && op(this->matrix_)))
    {
        this->ConvertTo(fallback, 1);
        hooks.converted(*this);
        converted = true;

        if(op(this->matrix_) == false)
        {
            this->failed_(name);
        }
    }

    if(converted && (format != fallback))
    {
        LOG_WARNING("LocalMatrix::" << name << "() is performed in "
                                    << _matrix_format_names[fallback] << " format");
        this->ConvertTo(format, blockdim);
        hooks.back_format();
    }

    if(on_accel)
    {
        LOG_WARNING("LocalMatrix::" << name << "() is performed on the host");
        this->MoveToAccelerator();
        hooks.to_accel();
    }
}

template <typename ValueType>
template <typename Hooks, typename Op>
void LocalMatrix<ValueType>::inplace_(const char* name, Hooks hooks, Op op)
{
    if(hooks.empty_guard && (this->GetNnz() <= 0))
    {
        return;
    }

    if(op(this->matrix_) == false)
    {
        this->fallback_inplace_(name, hooks, op);
    }
}

template <typename ValueType>
template <typename Before, typename Op, typename AfterFormat, typename AfterSide>
void LocalMatrix<ValueType>::fallback_a_(const char* name, unsigned int fallback,
                                         bool retry_own_format, Before before, Op op,
                                         AfterFormat after_format, AfterSide after_side)
{
    dispatch::lambdas<Before, AfterFormat, AfterSide> hooks(fallback, before, after_format,
                                                            after_side);
    hooks.own_format_first = retry_own_format;
    this->fallback_inplace_(name, hooks, op);
}

template <typename ValueType>
template <typename Op>
void LocalMatrix<ValueType>::fallback_a_(const char* name, unsigned int fallback,
                                         bool retry_own_format, Op op)
{
    dispatch::hooks hooks = dispatch::in(fallback);
    hooks.own_format_first = retry_own_format;
    this->fallback_inplace_(name, hooks, op);
}

template <typename ValueType>
template <typename Hooks, typename Op, typename... In>
void LocalMatrix<ValueType>::fallback_const_(const char* name, Hooks& hooks, Op op,
                                             const LocalVector<In>&... in) const
{
    const unsigned int fallback = hooks.fallback;

    if(this->is_host_() && (this->GetFormat() == fallback))
    {
        this->failed_(name);
    }

    this->ensure_accelerator_usable_();

    LocalMatrix<ValueType> mat_host;
    mat_host.ConvertTo(this->GetFormat(), this->GetBlockDimension());
    mat_host.CopyFrom(*this);

    // Inputs are never moved: the host attempt reads copies, destroyed before mat_host.
    std::tuple<LocalVector<In>...> in_host;
    std::apply([&](auto&... h) { (h.CopyFrom(in), ...); }, in_host);

    hooks.to_host();

    auto attempt = [&] {
        return std::apply([&](auto&... h) { return op(mat_host.matrix_, *h.vector_...); },
                          in_host);
    };

    bool converted = false;

    if(!(hooks.own_format_first && attempt()))
    {
        mat_host.ConvertTo(fallback, 1);
        hooks.converted(mat_host);
        converted = true;

        if(attempt() == false)
        {
            if(hooks.copy_info)
            {
                mat_host.failed_(name);
            }
            this->failed_(name);
        }
    }

    if(converted && (this->GetFormat() != fallback))
    {
        if(hooks.warn && hooks.format_warning)
        {
            LOG_WARNING("LocalMatrix::" << name << "() is performed in "
                                        << _matrix_format_names[fallback] << " format");
        }
        hooks.back_format();
    }

    if(this->is_accel_())
    {
        if(hooks.warn)
        {
            LOG_WARNING("LocalMatrix::" << name << "() is performed on the host");
        }
        hooks.to_accel();
    }
}

template <typename ValueType>
template <typename Hooks, typename Op, typename... In>
void LocalMatrix<ValueType>::const_(const char* name, Hooks hooks, Op op,
                                    const LocalVector<In>&... in) const
{
    if(hooks.empty_guard && (this->GetNnz() <= 0))
    {
        return;
    }

    if(op(this->matrix_, *in.vector_...) == false)
    {
        this->fallback_const_(name, hooks, op, in...);
    }
}

template <typename ValueType>
template <typename Before, typename Op, typename AfterFormat, typename AfterSide>
void LocalMatrix<ValueType>::fallback_b_(const char* name, unsigned int fallback, Before before,
                                         Op op, AfterFormat after_format, AfterSide after_side,
                                         bool copy_info, bool warn) const
{
    dispatch::lambdas<Before, AfterFormat, AfterSide> hooks(fallback, before, after_format,
                                                            after_side);
    hooks.copy_info = copy_info;
    hooks.warn      = warn;
    this->fallback_const_(name, hooks, op);
}
} // namespace velquin
