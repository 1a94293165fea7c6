// The storage formats other than CSR behind the backend matrix interface, on
// the host and on the accelerator.
#include "unit_test_csr.hpp"
#include "unit_test_files.hpp"
#include "unit_test_hostile_input.hpp"
#include "unit_test_local_matrix.hpp"
#include "unit_test_reference.hpp"

#include "base/backend_manager.hpp"
#include "base/base_matrix.hpp"
#include "base/host/host_matrix_csr.hpp"
#include "base/local_matrix.hpp"
#include "base/matrix_formats.hpp"

#include <cstdio>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using namespace velquin;
using namespace velquin_unit;

namespace
{
using FloatAndDouble = testing::Types<float, double>;

// Each pair holds a format id and its block size, which the fixture reads as format().id and
// format().blockdim. Block sizes above 1 occur only for BCSR. Both 2 and 3 divide 12, the size
// passed to banded_with_gaps, so the rows split into whole blocks: 6 of size 2 or 4 of size 3.
const std::vector<Format> format_cases = {{COO, 1},  {ELL, 1},  {DIA, 1},  {HYB, 1},
                                          {MCSR, 1}, {BCSR, 2}, {BCSR, 3}, {DENSE, 1}};

// The parameter is a (backend, format) pair, and the helpers below take both from it, so one test
// body serves every combination. Expected results are kept as plain Csr data and compared after
// the matrix has been brought back to host CSR, which keeps the checks independent of the storage
// layout.
class matrix_formats : public testing::TestWithParam<std::tuple<Backend, Format>>
{
protected:
    Backend backend() const { return std::get<0>(GetParam()); }
    Format format() const { return std::get<1>(GetParam()); }

    // Starts from the host CSR form of a and hands it to make_matrix with the case's backend and
    // format. The result can be null, so callers test it before they dereference it.
    template <typename T> std::unique_ptr<BaseMatrix<T>> make(const Csr<T>& a) const
    {
        return make_matrix<T>(backend(), format(), *a.host_csr());
    }

    // Gives a matrix of the case's backend and format without entries. Tests use it as a target,
    // so that a copy or a file read has to set up sizes and arrays by itself.
    template <typename T> std::unique_ptr<BaseMatrix<T>> empty() const
    {
        return empty_matrix<T>(backend(), format());
    }

    // A holds exactly expected in the case's format (BCSR: without the
    // zeros that fill its blocks).
    template <typename T> void expect_matrix(const BaseMatrix<T>& A, const Csr<T>& expected) const
    {
        // The format id is checked separately because the comparison below goes through CSR: a
        // matrix that had changed to another format with the same entries would otherwise pass.
        EXPECT_EQ(A.GetMatFormat(), format().id);
        // The last argument is true only for BCSR. A 2x2 block with one nonzero still stores four
        // values, and the three filler zeros have no counterpart in expected.
        expect_csr_eq(*host_csr_of(A), expected, format().id == BCSR);
    }

    // The tests ask this, or implements directly, by operation name. The strings in the operation
    // tables therefore serve as lookup keys as well as trace labels, and must stay spelled as
    // implements knows them.
    bool is_native(const std::string& op) const { return implements(backend(), format().id, op); }

    // Runs before each test body, and both a fatal failure and a skip here keep the body from
    // running. Host cases pass straight through. An accelerator case is skipped only when no
    // device is present; a device that is present without a usable accelerator is a failure, so a
    // broken setup cannot hide behind skipped tests.
    void SetUp() override
    {
        if(backend() == Backend::Host || available(Backend::Accelerator))
        {
            return;
        }
        if(torq_device_present())
        {
            FAIL() << "a TORQ device is present, but the accelerator is not initialized";
        }
        GTEST_SKIP() << "no accelerator available";
    }
};

// A separate suite name is needed because instantiation goes by suite: these tests cast to
// AcceleratorMatrix and so must be instantiated for the accelerator alone. The skip logic is
// inherited from matrix_formats.
class matrix_formats_accelerator : public matrix_formats
{
};
} // namespace

// ---------------------------------------------------------------------------
// Apply-add, copies within a backend, information

TEST_P(matrix_formats, apply_add)
{
    for_each_type<FloatAndDouble>(
        [&](auto tag)
        {
            using T = typename decltype(tag)::type;
            for(const auto& entry : matrices<T>(format()))
            {
                SCOPED_TRACE(entry.first);
                const Csr<T>& a = entry.second;
                std::unique_ptr<BaseMatrix<T>> A = make<T>(a);
                // Inside the loop a null matrix is recorded and skipped rather than asserted,
                // because a fatal assertion would leave the lambda and drop the remaining matrices
                // for this type.
                if(A == nullptr)
                {
                    ADD_FAILURE() << "Value of: A != nullptr\n  Actual: false";
                    continue;
                }

                const int n = a.n;
                std::vector<T> x = rhs<T>(n);
                std::vector<T> y(n);
                for(int i = 0; i < n; ++i)
                {
                    // The start values run through negative, zero and positive: -3, -2, -1, 0, 1
                    // and so on. Being mostly nonzero, they expose an ApplyAdd that overwrites the
                    // output instead of adding to it.
                    y[i] = T(i - 3);
                }
                std::vector<T> expected = a.apply(x);
                for(int i = 0; i < n; ++i)
                {
                    // The reference for out = y + 0.5 * A * x, built from the product that Csr
                    // computes itself. If row 0 of A * x is 8, the result is -3 + 0.5 * 8 = 1. The
                    // comparison below is exact, without a tolerance; the factor 0.5 is exactly
                    // representable in both value types.
                    expected[i] = y[i] + T(0.5) * expected[i];
                }

                std::unique_ptr<BaseVector<T>> out = make_vector<T>(backend(), y);
                A->ApplyAdd(*make_vector<T>(backend(), x), T(0.5), out.get());
                EXPECT_EQ(values_of(*out), expected);
            }
        });
}

