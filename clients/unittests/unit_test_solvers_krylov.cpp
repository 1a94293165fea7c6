// Krylov iterates against their defining optimality and recurrences, and the
// exact iteration counts on matrices with few distinct eigenvalues.
#include "unit_test_solvers_oracle.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

using namespace velquin;
using namespace velquin_unit;
using namespace velquin_unit::solvers_test;

using solvers_types = testing::Types<VQ_HA(float), VQ_HA(double)>;
TYPED_TEST_SUITE(solvers, solvers_types, TypedName);

namespace
{
// The tolerance of an iterate against its reference.
template <typename T>
double oracle_tol()
{
    return loose_tol<T>(1e-10);
}

// 1e-14, widened by 2^29 for float.
template <typename T>
double exact_tol()
{
    // A double carries 53 significant bits and a float 24, so the factor is 2^(53-24) = 536870912,
    // and the float bound becomes about 5.4e-6.
    return std::is_same<T, float>::value ? 1e-14 * 536870912.0 : 1e-14;
}

// The system of the iterate tests: a matrix of size 8 as reference, dense and
// on the fixture's backend, with rhs(8) and start(8).
template <typename T>
struct System
{
    // make is called as a plain function, so the fixture's make has to be static for its address
    // to be passed here. The members are filled from the argument and not from each other, so
    // their order carries no dependency.
    template <typename Make>
    System(const Csr<T>& matrix, Make make)
        : ref(matrix)
        , D(dense(matrix))
        , b(rhs<T>(8))
        , x0(start<T>(8))
        , A(make(matrix))
    {
    }

    Csr<T>                                   ref;
    Vec<T>                                   D;
    Vec<T>                                   b;
    Vec<T>                                   x0;
    std::unique_ptr<velquin::LocalMatrix<T>> A;
};

// A solve of m on A from x0 with the relative tolerance rel and at most
// max_iter iterations, preconditioned by Jacobi or not.
template <typename T>
Outcome<T> run(const Method<T>&               m,
               const velquin::LocalMatrix<T>& A,
               bool                           precond,
               double                         rel,
               int                            max_iter,
               const Vec<T>&                  b,
               const Vec<T>&                  x0)
{
    // Declared before the solver, so it is still alive when the solver that was given its address
    // is destroyed.
    JacobiOf<T> jacobi;
    auto        solver = m.make();
    solver->Init(0, rel, 1e8, max_iter);
    set_up(*solver, m, A, precond ? &jacobi : nullptr);
    return solve(*solver, A, b, x0);
}

// Exactly k iterations of m on the system: no tolerance ends the solve earlier.
template <typename T>
Outcome<T> iterate(const Method<T>& m, const System<T>& s, bool precond, int k)
{
    return run(m, *s.A, precond, 0, k, s.b, s.x0);
}
} // namespace

// The k-th CG iterate is the Galerkin solution over x0 plus the k-dimensional Krylov space, which
// galerkin_iterate computes from the dense matrix. FCG must give the same iterates, because the
// preconditioner here does not change between steps.
TYPED_TEST(solvers, cg_and_fcg_iterates_minimise_the_energy_norm_of_the_error_over_the_krylov_space)
{
    using T = typename TypeParam::value_type;
    const System<T> s(spd<T>(8), &TestFixture::make);

    for(const Method<T>& m : {method<CG, T>("CG"), method<FCG, T>("FCG")})
    {
        for(bool precond : {false, true})
        {
            for(int k = 1; k <= 4; ++k)
            {
                SCOPED_TRACE(trace(m, precond, iterations(k)));
                const Outcome<T> out = iterate(m, s, precond, k);

                expect_near(out.x,
                            galerkin_iterate(s.D, s.b, s.x0, k, preconditioner(s.D, precond)),
                            oracle_tol<T>());
                EXPECT_EQ(out.iterations, k);
                // Status 4 together with the count k shows that the limit ended the solve and no
                // tolerance or breakdown did.
                EXPECT_EQ(out.status, 4);
            }
        }
    }
}

