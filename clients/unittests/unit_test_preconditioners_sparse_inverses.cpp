// The approximate inverses SPAI, FSAI, TNS and AIChebyshev against their dense
// references, in every storage format and across the backends.
#include "unit_test_preconditioners.hpp"

#include "solvers/krylov/gmres.hpp"

// googletest needs the type list before the first TYPED_TEST of the suite, because each test body
// is instantiated once per listed type.
TYPED_TEST_SUITE(preconditioners, preconditioners_types, TypedName);

namespace
{
template <typename T>
using SPAIOf = SPAI<LocalMatrix<T>, LocalVector<T>, T>;
template <typename T>
using FSAIOf = FSAI<LocalMatrix<T>, LocalVector<T>, T>;
template <typename T>
using TNSOf = TNS<LocalMatrix<T>, LocalVector<T>, T>;
template <typename T>
using AIChebyshevOf = AIChebyshev<LocalMatrix<T>, LocalVector<T>, T>;
} // namespace

// The inverse of a block diagonal matrix is block diagonal again. When the pattern holds the whole
// blocks, the least squares problem of each column therefore reaches a zero residual, and SPAI
// must agree with a dense solve. The check does not depend on the spai reference used by the later
// tests.
TYPED_TEST(preconditioners, spai_of_a_block_diagonal_matrix_is_its_inverse)
{
    using T          = typename TypeParam::value_type;
    const Csr<T> ref = block_diagonal<T>(6);
    const auto   r   = rhs<T>(ref.n);
    const auto   A   = this->make(ref);

    SPAIOf<T> p;
    expect_near(build_and_apply(p, *A, r), exact_solve(ref, r), scaled_tol<T>(1e-14));
}

// On a general matrix the pattern is too small for the true inverse, so the expected values come
// from the dense least squares in spai. The nonsymmetric matrix matters: on a symmetric one,
// swapping rows and columns could go unnoticed.
TYPED_TEST(preconditioners, spai_minimises_the_residual_of_each_column)
{
    using T          = typename TypeParam::value_type;
    const Csr<T> ref = nonsymmetric<T>(12);
    const auto   r   = rhs<T>(ref.n);
    const auto   A   = this->make(ref);

    SPAIOf<T> p;
    expect_near(build_and_apply(p, *A, r), spai(ref, r), scaled_tol<T>(1e-13));
}

TYPED_TEST(preconditioners, fsai_factor_lives_on_the_pattern_of_a_power_of_the_matrix)
{
    using T          = typename TypeParam::value_type;
    const Csr<T> ref = spd<T>(12);
    const auto   r   = rhs<T>(ref.n);
    const auto   A   = this->make(ref);

    // Power 1 is the pattern of the matrix itself and higher powers admit more fill, so each pass
    // needs its own reference and a fresh preconditioner.
    for(int power = 1; power <= 3; ++power)
    {
        SCOPED_TRACE("power " + std::to_string(power));
        FSAIOf<T> p;
        // The power has to be known before Build, which computes the factor on that pattern.
        p.Set(power);
        p.SetOperator(*A);
        p.Build();
        expect_near(
            apply(p, *A, r, 0), fsai(ref, power_pattern(ref, power), r), scaled_tol<T>(1e-13));
    }
}

TYPED_TEST(preconditioners, fsai_factor_lives_on_an_external_pattern)
{
    using T          = typename TypeParam::value_type;
    const Csr<T> ref = spd<T>(12);
    const auto   r   = rhs<T>(ref.n);
    const auto   A   = this->make(ref);

    const Csr<T> tridiagonal = Tridiagonal<T>(12);
    const auto   P           = this->make(tridiagonal);
    FSAIOf<T>    p;
    p.Set(*P);
    // The reference takes only the pattern of the tridiagonal matrix, so its values must have no
    // influence on the factor; the values come from A.
    expect_near(build_and_apply(p, *A, r), fsai(ref, pattern(tridiagonal), r), scaled_tol<T>(1e-13));

    // On a diagonal pattern the FSAI factor G has the entries 1 / sqrt(a_ii), and G^T G is the
    // inverse diagonal. A diagonal entry of 4 gives 1/2 in G and 1/4 in the product, which is what
    // Jacobi applies.
    Csr<T> identity(12);
    for(int i = 0; i < 12; ++i)
    {
        // Csr is filled row by row: add appends to the open row and end_row closes it, so end_row
        // has to run once for each of the 12 rows.
        identity.add(i, T(1));
        identity.end_row();
    }
    const auto I = this->make(identity);
    FSAIOf<T>  diagonal_p;
    diagonal_p.Set(*I);
    expect_near(build_and_apply(diagonal_p, *A, r), jacobi(ref, r), scaled_tol<T>(1e-14));
}