TEST_P(matrix_formats, copies_within_the_backend)
{
    for_each_type<FloatAndDouble>(
        [&](auto tag)
        {
            using T = typename decltype(tag)::type;
            const Csr<T> a = banded_with_gaps<T>(12);
            // b has the pattern of a with every sign flipped. A copy into a matrix made from b
            // thus finds arrays of the right size but wrong values, and a copy that leaves old
            // values behind shows up.
            const Csr<T> b = transformed(a, [](int, int, T v) { return -v; });
            std::unique_ptr<BaseMatrix<T>> A = make<T>(a);
            ASSERT_NE(A, nullptr);

            using Copy = std::function<void(BaseMatrix<T>&)>;
            // The four calls share one signature, with C as the target in each. For CopyTo and
            // CopyToAsync the captured source A is the object called, and C is passed by pointer.
            // The lambdas hold A by reference, so A must outlive this list.
            const std::vector<std::pair<std::string, Copy>> copies = {
                {"CopyFrom", [&](BaseMatrix<T>& C) { C.CopyFrom(*A); }},
                {"CopyFromAsync", [&](BaseMatrix<T>& C) { C.CopyFromAsync(*A); }},
                {"CopyTo", [&](BaseMatrix<T>& C) { A->CopyTo(&C); }},
                {"CopyToAsync", [&](BaseMatrix<T>& C) { A->CopyToAsync(&C); }},
            };

            for(const auto& copy : copies)
            {
                SCOPED_TRACE(copy.first);

                std::unique_ptr<BaseMatrix<T>> C = make<T>(b);
                if(C == nullptr)
                {
                    ADD_FAILURE() << "Value of: C != nullptr\n  Actual: false";
                    continue;
                }
                copy.second(*C);
                // The asynchronous variants may still be running when they return, so the sync has
                // to come before the target is read. The synchronous variants go through the same
                // path, which does them no harm.
                _velquin_sync();
                expect_matrix(*C, a);

                // The second round copies into an empty matrix, where the copy must also take over
                // the dimensions and allocate the arrays; the first round only had to replace
                // values.
                std::unique_ptr<BaseMatrix<T>> E = empty<T>();
                copy.second(*E);
                _velquin_sync();
                expect_matrix(*E, a);
            }
        });
}

TEST_P(matrix_formats, info_names_the_backend_and_the_format)
{
    std::unique_ptr<BaseMatrix<double>> A = make<double>(banded_with_gaps<double>(12));
    ASSERT_NE(A, nullptr);

    const std::string info = logged([&] { A->Info(); });
    // The parentheses are needed, since + binds tighter than the conditional operator. Without
    // them the format name would be appended only to the accelerator prefix.
    const std::string name = (backend() == Backend::Host ? "HostMatrix" : "TORQAcceleratorMatrix") +
                             format_name(format());
    EXPECT_NE(info.find(name), std::string::npos) << info;
}

// ---------------------------------------------------------------------------
// lattixio files

namespace
{
// The skip message of the first operation of ops that f lacks on b; empty
// when every one is native.
std::string first_missing(Backend b, Format f, std::initializer_list<std::string> ops)
{
    // The order of ops decides which operation is named when several are missing. Callers skip on
    // a non-empty result, so a test that needs a pair of operations runs only if both are native.
    for(const std::string& op : ops)
    {
        if(!implements(b, f.id, op))
        {
            return not_implemented(op, b, f);
        }
    }
    return std::string();
}
} // namespace

TEST_P(matrix_formats, reading_a_missing_lattixio_file_fails_and_changes_nothing)
{
    if(!implements(backend(), format().id, "ReadFileLXIO"))
    {
        GTEST_SKIP() << not_implemented("ReadFileLXIO", backend(), format());
    }
    const Csr<double> ref = banded_with_gaps<double>(12);
    std::unique_ptr<BaseMatrix<double>> A = make<double>(ref);
    ASSERT_NE(A, nullptr);

    // The matrix already holds ref when the read is tried, so the last check proves that a failed
    // open neither clears nor resizes it. The expectation on the return value sits inside the
    // logged call, because the same call has to yield both the result and the text.
    const std::string output =
        logged([&] { EXPECT_FALSE(A->ReadFileLXIO(temp_file("missing.lxio"))); });
    EXPECT_NE(output.find("cannot open"), std::string::npos) << output;
    expect_matrix(*A, ref);
}

