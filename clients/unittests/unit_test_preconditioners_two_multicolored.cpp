// Multicolored SGS, GS and ILU against the sweeps and factorizations of the
// color ordering; formats, rebuilds and moves.
#include "unit_test_preconditioners_two.hpp"

#include "solvers/krylov/gmres.hpp"

#include <csignal>

TYPED_TEST_SUITE(preconditioners, preconditioners_types, TypedName);

namespace
{
template <typename T> using TGMRES = velquin::GMRES<LocalMatrix<T>, LocalVector<T>, T>;

// Fixes omega at 1.5 so that the sweep fits the two-argument call of permuted_solve. Tests that
// compare with it have to set the same relaxation on the preconditioner.
template <typename T> std::vector<T> ssor_solve(const Csr<T>& P, const std::vector<T>& b)
{
    return ssor(P, T(1.5), b);
}

// The 2-norm of A x - r.
template <typename T>
double residual_norm(const Csr<T>& A, const std::vector<T>& x, const std::vector<T>& r)
{
    const std::vector<T> Ax = dense_apply(dense(A), A.n, x);
    double sum = 0;
    for(int i = 0; i < A.n; ++i)
    {
        // The difference is formed in T and the squares are summed in double, so the accumulation
        // adds little rounding error in the float runs.
        const double d = static_cast<double>(Ax[i] - r[i]);
        sum += d * d;
    }
    return std::sqrt(sum);
}

// Rows 0-3 and rows 4-7 uncoupled among themselves: two colors, identity order.
template <typename T> Csr<T> two_colored(int h = 4)
{
    // h can be at most 4, the length of the two diagonal arrays below.
    const int n = 2 * h;
    std::vector<T> D(n * n, T(0));
    const T top[] = {8, 9, 10, 8};
    const T bottom[] = {9, 8, 9, 8};
    for(int i = 0; i < h; ++i)
    {
        D[i * n + i] = top[i];
        D[(h + i) * n + h + i] = bottom[i];
        D[i * n + h + i] = T(-1);
        // The wrapped column makes the coupling nonsymmetric. Row 0 holds 8, -1 at column 4 and -2
        // at column 5, and row 3 has its -2 at column 4; row 5 has no entry at column 0 in return.
        D[i * n + h + (i + 1) % h] = T(-2);
        D[(h + i) * n + i] = T(-2);
    }
    return from_dense(n, n, D);
}

// A centre row 0 coupled to rows 1-4 in one direction only.
template <typename T> Csr<T> star(bool lower)
{
    Csr<T> S(5, 5);
    S.add(0, T(4));
    if(!lower)
    {
        for(int j = 1; j < 5; ++j)
        {
            S.add(j, T(-1));
        }
    }
    S.end_row();
    // In the lower star each outer row holds -1 at column 0 ahead of its diagonal, which keeps the
    // columns ascending. In the upper star these rows are purely diagonal, and row 0 holds the
    // couplings.
    for(int i = 1; i < 5; ++i)
    {
        if(lower)
        {
            S.add(0, T(-1));
        }
        S.add(i, T(4));
        S.end_row();
    }
    return S;
}

// Keeps the pattern and changes the values by 2v + 1, so 8 becomes 17 and -2 becomes -3. The
// result is not a multiple of A, and colorings of the old matrix stay valid for the new one.
template <typename T> Csr<T> changed_values(const Csr<T>& A)
{
    return transformed(A, [](int, int, T v) { return T(2) * v + T(1); });
}

// The configurations of MultiColoredILU: ILU(p), colored by the pattern of
// A^q, by levels of fill or on the pattern of the (p + 1)-th power.
struct IluCase
{
    int p;
    int q;
    bool level;
    bool set_p_only; // Set(p) alone, which gives q = p + 1 and levels
};

const std::vector<IluCase>& ilu_cases()
{
    // Where set_p_only is true, q and level must equal what Set(p) chooses, because the references
    // read them from here while the library is given p alone. The case {1, 3} colors by a higher
    // power than p + 1.
    static const std::vector<IluCase> cases = {{0, 1, true, true},
                                               {1, 2, true, true},
                                               {1, 3, true, false},
                                               {1, 2, false, false},
                                               {2, 3, true, false}};
    return cases;
}

std::string ilu_case_text(const IluCase& c, bool decomposition)
{
    return "ILU(" + std::to_string(c.p) + ", " + std::to_string(c.q) +
           (c.level ? ", levels)" : ", power pattern)") +
           (decomposition ? ", decomposition" : ", triangular solves");
}

// p configured by c, with or without decomposition.
template <typename T> void set_ilu_case(TMCILU<T>& p, const IluCase& c, bool decomposition)
{
    // Covers both overloads of Set. The configuration comes before Build, which colors and
    // factorizes according to it.
    if(c.set_p_only)
    {
        p.Set(c.p);
    }
    else
    {
        p.Set(c.p, c.q, c.level);
    }
    p.SetDecomposition(decomposition);
}

// p configured by c, with or without decomposition, built on A and applied to r.
template <typename T>
std::vector<T> apply_ilu_case(TMCILU<T>& p, const IluCase& c, bool decomposition,
                              const LocalMatrix<T>& A, const std::vector<T>& r)
{
    set_ilu_case(p, c, decomposition);
    return build_and_apply(p, A, r);
}

// The factor c computes of P, a matrix in its color ordering.
template <typename T> Csr<T> ilu_case_factor(const Csr<T>& P, const IluCase& c)
{
    // P must already be in color ordering, since the fill depends on the order of elimination.
    // With levels, fill is kept up to level p; otherwise the factor is computed on the fixed
    // pattern of P^(p + 1).
    return c.level ? ilu_levels(P, c.p) : ilu_on_pattern(P, power_pattern(P, c.p + 1));
}

template <typename T> struct IluReference
{
    // The preconditioned vector, mapped back to the original row order.
    std::vector<T> z;
    // The factor holds an entry off the diagonal inside a diagonal color
    // block, which the multicolored ILU keeps and solves with.
    bool fills_a_color_block;
};

// c applied to r: the factor of A in the coloring of the pattern of A^q.
template <typename T>
IluReference<T> ilu_reference(Backend b, const Csr<T>& A, const IluCase& c, const std::vector<T>& r)
{
    // Only the coloring uses the pattern of A^q. The factorization below works on the values of A,
    // permuted by that coloring.
    const auto colors = multicoloring(b, pattern_matrix<T>(power_pattern(A, c.q), A.n));
    IluReference<T> ref;
    ref.z = permuted_solve(A, colors.perm, r, [&](const Csr<T>& P, const std::vector<T>& rhs)
                           { return lu_solve(ilu_case_factor(P, c), rhs); });

    std::vector<int> color_of_position;
    for(size_t k = 0; k < colors.sizes.size(); ++k)
    {
        // Repeats each color index once per row of that color: sizes {4, 4} give 0 0 0 0 1 1 1 1.
        color_of_position.insert(color_of_position.end(), colors.sizes[k], static_cast<int>(k));
    }
    // Computes the factor a second time, because permuted_solve returns the solution and not the
    // factor it used.
    const Csr<T> factor = ilu_case_factor(permuted(A, colors.perm), c);
    ref.fills_a_color_block = false;
    for(int i = 0; i < factor.n; ++i)
    {
        for(int k = factor.row_offset[i]; k < factor.row_offset[i + 1]; ++k)
        {
            const int j = factor.col[k];
            // Tests positions and not values, so an entry inside a color block counts even when
            // its value is zero.
            ref.fills_a_color_block |= j != i && color_of_position[i] == color_of_position[j];
        }
    }
    return ref;
}

// The number of colors a built multicolored preconditioner prints.
template <typename P> int printed_colors(const P& p)
{
    const std::string printed = logged([&] { p.Print(); });
    const std::string label = "number of colors = ";
    const size_t at = printed.find(label);
    // The value -1 stands for a missing label. No coloring has that many colors, so the comparison
    // in the caller fails instead of parsing unrelated text. stoi stops at the first character
    // that is not a digit.
    return at == std::string::npos ? -1 : std::stoi(printed.substr(at + label.size()));
}
} // namespace