// CR minimises the residual, where CG minimises the error in the energy norm. With a
// preconditioner M the minimised quantity is r'Mr, so the reference gets the root of M as its
// weight and can minimise an ordinary 2-norm.
TYPED_TEST(solvers, cr_iterates_minimise_the_residual_over_the_krylov_space)
{
    using T = typename TypeParam::value_type;
    const System<T> s(spd<T>(8), &TestFixture::make);
    const Method<T> m = method<CR, T>("CR");

    for(bool precond : {false, true})
    {
        for(int k = 1; k <= 4; ++k)
        {
            SCOPED_TRACE(trace(m, precond, iterations(k)));
            const Outcome<T> out = iterate(m, s, precond, k);

            expect_near(out.x,
                        min_residual_iterate(s.D,
                                             s.b,
                                             s.x0,
                                             k,
                                             preconditioner(s.D, precond),
                                             root_of_preconditioner(s.D, precond)),
                        oracle_tol<T>());
            EXPECT_EQ(out.iterations, k);
            EXPECT_EQ(out.status, 4);
        }
    }
}

// Separates the two ways of preconditioning. GMRES works from the left and minimises the
// preconditioned residual M r, while FGMRES works from the right and minimises the true residual
// r. Without a preconditioner both reduce to the same problem.
TYPED_TEST(solvers, gmres_and_fgmres_iterates_minimise_the_residual_over_the_krylov_space)
{
    using T = typename TypeParam::value_type;
    const System<T> s(nonsymmetric<T>(8), &TestFixture::make);
    // With a constant diagonal Jacobi would be a mere scaling, left and right preconditioning
    // would give equal iterates, and the test could not tell them apart.
    ASSERT_TRUE(varying_diagonal(s.ref));

    // A basis of 30 exceeds the largest k, so it never restarts. A basis of 2 does: k = 5 becomes
    // cycles of 2, 2 and 1 steps.
    for(int basis : {30, 2})
    {
        for(const Method<T>& m :
            {with_basis<GMRES, T>("GMRES", basis), with_basis<FGMRES, T>("FGMRES", basis)})
        {
            // The first letter of the name selects the variant, so a renamed method would be
            // compared with the wrong reference.
            const bool flexible = m.name[0] == 'F';
            for(bool precond : {false, true})
            {
                for(int k = 1; k <= 5; ++k)
                {
                    SCOPED_TRACE(trace(m, precond, iterations(k)));
                    const Op<T>    M     = preconditioner(s.D, precond);
                    // The weight on the residual to be minimised: the identity for FGMRES, the
                    // preconditioner for GMRES.
                    const Op<T>    W     = flexible ? Op<T>(identity<T>) : M;
                    // One cycle begins at the x it is handed and not at x0, which lets restarted
                    // chain cycles, each starting from the result of the one before.
                    const Cycle<T> cycle = [&](const Vec<T>& x, int steps) {
                        return min_residual_iterate(s.D, s.b, x, steps, M, W);
                    };
                    const Outcome<T> out = iterate(m, s, precond, k);

                    expect_near(out.x, restarted(cycle, s.x0, k, basis), oracle_tol<T>());
                    EXPECT_EQ(out.iterations, k);
                    EXPECT_EQ(out.status, 4);
                }
            }
        }
    }
}