// The host arrays are zero-based: a file whose object stores index base one
// (each base field of the layout in turn) is refused at its metadata.
TEST_P(matrix_formats, reading_a_base_one_lattixio_file_fails_and_changes_nothing)
{
    if(!implements(backend(), format().id, "ReadFileLXIO"))
    {
        GTEST_SKIP() << not_implemented("ReadFileLXIO", backend(), format());
    }
    // The kind named in the reader's line and the positions of the base
    // fields among the object's scalar fields.
    struct Layout
    {
        const char* kind;
        std::vector<size_t> base_fields;
    };
    // HYB lists two positions, 6 and 10, since its object carries two base fields, and each is
    // tried alone. The kind strings are those printed by the reader, which for MCSR and BCSR
    // differ from the format names. DENSE has no entry, leaves layout null below and is skipped.
    const std::vector<std::pair<unsigned int, Layout>> layouts = {
        {COO, {"coo", {6}}},   {ELL, {"ell", {5}}},       {DIA, {"dia", {5}}},
        {HYB, {"hyb", {6, 10}}}, {MCSR, {"mcsx", {7}}}, {BCSR, {"gebsx", {10}}},
    };
    const Layout* layout = nullptr;
    for(const auto& l : layouts)
    {
        // Keeps the address of the matching entry and otherwise the value found so far. The
        // pointer refers into layouts, which must therefore stay alive and unchanged while layout
        // is used.
        layout = l.first == format().id ? &l.second : layout;
    }
    if(layout == nullptr)
    {
        GTEST_SKIP() << "a dense object stores no index base";
    }

    const Csr<double> ref = banded_with_gaps<double>(12);
    const std::string file = temp_file("base.lxio");
    // The file is written by a host matrix in either case, so an accelerator case needs only a
    // native reader, not a native writer.
    ASSERT_TRUE(make_matrix<double>(Backend::Host, format(), *ref.host_csr())->WriteFileLXIO(file));
    const Bytes good = read_bytes(file);
    const std::string meta =
        std::string("ReadFileLXIO: lattixiox_read_metadata_sparse_") + layout->kind + " failed\n";
    for(size_t field : layout->base_fields)
    {
        SCOPED_TRACE("base field " + std::to_string(field));
        // header, name and format code before the scalar fields
        const size_t at = 16 + 512 + 8 + 8 * field;
        ASSERT_GT(good.size(), at + 8);
        // Every round starts again from the good bytes, so exactly one base field is wrong at a
        // time. The byte must be 0 before it is changed, which stops the test if the offset points
        // at some nonzero data instead of a base of zero.
        Bytes bad = good;
        ASSERT_EQ(bad[at], 0);
        bad[at] = 1;
        write_bytes(file, bad);

        std::unique_ptr<BaseMatrix<double>> A = make<double>(ref);
        ASSERT_NE(A, nullptr);
        // Starts as true so that the later expectation holds only if the reader really returned
        // false. The output is compared whole, so a further line, from a later stage of the read
        // for example, would fail the test too.
        bool read = true;
        EXPECT_EQ(logged([&] { read = A->ReadFileLXIO(file); }), meta);
        EXPECT_FALSE(read);
        expect_matrix(*A, ref);
    }
    std::remove(file.c_str());
}

// ---------------------------------------------------------------------------
// Value operations

namespace
{
// The parts are the operation's name, the call on the matrix, and the reference function that maps
// row, column and old value of an entry to its new value.
template <typename T>
using Operation =
    std::tuple<std::string, std::function<bool(BaseMatrix<T>&)>, std::function<T(int, int, T)>>;

template <typename T> std::vector<Operation<T>> value_operations_of()
{
    // The lambdas below capture these two by value, as they must, because the returned list
    // outlives this function. Both numbers are exact in float and double. For an old value of 2 at
    // (1, 1), Scale and ScaleDiagonal give 6, AddScalar and AddScalarDiagonal give 2.5, and the
    // two off-diagonal variants leave 2.
    const T three = T(3);
    const T half = T(0.5);
    return {
        {"Scale", [=](BaseMatrix<T>& A) { return A.Scale(three); },
         [=](int, int, T v) { return three * v; }},
        {"ScaleDiagonal", [=](BaseMatrix<T>& A) { return A.ScaleDiagonal(three); },
         [=](int i, int j, T v) { return i == j ? three * v : v; }},
        {"ScaleOffDiagonal", [=](BaseMatrix<T>& A) { return A.ScaleOffDiagonal(three); },
         [=](int i, int j, T v) { return i != j ? three * v : v; }},
        {"AddScalar", [=](BaseMatrix<T>& A) { return A.AddScalar(half); },
         [=](int, int, T v) { return v + half; }},
        {"AddScalarDiagonal", [=](BaseMatrix<T>& A) { return A.AddScalarDiagonal(half); },
         [=](int i, int j, T v) { return i == j ? v + half : v; }},
        {"AddScalarOffDiagonal", [=](BaseMatrix<T>& A) { return A.AddScalarOffDiagonal(half); },
         [=](int i, int j, T v) { return i != j ? v + half : v; }},
    };
}
} // namespace

