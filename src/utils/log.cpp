/*
 * Opens and closes the trace file whose pointer sits in the backend descriptor, where log_debug
 * tests it on each call. Opening depends on VELQUIN_LAYER; closing puts the pointer back to null,
 * which switches tracing off.
 */
#include "utils/log.hpp"
#include "utils/def.hpp"
#include "utils/time_functions.hpp"

#include <cstdlib>
#include <sstream>

namespace velquin
{
void _velquin_open_log_file()
{
    const char* layer = std::getenv("VELQUIN_LAYER");
    if(layer == nullptr)
    {
        return;
    }
    // strtol gives 0 for text without a leading number, so "abc" counts as 0, while "1x" counts as
    // 1.
    if(static_cast<int>(std::strtol(layer, nullptr, 10)) != 1)
    {
        return;
    }

    if(_get_backend_descriptor()->log_file != nullptr)
    {
        _velquin_close_log_file();
    }

    velquin_assert(_get_backend_descriptor()->log_file == NULL);
    _get_backend_descriptor()->log_file = new std::ofstream();

    // At the default precision of 6, a time of 1700000000000000 would be written as 1.7e+15 and
    // later runs could get the same name.
    std::ostringstream name;
    name.precision(20);
    name << "velquin-rank-" << _get_backend_descriptor()->rank << "-" << velquin_time() << ".log";

    _get_backend_descriptor()->log_file->open(name.str().c_str(),
                                              std::ofstream::out | std::ofstream::trunc);
}

void _velquin_close_log_file()
{
    // A reference to the descriptor's own pointer, so that the null assigned below is what
    // log_debug sees.
    std::ofstream*& file = _get_backend_descriptor()->log_file;
    if(file != nullptr)
    {
        if(file->is_open())
        {
            file->close();
        }
        delete file;
        file = nullptr;
    }
}
} // namespace velquin
