// Preconditioners applied once and compared with dense references: the point
// and sweep preconditioners, ResetOperator, and the incomplete LU and
// Cholesky families.
#include "unit_test_preconditioners.hpp"

// Checks preconditioners against references computed from small dense copies of the same matrix. A
// typical test makes a Csr reference, builds a LocalMatrix from it on the fixture's backend, then
// sets the operator, builds and applies the preconditioner, and compares the result with the
// reference's answer to the same right-hand side. Comparisons with a reference allow a tolerance,
// while comparisons between two runs of the same preconditioner are often exact. Several tests
// also assert that two references differ, so that a pass means something. The second suite, which
// adds complex values, runs GS and SGS with an operator that is either a caller's or lent, and
// follows what happens when that operator is changed, moved, converted or replaced.
TYPED_TEST_SUITE(preconditioners, preconditioners_types, TypedName);

TYPED_TEST(preconditioners, jacobi_scales_by_the_inverse_diagonal)
{
    using T              = typename TypeParam::value_type;
    const double   tol   = scaled_tol<T>(1e-15);
    const Csr<T>   ref   = nonsymmetric<T>(10);
    const auto     r     = rhs<T>(ref.n);
    const auto     A     = this->make(ref);
    const auto     expect = jacobi(ref, r);

    // The expected values are r_i / a_ii, where the fixture's diagonal cycles through 8, 9 and 10,
    // so a diagonal entry taken from the wrong row usually shows.
    Jacobi<LocalMatrix<T>, LocalVector<T>, T> p;
    expect_near(build_and_apply(p, *A, r), expect, tol);

    // Input and output are the same vector here, so the scaling must not depend on the output
    // being separate storage.
    auto in = make_local_vector(*A, r);
    p.Solve(*in, in.get());
    expect_near(values_of(*in), expect, tol);

    // The output starts at 7 instead of 0, so an entry that SolveZeroSol leaves unwritten or adds
    // to is noticed.
    auto out = make_local_vector(*A, std::vector<T>(ref.n, T(7)));
    {
        // The input is destroyed at the end of this block, before the output is read: the result
        // has to be complete in out and must not refer back to the input.
        auto temporary = make_local_vector(*A, r);
        p.SolveZeroSol(*temporary, out.get());
    }
    expect_near(values_of(*out), expect, tol);
}

TYPED_TEST(preconditioners, jacobi_of_a_matrix_without_entries_is_the_identity)
{
    using T            = typename TypeParam::value_type;
    const Csr<T> empty(6, 6);
    const auto   r = rhs<T>(empty.n);

    auto A = std::make_unique<LocalMatrix<T>>();
    // Zero entries in a 6 x 6 matrix: every row lacks a diagonal entry, which is a different case
    // from the stored zero tested further down.
    A->AllocateCSR("empty", 0, 6, 6);
    if(this->backend() == Backend::Accelerator)
    {
        A->MoveToAccelerator();
    }

    Jacobi<LocalMatrix<T>, LocalVector<T>, T> p;
    // With tolerance 0 the result must be r itself, not merely close to it.
    expect_near(build_and_apply(p, *A, r), r, 0.0);

    auto in = make_local_vector(*A, r);
    p.Solve(*in, in.get());
    expect_near(values_of(*in), r, 0.0);
}

// A stored zero on the diagonal counts as 1 whatever the operator's format:
// the host copy the diagonal is taken from keeps its position.
TYPED_TEST(preconditioners, jacobi_of_a_zero_diagonal_entry_in_every_format)
{
    using T          = typename TypeParam::value_type;
    // Entry (4, 4), which is 8 + 4 % 3 = 9 in the fixture, becomes a zero while the other entries
    // keep their values.
    const Csr<T> ref = transformed(nonsymmetric<T>(10),
                                   [](int i, int j, T v) { return i == 4 && j == 4 ? T(0) : v; });
    const auto   r   = rhs<T>(ref.n);

    // r_i / a_ii from the dense matrix, r_i itself where a_ii is 0
    const std::vector<T> d = diagonal(dense(ref), ref.n);
    // Starts as r, and each entry is then settled by its own diagonal value. The jacobi reference
    // cannot serve here, since it inverts the whole diagonal and would divide by the zero in row
    // 4.
    std::vector<T>       scaled(r);
    for(int i = 0; i < ref.n; ++i)
    {
        scaled[i] = d[i] == T(0) ? r[i] : r[i] / d[i];
    }

    const auto csr = this->make(ref);
    Jacobi<LocalMatrix<T>, LocalVector<T>, T> on_csr;
    // The CSR result is checked against the dense values first and then becomes the yardstick for
    // the other formats.
    const std::vector<T> expected = build_and_apply(on_csr, *csr, r);
    expect_near(expected, scaled, scaled_tol<T>(1e-15));
    // Exact, because dividing r[4] by a diagonal of 1 involves no rounding.
    EXPECT_EQ(expected[4], r[4]);

    for(const Format& f : formats())
    {
        SCOPED_TRACE(format_text(f));
        const auto A = this->make(ref, f);
        Jacobi<LocalMatrix<T>, LocalVector<T>, T> p;
        std::vector<T> result;
        logged([&] { result = build_and_apply(p, *A, r); });
        // Equality without a tolerance: the format may change how the diagonal is found, but not a
        // single bit of the result.
        EXPECT_EQ(result, expected);
    }
}