TEST_P(matrix_formats, value_operations)
{
    for_each_type<FloatAndDouble>(
        [&](auto tag)
        {
            using T = typename decltype(tag)::type;
            const Csr<T> ref = banded_with_gaps<T>(12);
            for(const Operation<T>& operation : value_operations_of<T>())
            {
                const std::string& name = std::get<0>(operation);
                SCOPED_TRACE(name);
                if(!implements(backend(), format().id, name))
                {
                    GTEST_SKIP() << not_implemented(name, backend(), format());
                }
                // The operations work in place, so each one gets a fresh matrix; reusing A would
                // stack their effects, while the reference applies a single operation to ref.
                std::unique_ptr<BaseMatrix<T>> A = make<T>(ref);
                if(A == nullptr)
                {
                    ADD_FAILURE() << "Value of: A != nullptr\n  Actual: false";
                    continue;
                }
                if(!std::get<1>(operation)(*A))
                {
                    ADD_FAILURE() << "Value of: std::get<1>(operation)(*A)\n  Actual: false";
                    continue;
                }
                expect_matrix(*A, transformed(ref, std::get<2>(operation)));
            }
        });
}

// ---------------------------------------------------------------------------
// Permutations

TEST_P(matrix_formats, permute_and_permute_backward)
{
    const std::string missing = first_missing(backend(), format(), {"Permute", "PermuteBackward"});
    if(!missing.empty())
    {
        GTEST_SKIP() << missing;
    }
    for_each_type<FloatAndDouble>(
        [&](auto tag)
        {
            using T = typename decltype(tag)::type;
            const Csr<T> ref = banded_with_gaps<T>(12);
            const std::vector<int> perm = {3, 0, 11, 6, 1, 9, 7, 2, 10, 5, 8, 4};
            std::vector<int> inverse(perm.size());
            for(size_t i = 0; i < perm.size(); ++i)
            {
                // Inverts perm, which must contain every index from 0 to 11 once so that each slot
                // is filled. From perm[0] = 3 follows inverse[3] = 0, and from perm[1] = 0 follows
                // inverse[0] = 1.
                inverse[perm[i]] = static_cast<int>(i);
            }
            std::unique_ptr<BaseVector<int>> p = make_vector<int>(backend(), perm);

            std::unique_ptr<BaseMatrix<T>> A = make<T>(ref);
            ASSERT_NE(A, nullptr);
            ASSERT_TRUE(A->Permute(*p));
            EXPECT_EQ(coo_entries(*A), entries_of(permuted(ref, perm)));

            // PermuteBackward receives the same vector p as Permute, yet its reference is the
            // permutation by the inverse. It starts from a fresh copy of ref rather than from the
            // permuted A, so an error in Permute cannot be cancelled out by a matching one here.
            std::unique_ptr<BaseMatrix<T>> B = make<T>(ref);
            ASSERT_NE(B, nullptr);
            ASSERT_TRUE(B->PermuteBackward(*p));
            EXPECT_EQ(coo_entries(*B), entries_of(permuted(ref, inverse)));
        });
}

TEST_P(matrix_formats, write_and_read_lattixio_files)
{
    const std::string missing =
        first_missing(backend(), format(), {"WriteFileLXIO", "ReadFileLXIO"});
    if(!missing.empty())
    {
        GTEST_SKIP() << missing;
    }
    for_each_type<FloatAndDouble>(
        [&](auto tag)
        {
            using T = typename decltype(tag)::type;
            const Csr<T> ref = banded_with_gaps<T>(12);
            const std::string file = temp_file("lxio");
            std::unique_ptr<BaseMatrix<T>> A = make<T>(ref);
            ASSERT_NE(A, nullptr);
            ASSERT_TRUE(A->WriteFileLXIO(file));
            // Reading into an empty matrix means that sizes, structure and values all have to come
            // from the file; nothing left from A can make the comparison pass.
            std::unique_ptr<BaseMatrix<T>> B = empty<T>();
            ASSERT_TRUE(B->ReadFileLXIO(file));
            expect_matrix(*B, ref);
            std::remove(file.c_str());
        });
}

// ---------------------------------------------------------------------------
// Operations a format does not implement