// A case where GMRES stagnates completely. The permutation maps e_j to e_(j+1), so from b = e_0
// the images A e_0, A^2 e_0 and so on are orthogonal to b until the sixth returns to e_0. For c =
// 0 the best iterate therefore stays zero for k = 1 to 5 and jumps to the solution e_5 at k = 6.
// The shift c = 0.5 removes the stagnation.
TYPED_TEST(solvers, gmres_and_fgmres_iterates_on_a_shifted_cyclic_permutation)
{
    using T     = typename TypeParam::value_type;
    const int n = 6;
    Vec<T>    b(n, T(0));
    b[0] = T(1);
    const Vec<T> zeros(n, T(0));

    for(double c : {0.0, 0.5})
    {
        Csr<T> ref(n, n);
        for(int i = 0; i < n; ++i)
        {
            // The map sorts the columns before they are added: row 0 puts in column 5 first and
            // its diagonal 0 second, yet must be stored as 0, 5.
            std::map<int, T> row;
            row[(i + 5) % n] = T(1);
            if(c != 0.0)
            {
                row[i] = T(c);
            }
            for(const auto& e : row)
            {
                ref.add(e.first, e.second);
            }
            ref.end_row();
        }
        const Vec<T> D = dense(ref);
        auto         A = this->make(ref);

        for(const Method<T>& m : {with_basis<GMRES, T>("GMRES", 30), with_basis<FGMRES, T>("FGMRES", 30)})
        {
            for(int k = 1; k <= n; ++k)
            {
                SCOPED_TRACE(trace(m, false, "c = " + std::to_string(c) + ", " + iterations(k)));
                auto solver = m.make();
                // Zero tolerances keep the solver stepping through iterations that do not reduce
                // the residual.
                solver->Init(0, 0, 1e8, k);
                set_up(*solver, m, *A, nullptr);
                const Outcome<T> out = solve(*solver, *A, b, zeros);

                const Vec<T> expected = min_residual_iterate(D, b, zeros, k, identity<T>, identity<T>);
                expect_near(out.x, expected, loose_tol<T>(1e-12));
                if(c == 0.0)
                {
                    // A second check that does not rely on min_residual_iterate: the iterate is
                    // known in closed form here, so the tighter exact tolerance applies.
                    expect_near(out.x, k < n ? zeros : dense_solve(D, b), exact_tol<T>());
                }
                // The last step, k = 6, fills the whole space and leaves no new basis direction.
                // It must still count as an ordinary iteration.
                EXPECT_EQ(out.iterations, k);
            }
        }
    }
}

// A diagonalisable matrix with k distinct eigenvalues has a minimal polynomial of degree k, so
// these methods reach the solution in k steps in exact arithmetic. The test asks for exactly k:
// fewer would mean a premature stop, more a loss of the short recurrence's accuracy or of
// optimality.
TYPED_TEST(solvers, krylov_methods_converge_in_as_many_iterations_as_there_are_distinct_eigenvalues)
{
    using T                            = typename TypeParam::value_type;
    const double              rel      = loose_tol<T>(1e-10);
    // The position carries the meaning: entry k - 1 holds exactly k distinct values, for example
    // {1, 2, 4} with repeats for k = 3. A new spectrum has to keep to this, since k is also the
    // expected count.
    const std::vector<Vec<T>> spectra  = {{2, 2, 2, 2, 2, 2, 2, 2},
                                         {1, 1, 1, 1, 3, 3, 3, 3},
                                         {1, 1, 2, 2, 2, 4, 4, 4},
                                         {1, 2, 3, 5, 1, 2, 3, 5}};
    const Vec<T>              zeros(8, T(0));

    for(bool symmetric : {true, false})
    {
        const std::vector<Method<T>> methods
            = symmetric ? spd_methods<T>()
                        : std::vector<Method<T>>{with_basis<GMRES, T>("GMRES", 30),
                                                 with_basis<FGMRES, T>("FGMRES", 30),
                                                 method<BiCGStab, T>("BiCGStab")};
        for(const Method<T>& m : methods)
        {
            for(size_t k = 1; k <= spectra.size(); ++k)
            {
                SCOPED_TRACE(trace(m, false, std::to_string(k) + " distinct eigenvalues"));
                const Csr<T> ref = symmetric ? symmetric_with_eigenvalues(spectra[k - 1])
                                             : nonsymmetric_with_eigenvalues(spectra[k - 1]);
                const Vec<T> b   = symmetric ? rhs<T>(8) : generic_rhs<T>(8);
                auto         A   = this->make(ref);
                // The limit of 50 lies far above the largest expected count of 4, so a count of k
                // can only come from convergence.
                const Outcome<T> out
                    = quietly([&] { return run(m, *A, false, rel, 50, b, zeros); });

                EXPECT_EQ(out.iterations, static_cast<int>(k));
                // The absolute tolerance is 0, so 2, the relative criterion, is the usual end.
                // Status 1 remains possible when the residual becomes exactly zero.
                EXPECT_TRUE(out.status == 1 || out.status == 2) << "status " << out.status;
                const Vec<T> Dm = dense(ref);
                expect_near(out.x, dense_solve(Dm, b), solution_tol(Dm, b, zeros, rel, 2, false));
            }
        }
    }
}

