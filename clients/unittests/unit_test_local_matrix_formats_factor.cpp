// The per-format suite of the front-end matrix: factorizations, triangular
// solves, dense algebra and approximate inverses.
#include "unit_test_amg_reference.hpp"
#include "unit_test_local_matrix_formats.hpp"

#include "base/local_matrix.hpp"
#include "base/local_vector.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace velquin_unit
{
namespace local_matrix_data
{
namespace
{
// The cases whose backend keeps an analysis of the solve kind.
bool has_analysis(Backend b, unsigned format, const std::string& kind)
{
    using namespace velquin;
    // On the host, CSR keeps an analysis for every kind, while MCSR and DENSE do so for "LU"
    // alone: MCSR asked about "LL" gives false. The tests pair their Analyse and AnalyseClear
    // calls on this answer.
    if(b == Backend::Host)
    {
        return format == CSR || (kind == "LU" && (format == MCSR || format == DENSE));
    }
    // For a backend other than the host, BCSR joins CSR for every kind and MCSR has no analysis at
    // all.
    return format == CSR || format == BCSR || (kind == "LU" && format == DENSE);
}

// Bound for residuals of complete solves; it stays a double for both value types, so the float
// case compares against 1e-5 without rounding it first.
template <typename T> double solve_tol() { return std::is_same<T, float>::value ? 1e-5 : 1e-10; }

// Works in place: the matrix passed in holds the factors afterwards, so each entry needs a matrix
// of its own.
template <typename T> using Factorize = std::function<void(velquin::LocalMatrix<T>&)>;

TEST_P(local_matrix_formats, lu_factorizations_solve_a_banded_system)
{
    for_each_type<float_and_double>([&](auto tag) {
        using T = typename decltype(tag)::type;
        const Csr<T> ref = banded<T>(12);
        const std::vector<T> b = rhs<T>(ref.n);
        // Declared before the table because one entry captures it by reference. Its value is not
        // checked; that entry is judged by the solve, like the others.
        int niter = 0;

        // Each entry holds the trace label, the method name to look for in the fallback warning,
        // and the call. An empty method name turns the warning check of the factorization off, but
        // not that of LUSolve.
        const std::vector<std::tuple<std::string, std::string, Factorize<T>>> factorizations = {
            {"ILU0Factorize", "ILU0Factorize", [](auto& A) { A.ILU0Factorize(); }},
            {"ILUTFactorize", "ILUTFactorize", [](auto& A) { A.ILUTFactorize(0.0, 12); }},
            {"LUFactorize", "LUFactorize", [](auto& A) { A.LUFactorize(); }},
            {"ILUpFactorize(0)", "", [](auto& A) { A.ILUpFactorize(0, true); }},
            {"ItILU0Factorize", "",
             [&niter](auto& A) {
                 A.ItILU0Factorize(velquin::ItILU0Algorithm(0), 0, 200, scaled_tol<T>(1e-14),
                                   &niter, nullptr);
             }},
            {"ILUpFactorize(1) with levels", "", [](auto& A) { A.ILUpFactorize(1, true); }},
            {"ILUpFactorize(1) without levels", "", [](auto& A) { A.ILUpFactorize(1, false); }},
        };

        // Runs one entry from a fresh matrix to the residual: factorize, analyse where the backend
        // keeps an analysis, solve, compare. It is a lambda so that the same steps serve both the
        // direct loop and the child process further down.
        auto factorize_and_solve = [&](const auto& entry) {
            SCOPED_TRACE(std::get<0>(entry));
            auto A = this->make(ref);
            std::string log = logged([&] { std::get<2>(entry)(*A); });
            // A fallback may compute in another format or on the other side, but the factors have
            // to come back in the format and on the backend the matrix started with.
            EXPECT_EQ(velquin::_matrix_format_names[A->GetFormat()], format_name(this->format()));
            EXPECT_EQ(backend_of(*A), backend_name(this->backend()));
            if(!std::get<1>(entry).empty())
            {
                expect_fallback_warning(log, std::get<1>(entry), this->native(std::get<1>(entry)));
            }
            // The analysis belongs to the factors, so it comes after the factorization and before
            // the solve, and is cleared only once the solve is done.
            const bool analysed = has_analysis(this->backend(), this->format().id, "LU");
            if(analysed)
            {
                A->LUAnalyse();
            }
            auto x = this->vector_of(std::vector<T>(ref.n, T(0)));
            log = logged([&] { A->LUSolve(*this->vector_of(b), x.get()); });
            EXPECT_EQ(backend_of(*x), backend_name(this->backend()));
            // The solution is put back into ref, since A now holds factors. An incomplete
            // factorization passes only if the fill it drops does not matter at this tolerance,
            // which is why the system has to be a banded one.
            expect_close(ref.apply(values_of(*x)), b, solve_tol<T>());
            expect_fallback_warning(log, "LUSolve", this->native("LUSolve"));
            if(analysed)
            {
                A->LUAnalyseClear();
            }
        };

        // Pairs of a reason and an index into the table. These entries are put off to the end
        // because GTEST_SKIP returns from the enclosing lambda, and skipping inside the loop would
        // leave the later entries unchecked.
        std::vector<std::pair<std::string, size_t>> killed;
        for(size_t k = 0; k < factorizations.size(); ++k)
        {
            const std::string& name = std::get<0>(factorizations[k]);
            // rfind with position 0 is a prefix test: it takes both ILUpFactorize(1) entries, with
            // and without levels, and leaves ILUpFactorize(0) to run directly.
            if(name.rfind("ILUpFactorize(1)", 0) == 0
               && (this->is(velquin::DIA) || this->is(velquin::DENSE)))
            {
                killed.emplace_back("the SymbolicPower structure loses its zero entries in DIA "
                                    "and DENSE",
                                    k);
                continue;
            }
            factorize_and_solve(factorizations[k]);
        }
        for(const auto& kill : killed)
        {
            // The skip at the first put-off entry also ends the loop, so just its reason is
            // reported for this value type.
            if(!run_known_bugs())
            {
                GTEST_SKIP() << "known bug: " << kill.first;
            }
            expect_in_child([&] { factorize_and_solve(factorizations[kill.second]); }, 60);
        }
    });
}

TEST_P(local_matrix_formats, incomplete_cholesky_solves_a_tridiagonal_system)
{
    for_each_type<float_and_double>([&](auto tag) {
        using T = typename decltype(tag)::type;
        const Csr<T> ref = spd<T>(12);
        const std::vector<T> b = rhs<T>(ref.n);
        const double tol = solve_tol<T>();
        // The factorization sees just the lower triangle with its diagonal, while the residuals
        // below use the full symmetric ref: the factor times its transpose has to give back the
        // upper half as well.
        auto A = this->make(lower(ref, true));
        // Starts empty; ICFactorize has to size it, which the checks of GetSize below confirm for
        // ref.n entries.
        auto inv = this->vector_of(std::vector<T>());
        const bool analysed = has_analysis(this->backend(), this->format().id, "LL");

        A->ICFactorize(inv.get());
        EXPECT_EQ(velquin::_matrix_format_names[A->GetFormat()], format_name(this->format()));
        EXPECT_EQ(backend_of(*A), backend_name(this->backend()));
        if(analysed)
        {
            A->LLAnalyse();
        }

        // Filled with 7 rather than 0, so that a solve which adds to or reads the old contents of
        // its output shows up in the residual.
        auto x = this->vector_of(std::vector<T>(ref.n, T(7)));
        const std::string log = logged([&] { A->LLSolve(*this->vector_of(b), x.get()); });
        EXPECT_EQ(backend_of(*x), backend_name(this->backend()));
        expect_fallback_warning(log, "LLSolve", this->native("LLSolve"));

        // The overload that takes the vector from ICFactorize has to solve the same system as the
        // one without it.
        auto y = this->vector_of(std::vector<T>(ref.n, T(7)));
        A->LLSolve(*this->vector_of(b), *inv, y.get());
        EXPECT_EQ(backend_of(*y), backend_name(this->backend()));
        if(analysed)
        {
            // Both solves use the analysis, so it is cleared after the second one. The residuals
            // need just the vectors.
            A->LLAnalyseClear();
        }
        expect_close(ref.apply(values_of(*x)), b, tol);
        expect_close(ref.apply(values_of(*y)), b, tol);

        if(this->backend() == Backend::Host)
        {
            EXPECT_EQ(inv->GetSize(), ref.n);
            return;
        }

        // A factor made on the accelerator serves on the host.
        auto M = this->make(lower(ref, true));
        // The factor and its vector are made together and moved together, because the host solve
        // takes both. M gets no LLAnalyse, before or after the move.
        auto d = this->vector_of(std::vector<T>());
        M->ICFactorize(d.get());
        EXPECT_EQ(d->GetSize(), ref.n);
        M->MoveToHost();
        d->MoveToHost();
        auto z = make_local_vector<T>(Backend::Host, std::vector<T>(ref.n, T(7)));
        M->LLSolve(*make_local_vector<T>(Backend::Host, b), *d, z.get());
        expect_close(ref.apply(values_of(*z)), b, tol);
    });
}

TEST_P(local_matrix_formats, triangular_solves_use_the_triangular_parts)
{
    for_each_type<float_and_double>([&](auto tag) {
        using T = typename decltype(tag)::type;
        const Csr<T> ref = banded<T>(12);
        const std::vector<T> b = rhs<T>(ref.n);
        const double tol = std::is_same<T, float>::value ? 1e-5 : 1e-12;
        // The kind "L" matches neither "LU" exception, which leaves CSR on the host, and CSR and
        // BCSR elsewhere.
        const bool analysed = has_analysis(this->backend(), this->format().id, "L");

        for(bool unit : {false, true})
        {
            // The unit diagonal is requested through the argument of LAnalyse and UAnalyse. Where
            // no analysis is kept there is no way to ask for it, so just the stored diagonal is
            // tested.
            if(unit && !analysed)
            {
                continue;
            }
            SCOPED_TRACE(unit ? "unit diagonal" : "stored diagonal");
            // In the unit case the stored diagonal is left out before unit_triangle builds the
            // expected factor, although A itself still holds it. The solve therefore has to ignore
            // those stored values.
            const Csr<T> L = unit ? unit_triangle(lower(ref, false)) : lower(ref, true);
            const Csr<T> U = unit ? unit_triangle(upper(ref, false)) : upper(ref, true);
            auto A = this->make(ref);
            if(analysed)
            {
                // Both analyses are in place before either solve, so each solve also has to pick
                // the one for its own triangle.
                A->LAnalyse(unit);
                A->UAnalyse(unit);
            }

            auto x = this->vector_of(std::vector<T>(ref.n, T(0)));
            std::string log = logged([&] { A->LSolve(*this->vector_of(b), x.get()); });
            EXPECT_EQ(backend_of(*x), backend_name(this->backend()));
            expect_solves(L, values_of(*x), b, tol);
            expect_fallback_warning(log, "LSolve", this->native("LSolve"));

            auto y = this->vector_of(std::vector<T>(ref.n, T(0)));
            log = logged([&] { A->USolve(*this->vector_of(b), y.get()); });
            EXPECT_EQ(backend_of(*y), backend_name(this->backend()));
            expect_solves(U, values_of(*y), b, tol);
            expect_fallback_warning(log, "USolve", this->native("USolve"));

            if(analysed)
            {
                A->LAnalyseClear();
                A->UAnalyseClear();
            }
            // With tolerance 0: the analyses, solves and clears may not alter a single entry.
            this->expect_kept(*A, ref, 0.0);
        }
    });
}

TEST_P(local_matrix_formats, qr_decomposition_solves_and_inverts)
{
    for_each_type<float_and_double>([&](auto tag) {
        using T = typename decltype(tag)::type;
        const Csr<T> ref = banded<T>(12);
        const std::vector<T> b = rhs<T>(ref.n);
        const int n = ref.n;

        // DIA and ELL may come back as CSR after these operations; the other formats have to be
        // kept. The backend has to stay the same in either case.
        auto expect_format_and_backend = [&](const velquin::LocalMatrix<T>& M) {
            const std::string name = velquin::_matrix_format_names[M.GetFormat()];
            if(this->is(velquin::DIA) || this->is(velquin::ELL))
            {
                EXPECT_TRUE(name == format_name(this->format()) || name == "CSR") << name;
            }
            else
            {
                EXPECT_EQ(name, format_name(this->format()));
            }
            EXPECT_EQ(backend_of(M), backend_name(this->backend()));
        };

        auto A = this->make(ref);
        std::string log = logged([&] { A->QRDecompose(); });
        expect_format_and_backend(*A);
        expect_fallback_warning(log, "QRDecompose", this->native("QRDecompose"));
        auto x = this->vector_of(std::vector<T>(n, T(0)));
        A->QRSolve(*this->vector_of(b), x.get());
        EXPECT_EQ(backend_of(*x), backend_name(this->backend()));
        expect_close(ref.apply(values_of(*x)), b, solve_tol<T>());

        // Built anew from ref, since QRDecompose has overwritten A.
        auto Inv = this->make(ref);
        log = logged([&] { Inv->Invert(); });
        expect_format_and_backend(*Inv);
        expect_fallback_warning(log, "Invert", this->native("Invert"));
        // Row-major n by n, so the diagonal entry of row i is at i * n + i: row 2 of 12 gives 26.
        // The cast makes the product a size_t before it can overflow an int.
        std::vector<T> identity(static_cast<size_t>(n) * n, T(0));
        for(int i = 0; i < n; ++i)
        {
            identity[static_cast<size_t>(i) * n + i] = T(1);
        }
        // Checks the inverse from the left, Inv * ref. The product is formed densely, so the
        // positions Inv happens to store play no part.
        expect_close(dense_product(dense(csr_of(*Inv)), dense(ref), n, n, n), identity, tol<T>());
    });
}

TEST_P(local_matrix_formats, householder_reflects_a_column_onto_the_diagonal)
{
    for_each_type<float_and_double>([&](auto tag) {
        using T = typename decltype(tag)::type;
        const Csr<T> ref = banded<T>(12);
        const int idx = 3;
        // The reflection acts on rows idx to n - 1 of the column: for 12 rows and idx 3, that is 9
        // entries, with entry 0 on the diagonal.
        const int len = ref.n - idx;
        auto A = this->make(ref);
        auto v = this->vector_of(std::vector<T>(len, T(0)));
        T beta = T(0);

        const std::string log = logged([&] { A->Householder(idx, beta, v.get()); });
        expect_fallback_warning(log, "Householder", this->native("Householder"));
        EXPECT_EQ(backend_of(*v), backend_name(this->backend()));
        // Householder only hands back beta and v; the reflection is not applied to the matrix.
        this->expect_kept(*A, ref, 0.0);

        const std::vector<T> c = column(ref, idx);
        const std::vector<T> u = values_of(*v);
        ASSERT_EQ(u.size(), static_cast<size_t>(len));
        // The vector is scaled so that its leading entry is exactly 1, and beta is meant for that
        // scaling.
        EXPECT_EQ(u[0], 1.0);
        // ux collects the product of u with the lower part of the column. norm is the squared
        // length; the root is taken where it is compared.
        T ux = T(0);
        T norm = T(0);
        for(int i = 0; i < len; ++i)
        {
            ux += u[i] * c[idx + i];
            norm += c[idx + i] * c[idx + i];
        }
        std::vector<T> reflected(len);
        for(int i = 0; i < len; ++i)
        {
            // Applies I - beta u u^T to the column without forming the matrix: u^T c is the number
            // ux, so each entry costs one subtraction.
            reflected[i] = c[idx + i] - beta * u[i] * ux;
        }
        // A reflection keeps the length, so the whole norm ends up in the first entry. Its sign
        // may be either one, hence the absolute value. The tolerance is relative to the norm.
        EXPECT_NEAR(std::abs(reflected[0]), std::sqrt(norm), tol<T>() * std::sqrt(norm));
        for(int i = 1; i < len; ++i)
        {
            EXPECT_NEAR(reflected[i], 0.0, tol<T>() * std::sqrt(norm)) << "at index " << i;
        }
    });
}
} // namespace
} // namespace local_matrix_data
} // namespace velquin_unit
