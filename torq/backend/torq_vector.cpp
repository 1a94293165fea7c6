/*
 * Implements the accelerator vector as a thin front over the contiguous-vector layer. The
 * arithmetic, random and sort methods choose at compile time between a refusal that ends the
 * program and the layer's kernel, named with a trailing underscore. Copies work at run time
 * instead: copy_from_ and copy_to_ find out what kind of vector the other operand is, then hand
 * over to a device copy or to one of the two host transfer helpers, with a flag carrying the
 * synchronous or asynchronous choice. The transfers use the stream that the object's own
 * descriptor marks as current. A factory and explicit instantiations at the end make the class
 * available to the rest of the library.
 */
#include "torq_vector.hpp"
#include "torq_space.hpp"
#include "velquin_torq.hpp"

#include "base/host/host_vector_kernels.hpp"
#include "utils/def.hpp"
#include "utils/log.hpp"
#include "utils/math_functions.hpp"
#include "utils/types.hpp"

#include <complex>
#include <type_traits>

namespace velquin
{
namespace
{
// std::is_integral counts bool as an integer, so bool is taken out here. Methods testing only this
// trait, such as Dot, refuse int but let bool through to the kernel.
template <typename T>
constexpr bool is_integer_v = std::is_integral<T>::value && !std::is_same<T, bool>::value;

template <typename T> constexpr bool is_bool_v = std::is_same<T, bool>::value;

// Gives the type's name for the refusal message. The last branch catches whatever was not tested
// before it, so a newly instantiated type needs its own branch or it is reported as bool.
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
    // The pointer gets a defined value even though the next statements end the program.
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

    // Set before anything else can look at it: the destructor calls Clear() even on a vector that
    // was never allocated, and TorqSpace::allocate expects a null pointer.
    this->vec_ = NULL;
    this->set_backend(local_backend);
}

template <typename ValueType> TORQAcceleratorVector<ValueType>::~TORQAcceleratorVector()
{
    log_debug(this, "TORQAcceleratorVector::~TORQAcceleratorVector()", "destructor");

    // During destruction a virtual call goes no further down than this class, so a subclass's own
    // Clear() would not run from here.
    this->Clear();
}

template <typename ValueType> void TORQAcceleratorVector<ValueType>::Info() const
{
    LOG_INFO("TORQAcceleratorVector<ValueType>, device " << this->local_backend_.TORQ_dev);
}

template <typename ValueType>
void TORQAcceleratorVector<ValueType>::copy_from_(const BaseVector<ValueType>& vec, bool async)
{
    // Copying onto itself is a no-op. Otherwise copy_from_twin_ gets the first try, and a true
    // result means the copy is done; only then is a host source considered.
    if(this == &vec || this->copy_from_twin_(vec, async))
    {
        return;
    }

    const HostVector<ValueType>* cast_host = dynamic_cast<const HostVector<ValueType>*>(&vec);

    if(cast_host != NULL)
    {
        this->copy_from_host_(*cast_host, async);
        return;
    }

    // Neither kind of vector matched. Both operands describe themselves before the program ends,
    // so the log shows which pairing was asked for.
    LOG_INFO("Error unsupported TORQ vector type");
    this->Info();
    vec.Info();
    FATAL_ERROR(__FILE__, __LINE__);
}

// Mirror of copy_from_. The method is const because only the target changes.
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
        // The copy is turned round and run by the target, so device-to-device copies follow a
        // single path, and it is the target's copy_from_ that handles its own storage.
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

// Fills this vector from host memory. For example, with size_ 0 and a source of 5 entries it
// allocates 5 and copies 5; with size_ 3 the same source fails the assertion below, since a vector
// that already has entries is not resized.
template <typename ValueType>
void TORQAcceleratorVector<ValueType>::copy_from_host_(const HostVector<ValueType>& src, bool async)
{
    // an empty vector takes the source's size
    if(this->size_ == 0)
    {
        this->Allocate(src.size_);
    }

    velquin_assert(src.size_ == this->size_);

    // The size is read after the possible allocation above. With async set the call may return
    // before the transfer is finished, so the source must stay alive and unchanged until the
    // current stream has been synchronized.
    TorqSpace::copy_from_host(this->local_backend_, this->size_, src.vec_, this->vec_, async);
}

// Counterpart of copy_from_host_ with the same size rule, applied to the host side: an empty
// target is allocated, a non-empty one must already match.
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

