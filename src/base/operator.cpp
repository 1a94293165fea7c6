#include "base/operator.hpp"
#include "utils/def.hpp"
#include "utils/log.hpp"
#include "utils/types.hpp"

namespace velquin
{
template <typename ValueType>
Operator<ValueType>::Operator()
{
    log_debug(this, "Operator::Operator()");
    this->object_name_ = "";
}

template <typename ValueType>
Operator<ValueType>::~Operator()
{
    log_debug(this, "Operator::~Operator()");
}

template <typename ValueType>
int64_t Operator<ValueType>::GetLocalM() const
{
    return this->GetM();
}

template <typename ValueType>
int64_t Operator<ValueType>::GetLocalN() const
{
    return this->GetN();
}

template <typename ValueType>
int64_t Operator<ValueType>::GetLocalNnz() const
{
    return this->GetNnz();
}

template <typename ValueType>
int64_t Operator<ValueType>::GetGhostM() const
{
    return 0;
}

template <typename ValueType>
int64_t Operator<ValueType>::GetGhostN() const
{
    return 0;
}

template <typename ValueType>
int64_t Operator<ValueType>::GetGhostNnz() const
{
    return 0;
}

template <typename ValueType>
void Operator<ValueType>::Transpose()
{
    LOG_INFO("Operator<ValueType>::Transpose() not implemented for this operator");
    this->Info();
    FATAL_ERROR(__FILE__, __LINE__);
}

#define VELQUIN_INSTANTIATE_OPERATOR(T) template class Operator<T>;
VELQUIN_FOR_OPERATOR_TYPES(VELQUIN_INSTANTIATE_OPERATOR)
#undef VELQUIN_INSTANTIATE_OPERATOR
} // namespace velquin
