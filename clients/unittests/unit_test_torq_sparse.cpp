// The backend's typed wrappers of the sparse and dense libraries, called
// directly on raw device arrays with the platform's library handles.
#include "unit_test_common.hpp"
#include "unit_test_reference.hpp"
#include "unit_test_types.hpp"

#include "densix_wrapper.hpp"
#include "lattix_wrapper.hpp"
#include "torq_runtime.hpp"

#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using namespace velquin;
using namespace velquin_unit;

namespace
{
// One array in accelerator memory, made from a host vector.
template <typename T> class DeviceBuffer
{
public:
    // Allocates size_ elements and copies the host vector into them, so the buffer's length is
    // fixed by the vector passed in. A vector of n copies of one value is therefore the way to get
    // an output array with a known fill. The checks are EXPECT_EQ because googletest's ASSERT
    // macros return from the enclosing function and do not compile in a constructor; after a
    // failure the object still exists and the test runs on.
    explicit DeviceBuffer(const std::vector<T>& host) : size_(host.size())
    {
        const size_t bytes = sizeof(T) * size_;
        EXPECT_EQ(torqMalloc(reinterpret_cast<void**>(&ptr_), bytes), torqSuccess);
        EXPECT_EQ(torqMemcpy(ptr_, host.data(), bytes, torqMemcpyHostToDevice), torqSuccess);
    }

    // The object owns ptr_, so a copy would free the same device array a second time.
    DeviceBuffer(const DeviceBuffer&) = delete;
    DeviceBuffer& operator=(const DeviceBuffer&) = delete;

    // The status of the free is dropped, so a failed release does not fail a test.
    ~DeviceBuffer() { static_cast<void>(torqFree(ptr_)); }

    T* get() { return ptr_; }

    // Copies the whole array back into a new host vector. The device array stays as it is, so a
    // buffer can be read, used in a later call and read again.
    std::vector<T> to_host() const
    {
        std::vector<T> host(size_);
        EXPECT_EQ(torqMemcpy(host.data(), ptr_, sizeof(T) * size_, torqMemcpyDeviceToHost),
                  torqSuccess);
        return host;
    }

private:
    T* ptr_ = nullptr;
    size_t size_;
};

// Owns one matrix descriptor for the length of a scope. Library calls get the raw handle through
// get(), which must not be kept beyond this object's life. Like DeviceBuffer it cannot be copied,
// so the descriptor is destroyed once.
class MatDescr
{
public:
    MatDescr() { EXPECT_EQ(lattix_create_mat_descr(&descr_), lattix_status_success); }
    MatDescr(const MatDescr&) = delete;
    MatDescr& operator=(const MatDescr&) = delete;
    ~MatDescr() { static_cast<void>(lattix_destroy_mat_descr(descr_)); }
    lattix_mat_descr get() const { return descr_; }

private:
    lattix_mat_descr descr_ = nullptr;
};

// Owns the info object that links the steps of one bsric0 run: the analysis, the factorization and
// the zero pivot query must all be given the same one. The tests make a new one for each matrix,
// so no state of an earlier factorization carries over.
class MatInfo
{
public:
    MatInfo() { EXPECT_EQ(lattix_create_mat_info(&info_), lattix_status_success); }
    MatInfo(const MatInfo&) = delete;
    MatInfo& operator=(const MatInfo&) = delete;
    ~MatInfo() { static_cast<void>(lattix_destroy_mat_info(info_)); }
    lattix_mat_info get() const { return info_; }

private:
    lattix_mat_info info_ = nullptr;
};

// The descriptor holds a type-erased pointer to the handle, which is cast back and read here. The
// caller gets the handle shared by the backend and must not destroy it; the "destroyed handle"
// case below creates its own for that reason.
lattix_handle sparse_handle()
{
    return *static_cast<lattix_handle*>(descriptor().LATTIX_handle);
}

// The same as sparse_handle() for the dense library; the two handle types are not interchangeable.
densix_handle blas_handle()
{
    return *static_cast<densix_handle*>(descriptor().DENSIX_handle);
}

// Builds a test value for real and complex T from one pair of numbers. For a real T the imaginary
// part is dropped, so value<T>(0, 4) is 4i for a complex type but plain zero for float and double.
// Expected results that depend on which entries are nonzero must therefore be computed from the
// values and not written down as constants.
template <typename T> T value(double re, double im)
{
    // The branch has to be if constexpr, since T::value_type in the other one does not exist for
    // float and double.
    if constexpr(std::is_floating_point<T>::value)
    {
        static_cast<void>(im);
        return static_cast<T>(re);
    }
    else
    {
        using R = typename T::value_type;
        return T(static_cast<R>(re), static_cast<R>(im));
    }
}

// Gathers x[i] = y[ind[i]] on the device and compares with the same lookup on the host. The
// indices are unsorted, so y = {0.5, 1.5, ...} gives x = {7.5, 2.5, 9.5, 0.5}, and a result in
// sorted index order would fail.
template <typename T> void test_gthr()
{
    std::vector<T> y(10);
    for(size_t k = 0; k < y.size(); ++k)
    {
        // Every value is positive and distinct, so neither a wrong index nor an element left at
        // the -1 fill of d_x can pass as a right one.
        y[k] = static_cast<T>(k + 0.5);
    }
    const std::vector<int> ind = {7, 2, 9, 0};

    DeviceBuffer<T> d_y(y);
    DeviceBuffer<int> d_ind(ind);
    DeviceBuffer<T> d_x(std::vector<T>(4, T(-1)));
    ASSERT_EQ(lattixTgthr<T>(sparse_handle(), static_cast<int>(ind.size()), d_y.get(), d_x.get(),
                             d_ind.get(), lattix_index_base_zero),
              lattix_status_success);

    const std::vector<T> x = d_x.to_host();
    for(size_t i = 0; i < x.size(); ++i)
    {
        // Exact comparison is right here because gather copies values and does no arithmetic.
        EXPECT_EQ(x[i], y[ind[i]]) << "at index " << i;
    }
}

// The sparse and the dense wrappers get separate fixture classes, though both add nothing to the
// base, because googletest takes the suite name from the class and each typed suite is registered
// under its own name.
template <typename P> class torq_sparse_wrapper : public TypedBackendTest<P>
{
};

template <typename P> class torq_blas_wrapper : public TypedBackendTest<P>
{
};

using accelerator_cases = testing::Types<VQ_A(float), VQ_A(double), VQ_A(std::complex<float>),
                                         VQ_A(std::complex<double>)>;
} // namespace

// Registers the suite for the four value types of accelerator_cases, so each TYPED_TEST below is
// instantiated four times, with TypedName supplying the type part of the test name.
TYPED_TEST_SUITE(torq_sparse_wrapper, accelerator_cases, TypedName);
TYPED_TEST_SUITE(torq_blas_wrapper, accelerator_cases, TypedName);