TYPED_TEST(preconditioners, gs_is_the_forward_gauss_seidel_sweep)
{
    using T          = typename TypeParam::value_type;
    const Csr<T> ref = nonsymmetric<T>(10);
    const auto   r   = rhs<T>(ref.n);
    const auto   A   = this->make(ref);

    // One forward sweep from zero solves (D + L) x = r. In the fixture this begins with x_0 = r_0
    // / 8 and x_1 = (r_1 + 2 x_0) / 9; entries right of the diagonal play no part.
    GS<LocalMatrix<T>, LocalVector<T>, T> p;
    expect_near(build_and_apply(p, *A, r), gauss_seidel(ref, r), scaled_tol<T>(1e-14));
}

TYPED_TEST(preconditioners, sgs_is_the_symmetric_gauss_seidel_sweep)
{
    using T            = typename TypeParam::value_type;
    const double tol   = scaled_tol<T>(1e-14);
    const Csr<T> ref   = nonsymmetric<T>(10);
    const auto   r     = rhs<T>(ref.n);
    const auto   A     = this->make(ref);
    // The reference is (D + U)^-1 D (D + L)^-1 r: a forward solve, a scaling by the diagonal, then
    // a backward solve.
    const auto   sweep = symmetric_gauss_seidel(ref, r);

    SGS<LocalMatrix<T>, LocalVector<T>, T> p;
    expect_near(build_and_apply(p, *A, r), sweep, tol);

    // No Build follows this call, so ResetOperator alone must leave the preconditioner ready to
    // solve, even when it is given the operator it already has.
    p.ResetOperator(*A);
    expect_near(apply(p, *A, r, 0.0), sweep, tol);

    // Build is called on a preconditioner that is already built; the second build must replace the
    // first without changing the answer.
    p.Build();
    const auto built = apply(p, *A, r, 0.0);
    // After the move the solve runs on the other backend with no rebuild, so what Build produced
    // has to travel with the preconditioner. apply makes its vectors from A and therefore follows
    // the matrix to its new side.
    move(this->other(), p, *A);
    const auto moved = apply(p, *A, r, 0.0);

    expect_near(moved, built, tol);
    expect_near(built, sweep, tol);
    expect_near(moved, sweep, tol);
}

namespace
{
// A point preconditioner seen through its solver base, with its reference.
template <typename T>
struct ResetCase
{
    // The pointer p does not own its preconditioner, which has to outlive the case. The reference
    // is a plain function pointer, so the cases name an explicit instance such as &jacobi<T>.
    std::string name;
    Solver<T>*  p;
    std::vector<T> (*reference)(const Csr<T>&, const std::vector<T>&);
};

template <typename T>
Csr<T> doubled_plus_one(const Csr<T>& ref)
{
    // Not a pure scaling: 8 becomes 17 and -2 becomes -3, so the ratios between entries change
    // too. Old values kept in one part of a preconditioner cannot cancel against new ones in
    // another.
    return transformed(ref, [](int, int, T v) { return (v + v) + T(1); });
}
} // namespace

TYPED_TEST(preconditioners, reset_operator_rebuilds_from_the_new_values)
{
    using T              = typename TypeParam::value_type;
    const Csr<T> ref     = nonsymmetric<T>(10);
    const Csr<T> changed = doubled_plus_one(ref);
    const auto   r       = rhs<T>(ref.n);

    Jacobi<LocalMatrix<T>, LocalVector<T>, T> jacobi_p;
    GS<LocalMatrix<T>, LocalVector<T>, T>     gs_p;
    SGS<LocalMatrix<T>, LocalVector<T>, T>    sgs_p;
    const std::vector<ResetCase<T>>           cases = {{"Jacobi", &jacobi_p, &jacobi<T>},
                                             {"GS", &gs_p, &gauss_seidel<T>},
                                             {"SGS", &sgs_p, &symmetric_gauss_seidel<T>}};

    // Holds each matrix beyond its own iteration, because the preconditioner declared above still
    // has it as its operator. Growing the vector moves the pointers but not the matrices, so the
    // reference A stays valid.
    std::vector<std::unique_ptr<LocalMatrix<T>>> matrices;
    for(const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        matrices.push_back(this->make(ref));
        LocalMatrix<T>& A = *matrices.back();
        c.p->SetOperator(A);
        c.p->Build();
        // The matrix object and its pattern stay the same and just the values change, so
        // ResetOperator cannot tell from the address that there is anything new to take.
        copy_values(A, changed);
        c.p->ResetOperator(A);
        // Applied directly after ResetOperator, without a Build; the reference uses the changed
        // values.
        expect_near(apply(*c.p, A, r, 0), c.reference(changed, r), scaled_tol<T>(1e-14));
    }
}

