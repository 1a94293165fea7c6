// How the composite preconditioners refuse misuse, handle empty blocks and
// keep their configuration when the solver that holds them is rebuilt.
#include "unit_test_preconditioners_two.hpp"

#include "solvers/krylov/cg.hpp"
#include "solvers/krylov/gmres.hpp"

#include <limits>
#include <memory>

namespace
{
using M = LocalMatrix<double>;
using V = LocalVector<double>;
using S = velquin::Solver<M, V, double>;

// Saddle rows without a diagonal entry at all: rows 1 and 3 of a 4 x 4 matrix
// with no stored diagonal anywhere.
Csr<double> without_diagonal()
{
    // Row i holds a single 1 in column (i + 1) % 4, giving the entries (0,1), (1,2), (2,3) and
    // (3,0). This cyclic shift is invertible, so what makes it unfit for the saddle-point split is
    // its pattern alone, not singularity.
    Csr<double> A(4, 4);
    for(int i = 0; i < 4; ++i)
    {
        A.add((i + 1) % 4, 1.0);
        A.end_row();
    }
    return A;
}
} // namespace

// Each case pairs the text of an assertion and the source that raises it with a callable that must
// trigger it. Many callables capture the locals below by reference, so those locals have to stay
// alive until expect_misuse has run at the end of the test.
TEST(composite_preconditioner_usage, misuse_ends_with_the_assertion_text)
{
    // The 12 rows are assumed further down: the block sizes 6 + 6 and the identity permutation of
    // 12 entries fit only this size.
    const Csr<double> ref = nonsymmetric<double>(12);
    const auto A = make_local_matrix<double>(Backend::Host, ref);
    const auto v = make_local_vector(*A, rhs<double>(ref.n));
    const auto none = make_local_matrix<double>(Backend::Host, without_diagonal());
    const char* as = "solvers/preconditioners/preconditioner_as.cpp";
    const char* blk = "solvers/preconditioners/preconditioner_blockprecond.cpp";
    const char* sp = "solvers/preconditioners/preconditioner_saddlepoint.cpp";
    const char* me = "solvers/preconditioners/preconditioner_multielimination.cpp";
    const char* mc = "solvers/preconditioners/preconditioner_multicolored.cpp";
    const char* gs = "solvers/preconditioners/preconditioner_multicolored_gs.cpp";
    const char* ilu = "solvers/preconditioners/preconditioner_multicolored_ilu.cpp";

    // A built block preconditioner of two blocks on A.
    auto built_block = [&](const std::function<void(TBlock<double>&)>& then)
    {
        // The local solvers are declared before p and are therefore destroyed after it, so the
        // pointers p received in Set stay valid for its whole life.
        ExactSolvers<double> local(2);
        // The sizes add up to the 12 rows of A, which Build insists on; the case with sizes 4 + 4
        // below shows the refusal.
        const int sizes[] = {6, 6};
        TBlock<double> p;
        p.Set(2, sizes, local.get());
        p.SetOperator(*A);
        p.Build();
        // The misuse runs in a callback because p and its local solvers die when this helper
        // returns.
        then(p);
    };
    // A built additive (or restricted) Schwarz preconditioner of two blocks on A.
    auto built_schwarz = [&](bool restricted, const std::function<void(TAS<double>&)>& then)
    {
        ExactSolvers<double> local(2);
        // Both variants are held through TAS, so one callback type serves the plain and the
        // restricted case.
        std::unique_ptr<TAS<double>> p(restricted ? new TRAS<double> : new TAS<double>);
        p->Set(2, 1, local.get());
        p->SetOperator(*A);
        p->Build();
        then(*p);
    };
    // One entry more than A has rows: the blocks would read or write only a part.
    const auto longer = make_local_vector(*A, rhs<double>(ref.n + 1));
    // The vector comes back in an owning pointer. In a call such as p.Solve(*longer, out().get())
    // that temporary lives until the end of the full expression, long enough for Solve to use it.
    auto out = [&] { return make_local_vector(*A, std::vector<double>(ref.n, 0.0)); };
    auto out_longer = [&] { return make_local_vector(*A, std::vector<double>(ref.n + 1, 0.0)); };
    auto built_sgs = [&](bool decomposition, const std::function<void(TMCSGS<double>&)>& then)
    {
        TMCSGS<double> p;
        // The choice has to be made before Build; the cases that call a setter on a built object
        // expect an assertion.
        p.SetDecomposition(decomposition);
        p.SetOperator(*A);
        p.Build();
        then(p);
    };

    const std::vector<Misuse> cases = {
        {"preconds[i] != NULL", as,
         []
         {
             Jacobi<M, V, double> j;
             // The first entry is valid, so the check must go on to index 1 to find the missing
             // solver.
             S* local[] = {&j, NULL};
             TAS<double>().Set(2, 0, local);
         }},
        {"D_solver[i] != NULL", blk,
         []
         {
             const int sizes[] = {6, 6};
             S* local[] = {NULL, NULL};
             TBlock<double>().Set(2, sizes, local);
         }},
        // block sizes whose sum leaves int, refused before any offset is formed
        {"total <= std::numeric_limits<int>::max()", blk,
         []
         {
             // With a 32-bit int the sum is 2147483647 + 1 = 2147483648, one more than an int can
             // hold. The total has to be formed in a wider type, or it would overflow before the
             // comparison.
             const int sizes[] = {std::numeric_limits<int>::max(), 1};
             Jacobi<M, V, double> j, k;
             S* local[] = {&j, &k};
             TBlock<double>().Set(2, sizes, local);
         }},
        // Rows left outside the blocks would pass through unsolved.
        {"offsets[this->num_blocks_] == this->op_->GetM()", blk,
         [&]
         {
             ExactSolvers<double> local(2);
             // 4 + 4 = 8 leaves 4 of the 12 rows uncovered. Set runs before the operator is known
             // and cannot notice this, so the mismatch only comes to light once the operator is
             // there.
             const int sizes[] = {4, 4};
             TBlock<double> p;
             p.Set(2, sizes, local.get());
             p.SetOperator(*A);
             p.Build();
         }},
        {"x != NULL", blk, [&] { built_block([&](TBlock<double>& p) { p.Solve(*v, NULL); }); }},
        {"this->op_->GetM() == x->GetSize()", blk,
         [&] { built_block([&](TBlock<double>& p) { p.Solve(*longer, out_longer().get()); }); }},
        {"this->op_->GetM() == rhs.GetSize()", blk,
         [&] { built_block([&](TBlock<double>& p) { p.Solve(*longer, out().get()); }); }},
        {"rhs.GetSize() == this->op_->GetM()", as,
         [&] { built_schwarz(false, [&](TAS<double>& p) { p.Solve(*longer, out().get()); }); }},
        {"rhs.GetSize() == this->op_->GetM()", as,
         [&] { built_schwarz(true, [&](TAS<double>& p) { p.Solve(*longer, out().get()); }); }},
        {"x->GetSize() == this->op_->GetM()", as,
         [&] { built_schwarz(true, [&](TAS<double>& p) { p.Solve(*v, out_longer().get()); }); }},
        {"this->build_ == false", blk,
         [&]
         {
             built_block(
                 [&](TBlock<double>& p)
                 {
                     // The identity would change nothing, yet it must be refused: what counts is
                     // that p is already built, not what the permutation holds.
                     const std::vector<int> identity = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
                     p.SetPermutation(*make_local_vector(*A, identity));
                 });
         }},
        {"this->build_ == false", blk,
         [&] { built_block([](TBlock<double>& p) { p.SetDiagonalSolver(); }); }},
        {"this->build_ == false", blk,
         [&] { built_block([](TBlock<double>& p) { p.SetLSolver(); }); }},
        {"this->size_ > 0", sp,
         [&]
         {
             // Both solvers are valid and Set accepts them. The refusal comes from the matrix: no
             // row of it stores a diagonal entry, so the block made of rows that have one is
             // empty.
             LU<M, V, double> k, s;
             TSaddle<double> p;
             p.Set(k, s);
             p.SetOperator(*none);
             p.Build();
         }},
        {"this->build_ == false", me,
         [&]
         {
             LU<M, V, double> lu;
             lu.Verbose(0);
             TME<double> p;
             p.Set(lu, 1, 0.0);
             p.SetOperator(*A);
             // The first Build succeeds and the second one, without a Clear in between, is the
             // misuse. An iterative solver differs here: the GMRES case below calls Build twice
             // and carries on.
             p.Build();
             p.Build();
         }},
        {"this->build_ == true", gs, [] { TMCSGS<double>().ReBuildNumeric(); }},
        {"this->build_ == true", ilu, [] { TMCILU<double>().ReBuildNumeric(); }},
        {"this->build_ == false", mc,
         [&] { built_sgs(true, [](TMCSGS<double>& p) { p.SetDecomposition(false); }); }},
        {"this->build_ == false", mc,
         [&] {
             built_sgs(true, [](TMCSGS<double>& p) { p.SetPrecondMatrixFormat(velquin::COO, 1); });
         }},
        // A solver's rebuild keeps the choice without decomposition, so the
        // relaxation stays fixed.
        {"this->build_ == false || this->decomp_ == true", gs,
         [&]
         {
             TMCSGS<double> p;
             // For the assertion to fire, both of its halves must be false: p is built and decomp_
             // is false. Had the second solver.Build() put decomp_ back to true, SetRelaxation
             // would be accepted and this case would fail.
             p.SetDecomposition(false);
             velquin::GMRES<M, V, double> solver;
             solver.Verbose(0);
             solver.SetOperator(*A);
             solver.SetPreconditioner(p);
             solver.Build();
             solver.Build();
             p.SetRelaxation(1.5);
         }},
    };
    // Up to here the table only stores callables; the misuse itself happens inside this call,
    // while A, v, longer and the helpers still exist.
    expect_misuse(cases);
}

