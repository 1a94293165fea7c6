// How the preconditioners refuse misuse, keep the iterative ILU(0) history,
// accept operators of every format, and rebuild inside a solver.
#include "unit_test_preconditioners.hpp"

#include "solvers/krylov/gmres.hpp"

#include <functional>
#include <limits>

namespace
{
using M = LocalMatrix<double>;
using V = LocalVector<double>;

// The regular expression matching text literally.
std::string literally(const std::string& text)
{
    // Builds the pattern character by character and puts a backslash before each one that has a
    // meaning in a regular expression. "precond[i] != NULL" becomes "precond\[i\] != NULL", while
    // "p >= 0" stays as it is.
    std::string out;
    for(char c : text)
    {
        // Without the escape, "[i]" would be a character class matching just the letter i, and the
        // dot in ".cpp" would match any character.
        if(std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos)
        {
            out += '\\';
        }
        out += c;
    }
    return out;
}

struct Misuse
{
    // Must repeat the asserted condition character for character, spaces included, because it is
    // searched for in the printed message.
    const char*           expression;
    const char*           source; // the file that asserts
    // A std::function lets lambdas with and without captures share one table.
    std::function<void()> call;
};
} // namespace

TEST(preconditioner_usage, misuse_ends_with_the_assertion_text)
{
    const Csr<double> ref = nonsymmetric<double>(10);
    const auto        A   = make_local_matrix<double>(Backend::Host, ref);
    const auto        v   = make_local_vector(*A, rhs<double>(ref.n));
    const char*       pre    = "solvers/preconditioners/preconditioner.cpp";
    const char*       ai     = "solvers/preconditioners/preconditioner_ai.cpp";
    const char*       factor = "base/local_matrix_factor.cpp";

    // Several conditions differ only in where they are caught, so the source belongs to the
    // expectation. The quiet NaN passed to ILUT fails "t >= 0" because every ordered comparison
    // with NaN is false; a check phrased as a refusal of t < 0 would let it through.
    const std::vector<Misuse> cases = {
        {"p >= 0", pre, [] { ILU<M, V, double>().Set(-1, true); }},
        {"this->build_ == false", pre,
         [&] {
             ILU<M, V, double> p;
             p.SetOperator(*A);
             p.Build();
             p.Set(1, true);
         }},
        {"this->op_ != NULL", pre, [] { ILU<M, V, double>().Build(); }},
        {"this->build_ == true", pre, [&] { ILU<M, V, double>().Solve(*v, v.get()); }},
        {"x != &rhs", pre,
         [&] {
             // p has to be built first. The case before this one passes the same vector twice to
             // an unbuilt ILU and stops at build_ == true, so that check comes before the one for
             // aliasing.
             ILU<M, V, double> p;
             p.SetOperator(*A);
             p.Build();
             p.Solve(*v, v.get());
         }},
        {"t >= 0", pre, [] { ILUT<M, V, double>().Set(-0.1); }},
        {"t >= 0", pre,
         [] { ILUT<M, V, double>().Set(std::numeric_limits<double>::quiet_NaN(), 3); }},
        // The row cap and the tolerance are the factorizations' to check.
        {"maxrow > 0", factor,
         [&] {
             ILUT<M, V, double> p;
             // Set accepts a row cap of 0; the refusal comes only when Build reaches the
             // factorization.
             p.Set(0.1, 0);
             p.SetOperator(*A);
             p.Build();
         }},
        {"tolerance > 0", factor,
         [&] {
             ItILU0<M, V, double> p;
             // Zero passes the setter, which asks for tolerance >= 0, but not the factorization,
             // which asks for tolerance > 0. The negative value further down is stopped by the
             // setter already.
             p.SetTolerance(0.0);
             p.SetOperator(*A);
             p.Build();
         }},
        {"x != NULL", pre,
         [&] {
             IC<M, V, double> p;
             p.SetOperator(*A);
             p.Build();
             p.Solve(*v, NULL);
         }},
        {"max_iter > 0", pre, [] { ItILU0<M, V, double>().SetMaxIter(0); }},
        {"option >= 0", pre, [] { ItILU0<M, V, double>().SetOptions(-1); }},
        {"tolerance >= 0", pre, [] { ItILU0<M, V, double>().SetTolerance(-1.0); }},
        {"niter != NULL", pre, [] { ItILU0<M, V, double>().GetConvergenceHistory(NULL); }},
        {"this->build_ == true", pre,
         [] {
             // A valid pointer gets past the niter != NULL check, so the missing build is what
             // stops the call.
             int niter = 0;
             ItILU0<M, V, double>().GetConvergenceHistory(&niter);
         }},
        {"this->build_ == false", pre,
         [&] {
             ItILU0<M, V, double> p;
             p.SetOperator(*A);
             p.Build();
             p.SetTolerance(0.5);
         }},
        {"p > 0", ai, [] { AIChebyshev<M, V, double>().Set(0, 1, 2); }},
        {"lambda_min != static_cast<ValueType>(0)", ai,
         [] { AIChebyshev<M, V, double>().Set(1, 0, 2); }},
        {"lambda_max != static_cast<ValueType>(0)", ai,
         [] { AIChebyshev<M, V, double>().Set(1, 1, 0); }},
        {"lambda_min != lambda_max", ai, [] { AIChebyshev<M, V, double>().Set(1, 2, 2); }},
        {"this->p_ > 0", ai,
         [&] {
             // Set is left out on purpose: the order then has no positive value, and Build must
             // refuse to go on.
             AIChebyshev<M, V, double> p;
             p.SetOperator(*A);
             p.Build();
         }},
        {"this->build_ == false", ai,
         [&] {
             AIChebyshev<M, V, double> p;
             p.Set(1, 2, 6);
             p.SetOperator(*A);
             p.Build();
             p.Set(2, 2, 6);
         }},
        {"x != &rhs", ai,
         [&] {
             AIChebyshev<M, V, double> p;
             p.Set(1, 2, 6);
             p.SetOperator(*A);
             p.Build();
             p.Solve(*v, v.get());
         }},
        {"this->precond_ == NULL", pre,
         [] {
             Jacobi<M, V, double>                 j;
             // The first call stores the sequence; the second finds precond_ already set and must
             // not replace it.
             velquin::Solver<M, V, double>*       sequence[] = {&j};
             VariablePreconditioner<M, V, double> p;
             p.SetPreconditioner(1, sequence);
             p.SetPreconditioner(1, sequence);
         }},
        {"n > 0", pre,
         [] {
             // C++ has no arrays of length zero, so one NULL entry stands in. The count is refused
             // before that entry is examined, otherwise another assertion would appear.
             velquin::Solver<M, V, double>* sequence[] = {NULL};
             VariablePreconditioner<M, V, double>().SetPreconditioner(0, sequence);
         }},
        {"precond[i] != NULL", pre,
         [] {
             Jacobi<M, V, double>           j;
             // The valid first entry forces the check to go through the whole sequence rather than
             // stop at index 0.
             velquin::Solver<M, V, double>* sequence[] = {&j, NULL};
             VariablePreconditioner<M, V, double>().SetPreconditioner(2, sequence);
         }},
        {"this->precond_ != NULL", pre,
         [&] {
             VariablePreconditioner<M, V, double> p;
             p.SetOperator(*A);
             p.Build();
         }},
    };

    for(const auto& c : cases)
    {
        SCOPED_TRACE(c.expression);
        // EXPECT_DEATH runs the statement in a child process, so one case's abort or changes to v
        // cannot reach the next. The pattern accepts any directory before src/, but no comma,
        // which keeps the match within the file part of the message. The escaped dot after
        // "preconditioner" also tells preconditioner.cpp from preconditioner_ai.cpp.
        EXPECT_DEATH(
            {
                death_test_watchdog(60);
                c.call();
            },
            "Assertion failed: " + literally(c.expression) + ", file [^,]*src/"
                + literally(c.source));
    }
}

