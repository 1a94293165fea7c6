// Verbose reports, and the direct solvers: exact solves on CSR and DENSE,
// iterative triangular solves, refactorization and moves.
#include "unit_test_solvers_oracle.hpp"

#include "solvers/direct/inversion.hpp"
#include "solvers/direct/lu.hpp"
#include "solvers/direct/qr.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace velquin;
using namespace velquin_unit;
using namespace velquin_unit::solvers_test;

using solvers_types = testing::Types<VQ_HA(float), VQ_HA(double)>;
TYPED_TEST_SUITE(solvers, solvers_types, TypedName);

namespace
{
template <typename T>
using Direct = DirectLinearSolver<LocalMatrix<T>, LocalVector<T>, T>;

// One row of the test tables: a label for the trace, a factory that gives each case its own
// solver, and the format to store the matrix in.
template <typename T>
struct DirectCase
{
    std::string                                 name;
    std::function<std::unique_ptr<Direct<T>>()> make;
    unsigned                                    format;
};

// A case named by the solver and the format: "LU CSR", "Inversion DENSE".
template <template <class, class, typename> class S, typename T>
DirectCase<T> direct(const std::string& name, unsigned format)
{
    // The format doubles as index into _matrix_format_names, so it must be one of the library's
    // format constants. The solver class is fixed by the template argument, which leaves the
    // factory nothing to capture.
    return {name + " " + _matrix_format_names[format],
            [] { return std::unique_ptr<Direct<T>>(new S<LocalMatrix<T>, LocalVector<T>, T>); },
            format};
}

// Solves with a built direct solver, its messages kept off standard output.
template <typename T>
Vec<T> direct_solve(Direct<T>& solver, const LocalMatrix<T>& A, const Vec<T>& b)
{
    // Both vectors are made from A as it stands at the time of the call. A test that moves the
    // solver therefore has to move A as well, or vectors and factors end up on different backends.
    auto rhs_vector = make_local_vector(A, b);
    auto x          = make_local_vector(A, Vec<T>(b.size(), T(0)));
    quietly([&] { solver.Solve(*rhs_vector, x.get()); });
    return values_of(*x);
}

// The solver keeps working with the caller's A, so A has to live as long as the solver is in use;
// the refactorization test relies on this when it changes A in place.
template <typename T>
void build_quietly(Direct<T>& solver, const LocalMatrix<T>& A)
{
    solver.Verbose(0);
    solver.SetOperator(A);
    quietly([&] { solver.Build(); });
}

// The tolerance is set in both cases, and use_tol decides whether it may end the sweeps early.
// Without it the limit max_iter governs.
template <typename T>
SolverDescr iterative_descriptor(int max_iter, bool use_tol)
{
    SolverDescr descr;
    descr.SetTriSolverAlg(TriSolverAlg_Iterative);
    descr.SetIterativeSolverMaxIteration(max_iter);
    descr.SetIterativeSolverTolerance(loose_tol<T>(1e-15));
    if(use_tol)
    {
        descr.EnableIterativeSolverTolerance();
    }
    else
    {
        descr.DisableIterativeSolverTolerance();
    }
    return descr;
}
} // namespace

TYPED_TEST(solvers, verbose_solvers_report_the_stopping_criterion)
{
    using T          = typename TypeParam::value_type;
    const Csr<T> ref = spd<T>(8);
    const Vec<T> b   = rhs<T>(8);
    auto         A   = this->make(ref);

    struct Case
    {
        std::string              name;
        int                      verbosity;
        std::vector<std::string> expected;
    };
    // Level 1 is expected to print the solver name, the initial residual and the criterion that
    // ended the solve; level 2 adds a line per iteration. The tolerances set below, 0 and 1e-6,
    // make the relative criterion the one that is met.
    const std::vector<Case> cases = {
        {"verbose 1", 1, {"CG", "initial residual", "RELATIVE criteria"}},
        {"verbose 2", 2, {"IterationControl iter=1; residual="}},
    };
    for(const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CG<LocalMatrix<T>, LocalVector<T>, T> solver;
        solver.Init(0, 1e-6, 1e8, 100);
        set_up<T>(solver, method<CG, T>("CG"), *A, nullptr);
        // Raised after set_up, so the chosen level applies to the solve being captured and is not
        // undone by the setup.
        solver.Verbose(c.verbosity);
        const std::string text = logged([&] { solve<T>(solver, *A, b, Vec<T>(8, T(0))); });
        for(const std::string& e : c.expected)
        {
            EXPECT_NE(text.find(e), std::string::npos) << e;
        }
    }

    {
        SCOPED_TRACE("FixedPoint");
        JacobiOf<T>                                   jacobi;
        FixedPoint<LocalMatrix<T>, LocalVector<T>, T> solver;
        solver.Init(0, 1e-6, 1e8, 100);
        set_up<T>(solver, fixed_point<T>(), *A, &jacobi);
        solver.Verbose(1);
        auto              rhs_vector = make_local_vector(*A, b);
        auto              x          = make_local_vector(*A, Vec<T>(8, T(0)));
        // Both entry points share one capture. The second call ignores the solution left in x and
        // starts from zero again.
        const std::string text       = logged([&] {
            solver.Solve(*rhs_vector, x.get());
            solver.SolveZeroSol(*rhs_vector, x.get());
        });
        EXPECT_NE(text.find("Fixed Point Iteration solver starts"), std::string::npos) << text;
        EXPECT_NE(text.find("RELATIVE criteria"), std::string::npos) << text;
    }

    {
        SCOPED_TRACE("LU");
        LU<LocalMatrix<T>, LocalVector<T>, T> solver;
        solver.SetOperator(*A);
        // Build runs quietly and before the level is raised, so the text checked below comes from
        // Solve alone.
        quietly([&] { solver.Build(); });
        solver.Verbose(1);
        auto              rhs_vector = make_local_vector(*A, b);
        auto              x          = make_local_vector(*A, Vec<T>(8, T(0)));
        const std::string text       = logged([&] { solver.Solve(*rhs_vector, x.get()); });
        EXPECT_NE(text.find("LU direct solver starts"), std::string::npos) << text;
        EXPECT_NE(text.find("LU ends"), std::string::npos) << text;
    }
}