TEST_P(matrix_formats, unimplemented_operations_return_false_and_change_nothing)
{
    // Counts over both value types and therefore lives outside the lambda. If it is still zero at
    // the end, the format implements everything on this backend and the test reports a skip
    // instead of an empty pass.
    int checked = 0;
    for_each_type<FloatAndDouble>(
        [&](auto tag)
        {
            using T = typename decltype(tag)::type;
            const Csr<T> ref = banded_with_gaps<T>(12);
            const std::string file = temp_file("fallback.lxio");
            // A readable file written from CSR, so that a false result of ReadFileLXIO in this
            // test does not simply stem from a file that is not there.
            ASSERT_TRUE(ref.host_csr()->WriteFileLXIO(file));
            std::unique_ptr<BaseVector<int>> p =
                make_vector<int>(backend(), {3, 0, 11, 6, 1, 9, 7, 2, 10, 5, 8, 4});

            using Call = std::function<bool(BaseMatrix<T>&)>;
            std::vector<std::pair<std::string, Call>> operations;
            for(const Operation<T>& operation : value_operations_of<T>())
            {
                operations.emplace_back(std::get<0>(operation), std::get<1>(operation));
            }
            operations.emplace_back("Permute", [&](BaseMatrix<T>& A) { return A.Permute(*p); });
            operations.emplace_back("PermuteBackward",
                                    [&](BaseMatrix<T>& A) { return A.PermuteBackward(*p); });
            operations.emplace_back("Sort", [](BaseMatrix<T>& A) { return A.Sort(); });
            // Besides returning false, a writer that is not implemented must not leave a file
            // behind, not even an empty one. The output name differs from file, which the
            // ReadFileLXIO entry still needs. The result is saved first so that the output can be
            // checked and removed before returning.
            operations.emplace_back("WriteFileLXIO",
                                    [&](BaseMatrix<T>& A)
                                    {
                                        const std::string out = file + ".out";
                                        const bool result = A.WriteFileLXIO(out);
                                        EXPECT_FALSE(std::ifstream(out).good())
                                            << out << " was written";
                                        std::remove(out.c_str());
                                        return result;
                                    });
            operations.emplace_back("ReadFileLXIO",
                                    [&](BaseMatrix<T>& A) { return A.ReadFileLXIO(file); });

            for(const auto& operation : operations)
            {
                // Only the operations missing for this backend and format are run; the native ones
                // have tests of their own or change the matrix, which the check below would
                // reject.
                if(is_native(operation.first))
                {
                    continue;
                }
                SCOPED_TRACE(operation.first);
                std::unique_ptr<BaseMatrix<T>> A = make<T>(ref);
                if(A == nullptr)
                {
                    ADD_FAILURE() << "Value of: A != nullptr\n  Actual: false";
                    continue;
                }
                EXPECT_FALSE(operation.second(*A));
                expect_matrix(*A, ref);
                ++checked;
            }
            std::remove(file.c_str());
        });
    if(checked == 0)
    {
        GTEST_SKIP() << "every operation is implemented";
    }
}

// ---------------------------------------------------------------------------
// Copies between host and accelerator

TEST_P(matrix_formats_accelerator, copies_between_host_and_accelerator)
{
    for_each_type<FloatAndDouble>(
        [&](auto tag)
        {
            using T = typename decltype(tag)::type;
            const Csr<T> ref = banded_with_gaps<T>(12);
            std::unique_ptr<BaseMatrix<T>> A = make<T>(ref);
            ASSERT_NE(A, nullptr);
            // The cast to a reference throws std::bad_cast if the matrix is not an accelerator
            // matrix, so a wrong backend cannot go on unnoticed. The reference points into A,
            // which has to stay alive through the downloads.
            AcceleratorMatrix<T>& accel = dynamic_cast<AcceleratorMatrix<T>&>(*A);
            std::unique_ptr<HostMatrix<T>> host = host_copy(*A);

            using Copy = std::function<void(AcceleratorMatrix<T>&, HostMatrix<T>&)>;
            const std::vector<std::pair<std::string, Copy>> uploads = {
                {"CopyFromHost",
                 [](AcceleratorMatrix<T>& D, HostMatrix<T>& H) { D.CopyFromHost(H); }},
                {"CopyFromHostAsync",
                 [](AcceleratorMatrix<T>& D, HostMatrix<T>& H) { D.CopyFromHostAsync(H); }},
                {"CopyFrom", [](AcceleratorMatrix<T>& D, HostMatrix<T>& H) { D.CopyFrom(H); }},
            };
            const std::vector<std::pair<std::string, Copy>> downloads = {
                {"CopyToHost", [](AcceleratorMatrix<T>& D, HostMatrix<T>& H) { D.CopyToHost(&H); }},
                {"CopyToHostAsync",
                 [](AcceleratorMatrix<T>& D, HostMatrix<T>& H) { D.CopyToHostAsync(&H); }},
                {"CopyTo", [](AcceleratorMatrix<T>& D, HostMatrix<T>& H) { D.CopyTo(&H); }},
                {"host CopyFrom", [](AcceleratorMatrix<T>& D, HostMatrix<T>& H) { H.CopyFrom(D); }},
            };

            // Every upload starts from the one host copy and fills a new empty matrix. The sync is
            // needed before the comparison because CopyFromHostAsync may return while the transfer
            // is still under way; host must not be released before then.
            for(const auto& upload : uploads)
            {
                SCOPED_TRACE(upload.first);
                std::unique_ptr<BaseMatrix<T>> B = empty<T>();
                upload.second(dynamic_cast<AcceleratorMatrix<T>&>(*B), *host);
                _velquin_sync();
                expect_matrix(*B, ref);
            }

            for(const auto& download : downloads)
            {
                SCOPED_TRACE(download.first);
                // The host target has the case's own format, as the transfer moves arrays without
                // converting them. Conversion to CSR follows as a separate step, after the sync,
                // since it reads the arrays that the transfer fills.
                std::unique_ptr<HostMatrix<T>> H = empty_host_matrix<T>(format());
                download.second(accel, *H);
                _velquin_sync();
                HostMatrixCSR<T> csr(descriptor());
                if(!csr.ConvertFrom(*H))
                {
                    ADD_FAILURE() << "Value of: csr.ConvertFrom(*H)\n  Actual: false";
                    continue;
                }
                expect_csr_eq(csr, ref, format().id == BCSR);
            }
        });
}

