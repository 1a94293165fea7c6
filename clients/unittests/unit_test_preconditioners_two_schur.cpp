// Multi-elimination, the saddle-point and the block preconditioner against
// dense eliminations and block sweeps; rebuilds and the build order.
#include "unit_test_preconditioners_two.hpp"

TYPED_TEST_SUITE(preconditioners, preconditioners_types, TypedName);

namespace
{
template <typename T> using TLU = LU<LocalMatrix<T>, LocalVector<T>, T>;
template <typename T> using TInversion = Inversion<LocalMatrix<T>, LocalVector<T>, T>;

// Only T equal to float gets the loose bound; every other value type is held to 1e-12.
template <typename T> double me_tol()
{
    return std::is_same<T, float>::value ? 1e-5 : 1e-12;
}

template <typename T> double block_tol()
{
    return scaled_tol<T>(1e-13);
}

// The library's independent-set ordering of A, checked to be independent and
// maximal in the pattern of A and its transpose together.
template <typename T> std::vector<int> independent_set(Backend b, const Csr<T>& A, int& size)
{
    auto M = make_local_matrix<T>(b, A, Format{CSR, 1});
    LocalVector<int> perm;
    // The vector has to sit on the same backend as the matrix before the library fills it.
    perm.CloneBackend(*M);
    M->MaximalIndependentSet(size, &perm);
    const std::vector<int> p = values_of(perm);

    // The checks below use p[j] as a position, so they run only on a true permutation. The failure
    // is non-fatal, as a gtest ASSERT cannot be used in a function that returns a value; a caller
    // that indexes by the result must check it again.
    if(!is_permutation_of_rows(p, A.n))
    {
        ADD_FAILURE() << "not a permutation";
        return p;
    }
    // In a nonsymmetric pattern the coupling of i and j may be stored in row j alone. Walking row
    // i of both A and its transpose finds it from either side.
    const Csr<T> At = transposed(A);
    for(int i = 0; i < A.n; ++i)
    {
        bool coupled_to_set = false;
        for(const Csr<T>* B : {&A, &At})
        {
            for(int k = B->row_offset[i]; k < B->row_offset[i + 1]; ++k)
            {
                const int j = B->col[k];
                // p maps a row to its new position, and positions below size belong to the set.
                // The diagonal entry is skipped, as a row does not conflict with itself.
                if(j != i && p[j] < size)
                {
                    EXPECT_GE(p[i], size) << "rows " << i << " and " << j << " are both in the set";
                    coupled_to_set = true;
                }
            }
        }
        // This is the maximality half: a row outside the set must have a neighbour inside it, or
        // it could have been added without breaking independence.
        EXPECT_TRUE(p[i] < size || coupled_to_set) << "row " << i << " could join the set";
    }
    return p;
}

// The dense lower-right Schur block of the set-first matrix B with
// off-diagonal entries of magnitude up to drop_off dropped, solved exactly.
template <typename T>
std::vector<T> dropped_schur_solve(const Csr<T>& B, int s, double drop_off, const std::vector<T>& b)
{
    // B is read as the blocks [D F; E C] with D the leading s x s part. D must be diagonal, which
    // holds when an independent set is ordered first; couplings inside the set would be ignored,
    // since only at(k, k) is used.
    const int n = B.n;
    const int m = n - s;
    const std::vector<T> P = dense(B);
    auto at = [&](int i, int j) { return P[i * n + j]; };

    std::vector<T> S(static_cast<size_t>(m) * m, T(0));
    for(int i = 0; i < m; ++i)
    {
        for(int j = 0; j < m; ++j)
        {
            // Builds one entry of S = C - E D^-1 F. With D diagonal the inverse is a division by
            // at(k, k), so each set row k contributes a single product.
            T v = at(s + i, s + j);
            for(int k = 0; k < s; ++k)
            {
                v = v - (at(s + i, k) * at(k, s + j)) / at(k, k);
            }
            // A diagonal entry stays however small it is. The comparison is strict, so an
            // off-diagonal entry of exactly drop_off is dropped, and a drop_off of 0 removes
            // nothing but zeros.
            if(i == j || static_cast<double>(std::abs(v)) > drop_off)
            {
                S[i * m + j] = v;
            }
        }
    }
    std::vector<T> r2(m);
    for(int i = 0; i < m; ++i)
    {
        // Forward elimination of the right-hand side, r2 = b2 - E D^-1 b1. E and F are used whole
        // here and in the back substitution; dropping touches S alone.
        r2[i] = b[s + i];
        for(int k = 0; k < s; ++k)
        {
            r2[i] = r2[i] - (at(s + i, k) * b[k]) / at(k, k);
        }
    }
    const std::vector<T> x2 = dense_solve(S, m, r2);
    std::vector<T> x(n);
    for(int k = 0; k < s; ++k)
    {
        // Back substitution for the set rows, x1 = D^-1 (b1 - F x2). It needs x2 complete, but the
        // set rows do not depend on each other.
        T v = b[k];
        for(int j = 0; j < m; ++j)
        {
            v = v - at(k, s + j) * x2[j];
        }
        x[k] = v / at(k, k);
    }
    for(int j = 0; j < m; ++j)
    {
        x[s + j] = x2[j];
    }
    return x;
}

// 12 x 12: rows 2, 5, 8 and 11 store no diagonal and couple only to the others.
template <typename T> Csr<T> saddle_point()
{
    const int n = 12;
    const std::vector<int> constraints = {2, 5, 8, 11};
    // Collects the eight rows left over, in ascending order: 0, 1, 3, 4, 6, 7, 9, 10.
    std::vector<int> unknowns;
    for(int i = 0; i < n; ++i)
    {
        if(std::find(constraints.begin(), constraints.end(), i) == constraints.end())
        {
            unknowns.push_back(i);
        }
    }
    std::vector<T> D(n * n, T(0));
    for(int a = 0; a < 8; ++a)
    {
        const int u = unknowns[a];
        // The diagonal cycles through 6, 7, 8, while the -1 couplings link neighbours in the list
        // of unknowns, not neighbouring row numbers: rows 1 and 3 are coupled across constraint
        // row 2. Each diagonal outweighs its at most two -1 entries, so this block is nonsingular.
        D[u * n + u] = T(6 + a % 3);
        if(a + 1 < 8)
        {
            const int v = unknowns[a + 1];
            D[u * n + v] = T(-1);
            D[v * n + u] = T(-1);
        }
    }
    for(int c = 0; c < 4; ++c)
    {
        for(int k = 0; k < 2; ++k)
        {
            // Constraint c takes unknowns 2c and 2c + 1, so no unknown belongs to two constraints.
            // For c = 1, row 5 gets 1 in column 3 and -1 in column 4; for c = 0, row 2 gets 1 in
            // column 0 and -2 in column 1. Both triangles are written, which keeps the matrix
            // symmetric.
            const int u = unknowns[2 * c + k];
            const int row = constraints[c];
            const T value = k == 0 ? T(1) : (c % 2 == 0 ? T(-2) : T(-1));
            D[row * n + u] = value;
            D[u * n + row] = value;
        }
    }
    return from_dense(n, n, D);
}

// The exact solve of A's block lower triangle (or block diagonal), the last
// diagonal block optionally replaced.
template <typename T>
std::vector<T> block_lower_solve(const Csr<T>& A, const std::vector<int>& sizes, bool diagonal_only,
                                 const std::vector<T>& last, const std::vector<T>& r)
{
    const int n = A.n;
    std::vector<T> L = dense(A);
    std::vector<int> block(n, 0);
    int offset = 0;
    // The sizes must add up to n: a larger sum would write past the end of block, and a smaller
    // one would leave the trailing rows in block 0. Sizes 3, 5, 4 put rows 0 to 2 in block 0, rows
    // 3 to 7 in block 1 and rows 8 to 11 in block 2.
    for(size_t k = 0; k < sizes.size(); ++k)
    {
        for(int i = offset; i < offset + sizes[k]; ++i)
        {
            block[i] = static_cast<int>(k);
        }
        offset += sizes[k];
    }
    for(int i = 0; i < n; ++i)
    {
        for(int j = 0; j < n; ++j)
        {
            // Couplings to a later block are always cleared, those to an earlier block only in the
            // diagonal variant. Entries inside a diagonal block stay whole, above its diagonal
            // too.
            if(block[j] > block[i] || (diagonal_only && block[j] != block[i]))
            {
                L[i * n + j] = T(0);
            }
        }
    }
    // An empty last keeps A's own block. Otherwise it is a row-major m x m matrix, with m the last
    // size, and it replaces the corner block only; the couplings of the last rows to earlier
    // blocks remain.
    if(!last.empty())
    {
        const int m = sizes.back();
        const int start = n - m;
        for(int i = 0; i < m; ++i)
        {
            for(int j = 0; j < m; ++j)
            {
                L[(start + i) * n + start + j] = last[i * m + j];
            }
        }
    }
    // A dense solve with the cut matrix gives the same result as going block by block, where each
    // block subtracts the couplings to the blocks already solved.
    return dense_solve(L, n, r);
}

// K^-1 b1 and (B diag(K)^-1 B^T)^-1 b2 on the rows with and without a diagonal.
template <typename T> std::vector<T> saddle_point_solve(const Csr<T>& ref, const std::vector<T>& r)
{
    const int n = ref.n;
    const std::vector<T> D = dense(ref);
    // I1 and I2 list original row numbers. They gather the two parts into K and S and later
    // scatter the solutions back.
    std::vector<int> I1, I2;
    for(int i = 0; i < n; ++i)
    {
        (D[i * n + i] != T(0) ? I1 : I2).push_back(i);
    }
    const int n1 = static_cast<int>(I1.size());
    const int n2 = static_cast<int>(I2.size());
    std::vector<T> K(n1 * n1), S(n2 * n2, T(0)), r1(n1), r2(n2);
    // K has to be filled before S is formed, because S divides by K's diagonal. Those entries are
    // nonzero, as that is what put a row into I1.
    for(int a = 0; a < n1; ++a)
    {
        for(int b = 0; b < n1; ++b)
        {
            K[a * n1 + b] = D[I1[a] * n + I1[b]];
        }
        r1[a] = r[I1[a]];
    }
    for(int a = 0; a < n2; ++a)
    {
        for(int b = 0; b < n2; ++b)
        {
            for(int k = 0; k < n1; ++k)
            {
                // Uses only the diagonal of K and a plus sign. For saddle_point, row 2 couples to
                // row 0 with 1 and to row 1 with -2, whose diagonals are 6 and 7, so its entry is
                // 1/6 + 4/7 = 31/42. Constraints there share no unknown, so S is diagonal.
                S[a * n2 + b] += D[I2[a] * n + I1[k]] * D[I1[k] * n + I2[b]] / K[k * n1 + k];
            }
        }
        r2[a] = r[I2[a]];
    }
    // The two solves are independent: x1 sees r1 alone and x2 sees r2 alone. The result is
    // therefore the action of a block diagonal preconditioner, not the solution of the full
    // system.
    const auto x1 = dense_solve(K, n1, r1);
    const auto x2 = dense_solve(S, n2, r2);
    std::vector<T> x(n);
    for(int a = 0; a < n1; ++a)
    {
        x[I1[a]] = x1[a];
    }
    for(int a = 0; a < n2; ++a)
    {
        x[I2[a]] = x2[a];
    }
    return x;
}
} // namespace