TEST(composite_preconditioner_usage, empty_blocks_are_skipped)
{
    // Every row of a diagonal matrix is in the independent set: no Schur block.
    Csr<double> diag(6, 6);
    // The diagonal runs from 2 to 7, so the exact solution is r[i] / (2 + i) and a row mixed up
    // with another one would show.
    for(int i = 0; i < 6; ++i)
    {
        diag.add(i, 2.0 + i);
        diag.end_row();
    }
    const auto r = rhs<double>(6);
    {
        SCOPED_TRACE("multi-elimination of a diagonal matrix");
        auto A = make_local_matrix<double>(Backend::Host, diag);
        LU<M, V, double> lu;
        lu.Verbose(0);
        TME<double> p;
        // Two levels are requested although the first already takes all 6 rows, so nothing remains
        // for the second level or for lu.
        p.Set(lu, 2, 0.0);
        p.SetOperator(*A);
        p.Build();
        EXPECT_EQ(p.GetSizeDiagBlock(), 6);
        expect_near(apply<double>(p, *A, r, 7), exact_solve(diag, r), 1e-15);
        // The numeric rebuild has to cope with the empty block too. The matrix is unchanged, so
        // the answer must be as well.
        p.ReBuildNumeric();
        expect_near(apply<double>(p, *A, r, 7), exact_solve(diag, r), 1e-15);
    }
    {
        // Every row stores its diagonal: only the K block is solved.
        SCOPED_TRACE("saddle point without a zero block");
        const Csr<double> ref = spd<double>(12);
        const auto b = rhs<double>(12);
        auto A = make_local_matrix<double>(Backend::Host, ref);
        // Set takes both solvers even though s gets no rows here. With k solving all 12 rows by
        // LU, the preconditioner amounts to a direct solve, hence the comparison with exact_solve.
        LU<M, V, double> k, s;
        k.Verbose(0);
        s.Verbose(0);
        TSaddle<double> p;
        p.Set(k, s);
        p.SetOperator(*A);
        p.Build();
        expect_near(apply<double>(p, *A, b, 7), exact_solve(ref, b), 1e-12);
        p.ReBuildNumeric();
        expect_near(apply<double>(p, *A, b, 7), exact_solve(ref, b), 1e-12);
    }
}