TYPED_TEST(preconditioners, multicolored_sgs_is_the_sgs_of_the_color_ordering)
{
    using T = typename TypeParam::value_type;
    const Csr<T> ref = nonsymmetric<T>(12);
    const auto r = rhs<T>(ref.n);
    auto A = this->make(ref);
    const auto colors = multicoloring(this->backend(), ref);
    // A single color would mean that no two rows are coupled, and the color ordering would then go
    // untested.
    EXPECT_GT(colors.sizes.size(), 1u);
    // One expected vector serves both modes: sweeping over color blocks and solving with the
    // permuted triangles are the same operation up to rounding.
    const auto expected = permuted_solve(ref, colors.perm, r, sgs_solve<T>);

    for(bool decomposition : {true, false})
    {
        SCOPED_TRACE(decomposition ? "decomposition" : "triangular solves");
        TMCSGS<T> p;
        p.SetDecomposition(decomposition);
        expect_near(build_and_apply(p, *A, r), expected, sgs_tol<T>());
    }

    SCOPED_TRACE("decomposition of a COO operator");
    // The operator is stored as COO here, yet the result has to be that of the CSR operator, as
    // COO holds the same entries.
    auto coo = this->make(ref, Format{COO, 1});
    TMCSGS<T> p;
    p.SetDecomposition(true);
    expect_near(build_and_apply(p, *coo, r), expected, sgs_tol<T>());
}

TYPED_TEST(preconditioners, multicolored_gs_is_the_backward_sweep_of_the_color_ordering)
{
    using T = typename TypeParam::value_type;
    const Csr<T> ref = nonsymmetric<T>(12);
    const auto r = rhs<T>(ref.n);
    auto A = this->make(ref);
    const auto colors = multicoloring(this->backend(), ref);

    TMCGS<T> p;
    // The single sweep runs backward, so the reference solves with D + U of the permuted matrix
    // and not with D + L.
    expect_near(build_and_apply(p, *A, r),
                permuted_solve(ref, colors.perm, r, backward_gauss_seidel<T>), sgs_tol<T>());
}

