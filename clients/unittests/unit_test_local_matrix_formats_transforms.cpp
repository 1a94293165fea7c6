// The per-format suite of the front-end matrix: permutations.
#include "unit_test_local_matrix_formats.hpp"

#include "base/local_matrix.hpp"
#include "base/local_vector.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

namespace velquin_unit
{
namespace local_matrix_data
{
namespace
{
// (5 i + 3) mod n: a permutation of 0 .. n - 1 when 5 does not divide n.
std::vector<int> scrambled(int n)
{
    std::vector<int> p(n);
    for(int i = 0; i < n; ++i)
    {
        p[i] = (5 * i + 3) % n;
    }
    return p;
}

TEST_P(local_matrix_formats, permute_moves_rows_and_columns)
{
    for_each_type<float_and_double>([&](auto tag) {
        using T = typename decltype(tag)::type;
        const Csr<T> ref = banded<T>(12);
        const std::vector<int> perm = scrambled(ref.n);
        auto A = this->make(ref);
        const std::string log = logged([&] { A->Permute(*this->vector_of(perm)); });
        expect_fallback_warning(log, "Permute", this->native("Permute"));
        this->expect_kept(*A, permuted(ref, perm), 0.0);
    });
}

TEST_P(local_matrix_formats, permute_backward_undoes_permute)
{
    for_each_type<float_and_double>([&](auto tag) {
        using T = typename decltype(tag)::type;
        const Csr<T> ref = banded<T>(12);
        const std::vector<int> perm = scrambled(ref.n);
        auto B = this->make(permuted(ref, perm));
        const std::string log = logged([&] { B->PermuteBackward(*this->vector_of(perm)); });
        expect_fallback_warning(log, "PermuteBackward", this->is(velquin::COO));
        EXPECT_EQ(velquin::_matrix_format_names[B->GetFormat()], format_name(this->format()));
        EXPECT_EQ(backend_of(*B), backend_name(this->backend()));
        this->expect_kept(*B, ref, 0.0);
    });
}
} // namespace
} // namespace local_matrix_data
} // namespace velquin_unit
