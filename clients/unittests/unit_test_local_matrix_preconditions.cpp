// Violated preconditions and fatal errors of the front-end matrix: each ends
// the program, checked in a child process.
#include "unit_test_local_matrix_data.hpp"

#include "base/local_matrix.hpp"
#include "base/local_vector.hpp"
#include "utils/allocate_free.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using namespace velquin_unit;
using namespace velquin_unit::local_matrix_data;
using velquin::LocalMatrix;

const Format coo_format{velquin::COO, 1};

TEST(local_matrix_preconditions, violations_end_the_program)
{
    // EXPECT_EXIT runs its statement in a child process and matches the text against what the
    // child writes to stderr. Whatever the statement does to E or A is lost with the child, so the
    // cases below do not influence each other.
    const auto dies = testing::ExitedWithCode(1);
    const Csr<double> ref = banded<double>(4);
    // Stays empty in the parent throughout, because the calls that would allocate it run in the
    // children.
    LocalMatrix<double> E;

    EXPECT_EXIT(assertion_death([&] { E.AllocateCSR("A", -1, 4, 4); }), dies, "nnz >= 0");
    EXPECT_EXIT(assertion_death([&] { E.AllocateCSR("A", 4, 0, 4); }), dies, "nrow > 0");
    // Blocks of size 1 are refused as well; the smallest accepted size is 2.
    EXPECT_EXIT(assertion_death([&] { E.AllocateBCSR("A", 1, 1, 1, 1); }), dies, "blockdim > 1");
    EXPECT_EXIT(assertion_death([&] {
                    int* row = nullptr;
                    int* col = nullptr;
                    double* val = nullptr;
                    E.LeaveDataPtrCOO(&row, &col, &val);
                }),
                dies, "GetM");

    auto A = make_local_matrix(Backend::Host, ref, csr_format);
    // One entry short of the 4 columns of A, while y has the right length, so the input size is
    // the condition that fails in Apply.
    auto x = make_local_vector(Backend::Host, std::vector<double>(3, 1.0));
    auto y = make_local_vector(Backend::Host, std::vector<double>(4, 1.0));

    EXPECT_EXIT(assertion_death([&] { A->Apply(*x, y.get()); }), dies, "in.GetSize");
    // The column array stands in for the row array, as it has the right type and length. The
    // format is what stops the call, since A is in CSR.
    EXPECT_EXIT(assertion_death([&] { A->CopyFromCOO(ref.col.data(), ref.col.data(), ref.val.data()); }),
                dies, "GetFormat");
    EXPECT_EXIT(assertion_death([&] {
                    auto C = make_local_matrix(Backend::Host, ref, coo_format);
                    // A copy, because ref is const and the call is handed a pointer to mutable
                    // values.
                    std::vector<double> val = ref.val;
                    C->UpdateValuesCSR(val.data());
                }),
                dies, "GetFormat");
    EXPECT_EXIT(assertion_death([&] {
                    auto C = make_local_matrix(Backend::Host, ref, coo_format);
                    A->MatrixAdd(*C, 1.0, 1.0, false);
                }),
                dies, "GetFormat");
    EXPECT_EXIT(assertion_death([&] { A->ConvertTo(velquin::BCSR); }), dies, "matrix_format != BCSR");
    // The block size is refused for an empty matrix too, so the condition concerns the arguments
    // and not the contents.
    EXPECT_EXIT(assertion_death([&] { E.ConvertTo(velquin::BCSR, 0); }), dies, "matrix_format != BCSR");
    EXPECT_EXIT(assertion_death([&] { A->ILUpFactorize(-1); }), dies, "p >= 0");
    EXPECT_EXIT(assertion_death([&] { A->FSAI(0, nullptr); }), dies, "power > 0");
    // No analysis was made and y is both input and output, yet the expected text names the
    // iteration count, which has to be tested first.
    EXPECT_EXIT(assertion_death([&] { A->ItLSolve(0, 0.0, false, *y, y.get()); }), dies,
                "max_iter > 0");
    // Valid indices of the 4 by 4 matrix run from 0 to 3, so 4 is the first one out of range in
    // this case and the three that follow.
    EXPECT_EXIT(assertion_death([&] { A->ExtractColumnVector(4, y.get()); }), dies,
                "idx < this->GetN");
    EXPECT_EXIT(assertion_death([&] { A->ReplaceColumnVector(4, *y); }), dies, "idx < this->GetN");
    EXPECT_EXIT(assertion_death([&] { A->ExtractRowVector(4, y.get()); }), dies, "idx < this->GetM");
    EXPECT_EXIT(assertion_death([&] { A->ReplaceRowVector(4, *y); }), dies, "idx < this->GetM");

    // Index 3 is a valid column but not a valid row of a 3 by 5 matrix. A row check made against
    // the number of columns would pass on the square A and is caught here.
    auto W = make_local_matrix(Backend::Host, rectangular<double>(3, 5), csr_format);
    auto w = make_local_vector(Backend::Host, std::vector<double>(5, 1.0));

    EXPECT_EXIT(assertion_death([&] { W->ExtractRowVector(3, w.get()); }), dies, "idx < this->GetM");
    EXPECT_EXIT(assertion_death([&] { W->ReplaceRowVector(3, *w); }), dies, "idx < this->GetM");

    LocalMatrix<double> S;

    EXPECT_EXIT(assertion_death([&] { A->ExtractSubMatrix(5, 0, 1, 1, &S); }), dies, "row_offset");
    EXPECT_EXIT(assertion_death([&] {
                    auto B = make_local_matrix(Backend::Host, rectangular<double>(3, 4));
                    // The inner dimensions differ: A has 4 columns and B has 3 rows.
                    S.MatrixMult(*A, *B);
                }),
                dies, "B.GetM");

    // A union of patterns beyond the 32-bit offsets, without the memory to
    // hold it: the offsets handed over are trusted, and every even row of A
    // lists the same 65536 columns, so the union counts 32769 x 65536 entries.
    EXPECT_EXIT(assertion_death([&] {
                    const int ncol = 65536;
                    // There are 65537 rows, and the even ones from 0 to 65536 number 32769. The
                    // union therefore has 32769 * 65536 = 2147549184 entries, above the int limit
                    // of 2147483647.
                    const int nrow = 2 * 32768 + 1;
                    int32_t* row_offset = nullptr;
                    int* col = nullptr;
                    double* val = nullptr;
                    // The arrays come from the library's own allocator because SetDataPtrCSR takes
                    // them over.
                    velquin::allocate_host(nrow + 1, &row_offset);
                    velquin::allocate_host(ncol, &col);
                    velquin::allocate_host(ncol, &val);
                    for(int i = 0; i <= nrow; ++i)
                    {
                        // An even row runs from 0 to ncol and lists all the columns. An odd row
                        // would run from ncol back to 0, so a loop over it does nothing. The last
                        // offset, at the odd index 65537, is ncol and agrees with the entry count
                        // passed on.
                        row_offset[i] = i % 2 == 0 ? 0 : ncol;
                    }
                    for(int j = 0; j < ncol; ++j)
                    {
                        col[j] = j;
                        val[j] = 1.0;
                    }
                    LocalMatrix<double> U;
                    U.SetDataPtrCSR(&row_offset, &col, &val, "U", ncol, nrow, ncol);
                    LocalMatrix<double> Z;
                    // Without entries of its own, Z leaves the union equal to the pattern of the
                    // even rows. The last argument true asks for that union.
                    Z.AllocateCSR("Z", 0, nrow, ncol);
                    U.MatrixAdd(Z, 1.0, 1.0, true);
                }),
                dies, "nnz <= std::numeric_limits<int>::max\\(\\)");
}

