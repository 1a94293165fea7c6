// The accelerator backend library's CSR matrix at its edges, through the
// backend matrix interface: copies with host matrices and matrices without
// arrays, raw arrays without entries, operations on matrices without entries
// or rows, multigrid steps, iterative ILU(0), factorizations after analyses,
// transposes, multicolouring of isolated nodes, aggregation prolongations and
// the class name.
#include "unit_test_reference.hpp"

#include "base/backend_manager.hpp"
#include "base/host/host_matrix_csr.hpp"
#include "utils/allocate_free.hpp"

#include "torq_matrix_csr.hpp"
#include "torq_runtime.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <csignal>
#include <cstdint>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

using namespace velquin;
using namespace velquin_unit;

namespace
{
const Format csr_format = {CSR, 1};

// n x n, strictly diagonally dominant by rows: off-diagonal candidates i - 1,
// i + 1 and, in even rows, (i + 3) mod n, each -(1 + (i + 2j) mod 3); diagonal
// 20 + i.
template <typename T> Csr<T> dominant(int n)
{
    // Works on a dense array, so a candidate that occurs twice is just written twice with the same
    // value. With n = 4, row 2 has (2 + 3) mod 4 = 1, which is also i - 1.
    std::vector<T> D(static_cast<size_t>(n) * n, T(0));
    for(int i = 0; i < n; ++i)
    {
        // Odd rows get -1 as their third candidate, which the range check drops. Row 0 of a 9 x 9
        // matrix keeps columns 1 and 3 with the values -3 and -1. At most three entries of size 3
        // or less stand against a diagonal of 20 or more, which gives the dominance.
        for(int j : {i - 1, i + 1, i % 2 == 0 ? (i + 3) % n : -1})
        {
            if(j < 0 || j >= n || j == i)
            {
                continue;
            }
            D[i * n + j] = from_int<T>(-(1 + (i + 2 * j) % 3));
        }
        D[i * n + i] = from_int<T>(20 + i);
    }
    return from_dense(n, n, D);
}

// The ILU(0) factors of A on its own pattern.
template <typename T> Csr<T> ilu0(const Csr<T>& A)
{
    // The dense factorization holds both factors in one array. transformed() keeps the pattern of
    // A and takes each value from that array, so the result is laid out like a matrix factorized
    // in place.
    const std::vector<T> D = ilu0_dense(A);
    const size_t         n = A.n;
    return transformed(A, [&](int i, int j, T) { return D[i * n + j]; });
}

// An accelerator CSR matrix holding a copy of ref; null when it could not be made.
template <typename T> std::unique_ptr<BaseMatrix<T>> accelerator(const Csr<T>& ref)
{
    return make_matrix(Backend::Accelerator, csr_format, *ref.host_csr());
}

// A new accelerator CSR matrix that never had arrays.
template <typename T> std::unique_ptr<BaseMatrix<T>> empty_accelerator()
{
    return empty_matrix<T>(Backend::Accelerator, csr_format);
}

// Gives access to the host copies that BaseMatrix does not offer here. The cast to a reference
// throws std::bad_cast for a matrix of another backend, so there is no null result to check.
template <typename T> AcceleratorMatrix<T>& as_accelerator(BaseMatrix<T>& A)
{
    return dynamic_cast<AcceleratorMatrix<T>&>(A);
}

// The pattern has to match exactly and only the values get the tolerance; a tolerance of 0 asks
// for equal values. Differing sizes end the check before the arrays are compared.
template <typename T> void expect_csr_near(const Csr<T>& A, const Csr<T>& ref, double tolerance)
{
    ASSERT_EQ(A.n, ref.n);
    ASSERT_EQ(A.m, ref.m);
    EXPECT_EQ(A.row_offset, ref.row_offset);
    EXPECT_EQ(A.col, ref.col);
    expect_all_near(A.val, ref.val, tolerance);
}

// Empty means without entries, not without size: the row and column counts are still checked.
template <typename T> void expect_empty(const BaseMatrix<T>& A, int nrow, int ncol)
{
    EXPECT_EQ(A.GetM(), nrow);
    EXPECT_EQ(A.GetN(), ncol);
    EXPECT_EQ(A.GetNnz(), 0);
}

// A host CSR matrix without arrays.
template <typename T> HostMatrixCSR<T> host_without_arrays()
{
    return HostMatrixCSR<T>(*_get_backend_descriptor());
}

template <typename P>
class torq_matrix_csr_backend : public TypedBackendTest<P>
{
};

using accelerator_cases = testing::Types<VQ_A(float),
                                         VQ_A(double),
                                         VQ_A(std::complex<float>),
                                         VQ_A(std::complex<double>)>;
} // namespace

TYPED_TEST_SUITE(torq_matrix_csr_backend, accelerator_cases, TypedName);

// ---------------------------------------------------------------------------
// Copies and raw arrays