TEST(torq_sparse, gthr_float)
{
    REQUIRE_BACKEND(Backend::Accelerator);
    test_gthr<float>();
}

TEST(torq_sparse, gthr_double)
{
    REQUIRE_BACKEND(Backend::Accelerator);
    test_gthr<double>();
}

// The tag tells untyped library calls, such as lattix_csritilu0_buffer_size below, which value
// type the arrays hold. The mapping is checked without a handle or a device array, so this test
// does not ask for the accelerator backend.
TEST(torq_sparse, datatype_of_each_value_type)
{
    EXPECT_EQ(lattixTdatatype<float>(), lattix_datatype_f32_r);
    EXPECT_EQ(lattixTdatatype<double>(), lattix_datatype_f64_r);
    EXPECT_EQ(lattixTdatatype<std::complex<float>>(), lattix_datatype_f32_c);
    EXPECT_EQ(lattixTdatatype<std::complex<double>>(), lattix_datatype_f64_c);
    EXPECT_EQ(lattixTdatatype<int8_t>(), lattix_datatype_i8_r);
    EXPECT_EQ(lattixTdatatype<uint8_t>(), lattix_datatype_u8_r);
    EXPECT_EQ(lattixTdatatype<int32_t>(), lattix_datatype_i32_r);
    EXPECT_EQ(lattixTdatatype<uint32_t>(), lattix_datatype_u32_r);
}

// Runs the two-step conversion from dense to CSR: nnz counts the nonzeros per row, and dense2csr
// takes those counts as input to place the entries. The reference is built from rows by a plain
// loop. For real types it has 4 entries with row pointers {0, 2, 2, 4}; for complex types the 4i
// in row 2 counts too, giving 5 entries and {0, 2, 2, 5}.
TYPED_TEST(torq_sparse_wrapper, nnz_and_dense2csr_keep_the_nonzeros_of_a_column_major_matrix)
{
    using T = typename TypeParam::value_type;
    const int m = 3;
    const int n = 4;
    // One more than the number of rows, so each column ends in a padding element that is not part
    // of the matrix.
    const int lda = 4;
    const T z = T(0);
    const std::vector<T> rows = {value<T>(1, 2),
                                 z,
                                 value<T>(2, 0),
                                 z, // row 0
                                 z,
                                 z,
                                 z,
                                 z, // row 1
                                 value<T>(3, 0),
                                 value<T>(0, 4),
                                 z,
                                 value<T>(-5, 1)}; // row 2

    // Everything starts as a nonzero filler, and the loop below overwrites only the matrix itself.
    // The padding at indices 3, 7, 11 and 15 keeps the filler, so a call that ignored lda or read
    // m as the column stride would count or return wrong entries.
    std::vector<T> dense(lda * n, value<T>(99, 9));
    for(int i = 0; i < m; ++i)
    {
        for(int j = 0; j < n; ++j)
        {
            // Turns the row-major list into column-major storage: entry (2, 3) moves from rows[11]
            // to dense[14].
            dense[i + j * lda] = rows[i * n + j];
        }
    }
    std::vector<int> ref_row_ptr = {0};
    std::vector<int> ref_col;
    std::vector<T> ref_val;
    for(int i = 0; i < m; ++i)
    {
        for(int j = 0; j < n; ++j)
        {
            if(rows[i * n + j] != z)
            {
                ref_col.push_back(j);
                ref_val.push_back(rows[i * n + j]);
            }
        }
        // The running total closes the row, so the empty row 1 repeats the pointer before it.
        ref_row_ptr.push_back(static_cast<int>(ref_col.size()));
    }

    MatDescr descr;
    DeviceBuffer<T> d_dense(dense);
    DeviceBuffer<int> d_nnz_per_row(std::vector<int>(m, -1));
    int nnz_total = -1;
    // The counts per row go to a device array, while the total is written to a host variable.
    ASSERT_EQ(lattixTnnz<T>(sparse_handle(), lattix_direction_row, m, n, descr.get(), d_dense.get(),
                            lda, d_nnz_per_row.get(), &nnz_total),
              lattix_status_success);
    // This has to stop the test on a mismatch, because nnz_total sizes the output arrays below; if
    // it still held -1, the conversion to a vector length would give a huge number.
    ASSERT_EQ(nnz_total, ref_row_ptr.back());
    const std::vector<int> counts = d_nnz_per_row.to_host();
    for(int i = 0; i < m; ++i)
    {
        EXPECT_EQ(counts[i], ref_row_ptr[i + 1] - ref_row_ptr[i]) << "row " << i;
    }

    DeviceBuffer<int> d_row_ptr(std::vector<int>(m + 1, -1));
    DeviceBuffer<int> d_col(std::vector<int>(nnz_total, -1));
    DeviceBuffer<T> d_val(std::vector<T>(nnz_total, T(-1)));
    // d_nnz_per_row is an input here and must still hold the counts made by the nnz call for the
    // same matrix.
    ASSERT_EQ(lattixTdense2csr<T>(sparse_handle(), m, n, descr.get(), d_dense.get(), lda,
                                  d_nnz_per_row.get(), d_val.get(), d_row_ptr.get(), d_col.get()),
              lattix_status_success);
    // All three arrays are compared exactly, since the conversion moves values without computing
    // on them. Column indices are expected in ascending order within each row.
    EXPECT_EQ(d_row_ptr.to_host(), ref_row_ptr);
    EXPECT_EQ(d_col.to_host(), ref_col);
    EXPECT_EQ(d_val.to_host(), ref_val);
}

