// Local matrices from reference matrices and back, on either backend.
#pragma once

#include "unit_test_local.hpp"
#include "unit_test_reference.hpp"

#include "base/local_matrix.hpp"
#include "utils/allocate_free.hpp"

#include <memory>
#include <vector>

namespace velquin_unit
{
// A new host array holding a copy of v (null for no entries), for the
// SetDataPtr operations, which take arrays of allocate_host.
template <typename T> T* host_array_of(const std::vector<T>& v)
{
    T* ptr = nullptr;
    velquin::allocate_host(static_cast<int64_t>(v.size()), &ptr);
    if(!v.empty())
    {
        velquin::copy_h2h(static_cast<int64_t>(v.size()), v.data(), ptr);
    }
    return ptr;
}

// A new matrix holding ref in the format f on b. The arrays are copied in on
// the host and the matrix is moved afterwards, so that the accelerator gets
// the format's own copy.
template <typename T>
std::unique_ptr<velquin::LocalMatrix<T>>
    make_local_matrix(Backend b, const Csr<T>& ref, Format f = Format{velquin::CSR, 1})
{
    auto A = std::make_unique<velquin::LocalMatrix<T>>();
    A->AllocateCSR("A", ref.nnz(), ref.n, ref.m);
    A->CopyFromCSR(ref.row_offset.data(), ref.col.data(), ref.val.data());
    A->ConvertTo(f.id, f.blockdim);
    if(b == Backend::Accelerator)
    {
        A->MoveToAccelerator();
    }
    return A;
}

// The reference CSR of a local matrix, read through a host CSR clone; A is not changed.
template <typename T>
Csr<T> csr_of(const velquin::LocalMatrix<T>& A)
{
    velquin::LocalMatrix<T> host;
    host.CloneFrom(A);
    host.MoveToHost();
    host.ConvertTo(velquin::CSR, 1);

    Csr<T> result(static_cast<int>(host.GetM()), static_cast<int>(host.GetN()));
    result.row_offset.assign(static_cast<size_t>(host.GetM()) + 1, 0);
    result.col.assign(static_cast<size_t>(host.GetNnz()), 0);
    result.val.assign(static_cast<size_t>(host.GetNnz()), T(0));
    if(host.GetNnz() > 0)
    {
        host.CopyToCSR(result.row_offset.data(), result.col.data(), result.val.data());
    }
    return result;
}
} // namespace velquin_unit