// The implicit and explicit modes share one reference, so the flag may change how the series is
// applied but not the result beyond rounding.
TYPED_TEST(preconditioners, tns_applies_the_truncated_neumann_series)
{
    using T          = typename TypeParam::value_type;
    const Csr<T> ref = spd<T>(12);
    const auto   r   = rhs<T>(ref.n);
    const auto   A   = this->make(ref);

    for(bool implicit : {true, false})
    {
        SCOPED_TRACE(implicit ? "implicit" : "explicit");
        TNSOf<T> p;
        p.Set(implicit);
        expect_near(build_and_apply(p, *A, r), truncated_neumann(ref, r), scaled_tol<T>(1e-14));
    }
}

TYPED_TEST(preconditioners, approximate_inverses_apply_in_every_format)
{
    using T          = typename TypeParam::value_type;
    const Csr<T> ref = spd<T>(12);
    const auto   r   = rhs<T>(ref.n);
    const auto   A   = this->make(ref);

    // The format of the preconditioner matrix changes its storage and not its values, so the
    // references are computed once, ahead of the loop.
    const auto fsai_ref = fsai(ref, pattern(ref), r);
    const auto spai_ref = spai(ref, r);
    const auto tns_ref  = truncated_neumann(ref, r);

    for(const Format& f : formats())
    {
        SCOPED_TRACE(format_text(f));

        FSAIOf<T> fsai_p;
        fsai_p.SetPrecondMatrixFormat(f.id, f.blockdim);
        expect_near(build_and_apply(fsai_p, *A, r), fsai_ref, scaled_tol<T>(1e-13));
        // Building again without a Clear must replace the factor, including its conversion to the
        // requested format, and give the same result as the first Build.
        fsai_p.Build();
        expect_near(apply(fsai_p, *A, r, 0), fsai_ref, scaled_tol<T>(1e-13));

        SPAIOf<T> spai_p;
        spai_p.SetPrecondMatrixFormat(f.id, f.blockdim);
        expect_near(build_and_apply(spai_p, *A, r), spai_ref, scaled_tol<T>(1e-13));

        for(bool implicit : {true, false})
        {
            TNSOf<T> tns_p;
            tns_p.Set(implicit);
            tns_p.SetPrecondMatrixFormat(f.id, f.blockdim);
            expect_near(build_and_apply(tns_p, *A, r), tns_ref, scaled_tol<T>(1e-14));
        }

        // The operator itself in the format: the pattern-based inverses live
        // on the pattern it stores (padding zeros of a format included).
        const auto B = this->make(ref, f);
        // Reading the matrix back from the format yields the pattern the library really sees. FSAI
        // and SPAI may place entries on padding zeros, so their references below use stored and
        // not ref.
        const Csr<T> stored = csr_of(*B);
        {
            SCOPED_TRACE("FSAI");
            FSAIOf<T> fsai_of_b;
            expect_near(build_and_apply(fsai_of_b, *B, r), fsai(stored, pattern(stored), r),
                        scaled_tol<T>(1e-13));
        }
        {
            SCOPED_TRACE("SPAI");
            SPAIOf<T> spai_of_b;
            expect_near(build_and_apply(spai_of_b, *B, r), spai(stored, pattern(stored), r),
                        scaled_tol<T>(1e-13));
        }
        {
            SCOPED_TRACE("TNS");
            TNSOf<T> tns_of_b;
            // Padding zeros add nothing to the terms of the Neumann series, so TNS keeps the
            // reference computed from ref, unlike FSAI and SPAI above.
            expect_near(build_and_apply(tns_of_b, *B, r), tns_ref, scaled_tol<T>(1e-14));
        }
        for(int order = 1; order <= 2; ++order)
        {
            SCOPED_TRACE("AIChebyshev of order " + std::to_string(order));
            AIChebyshevOf<T> ai_p;
            ai_p.Set(order, T(2), T(6));
            // A polynomial of the matrix depends on its values only, so padding does not matter
            // here either and ref serves as the input of the series.
            expect_near(build_and_apply(ai_p, *B, r), chebyshev_series(ref, T(2), T(6), order + 1, r),
                        scaled_tol<T>(1e-13));
        }
    }
}

