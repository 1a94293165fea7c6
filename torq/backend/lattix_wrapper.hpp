// Typed wrappers of the sparse library: one template per routine, each
// forwarding its arguments to the routine for its value type and returning
// that routine's status unchanged.
#pragma once

#include "lattix.hpp"
#include "utils/type_traits.hpp"

#include <complex>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace velquin
{
// The sparse library's code of a value type; needs no device.
template <typename T> inline lattix_datatype lattixTdatatype()
{
    // The types are compared exactly and the choice is made at compile time. A const-qualified
    // type matches no branch, so callers pass the plain value type.
    if constexpr(std::is_same<T, float>::value)
        return lattix_datatype_f32_r;
    else if constexpr(std::is_same<T, double>::value)
        return lattix_datatype_f64_r;
    else if constexpr(std::is_same<T, std::complex<float>>::value)
        return lattix_datatype_f32_c;
    else if constexpr(std::is_same<T, std::complex<double>>::value)
        return lattix_datatype_f64_c;
    else if constexpr(std::is_same<T, int8_t>::value)
        return lattix_datatype_i8_r;
    else if constexpr(std::is_same<T, uint8_t>::value)
        return lattix_datatype_u8_r;
    else if constexpr(std::is_same<T, int32_t>::value)
        return lattix_datatype_i32_r;
    else
    {
        // The condition depends on T, so it is evaluated only when this last branch is chosen.
        // bool and int64_t, for example, end up here and stop the build instead of getting a wrong
        // code.
        static_assert(std::is_same<T, uint32_t>::value, "no sparse-library code for this type");
        return lattix_datatype_u32_r;
    }
}

// T is deduced from both y and x_val, so the two must have the same value type.
template <typename T>
lattix_status lattixTgthr(lattix_handle handle, int nnz, const T* y, T* x_val, const int* x_ind,
                          lattix_index_base idx_base);

// A is const, and the two int pointers receive the results.
template <typename T>
lattix_status lattixTnnz(lattix_handle handle, lattix_direction dir, int m, int n,
                         const lattix_mat_descr descr, const T* A, int lda,
                         int* nnz_per_row_columns, int* nnz_total);

// csr_val, csr_row_ptr and csr_col_ind belong to the caller and must be allocated before the call;
// the sum of nnz_per_rows gives the length of the first and last.
template <typename T>
lattix_status lattixTdense2csr(lattix_handle handle, int m, int n, const lattix_mat_descr descr,
                               const T* A, int lda, const int* nnz_per_rows, T* csr_val,
                               int* csr_row_ptr, int* csr_col_ind);

// tol takes part in deducing T: with a float matrix, the literal 0.5 is a double and the call does
// not compile, while 0.5f does. For a complex matrix, pass a complex tol or name T explicitly.
template <typename T>
lattix_status lattixTnnz_compress(lattix_handle handle, int m, const lattix_mat_descr descr_A,
                                  const T* csr_val_A, const int* csr_row_ptr_A, int* nnz_per_row,
                                  int* nnz_C, T tol);

// The deduction rule for tol is the same as in lattixTnnz_compress. nnz_A is the entry count of
// the input; the size of the output follows from the nnz_C counted before.
template <typename T>
lattix_status lattixTcsr2csr_compress(lattix_handle handle, int m, int n,
                                      const lattix_mat_descr descr_A, const T* csr_val_A,
                                      const int* csr_row_ptr_A, const int* csr_col_ind_A, int nnz_A,
                                      const int* nnz_per_row, T* csr_val_C, int* csr_row_ptr_C,
                                      int* csr_col_ind_C, T tol);

// mb and nnzb count blocks, not scalar rows or entries: with a block_dim of 3, an nnzb of 10
// stands for 90 stored values in bsr_val.
template <typename T>
lattix_status lattixTbsric0_buffer_size(lattix_handle handle, lattix_direction dir, int mb,
                                        int nnzb, const lattix_mat_descr descr, const T* bsr_val,
                                        const int* bsr_row_ptr, const int* bsr_col_ind,
                                        int block_dim, lattix_mat_info info, size_t* buffer_size);

// temp_buffer carries no length, so a buffer smaller than the size reported by
// lattixTbsric0_buffer_size goes unnoticed here.
template <typename T>
lattix_status lattixTbsric0_analysis(lattix_handle handle, lattix_direction dir, int mb, int nnzb,
                                     const lattix_mat_descr descr, const T* bsr_val,
                                     const int* bsr_row_ptr, const int* bsr_col_ind, int block_dim,
                                     lattix_mat_info info, lattix_analysis_policy analysis,
                                     lattix_solve_policy solve, void* temp_buffer);

// Run it after lattixTbsric0_analysis with the same info. It takes a single policy, of the type of
// the analysis step's solve argument.
template <typename T>
lattix_status lattixTbsric0(lattix_handle handle, lattix_direction dir, int mb, int nnzb,
                            const lattix_mat_descr descr, T* bsr_val, const int* bsr_row_ptr,
                            const int* bsr_col_ind, int block_dim, lattix_mat_info info,
                            lattix_solve_policy policy, void* temp_buffer);

// The tolerance and the history are of T's real type. The history of a
// complex computation can also be read through the real type's instance.
template <typename T>
lattix_status
lattixTcsritilu0_compute(lattix_handle handle, lattix_itilu0_alg alg, int options, int* niter,
                         typename numeric_traits<T>::value_type tol, int m, int nnz,
                         const int* csr_row_ptr, const int* csr_col_ind, const T* csr_val, T* ilu0,
                         lattix_index_base idx_base, size_t buffer_size, void* buffer);

// T appears only inside numeric_traits, from which it cannot be deduced, so callers must name it,
// as in lattixTcsritilu0_history<double>. For std::complex<double> data is a double pointer as
// well.
template <typename T>
lattix_status lattixTcsritilu0_history(lattix_handle handle, lattix_itilu0_alg alg, int* niter,
                                       typename numeric_traits<T>::value_type* data,
                                       size_t buffer_size, void* buffer);
} // namespace velquin
