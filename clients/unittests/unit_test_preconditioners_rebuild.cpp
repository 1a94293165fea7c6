// The factor-based preconditioners with iterative triangular solves, built
// again after new values, and moved between the backends while built.
#include "unit_test_preconditioners.hpp"

// Small systems are factored by a preconditioner, which is then rebuilt, reset or moved, and its
// result is compared with a reference computed separately from the host-side copy ref. The
// operator and the solver descriptor are set before Build, and a move takes the preconditioner and
// its matrix together, so that both are on the same backend when applied. The direct cases bring
// their own reference, while the single SGS and ILU tests compute theirs in place.
TYPED_TEST_SUITE(preconditioners, preconditioners_types, TypedName);

namespace
{
// The reference in c belongs to the matrix values that direct_cases was given, so A must hold
// those same values by the time of the call.
template <typename T>
void check(DirectCase<T>& c, const LocalMatrix<T>& A, const std::vector<T>& r)
{
    expect_near(apply(*c.p, A, r, 0.0), c.reference, case_tol<T>());
}

// Every direct case that keep selects, built with each triangular solve on a
// matrix from make, then checked after each move along moves in turn.
template <typename T, typename Keep, typename Make>
void check_moves_of_built_cases(const Csr<T>&               ref,
                                const std::vector<T>&       r,
                                Keep                        keep,
                                Make                        make,
                                const std::vector<Backend>& moves)
{
    // direct_cases runs again for each descriptor, so a preconditioner built or moved under one
    // triangular solve is not carried over to the next.
    for(const auto& solves : triangular_solves<T>())
    {
        SCOPED_TRACE(solves.first);
        for(auto& c : direct_cases(ref))
        {
            if(!keep(c.name))
            {
                continue;
            }
            SCOPED_TRACE(c.name);
            // Each case gets its own matrix because the moves below leave it on the last backend
            // of the list, and the next case has to start from where make puts it.
            const auto A = make(ref);
            c.p->SetSolverDescriptor(solves.second);
            c.p->SetOperator(*A);
            c.p->Build();
            // Nothing is checked before the first move. With moves {other, backend} a case is
            // checked twice, once away and once after the return, on the same build.
            for(Backend to : moves)
            {
                move(to, *c.p, *A);
                check(c, *A, r);
            }
        }
    }
}
} // namespace

TYPED_TEST(preconditioners, iterative_triangular_solves_reach_the_direct_solve)
{
    using T                 = typename TypeParam::value_type;
    const Csr<T>      ref   = spd<T>(12);
    const auto        r     = rhs<T>(ref.n);
    const auto        A     = this->make(ref);
    const SolverDescr descr = iterative_descriptor<T>();

    // One matrix serves all the cases, since nothing in this loop moves it or changes its values.
    for(auto& c : direct_cases(ref))
    {
        SCOPED_TRACE(c.name);
        c.p->SetSolverDescriptor(descr);
        c.p->SetOperator(*A);
        c.p->Build();
        check(c, *A, r);
    }
}

TYPED_TEST(preconditioners, build_of_a_built_preconditioner_takes_the_new_values)
{
    using T              = typename TypeParam::value_type;
    const Csr<T> ref     = spd<T>(12);
    // Doubling alone would keep the ratios between entries, and with them the multipliers of an LU
    // factor. The added 1 changes them: -1 beside a diagonal of 4 gives -1/4, doubled still -2/8,
    // but here -1/9.
    const Csr<T> changed = transformed(ref, [](int, int, T v) { return T(2) * v + T(1); });
    const auto   r       = rhs<T>(12);

    // The references come from the changed values although the first Build sees ref, so factors
    // kept from that first Build miss them.
    for(auto& c : direct_cases(changed))
    {
        SCOPED_TRACE(c.name);
        // Made anew for each case, because copy_values overwrites it and the next case must again
        // start from the old values.
        const auto A = this->make(ref);
        c.p->SetOperator(*A);
        c.p->Build();
        copy_values(*A, changed);
        // SetOperator is not called again, so this Build has to pick up the new values through the
        // operator set before the first one.
        c.p->Build();
        check(c, *A, r);
    }
}

TYPED_TEST(preconditioners, iterative_sgs_reaches_the_direct_solve)
{
    using T          = typename TypeParam::value_type;
    const Csr<T> ref = spd<T>(12);
    const auto   r   = rhs<T>(ref.n);
    const auto   A   = this->make(ref);

    SGS<LocalMatrix<T>, LocalVector<T>, T> p;
    p.SetSolverDescriptor(iterative_descriptor<T>());
    p.SetOperator(*A);
    p.Build();
    // The operator is the same matrix with the same values, so the expected result is that of the
    // plain build.
    p.ResetOperator(*A);
    expect_near(apply(p, *A, r, 0), symmetric_gauss_seidel(ref, r), case_tol<T>());
}