TEST_P(matrix_formats_accelerator, copies_between_host_and_accelerator_of_the_same_size)
{
    for_each_type<FloatAndDouble>(
        [&](auto tag)
        {
            using T = typename decltype(tag)::type;
            const Csr<T> ref = banded_with_gaps<T>(12);
            // Same size and pattern as ref but opposite signs. The targets below are built from
            // it, so their arrays already fit and the transfer has to replace the values; stale
            // ones would differ in sign.
            const Csr<T> other = transformed(ref, [](int, int, T v) { return -v; });

            std::unique_ptr<BaseMatrix<T>> A = make<T>(ref);
            ASSERT_TRUE(A);
            std::unique_ptr<HostMatrix<T>> host = host_copy(*A);

            {
                SCOPED_TRACE("CopyFromHost");
                std::unique_ptr<BaseMatrix<T>> B = make<T>(other);
                ASSERT_TRUE(B);
                // Only the synchronous transfers are used in this test, so the result is compared
                // without a sync.
                dynamic_cast<AcceleratorMatrix<T>&>(*B).CopyFromHost(*host);
                expect_matrix(*B, ref);
            }
            {
                SCOPED_TRACE("CopyToHost");
                std::unique_ptr<BaseMatrix<T>> O = make<T>(other);
                ASSERT_TRUE(O);
                // H is filled from the negated matrix first and then overwritten from A. Passing
                // the comparison with ref thus shows that the download reached arrays that already
                // held other data.
                std::unique_ptr<HostMatrix<T>> H = host_copy(*O);
                dynamic_cast<AcceleratorMatrix<T>&>(*A).CopyToHost(H.get());
                HostMatrixCSR<T> csr(descriptor());
                ASSERT_TRUE(csr.ConvertFrom(*H));
                expect_csr_eq(csr, ref, format().id == BCSR);
            }
        });
}

// Two backends times eight formats give 16 runs of every matrix_formats test. Accelerator cases
// are instantiated on machines without a device as well and are skipped in SetUp.
INSTANTIATE_TEST_SUITE_P(formats, matrix_formats,
                         testing::Combine(testing::Values(Backend::Host, Backend::Accelerator),
                                          testing::ValuesIn(format_cases)),
                         backend_format_name);

INSTANTIATE_TEST_SUITE_P(formats, matrix_formats_accelerator,
                         testing::Combine(testing::Values(Backend::Accelerator),
                                          testing::ValuesIn(format_cases)),
                         backend_format_name);

// ---------------------------------------------------------------------------
// Block solvers: MCSR and BCSR factorizations and triangular solves

namespace
{
// MCSR enters with block size 1, so one test body can pass blockdim to the reference for point and
// block formats alike.
const std::vector<Format> block_cases = {{MCSR, 1}, {BCSR, 2}, {BCSR, 3}};

class block_solvers : public matrix_formats
{
};

// Diagonal 50 + i, off-diagonal -1.5 + ((i + 2 j) mod 4): strictly dominant.
template <typename T> Csr<T> dominant_banded_with_gaps(int n)
{
    // Keeps the pattern and ignores the old values. Entry (0, 1) gives -1.5 + 2 = 0.5 and (2, 1)
    // gives -1.5 + 0. Off-diagonals are -1.5, -0.5, 0.5 or 1.5, so none is mistaken for a filler
    // zero. With 12 rows their magnitudes sum to at most 11 * 1.5 = 16.5 per row against a
    // diagonal of at least 50, which keeps elimination without pivoting stable.
    return transformed(banded_with_gaps<T>(n),
                       [](int i, int j, T)
                       {
                           const double v = i == j ? 50.0 + i : -1.5 + ((i + 2 * j) % 4);
                           return static_cast<T>(v);
                       });
}

template <typename T> std::vector<T> dense_transposed(const std::vector<T>& D, int n)
{
    std::vector<T> R(D.size());
    for(int i = 0; i < n; ++i)
    {
        for(int j = 0; j < n; ++j)
        {
            // Both arrays are row-major and n by n. With n = 12, entry (1, 2) moves from index 14
            // to (2, 1) at index 25. The cast comes before the product so that the index is
            // computed as size_t.
            R[static_cast<size_t>(j) * n + i] = D[static_cast<size_t>(i) * n + j];
        }
    }
    return R;
}

} // namespace

