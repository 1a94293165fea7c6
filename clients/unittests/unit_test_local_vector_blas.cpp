// LocalVector on the host and on the accelerator: updates, reductions, scans,
// transfers and BLAS-like operations.
#include "unit_test_local_vector.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <numeric>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

using namespace velquin;
using namespace velquin_unit;

// Each type list pairs value types with backends, and a test body below is instantiated once per
// pair of its suite. Scale, the dot products, Asum and Amax use floating_types_and_host_integers,
// so their int and int64_t cases run on the host alone. Moving those suites to numeric_types would
// run integer operations that the accelerator leaves undefined.
TYPED_TEST_SUITE(local_vector, numeric_types, TypedName);
TYPED_TEST_SUITE(local_vector_blas, floating_types_and_host_integers, TypedName);
TYPED_TEST_SUITE(local_vector_norm, floating_types, TypedName);
TYPED_TEST_SUITE(local_vector_abs, floating_types_and_host_integers, TypedName);
TYPED_TEST_SUITE(local_vector_power, power_types, TypedName);

// ---------------------------------------------------------------------------
// local_vector: entrywise and ranged updates

TYPED_TEST(local_vector, updates_combine_the_vectors_entrywise)
{
    using T      = typename TypeParam::value_type;
    using Vec = LocalVector<T>;

    const std::vector<T> a     = x<T>();
    const std::vector<T> b     = y<T>();
    // The third operand is the difference of the first two, so ScaleAdd2 and the two-operand
    // product get a vector that is neither a nor b.
    const std::vector<T> c     = elementwise(a, b, [](T p, T q) { return p - q; });
    const T              alpha = from_int<T>(3);
    const T              beta  = from_int<T>(-2);
    const T              gamma = from_int<T>(-1);

    std::vector<T> expected(a.size());
    for(size_t i = 0; i < a.size(); ++i)
    {
        // With a[i] = 5 and b[i] = 2, c[i] is 3 and the reference is 3 * 5 - 2 * 2 - 3 = 8.
        expected[i] = alpha * a[i] + beta * b[i] + gamma * c[i];
    }

    // One row of the table. All updates share the signature of the widest one, and a lambda leaves
    // the operands it does not need unnamed, so the same two loops can drive every row.
    struct Update
    {
        const char*                                              name;
        std::function<void(Vec& v, const Vec& w, const Vec& u)> apply;
        std::vector<T>                                           reference; // v from a, w from b, u from c
    };
    // The lambdas hold alpha, beta and gamma by reference, so the table must not outlive these
    // locals.
    const std::vector<Update> updates = {
        {"AddScale",
         [&](Vec& v, const Vec& w, const Vec&) { v.AddScale(w, alpha); },
         elementwise(a, b, [&](T p, T q) { return p + alpha * q; })},
        {"ScaleAdd",
         [&](Vec& v, const Vec& w, const Vec&) { v.ScaleAdd(alpha, w); },
         elementwise(a, b, [&](T p, T q) { return alpha * p + q; })},
        {"ScaleAddScale",
         [&](Vec& v, const Vec& w, const Vec&) { v.ScaleAddScale(alpha, w, beta); },
         elementwise(a, b, [&](T p, T q) { return alpha * p + beta * q; })},
        {"ScaleAdd2",
         [&](Vec& v, const Vec& w, const Vec& u) { v.ScaleAdd2(alpha, w, beta, u, gamma); },
         expected},
        {"PointWiseMult(x)",
         [](Vec& v, const Vec& w, const Vec&) { v.PointWiseMult(w); },
         elementwise(a, b, [](T p, T q) { return p * q; })},
        {"PointWiseMult(x, y)",
         [](Vec& v, const Vec& w, const Vec& u) { v.PointWiseMult(w, u); },
         elementwise(b, c, [](T p, T q) { return p * q; })}};

    for(const Update& update : updates)
    {
        SCOPED_TRACE(update.name);
        // An update overwrites v, so each row builds its operands anew; otherwise the result of
        // one row would be the input of the next.
        auto v = this->vec(a);
        auto w = this->vec(b);
        auto u = this->vec(c);
        update.apply(*v, *w, *u);
        // The comparison has no tolerance. Test data whose products or sums round in T could fail
        // here on a backend that evaluates the terms in another order.
        EXPECT_EQ(values_of(*v), update.reference);
    }

    // Every update accepts empty operands, also one empty vector as both.
    auto e = this->vec(std::vector<T>());
    auto f = this->vec(std::vector<T>());
    for(const Update& update : updates)
    {
        // The same e passes through all rows, so the size check after the loop covers the whole
        // sequence of updates.
        update.apply(*e, *f, *f);
    }
    EXPECT_EQ(e->GetSize(), 0);
}

