/*
 * Supplies what an operator does when its concrete class defines nothing more specific. Size
 * queries fall back to a purely local view: the local sizes repeat GetM(), GetN() and GetNnz(),
 * and the ghost sizes are zero. Transpose and the four application defaults compute nothing; they
 * log the call and the objects involved, then end in a fatal error. The application defaults share
 * one helper for this.
 */
#include "base/operator.hpp"
#include "base/global_vector.hpp"
#include "base/local_vector.hpp"
#include "utils/def.hpp"
#include "utils/log.hpp"
#include "utils/types.hpp"

namespace velquin
{
template <typename ValueType> Operator<ValueType>::Operator()
{
    log_debug(this, "Operator::Operator()");
    this->object_name_ = "";
}

template <typename ValueType> Operator<ValueType>::~Operator()
{
    log_debug(this, "Operator::~Operator()");
}

template <typename ValueType> int64_t Operator<ValueType>::GetLocalM() const
{
    // Local and ghost counts must stay consistent: with a ghost part of 0, the local part is the
    // whole operator. A class that splits its entries has to replace both groups together.
    return this->GetM();
}

template <typename ValueType> int64_t Operator<ValueType>::GetLocalN() const
{
    return this->GetN();
}

template <typename ValueType> int64_t Operator<ValueType>::GetLocalNnz() const
{
    return this->GetNnz();
}

template <typename ValueType> int64_t Operator<ValueType>::GetGhostM() const
{
    return 0;
}

template <typename ValueType> int64_t Operator<ValueType>::GetGhostN() const
{
    return 0;
}

template <typename ValueType> int64_t Operator<ValueType>::GetGhostNnz() const
{
    return 0;
}

template <typename ValueType> void Operator<ValueType>::Transpose()
{
    LOG_INFO("Operator<ValueType>::Transpose() not implemented for this operator");
    this->Info();
    FATAL_ERROR(__FILE__, __LINE__);
}

namespace
{
// The common end of the application defaults: the signature, the verdict, the
// descriptions of the operator, in and out (on every rank), then the fatal
// report at the default's line.
template <typename ValueType, typename VectorType>
[[noreturn]] void mismatched_types(const char* signature, int line, const Operator<ValueType>& op,
                                   const VectorType& in, const VectorType* out)
{
    // The line comes in as a parameter because __LINE__ written here would give this helper's
    // position for all four defaults. Both vectors share VectorType, so a local/global mix does
    // not compile. Since the function is [[noreturn]], FATAL_ERROR must not return.
    LOG_INFO(signature);
    LOG_INFO("Mismatched types:");
    op.Info();
    in.Info();
    // a null out would otherwise crash before the report
    velquin_assert(out != NULL);
    out->Info();
    FATAL_ERROR(__FILE__, line);
}
} // namespace

template <typename ValueType>
void Operator<ValueType>::Apply(const LocalVector<ValueType>& in, LocalVector<ValueType>* out) const
{
    mismatched_types(
        "Operator<ValueType>::Apply(const LocalVector<ValueType>& in, LocalVector<ValueType> *out)",
        __LINE__, *this, in, out);
}

template <typename ValueType>
void Operator<ValueType>::ApplyAdd(const LocalVector<ValueType>& in, ValueType scalar,
                                   LocalVector<ValueType>* out) const
{
    (void)scalar;
    // The scalar appears only in the signature text, its value is not logged.
    mismatched_types("Operator<ValueType>::ApplyAdd(const LocalVector<ValueType>& in, "
                     "ValueType scalar, LocalVector<ValueType> *out)",
                     __LINE__, *this, in, out);
}

template <typename ValueType>
void Operator<ValueType>::Apply(const GlobalVector<ValueType>& in,
                                GlobalVector<ValueType>* out) const
{
    mismatched_types("Operator<ValueType>::Apply(const GlobalVector<ValueType>& in, "
                     "GlobalVector<ValueType> *out)",
                     __LINE__, *this, in, out);
}

template <typename ValueType>
void Operator<ValueType>::ApplyAdd(const GlobalVector<ValueType>& in, ValueType scalar,
                                   GlobalVector<ValueType>* out) const
{
    (void)scalar;
    mismatched_types("Operator<ValueType>::ApplyAdd(const GlobalVector<ValueType>& in, "
                     "ValueType scalar, GlobalVector<ValueType> *out)",
                     __LINE__, *this, in, out);
}

#define VELQUIN_INSTANTIATE_OPERATOR(T) template class Operator<T>;
// The member definitions are visible in this source file only, so a value type absent from this
// list compiles elsewhere but leaves undefined symbols at link time.
VELQUIN_FOR_OPERATOR_TYPES(VELQUIN_INSTANTIATE_OPERATOR)
#undef VELQUIN_INSTANTIATE_OPERATOR
} // namespace velquin