TYPED_TEST(preconditioners, reset_operator_switches_to_another_matrix)
{
    using T              = typename TypeParam::value_type;
    const Csr<T> ref     = nonsymmetric<T>(10);
    const Csr<T> changed = doubled_plus_one(ref);
    // Two rows more than the others, so a switch to it also changes the size of whatever the
    // preconditioner stores per row.
    const Csr<T> larger  = nonsymmetric<T>(12);
    const auto   r       = rhs<T>(ref.n);
    const auto   r_large = rhs<T>(larger.n);
    const auto   A       = this->make(ref);
    const auto   B       = this->make(changed);
    const auto   C       = this->make(larger);

    ILU<LocalMatrix<T>, LocalVector<T>, T> ilu;
    ilu.SetOperator(*A);
    ilu.Build();
    // The ILU gets an explicit Build after the reset, whereas the point and sweep preconditioners
    // below are applied straight after ResetOperator.
    ilu.ResetOperator(*B);
    ilu.Build();
    expect_near(
        apply(ilu, *B, r, 0), lu_solve(ilu_levels(changed, 0), r), scaled_tol<T>(1e-13));

    Jacobi<LocalMatrix<T>, LocalVector<T>, T> jacobi_p;
    GS<LocalMatrix<T>, LocalVector<T>, T>     gs_p;
    SGS<LocalMatrix<T>, LocalVector<T>, T>    sgs_p;
    const std::vector<ResetCase<T>>           cases = {{"Jacobi", &jacobi_p, &jacobi<T>},
                                             {"GS", &gs_p, &gauss_seidel<T>},
                                             {"SGS", &sgs_p, &symmetric_gauss_seidel<T>}};
    for(const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.p->SetOperator(*A);
        c.p->Build();
        c.p->ResetOperator(*B);
        expect_near(apply(*c.p, *B, r, 0), c.reference(changed, r), scaled_tol<T>(1e-14));
        // The same object now goes from 10 rows to 12. Storage left at the old size would be too
        // short for r_large.
        c.p->ResetOperator(*C);
        expect_near(
            apply(*c.p, *C, r_large, 0), c.reference(larger, r_large), scaled_tol<T>(1e-14));
    }
}

TYPED_TEST(preconditioners, ilu0_of_a_tridiagonal_matrix_solves_exactly)
{
    using T          = typename TypeParam::value_type;
    const Csr<T> ref = Tridiagonal<T>(12);
    const auto   r   = rhs<T>(ref.n);
    const auto   A   = this->make(ref);

    // Eliminating a tridiagonal matrix creates no fill, so ILU(0) drops nothing and equals the
    // complete LU. The dense solve can therefore act as the reference.
    ILU<LocalMatrix<T>, LocalVector<T>, T> p;
    expect_near(build_and_apply(p, *A, r), exact_solve(ref, r), scaled_tol<T>(1e-13));
}

TYPED_TEST(preconditioners, ilup_keeps_the_fill_up_to_level_p)
{
    using T          = typename TypeParam::value_type;
    const Csr<T> ref = nonsymmetric<T>(12);
    const auto   r   = rhs<T>(ref.n);
    const auto   A   = this->make(ref);

    // Guards the loop below: if level-2 fill and the pattern of A^3 led to the same solution on
    // this matrix, a flag that had no effect would pass unnoticed.
    EXPECT_GT(max_difference(lu_solve(ilu_levels(ref, 2), r),
                             lu_solve(ilu_on_pattern(ref, power_pattern(ref, 3)), r)),
              1e-6);

    for(int p = 0; p <= 3; ++p)
    {
        for(bool level : {true, false})
        {
            SCOPED_TRACE("p = " + std::to_string(p) + (level ? ", levels" : ", power pattern"));
            ILU<LocalMatrix<T>, LocalVector<T>, T> ilu;
            // With level set, fill is kept by its level, where an entry created through pivot k
            // gets lev_ik + lev_kj + 1. Otherwise the factors are confined to a fixed pattern,
            // that of a power of A.
            ilu.Set(p, level);
            ilu.SetOperator(*A);
            ilu.Build();
            // The power is p + 1, so p = 0 means the pattern of A itself and both modes come down
            // to ILU(0); they can part from p = 1 on.
            const Csr<T> factors
                = level ? ilu_levels(ref, p) : ilu_on_pattern(ref, power_pattern(ref, p + 1));
            expect_near(apply(ilu, *A, r, 0), lu_solve(factors, r), tol<T>());
        }
    }
}

TYPED_TEST(preconditioners, itilu0_converges_to_the_ilu0)
{
    using T          = typename TypeParam::value_type;
    const Csr<T> ref = nonsymmetric<T>(12);
    const auto   r   = rhs<T>(ref.n);
    const auto   A   = this->make(ref);

    // The values are cast to the enumeration directly; 2 is not among those run.
    for(unsigned int alg : {0u, 1u, 3u, 4u})
    {
        SCOPED_TRACE("algorithm " + std::to_string(alg));
        ItILU0<LocalMatrix<T>, LocalVector<T>, T> p;
        p.SetAlgorithm(static_cast<velquin::ItILU0Algorithm>(alg));
        p.SetMaxIter(200);
        p.SetTolerance(1e-14);
        p.SetOptions(6);
        // The factors are approached by iteration, so the bound is looser than for the direct ILU
        // tests: 1e-5 on float and 1e-10 on double.
        expect_near(build_and_apply(p, *A, r),
                    lu_solve(ilu_levels(ref, 0), r),
                    std::is_same<T, float>::value ? 1e-5 : 1e-10);
    }
}