TEST(preconditioner_usage, itilu0_keeps_a_history_only_for_builds_that_ask_for_it)
{
    const Csr<double> ref = nonsymmetric<double>(12);
    const auto        A   = make_local_matrix<double>(Backend::Host, ref);

    ItILU0<M, V, double> p;
    p.SetOperator(*A);
    // Starts at a value no count can have, so the 0 expected below must have been written by the
    // call.
    int niter = -1;

    // The host factorization writes no history: what it hands out is zeroed.
    p.SetMaxIter(7);
    p.SetOptions(velquin::ConvergenceHistory);
    p.Build();
    // The array belongs to p, and the next build releases it, so the pointer has to be fetched
    // again after each one.
    const double* history = p.GetConvergenceHistory(&niter);
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(niter, 0);
    // The test reads two values per permitted iteration: 2 * 7 = 14 here, and 2 * 3 = 6 after
    // SetMaxIter(3).
    EXPECT_EQ(std::vector<double>(history, history + 14), std::vector<double>(14, 0.0));

    // Built again with the option: a new array, the old one released (the
    // leak checker holds the count to one).
    p.Build();
    history = p.GetConvergenceHistory(&niter);
    ASSERT_NE(history, nullptr);
    // Index 13 is the last of the 14 entries, so the new array must be full length as well.
    EXPECT_EQ(history[13], 0.0);

    // A build without the option has no history, even after one that had it.
    p.Clear();
    // Clear comes before the setters because a built object refuses changes, as the SetTolerance
    // case above shows.
    p.SetOptions(0);
    p.Build();
    // A null result is the normal answer for a build without history, not an error, so callers
    // must test the pointer before reading.
    EXPECT_EQ(p.GetConvergenceHistory(&niter), nullptr);

    p.Clear();
    p.SetMaxIter(3);
    // The options are bit flags: asking for the history must still work when another flag is set
    // alongside it.
    p.SetOptions(velquin::ConvergenceHistory | velquin::StoppingCriteria);
    p.Build();
    history = p.GetConvergenceHistory(&niter);
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(std::vector<double>(history, history + 6), std::vector<double>(6, 0.0));
}