TYPED_TEST(torq_matrix_csr_backend, copies_with_host_matrices)
{
    using T = typename TypeParam::value_type;

    const Csr<T> ref   = dominant<T>(9);
    // The same pattern with negated values. A target filled with it already has the right size,
    // and a copy that moves no values is noticed.
    const Csr<T> other = transformed(ref, [](int, int, T v) { return -v; });

    auto A = accelerator(ref);
    ASSERT_NE(A, nullptr);
    AcceleratorMatrix<T>& a = as_accelerator(*A);

    {
        SCOPED_TRACE("CopyFromHost into a matrix of the same size");
        auto B = accelerator(other);
        ASSERT_NE(B, nullptr);
        as_accelerator(*B).CopyFromHost(*ref.host_csr());
        expect_csr_near(csr_of(*B), ref, 0);
    }
    {
        SCOPED_TRACE("CopyToHost into a matrix of the same size");
        auto H = other.host_csr();
        a.CopyToHost(H.get());
        expect_csr_near(csr_of(*H), ref, 0);
    }
    {
        SCOPED_TRACE("CopyToAsync into an empty host matrix");
        HostMatrixCSR<T> H = host_without_arrays<T>();
        A->CopyToAsync(&H);
        // Waits for the copy before H is read and before it is destroyed at the end of the block.
        _velquin_sync();
        expect_csr_near(csr_of(H), ref, 0);
    }
    {
        SCOPED_TRACE("CopyToAsync into a host matrix of the same size");
        auto H = other.host_csr();
        A->CopyToAsync(H.get());
        _velquin_sync();
        expect_csr_near(csr_of(*H), ref, 0);
    }
}

TYPED_TEST(torq_matrix_csr_backend, copies_of_a_matrix_without_arrays)
{
    using T = typename TypeParam::value_type;

    {
        SCOPED_TRACE("CopyFromHostAsync of a host matrix without arrays");
        auto             B = empty_accelerator<T>();
        HostMatrixCSR<T> H = host_without_arrays<T>();
        as_accelerator(*B).CopyFromHostAsync(H);
        _velquin_sync();
        expect_empty(*B, 0, 0);
    }

    // Each function takes the source first and the destination second, whichever of the two the
    // method is called on, so one loop can check all four.
    const std::vector<std::pair<std::string, std::function<void(BaseMatrix<T>&, BaseMatrix<T>&)>>>
        copies = {
            {"CopyFrom", [](BaseMatrix<T>& src, BaseMatrix<T>& dst) { dst.CopyFrom(src); }},
            {"CopyFromAsync", [](BaseMatrix<T>& src, BaseMatrix<T>& dst) { dst.CopyFromAsync(src); }},
            {"CopyTo", [](BaseMatrix<T>& src, BaseMatrix<T>& dst) { src.CopyTo(&dst); }},
            {"CopyToAsync", [](BaseMatrix<T>& src, BaseMatrix<T>& dst) { src.CopyToAsync(&dst); }},
        };
    for(const auto& copy : copies)
    {
        SCOPED_TRACE(copy.first);
        auto src = empty_accelerator<T>();
        auto dst = empty_accelerator<T>();
        copy.second(*src, *dst);
        // Needed for the two asynchronous copies; the loop calls it for each of them alike.
        _velquin_sync();
        expect_empty(*dst, 0, 0);
        // Reading the destination back is a copy of a matrix without arrays as well, and it must
        // work too.
        expect_empty(*host_csr_of(*dst), 0, 0);
    }

    {
        SCOPED_TRACE("CopyToHostAsync");
        auto             src = empty_accelerator<T>();
        HostMatrixCSR<T> H   = host_without_arrays<T>();
        as_accelerator(*src).CopyToHostAsync(&H);
        _velquin_sync();
        expect_empty(H, 0, 0);
    }
}

TYPED_TEST(torq_matrix_csr_backend, set_data_ptr_without_entries)
{
    using T = typename TypeParam::value_type;

    auto source = empty_accelerator<T>();
    source->AllocateCSR(0, 4, 6);

    int* row_offset = nullptr;
    int* col        = nullptr;
    T*   val        = nullptr;
    // After this call the test holds the arrays itself, until SetDataPtrCSR passes them on to A.
    source->LeaveDataPtrCSR(&row_offset, &col, &val);
    // A matrix with rows hands out its row offsets even without entries.
    ASSERT_NE(row_offset, nullptr);

    auto A = empty_accelerator<T>();
    A->SetDataPtrCSR(&row_offset, &col, &val, 0, 4, 6);
    expect_empty(*A, 4, 6);

    const Csr<T> csr = csr_of(*A);
    // Four rows need 4 + 1 = 5 offsets, all zero because no row has entries.
    EXPECT_EQ(csr.row_offset, std::vector<int32_t>(5, 0));
}

// ---------------------------------------------------------------------------
// Operations on a matrix without entries