TYPED_TEST(preconditioners, itilu0_reports_its_convergence_history)
{
    using T          = typename TypeParam::value_type;
    const Csr<T> ref = nonsymmetric<T>(12);
    const auto   A   = this->make(ref);

    ItILU0<LocalMatrix<T>, LocalVector<T>, T> p;
    p.SetAlgorithm(velquin::SyncSplit);
    p.SetMaxIter(100);
    p.SetTolerance(1e-14);
    p.SetOptions(26);
    p.SetOperator(*A);
    p.Build();

    // Starts at a value no run can report, so a call that leaves the count unwritten fails in both
    // branches.
    int           niter   = -1;
    const double* history = p.GetConvergenceHistory(&niter);
    ASSERT_NE(history, nullptr);
    if(this->backend() == Backend::Host)
    {
        // The host reports no iterations, yet the history pointer must still be non-null, as
        // asserted above for both backends.
        EXPECT_EQ(niter, 0);
    }
    else
    {
        // These are assertions that stop the test, because niter is used as an index into history
        // just below.
        ASSERT_GE(niter, 1);
        ASSERT_LE(niter, 100);
        EXPECT_GT(history[niter], 0.0);
        // Reads the stretch from index niter to 2 * niter - 1 and asks that its last value not
        // exceed its first: for niter = 5, history[9] against history[5]. With niter = 1 both are
        // history[1] and the check holds trivially. The array must hold at least 2 * niter values.
        EXPECT_LE(history[2 * niter - 1], history[niter]);
    }
}

TYPED_TEST(preconditioners, ilut_without_dropping_is_the_complete_lu)
{
    using T          = typename TypeParam::value_type;
    const Csr<T> ref = nonsymmetric<T>(12);
    const auto   r   = rhs<T>(ref.n);
    const auto   A   = this->make(ref);

    ILUT<LocalMatrix<T>, LocalVector<T>, T> full;
    // A threshold of 0 drops no entry for its size, and a limit of n entries cannot cut a row of n
    // columns, so the factors are the complete LU.
    full.Set(0, ref.n);
    expect_near(build_and_apply(full, *A, r), exact_solve(ref, r), tol<T>());

    ILUT<LocalMatrix<T>, LocalVector<T>, T> threshold_only;
    // The form without a row limit must not bring in a limit that cuts fill on this matrix, or the
    // solve would no longer be exact.
    threshold_only.Set(0);
    expect_near(build_and_apply(threshold_only, *A, r), exact_solve(ref, r), tol<T>());
}

TYPED_TEST(preconditioners, ilut_with_a_large_threshold_keeps_the_diagonal)
{
    using T          = typename TypeParam::value_type;
    const Csr<T> ref = nonsymmetric<T>(12);
    const auto   r   = rhs<T>(ref.n);
    const auto   A   = this->make(ref);

    ILUT<LocalMatrix<T>, LocalVector<T>, T> p;
    // The threshold is far above the fixture's entries, which have magnitude 10 at most.
    // Everything off the diagonal is dropped while the diagonal must survive, leaving r_i / a_ii.
    p.Set(1e6, ref.n);
    expect_near(build_and_apply(p, *A, r), jacobi(ref, r), scaled_tol<T>(1e-14));
}

TYPED_TEST(preconditioners, ic_is_the_incomplete_cholesky_solve)
{
    using T = typename TypeParam::value_type;
    const std::vector<std::pair<std::string, Csr<T>>> cases
        = {{"tridiagonal", Tridiagonal<T>(12)}, {"general", spd<T>(12)}};
    for(const auto& c : cases)
    {
        SCOPED_TRACE(c.first);
        const Csr<T>& ref = c.second;
        const auto    r   = rhs<T>(ref.n);
        const auto    A   = this->make(ref);

        IC<LocalMatrix<T>, LocalVector<T>, T> p;
        expect_near(build_and_apply(p, *A, r), cholesky_solve(ic0(ref), ref.n, r), tol<T>());
    }

    const Csr<T> tridiagonal = Tridiagonal<T>(12);
    // Checks the reference itself and involves no preconditioner: without fill, IC(0) is the full
    // Cholesky factor, so its solve must agree with Gaussian elimination.
    EXPECT_LT(max_difference(cholesky_solve(ic0(tridiagonal), 12, rhs<T>(12)),
                             exact_solve(tridiagonal, rhs<T>(12))),
              tol<T>());
}

// ---------------------------------------------------------------------------
// GS and SGS sweep the operator as it was at Build, with its zero diagonal
// entries taken as one: with their own copy of a caller's operator, or with an
// operator lent by its owner (as an AMG lends its coarse levels) where it needs
// no change.

