// liblattix gather, nonzero counts, dense to CSR and compression.
#include "lattix_check.hpp"

#include <algorithm>
#include <cmath>

using namespace lattix_detail;

namespace
{
// Collects x_val[i] = y[x_ind[i]] with the base removed. With y = 10, 20, 30, indices 3, 1 and
// base 1 the result is 30, 10. An index may occur more than once, since y is only read.
template <typename T>
lattix_status gthr(lattix_handle handle, lattix_int nnz, const T* y, T* x_val,
                   const lattix_int* x_ind, lattix_index_base idx_base)
{
    torqStream_t stream = nullptr;
    if(!handle_live(handle, &stream))
    {
        return lattix_status_invalid_handle;
    }
    if(nnz < 0)
    {
        return lattix_status_invalid_size;
    }
    if(!valid_base(idx_base))
    {
        return lattix_status_invalid_value;
    }
    // Returns before any array is examined, so null pointers are accepted for an empty gather. The
    // size and the base have been validated by then.
    if(nnz == 0)
    {
        return lattix_status_success;
    }
    lattix_status status = check_device(x_ind, nnz);
    if(status == lattix_status_success)
    {
        status = check_device(x_val, nnz);
    }
    // The indices may reach anywhere in y's block, but not beyond it.
    int64_t y_room = 0;
    // The call has no length for y, so the room left in its device block serves as the bound for
    // the indices. The query is skipped after an earlier failure so that the first status is kept.
    if(status == lattix_status_success && !device_room(y, &y_room))
    {
        status = lattix_status_invalid_pointer;
    }
    if(status != lattix_status_success)
    {
        return status;
    }
    return launch(stream,
                  [=]
                  {
                      // All indices are tested before the first write, so a bad one leaves x_val
                      // unchanged. With base 1 and room for 5 entries, indices 1 to 5 pass and 6
                      // is refused.
                      if(!valid_indices(x_ind, nnz, y_room, idx_base))
                      {
                          return lattix_status_invalid_value;
                      }
                      for(lattix_int i = 0; i < nnz; ++i)
                      {
                          x_val[i] = y[x_ind[i] - idx_base];
                      }
                      return lattix_status_success;
                  });
}

// Checks shared by the routines that read a dense m x n array.
template <typename T>
lattix_status check_dense(lattix_handle handle, torqStream_t* stream, lattix_int m, lattix_int n,
                          const lattix_mat_descr descr, const T* A, lattix_int lda)
{
    // Fills the caller's stream variable for the launch that follows, and settles the order in
    // which faults are reported.
    if(!handle_live(handle, stream))
    {
        return lattix_status_invalid_handle;
    }
    if(!descr_live(descr))
    {
        return lattix_status_invalid_pointer;
    }
    // The leading dimension must cover a whole column, or columns would overlap. It has to be at
    // least 1 even when m is 0.
    if(m < 0 || n < 0 || lda < std::max<lattix_int>(1, m))
    {
        return lattix_status_invalid_size;
    }
    // The last column needs only its m entries, not a full lda: m = 3, n = 2 and lda = 4 need 4 *
    // 1 + 3 = 7. An array with no rows or no columns needs nothing, so its pointer is not
    // examined.
    return check_device(A, dense_extent(m, n, lda));
}

// Counts the nonzeros of each row or column and their total. dense2csr expects the row counts in
// just this form, since both use the same test against zero.
template <typename T>
lattix_status nnz(lattix_handle handle, lattix_direction dir, lattix_int m, lattix_int n,
                  const lattix_mat_descr descr, const T* A, lattix_int lda,
                  lattix_int* nnz_per_row_columns, lattix_int* nnz_total)
{
    torqStream_t stream = nullptr;
    lattix_status status = check_dense(handle, &stream, m, n, descr, A, lda);
    if(status != lattix_status_success)
    {
        return status;
    }
    if(dir != lattix_direction_row && dir != lattix_direction_column)
    {
        return lattix_status_invalid_value;
    }
    // From here the work is described as count lines of length entries: rows of n entries, or
    // columns of m. The counts array is therefore checked for m or n entries depending on the
    // direction.
    const bool by_row = dir == lattix_direction_row;
    const lattix_int count = by_row ? m : n;
    status = check_device(nnz_per_row_columns, count);
    if(status == lattix_status_success)
    {
        // Unlike the counts, the total is written through a host pointer, so null and device
        // addresses are refused.
        status = check_host(nnz_total);
    }
    if(status != lattix_status_success)
    {
        return status;
    }
    return launch(stream,
                  [=]
                  {
                      // When this is 0 while count is not, as for a matrix with rows but no
                      // columns, each count is written as 0 and so is the total.
                      const lattix_int length = by_row ? n : m;
                      // Counts one line from A each time it is called and stores nothing, so both
                      // passes below can use it.
                      auto line = [=](lattix_int k)
                      {
                          lattix_int found = 0;
                          for(lattix_int l = 0; l < length; ++l)
                          {
                              // Along a row the step is lda, along a column it is 1. The cast
                              // widens the product before it can overflow. The comparison is
                              // exact: NaN counts as nonzero, negative zero does not, and a
                              // complex entry counts if either part is nonzero.
                              found += by_row ? A[k + int64_t(l) * lda] != T(0)
                                              : A[l + int64_t(k) * lda] != T(0);
                          }
                          return found;
                      };
                      // Counted before anything is written: the total may exceed lattix_int.
                      int64_t total = 0;
                      for(lattix_int k = 0; k < count; ++k)
                      {
                          total += line(k);
                      }
                      // Each line fits lattix_int by itself, but their sum may not; 50000 x 50000
                      // nonzeros already exceed a 32-bit int. Neither output has been touched when
                      // this fails.
                      if(total > std::numeric_limits<lattix_int>::max())
                      {
                          return lattix_status_invalid_size;
                      }
                      // The second pass repeats the counting instead of keeping the first pass's
                      // results, which avoids a temporary array at the price of reading A twice.
                      for(lattix_int k = 0; k < count; ++k)
                      {
                          nnz_per_row_columns[k] = line(k);
                      }
                      *nnz_total = static_cast<lattix_int>(total);
                      return lattix_status_success;
                  });
}

// Count of a row's entries whose modulus exceeds tol.
template <typename T>
lattix_int kept_in_row(const T* val, lattix_int begin, lattix_int end, real_t<T> tol)
{
    // begin and end are row offsets as stored, base included, so callers pass val already shifted
    // back by the base. An empty row gives 0.
    lattix_int kept = 0;
    for(lattix_int k = begin; k < end; ++k)
    {
        // The comparison is strict: for 0.5, -2, 1 and a tolerance of 1 only -2 is kept. Zeros are
        // therefore dropped even at tolerance 0, and so is NaN, which compares false. For complex
        // values std::abs is the modulus.
        kept += std::abs(val[k]) > tol;
    }
    return kept;
}

// Works in two passes over A: the first checks the caller's counts and the room without writing,
// the second fills the arrays. A refused call thus leaves the output as it was.
template <typename T>
lattix_status dense2csr(lattix_handle handle, lattix_int m, lattix_int n,
                        const lattix_mat_descr descr, const T* A, lattix_int lda,
                        const lattix_int* nnz_per_rows, T* csr_val, lattix_int* csr_row_ptr,
                        lattix_int* csr_col_ind)
{
    torqStream_t stream = nullptr;
    lattix_status status = check_dense(handle, &stream, m, n, descr, A, lda);
    if(status == lattix_status_success)
    {
        status = check_device(nnz_per_rows, m);
    }
    if(status == lattix_status_success)
    {
        status = check_device(csr_row_ptr, offsets_extent(m));
    }
    // Without rows nothing is launched and csr_row_ptr is not written, not even its first entry.
    if(status != lattix_status_success || m == 0)
    {
        return status;
    }
    // Room is checked once the count is known; an empty matrix needs none.
    const CsrOutput out(csr_val, csr_col_ind);
    // Copied into a local so that the launch body captures the value and not the descriptor.
    const lattix_int base = descr->base;
    return launch(stream,
                  [=]
                  {
                      // The caller's counts must be those of A.
                      int64_t total = 0;
                      // Rows are walked across the columns, with the total in 64 bits so that it
                      // can be compared with the limit below.
                      for(lattix_int i = 0; i < m; ++i)
                      {
                          lattix_int found = 0;
                          for(lattix_int j = 0; j < n; ++j)
                          {
                              found += A[i + int64_t(j) * lda] != T(0);
                          }
                          // The first row that disagrees ends the call. Counts from nnz by row on
                          // the same array agree by construction.
                          if(found != nnz_per_rows[i])
                          {
                              return lattix_status_invalid_value;
                          }
                          total += found;
                      }
                      // The largest number stored is the last offset, total + base, so the base is
                      // taken off the limit. With a 32-bit lattix_int and base 1, a total of
                      // 2147483647 is refused because its end offset would be 2147483648.
                      if(total > std::numeric_limits<lattix_int>::max() - base)
                      {
                          return lattix_status_invalid_size;
                      }
                      // With no nonzeros the value and index arrays may be null; otherwise both
                      // must be device arrays with at least total entries.
                      const lattix_status fit = out.fits(total);
                      if(fit != lattix_status_success)
                      {
                          return fit;
                      }
                      // Stays zero-based as a position in the output; the base is added only to
                      // what is stored. It cannot pass the checked room, since the filling loop
                      // applies the same test as the counting loop.
                      lattix_int next = 0;
                      csr_row_ptr[0] = base;
                      // For the rows 0, 5 and 7, 0 with base 1 this writes values 5, 7, columns 2,
                      // 1 and offsets 1, 2, 3. Columns come out ascending within each row because
                      // j ascends.
                      for(lattix_int i = 0; i < m; ++i)
                      {
                          for(lattix_int j = 0; j < n; ++j)
                          {
                              const T v = A[i + int64_t(j) * lda];
                              if(v != T(0))
                              {
                                  csr_val[next] = v;
                                  csr_col_ind[next] = j + base;
                                  ++next;
                              }
                          }
                          // Written for empty rows too, which repeat the previous offset.
                          csr_row_ptr[i + 1] = next + base;
                      }
                      return lattix_status_success;
                  });
}

// Checks shared by both compression routines: the handle, descriptor, sizes,
// the tolerance, and the input row offsets, which must cover m + 1 entries.
template <typename T>
lattix_status check_compress(lattix_handle handle, torqStream_t* stream, lattix_int m, lattix_int n,
                             const lattix_mat_descr descr, const lattix_int* csr_row_ptr,
                             const lattix_int* nnz_per_row, T tol)
{
    // nnz_compress writes nnz_per_row and csr2csr_compress reads it, but the room needed is the
    // same, so one check serves both.
    if(!handle_live(handle, stream))
    {
        return lattix_status_invalid_handle;
    }
    if(!descr_live(descr))
    {
        return lattix_status_invalid_pointer;
    }
    if(m < 0 || n < 0)
    {
        return lattix_status_invalid_size;
    }
    // The negated form refuses NaN along with negative tolerances. For complex types only the real
    // part is looked at, here and later as the bound.
    if(!(real_part(tol) >= 0))
    {
        return lattix_status_invalid_value;
    }
    lattix_status status = check_device(csr_row_ptr, offsets_extent(m));
    return status == lattix_status_success ? check_device(nnz_per_row, m) : status;
}

// Gives the per-row counts that csr2csr_compress demands for the same matrix and tolerance. It
// takes no length for the values, so that is derived from the row offsets inside the launch.
template <typename T>
lattix_status nnz_compress(lattix_handle handle, lattix_int m, const lattix_mat_descr descr_A,
                           const T* csr_val_A, const lattix_int* csr_row_ptr_A,
                           lattix_int* nnz_per_row, lattix_int* nnz_C, T tol)
{
    torqStream_t stream = nullptr;
    // This routine has no column count; 0 is passed because it satisfies the shared size test.
    lattix_status status =
        check_compress(handle, &stream, m, 0, descr_A, csr_row_ptr_A, nnz_per_row, tol);
    if(status == lattix_status_success)
    {
        status = check_host(nnz_C);
    }
    if(status != lattix_status_success || m == 0)
    {
        // An empty matrix still gets its total, written directly without a launch. On an error
        // *nnz_C keeps its value.
        if(status == lattix_status_success)
        {
            *nnz_C = 0;
        }
        return status;
    }
    // The room is looked up now but judged in the launch, once the number of entries is known.
    // Until then a null value array cannot be called wrong, as the matrix may have no entries.
    int64_t val_room = 0;
    const bool on_dev = device_room(csr_val_A, &val_room);
    const lattix_int base = descr_A->base;
    const real_t<T> bound = real_part(tol);
    return launch(stream,
                  [=]
                  {
                      // Offsets 0, 2, 5 with base 0 give 5 entries. As nnz comes from the last
                      // offset, the end test in valid_offsets is met by construction; what it
                      // still proves is that the offsets start at base and never decrease, which
                      // also makes nnz non-negative.
                      const int64_t nnz = static_cast<int64_t>(csr_row_ptr_A[m]) - base;
                      if(!valid_offsets(csr_row_ptr_A, m, nnz, base))
                      {
                          return lattix_status_invalid_value;
                      }
                      if(nnz > 0 && !on_dev)
                      {
                          return lattix_status_invalid_pointer;
                      }
                      if(nnz > val_room)
                      {
                          return lattix_status_invalid_size;
                      }
                      // Shifted back by the base so that stored offsets index it directly: with
                      // base 1 the first row starts at offset 1, and val[1] is the first value.
                      const T* val = csr_val_A - base;
                      lattix_int total = 0;
                      for(lattix_int i = 0; i < m; ++i)
                      {
                          nnz_per_row[i] =
                              kept_in_row(val, csr_row_ptr_A[i], csr_row_ptr_A[i + 1], bound);
                          // Cannot overflow, because at most nnz entries are kept and that number
                          // was derived from a lattix_int offset.
                          total += nnz_per_row[i];
                      }
                      *nnz_C = total;
                      return lattix_status_success;
                  });
}

// Copies the entries above the tolerance into a new CSR matrix. The sequence is validate, recount,
// check the output room, then write, so no output array changes on a refused call. nnz_per_row
// must match this matrix and tolerance, as nnz_compress would produce it.
template <typename T>
lattix_status csr2csr_compress(lattix_handle handle, lattix_int m, lattix_int n,
                               const lattix_mat_descr descr_A, const T* csr_val_A,
                               const lattix_int* csr_row_ptr_A, const lattix_int* csr_col_ind_A,
                               lattix_int nnz_A, const lattix_int* nnz_per_row, T* csr_val_C,
                               lattix_int* csr_row_ptr_C, lattix_int* csr_col_ind_C, T tol)
{
    torqStream_t stream = nullptr;
    lattix_status status =
        check_compress(handle, &stream, m, n, descr_A, csr_row_ptr_A, nnz_per_row, tol);
    // Tested before nnz_A is used as an extent for the two input arrays below.
    if(status == lattix_status_success && nnz_A < 0)
    {
        status = lattix_status_invalid_size;
    }
    if(status == lattix_status_success)
    {
        status = check_device(csr_val_A, nnz_A);
    }
    if(status == lattix_status_success)
    {
        status = check_device(csr_col_ind_A, nnz_A);
    }
    if(status == lattix_status_success)
    {
        status = check_device(csr_row_ptr_C, offsets_extent(m));
    }
    // With no rows the call ends here and csr_row_ptr_C is not written.
    if(status != lattix_status_success || m == 0)
    {
        return status;
    }
    const CsrOutput out(csr_val_C, csr_col_ind_C);
    const lattix_int base = descr_A->base;
    const real_t<T> bound = real_part(tol);
    return launch(stream,
                  [=]
                  {
                      // Here nnz_A comes from the caller, so the offsets must end exactly at nnz_A
                      // + base. That ties the rows to the entries whose room was checked.
                      if(!valid_offsets(csr_row_ptr_A, m, nnz_A, base) ||
                         !valid_indices(csr_col_ind_A, nnz_A, n, base))
                      {
                          return lattix_status_invalid_value;
                      }
                      const T* val = csr_val_A - base;
                      const lattix_int* col = csr_col_ind_A - base;
                      // The caller's counts must be those of A at this tolerance.
                      lattix_int total = 0;
                      // Recounts every row before writing. Too small a count from the caller would
                      // mean it sized the output for fewer entries than will be written.
                      for(lattix_int i = 0; i < m; ++i)
                      {
                          const lattix_int kept =
                              kept_in_row(val, csr_row_ptr_A[i], csr_row_ptr_A[i + 1], bound);
                          if(kept != nnz_per_row[i])
                          {
                              return lattix_status_invalid_value;
                          }
                          total += kept;
                      }
                      // The total needs no test for overflow: it is at most nnz_A, and nnz_A +
                      // base is already stored as the last input offset.
                      const lattix_status fit = out.fits(total);
                      if(fit != lattix_status_success)
                      {
                          return fit;
                      }
                      lattix_int next = 0;
                      csr_row_ptr_C[0] = base;
                      for(lattix_int i = 0; i < m; ++i)
                      {
                          // For values 0.1, 3, -2 in columns 0, 1, 4 with tolerance 0.5 and base
                          // 0, the row becomes 3, -2 in columns 1, 4 and its offsets are 0, 2.
                          // Entries keep their input order, so a sorted row stays sorted.
                          for(lattix_int k = csr_row_ptr_A[i]; k < csr_row_ptr_A[i + 1]; ++k)
                          {
                              // Must remain the same test as in kept_in_row, since the room was
                              // checked against that count.
                              if(std::abs(val[k]) > bound)
                              {
                                  csr_val_C[next] = val[k];
                                  // Copied without adjustment because input and output share the
                                  // base of descr_A.
                                  csr_col_ind_C[next] = col[k];
                                  ++next;
                              }
                          }
                          // A row that lost all its entries repeats the previous offset.
                          csr_row_ptr_C[i + 1] = next + base;
                      }
                      return lattix_status_success;
                  });
}
} // namespace

