/*
 * Picks the sparse library's routine for a value type at compile time. A table, Lattix, holds one
 * set of routine pointers per value type, and each wrapper calls the entry of the same name with
 * its arguments in unchanged order. The wrappers keep no state and check nothing, so sizes,
 * buffers and the order of calls are up to the caller. Since the bodies live here and not in the
 * header, only the four value types instantiated at the end can be linked.
 */
#include "lattix_wrapper.hpp"

namespace velquin
{
namespace
{
// The sparse library's routines for one value type.
template <typename T> struct Lattix;

// One line per routine, with the type's prefix pasted into its name: for (d, double), gthr becomes
// lattix_dgthr. These are full specializations, so every routine named must be declared for all
// four prefixes, even if no caller uses it. A new routine needs an entry here, a wrapper below, a
// line in LATTIX_WRAPPERS and a declaration in the header.
#define LATTIX_ROUTINES(p, T)                                                                      \
    template <> struct Lattix<T>                                                                   \
    {                                                                                              \
        static constexpr auto gthr = lattix_##p##gthr;                                             \
        static constexpr auto nnz = lattix_##p##nnz;                                               \
        static constexpr auto dense2csr = lattix_##p##dense2csr;                                   \
        static constexpr auto nnz_compress = lattix_##p##nnz_compress;                             \
        static constexpr auto csr2csr_compress = lattix_##p##csr2csr_compress;                     \
        static constexpr auto bsric0_buffer_size = lattix_##p##bsric0_buffer_size;                 \
        static constexpr auto bsric0_analysis = lattix_##p##bsric0_analysis;                       \
        static constexpr auto bsric0 = lattix_##p##bsric0;                                         \
        static constexpr auto csritilu0_compute = lattix_##p##csritilu0_compute;                   \
        static constexpr auto csritilu0_history = lattix_##p##csritilu0_history;                   \
    };

// The prefix and the type must agree: the member pointers take their type from the routine, so a
// wrong pair shows up only when a wrapper passes pointers of another type.
LATTIX_ROUTINES(s, float)
LATTIX_ROUTINES(d, double)
LATTIX_ROUTINES(c, std::complex<float>)
LATTIX_ROUTINES(z, std::complex<double>)
#undef LATTIX_ROUTINES
} // namespace

// y is read and x_val is written, both of type T; the positions in x_ind are passed on together
// with idx_base, and no index is shifted here.
template <typename T>
lattix_status lattixTgthr(lattix_handle handle, int nnz, const T* y, T* x_val, const int* x_ind,
                          lattix_index_base idx_base)
{
    return Lattix<T>::gthr(handle, nnz, y, x_val, x_ind, idx_base);
}

// dir goes to the library untouched, so the caller decides by it what the entries of
// nnz_per_row_columns count, and has to size that array to match.
template <typename T>
lattix_status lattixTnnz(lattix_handle handle, lattix_direction dir, int m, int n,
                         const lattix_mat_descr descr, const T* A, int lda,
                         int* nnz_per_row_columns, int* nnz_total)
{
    return Lattix<T>::nnz(handle, dir, m, n, descr, A, lda, nnz_per_row_columns, nnz_total);
}

// The counts in nnz_per_rows are an input, so they must be known before this call, for instance
// from lattixTnnz. There is no dir parameter here: the counts have to be those of the rows.
template <typename T>
lattix_status lattixTdense2csr(lattix_handle handle, int m, int n, const lattix_mat_descr descr,
                               const T* A, int lda, const int* nnz_per_rows, T* csr_val,
                               int* csr_row_ptr, int* csr_col_ind)
{
    return Lattix<T>::dense2csr(handle, m, n, descr, A, lda, nnz_per_rows, csr_val, csr_row_ptr,
                                csr_col_ind);
}

// Fills nnz_per_row and nnz_C, the counts that lattixTcsr2csr_compress needs for the same matrix.
// tol has the value type itself and is passed by value, so for complex T it is a complex number.
template <typename T>
lattix_status lattixTnnz_compress(lattix_handle handle, int m, const lattix_mat_descr descr_A,
                                  const T* csr_val_A, const int* csr_row_ptr_A, int* nnz_per_row,
                                  int* nnz_C, T tol)
{
    return Lattix<T>::nnz_compress(handle, m, descr_A, csr_val_A, csr_row_ptr_A, nnz_per_row, nnz_C,
                                   tol);
}

// Takes nnz_per_row as input, so lattixTnnz_compress comes first, with the same tol: other counts
// would not fit the entries kept here. The arrays of C are separate from those of A, which stay
// const.
template <typename T>
lattix_status lattixTcsr2csr_compress(lattix_handle handle, int m, int n,
                                      const lattix_mat_descr descr_A, const T* csr_val_A,
                                      const int* csr_row_ptr_A, const int* csr_col_ind_A, int nnz_A,
                                      const int* nnz_per_row, T* csr_val_C, int* csr_row_ptr_C,
                                      int* csr_col_ind_C, T tol)
{
    return Lattix<T>::csr2csr_compress(handle, m, n, descr_A, csr_val_A, csr_row_ptr_A,
                                       csr_col_ind_A, nnz_A, nnz_per_row, csr_val_C, csr_row_ptr_C,
                                       csr_col_ind_C, tol);
}

// First of the three bsric0 steps: it yields the size of the temp_buffer that the next two take.
// The matrix arguments and info should be the same in all three.
template <typename T>
lattix_status lattixTbsric0_buffer_size(lattix_handle handle, lattix_direction dir, int mb,
                                        int nnzb, const lattix_mat_descr descr, const T* bsr_val,
                                        const int* bsr_row_ptr, const int* bsr_col_ind,
                                        int block_dim, lattix_mat_info info, size_t* buffer_size)
{
    return Lattix<T>::bsric0_buffer_size(handle, dir, mb, nnzb, descr, bsr_val, bsr_row_ptr,
                                         bsr_col_ind, block_dim, info, buffer_size);
}

// Second step. The values are still const here, and info is the object that links this call to
// lattixTbsric0. analysis and solve are two different enum types, so swapping them does not
// compile.
template <typename T>
lattix_status lattixTbsric0_analysis(lattix_handle handle, lattix_direction dir, int mb, int nnzb,
                                     const lattix_mat_descr descr, const T* bsr_val,
                                     const int* bsr_row_ptr, const int* bsr_col_ind, int block_dim,
                                     lattix_mat_info info, lattix_analysis_policy analysis,
                                     lattix_solve_policy solve, void* temp_buffer)
{
    return Lattix<T>::bsric0_analysis(handle, dir, mb, nnzb, descr, bsr_val, bsr_row_ptr,
                                      bsr_col_ind, block_dim, info, analysis, solve, temp_buffer);
}

// Last step. bsr_val is no longer const: the result replaces the matrix values, so a caller who
// still needs them must copy them first. The pattern arrays remain const.
template <typename T>
lattix_status lattixTbsric0(lattix_handle handle, lattix_direction dir, int mb, int nnzb,
                            const lattix_mat_descr descr, T* bsr_val, const int* bsr_row_ptr,
                            const int* bsr_col_ind, int block_dim, lattix_mat_info info,
                            lattix_solve_policy policy, void* temp_buffer)
{
    return Lattix<T>::bsric0(handle, dir, mb, nnzb, descr, bsr_val, bsr_row_ptr, bsr_col_ind,
                             block_dim, info, policy, temp_buffer);
}

// csr_val is only read and the factors go to ilu0, unlike in lattixTbsric0, which works in place.
// niter is a pointer, so the library can report through it. tol is real even for complex T: for
// std::complex<float> it is a float.
template <typename T>
lattix_status lattixTcsritilu0_compute(lattix_handle handle, lattix_itilu0_alg alg, int options,
                                       int* niter, typename numeric_traits<T>::value_type tol,
                                       int m, int nnz, const int* csr_row_ptr,
                                       const int* csr_col_ind, const T* csr_val, T* ilu0,
                                       lattix_index_base idx_base, size_t buffer_size, void* buffer)
{
    return Lattix<T>::csritilu0_compute(handle, alg, options, niter, tol, m, nnz, csr_row_ptr,
                                        csr_col_ind, csr_val, ilu0, idx_base, buffer_size, buffer);
}

// Takes the alg and buffer of a preceding lattixTcsritilu0_compute, so the buffer must be kept
// until the history has been read. T selects the routine and the type of data only; no matrix is
// passed.
template <typename T>
lattix_status lattixTcsritilu0_history(lattix_handle handle, lattix_itilu0_alg alg, int* niter,
                                       typename numeric_traits<T>::value_type* data,
                                       size_t buffer_size, void* buffer)
{
    return Lattix<T>::csritilu0_history(handle, alg, niter, data, buffer_size, buffer);
}

// Emits each wrapper for one value type. A wrapper left out here still compiles in callers, since
// the header declares it, but fails at link time.
#define LATTIX_WRAPPERS(T)                                                                         \
    template decltype(lattixTgthr<T>) lattixTgthr<T>;                                              \
    template decltype(lattixTnnz<T>) lattixTnnz<T>;                                                \
    template decltype(lattixTdense2csr<T>) lattixTdense2csr<T>;                                    \
    template decltype(lattixTnnz_compress<T>) lattixTnnz_compress<T>;                              \
    template decltype(lattixTcsr2csr_compress<T>) lattixTcsr2csr_compress<T>;                      \
    template decltype(lattixTbsric0_buffer_size<T>) lattixTbsric0_buffer_size<T>;                  \
    template decltype(lattixTbsric0_analysis<T>) lattixTbsric0_analysis<T>;                        \
    template decltype(lattixTbsric0<T>) lattixTbsric0<T>;                                          \
    template decltype(lattixTcsritilu0_compute<T>) lattixTcsritilu0_compute<T>;                    \
    template decltype(lattixTcsritilu0_history<T>) lattixTcsritilu0_history<T>;

// These four match the specializations of Lattix above; a type listed here without one would not
// compile.
LATTIX_WRAPPERS(float)
LATTIX_WRAPPERS(double)
LATTIX_WRAPPERS(std::complex<float>)
LATTIX_WRAPPERS(std::complex<double>)
#undef LATTIX_WRAPPERS
} // namespace velquin