// Compresses a CSR matrix in two calls: nnz_compress counts the entries of each row that stay,
// then csr2csr_compress writes them. With a tolerance of 0.1 the real case keeps 1, -2 and 3, so
// the row counts are {2, 0, 1}. The complex case keeps 0.05 + 0.3i as well, whose modulus is about
// 0.304, so the counts become {2, 1, 1}.
TYPED_TEST(torq_sparse_wrapper, compress_removes_the_entries_below_the_tolerance)
{
    using T = typename TypeParam::value_type;
    using R = real_t<T>;
    const int m = 3;
    const int n = 4;
    const std::vector<int> row_ptr = {0, 3, 5, 7};
    const std::vector<int> col = {0, 1, 3, 1, 2, 0, 2};
    const std::vector<T> val = {value<T>(1, 0.5),      value<T>(0.01, 0.02), value<T>(-2, 1),
                                value<T>(0.03, -0.04), value<T>(0.05, 0.3),  value<T>(-0.02, 0.01),
                                value<T>(3, -2)};
    // The tolerance has the matrix's value type, but only its real part is compared with the
    // moduli in the reference below.
    const T tol = value<T>(0.1, 0);

    std::vector<int> ref_row_ptr = {0};
    std::vector<int> ref_nnz_per_row;
    std::vector<int> ref_col;
    std::vector<T> ref_val;
    for(int i = 0; i < m; ++i)
    {
        int kept = 0;
        for(int k = row_ptr[i]; k < row_ptr[i + 1]; ++k)
        {
            // The modulus decides, not the real part, and the comparison is strict: an entry whose
            // modulus equals the tolerance is dropped.
            if(static_cast<R>(std::abs(val[k])) > static_cast<R>(std::real(tol)))
            {
                ref_col.push_back(col[k]);
                ref_val.push_back(val[k]);
                ++kept;
            }
        }
        ref_nnz_per_row.push_back(kept);
        ref_row_ptr.push_back(static_cast<int>(ref_col.size()));
    }

    MatDescr descr;
    DeviceBuffer<int> d_row_ptr(row_ptr);
    DeviceBuffer<int> d_col(col);
    DeviceBuffer<T> d_val(val);
    DeviceBuffer<int> d_nnz_per_row(std::vector<int>(m, -1));
    int nnz_c = -1;
    ASSERT_EQ(lattixTnnz_compress<T>(sparse_handle(), m, descr.get(), d_val.get(), d_row_ptr.get(),
                                     d_nnz_per_row.get(), &nnz_c, tol),
              lattix_status_success);
    ASSERT_EQ(nnz_c, ref_row_ptr.back());
    EXPECT_EQ(d_nnz_per_row.to_host(), ref_nnz_per_row);

    DeviceBuffer<int> d_row_ptr_c(std::vector<int>(m + 1, -1));
    DeviceBuffer<int> d_col_c(std::vector<int>(nnz_c, -1));
    DeviceBuffer<T> d_val_c(std::vector<T>(nnz_c, T(-1)));
    // The 7 is the entry count of the input matrix, not of the result. The counts from the first
    // call are valid only for the same matrix and the same tolerance, so both calls get the same
    // tol.
    ASSERT_EQ(lattixTcsr2csr_compress<T>(sparse_handle(), m, n, descr.get(), d_val.get(),
                                         d_row_ptr.get(), d_col.get(), 7, d_nnz_per_row.get(),
                                         d_val_c.get(), d_row_ptr_c.get(), d_col_c.get(), tol),
              lattix_status_success);
    EXPECT_EQ(d_row_ptr_c.to_host(), ref_row_ptr);
    EXPECT_EQ(d_col_c.to_host(), ref_col);
    EXPECT_EQ(d_val_c.to_host(), ref_val);
}

// Starts from a known lower triangular factor L, forms A = L * L^H, factors A on the device and
// expects L back. This works although the factorization is incomplete: L is block bidiagonal, so
// its product is block tridiagonal and no entry falls outside the stored pattern. The diagonal of
// L is real and positive, which makes the factor unique.
TYPED_TEST(torq_sparse_wrapper, bsric0_factors_a_block_tridiagonal_matrix)
{
    using T = typename TypeParam::value_type;
    const int mb = 3;
    const int bs = 2;
    const int nrow = mb * bs;
    const int nnzb = 7;

    struct Entry
    {
        int i, j;
        double re, im;
    };
    // Zero-based row, column and value of each nonzero of L in scalar coordinates. Rows 2 and 3
    // reach back to columns 0 and 1, and rows 4 and 5 to columns 2 and 3, which is the block below
    // the diagonal; nothing lies further left.
    const std::vector<Entry> entries = {
        {0, 0, 2, 0},    {1, 0, 1, 1},      {1, 1, 3, 0}, {2, 0, 1, -1},   {2, 1, -1, 0.5},
        {2, 2, 2.5, 0},  {3, 0, 0.5, 0},    {3, 1, 1, 2}, {3, 2, -0.5, 1}, {3, 3, 2, 0},
        {4, 2, -1, 0},   {4, 3, 0.5, -0.5}, {4, 4, 3, 0}, {5, 2, 1, 1},    {5, 3, 2, 0},
        {5, 4, -1, 0.5}, {5, 5, 1.5, 0}};
    std::vector<T> L(nrow * nrow, T(0));
    for(const Entry& e : entries)
    {
        L[e.i * nrow + e.j] = value<T>(e.re, e.im);
    }
    std::vector<T> A(nrow * nrow, T(0));
    for(int i = 0; i < nrow; ++i)
    {
        for(int j = 0; j < nrow; ++j)
        {
            for(int k = 0; k < nrow; ++k)
            {
                // The conjugate makes A Hermitian for complex types. For example A(1, 1) is |1 +
                // i|^2 + 3^2 = 11 there and 1 + 9 = 10 for real types.
                A[i * nrow + j] += L[i * nrow + k] * conj_of(L[j * nrow + k]);
            }
        }
    }
    // Block pattern of the tridiagonal A with 2, 3 and 2 blocks in its three block rows, 7 in all.
    // The blocks above the diagonal are stored too.
    const std::vector<int> row_ptr = {0, 2, 5, 7};
    const std::vector<int> col = {0, 1, 0, 1, 2, 1, 2};

    for(const lattix_direction dir : {lattix_direction_row, lattix_direction_column})
    {
        SCOPED_TRACE(dir == lattix_direction_row ? "row blocks" : "column blocks");
        // Position in val of element (r, c) of the k-th stored block. Only the order inside a
        // block depends on the direction: element (0, 1) of block 1 is at 5 for row blocks and at
        // 6 for column blocks. The same function fills the input and reads the result, so both
        // follow one layout.
        auto offset = [&](int k, int r, int c)
        { return k * bs * bs + (dir == lattix_direction_row ? r * bs + c : c * bs + r); };
        std::vector<T> val(nnzb * bs * bs);
        for(int bi = 0; bi < mb; ++bi)
        {
            for(int k = row_ptr[bi]; k < row_ptr[bi + 1]; ++k)
            {
                for(int r = 0; r < bs; ++r)
                {
                    for(int c = 0; c < bs; ++c)
                    {
                        val[offset(k, r, c)] = A[(bi * bs + r) * nrow + col[k] * bs + c];
                    }
                }
            }
        }

        // The descriptor, info and arrays are made anew for each direction, because the
        // factorization overwrites d_val and info belongs to one analysis.
        MatDescr descr;
        MatInfo info;
        DeviceBuffer<int> d_row_ptr(row_ptr);
        DeviceBuffer<int> d_col(col);
        DeviceBuffer<T> d_val(val);
        size_t buffer_size = 0;
        ASSERT_EQ(lattixTbsric0_buffer_size<T>(sparse_handle(), dir, mb, nnzb, descr.get(),
                                               d_val.get(), d_row_ptr.get(), d_col.get(), bs,
                                               info.get(), &buffer_size),
                  lattix_status_success);
        // At least one byte is allocated, so the buffer has an array behind it even when the
        // reported size is 0.
        DeviceBuffer<char> buffer(std::vector<char>(std::max<size_t>(buffer_size, 1), 0));
        // The analysis must come before the factorization and records its findings in info. It has
        // to see the same pattern, block size and direction as the calls around it.
        ASSERT_EQ(lattixTbsric0_analysis<T>(sparse_handle(), dir, mb, nnzb, descr.get(),
                                            d_val.get(), d_row_ptr.get(), d_col.get(), bs,
                                            info.get(), lattix_analysis_policy_reuse,
                                            lattix_solve_policy_auto, buffer.get()),
                  lattix_status_success);
        ASSERT_EQ(lattixTbsric0<T>(sparse_handle(), dir, mb, nnzb, descr.get(), d_val.get(),
                                   d_row_ptr.get(), d_col.get(), bs, info.get(),
                                   lattix_solve_policy_auto, buffer.get()),
                  lattix_status_success);
        // Starts at 0, so the -1 expected below, which means that no zero pivot was found, must
        // have been written by the query.
        int position = 0;
        EXPECT_EQ(lattix_bsric0_zero_pivot(sparse_handle(), info.get(), &position),
                  lattix_status_success);
        EXPECT_EQ(position, -1);

        const std::vector<T> result = d_val.to_host();
        for(int bi = 0; bi < mb; ++bi)
        {
            for(int k = row_ptr[bi]; k < row_ptr[bi + 1]; ++k)
            {
                for(int r = 0; r < bs; ++r)
                {
                    for(int c = 0; c < bs; ++c)
                    {
                        const int i = bi * bs + r;
                        const int j = col[k] * bs + c;
                        // Only the lower triangle of the result is compared with L. The blocks
                        // above the diagonal and the upper halves of the diagonal blocks take part
                        // in the storage but are not checked.
                        if(j <= i)
                        {
                            EXPECT_TRUE(is_near(result[offset(k, r, c)], L[i * nrow + j]))
                                << "at (" << i << ", " << j << ")";
                        }
                    }
                }
            }
        }
    }
}