TYPED_TEST(solvers, direct_solvers_solve_exactly)
{
    using T          = typename TypeParam::value_type;
    // An unsymmetric matrix, so a solver that mixed up rows and columns, or L and U, would miss
    // the reference solution.
    const Csr<T> ref = nonsymmetric<T>(8);
    const Vec<T> b   = rhs<T>(8);
    const Vec<T> x   = dense_solve(dense(ref), b);

    // Pairs each of the three solvers with both formats; the reference x is the same for the six
    // cases because the format changes the storage and not the matrix.
    for(const DirectCase<T>& c : {direct<LU, T>("LU", CSR),
                                  direct<LU, T>("LU", DENSE),
                                  direct<QR, T>("QR", CSR),
                                  direct<QR, T>("QR", DENSE),
                                  direct<Inversion, T>("Inversion", CSR),
                                  direct<Inversion, T>("Inversion", DENSE)})
    {
        SCOPED_TRACE(c.name);
        auto A      = make_local_matrix(this->backend(), ref, Format{c.format, 1});
        auto solver = c.make();
        build_quietly(*solver, *A);
        expect_near(direct_solve(*solver, *A, b), x, loose_tol<T>(1e-12));
    }
}

TYPED_TEST(solvers, lu_solves_with_the_iterative_triangular_solves)
{
    using T          = typename TypeParam::value_type;
    const Csr<T> ref = nonsymmetric<T>(8);
    const Vec<T> b   = rhs<T>(8);
    const Vec<T> x   = dense_solve(dense(ref), b);
    auto         A   = this->make(ref);

    // A triangular 8 x 8 system needs at most 8 sweeps of Jacobi type to become exact, as the
    // strictly triangular part vanishes at its eighth power. The limit of 30 is thus enough even
    // when no tolerance is in use.
    for(bool use_tol : {false, true})
    {
        SCOPED_TRACE(use_tol ? "with tolerance" : "without tolerance");
        LU<LocalMatrix<T>, LocalVector<T>, T> solver;
        solver.Verbose(0);
        // Given before Build, so the preparation of the triangular solves already sees the chosen
        // algorithm.
        solver.SetSolverDescriptor(iterative_descriptor<T>(30, use_tol));
        solver.SetOperator(*A);
        quietly([&] { solver.Build(); });
        expect_near(direct_solve<T>(solver, *A, b), x, loose_tol<T>(1e-12));
    }
}

