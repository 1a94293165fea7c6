// A vector file reader (ASCII, or binary with VELQUIN_FUZZ_BINARY): a bad
// file ends with the reader's fatal error and the vector as it was; nothing
// else may happen.
#include "fuzz_support.hpp"

#include "base/backend_manager.hpp"
#include "base/host/host_vector.hpp"

#include <cstdlib>

namespace
{
template <typename T> void read(const std::string& name)
{
    velquin::HostVector<T> v(*velquin::_get_backend_descriptor());
    v.Allocate(2);
    try
    {
#ifdef VELQUIN_FUZZ_BINARY
        v.ReadFileBinary(name);
#else
        v.ReadFileASCII(name);
#endif
    }
    catch(const velquin_fuzz::fatal_error&)
    {
        if(v.GetSize() != 2)
        {
            std::abort();
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    velquin_fuzz::allow_fatal_errors(true);
    const std::string& name = velquin_fuzz::as_file(data, size);
    read<double>(name);
    read<float>(name);
    read<int>(name);
    return 0;
}
