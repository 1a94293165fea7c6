// Trace log: one record per public library call when VELQUIN_LAYER is 1.
#pragma once

#include "base/backend_manager.hpp"

#include <fstream>
#include <string>
#include <type_traits>

namespace velquin
{
void _velquin_open_log_file();
void _velquin_close_log_file();

struct log_arg
{
    log_arg(std::ostream& os, const std::string& separator)
        : os_(os)
        , separator_(separator)
    {
    }

    // A pointer is written as its address, whatever it points to: a char
    // buffer is no string (it may be null or unterminated). Texts are passed
    // as arrays or string objects.
    template <typename T>
    void operator()(const T& x) const
    {
        if constexpr(std::is_pointer<T>::value)
        {
            os_ << separator_ << static_cast<const void*>(x);
        }
        else
        {
            os_ << separator_ << x;
        }
    }

    std::ostream&      os_;
    const std::string& separator_;
};

template <typename F, typename... Ts>
void each_args(F f, const Ts&... xs)
{
    (void)f; // unused when there are no arguments
    (f(xs), ...);
}

template <typename P, typename F, typename... Ts>
void log_arguments(std::ostream& os,
                   const std::string& separator,
                   int rank,
                   const P& ptr,
                   const F& fct,
                   const Ts&... xs)
{
    os << "\n[rank:" << rank << "]# ";
    os << "Obj addr: " << ptr << "; ";
    os << "fct: " << fct;
    each_args(log_arg(os, separator), xs...);
}

// Off by default: then the cost is one pointer test.
template <typename P, typename F, typename... Ts>
inline void log_debug(const P& ptr, const F& fct, const Ts&... xs)
{
    std::ofstream* file = _get_backend_descriptor()->log_file;
    if(file != nullptr)
    {
        const std::string separator = ", ";
        log_arguments(*file, separator, _get_backend_descriptor()->rank, ptr, fct, xs...);
    }
}
} // namespace velquin
