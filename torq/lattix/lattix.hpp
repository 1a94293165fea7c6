// lattix: the accelerator sparse library, emulated on the host by liblattix.
#pragma once

#include "torq_runtime.hpp"

#include <complex>
#include <stddef.h>
#include <stdint.h>

extern "C" {

// Values 0 to 7 carry the same names and numbers as densix_status, while those from 8 on have no
// counterpart there. The two are still distinct types, so a status has to be turned into text by
// the function of its own library.
typedef enum lattix_status_
{
    // Success is zero, so a status used directly as a condition is true on failure. Compare with
    // this enumerator instead.
    lattix_status_success                 = 0,
    lattix_status_invalid_handle          = 1,
    lattix_status_not_implemented         = 2,
    lattix_status_invalid_pointer         = 3,
    lattix_status_invalid_size            = 4,
    lattix_status_memory_error            = 5,
    lattix_status_internal_error          = 6,
    lattix_status_invalid_value           = 7,
    lattix_status_arch_mismatch           = 8,
    // Unlike the statuses about bad arguments, this one concerns the values of the matrix:
    // lattix_bsric0_zero_pivot reports it together with the block row concerned.
    lattix_status_zero_pivot              = 9,
    lattix_status_not_initialized         = 10,
    lattix_status_type_mismatch           = 11,
    lattix_status_requires_sorted_storage = 12,
    lattix_status_thrown_exception        = 13,
    lattix_status_continue                = 14
} lattix_status;

// The three object types are pointers to structs that are only declared here, so callers can hold
// and pass them but cannot look inside or allocate them. Each is obtained from its create function
// and given back to the matching destroy function. A densix handle is a different type and cannot
// be passed in place of a lattix one.
typedef struct _lattix_handle*    lattix_handle;
// Writing const before this typedef makes the pointer constant, not the descriptor it points to. A
// const lattix_mat_descr parameter therefore does not by itself promise that the descriptor stays
// unchanged.
typedef struct _lattix_mat_descr* lattix_mat_descr;
// Used by the block Cholesky routines and their pivot query. The iterative LU routines take no
// info object and work through a caller-supplied buffer instead.
typedef struct _lattix_mat_info*  lattix_mat_info;

// Signed 32-bit, and used for dimensions, row pointers, column indices and entry counts alike, so
// a matrix can hold at most 2147483647 entries. Buffer sizes are size_t and are not bound by this
// limit.
typedef int32_t              lattix_int;
// The complex types are C++ library types, so this header needs a C++ compiler in spite of the C
// linkage. Each value is stored as its real part followed by its imaginary part, so an array of n
// values occupies 2n reals.
typedef std::complex<float>  lattix_float_complex;
typedef std::complex<double> lattix_double_complex;

// The base shifts row pointers and column indices together. Two rows with 2 and 1 entries have the
// row pointers 0, 2, 3 in base zero and 1, 3, 4 in base one. Some routines read the base from a
// descriptor, while others, such as gthr and the iterative LU, take it as an argument.
typedef enum lattix_index_base_
{
    lattix_index_base_zero = 0,
    lattix_index_base_one  = 1
} lattix_index_base;

// Describes how the stored entries are to be understood and does not change the storage. The
// general type is zero, the value a fresh descriptor starts with.
typedef enum lattix_matrix_type_
{
    lattix_matrix_type_general    = 0,
    lattix_matrix_type_symmetric  = 1,
    lattix_matrix_type_hermitian  = 2,
    lattix_matrix_type_triangular = 3
} lattix_matrix_type;

// Names the triangle that is meant when a matrix is described by one of its halves, the diagonal
// belonging to both.
typedef enum lattix_fill_mode_
{
    lattix_fill_mode_lower = 0,
    lattix_fill_mode_upper = 1
} lattix_fill_mode;

// With the unit kind the diagonal is taken to be all ones, whatever is stored there. With the
// non-unit kind the stored diagonal entries count.
typedef enum lattix_diag_type_
{
    lattix_diag_type_non_unit = 0,
    lattix_diag_type_unit     = 1
} lattix_diag_type;

// Storage order of the entries inside one block of a block matrix.
typedef enum lattix_direction_
{
    // A 2 x 2 block with rows (1, 2) and (3, 4) is stored as 1, 2, 3, 4 by row and as 1, 3, 2, 4
    // by column. The nnz routines take the same type for another choice: whether entries are
    // counted per row or per column.
    lattix_direction_row    = 0,
    lattix_direction_column = 1
} lattix_direction;

// Taken by the bsric0 analysis only. The factorization that follows takes just a solve policy.
typedef enum lattix_analysis_policy_
{
    lattix_analysis_policy_reuse = 0,
    lattix_analysis_policy_force = 1
} lattix_analysis_policy;

typedef enum lattix_solve_policy_
{
    // The sole enumerator, so it is what callers pass to both the bsric0 analysis and the
    // factorization.
    lattix_solve_policy_auto = 0
} lattix_solve_policy;

// Passed anew to the buffer size, preprocessing, computation and history calls of the iterative
// LU, so the caller has to carry the choice through the whole sequence.
typedef enum lattix_itilu0_alg_
{
    lattix_itilu0_alg_default           = 0,
    lattix_itilu0_alg_async_inplace     = 1,
    lattix_itilu0_alg_async_split       = 2,
    lattix_itilu0_alg_sync_split        = 3,
    lattix_itilu0_alg_sync_split_fusion = 4
} lattix_itilu0_alg;

// Value type codes of the typeless entry points; the gaps are reserved.
typedef enum lattix_datatype_ : unsigned int
{
    // For the iterative LU the code has to agree with the letter of the typed calls: f32_r goes
    // with s, f64_r with d, f32_c with c and f64_c with z. The typeless calls see no value
    // pointer, so the compiler cannot catch a mismatch. The numbering skips 153 and 156 to 159, so
    // a table indexed from 151 would have holes.
    lattix_datatype_f32_r = 151,
    lattix_datatype_f64_r = 152,
    lattix_datatype_f32_c = 154,
    lattix_datatype_f64_c = 155,
    // The integer codes have no typed routines in this header, whose macros are expanded for the
    // two real and two complex types only.
    lattix_datatype_i8_r  = 160,
    lattix_datatype_u8_r  = 161,
    lattix_datatype_i32_r = 162,
    lattix_datatype_u32_r = 163
} lattix_datatype;

// The enumerator's name without its prefix, e.g. "invalid_size"; "unknown"
// for a value outside the enumeration.
const char* lattix_get_status_name(lattix_status status);

// The new handle is returned through the pointer because the result itself is the status. It is
// needed before any conversion or factorization, as each of them takes a handle first.
lattix_status lattix_create_handle(lattix_handle* handle);
// Takes the handle by value, so the caller's variable keeps the old pointer afterwards and must
// not be used again.
lattix_status lattix_destroy_handle(lattix_handle handle);
// The stream belongs to the handle and is not an argument of the numeric routines, so it has to be
// set before the calls whose work should go to it. Code that shares a handle also shares this
// setting.
lattix_status lattix_set_stream(lattix_handle handle, torqStream_t stream);
lattix_status lattix_get_stream(lattix_handle handle, torqStream_t* stream);
// Needs a handle, unlike densix_get_version_string, and yields a number instead of text.
lattix_status lattix_get_version(lattix_handle handle, int* version);
lattix_status lattix_get_git_rev(lattix_handle handle, char* rev);

// A fresh descriptor describes a general matrix with zero-based indices.
lattix_status lattix_create_mat_descr(lattix_mat_descr* descr);
// The descriptor is passed by value here too, so the caller's copy of the pointer is stale once
// this returns.
lattix_status lattix_destroy_mat_descr(lattix_mat_descr descr);
// The destination comes first. It is passed by value, so the call cannot create a descriptor: both
// must already come from lattix_create_mat_descr.
lattix_status lattix_copy_mat_descr(lattix_mat_descr dest, const lattix_mat_descr src);
lattix_status lattix_set_mat_index_base(lattix_mat_descr descr, lattix_index_base base);
// The getters return the enumerator itself, which leaves no room for a status. The setters do
// return one.
lattix_index_base lattix_get_mat_index_base(const lattix_mat_descr descr);
lattix_status lattix_set_mat_type(lattix_mat_descr descr, lattix_matrix_type type);
lattix_matrix_type lattix_get_mat_type(const lattix_mat_descr descr);
// Fill mode and diagonal kind have setters of their own beside the matrix type, so describing a
// unit lower triangular matrix takes three calls.
lattix_status lattix_set_mat_fill_mode(lattix_mat_descr descr, lattix_fill_mode fill_mode);
lattix_fill_mode lattix_get_mat_fill_mode(const lattix_mat_descr descr);
lattix_status lattix_set_mat_diag_type(lattix_mat_descr descr, lattix_diag_type diag_type);
lattix_diag_type lattix_get_mat_diag_type(const lattix_mat_descr descr);

// Holds the analysis data of a matrix between the analysis and later calls.
lattix_status lattix_create_mat_info(lattix_mat_info* info);
// Destroy the info only after the last call that needs it. For bsric0 that means after the
// analysis, the factorization and lattix_bsric0_zero_pivot, which looks up the outcome through the
// same object.
lattix_status lattix_destroy_mat_info(lattix_mat_info info);

// Conversions and compression; every routine runs as one launch on the
// handle's stream. Dense arrays are column-major; counts and totals
// returned through a host pointer (nnz_total, nnz_c) are host memory.
#define LATTIX_CONVERSIONS(p, T)                                                               \
    lattix_status lattix_##p##gthr(lattix_handle     handle,                                  \
                                   lattix_int        nnz,                                     \
                                   const T*          y,                                       \
                                   T*                x_val,                                   \
                                   const lattix_int* x_ind,                                   \
                                   lattix_index_base idx_base);                               \
    lattix_status lattix_##p##nnz(lattix_handle          handle,                              \
                                  lattix_direction       dir,                                 \
                                  lattix_int             m,                                   \
                                  lattix_int             n,                                   \
                                  const lattix_mat_descr descr,                               \
                                  const T*               A,                                   \
                                  lattix_int             lda,                                 \
                                  lattix_int*            nnz_per_row_columns,                 \
                                  lattix_int*            nnz_total);                          \
    lattix_status lattix_##p##dense2csr(lattix_handle          handle,                        \
                                        lattix_int             m,                             \
                                        lattix_int             n,                             \
                                        const lattix_mat_descr descr,                         \
                                        const T*               A,                             \
                                        lattix_int             lda,                           \
                                        const lattix_int*      nnz_per_rows,                  \
                                        T*                     csr_val,                       \
                                        lattix_int*            csr_row_ptr,                   \
                                        lattix_int*            csr_col_ind);                  \
    lattix_status lattix_##p##nnz_compress(lattix_handle          handle,                     \
                                           lattix_int             m,                          \
                                           const lattix_mat_descr descr_A,                    \
                                           const T*               csr_val_A,                  \
                                           const lattix_int*      csr_row_ptr_A,              \
                                           lattix_int*            nnz_per_row,                \
                                           lattix_int*            nnz_C,                      \
                                           T                      tol);                       \
    lattix_status lattix_##p##csr2csr_compress(lattix_handle          handle,                 \
                                               lattix_int             m,                      \
                                               lattix_int             n,                      \
                                               const lattix_mat_descr descr_A,                \
                                               const T*               csr_val_A,              \
                                               const lattix_int*      csr_row_ptr_A,          \
                                               const lattix_int*      csr_col_ind_A,          \
                                               lattix_int             nnz_A,                  \
                                               const lattix_int*      nnz_per_row,            \
                                               T*                     csr_val_C,              \
                                               lattix_int*            csr_row_ptr_C,          \
                                               lattix_int*            csr_col_ind_C,          \
                                               T                      tol);