// With a drop-off of 0 and an exact solver for the last Schur complement, the elimination loses
// nothing, so one application must return the solution itself for every level count tried.
TYPED_TEST(preconditioners, multielimination_with_an_exact_schur_solve_is_exact)
{
    using T = typename TypeParam::value_type;
    const Csr<T> ref = spd<T>(12);
    const auto r = rhs<T>(12);
    const auto x = exact_solve(ref, r);
    int size = 0;
    independent_set(this->backend(), ref, size);
    EXPECT_GT(size, 0);

    // The caller owns the last solver, which outlives the p made here. Each call gets a fresh one,
    // so no level reuses a solver built for another.
    auto check = [&](const LocalMatrix<T>& op, Solver<T>& last, int level)
    {
        TME<T> p;
        p.Set(last, level, 0.0);
        p.SetOperator(op);
        p.Build();
        // The first diagonal block must have exactly as many rows as the independent set found on
        // the same matrix and backend.
        EXPECT_EQ(p.GetSizeDiagBlock(), size);
        EXPECT_EQ(p.GetLevel(), level);
        expect_near(apply<T>(p, op, r, 0), x, me_tol<T>());
    };

    auto A = this->make(ref);
    for(int level = 0; level <= 3; ++level)
    {
        SCOPED_TRACE("level " + std::to_string(level));
        TLU<T> lu;
        lu.Verbose(0);
        check(*A, lu, level);
    }
    // Repeats the levels with a COO operator and a dense inversion as the last solver, so the
    // result does not hang on a CSR operator or on LU.
    auto coo = this->make(ref, Format{COO, 1});
    for(int level = 0; level <= 3; ++level)
    {
        SCOPED_TRACE("COO operator, level " + std::to_string(level));
        TInversion<T> inversion;
        inversion.Verbose(0);
        check(*coo, inversion, level);
    }
}

