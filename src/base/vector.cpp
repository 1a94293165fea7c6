/*
 * Ends the program with a report when an operation is called on a vector whose class does not
 * override the form for that kind of operand. The static type of the argument picks the
 * LocalVector or GlobalVector overload and the dynamic type of the object picks the override; a
 * pair without an override lands in a default here, which passes its signature text, its line and
 * the vectors to one shared helper. Only the constructor, the destructor and GetLocalSize do
 * anything else. The helper calls Info on the operands, so both concrete vector classes must be
 * complete here, hence their headers.
 */
#include "base/vector.hpp"
#include "base/global_vector.hpp"
#include "base/local_vector.hpp"
#include "utils/def.hpp"
#include "utils/log.hpp"
#include "utils/types.hpp"

namespace velquin
{
namespace
{
// The common end of every mismatch default: the form's text, the verdict, the
// descriptions of this vector and of each operand in parameter order (on every
// rank; Info prints on rank 0 only), then the fatal report at the default's line.
template <typename... Vectors>
[[noreturn]] void mismatched_types(const char* text, int line, const Vectors&... vectors)
{
    // Everything worth knowing has to be logged before the fatal report, because control does not
    // come back from it. The vectors arrive by const reference: Vector is abstract and cannot be
    // copied, and Info has to dispatch to the real object behind *this.
    LOG_INFO(text);
    LOG_INFO("Mismatched types:");
    (vectors.Info(), ...);
    // This must not return, since coming back from a [[noreturn]] function is undefined behaviour.
    // __FILE__ can be expanded here because the callers are all in this source file, but the line
    // has to come from the caller, or every mismatch would report this same line.
    FATAL_ERROR(__FILE__, line);
}
} // namespace

// The derived part does not exist yet while this body runs, so pure methods such as Info or Clear
// must not be called from here.
template <typename ValueType> Vector<ValueType>::Vector()
{
    log_debug(this, "Vector::Vector()");
    // The member comes from a base class that depends on ValueType, so without this-> the compiler
    // would not look for the name there.
    this->object_name_ = "";
}

// The derived part is already destroyed when this body runs and Clear is pure at this level, so a
// derived class has to release its own storage in its own destructor.
template <typename ValueType> Vector<ValueType>::~Vector()
{
    log_debug(this, "Vector::~Vector()");
}

// GetSize is virtual, so the answer is that of the derived class: if it says 1000, this says 1000.
// A class whose GetSize counts more than the entries held locally has to override this method too.
template <typename ValueType> int64_t Vector<ValueType>::GetLocalSize() const
{
    return this->GetSize();
}

// Reached, for example, through a Vector<double>& when the argument is a LocalVector<double> and
// the object's class has no override of this form. Nothing is copied before the program ends.
template <typename ValueType> void Vector<ValueType>::CopyFrom(const LocalVector<ValueType>& src)
{
    mismatched_types("Vector<ValueType>::CopyFrom(const LocalVector<ValueType>& src)", __LINE__,
                     *this, src);
}

template <typename ValueType> void Vector<ValueType>::CopyFrom(const GlobalVector<ValueType>& src)
{
    mismatched_types("Vector<ValueType>::CopyFrom(const GlobalVector<ValueType>& src)", __LINE__,
                     *this, src);
}

template <typename ValueType>
void Vector<ValueType>::CopyFromAsync(const LocalVector<ValueType>& src)
{
    mismatched_types("Vector<ValueType>::CopyFromAsync(const LocalVector<ValueType>& src)",
                     __LINE__, *this, src);
}

// The operand type is fixed and does not follow ValueType. On a Vector<double> the helper's pack
// becomes Vector<double> and LocalVector<float>, which works because each operand is deduced
// separately.
template <typename ValueType> void Vector<ValueType>::CopyFromFloat(const LocalVector<float>& src)
{
    mismatched_types("Vector<ValueType>::CopyFromFloat(const LocalVector<float>& src)", __LINE__,
                     *this, src);
}

template <typename ValueType> void Vector<ValueType>::CopyFromDouble(const LocalVector<double>& src)
{
    mismatched_types("Vector<ValueType>::CopyFromDouble(const LocalVector<double>& src)", __LINE__,
                     *this, src);
}

// The offsets and the size are never looked at, so even a call with size 0 ends the program: the
// kind of the operand alone decides.
template <typename ValueType>
void Vector<ValueType>::CopyFrom(const LocalVector<ValueType>& src, int64_t src_offset,
                                 int64_t dst_offset, int64_t size)
{
    (void)src_offset;
    (void)dst_offset;
    (void)size;
    // the text has always ended after "size", without the parenthesis
    mismatched_types("Vector<ValueType>::CopyFrom(const LocalVector<ValueType>& src,"
                     "int64_t src_offset,int64_t dst_offset,int64_t size",
                     __LINE__, *this, src);
}

template <typename ValueType> void Vector<ValueType>::CloneFrom(const LocalVector<ValueType>& src)
{
    mismatched_types("Vector<ValueType>::CloneFrom(const LocalVector<ValueType>& src)", __LINE__,
                     *this, src);
}

template <typename ValueType> void Vector<ValueType>::CloneFrom(const GlobalVector<ValueType>& src)
{
    mismatched_types("Vector<ValueType>::CloneFrom(const GlobalVector<ValueType>& src)", __LINE__,
                     *this, src);
}

// The cast to void only keeps the unused parameter from raising a warning. The report describes
// vectors and not scalars, so the value of alpha does not appear in the log.
template <typename ValueType>
void Vector<ValueType>::AddScale(const LocalVector<ValueType>& x, ValueType alpha)
{
    (void)alpha;
    mismatched_types(
        "Vector<ValueType>::AddScale(const LocalVector<ValueType>& x, ValueType alpha)", __LINE__,
        *this, x);
}

template <typename ValueType>
void Vector<ValueType>::AddScale(const GlobalVector<ValueType>& x, ValueType alpha)
{
    (void)alpha;
    mismatched_types(
        "Vector<ValueType>::AddScale(const GlobalVector<ValueType>& x, ValueType alpha)", __LINE__,
        *this, x);
}

template <typename ValueType>
void Vector<ValueType>::ScaleAdd(ValueType alpha, const LocalVector<ValueType>& x)
{
    (void)alpha;
    mismatched_types(
        "Vector<ValueType>::ScaleAdd(ValueType alpha, const LocalVector<ValueType>& x)", __LINE__,
        *this, x);
}

template <typename ValueType>
void Vector<ValueType>::ScaleAdd(ValueType alpha, const GlobalVector<ValueType>& x)
{
    (void)alpha;
    mismatched_types(
        "Vector<ValueType>::ScaleAdd(ValueType alpha, const GlobalVector<ValueType>& x)", __LINE__,
        *this, x);
}

template <typename ValueType>
void Vector<ValueType>::ScaleAddScale(ValueType alpha, const LocalVector<ValueType>& x,
                                      ValueType beta)
{
    (void)alpha;
    (void)beta;
    mismatched_types(
        "ScaleAddScale(ValueType alpha, const LocalVector<ValueType>& x, ValueType beta)", __LINE__,
        *this, x);
}

template <typename ValueType>
void Vector<ValueType>::ScaleAddScale(ValueType alpha, const GlobalVector<ValueType>& x,
                                      ValueType beta)
{
    (void)alpha;
    (void)beta;
    mismatched_types(
        "ScaleAddScale(ValueType alpha, const GlobalVector<ValueType>& x, ValueType beta)",
        __LINE__, *this, x);
}

template <typename ValueType>
void Vector<ValueType>::ScaleAddScale(ValueType alpha, const LocalVector<ValueType>& x,
                                      ValueType beta, int64_t src_offset, int64_t dst_offset,
                                      int64_t size)
{
    (void)alpha;
    (void)beta;
    (void)src_offset;
    (void)dst_offset;
    (void)size;
    // Adjacent literals are joined into one string with nothing put between them, so a space
    // wanted in the log must stand inside the quotes.
    mismatched_types("Vector<ValueType>::ScaleAddScale(ValueType alpha,"
                     "const LocalVector<ValueType>& x,ValueType beta,"
                     "int64_t src_offset,int64_t dst_offset,int64_t size)",
                     __LINE__, *this, x);
}

template <typename ValueType>
void Vector<ValueType>::ScaleAddScale(ValueType alpha, const GlobalVector<ValueType>& x,
                                      ValueType beta, int64_t src_offset, int64_t dst_offset,
                                      int64_t size)
{
    (void)alpha;
    (void)beta;
    (void)src_offset;
    (void)dst_offset;
    (void)size;
    mismatched_types("Vector<ValueType>::ScaleAddScale(ValueType alpha,"
                     "const GlobalVector<ValueType>& x,ValueType beta,"
                     "int64_t src_offset,int64_t dst_offset,int64_t size)",
                     __LINE__, *this, x);
}

template <typename ValueType>
void Vector<ValueType>::ScaleAdd2(ValueType alpha, const LocalVector<ValueType>& x, ValueType beta,
                                  const LocalVector<ValueType>& y, ValueType gamma)
{
    (void)alpha;
    (void)beta;
    (void)gamma;
    // With two operands the fold expands to three Info calls, and the comma operator fixes their
    // order: this vector, then x, then y.
    mismatched_types("ScaleAdd2(ValueType alpha, const LocalVector<ValueType>& x, ValueType beta, "
                     "const LocalVector<ValueType>& y, ValueType gamma)",
                     __LINE__, *this, x, y);
}

template <typename ValueType>
void Vector<ValueType>::ScaleAdd2(ValueType alpha, const GlobalVector<ValueType>& x, ValueType beta,
                                  const GlobalVector<ValueType>& y, ValueType gamma)
{
    (void)alpha;
    (void)beta;
    (void)gamma;
    mismatched_types("ScaleAdd2(ValueType alpha, const GlobalVector<ValueType>& x, ValueType beta, "
                     "const GlobalVector<ValueType>& y, ValueType gamma)",
                     __LINE__, *this, x, y);
}

// No return statement is needed although a ValueType is promised, because the helper is
// [[noreturn]]. The other defaults that return a value rely on the same attribute; without it
// their bodies would run off the end as far as the compiler can tell.
template <typename ValueType>
ValueType Vector<ValueType>::Dot(const LocalVector<ValueType>& x) const
{
    mismatched_types("Vector<ValueType>::Dot(const LocalVector<ValueType>& x) const", __LINE__,
                     *this, x);
}

template <typename ValueType>
ValueType Vector<ValueType>::Dot(const GlobalVector<ValueType>& x) const
{
    mismatched_types("Vector<ValueType>::Dot(const GlobalVector<ValueType>& x) const", __LINE__,
                     *this, x);
}

template <typename ValueType>
ValueType Vector<ValueType>::DotNonConj(const LocalVector<ValueType>& x) const
{
    mismatched_types("Vector<ValueType>::DotNonConj(const LocalVector<ValueType>& x) const",
                     __LINE__, *this, x);
}

template <typename ValueType>
ValueType Vector<ValueType>::DotNonConj(const GlobalVector<ValueType>& x) const
{
    mismatched_types("Vector<ValueType>::DotNonConj(const GlobalVector<ValueType>& x) const",
                     __LINE__, *this, x);
}

// Unlike Dot, the sums are not const. An override must match that, since a const version in a
// derived class would be a different function and calls through Vector would still end here.
template <typename ValueType>
ValueType Vector<ValueType>::InclusiveSum(const LocalVector<ValueType>& vec)
{
    mismatched_types("Vector<ValueType>::InclusiveSum(const LocalVector<ValueType>& vec)", __LINE__,
                     *this, vec);
}

template <typename ValueType>
ValueType Vector<ValueType>::InclusiveSum(const GlobalVector<ValueType>& vec)
{
    mismatched_types("Vector<ValueType>::InclusiveSum(const GlobalVector<ValueType>& vec)",
                     __LINE__, *this, vec);
}

template <typename ValueType>
ValueType Vector<ValueType>::ExclusiveSum(const LocalVector<ValueType>& vec)
{
    mismatched_types("Vector<ValueType>::ExclusiveSum(const LocalVector<ValueType>& vec)", __LINE__,
                     *this, vec);
}

template <typename ValueType>
ValueType Vector<ValueType>::ExclusiveSum(const GlobalVector<ValueType>& vec)
{
    mismatched_types("Vector<ValueType>::ExclusiveSum(const GlobalVector<ValueType>& vec)",
                     __LINE__, *this, vec);
}

template <typename ValueType> void Vector<ValueType>::PointWiseMult(const LocalVector<ValueType>& x)
{
    mismatched_types("Vector<ValueType>::PointWiseMult(const LocalVector<ValueType>& x)", __LINE__,
                     *this, x);
}

template <typename ValueType>
void Vector<ValueType>::PointWiseMult(const GlobalVector<ValueType>& x)
{
    mismatched_types("Vector<ValueType>::PointWiseMult(const GlobalVector<ValueType>& x)", __LINE__,
                     *this, x);
}

// Each operand is described separately, so passing the same vector as x and y logs its description
// twice.
template <typename ValueType>
void Vector<ValueType>::PointWiseMult(const LocalVector<ValueType>& x,
                                      const LocalVector<ValueType>& y)
{
    mismatched_types("Vector<ValueType>::PointWiseMult(const LocalVector<ValueType>& x, "
                     "const LocalVector<ValueType>& y)",
                     __LINE__, *this, x, y);
}

template <typename ValueType>
void Vector<ValueType>::PointWiseMult(const GlobalVector<ValueType>& x,
                                      const GlobalVector<ValueType>& y)
{
    mismatched_types("Vector<ValueType>::PointWiseMult(const GlobalVector<ValueType>& x, "
                     "const GlobalVector<ValueType>& y)",
                     __LINE__, *this, x, y);
}

// The semicolon is part of the macro, so the list below can expand to a row of complete
// instantiations without adding separators; for T = double it gives template class
// Vector<double>;.
#define VELQUIN_INSTANTIATE_VECTOR(T) template class Vector<T>;
// The member definitions live in this source file and not in the header, so other files can link
// only against the value types listed here. A type left out compiles where it is used and then
// fails with undefined symbols.
VELQUIN_FOR_ALL_TYPES(VELQUIN_INSTANTIATE_VECTOR)
#undef VELQUIN_INSTANTIATE_VECTOR
} // namespace velquin