TEST_P(block_solvers, ilu0_factorize_and_lu_solve_match_the_reference)
{
    const std::string skip = first_missing(backend(), format(), {"ILU0Factorize", "LUSolve"});
    if(!skip.empty())
    {
        GTEST_SKIP() << skip;
    }
    for_each_type<FloatAndDouble>(
        [&](auto tag)
        {
            using T = typename decltype(tag)::type;
            const Csr<T> ref = dominant_banded_with_gaps<T>(12);
            const std::vector<T> b = rhs<T>(12);
            // The reference is factorized for the case's block size, because a block format can
            // keep fill-in at places inside its blocks that the entry-wise pattern lacks. F holds
            // both factors in one array: L below the diagonal with an implied unit diagonal, U on
            // and above it.
            const std::vector<T> F = ilu0_dense(blocked(ref, format().blockdim));
            std::unique_ptr<BaseMatrix<T>> A = make(ref);
            // The output starts at -7 throughout, so a solve that returns true without writing the
            // vector does not match the reference.
            std::unique_ptr<BaseVector<T>> out = make_vector(backend(), std::vector<T>(12, T(-7)));
            ASSERT_TRUE(A != nullptr);
            ASSERT_TRUE(A->ILU0Factorize());
            expect_near(dense(csr_of(*A)), F, tol<T>());
            // The order matters: the factorization replaces the values of A, the analysis prepares
            // the solve for these factors, and only then may LUSolve run. The reference does the
            // same in two steps, forward with a unit diagonal and then backward with the stored
            // one.
            A->LUAnalyse();
            ASSERT_TRUE(A->LUSolve(*make_vector(backend(), b), out.get()));
            expect_near(values_of(*out), upper_solve(F, 12, lower_solve(F, 12, b, true), false),
                        tol<T>());
        });
}

TEST_P(block_solvers, triangular_and_ll_solves_match_the_reference)
{
    const std::string skip = first_missing(backend(), format(), {"LSolve", "USolve", "LLSolve"});
    if(!skip.empty())
    {
        GTEST_SKIP() << skip;
    }
    for_each_type<FloatAndDouble>(
        [&](auto tag)
        {
            using T = typename decltype(tag)::type;
            using Analysis = std::function<void(BaseMatrix<T>&)>;
            using Solve =
                std::function<bool(const BaseMatrix<T>&, const BaseVector<T>&, BaseVector<T>*)>;
            const Csr<T> ref = dominant_banded_with_gaps<T>(12);
            const std::vector<T> b = rhs<T>(12);
            const std::vector<T> D = dense(ref);
            // One matrix serves all five solves and is never factorized, so each solve works on a
            // triangle of the original values. The references likewise use D, the dense form of
            // ref.
            std::unique_ptr<BaseMatrix<T>> A = make(ref);
            ASSERT_TRUE(A != nullptr);

            const Solve l_solve = [](const BaseMatrix<T>& M, const BaseVector<T>& in,
                                     BaseVector<T>* out) { return M.LSolve(in, out); };
            const Solve u_solve = [](const BaseMatrix<T>& M, const BaseVector<T>& in,
                                     BaseVector<T>* out) { return M.USolve(in, out); };
            // Each entry pairs an analysis with its solve and the expected result. LSolve and
            // USolve take no diagonal flag; whether the diagonal counts as one is settled by the
            // argument of the preceding analysis. For LL, L is the lower triangle of D, and the
            // transposed D supplies its transpose as the upper triangle for the second step.
            const std::vector<std::tuple<std::string, Analysis, Solve, std::vector<T>>> solves = {
                {"L", [](BaseMatrix<T>& M) { M.LAnalyse(false); }, l_solve,
                 lower_solve(D, 12, b, false)},
                {"L unit diagonal", [](BaseMatrix<T>& M) { M.LAnalyse(true); }, l_solve,
                 lower_solve(D, 12, b, true)},
                {"U", [](BaseMatrix<T>& M) { M.UAnalyse(false); }, u_solve,
                 upper_solve(D, 12, b, false)},
                {"U unit diagonal", [](BaseMatrix<T>& M) { M.UAnalyse(true); }, u_solve,
                 upper_solve(D, 12, b, true)},
                {"LL", [](BaseMatrix<T>& M) { M.LLAnalyse(); },
                 [](const BaseMatrix<T>& M, const BaseVector<T>& in, BaseVector<T>* out)
                 { return M.LLSolve(in, out); },
                 upper_solve(dense_transposed(D, 12), 12, lower_solve(D, 12, b, false), false)}};

            for(const auto& solve : solves)
            {
                SCOPED_TRACE(std::get<0>(solve));
                std::unique_ptr<BaseVector<T>> out =
                    make_vector(backend(), std::vector<T>(12, T(-7)));
                // The analysis must run right before its solve. The unit diagonal cases reuse the
                // same matrix, so the new analysis has to replace the setting left by the previous
                // one.
                std::get<1>(solve)(*A);
                EXPECT_OR_NEXT(std::get<2>(solve)(*A, *make_vector(backend(), b), out.get()));
                expect_near(values_of(*out), std::get<3>(solve), tol<T>());
            }
        });
}