// Runs the iterative ILU(0) calls in their order, which is buffer size, preprocess, compute,
// history, and checks what the history call reports. The computed factors in d_ilu0 are not
// compared here; the test is about the iteration count, the residuals and the value types with
// which the history may be read.
TYPED_TEST(torq_sparse_wrapper, csritilu0_history_of_a_converged_factorization)
{
    using T = typename TypeParam::value_type;
    using R = real_t<T>;
    const int m = 8;
    const lattix_itilu0_alg alg = lattix_itilu0_alg_default;
    const lattix_int options = 26;
    const lattix_int max_iter = 50;
    // The limit follows the real precision, as float cannot resolve a residual near 1e-12.
    const R tolerance = std::is_same<R, float>::value ? R(1e-5) : R(1e-12);

    std::vector<int> row_ptr = {0};
    std::vector<int> col;
    std::vector<T> val;
    // Builds a tridiagonal matrix with 3 * 8 - 2 = 22 entries. It is Hermitian for complex types
    // and diagonally dominant: the off-diagonal moduli of a row sum to at most about 2.24 against
    // 4 on the diagonal. The max and min clip the first and last row to two entries.
    for(int i = 0; i < m; ++i)
    {
        for(int j = std::max(i - 1, 0); j <= std::min(i + 1, m - 1); ++j)
        {
            col.push_back(j);
            val.push_back(j == i ? T(4) : i < j ? value<T>(-1, 0.5) : value<T>(-1, -0.5));
        }
        row_ptr.push_back(static_cast<int>(col.size()));
    }
    const int nnz = static_cast<int>(col.size());

    const lattix_handle h = sparse_handle();
    DeviceBuffer<int> d_row_ptr(row_ptr);
    DeviceBuffer<int> d_col(col);
    DeviceBuffer<T> d_val(val);
    DeviceBuffer<T> d_ilu0(std::vector<T>(nnz, T(0)));
    size_t buffer_size = 0;
    ASSERT_EQ(lattix_csritilu0_buffer_size(h, alg, options, max_iter, m, nnz, d_row_ptr.get(),
                                           d_col.get(), lattix_index_base_zero,
                                           lattixTdatatype<T>(), &buffer_size),
              lattix_status_success);
    DeviceBuffer<char> buffer(std::vector<char>(std::max<size_t>(buffer_size, 1), 0));
    ASSERT_EQ(lattix_csritilu0_preprocess(h, alg, options, max_iter, m, nnz, d_row_ptr.get(),
                                          d_col.get(), lattix_index_base_zero, lattixTdatatype<T>(),
                                          buffer_size, buffer.get()),
              lattix_status_success);

    // Passed by address: it goes in as the iteration limit and comes back as the number of
    // iterations done. The checks below need it strictly under the limit, which shows that the run
    // ended before using up its iterations.
    lattix_int niter = max_iter;
    ASSERT_EQ(lattixTcsritilu0_compute<T>(h, alg, options, &niter, tolerance, m, nnz,
                                          d_row_ptr.get(), d_col.get(), d_val.get(), d_ilu0.get(),
                                          lattix_index_base_zero, buffer_size, buffer.get()),
              lattix_status_success);
    ASSERT_GT(niter, 0);
    ASSERT_LT(niter, max_iter);

    // Two values per iteration at the largest possible count, so 100 elements, although only the
    // first 2 * niter are looked at below.
    std::vector<R> history(2 * max_iter, R(-1));
    lattix_int history_niter = -1;
    // This call gets no matrix, only the handle, the algorithm and the buffer, so the buffer must
    // be the one that compute worked in and must not be reused in between.
    ASSERT_EQ(lattixTcsritilu0_history<T>(h, alg, &history_niter, history.data(), buffer_size,
                                          buffer.get()),
              lattix_status_success);
    ASSERT_EQ(history_niter, niter);
    for(int i = 0; i < niter; ++i)
    {
        // The residuals form the second half of the used part, which starts at niter and not at
        // max_iter: after 5 iterations they are history[5] to history[9].
        const R residual = history[niter + i];
        EXPECT_TRUE(std::isfinite(residual) && residual >= 0) << residual << " at " << i;
    }
    // The last residual is the one that ended the iteration, so it must meet the tolerance.
    EXPECT_LE(history[2 * niter - 1], tolerance);

    // The history is real even for a complex matrix, so reading it with the real type of the same
    // precision must give the same data. The vectors are compared over their full length, unused
    // tail included.
    if constexpr(!std::is_same<T, R>::value)
    {
        std::vector<R> real_history(2 * max_iter, R(-1));
        lattix_int real_niter = -1;
        ASSERT_EQ(lattixTcsritilu0_history<R>(h, alg, &real_niter, real_history.data(), buffer_size,
                                              buffer.get()),
                  lattix_status_success);
        EXPECT_EQ(real_niter, history_niter);
        EXPECT_EQ(real_history, history);
    }

    // The other precision cannot read this run's history.
    using Other = std::conditional_t<std::is_same<R, float>::value, double, float>;
    std::vector<Other> other(2 * max_iter, Other(-1));
    lattix_int other_niter = -1;
    // After a float run this asks for double, and the other way round. The refusal must leave the
    // count and the whole array at -1.
    EXPECT_EQ(lattixTcsritilu0_history<Other>(h, alg, &other_niter, other.data(), buffer_size,
                                              buffer.get()),
              lattix_status_type_mismatch);
    EXPECT_EQ(other_niter, -1);
    EXPECT_EQ(other, std::vector<Other>(2 * max_iter, Other(-1)));
}