TYPED_TEST(preconditioners, multicolored_gs_without_decomposition_is_not_implemented)
{
    using T = typename TypeParam::value_type;
    const Csr<T> ref = nonsymmetric<T>(12);
    const auto r = rhs<T>(ref.n);

    // googletest matches the pattern against stderr only, so the child redirects its stdout there
    // before the library prints the fatal error. The expression (.|\n)* lets the message and the
    // file name stand on different lines.
    EXPECT_EXIT(
        {
            death_test_watchdog();
            stdout_to_stderr();
            auto A = this->make(ref);
            TMCGS<T> p;
            p.SetDecomposition(false);
            p.SetOperator(*A);
            p.Build();
            apply<T>(p, *A, r, 0);
        },
        testing::ExitedWithCode(1),
        "Fatal error - the program will be terminated(.|\n)*File: "
        "[^;]*preconditioner_multicolored_gs[.]cpp;");
}

TYPED_TEST(preconditioners, multicolored_relaxation_without_decomposition_is_set_before_the_build)
{
    using T = typename TypeParam::value_type;
    auto A = this->make(nonsymmetric<T>(12));

    TMCSGS<T> p;
    p.SetDecomposition(false);
    p.SetOperator(*A);
    p.Build();
    // Set up and built outside the statement, p leaves SetRelaxation as the only library call
    // under test. Without decomposition the relaxation has to be known when the matrix is built,
    // so a later change ends in the assertion on decomp_.
    EXPECT_EXIT(
        {
            death_test_watchdog();
            std::signal(SIGABRT, exit_on_abort);
            p.SetRelaxation(T(1.5));
        },
        testing::ExitedWithCode(1), "decomp_ == true");
}

TYPED_TEST(preconditioners, multicolored_relaxation_is_ssor)
{
    using T = typename TypeParam::value_type;
    const Csr<T> ref = nonsymmetric<T>(12);
    const auto r = rhs<T>(ref.n);
    auto A = this->make(ref);
    const auto colors = multicoloring(this->backend(), ref);
    // Must stay equal to the constant in ssor_solve, which supplies the SGS references below; the
    // GS reference reads this variable instead.
    const T omega = T(1.5);

    std::vector<std::pair<std::string, std::vector<T>>> sgs;
    for(bool decomposition : {true, false})
    {
        TMCSGS<T> p;
        // Set ahead of Build, the relaxation is accepted in both modes.
        p.SetRelaxation(omega);
        p.SetDecomposition(decomposition);
        p.SetOperator(*A);
        p.Build();
        sgs.emplace_back(decomposition ? "decomposition" : "triangular solves",
                         apply<T>(p, *A, r, 0));
    }
    {
        TMCSGS<T> p;
        p.SetDecomposition(true);
        p.SetOperator(*A);
        p.Build();
        // With decomposition the relaxation may also change after Build, and it has to take effect
        // in the next apply without a rebuild.
        p.SetRelaxation(omega);
        sgs.emplace_back("decomposition, relaxation set after the build", apply<T>(p, *A, r, 0));
    }
    TMCGS<T> gs;
    gs.SetRelaxation(omega);
    gs.SetOperator(*A);
    gs.Build();
    const auto gs_result = apply<T>(gs, *A, r, 0);

    for(const auto& [variant, z] : sgs)
    {
        SCOPED_TRACE(variant);
        expect_near(z, permuted_solve(ref, colors.perm, r, ssor_solve<T>), ssor_tol<T>());
    }
    // Relaxed GS is the backward SOR sweep alone, so its reference differs from the SSOR product
    // used for the SGS variants.
    expect_near(gs_result,
                permuted_solve(ref, colors.perm, r,
                               [&](const Csr<T>& P, const std::vector<T>& b)
                               { return backward_sor(P, omega, b); }),
                ssor_tol<T>());
}

