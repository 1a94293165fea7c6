// Binary CSR reader: a file it accepts holds a valid CSR matrix.
#include "fuzz_support.hpp"

#include "base/host/host_io.hpp"
#include "utils/allocate_free.hpp"

#include <complex>
#include <cstdlib>

namespace
{
template <typename T, typename P> void read(const char* name)
{
    int64_t nrow = 0, ncol = 0, nnz = 0;
    P* ptr = nullptr;
    int* col = nullptr;
    T* val = nullptr;
    if(velquin::read_matrix_csr(nrow, ncol, nnz, &ptr, &col, &val, name))
    {
        if(ptr[0] != 0 || ptr[nrow] != nnz)
        {
            std::abort();
        }
        for(int64_t i = 0; i < nrow; ++i)
        {
            for(P k = ptr[i]; k < ptr[i + 1]; ++k)
            {
                if(col[k] < 0 || col[k] >= ncol)
                {
                    std::abort();
                }
            }
        }
    }
    else if(ptr != nullptr || col != nullptr || val != nullptr)
    {
        std::abort();
    }
    velquin::free_host(&ptr);
    velquin::free_host(&col);
    velquin::free_host(&val);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& name = velquin_fuzz::as_file(data, size);
    read<double, int>(name.c_str());
    read<float, int64_t>(name.c_str());
    read<std::complex<double>, int>(name.c_str());
    return 0;
}