TEST_P(block_solvers, unimplemented_operations_return_false_and_change_nothing)
{
    for_each_type<FloatAndDouble>(
        [&](auto tag)
        {
            using T = typename decltype(tag)::type;
            using Operation =
                std::function<bool(BaseMatrix<T>&, const BaseVector<T>&, BaseVector<T>*)>;
            const Csr<T> ref = dominant_banded_with_gaps<T>(12);
            const std::vector<T> b = rhs<T>(12);
            const std::vector<T> untouched(12, T(-7));
            // All five calls take both vectors so that they fit one signature; ILU0Factorize
            // ignores them. The solves are called without an analysis, as they are expected to
            // decline before they would need one.
            const std::vector<std::pair<std::string, Operation>> operations = {
                {"ILU0Factorize", [](BaseMatrix<T>& A, const BaseVector<T>&, BaseVector<T>*)
                 { return A.ILU0Factorize(); }},
                {"LUSolve", [](BaseMatrix<T>& A, const BaseVector<T>& in, BaseVector<T>* out)
                 { return A.LUSolve(in, out); }},
                {"LSolve", [](BaseMatrix<T>& A, const BaseVector<T>& in, BaseVector<T>* out)
                 { return A.LSolve(in, out); }},
                {"USolve", [](BaseMatrix<T>& A, const BaseVector<T>& in, BaseVector<T>* out)
                 { return A.USolve(in, out); }},
                {"LLSolve", [](BaseMatrix<T>& A, const BaseVector<T>& in, BaseVector<T>* out)
                 { return A.LLSolve(in, out); }}};

            int checked = 0;
            for(const auto& operation : operations)
            {
                if(is_native(operation.first))
                {
                    continue;
                }
                SCOPED_TRACE(operation.first);
                std::unique_ptr<BaseMatrix<T>> A = make(ref);
                std::unique_ptr<BaseVector<T>> out = make_vector(backend(), untouched);
                if(A == nullptr)
                {
                    ADD_FAILURE() << "Value of: A != nullptr\n  Actual: false";
                    continue;
                }
                // A declined call must leave no trace: the output still holds its -7 entries and
                // the matrix still equals ref in the case's format.
                EXPECT_FALSE(operation.second(*A, *make_vector(backend(), b), out.get()));
                EXPECT_EQ(values_of(*out), untouched);
                expect_matrix(*A, ref);
                ++checked;
            }
            if(checked == 0)
            {
                GTEST_SKIP() << "every operation is implemented";
            }
        });
}

// Two backends times three block cases, so six runs of each block_solvers test.
INSTANTIATE_TEST_SUITE_P(formats, block_solvers,
                         testing::Combine(testing::Values(Backend::Host, Backend::Accelerator),
                                          testing::ValuesIn(block_cases)),
                         backend_format_name);

namespace
{
// Sizes that the MCSR and DIA arrays cannot hold, and MCSR offsets that would
// place entries outside them: each ends with its precondition before anything
// is read or written.
const HostileCall format_hostile_calls[] = {
    {"MCSR allocation of fewer entries than rows", "nnz >= nrow",
     [](Backend b) {
         // MCSR keeps one diagonal entry for every row, so a matrix with 4 rows needs at least 4
         // entries, and 3 are refused.
         empty_matrix<double>(b, Format{MCSR, 1})->AllocateMCSR(3, 4, 4);
     }},
    {"MCSR arrays of fewer entries than rows", "nnz >= nrow",
     [](Backend b)
     {
         // The same shortage through SetDataPtrMCSR: the arrays hold 3 entries for 4 rows. The
         // offsets are consistent with that count, ending in 3, so the entry count itself is what
         // the precondition catches.
         int* r = host_array_of(std::vector<int>{4, 4, 4, 4, 3});
         int* c = host_array_of(std::vector<int>(3, 0));
         double* v = host_array_of(std::vector<double>(3, 1.0));
         empty_matrix<double>(b, Format{MCSR, 1})->SetDataPtrMCSR(&r, &c, &v, 3, 4, 4);
     }},
    {"DIA allocation of fewer values than max(m, n) per diagonal", "nnz == std::max",
     [](Backend b) {
         // A 4 by 6 matrix with 2 diagonals needs max(4, 6) * 2 = 12 values, and 8 are given. The
         // figure 8 is what one would get from the smaller dimension.
         empty_matrix<double>(b, Format{DIA, 1})->AllocateDIA(8, 4, 6, 2);
     }},
    {"product of an MCSR allocation not filled in", "A.row_offset\\[n\\] == nnz",
     [](Backend b)
     {
         auto A = empty_matrix<double>(b, Format{MCSR, 1});
         // Here the sizes are valid, 7 entries for 4 rows, so the allocation succeeds. The product
         // must then notice that the last row offset does not equal 7, since no offsets were ever
         // set. The brackets in the expected text are escaped because it is used as a regular
         // expression.
         A->AllocateMCSR(7, 4, 4);
         auto x = make_vector<double>(b, std::vector<double>(4, 1.0));
         auto y = make_vector<double>(b, std::vector<double>(4, 0.0));
         A->Apply(*x, y.get());
     }},
    {"conversion to CSR of an MCSR allocation not filled in",
     "Unsupported \\(on host\\) conversion to CSR",
     [](Backend b)
     {
         // The conversion message is looked for on stderr, so stdout is redirected before anything
         // is printed. The matrix is moved while still empty, which makes AllocateMCSR allocate on
         // the accelerator. The expected text names the host for both backends, as the conversion
         // ends there in either case.
         stdout_to_stderr();
         velquin::LocalMatrix<double> A;
         if(b == Backend::Accelerator)
         {
             A.MoveToAccelerator();
         }
         A.AllocateMCSR("A", 7, 4, 4);
         A.ConvertToCSR();
     }},
};
} // namespace

// Uses TEST rather than the fixture, so it is not repeated per format; the table entries name the
// format themselves and receive only the backend.
TEST(matrix_formats_hostile_input, arrays_too_small_for_their_format_end_with_a_precondition)
{
    expect_each_hostile_call_fails(format_hostile_calls);
}
