// Preconditioners applied once and compared with dense references: the point
// and sweep preconditioners, ResetOperator, and the incomplete LU and
// Cholesky families.
#include "unit_test_preconditioners.hpp"

TYPED_TEST_SUITE(preconditioners, preconditioners_types, TypedName);

TYPED_TEST(preconditioners, jacobi_scales_by_the_inverse_diagonal)
{
    using T              = typename TypeParam::value_type;
    const double   tol   = scaled_tol<T>(1e-15);
    const Csr<T>   ref   = nonsymmetric<T>(10);
    const auto     r     = rhs<T>(ref.n);
    const auto     A     = this->make(ref);
    const auto     expect = jacobi(ref, r);

    Jacobi<LocalMatrix<T>, LocalVector<T>, T> p;
    expect_near(build_and_apply(p, *A, r), expect, tol);

    auto in = make_local_vector(*A, r);
    p.Solve(*in, in.get());
    expect_near(values_of(*in), expect, tol);

    auto out = make_local_vector(*A, std::vector<T>(ref.n, T(7)));
    {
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
    A->AllocateCSR("empty", 0, 6, 6);
    if(this->backend() == Backend::Accelerator)
    {
        A->MoveToAccelerator();
    }

    Jacobi<LocalMatrix<T>, LocalVector<T>, T> p;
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
    const Csr<T> ref = transformed(nonsymmetric<T>(10),
                                   [](int i, int j, T v) { return i == 4 && j == 4 ? T(0) : v; });
    const auto   r   = rhs<T>(ref.n);

    const auto csr = this->make(ref);
    Jacobi<LocalMatrix<T>, LocalVector<T>, T> on_csr;
    const std::vector<T> expected = build_and_apply(on_csr, *csr, r);
    EXPECT_EQ(expected[4], r[4]);

    for(const Format& f : formats())
    {
        SCOPED_TRACE(format_text(f));
        const auto A = this->make(ref, f);
        Jacobi<LocalMatrix<T>, LocalVector<T>, T> p;
        std::vector<T> result;
        logged([&] { result = build_and_apply(p, *A, r); });
        EXPECT_EQ(result, expected);
    }
}

TYPED_TEST(preconditioners, gs_is_the_forward_gauss_seidel_sweep)
{
    using T          = typename TypeParam::value_type;
    const Csr<T> ref = nonsymmetric<T>(10);
    const auto   r   = rhs<T>(ref.n);
    const auto   A   = this->make(ref);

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
    const auto   sweep = symmetric_gauss_seidel(ref, r);

    SGS<LocalMatrix<T>, LocalVector<T>, T> p;
    expect_near(build_and_apply(p, *A, r), sweep, tol);

    p.ResetOperator(*A);
    expect_near(apply(p, *A, r, 0.0), sweep, tol);

    p.Build();
    const auto built = apply(p, *A, r, 0.0);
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
    std::string name;
    Solver<T>*  p;
    std::vector<T> (*reference)(const Csr<T>&, const std::vector<T>&);
};

template <typename T>
Csr<T> doubled_plus_one(const Csr<T>& ref)
{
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

    std::vector<std::unique_ptr<LocalMatrix<T>>> matrices;
    for(const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        matrices.push_back(this->make(ref));
        LocalMatrix<T>& A = *matrices.back();
        c.p->SetOperator(A);
        c.p->Build();
        copy_values(A, changed);
        c.p->ResetOperator(A);
        expect_near(apply(*c.p, A, r, 0), c.reference(changed, r), scaled_tol<T>(1e-14));
    }
}

TYPED_TEST(preconditioners, reset_operator_switches_to_another_matrix)
{
    using T              = typename TypeParam::value_type;
    const Csr<T> ref     = nonsymmetric<T>(10);
    const Csr<T> changed = doubled_plus_one(ref);
    const Csr<T> larger  = nonsymmetric<T>(12);
    const auto   r       = rhs<T>(ref.n);
    const auto   r_large = rhs<T>(larger.n);
    const auto   A       = this->make(ref);
    const auto   B       = this->make(changed);
    const auto   C       = this->make(larger);

    ILU<LocalMatrix<T>, LocalVector<T>, T> ilu;
    ilu.SetOperator(*A);
    ilu.Build();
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

    ILU<LocalMatrix<T>, LocalVector<T>, T> p;
    expect_near(build_and_apply(p, *A, r), exact_solve(ref, r), scaled_tol<T>(1e-13));
}

TYPED_TEST(preconditioners, ilup_keeps_the_fill_up_to_level_p)
{
    using T          = typename TypeParam::value_type;
    const Csr<T> ref = nonsymmetric<T>(12);
    const auto   r   = rhs<T>(ref.n);
    const auto   A   = this->make(ref);

    EXPECT_GT(max_difference(lu_solve(ilu_levels(ref, 2), r),
                             lu_solve(ilu_on_pattern(ref, power_pattern(ref, 3)), r)),
              1e-6);

    for(int p = 0; p <= 3; ++p)
    {
        for(bool level : {true, false})
        {
            SCOPED_TRACE("p = " + std::to_string(p) + (level ? ", levels" : ", power pattern"));
            ILU<LocalMatrix<T>, LocalVector<T>, T> ilu;
            ilu.Set(p, level);
            ilu.SetOperator(*A);
            ilu.Build();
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

    for(unsigned int alg : {0u, 1u, 3u, 4u})
    {
        SCOPED_TRACE("algorithm " + std::to_string(alg));
        ItILU0<LocalMatrix<T>, LocalVector<T>, T> p;
        p.SetAlgorithm(static_cast<velquin::ItILU0Algorithm>(alg));
        p.SetMaxIter(200);
        p.SetTolerance(1e-14);
        p.SetOptions(6);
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

    int           niter   = -1;
    const double* history = p.GetConvergenceHistory(&niter);
    ASSERT_NE(history, nullptr);
    if(this->backend() == Backend::Host)
    {
        EXPECT_EQ(niter, 0);
    }
    else
    {
        ASSERT_GE(niter, 1);
        ASSERT_LE(niter, 100);
        EXPECT_GT(history[niter], 0.0);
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
    full.Set(0, ref.n);
    expect_near(build_and_apply(full, *A, r), exact_solve(ref, r), tol<T>());

    ILUT<LocalMatrix<T>, LocalVector<T>, T> threshold_only;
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
    EXPECT_LT(max_difference(cholesky_solve(ic0(tridiagonal), 12, rhs<T>(12)),
                             exact_solve(tridiagonal, rhs<T>(12))),
              tol<T>());
}