TYPED_TEST(torq_matrix_csr_backend, operations_on_a_matrix_without_entries)
{
    using T = typename TypeParam::value_type;

    const int n   = 5;
    const T   two = T(2);

    // Makes a new vector for each use, so no operation sees a vector that another one has changed.
    const auto twos = [&] { return make_vector(Backend::Accelerator, std::vector<T>(n, two)); };

    // Each operation has to report success and leave the matrix 5 x 5 without entries. The scalar
    // additions belong here because they act on stored entries and must not create new ones. Cases
    // that produce a second result check it inside their own function.
    const std::vector<std::pair<std::string, std::function<bool(BaseMatrix<T>&)>>> operations = {
        {"Zeros", [](BaseMatrix<T>& A) { return A.Zeros(); }},
        {"Sort", [](BaseMatrix<T>& A) { return A.Sort(); }},
        {"Scale", [&](BaseMatrix<T>& A) { return A.Scale(two); }},
        {"ScaleDiagonal", [&](BaseMatrix<T>& A) { return A.ScaleDiagonal(two); }},
        {"ScaleOffDiagonal", [&](BaseMatrix<T>& A) { return A.ScaleOffDiagonal(two); }},
        {"AddScalar", [&](BaseMatrix<T>& A) { return A.AddScalar(two); }},
        {"AddScalarDiagonal", [&](BaseMatrix<T>& A) { return A.AddScalarDiagonal(two); }},
        {"AddScalarOffDiagonal", [&](BaseMatrix<T>& A) { return A.AddScalarOffDiagonal(two); }},
        {"DiagonalMatrixMultR", [&](BaseMatrix<T>& A) { return A.DiagonalMatrixMultR(*twos()); }},
        {"DiagonalMatrixMultL", [&](BaseMatrix<T>& A) { return A.DiagonalMatrixMultL(*twos()); }},
        {"Compress", [](BaseMatrix<T>& A) { return A.Compress(0.5); }},
        {"Transpose", [](BaseMatrix<T>& A) { return A.Transpose(); }},
        {"Transpose into a matrix",
         [&](BaseMatrix<T>& A) {
             auto B = empty_accelerator<T>();
             B->AllocateCSR(0, n, n);
             const bool r = A.Transpose(B.get());
             expect_empty(*B, n, n);
             return r;
         }},
        {"Permute",
         [](BaseMatrix<T>& A) {
             // Reverses the rows and columns. The vector has to be a true permutation of 0 to 4,
             // one index for each row.
             return A.Permute(*make_vector(Backend::Accelerator, std::vector<int>{4, 3, 2, 1, 0}));
         }},
        {"ApplyAdd",
         [&](BaseMatrix<T>& A) {
             auto in  = twos();
             auto out = make_vector(Backend::Accelerator, from_ints<T>({1, 2, 3, 4, 5}));
             A.ApplyAdd(*in, two, out.get());
             // The product with a matrix without entries is zero, so adding two times that product
             // must leave 1 to 5 in place.
             EXPECT_EQ(values_of(*out), from_ints<T>({1, 2, 3, 4, 5}));
             return true;
         }},
        {"CopyFromCSR and CopyToCSR",
         [&](BaseMatrix<T>& A) {
             // B only supplies device arrays of the right size for the raw pointer calls.
             auto B = empty_accelerator<T>();
             B->AllocateCSR(0, n, n);
             int* row_offset = nullptr;
             int* col        = nullptr;
             T*   val        = nullptr;
             B->LeaveDataPtrCSR(&row_offset, &col, &val);

             // Reads the zero offsets that B was allocated with, so A must still be without
             // entries afterwards.
             A.CopyFromCSR(row_offset, col, val);

             // Six 7s in the device row offsets, which the copy must overwrite.
             std::vector<int32_t> copied(n + 1, 7);
             const size_t         bytes = (n + 1) * sizeof(int32_t);
             EXPECT_EQ(torqMemcpy(row_offset, copied.data(), bytes, torqMemcpyHostToDevice),
                       torqSuccess);
             // The offsets now hold 7s, so the zeros expected below can only come from this call.
             A.CopyToCSR(row_offset, col, val);
             _velquin_sync();
             EXPECT_EQ(torqMemcpy(copied.data(), row_offset, bytes, torqMemcpyDeviceToHost),
                       torqSuccess);
             EXPECT_EQ(copied, std::vector<int32_t>(n + 1, 0));

             // Gives the arrays back to B, so that they are released together with it and do not
             // leak.
             B->SetDataPtrCSR(&row_offset, &col, &val, 0, n, n);
             return true;
         }},
    };
    for(const auto& operation : operations)
    {
        SCOPED_TRACE(operation.first);
        // A new matrix for each operation, so that one failure does not disturb the next case.
        auto A = empty_accelerator<T>();
        A->AllocateCSR(0, n, n);
        EXPECT_TRUE(operation.second(*A));
        expect_empty(*A, n, n);
    }

    const std::vector<std::pair<std::string, std::function<bool(const BaseMatrix<T>&, BaseVector<T>*)>>>
        extractions = {
            {"ExtractDiagonal",
             [](const BaseMatrix<T>& A, BaseVector<T>* v) { return A.ExtractDiagonal(v); }},
            {"ExtractColumnVector",
             [](const BaseMatrix<T>& A, BaseVector<T>* v) { return A.ExtractColumnVector(2, v); }},
            {"ExtractRowVector",
             [](const BaseMatrix<T>& A, BaseVector<T>* v) { return A.ExtractRowVector(2, v); }},
        };
    for(const auto& extraction : extractions)
    {
        SCOPED_TRACE(extraction.first);
        auto A = empty_accelerator<T>();
        A->AllocateCSR(0, n, n);
        // Starting from 7s separates an output that was left alone from one that was written with
        // zeros.
        auto v = make_vector(Backend::Accelerator, std::vector<T>(n, from_int<T>(7)));
        EXPECT_TRUE(extraction.second(*A, v.get()));
        expect_empty(*A, n, n);

        // The diagonal of a matrix without entries leaves the output as it
        // was; a row or a column is written as zeros.
        const T expected = extraction.first == "ExtractDiagonal" ? from_int<T>(7) : T(0);
        EXPECT_EQ(values_of(*v), std::vector<T>(n, expected));
    }
}