// Pasting p into the names gives, for s, lattix_sgthr, lattix_snnz and so on. Each wrapper only
// forwards, so the checks stay in the templates and are the same for all value types.
#define LATTIX_CONVERSIONS(p, T)                                                                   \
    lattix_status lattix_##p##gthr(lattix_handle handle, lattix_int nnz, const T* y, T* x_val,     \
                                   const lattix_int* x_ind, lattix_index_base idx_base)            \
    {                                                                                              \
        return gthr(handle, nnz, y, x_val, x_ind, idx_base);                                       \
    }                                                                                              \
    lattix_status lattix_##p##nnz(lattix_handle handle, lattix_direction dir, lattix_int m,        \
                                  lattix_int n, const lattix_mat_descr descr, const T* A,          \
                                  lattix_int lda, lattix_int* nnz_per_row_columns,                 \
                                  lattix_int* nnz_total)                                           \
    {                                                                                              \
        return nnz(handle, dir, m, n, descr, A, lda, nnz_per_row_columns, nnz_total);              \
    }                                                                                              \
    lattix_status lattix_##p##dense2csr(lattix_handle handle, lattix_int m, lattix_int n,          \
                                        const lattix_mat_descr descr, const T* A, lattix_int lda,  \
                                        const lattix_int* nnz_per_rows, T* csr_val,                \
                                        lattix_int* csr_row_ptr, lattix_int* csr_col_ind)          \
    {                                                                                              \
        return dense2csr(handle, m, n, descr, A, lda, nnz_per_rows, csr_val, csr_row_ptr,          \
                         csr_col_ind);                                                             \
    }                                                                                              \
    lattix_status lattix_##p##nnz_compress(                                                        \
        lattix_handle handle, lattix_int m, const lattix_mat_descr descr_A, const T* csr_val_A,    \
        const lattix_int* csr_row_ptr_A, lattix_int* nnz_per_row, lattix_int* nnz_C, T tol)        \
    {                                                                                              \
        return nnz_compress(handle, m, descr_A, csr_val_A, csr_row_ptr_A, nnz_per_row, nnz_C,      \
                            tol);                                                                  \
    }                                                                                              \
    lattix_status lattix_##p##csr2csr_compress(                                                    \
        lattix_handle handle, lattix_int m, lattix_int n, const lattix_mat_descr descr_A,          \
        const T* csr_val_A, const lattix_int* csr_row_ptr_A, const lattix_int* csr_col_ind_A,      \
        lattix_int nnz_A, const lattix_int* nnz_per_row, T* csr_val_C, lattix_int* csr_row_ptr_C,  \
        lattix_int* csr_col_ind_C, T tol)                                                          \
    {                                                                                              \
        return csr2csr_compress(handle, m, n, descr_A, csr_val_A, csr_row_ptr_A, csr_col_ind_A,    \
                                nnz_A, nnz_per_row, csr_val_C, csr_row_ptr_C, csr_col_ind_C, tol); \
    }

// The templates above have internal linkage through the unnamed namespace; these instantiations
// are what other code can link to.
extern "C"
{
    LATTIX_CONVERSIONS(s, float)
    LATTIX_CONVERSIONS(d, double)
    LATTIX_CONVERSIONS(c, lattix_float_complex)
    LATTIX_CONVERSIONS(z, lattix_double_complex)
} // extern "C"
