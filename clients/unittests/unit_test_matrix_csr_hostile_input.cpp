// Backend CSR matrices given hostile input: sizes whose row offsets would
// overflow, products with more entries than 32-bit offsets index, and a
// product whose output is its input. Each must end with a clear report
// before anything is allocated or written, on the host and on the emulated
// device.
#include "unit_test_reference.hpp"
#include "unit_test_hostile_input.hpp"

#include "base/host/host_matrix_csr.hpp"
#include "base/host/host_vector.hpp"

#include <csignal>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

using namespace velquin;
using namespace velquin_unit;

namespace
{
const Backend backends[] = {Backend::Host, Backend::Accelerator};
const int int_max = std::numeric_limits<int>::max();

// The smallest n for which an n x 1 times 1 x n product of ones has more
// than 2^31 - 1 entries.
const int outer = 46341;

std::unique_ptr<BaseMatrix<double>> csr_on(Backend b, const Csr<double>& A)
{
    return make_matrix(b, Format{CSR, 1}, *A.host_csr());
}

// n x m, every entry 1.
Csr<double> ones(int n, int m)
{
    Csr<double> A(n, m);
    for(int i = 0; i < n; ++i)
    {
        for(int j = 0; j < m; ++j)
        {
            A.add(j, 1.0);
        }
        A.end_row();
    }
    return A;
}

// n x n, ones in the first row and the first column: its square is full.
Csr<double> arrow(int n)
{
    Csr<double> A(n);
    for(int j = 0; j < n; ++j)
    {
        A.add(j, 1.0);
    }
    A.end_row();
    for(int i = 1; i < n; ++i)
    {
        A.add(0, 1.0);
        A.end_row();
    }
    return A;
}

Csr<double> small()
{
    Csr<double> A(3);
    for(int i = 0; i < 3; ++i)
    {
        if(i > 0)
        {
            A.add(0, 1.0);
        }
        A.add(i, 2.0 + i);
        A.end_row();
    }
    return A;
}

const HostileCall hostile_calls[] = {
    {"allocation with INT_MAX rows", "nrow < std::numeric_limits<int>::max",
     [](Backend b) { empty_matrix<double>(b, Format{CSR, 1})->AllocateCSR(0, int_max, 1); }},
    {"host arrays with INT_MAX rows", "nrow < std::numeric_limits<int>::max",
     [](Backend b)
     {
         const int32_t row_offset[1] = {0};
         empty_matrix<double>(b, Format{CSR, 1})
             ->CopyFromHostCSR(row_offset, nullptr, nullptr, 0, int_max, 1);
     }},
    {"product of more than 2^31 - 1 entries", "nnz <= std::numeric_limits<int>::max",
     [](Backend b)
     {
         auto L = csr_on(b, ones(outer, 1));
         auto R = csr_on(b, ones(1, outer));
         auto C = empty_matrix<double>(b, Format{CSR, 1});
         C->MatMatMult(*L, *R);
     }},
    {"product into its own input", "&in != out",
     [](Backend b)
     {
         auto A = csr_on(b, small());
         auto x = make_vector<double>(b, {1.0, 2.0, 3.0});
         A->Apply(*x, x.get());
     }},
    {"added product into its own input", "&in != out",
     [](Backend b)
     {
         auto A = csr_on(b, small());
         auto x = make_vector<double>(b, {1.0, 2.0, 3.0});
         A->ApplyAdd(*x, 2.0, x.get());
     }},
};
} // namespace

TEST(matrix_csr_hostile_input, every_hostile_call_ends_with_its_precondition)
{
    expect_each_hostile_call_fails(hostile_calls);
}

TEST(matrix_csr_hostile_input, host_only_operations_refuse_overflowing_sizes)
{
    // the aggregation operators: m + 1 offsets
    EXPECT_EXIT(
        {
            death_test_watchdog();
            std::signal(SIGABRT, exit_on_abort);
            HostMatrixCSR<double> A(descriptor());
            A.CreateFromMap(*host_vector<int>({0, 0}), 2, int_max);
        },
        testing::ExitedWithCode(1), "m < std::numeric_limits<int>::max");

    // a symbolic square with more than 2^31 - 1 entries
    EXPECT_EXIT(
        {
            death_test_watchdog();
            std::signal(SIGABRT, exit_on_abort);
            arrow(outer).host_csr()->SymbolicPower(2);
        },
        testing::ExitedWithCode(1), "nnz <= std::numeric_limits<int>::max");
}

TEST(matrix_csr_hostile_input, products_just_below_the_limits_still_run)
{
    for(Backend b : backends)
    {
        if(!available(b))
        {
            continue;
        }
        // 3 x 1 times 1 x 3: the full 3 x 3 of ones
        auto L = csr_on(b, ones(3, 1));
        auto R = csr_on(b, ones(1, 3));
        auto C = empty_matrix<double>(b, Format{CSR, 1});
        ASSERT_TRUE(C->MatMatMult(*L, *R)) << backend_name(b);
        EXPECT_EQ(C->GetNnz(), 9) << backend_name(b);

        auto A = csr_on(b, small());
        auto x = make_vector<double>(b, {1.0, 2.0, 3.0});
        auto y = make_vector<double>(b, {0.0, 0.0, 0.0});
        A->Apply(*x, y.get());
        EXPECT_EQ(values_of(*y), (std::vector<double>{2.0, 7.0, 13.0})) << backend_name(b);
    }
}