TYPED_TEST(local_vector, scale_add_scale_with_offsets_updates_only_the_range)
{
    using T = typename TypeParam::value_type;

    const std::vector<T> a     = x<T>();
    const std::vector<T> b     = y<T>();
    const T              alpha = from_int<T>(3);
    const T              beta  = from_int<T>(-2);

    auto v = this->vec(a);
    auto w = this->vec(b);
    // The last three arguments are the offset in w, the offset in v and the count: entries 2 to 6
    // of v are combined with entries 4 to 8 of w. The two offsets differ so that swapping them
    // changes the result.
    v->ScaleAddScale(alpha, *w, beta, 4, 2, 5);

    // Starting from a copy of a makes the comparison also cover entries 0, 1 and 7 onwards, which
    // the call must leave alone.
    std::vector<T> expected = a;
    for(size_t i = 0; i < 5; ++i)
    {
        expected[2 + i] = alpha * a[2 + i] + beta * b[4 + i];
    }
    EXPECT_EQ(values_of(*v), expected);
}

// ---------------------------------------------------------------------------
// local_vector: reduction, scans, restriction and prolongation

TYPED_TEST(local_vector, reduce_and_scans_sum_the_entries)
{
    using T = typename TypeParam::value_type;

    const std::vector<T> a = x<T>();
    std::vector<T>       inclusive(a.size());
    std::vector<T>       exclusive(a.size());
    T                    sum = T(0);
    for(size_t i = 0; i < a.size(); ++i)
    {
        // The exclusive entry is stored before a[i] is added and the inclusive one after it. For
        // 1, 2, 3 this gives 0, 1, 3 and 1, 3, 6, so the exclusive scan returns 3 and not the full
        // sum 6.
        exclusive[i] = sum;
        sum          = sum + a[i];
        inclusive[i] = sum;
    }

    EXPECT_EQ(this->vec(a)->Reduce(), sum);
    EXPECT_EQ(this->vec(std::vector<T>())->Reduce(), T(0));

    struct Scan
    {
        const char*                          name;
        // Content of the vector before the scan: the input itself for the forms without an
        // operand, the filler for the others.
        std::vector<T>                       start;
        std::function<T(LocalVector<T>& v)> scan;
        std::vector<T>                       expected;
    };
    // The two-operand forms start from a filler that must not enter the result.
    const std::vector<T>    filler(a.size(), from_int<T>(7));
    // The first two lambdas capture by reference because they build their operand from a through
    // the fixture; the in-place forms need nothing but v.
    const std::vector<Scan> scans = {
        {"InclusiveSum(vec)",
         filler,
         [&](LocalVector<T>& v) { return v.InclusiveSum(*this->vec(a)); },
         inclusive},
        {"ExclusiveSum(vec)",
         filler,
         [&](LocalVector<T>& v) { return v.ExclusiveSum(*this->vec(a)); },
         exclusive},
        {"InclusiveSum()", a, [](LocalVector<T>& v) { return v.InclusiveSum(); }, inclusive},
        {"ExclusiveSum()", a, [](LocalVector<T>& v) { return v.ExclusiveSum(); }, exclusive}};

    for(const Scan& s : scans)
    {
        SCOPED_TRACE(s.name);
        auto v = this->vec(s.start);
        // The result is the last entry of the scan: for the exclusive scan the
        // sum of all entries but the last.
        EXPECT_EQ(s.scan(*v), s.expected.back());
        EXPECT_EQ(values_of(*v), s.expected);
    }
}

