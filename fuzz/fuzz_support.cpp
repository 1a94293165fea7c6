// Stand-ins for the platform state that the readers reach: messages are
// silenced (rank 1), tracing is off, and fatal errors are caught or reported.
#include "fuzz_support.hpp"

#include "base/backend_manager.hpp"
#include "utils/def.hpp"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace
{
bool fatal_allowed = false;
}

namespace velquin
{
int _velquin_rank()
{
    return 1;
}

Velquin_Backend_Descriptor* _get_backend_descriptor()
{
    static Velquin_Backend_Descriptor descriptor = {};
    descriptor.rank = 1;
    descriptor.log_file = nullptr;
    return &descriptor;
}

// The readers run on one thread.
void _set_omp_backend_threads(const Velquin_Backend_Descriptor&, int64_t) {}

void _velquin_assert_failed(const char* expr, const char* file, int line)
{
    std::fprintf(stderr, "Assertion failed: %s (%s:%d)\n", expr, file, line);
    std::abort();
}

void _velquin_fatal_error(const char* file, int line)
{
    if(fatal_allowed)
    {
        throw velquin_fuzz::fatal_error{};
    }
    std::fprintf(stderr, "Fatal error in a reader: %s:%d\n", file, line);
    std::abort();
}
} // namespace velquin

namespace velquin_fuzz
{
void allow_fatal_errors(bool allow)
{
    fatal_allowed = allow;
}

const std::string& as_file(const uint8_t* data, size_t size)
{
    static const std::string name = "/tmp/velquin_fuzz_" + std::to_string(::getpid());
    FILE* f = std::fopen(name.c_str(), "wb");
    if(f == nullptr || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0)
    {
        std::abort();
    }
    return name;
}
} // namespace velquin_fuzz