namespace
{
// A separate fixture class, so the operator tests can have a type list of their own that includes
// complex values, while make, backend and other come from the base.
template <typename P>
class gauss_seidel_operator : public preconditioners<P>
{
};

using gauss_seidel_operator_types
    = testing::Types<VQ_HA(float), VQ_HA(double), VQ_HA(std::complex<double>)>;

// Real types ignore the imaginary part. Together with the complex overload below, which is more
// specialised and wins for std::complex, this lets one lambda fill real and complex fixtures
// alike.
template <typename T>
T plus_imaginary(T v, double)
{
    return v;
}

template <typename R>
std::complex<R> plus_imaginary(std::complex<R> v, double im)
{
    return v + std::complex<R>(R(0), R(im));
}

// Sorted A with the entries left of the diagonal of every row in reverse
// order, and those right of it: unsorted rows, the diagonal still after the
// lower entries as the triangular solves need.
template <typename T>
Csr<T> reversed_rows(Csr<T> A)
{
    // Works on rows with ascending columns. For example, row 8 of the 11-row fixture holds columns
    // 0, 7, 8, 9 and becomes 7, 0, 8, 9.
    for(int i = 0; i < A.n; ++i)
    {
        const auto begin = A.row_offset[i];
        const auto end   = A.row_offset[i + 1];
        auto       diag  = begin;
        // Stops at the first column that is not left of the diagonal, or at the end of the row if
        // there is none.
        while(diag < end && A.col[diag] < i)
        {
            ++diag;
        }
        // Steps over the diagonal entry only when it is stored. Otherwise the right-hand part
        // begins at diag itself, and skipping one would leave an entry out of the reversal.
        const auto upper = (diag < end && A.col[diag] == i) ? diag + 1 : diag;
        // Columns and values are reversed over identical ranges, which keeps each value with its
        // column; the matrix is the same and only the storage order differs.
        std::reverse(A.col.begin() + begin, A.col.begin() + diag);
        std::reverse(A.val.begin() + begin, A.val.begin() + diag);
        std::reverse(A.col.begin() + upper, A.col.begin() + end);
        std::reverse(A.val.begin() + upper, A.val.begin() + end);
    }
    return A;
}

// nonsymmetric with imaginary parts off the diagonal for the complex types.
template <typename T>
Csr<T> gauss_seidel_fixture(int n)
{
    return transformed(nonsymmetric<T>(n), [](int i, int j, T v) {
        // The added part is -0.25, 0 or 0.25 depending on position: entry (0, 1) gets 0.25, (1, 0)
        // gets 0 and (0, 3) gets -0.25. The diagonal stays real.
        return i == j ? v : plus_imaginary(v, 0.25 * ((i + 2 * j) % 3) - 0.25);
    });
}

// The kit's sweep of A with its zero diagonal entries as one: GS, or SGS when
// symmetric.
template <typename T>
std::vector<T> unit_sweep(const Csr<T>& A, const std::vector<T>& r, bool symmetric)
{
    // The references divide by the diagonal, so its zeros have to be replaced before either sweep.
    // Zeros stored elsewhere are left as they are.
    const Csr<T> one
        = transformed(A, [](int i, int j, T v) { return i == j && v == T(0) ? T(1) : v; });
    return symmetric ? symmetric_gauss_seidel(one, r) : gauss_seidel(one, r);
}

template <typename T>
double sweep_tol()
{
    return scaled_tol<T>(1e-13);
}

// Sets p's operator A; lent: lent to p, as an AMG lends a coarse operator to
// the smoother it has just given it.
template <typename T>
struct OperatorLender : velquin::Solver<LocalMatrix<T>, LocalVector<T>, T>
{
    static void set(Solver<T>& p, const LocalMatrix<T>& A, bool lent)
    {
        // The operator is set first and lent afterwards; lending ends when another operator is
        // given, so the reverse order would not leave p with a lent one.
        p.SetOperator(A);
        if(lent)
        {
            OperatorLender::LendOperatorTo_(&p);
        }
    }
};

// p set to A (lent or not), built, then applied once to r from zero.
template <typename T>
std::vector<T> build_and_apply(Solver<T>& p, const LocalMatrix<T>& A, const std::vector<T>& r, bool lent)
{
    // Unlike the three-argument form, which always passes a caller's operator, this one lets the
    // test choose whether A is lent.
    OperatorLender<T>::set(p, A, lent);
    p.Build();
    return apply<T>(p, A, r, 0);
}

// p applied to r with its vectors on side, from an output holding 7.
template <typename T>
std::vector<T> apply_on(Backend side, Solver<T>& p, const std::vector<T>& r, bool zero_sol)
{
    // The side is passed in rather than read from a matrix, because the lifecycle test may leave
    // the operator and the preconditioner on different backends.
    auto in  = make_local_vector(side, r);
    auto out = make_local_vector(side, std::vector<T>(r.size(), T(7)));
    // Both calls get an output full of 7s, so SolveZeroSol cannot count on the caller having
    // cleared it.
    zero_sol ? p.SolveZeroSol(*in, out.get()) : p.Solve(*in, out.get());
    return values_of(*out);
}

template <typename T>
struct SweepCase
{
    // A is the reference and format is the storage the operator is made in from it.
    std::string name;
    Csr<T>      A;
    Format      format;
};

template <typename T>
std::vector<SweepCase<T>> sweep_cases()
{
    const Csr<T> sorted   = gauss_seidel_fixture<T>(11);
    const Csr<T> reversed = reversed_rows(sorted);
    auto         zero_at  = [](const Csr<T>& A) {
        // Zeroes the diagonal of rows 1, 5 and 9 of the 11, so rows with and without a usable
        // diagonal entry alternate within one sweep.
        return transformed(A, [](int i, int j, T v) { return (i == j && i % 4 == 1) ? T(0) : v; });
    };
    return {{"sorted rows", sorted, Format{CSR, 1}},
            {"unsorted rows", reversed, Format{CSR, 1}},
            {"zeros on the diagonal", zero_at(sorted), Format{CSR, 1}},
            {"unsorted rows, zeros on the diagonal", zero_at(reversed), Format{CSR, 1}},
            {"MCSR operator", sorted, Format{MCSR, 1}},
            {"COO operator, unsorted rows", reversed, Format{COO, 1}},
            {"ELL operator", sorted, Format{ELL, 1}}};
}
} // namespace

