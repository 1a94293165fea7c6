#include "torq_vector.hpp"
#include "torq_allocate_free.hpp"
#include "torq_utils.hpp"
#include "velquin_torq.hpp"

#include "base/host/host_vector_kernels.hpp"
#include "utils/def.hpp"
#include "utils/log.hpp"
#include "utils/math_functions.hpp"
#include "utils/types.hpp"

#include <algorithm>
#include <complex>
#include <type_traits>

namespace velquin
{
namespace
{
namespace vk = vector_kernels;

template <typename T>
constexpr bool is_integer_v = std::is_integral<T>::value && !std::is_same<T, bool>::value;

template <typename T> constexpr bool is_bool_v = std::is_same<T, bool>::value;

template <typename T> constexpr const char* type_word()
{
    if constexpr(std::is_same<T, float>::value)
    {
        return "float";
    }
    else if constexpr(std::is_same<T, double>::value)
    {
        return "double";
    }
    else if constexpr(std::is_same<T, std::complex<float>>::value)
    {
        return "complex<float>";
    }
    else if constexpr(std::is_same<T, std::complex<double>>::value)
    {
        return "complex<double>";
    }
    else if constexpr(std::is_same<T, int>::value)
    {
        return "int";
    }
    else if constexpr(std::is_same<T, int64_t>::value)
    {
        return "int64_t";
    }
    else
    {
        return "bool";
    }
}

// The current stream of the vector's platform state.
torqStream_t stream_of(const Velquin_Backend_Descriptor& backend)
{
    return backend.TORQ_stream_current != nullptr
               ? *static_cast<torqStream_t*>(backend.TORQ_stream_current)
               : nullptr;
}

int block_size_of(const Velquin_Backend_Descriptor& backend)
{
    return backend.TORQ_block_size > 0 ? backend.TORQ_block_size : 256;
}

// An element-wise kernel body f(begin, end), launched in blocks over n entries.
template <typename F> struct RangeArgs
{
    const F* f;
    int64_t n;
};

template <typename F> void range_kernel(size_t block_index, unsigned int block_dim, void* args)
{
    const RangeArgs<F>& a = *static_cast<const RangeArgs<F>*>(args);
    const int64_t begin = static_cast<int64_t>(block_index) * block_dim;
    const int64_t end = std::min<int64_t>(begin + block_dim, a.n);
    (*a.f)(begin, end);
}

template <typename F>
void launch_range(const Velquin_Backend_Descriptor& backend, int64_t n, const F& f)
{
    if(n <= 0)
    {
        return;
    }

    const int block = block_size_of(backend);
    RangeArgs<F> args = {&f, n};
    const size_t grid = static_cast<size_t>((n - 1) / block + 1);
    CHECK_TORQ_ERROR(torqLaunchKernel(range_kernel<F>, grid, static_cast<unsigned int>(block),
                                      &args, stream_of(backend)),
                     __FILE__, __LINE__);
}

// A kernel whose result depends on the order of the entries (reductions,
// scans, scatters, sorting, random draws): one block, one thread.
template <typename F> void serial_kernel(size_t, unsigned int, void* args)
{
    (*static_cast<const F*>(args))();
}

template <typename F> void launch_serial(const Velquin_Backend_Descriptor& backend, const F& f)
{
    CHECK_TORQ_ERROR(torqLaunchKernel(serial_kernel<F>, 1, 1,
                                      const_cast<void*>(static_cast<const void*>(&f)),
                                      stream_of(backend)),
                     __FILE__, __LINE__);
}

template <typename T>
void copy_d2d(int64_t n, const T* src, T* dst, bool async, torqStream_t stream)
{
    if(n <= 0)
    {
        return;
    }

    const size_t bytes = static_cast<size_t>(n) * sizeof(T);
    CHECK_TORQ_ERROR(async ? torqMemcpyAsync(dst, src, bytes, torqMemcpyDeviceToDevice, stream)
                           : torqMemcpy(dst, src, bytes, torqMemcpyDeviceToDevice),
                     __FILE__, __LINE__);
}

// Index and map arguments are checked on the device before they are used.
bool indices_in_range(const Velquin_Backend_Descriptor& backend, int64_t n, const int* idx,
                      int64_t bound)
{
    bool in_range = true;
    if(n > 0)
    {
        launch_serial(backend, [&]() { in_range = vk::indices_in_range(n, idx, bound); });
    }
    return in_range;
}
} // namespace

// A value type the device does not compute for: the message, then the
// fatal-error report naming this file.
#define TORQ_VECTOR_UNSUPPORTED(operation)                                                         \
    do                                                                                             \
    {                                                                                              \
        LOG_INFO("TORQAcceleratorVector<ValueType>::" operation "() is not available for "         \
                 << type_word<ValueType>());                                                       \
        FATAL_ERROR(__FILE__, __LINE__);                                                           \
    } while(false)

template <typename ValueType> TORQAcceleratorVector<ValueType>::TORQAcceleratorVector()
{
    this->vec_ = NULL;

    LOG_INFO("no default constructor");
    FATAL_ERROR(__FILE__, __LINE__);
}

template <typename ValueType>
TORQAcceleratorVector<ValueType>::TORQAcceleratorVector(
    const Velquin_Backend_Descriptor& local_backend)
{
    log_debug(this, "TORQAcceleratorVector::TORQAcceleratorVector()",
              "constructor with local_backend");

    this->vec_ = NULL;
    this->set_backend(local_backend);
}

template <typename ValueType> TORQAcceleratorVector<ValueType>::~TORQAcceleratorVector()
{
    log_debug(this, "TORQAcceleratorVector::~TORQAcceleratorVector()", "destructor");

    this->Clear();
}

template <typename ValueType> void TORQAcceleratorVector<ValueType>::Info() const
{
    LOG_INFO("TORQAcceleratorVector<ValueType>, device " << this->local_backend_.TORQ_dev);
}

template <typename ValueType> void TORQAcceleratorVector<ValueType>::Allocate(int64_t n)
{
    velquin_assert(n >= 0);

    this->Clear();

    if(n > 0)
    {
        allocate_torq(n, &this->vec_);
        set_to_value_torq(block_size_of(this->local_backend_), n, this->vec_,
                          static_cast<ValueType>(0), false, stream_of(this->local_backend_));
        this->size_ = n;
    }
}

template <typename ValueType>
void TORQAcceleratorVector<ValueType>::SetDataPtr(ValueType** ptr, int64_t size)
{
    velquin_assert(size >= 0);

    this->Clear();

    if(size > 0)
    {
        velquin_assert(*ptr != NULL);

        this->vec_ = *ptr;
        this->size_ = size;
    }
    else if(ptr != NULL)
    {
        // an adopted array without entries is released at once
        free_torq(ptr);
    }
}

template <typename ValueType> void TORQAcceleratorVector<ValueType>::LeaveDataPtr(ValueType** ptr)
{
    velquin_assert(this->size_ >= 0);

    *ptr = this->vec_;
    this->vec_ = NULL;
    this->size_ = 0;
}

template <typename ValueType> void TORQAcceleratorVector<ValueType>::Clear()
{
    if(this->size_ > 0)
    {
        free_torq(&this->vec_);
        this->size_ = 0;
    }
}

template <typename ValueType> void TORQAcceleratorVector<ValueType>::Zeros()
{
    this->SetValues(static_cast<ValueType>(0));
}

template <typename ValueType> void TORQAcceleratorVector<ValueType>::Ones()
{
    this->SetValues(static_cast<ValueType>(1));
}

template <typename ValueType> void TORQAcceleratorVector<ValueType>::SetValues(ValueType val)
{
    set_to_value_torq(block_size_of(this->local_backend_), this->size_, this->vec_, val, false,
                      stream_of(this->local_backend_));
}

template <typename ValueType>
void TORQAcceleratorVector<ValueType>::Permute(const BaseVector<int>& permutation)
{
    const TORQAcceleratorVector<int>* cast_perm =
        dynamic_cast<const TORQAcceleratorVector<int>*>(&permutation);

    velquin_assert(cast_perm != NULL);
    velquin_assert(this->size_ == cast_perm->size_);
    velquin_assert(
        indices_in_range(this->local_backend_, cast_perm->size_, cast_perm->vec_, this->size_));

    if(this->size_ == 0)
    {
        return;
    }

    ValueType* tmp = NULL;
    allocate_torq(this->size_, &tmp);
    copy_d2d(this->size_, this->vec_, tmp, false, nullptr);

    ValueType* const v = this->vec_;
    const int* const p = cast_perm->vec_;
    launch_range(this->local_backend_, this->size_,
                 [=](int64_t begin, int64_t end) { vk::permute(begin, end, v, tmp, p); });

    free_torq(&tmp);
}

template <typename ValueType>
void TORQAcceleratorVector<ValueType>::PermuteBackward(const BaseVector<int>& permutation)
{
    const TORQAcceleratorVector<int>* cast_perm =
        dynamic_cast<const TORQAcceleratorVector<int>*>(&permutation);

    velquin_assert(cast_perm != NULL);
    velquin_assert(this->size_ == cast_perm->size_);
    velquin_assert(
        indices_in_range(this->local_backend_, cast_perm->size_, cast_perm->vec_, this->size_));

    if(this->size_ == 0)
    {
        return;
    }

    ValueType* tmp = NULL;
    allocate_torq(this->size_, &tmp);
    copy_d2d(this->size_, this->vec_, tmp, false, nullptr);

    ValueType* const v = this->vec_;
    const int* const p = cast_perm->vec_;
    launch_range(this->local_backend_, this->size_,
                 [=](int64_t begin, int64_t end) { vk::permute_backward(begin, end, v, tmp, p); });

    free_torq(&tmp);
}

template <typename ValueType>
void TORQAcceleratorVector<ValueType>::copy_from_(const BaseVector<ValueType>& vec, bool async)
{
    if(this == &vec)
    {
        return;
    }

    const TORQAcceleratorVector<ValueType>* cast_vec =
        dynamic_cast<const TORQAcceleratorVector<ValueType>*>(&vec);

    if(cast_vec != NULL)
    {
        if(this->size_ == 0)
        {
            this->Allocate(cast_vec->size_);
        }

        velquin_assert(cast_vec->size_ == this->size_);

        copy_d2d(this->size_, cast_vec->vec_, this->vec_, async, stream_of(this->local_backend_));
        return;
    }

    const HostVector<ValueType>* cast_host = dynamic_cast<const HostVector<ValueType>*>(&vec);

    if(cast_host != NULL)
    {
        this->copy_from_host_(*cast_host, async);
        return;
    }

    LOG_INFO("Error unsupported TORQ vector type");
    this->Info();
    vec.Info();
    FATAL_ERROR(__FILE__, __LINE__);
}

template <typename ValueType>
void TORQAcceleratorVector<ValueType>::copy_to_(BaseVector<ValueType>* vec, bool async) const
{
    if(vec == this)
    {
        return;
    }

    TORQAcceleratorVector<ValueType>* cast_vec =
        dynamic_cast<TORQAcceleratorVector<ValueType>*>(vec);

    if(cast_vec != NULL)
    {
        cast_vec->copy_from_(*this, async);
        return;
    }

    HostVector<ValueType>* cast_host = dynamic_cast<HostVector<ValueType>*>(vec);

    if(cast_host != NULL)
    {
        this->copy_to_host_(cast_host, async);
        return;
    }

    LOG_INFO("Error unsupported TORQ vector type");
    this->Info();
    vec->Info();
    FATAL_ERROR(__FILE__, __LINE__);
}

template <typename ValueType>
void TORQAcceleratorVector<ValueType>::copy_from_host_(const HostVector<ValueType>& src, bool async)
{
    // an empty vector takes the source's size
    if(this->size_ == 0)
    {
        this->Allocate(src.size_);
    }

    velquin_assert(src.size_ == this->size_);

    copy_h2d(this->size_, src.vec_, this->vec_, async, stream_of(this->local_backend_));
}

template <typename ValueType>
void TORQAcceleratorVector<ValueType>::copy_to_host_(HostVector<ValueType>* dst, bool async) const
{
    velquin_assert(dst != NULL);

    // an empty host vector takes this vector's size
    if(dst->size_ == 0)
    {
        dst->Allocate(this->size_);
    }

    velquin_assert(dst->size_ == this->size_);

    copy_d2h(this->size_, this->vec_, dst->vec_, async, stream_of(this->local_backend_));
}

template <typename ValueType>
void TORQAcceleratorVector<ValueType>::CopyFromHost(const HostVector<ValueType>& src)
{
    this->copy_from_host_(src, false);
}

template <typename ValueType>
void TORQAcceleratorVector<ValueType>::CopyToHost(HostVector<ValueType>* dst) const
{
    this->copy_to_host_(dst, false);
}

template <typename ValueType>
void TORQAcceleratorVector<ValueType>::CopyFromHostAsync(const HostVector<ValueType>& src)
{
    this->copy_from_host_(src, true);
}

template <typename ValueType>
void TORQAcceleratorVector<ValueType>::CopyToHostAsync(HostVector<ValueType>* dst) const
{
    this->copy_to_host_(dst, true);
}

template <typename ValueType>
void TORQAcceleratorVector<ValueType>::CopyFrom(const BaseVector<ValueType>& vec)
{
    this->copy_from_(vec, false);
}

template <typename ValueType>
void TORQAcceleratorVector<ValueType>::CopyFromAsync(const BaseVector<ValueType>& vec)
{
    this->copy_from_(vec, true);
}

template <typename ValueType>
void TORQAcceleratorVector<ValueType>::CopyTo(BaseVector<ValueType>* vec) const
{
    this->copy_to_(vec, false);
}

template <typename ValueType>
void TORQAcceleratorVector<ValueType>::CopyToAsync(BaseVector<ValueType>* vec) const
{
    this->copy_to_(vec, true);
}

template <typename ValueType>
void TORQAcceleratorVector<ValueType>::CopyFromFloat(const BaseVector<float>& vec)
{
    if constexpr(std::is_same<ValueType, double>::value)
    {
        const TORQAcceleratorVector<float>* cast_vec =
            dynamic_cast<const TORQAcceleratorVector<float>*>(&vec);

        if(cast_vec == NULL)
        {
            LOG_INFO("No cross backend casting");
            FATAL_ERROR(__FILE__, __LINE__);
        }

        if(this->size_ == 0)
        {
            this->Allocate(cast_vec->size_);
        }

        velquin_assert(cast_vec->size_ == this->size_);

        double* const v = this->vec_;
        const float* const x = cast_vec->vec_;
        launch_range(this->local_backend_, this->size_,
                     [=](int64_t begin, int64_t end) { vk::convert(begin, end, v, x); });
    }
    else
    {
        (void)vec;
        LOG_INFO("Mixed precision for non-complex to complex casting is not allowed");
        FATAL_ERROR(__FILE__, __LINE__);
    }
}

template <typename ValueType>
void TORQAcceleratorVector<ValueType>::CopyFromDouble(const BaseVector<double>& vec)
{
    if constexpr(std::is_same<ValueType, float>::value)
    {
        const TORQAcceleratorVector<double>* cast_vec =
            dynamic_cast<const TORQAcceleratorVector<double>*>(&vec);

        if(cast_vec == NULL)
        {
            LOG_INFO("No cross backend casting");
            FATAL_ERROR(__FILE__, __LINE__);
        }

        if(this->size_ == 0)
        {
            this->Allocate(cast_vec->size_);
        }

        velquin_assert(cast_vec->size_ == this->size_);

        float* const v = this->vec_;
        const double* const x = cast_vec->vec_;
        launch_range(this->local_backend_, this->size_,
                     [=](int64_t begin, int64_t end) { vk::convert(begin, end, v, x); });
    }
    else
    {
        (void)vec;
        LOG_INFO("Mixed precision for non-complex to complex casting is not allowed");
        FATAL_ERROR(__FILE__, __LINE__);
    }
}

template <typename ValueType>
void TORQAcceleratorVector<ValueType>::CopyFrom(const BaseVector<ValueType>& src,
                                                int64_t src_offset, int64_t dst_offset,
                                                int64_t size)
{
    const TORQAcceleratorVector<ValueType>* cast_src =
        dynamic_cast<const TORQAcceleratorVector<ValueType>*>(&src);

    velquin_assert(cast_src != NULL);
    velquin_assert(&src != this);
    velquin_assert(this->size_ > 0);
    velquin_assert(cast_src->size_ > 0);
    velquin_assert(size > 0);
    velquin_assert(src_offset + size <= cast_src->size_);
    velquin_assert(dst_offset + size <= this->size_);
    velquin_assert(src_offset >= 0);
    velquin_assert(dst_offset >= 0);

    copy_d2d(size, cast_src->vec_ + src_offset, this->vec_ + dst_offset, false,
             stream_of(this->local_backend_));
}

template <typename ValueType>
void TORQAcceleratorVector<ValueType>::CopyFromPermute(const BaseVector<ValueType>& src,
                                                       const BaseVector<int>& permutation)
{
    velquin_assert(this != &src);

    const TORQAcceleratorVector<ValueType>* cast_vec =
        dynamic_cast<const TORQAcceleratorVector<ValueType>*>(&src);
    const TORQAcceleratorVector<int>* cast_perm =
        dynamic_cast<const TORQAcceleratorVector<int>*>(&permutation);

    velquin_assert(cast_perm != NULL);
    velquin_assert(cast_vec != NULL);
    velquin_assert(cast_vec->size_ == this->size_);
    velquin_assert(cast_perm->size_ == this->size_);
    velquin_assert(
        indices_in_range(this->local_backend_, cast_perm->size_, cast_perm->vec_, this->size_));

    ValueType* const v = this->vec_;
    const ValueType* const x = cast_vec->vec_;
    const int* const p = cast_perm->vec_;
    launch_range(this->local_backend_, this->size_,
                 [=](int64_t begin, int64_t end) { vk::permute(begin, end, v, x, p); });
}

template <typename ValueType>
void TORQAcceleratorVector<ValueType>::CopyFromPermuteBackward(const BaseVector<ValueType>& src,
                                                               const BaseVector<int>& permutation)
{
    velquin_assert(this != &src);

    const TORQAcceleratorVector<ValueType>* cast_vec =
        dynamic_cast<const TORQAcceleratorVector<ValueType>*>(&src);
    const TORQAcceleratorVector<int>* cast_perm =
        dynamic_cast<const TORQAcceleratorVector<int>*>(&permutation);

    velquin_assert(cast_perm != NULL);
    velquin_assert(cast_vec != NULL);
    velquin_assert(cast_vec->size_ == this->size_);
    velquin_assert(cast_perm->size_ == this->size_);
    velquin_assert(
        indices_in_range(this->local_backend_, cast_perm->size_, cast_perm->vec_, this->size_));

    ValueType* const v = this->vec_;
    const ValueType* const x = cast_vec->vec_;
    const int* const p = cast_perm->vec_;
    launch_range(this->local_backend_, this->size_,
                 [=](int64_t begin, int64_t end) { vk::permute_backward(begin, end, v, x, p); });
}

template <typename ValueType>
void TORQAcceleratorVector<ValueType>::CopyFromData(const ValueType* data)
{
    copy_d2d(this->size_, data, this->vec_, false, stream_of(this->local_backend_));
}

template <typename ValueType>
void TORQAcceleratorVector<ValueType>::CopyToData(ValueType* data) const
{
    copy_d2d(this->size_, this->vec_, data, false, stream_of(this->local_backend_));
}

template <typename ValueType>
void TORQAcceleratorVector<ValueType>::CopyFromHostData(const ValueType* data)
{
    copy_h2d(this->size_, data, this->vec_, false, stream_of(this->local_backend_));
}

template <typename ValueType>
void TORQAcceleratorVector<ValueType>::CopyToHostData(ValueType* data) const
{
    copy_d2h(this->size_, this->vec_, data, false, stream_of(this->local_backend_));
}

template <typename ValueType>
void TORQAcceleratorVector<ValueType>::AddScale(const BaseVector<ValueType>& x, ValueType alpha)
{
    const TORQAcceleratorVector<ValueType>* cast_x =
        dynamic_cast<const TORQAcceleratorVector<ValueType>*>(&x);

    velquin_assert(cast_x != NULL);
    velquin_assert(this->size_ == cast_x->size_);

    ValueType* const v = this->vec_;
    const ValueType* const xv = cast_x->vec_;
    launch_range(this->local_backend_, this->size_,
                 [=](int64_t begin, int64_t end) { vk::add_scale(begin, end, v, xv, alpha); });
}

template <typename ValueType>
void TORQAcceleratorVector<ValueType>::ScaleAdd(ValueType alpha, const BaseVector<ValueType>& x)
{
    const TORQAcceleratorVector<ValueType>* cast_x =
        dynamic_cast<const TORQAcceleratorVector<ValueType>*>(&x);

    velquin_assert(cast_x != NULL);
    velquin_assert(this->size_ == cast_x->size_);

    ValueType* const v = this->vec_;
    const ValueType* const xv = cast_x->vec_;
    launch_range(this->local_backend_, this->size_,
                 [=](int64_t begin, int64_t end) { vk::scale_add(begin, end, v, xv, alpha); });
}

template <typename ValueType>
void TORQAcceleratorVector<ValueType>::ScaleAddScale(ValueType alpha,
                                                     const BaseVector<ValueType>& x, ValueType beta)
{
    const TORQAcceleratorVector<ValueType>* cast_x =
        dynamic_cast<const TORQAcceleratorVector<ValueType>*>(&x);

    velquin_assert(cast_x != NULL);
    velquin_assert(this->size_ == cast_x->size_);

    ValueType* const v = this->vec_;
    const ValueType* const xv = cast_x->vec_;
    launch_range(this->local_backend_, this->size_,
                 [=](int64_t begin, int64_t end)
                 { vk::scale_add_scale(begin, end, v, xv, alpha, beta); });
}

template <typename ValueType>
void TORQAcceleratorVector<ValueType>::ScaleAddScale(ValueType alpha,
                                                     const BaseVector<ValueType>& x, ValueType beta,
                                                     int64_t src_offset, int64_t dst_offset,
                                                     int64_t size)
{
    const TORQAcceleratorVector<ValueType>* cast_x =
        dynamic_cast<const TORQAcceleratorVector<ValueType>*>(&x);

    velquin_assert(cast_x != NULL);
    velquin_assert(this->size_ > 0);
    velquin_assert(cast_x->size_ > 0);
    velquin_assert(size > 0);
    velquin_assert(src_offset + size <= cast_x->size_);
    velquin_assert(dst_offset + size <= this->size_);
    velquin_assert(src_offset >= 0);
    velquin_assert(dst_offset >= 0);

    // x may be this vector: one pass in increasing order, as on the host
    ValueType* const v = this->vec_ + dst_offset;
    const ValueType* const xv = cast_x->vec_ + src_offset;
    launch_serial(this->local_backend_,
                  [=]() { vk::scale_add_scale(int64_t(0), size, v, xv, alpha, beta); });
}

template <typename ValueType>
void TORQAcceleratorVector<ValueType>::ScaleAdd2(ValueType alpha, const BaseVector<ValueType>& x,
                                                 ValueType beta, const BaseVector<ValueType>& y,
                                                 ValueType gamma)
{
    const TORQAcceleratorVector<ValueType>* cast_x =
        dynamic_cast<const TORQAcceleratorVector<ValueType>*>(&x);
    const TORQAcceleratorVector<ValueType>* cast_y =
        dynamic_cast<const TORQAcceleratorVector<ValueType>*>(&y);

    velquin_assert(cast_x != NULL);
    velquin_assert(cast_y != NULL);
    velquin_assert(this->size_ == cast_x->size_);
    velquin_assert(this->size_ == cast_y->size_);

    ValueType* const v = this->vec_;
    const ValueType* const xv = cast_x->vec_;
    const ValueType* const yv = cast_y->vec_;
    launch_range(this->local_backend_, this->size_,
                 [=](int64_t begin, int64_t end)
                 { vk::scale_add2(begin, end, v, xv, yv, alpha, beta, gamma); });
}

template <typename ValueType> void TORQAcceleratorVector<ValueType>::Scale(ValueType alpha)
{
    if constexpr(is_integer_v<ValueType> || is_bool_v<ValueType>)
    {
        (void)alpha;
        TORQ_VECTOR_UNSUPPORTED("Scale");
    }
    else
    {
        ValueType* const v = this->vec_;
        launch_range(this->local_backend_, this->size_,
                     [=](int64_t begin, int64_t end) { vk::scale(begin, end, v, alpha); });
    }
}

template <typename ValueType>
ValueType TORQAcceleratorVector<ValueType>::Dot(const BaseVector<ValueType>& x) const
{
    if constexpr(is_integer_v<ValueType>)
    {
        (void)x;
        TORQ_VECTOR_UNSUPPORTED("Dot");
    }
    else
    {
        const TORQAcceleratorVector<ValueType>* cast_x =
            dynamic_cast<const TORQAcceleratorVector<ValueType>*>(&x);

        velquin_assert(cast_x != NULL);
        velquin_assert(this->size_ == cast_x->size_);

        ValueType result = ValueType(0);
        launch_serial(this->local_backend_,
                      [&]() { result = vk::dot(this->size_, this->vec_, cast_x->vec_); });
        return result;
    }
}

template <typename ValueType>
ValueType TORQAcceleratorVector<ValueType>::DotNonConj(const BaseVector<ValueType>& x) const
{
    if constexpr(is_integer_v<ValueType>)
    {
        (void)x;
        TORQ_VECTOR_UNSUPPORTED("DotNonConj");
    }
    else if constexpr(vk::is_complex<ValueType>::value)
    {
        const TORQAcceleratorVector<ValueType>* cast_x =
            dynamic_cast<const TORQAcceleratorVector<ValueType>*>(&x);

        velquin_assert(cast_x != NULL);
        velquin_assert(this->size_ == cast_x->size_);

        ValueType result = ValueType(0);
        launch_serial(this->local_backend_,
                      [&]() { result = vk::dot_nonconj(this->size_, this->vec_, cast_x->vec_); });
        return result;
    }
    else
    {
        return this->Dot(x);
    }
}

template <typename ValueType> ValueType TORQAcceleratorVector<ValueType>::Norm() const
{
    if constexpr(std::is_integral<ValueType>::value)
    {
        TORQ_VECTOR_UNSUPPORTED("Norm");
    }
    else
    {
        ValueType result = ValueType(0);
        launch_serial(this->local_backend_, [&]() { result = vk::norm(this->size_, this->vec_); });
        return result;
    }
}

template <typename ValueType> ValueType TORQAcceleratorVector<ValueType>::Reduce() const
{
    ValueType result = ValueType(0);
    if(this->size_ > 0)
    {
        launch_serial(this->local_backend_,
                      [&]() { result = vk::reduce(this->size_, this->vec_); });
    }
    return result;
}

template <typename ValueType>
ValueType TORQAcceleratorVector<ValueType>::InclusiveSum(const BaseVector<ValueType>& vec)
{
    const TORQAcceleratorVector<ValueType>* cast_vec =
        dynamic_cast<const TORQAcceleratorVector<ValueType>*>(&vec);

    velquin_assert(cast_vec != NULL);
    velquin_assert(this->size_ == cast_vec->size_);

    ValueType result = ValueType(0);
    if(this->size_ > 0)
    {
        launch_serial(this->local_backend_, [&]()
                      { result = vk::inclusive_sum(this->size_, this->vec_, cast_vec->vec_); });
    }
    return result;
}

template <typename ValueType>
ValueType TORQAcceleratorVector<ValueType>::ExclusiveSum(const BaseVector<ValueType>& vec)
{
    const TORQAcceleratorVector<ValueType>* cast_vec =
        dynamic_cast<const TORQAcceleratorVector<ValueType>*>(&vec);

    velquin_assert(cast_vec != NULL);
    velquin_assert(this->size_ == cast_vec->size_);

    ValueType result = ValueType(0);
    if(this->size_ > 0)
    {
        launch_serial(this->local_backend_, [&]()
                      { result = vk::exclusive_sum(this->size_, this->vec_, cast_vec->vec_); });
    }
    return result;
}

template <typename ValueType> ValueType TORQAcceleratorVector<ValueType>::Asum() const
{
    if constexpr(std::is_integral<ValueType>::value)
    {
        TORQ_VECTOR_UNSUPPORTED("Asum");
    }
    else
    {
        ValueType result = ValueType(0);
        launch_serial(this->local_backend_, [&]() { result = vk::asum(this->size_, this->vec_); });
        return result;
    }
}

template <typename ValueType> int64_t TORQAcceleratorVector<ValueType>::Amax(ValueType& value) const
{
    if constexpr(std::is_integral<ValueType>::value)
    {
        (void)value;
        TORQ_VECTOR_UNSUPPORTED("Amax");
    }
    else
    {
        int64_t index = 0;
        ValueType m = ValueType(0);
        launch_serial(this->local_backend_,
                      [&]() { index = vk::amax(this->size_, this->vec_, m); });
        value = m;
        return index;
    }
}

template <typename ValueType>
void TORQAcceleratorVector<ValueType>::PointWiseMult(const BaseVector<ValueType>& x)
{
    if constexpr(is_bool_v<ValueType>)
    {
        (void)x;
        TORQ_VECTOR_UNSUPPORTED("PointWiseMult");
    }
    else
    {
        const TORQAcceleratorVector<ValueType>* cast_x =
            dynamic_cast<const TORQAcceleratorVector<ValueType>*>(&x);

        velquin_assert(cast_x != NULL);
        velquin_assert(this->size_ == cast_x->size_);

        ValueType* const v = this->vec_;
        const ValueType* const xv = cast_x->vec_;
        launch_range(this->local_backend_, this->size_,
                     [=](int64_t begin, int64_t end) { vk::pointwise_mult(begin, end, v, xv); });
    }
}

template <typename ValueType>
void TORQAcceleratorVector<ValueType>::PointWiseMult(const BaseVector<ValueType>& x,
                                                     const BaseVector<ValueType>& y)
{
    if constexpr(is_bool_v<ValueType>)
    {
        (void)x;
        (void)y;
        TORQ_VECTOR_UNSUPPORTED("PointWiseMult");
    }
    else
    {
        const TORQAcceleratorVector<ValueType>* cast_x =
            dynamic_cast<const TORQAcceleratorVector<ValueType>*>(&x);
        const TORQAcceleratorVector<ValueType>* cast_y =
            dynamic_cast<const TORQAcceleratorVector<ValueType>*>(&y);

        velquin_assert(cast_x != NULL);
        velquin_assert(cast_y != NULL);
        velquin_assert(this->size_ == cast_x->size_);
        velquin_assert(this->size_ == cast_y->size_);

        ValueType* const v = this->vec_;
        const ValueType* const xv = cast_x->vec_;
        const ValueType* const yv = cast_y->vec_;
        launch_range(this->local_backend_, this->size_,
                     [=](int64_t begin, int64_t end)
                     { vk::pointwise_mult2(begin, end, v, xv, yv); });
    }
}

template <typename ValueType> void TORQAcceleratorVector<ValueType>::Power(double power)
{
    // An empty vector is left alone for every value type.
    if(this->size_ == 0)
    {
        return;
    }

    if constexpr(vk::is_complex<ValueType>::value || std::is_same<ValueType, int>::value)
    {
        (void)power;
        TORQ_VECTOR_UNSUPPORTED("Power");
    }
    else
    {
        ValueType* const v = this->vec_;
        launch_range(this->local_backend_, this->size_,
                     [=](int64_t begin, int64_t end) { vk::power(begin, end, v, power); });
    }
}

template <typename ValueType>
void TORQAcceleratorVector<ValueType>::GetIndexValues(const BaseVector<int>& index,
                                                      BaseVector<ValueType>* values) const
{
    velquin_assert(values != NULL);

    const TORQAcceleratorVector<int>* cast_idx =
        dynamic_cast<const TORQAcceleratorVector<int>*>(&index);
    TORQAcceleratorVector<ValueType>* cast_vec =
        dynamic_cast<TORQAcceleratorVector<ValueType>*>(values);

    velquin_assert(cast_idx != NULL);
    velquin_assert(cast_vec != NULL);
    velquin_assert(cast_vec->size_ == cast_idx->size_);
    velquin_assert(
        indices_in_range(this->local_backend_, cast_idx->size_, cast_idx->vec_, this->size_));

    ValueType* const out = cast_vec->vec_;
    const ValueType* const v = this->vec_;
    const int* const idx = cast_idx->vec_;
    launch_range(this->local_backend_, cast_idx->size_,
                 [=](int64_t begin, int64_t end) { vk::gather(begin, end, out, v, idx); });
}

template <typename ValueType>
void TORQAcceleratorVector<ValueType>::SetIndexValues(const BaseVector<int>& index,
                                                      const BaseVector<ValueType>& values)
{
    const TORQAcceleratorVector<int>* cast_idx =
        dynamic_cast<const TORQAcceleratorVector<int>*>(&index);
    const TORQAcceleratorVector<ValueType>* cast_vec =
        dynamic_cast<const TORQAcceleratorVector<ValueType>*>(&values);

    velquin_assert(cast_idx != NULL);
    velquin_assert(cast_vec != NULL);
    velquin_assert(cast_vec->size_ == cast_idx->size_);
    velquin_assert(
        indices_in_range(this->local_backend_, cast_idx->size_, cast_idx->vec_, this->size_));

    if(cast_idx->size_ > 0)
    {
        launch_serial(
            this->local_backend_,
            [&]() { vk::scatter(cast_idx->size_, this->vec_, cast_idx->vec_, cast_vec->vec_); });
    }
}

template <typename ValueType>
void TORQAcceleratorVector<ValueType>::AddIndexValues(const BaseVector<int>& index,
                                                      const BaseVector<ValueType>& values)
{
    const TORQAcceleratorVector<int>* cast_idx =
        dynamic_cast<const TORQAcceleratorVector<int>*>(&index);
    const TORQAcceleratorVector<ValueType>* cast_vec =
        dynamic_cast<const TORQAcceleratorVector<ValueType>*>(&values);

    velquin_assert(cast_idx != NULL);
    velquin_assert(cast_vec != NULL);
    velquin_assert(cast_vec->size_ == cast_idx->size_);
    velquin_assert(
        indices_in_range(this->local_backend_, cast_idx->size_, cast_idx->vec_, this->size_));

    if(cast_idx->size_ > 0)
    {
        launch_serial(
            this->local_backend_, [&]()
            { vk::scatter_add(cast_idx->size_, this->vec_, cast_idx->vec_, cast_vec->vec_); });
    }
}

template <typename ValueType>
void TORQAcceleratorVector<ValueType>::GetContinuousValues(int64_t start, int64_t end,
                                                           ValueType* values) const
{
    velquin_assert(start >= 0);
    velquin_assert(end >= start);
    velquin_assert(end <= this->size_);

    copy_d2h(end - start, this->vec_ + start, values, false, stream_of(this->local_backend_));
}

template <typename ValueType>
void TORQAcceleratorVector<ValueType>::SetContinuousValues(int64_t start, int64_t end,
                                                           const ValueType* values)
{
    velquin_assert(start >= 0);
    velquin_assert(end >= start);
    velquin_assert(end <= this->size_);

    copy_h2d(end - start, values, this->vec_ + start, false, stream_of(this->local_backend_));
}

template <typename ValueType>
void TORQAcceleratorVector<ValueType>::RSPMISUpdateCFmap(const BaseVector<int>& index,
                                                         BaseVector<ValueType>* values)
{
    velquin_assert(values != NULL);

    const TORQAcceleratorVector<int>* cast_idx =
        dynamic_cast<const TORQAcceleratorVector<int>*>(&index);
    TORQAcceleratorVector<ValueType>* cast_vec =
        dynamic_cast<TORQAcceleratorVector<ValueType>*>(values);

    velquin_assert(cast_idx != NULL);
    velquin_assert(cast_vec != NULL);
    velquin_assert(cast_vec->size_ == cast_idx->size_);
    velquin_assert(
        indices_in_range(this->local_backend_, cast_idx->size_, cast_idx->vec_, this->size_));

    if(cast_idx->size_ > 0)
    {
        launch_serial(this->local_backend_,
                      [&]() {
                          vk::rspmis_update_cf_map(cast_idx->size_, this->vec_, cast_idx->vec_,
                                                   cast_vec->vec_);
                      });
    }
}

// The coarse extractions read host arrays: the front end runs them on a
// host copy of the vector.
template <typename ValueType>
void TORQAcceleratorVector<ValueType>::ExtractCoarseMapping(int64_t, int64_t, const int*, int, int*,
                                                            int*) const
{
    TORQ_VECTOR_UNSUPPORTED("ExtractCoarseMapping");
}

template <typename ValueType>
void TORQAcceleratorVector<ValueType>::ExtractCoarseBoundary(int64_t, int64_t, const int*, int,
                                                             int*, int*) const
{
    TORQ_VECTOR_UNSUPPORTED("ExtractCoarseBoundary");
}

template <typename ValueType>
void TORQAcceleratorVector<ValueType>::SetRandomUniform(unsigned long long seed, ValueType a,
                                                        ValueType b)
{
    if constexpr(std::is_integral<ValueType>::value)
    {
        (void)seed;
        (void)a;
        (void)b;
        TORQ_VECTOR_UNSUPPORTED("SetRandomUniform");
    }
    else
    {
        velquin_assert(a <= b);

        // the host generator, so that a seed gives the same values on both backends
        vk::seed_generator(seed);

        if(this->size_ > 0)
        {
            launch_serial(this->local_backend_,
                          [&]() { vk::random_uniform(this->size_, this->vec_, a, b); });
        }
    }
}

template <typename ValueType>
void TORQAcceleratorVector<ValueType>::SetRandomNormal(unsigned long long seed, ValueType mean,
                                                       ValueType var)
{
    if constexpr(std::is_integral<ValueType>::value)
    {
        (void)seed;
        (void)mean;
        (void)var;
        TORQ_VECTOR_UNSUPPORTED("SetRandomNormal");
    }
    else
    {
        vk::seed_generator(seed);

        if(this->size_ > 0)
        {
            launch_serial(this->local_backend_,
                          [&]() { vk::random_normal(this->size_, this->vec_, mean, var); });
        }
    }
}

template <typename ValueType>
void TORQAcceleratorVector<ValueType>::Sort(BaseVector<ValueType>* sorted,
                                            BaseVector<int>* perm) const
{
    if constexpr(vk::is_complex<ValueType>::value)
    {
        (void)sorted;
        (void)perm;
        TORQ_VECTOR_UNSUPPORTED("Sort");
    }
    else
    {
        if(this->size_ == 0)
        {
            return;
        }

        velquin_assert(sorted != NULL);

        TORQAcceleratorVector<ValueType>* cast_sort =
            dynamic_cast<TORQAcceleratorVector<ValueType>*>(sorted);
        TORQAcceleratorVector<int>* cast_perm = NULL;

        velquin_assert(cast_sort != NULL);

        if(perm != NULL)
        {
            cast_perm = dynamic_cast<TORQAcceleratorVector<int>*>(perm);
        }

        velquin_assert(cast_sort->size_ >= this->size_);
        // the output must not be the input
        velquin_assert(cast_sort != this);

        if(cast_perm != NULL)
        {
            velquin_assert(cast_perm->size_ >= this->size_);

            launch_serial(this->local_backend_,
                          [&]() {
                              vk::sort_with_permutation(this->size_, this->vec_, cast_sort->vec_,
                                                        cast_perm->vec_);
                          });
        }
        else
        {
            copy_d2d(this->size_, this->vec_, cast_sort->vec_, false,
                     stream_of(this->local_backend_));
            launch_serial(this->local_backend_, [&]() { vk::sort(this->size_, cast_sort->vec_); });
        }
    }
}

#undef TORQ_VECTOR_UNSUPPORTED

template <typename ValueType>
AcceleratorVector<ValueType>*
_velquin_init_base_torq_vector(const Velquin_Backend_Descriptor& backend_descriptor)
{
    log_debug(0, "_velquin_init_base_torq_vector()");

    const int backend = backend_descriptor.backend;
    velquin_assert(backend == TORQ);

    return new TORQAcceleratorVector<ValueType>(backend_descriptor);
}

#define VELQUIN_INSTANTIATE_TORQ_VECTOR(T)                                                         \
    template class TORQAcceleratorVector<T>;                                                       \
    template AcceleratorVector<T>* _velquin_init_base_torq_vector<T>(                              \
        const Velquin_Backend_Descriptor&);

VELQUIN_FOR_ALL_TYPES(VELQUIN_INSTANTIATE_TORQ_VECTOR)

#undef VELQUIN_INSTANTIATE_TORQ_VECTOR
} // namespace velquin