TYPED_TEST(preconditioners, relaxed_multicolored_gauss_seidel_preconditions_gmres)
{
    using T = typename TypeParam::value_type;
    const bool single = std::is_same<T, float>::value;
    const Csr<T> ref = nonsymmetric<T>(12);
    const auto b = rhs<T>(ref.n);
    const auto x = exact_solve(ref, b);
    auto A = this->make(ref);
    const double gmres_tol = single ? 1e-5 : 1e-9;

    TMCSGS<T> sgs;
    TMCGS<T> gs;
    // A pointer to MultiColoredGS converts to one to MultiColoredSGS, so one loop drives both
    // through the SGS interface.
    const std::vector<std::pair<std::string, TMCSGS<T>*>> cases = {{"MultiColoredSGS", &sgs},
                                                                   {"MultiColoredGS", &gs}};
    for(const auto& [name, p] : cases)
    {
        SCOPED_TRACE(name);
        p->SetRelaxation(T(1.5));
        TGMRES<T> solver;
        solver.Verbose(0);
        solver.Init(0, single ? 1e-6 : 1e-12, 1e8, 1000);
        solver.SetOperator(*A);
        solver.SetPreconditioner(*p);
        // The solver sets up the preconditioner attached to it. The relaxation was set before this
        // call, so the first build already uses it.
        solver.Build();

        // Result of the first build. The later applies are compared with it, which shows whether a
        // solve, a rebuild or a move changed the preconditioner.
        const auto z = apply<T>(*p, *A, b, 0);
        auto solve = [&]
        {
            // Created from A on each call, so the vectors are on the backend that A has moved to.
            auto rhs_vec = make_local_vector(*A, b);
            auto result = make_local_vector(*A, std::vector<T>(ref.n, T(0)));
            solver.Solve(*rhs_vec, result.get());
            return values_of(*result);
        };
        expect_near(solve(), x, gmres_tol);
        // Applying the preconditioner repeatedly inside GMRES must leave its stored blocks as they
        // were.
        expect_near(apply<T>(*p, *A, b, 0), z, sgs_tol<T>());

        // The values of A are unchanged, so the numeric rebuild has to reproduce z. A relaxation
        // applied a second time to blocks that are already scaled would show here.
        p->ReBuildNumeric();
        expect_near(apply<T>(*p, *A, b, 0), z, sgs_tol<T>());
        expect_near(solve(), x, gmres_tol);

        for(Backend to : {this->other(), this->backend()})
        {
            SCOPED_TRACE("moved to the " + backend_name(to));
            // p is not passed on its own, so moving the solver has to bring the attached
            // preconditioner along.
            move(to, solver, *A);
            expect_near(apply<T>(*p, *A, b, 0), z, ssor_tol<T>());
            expect_near(solve(), x, gmres_tol);
        }
    }
}

TYPED_TEST(preconditioners, multicolored_ilu_is_the_ilu_of_the_color_ordering)
{
    using T = typename TypeParam::value_type;
    const Csr<T> ref = nonsymmetric<T>(12);
    const auto r = rhs<T>(ref.n);
    auto A = this->make(ref);

    for(const IluCase& c : ilu_cases())
    {
        // The reference depends on the coloring and the fill but not on the decomposition, so both
        // modes are compared with one vector.
        const auto expected = ilu_reference(this->backend(), ref, c, r).z;
        for(bool decomposition : {true, false})
        {
            SCOPED_TRACE(ilu_case_text(c, decomposition));
            TMCILU<T> p;
            expect_near(apply_ilu_case(p, c, decomposition, *A, r), expected, ilu_tol<T>());
        }
    }
}

TYPED_TEST(preconditioners, multicolored_blocks_apply_in_every_format)
{
    using T = typename TypeParam::value_type;
    const Csr<T> ref = nonsymmetric<T>(12);
    const auto r = rhs<T>(ref.n);
    auto A = this->make(ref);
    const auto colors = multicoloring(this->backend(), ref);
    // Set(1) colors by the pattern of A^2, since q is p + 1, so the ILU needs a coloring of its
    // own beside the one for SGS.
    const auto colors2 =
        multicoloring(this->backend(), pattern_matrix<T>(power_pattern(ref, 2), ref.n));
    const auto sgs_expected = permuted_solve(ref, colors.perm, r, sgs_solve<T>);
    const auto ilu_expected = permuted_solve(ref, colors2.perm, r, ilu1_solve<T>);

    // Converts the blocks of the preconditioner to f while the operator stays in its default
    // storage. The expected vectors are therefore shared by the formats.
    auto check = [&](Format f)
    {
        SCOPED_TRACE(format_text(f));
        TMCSGS<T> sgs;
        sgs.SetPrecondMatrixFormat(f.id, f.blockdim);
        expect_near(build_and_apply(sgs, *A, r), sgs_expected, sgs_tol<T>());

        TMCILU<T> ilu;
        ilu.Set(1);
        ilu.SetPrecondMatrixFormat(f.id, f.blockdim);
        expect_near(build_and_apply(ilu, *A, r), ilu_expected, ilu_tol<T>());
    };
    for(const Format& f : formats())
    {
        check(f);
    }
}