TEST(composite_preconditioner_usage, a_solver_rebuild_keeps_the_composite_configuration)
{
    const Csr<double> ref = spd<double>(12);
    const auto b = rhs<double>(12);
    const auto x = exact_solve(ref, b);
    auto A = make_local_matrix<double>(Backend::Host, ref);

    // The solvers and composites are declared outside the loop because they are handed on by
    // pointer or reference and must outlive every GMRES object that uses them.
    ExactSolvers<double> as_local(3);
    TAS<double> as;
    as.Set(3, 1, as_local.get());

    LU<M, V, double> last;
    last.Verbose(0);
    TME<double> me;
    me.Set(last, 2, 0.0);

    // A last-block solver with a preconditioner of its own, which the rebuild
    // keeps; a fixed number of steps keeps the outer preconditioner linear.
    SGS<M, V, double> last_precond;
    velquin::FixedPoint<M, V, double> last_iterative;
    last_iterative.Verbose(0);
    // GMRES expects its preconditioner to be the same linear map at each step. Zero tolerances
    // together with 3, 3 leave no early stop that would depend on the right-hand side.
    last_iterative.Init(0, 0, 1e8, 3, 3);
    last_iterative.SetPreconditioner(last_precond);
    TME<double> me_one;
    me_one.Set(last_iterative, 1, 0.0);

    ExactSolvers<double> block_local(2);
    // Unequal sizes give the offsets 0, 5 and 12, so swapped or evenly redistributed blocks would
    // change the result.
    const int sizes[] = {5, 7};
    TBlock<double> block;
    block.Set(2, sizes, block_local.get());

    TMCILU<double> mc;
    mc.Set(1);
    mc.SetDecomposition(false);

    const std::vector<std::pair<std::string, S*>> cases = {{"AS", &as},
                                                           {"MultiElimination", &me},
                                                           {"MultiElimination, one level", &me_one},
                                                           {"BlockPreconditioner", &block},
                                                           {"MultiColoredILU", &mc}};
    for(const auto& [name, p] : cases)
    {
        SCOPED_TRACE(name);
        velquin::GMRES<M, V, double> solver;
        solver.Verbose(0);
        solver.Init(0, 1e-12, 1e8, 1000);
        // The test never calls SetOperator or Build on a composite itself; the solver's Build
        // hands the operator on and builds it.
        solver.SetOperator(*A);
        solver.SetPreconditioner(*p);
        solver.Build();
        // The result after the first build is the reference for the rebuilds that follow.
        const auto z = apply<double>(*p, *A, b, 0);
        // The second round rebuilds something that was itself rebuilt, which catches settings that
        // survive one cycle but not two.
        for(int round = 0; round < 2; ++round)
        {
            solver.Build();
            // This is the sharper check. If a rebuild lost a level, a block or the attached
            // preconditioner, GMRES could still converge to x, only in a different number of
            // steps, but a single application would no longer match z.
            expect_near(apply<double>(*p, *A, b, 0), z, 1e-13);
            auto result = make_local_vector(*A, std::vector<double>(12, 0.0));
            solver.Solve(*make_local_vector(*A, b), result.get());
            expect_near(values_of(*result), x, 1e-9);
        }
    }
}