TYPED_TEST(preconditioners, built_preconditioners_move_to_the_other_backend)
{
    using T          = typename TypeParam::value_type;
    const Csr<T> ref = spd<T>(12);
    const auto   r   = rhs<T>(ref.n);

    // The list goes out and back, so factors must survive a return to the backend they were built
    // on. ILUT and IC are left to the next test, which moves them one way only.
    check_moves_of_built_cases(
        ref, r, [](const std::string& name) { return name != "ILUT" && name != "IC"; },
        [this](const Csr<T>& m) { return this->make(m); }, {this->other(), this->backend()});
}

TYPED_TEST(preconditioners, built_ilut_and_ic_move_to_the_other_backend)
{
    using T = typename TypeParam::value_type;
    if(!available(Backend::Accelerator))
    {
        // A device that is present but not initialized fails the test, so a broken setup does not
        // pass for a machine without an accelerator.
        if(torq_device_present())
        {
            FAIL() << "a TORQ device is present, but the accelerator is not initialized";
        }
        GTEST_SKIP() << "no accelerator available";
    }
    const Csr<T> ref = spd<T>(12);
    const auto   r   = rhs<T>(ref.n);

    check_moves_of_built_cases(
        ref, r, [](const std::string& name) { return name == "ILUT" || name == "IC"; },
        [this](const Csr<T>& m) { return this->make(m); }, {this->other()});
}

TYPED_TEST(preconditioners, built_ilu_moves_to_its_own_backend)
{
    using T          = typename TypeParam::value_type;
    const Csr<T> ref = spd<T>(12);
    const auto   r   = rhs<T>(ref.n);
    const auto   A   = this->make(ref);

    ILU<LocalMatrix<T>, LocalVector<T>, T> p;
    p.SetSolverDescriptor(iterative_descriptor<T>());
    p.SetOperator(*A);
    p.Build();
    // The target is the backend that p and A are already on, so the move must leave the built
    // factors usable. The reference is the LU factorization with fill level 0.
    move(this->backend(), p, *A);
    expect_near(apply(p, *A, r, 0.0), lu_solve(ilu_levels(ref, 0), r), case_tol<T>());
}

TYPED_TEST(preconditioners, sgs_moves_with_its_factors_and_its_diagonal)
{
    using T          = typename TypeParam::value_type;
    const Csr<T> ref = nonsymmetric<T>(10);
    const auto   r   = rhs<T>(ref.n);

    for(const auto& solves : triangular_solves<T>())
    {
        SCOPED_TRACE(solves.first);
        // The tolerance depends on the descriptor, so it is computed inside the loop.
        const double tol = triangular_solve_tol<T>(solves.second, scaled_tol<T>(1e-14));
        const auto   A   = this->make(ref);

        SGS<LocalMatrix<T>, LocalVector<T>, T> p;
        p.SetSolverDescriptor(solves.second);
        p.SetOperator(*A);
        p.Build();
        // Building twice on unchanged values must give the same result as once, and it is this
        // rebuilt object that goes through all the moves below.
        p.Build();
        // Both passes use the same p. The first ends back on this->backend(), so ResetOperator in
        // the second meets an object that has already been moved three times.
        for(bool reset : {false, true})
        {
            SCOPED_TRACE(reset ? "after ResetOperator" : "after Build");
            if(reset)
            {
                p.ResetOperator(*A);
            }
            expect_near(apply(p, *A, r, 0.0), symmetric_gauss_seidel(ref, r), tol);
            // The first move stays in place, the second leaves and the third returns. With the
            // check before the loop, that makes four checks per pass and eight per descriptor.
            for(Backend to : {this->backend(), this->other(), this->backend()})
            {
                SCOPED_TRACE("moved to the " + backend_name(to));
                move(to, p, *A);
                expect_near(apply(p, *A, r, 0.0), symmetric_gauss_seidel(ref, r), tol);
            }
        }
    }
}

TYPED_TEST(preconditioners, built_preconditioners_move_to_their_own_backend)
{
    using T          = typename TypeParam::value_type;
    const Csr<T> ref = spd<T>(12);
    const auto   r   = rhs<T>(ref.n);

    for(const auto& solves : triangular_solves<T>())
    {
        SCOPED_TRACE(solves.first);
        for(auto& c : direct_cases(ref))
        {
            SCOPED_TRACE(c.name);
            const auto A = this->make(ref);
            c.p->SetSolverDescriptor(solves.second);
            c.p->SetOperator(*A);
            c.p->Build();
            move(this->backend(), *c.p, *A);
            check(c, *A, r);
            // ILUT built on the accelerator is also taken to the host, after the move in place, so
            // two moves in a row act on one build.
            if(this->backend() == Backend::Accelerator && c.name == "ILUT")
            {
                move(Backend::Host, *c.p, *A);
                check(c, *A, r);
            }
        }
    }
}