TYPED_TEST(preconditioners, multielimination_of_a_nonsymmetric_pattern_is_exact)
{
    using T = typename TypeParam::value_type;
    // Cutting at j <= i leaves each off-diagonal coupling stored in just one of its two rows. A
    // set chosen from the stored rows alone could then hold two coupled rows, and its block would
    // not be diagonal.
    const Csr<T> ref = filtered(nonsymmetric<T>(12), [](int i, int j, T) { return j <= i; });
    const auto r = rhs<T>(12);
    auto A = this->make(ref);
    int size = 0;
    independent_set(this->backend(), ref, size);
    EXPECT_GT(size, 0);

    TLU<T> lu;
    lu.Verbose(0);
    TME<T> p;
    p.Set(lu, 1, 0.0);
    p.SetOperator(*A);
    p.Build();
    EXPECT_EQ(p.GetSizeDiagBlock(), size);
    expect_near(apply<T>(p, *A, r, 0), exact_solve(ref, r), me_tol<T>());
}

TYPED_TEST(preconditioners, multielimination_drops_small_schur_complement_entries)
{
    using T = typename TypeParam::value_type;
    const Csr<T> ref = spd<T>(12);
    const auto r = rhs<T>(12);
    auto A = this->make(ref);
    int size = 0;
    const auto perm = independent_set(this->backend(), ref, size);
    // The references index by the permutation.
    if(!is_permutation_of_rows(perm, ref.n))
    {
        return;
    }

    for(double d : {0.35, 0.4, 1.0})
    {
        SCOPED_TRACE("drop-off " + std::to_string(d));
        // The reference works in the library's own ordering: the callback receives the permuted
        // matrix and right-hand side, with the set in the first size rows. Another ordering would
        // give a different S and drop different entries.
        const auto expected = permuted_solve(ref, perm, r,
                                             [&](const Csr<T>& B, const std::vector<T>& b)
                                             { return dropped_schur_solve(B, size, d, b); });
        if(d == 1.0)
        {
            // Guards the test itself: at the largest drop-off the expected result must be clearly
            // off the exact solution, or code that ignored the drop-off would pass as well.
            EXPECT_GT(max_difference(expected, exact_solve(ref, r)), 1e-3);
        }
        TLU<T> lu;
        lu.Verbose(0);
        TME<T> p;
        p.Set(lu, 1, d);
        expect_near(build_and_apply(p, *A, r), expected, me_tol<T>());
    }
}