TYPED_TEST_SUITE(gauss_seidel_operator, gauss_seidel_operator_types, TypedName);

namespace
{
// A caller's operator, which the preconditioner copies, and one lent to it.
const std::vector<std::pair<std::string, bool>> operator_modes
    = {{"caller's operator", false}, {"lent operator", true}};
} // namespace

TYPED_TEST(gauss_seidel_operator, solves_as_the_copy_of_the_operator_did)
{
    using T = typename TypeParam::value_type;
    for(const auto& [mode, lent] : operator_modes)
    {
        SCOPED_TRACE(mode);
        for(const auto& c : sweep_cases<T>())
        {
            SCOPED_TRACE(c.name);
            const auto r = rhs<T>(c.A.n);
            const auto A = this->make(c.A, c.format);

            SGS<LocalMatrix<T>, LocalVector<T>, T> sgs;
            GS<LocalMatrix<T>, LocalVector<T>, T>  gs;
            std::vector<T> result, gs_result;
            logged([&] {
                result    = build_and_apply(sgs, *A, r, lent);
                gs_result = build_and_apply(gs, *A, r, lent);
            });
            expect_all_near(result, unit_sweep(c.A, r, true), sweep_tol<T>());
            expect_all_near(gs_result, unit_sweep(c.A, r, false), sweep_tol<T>());
            // Building on an MCSR, COO or ELL operator must not convert the owner's matrix as a
            // side effect, lent or not.
            EXPECT_EQ(A->GetFormat(), c.format.id);
        }
    }
}

// A unit-diagonal analysis of the operator is its owner's: the preconditioners
// neither use nor change it.
TYPED_TEST(gauss_seidel_operator, leave_the_analysis_of_the_operator_alone)
{
    using T          = typename TypeParam::value_type;
    const Csr<T> ref = reversed_rows(gauss_seidel_fixture<T>(9));
    const auto   r   = rhs<T>(ref.n);
    const auto   expected = unit_sweep(ref, r, true);
    const auto   forward  = unit_sweep(ref, r, false);

    for(const auto& [mode, lent] : operator_modes)
    {
        SCOPED_TRACE(mode);
        const auto A = this->make(ref);
        // Solves with A's own lower and upper analyses, independently of any preconditioner.
        // Comparing its results over time shows whether those analyses were disturbed.
        auto unit_solves = [&] {
            auto in = make_local_vector(*A, r);
            auto l  = make_local_vector(*A, std::vector<T>(r.size(), T(0)));
            auto u  = make_local_vector(*A, std::vector<T>(r.size(), T(0)));
            A->LSolve(*in, l.get());
            A->USolve(*in, u.get());
            return std::make_pair(values_of(*l), values_of(*u));
        };
        A->LAnalyse(true);
        A->UAnalyse(true);
        const auto before = unit_solves();
        // Makes sure the unit-diagonal solve differs visibly from the true forward sweep; if it
        // did not, a GS that picked up the owner's analysis by mistake would still pass.
        EXPECT_GT(max_difference(before.first, forward), 1e-3);

        SGS<LocalMatrix<T>, LocalVector<T>, T> sgs;
        GS<LocalMatrix<T>, LocalVector<T>, T>  gs;
        expect_all_near(build_and_apply(sgs, *A, r, lent), expected, sweep_tol<T>());
        expect_all_near(build_and_apply(gs, *A, r, lent), forward, sweep_tol<T>());
        // Exact equality, since the same solves on an untouched operator have no reason to round
        // differently.
        EXPECT_EQ(unit_solves(), before);

        // Clearing must release what the preconditioners hold and leave the owner's analyses in
        // place, which matters most for a lent operator.
        sgs.Clear();
        gs.Clear();
        EXPECT_EQ(unit_solves(), before);
    }
}