TYPED_TEST(preconditioners, approximate_inverses_move_to_the_other_backend)
{
    using T          = typename TypeParam::value_type;
    const Csr<T> ref = spd<T>(12);
    const auto   r   = rhs<T>(ref.n);

    FSAIOf<T> fsai_p;
    SPAIOf<T> spai_p;
    TNSOf<T>  implicit_p;
    TNSOf<T>  explicit_p;
    // The mode is chosen before the loop builds the preconditioner; implicit_p stays on the
    // default mode.
    explicit_p.Set(false);

    const std::vector<std::tuple<std::string, Solver<T>*, std::vector<T>>> cases
        = {{"FSAI", &fsai_p, fsai(ref, pattern(ref), r)},
           {"SPAI", &spai_p, spai(ref, r)},
           {"implicit TNS", &implicit_p, truncated_neumann(ref, r)},
           {"explicit TNS", &explicit_p, truncated_neumann(ref, r)}};

    // Owns one operator per case beyond its loop pass, since the preconditioners declared outside
    // the loop were given that operator. Growing the vector moves only the pointers, so the
    // reference A below stays valid.
    std::vector<std::unique_ptr<LocalMatrix<T>>> matrices;
    for(const auto& c : cases)
    {
        SCOPED_TRACE(std::get<0>(c));
        Solver<T>&            p         = *std::get<1>(c);
        const std::vector<T>& reference = std::get<2>(c);
        matrices.push_back(this->make(ref));
        LocalMatrix<T>& A = *matrices.back();

        p.SetOperator(A);
        p.Build();
        // The preconditioner and its operator move together, and the apply that follows runs
        // without a rebuild, so the moved data alone must reproduce the reference.
        move(this->other(), p, A);
        expect_near(apply(p, A, r, 0), reference, scaled_tol<T>(1e-13));
        move(this->backend(), p, A);
        // Back on the first side, Build runs again without another SetOperator, so the operator
        // set earlier has to survive both moves.
        p.Build();
        expect_near(apply(p, A, r, 0), reference, scaled_tol<T>(1e-13));
    }
}

TYPED_TEST(preconditioners, aichebyshev_approximates_the_inverse)
{
    using T          = typename TypeParam::value_type;
    const Csr<T> ref = toeplitz<T>(12);
    const auto   r   = rhs<T>(12);
    const auto   A   = this->make(ref);

    AIChebyshevOf<T> p;
    p.Set(6, T(2), T(6));
    // The tolerance bounds the truncation of the series, not rounding. For eigenvalues in [2, 6]
    // the coefficients of 1/x shrink by about 0.268 per degree; order 6 keeps terms up to T_7, and
    // the dropped tail is about 2e-5, below 1e-4.
    expect_near(build_and_apply(p, *A, r), exact_solve(ref, r), 1e-4);
}