// The operator itself in every format: the preconditioners of the matrix it
// stores (padding zeros of a format are entries of its pattern). DIA and
// DENSE hold the entries of their CSR form, so they color, factorize and
// apply as the CSR operator does; a BCSR operator's factor also holds entries
// inside the diagonal color blocks, which both modes apply.
TYPED_TEST(preconditioners, multicolored_preconditioners_of_an_operator_in_every_format)
{
    using T = typename TypeParam::value_type;
    const Csr<T> ref = nonsymmetric<T>(12);
    const auto r = rhs<T>(ref.n);
    // Residual of the ILU(1) of the CSR matrix, the upper bound for the residuals checked further
    // down.
    const double csr_residual = residual_norm(
        ref,
        permuted_solve(ref,
                       multicoloring(this->backend(),
                                     pattern_matrix<T>(power_pattern(ref, 2), ref.n))
                           .perm,
                       r, ilu1_solve<T>),
        r);

    for(const Format& f : formats())
    {
        SCOPED_TRACE(format_text(f));
        auto A = this->make(ref, f);
        // The matrix as the format holds it. BCSR fills whole blocks: with block size 2, one entry
        // at (0, 3) also stores (0, 2), (1, 2) and (1, 3), and these zeros couple rows in the
        // coloring.
        const Csr<T> stored = csr_of(*A);
        const bool block_padded = f.id == velquin::BCSR;
        if(!block_padded)
        {
            // The format holds exactly the CSR operator's entries.
            EXPECT_EQ(stored.row_offset, ref.row_offset);
            EXPECT_EQ(stored.col, ref.col);
        }
        const auto colors = multicoloring(this->backend(), stored);
        const auto colors2 =
            multicoloring(this->backend(), pattern_matrix<T>(power_pattern(stored, 2), ref.n));
        const auto sgs_expected = permuted_solve(stored, colors.perm, r, sgs_solve<T>);
        const auto gs_expected = permuted_solve(stored, colors.perm, r, backward_gauss_seidel<T>);
        const auto ilu_expected = permuted_solve(stored, colors2.perm, r, ilu1_solve<T>);
        // A block format stores zeros for the colour-permuted matrix as well,
        // and its factor starts from that stored pattern, zeros included.
        const auto padded_expected = permuted_solve(
            stored, colors2.perm, r, [&](const Csr<T>& P, const std::vector<T>& b) {
                // The padding depends on the row order, so the permuted matrix is converted to the
                // format again and read back, instead of permuting the zeros of the original one.
                const Csr<T> kept = csr_of(*this->make(P, f));
                // Passing the stored pattern makes the padding zeros count as original entries,
                // from which further fill of level 1 arises.
                return lu_solve(ilu_levels(kept, 1, pattern(kept)), b);
            });
        for(bool decomposition : {true, false})
        {
            SCOPED_TRACE(decomposition ? "decomposition" : "triangular solves");
            {
                SCOPED_TRACE("MultiColoredSGS");
                TMCSGS<T> sgs;
                sgs.SetDecomposition(decomposition);
                expect_near(build_and_apply(sgs, *A, r), sgs_expected, sgs_tol<T>());
                // Rebuilding without new values must end at the same result, so the analysis and
                // permutation of the first build have to remain usable.
                sgs.ReBuildNumeric();
                expect_near(apply<T>(sgs, *A, r, 0), sgs_expected, sgs_tol<T>());
            }
            SCOPED_TRACE("MultiColoredILU");
            TMCILU<T> ilu;
            ilu.Set(1);
            ilu.SetDecomposition(decomposition);
            const std::vector<T> z = build_and_apply(ilu, *A, r);
            // Compares the number of colors as well, which separates a different coloring from a
            // different factorization when the results disagree.
            EXPECT_EQ(printed_colors(ilu), static_cast<int>(colors2.sizes.size()));
            expect_near(z, block_padded ? padded_expected : ilu_expected, ilu_tol<T>());
            if(!decomposition && (block_padded || f.id == velquin::DIA || f.id == velquin::DENSE))
            {
                // A padded factor holds at least the fill of the CSR one and
                // here leaves no larger residual than the CSR operator's.
                EXPECT_LE(residual_norm(ref, z, r), csr_residual * (1 + ilu_tol<T>()));
            }
            ilu.ReBuildNumeric();
            // Compared with the result of the first build and not with the reference, so this
            // checks the rebuild alone.
            expect_near(apply<T>(ilu, *A, r, 0), z, ilu_tol<T>());
        }
        SCOPED_TRACE("MultiColoredGS");
        TMCGS<T> gs;
        expect_near(build_and_apply(gs, *A, r), gs_expected, sgs_tol<T>());
        gs.ReBuildNumeric();
        expect_near(apply<T>(gs, *A, r, 0), gs_expected, sgs_tol<T>());
    }
}

// Every configuration on an operator in every format, with and without color
// blocks: the colors and the factor of the CSR operator where the format
// holds its entries; on BCSR the factor of the stored pattern of the color
// ordered matrix, zeros included, which has entries inside the diagonal
// color blocks that the block sweeps apply as the triangular solves do.
TYPED_TEST(preconditioners, multicolored_ilu_applies_its_factor_on_an_operator_in_every_format)
{
    using T = typename TypeParam::value_type;
    const Csr<T> ref = nonsymmetric<T>(12);
    const auto r = rhs<T>(ref.n);

    for(const Format& f : formats())
    {
        SCOPED_TRACE(format_text(f));
        auto A = this->make(ref, f);
        const bool block_padded = f.id == velquin::BCSR;
        // The matrix whose pattern gets colored: with its padding zeros for BCSR, and plain ref
        // for the formats that keep the CSR entries.
        const Csr<T> colored = block_padded ? csr_of(*A) : ref;
        for(const IluCase& c : ilu_cases())
        {
            const auto colors = multicoloring(
                this->backend(), pattern_matrix<T>(power_pattern(colored, c.q), ref.n));
            auto ilu = [&](const Csr<T>& P, const std::vector<T>& b)
            {
                // Factorizes what the format stores of the permuted matrix. For the other formats
                // kept is P itself, and the pattern passed on is the one of the CSR operator.
                const Csr<T> kept = block_padded ? csr_of(*this->make(P, f)) : P;
                // Levels start from the stored pattern, padding included. The power variant takes
                // the (p + 1)-th power of that same pattern, so p = 1 factorizes on the pattern of
                // the square.
                return c.level ? lu_solve(ilu_levels(kept, c.p, pattern(kept)), b)
                               : lu_solve(ilu_on_pattern(kept, power_pattern(kept, c.p + 1)), b);
            };
            const auto expected = permuted_solve(colored, colors.perm, r, ilu);
            for(bool decomposition : {true, false})
            {
                SCOPED_TRACE(ilu_case_text(c, decomposition));
                TMCILU<T> p;
                expect_near(apply_ilu_case(p, c, decomposition, *A, r), expected, ilu_tol<T>());
                EXPECT_EQ(printed_colors(p), static_cast<int>(colors.sizes.size()));
            }
        }
    }
}

