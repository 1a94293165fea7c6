// The per-format suite of the front-end matrix: products with vectors and the
// value operations.
#include "unit_test_local_matrix_formats.hpp"

#include "base/local_matrix.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace velquin_unit
{
namespace local_matrix_data
{
namespace
{
using velquin::LocalMatrix;

// float's machine epsilon over double's, times the double tolerance.
template <typename T> double product_tolerance()
{
    // The ratio is 2^-23 over 2^-52, that is 2^29 = 536870912, which gives float a tolerance of
    // about 5.4e-6.
    return std::is_same<T, float>::value ? 1e-14 * 536870912.0 : 1e-14;
}

// The expected result of ApplyAdd with the scalar 3 on a target filled with 0.5: a product entry
// of 2 becomes 6.5. The two constants have to stay equal to those the tests below pass. The
// argument is a copy, so the caller's product is left alone.
template <typename T> std::vector<T> added(std::vector<T> p)
{
    for(T& v : p)
    {
        v = v * T(3) + T(0.5);
    }
    return p;
}

// Compares Apply and ApplyAdd with the product the reference CSR computes, for each of the
// matrices chosen for the format.
TEST_P(local_matrix_formats, apply_and_apply_add_match_the_reference)
{
    for_each_type<float_and_double>([&](auto tag) {
        using T = typename decltype(tag)::type;
        const double tol = product_tolerance<T>();
        for(const auto& named : matrices<T>(this->format()))
        {
            SCOPED_TRACE(named.first);
            const Csr<T>& ref = named.second;
            // The input is as long as the matrix has columns and the output as long as it has
            // rows; the sizes are kept apart so that the test also fits matrices that are not
            // square.
            const std::vector<T> x = rhs<T>(ref.m);
            const std::vector<T> y0(ref.n, T(0.5));

            auto A = this->make(ref);
            auto vx = this->vector_of(x);
            // NaN first, so that a row the product leaves unwritten shows.
            auto vy = this->vector_of(std::vector<T>(ref.n, std::numeric_limits<T>::quiet_NaN()));
            A->Apply(*vx, vy.get());
            expect_vector(*vy, ref.apply(x), this->backend(), tol);

            // ApplyAdd reads its target as well as writing it, so it gets a new vector with known
            // values in place of the Apply result.
            vy = this->vector_of(y0);
            A->ApplyAdd(*vx, T(3), vy.get());
            // One exact comparison after both products shows that neither of them changed the
            // matrix.
            this->expect_kept(*A, ref, 0.0);
            expect_vector(*vy, added(ref.apply(x)), this->backend(), tol);
        }
    });
}

// Wide and tall matrices catch a product that mixes up rows and columns, which a square one would
// hide. Apply is checked first, then ApplyAdd as a separate step.
TEST_P(local_matrix_formats, apply_of_a_rectangular_matrix)
{
    if(this->is(velquin::MCSR))
    {
        GTEST_SKIP() << "MCSR holds square matrices";
    }

    for_each_type<float_and_double>([&](auto tag) {
        using T = typename decltype(tag)::type;
        for(const Csr<T>& ref : wide_and_tall<T>())
        {
            SCOPED_TRACE(std::to_string(ref.n) + " x " + std::to_string(ref.m));
            const std::vector<T> x = rhs<T>(ref.m);
            auto A = this->make(ref);
            auto vx = this->vector_of(x);
            auto vy = this->vector_of(rhs<T>(ref.n));
            // If the conversion had ended in another format, the product below would pass without
            // having exercised the format of the case.
            EXPECT_EQ(velquin::_matrix_format_names[A->GetFormat()], format_name(this->format()));
            A->Apply(*vx, vy.get());
            expect_vector(*vy, ref.apply(x), this->backend(), product_tolerance<T>());
        }
    });

    // Kept as a callable so that the same checks can run directly or be handed to expect_in_child.
    const auto apply_add_checks = [&] {
        for_each_type<float_and_double>([&](auto tag) {
            using T = typename decltype(tag)::type;
            for(const Csr<T>& ref : wide_and_tall<T>())
            {
                SCOPED_TRACE(std::to_string(ref.n) + " x " + std::to_string(ref.m));
                const std::vector<T> x = rhs<T>(ref.m);
                auto vy = this->vector_of(std::vector<T>(ref.n, T(0.5)));
                // The matrix and the input are temporaries that live until the end of the
                // statement, which covers the call. The target has a name because it is read
                // afterwards.
                this->make(ref)->ApplyAdd(*this->vector_of(x), T(3), vy.get());
                expect_vector(*vy, added(ref.apply(x)), this->backend(), product_tolerance<T>());
            }
        });
    };

    if(this->backend() == Backend::Host && this->is(velquin::BCSR))
    {
        // By this point the Apply checks have already run, so only the ApplyAdd half is left out.
        if(!run_known_bugs())
        {
            GTEST_SKIP() << "known bug: "
                         << "host BCSR ApplyAdd asserts that the matrix is square";
        }
        expect_in_child(apply_add_checks, 60);
        return;
    }
    apply_add_checks();
}

// Zeros has to clear the values and leave the stored positions, the format and the side as they
// were.
TEST_P(local_matrix_formats, zeros_keeps_the_pattern)
{
    for_each_type<float_and_double>([&](auto tag) {
        using T = typename decltype(tag)::type;
        auto A = this->make(banded<T>(12));
        // Taken from the converted matrix and not from the reference, because a format may store
        // more positions than the reference has.
        const int64_t nnz = A->GetNnz();
        A->Zeros();
        EXPECT_EQ(A->GetNnz(), nnz);
        EXPECT_EQ(velquin::_matrix_format_names[A->GetFormat()], format_name(this->format()));
        EXPECT_EQ(backend_of(*A), backend_name(this->backend()));
        for(const T& v : csr_of(*A).val)
        {
            EXPECT_EQ(v, T(0));
        }
    });
}

// The entries A stores: a DENSE matrix stores every one, zeros included.
template <typename T> Csr<T> stored_entries(const LocalMatrix<T>& A)
{
    // The expected values are derived from this list, so it must name every position a scalar
    // operation can reach. In a DENSE matrix that includes the zeros: AddScalar(1.5) turns a
    // stored 0 into 1.5.
    const Csr<T> a = csr_of(A);
    if(A.GetFormat() != velquin::DENSE)
    {
        return a;
    }
    const std::vector<T> values = dense(a);
    Csr<T> every(a.n, a.m);
    for(int i = 0; i < a.n; ++i)
    {
        for(int j = 0; j < a.m; ++j)
        {
            // The values lie row by row, so entry (i, j) is at i * m + j; for 12 columns, (2, 3)
            // is at 27. The cast makes the multiplication run in size_t instead of int.
            every.add(j, values[static_cast<size_t>(i) * a.m + j]);
        }
        every.end_row();
    }
    return every;
}

// Each case pairs a call on the matrix with a function that gives the expected value of one entry
// from its row, column and old value.
TEST_P(local_matrix_formats, scales_and_adds_scalars)
{
    for_each_type<float_and_double>([&](auto tag) {
        using T = typename decltype(tag)::type;
        using Transform = std::function<T(int, int, T)>;
        // The name does three jobs: it labels a failure, it is the operation looked for in the
        // fallback warning and it is the key for native(). It therefore has to match the method
        // name exactly.
        struct Case
        {
            std::string name;
            std::function<void(LocalMatrix<T>&)> apply;
            Transform f;
        };

        // The scalars 2, 3, -2, 1.5, 4 and -0.5 are exact in float and double, which suits the
        // comparison with tolerance 0 below.
        const std::vector<Case> cases = {
            {"Scale", [](LocalMatrix<T>& A) { A.Scale(T(2)); },
             [](int, int, T v) { return T(2) * v; }},
            {"ScaleDiagonal", [](LocalMatrix<T>& A) { A.ScaleDiagonal(T(3)); },
             [](int i, int j, T v) { return i == j ? T(3) * v : v; }},
            {"ScaleOffDiagonal", [](LocalMatrix<T>& A) { A.ScaleOffDiagonal(T(-2)); },
             [](int i, int j, T v) { return i != j ? T(-2) * v : v; }},
            {"AddScalar", [](LocalMatrix<T>& A) { A.AddScalar(T(1.5)); },
             [](int, int, T v) { return v + T(1.5); }},
            {"AddScalarDiagonal", [](LocalMatrix<T>& A) { A.AddScalarDiagonal(T(4)); },
             [](int i, int j, T v) { return i == j ? v + T(4) : v; }},
            {"AddScalarOffDiagonal", [](LocalMatrix<T>& A) { A.AddScalarOffDiagonal(T(-0.5)); },
             [](int i, int j, T v) { return i != j ? v + T(-0.5) : v; }},
        };

        for(const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            // A new matrix for every case, so that the operations do not add up.
            auto A = this->make(banded<T>(12));
            // Has to be computed before the call, because it starts from the values A holds now.
            const Csr<T> expected = transformed(stored_entries(*A), c.f);
            const std::string log = logged([&] { c.apply(*A); });
            this->expect_kept(*A, expected, 0.0);
            expect_fallback_warning(log, c.name, this->native(c.name));
        }
    });
}
} // namespace
} // namespace local_matrix_data
} // namespace velquin_unit