namespace
{
// The diagonal block size and the last-block size of every level, from Print.
std::vector<std::pair<int, int>> level_sizes(const std::string& printed)
{
    // Returns the integer that follows the next label and the position just past that label, or -1
    // when the label does not occur. std::stoi stops at the first character that is not part of
    // the number, so the rest of the text does no harm.
    auto number_after = [&](const std::string& label, size_t from) {
        const size_t at = printed.find(label, from);
        return at == std::string::npos ? std::make_pair(-1, at)
                                       : std::make_pair(std::stoi(printed.substr(at + label.size())),
                                                        at + label.size());
    };
    std::vector<std::pair<int, int>> sizes;
    // Each search resumes behind the last diagonal size, which pairs it with the next last-block
    // size. Text holding "diagonal size = 4" and then "last-block size = 8" yields {4, 8}; the
    // loop ends when no further diagonal size is found.
    for(auto diag = number_after("diagonal size = ", 0); diag.first >= 0;
        diag = number_after("diagonal size = ", diag.second))
    {
        sizes.emplace_back(diag.first, number_after("last-block size = ", diag.second).first);
    }
    return sizes;
}
} // namespace

// One level on spd(12); two levels on the Laplacian, whose first set is half
// the rows (square blocks) and whose second is not half of the Schur
// complement, so that E and F are rectangular there and a format of square
// matrices only (MCSR) cannot hold them.
TYPED_TEST(preconditioners, multielimination_blocks_apply_in_every_format_and_move)
{
    using T = typename TypeParam::value_type;
    struct Problem
    {
        std::string name;
        Csr<T>      ref;
        int         level;
    };
    const std::vector<Problem> problems = {{"spd(12), one level", spd<T>(12), 1},
                                           {"6 x 6 Laplacian, two levels", five_point<T>(6), 2}};

    for(const auto& problem : problems)
    {
        SCOPED_TRACE(problem.name);
        const Csr<T>& ref = problem.ref;
        const int level = problem.level;
        const auto r = rhs<T>(ref.n);
        const auto x = exact_solve(ref, r);
        auto A = this->make(ref);

        for(const Format& f : formats())
        {
            SCOPED_TRACE(format_text(f));
            TLU<T> lu;
            lu.Verbose(0);
            TME<T> p;
            p.Set(lu, level, 0.0);
            // Here the operator keeps its default format and only the preconditioner's matrices
            // take f; the second half of the loop puts the operator itself in f.
            p.SetPrecondMatrixFormat(f.id, f.blockdim);
            expect_near(build_and_apply(p, *A, r), x, me_tol<T>());

            SCOPED_TRACE("the operator in the format");
            auto F = this->make(ref, f);
            TLU<T> f_lu;
            f_lu.Verbose(0);
            TME<T> of_f;
            of_f.Set(f_lu, level, 0.0);
            // Declared outside because logged hands back the captured text, so the solution has to
            // leave the callable by reference.
            std::vector<T> built;
            logged([&] { built = build_and_apply(of_f, *F, r); });
            expect_near(built, x, me_tol<T>());
            const auto sizes = level_sizes(logged([&] { of_f.Print(); }));
            // This must be fatal: the checks below read sizes[1], which would be out of range if a
            // level were missing.
            ASSERT_EQ(sizes.size(), static_cast<size_t>(level));
            if(level == 2)
            {
                EXPECT_GT(sizes[1].first, 0);
                EXPECT_GT(sizes[1].second, 0);
                // Confirms that the second level really has rectangular couplings; with equal
                // sizes the problem would no longer exercise them.
                EXPECT_NE(sizes[1].first, sizes[1].second);
            }
            // The values have not changed, so a numeric rebuild must leave the result as it was.
            logged([&] { of_f.ReBuildNumeric(); });
            expect_near(apply<T>(of_f, *F, r, 0), x, me_tol<T>());
        }

        auto B = this->make(ref);
        TLU<T> lu;
        lu.Verbose(0);
        TME<T> p;
        p.Set(lu, level, 0.0);
        p.SetOperator(*B);
        p.Build();
        // Goes away from the starting backend and then back, applying after each move, so both
        // directions of the transfer are checked.
        for(Backend to : {this->other(), this->backend()})
        {
            SCOPED_TRACE("moved to the " + backend_name(to));
            move(to, p, *B);
            expect_near(apply<T>(p, *B, r, 0), x, me_tol<T>());
        }
    }
}