TYPED_TEST(preconditioners, multicolored_preconditioners_rebuild_from_new_values)
{
    using T = typename TypeParam::value_type;
    const Csr<T> ref = nonsymmetric<T>(12);
    const Csr<T> changed = changed_values(ref);
    const auto r = rhs<T>(ref.n);
    // Both colorings come from the old values and still hold after the change, because changed has
    // the pattern of ref.
    const auto colors = multicoloring(this->backend(), ref);
    const auto colors2 =
        multicoloring(this->backend(), pattern_matrix<T>(power_pattern(ref, 2), ref.n));

    {
        SCOPED_TRACE("decomposition");
        auto A = this->make(ref);
        TMCSGS<T> sgs;
        sgs.SetOperator(*A);
        sgs.Build();
        TMCILU<T> ilu;
        ilu.Set(1);
        ilu.SetOperator(*A);
        ilu.Build();

        // Overwrites the values in the matrix that both preconditioners were given as operator.
        // Neither SetOperator nor Build follows, so ReBuildNumeric has to read the new values
        // itself and reuse the coloring.
        copy_values(*A, changed);
        sgs.ReBuildNumeric();
        ilu.ReBuildNumeric();
        expect_near(apply<T>(sgs, *A, r, 0), permuted_solve(changed, colors.perm, r, sgs_solve<T>),
                    sgs_tol<T>());
        expect_near(apply<T>(ilu, *A, r, 0),
                    permuted_solve(changed, colors2.perm, r, ilu1_solve<T>), ilu_tol<T>());

        auto B = this->make(ref);
        // After Clear the object is built on another operator that holds the original values
        // again, so anything kept from the changed matrix would show in the result.
        sgs.Clear();
        expect_near(build_and_apply(sgs, *B, r), permuted_solve(ref, colors.perm, r, sgs_solve<T>),
                    sgs_tol<T>());
    }
    {
        SCOPED_TRACE("relaxed triangular solves");
        auto A = this->make(ref);
        TMCSGS<T> sgs;
        // The relaxation is given before Build and has to be applied again to the new values
        // during the numeric rebuild.
        sgs.SetRelaxation(T(1.5));
        sgs.SetDecomposition(false);
        sgs.SetOperator(*A);
        sgs.Build();
        copy_values(*A, changed);
        sgs.ReBuildNumeric();
        expect_near(apply<T>(sgs, *A, r, 0), permuted_solve(changed, colors.perm, r, ssor_solve<T>),
                    ssor_tol<T>());
    }
    {
        SCOPED_TRACE("ILU(1) triangular solves");
        auto A = this->make(ref);
        TMCILU<T> ilu;
        ilu.Set(1);
        ilu.SetDecomposition(false);
        ilu.SetOperator(*A);
        ilu.Build();
        // In this mode the triangular solves work on a factor of the whole permuted matrix, so the
        // rebuild has to redo the ILU(1) factorization with its fill and not just copy values.
        copy_values(*A, changed);
        ilu.ReBuildNumeric();
        expect_near(apply<T>(ilu, *A, r, 0),
                    permuted_solve(changed, colors2.perm, r, ilu1_solve<T>), ilu_tol<T>());
    }
}

// Uses a matrix whose color ordering is the identity, so the expected vectors come straight from
// the ILU(0) of the unpermuted matrix and the permutation plays no part.
TYPED_TEST(preconditioners, multicolored_ilu_without_decomposition_rebuilds_from_new_values)
{
    using T = typename TypeParam::value_type;
    const Csr<T> ref = two_colored<T>();
    const Csr<T> changed = changed_values(ref);
    const auto r = rhs<T>(ref.n);
    const auto colors = multicoloring(this->backend(), ref);

    const std::vector<int> identity = {0, 1, 2, 3, 4, 5, 6, 7};
    // Assertions and not expectations, because the references below hold only for this ordering
    // and the two colors of four rows.
    ASSERT_EQ(colors.perm, identity);
    ASSERT_EQ(colors.sizes, (std::vector<int>{4, 4}));

    auto A = this->make(ref);
    TMCILU<T> ilu;
    ilu.Set(0);
    ilu.SetDecomposition(false);
    expect_near(build_and_apply(ilu, *A, r), lu_solve(ilu_levels(ref, 0), r), ilu_tol<T>());

    copy_values(*A, changed);
    // With p = 0 the pattern of the factor is that of the matrix, so the rebuild changes its
    // values only.
    ilu.ReBuildNumeric();
    expect_near(apply<T>(ilu, *A, r, 0), lu_solve(ilu_levels(changed, 0), r), ilu_tol<T>());
}

