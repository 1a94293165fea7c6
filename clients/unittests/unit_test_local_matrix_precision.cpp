// The precision suite of the front-end matrix on the accelerator: products,
// conversions, sums, transposes and sorting in float and complex values.
#include "unit_test_local_matrix_formats.hpp"
#include "unit_test_local_matrix_precision.hpp"

#include "base/local_matrix.hpp"
#include "base/local_vector.hpp"

#include <gtest/gtest.h>

#include <complex>
#include <type_traits>
#include <vector>

namespace velquin_unit
{
namespace local_matrix_data
{
namespace
{
// 1e-14, widened by 2^29 for single-precision parts.
template <typename T> double precision_tol()
{
    // The factor 2^29 is the gap between the 53-bit significand of double and the 24-bit one of
    // float, so single precision gets about 5.4e-6. A complex type is judged by its parts, which
    // leaves 1e-14 for std::complex<double>.
    return (std::is_same<T, float>::value || std::is_same<T, std::complex<float>>::value)
               ? 1e-14 * 536870912.0
               : 1e-14;
}

// Each test below runs once per type in precision_types, and the fixture's SetUp asks for the
// accelerator before the body starts.
TYPED_TEST_SUITE(local_matrix_precision, precision_types, PrecisionName);

TYPED_TEST(local_matrix_precision, applies_and_converts_on_the_accelerator)
{
    using T = TypeParam;
    const Backend acc = Backend::Accelerator;
    const std::vector<T> x = complex_valued<T>(rhs<double>(12));
    const std::vector<Format> formats = {{velquin::CSR, 1}, {velquin::COO, 1},  {velquin::ELL, 1},
                                         {velquin::HYB, 1}, {velquin::DIA, 1},  {velquin::BCSR, 2},
                                         {velquin::DENSE, 1}};

    for(const Format& f : formats)
    {
        SCOPED_TRACE(format_name(f));
        // HYB is fed the arrow pattern, the other formats the banded one. The false gives each
        // entry an imaginary part of -0.75, -0.25, 0.25 or 0.75, so a conversion or product that
        // dropped imaginary parts would show.
        const Csr<T> ref
            = complex_valued<T>(f.id == velquin::HYB ? arrow<double>(12) : banded<double>(12), false);
        auto A = make_local_matrix(acc, ref, csr_format);
        A->ConvertTo(f.id, f.blockdim);
        // Converting moves values without arithmetic, hence the tolerance of 0 here and after the
        // way back. The block size 2 of BCSR divides the order 12, giving 6 block rows.
        expect_matrix(*A, ref, f, acc, 0);

        auto vx = make_local_vector(acc, x);
        auto vy = make_local_vector(acc, std::vector<T>(12, T(0)));
        A->Apply(*vx, vy.get());
        expect_close(values_of(*vy), ref.apply(x), precision_tol<T>());
        A->ConvertToCSR();
        expect_matrix(*A, ref, csr_format, acc, 0);
    }
}

TYPED_TEST(local_matrix_precision, multiplies_adds_transposes_and_sorts_on_the_accelerator)
{
    using T = TypeParam;
    const Backend acc = Backend::Accelerator;
    const double tol = precision_tol<T>();
    const Csr<T> a = complex_valued<T>(banded<double>(12), false);
    const Csr<T> c = complex_valued<T>(two_diagonals<double>(12), false);

    auto A = make_local_matrix(acc, a, csr_format);
    auto B = make_local_matrix(acc, c, csr_format);
    auto C = empty_local_matrix<T>(acc);
    C->MatrixMult(*A, *B);
    // The reference is a dense product computed from a and c. It is checked before the sum,
    // because MatrixAdd overwrites A.
    expect_matrix(*C, from_dense(12, 12, dense_product(dense(a), dense(c), 12, 12, 12)),
                  csr_format, acc, tol);

    std::vector<T> sum = dense(a);
    const std::vector<T> dc = dense(c);
    for(size_t k = 0; k < sum.size(); ++k)
    {
        // Same combination as the MatrixAdd call below, 2 * A - B entry by entry, built from a and
        // c so that it does not depend on the state of A.
        sum[k] = T(2) * sum[k] - dc[k];
    }
    A->MatrixAdd(*B, T(2), T(-1), true);
    expect_matrix(*A, from_dense(12, 12, sum), csr_format, acc, tol);

    // A rectangular matrix makes the exchange of dimensions visible: 8 by 12 has to become 12 by
    // 8.
    const Csr<T> r = complex_valued<T>(rectangular<double>(8, 12), false);
    auto R = make_local_matrix(acc, r, csr_format);
    R->Transpose();
    expect_matrix(*R, transposed(r), csr_format, acc, 0.0);

    const Csr<T> mix = unsorted(a);
    auto U = empty_local_matrix<T>(Backend::Host);
    U->AllocateCSR("U", mix.nnz(), 12, 12);
    // The arrays are filled on the host and then moved, so that Sort itself runs on the
    // accelerator.
    U->CopyFromCSR(mix.row_offset.data(), mix.col.data(), mix.val.data());
    U->MoveToAccelerator();
    U->Sort();
    // The column order is compared directly first, since the order within the rows is what Sort
    // changes.
    EXPECT_EQ(csr_of(*U).col, a.col);
    expect_matrix(*U, a, csr_format, acc, 0.0);
}
} // namespace
} // namespace local_matrix_data
} // namespace velquin_unit