TYPED_TEST(torq_matrix_csr_backend, replace_column_vector_of_a_matrix_without_entries)
{
    using T = typename TypeParam::value_type;

    const int            n      = 5;
    const std::vector<T> column = from_ints<T>({1, 2, 3, 4, 5});
    // Each of the five rows gets one entry in column 2, so the matrix grows from 0 to 5 entries
    // with the offsets 0 to 5. None of the values is zero, so the expected pattern does not depend
    // on how a zero would be treated.
    Csr<T>               expected(n, n);
    for(const T& v : column)
    {
        expected.add(2, v);
        expected.end_row();
    }

    auto A = empty_accelerator<T>();
    A->AllocateCSR(0, n, n);
    EXPECT_TRUE(A->ReplaceColumnVector(2, *make_vector(Backend::Accelerator, column)));
    expect_csr_near(csr_of(*A), expected, 0.0);
}

TYPED_TEST(torq_matrix_csr_backend, factorizations_and_solves_of_a_matrix_without_rows)
{
    using T = typename TypeParam::value_type;

    // A vector of length zero, which fits a matrix with no rows. Where none().get() is passed
    // directly, the temporary lives until the end of the full expression and so outlasts the call.
    const auto none = [] { return make_vector(Backend::Accelerator, std::vector<T>()); };
    const auto in   = none();
    const auto inv  = none();

    // With no rows there is nothing to factorize or solve, and each call has to return true
    // instead of reporting a failure. The solves run without an analysis before them.
    const std::vector<std::pair<std::string, std::function<bool(BaseMatrix<T>&)>>> operations = {
        {"ILU0Factorize", [](BaseMatrix<T>& A) { return A.ILU0Factorize(); }},
        {"ICFactorize", [&](BaseMatrix<T>& A) { return A.ICFactorize(inv.get()); }},
        {"ItILU0Factorize",
         [](BaseMatrix<T>& A) {
             int niter = -1;
             return A.ItILU0Factorize(Default, 0, 10, 1e-8, &niter, nullptr);
         }},
        {"Apply",
         [&](BaseMatrix<T>& A) {
             A.Apply(*in, none().get());
             return true;
         }},
        {"LUSolve", [&](BaseMatrix<T>& A) { return A.LUSolve(*in, none().get()); }},
        {"LLSolve",
         [&](BaseMatrix<T>& A) {
             auto out = none();
             // Covers both overloads, without and with the inverse diagonal. The second runs only
             // if the first returned true.
             return A.LLSolve(*in, out.get()) && A.LLSolve(*in, *inv, out.get());
         }},
        {"LSolve", [&](BaseMatrix<T>& A) { return A.LSolve(*in, none().get()); }},
        {"USolve", [&](BaseMatrix<T>& A) { return A.USolve(*in, none().get()); }},
        {"ItLUSolve", [&](BaseMatrix<T>& A) { return A.ItLUSolve(10, 0.0, false, *in, none().get()); }},
        {"ItLLSolve",
         [&](BaseMatrix<T>& A) {
             auto out = none();
             return A.ItLLSolve(10, 0.0, false, *in, out.get())
                    && A.ItLLSolve(10, 0.0, false, *in, *inv, out.get());
         }},
        {"ItLSolve", [&](BaseMatrix<T>& A) { return A.ItLSolve(10, 0.0, false, *in, none().get()); }},
        {"ItUSolve", [&](BaseMatrix<T>& A) { return A.ItUSolve(10, 0.0, false, *in, none().get()); }},
        {"ExtractInverseDiagonal",
         [&](BaseMatrix<T>& A) { return A.ExtractInverseDiagonal(none().get()); }},
    };
    for(const auto& operation : operations)
    {
        SCOPED_TRACE(operation.first);
        auto A = empty_accelerator<T>();
        // Unlike the matrices above, this one has been allocated, but with zero rows and columns.
        A->AllocateCSR(0, 0, 0);
        EXPECT_TRUE(operation.second(*A));
        expect_empty(*A, 0, 0);
    }
}