TYPED_TEST(preconditioners, multielimination_with_two_levels_moves_to_the_other_backend)
{
    using T = typename TypeParam::value_type;
    const Csr<T> ref = spd<T>(12);
    const auto r = rhs<T>(12);
    const auto x = exact_solve(ref, r);

    for(const auto& [alg, descr] : triangular_solves<T>())
    {
        SCOPED_TRACE(alg);
        auto A = this->make(ref);
        TLU<T> lu;
        lu.Verbose(0);
        // The descriptor is set before Build, so the last solver is built with the chosen
        // triangular solve.
        lu.SetSolverDescriptor(descr);
        TME<T> p;
        p.Set(lu, 2, 0.0);
        p.SetOperator(*A);
        p.Build();
        EXPECT_EQ(p.GetLevel(), 2);
        // The accepted error depends on the descriptor, with me_tol as the base value.
        const double tolerance = triangular_solve_tol<T>(descr, me_tol<T>());
        for(Backend to : {this->other(), this->backend()})
        {
            SCOPED_TRACE("moved to the " + backend_name(to));
            move(to, p, *A);
            expect_near(apply<T>(p, *A, r, 0), x, tolerance);
        }
    }
}

TYPED_TEST(preconditioners, multielimination_with_two_levels_and_an_inversion_moves)
{
    using T = typename TypeParam::value_type;
    const Csr<T> ref = spd<T>(12);
    const auto r = rhs<T>(12);
    const auto x = exact_solve(ref, r);
    auto A = this->make(ref);

    TInversion<T> inversion;
    inversion.Verbose(0);
    TME<T> p;
    p.Set(inversion, 2, 0.0);
    p.SetOperator(*A);
    p.Build();
    EXPECT_EQ(p.GetLevel(), 2);
    // The targets are fixed here, not relative to the test's backend. Starting on the host, the
    // first move has nowhere to go; starting on the accelerator, the two moves make a round trip.
    for(Backend to : {Backend::Host, Backend::Accelerator})
    {
        SCOPED_TRACE("moved to the " + backend_name(to));
        move(to, p, *A);
        expect_near(apply<T>(p, *A, r, 0), x, me_tol<T>());
    }
}