// Checks C = alpha * A^T + beta * B for a 3 x 2 result. A is stored as its 2 x 3 counterpart with
// leading dimension n, while B and C use m, so swapped dimensions show up. The transpose is a
// plain one: conjugating A would change the complex cases.
TYPED_TEST(torq_blas_wrapper, geam_adds_a_transposed_matrix)
{
    using T = typename TypeParam::value_type;
    const int m = 3;
    const int n = 2;
    const std::vector<T> A = {value<T>(1, 1), value<T>(2, 0),  value<T>(-3, 0.5),
                              value<T>(4, 0), value<T>(0, -2), value<T>(5, 1)};
    const std::vector<T> B = {value<T>(0.5, 0), value<T>(-1, 1),   value<T>(2, -1),
                              value<T>(3, 0),   value<T>(1, 0.25), value<T>(-2, 0)};
    const T alpha = value<T>(2, 1);
    const T beta = value<T>(-1, 0.5);

    std::vector<T> ref(m * n);
    for(int i = 0; i < m; ++i)
    {
        for(int j = 0; j < n; ++j)
        {
            // For (2, 1) and real types this is 2 * A[5] - B[5] = 2 * 5 + 2 = 12.
            ref[i + j * m] = alpha * A[j + i * n] + beta * B[i + j * m];
        }
    }
    DeviceBuffer<T> d_A(A);
    DeviceBuffer<T> d_B(B);
    DeviceBuffer<T> d_C(std::vector<T>(m * n, value<T>(-7, 0)));
    ASSERT_EQ(densixTgeam(blas_handle(), densix_operation_transpose, densix_operation_none, m, n,
                          &alpha, d_A.get(), n, &beta, d_B.get(), m, d_C.get(), m),
              densix_status_success);
    expect_all_near(d_C.to_host(), ref, tol<T>());
}

// Multiplies a 3 x 4 by a 4 x 2 dense matrix through the matrix interface and compares with a
// product computed on the host. Matrices are put together row by row as Csr, where end_row()
// closes each row, and then made in the dense format. C already has the 3 x 2 shape of the result.
TYPED_TEST(torq_blas_wrapper, dense_mat_mat_mult_is_the_product)
{
    using T = typename TypeParam::value_type;
    const Format dense_format{velquin::DENSE, 1};

    Csr<T> a(3, 4);
    Csr<T> c(3, 2);
    for(int i = 0; i < 3; ++i)
    {
        for(int j = 0; j < 4; ++j)
        {
            a.add(j, from_int<T>(4 * i + j + 1));
        }
        a.end_row();
        for(int j = 0; j < 2; ++j)
        {
            c.add(j, from_int<T>(7));
        }
        c.end_row();
    }
    Csr<T> b(4, 2);
    for(int i = 0; i < 4; ++i)
    {
        b.add(0, from_int<T>(i - 2));
        b.add(1, from_int<T>(2 * i + 1));
        b.end_row();
    }

    auto A = make_matrix(Backend::Accelerator, dense_format, *a.host_csr());
    auto B = make_matrix(Backend::Accelerator, dense_format, *b.host_csr());
    auto C = make_matrix(Backend::Accelerator, dense_format, *c.host_csr());
    ASSERT_NE(A, nullptr);
    ASSERT_NE(B, nullptr);
    ASSERT_NE(C, nullptr);

    // The result is written into C, the object the call is made on; A and B are the left and right
    // factors.
    ASSERT_TRUE(C->MatMatMult(*A, *B));
    // The 7s of c must not survive: the product replaces the entries.
    expect_all_near(dense(csr_of(*C)), dense_product(dense(a), dense(b), 3, 4, 2), tol<T>());
}

// Applies a wide and a tall dense matrix to a vector. With both shapes, mixing up the row and the
// column count cannot go unnoticed, as it would with a square matrix.
TYPED_TEST(torq_blas_wrapper, dense_apply_is_the_product)
{
    using T = typename TypeParam::value_type;
    const Format dense_format{velquin::DENSE, 1};

    for(const auto& shape : {std::pair<int, int>(3, 4), std::pair<int, int>(4, 3)})
    {
        const int m = shape.first;
        const int n = shape.second;
        SCOPED_TRACE(std::to_string(m) + " x " + std::to_string(n));

        Csr<T> a(m, n);
        for(int i = 0; i < m; ++i)
        {
            for(int j = 0; j < n; ++j)
            {
                a.add(j, from_int<T>(i * n + j + 1));
            }
            a.end_row();
        }
        auto A = make_matrix(Backend::Accelerator, dense_format, *a.host_csr());
        // Records the failure and goes on with the next shape; an ASSERT would leave the whole
        // test.
        if(A == nullptr)
        {
            ADD_FAILURE() << "Value of: A != nullptr\n  Actual: false";
            continue;
        }

        std::vector<T> x(n);
        for(int j = 0; j < n; ++j)
        {
            // The integers used are 1, -2, 3, -6, so the signs alternate and the magnitudes
            // differ, and a swapped or skipped column changes the sums.
            x[j] = j % 2 == 0 ? from_int<T>(j + 1) : from_int<T>(-2 * j);
        }
        // The output starts at -7, so a product that was added to the old content, or not written
        // at all, would differ from the reference.
        auto out = make_vector(Backend::Accelerator, std::vector<T>(m, from_int<T>(-7)));
        // The temporary input vector lives until the end of this statement, so it outlasts the
        // call that reads it.
        A->Apply(*make_vector(Backend::Accelerator, x), out.get());
        expect_all_near(values_of(*out), a.apply(x), tol<T>());
    }
}

