// Backend matrices of every format on both backends: diagonal extraction
// agrees with the capability table, the product with the reference; the
// host conversion limits and the COO conversion.
#include "unit_test_reference.hpp"

#include "base/backend_manager.hpp"
#include "base/host/host_matrix_coo.hpp"
#include "base/host/host_matrix_csr.hpp"
#include "base/matrix_formats.hpp"

#include <memory>
#include <string>
#include <tuple>
#include <vector>

using namespace velquin;
using namespace velquin_unit;

namespace
{
// Each parameter pairs one backend with one format, and the check in SetUp comes before every test
// body, so the bodies can build matrices without asking again for the backend.
class backend_matrix : public testing::TestWithParam<std::tuple<Backend, Format>>
{
protected:
    void SetUp() override { REQUIRE_BACKEND(std::get<0>(GetParam())); }
};

// Covers both outcomes of ExtractDiagonal with one body: the returned flag must match the
// capability table, and the same flag then picks the expected vector.
template <typename T> void test_extract_diagonal(Backend b, Format f)
{
    // Prefilled into the output so that a refused extraction can be shown to have left every entry
    // alone.
    const T untouched = T(-7);
    const Tridiagonal<T> ref(12);
    std::unique_ptr<BaseMatrix<T>> A = make_matrix<T>(b, f, *ref.host_csr());
    ASSERT_NE(A, nullptr);
    EXPECT_EQ(A->GetMatFormat(), f.id);

    std::unique_ptr<BaseVector<T>> d = make_vector<T>(b, std::vector<T>(12, untouched));
    const bool native = A->ExtractDiagonal(d.get());
    ASSERT_EQ(native, implements(b, f.id, "ExtractDiagonal"));

    const std::vector<T> result = values_of(*d);
    for(int i = 0; i < 12; ++i)
    {
        EXPECT_EQ(result[i], native ? ref.diagonal(i) : untouched) << "at row " << i;
    }
}

template <typename T> void test_apply(Backend b, Format f)
{
    const Tridiagonal<T> ref(12);
    std::vector<T> x(12);
    for(int i = 0; i < 12; ++i)
    {
        // The input cycles through 1, 2, 3, so neighbouring entries differ and a product that
        // reads the column next to the right one gets another value.
        x[i] = T(i % 3 + 1);
    }

    std::unique_ptr<BaseMatrix<T>> A = make_matrix<T>(b, f, *ref.host_csr());
    ASSERT_NE(A, nullptr);

    std::unique_ptr<BaseVector<T>> in = make_vector<T>(b, x);
    // The output starts at -7 rather than zero, so a row that is skipped, or added to instead of
    // overwritten, shows up in the comparison.
    std::unique_ptr<BaseVector<T>> out = make_vector<T>(b, std::vector<T>(12, T(-7)));
    A->Apply(*in, out.get());
    EXPECT_EQ(values_of(*out), ref.apply(x));
}
} // namespace

TEST_P(backend_matrix, extract_diagonal_float)
{
    test_extract_diagonal<float>(std::get<0>(GetParam()), std::get<1>(GetParam()));
}

TEST_P(backend_matrix, extract_diagonal_double)
{
    test_extract_diagonal<double>(std::get<0>(GetParam()), std::get<1>(GetParam()));
}

TEST_P(backend_matrix, apply_float)
{
    test_apply<float>(std::get<0>(GetParam()), std::get<1>(GetParam()));
}

TEST_P(backend_matrix, apply_double)
{
    test_apply<double>(std::get<0>(GetParam()), std::get<1>(GetParam()));
}

// Combine forms 2 x 8 = 16 parameters, and each of the four TEST_P bodies runs once for each of
// them.
INSTANTIATE_TEST_SUITE_P(formats,
                         backend_matrix,
                         testing::Combine(testing::Values(Backend::Host, Backend::Accelerator),
                                          testing::Values(Format{CSR, 1},
                                                          Format{COO, 1},
                                                          Format{ELL, 1},
                                                          Format{DIA, 1},
                                                          Format{HYB, 1},
                                                          Format{MCSR, 1},
                                                          Format{BCSR, 2},
                                                          Format{DENSE, 1})),
                         backend_format_name);

// ---------------------------------------------------------------------------
// Conversion limits and the COO conversion

TEST(host_conversion, ell_and_dia_reject_oversized_matrices)
{
    // row 0 full, the others their diagonal only: 23 entries, 12 diagonals
    Csr<double> A(12);
    for(int i = 0; i < 12; ++i)
    {
        for(int j = 0; j < 12; ++j)
        {
            // Row 0 sets the ELL width to 12, and its entries touch 12 diagonals, so either format
            // would need 12 x 12 = 144 slots for 23 entries.
            if(i == 0 || j == i)
            {
                A.add(j, 1.0);
            }
        }
        A.end_row();
    }
    std::unique_ptr<HostMatrixCSR<double>> csr = A.host_csr();

    std::unique_ptr<BaseMatrix<double>> out;
    EXPECT_FALSE(try_make_matrix(Backend::Host, Format{ELL, 1}, *csr, &out));
    EXPECT_FALSE(try_make_matrix(Backend::Host, Format{DIA, 1}, *csr, &out));
    // HYB moves what exceeds its ELL width into a COO part, so a single long row does not widen
    // all the others.
    EXPECT_TRUE(try_make_matrix(Backend::Host, Format{HYB, 1}, *csr, &out));
}

namespace
{
template <typename T> void test_coo_convert_from_csr()
{
    SCOPED_TRACE(type_name<T>());

    Tridiagonal<T> ref(12);
    std::unique_ptr<HostMatrixCSR<T>> csr = ref.host_csr();

    HostMatrixCOO<T> coo(descriptor());
    ASSERT_TRUE(coo.ConvertFrom(*csr));

    EXPECT_EQ(coo.GetM(), ref.n);
    EXPECT_EQ(coo.GetN(), ref.n);
    EXPECT_EQ(coo.GetNnz(), ref.nnz());

    std::vector<int> row(ref.nnz());
    std::vector<int> col(ref.nnz());
    std::vector<T> val(ref.nnz());
    coo.CopyToCOO(row.data(), col.data(), val.data());

    // CSR offsets are expanded here: entries row_offset[i] up to, but not including, row_offset[i
    // + 1] must all carry row i, while columns and values keep their CSR positions.
    for(int i = 0; i < ref.n; ++i)
    {
        for(int j = ref.row_offset[i]; j < ref.row_offset[i + 1]; ++j)
        {
            EXPECT_EQ(row[j], i) << "at entry " << j;
            EXPECT_EQ(col[j], ref.col[j]) << "at entry " << j;
            EXPECT_EQ(val[j], ref.val[j]) << "at entry " << j;
        }
    }
}
} // namespace

TEST(host_matrix_coo, convert_from_csr)
{
    test_coo_convert_from_csr<float>();
    test_coo_convert_from_csr<double>();
}