// The library's order p keeps the terms T_0 .. T_(p+1): the series of degree p + 1.
TYPED_TEST(preconditioners, aichebyshev_of_a_low_order_is_its_chebyshev_series)
{
    using T          = typename TypeParam::value_type;
    const Csr<T> ref = toeplitz<T>(12);
    const auto   r   = rhs<T>(12);
    const auto   A   = this->make(ref);

    for(int order = 1; order <= 3; ++order)
    {
        SCOPED_TRACE("order " + std::to_string(order));
        AIChebyshevOf<T> p;
        p.Set(order, T(2), T(6));
        expect_near(build_and_apply(p, *A, r),
                    chebyshev_series(ref, T(2), T(6), order + 1, r),
                    scaled_tol<T>(1e-13));
    }
}

// The matrix is [0 1; -2 3], whose eigenvalues 1 and 2 are the bounds passed to Set. Scaling it to
// [-1, 1] gives (A - 1.5 I) / 0.5, which has -3 at (0, 0), a position A does not store, so the
// series has to create that entry.
TYPED_TEST(preconditioners, aichebyshev_of_a_matrix_without_a_stored_diagonal_entry)
{
    using T = typename TypeParam::value_type;
    Csr<T>  ref(2);
    ref.add(1, T(1));
    ref.end_row();
    ref.add(0, T(-2));
    ref.add(1, T(3));
    ref.end_row();
    const auto r = rhs<T>(2);
    const auto A = this->make(ref);

    for(int order = 1; order <= 3; ++order)
    {
        SCOPED_TRACE("order " + std::to_string(order));
        AIChebyshevOf<T> p;
        p.Set(order, T(1), T(2));
        expect_near(build_and_apply(p, *A, r),
                    chebyshev_series(ref, T(1), T(2), order + 1, r),
                    scaled_tol<T>(1e-13));
    }
}

TYPED_TEST(preconditioners, aichebyshev_preconditions_gmres_after_a_rebuild_and_moves)
{
    using T                 = typename TypeParam::value_type;
    const bool   is_float   = std::is_same<T, float>::value;
    const double exact_tol  = scaled_tol<T>(1e-13);
    const double gmres_tol  = is_float ? 1e-5 : 1e-9;
    const Csr<T> ref        = toeplitz<T>(12);
    const auto   b          = rhs<T>(12);
    const auto   x          = exact_solve(ref, b);
    const auto   A          = this->make(ref);

    AIChebyshevOf<T> p;
    p.Set(6, T(2), T(6));

    velquin::GMRES<LocalMatrix<T>, LocalVector<T>, T> solver;
    solver.Verbose(0);
    // GMRES stops at a tighter tolerance than the comparison allows: 1e-12 against 1e-9 in double
    // and 1e-6 against 1e-5 in float.
    solver.Init(0, is_float ? 1e-6 : 1e-12, 1e8, 1000);
    solver.SetOperator(*A);
    solver.SetPreconditioner(p);
    // Building the solver also builds p, which gets no SetOperator or Build of its own before it
    // is applied below.
    solver.Build();

    const auto z     = apply(p, *A, b, 0);
    // Both vectors are created from A on each call, so they follow it to its current backend after
    // a move. The zero start keeps one solve from profiting from the result of the last.
    auto       solve = [&] {
        auto rhs_v = make_local_vector(*A, b);
        auto start = make_local_vector(*A, std::vector<T>(12, T(0)));
        solver.Solve(*rhs_v, start.get());
        return values_of(*start);
    };
    expect_near(solve(), x, gmres_tol);

    // Rebuilds the preconditioner directly while the solver still refers to it; both the plain
    // apply and the next solve have to be unaffected.
    p.Build();
    expect_near(apply(p, *A, b, 0), z, exact_tol);
    expect_near(solve(), x, gmres_tol);

    for(Backend to : {Backend::Host, Backend::Accelerator})
    {
        SCOPED_TRACE("moved to the " + backend_name(to));
        // Only the solver and the matrix are passed on, so the solver has to take its
        // preconditioner along for the apply below to work. One of the two targets is the side
        // they are already on.
        move(to, solver, *A);
        expect_near(apply(p, *A, b, 0), z, exact_tol);
        expect_near(solve(), x, gmres_tol);
    }
}
