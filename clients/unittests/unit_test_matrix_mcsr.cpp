// MCSR backend matrices on the host and on the accelerator, and the host
// MCSR factorization.
#include "unit_test_reference.hpp"

#include "base/backend_manager.hpp"
#include "base/matrix_formats.hpp"

#include <memory>
#include <string>
#include <vector>

using namespace velquin;
using namespace velquin_unit;

namespace
{
// Fixture shared by the accelerator-capable tests here and, through a derived class, by the host
// factorization tests. P supplies both the backend and the value type, so one test body runs for
// every combination in the type list.
template <typename P> class matrix_mcsr : public TypedBackendTest<P>
{
protected:
    using T = typename P::value_type;

    static Backend backend() { return P::backend; }

    std::unique_ptr<BaseMatrix<T>> make(const Csr<T>& ref) const
    {
        return make_matrix<T>(backend(), Format{MCSR, 1}, *ref.host_csr());
    }

    // An n x n matrix without entries, handed over through the raw arrays.
    std::unique_ptr<BaseMatrix<T>> without_entries(int n) const
    {
        // The arrays come from a matrix on the backend under test, so the memory that result
        // receives is of the kind that backend allocates itself.
        std::unique_ptr<BaseMatrix<T>> src = empty_matrix<T>(backend(), Format{MCSR, 1});
        src->AllocateMCSR(0, n, n);

        int* row_offset = nullptr;
        int* col = nullptr;
        T* val = nullptr;
        src->LeaveDataPtrMCSR(&row_offset, &col, &val);

        std::unique_ptr<BaseMatrix<T>> result = empty_matrix<T>(backend(), Format{MCSR, 1});
        // Ownership moves from src to the raw pointers and then to result. Nothing is freed here,
        // and between the two calls these pointers are the sole handle on the arrays.
        result->SetDataPtrMCSR(&row_offset, &col, &val, 0, n, n);
        return result;
    }
};

// A fixture of its own lets the factorization tests use a type list with host entries only, while
// make() and backend() are inherited.
template <typename P> class host_matrix_mcsr : public matrix_mcsr<P>
{
};

// Five diagonals; the diagonal is 10 + i, the others -scale, -2 scale or -3 scale.
template <typename T> Csr<T> pentadiagonal(int n, double scale)
{
    Csr<T> a(n);
    for(int i = 0; i < n; ++i)
    {
        // The clamped bounds shorten the rows near the edges: for n = 9, row 0 holds columns 0 to
        // 2 and the total is 9 + 2 * 8 + 2 * 7 = 39 entries. Columns are added in ascending order.
        for(int j = std::max(0, i - 2); j <= std::min(n - 1, i + 2); ++j)
        {
            // The value depends on i + j, so the matrix is symmetric: (0, 1) and (1, 0) are both
            // -2 scale, (0, 2) is -3 scale. The scale leaves the diagonal and the pattern alone,
            // so two scales give matrices that differ in off-diagonal values only.
            a.add(j, j == i ? T(10 + i) : static_cast<T>(-scale * ((i + j) % 3 + 1)));
        }
        a.end_row();
    }
    return a;
}

// Tests the object's dynamic type, because host copies go through a separate interface on
// accelerator matrices.
template <typename T> bool on_accelerator(const BaseMatrix<T>& A)
{
    return dynamic_cast<const AcceleratorMatrix<T>*>(&A) != nullptr;
}

using matrix_mcsr_cases = testing::Types<VQ_HA(float), VQ_HA(double)>;
using host_matrix_mcsr_cases = testing::Types<VQ_H(float), VQ_H(double)>;
} // namespace

TYPED_TEST_SUITE(matrix_mcsr, matrix_mcsr_cases, TypedName);

TYPED_TEST(matrix_mcsr, info_names_the_backend_class)
{
    using T = typename TypeParam::value_type;

    std::unique_ptr<BaseMatrix<T>> A = this->make(Tridiagonal<T>(4));
    ASSERT_NE(A, nullptr);

    const std::string name =
        this->backend() == Backend::Host ? "HostMatrixMCSR" : "TORQAcceleratorMatrixMCSR";
    EXPECT_NE(logged([&] { A->Info(); }).find(name), std::string::npos);
}

