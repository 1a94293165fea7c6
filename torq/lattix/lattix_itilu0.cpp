// liblattix iterative incomplete LU with zero fill-in of a CSR matrix: the
// factors L (unit lower, not stored diagonal) and U on the matrix's own
// pattern, as the fixed point of
//   l_ij = (a_ij - sum_{k<j} l_ik u_kj) / u_jj   (i > j)
//   u_ij =  a_ij - sum_{k<i} l_ik u_kj            (i <= j).
// The synchronous algorithms sweep from the previous iterate (Jacobi); the
// asynchronous ones update in place in row order. An iteration that no
// longer changes anything has reached its fixed point and ends the run, so
// a run stops at the latest after max_iter sweeps.
//
// Work buffer, made by the typeless preprocessing for one pattern: a header,
// the history (correction and residual norm of each sweep, as doubles, so
// that a complex run reads the same through the real-type history call),
// the diagonal positions, a copy of the matrix values and the next iterate.
#include "lattix_check.hpp"

#include <cmath>
#include <cstring>

using namespace lattix_detail;

namespace
{
// Written by the preprocessing and tested by header_of, it tells a prepared buffer from arbitrary
// memory.
constexpr uint32_t itilu0_magic = 0x6c783069; // "lx0i"

// Option bits, as the callers combine them.
constexpr lattix_int option_stopping = 2;
// Makes the stopping test use the residual norm in place of the correction norm.
constexpr lattix_int option_residual = 8;
// Only adds the residuals to the record; the corrections are recorded whatever the options.
constexpr lattix_int option_history = 16;

// Ties the buffer to one pattern and one value type. The preprocessing fills it, compute compares
// it with its own arguments, and the history call takes the sizes from it because it receives none
// itself.
struct Header
{
    uint32_t magic;
    lattix_datatype datatype;
    // The capacity the buffer was laid out for, not the limit of a particular run. Offsets are
    // derived from it, so it must not change after the preprocessing.
    lattix_int max_iter;
    lattix_int m;
    lattix_int nnz;
    lattix_int base;
    lattix_int niter; // sweeps of the last computation, -1 before one
    // Kept for comparing addresses only. The contents of the arrays are not recorded, so a changed
    // pattern at the same address needs a new preprocessing.
    const void* ptr;
    const void* ind;
};

constexpr size_t align_up(size_t bytes)
{
    // Rounds up to a multiple of 256: 0 stays 0, 1 and 256 give 256, 257 gives 512.
    return (bytes + 255) / 256 * 256;
}

size_t value_bytes(lattix_datatype datatype)
{
    // The 0 for an unknown type doubles as the validity test in check_pattern_args.
    switch(datatype)
    {
    case lattix_datatype_f32_r:
        return sizeof(float);
    case lattix_datatype_f64_r:
        return sizeof(double);
    case lattix_datatype_f32_c:
        return sizeof(lattix_float_complex);
    case lattix_datatype_f64_c:
        return sizeof(lattix_double_complex);
    default:
        return 0;
    }
}

// Offsets of the parts of the work buffer, and its whole size.
struct Layout
{
    // Byte offsets from the start of the buffer; the header itself sits at 0.
    size_t history;
    size_t diag;
    size_t values;
    size_t next;
    size_t total;
};

bool layout_of(lattix_int max_iter, lattix_int m, lattix_int nnz, size_t value, Layout* l)
{
    // Sizes are far below the overflow of 64 bits for 32-bit counts.
    l->history = align_up(sizeof(Header));
    // Each part starts where the previous one, rounded up, ends, so every caller must pass the
    // same counts and value size to find the same places. For max_iter 10, m 100, nnz 500 and
    // float, history is at 256, diag at 256 + 256 = 512, values at 512 + 512 = 1024, next at 1024
    // + 2048 = 3072, and the total is 5120.
    l->diag = l->history + align_up(2 * static_cast<size_t>(max_iter) * sizeof(double));
    l->values = l->diag + align_up(static_cast<size_t>(m) * sizeof(lattix_int));
    l->next = l->values + align_up(static_cast<size_t>(nnz) * value);
    l->total = l->next + align_up(static_cast<size_t>(nnz) * value);
    return true;
}

lattix_status check_pattern_args(lattix_handle handle, torqStream_t* stream, lattix_int max_iter,
                                 lattix_int m, lattix_int nnz, const lattix_int* ptr,
                                 const lattix_int* ind, lattix_index_base base,
                                 lattix_datatype datatype)
{
    // The order decides which status wins when several arguments are bad: handle, then sizes, then
    // base and type, then the arrays. The stream is filled in here for the later launch.
    if(!handle_live(handle, stream))
    {
        return lattix_status_invalid_handle;
    }
    if(m < 0 || nnz < 0 || max_iter < 0)
    {
        return lattix_status_invalid_size;
    }
    if(!valid_base(base) || value_bytes(datatype) == 0)
    {
        return lattix_status_invalid_value;
    }
    lattix_status status = check_device(ptr, offsets_extent(m));
    if(status == lattix_status_success)
    {
        status = check_device(ind, nnz);
    }
    return status;
}

// The header of a prepared buffer, or null when the buffer holds none.
Header* header_of(void* buffer, size_t buffer_size)
{
    // The size is tested before the magic is read, so a buffer shorter than a header is never read
    // past its end.
    if(buffer == nullptr || buffer_size < sizeof(Header))
    {
        return nullptr;
    }
    Header* h = static_cast<Header*>(buffer);
    return h->magic == itilu0_magic ? h : nullptr;
}

// Left undefined, so that a value type without a specialisation fails to compile.
template <typename T> struct datatype_of;
template <> struct datatype_of<float>
{
    static constexpr lattix_datatype value = lattix_datatype_f32_r;
};
template <> struct datatype_of<double>
{
    static constexpr lattix_datatype value = lattix_datatype_f64_r;
};
template <> struct datatype_of<lattix_float_complex>
{
    static constexpr lattix_datatype value = lattix_datatype_f32_c;
};
template <> struct datatype_of<lattix_double_complex>
{
    static constexpr lattix_datatype value = lattix_datatype_f64_c;
};

// Position of column j in the sorted row r, or -1.
inline lattix_int find_in_row(const lattix_int* ptr, const lattix_int* ind, lattix_int base,
                              lattix_int r, lattix_int j)
{
    // Binary search over the half-open range of zero-based positions. It needs strictly ascending
    // columns, which the preprocessing enforces. With columns 0, 2, 5, 7 at positions 4 to 7, a
    // search for 5 starts with lo 4 and hi 8, tries mid 6 and returns 6.
    lattix_int lo = ptr[r] - base;
    lattix_int hi = ptr[r + 1] - base;
    while(lo < hi)
    {
        // Written this way because lo + hi could overflow for large counts.
        const lattix_int mid = lo + (hi - lo) / 2;
        const lattix_int c = ind[mid] - base;
        if(c == j)
        {
            return mid;
        }
        if(c < j)
        {
            lo = mid + 1;
        }
        else
        {
            hi = mid;
        }
    }
    return -1;
}

template <typename T> double squared(const T& v)
{
    // The magnitude makes this work for complex values too, and the norms are accumulated in
    // double even for single precision matrices.
    const double a = static_cast<double>(std::abs(v));
    return a * a;
}

// One pass over the pattern: the new value of every entry from the iterate
// x (read), written to y; y may be x (in-place, row order). Returns the
// squared Frobenius norm of the change.
template <typename T>
double sweep(lattix_int m, const lattix_int* ptr, const lattix_int* ind, lattix_int base,
             const lattix_int* diag, const T* a, const T* x, T* y)
{
    double change = 0.0;
    for(lattix_int i = 0; i < m; ++i)
    {
        for(lattix_int p = ptr[i] - base; p < ptr[i + 1] - base; ++p)
        {
            const lattix_int j = ind[p] - base;
            // The smaller of i and j bounds the sum in both formulas. Entry (3,1) sums over k < 1,
            // that is l_30 u_01, and entry (1,3) also over k < 1, that is l_10 u_03.
            const lattix_int upto = j < i ? j : i;
            T s = a[p];
            for(lattix_int q = ptr[i] - base; q < ptr[i + 1] - base; ++q)
            {
                const lattix_int k = ind[q] - base;
                if(k >= upto)
                {
                    // The columns ascend, so no later entry of the row can qualify.
                    break;
                }
                const lattix_int kj = find_in_row(ptr, ind, base, k, j);
                // A product whose second factor is outside the pattern counts as zero, which is
                // what keeps the factors free of fill-in.
                if(kj >= 0)
                {
                    // As k is below both i and j, x[q] is an entry of L and x[kj] one of U. All of
                    // them lie in earlier rows or earlier in this row. An in-place pass therefore
                    // reads only values it has already renewed: for finite values the first pass
                    // reaches the fixed point and the second finds no change.
                    s -= x[q] * x[kj];
                }
            }

            T next = s;
            if(j < i)
            {
                const lattix_int d = diag[j];
                // A missing or zero pivot leaves the multiplier as it is.
                next = (d < 0 || x[d] == static_cast<T>(0)) ? x[p] : s / x[d];
            }
            // The difference must be taken before the store, because y may be the same array as x
            // and the old value would be lost.
            change += squared(next - x[p]);
            y[p] = next;
        }
    }
    return change;
}

// Squared Frobenius norm of A - L U on the pattern, for the iterate x.
template <typename T>
double residual(lattix_int m, const lattix_int* ptr, const lattix_int* ind, lattix_int base,
                const T* a, const T* x)
{
    // Repeats the sums of sweep but subtracts the entry's own term as well, so that what remains
    // is the error of the product at that position. Nothing is written, so it can run on the
    // current factor between sweeps.
    double r2 = 0.0;
    for(lattix_int i = 0; i < m; ++i)
    {
        for(lattix_int p = ptr[i] - base; p < ptr[i + 1] - base; ++p)
        {
            const lattix_int j = ind[p] - base;
            const lattix_int upto = j < i ? j : i;
            T s = a[p];
            for(lattix_int q = ptr[i] - base; q < ptr[i + 1] - base; ++q)
            {
                const lattix_int k = ind[q] - base;
                if(k >= upto)
                {
                    break;
                }
                const lattix_int kj = find_in_row(ptr, ind, base, k, j);
                if(kj >= 0)
                {
                    s -= x[q] * x[kj];
                }
            }
            if(j < i)
            {
                // An entry of L is multiplied by the diagonal of U in its column. If that diagonal
                // is not in the pattern the term is zero and the rest of s counts fully as error.
                const lattix_int jj = find_in_row(ptr, ind, base, j, j);
                s -= x[p] * (jj >= 0 ? x[jj] : static_cast<T>(0));
            }
            else
            {
                // The diagonal of L is 1 and not stored, so the entry of U is subtracted as it is.
                s -= x[p];
            }
            r2 += squared(s);
        }
    }
    return r2;
}

template <typename T>
lattix_status compute(lattix_handle handle, lattix_itilu0_alg alg, lattix_int options,
                      lattix_int* nmaxiter, real_t<T> tol, lattix_int m, lattix_int nnz,
                      const lattix_int* ptr, const lattix_int* ind, const T* val, T* ilu0,
                      lattix_index_base base, size_t buffer_size, void* buffer)
{
    torqStream_t stream = nullptr;
    // The sweep count is passed as 0 because the real limit is behind nmaxiter, which is read and
    // checked only inside the launched work.
    lattix_status status =
        check_pattern_args(handle, &stream, 0, m, nnz, ptr, ind, base, datatype_of<T>::value);
    if(status != lattix_status_success)
    {
        return status;
    }
    // This argument goes both ways: the limit on entry, the sweeps actually made on return. It
    // must be set again before each further run.
    if(check_host(nmaxiter) != lattix_status_success)
    {
        return lattix_status_invalid_pointer;
    }
    status = check_device(val, nnz);
    if(status == lattix_status_success)
    {
        status = check_device(ilu0, nnz);
    }
    if(status == lattix_status_success)
    {
        status = check_device(static_cast<const char*>(buffer), static_cast<int64_t>(buffer_size));
    }
    if(status != lattix_status_success)
    {
        return status;
    }

    return launch(
        stream,
        [=]() -> lattix_status
        {
            Header* h = header_of(buffer, buffer_size);
            // The buffer must have been prepared for these very arrays, sizes, base and value
            // type. The pattern itself is not validated again, so its contents must still be those
            // the preprocessing accepted.
            if(h == nullptr || h->datatype != datatype_of<T>::value || h->m != m || h->nnz != nnz ||
               h->base != base || h->ptr != ptr || h->ind != ind)
            {
                return lattix_status_invalid_value;
            }
            const lattix_int limit = *nmaxiter;
            // More sweeps than planned would write beyond the history part. A limit of 0 is
            // accepted and leaves the starting iterate as the result.
            if(limit < 0 || limit > h->max_iter)
            {
                return lattix_status_invalid_value;
            }

            Layout l;
            // Uses the prepared maximum rather than the limit of this run; a smaller value would
            // move every part after the history.
            layout_of(h->max_iter, m, nnz, sizeof(T), &l);
            char* b = static_cast<char*>(buffer);
            double* history = reinterpret_cast<double*>(b + l.history);
            const lattix_int* diag = reinterpret_cast<const lattix_int*>(b + l.diag);
            T* a = reinterpret_cast<T*>(b + l.values);
            T* next = reinterpret_cast<T*>(b + l.next);

            // The values are kept apart, so that the factor may overwrite them.
            std::memmove(static_cast<void*>(a), static_cast<const void*>(val), sizeof(T) * nnz);

            double norm_a = 0.0;
            for(lattix_int p = 0; p < nnz; ++p)
            {
                norm_a += squared(a[p]);
            }
            // A matrix of zeros has norm 0; dividing by 1 instead keeps the relative norms
            // defined.
            norm_a = norm_a > 0.0 ? std::sqrt(norm_a) : 1.0;

            // Starting iterate: L from the columns scaled by their diagonal, U = A.
            for(lattix_int i = 0; i < m; ++i)
            {
                for(lattix_int p = ptr[i] - base; p < ptr[i + 1] - base; ++p)
                {
                    const lattix_int j = ind[p] - base;
                    // Entries on or above the diagonal get -1 and so keep their value; an entry
                    // below is also kept if its pivot is missing or zero. For the rows (4, 1) and
                    // (2, 3) the start is 4, 1, 2/4 = 0.5, 3. The first sweep turns the 3 into 3 -
                    // 0.5 * 1 = 2.5, the second changes nothing, and the run ends with 2 sweeps.
                    const lattix_int d = j < i ? diag[j] : -1;
                    ilu0[p] = (d >= 0 && a[d] != static_cast<T>(0)) ? a[p] / a[d] : a[p];
                }
            }

            // Both asynchronous variants take the same in-place path; any other algorithm value
            // runs the synchronous one.
            const bool in_place =
                (alg == lattix_itilu0_alg_async_inplace || alg == lattix_itilu0_alg_async_split);
            // A residual costs another pass much like a sweep, so it is computed only if an option
            // asks for it; otherwise zeros are recorded.
            const bool want_residual = (options & (option_residual | option_history)) != 0;
            const bool stopping = (options & option_stopping) != 0;
            const double tolerance = static_cast<double>(tol);

            lattix_int done = 0;
            while(done < limit)
            {
                // Taken before the sweep, so the residual at index k belongs to the iterate after
                // k sweeps, while the correction at index k belongs to sweep k itself.
                const double res =
                    want_residual ? std::sqrt(residual(m, ptr, ind, base, a, ilu0)) / norm_a : 0.0;

                double change = 0.0;
                if(in_place)
                {
                    change = sweep(m, ptr, ind, base, diag, a, ilu0, ilu0);
                }
                else
                {
                    // Every entry must read the old iterate, hence the separate target. It is
                    // copied back afterwards because ilu0 has to hold the current iterate for the
                    // next residual and for the caller.
                    change = sweep(m, ptr, ind, base, diag, a, ilu0, next);
                    std::memcpy(static_cast<void*>(ilu0), static_cast<const void*>(next),
                                sizeof(T) * nnz);
                }
                change = std::sqrt(change) / norm_a;

                history[done] = change;
                // The residuals start at the prepared maximum, a fixed place, since the final
                // number of sweeps is not known yet.
                history[h->max_iter + done] = res;
                ++done;

                const double measured = (options & option_residual) != 0 ? res : change;
                // An unchanged iterate ends the run even without the stopping option. If the
                // values become NaN both comparisons are false and the run goes on to the limit.
                if(change == 0.0 || (stopping && measured <= tolerance))
                {
                    break;
                }
            }

            // Replaces the -1 of the preprocessing, which is what allows the history to be read
            // from now on.
            h->niter = done;
            *nmaxiter = done;
            return lattix_status_success;
        });
}

template <typename R>
lattix_status history(lattix_handle handle, lattix_itilu0_alg alg, lattix_int* niter, R* data,
                      size_t buffer_size, void* buffer)
{
    (void)alg;
    torqStream_t stream = nullptr;
    if(!handle_live(handle, &stream))
    {
        return lattix_status_invalid_handle;
    }
    if(check_host(niter) != lattix_status_success)
    {
        return lattix_status_invalid_pointer;
    }
    lattix_status status =
        check_device(static_cast<const char*>(buffer), static_cast<int64_t>(buffer_size));
    if(status != lattix_status_success)
    {
        return status;
    }

    // The history goes to host memory: niter corrections, then niter residuals.
    lattix_int done = -1;
    lattix_int max_it = 0;
    const char* history = nullptr;
    // The locals are captured by reference and used right after the call, so this depends on the
    // work having finished when launch returns.
    status = launch(stream,
                    [&]() -> lattix_status
                    {
                        const Header* h = header_of(buffer, buffer_size);
                        // A prepared buffer on which no computation has completed still holds -1
                        // and is refused in the same way as an unprepared one.
                        if(h == nullptr || h->niter < 0)
                        {
                            return lattix_status_invalid_value;
                        }
                        Layout l;
                        // The value size comes from the stored datatype, as R only tells the real
                        // type of the output.
                        layout_of(h->max_iter, h->m, h->nnz, value_bytes(h->datatype), &l);
                        done = h->niter;
                        max_it = h->max_iter;
                        history = static_cast<const char*>(buffer) + l.history;
                        return lattix_status_success;
                    });
    if(status != lattix_status_success)
    {
        return status;
    }
    // After a run of 0 sweeps nothing is copied, so data is not checked then.
    if(done > 0 && check_host(data) != lattix_status_success)
    {
        return lattix_status_invalid_pointer;
    }

    const double* h = reinterpret_cast<const double*>(history);
    // Closes the gap between the two halves, and data needs room for twice the sweeps done. With a
    // maximum of 10 and 3 sweeps, data[0..2] come from h[0..2] and data[3..5] from h[10..12].
    for(lattix_int k = 0; k < done; ++k)
    {
        data[k] = static_cast<R>(h[k]);
        data[done + k] = static_cast<R>(h[max_it + k]);
    }
    *niter = done;
    return lattix_status_success;
}
} // namespace