// ---------------------------------------------------------------------------
// Multigrid steps

TYPED_TEST(torq_matrix_csr_backend, amg_steps_of_a_matrix_without_entries)
{
    using T = typename TypeParam::value_type;

    const int n = 4;
    auto      A = empty_accelerator<T>();
    A->AllocateCSR(0, n, n);
    // The ghost part never had arrays, so these steps see a matrix with interior entries only, and
    // here there are none of those either.
    const auto ghost      = empty_accelerator<T>();
    const auto none_int64 = make_vector(Backend::Accelerator, std::vector<int64_t>());
    const auto none_int   = make_vector(Backend::Accelerator, std::vector<int>());
    const auto none_ptr   = make_vector(Backend::Accelerator, std::vector<int>());

    {
        SCOPED_TRACE("AMGComputeStrongConnections");
        const auto diag = make_vector(Backend::Accelerator, std::vector<T>(n, T(1)));
        // One flag more than there are entries: nothing may be written.
        auto conn = make_vector(Backend::Accelerator, std::vector<bool>{true});
        EXPECT_TRUE(A->AMGComputeStrongConnections(T(0.5), *diag, *none_int64, conn.get(), *ghost));
        EXPECT_EQ(values_of(*conn), std::vector<bool>{true});
    }
    {
        SCOPED_TRACE("AMGPMISFindMaxNeighbourNode");
        const auto conn      = make_vector(Backend::Accelerator, std::vector<bool>());
        const auto state     = make_vector(Backend::Accelerator, std::vector<int>{1, 2, 3, 4});
        // The hashes differ, so no two nodes would tie if there were neighbours to compare.
        // Without entries each node sees only itself.
        const auto hash      = make_vector(Backend::Accelerator, std::vector<int>{4, 3, 2, 1});
        auto       max_state = make_vector(Backend::Accelerator, std::vector<int>{1, 2, 3, 4});
        auto agg       = make_vector(Backend::Accelerator, std::vector<int64_t>(n, -1));
        bool undecided = false;
        EXPECT_TRUE(A->AMGPMISFindMaxNeighbourNode(0,
                                                   n,
                                                   undecided,
                                                   *conn,
                                                   *state,
                                                   *hash,
                                                   *none_int64,
                                                   *none_ptr,
                                                   *none_int64,
                                                   *none_int,
                                                   *none_int,
                                                   max_state.get(),
                                                   agg.get(),
                                                   *ghost));
        // max_state started as a copy of state, and no neighbour can replace a value. The
        // aggregates likewise stay at -1.
        EXPECT_EQ(values_of(*max_state), (std::vector<int>{1, 2, 3, 4}));
        EXPECT_EQ(values_of(*agg), std::vector<int64_t>(n, -1));
    }
    {
        SCOPED_TRACE("RSInterpolationTruncation");
        EXPECT_TRUE(A->RSInterpolationTruncation(0.5, 2));
        expect_empty(*A, n, n);
    }
}

TYPED_TEST(torq_matrix_csr_backend, rs_interpolation_truncation_without_limits_keeps_the_matrix)
{
    using T = typename TypeParam::value_type;

    const Csr<T> ref = dominant<T>(8);
    auto         A   = accelerator(ref);
    ASSERT_NE(A, nullptr);
    // A factor of 0 drops nothing by size; a maximum of 0 means no limit.
    EXPECT_TRUE(A->RSInterpolationTruncation(0.0, 0));
    expect_csr_near(csr_of(*A), ref, 0.0);
}

// ---------------------------------------------------------------------------
// Iterative ILU(0)

namespace
{
// Single precision meets the factors to a looser bound.
template <typename T> double factor_tolerance(double single, double twice)
{
    // real_t reduces a complex type to its real type, so std::complex<float> gets the bound for
    // single precision as well.
    return std::is_same<real_t<T>, float>::value ? single : twice;
}
} // namespace

