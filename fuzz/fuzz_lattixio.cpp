// The lattixio container and the CSR adapter: every object of the file is
// read through the C interface's allocating reader of its kind, then the
// first object through the host CSR adapter.
#include "fuzz_support.hpp"

#include "base/host/host_io.hpp"
#include "utils/allocate_free.hpp"
#include "utils/lattixio.hpp"

#include <cstdint>
#include <cstdlib>

namespace
{
void free_all(void** arrays, int n)
{
    for(int i = 0; i < n; ++i)
    {
        // Freeing a null pointer does nothing, so slots that a format does not use need no special
        // case.
        std::free(arrays[i]);
        arrays[i] = nullptr;
    }
}

// One object of the given kind; false when the file cannot be read further.
bool read_object(lattixio_handle h, lattixio_format format)
{
    uint64_t u[8] = {};
    lattixio_type t[5];
    lattixio_direction d[2];
    lattixio_index_base b[2];
    lattixio_order o;
    // Starts as all null because free_all goes over the five slots even when the read fails or
    // fills fewer of them.
    void* a[5] = {};
    lattixio_status s = lattixio_status_success;
    switch(format)
    {
    case lattixio_format_dense_vector:
        s = lattixio_read_dense_vector(h, t, u, a);
        break;
    case lattixio_format_dense_matrix:
        s = lattixio_read_dense_matrix(h, &o, u, u + 1, t, a);
        break;
    case lattixio_format_sparse_csx:
        s = lattixio_read_sparse_csx(h, d, u, u + 1, u + 2, t, a, t + 1, a + 1, t + 2, a + 2, b);
        break;
    case lattixio_format_sparse_mcsx:
        s = lattixio_read_sparse_mcsx(h, d, u, u + 1, u + 2, t, a, t + 1, a + 1, t + 2, a + 2, b);
        break;
    case lattixio_format_sparse_gebsx:
        // The block format needs the most sizes, u[0] to u[4], and both directions.
        s = lattixio_read_sparse_gebsx(h, d, d + 1, u, u + 1, u + 2, u + 3, u + 4, t, a, t + 1,
                                       a + 1, t + 2, a + 2, b);
        break;
    case lattixio_format_sparse_coo:
        s = lattixio_read_sparse_coo(h, u, u + 1, u + 2, t, a, t + 1, a + 1, t + 2, a + 2, b);
        break;
    case lattixio_format_sparse_dia:
        s = lattixio_read_sparse_dia(h, u, u + 1, u + 2, t, a, t + 1, a + 1, b);
        break;
    case lattixio_format_sparse_ell:
        s = lattixio_read_sparse_ell(h, u, u + 1, u + 2, t, a, t + 1, a + 1, b);
        break;
    case lattixio_format_sparse_hyb:
        // HYB sets the length of the other arrays: it fills all five slots of a and t and both of
        // b, with its fourth size in u[3].
        s = lattixio_read_sparse_hyb(h, u, u + 1, u + 2, t, a, t + 1, a + 1, t + 2, a + 2, b, u + 3,
                                     t + 3, a + 3, t + 4, a + 4, b + 1);
        break;
    }
    // Released on success and on failure alike, so the loop over the file holds the arrays of one
    // object at a time.
    free_all(a, 5);
    return s == lattixio_status_success;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& name = velquin_fuzz::as_file(data, size);

    lattixio_handle h = nullptr;
    // The name is passed as an argument to "%s", so a percent sign in it is not taken as a format.
    if(lattixio_open(&h, lattixio_rwmode_read, "%s", name.c_str()) == lattixio_status_success)
    {
        lattixio_format format;
        lattixio_string object = {};
        // Format, name and data are read in this order for each object. The first call that fails,
        // at the end of the file or on damaged data, ends the loop.
        while(lattixio_read_format(h, &format) == lattixio_status_success &&
              lattixio_read_name(h, object) == lattixio_status_success && read_object(h, format))
        {
        }
    }
    // Tests the handle and not the status of the open, so a handle set by a failed open would be
    // closed too.
    if(h != nullptr)
    {
        lattixio_close(h);
    }

    // The host adapters, each on the first object: an accepted object holds
    // indices inside the matrix.
    const char* file = name.c_str();
    int64_t nrow = 0, ncol = 0, nnz = 0, k1 = 0, k2 = 0, k3 = 0;
    int* a = nullptr;
    int* b = nullptr;
    int* c = nullptr;
    double* v = nullptr;
    double* w = nullptr;
    // Checks one adapter's result and then releases the arrays, since the next adapter uses the
    // same five pointers. A refused file must leave them all null; an accepted one must have its
    // first count indices in 0..limit-1 or equal to padding. With limit 3 and padding -1, the
    // index -1 passes and 3 aborts.
    auto done = [&](bool ok, int64_t count, const int* ind, int64_t limit, int64_t padding)
    {
        if(ok)
        {
            for(int64_t k = 0; k < count; ++k)
            {
                // An int can never equal INT64_MIN, so passing that value as padding turns the
                // exception off.
                if((ind[k] < 0 || ind[k] >= limit) && ind[k] != padding)
                {
                    std::abort();
                }
            }
        }
        else if(a != nullptr || b != nullptr || c != nullptr || v != nullptr || w != nullptr)
        {
            std::abort();
        }
        for(int** p : {&a, &b, &c})
        {
            velquin::free_host(p);
        }
        velquin::free_host(&v);
        velquin::free_host(&w);
    };
    // No index is padding except in the ELL layouts (-1).
    const int64_t none = INT64_MIN;
    bool ok = velquin::read_matrix_csr_lattixio(nrow, ncol, nnz, &a, &b, &v, file);
    done(ok, nnz, b, ncol, none);
    ok = velquin::read_matrix_mcsr_lattixio(nrow, ncol, nnz, &a, &b, &v, file);
    // The first nrow entries of b are skipped: with nrow 4 and nnz 10, the six entries b[4] to
    // b[9] are checked. After a refusal b should be null, so no offset is added to it.
    done(ok, ok ? nnz - nrow : 0, ok ? b + nrow : nullptr, ncol, none);
    ok = velquin::read_matrix_bcsr_lattixio(nrow, ncol, nnz, k1, &a, &b, &v, file);
    done(ok, nnz, b, ncol, none);
    ok = velquin::read_matrix_coo_lattixio(nrow, ncol, nnz, &a, &b, &v, file);
    done(ok, nnz, b, ncol, none);
    ok = velquin::read_matrix_dia_lattixio(nrow, ncol, nnz, k1, &a, &v, file);
    done(ok, 0, nullptr, 0, none); // offsets may be negative
    ok = velquin::read_matrix_ell_lattixio(nrow, ncol, nnz, k1, &a, &v, file);
    done(ok, nnz, a, ncol, -1);
    ok = velquin::read_matrix_hyb_lattixio(nrow, ncol, nnz, k1, &a, &b, &v, k2, k3, &c, &w, file);
    // The padded indices are in c, and their count is k2, not nnz.
    done(ok, k2, c, ncol, -1);
    ok = velquin::read_matrix_dense_lattixio(nrow, ncol, &v, file);
    // A dense matrix has no indices. With a count of 0 the loop never touches the null pointer,
    // and only the rule for refused files is checked.
    done(ok, 0, nullptr, 0, none);
    return 0;
}
