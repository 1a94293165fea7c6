// The accelerator computes the multigrid building blocks as the host does:
// the whole set-up on small grids, long rows of star matrices, and band and
// fan matrices of growing size.
#include "unit_test_local_matrix_amg.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velquin_unit
{
namespace local_matrix_amg_data
{
TYPED_TEST(local_matrix_amg_backends, agree_for_the_same_inputs)
{
    using T = typename TypeParam::value_type;

    const std::vector<std::pair<std::string, Csr<T>>> grids = {
        {"isotropic", grid<T>(8, 8, 1.0, 1.0, false)},
        {"anisotropic", grid<T>(8, 6, 1.0, 0.1, false)},
    };
    for(const auto& g : grids)
    {
        SCOPED_TRACE(g.first);
        // Called only for its checks. The returned set-up is not used, since both backends are
        // compared on the host's set-up below.
        checked_setup<T>(Backend::Accelerator, g.second, 0.08);
        expect_prolongations(g.second, checked_setup<T>(Backend::Host, g.second, 0.08),
                             scaled_tol<T>(1e-14));
    }
}

std::string rays_name(int rays, int ray_diagonal)
{
    return std::to_string(rays) + " rays of diagonal " + std::to_string(ray_diagonal);
}

TYPED_TEST(local_matrix_amg_backends, smoothed_aggregation_of_long_rows)
{
    using T = typename TypeParam::value_type;

    // Pairs of ray count and ray diagonal. The ray count sets the length of the one long row.
    const std::vector<std::pair<int, int>> cases = {{300, 1}, {600, 1}, {1100, 1}, {200, 2}, {600, 2}};
    for(const auto& c : cases)
    {
        const int rays = c.first;
        SCOPED_TRACE(rays_name(rays, c.second));
        const Csr<T> ref = star<T>(rays, c.second);

        SetupInputs in;
        in.connections = off_diagonal(ref);
        // Each point is its own aggregate and root, so the unsmoothed prolongation is the
        // identity. Smoothing then gives row 0 one entry for every column, which is the long row
        // wanted here.
        for(int i = 0; i < ref.n; ++i)
        {
            in.aggregates.push_back(i);
            in.roots.push_back(i);
        }

        const Csr<T> host = smoothed_on(Backend::Host, ref, in);
        // Confirms that the input really produces a row of rays + 1 entries; otherwise the
        // comparison below would not test long rows.
        EXPECT_EQ(max_row_nnz(host), rays + 1);
        expect_near(host, smoothed_prolongation(ref, in.connections, in.aggregates, 2.0 / 3.0, 0),
                    scaled_tol<T>(1e-14));
        expect_near(smoothed_on(Backend::Accelerator, ref, in), host, scaled_tol<T>(1e-14));
    }
}

TYPED_TEST(local_matrix_amg_backends, ext_interpolation_of_long_rows)
{
    using T = typename TypeParam::value_type;

    const std::vector<std::pair<int, int>> cases
        = {{1500, 1}, {3000, 1}, {4200, 1}, {8200, 1}, {512, 2}, {4200, 2}};
    for(const auto& c : cases)
    {
        const int rays = c.first;
        SCOPED_TRACE(rays_name(rays, c.second));
        const Csr<T> ref = star<T>(rays, c.second);

        SetupInputs in;
        in.S  = off_diagonal(ref);
        // All rays are coarse and only the centre is fine, so the centre is interpolated from
        // every ray. The splitting is set by hand to get this one long row, then checked for
        // validity.
        in.cf = std::vector<int>(ref.n, 1);
        in.cf[0] = 2;
        expect_valid_splitting(ref, in.S, in.cf);

        const Csr<T> host = ext_on(Backend::Host, ref, in);
        // One entry fewer than in the smoothed case, because the fine centre has no column of its
        // own.
        EXPECT_EQ(max_row_nnz(host), rays);
        expect_interpolation(host, in.cf);
        expect_near(ext_on(Backend::Accelerator, ref, in), host, scaled_tol<T>(1e-14));
    }
}

// One matrix size for band(); the name also becomes part of the test name, so it must be unique
// and made of letters, digits or underscores.
struct SizeCase
{
    std::string name;
    int         n;
    int         bandwidth;
    bool        fan;
};

class local_matrix_amg_sizes : public testing::TestWithParam<SizeCase>
{
protected:
    // The test parameter holds only sizes and no backend, so the accelerator is asked for here,
    // before the test body uses it.
    void SetUp() override
    {
        REQUIRE_BACKEND(Backend::Accelerator);
    }
};

// Every coupling of a band or fan matrix strong under smoothed aggregation.
template <typename T> double sa_eps(const Csr<T>& A)
{
    T largest = T(0);
    for(int i = 0; i < A.n; ++i)
    {
        largest = std::max(largest, entry(A, i, i));
    }
    // With no diagonal above largest, eps * sqrt(a_ii * a_jj) is at most 0.5, so a coupling of
    // magnitude 1 stays above it. For a largest diagonal of 100, eps is 0.005.
    return 0.5 / static_cast<double>(largest);
}

template <typename T> void expect_backends_agree(const SizeCase& c)
{
    SCOPED_TRACE(type_name<T>());
    const Csr<T> ref = band<T>(c.n, c.bandwidth, c.fan);
    const double eps = sa_eps(ref);
    // Run for its checks alone; the comparison below feeds the host's set-up to both backends.
    checked_setup<T>(Backend::Accelerator, ref, eps);
    expect_prolongations(ref, checked_setup<T>(Backend::Host, ref, eps), tol<T>());
}

TEST_P(local_matrix_amg_sizes, backends_agree)
{
    // A value-parameterised test has no type parameter, so both value types run in one body and
    // the trace in expect_backends_agree tells them apart.
    expect_backends_agree<float>(GetParam());
    expect_backends_agree<double>(GetParam());
}

// The band cases keep 1000 rows and widen the band, so all rows grow longer together; the fan
// cases keep the bandwidth at 1 and grow the matrix instead.
INSTANTIATE_TEST_SUITE_P(rows,
                         local_matrix_amg_sizes,
                         testing::Values(SizeCase{"band2", 1000, 2, false},
                                         SizeCase{"band5", 1000, 5, false},
                                         SizeCase{"band12", 1000, 12, false},
                                         SizeCase{"band25", 1000, 25, false},
                                         SizeCase{"band50", 1000, 50, false},
                                         SizeCase{"band100", 1000, 100, false},
                                         SizeCase{"band160", 1000, 160, false},
                                         SizeCase{"fan12", 12, 1, true},
                                         SizeCase{"fan40", 40, 1, true},
                                         SizeCase{"fan80", 80, 1, true},
                                         SizeCase{"fan160", 160, 1, true},
                                         SizeCase{"fan330", 330, 1, true},
                                         SizeCase{"fan660", 660, 1, true},
                                         SizeCase{"fan1300", 1300, 1, true},
                                         SizeCase{"fan2600", 2600, 1, true}),
                         [](const testing::TestParamInfo<SizeCase>& info) { return info.param.name; });
} // namespace local_matrix_amg_data
} // namespace velquin_unit