TYPED_TEST(torq_matrix_csr_backend, iterative_ilu0_options_and_unknown_algorithms)
{
    using T = typename TypeParam::value_type;

    const Csr<T> ref      = dominant<T>(10);
    const Csr<T> factors  = ilu0(ref);
    const double tol      = factor_tolerance<T>(1e-5, 1e-10);
    // The options are bit flags and are joined with |. The verbose and COO cases below leave out
    // StoppingCriteria, so they may use all 200 iterations.
    const int    stopping = StoppingCriteria | ComputeNrmResidual;

    struct Case
    {
        std::string     name;
        ItILU0Algorithm alg;
        int             option;
    };
    // The order matters: the checks after the loop compare entry 0, the default algorithm, with
    // entry 1, a value outside the enumeration that has to behave like the default.
    const std::vector<Case> cases = {
        {"default", Default, stopping},
        {"unknown algorithm", static_cast<ItILU0Algorithm>(99), stopping},
        {"verbose", Default, Verbose},
        {"COO format", SyncSplit, COOFormat},
    };

    std::vector<int> niters;
    for(const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto A = accelerator(ref);
        ASSERT_NE(A, nullptr);
        bool ok    = false;
        // Starts at -1, so a call that never sets the count fails the lower bound of 1.
        int  niter = -1;
        // Runs inside logged(), which collects what the verbose case prints. The result leaves the
        // function through the captured ok.
        logged([&] { ok = A->ItILU0Factorize(c.alg, c.option, 200, 1e-14, &niter, nullptr); });
        EXPECT_TRUE(ok);
        EXPECT_GE(niter, 1);
        EXPECT_LE(niter, 200);
        expect_csr_near(csr_of(*A), factors, tol);
        niters.push_back(niter);
    }
    // The fixed point is reached exactly, so even single precision stops early.
    EXPECT_LT(niters[0], 200);
    // Equal counts show that the unknown value ran the same iteration as the default, and not
    // merely one that reaches the same factors.
    EXPECT_EQ(niters[1], niters[0]);
}

TYPED_TEST(torq_matrix_csr_backend, iterative_ilu0_records_the_convergence_history)
{
    using T = typename TypeParam::value_type;

    const Csr<T> ref     = dominant<T>(10);
    const Csr<T> factors = ilu0(ref);
    auto         A       = accelerator(ref);
    ASSERT_NE(A, nullptr);

    const int           option    = StoppingCriteria | ComputeNrmResidual | ConvergenceHistory;
    const int           max_iter  = 200;
    const double        tolerance = factor_tolerance<T>(1e-6, 1e-14);
    // Has room for two values per iteration. The fill of -1 makes an entry that was not written
    // fail the test for non-negative norms below.
    std::vector<double> history(2 * max_iter, -1.0);
    int                 niter = -1;

    ASSERT_TRUE(A->ItILU0Factorize(SyncSplit, option, max_iter, tolerance, &niter, history.data()));
    expect_csr_near(csr_of(*A), factors, factor_tolerance<T>(1e-5, 1e-10));
    ASSERT_GE(niter, 1);
    // Stopping below the limit shows that the tolerance ended the run, which the check of the last
    // norm relies on.
    ASSERT_LT(niter, max_iter);

    // The residual norms follow the first niter entries.
    for(int i = niter; i < 2 * niter; ++i)
    {
        const int k = i - niter;
        EXPECT_TRUE(std::isfinite(history[i])) << "residual norm " << k;
        EXPECT_GE(history[i], 0.0) << "residual norm " << k;
    }
    EXPECT_GT(history[niter], 0.0) << "the first residual norm";
    EXPECT_LE(history[2 * niter - 1], tolerance) << "the last residual norm";
}

// ---------------------------------------------------------------------------
// Factorizations after analyses

namespace
{
// Tridiagonal, symmetric and positive definite: diagonal 4 + (i mod 7), the
// neighbours -1.
template <typename T> Csr<T> tridiagonal(int n)
{
    Csr<T> A(n, n);
    for(int i = 0; i < n; ++i)
    {
        // The bounds clip the first and last row to two entries. The neighbours of a row sum to at
        // most 2 in size against a diagonal of at least 4, which makes the matrix positive
        // definite. Row 8, for example, has the diagonal 4 + 1 = 5.
        for(int j = std::max(0, i - 1); j <= std::min(i + 1, n - 1); ++j)
        {
            A.add(j, j == i ? T(4 + i % 7) : T(-1));
        }
        A.end_row();
    }
    return A;
}
} // namespace

TYPED_TEST(torq_matrix_csr_backend, ic0_after_an_iterative_analysis)
{
    using T = typename TypeParam::value_type;

    const double tol   = factor_tolerance<T>(5.36870912e-06, 1e-14);
    // Keeps the diagonal and what lies below it. The incomplete Cholesky factor is lower
    // triangular, so the test makes no claim about the upper part of the factorized matrix.
    const auto   lower = [](int row, int col, const T&) { return col <= row; };

    for(int n : {10, 1000})
    {
        SCOPED_TRACE("n = " + std::to_string(n));
        const Csr<T>         ref      = tridiagonal<T>(n);
        const std::vector<T> L        = ic0_dense(ref);
        const Csr<T>         expected = transformed(filtered(ref, lower), [&](int i, int j, const T&) {
            return L[static_cast<size_t>(i) * n + j];
        });

        auto A = accelerator(ref);
        if(A == nullptr)
        {
            ADD_FAILURE() << "Value of: A != nullptr\n  Actual: false";
            continue;
        }
        // Has to come before the factorization, since the test is about data of the analysis still
        // being present when ICFactorize runs. It is cleared only afterwards.
        A->ItLAnalyse(false);
        // ICFactorize takes a vector for its output besides the matrix; the test does not look at
        // what ends up in it.
        const auto unused = make_vector(Backend::Accelerator, std::vector<T>(n, T(0)));
        if(!A->ICFactorize(unused.get()))
        {
            ADD_FAILURE() << "Value of: A->ICFactorize(unused.get())\n  Actual: false";
            continue;
        }
        A->ItLAnalyseClear();
        // Both sides are cut to the lower triangle, so the patterns agree and only the values of
        // the factor are compared.
        expect_csr_near(filtered(csr_of(*A), lower), expected, tol);
    }
}