TYPED_TEST(preconditioners, saddle_point_solves_the_two_diagonal_blocks)
{
    using T = typename TypeParam::value_type;
    const Csr<T> ref = saddle_point<T>();
    const auto r = rhs<T>(12);
    // The reference is the action of the preconditioner, not the solution of the saddle-point
    // system, so exact inner solvers are needed to match it closely.
    const auto expected = saddle_point_solve(ref, r);

    // The operator is taken by non-const reference because move transfers it along with the
    // preconditioner; the two have to be on one backend when p is applied.
    auto check = [&](LocalMatrix<T>& op, Solver<T>& k_solver, Solver<T>& s_solver)
    {
        TSaddle<T> p;
        p.Set(k_solver, s_solver);
        p.SetOperator(op);
        p.Build();
        expect_near(apply<T>(p, op, r, 0), expected, block_tol<T>());
        for(Backend to : {this->other(), this->backend()})
        {
            SCOPED_TRACE("moved to the " + backend_name(to));
            move(to, p, op);
            expect_near(apply<T>(p, op, r, 0), expected, block_tol<T>());
        }
    };

    auto A = this->make(ref);
    // Two separate solvers, as each one is built on its own block: K and the Schur complement.
    TLU<T> k_solver, s_solver;
    k_solver.Verbose(0);
    s_solver.Verbose(0);
    check(*A, k_solver, s_solver);

    SCOPED_TRACE("COO operator");
    auto coo = this->make(ref, Format{COO, 1});
    TInversion<T> k_inversion, s_inversion;
    k_inversion.Verbose(0);
    s_inversion.Verbose(0);
    check(*coo, k_inversion, s_inversion);
}

TYPED_TEST(preconditioners, multielimination_and_saddle_point_rebuild)
{
    using T = typename TypeParam::value_type;
    const auto r = rhs<T>(12);
    {
        SCOPED_TRACE("MultiElimination");
        // The matrix, solvers and preconditioner are created inside the callable, so it shares no
        // built object with the surrounding test and captures just the right-hand side.
        expect_in_child(
            [&]
            {
                const Csr<T> ref = spd<T>(12);
                auto A = this->make(ref);
                TLU<T> lu;
                lu.Verbose(0);
                TME<T> p;
                p.Set(lu, 1, 0.0);
                p.SetOperator(*A);
                p.Build();
                p.ReBuildNumeric();
                expect_near(apply<T>(p, *A, r, 0), exact_solve(ref, r), me_tol<T>());
            },
            0);
    }
    {
        SCOPED_TRACE("DiagJacobiSaddlePointPrecond");
        expect_in_child(
            [&]
            {
                const Csr<T> ref = saddle_point<T>();
                auto A = this->make(ref);
                TLU<T> k_solver, s_solver;
                k_solver.Verbose(0);
                s_solver.Verbose(0);
                TSaddle<T> p;
                p.Set(k_solver, s_solver);
                p.SetOperator(*A);
                p.Build();
                // The reference is the preconditioner's own earlier result, so this checks that a
                // rebuild with unchanged values changes nothing.
                const auto before = apply<T>(p, *A, r, 0);
                p.ReBuildNumeric();
                expect_near(apply<T>(p, *A, r, 0), before, block_tol<T>());
            },
            0);
    }
}