TEST(local_matrix_preconditions, ic_factorize_of_a_row_without_a_diagonal_ends_the_program)
{
    REQUIRE_BACKEND(Backend::Accelerator);
    if(!run_known_bugs())
    {
        GTEST_SKIP() << "known bug: the TORQ ICFactorize does not check the zero pivot, so a row "
                        "without a diagonal leaves 0 in the inverse diagonal and the factorization "
                        "succeeds";
    }
    // In both rounds the middle row has no diagonal entry. With -1 it also has an entry in column
    // 2, mirrored in the last row; with 0 just the entry in column 0 is left.
    for(double upper : {-1.0, 0.0})
    {
        SCOPED_TRACE(upper != 0.0 ? "an entry above the diagonal" : "only an entry below it");
        const std::vector<double> D = {4, -1, 0, -1, 0, upper, 0, upper, 4};
        auto A = make_local_matrix(Backend::Accelerator, from_dense(3, 3, D), csr_format);
        auto inv = make_local_vector(Backend::Accelerator, std::vector<double>(3, 0.0));
        EXPECT_EXIT(fatal_error_death([&] { A->ICFactorize(inv.get()); }),
                    testing::ExitedWithCode(1), "Fatal error - the program will be terminated");
    }
}

// The fatal error of the backend matrix interface's default.
const char* const base_matrix_fatal_error
    = "Fatal error - the program will be terminated.*File: [^;]*base_matrix\\.cpp;";

// COO has no LU analysis of its own, so the call has to end in the default of the base matrix. The
// file name in the expected text tells this apart from a fatal error raised elsewhere. The second
// call runs in a fresh child, where no analysis was made before it.
void expect_no_lu_analysis(Backend b)
{
    auto A = make_local_matrix(b, banded<double>(4), coo_format);
    EXPECT_EXIT(fatal_error_death([&] { A->LUAnalyse(); }), testing::ExitedWithCode(1),
                base_matrix_fatal_error);
    EXPECT_EXIT(fatal_error_death([&] { A->LUAnalyseClear(); }), testing::ExitedWithCode(1),
                base_matrix_fatal_error);
}

// GoogleTest runs suites whose names end in DeathTest ahead of the others, before other tests have
// had a chance to start threads.
TEST(local_matrix_DeathTest, lu_analysis_of_a_format_without_one_ends_the_program_on_the_host)
{
    expect_no_lu_analysis(Backend::Host);
}

TEST(local_matrix_DeathTest, lu_analysis_of_a_format_without_one_ends_the_program_on_the_accelerator)
{
    REQUIRE_BACKEND(Backend::Accelerator);
    expect_no_lu_analysis(Backend::Accelerator);
}
} // namespace