TYPED_TEST(matrix_mcsr, converts_from_mcsr)
{
    using T = typename TypeParam::value_type;

    const Csr<T> ref = pentadiagonal<T>(9, 1.0);
    std::unique_ptr<BaseMatrix<T>> A = this->make(ref);
    // The target starts as a filled 3 x 3 matrix, so the conversion has to replace both its size
    // and its contents.
    std::unique_ptr<BaseMatrix<T>> B = this->make(Tridiagonal<T>(3));
    ASSERT_NE(A, nullptr);
    ASSERT_NE(B, nullptr);

    ASSERT_TRUE(B->ConvertFrom(*A));
    expect_near(csr_of(*B), ref, 0);
}

TYPED_TEST(matrix_mcsr, copies_from_and_to_the_host_into_an_allocated_matrix)
{
    using T = typename TypeParam::value_type;

    const Csr<T> ref = pentadiagonal<T>(9, 1.0);
    // Same size and pattern as ref but doubled off-diagonals, so a copy that leaves the old values
    // in place fails the comparison.
    const Csr<T> other = pentadiagonal<T>(9, 2.0);

    std::unique_ptr<BaseMatrix<T>> src =
        make_matrix<T>(Backend::Host, Format{MCSR, 1}, *ref.host_csr());
    std::unique_ptr<BaseMatrix<T>> A = this->make(other);
    ASSERT_NE(src, nullptr);
    ASSERT_NE(A, nullptr);

    if(on_accelerator(*A))
    {
        // The reference casts throw std::bad_cast if either object has another type, which fails
        // the test instead of passing on a null pointer.
        dynamic_cast<AcceleratorMatrix<T>&>(*A).CopyFromHost(dynamic_cast<HostMatrix<T>&>(*src));
    }
    else
    {
        A->CopyFrom(*src);
    }
    expect_near(csr_of(*A), ref, 0);

    // dst also starts with the values of other, so the check after the copy back cannot succeed on
    // what was there before.
    std::unique_ptr<BaseMatrix<T>> dst =
        make_matrix<T>(Backend::Host, Format{MCSR, 1}, *other.host_csr());
    ASSERT_NE(dst, nullptr);

    if(on_accelerator(*A))
    {
        dynamic_cast<AcceleratorMatrix<T>&>(*A).CopyToHost(dynamic_cast<HostMatrix<T>*>(dst.get()));
    }
    else
    {
        A->CopyTo(dst.get());
    }
    expect_near(csr_of(*dst), ref, 0);
}

TYPED_TEST(matrix_mcsr, matrices_without_entries_apply_as_zero)
{
    using T = typename TypeParam::value_type;

    std::unique_ptr<BaseMatrix<T>> A = this->without_entries(4);
    EXPECT_EQ(A->GetM(), 4);
    EXPECT_EQ(A->GetN(), 4);
    EXPECT_EQ(A->GetNnz(), 0);

    // With a zero matrix, ApplyAdd computes y + 2 * 0, so out must equal y exactly and no
    // tolerance is used.
    const std::vector<T> y = {T(1), T(-2), T(3), T(0.5)};
    std::unique_ptr<BaseVector<T>> out = make_vector<T>(this->backend(), y);
    A->ApplyAdd(*make_vector<T>(this->backend(), {1, 2, 3, 4}), T(2), out.get());
    EXPECT_EQ(values_of(*out), y);

    // The 0 x 0 case goes further: the row range is empty and the vectors have no elements.
    std::unique_ptr<BaseMatrix<T>> Z = this->without_entries(0);
    std::unique_ptr<BaseVector<T>> empty = make_vector<T>(this->backend(), {});
    Z->Apply(*make_vector<T>(this->backend(), {}), empty.get());
    EXPECT_EQ(empty->GetSize(), 0);
}

TYPED_TEST(matrix_mcsr, copy_of_an_unallocated_matrix_is_empty)
{
    using T = typename TypeParam::value_type;

    std::unique_ptr<BaseMatrix<T>> src = empty_matrix<T>(Backend::Host, Format{MCSR, 1});
    std::unique_ptr<BaseMatrix<T>> dst = empty_matrix<T>(this->backend(), Format{MCSR, 1});

    if(on_accelerator(*dst))
    {
        const HostMatrix<T>& host = dynamic_cast<const HostMatrix<T>&>(*src);
        dynamic_cast<AcceleratorMatrix<T>&>(*dst).CopyFromHost(host);

        // The asynchronous copy gets its own target, so its result is not hidden by the
        // synchronous copy above. The sync has to come before the sizes are read, and src stays
        // alive past it.
        std::unique_ptr<BaseMatrix<T>> async = empty_matrix<T>(this->backend(), Format{MCSR, 1});
        dynamic_cast<AcceleratorMatrix<T>&>(*async).CopyFromHostAsync(host);
        _velquin_sync();
        EXPECT_EQ(async->GetM(), 0);
        EXPECT_EQ(async->GetN(), 0);
        EXPECT_EQ(async->GetNnz(), 0);
    }
    else
    {
        dst->CopyFrom(*src);
    }

    EXPECT_EQ(dst->GetM(), 0);
    EXPECT_EQ(dst->GetN(), 0);
    EXPECT_EQ(dst->GetNnz(), 0);
}