TYPED_TEST(local_vector, restriction_sums_and_prolongation_copies_back)
{
    using T = typename TypeParam::value_type;

    const std::vector<T>   fine = x<T>();
    // map[i] is the coarse entry that fine entry i belongs to, and -1 means that it belongs to
    // none. Coarse entry 0 collects fine entries 0, 4 and 9. The map needs one entry per fine
    // value, and its values must stay below the coarse size of 4.
    const std::vector<int> map  = {0, 2, -1, 1, 0, 2, 3, -1, 1, 0, 3, 2};

    std::vector<T> coarse(4, T(0));
    for(size_t i = 0; i < fine.size(); ++i)
    {
        if(map[i] >= 0)
        {
            coarse[map[i]] += fine[i];
        }
    }
    // Fine entries 2 and 7 are mapped to -1 and stay zero here, so Prolongation must write a zero
    // there and not keep the filler.
    std::vector<T> prolonged(fine.size(), T(0));
    for(size_t i = 0; i < fine.size(); ++i)
    {
        if(map[i] >= 0)
        {
            prolonged[i] = coarse[map[i]];
        }
    }

    // The outputs start from a filler, so that kept or added old content shows.
    auto m = this->vec(map);
    auto c = this->vec(std::vector<T>(coarse.size(), from_int<T>(7)));
    auto f = this->vec(fine);

    std::string log = logged([&] { c->Restriction(*f, *m); });
    // Even when the work falls back to the host, the result has to end on the backend of the case,
    // so the side is checked apart from the values.
    EXPECT_EQ(backend_of(*c), this->here());
    EXPECT_EQ(values_of(*c), coarse);
    expect_host_fallback(log, "Restriction", this->backend());

    auto p = this->vec(std::vector<T>(fine.size(), from_int<T>(7)));
    // Prolongation reads the c that Restriction has just filled, so the order matters and a wrong
    // restriction makes this half fail as well.
    log    = logged([&] { p->Prolongation(*c, *m); });
    EXPECT_EQ(backend_of(*p), this->here());
    EXPECT_EQ(values_of(*p), prolonged);
    expect_host_fallback(log, "Prolongation", this->backend());

    auto e  = this->vec(std::vector<T>());
    auto em = this->vec(std::vector<int>());
    // The temporary operand lives until the end of the full expression, which is long enough for
    // the call to use it.
    e->Restriction(*this->vec(std::vector<T>()), *em);
    e->Prolongation(*this->vec(std::vector<T>()), *em);
    EXPECT_EQ(e->GetSize(), 0);
}

// ---------------------------------------------------------------------------
// local_vector: index adds; local_vector_blas, _norm, _abs

TYPED_TEST(local_vector, add_index_values_adds_at_the_indices)
{
    using T = typename TypeParam::value_type;

    const std::vector<T>   a         = x<T>();
    // The indices are unsorted and include the first and the last entry. None repeats, so this
    // test does not settle what a duplicate index gives.
    const std::vector<int> positions = {9, 2, 0, 11, 5};
    const std::vector<T>   values    = from_ints<T>({10, 20, 30, 40, 50});

    std::vector<T> add = a;
    for(size_t k = 0; k < positions.size(); ++k)
    {
        // The first pair adds 10 to entry 9; entries whose index is not listed keep their value
        // from a.
        add[positions[k]] += values[k];
    }

    auto v = this->vec(a);
    v->AddIndexValues(*this->vec(positions), *this->vec(values));
    EXPECT_EQ(values_of(*v), add);
}

TYPED_TEST(local_vector_blas, scale_multiplies_every_entry)
{
    using T = typename TypeParam::value_type;

    const std::vector<T> a     = x<T>();
    const T              alpha = from_int<T>(3);

    auto v = this->vec(a);
    v->Scale(alpha);
    // The helper takes two vectors, so a is passed twice and the lambda ignores the second value.
    EXPECT_EQ(values_of(*v), elementwise(a, a, [&](T p, T) { return p * alpha; }));

    auto e = this->vec(std::vector<T>());
    e->Scale(alpha);
    EXPECT_EQ(e->GetSize(), 0);
}

TYPED_TEST(local_vector_blas, dot_conjugates_this_vector_and_dot_non_conj_does_not)
{
    using T = typename TypeParam::value_type;

    const std::vector<T> a = x<T>();
    const std::vector<T> b = y<T>();

    T dot          = T(0);
    T dot_non_conj = T(0);
    for(size_t i = 0; i < a.size(); ++i)
    {
        // The conjugate falls on the entry of the vector that Dot is called on. For 1+2i and 3+i
        // the term is 5-5i with the conjugate and 1+7i without it, so swapped operands or a
        // missing conjugate show in the complex cases.
        dot += conj_of(a[i]) * b[i];
        dot_non_conj += a[i] * b[i];
    }

    auto v = this->vec(a);
    auto w = this->vec(b);
    EXPECT_EQ(v->Dot(*w), dot);
    EXPECT_EQ(v->DotNonConj(*w), dot_non_conj);

    auto e = this->vec(std::vector<T>());
    auto f = this->vec(std::vector<T>());
    // An empty sum is zero, for both products.
    EXPECT_EQ(e->Dot(*f), T(0));
    EXPECT_EQ(e->DotNonConj(*f), T(0));
}

TYPED_TEST(local_vector_norm, norm_is_the_euclidean_norm)
{
    using T = typename TypeParam::value_type;

    double squares = 0.0;
    for(const T& value : x<T>())
    {
        // std::norm gives the squared modulus, 25 for 3+4i, so the root is taken once after the
        // loop. The sum runs in double also for the single precision types.
        squares += std::norm(std::complex<double>(value));
    }
    // Norm returns a T, so for a complex type the reference is a number with zero imaginary part.
    expect_near(this->vec(x<T>())->Norm(), T(std::sqrt(squares)), tol<T>());
    EXPECT_EQ(this->vec(std::vector<T>())->Norm(), T(0));
}