// Block incomplete Cholesky with zero fill-in of a Hermitian BSR matrix
// stored with both triangles; the factor L (A = L L^H) overwrites the lower
// triangle. The analysis must precede the factorization on the same arrays.
#define LATTIX_BSRIC0(p, T)                                                                    \
    lattix_status lattix_##p##bsric0_buffer_size(lattix_handle          handle,                \
                                                 lattix_direction       dir,                   \
                                                 lattix_int             mb,                    \
                                                 lattix_int             nnzb,                  \
                                                 const lattix_mat_descr descr,                 \
                                                 const T*               bsr_val,               \
                                                 const lattix_int*      bsr_row_ptr,           \
                                                 const lattix_int*      bsr_col_ind,           \
                                                 lattix_int             block_dim,             \
                                                 lattix_mat_info        info,                  \
                                                 size_t*                buffer_size);          \
    lattix_status lattix_##p##bsric0_analysis(lattix_handle          handle,                   \
                                              lattix_direction       dir,                      \
                                              lattix_int             mb,                       \
                                              lattix_int             nnzb,                     \
                                              const lattix_mat_descr descr,                    \
                                              const T*               bsr_val,                  \
                                              const lattix_int*      bsr_row_ptr,              \
                                              const lattix_int*      bsr_col_ind,              \
                                              lattix_int             block_dim,                \
                                              lattix_mat_info        info,                     \
                                              lattix_analysis_policy analysis,                 \
                                              lattix_solve_policy    solve,                    \
                                              void*                  temp_buffer);             \
    lattix_status lattix_##p##bsric0(lattix_handle          handle,                            \
                                     lattix_direction       dir,                               \
                                     lattix_int             mb,                                \
                                     lattix_int             nnzb,                              \
                                     const lattix_mat_descr descr,                             \
                                     T*                     bsr_val,                           \
                                     const lattix_int*      bsr_row_ptr,                       \
                                     const lattix_int*      bsr_col_ind,                       \
                                     lattix_int             block_dim,                         \
                                     lattix_mat_info        info,                              \
                                     lattix_solve_policy    policy,                            \
                                     void*                  temp_buffer);