// A caller who changes the operator's values without a rebuild keeps the
// preconditioner it built, all of it (SGS's diagonal as well as its sweeps);
// a rebuild takes the new values.
TYPED_TEST(gauss_seidel_operator, keep_the_operator_of_their_build_until_rebuilt)
{
    using T = typename TypeParam::value_type;
    const Csr<T> fixture = gauss_seidel_fixture<T>(11);
    const std::vector<SweepCase<T>> cases
        = {{"tridiagonal (-1, 4, -1)", toeplitz<T>(3), Format{CSR, 1}},
           {"sorted rows", fixture, Format{CSR, 1}},
           {"unsorted rows", reversed_rows(fixture), Format{CSR, 1}},
           {"zeros on the diagonal",
            transformed(fixture, [](int i, int j, T v) { return i == j && i % 4 == 1 ? T(0) : v; }),
            Format{CSR, 1}},
           {"MCSR operator", fixture, Format{MCSR, 1}}};
    // The operator and its reference changed alike.
    const std::vector<std::pair<std::string, std::function<void(LocalMatrix<T>&, Csr<T>&)>>>
        changes = {{"Scale(2)",
                    [](LocalMatrix<T>& A, Csr<T>& ref) {
                        A.Scale(T(2));
                        ref = transformed(ref, [](int, int, T v) { return T(2) * v; });
                    }},
                   {"ScaleDiagonal(3)", [](LocalMatrix<T>& A, Csr<T>& ref) {
                        A.ScaleDiagonal(T(3));
                        ref = transformed(ref, [](int i, int j, T v) { return i == j ? T(3) * v : v; });
                    }}};

    for(const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Only the 3-row case uses a right-hand side of ones; the others take the generated one.
        const std::vector<T> r = c.A.n == 3 ? std::vector<T>(3, T(1)) : rhs<T>(c.A.n);
        for(const auto& [change_name, change] : changes)
        {
            SCOPED_TRACE(change_name);
            for(const bool symmetric : {true, false})
            {
                SCOPED_TRACE(symmetric ? "SGS" : "GS");
                const auto A   = this->make(c.A, c.format);
                Csr<T>     now = c.A;
                std::unique_ptr<Solver<T>> p;
                if(symmetric)
                {
                    p = std::make_unique<SGS<LocalMatrix<T>, LocalVector<T>, T>>();
                }
                else
                {
                    p = std::make_unique<GS<LocalMatrix<T>, LocalVector<T>, T>>();
                }
                std::vector<T> built, unchanged, rebuilt;
                logged([&] {
                    // The three-argument form does not lend A, which is what the exact check on
                    // unchanged relies on: a lent operator may show the caller's changes at once.
                    built = build_and_apply(*p, *A, r);
                    change(*A, now);
                    // Solved after the change but before the rebuild, so this must still be the
                    // old preconditioner.
                    unchanged = apply<T>(*p, *A, r, 0);
                    p->ReBuildNumeric();
                    rebuilt = apply<T>(*p, *A, r, 0);
                });
                expect_all_near(built, unit_sweep(c.A, r, symmetric), sweep_tol<T>());
                EXPECT_EQ(unchanged, built);
                expect_all_near(rebuilt, unit_sweep(now, r, symmetric), sweep_tol<T>());
                // Confirms that the change is large enough to see; otherwise the check that
                // unchanged equals built would prove nothing.
                EXPECT_GT(max_difference(rebuilt, built), 1e-3);
            }
        }
    }
}

// Through the whole life of a built preconditioner, with the operator moved
// or converted alone: the operator's values never change here.
TYPED_TEST(gauss_seidel_operator, solves_as_the_copy_did_through_the_lifecycle)
{
    using T = typename TypeParam::value_type;
    struct Step
    {
        // The returned side is where the test then puts the vectors. It differs from the
        // operator's own side in the steps that move just one of the two.
        std::string name;
        // Changes p or A; returns the side p's vectors live on.
        std::function<Backend(Solver<T>&, LocalMatrix<T>&)> then;
        bool zero_sol;
    };
    const Backend own   = this->backend();
    const Backend other = this->other();
    // The actions capture own and other by reference and are run within this test. Where the
    // preconditioner moves alone, the vectors follow it; where the operator moves or is converted
    // alone, they stay on the original side.
    const std::vector<Step> steps = {
        {"Build", [&](Solver<T>&, LocalMatrix<T>&) { return own; }, false},
        {"SolveZeroSol", [&](Solver<T>&, LocalMatrix<T>&) { return own; }, true},
        {"ReBuildNumeric", [&](Solver<T>& p, LocalMatrix<T>&) { p.ReBuildNumeric(); return own; },
         false},
        {"ResetOperator", [&](Solver<T>& p, LocalMatrix<T>& A) { p.ResetOperator(A); return own; },
         false},
        {"Clear and Build", [&](Solver<T>& p, LocalMatrix<T>&) { p.Clear(); p.Build(); return own; },
         false},
        {"moved with the operator",
         [&](Solver<T>& p, LocalMatrix<T>& A) { move(other, p, A); return other; }, false},
        {"moved with the operator and back",
         [&](Solver<T>& p, LocalMatrix<T>& A) {
             move(other, p, A);
             move(own, p, A);
             return own;
         },
         false},
        {"preconditioner moved alone",
         [&](Solver<T>& p, LocalMatrix<T>&) {
             other == Backend::Host ? p.MoveToHost() : p.MoveToAccelerator();
             return other;
         },
         false},
        {"operator moved alone",
         [&](Solver<T>&, LocalMatrix<T>& A) {
             other == Backend::Host ? A.MoveToHost() : A.MoveToAccelerator();
             return own;
         },
         false},
        {"operator moved alone, then moved back and rebuilt",
         [&](Solver<T>& p, LocalMatrix<T>& A) {
             other == Backend::Host ? A.MoveToHost() : A.MoveToAccelerator();
             own == Backend::Host ? A.MoveToHost() : A.MoveToAccelerator();
             p.Build();
             return own;
         },
         false},
        {"operator converted to MCSR",
         [&](Solver<T>&, LocalMatrix<T>& A) { A.ConvertToMCSR(); return own; }, false},
        {"operator converted to ELL",
         [&](Solver<T>&, LocalMatrix<T>& A) { A.ConvertToELL(); return own; }, false},
        {"operator converted to DIA",
         [&](Solver<T>&, LocalMatrix<T>& A) { A.ConvertToDIA(); return own; }, false},
        {"operator converted to HYB",
         [&](Solver<T>&, LocalMatrix<T>& A) { A.ConvertToHYB(); return own; }, false},
    };

    for(const auto& [mode, lent] : operator_modes)
    {
        SCOPED_TRACE(mode);
        for(const auto& c : sweep_cases<T>())
        {
            // The other formats are left out because the operator is made as CSR below;
            // conversions are covered by the steps instead.
            if(c.format.id != CSR)
            {
                continue;
            }
            SCOPED_TRACE(c.name);
            const auto r = rhs<T>(c.A.n);
            const std::vector<std::vector<T>> expected
                = {unit_sweep(c.A, r, true), unit_sweep(c.A, r, false)};
            for(const auto& s : steps)
            {
                SCOPED_TRACE(s.name);
                const auto A = this->make(c.A);

                SGS<LocalMatrix<T>, LocalVector<T>, T> sgs;
                GS<LocalMatrix<T>, LocalVector<T>, T>  gs;
                const std::vector<Solver<T>*> both = {&sgs, &gs};
                std::vector<std::vector<T>>   first(2), after(2), again(2);
                logged([&] {
                    // Both preconditioners are built and used before any step runs, so that
                    // neither is built on an operator the other's step has already changed.
                    for(size_t k = 0; k < both.size(); ++k)
                    {
                        OperatorLender<T>::set(*both[k], *A, lent);
                        both[k]->Build();
                        // A first solve before the step, as a smoother has done.
                        first[k] = apply_on(own, *both[k], r, false);
                    }
                    // The two share one A. By the time GS takes its step, the SGS step has already
                    // moved or converted the operator, so an action must also work when A is
                    // already in its final state.
                    for(size_t k = 0; k < both.size(); ++k)
                    {
                        const Backend side = s.then(*both[k], *A);
                        after[k]           = apply_on(side, *both[k], r, s.zero_sol);
                        again[k]           = apply_on(side, *both[k], r, s.zero_sol);
                    }
                });
                for(size_t k = 0; k < both.size(); ++k)
                {
                    SCOPED_TRACE(k == 0 ? "SGS" : "GS");
                    expect_all_near(first[k], expected[k], sweep_tol<T>());
                    expect_all_near(after[k], expected[k], sweep_tol<T>());
                    // Solving twice must give identical bits: a solve may not leave anything
                    // behind that alters the next one.
                    EXPECT_EQ(again[k], after[k]);
                    // Exact even for steps that end on the other backend or use SolveZeroSol. A
                    // lent operator is held to the tolerance alone, since there the solve may work
                    // with the operator itself.
                    if(!lent)
                    {
                        // The copy made at Build, whatever happened to the operator.
                        EXPECT_EQ(after[k], first[k]);
                    }
                }
            }
        }
    }
}