TYPED_TEST(torq_blas_wrapper, dense_apply_add_adds_the_scaled_product)
{
    using T = typename TypeParam::value_type;

    Csr<T> a(3, 4);
    for(int i = 0; i < 3; ++i)
    {
        for(int j = 0; j < 4; ++j)
        {
            a.add(j, from_int<T>(4 * i + j + 1));
        }
        a.end_row();
    }
    auto A = make_matrix(Backend::Accelerator, Format{velquin::DENSE, 1}, *a.host_csr());
    ASSERT_NE(A, nullptr);

    const std::vector<T> x = from_ints<T>({1, -2, 3, -6});
    const T scalar = value<T>(0.5, -1.5);
    auto in = make_vector(Backend::Accelerator, x);

    // Takes y by value and returns y + scalar * (A * x), leaving the caller's vector alone. With
    // plain real integers the first row of A * x is 1 - 4 + 9 - 24 = -18, so scalar 0.5 adds -9 to
    // the first element.
    auto expected = [&](std::vector<T> y) {
        const std::vector<T> ax = a.apply(x);
        for(int i = 0; i < 3; ++i)
        {
            y[i] = y[i] + scalar * ax[i];
        }
        return y;
    };

    // On a zero output the expected result is the scaled product alone, so this part checks the
    // scalar and the product.
    auto out = make_vector(Backend::Accelerator, std::vector<T>(3));
    A->ApplyAdd(*in, scalar, out.get());
    expect_all_near(values_of(*out), expected(std::vector<T>(3, T(0))), tol<T>());

    if(!run_known_bugs())
    {
        GTEST_SKIP() << "known bug: " << "gemv gets beta 0, so the output is overwritten";
    }

    // Only a non-zero output tells adding from overwriting.
    const std::vector<T> y(3, from_int<T>(-7));
    out = make_vector(Backend::Accelerator, y);
    A->ApplyAdd(*in, scalar, out.get());
    expect_all_near(values_of(*out), expected(y), tol<T>());
}

namespace
{
// Reads the array back and tells whether each element is still -1. It means something only for
// buffers that were filled with -1 and for calls that would not write that value themselves.
template <typename T> bool untouched(const DeviceBuffer<T>& buffer)
{
    for(const T& v : buffer.to_host())
    {
        if(v != T(-1))
        {
            return false;
        }
    }
    return true;
}

// A refused call: its status, and whether every output kept its -1 fill.
struct Refusal
{
    // A plain int, so that the status codes of both the sparse and the dense library fit in one
    // table.
    int status;
    bool untouched;
};

// One row of the table in refused_calls_change_nothing. The arrays are made inside run, so they
// exist only while that case is executed.
struct RefusedCall
{
    std::string name;
    int expected;
    std::function<Refusal()> run;
};

// A 3 x 2 column-major matrix with nonzeros in rows 0 and 2.
const std::vector<double> small_dense = {1, 0, 2, 0, 0, 3};

// Gathers from a source of four 5s into an output of ind.size() elements. nnz is passed
// separately, so a case can claim more elements than the arrays hold. With host_output the library
// is handed an ordinary host pointer where it expects device memory.
Refusal gthr_into(lattix_handle handle, int nnz, const std::vector<int>& ind, bool host_output)
{
    DeviceBuffer<double> d_y(std::vector<double>(4, 5));
    DeviceBuffer<int> d_ind(ind);
    DeviceBuffer<double> d_x(std::vector<double>(ind.size(), -1));
    std::vector<double> host_x(ind.size(), -1);
    const lattix_status status =
        lattixTgthr<double>(handle, nnz, d_y.get(), host_output ? host_x.data() : d_x.get(),
                            d_ind.get(), lattix_index_base_zero);
    // Both possible outputs are checked, whichever of them was passed.
    return {status, untouched(d_x) && host_x == std::vector<double>(ind.size(), -1)};
}

// dense2csr of small_dense with the given counts and output lengths.
Refusal dense2csr_into(const std::vector<int>& counts, size_t nnz_room, int lda)
{
    MatDescr descr;
    DeviceBuffer<double> d_A(small_dense);
    DeviceBuffer<int> d_counts(counts);
    DeviceBuffer<double> d_val(std::vector<double>(nnz_room, -1));
    DeviceBuffer<int> d_row_ptr(std::vector<int>(4, -1));
    DeviceBuffer<int> d_col(std::vector<int>(nnz_room, -1));
    const lattix_status status =
        lattixTdense2csr<double>(sparse_handle(), 3, 2, descr.get(), d_A.get(), lda, d_counts.get(),
                                 d_val.get(), d_row_ptr.get(), d_col.get());
    return {status, untouched(d_val) && untouched(d_row_ptr) && untouched(d_col)};
}

// csr2csr_compress of a 2 x 2 matrix {1, 0.01; 0, 2} with the given counts.
Refusal compress_into(const std::vector<int>& counts, const std::vector<int>& col, double tol)
{
    MatDescr descr;
    DeviceBuffer<int> d_row_ptr(std::vector<int>{0, 2, 3});
    DeviceBuffer<int> d_col(col);
    DeviceBuffer<double> d_val(std::vector<double>{1, 0.01, 2});
    DeviceBuffer<int> d_counts(counts);
    DeviceBuffer<double> d_val_c(std::vector<double>(3, -1));
    DeviceBuffer<int> d_row_ptr_c(std::vector<int>(3, -1));
    DeviceBuffer<int> d_col_c(std::vector<int>(3, -1));
    const lattix_status status = lattixTcsr2csr_compress<double>(
        sparse_handle(), 2, 2, descr.get(), d_val.get(), d_row_ptr.get(), d_col.get(), 3,
        d_counts.get(), d_val_c.get(), d_row_ptr_c.get(), d_col_c.get(), tol);
    return {status, untouched(d_val_c) && untouched(d_row_ptr_c) && untouched(d_col_c)};
}

// bsric0 of a 2 x 2 matrix of 1 x 1 blocks filled with -1, analysed first
// or not; a non-monotone pattern makes the analysis refuse.
Refusal bsric0_of(const std::vector<int>& col, bool analyse)
{
    MatDescr descr;
    MatInfo info;
    DeviceBuffer<int> d_row_ptr(std::vector<int>{0, 2, 4});
    DeviceBuffer<int> d_col(col);
    DeviceBuffer<double> d_val(std::vector<double>(4, -1));
    lattix_status status = lattix_status_success;
    if(analyse)
    {
        status = lattixTbsric0_analysis<double>(
            sparse_handle(), lattix_direction_row, 2, 4, descr.get(), d_val.get(), d_row_ptr.get(),
            d_col.get(), 1, info.get(), lattix_analysis_policy_reuse, lattix_solve_policy_auto,
            nullptr);
    }
    // Runs the factorization only when the analysis succeeded or was left out. The returned status
    // is thus that of the first call to refuse.
    if(status == lattix_status_success)
    {
        status = lattixTbsric0<double>(sparse_handle(), lattix_direction_row, 2, 4, descr.get(),
                                       d_val.get(), d_row_ptr.get(), d_col.get(), 1, info.get(),
                                       lattix_solve_policy_auto, nullptr);
    }
    return {status, untouched(d_val)};
}

// geam C = A^T + B on 2 x 2 matrices, with C the given operand's array.
Refusal geam_in_place(densix_operation trans_a, int ld_b)
{
    const double one = 1;
    DeviceBuffer<double> d_A(std::vector<double>(4, -1));
    DeviceBuffer<double> d_B(std::vector<double>(6, -1));
    const densix_status status = densixTgeam<double>(
        blas_handle(), trans_a, densix_operation_none, 2, 2, &one, d_A.get(), 2, &one, d_B.get(),
        ld_b, trans_a == densix_operation_none ? d_B.get() : d_A.get(), 2);
    return {status, untouched(d_A) && untouched(d_B)};
}
} // namespace