// Both methods handle several eigenvalues within one cycle, as many as their order. If the order
// is at least the number k of distinct eigenvalues, the first cycle must finish the solve,
// otherwise a later one has to. Order 2 is enough for k = 2, while order 1 is not.
TYPED_TEST(solvers, bicgstabl_and_idr_solve_in_their_first_cycle_when_their_order_covers_the_spectrum)
{
    using T               = typename TypeParam::value_type;
    const double rel      = loose_tol<T>(1e-10);
    const Vec<T> zeros(8, T(0));
    Vec<T>       b(8);
    for(int i = 0; i < 8; ++i)
    {
        b[i] = T((i + 1) * (i + 1));
    }

    for(int k = 1; k <= 4; ++k)
    {
        for(bool precond : {false, true})
        {
            Vec<T> D = with_distinct_eigenvalues<T>(k);
            if(precond)
            {
                for(int i = 0; i < 8; ++i)
                {
                    for(int j = 0; j < 8; ++j)
                    {
                        // Multiplies row i by i + 1, its diagonal entry included, so dividing by
                        // the diagonal cancels the factor again. Row 2, for instance, is scaled by
                        // 3 and so is its pivot. The preconditioned solve thus meets the same
                        // operator as before the scaling, while a solve that ignored Jacobi would
                        // not.
                        D[i * 8 + j] *= T(i + 1);
                    }
                }
                ASSERT_TRUE(varying_diagonal(from_dense(8, 8, D)));
            }
            auto A = this->make(from_dense(8, 8, D));

            for(int order : {1, 2, 4})
            {
                // The number beside each method is the iteration count it reports when it ends in
                // its first cycle: BiCGStab(l) counts that cycle as 0, IDR as 1.
                const std::vector<std::pair<Method<T>, int>> cases = {{bicgstabl<T>(order), 0},
                                                                      {idr<T>(order), 1}};
                for(const auto& c : cases)
                {
                    const Method<T>& m           = c.first;
                    const int        first_cycle = c.second;
                    SCOPED_TRACE(trace(m, precond, std::to_string(k) + " distinct eigenvalues"));
                    const Outcome<T> out = run(m, *A, precond, rel, 100, b, zeros);

                    EXPECT_TRUE(out.status == 1 || out.status == 2) << "status " << out.status;
                    // The solution is checked for each order, also for those that need more than
                    // one cycle.
                    expect_near(out.x, dense_solve(D, b), solution_tol(D, b, zeros, rel, 2, precond));
                    if(order >= k)
                    {
                        EXPECT_EQ(out.iterations, first_cycle);
                    }
                    else
                    {
                        EXPECT_GT(out.iterations, first_cycle);
                    }
                }
            }
        }
    }
}