TYPED_TEST(torq_matrix_csr_backend, repeated_ilu0_factorization)
{
    using T = typename TypeParam::value_type;

    const Csr<T> ref = dominant<T>(10);
    auto         A   = accelerator(ref);
    ASSERT_NE(A, nullptr);
    ASSERT_TRUE(A->ILU0Factorize());
    // The second factorization works on the factors of the first.
    ASSERT_TRUE(A->ILU0Factorize());
    // The reference repeats the same steps: the factors of the first run, stored in one matrix,
    // are taken as an ordinary matrix and factorized again.
    expect_csr_near(csr_of(*A), ilu0(ilu0(ref)), factor_tolerance<T>(5.36870912e-05, 1e-13));
}

// ---------------------------------------------------------------------------
// Transpose, multicolouring and the class name

TYPED_TEST(torq_matrix_csr_backend, transpose_of_a_matrix_without_entries)
{
    using T = typename TypeParam::value_type;

    auto A = empty_accelerator<T>();
    A->AllocateCSR(0, 3, 5);
    auto T_A = accelerator(dominant<T>(4));
    ASSERT_NE(T_A, nullptr);

    // Out of place first, while A is still 3 x 5; the 4 x 4 content of T_A goes.
    EXPECT_TRUE(A->Transpose(T_A.get()));
    EXPECT_TRUE(A->Transpose());

    // Both results must have the swapped size 5 x 3. For T_A this also shows that its old size and
    // entries were replaced.
    expect_empty(*T_A, 5, 3);
    expect_empty(*A, 5, 3);
}

namespace
{
// An ILU(0) factorization after an analysis gives the plain factors; neither
// shares buffers with the analysis.
template <typename T> void expect_ilu0_after_analysis(int                                n,
                                                      void (BaseMatrix<T>::*analyse)(),
                                                      void (BaseMatrix<T>::*clear)())
{
    const Csr<T> ref = dominant<T>(n);
    auto         A   = accelerator(ref);
    ASSERT_NE(A, nullptr);
    ((*A).*analyse)();
    ASSERT_TRUE(A->ILU0Factorize());
    ((*A).*clear)();
    expect_csr_near(csr_of(*A), ilu0(ref), factor_tolerance<T>(5.36870912e-05, 1e-13));
}
} // namespace

TYPED_TEST(torq_matrix_csr_backend, ilu0_after_an_iterative_analysis)
{
    using T = typename TypeParam::value_type;

    const auto checks = [] {
        expect_ilu0_after_analysis<T>(
            1000, &BaseMatrix<T>::ItLUAnalyse, &BaseMatrix<T>::ItLUAnalyseClear);
    };
    // Only plain float takes the path below. std::complex<float> is a different type, so it runs
    // the checks in this process like both double types.
    if(!std::is_same<T, float>::value)
    {
        checks();
        return;
    }
    if(!run_known_bugs())
    {
        GTEST_SKIP() << "known bug: ILU0Factorize keeps a shared buffer that is too small";
    }
    // A limit, so that a hang cannot hold the run.
    expect_in_child(checks, 60);
}

TYPED_TEST(torq_matrix_csr_backend, ilu0_after_a_triangular_analysis)
{
    using T = typename TypeParam::value_type;

    // The guard comes first here, so without known bugs enabled all four types skip.
    if(!run_known_bugs())
    {
        GTEST_SKIP() << "known bug: csrilu0 with the reuse policy after a csrsv analysis hangs or "
                        "faults";
    }
    // The checks run in a child process with a limit of 60, as in the test above, so a hang or a
    // fault there does not take the other tests with it.
    expect_in_child(
        [] {
            expect_ilu0_after_analysis<T>(
                10, &BaseMatrix<T>::LUAnalyse, &BaseMatrix<T>::LUAnalyseClear);
        },
        60);
}