// Each case makes one call with a single wrong argument or a skipped step, and expects the given
// status with all outputs still at their fill. The checks do not stop the loop, so a failing case
// does not hide those after it.
TEST(torq_math_library, refused_calls_change_nothing)
{
    REQUIRE_BACKEND(Backend::Accelerator);

    const std::vector<RefusedCall> calls = {
        {"destroyed handle", lattix_status_invalid_handle,
         []
         {
             lattix_handle handle = nullptr;
             EXPECT_EQ(lattix_create_handle(&handle), lattix_status_success);
             EXPECT_EQ(lattix_destroy_handle(handle), lattix_status_success);
             // The remaining arguments are ones that a valid handle would accept, so the refusal
             // can only come from the handle.
             return gthr_into(handle, 2, {0, 1}, false);
         }},
        {"negative size", lattix_status_invalid_size,
         [] {
             return gthr_into(sparse_handle(), -1, {0, 1}, false);
         }},
        {"host output", lattix_status_invalid_pointer,
         [] {
             return gthr_into(sparse_handle(), 2, {0, 1}, true);
         }},
        {"count beyond the output", lattix_status_invalid_size,
         [] {
             // Claims 3 elements, while the index and output arrays hold 2.
             return gthr_into(sparse_handle(), 3, {0, 1}, false);
         }},
        {"index beyond the source", lattix_status_invalid_value,
         [] {
             // The source has 4 elements, so 4 is the first index out of range.
             return gthr_into(sparse_handle(), 2, {0, 4}, false);
         }},
        {"destroyed descriptor", lattix_status_invalid_pointer,
         []
         {
             lattix_mat_descr descr = nullptr;
             EXPECT_EQ(lattix_create_mat_descr(&descr), lattix_status_success);
             EXPECT_EQ(lattix_destroy_mat_descr(descr), lattix_status_success);
             DeviceBuffer<double> d_A(small_dense);
             DeviceBuffer<int> d_counts(std::vector<int>(3, -1));
             int total = -1;
             const lattix_status status =
                 lattixTnnz<double>(sparse_handle(), lattix_direction_row, 3, 2, descr, d_A.get(),
                                    3, d_counts.get(), &total);
             // The total lives on the host and needs its own check beside the device counts.
             return Refusal{status, untouched(d_counts) && total == -1};
         }},
        {"leading dimension below the rows", lattix_status_invalid_size,
         [] {
             return dense2csr_into({1, 0, 2}, 3, 2);
         }},
        {"short output", lattix_status_invalid_size,
         [] {
             // There is room for 2 entries, but the counts add up to 3.
             return dense2csr_into({1, 0, 2}, 2, 3);
         }},
        {"stale counts of dense2csr", lattix_status_invalid_value,
         [] {
             // These counts have the right total of 3 but the wrong split, since the matrix has
             // {1, 0, 2}. Comparing sums alone would not reveal it.
             return dense2csr_into({1, 1, 1}, 3, 3);
         }},
        {"stale counts of csr2csr_compress", lattix_status_invalid_value,
         [] {
             // The counts fit a tolerance that keeps 0.01, not the 0.1 that is passed.
             return compress_into({2, 1}, {0, 1, 1}, 0.1);
         }},
        {"column beyond the matrix", lattix_status_invalid_value,
         [] {
             // Column 2 belongs to the 0.01 entry, which the tolerance would drop; the pattern is
             // refused all the same.
             return compress_into({1, 1}, {0, 2, 1}, 0.1);
         }},
        {"negative tolerance", lattix_status_invalid_value,
         [] {
             return compress_into({1, 1}, {0, 1, 1}, -0.1);
         }},
        {"no analysis", lattix_status_invalid_value,
         [] {
             return bsric0_of({0, 1, 0, 1}, false);
         }},
        {"unsorted blocks", lattix_status_requires_sorted_storage,
         [] {
             // The first block row lists column 1 before column 0, so the analysis refuses and the
             // factorization is not reached.
             return bsric0_of({1, 0, 0, 1}, true);
         }},
        {"in-place transposing geam", densix_status_invalid_value,
         [] { return geam_in_place(densix_operation_transpose, 2); }},
        {"in-place geam with another leading dimension", densix_status_invalid_value,
         [] { return geam_in_place(densix_operation_none, 3); }},
    };
    for(const RefusedCall& call : calls)
    {
        SCOPED_TRACE(call.name);
        const Refusal r = call.run();
        EXPECT_EQ(r.status, call.expected);
        EXPECT_TRUE(r.untouched);
    }
}

// A pivot that cannot be used is not an error of the factorization call, which still returns
// success. It is reported only by the zero pivot query afterwards, so a caller has to ask for it.
TEST(torq_math_library, bsric0_stops_at_a_zero_pivot)
{
    REQUIRE_BACKEND(Backend::Accelerator);

    // 2 x 2 blocks of size 1: block row 1's pivot is 1 - 2 * 2 < 0, or its
    // diagonal block is missing.
    struct Case
    {
        std::string name;
        std::vector<int> row_ptr, col;
        std::vector<double> val;
    };
    // The first matrix is {1, 2; 2, 1}, where L(1, 0) = 2 leaves 1 - 4 = -3 for the second pivot.
    // The second is {4, 2; 2, -} with no stored block at (1, 1).
    const std::vector<Case> cases = {
        {"negative pivot", {0, 2, 4}, {0, 1, 0, 1}, {1, 2, 2, 1}},
        {"missing diagonal block", {0, 2, 3}, {0, 1, 0}, {4, 2, 2}},
    };
    for(const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int nnzb = static_cast<int>(c.col.size());
        MatDescr descr;
        MatInfo info;
        DeviceBuffer<int> d_row_ptr(c.row_ptr);
        DeviceBuffer<int> d_col(c.col);
        DeviceBuffer<double> d_val(c.val);
        ASSERT_EQ(lattixTbsric0_analysis<double>(
                      sparse_handle(), lattix_direction_row, 2, nnzb, descr.get(), d_val.get(),
                      d_row_ptr.get(), d_col.get(), 1, info.get(), lattix_analysis_policy_reuse,
                      lattix_solve_policy_auto, nullptr),
                  lattix_status_success);
        // Starts at -2, a value the query is not expected to give. After the analysis alone the
        // answer is still -1, even for the matrix without its last diagonal block.
        int position = -2;
        EXPECT_EQ(lattix_bsric0_zero_pivot(sparse_handle(), info.get(), &position),
                  lattix_status_success);
        EXPECT_EQ(position, -1);
        ASSERT_EQ(lattixTbsric0<double>(sparse_handle(), lattix_direction_row, 2, nnzb, descr.get(),
                                        d_val.get(), d_row_ptr.get(), d_col.get(), 1, info.get(),
                                        lattix_solve_policy_auto, nullptr),
                  lattix_status_success);
        EXPECT_EQ(lattix_bsric0_zero_pivot(sparse_handle(), info.get(), &position),
                  lattix_status_zero_pivot);
        // The position is the zero-based block row that stopped the factorization.
        EXPECT_EQ(position, 1);
        // Block row 0 was factorized before the stop.
        EXPECT_EQ(d_val.to_host()[0], std::sqrt(c.val[0]));
    }
}

