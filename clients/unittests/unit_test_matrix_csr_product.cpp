// The sparse product of backend CSR matrices, entry by entry: every row
// sorted by column, each value the products summed in the order of the left
// row, whether the host packs the rows in one pass (a product with few
// repeated columns) or counts them first (many repeats), however it sorts a
// row, and on the device.
#include "unit_test_reference.hpp"

#include "base/host/host_matrix_csr.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numeric>
#include <vector>

using namespace velquin;
using namespace velquin_unit;

namespace
{
const Backend backends[] = {Backend::Host, Backend::Accelerator};

// The product as the library defines it: for each left entry in stored
// order, each right entry of its row in stored order; a column's first
// product is its value, later ones are added; the row is then sorted.
Csr<double> reference_product(const Csr<double>& L, const Csr<double>& R)
{
    Csr<double> C(L.n, R.m);
    for(int i = 0; i < L.n; ++i)
    {
        std::vector<int>    cols;
        std::vector<double> vals;
        for(int a = L.row_offset[i]; a < L.row_offset[i + 1]; ++a)
        {
            const int k = L.col[a];
            for(int b = R.row_offset[k]; b < R.row_offset[k + 1]; ++b)
            {
                const double p = L.val[a] * R.val[b];
                const auto   at = std::find(cols.begin(), cols.end(), R.col[b]);
                if(at == cols.end())
                {
                    cols.push_back(R.col[b]);
                    vals.push_back(p);
                }
                else
                {
                    vals[at - cols.begin()] = vals[at - cols.begin()] + p;
                }
            }
        }
        std::vector<size_t> order(cols.size());
        std::iota(order.begin(), order.end(), size_t(0));
        std::sort(order.begin(), order.end(), [&](size_t x, size_t y) { return cols[x] < cols[y]; });
        for(size_t o : order)
        {
            C.add(cols[o], vals[o]);
        }
        C.end_row();
    }
    return C;
}

void expect_product(const Csr<double>& L, const Csr<double>& R, const char* what)
{
    const Csr<double> expected = reference_product(L, R);
    for(Backend b : backends)
    {
        if(!available(b))
        {
            continue;
        }
        auto A = make_matrix(b, Format{CSR, 1}, *L.host_csr());
        auto B = make_matrix(b, Format{CSR, 1}, *R.host_csr());
        auto C = empty_matrix<double>(b, Format{CSR, 1});
        ASSERT_TRUE(C->MatMatMult(*A, *B)) << what << ", " << backend_name(b);

        const Csr<double> got = csr_of(*C);
        EXPECT_EQ(got.n, expected.n) << what << ", " << backend_name(b);
        EXPECT_EQ(got.m, expected.m) << what << ", " << backend_name(b);
        EXPECT_EQ(got.row_offset, expected.row_offset) << what << ", " << backend_name(b);
        EXPECT_EQ(got.col, expected.col) << what << ", " << backend_name(b);
        // bit for bit: the summation order is part of the result
        EXPECT_EQ(got.val, expected.val) << what << ", " << backend_name(b);
    }
}
} // namespace

TEST(matrix_csr_product, rows_sorted_and_summed_in_left_row_order)
{
    SpreadValues v(12345u, 20);

    // few repeated columns: the host packs the rows in one pass
    const Csr<double> L = scattered<double>(40, 60, 6, false, 7, v);
    const Csr<double> R = scattered<double>(60, 50, 5, false, 11, v);
    expect_product(L, R, "sparse factors");

    // full factors: every column repeats in every row, so the bound of the
    // products (12^3) exceeds four times the stored entries and the host
    // counts the rows first
    expect_product(scattered<double>(12, 12, 12, false, -1, v),
                   scattered<double>(12, 12, 12, false, -1, v), "full factors");

    // long rows over a few thousand columns, and over far more columns than
    // their length (the two ways a long row is sorted)
    expect_product(scattered<double>(20, 30, 8, false, 3, v),
                   scattered<double>(30, 3000, 4, false, -1, v), "long rows");
    expect_product(scattered<double>(20, 30, 8, false, 3, v),
                   scattered<double>(30, 40000, 4, false, -1, v), "wide rows");

    // a left factor without entries and a right one with a single column
    expect_product(scattered<double>(5, 8, 0, false, -1, v),
                   scattered<double>(8, 3, 2, false, -1, v), "empty left factor");
    expect_product(scattered<double>(9, 6, 3, false, 0, v), scattered<double>(6, 1, 1, false, 2, v),
                   "single column");
}
