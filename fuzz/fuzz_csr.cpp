// Binary CSR reader, through the host CSR matrix's ReadFileCSR: a file it
// accepts leaves a valid CSR matrix; one it refuses leaves the matrix empty.
// Any assertion or fatal error on the way is a finding. The 64-bit offsets,
// which no matrix class holds, are read by the file reader itself.
#include "fuzz_support.hpp"

#include "base/backend_manager.hpp"
#include "base/host/host_io.hpp"
#include "base/host/host_matrix_csr.hpp"
#include "utils/allocate_free.hpp"

#include <complex>
#include <cstdlib>

namespace
{
template <typename P>
bool valid(int64_t nrow, int64_t ncol, int64_t nnz, const P* ptr, const int* col)
{
    if(ptr == nullptr)
    {
        return nrow == 0 && nnz == 0;
    }
    if(ptr[0] != 0 || ptr[nrow] != nnz)
    {
        return false;
    }
    for(int64_t i = 0; i < nrow; ++i)
    {
        for(P k = ptr[i]; k < ptr[i + 1]; ++k)
        {
            if(col[k] < 0 || col[k] >= ncol)
            {
                return false;
            }
        }
    }
    return true;
}

void read_wide(const std::string& name)
{
    int64_t nrow = 0, ncol = 0, nnz = 0;
    int64_t* ptr = nullptr;
    int* col = nullptr;
    float* val = nullptr;
    if(velquin::read_matrix_csr(nrow, ncol, nnz, &ptr, &col, &val, name.c_str()))
    {
        if(!valid(nrow, ncol, nnz, ptr, col))
        {
            std::abort();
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

template <typename T> void read(const std::string& name)
{
    velquin::HostMatrixCSR<T> A(*velquin::_get_backend_descriptor());
    if(A.ReadFileCSR(name))
    {
        int* ptr = nullptr;
        int* col = nullptr;
        T* val = nullptr;
        const int64_t nrow = A.GetM();
        const int64_t ncol = A.GetN();
        const int64_t nnz = A.GetNnz();
        A.LeaveDataPtrCSR(&ptr, &col, &val);
        if(!valid(nrow, ncol, nnz, ptr, col))
        {
            std::abort();
        }
        velquin::free_host(&ptr);
        velquin::free_host(&col);
        velquin::free_host(&val);
    }
    else if(A.GetM() != 0 || A.GetN() != 0 || A.GetNnz() != 0)
    {
        std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& name = velquin_fuzz::as_file(data, size);
    read<double>(name);
    read<float>(name);
    read<std::complex<double>>(name);
    read_wide(name);
    return 0;
}
