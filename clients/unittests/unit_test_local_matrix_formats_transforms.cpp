// The per-format suite of the front-end matrix: permutations, transposes,
// compression, the Gershgorin bounds and the keys.
#include "unit_test_local_matrix_formats.hpp"

#include "base/local_matrix.hpp"
#include "base/local_vector.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

namespace velquin_unit
{
namespace local_matrix_data
{
namespace
{
// Permutes rows and columns with the same vector and expects exactly the reference permutation,
// since values are moved and not computed.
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
        // The input is permuted by the reference code and not by Permute, so an error in Permute
        // cannot cancel one in PermuteBackward.
        auto B = this->make(permuted(ref, perm));
        const std::string log = logged([&] { B->PermuteBackward(*this->vector_of(perm)); });
        // The flag is true for COO alone here, where the other tests ask native().
        expect_fallback_warning(log, "PermuteBackward", this->is(velquin::COO));
        EXPECT_EQ(velquin::_matrix_format_names[B->GetFormat()], format_name(this->format()));
        EXPECT_EQ(backend_of(*B), backend_name(this->backend()));
        this->expect_kept(*B, ref, 0.0);
    });
}
// Transposes in place, into an empty matrix of the same format, into an empty matrix that was
// given no format, and from CSR into a matrix that already has the format and entries of the case.
TEST_P(local_matrix_formats, transposes)
{
    for_each_type<float_and_double>([&](auto tag) {
        using T = typename decltype(tag)::type;
        const Csr<T> ref = banded<T>(12);

        auto A = this->make(ref);
        A->Transpose();
        this->expect_kept(*A, transposed(ref), 0);

        auto transpose = this->template empty<T>();
        this->make(ref)->Transpose(transpose.get());
        this->expect_kept(*transpose, transposed(ref), 0);

        auto into_csr = empty_local_matrix<T>(this->backend());
        this->make(ref)->Transpose(into_csr.get());
        // The target takes over the format of the source, although it was created without it.
        this->expect_kept(*into_csr, transposed(ref), 0);

        auto from_csr = this->make(banded<T>(12));
        make_local_matrix(this->backend(), ref, csr_format)->Transpose(from_csr.get());
        // Here too the source decides: the target ends in CSR and its former entries must be gone.
        expect_matrix(*from_csr, transposed(ref), csr_format, this->backend(), 0);

        if(!this->is(velquin::MCSR))
        {
            for(const Csr<T>& rect : wide_and_tall<T>())
            {
                SCOPED_TRACE(std::to_string(rect.n) + " x " + std::to_string(rect.m));
                auto R = this->make(rect);
                R->Transpose();
                // In place, the matrix has to exchange its dimensions too: an n x m matrix becomes
                // m x n.
                this->expect_kept(*R, transposed(rect), 0);
            }
        }
    });
}

// Even without entries the dimensions have to be exchanged, 4 x 6 to 6 x 4. A shape that is not
// square makes a missing exchange visible.
TEST_P(local_matrix_formats, transpose_of_a_matrix_without_entries)
{
    for_each_type<float_and_double>([&](auto tag) {
        using T = typename decltype(tag)::type;
        Csr<T> ref(4, 6);
        for(int i = 0; i < 4; ++i)
        {
            ref.end_row();
        }
        const Csr<T> expected = transposed(ref);
        auto A = this->make(ref);

        // The target starts with the entries of a 12 x 12 matrix, so anything left behind by the
        // transpose would show.
        auto transpose = this->make(banded<T>(12));
        A->Transpose(transpose.get());
        this->expect_kept(*transpose, expected, 0);

        auto from_csr = this->make(banded<T>(12));
        make_local_matrix(this->backend(), ref, csr_format)->Transpose(from_csr.get());
        expect_matrix(*from_csr, expected, csr_format, this->backend(), 0);

        // Comes last because it overwrites A, which the first check still needs as its source.
        A->Transpose();
        this->expect_kept(*A, expected, 0);
    });
}

TEST_P(local_matrix_formats, compress_drops_small_entries)
{
    for_each_type<float_and_double>([&](auto tag) {
        using T = typename decltype(tag)::type;
        // Puts 0.25 just right of the diagonal, below the threshold of 0.5, so that there are
        // entries to drop.
        const Csr<T> ref
            = transformed(banded<T>(12), [](int i, int j, T v) { return j == i + 1 ? T(0.25) : v; });
        auto A = this->make(ref);
        A->Compress(0.5);
        // An entry stays only if its absolute value is strictly above the threshold: 0.25 goes, a
        // value of exactly 0.5 would go as well, and a large negative one stays.
        this->expect_kept(
            *A, filtered(ref, [](int, int, const T& v) { return std::abs(v) > T(0.5); }), 0);
    });
}

// Each row gives an interval around its diagonal value, as wide to either side as the sum of the
// absolute off-diagonal values; the bounds are the lowest and the highest end of all intervals.
TEST_P(local_matrix_formats, gershgorin_bounds_the_spectrum)
{
    for_each_type<float_and_double>([&](auto tag) {
        using T = typename decltype(tag)::type;
        // Six rows get the diagonal -5 and six get 7, so the two bounds come from different rows.
        // With an off-diagonal sum of 2, they are -5 - 2 = -7 and 7 + 2 = 9.
        const Csr<T> ref = transformed(spd<T>(12), [](int i, int j, T v) {
            return j == i ? (i < 6 ? T(-5) : T(7)) : v;
        });
        auto A = this->make(ref);
        T lambda_min = 0;
        T lambda_max = 0;
        const std::string log = logged([&] { A->Gershgorin(lambda_min, lambda_max); });
        expect_fallback_warning(log, "Gershgorin", this->native("Gershgorin"));
        EXPECT_EQ(lambda_min, -7.0);
        EXPECT_EQ(lambda_max, 9.0);
    });
}
// The keys have to depend on the entries alone and not on format or side: the reference is a host
// CSR matrix built from the entries read back from A.
TEST_P(local_matrix_formats, key_depends_on_the_csr_entries)
{
    for_each_type<float_and_double>([&](auto tag) {
        using T = typename decltype(tag)::type;
        const Csr<T> ref = banded<T>(12);
        long row_key = 0;
        long col_key = 0;
        long val_key = 0;
        auto A = this->make(ref);
        const std::string log = logged([&] { A->Key(row_key, col_key, val_key); });
        expect_fallback_warning(log, "Key", this->native("Key"));

        long row_ref = 0;
        long col_ref = 0;
        long val_ref = 0;
        make_local_matrix(Backend::Host, csr_of(*A), csr_format)->Key(row_ref, col_ref, val_ref);
        ASSERT_EQ(row_key, row_ref);
        ASSERT_EQ(col_key, col_ref);
        ASSERT_EQ(val_key, val_ref);

        Csr<T> changed = ref;
        // Changes one value and no position, so the row and column keys must stay equal while the
        // value key must differ.
        changed.val[5] += T(1);
        long row_changed = 0;
        long col_changed = 0;
        long val_changed = 0;
        // Built in the same format as A, so the changed value is the only difference between the
        // two sets of keys.
        this->make(changed)->Key(row_changed, col_changed, val_changed);
        ASSERT_EQ(row_changed, row_key);
        ASSERT_EQ(col_changed, col_key);
        ASSERT_NE(val_changed, val_key);
    });
}
} // namespace
} // namespace local_matrix_data
} // namespace velquin_unit