// The lending ends with the next operator anyone else gives: built on a
// caller's matrix B through SetOperator (after Clear) or ResetOperator, GS and
// SGS keep B as it was, where the lent operator was worked with itself.
TYPED_TEST(gauss_seidel_operator, copy_an_operator_given_after_a_lent_one)
{
    using T              = typename TypeParam::value_type;
    const Csr<T> fixture = gauss_seidel_fixture<T>(11);
    const auto   r       = rhs<T>(fixture.n);
    const std::vector<std::pair<std::string, std::function<void(Solver<T>&, const LocalMatrix<T>&)>>>
        ways = {{"SetOperator",
                 [](Solver<T>& p, const LocalMatrix<T>& B) {
                     p.Clear();
                     p.SetOperator(B);
                     p.Build();
                 }},
                {"ResetOperator", [](Solver<T>& p, const LocalMatrix<T>& B) { p.ResetOperator(B); }}};

    for(const auto& [way, give] : ways)
    {
        SCOPED_TRACE(way);
        for(const bool symmetric : {true, false})
        {
            SCOPED_TRACE(symmetric ? "SGS" : "GS");
            std::unique_ptr<Solver<T>> p;
            if(symmetric)
            {
                p = std::make_unique<SGS<LocalMatrix<T>, LocalVector<T>, T>>();
            }
            else
            {
                p = std::make_unique<GS<LocalMatrix<T>, LocalVector<T>, T>>();
            }
            const auto A = this->make(fixture);
            // Holds the same values as A, so the two operators differ only in how they are given
            // to the preconditioner.
            const auto B = this->make(fixture);

            const std::vector<T> lent = build_and_apply(*p, *A, r, true);
            A->Scale(T(2));
            // Shows that the lent operator was in use itself: scaling A without a rebuild changes
            // the result. A private copy would have given the same answer as before.
            EXPECT_GT(max_difference(apply<T>(*p, *A, r, 0), lent), 1e-3);

            give(*p, *B);
            const std::vector<T> built = apply<T>(*p, *B, r, 0);
            // A holds doubled values by now, so agreeing with the unscaled fixture also shows that
            // nothing of A is still in use.
            expect_all_near(built, unit_sweep(fixture, r, symmetric), sweep_tol<T>());
            B->Scale(T(2));
            // The same scaling that changed the result for A must leave it identical for B, which
            // proves that B was copied and that the lending did not carry over.
            EXPECT_EQ(apply<T>(*p, *B, r, 0), built);
        }
    }
}