namespace
{
// Eliminating column 0 from rows 1 and 3 and column 1 from row 2 would fill
// (1, 2), (3, 1) and (2, 3): none of them is in the pattern.
template <typename T> Csr<T> matrix_with_fill_in()
{
    // Worked through: row 1 gets the multiplier 1/4, so its diagonal becomes 5 - 1/4 = 4.75 and
    // (1, 3) becomes 2 + 1/4 = 2.25. Row 3 gets 2/4, so (3, 2) becomes 0.5 and (3, 3) becomes 7.5.
    // With (1, 2) dropped, the 6 in row 2 stays, and with (2, 3) dropped, so does the 7.5.
    Csr<T> a(4);
    a.add(0, 4), a.add(1, 1), a.add(2, 1), a.add(3, -1), a.end_row();
    a.add(0, 1), a.add(1, 5), a.add(3, 2), a.end_row();
    a.add(1, -1), a.add(2, 6), a.end_row();
    a.add(0, 2), a.add(2, 1), a.add(3, 7), a.end_row();
    return a;
}

// Picks the bound by the size of T, since float rounding errors are far larger than those of
// double.
template <typename T> double factor_tol()
{
    return sizeof(T) == sizeof(float) ? 5.36870912e-7 : 1e-15;
}
} // namespace

TYPED_TEST_SUITE(host_matrix_mcsr, host_matrix_mcsr_cases, TypedName);

TYPED_TEST(host_matrix_mcsr, ilu0_drops_the_fill_in)
{
    using T = typename TypeParam::value_type;

    const Csr<T> ref = matrix_with_fill_in<T>();
    std::unique_ptr<BaseMatrix<T>> A = this->make(ref);
    ASSERT_NE(A, nullptr);

    // The factorization works in place: afterwards A holds both factors in the pattern of the
    // input, which is why the offsets and columns are compared with ref before the values.
    ASSERT_TRUE(A->ILU0Factorize());

    const Csr<T> LU = csr_of(*A);
    EXPECT_EQ(LU.row_offset, ref.row_offset);
    EXPECT_EQ(LU.col, ref.col);

    const std::vector<T> D = ilu0_dense(ref);
    expect_near(dense(LU), D, factor_tol<T>());

    const std::vector<T> b = rhs<T>(ref.n);
    std::unique_ptr<BaseVector<T>> out = make_vector<T>(this->backend(), std::vector<T>(ref.n));

    // The analysis is run on the factored matrix before the solve and released after it.
    A->LUAnalyse();
    ASSERT_TRUE(A->LUSolve(*make_vector(this->backend(), b), out.get()));
    A->LUAnalyseClear();

    // The reference takes the same path on the dense factors, first the lower and then the upper
    // solve. The bound is ten times wider than for the factors because the solves add rounding of
    // their own.
    expect_near(values_of(*out), upper_solve(D, ref.n, lower_solve(D, ref.n, b, true), false),
                10 * factor_tol<T>());
}

TYPED_TEST(host_matrix_mcsr, read_file_lxio_of_a_missing_file_fails)
{
    using T = typename TypeParam::value_type;

    std::unique_ptr<BaseMatrix<T>> A = this->make(Tridiagonal<T>(4));
    ASSERT_NE(A, nullptr);

    const std::string file = temp_file("missing.lxio");
    // Starts as true so that the later check proves the call itself returned false.
    bool read = true;
    const std::string output = logged([&] { read = A->ReadFileLXIO(file); });

    EXPECT_NE(output.find("cannot open file"), std::string::npos);
    EXPECT_FALSE(read);
    // A failed read must leave the earlier matrix untouched, so the size and entry count are still
    // those of the 4 x 4 input.
    EXPECT_EQ(A->GetM(), 4);
    EXPECT_EQ(A->GetNnz(), Tridiagonal<T>(4).nnz());
}
