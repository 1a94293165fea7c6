// The accelerator's BCSR solves on matrices the sweeps cannot divide by: a
// block row without its diagonal block is refused and the output kept, while
// the solves that need no diagonal still run.
#include "unit_test_reference.hpp"

#include "base/base_matrix.hpp"
#include "base/matrix_formats.hpp"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace velquin;
using namespace velquin_unit;

namespace
{
// 6 x 6 in 2 x 2 blocks: block row 1 holds only block (1, 0), so rows 2 and
// 3 have no diagonal; the other block rows hold full diagonal blocks.
template <typename T> Csr<T> without_middle_diagonal()
{
    Csr<T> A(6);
    const std::vector<std::vector<int>> columns = {{0, 1}, {0, 1},    {0, 1},
                                                   {0, 1}, {2, 4, 5}, {3, 4, 5}};
    for(int i = 0; i < 6; ++i)
    {
        for(const int j : columns[i])
        {
            A.add(j, j == i ? T(10 + i) : T(i + j + 1));
        }
        A.end_row();
    }
    return A;
}

template <typename T> void test_missing_diagonal_block()
{
    SCOPED_TRACE(type_name<T>());
    const Csr<T> ref = without_middle_diagonal<T>();
    const std::vector<T> D = dense(ref);
    const std::vector<T> b = rhs<T>(6);
    const std::vector<T> untouched(6, T(-7));
    std::unique_ptr<BaseMatrix<T>> A =
        make_matrix<T>(Backend::Accelerator, Format{BCSR, 2}, *ref.host_csr());
    ASSERT_NE(A, nullptr);

    using Solve = std::function<bool(BaseMatrix<T>&, const BaseVector<T>&, BaseVector<T>*)>;
    const std::vector<std::pair<std::string, Solve>> refused = {
        {"LUSolve", [](BaseMatrix<T>& M, const BaseVector<T>& in, BaseVector<T>* out)
         { return M.LUSolve(in, out); }},
        {"LSolve",
         [](BaseMatrix<T>& M, const BaseVector<T>& in, BaseVector<T>* out)
         {
             M.LAnalyse(false);
             return M.LSolve(in, out);
         }},
        {"USolve",
         [](BaseMatrix<T>& M, const BaseVector<T>& in, BaseVector<T>* out)
         {
             M.UAnalyse(false);
             return M.USolve(in, out);
         }},
        {"LLSolve", [](BaseMatrix<T>& M, const BaseVector<T>& in, BaseVector<T>* out)
         { return M.LLSolve(in, out); }}};
    for(const auto& solve : refused)
    {
        SCOPED_TRACE(solve.first);
        std::unique_ptr<BaseVector<T>> out = make_vector(Backend::Accelerator, untouched);
        EXPECT_FALSE(solve.second(*A, *make_vector(Backend::Accelerator, b), out.get()));
        EXPECT_EQ(values_of(*out), untouched);
    }

    // With a unit diagonal nothing is divided: both sweeps run.
    for(const bool lower : {true, false})
    {
        SCOPED_TRACE(lower ? "LSolve unit diagonal" : "USolve unit diagonal");
        std::unique_ptr<BaseVector<T>> out = make_vector(Backend::Accelerator, untouched);
        lower ? A->LAnalyse(true) : A->UAnalyse(true);
        const bool done = lower ? A->LSolve(*make_vector(Backend::Accelerator, b), out.get())
                                : A->USolve(*make_vector(Backend::Accelerator, b), out.get());
        ASSERT_TRUE(done);
        expect_near(values_of(*out),
                    lower ? lower_solve(D, 6, b, true) : upper_solve(D, 6, b, true),
                    std::is_same<T, float>::value ? 1e-5 : 1e-12);
        lower ? A->LAnalyseClear() : A->UAnalyseClear();
    }
    expect_csr_eq(*host_csr_of(*A), ref, true);
}
} // namespace

TEST(torq_bcsr_solves, a_block_row_without_its_diagonal_block_is_refused)
{
    REQUIRE_BACKEND(Backend::Accelerator);
    test_missing_diagonal_block<float>();
    test_missing_diagonal_block<double>();
}