// Takes one matrix through counting, conversion and compression with a one-based descriptor. The
// base shifts row pointers and column indices, while the counts and totals stay plain numbers.
// Each step uses the output of the one before.
TEST(torq_math_library, one_based_storage_and_column_counts)
{
    REQUIRE_BACKEND(Backend::Accelerator);

    MatDescr descr;
    ASSERT_EQ(lattix_set_mat_index_base(descr.get(), lattix_index_base_one), lattix_status_success);
    DeviceBuffer<double> d_A(small_dense);

    DeviceBuffer<int> d_per_column(std::vector<int>(2, -1));
    int total = -1;
    ASSERT_EQ(lattixTnnz<double>(sparse_handle(), lattix_direction_column, 3, 2, descr.get(),
                                 d_A.get(), 3, d_per_column.get(), &total),
              lattix_status_success);
    EXPECT_EQ(total, 3);
    // Column 0 holds 1 and 2, column 1 holds 3.
    EXPECT_EQ(d_per_column.to_host(), (std::vector<int>{2, 1}));

    DeviceBuffer<int> d_per_row(std::vector<int>(3, -1));
    ASSERT_EQ(lattixTnnz<double>(sparse_handle(), lattix_direction_row, 3, 2, descr.get(),
                                 d_A.get(), 3, d_per_row.get(), &total),
              lattix_status_success);
    DeviceBuffer<double> d_val(std::vector<double>(3, -1));
    DeviceBuffer<int> d_row_ptr(std::vector<int>(4, -1));
    DeviceBuffer<int> d_col(std::vector<int>(3, -1));
    ASSERT_EQ(lattixTdense2csr<double>(sparse_handle(), 3, 2, descr.get(), d_A.get(), 3,
                                       d_per_row.get(), d_val.get(), d_row_ptr.get(), d_col.get()),
              lattix_status_success);
    // The row counts {1, 0, 2} summed from a start of 1. The last pointer minus the first gives
    // the 3 entries.
    EXPECT_EQ(d_row_ptr.to_host(), (std::vector<int>{1, 2, 2, 4}));
    EXPECT_EQ(d_col.to_host(), (std::vector<int>{1, 1, 2}));
    EXPECT_EQ(d_val.to_host(), (std::vector<double>{1, 2, 3}));

    // Only the 3 exceeds the tolerance.
    int kept = -1;
    // Overwrites d_per_row: the counts of the full matrix are replaced by those of the kept
    // entries, {0, 0, 1}, which csr2csr_compress needs below. The order of the calls therefore
    // matters.
    ASSERT_EQ(lattixTnnz_compress<double>(sparse_handle(), 3, descr.get(), d_val.get(),
                                          d_row_ptr.get(), d_per_row.get(), &kept, 2.5),
              lattix_status_success);
    // Must hold before going on, because the output arrays below have room for exactly one entry.
    ASSERT_EQ(kept, 1);
    DeviceBuffer<double> d_val_c(std::vector<double>(1, -1));
    DeviceBuffer<int> d_row_ptr_c(std::vector<int>(4, -1));
    DeviceBuffer<int> d_col_c(std::vector<int>(1, -1));
    ASSERT_EQ(lattixTcsr2csr_compress<double>(sparse_handle(), 3, 2, descr.get(), d_val.get(),
                                              d_row_ptr.get(), d_col.get(), 3, d_per_row.get(),
                                              d_val_c.get(), d_row_ptr_c.get(), d_col_c.get(), 2.5),
              lattix_status_success);
    // The empty rows 0 and 1 repeat the base 1, and the single entry of row 2 moves the last
    // pointer to 2.
    EXPECT_EQ(d_row_ptr_c.to_host(), (std::vector<int>{1, 1, 1, 2}));
    EXPECT_EQ(d_col_c.to_host(), (std::vector<int>{2}));
    EXPECT_EQ(d_val_c.to_host(), (std::vector<double>{3}));
}

// Covers two special uses of geam: a zero factor that makes its operand unnecessary, and an output
// that shares its array with B. The numbers are small integers, so the sums are exact and compared
// without a tolerance.
TEST(torq_math_library, geam_skips_a_zero_operand_and_conjugates)
{
    REQUIRE_BACKEND(Backend::Accelerator);

    using C = std::complex<double>;
    const C zero = 0;
    const C two = 2;
    const std::vector<C> A = {C(1, 1), C(2, -1), C(0, 3), C(-1, 0)};
    const std::vector<C> B = {C(1, 0), C(0, 1), C(2, 2), C(3, -1)};
    DeviceBuffer<C> d_B(B);

    // alpha = 0: A is not read (here it is not even an array), and C's NaN
    // fill plays no part.
    DeviceBuffer<C> d_C(std::vector<C>(4, C(std::nan(""), 0)));
    ASSERT_EQ(densixTgeam<C>(blas_handle(), densix_operation_transpose, densix_operation_none, 2, 2,
                             &zero, nullptr, 2, &two, d_B.get(), 2, d_C.get(), 2),
              densix_status_success);
    std::vector<C> ref(4);
    for(size_t k = 0; k < B.size(); ++k)
    {
        ref[k] = two * B[k];
    }
    EXPECT_EQ(d_C.to_host(), ref);

    // C = A^H + B, and in place on B, which is neither transposed nor of
    // another leading dimension.
    DeviceBuffer<C> d_A(A);
    const C one = 1;
    // B is both operand and output, which overwrites d_B; the reference below is therefore
    // computed from the host copy B.
    ASSERT_EQ(densixTgeam<C>(blas_handle(), densix_operation_conjugate_transpose,
                             densix_operation_none, 2, 2, &one, d_A.get(), 2, &one, d_B.get(), 2,
                             d_B.get(), 2),
              densix_status_success);
    for(int i = 0; i < 2; ++i)
    {
        for(int j = 0; j < 2; ++j)
        {
            // For (1, 0) this is conj(A[2]) + B[1] = -3i + i = -2i. Without the conjugate it would
            // be 4i.
            ref[i + 2 * j] = std::conj(A[j + 2 * i]) + B[i + 2 * j];
        }
    }
    EXPECT_EQ(d_B.to_host(), ref);
}