// From a zero start, one forward sweep solves block k after subtracting its couplings to the
// blocks before it, which is the block lower triangular solve. Without those couplings it becomes
// block Jacobi.
TYPED_TEST(preconditioners, block_preconditioner_is_a_block_gauss_seidel_sweep)
{
    using T = typename TypeParam::value_type;
    const Csr<T> ref = nonsymmetric<T>(12);
    const auto r = rhs<T>(12);
    auto A = this->make(ref);
    const std::vector<int> sizes = {3, 5, 4};

    for(bool diagonal_only : {false, true})
    {
        SCOPED_TRACE(diagonal_only ? "block diagonal" : "block lower");
        const auto expected = block_lower_solve(ref, sizes, diagonal_only, {}, r);
        // One exact solver per block. It is declared before p and so destroyed after it, which
        // matters because p is given pointers to these solvers.
        ExactSolvers<T> local(3);
        TBlock<T> p;
        p.Set(3, sizes.data(), local.get());
        if(diagonal_only)
        {
            p.SetDiagonalSolver();
        }
        else
        {
            p.SetLSolver();
        }
        expect_near(build_and_apply(p, *A, r), expected, block_tol<T>());
        for(Backend to : {this->other(), this->backend()})
        {
            SCOPED_TRACE("moved to the " + backend_name(to));
            move(to, p, *A);
            expect_near(apply<T>(p, *A, r, 0), expected, block_tol<T>());
        }
    }
}

TYPED_TEST(preconditioners, block_preconditioner_takes_a_permutation_and_a_last_block)
{
    using T = typename TypeParam::value_type;
    const Csr<T> ref = nonsymmetric<T>(12);
    const auto r = rhs<T>(12);
    auto A = this->make(ref);
    const std::vector<int> sizes = {4, 4, 4};
    // Not its own inverse: perm[0] is 5 but perm[5] is 4. Applying it in the wrong direction would
    // therefore form other blocks and miss the reference.
    const std::vector<int> perm = {5, 0, 7, 2, 9, 4, 11, 6, 1, 8, 3, 10};
    // The blocks are cut after the permutation, so block_lower_solve gets the permuted matrix. No
    // solver kind is selected on p below, which makes the block lower form the expected default.
    const auto expected = permuted_solve(ref, perm, r,
                                         [&](const Csr<T>& B, const std::vector<T>& b)
                                         { return block_lower_solve(B, sizes, false, {}, b); });

    auto expect_permuted_blocks = [&](LocalMatrix<T>& op, Solver<T>** local)
    {
        TBlock<T> p;
        {
            // The preconditioner keeps its own copy of the permutation.
            auto P = make_local_vector(op, perm);
            p.Set(3, sizes.data(), local);
            p.SetPermutation(*P);
        }
        p.SetOperator(op);
        p.Build();
        expect_near(apply<T>(p, op, r, 0), expected, block_tol<T>());
        for(Backend to : {this->other(), this->backend()})
        {
            SCOPED_TRACE("moved to the " + backend_name(to));
            move(to, p, op);
            expect_near(apply<T>(p, op, r, 0), expected, block_tol<T>());
        }
    };
    {
        ExactSolvers<T> local(3);
        expect_permuted_blocks(*A, local.get());
    }
    {
        SCOPED_TRACE("COO operator");
        auto coo = this->make(ref, Format{COO, 1});
        ExactSolvers<T, Inversion> local(3);
        expect_permuted_blocks(*coo, local.get());
    }

    SCOPED_TRACE("external last block");
    // The size must equal the last block size, 4, since this matrix stands in for the last
    // diagonal block.
    const Csr<T> last = Tridiagonal<T>(4);
    auto L = this->make(last);
    ExactSolvers<T> local(3);
    TBlock<T> p;
    p.Set(3, sizes.data(), local.get());
    p.SetExternalLastMatrix(*L);
    // Only the last diagonal block differs from the plain sweep, and no permutation is set, so the
    // reference uses ref in its original order.
    expect_near(build_and_apply(p, *A, r), block_lower_solve(ref, sizes, false, dense(last), r),
                block_tol<T>());
}

