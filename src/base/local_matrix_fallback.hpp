// The host fall-back templates of LocalMatrix, shared by the source files
// that implement its operations. Not part of the public interface.
#pragma once

#include "base/backend_manager.hpp"
#include "base/base_matrix.hpp"
#include "base/local_matrix.hpp"
#include "utils/log.hpp"

namespace velquin
{
// Template A: the matrix itself goes to the host, is repeated in the fall-back
// format (after its own format when retry_own_format) and returns to its format
// and side.
template <typename ValueType>
template <typename Before, typename Op, typename AfterFormat, typename AfterSide>
void LocalMatrix<ValueType>::fallback_a_(const char* name, unsigned int fallback,
                                         bool retry_own_format, Before before, Op op,
                                         AfterFormat after_format, AfterSide after_side)
{
    if(this->is_host_() && (this->GetFormat() == fallback))
    {
        this->failed_(name);
    }

    this->ensure_accelerator_usable_();

    const bool on_accel = this->is_accel_();
    this->MoveToHost();
    before();

    const unsigned int format = this->GetFormat();
    const int blockdim = this->GetBlockDimension();
    bool converted = false;

    if(!(retry_own_format && op(this->matrix_)))
    {
        this->ConvertTo(fallback, 1);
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
        after_format();
    }

    if(on_accel)
    {
        LOG_WARNING("LocalMatrix::" << name << "() is performed on the host");
        this->MoveToAccelerator();
        after_side();
    }
}

template <typename ValueType>
template <typename Op>
void LocalMatrix<ValueType>::fallback_a_(const char* name, unsigned int fallback,
                                         bool retry_own_format, Op op)
{
    this->fallback_a_(name, fallback, retry_own_format, [] {}, op, [] {}, [] {});
}

// Template B: a temporary host copy in the fall-back format does the work;
// this matrix is never changed.
template <typename ValueType>
template <typename Before, typename Op, typename AfterFormat, typename AfterSide>
void LocalMatrix<ValueType>::fallback_b_(const char* name, unsigned int fallback, Before before,
                                         Op op, AfterFormat after_format, AfterSide after_side,
                                         bool copy_info) const
{
    if(this->is_host_() && (this->GetFormat() == fallback))
    {
        this->failed_(name);
    }

    this->ensure_accelerator_usable_();

    LocalMatrix<ValueType> mat_host;
    mat_host.ConvertTo(this->GetFormat(), this->GetBlockDimension());
    mat_host.CopyFrom(*this);

    before();
    mat_host.ConvertTo(fallback, 1);

    if(op(mat_host.matrix_) == false)
    {
        if(copy_info)
        {
            mat_host.failed_(name);
        }
        this->failed_(name);
    }

    if(this->GetFormat() != fallback)
    {
        LOG_WARNING("LocalMatrix::" << name << "() is performed in "
                                    << _matrix_format_names[fallback] << " format");
        after_format();
    }

    if(this->is_accel_())
    {
        LOG_WARNING("LocalMatrix::" << name << "() is performed on the host");
        after_side();
    }
}
} // namespace velquin
