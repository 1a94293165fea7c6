// Cross-cutting helpers of the whole library: the one way to print a message,
// a warning, to end with a fatal error and to assert a precondition.
#pragma once

#include <cstdlib>
#include <iostream>

namespace velquin
{
// Rank of this process as the platform state knows it; messages are printed
// only on rank 0. Defined in backend_manager.cpp.
int _velquin_rank();

// Prints the failed expression on standard error and aborts.
[[noreturn]] void _velquin_assert_failed(const char* expr, const char* file, int line);

// Prints "Fatal error - ..." and the source position (rank 0), then exits 1.
[[noreturn]] void _velquin_fatal_error(const char* file, int line);
} // namespace velquin

// One message line on standard output, printed on rank 0 only and flushed.
#define LOG_INFO(stream)                                  \
    do                                                    \
    {                                                     \
        if(velquin::_velquin_rank() == 0)                 \
        {                                                 \
            std::cout << stream << std::endl;             \
        }                                                 \
    } while(false)

// A warning line: "*** warning: " followed by the text.
#define LOG_WARNING(stream) LOG_INFO("*** warning: " << stream)

// Ends the program with the fatal-error report naming this source position.
#define FATAL_ERROR(file, line) velquin::_velquin_fatal_error(file, line)

// Precondition, active in every build; the report shows the expression as written.
#define velquin_assert(cond)                                         \
    do                                                               \
    {                                                                \
        if(!(cond))                                                  \
        {                                                            \
            velquin::_velquin_assert_failed(#cond, __FILE__, __LINE__); \
        }                                                            \
    } while(false)

// Precondition whose report shows text instead of the expression: for a check
// that a shared helper makes on behalf of its caller, or one written so that
// it cannot overflow, the report states it as the caller's operation does.
#define velquin_assert_text(cond, text)                          \
    do                                                           \
    {                                                            \
        if(!(cond))                                              \
        {                                                        \
            velquin::_velquin_assert_failed(text, __FILE__, __LINE__); \
        }                                                        \
    } while(false)