// A move releases the analyses of the diagonal color blocks kept for
// triangular solves and makes them again on the side moved to, also when that
// is the side the preconditioner is on.
TYPED_TEST(preconditioners, multicolored_preconditioners_move_to_the_other_backend)
{
    using T = typename TypeParam::value_type;
    const Csr<T> ref = nonsymmetric<T>(12);
    const auto r = rhs<T>(ref.n);
    auto A = this->make(ref);
    const auto colors = multicoloring(this->backend(), ref);

    const auto sgs_expected = permuted_solve(ref, colors.perm, r, sgs_solve<T>);
    const auto gs_expected = permuted_solve(ref, colors.perm, r, backward_gauss_seidel<T>);

    // Set(1) colors by the pattern of A^2 and keeps no diagonal block; colored
    // by a lower power of A, the fill lands inside the color blocks.
    struct IluMove
    {
        IluCase c;
        // The value fills_a_color_block is expected to have for this configuration; the loop below
        // checks it against the reference factor.
        bool keeps_blocks;
    };
    const std::vector<IluMove> ilu_moves = {{{1, 2, true, true}, false},
                                            {{1, 1, true, false}, true},
                                            {{1, 1, false, false}, true},
                                            {{2, 2, true, false}, true}};
    std::vector<std::vector<T>> ilu_expected;
    for(const IluMove& m : ilu_moves)
    {
        const IluReference<T> expected = ilu_reference(this->backend(), ref, m.c, r);
        // Guards the choice of cases: if the matrix or the coloring changed, the cases meant to
        // keep diagonal blocks might no longer have any, and the moves would test less than
        // intended.
        EXPECT_EQ(expected.fills_a_color_block, m.keeps_blocks) << ilu_case_text(m.c, true);
        ilu_expected.push_back(expected.z);
    }

    TMCSGS<T> sgs;
    sgs.SetOperator(*A);
    sgs.Build();
    TMCGS<T> gs;
    gs.SetOperator(*A);
    gs.Build();
    // Held by pointer, so each built preconditioner stays at its address while the vector grows.
    std::vector<std::unique_ptr<TMCILU<T>>> ilus;
    std::vector<std::vector<T>> ilu_built;
    for(size_t k = 0; k < ilu_moves.size(); ++k)
    {
        SCOPED_TRACE(ilu_case_text(ilu_moves[k].c, true));
        ilus.push_back(std::make_unique<TMCILU<T>>());
        // Keeps the result of the library itself from before the moves, for the exact comparison
        // after each of them.
        ilu_built.push_back(apply_ilu_case(*ilus.back(), ilu_moves[k].c, true, *A, r));
        expect_near(ilu_built.back(), ilu_expected[k], ilu_tol<T>());
    }

    // The order matters: first a move to the side they are on, then across, then back, each
    // starting from the state the last one left.
    const std::vector<std::pair<std::string, Backend>> moves = {
        {"moved to the " + backend_name(this->backend()) + ", where it is", this->backend()},
        {"moved to the " + backend_name(this->other()), this->other()},
        {"moved back to the " + backend_name(this->backend()), this->backend()}};
    for(const auto& [step, to] : moves)
    {
        SCOPED_TRACE(step);
        // Each call takes A along as well. It already sits on the target side after the first one,
        // so the later calls mainly move their preconditioner.
        move(to, sgs, *A);
        move(to, gs, *A);
        expect_near(apply<T>(sgs, *A, r, 0), sgs_expected, sgs_tol<T>());
        expect_near(apply<T>(gs, *A, r, 0), gs_expected, sgs_tol<T>());
        for(size_t k = 0; k < ilus.size(); ++k)
        {
            SCOPED_TRACE(ilu_case_text(ilu_moves[k].c, true));
            move(to, *ilus[k], *A);
            // Compares exactly, without a tolerance: a move may neither recompute nor alter the
            // stored factor, and the apply has to give the same bits on either side.
            EXPECT_EQ(apply<T>(*ilus[k], *A, r, 0), ilu_built[k]);
        }
    }

    auto moved_triangular_solves = [&](Backend to)
    {
        SCOPED_TRACE("triangular solves, moved to the " + backend_name(to));
        // Each group runs in a child process with an operator of its own, so a crash during the
        // move fails this check only and leaves the objects above untouched.
        expect_in_child(
            [&]
            {
                auto M = this->make(ref);
                TMCSGS<T> sgs_solves;
                sgs_solves.SetDecomposition(false);
                sgs_solves.SetOperator(*M);
                sgs_solves.Build();
                move(to, sgs_solves, *M);
                expect_near(apply<T>(sgs_solves, *M, r, 0), sgs_expected, sgs_tol<T>());
            },
            0);
        expect_in_child(
            [&]
            {
                for(size_t k = 0; k < ilu_moves.size(); ++k)
                {
                    SCOPED_TRACE(ilu_case_text(ilu_moves[k].c, false));
                    auto M = this->make(ref);
                    TMCILU<T> ilu_solves;
                    set_ilu_case(ilu_solves, ilu_moves[k].c, false);
                    ilu_solves.SetOperator(*M);
                    ilu_solves.Build();
                    // The move comes directly after Build, with no apply in between, so the
                    // triangular solves are used for the first time on the target side.
                    move(to, ilu_solves, *M);
                    expect_near(apply<T>(ilu_solves, *M, r, 0), ilu_expected[k], ilu_tol<T>());
                }
            },
            0);
    };
    // The move to the current side is tested as well, since the analyses are released and made
    // again in that case too.
    moved_triangular_solves(this->backend());
    moved_triangular_solves(this->other());
}

