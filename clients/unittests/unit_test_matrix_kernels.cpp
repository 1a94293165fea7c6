// Backend matrix kernels and the stencils.
#include "unit_test_reference.hpp"

#include "base/backend_manager.hpp"
#include "base/host/host_stencil_laplace2d.hpp"
#include "base/host/host_vector.hpp"
#include "base/stencil_types.hpp"

#include <memory>
#include <string>
#include <vector>

using namespace velquin;
using namespace velquin_unit;

namespace
{
// The reference y + alpha (A x).
template <typename T>
std::vector<T> apply_add(const Csr<T>& A, const std::vector<T>& x, T alpha, std::vector<T> y)
{
    const std::vector<T> Ax = A.apply(x);
    for(size_t i = 0; i < y.size(); ++i)
    {
        y[i] = alpha * Ax[i] + y[i];
    }
    return y;
}

// ---------------------------------------------------------------------------
// Stencils

const std::vector<int> grid_sizes = {2, 3, 7};

// The five-point matrix of a size x size grid, point (i, j) at row i size + j.
template <typename T> Csr<T> laplace_2d(int size)
{
    Csr<T> A(size * size);
    for(int i = 0; i < size; ++i)
    {
        for(int j = 0; j < size; ++j)
        {
            const int r = i * size + j;
            if(i > 0)
            {
                A.add(r - size, T(-1));
            }
            if(j > 0)
            {
                A.add(r - 1, T(-1));
            }
            A.add(r, T(4));
            if(j < size - 1)
            {
                A.add(r + 1, T(-1));
            }
            if(i < size - 1)
            {
                A.add(r + size, T(-1));
            }
            A.end_row();
        }
    }
    return A;
}

// -2, 1, -3, 0, 3, -1, 2, repeated.
template <typename T> std::vector<T> small_integers(int n)
{
    std::vector<T> v(n);
    for(int i = 0; i < n; ++i)
    {
        v[i] = T(((3 * i + 1) % 7) - 3);
    }
    return v;
}

template <typename T> std::vector<T> ramp(int n)
{
    std::vector<T> v(n);
    for(int i = 0; i < n; ++i)
    {
        v[i] = T(i - 3);
    }
    return v;
}

// A copy of the platform's descriptor with other thread settings; the
// platform's own descriptor is left alone.
Velquin_Backend_Descriptor with_threads(int threads, int threshold)
{
    Velquin_Backend_Descriptor d = descriptor();
    d.OpenMP_threads = threads;
    d.OpenMP_threshold = threshold;
    return d;
}

} // namespace

template <typename P> class matrix_kernels_stencil : public TypedBackendTest<P>
{
};

using matrix_kernels_stencil_cases = testing::Types<VQ_H(float), VQ_H(double)>;
TYPED_TEST_SUITE(matrix_kernels_stencil, matrix_kernels_stencil_cases, TypedName);

TYPED_TEST(matrix_kernels_stencil, laplace_2d_apply_matches_the_five_point_matrix)
{
    using T = typename TypeParam::value_type;
    DescriptorGuard guard;

    for(int size : grid_sizes)
    {
        SCOPED_TRACE("grid " + std::to_string(size));
        const Csr<T> ref = laplace_2d<T>(size);
        HostStencilLaplace2D<T> S(with_threads(1, 0));
        S.SetGrid(size);

        EXPECT_EQ(S.GetM(), ref.n);
        EXPECT_EQ(S.GetN(), ref.n);
        EXPECT_EQ(S.GetNDim(), 2);
        EXPECT_EQ(S.GetNnz(), 5);
        EXPECT_EQ(S.GetStencilId(), static_cast<unsigned int>(Laplace2D));

        // Every entry of the -7 fill must be overwritten.
        const std::vector<T> x = small_integers<T>(ref.n);
        auto out = host_vector(std::vector<T>(ref.n, T(-7)));
        S.Apply(*host_vector(x), out.get());
        EXPECT_EQ(values_of(*out), ref.apply(x));
    }
}

TYPED_TEST(matrix_kernels_stencil, laplace_2d_apply_add_adds_the_scaled_product)
{
    using T = typename TypeParam::value_type;
    DescriptorGuard guard;

    for(T scalar : {T(1), T(0.5)})
    {
        for(int size : grid_sizes)
        {
            SCOPED_TRACE("grid " + std::to_string(size) + ", scalar " + std::to_string(scalar));
            const Csr<T> ref = laplace_2d<T>(size);
            HostStencilLaplace2D<T> S(with_threads(1, 0));
            S.SetGrid(size);

            const std::vector<T> x = small_integers<T>(ref.n);
            auto out = host_vector(ramp<T>(ref.n));
            S.ApplyAdd(*host_vector(x), scalar, out.get());
            EXPECT_EQ(values_of(*out), apply_add(ref, x, scalar, ramp<T>(ref.n)));
        }
    }
}

TYPED_TEST(matrix_kernels_stencil, laplace_2d_on_several_threads)
{
    using T = typename TypeParam::value_type;
    DescriptorGuard guard;

    const int size = 300;
    const Csr<T> ref = laplace_2d<T>(size);
    const Velquin_Backend_Descriptor d = with_threads(8, 1000);
    ASSERT_GT(ref.n, d.OpenMP_threshold);

    HostStencilLaplace2D<T> S(d);
    S.SetGrid(size);
    const std::vector<T> x = small_integers<T>(ref.n);
    {
        SCOPED_TRACE("Apply");
        auto out = host_vector(std::vector<T>(ref.n, T(-7)));
        S.Apply(*host_vector(x), out.get());
        EXPECT_EQ(values_of(*out), ref.apply(x));
    }
    {
        SCOPED_TRACE("ApplyAdd");
        auto out = host_vector(ramp<T>(ref.n));
        S.ApplyAdd(*host_vector(x), T(1), out.get());
        EXPECT_EQ(values_of(*out), apply_add(ref, x, static_cast<T>(1), ramp<T>(ref.n)));
    }
}