TEST(preconditioner_usage, factor_copies_of_every_format_are_analysed)
{
    const Csr<double> ref = spd<double>(12);
    const auto        r   = rhs<double>(ref.n);
    const auto        csr = make_local_matrix<double>(Backend::Host, ref);

    for(const auto& solves : triangular_solves<double>())
    {
        SCOPED_TRACE(solves.first);
        for(const Format& f : formats())
        {
            // Blocks store explicit zeros, which widen the incomplete factors' pattern.
            if(f.id == BCSR)
            {
                // The references follow the pattern of ref. Entries stored as zero would admit
                // fill that the references lack, and the incomplete factors would differ although
                // the matrix is the same.
                continue;
            }
            SCOPED_TRACE(format_text(f));
            const auto A = make_local_matrix<double>(Backend::Host, ref, f);
            // direct_cases is called anew for each format, so each preconditioner starts unbuilt.
            // The temporary it returns lives until the loop ends, which keeps c valid.
            for(auto& c : direct_cases(ref))
            {
                SCOPED_TRACE(c.name);
                // The descriptor is set before Build so that it is already in place when the
                // factors are analysed.
                c.p->SetSolverDescriptor(solves.second);
                c.p->SetOperator(*A);
                c.p->Build();
                // The reference comes from ref itself and not from A, so a faulty conversion in
                // any format would show up here.
                expect_near(apply(*c.p, *A, r, 0.0), c.reference, case_tol<double>());
            }
        }
    }
}

TEST(preconditioner_usage, gmres_rebuilds_its_variable_preconditioner_with_the_same_sequence)
{
    const Csr<double> ref = nonsymmetric<double>(12);
    const auto        b   = rhs<double>(ref.n);
    const auto        x   = exact_solve(ref, b);
    const auto        A   = make_local_matrix<double>(Backend::Host, ref);

    Jacobi<M, V, double>                 first;
    SGS<M, V, double>                    second;
    VariablePreconditioner<M, V, double> p;
    // Two different members make the position in the cycle visible: a single application tells
    // Jacobi from symmetric Gauss-Seidel.
    velquin::Solver<M, V, double>*       sequence[] = {&first, &second};
    p.SetPreconditioner(2, sequence);

    velquin::GMRES<M, V, double> solver;
    solver.Verbose(0);
    solver.Init(0, 1e-12, 1e8, 1000);
    solver.SetOperator(*A);
    solver.SetPreconditioner(p);

    auto solve = [&] {
        auto rhs_v = make_local_vector(*A, b);
        // Each solve starts from a fresh zero vector; reusing the last solution would let a broken
        // rebuild pass unnoticed.
        auto start = make_local_vector(*A, std::vector<double>(ref.n, 0.0));
        solver.Solve(*rhs_v, start.get());
        return values_of(*start);
    };

    solver.Build();
    expect_near(solve(), x, 1e-9);

    // A rebuild keeps the sequence and restarts its cycle at the first member.
    solver.Build();
    // Each application moves the cycle on by one, so the order of these two checks matters: Jacobi
    // first, then symmetric Gauss-Seidel. The solve before the rebuild may have stopped at either
    // member, which is why the restart needs testing.
    expect_near(apply(p, *A, b, 0.0), jacobi(ref, b), 1e-14);
    expect_near(apply(p, *A, b, 0.0), symmetric_gauss_seidel(ref, b), 1e-14);
    expect_near(solve(), x, 1e-9);

    // The numeric rebuild must restart the cycle as well, whatever position the solve above left
    // it in.
    solver.ReBuildNumeric();
    expect_near(apply(p, *A, b, 0.0), jacobi(ref, b), 1e-14);
    expect_near(solve(), x, 1e-9);
}