TYPED_TEST(torq_matrix_csr_backend, multi_coloring_of_isolated_nodes)
{
    using T = typename TypeParam::value_type;

    // The path 0 - 1 - 3 - 4 - 6; rows 2 and 5 hold no entry at all.
    std::vector<T> D(49, T(0));
    for(int i : {0, 1, 3, 4, 6})
    {
        D[i * 7 + i] = T(4);
    }
    // Each edge is entered in both triangles, because the colouring treats the pattern as an
    // undirected graph and the matrix should be symmetric.
    for(const auto& [a, b] : std::vector<std::pair<int, int>>{{0, 1}, {1, 3}, {3, 4}, {4, 6}})
    {
        D[a * 7 + b] = T(-1);
        D[b * 7 + a] = T(-1);
    }
    const Csr<T> ref = from_dense(7, 7, D);
    auto         A   = accelerator(ref);
    ASSERT_NE(A, nullptr);

    auto perm       = make_vector(Backend::Accelerator, std::vector<int>());
    int  num_colors = 0;
    // MultiColoring allocates this host array with one size per colour, and the caller has to free
    // it.
    int* size       = nullptr;
    ASSERT_TRUE(A->MultiColoring(num_colors, &size, perm.get()));
    // Copied before the array is freed. The lower bound of 0 keeps the range valid if a negative
    // count came back, so the test can still report it below.
    const std::vector<int> sizes(size, size + std::max(num_colors, 0));
    free_host(&size);

    // The isolated nodes join one of the path's two colours.
    EXPECT_EQ(num_colors, 2);
    const std::vector<int> p = values_of(*perm);
    ASSERT_EQ(p.size(), 7u);
    std::vector<int> sorted = p;
    std::sort(sorted.begin(), sorted.end());
    // Equal to 0 to 6 after sorting means that each index occurs exactly once, so p is a
    // permutation.
    EXPECT_EQ(sorted, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    // Checks the colouring itself against the pattern; the checks above would also accept a
    // permutation that mixes neighbours within a colour.
    expect_valid_coloring(ref, num_colors, sizes, p);
}

TYPED_TEST(torq_matrix_csr_backend, unsmoothed_aggregation_prolongation)
{
    using T = typename TypeParam::value_type;

    const Csr<T> ref = dominant<T>(7);
    // Aggregate -1 leaves a row unaggregated.
    const std::vector<std::vector<int64_t>> cases = {{0, 0, 1, 2, 1, 2, 3}, {1, -1, 0, 0, -1, 2, 1}};
    for(const auto& aggregates : cases)
    {
        SCOPED_TRACE(testing::PrintToString(aggregates));
        // Starts at -1, so that a list without any aggregate would give 0 columns.
        int64_t largest = -1;
        for(int64_t a : aggregates)
        {
            largest = std::max(largest, a);
        }
        // The aggregates count from 0, so the largest one plus 1 is the number of columns: 4 for
        // the first case and 3 for the second.
        const int ncol = static_cast<int>(largest + 1);
        Csr<T>    expected(ref.n, ncol);
        for(int64_t a : aggregates)
        {
            // An aggregated row gets a single 1 in the column of its aggregate. In the second case
            // rows 1 and 4 stay empty, which leaves five entries in seven rows.
            if(a >= 0)
            {
                expected.add(static_cast<int>(a), T(1));
            }
            expected.end_row();
        }

        auto A = accelerator(ref);
        if(A == nullptr)
        {
            ADD_FAILURE() << "Value of: A != nullptr\n  Actual: false";
            continue;
        }
        const auto agg = make_vector(Backend::Accelerator, aggregates);
        // Starts without arrays, so the call has to set the size of P as well as its entries.
        auto       P   = empty_accelerator<T>();
        if(!A->AMGUnsmoothedAggregation(*agg, P.get()))
        {
            ADD_FAILURE() << "Value of: A->AMGUnsmoothedAggregation(*agg, P.get())\n  Actual: false";
            continue;
        }
        expect_csr_near(csr_of(*P), expected, 0);
    }
}

TYPED_TEST(torq_matrix_csr_backend, info_names_the_class)
{
    using T = typename TypeParam::value_type;

    auto              A   = empty_accelerator<T>();
    // A matrix without arrays is enough here, as the name does not depend on the content. The
    // collected text is added to the failure message.
    const std::string out = logged([&] { A->Info(); });
    EXPECT_NE(out.find("TORQAcceleratorMatrixCSR"), std::string::npos) << out;
}

// ---------------------------------------------------------------------------

TEST(torq_matrix_csr_backend_DeathTest, default_constructor_ends_the_program)
{
    REQUIRE_BACKEND(Backend::Accelerator);

    // GoogleTest runs the statement in a child process and matches the pattern against its
    // standard error only, so standard output is sent there first. The constructor has to end the
    // child with exit code 1; returning from it would fail the test.
    EXPECT_EXIT(
        {
            death_test_watchdog();
            stdout_to_stderr();
            {
                TORQAcceleratorMatrixCSR<double> A;
            }
        },
        testing::ExitedWithCode(1),
        "Fatal error - the program will be terminated.*File: [^;]*torq_matrix_csr\\.cpp;");
}