TYPED_TEST(solvers, direct_solvers_refactorize_and_move_between_backends)
{
    using T          = typename TypeParam::value_type;
    const Csr<T> ref = nonsymmetric<T>(8);
    const Vec<T> b   = rhs<T>(8);
    // Doubles the diagonal, just as ScaleDiagonal(T(2)) does to A further down. The two have to
    // agree, as x is solved from this copy.
    const Csr<T> scaled_ref
        = transformed(ref, [](int i, int j, T v) { return i == j ? v + v : v; });
    const Vec<T> x = dense_solve(dense(scaled_ref), b);

    for(const DirectCase<T>& c :
        {direct<LU, T>("LU", CSR), direct<QR, T>("QR", CSR), direct<Inversion, T>("Inversion", CSR)})
    {
        SCOPED_TRACE(c.name);
        auto A      = this->make(ref);
        auto solver = c.make();
        // The factors made here belong to the unscaled matrix. Because x belongs to the scaled
        // one, a rebuild that kept the old factors would fail the comparison.
        build_quietly(*solver, *A);
        A->ScaleDiagonal(T(2));

        // The first pass takes up new values on an unchanged pattern; the full Build after it must
        // give the same answer on a solver that is already built.
        quietly([&] { solver->ReBuildNumeric(); });
        expect_near(direct_solve(*solver, *A, b), x, loose_tol<T>(1e-12));
        quietly([&] { solver->Build(); });
        expect_near(direct_solve(*solver, *A, b), x, loose_tol<T>(1e-12));

        // Without an accelerator there is nowhere to move to, and the loop goes on to the next
        // solver; the rebuilds above have been checked by then.
        if(!available(Backend::Accelerator))
        {
            continue;
        }
        // The solver goes to the other backend and then returns, with a solve after each move, so
        // losing the factors in either direction is noticed.
        const Backend other = this->backend() == Backend::Host ? Backend::Accelerator : Backend::Host;
        for(Backend target : {other, this->backend()})
        {
            SCOPED_TRACE(std::string("moved to the ") + backend_name(target));
            quietly([&] {
                // Matrix and solver travel together, since the vectors for the next solve are made
                // from A.
                if(target == Backend::Host)
                {
                    A->MoveToHost();
                    solver->MoveToHost();
                }
                else
                {
                    A->MoveToAccelerator();
                    solver->MoveToAccelerator();
                }
            });
            expect_near(direct_solve(*solver, *A, b), x, loose_tol<T>(1e-12));
        }
    }
}

TYPED_TEST(solvers, lu_moved_to_the_backend_it_is_on_still_solves)
{
    using T          = typename TypeParam::value_type;
    const Csr<T> ref = nonsymmetric<T>(8);
    const Vec<T> b   = rhs<T>(8);
    const Vec<T> x   = dense_solve(dense(ref), b);

    for(bool iterative : {false, true})
    {
        SCOPED_TRACE(iterative ? "iterative triangular solves" : "default triangular solves");
        auto                                  A = this->make(ref);
        LU<LocalMatrix<T>, LocalVector<T>, T> solver;
        solver.Verbose(0);
        if(iterative)
        {
            // Like iterative_descriptor with 30 sweeps and no tolerance, except that the tolerance
            // value itself stays at its default.
            SolverDescr descr;
            descr.SetTriSolverAlg(TriSolverAlg_Iterative);
            descr.SetIterativeSolverMaxIteration(30);
            descr.DisableIterativeSolverTolerance();
            solver.SetSolverDescriptor(descr);
        }
        solver.SetOperator(*A);
        solver.Build();
        // Picks the move that leads to where the solver already is. Nothing needs copying, but the
        // factors and the preparation of the triangular solves must survive it, in the iterative
        // variant too.
        if(this->backend() == Backend::Host)
        {
            solver.MoveToHost();
        }
        else
        {
            solver.MoveToAccelerator();
        }
        expect_near(direct_solve<T>(solver, *A, b), x, loose_tol<T>(1e-12));
    }
}

TYPED_TEST(solvers, direct_solvers_cleared_and_moved_before_the_build_solve_exactly)
{
    using T          = typename TypeParam::value_type;
    const Csr<T> ref = nonsymmetric<T>(8);
    const Vec<T> b   = rhs<T>(8);
    const Vec<T> x   = dense_solve(dense(ref), b);

    for(const DirectCase<T>& c :
        {direct<LU, T>("LU", CSR), direct<QR, T>("QR", CSR), direct<Inversion, T>("Inversion", CSR)})
    {
        SCOPED_TRACE(c.name);
        auto A      = this->make(ref);
        auto solver = c.make();
        solver->Verbose(0);
        // Clear and both moves meet a solver without operator or factors. They must leave it in a
        // state from which SetOperator and Build work as on a new one.
        solver->Clear();
        solver->MoveToAccelerator();
        solver->MoveToHost();
        solver->SetOperator(*A);
        quietly([&] { solver->Build(); });
        expect_near(direct_solve(*solver, *A, b), x, loose_tol<T>(1e-12));
    }
}

// Formats without a triangular-solve analysis of their own are solved as CSR.
TYPED_TEST(solvers, lu_solves_on_ell_and_dia_operators_as_on_csr)
{
    using T          = typename TypeParam::value_type;
    const Csr<T> ref = nonsymmetric<T>(8);
    const Vec<T> b   = rhs<T>(8);
    const Vec<T> x   = dense_solve(dense(ref), b);

    for(unsigned format : {ELL, DIA, COO})
    {
        SCOPED_TRACE(_matrix_format_names[format]);
        auto                                  A = make_local_matrix(this->backend(), ref, Format{format, 1});
        LU<LocalMatrix<T>, LocalVector<T>, T> solver;
        build_quietly<T>(solver, *A);
        expect_near(direct_solve<T>(solver, *A, b), x, loose_tol<T>(1e-12));
        // The caller's matrix must keep its format, so any conversion the solver needs has to be
        // made on a copy of its own.
        EXPECT_EQ(A->GetFormat(), format);
    }
}
