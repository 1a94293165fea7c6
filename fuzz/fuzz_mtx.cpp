// Matrix Market reader: any input gives true with consistent arrays or false.
#include "fuzz_support.hpp"

#include "base/host/host_io.hpp"
#include "utils/allocate_free.hpp"

#include <complex>
#include <cstdlib>

namespace
{
template <typename T> void read(const char* name)
{
    int nrow = 0, ncol = 0;
    int64_t nnz = 0;
    int* row = nullptr;
    int* col = nullptr;
    T* val = nullptr;
    if(velquin::read_matrix_mtx(nrow, ncol, nnz, &row, &col, &val, name))
    {
        // Indices must be zero-based: with nrow 3, rows 0 to 2 pass and 3 aborts. When nnz is 0
        // the loop does not run, so the arrays are not read.
        for(int64_t k = 0; k < nnz; ++k)
        {
            if(row[k] < 0 || row[k] >= nrow || col[k] < 0 || col[k] >= ncol)
            {
                std::abort();
            }
        }
    }
    else if(row != nullptr || col != nullptr || val != nullptr)
    {
        // A failed read must leave all three pointers null, since a caller that got false has no
        // sizes to go with them.
        std::abort();
    }
    // Reached on both outcomes, so after a failed read these calls are given pointers that are
    // still null.
    velquin::free_host(&row);
    velquin::free_host(&col);
    velquin::free_host(&val);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& name = velquin_fuzz::as_file(data, size);
    read<double>(name.c_str());
    read<std::complex<float>>(name.c_str());
    return 0;
}