// BiCGStab(l) with l = 1 is mathematically BiCGStab, so one replay serves both. They differ only
// in the side on which the preconditioner acts.
TYPED_TEST(solvers, bicgstab_iterates_follow_the_bicgstab_recurrence)
{
    using T = typename TypeParam::value_type;
    const System<T> s(nonsymmetric<T>(8), &TestFixture::make);
    ASSERT_TRUE(varying_diagonal(s.ref));

    for(const Method<T>& m : {method<BiCGStab, T>("BiCGStab"), bicgstabl<T>(1)})
    {
        for(bool precond : {false, true})
        {
            const Op<T> M    = preconditioner(s.D, precond);
            // True only where the side matters. Without a preconditioner both methods use the
            // plain branch with the identity.
            const bool  left = precond && is_bicgstabl(m);
            for(int k = 1; k <= 4; ++k)
            {
                SCOPED_TRACE(trace(m, precond, iterations(k)));
                const Outcome<T> out = iterate(m, s, precond, k);

                // BiCGStab(l) preconditions from the left: its replay is the plain recurrence on M A.
                const Vec<T> expected
                    = left ? bicgstab_iterate(
                                 preconditioned_matrix(s.D, M), M(s.b), s.x0, k, identity<T>)
                           : bicgstab_iterate(s.D, s.b, s.x0, k, M);
                expect_near(out.x, expected, oracle_tol<T>());
                EXPECT_EQ(out.iterations, k);
                EXPECT_EQ(out.status, 4);
            }
        }
    }
}

// Compares the quasi-minimal iterates with a dense replay of the recurrence for k = 1 to 4,
// without and with Jacobi.
TYPED_TEST(solvers, qmrcgstab_iterates_follow_the_qmrcgstab_recurrence)
{
    using T = typename TypeParam::value_type;
    const System<T> s(nonsymmetric<T>(8), &TestFixture::make);
    const Method<T> m = method<QMRCGStab, T>("QMRCGStab");
    ASSERT_TRUE(varying_diagonal(s.ref));

    std::vector<int> counts;
    for(bool precond : {false, true})
    {
        for(int k = 1; k <= 4; ++k)
        {
            SCOPED_TRACE(trace(m, precond, iterations(k)));
            const Outcome<T> out = iterate(m, s, precond, k);

            expect_near(out.x,
                        qmrcgstab_iterate(s.D, s.b, s.x0, k, preconditioner(s.D, precond), false),
                        oracle_tol<T>());
            EXPECT_EQ(out.status, 4);
            counts.push_back(out.iterations);
        }
    }
    // The counts are compared once, after the loops, so that a failure shows the whole sequence:
    // four runs without the preconditioner, then four with it.
    EXPECT_EQ(counts, std::vector<int>({1, 2, 3, 4, 1, 2, 3, 4}));
}

// Solves the same system twice with one built solver. Vectors or scalars left over from the first
// three iterations would push the second result off the replay.
TYPED_TEST(solvers, qmrcgstab_starts_every_solve_afresh)
{
    using T = typename TypeParam::value_type;
    const System<T> s(nonsymmetric<T>(8), &TestFixture::make);
    const Method<T> m = method<QMRCGStab, T>("QMRCGStab");

    auto solver = m.make();
    solver->Init(0, 0, 1e8, 3);
    set_up(*solver, m, *s.A, nullptr);
    // For float this is a tenth of the tolerance of the other iterate tests; for double it is the
    // same.
    const double tolerance = loose_tol<T>(1e-10) / (std::is_same<T, float>::value ? 10.0 : 1.0);
    const Vec<T> expected  = qmrcgstab_iterate(s.D, s.b, s.x0, 3, identity<T>, false);

    expect_near(solve(*solver, *s.A, s.b, s.x0).x, expected, tolerance);
    expect_near(solve(*solver, *s.A, s.b, s.x0).x, expected, tolerance);
}