TYPED_TEST(preconditioners, block_preconditioner_rebuilds)
{
    using T = typename TypeParam::value_type;
    const Csr<T> ref = nonsymmetric<T>(12);
    const auto r = rhs<T>(12);
    const std::vector<int> sizes = {6, 6};

    // The rebuild follows directly on Build with unchanged values, and the result is held against
    // the dense reference rather than an earlier application.
    expect_in_child(
        [&]
        {
            auto A = this->make(ref);
            ExactSolvers<T> local(2);
            TBlock<T> p;
            p.Set(2, sizes.data(), local.get());
            p.SetOperator(*A);
            p.Build();
            p.ReBuildNumeric();
            expect_near(apply<T>(p, *A, r, 0), block_lower_solve(ref, sizes, false, {}, r),
                        block_tol<T>());
        },
        0);
}

TYPED_TEST(preconditioners, preconditioners_cleared_and_moved_before_their_build_build_as_usual)
{
    using T = typename TypeParam::value_type;
    const Csr<T> ref = spd<T>(12);
    const auto r = rhs<T>(12);
    const auto colors = multicoloring(this->backend(), ref);
    const std::vector<int> sizes = {3, 5, 4};

    // The local solvers are declared ahead of the preconditioners that receive pointers to them,
    // so they are destroyed later.
    ExactSolvers<T> ras_local(2);
    ExactSolvers<T> block_local(3);

    FSAI<LocalMatrix<T>, LocalVector<T>, T> fsai_p;
    SPAI<LocalMatrix<T>, LocalVector<T>, T> spai_p;
    TNS<LocalMatrix<T>, LocalVector<T>, T> tns_p;
    TRAS<T> ras;
    // Set is called once, before the Clear in the loop, and not repeated. The expected results
    // therefore also require that Clear keeps the block layout and the local solvers.
    ras.Set(2, 1, ras_local.get());
    TMCSGS<T> sgs;
    TBlock<T> block;
    block.Set(3, sizes.data(), block_local.get());

    // The table holds plain pointers to the objects above and owns none of them. Every expected
    // vector is computed up front from the dense or reference routines.
    const std::vector<std::tuple<std::string, Solver<T>*, std::vector<T>>> cases = {
        {"FSAI", &fsai_p, fsai(ref, pattern(ref), r)},
        {"SPAI", &spai_p, spai(ref, r)},
        {"TNS", &tns_p, truncated_neumann(ref, r)},
        {"RAS", &ras, restricted_additive_schwarz(ref, 2, 1, r)},
        {"MultiColoredSGS", &sgs, permuted_solve(ref, colors.perm, r, sgs_solve<T>)},
        {"BlockPreconditioner", &block, block_lower_solve(ref, sizes, false, {}, r)}};

    // The preconditioners live on after their loop iteration, so their operators are kept too.
    // Holding them by unique_ptr means that growth of the vector moves the pointers and not the
    // matrices, and an operator already set stays at its address.
    std::vector<std::unique_ptr<LocalMatrix<T>>> matrices;
    for(const auto& [name, p, expected] : cases)
    {
        SCOPED_TRACE(name);
        // Clear and both moves run before any operator is set, so they meet an object with nothing
        // built. The usual order of SetOperator, Build and apply must then work as on a fresh one.
        p->Clear();
        p->MoveToAccelerator();
        p->MoveToHost();
        matrices.push_back(this->make(ref));
        p->SetOperator(*matrices.back());
        p->Build();
        expect_near(apply<T>(*p, *matrices.back(), r, 0), expected, block_tol<T>());
    }
}