    // With async set, the host entries must not be read until the current stream has been
    // synchronized.
    TorqSpace::copy_to_host(this->local_backend_, this->size_, this->vec_, dst->vec_, async);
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

// Differs from CopyFromHost only in the flag. Nothing here waits for the transfer; that is left to
// the caller, for example through velquin_torq_sync().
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

template <typename ValueType> void TORQAcceleratorVector<ValueType>::Scale(ValueType alpha)
{
    // Because the test is if constexpr, scale_ is not instantiated for the refused types. A plain
    // if would make the explicit instantiation below compile the kernel for them too.
    if constexpr(is_integer_v<ValueType> || is_bool_v<ValueType>)
    {
        (void)alpha;
        TORQ_VECTOR_UNSUPPORTED("Scale");
    }
    else
    {
        this->scale_(alpha);
    }
}

template <typename ValueType>
ValueType TORQAcceleratorVector<ValueType>::Dot(const BaseVector<ValueType>& x) const
{
    // Refuses integers but not bool, which goes on to dot_. The refused branch has no return value
    // because the report ends the program.
    if constexpr(is_integer_v<ValueType>)
    {
        (void)x;
        TORQ_VECTOR_UNSUPPORTED("Dot");
    }
    else
    {
        return this->dot_(x);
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
    else
    {
        return this->dot_nonconj_(x);
    }
}

template <typename ValueType> ValueType TORQAcceleratorVector<ValueType>::Norm() const
{
    // Uses std::is_integral directly, so unlike Dot this refuses bool as well.
    if constexpr(std::is_integral<ValueType>::value)
    {
        TORQ_VECTOR_UNSUPPORTED("Norm");
    }
    else
    {
        return this->norm_();
    }
}

template <typename ValueType> ValueType TORQAcceleratorVector<ValueType>::Asum() const
{
    if constexpr(std::is_integral<ValueType>::value)
    {
        TORQ_VECTOR_UNSUPPORTED("Asum");
    }
    else
    {
        return this->asum_();
    }
}

template <typename ValueType> int64_t TORQAcceleratorVector<ValueType>::Amax(ValueType& value) const
{
    // When the type is refused, value is never written.
    if constexpr(std::is_integral<ValueType>::value)
    {
        (void)value;
        TORQ_VECTOR_UNSUPPORTED("Amax");
    }
    else
    {
        return this->amax_(value);
    }
}

template <typename ValueType>
void TORQAcceleratorVector<ValueType>::PointWiseMult(const BaseVector<ValueType>& x)
{
    // Only bool is refused here; integer vectors, used for example as index data, can be
    // multiplied entry by entry.
    if constexpr(is_bool_v<ValueType>)
    {
        (void)x;
        TORQ_VECTOR_UNSUPPORTED("PointWiseMult");
    }
    else
    {
        this->pointwise_mult_(x);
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
        this->pointwise_mult_(x, y);
    }
}

template <typename ValueType> void TORQAcceleratorVector<ValueType>::Power(double power)
{
    // An empty vector is left alone for every value type.
    if(this->size_ == 0)
    {
        return;
    }

    // The test names int alone rather than using is_integer_v, so int64_t and bool are not refused
    // and reach power_.
    if constexpr(vector_kernels::is_complex<ValueType>::value || std::is_same<ValueType, int>::value)
    {
        (void)power;
        TORQ_VECTOR_UNSUPPORTED("Power");
    }
    else
    {
        this->power_(power);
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

// Refused for every value type, so there is no compile-time branch and the parameters stay
// unnamed.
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
    // Real and complex types pass. The seed is handed on unchanged, and no generator state is kept
    // in this method.
    if constexpr(std::is_integral<ValueType>::value)
    {
        (void)seed;
        (void)a;
        (void)b;
        TORQ_VECTOR_UNSUPPORTED("SetRandomUniform");
    }
    else
    {
        this->random_uniform_(seed, a, b);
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
        // var is passed on as given; whether it acts as a variance or a deviation is decided in
        // random_normal_.
        this->random_normal_(seed, mean, var);
    }
}

template <typename ValueType>
void TORQAcceleratorVector<ValueType>::Sort(BaseVector<ValueType>* sorted,
                                            BaseVector<int>* perm) const
{
    // Complex numbers have no natural order to sort by, so they are refused; integers and bool are
    // accepted.
    if constexpr(vector_kernels::is_complex<ValueType>::value)
    {
        (void)sorted;
        (void)perm;
        TORQ_VECTOR_UNSUPPORTED("Sort");
    }
    else
    {
        this->sort_(sorted, perm);
    }
}

#undef TORQ_VECTOR_UNSUPPORTED

template <typename ValueType>
AcceleratorVector<ValueType>*
_velquin_init_base_torq_vector(const Velquin_Backend_Descriptor& backend_descriptor)
{
    log_debug(0, "_velquin_init_base_torq_vector()");

    const int backend = backend_descriptor.backend;
    // The descriptor must already name this backend, since the object built below works on device
    // memory whatever the field says.
    velquin_assert(backend == TORQ);

    // Ownership passes to the caller, who must delete the object; nothing here keeps a reference
    // to it.
    return new TORQAcceleratorVector<ValueType>(backend_descriptor);
}

// The member definitions are in this source file, so other sources can link only against the types
// instantiated here. Instantiating the whole class compiles every member for each type, including
// those that merely refuse it.
#define VELQUIN_INSTANTIATE_TORQ_VECTOR(T)                                                         \
    template class TORQAcceleratorVector<T>;                                                       \
    template AcceleratorVector<T>* _velquin_init_base_torq_vector<T>(                              \
        const Velquin_Backend_Descriptor&);

VELQUIN_FOR_ALL_TYPES(VELQUIN_INSTANTIATE_TORQ_VECTOR)

#undef VELQUIN_INSTANTIATE_TORQ_VECTOR
} // namespace velquin