// The centre row has one color and the four outer rows the other. The couplings run in one
// direction only, so one of the two off-diagonal color blocks holds four entries and the other
// none, and the sweeps have to pass over the empty one.
TYPED_TEST(preconditioners, multicolored_gauss_seidel_skips_an_empty_color_block)
{
    using T = typename TypeParam::value_type;
    for(bool lower : {true, false})
    {
        SCOPED_TRACE(lower ? "lower triangular star" : "upper triangular star");
        const Csr<T> ref = star<T>(lower);
        const auto r = rhs<T>(ref.n);
        const auto colors = multicoloring(this->backend(), ref);
        // The coloring has to separate the centre from the outer rows even though only one
        // triangle stores the coupling.
        EXPECT_EQ(colors.sizes.size(), 2u);

        auto A = this->make(ref);
        TMCSGS<T> sgs;
        expect_near(build_and_apply(sgs, *A, r), permuted_solve(ref, colors.perm, r, sgs_solve<T>),
                    sgs_tol<T>());

        TMCGS<T> gs;
        expect_near(build_and_apply(gs, *A, r),
                    permuted_solve(ref, colors.perm, r, backward_gauss_seidel<T>), sgs_tol<T>());
    }
}

// A zero diagonal entry, stored or missing, counts as one in every Gauss-Seidel
// preconditioner, as in Jacobi's inverse diagonal: the preconditioner stays
// regular and equals the sweeps of the matrix with a one there.
TYPED_TEST(preconditioners, gauss_seidel_preconditioners_take_a_zero_diagonal_entry_as_one)
{
    using T = typename TypeParam::value_type;
    using M = LocalMatrix<T>;
    using V = LocalVector<T>;
    const int k = 5;
    const Csr<T> ref = nonsymmetric<T>(12);
    const auto r = rhs<T>(ref.n);
    // The matrix the references sweep over: ref with a one at (5, 5). The library is only given
    // the variants with the zero.
    const Csr<T> one =
        transformed(ref, [&](int i, int j, T v) { return i == k && j == k ? T(1) : v; });
    // The two variants differ in pattern: one stores a zero at (5, 5), the other has no entry
    // there, so the one must be put in place even where the matrix has no room for it.
    const std::vector<std::pair<std::string, Csr<T>>> zeros = {
        {"stored zero", transformed(ref, [&](int i, int j, T v) { return i == k && j == k ? T(0) : v; })},
        {"missing entry", filtered(ref, [&](int i, int j, T) { return !(i == k && j == k); })}};

    for(const auto& [name, zero] : zeros)
    {
        SCOPED_TRACE(name);
        auto A = this->make(zero);
        // The coloring is taken from the matrix the library is given, while the sweeps use one.
        // Both have the same off-diagonal entries, which are what couples the rows.
        const auto colors = multicoloring(this->backend(), zero);
        {
            GS<M, V, T> p;
            expect_near(build_and_apply(p, *A, r), gauss_seidel(one, r), sgs_tol<T>());
        }
        {
            SGS<M, V, T> p;
            expect_near(build_and_apply(p, *A, r), symmetric_gauss_seidel(one, r), sgs_tol<T>());
            auto B = this->make(ref);
            SGS<M, V, T> reset;
            reset.SetOperator(*B);
            reset.Build();
            // Replaces the operator of a preconditioner built on the regular matrix and calls no
            // Build, so ResetOperator has to treat the zero diagonal entry in the same way.
            reset.ResetOperator(*A);
            expect_near(apply<T>(reset, *A, r, 0), symmetric_gauss_seidel(one, r), sgs_tol<T>());
        }
        for(bool decomposition : {true, false})
        {
            SCOPED_TRACE(decomposition ? "decomposition" : "triangular solves");
            TMCSGS<T> p;
            p.SetDecomposition(decomposition);
            expect_near(build_and_apply(p, *A, r),
                        permuted_solve(one, colors.perm, r, sgs_solve<T>), sgs_tol<T>());
            // A numeric rebuild reads the operator again, zero included, so the replacement by one
            // has to be repeated there.
            p.ReBuildNumeric();
            expect_near(apply<T>(p, *A, r, 0), permuted_solve(one, colors.perm, r, sgs_solve<T>),
                        sgs_tol<T>());
        }
        TMCGS<T> gs;
        // The backward sweep divides by the same diagonal, so it needs the replacement as well;
        // only the decomposition mode is run for GS.
        expect_near(build_and_apply(gs, *A, r),
                    permuted_solve(one, colors.perm, r, backward_gauss_seidel<T>), sgs_tol<T>());
    }
}