TYPED_TEST(local_vector_abs, asum_sums_the_magnitudes)
{
    using T = typename TypeParam::value_type;

    const std::vector<T> a    = x<T>();
    const T              asum = this->vec(a)->Asum();
    EXPECT_EQ(this->vec(std::vector<T>())->Asum(), T(0));

    // The branch is chosen at compile time because imag() and T::value_type do not exist for the
    // real types.
    if constexpr(is_complex<T>::value)
    {
        // Moduli, not the absolute values of both parts.
        double reference = 0.0;
        for(const T& value : a)
        {
            // An entry 3+4i counts as 5 here; adding the absolute values of its parts would give
            // 7.
            reference += std::abs(std::complex<double>(value));
        }
        // The imaginary part must be exactly zero, while the real part gets a tolerance because
        // the moduli involve rounded square roots.
        EXPECT_EQ(asum.imag(), typename T::value_type(0));
        expect_near(asum, T(reference), tol<T>());
    }
    else
    {
        T reference = T(0);
        for(const T& value : a)
        {
            reference += magnitude(value);
        }
        EXPECT_EQ(asum, reference);
    }
}

// ---------------------------------------------------------------------------
// local_vector_abs: amax; local_vector_power; local_vector_sort

TYPED_TEST(local_vector_abs, amax_returns_the_index_and_the_largest_magnitude)
{
    using T = typename TypeParam::value_type;

    // Starts at a nonzero value so that the zero which Amax has to store for an empty vector can
    // be told from an untouched argument.
    T value = from_int<T>(5);
    EXPECT_EQ(this->vec(std::vector<T>())->Amax(value), -1);
    EXPECT_EQ(value, T(0));

    // First, middle (over the largest entry of x) and last position; the
    // negative sign makes the largest magnitude the smallest value.
    for(int position : {0, 5, 11})
    {
        for(int sign : {1, -1})
        {
            SCOPED_TRACE("at " + std::to_string(position) + " with sign " + std::to_string(sign));
            std::vector<T> a = x<T>();
            // The planted entry must exceed all other magnitudes in x, otherwise the expected
            // index would not be unique.
            a[position]      = from_int<T>(20 * sign);

            T found = T(0);
            EXPECT_EQ(this->vec(a)->Amax(found), position);
            // Amax reports the magnitude and not the entry: for a real type with sign -1 the entry
            // is -20 but the result is 20.
            expect_near(found, magnitude(a[position]), tol<T>());
        }
    }
}

TYPED_TEST(local_vector_power, power_raises_every_entry)
{
    using T = typename TypeParam::value_type;

    // Integers: 2 squares and 3 cubes exactly. The other types: 0.5 of exact
    // squares gives the roots back (the principal ones for the complex types),
    // then 3 cubes them.
    const auto     times = [](T p, T q) { return p * q; };
    std::vector<T> input;
    std::vector<T> after_first;
    double         first = 0.5;
    if constexpr(std::is_integral<T>::value)
    {
        // The negative entry and the zero are deliberate edge cases: -2 becomes 4 and then 64, and
        // 0 stays 0.
        input       = from_ints<T>({1, -2, 3, 0, 5});
        after_first = elementwise(input, input, times);
        first       = 2.0;
    }
    else
    {
        if constexpr(is_complex<T>::value)
        {
            // Squaring and taking the root gives a number back only if it is the principal root,
            // so no real part here is negative. T(0, 2) is the border case: its square is -4,
            // whose principal root is 2i.
            after_first = {T(3, 4), T(2, 1), T(1, 1), T(0, 2)};
        }
        else
        {
            after_first = {T(1), T(2), T(3), T(4), T(0.5)};
        }
        // The input is built backwards from the wanted roots: 3 is stored as 9, and 3+4i as
        // -7+24i.
        input = elementwise(after_first, after_first, times);
    }
    // The second Power acts on the result of the first, so the cubes are those of after_first: an
    // input of 4 becomes 2 and then 8.
    const std::vector<T> after_cube = elementwise(after_first, after_first, [](T p, T) { return p * p * p; });

    auto v = this->vec(input);
    v->Power(first);
    if constexpr(std::is_integral<T>::value)
    {
        // Integer powers must match exactly; the other types are compared with a tolerance in the
        // branch below.
        EXPECT_EQ(values_of(*v), after_first);
        v->Power(3.0);
        EXPECT_EQ(values_of(*v), after_cube);
    }
    else
    {
        expect_near(values_of(*v), after_first);
        v->Power(3.0);
        expect_near(values_of(*v), after_cube);
    }

    auto e = this->vec(std::vector<T>());
    e->Power(2.0);
    EXPECT_EQ(e->GetSize(), 0);
}
