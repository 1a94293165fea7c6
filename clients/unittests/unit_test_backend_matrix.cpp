// Backend matrices of the host formats.
#include "unit_test_reference.hpp"

#include "base/host/host_matrix_coo.hpp"
#include "base/host/host_matrix_csr.hpp"
#include "base/matrix_formats.hpp"

#include <memory>
#include <string>
#include <vector>

using namespace velquin;
using namespace velquin_unit;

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
