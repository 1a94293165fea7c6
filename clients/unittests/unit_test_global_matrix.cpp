// The distributed matrix as an object: refusals without a valid layout, the
// raw-array hand-overs and their checks, conversions, copies, the
// information line, on one or two ranks in this process.
#include "unit_test_distributed.hpp"

#include "solvers/krylov/cg.hpp"

#include <csignal>
#include <functional>
#include <string>
#include <vector>

namespace
{
using namespace velquin_unit;
using velquin::GlobalMatrix;
using velquin::GlobalVector;
using velquin::ParallelManager;

// A death on every rank of a group holding a tridiagonal matrix (3 x 3 on one
// rank, 6 x 6 on two); only rank 0 prints, so fatal errors use one rank.
void expect_refusal(
    const std::function<void(const ParallelManager&, const RankPart<double>&)>& call,
    const char* expression, int procs)
{
    EXPECT_EXIT(violation(
                    [&]
                    {
                        stdout_to_stderr();
                        on_split_ranks(Tridiagonal<double>(3 * procs), even_cuts(3 * procs, procs),
                                       [&](int, const ParallelManager& pm,
                                           const RankPart<double>& p) { call(pm, p); });
                    }),
                testing::ExitedWithCode(1), expression);
}

TEST(global_matrix, refusals_without_a_valid_layout)
{
    EXPECT_EXIT(violation(
                    []
                    {
                        stdout_to_stderr();
                        GlobalMatrix<double> A;
                    }),
                testing::ExitedWithCode(1),
                "Multinode support disabled(.|\n)*src/base/global_matrix.cpp");

    ParallelManager fresh;
    EXPECT_EXIT(violation([&] { GlobalMatrix<float> A(fresh); }), testing::ExitedWithCode(1),
                "pm.Status\\(\\) == true");

    int handle = 0;
    ParallelManager unbound;
    unbound.SetMPICommunicator(&handle);
    EXPECT_EXIT(violation([&] { GlobalMatrix<std::complex<double>> A(unbound); }),
                testing::ExitedWithCode(1), "pm.Status\\(\\) == true");

    // Its work vectors are distributed vectors without a layout.
    EXPECT_EXIT(violation(
                    []
                    {
                        stdout_to_stderr();
                        velquin::CG<GlobalMatrix<double>, GlobalVector<double>, double> cg;
                    }),
                testing::ExitedWithCode(1), "Multinode support disabled");
}

TEST(global_matrix, object_on_one_rank)
{
    on_split_ranks(Tridiagonal<double>(5), {0, 5},
                   [&](int, const ParallelManager& pm, const RankPart<double>& p)
                   {
                       auto A = make_global_matrix(Backend::Host, pm, p);
                       EXPECT_EQ(A->GetM(), 5);
                       EXPECT_EQ(A->GetN(), 5);
                       EXPECT_EQ(A->GetNnz(), 13) << "one rank: the interior count";
                       EXPECT_EQ(A->GetGhostN(), 0);
                       EXPECT_EQ(A->GetGhost().GetFormat(), static_cast<unsigned>(velquin::COO));
                       EXPECT_TRUE(A->Check());

                       EXPECT_EQ(
                           logged([&] { A->Info(); }),
                           "GlobalMatrix name=A; rows=5; cols=5; nnz=13; prec=64bit; "
                           "format=CSR(32,32)/COO; subdomains=1; host backend={CPU}; accelerator "
                           "backend={TORQ}; current=CPU\n");

                       A->ConvertToELL();
                       EXPECT_EQ(A->GetFormat(), static_cast<unsigned>(velquin::ELL));
                       EXPECT_EQ(A->GetGhost().GetFormat(), static_cast<unsigned>(velquin::COO));
                       EXPECT_NE(logged([&] { A->Info(); }).find("format=ELL;"), std::string::npos);
                       A->ConvertToCSR();

                       // Leaving the interior keeps the pattern; a second Clear is harmless.
                       int32_t* row = nullptr;
                       int* col = nullptr;
                       double* val = nullptr;
                       A->LeaveLocalDataPtrCSR(&row, &col, &val);
                       ASSERT_NE(row, nullptr);
                       EXPECT_EQ(row[5], 13);
                       EXPECT_EQ(A->GetLocalNnz(), 0);
                       velquin::free_host(&row);
                       velquin::free_host(&col);
                       velquin::free_host(&val);
                       A->Clear();
                       A->Clear();
                   });
}

TEST(global_matrix, nnz_is_the_sum_over_ranks)
{
    const Csr<double> T = Tridiagonal<double>(9);
    on_split_ranks(
        T, {0, 4, 9},
        [&](int r, const ParallelManager& pm, const RankPart<double>& p)
        {
            auto A = make_global_matrix(Backend::Host, pm, p);
            EXPECT_EQ(A->GetNnz(), T.nnz());
            EXPECT_EQ(A->GetLocalNnz() + A->GetGhostNnz(), p.interior.nnz() + p.ghost.nnz());
            EXPECT_EQ(A->GetGhostN(), 1);

            // A copy follows the source's layout and count.
            GlobalMatrix<double> B(pm);
            B.SetParallelManager(pm);
            B.ConvertTo(velquin::CSR, 1);
            B.CopyFrom(*A);
            EXPECT_EQ(B.GetNnz(), T.nnz());
            const std::string info = logged([&] { B.Info(); });
            EXPECT_EQ(info.find("GlobalMatrix name=Copy from A; rows=9; cols=9; nnz=25;"),
                      r == 0 ? 0 : std::string::npos);
            int32_t* lr = nullptr;
            int* lc = nullptr;
            double* lv = nullptr;
            int32_t* gr = nullptr;
            int* gc = nullptr;
            double* gv = nullptr;
            B.LeaveDataPtrCSR(&lr, &lc, &lv, &gr, &gc, &gv);
            EXPECT_EQ(B.GetNnz(), 0) << "a Leave operation zeroes the count";
            EXPECT_EQ(gr[p.ghost.n], p.ghost.nnz()) << "the ghost block comes back in CSR";
            for(auto** a : {&lr, &gr})
            {
                velquin::free_host(a);
            }
            for(auto** a : {&lc, &gc})
            {
                velquin::free_host(a);
            }
            for(auto** a : {&lv, &gv})
            {
                velquin::free_host(a);
            }
        });
}

TEST(global_matrix, hand_over_refusals)
{
    struct Refusal
    {
        const char* expression;
        std::function<void(const ParallelManager&, const RankPart<double>&)> call;
        int procs = 1;
    };
    const std::vector<Refusal> refusals = {
        {"local_nnz > 0",
         [](const ParallelManager& pm, const RankPart<double>&)
         {
             GlobalMatrix<double> A(pm);
             A.AllocateCSR("A", 0, 0);
         }},
        {"\\*local_col != NULL",
         [](const ParallelManager& pm, const RankPart<double>& p)
         {
             GlobalMatrix<double> A(pm);
             int32_t* lr = host_array_of(p.interior.row_offset);
             int* lc = nullptr;
             double* lv = host_array_of(p.interior.val);
             int32_t* gr = host_array_of(p.ghost.row_offset);
             int* gc = nullptr;
             double* gv = nullptr;
             A.SetDataPtrCSR(&lr, &lc, &lv, &gr, &gc, &gv, "A", p.interior.nnz(), 0);
         }},
        {"\\*ghost_val == NULL",
         [](const ParallelManager& pm, const RankPart<double>& p)
         {
             GlobalMatrix<double> A(pm);
             int32_t* lr = host_array_of(p.interior.row_offset);
             int* lc = host_array_of(p.interior.col);
             double* lv = host_array_of(p.interior.val);
             int32_t* gr = host_array_of(p.ghost.row_offset);
             int* gc = nullptr;
             double* gv = host_array_of(std::vector<double>{1.0});
             A.SetDataPtrCSR(&lr, &lc, &lv, &gr, &gc, &gv, "A", p.interior.nnz(), 0);
         }},
        {"ghost_nnz > 0",
         [](const ParallelManager& pm, const RankPart<double>&)
         {
             GlobalMatrix<double> A(pm);
             int one[] = {0};
             int* a = one;
             double v[] = {1.0};
             double* b = v;
             A.SetDataPtrCOO(&a, &a, &b, &a, &a, &b, "A", 1, 0);
         }},
        {"this->GetGhostNnz\\(\\) > 0",
         [](const ParallelManager& pm, const RankPart<double>&)
         {
             GlobalMatrix<double> A(pm);
             A.AllocateCSR("A", 2, 0);
             int32_t* r = nullptr;
             int* c = nullptr;
             double* v = nullptr;
             A.LeaveGhostDataPtrCSR(&r, &c, &v);
         },
         2},
        {"this->GetGhostN\\(\\) > 0",
         [](const ParallelManager& pm, const RankPart<double>&)
         {
             GlobalMatrix<double> A(pm);
             A.AllocateCSR("A", 2, 0);
             int32_t* r = nullptr;
             int* c = nullptr;
             double* v = nullptr;
             A.LeaveGhostDataPtrCSR(&r, &c, &v);
         }},
        {"this->recv_boundary_ != NULL",
         [](const ParallelManager& pm, const RankPart<double>& p)
         {
             auto A = make_global_matrix(Backend::Host, pm, p);
             GlobalMatrix<double> B(pm);
             B.CopyFrom(*A);
         },
         2},
        {"src.GetGhostNnz\\(\\) != 0",
         [](const ParallelManager& pm, const RankPart<double>&)
         {
             GlobalMatrix<double> A(pm), B(pm);
             A.AllocateCSR("A", 2, 0);
             B.CopyFrom(A);
         }},
        {"out != NULL",
         [](const ParallelManager& pm, const RankPart<double>& p)
         {
             auto A = make_global_matrix(Backend::Host, pm, p);
             auto x = make_global_vector<double>(Backend::Host, pm, 3, {1, 2, 3});
             A->Apply(*x, nullptr);
         }},
        {"&in != out",
         [](const ParallelManager& pm, const RankPart<double>& p)
         {
             auto A = make_global_matrix(Backend::Host, pm, p);
             auto x = make_global_vector<double>(Backend::Host, pm, 3, {1, 2, 3});
             A->Apply(*x, x.get());
         }},
        {"vec_inv_diag != NULL",
         [](const ParallelManager& pm, const RankPart<double>& p)
         {
             auto A = make_global_matrix(Backend::Host, pm, p);
             A->ExtractInverseDiagonal(nullptr);
         }},
        {"Fatal error",
         [](const ParallelManager& pm, const RankPart<double>& p)
         {
             auto A = make_global_matrix(Backend::Host, pm, p);
             auto x = make_global_vector<double>(Backend::Host, pm, 3, {1, 2, 3});
             auto y = make_global_vector<double>(Backend::Host, pm, 3, {1, 2, 3});
             A->ApplyAdd(*x, 1.0, y.get());
         }},
        {"Fatal error",
         [](const ParallelManager& pm, const RankPart<double>& p)
         {
             auto A = make_global_matrix(Backend::Host, pm, p);
             GlobalMatrix<double> B(pm);
             B.CloneFrom(*A);
         }},
    };
    for(const Refusal& r : refusals)
    {
        SCOPED_TRACE(r.expression);
        expect_refusal(r.call, r.expression, r.procs);
    }
}

TEST(global_matrix, raw_arrays_and_empty_ghost)
{
    on_split_ranks(Tridiagonal<double>(6), {0, 3, 6},
                   [&](int, const ParallelManager& pm, const RankPart<double>& p)
                   {
                       GlobalMatrix<double> A(pm);
                       int32_t* row = host_array_of(p.interior.row_offset);
                       int* col = host_array_of(p.interior.col);
                       double* val = host_array_of(p.interior.val);
                       A.SetLocalDataPtrCSR(&row, &col, &val, "L", p.interior.nnz());
                       EXPECT_EQ(row, nullptr);
                       EXPECT_EQ(A.GetGhostM(), 3) << "an empty ghost block of local rows";
                       EXPECT_EQ(A.GetGhostN(), 1);
                       EXPECT_EQ(A.GetGhostNnz(), 0);
                       EXPECT_EQ(A.GetGhost().GetFormat(), static_cast<unsigned>(velquin::COO));

                       int32_t* grow = host_array_of(p.ghost.row_offset);
                       int* gcol = host_array_of(p.ghost.col);
                       double* gval = host_array_of(p.ghost.val);
                       A.SetGhostDataPtrCSR(&grow, &gcol, &gval, "L", p.ghost.nnz());
                       EXPECT_EQ(A.GetGhostNnz(), 1);
                       EXPECT_EQ(A.GetNnz(), Tridiagonal<double>(6).nnz());
                       expect_near(
                           global_rows(A, pm),
                           rows_of(Tridiagonal<double>(6), {0, 3, 6}, LoopbackGroup::rank_of(pm)),
                           0.0);
                   });
}
} // namespace