// The letter is pasted into each name, so this line declares lattix_sgthr, lattix_snnz and so on.
// Two pairs work in sequence: nnz, counting by row, feeds dense2csr, and nnz_compress feeds
// csr2csr_compress, which should get the same tol. The totals tell the caller how large the value
// and column arrays must be. A dense matrix with rows (5, 0, 7) and (0, 0, 2) gives counts 2 and 1
// and total 3, then row pointers 0, 2, 3, columns 0, 2, 2 and values 5, 7, 2 in base zero.
LATTIX_CONVERSIONS(s, float)
LATTIX_CONVERSIONS(d, double)
LATTIX_CONVERSIONS(c, lattix_float_complex)
LATTIX_CONVERSIONS(z, lattix_double_complex)
LATTIX_BSRIC0(s, float)
LATTIX_BSRIC0(d, double)
LATTIX_BSRIC0(c, lattix_float_complex)
LATTIX_BSRIC0(z, lattix_double_complex)
#undef LATTIX_CONVERSIONS
#undef LATTIX_BSRIC0

// Iterative incomplete LU with zero fill-in of a CSR matrix (sorted rows).
// The buffer size and the preprocessing are typeless (datatype names the
// value type) and prepare the buffer for one pattern and at most nmaxiter
// iterations; the computation takes the iteration limit in *nmaxiter and
// returns the iterations done there. The history, in host memory, receives
// 2 * niter values of the real type: the correction norms of the iterations,
// then their residual norms.
lattix_status lattix_csritilu0_buffer_size(lattix_handle     handle,
                                           lattix_itilu0_alg alg,
                                           lattix_int        options,
                                           lattix_int        nmaxiter,
                                           lattix_int        m,
                                           lattix_int        nnz,
                                           const lattix_int* csr_row_ptr,
                                           const lattix_int* csr_col_ind,
                                           lattix_index_base idx_base,
                                           lattix_datatype   datatype,
                                           size_t*           buffer_size);