// The last-block solver belongs to the caller: a Clear releases it as at every
// depth, and it keeps the preconditioner attached to it, with one level as with two.
TEST(composite_preconditioner_usage, a_cleared_multielimination_keeps_the_last_block_preconditioner)
{
    const Csr<double> ref = spd<double>(12);
    const auto b = rhs<double>(12);
    auto A = make_local_matrix<double>(Backend::Host, ref);

    for(int level : {1, 2})
    {
        SCOPED_TRACE("level " + std::to_string(level));
        // Declared in the order of dependence: last_precond outlives last, and last outlives p,
        // which refers to it.
        SGS<M, V, double> last_precond;
        velquin::CG<M, V, double> last;
        last.Verbose(0);
        // Stopping after so few steps leaves the result dependent on the preconditioner. A CG run
        // to convergence would give nearly the same answer without it and hide its loss.
        last.Init(0, 0, 1e8, 2);
        last.SetPreconditioner(last_precond);

        TME<double> p;
        p.Set(last, level, 0.0);
        const auto z = build_and_apply(p, *A, b);
        p.Clear();
        // Only p is configured again; last is not given its preconditioner a second time, so the
        // comparison below shows whether Clear left it attached.
        p.Set(last, level, 0.0);
        // Exact equality is intended: the same operations on the same data must reproduce every
        // bit, whereas a tolerance could cover a small change in the set-up.
        EXPECT_EQ(build_and_apply(p, *A, b), z);
    }
}