extern "C"
{
    lattix_status lattix_csritilu0_buffer_size(lattix_handle handle, lattix_itilu0_alg alg,
                                               lattix_int options, lattix_int nmaxiter,
                                               lattix_int m, lattix_int nnz, const lattix_int* ptr,
                                               const lattix_int* ind, lattix_index_base base,
                                               lattix_datatype datatype, size_t* buffer_size)
    {
        (void)alg;
        (void)options;
        torqStream_t stream = nullptr;
        lattix_status status =
            check_pattern_args(handle, &stream, nmaxiter, m, nnz, ptr, ind, base, datatype);
        if(status != lattix_status_success)
        {
            return status;
        }
        if(check_host(buffer_size) != lattix_status_success)
        {
            return lattix_status_invalid_pointer;
        }
        Layout l;
        // Neither the algorithm nor the options enter the size, so a buffer of this size serves
        // any combination of them.
        layout_of(nmaxiter, m, nnz, value_bytes(datatype), &l);
        *buffer_size = l.total;
        return lattix_status_success;
    }

    lattix_status lattix_csritilu0_preprocess(lattix_handle handle, lattix_itilu0_alg alg,
                                              lattix_int options, lattix_int nmaxiter, lattix_int m,
                                              lattix_int nnz, const lattix_int* ptr,
                                              const lattix_int* ind, lattix_index_base base,
                                              lattix_datatype datatype, size_t buffer_size,
                                              void* buffer)
    {
        (void)alg;
        (void)options;
        torqStream_t stream = nullptr;
        lattix_status status =
            check_pattern_args(handle, &stream, nmaxiter, m, nnz, ptr, ind, base, datatype);
        if(status != lattix_status_success)
        {
            return status;
        }
        Layout l;
        layout_of(nmaxiter, m, nnz, value_bytes(datatype), &l);
        // A larger buffer is accepted; the parts keep their places and the surplus is not used.
        if(buffer_size < l.total)
        {
            return lattix_status_invalid_size;
        }
        status = check_device(static_cast<const char*>(buffer), static_cast<int64_t>(buffer_size));
        if(status != lattix_status_success)
        {
            return status;
        }

        return launch(stream,
                      [=]() -> lattix_status
                      {
                          // Has to come before the loops below, which use the offsets and columns
                          // as array positions without further tests.
                          if(!valid_offsets(ptr, m, nnz, base) || !valid_indices(ind, nnz, m, base))
                          {
                              return lattix_status_invalid_value;
                          }
                          lattix_int* diag =
                              reinterpret_cast<lattix_int*>(static_cast<char*>(buffer) + l.diag);
                          for(lattix_int i = 0; i < m; ++i)
                          {
                              // Stays -1 if the row has no diagonal entry. That is not an error
                              // here: sweep then leaves the multipliers of that column alone.
                              diag[i] = -1;
                              for(lattix_int p = ptr[i] - base; p < ptr[i + 1] - base; ++p)
                              {
                                  const lattix_int j = ind[p] - base;
                                  // The sums search the rows by column.
                                  if(p > ptr[i] - base && ind[p - 1] >= ind[p])
                                  {
                                      // Equal neighbours are refused as well, so columns 0, 3, 3
                                      // fail just as 0, 3, 2 do. The first entry of a row has no
                                      // predecessor to compare with.
                                      return lattix_status_requires_sorted_storage;
                                  }
                                  if(j == i)
                                  {
                                      diag[i] = p;
                                  }
                              }
                          }

                          // Filled in last, so a refused pattern returns before the buffer is
                          // marked as prepared.
                          Header* h = static_cast<Header*>(buffer);
                          h->magic = itilu0_magic;
                          h->datatype = datatype;
                          h->max_iter = nmaxiter;
                          h->m = m;
                          h->nnz = nnz;
                          h->base = base;
                          // Preparing a buffer again thus also discards the history of an earlier
                          // run.
                          h->niter = -1;
                          h->ptr = ptr;
                          h->ind = ind;
                          return lattix_status_success;
                      });
    }

// Generates the typed compute and history entry points for one value type. Tolerance and history
// data use the matching real type, so a complex matrix is served by the same history template as
// the real one of its precision.
#define LATTIX_ITILU0(p, T)                                                                        \
    lattix_status lattix_##p##csritilu0_compute(                                                   \
        lattix_handle handle, lattix_itilu0_alg alg, lattix_int options, lattix_int* nmaxiter,     \
        real_t<T> tol, lattix_int m, lattix_int nnz, const lattix_int* ptr, const lattix_int* ind, \
        const T* val, T* ilu0, lattix_index_base base, size_t buffer_size, void* buffer)           \
    {                                                                                              \
        return compute(handle, alg, options, nmaxiter, tol, m, nnz, ptr, ind, val, ilu0, base,     \
                       buffer_size, buffer);                                                       \
    }                                                                                              \
    lattix_status lattix_##p##csritilu0_history(lattix_handle handle, lattix_itilu0_alg alg,       \
                                                lattix_int* niter, real_t<T>* data,                \
                                                size_t buffer_size, void* buffer)                  \
    {                                                                                              \
        return history(handle, alg, niter, data, buffer_size, buffer);                             \
    }

    LATTIX_ITILU0(s, float)
    LATTIX_ITILU0(d, double)
    LATTIX_ITILU0(c, lattix_float_complex)
    LATTIX_ITILU0(z, lattix_double_complex)
#undef LATTIX_ITILU0
} // extern "C"