// Second step of the sequence: ask for the size, allocate the buffer, preprocess, compute, then
// read the history if wanted. The buffer belongs to the caller and must stay allocated and
// untouched between these calls, since it carries the state from one to the next. Only the pattern
// is passed here; the values first appear in the computation.
lattix_status lattix_csritilu0_preprocess(lattix_handle     handle,
                                          lattix_itilu0_alg alg,
                                          lattix_int        options,
                                          lattix_int        nmaxiter,
                                          lattix_int        m,
                                          lattix_int        nnz,
                                          const lattix_int* csr_row_ptr,
                                          const lattix_int* csr_col_ind,
                                          lattix_index_base idx_base,
                                          lattix_datatype   datatype,
                                          size_t            buffer_size,
                                          void*             buffer);

// T is the value type and R its real type, used for the tolerance and the norms. The computation
// overwrites *nmaxiter, so set it again before each run: with a limit of 20 and a stop after 6,
// reusing the variable would limit the next run to 6. The input values are const and the factors
// go to ilu0, one value per pattern entry. After 3 iterations the history holds 6 values,
// corrections at 0 to 2 and residuals at 3 to 5, so room for twice the iteration limit is enough.
#define LATTIX_CSRITILU0(p, T, R)                                                              \
    lattix_status lattix_##p##csritilu0_compute(lattix_handle     handle,                      \
                                                lattix_itilu0_alg alg,                         \
                                                lattix_int        options,                     \
                                                lattix_int*       nmaxiter,                    \
                                                R                 tol,                         \
                                                lattix_int        m,                           \
                                                lattix_int        nnz,                         \
                                                const lattix_int* csr_row_ptr,                 \
                                                const lattix_int* csr_col_ind,                 \
                                                const T*          csr_val,                     \
                                                T*                ilu0,                        \
                                                lattix_index_base idx_base,                    \
                                                size_t            buffer_size,                 \
                                                void*             buffer);                     \
    lattix_status lattix_##p##csritilu0_history(lattix_handle     handle,                      \
                                                lattix_itilu0_alg alg,                         \
                                                lattix_int*       niter,                       \
                                                R*                data,                        \
                                                size_t            buffer_size,                 \
                                                void*             buffer);

// The third argument repeats the type for s and d but is the component type for c and z, so a
// complex run still takes a real tolerance and returns real norms.
LATTIX_CSRITILU0(s, float, float)
LATTIX_CSRITILU0(d, double, double)
LATTIX_CSRITILU0(c, lattix_float_complex, float)
LATTIX_CSRITILU0(z, lattix_double_complex, double)
#undef LATTIX_CSRITILU0

// zero_pivot and the first block row whose pivot was missing or not
// positive in the last factorization; success and -1 when there was none.
lattix_status lattix_bsric0_zero_pivot(lattix_handle handle, lattix_mat_info info, lattix_int* position);

} // extern "C"