TYPED_TEST(solvers, qmrcgstab_solves_a_system_that_its_first_half_step_solves)
{
    using T             = typename TypeParam::value_type;
    const Vec<T>    b   = rhs<T>(8);
    auto            A   = this->make(diagonal(Vec<T>(8, T(2))));
    const Method<T> m   = method<QMRCGStab, T>("QMRCGStab");

    auto solver = m.make();
    solver->Init(0, 1e-10, 1e8, 10);
    set_up(*solver, m, *A, nullptr);
    const Outcome<T> out = quietly([&] { return solve(*solver, *A, b, Vec<T>(8, T(0))); });

    expect_near(out.x, scaled(T(0.5), b), exact_tol<T>());
    EXPECT_EQ(out.iterations, 1);
}

// The same early end as in the QMRCGStab test, for BiCGStab and also with Jacobi. There the
// preconditioned operator is the identity, so alpha = 1 and x = b_i / d_i at once, although the
// diagonal itself varies.
TYPED_TEST(solvers, bicgstab_solves_a_system_that_its_preconditioned_first_half_step_solves)
{
    using T           = typename TypeParam::value_type;
    // Powers of two, so the divisions by the diagonal are exact and the tight tolerance holds for
    // float as well.
    const Vec<T>    d = {2, 4, 8, 16, 2, 4, 8, 16};
    const Vec<T>    b = rhs<T>(8);
    auto            A = this->make(diagonal(d));
    const Method<T> m = method<BiCGStab, T>("BiCGStab");
    Vec<T>          solution(8);
    for(int i = 0; i < 8; ++i)
    {
        solution[i] = b[i] / d[i];
    }

    {
        SCOPED_TRACE("without preconditioner, on 2 I");
        auto I2     = this->make(diagonal(Vec<T>(8, T(2))));
        auto solver = m.make();
        solver->Init(0, 1e-10, 1e8, 10);
        set_up(*solver, m, *I2, nullptr);
        // The right solution alone would not show which exit was taken, so the solver's message is
        // read from stdout.
        testing::internal::CaptureStdout();
        const Outcome<T>  out  = solve(*solver, *I2, b, Vec<T>(8, T(0)));
        // Ends this capture before the next begins, as gtest permits only one capture of stdout at
        // a time.
        const std::string text = testing::internal::GetCapturedStdout();
        EXPECT_NE(text.find("only in p-direction"), std::string::npos);
        EXPECT_EQ(out.iterations, 1);
        expect_near(out.x, scaled(T(0.5), b), exact_tol<T>());
    }

    // Without this preconditioner the four different diagonal values would keep the first half
    // step from solving the system.
    JacobiOf<T> jacobi;
    auto        solver = m.make();
    solver->Init(0, 1e-10, 1e8, 10);
    set_up(*solver, m, *A, &jacobi);
    testing::internal::CaptureStdout();
    const Outcome<T>  out  = solve(*solver, *A, b, Vec<T>(8, T(0)));
    const std::string text = testing::internal::GetCapturedStdout();
    EXPECT_NE(text.find("only in p-direction"), std::string::npos);
    EXPECT_EQ(out.iterations, 1);
    expect_near(out.x, solution, exact_tol<T>());
}

// GMRES and FGMRES keep size_basis + 1 basis vectors: a basis size that
// leaves no room for the extra vector in an int is refused when it is set.
TEST(gmres_basis_size, the_largest_int_is_refused)
{
    // Runs inside the child process of the death test, so the watchdog and the abort stay there.
    // The parameter is generic because the two solvers have different types.
    const auto largest = [](auto& solver)
    {
        death_test_watchdog(60);
        solver.SetBasisSize(std::numeric_limits<int>::max());
    };
    GMRES<LocalMatrix<double>, LocalVector<double>, double> gmres;
    FGMRES<LocalMatrix<double>, LocalVector<double>, double> fgmres;
    // The text is matched as a regular expression against stderr, hence the escaped parentheses.
    const char* text = "size_basis < std::numeric_limits<int>::max\\(\\)";
    EXPECT_DEATH(largest(gmres), text);
    EXPECT_DEATH(largest(fgmres), text);
}
